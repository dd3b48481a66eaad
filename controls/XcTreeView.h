// The program's tree view: the layer's tree with scrolling while something
// is dragged over it, a line colour and item height that hold across window
// re-creation, a cancelled-edit event, scroll events, check boxes that
// survive re-creation, its own list of selected nodes, a tree mirrored from
// a menu and a page control whose pages follow the selected node.
#pragma once

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "controls/XcExTreeView.h"

class TMenu;
class TMenuItem;
class TPopupMenu;
class TPageControl;
class TTabSheet;
class TXcTreeView;

// A node with a check state, a bold state and a pop-up menu of its own.
class TXcTreeNode : public TTreeNode {
  LEXARO_CLASS_NAME(TXcTreeNode)

public:
  explicit TXcTreeNode(TTreeNodes* owner) : TTreeNode(owner) {}

  TXcTreeView* XcTreeView() const;
  // The check box's state (state image 2 checked, 1 unchecked), read from
  // the window every time; false without an item to read.
  bool Checked() const;
  void SetChecked(bool v);
  // The bold label, read from the window every time; false without an item.
  bool Bold() const;
  void SetBold(bool v);
  // The node's own menu, made the first time it is asked for and freed with
  // the node (a tree rebuilt many times keeps no menus of gone nodes).
  TPopupMenu* PopupMenu();
  // The menu when the node has one, without making it.
  TPopupMenu* PopupMenuIfMade() const { return FPopupMenu; }
  // Writes the cached check state into the window when the window shows
  // another.
  virtual void ReapplyNodeState();
  // Besides the base node's data: the check and bold states and the menu
  // (shared: it lives while a node refers to it).
  void Assign(const TPersistent& source) override;

private:
  friend class TXcTreeView;
  bool FBoldCache = false;
  bool FCheckCache = false;
  TPopupMenu* FPopupMenu = nullptr;
};

// Sender, the newly selected node, the page that follows it.
using TPageChangedEvent = std::function<void(TObject* sender, TTreeNode* item, TTabSheet* page)>;
// Whether page belongs to node; matches comes in false.
using TXcTreeViewComparePageEvent =
    std::function<void(TObject* sender, TTabSheet* page, TTreeNode* node, bool& matches)>;

// The auto-scroll timer, and the band at the top and bottom edge that runs it.
constexpr UINT_PTR XcTreeScrollTimer = 100;
constexpr int XcTreeScrollBand = 20;
constexpr UINT XcTreeScrollPeriod = 200;

class TXcTreeView : public TXcExTreeView {
public:
  LEXARO_CLASS_NAME(TXcTreeView)
  explicit TXcTreeView(TComponent* owner);
  ~TXcTreeView() override;

  bool AutoDragScroll() const { return FAutoDragScroll; }
  void SetAutoDragScroll(bool v) { FAutoDragScroll = v; }
  // Changing it re-creates the window; check states come through.
  bool Checkboxes() const { return FCheckboxes; }
  void SetCheckboxes(bool v);
  // clDefault: the font's colour. Kept by the control, so a value written
  // before the window exists (the form sets it while loading) is applied
  // when the window comes, and again after every re-creation.
  TColor LineColor() const;
  void SetLineColor(TColor v);
  // 0 or less means 16. Kept like LineColor.
  int ItemHeight() const;
  void SetItemHeight(int v);
  // The selected node's place in the flat (depth-first) order; -1 none.
  int ItemIndex() const;
  void SetItemIndex(int v);
  // The tree mirrors this menu: an item is a node, separators and empty
  // captions are left out with their subitems.
  TMenu* Menu() const { return FMenu; }
  void SetMenu(TMenu* v);
  // A mirrored item runs on selection (false) or on double-click, Space and
  // Enter (true).
  bool MenuDblClick() const { return FMenuDblClick; }
  void SetMenuDblClick(bool v) { FMenuDblClick = v; }
  // The page control whose active page follows the selected node.
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* v);
  // Several nodes selected at once, in the control's own list.
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool v) { FMultiSelect = v; }

  // The selection list: its size (-1 while MultiSelect is off), its i-th
  // node, membership, adding or removing one node, emptying it.
  int SelectionCount() const;
  TTreeNode* Selection(int index) const;
  bool IsNodeSelected(TTreeNode* node) const;
  void SelectNode(TTreeNode* node, bool selected);
  void ClearSelection();

  // Rebuilds the nodes from Menu.
  virtual void LoadNodesFromMenu();
  // Whether page belongs to node: OnComparePage, else the caption equals the
  // node's text without regard to case.
  virtual bool PageMatchesNode(TTabSheet* page, TTreeNode* node);

  // The direction the drag scroll runs in: -1 up, 0 none, 1 down.
  int ScrollDirection() const { return FScrollDirection; }
  // The number of node menus made and not yet freed.
  int NodeMenuCount() const { return static_cast<int>(FMenuRefs.size()); }

  void DragDrop(TObject* source, int x, int y) override;

  // Called for each custom-drawn item after the multi-selection colours.
  TTVCustomDrawItemEvent OnCustomDrawItem;
  TNotifyEvent OnEditCancelled;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnHorizontalScroll;
  TNotifyEvent OnVerticalScroll;
  TPageChangedEvent OnPageChanged;
  TXcTreeViewComparePageEvent OnComparePage;

protected:
  TTreeNode* CreateNode() override;
  void Change(TTreeNode* node) override;
  void Delete(TTreeNode* node) override;
  void Added(TTreeNode* node) override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  void Notification(TComponent* component, TOperation operation) override;
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DragCanceled() override;
  void DoEndDrag(TObject* target, int x, int y) override;

private:
  friend class TXcTreeNode;
  // The base's custom-draw hook: the multi-selection colours, then the
  // user's handler.
  void DrawItem(TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw);
  void InvalidateNode(TTreeNode* node);
  void SetScrollDirection(int direction);
  void MenuChange(TObject* sender, TMenuItem* source, bool rebuild);
  void RunMenuItem(TTreeNode* node);
  void FollowPageControl();
  void NodeClicked(bool right);
  void ReapplyNodeStates();
  void TakeMenu(TPopupMenu* menu);
  void DropMenu(TPopupMenu* menu);
  bool FAutoDragScroll = false;
  bool FClearBeforeSelect = false;
  int FScrollDirection = 0;
  std::vector<TTreeNode*> FSelection;
  bool FSelectThisNode = false;
  bool FCheckboxes = false;
  TPageControl* FPageControl = nullptr;
  TMenu* FMenu = nullptr;
  std::function<void(TObject*, TMenuItem*, bool)> FSavedMenuChange;
  // The items of Menu that have nodes.
  std::unordered_set<const void*> FMirrored;
  bool FMenuDblClick = false;
  bool FReapplyNodeState = false;
  bool FMultiSelect = false;
  TColor FLineColor = clDefault;
  int FItemHeight = 16;
  bool FItemHeightSet = false;
  // How many nodes refer to each node menu.
  std::unordered_map<TPopupMenu*, int> FMenuRefs;
};
