#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/CrashHooks.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Threads.h"
#include "tests/TestSupport.h"

namespace crashhooks_test {

bool InMainModule(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  return VirtualQuery(address, &info, sizeof(info)) == sizeof(info) &&
         info.AllocationBase == static_cast<void*>(GetModuleHandleW(nullptr));
}

__attribute__((noinline)) void ThrowConvertError(int n) {
  throw EConvertError("'%d' is not a date", {n});
}

__attribute__((noinline)) void ThrowOther() {
  throw EConvertError("other site");
}

TEST(LastRaisedException, RecordsClassMessageAndThrowSiteOfEveryThrow) {
  ClearLastRaisedException();
  EXPECT_EQ(LastRaisedException().Sequence, 0u);
  const void* first = nullptr;
  for (int i = 0; i < 2; ++i) {
    try {
      ThrowConvertError(12);
    } catch (const Exception&) {
      // Handled here; the record stays for a reporter to read.
    }
    const TRaisedException& r = LastRaisedException();
    EXPECT_EQ(r.ClassName, "EConvertError");
    EXPECT_EQ(r.Message, "'12' is not a date");
    EXPECT_EQ(r.Sequence, static_cast<uint64_t>(i + 1));
    EXPECT_TRUE(InMainModule(r.Address));
    if (i == 0) first = r.Address;
    EXPECT_EQ(r.Address, first); // one site, one address
  }
  try {
    ThrowOther();
  } catch (...) {
  }
  EXPECT_NE(LastRaisedException().Address, first);

  // The standard library's throws and throws of non-exceptions as well.
  std::vector<int> v;
  EXPECT_THROW((void)v.at(3), std::out_of_range);
  EXPECT_EQ(LastRaisedException().ClassName, "std::out_of_range");
  EXPECT_FALSE(LastRaisedException().Message.empty());
  try {
    throw 42;
  } catch (int) {
  }
  EXPECT_EQ(LastRaisedException().ClassName, "int");
  EXPECT_EQ(LastRaisedException().Message, "");
  EXPECT_EQ(LastRaisedException().Sequence, 5u);
}

TEST(LastRaisedException, EachThreadHasItsOwn) {
  ClearLastRaisedException();
  try {
    ThrowConvertError(1);
  } catch (...) {
  }
  std::string seenThere;
  uint64_t sequenceThere = 99;
  std::pair<std::string*, uint64_t*> out(&seenThere, &sequenceThere);
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* out = static_cast<std::pair<std::string*, uint64_t*>*>(p);
        *out->second = LastRaisedException().Sequence; // nothing thrown here yet
        try {
          throw std::runtime_error("worker");
        } catch (...) {
        }
        *out->first = LastRaisedException().Message;
        return 0;
      },
      &out, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(sequenceThere, 0u);
  EXPECT_EQ(seenThere, "worker");
  EXPECT_EQ(LastRaisedException().Message, "'1' is not a date");
}

// A thread the C run-time did not start (the system's, the crash reporter's
// tracing thread) gives its record back when it ends, once: the block of a
// recorded message is freed then. The tests' operator delete fills a freed
// block with 0xFE and holds it, and stops the run at a second delete.
TEST(LastRaisedException, AThreadsRecordIsFreedOnceWhenTheThreadEnds) {
  struct TSeen {
    std::string Message = std::string(300, 'm'); // beyond any inline buffer
    const char* Block = nullptr;
  } seen;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* seen = static_cast<TSeen*>(p);
        try {
          throw std::runtime_error(seen->Message);
        } catch (...) {
        }
        seen->Block = LastRaisedException().Message.data();
        return 0;
      },
      &seen, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  ASSERT_NE(seen.Block, nullptr);
  size_t filled = 0;
  for (size_t i = 0; i < seen.Message.size(); ++i) filled += static_cast<unsigned char>(seen.Block[i]) == 0xFE;
  EXPECT_EQ(filled, seen.Message.size()) << "the thread's record was not freed at its end";
}

// What the hooks saw; the hooks are plain functions, so they write here.
struct THookLog {
  std::vector<std::string> Events;
  std::atomic<bool> ReportExecute{true};
  uint32_t StartThread = 0;
  uint32_t EndThread = 0;
  std::exception_ptr Synchronized;
};
THookLog* Log = nullptr;

std::string MessageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "?";
  }
}

// Sets the hooks for one test and clears them afterwards.
class HookFixture : public testing::Test {
protected:
  void SetUp() override {
    Log = &FLog;
    ThreadStartHook = [](TThread* t) {
      Log->Events.push_back("start " + t->ClassName());
      Log->StartThread = GetCurrentThreadId();
    };
    ThreadEndHook = [](TThread* t) {
      Log->Events.push_back("end " + t->ClassName());
      Log->EndThread = GetCurrentThreadId();
    };
    ExecuteExceptionHook = [](TThread* t, std::exception_ptr e) {
      Log->Events.push_back("execute failed " + t->ClassName() + ": " + MessageOf(e));
      return Log->ReportExecute.load();
    };
    SynchronizeExceptionHook = [](std::exception_ptr e) {
      Log->Events.push_back("synchronize failed on " +
                            std::string(GetCurrentThreadId() == MainThreadID() ? "main" : "worker") + ": " +
                            MessageOf(e));
      Log->Synchronized = e;
    };
  }
  void TearDown() override {
    ThreadStartHook = nullptr;
    ThreadEndHook = nullptr;
    ExecuteExceptionHook = nullptr;
    SynchronizeExceptionHook = nullptr;
    Log = nullptr;
  }
  THookLog FLog;
};

class TFailingThread : public TThread {
public:
  TFailingThread() : TThread(true) {}

protected:
  void Execute() override { throw EConvertError("bad input"); }
};

class TSynchronizingThread : public TThread {
public:
  TSynchronizingThread() : TThread(true) {}
  std::string CaughtHere;

protected:
  void Execute() override {
    try {
      Synchronize([] { throw EConvertError("main thread failed"); });
    } catch (const Exception& e) {
      CaughtHere = e.Message();
    }
  }
};

TEST_F(HookFixture, ThreadHooksFireOnceOnTheThreadWithItsClassAndCreator) {
  {
    TFailingThread thread;
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(FLog.StartThread, thread.ThreadID());
    EXPECT_EQ(FLog.EndThread, thread.ThreadID());
    EXPECT_EQ(thread.CreatorThreadID(), MainThreadID());
    EXPECT_TRUE(InMainModule(thread.CreatorAddress()));
    // Reported by the hook: the thread keeps no fatal exception.
    EXPECT_FALSE(thread.FatalException());
  }
  EXPECT_EQ(FLog.Events, (std::vector<std::string>{"start crashhooks_test::TFailingThread",
                                                   "execute failed crashhooks_test::TFailingThread: bad input",
                                                   "end crashhooks_test::TFailingThread"}));

  // A hook that does not report leaves the exception with the thread.
  FLog.ReportExecute = false;
  TFailingThread kept;
  kept.Start();
  kept.WaitFor();
  EXPECT_EQ(MessageOf(kept.FatalException()), "bad input");
}

TEST_F(HookFixture, ASynchronisedMethodsExceptionIsHookedOnTheMainThreadAndStillReachesTheWorker) {
  TSynchronizingThread thread;
  thread.Start();
  thread.WaitFor(); // services the hand-over
  std::vector<std::string> synchronizeEvents;
  for (const std::string& e : FLog.Events)
    if (e.rfind("synchronize", 0) == 0) synchronizeEvents.push_back(e);
  EXPECT_EQ(synchronizeEvents, std::vector<std::string>{"synchronize failed on main: main thread failed"});
  EXPECT_EQ(thread.CaughtHere, "main thread failed");
  EXPECT_FALSE(thread.FatalException());
}

// The process-ending hooks are seen from a child run of this program (a
// disabled test below, started again with the file its hook writes to): the
// child ends, and what its hook wrote is read back here.
std::string HookChildOutput(const char* childTest, unsigned long& exitCode) {
  testsupport::TempDir dir;
  const std::string file = dir.File("hook.txt");
  exitCode = testsupport::RunTestChild(std::string("CrashHooksChild.") + childTest, "LEXARO_CRASHHOOKS_CHILD", file,
                                       "--gtest_output=none");
  // No file: the hook never ran.
  return GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES ? "" : testsupport::ReadFileBytes(file);
}

// The file a child's hook appends to; empty when the test is run by hand.
std::string HookFile() {
  char path[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableA("LEXARO_CRASHHOOKS_CHILD", path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

void AppendToHookFile(const std::string& line) {
  if (FILE* f = std::fopen(HookFile().c_str(), "ab")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

TEST(CrashHooksChild, DISABLED_EndsNormally) {
  if (HookFile().empty()) GTEST_SKIP() << "run by CrashHooks.TheProcessExitHookRunsOnceAtANormalEnd";
  ProcessExitHook = [] { AppendToHookFile("exit hook ran\n"); };
  std::exit(0);
}

// An exception leaving a noexcept function ends the process.
void NoexceptCaller() noexcept {
  ThrowOther();
}

TEST(CrashHooksChild, DISABLED_EndsThroughANoexceptFunction) {
  if (HookFile().empty()) GTEST_SKIP() << "run by CrashHooks.TheFatalErrorHookSeesTheExceptionThatEndsTheProcess";
  FatalErrorHook = [](std::exception_ptr e) { AppendToHookFile("fatal: " + MessageOf(e) + "\n"); };
  NoexceptCaller();
}

TEST(CrashHooks, TheProcessExitHookRunsOnceAtANormalEnd) {
  unsigned long code = 0;
  EXPECT_EQ(HookChildOutput("DISABLED_EndsNormally", code), "exit hook ran\n");
  EXPECT_EQ(code, 0u);
}

TEST(CrashHooks, TheFatalErrorHookSeesTheExceptionThatEndsTheProcess) {
  unsigned long code = 0;
  EXPECT_EQ(HookChildOutput("DISABLED_EndsThroughANoexceptFunction", code), "fatal: other site\n");
  EXPECT_NE(code, 0u);
  EXPECT_NE(code, testsupport::ChildNotStarted);
}

TEST(HardwareExceptionTexts, Table) {
  struct TCase {
    uint32_t Code;
    const char* Text;
  };
  const TCase cases[] = {
      {0xC000008C, "Range check error"},
      {0xC000008D, "Floating point underflow"},
      {0xC0000093, "Floating point underflow"},
      {0xC000008E, "Floating point division by zero"},
      {0xC000008F, "Invalid floating point operation"},
      {0xC0000090, "Invalid floating point operation"},
      {0xC0000092, "Invalid floating point operation"},
      {0xC0000091, "Floating point overflow"},
      {0xC0000094, "Division by zero"},
      {0xC0000095, "Integer overflow"},
      {0xC0000096, "Privileged instruction"},
      {0xC00000FD, "Stack overflow"},
      {0xC000013A, "Control-C hit"},
      {0xC0000409, "External exception C0000409"},
  };
  for (const TCase& c : cases) EXPECT_EQ(HardwareExceptionText(c.Code), c.Text) << std::hex << c.Code;
}

TEST(HardwareExceptionTexts, AccessViolationNamesTheModuleWhenThereIsOne) {
  const void* code = reinterpret_cast<const void*>(&ThrowOther);
  std::string digits(sizeof(void*) * 2 - 2, '0');
  std::string text = AccessViolationText(code, true, reinterpret_cast<const void*>(0x10));
  EXPECT_NE(text.find("Access violation at address "), std::string::npos) << text;
  EXPECT_NE(text.find(" in module 'rtl_tests.exe'. Write of address " + digits + "10"), std::string::npos) << text;
  EXPECT_NE(AccessViolationText(code, false, nullptr).find(". Read of address"), std::string::npos);
  // Code outside every module: heap memory.
  std::vector<char> heap(64);
  EXPECT_EQ(AccessViolationText(heap.data(), false, nullptr), "Access Violation");
  EXPECT_EQ(AccessViolationText(nullptr, false, nullptr), "Access Violation");
}

} // namespace crashhooks_test
