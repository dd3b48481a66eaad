// Positions of rows, node rectangles, hit tests, invalidation, scrolling a
// node into view and the scroll ranges.
#include <algorithm>

#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"

int TBaseVTree::TreeClientWidth() const { return ClientWidth(); }
int TBaseVTree::TreeClientHeight() const { return ClientHeight(); }

// Finds the node whose row covers y, or null when y lies below the last row. The walk passes over
// whole branches by SubtreeHeight and steps into the branch that holds y. With relative set, y is
// a window position: at FOffsetY -200, y 30 becomes 230. A negative result counts as 0.
PVNode TBaseVTree::GetNodeAtPosition(int y, bool relative, int* nodeTop) {
  if (relative)
    y -= FOffsetY;
  if (y < 0)
    y = 0;
  PVNode node;
  int64_t top;
  // The walk below moves forward and never back, so the cache entry has to lie at or above y.
  // Without the cache it starts at the first visible node, whose top is 0.
  if (FStates & tsUseCache) {
    TCacheEntry e = FindCacheEntryByPosition(uint32_t(y));
    node = e.Node;
    top = e.AbsoluteTop;
  } else {
    node = GetFirstVisibleNodeNoInit();
    top = 0;
  }
  PVNode result = nullptr;
  TVTNodePool::TStretch untouched;
  while (node && node != FRoot) {
    if (FPool.Pristine(node, &untouched)) {
      // Rows of one height never made: the row at y is reckoned, not
      // walked to.
      uint64_t span = uint64_t(untouched.Count) * untouched.Height;
      // With top 36, 1000 untouched rows of height 18 and y 100, the index is 64 / 18 = 3 and top
      // becomes 36 + 54 = 90. RunBlock then supplies the node for that index.
      if (uint64_t(y) < uint64_t(top) + span) {
        uint64_t rows = (uint64_t(y) - uint64_t(top)) / untouched.Height;
        result = FPool.RunBlock(untouched.First, size_t(rows));
        top += int64_t(rows * untouched.Height);
        break;
      }
      top += int64_t(span);
      // y lies below the whole block. The walk goes on with the node after it, or, if the block
      // ends its parent's children, with the next sibling of the nearest ancestor that has one.
      if (untouched.After) {
        node = untouched.After;
        continue;
      }
      node = untouched.Parent;
      // The climb has to stop at FRoot: the root's ParentLink holds the tree and not a node, as
      // TreeOfNode relies on.
      while (node != FRoot && !node->NextLink)
        node = node->ParentLink;
      node = node == FRoot ? nullptr : node->NextLink;
      continue;
    }
    bool advance = true;
    // SubtreeHeight counts the node's own row too, so y is in this row or in a descendant's. An
    // invisible node is passed with its whole branch and adds nothing to top.
    if (node->Has(nsVisible) && y < top + node->SubtreeHeight) {
      if (y < top + node->OwnHeight || !node->FirstChildLink || !node->Has(nsExpanded)) {
        result = node;
        break;
      }
      // The children start right below the node's own row; advance stays false so that the first
      // child is examined next and not its sibling.
      top += node->OwnHeight;
      node = node->FirstChildLink;
      advance = false;
    } else if (node->Has(nsVisible))
      top += node->SubtreeHeight;
    if (advance) {
      // The next sibling, or the next sibling of an ancestor.
      while (node != FRoot && !node->NextLink)
        node = node->ParentLink;
      node = node == FRoot ? nullptr : node->NextLink;
    }
  }
  // The walk works in tree coordinates; a relative caller gets the top back in window coordinates.
  // If no node was found, this is the end of the rows walked.
  if (nodeTop)
    *nodeTop = int(top) + (relative ? FOffsetY : 0);
  return result;
}

// Distance from the cell's leading edge to the text in the main column: margin, indentation, then
// room for a check box and images where the node has them. With margin 4, indent 18, level 2 and
// toShowRoot it is 4 + 36 + 18 = 58. A top-level node has level 0.
int TBaseVTree::MainColumnContentStart(PVNode node, int level) {
  int x = FMargin + level * FIndent;
  if (FOptions->PaintOptions() & toShowRoot)
    x += FIndent;
  if ((FOptions->MiscOptions() & toCheckSupport) && CheckImages() && node->NodeCheckType != ncNone)
    x += CheckImages()->Width() + 2;
  bool ghosted;
  // A negative index means the node has no such image, and then no space is kept for it. The
  // ghosted result is not used here.
  if (FStateImages && DoGetImageIndex(node, ikState, ColumnNone, ghosted) >= 0)
    x += FStateImages->Width() + 2;
  if (FImages && DoGetImageIndex(node, ikNormal, ColumnNone, ghosted) >= 0)
    x += FImages->Width() + 2;
  return x;
}

// Rectangle of a node's row, of one cell, or of the text in it, in window coordinates. It is empty
// for null, the root, a hidden node or one below a collapsed ancestor. The call can initialise the
// node, so callers that must not cause that have to check first.
TRect TBaseVTree::GetNodeRect(PVNode node, TColumnIndex column, bool textOnly, bool unclipped) {
  if (!node || node == FRoot)
    return {};
  if (!node->Has(nsInitialized))
    InitializeNode(node);
  int level = 0;
  // Counts the level on the way up. The node itself may be collapsed, but its ancestors must be
  // expanded for its row to be shown.
  for (PVNode n = node; n != FRoot; n = n->ParentLink) {
    if (!n->Has(nsVisible) || (n != node && !n->Has(nsExpanded)))
      return {};
    if (n != node)
      ++level;
  }
  int64_t top = 0;
  PVNode n = node;
  // With the cache, the heights are added forward from the entry's node up to this one; otherwise
  // they are added backward over all visible rows above.
  if (FStates & tsUseCache) {
    TCacheEntry e = FindCacheEntryByNode(node);
    top = e.AbsoluteTop;
    for (PVNode m = e.Node; m && m != node; m = GetNextVisibleNodeNoInit(m))
      top += m->OwnHeight;
  } else
    while ((n = GetPreviousVisibleNodeNoInit(n)) != nullptr)
      top += n->OwnHeight;
  TRect r{0, int(top), std::max(TreeClientWidth(), FRangeX), int(top) + node->OwnHeight};
  TVTreeColumns* columns = FHeader->Columns();
  bool inColumn = columns->IsColumnIndex(column);
  if (inColumn) {
    r.Left = columns->GetColumn(column)->LeftOffset();
    r.Right = r.Left + columns->GetColumn(column)->Width();
  }
  // The offsets are zero or negative, so adding them turns tree coordinates into window
  // coordinates.
  r.Offset(FOffsetX, FOffsetY);
  if (!textOnly)
    return r;
  bool main = !inColumn || column == FHeader->MainColumn();
  // Indentation and images take space in the main column; the other columns keep just the margin.
  // For right-to-left cells that space is taken off the right side.
  int start = main ? MainColumnContentStart(node, level) : FMargin;
  TBiDiMode bidi;
  TAlignment alignment;
  CellDirection(inColumn ? column : ColumnNone, bidi, alignment);
  bool rtl = bidi != bdLeftToRight;
  if (rtl)
    r.Right -= start;
  else
    r.Left += start;
  int width = NodeContentWidth(node, column, Canvas());
  int space = r.Width();
  if (unclipped) {
    // A text wider than its space starts at the leading edge and runs on.
    if (width > space)
      alignment = rtl ? taRightJustify : taLeftJustify;
  } else if (width >= space)
    return r;
  // Places the text within the space left. Centred text of width 40 in a space of 100 moves 30 to
  // the right. Text at least as wide as its space has already returned the full space above,
  // unless unclipped is set.
  if (alignment == taRightJustify)
    r.Left = r.Right - width;
  else {
    if (alignment == taCenter)
      r.Left += (space - width) / 2;
    r.Right = r.Left + width;
  }
  return r;
}

// Finds the node, column and part of the cell at a point. The outer zones are tested on the
// coordinates as passed in, before the scroll offsets are taken off, and a point in one of them
// gets no node.
void TBaseVTree::LocateAtPoint(int x, int y, bool relative, THitTestResult& hitInfo) {
  hitInfo = {};
  if (x < 0)
    hitInfo.HitZones |= hzLeftOfTree;
  else if (x > std::max(TreeClientWidth(), FRangeX))
    hitInfo.HitZones |= hzRightOfTree;
  if (y < 0)
    hitInfo.HitZones |= hzAbove;
  else if (y > std::max(TreeClientHeight(), FRangeY))
    hitInfo.HitZones |= hzBelow;
  if (relative) {
    x -= FOffsetX;
    y -= FOffsetY;
  }
  if (hitInfo.HitZones)
    return;
  // The offset has been taken off y already, so the position is passed as not relative.
  PVNode node = GetNodeAtPosition(y, false);
  if (!node) {
    hitInfo.HitZones = hzNowhere;
    return;
  }
  if (!node->Has(nsInitialized))
    InitializeNode(node);
  hitInfo.HitNode = node;
  hitInfo.HitColumn = ColumnNone;
  hitInfo.HitZones = hzOnNode;
  int left = 0, right = std::max(TreeClientWidth(), FRangeX);
  if (FHeader->HasColumns()) {
    hitInfo.HitColumn = FHeader->Columns()->ColumnAndExtentAt({x, y}, false, left, right);
    // A point beside the columns hits nothing, even at the height of a row, so the node found
    // above is dropped again.
    if (hitInfo.HitColumn < 0) {
      hitInfo.HitColumn = ColumnInvalid;
      hitInfo.HitZones = hzNowhere;
      hitInfo.HitNode = nullptr;
      return;
    }
    if (FOptions->AutoOptions() & toAutoSpanColumns) {
      // A point in empty cells that a text runs on into belongs to the cell
      // of that text, as it is painted: spans are found from the left.
      TVTreeColumns* columns = FHeader->Columns();
      std::vector<TColumnIndex> shown = PaintColumns();
      for (size_t i = 0; i < shown.size(); ++i) {
        size_t first = i;
        // Moves i to the last shown column of the span that starts at first; the outer loop then
        // goes on behind it. With columns 0 to 3 shown and the text of 1 running over 2, a hit on
        // 2 is reported as column 1, with the extent of both.
        for (TColumnIndex last = LastSpannedColumn(node, shown[i]); i + 1 < shown.size() && shown[i] != last;)
          ++i;
        if (std::find(shown.begin() + ptrdiff_t(first), shown.begin() + ptrdiff_t(i) + 1, hitInfo.HitColumn) ==
            shown.begin() + ptrdiff_t(i) + 1)
          continue;
        hitInfo.HitColumn = shown[first];
        left = columns->GetColumn(shown[first])->LeftOffset();
        right = columns->GetColumn(shown[i])->LeftOffset() + columns->GetColumn(shown[i])->Width();
        break;
      }
    }
  }
  TBiDiMode bidi;
  TAlignment alignment;
  CellDirection(hitInfo.HitColumn, bidi, alignment);
  if (bidi == bdLeftToRight) {
    LocateCellPart(hitInfo, x - left, alignment, right - left);
    return;
  }
  // Right to left: the same classification measured from the cell's right
  // edge, with the sides of the caption named as they are on the screen.
  LocateCellPart(hitInfo, right - 1 - x, VTMirrorAlignment(alignment), right - left);
  THitZones sides = hzLeftOfCaption | hzRightOfCaption;
  // Flips left and right if exactly one of them is set; with both or neither there is nothing to
  // swap.
  if ((hitInfo.HitZones & sides) && (hitInfo.HitZones & sides) != sides)
    hitInfo.HitZones ^= sides;
}

// Last column that the text of the given one may run on into. It stops before the first column
// that has content or reads right to left, and gives back the column itself if spanning is off or
// the index is not valid. LocateAtPoint depends on this to treat a span as one cell.
TColumnIndex TBaseVTree::LastSpannedColumn(PVNode node, TColumnIndex column) {
  TVTreeColumns* columns = FHeader->Columns();
  if (!(FOptions->AutoOptions() & toAutoSpanColumns) || !columns->IsColumnIndex(column) ||
      columns->GetColumn(column)->ReadsRightToLeft())
    return column;
  for (TColumnIndex next = columns->NextVisibleColumn(column);
       columns->IsColumnIndex(next) && DoGetCellIsEmpty(node, next) && !columns->GetColumn(next)->ReadsRightToLeft();
       next = columns->NextVisibleColumn(next))
    column = next;
  return column;
}

// Marks the full row for repainting, whatever the column. Nothing is marked during an update,
// without a window, or for a node that has no rectangle because it is not shown.
void TBaseVTree::InvalidateNodeRow(PVNode node) {
  if (FUpdateCount > 0 || !HandleAllocated() || !node || node == FRoot)
    return;
  TRect r = GetNodeRect(node, ColumnNone, false);
  if (r.IsEmpty())
    return;
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  InvalidateRect(Handle(), &rc, FALSE);
}

// Marks everything from the node's row, this included, down to the bottom of the window. Null and
// the root stand for the whole tree.
void TBaseVTree::InvalidateBelowNode(PVNode node) {
  if (FUpdateCount > 0 || !HandleAllocated())
    return;
  if (!node || node == FRoot) {
    Invalidate();
    return;
  }
  // Checked before GetNodeRect, which would otherwise initialise the node merely to repaint it.
  if (!node->Has(nsInitialized) || !IsFullyVisible(node))
    return;
  TRect r = GetNodeRect(node, ColumnNone, false);
  if (r.Top >= TreeClientHeight())
    return;
  RECT rc{0, r.Top, TreeClientWidth(), TreeClientHeight()};
  InvalidateRect(Handle(), &rc, FALSE);
}

void TBaseVTree::InvalidateColumnArea(TColumnIndex column) {
  TVTreeColumns* columns = FHeader->Columns();
  if (FUpdateCount > 0 || !HandleAllocated() || !columns->IsColumnIndex(column))
    return;
  int left = 0, right = 0;
  columns->GetHorzBounds(column, left, right);
  RECT rc{left, 0, right, TreeClientHeight()};
  InvalidateRect(Handle(), &rc, FALSE);
}

void TBaseVTree::RedrawNode(PVNode node) {
  if (!node || node == FRoot || !HandleAllocated() || FUpdateCount > 0)
    return;
  TRect r = GetNodeRect(node, ColumnNone, false);
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  RedrawWindow(Handle(), &rc, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_UPDATENOW | RDW_NOCHILDREN);
}

// Scrolls the node's row to the top of the window, expanding collapsed ancestors first, since
// GetNodeRect gives an empty rectangle below a collapsed one. SetScrollOffsets limits the result,
// so a node near the end may stay lower.
void TBaseVTree::SetTopVisibleNode(PVNode node) {
  if (!node || node == FRoot)
    return;
  for (PVNode p = node->ParentLink; p != FRoot; p = p->ParentLink)
    if (!p->Has(nsExpanded))
      ToggleExpansion(p);
  TRect r = GetNodeRect(node, ColumnNone, true);
  // r.Top already contains the offset: at FOffsetY -100 and r.Top 60 the row lies at 160 in the
  // tree, and the new offset is -160.
  SetOffsetY(FOffsetY - r.Top);
}

// Expands the ancestors and scrolls as far as needed to show the node. The result tells that a
// scroll was asked for, not that the offsets changed, as SetScrollOffsets may limit them to the
// old values.
bool TBaseVTree::ScrollNodeIntoView(PVNode node, bool center, bool horizontally) {
  if (!node || node == FRoot)
    return false;
  for (PVNode p = node->ParentLink; p != FRoot; p = p->ParentLink)
    if (!p->Has(nsExpanded))
      ToggleExpansion(p);
  // With columns the focused cell is what must be seen.
  TColumnIndex column = FHeader->HasColumns() ? FFocusedColumn : ColumnNone;
  // With toGridExtensions the whole cell has to come into view, otherwise just its text.
  TRect r = GetNodeRect(node, column, !(FOptions->MiscOptions() & toGridExtensions));
  int height = TreeClientHeight(), width = TreeClientWidth();
  bool result = false;
  if (r.Top < 0) {
    SetOffsetY(FOffsetY - r.Top + (center ? height / 2 : 0));
    result = true;
  } else if (center || r.Bottom > height) {
    // Brings the lower edge of the row to the bottom or the middle of the window. With height 400,
    // offset 0 and r.Bottom 700, centring gives 200 - 700 = -500, which puts that edge at 200.
    // With center set this happens even for a row already in view.
    int y = FOffsetY + (center ? height / 2 : height) - r.Bottom;
    // Content wider than a window without a horizontal bar: the row keeps
    // clear of where such a bar would cover it.
    TScrollStyle bars = FScrollBarOptions.ScrollBars();
    if (!FHeader->HasColumns() && (bars == ssNone || bars == ssVertical) && FRangeX > width)
      y -= GetSystemMetrics(SM_CYHSCROLL);
    SetOffsetY(y);
    result = true;
  }
  if (horizontally && (r.Left < 0 || r.Right > width)) {
    // Puts the middle of the cell in the middle of the window: a cell from 500 to 600 in a width
    // of 400 at offset 0 gives 200 - 550 = -350, and then lies from 150 to 250.
    SetOffsetX(FOffsetX + width / 2 - (r.Left + r.Right) / 2);
    result = true;
  }
  return result;
}

// Width the column needs for its widest content. It measures the visible nodes of the whole tree
// and not just those in the window, so the time taken grows with the tree.
int TBaseVTree::GetColumnContentWidth(TColumnIndex column) {
  int result = 0;
  for (PVNode n = GetFirstVisibleNode(); n; n = GetNextVisibleNode(n)) {
    bool main = !FHeader->Columns()->IsColumnIndex(column) || column == FHeader->MainColumn();
    int base = (main ? MainColumnContentStart(n, int(GetNodeDepth(n))) : FMargin) + FMargin;
    result = std::max(result, base + NodeContentWidth(n, column, Canvas()));
  }
  // The vertical grid line takes one pixel of the column.
  if (FOptions->PaintOptions() & toShowVertGridLines)
    ++result;
  return result;
}

// Content width of a tree without columns. Unlike MainColumnContentStart it reserves image space
// for a row whether or not that row has an image.
int TBaseVTree::WidestVisibleExtent() {
  // Only the rows from the top of the window down to its height count: the
  // width follows what the user sees, not the whole tree.
  PVNode node = GetTopRowNode();
  int indentLevels = node ? int(GetNodeDepth(node)) : 0;
  if (FOptions->PaintOptions() & toShowRoot)
    ++indentLevels;
  int start = indentLevels * FIndent;
  if (FStateImages)
    start += FStateImages->Width() + 2;
  if (FImages)
    start += FImages->Width() + 2;
  bool checks = (FOptions->MiscOptions() & toCheckSupport) && CheckImages();
  int widest = 0, rowTops = 0;
  while (node) {
    // A row not yet initialised counts once it has been painted (Paint
    // measures again): setting a node count raises no events.
    if (node->Has(nsInitialized)) {
      int extent = start + NodeContentWidth(node, ColumnNone, Canvas());
      if (checks && node->NodeCheckType != ncNone)
        extent += CheckImages()->Width() + 2;
      widest = std::max(widest, extent);
    }
    rowTops += int(NodeHeight(node));
    if (rowTops > Height())
      break;
    PVNode next = GetNextVisibleNodeNoInit(node);
    if (!next)
      break;
    // start follows the depth from row to row: going from depth 2 to depth 0 takes two indents
    // off.
    start += (int(GetNodeDepth(next)) - int(GetNodeDepth(node))) * FIndent;
    node = next;
  }
  return widest + 2 * FMargin;
}

// Sets both offsets and moves the window's content to match; SetOffsetX and SetOffsetY come
// through here. The offsets run from minus the hidden extent to 0: a range of 1000 in a client
// height of 400 allows -600 to 0, and content that fits allows 0 alone. Returns false if nothing
// changed.
bool TBaseVTree::SetScrollOffsets(int x, int y) {
  int maxX = std::max(0, FRangeX - TreeClientWidth());
  int maxY = std::max(0, FRangeY - TreeClientHeight());
  x = std::clamp(x, -maxX, 0);
  y = std::clamp(y, -maxY, 0);
  int dx = x - FOffsetX, dy = y - FOffsetY;
  if (dx == 0 && dy == 0)
    return false;
  FOffsetX = x;
  FOffsetY = y;
  // During an update, or without a window, the offsets are stored and nothing on the screen is
  // touched; DoScroll is still called.
  if (HandleAllocated() && FUpdateCount == 0) {
    TPicture* picture = FBackground.get();
    if ((FOptions->PaintOptions() & toShowBackground) && picture && picture->Width() > 0) {
      // The picture stays anchored to the window: everything is painted
      // anew, and the child windows (an editor) move with the rows.
      HDWP positions = BeginDeferWindowPos(ControlCount());
      // DeferWindowPos returns null on failure and the list is then gone, so the loop ends and
      // EndDeferWindowPos must not be called.
      for (HWND child = GetWindow(Handle(), GW_CHILD); child && positions; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT cr{};
        GetWindowRect(child, &cr);
        POINT p{cr.left, cr.top};
        ::ScreenToClient(Handle(), &p);
        positions = DeferWindowPos(positions, child, nullptr, p.x + dx, p.y + dy, 0, 0,
                                   SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
      }
      if (positions)
        EndDeferWindowPos(positions);
      InvalidateRect(Handle(), nullptr, FALSE);
    } else
      ScrollWindowEx(Handle(), dx, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    // The header lives in the frame: the client's scroll does not move it.
    if (dx != 0)
      FHeader->InvalidateHeader();
    // Scroll bar positions count up from 0 while the offsets count down, hence the sign.
    SetScrollPos(Handle(), SB_HORZ, -FOffsetX, TRUE);
    SetScrollPos(Handle(), SB_VERT, -FOffsetY, TRUE);
    // Without columns the width is that of the rows now shown.
    if (dy != 0 && !FHeader->HasColumns() && !(FStates & (tsDrawSelPending | tsDrawSelecting)) &&
        !FInScrollRefresh)
      RefreshScrollBars(true);
  }
  DoScroll(dx, dy);
  return true;
}

void TBaseVTree::SetOffsetX(int value) { SetScrollOffsets(value, FOffsetY); }
void TBaseVTree::SetOffsetY(int value) { SetScrollOffsets(FOffsetX, value); }

// Recomputes the content ranges, sets up both scroll bars and then fits the offsets to the new
// ranges. Call it after a change of row heights, columns or window size.
void TBaseVTree::RefreshScrollBars(bool doRepaint) {
  // Without header columns the content is as wide as the widest row that
  // the painter would show: measured over the visible rows.
  if (FRoot->SubtreeHeight < FDefaultNodeHeight)
    FRoot->SubtreeHeight = FDefaultNodeHeight;
  // The root's own height is not part of the rows. FRangeY is set before the guard below, so even
  // a nested call updates it.
  FRangeY = int(FRoot->SubtreeHeight) - FRoot->OwnHeight;
  if (!HandleAllocated()) {
    FRangeX = FHeader->HasColumns() ? FHeader->Columns()->ColumnsWidth() : TreeClientWidth();
    return;
  }
  // Showing or hiding a bar resizes the client area and can lead back here while the bars are half
  // set.
  if (FInScrollRefresh)
    return;
  FInScrollRefresh = true;
  // With columns the content is as wide as the visible columns together.
  FRangeX = FHeader->HasColumns() ? FHeader->Columns()->ColumnsWidth() : WidestVisibleExtent();
  SCROLLINFO si{sizeof(si), SIF_ALL};
  si.nMin = 0;
  si.nMax = FRangeX;
  si.nPage = UINT(std::max(0, TreeClientWidth() + 1));
  si.nPos = -FOffsetX;
  TScrollStyle bars = FScrollBarOptions.ScrollBars();
  bool always = FScrollBarOptions.AlwaysVisible();
  bool horizontal = bars == ssHorizontal || bars == ssBoth;
  bool vertical = bars == ssVertical || bars == ssBoth;
  if (always)
    si.fMask |= SIF_DISABLENOSCROLL; // shown even when the content fits
  if (horizontal && (FRangeX > TreeClientWidth() || always)) {
    ShowScrollBar(Handle(), SB_HORZ, TRUE);
    si.nPage = UINT(TreeClientWidth());
    SetScrollInfo(Handle(), SB_HORZ, &si, doRepaint);
  } else
    ShowScrollBar(Handle(), SB_HORZ, FALSE);
  si.nMax = FRangeY;
  // Read after the horizontal bar has been settled, since that bar takes height from the client
  // area. The extra 1 makes the furthest position range minus height: for 1000 and 400 the page is
  // 401 and the last position 1000 - 401 + 1 = 600, the same limit as in SetScrollOffsets.
  si.nPage = UINT(std::max(0, TreeClientHeight() + 1));
  si.nPos = -FOffsetY;
  if (vertical && (TreeClientHeight() < FRangeY || always)) {
    ShowScrollBar(Handle(), SB_VERT, TRUE);
    SetScrollInfo(Handle(), SB_VERT, &si, doRepaint);
  } else {
    si.nMax = 0;
    SetScrollInfo(Handle(), SB_VERT, &si, doRepaint);
    ShowScrollBar(Handle(), SB_VERT, FALSE);
  }
  FInScrollRefresh = false;
  // The ranges may have shrunk: an offset of -300 becomes -100 when just 100 pixels remain hidden.
  // The flag is cleared first, so a vertical move here can measure the width of the rows now
  // shown.
  SetScrollOffsets(FOffsetX, FOffsetY);
}
