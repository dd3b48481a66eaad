/*
 * Builds the category tree beside the notes, with its roll-out panel, splitter and toolbar, and
 * carries the user's edits to the notes store. A node holds a bare pointer to its TCatInfo record,
 * which FInfos owns, so records are released through FreeInfos before their nodes go. Children are
 * read when a node is first expanded; until then a dummy child without a record stands in for
 * them. Adding, deleting, moving and linking write to the store first, and the change shows in the
 * tree only after that has succeeded. The panel's size is kept in the settings as one number, with
 * 0 for collapsed.
 */
#include "ui/notes/CategoriesPane.h"

#include <algorithm>
#include <stdexcept>

#include "core/settings/Globals.h"
#include "controls/XcRollOut.h"
#include "controls/XcTreeView.h"
#include "core/lang/LangTranslator.h"
#include "core/settings/Versification.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/TreeView.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/common/PaneSettings.h"
#include "ui/notes/NotesPane.h"
#include "ui/common/NotesStoreFacade.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Graphics.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "ui/common/DrawnImages.h"

namespace {
// The caption of a node not loaded yet: a dummy child that lets it expand.
constexpr const char* DummyCaption = "foo";
} // namespace

// WideSameText ignores case: the title "Grace" with the subject "grace" stays "Grace", while the
// subject "Faith" gives "Grace (Faith)".
std::wstring CategoryCaptionText(const std::wstring& title, const std::wstring& subjectText) {
  if (subjectText.empty() || WideSameText(subjectText, title)) return title;
  return title + L" (" + subjectText + L")";
}

LEXARO_CLASS_IMPL(TCategoriesPane, TComponent) {}

// The notes pane must have its pnlNotes already, since the roll-out and the splitter are placed in
// it. The controls made here are owned by the notes form, as this component is.
TCategoriesPane::TCategoriesPane(INotesHost& host, TNotesPane* notes)
    : TComponent(host.NotesForm()), FHost(host), FNotes(notes) {
  SetName("CategoriesPane");
  TCustomForm* form = host.NotesForm();
  rolCat = new TXcRollOut(form);
  rolCat->SetName("rolCat");
  rolCat->SetCaption("Categories");
  rolCat->SetPlacement(plLeft);
  rolCat->SetAlign(alLeft);
  // Its own font, one that turns for the caption along the left edge.
  rolCat->SetParentFont(false);
  rolCat->Font()->SetName("Arial");
  rolCat->Font()->SetHeight(-11);
  rolCat->Font()->SetColor(clInactiveCaption);
  rolCat->SetShowFocus(false);
  rolCat->SetParentShowHint(false);
  rolCat->SetShowHint(true);
  // What the strip stands for, shown while it is all there is of the pane:
  // the language file's words, in every language it is changed to.
  FTranslator = new TbsLangTranslator(this);
  FTranslator->AfterTranslate = [this](TObject*) { rolCat->SetHint(LangMessage("rc_cat_hint")); };
  FTranslator->SetManager(LangManager);
  // The handler and the manager are set before this first run, so that the hint is there from the
  // start.
  FTranslator->Translate();
  rolCat->ReadExpandedWidth(134);
  rolCat->ReadExpandedHeight(167);
  rolCat->ReadCollapsedWidth(17);
  rolCat->ReadCollapsedHeight(22);
  rolCat->SetParent(notes->pnlNotes);
  rolCat->SetTabOrder(1);
  splCat = new TSplitter(form);
  splCat->SetName("splCat");
  splCat->SetAlign(alLeft);
  splCat->SetWidth(3);
  splCat->SetParent(notes->pnlNotes);
  // Hidden until rolCatExpand shows it together with the panel.
  splCat->SetVisible(false);
  // A size the user drags is the one kept.
  splCat->OnMoved = [this](TObject*) {
    // Withdraws a fit that PlaceForNotesPanel has asked for, which would otherwise undo the
    // dragged size.
    FFitPending = false;
    if (!rolCat->Collapsed()) FHost.PaneSettings().CategoriesState = State();
  };
  pnlCat = new TPanel(form);
  pnlCat->SetName("pnlCat");
  pnlCat->SetCaption("");
  pnlCat->SetBevelOuter(bvNone);
  pnlCat->SetAlign(alClient);
  pnlCat->SetParent(rolCat);
  rolCat->OnExpand = [this](TObject* sender) { rolCatExpand(sender); };
  rolCat->OnCollapse = [this](TObject* sender) { rolCatCollapse(sender); };
  // Comes after pnlCat, which holds the dock, and before the tree, which needs imgLstTreeCat made
  // in there.
  CreateToolbar();
  tvCat = new TXcTreeView(form);
  tvCat->SetName("tvCat");
  tvCat->SetAlign(alClient);
  tvCat->SetReadOnly(false);
  tvCat->SetHideSelection(false);
  tvCat->SetAutoDragScroll(true);
  tvCat->SetLineColor(TColor(0xF8E4D3));
  tvCat->SetIndent(19);
  tvCat->SetImages(imgLstTreeCat);
  tvCat->SetParent(pnlCat);
  tvCat->OnExpanding = [this](TObject* sender, TTreeNode* node, bool& allow) { tvCatExpanding(sender, node, allow); };
  tvCat->OnEditing = [this](TObject* sender, TTreeNode* node, bool& allow) { tvCatEditing(sender, node, allow); };
  tvCat->OnEdited = [this](TObject* sender, TTreeNode* node, std::wstring& text) { tvCatEdited(sender, node, text); };
  tvCat->OnEditCancelled = [this](TObject* sender) { tvCatEditCancelled(sender); };
  tvCat->OnClick = [this](TObject* sender) { tvCatClick(sender); };
  tvCat->OnCustomDrawItem = [this](TCustomTreeView*, TTreeNode* node, TCustomDrawState state, bool&) {
    tvCatCustomDrawItem(node, state);
  };
  // Categories are rearranged by dragging them within the tree.
  tvCat->SetDragMode(dmAutomatic);
  tvCat->OnDragOver = [this](TObject*, TObject* source, int x, int y, TDragState, bool& accept) {
    TTreeNode* target = tvCat->GetNodeAt(x, y);
    // Only the item itself counts as a target; over the blank part of a row or below the last node
    // the drop is refused.
    accept = source == tvCat && target && (tvCat->GetHitTestInfoAt(x, y) & htOnItem) && AcceptsCategoryDrop(target);
    // The program's own "add" cursor, the plain drag cursor while Ctrl (beside) is down.
    tvCat->SetDragCursor(GetKeyState(VK_CONTROL) < 0 ? crDrag : TCursor(55));
  };
  tvCat->OnDragDrop = [this](TObject*, TObject* source, int x, int y) {
    TTreeNode* target = tvCat->GetNodeAt(x, y);
    if (source != tvCat || !target || !(tvCat->GetHitTestInfoAt(x, y) & htOnItem)) return;
    // GetKeyState is negative while the key is down. With Ctrl the category lands beside the
    // target, without it underneath.
    DropCategory(target, GetKeyState(VK_CONTROL) < 0);
  };
  // AskTitle asks through this replaceable function. It returns false when the user cancels, and
  // otherwise leaves the typed text in value.
  InputQuery = [](const std::string& caption, const std::string& prompt, std::wstring& value) {
    return ::InputQueryW(AnsiToWide(caption), AnsiToWide(prompt), value);
  };
  try {
    cmdLoadCatClick(this);
  } catch (const std::exception&) {
    // No store open: no categories.
  }
}

// The number is a height when the roll-out sits at the top and a width when it sits at the left.
// It does not say which, so it has meaning only together with the placement.
int TCategoriesPane::State() const {
  if (rolCat->Collapsed()) return 0;
  return rolCat->Placement() == plTop ? rolCat->Height() : rolCat->Width();
}

// The reverse of State(): the number is read as a height or a width by the placement in force,
// which therefore has to be set before this call.
void TCategoriesPane::ApplyState(int state) {
  FFitPending = false;
  if (state <= 0) {
    rolCat->SetCollapsed(true);
    // Called directly, so that the panel, the splitter and the saved state follow whether or not
    // SetCollapsed raises the event.
    rolCatCollapse(rolCat);
    return;
  }
  rolCat->SetCollapsed(false);
  if (rolCat->Placement() == plTop) rolCat->SetHeight(state);
  else rolCat->SetWidth(state);
  // A stored size is taken as it was stored: while a layout or the settings
  // are applied, the panel's room is not laid out yet.
  rolCatExpand(this);
}

// Each direction has its own memory: the height is kept in the splitter's Tag, the width in the
// roll-out's. FitToNotesPanel reads them back from there.
void TCategoriesPane::RememberSize(bool atSide) {
  if (atSide) splCat->SetTag(rolCat->Height());
  else rolCat->SetTag(rolCat->Width());
}

void TCategoriesPane::PlaceForNotesPanel(bool atSide) {
  TPanel* notes = FNotes->pnlNotes;
  // Holds back the layout until placement, alignment and splitter agree, so that no half-changed
  // state is laid out. Every DisableAlign needs its EnableAlign, on the exception path too.
  notes->DisableAlign();
  try {
    rolCat->SetPlacement(atSide ? plTop : plLeft);
    rolCat->SetAlign(atSide ? alTop : alLeft);
    splCat->SetAlign(atSide ? alTop : alLeft);
    if (atSide) splCat->SetHeight(3);
    else splCat->SetWidth(3);
  } catch (...) {
    notes->EnableAlign();
    throw;
  }
  notes->EnableAlign();
  // Only notes that a fit is due; the size itself is set by FitToNotesPanel. ApplyState and a
  // splitter drag take the request back.
  FFitPending = true;
}

// Gives the roll-out its remembered size within the room there is. At the top, in a panel 600
// high, a remembered 400 stays 400, since it is under 480 and over 275; a remembered 100 is raised
// to 275. At the left, in a panel 300 wide, a remembered 134 stays, and in one 80 wide the 20 that
// are left are raised to 30.
void TCategoriesPane::FitToNotesPanel(int panelWidth, int panelHeight) {
  if (rolCat->Collapsed()) return;
  if (rolCat->Placement() == plTop)
    rolCat->SetHeight(std::max(std::min(static_cast<int>(splCat->Tag()), panelHeight - 120), (panelHeight - 50) / 2));
  else
    rolCat->SetWidth(std::max(std::min(static_cast<int>(rolCat->Tag()), panelWidth - 60), 30));
  FHost.PaneSettings().CategoriesState = State();
}

void TCategoriesPane::rolCatExpand(TObject* sender) {
  pnlCat->SetVisible(true);
  splCat->SetVisible(true);
  // The viewer keeps at least 100 pixels.
  const bool limited = sender == rolCat && FNotes->pnlNotes->Showing();
  if (rolCat->Placement() == plTop) {
    // A limit of 0 means none, which is what ApplyState gets by passing a sender other than
    // rolCat. In a panel 400 high the limit is 300. A limit of 18 or less is ignored, as it would
    // press the open roll-out down to its collapsed size.
    const int limit = limited ? FNotes->pnlNotes->Height() - 100 : 0;
    if (limit > 18 && rolCat->Height() > limit) rolCat->SetHeight(limit);
    // Puts the splitter past the far edge of the roll-out, so that it comes after it, not before
    // it, among the controls aligned to that side.
    splCat->SetTop(rolCat->Top() + rolCat->Height() + 5);
  } else {
    const int limit = limited ? FNotes->pnlNotes->Width() - 100 : 0;
    if (limit > 18 && rolCat->Width() > limit) rolCat->SetWidth(limit);
    splCat->SetLeft(rolCat->Left() + rolCat->Width() + 5);
  }
  rolCat->SetShowHint(false);
  FHost.PaneSettings().CategoriesState = State();
}

void TCategoriesPane::rolCatCollapse(TObject*) {
  pnlCat->SetVisible(false);
  splCat->SetVisible(false);
  // Both sizes are set because the strip may lie at the left or at the top; the alignment settles
  // the other one.
  rolCat->SetWidth(18);
  rolCat->SetHeight(18);
  rolCat->SetShowHint(true);
  FHost.PaneSettings().CategoriesState = 0;
}

TCategoriesPane::~TCategoriesPane() = default;

// Null for no node and for the dummy child, which carries no record. Callers test the result to
// leave both out.
TCatInfo* TCategoriesPane::Info(TTreeNode* node) { return node ? static_cast<TCatInfo*>(node->Data()) : nullptr; }

// Releases the records of a whole branch but leaves its nodes standing. It has to run before the
// nodes are deleted, because it finds the records through them. For a dummy child the key is null,
// and erase finds nothing.
void TCategoriesPane::FreeInfos(TTreeNode* node) {
  for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) FreeInfos(child);
  FInfos.erase(Info(node));
  node->SetData(nullptr);
}

// Chapter and book subjects ('C' and 'B') carry a number as their title, which is turned into a
// readable name here; other types show their title as it is. A book subject titled "1" shows the
// display name in Books[1], and one outside 1 to BibleBooks adds nothing. If the store fails, the
// category's title stands alone.
std::wstring TCategoriesPane::CategoryCaption(const std::wstring& title, int subjectId) const {
  if (subjectId <= 0) return title;
  std::wstring text;
  try {
    text = ui::SubjectTitle(subjectId);
    const char type = ui::SubjectType(subjectId);
    const int number = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
    if (type == 'C') text = AnsiToWide(GlobalUtils::FormatChapterRef(number));
    else if (type == 'B')
      text = number >= 1 && number <= BibleBooks ? AnsiToWide(Books[number].DisplayName) : std::wstring();
  } catch (const std::exception&) {
    text.clear();
  }
  return CategoryCaptionText(title, text);
}

// Asked first by the commands that write. True means that the user has been told already, so the
// caller just returns.
bool TCategoriesPane::RefusedReadOnly() {
  if (!ui::NotesDatabaseIsReadOnly()) return false;
  ShowInfoMessage(LangMessage("rc_msg_cat_failRO"));
  return true;
}

TTreeNode* TCategoriesPane::AddNode(TTreeNode* parent, const ui::TCategoryRow& row) {
  auto owned = std::make_unique<TCatInfo>(TCatInfo{row.Id, row.SubjectId, row.HasChildren, row.Title});
  TCatInfo* info = owned.get();
  // The map keeps the record alive; the node only borrows the pointer. That pointer is also the
  // key by which FreeInfos finds the entry again.
  FInfos.emplace(info, std::move(owned));
  TTreeNode* node = tvCat->Items()->AddChildObject(parent, std::string(), info);
  node->SetTextW(CategoryCaption(row.Title, row.SubjectId));
  // The index into the tree's images: 0 for a plain category, 1 for a linked one. SetLink keeps to
  // the same rule.
  const int image = row.SubjectId > 0 ? 1 : 0;
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
  // Gives the node its expand button without reading the children. As this child has no data,
  // LoadChildren can tell it from a real one.
  if (row.HasChildren) tvCat->Items()->AddChild(node, DummyCaption);
  return node;
}

// Starts over from the store: the records go first, while the nodes still lead to them, then the
// nodes. Only the top level, parent 0, is read back, so branches that were open come back closed.
void TCategoriesPane::cmdLoadCatClick(TObject*) {
  for (TTreeNode* node = tvCat->Items()->GetFirstNode(); node; node = node->GetNextSibling()) FreeInfos(node);
  tvCat->Items()->Clear();
  tvCat->Items()->BeginUpdate();
  try {
    for (const ui::TCategoryRow& row : ui::CategoryChildren(0)) AddNode(nullptr, row);
  } catch (...) {
    tvCat->Items()->EndUpdate();
    throw;
  }
  tvCat->Items()->EndUpdate();
  tvCat->AlphaSort();
}

// Needs a node with a record. A first child with data means the branch is loaded; a dummy or no
// child at all leads to a fresh read. A category without child nodes is therefore asked for again
// each time, which is how children added in the store meanwhile turn up.
void TCategoriesPane::LoadChildren(TTreeNode* node) {
  TTreeNode* first = node->GetFirstChild();
  if (first && first->Data()) return; // loaded before
  node->DeleteChildren();
  for (const ui::TCategoryRow& row : ui::CategoryChildren(Info(node)->Id)) AddNode(node, row);
  node->AlphaSort();
}

void TCategoriesPane::tvCatExpanding(TObject*, TTreeNode* node, bool&) {
  // The allow flag is left untouched, so the node opens even when it turns out to have no
  // children.
  if (Info(node)) LoadChildren(node);
}

// Asks again while the answer is empty or just blanks, and gives up only on cancel. The title
// comes back as typed, with any blanks around it.
bool TCategoriesPane::AskTitle(const char* captionKey, const char* promptKey, std::wstring& title) {
  do {
    title.clear();
    if (!InputQuery(LangMessage(captionKey), LangMessage(promptKey), title)) return false;
  } while (Trim(title).empty());
  return true;
}

// Adds a sibling of the selected category, not a child. With nothing selected, or a top-level
// category selected, the parent id is 0 and the new one goes to the top level.
void TCategoriesPane::cmdAddCatClick(TObject*) {
  if (RefusedReadOnly()) return;
  std::wstring title;
  if (!AskTitle("rc_msg_new_cat_title", "rc_msg_new_cat_body", title)) return;
  TTreeNode* selected = tvCat->Selected();
  TTreeNode* parent = selected ? selected->Parent() : nullptr;
  const int parentId = parent && Info(parent) ? Info(parent)->Id : 0;
  int id = 0;
  try {
    id = ui::AddCategory(parentId, title, -1);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_cat_failRO");
    return;
  }
  // The row lists title, id, subject and whether it has children; -1 stands for no subject.
  AddNode(parent, {title, id, -1, false});
  (parent ? parent->AlphaSort() : tvCat->AlphaSort());
}

void TCategoriesPane::cmdAddCatBelowClick(TObject*) {
  if (RefusedReadOnly()) return;
  TTreeNode* selected = tvCat->Selected();
  if (!selected || !Info(selected)) {
    ShowInfoMessage(LangMessage("rc_msg_cat_choose_cat_subcat"));
    return;
  }
  std::wstring title;
  if (!AskTitle("rc_msg_new_subcat_title", "rc_msg_new_subcat_body", title)) return;
  int id = 0;
  try {
    id = ui::AddCategory(Info(selected)->Id, title, -1);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_cat_failRO");
    return;
  }
  // Expanding loads the other children first when they were not loaded.
  LoadChildren(selected);
  // The store has the new category already. If the branch was not loaded before, reading it has
  // just brought the new one in; if it was, the node is still missing. The check by id keeps it
  // from appearing twice.
  bool present = false;
  for (TTreeNode* child = selected->GetFirstChild(); child; child = child->GetNextSibling())
    present = present || (Info(child) && Info(child)->Id == id);
  if (!present) AddNode(selected, {title, id, -1, false});
  selected->AlphaSort();
  selected->Expand(false);
}

void TCategoriesPane::cmdDelCatClick(TObject*) {
  if (RefusedReadOnly()) return;
  TTreeNode* selected = tvCat->Selected();
  if (!selected || !Info(selected)) return;
  // MB_DEFBUTTON2 makes No the default button, so a hasty Enter deletes nothing.
  if (Application->MessageBoxW(FormatW(AnsiToWide(LangMessage("rc_msg_delete_cat_confirm")), {selected->TextW()}),
                               AnsiToWide(LangMessage("rc_app_message_title")),
                               MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) != IDYES)
    return;
  try {
    ui::DeleteCategory(Info(selected)->Id);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_cat_failRO");
    return;
  }
  // Before the node's deletion, because the walk through the branch needs its nodes.
  FreeInfos(selected);
  selected->Delete();
}

// The dragged category is the selected one. A target below it is refused, because the branch would
// then hang from itself: with A over B over C, A cannot go onto C, but C can go onto A.
bool TCategoriesPane::AcceptsCategoryDrop(TTreeNode* target) const {
  TTreeNode* dragged = tvCat->Selected();
  return dragged && target && Info(dragged) && Info(target) && target != dragged && !target->HasAsParent(dragged);
}

void TCategoriesPane::DropCategory(TTreeNode* target, bool ctrl) {
  if (RefusedReadOnly()) return;
  if (!AcceptsCategoryDrop(target)) return;
  TTreeNode* dragged = tvCat->Selected();
  // With Ctrl the target's own parent becomes the new one, and parent id 0 is stored when the
  // target is at the top level.
  TTreeNode* parent = ctrl ? target->Parent() : target;
  const int parentId = parent && Info(parent) ? Info(parent)->Id : 0;
  // Loaded first, so that the moved node joins the target's other children.
  if (!ctrl) LoadChildren(target);
  try {
    ui::SetCategoryParent(Info(dragged)->Id, parentId);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_cat_failRO");
    return;
  }
  dragged->MoveTo(target, ctrl ? naAdd : naAddChild);
  // Only a drop onto the target gives it a child; with Ctrl its flag stays as it was.
  Info(target)->HasChildren = Info(target)->HasChildren || !ctrl;
  (parent ? parent->AlphaSort() : tvCat->AlphaSort());
  tvCat->SetSelected(dragged);
}

void TCategoriesPane::cmdRenameCatClick(TObject*) {
  if (RefusedReadOnly()) return;
  TTreeNode* selected = tvCat->Selected();
  if (!selected || !Info(selected)) return;
  try {
    // The label may read "Title (Subject)", and editing it so would make the subject part of the
    // title. The bare title from the store takes its place, or the one in the record if the store
    // cannot be read.
    selected->SetTextW(ui::CategoryTitle(Info(selected)->Id));
  } catch (const std::exception&) {
    selected->SetTextW(Info(selected)->Title);
  }
  // Opens the gate in tvCatEditing, so it must be set before EditText. The end of the edit closes
  // it again, whether accepted or cancelled.
  tvCat->SetTag(1);
  selected->EditText();
}

// Lets through just the edit cmdRenameCatClick begins. One started by a click on the label would
// work on the full caption, subject included.
void TCategoriesPane::tvCatEditing(TObject*, TTreeNode*, bool& allow) { allow = tvCat->Tag() == 1; }

void TCategoriesPane::tvCatEditCancelled(TObject*) {
  tvCat->SetTag(0);
  TTreeNode* node = tvCat->Selected();
  // The label holds the bare title cmdRenameCatClick put there, so the subject only has to be
  // added again.
  if (TCatInfo* info = Info(node)) node->SetTextW(CategoryCaption(node->TextW(), info->SubjectId));
}

// Passing false ends the edit without cancelling it, so the typed title is kept. Nothing happens
// when no edit is under way.
void TCategoriesPane::EndTitleEdit() {
  if (!tvCat->IsEditing()) return;
  if (TTreeNode* node = tvCat->Selected()) node->EndEdit(false);
}

// The text goes both ways: it arrives as typed, and what is left in it becomes the label. When the
// store refuses the new title, the old caption is put back and the record stays unchanged.
void TCategoriesPane::tvCatEdited(TObject*, TTreeNode* node, std::wstring& text) {
  tvCat->SetTag(0);
  TCatInfo* info = Info(node);
  if (!info) return;
  const std::wstring typed = text;
  if (Trim(typed).empty()) {
    ShowInfoMessage(LangMessage("rc_msg_no_title_for_cat"));
    text = info->Title;
    return;
  }
  try {
    ui::RenameCategory(info->Id, typed);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_cat_failRO");
    text = CategoryCaption(info->Title, info->SubjectId);
    return;
  }
  info->Title = Trim(typed);
  text = CategoryCaption(info->Title, info->SubjectId);
  // The label would get the text only after this handler returns; set now, it lets the sort below
  // go by the new title.
  node->SetTextW(text);
  (node->Parent() ? node->Parent()->AlphaSort() : tvCat->AlphaSort());
}

// Changes the record and the node alone; callers write the link to the store beforehand. The node
// must have a record.
void TCategoriesPane::SetLink(TTreeNode* node, int subjectId) {
  TCatInfo* info = Info(node);
  info->SubjectId = subjectId;
  node->SetTextW(CategoryCaption(info->Title, subjectId));
  const int image = subjectId > 0 ? 1 : 0;
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
}

void TCategoriesPane::cmdLinkCatClick(TObject*) {
  if (RefusedReadOnly()) return;
  if (FNotes->SubjectIndex() < 0) {
    ShowInfoMessage(LangMessage("rc_msg_select_sub_for_cat"));
    return;
  }
  TTreeNode* selected = tvCat->Selected();
  if (!selected || !Info(selected)) {
    ShowInfoMessage(LangMessage("rc_msg_select_cat_for_sub"));
    return;
  }
  // SubjectIds runs parallel to the subject list, so the chosen position gives the id. The index
  // was checked against -1 above.
  const int subject = FNotes->SubjectIds()[static_cast<size_t>(FNotes->SubjectIndex())];
  try {
    ui::SetCategorySubject(Info(selected)->Id, subject);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_cat_failRO");
    return;
  }
  SetLink(selected, subject);
}

void TCategoriesPane::cmdUnlinkCatClick(TObject*) {
  if (RefusedReadOnly()) return;
  TTreeNode* selected = tvCat->Selected();
  if (!selected || !Info(selected)) return;
  try {
    ui::SetCategorySubject(Info(selected)->Id, -1);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_cat_failRO");
    return;
  }
  SetLink(selected, -1);
}

// Makes a category out of the chosen subject, with the subject's title as its own. Unlike
// cmdAddCatClick, it goes below the selected category, or to the top level when none is selected.
void TCategoriesPane::cmdLinkCatAndAddClick(TObject*) {
  if (RefusedReadOnly()) return;
  if (FNotes->SubjectIndex() < 0) {
    ShowInfoMessage(LangMessage("rc_msg_select_sub_for_cat"));
    return;
  }
  const size_t index = static_cast<size_t>(FNotes->SubjectIndex());
  const std::wstring title = FNotes->SubjectItems()[index];
  const int subject = FNotes->SubjectIds()[index];
  TTreeNode* selected = tvCat->Selected();
  if (selected && !Info(selected)) selected = nullptr;
  int id = 0;
  try {
    id = ui::AddCategory(selected ? Info(selected)->Id : 0, title, subject);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_cat_failRO");
    return;
  }
  if (selected) LoadChildren(selected);
  // The same check as in cmdAddCatBelowClick: a branch read just now holds the new category
  // already.
  bool present = false;
  if (selected)
    for (TTreeNode* child = selected->GetFirstChild(); child; child = child->GetNextSibling())
      present = present || (Info(child) && Info(child)->Id == id);
  if (!present) AddNode(selected, {title, id, subject, false});
  if (selected) selected->Expand(false);
}

void TCategoriesPane::tvCatCustomDrawItem(TTreeNode* node, unsigned state) {
  const TCatInfo* info = Info(node);
  if (!info || info->SubjectId < 0) return;
  constexpr TColor linked = 0xFF3737; // red 55, green 55, blue 255
  // A selected row shows the link colour as its background, other rows show it in their text.
  if (state & cdsSelected) tvCat->Canvas()->Brush()->SetColor(linked);
  else tvCat->Canvas()->Font()->SetColor(linked);
}

// Brings up the subject a category is linked to. The types 'G', 'C' and 'B' map to tabs 1, 2 and
// 3; with any other type, or when the store fails, the click does nothing more.
void TCategoriesPane::tvCatClick(TObject*) {
  TCatInfo* info = Info(tvCat->Selected());
  if (!info || info->SubjectId <= 0) return;
  char type = ' ';
  try {
    type = ui::SubjectType(info->SubjectId);
  } catch (const std::exception&) {
    return;
  }
  const int tab = type == 'G' ? 1 : type == 'C' ? 2 : type == 'B' ? 3 : 0;
  if (tab == 0) return;
  // Has to come before the search below, since the subject ids are those of the tab in use.
  if (FNotes->Mode() != tab) FNotes->tabSubWChange(tab);
  const auto& ids = FNotes->SubjectIds();
  const auto at = std::find(ids.begin(), ids.end(), info->SubjectId);
  // A subject missing from the tab's list gives -1, no selection, and the page is refreshed all
  // the same.
  FNotes->SetSubjectIndex(at == ids.end() ? -1 : static_cast<int>(at - ids.begin()));
  FNotes->RefreshNotesPage();
}

// Walks the nodes now in the tree with a list of its own instead of recursion. Branches not loaded
// yet are not reached, and dummies are passed over for want of a record. The list holds node
// pointers, so visit must not delete nodes. The sort waits until the walk is over, since visits
// change captions.
void TCategoriesPane::ForEachLinked(int subjectId, const std::function<void(TTreeNode*, TCatInfo&)>& visit) {
  std::vector<TTreeNode*> pending;
  for (TTreeNode* node = tvCat->Items()->GetFirstNode(); node; node = node->GetNextSibling()) pending.push_back(node);
  while (!pending.empty()) {
    TTreeNode* node = pending.back();
    pending.pop_back();
    for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) pending.push_back(child);
    if (TCatInfo* info = Info(node); info && info->SubjectId == subjectId) visit(node, *info);
  }
  tvCat->AlphaSort();
}

// Call this once the store has the subject's new title, because the captions read it from there.
// If "Faith" becomes "Trust", a category called "Faith" is renamed to "Trust", while "Virtues
// (Faith)" keeps its title and becomes "Virtues (Trust)".
void TCategoriesPane::SubjectRenamed(int subjectId, const std::wstring& oldTitle, const std::wstring& newTitle) {
  ForEachLinked(subjectId, [&](TTreeNode* node, TCatInfo& info) {
    // A category named like its subject follows the subject's new name.
    if (WideSameText(info.Title, oldTitle)) {
      try {
        ui::RenameCategory(info.Id, newTitle);
        // Changed only when the store has taken the new title; after a failure the old one stays
        // in the record and in the caption.
        info.Title = newTitle;
      } catch (const std::exception& e) {
        ShowStoreFailure(e, "rc_msg_cat_failRO");
      }
    }
    node->SetTextW(CategoryCaption(info.Title, subjectId));
  });
}

// Cuts the links of loaded categories to a deleted subject; the categories themselves stay. A
// failure on one does not stop the others: the first message is kept and shown after the walk.
void TCategoriesPane::SubjectDeleted(int subjectId) {
  std::string failure;
  ForEachLinked(subjectId, [&](TTreeNode* node, TCatInfo& info) {
    try {
      ui::SetCategorySubject(info.Id, -1);
      SetLink(node, -1);
    } catch (const std::exception& e) {
      // The node stays as the store keeps it, linked to a subject that is gone.
      if (failure.empty()) failure = e.what();
      node->SetTextW(CategoryCaption(info.Title, info.SubjectId));
    }
  });
  // Told once, however many categories the subject had.
  if (!failure.empty()) ShowStoreFailure(std::runtime_error(failure), "rc_msg_cat_failRO");
}

// ---- The toolbar and the pictures ------------------------------------------------------

namespace {

// The bar's pictures, one per command in the bar's order.
enum TCategoryImage { ciReload, ciAdd, ciAddBelow, ciDeleteCat, ciRenameCat, ciLink, ciUnlink, ciLinkAdd, ciCatCount };

// A TColor has blue in the highest of its three bytes and red in the lowest, so the digits read in
// the reverse order of RGB.
constexpr TColor CategoryGreen = 0x007800; // RGB(0, 120, 0)
constexpr TColor CategoryRed = 0x0000B0;   // RGB(176, 0, 0)
constexpr TColor CategoryLinkBlue = 0xFF3737; // the blue linked categories are drawn in
constexpr TColor CategoryFolderFill = 0x50C8F0; // RGB(240, 200, 80)

// The right and bottom edges of a rectangle are not painted. Centred on 12, 12 the plus covers
// columns and rows 9 to 15 and just fits a 16-pixel picture.
void CategoryPlus(TCanvas& c, int x, int y) {
  c.Brush()->SetColor(CategoryGreen);
  c.FillRect(TRect(x - 3, y - 1, x + 4, y + 1));
  c.FillRect(TRect(x - 1, y - 3, x + 1, y + 4));
}

// A small folder: the category itself.
void CategoryFolder(TCanvas& c, int left, int top, int right, int bottom) {
  // The tab takes the top 2 rows over the left half. From 1, 2 to 12, 12 the body starts at row 4
  // and the tab ends before column 6. The brush is left in the ink colour, so callers that fill
  // afterwards set their own.
  c.Brush()->SetColor(CategoryFolderFill);
  c.FillRect(TRect(left, top + 2, right, bottom));
  c.FillRect(TRect(left, top, left + (right - left) / 2, top + 2));
  c.Brush()->SetColor(DrawnImageInk);
  c.FrameRect(TRect(left, top + 2, right, bottom));
}

// One link of a chain, a ring 7 pixels wide and 5 high.
void CategoryChainLink(TCanvas& c, int x, int y, TColor color) {
  // Two crossed frames make the ring look rounded. The second is a pixel narrower on each side and
  // a pixel taller at both ends, so the link reaches from row y - 1 to y + 5, and y must be at
  // least 1.
  c.Brush()->SetColor(color);
  c.FrameRect(TRect(x, y, x + 7, y + 5));
  c.FrameRect(TRect(x + 1, y - 1, x + 6, y + 6));
}

// Some cases fill without choosing a brush colour and so rely on the one the canvas comes with. An
// index outside the commands draws nothing.
void DrawCategoryImage(TCanvas& c, int image) {
  switch (image) {
  case ciReload: { // a ring with an arrow head
    c.Pen()->SetWidth(2);
    c.Brush()->SetStyle(bsClear);
    c.Ellipse(2, 2, 14, 14);
    c.Brush()->SetStyle(bsSolid);
    // Wipes the upper right corner with the mask colour to open the ring, and the arrow head is
    // then drawn into the gap.
    c.Brush()->SetColor(DrawnImageMask);
    c.FillRect(TRect(9, 0, 16, 6));
    c.Brush()->SetColor(DrawnImageInk);
    c.Pen()->SetWidth(1);
    TPoint head[3] = {{9, 1}, {14, 6}, {9, 7}};
    c.Polygon(head, 3);
    break;
  }
  case ciAdd:
    CategoryFolder(c, 1, 2, 12, 12);
    CategoryPlus(c, 12, 12);
    break;
  case ciAddBelow: // a folder hanging from a line, with a plus
    c.FillRect(TRect(2, 1, 4, 11));
    c.FillRect(TRect(2, 9, 6, 11));
    CategoryFolder(c, 6, 4, 15, 13);
    CategoryPlus(c, 12, 12);
    break;
  case ciDeleteCat:
    CategoryFolder(c, 1, 1, 12, 11);
    c.Brush()->SetColor(CategoryRed);
    // Two strokes of 2-pixel squares, which meet at i = 10: the first runs from 7 to 13, while the
    // second, at 20 - i, runs from 13 back to 7.
    for (int i = 7; i < 14; ++i) {
      c.FillRect(TRect(i, i, i + 2, i + 2));
      c.FillRect(TRect(20 - i, i, 22 - i, i + 2));
    }
    break;
  case ciRenameCat: // a text cursor beside a line of text
    c.FillRect(TRect(1, 7, 8, 9));
    c.FillRect(TRect(11, 2, 13, 14));
    c.FillRect(TRect(9, 2, 15, 3));
    c.FillRect(TRect(9, 13, 15, 14));
    break;
  case ciLink:
    CategoryChainLink(c, 1, 8, CategoryLinkBlue);
    CategoryChainLink(c, 6, 4, CategoryLinkBlue);
    break;
  case ciUnlink: // the links apart, a red stroke between
    CategoryChainLink(c, 0, 9, CategoryLinkBlue);
    CategoryChainLink(c, 8, 2, CategoryLinkBlue);
    c.Brush()->SetColor(CategoryRed);
    // Single pixels for which column and row add up to 15, from 4, 11 at the lower left to 11, 4
    // at the upper right.
    for (int i = 4; i < 12; ++i) c.FillRect(TRect(i, 15 - i, i + 1, 16 - i));
    break;
  case ciLinkAdd:
    CategoryChainLink(c, 0, 5, CategoryLinkBlue);
    CategoryChainLink(c, 5, 1, CategoryLinkBlue);
    CategoryPlus(c, 12, 12);
    break;
  default:
    break;
  }
}

// Image 0 a category, 1 a category linked to a subject.
void DrawCategoryTreeImage(TBitmap& bitmap, int image) {
  TCanvas& c = *bitmap.Canvas();
  // The whole picture is filled with the mask colour first, so that what the folder leaves
  // uncovered counts as transparent.
  c.Brush()->SetColor(DrawnImageMask);
  c.FillRect(TRect(0, 0, 16, 16));
  c.Pen()->SetColor(DrawnImageInk);
  CategoryFolder(c, 1, 2, 15, 14);
  if (image == 1) CategoryChainLink(c, 6, 7, CategoryLinkBlue);
}

} // namespace

// Needs pnlCat, the dock's parent, and leaves imgLstTreeCat ready for the tree. The image list
// belongs to this component, the dock and the bar to the notes form.
void TCategoriesPane::CreateToolbar() {
  TComponent* form = Owner();
  auto* tree = new TCbImageList(this, 16, 16);
  tree->SetName("imgLstTreeCat");
  AddDrawnImages(*tree, 2, DrawnImageMask, DrawCategoryTreeImage);
  imgLstTreeCat = tree;

  cbxdckCategories = new TCbxDock(form);
  cbxdckCategories->SetName("cbxdckCategories");
  cbxdckCategories->SetPosition(dpLeft);
  cbxdckCategories->SetAllowDrag(false);
  cbxdckCategories->SetParent(pnlCat);

  tlbxCategories = new TCbxToolbar(form);
  tlbxCategories->SetName("tlbxCategories");
  tlbxCategories->SetText("Categories");
  tlbxCategories->SetDockMode(dmCannotFloatOrChangeDocks);
  tlbxCategories->SetDragHandleStyle(dhNone);
  tlbxCategories->SetShowHint(true);
  // The pictures are made in the order of TCategoryImage, so its values serve as image indexes for
  // the buttons. A new command needs its place in the enum and a case in DrawCategoryImage.
  tlbxCategories->SetImages(MakeDrawnImages(tlbxCategories, "imgListCat", ciCatCount, DrawCategoryImage));
  // In a low pane the last buttons go behind the chevron first.
  tlbxCategories->SetChevronPriorityForNewItems(cbcpLowest);
  // Docked first, so that its buttons are laid out in a column from the start.
  tlbxCategories->SetCurrentDock(cbxdckCategories);
  tlbxCategories->BeginUpdate();
  // Makes one button, stores it in the given member and ties its click to a method of this class.
  // The order of the calls is the order in the bar, and the caption serves as the hint too.
  const auto button = [this, form](TCbxItem*& item, const char* name, const char* caption, int image,
                                   void (TCategoriesPane::*click)(TObject*)) {
    item = new TCbxItem(form);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetHint(caption);
    item->SetImageIndex(image);
    item->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
    tlbxCategories->Items()->Add(item);
  };
  // No separators: in a low notes pane every pixel of the column is a
  // button less behind the chevron.
  button(cmdLoadCat, "cmdLoadCat", "Reload categories", ciReload, &TCategoriesPane::cmdLoadCatClick);
  button(cmdAddCat, "cmdAddCat", "Add a category", ciAdd, &TCategoriesPane::cmdAddCatClick);
  button(cmdAddCatBelow, "cmdAddCatBelow", "Add a sub-category", ciAddBelow, &TCategoriesPane::cmdAddCatBelowClick);
  button(cmdDelCat, "cmdDelCat", "Delete the category", ciDeleteCat, &TCategoriesPane::cmdDelCatClick);
  button(cmdRenameCat, "cmdRenameCat", "Rename the category", ciRenameCat, &TCategoriesPane::cmdRenameCatClick);
  button(cmdLinkCat, "cmdLinkCat", "Link to the chosen subject", ciLink, &TCategoriesPane::cmdLinkCatClick);
  button(cmdUnlinkCat, "cmdUnlinkCat", "Unlink from its subject", ciUnlink, &TCategoriesPane::cmdUnlinkCatClick);
  button(cmdLinkCatAndAdd, "cmdLinkCatAndAdd", "Add a category linked to the chosen subject", ciLinkAdd,
         &TCategoriesPane::cmdLinkCatAndAddClick);
  tlbxCategories->EndUpdate();
}
