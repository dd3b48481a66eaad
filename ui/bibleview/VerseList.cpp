/*
 * Keeps an editable list of verse passages, shows it as a generated HTML page and stores it under
 * a title in the notes store. FRows holds the rows; a command changes them, has the page rebuilt
 * through ShowVerseList or RefreshVerseList, and marks the list modified, which is nothing more
 * than the Save button being enabled. FPageKind tells the list (-1) from the table of contents
 * (-2), and FShownId names the stored list the rows came from, or -1. Whatever replaces the rows
 * at the user's wish first goes through QuerySaveVerseList, because LoadVerseListById itself
 * discards them without asking. Changes made in another view arrive through ListChangedElsewhere.
 */
#include "ui/bibleview/VerseList.h"

#include <algorithm>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "themes/CbxBars.h"
#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/gui/ContextMenu.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxItems.h"
#include "themes/CbxPopups.h"
#include "ui/common/BibleMenu.h"
#include "ui/common/DrawnImages.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/common/NotesStoreFacade.h"
#include "ui/common/ReaderStore.h"
#include "ui/bibleview/VerseDrag.h"

LEXARO_CLASS_IMPL(TfmVerseList, TFrame) {}

namespace {
// The highest global verse index accepted. It fits the 16-bit fields of a row (at most 32767), so
// the casts to int16_t behind a check against it lose nothing.
constexpr int LastVerse = 31102;
// How far a passage may reach from its first verse in the passage menu.
constexpr int PassageReach = 200;
// Room left above a row scrolled to the top.
constexpr int RowScrollMargin = 40;
// The combo box keeps each list's id as its item's object.
void* IdObject(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int ObjectId(void* object) { return static_cast<int>(reinterpret_cast<intptr_t>(object)); }
TPoint BelowMousePointer() {
  const TPoint p = Mouse->CursorPos();
  return TPoint(p.X, p.Y + 5);
}
} // namespace

// The row list owns its entries, so clearing it or deleting a row frees them; keep no entry
// pointer across such a call.
TfmVerseList::TfmVerseList(TComponent* owner)
    : TFrame(owner), FRows(std::make_unique<TObjectList>(true)), FPageLines(std::make_unique<TStringList>()) {
  // The titles' box lies over the viewer's top (the page starts with room for
  // it), beside the toolbar and clear of the viewer's scroll bar. Made
  // first, its window lies above those made after it.
  pnlCmb = new TPanel(this);
  pnlCmb->SetName("pnlCmb");
  pnlCmb->SetCaption("");
  pnlCmb->SetBevelOuter(bvNone);
  pnlCmb->SetHeight(24);
  pnlCmb->SetParent(this);
  html = new THtmlViewEx(this);
  html->SetName("html");
  html->SetParent(this);
  html->SetAlign(alClient);
  html->SetDefFontName("Tahoma");
  html->SetDefFontSize(10);
  html->SetDefHotSpotColor(clGreen);
  html->SetDefOverLinkColor(clGray);
  html->SetDefBackground(clWindow);
  html->SetDefFontColor(clWindowText);
  html->SetTabStop(true);

  cmbVL = new TComboBox(this);
  cmbVL->SetName("cmbVL");
  // Sorted titles have no lasting position: adding or removing one shifts the others. That is why
  // a list is found again by its id, through ComboIndexOfId, after each add.
  cmbVL->SetSorted(true);
  cmbVL->Font()->SetColor(TColor(0x000080));
  cmbVL->SetAlign(alClient);
  cmbVL->SetParent(pnlCmb);
  cmbVL->OnChange = [this](TObject* s) { cmbVLChange(s); };
  // The drop-down draws its rows in the box's own font and borrows no
  // glyphs for Greek or Hebrew: the box takes a face that has every title's.
  const auto titlesShown = [this, face = cmbVL->Font()->Name()](TObject*) {
    // Focus or the drop-down is where the titles may first be read. The face captured above is the
    // one the box started with, so each fitting begins from it and not from an earlier substitute.
    LoadTitles();
    std::wstring titles;
    for (int i = 0; i < cmbVL->ItemsW()->Count(); ++i) titles += cmbVL->ItemsW()->GetW(i);
    const std::string fitting = FaceForText(face, false, titles);
    if (fitting != cmbVL->Font()->Name()) cmbVL->Font()->SetName(fitting);
  };
  cmbVL->OnEnter = titlesShown;
  cmbVL->OnDropDown = titlesShown;

  cbxdcLeft = new TCbxDock(this);
  cbxdcLeft->SetName("cbxdcLeft");
  cbxdcLeft->SetPosition(dpLeft);
  cbxdcLeft->SetAllowDrag(false);
  cbxdcLeft->SetParent(this);
  tlbxVsList = new TCbxToolbar(this);
  tlbxVsList->SetName("tlbxVsList");
  tlbxVsList->SetText("Verse list");
  tlbxVsList->SetImages(CommandImages());
  tlbxVsList->SetShowHint(true);
  // A frame too low for the bar hides its last buttons first (printing,
  // zoom), not the list's own commands at the top.
  tlbxVsList->SetChevronPriorityForNewItems(cbcpLowest);
  tlbxVsList->BeginUpdate();
  // The item comes in by reference, so the call itself fills the member that later code uses, such
  // as cmdVLSave for the modified state.
  const auto button = [this](TCbxItem*& item, const char* name, const char* caption, int image,
                             const TNotifyEvent& click) {
    item = new TCbxItem(this);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetHint(caption);
    item->SetImageIndex(image);
    item->OnClick = click;
    tlbxVsList->Items()->Add(item);
  };
  button(cmdVLNew, "cmdVLNew", "New", ciNew, [this](TObject* s) { cmdVLNewClick(s); });
  button(cmdVLSave, "cmdVLSave", "Save", ciSave, [this](TObject* s) { cmdVLSaveClick(s); });
  button(cmdVLRename, "cmdVLRename", "Rename", ciRename, [this](TObject* s) { cmdVLRenameClick(s); });
  button(cmdVLClear, "cmdVLClear", "Erase", ciDelete, [this](TObject* s) { cmdVLClearClick(s); });
  button(cmdVLContents, "cmdVLContents", "Contents", ciIndex, [this](TObject* s) { cmdVLContentsClick(s); });
  button(cmdVL1Column, "cmdVL1Column", "1", ciColumns1, [this](TObject*) { SetColumns(1); });
  button(cmdVL2Column, "cmdVL2Column", "2", ciColumns2, [this](TObject*) { SetColumns(2); });
  button(cmdVL3Column, "cmdVL3Column", "3", ciColumns3, [this](TObject*) { SetColumns(3); });
  button(cmdVLZoomIn, "cmdVLZoomIn", "+", ciZoomIn, [this](TObject*) { Zoom(true); });
  button(cmdVLZoomOut, "cmdVLZoomOut", "-", ciZoomOut, [this](TObject*) { Zoom(false); });
  button(cmdPrint, "cmdPrint", "Print", ciPrint, [this](TObject* s) { cmdPrintClick(s); });
  tlbxVsList->EndUpdate();
  tlbxVsList->SetCurrentDock(cbxdcLeft);
  OnResize = [this](TObject* sender) { FrameResize(sender); };
  // The toolbar's dock takes its width once its buttons are laid out.
  cbxdcLeft->OnResize = [this](TObject* sender) { FrameResize(sender); };
  for (TCbxItem* c : {cmdVL1Column, cmdVL2Column, cmdVL3Column}) c->SetGroupIndex(1);
  cmdVL1Column->SetChecked(true);
  // Possible only once cmdVLSave exists, since the modified state lives in that button.
  SetModified(false);
  // A press anywhere in the list makes its view the active one.
  html->OnMouseDown = [this](TObject*, TMouseButton, TShiftState shift, int, int) {
    // The link event carries no key state, so the keys held at the press are kept here for
    // htmlHotSpotClick, which picks menu, lengthening or shortening by them.
    FMouseShift = shift;
    if (OnActivate) OnActivate(this);
  };
  html->OnHotSpotClick = [this](TObject*, const std::string& link, bool& handled) { htmlHotSpotClick(link, handled); };
  tlbxVsList->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
    if (OnActivate) OnActivate(this);
  };
  html->OnMouseWheel = [this](TObject*, TShiftState shift, int delta, TPoint, bool& handled) {
    // Without Ctrl the event is left unhandled, and the wheel goes on to the viewer's own
    // scrolling.
    if (!(shift & ssCtrl)) return;
    Zoom(delta > 0);
    handled = true;
  };
  html->OnDragOver = [](TObject*, TObject* source, int, int, TDragState, bool& accept) {
    accept = DraggedVersesOf(source) != nullptr;
  };
  html->OnDragDrop = [this](TObject*, TObject* source, int, int) {
    if (const TDraggedVerses* verses = DraggedVersesOf(source)) DropVerses(*verses);
  };
  html->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) { htmlKeyDown(key, shift); };
  // The row menu and the passage menu both open through this member, whether by mouse or by key.
  PopupMenu = [](TPopupMenu* menu, TPoint screen) { menu->Popup(screen.X, screen.Y); };
  // The menu key opens the menu of the current row, as a click on a row's
  // link does, at the page's top left corner. A list no click has chosen a
  // row of yet (one just filled by keys) starts at its first row, as the
  // search results do: the key opened nothing there.
  html->HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_CONTEXTMENU || !IsKeyboardContextMenu(msg.LParam)) return next(msg);
    // The key counts as handled even where no menu follows, on the contents page or over an empty
    // list.
    msg.Result = 1;
    if (FPageKind == -2 || FRows->Count() == 0) return;
    // An index beyond the end can be left from a longer list shown before, so it falls back to the
    // first row just as "none chosen" does.
    if (FCurrentRow < 0 || FCurrentRow >= FRows->Count()) FCurrentRow = 0;
    if (TPopupMenu* menu = BuildVerseMenu(FCurrentRow))
      PopupMenu(menu, html->PaintPanel()->ClientToScreen(TPoint(8, 8)));
  });
  // The global function is named with :: because the member has the same name. A false result is a
  // cancel and ends the title loops in save and rename.
  InputQuery = [](const std::string& caption, const std::string& prompt, std::wstring& value) {
    return ::InputQueryW(AnsiToWide(caption), AnsiToWide(prompt), value);
  };
}

void TfmVerseList::FrameResize(TObject*) {
  // With a frame 400 wide and a dock of 30, the box starts at 30 and is 350 wide, which leaves 20
  // free at the right. A frame narrower than that gives width 0, not a negative one.
  pnlCmb->SetBounds(cbxdcLeft->Width(), 0, std::max(0, Width() - cbxdcLeft->Width() - 20), pnlCmb->Height());
}

TfmVerseList::~TfmVerseList() {
  // The viewer outlives this body: its events must not reach the frame.
  html->OnMouseDown = nullptr;
  html->OnHotSpotClick = nullptr;
  html->OnMouseWheel = nullptr;
  html->OnDragOver = nullptr;
  html->OnDragDrop = nullptr;
  html->OnKeyDown = nullptr;
  tlbxVsList->OnMouseDown = nullptr;
}

// The order matters: the first module stands in for dropped verses that bring none, and is handed
// to the store when a list is loaded. Rows already in the list keep the modules they have.
void TfmVerseList::SetModules(const std::vector<TVolume*>& modules) { FModules = modules; }

// There is no separate flag: enabling or disabling Save anywhere else would change what the save
// question depends on.
bool TfmVerseList::Modified() const { return cmdVLSave->Enabled(); }
void TfmVerseList::SetModified(bool modified) { cmdVLSave->SetEnabled(modified); }

// This count bounds the three accessors below, which check nothing: their index must be from 0 to
// one less than it.
int TfmVerseList::RowCount() const { return FRows->Count(); }
TVolume* TfmVerseList::RowModule(int i) const { return static_cast<TVLEntry*>((*FRows)[i])->Volume; }
int TfmVerseList::RowFirst(int i) const { return static_cast<TVLEntry*>((*FRows)[i])->First; }
// 0 stands for a row of a single verse; otherwise this is the global index of the passage's last
// verse, greater than the first.
int TfmVerseList::RowLast(int i) const { return static_cast<TVLEntry*>((*FRows)[i])->Last; }

std::vector<std::wstring> TfmVerseList::Titles() const {
  std::vector<std::wstring> titles;
  for (int i = 0; i < cmbVL->ItemsW()->Count(); ++i) titles.push_back(cmbVL->ItemsW()->GetW(i));
  return titles;
}

// Reads the titles once. After that the store is not asked again, so save, rename, erase and
// ListChangedElsewhere each have to mend the box themselves.
void TfmVerseList::LoadTitles() {
  if (FTitlesLoaded) return;
  std::vector<std::pair<std::wstring, int>> lists;
  try {
    lists = ui::ListVerseLists();
  } catch (const std::exception&) {
    // Without a readable store there are no titles to offer yet; the rows on
    // screen stay, and the titles are asked for again when next needed.
    return;
  }
  // Emptied only after the store was read, so a failed read leaves the box as it was.
  cmbVL->Items()->Clear();
  for (const auto& [title, id] : lists) cmbVL->ItemsW()->AddObjectW(title, IdObject(id));
  FTitlesLoaded = true;
}

// The -1 for an unknown id can go straight to SetItemIndex, where it means no choice; cmbVLChange
// relies on this when FShownId is -1.
int TfmVerseList::ComboIndexOfId(int id) const {
  for (int i = 0; i < cmbVL->Items()->Count(); ++i)
    if (ObjectId(cmbVL->Items()->Objects(i)) == id) return i;
  return -1;
}

// Case is ignored. Rename passes the list's own position as the exception, so "Psalms" can become
// "PSALMS" without clashing with itself.
bool TfmVerseList::TitleExists(const std::wstring& title, int except) const {
  for (int i = 0; i < cmbVL->ItemsW()->Count(); ++i)
    if (i != except && WideSameText(cmbVL->ItemsW()->GetW(i), title)) return true;
  return false;
}

// With no title chosen the result is -1 or -2, the same values LoadVerseListById takes for an
// empty list and for the contents, so it can be handed back to that method.
int TfmVerseList::CurrentListId() const {
  const int i = cmbVL->ItemIndex();
  return i >= 0 ? ObjectId(cmbVL->Items()->Objects(i)) : FPageKind;
}

// Builds the whole page anew from FRows, so it has to follow the change to the rows. The scroll
// position is not kept; RefreshVerseList does that.
void TfmVerseList::ShowVerseList() {
  LoadTitles();
  FPageLines->Clear();
  HtmlPages::BuildVerseListHtml(FRows.get(), *FPageLines, FColumns, true);
  html->SetCharSet(1);
  html->LoadFromStrings(*FPageLines);
  if (FRows->Count() == 0 && FPageKind != -2) cmbVL->SetItemIndex(-1);
}

// For changes that leave the rows where they are: the page is rebuilt and scrolled back to the
// same place.
void TfmVerseList::RefreshVerseList() {
  const int position = html->VScrollPosition();
  ShowVerseList();
  html->SetVScrollPosition(position);
}

// Takes -2 for the contents, any other negative id for an empty unsaved list, and otherwise a
// stored list. The rows are gone from the first line on, so a caller has to settle unsaved changes
// beforehand.
void TfmVerseList::LoadVerseListById(int id) {
  FRows->Clear();
  if (id == -2) {
    cmdVLContentsClick(this);
    return;
  }
  if (id < 0) {
    FPageKind = -1;
    FShownId = -1;
    cmbVL->SetItemIndex(-1);
    ShowVerseList();
    SetModified(false);
    return;
  }
  LoadTitles();
  const int index = ComboIndexOfId(id);
  // An id no longer among the titles, such as that of a deleted list, ends in the empty list.
  if (index < 0) {
    LoadVerseListById(-1);
    return;
  }
  cmbVL->SetItemIndex(index);
  FShownId = id;
  int columns = 1;
  ui::LoadVerseList(id, columns, FComments, FModules.empty() ? nullptr : FModules.front(), *FRows);
  // Only 1 to 3 have a button; a stored 0 or 5 is shown as one column.
  FColumns = columns >= 1 && columns <= 3 ? columns : 1;
  CheckColumnButton();
  FPageKind = -1;
  ShowVerseList();
  SetModified(false);
}

void TfmVerseList::AddVerses(const std::vector<int>& verses, TVolume* module) {
  std::vector<std::pair<TVolume*, int>> rows;
  for (int verse : verses) rows.emplace_back(module, verse);
  AddRows(rows);
}

// Null items are skipped, and a verse without a module takes the first one of this view, or none
// if the view has none.
void TfmVerseList::DropVerses(const TDraggedVerses& verses) {
  std::vector<std::pair<TVolume*, int>> rows;
  for (const TDisplayInfo* item : verses.Items)
    if (item) rows.emplace_back(item->Volume ? item->Volume : (FModules.empty() ? nullptr : FModules.front()),
                                item->Ref.Verse);
  AddRows(rows);
}

// Both AddVerses and DropVerses end here, so the limit on rows, the range check and the modified
// mark are kept in one place.
void TfmVerseList::AddRows(const std::vector<std::pair<TVolume*, int>>& rows) {
  if (rows.empty()) return;
  LoadTitles();
  size_t take = rows.size();
  const int room = MaxRows - FRows->Count();
  if (room <= 0) {
    Application->MessageBox(Format(LangMessage("rc_msg_too_many_verses_body"), {MaxRows}),
                            LangMessage("rc_msg_too_many_verses_title"), MB_OK | MB_ICONERROR);
    return;
  }
  // With room for 10 and 25 verses offered, Yes adds the first 10 and any other answer adds
  // nothing.
  if (static_cast<int>(take) > room) {
    if (Application->MessageBox(
            Format(LangMessage("rc_msg_add_first_verses"), {FRows->Count(), static_cast<int>(take), room}),
            LangMessage("rc_msg_too_many_verses_title"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
      return;
    take = static_cast<size_t>(room);
  }
  for (size_t i = 0; i < take; ++i) {
    const auto& [module, verse] = rows[i];
    // A verse outside the range is passed over silently, though it still used up one of the places
    // counted above.
    if (verse < 1 || verse > LastVerse) continue;
    FRows->Add(new TVLEntry(module, static_cast<int16_t>(verse), 0));
  }
  // Adding from the contents page returns to the list. Opening the contents by its button or key
  // leaves FRows alone, so the earlier rows appear again with the new ones after them.
  if (FPageKind == -2) FPageKind = -1;
  ShowVerseList();
  SetModified(true);
}

// Sets the font from outside: an empty name keeps the present face, and the page is rebuilt only
// if something changed and a page is in view. Unlike Zoom, it does not raise OnFontChange.
void TfmVerseList::SetListFont(const std::string& name, double size) {
  bool changed = false;
  if (!name.empty() && name != html->DefFontName()) {
    html->SetDefFontName(name);
    changed = true;
  }
  if (size != html->DefFontSize()) {
    html->SetDefFontSize(size);
    changed = true;
  }
  if (changed && Visible() && html->Visible() && FPageLines->Count() > 0) RefreshVerseList();
}

void TfmVerseList::Zoom(bool in) {
  const double size = html->DefFontSize();
  // No step up from 30 or above, and none down from 6 or below; the event is not raised then
  // either.
  if (in ? size >= 30 : size <= 6) return;
  html->SetDefFontSize(in ? size + 1 : size - 1);
  // A place in the text, not a scroll offset: the page's height changes with the font, so the old
  // offset would show other rows. It has to be read before the page is loaded again.
  const int position = html->DocumentPosition();
  {
    T32ScrollBar::THeldRedraw held(html->VerticalBar());
    if (FPageLines->Count() > 0) html->LoadFromStrings(*FPageLines);
    html->SetDocumentPosition(position);
  }
  if (OnFontChange) OnFontChange(this, html->DefFontSize());
}

void TfmVerseList::CopySelection() {
  // Nothing selected: the clipboard keeps what the reader put there.
  if (const std::wstring text = html->SelText(); !text.empty()) Utils::CopyWideText(text, SystemCharset, false);
}

void TfmVerseList::SelectAll() { html->SelectAll(); }

// A read-only store gets the message named by the key, which fits the failed command; any other
// failure shows the exception's own text.
void TfmVerseList::ReportStoreFailure(const std::string& readOnlyKey, const std::exception& e) {
  Application->MessageBox(ui::NotesDatabaseIsReadOnly() ? LangMessage(readOnlyKey) : std::string(e.what()),
                          LangMessage("rc_app_message_title"), MB_OK | MB_ICONERROR);
}

// IDYES means the rows are stored, IDNO that the changes are given up, and IDCANCEL that the
// caller must leave the list alone.
int TfmVerseList::AskToSaveRows() {
  const int answer = Application->MessageBox(LangMessage("rc_msg_vl_save_prompt_body"),
                                             LangMessage("rc_msg_vl_save_prompt_title"), MB_YESNOCANCEL | MB_ICONSTOP);
  // Only the modified mark goes; the rows stay on screen until the caller replaces them.
  if (answer == IDNO) SetModified(false);
  // Agreed only once the list is stored: a cancelled title or a failed
  // save keeps the list and its changes.
  if (answer == IDYES && !cmdVLSaveClick(this)) return IDCANCEL;
  return answer == IDYES || answer == IDNO ? answer : IDCANCEL;
}

// True means the rows may be replaced. An unmodified list passes without a question.
bool TfmVerseList::QuerySaveVerseList() { return !Modified() || AskToSaveRows() != IDCANCEL; }

void TfmVerseList::cmdVLNewClick(TObject*) {
  if (!QuerySaveVerseList()) return;
  FRows->Clear();
  cmbVL->SetItemIndex(-1);
  FPageKind = -1;
  FShownId = -1;
  ShowVerseList();
  SetModified(false);
}

// Stores the rows under the title chosen in the box, or asks for a new title when none is chosen.
// True is returned only after the store took the list, which AskToSaveRows depends on.
bool TfmVerseList::cmdVLSaveClick(TObject*) {
  LoadTitles();
  int id = -1;
  std::wstring title;
  const int index = cmbVL->ItemIndex();
  if (index < 0) {
    const std::wstring prefix = AnsiToWide(LangMessage("rc_vl_default_prefix")) + L" ";
    // The title offered takes the first free number: with 1 and 2 in use behind the prefix it ends
    // in 3.
    int n = 1;
    while (TitleExists(prefix + std::to_wstring(n))) ++n;
    title = prefix + std::to_wstring(n);
    // Asks until the title is usable. A blank one is asked for again without a message, a used one
    // after a message, and the typed text stays in the prompt because title is passed by
    // reference.
    for (;;) {
      // Kept as typed, blanks at its ends too, as every other title.
      if (!InputQuery(LangMessage("rc_msg_vl_save_title"), LangMessage("rc_msg_vl_save_body"), title)) return false;
      if (Trim(title).empty()) continue;
      if (!TitleExists(title)) break;
      Application->MessageBoxW(FormatW(AnsiToWide(LangMessage("rc_msg_vl_save_title_exists")), {title}),
                               AnsiToWide(LangMessage("rc_app_message_title")), MB_OK | MB_ICONINFORMATION);
    }
  } else {
    title = cmbVL->ItemsW()->GetW(index);
    id = ObjectId(cmbVL->Items()->Objects(index));
  }
  int saved = 0;
  try {
    // An id of -1 goes in for a new list, and the id that comes back is the one kept in the box
    // and in FShownId.
    saved = ui::SaveVerseList(id, title, FColumns, FComments, *FRows);
  } catch (const std::exception& e) {
    // The list stays on screen with Save enabled, so nothing typed is lost.
    ReportStoreFailure("rc_msg_vl_save_failRO", e);
    return false;
  }
  if (id < 0) {
    // While the tag is set, cmbVLChange returns at once, so choosing the new title here cannot
    // start loading the list that was just saved.
    cmbVL->SetTag(1);
    cmbVL->ItemsW()->AddObjectW(title, IdObject(saved));
    cmbVL->SetItemIndex(ComboIndexOfId(saved));
    cmbVL->SetTag(0);
  }
  FShownId = saved;
  SetModified(false);
  // Raised last, when box, FShownId and modified state already agree, so a listener that asks this
  // view sees the finished save.
  if (OnListChanged) OnListChanged(this, id < 0 ? lcNew : lcSaved, title, saved);
  return true;
}

// Renames the chosen list in the store at once. Unsaved rows are neither stored nor dropped by it,
// and the modified mark stays as it was.
void TfmVerseList::cmdVLRenameClick(TObject*) {
  const int index = cmbVL->ItemIndex();
  if (index < 0) return;
  const int id = ObjectId(cmbVL->Items()->Objects(index));
  const std::wstring current = cmbVL->ItemsW()->GetW(index);
  std::wstring title = current;
  for (;;) {
    if (!InputQuery(LangMessage("rc_msg_vl_rename_title"), LangMessage("rc_msg_vl_rename_body"), title)) return;
    if (Trim(title).empty()) continue;
    // The list's own title typed again is an existing one, as for subjects
    // and layouts; in other letters it is the reader mending its case.
    if (title != current && !TitleExists(title, index)) break;
    Application->MessageBoxW(FormatW(AnsiToWide(LangMessage("rc_msg_vl_rename_exists")), {title}),
                             AnsiToWide(LangMessage("rc_app_message_title")), MB_OK | MB_ICONINFORMATION);
  }
  try {
    ui::RenameVerseList(id, title);
  } catch (const std::exception& e) {
    ReportStoreFailure("rc_msg_vl_rename_failRO", e);
    return;
  }
  // Removed and added again so that the sorted box puts the new title in its place; the old index
  // is of no use after this, hence the search by id.
  cmbVL->Items()->Delete(index);
  cmbVL->ItemsW()->AddObjectW(title, IdObject(id));
  cmbVL->SetItemIndex(ComboIndexOfId(id));
  RefreshVerseList();
  if (OnListChanged) OnListChanged(this, lcRenamed, title, id);
}

// Deletes the chosen list from the store after a question whose default is No. Unsaved changes go
// with it, without the save question.
void TfmVerseList::cmdVLClearClick(TObject*) {
  const int index = cmbVL->ItemIndex();
  if (index < 0) return;
  const std::wstring title = cmbVL->ItemsW()->GetW(index);
  const int id = ObjectId(cmbVL->Items()->Objects(index));
  if (Application->MessageBoxW(FormatW(AnsiToWide(LangMessage("rc_msg_clear_vl")), {title}),
                               AnsiToWide(LangMessage("rc_app_message_title")),
                               MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) != IDYES)
    return;
  // The store comes first: if it refuses, the title in the box and the rows on screen are still
  // there.
  try {
    ui::DeleteVerseList(title);
  } catch (const std::exception& e) {
    ReportStoreFailure("rc_msg_generic_failRO", e);
    return;
  }
  cmbVL->Items()->Delete(index);
  cmbVL->SetItemIndex(-1);
  FRows->Clear();
  FPageKind = -1;
  FShownId = -1;
  ShowVerseList();
  SetModified(false);
  // The title is empty here, so a receiver has to go by the id, as ListChangedElsewhere does.
  if (OnListChanged) OnListChanged(this, lcDeleted, std::wstring(), id);
}

// Shows the titles as a page of their own. FRows and the modified mark are untouched, so unsaved
// rows live on behind this page and opening a list from it still asks about them.
void TfmVerseList::cmdVLContentsClick(TObject*) {
  LoadTitles();
  FPageKind = -2;
  cmbVL->SetItemIndex(-1);
  std::vector<std::pair<std::wstring, int>> titles;
  for (int i = 0; i < cmbVL->ItemsW()->Count(); ++i)
    titles.emplace_back(cmbVL->ItemsW()->GetW(i), ObjectId(cmbVL->Items()->Objects(i)));
  FPageLines->Clear();
  HtmlPages::BuildVerseListIndexHtml(*FPageLines, titles);
  html->LoadFromStrings(*FPageLines);
}

void TfmVerseList::SetColumns(int columns) {
  // An empty list keeps its column count, and the call below then moves the pressed state back to
  // the old button.
  if (columns != FColumns && FRows->Count() > 0) {
    FColumns = columns;
    RefreshVerseList();
    SetModified(true);
  }
  // Also after a click that changed nothing: the pressed button tells the count.
  CheckColumnButton();
}

void TfmVerseList::CheckColumnButton() {
  TCbxItem* const buttons[3] = {cmdVL1Column, cmdVL2Column, cmdVL3Column};
  // Buttons count from 0 and columns from 1: two columns check buttons[1].
  for (int i = 0; i < 3; ++i) buttons[i]->SetChecked(i == FColumns - 1);
}

// Handles a title picked by the user: the box is set back to the list on screen, unsaved changes
// are settled, and only then is the picked list loaded.
void TfmVerseList::cmbVLChange(TObject*) {
  if (cmbVL->Tag() != 0) return;
  const int chosen = cmbVL->ItemIndex();
  if (chosen < 0) return; // a typed text that is not a title
  // The id is kept, not the position: saving an untitled list below adds its title to the sorted
  // box and can shift the others.
  const int id = ObjectId(cmbVL->Items()->Objects(chosen));
  if (id == FShownId) return;
  // The list on screen stays chosen while the question is open.
  cmbVL->SetTag(1);
  // Needed for more than looks: cmdVLSaveClick stores under the title chosen in the box, so with
  // the new choice left there the old rows would overwrite the list just picked.
  cmbVL->SetItemIndex(ComboIndexOfId(FShownId));
  const bool agreed = QuerySaveVerseList();
  cmbVL->SetTag(0);
  if (agreed) LoadVerseListById(id);
}

// Brings in a change another view made to the store. Only the box follows, unless the list
// concerned is the one chosen here.
void TfmVerseList::ListChangedElsewhere(int kind, int id, const std::wstring& title) {
  if (!FTitlesLoaded) return; // read in full when first needed
  const int index = ComboIndexOfId(id);
  // Worked out before the box is altered, as a deletion moves the choice. The test for index >= 0
  // keeps an unknown id from matching a box with nothing chosen, where both are -1.
  const bool showing = index >= 0 && index == cmbVL->ItemIndex();
  switch (kind) {
  case lcNew:
    // A title read from the store after the other view saved is already here and must not appear
    // twice.
    if (index < 0) cmbVL->ItemsW()->AddObjectW(title, IdObject(id));
    break;
  case lcDeleted:
    if (index >= 0) cmbVL->Items()->Delete(index);
    if (showing) {
      // The rows on screen belong to no list now: a save makes them a new one.
      FShownId = -1;
      cmbVL->SetItemIndex(-1);
      // Unmodified rows are dropped at once. For modified ones, No drops them, Yes has stored them
      // as a new list, and Cancel leaves them here unsaved.
      if (!Modified() || AskToSaveRows() == IDNO) {
        FRows->Clear();
        ShowVerseList();
        SetModified(false);
      }
    }
    break;
  case lcSaved:
    // With unsaved changes here, Cancel keeps this view's rows, No takes the other view's version,
    // and Yes stores these rows over it before loading.
    if (showing && QuerySaveVerseList()) LoadVerseListById(id);
    break;
  case lcRenamed:
    if (index < 0) break;
    cmbVL->Items()->Delete(index);
    cmbVL->ItemsW()->AddObjectW(title, IdObject(id));
    if (showing) cmbVL->SetItemIndex(ComboIndexOfId(id));
    break;
  default: break;
  }
}

// Follows two kinds of link and leaves others to the viewer. A title link opens that list. A row
// link opens the row's menu, or with Ctrl lengthens the passage by a verse, or with Ctrl+Alt
// shortens it by one.
void TfmVerseList::htmlHotSpotClick(const std::string& link, bool& handled) {
  const auto number = [&link](size_t from) {
    int value = -1;
    const std::string text = link.substr(from);
    // Only digits pass, and at most nine of them: 999999999 still fits an int, so stoi cannot
    // throw. Anything else gives -1, which both callers reject.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    value = std::stoi(text);
    return value;
  };
  if (link.rfind(PageLinks::VerseListPrefix, 0) == 0) {
    handled = true;
    const int id = number(PageLinks::VerseListPrefix.size());
    if (id >= 0 && QuerySaveVerseList()) LoadVerseListById(id);
    return;
  }
  if (link.rfind(PageLinks::VerseListRowPrefix, 0) != 0) return;
  handled = true;
  const int row = number(link.rfind(':') + 1);
  if (row < 0 || row >= FRows->Count()) return;
  // Remembered so that the menu key and the Ctrl+arrow keys work on the row last clicked.
  FCurrentRow = row;
  if (!(FMouseShift & ssCtrl)) {
    if (TPopupMenu* menu = BuildVerseMenu(row)) PopupMenu(menu, BelowMousePointer());
    return;
  }
  auto* entry = static_cast<TVLEntry*>((*FRows)[row]);
  if (FMouseShift & ssAlt) {
    if (entry->Last == 0) return;
    entry->Last = static_cast<int16_t>(entry->Last - 1);
    // From verses 100 to 102 the first click gives 100 to 101, and the next brings the end down to
    // 100, stored as 0 for a single verse. A further click then changes nothing.
    if (entry->Last <= entry->First) entry->Last = 0;
  } else {
    // A single verse 100 becomes 100 to 101, then 100 to 102, until the last verse of all is
    // reached.
    const int last = entry->Last == 0 ? entry->First + 1 : entry->Last + 1;
    if (last > LastVerse) return;
    entry->Last = static_cast<int16_t>(last);
  }
  SetModified(true);
  RefreshVerseList();
}

// ---- a row's menu and keys ----------------------------------------------------------------------------------------

void TfmVerseList::ScrollToRow(int row) {
  if (!html->ScrollToAnchor(PageLinks::VerseListRowAnchor(row))) return;
  // The titles' box covers the top 24 of the viewer, so a row scrolled right to the edge would lie
  // under it.
  html->SetVScrollPosition(std::max(0, html->VScrollPosition() - RowScrollMargin));
}

// Returns where the row ended up. A move off either end, such as up from row 0, returns the same
// index and neither rebuilds the page nor marks the list modified.
int TfmVerseList::MoveRow(int row, TRowMove move) {
  const int count = FRows->Count();
  if (row < 0 || row >= count) return row;
  int target = row;
  switch (move) {
  case rmUp: target = row - 1; break;
  case rmDown: target = row + 1; break;
  case rmTop: target = 0; break;
  case rmBottom: target = count - 1; break;
  }
  if (target < 0 || target >= count || target == row) return row;
  FRows->Move(row, target);
  // The current row follows the moved one, so pressing the key again carries the same passage
  // further.
  FCurrentRow = target;
  ShowVerseList();
  if (target > 0) ScrollToRow(target);
  SetModified(true);
  return target;
}

void TfmVerseList::DeleteRow(int row) {
  if (row < 0 || row >= FRows->Count()) return;
  FRows->Delete(row);
  // The keys move the current row: it must name a row that is still there.
  if (FCurrentRow == row) FCurrentRow = -1;
  else if (FCurrentRow > row) --FCurrentRow;
  ShowVerseList();
  // Goes to the row that took the deleted one's place; after deleting the last row there is none
  // to go to.
  if (row > 0 && row < FRows->Count()) ScrollToRow(row);
  SetModified(true);
}

// Sets the end of a passage by global verse index. For a row starting at 100, a last of 105 is
// stored as it is, 100 is stored as 0 for a single verse, and 99 is ignored.
void TfmVerseList::SetRowLast(int row, int last) {
  if (row < 0 || row >= FRows->Count()) return;
  auto* entry = static_cast<TVLEntry*>((*FRows)[row]);
  if (last < entry->First || last > LastVerse) return;
  entry->Last = static_cast<int16_t>(last == entry->First ? 0 : last);
  ShowVerseList();
  ScrollToRow(row);
  SetModified(true);
}

void TfmVerseList::SetRowModule(int row, TVolume* module) {
  if (row < 0 || row >= FRows->Count() || !module) return;
  auto* entry = static_cast<TVLEntry*>((*FRows)[row]);
  // A module lacking the passage's first verse leaves the row and the modified mark as they are.
  if (!module->HasVerse(entry->First)) return;
  entry->Volume = module;
  RefreshVerseList();
  SetModified(true);
}

void TfmVerseList::SetAllRowsModule(TVolume* module) {
  if (!module || FRows->Count() == 0) return;
  const std::wstring question =
      FormatW(AnsiToWide(LangMessage("rc_msg_change_bible_all_confirm")), {module->ShortTitleW()});
  // No is the default answer: the modules the rows had are not kept anywhere here once replaced.
  if (Application->MessageBoxW(question, AnsiToWide(LangMessage("rc_app_message_title")),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  for (int i = 0; i < FRows->Count(); ++i) static_cast<TVLEntry*>((*FRows)[i])->Volume = module;
  RefreshVerseList();
  SetModified(true);
}

// Builds the menu for one row. The frame keeps a single such menu and deletes it at the next call,
// so a returned pointer must not be held beyond that.
TPopupMenu* TfmVerseList::BuildVerseMenu(int row) {
  delete FVerseMenu;
  FVerseMenu = nullptr;
  if (row < 0 || row >= FRows->Count()) return nullptr;
  // The move, passage, delete and change commands read this member when clicked, so it has to name
  // the row the menu was built for.
  FMenuRow = row;
  auto* menu = new TCbxPopupMenu(this);
  FVerseMenu = menu;
  // An item with a list of modules under it opens that list.
  const auto add = [menu](TCbCustomItem* parent, const std::wstring& caption, std::function<void()> click) {
    TCbCustomItem* item = click ? static_cast<TCbCustomItem*>(new TCbxItem(menu)) : new TCbxSubmenuItem(menu);
    item->SetCaptionW(caption);
    if (click) item->OnClick = [click](TObject*) { click(); };
    parent->Add(item);
    return item;
  };
  const auto* entry = static_cast<const TVLEntry*>((*FRows)[row]);
  // Copied out so that the view commands hold a number and not a pointer to an entry that may be
  // deleted meanwhile.
  const int first = entry->First;
  TCbCustomItem* root = menu->Items();

  TCbCustomItem* view = add(root, AnsiToWide(LangMessage("rc_vl_mnu_view")), nullptr);
  for (TVolume* module : FModules)
    if (module && module->HasVerse(first))
      add(view, EscapeAmpersands(module->ShortTitleW()), [this, first, module] {
        if (OnShowVerse) OnShowVerse(this, first, module);
        ShowVerseList();
        SetModified(true);
      });

  TCbCustomItem* move = add(root, AnsiToWide(LangMessage("rc_vl_mnu_move")), nullptr);
  const std::pair<const char*, TRowMove> moves[] = {
      {"rc_vl_mnu_up", rmUp}, {"rc_vl_mnu_down", rmDown}, {"rc_vl_mnu_top", rmTop}, {"rc_vl_mnu_bottom", rmBottom}};
  // The kind = kind capture makes a plain copy, since a structured binding cannot be captured by
  // name before C++20.
  for (const auto& [key, kind] : moves)
    add(move, AnsiToWide(LangMessage(key)), [this, kind = kind] { MoveRow(FMenuRow, kind); });

  add(root, AnsiToWide(LangMessage("rc_vl_mnu_passage")), [this] {
    if (TBibleMenu* menu = BuildPassageMenu(FMenuRow)) PopupMenu(menu, BelowMousePointer());
  });
  add(root, AnsiToWide(LangMessage("rc_vl_mnu_delete")), [this] { DeleteRow(FMenuRow); });

  TCbCustomItem* change = add(root, AnsiToWide(LangMessage("rc_vl_mnu_change_bible")), nullptr);
  for (TVolume* module : FModules)
    if (module && module != entry->Volume && module->HasVerse(first))
      add(change, EscapeAmpersands(module->ShortTitleW()), [this, module] { SetRowModule(FMenuRow, module); });
  TCbCustomItem* all = add(root, AnsiToWide(LangMessage("rc_vl_mnu_change_bible_all")), nullptr);
  for (TVolume* module : FModules)
    if (module) add(all, EscapeAmpersands(module->ShortTitleW()), [this, module] { SetAllRowsModule(module); });
  // A submenu no module fits is greyed out. The move submenu is not listed, as its four commands
  // are always there.
  for (TCbCustomItem* parent : {view, change, all}) parent->SetEnabled(parent->Count() > 0);
  return FVerseMenu;
}

// Offers the verses a passage may end with. The menu is made once and reused, so range and click
// handler are set afresh for each row, and the chosen verse goes to SetRowLast.
TBibleMenu* TfmVerseList::BuildPassageMenu(int row) {
  if (row < 0 || row >= FRows->Count()) return nullptr;
  if (!FPassageMenu) FPassageMenu = new TBibleMenu(this);
  const int first = static_cast<const TVLEntry*>((*FRows)[row])->First;
  FPassageMenu->ClearRange();
  FPassageMenu->RangeFromVerseIndex = static_cast<int16_t>(first);
  // From verse 100 the choice reaches to 300; from 31000 it stops at 31102, the end of the text.
  FPassageMenu->RangeToVerseIndex = static_cast<int16_t>(std::min(first + PassageReach, LastVerse));
  FPassageMenu->OnVerseClick = [this, row](TObject*, int16_t book, int16_t chapter, int16_t verse) {
    SetRowLast(row, GlobalUtils::VerseIndex(book, chapter, verse));
  };
  return FPassageMenu;
}

void TfmVerseList::htmlKeyDown(WORD& key, TShiftState shift) {
  // Space scrolls on by the height of the visible page, and stands before the Ctrl test so that it
  // works with any keys held.
  if (key == VK_SPACE) {
    html->SetVScrollPosition(html->VScrollPosition() + html->PaintPanel()->Height());
    key = 0;
    return;
  }
  // Ctrl has to be held alone: with Shift or Alt as well, the key is left to the viewer.
  if ((shift & (ssShift | ssAlt | ssCtrl)) != ssCtrl) return;
  TRowMove move;
  switch (key) {
  case 'W':
    key = 0;
    cmdVLContentsClick(this);
    return;
  case VK_UP: move = rmUp; break;
  case VK_DOWN: move = rmDown; break;
  case VK_HOME: move = rmTop; break;
  case VK_END: move = rmBottom; break;
  default: return;
  }
  // Cleared before the check below, so Ctrl+Home and the like do not reach the viewer even when
  // there is no row to move.
  key = 0;
  if (FPageKind == -2 || FCurrentRow < 0 || FCurrentRow >= FRows->Count()) return;
  MoveRow(FCurrentRow, move);
}

void TfmVerseList::cmdPrintClick(TObject*) { html->PrintPages(); }
