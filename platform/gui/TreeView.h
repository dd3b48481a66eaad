// A tree view over the system's tree class. The nodes live in the object:
// texts (kept in UTF-16), data, images, order and the expanded and selected
// state are the object's, and the window shows them through callbacks, so a
// re-created window comes back as it was and a node's text never passes
// through the 8-bit code page unless a caller asks for it that way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/ImageLists.h"

class TCustomTreeView;
class TTreeNodes;
using HTREEITEM = struct _TREEITEM*;

// Where a node goes relative to another (MoveTo, TTreeNodes::AddNode).
enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };
// What keeps the nodes sorted as they are added or changed.
enum TSortType { stNone, stData, stText, stBoth };
extern const TEnumInfo TSortTypeInfo;

// Where a point lies relative to the tree's items (a set of bits).
using THitTests = uint16_t;
constexpr THitTests htAbove = 0x0001;
constexpr THitTests htBelow = 0x0002;
constexpr THitTests htNowhere = 0x0004;
constexpr THitTests htOnItem = 0x0008;   // on the icon, label or state icon
constexpr THitTests htOnButton = 0x0010;
constexpr THitTests htOnIcon = 0x0020;
constexpr THitTests htOnIndent = 0x0040;
constexpr THitTests htOnLabel = 0x0080;
constexpr THitTests htOnRight = 0x0100;
constexpr THitTests htOnStateIcon = 0x0200;
constexpr THitTests htToLeft = 0x0400;
constexpr THitTests htToRight = 0x0800;

// The state of an item being custom drawn (a set of bits, as the system
// passes them).
using TCustomDrawState = uint32_t;
constexpr TCustomDrawState cdsSelected = 0x0001;
constexpr TCustomDrawState cdsGrayed = 0x0002;
constexpr TCustomDrawState cdsDisabled = 0x0004;
constexpr TCustomDrawState cdsChecked = 0x0008;
constexpr TCustomDrawState cdsFocused = 0x0010;
constexpr TCustomDrawState cdsDefault = 0x0020;
constexpr TCustomDrawState cdsHot = 0x0040;
constexpr TCustomDrawState cdsMarked = 0x0080;
constexpr TCustomDrawState cdsIndeterminate = 0x0100;

// How the user adds to a selection of several nodes (a set of bits):
// Ctrl+click adds or takes away a node, Shift+click or Shift with the arrow
// keys selects the run from the last node chosen alone; runs hold only
// shown nodes, or only siblings of that node.
using TMultiSelectStyle = uint8_t;
constexpr TMultiSelectStyle msControlSelect = 0x01;
constexpr TMultiSelectStyle msShiftSelect = 0x02;
constexpr TMultiSelectStyle msVisibleOnly = 0x04;
constexpr TMultiSelectStyle msSiblingOnly = 0x08;

class TTreeNode;
// Negative: node1 first; 0: equal; positive: node2 first.
using TTVCompare = std::function<int(TTreeNode* node1, TTreeNode* node2, intptr_t data)>;

// One node. Made by TTreeNodes (through the tree view's CreateNode, so a tree
// may use a node class of its own) and freed by it; never deleted directly.
class TTreeNode : public TPersistent {
  LEXARO_CLASS(TTreeNode)

public:
  explicit TTreeNode(TTreeNodes* owner);
  ~TTreeNode() override;

  TTreeNodes* Owner() const { return FOwner; }
  TCustomTreeView* TreeView() const;
  // The system's item while the window exists, else null.
  HTREEITEM ItemId() const { return FItemId; }

  // The text in the system code page (characters it lacks come back as '?').
  std::string Text() const;
  void SetText(const std::string& v);
  // The text as it is kept.
  const std::wstring& TextW() const { return FText; }
  void SetTextW(const std::wstring& v);
  void* Data() const { return FData; }
  void SetData(void* v);
  // Images of the tree's Images: normal, selected, and the overlay drawn
  // over it (an overlay number of the list, -1 none); StateIndex is an image
  // of StateImages before the node's image (-1 none; the system takes 1..15).
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int v);
  int OverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int v);
  int StateIndex() const;
  void SetStateIndex(int v);

  // State marks the window draws: the focus frame, the dimmed look of a node
  // cut to the clipboard, the drop-target highlight (one node of the tree at
  // most) and a bold label. Read from the window while it exists and kept
  // by the node without one.
  bool Focused() const { return GetState(0x0001); }
  void SetFocused(bool v) { SetState(0x0001, v); }
  bool Cut() const { return GetState(0x0004); }
  void SetCut(bool v) { SetState(0x0004, v); }
  bool DropTarget() const { return GetState(0x0008); }
  void SetDropTarget(bool v);
  bool Bold() const { return GetState(0x0010); }
  void SetBold(bool v) { SetState(0x0010, v); }

  TTreeNode* Parent() const { return FParent; }
  // 0 for a root node.
  int Level() const;
  int Count() const { return static_cast<int>(FChildren.size()); }
  // EListError for an index out of range.
  TTreeNode* Item(int index) const;
  // Position among its siblings.
  int Index() const;
  // Position in the whole tree, counted depth first.
  int AbsoluteIndex() const;
  // A button shows even without children (children made when it opens).
  bool HasChildren() const { return FHasChildren || !FChildren.empty(); }
  void SetHasChildren(bool v);

  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  TTreeNode* GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  // Depth first, whether expanded or not.
  TTreeNode* GetNext() const;
  TTreeNode* GetPrev() const;
  bool HasAsParent(const TTreeNode* node) const;

  // Kept by the object, which follows every change of the window.
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool v) { v ? Expand(false) : Collapse(false); }
  // Through OnExpanding/OnCollapsing, which may refuse.
  void Expand(bool recurse);
  void Collapse(bool recurse);
  // The selected node; with the tree's MultiSelect, one of the selection.
  bool Selected() const;
  void SetSelected(bool v);
  // Scrolls and expands the parents so that the node shows.
  void MakeVisible();
  // Starts editing the label in place; false when the tree refuses.
  bool EditText();
  void EndEdit(bool cancel);
  // The node's row (or, textOnly, its label) in client coordinates; empty
  // when it does not show.
  TRect DisplayRect(bool textOnly) const;

  // Moves the node, with its children, to a place relative to destination
  // (naAddChild...: among destination's children; null destination: among
  // the roots). A node cannot move into its own subtree.
  void MoveTo(TTreeNode* destination, TNodeAttachMode mode);
  void Delete();
  void DeleteChildren();
  // Sorts the children (and, recurse, theirs) by the tree's OnCompare, else
  // by text.
  void AlphaSort(bool recurse = false);
  void CustomSort(const TTVCompare& compare, intptr_t data, bool recurse = false);

  // Copies text, data, images and HasChildren of another node.
  void Assign(const TPersistent& source) override;

private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  TTreeNodes* FOwner;
  TTreeNode* FParent = nullptr;
  std::vector<TTreeNode*> FChildren;
  HTREEITEM FItemId = nullptr;
  std::wstring FText;
  void* FData = nullptr;
  int FImageIndex = -1;
  int FSelectedIndex = -1;
  int FOverlayIndex = -1;
  int FStateIndex = -1;
  bool FHasChildren = false;
  bool FExpanded = false;
  bool FDeleting = false;
  // The state marks above as the window's bits, while there is no window.
  uint32_t FState = 0;
  bool GetState(uint32_t bit) const;
  void SetState(uint32_t bit, bool v);
  void Redraw(bool resort) const;
};

// The nodes of one tree view.
class TTreeNodes : public TPersistent {
  LEXARO_CLASS(TTreeNodes)

public:
  explicit TTreeNodes(TCustomTreeView* owner) : FOwner(owner) {}
  ~TTreeNodes() override;

  TCustomTreeView* Owner() const { return FOwner; }
  // Every node of the tree.
  int Count() const { return FCount; }
  // Depth first over the whole tree; EListError out of range.
  TTreeNode* Item(int index) const;
  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }

  // A new node after the last sibling of sibling (null: the last root).
  TTreeNode* Add(TTreeNode* sibling, const std::string& s) { return AddObject(sibling, s, nullptr); }
  TTreeNode* AddObject(TTreeNode* sibling, const std::string& s, void* data);
  TTreeNode* AddFirst(TTreeNode* sibling, const std::string& s) { return AddObjectFirst(sibling, s, nullptr); }
  TTreeNode* AddObjectFirst(TTreeNode* sibling, const std::string& s, void* data);
  // A new last child of parent (null: a root).
  TTreeNode* AddChild(TTreeNode* parent, const std::string& s) { return AddChildObject(parent, s, nullptr); }
  TTreeNode* AddChildObject(TTreeNode* parent, const std::string& s, void* data);
  TTreeNode* AddChildFirst(TTreeNode* parent, const std::string& s) { return AddChildObjectFirst(parent, s, nullptr); }
  TTreeNode* AddChildObjectFirst(TTreeNode* parent, const std::string& s, void* data);
  // A new node just before sibling (null: the last root).
  TTreeNode* Insert(TTreeNode* sibling, const std::string& s) { return InsertObject(sibling, s, nullptr); }
  TTreeNode* InsertObject(TTreeNode* sibling, const std::string& s, void* data);
  // The same with the text as it is kept.
  TTreeNode* AddNode(TTreeNode* relative, const std::wstring& s, void* data, TNodeAttachMode mode);

  // Frees the node and its children (OnDeletion first, deepest first).
  void Delete(TTreeNode* node);
  void Clear();
  // Between these the window does not repaint; the outermost EndUpdate
  // repaints it once.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  // The node of a system item of the window, or null.
  TTreeNode* GetNode(HTREEITEM item) const;

  void Assign(const TPersistent& source) override;

private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  std::vector<TTreeNode*>& SiblingsOf(TTreeNode* parent) { return parent ? parent->FChildren : FRoots; }
  // Where a new or moved node goes among siblings for the attach mode.
  void Place(TTreeNode* node, TTreeNode* relative, TNodeAttachMode mode);
  // Gives a node (and its subtree) its window items.
  void InsertInWindow(TTreeNode* node);
  void InsertSubtree(TTreeNode* node);
  void FreeSubtree(TTreeNode* node);
  void FlatChanged() { FFlatValid = false; }
  void SortSiblings(TTreeNode* parent, const TTVCompare& compare, intptr_t data, bool recurse);
  TCustomTreeView* FOwner;
  std::vector<TTreeNode*> FRoots;
  int FCount = 0;
  int FUpdateCount = 0;
  mutable std::vector<TTreeNode*> FFlat;
  mutable bool FFlatValid = false;
};

using TTVChangingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowChange)>;
using TTVChangedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVExpandingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVEditingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowEdit)>;
// s comes in as the text typed; the node takes s as the handler leaves it.
using TTVEditedEvent = std::function<void(TObject* sender, TTreeNode* node, std::wstring& s)>;
// Draws with sender's Canvas (font and colours set for the item; the tree
// paints the item with what the handler leaves there); defaultDraw false:
// the handler painted the item itself.
using TTVCustomDrawItemEvent =
    std::function<void(TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw)>;
using TTVCompareEvent = std::function<void(TObject* sender, TTreeNode* node1, TTreeNode* node2, intptr_t data, int& compare)>;

class TCustomTreeView : public TWinControl {
  LEXARO_CLASS(TCustomTreeView)

public:
  explicit TCustomTreeView(TComponent* owner);
  ~TCustomTreeView() override;

  TTreeNodes* Items() const { return FItems.get(); }
  void SetItems(TTreeNodes* v);
  TTreeNode* Selected() const;
  // Through OnChanging and OnChange, as a user's choice.
  void SetSelected(TTreeNode* v);
  TTreeNode* TopItem() const;

  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* v);
  // stText and stBoth keep siblings in text order (the tree's OnCompare when
  // set), stData and stBoth sort again when a node's data changes.
  TSortType SortType() const { return FSortType; }
  void SetSortType(TSortType v);
  // A right click selects the node under the mouse.
  bool RightClickSelect() const { return FRightClickSelect; }
  void SetRightClickSelect(bool v) { FRightClickSelect = v; }
  // Selecting a node expands it and collapses the one selected before.
  bool AutoExpand() const { return FAutoExpand; }
  void SetAutoExpand(bool v);
  // The selection shows only while the tree has the focus.
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool v);
  // The node under the mouse is underlined.
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool v);
  // No editing of labels in place.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  bool ShowButtons() const { return FShowButtons; }
  void SetShowButtons(bool v);
  bool ShowLines() const { return FShowLines; }
  void SetShowLines(bool v);
  bool ShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool v);
  // Pixels each level is moved in by (the system keeps a minimum).
  int Indent() const;
  void SetIndent(int v);

  // The node whose row holds the client point, or null.
  TTreeNode* GetNodeAt(int x, int y) const;
  THitTests GetHitTestInfoAt(int x, int y) const;
  bool IsEditing() const;
  void FullExpand();
  void FullCollapse();
  // Sorts the roots (and, recurse, all below them).
  void AlphaSort(bool recurse = true);
  void CustomSort(const TTVCompare& compare, intptr_t data, bool recurse = true);
  // The canvas OnCustomDrawItem draws with.
  TCanvas* Canvas() const { return FCanvas.get(); }
  // Several nodes selected at once: the window's selected node (Selected,
  // the last one chosen) and the others, all drawn selected. Clicks and
  // keys follow MultiSelectStyle; the selection survives a new window.
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool v);
  TMultiSelectStyle MultiSelectStyle() const { return FMultiSelectStyle; }
  void SetMultiSelectStyle(TMultiSelectStyle v);
  int SelectionCount() const;
  // In the order chosen; EListError out of range.
  TTreeNode* Selections(int index) const;
  // Selects node as a click with the keys of shift would.
  void Select(TTreeNode* node, TShiftState shift = 0);
  // Adds a node to the selection without moving the selected node;
  // validate refuses, with msSiblingOnly, a node of another parent.
  void Subselect(TTreeNode* node, bool validate = false);
  void Deselect(TTreeNode* node);
  // Empties the selection; keepPrimary keeps the selected node.
  void ClearSelection(bool keepPrimary = false);

  // The node shown as the place of a drop (null: none). While a drag of
  // the layer passes over the tree it is the node under the mouse when the
  // tree accepts the drag there, and none once the drag leaves or ends.
  TTreeNode* DropTarget() const;
  void SetDropTarget(TTreeNode* v);

  TTVChangingEvent OnChanging;
  TTVChangedEvent OnChange;
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVCollapsingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVCustomDrawItemEvent OnCustomDrawItem;
  TTVExpandedEvent OnDeletion;
  TTVExpandedEvent OnAddition;
  TTVCompareEvent OnCompare;

protected:
  // The node object the tree makes for every new node; a tree with a node
  // class of its own overrides it.
  virtual TTreeNode* CreateNode();
  virtual bool CanExpand(TTreeNode* node);
  virtual void Expand(TTreeNode* node);
  virtual bool CanCollapse(TTreeNode* node);
  virtual void Collapse(TTreeNode* node);
  virtual bool CanChange(TTreeNode* node);
  virtual void Change(TTreeNode* node);
  virtual bool CanEdit(TTreeNode* node);
  virtual void Edit(TTreeNode* node, std::wstring& s);
  // A node is about to be freed (its children already were).
  virtual void Delete(TTreeNode* node);
  virtual void Added(TTreeNode* node);
  // Whether items are custom drawn, and the drawing of one item; false:
  // the item was drawn by the handler.
  virtual bool IsCustomDrawn() const { return static_cast<bool>(OnCustomDrawItem); }
  virtual bool CustomDrawItem(TTreeNode* node, TCustomDrawState state);
  // The order of two nodes for AlphaSort and the sorted types.
  int CompareNodes(TTreeNode* node1, TTreeNode* node2, intptr_t data);

  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  // With DragMode dmAutomatic a node is dragged when the window reports
  // that the user pulled it: it becomes the selected node, then the drag
  // starts; a press elsewhere starts none.
  void DoDragMsg(TMessage& msg) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TTreeNode;
  friend class TTreeNodes;
  void HandleNotify(TMessage& msg);
  LRESULT HandleCustomDraw(LPARAM lParam);
  void ImageListChange(TObject* sender);
  void RecreateIfMade();
  void ExpandAll(bool expand);
  // Drops the window's items of a subtree.
  void ForgetItems(TTreeNode* node);
  void KeepStates(TTreeNode* node);
  bool SortsByText() const { return FSortType == stText || FSortType == stBoth; }
  // The selection after the window selected node with the keys of shift;
  // then every node's selected mark as the selection has it.
  void SelectionFollows(TTreeNode* node, TShiftState shift);
  void ShowSelection(const std::vector<TTreeNode*>& before);
  // The nodes from the anchor to node, in the order they show.
  std::vector<TTreeNode*> RunTo(TTreeNode* node) const;
  // A node is freed: the selection and the drop targets kept here forget it.
  void ForgetSelected(TTreeNode* node);
  std::unique_ptr<TTreeNodes> FItems;
  std::unique_ptr<TControlCanvas> FCanvas;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  std::unique_ptr<TChangeLink> FImageLink;
  std::unique_ptr<TChangeLink> FStateLink;
  TSortType FSortType = stNone;
  bool FRightClickSelect = false;
  bool FAutoExpand = false;
  bool FHideSelection = true;
  bool FHotTrack = false;
  bool FReadOnly = false;
  bool FShowButtons = true;
  bool FShowLines = true;
  bool FShowRoot = true;
  int FIndent = 19;
  TTreeNode* FSelected = nullptr; // kept while there is no window
  // Set while the control itself moves the window (expanding from code,
  // re-making items): the window's notifications fire no events then.
  int FQuiet = 0;
  bool FDestroyingWindow = false;
  TPoint FRightClickPoint;
  // While the window follows a left press: the release came through the
  // window procedure, or the window reported the start of a drag.
  bool FLeftUpSeen = false;
  bool FBeganDrag = false;
  // The window reported a pull that started no drag of the layer: the
  // control holds the mouse until the button comes up.
  bool FFollowingPull = false;
  // The drop target a drag of the layer last showed here.
  TTreeNode* FDropShown = nullptr;
  TTreeNode* FDropBefore = nullptr; // the drop target when the press came
  std::wstring FEditBuffer;
  std::string FEditBufferA;
  bool FMultiSelect = false;
  TMultiSelectStyle FMultiSelectStyle = msControlSelect;
  std::vector<TTreeNode*> FSelection;
  TTreeNode* FAnchor = nullptr;
  // The keys of the press the window is following, or of code's Select.
  TShiftState FSelectKeys = 0;
  bool FSelectKeysSet = false;
};

class TTreeView : public TCustomTreeView {
  LEXARO_CLASS(TTreeView)

public:
  explicit TTreeView(TComponent* owner) : TCustomTreeView(owner) {}
};
