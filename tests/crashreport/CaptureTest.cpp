// The capture path end to end: child programs fail on purpose with the
// reporter installed, and the tests read their exit codes and report files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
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
#include "tests/TestSupport.h"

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
  LARGE_INTEGER Ended{}; // performance counter when the process was seen ended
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
    PROCESS_INFORMATION pi{};
    TChildRun run;
    unsigned long error = 0;
    if (!testsupport::StartProcess(command, "", CREATE_SUSPENDED, pi, &error)) {
      ADD_FAILURE() << "cannot start " << command << " (error " << error << ")";
      return run;
    }
    if (prepare) prepare(pi.dwProcessId);
    ResumeThread(pi.hThread);
    const bool ended = WaitForSingleObject(pi.hProcess, limitMs) == WAIT_OBJECT_0;
    QueryPerformanceCounter(&run.Ended);
    if (!ended) {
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

std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t p = 0;
  for (std::size_t q; (q = text.find(separator, p)) != std::string::npos; p = q + separator.size())
    parts.push_back(text.substr(p, q - p));
  parts.push_back(text.substr(p));
  return parts;
}

// A whole report, block by block: the header's labelled lines in their order
// ending with the failure lines, one block per thread (its title, then one
// row per frame), and the modules part last. Returns the thread blocks.
std::vector<std::string> ExpectWholeReport(std::string report) {
  // The blank line the report file puts after each report.
  while (report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0) report.resize(report.size() - 2);
  const auto blocks = SplitText(report, "\r\n\r\n");
  EXPECT_GE(blocks.size(), 3u) << report;
  if (blocks.size() < 3) return {};
  const auto header = SplitText(blocks[0], "\r\n");
  const std::regex labelled("([a-zA-Z./ ]{1,18}) *: .*");
  std::vector<std::string> labels;
  for (const std::string& l : header) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, labelled)) << l;
    std::string label = m.size() > 1 ? m[1].str() : "";
    while (!label.empty() && label.back() == ' ') label.pop_back();
    labels.push_back(label);
  }
  // In this order; the optional ones may be missing.
  const std::vector<std::string> order = {"date/time", "computer name", "wts client name", "user name",
      "operating system", "system language", "system up time", "program up time", "physical memory",
      "free disk space", "process id", "command line", "executable", "exec. date/time", "version",
      "zorExcept version", "exception class", "exception message"};
  std::size_t at = 0;
  for (const std::string& label : labels) {
    while (at < order.size() && order[at] != label) ++at;
    EXPECT_LT(at, order.size()) << "label out of place: " << label << "\n" << blocks[0];
  }
  for (const char* needed : {"date/time", "operating system", "program up time", "process id", "executable",
                             "zorExcept version", "exception message"})
    EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), needed)) << needed << "\n" << blocks[0];
  EXPECT_EQ("date/time", labels.front()) << blocks[0];
  EXPECT_EQ("exception message", labels.back()) << blocks[0];
  const std::regex row("[0-9a-f]{16} [^ ]+ .*|- \\?\\?\\?( \\(\\$[0-9a-f]+\\))?|>> created by .* at:");
  std::vector<std::string> threads;
  for (std::size_t i = 1; i + 1 < blocks.size(); ++i) {
    const auto lines = SplitText(blocks[i], "\r\n");
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("(main thread|thread) \\(?\\$[0-9a-f]+.*:"))) << blocks[i];
    EXPECT_GE(lines.size(), 2u) << blocks[i];
    for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_TRUE(std::regex_match(lines[k], row)) << lines[k];
    threads.push_back(blocks[i]);
  }
  const auto modules = SplitText(blocks.back(), "\r\n");
  EXPECT_EQ("modules:", modules[0]) << blocks.back();
  EXPECT_GE(modules.size(), 3u);
  for (std::size_t k = 1; k < modules.size(); ++k)
    EXPECT_TRUE(std::regex_match(modules[k], std::regex("[0-9a-f]{16} [^ ]+ +.*"))) << modules[k];
  EXPECT_TRUE(Has(blocks.back(), " crash_child.exe ")) << blocks.back();
  return threads;
}

// The block of the thread with the given id (hexadecimal), or "".
std::string ThreadBlock(const std::vector<std::string>& threads, const std::string& id) {
  for (const std::string& t : threads)
    if (t.rfind("thread $" + id + ":", 0) == 0 || t.rfind("thread $" + id + " ", 0) == 0 ||
        t.rfind("main thread ($" + id + ")", 0) == 0)
      return t;
  return {};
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

// A report file the reporter cannot write (a folder at its name): the
// program's hook is told its name and the system's reason, so that the
// reader hears of it, and the program goes on.
TEST_F(ChildTest, AReportFileThatCannotBeWrittenIsToldToTheProgram) {
  TChildRun run = Run("reportunwritable");
  RemoveDirectoryA((FFolder + "\\bugreport.txt").c_str());
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("1", run.Results["second"]);
  EXPECT_EQ(FFolder + "\\bugreport.txt", run.Results["told"]);
  EXPECT_EQ("given", run.Results["reason"]);
}

// The box tells a failure of the main thread from the exception thread
// while the main thread dispatches its messages: the reader's windows are
// held while it shows, as under any box of the program, and given back
// once it is answered.
TEST_F(ChildTest, TheBoxHoldsTheReadersWindowsWhileItShowsAndGivesThemBack) {
  TChildRun run = Run("boxheld");
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  ASSERT_EQ("1", run.Results["boxshown"]);
  EXPECT_EQ("1", run.Results["heldunderbox"]) << "the reader's window takes input under the box";
  EXPECT_EQ("1", run.Results["enabledafter"]) << "the reader's window was left held";
  EXPECT_EQ(1u, Reports(run.Report).size()) << run.Report;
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
      {"faulthandler", "exception class   : EAccessViolation\r\nexception message : Access violation at address "},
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

// Test freeze timeout 2000 ms: ten pings at 200 ms, then ten at 300 ms
// before a second report. The watchdog counts its own pauses, which a
// loaded machine stretches, so the frozen child stays busy until its report
// is written rather than for a fixed time: a fixed 3.5 s was seen frozen only
// as it ended, its report showing the end instead of the work.
TEST_F(ChildTest, TheWatchdogReportsAFrozenMainThreadOnlyPastTheTimeout) {
  struct TCase {
    const char* Scenario;
    const char* Milliseconds;
    std::size_t Reports;
  } cases[] = {
      {"busy", "1500", 0},
      {"frozen", "2500", 1},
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

// The application's public exception event is the program's to assign: the
// reporter has its own hook, and the event is not raised.
TEST_F(ChildTest, AnErrorInAHandlerIsReportedWhenTheProgramAssignsTheApplicationsEvent) {
  TChildRun run = Run("reassigned");
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("1", run.Results["second"]);
  EXPECT_EQ(0u, run.Results.count("event"));
  const auto reports = Reports(run.Report);
  ASSERT_EQ(1u, reports.size()) << run.Report;
  const auto threads = ExpectWholeReport(reports[0]);
  EXPECT_TRUE(Has(reports[0], "\r\nexception class   : Exception\r\nexception message : File not found.\r\n\r\n"));
  EXPECT_TRUE(Has(ThreadBlock(threads, run.Results["mainthread"]), "OpenMissingFile")) << reports[0];
}

// Another thread has more than the 1 MB the reporter copies of a stack in
// use, in 400 KB frames: its stack is listed as far as the copy reaches, the
// report is written and the program goes on, for an error and for a freeze.
TEST_F(ChildTest, AThreadWithADeepStackNeitherHangsTheReportNorLosesIt) {
  struct TCase {
    const char* Scenario;
    const char* Failure;
    const char* MainFunction;
  } cases[] = {
      {"deepstack", "\r\nexception class   : Exception\r\nexception message : File not found.\r\n\r\n",
       "OpenMissingFile"},
      {"deepfreeze", "\r\nexception message : The application seems to be frozen.\r\n\r\n", "BusyFor"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Scenario);
    TChildRun run = Run(c.Scenario, "", 30000);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(0u, run.ExitCode);
    const auto reports = Reports(run.Report);
    ASSERT_EQ(1u, reports.size()) << run.Report;
    const auto threads = ExpectWholeReport(reports[0]);
    EXPECT_TRUE(Has(reports[0], c.Failure)) << reports[0];
    EXPECT_TRUE(Has(ThreadBlock(threads, run.Results["mainthread"]), c.MainFunction)) << reports[0];
    if (std::string(c.Scenario) == "deepstack") {
      EXPECT_EQ("1", run.Results["second"]);
    }
    // The deep thread's innermost frames are named; its outermost lie
    // beyond the copy.
    const std::string deep = ThreadBlock(threads, run.Results["deep"]);
    EXPECT_TRUE(Has(deep, ".DeepFrames\r\n")) << reports[0];
    EXPECT_FALSE(Has(deep, ".DeepThread\r\n")) << reports[0];
  }
}

// The exception thread faults while it handles a report: the failing thread
// makes the report itself, and so do later failures; nothing waits for ever.
TEST_F(ChildTest, AFaultOfTheReportersOwnThreadLeavesTheReportToTheFailingThread) {
  TChildRun run = Run("reporterfault", "", 20000);
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("1", run.Results["second"]);
  const auto reports = Reports(run.Report);
  ASSERT_EQ(2u, reports.size()) << run.Report;
  const char* messages[] = {"exception message : Reporter fails.", "exception message : File not found."};
  for (int i = 0; i < 2; ++i) {
    const auto threads = ExpectWholeReport(reports[i]);
    EXPECT_TRUE(Has(reports[i], messages[i])) << reports[i];
    ASSERT_EQ(1u, threads.size()) << reports[i];
    EXPECT_TRUE(Has(ThreadBlock(threads, run.Results["mainthread"]), ".WindowProc\r\n")) << reports[i];
  }
}

// A processor fault in a worker: one report with the worker's stack from the
// fault; that thread alone ends, with the failed thread's exit code (-1), not
// the 0 of a thread that did its work.
TEST_F(ChildTest, AProcessorFaultInAWorkerEndsOnlyThatThread) {
  TChildRun run = Run("workerfault");
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("-1", run.Results["workercode"]);
  const auto reports = Reports(run.Report);
  ASSERT_EQ(1u, reports.size()) << run.Report;
  const auto threads = ExpectWholeReport(reports[0]);
  EXPECT_TRUE(Has(reports[0], "\r\nexception class   : EAccessViolation\r\nexception message : Access violation at "
                              "address "))
      << reports[0];
  const std::string worker = ThreadBlock(threads, run.Results["worker"]);
  EXPECT_EQ(0u, worker.find("thread $" + run.Results["worker"] + ":\r\n")) << reports[0];
  EXPECT_TRUE(std::regex_search(worker, std::regex(":\r\n[0-9a-f]{16} crash_child\\.exe CrashChild +[0-9]+ [^\r\n]*WriteThroughNull\r\n")))
      << worker;
  EXPECT_TRUE(Has(worker, "FaultingThreadFunction")) << worker;
}

// The same fault in a thread object's Execute: reported once, and the
// thread ends with the failed thread's code.
TEST_F(ChildTest, AProcessorFaultInAThreadObjectEndsItWithTheFailedCode) {
  TChildRun run = Run("objectfault");
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(0u, run.ExitCode);
  EXPECT_EQ("-1", run.Results["workercode"]);
  const auto reports = Reports(run.Report);
  ASSERT_EQ(1u, reports.size()) << run.Report;
  EXPECT_TRUE(Has(reports[0], "\r\nexception class   : EAccessViolation\r\n")) << reports[0];
}

// With the program's own freeze timeout (100 s, a ping every 10 s) the
// watchdog is in its wait when the program returns from main; the process
// ends at once all the same. An exit is well under 100 ms on a quiet machine;
// the bound leaves room for a loaded one and still catches a wait for the
// watchdog's 10 s ping.
TEST_F(ChildTest, TheProgramEndsAtOnceWithItsOwnFreezeTimeout) {
  ASSERT_EQ(100000u, DefaultZorSettings().FreezeTimeout);
  for (int i = 0; i < 2; ++i) {
    TChildRun run = Run("exittimed");
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(0u, run.ExitCode);
    EXPECT_EQ("", run.Report);
    ASSERT_NE("0", run.Results["watchdog"]);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const double ms = double(run.Ended.QuadPart - std::stoll(run.Results.at("mainend"))) * 1000.0 / double(frequency.QuadPart);
    EXPECT_LT(ms, 1000.0);
  }
}

// The map data is read by the exception thread after the installation: a
// program that ends at once waits for that reading and ends cleanly, never
// stopped with the heap's lock taken by a thread ended in its reading. Nor
// does it wait for a watchdog that ended rather than parked (it saw the stop
// first): that wait held the exit for 10 s in about every other run.
TEST_F(ChildTest, AProgramEndingRightAfterTheInstallationEndsCleanly) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  for (int i = 0; i < 6; ++i) {
    TChildRun run = Run("exitatonce");
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(0u, run.ExitCode);
    EXPECT_EQ("", run.Report);
    EXPECT_NE("0", run.Results["exceptionthread"]);
    const double ms = double(run.Ended.QuadPart - std::stoll(run.Results.at("mainend"))) * 1000.0 / double(frequency.QuadPart);
    EXPECT_LT(ms, 5000.0) << "run " << i;
  }
}

} // namespace
