#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/gui/Application.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"

namespace {

// A thread that runs a test's lambda; created suspended, as the tests need the
// object before it runs.
class TLambdaThread : public TThread {
public:
  explicit TLambdaThread(std::function<void(TLambdaThread&)> body) : TThread(true), FBody(std::move(body)) {}
  using TThread::SetReturnValue;

protected:
  void Execute() override { FBody(*this); }

private:
  std::function<void(TLambdaThread&)> FBody;
};

// Waits on the main thread, servicing hand-overs, until done() holds.
void PumpUntil(const std::function<bool()>& done) {
  while (!done()) TThread::CheckSynchronize(100);
}

TEST(Thread, SynchronizeRunsTheMethodOnTheMainThread) {
  DWORD workerId = 0, syncId = 0;
  TLambdaThread t([&](TLambdaThread&) {
    workerId = GetCurrentThreadId();
    TThread::Synchronize([&] { syncId = GetCurrentThreadId(); });
  });
  EXPECT_NE(t.ThreadID(), 0u);
  EXPECT_NE(t.Handle(), nullptr);
  t.Start();
  t.WaitFor(); // services the hand-over while waiting
  EXPECT_EQ(workerId, t.ThreadID());
  EXPECT_NE(workerId, MainThreadID());
  EXPECT_EQ(syncId, MainThreadID());
  EXPECT_EQ(MainThreadID(), GetCurrentThreadId());

  // On the main thread itself the method runs at once.
  bool ran = false;
  TThread::Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(Thread, SynchronizeCompletesInsideANestedMessageLoop) {
  bool inLoop = false, ranInLoop = false, done = false;
  DWORD syncId = 0;
  TLambdaThread t([&](TLambdaThread&) {
    for (int i = 0; i < 3; ++i) TThread::Synchronize([&] { ranInLoop = inLoop; });
    TThread::Synchronize([&] {
      syncId = GetCurrentThreadId();
      done = true;
    });
  });
  t.Start();
  inLoop = true;
  MSG msg;
  while (!done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  inLoop = false;
  t.WaitFor();
  EXPECT_TRUE(done);
  EXPECT_TRUE(ranInLoop);
  EXPECT_EQ(syncId, MainThreadID());
}

// The modal box is closed from a timer once the hand-over has run inside it.
std::atomic<bool> ModalSyncRan{false};
const wchar_t ModalCaption[] = L"Lexaro thread hand-over test";

void CALLBACK CloseBoxWhenSynchronized(HWND, UINT, UINT_PTR, DWORD) {
  if (!ModalSyncRan) return;
  if (HWND box = FindWindowW(L"#32770", ModalCaption)) PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST(Thread, SynchronizeCompletesWhileAModalMessageBoxIsShown) {
  ModalSyncRan = false;
  bool inBox = false, ranInBox = false;
  TLambdaThread t([&](TLambdaThread&) {
    TThread::Synchronize([&] {
      ranInBox = inBox;
      ModalSyncRan = true;
    });
  });
  UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseBoxWhenSynchronized);
  ASSERT_NE(timer, 0u);
  t.Start();
  inBox = true;
  MessageBoxW(nullptr, L"Waiting for a worker's hand-over", ModalCaption, MB_OK);
  inBox = false;
  KillTimer(nullptr, timer);
  t.WaitFor();
  EXPECT_TRUE(ranInBox);
}

TEST(Thread, ExceptionOfASynchronizedMethodIsRaisedInTheWorker) {
  std::string caught, className;
  DWORD caughtOn = 0;
  TLambdaThread t([&](TLambdaThread&) {
    try {
      TThread::Synchronize([] { throw EConvertError("'x' is not a valid integer value"); });
    } catch (const Exception& e) {
      caught = e.Message();
      className = e.ClassName();
      caughtOn = GetCurrentThreadId();
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(caught, "'x' is not a valid integer value");
  EXPECT_EQ(className, "EConvertError");
  EXPECT_EQ(caughtOn, t.ThreadID());
  EXPECT_FALSE(t.FatalException());
}

TEST(Thread, ExceptionEscapingExecuteIsKeptAsFatalException) {
  TLambdaThread failing([](TLambdaThread&) { throw EInvalidOperation("worker failed"); });
  failing.Start();
  failing.WaitFor();
  ASSERT_TRUE(failing.FatalException());
  try {
    std::rethrow_exception(failing.FatalException());
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "worker failed");
  }
  EXPECT_TRUE(failing.Finished());

  // Not even a foreign exception type leaves the thread.
  TLambdaThread foreign([](TLambdaThread&) { throw 42; });
  foreign.Start();
  foreign.WaitFor();
  ASSERT_TRUE(foreign.FatalException());
  EXPECT_THROW(std::rethrow_exception(foreign.FatalException()), int);

  TLambdaThread clean([](TLambdaThread&) {});
  clean.Start();
  clean.WaitFor();
  EXPECT_FALSE(clean.FatalException());
}

TEST(Thread, TerminateStopsExecuteAndWaitForReturnsTheValue) {
  TEvent running;
  TLambdaThread t([&](TLambdaThread& self) {
    running.SetEvent();
    while (!self.Terminated()) TThread::Sleep(1);
    self.SetReturnValue(7);
  });
  t.Start();
  ASSERT_EQ(running.WaitFor(), wrSignaled);
  EXPECT_FALSE(t.Finished());
  t.Terminate();
  EXPECT_EQ(t.WaitFor(), 7);
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.WaitFor(), 7); // waiting again for an ended thread is fine
}

TEST(Thread, MisuseIsRefused) {
  TLambdaThread t([](TLambdaThread& self) {
    // A thread waiting for itself would never return.
    try {
      self.WaitFor();
      self.SetReturnValue(1);
    } catch (const EThread&) {
      self.SetReturnValue(2);
    }
  });
  EXPECT_THROW(t.WaitFor(), EThread); // not started: would never return
  t.Start();
  EXPECT_THROW(t.Start(), EThread);
  EXPECT_EQ(t.WaitFor(), 2);
  EXPECT_THROW(t.Start(), EThread);

  TLambdaThread worker([](TLambdaThread& self) {
    try {
      TThread::CheckSynchronize();
      self.SetReturnValue(1);
    } catch (const EThread&) {
      self.SetReturnValue(2);
    }
  });
  worker.Start();
  EXPECT_EQ(worker.WaitFor(), 2);
}

// Counts its destructor calls and signals each one.
std::atomic<int> CountedDestroyed{0};

class TCountedThread : public TThread {
public:
  explicit TCountedThread(TEvent& destroyed) : TThread(true), FDestroyed(destroyed) {}
  ~TCountedThread() override {
    ++CountedDestroyed;
    FDestroyed.SetEvent();
  }

protected:
  void Execute() override { SetReturnValue(3); }

private:
  TEvent& FDestroyed;
};

TEST(Thread, FreeOnTerminateFreesTheThreadAfterOnTerminate) {
  CountedDestroyed = 0;
  TEvent destroyed;
  DWORD terminateRanOn = 0;
  int destroyedBeforeOnTerminate = -1;
  auto* t = new TCountedThread(destroyed);
  t->SetFreeOnTerminate(true);
  EXPECT_THROW(t->WaitFor(), EThread);
  t->OnTerminate = [&](TThread* sender) {
    terminateRanOn = GetCurrentThreadId();
    destroyedBeforeOnTerminate = CountedDestroyed;
    EXPECT_FALSE(sender->Finished());
  };
  t->Start();
  PumpUntil([&] { return destroyed.WaitFor(0) == wrSignaled; });
  EXPECT_EQ(CountedDestroyed.load(), 1);
  EXPECT_EQ(destroyedBeforeOnTerminate, 0);
  EXPECT_EQ(terminateRanOn, MainThreadID());
}

// Touches only base members in Execute, so it may be destroyed while running.
std::atomic<bool> PollingSawTerminate{false};
std::atomic<int> PollingExecuted{0};

class TPollingThread : public TThread {
public:
  TPollingThread() : TThread(true) {}

protected:
  void Execute() override {
    ++PollingExecuted;
    while (!Terminated()) Sleep(1);
    PollingSawTerminate = true;
  }
};

TEST(Thread, DestroyingAThreadTerminatesAndWaitsForIt) {
  PollingSawTerminate = false;
  PollingExecuted = 0;
  auto* running = new TPollingThread;
  running->Start();
  while (PollingExecuted == 0) TThread::Sleep(1);
  delete running; // would hang if it did not terminate, or crash if it did not wait
  EXPECT_TRUE(PollingSawTerminate.load());

  // One never started ends without running Execute.
  PollingExecuted = 0;
  delete new TPollingThread;
  EXPECT_EQ(PollingExecuted.load(), 0);
}

// Passes createSuspended on to the base, as a translation of "create the
// thread running" would.
std::atomic<int> RunningAtOnceExecuted{0};

class TRunningAtOnceThread : public TThread {
public:
  explicit TRunningAtOnceThread(bool createSuspended) : TThread(createSuspended) {}

protected:
  void Execute() override { ++RunningAtOnceExecuted; }
};

TEST(Thread, CreatingRunningFromTheBaseConstructorIsRefused) {
  // Started from the base constructor, the thread could call Execute before
  // the derived object exists (a pure virtual call, or members not built yet).
  RunningAtOnceExecuted = 0;
  EXPECT_THROW(TRunningAtOnceThread running(false), EThread);
  TThread::Sleep(20);
  EXPECT_EQ(RunningAtOnceExecuted.load(), 0);

  // The safe form: suspended, started once the object is complete.
  TRunningAtOnceThread suspended(true);
  suspended.Start();
  suspended.WaitFor();
  EXPECT_EQ(RunningAtOnceExecuted.load(), 1);
}

TEST(Thread, QueueHandsOverWithoutWaiting) {
  TEvent queued;
  std::atomic<DWORD> ranOn{0};
  TLambdaThread t([&](TLambdaThread&) {
    TThread::Queue([&] { ranOn = GetCurrentThreadId(); });
    queued.SetEvent(); // the main thread is not servicing hand-overs yet
  });
  t.Start();
  ASSERT_EQ(queued.WaitFor(), wrSignaled);
  EXPECT_EQ(ranOn.load(), 0u);
  PumpUntil([&] { return ranOn != 0; });
  EXPECT_EQ(ranOn.load(), MainThreadID());
  t.WaitFor();
}

TEST(Thread, RemovedQueuedEventsNeverRun) {
  int owner = 0;
  std::atomic<int> ran{0};
  TEvent queued;
  TLambdaThread t([&](TLambdaThread&) {
    TThread::Queue([&] { ran += 1; }, &owner);
    TThread::Queue([&] { ran += 10; });
    queued.SetEvent();
  });
  t.Start();
  ASSERT_EQ(queued.WaitFor(), wrSignaled); // a plain wait: nothing serviced yet
  TThread::RemoveQueuedEvents(&owner);
  PumpUntil([&] { return ran != 0; });
  EXPECT_EQ(ran.load(), 10);
  t.WaitFor();
}

TEST(Thread, ExceptionOfAQueuedMethodGoesToTheApplication) {
  std::string reported;
  auto saved = Application->OnException;
  Application->OnException = [&](const std::exception& e) { reported = e.what(); };
  TLambdaThread t([](TLambdaThread&) { TThread::Queue([] { throw EDivByZero("Division by zero"); }); });
  t.Start();
  t.WaitFor();
  PumpUntil([&] { return !reported.empty(); });
  Application->OnException = saved;
  EXPECT_EQ(reported, "Division by zero");
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  TCriticalSection cs;
  auto otherThreadGetsIt = [&cs] {
    TLambdaThread t([&cs](TLambdaThread& self) {
      bool got = cs.TryEnter();
      if (got) cs.Leave();
      self.SetReturnValue(got ? 1 : 0);
    });
    t.Start();
    return t.WaitFor() == 1;
  };
  cs.Enter();
  ASSERT_TRUE(cs.TryEnter()); // the owner enters again
  {
    TLockGuard guard(cs);
    EXPECT_FALSE(otherThreadGetsIt());
  }
  cs.Leave();
  EXPECT_FALSE(otherThreadGetsIt()); // still held once
  cs.Leave();
  EXPECT_TRUE(otherThreadGetsIt());
}

TEST(Event, ManualAndAutoReset) {
  TEvent manual(true, false);
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);
  EXPECT_EQ(manual.WaitFor(10), wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled); // stays set
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);

  TEvent automatic(false, true);
  EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), wrTimeout); // the wait consumed it
}

TEST(Event, NamedEventsShareTheirStateAndWakeOtherThreads) {
  std::string name = "lexaro-test-event-" + std::to_string(GetCurrentProcessId());
  TEvent first(true, false, name);
  TEvent second(true, false, name);
  EXPECT_NE(first.Handle(), second.Handle());
  TLambdaThread t([&](TLambdaThread&) { second.SetEvent(); });
  t.Start();
  EXPECT_EQ(first.WaitFor(), wrSignaled);
  t.WaitFor();
}

} // namespace
