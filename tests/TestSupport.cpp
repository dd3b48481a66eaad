/*
 * Gives the tests scratch folders, paths into the source and build trees, whole-file reading and
 * writing, and child processes. Folder paths end in a backslash, so that a file name can be
 * appended directly. RunTestChild waits on a child made by StartTestChild, which prepares the
 * command line and the environment and leaves the launch to StartProcess. The environment is this
 * process's own and is changed for the length of the launch, so two threads must not start test
 * children at once.
 */
#include "tests/TestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Works depth first, because RemoveDirectoryA takes only an empty folder. dir must end in a
// backslash, as the pattern and the names are appended to it as they are. Errors are passed over,
// so whatever cannot be deleted stays.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = dir + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + "\\");
      } else {
        // DeleteFileA refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(h, &fd));
    // The search holds the folder open, so it is closed before the folder itself is removed.
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

// Folders come from the environment as Unix paths; Wine maps / to Z:.
std::string FolderFromEnvironment(const char* name) {
  const char* root = std::getenv(name);
  std::string s = root ? root : "";
  // For example "/home/src" becomes "Z:\home\src\". An unset variable stays an empty string
  // without a backslash, and a path built on it is then relative to the current folder.
  if (!s.empty() && s[0] == '/') s = "Z:" + s;
  for (char& c : s)
    if (c == '/') c = '\\';
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

std::string SourceRoot() { return FolderFromEnvironment("LEXARO_SOURCE_DIR"); }

} // namespace

TempDir::TempDir() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  static unsigned counter = 0;
  for (;;) {
    // A legal 8.3 name is its own short form. Wine makes a long name's short
    // form from a hash that two folders can share, and the program, which
    // searches its folders by their short form, then searched another test's
    // folder and found no module in it. A name taken already (another
    // process's, or this process's own after the count came round) is passed
    // over.
    char name[16];
    // Sixteen bits of process id and twelve of the count make seven hex digits, eight characters
    // with the "t": process 0x1234 at count 1 gives "t1234001".
    std::snprintf(name, sizeof name, "t%07lx", (GetCurrentProcessId() & 0xFFFFul) << 12 | (++counter & 0xFFFu));
    std::string path = std::string(base) + name;
    // Creating the folder is also the test for a free name, so two processes cannot both take the
    // same one.
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      FPath = path + "\\";
      return;
    }
    // Only a taken name is worth another turn; with any other error the loop would never end.
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + path);
  }
}

TempDir::~TempDir() { RemoveTree(FPath); }

std::string SourcePath(const std::string& relative) {
  std::string r = relative;
  for (char& c : r)
    if (c == '/') c = '\\';
  return SourceRoot() + r;
}

std::string TestDataPath(const std::string& relative) {
  std::string path = SourcePath("tests/data/" + relative);
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  // Read at once, since building the message below may make calls that change the last error.
  const DWORD error = GetLastError();
  // This marks the running test as failed but does not leave the function, so the empty path is
  // still returned.
  ADD_FAILURE() << "the test data file " << path << " cannot be read (error " << error
                << "); it is carried in the repository's tests/data";
  return std::string();
}

std::vector<std::string> NamesIn(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  // A folder that cannot be searched gives the same empty list as one with nothing in it.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
  return names;
}

std::string BuildFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  // The first cut takes off the program's name, the next two its folders: "C:\b\tests\gui\t.exe"
  // ends as "C:\b".
  for (int i = 0; i < 3; ++i) folder.erase(folder.find_last_of('\\'));
  return folder + "\\";
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

bool StartProcess(std::string commandLine, const std::string& folder, unsigned long creationFlags,
                  PROCESS_INFORMATION& process, unsigned long* error, bool silent) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  HANDLE nul = INVALID_HANDLE_VALUE;
  if (silent) {
    // The handle must be inheritable, or its value would mean nothing in the child.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                      OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
      if (error) *error = GetLastError();
      return false;
    }
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
  }
  process = PROCESS_INFORMATION{};
  DWORD last = 0;
  bool started = false;
  for (int attempt = 0; attempt < 50 && !started; ++attempt) {
    // silent is also the flag for inheriting handles: they are passed on only when the null device
    // has to reach the child.
    started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, silent, creationFlags, nullptr,
                             folder.empty() ? nullptr : folder.c_str(), &si, &process) != FALSE;
    if (!started) {
      last = GetLastError();
      Sleep(100);
    }
  }
  // A started child has its own inherited copy, so this one is closed whether or not the start
  // worked.
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started && error) *error = last;
  return started;
}

bool StartTestChild(const std::string& filter, const std::string& variable, const std::string& value,
                    PROCESS_INFORMATION& child, const std::string& moreArguments, unsigned long creationFlags,
                    bool silent) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string cmd = "\"" + std::string(exe) + "\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
  if (!moreArguments.empty()) cmd += " " + moreArguments;
  // The child gets a copy of this process's environment, so the variable is set here and removed
  // again once the start has been tried.
  SetEnvironmentVariableA(variable.c_str(), value.c_str());
  // A test run as one shard of several (ctest's shard entries) must not hand
  // its shard to the child: the child would pick its one test only in shard 0,
  // and elsewhere run nothing and end as a success.
  const char* const sharding[] = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"};
  std::string kept[std::size(sharding)];
  bool had[std::size(sharding)] = {};
  for (size_t i = 0; i < std::size(sharding); ++i) {
    char buffer[MAX_PATH];
    // The call returns 0 for an unset variable and the needed size for a value that is too long,
    // so only a count between the two means that buffer holds the value.
    DWORD n = GetEnvironmentVariableA(sharding[i], buffer, sizeof buffer);
    had[i] = n > 0 && n < sizeof buffer;
    if (had[i]) kept[i].assign(buffer, n);
    SetEnvironmentVariableA(sharding[i], nullptr);
  }
  const bool started = StartProcess(cmd, "", creationFlags, child, nullptr, silent);
  for (size_t i = 0; i < std::size(sharding); ++i)
    if (had[i]) SetEnvironmentVariableA(sharding[i], kept[i].c_str());
  SetEnvironmentVariableA(variable.c_str(), nullptr);
  return started;
}

unsigned long RunTestChild(const std::string& filter, const std::string& variable, const std::string& value,
                           const std::string& moreArguments) {
  PROCESS_INFORMATION child;
  if (!StartTestChild(filter, variable, value, child, moreArguments)) return ChildNotStarted;
  WaitForSingleObject(child.hProcess, INFINITE);
  // Stays 1, a failure, if the exit code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string ReadFileBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a file named in UTF-16");
  std::string bytes;
  char block[4096];
  DWORD read = 0;
  while (ReadFile(h, block, sizeof block, &read, nullptr) && read > 0) bytes.append(block, read);
  CloseHandle(h);
  return bytes;
}

std::vector<std::string> ReadFileLines(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // A line end at the very end adds no empty line, while empty lines in between are kept:
  // "a\r\n\r\nb\n" gives "a", "" and "b".
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

} // namespace testsupport
