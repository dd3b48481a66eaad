// The notes pane's two bars: tlbxNotes (the noted verses, history, edit,
// delete, index, print, zoom) on the "Verses" tab and tlbxSubjects (the
// tab's subjects and their commands) on the others, with their combo boxes
// and the history lists of their back and forward buttons.
#include <algorithm>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Actions.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxBars.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "ui/common/DrawnImages.h"
#include "ui/notes/NotesPane.h"
#include "ui/notes/VerseNoteStore.h"

namespace {

// Turns a page's mode into the word that stands in parentheses after its caption in the history
// lists. Book notes are the default case, so a mode outside 0 to 2 also reads as a book.
std::string HistoryKind(int mode) {
  switch (mode) {
  case 0: return LangMessage("rc_mnu_history_verse");
  case 1: return LangMessage("rc_mnu_history_subject");
  case 2: return LangMessage("rc_mnu_history_chapter");
  default: return LangMessage("rc_mnu_history_book");
  }
}

} // namespace

// Builds both bars into one dock at the top of pnlNotes. The panel and the actions must exist
// before this runs, because the helpers below write image numbers into the actions and hand them
// to the buttons. The form is the owner of the dock, the bars and the items. Each bar is filled
// between BeginUpdate and EndUpdate and docked only when complete.
void TNotesPane::CreateToolbars() {
  TComponent* form = FHost.NotesForm();
  cbxdcNotes = new TCbxDock(form);
  cbxdcNotes->SetName("cbxdcNotes");
  cbxdcNotes->SetPosition(dpTop);
  cbxdcNotes->SetAllowDrag(false);
  cbxdcNotes->SetParent(pnlNotes);

  const auto bar = [this, form](const char* name) {
    auto* b = new TCbxToolbar(form);
    b->SetName(name);
    b->SetDockMode(dmCannotFloatOrChangeDocks);
    b->SetDragHandleStyle(dhNone);
    b->SetShowHint(true);
    // A narrow pane hides the last buttons first (zoom), never Back.
    b->SetChevronPriorityForNewItems(cbcpLowest);
    b->SetImages(CommandImages());
    b->Items()->SetSubMenuImages(CommandImages());
    return b;
  };
  // Print and zoom pass through here once for each bar with the same action, so the action's image
  // is set twice, to the same value.
  const auto button = [form](TCbxToolbar* b, const std::string& name, TAction* action, int image) {
    auto* item = new TCbxItem(form);
    item->SetName(name);
    action->SetImageIndex(image);
    item->SetAction(action);
    item->SetImageIndex(image);
    b->Items()->Add(item);
    return item;
  };
  // The back and forward buttons: a click steps, the arrow lists the pages.
  const auto history = [this, form](TCbxToolbar* b, const std::string& name, bool back) {
    auto* item = new TCbxSubmenuItem(form);
    item->SetName(name);
    // The split style is added to the styles the item already has, so none of them is lost.
    item->SetItemStyle(item->ItemStyle() | tsSplitButton);
    TAction* action = back ? actNotesHistoryBack : actNotesHistoryNext;
    action->SetImageIndex(back ? ciBack : ciNext);
    item->SetAction(action);
    item->SetImageIndex(back ? ciBack : ciNext);
    // The list is made each time the arrow opens, so it follows the history as it stands then and
    // needs no upkeep when pages are recorded.
    item->OnPopup = [this, item, back](TCbCustomItem*, bool) {
      if (back) cmdNotesHistoryBackPopup(item);
      else cmdNotesHistoryNextPopup(item);
    };
    b->Items()->Add(item);
    return item;
  };
  const auto combo = [form](TCbxToolbar* b, const char* name, int width) {
    auto* item = new TCbxComboBoxItem(form);
    item->SetName(name);
    item->SetEditWidth(width);
    item->SetMaxVisibleItems(15);
    b->Items()->Add(item);
    return item;
  };
  const auto separator = [form](TCbxToolbar* b) { b->Items()->Add(new TCbxSeparatorItem(form)); };
  // Print and zoom, the same on both bars.
  const auto pageButtons = [&](TCbxToolbar* b, const std::string& suffix) {
    separator(b);
    button(b, "cmdNotesPrint" + suffix, actNotesPrint, ciPrint);
    button(b, "cmdNotesZoomIn" + suffix, actNotesZoomIn, ciZoomIn);
    button(b, "cmdNotesZoomOut" + suffix, actNotesZoomOut, ciZoomOut);
  };

  tlbxNotes = bar("tlbxNotes");
  tlbxNotes->BeginUpdate();
  cmdNotesHistoryBack = history(tlbxNotes, "cmdNotesHistoryBack", true);
  cmdNotesHistoryNext = history(tlbxNotes, "cmdNotesHistoryNext", false);
  cmbAllNotes = combo(tlbxNotes, "cmbAllNotes", 180);
  button(tlbxNotes, "cmdNotesEdit", actNotesEdit, ciEdit);
  button(tlbxNotes, "cmdNotesDelete", actNotesDelete, ciDelete);
  button(tlbxNotes, "cmdNotesIndex", actNotesIndex, ciIndex);
  pageButtons(tlbxNotes, "");
  tlbxNotes->EndUpdate();
  tlbxNotes->SetCurrentDock(cbxdcNotes);

  tlbxSubjects = bar("tlbxSubjects");
  tlbxSubjects->BeginUpdate();
  cmdSubHistoryBack = history(tlbxSubjects, "cmdSubHistoryBack", true);
  cmdSubHistoryNext = history(tlbxSubjects, "cmdSubHistoryNext", false);
  cmbAllSubjects = combo(tlbxSubjects, "cmbAllSubjects", 200);
  button(tlbxSubjects, "cmdSubEdit", actSubEdit, ciEdit);
  button(tlbxSubjects, "cmdSubNew", actSubNew, ciNew);
  button(tlbxSubjects, "cmdSubRename", actSubRename, ciRename);
  button(tlbxSubjects, "cmdSubDelete", actSubDelete, ciDelete);
  button(tlbxSubjects, "cmdSubIndex", actSubIndex, ciIndex);
  pageButtons(tlbxSubjects, "Sub");
  tlbxSubjects->EndUpdate();
  // Hidden before it is docked, so the pane starts with the verse bar alone, in keeping with the
  // initial mode 0.
  tlbxSubjects->SetVisible(false);
  tlbxSubjects->SetCurrentDock(cbxdcNotes);

  cmbAllNotes->OnItemClick = [this](TObject* s) { cmbAllNotesItemClick(s); };
  cmbAllNotes->OnAcceptText = [this](TObject* s, std::string& text, bool& accept) {
    cmbAllNotesAcceptText(s, text, accept);
  };
  cmbAllSubjects->OnItemClick = [this](TObject* s) { cmbAllSubjectsItemClick(s); };
  // The subject box hands over wide text because titles may be in any script; the verse box gets
  // by with the narrow text of formatted references.
  cmbAllSubjects->OnAcceptTextW = [this](TObject* s, std::wstring& text, bool& accept) {
    cmbAllSubjectsAcceptText(s, text, accept);
  };
  FillAllNotes();
}

// Returns early only when the right bar is up and the other is down. Both are tested because a
// restored layout can leave both bars visible, or neither, and the swap then puts that right.
void TNotesPane::ShowToolbarFor(int tab) {
  TCbxToolbar* shown = tab == 0 ? tlbxNotes : tlbxSubjects;
  TCbxToolbar* hidden = tab == 0 ? tlbxSubjects : tlbxNotes;
  if (shown->Visible() && !hidden->Visible()) return;
  // One swap, one repaint: the pane would otherwise show both bars or none.
  pnlNotes->DisableAlign();
  hidden->SetVisible(false);
  shown->SetVisible(true);
  pnlNotes->EnableAlign();
}

// ---- The noted verses ----------------------------------------------------------------------

void TNotesPane::FillAllNotes() {
  TStringList* items = cmbAllNotes->Strings();
  items->BeginUpdate();
  items->Clear();
  try {
    // Each verse number is stored in the item's object pointer itself, not as an address, so there
    // is nothing to free and ObjectInt reads it back.
    for (int verse : ui::NotedVerses())
      items->AddObject(GlobalUtils::FormatVerseRef(verse, 1, 0), reinterpret_cast<void*>(static_cast<intptr_t>(verse)));
  } catch (const std::exception&) {
    // No store open: no notes to list.
  }
  items->EndUpdate();
  cmbAllNotes->SetItemIndex(-1);
  cmbAllNotes->SetText("");
}

// Changes the one entry concerned instead of reading the store again. A verse already listed that
// still has a note, or one not listed that has none, leaves the list as it is.
void TNotesPane::NoteListChanged(int verse, bool hasNote) {
  TStringList* items = cmbAllNotes->Strings();
  const int at = items->IndexOfObject(reinterpret_cast<void*>(static_cast<intptr_t>(verse)));
  if (!hasNote) {
    if (at >= 0) items->Delete(at);
    return;
  }
  if (at >= 0) return;
  // The items keep verse order, as the notes do.
  int place = 0;
  while (place < items->Count() && items->ObjectInt(place) < verse) ++place;
  items->InsertObject(place, GlobalUtils::FormatVerseRef(verse, 1, 0),
                      reinterpret_cast<void*>(static_cast<intptr_t>(verse)));
}

// A verse without a note gives index -1, which clears the selection; the text is emptied as well
// so the box does not go on naming another verse.
void TNotesPane::SelectNoteItem(int verse) {
  const int at = cmbAllNotes->Strings()->IndexOfObject(reinterpret_cast<void*>(static_cast<intptr_t>(verse)));
  cmbAllNotes->SetItemIndex(at);
  if (at < 0) cmbAllNotes->SetText("");
}

void TNotesPane::cmbAllNotesItemClick(TObject*) {
  TStringList* items = cmbAllNotes->Strings();
  int index = cmbAllNotes->ItemIndex();
  // Without a usable index the typed text is looked up instead; text that matches no noted verse
  // empties the box and leaves the page alone.
  if (index < 0 || index >= items->Count()) {
    index = items->IndexOf(cmbAllNotes->Text());
    if (index < 0) {
      cmbAllNotes->SetText("");
      return;
    }
    cmbAllNotes->SetItemIndex(index);
  }
  const int verse = static_cast<int>(items->ObjectInt(index));
  if (verse <= 0) return;
  ShowNotesPage(verse, true);
  GoToVerse(verse);
}

// The text is accepted even when it matches nothing, but only a listed reference opens a page. The
// index is set first because the click handler starts from it.
void TNotesPane::cmbAllNotesAcceptText(TObject* sender, std::string& text, bool& accept) {
  accept = true;
  const int index = cmbAllNotes->Strings()->IndexOf(text);
  if (index < 0) return;
  cmbAllNotes->SetItemIndex(index);
  cmbAllNotesItemClick(sender);
}

// ---- The subjects of the tab ---------------------------------------------------------------

void TNotesPane::SyncSubjectCombo() {
  if (!cmbAllSubjects) return;
  TWideStringList* items = cmbAllSubjects->Strings();
  bool same = items->Count() == static_cast<int>(FSubjectItems.size());
  // Runs only when the counts agree, which keeps the index inside FSubjectItems, and stops at the
  // first difference, such as one renamed title.
  for (int i = 0; same && i < items->Count(); ++i) same = items->GetW(i) == FSubjectItems[static_cast<size_t>(i)];
  if (!same) {
    items->BeginUpdate();
    items->Clear();
    for (const std::wstring& item : FSubjectItems) items->AddW(item);
    items->EndUpdate();
  }
  cmbAllSubjects->SetItemIndex(FSubjectIndex);
  if (FSubjectIndex < 0) cmbAllSubjects->SetText("");
}

// Text that matches no subject passes -1 on, which means no subject is selected, and the page is
// still shown again.
void TNotesPane::cmbAllSubjectsItemClick(TObject*) {
  int index = cmbAllSubjects->ItemIndex();
  if (index < 0) index = SubjectIndexOfText(cmbAllSubjects->TextW());
  SetSubjectIndex(index);
  RefreshNotesPage();
}

void TNotesPane::cmbAllSubjectsAcceptText(TObject* sender, std::wstring& text, bool& accept) {
  accept = true;
  const int index = SubjectIndexOfText(text);
  if (index < 0) return;
  cmbAllSubjects->SetItemIndex(index);
  cmbAllSubjectsItemClick(sender);
}

// ---- History lists ---------------------------------------------------------------------

std::vector<TNotesHistoryRow> TNotesPane::HistoryRows(bool back) const {
  std::vector<TNotesHistoryRow> rows;
  const int count = static_cast<int>(FHistory.size());
  const auto add = [&](int i) {
    const TDisplayNotesInfo& entry = FHistory[static_cast<size_t>(i)];
    rows.push_back({entry.Caption + AnsiToWide(" (" + HistoryKind(entry.Mode) + ")"), i});
  };
  if (back)
    for (int i = std::min(FHistoryPosition, count) - 1; i >= 0; --i) add(i);
  else
    for (int i = FHistoryPosition + 1; i < count; ++i) add(i);
  return rows;
}

namespace {
// The item is emptied first, as this runs again at each opening of the list and the rows would
// otherwise pile up.
void FillHistoryMenu(TCbCustomItem* item, const std::vector<TNotesHistoryRow>& rows, std::function<void(int)> open) {
  item->Clear();
  for (const TNotesHistoryRow& row : rows) {
    auto* entry = new TCbxItem(item);
    // A single ampersand in a menu caption marks the access key, so those in a subject's title are
    // escaped to be shown as typed.
    entry->SetCaptionW(EscapeAmpersands(row.Caption));
    // Both the function and the entry number are captured by value: the rows are a temporary of
    // the caller and are gone by the time the user clicks.
    entry->OnClick = [open, target = row.Entry](TObject*) { open(target); };
    item->Add(entry);
  }
}
} // namespace

void TNotesPane::cmdNotesHistoryBackPopup(TCbCustomItem* item) {
  FillHistoryMenu(item, HistoryRows(true), [this](int entry) { OnNotesHistoryClick(entry); });
}

void TNotesPane::cmdNotesHistoryNextPopup(TCbCustomItem* item) {
  FillHistoryMenu(item, HistoryRows(false), [this](int entry) { OnNotesHistoryClick(entry); });
}

// The position is moved first because OpenHistoryEntry takes no argument and has to find the entry
// through it. Nothing is cut from the history here, so the pages after the chosen one stay in the
// forward list.
void TNotesPane::OnNotesHistoryClick(int entry) {
  if (entry < 0 || entry >= static_cast<int>(FHistory.size())) return;
  FHistoryPosition = entry;
  OpenHistoryEntry();
}
