/*
 * Works out item rectangles and pop-up positions with integer arithmetic alone. CbComputeLayout
 * wraps the caller's records in a TLayoutRun and runs it once: visibility, natural sizes, hiding
 * behind the chevron, line by line placement, then mirroring, scrolling and the late stretching
 * that needs the final total. The viewer vector is both input and output, and its order is the
 * order on screen. For a pop-up, CbProposePopupPosition sets X and Y from the opening item, and
 * CbPlacePopup then moves that proposal onto the monitor, so the size, item rectangle and frame
 * size must be filled in before the first of the two.
 */
#include "commandbars/CbLayout.h"

#include <algorithm>

TRect CbViewMargins(TCbViewAxis orientation) {
  return orientation == axFloating ? Rect(4, 2, 4, 1) : Rect(0, 0, 0, 0);
}

namespace {

// Holds references, so the parameters, vector and result must outlive the run, and the vector must
// not change size because lines are remembered by index. Wrapped and WrapPending are set up by
// their initialisers and not by Run, so one object serves one run.
class TLayoutRun {
public:
  TLayoutRun(const TCbLayoutParams& p, std::vector<TCbLayoutViewer>& v, TCbLayoutResult& r)
      : P(p), V(v), Res(r), Vert(p.Orientation == axVertical) {}

  void Run();

private:
  // Length runs along the flow and Thickness across it. A floating view counts as horizontal here,
  // since Vert is set for axVertical alone.
  int Length(const TCbLayoutViewer& x) const { return Vert ? x.R.Height() : x.R.Width(); }
  int Thickness(const TCbLayoutViewer& x) const { return Vert ? x.R.Width() : x.R.Height(); }
  void HideTrailingSeparators();
  int LengthToNextSeparator(size_t j) const;
  void PlaceViewer(size_t i);
  void CloseLine(size_t last, bool isLastLine);

  const TCbLayoutParams& P;
  std::vector<TCbLayoutViewer>& V;
  TCbLayoutResult& Res;
  bool Vert;
  TRect Margins;
  int WrapLimit = 0;
  int CurX = 0, CurY = 0;
  // Index of the first viewer on the open line, or -1 while no line is open.
  long LineStart = -1;
  int LineMaxWidth = 0, LineMaxHeight = 0;
  // Wrapped stays set for the rest of the run once a line has broken. WrapPending means a group
  // was split in its middle, so the next separator must break the line too.
  bool Wrapped = false, WrapPending = false;
};

// Walks back from the end and stops at the last shown viewer that is not a separator; hidden
// viewers in between are stepped over.
void TLayoutRun::HideTrailingSeparators() {
  for (size_t i = V.size(); i-- > 0;) {
    if (!V[i].Shown) continue;
    if (!V[i].Separator) break;
    V[i].Shown = false;
  }
}

// Length of the group that starts at j, without the separator that ends it. Hidden viewers count
// for nothing.
int TLayoutRun::LengthToNextSeparator(size_t j) const {
  int sum = 0;
  for (; j < V.size(); ++j) {
    if (!V[j].Shown) continue;
    if (V[j].Separator) break;
    sum += Length(V[j]);
  }
  return sum;
}

// Finishes the viewers from LineStart to last across the flow, once the line's thickness is known.
// Does nothing while no line is open, which is also the case when no viewer is shown.
void TLayoutRun::CloseLine(size_t last, bool isLastLine) {
  if (LineStart < 0) return;
  // A wrapped view takes up the full wrap limit even if its lines end short. With a limit of 200
  // and a right margin of 4, WrapLimit is 196 here and Run adds the 4 back.
  if (Wrapped && !P.ChevronPopup) {
    if (P.Orientation == axHorizontal) Res.TotalSize.X = std::max(Res.TotalSize.X, WrapLimit);
    else if (P.Orientation == axVertical) Res.TotalSize.Y = std::max(Res.TotalSize.Y, WrapLimit);
  }
  for (size_t i = static_cast<size_t>(LineStart); i <= last && i < V.size(); ++i) {
    TCbLayoutViewer& x = V[i];
    if (!x.Shown) continue;
    if (P.IsToolbar) {
      // The single line of a docked toolbar takes its thickness from the total size, which Run has
      // not yet enlarged by the right and bottom margins.
      if (isLastLine && !Wrapped && P.Orientation != axFloating) {
        LineMaxWidth = Res.TotalSize.X;
        LineMaxHeight = Res.TotalSize.Y;
      }
      if (x.Separator || x.Stretch) {
        if (Vert) x.R.Right = x.R.Left + LineMaxWidth;
        else x.R.Bottom = x.R.Top + LineMaxHeight;
      } else if (Vert) {
        x.R.Offset((LineMaxWidth - x.R.Width()) / 2, 0);
      } else {
        x.R.Offset(0, (LineMaxHeight - x.R.Height()) / 2);
      }
    } else if (!x.ToolbarSize) {
      // A menu: every item is as wide as the widest.
      x.R.Right = x.R.Left + LineMaxWidth;
    }
  }
  LineStart = -1;
  LineMaxWidth = LineMaxHeight = 0;
}

// Expects x.R to start at 0,0 with the viewer's size, and shifts it to the current position. Run
// advances CurX or CurY afterwards from the resulting width or height.
void TLayoutRun::PlaceViewer(size_t i) {
  TCbLayoutViewer& x = V[i];
  if (LineStart < 0) {
    LineStart = static_cast<long>(i);
    LineMaxWidth = LineMaxHeight = 0;
  }
  int pos = Vert ? CurY : CurX;
  bool sepBreak = false;
  // A viewer at position 0 is not wrapped, since a new line would give it no more room.
  if (WrapLimit > 0 && pos > 0) {
    int end = pos + Length(x);
    // A separator looks ahead over the group behind it. With a limit of 100, position 60, a
    // separator of 6 and a group of 40, the end would be 106, so the break falls at the separator
    // and the group stays together.
    if (x.Separator && (WrapPending || end + LengthToNextSeparator(i + 1) > WrapLimit)) {
      Wrapped = true;
      ++Res.WrappedLines;
      // The step to the next line uses the finished line's thickness, so it must come before
      // CloseLine, which resets it. The position goes to 0 and not to the margin because the strip
      // starts at the view's edge.
      if (Vert) {
        CurY = 0;
        CurX += LineMaxWidth;
      } else {
        CurX = 0;
        CurY += LineMaxHeight;
      }
      if (i > 0) CloseLine(i - 1, false);
      // The breaking separator belongs to neither line, so the next line starts behind it and
      // CloseLine leaves the strip alone.
      LineStart = static_cast<long>(i + 1);
      x.R = Vert ? Rect(0, 0, CbWrapSeparatorSize, 0) : Rect(0, 0, 0, CbWrapSeparatorSize);
      x.BreakSep = true;
      sepBreak = true;
    } else if (end > WrapLimit) {
      Wrapped = true;
      ++Res.WrappedLines;
      if (Vert) {
        CurY = Margins.Top;
        CurX += LineMaxWidth;
      } else {
        CurX = Margins.Left;
        CurY += LineMaxHeight;
      }
      WrapPending = true;
      if (i > 0) CloseLine(i - 1, false);
      LineStart = static_cast<long>(i);
    }
  }
  LineMaxHeight = std::max(LineMaxHeight, x.R.Height());
  LineMaxWidth = std::max(LineMaxWidth, x.R.Width());
  x.R.Offset(std::max(CurX, 0), std::max(CurY, 0));
  // The strip has been placed; the next line begins beyond its thickness and back at the margin.
  if (sepBreak) {
    if (Vert) {
      CurY = Margins.Top;
      CurX += CbWrapSeparatorSize;
    } else {
      CurX = Margins.Left;
      CurY += CbWrapSeparatorSize;
    }
    WrapPending = false;
  }
}

// Clears what an earlier run left in the viewers and the result first, so the same vector can be
// laid out repeatedly. The phases below depend on their order: each reads the Shown flags, sizes
// or totals left by the one before.
void TLayoutRun::Run() {
  Res = TCbLayoutResult{};
  Res.WrappedLines = 1;
  for (TCbLayoutViewer& x : V) {
    x.R = TRect{};
    x.Shown = x.BehindChevron = x.BreakSep = x.ScrolledOut = false;
  }
  // Visibility: no separator leads a line of items or follows another.
  bool prevWasSep = true;
  for (TCbLayoutViewer& x : V) {
    // The chevron's viewer stays out of the flow; it is placed at the very end, and only if
    // something had to be hidden.
    if (x.Chevron || !x.Candidate) continue;
    if (x.Control) {
      x.Shown = true;
      prevWasSep = false;
      continue;
    }
    x.Shown = !(x.Separator && prevWasSep);
    if (x.Shown) prevWasSep = x.Separator;
  }
  HideTrailingSeparators();

  int widest = 0;
  for (TCbLayoutViewer& x : V) {
    if (!x.Shown) continue;
    x.R = Rect(0, 0, x.Size.X, x.Size.Y);
    if (x.UniformWidth) widest = std::max(widest, x.Size.X);
  }
  int total = 0;
  // A second pass, because the widest viewer is known only after the first. The total must count
  // the widened sizes.
  for (TCbLayoutViewer& x : V) {
    if (x.Shown && x.UniformWidth && x.R.Width() < widest) x.R.Right = widest;
    if (x.Shown) total += Length(x);
  }
  // Taken before the chevron hides anything, so BaseSize keeps the full unwrapped length.
  if (Vert) Res.BaseSize.Y = total;
  else Res.BaseSize.X = total;

  // Chevron: hide the lowest-priority viewers until the rest fits.
  long chevron = -1;
  for (size_t i = 0; i < V.size(); ++i)
    if (V[i].Chevron) chevron = static_cast<long>(i);
  int limit = 0;
  // The test uses the whole limit, but once it fails the chevron needs room as well. With a limit
  // of 300 and a chevron of 14, a total of 310 must shrink to 286 or less, while 300 would have
  // fitted untouched.
  if (chevron >= 0 && P.ChevronLimit > 0 && total > P.ChevronLimit) {
    Res.ChevronApplied = true;
    limit = P.ChevronLimit - P.ChevronLength;
    std::vector<int> order = P.Priority;
    if (order.empty())
      for (size_t i = 0; i < V.size(); ++i) order.push_back(static_cast<int>(i));
    while (total > limit) {
      int realShown = 0;
      long lastShown = -1;
      for (size_t i = 0; i < V.size(); ++i)
        if (V[i].Shown) {
          lastShown = static_cast<long>(i);
          if (!V[i].Separator) ++realShown;
        }
      // The last real viewer stays even if it does not fit.
      if (realShown < 2) break;
      // A separator left at the end goes before another item does, as its length alone may be
      // enough.
      if (lastShown >= 0 && V[static_cast<size_t>(lastShown)].Separator) {
        V[static_cast<size_t>(lastShown)].Shown = false;
        total -= Length(V[static_cast<size_t>(lastShown)]);
      } else {
        long pick = -1;
        // Searched from the back, so the lowest priority is hidden first. Indexes out of range,
        // hidden viewers and separators are passed over.
        for (size_t k = order.size(); k-- > 0;) {
          int idx = order[k];
          if (idx >= 0 && static_cast<size_t>(idx) < V.size() && V[static_cast<size_t>(idx)].Shown &&
              !V[static_cast<size_t>(idx)].Separator) {
            pick = idx;
            break;
          }
        }
        // A priority list that leaves out the remaining viewers gives no candidate, and without
        // this exit the loop would not end.
        if (pick < 0) break;
        TCbLayoutViewer& h = V[static_cast<size_t>(pick)];
        h.Shown = false;
        h.BehindChevron = true;
        total -= Length(h);
        if (!h.Control) Res.ChevronEnabled = true;
      }
      // Hiding an item can leave a separator in front or two in a row. These are dropped at once
      // and their length counted, so that no item is hidden needlessly. They are not marked
      // BehindChevron.
      bool prev = true;
      for (TCbLayoutViewer& x : V) {
        if (!x.Shown) continue;
        if (x.Separator && prev) {
          x.Shown = false;
          total -= Length(x);
          continue;
        }
        prev = x.Separator;
      }
    }
    HideTrailingSeparators();
  }
  for (TCbLayoutViewer& x : V)
    if (x.Shown) {
      if (Vert) Res.BaseSize.X = std::max(Res.BaseSize.X, Thickness(x));
      else Res.BaseSize.Y = std::max(Res.BaseSize.Y, Thickness(x));
    }

  // Positioning.
  Margins = P.UseMargins ? P.Margins : CbViewMargins(P.Orientation);
  CurX = Margins.Left;
  CurY = Margins.Top;
  WrapLimit = P.WrapLimit;
  // Kept at 1 or more, because 0 would switch wrapping off.
  if (WrapLimit > 0) WrapLimit = std::max(WrapLimit - Margins.Right, 1);
  bool prevToolbarSize = P.IsToolbar;
  size_t lastShown = 0;
  bool any = false;
  for (size_t i = 0; i < V.size(); ++i) {
    TCbLayoutViewer& x = V[i];
    if (!x.Shown) continue;
    bool toolbarSize = P.IsToolbar || x.ToolbarSize;
    if (prevToolbarSize && !toolbarSize) {
      // A menu item after toolbar-sized ones starts below everything so far.
      CurX = Margins.Left;
      CurY = Res.TotalSize.Y;
    }
    prevToolbarSize = toolbarSize;
    PlaceViewer(i);
    // Toolbar-sized viewers advance to the right unless the view is vertical; menu items advance
    // downwards.
    if (toolbarSize && !Vert) CurX += x.R.Width();
    else CurY += x.R.Height();
    Res.TotalSize.X = std::max(Res.TotalSize.X, x.R.Right);
    Res.TotalSize.Y = std::max(Res.TotalSize.Y, x.R.Bottom);
    lastShown = i;
    any = true;
  }
  if (!V.empty()) CloseLine(any ? lastShown : V.size() - 1, true);
  Res.TotalSize.X += Margins.Right;
  Res.TotalSize.Y += Margins.Bottom;

  // Vertical lines were filled from left to right; this mirrors them so that the first line is the
  // rightmost. In a total width of 60, a viewer at 0 to 20 ends up at 40 to 60.
  if (Vert)
    for (TCbLayoutViewer& x : V)
      if (x.Shown) {
        int l = x.R.Left;
        x.R.Left = Res.TotalSize.X - x.R.Right;
        x.R.Right = Res.TotalSize.X - l;
      }

  // Long pop-ups scroll.
  Res.ScrollPos = 0;
  if (P.MaxPopupHeight > 0 && Res.TotalSize.Y > P.MaxPopupHeight) {
    // For content of 500 in a maximum of 300, maxPos is 200. A ScrollPos of 50 then shows both
    // arrows and leaves the band from 19 to 281 for viewers.
    int maxPos = Res.TotalSize.Y - P.MaxPopupHeight;
    int pos = std::max(std::min(P.ScrollPos, maxPos), 0);
    Res.ScrollPos = pos;
    Res.UpArrowShown = pos > 0;
    Res.DownArrowShown = pos < maxPos;
    int top = Res.UpArrowShown ? CbScrollArrowHeight : 0;
    int bottom = Res.DownArrowShown ? P.MaxPopupHeight - CbScrollArrowHeight : P.MaxPopupHeight;
    for (TCbLayoutViewer& x : V) {
      if (x.R.IsEmpty() && x.R == TRect{}) continue;
      x.R.Offset(0, -pos);
      // A viewer that reaches even partly under an arrow or past the edge is hidden whole.
      if (x.Shown && (x.R.Top < top || x.R.Bottom > bottom)) {
        x.Shown = false;
        x.ScrolledOut = true;
      }
    }
    Res.TotalSize.Y = P.MaxPopupHeight;
  }

  // Break separators run to the far edge, which is known only now that the total size is final.
  if (P.IsToolbar)
    for (TCbLayoutViewer& x : V)
      if (x.Shown && x.BreakSep) {
        if (Vert) x.R.Bottom = Res.TotalSize.Y;
        else x.R.Right = Res.TotalSize.X;
      }

  if (Res.ChevronApplied) {
    TCbLayoutViewer& c = V[static_cast<size_t>(chevron)];
    // The chevron sits at the end of the allowed length, or further out if the content is longer.
    // With a limit of 286 and content of 270 it spans 286 to 300. TotalSize does not include it.
    int p = std::max(limit, Vert ? Res.TotalSize.Y : Res.TotalSize.X);
    c.R = Vert ? Rect(0, p, Res.TotalSize.X, p + P.ChevronLength) : Rect(p, 0, p + P.ChevronLength, Res.TotalSize.Y);
    c.Shown = true;
  }

  if (Res.BaseSize.X == 0 || Res.BaseSize.Y == 0) {
    // An empty bar keeps a size the user can still find and grab.
    Res.BaseSize = Point(23, 22);
    Res.TotalSize.X = std::max(Res.TotalSize.X, 23);
    Res.TotalSize.Y = std::max(Res.TotalSize.Y, 22);
  }
}

} // namespace

void CbComputeLayout(const TCbLayoutParams& params, std::vector<TCbLayoutViewer>& viewers, TCbLayoutResult& result) {
  TLayoutRun(params, viewers, result).Run();
}

// ---- Pop-up placement ------------------------------------------------------------

void CbProposePopupPosition(TCbPopupOrigin origin, bool menuDropRight, TPoint point, TCbPopupPlacement& p) {
  const TRect& pir = p.ParentItemRect;
  switch (origin) {
  case poAtPoint:
    p.X = point.X;
    if (p.Alignment == cbpaRight) p.X = point.X - p.Width;
    else if (p.Alignment == cbpaCenter) p.X = point.X - p.Width / 2;
    p.Y = point.Y;
    break;
  case poSubmenu:
    // Shifted back by the frame, so that the pop-up's client area, not its border, meets the
    // item's right and top edges.
    p.X = pir.Right - p.NCSize.X;
    p.Y = pir.Top - p.NCSize.Y;
    break;
  case poChevronVertical:
  case poVerticalParent:
    p.X = pir.Left - p.Width;
    p.Y = pir.Top;
    break;
  case poChevron:
    p.X = pir.Right - p.Width;
    p.Y = pir.Bottom;
    break;
  case poDropDown:
    p.X = menuDropRight ? pir.Right - p.Width : pir.Left;
    p.Y = pir.Bottom;
    break;
  }
}

namespace {

// Counts the viewers that would be covered completely; partly covered ones do not count.
int CountCoveredViewers(const TCbPlacementParent& parent, int x, int y, int w, int h) {
  if (!parent.Exists) return 0;
  int n = 0;
  for (const TRect& r : parent.ViewerRects)
    if (r.Left >= x && r.Top >= y && r.Right <= x + w && r.Bottom <= y + h) ++n;
  return n;
}

// Touching edges are no overlap: a pop-up whose top equals the item's bottom is clear of it.
bool Overlaps(const TCbPopupPlacement& p, int x, int y) {
  const TRect& pir = p.ParentItemRect;
  return y < pir.Bottom && y + p.Height > pir.Top && x < pir.Right && x + p.Width > pir.Left;
}

} // namespace

bool CbPlacePopup(const TCbPlacementParent& parent, TCbPopupPlacement& p) {
  const TRect& m = p.MonitorBounds;
  const TRect& pir = p.ParentItemRect;
  bool parentVertical = parent.Exists && parent.Vertical;
  bool flipped = false;

  // A pop-up that runs off the bottom flips upwards if it fits there. A submenu aligns bottoms
  // instead: for an item at 700 to 720, a frame of 3 and a height of 200, the new top is 523 and
  // the client area ends at 720.
  if (p.Y + p.Height > m.Bottom && !parentVertical) {
    int newY = p.PositionAsSubmenu ? pir.Bottom + p.NCSize.Y - p.Height : pir.Top - p.Height;
    if (newY >= m.Top) p.Y = newY;
  }
  // The top is applied last, so a pop-up taller than the monitor loses its lower end and not its
  // first entries.
  p.Y = std::max(std::min(p.Y, m.Bottom - p.Height), m.Top);

  if (!p.PositionAsSubmenu) {
    // At a point, a pop-up that leaves the monitor on one side is flipped to the other side of the
    // point before it is clamped.
    if (!parent.Exists && p.Alignment == cbpaRight && p.X < m.Left) p.X += p.Width;
    if (p.X + p.Width > m.Right) {
      if (parent.Exists || p.Alignment != cbpaLeft) p.X = m.Right - p.Width;
      else p.X -= p.Width;
    }
    p.X = std::max(p.X, m.Left);
    if (!parentVertical) {
      // Above the item is preferred when that hides fewer of the parent's viewers, or when the
      // present place covers the item itself.
      if (pir.Top - p.Height >= m.Top) {
        int aboveY = pir.Top - p.Height;
        if (CountCoveredViewers(parent, p.X, aboveY, p.Width, p.Height) <
                CountCoveredViewers(parent, p.X, p.Y, p.Width, p.Height) ||
            Overlaps(p, p.X, p.Y))
          p.Y = aboveY;
      }
      // Neither below nor above was clear, so the pop-up goes beside the item, to the right if
      // there is room.
      if (Overlaps(p, p.X, p.Y)) p.X = std::max(pir.Right + p.Width <= m.Right ? pir.Right : pir.Left - p.Width, m.Left);
    } else {
      if (pir.Right + p.Width <= m.Right) {
        if (CountCoveredViewers(parent, pir.Right, p.Y, p.Width, p.Height) <
                CountCoveredViewers(parent, p.X, p.Y, p.Width, p.Height) ||
            Overlaps(p, p.X, p.Y))
          p.X = pir.Right;
      }
      if (Overlaps(p, p.X, p.Y))
        p.Y = std::max(pir.Bottom + p.Height <= m.Bottom ? pir.Bottom : pir.Top - p.Height, m.Top);
    }
  } else {
    // Beside the parent menu and not over it: the entries it covered would
    // be the ones the reader is choosing among. Without the parent's window
    // the item stands for it, frames overlapping as they always did.
    bool hasWindow = parent.Exists && !parent.WindowRect.IsEmpty();
    int rightX = hasWindow ? std::max(p.X, parent.WindowRect.Right) : p.X;
    int leftX = (hasWindow ? parent.WindowRect.Left : parent.Exists ? pir.Left + p.NCSize.X : p.X) - p.Width;
    bool rightFits = rightX + p.Width <= m.Right;
    bool leftFits = leftX >= m.Left;
    bool left;
    // With room on both sides the parent's direction is kept, so a chain of submenus does not
    // zigzag.
    if (rightFits && leftFits) left = p.Opposite;
    else if (rightFits || leftFits) left = leftFits;
    else {
      // Neither side has room: the roomier side, shifted back onto the monitor.
      int rightRoom = m.Right - rightX, leftRoom = leftX + p.Width - m.Left;
      left = leftRoom > rightRoom;
    }
    flipped = left;
    p.X = left ? leftX : rightX;
    p.X = std::max(std::min(p.X, m.Right - p.Width), m.Left);
  }

  p.AnimationDirection = 0;
  // Derived from the final position, not the proposed one. A submenu compares centres, since its
  // frame may overlap the item; the other pop-ups combine a vertical and a horizontal direction,
  // or keep 0 when they overlap the item.
  if (p.PositionAsSubmenu) {
    p.AnimationDirection = (p.X + p.Width / 2 >= pir.Left + pir.Width() / 2) ? sdRight : sdLeft;
  } else {
    if (p.Y >= pir.Bottom) p.AnimationDirection |= sdDown;
    else if (p.Y + p.Height <= pir.Top) p.AnimationDirection |= sdUp;
    if (p.X >= pir.Right) p.AnimationDirection |= sdRight;
    else if (p.X + p.Width <= pir.Left) p.AnimationDirection |= sdLeft;
  }
  return flipped;
}
