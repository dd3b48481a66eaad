// Timed scrolling near the window's edges while a rectangle is drawn or
// something is dragged over the tree, and the opening of a node that a
// dragged object rests on.
#include <algorithm>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"

unsigned TBaseVTree::ScrollDirectionsAt(int x, int y) {
  unsigned directions = 0;
  if (FStates & (tsWheelPanning | tsWheelScrolling)) {
    // A dead zone of 8 pixels round the panning origin; no delay.
    if (x < FClickPoint.X - 8)
      directions |= sdLeft;
    if (x > FClickPoint.X + 8)
      directions |= sdRight;
    if (y < FClickPoint.Y - 8)
      directions |= sdUp;
    if (y > FClickPoint.Y + 8)
      directions |= sdDown;
    return directions;
  }
  // The edge zone is a row's height wide on all four sides.
  int zone = int(FDefaultNodeHeight), w = TreeClientWidth(), h = TreeClientHeight();
  if (x < zone && FOffsetX != 0)
    directions |= sdLeft;
  if (w - FOffsetX < FRangeX && x > w - zone)
    directions |= sdRight;
  if (y < zone && FOffsetY != 0)
    directions |= sdUp;
  if (h - FOffsetY < FRangeY && y > h - zone)
    directions |= sdDown;
  if (!directions)
    return 0;
  // Dragged out of the tree's own window: at once. Otherwise only after the
  // delay, counted from the first time an edge was reached.
  POINT p{};
  GetCursorPos(&p);
  if (!FIsOleDropTarget && HandleAllocated() && WindowFromPoint(p) != Handle())
    return directions;
  DWORD now = GetTickCount();
  if (FAutoScrollStart == 0)
    FAutoScrollStart = std::max<DWORD>(now, 1);
  if (now - FAutoScrollStart < FAutoScrollDelay)
    return 0;
  return directions;
}

bool TBaseVTree::MayAutoScroll() const {
  bool panning = (FStates & (tsWheelPanning | tsWheelScrolling)) != 0;
  if (!((FOptions->AutoOptions() & toAutoScroll) || panning) || FHeader->HeaderFlags != 0)
    return false;
  return (FStates & (tsDrawSelPending | tsDrawSelecting | tsVCLDragging)) || FIsOleDropTarget || panning;
}

void TBaseVTree::AutoScrollAt(int x, int y) {
  FScrollDirections = ScrollDirectionsAt(x, y);
  if (FStates & (tsWheelPanning | tsWheelScrolling))
    return;
  if (!FScrollDirections) {
    if (FStates & (tsScrolling | tsScrollPending)) {
      StopTimer(TimerIdAutoScroll);
      SwitchStates(0, tsScrolling | tsScrollPending);
    }
  } else if (!(FStates & (tsScrolling | tsScrollPending))) {
    SwitchStates(tsScrollPending, 0);
    StartTimer(TimerIdAutoScroll, FAutoScrollDelay);
  }
}

void TBaseVTree::AutoScrollTimerExpired() {
  if (FStates & tsScrollPending) {
    Application->CancelHint();
    StartTimer(TimerIdAutoScroll, FAutoScrollInterval);
    SwitchStates(tsScrolling, tsScrollPending);
  }
  if (!HandleAllocated())
    return;
  POINT screen{};
  GetCursorPos(&screen);
  POINT p = screen;
  ::ScreenToClient(Handle(), &p);
  int w = TreeClientWidth(), h = TreeClientHeight();
  bool inside = p.x >= 0 && p.y >= 0 && p.x < w && p.y < h;
  bool panning = (FStates & (tsWheelPanning | tsWheelScrolling)) != 0;
  bool selecting = (FStates & tsDrawSelecting) != 0;
  if (!inside && !selecting && !panning)
    return;
  // Outside the window a step grows with the pointer's distance from the edge.
  int vertical = std::min(FScrollBarOptions.VerticalIncrement, h), horizontal = FScrollBarOptions.HorizontalIncrement;
  int dx = 0, dy = 0;
  if (FScrollDirections & sdUp) {
    dy = panning ? FClickPoint.Y - p.y - 8 : inside ? vertical : vertical * std::max(0, -int(p.y));
    if (FOffsetY == 0)
      FScrollDirections &= ~sdUp;
  }
  if (FScrollDirections & sdDown) {
    dy = panning ? FClickPoint.Y - p.y + 8 : inside ? -vertical : -vertical * std::max(0, int(p.y) - h);
    if (h - FOffsetY >= FRangeY)
      FScrollDirections &= ~sdDown;
  }
  if (FScrollDirections & sdLeft) {
    dx = panning ? FClickPoint.X - p.x - 8 : inside ? horizontal : horizontal * std::max(0, -int(p.x));
    if (FOffsetX == 0)
      FScrollDirections &= ~sdLeft;
  }
  if (FScrollDirections & sdRight) {
    dx = panning ? FClickPoint.X - p.x + 8 : inside ? -horizontal : -horizontal * std::max(0, int(p.x) - w);
    if (w - FOffsetX >= FRangeX)
      FScrollDirections &= ~sdRight;
  }
  if (selecting) {
    SetScrollOffsets(FOffsetX + dx, FOffsetY + dy);
    // The band follows the pointer into the rows the scroll brought in.
    TRect old = FSelectionRect;
    FSelectionRect.Right = std::clamp(int(p.x) - FOffsetX, 0, std::max(w, FRangeX));
    FSelectionRect.Bottom = std::clamp(int(p.y) - FOffsetY, 0, std::max(h, FRangeY));
    bool changed = !(old == FSelectionRect) && HandleRubberBand(old, FSelectionRect, (FDrawSelShift & ssCtrl) != 0);
    if (changed)
      Invalidate();
    else {
      // The scroll invalidated the strip it uncovered; the band's old and
      // new places are left.
      TRect band = NormalizeRect(old), now = NormalizeRect(FSelectionRect);
      RECT both{std::min(band.Left, now.Left) + FOffsetX, std::min(band.Top, now.Top) + FOffsetY,
                std::max(band.Right, now.Right) + FOffsetX + 1, std::max(band.Bottom, now.Bottom) + FOffsetY + 1};
      InvalidateRect(Handle(), &both, FALSE);
    }
  } else if (!FIsOleDropTarget && (dx || dy))
    SetScrollOffsets(FOffsetX + dx, FOffsetY + dy);
  UpdateWindow(Handle());
  if (!FScrollDirections && !panning) {
    StopTimer(TimerIdAutoScroll);
    SwitchStates(0, tsScrolling | tsScrollPending);
  }
}

void TBaseVTree::AutoExpandTimerExpired() {
  StopTimer(TimerIdAutoExpand);
  PVNode node = FDropTargetNode;
  if (!node || !node->Has(nsHasChildren) || node->Has(nsExpanded))
    return;
  ToggleExpansion(node);
  if (HandleAllocated())
    UpdateWindow(Handle());
}
