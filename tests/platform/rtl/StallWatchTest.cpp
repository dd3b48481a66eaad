// The watch every test run has for a test that stops moving: seen at work
// on a test that waits for an event nobody sets, in a run of its own with
// bounds of a few seconds.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/TestSupport.h"

namespace {

// Where this thread waits, so that the report can be checked for it.
void WaitForNothing() {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
}

} // namespace

TEST(StallWatchChild, DISABLED_WaitsForAnEventNobodySets) { WaitForNothing(); }

TEST(StallWatch, AStalledTestIsNamedWithWhereItsThreadsAreAndTheRunEnds) {
  testsupport::TempDir folder;
  const std::string log = folder.File("stall.txt");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string command = std::string("\"") + exe +
                        "\" --gtest_also_run_disabled_tests --gtest_filter=StallWatchChild.DISABLED_WaitsForAnEventNobodySets";
  SetEnvironmentVariableA("LEXARO_STALL_SECONDS", "1,4");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = out;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &child);
  SetEnvironmentVariableA("LEXARO_STALL_SECONDS", nullptr);
  CloseHandle(out);
  ASSERT_TRUE(started);
  // The child ends itself at 4 s; a minute means the watch never acted.
  const DWORD waited = WaitForSingleObject(child.hProcess, 60000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 9);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  const std::string text = testsupport::ReadFileBytes(log);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the stalled child was not ended; it printed:\n" << text;
  EXPECT_EQ(code, 3u) << text;

  // Named once when the warning's bound passed and once at the end, with the
  // frames of the tests' thread down to the test's own function.
  const std::string named = "[stall] StallWatchChild.DISABLED_WaitsForAnEventNobodySets has run for ";
  const size_t first = text.find(named);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(named, first + 1), std::string::npos) << "named only once:\n" << text;
  EXPECT_NE(text.find("the run ends here (code 3)"), std::string::npos) << text;
  const size_t tests = text.find("(the tests' thread):");
  ASSERT_NE(tests, std::string::npos) << text;
  // The waiting function's frame lies in this executable: its name, an
  // offset, and the address that offset is from.
  const std::string self = std::string(exe).substr(std::string(exe).find_last_of('\\') + 1) + "+0x";
  const size_t frame = text.find(self, tests);
  EXPECT_NE(frame, std::string::npos) << "no frame of " << self << " under the tests' thread:\n" << text;
  EXPECT_NE(text.find("ntdll.dll+0x", tests), std::string::npos) << "no frame of the wait itself:\n" << text;
}
