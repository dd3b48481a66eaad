// Window controls that scroll their children: the window's own scroll bars
// (TControlScrollBar), the scrolling base (TScrollingWinControl, whose range
// follows its children with AutoScroll and which scrolls a focused child into
// view) and the scroll box, a bordered container that does this.
#pragma once

#include "platform/gui/Controls.h"
#include "platform/gui/StdCtrls.h"

class TScrollingWinControl;

// One of the two scroll bars of a scrolling control's window. Range is the
// extent of the content; the bar shows while Visible and the range is larger
// than the client area. Position is the content's offset, kept within
// 0 .. Range - client size.
class TControlScrollBar : public TPersistent {
  LEXARO_CLASS(TControlScrollBar)

public:
  TControlScrollBar(TScrollingWinControl& control, TScrollBarKind kind);

  TScrollBarKind Kind() const { return FKind; }
  // The step of a click on an arrow (8 pixels by default).
  int Increment() const { return FIncrement; }
  void SetIncrement(int v) { FIncrement = v < 1 ? 1 : v; }
  // Space kept beyond the last child when the range follows the children.
  int Margin() const { return FMargin; }
  void SetMargin(int v);
  int Position() const { return FPosition; }
  // Scrolls the content there (clamped).
  void SetPosition(int v);
  int Range() const { return FRange; }
  // Setting it by hand ends AutoScroll's computing of it.
  void SetRange(int v);
  // The content follows the thumb while it is dragged (else when dropped).
  bool Tracking() const { return FTracking; }
  void SetTracking(bool v) { FTracking = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  // Whether the bar is on the window now.
  bool IsScrollBarVisible() const;
  // The client extent in this bar's direction.
  int ControlSize() const;
  // The largest position.
  int MaxPosition() const;
  // Scrolls by the user's request (WM_HSCROLL/WM_VSCROLL code).
  void ScrollMessage(WPARAM request);

private:
  friend class TScrollingWinControl;
  void Update();
  void SetInternalRange(int v);
  TScrollingWinControl& FControl;
  TScrollBarKind FKind;
  int FIncrement = 8;
  int FMargin = 0;
  int FPosition = 0;
  int FRange = 0;
  bool FTracking = false;
  bool FVisible = true;
};

class TScrollingWinControl : public TWinControl {
  LEXARO_CLASS(TScrollingWinControl)

public:
  explicit TScrollingWinControl(TComponent* owner);
  ~TScrollingWinControl() override;

  TControlScrollBar* HorzScrollBar() const { return FHorzScrollBar.get(); }
  TControlScrollBar* VertScrollBar() const { return FVertScrollBar.get(); }
  // The ranges follow the children (their far edges plus the margins).
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool v);
  // Scrolls so that control (a child at any depth) lies inside the client
  // area; one larger than the area shows its top left.
  void ScrollInView(TControl* control);
  // Moves every child by (dx, dy) and the picture with them.
  void ScrollBy(int dx, int dy);
  // Stops and restarts the range computing around many changes.
  void DisableAutoRange();
  void EnableAutoRange();

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;
  // Aligned children take the scrolled client area; then the ranges follow.
  void AlignControls(TControl* control, TRect& rect) override;
  void ControlBoundsChanged(TControl* control) override;
  // Works out the ranges from the children (AutoScroll) and shows the bars.
  void CalcAutoRange();
  // Brings the window's scroll bars in line with the objects.
  void UpdateScrollBars();

private:
  friend class TControlScrollBar;
  std::unique_ptr<TControlScrollBar> FHorzScrollBar;
  std::unique_ptr<TControlScrollBar> FVertScrollBar;
  bool FAutoScroll = true;
  int FAutoRangeCount = 0;
  bool FUpdatingScrollBars = false;
};

// A container with a border whose children scroll.
class TScrollBox : public TScrollingWinControl {
  LEXARO_CLASS(TScrollBox)

public:
  explicit TScrollBox(TComponent* owner);

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);

protected:
  void CreateParams(TCreateParams& params) override;

private:
  TBorderStyle FBorderStyle = bsSingle;
};
