// Installation, the exception hooks, the exception thread and the freeze
// watchdog.
#include "crashreport/ZorExcept.h"

#include <windows.h>

#include <cxxabi.h>
#include <float.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <typeinfo>

#include "crashreport/ZorBox.h"
#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorThreads.h"
#include "crashreport/ZorTools.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/CrashHooks.h"

namespace {

std::atomic<bool> Installed{false};
uint32_t TheMainThreadId = 0;
uint64_t StartTime = 0;
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;

uint64_t FileTimeNow() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::string Demangled(const char* mangled) {
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : mangled;
  std::free(name);
  return result;
}

TZorFailure RuntimeErrorFailure() {
  TZorFailure f;
  f.HasObject = true;
  f.ClassName = "ZorException";
  f.Message = "Runtime error";
  return f;
}

} // namespace

TZorFailure FailureOf(const std::exception& error) {
  TZorFailure f;
  f.HasObject = true;
  f.Address = reinterpret_cast<uintptr_t>(LastRaisedException().Address);
  if (const auto* e = dynamic_cast<const Exception*>(&error)) {
    f.ClassName = e->ClassName();
    f.Message = e->Message();
    f.Abort = dynamic_cast<const EAbort*>(e) != nullptr;
    f.Hardware = dynamic_cast<const EExternal*>(e) != nullptr;
  } else {
    f.ClassName = Demangled(typeid(error).name());
    f.Message = error.what();
  }
  return f;
}

TZorFailure FailureOf(std::exception_ptr error) {
  if (!error) return TZorFailure();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return FailureOf(e);
  } catch (...) {
    TZorFailure f;
    f.HasObject = true;
    f.ClassName = Demangled(abi::__cxa_current_exception_type() ? abi::__cxa_current_exception_type()->name() : "?");
    f.Address = reinterpret_cast<uintptr_t>(LastRaisedException().Address);
    return f;
  }
}

std::string ExceptionClassText(const TZorFailure& failure) {
  return failure.HasObject && !failure.ClassName.empty() ? failure.ClassName : "Unknown";
}

std::string ExceptionMessageText(const TZorFailure& failure) {
  if (!failure.HasObject) return "Unknown";
  std::string text = failure.Message.empty() ? failure.ClassName : failure.Message;
  std::string clean;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32) clean += c;
  return clean.empty() ? "Unknown" : clean;
}

// ---- The exception thread -------------------------------------------------------------

namespace {

struct TRequest {
  HANDLE Event = nullptr;
  uint32_t ThreadId = 0;
  bool Freeze = false;
  bool HasFailure = false;
  TZorFailure Failure;
  bool CanContinue = true;
  std::vector<uintptr_t> Frames;
  uintptr_t StackPointer = 0, FramePointer = 0; // the failing thread's, for the tracer
  std::string* ReportTarget = nullptr;
  // Made on the failing thread because the exception thread failed on it:
  // only the failing thread's own stack is read, and the report is saved.
  bool Fallback = false;
  std::atomic<bool> ReporterFailed{false};
  std::atomic<bool> Saved{false}; // in the report file already
};

std::atomic<uint32_t> TheExceptionThreadId{0};
HANDLE ExceptionThreadHandle = nullptr;
HANDLE PipeRead = nullptr;
// Set once the exception thread has read the program's map data.
HANDLE MapDataRead = nullptr;
// Set when the map data is wanted before its time: a report asked for, or
// the reporter ending.
HANDLE MapDataWanted = nullptr;
// Whether that reading has begun: an ending program stops it from beginning,
// since a thread that only starts during the exit may wait on the locks the
// exit holds.
enum TMapReading : int { mrWaiting, mrReading, mrDone, mrSkipped };
std::atomic<int> MapReading{mrWaiting};
std::atomic<HANDLE> PipeWrite{nullptr};
std::atomic<int> WatchdogMisses{0};
std::atomic<int> RequestsInHand{0};
// The request the exception thread is handling, for its last-chance path.
std::atomic<TRequest*> RequestInHand{nullptr};
std::atomic<bool> ExceptionThreadDied{false};
// Set on a thread while it makes a report itself: a fault of the reporter
// there must not start another report.
thread_local bool ReportingHere = false;
// The stack and frame pointers of a processor fault's context, for the
// report the failing thread asks for next.
thread_local uintptr_t FaultStackPointer = 0, FaultFramePointer = 0;

void HandleRequest(TRequest& r) {
  try {
    if (!r.Fallback) PruneLateThreads();
    const bool paused = !r.Freeze && !r.Fallback && ZorSettings().PauseOtherThreads;
    if (paused) PauseThreads(true, true);
    const TZorSettings& s = ZorSettings();
    std::string report;
    // A report the exception thread saved before it failed is not made again.
    if (!r.Saved) {
      PushReportTime(ReportTimes(), NowSeconds());
      // The stack walks show their progress only where the box will follow.
      TProgress* progress = s.BoxEnabled && !r.ReportTarget && !r.Fallback ? NewProgress() : nullptr;
      report = ComposeBugReport(r.Freeze, r.HasFailure ? &r.Failure : nullptr, r.ThreadId, r.Frames, r.Fallback,
                                r.StackPointer, r.FramePointer, progress);
      FreeProgress(progress);
      if ((s.SaveSilently || r.Fallback) && SaveBugReport(report, nullptr, true)) r.Saved = true;
    }
    if (s.MailSilently && !r.Fallback) MailBugReport(report, "", nullptr, true);
    bool boxShown = false;
    if (s.BoxEnabled && !r.Fallback) {
      if (r.ReportTarget) {
        *r.ReportTarget = report;
      } else {
        boxShown = true;
        const TReportAction action = ShowExceptionBox(r.Freeze, r.HasFailure ? &r.Failure : nullptr, r.CanContinue, "", report);
        if (action == TReportAction::Close) CloseProgram();
        if (action == TReportAction::Restart) RestartProgram();
      }
    }
    switch (DecideReportAction(r.CanContinue, boxShown, ReportTimes(), NowSeconds())) {
    case TReportAction::Close: EndProcessNow(1);
    case TReportAction::Restart: RestartProgram();
    case TReportAction::Continue: break;
    }
    WatchdogMisses = 0;
    if (paused) PauseThreads(false, true);
  } catch (...) {
    // The reporter's own failures end here.
  }
}

// A thread ended by force can leave a lock it holds taken for ever (the
// heap's while it composes a report, the loader's while it detaches), and the
// ending program then waits on that lock with no other thread left. So the
// reporter's own threads are given long enough to end on a loaded machine
// before that last resort; on a quiet one they end at once.
constexpr DWORD ThreadEndLimitMs = 10000;
// How long after its installation the reporter waits before it reads the
// program's map data: longer than a start takes.
constexpr DWORD MapDataDelayMs = 2000;

// The end of the process must not pull the report's data from under it.
void WaitForReportsInHand(DWORD limitMs) {
  const DWORD start = GetTickCount();
  while (RequestsInHand > 0 && GetTickCount() - start < limitMs) Sleep(10);
}

// The exception thread may still be reading the map data: a reading begun is
// let finish before the process ends or the thread is stopped, since a thread
// ended there leaves the heap's lock taken; one not begun never begins.
void WaitForMapData() {
  int expected = mrWaiting;
  if (MapReading.compare_exchange_strong(expected, mrSkipped)) {
    if (MapDataWanted) SetEvent(MapDataWanted);
    return;
  }
  if (expected == mrReading && MapDataRead) WaitForSingleObject(MapDataRead, ThreadEndLimitMs);
}

DWORD WINAPI ExceptionThreadProc(LPVOID) {
  // The map data is read here rather than at installation, where it was most
  // of the program's start, and only once the start is over: read beside it,
  // its tens of megabytes of memory work slowed the main thread's start by
  // 30-40 ms under Wine. A report asked for meanwhile has it read at once,
  // and waits in the pipe.
  if (MapDataWanted) WaitForSingleObject(MapDataWanted, MapDataDelayMs);
  int expected = mrWaiting;
  if (MapReading.compare_exchange_strong(expected, mrReading)) {
    try {
      LoadOwnMapData();
    } catch (...) {
      // Reports then read it themselves.
    }
    MapReading = mrDone;
    SetEvent(MapDataRead);
  }
  for (;;) {
    TRequest* request = nullptr;
    DWORD read = 0;
    if (!ReadFile(PipeRead, &request, sizeof(request), &read, nullptr) || read != sizeof(request) || !request) break;
    if (!request->Event) break;
    RequestInHand = request;
    HandleRequest(*request);
    RequestInHand = nullptr;
    const uint32_t requester = request->ThreadId;
    SetEvent(request->Event); // the request may be gone from here on
    PostThreadMessageW(requester, WM_NULL, 0, 0);
  }
  return 0;
}

// The main thread dispatches its messages while it waits, so that windows
// repaint. A quit message is kept until the report is done: the failing code
// must not return (and free what the report still reads) before that.
// The wait also ends when the exception thread itself ends (a fault of its
// own): the failing thread then makes its report itself.
void MainThreadWait(HANDLE event, HANDLE reporter) {
  bool quit = false;
  WPARAM quitCode = 0;
  const HANDLE handles[2] = {event, reporter};
  const DWORD count = reporter ? 2 : 1;
  auto done = [&] { return WaitForMultipleObjects(count, handles, FALSE, 0) < WAIT_OBJECT_0 + count; };
  while (!done()) {
    if (quit) {
      WaitForMultipleObjects(count, handles, FALSE, INFINITE);
      break;
    }
    DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
    if (r < WAIT_OBJECT_0 + count) break;
    MSG msg;
    while (!quit && !done() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

} // namespace

uint32_t ExceptionThreadId() { return TheExceptionThreadId; }

bool LoaderLockHeld(bool byCaller) {
  static const uintptr_t peb = [] {
    using TQuery = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<TQuery>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    ULONG_PTR info[6] = {};
    ULONG length = 0;
    return query && query(GetCurrentProcess(), 0, info, sizeof(info), &length) == 0 ? info[1] : ULONG_PTR(0);
  }();
#if defined(_WIN64)
  const uintptr_t offsets[2] = {0x110, 0x38};
#else
  const uintptr_t offsets[2] = {0xA0, 0x1C};
#endif
  if (!peb) return false;
  // A critical section names its owner by thread id.
  const HANDLE self = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
  for (uintptr_t offset : offsets) {
    const auto* lock = *reinterpret_cast<RTL_CRITICAL_SECTION* const*>(peb + offset);
    if (lock && lock->OwningThread != nullptr && (!byCaller || lock->OwningThread == self)) return true;
  }
  return false;
}

void ReportException(bool freeze, const TZorFailure* failure, bool canContinue, std::vector<uintptr_t> frames,
                     std::string* reportTarget) {
  if (GetCurrentThreadId() == TheExceptionThreadId || ReportingHere) return;
  TRequest request;
  request.ThreadId = GetCurrentThreadId();
  request.Freeze = freeze;
  if (failure) {
    request.HasFailure = true;
    request.Failure = *failure;
  } else if (!freeze) {
    const TRaisedException& last = LastRaisedException();
    if (last.Sequence) {
      request.HasFailure = true;
      request.Failure.HasObject = true;
      request.Failure.ClassName = last.ClassName;
      request.Failure.Message = last.Message;
      request.Failure.Address = reinterpret_cast<uintptr_t>(last.Address);
      request.Failure.Abort = last.ClassName == "EAbort";
    }
  }
  if (request.HasFailure && request.Failure.Abort) {
    if (!canContinue) EndProcessNow(1);
    return;
  }
  request.CanContinue = canContinue;
  request.ReportTarget = reportTarget;
  ++RequestsInHand;
  if (!freeze) {
    request.Frames = frames.empty() ? OwnFrames(1) : std::move(frames);
    if (FaultStackPointer) {
      request.StackPointer = FaultStackPointer;
      request.FramePointer = FaultFramePointer;
    } else {
      // Everything older than this call lies above here.
      request.StackPointer = reinterpret_cast<uintptr_t>(&request);
      request.FramePointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    }
    FaultStackPointer = FaultFramePointer = 0;
  }
  const bool loaderLock = LoaderLockHeld();
  if (!loaderLock) request.Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HoldWatchdog(true);
  bool handled = false, handedOver = false;
  HANDLE pipe = PipeWrite.load();
  if (MapDataWanted) SetEvent(MapDataWanted);
  HANDLE reporter = nullptr;
  if (ExceptionThreadHandle &&
      !DuplicateHandle(GetCurrentProcess(), ExceptionThreadHandle, GetCurrentProcess(), &reporter, SYNCHRONIZE, FALSE, 0))
    reporter = nullptr;
  if (request.Event && pipe) {
    TRequest* p = &request;
    DWORD written = 0;
    if (WriteFile(pipe, &p, sizeof(p), &written, nullptr) && written == sizeof(p)) {
      handedOver = true;
      if (GetCurrentThreadId() == TheMainThreadId) {
        // The box shown from the exception thread is a modal run of this
        // thread, which dispatches its messages while it waits: the
        // reader's windows are held until it is answered, as under any box,
        // so that no click runs the program on under a failure being told.
        std::optional<TModalDisabledForms> held;
        if (ZorSettings().BoxEnabled && !reportTarget) held.emplace(nullptr);
        MainThreadWait(request.Event, reporter);
      } else {
        const HANDLE handles[2] = {request.Event, reporter};
        WaitForMultipleObjects(reporter ? 2 : 1, handles, FALSE, INFINITE);
      }
      handled = WaitForSingleObject(request.Event, 0) == WAIT_OBJECT_0 && !request.ReporterFailed;
    }
  }
  if (reporter) CloseHandle(reporter);
  // No exception thread, a failed hand-over, the loader lock held or the
  // exception thread failed on it: the report is made right here rather
  // than lost.
  if (!handled) {
    request.Fallback = handedOver || ExceptionThreadDied;
    ReportingHere = true;
    HandleRequest(request);
    ReportingHere = false;
  }
  if (request.Event) CloseHandle(request.Event);
  --RequestsInHand;
  HoldWatchdog(false);
  if (ZorSettings().ResetFpuAfterException) {
    _clearfp();
    _fpreset();
  }
}

void StartExceptionThread() {
  if (TheExceptionThreadId) return;
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) return;
  if (!MapDataRead) MapDataRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (MapDataRead) ResetEvent(MapDataRead);
  if (!MapDataWanted) MapDataWanted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (MapDataWanted) ResetEvent(MapDataWanted);
  MapReading = mrWaiting;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, &ExceptionThreadProc, nullptr, CREATE_SUSPENDED, &id);
  if (!t) {
    MapReading = mrSkipped;
    CloseHandle(r);
    CloseHandle(w);
    return;
  }
  PipeRead = r;
  PipeWrite = w;
  ExceptionThreadHandle = t;
  TheExceptionThreadId = id;
  SetThreadPriority(t, THREAD_PRIORITY_HIGHEST);
  NameThread(id, "-");
  ResumeThread(t);
}

void StopExceptionThread() {
  if (!TheExceptionThreadId) return;
  // A thread still waiting to read the map data is woken, and reads none.
  WaitForMapData();
  ResumeThread(ExceptionThreadHandle);
  CloseHandle(PipeWrite.exchange(nullptr));
  // The thread takes the loader lock on its way out, so only a loader lock
  // this thread holds keeps it from ending. One held elsewhere - most often
  // by the ending thread itself - is waited out: a thread ended by force in
  // its exit leaves the system locks it holds there (the window manager's,
  // the handle table's) taken for ever, and the program's next window or
  // handle call waits on them.
  if (LoaderLockHeld(true) || WaitForSingleObject(ExceptionThreadHandle, ThreadEndLimitMs) != WAIT_OBJECT_0)
    TerminateThread(ExceptionThreadHandle, 0);
  CloseHandle(ExceptionThreadHandle);
  CloseHandle(PipeRead);
  ExceptionThreadHandle = PipeRead = nullptr;
  NameThread(TheExceptionThreadId, "");
  TheExceptionThreadId = 0;
}

TReportTimes& ReportTimes() {
  static TReportTimes ring(10, 0);
  return ring;
}

void PushReportTime(TReportTimes& ring, int64_t now) {
  ring.resize(10, 0);
  for (std::size_t i = ring.size() - 1; i > 0; --i) ring[i] = ring[i - 1];
  ring[0] = now;
}

int64_t NowSeconds() { return static_cast<int64_t>(FileTimeNow() / 10000000); }

bool AutoRuleDue(uint32_t rule, const TReportTimes& ring, int64_t now) {
  if (rule == 0) return false;
  if (rule == 1) return true;
  if (ring.size() < 10) return false;
  for (std::size_t i = 0; i < 10; ++i)
    if (ring[i] == 0 || now - ring[i] > static_cast<int64_t>(rule)) return false;
  return true;
}

TReportAction DecideReportAction(bool canContinue, bool boxShown, const TReportTimes& ring, int64_t now) {
  if (boxShown) return TReportAction::Continue;
  const TZorSettings& s = ZorSettings();
  const bool restart = AutoRuleDue(s.RestartRule, ring, now);
  if (AutoRuleDue(s.CloseRule, ring, now) || (!canContinue && !restart)) return TReportAction::Close;
  if (restart) return TReportAction::Restart;
  return TReportAction::Continue;
}

void EndProcessNow(uint32_t exitCode) {
  TerminateProcess(GetCurrentProcess(), exitCode);
  ExitProcess(exitCode);
}

// ---- The freeze watchdog ----------------------------------------------------------------

namespace {

constexpr WPARAM AnswerValue = 777;

HWND MainMessageWindow = nullptr;
std::atomic<UINT> PingMessage{0};
HANDLE WatchdogHandle = nullptr;
std::atomic<uint32_t> TheWatchdogThreadId{0};
std::atomic<int> WatchdogHolds{0};
std::atomic<bool> WatchdogStop{false};
std::atomic<bool> WatchdogPark{false};
HANDLE WatchdogParked = nullptr;
// Set to end the watchdog's wait between pings at once: the end of the
// program must not wait for an interval of up to FreezeTimeout/10.
HANDLE WatchdogWake = nullptr;

// Sleeps for the interval unless woken to stop; true when woken.
bool WatchdogPause(uint32_t ms) {
  if (WatchdogWake) return WaitForSingleObject(WatchdogWake, ms) == WAIT_OBJECT_0;
  Sleep(ms);
  return WatchdogStop;
}

// Runs on the main thread whenever any of its loops dispatches the ping.
void AnswerWatchdogPing(void*, uint32_t, uintptr_t wParam, intptr_t, intptr_t& result) {
  if (wParam && IsWindow(reinterpret_cast<HWND>(wParam)))
    PostMessageW(reinterpret_cast<HWND>(wParam), WM_NULL, AnswerValue, AnswerValue);
  else if (uint32_t id = TheWatchdogThreadId)
    PostThreadMessageW(id, WM_NULL, AnswerValue, AnswerValue);
  result = AnswerValue;
}

TMsgHandler PingHandler() {
  TMsgHandler h;
  h.Plain = &AnswerWatchdogPing;
  return h;
}

DWORD WINAPI WatchdogProc(LPVOID) {
  MSG msg;
  // The queue exists before the first answer can come.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  const uint32_t timeout = ZorSettings().FreezeTimeout;
  uint32_t interval = std::max<uint32_t>(timeout / 10, 1);
  while (!WatchdogStop) {
    if (WatchdogHolds > 0) {
      WatchdogPause(interval);
      continue;
    }
    PostMessageW(MainMessageWindow, PingMessage, 0, 0);
    if (WatchdogPause(interval)) break;
    bool answered = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message == WM_NULL && msg.wParam == AnswerValue && msg.lParam == static_cast<LPARAM>(AnswerValue))
        answered = true;
    if (WatchdogStop) break;
    if (answered || WatchdogHolds > 0) {
      WatchdogMisses = 0;
      if (answered) interval = std::max<uint32_t>(timeout / 10, 1);
      continue;
    }
    if (++WatchdogMisses >= 10) {
      ReportException(true, nullptr, true);
      WatchdogMisses = 0;
      interval += interval / 2;
    }
  }
  if (WatchdogPark) {
    SetEvent(WatchdogParked);
    for (;;) Sleep(INFINITE);
  }
  return 0;
}

} // namespace

void StartWatchdog() {
  if (WatchdogHandle || ZorSettings().FreezeTimeout < 1) return;
  MainMessageWindow = static_cast<HWND>(MsgWindowOfThread());
  if (!MainMessageWindow) return;
  PingMessage = AddThreadMsgHandler(PingHandler());
  if (!PingMessage) return;
  WatchdogStop = false;
  WatchdogMisses = 0;
  if (!WatchdogWake) WatchdogWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(WatchdogWake);
  DWORD id = 0;
  WatchdogHandle = CreateThread(nullptr, 0, &WatchdogProc, nullptr, CREATE_SUSPENDED, &id);
  if (!WatchdogHandle) return;
  TheWatchdogThreadId = id;
  NameThread(id, "-");
  SetThreadPriority(WatchdogHandle, THREAD_PRIORITY_HIGHEST);
  ResumeThread(WatchdogHandle);
}

void StopWatchdog() {
  if (!WatchdogHandle) return;
  WatchdogStop = true;
  SetEvent(WatchdogWake);
  if (WaitForSingleObject(WatchdogHandle, ThreadEndLimitMs) != WAIT_OBJECT_0) TerminateThread(WatchdogHandle, 0);
  CloseHandle(WatchdogHandle);
  WatchdogHandle = nullptr;
  NameThread(TheWatchdogThreadId, "");
  TheWatchdogThreadId = 0;
  RemoveThreadMsgHandler(PingHandler(), PingMessage);
  MainMessageWindow = nullptr;
  PingMessage = 0;
}

namespace {

void ParkWatchdog() {
  if (!WatchdogHandle) return;
  WatchdogParked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WatchdogPark = true;
  WatchdogStop = true;
  SetEvent(WatchdogWake);
  // A watchdog that saw the stop before the park (the end's handler sets the
  // stop first) ends instead of parking: its end is as good, and waiting for
  // the park alone held every such exit for the whole limit.
  if (WatchdogParked) {
    const HANDLE either[] = {WatchdogParked, WatchdogHandle};
    WaitForMultipleObjects(2, either, FALSE, ThreadEndLimitMs);
  }
}

} // namespace

// A counter rather than suspending the watchdog: a thread suspended while it
// holds the heap lock inside PostMessage would stop the report itself.
void HoldWatchdog(bool hold) {
  if (GetCurrentThreadId() == TheWatchdogThreadId) return;
  if (hold) {
    ++WatchdogHolds;
  } else {
    --WatchdogHolds;
    WatchdogMisses = 0;
  }
}

uint32_t WatchdogThreadId() { return TheWatchdogThreadId; }

void PingMainThread(void* answerWindow) {
  if (MainMessageWindow) PostMessageW(MainMessageWindow, PingMessage, reinterpret_cast<WPARAM>(answerWindow), 0);
}

// ---- Installation and the last-chance paths ---------------------------------------------------

namespace {

// A fault of the exception thread itself: no later report is handed to it,
// and the request it was handling is given back to its failing thread, which
// then makes its report itself. The thread ends here.
[[noreturn]] void ExceptionThreadFailed() {
  ExceptionThreadDied = true;
  if (HANDLE pipe = PipeWrite.exchange(nullptr)) CloseHandle(pipe);
  if (TRequest* r = RequestInHand.exchange(nullptr)) {
    const uint32_t requester = r->ThreadId;
    r->ReporterFailed = true;
    SetEvent(r->Event); // the request may be gone from here on
    PostThreadMessageW(requester, WM_NULL, 0, 0);
  }
  ExitThread(FailedThreadExitCode);
}

[[noreturn]] void EndFailedWorker(uint32_t exitCode = FailedThreadExitCode) {
  RegisterThreadInfo(GetCurrentThreadId(), nullptr, "", 0, 0, "");
  ExitThread(exitCode);
}

// Processor faults nobody handles, on any thread. (C++ exceptions nobody
// catches take the terminate path instead.)
LONG WINAPI LastChanceFilter(EXCEPTION_POINTERS* info) {
  if (GetCurrentThreadId() == TheExceptionThreadId) ExceptionThreadFailed();
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  TZorFailure f;
  f.HasObject = true;
  f.Hardware = true;
  f.Address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    f.ClassName = "EAccessViolation";
    f.Message = AccessViolationText(record->ExceptionAddress, record->ExceptionInformation[0] == 1,
                                    reinterpret_cast<const void*>(record->ExceptionInformation[1]));
  } else {
    f.ClassName = "EExternal";
    f.Message = HardwareExceptionText(record->ExceptionCode);
  }
  const bool mainThread = GetCurrentThreadId() == TheMainThreadId;
#if defined(_WIN64)
  FaultStackPointer = info->ContextRecord->Rsp;
  FaultFramePointer = info->ContextRecord->Rbp;
#else
  FaultStackPointer = info->ContextRecord->Esp;
  FaultFramePointer = info->ContextRecord->Ebp;
#endif
  ReportException(false, &f, !mainThread, FramesOfContext(info->ContextRecord));
  if (mainThread) EndProcessNow(1);
  // A worker's processor fault ends only that thread, with the code of a
  // failed thread: whoever waits for it must not take it for a success.
  EndFailedWorker();
}

// std::terminate: an exception nobody caught, or a run-time failure.
void OnFatalError(std::exception_ptr error) {
  TZorFailure f = error ? FailureOf(error) : RuntimeErrorFailure();
  // A worker's uncaught exception ends only that thread.
  const bool canContinue = error && GetCurrentThreadId() != TheMainThreadId;
  if (f.Abort) {
    if (!canContinue) EndProcessNow(1);
    EndFailedWorker();
  }
  ReportException(false, &f, canContinue);
  if (!canContinue) EndProcessNow(1);
  EndFailedWorker();
}

// At the end of the process the reporter's threads are left waiting, not
// ended: the end of the process stops them where they wait. Under Wine a
// thread still on its way out when the process ends can be stopped inside a
// system call that holds one of the system's own locks, and the ending
// program then waits on that lock for ever.
void OnProcessExit() {
  if (!Installed.exchange(false)) return;
  // An ending main thread answers no pings: no freeze report may start now,
  // only those already in hand are finished.
  WatchdogStop = true;
  WaitForMapData();
  WaitForReportsInHand(10000);
  FatalErrorHook = nullptr;
  HandlerExceptionHook = nullptr;
  SetUnhandledExceptionFilter(PreviousFilter);
  ParkWatchdog();
  UnhookThreads();
}

// Everything a report reads that lives in function-local statics is made
// now, by composing one report that is thrown away: those statics then
// outlive the exit handler registered after them, and a report made while
// the program is ending never has to register a static's destructor, which
// waits for the lock the ending program holds.
void PrepareStatics() {
  ReportTimes();
  PrepareStackReading();
  ReportFileName();
  PrepareReportStatics();
}

} // namespace

void InstallCrashReporter() {
  if (Installed.exchange(true)) return;
  const TZorSettings& s = ZorSettings();
  ReceiveRestartInfo();
  if (!((s.CatchExceptions && s.PatchRunTime) || s.FreezeTimeout > 0)) return;
  StartTime = FileTimeNow();
  TheMainThreadId = GetCurrentThreadId();
  // Without its locks the reporter runs on without naming threads rather than
  // keep the program from starting.
  if (OpenThreadRegistry()) {
    NameThread(TheMainThreadId, "main thread");
    HookThreadNaming(true);
  }
  if (s.CatchExceptions && s.PatchRunTime) {
    PreviousFilter = SetUnhandledExceptionFilter(&LastChanceFilter);
    FatalErrorHook = &OnFatalError;
  }
  // Our own hook, not the application's public event: whatever the program
  // later assigns to that event, handler exceptions are still reported.
  if (s.CatchExceptions) HandlerExceptionHook = &ReportHandledException;
  PrepareStatics();
  // Runs before the destructors of statics made so far: a report still being
  // made when the program returns from main is finished first.
  std::atexit(&OnProcessExit);
  if (s.CatchExceptions || s.FreezeTimeout > 0) StartExceptionThread();
  if (s.CatchExceptions) HookThreads();
  if (s.FreezeTimeout > 0) StartWatchdog();
}

void UninstallCrashReporter() {
  if (!Installed.exchange(false)) return;
  // An ending main thread answers no pings: no freeze report may start now,
  // only those already in hand are finished.
  WatchdogStop = true;
  WaitForReportsInHand(10000);
  FatalErrorHook = nullptr;
  HandlerExceptionHook = nullptr;
  SetUnhandledExceptionFilter(PreviousFilter);
  StopWatchdog();
  UnhookThreads();
  WaitForMapData();
  StopExceptionThread();
  if (TheMainThreadId) NameThread(TheMainThreadId, "");
  HookThreadNaming(false);
  CloseThreadRegistry();
}

bool CrashReporterInstalled() { return Installed; }
uint32_t ReporterMainThreadId() { return TheMainThreadId; }
uint64_t ReporterStartTime() { return StartTime; }

void ReportHandledException(const std::exception& error) {
  if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
  const TZorFailure f = FailureOf(error);
  ReportException(false, &f, true);
}

unsigned long __stdcall zorTraceProcess(void*) {
  try {
    const uint32_t self = GetCurrentThreadId();
    const TThreadInfo before = ThreadInfoOf(self);
    NameThread(self, "-");
    TProgress* progress = NewProgress();
    const std::string report = ComposeBugReport(true, nullptr, self, {}, false, 0, 0, progress);
    FreeProgress(progress);
    if (before.Found)
      RegisterThreadInfo(self, nullptr, before.Name, before.CreatorThreadId, before.CreatorAddress, before.ClassName);
    else
      NameThread(self, "");
    PutTextOnClipboard(report, nullptr);
  } catch (...) {
    // Nothing may leave a thread's entry.
  }
  return 0;
}
