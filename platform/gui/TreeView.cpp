/*
 * Wraps the system's tree-view window in an object tree of nodes that exists with or without a
 * window. The nodes hold text, images and order. The window's items carry a node pointer in their
 * lParam, and the window asks for text and images back through callbacks. While a window exists it
 * is the authority on the caret, indent and state marks; DestroyWnd reads these back and CreateWnd
 * puts them into the next window. Changes go to the object first and then to the window under a
 * quiet count. User actions come back as notifications that HandleNotify turns into events, and a
 * press of the left button gets its own handling in HandleMessage.
 */
#include "platform/gui/TreeView.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gui/Drag.h"
#include "platform/gui/OwnerDraw.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

const TEnumInfo TSortTypeInfo{"TSortType", {"stNone", "stData", "stText", "stBoth"}};

namespace {

// Raises the quiet count of a tree for a scope: the window's notifications
// fire no events while the control itself changes the window.
struct TQuiet {
  // A count rather than a flag, so that nested scopes work: the events stay off until the
  // outermost scope ends. The destructor lowers it on an exception too.
  explicit TQuiet(int& count) : Count(count) { ++Count; }
  ~TQuiet() { --Count; }
  int& Count;
};

// A null parent stands for the top level throughout this code, and the window names that level by
// TVI_ROOT.
HTREEITEM ParentItem(const TTreeNode* parent) { return parent ? parent->ItemId() : TVI_ROOT; }

// The order of two items by the places the object gave their nodes.
int CALLBACK ComparePlaces(LPARAM a, LPARAM b, LPARAM context) {
  // The context is the address of a map local to SortSiblings. That is enough because the sort
  // message is sent, not posted, so the map outlives every comparison. The two keys are the items'
  // lParams, that is, node pointers.
  auto& places = *reinterpret_cast<std::unordered_map<TTreeNode*, size_t>*>(context);
  size_t pa = places[reinterpret_cast<TTreeNode*>(a)], pb = places[reinterpret_cast<TTreeNode*>(b)];
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

} // namespace

// ---- TTreeNode ------------------------------------------------------------------

LEXARO_CLASS_IMPL(TTreeNode, TPersistent) {}

TTreeNode::TTreeNode(TTreeNodes* owner) : FOwner(owner) {}

TTreeNode::~TTreeNode() {
  // Takes this node out of the tree's raw pointers: anchor, drop nodes and multiple selection.
  // FSelected is not among them; the code that deletes nodes resets that one itself.
  if (TCustomTreeView* tree = FOwner ? FOwner->Owner() : nullptr) tree->ForgetSelected(this);
}

TCustomTreeView* TTreeNode::TreeView() const { return FOwner->Owner(); }

std::string TTreeNode::Text() const { return WideToAnsi(FText); }

void TTreeNode::SetText(const std::string& v) { SetTextW(AnsiToWide(v)); }

void TTreeNode::SetTextW(const std::wstring& v) {
  if (v == FText) return;
  FText = v;
  // A new text may change the node's place among its siblings, so they are sorted again when the
  // tree keeps text order. Otherwise repainting the item is enough.
  Redraw(TreeView()->SortsByText());
}

void TTreeNode::SetData(void* v) {
  if (v == FData) return;
  FData = v;
  // Data is not shown, so nothing is repainted unless the sort order depends on it.
  TSortType sort = TreeView()->SortType();
  if (sort == stData || sort == stBoth) Redraw(true);
}

void TTreeNode::SetImageIndex(int v) {
  if (v == FImageIndex) return;
  FImageIndex = v;
  Redraw(false);
}

void TTreeNode::SetSelectedIndex(int v) {
  if (v == FSelectedIndex) return;
  FSelectedIndex = v;
  Redraw(false);
}

void TTreeNode::SetOverlayIndex(int v) {
  FOverlayIndex = v;
  if (!FItemId) return;
  TVITEMW item{};
  item.mask = TVIF_STATE;
  item.hItem = FItemId;
  // The window counts overlays from 1 and takes 0 for none, in four bits. An index of 2 is sent as
  // 3 and 14 as 15, while -1 or 15 does not fit and is sent as 0. FOverlayIndex still keeps the
  // value as given.
  item.state = INDEXTOOVERLAYMASK(v >= 0 && v < 15 ? v + 1 : 0);
  item.stateMask = TVIS_OVERLAYMASK;
  SendMessageW(TreeView()->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

int TTreeNode::StateIndex() const {
  if (!FItemId) return FStateIndex;
  auto state = static_cast<UINT>(SendMessageW(TreeView()->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItemId),
                                              TVIS_STATEIMAGEMASK));
  // The state image number sits in bits 12 to 15: a state of 0x3000 gives 3. Number 0 means no
  // image and is reported as -1, the same value SetStateIndex stores for none.
  int index = static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
  return index ? index : -1;
}

void TTreeNode::SetStateIndex(int v) {
  // The field has room for 1 to 15; anything else, 0 included, means no state image. The value is
  // kept in FStateIndex even with an item there, because InsertInWindow reads it when the item is
  // made again.
  if (v < 1 || v > 15) v = -1;
  FStateIndex = v;
  if (!FItemId) return;
  TVITEMW item{};
  item.mask = TVIF_STATE;
  item.hItem = FItemId;
  item.state = INDEXTOSTATEIMAGEMASK(v < 0 ? 0 : v);
  item.stateMask = TVIS_STATEIMAGEMASK;
  SendMessageW(TreeView()->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// The focus mark of the tree items; the headers here leave it out.
constexpr UINT TvisFocused = 0x0001;
static_assert(TVIS_CUT == 0x0004 && TVIS_DROPHILITED == 0x0008 && TVIS_BOLD == 0x0010);
// The marks a node keeps for a window still to come; the drop highlight is
// the window's own choice of one item, so it goes through TVGN_DROPHILITE.
constexpr UINT ItemStates = TvisFocused | TVIS_CUT | TVIS_BOLD;

bool TTreeNode::GetState(uint32_t bit) const {
  // Without an item the node's own record answers. With one the window is asked, since it can
  // change marks by itself and FState may be out of date.
  if (!FItemId) return (FState & bit) != 0;
  return (SendMessageW(TreeView()->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItemId), bit) & bit) != 0;
}

void TTreeNode::SetState(uint32_t bit, bool v) {
  // The record is written even when an item exists: KeepStates asks the window just about nodes
  // with a bit of ItemStates recorded here. A mark sent to the window without this would be lost
  // when the window is made again.
  FState = v ? (FState | bit) : (FState & ~bit);
  if (!FItemId) return;
  TVITEMW item{};
  item.mask = TVIF_STATE;
  item.hItem = FItemId;
  item.state = v ? bit : 0;
  item.stateMask = bit;
  SendMessageW(TreeView()->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void TTreeNode::SetDropTarget(bool v) {
  TCustomTreeView* tree = TreeView();
  if (FItemId) {
    // The window holds one drop highlight, so choosing this item takes it from the one before.
    // FState is left alone here; KeepStates reads the highlight back from the window when it is
    // needed.
    if (v) SendMessageW(tree->Handle(), TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(FItemId));
    else if (DropTarget()) {
      // Some versions of the class keep the highlight on an empty choice;
      // the item's own mark goes in any case.
      SendMessageW(tree->Handle(), TVM_SELECTITEM, TVGN_DROPHILITE, 0);
      SetState(TVIS_DROPHILITED, false);
    }
    return;
  }
  // Without a window nothing else keeps the highlight to a single node, so the mark is taken off
  // all nodes before this one gets it.
  if (v)
    for (int i = 0; i < FOwner->Count(); ++i) FOwner->Item(i)->FState &= ~TVIS_DROPHILITED;
  FState = v ? (FState | TVIS_DROPHILITED) : (FState & ~TVIS_DROPHILITED);
}

// The window shows the node's text, images and button through callbacks:
// setting them to callback again makes it measure and paint the item anew.
void TTreeNode::Redraw(bool resort) const {
  if (FItemId) {
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    item.hItem = FItemId;
    item.pszText = LPSTR_TEXTCALLBACKW;
    item.iImage = I_IMAGECALLBACK;
    item.iSelectedImage = I_IMAGECALLBACK;
    item.cChildren = I_CHILDRENCALLBACK;
    SendMessageW(TreeView()->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // A node being deleted is still repainted, but its siblings are not reordered: an OnDeletion
  // handler that sets its text or data must not set off a sort in the middle of the deletion.
  if (resort && !FDeleting) FOwner->SortSiblings(FParent, nullptr, 0, false);
}

int TTreeNode::Level() const {
  int level = 0;
  for (TTreeNode* p = FParent; p; p = p->FParent) ++level;
  return level;
}

TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= Count()) throw EListError("Tree node index out of bounds (%d)", {index});
  return FChildren[static_cast<size_t>(index)];
}

// Searches from the back, which finds a node just appended at once. The distance to the reverse
// end gives the forward index: for the last of 3 siblings the distance is 3 and the result 2; for
// the first it is 1 and the result 0.
int TTreeNode::Index() const {
  const auto& siblings = FOwner->SiblingsOf(FParent);
  auto it = std::find(siblings.rbegin(), siblings.rend(), this);
  return static_cast<int>(siblings.rend() - it) - 1;
}

int TTreeNode::AbsoluteIndex() const {
  // Item rebuilds the flat list if it is out of date; index 0 is accepted even when the tree is
  // empty, so this call does not throw there.
  FOwner->Item(0); // makes the flat order
  auto it = std::find(FOwner->FFlat.begin(), FOwner->FFlat.end(), this);
  return static_cast<int>(it - FOwner->FFlat.begin());
}

void TTreeNode::SetHasChildren(bool v) {
  if (v == FHasChildren) return;
  FHasChildren = v;
  Redraw(false);
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const auto& siblings = FOwner->SiblingsOf(FParent);
  // For the last sibling the index equals the size of the list, and the result is null.
  size_t i = static_cast<size_t>(Index()) + 1;
  return i < siblings.size() ? siblings[i] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  int i = Index();
  return i > 0 ? FOwner->SiblingsOf(FParent)[static_cast<size_t>(i) - 1] : nullptr;
}

// The next node in depth-first order: the first child if there is one, otherwise the next sibling
// of the nearest node on the way up that has one. After the last node of the tree it is null.
// Expansion plays no part, so hidden nodes are visited too.
TTreeNode* TTreeNode::GetNext() const {
  if (!FChildren.empty()) return FChildren.front();
  for (const TTreeNode* n = this; n; n = n->FParent)
    if (TTreeNode* next = n->GetNextSibling()) return next;
  return nullptr;
}

// The reverse of GetNext: the last node in the subtree of the previous sibling, found by following
// last children down. A first child gives its parent, and the first root gives null.
TTreeNode* TTreeNode::GetPrev() const {
  TTreeNode* prev = GetPrevSibling();
  if (!prev) return FParent;
  while (!prev->FChildren.empty()) prev = prev->FChildren.back();
  return prev;
}

// Looks strictly above the node: a node is not its own parent, and null is nobody's parent. MoveTo
// relies on this and tests for the node itself separately.
bool TTreeNode::HasAsParent(const TTreeNode* node) const {
  for (TTreeNode* p = FParent; p; p = p->FParent)
    if (p == node) return true;
  return false;
}


void TTreeNode::Expand(bool recurse) {
  TCustomTreeView* tree = TreeView();
  // An expanded node, one without children or one the handler refuses is skipped, without events
  // after the refusal. OnExpanding runs first and may add the children that the window is then
  // told to show.
  if (HasChildren() && !FExpanded && tree->CanExpand(this)) {
    if (FItemId) {
      // The events are fired by this method itself, so whatever the window reports during the
      // message must not fire them again.
      TQuiet quiet(tree->FQuiet);
      SendMessageW(tree->Handle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItemId));
    }
    FExpanded = true;
    tree->Expand(this);
  }
  // The recursion goes on even if this node was already open or was refused, so the nodes below
  // get their own turn.
  if (!recurse) return;
  std::vector<TTreeNode*> children = FChildren; // a handler may change them
  for (TTreeNode* child : children) child->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
  TCustomTreeView* tree = TreeView();
  // Mirrors Expand, with OnCollapsing able to refuse and OnCollapsed fired after the mark is
  // cleared. Here too the children are visited whatever became of this node.
  if (FExpanded && tree->CanCollapse(this)) {
    if (FItemId) {
      TQuiet quiet(tree->FQuiet);
      SendMessageW(tree->Handle(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItemId));
    }
    FExpanded = false;
    tree->Collapse(this);
  }
  if (!recurse) return;
  std::vector<TTreeNode*> children = FChildren;
  for (TTreeNode* child : children) child->Collapse(true);
}

bool TTreeNode::Selected() const {
  const TCustomTreeView* tree = TreeView();
  // With multiple selection a node counts as selected when it is in the list, whether or not it is
  // the window's caret.
  if (tree->FMultiSelect) return std::find(tree->FSelection.begin(), tree->FSelection.end(), this) != tree->FSelection.end();
  return tree->Selected() == this;
}

void TTreeNode::SetSelected(bool v) {
  if (v)
    TreeView()->SetSelected(this);
  else if (Selected())
    TreeView()->SetSelected(nullptr);
}

void TTreeNode::MakeVisible() {
  // The marks are set even without a window: InsertSubtree later opens the nodes that carry them,
  // so the node's row is there when the window comes.
  for (TTreeNode* p = FParent; p; p = p->FParent) p->FExpanded = true;
  if (FItemId) SendMessageW(TreeView()->Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(FItemId));
}

bool TTreeNode::EditText() {
  TCustomTreeView* tree = TreeView();
  if (!tree->HandleAllocated() || !FItemId) return false;
  ::SetFocus(tree->Handle());
  // The window asks back with TVN_BEGINLABELEDIT while it handles this message, so ReadOnly or
  // OnEditing can refuse. In that case no edit control is made and the result is false.
  return SendMessageW(tree->Handle(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(FItemId)) != 0;
}

void TTreeNode::EndEdit(bool cancel) {
  TCustomTreeView* tree = TreeView();
  if (tree->HandleAllocated()) SendMessageW(tree->Handle(), TVM_ENDEDITLABELNOW, cancel ? TRUE : FALSE, 0);
}

TRect TTreeNode::DisplayRect(bool textOnly) const {
  RECT r{};
  if (!FItemId) return TRect();
  // The message takes the item in the rectangle's place.
  static_assert(sizeof(RECT) >= sizeof(HTREEITEM));
  std::memcpy(&r, &FItemId, sizeof(FItemId));
  // The window refuses for an item it does not show, such as one under a collapsed parent. The
  // result is then an empty rectangle, as it is without an item.
  if (!SendMessageW(TreeView()->Handle(), TVM_GETITEMRECT, textOnly ? TRUE : FALSE, reinterpret_cast<LPARAM>(&r)))
    return TRect();
  return TRect(r.left, r.top, r.right, r.bottom);
}

void TTreeNode::MoveTo(TTreeNode* destination, TNodeAttachMode mode) {
  // Attaching a node below itself would cut the subtree off from the roots and close a ring that
  // the walks up the parents would never leave.
  if (destination == this || (destination && destination->HasAsParent(this)))
    throw EInvalidOperation("A tree node cannot move into itself or its own children");
  TCustomTreeView* tree = TreeView();
  TTreeNodes& nodes = *FOwner;
  bool inWindow = FItemId != nullptr;
  TTreeNode* selected = tree->Selected();
  // Noted before the item is deleted, because the window then moves its caret elsewhere. The
  // selection may lie deeper in the moved subtree, hence the second test.
  bool keepSelection = selected && (selected == this || selected->HasAsParent(this));
  if (inWindow) {
    TQuiet quiet(tree->FQuiet);
    // The order matters: the marks are read while the items exist, then the items go, and then the
    // handles are dropped, as they no longer name anything. Deleting one item takes those of its
    // whole subtree with it.
    tree->KeepStates(this);
    SendMessageW(tree->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(FItemId));
    tree->ForgetItems(this);
  }
  auto& siblings = nodes.SiblingsOf(FParent);
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  // The node is out of its old list before Place looks for a position. The two lists may be the
  // same one, and a sorted search would otherwise meet the node itself.
  nodes.Place(this, destination, mode);
  nodes.FlatChanged();
  if (inWindow) {
    TQuiet quiet(tree->FQuiet);
    nodes.InsertSubtree(this);
    // Runs inside the quiet scope: to the program the selection has not changed, so no change
    // event is fired. The selected node has a new item handle by now, given by InsertSubtree.
    if (keepSelection)
      SendMessageW(tree->Handle(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(selected->FItemId));
  }
}

void TTreeNode::Delete() { FOwner->Delete(this); }

void TTreeNode::DeleteChildren() {
  while (!FChildren.empty()) FOwner->Delete(FChildren.back());
}

void TTreeNode::AlphaSort(bool recurse) { FOwner->SortSiblings(this, nullptr, 0, recurse); }

void TTreeNode::CustomSort(const TTVCompare& compare, intptr_t data, bool recurse) {
  FOwner->SortSiblings(this, compare, data, recurse);
}

void TTreeNode::Assign(const TPersistent& source) {
  auto* node = dynamic_cast<const TTreeNode*>(&source);
  if (!node) {
    TPersistent::Assign(source);
    return;
  }
  // These fields are written directly, without their setters, so that the window is told once by
  // Redraw at the end. Overlay and state image go through their setters because the window stores
  // them itself and does not ask for them by callback. Children and expansion are not copied.
  FText = node->FText;
  FData = node->FData;
  FImageIndex = node->FImageIndex;
  FSelectedIndex = node->FSelectedIndex;
  FHasChildren = node->FHasChildren;
  SetOverlayIndex(node->FOverlayIndex);
  SetStateIndex(node->StateIndex());
  Redraw(false);
}

// ---- TTreeNodes -----------------------------------------------------------------

LEXARO_CLASS_IMPL(TTreeNodes, TPersistent) {}

TTreeNodes::~TTreeNodes() {
  // No OnDeletion is fired and no item is touched here. The tree's destructor removes the window
  // before it resets this object.
  for (TTreeNode* root : FRoots) FreeSubtree(root);
}

TTreeNode* TTreeNodes::Item(int index) const {
  // The flat depth-first list is built on the first request after a change and then answers by
  // index. Pushing siblings in reverse makes the first one come off the stack first: for roots A
  // (with A1 and A2) and B, the stack starts as B, A; A comes off, A2 and A1 go on, and the order
  // is A, A1, A2, B.
  if (!FFlatValid) {
    FFlat.clear();
    FFlat.reserve(static_cast<size_t>(FCount));
    std::vector<TTreeNode*> stack(FRoots.rbegin(), FRoots.rend());
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      FFlat.push_back(n);
      stack.insert(stack.end(), n->FChildren.rbegin(), n->FChildren.rend());
    }
    FFlatValid = true;
  }
  if (index < 0 || index >= static_cast<int>(FFlat.size())) {
    if (index == 0 && FFlat.empty()) return nullptr; // AbsoluteIndex's warm-up
    throw EListError("Tree node index out of bounds (%d)", {index});
  }
  return FFlat[static_cast<size_t>(index)];
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const std::string& s, void* data) {
  return AddNode(sibling, AnsiToWide(s), data, naAdd);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* sibling, const std::string& s, void* data) {
  return AddNode(sibling, AnsiToWide(s), data, naAddFirst);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const std::string& s, void* data) {
  return AddNode(parent, AnsiToWide(s), data, naAddChild);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* parent, const std::string& s, void* data) {
  return AddNode(parent, AnsiToWide(s), data, naAddChildFirst);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* sibling, const std::string& s, void* data) {
  return AddNode(sibling, AnsiToWide(s), data, naInsert);
}

TTreeNode* TTreeNodes::AddNode(TTreeNode* relative, const std::wstring& s, void* data, TNodeAttachMode mode) {
  if (relative && relative->FOwner != this) throw EInvalidOperation("The tree node belongs to another tree");
  // Held by the smart pointer until the node has its place. Place can run an OnCompare handler,
  // and if that throws, the node is freed instead of left behind.
  std::unique_ptr<TTreeNode> made(FOwner->CreateNode());
  if (!made) throw EInvalidOperation("The tree view made no node");
  TTreeNode* node = made.get();
  node->FText = s;
  node->FData = data;
  Place(node, relative, mode);
  // From here on the sibling list owns the node, and FreeSubtree will delete it.
  made.release();
  ++FCount;
  FlatChanged();
  if (node->FParent && node->FParent->FItemId == nullptr && FOwner->HandleAllocated()) {
    // cannot happen: a parent in the tree has its item while the window exists
  }
  if (FOwner->HandleAllocated()) {
    TQuiet quiet(FOwner->FQuiet);
    InsertInWindow(node);
    // The first child turns the parent into one with a button. The window learns this when it is
    // made to ask for the child count again; further children change nothing there.
    if (node->FParent && node->FParent->FChildren.size() == 1) node->FParent->Redraw(false); // its button
  }
  // Comes last and outside the quiet scope, so the handler finds the node counted, placed and in
  // the window, and its own changes fire their events.
  FOwner->Added(node);
  return node;
}

void TTreeNodes::Place(TTreeNode* node, TTreeNode* relative, TNodeAttachMode mode) {
  // For the two child modes the relative is the parent; for the others it is a sibling, whose
  // parent is shared. A null relative means the top level in both cases.
  TTreeNode* parent = (mode == naAddChild || mode == naAddChildFirst) ? relative : (relative ? relative->FParent : nullptr);
  auto& siblings = SiblingsOf(parent);
  auto pos = siblings.end();
  // Text order overrides the mode, which then decides nothing but the parent. The list must
  // already be in order for the binary search. Equal texts keep their order of arrival: adding "b"
  // to "a", "b", "b" puts it at position 3, after the others.
  if (FOwner->SortsByText()) {
    pos = std::upper_bound(siblings.begin(), siblings.end(), node, [&](TTreeNode* a, TTreeNode* b) {
      return FOwner->CompareNodes(a, b, 0) < 0;
    });
  } else if (mode == naAddFirst || mode == naAddChildFirst) {
    pos = siblings.begin();
  } else if (mode == naInsert && relative) {
    pos = std::find(siblings.begin(), siblings.end(), relative);
  }
  node->FParent = parent;
  siblings.insert(pos, node);
}

void TTreeNodes::InsertInWindow(TTreeNode* node) {
  // The node must already be in its sibling list, and the sibling before it must have its item. In
  // the reversed search, one step further is that earlier sibling: with three siblings the middle
  // one goes after the first one's handle, the last one uses TVI_LAST, and the first finds no
  // further element and keeps TVI_FIRST.
  const auto& siblings = SiblingsOf(node->FParent);
  auto it = std::find(siblings.rbegin(), siblings.rend(), node);
  // The system checks a named item by searching all of its items, so the
  // ends are named by place.
  HTREEITEM after = TVI_FIRST;
  if (it == siblings.rbegin()) after = TVI_LAST;
  else if (it + 1 != siblings.rend()) after = (*(it + 1))->FItemId;
  TVINSERTSTRUCTW insert{};
  insert.hParent = ParentItem(node->FParent);
  insert.hInsertAfter = after;
  TVITEMW& item = insert.item;
  item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
  item.pszText = LPSTR_TEXTCALLBACKW;
  item.iImage = I_IMAGECALLBACK;
  item.iSelectedImage = I_IMAGECALLBACK;
  item.cChildren = I_CHILDRENCALLBACK;
  // This link from item to node is what the notifications and GetNode read; the window holds no
  // other reference to the object.
  item.lParam = reinterpret_cast<LPARAM>(node);
  int overlay = node->FOverlayIndex >= 0 && node->FOverlayIndex < 15 ? node->FOverlayIndex + 1 : 0;
  // Marks set before the item existed are handed over with it. FOverlayIndex is moved up by one as
  // in SetOverlayIndex, and the drop highlight follows below by its own message.
  item.state = INDEXTOSTATEIMAGEMASK(node->FStateIndex > 0 ? node->FStateIndex : 0) | INDEXTOOVERLAYMASK(overlay) |
               (node->FState & ItemStates);
  item.stateMask = TVIS_STATEIMAGEMASK | TVIS_OVERLAYMASK | ItemStates;
  node->FItemId = reinterpret_cast<HTREEITEM>(
      SendMessageW(FOwner->Handle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  if (!node->FItemId) throw EOutOfResources("The tree view cannot take more nodes (%d)", {FCount});
  if (node->FState & TVIS_DROPHILITED)
    SendMessageW(FOwner->Handle(), TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(node->FItemId));
}

void TTreeNodes::InsertSubtree(TTreeNode* node) {
  // Parents go in before their children, which need the parent's handle, and a node is opened
  // after its children are there, since the window does not open an item without any. Callers hold
  // the quiet count, so rebuilding fires no expansion events.
  InsertInWindow(node);
  for (TTreeNode* child : node->FChildren) InsertSubtree(child);
  if (node->FExpanded && !node->FChildren.empty())
    SendMessageW(FOwner->Handle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node->FItemId));
}

// Frees from the bottom up and does not remove the node from its parent's list. The caller must
// have done that already, or the list keeps a dangling pointer.
void TTreeNodes::FreeSubtree(TTreeNode* node) {
  for (TTreeNode* child : node->FChildren) FreeSubtree(child);
  --FCount;
  delete node;
}

void TTreeNodes::Delete(TTreeNode* node) {
  // The mark makes a second call for the same node harmless, for instance one made by an
  // OnDeletion handler while the first is still running.
  if (!node || node->FDeleting) return;
  if (node->FOwner != this) throw EInvalidOperation("The tree node belongs to another tree");
  // OnDeletion, deepest first, while the whole subtree still exists.
  std::vector<TTreeNode*> order;
  std::vector<std::pair<TTreeNode*, size_t>> stack{{node, 0}};
  node->FDeleting = true;
  while (!stack.empty()) {
    // An explicit stack holds each node with the index of its next child, so a node is listed
    // after its whole subtree: for a node with children A (with A1) and B the order is A1, A, B,
    // node. Both names refer into the vector, so the index is advanced before emplace_back, which
    // may move the entries, and the node is stored before pop_back.
    auto& [n, next] = stack.back();
    if (next < n->FChildren.size()) {
      TTreeNode* child = n->FChildren[next++];
      child->FDeleting = true;
      stack.emplace_back(child, 0);
    } else {
      order.push_back(n);
      stack.pop_back();
    }
  }
  // A tree that is being destroyed fires no deletion events.
  if (!(FOwner->ComponentState() & csDestroying))
    for (TTreeNode* n : order) FOwner->Delete(n);
  // The item goes while the nodes still exist, because notifications sent meanwhile carry their
  // pointers. No quiet count is raised here, so if the window moves its caret to another node, the
  // change events report it.
  if (node->FItemId && FOwner->HandleAllocated())
    SendMessageW(FOwner->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->FItemId));
  TTreeNode* parent = node->FParent;
  auto& siblings = SiblingsOf(parent);
  siblings.erase(std::find(siblings.begin(), siblings.end(), node));
  // Must come before the nodes are freed: HasAsParent walks up from the selected node through
  // parents that may belong to this subtree.
  if (FOwner->FSelected && (FOwner->FSelected == node || FOwner->FSelected->HasAsParent(node)))
    FOwner->FSelected = nullptr;
  FreeSubtree(node);
  FlatChanged();
  if (parent && parent->FChildren.empty()) parent->Redraw(false); // its button goes
}

void TTreeNodes::Clear() {
  if (FRoots.empty()) return;
  BeginUpdate();
  if (!(FOwner->ComponentState() & csDestroying)) {
    // Marks all nodes before the first event, so that a handler cannot start a deletion of its own
    // inside this one. The calls to Item also bring the flat list up to date, which the copy below
    // depends on.
    for (int i = Count() - 1; i >= 0; --i) {
      TTreeNode* n = Item(i);
      n->FDeleting = true;
    }
    // Deepest first: the reverse of the depth-first order visits children
    // before their parents.
    std::vector<TTreeNode*> flat(FFlat.rbegin(), FFlat.rend());
    for (TTreeNode* n : flat) FOwner->Delete(n);
  }
  if (FOwner->HandleAllocated()) {
    TQuiet quiet(FOwner->FQuiet);
    // Deleting TVI_ROOT empties the window in one message, still ahead of the nodes. The quiet
    // count keeps the caret changes on the way from firing events.
    SendMessageW(FOwner->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  }
  std::vector<TTreeNode*> roots;
  // The member list is empty before the first node is freed, so nothing that looks at the roots
  // meanwhile finds a pointer to a freed node.
  roots.swap(FRoots);
  for (TTreeNode* root : roots) FreeSubtree(root);
  FOwner->FSelected = nullptr;
  FlatChanged();
  EndUpdate();
}

void TTreeNodes::BeginUpdate() {
  // Pairs of BeginUpdate and EndUpdate may nest; the outermost one switches the painting. The
  // count rises without a window too, and CreateWnd then leaves painting off until the last
  // EndUpdate.
  if (FUpdateCount++ == 0 && FOwner->HandleAllocated()) SendMessageW(FOwner->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
  // A call without its BeginUpdate is ignored, so the count does not fall below 0.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FOwner->HandleAllocated()) {
    SendMessageW(FOwner->Handle(), WM_SETREDRAW, TRUE, 0);
    // What changed while painting was off has not been drawn, so the whole window is painted
    // again.
    InvalidateRect(FOwner->Handle(), nullptr, TRUE);
  }
}

TTreeNode* TTreeNodes::GetNode(HTREEITEM item) const {
  if (!item || !FOwner->HandleAllocated()) return nullptr;
  TVITEMW tv{};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  // A handle the window cannot answer for gives null, like a null handle or a missing window.
  if (!SendMessageW(FOwner->Handle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
  return reinterpret_cast<TTreeNode*>(tv.lParam);
}

void TTreeNodes::Assign(const TPersistent& source) {
  auto* nodes = dynamic_cast<const TTreeNodes*>(&source);
  if (!nodes) {
    TPersistent::Assign(source);
    return;
  }
  // Copying onto itself would clear the source before reading it.
  if (nodes == this) return;
  BeginUpdate();
  Clear();
  // The lambda receives itself as an argument because it has no name to call itself by. AddNode
  // fires OnAddition before the node's Assign runs, so a handler sees text and data but not yet
  // the images and states. If this tree keeps text order, the copies are placed by it instead of
  // in the source's order.
  auto copy = [&](auto& self, TTreeNode* from, TTreeNode* parent) -> void {
    TTreeNode* node = AddNode(parent, from->FText, from->FData, naAddChild);
    node->Assign(*from);
    for (TTreeNode* child : from->FChildren) self(self, child, node);
  };
  for (TTreeNode* root : nodes->FRoots) copy(copy, root, nullptr);
  EndUpdate();
}

void TTreeNodes::SortSiblings(TTreeNode* parent, const TTVCompare& compare, intptr_t data, bool recurse) {
  auto& siblings = SiblingsOf(parent);
  // A given comparison wins; an empty one falls back to CompareNodes, and with it to OnCompare or
  // text order.
  auto order = [&](TTreeNode* a, TTreeNode* b) {
    return (compare ? compare(a, b, data) : FOwner->CompareNodes(a, b, data)) < 0;
  };
  // A level already in order costs no message to the window and leaves the flat list valid. The
  // stable sort keeps equal nodes in their present order.
  if (!std::is_sorted(siblings.begin(), siblings.end(), order)) {
    std::stable_sort(siblings.begin(), siblings.end(), order);
    FlatChanged();
    if (FOwner->HandleAllocated() && (!parent || parent->FItemId)) {
      // The window takes the object's order: each item's place is its key.
      std::unordered_map<TTreeNode*, size_t> place;
      for (size_t i = 0; i < siblings.size(); ++i) place[siblings[i]] = i;
      TVSORTCB sort{};
      sort.hParent = ParentItem(parent);
      sort.lParam = reinterpret_cast<LPARAM>(&place);
      sort.lpfnCompare = ComparePlaces;
      SendMessageW(FOwner->Handle(), TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
    }
  }
  // Reached even if this level needed no sorting, as the levels below may still be out of order.
  if (!recurse) return;
  for (TTreeNode* child : siblings)
    if (!child->FChildren.empty()) SortSiblings(child, compare, data, true);
}

// ---- TCustomTreeView ------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomTreeView, TWinControl) {
  props.Enum("SortType", TSortTypeInfo, &TCustomTreeView::SortType, &TCustomTreeView::SetSortType);
  props.Boolean("RightClickSelect", &TCustomTreeView::RightClickSelect, &TCustomTreeView::SetRightClickSelect);
  props.Boolean("AutoExpand", &TCustomTreeView::AutoExpand, &TCustomTreeView::SetAutoExpand);
  props.Boolean("HideSelection", &TCustomTreeView::HideSelection, &TCustomTreeView::SetHideSelection);
  props.Boolean("HotTrack", &TCustomTreeView::HotTrack, &TCustomTreeView::SetHotTrack);
  props.Boolean("ReadOnly", &TCustomTreeView::ReadOnly, &TCustomTreeView::SetReadOnly);
  props.Boolean("MultiSelect", &TCustomTreeView::MultiSelect, &TCustomTreeView::SetMultiSelect);
  props.Boolean("ShowButtons", &TCustomTreeView::ShowButtons, &TCustomTreeView::SetShowButtons);
  props.Boolean("ShowLines", &TCustomTreeView::ShowLines, &TCustomTreeView::SetShowLines);
  props.Boolean("ShowRoot", &TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot);
  props.Integer("Indent", &TCustomTreeView::Indent, &TCustomTreeView::SetIndent);
  props.Object("Images", &TCustomTreeView::Images, &TCustomTreeView::SetImages);
  props.Object("StateImages", &TCustomTreeView::StateImages, &TCustomTreeView::SetStateImages);
}
LEXARO_CLASS_IMPL(TTreeView, TCustomTreeView) {}

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner), FItems(std::make_unique<TTreeNodes>(this)), FCanvas(std::make_unique<TControlCanvas>()),
      FImageLink(std::make_unique<TChangeLink>()), FStateLink(std::make_unique<TChangeLink>()) {
  FCanvas->SetControl(this);
  FImageLink->OnChange = [this](TObject* sender) { ImageListChange(sender); };
  FStateLink->OnChange = [this](TObject* sender) { ImageListChange(sender); };
  SetControlStyle(ControlStyle() | csDoubleClicks);
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
  // The window goes first, so that nothing it still sends reaches freed nodes.
  ++FQuiet;
  // Tells DestroyWnd not to read selection and marks back from the window, as no later window will
  // need them.
  FDestroyingWindow = true;
  if (HandleAllocated()) DestroyHandle();
  // Freed here in the body, while the other members still exist: each node's destructor calls
  // ForgetSelected, which searches FSelection.
  FItems.reset();
}

void TCustomTreeView::SetItems(TTreeNodes* v) {
  // Copies the contents; the tree keeps its own node list and does not take over the one passed
  // in. Null is ignored.
  if (v) FItems->Assign(*v);
}

TTreeNode* TCustomTreeView::CreateNode() { return new TTreeNode(FItems.get()); }

void TCustomTreeView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_TREEVIEWW);
  AddBorderStyle(params);
  // These flags are read when a window is created, which is why their setters make the window
  // anew. ReadOnly and HideSelection work the other way round: the style is set when the property
  // is off.
  if (FShowButtons) params.Style |= TVS_HASBUTTONS;
  if (FShowLines) params.Style |= TVS_HASLINES;
  if (FShowRoot) params.Style |= TVS_LINESATROOT;
  if (!FReadOnly) params.Style |= TVS_EDITLABELS;
  if (!FHideSelection) params.Style |= TVS_SHOWSELALWAYS;
  if (FHotTrack) params.Style |= TVS_TRACKSELECT;
  if (FAutoExpand) params.Style |= TVS_SINGLEEXPAND;
}

void TCustomTreeView::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  SendMessageW(wnd, TVM_SETUNICODEFORMAT, TRUE, 0);
  SendMessageW(wnd, TVM_SETINDENT, static_cast<WPARAM>(FIndent), 0);
  if (FImages) SendMessageW(wnd, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FImages->Handle()));
  if (FStateImages)
    SendMessageW(wnd, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(FStateImages->Handle()));
  // Filling the window from the nodes is no change for the program, so insertions, expansions and
  // the restored caret fire no events.
  TQuiet quiet(FQuiet);
  // Without redrawing the window does not lay itself out after every item.
  SendMessageW(wnd, WM_SETREDRAW, FALSE, 0);
  for (TTreeNode* root : FItems->FRoots) FItems->InsertSubtree(root);
  // Comes after the insertion, which gave the node its handle. The caret is set before the marks
  // of the multiple selection, because moving it makes the window clear and set selection marks of
  // its own.
  if (FSelected && FSelected->FItemId)
    SendMessageW(wnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FSelected->FItemId));
  if (FMultiSelect) ShowSelection({});
  // If an update is under way, painting stays off and EndUpdate turns it on.
  if (!FItems->Updating()) SendMessageW(wnd, WM_SETREDRAW, TRUE, 0);
}

void TCustomTreeView::ForgetItems(TTreeNode* node) {
  node->FItemId = nullptr;
  for (TTreeNode* child : node->FChildren) ForgetItems(child);
}

// The marks go back into the nodes (of one subtree, or null: all) before
// their items go: those a node set itself are asked again (the window may
// have changed them); only they are asked, as every question naming an item
// costs a search of all items.
void TCustomTreeView::KeepStates(TTreeNode* subtree) {
  HWND wnd = Handle();
  auto keep = [&](auto& self, TTreeNode* node) -> void {
    // Replaces the node's bits with the window's: if a node recorded cut and bold (0x14) and the
    // window now has just bold, 0x10 is kept. Bits outside ItemStates stay as they were.
    if (node->FItemId && (node->FState & ItemStates))
      node->FState = (node->FState & ~ItemStates) |
                     (static_cast<UINT>(SendMessageW(wnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node->FItemId),
                                                     ItemStates)) &
                      ItemStates);
    // Cleared on each node first, then set below on the one the window names, if it lies in the
    // range asked for. This way an old highlight does not survive.
    node->FState &= ~TVIS_DROPHILITED;
    for (TTreeNode* child : node->FChildren) self(self, child);
  };
  if (subtree) keep(keep, subtree);
  else
    for (TTreeNode* root : FItems->FRoots) keep(keep, root);
  auto drop = reinterpret_cast<HTREEITEM>(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
  TTreeNode* target = FItems->GetNode(drop);
  if (target && (!subtree || target == subtree || target->HasAsParent(subtree)) && target->DropTarget())
    target->FState |= TVIS_DROPHILITED;
}

void TCustomTreeView::DestroyWnd() {
  // These questions need the window, so they come before it is destroyed. FSelected and FIndent
  // take over as the record until CreateWnd uses them.
  if (HandleAllocated() && !FDestroyingWindow) {
    FIndent = Indent();
    FSelected = Selected();
    if (FItems) KeepStates(nullptr);
  }
  {
    TQuiet quiet(FQuiet);
    TWinControl::DestroyWnd();
  }
  // The handles died with the window. Left in place they would make the nodes send messages about
  // items that no longer exist.
  if (FItems)
    for (TTreeNode* root : FItems->FRoots) ForgetItems(root);
}

TTreeNode* TCustomTreeView::Selected() const {
  // FSelected counts just while there is no window; otherwise the window's caret is the answer.
  if (!HandleAllocated()) return FSelected;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(Handle(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  return FItems->GetNode(item);
}

void TCustomTreeView::SetSelected(TTreeNode* v) {
  if (v && v->FOwner != FItems.get()) throw EInvalidOperation("The tree node belongs to another tree");
  if (HandleAllocated()) {
    // No event is fired here: the window reports the change and HandleNotify asks OnChanging,
    // updates the multiple selection and fires OnChange. A handler can refuse, so callers that
    // depend on the result check Selected() afterwards.
    SendMessageW(Handle(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(v ? v->FItemId : nullptr));
    return;
  }
  // Without a window the same steps are made by hand in the same order: ask, change, let the
  // multiple selection follow, report.
  if (v == FSelected || !CanChange(v)) return;
  FSelected = v;
  SelectionFollows(v, FSelectKeysSet ? FSelectKeys : 0);
  Change(v);
}

// ---- Several selected nodes ---------------------------------------------------

void TCustomTreeView::SetMultiSelect(bool v) {
  if (v == FMultiSelect) return;
  // Called while FMultiSelect is still on, because ClearSelection leaves the list and its marks
  // alone once it is off. The primary node stays selected.
  if (!v) ClearSelection(true);
  FMultiSelect = v;
  FSelection.clear();
  // The list starts from the node already selected, which also becomes the anchor for a first run
  // with Shift.
  FAnchor = Selected();
  if (FAnchor) FSelection.push_back(FAnchor);
}

void TCustomTreeView::SetMultiSelectStyle(TMultiSelectStyle v) { FMultiSelectStyle = v; }

int TCustomTreeView::SelectionCount() const {
  if (FMultiSelect) return static_cast<int>(FSelection.size());
  return Selected() ? 1 : 0;
}

TTreeNode* TCustomTreeView::Selections(int index) const {
  if (index < 0 || index >= SelectionCount()) throw EListError("List index out of bounds (%d)", {index});
  return FMultiSelect ? FSelection[static_cast<size_t>(index)] : Selected();
}

void TCustomTreeView::Select(TTreeNode* node, TShiftState shift) {
  if (!node) {
    ClearSelection();
    return;
  }
  if (node->FOwner != FItems.get()) throw EInvalidOperation("The tree node belongs to another tree");
  if (node == Selected()) {
    // The window reports no change: the selection follows here.
    SelectionFollows(node, shift);
    return;
  }
  // The keys travel through members because the window answers SetSelected with a notification,
  // and SelectionFollows is called from there. They are switched off again on an exception too, so
  // that a later selection does not act on old keys.
  FSelectKeys = shift;
  FSelectKeysSet = true;
  try {
    SetSelected(node);
  } catch (...) {
    FSelectKeysSet = false;
    throw;
  }
  FSelectKeysSet = false;
}

void TCustomTreeView::Subselect(TTreeNode* node, bool validate) {
  if (!FMultiSelect || !node || std::find(FSelection.begin(), FSelection.end(), node) != FSelection.end()) return;
  // With sibling-only selection a node from another parent is turned away. Comparing with the
  // first selected node stands for the whole list.
  if (validate && (FMultiSelectStyle & msSiblingOnly) && !FSelection.empty() &&
      FSelection.front()->Parent() != node->Parent())
    return;
  std::vector<TTreeNode*> before = FSelection;
  // Just the list grows; the caret and the anchor stay where they are and no event is fired.
  FSelection.push_back(node);
  ShowSelection(before);
}

void TCustomTreeView::Deselect(TTreeNode* node) {
  auto it = std::find(FSelection.begin(), FSelection.end(), node);
  if (!FMultiSelect || it == FSelection.end()) return;
  std::vector<TTreeNode*> before = FSelection;
  // Works on the list and its marks; if the node is also the window's caret, it stays the caret.
  FSelection.erase(it);
  ShowSelection(before);
}

void TCustomTreeView::ClearSelection(bool keepPrimary) {
  TTreeNode* primary = Selected();
  if (!keepPrimary && primary) {
    SetSelected(nullptr);
    if (Selected()) return; // refused
  }
  if (!FMultiSelect) return;
  std::vector<TTreeNode*> before = FSelection;
  FSelection.clear();
  // Keeping the primary leaves it as the single entry and the new anchor; otherwise both list and
  // anchor end up empty.
  FAnchor = keepPrimary ? primary : nullptr;
  if (FAnchor) FSelection.push_back(FAnchor);
  ShowSelection(before);
}

std::vector<TTreeNode*> TCustomTreeView::RunTo(TTreeNode* node) const {
  // The nodes as they show from top to bottom (or all of them in that
  // order), limited to the anchor's siblings when asked.
  std::vector<TTreeNode*> order;
  bool siblings = (FMultiSelectStyle & msSiblingOnly) != 0;
  // Needs an anchor; SelectionFollows checks for one before calling. Nodes under different parents
  // have no run between them in this mode, so just the clicked one is returned.
  if (siblings && node->Parent() != FAnchor->Parent()) return {node};
  for (int i = 0; i < FItems->Count(); ++i) {
    TTreeNode* n = FItems->Item(i);
    if (siblings && n->Parent() != FAnchor->Parent()) continue;
    bool shown = true;
    if (FMultiSelectStyle & msVisibleOnly)
      for (TTreeNode* p = n->Parent(); p && shown; p = p->Parent()) shown = p->Expanded();
    // Both ends are taken in even if they are hidden, so the two searches below are sure to find
    // them.
    if (shown || n == node || n == FAnchor) order.push_back(n);
  }
  auto from = std::find(order.begin(), order.end(), FAnchor) - order.begin();
  auto to = std::find(order.begin(), order.end(), node) - order.begin();
  std::vector<TTreeNode*> run;
  // Walks from the anchor to the node in either direction and includes both: from 4 to 2 gives 4,
  // 3, 2. The anchor therefore comes first in the result.
  for (auto i = from;; i += from <= to ? 1 : -1) {
    run.push_back(order[static_cast<size_t>(i)]);
    if (i == to) break;
  }
  return run;
}

void TCustomTreeView::SelectionFollows(TTreeNode* node, TShiftState shift) {
  if (!FMultiSelect) return;
  std::vector<TTreeNode*> before = FSelection;
  auto in = std::find(FSelection.begin(), FSelection.end(), node);
  if (!node) {
    FSelection.clear();
    FAnchor = nullptr;
  } else if ((shift & ssCtrl) && (FMultiSelectStyle & msControlSelect)) {
    if (in != FSelection.end()) FSelection.erase(in);
    else FSelection.push_back(node);
    FAnchor = node;
  } else if ((shift & ssShift) && (FMultiSelectStyle & msShiftSelect) && FAnchor) {
    // The anchor stays, so another press with Shift draws a new run from the same start instead of
    // extending from the last node.
    FSelection = RunTo(node);
  } else {
    FSelection.assign(1, node);
    FAnchor = node;
  }
  ShowSelection(before);
}

void TCustomTreeView::ShowSelection(const std::vector<TTreeNode*>& before) {
  if (!HandleAllocated()) return;
  // Takes the mark from the nodes that left the list, then sets it on the present ones again,
  // since the window, made for a single selection, clears marks when its caret moves.
  // TVIS_SELECTED is not among the kept ItemStates; CreateWnd calls this method with an empty list
  // to restore it.
  for (TTreeNode* n : before)
    if (std::find(FSelection.begin(), FSelection.end(), n) == FSelection.end()) n->SetState(TVIS_SELECTED, false);
  for (TTreeNode* n : FSelection) n->SetState(TVIS_SELECTED, true);
}

void TCustomTreeView::ForgetSelected(TTreeNode* node) {
  if (FAnchor == node) FAnchor = nullptr;
  if (FDropShown == node) FDropShown = nullptr;
  if (FDropBefore == node) FDropBefore = nullptr;
  auto it = std::find(FSelection.begin(), FSelection.end(), node);
  if (it != FSelection.end()) FSelection.erase(it);
}

TTreeNode* TCustomTreeView::TopItem() const {
  if (!HandleAllocated()) return FItems->GetFirstNode();
  return FItems->GetNode(reinterpret_cast<HTREEITEM>(SendMessageW(Handle(), TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

void TCustomTreeView::SetImages(TCustomImageList* v) {
  if (v == FImages) return;
  // The free notifications follow the pointer, so that Notification hears of the list's end and
  // sets the pointer to null before it dangles.
  if (FImages) RemoveFreeNotification(FImages);
  FImages = v;
  FImageLink->SetSender(v);
  if (FImages) FreeNotification(FImages);
  if (HandleAllocated())
    SendMessageW(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TCustomTreeView::SetStateImages(TCustomImageList* v) {
  if (v == FStateImages) return;
  if (FStateImages) RemoveFreeNotification(FStateImages);
  FStateImages = v;
  FStateLink->SetSender(v);
  if (FStateImages) FreeNotification(FStateImages);
  if (HandleAllocated())
    SendMessageW(Handle(), TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TCustomTreeView::ImageListChange(TObject* sender) {
  if (!HandleAllocated()) return;
  // Sent again, so that the window takes a new image size into its rows.
  if (sender == FImages)
    SendMessageW(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FImages->Handle()));
  // Tested separately from the normal images because one list may serve both.
  if (sender == FStateImages)
    SendMessageW(Handle(), TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(FStateImages->Handle()));
  Invalidate();
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FImages) SetImages(nullptr);
  if (component == FStateImages) SetStateImages(nullptr);
}

void TCustomTreeView::SetSortType(TSortType v) {
  if (v == FSortType) return;
  FSortType = v;
  // Sorts the whole tree at once: later insertions search by halves in Place and need each level
  // in order already.
  if (SortsByText()) AlphaSort(true);
}

void TCustomTreeView::RecreateIfMade() {
  // Those flags become styles in CreateParams, so an existing window must be replaced. Without
  // one, the flag simply waits for the first creation.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomTreeView::SetAutoExpand(bool v) {
  if (v == FAutoExpand) return;
  FAutoExpand = v;
  RecreateIfMade();
}

void TCustomTreeView::SetHideSelection(bool v) {
  if (v == FHideSelection) return;
  FHideSelection = v;
  RecreateIfMade();
}

void TCustomTreeView::SetHotTrack(bool v) {
  if (v == FHotTrack) return;
  FHotTrack = v;
  RecreateIfMade();
}

void TCustomTreeView::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  RecreateIfMade();
}

void TCustomTreeView::SetShowButtons(bool v) {
  if (v == FShowButtons) return;
  FShowButtons = v;
  RecreateIfMade();
}

void TCustomTreeView::SetShowLines(bool v) {
  if (v == FShowLines) return;
  FShowLines = v;
  RecreateIfMade();
}

void TCustomTreeView::SetShowRoot(bool v) {
  if (v == FShowRoot) return;
  FShowRoot = v;
  RecreateIfMade();
}

int TCustomTreeView::Indent() const {
  // The window raises an indent below its minimum, so this may differ from the value last set.
  if (HandleAllocated()) return static_cast<int>(SendMessageW(Handle(), TVM_GETINDENT, 0, 0));
  return FIndent;
}

void TCustomTreeView::SetIndent(int v) {
  FIndent = v;
  if (HandleAllocated()) SendMessageW(Handle(), TVM_SETINDENT, static_cast<WPARAM>(v), 0);
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const {
  if (!HandleAllocated()) return nullptr;
  TVHITTESTINFO hit{};
  hit.pt = POINT{x, y};
  SendMessageW(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Points outside the window or below the last row give null. The empty space in a row to the
  // right of its text still counts as that node.
  return hit.flags & (TVHT_ABOVE | TVHT_BELOW | TVHT_NOWHERE | TVHT_TOLEFT | TVHT_TORIGHT) ? nullptr
                                                                                          : FItems->GetNode(hit.hItem);
}

THitTests TCustomTreeView::GetHitTestInfoAt(int x, int y) const {
  if (!HandleAllocated()) return htNowhere;
  TVHITTESTINFO hit{};
  hit.pt = POINT{x, y};
  SendMessageW(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  static constexpr struct {
    UINT System;
    THitTests Ours;
  } map[] = {{TVHT_ABOVE, htAbove},         {TVHT_BELOW, htBelow},       {TVHT_NOWHERE, htNowhere},
             {TVHT_ONITEMICON, htOnIcon},   {TVHT_ONITEMLABEL, htOnLabel}, {TVHT_ONITEMINDENT, htOnIndent},
             {TVHT_ONITEMBUTTON, htOnButton}, {TVHT_ONITEMRIGHT, htOnRight}, {TVHT_ONITEMSTATEICON, htOnStateIcon},
             {TVHT_TOLEFT, htToLeft},       {TVHT_TORIGHT, htToRight}};
  THitTests result = 0;
  for (const auto& m : map)
    if (hit.flags & m.System) result |= m.Ours;
  // Icon, label and state icon make up the item itself; indent, button and the space to the right
  // do not. HandleMessage uses this to tell a press that selects a node from one on its button.
  if (result & (htOnIcon | htOnLabel | htOnStateIcon)) result |= htOnItem;
  return result;
}

bool TCustomTreeView::IsEditing() const {
  return HandleAllocated() && SendMessageW(Handle(), TVM_GETEDITCONTROL, 0, 0) != 0;
}

// The window scrolls to each node it expands; the whole tree opening or
// closing keeps the row at the top where it was.
void TCustomTreeView::ExpandAll(bool expand) {
  // The top row's line of parents, root first: a tree that loads its nodes
  // as they open may free a closed node's children, the top row among them,
  // so after closing only the nodes above the outermost closed one are read.
  std::vector<TTreeNode*> line;
  // Each parent is put in front, so the root ends up first and the top row last.
  for (TTreeNode* p = TopItem(); p; p = p->FParent) line.insert(line.begin(), p);
  FItems->BeginUpdate();
  // A copy, because handlers called while nodes open or close may add or delete roots.
  std::vector<TTreeNode*> roots = FItems->FRoots;
  for (TTreeNode* root : roots) expand ? root->Expand(true) : root->Collapse(true);
  if (!line.empty() && HandleAllocated()) {
    TTreeNode* top = line.back();
    // The first closed node from the root down hides the rest: for A, B, C with A refused and
    // still open and B closed, B becomes the top row. The last entry is compared by address before
    // its mark is read.
    if (!expand)
      for (TTreeNode* p : line)
        if (p == line.back() || !p->FExpanded) {
          top = p; // the top row went into this closed parent
          break;
        }
    SendMessageW(Handle(), TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(top->FItemId));
  }
  FItems->EndUpdate();
}

void TCustomTreeView::FullExpand() { ExpandAll(true); }

void TCustomTreeView::FullCollapse() { ExpandAll(false); }

void TCustomTreeView::AlphaSort(bool recurse) { FItems->SortSiblings(nullptr, nullptr, 0, recurse); }

void TCustomTreeView::CustomSort(const TTVCompare& compare, intptr_t data, bool recurse) {
  FItems->SortSiblings(nullptr, compare, data, recurse);
}

int TCustomTreeView::CompareNodes(TTreeNode* node1, TTreeNode* node2, intptr_t data) {
  // A handler that leaves the result alone makes the nodes equal, and their order is then
  // unchanged by the stable sort.
  if (OnCompare) {
    int result = 0;
    OnCompare(this, node1, node2, data, result);
    return result;
  }
  // Text order as the user's locale sorts it (the order the system's own
  // sorted insertion uses).
  int r = CompareStringW(LOCALE_USER_DEFAULT, 0, node1->FText.c_str(), static_cast<int>(node1->FText.size()),
                         node2->FText.c_str(), static_cast<int>(node2->FText.size()));
  // CompareStringW returns 1, 2 or 3, and CSTR_EQUAL is 2, so the results become -1, 0 and 1. A
  // failure returns 0 and is treated as equal instead of as -2.
  return r ? r - CSTR_EQUAL : 0;
}

bool TCustomTreeView::CanExpand(TTreeNode* node) {
  // Allowed unless a handler says otherwise. The other questions of this kind below follow the
  // same pattern.
  bool allow = true;
  if (OnExpanding) OnExpanding(this, node, allow);
  return allow;
}

void TCustomTreeView::Expand(TTreeNode* node) {
  if (OnExpanded) OnExpanded(this, node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, node, allow);
  return allow;
}

void TCustomTreeView::Collapse(TTreeNode* node) {
  if (OnCollapsed) OnCollapsed(this, node);
}

bool TCustomTreeView::CanChange(TTreeNode* node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, node, allow);
  return allow;
}

void TCustomTreeView::Change(TTreeNode* node) {
  if (OnChange) OnChange(this, node);
}

bool TCustomTreeView::CanEdit(TTreeNode* node) {
  bool allow = true;
  if (OnEditing) OnEditing(this, node, allow);
  return allow;
}

void TCustomTreeView::Edit(TTreeNode* node, std::wstring& s) {
  if (OnEdited) OnEdited(this, node, s);
}

void TCustomTreeView::Delete(TTreeNode* node) {
  if (OnDeletion) OnDeletion(this, node);
}

void TCustomTreeView::Added(TTreeNode* node) {
  if (OnAddition) OnAddition(this, node);
}

bool TCustomTreeView::CustomDrawItem(TTreeNode* node, TCustomDrawState state) {
  bool defaultDraw = true;
  if (OnCustomDrawItem) OnCustomDrawItem(this, node, state, defaultDraw);
  return defaultDraw;
}

LRESULT TCustomTreeView::HandleCustomDraw(LPARAM lParam) {
  auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
  switch (cd->nmcd.dwDrawStage) {
  case CDDS_PREPAINT:
    // The item stage is requested just when something draws by itself, so a plain tree is spared a
    // notification for each row.
    return IsCustomDrawn() ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
  case CDDS_ITEMPREPAINT: {
    auto* node = reinterpret_cast<TTreeNode*>(cd->nmcd.lItemlParam);
    if (!node) return CDRF_DODEFAULT;
    return DrawCustomItem(
        *this, *FCanvas, cd->nmcd.hdc, cd->clrText, cd->clrTextBk,
        [&] { return CustomDrawItem(node, static_cast<TCustomDrawState>(cd->nmcd.uItemState)); },
        node->TextW());
  }
  default:
    return CDRF_DODEFAULT;
  }
}

void TCustomTreeView::HandleNotify(TMessage& msg) {
  auto* header = reinterpret_cast<NMHDR*>(msg.LParam);
  // Zero is the answer that lets the window go on, so a branch that returns early permits the
  // action.
  msg.Result = 0;
  switch (header->code) {
  case NM_CUSTOMDRAW:
    msg.Result = HandleCustomDraw(msg.LParam);
    return;
  case TVN_GETDISPINFOW:
  case TVN_GETDISPINFOA: {
    // The A and W records differ only in the text's character type.
    TVITEMW& item = reinterpret_cast<NMTVDISPINFOW*>(msg.LParam)->item;
    auto* node = reinterpret_cast<TTreeNode*>(item.lParam);
    if (!node) return;
    if (item.mask & TVIF_TEXT) {
      if (header->code == TVN_GETDISPINFOW) {
        // The window gets a pointer into the node's own string, not a copy, so the text must stay
        // unchanged while the window uses it. The ANSI form needs a member as its buffer, since a
        // local string would be gone when this method returns.
        item.pszText = const_cast<wchar_t*>(node->FText.c_str());
      } else {
        FEditBufferA = WideToAnsi(node->FText);
        reinterpret_cast<TVITEMA&>(item).pszText = FEditBufferA.data();
      }
    }
    if (item.mask & TVIF_IMAGE) item.iImage = node->FImageIndex;
    if (item.mask & TVIF_SELECTEDIMAGE) item.iSelectedImage = node->FSelectedIndex;
    if (item.mask & TVIF_CHILDREN) item.cChildren = node->HasChildren() ? 1 : 0;
    return;
  }
  case TVN_SELCHANGINGW:
  case TVN_SELCHANGINGA: {
    if (FQuiet) return;
    auto* node = reinterpret_cast<TTreeNode*>(reinterpret_cast<NMTREEVIEWW*>(msg.LParam)->itemNew.lParam);
    // For the window a nonzero result refuses the change, the reverse of what CanChange returns.
    msg.Result = CanChange(node) ? FALSE : TRUE;
    return;
  }
  case TVN_SELCHANGEDW:
  case TVN_SELCHANGEDA: {
    if (FQuiet) return;
    auto* tv = reinterpret_cast<NMTREEVIEWW*>(msg.LParam);
    auto* node = reinterpret_cast<TTreeNode*>(tv->itemNew.lParam);
    TShiftState keys = FSelectKeysSet ? FSelectKeys : 0;
    // Keys handed over by Select or by a mouse press come first. For a move by keyboard just Shift
    // is looked up, so arrow keys with Shift extend the run.
    if (!FSelectKeysSet && tv->action == TVC_BYKEYBOARD && GetKeyState(VK_SHIFT) < 0) keys = ssShift;
    SelectionFollows(node, keys);
    Change(node);
    return;
  }
  case TVN_ITEMEXPANDINGW:
  case TVN_ITEMEXPANDINGA: {
    if (FQuiet) return;
    auto* tv = reinterpret_cast<NMTREEVIEWW*>(msg.LParam);
    auto* node = reinterpret_cast<TTreeNode*>(tv->itemNew.lParam);
    if (!node) return;
    if (tv->action & TVE_EXPAND) msg.Result = CanExpand(node) ? FALSE : TRUE;
    else if (tv->action & TVE_COLLAPSE) msg.Result = CanCollapse(node) ? FALSE : TRUE;
    return;
  }
  case TVN_ITEMEXPANDEDW:
  case TVN_ITEMEXPANDEDA: {
    auto* tv = reinterpret_cast<NMTREEVIEWW*>(msg.LParam);
    auto* node = reinterpret_cast<TTreeNode*>(tv->itemNew.lParam);
    if (!node) return;
    // The object follows the window however it changed (a click, or the
    // window collapsing the formerly selected node on its own).
    if (tv->action & TVE_EXPAND) node->FExpanded = true;
    else if (tv->action & TVE_COLLAPSE) node->FExpanded = false;
    if (FQuiet) return;
    if (tv->action & TVE_EXPAND) Expand(node);
    else if (tv->action & TVE_COLLAPSE) Collapse(node);
    return;
  }
  case TVN_BEGINLABELEDITW:
  case TVN_BEGINLABELEDITA: {
    auto* node = reinterpret_cast<TTreeNode*>(reinterpret_cast<NMTVDISPINFOW*>(msg.LParam)->item.lParam);
    // TRUE stops the edit. The tests run in this order so that OnEditing is not asked for a
    // read-only tree.
    msg.Result = node && !FReadOnly && CanEdit(node) ? FALSE : TRUE;
    return;
  }
  case TVN_ENDLABELEDITW:
  case TVN_ENDLABELEDITA: {
    TVITEMW& item = reinterpret_cast<NMTVDISPINFOW*>(msg.LParam)->item;
    auto* node = reinterpret_cast<TTreeNode*>(item.lParam);
    if (!node || !item.pszText) return; // cancelled
    std::wstring s = header->code == TVN_ENDLABELEDITW ? std::wstring(item.pszText)
                                                       : AnsiToWide(reinterpret_cast<TVITEMA&>(item).pszText);
    // The OnEdited handler may free the control, and the node with it, so the text is stored just
    // if the control is still there.
    TControlWatch alive(this);
    Edit(node, s);
    if (alive.Alive()) node->SetTextW(s);
    // The node keeps the text; the window shows it through its callback.
    return;
  }
  case TVN_BEGINDRAGW:
  case TVN_BEGINDRAGA: {
    // Set before any early return: HandleMessage reads it after the press to know that the window
    // reported a pull, whether or not a drag starts here.
    FBeganDrag = true;
    auto* node = reinterpret_cast<TTreeNode*>(reinterpret_cast<NMTREEVIEWW*>(msg.LParam)->itemNew.lParam);
    if (DragMode() != dmAutomatic || !node || FQuiet) return;
    TControlWatch alive(this);
    SetSelected(node);
    // Selecting runs handlers that may free the control or refuse the change; the drag begins just
    // if the pulled node really became the selected one.
    if (alive.Alive() && Selected() == node) BeginDrag(true);
    return;
  }
  case NM_RCLICK:
    if (FRightClickSelect)
      if (TTreeNode* node = GetNodeAt(FRightClickPoint.X, FRightClickPoint.Y)) SetSelected(node);
    return;
  default:
    return;
  }
}

TTreeNode* TCustomTreeView::DropTarget() const {
  if (!HandleAllocated()) {
    for (int i = 0; i < FItems->Count(); ++i)
      if (FItems->Item(i)->FState & TVIS_DROPHILITED) return FItems->Item(i);
    return nullptr;
  }
  return FItems->GetNode(reinterpret_cast<HTREEITEM>(SendMessageW(Handle(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
}

void TCustomTreeView::SetDropTarget(TTreeNode* v) {
  if (v && v->FOwner != FItems.get()) throw EInvalidOperation("The tree node belongs to another tree");
  TTreeNode* old = DropTarget();
  if (!HandleAllocated() || v) {
    // The old mark is taken off first, so that at no moment two nodes carry it.
    if (old && old != v) old->SetDropTarget(false);
    if (v) v->SetDropTarget(true);
    return;
  }
  // The window may hold its drop highlight without the item's mark.
  SendMessageW(Handle(), TVM_SELECTITEM, TVGN_DROPHILITE, 0);
  if (old) old->SetState(TVIS_DROPHILITED, false);
}

void TCustomTreeView::DoDragMsg(TMessage& msg) {
  TWinControl::DoDragMsg(msg);
  auto* rec = reinterpret_cast<TDragRec*>(msg.LParam);
  if (!rec) return;
  switch (static_cast<TDragMessage>(msg.WParam)) {
  case dmDragEnter:
  case dmDragMove: {
    TPoint p = ScreenToClient(rec->Pos);
    // The base class has run first, and its result decides: where the drop was not accepted no
    // node is highlighted. FDropShown keeps the choice for the end of the press in HandleMessage.
    FDropShown = msg.Result ? GetNodeAt(p.X, p.Y) : nullptr;
    SetDropTarget(FDropShown);
    break;
  }
  case dmDragLeave:
  case dmDragDrop:
  case dmDragCancel:
    FDropShown = nullptr;
    SetDropTarget(nullptr);
    break;
  default:
    break;
  }
}

void TCustomTreeView::HandleMessage(TMessage& msg) {
  if (msg.Msg == CN_NOTIFY) {
    HandleNotify(msg);
    return;
  }
  // The click the window reports later (NM_RCLICK) was made here.
  if (msg.Msg == WM_RBUTTONDOWN) FRightClickPoint = TPoint(static_cast<short>(LOWORD(msg.LParam)), static_cast<short>(HIWORD(msg.LParam)));
  if (msg.Msg == WM_LBUTTONUP) FLeftUpSeen = true;
  if (FFollowingPull) {
    // The capture has already gone elsewhere, so following ends and there is nothing to release.
    if (msg.Msg == WM_CAPTURECHANGED) {
      FFollowingPull = false;
    } else if (msg.Msg == WM_LBUTTONUP || (msg.Msg == WM_MOUSEMOVE && !(msg.WParam & MK_LBUTTON))) {
      // The release (or the button found up) ends the press; it reaches
      // the control as its own.
      FFollowingPull = false;
      // The flag is cleared before this call because ReleaseCapture sends WM_CAPTURECHANGED back
      // into this method. The message itself then goes on to the base class, which sees an
      // ordinary button release.
      if (GetCapture() == Handle()) ReleaseCapture();
    }
  }
  if (msg.Msg == WM_LBUTTONDOWN) {
    FLeftUpSeen = false;
    FBeganDrag = false;
    // The position is copied for the release that may be made up below, after other code has had
    // the message in its hands.
    const LPARAM at = msg.LParam;
    TControlWatch alive(this);
    // Noted before the window handles the press, to be restored if the window marks the pulled
    // node by itself.
    FDropBefore = DropTarget();
    if (FMultiSelect) {
      // The window reports the choice of another node while it handles the
      // press; a press on the selected node it does not report.
      FSelectKeys = KeysToShiftState(msg.WParam) & (ssShift | ssCtrl);
      FSelectKeysSet = true;
      TPoint p(static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at)));
      // A press on a button, an indent or empty space gives null here and leaves the multiple
      // selection alone.
      TTreeNode* under = GetHitTestInfoAt(p.X, p.Y) & htOnItem ? GetNodeAt(p.X, p.Y) : nullptr;
      if (under && under == Selected()) SelectionFollows(under, FSelectKeys);
    }
    try {
      // The window may stay in this call until the button comes up or a pull begins. Notifications
      // and nested messages arrive meanwhile and set FBeganDrag and FLeftUpSeen, which the steps
      // below read.
      TWinControl::HandleMessage(msg);
    } catch (...) {
      if (alive.Alive()) FSelectKeysSet = false;
      throw;
    }
    // Handlers run during the press may have freed the control, so no member is touched before
    // this test.
    if (!alive.Alive()) return;
    FSelectKeysSet = false;
    if (!HandleAllocated()) return;
    // The window follows the mouse until the button comes up or a drag
    // begins, and takes the button's release from the queue itself: the
    // release is handed on as the control's own, so that its mouse-up
    // event fires for a click as for every other control.
    // Only a node the window saw pulled is dragged: the press armed a drag
    // of the whole control, which a press on no node must not start.
    if (!FBeganDrag && DragMode() == dmAutomatic && DragPending() && DragSourceControl() == this) EndDrag(false);
    // Some versions of the window mark a pulled node as the drop target
    // once the pull is reported; the drop target stays what the drag over
    // the tree decided, or what it was.
    if (FBeganDrag) SetDropTarget(DragActive() && DragSourceControl() == this ? FDropShown : FDropBefore);
    // The window lets the mouse go when it reports a pull. Unless a drag of
    // the layer took it, the control follows the mouse to the release,
    // wherever it comes: its mouse-up ends the press, and the moves before
    // it come with the button held, as the control's own drag needs them.
    if (FBeganDrag && !(DragActive() && DragSourceControl() == this)) {
      ::SetCapture(Handle());
      // Follows the mouse just if the capture was really obtained, since the end of following is
      // recognised by messages that capture brings.
      FFollowingPull = GetCapture() == Handle();
    }
    MSG pending;
    // The release is made up just if none arrived, no pull began, the button is in fact up and no
    // release is waiting in the queue. A waiting one is left there and arrives by itself; without
    // that check the mouse-up event would fire twice.
    if (!FLeftUpSeen && !FBeganDrag && GetKeyState(VK_LBUTTON) >= 0 &&
        !PeekMessageW(&pending, Handle(), WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE))
      Perform(WM_LBUTTONUP, 0, at);
    return;
  }
  TWinControl::HandleMessage(msg);
}
