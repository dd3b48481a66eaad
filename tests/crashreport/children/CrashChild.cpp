// A program that fails on purpose, run by the crash reporter's tests as a
// child process: the reporter installed first, as in lexaro.exe, with test
// settings (report file given on the command line, short freeze timeout).
//
//   crash_child <case> <report file> <results file>
//
// It writes what the test cannot see from outside (thread ids, exit codes of
// its threads) as "key=value" lines to the results file.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "crashreport/ZorBox.h"
#include "crashreport/ZorExcept.h"
#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "platform/gui/Application.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Unicode.h"

class TFailingWorker : public TThread {
public:
  explicit TFailingWorker(HANDLE go) : TThread(true), FGo(go) { Start(); }
  ~TFailingWorker() override {
    Terminate();
    WaitFor();
  }

protected:
  void Execute() override {
    if (FGo) WaitForSingleObject(FGo, 10000);
    throw Exception("Worker object failed");
  }

private:
  HANDLE FGo;
};

static DWORD WINAPI FailingThreadFunction(LPVOID go) {
  if (go) WaitForSingleObject(static_cast<HANDLE>(go), 10000);
  throw EConvertError("Direct thread failed");
}

class TSynchronizingWorker : public TThread {
public:
  TSynchronizingWorker() : TThread(true) { Start(); }
  ~TSynchronizingWorker() override {
    Terminate();
    WaitFor();
  }
  bool Caught = false;

protected:
  void Execute() override {
    try {
      Synchronize([] { throw Exception("Synchronised method failed"); });
    } catch (const Exception&) {
      Caught = true;
    }
  }
};

namespace {

std::string ResultsFile;

void Result(const std::string& key, const std::string& value) {
  if (FILE* f = std::fopen(ResultsFile.c_str(), "ab")) {
    std::fprintf(f, "%s=%s\n", key.c_str(), value.c_str());
    std::fclose(f);
  }
}

constexpr UINT CmdThrow = WM_APP + 1;
constexpr UINT CmdSecond = WM_APP + 2;
constexpr UINT CmdAbort = WM_APP + 3;
constexpr UINT CmdBusy = WM_APP + 4;
constexpr UINT CmdModal = WM_APP + 5;
constexpr UINT CmdFault = WM_APP + 6;
constexpr UINT CmdQuitAndThrow = WM_APP + 7;
constexpr UINT CmdReporterFault = WM_APP + 8;
constexpr UINT CmdEnabled = WM_APP + 9;

int Painted = 0;
bool SecondHandled = false;

[[gnu::noinline]] void OpenMissingFile() {
  throw Exception("File not found!");
}

[[gnu::noinline]] void WriteThroughNull() {
  // An address the compiler cannot see is null.
  volatile uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

std::string ReportFile;

// untilReported: busy on past ms until the report file exists (for 20 s at
// most), so that the watchdog, however a loaded machine slows its pauses,
// finds the main thread here when it takes the stacks, which it does before
// it writes the file.
[[gnu::noinline]] void BusyFor(DWORD ms, bool untilReported = false) {
  const DWORD start = GetTickCount();
  DWORD checked = start;
  bool reported = !untilReported;
  for (;;) {
    const DWORD now = GetTickCount();
    if (now - start >= ms && (reported || now - start >= 20000)) break;
    if (!reported && now - checked >= 20) {
      checked = now;
      reported = GetFileAttributesA(ReportFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
  }
}

void ModalLoop(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      ++Painted;
      return 0;
    }
    case CmdThrow: OpenMissingFile(); return 0;
    case CmdSecond: SecondHandled = true; return 0;
    case CmdEnabled:
      // A failure told, and the window's state once the telling is over
      // (messages posted meanwhile run while the report waits).
      try {
        OpenMissingFile();
      } catch (...) {
        Application->HandleCurrentException();
      }
      Result("enabledafter", IsWindowEnabled(window) ? "1" : "0");
      PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case CmdAbort: throw EAbort("Operation aborted");
    case CmdBusy:
      BusyFor(static_cast<DWORD>(wParam), lParam != 0);
      PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case CmdModal:
      ModalLoop(static_cast<DWORD>(wParam));
      PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case CmdFault: WriteThroughNull(); return 0;
    case CmdReporterFault: {
      // A report target the exception thread cannot write to: the
      // reporter's own thread faults while it handles this report.
      TZorFailure f;
      f.HasObject = true;
      f.ClassName = "Exception";
      f.Message = "Reporter fails";
      ReportException(false, &f, true, {}, reinterpret_cast<std::string*>(uintptr_t(16)));
      return 0;
    }
    case CmdQuitAndThrow:
      // The quit message arrives while the report is being made.
      PostQuitMessage(5);
      OpenMissingFile();
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
  } catch (...) {
    Application->HandleCurrentException();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CrashChildWindow";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"crash child", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                           nullptr, wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  return w;
}

int RunLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// Posts the commands to a new window, then one the test sees handled only
// when the program went on, and the close; runs the loop to its end.
int RunCommands(std::initializer_list<UINT> commands) {
  HWND w = MakeWindow();
  for (UINT c : commands) PostMessageW(w, c, 0, 0);
  PostMessageW(w, CmdSecond, 0, 0);
  PostMessageW(w, WM_CLOSE, 0, 0);
  const int code = RunLoop();
  Result("second", SecondHandled ? "1" : "0");
  return code;
}

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "%x", v);
  return b;
}

DWORD WaitThreadPumping(HANDLE thread) {
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, 20000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  return code;
}

int Workers(bool together) {
  HANDLE go = together ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
  HWND window = MakeWindow();
  auto* worker = new TFailingWorker(go);
  DWORD id = 0;
  HANDLE direct = CreateThread(nullptr, 0, &FailingThreadFunction, go, 0, &id);
  Result("main", Hex(GetCurrentThreadId()));
  Result("object", Hex(worker->ThreadID()));
  Result("direct", Hex(id));
  if (go) {
    Sleep(50);
    SetEvent(go);
  }
  // The main thread keeps painting while the reports are made.
  for (int i = 0; i < 5; ++i) InvalidateRect(window, nullptr, TRUE);
  const DWORD directCode = WaitThreadPumping(direct);
  const DWORD objectCode = WaitThreadPumping(worker->Handle());
  Result("objectcode", std::to_string(static_cast<int>(objectCode)));
  Result("directcode", std::to_string(static_cast<int>(directCode)));
  Result("fatal", worker->FatalException() ? "1" : "0");
  delete worker;
  CloseHandle(direct);
  DestroyWindow(window);
  return 0;
}

// A thread with more than 1 MB of its stack in use, in frames of 400 KB,
// waiting in its deepest frame.
HANDLE DeepReady = nullptr;
HANDLE DeepStop = nullptr;

[[gnu::noinline]] int DeepFrames(int depth) {
  volatile char block[400 * 1024];
  block[0] = static_cast<char>(depth);
  block[sizeof(block) - 1] = static_cast<char>(depth);
  if (depth > 1) return DeepFrames(depth - 1) + block[0];
  SetEvent(DeepReady);
  WaitForSingleObject(DeepStop, 60000);
  return block[sizeof(block) - 1];
}

DWORD WINAPI DeepThread(LPVOID) { return static_cast<DWORD>(DeepFrames(3)); }

HANDLE StartDeepThread() {
  DeepReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DeepStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 4 << 20, &DeepThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  WaitForSingleObject(DeepReady, 10000);
  Result("deep", Hex(id));
  return t;
}

void EndDeepThread(HANDLE t) {
  SetEvent(DeepStop);
  WaitForSingleObject(t, 10000);
  CloseHandle(t);
}

class TFaultingWorker : public TThread {
public:
  TFaultingWorker() : TThread(true) { Start(); }
  ~TFaultingWorker() override { WaitFor(); }

protected:
  void Execute() override { WriteThroughNull(); }
};

DWORD WINAPI FaultingThreadFunction(LPVOID) {
  WriteThroughNull();
  return 5;
}

LARGE_INTEGER Now() {
  LARGE_INTEGER t{};
  QueryPerformanceCounter(&t);
  return t;
}

HANDLE LoaderLockTaken = nullptr;
std::atomic<bool> LoaderLockReleased{false};

DWORD WINAPI HoldLoaderLockAWhile(LPVOID) {
  using TLock = LONG(WINAPI*)(ULONG, ULONG*, ULONG_PTR*);
  using TUnlock = LONG(WINAPI*)(ULONG, ULONG_PTR);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto lock = reinterpret_cast<TLock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
  auto unlock = reinterpret_cast<TUnlock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
  ULONG_PTR cookie = 0;
  if (!lock || !unlock || lock(0, nullptr, &cookie) != 0) return 1;
  Result("heldbyother", LoaderLockHeld(true) ? "1" : "0");
  SetEvent(LoaderLockTaken);
  Sleep(300);
  LoaderLockReleased = true;
  unlock(0, cookie);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 99;
  const std::string name = argv[1];
  ResultsFile = argv[3];
  ReportFile = argv[2];
  if (name == "receive") {
    // Started by the test as a restart would: its parent waits meanwhile, so
    // the wait for it ends by its limit.
    ReceiveRestartInfo(200);
    Result("time", std::to_string(ReportTimes()[0]));
    return 0;
  }
  TZorSettings settings = DefaultZorSettings();
  settings.ReportFilePattern = argv[2];
  // The program's own freeze timeout where the exit is timed; short elsewhere.
  if (name != "exittimed") settings.FreezeTimeout = 2000;
  // The box is on only so that a report target is written to.
  if (name == "reporterfault") settings.BoxEnabled = true;
  // The box shown, answered by the child itself: no countdown answers first.
  if (name == "boxheld") {
    settings.BoxEnabled = true;
    settings.ContinueCountdown = false;
  }
  static TZorSettingsOverride override(settings);
  InstallCrashReporter();
  Application->Initialize(GetModuleHandleW(nullptr));

  Result("exceptionthread", Hex(ExceptionThreadId()));
  Result("watchdog", Hex(WatchdogThreadId()));
  Result("mainthread", Hex(GetCurrentThreadId()));
  if (name == "survive") {
    return RunCommands({CmdThrow});
  }
  if (name == "reassigned") {
    // The program's own handler of the application's event never runs.
    Application->OnException = [](const std::exception&) { Result("event", "1"); };
    return RunCommands({CmdThrow});
  }
  if (name == "deepstack") {
    HANDLE deep = StartDeepThread();
    const int code = RunCommands({CmdThrow});
    EndDeepThread(deep);
    return code;
  }
  if (name == "deepfreeze") {
    HANDLE deep = StartDeepThread();
    HWND w = MakeWindow();
    PostMessageW(w, CmdBusy, 2500, 1);
    const int code = RunLoop();
    EndDeepThread(deep);
    return code;
  }
  if (name == "reporterfault") {
    return RunCommands({CmdReporterFault, CmdThrow});
  }
  if (name == "reportunwritable") {
    // A folder where the report file should be: the program is told which
    // file, and goes on.
    CreateDirectoryA(ReportFile.c_str(), nullptr);
    SetReportFileProblemHook([](const std::wstring& file, const std::string& reason) {
      Result("told", WideToAnsi(file));
      Result("reason", reason.empty() ? "none" : "given");
    });
    return RunCommands({CmdThrow});
  }
  if (name == "boxheld") {
    // A window of the reader's, a failure of its handler told in the box; a
    // thread of the child finds the box, reads the window's state under it
    // and continues, as the reader would.
    HWND w = MakeWindow();
    std::thread answer([w] {
      HWND box = nullptr;
      const DWORD start = GetTickCount();
      while (!(box = static_cast<HWND>(ExceptionBoxWindow())) && GetTickCount() - start < 30000) Sleep(10);
      Result("boxshown", box ? "1" : "0");
      if (!box) return;
      Result("heldunderbox", IsWindowEnabled(w) ? "0" : "1");
      PostMessageW(box, WM_COMMAND, 104, 0); // continue
    });
    PostMessageW(w, CmdEnabled, 0, 0);
    const int code = RunLoop();
    answer.join();
    return code;
  }
  if (name == "workerfault") {
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, &FaultingThreadFunction, nullptr, 0, &id);
    Result("worker", Hex(id));
    const DWORD code = WaitThreadPumping(t);
    CloseHandle(t);
    Result("workercode", std::to_string(static_cast<int>(code)));
    return 0;
  }
  if (name == "objectfault") {
    auto* worker = new TFaultingWorker();
    Result("worker", Hex(worker->ThreadID()));
    const DWORD code = WaitThreadPumping(worker->Handle());
    Result("workercode", std::to_string(static_cast<int>(code)));
    delete worker;
    return 0;
  }
  if (name == "exitatonce") {
    // The exception thread is most likely still reading the map data.
    Result("mainend", std::to_string(Now().QuadPart));
    return 0;
  }
  if (name == "exittimed") {
    // The watchdog is inside its wait between pings when the program ends.
    Sleep(300);
    Result("mainend", std::to_string(Now().QuadPart));
    return 0;
  }
  if (name == "abort") {
    return RunCommands({CmdAbort});
  }
  if (name == "quit") {
    HWND w = MakeWindow();
    PostMessageW(w, CmdQuitAndThrow, 0, 0);
    return RunLoop();
  }
  if (name == "nopipe") {
    // Without the exception thread the report is made on the failing thread.
    StopExceptionThread();
    HWND w = MakeWindow();
    PostMessageW(w, CmdThrow, 0, 0);
    PostMessageW(w, WM_CLOSE, 0, 0);
    return RunLoop();
  }
  if (name == "stopheld") {
    // Another thread holds the loader lock while the exception thread is
    // stopped; the ending thread needs that lock too.
    LoaderLockTaken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE holder = CreateThread(nullptr, 0, &HoldLoaderLockAWhile, nullptr, 0, nullptr);
    WaitForSingleObject(LoaderLockTaken, 10000);
    Result("heldhere", LoaderLockHeld(true) ? "1" : "0");
    StopExceptionThread();
    Result("waited", LoaderLockReleased ? "1" : "0");
    WaitForSingleObject(holder, 10000);
    CloseHandle(holder);
    return 0;
  }
  if (name == "abortfatal") throw EAbort("Operation aborted");
  if (name == "uncaught") OpenMissingFile();
  if (name == "terminate") std::terminate();
  if (name == "fault") WriteThroughNull();
  if (name == "faulthandler") {
    HWND w = MakeWindow();
    PostMessageW(w, CmdFault, 0, 0);
    return RunLoop();
  }
  if (name == "workers") return Workers(false);
  if (name == "concurrent") return Workers(true);
  if (name == "sync") {
    auto* worker = new TSynchronizingWorker();
    while (!worker->Finished()) TThread::CheckSynchronize(10);
    Result("caught", worker->Caught ? "1" : "0");
    delete worker;
    return 0;
  }
  if (name == "busy" || name == "frozen" || name == "modal") {
    HWND w = MakeWindow();
    const DWORD ms = static_cast<DWORD>(std::atoi(argc > 4 ? argv[4] : "0"));
    const DWORD start = GetTickCount();
    PostMessageW(w, name == "modal" ? CmdModal : CmdBusy, ms, name == "frozen");
    const int code = RunLoop();
    Result("ran", std::to_string(GetTickCount() - start));
    return code;
  }
  return 98;
}
