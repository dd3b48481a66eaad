// The application object: the hidden application window, the one message
// pipeline, idle processing and escaped exceptions. The hint manager is in
// Hints.cpp.
#include "platform/gui/Application.h"

#include <algorithm>

#include "platform/gui/Actions.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Drag.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Frames.h"
#include "platform/gui/Hints.h"
#include "platform/gui/Shell.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/CrashHooks.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Units.h"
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

LEXARO_CLASS_IMPL(TApplication, TComponent) {}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  // A hint window's end sends messages that may ask for the hint to hide: it
  // is no longer ours by then, so that nobody frees it a second time.
  std::unique_ptr<THintWindow> hint = std::move(FHintWindow);
  hint.reset();
  // Forms still owned at the end of the process are left to the system: the
  // screen and the units they use may already be gone.
  while (ComponentCount() > 0) RemoveComponent(Components(ComponentCount() - 1));
}

int TApplication::RunUnits(TUnitRegistry& units, const std::function<int()>& body) {
  int exitCode = 0;
  try {
    units.InitializeAll();
    exitCode = body();
  } catch (...) {
    HandleCurrentException();
    exitCode = 1;
  }
  try {
    // The hint showing goes with the run, like the forms, while the screen
    // and the units it uses still live.
    CancelHint();
    DestroyComponents();
  } catch (...) {
    HandleCurrentException();
    exitCode = exitCode ? exitCode : 1;
  }
  units.FinalizeAll();
  return exitCode;
}

void TApplication::SetMainForm(TCustomForm* form) {
  if (FMainForm == form) return;
  TCustomForm* old = FMainForm;
  FMainForm = form;
  if (old) old->SetAppWindowStyle(false);
  if (form) form->SetAppWindowStyle(true);
  // Tool windows follow the new main window.
  for (int i = 0; i < Screen->CustomFormCount(); ++i)
    if (TCustomForm* f = Screen->CustomForms(i); f->PopupMode() == pmNone && !f->Modal()) f->UpdateOwner();
}

TIcon* TApplication::Icon() {
  if (!FIcon) {
    FIcon = std::make_unique<TIcon>();
    HICON icon = LoadIconW(FInstance ? FInstance : GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!icon) icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    // A copy of the shared icon, which the icon object may destroy.
    if (icon) FIcon->SetHandle(CopyIcon(icon));
    FIcon->OnChange = [this](TObject*) { IconChanged(); };
  }
  return FIcon.get();
}

void TApplication::IconChanged() {
  if (FWindow) SendMessageW(FWindow->Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon->Handle()));
  for (int i = 0; i < Screen->CustomFormCount(); ++i) Screen->CustomForms(i)->ApplyIcon();
}

void TApplication::Minimize() {
  if (FMinimized && (!FMainForm || !FMainForm->HandleAllocated() || IsIconic(FMainForm->Handle()))) return;
  FMinimized = true;
  if (FMainForm && FMainForm->HandleAllocated()) {
    HWND main = FMainForm->Handle();
    // The windows the main form owns go with it, and come back with it.
    FHiddenWithMain.clear();
    for (int i = 0; i < Screen->CustomFormCount(); ++i) {
      TCustomForm* f = Screen->CustomForms(i);
      if (f == FMainForm || !f->HandleAllocated() || !IsWindowVisible(f->Handle())) continue;
      HWND owner = GetWindow(f->Handle(), GW_OWNER);
      while (owner && owner != main) owner = GetWindow(owner, GW_OWNER);
      if (owner == main) {
        FHiddenWithMain.push_back(f->Handle());
        ShowWindow(f->Handle(), SW_HIDE);
      }
    }
    ShowWindow(main, SW_MINIMIZE);
  }
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  bool iconic = FMainForm && FMainForm->HandleAllocated() && IsIconic(FMainForm->Handle());
  if (!FMinimized && !iconic) return;
  FMinimized = false;
  if (FMainForm && FMainForm->HandleAllocated()) {
    ShowWindow(FMainForm->Handle(), SW_RESTORE);
    for (HWND wnd : FHiddenWithMain)
      if (IsWindow(wnd)) ShowWindow(wnd, SW_SHOWNA);
    FHiddenWithMain.clear();
  }
  if (OnRestore) OnRestore(this);
}

bool TApplication::HelpCommand(UINT command, ULONG_PTR data) {
  bool callHelp = true;
  bool result = false;
  if (OnHelp) result = OnHelp(command, data, callHelp);
  if (!callHelp || FHelpFile.empty()) return result;
  if (command == HELP_QUIT) return true;
  return ShellOpen(FHelpFile);
}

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
  // The common-control classes the controls build on.
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES |
                                                    ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS};
  InitCommonControlsEx(&classes);
  // Every edit of the thread, the system's own included (a tree's label
  // edit, a system dialog's boxes), keeps the rule against marks with no
  // base: under Wine such a mark in any of them ends the process.
  TEditPart::GuardEveryEdit();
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
          form->Free();
          break;
        }
    }
    return;
  case CM_APPKEYDOWN:
  case CM_APPSYSCOMMAND:
    return; // no hook took it: Result stays 0
  case WM_SYSCOMMAND:
    switch (msg.WParam & 0xFFF0) {
    case SC_MINIMIZE:
      Minimize();
      return;
    case SC_RESTORE:
      Restore();
      return;
    }
    break;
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

namespace {

BOOL CALLBACK CollectStayOnTop(HWND wnd, LPARAM list) {
  if (IsWindowVisible(wnd) && (GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
  return TRUE;
}

// A box taller than the screen puts its buttons out of reach (a repair's
// report of lost pages ran to 1,154 pixels on a 1,024-pixel screen): a text
// of more lines than the work area holds keeps its first and its last lines
// (the last say what to do) and stands a line of "..." for those between.
std::wstring FittedToWorkArea(const std::wstring& text) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  std::vector<std::wstring> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find(L'\n', start);
    std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int lineHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
  // The box wraps a long line at word breaks, at a share of the screen's
  // width (Windows) or at a width of its own of about forty average
  // characters (Wine, whatever the screen): rows are counted as the box
  // breaks them, at the narrower width and then some, so that no box
  // outgrows the work area, at the cost of a few lines more left out of a
  // wide one. The caption, the buttons and the margins take the rest of its
  // height.
  const int wrapWidth =
      std::max<int>(1, std::min<int>((work.right - work.left) * 3 / 5, 32 * std::max<int>(1, tm.tmAveCharWidth)));
  const int reserved = GetSystemMetrics(SM_CYCAPTION) + 6 * lineHeight + 60;
  const int room = std::max(6, static_cast<int>((work.bottom - work.top - reserved) / lineHeight));
  std::vector<int> rows;
  int total = 0;
  for (const std::wstring& line : lines) {
    RECT r{0, 0, wrapWidth, 0};
    if (!line.empty())
      DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &r, DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_CALCRECT);
    rows.push_back(std::max(1, static_cast<int>((r.bottom - r.top + lineHeight - 1) / lineHeight)));
    total += rows.back();
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  if (total <= room) return text;
  // The head and the end share the room, one row left for the "...".
  size_t head = 0, tail = lines.size();
  int used = 1;
  while (head < tail && used + rows[head] <= (room + 1) / 2) used += rows[head++];
  while (tail > head && used + rows[tail - 1] <= room) used += rows[--tail];
  std::wstring fitted;
  for (size_t i = 0; i < head; ++i) fitted += lines[i] + L"\r\n";
  fitted += L"...";
  for (size_t i = tail; i < lines.size(); ++i) fitted += L"\r\n" + lines[i];
  return fitted;
}

} // namespace

int TApplication::MessageBoxW(const std::wstring& text, const std::wstring& caption, UINT flags) {
  if (OnMessageBox) return OnMessageBox(text, caption, flags);
  HWND owner = GetActiveWindow();
  if (!owner) owner = Handle();
  // The program's own stay-on-top windows would hide the box, and the user
  // could not answer it: they stay on top again once it is answered.
  std::vector<HWND> lowered;
  EnumThreadWindows(GetCurrentThreadId(), CollectStayOnTop, reinterpret_cast<LPARAM>(&lowered));
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  for (HWND wnd : lowered) SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
  int answer = 0;
  {
    // The system's box disables only its owner: the program's other windows
    // are held too, so that nothing asks again or covers it under it.
    TModalDisabledForms disabled(nullptr, owner);
    answer = ::MessageBoxW(owner, FittedToWorkArea(text).c_str(), caption.c_str(), flags);
  }
  for (HWND wnd : lowered)
    if (IsWindow(wnd)) SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, keep);
  return answer;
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
    FExitCode = static_cast<int>(msg.wParam);
    return true;
  }
  RouteMessage(msg);
  return true;
}

void TApplication::RouteMessage(MSG& msg) {
  try {
    // A drag under way takes the mouse and the keys before anyone else.
    if (DragRouteMessage(msg)) return;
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
  if (form && form->FloatingHost()) form = form->FloatingHost();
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
    // A key taken here with Alt held never reaches the default window
    // procedure, which keeps the system's note that Alt went down alone:
    // Alt's release would then put the menu bar into its menu mode (Wine).
    // The default procedure hears of the key (Alt+F4 excepted: it closes).
    // Only with Alt held: F10 alone is a system key too, and the default
    // procedure that hears of its press puts the menu bar into its menu
    // mode at the release, after the program already used the key.
    const MSG original = msg;
    // Alt+F4 closes the window the focus is in, as the default procedure
    // would, whatever the focused control does with its keys: a control
    // that takes every key given to it (the system's tree view) never
    // passes this one on, and the reader then could not close the program
    // from it.
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && (HIWORD(msg.lParam) & KF_ALTDOWN) &&
        GetKeyState(VK_CONTROL) >= 0) {
      const HWND top = GetAncestor(msg.hwnd, GA_ROOT);
      if (top && IsWindowEnabled(top) && !(GetClassLongPtrW(top, GCL_STYLE) & CS_NOCLOSE))
        PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    }
    const auto taken = [&original] {
      if (original.message == WM_SYSKEYDOWN && (HIWORD(original.lParam) & KF_ALTDOWN) &&
          original.wParam != VK_MENU && original.wParam != VK_F4 && IsWindow(original.hwnd))
        DefWindowProcW(original.hwnd, original.message, original.wParam, original.lParam);
      return true;
    };
    // 1. The focused control may take the key before anything else.
    if (control->Perform(msg.message == WM_KEYDOWN ? CN_KEYDOWN : CN_SYSKEYDOWN, msg.wParam, msg.lParam) != 0)
      return taken();
    if (!controlAlive.Alive()) return taken();
    // 2. The form's key preview (once: a focused form gets its own key anyway).
    if (form && form != control && form->KeyPreview()) {
      WORD key = static_cast<WORD>(msg.wParam);
      form->KeyDown(key, shift);
      if (!controlAlive.Alive() || !formAlive.Alive() || key == 0) return taken();
      msg.wParam = key;
    }
    // 3. Shortcuts: the application's, the form's owners, the window hooks.
    TWMKey k{msg.message, static_cast<WORD>(msg.wParam), msg.lParam, 0};
    if (IsShortCutFor(form, k)) return taken();
    if (!controlAlive.Alive()) return taken();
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
    if (top->Perform(CM_DIALOGCHAR, msg.wParam, msg.lParam) != 0) return true;
    // Alt with a letter nobody took asks for the menu of that letter, as the
    // default procedure asks it of the window the key is in; asked here of
    // the focused control, which hands it to its form's menu bar, whatever
    // window inside the control has the keys (the edit box of a combo box
    // is no control of ours and would ask the system, which finds no menu).
    // The space and '-' stay the system's: its window menus.
    if (msg.message == WM_SYSCHAR && (HIWORD(msg.lParam) & KF_ALTDOWN) && msg.wParam > L' ' && msg.wParam != L'-' &&
        controlAlive.Alive() && control->HandleAllocated()) {
      SendMessageW(control->Handle(), WM_SYSCOMMAND, SC_KEYMENU, msg.wParam);
      return true;
    }
    return false;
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
      // A floating piece's frames are updated with the form they belong to.
      if (TCustomForm* host = form->FloatingHost(); !host || !host->Visible())
        for (TActionList* list : FormActionLists(*form)) list->UpdateActions();
      InitiateControlActions(*form);
    }
    FollowHintText();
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
  if (FShowMainForm && FMainForm && !FTerminated) {
    if (FMainForm->WindowState() == wsMinimized) {
      FMainForm->SetWindowState(wsNormal);
      FMainForm->Show();
      Minimize();
    } else {
      FMainForm->Show();
    }
  }
  while (!FTerminated) HandleMessage();
}

bool TApplication::TrackCapture(HWND wnd, const std::function<TTrackAction(MSG& msg)>& track) {
  while (GetCapture() == wnd) {
    MSG msg;
    int rc = GetMessageW(&msg, nullptr, 0, 0);
    if (rc == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (rc < 0) break;
    TTrackAction action = track(msg);
    if (action == taStop) break;
    if (action == taRoute) RouteMessage(msg);
  }
  return true;
}

void TApplication::Terminate() {
  FTerminated = true;
  PostQuitMessage(0);
}

void TApplication::HandleException(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (THandlerExceptionHook hook = HandlerExceptionHook.load()) {
    hook(e);
    return;
  }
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
