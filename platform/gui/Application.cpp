// The application object: the hidden application window, the one message
// pipeline, idle processing and escaped exceptions. The hint manager is in
// Hints.cpp.
#include "platform/gui/Application.h"

#include <algorithm>

#include "platform/gui/Actions.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Frames.h"
#include "platform/gui/Hints.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Unicode.h"

namespace {
TApplication TheApplication;

// The control a key message is for: the window's own, or for a window
// without one (the edit box inside a combo box), its nearest parent's.
TWinControl* KeyTarget(HWND wnd) {
  for (; wnd; wnd = GetParent(wnd))
    if (TWinControl* c = FindControl(wnd)) return c;
  return nullptr;
}

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
} // namespace

TApplication* const Application = &TheApplication;

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

HWND TApplication::Handle() const { return FWindow ? FWindow->Handle() : nullptr; }

void TApplication::SetTitle(std::string title) {
  FTitle = std::move(title);
  if (FWindow) SetWindowTextW(FWindow->Handle(), AnsiToWide(FTitle).c_str());
}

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
  for (const THook& h : hooks) {
    if (h.Hook(msg)) {
      if (msg.Msg == CM_APPKEYDOWN && msg.Result == 0) msg.Result = 1;
      return;
    }
  }
  switch (msg.Msg) {
  case WM_TIMER:
    if (msg.WParam == FHintTimer && FHintTimer) {
      HintTimerExpired();
      return;
    }
    break;
  case CM_RELEASE:
    // Release of a form that had no window.
    if (auto* form = reinterpret_cast<TCustomForm*>(msg.LParam)) {
      for (int i = 0; i < Screen->CustomFormCount(); ++i)
        if (Screen->CustomForms(i) == form) {
          delete form;
          break;
        }
    }
    return;
  case CM_APPKEYDOWN:
  case CM_APPSYSCOMMAND:
    return; // no hook took it: Result stays 0
  case WM_ACTIVATEAPP:
    DoActivate(msg.WParam != 0);
    break;
  }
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
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  return MessageBoxW(AnsiToWide(text), AnsiToWide(caption), flags);
}

int TApplication::MessageBoxW(const std::wstring& text, const std::wstring& caption, UINT flags) {
  if (OnMessageBox) return OnMessageBox(text, caption, flags);
  HWND owner = GetActiveWindow();
  if (!owner) owner = Handle();
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

void TApplication::DoActivate(bool active) {
  if (FActive == active) return;
  FActive = active;
  if (!active) CancelHint();
  TNotifyEvent& e = active ? OnActivate : OnDeactivate;
  if (e) e(this);
}

// ---- The pipeline ---------------------------------------------------------------------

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
  try {
    bool handled = false;
    if (OnMessage) OnMessage(msg, handled);
    if (handled) return;
    // Hint tracking: a click or key that ends the hint ends it here, before
    // the target sees it.
    if (FHintWindow && FHintWindow->Active() && FHintWindow->IsHintMsg(msg)) CancelHint();
    if (IsKeyMsg(msg)) return;
  } catch (...) {
    HandleCurrentException();
    return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool TApplication::IsShortCut(TWMKey& msg) {
  TWinControl* target = KeyTarget(GetFocus());
  return IsShortCutFor(target ? GetParentForm(target) : Screen->ActiveCustomForm(), msg);
}

bool TApplication::IsShortCutFor(TCustomForm* form, TWMKey& msg) {
  bool handled = false;
  if (OnShortCut) OnShortCut(msg, handled);
  if (handled) return true;
  TControlWatch formAlive(form);
  if (form && form->IsShortCut(msg)) return true;
  if (form && !formAlive.Alive()) return true;
  return Handle() && SendMessageW(Handle(), CM_APPKEYDOWN, msg.CharCode, msg.KeyData) != 0;
}

bool TApplication::IsKeyMsg(MSG& msg) {
  if (!IsKeyMessage(msg.message)) return false;
  TWinControl* control = KeyTarget(msg.hwnd);
  if (!control) return false;
  TCustomForm* form = GetParentForm(control);
  TControlWatch controlAlive(control);
  TControlWatch formAlive(form);
  TShiftState shift = KeyDataToShiftState(msg.lParam);
  switch (msg.message) {
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN: {
    // 1. The focused control may take the key before anything else.
    if (control->Perform(msg.message == WM_KEYDOWN ? CN_KEYDOWN : CN_SYSKEYDOWN, msg.wParam, msg.lParam) != 0)
      return true;
    if (!controlAlive.Alive()) return true;
    // 2. The form's key preview (once: a focused form gets its own key anyway).
    if (form && form != control && form->KeyPreview()) {
      WORD key = static_cast<WORD>(msg.wParam);
      form->KeyDown(key, shift);
      if (!controlAlive.Alive() || !formAlive.Alive() || key == 0) return true;
      msg.wParam = key;
    }
    // 3. Shortcuts: the application's, the form's owners, the window hooks.
    TWMKey k{msg.message, static_cast<WORD>(msg.wParam), msg.lParam, 0};
    if (IsShortCutFor(form, k)) return true;
    if (!controlAlive.Alive()) return true;
    // 4. Dialog keys the control does not want itself.
    WORD key = static_cast<WORD>(msg.wParam);
    UINT want = 0;
    switch (key) {
    case VK_TAB: want = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: want = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: want = DLGC_WANTALLKEYS; break;
    default: return false;
    }
    LRESULT code = SendMessageW(msg.hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg));
    if (!controlAlive.Alive()) return true;
    if (code & (want | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
    if (control->Perform(CM_WANTSPECIALKEY, key, msg.lParam) != 0) return false;
    if (!controlAlive.Alive()) return true;
    TWinControl* top = form ? static_cast<TWinControl*>(form) : control;
    return top->Perform(CM_DIALOGKEY, key, msg.lParam) != 0;
  }
  case WM_KEYUP:
  case WM_SYSKEYUP: {
    if (control->Perform(CN_KEYUP, msg.wParam, msg.lParam) != 0) return true;
    if (!controlAlive.Alive()) return true;
    if (form && form != control && form->KeyPreview()) {
      WORD key = static_cast<WORD>(msg.wParam);
      form->KeyUp(key, shift);
      if (!controlAlive.Alive() || !formAlive.Alive() || key == 0) return true;
      msg.wParam = key;
    }
    return false;
  }
  case WM_CHAR:
  case WM_SYSCHAR: {
    if (control->Perform(msg.message == WM_CHAR ? CN_CHAR : CN_SYSCHAR, msg.wParam, msg.lParam) != 0) return true;
    if (!controlAlive.Alive()) return true;
    if (msg.message == WM_CHAR && form && form != control && form->KeyPreview()) {
      std::string s = WideToAnsi(std::wstring(1, static_cast<wchar_t>(msg.wParam)));
      char ch = s.size() == 1 ? s[0] : '?';
      char before = ch;
      form->KeyPress(ch);
      if (!controlAlive.Alive() || !formAlive.Alive() || ch == 0) return true;
      if (ch != before) msg.wParam = AnsiToWide(std::string(1, ch))[0];
    }
    // Accelerator characters: Alt+character always, a plain character when
    // the focused control does not take characters.
    if (msg.message == WM_CHAR) {
      if (msg.wParam < 0x20) return false;
      LRESULT code = SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
      if (!controlAlive.Alive()) return true;
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
    }
    TWinControl* top = form ? static_cast<TWinControl*>(form) : control;
    return top->Perform(CM_DIALOGCHAR, msg.wParam, msg.lParam) != 0;
  }
  default:
    return false;
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
  if (GetCurrentThreadId() == MainThreadID()) TThread::CheckSynchronize();
}

bool TApplication::Idle() {
  FreeControlCanvasDCs();
  bool done = true;
  try {
    if (OnUpdateActions) OnUpdateActions();
    // The action lists of the forms on the screen (and of the frames on
    // them) bring their actions up to date.
    for (int i = 0; i < Screen->CustomFormCount(); ++i) {
      TCustomForm* form = Screen->CustomForms(i);
      if (!form->Visible()) continue;
      for (TActionList* list : FormActionLists(*form)) list->UpdateActions();
      InitiateControlActions(*form);
    }
    if (OnIdle) OnIdle(done);
  } catch (...) {
    HandleCurrentException();
  }
  if (GetCurrentThreadId() == MainThreadID() && TThread::CheckSynchronize()) done = false;
  return done;
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) {
    if (Idle()) WaitMessage();
  }
}

void TApplication::Run() {
  while (!FTerminated) HandleMessage();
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
