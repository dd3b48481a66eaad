// How a floating toolbar is sized: the sizes at which its content lays out
// exactly (the narrowest width for each number of rows), and the choice
// among them while an edge of its frame is dragged, with a sticky zone
// around the size it had when the drag began. Plain functions over a layout
// callback and rectangles, so they are tested without windows.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

// What the toolbar's content takes when it wraps at a width (0: no limit).
struct TCbFloatLayout {
  TPoint Size;
  int Rows = 1;
};
using TCbFloatLayoutFunc = std::function<TCbFloatLayout(int wrapWidth)>;

// The content sizes for one row, two rows, ...: for each row count the
// narrowest width that gives it, widest (one row) first. Stops at minWidth
// and at the first width the content cannot be squeezed to.
std::vector<TPoint> CbPotentialSizes(int minWidth, const TCbFloatLayoutFunc& layout);

// The choice of size while the frame of a floating toolbar is resized from
// one edge. Sizes are outer sizes (content plus the floating frame), in the
// order CbPotentialSizes gives them.
class TCbFloatSizer {
public:
  // vertical: the top or bottom edge is dragged; farEdge: the right or
  // bottom one. start: the frame's bounds when the drag began; leftBorder:
  // the frame's border left of the content; current: the toolbar's outer
  // size now; wrapWidth: its wrap width now.
  void Begin(bool vertical, bool farEdge, const TRect& start, int leftBorder, int wrapWidth,
             std::vector<TPoint> outerSizes, TPoint current);
  // cursor: the pointer in screen co-ordinates; origRect: the frame rectangle
  // the drag began with. Returns the rectangle to take.
  TRect Track(TPoint cursor, const TRect& origRect);
  // The wrap width that gives the size chosen last (0: one row).
  int ChosenWrapWidth() const { return FChosenWrapWidth; }
  int StickyZone() const { return FStickyZone; }
  const std::vector<TPoint>& Sizes() const { return FSizes; }

private:
  int Length(TPoint p) const { return FVertical ? p.Y : p.X; }
  bool FVertical = false;
  bool FFarEdge = true;
  TRect FStart;
  int FLeftBorder = 0;
  int FChosenWrapWidth = 0;
  bool FStickyOff = false;
  bool FShrinkingSide = false;
  int FStickyZone = 12;
  std::vector<TPoint> FSizes;
};
