// Walks over the nodes: pre-order, children and siblings, visible rows and
// marked nodes, each with and without initialising on the way.
#include "vtree/BaseVTree.h"

namespace {
// Initialises a node handed out by an initialising walk.
inline PVNode Ready(TBaseVTree* tree, PVNode node) {
  // Null passes straight through, and a node already initialised is not initialised again, so
  // walks can call this on whatever a link holds.
  if (node && !node->Has(nsInitialized))
    tree->InitializeNode(node);
  return node;
}

// The end of repeated steps from start: the last node a step gave.
template <class Step>
PVNode Deepest(PVNode start, Step step) {
  // Stays null when the very first step gives nothing. Callers such as GetPreviousNode rely on
  // that to tell "no descendants" from a real result and then fall back to the start node.
  PVNode result = nullptr;
  for (PVNode n = step(start); n; n = step(n))
    result = n;
  return result;
}
} // namespace

PVNode TBaseVTree::GetFirstNode() { return Ready(this, FRoot->FirstChildLink); }
PVNode TBaseVTree::GetFirstNodeNoInit() const { return FRoot->FirstChildLink; }

PVNode TBaseVTree::GetFirstInitializedNode() const { return GetNextInitializedNode(nullptr); }

PVNode TBaseVTree::GetNextInitializedNode(PVNode node) const {
  // A null node starts the walk at the first top-level node, which is how GetFirstInitializedNode
  // reuses this method.
  PVNode n = node ? GetNextNodeNoInit(node) : FRoot->FirstChildLink;
  while (n && !n->Has(nsInitialized))
    n = GetNextNodeNoInit(n);
  return n;
}

PVNode TBaseVTree::GetNextNode(PVNode node) {
  if (!node || node == FRoot)
    return nullptr;
  // The children have to exist before the pre-order step reads FirstChildLink; without this the
  // walk would pass over a node whose children are announced but not yet created.
  if (node->Has(nsHasChildren) && node->NumChildren == 0)
    InitializeChildren(node);
  // The step itself only follows links, so the one node handed out is the one that gets
  // initialised.
  return Ready(this, GetNextNodeNoInit(node));
}

PVNode TBaseVTree::GetNextNodeNoInit(PVNode node) const {
  if (!node || node == FRoot)
    return nullptr;
  if (node->FirstChildLink)
    return node->FirstChildLink;
  // Climbs until some ancestor has a next sibling. With top-level nodes A and B, where A holds A1
  // and A2, the step from A2 finds no sibling, moves up to A and returns B. Reaching the root
  // means the walk is over.
  while (node != FRoot) {
    if (node->NextLink)
      return node->NextLink;
    node = node->ParentLink;
  }
  return nullptr;
}

PVNode TBaseVTree::GetPreviousNode(PVNode node) {
  if (!node || node == FRoot)
    return nullptr;
  // In pre-order the node just before this one is the deepest last descendant of the previous
  // sibling, or that sibling itself when it has none. The initialising search may create children
  // on its way down.
  if (node->PrevLink) {
    PVNode last = GetLastNode(node->PrevLink);
    return Ready(this, last ? last : node->PrevLink);
  }
  // A first child is preceded by its parent, but the root is internal and is never handed out, so
  // the first top-level node gives null.
  return node->ParentLink == FRoot ? nullptr : Ready(this, node->ParentLink);
}

PVNode TBaseVTree::GetPreviousNodeNoInit(PVNode node) const {
  if (!node || node == FRoot)
    return nullptr;
  if (node->PrevLink) {
    PVNode last = GetLastNodeNoInit(node->PrevLink);
    return last ? last : node->PrevLink;
  }
  return node->ParentLink == FRoot ? nullptr : node->ParentLink;
}

PVNode TBaseVTree::GetLastNode(PVNode node) {
  // Null or the root counts as the top level in GetLastChildNode, so either one yields the last
  // node of the whole tree. A node without children yields null, not itself.
  return Deepest(node, [this](PVNode n) { return GetLastChildNode(n); });
}

PVNode TBaseVTree::GetLastNodeNoInit(PVNode node) const {
  return Deepest(node, [this](PVNode n) { return GetLastChildNodeNoInit(n); });
}

namespace {
// A node's first or last child, creating the children and initialising on
// the way (nil or the root: the top level).
PVNode EndChild(TBaseVTree* tree, PVNode root, PVNode node, bool last) {
  if (!node || node == root)
    return Ready(tree, last ? root->LastChildLink : root->FirstChildLink);
  // Initialise before testing nsHasChildren, so that a state set during initialisation is already
  // seen here.
  Ready(tree, node);
  if (!node->Has(nsHasChildren))
    return nullptr;
  if (node->NumChildren == 0)
    tree->InitializeChildren(node);
  // The link is read only after InitializeChildren has had its chance to fill it.
  return Ready(tree, last ? node->LastChildLink : node->FirstChildLink);
}
} // namespace

PVNode TBaseVTree::GetFirstChildNode(PVNode node) { return EndChild(this, FRoot, node, false); }
PVNode TBaseVTree::GetLastChildNode(PVNode node) { return EndChild(this, FRoot, node, true); }

PVNode TBaseVTree::GetLastChildNodeNoInit(PVNode node) const {
  if (!node || node == FRoot)
    return FRoot->LastChildLink;
  return node->Has(nsHasChildren) ? node->LastChildLink : nullptr;
}

PVNode TBaseVTree::GetNextSiblingNode(PVNode node) { return node ? Ready(this, node->NextLink) : nullptr; }
PVNode TBaseVTree::GetPreviousSiblingNode(PVNode node) { return node ? Ready(this, node->PrevLink) : nullptr; }

PVNode TBaseVTree::GetNextVisibleSiblingNode(PVNode node) {
  // Steps before it tests, so the node passed in is never the answer. Each sibling passed is
  // initialised before its nsVisible flag is read, and null ends the loop.
  do
    node = GetNextSiblingNode(node);
  while (node && !node->Has(nsVisible));
  return node;
}

PVNode TBaseVTree::GetPreviousVisibleSiblingNode(PVNode node) {
  do
    node = GetPreviousSiblingNode(node);
  while (node && !node->Has(nsVisible));
  return node;
}

PVNode TBaseVTree::GetPreviousVisibleSiblingNodeNoInit(PVNode node) const {
  do
    node = node ? node->PrevLink : nullptr;
  while (node && !node->Has(nsVisible));
  return node;
}

PVNode TBaseVTree::GetFirstVisibleNode() {
  if (!FRoot->Has(nsHasChildren))
    return nullptr;
  PVNode n = Ready(this, FRoot->FirstChildLink);
  while (n && !n->Has(nsVisible))
    n = Ready(this, n->NextLink);
  return n;
}

PVNode TBaseVTree::GetFirstVisibleNodeNoInit() const {
  if (!FRoot->Has(nsHasChildren))
    return nullptr;
  PVNode n = FRoot->FirstChildLink;
  while (n && !n->Has(nsVisible))
    n = n->NextLink;
  return n;
}

PVNode TBaseVTree::GetFirstVisibleChildNode(PVNode node) {
  // Expansion is not asked about here, so a collapsed node still gives its first child with
  // nsVisible set. GetLastVisibleChildNode does ask.
  PVNode child = GetFirstChildNode(node);
  if (child && !child->Has(nsVisible))
    child = GetNextVisibleSiblingNode(child);
  return child;
}

PVNode TBaseVTree::GetLastVisibleChildNode(PVNode node) {
  PVNode child;
  if (!node || node == FRoot)
    child = Ready(this, FRoot->LastChildLink);
  else {
    // Children of a collapsed or unshown node are not rows. Returning null here is also what stops
    // GetLastVisibleNode from descending into a collapsed branch.
    if (!IsFullyVisible(node) || !node->Has(nsExpanded))
      return nullptr;
    child = GetLastChildNode(node);
  }
  if (child && !child->Has(nsVisible))
    child = GetPreviousVisibleSiblingNode(child);
  return child;
}

PVNode TBaseVTree::GetLastVisibleChildNodeNoInit(PVNode node) const {
  PVNode child;
  if (!node || node == FRoot)
    child = FRoot->LastChildLink;
  else {
    if (!IsFullyVisible(node) || !node->Has(nsExpanded))
      return nullptr;
    child = node->LastChildLink;
  }
  if (child && !child->Has(nsVisible))
    child = GetPreviousVisibleSiblingNodeNoInit(child);
  return child;
}

PVNode TBaseVTree::GetLastVisibleNode(PVNode node) {
  // Takes the last visible child level by level. Null means no shown row lies below node, and
  // RowBefore then uses the node itself.
  return Deepest(node, [this](PVNode n) { return GetLastVisibleChildNode(n); });
}

PVNode TBaseVTree::GetLastVisibleNodeNoInit(PVNode node) const {
  return Deepest(node, [this](PVNode n) { return GetLastVisibleChildNodeNoInit(n); });
}

// The search begins at the parent, so node itself is not returned. Collapsed ancestors are
// skipped, since only an expanded one can end the search, and the result may be FRoot.
PVNode TBaseVTree::GetVisibleAncestor(PVNode node) const {
  PVNode n = node;
  while (n && n != FRoot) {
    n = n->ParentLink;
    while (n != FRoot && !n->Has(nsExpanded))
      n = n->ParentLink;
    if (n == FRoot || IsFullyVisible(n))
      break;
    while (n != FRoot && n->ParentLink->Has(nsExpanded))
      n = n->ParentLink;
  }
  return n;
}

namespace {
// The node that hides a node which is not a shown row: the topmost ancestor
// (or the node itself) that is hidden, or the topmost collapsed ancestor.
// The rows before and after the node are the rows around that one.
PVNode HidingAncestor(PVNode root, PVNode node, bool& hidden) {
  PVNode result = nullptr;
  hidden = false;
  // There is no early exit on purpose: a hit higher up overwrites a lower one. With a node below
  // collapsed B below hidden A, B is noted first and then replaced by A with hidden set. The
  // node's own collapsed state is ignored because it hides only its children. Null means nothing
  // hides the node.
  for (PVNode n = node; n != root; n = n->ParentLink) {
    if (!n->Has(nsVisible)) {
      result = n;
      hidden = true;
    } else if (n != node && !n->Has(nsExpanded)) {
      result = n;
      hidden = false;
    }
  }
  return result;
}
} // namespace

// The next shown row after the whole subtree of node.
static PVNode RowAfterSubtree(TBaseVTree* tree, PVNode root, PVNode node, bool init) {
  // Relies on all ancestors of node being shown, which holds for a shown row, its first child and
  // the topmost hiding ancestor. That is why climbing needs no further checks. A hidden sibling is
  // skipped together with its subtree, because children are never entered here.
  for (;;) {
    while (node->NextLink) {
      node = node->NextLink;
      if (init)
        Ready(tree, node);
      if (node->Has(nsVisible))
        return node;
    }
    node = node->ParentLink;
    if (node == root)
      return nullptr;
  }
}

PVNode TBaseVTree::GetNextVisibleNode(PVNode node) {
  if (!node || node == FRoot)
    return nullptr;
  if (!IsFullyVisible(node)) {
    bool hidden;
    PVNode h = HidingAncestor(FRoot, node, hidden);
    return h ? RowAfterSubtree(this, FRoot, h, true) : nullptr;
  }
  // Only an expanded node has its children created, as a collapsed one contributes no further
  // rows.
  if (node->Has(nsExpanded) && node->Has(nsHasChildren) && node->NumChildren == 0)
    InitializeChildren(node);
  if (node->Has(nsExpanded) && node->FirstChildLink) {
    PVNode child = GetFirstChildNode(node);
    if (child->Has(nsVisible))
      return child;
    // The first child is hidden, so the search goes on from it: its later siblings are the next
    // candidates, then those of the ancestors.
    node = child;
  }
  return RowAfterSubtree(this, FRoot, node, true);
}

PVNode TBaseVTree::GetNextVisibleNodeNoInit(PVNode node) const {
  if (!node || node == FRoot)
    return nullptr;
  // RowAfterSubtree wants a non-const tree for Ready alone, and with init false it never calls
  // that.
  auto* self = const_cast<TBaseVTree*>(this);
  if (!IsFullyVisible(node)) {
    bool hidden;
    PVNode h = HidingAncestor(FRoot, node, hidden);
    return h ? RowAfterSubtree(self, FRoot, h, false) : nullptr;
  }
  if (node->Has(nsExpanded) && node->FirstChildLink) {
    if (node->FirstChildLink->Has(nsVisible))
      return node->FirstChildLink;
    node = node->FirstChildLink;
  }
  return RowAfterSubtree(self, FRoot, node, false);
}

// The visible row before node's; with init every node it stops at is
// initialised first.
static PVNode RowBefore(TBaseVTree* tree, PVNode root, PVNode node, bool init) {
  if (!node || node == root)
    return nullptr;
  auto ready = [tree, init](PVNode n) { return init ? Ready(tree, n) : n; };
  if (!tree->IsFullyVisible(node)) {
    bool hidden;
    PVNode h = HidingAncestor(root, node, hidden);
    if (!h)
      return nullptr;
    // A topmost collapsed ancestor is itself a shown row and stands directly before everything it
    // hides. A hidden one is no row, so the search continues before it instead.
    if (!hidden)
      return ready(h);
    node = h;
  }
  for (PVNode n = node->PrevLink; n; n = n->PrevLink) {
    ready(n);
    if (n->Has(nsVisible)) {
      // The row above is the bottom row of the previous visible sibling's branch: if that sibling
      // is expanded with visible children X and Y, and Y is collapsed, the result is Y.
      PVNode last = init ? tree->GetLastVisibleNode(n) : tree->GetLastVisibleNodeNoInit(n);
      return last ? last : n;
    }
  }
  return node->ParentLink == root ? nullptr : ready(node->ParentLink);
}

PVNode TBaseVTree::GetPreviousVisibleNode(PVNode node) { return RowBefore(this, FRoot, node, true); }

PVNode TBaseVTree::GetPreviousVisibleNodeNoInit(PVNode node) const {
  return RowBefore(const_cast<TBaseVTree*>(this), FRoot, node, false);
}

PVNode TBaseVTree::GetTopRowNode() { return GetNodeAtPosition(0, true); }

PVNode TBaseVTree::GetFirstSelectedNode() { return GetNextSelectedNode(nullptr); }

PVNode TBaseVTree::GetNextSelectedNode(PVNode node) {
  // Without a selection the answer is known at once, which saves a walk over the whole tree.
  if (FSelectionCount <= 0)
    return nullptr;
  // Unmarked nodes are passed without initialising them; only the node found goes through Ready.
  PVNode n = node ? GetNextNodeNoInit(node) : FRoot->FirstChildLink;
  while (n && !n->Has(nsSelected))
    n = GetNextNodeNoInit(n);
  return Ready(this, n);
}

PVNode TBaseVTree::GetFirstCutCopyNode() { return GetNextCutCopyNode(nullptr); }

PVNode TBaseVTree::GetNextCutCopyNode(PVNode node) {
  if (!(FStates & (tsCutPending | tsCopyPending)))
    return nullptr;
  PVNode n = node ? GetNextNodeNoInit(node) : FRoot->FirstChildLink;
  while (n && !n->Has(nsCutOrCopy))
    n = GetNextNodeNoInit(n);
  return Ready(this, n);
}

namespace {
// Collects in pre-order, so the list follows tree order. With resolve, anything below a marked
// node is left out: if A, its child A1 and B are marked, the result is A, B instead of A, A1, B.
// The reserve argument is only a starting capacity.
TNodeArray CollectMarked(PVNode root, uint16_t flag, bool resolve, size_t reserve) {
  TNodeArray result;
  result.reserve(reserve);
  PVNode n = root->FirstChildLink;
  while (n) {
    bool marked = n->Has(flag);
    if (marked)
      result.push_back(n);
    if (n->FirstChildLink && !(marked && resolve)) {
      n = n->FirstChildLink;
      continue;
    }
    // The branch is finished, so climb to the nearest node with a next sibling; arriving at the
    // root ends the collection.
    while (n != root && !n->NextLink)
      n = n->ParentLink;
    n = n == root ? nullptr : n->NextLink;
  }
  return result;
}
} // namespace

TNodeArray TBaseVTree::GetSortedSelectionList(bool resolve) const {
  if (FSelectionCount <= 0)
    return {};
  return CollectMarked(FRoot, nsSelected, resolve, size_t(FSelectionCount));
}

TNodeArray TBaseVTree::GetSortedCutCopyList(bool resolve) const { return CollectMarked(FRoot, nsCutOrCopy, resolve, 100); }

bool TBaseVTree::HasLaterVisibleSibling(PVNode node) const {
  for (PVNode n = node ? node->NextLink : nullptr; n; n = n->NextLink)
    if (n->Has(nsVisible))
      return true;
  return false;
}

// Null parent means the top level. Only the children's own nsVisible flags count, not whether the
// parent is expanded, and a hidden node is never first.
bool TBaseVTree::IsFirstShownChild(PVNode parent, PVNode node) const {
  PVNode first = (parent ? parent : FRoot)->FirstChildLink;
  while (first && !first->Has(nsVisible))
    first = first->NextLink;
  return first == node;
}

bool TBaseVTree::IsLastShownChild(PVNode parent, PVNode node) const {
  PVNode last = (parent ? parent : FRoot)->LastChildLink;
  while (last && !last->Has(nsVisible))
    last = last->PrevLink;
  return last == node;
}
