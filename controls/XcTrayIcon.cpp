/*
 * Keeps an icon in the task bar's notification area by way of a utility window that receives the
 * shell's callbacks and the timers. One shell record, FData, is shared by the senders: they set
 * their fields and then call Notify. FActive says that the icon is wanted, FAdded that it has been
 * put up; they differ while the icon stays away because the application is visible. Callbacks run
 * from WndProc through HandleCallback to the events, the menus, and HideApplication or
 * ShowApplication, which also keep FVisibility in step.
 */
#include "controls/XcTrayIcon.h"

#include <algorithm>
#include <cstddef>

#include "controls/XcUtils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr UINT_PTR AnimationTimer = 1;
constexpr UINT_PTR BalloonTimer = 2;
constexpr UINT_PTR ClickTimer = 3;
// Major version 5 in the high word, 0x00050000, so a version with a lower major number compares
// below it.
constexpr uint32_t Shell5 = 5u << 16;

TXcShellNotify& ShellNotifyOverride() {
  static TXcShellNotify notify;
  return notify;
}
uint32_t ShellVersionOverride = 0;

uint32_t TrayShellVersion() { return ShellVersionOverride ? ShellVersionOverride : ShellVersion(); }

// Copies text into a fixed field, cut to fit with its terminator.
template <size_t N>
void CopyField(WCHAR (&field)[N], const std::wstring& text, size_t maxChars) {
  // The terminator takes one place of the field: a 200-character hint in the 128-character szTip
  // is cut to 127, or to 63 where the caller passes the old shell's limit.
  const size_t n = std::min({text.size(), maxChars, N - 1});
  std::copy_n(text.data(), n, field);
  field[n] = L'\0';
}

TShiftState CurrentShiftState() {
  TShiftState s = KeyboardStateToShiftState();
  // GetKeyState returns a negative number while the key is down, since the down state is its top
  // bit.
  if (GetKeyState(VK_LBUTTON) < 0) s |= ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0) s |= ssRight;
  if (GetKeyState(VK_MBUTTON) < 0) s |= ssMiddle;
  return s;
}

HWND MainFormWindow() {
  TCustomForm* main = Application->MainForm();
  return main && main->HandleAllocated() ? main->Handle() : nullptr;
}

} // namespace

DWORD XcNotifyIconDataSize(uint32_t shellVersion) {
  // The sizes of the record as compiled here, not the 32-bit figures: a
  // 64-bit record holds 8-byte handles, and the shell rejects or misreads a
  // record whose stated size does not match its layout.
  return shellVersion < Shell5 ? NOTIFYICONDATAW_V1_SIZE : NOTIFYICONDATAW_V2_SIZE;
}

void SetXcShellNotifyOverride(TXcShellNotify notify) { ShellNotifyOverride() = std::move(notify); }
void SetXcTrayShellVersionOverride(uint32_t version) { ShellVersionOverride = version; }

TXcTrayIcon::TXcTrayIcon(TComponent* owner)
    : TXcComponent(owner), FIcon(std::make_unique<TIcon>()), FCurrentIcon(std::make_unique<TIcon>()) {
  FWindow = CreateUtilityWindow(L"", XcWindowMethod<TXcTrayIcon, &TXcTrayIcon::WndProc>(this));
  FTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
}

TXcTrayIcon::~TXcTrayIcon() {
  // The timers and the removal of the icon all use FWindow, so the window is destroyed last. The
  // animation timer needs no line here, as SetActive(false) stops it.
  KillTimer(FWindow, ClickTimer);
  KillTimer(FWindow, BalloonTimer);
  SetActive(false);
  // A program that keeps running without its icon should not stay hidden
  // from the task list, where the user could no longer find it.
  SetTaskListHidden(false);
  if (FIcons) FIcons->RemoveFreeNotification(this);
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  if (FDropDownMenu) FDropDownMenu->RemoveFreeNotification(this);
  DestroyUtilityWindow(FWindow);
}

bool TXcTrayIcon::OldShell() const { return TrayShellVersion() < Shell5; }

bool TXcTrayIcon::ApplicationVisible() {
  HWND main = MainFormWindow();
  return main && IsWindowVisible(main);
}

bool TXcTrayIcon::ApplicationMinimized() {
  HWND main = MainFormWindow();
  return Application->Minimized() || (main && IsIconic(main));
}

bool TXcTrayIcon::Notify(DWORD message, UINT flags) {
  FData.uFlags = flags;
  if (ShellNotifyOverride()) return ShellNotifyOverride()(message, FData) != FALSE;
  const auto notify = Shell32Api().Shell_NotifyIconW;
  return notify && notify(message, &FData) != FALSE;
}

void TXcTrayIcon::SetActive(bool value) {
  // While the form is being read the value is only remembered; Loaded applies it once the other
  // properties are in place.
  if (ComponentState() & csLoading) {
    FLoadedActive = value;
    return;
  }
  if (value == FActive) return;
  FActive = value;
  if (value) {
    FData = NOTIFYICONDATAW{};
    FData.cbSize = XcNotifyIconDataSize(TrayShellVersion());
    FData.hWnd = FWindow;
    FData.uID = 1;
    FData.uCallbackMessage = CallbackMessage;
    // FAdded is still false here, so UpdateIcon and SendTip only fill the record, and ShowIcon
    // sends icon, hint and callback message together in one NIM_ADD. FTipChanged is forced because
    // the record has just been cleared.
    UpdateIcon();
    FTipChanged = true;
    SendTip();
    HookMainWindow();
    ShowIcon();
  } else {
    StopAnimation();
    UnhookMainWindow();
    RemoveIcon();
  }
}

void TXcTrayIcon::ShowIcon() {
  if (FAdded || !FActive) return;
  // A program started hidden counts as not visible whatever its window says, so its icon is shown
  // even with tvAutoHideIcon.
  const bool appVisible = !FHiddenAtStart && ApplicationVisible() && !ApplicationMinimized();
  if ((FVisibility & TrayFlag(tvAutoHideIcon)) && appVisible) return;
  // Set before StartAnimation is reached, which refuses to run without it.
  FAdded = true;
  Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  if (!OldShell()) {
    FData.uVersion = NOTIFYICON_VERSION;
    Notify(NIM_SETVERSION, 0);
  }
  if (FAnimated) StartAnimation();
}

void TXcTrayIcon::RemoveIcon() {
  if (!FAdded) return;
  FAdded = false;
  StopAnimation();
  Notify(NIM_DELETE, 0);
}

HICON TXcTrayIcon::CurrentIconHandle() { return FCurrentIcon->Handle(); }

void TXcTrayIcon::UpdateIcon() {
  if (ComponentState() & csLoading) return;
  // The image list wins if the index is within it, then the component's own icon if it has one,
  // then the application's icon. An index of -1 therefore selects the single icon.
  if (FIcons && FIconIndex >= 0 && FIconIndex < FIcons->Count())
    FIcons->GetIcon(FIconIndex, *FCurrentIcon);
  else if (!FIcon->Empty())
    FCurrentIcon->Assign(*FIcon);
  else
    FCurrentIcon->Assign(*Application->Icon());
  FData.hIcon = CurrentIconHandle();
  if (FAdded) Notify(NIM_MODIFY, NIF_ICON);
}

void TXcTrayIcon::SetIcon(const TIcon& value) {
  FIcon->Assign(value);
  if (FActive) UpdateIcon();
}

void TXcTrayIcon::SetIconIndex(int value) {
  FIconIndex = value;
  if (FActive) UpdateIcon();
}

void TXcTrayIcon::SetIcons(TCustomImageList* value) {
  if (value == FIcons) return;
  if (FIcons) FIcons->RemoveFreeNotification(this);
  FIcons = value;
  if (FIcons) FIcons->FreeNotification(this);
  if (FActive) UpdateIcon();
}

void TXcTrayIcon::SetDropDownMenu(TPopupMenu* value) {
  if (value == FDropDownMenu) return;
  if (FDropDownMenu) FDropDownMenu->RemoveFreeNotification(this);
  FDropDownMenu = value;
  if (value) value->FreeNotification(this);
}

void TXcTrayIcon::SetPopupMenu(TPopupMenu* value) {
  if (value == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = value;
  if (value) value->FreeNotification(this);
}

void TXcTrayIcon::Notification(TComponent* component, TOperation operation) {
  TXcComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FPopupMenu) FPopupMenu = nullptr;
  if (component == FDropDownMenu) FDropDownMenu = nullptr;
  // FIcons is cleared before UpdateIcon, which would otherwise read the list that is going away;
  // the icon then falls back to FIcon or the application's.
  if (component == FIcons) {
    FIcons = nullptr;
    if (FActive) UpdateIcon();
  }
}

// The hint is kept as given and fitted to the shell only when read or sent:
// the shell's version is read from its library file, which costs a few
// milliseconds, and the program sets the hint at start whether or not the
// icon is ever shown.
std::string TXcTrayIcon::Hint() const { return OldShell() ? ReplaceAll(FHint, "\r\n", " - ") : FHint; }

void TXcTrayIcon::SetHint(const std::string& value) {
  if (value == FHint) return;
  FHint = value;
  FTipChanged = true;
}

// Called on each mouse move over the icon, so a hint changed in the meantime reaches the shell
// just when it is about to be seen. Without a change it returns at once.
void TXcTrayIcon::SendTip() {
  if (!FTipChanged) return;
  FTipChanged = false;
  CopyField(FData.szTip, AnsiToWide(GetShortHint(Hint())), OldShell() ? 63 : 127);
  if (FAdded) Notify(NIM_MODIFY, NIF_TIP);
}

void TXcTrayIcon::SetDelay(uint32_t value) {
  // A running timer keeps its old interval, and StartAnimation does nothing while FAnimating is
  // set, so the timer is stopped before the new delay is used.
  StopAnimation();
  FDelay = value;
  if (FAnimated) StartAnimation();
}

void TXcTrayIcon::SetAnimated(bool value) {
  FAnimated = value;
  if (value)
    StartAnimation();
  else
    StopAnimation();
}

void TXcTrayIcon::StartAnimation() {
  if (!FAdded || FAnimating) return;
  FAnimating = SetTimer(FWindow, AnimationTimer, FDelay, nullptr) != 0;
}

void TXcTrayIcon::StopAnimation() {
  if (!FAnimating) return;
  FAnimating = false;
  KillTimer(FWindow, AnimationTimer);
}

void TXcTrayIcon::AnimationStep() {
  if (!FAdded || !FIcons || FIcons->Count() == 0) return;
  // Wraps round at the end: with four images, index 3 is followed by 0. A negative index starts at
  // 0. SetIconIndex passes the new picture to the shell.
  SetIconIndex(FIconIndex < 0 ? 0 : (FIconIndex + 1) % FIcons->Count());
  if (OnAnimate) OnAnimate(this, FIconIndex);
}

void TXcTrayIcon::HookMainWindow() {
  if (FHookId) return;
  FHookId = Application->HookMainWindow([this](TMessage& msg) {
    // The system uses the low four bits of the command itself, so they are masked off: 0xF022
    // becomes 0xF020, SC_MINIMIZE. The hook returns false, which leaves the message to its normal
    // handling after the application has been hidden.
    if (msg.Msg == WM_SYSCOMMAND && (msg.WParam & 0xFFF0) == SC_MINIMIZE && (FVisibility & TrayFlag(tvAutoHide)) &&
        FActive)
      HideApplication();
    return false;
  });
}

void TXcTrayIcon::UnhookMainWindow() {
  if (!FHookId) return;
  Application->UnhookMainWindow(FHookId);
  FHookId = 0;
}

void TXcTrayIcon::HideApplication() {
  HWND main = MainFormWindow();
  if (!FHiddenAtStart && ApplicationVisible()) {
    Application->Minimize();
    if (FSnap && Application->MainForm()) {
      Application->MainForm()->Hide();
      Application->SetShowMainForm(false);
    }
  }
  // The main form carries the task-bar button: a hidden window has none.
  if (main) ShowWindow(main, SW_HIDE);
  FVisibility &= ~TrayFlag(tvVisibleTaskBar);
  // Must follow the hiding of the window, because ShowIcon refuses under tvAutoHideIcon while the
  // application is visible and not minimized.
  if (FVisibility & TrayFlag(tvAutoHideIcon)) ShowIcon();
}

void TXcTrayIcon::ShowApplication() {
  // Ends the hidden start: the application is put into the minimized state first, so that Restore
  // below has something to restore, and its main form is allowed to show again.
  if (FHiddenAtStart) {
    FHiddenAtStart = false;
    Application->Minimize();
    Application->SetShowMainForm(true);
  }
  FVisibility |= TrayFlag(tvVisibleTaskBar);
  if (HWND main = MainFormWindow()) ShowWindow(main, SW_SHOWMINNOACTIVE);
  Application->Restore();
  if (TCustomForm* main = Application->MainForm()) main->Show();
  if (FVisibility & TrayFlag(tvAutoHideIcon)) RemoveIcon();
}

void TXcTrayIcon::SetVisibility(TTrayVisibilities value) {
  if (value == FVisibility) return;
  // Both differences are taken before FVisibility changes, since HideApplication and
  // ShowApplication alter tvVisibleTaskBar themselves. While inactive the new set is only stored.
  const TTrayVisibilities added = value & ~FVisibility;
  const TTrayVisibilities removed = FVisibility & ~value;
  FVisibility = value;
  if (!FActive) return;
  SetTaskListHidden(!(value & TrayFlag(tvVisibleTaskList)));
  if ((added & TrayFlag(tvAutoHide)) && !ApplicationVisible()) HideApplication();
  if (added & TrayFlag(tvVisibleTaskBar))
    ShowApplication();
  else if (removed & TrayFlag(tvVisibleTaskBar))
    HideApplication();
  if ((added & TrayFlag(tvAutoHideIcon)) && !ApplicationMinimized()) RemoveIcon();
  if ((removed & TrayFlag(tvAutoHideIcon)) && !ApplicationMinimized()) ShowIcon();
}

void TXcTrayIcon::Loaded() {
  // The inherited call comes first: as long as csLoading is set, UpdateIcon returns at once and
  // SetActive merely stores its value.
  TXcComponent::Loaded();
  UpdateIcon();
  if (!FLoadedActive) return;
  SetActive(true);
  if (!(FVisibility & TrayFlag(tvVisibleTaskBar))) {
    Application->SetShowMainForm(false);
    if (HWND main = MainFormWindow()) ShowWindow(main, SW_HIDE);
    FHiddenAtStart = true;
  }
  if (!(FVisibility & TrayFlag(tvVisibleTaskList))) SetTaskListHidden(true);
}

void TXcTrayIcon::SetTaskListHidden(bool hidden) {
  if (hidden == FTaskListHidden) return;
  auto registerService = Kernel32Api().RegisterServiceProcess;
  // Where the system does not offer this function nothing happens, and FTaskListHidden keeps its
  // value because the state has not changed.
  if (!registerService) return;
  FTaskListHidden = hidden;
  registerService(GetCurrentProcessId(), hidden ? 1 : 0);
}

void TXcTrayIcon::ShowBalloonTip(const std::string& title, const std::string& text, int kind, uint32_t timeoutMs,
                                 bool cancelPrevious) {
  if (OldShell()) return;
  FBalloonTime = time(nullptr);
  FBalloonSeconds = timeoutMs / 1000;
  // Must come before the texts are copied, because taking down the earlier balloons writes empty
  // texts into the same record.
  if (cancelPrevious) HideBalloonTip();
  CopyField(FData.szInfoTitle, AnsiToWide(title), 63);
  CopyField(FData.szInfo, AnsiToWide(text), 255);
  FData.uTimeout = timeoutMs;
  static const DWORD Kinds[] = {NIIF_NONE, NIIF_ERROR, NIIF_INFO, NIIF_WARNING};
  FData.dwInfoFlags = kind >= 0 && kind <= 3 ? Kinds[kind] : NIIF_NONE;
  Notify(NIM_MODIFY, NIF_INFO);
  // An empty title and text take a balloon down instead of showing one, so such a call lowers the
  // count, not below 0, and starts no timer.
  const bool shown = !title.empty() || !text.empty();
  if (shown)
    ++FBalloonCount;
  else
    FBalloonCount = std::max(0, FBalloonCount - 1);
  // The shell holds short timeouts to a minimum of about ten seconds, so a shorter one, such as
  // 3000 ms, is kept by a timer of our own.
  if (timeoutMs < 10000 && shown) SetTimer(FWindow, BalloonTimer, timeoutMs, nullptr);
  if (OnBalloonShow) OnBalloonShow(this);
}

void TXcTrayIcon::HideBalloonTip() {
  if (FBalloonCount < 0) return;
  // Sends one empty record more than there are counted balloons: with a count of 2 it sends three,
  // and the count goes 2, 1, 0, 0. The loop's start is fixed beforehand, so the falling count does
  // not shorten it. Passing false for cancelPrevious keeps the two methods from calling each other
  // without end.
  for (int i = FBalloonCount + 1; i > 0; --i) ShowBalloonTip("", "", 0, 5000, false);
}

void TXcTrayIcon::WndProc(TMessage& msg) {
  // The number is registered at run time, so it cannot be a case label. It is 0 if registration
  // failed, and the second test then keeps WM_NULL, which ShowMenu posts, from being taken for it.
  if (msg.Msg == FTaskbarCreated && FTaskbarCreated) {
    // The shell forgot every icon with its old task bar.
    if (FAdded) {
      // RemoveIcon clears FAdded; without that ShowIcon would return at once and the new task bar
      // would stay without the icon.
      RemoveIcon();
      ShowIcon();
    }
    return;
  }
  switch (msg.Msg) {
  case WM_QUERYENDSESSION:
    msg.Result = 1;
    return;
  case WM_ENDSESSION:
    // WParam is zero when the session is not ending after all, and the icon then stays.
    if (msg.WParam) RemoveIcon();
    return;
  case WM_TIMER:
    switch (msg.WParam) {
    case AnimationTimer: AnimationStep(); return;
    case BalloonTimer:
      KillTimer(FWindow, BalloonTimer);
      HideBalloonTip();
      return;
    case ClickTimer: PerformClick(); return;
    }
    break;
  case CallbackMessage: HandleCallback(msg); return;
  }
  msg.Result = DefWindowProcW(FWindow, msg.Msg, msg.WParam, msg.LParam);
}

void TXcTrayIcon::HandleCallback(TMessage& msg) {
  POINT p{};
  // The callback carries only the event, in the low word of LParam, so the cursor position and the
  // key state are read here.
  GetCursorPos(&p);
  const TPoint pos{p.x, p.y};
  const TShiftState shift = CurrentShiftState();
  const UINT event = LOWORD(msg.LParam);
  switch (event) {
  case WM_CONTEXTMENU:
  case NIN_KEYSELECT: ContextMenu(pos); return;
  case WM_MOUSEMOVE:
    SendTip();
    if (OnMouseMove) OnMouseMove(this, shift, pos.X, pos.Y);
    return;
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
    FButtonDown = true;
    if (OnMouseDown)
      OnMouseDown(this, event == WM_LBUTTONDOWN ? mbLeft : event == WM_RBUTTONDOWN ? mbRight : mbMiddle, shift, pos.X,
                  pos.Y);
    return;
  case WM_LBUTTONUP: MouseUp(mbLeft, shift, pos); return;
  case WM_RBUTTONUP: MouseUp(mbRight, shift, pos); return;
  case WM_MBUTTONUP: MouseUp(mbMiddle, shift, pos); return;
  case WM_LBUTTONDBLCLK: DoubleClick(mbLeft, shift, pos); return;
  case WM_RBUTTONDBLCLK: DoubleClick(mbRight, shift, pos); return;
  case WM_MBUTTONDBLCLK: DoubleClick(mbMiddle, shift, pos); return;
  case NIN_BALLOONHIDE:
    // An exception from the handler is dropped here, so the message still gets its result.
    try {
      if (OnBalloonHide) OnBalloonHide(this);
    } catch (...) {
    }
    msg.Result = 1;
    return;
  case NIN_BALLOONTIMEOUT:
    // The comparison is strict and in whole seconds: with FBalloonSeconds at 5, five elapsed
    // seconds leave the balloon and six hide it.
    if (static_cast<uint64_t>(time(nullptr) - FBalloonTime) > FBalloonSeconds) HideBalloonTip();
    msg.Result = 1;
    return;
  case NIN_BALLOONUSERCLICK:
    try {
      if (OnBalloonClick) OnBalloonClick(this);
    } catch (...) {
    }
    msg.Result = 1;
    HideBalloonTip();
    return;
  }
}

void TXcTrayIcon::MouseUp(TMouseButton button, TShiftState shift, TPoint pos) {
  // A click needs a press seen before it. The second release of a double click has none, as the
  // second press arrives as a double-click message that does not set FButtonDown, so it starts no
  // new click.
  if (FButtonDown) {
    FButtonDown = false;
    const TTrayVisibilities clicks = TrayFlag(tvRestoreClick) | TrayFlag(tvMinimizeClick);
    if (OnClick || (button == mbLeft && (FDropDownMenu || (FVisibility & clicks)))) {
      FClickButton = button;
      FClickShift = shift;
      FClickPos = pos;
      if (!FClickPending) {
        FClickPending = true;
        // The click waits for the double-click time, so that a double click can still cancel it.
        // It is scheduled only if there is a handler, or a menu or visibility option for the left
        // button.
        SetTimer(FWindow, ClickTimer, GetDoubleClickTime(), nullptr);
      }
    }
  }
  if (OnMouseUp) OnMouseUp(this, button, shift, pos.X, pos.Y);
  if (button == mbRight && OldShell()) ContextMenu(pos);
}

void TXcTrayIcon::PerformClick() {
  KillTimer(FWindow, ClickTimer);
  // A timer message may already be queued when DoubleClick cancels the click; the flag stops it
  // here. The timer is killed above because it would otherwise fire again.
  if (!FClickPending) return;
  FClickPending = false;
  if (OnClick) OnClick(this, FClickButton, FClickShift, FClickPos.X, FClickPos.Y);
  if (FClickButton != mbLeft) return;
  if (FDropDownMenu) ShowMenu(FDropDownMenu, FClickPos);
  // Read after the event and the menu have run, since either may have shown or hidden the
  // application.
  const bool visible = ApplicationVisible();
  if (visible && (FVisibility & TrayFlag(tvMinimizeClick)))
    HideApplication();
  else if (!visible && (FVisibility & TrayFlag(tvRestoreClick)))
    ShowApplication();
}

void TXcTrayIcon::DoubleClick(TMouseButton button, TShiftState shift, TPoint pos) {
  KillTimer(FWindow, ClickTimer);
  FClickPending = false;
  // A handler replaces the whole default action: neither the menu's default item nor the
  // visibility options are then used.
  if (OnDblClick) {
    OnDblClick(this, button, shift, pos.X, pos.Y);
    return;
  }
  if (button != mbLeft) return;
  if (FPopupMenu) {
    TMenuItem* items = FPopupMenu->Items();
    for (int i = 0; i < items->Count(); ++i)
      if (items->Items(i)->Default()) {
        items->Items(i)->Click();
        break;
      }
  }
  const bool visible = ApplicationVisible();
  if (visible && (FVisibility & TrayFlag(tvMinimizeDbClick)))
    HideApplication();
  else if (!visible && (FVisibility & TrayFlag(tvRestoreDbClick)))
    ShowApplication();
}

void TXcTrayIcon::ContextMenu(TPoint pos) {
  bool handled = false;
  // The handler can set handled to keep the popup menu from opening.
  if (OnContextPopup) OnContextPopup(this, pos, handled);
  if (!handled && FPopupMenu) ShowMenu(FPopupMenu, pos);
}

void TXcTrayIcon::ShowMenu(TPopupMenu* menu, TPoint pos) {
  // The menu closes on a click elsewhere only when its owner is in front;
  // the empty message afterwards lets the shell take the focus back.
  SetForegroundWindow(FWindow);
  menu->Popup(pos.X, pos.Y);
  PostMessageW(FWindow, WM_NULL, 0, 0);
}
