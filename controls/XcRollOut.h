// A collapsible panel: a strip button along its top or left edge toggles
// between an expanded size that shows the children and a collapsed size that
// shows little more than the button. Each state keeps its own size, so a
// size the user gave survives collapsing. Panels of one group on a parent
// collapse when another of the group expands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/XcBase.h"
#include "platform/gui/ImageLists.h"

enum TXcPlacement { plTop, plLeft };

// Sent to every control of the parent when a grouped panel expands:
// WParam the group index, LParam the panel.
constexpr UINT RolloutGroupExpanded = WM_USER + 155;

class TXcRollOutColors : public TPersistent {
public:
  const char* ClassName() const noexcept override { return "TXcRollOutColors"; }
  TColor ButtonBottom() const { return FButtonBottom; }
  void SetButtonBottom(TColor v) { Set(FButtonBottom, v); }
  TColor ButtonTop() const { return FButtonTop; }
  void SetButtonTop(TColor v) { Set(FButtonTop, v); }
  TColor ButtonColor() const { return FButtonColor; }
  void SetButtonColor(TColor v) { Set(FButtonColor, v); }
  TColor HotTrackText() const { return FHotTrackText; }
  void SetHotTrackText(TColor v) { Set(FHotTrackText, v); }
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { Set(FColor, v); }
  TColor FrameBottom() const { return FFrameBottom; }
  void SetFrameBottom(TColor v) { Set(FFrameBottom, v); }
  TColor FrameTop() const { return FFrameTop; }
  void SetFrameTop(TColor v) { Set(FFrameTop, v); }
  TNotifyEvent OnChange;

private:
  void Set(TColor& field, TColor v) {
    if (field == v) return;
    field = v;
    if (OnChange) OnChange(this);
  }
  TColor FFrameBottom = clBtnHighlight;
  TColor FHotTrackText = clWindowText;
  TColor FFrameTop = clBtnShadow;
  TColor FColor = clBtnFace;
  TColor FButtonTop = clBtnHighlight;
  TColor FButtonBottom = clBtnShadow;
  TColor FButtonColor = clBtnFace;
};

class TXcCustomRollOut;

class TXcRollOutImageOptions : public TPersistent {
public:
  explicit TXcRollOutImageOptions(TXcCustomRollOut* owner);
  ~TXcRollOutImageOptions() override;
  const char* ClassName() const noexcept override { return "TXcRollOutImageOptions"; }
  int Offset() const { return FOffset; }
  void SetOffset(int v);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  int IndexCollapsed() const { return FIndexCollapsed; }
  void SetIndexCollapsed(int v);
  int IndexExpanded() const { return FIndexExpanded; }
  void SetIndexExpanded(int v);
  TNotifyEvent OnChange;

private:
  friend class TXcCustomRollOut;
  void Changed() {
    if (OnChange) OnChange(this);
  }
  int FOffset = 5;
  TCustomImageList* FImages = nullptr;
  int FIndexCollapsed = 1;
  int FIndexExpanded = 0;
  TChangeLink FLink;
  TXcCustomRollOut* FOwner;
};

class TXcCustomRollOut : public TXcCustomPanel {
public:
  LEXARO_CLASS_NAME(TXcCustomRollOut)
  explicit TXcCustomRollOut(TComponent* owner);
  ~TXcCustomRollOut() override;

  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v);
  TXcPlacement Placement() const { return FPlacement; }
  void SetPlacement(TXcPlacement v);
  bool Collapsed() const { return FCollapsed; }
  void SetCollapsed(bool v);
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int v);
  int ChildOffset() const { return FChildOffset; }
  void SetChildOffset(int v);
  bool ToggleAnywhere() const { return FToggleAnywhere; }
  void SetToggleAnywhere(bool v) { FToggleAnywhere = v; }
  bool ShowFocus() const { return FShowFocus; }
  void SetShowFocus(bool v);
  TXcRollOutColors* Colors() const { return FColors.get(); }
  TXcRollOutImageOptions* ImageOptions() const { return FImageOptions.get(); }
  TNotifyEvent OnExpand;
  TNotifyEvent OnCollapse;

  // The stored sizes (FCWidth, FCHeight, FAWidth, FAHeight in a form).
  int CollapsedWidth() const { return FCWidth; }
  int CollapsedHeight() const { return FCHeight; }
  int ExpandedWidth() const { return FAWidth; }
  int ExpandedHeight() const { return FAHeight; }
  // Reading a stored size applies it when it is the one of the current
  // placement and state.
  void ReadCollapsedWidth(int v);
  void ReadCollapsedHeight(int v);
  void ReadExpandedWidth(int v);
  void ReadExpandedHeight(int v);

  virtual void Collapse() { SetCollapsed(true); }
  virtual void Expand() { SetCollapsed(false); }
  TRect ButtonRect() const { return FButtonRect; }
  bool Hot() const { return FHot; }
  bool Pressed() const { return FPressed; }

  void SetBounds(int left, int top, int width, int height) override;
  void ParentColorNotified() override;
  bool AcceptDialogChar(WORD key, TShiftState shift, const std::wstring& keyText) override;
  void MouseEntered(TControl* control) override;
  void MouseExited(TControl* control) override;
  void FocusReceived(HWND previousWindow) override;
  void FocusLost(HWND nextWindow) override;
  bool EraseBackgroundOn(TCanvas* canvas, LPARAM param) override;

protected:
  virtual void DoExpand() {
    if (OnExpand) OnExpand(this);
  }
  virtual void DoCollapse() {
    if (OnCollapse) OnCollapse(this);
  }
  void Paint() override;
  void AlignControls(TControl* control, TRect& rect) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void Click() override;
  void HandleMessage(TMessage& msg) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  void Broadcast();
  void UpdateTabStops();
  void ResizeTo(int width, int height);
  void DrawButton(TCanvas* canvas);
  void RedrawButton();
  void CalcButtonRect();

  int FGroupIndex = 0;
  TRect FButtonRect;
  TXcPlacement FPlacement = plTop;
  bool FCollapsed = false;
  bool FPressed = false;
  bool FHot = false;
  int FCWidth = 22, FCHeight = 22, FAWidth = 145, FAHeight = 170;
  int FButtonHeight = 20;
  int FChildOffset = 0;
  std::unique_ptr<TXcRollOutColors> FColors;
  std::unique_ptr<TXcRollOutImageOptions> FImageOptions;
  bool FToggleAnywhere = true;
  bool FShowFocus = true;
  // Children whose tab stop collapsing switched off; kept as references
  // (unnamed children would share one name), dropped when a child is freed.
  std::unique_ptr<std::vector<TWinControl*>> FTabStops;
};

class TXcRollOut : public TXcCustomRollOut {
public:
  LEXARO_CLASS_NAME(TXcRollOut)
  using TXcCustomRollOut::TXcCustomRollOut;
};

// Whether key is the accelerator ("&x") of caption.
bool XcIsAccel(WORD key, const std::string& caption);
