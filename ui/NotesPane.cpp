/*
 * Shows the user's note on a verse and handles its editing, history and links. ShowNotesPage is
 * the centre: it reads the note, builds and loads the page, tells the form the verse and records
 * the page. Changes go to the store first, and RefreshNotesPage then reads them back. Editing has
 * two halves, actNotesEditExecute opening the editor and NotesEditorClosed storing its text.
 * Clicks in the viewer go through ParseNotesLink to HotSpotClick, which runs a command or turns to
 * the active Bible view.
 */
#include "ui/NotesPane.h"

#include <algorithm>

#include "core/modules/VolumeManager.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "themes/CbxDockPanel.h"
#include "ui/HtmlViewEx.h"
#include "ui/Layouts.h"
#include "ui/MainForm.h"
#include "ui/NotesStoreFacade.h"
#include "ui/VerseNoteStore.h"

namespace {

// Verse indexes count from 1 up to and including this one; 0 or less means no verse.
constexpr int LastVerseIndex = 31102;

// The commands of the pages; those that end in ':' take a number.
const char* const NotesCommands[] = {"cmdEditNotes", "cmdSubComments", "cmdSubNew", "formatText", "formatHtml",
                                     "formatAuto",   "addSubCh:",      "addSubBk:", "viewSubCh:", "viewSubBk:",
                                     "viewSubj:",    "viewCh:",        "viewNote:"};

// A store write the store refused: the read-only message of the operation,
// or the store's own reason; never silence.
void TellStoreFailure(const std::exception& e, const char* readOnlyKey) {
  ShowInfoMessage(ui::NotesDatabaseIsReadOnly() ? LangMessage(readOnlyKey)
                                                : Format(LangMessage("rc_msg_store_failed"), {std::string(e.what())}));
}

// The verse's note; none while no store is open (or it cannot be read):
// the pane then shows the page of a verse without notes.
std::string ReadNote(int verse, uint8_t& format) {
  try {
    return ui::VerseNote(verse, format);
  } catch (const std::exception&) {
    // The failed call may have set the format already. An empty text stands for both a missing
    // note and a failed read, so callers treat the two alike.
    format = 0;
    return {};
  }
}

} // namespace

TNotesLink ParseNotesLink(const std::string& link) {
  TNotesLink parsed;
  if (link.empty()) return parsed;
  if (link[0] == '#') {
    parsed.Kind = TNotesLink::lkAnchor;
    return parsed;
  }
  if (link.rfind("v:", 0) == 0) {
    parsed.Kind = TNotesLink::lkVerse;
    return parsed;
  }
  if (link.rfind("cmd:", 0) != 0) {
    parsed.Kind = TNotesLink::lkReference;
    return parsed;
  }
  const std::string rest = link.substr(4);
  for (const char* command : NotesCommands) {
    const std::string name = command;
    if (name.back() == ':') {
      // Only with a number after the colon: "cmd:viewCh" alone is nothing,
      // and a number the user mistyped in a note does nothing either.
      int number = 0;
      // NumberAfter gets the prefix as the link spells it, so a link such as "cmd:VIEWNOTE:12"
      // does not depend on how it treats case. The result is still the table's "viewNote" with 12,
      // which HotSpotClick can compare exactly.
      if (rest.size() > name.size() && SameText(rest.substr(0, name.size()), name) &&
          PageLinks::NumberAfter(rest, rest.substr(0, name.size()), number)) {
        parsed.Kind = TNotesLink::lkCommand;
        parsed.Command = name.substr(0, name.size() - 1);
        parsed.Number = number;
        return parsed;
      }
    } else if (SameText(rest, name)) {
      parsed.Kind = TNotesLink::lkCommand;
      parsed.Command = name;
      return parsed;
    }
  }
  // A "cmd:" link that matches no command ends here as lkNone. It must not fall through to
  // lkReference, or it would be read as a verse reference.
  return parsed;
}

LEXARO_CLASS_IMPL(TNotesPane, TComponent) {}

TNotesPane::TNotesPane(TMainReaderForm* form) : TComponent(form), FForm(form) {
  SetName("NotesPane");
  dckpnlNotes = new TCbxDockablePanel(form);
  dckpnlNotes->SetName("dckpnlNotes");
  dckpnlNotes->SetText("Personal notes (F12)");
  dckpnlNotes->SetDockedHeight(140);
  pnlNotes = new TPanel(form);
  pnlNotes->SetName("pnlNotes");
  pnlNotes->SetBevelOuter(bvNone);
  pnlNotes->SetCaption("");
  pnlNotes->SetAlign(alClient);
  pnlNotes->SetParent(dckpnlNotes);
  htmlNotes = new THtmlViewEx(form);
  htmlNotes->SetName("htmlNotes");
  htmlNotes->SetAlign(alClient);
  // The size comes from the settings, so it is held between 6 and 24: a stored 2 gives 6, a stored
  // 40 gives 24.
  htmlNotes->SetDefFontSize(std::clamp(FForm->PaneSettings().NotesFontSize, 6, 24));
  htmlNotes->SetParent(pnlNotes);
  htmlNotes->OnHotSpotClick = [this](TObject*, const std::string& link, bool&) {
    // GetKeyState is negative while a key is down.
    const bool alt = GetKeyState(VK_MENU) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    HotSpotClick(link, ctrl, alt || ctrl);
  };
  dckpnlNotes->SetParent(form->mdckBottom);

  // Each action joins the form's actListMain, so the form must have made that list before it makes
  // this pane.
  const auto action = [this, form](const char* name, const char* caption, void (TNotesPane::*handler)(TObject*)) {
    auto* a = new TAction(form);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetActionList(form->actListMain);
    a->OnExecute = [this, handler](TObject* sender) { (this->*handler)(sender); };
    return a;
  };
  actNotesEdit = action("actNotesEdit", "&Edit notes", &TNotesPane::actNotesEditExecute);
  actNotesDelete = action("actNotesDelete", "&Delete notes", &TNotesPane::actNotesDeleteExecute);
  actNotesIndex = action("actNotesIndex", "Notes &index", &TNotesPane::actNotesIndexExecute);
  actNotesHistoryBack = action("actNotesHistoryBack", "&Back", &TNotesPane::actNotesHistoryBackExecute);
  actNotesHistoryNext = action("actNotesHistoryNext", "&Forward", &TNotesPane::actNotesHistoryNextExecute);
  // The history is still empty, so this starts Back and Forward disabled.
  HistoryNotesChanged();
}

bool TNotesPane::EditorVisible() { return Editor && Editor->EditorVisible(); }

void TNotesPane::LoadPage(const std::string& html) {
  htmlNotes->LoadFromString(ConfigReadBool("disable.notes.vref.parsing", "", false) ? html
                                                                                     : Utils::LinkNoteReferences(html));
}

// Returns true only for a verse page whose note has text; on false, Mode and Position are filled
// in all the same. The note is read from the store again, so this can be asked about the page
// being left as well as the new one.
bool TNotesPane::DescribePage(TDisplayNotesInfo& info) {
  info = TDisplayNotesInfo{};
  info.Mode = static_cast<uint8_t>(FMode);
  info.Position = htmlNotes->DocumentPosition();
  if (FMode != 0) return false;
  uint8_t format = 0;
  if (ReadNote(FNotesVerse, format).empty()) return false;
  info.Id = FNotesVerse;
  info.Caption = GlobalUtils::FormatVerseRef(FNotesVerse, 1, 0);
  return true;
}

void TNotesPane::ShowNotesPage(int verse, bool force) {
  if (FForm->Layouts && FForm->Layouts->Applying()) return;
  // Where the user was on the page being left.
  try {
    TDisplayNotesInfo left;
    // Only the last entry is updated, and only while its position is still 0, so a place once
    // saved is kept. This must happen before FNotesVerse changes and the viewer loads the new
    // page. A failure here is swallowed because losing the scroll position should not stop the
    // page from opening.
    if (!FHistory.empty() && DescribePage(left) && FHistory.back().Mode == left.Mode && FHistory.back().Id == left.Id &&
        FHistory.back().Position == 0)
      FHistory.back().Position = left.Position;
  } catch (const std::exception&) {
  }
  if (FMode != 0) return;
  // Without force, asking for the verse already shown does nothing. After a store change the same
  // verse has to be loaded again, which is why RefreshNotesPage passes true.
  if ((verse == FNotesVerse && !force) || verse <= 0 || verse > LastVerseIndex) return;
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    FNotesVerse = verse;
    uint8_t format = 0;
    FCurrentNoteText = ReadNote(verse, format);
    FCurrentPage = HtmlPages::BuildVerseNoteHtml(verse, FCurrentNoteText, format);
    LoadPage(FCurrentPage);
    htmlNotes->SetDocumentPosition(0);
  } catch (...) {
    Screen->SetCursor(saved);
    throw;
  }
  Screen->SetCursor(saved);
  // FNotesVerse is already set, so if this led back here for the same verse without force, the
  // call would return at once.
  FForm->SetCurrentVerse(FNotesVerse);
  if (!FRecordHistory) return;
  TDisplayNotesInfo info;
  // Verses without a note are shown but not recorded, so Back and Forward stop only at notes.
  if (!DescribePage(info)) return;
  // Refreshing the last page adds no second entry.
  if (!FHistory.empty() && FHistory.back().Mode == info.Mode && FHistory.back().Id == info.Id) return;
  // At 30 entries the oldest goes first, so the list never passes the limit. New pages go at the
  // end even after going back: with A, B, C and the position on A, showing D gives A, B, C, D and
  // position 3.
  if (static_cast<int>(FHistory.size()) >= HistoryLimit) FHistory.erase(FHistory.begin());
  FHistory.push_back(info);
  FHistoryPosition = static_cast<int>(FHistory.size()) - 1;
  HistoryNotesChanged();
}

void TNotesPane::HistoryNotesChanged() {
  const int count = static_cast<int>(FHistory.size());
  // With three entries, position 0 allows only Forward, 1 allows both and 2 only Back; a single
  // entry allows neither.
  actNotesHistoryBack->SetEnabled(count > 0 && FHistoryPosition > 0);
  actNotesHistoryNext->SetEnabled(count > 0 && FHistoryPosition < count - 1);
}

void TNotesPane::OpenHistoryEntry() {
  if (FHistoryPosition < 0 || FHistoryPosition >= static_cast<int>(FHistory.size())) return;
  // A copy, because ShowNotesPage may write a position into the last entry while this one is being
  // opened.
  const TDisplayNotesInfo entry = FHistory[static_cast<size_t>(FHistoryPosition)];
  // Walking through the history must not add to it. The flag is set again on an exception too, or
  // no later page would be recorded.
  FRecordHistory = false;
  try {
    if (entry.Mode == 0) ShowNotesPage(entry.Id, false);
    // ShowNotesPage puts a newly loaded page at its top, so the saved position has to be set after
    // it.
    htmlNotes->SetDocumentPosition(entry.Position);
  } catch (...) {
    FRecordHistory = true;
    throw;
  }
  FRecordHistory = true;
  HistoryNotesChanged();
}

void TNotesPane::actNotesHistoryBackExecute(TObject*) {
  if (FHistoryPosition <= 0) return;
  --FHistoryPosition;
  OpenHistoryEntry();
}

void TNotesPane::actNotesHistoryNextExecute(TObject*) {
  if (FHistoryPosition >= static_cast<int>(FHistory.size()) - 1) return;
  ++FHistoryPosition;
  OpenHistoryEntry();
}

void TNotesPane::actNotesEditExecute(TObject*) {
  if (EditorVisible()) {
    ShowInfoMessage(LangMessage("rc_msg_notes_finish_edit"));
    return;
  }
  if (FNotesVerse <= 0 || FNotesVerse > LastVerseIndex) {
    ShowInfoMessage(LangMessage("rc_msg_notes_select_verse"));
    return;
  }
  if (!Editor) return;
  // The pane may move to another verse while the editor is open, so the verse being edited is kept
  // apart from FNotesVerse.
  FEditedVerse = FNotesVerse;
  Editor->OpenEditor(FCurrentNoteText,
                     LangMessage("rc_edit_notes_caption_prefix") + " " + GlobalUtils::FormatVerseRef(FNotesVerse, 1, 0),
                     1, 0, false);
}

void TNotesPane::NotesEditorClosed(int code, int data) {
  // The last two digits of code are the kind: 1 and 201 both mean a verse note. Other kinds, and
  // an editor closed without Save, are left alone.
  if (!Editor || code % 100 != 1 || !Editor->EditorSaved()) return;
  const std::string text = Editor->EditorText();
  const int verse = FEditedVerse;
  try {
    ui::SetVerseNote(verse, text);
  } catch (const std::exception& e) {
    // The user's text goes back into the editor, marked as not saved, so
    // that nothing typed is lost; the page keeps what the store holds.
    TellStoreFailure(e, "rc_msg_notes_save_failRO");
    // FEditedVerse still holds the verse, so the next save goes to the same note.
    Editor->OpenEditor(text, LangMessage("rc_edit_notes_caption_prefix") + " " +
                                 GlobalUtils::FormatVerseRef(verse, 1, 0),
                       code, data, true);
    return;
  }
  // The pane returns to the edited verse, wherever it had moved meanwhile, and shows the text as
  // stored.
  FNotesVerse = verse;
  RefreshNotesPage();
  if (TfmBibleView* view = FForm->ActiveView()) view->RefreshPage();
}

void TNotesPane::actNotesDeleteExecute(TObject*) {
  if (FNotesVerse <= 0 || FCurrentNoteText.empty()) return;
  const std::string ref = GlobalUtils::FormatVerseRef(FNotesVerse, 1, 0);
  if (Application->MessageBox(Format(LangMessage("rc_msg_notes_confirm_del_body"), {ref}),
                              LangMessage("rc_msg_notes_confirm_del_title"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  try {
    // An empty text is how a note is deleted.
    ui::SetVerseNote(FNotesVerse, std::string());
  } catch (const std::exception& e) {
    TellStoreFailure(e, "rc_msg_notes_delete_failRO");
    return;
  }
  RefreshNotesPage();
  if (TfmBibleView* view = FForm->ActiveView()) view->RefreshPage();
}

void TNotesPane::actNotesIndexExecute(TObject*) {
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    // Only the viewer changes: FMode and FNotesVerse still name the verse shown before the index.
    LoadPage("<div align=center><b><u>" + LangMessage("rc_hmsg_notes_index") + "</u></b></div>" +
             HtmlPages::BuildNoteListHtml());
    htmlNotes->SetDocumentPosition(0);
  } catch (...) {
    Screen->SetCursor(saved);
    throw;
  }
  Screen->SetCursor(saved);
}

// The page's links pass 0 for automatic, 1 for text and 2 for HTML. Without a note there is
// nothing to format, so the call is ignored.
void TNotesPane::SetNotesFormat(uint8_t format) {
  if (FMode != 0 || FNotesVerse <= 0 || FCurrentNoteText.empty()) return;
  try {
    ui::SetVerseNoteFormat(FNotesVerse, format);
  } catch (const std::exception& e) {
    TellStoreFailure(e, "rc_msg_new_subject_failRO");
    return;
  }
  RefreshNotesPage();
}

void TNotesPane::GoToVerse(int verse) {
  if (TfmBibleView* view = FForm->ActiveView()) view->ShowVerseIndex(verse);
}

void TNotesPane::HotSpotClick(const std::string& link, bool ctrl, bool altOrCtrl) {
  const TNotesLink parsed = ParseNotesLink(link);
  switch (parsed.Kind) {
  case TNotesLink::lkNone:
  case TNotesLink::lkAnchor:
    return; // anchors are the viewer's
  case TNotesLink::lkCommand:
    if (parsed.Command == "cmdEditNotes") actNotesEdit->Execute();
    else if (parsed.Command == "formatText") SetNotesFormat(1);
    else if (parsed.Command == "formatHtml") SetNotesFormat(2);
    else if (parsed.Command == "formatAuto") SetNotesFormat(0);
    else if (parsed.Command == "viewCh") {
      if (const int first = GlobalUtils::ChapterFirstVerse(parsed.Number); first > 0) GoToVerse(first);
    } else if (parsed.Command == "viewNote") {
      if (parsed.Number >= 1 && parsed.Number <= LastVerseIndex) {
        // Forced, because the index may be on view while FNotesVerse already equals this number;
        // without force the note would not load. The edit command comes last since it opens the
        // note of FNotesVerse.
        ShowNotesPage(parsed.Number, true);
        GoToVerse(parsed.Number);
        if (ctrl) actNotesEdit->Execute();
      }
    }
    return;
  case TNotesLink::lkVerse: {
    int16_t from = -1, to = -1;
    TVolume* module = nullptr;
    // Without a volume manager the link is parsed against an empty list.
    const std::vector<TVolume*> modules = VolumeManager ? VolumeManager->Volumes() : std::vector<TVolume*>{};
    PageLinks::ParseVerseLink(link, modules, from, to, module);
    // from starts at -1, so a link that yields no verse stops here.
    if (from <= 0) return;
    // With Alt or Ctrl the view goes to the verse itself; a plain click passes it to
    // ShowModuleVerse with the link's module, or the default one when the link names none.
    if (altOrCtrl) GoToVerse(from);
    else if (TfmBibleView* view = FForm->ActiveView())
      view->ShowModuleVerse(from, module ? module : FForm->DefaultVolume());
    return;
  }
  case TNotesLink::lkReference: {
    int from = 0, to = 0;
    if (!Utils::ParseVerseRange(link, from, to) || from <= 0) return;
    if (altOrCtrl) GoToVerse(from);
    else if (TfmBibleView* view = FForm->ActiveView()) view->ShowModuleVerse(from, FForm->DefaultVolume());
    return;
  }
  }
}
