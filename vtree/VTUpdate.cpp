// Update brackets, clearing and deleting, expanding and collapsing, resetting,
// sorting and the public entry points of editing.
#include <algorithm>
#include <cmath>

#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"

#include <ole2.h>

namespace {

// The multimedia clock the animations are timed with (1 ms steps once the
// trees have asked for them); the tick count where the system has none.
DWORD Now() {
  // Both clocks count milliseconds in a DWORD that wraps to zero, so callers use only differences
  // of two readings. From 0xFFFFFFF0 to 0x10 the unsigned difference is still 32.
  auto clock = WinMMApi().timeGetTime;
  return clock ? clock() : GetTickCount();
}

} // namespace

// A duration of zero switches the toggle animation off and a nonzero one switches it on; the other
// animation options keep their bits.
void TBaseVTree::SetAnimationDuration(unsigned value) {
  FAnimationDuration = value;
  TVTAnimationOptions options = FOptions->AnimationOptions();
  FOptions->SetAnimationOptions(value ? (options | toAnimatedToggle) : (options & ~toAnimatedToggle));
}

// Calls step(position, size) until the distance or the time is used up, the callback returns false
// or the application terminates. Unless it terminates, a closing step(0, 0) follows, even after a
// refusal. With an animation already running or no duration, the callback is not called at all.
void TBaseVTree::RunAnimation(int steps, int duration, const std::function<bool(int, int)>& step) {
  if ((FStates & tsInAnimation) || duration <= 0)
    return;
  SwitchStates(tsInAnimation, 0);
  try {
    // Distance per call, at least one unit. For 200 steps in 100 ms it is 2, giving 100 calls of 1
    // ms; for 100 steps in 200 ms the ratio 0.5 rounds to 0 and is raised to 1, giving 100 calls
    // of 2 ms.
    int stepSize = std::max(int(std::nearbyint(double(steps) / duration)), 1);
    int remaining = steps / stepSize;
    int remainingTime = duration;
    int current = 0;
    while (remaining > 0 && remainingTime > 0 && !Application->Terminated()) {
      DWORD start = Now();
      if (!step(current, stepSize))
        break;
      // Waits by sleeping; the step times stay as they would be spinning.
      DWORD slice = DWORD(remainingTime / remaining);
      while (Now() - start < slice)
        Sleep(1);
      int used = int(Now() - start);
      if (used > remainingTime) {
        remainingTime = 0;
        remaining = 0;
      } else {
        remainingTime -= used;
        --remaining;
      }
      // When fewer milliseconds than calls are left, the steps grow instead. With 50 calls and 20
      // ms left at size 1, the size becomes 2 and 10 calls remain. With no time left, remaining
      // becomes 0 and the loop ends.
      while (remaining > 0 && remainingTime / remaining < 1) {
        ++stepSize;
        remaining = remainingTime / stepSize;
      }
      // Above 0 from the second call on, because remaining has dropped below steps by then.
      // AnimateToggle relies on this to paint its strip on the first call only.
      current = steps - remaining;
    }
    if (!Application->Terminated())
      step(0, 0);
  } catch (...) {
    SwitchStates(0, tsCancelHintAnimation | tsInAnimation);
    throw;
  }
  SwitchStates(0, tsCancelHintAnimation | tsInAnimation);
}

// Moves the pixels already on screen, down for an expansion and up for a collapse, without
// painting any rows. ToggleExpansion calls it before it changes the node's state, so the picture
// being moved is the old one.
void TBaseVTree::AnimateToggle(bool expand, const TRect& scrollRect, int distance) {
  if (distance <= 0 || scrollRect.IsEmpty())
    return;
  if (FStates & tsHint)
    SwitchStates(0, tsHint);
  // Pending paints are carried out first, since ScrollDC copies whatever the window shows at that
  // moment.
  UpdateWindow(Handle());
  HDC dc = GetDC(Handle());
  RECT r{scrollRect.Left, scrollRect.Top, scrollRect.Right, scrollRect.Bottom};
  HBRUSH brush = CreateSolidBrush(COLORREF(ColorToRGB(Color())));
  try {
    RunAnimation(distance, int(FAnimationDuration), [&](int step, int stepSize) {
      // The closing step(0, 0) also has position 0 and would otherwise paint the strip again.
      if (stepSize <= 0)
        return true;
      ScrollDC(dc, 0, expand ? stepSize : -stepSize, &r, &r, nullptr, nullptr);
      if (step == 0) {
        // The uncovered strip; later steps drag it along.
        RECT strip = r;
        if (expand)
          strip.bottom = std::min(r.bottom, r.top + stepSize + 1);
        else
          strip.top = std::max(r.top, r.bottom - stepSize - 1);
        FillRect(dc, &strip, brush);
        // The strip shows each column's own colour, as its rows will.
        for (TColumnIndex index : FHeader->HasColumns() ? PaintColumns() : std::vector<TColumnIndex>{}) {
          TVTreeColumn* column = FHeader->Columns()->GetColumn(index);
          RECT part = strip;
          part.left = std::max(strip.left, LONG(column->ScrolledLeft()));
          part.right = std::min(strip.right, LONG(column->ScrolledLeft() + column->Width()));
          if (column->ScrolledLeft() >= ClientWidth())
            break;
          // The tree's colour already fills the whole strip, so columns that take the parent
          // colour need no brush of their own.
          if (part.left >= part.right || (column->Options() & coParentColor))
            continue;
          HBRUSH own = CreateSolidBrush(COLORREF(ColorToRGB(column->Color())));
          FillRect(dc, &part, own);
          DeleteObject(own);
        }
      }
      return true;
    });
  } catch (...) {
    DeleteObject(brush);
    ReleaseDC(Handle(), dc);
    throw;
  }
  DeleteObject(brush);
  ReleaseDC(Handle(), dc);
}

// Brackets nest: the outermost one reports usBegin and turns redrawing off, inner ones report
// usUpdate. The report comes before the count is raised, so a handler that throws leaves no open
// bracket. Each call needs a matching EndBulkUpdate, on the exception path too.
void TBaseVTree::BeginBulkUpdate() {
  if (IsDestroying())
    return;
  if (FUpdateCount > 0)
    DoUpdating(usUpdate);
  else {
    DoUpdating(usBegin);
    if (Visible() && HandleAllocated())
      SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
  }
  ++FUpdateCount;
  SwitchStates(tsUpdating, 0);
}

void TBaseVTree::EndBulkUpdate() {
  if (FUpdateCount > 0)
    --FUpdateCount;
  if (IsDestroying())
    return;
  // RemoveChildren and SortWholeTree raise FUpdateCount without setting tsUpdating, so the flag
  // shows that a real bracket is being closed. The postponed work then runs while redrawing is
  // still off.
  if (FUpdateCount == 0 && (FStates & tsUpdating)) {
    try {
      if (FStates & tsUpdateHiddenChildrenNeeded) {
        for (PVNode n = GetFirstNodeNoInit(); n; n = GetNextNodeNoInit(n))
          RecomputeAllChildrenHidden(n);
        SwitchStates(0, tsUpdateHiddenChildrenNeeded);
      }
      SwitchStates(0, tsUpdating);
      // RemoveNode only marks selected nodes while an update is open. The marks are resolved here,
      // before the change events and the sort run.
      PackSelection();
      StartCacheValidation();
      if (HandleAllocated())
        RefreshScrollBars(true);
      if (FStates & tsStructureChangePending)
        DoStructureChange(FPendingStructureNode, FPendingStructureReason);
      if (FStates & tsChangePending)
        DoChange(FPendingChangeNode);
      // ColumnNone is -1 and passes, so a tree without columns is sorted too; ColumnInvalid, -2,
      // means no sorting.
      if ((FOptions->AutoOptions() & toAutoSort) && FHeader->SortColumn() >= ColumnNone)
        SortWholeTree(FHeader->SortColumn(), FHeader->SortDirection(), true);
    } catch (...) {
      if (Visible() && HandleAllocated())
        SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
      DoUpdating(usEnd);
      throw;
    }
    if (Visible() && HandleAllocated())
      SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
    if (HandleAllocated())
      Invalidate();
  }
  DoUpdating(FUpdateCount == 0 ? usEnd : usUpdate);
}

// Read-only mode blocks clearing except while the tree is being destroyed. Edit, clipboard,
// selection, focus and hot node are let go before the nodes are freed, so that none of them still
// refers to a node.
void TBaseVTree::ClearTree() {
  if (ReadOnly() && !IsDestroying())
    return;
  BeginBulkUpdate();
  try {
    StopCacheValidation();
    if (FStates & (tsEditing | tsEditPending))
      AbortCellEdit();
    if (FStates & (tsCutPending | tsCopyPending)) {
      // The clipboard would otherwise offer nodes that no longer exist.
      try {
        Clipboard().SetDataObject(nullptr);
      } catch (const EClipboardError&) {
        // Held open by another program past the bound: left as it is.
      }
      // The pending flags go even if the clipboard could not be emptied, because the nodes they
      // stood for are about to be freed.
      SwitchStates(0, tsCutPending | tsCopyPending);
    }
    DeselectAll();
    if (!IsDestroying())
      FocusNode(nullptr);
    SetHotNode(nullptr);
    RemoveChildren(FRoot, true);
    FFullyVisibleCount = 0;
    FOffsetX = 0;
    FOffsetY = 0;
  } catch (...) {
    EndBulkUpdate();
    throw;
  }
  EndBulkUpdate();
}

// Frees all descendants of a node; null means the root. resetHasChildren also clears
// nsHasChildren; without it the node can make its children anew at the next expansion. A read-only
// tree keeps its nodes unless it is being destroyed.
void TBaseVTree::RemoveChildren(PVNode node, bool resetHasChildren) {
  if (!node)
    node = FRoot;
  if (!node->FirstChildLink || (ReadOnly() && !IsDestroying())) {
    if (node->NumChildren && !node->FirstChildLink)
      node->NumChildren = 0;
    return;
  }
  // The raised count makes the nested RemoveNode calls mark selected nodes instead of taking them
  // out one by one, and holds back refreshes until the end.
  ++FUpdateCount;
  int oldX = FOffsetX, oldY = FOffsetY;
  try {
    StopCacheValidation();
    bool visibleRows = node == FRoot || (IsFullyVisible(node) && node->Has(nsExpanded));
    node->Include(nsClearing);
    // The subtree goes from its last, deepest node up, without recursion (the
    // depth is the user's): a node is removed once its children are gone.
    // Rows at levels from hiddenFrom down are not shown.
    constexpr uint32_t AllShown = UINT32_MAX;
    // level is the depth of n below the start node. Entering a collapsed child at level 1 sets
    // hiddenFrom to 1, so its descendants are not taken off FFullyVisibleCount, which never
    // included them. Leaving that child resets it to AllShown.
    uint32_t level = 0, hiddenFrom = visibleRows ? AllShown : 0;
    PVNode n = node;
    for (;;) {
      PVNode child = n->LastChildLink;
      if (!child) {
        if (n == node)
          break;
        // Emptied: it goes as a leaf, as it would after its own clearing.
        PVNode up = n->ParentLink;
        // With these flags and the count cleared, the RemoveChildren call inside RemoveNode
        // returns at once. The parent still has nsClearing, so RemoveNode leaves the parent's
        // bookkeeping alone as well.
        n->Exclude(nsClearing | nsAllChildrenHidden | nsExpanded);
        n->NumChildren = 0;
        n->SubtreeCount = 1;
        n->SubtreeHeight = n->OwnHeight;
        RemoveNode(n, true);
        if (hiddenFrom == level)
          hiddenFrom = AllShown;
        --level;
        n = up;
        continue;
      }
      uint16_t height = 0;
      if (uint32_t gone = DropUntouchedTail(n, UINT32_MAX, height)) {
        // Shown leaves never made go without being made.
        if (level < hiddenFrom)
          FFullyVisibleCount -= gone;
        continue;
      }
      if (level < hiddenFrom && child->Has(nsVisible))
        --FFullyVisibleCount;
      // The mark keeps ToggleExpansion away from the node and stops RemoveChildren from reporting
      // a structure change for it.
      child->Include(nsDeleting);
      // Cut from the list first: the deletion of a child of a clearing parent
      // does no bookkeeping of its own.
      n->LastChildLink = child->PrevLink;
      if (child->PrevLink)
        FPool.EndListAt(child->PrevLink);
      else
        n->FirstChildLink = nullptr;
      child->PrevLink = nullptr;
      if (child->FirstChildLink) {
        child->Include(nsClearing);
        ++level;
        // Only the outermost collapsed or hidden node sets the limit; below it the level is no
        // longer under hiddenFrom, so deeper ones change nothing.
        if (level < hiddenFrom && !(child->Has(nsVisible) && child->Has(nsExpanded)))
          hiddenFrom = level;
        n = child;
        continue;
      }
      RemoveNode(child, true);
    }
    node->Exclude(nsClearing | nsAllChildrenHidden);
    if (resetHasChildren)
      node->Exclude(nsHasChildren);
    if (node != FRoot)
      node->Exclude(nsExpanded);
    node->NumChildren = 0;
    node->FirstChildLink = node->LastChildLink = nullptr;
    if (node == FRoot || node->Has(nsDeleting)) {
      node->SubtreeCount = 1;
      node->SubtreeHeight = node->OwnHeight;
    } else {
      AdjustSubtreeCount(node, 1, false);
      AdjustSubtreeHeight(node, node->OwnHeight, false);
    }
  } catch (...) {
    --FUpdateCount;
    throw;
  }
  --FUpdateCount;
  InvalidatePositionCache();
  if (FUpdateCount == 0) {
    // Selected descendants were only marked while the children went.
    PackSelection();
    StartCacheValidation();
    RefreshScrollBars(true);
    // If the scroll bar refresh moved the offsets, every row has shifted and the whole window must
    // be painted; otherwise the rows from this node down are enough.
    if (oldX == FOffsetX && oldY == FOffsetY)
      InvalidateBelowNode(node);
    else
      Invalidate();
  }
  if (!node->Has(nsDeleting))
    ReportStructureChange(node == FRoot ? nullptr : node, crChildDeleted);
}

// Deletes one node with its subtree; the pointer is invalid afterwards. Under a parent with
// nsClearing the caller keeps the counts, reports and refreshes. With reindex false the caller
// must see to it that a later deletion under the same parent reindexes.
void TBaseVTree::RemoveNode(PVNode node, bool reindex) {
  if (!node || node == FRoot || (ReadOnly() && !IsDestroying()))
    return;
  PVNode parent = node->ParentLink;
  bool clearing = parent->Has(nsClearing);
  if (!clearing)
    ReportStructureChange(parent == FRoot ? nullptr : parent, crChildDeleted);
  int oldX = FOffsetX, oldY = FOffsetY;
  // A batch of deletions refreshes the window once at its end.
  bool batch = FCacheHold > 0;
  // The background build may be walking this very node: it lets the tree go
  // before anything is unlinked or freed. A clearing parent and a batch have
  // stopped it already and keep it from starting again.
  if (!clearing && !batch)
    StopCacheValidation();
  if (!node->Has(nsSelected)) {
    if (!clearing && !batch)
      InvalidateBelowNode(parent);
  } else if (FUpdateCount > 0)
    MarkForRemoval(node);
  else {
    // The previous synch mode is remembered, so that a caller already in it does not lose it here.
    bool synch = (FStates & tsSynchMode) != 0;
    SwitchStates(tsSynchMode, 0);
    try {
      RemoveFromSelection(node);
    } catch (...) {
      if (!synch)
        SwitchStates(0, tsSynchMode);
      throw;
    }
    if (!synch)
      SwitchStates(0, tsSynchMode);
    if (!batch)
      InvalidateBelowNode(parent);
  }
  if (FStates & tsHint)
    SwitchStates(0, tsHint);
  // The order is fixed: children first, then the links of the node, and its memory last. The
  // parent is examined after that, when only the remaining children are in its list.
  RemoveChildren(node, false);
  UnlinkNode(node, false, reindex);
  ReleaseNode(node);
  if (!clearing) {
    RecomputeAllChildrenHidden(parent);
    InvalidatePositionCache();
    if (FUpdateCount == 0 && !batch) {
      StartCacheValidation();
      RefreshScrollBars(true);
      if (oldX != FOffsetX || oldY != FOffsetY)
        Invalidate();
    }
  }
}

void TBaseVTree::RemoveSelectedNodes() {
  if (FSelectionCount <= 0 || ReadOnly())
    return;
  BeginBulkUpdate();
  try {
    TNodeArray nodes = GetSortedSelectionList(true);
    // Goes from the end of the list and reindexes only when the next node to go has another
    // parent. For selected children 2, 5 and 7 of one parent, 7 and 5 go without reindexing and 2
    // does it once for all.
    for (size_t i = nodes.size(); i-- > 1;)
      RemoveNode(nodes[i], nodes[i]->ParentLink != nodes[i - 1]->ParentLink);
    if (!nodes.empty())
      RemoveNode(nodes[0], true);
  } catch (...) {
    EndBulkUpdate();
    throw;
  }
  EndBulkUpdate();
}

// Collapses an expanded node or expands a collapsed one. DoCollapsing and DoExpanding can refuse,
// and then nothing changes. Heights, the count of visible rows and the flag are updated together,
// and the repaint is kept as small as the scroll position allows.
void TBaseVTree::ToggleExpansion(PVNode node) {
  if (!node || node == FRoot || node->Has(nsDeleting))
    return;
  PVNode topNode = FUpdateCount == 0 ? GetTopRowNode() : nullptr;
  bool changed = false;
  if (node->Has(nsExpanded)) {
    if (!DoCollapsing(node))
      return;
    if (FUpdateCount == 0 && (FOptions->AnimationOptions() & toAnimatedToggle) && !(FStates & tsCollapsing) &&
        HandleAllocated() && IsFullyVisible(node)) {
      TRect row = GetNodeRect(node, ColumnNone, false);
      int height = TreeClientHeight();
      // The distance is the height of the vanishing rows, limited to the space below the node.
      // With a subtree of 100, an own height of 20, a row bottom of 150 and a client height of
      // 200, it is min(80, 51) = 51.
      if (!row.IsEmpty() && row.Bottom < height)
        AnimateToggle(false, {0, row.Bottom, TreeClientWidth(), height},
                      std::min(int(node->SubtreeHeight) - int(node->OwnHeight), height - row.Bottom + 1));
    }
    // Counted while the node is still expanded; once nsExpanded is gone its descendants no longer
    // count as visible.
    bool fully = IsFullyVisible(node);
    uint32_t below = fully ? CountVisibleDescendants(node) : 0;
    AdjustSubtreeHeight(node, node->OwnHeight, false);
    FFullyVisibleCount -= below;
    node->Exclude(nsExpanded);
    DoCollapsed(node);
    changed = true;
    // nsHasChildren is kept, so the next expansion finds no children and calls InitializeChildren
    // again.
    if ((FOptions->AutoOptions() & toAutoFreeOnCollapse) && node->FirstChildLink)
      RemoveChildren(node, false);
  } else {
    if (!DoExpanding(node))
      return;
    if (!node->Has(nsInitialized))
      InitializeNode(node);
    if (node->Has(nsHasChildren) && node->NumChildren == 0)
      InitializeChildren(node);
    // The flag is tested again because initializing the node may already have expanded it.
    if (node->FirstChildLink && !node->Has(nsExpanded)) {
      // Sums the height the children add. A stretch of untouched nodes counts as one product, so
      // 1,000,000 rows of 18 pixels add 18,000,000 without a visit to each. Other children add
      // their subtree height if visible. 64 bits keep the products from overflowing.
      uint64_t gain = 0;
      TVTNodePool::TStretch untouched;
      for (PVNode c = node->FirstChildLink; c;)
        if (FPool.Pristine(c, &untouched)) {
          gain += uint64_t(untouched.Count) * untouched.Height;
          c = untouched.After;
        } else {
          if (c->Has(nsVisible))
            gain += c->SubtreeHeight;
          c = c->NextLink;
        }
      if (FUpdateCount == 0 && (FOptions->AnimationOptions() & toAnimatedToggle) &&
          !(FStates & (tsExpanding | tsPainting)) && HandleAllocated() && IsFullyVisible(node) &&
          GetNextVisibleNodeNoInit(node)) {
        TRect row = GetNodeRect(node, ColumnNone, false);
        int height = TreeClientHeight();
        if (!row.IsEmpty() && row.Top >= 0 && row.Top < height && row.Bottom < height)
          AnimateToggle(true, {0, row.Bottom, TreeClientWidth(), height},
                        int(std::min<uint64_t>(uint64_t(height - row.Bottom + 1), gain)));
      }
      node->Include(nsExpanded);
      AdjustSubtreeHeight(node, int64_t(gain), true);
      if (IsFullyVisible(node))
        FFullyVisibleCount += CountVisibleDescendants(node);
      DoExpanded(node);
      changed = true;
    }
  }
  if (!changed)
    return;
  InvalidatePositionCache();
  if (FUpdateCount == 0)
    StartCacheValidation();
  if (node->FirstChildLink) {
    RefreshScrollBars(true);
    if ((FOptions->AutoOptions() & toAutoScrollOnExpand) && node->Has(nsExpanded) && HandleAllocated() &&
        FUpdateCount == 0) {
      // A subtree taller than the window is shown from its node down; a shorter one is scrolled
      // just until its last visible child is in view.
      if (int(node->SubtreeHeight) > TreeClientHeight())
        SetTopVisibleNode(node);
      else if (PVNode last = GetLastVisibleChildNodeNoInit(node))
        ScrollNodeIntoView(last, (FOptions->SelectionOptions() & toCenterScrollIntoView) != 0, false);
    }
    if (FUpdateCount == 0 && GetTopRowNode() == topNode)
      InvalidateBelowNode(node);
    else
      Invalidate();
  } else
    InvalidateNodeRow(node);
}

void TBaseVTree::CollapseEverything(PVNode node) {
  if (FRoot->SubtreeCount < 2)
    return;
  if (node == FRoot)
    node = nullptr;
  SwitchStates(tsCollapsing, 0);
  BeginBulkUpdate();
  try {
    PVNode stop = node;
    // Walks backwards, so that collapsing a node affects only rows already passed. This holds even
    // when toAutoFreeOnCollapse frees the children. The start node itself is collapsed last, after
    // the loop.
    for (PVNode n = GetLastVisibleNodeNoInit(node); n && n != stop; n = GetPreviousNodeNoInit(n))
      if (n->Has(nsExpanded) && n->Has(nsHasChildren))
        ToggleExpansion(n);
    if (node && node->Has(nsExpanded) && node->Has(nsHasChildren))
      ToggleExpansion(node);
  } catch (...) {
    EndBulkUpdate();
    SwitchStates(0, tsCollapsing);
    throw;
  }
  EndBulkUpdate();
  SwitchStates(0, tsCollapsing);
}

void TBaseVTree::ExpandEverything(PVNode node) {
  if (FRoot->SubtreeCount < 2)
    return;
  if (node == FRoot)
    node = nullptr;
  SwitchStates(tsExpanding, 0);
  BeginBulkUpdate();
  try {
    // The first node after the subtree: the next sibling of the node or of its nearest ancestor
    // that has one. It stays null when the subtree ends the tree, and the walk then runs to the
    // last node.
    PVNode stop = nullptr;
    if (node)
      for (PVNode n = node; n && n != FRoot; n = n->ParentLink)
        if (n->NextLink) {
          stop = n->NextLink;
          break;
        }
    PVNode start = node ? node : GetFirstNodeNoInit();
    if (start && !start->Has(nsInitialized))
      InitializeNode(start);
    // The step to the next node comes after the expansion, so children made by it are visited and
    // expanded too.
    for (PVNode n = start; n && n != stop; n = GetNextNode(n))
      if (!n->Has(nsExpanded))
        ToggleExpansion(n);
  } catch (...) {
    EndBulkUpdate();
    SwitchStates(0, tsExpanding);
    throw;
  }
  EndBulkUpdate();
  SwitchStates(0, tsExpanding);
}

// Returns a node to its state before initialization and frees its children; null or the root
// clears the whole tree. Flags not listed below, such as nsSelected and nsVisible, stay set.
void TBaseVTree::UninitializeNode(PVNode node) {
  if (FStates & (tsEditing | tsEditPending))
    AbortCellEdit();
  if (!node || node == FRoot) {
    ClearTree();
    return;
  }
  DoReset(node);
  RemoveChildren(node, false);
  node->Exclude(nsInitialized | nsChecking | nsCutOrCopy | nsDeleting | nsExpanded | nsHasChildren |
                nsHeightMeasured);
  InvalidateNodeRow(node);
}

namespace {
struct TSortContext {
  TBaseVTree* Tree;
  TColumnIndex Column;
  bool Descending;
  std::function<int(PVNode, PVNode)> Compare;
};

// Top-down merge sort of n nodes linked through NextLink; the result ends
// with a nil link. Equal nodes keep their order in both directions.
PVNode MergeSort(PVNode head, uint32_t n, TSortContext& ctx) {
  // The recursion halves the list, so 1,000,000 nodes need only about 20 levels. Only NextLink is
  // valid in the result; SortChildren rebuilds the back links and indexes.
  if (n <= 1) {
    if (head)
      head->NextLink = nullptr;
    return head;
  }
  uint32_t firstCount = n / 2;
  // Ends on the last node of the first half. For n = 5 the halves have 2 and 3 nodes, and cut
  // moves once, to the second node.
  PVNode cut = head;
  for (uint32_t i = 1; i < firstCount; ++i)
    cut = cut->NextLink;
  PVNode second = cut->NextLink;
  cut->NextLink = nullptr;
  PVNode a = MergeSort(head, firstCount, ctx);
  PVNode b = MergeSort(second, n - firstCount, ctx);
  PVNode result = nullptr;
  PVNode* tail = &result;
  while (a && b) {
    int c = ctx.Compare(a, b);
    // A tie gives false in both directions, so the node from the first half goes first.
    bool takeSecond = ctx.Descending ? c < 0 : c > 0;
    if (takeSecond) {
      *tail = b;
      b = b->NextLink;
    } else {
      *tail = a;
      a = a->NextLink;
    }
    tail = &(*tail)->NextLink;
  }
  *tail = a ? a : b;
  return result;
}
} // namespace

// Sorts the direct children of one node. A pending edit is cancelled, but an open one must finish
// first: if it refuses, nothing is sorted.
void TBaseVTree::SortChildren(PVNode node, TColumnIndex column, TSortDirection direction, bool doInit) {
  StopCacheValidation();
  if (FStates & tsEditPending) {
    StopTimer(TimerIdEdit);
    SwitchStates(0, tsEditPending);
  }
  if ((FStates & tsEditing) && !FinishCellEdit())
    return;
  if (!node)
    node = FRoot;
  if (!node->Has(nsHasChildren))
    return;
  if (doInit) {
    if (node->NumChildren == 0)
      InitializeChildren(node);
    ValidateChildList(node, false);
  }
  if (node->NumChildren <= 1)
    return;
  TSortContext ctx{this, column, direction == sdDescending,
                   [this, column](PVNode a, PVNode b) { return DoCompare(a, b, column); }};
  PVNode head = MergeSort(node->FirstChildLink, node->NumChildren, ctx);
  node->FirstChildLink = head;
  PVNode prev = nullptr;
  uint32_t index = 0;
  // The merge followed only the forward links, so back links, positions and the last child are set
  // anew from the final order.
  for (PVNode n = head; n; n = n->NextLink) {
    n->PrevLink = prev;
    n->IndexInParent = index++;
    prev = n;
  }
  node->LastChildLink = prev;
  InvalidatePositionCache();
  if (FUpdateCount == 0) {
    StartCacheValidation();
    Invalidate();
  }
}

void TBaseVTree::SortWholeTree(TColumnIndex column, TSortDirection direction, bool doInit) {
  // Raising the count directly keeps each SortChildren call from repainting, without the events of
  // a full update bracket.
  ++FUpdateCount;
  try {
    if (column >= ColumnNone) {
      // Depth first without recursion: a stack of nodes whose children are
      // still to be sorted.
      std::vector<PVNode> pending{FRoot};
      while (!pending.empty()) {
        PVNode n = pending.back();
        pending.pop_back();
        SortChildren(n, column, direction, doInit);
        // Pushed from last to first, so the first child is taken off the stack first. Without
        // doInit, uninitialized children are left out together with whatever is below them.
        for (PVNode child = n->LastChildLink; child; child = child->PrevLink) {
          if (doInit && !child->Has(nsInitialized))
            InitializeNode(child);
          if (child->Has(nsInitialized))
            pending.push_back(child);
        }
      }
    }
    InvalidatePositionCache();
  } catch (...) {
    if (--FUpdateCount == 0) {
      StartCacheValidation();
      Invalidate();
    }
    throw;
  }
  if (--FUpdateCount == 0) {
    StartCacheValidation();
    Invalidate();
  }
}

// Returns whether an edit is open afterwards. If one is already open it stays as it is and the
// answer is true, whichever cell was asked for.
bool TBaseVTree::StartNodeEdit(PVNode node, TColumnIndex column) {
  if ((FStates & tsEditing) || ReadOnly())
    return (FStates & tsEditing) != 0;
  FocusNode(node);
  // The focus change may be refused or end on another node, so it is checked before the edit goes
  // on.
  if (!FFocusedNode || FFocusedNode != node || !MayEditCell(node, column))
    return false;
  FEditColumn = column;
  if (!node->Has(nsInitialized))
    InitializeNode(node);
  BeginCellEdit();
  return (FStates & tsEditing) != 0;
}

// Returns true when there is nothing to commit, so callers can go on without checking for an edit
// first.
bool TBaseVTree::CommitNodeEdit() {
  if (FStates & (tsEditing | tsEditPending))
    return FinishCellEdit();
  return true;
}

bool TBaseVTree::CancelNodeEdit() {
  if (HandleAllocated() && (FStates & (tsEditing | tsEditPending)))
    return AbortCellEdit();
  return true;
}
