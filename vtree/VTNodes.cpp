// Node memory, the hidden root, linking and unlinking, child counts and the
// two aggregates every node carries.
#include <cstring>

#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTWorker.h"

namespace {
// The record size rounded up to 8, so that what follows it starts aligned: 60 bytes would give (60
// + 7) & ~7 = 64, and 64 stays 64.
constexpr uint32_t HeaderSize = (sizeof(TVNodeRec) + 7) & ~size_t(7);
}

// The published properties come with the tree's property table.
// The tree's property table is with its form storage (VTFormStorage.cpp).

TBaseVTree::TBaseVTree(TComponent* owner) : TCustomControl(owner) {
  AcquireWorkerThread();
  if (!TreeGlobalsReady)
    SetUpTreeGlobals();
  FOptions = std::make_unique<TCustomVTreeOptions>(this);
  FHeader = std::make_unique<TVTHeader>(this);
  SetBounds(0, 0, 200, 100);
  SetColor(clWindow);
  FBackground->OnChange = [this](TObject*) {
    if (HandleAllocated())
      Invalidate();
  };
  // Comes after the options and the header, and gives every other method a root to rely on: from
  // here until the destructor's end FRoot is not nil.
  BuildRootNode();
}

TBaseVTree::~TBaseVTree() {
  FDestroying = true;
  // The panning mark belongs to the form's window, not to the tree's.
  StopWheelPanning();
  // Written to the field, past SetMiscOptions and its window work. ReadOnly() has to answer false
  // from here on, since the tree's own changes ask it too.
  FOptions->FMiscOptions = TVTMiscOptions(FOptions->FMiscOptions & ~toReadOnly);
  // The worker, transfers and cache validation are ended before ClearTree, so the nodes go only
  // after the background work on them has been told to stop.
  ReleaseWorkerThread(this);
  ReleaseTransfers();
  StopCacheValidation();
  if (FStates & tsEditing)
    AbortCellEdit();
  FEditLink.reset();
  ClearTree();
  StopTimer(TimerIdChange);
  StopTimer(TimerIdStructure);
  // The root is no block of the pool. BuildRootNode made it as a char array, so it must go back as
  // one, and only after ClearTree, which still needs it.
  delete[] reinterpret_cast<char*>(FRoot);
  FRoot = nullptr;
}

bool TBaseVTree::ReadOnly() const { return (FOptions->MiscOptions() & toReadOnly) != 0; }

// Makes the hidden root, or replaces it by a larger block when one exists. In the second case
// every pointer to the old block that the tree's links hold must be moved: the children's parent
// links and the root's links to itself.
void TBaseVTree::BuildRootNode() {
  uint32_t size = HeaderSize + FInternalDataSize;
  char* block = new char[size];
  std::memset(block, 0, size);
  PVNode old = FRoot;
  FRoot = reinterpret_cast<PVNode>(block);
  if (old) {
    // Rebuilt at a larger internal size: keep the header and the slots.
    std::memcpy(block, old, HeaderSize);
    delete[] reinterpret_cast<char*>(old);
    for (PVNode child = FRoot->FirstChildLink; child; child = child->NextLink)
      child->ParentLink = FRoot;
    FRoot->PrevLink = FRoot->NextLink = FRoot;
    return;
  }
  // The root's parent link holds the tree itself, not a node. Upward walks must therefore stop at
  // FRoot and never read through this link as if it led to another record.
  FRoot->ParentLink = reinterpret_cast<PVNode>(this);
  FRoot->PrevLink = FRoot;
  FRoot->NextLink = FRoot;
  FRoot->NodeStates = nsInitialized | nsExpanded | nsHasChildren | nsVisible;
  // A subtree count includes the node itself, so an empty tree has 1 here, and one with three
  // nodes has 4.
  FRoot->SubtreeCount = 1;
  FRoot->OwnHeight = uint16_t(FDefaultNodeHeight);
  FRoot->SubtreeHeight = FDefaultNodeHeight;
  FRoot->LineAlign = 50;
}

// Sets aside size bytes in every node and answers their offset from the node's start. Sizes are
// rounded up to 4: after a first request of 5 bytes the area holds 8, so the next caller gets
// HeaderSize + 8. Offsets given out earlier stay valid because the area only grows at its end.
// Live nodes forbid it, as their blocks have the old size.
uint32_t TBaseVTree::ReserveInternalData(uint32_t size) {
  if (FPool.LiveBlocks() != 0)
    throw EVTreeError("The internal node data cannot grow while nodes exist.");
  uint32_t offset = HeaderSize + FInternalDataSize;
  FInternalDataSize += (size + 3) & ~3u;
  BuildRootNode();
  return offset;
}

// A block is the header, the internal area rounded up to 8, then the user's bytes. With 12
// internal and 20 user bytes that is HeaderSize + 16 + 20. An unsettled size of -1 counts as no
// user bytes, so SettleNodeDataSize has to run first.
uint32_t TBaseVTree::NodeBlockSize() const {
  uint32_t user = FNodeDataSize > 0 ? uint32_t(FNodeDataSize) : 0;
  return HeaderSize + ((FInternalDataSize + 7) & ~7u) + user;
}

// The offset must match the layout in NodeBlockSize. The root is refused because its block ends
// after the internal area and has no room for user data.
void* TBaseVTree::GetUserData(PVNode node) const {
  if (!node || node == FRoot || FNodeDataSize <= 0)
    return nullptr;
  return reinterpret_cast<char*>(node) + HeaderSize + ((FInternalDataSize + 7) & ~7u);
}

void TBaseVTree::SettleNodeDataSize() {
  if (FNodeDataSize == -1) {
    // -1 means the owner has yet to be asked. Setting 0 first keeps a nested call, made while the
    // owner answers, from asking again. An answer below 0 ends as -1, so the question is put again
    // next time.
    FNodeDataSize = 0;
    FNodeDataSize = DoGetNodeDataSize();
    if (FNodeDataSize < -1)
      FNodeDataSize = -1;
  }
}

// Gives a node that is in no list yet; the caller links it. The data size is settled first because
// it is part of the block size, which the pool cannot change while blocks are out. Throws
// bad_alloc when memory runs out.
PVNode TBaseVTree::AllocateNode() {
  SettleNodeDataSize();
  auto node = static_cast<PVNode>(FPool.Allocate(NodeBlockSize()));
  FillNewNode(node, uint16_t(FDefaultNodeHeight));
  return node;
}

// Takes up to limit never touched nodes off the end of parent's list without making them, and
// answers how many went. 0 means nothing was changed and the caller must remove the last child the
// usual way. Only the links are updated here: the child count, the two aggregates and the visible
// count are left to the caller, which needs height for them.
uint32_t TBaseVTree::DropUntouchedTail(PVNode parent, uint32_t limit, uint16_t& height) {
  TVTNodePool::TStretch tail;
  if (!parent->LastChildLink || !FPool.PristineTail(parent->LastChildLink, limit, &tail))
    return 0;
  // These nodes go without ForgetNode, so a stretch that one of the tree's own references points
  // into is left alone. Otherwise that reference would outlive its node.
  for (PVNode kept : {FFocusedNode, FRangeAnchor, FHotNode, FDropTargetNode, FPlatformDropNode, FCheckNode,
                      FLastSearchNode, FPendingChangeNode, FPendingStructureNode})
    if (kept && FPool.InStretch(kept, tail))
      return 0;
  if (tail.Before)
    FPool.EndListAt(tail.Before);
  else
    parent->FirstChildLink = nullptr;
  // Before is nil when the stretch was the whole list, which leaves both ends nil as an empty list
  // needs.
  parent->LastChildLink = tail.Before;
  FPool.ReleaseStretch(tail);
  if (FStates & tsHint)
    SwitchStates(0, tsHint);
  height = tail.Height;
  return uint32_t(tail.Count);
}

void TBaseVTree::ForgetNode(PVNode node) {
  // A released node must not survive in any reference an event could later
  // hand to the owner: pending reports move to the parent (or to nothing).
  PVNode parent = node->ParentLink == FRoot ? nullptr : node->ParentLink;
  if (FHotNode == node)
    FHotNode = nullptr;
  if (FFocusedNode == node)
    FFocusedNode = nullptr;
  if (FRangeAnchor == node)
    FRangeAnchor = nullptr;
  if (FDropTargetNode == node)
    FDropTargetNode = nullptr;
  if (FCheckNode == node) {
    FCheckNode = nullptr;
    FStates &= ~(tsKeyCheckPending | tsMouseCheckPending);
  }
  if (FLastSearchNode == node)
    FLastSearchNode = nullptr;
  if (FPendingChangeNode == node)
    FPendingChangeNode = nullptr;
  if (FPendingStructureNode == node)
    FPendingStructureNode = parent;
  if (node->Has(nsSelected))
    MarkForRemoval(node);
}

// Gives a node's block back. The caller must already have taken it out of its list, but ParentLink
// must still be set, since ForgetNode moves a pending structure report to the parent. Children are
// not followed here. DoFreeNode runs only for nodes that were initialized or that ask for the
// call.
void TBaseVTree::ReleaseNode(PVNode node) {
  if (!node || node == FRoot)
    return;
  ForgetNode(node);
  if (node->Has(nsInitialized | nsFreeCallRequired))
    DoFreeNode(node);
  // A handler may have stored the node again.
  ForgetNode(node);
  // A handle kept by someone else is recognised as dead from now on.
  node->ParentLink = nullptr;
  FPool.Release(node);
}

void TBaseVTree::SetRootNodeCount(uint32_t value) {
  if (IsLoading()) {
    // While loading, only the number is kept in the root, with no children behind it. Loaded turns
    // it into nodes.
    FRoot->NumChildren = value;
    SwitchStates(tsNeedRootCountUpdate, 0);
    return;
  }
  if (value == FRoot->NumChildren)
    return;
  BeginBulkUpdate();
  try {
    StopCacheValidation();
    ResizeChildList(FRoot, value);
  } catch (...) {
    EndBulkUpdate();
    throw;
  }
  EndBulkUpdate();
}

void TBaseVTree::Loaded() {
  TCustomControl::Loaded();
  if ((FStates & tsNeedRootCountUpdate) && FRoot->NumChildren != 0) {
    SwitchStates(0, tsNeedRootCountUpdate);
    TVTMiscOptions misc = FOptions->FMiscOptions;
    // ResizeChildList returns at once on a read-only tree, so the option is lifted while the
    // stored count is made real, and put back on both ways out.
    FOptions->FMiscOptions = TVTMiscOptions(misc & ~toReadOnly);
    uint32_t count = FRoot->NumChildren;
    // The stored number must go back to 0 first. With 500 left in place, ResizeChildList would
    // find 500 asked for and 500 present and add nothing.
    FRoot->NumChildren = 0;
    BeginBulkUpdate();
    try {
      ResizeChildList(FRoot, count);
    } catch (...) {
      EndBulkUpdate();
      FOptions->FMiscOptions = misc;
      throw;
    }
    EndBulkUpdate();
    FOptions->FMiscOptions = misc;
  }
  // Columns read from a description kept their positions as they came.
  FHeader->ClampMainColumn();
  FHeader->Columns()->RebuildPositionMap();
  FHeader->RefreshHeaderFrame();
  if (FHeader->Options() & hoAutoResize)
    FHeader->Columns()->FitAutoSizeColumn(ColumnInvalid, true);
}

void TBaseVTree::SetNodeDataSize(int value) {
  if (value < -1)
    value = -1;
  if (value == FNodeDataSize)
    return;
  FNodeDataSize = value;
  if (IsLoading())
    return;
  // The block size depends on this value and cannot change while nodes live, so the tree is
  // emptied and as many new top-level nodes are made. The count has to be read before ClearTree.
  // Deeper levels are not rebuilt.
  uint32_t count = FRoot->NumChildren;
  ClearTree();
  SetRootNodeCount(count);
}

void TBaseVTree::SetDefaultNodeHeight(uint32_t value) {
  if (value == 0)
    value = 18;
  // A node keeps its row height in 16 bits: a larger default would give
  // the rows another height than the one the totals count.
  value = StoredRowHeight(value);
  if (value == FDefaultNodeHeight)
    return;
  // The root keeps the default as its own height, so the content height
  // (root subtree minus root row) stays right.
  int64_t diff = int64_t(value) - FRoot->OwnHeight;
  // A height read from a form is one the form's scaling must still adjust.
  SwitchStates(tsNeedScale, 0);
  FDefaultNodeHeight = value;
  FRoot->OwnHeight = uint16_t(value);
  // With a root height of 18 and a total of 198, the rows take 180. A default of 24 gives diff 6
  // and a total of 204, and 204 - 24 is still 180. Existing nodes keep their heights.
  FRoot->SubtreeHeight = uint32_t(int64_t(FRoot->SubtreeHeight) + diff);
  InvalidatePositionCache();
  if (FUpdateCount > 0 || !HandleAllocated() || IsLoadingTree())
    return;
  StartCacheValidation();
  RefreshScrollBars(true);
  if (FFocusedNode)
    ScrollNodeIntoView(FFocusedNode, (FOptions->SelectionOptions() & toCenterScrollIntoView) != 0, true);
  Invalidate();
}

uint32_t TBaseVTree::ChildCount(PVNode node) const { return (node ? node : FRoot)->NumChildren; }

void TBaseVTree::SetChildCount(PVNode node, uint32_t value) {
  if (!node || node == FRoot) {
    SetRootNodeCount(value);
    return;
  }
  if (ReadOnly() || value == node->NumChildren)
    return;
  if (value > 0)
    node->Include(nsHasChildren);
  ResizeChildList(node, value);
}

// Brings a child list to newCount by working at its end: zero goes to RemoveChildren, a smaller
// count removes from the last child backwards, a larger one appends. When growing, the child count
// and aggregates are touched only after all new nodes exist, so a failure has just links and one
// flag to undo.
void TBaseVTree::ResizeChildList(PVNode node, uint32_t newCount) {
  if (ReadOnly())
    return;
  if (!node)
    node = FRoot;
  if (newCount == 0) {
    RemoveChildren(node, false);
    return;
  }
  if (newCount == node->NumChildren)
    return;
  StopCacheValidation();
  if (newCount < node->NumChildren) {
    // The anchors, the scroll bars and the window are refreshed once below,
    // not after every child: per child they cost more than the deletion.
    ++FCacheHold;
    try {
      // Asked once, before the loop. newCount is above zero here, so the node keeps a child and is
      // not collapsed by UnlinkNode losing the last one.
      bool shown = node == FRoot || (node->Has(nsExpanded) && IsFullyVisible(node));
      while (node->NumChildren > newCount && node->LastChildLink) {
        uint16_t height = 0;
        // From 1000 children to 400 the limit is 600. If the untouched tail has 450 nodes, they go
        // in one step and the next round asks for 150. With rows of 18 that first step takes 450 *
        // 18 = 8100 off the height.
        if (uint32_t gone = DropUntouchedTail(node, node->NumChildren - newCount, height)) {
          // Shown leaves of one height: what their unlinking one by one
          // would have taken off.
          node->NumChildren -= gone;
          AdjustSubtreeCount(node, -int64_t(gone), true);
          if (node->Has(nsExpanded))
            AdjustSubtreeHeight(node, -int64_t(gone) * height, true);
          if (shown)
            FFullyVisibleCount -= gone;
          ReportStructureChange(node == FRoot ? nullptr : node, crChildDeleted);
          continue;
        }
        RemoveNode(node->LastChildLink, true);
      }
      // Nodes dropped as a stretch do not pass through UnlinkNode, which keeps this flag
      // otherwise. They were all shown, so those left may all be hidden.
      RecomputeAllChildrenHidden(node);
    } catch (...) {
      --FCacheHold;
      InvalidatePositionCache();
      if (FUpdateCount == 0) {
        StartCacheValidation();
        RefreshScrollBars(true);
        Invalidate();
      }
      throw;
    }
    --FCacheHold;
  } else {
    uint32_t index = 0;
    // Remembered because the flag is set before any node is made; the failure path clears it again
    // only if it was not there before.
    const bool flagged = node->Has(nsHasChildren);
    if (node->LastChildLink)
      index = node->LastChildLink->IndexInParent + 1;
    else
      node->Include(nsHasChildren);
    uint32_t added = newCount - node->NumChildren;
    bool measure = (FOptions->MiscOptions() & toVariableNodeHeight) != 0;
    uint64_t heights = 0;
    PVNode last = node->LastChildLink;
    PVNode before = last;
    uint32_t lazy = 0;
    try {
      // Must come before NodeBlockSize is used below, or a size still at -1 would count as no user
      // data.
      SettleNodeDataSize();
      // A run needs equal heights known beforehand. With toVariableNodeHeight the owner is asked
      // about every node, so each must be made now.
      if (!measure && TVTNodePool::RunPays(NodeBlockSize(), added)) {
        // Nothing is asked of the owner for a new node until it is shown or
        // walked, so the records are written only when first touched.
        PVNode first = FPool.AllocateRun(NodeBlockSize(), added, node, last, index, uint16_t(FDefaultNodeHeight));
        if (last)
          last->NextLink = first;
        else
          node->FirstChildLink = first;
        // Found through the run's layout. Following the links to the end would touch every granule
        // and undo the gain.
        node->LastChildLink = FPool.RunBlock(first, added - 1);
        heights = uint64_t(added) * uint16_t(FDefaultNodeHeight);
        // Lets the loop below start at its end, so it makes nothing after a run.
        lazy = added;
      }
      for (uint32_t i = lazy; i < added; ++i) {
        PVNode child = AllocateNode();
        child->ParentLink = node;
        child->IndexInParent = index++;
        child->PrevLink = last;
        if (last)
          last->NextLink = child;
        else
          node->FirstChildLink = child;
        last = child;
        node->LastChildLink = child;
        if (measure) {
          // Measured before it counts in any aggregate, so the answer is
          // taken as the node's own height without propagation.
          child->Include(nsHeightMeasured);
          int h = child->OwnHeight;
          DoMeasureItem(Canvas(), child, h);
          if (h >= 0 && h != child->OwnHeight) {
            child->OwnHeight = StoredRowHeight(h);
            child->SubtreeHeight = child->OwnHeight;
          }
        }
        heights += child->OwnHeight;
      }
    } catch (...) {
      // Memory ran out or the measuring failed part-way: the children made
      // so far count nowhere yet and go again, so the list is as it was.
      PVNode made = before ? before->NextLink : node->FirstChildLink;
      if (before)
        before->NextLink = nullptr;
      else
        node->FirstChildLink = nullptr;
      if (!flagged)
        node->Exclude(nsHasChildren);
      node->LastChildLink = before;
      while (made) {
        // Read before the release, since the block then belongs to the pool and its content can no
        // longer be relied on.
        PVNode next = made->NextLink;
        ReleaseNode(made);
        made = next;
      }
      InvalidatePositionCache();
      if (FUpdateCount == 0)
        StartCacheValidation();
      throw;
    }
    node->NumChildren = newCount;
    if (node != FRoot)
      node->Exclude(nsAllChildrenHidden);
    // A collapsed node's height is its own row alone, so the new rows count only when it is
    // expanded. The subtree count below has no such condition.
    if (node->Has(nsExpanded))
      AdjustSubtreeHeight(node, int64_t(heights), true);
    if (node->Has(nsExpanded) && IsFullyVisible(node))
      FFullyVisibleCount += added;
    AdjustSubtreeCount(node, added, true);
    if (FUpdateCount == 0 && (FOptions->AutoOptions() & toAutoSort) && FHeader->SortColumn() >= ColumnNone)
      SortChildren(node, FHeader->SortColumn(), FHeader->SortDirection(), true);
  }
  InvalidatePositionCache();
  if (FUpdateCount == 0) {
    StartCacheValidation();
    RefreshScrollBars(true);
    Invalidate();
  }
  ReportStructureChange(node == FRoot ? nullptr : node, crChildAdded);
}

// Counts the rows shown below node, without node itself; a collapsed node gives 0. With a shown,
// expanded A holding two shown leaves, and a hidden B holding three, the answer is 3: B's whole
// branch is skipped.
uint32_t TBaseVTree::CountVisibleDescendants(PVNode node) const {
  // Without recursion: the depth is the user's.
  uint32_t n = 0;
  if (!node->Has(nsExpanded))
    return 0;
  PVNode c = node->FirstChildLink;
  TVTNodePool::TStretch untouched;
  while (c) {
    if (FPool.Pristine(c, &untouched)) {
      // Shown leaves, counted without being made; the last of them ends
      // its list when nothing follows, and the walk goes on from the parent.
      n += uint32_t(untouched.Count);
      if (untouched.After) {
        c = untouched.After;
        continue;
      }
      c = untouched.Parent;
    } else if (c->Has(nsVisible)) {
      ++n;
      if (c->Has(nsExpanded) && c->FirstChildLink) {
        c = c->FirstChildLink;
        continue;
      }
    }
    // Climbs from a finished branch to the nearest ancestor with a next sibling. Reaching node
    // ends the walk, so its own siblings are never entered.
    while (c != node && !c->NextLink)
      c = c->ParentLink;
    c = c == node ? nullptr : c->NextLink;
  }
  return n;
}

// The flag means there are children and none is shown, so an empty list clears it. The walk stops
// at the first shown child and is long only when many hidden ones lead the list.
void TBaseVTree::RecomputeAllChildrenHidden(PVNode parent) {
  if (!parent || parent == FRoot)
    return;
  bool any = parent->FirstChildLink != nullptr, allHidden = any;
  for (PVNode c = parent->FirstChildLink; c && allHidden; c = c->NextLink)
    if (c->Has(nsVisible))
      allHidden = false;
  if (allHidden)
    parent->Include(nsAllChildrenHidden);
  else
    parent->Exclude(nsAllChildrenHidden);
}

// Puts a node that is in no list into one and adds its whole subtree to the totals above it. The
// node's own SubtreeCount and SubtreeHeight must be right beforehand, as they are added as they
// stand. Any mode other than the two inserts and amAddChildFirst appends as last child.
void TBaseVTree::LinkNode(PVNode node, PVNode destination, TVTNodeAttachMode mode, TBaseVTree* targetTree) {
  if (!targetTree)
    targetTree = this;
  if (!destination)
    destination = targetTree->FRoot;
  node->Exclude(nsChecking | nsCutOrCopy | nsDeleting | nsClearing);
  if (mode == amNoWhere)
    return;
  PVNode parent;
  if (mode == amInsertBefore || mode == amInsertAfter) {
    // The root has no siblings, as its links lead to itself. Inserting before or after it is taken
    // as before its first or after its last child; with no children the node is simply added.
    if (destination == targetTree->FRoot)
      destination = mode == amInsertBefore ? destination->FirstChildLink : destination->LastChildLink;
    if (!destination) {
      LinkNode(node, targetTree->FRoot, amAddChildLast, targetTree);
      return;
    }
    parent = destination->ParentLink;
    node->ParentLink = parent;
    if (mode == amInsertBefore) {
      node->IndexInParent = destination->IndexInParent;
      node->PrevLink = destination->PrevLink;
      node->NextLink = destination;
      if (destination->PrevLink)
        destination->PrevLink->NextLink = node;
      else
        parent->FirstChildLink = node;
      destination->PrevLink = node;
      // Indices stay without gaps. Inserting before index 2 of five children gives the new node 2,
      // and the old 2, 3 and 4 become 3, 4 and 5. Every later sibling is written, so this costs
      // more the nearer the front it is.
      for (PVNode n = destination; n; n = n->NextLink)
        ++n->IndexInParent;
    } else {
      node->IndexInParent = destination->IndexInParent + 1;
      node->PrevLink = destination;
      node->NextLink = destination->NextLink;
      if (destination->NextLink)
        destination->NextLink->PrevLink = node;
      else
        parent->LastChildLink = node;
      destination->NextLink = node;
      for (PVNode n = node->NextLink; n; n = n->NextLink)
        ++n->IndexInParent;
    }
  } else {
    parent = destination;
    node->ParentLink = parent;
    if (mode == amAddChildFirst) {
      node->PrevLink = nullptr;
      node->NextLink = parent->FirstChildLink;
      if (parent->FirstChildLink)
        parent->FirstChildLink->PrevLink = node;
      else
        parent->LastChildLink = node;
      parent->FirstChildLink = node;
      uint32_t i = 0;
      for (PVNode n = node; n; n = n->NextLink)
        n->IndexInParent = i++;
    } else {
      node->NextLink = nullptr;
      node->PrevLink = parent->LastChildLink;
      node->IndexInParent = parent->LastChildLink ? parent->LastChildLink->IndexInParent + 1 : 0;
      if (parent->LastChildLink)
        parent->LastChildLink->NextLink = node;
      else
        parent->FirstChildLink = node;
      parent->LastChildLink = node;
    }
  }
  ++parent->NumChildren;
  parent->Include(nsHasChildren);
  targetTree->AdjustSubtreeCount(parent, node->SubtreeCount, true);
  if (parent->Has(nsExpanded) && node->Has(nsVisible))
    targetTree->AdjustSubtreeHeight(parent, node->SubtreeHeight, true);
  // Needs the parent link and the parent's flags already set, because visibility depends on the
  // ancestors. A subtree moved in brings all its shown rows, not just one.
  if (targetTree->IsFullyVisible(node))
    targetTree->FFullyVisibleCount += 1 + targetTree->CountVisibleDescendants(node);
  if (parent != targetTree->FRoot) {
    if (node->Has(nsVisible))
      parent->Exclude(nsAllChildrenHidden);
    else if (parent->NumChildren == 1)
      parent->Include(nsAllChildrenHidden);
  }
}

// Takes a node with its subtree out of its list and off its ancestors' totals, without freeing it.
// A node marked nsDeleting is left linked and counted. With reindex false the later siblings keep
// their old indices, so the caller must not rely on them.
void TBaseVTree::UnlinkNode(PVNode node, bool keepFocus, bool reindex) {
  if (node == FFocusedNode && !keepFocus) {
    MoveFocus(nullptr, false);
    DoFocusChange(nullptr, FFocusedColumn);
  }
  if (node == FRangeAnchor)
    ResetRangeAnchor();
  PVNode parent = node->ParentLink;
  if (node->Has(nsDeleting))
    return;
  node->Exclude(nsChecking);
  // Visibility and the rows below are taken before anything changes, as the parent may lose
  // nsExpanded a few lines down and the answer would differ.
  bool wasFullyVisible = IsFullyVisible(node);
  uint32_t visibleBelow = wasFullyVisible ? CountVisibleDescendants(node) : 0;
  bool parentExpanded = parent->Has(nsExpanded);
  --parent->NumChildren;
  if (parent->NumChildren == 0) {
    parent->Exclude(nsHasChildren | nsAllChildrenHidden);
    if (parent != FRoot)
      parent->Exclude(nsExpanded);
  }
  AdjustSubtreeCount(parent, -int64_t(node->SubtreeCount), true);
  // A hidden node's rows were never part of its parent's height.
  if (parentExpanded && node->Has(nsVisible)) {
    if (parent->Has(nsExpanded))
      AdjustSubtreeHeight(parent, -int64_t(node->SubtreeHeight), true);
    else {
      // Collapsed by losing its last child: it shrinks to its own row, as
      // seen by its ancestors.
      parent->Include(nsExpanded);
      AdjustSubtreeHeight(parent, -int64_t(node->SubtreeHeight), true);
      parent->Exclude(nsExpanded);
    }
  }
  if (wasFullyVisible)
    FFullyVisibleCount -= 1 + visibleBelow;
  if (node->PrevLink && node->NextLink)
    node->PrevLink->NextLink = node->NextLink;
  else if (node->PrevLink)
    FPool.EndListAt(node->PrevLink); // the last one goes: nothing of the list is made for it
  else
    parent->FirstChildLink = node->NextLink;
  if (node->NextLink) {
    node->NextLink->PrevLink = node->PrevLink;
    if (reindex) {
      // The first follower takes over the removed node's index: without index 2 of five, 3 and 4
      // become 2 and 3.
      uint32_t i = node->IndexInParent;
      for (PVNode n = node->NextLink; n; n = n->NextLink)
        n->IndexInParent = i++;
    }
  } else
    parent->LastChildLink = node->PrevLink;
  // ParentLink is kept on purpose of the order of calls: ReleaseNode still reads it through
  // ForgetNode.
  node->PrevLink = node->NextLink = nullptr;
  // Skipped while the parent is being cleared, where a scan of the siblings after each removal
  // would be wasted.
  if (!parent->Has(nsClearing))
    RecomputeAllChildrenHidden(parent);
}

// Changes node and every ancestor up to the root by the same difference, whether they are expanded
// or not. With relative false, value is the new count: 5 for a node at 3 adds 2 all the way up.
// The break at the root comes before its parent link would be followed.
void TBaseVTree::AdjustSubtreeCount(PVNode node, int64_t value, bool relative) {
  int64_t diff = relative ? value : value - int64_t(node->SubtreeCount);
  if (diff == 0)
    return;
  for (PVNode n = node; n != reinterpret_cast<PVNode>(this); n = n->ParentLink) {
    n->SubtreeCount = uint32_t(int64_t(n->SubtreeCount) + diff);
    if (n == FRoot)
      break;
  }
}

void TBaseVTree::AdjustSubtreeHeight(PVNode node, int64_t value, bool relative) {
  int64_t diff = relative ? value : value - int64_t(node->SubtreeHeight);
  if (diff == 0)
    return;
  node->SubtreeHeight = uint32_t(int64_t(node->SubtreeHeight) + diff);
  PVNode n = node;
  // Goes on only while the node is shown and its parent expanded, since only then is its height
  // part of the parent's. The test for the root stands before the read of ParentLink, which in the
  // root is no node.
  while (n->Has(nsVisible) && n != FRoot && n->ParentLink->Has(nsExpanded)) {
    n = n->ParentLink;
    n->SubtreeHeight = uint32_t(int64_t(n->SubtreeHeight) + diff);
  }
}

// Contains is asked before a link is read, so a stray pointer is not followed. A released node
// fails because its parent link was cleared; nil fails at once. The root itself passes.
bool TBaseVTree::IsLiveNode(PVNode node) const {
  // Handles from outside (tree-view queries) are trusted only when they are
  // blocks of this tree's pool linked up to the root.
  for (PVNode n = node; n != FRoot; n = n->ParentLink)
    if (!n || !FPool.Contains(n))
      return false;
  return node != nullptr;
}

uint32_t TBaseVTree::GetNodeDepth(PVNode node) const {
  if (!node || node == FRoot)
    return 0;
  // Top-level nodes have depth 0, the same answer as the root and nil.
  uint32_t depth = 0;
  for (PVNode n = node->ParentLink; n != FRoot; n = n->ParentLink)
    ++depth;
  return depth;
}

bool TBaseVTree::IsDescendantOf(PVNode node, PVNode ancestor) const {
  if (!node || !ancestor || node == ancestor)
    return false;
  for (PVNode n = node->ParentLink; n; n = n->ParentLink) {
    // Tested before the check for the root, so the root counts as an ancestor of every node. A
    // node is not its own descendant.
    if (n == ancestor)
      return true;
    if (n == FRoot)
      break;
  }
  return false;
}

// Orders two nodes of this tree as a full walk meets them: negative when a comes first, and a
// parent before its descendants. Neither may be nil.
int TBaseVTree::CompareNodeOrder(PVNode a, PVNode b) const {
  if (a == b)
    return 0;
  if (IsDescendantOf(a, b))
    return 1;
  if (IsDescendantOf(b, a))
    return -1;
  uint32_t da = GetNodeDepth(a), db = GetNodeDepth(b);
  // Both are raised to one depth, then together until they are siblings, whose indices decide. A
  // node two levels below top-level index 1, against top-level index 4, climbs to 1 and gives 1 -
  // 4 = -3. The ancestor tests above make sure the two never meet in one node.
  while (da > db) {
    a = a->ParentLink;
    --da;
  }
  while (db > da) {
    b = b->ParentLink;
    --db;
  }
  while (a->ParentLink != b->ParentLink) {
    a = a->ParentLink;
    b = b->ParentLink;
  }
  return int(int64_t(a->IndexInParent) - int64_t(b->IndexInParent));
}

PVNode TBaseVTree::InsertNode(PVNode destination, TVTNodeAttachMode mode) {
  if (ReadOnly() || mode == amNoWhere)
    return nullptr;
  if (!destination)
    destination = FRoot;
  StopCacheValidation();
  // Made before any link changes, so running out of memory leaves the lists as they were.
  PVNode node = AllocateNode();
  LinkNode(node, destination, mode);
  InvalidatePositionCache();
  if (FUpdateCount == 0) {
    StartCacheValidation();
    RefreshScrollBars(true);
    Invalidate();
  }
  // The parent is taken from the node, because for the insert modes destination is a sibling, not
  // the parent.
  ReportStructureChange(node->ParentLink == FRoot ? nullptr : node->ParentLink, crNodeAdded);
  return node;
}
