// The module page of the preferences dialog.
#include "ui/dialogs/ModuleList.h"

#include "platform/gui/Win.h"

#include "commandbars/CbItem.h"
#include "controls/XcFontCombo.h"
#include "core/lang/LangTranslator.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "platform/gui/Actions.h"
#include "platform/gui/MsgBox.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "ui/common/DrawnImages.h"
#include "vtree/VTHeader.h"
#include "vtree/VTOptions.h"


namespace {

// The toolbar's pictures: up, down, all checked, none checked.
void DrawModuleListImage(TCanvas& c, int image) {
  // Images 0 and 1 are one arrow mirrored. Up has its tip at (8, 2) with the shaft from 8 to 15
  // below it; down has its tip at (8, 13) with the shaft from 1 to 8 above it.
  if (image < 2) {
    const bool up = image == 0;
    TPoint head[3] = {{2, up ? 8 : 7}, {8, up ? 2 : 13}, {14, up ? 8 : 7}};
    c.Polygon(head, 3);
    c.FillRect(up ? TRect(6, 8, 10, 15) : TRect(6, 1, 10, 8));
    return;
  }
  // Two boxes, ticked or empty.
  for (int top : {1, 9}) {
    // Each row is a box with a bar beside it standing for a line of text. The rows run from 1 to 7
    // and from 9 to 15, and the mark inside the box is what sets image 2 apart from image 3.
    c.FrameRect(TRect(1, top, 7, top + 6));
    if (image == 2) c.FillRect(TRect(3, top + 2, 5, top + 4));
    c.FillRect(TRect(9, top + 2, 15, top + 4));
  }
}

// Turns the answer of CompareStringW (1, 2 or 3, where CSTR_EQUAL is 2) into the negative, zero or
// positive number a sort expects: 1 gives -1 and 3 gives 1. A failed call answers 0, which is
// taken as equal; plain subtraction would make it -2, that is "less".
int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  const int r = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), int(a.size()), b.c_str(),
                               int(b.size()));
  return r == 0 ? 0 : r - CSTR_EQUAL;
}

// The pressed state counts as checked too, so a box still held down by the mouse or a key gives
// the same answer as one at rest.
bool IsChecked(TBaseVTree* tree, PVNode node) {
  const TCheckState s = tree->CheckState(node);
  return s == csCheckedNormal || s == csCheckedPressed;
}

} // namespace

LEXARO_CLASS_IMPL(TfmBibleTexts, TFrame) {}

// Builds the actions first, since the toolbar items take their captions and handlers from them,
// then the toolbar, the tree with its events, and last the translator, when the captions it works
// on have been set. The list stays empty until Load.
TfmBibleTexts::TfmBibleTexts(TComponent* owner) : TFrame(owner) {
  SetName("fmBibles");
  SetBounds(0, 0, 460, 300);

  actList = new TActionList(this);
  // Each action keeps a pointer to the method it runs, so a toolbar item linked to the action
  // needs no click handler of its own.
  const auto action = [this](const char* name, const char* caption, void (TfmBibleTexts::*run)(TObject*)) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetActionList(actList);
    a->OnExecute = [this, run](TObject* sender) { (this->*run)(sender); };
    return a;
  };
  actUp = action("actUp", "Move Up", &TfmBibleTexts::actUpExecute);
  actDown = action("actDown", "Move Down", &TfmBibleTexts::actDownExecute);
  actSelAll = action("actSelAll", "Check all", &TfmBibleTexts::actSelAllExecute);
  actDelAll = action("actDelAll", "Uncheck all", &TfmBibleTexts::actDelAllExecute);
  // The order commands wait for the dialog's "Save order of texts".
  actUp->SetEnabled(false);
  actDown->SetEnabled(false);

  // The toolbar: the four commands, then "Set as default" standing apart.
  imgList = MakeDrawnImages(this, "imgList", 4, DrawModuleListImage);
  cbxdc = new TCbxDock(this);
  cbxdc->SetName("cbxdc");
  cbxdc->SetPosition(dpTop);
  cbxdc->SetAllowDrag(false);
  cbxdc->SetParent(this);
  tlbx = new TCbxToolbar(this);
  tlbx->SetName("tlbx");
  tlbx->SetDockMode(dmCannotFloatOrChangeDocks);
  tlbx->SetDragHandleStyle(dhNone);
  tlbx->SetFullSize(true);
  // Built item by item: a short bar hides its last items first.
  tlbx->SetChevronPriorityForNewItems(cbcpLowest);
  tlbx->SetImages(imgList);
  tlbx->BeginUpdate();
  // The running number ties the items to DrawModuleListImage: up 0, down 1, all 2, none 3. Buttons
  // added in another order would show the wrong pictures unless that function changes as well.
  int image = 0;
  const auto button = [&](TCbxItem*& b, const char* name, TAction* a) {
    b = new TCbxItem(this);
    b->SetName(name);
    // The action and its item get the same index, so the count goes up only at the second use,
    // below.
    a->SetImageIndex(image);
    b->SetAction(a);
    b->SetImageIndex(image++);
    b->SetDisplayMode(nbdmImageAndText);
    tlbx->Items()->Add(b);
  };
  button(cmdUp_, "cmdUp_", actUp);
  button(cmdDown_, "cmdDown_", actDown);
  tlbx->Items()->Add(new TCbxSeparatorItem(this));
  button(cmdSelAll_, "cmdSelAll_", actSelAll);
  button(cmdDelAll_, "cmdDelAll_", actDelAll);
  tlbx->Items()->Add(new TCbxSeparatorItem(this));
  // A flat item of the bar like the others: a system button on the bar
  // drew its frame on the bar's edges, and its rounded corners dark.
  cmdSetAsDefault = new TCbxItem(this);
  cmdSetAsDefault->SetName("cmdSetAsDefault");
  cmdSetAsDefault->SetCaption("Set as default");
  cmdSetAsDefault->SetDisplayMode(nbdmTextOnly);
  cmdSetAsDefault->OnClick = [this](TObject* s) { cmdSetAsDefaultClick(s); };
  tlbx->Items()->Add(cmdSetAsDefault);
  tlbx->EndUpdate();
  tlbx->SetCurrentDock(cbxdc);

  vt = new TVStringTree(this);
  vt->SetName("vt");
  vt->SetParent(this);
  vt->SetAlign(alClient);
  vt->SetDefaultNodeHeight(20);
  vt->SetCheckImageKind(ckDarkTick);
  // A node carries only a pointer. The data itself belongs to FData, so the tree never frees it.
  vt->SetNodeDataSize(int(sizeof(TModuleNodeData*)));
  TVTHeader* h = vt->Header();
  const wchar_t* captions[] = {L"Visible", L"Title", L"Description", L"Font"};
  const int widths[] = {40, 120, 180, 100};
  for (int i = 0; i < 4; ++i) {
    TVTreeColumn* c = h->Columns()->AppendColumn();
    c->SetText(captions[i]);
    c->SetWidth(widths[i]);
    if (i == 0) c->SetOptions(c->Options() & ~coResizable);
  }
  h->SetHeight(19);
  h->SetOptions(hoColumnResize | hoShowSortGlyphs | hoVisible | hoHotTrack);
  // No column is sorted at first: the rows keep the order of the list given to Load, which is an
  // order the user can change by moving rows.
  h->SetSortColumn(-1);
  TCustomVTreeOptions* o = vt->TreeOptions();
  o->SetMiscOptions(o->MiscOptions() | toCheckSupport | toEditable | toGridExtensions);
  o->SetPaintOptions((o->PaintOptions() & ~(toShowRoot | toShowTreeLines | toShowButtons)) | toShowHorzGridLines |
                     toShowVertGridLines);
  o->SetSelectionOptions(o->SelectionOptions() | toExtendedFocus | toFullRowSelect);
  // The tree creates its nodes lazily and asks for their content through these events, so the rows
  // take their values from the handlers and not from a filling loop.
  vt->OnInitNode = [this](TBaseVTree* t, PVNode p, PVNode n, TVTInitialStates& s) { vtInitNode(t, p, n, s); };
  vt->OnGetText = [this](TBaseVTree* t, PVNode n, TColumnIndex c, TVSTTextType y, std::wstring& text) {
    vtGetText(t, n, c, y, text);
  };
  vt->OnCompareNodes = [this](TBaseVTree* t, PVNode a, PVNode b, TColumnIndex c, int& r) {
    vtCompareNodes(t, a, b, c, r);
  };
  vt->OnHeaderClick = [this](TVTHeader* hd, TColumnIndex c, TMouseButton b, TShiftState s, int x, int y) {
    vtHeaderClick(hd, c, b, s, x, y);
  };
  vt->OnChecking = [this](TBaseVTree* t, PVNode n, TCheckState& s, bool& a) { vtChecking(t, n, s, a); };
  vt->OnPaintText = [this](TBaseVTree* t, TCanvas* cv, PVNode n, TColumnIndex c, TVSTTextType y) {
    vtPaintText(t, cv, n, c, y);
  };
  vt->OnCreateEditor = [this](TBaseVTree* t, PVNode n, TColumnIndex c, std::shared_ptr<IVTEditLink>& link) {
    vtCreateEditor(t, n, c, link);
  };
  vt->OnClick = [this](TObject* s) { vtClick(s); };
  vt->OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { vtKeyDown(s, key, shift); };
  vt->OnScroll = [this](TBaseVTree* t, int dx, int dy) { vtScroll(t, dx, dy); };
  vt->OnChange = [this](TBaseVTree* t, PVNode n) { vtChange(t, n); };

  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  polTr->SetManager(LangManager);
  polTr->Translate();
}

TfmBibleTexts::~TfmBibleTexts() {
  // The tree asks for texts while it is taken down; the data goes after it.
  if (vt) {
    vt->OnGetText = nullptr;
    vt->OnPaintText = nullptr;
    vt->OnChecking = nullptr;
  }
}

// Starts the page afresh; titles, fonts and checks changed so far are dropped. The modules are
// kept as plain pointers and not owned, so they must live as long as the list shows them.
void TfmBibleTexts::Load(const std::vector<TVolume*>& modules, TVolume* defaultModule) {
  // An open title editor holds a pointer into FData, so it is closed before that data goes.
  if (vt->EditInProgress()) vt->CancelNodeEdit();
  FModules = modules;
  FDefault = defaultModule;
  // The nodes go before the data they point to; the other way round, a repaint or an event between
  // the two could read freed memory.
  vt->Clear();
  FData.clear();
  vt->Header()->SetSortColumn(-1);
  // Only the number of rows is given here; vtInitNode pairs each row with its module.
  vt->SetRootNodeCount(uint32_t(FModules.size()));
}

// Null for no node and for a node that vtInitNode has not yet given data, so callers test the
// result before use.
TModuleNodeData* TfmBibleTexts::NodeData(PVNode node) const {
  if (!node) return nullptr;
  TModuleNodeData** data = vt->GetNodeData<TModuleNodeData*>(node);
  return data ? *data : nullptr;
}

// Lists the rows from top to bottom as they stand now, after any moves and sorts, which may differ
// from the order of FModules.
std::vector<PVNode> TfmBibleTexts::Nodes() {
  std::vector<PVNode> nodes;
  for (PVNode n = vt->GetFirstNode(); n; n = vt->GetNextSiblingNode(n)) nodes.push_back(n);
  return nodes;
}

int TfmBibleTexts::CheckedCount() {
  int count = 0;
  for (PVNode n : Nodes())
    if (IsChecked(vt, n)) ++count;
  return count;
}

std::wstring TfmBibleTexts::TitleOf(const TVolume& module) { return module.ShortTitleW(); }

// A handler in OnWarning takes the message over completely; the message box appears only when none
// is set.
void TfmBibleTexts::Warn(const std::string& text) {
  if (OnWarning) OnWarning(text);
  else ShowMessageBox(text, "", mbiWarning, mbbOK);
}

void TfmBibleTexts::vtInitNode(TBaseVTree* sender, PVNode, PVNode node, TVTInitialStates&) {
  // A node made again keeps what the user changed; after a move or a sort
  // its place no longer names its module anyway.
  if (NodeData(node)) {
    sender->SetCheckType(node, ncCheckBox);
    return;
  }
  // The place in the tree serves as an index into FModules only this once, before the row can have
  // moved.
  const size_t index = node->IndexInParent;
  if (index >= FModules.size()) return;
  auto data = std::make_unique<TModuleNodeData>();
  data->Module = FModules[index];
  data->Title = TfmBibleTexts::TitleOf(*data->Module);
  data->Font = data->Module->FirstFont();
  *sender->GetNodeData<TModuleNodeData*>(node) = data.get();
  // The node took the raw pointer before this move. The object stays at its place on the heap, so
  // the pointer remains good even when FData grows.
  FData.push_back(std::move(data));
  sender->SetCheckType(node, ncCheckBox);
  // The module's flag only gives the first state. From here on the check lives in the node, and
  // title and font in the node's data; the handlers below leave the module itself unchanged.
  sender->SetCheckState(node, FModules[index]->Visible ? csCheckedNormal : csUncheckedNormal);
}

void TfmBibleTexts::vtGetText(TBaseVTree*, PVNode node, TColumnIndex column, TVSTTextType, std::wstring& text) {
  const TModuleNodeData* d = NodeData(node);
  text.clear();
  if (d) {
    switch (column) {
    case 1: text = d->Title; break;
    case 2: text = d->Module->DescriptionW(); break;
    case 3: text = AnsiToWide(d->Font); break;
    default: break;
    }
  }
  // Empty texts come out as one blank: column 0, which holds just the check box, a node without
  // data, or an empty font, which stands for the default font.
  if (text.empty()) text = L" ";
}

// Sorts by the edited title and font in the node's data, not by the module's own. When either node
// lacks data the result stays as the caller set it.
void TfmBibleTexts::vtCompareNodes(TBaseVTree* sender, PVNode a, PVNode b, TColumnIndex column, int& result) {
  const TModuleNodeData* da = NodeData(a);
  const TModuleNodeData* db = NodeData(b);
  if (!da || !db) return;
  const auto key = [&](const TModuleNodeData* d, PVNode n) -> std::wstring {
    switch (column) {
    case 0: return std::wstring(1, IsChecked(sender, n) ? wchar_t(1) : wchar_t(0));
    case 1: return d->Title;
    case 2: return d->Module->DescriptionW();
    case 3: return AnsiToWide(d->Font);
    default: return std::wstring();
    }
  };
  result = CompareNoCase(key(da, a), key(db, b));
}

// A click on the sorted column turns its direction round; a click on another starts ascending.
// Title, Title, Font thus sorts by title up, title down, then font up. As Load resets the sort
// column to -1, the first click after it is always ascending.
void TfmBibleTexts::vtHeaderClick(TVTHeader* sender, TColumnIndex column, TMouseButton button, TShiftState, int,
                                  int) {
  if (button != mbLeft || column < 0) return;
  const TColumnIndex previous = sender->SortColumn();
  // The sort column is -1 before the first sort, and -1 must not be used to index the columns.
  if (previous >= 0 && previous < sender->Columns()->Count()) {
    TVTreeColumn* c = (*sender->Columns())[previous];
    c->SetOptions(c->Options() | coParentColor);
  }
  if (previous == column)
    sender->SetSortDirection(sender->SortDirection() == sdAscending ? sdDescending : sdAscending);
  else {
    sender->SetSortColumn(column);
    sender->SetSortDirection(sdAscending);
  }
  vt->SortWholeTree(column, sender->SortDirection(), true);
}

// Moves selection and focus to the row whose box is clicked, then refuses to uncheck the default
// module, which has to stay visible.
void TfmBibleTexts::vtChecking(TBaseVTree* sender, PVNode node, TCheckState& newState, bool& allowed) {
  sender->DeselectAll();
  sender->SelectNode(node, true);
  sender->FocusNode(node);
  // Focus on column 0 also keeps the click from opening an editor, since HandleMessage starts one
  // only for columns above 0.
  sender->FocusColumn(0);
  const TModuleNodeData* d = NodeData(node);
  const bool checking = newState == csCheckedNormal || newState == csCheckedPressed;
  if (d && d->Module == FDefault && !checking) {
    Warn(LangMessage("rc_msg_default_always_visible"));
    allowed = false;
  }
}

// The focused row is bold. The default module is underlined in title and description, and has the
// highlight colour only while its row is not focused.
void TfmBibleTexts::vtPaintText(TBaseVTree* sender, TCanvas* canvas, PVNode node, TColumnIndex column,
                                TVSTTextType) {
  const TModuleNodeData* d = NodeData(node);
  if (!d) return;
  TFontStyles style = canvas->Font()->Style();
  const bool focused = node == sender->FocusedNode();
  if (focused) style = TFontStyles(style | fsBold);
  if (d->Module == FDefault) {
    if (!focused) canvas->Font()->SetColor(clHighlight);
    if (column == 1 || column == 2) style = TFontStyles(style | fsUnderline);
  }
  canvas->Font()->SetStyle(style);
}

// Titles get a text edit, every other column the font list. TPropertyEditLink refuses all columns
// but 3, so a description gets no editor from it.
void TfmBibleTexts::vtCreateEditor(TBaseVTree*, PVNode, TColumnIndex column, std::shared_ptr<IVTEditLink>& link) {
  if (column == 1) link = TStringEditLinkEx::CreateEx(this);
  else link = std::make_shared<TPropertyEditLink>(this);
}

// The edit is posted, not started here, so that it begins only after the click has been handled
// and the focus has settled.
void TfmBibleTexts::vtClick(TObject*) {
  if (vt->FocusedNode() && HandleAllocated())
    PostMessageW(Handle(), ModuleListEditMessage, 0, reinterpret_cast<LPARAM>(vt->FocusedNode()));
}

void TfmBibleTexts::HandleMessage(TMessage& msg) {
  if (msg.Msg == ModuleListEditMessage) {
    // The node may have gone since the click (a new Load).
    const auto node = reinterpret_cast<PVNode>(msg.LParam);
    // The focus may have moved on while the message waited, so the node must still be the focused
    // one. The liveness test comes first because the pointer may be stale.
    if (vt->IsLiveNode(node) && node == vt->FocusedNode() && vt->FocusedColumn() > 0)
      vt->StartNodeEdit(node, vt->FocusedColumn());
    msg.Result = 0;
    return;
  }
  TFrame::HandleMessage(msg);
}

// F4 commits the open edit. The font list posts this key to the tree when a font is picked, so the
// handler serves both the keyboard and the list.
void TfmBibleTexts::vtKeyDown(TObject*, WORD& key, TShiftState) {
  if (key == VK_F4 && vt->EditInProgress()) {
    vt->CommitNodeEdit();
    if (vt->CanFocus()) vt->SetFocus();
    key = 0;
  }
}

// Scrolling would leave the editor standing away from its cell, so the edit is cancelled and its
// text dropped.
void TfmBibleTexts::vtScroll(TBaseVTree*, int, int) {
  if (!vt->EditInProgress()) return;
  vt->CancelNodeEdit();
  if (vt->CanFocus()) vt->SetFocus();
}

// Swaps the focused row with its neighbour. With A, B, C and C focused, moving up puts C before B:
// A, C, B. The first row going up and the last going down have no neighbour and stay.
void TfmBibleTexts::MoveFocused(bool up) {
  if (vt->EditInProgress()) vt->CancelNodeEdit();
  PVNode node = vt->FocusedNode();
  if (!node) return;
  // The neighbour is looked up before the node is unlinked, as an unlinked node has no siblings to
  // ask for.
  PVNode other = up ? vt->GetPreviousSiblingNode(node) : vt->GetNextSiblingNode(node);
  if (!other) return;
  // The same node is taken out and put back, not made anew, so its data and any pointer to it stay
  // valid.
  vt->UnlinkNode(node, true, true);
  vt->LinkNode(node, other, up ? amInsertBefore : amInsertAfter);
  vt->InvalidatePositionCache();
  vt->Invalidate();
  vt->FocusNode(node);
  vt->ScrollNodeIntoView(node, false, false);
}

void TfmBibleTexts::actUpExecute(TObject*) { MoveFocused(true); }
void TfmBibleTexts::actDownExecute(TObject*) { MoveFocused(false); }

void TfmBibleTexts::actSelAllExecute(TObject*) {
  for (PVNode n : Nodes()) {
    vt->SetCheckState(n, csCheckedNormal);
    vt->InvalidateNode(n);
  }
}

void TfmBibleTexts::actDelAllExecute(TObject*) {
  for (PVNode n : Nodes()) {
    const TModuleNodeData* d = NodeData(n);
    // Skipped for the same rule as in vtChecking: the default module stays checked.
    if (d && d->Module == FDefault) continue;
    vt->SetCheckState(n, csUncheckedNormal);
  }
  vt->Invalidate();
}

void TfmBibleTexts::cmdSetAsDefaultClick(TObject*) {
  PVNode node = vt->FocusedNode();
  const TModuleNodeData* d = NodeData(node);
  if (!d) return;
  // Checked before it becomes the default, so a hidden module is made visible by the choice. The
  // former default keeps its check and may be unchecked from now on.
  vt->SetCheckState(node, csCheckedNormal);
  FDefault = d->Module;
  vt->Invalidate();
  vt->FocusNode(node);
  if (vt->CanFocus()) vt->SetFocus();
}

// ---- Title editor ---------------------------------------------------------------------

std::shared_ptr<TStringEditLinkEx> TStringEditLinkEx::CreateEx(TfmBibleTexts* frame) {
  // The base's own construction makes the edit that keeps the link alive.
  std::shared_ptr<TStringEditLinkEx> link(new TStringEditLinkEx());
  MakeEditor(link);
  link->FFrame = frame;
  return link;
}

// Remembers the row's data for FinishEdit. The pointer holds for the whole edit because Load
// cancels an open edit before it clears the data.
bool TStringEditLinkEx::PrepareForNode(TBaseVTree* tree, PVNode node, TColumnIndex column) {
  FData = FFrame ? FFrame->NodeData(node) : nullptr;
  return TStringEditLink::PrepareForNode(tree, node, column);
}

// Stores the title before the base class ends the edit. Blanks are trimmed only for the test: "
// Abc " is kept as typed, while a title of blanks alone is ignored.
bool TStringEditLinkEx::FinishEdit() {
  // A blank title names no module: the one there was stays.
  if (FData && EditorControl() && !EditStopped() && !Trim(EditorControl()->TextW()).empty()) {
    FData->Title = EditorControl()->TextW();
  }
  return TStringEditLink::FinishEdit();
}

// ---- Font editor ----------------------------------------------------------------------

TPropertyEditLink::~TPropertyEditLink() {
  if (FEdit) FEdit->Free();
}

// The list drops down at once, so one click on the cell is enough to choose from it.
bool TPropertyEditLink::StartEdit() {
  if (!FEdit) return false;
  FEdit->SetVisible(true);
  if (FEdit->CanFocus()) FEdit->SetFocus();
  FEdit->SetDroppedDown(true);
  return true;
}

// Only hides the list; the font in the node's data stays as it was.
bool TPropertyEditLink::AbortEdit() {
  if (FEdit) FEdit->SetVisible(false);
  return true;
}

bool TPropertyEditLink::FinishEdit() {
  if (!FEdit) return true;
  // With nothing chosen the index is -1 and the font stays as it was, even when it is one the list
  // does not offer.
  if (FEdit->ItemIndex() >= 0) {
    TModuleNodeData* d = FFrame->NodeData(FNode);
    const std::string text = FEdit->Items()->Strings(FEdit->ItemIndex());
    // The default-font entry is known by its translated text, the same message PrepareForNode put
    // at the top, and is stored as an empty font name.
    if (d) d->Font = SameText(text, LangMessage("rc_msg_use_def_font")) ? std::string() : text;
    if (FTree) FTree->InvalidateNode(FNode);
  }
  FEdit->SetVisible(false);
  if (FTree && FTree->CanFocus()) FTree->SetFocus();
  return true;
}

TRect TPropertyEditLink::QueryBounds() { return FEdit ? FEdit->BoundsRect() : TRect(); }

bool TPropertyEditLink::PrepareForNode(TBaseVTree* tree, PVNode node, TColumnIndex column) {
  // The font list serves the Font column alone; refusing here keeps the other columns from being
  // edited with it.
  if (column != 3) return false;
  FTree = tree;
  FNode = node;
  FColumn = column;
  if (FEdit) FEdit->Free();
  // Created without an owner, so this link frees it: here when it is prepared again, or in the
  // destructor.
  FEdit = new TXcFontComboBox(nullptr);
  FEdit->SetVisible(false);
  FEdit->SetParent(tree);
  FEdit->SetAutoComplete(true);
  FEdit->SetDropDownCount(16);
  FEdit->Font()->SetSize(11);
  FEdit->SetOptions(foTrueTypeOnly | foNoOEMFonts | foScalableOnly | foPreviewFont);
  FEdit->SetSorted(true);
  FEdit->SetDroppedDownWidth(270);
  // The faces stay in their sorted order below the default-font entry.
  FEdit->SetSorted(false);
  FEdit->Items()->Insert(0, LangMessage("rc_msg_use_def_font"));
  const TModuleNodeData* d = FFrame->NodeData(node);
  // The search starts at 1 to pass the default-font entry. A face that was at 2 in the sorted list
  // is now found at 3. An empty font, or one not in the list, leaves -1: nothing is selected.
  int at = -1;
  if (d && !d->Font.empty())
    for (int i = 1; i < FEdit->Items()->Count() && at < 0; ++i)
      if (SameText(FEdit->Items()->Strings(i), d->Font)) at = i;
  FEdit->SetItemIndex(at);
  // Picking a font commits the edit.
  FEdit->OnSelect = [this](TObject*) {
    // Posted to the tree, where vtKeyDown commits on F4. The commit hides this very list, so it
    // waits until the selection event is over.
    if (FTree && FTree->HandleAllocated()) PostMessageW(FTree->Handle(), WM_KEYDOWN, VK_F4, 0);
  };
  FEdit->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
    const bool plain = (shift & (ssShift | ssCtrl | ssAlt)) == 0;
    // With the list closed, Enter and the plain arrows go on to the tree; zeroing the key keeps
    // the list from acting on them too. While it is open, or with Shift, Ctrl or Alt down, they
    // stay with the list.
    if (plain && (key == VK_RETURN || key == VK_UP || key == VK_DOWN) && !FEdit->DroppedDown()) {
      if (FTree && FTree->HandleAllocated()) PostMessageW(FTree->Handle(), WM_KEYDOWN, key, 0);
      key = 0;
    }
  };
  return true;
}

// Hands the message to the list and passes its answer back; without a list the result is left
// untouched.
void TPropertyEditLink::RelayMessage(TMessage& msg) {
  if (FEdit) msg.Result = FEdit->Perform(msg.Msg, msg.WParam, msg.LParam);
}

void TPropertyEditLink::PlaceEditor(const TRect& r) {
  if (FEdit) FEdit->SetBoundsRect(r);
}
