// The selection (node addresses kept sorted, with deferred removal), the
// focus, and check states with their propagation.
#include <algorithm>

#include "vtree/BaseVTree.h"

namespace {
// Each selected node is recorded twice, as the nsSelected flag on the node and as an entry in
// FSelection, and the methods here keep both in step with FSelectionCount. Additions are filtered
// in AddNodesToSelection and merged by address; removals either erase at once or set an entry's
// low bit until PackSelection runs. Clicks, ranges and the rubber band all feed these same paths,
// mostly collecting nodes in FTempNodes first. Check changes run down to the children in
// SetNodeCheckState and up through UpdateParentCheckState, with nsChecking on a node stopping the
// two directions from re-entering each other.
inline uintptr_t Key(PVNode n) { return reinterpret_cast<uintptr_t>(n); }
inline bool Marked(PVNode n) { return (Key(n) & 1) != 0; }
// The mark lives in bit 0 of the address, so it relies on nodes lying at even addresses. A marked
// pointer must never be dereferenced. An entry 0x1000 becomes 0x1001, still below the next node,
// so the sort order survives marking.
inline PVNode Mark(PVNode n) { return reinterpret_cast<PVNode>(Key(n) | 1); }

// Drops the marked entries keeping the order of the rest.
void PackNodeArray(TNodeArray& nodes) {
  nodes.erase(std::remove_if(nodes.begin(), nodes.end(), Marked), nodes.end());
}
} // namespace

// Marking leaves FSelectionCount unchanged, so the count includes marked entries until this has
// run.
void TBaseVTree::PackSelection() {
  PackNodeArray(FSelection);
  FSelectionCount = int(FSelection.size());
}

// Binary search over the entry addresses, where a negative bound means the matching end of the
// list. On a miss, index is the place where node would be inserted: with keys 0x10, 0x20, 0x40,
// looking for 0x30 gives 2, and an empty selection gives 0. A marked entry no longer equals its
// node's address, so it is not found.
bool TBaseVTree::FindInSelection(PVNode node, int& index, int high, int low) const {
  if (low < 0)
    low = 0;
  if (high < 0)
    high = FSelectionCount - 1;
  uintptr_t key = Key(node);
  while (low <= high) {
    int mid = (low + high) / 2;
    uintptr_t v = Key(FSelection[size_t(mid)]);
    if (v == key) {
      index = mid;
      return true;
    }
    if (v < key)
      low = mid + 1;
    else
      high = mid - 1;
  }
  index = low;
  return false;
}

// Flags the nodes and merges them into the list without reporting a change; callers do that. False
// means nothing was added. With forceInsert the constraints and the test for already selected or
// disabled nodes are bypassed.
bool TBaseVTree::AddNodesToSelection(PVNode* nodes, int count, bool forceInsert) {
  if (count <= 0)
    return false;
  // Works on a copy, because entries are marked and sorted below while the caller may still need
  // its array as passed.
  TNodeArray added(nodes, nodes + count);
  if (forceInsert) {
    for (PVNode n : added)
      n->Include(nsSelected);
  } else {
    // Level -1 means no level is fixed yet, so the first node offered decides it. With levels 2,
    // 2, 3 offered, FSelectionLevel becomes 2 and the third node is skipped.
    if ((FOptions->SelectionOptions() & toLevelSelectConstraint) && FSelectionLevel == -1)
      FSelectionLevel = int(GetNodeDepth(added[0]));
    if ((FOptions->SelectionOptions() & toSiblingSelectConstraint) && !FRangeAnchor)
      FRangeAnchor = added[0];
    // A node that occurs twice in the input is added once: the first pass sets nsSelected, which
    // makes the second occurrence a skip.
    for (PVNode& n : added) {
      bool skip = n->Has(nsSelected | nsDisabled);
      if (!skip && (FOptions->SelectionOptions() & toLevelSelectConstraint) && int(GetNodeDepth(n)) != FSelectionLevel)
        skip = true;
      if (!skip && (FOptions->SelectionOptions() & toSiblingSelectConstraint) && FRangeAnchor &&
          n->ParentLink != FRangeAnchor->ParentLink)
        skip = true;
      if (skip)
        n = Mark(n);
      else
        n->Include(nsSelected);
    }
    PackNodeArray(added);
  }
  if (added.empty())
    return false;
  InsertSortedIntoSelection(added);
  return true;
}

// Sorts nodes in place and merges in linear time, which costs less than inserting one by one into
// the middle of the list.
void TBaseVTree::InsertSortedIntoSelection(TNodeArray& nodes) {
  // Packing must come first: a node marked and then added again would otherwise stand as both n
  // and n|1, which std::unique does not see as equal.
  PackSelection();
  SortPointerArray(nodes.data(), 0, int(nodes.size()) - 1);
  TNodeArray merged;
  merged.reserve(FSelection.size() + nodes.size());
  std::merge(FSelection.begin(), FSelection.end(), nodes.begin(), nodes.end(), std::back_inserter(merged),
             [](PVNode a, PVNode b) { return Key(a) < Key(b); });
  // Removes repeats that forceInsert lets through; equal addresses are neighbours after the merge.
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  FSelection.swap(merged);
  FSelectionCount = int(FSelection.size());
}

bool TBaseVTree::AddToSelection(PVNode node) {
  if (!node || node == FRoot)
    return false;
  PVNode one = node;
  if (!AddNodesToSelection(&one, 1, false))
    return false;
  ReportChange(node);
  return true;
}

bool TBaseVTree::AddToSelection(PVNode* nodes, int count, bool forceInsert) {
  if (!AddNodesToSelection(nodes, count, forceInsert))
    return false;
  // The change report names the node only when exactly one was passed; nullptr stands for a change
  // to several.
  ReportChange(count == 1 ? nodes[0] : nullptr);
  return true;
}

void TBaseVTree::RemoveFromSelection(PVNode node) {
  if (!node || !node->Has(nsSelected))
    return;
  node->Exclude(nsSelected);
  // Marked entries are dropped before the search, so that the index and the count written back
  // refer to real entries only.
  PackSelection();
  int index;
  if (FindInSelection(node, index)) {
    FSelection.erase(FSelection.begin() + index);
    FSelectionCount = int(FSelection.size());
  }
  if (FSelectionCount == 0)
    ResetRangeAnchor();
  ReportChange(node);
}

// Clears the flag at once but leaves the entry in place, so a loop can remove many nodes without
// shifting the list each time. PackSelection has to follow before FSelectionCount is relied on.
void TBaseVTree::MarkForRemoval(PVNode node) {
  int index;
  if (node && FindInSelection(node, index)) {
    node->Exclude(nsSelected);
    FSelection[size_t(index)] = Mark(node);
  }
}

void TBaseVTree::EmptySelection() {
  if (FUpdateCount > 0)
    PackSelection();
  // Marked entries are passed over because their pointers are not usable and their nodes have
  // already lost the flag.
  for (size_t i = FSelection.size(); i-- > 0;)
    if (!Marked(FSelection[i]))
      FSelection[i]->Exclude(nsSelected);
  ResetRangeAnchor();
  FSelection.clear();
  FSelectionCount = 0;
  SwitchStates(0, tsClearPending);
}

// Without a selection the next range starts from the focused node, and -1 lets the next added node
// set the level again.
void TBaseVTree::ResetRangeAnchor() {
  FRangeAnchor = FFocusedNode;
  FSelectionLevel = -1;
}

void TBaseVTree::DeselectAll() {
  if (FSelectionCount <= 0 || IsDestroying())
    return;
  // Repaints just the selected rows inside the window. This has to precede EmptySelection, which
  // clears the flags tested here; met ends the walk early once as many selected rows were seen as
  // there are entries.
  if (FUpdateCount == 0 && HandleAllocated() && FFullyVisibleCount != 0) {
    int height = TreeClientHeight(), top = 0, met = 0;
    PVNode n = GetNodeAtPosition(0, true, &top);
    while (n && top < height && met < FSelectionCount) {
      if (n->Has(nsSelected)) {
        ++met;
        InvalidateNodeRow(n);
      }
      top += n->OwnHeight;
      n = GetNextVisibleNodeNoInit(n);
    }
  }
  EmptySelection();
  ReportChange(nullptr);
}

void TBaseVTree::SelectNode(PVNode node, bool value) {
  if (!node || node == FRoot || node->Has(nsSelected) == value)
    return;
  if (value) {
    // The first selected node becomes the range anchor. Without toMultiSelect the former selection
    // is dropped instead, before the new node goes in.
    if (FSelectionCount == 0)
      FRangeAnchor = node;
    else if (!(FOptions->SelectionOptions() & toMultiSelect))
      DeselectAll();
    AddToSelection(node);
    // A selection is shown in a column the user can see.
    TVTreeColumns* columns = FHeader->Columns();
    TColumnIndex main = FHeader->MainColumn();
    // Applies when the focused column is invalid or hidden: the main column takes over if visible,
    // otherwise the first visible one. If there is none, FFocusedColumn stays as it was.
    if (columns->IsColumnIndex(main) &&
        (!columns->IsColumnIndex(FFocusedColumn) || !(columns->GetColumn(FFocusedColumn)->Options() & coVisible))) {
      TColumnIndex shown = (columns->GetColumn(main)->Options() & coVisible) ? main : columns->FirstVisibleColumn();
      if (columns->IsColumnIndex(shown))
        FFocusedColumn = shown;
    }
    if (!FRangeAnchor)
      FRangeAnchor = node;
  } else {
    RemoveFromSelection(node);
    if (FSelectionCount == 0)
      ResetRangeAnchor();
  }
  if (IsFullyVisible(node))
    InvalidateNodeRow(node);
}

void TBaseVTree::SelectAllNodes(bool visibleOnly) {
  if (!(FOptions->SelectionOptions() & toMultiSelect))
    return;
  // Collecting first means one merge and one change report for the whole tree rather than one for
  // each node.
  FTempNodes.clear();
  for (PVNode n = visibleOnly ? GetFirstVisibleNode() : GetFirstNode(); n;
       n = visibleOnly ? GetNextVisibleNode(n) : GetNextNode(n))
    if (!n->Has(nsSelected))
      FTempNodes.push_back(n);
  if (!FTempNodes.empty())
    AddToSelection(FTempNodes.data(), int(FTempNodes.size()), false);
  FTempNodes.clear();
  Invalidate();
}

void TBaseVTree::SelectRange(PVNode start, PVNode finish, bool addOnly) {
  if (!start)
    start = GetFirstNode();
  // A start node that is not fully visible is replaced by the visible node before it, since the
  // walk below goes through visible nodes only.
  if (start && !IsFullyVisible(start)) {
    PVNode p = GetPreviousVisibleNode(start);
    start = p ? p : GetFirstNode();
  }
  if (!start || !finish)
    return;
  // The walk only runs forwards, so an anchor below the clicked node is swapped into the finish
  // position.
  if (CompareNodeOrder(start, finish) > 0)
    std::swap(start, finish);
  // Saved because EmptySelection moves FRangeAnchor to the focused node. It is put back only if it
  // ended up selected, so that further shift-clicks extend from the same place.
  PVNode anchor = FRangeAnchor;
  if (!addOnly)
    EmptySelection();
  FTempNodes.clear();
  for (PVNode n = start; n; n = GetNextVisibleNode(n)) {
    FTempNodes.push_back(n);
    if (n == finish)
      break;
  }
  if (!FTempNodes.empty())
    AddToSelection(FTempNodes.data(), int(FTempNodes.size()), false);
  FTempNodes.clear();
  if (anchor && anchor->Has(nsSelected))
    FRangeAnchor = anchor;
}

void TBaseVTree::HandleClickSelection(PVNode lastFocused, PVNode newNode, bool shift, bool ctrl, bool dragPending) {
  if (!newNode)
    return;
  if (ctrl && shift) {
    SelectRange(FRangeAnchor, newNode, true);
    Invalidate();
  } else if (ctrl) {
    // Under the sibling constraint the anchor defines which parent's children may be selected, so
    // a ctrl-click must not move it.
    if (!(FOptions->SelectionOptions() & toSiblingSelectConstraint))
      FRangeAnchor = newNode;
    // While a drag may still begin, the toggle is only noted as a state and the selection stays
    // untouched, so the dragged nodes keep their selection.
    if (dragPending)
      SwitchStates(tsToggleFocusedSelection, 0);
    else if (newNode->Has(nsSelected))
      RemoveFromSelection(newNode);
    else
      AddToSelection(newNode);
  } else if (shift) {
    if (!FRangeAnchor)
      FRangeAnchor = GetFirstNode();
    SelectRange(FRangeAnchor, newNode, false);
    Invalidate();
  } else {
    // A click on an already selected node leaves the selection alone and only moves the anchor.
    if (!newNode->Has(nsSelected)) {
      AddToSelection(newNode);
      InvalidateNodeRow(newNode);
    }
    FRangeAnchor = newNode;
  }
}

bool TBaseVTree::HandleRubberBand(const TRect& oldRect, const TRect& newRect, bool toggle) {
  // SubtreeCount includes the root itself, so 1 means a tree without nodes.
  if (FRoot->SubtreeCount <= 1 || !(FStates & tsDrawSelecting))
    return false;
  TRect oldR = NormalizeRect(oldRect), newR = NormalizeRect(newRect);
  // Kept as given: its first corner is the band's anchor, the second follows
  // the mouse, also when the band is drawn up or to the left.
  FSelectionRect = newRect;
  FTempNodes.clear();
  if (oldR.IsEmpty())
    return false;
  // The walk covers both rectangles, because rows the band has just left need a decision as much
  // as rows it has just reached.
  TRect both{std::min(oldR.Left, newR.Left), std::min(oldR.Top, newR.Top), std::max(oldR.Right, newR.Right),
             std::max(oldR.Bottom, newR.Bottom)};
  // The rows' texts lie in the main column (or across the window), placed
  // by its direction and alignment. Right to left is worked out as left to
  // right with the band mirrored inside the span.
  TVTreeColumns* columns = FHeader->Columns();
  TColumnIndex main = FHeader->HasColumns() ? FHeader->MainColumn() : ColumnNone;
  bool inColumn = columns->IsColumnIndex(main);
  TBiDiMode bidi;
  TAlignment alignment;
  CellDirection(inColumn ? main : ColumnNone, bidi, alignment);
  bool rtl = bidi != bdLeftToRight;
  if (rtl)
    alignment = VTMirrorAlignment(alignment);
  int spanLeft = 0, spanRight = TreeClientWidth();
  if (inColumn) {
    spanLeft = columns->GetColumn(main)->LeftOffset();
    spanRight = spanLeft + columns->GetColumn(main)->Width();
  }
  // Reflects a rectangle within the span. With a span of 0 to 200, a band from 30 to 50 becomes
  // 150 to 170; left and right trade places, so the result stays normalized.
  auto mirrored = [&](TRect r) {
    if (rtl)
      r = {spanLeft + spanRight - r.Right, r.Top, spanLeft + spanRight - r.Left, r.Bottom};
    return r;
  };
  const TRect oldH = mirrored(oldR), newH = mirrored(newR);
  bool simple = (FOptions->SelectionOptions() & toSimpleDrawSelection) != 0;
  // An empty rectangle meets nothing.
  auto overlaps = [](int a1, int a2, int b1, int b2) { return b1 < b2 && a1 < b2 && b1 < a2; };
  int top = 0;
  PVNode node = GetNodeAtPosition(both.Top, false, &top);
  bool changed = false;
  while (node && top <= both.Bottom) {
    // Measured before OwnHeight is read, since every following row's top is summed from these
    // heights.
    MeasureNode(Canvas(), node);
    int bottom = top + node->OwnHeight;
    bool inOld, inNew;
    if (simple) {
      inOld = overlaps(top, bottom, oldR.Top, oldR.Bottom);
      inNew = overlaps(top, bottom, newR.Top, newR.Bottom);
    } else {
      int start = spanLeft + MainColumnContentStart(node, int(GetNodeDepth(node)));
      int right = spanRight;
      if (inColumn && !rtl) {
        TVTreeColumn* last = columns->GetColumn(LastSpannedColumn(node, main));
        right = last->LeftOffset() + last->Width();
      }
      int left = start;
      // Measuring text is skipped when left-aligned content starts to the right of both bands'
      // left edges. Then only the content's start decides: with start 40, a band from 10 to 60
      // meets the row whether the text ends at 50 or at 300.
      if (!(start > oldH.Left && start > newH.Left && alignment == taLeftJustify)) {
        int width = NodeContentWidth(node, main, Canvas());
        // Content that fits shrinks to its real width and is aligned; wider content keeps the full
        // space. Centred, with start 20, right 120 and width 40, it runs from 50 to 90.
        if (start + width <= right) {
          if (alignment == taRightJustify)
            left = right - width;
          else if (alignment == taCenter)
            left = start + (right - start - width) / 2;
          right = left + width;
        }
      }
      inOld = overlaps(left, right, oldH.Left, oldH.Right) && overlaps(top, bottom, oldH.Top, oldH.Bottom);
      inNew = overlaps(left, right, newH.Left, newH.Right) && overlaps(top, bottom, newH.Top, newH.Bottom);
    }
    // Rows whose relation to the band did not change are left alone. With toggle a row flips on
    // entering and flips back on leaving; otherwise it is selected exactly while the band meets
    // it.
    if (inOld != inNew) {
      bool add = toggle ? !node->Has(nsSelected) : inNew;
      if (add) {
        if (!node->Has(nsSelected))
          FTempNodes.push_back(node);
      } else if (node->Has(nsSelected))
        MarkForRemoval(node);
      changed = true;
    }
    top = bottom;
    node = GetNextVisibleNodeNoInit(node);
  }
  if (changed) {
    // AddNodesToSelection packs only when it has something to add, so a pass with removals alone
    // needs this for the count tested below.
    PackSelection();
    if (!FTempNodes.empty())
      AddNodesToSelection(FTempNodes.data(), int(FTempNodes.size()), false);
    FTempNodes.clear();
    if (FSelectionCount == 0)
      ResetRangeAnchor();
    ReportChange(nullptr);
  }
  return changed;
}

void TBaseVTree::FocusNode(PVNode node) {
  if (node == FRoot)
    node = nullptr;
  PVNode old = FFocusedNode;
  MoveFocus(node, true);
  // MoveFocus can be refused by an open edit or by DoFocusChanging, so the change is reported only
  // if the focus really arrived and was elsewhere before.
  if (FFocusedNode == node && old != node)
    DoFocusChange(node, FFocusedColumn);
}

// Moves the focus without calling DoFocusChange, which is left to the caller; ask tells whether
// DoFocusChanging may veto the move.
void TBaseVTree::MoveFocus(PVNode node, bool ask) {
  if ((FStates & tsEditing) && !FinishCellEdit())
    return;
  if (node == FRoot)
    node = nullptr;
  if (node == FFocusedNode)
    return;
  if (ask && !DoFocusChanging(FFocusedNode, node, FFocusedColumn, FFocusedColumn))
    return;
  PVNode old = FFocusedNode;
  if (old) {
    // Auto-expand collapses the old node only when the focus goes to a sibling. Moving to one of
    // its children must leave it open, or the new focus would be hidden.
    if ((FOptions->AutoOptions() & toAutoExpand) && node && old->ParentLink == node->ParentLink &&
        old->Has(nsExpanded))
      ToggleExpansion(old);
    else
      InvalidateNodeRow(old);
  }
  FFocusedNode = node;
  if (FFocusedNode) {
    if (FHeader->HasColumns() && FFocusedColumn < 0)
      FFocusedColumn = 0;
    if ((FOptions->AutoOptions() & toAutoExpand) && !FFocusedNode->Has(nsExpanded))
      ToggleExpansion(FFocusedNode);
    InvalidateNodeRow(FFocusedNode);
    if (FUpdateCount == 0 && HandleAllocated()) {
      // Centring is suppressed while a mouse button is held, so the row does not jump away from
      // under the pointer.
      bool center = (FOptions->SelectionOptions() & toCenterScrollIntoView) &&
                    !(FStates & (tsLeftButtonDown | tsMiddleButtonDown | tsRightButtonDown));
      ScrollNodeIntoView(FFocusedNode, center, !(FOptions->AutoOptions() & toDisableAutoscrollOnFocus));
    }
  }
  if (FSelectionCount == 0)
    ResetRangeAnchor();
}

void TBaseVTree::FocusColumn(TColumnIndex column) {
  if (column == FFocusedColumn)
    return;
  // Asked before the edit is cancelled, so a veto leaves both the edit and the column untouched.
  if (!DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, column))
    return;
  CancelNodeEdit();
  FFocusedColumn = column;
  if (FFocusedNode) {
    if (HandleAllocated())
      ScrollNodeIntoView(FFocusedNode, (FOptions->SelectionOptions() & toCenterScrollIntoView) != 0,
                         !(FOptions->AutoOptions() & toDisableAutoscrollOnFocus));
    InvalidateNodeRow(FFocusedNode);
  }
  DoFocusChange(FFocusedNode, column);
}

void TBaseVTree::SetHotNode(PVNode node) {
  if (node == FRoot)
    node = nullptr;
  if (node == FHotNode)
    return;
  PVNode old = FHotNode;
  // Stored before the notification, so code reached from DoHotChange already sees the new hot
  // node.
  FHotNode = node;
  DoHotChange(old, node);
}

void TBaseVTree::SetCheckType(PVNode node, TNodeCheckType value) {
  if (!node || node == FRoot || node->NodeCheckType == value)
    return;
  node->NodeCheckType = value;
  InvalidateNodeRow(node);
}

// Sets the state without asking for the node itself and without DoChecked for it. Children and
// parents changed by propagation still go through AskCheckChange and ApplyCheckClick.
void TBaseVTree::SetCheckState(PVNode node, TCheckState value) {
  if (!node || node == FRoot || node->CheckStatus == value)
    return;
  SetNodeCheckState(node, value);
}

// A mixed or unchecked box goes to checked, and only a checked one goes to unchecked. A radio
// button stays checked, as a click cannot switch it off.
TCheckState TBaseVTree::NextCheckStateFor(TNodeCheckType checkType, TCheckState current) {
  switch (checkType) {
  case ncTriStateCheckBox:
  case ncCheckBox:
    return current == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
  case ncRadioButton:
    return csCheckedNormal;
  case ncButton:
    return csUncheckedNormal;
  default:
    return csMixedNormal;
  }
}

// newState is passed by reference, and callers apply whatever it holds afterwards, so they must
// hand in a variable of their own.
bool TBaseVTree::AskCheckChange(PVNode node, TCheckState& newState) {
  if (ReadOnly())
    return false;
  return DoChecking(node, newState);
}

// DoChecked follows only on success; false comes back for a node already being checked and when a
// change further up was refused.
void TBaseVTree::ApplyCheckClick(PVNode node, TCheckState newState) {
  if (SetNodeCheckState(node, newState))
    DoChecked(node);
}

namespace {
inline bool IsBox(PVNode n) { return n->NodeCheckType == ncTriStateCheckBox || n->NodeCheckType == ncCheckBox; }
} // namespace

bool TBaseVTree::SetNodeCheckState(PVNode node, TCheckState newState) {
  if (!node || node == FRoot || node->Has(nsChecking))
    return false;
  // While the flag is set, changes in the children do not climb back to this node, and a nested
  // call for it returns false.
  node->Include(nsChecking);
  bool result = true;
  try {
    // Initialising comes before the check type and nsHasChildren are read, as it may set them.
    if (!node->Has(nsInitialized))
      InitializeNode(node);
    SwitchStates(tsCheckPropagation, 0);
    bool tracking = (FOptions->AutoOptions() & toAutoTristateTracking) != 0;
    if (node->NodeCheckType == ncTriStateCheckBox && tracking &&
        (newState == csUncheckedNormal || newState == csCheckedNormal) && node->Has(nsHasChildren)) {
      if (node->NumChildren == 0)
        InitializeChildren(node);
      for (PVNode child = node->FirstChildLink; child; child = child->NextLink) {
        if (!child->Has(nsInitialized))
          InitializeNode(child);
        // Children are offered the state one by one and each accepted change recurses into its own
        // subtree. Disabled children and those already in the state are not asked.
        if (IsBox(child) && !child->Has(nsDisabled) && child->CheckStatus != newState) {
          TCheckState offered = newState;
          if (AskCheckChange(child, offered))
            ApplyCheckClick(child, offered);
        }
      }
      // Recounts after the offers. If three children were to be checked and one refused, the
      // counts are 2 checked and 1 unchecked, giving mixed. With no box among the children, the
      // requested state stands.
      int checked = 0, unchecked = 0, mixed = 0;
      for (PVNode child = node->FirstChildLink; child; child = child->NextLink) {
        if (!IsBox(child))
          continue;
        if (child->CheckStatus == csCheckedNormal)
          ++checked;
        else if (child->CheckStatus == csUncheckedNormal)
          ++unchecked;
        else if (child->CheckStatus == csMixedNormal)
          ++mixed;
      }
      // The parent's state always follows what its children ended with: a
      // vetoed or disabled child keeps the parent from a state it does not
      // have.
      if (mixed > 0)
        newState = csMixedNormal;
      else if (checked > 0)
        newState = unchecked > 0 ? csMixedNormal : csCheckedNormal;
      else if (unchecked > 0)
        newState = csUncheckedNormal;
    }
    if (node->NodeCheckType == ncRadioButton && newState == csCheckedNormal) {
      // The loop clears this node as well, so its own state has to be stored after it.
      for (PVNode sibling = node->ParentLink->FirstChildLink; sibling; sibling = sibling->NextLink)
        if (sibling->NodeCheckType == ncRadioButton)
          sibling->CheckStatus = csUncheckedNormal;
      Invalidate();
    }
    node->CheckStatus = newState;
    PVNode parent = node->ParentLink;
    if (parent != FRoot && !parent->Has(nsInitialized))
      InitializeNode(parent);
    if (tracking && IsBox(node) && parent != FRoot && parent->NodeCheckType == ncTriStateCheckBox &&
        !parent->Has(nsChecking | nsDisabled))
      result = UpdateParentCheckState(node, newState);
  } catch (...) {
    // The flag must go on failure too, or the node would refuse every later check change.
    node->Exclude(nsChecking);
    SwitchStates(0, tsCheckPropagation);
    throw;
  }
  InvalidateNodeRow(node);
  node->Exclude(nsChecking);
  SwitchStates(0, tsCheckPropagation);
  return result;
}

// Derives the parent's state from its box children, asks for it, applies it and continues with the
// grandparent. False means a refusal at some level above node.
bool TBaseVTree::UpdateParentCheckState(PVNode node, TCheckState newState) {
  PVNode parent = node->ParentLink;
  int count = 0, checked = 0;
  bool mixed = false;
  for (PVNode sibling = parent->FirstChildLink; sibling; sibling = sibling->NextLink) {
    if (!IsBox(sibling))
      continue;
    // The node being changed counts with newState, whatever is stored in it. Disabled siblings are
    // counted as well.
    TCheckState s = sibling == node ? newState : TCheckState(sibling->CheckStatus);
    ++count;
    if (s == csCheckedNormal || s == csCheckedPressed)
      ++checked;
    if (s == csMixedNormal)
      mixed = true;
  }
  TCheckState state;
  // Of three boxes, none checked gives unchecked, three give checked and two give mixed. A single
  // mixed child is enough for mixed, since it never adds to checked.
  if (checked == 0 && !mixed)
    state = csUncheckedNormal;
  else if (checked == count)
    state = csCheckedNormal;
  else
    state = csMixedNormal;
  if (!AskCheckChange(parent, state))
    return false;
  ApplyCheckClick(parent, state);
  bool result = true;
  PVNode grand = parent->ParentLink;
  // The grandparent is initialised before its check type decides whether the climb goes on.
  if (grand != FRoot && !grand->Has(nsInitialized))
    InitializeNode(grand);
  if (grand != FRoot && grand->NodeCheckType == ncTriStateCheckBox && !grand->Has(nsChecking | nsDisabled))
    result = UpdateParentCheckState(parent, state);
  return result;
}
