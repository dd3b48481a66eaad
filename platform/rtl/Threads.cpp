// Worker threads and the hand-over queue to the main thread.
#include "platform/rtl/Threads.h"

#include <windows.h>
#include <process.h>

#include <cxxabi.h>

#include <cassert>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "platform/rtl/CrashHooks.h"
#include "platform/rtl/Exceptions.h"

void (*ApplicationHandleException)() = nullptr;

namespace {

// Static initialisation runs on the thread that starts the program.
const DWORD TheMainThreadID = GetCurrentThreadId();

constexpr UINT WM_SYNCHRONIZE = WM_USER + 1;
const wchar_t SyncWindowClass[] = L"LexaroThreadSync";

// A Synchronize caller's side of a hand-over: it sleeps on Done until the main
// thread has run the method, and then finds the method's exception in Error.
struct TSyncWaiter {
  HANDLE Done = nullptr;
  std::exception_ptr Error;
};

struct TPending {
  std::function<void()> Method;
  const void* Owner = nullptr;
  TSyncWaiter* Waiter = nullptr; // null for a queued (asynchronous) hand-over
};

// Made once and never destroyed: a self-freeing worker may still hand over
// while the program's static objects are being destroyed at exit.
struct TPendingQueue {
  std::mutex Lock;
  std::deque<TPending> Items;
};

TPendingQueue& PendingQueue() {
  static TPendingQueue* queue = new TPendingQueue;
  return *queue;
}

std::atomic<HWND> SyncWindow{nullptr};

// Set whenever a hand-over is added, so WaitFor and CheckSynchronize on the
// main thread wake for it even when no message loop runs.
HANDLE SyncEvent() {
  static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

bool IsMainThread() {
  return GetCurrentThreadId() == TheMainThreadID;
}

bool RunOnePending() {
  TPending item;
  {
    TPendingQueue& queue = PendingQueue();
    std::lock_guard<std::mutex> lock(queue.Lock);
    if (queue.Items.empty()) return false;
    item = std::move(queue.Items.front());
    queue.Items.pop_front();
  }
  if (item.Waiter) {
    try {
      item.Method();
    } catch (...) {
      item.Waiter->Error = std::current_exception();
      if (TSynchronizeExceptionHook hook = SynchronizeExceptionHook.load()) {
        try {
          hook(item.Waiter->Error);
        } catch (...) {
        }
      }
    }
    SetEvent(item.Waiter->Done);
  } else {
    try {
      item.Method();
    } catch (...) {
      try {
        if (ApplicationHandleException) ApplicationHandleException();
      } catch (...) {
        // The reporter failed as well; nothing is left to tell.
      }
    }
  }
  return true;
}

bool RunAllPending() {
  bool any = false;
  while (RunOnePending()) any = true;
  return any;
}

LRESULT CALLBACK SyncWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYNCHRONIZE) {
    RunAllPending(); // catches everything itself
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void EnsureSyncWindow() {
  assert(IsMainThread());
  if (SyncWindow.load()) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = SyncWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = SyncWindowClass;
  RegisterClassW(&wc); // fails harmlessly when already registered
  HWND window = CreateWindowExW(0, SyncWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!window) RaiseLastOSError("Cannot create the thread hand-over window");
  SyncWindow = window;
}

void AddPending(TPending item) {
  {
    TPendingQueue& queue = PendingQueue();
    std::lock_guard<std::mutex> lock(queue.Lock);
    queue.Items.push_back(std::move(item));
  }
  SetEvent(SyncEvent());
  if (HWND window = SyncWindow.load()) PostMessageW(window, WM_SYNCHRONIZE, 0, 0);
}

} // namespace

uint32_t MainThreadID() {
  return TheMainThreadID;
}

TThread::TThread(bool createSuspended) {
  if (!createSuspended)
    throw EThread("Create the thread suspended and call Start at the end of the derived constructor");
  if (IsMainThread()) EnsureSyncWindow();
  unsigned id = 0;
  FHandle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id));
  if (!FHandle) RaiseLastOSError("Cannot create thread");
  FThreadID = id;
}

TThread::~TThread() {
  if (FHandle) {
    if (GetCurrentThreadId() != FThreadID) {
      if (!FStarted) {
        // Let the suspended thread run out without calling Execute.
        FSkipExecute = true;
        FTerminated = true;
        FStarted = true;
        ResumeThread(FHandle);
        WaitForSingleObject(FHandle, INFINITE);
      } else if (!FFreeOnTerminate) {
        Terminate();
        try {
          WaitFor();
        } catch (...) {
          // WaitFor only refuses cases excluded above.
        }
      }
    }
    CloseHandle(FHandle);
  }
  RemoveQueuedEvents(this);
}

__attribute__((noinline)) void TThread::Start() {
  if (FStarted.exchange(true)) throw EThread("Cannot call Start on a running or finished thread");
  FCreatorThreadID = GetCurrentThreadId();
  FCreatorAddress = __builtin_return_address(0);
  if (ResumeThread(FHandle) == static_cast<DWORD>(-1)) {
    FStarted = false;
    RaiseLastOSError("Cannot start thread");
  }
}

int TThread::WaitFor() {
  if (FFreeOnTerminate) throw EThread("Cannot call WaitFor on a thread that frees itself");
  if (GetCurrentThreadId() == FThreadID) throw EThread("A thread cannot wait for itself");
  if (!FStarted) throw EThread("Cannot call WaitFor on a thread that was not started");
  if (IsMainThread()) {
    HANDLE handles[2] = {FHandle, SyncEvent()};
    for (;;) {
      DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_OBJECT_0 + 1) {
        RunAllPending();
      } else if (r == WAIT_OBJECT_0 + 2) {
        // Delivers messages sent from other threads (a worker's SendMessage).
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      } else {
        RaiseLastOSError("Cannot wait for thread");
      }
    }
  } else if (WaitForSingleObject(FHandle, INFINITE) != WAIT_OBJECT_0) {
    RaiseLastOSError("Cannot wait for thread");
  }
  return FReturnValue;
}

std::string TThread::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : mangled;
  std::free(name);
  return result;
}

void TThread::Sleep(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

void TThread::Synchronize(std::function<void()> method) {
  if (IsMainThread()) {
    method();
    return;
  }
  TSyncWaiter waiter;
  waiter.Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!waiter.Done) RaiseLastOSError("Cannot synchronize");
  AddPending({std::move(method), nullptr, &waiter});
  WaitForSingleObject(waiter.Done, INFINITE);
  CloseHandle(waiter.Done);
  if (waiter.Error) std::rethrow_exception(waiter.Error);
}

void TThread::Queue(std::function<void()> method, const void* owner) {
  if (IsMainThread()) {
    method();
    return;
  }
  AddPending({std::move(method), owner, nullptr});
}

void TThread::RemoveQueuedEvents(const void* owner) {
  if (!owner) return;
  TPendingQueue& queue = PendingQueue();
  std::lock_guard<std::mutex> lock(queue.Lock);
  std::erase_if(queue.Items, [owner](const TPending& p) { return !p.Waiter && p.Owner == owner; });
}

bool TThread::CheckSynchronize(uint32_t timeout) {
  if (!IsMainThread()) throw EThread("CheckSynchronize called from a thread that is not the main thread");
  EnsureSyncWindow();
  if (timeout > 0) WaitForSingleObject(SyncEvent(), timeout);
  return RunAllPending();
}

void TThread::InitSynchronize() {
  if (!IsMainThread()) throw EThread("InitSynchronize called from a thread that is not the main thread");
  EnsureSyncWindow();
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

unsigned __stdcall TThread::ThreadProc(void* param) {
  // Nothing may leave this function by exception.
  auto* thread = static_cast<TThread*>(param);
  if (!thread->FSkipExecute) {
    if (TThreadStartHook hook = ThreadStartHook.load()) {
      try {
        hook(thread);
      } catch (...) {
      }
    }
    try {
      thread->Execute();
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      bool reported = false;
      if (TExecuteExceptionHook hook = ExecuteExceptionHook.load()) {
        try {
          reported = hook(thread, error);
        } catch (...) {
        }
      }
      if (!reported) thread->FFatalException = error;
      // A thread that failed never ends as a success.
      else if (thread->FReturnValue == 0) thread->FReturnValue = -1;
    }
    try {
      thread->DoTerminate();
    } catch (...) {
      if (!thread->FFatalException) thread->FFatalException = std::current_exception();
    }
    if (TThreadEndHook hook = ThreadEndHook.load()) {
      try {
        hook(thread);
      } catch (...) {
      }
    }
  }
  // Read before Finished: once it is set, the owner may free the object.
  unsigned result = static_cast<unsigned>(thread->FReturnValue);
  bool freeSelf = thread->FFreeOnTerminate && !thread->FSkipExecute;
  thread->FFinished = true;
  if (freeSelf) delete thread;
  return result;
}
