// Forms: top-level windows owned by the application window, focus within a
// form, closing and modal showing; the screen.
#include "platform/gui/Forms.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>

#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Drag.h"
#include "platform/gui/Frames.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

const TEnumInfo PopupModeInfo{"TPopupMode", {"pmNone", "pmAuto", "pmExplicit"}};
const TEnumInfo PositionInfo{"TPosition", {"poDesigned", "poScreenCenter", "poMainFormCenter", "poOwnerFormCenter"}};

const TEnumInfo FormBorderStyleInfo{
    "TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}};

// ---- TCustomForm ----------------------------------------------------------------

namespace {
// How long after a form showed in front the window system's late word of an
// earlier loss of focus may still arrive: on a loaded machine the notice of
// the hiding waits behind the showing's own work. A reader who leaves for
// another program does so later than that.
constexpr DWORD LateFocusNoticeMs = 3000;

// True when no program's window is in front: none, or a desktop window
// (there is one per desktop, of the system's class "#32769").
bool NoProgramInFront() {
  const HWND front = GetForegroundWindow();
  if (!front || front == GetDesktopWindow()) return true;
  wchar_t name[16] = {};
  return GetClassNameW(front, name, 16) > 0 && std::wstring_view(name) == L"#32769";
}

// Sends msg to every control under parent, depth first.
void RelayToAllControls(TWinControl* parent, const TMessage& msg) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    TControlWatch alive(c);
    c->Perform(msg.Msg, msg.WParam, msg.LParam);
    if (!alive.Alive()) return;
    if (auto* w = dynamic_cast<TWinControl*>(c)) RelayToAllControls(w, msg);
  }
}
} // namespace

LEXARO_CLASS_IMPL(TCustomForm, TWinControl) {
  props.Enum("BorderStyle", FormBorderStyleInfo, &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle);
  props.Boolean("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
  props.Enum("PopupMode", PopupModeInfo, &TCustomForm::PopupMode, &TCustomForm::SetPopupMode);
  props.Enum("Position", PositionInfo, &TCustomForm::Position, &TCustomForm::SetPosition);
  props.Integer("BorderWidth", &TCustomForm::BorderWidth, &TCustomForm::SetBorderWidth);
  props.Boolean("AlphaBlend", &TCustomForm::AlphaBlend, &TCustomForm::SetAlphaBlend);
  props.Boolean("TransparentColor", &TCustomForm::TransparentColor, &TCustomForm::SetTransparentColor);
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  SetVisible(false);
  SetControlStyle(ControlStyle() | csAcceptsControls);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  Screen->AddForm(this);
}

void TCustomForm::BeforeDestruction() {
  TWinControl::BeforeDestruction();
  DoDestroy();
}

void TCustomForm::DoDestroy() {
  if (FDestroyFired) return;
  FDestroyFired = true;
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      Application->HandleCurrentException();
    }
  }
}

void TCustomForm::operator delete(TCustomForm* form, std::destroying_delete_t) {
  form->BeforeDestructionOnce();
  void* whole = dynamic_cast<void*>(form);
  form->~TCustomForm();
  ::operator delete(whole);
}

TCustomForm::~TCustomForm() {
  // Only a form that was not freed (one on the stack) gets here untold.
  DoDestroy();
  // No more events of the form during the rest.
  OnCreate = OnDestroy = OnShow = OnHide = OnActivate = OnDeactivate = nullptr;
  OnClose = nullptr;
  OnCloseQuery = nullptr;
  OnShortCut = nullptr;
  OnKeyDown = OnKeyUp = nullptr;
  OnKeyPress = nullptr;
  Screen->RemoveForm(this);
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  // Forms that this one owned go back to the application window before
  // their owner's window goes, which would take theirs along.
  if (HandleAllocated())
    for (int i = 0; i < Screen->CustomFormCount(); ++i) {
      TCustomForm* f = Screen->CustomForms(i);
      if (f->HandleAllocated() && GetWindow(f->Handle(), GW_OWNER) == Handle()) f->SetOwnerWindow(Application->Handle());
    }
  FActiveControl = nullptr;
  FFocusedControl = nullptr;
  // The form's window takes its children's along in one call (freed one by
  // one, each would be hidden first); then the children go while the form
  // is still whole: they may tell it they leave.
  if (HandleAllocated()) DestroyWindowHandle();
  SetControlState(ControlState() | csDestroyingHandle);
  DestroyChildren();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (FBorderIcons == v) return;
  FBorderIcons = v;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
  if (FFormStyle == v) return;
  FFormStyle = v;
  if (HandleAllocated())
    SetWindowPos(Handle(), v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState v) {
  FWindowState = v;
  if (HandleAllocated() && Visible())
    ShowWindow(Handle(), v == wsMinimized ? SW_MINIMIZE : v == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

namespace {
// Bumped by every change the frames may follow; a thread's kept values of an
// older count are read again.
std::atomic<unsigned> FrameMetricsCount{1};

struct TKeptFrame {
  DWORD Style, ExStyle;
  TRect Insets;
};
struct TKeptFrameMetrics {
  unsigned Count = 0;
  int SmallCaption = 0;
  std::vector<TKeptFrame> Frames; // a program has a handful of form styles
};
thread_local TKeptFrameMetrics KeptFrameMetrics;

TKeptFrameMetrics& CurrentFrameMetrics() {
  TKeptFrameMetrics& kept = KeptFrameMetrics;
  const unsigned count = FrameMetricsCount.load(std::memory_order_acquire);
  if (kept.Count != count) {
    kept.Count = count;
    kept.SmallCaption = -1;
    kept.Frames.clear();
  }
  return kept;
}
} // namespace

TRect WindowFrameInsets(DWORD style, DWORD exStyle) {
  TKeptFrameMetrics& kept = CurrentFrameMetrics();
  for (const TKeptFrame& f : kept.Frames)
    if (f.Style == style && f.ExStyle == exStyle) return f.Insets;
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const TRect insets = Rect(frame.left, frame.top, frame.right, frame.bottom);
  if (kept.Frames.size() >= 64) kept.Frames.clear();
  kept.Frames.push_back({style, exStyle, insets});
  return insets;
}

int SmallCaptionHeight() {
  TKeptFrameMetrics& kept = CurrentFrameMetrics();
  if (kept.SmallCaption < 0) kept.SmallCaption = GetSystemMetrics(SM_CYSMCAPTION);
  return kept.SmallCaption;
}

void FrameMetricsChanged() { FrameMetricsCount.fetch_add(1, std::memory_order_acq_rel); }

TRect TCustomForm::ClientRect() const {
  if (HandleAllocated()) return TWinControl::ClientRect();
  TCreateParams params{};
  const_cast<TCustomForm*>(this)->CreateParams(params);
  const TRect frame = WindowFrameInsets(params.Style, params.ExStyle);
  const int width = Width() - (frame.Right - frame.Left);
  const int height = Height() - (frame.Bottom - frame.Top);
  return Rect(0, 0, std::max(0, width), std::max(0, height));
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style &= ~static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS);
  params.Style |= WS_CLIPCHILDREN;
  params.WndParent = OwnerWindow(); // owned: no task-bar button of its own
  params.Icon = Application->Icon()->Handle();
  DWORD icons = 0;
  if (FBorderIcons & biSystemMenu) {
    icons |= WS_SYSMENU;
    if (FBorderIcons & biMinimize) icons |= WS_MINIMIZEBOX;
    if (FBorderIcons & biMaximize) icons |= WS_MAXIMIZEBOX;
  }
  switch (FBorderStyle) {
  case bsNone:
    params.Style |= WS_POPUP;
    break;
  case bsSingle:
    params.Style |= WS_CAPTION | WS_BORDER | icons;
    break;
  case bsSizeable:
    params.Style |= WS_CAPTION | WS_THICKFRAME | icons;
    break;
  case bsDialog:
    params.Style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
    params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    break;
  case bsToolWindow:
    params.Style |= WS_CAPTION | (icons & WS_SYSMENU);
    params.ExStyle |= WS_EX_TOOLWINDOW;
    break;
  case bsSizeToolWin:
    params.Style |= WS_CAPTION | WS_THICKFRAME | (icons & WS_SYSMENU);
    params.ExStyle |= WS_EX_TOOLWINDOW;
    break;
  }
  if (FBorderIcons & biHelp) params.ExStyle |= WS_EX_CONTEXTHELP;
  if (FFormStyle == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
  // The main form carries the program's task-bar button.
  if (Application->MainForm() == this) params.ExStyle |= WS_EX_APPWINDOW;
  if (FAlphaBlend || FTransparentColor) params.ExStyle |= WS_EX_LAYERED;
}

HWND TCustomForm::OwnerWindow() const {
  HWND app = Application->Handle();
  auto usable = [this](TCustomForm* f) {
    return f && f != this && f->HandleAllocated() && IsWindowVisible(f->Handle()) &&
           GetWindow(f->Handle(), GW_OWNER) != Handle(); // never a form this one owns
  };
  if (FModalOwner) return FModalOwner;
  TCustomForm* main = Application->MainForm();
  switch (FPopupMode) {
  case pmExplicit:
    if (FPopupParent) return FPopupParent->Handle();
    break;
  case pmAuto:
    if (usable(Screen->ActiveCustomForm())) return Screen->ActiveCustomForm()->Handle();
    if (usable(main)) return main->Handle();
    break;
  case pmNone:
    // A tool window stays above the main window and minimises with it.
    if ((FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) && main && main != this &&
        main->HandleAllocated())
      return main->Handle();
    break;
  }
  return app;
}

void TCustomForm::SetOwnerWindow(HWND owner) {
  if (!HandleAllocated() || GetWindow(Handle(), GW_OWNER) == owner) return;
  SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void TCustomForm::UpdateOwner() { SetOwnerWindow(OwnerWindow()); }

void TCustomForm::SetPopupMode(TPopupMode v) {
  if (FPopupMode == v) return;
  FPopupMode = v;
  if (v != pmExplicit && FPopupParent) {
    FPopupParent->RemoveFreeNotification(this);
    FPopupParent = nullptr;
  }
  UpdateOwner();
}

void TCustomForm::SetPopupParent(TCustomForm* v) {
  if (v == this) throw EInvalidOperation("A form cannot be its own pop-up parent");
  if (FPopupParent == v && (!v || FPopupMode == pmExplicit)) return;
  if (FPopupParent) FPopupParent->RemoveFreeNotification(this);
  FPopupParent = v;
  if (v) v->FreeNotification(this);
  FPopupMode = v ? pmExplicit : pmNone;
  UpdateOwner();
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == FPopupParent) {
    FPopupParent = nullptr;
    FPopupMode = pmNone;
    UpdateOwner();
  }
}

void TCustomForm::SetTransparentColor(bool v) {
  if (FTransparentColor == v) return;
  FTransparentColor = v;
  ApplyLayered();
}

void TCustomForm::SetTransparentColorValue(TColor v) {
  if (FTransparentColorValue == v) return;
  FTransparentColorValue = v;
  ApplyLayered();
}

void TCustomForm::SetAlphaBlend(bool v) {
  if (FAlphaBlend == v) return;
  FAlphaBlend = v;
  ApplyLayered();
}

void TCustomForm::SetAlphaBlendValue(uint8_t v) {
  if (FAlphaBlendValue == v) return;
  FAlphaBlendValue = v;
  ApplyLayered();
}

void TCustomForm::ApplyLayered() {
  if (!HandleAllocated()) return;
  bool layered = FAlphaBlend || FTransparentColor;
  LONG_PTR ex = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
  if (!layered) {
    if (ex & WS_EX_LAYERED) {
      SetWindowLongPtrW(Handle(), GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
      RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return;
  }
  if (!(ex & WS_EX_LAYERED)) SetWindowLongPtrW(Handle(), GWL_EXSTYLE, ex | WS_EX_LAYERED);
  DWORD flags = (FAlphaBlend ? LWA_ALPHA : 0) | (FTransparentColor ? LWA_COLORKEY : 0);
  if (auto set = User32Api().SetLayeredWindowAttributes)
    set(Handle(), static_cast<COLORREF>(ColorToRGB(FTransparentColorValue)), FAlphaBlend ? FAlphaBlendValue : 255, flags);
}

TIcon* TCustomForm::Icon() {
  if (!FIcon) {
    FIcon = std::make_unique<TIcon>();
    FIcon->OnChange = [this](TObject*) { ApplyIcon(); };
  }
  return FIcon.get();
}

void TCustomForm::ApplyIcon() {
  // A borderless window shows its icon nowhere, and handing an icon to the
  // window costs milliseconds under Wine (it is converted for the display).
  if (!HandleAllocated() || FBorderStyle == bsNone) return;
  HICON icon = FIcon && !FIcon->Empty() ? FIcon->Handle() : Application->Icon()->Handle();
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void TCustomForm::SetAppWindowStyle(bool on) {
  if (!HandleAllocated() || FDestroyFired) return;
  LONG_PTR ex = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
  if (((ex & WS_EX_APPWINDOW) != 0) == on) return;
  // The shell reads the style when a window shows: a shown window is hidden
  // and shown again around the change.
  bool shown = IsWindowVisible(Handle()) != FALSE;
  if (shown) ShowWindow(Handle(), SW_HIDE);
  SetWindowLongPtrW(Handle(), GWL_EXSTYLE, on ? (ex | WS_EX_APPWINDOW) : (ex & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)));
  if (shown) ShowWindow(Handle(), SW_SHOWNA);
}

void TCustomForm::ApplyPosition() {
  if (FPosition == poDesigned || !HandleAllocated() || FWindowState != wsNormal) return;
  RECT own{};
  GetWindowRect(Handle(), &own);
  int w = own.right - own.left, h = own.bottom - own.top;
  TRect around = Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  auto aroundForm = [&](HWND wnd) {
    RECT r{};
    if (!wnd || wnd == Application->Handle() || !IsWindowVisible(wnd) || IsIconic(wnd) || !GetWindowRect(wnd, &r))
      return false;
    around = Rect(r.left, r.top, r.right, r.bottom);
    return true;
  };
  TCustomForm* main = Application->MainForm();
  HWND mainWnd = main && main != this && main->HandleAllocated() ? main->Handle() : nullptr;
  if (FPosition == poOwnerFormCenter) {
    if (!aroundForm(GetWindow(Handle(), GW_OWNER))) aroundForm(mainWnd);
  } else if (FPosition == poMainFormCenter) {
    aroundForm(mainWnd);
  }
  int left = around.Left + (around.Width() - w) / 2;
  int top = around.Top + (around.Height() - h) / 2;
  // Kept on the work area of the monitor it lands on, its caption reachable.
  TMonitor m = Screen->MonitorFromRect(Bounds(left, top, w, h));
  if (m.Handle) {
    left = std::max(m.WorkareaRect.Left, std::min(left, m.WorkareaRect.Right - w));
    top = std::max(m.WorkareaRect.Top, std::min(top, m.WorkareaRect.Bottom - h));
  }
  SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  ApplyLayered();
  ApplyIcon();
  if (!FCreated) {
    FCreated = true;
    if (OnCreate) OnCreate(this);
  }
}

void TCustomForm::VisibleChanged() {
  TControlWatch alive(this);
  if (Visible()) {
    HandleNeeded();
    UpdateShowing();
    if (alive.Alive()) DoShow();
  } else {
    if (HandleAllocated()) UpdateShowing();
    if (alive.Alive()) DoHide();
  }
}

void TCustomForm::Show() {
  // A form that shows now is put on top and activated by its showing (a
  // second placement would cost as much again, the main window's start
  // among others); one already shown is brought to the front.
  const bool shownNow = !Visible() && FWindowState != wsMinimized;
  SetVisible(true);
  if (HandleAllocated() && !(shownNow && Showing())) {
    // Shown again while still on the screen: as much the window to use now
    // as one that shows anew.
    TModalDisabledForms::Showing(Handle());
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

void TCustomForm::ShowNoActivate() {
  if (Visible()) {
    if (HandleAllocated()) TModalDisabledForms::Showing(Handle());
    return;
  }
  FShowNoActivate = true;
  try {
    SetVisible(true);
  } catch (...) {
    FShowNoActivate = false;
    throw;
  }
  FShowNoActivate = false;
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (FModal) {
    // The modal loop closes the form once it sees the result.
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  TControlWatch alive(this);
  DoClose(action);
  if (!alive.Alive() || action == caNone) return;
  bool isMain = Application->MainForm() == this;
  switch (action) {
  case caHide: Hide(); break;
  case caMinimize: SetWindowState(wsMinimized); break;
  case caFree: Release(); break;
  default: break;
  }
  if (isMain) Application->Terminate();
}

void TCustomForm::CloseModal() {
  TCloseAction action = caHide;
  if (!CloseQuery()) {
    FModalResult = mrNone;
    return;
  }
  TControlWatch alive(this);
  DoClose(action);
  if (!alive.Alive()) return;
  if (action == caNone) FModalResult = mrNone;
  else if (action == caFree) Release();
}

void TCustomForm::Release() {
  if (HandleAllocated())
    PostMessageW(Handle(), CM_RELEASE, 0, 0);
  else
    PostMessageW(Application->Handle(), CM_RELEASE, 0, reinterpret_cast<LPARAM>(this));
}

namespace {

// The modal runs of this thread now, innermost last.
std::vector<std::vector<HWND>*>& RunningModalDisabled() {
  thread_local std::vector<std::vector<HWND>*> running;
  return running;
}

struct TDisabling {
  HWND Except;
  HWND SystemOwner;
  std::vector<HWND>* Disabled;
};

BOOL CALLBACK DisableForModalRun(HWND wnd, LPARAM data) {
  auto* d = reinterpret_cast<TDisabling*>(data);
  if (wnd == d->Except || wnd == d->SystemOwner || !IsWindowVisible(wnd) || !IsWindowEnabled(wnd)) return TRUE;
  EnableWindow(wnd, FALSE);
  d->Disabled->push_back(wnd);
  return TRUE;
}

} // namespace

TModalDisabledForms::TModalDisabledForms(const TCustomForm* except, HWND systemOwner)
    : FActive(GetActiveWindow()), FFocus(GetFocus()) {
  // Every top-level window of the thread, not only the forms: a floating
  // bar or a window the layer does not know would take clicks under the run.
  TDisabling d{except && except->HandleAllocated() ? except->Handle() : nullptr, systemOwner, &FDisabled};
  EnumThreadWindows(GetCurrentThreadId(), DisableForModalRun, reinterpret_cast<LPARAM>(&d));
  RunningModalDisabled().push_back(&FDisabled);
}

TModalDisabledForms::~TModalDisabledForms() {
  EnableAgain();
  if (FActive && IsWindow(FActive) && IsWindowVisible(FActive) && IsWindowEnabled(FActive) &&
      GetActiveWindow() != FActive)
    SetActiveWindow(FActive);
  // The activation alone does not bring the keys back: a window that was
  // disabled under the run, or that hid and showed again meanwhile, may have
  // no focused control of its own to hand them to.
  if (FFocus && FFocus != GetFocus() && IsWindow(FFocus) && IsWindowVisible(FFocus) && IsWindowEnabled(FFocus) &&
      GetAncestor(FFocus, GA_ROOT) == GetActiveWindow())
    SetFocus(FFocus);
}

void TModalDisabledForms::EnableAgain() {
  auto& running = RunningModalDisabled();
  running.erase(std::remove(running.begin(), running.end(), &FDisabled), running.end());
  for (HWND w : FDisabled)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  FDisabled.clear();
}

void TModalDisabledForms::Showing(HWND wnd) {
  for (std::vector<HWND>* disabled : RunningModalDisabled()) {
    auto at = std::find(disabled->begin(), disabled->end(), wnd);
    if (at == disabled->end()) continue;
    disabled->erase(at);
    EnableWindow(wnd, TRUE);
  }
}

bool TModalDisabledForms::Running() { return !RunningModalDisabled().empty(); }

TModalResult TCustomForm::ShowModal() {
  // Asked for again while it runs (from a window that takes input during
  // the run, such as the clipboard viewer): the running one is the answer to
  // use, brought to the front; this request has none of its own.
  // A run nested in it (a box it asked) keeps it disabled and stays in front.
  if (FModal && Visible()) {
    if (HandleAllocated() && IsWindowEnabled(Handle()))
      SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return mrNone;
  }
  if (Visible() || FModal || !Enabled()) throw EInvalidOperation("Cannot make a visible window modal");
  if (GetCapture()) SendMessageW(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  HWND active = GetActiveWindow();
  std::optional<TModalDisabledForms> disabled(std::in_place, this);
  auto restore = [&] { disabled.reset(); };
  // Owned by the form that opened it, so that it cannot fall behind it.
  TCustomForm* opener = nullptr;
  if (TWinControl* c = FindControl(active)) opener = GetParentForm(c);
  if (!opener || opener == this || !opener->Visible()) opener = Application->MainForm();
  if (FPopupMode == pmExplicit && FPopupParent) opener = FPopupParent;
  FModalOwner = opener && opener != this && opener->HandleAllocated() ? opener->Handle() : nullptr;
  TControlWatch alive(this);
  FModal = true;
  FModalResult = mrNone;
  TModalResult result = mrCancel;
  // A quit asks the form to close once; if it refuses, the loop goes on
  // waiting for messages, and the quit is passed on when the form closes so
  // that the outer loop ends too, with the code the quit carried.
  bool quitSeen = false;
  auto passQuitOn = [&] {
    if (quitSeen) PostQuitMessage(Application->ExitCode());
  };
  try {
    // Whatever disabled it before (a modal window that ran when it was last
    // shown, a system dialog), the window the user is to answer takes input.
    if (HandleAllocated() && !IsWindowEnabled(Handle())) EnableWindow(Handle(), TRUE);
    Show();
    for (;;) {
      if (!alive.Alive()) break;
      if (FModalResult == mrNone) Application->HandleMessage();
      if (!alive.Alive()) break;
      if (Application->Terminated() && !quitSeen) {
        quitSeen = true;
        if (FModalResult == mrNone) FModalResult = mrCancel;
      }
      if (FModalResult != mrNone) {
        CloseModal();
        if (!alive.Alive() || FModalResult != mrNone) break;
      }
    }
    if (alive.Alive()) {
      result = FModalResult;
      FModal = false;
      // The others take input again before this one goes, so that the
      // system hands the activation to one of them, not to a bystander.
      disabled->EnableAgain();
      Hide();
      FModalOwner = nullptr;
    }
  } catch (...) {
    if (alive.Alive()) {
      FModal = false;
      if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
      SetVisible(false);
      FModalOwner = nullptr;
    }
    restore();
    passQuitOn();
    throw;
  }
  restore();
  passQuitOn();
  return result;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (FActiveControl == control) return;
  if (control) {
    // The form itself may still be hidden: it is being prepared for showing.
    bool focusable = GetParentForm(control) == this && control != this;
    for (TControl* c = control; focusable && c != this; c = c->Parent())
      focusable = c->Visible() && c->Enabled();
    if (!focusable) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  FActiveControl = control;
  if (Active() && control && control->HandleAllocated()) ::SetFocus(control->Handle());
  else if (FActive && !control && HandleAllocated()) ::SetFocus(Handle());
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
  TWinControl* old = FFocusedControl;
  if (control != this) FActiveControl = control;
  if (old == control) {
    Screen->SetActiveControl(control);
    return true;
  }
  FFocusedControl = control;
  TControlWatch formAlive(this);
  TControlWatch newAlive(control);
  // CM_EXIT up the old chain to the first parent that also holds the new
  // control; CM_ENTER down the new chain from below that parent.
  if (old) {
    std::vector<TWinControl*> exits;
    for (TWinControl* p = old; p && p != this && !(control && p->ContainsControl(control)); p = p->Parent())
      exits.push_back(p);
    for (TWinControl* p : exits) {
      TControlWatch alive(p);
      if (!alive.Alive()) continue;
      p->Perform(CM_EXIT);
      if (!formAlive.Alive()) return false;
      if (FFocusedControl != control) return false; // an exit handler moved the focus
    }
  }
  if (control && newAlive.Alive()) {
    std::vector<TWinControl*> enters;
    for (TWinControl* p = control; p && p != this && !(old && p->ContainsControl(old)); p = p->Parent())
      enters.push_back(p);
    for (auto it = enters.rbegin(); it != enters.rend(); ++it) {
      TControlWatch alive(*it);
      (*it)->Perform(CM_ENTER);
      if (!formAlive.Alive()) return false;
      if (FFocusedControl != control) return false;
    }
  }
  Screen->SetActiveControl(control);
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  return formAlive.Alive() && newAlive.Alive();
}

void TCustomForm::ControlRemoved(TControl* control) {
  auto holds = [control](TWinControl* w) {
    for (TControl* c = w; c; c = c->Parent())
      if (c == control) return true;
    return false;
  };
  if (FActiveControl && holds(FActiveControl)) FActiveControl = nullptr;
  if (FFocusedControl && holds(FFocusedControl)) {
    FFocusedControl = nullptr;
    if (Screen->ActiveControl() && holds(Screen->ActiveControl())) Screen->SetActiveControl(nullptr);
  }
}

void TCustomForm::Activate() {
  FActive = true;
  Screen->SetActiveForm(this);
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  FActive = false;
  if (OnDeactivate) OnDeactivate(this);
}

int TCustomForm::AddShortCutHandler(TShortCutHandler handler) {
  FShortCutHandlers.push_back({FNextShortCutId, std::move(handler)});
  return FNextShortCutId++;
}

void TCustomForm::RemoveShortCutHandler(int id) {
  std::erase_if(FShortCutHandlers, [id](const TShortCutEntry& e) { return e.Id == id; });
}

bool TCustomForm::IsShortCut(TWMKey& msg) {
  bool handled = false;
  if (OnShortCut) OnShortCut(msg, handled);
  if (handled) return true;
  // A copy: a handler may add or remove handlers, or free the form.
  std::vector<TShortCutEntry> handlers = FShortCutHandlers;
  for (const TShortCutEntry& e : handlers)
    if (e.Handler(msg)) return true;
  // The action lists the form owns and those of the frames placed on it.
  TShortCut shortCut = ShortCut(msg.CharCode, KeyDataToShiftState(msg.KeyData));
  if (shortCut == 0) return false;
  TControlWatch alive(this);
  for (TActionList* list : FormActionLists(*this)) {
    if (!alive.Alive()) return false;
    if (list->IsShortCut(shortCut)) return true;
  }
  // Then the pop-up menus it owns.
  for (int i = 0; i < ComponentCount() && alive.Alive(); ++i)
    if (auto* menu = dynamic_cast<TMenu*>(Components(i)); menu && menu->IsShortCut(msg)) return true;
  return false;
}

bool TCustomForm::DialogKey(WORD key, TShiftState shift) {
  switch (key) {
  case VK_TAB:
    if (shift & (ssCtrl | ssAlt)) return false;
    SelectNext(FActiveControl, !(shift & ssShift), true);
    return true;
  case VK_LEFT:
  case VK_RIGHT:
  case VK_UP:
  case VK_DOWN:
    if (FActiveControl && FActiveControl->Parent()) {
      FActiveControl->Parent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
      return true;
    }
    return false;
  default:
    return false;
  }
}

void TCustomForm::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_CLOSE:
    Close();
    return;
  case WM_ACTIVATE: {
    bool activating = LoWord(msg.WParam) != WA_INACTIVE;
    TControlWatch alive(this);
    if (activating) {
      Activate();
      if (!alive.Alive()) return;
      if (FActiveControl && FActiveControl->HandleAllocated() && FActiveControl->CanFocus() &&
          !HIWORD(msg.WParam)) {
        ::SetFocus(FActiveControl->Handle());
        return;
      }
    } else {
      // Under Wine the X server's late word that a window of ours lost its
      // focus (the focus it had when it hid, handled only after the window
      // showed again) makes the desktop window the foreground: no program
      // took it, and the keys typed next would reach none. A form just put
      // in front takes it back; one that another program's window took from
      // it, or that lost it after settling on the screen, leaves it there.
      const HWND to = reinterpret_cast<HWND>(msg.LParam);
      if (FMayTakeForegroundBack && (!to || GetWindowThreadProcessId(to, nullptr) != GetCurrentThreadId()) &&
          GetTickCount() - FShownInFrontAt < LateFocusNoticeMs)
        PostMessageW(Handle(), CM_FOREGROUNDBACK, 0, 0);
      FMayTakeForegroundBack = false;
      Deactivate();
      if (!alive.Alive()) return;
    }
    DefaultHandler(msg);
    return;
  }
  case CM_FOREGROUNDBACK:
    // Posted: by now the reader or another program may have put a window in
    // front, and then that one stays.
    if (HandleAllocated() && Showing() && IsWindowVisible(Handle()) && IsWindowEnabled(Handle()) && NoProgramInFront())
      SetForegroundWindow(Handle());
    return;
  case WM_SETFOCUS:
    if (FActiveControl && FActiveControl != this && FActiveControl->HandleAllocated() && FActiveControl->CanFocus()) {
      ::SetFocus(FActiveControl->Handle());
      return;
    }
    break;
  case WM_ACTIVATEAPP:
    Application->DoActivate(msg.WParam != 0);
    break;
  case WM_SIZE:
    // The state follows the window, whoever changed it.
    if (Visible()) {
      if (msg.WParam == SIZE_MINIMIZED) FWindowState = wsMinimized;
      else if (msg.WParam == SIZE_MAXIMIZED) FWindowState = wsMaximized;
      else if (msg.WParam == SIZE_RESTORED) FWindowState = wsNormal;
    }
    break;
  case WM_DISPLAYCHANGE:
    DisplayModeChanged();
    FrameMetricsChanged();
    break;
  case WM_SYSCOLORCHANGE:
  case WM_SETTINGCHANGE:
  case WM_FONTCHANGE: {
    if (msg.Msg == WM_SETTINGCHANGE) FrameMetricsChanged();
    // The system tells top-level windows only: the controls hear it from
    // their form.
    UINT relayed = msg.Msg == WM_SYSCOLORCHANGE ? CM_SYSCOLORCHANGE
                   : msg.Msg == WM_SETTINGCHANGE ? CM_WININICHANGE
                                                 : CM_SYSFONTCHANGED;
    TControlWatch alive(this);
    Perform(relayed, msg.WParam, msg.LParam);
    if (alive.Alive()) DefaultHandler(msg);
    return;
  }
  case WM_THEMECHANGED: {
    FrameMetricsChanged();
    TControlWatch alive(this);
    DefaultHandler(msg);
    if (alive.Alive()) RelayToAllControls(this, msg);
    return;
  }
  case WM_SYSCOMMAND:
    // The main form's minimise and restore are the application's: its
    // window's hooks (the tray icon) see them, then Minimize or Restore.
    if (((msg.WParam & 0xFFF0) == SC_MINIMIZE || ((msg.WParam & 0xFFF0) == SC_RESTORE && IsIconic(Handle()))) &&
        Application->MainForm() == this && Application->Handle()) {
      msg.Result = SendMessageW(Application->Handle(), WM_SYSCOMMAND, msg.WParam, msg.LParam);
      return;
    }
    if ((msg.WParam & 0xFFF0) == SC_KEYMENU && Application->Handle() &&
        SendMessageW(Application->Handle(), CM_APPSYSCOMMAND, 0, reinterpret_cast<LPARAM>(&msg)) != 0)
      return;
    break;
  case CM_DIALOGKEY:
    if (DialogKey(static_cast<WORD>(msg.WParam), KeyDataToShiftState(msg.LParam))) {
      msg.Result = 1;
      return;
    }
    break;
  case CM_VISIBLECHANGED:
    VisibleChanged();
    return;
  case CM_SHOWINGCHANGED:
    // A form is activated when it shows, unless shown by ShowNoActivate.
    if (HandleAllocated()) {
      if (Showing()) {
        UpdateOwner();
        ApplyPosition();
        TModalDisabledForms::Showing(Handle());
        if (!IsWindowVisible(Handle())) FShownFrom = GetActiveWindow();
      } else if (GetActiveWindow() == Handle()) {
        // The system would hand the activation to the next window in the
        // stacking order, which may be a bystander that takes no keys (a
        // stay-on-top viewer, a shadow): the keys go back where they were
        // when this form showed.
        const HWND from = FShownFrom;
        if (from && from != Handle() && IsWindow(from) && IsWindowVisible(from) && IsWindowEnabled(from))
          SetActiveWindow(from);
      }
      // The window system's word already come in is taken first (a wait of
      // no time: under Wine the X driver handles its events there): a late
      // notice of this form's last hiding then finds it hidden, where it
      // takes nothing.
      if (Showing() && !FShowNoActivate) MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      ShowWindow(Handle(), !Showing()                    ? SW_HIDE
                           : FWindowState == wsMinimized ? (FShowNoActivate ? SW_SHOWMINNOACTIVE : SW_SHOWMINIMIZED)
                           : FWindowState == wsMaximized ? SW_SHOWMAXIMIZED
                           : FShowNoActivate             ? SW_SHOWNOACTIVATE
                                                         : SW_SHOW);
      FMayTakeForegroundBack = Showing() && GetActiveWindow() == Handle();
      if (FMayTakeForegroundBack) FShownInFrontAt = GetTickCount();
    }
    return;
  case WM_QUERYENDSESSION:
    // The session may end only when every form agrees (its settings saved).
    FEndSessionAsked = true;
    msg.Result = CloseQuery() ? 1 : 0;
    return;
  case WM_ENDSESSION: {
    // A session ended without asking (forced) still lets the form save.
    bool asked = FEndSessionAsked;
    FEndSessionAsked = false;
    TControlWatch alive(this);
    if (msg.WParam && !asked) CloseQuery();
    if (alive.Alive() && msg.WParam && Application->MainForm() == this) Application->Terminate();
    msg.Result = 0;
    return;
  }
  }
  TWinControl::HandleMessage(msg);
}

// ---- TForm ---------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TForm, TCustomForm) {}

TForm::TForm(TComponent* owner) : TCustomForm(owner) { Screen->FForms.push_back(this); }

// ---- TScreen -----------------------------------------------------------------------

namespace {
TScreen TheScreen;

TMonitor MonitorOf(HMONITOR m) {
  TMonitor r;
  if (!m) return r;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(m, &info)) return r;
  r.Handle = m;
  r.BoundsRect = Rect(info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom);
  r.WorkareaRect = Rect(info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom);
  r.Primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  return r;
}

BOOL CALLBACK CollectMonitor(HMONITOR m, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
  return TRUE;
}

std::vector<HMONITOR> AllMonitors() {
  std::vector<HMONITOR> list;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

DWORD MonitorFlag(TMonitorDefaultTo d) {
  return d == mdNull ? MONITOR_DEFAULTTONULL : d == mdPrimary ? MONITOR_DEFAULTTOPRIMARY : MONITOR_DEFAULTTONEAREST;
}

std::unique_ptr<TFont> FontFromLogFont(const LOGFONTW& lf) {
  auto font = std::make_unique<TFont>();
  if (HFONT h = CreateFontIndirectW(&lf)) font->SetHandle(h);
  return font;
}
} // namespace

TScreen* const Screen = &TheScreen;

TScreen::TScreen() = default;
TScreen::~TScreen() = default;

int TScreen::PixelsPerInch() const { return ScreenPixelsPerInch(); }
void TScreen::SetPixelsPerInch(int v) { SetScreenPixelsPerInch(v); }

void TScreen::SetCursor(TCursor v) {
  FCursor = v;
  POINT p{};
  if (v == crDefault) {
    // Let the window under the mouse choose again.
    GetCursorPos(&p);
    ::SetCursorPos(p.x, p.y);
  } else {
    ::SetCursor(Cursors(v));
  }
}

HCURSOR TScreen::Cursors(TCursor index) const {
  for (const auto& [i, c] : FCursors)
    if (i == index) return c;
  LPCWSTR id = nullptr;
  switch (index) {
  case crNone: return nullptr;
  case crDrag: return DragCursorHandle(false);
  case crMultiDrag: return DragCursorHandle(true);
  case crCross: id = IDC_CROSS; break;
  case crIBeam: id = IDC_IBEAM; break;
  case crSizeNESW: id = IDC_SIZENESW; break;
  case crSizeNS: case crVSplit: id = IDC_SIZENS; break;
  case crSizeNWSE: id = IDC_SIZENWSE; break;
  case crSizeWE: case crHSplit: id = IDC_SIZEWE; break;
  case crUpArrow: id = IDC_UPARROW; break;
  case crHourGlass: id = IDC_WAIT; break;
  case crNo: case crNoDrop: id = IDC_NO; break;
  case crAppStart: id = IDC_APPSTARTING; break;
  case crHelp: id = IDC_HELP; break;
  case crHandPoint: id = IDC_HAND; break;
  case crSizeAll: id = IDC_SIZEALL; break;
  default: id = IDC_ARROW; break;
  }
  for (const auto& [i, c] : FSystemCursors)
    if (i == id) return c;
  HCURSOR cursor = LoadCursorW(nullptr, id);
  if (cursor) FSystemCursors.emplace_back(id, cursor);
  return cursor;
}

void TScreen::SetCursors(TCursor index, HCURSOR cursor) {
  for (auto& [i, c] : FCursors)
    if (i == index) {
      c = cursor;
      return;
    }
  FCursors.emplace_back(index, cursor);
}

const std::vector<std::string>& TScreen::Fonts() { return ScreenFontNames(); }

TFont* TScreen::HintFont() {
  if (!FHintFont) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0))
      FHintFont = FontFromLogFont(m.lfStatusFont);
    else
      FHintFont = std::make_unique<TFont>();
    FHintFont->SetColor(clInfoText);
  }
  return FHintFont.get();
}

TFont* TScreen::MenuFont() {
  if (!FMenuFont) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0))
      FMenuFont = FontFromLogFont(m.lfMenuFont);
    else
      FMenuFont = std::make_unique<TFont>();
  }
  return FMenuFont.get();
}

TFont* TScreen::IconFont() {
  if (!FIconFont) {
    LOGFONTW lf{};
    if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0))
      FIconFont = FontFromLogFont(lf);
    else
      FIconFont = std::make_unique<TFont>();
  }
  return FIconFont.get();
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

TRect TScreen::DesktopRect() const {
  return Bounds(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TRect TScreen::WorkAreaRect() const {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return Rect(r.left, r.top, r.right, r.bottom);
}

int TScreen::MonitorCount() const { return static_cast<int>(AllMonitors().size()); }

TMonitor TScreen::Monitors(int index) const {
  std::vector<HMONITOR> list = AllMonitors();
  if (index < 0 || index >= static_cast<int>(list.size())) throw EListError("List index out of bounds (%d)", {index});
  TMonitor m = MonitorOf(list[static_cast<size_t>(index)]);
  m.MonitorNum = index;
  return m;
}

TMonitor TScreen::MonitorFromPoint(TPoint p, TMonitorDefaultTo defaultTo) const {
  return MonitorOf(::MonitorFromPoint(POINT{p.X, p.Y}, MonitorFlag(defaultTo)));
}

TMonitor TScreen::MonitorFromRect(const TRect& r, TMonitorDefaultTo defaultTo) const {
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  return MonitorOf(::MonitorFromRect(&rc, MonitorFlag(defaultTo)));
}

TMonitor TScreen::MonitorFromWindow(HWND wnd, TMonitorDefaultTo defaultTo) const {
  return MonitorOf(::MonitorFromWindow(wnd, MonitorFlag(defaultTo)));
}

TCustomForm* TScreen::CustomForms(int index) const {
  if (index < 0 || index >= CustomFormCount()) throw EListError("List index out of bounds (%d)", {index});
  return FCustomForms[static_cast<size_t>(index)];
}

TForm* TScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount()) throw EListError("List index out of bounds (%d)", {index});
  return FForms[static_cast<size_t>(index)];
}

void TScreen::AddForm(TCustomForm* form) { FCustomForms.push_back(form); }

void TScreen::RemoveForm(TCustomForm* form) {
  std::erase(FCustomForms, form);
  std::erase_if(FForms, [form](TForm* f) { return static_cast<TCustomForm*>(f) == form; });
  if (FActiveCustomForm == form) {
    FActiveCustomForm = nullptr;
    FActiveForm = nullptr;
    FActiveControl = nullptr;
  }
}

void TScreen::SetActiveForm(TCustomForm* form) {
  if (FActiveCustomForm == form) return;
  FActiveCustomForm = form;
  FActiveForm = nullptr;
  for (TForm* f : FForms)
    if (f == form) FActiveForm = f;
  // The most recently active form first.
  auto it = std::find(FCustomForms.begin(), FCustomForms.end(), form);
  if (it != FCustomForms.end()) std::rotate(FCustomForms.begin(), it, it + 1);
  if (OnActiveFormChange) OnActiveFormChange(nullptr);
}

void TScreen::SetActiveControl(TWinControl* control) {
  if (FActiveControl == control) return;
  FActiveControl = control;
  if (OnActiveControlChange) OnActiveControlChange(nullptr);
}
