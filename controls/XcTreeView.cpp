/*
 * Implements a tree view and nodes that keep their own state beside what the Windows control
 * holds. Check states are cached when the window is destroyed and written back at the first paint
 * of the next one. HandleMessage takes the input: it updates the multi-selection list or leaves
 * flags for Change, and the base class then moves the window's own selection. That move leads to
 * Change, which can run a mirrored menu item, and to FollowPageControl, which switches the page.
 * Node menus are counted by reference in the tree, so nodes have to be deleted while the tree can
 * still release them.
 */
#include "controls/XcTreeView.h"

#include <algorithm>

#include "platform/gui/Menus.h"
#include "platform/gui/PageControls.h"
#include "platform/rtl/SysUtils.h"

namespace {

// State image indexes; 0 is the control's value for an item without a state image, so the two
// boxes start at 1.
constexpr UINT CheckedImage = 2;
constexpr UINT UncheckedImage = 1;

// A menu caption as a node shows it: "&&" stays one "&", a lone "&" goes.
std::string StripHotkey(const std::string& caption) {
  std::string out;
  out.reserve(caption.size());
  for (size_t i = 0; i < caption.size(); ++i) {
    // "&Save && Exit" gives "Save & Exit". A pair is consumed as one step, so in "&&&File" the
    // first two make one "&" and the third is dropped. A "&" at the very end is dropped too.
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

} // namespace

// ---- TXcTreeNode ----------------------------------------------------------------

TXcTreeView* TXcTreeNode::XcTreeView() const { return dynamic_cast<TXcTreeView*>(TreeView()); }

bool TXcTreeNode::Checked() const {
  TXcTreeView* tree = XcTreeView();
  if (!ItemId() || !tree) return false;
  // Until the first paint has put the states back, the window's answer is
  // the one it made the items with.
  if (tree->FReapplyNodeState) return FCheckCache;
  auto state = static_cast<UINT>(
      SendMessageW(tree->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(ItemId()), TVIS_STATEIMAGEMASK));
  // The state image index sits in bits 12 to 15: a checked item reads 0x2000, and shifted right by
  // 12 that is 2.
  return ((state & TVIS_STATEIMAGEMASK) >> 12) == CheckedImage;
}

// Compared with what the window shows, not only with the cache: a box the
// user ticked is unticked by code again.
void TXcTreeNode::SetChecked(bool v) {
  if (v == FCheckCache && (!ItemId() || v == Checked())) return;
  // The cache is written even without an item, so a state set before the window exists is there
  // for ReapplyNodeState to use.
  FCheckCache = v;
  if (!ItemId()) return;
  TVITEMW item{};
  item.mask = TVIF_STATE;
  item.hItem = ItemId();
  item.state = INDEXTOSTATEIMAGEMASK(v ? CheckedImage : UncheckedImage);
  item.stateMask = TVIS_STATEIMAGEMASK;
  SendMessageW(TreeView()->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

bool TXcTreeNode::Bold() const { return ItemId() && TTreeNode::Bold(); }

void TXcTreeNode::SetBold(bool v) {
  if (v == FBoldCache && (!ItemId() || v == Bold())) return;
  FBoldCache = v;
  TTreeNode::SetBold(v);
}

// A menu made here starts with one reference in the tree's count. A node outside a TXcTreeView
// gets a menu without an owner that no count covers.
TPopupMenu* TXcTreeNode::PopupMenu() {
  if (!FPopupMenu) {
    TXcTreeView* tree = XcTreeView();
    FPopupMenu = new TPopupMenu(tree);
    if (tree) tree->TakeMenu(FPopupMenu);
  }
  return FPopupMenu;
}

void TXcTreeNode::ReapplyNodeState() {
  TCustomTreeView* tree = TreeView();
  // Tests HandleAllocated first, because asking for Handle could create the window.
  if (!ItemId() || !tree || !tree->HandleAllocated()) return;
  const UINT wanted = FCheckCache ? CheckedImage : UncheckedImage;
  auto state = static_cast<UINT>(
      SendMessageW(tree->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(ItemId()), TVIS_STATEIMAGEMASK));
  // Reads the window directly and not through Checked, which answers from the cache while a
  // reapply is pending and would hide the difference. Skipping equal states saves a write for each
  // node that is already right.
  if (((state & TVIS_STATEIMAGEMASK) >> 12) == wanted) return;
  TVITEMW item{};
  item.mask = TVIF_STATE;
  item.hItem = ItemId();
  item.state = INDEXTOSTATEIMAGEMASK(wanted);
  item.stateMask = TVIS_STATEIMAGEMASK;
  SendMessageW(tree->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void TXcTreeNode::Assign(const TPersistent& source) {
  TTreeNode::Assign(source);
  auto* node = dynamic_cast<const TXcTreeNode*>(&source);
  if (!node) return;
  // A source with an item is asked for its live state, since the user may have ticked the box
  // after the cache was written. Without an item the cache is all there is.
  SetChecked(node->ItemId() ? node->Checked() : node->FCheckCache);
  SetBold(node->ItemId() ? node->Bold() : node->FBoldCache);
  // Leaving early when both share one menu keeps the count right: dropping it first could free the
  // menu that is about to be taken over.
  if (node->FPopupMenu == FPopupMenu) return;
  TXcTreeView* tree = XcTreeView();
  // Gives up this node's reference before the pointer is replaced. A source without a menu leaves
  // this node without one as well.
  if (tree && FPopupMenu) tree->DropMenu(FPopupMenu);
  FPopupMenu = node->FPopupMenu;
  // A menu of another tree stays that tree's.
  if (tree && FPopupMenu && tree->FMenuRefs.count(FPopupMenu)) ++tree->FMenuRefs[FPopupMenu];
}

// ---- TXcTreeView ----------------------------------------------------------------

TXcTreeView::TXcTreeView(TComponent* owner) : TXcExTreeView(owner) {
  // The base's event is taken by DrawItem, and users get the event of the same name declared in
  // this class, which DrawItem calls last. The qualified name is needed to reach the base's one.
  if (!(ComponentState() & csDesigning))
    TCustomTreeView::OnCustomDrawItem = [this](TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state,
                                               bool& defaultDraw) { DrawItem(sender, node, state, defaultDraw); };
}

TXcTreeView::~TXcTreeView() {
  // The menu's handler captures this object, so it is put back below before the tree goes;
  // otherwise a later menu change would call into a destroyed control.
  if (HandleAllocated()) KillTimer(Handle(), XcTreeScrollTimer);
  if (FMenu) {
    FMenu->OnChange = FSavedMenuChange;
    RemoveFreeNotification(FMenu);
  }
  if (FPageControl) RemoveFreeNotification(FPageControl);
  // The nodes go while this class still hears of it, so that their menus go
  // with them.
  Items()->Clear();
  FSelection.clear();
}

TTreeNode* TXcTreeView::CreateNode() { return new TXcTreeNode(Items()); }

void TXcTreeView::TakeMenu(TPopupMenu* menu) { FMenuRefs[menu] = 1; }

void TXcTreeView::DropMenu(TPopupMenu* menu) {
  auto it = FMenuRefs.find(menu);
  // A menu that is not in the map belongs to another tree and is left alone. Otherwise it is
  // deleted when the last reference goes: two nodes sharing a menu take the count from 2 to 1,
  // then to 0.
  if (it == FMenuRefs.end() || --it->second > 0) return;
  FMenuRefs.erase(it);
  delete menu;
}

// ---- Properties -----------------------------------------------------------------

void TXcTreeView::SetCheckboxes(bool v) {
  if (v == FCheckboxes) return;
  FCheckboxes = v;
  // The check box style is given to the window in CreateParams, so a change needs a new window.
  // DestroyWnd saves the states on the way.
  if (HandleAllocated()) RecreateWnd();
}

TColor TXcTreeView::LineColor() const {
  if (!HandleAllocated()) return FLineColor;
  auto rgb = static_cast<COLORREF>(SendMessageW(Handle(), TVM_GETLINECOLOR, 0, 0));
  return rgb == CLR_DEFAULT ? clDefault : static_cast<TColor>(rgb);
}

void TXcTreeView::SetLineColor(TColor v) {
  // The wish is stored as given, clDefault included, while the window is sent the font's colour in
  // that case.
  FLineColor = v;
  if (!HandleAllocated()) return;
  const TColor color = v == clDefault ? Font()->Color() : v;
  SendMessageW(Handle(), TVM_SETLINECOLOR, 0, static_cast<LPARAM>(ColorToRGB(color)));
}

int TXcTreeView::ItemHeight() const {
  if (!HandleAllocated()) return FItemHeight;
  return static_cast<int>(SendMessageW(Handle(), TVM_GETITEMHEIGHT, 0, 0));
}

void TXcTreeView::SetItemHeight(int v) {
  FItemHeight = v <= 0 ? 16 : v;
  // Records that a height was asked for, so that CreateWnd leaves the system's own height alone
  // until then.
  FItemHeightSet = true;
  if (HandleAllocated()) SendMessageW(Handle(), TVM_SETITEMHEIGHT, static_cast<WPARAM>(FItemHeight), 0);
}

int TXcTreeView::ItemIndex() const {
  TTreeNode* node = Selected();
  return node ? node->AbsoluteIndex() : -1;
}

void TXcTreeView::SetItemIndex(int v) {
  if (v < 0) {
    SetSelected(nullptr);
    return;
  }
  SetSelected(Items()->Item(v));
}

void TXcTreeView::SetMenu(TMenu* v) {
  if (v == FMenu) return;
  if (FMenu) {
    // The old menu gets its own handler back before the new one is hooked, so only one menu at a
    // time calls this tree.
    if (!(ComponentState() & csDesigning)) FMenu->OnChange = FSavedMenuChange;
    RemoveFreeNotification(FMenu);
  }
  FSavedMenuChange = nullptr;
  FMenu = v;
  if (FMenu) {
    // Asks to be told when the menu is freed; Notification then clears the pointer.
    FreeNotification(FMenu);
    if (!(ComponentState() & csDesigning)) {
      FSavedMenuChange = FMenu->OnChange;
      FMenu->OnChange = [this](TObject* sender, TMenuItem* source, bool rebuild) { MenuChange(sender, source, rebuild); };
    }
  }
  LoadNodesFromMenu();
}

void TXcTreeView::MenuChange(TObject* sender, TMenuItem* source, bool rebuild) {
  // The handler that was on the menu before still runs, and runs first, so changes it makes to the
  // items are in the rebuilt tree.
  if (FSavedMenuChange) FSavedMenuChange(sender, source, rebuild);
  LoadNodesFromMenu();
}

void TXcTreeView::LoadNodesFromMenu() {
  Items()->BeginUpdate();
  // Ends the update on every way out, including the early return without a menu.
  struct TEnd {
    TTreeNodes* Nodes;
    ~TEnd() { Nodes->EndUpdate(); }
  } end{Items()};
  // Clearing comes before the test for a menu, so setting Menu to null empties the tree.
  Items()->Clear();
  FMirrored.clear();
  if (!FMenu) return;
  // The lambda is handed itself as an argument because it has no name to recurse by. Returning
  // before the loop is what leaves out the subitems of a skipped item.
  auto add = [&](auto& self, TMenuItem* item, TTreeNode* parent) -> void {
    if (item->Caption().empty() || item->Caption() == "-") return;
    // The item's address goes both into this set and into the node's data; RunMenuItem compares
    // the two before it casts.
    FMirrored.insert(item);
    TTreeNode* node = Items()->AddChildObject(parent, StripHotkey(item->Caption()), item);
    node->SetImageIndex(item->ImageIndex());
    node->SetSelectedIndex(item->ImageIndex());
    for (int i = 0; i < item->Count(); ++i) self(self, item->Items(i), node);
  };
  TMenuItem* root = FMenu->Items();
  for (int i = 0; i < root->Count(); ++i) add(add, root->Items(i), nullptr);
}

void TXcTreeView::RunMenuItem(TTreeNode* node) {
  if (!FMenu || !node) return;
  // Node data is anybody's pointer: only one of the mirrored items is taken
  // for a menu item.
  if (!FMirrored.count(node->Data())) return;
  auto* item = static_cast<TMenuItem*>(node->Data());
  if (item->OnClick) item->OnClick(item);
}

void TXcTreeView::SetPageControl(TPageControl* v) {
  if (v == FPageControl) return;
  if (FPageControl) RemoveFreeNotification(FPageControl);
  FPageControl = v;
  if (FPageControl) FreeNotification(FPageControl);
}

bool TXcTreeView::PageMatchesNode(TTabSheet* page, TTreeNode* node) {
  // With a handler set the captions are not compared at all: a handler that leaves matches alone
  // means no match.
  if (OnComparePage) {
    bool matches = false;
    OnComparePage(this, page, node, matches);
    return matches;
  }
  return AnsiSameText(page->Caption(), node->Text());
}

void TXcTreeView::FollowPageControl() {
  TTreeNode* node = Selected();
  if (!FPageControl || !node) return;
  TTabSheet* match = nullptr;
  // The loop does not stop at a hit, so when several pages match, the last one is made active.
  for (int i = 0; i < FPageControl->PageCount(); ++i)
    if (PageMatchesNode(FPageControl->Pages(i), node)) match = FPageControl->Pages(i);
  if (!match) return;
  FPageControl->SetActivePage(match);
  if (OnPageChanged) OnPageChanged(this, node, match);
}

void TXcTreeView::Notification(TComponent* component, TOperation operation) {
  TXcExTreeView::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FMenu) {
    FMenu = nullptr;
    // The nodes stay but their data now points at items that are going away. With the set empty,
    // RunMenuItem casts none of them.
    FMirrored.clear();
    FSavedMenuChange = nullptr;
  }
  if (component == FPageControl) FPageControl = nullptr;
}

// ---- The selection list ---------------------------------------------------------

int TXcTreeView::SelectionCount() const { return FMultiSelect ? static_cast<int>(FSelection.size()) : -1; }

TTreeNode* TXcTreeView::Selection(int index) const {
  if (index < 0 || index >= static_cast<int>(FSelection.size()))
    throw EListError("List index out of bounds (%d)", {index});
  return FSelection[static_cast<size_t>(index)];
}

bool TXcTreeView::IsNodeSelected(TTreeNode* node) const {
  return std::find(FSelection.begin(), FSelection.end(), node) != FSelection.end();
}

void TXcTreeView::InvalidateNode(TTreeNode* node) {
  if (!HandleAllocated() || !node->ItemId()) return;
  TRect r = node->DisplayRect(true);
  RECT rect{r.Left, r.Top, r.Right, r.Bottom};
  InvalidateRect(Handle(), &rect, FALSE);
}

void TXcTreeView::SelectNode(TTreeNode* node, bool selected) {
  // This test keeps each node in the list at most once and guarantees that the erase below finds
  // its node.
  if (!node || selected == IsNodeSelected(node)) return;
  if (selected) FSelection.push_back(node);
  else FSelection.erase(std::find(FSelection.begin(), FSelection.end(), node));
  InvalidateNode(node);
  if (OnSelectionChange) OnSelectionChange(this);
}

void TXcTreeView::ClearSelection() {
  if (FSelection.empty()) return;
  if (OnSelectionChange) OnSelectionChange(this);
  std::vector<TTreeNode*> was;
  was.swap(FSelection);
  for (TTreeNode* node : was) InvalidateNode(node);
}

void TXcTreeView::Change(TTreeNode* node) {
  // Both flags are set by WM_KEYDOWN and used up here, once the key has really moved the
  // selection. Clearing goes first, so the new node is not swept out again: a plain Down turns the
  // list A into B, Shift+Down into A, B.
  if (FClearBeforeSelect) {
    FClearBeforeSelect = false;
    ClearSelection();
  }
  if (FSelectThisNode) {
    FSelectThisNode = false;
    SelectNode(node, true);
  }
  TXcExTreeView::Change(node);
  if (!FMenuDblClick) RunMenuItem(node);
}

void TXcTreeView::Delete(TTreeNode* node) {
  // The list holds bare pointers, so a node leaves it before it is gone. OnSelectionChange is not
  // raised for this.
  FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), node), FSelection.end());
  TXcExTreeView::Delete(node);
  if (auto* xc = dynamic_cast<TXcTreeNode*>(node); xc && xc->FPopupMenu) {
    DropMenu(xc->FPopupMenu);
    xc->FPopupMenu = nullptr;
  }
}

void TXcTreeView::Added(TTreeNode* node) {
  TXcExTreeView::Added(node);
  // A node added to a window with check boxes shows an empty box.
  if (FCheckboxes && !FReapplyNodeState)
    if (auto* xc = dynamic_cast<TXcTreeNode*>(node)) xc->ReapplyNodeState();
}

// ---- Drawing --------------------------------------------------------------------

void TXcTreeView::DrawItem(TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw) {
  if (FMultiSelect) {
    // The layer hands the canvas the control's font before each item.
    TCanvas* canvas = Canvas();
    TFont* font = canvas->Font();
    // The underline stays whatever follows, but the hot colour is replaced in each branch below.
    // It lasts only for a listed node in an unfocused tree with HideSelection on, where no branch
    // applies.
    if (state & cdsHot) {
      font->SetStyle(font->Style() | fsUnderline);
      font->SetColor((state & cdsSelected) ? clHighlightText : clHighlight);
    }
    // The colours follow this control's list, not the window's single selection that cdsSelected
    // reports.
    if (!IsNodeSelected(node)) {
      font->SetColor(Font()->Color());
      canvas->Brush()->SetColor(Color());
    } else if (Focused()) {
      font->SetColor(clHighlightText);
      canvas->Brush()->SetColor(clHighlight);
    } else if (!HideSelection()) {
      font->SetColor(Font()->Color());
      canvas->Brush()->SetColor(clInactiveBorder);
    }
  }
  if (OnCustomDrawItem) OnCustomDrawItem(sender, node, state, defaultDraw);
}

// ---- Window ---------------------------------------------------------------------

void TXcTreeView::CreateParams(TCreateParams& params) {
  TXcExTreeView::CreateParams(params);
  if (FCheckboxes) params.Style |= TVS_CHECKBOXES;
}

void TXcTreeView::CreateWnd() {
  TXcExTreeView::CreateWnd();
  // Some versions of the system's tree make the boxes' pictures only when the
  // style is set on a window that exists; setting it again makes them.
  if (FCheckboxes && !SendMessageW(Handle(), TVM_GETIMAGELIST, TVSIL_STATE, 0)) {
    const LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
    SetWindowLongPtrW(Handle(), GWL_STYLE, style & ~static_cast<LONG_PTR>(TVS_CHECKBOXES));
    SetWindowLongPtrW(Handle(), GWL_STYLE, style | TVS_CHECKBOXES);
  }
  if (FLineColor != clDefault) SetLineColor(FLineColor);
  if (FItemHeightSet) SetItemHeight(FItemHeight);
  // The new window's boxes do not show the saved states yet. Until ReapplyNodeStates runs, Checked
  // answers from the cache.
  FReapplyNodeState = true;
}

void TXcTreeView::DestroyWnd() {
  if (HandleAllocated()) {
    KillTimer(Handle(), XcTreeScrollTimer);
    FScrollDirection = 0;
    // When no paint came since the last creation, the cache is still the right source and there is
    // nothing to read back.
    if (!FReapplyNodeState)
      for (int i = 0; i < Items()->Count(); ++i)
        if (auto* node = dynamic_cast<TXcTreeNode*>(Items()->Item(i))) node->FCheckCache = node->Checked();
  }
  TXcExTreeView::DestroyWnd();
}

void TXcTreeView::ReapplyNodeStates() {
  if (!FReapplyNodeState) return;
  // Lowered before the writes, so that from here on Checked reads the window again.
  FReapplyNodeState = false;
  if (!FCheckboxes) return;
  for (int i = 0; i < Items()->Count(); ++i)
    if (auto* node = dynamic_cast<TXcTreeNode*>(Items()->Item(i))) node->ReapplyNodeState();
}

void TXcTreeView::SetScrollDirection(int direction) {
  if (direction == FScrollDirection) return;
  const int was = FScrollDirection;
  FScrollDirection = direction;
  if (!HandleAllocated()) return;
  // The timer starts only from rest and stops only at 0; going straight from up to down keeps it
  // running and just changes what the next tick sends.
  if (direction == 0) KillTimer(Handle(), XcTreeScrollTimer);
  else if (was == 0) SetTimer(Handle(), XcTreeScrollTimer, XcTreeScrollPeriod, nullptr);
}

void TXcTreeView::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  TXcExTreeView::DragOver(source, x, y, state, accept);
  if (!FAutoDragScroll) return;
  if (state == dsDragLeave) {
    SetScrollDirection(0);
    return;
  }
  // With a client height of 300 and the band of 20, y from 0 to 19 scrolls up, 281 and more
  // scrolls down, and 20 to 280 stops. Whether the drop is accepted plays no part.
  int direction = 0;
  if (y < XcTreeScrollBand) direction = -1;
  else if (y > ClientHeight() - XcTreeScrollBand) direction = 1;
  SetScrollDirection(direction);
}

void TXcTreeView::DragDrop(TObject* source, int x, int y) {
  SetScrollDirection(0);
  TXcExTreeView::DragDrop(source, x, y);
}

void TXcTreeView::DragCanceled() {
  SetScrollDirection(0);
  TXcExTreeView::DragCanceled();
}

void TXcTreeView::DoEndDrag(TObject* target, int x, int y) {
  SetScrollDirection(0);
  TXcExTreeView::DoEndDrag(target, x, y);
}

void TXcTreeView::NodeClicked(bool right) {
  POINT cursor;
  GetCursorPos(&cursor);
  const TPoint p = ScreenToClient(TPoint(cursor.x, cursor.y));
  TTreeNode* node = GetNodeAt(p.X, p.Y);
  // The check box sits left of the item, outside its row's hit area.
  if (!node && FCheckboxes) node = GetNodeAt(p.X + 16, p.Y);
  if (node) SetSelected(node);
  if (!right) return;
  auto* xc = dynamic_cast<TXcTreeNode*>(Selected());
  // Reads the field instead of calling PopupMenu, which would make an empty menu for each node
  // clicked with the right button.
  if (!xc || !xc->FPopupMenu || xc->FPopupMenu->Items()->Count() == 0) return;
  POINT at;
  GetCursorPos(&at);
  xc->FPopupMenu->SetPopupComponent(this);
  xc->FPopupMenu->Popup(at.x, at.y);
}

void TXcTreeView::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CN_NOTIFY: {
    auto* header = reinterpret_cast<NMHDR*>(msg.LParam);
    const UINT code = header->code;
    bool cancelled = false;
    // The system passes a null text when the edit was cancelled. This and the code are copied
    // before the base runs, since its handlers may free the control.
    if (code == TVN_ENDLABELEDITW || code == TVN_ENDLABELEDITA)
      cancelled = reinterpret_cast<NMTVDISPINFOW*>(msg.LParam)->item.pszText == nullptr;
    // Handlers called by the base may destroy this control; after that no member may be touched.
    TControlWatch alive(this);
    TXcExTreeView::HandleMessage(msg);
    if (!alive.Alive()) return;
    if (cancelled && OnEditCancelled) OnEditCancelled(this);
    else if (code == NM_CLICK || code == NM_RCLICK) NodeClicked(code == NM_RCLICK);
    else if (code == TVN_SELCHANGEDW || code == TVN_SELCHANGEDA) FollowPageControl();
    return;
  }
  case WM_LBUTTONDOWN:
    if (FMultiSelect) {
      // The casts to short keep the sign, as coordinates can be negative while the mouse is
      // outside the client area.
      const int x = static_cast<short>(LOWORD(msg.LParam));
      const int y = static_cast<short>(HIWORD(msg.LParam));
      if (GetHitTestInfoAt(x, y) & htOnItem) {
        TTreeNode* node = GetNodeAt(x, y);
        // Ctrl toggles the one node and keeps the others; a plain click leaves just that node. A
        // click beside the items changes nothing in the list.
        if (msg.WParam & MK_CONTROL) SelectNode(node, !IsNodeSelected(node));
        else {
          ClearSelection();
          SelectNode(node, true);
        }
      }
    }
    break;
  case WM_KEYDOWN:
    if (FMultiSelect) {
      // Dropped at each key, so a request from a key that moved nothing, such as Up on the first
      // node, does not carry over to the next key.
      FClearBeforeSelect = false;
      FSelectThisNode = false;
      // GetKeyState is negative while a key is held, so this means Alt is up. Keys typed into a
      // label being edited belong to the editor.
      if (GetKeyState(VK_MENU) >= 0 && !IsEditing()) {
        if (msg.WParam == VK_SPACE) {
          if (TTreeNode* node = Selected()) SelectNode(node, !IsNodeSelected(node));
        } else {
          FSelectThisNode = true;
          if (GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0) FClearBeforeSelect = true;
        }
      }
    }
    if (FMenuDblClick && (msg.WParam == VK_SPACE || msg.WParam == VK_RETURN)) {
      TControlWatch alive(this);
      // The base handles the key first, then the item of the node selected by then is run.
      TXcExTreeView::HandleMessage(msg);
      if (alive.Alive()) RunMenuItem(Selected());
      return;
    }
    break;
  case WM_CHAR:
    // Space already toggled the node in WM_KEYDOWN; passed on, its character would start the
    // control's type-ahead search.
    if (FMultiSelect && msg.WParam == VK_SPACE && !IsEditing()) return;
    break;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    // DrawItem picks the colours of listed nodes by focus, so they all need painting again.
    for (TTreeNode* node : FSelection) InvalidateNode(node);
    break;
  case WM_LBUTTONDBLCLK:
    if (FMenuDblClick) {
      TControlWatch alive(this);
      TXcExTreeView::HandleMessage(msg);
      if (alive.Alive()) RunMenuItem(Selected());
      return;
    }
    break;
  case WM_HSCROLL:
  case WM_VSCROLL: {
    TControlWatch alive(this);
    // Scrolls first, so the handler sees the new position.
    TXcExTreeView::HandleMessage(msg);
    if (!alive.Alive()) return;
    const TNotifyEvent& event = msg.Msg == WM_HSCROLL ? OnHorizontalScroll : OnVerticalScroll;
    if (event) event(this);
    return;
  }
  case WM_TIMER:
    if (msg.WParam == XcTreeScrollTimer) {
      if (FScrollDirection != 0)
        SendMessageW(Handle(), WM_VSCROLL, FScrollDirection < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      return;
    }
    break;
  case WM_PAINT:
  case WM_PRINTCLIENT:
    // Before the window paints, so that the first picture already shows
    // the boxes as they were.
    ReapplyNodeStates();
    break;
  default:
    break;
  }
  // Reached by the cases that break; those that return have already called the base or keep the
  // message from it.
  TXcExTreeView::HandleMessage(msg);
}
