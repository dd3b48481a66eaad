/*
 * Finds the sizes a wrapping content can take and picks one of them as an edge is dragged.
 * CbPotentialSizes gives the content sizes; with the frame added they go to Begin, which sorts
 * them and sets the sticky zone. Track then turns a pointer position into a rectangle and leaves
 * the matching wrap width for ChosenWrapWidth. Begin has to come first: without sizes Track hands
 * back origRect unchanged.
 */
#include "commandbars/CbFloatSizes.h"

#include <algorithm>

std::vector<TPoint> CbPotentialSizes(int minWidth, const TCbFloatLayoutFunc& layout) {
  std::vector<TPoint> list;
  TCbFloatLayout one = layout(0);
  list.push_back(one.Size);
  int prevRows = 1;
  int w = one.Size.X - 1;
  // Every turn either lowers w or stops, so a layout that does not shrink
  // as asked cannot keep this going.
  while (w >= std::max(minWidth, 1)) {
    // A width is listed only when the layout fills it exactly; a looser one is retried at the size
    // reported. With three buttons 30 wide and no gaps, 89 reports 60, 60 is listed, 59 reports
    // 30, 30 is listed, and 29 still needs 30, which ends the search.
    TCbFloatLayout s = layout(w);
    if (w < s.Size.X) break;
    if (w == s.Size.X) {
      if (s.Rows == prevRows) list.back() = s.Size;
      else list.push_back(s.Size);
      prevRows = s.Rows;
      --w;
    } else {
      w = s.Size.X;
    }
  }
  return list;
}

void TCbFloatSizer::Begin(bool vertical, bool farEdge, const TRect& start, int leftBorder, int wrapWidth,
                          std::vector<TPoint> outerSizes, TPoint current) {
  FVertical = vertical;
  FFarEdge = farEdge;
  FStart = start;
  FLeftBorder = leftBorder;
  FChosenWrapWidth = wrapWidth;
  FStickyOff = false;
  FShrinkingSide = false;
  FSizes = std::move(outerSizes);
  // Longest first along the dragged axis; ties keep the order given.
  std::stable_sort(FSizes.begin(), FSizes.end(),
                   [this](const TPoint& a, const TPoint& b) { return Length(a) > Length(b); });
  FStickyZone = 12;
  for (size_t i = 0; i < FSizes.size(); ++i) {
    if (FSizes[i] != current) continue;
    // Keeps the neighbours reachable: from 100 with a neighbour at 90 the zone drops from 12 to 9,
    // so a length of 90 lies outside it.
    if (i > 0) FStickyZone = std::min(FStickyZone, Length(FSizes[i - 1]) - Length(current) - 1);
    if (i + 1 < FSizes.size()) FStickyZone = std::min(FStickyZone, Length(current) - Length(FSizes[i + 1]) - 1);
    FStickyZone = std::max(FStickyZone, 0);
    break;
  }
}

TRect TCbFloatSizer::Track(TPoint cursor, const TRect& origRect) {
  TRect r = origRect;
  if (FSizes.empty()) return r;
  int px = cursor.X - FStart.Left, py = cursor.Y - FStart.Top;
  int startLength = FVertical ? FStart.Height() : FStart.Width();
  int length = FVertical ? (FFarEdge ? py : FStart.Height() - py) : (FFarEdge ? px : FStart.Width() - px);
  bool shrinking = length < startLength;
  // Once the rectangle has changed the zone stays off, until the pointer crosses to the other side
  // of the start length.
  if (!FStickyOff || shrinking != FShrinkingSide) {
    FStickyOff = false;
    FShrinkingSide = shrinking;
    if (startLength - FStickyZone <= length && length < startLength + FStickyZone) length = startLength;
  }
  bool growing = length > startLength;
  int n = static_cast<int>(FSizes.size());
  int match = -1;
  // Growing takes the smallest size above length, otherwise the largest that fits: with 300, 200,
  // 120 and a start of 200, 215 gives 300 and 180 gives 120. Past either end the outermost size is
  // used.
  if (growing) {
    for (int i = 0; i < n; ++i)
      if (i == 0 || Length(FSizes[static_cast<size_t>(i)]) > length) match = i;
  } else {
    for (int i = n - 1; i >= 0; --i)
      if (i == n - 1 || Length(FSizes[static_cast<size_t>(i)]) <= length) match = i;
  }
  TPoint s = FSizes[static_cast<size_t>(match)];
  // Widest first means the one-row size leads across and trails downwards.
  int oneRow = FVertical ? n - 1 : 0;
  FChosenWrapWidth = match == oneRow ? 0 : s.X - 2 * FLeftBorder;
  if (!FVertical) {
    if (FFarEdge) r.Right = r.Left + s.X;
    else r.Left = r.Right - s.X;
    r.Bottom = r.Top + s.Y;
  } else {
    if (FFarEdge) r.Bottom = r.Top + s.Y;
    else r.Top = r.Bottom - s.Y;
    r.Right = r.Left + s.X;
  }
  if (r != origRect) FStickyOff = true;
  return r;
}
