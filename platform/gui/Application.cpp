#include "platform/gui/Application.h"

#include "platform/gui/Controls.h"
#include "platform/gui/Hints.h"
#include "platform/gui/UtilityWindow.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Unicode.h"

namespace {
TApplication TheApplication;
} // namespace

TApplication* const Application = &TheApplication;

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

HWND TApplication::Handle() const { return FWindow ? FWindow->Handle() : nullptr; }

void TApplication::SetTitle(std::string title) { FTitle = std::move(title); }

void TApplication::Initialize(HINSTANCE instance) {
  FInstance = instance ? instance : GetModuleHandleW(nullptr);
  // Exceptions of queued hand-overs end up here like any other; the hand-over
  // window exists before the first worker can need it.
  ApplicationHandleException = [] { Application->HandleCurrentException(); };
  TThread::InitSynchronize();
  CreateHandle();
}

void TApplication::CreateHandle() {
  if (FWindow) return;
  FWindow = std::make_unique<TUtilityWindow>([this](TMessage& m) { WndProc(m); }, AnsiToWide(FTitle).c_str());
}

void TApplication::WndProc(TMessage& msg) {
  // Hooks may unhook themselves (or others) while they run: walk a copy.
  std::vector<THook> hooks = FHooks;
  for (const THook& h : hooks)
    if (h.Hook(msg)) return;
  FWindow->CallDefault(msg);
}

int TApplication::HookMainWindow(TWindowHook hook) {
  FHooks.push_back({FNextHookId, std::move(hook)});
  return FNextHookId++;
}

void TApplication::UnhookMainWindow(int id) {
  std::erase_if(FHooks, [id](const THook& h) { return h.Id == id; });
}

std::string TApplication::ExeName() const {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(FInstance, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) { path.resize(n); return path; }
    path.resize(path.size() * 2);
  }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  return MessageBoxW(AnsiToWide(text), AnsiToWide(caption), flags);
}

int TApplication::MessageBoxW(const std::wstring& text, const std::wstring& caption, UINT flags) {
  if (OnMessageBox) return OnMessageBox(text, caption, flags);
  return ::MessageBoxW(Handle(), text.c_str(), caption.c_str(), flags);
}

bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  RouteMessage(msg);
  return true;
}

void TApplication::RouteMessage(MSG& msg) {
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
  if (GetCurrentThreadId() == MainThreadID()) TThread::CheckSynchronize();
}

void TApplication::Run() {
  MSG msg;
  while (!FTerminated) {
    if (!ProcessMessage(msg) && !TThread::CheckSynchronize()) WaitMessage();
  }
}

void TApplication::Terminate() {
  FTerminated = true;
  PostQuitMessage(0);
}

void TApplication::HandleException(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (OnException) {
    try {
      OnException(e);
      return;
    } catch (...) {
      // The handler itself failed; fall back to the plain box below.
    }
  }
  MessageBox(e.what(), FTitle, MB_OK | MB_ICONERROR);
}

void TApplication::HandleCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleException(Exception("Unknown exception"));
  }
}
