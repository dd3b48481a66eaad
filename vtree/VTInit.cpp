// Initialisation on demand, row heights, visibility and the position cache.
#include <algorithm>

#include "vtree/BaseVTree.h"
#include "vtree/VTWorker.h"

namespace {
constexpr uint32_t CacheThreshold = 2000;
}

void TBaseVTree::InitializeNode(PVNode node) {
  if (!node || node == FRoot)
    return;
  node->Include(nsInitialized);
  TVTInitialStates states = 0;
  DoInitNode(node->ParentLink == FRoot ? nullptr : node->ParentLink, node, states);
  if (states & ivsDisabled)
    node->Include(nsDisabled);
  if (states & ivsHasChildren)
    node->Include(nsHasChildren);
  if (states & ivsSelected) {
    PVNode one = node;
    AddNodesToSelection(&one, 1, false);
  }
  if (states & ivsMultiline)
    node->Include(nsMultiline);
  if (states & ivsExpanded) {
    if (!node->Has(nsExpanded) && node->Has(nsHasChildren))
      ToggleExpansion(node);
  } else if (node->Has(nsExpanded) && node->Has(nsHasChildren))
    InitializeChildren(node);
}

void TBaseVTree::InitializeChildren(PVNode node) {
  if (!node || node == FRoot || !node->Has(nsHasChildren))
    return;
  uint32_t count = node->NumChildren;
  DoInitChildren(node, count);
  if (count == 0) {
    RemoveChildren(node, true);
    node->Exclude(nsHasChildren);
  } else
    ResizeChildList(node, count);
}

void TBaseVTree::ReinitializeNode(PVNode node, bool recursive) {
  if (!node || node == FRoot) {
    if (recursive)
      ReinitializeChildren(FRoot, true);
    return;
  }
  node->Exclude(nsChecking | nsCutOrCopy | nsDeleting | nsHeightMeasured);
  InitializeNode(node);
  if (recursive)
    ReinitializeChildren(node, true);
}

void TBaseVTree::ReinitializeChildren(PVNode node, bool recursive) {
  if (!node)
    node = FRoot;
  InitializeChildren(node);
  if (!recursive) {
    for (PVNode child = node->FirstChildLink; child;) {
      PVNode next = child->NextLink;
      ReinitializeNode(child, false);
      child = next;
    }
    return;
  }
  // In pre-order without recursion: the depth is the user's. Each node goes
  // through ReinitializeNode alone, so what a descendant class adds per
  // node still happens for every one of them.
  for (PVNode n = node->FirstChildLink; n;) {
    ReinitializeNode(n, false);
    InitializeChildren(n);
    if (n->FirstChildLink) {
      n = n->FirstChildLink;
      continue;
    }
    while (!n->NextLink && n->ParentLink != node)
      n = n->ParentLink;
    n = n->NextLink;
  }
}

void TBaseVTree::ValidateSubtree(PVNode node, bool recursive) {
  if (!node)
    node = FRoot;
  else if (!node->Has(nsInitialized))
    InitializeNode(node);
  if (!recursive)
    return;
  // In pre-order without recursion: the depth is the user's.
  PVNode n = node;
  for (;;) {
    if (n != node && !n->Has(nsInitialized))
      InitializeNode(n);
    if (n->Has(nsHasChildren) && n->NumChildren == 0)
      InitializeChildren(n);
    if (n->FirstChildLink) {
      n = n->FirstChildLink;
      continue;
    }
    while (n != node && !n->NextLink)
      n = n->ParentLink;
    if (n == node)
      return;
    n = n->NextLink;
  }
}

void TBaseVTree::ValidateChildList(PVNode node, bool recursive) {
  if (!node)
    node = FRoot;
  if (node->Has(nsHasChildren) && node->NumChildren == 0)
    InitializeChildren(node);
  for (PVNode child = node->FirstChildLink; child; child = child->NextLink)
    ValidateSubtree(child, recursive);
}

uint32_t TBaseVTree::GetRowHeight(PVNode node) {
  if (!node || node == FRoot)
    return 0;
  if (FOptions->MiscOptions() & toVariableNodeHeight)
    MeasureNode(Canvas(), node);
  return node->OwnHeight;
}

void TBaseVTree::MeasureNode(TCanvas* canvas, PVNode node) {
  if (!node || node == FRoot || node->Has(nsHeightMeasured))
    return;
  node->Include(nsHeightMeasured);
  int height = node->OwnHeight;
  DoMeasureItem(canvas, node, height);
  if (height >= 0 && uint32_t(height) != node->OwnHeight)
    SetRowHeight(node, uint32_t(height));
}

void TBaseVTree::SetRowHeight(PVNode node, uint32_t height) {
  if (!node || node == FRoot || ReadOnly())
    return;
  height = StoredRowHeight(height);
  if (height == node->OwnHeight)
    return;
  int64_t diff = int64_t(height) - node->OwnHeight;
  node->OwnHeight = uint16_t(height);
  AdjustSubtreeHeight(node, diff, true);
  if (IsFullyVisible(node)) {
    InvalidatePositionCache();
    if (FUpdateCount == 0) {
      StartCacheValidation();
      InvalidateBelowNode(node);
      RefreshScrollBars(true);
    }
  }
}

bool TBaseVTree::HasExpandedPath(PVNode node) const {
  if (!node || node == FRoot)
    return true;
  for (PVNode p = node->ParentLink; p != FRoot; p = p->ParentLink)
    if (!p->Has(nsExpanded) || !p->Has(nsVisible))
      return false;
  return true;
}

bool TBaseVTree::IsFullyVisible(PVNode node) const {
  if (!node)
    return false;
  return node->Has(nsVisible) && (node == FRoot || HasExpandedPath(node));
}

bool TBaseVTree::GetVisibleFlag(PVNode node) {
  if (!node)
    node = FRoot;
  if (!node->Has(nsInitialized))
    InitializeNode(node);
  return node->Has(nsVisible);
}

void TBaseVTree::SetVisibleFlag(PVNode node, bool value) {
  if (!node || node == FRoot || node->Has(nsVisible) == value)
    return;
  PVNode parent = node->ParentLink;
  if (!value) {
    if (IsFullyVisible(node))
      FFullyVisibleCount -= 1 + CountVisibleDescendants(node);
    if (parent->Has(nsExpanded))
      AdjustSubtreeHeight(parent, -int64_t(node->SubtreeHeight), true);
    node->Exclude(nsVisible);
  } else {
    node->Include(nsVisible);
    if (parent->Has(nsExpanded))
      AdjustSubtreeHeight(parent, node->SubtreeHeight, true);
    if (IsFullyVisible(node))
      FFullyVisibleCount += 1 + CountVisibleDescendants(node);
  }
  if (FUpdateCount > 0 && !value)
    SwitchStates(tsUpdateHiddenChildrenNeeded, 0);
  else
    RecomputeAllChildrenHidden(parent);
  InvalidatePositionCache();
  if (FUpdateCount == 0) {
    StartCacheValidation();
    RefreshScrollBars(true);
    Invalidate();
  }
}

void TBaseVTree::SetExpanded(PVNode node, bool value) {
  if (node && node != FRoot && node->Has(nsExpanded) != value)
    ToggleExpansion(node);
}

void TBaseVTree::SetHasChildren(PVNode node, bool value) {
  if (!node || node == FRoot || node->Has(nsHasChildren) == value)
    return;
  if (value)
    node->Include(nsHasChildren);
  else {
    if (node->NumChildren)
      RemoveChildren(node, true);
    node->Exclude(nsHasChildren);
  }
  InvalidateNodeRow(node);
}

void TBaseVTree::SetDisabled(PVNode node, bool value) {
  if (!node || node == FRoot || node->Has(nsDisabled) == value)
    return;
  if (value)
    node->Include(nsDisabled);
  else
    node->Exclude(nsDisabled);
  InvalidateNodeRow(node);
}

void TBaseVTree::InvalidatePositionCache() {
  // A build running over the anchors is stopped before they are dropped.
  if (TWorkerThread* worker = WorkerThread(); worker && worker->ActiveTree() == this)
    StopCacheValidation();
  // Stale anchors may name nodes that are about to go: they are dropped, so
  // no lookup can hand one out.
  FPositionCache.clear();
  FCacheHasClosing = false;
  SwitchStates(tsValidationNeeded, tsUseCache);
}

void TBaseVTree::StopCacheValidation() {
  TWorkerThread* worker = WorkerThread();
  bool held = worker && worker->UnqueueTree(this);
  if (held || (FStates & tsValidating)) {
    // The validator may be walking the nodes: it is asked to stop and this
    // thread serves its messages until it has let the tree go, so nothing
    // changes under the walk and its last state message is not lost.
    SwitchStates(tsStopValidation, tsUseCache);
    if (TWorkerMessageScope::Inside()) {
      // Changed from within the thread's own message: the thread waits for
      // this handling, then finds the stop and skips the tree.
      SwitchStates(tsValidationNeeded, tsUseCache);
    } else {
      ServeWorkerWhileItHolds(this);
      SwitchStates(tsValidationNeeded, tsUseCache | tsValidating | tsStopValidation);
    }
  } else {
    if (FStates & (tsUseCache | tsValidating))
      SwitchStates(tsStopValidation, tsUseCache | tsValidating);
    if (FStates & tsStopValidation)
      SwitchStates(tsValidationNeeded, tsStopValidation);
  }
  FPositionCache.clear();
  FCacheHasClosing = false;
}

void TBaseVTree::StartCacheValidation() {
  StopCacheValidation();
  FCacheStartIndex = 0;
  if (!(FStates & tsValidationNeeded) || FDestroying || FCacheHold > 0)
    return;
  TWorkerThread* worker = WorkerThread();
  if (worker && HandleAllocated() && FFullyVisibleCount > CacheThreshold) {
    worker->QueueTree(this);
    SignalWorker();
    return;
  }
  // Built here when the validator's messages could not reach the tree (no
  // window yet), and for trees too small for anchors, where a build produces
  // nothing and a trip through the thread would only cost time.
  SwitchStates(tsValidating, tsUseCache);
  if (BuildPositionCache())
    SwitchStates(tsUseCache, tsValidationNeeded | tsValidating | tsStopValidation);
  else
    SwitchStates(0, tsValidating | tsStopValidation);
}

bool TBaseVTree::BuildPositionCache() {
  if (FCacheStartIndex == 0)
    FPositionCache.clear();
  if (FFullyVisibleCount <= CacheThreshold)
    return false;
  // The walk reads stored heights only: measuring would call out to the
  // owner, which a build must never do.
  size_t slots = (FFullyVisibleCount + CacheThreshold - 1) / CacheThreshold;
  FPositionCache.resize(slots);
  if (FCacheStartIndex > slots)
    FCacheStartIndex = uint32_t(slots);
  // The records are read as copies: on the background thread a walk must
  // not make the granules of a run, which the tree's thread may be making.
  auto peek = [this](PVNode n) { return FPool.Snapshot(n); };
  size_t slot = 0;
  PVNode node = nullptr;
  TVNodeRec rec{};
  uint64_t top = 0;
  if (FCacheStartIndex > 0 && FPositionCache[FCacheStartIndex - 1].Node) {
    slot = FCacheStartIndex - 1;
    node = FPositionCache[slot].Node;
    top = FPositionCache[slot].AbsoluteTop;
    rec = peek(node);
  } else if (FRoot->Has(nsHasChildren)) {
    for (PVNode n = FRoot->FirstChildLink; n; n = rec.NextLink) {
      rec = peek(n);
      if (rec.Has(nsVisible)) {
        node = n;
        break;
      }
    }
  }
  uint32_t counter = 0;
  PVNode last = nullptr;
  FCacheHasClosing = false;
  while (node) {
    if (counter % 1024 == 0 && ValidationStopRequested())
      return false;
    if (counter % CacheThreshold == 0) {
      FPositionCache[slot++] = {node, uint32_t(top)};
      if (slot == slots)
        break;
    }
    ++counter;
    top += rec.OwnHeight;
    last = node;
    // The next shown row: the first child of an expanded row, else the row
    // after its subtree.
    PVNode n = node;
    node = nullptr;
    if (rec.Has(nsExpanded) && rec.FirstChildLink) {
      n = rec.FirstChildLink;
      rec = peek(n);
      if (rec.Has(nsVisible))
        node = n;
    }
    while (!node) {
      while (rec.NextLink && !node) {
        n = rec.NextLink;
        rec = peek(n);
        if (rec.Has(nsVisible))
          node = n;
      }
      if (node || rec.ParentLink == FRoot)
        break;
      n = rec.ParentLink;
      rec = peek(n);
    }
  }
  if (slot < slots) {
    // Fewer rows than counted: the end of the content closes the array.
    FPositionCache.resize(slot + 1);
    FPositionCache[slot] = {last, uint32_t(top)};
    FCacheHasClosing = true;
  }
  FCacheStartIndex = 0;
  return !FPositionCache.empty();
}

TCacheEntry TBaseVTree::FindCacheEntryByNode(PVNode node) const {
  // The last anchor whose node comes at or before the node in pre-order;
  // the closing anchor (end of content) never qualifies.
  int lo = 0, hi = int(FPositionCache.size()) - 1, found = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const TCacheEntry& e = FPositionCache[size_t(mid)];
    bool closing = FCacheHasClosing && size_t(mid) + 1 == FPositionCache.size();
    if (!closing && e.Node && CompareNodeOrder(e.Node, node) <= 0) {
      found = mid;
      lo = mid + 1;
    } else
      hi = mid - 1;
  }
  if (found < 0)
    return {GetFirstVisibleNodeNoInit(), 0};
  return FPositionCache[size_t(found)];
}

TCacheEntry TBaseVTree::FindCacheEntryByPosition(uint32_t y) const {
  int lo = 0, hi = int(FPositionCache.size()) - 1 - (FCacheHasClosing ? 1 : 0), found = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (FPositionCache[size_t(mid)].AbsoluteTop <= y) {
      found = mid;
      lo = mid + 1;
    } else
      hi = mid - 1;
  }
  if (found < 0)
    return {GetFirstVisibleNodeNoInit(), 0};
  return FPositionCache[size_t(found)];
}
