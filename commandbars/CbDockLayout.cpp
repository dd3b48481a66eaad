/*
 * Works out where docked windows sit in a dock, and does the rectangle arithmetic for dragging,
 * sizing and floating them. CbArrangeDock runs in steps that build on one another: it sorts the
 * windows, numbers the rows without gaps, gives some windows rows of their own, then measures,
 * places, shrinks and stretches row by row, and last turns lengths into rectangles. It writes its
 * answers into the caller's windows and result, and its scratch records live only for the call.
 * The remaining functions depend on their arguments alone: the capture test builds on the drag
 * outline, and the frame hit test on the caption and close button rectangles.
 */
#include "commandbars/CbDockLayout.h"

#include <windows.h>

#include <algorithm>

namespace {

// Scratch data for one window, indexed by its place in the sorted order, not by its index in the
// windows vector. Gap is the free space kept in front of the window, Overlap how far its requested
// position reaches into the window before it. Pos starts as the requested position and ends as the
// final one. ListRow is set for hidden windows too, whose Row is -1.
struct TRowState {
  int Gap = 0;
  int Overlap = 0;
  int Pos = 0;
  int ListRow = 0;
};

constexpr int MaxRowPos = 1 << 24;

int Along(TPoint p, bool vertical) { return vertical ? p.Y : p.X; }
int Across(TPoint p, bool vertical) { return vertical ? p.X : p.Y; }

} // namespace

// Throughout, k and m are places in the sorted order and sorted[k] is the index into windows.
// Lengths run along Y in a vertical dock and along X otherwise. An empty list yields MaxRow -1 and
// Thickness 0.
void CbArrangeDock(const TCbDockLayoutParams& params, std::vector<TCbDockLayoutWindow>& windows,
                   TCbDockLayoutResult& result) {
  const bool vertical = params.Vertical;
  const int rowSpace = params.RowSpace;
  const size_t n = windows.size();
  result = {};

  // (row, position) order; among equal keys the list order stays, so the
  // result does not depend on how the sort happens to shuffle them.
  std::vector<size_t> sorted(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = i;
  std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
    if (windows[a].DockRow != windows[b].DockRow) return windows[a].DockRow < windows[b].DockRow;
    return windows[a].DockPos < windows[b].DockPos;
  });
  int dragIndex = -1;
  // If several windows are marked as moving, the last one in sorted order counts as the dragged
  // one.
  for (size_t k = 0; k < n; ++k)
    if (windows[sorted[k]].Moving) dragIndex = static_cast<int>(k);
  int oldIndex = params.MovingListIndex;
  if (oldIndex >= 0 && static_cast<size_t>(oldIndex) < n && params.SplitMode && dragIndex >= 0) {
    // A window split off its row keeps its place in the list: it slides
    // along the row without jumping over its neighbours.
    size_t moving = sorted[static_cast<size_t>(dragIndex)];
    sorted.erase(sorted.begin() + dragIndex);
    // After the erase the list holds n - 1 entries, so an oldIndex of n - 1 is still a valid
    // insert position: the end.
    sorted.insert(sorted.begin() + oldIndex, moving);
    dragIndex = oldIndex;
  }

  // Rows are numbered by their order alone: empty rows close up anyway, and
  // walking a damaged layout's row 2000000000 one empty row at a time would
  // hang the program. A negative row (a hand-edited or damaged layout) would
  // never be laid out and the window would sit in the dock unseen: it is
  // the first row. A row held only by hidden windows counts: it takes no
  // space, and the hidden windows keep their row number. Splitting a shared
  // row below opens no empty one, so the rows stay without gaps.
  std::vector<int> rowNumbers;
  rowNumbers.reserve(n);
  for (const TCbDockLayoutWindow& w : windows) rowNumbers.push_back(std::max(0, w.DockRow));
  std::sort(rowNumbers.begin(), rowNumbers.end());
  rowNumbers.erase(std::unique(rowNumbers.begin(), rowNumbers.end()), rowNumbers.end());
  // Rows 0, 5 and 2000000000 become 0, 1 and 2, and a row of -3 becomes 0. The same clamp to zero
  // is used as when the list was built, so the search finds an exact match.
  auto rankOf = [&](int dockRow) {
    return static_cast<int>(std::lower_bound(rowNumbers.begin(), rowNumbers.end(), std::max(0, dockRow)) -
                            rowNumbers.begin());
  };

  // Working records in sorted order.
  std::vector<TRowState> st(n);
  int maxRow = -1;
  for (size_t k = 0; k < n; ++k) {
    TCbDockLayoutWindow& w = windows[sorted[k]];
    int row = rankOf(w.DockRow);
    st[k].ListRow = row;
    // With -1 a hidden window fails every later test against a row j, which starts at 0, so it
    // gets no space and is not moved along with the visible rows. Its ListRow still is.
    w.Row = w.Visible ? row : -1;
    // A damaged layout's position near the end of the numbers would
    // overflow the sums along the row; no row is anywhere near this long.
    st[k].Pos = std::clamp(w.DockPos, -MaxRowPos, MaxRowPos);
    maxRow = std::max(maxRow, row);
    w.Length = w.FullLength = w.MinLength = 0;
    w.NeedsArrange = false;
  }
  auto win = [&](size_t k) -> TCbDockLayoutWindow& { return windows[sorted[k]]; };

  // Rows of their own: first for windows dropped between rows, then for
  // full-size windows.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0 && params.LimitToOneRow) continue;
    for (int j = 0; j <= maxRow; ++j) {
      for (size_t k = 0; k < n; ++k) {
        bool qualifies = pass == 0 ? win(k).StartsNewRow : win(k).FullSize;
        if (!qualifies || st[k].ListRow != j) continue;
        bool shared = false;
        for (size_t m = 0; m < n; ++m)
          if (m != k && st[m].ListRow == j) shared = true;
        if (!shared) continue;
        for (size_t m = 0; m < n; ++m) {
          if (m == k) continue;
          if (st[m].ListRow >= j) ++st[m].ListRow;
          if (win(m).Row >= j) ++win(m).Row;
        }
        ++maxRow;
      }
    }
  }

  // Shortens the gaps of row j, up to and including place last, until those windows end at target
  // or no gap is left, and returns the amount taken. It starts with the rearmost gap so the front
  // windows move least. With gaps 10 and 20 and lengths 50 and 50 the end is 130; for a target of
  // 115 the second gap drops to 5 and 15 is returned.
  auto reclaimGaps = [&](int j, size_t last, int target) {
    int over = -target;
    for (size_t k = 0; k <= last; ++k)
      if (win(k).Row == j) over += st[k].Gap + win(k).Length;
    int taken = 0;
    if (over <= 0) return 0;
    for (size_t k = last + 1; k-- > 0 && over > 0;) {
      if (win(k).Row != j) continue;
      int take = std::min(st[k].Gap, over);
      st[k].Gap -= take;
      over -= take;
      taken += take;
    }
    return taken;
  };

  for (int j = 0; j <= maxRow; ++j) {
    // Measuring; a row whose windows do not fit even at their minimum wraps.
    int total = 0, count = 0, minSum = 0;
    for (size_t k = 0; k < n; ++k) {
      TCbDockLayoutWindow& w = win(k);
      if (w.Row != j) continue;
      st[k].Gap = st[k].Overlap = 0;
      w.FullLength = w.Length = Along(w.BaseSize, vertical) + Along(w.NCSize, vertical);
      w.MinLength = std::min(std::max(w.MinShrink, 0), w.FullLength);
      // Only chevron windows are counted at their minimum here; the others must fit at full length
      // or the row wraps.
      minSum += w.ShrinkMode == cbsmChevron ? w.MinLength : w.FullLength;
      // The first window of a row never wraps, however long it is, so each split leaves something
      // behind and the outer loop ends. With a row space of 100 and lengths to count of 60, 30 and
      // 20, the third brings the sum to 110 and starts the next row, taking the windows after it
      // along.
      if (count > 0 && minSum > rowSpace && !params.LimitToOneRow) {
        for (size_t m = k; m < n; ++m) {
          if (st[m].ListRow >= j) ++st[m].ListRow;
          if (win(m).Row >= j) ++win(m).Row;
        }
        ++maxRow;
        break;
      }
      total += w.FullLength;
      ++count;
    }
    // Positive means the row must shrink by this much, negative means there is room to spare.
    int excess = total - rowSpace;

    // Requested positions: never overlapping in a row that has room; in an
    // over-full row the gaps are dropped.
    int dragPos = 0, cur = 0, prevEnd = 0, shift = 0;
    minSum = 0;
    bool dragInRow = false;
    int dragPrev = -1, dragNext = -1, last = -1;
    for (size_t k = 0; k < n; ++k) {
      TCbDockLayoutWindow& w = win(k);
      if (w.Row != j) continue;
      // A stretching or full-size window at the front ignores its requested position and starts at
      // 0.
      int p = cur == 0 && (w.FullSize || w.Stretch) ? 0 : st[k].Pos + shift;
      if (static_cast<int>(k) == dragIndex) {
        dragPos = p;
        dragInRow = true;
        dragPrev = last;
      } else if (dragInRow && dragNext < 0) {
        dragNext = static_cast<int>(k);
      }
      // Even when squeezed, the windows before this one need the sum of their minimum lengths, so
      // it cannot start earlier than that.
      p = std::max(p, minSum);
      if (p > cur) {
        // In an over-full row the jump is not kept as a gap but added to the later requests. If
        // the row has reached 50 and this window asks for 70, a later request for 110 is read as
        // 130.
        if (excess > 0)
          shift += p - cur;
        else
          st[k].Gap = p - cur;
        cur = p;
      } else if (p < prevEnd) {
        st[k].Overlap = prevEnd - p;
      }
      cur += w.Length;
      prevEnd = p + w.Length;
      minSum += w.MinLength;
      last = static_cast<int>(k);
    }

    // The windows before a dragged one give way so it lands where the
    // pointer put it; the windows after it stay where they were.
    if (excess < 0 && dragInRow && dragPrev >= 0) {
      int freed = reclaimGaps(j, static_cast<size_t>(dragPrev), dragPos);
      if (freed > 0 && dragNext >= 0) st[static_cast<size_t>(dragNext)].Gap += freed;
    }
    // The last window may still stick out past the end of the row, so gaps are given up until it
    // fits.
    if (last >= 0) reclaimGaps(j, static_cast<size_t>(last), rowSpace);

    if (excess > 0) {
      // Dragging a window into its neighbour squeezes the chevron windows
      // before it.
      int carry = 0;
      for (size_t k = 0; k < n; ++k) {
        TCbDockLayoutWindow& w = win(k);
        if (w.Row != j) continue;
        if (count > 1 && w.Moving) result.SplitPossible = true;
        // Overlap that the windows before could not absorb is carried on to the next window, but
        // never more than the row still has to lose.
        carry = std::min(carry + st[k].Overlap, excess);
        if (carry <= 0) continue;
        for (size_t m = k; m-- > 0;) {
          TCbDockLayoutWindow& e = win(m);
          if (e.Row != j) continue;
          int cut = e.ShrinkMode == cbsmChevron ? carry : 0;
          cut = std::min(cut, e.Length - e.MinLength);
          if (cut < 0) cut = 0;
          e.Length -= cut;
          excess -= cut;
          carry -= cut;
          // The walk back stops once the carry is used up, or at the dragged window, so a window
          // behind the dragged one does not squeeze those in front of it. With a carry of 25 and a
          // chevron window of length 100 and minimum 80, 20 is cut there and 5 passes to the
          // window before it.
          if ((cut > 0 && carry <= 0) || static_cast<int>(m) == dragIndex) break;
        }
      }
    }
    // What the overlaps did not settle is taken from the end of the row backwards. A wrapping
    // window gives way only when it is alone in its row.
    if (excess > 0) {
      for (size_t k = n; k-- > 0 && excess > 0;) {
        TCbDockLayoutWindow& w = win(k);
        if (w.Row != j || w.ShrinkMode == cbsmNone) continue;
        if (w.ShrinkMode == cbsmWrap && count > 1) continue;
        int give = std::min(w.Length - w.MinLength, excess);
        if (give > 0) {
          w.Length -= give;
          excess -= give;
        }
      }
    }

    // Final positions; full-size and stretching windows take the room.
    cur = 0;
    for (size_t k = 0; k < n; ++k) {
      TCbDockLayoutWindow& w = win(k);
      if (w.Row != j) continue;
      if (w.FullSize || w.Stretch) {
        w.Length += st[k].Gap;
        st[k].Gap = 0;
      }
      cur += st[k].Gap;
      if (w.FullSize) w.Length = std::max(w.Length, rowSpace);
      if (w.Stretch) {
        size_t next = k + 1;
        while (next < n && win(next).Row != j) ++next;
        // The stretching window swallows the gap in front of its successor. That gap must be
        // zeroed, or it would be counted twice and push the successor along. The last window in
        // the row grows to the row's end instead.
        if (next < n) {
          w.Length += st[next].Gap;
          st[next].Gap = 0;
        } else {
          w.Length = std::max(w.Length, rowSpace - cur);
        }
      }
      st[k].Pos = cur;
      cur += w.Length;
    }
  }

  for (size_t k = 0; k < n; ++k) {
    // ListRow rather than Row is reported, so hidden windows get a usable row number too.
    win(k).ArrangedRow = st[k].ListRow;
    win(k).ArrangedPos = st[k].Pos;
  }

  // Sizes and places, row by row.
  int offset = 0;
  for (int j = 0; j <= maxRow; ++j) {
    int thick = 0;
    for (size_t k = 0; k < n; ++k) {
      TCbDockLayoutWindow& w = win(k);
      if (w.Row != j) continue;
      // Zero stands for full length, so a window going back to its full length also differs from
      // its old shrunk size and is measured again.
      w.ShrunkSize = w.Length >= w.FullLength ? 0 : w.Length;
      TPoint size;
      if (w.ShrinkMode != cbsmNone && w.ShrunkSize != w.OldShrunkSize) {
        size = params.Measure ? params.Measure(sorted[k], w.ShrunkSize) : w.BaseSize;
        w.NeedsArrange = true;
      } else if (w.ShrinkMode == cbsmWrap && w.Length < w.FullLength) {
        size = w.ClientSize;
      } else {
        size = w.BaseSize;
      }
      w.RowThickness = Across(size, vertical);
      thick = std::max(thick, w.RowThickness);
    }
    // A row with no thickness gets no frame either, so rows of hidden windows do not shift the
    // ones below.
    if (thick != 0) thick += 4; // the docked frame's two pixels on each side
    for (size_t k = 0; k < n; ++k) {
      TCbDockLayoutWindow& w = win(k);
      if (w.Row != j) continue;
      w.Bounds = vertical ? Bounds(offset, st[k].Pos, thick, w.Length) : Bounds(st[k].Pos, offset, w.Length, thick);
    }
    offset += thick;
  }
  // The win helper reads sorted, so this move has to come after its last use.
  result.Order = std::move(sorted);
  result.MaxRow = maxRow;
  result.Thickness = offset;
}

// The Windows MulDiv returns -1 for a zero denominator; here it gives 0, so a zero extent acts
// like a grab at the left or top edge.
int CbMulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return 0;
  return MulDiv(number, numerator, denominator);
}

// Places an outline of the given size so the pointer holds it at the same proportion as the
// original grab. With a width of 201 and a grab at 30 of 120, the left edge lies 200 * 30 / 120 =
// 50 to the left of the pointer.
TRect CbDragOutline(TPoint p, TPoint size, TPoint grab, TPoint extent) {
  return Bounds(p.X - CbMulDiv(size.X - 1, grab.X, extent.X), p.Y - CbMulDiv(size.Y - 1, grab.Y, extent.Y), size.X,
                size.Y);
}

bool CbInCaptureZone(const TRect& dockRect, TCbDockPosition position, TPoint p, TPoint grab, TPoint extent,
                     TPoint outlineSize) {
  TRect r = dockRect;
  r.Inflate(3, 3);
  // The 25 pixels of reach are divided between the two sides by where the window was grabbed. A
  // grab at 40 of 100 gives 10 past the right edge and 15 before the left one, because the outline
  // extends further on the side away from the grab.
  int mx = CbMulDiv(25, grab.X, extent.X);
  int my = CbMulDiv(25, grab.Y, extent.Y);
  if (!(r.Left - (25 - mx) <= p.X && p.X < r.Right + mx)) return false;
  // Docks at the left and right get no extra vertical reach: the pointer must be level with the
  // dock.
  if ((position == dpLeft || position == dpRight) && !(r.Top <= p.Y && p.Y < r.Bottom)) return false;
  if (!(r.Top - (25 - my) <= p.Y && p.Y < r.Bottom + my)) return false;
  TRect outline = CbDragOutline(p, outlineSize, grab, extent);
  TRect common;
  return IntersectRect(common, outline, r);
}

// Returns the row for a drop at mid, with newRow set when a row is to be inserted before it. For
// one row of thickness 40, 0 to 9 inserts before it and 10 to 29 joins it; from 30 on, the next
// row with thickness decides. If either side is full-size nothing can be joined, and the halves
// choose between before and after. Past the last row the index is rows.size() with newRow false,
// as that row holds nothing yet.
int CbDropRowAt(const std::vector<TCbDropRow>& rows, int mid, bool windowFullSize, bool& newRow) {
  newRow = false;
  int sum = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    int t = rows[i].Thickness;
    if (t == 0) continue;
    bool full = rows[i].FullSize || windowFullSize;
    int d = full ? t / 2 : t / 4;
    if (mid < sum + d) {
      newRow = true;
      return static_cast<int>(i);
    }
    sum += t;
    if (!full && mid < sum - d) return static_cast<int>(i);
  }
  return static_cast<int>(rows.size());
}

// An outline that has left the shrunken area is pulled back until its edge touches it, so a strip
// of border plus 4 pixels stays inside the work area. The limit on the top edge is applied last
// and so wins over the other shifts.
void CbKeepOutlineOnWorkArea(TRect& r, const TRect& workArea, TPoint border, int topMargin) {
  TRect inner = workArea;
  inner.Inflate(-(border.X + 4), -(border.Y + 4));
  if (r.Bottom < inner.Top) r.Offset(0, inner.Top - r.Bottom);
  if (r.Top > inner.Bottom) r.Offset(0, inner.Bottom - r.Top);
  if (r.Right < inner.Left) r.Offset(inner.Left - r.Right, 0);
  if (r.Left > inner.Right) r.Offset(inner.Right - r.Left, 0);
  int minTop = workArea.Top - topMargin + 4;
  if (r.Top < minTop) r.Offset(0, minTop - r.Top);
}

TRect CbMoveRectOnScreen(const TRect& r, const TRect& workArea, bool onlyIfOffScreen) {
  TRect common;
  if (onlyIfOffScreen && IntersectRect(common, r, workArea)) return r;
  TRect n = r;
  if (n.Right > workArea.Right) n.Offset(workArea.Right - n.Right, 0);
  if (n.Bottom > workArea.Bottom) n.Offset(0, workArea.Bottom - n.Bottom);
  // Left and top are corrected after right and bottom, so a rectangle larger than the work area
  // keeps its top left corner visible. A width of 1200 in an area from 0 to 1000 is first moved to
  // -200 and then back to 0.
  if (n.Left < workArea.Left) n.Offset(workArea.Left - n.Left, 0);
  if (n.Top < workArea.Top) n.Offset(0, workArea.Top - n.Top);
  return n;
}

TRect CbSizingRect(const TRect& orig, TCbSizingEdge edge, TPoint delta, int minW, int minH, int maxW, int maxH) {
  bool horizontal = edge != seTop && edge != seBottom;
  bool leftSide = edge == seLeft || edge == seTopLeft || edge == seBottomLeft;
  bool verticalSizing = edge != seLeft && edge != seRight;
  bool topSide = edge == seTop || edge == seTopLeft || edge == seTopRight;
  TRect r = orig;
  if (horizontal) (leftSide ? r.Left : r.Right) += delta.X;
  if (verticalSizing) (topSide ? r.Top : r.Bottom) += delta.Y;
  // Limits correct the dragged edge, so the opposite edge stays put. Dragging the left edge of 100
  // to 300 by 150 leaves a width of 50; with a minimum of 80 the left edge goes back to 220. A
  // maximum of 0 or less means no maximum.
  auto limit = [](int32_t& lo, int32_t& hi, bool moveLo, int min, int max) {
    int size = hi - lo;
    int want = size;
    if (size < min) want = min;
    if (max > 0 && size > max) want = max;
    if (want == size) return;
    if (moveLo)
      lo = hi - want;
    else
      hi = lo + want;
  };
  if (horizontal) limit(r.Left, r.Right, leftSide, minW, maxW);
  if (verticalSizing) limit(r.Top, r.Bottom, topSide, minH, maxH);
  return r;
}

// The rectangle is relative to the area inside the border unless adjustForBorder shifts it to
// frame coordinates. Leaving out the close button cuts a square of CaptionHeight - 1 off the right
// end.
TRect CbFrameCaptionRect(const TCbFloatingFrameGeometry& g, bool adjustForBorder, bool withoutCloseButton) {
  int clientWidth = g.Size.X - 2 * g.Border.X;
  TRect r = Rect(0, 0, clientWidth, g.CaptionHeight - 1);
  if (withoutCloseButton) r.Right -= g.CaptionHeight - 1;
  if (adjustForBorder) r.Offset(g.Border.X, g.Border.Y);
  return r;
}

TRect CbFrameCloseButtonRect(const TCbFloatingFrameGeometry& g, bool adjustForBorder) {
  // The full caption is needed here, since the button is its rightmost square.
  TRect r = CbFrameCaptionRect(g, adjustForBorder, false);
  r.Left = r.Right - g.CaptionHeight + 1;
  return r;
}

// The point is relative to the frame's outer top left corner. The caption is tested before the
// borders, and a frame that is not resizable reports nothing outside it.
int CbFloatingFrameHitTest(const TCbFloatingFrameGeometry& g, TPoint p) {
  if (g.ShowCaption && CbFrameCaptionRect(g, true, false).Contains(p))
    return g.CloseButton && CbFrameCloseButtonRect(g, true).Contains(p) ? HT_CB_CLOSE : HT_CB_CAPTION;
  if (!g.Resizable) return HTNOWHERE;
  const int w = g.Size.X, h = g.Size.Y, bx = g.Border.X, by = g.Border.Y;
  bool inTop = 0 <= p.Y && p.Y < by;
  bool inBottom = h - by - 1 <= p.Y && p.Y < h;
  bool inLeft = 0 <= p.X && p.X < bx;
  bool inRight = w - bx - 1 <= p.X && p.X < w;
  // Without corner grips, a point in a corner counts as top or bottom, because those are tested
  // first.
  if (!g.EightCorner) {
    if (inTop) return HTTOP;
    if (inBottom) return HTBOTTOM;
    if (inLeft) return HTLEFT;
    if (inRight) return HTRIGHT;
    return HTNOWHERE;
  }
  // Corner grips reach this far along each border. With a caption height of 19 and a border of 4,
  // the left border above y = 22 sizes the top left corner.
  int k = g.CaptionHeight - 1 + bx;
  if (inLeft) return p.Y < k ? HTTOPLEFT : p.Y >= h - k ? HTBOTTOMLEFT : HTLEFT;
  if (inRight) return p.Y < k ? HTTOPRIGHT : p.Y >= h - k ? HTBOTTOMRIGHT : HTRIGHT;
  if (inTop) return p.X < k ? HTTOPLEFT : p.X >= w - k ? HTTOPRIGHT : HTTOP;
  if (inBottom) return p.X < k ? HTBOTTOMLEFT : p.X >= w - k ? HTBOTTOMRIGHT : HTBOTTOM;
  return HTNOWHERE;
}

// The button is a square three pixels smaller than the handle; clientWidth matters only for the
// leftRight layout, where the button is placed from the right.
TRect CbDockedCloseButtonRect(bool leftRight, int handleWidth, int clientWidth) {
  int w = handleWidth - 3;
  return leftRight ? Bounds(clientWidth + 2 - w, 3, w, w) : Bounds(3, 2, w, w);
}
