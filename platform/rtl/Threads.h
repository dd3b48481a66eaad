// TThread: a worker thread object with termination, waiting, self-freeing,
// kept fatal exceptions, and hand-over of work to the main thread.
//
// Crash reporting hooks into the start, end and failing Execute of every
// thread and into failing hand-overs (platform/rtl/CrashHooks.h).
//
// Hand-over (Synchronize, Queue) goes through a hidden window owned by the
// main thread, so it is serviced by whatever message loop the main thread is
// in, modal loops included. While the main thread waits in WaitFor it services
// hand-overs too, so a thread that synchronises while ending cannot deadlock.
//
// Creating: a thread started from this base constructor could call Execute
// before the derived object exists (the call would reach no Execute at all,
// or members not yet built). So the base constructor only creates threads
// suspended: a derived class passes createSuspended = true and calls Start()
// at the end of its own constructor when it is to run at once; passing false
// raises EThread. Likewise a derived class whose Execute uses its own members
// stops the thread (Terminate(); WaitFor();) in its own destructor, since
// ~TThread runs after the derived members are gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class TThread {
public:
  // createSuspended must be true (EThread otherwise); see above.
  explicit TThread(bool createSuspended);
  // A running thread is told to terminate and waited for (unless called from
  // the thread itself); one never started is ended without running Execute.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread created suspended. Raises EThread when already started.
  void Start();
  void Resume() { Start(); }
  // Asks Execute to stop; Execute polls Terminated().
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Waits until the thread has ended and returns its ReturnValue. Not allowed
  // for a FreeOnTerminate thread, from the thread itself, or before Start
  // (EThread). On the main thread, hand-overs are serviced while waiting.
  int WaitFor();

  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
  // True once Execute and OnTerminate are done.
  bool Finished() const { return FFinished; }
  uint32_t ThreadID() const { return FThreadID; }
  void* Handle() const { return FHandle; }
  // The exception that escaped Execute (or OnTerminate), kept here instead of
  // leaving the thread; empty when none did.
  std::exception_ptr FatalException() const { return FFatalException; }
  // Runs on the main thread after Execute (through Synchronize).
  std::function<void(TThread*)> OnTerminate;

  // The most-derived class's name ("TUpdateThread"), for reports.
  std::string ClassName() const;
  // Who started the thread: the id of the thread that called Start and the
  // code address Start returned to; 0 and null before Start.
  uint32_t CreatorThreadID() const { return FCreatorThreadID; }
  const void* CreatorAddress() const { return FCreatorAddress; }

  static void Sleep(uint32_t milliseconds);
  // Runs method on the main thread and waits for it; an exception it throws is
  // raised again here. On the main thread the method runs directly.
  static void Synchronize(std::function<void()> method);
  // Hands method to the main thread without waiting; on the main thread it
  // runs directly. owner lets RemoveQueuedEvents drop it before it runs.
  // An exception it throws goes to ApplicationHandleException.
  static void Queue(std::function<void()> method, const void* owner = nullptr);
  static void RemoveQueuedEvents(const void* owner);
  // Main thread only (EThread otherwise): waits up to timeout ms for hand-overs,
  // runs every pending one and tells whether any ran. For idle loops.
  static bool CheckSynchronize(uint32_t timeout = 0);
  // Main thread: creates the hand-over window now instead of at first use.
  static void InitSynchronize();

protected:
  virtual void Execute() = 0;
  int ReturnValue() const { return FReturnValue; }
  void SetReturnValue(int value) { FReturnValue = value; }

private:
  static unsigned __stdcall ThreadProc(void* param);
  void DoTerminate();

  void* FHandle = nullptr;
  uint32_t FThreadID = 0;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FFreeOnTerminate{false};
  std::atomic<bool> FStarted{false};
  bool FSkipExecute = false; // destroyed before it was started
  int FReturnValue = 0;
  std::exception_ptr FFatalException;
  uint32_t FCreatorThreadID = 0;
  const void* FCreatorAddress = nullptr;
};

// Id of the main thread: the one that ran the program's start-up.
uint32_t MainThreadID();

// Reports the exception being handled (called inside a catch block) for code
// in this layer that has nowhere to pass it, such as a queued hand-over. The
// application layer points it at its own handler; unset, the exception is dropped.
extern void (*ApplicationHandleException)();
