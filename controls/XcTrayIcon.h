// The notification-area icon: tip, mouse actions turned into events, menus
// and hiding or restoring the application, animation from an image list,
// balloon tips, and the icon added again when the task bar is re-created.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "controls/XcBase.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Win.h"

#include <shellapi.h>

enum TTrayVisibility {
  tvVisibleTaskBar,
  tvVisibleTaskList,
  tvAutoHide,
  tvAutoHideIcon,
  tvVisibleDesign,
  tvRestoreClick,
  tvRestoreDbClick,
  tvMinimizeClick,
  tvMinimizeDbClick
};
using TTrayVisibilities = uint32_t;
constexpr TTrayVisibilities TrayFlag(TTrayVisibility v) { return 1u << v; }
constexpr TTrayVisibilities DefaultTrayVisibility =
    TrayFlag(tvVisibleTaskBar) | TrayFlag(tvVisibleTaskList) | TrayFlag(tvAutoHide);

// The record size the shell is told: the record as compiled for this target
// (pointer-sized handles make it larger on 64-bit), in its version 1 layout
// before shell 5.0 and its version 2 layout (balloons, interface version)
// from 5.0 on.
DWORD XcNotifyIconDataSize(uint32_t shellVersion);

// Tests replace the shell call (and the shell version; 0 gives the real one).
using TXcShellNotify = std::function<BOOL(DWORD message, NOTIFYICONDATAW& data)>;
void SetXcShellNotifyOverride(TXcShellNotify notify);
void SetXcTrayShellVersionOverride(uint32_t version);

class TXcTrayIcon : public TXcComponent {
public:
  LEXARO_CLASS_NAME(TXcTrayIcon)
  explicit TXcTrayIcon(TComponent* owner);
  ~TXcTrayIcon() override;

  static constexpr UINT CallbackMessage = WM_USER + 1;

  bool Active() const { return FActive; }
  void SetActive(bool value);
  bool Animated() const { return FAnimated; }
  void SetAnimated(bool value);
  TIcon* Icon() const { return FIcon.get(); }
  void SetIcon(const TIcon& value);
  int IconIndex() const { return FIconIndex; }
  void SetIconIndex(int value);
  TCustomImageList* Icons() const { return FIcons; }
  void SetIcons(TCustomImageList* value);
  // As the shell will show it: an old shell's tip has no line breaks.
  std::string Hint() const;
  void SetHint(const std::string& value);
  TPopupMenu* DropDownMenu() const { return FDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* value);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* value);
  uint32_t Delay() const { return FDelay; }
  void SetDelay(uint32_t value);
  bool Snap() const { return FSnap; }
  void SetSnap(bool value) { FSnap = value; }
  TTrayVisibilities Visibility() const { return FVisibility; }
  void SetVisibility(TTrayVisibilities value);

  std::function<void(TObject* sender, int imageIndex)> OnAnimate;
  TMouseEvent OnClick;
  TMouseEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnBalloonShow;
  TNotifyEvent OnBalloonHide;
  TNotifyEvent OnBalloonClick;
  std::function<void(TObject* sender, TPoint mousePos, bool& handled)> OnContextPopup;

  // Kind 0 none, 1 error, 2 information, 3 warning.
  void ShowBalloonTip(const std::string& title, const std::string& text, int kind, uint32_t timeoutMs,
                      bool cancelPrevious);
  void HideBalloonTip();
  void HideApplication();
  void ShowApplication();

  // Whether the icon is in the notification area now.
  bool Added() const { return FAdded; }
  // The window that hears the shell's callbacks and the timers.
  HWND WindowHandle() const { return FWindow; }
  // The record as last passed to the shell.
  const NOTIFYICONDATAW& IconData() const { return FData; }
  // Whether the process is registered as hidden from the task list.
  bool TaskListHidden() const { return FTaskListHidden; }
  // The application counts as visible while the main form's window shows.
  static bool ApplicationVisible();
  static bool ApplicationMinimized();

protected:
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  void WndProc(TMessage& msg);
  void HandleCallback(TMessage& msg);
  void MouseUp(TMouseButton button, TShiftState shift, TPoint pos);
  void DoubleClick(TMouseButton button, TShiftState shift, TPoint pos);
  void PerformClick();
  void ContextMenu(TPoint pos);
  void ShowMenu(TPopupMenu* menu, TPoint pos);
  bool Notify(DWORD message, UINT flags);
  void ShowIcon();
  void RemoveIcon();
  void UpdateIcon();
  void SendTip();
  void StartAnimation();
  void StopAnimation();
  void AnimationStep();
  void HookMainWindow();
  void UnhookMainWindow();
  void SetTaskListHidden(bool hidden);
  bool OldShell() const;
  HICON CurrentIconHandle();

  bool FActive = false;
  bool FLoadedActive = false;
  bool FAnimated = false;
  std::unique_ptr<TIcon> FIcon;
  std::unique_ptr<TIcon> FCurrentIcon;
  int FIconIndex = 0;
  TCustomImageList* FIcons = nullptr;
  std::string FHint;
  TPopupMenu* FDropDownMenu = nullptr;
  TPopupMenu* FPopupMenu = nullptr;
  uint32_t FDelay = 100;
  bool FSnap = false;
  TTrayVisibilities FVisibility = DefaultTrayVisibility;

  NOTIFYICONDATAW FData{};
  HWND FWindow = nullptr;
  UINT FTaskbarCreated = 0;
  int FHookId = 0;
  bool FAdded = false;
  bool FAnimating = false;
  bool FTipChanged = false;
  bool FClickPending = false;
  bool FHiddenAtStart = false;
  bool FButtonDown = false;
  TMouseButton FClickButton = mbLeft;
  TShiftState FClickShift = 0;
  TPoint FClickPos{};
  int FBalloonCount = 0;
  time_t FBalloonTime = 0;
  uint32_t FBalloonSeconds = 0;
  bool FTaskListHidden = false;
};
