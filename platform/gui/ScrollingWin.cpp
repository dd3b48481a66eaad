// Scrolling window controls: the window's scroll bars as objects, ranges that
// follow the children, scrolling a control into view, and the scroll box.
#include "platform/gui/ScrollingWin.h"

#include <algorithm>

#include "platform/gui/Win.h"

// ---- TControlScrollBar ---------------------------------------------------------

LEXARO_CLASS_IMPL(TControlScrollBar, TPersistent) {
  props.Integer("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement);
  props.Integer("Margin", &TControlScrollBar::Margin, &TControlScrollBar::SetMargin);
  props.Integer("Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition);
  // Goes through SetRange, so setting this property also turns the control's AutoScroll off.
  props.Integer("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange);
  props.Boolean("Tracking", &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking);
  props.Boolean("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible);
}

TControlScrollBar::TControlScrollBar(TScrollingWinControl& control, TScrollBarKind kind)
    : FControl(control), FKind(kind) {}

// The client area's extent along the bar's own axis. It shrinks when the other bar appears, so it
// is asked for afresh on each use.
int TControlScrollBar::ControlSize() const {
  TRect r = FControl.ClientRect();
  return FKind == sbHorizontal ? r.Width() : r.Height();
}

// Tells whether the bar is needed, not whether the window shows it now; UpdateScrollBars brings
// the two together. A range equal to the client size needs no bar.
bool TControlScrollBar::IsScrollBarVisible() const { return FVisible && FRange > ControlSize(); }

// The position at which the content's end meets the client area's end: range 300 in a client size
// of 200 gives 100. Without a needed bar the content can only stand at 0.
int TControlScrollBar::MaxPosition() const { return IsScrollBarVisible() ? FRange - ControlSize() : 0; }

void TControlScrollBar::SetPosition(int v) {
  v = std::clamp(v, 0, std::max(0, MaxPosition()));
  if (v == FPosition) return;
  int delta = FPosition - v;
  // Stored before the children move, because AlignControls reads FPosition when ScrollBy realigns.
  // From 0 to 30 the delta is -30: the content moves up or left.
  FPosition = v;
  if (FKind == sbHorizontal)
    FControl.ScrollBy(delta, 0);
  else
    FControl.ScrollBy(0, delta);
  FControl.UpdateScrollBars();
}

void TControlScrollBar::SetRange(int v) {
  // Otherwise the next CalcAutoRange would overwrite the range given here. The field is set
  // directly because SetAutoScroll(false) would zero both ranges.
  FControl.FAutoScroll = false;
  SetInternalRange(v);
}

// Changes the range without touching FAutoScroll, which is why CalcAutoRange and SetAutoScroll use
// it instead of SetRange.
void TControlScrollBar::SetInternalRange(int v) {
  v = std::max(v, 0);
  if (v == FRange) return;
  FRange = v;
  FControl.UpdateScrollBars();
}

void TControlScrollBar::SetMargin(int v) {
  v = std::max(v, 0);
  if (v == FMargin) return;
  FMargin = v;
  // The margin counts only as part of a computed range; with AutoScroll off it is just stored.
  FControl.CalcAutoRange();
}

// Hiding the bar makes MaxPosition 0, so UpdateScrollBars also scrolls the content back to its
// start.
void TControlScrollBar::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  FControl.UpdateScrollBars();
}

void TControlScrollBar::ScrollMessage(WPARAM request) {
  int code = LoWord(static_cast<uintptr_t>(request));
  // The message itself carries only 16 bits of the thumb's position; GetScrollInfo gives all 32.
  auto trackPos = [&] {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_TRACKPOS;
    if (FControl.HandleAllocated())
      GetScrollInfo(FControl.Handle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, &si);
    return si.nTrackPos;
  };
  switch (code) {
  // Line and page steps may overshoot either end; SetPosition clamps them.
  case SB_LINEUP: SetPosition(FPosition - FIncrement); break;
  case SB_LINEDOWN: SetPosition(FPosition + FIncrement); break;
  case SB_PAGEUP: SetPosition(FPosition - ControlSize()); break;
  case SB_PAGEDOWN: SetPosition(FPosition + ControlSize()); break;
  case SB_THUMBTRACK:
    if (FTracking) SetPosition(trackPos());
    break;
  case SB_THUMBPOSITION: SetPosition(trackPos()); break;
  case SB_TOP: SetPosition(0); break;
  case SB_BOTTOM: SetPosition(MaxPosition()); break;
  default: break;
  }
}

void TControlScrollBar::Update() {
  HWND wnd = FControl.Handle();
  int bar = FKind == sbHorizontal ? SB_HORZ : SB_VERT;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (IsScrollBarVisible()) {
    si.nMin = 0;
    // The system's range includes nMax, and its last position is nMax - nPage + 1. Range 300 and
    // page 200 give 299 - 200 + 1 = 100, the same as MaxPosition. For a bar that is not needed all
    // values stay 0, an empty range.
    si.nMax = FRange - 1;
    si.nPage = static_cast<UINT>(ControlSize());
    si.nPos = FPosition;
  }
  SetScrollInfo(wnd, bar, &si, TRUE);
}

// ---- TScrollingWinControl --------------------------------------------------------

LEXARO_CLASS_IMPL(TScrollingWinControl, TWinControl) {
  props.Boolean("AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll);
  // There is no setter: the bar objects are made in the constructor and stay, and only their own
  // properties are set.
  props.Object("HorzScrollBar", &TScrollingWinControl::HorzScrollBar);
  props.Object("VertScrollBar", &TScrollingWinControl::VertScrollBar);
}

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), FHorzScrollBar(std::make_unique<TControlScrollBar>(*this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(*this, sbVertical)) {
  SetControlStyle(ControlStyle() | csAcceptsControls);
}

TScrollingWinControl::~TScrollingWinControl() {
  // The children go while the bars still exist: their leaving recomputes the ranges.
  FAutoRangeCount = 1;
  DestroyChildren();
}

void TScrollingWinControl::SetAutoScroll(bool v) {
  if (v == FAutoScroll) return;
  FAutoScroll = v;
  if (v) {
    CalcAutoRange();
  } else {
    // With both ranges 0 no bar is needed, and UpdateScrollBars takes the content back to position
    // 0.
    FHorzScrollBar->SetInternalRange(0);
    FVertScrollBar->SetInternalRange(0);
  }
}

void TScrollingWinControl::DisableAutoRange() { ++FAutoRangeCount; }

// Calls nest: only the one that brings the count to 0 recomputes, and a surplus call does nothing.
void TScrollingWinControl::EnableAutoRange() {
  if (FAutoRangeCount > 0 && --FAutoRangeCount == 0) CalcAutoRange();
}

void TScrollingWinControl::CreateParams(TCreateParams& params) { TWinControl::CreateParams(params); }

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  // Until the window exists UpdateScrollBars returns at once, so ranges and positions set earlier
  // reach the window here.
  UpdateScrollBars();
}

void TScrollingWinControl::CalcAutoRange() {
  if (FAutoRangeCount > 0 || !FAutoScroll) return;
  // The content's extent: each child's far edge where it would be unscrolled.
  int right = 0, bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // Aligned children take their size from the client area, so counting them would make the range
    // depend on itself.
    if (!c->Visible() || c->Align() != alNone) continue;
    // Children stand shifted by the scroll position, so it is added back. Top 50, height 100 and
    // position 30 make 180; a margin of 10 then gives a range of 190.
    right = std::max(right, c->Left() + c->Width() + FHorzScrollBar->FPosition);
    bottom = std::max(bottom, c->Top() + c->Height() + FVertScrollBar->FPosition);
  }
  DisableAutoRange(); // the bars' changes realign, which would come back here
  try {
    FHorzScrollBar->SetInternalRange(right > 0 ? right + FHorzScrollBar->FMargin : 0);
    FVertScrollBar->SetInternalRange(bottom > 0 ? bottom + FVertScrollBar->FMargin : 0);
  } catch (...) {
    --FAutoRangeCount;
    throw;
  }
  // Lowered directly: EnableAutoRange would call this method again, without end.
  --FAutoRangeCount;
}

void TScrollingWinControl::UpdateScrollBars() {
  // Showing a bar or realigning can change the ranges and so lead back here; the flag stops the
  // nested call.
  if (FUpdatingScrollBars || !HandleAllocated()) return;
  FUpdatingScrollBars = true;
  try {
    // Showing one bar narrows the client area, which may call for the other.
    bool shown = false;
    // In a 200 by 200 client area with bars 17 thick, content 190 wide and 300 high first needs
    // only the vertical bar. That leaves a width of 183, so the second pass shows the horizontal
    // one and the third finds nothing to change. The limit also ends the loop if the bars never
    // settle.
    for (int pass = 0; pass < 3; ++pass) {
      bool h = FHorzScrollBar->IsScrollBarVisible(), v = FVertScrollBar->IsScrollBarVisible();
      LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
      bool hasH = (style & WS_HSCROLL) != 0, hasV = (style & WS_VSCROLL) != 0;
      if (h == hasH && v == hasV) break;
      if (h != hasH) ShowScrollBar(Handle(), SB_HORZ, h);
      if (v != hasV) ShowScrollBar(Handle(), SB_VERT, v);
      shown = true;
    }
    // The client area changed: aligned children fit it again.
    if (shown) Realign();
    // A shrunk range or a grown area may leave the content scrolled too far.
    for (TControlScrollBar* bar : {FHorzScrollBar.get(), FVertScrollBar.get()}) {
      int limit = std::max(0, bar->MaxPosition());
      if (bar->FPosition > limit) {
        // At position 80 with range 300, a client area grown from 200 to 250 allows only 50, so
        // the children move back by 30.
        int delta = bar->FPosition - limit;
        bar->FPosition = limit;
        if (bar->FKind == sbHorizontal)
          ScrollBy(delta, 0);
        else
          ScrollBy(0, delta);
      }
      // Comes after the correction, so the thumb shows the final position.
      bar->Update();
    }
  } catch (...) {
    FUpdatingScrollBars = false;
    throw;
  }
  FUpdatingScrollBars = false;
}

void TScrollingWinControl::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  // FPosition already has its new value while the children still stand at the old place; a range
  // computed between the moves would be wrong. Alignment waits too, so it runs once at the end.
  DisableAutoRange();
  DisableAlign();
  try {
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (c->Align() == alNone) c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
  } catch (...) {
    EnableAlign();
    --FAutoRangeCount;
    throw;
  }
  // Aligned children take the scrolled area again.
  SetControlState(ControlState() | csAlignmentNeeded);
  EnableAlign();
  // Lowered after EnableAlign, so that the realigning computes no range, and without computing one
  // here: a child's place plus the scroll position is the same as before.
  --FAutoRangeCount;
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect) {
  // Aligned children scroll with the content: at vertical position 30 the area to fill starts at
  // -30.
  rect.Offset(-FHorzScrollBar->FPosition, -FVertScrollBar->FPosition);
  TWinControl::AlignControls(control, rect);
  CalcAutoRange();
}

void TScrollingWinControl::ControlBoundsChanged(TControl* control) {
  TWinControl::ControlBoundsChanged(control);
  CalcAutoRange();
}

void TScrollingWinControl::ScrollInView(TControl* control) {
  if (!control || control == this || !ContainsControl(control)) return;
  // The control's rectangle in this control's client area.
  TRect r;
  auto* w = dynamic_cast<TWinControl*>(control);
  if (w && w->HandleAllocated() && HandleAllocated()) {
    RECT wr{};
    GetWindowRect(w->Handle(), &wr);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&wr), 2);
    r = Rect(wr.left, wr.top, wr.right, wr.bottom);
  } else {
    // A control without a window is placed through its parent's client origin. The parent exists,
    // since ContainsControl held and the control is not this one.
    TPoint a = control->Parent()->ClientOrigin(), b = ClientOrigin();
    r = Bounds(a.X - b.X + control->Left(), a.Y - b.Y + control->Top(), control->Width(), control->Height());
  }
  TRect client = ClientRect();
  // Scrolls no further than needed. With size 200, a control from 180 to 230 scrolls by 30; one
  // from 40 to 290 does not fit, so it scrolls by 40 to show its start.
  auto bring = [](TControlScrollBar* bar, int lo, int hi, int size) {
    if (lo < 0)
      bar->SetPosition(bar->Position() + lo);
    else if (hi > size)
      bar->SetPosition(bar->Position() + (hi - lo > size ? lo : hi - size));
  };
  bring(FHorzScrollBar.get(), r.Left, r.Right, client.Width());
  bring(FVertScrollBar.get(), r.Top, r.Bottom, client.Height());
}

void TScrollingWinControl::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_HSCROLL:
  case WM_VSCROLL:
    if (msg.LParam == 0) { // the window's own bar, not a scroll bar control
      (msg.Msg == WM_HSCROLL ? FHorzScrollBar : FVertScrollBar)->ScrollMessage(msg.WParam);
      msg.Result = 0;
      return;
    }
    break;
  case WM_MOUSEWHEEL:
  case CM_MOUSEWHEEL:
    if (FVertScrollBar->IsScrollBarVisible()) {
      TControl::HandleMessage(msg); // the control's own wheel handler first
      // A nonzero result means that the handler used the wheel, so the content stays.
      if (msg.Result) return;
      // The high word is signed, positive when the wheel turns away from the user. One notch (120)
      // with an increment of 8 lowers the position by 24.
      int lines = SmallHi(msg.WParam) / WHEEL_DELTA;
      FVertScrollBar->SetPosition(FVertScrollBar->Position() - lines * 3 * FVertScrollBar->Increment());
      msg.Result = 1;
      return;
    }
    break;
  case CM_FOCUSCHANGED: {
    auto* focused = reinterpret_cast<TControl*>(msg.LParam);
    // Focus moving to a child out of sight, by the Tab key for instance, brings it into view. The
    // message still goes on to the base class.
    if (FAutoScroll && focused && focused != this && ContainsControl(focused)) ScrollInView(focused);
    break;
  }
  }
  TWinControl::HandleMessage(msg);
}

// ---- TScrollBox ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TScrollBox, TScrollingWinControl) {
  props.Enum("BorderStyle", TBorderStyleInfo, &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle);
}

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  // Replaces the whole style set by the base constructor, so csAcceptsControls is named again.
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks);
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  // The border enters only through CreateParams, so an existing window must be made anew.
  if (HandleAllocated()) RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (FBorderStyle == bsSingle) AddBorderStyle(params);
}
