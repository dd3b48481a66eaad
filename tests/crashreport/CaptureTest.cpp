// The capture path end to end: child programs fail on purpose with the
// reporter installed, and the tests read their exit codes and report files.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "crashreport/ZorThreads.h"
#include "platform/rtl/Unicode.h"

namespace {

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string OwnFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string p = WideToAnsi(path);
  return p.substr(0, p.find_last_of('\\'));
}

struct TChildRun {
  DWORD ExitCode = 0xDEAD;
  bool TimedOut = false;
  std::string Report;
  std::map<std::string, std::string> Results;
};

class ChildTest : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    FFolder = std::string(temp) + "lexaro-capture-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : FFolder)
      if (c == '/') c = '_';
    CreateDirectoryA(FFolder.c_str(), nullptr);
  }
  void TearDown() override {
    DeleteFileA((FFolder + "\\bugreport.txt").c_str());
    DeleteFileA((FFolder + "\\results.txt").c_str());
    RemoveDirectoryA(FFolder.c_str());
  }

  // prepare: called with the child's process while it is still suspended.
  TChildRun Run(const std::string& scenario, const std::string& extra = "", DWORD limitMs = 30000,
                const std::function<void(DWORD)>& prepare = nullptr) {
    const std::string report = FFolder + "\\bugreport.txt";
    const std::string results = FFolder + "\\results.txt";
    DeleteFileA(report.c_str());
    DeleteFileA(results.c_str());
    std::string command = "\"" + OwnFolder() + "\\crash_child.exe\" " + scenario + " \"" + report + "\" \"" +
                          results + "\" " + extra;
    std::wstring line = AnsiToWide(command);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    TChildRun run;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "cannot start " << command << " (error " << GetLastError() << ")";
      return run;
    }
    if (prepare) prepare(pi.dwProcessId);
    ResumeThread(pi.hThread);
    if (WaitForSingleObject(pi.hProcess, limitMs) != WAIT_OBJECT_0) {
      run.TimedOut = true;
      TerminateProcess(pi.hProcess, 77);
      WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &run.ExitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    run.Report = ReadFileText(report);
    std::istringstream in(ReadFileText(results));
    for (std::string l; std::getline(in, l);) {
      const std::size_t eq = l.find('=');
      if (eq != std::string::npos) run.Results[l.substr(0, eq)] = l.substr(eq + 1);
    }
    return run;
  }

  std::string FFolder;
};

// Reports in a report file: each starts at a line beginning "date/time".
std::vector<std::string> Reports(const std::string& file) {
  std::vector<std::string> reports;
  const std::string start = "date/time         : ";
  std::size_t p = file.find(start);
  while (p != std::string::npos) {
    std::size_t next = file.find("\r\n\r\n" + start, p);
    reports.push_back(file.substr(p, next == std::string::npos ? std::string::npos : next - p));
    p = next == std::string::npos ? next : next + 4;
  }
  return reports;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A whole report: header from its first line to its last, failure lines,
// the modules part at its end.
void ExpectWholeReport(const std::string& report) {
  EXPECT_EQ(0u, report.find("date/time         : ")) << report;
  EXPECT_TRUE(Has(report, "\r\nzorExcept version : 2.7b\r\n")) << report;
  EXPECT_TRUE(Has(report, "\r\n\r\nmodules:\r\n")) << report;
  EXPECT_TRUE(Has(report, "crash_child.exe")) << report;
}

TEST_F(ChildTest, AnErrorInAHandlerIsLoggedAndTheProgramGoesOn) {
  TChildRun run = Run("survive");
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("1", run.Results.at("second"));
  const auto reports = Reports(run.Report);
  ASSERT_EQ(1u, reports.size()) << run.Report;
  ExpectWholeReport(reports[0]);
  EXPECT_TRUE(Has(reports[0], "\r\nexception class   : Exception\r\nexception message : File not found.\r\n\r\n"))
      << reports[0];
  EXPECT_TRUE(Has(reports[0], "\r\n\r\nmain thread ($")) << reports[0];
  // The report names the function that raised, through the program's map data.
  EXPECT_TRUE(Has(reports[0], "OpenMissingFile")) << reports[0];
  EXPECT_TRUE(Has(reports[0], "WindowProc")) << reports[0];
  // ... with its unit and source line.
  EXPECT_TRUE(std::regex_search(reports[0], std::regex(" crash_child\\.exe CrashChild +[0-9]+ [^\r\n]*OpenMissingFile\r\n")))
      << reports[0];
}

TEST_F(ChildTest, AQuitDuringAReportWaitsForItAndAMissingPipeLosesNoReport) {
  struct TCase {
    const char* Scenario;
    DWORD ExitCode;
  } cases[] = {{"quit", 5}, {"nopipe", 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Scenario);
    TChildRun run = Run(c.Scenario);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(c.ExitCode, run.ExitCode);
    const auto reports = Reports(run.Report);
    ASSERT_EQ(1u, reports.size()) << run.Report;
    ExpectWholeReport(reports[0]);
    EXPECT_TRUE(Has(reports[0], "exception message : File not found.")) << reports[0];
  }
}

// The exception thread takes the loader lock on its way out. Ended by force
// there it would leave the system locks it holds taken, and the program's
// next window call would wait for ever.
TEST_F(ChildTest, StoppingTheExceptionThreadWaitsForItsEndWhileAnotherThreadHoldsTheLoaderLock) {
  TChildRun run = Run("stopheld");
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("1", run.Results["heldbyother"]);
  EXPECT_EQ("0", run.Results["heldhere"]);
  EXPECT_EQ("1", run.Results["waited"]);
}

TEST_F(ChildTest, ARestartedProgramTakesTheRingOfReportTimesFromItsParent) {
  HANDLE section = nullptr;
  const DWORD start = GetTickCount();
  TChildRun run = Run("receive", "", 30000, [&](DWORD child) {
    section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 88, RestartSectionName(child).c_str());
    auto* view = static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 88));
    const uint32_t pid = GetCurrentProcessId(), handle = 0;
    const int64_t time = 13000000000;
    std::memcpy(view, &pid, 4);
    std::memcpy(view + 4, &handle, 4);
    std::memcpy(view + 8, &time, 8);
    UnmapViewOfFile(view);
  });
  ASSERT_NE(nullptr, section);
  CloseHandle(section);
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("13000000000", run.Results["time"]);
  // This parent never ends: the child's wait for it has a limit.
  EXPECT_LT(GetTickCount() - start, 15000u);
}

TEST_F(ChildTest, AnAbortIsSilent) {
  TChildRun run = Run("abort");
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("1", run.Results["second"]);
  EXPECT_EQ("", run.Report);
  // One that cannot continue ends the program, still without a report.
  TChildRun fatal = Run("abortfatal");
  ASSERT_FALSE(fatal.TimedOut);
  EXPECT_EQ(1u, fatal.ExitCode);
  EXPECT_EQ("", fatal.Report);
}

TEST_F(ChildTest, AFailureThatCannotContinueWritesOneReportAndEndsWithCode1) {
  struct TCase {
    const char* Scenario;
    const char* Failure;
  } cases[] = {
      {"uncaught", "exception class   : Exception\r\nexception message : File not found."},
      {"fault", "exception class   : EAccessViolation\r\nexception message : Access violation at address "},
      {"terminate", "exception class   : ZorException\r\nexception message : Runtime error."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Scenario);
    TChildRun run = Run(c.Scenario);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(1u, run.ExitCode);
    const auto reports = Reports(run.Report);
    ASSERT_EQ(1u, reports.size()) << run.Report;
    ExpectWholeReport(reports[0]);
    EXPECT_TRUE(Has(reports[0], c.Failure)) << reports[0];
  }
}

TEST_F(ChildTest, EachFailingWorkerGivesOneReportAndEndsWithAFailureCode) {
  for (const char* scenario : {"workers", "concurrent"}) {
    SCOPED_TRACE(scenario);
    TChildRun run = Run(scenario);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(0u, run.ExitCode);
    const auto reports = Reports(run.Report);
    ASSERT_EQ(2u, reports.size()) << run.Report;
    const std::string main = "main thread ($" + run.Results["main"] + ")";
    const std::string object = "thread $" + run.Results["object"] + " (TFailingWorker):\r\n";
    const std::string direct = "thread $" + run.Results["direct"] + ":\r\n";
    int objectReports = 0, directReports = 0;
    for (const std::string& r : reports) {
      ExpectWholeReport(r);
      if (Has(r, "exception message : Worker object failed.")) {
        ++objectReports;
        EXPECT_TRUE(Has(r, "\r\n\r\n" + object)) << r;
        EXPECT_TRUE(Has(r, ">> created by " + main + " at:\r\n")) << r;
      }
      if (Has(r, "exception class   : EConvertError\r\nexception message : Direct thread failed.")) {
        ++directReports;
        EXPECT_TRUE(Has(r, "\r\n\r\n" + direct)) << r;
        EXPECT_TRUE(Has(r, ">> created by " + main + " at:\r\n")) << r;
      }
    }
    EXPECT_EQ(1, objectReports);
    EXPECT_EQ(1, directReports);
    EXPECT_EQ("-1", run.Results["objectcode"]);
    EXPECT_EQ("-1", run.Results["directcode"]);
    EXPECT_EQ("0", run.Results["fatal"]);
  }
}

TEST_F(ChildTest, ASynchronisedMethodsErrorIsReportedOnceAndRaisedInTheWorker) {
  TChildRun run = Run("sync");
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("1", run.Results["caught"]);
  const auto reports = Reports(run.Report);
  ASSERT_EQ(1u, reports.size()) << run.Report;
  EXPECT_TRUE(Has(reports[0], "exception message : Synchronised method failed.")) << reports[0];
}

// Test freeze timeout 2000 ms: ten pings at 200 ms.
TEST_F(ChildTest, TheWatchdogReportsAFrozenMainThreadOnlyPastTheTimeout) {
  struct TCase {
    const char* Scenario;
    const char* Milliseconds;
    std::size_t Reports;
  } cases[] = {
      {"busy", "1500", 0},
      {"busy", "3500", 1},
      {"modal", "3500", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Scenario) + " " + c.Milliseconds);
    TChildRun run = Run(c.Scenario, c.Milliseconds);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(0u, run.ExitCode);
    const auto reports = Reports(run.Report);
    EXPECT_GE(std::stoi(run.Results["ran"]), std::stoi(c.Milliseconds));
    ASSERT_EQ(c.Reports, reports.size()) << run.Report;
    for (const std::string& r : reports) {
      ExpectWholeReport(r);
      EXPECT_TRUE(Has(r, "\r\nexception message : The application seems to be frozen.\r\n\r\nmain thread ($")) << r;
      EXPECT_FALSE(Has(r, "exception class")) << r;
      EXPECT_TRUE(Has(r, "BusyFor")) << r;
    }
  }
}

} // namespace
