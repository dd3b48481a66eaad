// Helpers shared by the unit tests: fixture folders and paths into the source
// tree and its test data.
#pragma once

#include <string>
#include <vector>

struct _PROCESS_INFORMATION;

namespace testsupport {

// A fresh, empty folder under %TEMP%, removed with everything in it at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Folder path with a trailing backslash (system code page).
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + name; }

private:
  std::string FPath;
};

// Path of a file of the source tree, e.g. SourcePath("tests/data/x.txt").
std::string SourcePath(const std::string& relative);
// Path of a file of the test data carried in the repository (tests/data: the
// public-domain modules and the verse counts), e.g.
// TestDataPath("modules/kjv.ont"). A file that is not there fails the running
// test with its path (a checkout without it is broken, not a reason to skip)
// and gives an empty path, which the caller stops on.
std::string TestDataPath(const std::string& relative);

// The build folder with a final backslash: a test program lives in
// <build>\tests\<folder>, so the built program is BuildFolder() + "bin\\...".
std::string BuildFolder();

// The names in a folder (folders too, not "." and ".."), in the order of
// the file system's case-blind comparison, so that a listing compares whole.
std::vector<std::string> NamesIn(std::string folder);

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
// A file named in any script.
std::string ReadFileBytes(const std::wstring& path);
// The file's lines, each without its line end (LF or CR LF).
std::vector<std::string> ReadFileLines(const std::string& path);

// Starts a process: commandLine as CreateProcess takes it, in folder (this
// process's own for an empty one), with CreateProcess's creationFlags
// (CREATE_SUSPENDED to set limits before the child runs). A loaded Wine now
// and then fails a start with an internal error the next attempt does not
// meet, and a process just killed may still be torn down, so starting is
// tried for five seconds. On a failure, error (when given) gets the last
// attempt's error. The caller closes the handles of a started process.
// silent: the process's standard input and output are the null device, not
// this process's. A child that the test kills can fault as it is torn down,
// and the debugger started for it then kept the run's output open, and the
// run waited for it until its time-out.
bool StartProcess(std::string commandLine, const std::string& folder, unsigned long creationFlags,
                  _PROCESS_INFORMATION& process, unsigned long* error = nullptr, bool silent = false);

// Starts this test program again to run only the disabled tests that filter
// names, with one environment variable set for the child alone; started as
// StartProcess starts one.
bool StartTestChild(const std::string& filter, const std::string& variable, const std::string& value,
                    _PROCESS_INFORMATION& child, const std::string& moreArguments = "",
                    unsigned long creationFlags = 0, bool silent = false);
// Such a child run to its end: its exit code, or ChildNotStarted.
constexpr unsigned long ChildNotStarted = 998;
unsigned long RunTestChild(const std::string& filter, const std::string& variable, const std::string& value,
                           const std::string& moreArguments = "");

} // namespace testsupport
