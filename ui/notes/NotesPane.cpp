/*
 * Shows one verse's note, or one subject's notes, as an HTML page in a dockable pane, and carries
 * out the links, menu entries and actions that work on it. The tab is the mode in FMode: 0 verses,
 * 1 general subjects, 2 chapters, 3 books; ShowNotesPage branches on it. A change goes to the
 * store first and the page is refreshed after it, so a refused change leaves the page as it was.
 * The editor gets a code and a number when it opens, and NotesEditorClosed tells by them what to
 * save. Pages shown are noted in FHistory, and going back or forward replays them with the noting
 * switched off.
 */
#include "ui/notes/NotesPane.h"

#include <algorithm>

#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/gui/ContextMenu.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/TabControls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "themes/CbxPopups.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/VerseTooltip.h"
#include "ui/common/PaneSettings.h"
#include "ui/common/NotesStoreFacade.h"
#include "ui/notes/SubjectStore.h"
#include "ui/notes/VerseNoteStore.h"

namespace {

// Verse numbers run from 1 to this one; the methods below refuse or ignore a verse outside that
// range.
constexpr int LastVerseIndex = 31102;

// The commands of the pages; those that end in ':' take a number.
const char* const NotesCommands[] = {"cmdEditNotes", "cmdSubComments", "cmdSubNew", "formatText", "formatHtml",
                                     "formatAuto",   "addSubCh:",      "addSubBk:", "viewSubCh:", "viewSubBk:",
                                     "viewSubj:",    "viewCh:",        "viewNote:"};

// The verse's note; none while no store is open (or it cannot be read):
// the pane then shows the page of a verse without notes.
std::string ReadNote(int verse, uint8_t& format) {
  try {
    return ui::VerseNote(verse, format);
  } catch (const std::exception&) {
    // The call may have set the format before it failed; 0 goes with the empty text instead.
    format = 0;
    return {};
  }
}

} // namespace

// Whether the store is read-only is asked after the failure, and if so the caller's message
// explains it. The exception's own text is shown only for other failures.
void ShowStoreFailure(const std::exception& e, const std::string& readOnlyKey) {
  ShowInfoMessage(ui::NotesDatabaseIsReadOnly() ? LangMessage(readOnlyKey)
                                                : Format(LangMessage("rc_msg_store_failed"), {std::string(e.what())}));
}

// Sorts a link by its start, in this order: "#top" is an anchor, "v:" a verse link, "cmd:" a
// command, and any other text a typed reference. So "cmd:viewCh:12" gives the command "viewCh"
// with the number 12. An empty link or an unknown command keeps the Kind that parsed starts with.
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
      // The length test asks for at least one character after the colon. NumberAfter gets the
      // link's own spelling of the prefix, since SameText lets its case differ from the table's.
      if (rest.size() > name.size() && SameText(rest.substr(0, name.size()), name) &&
          PageLinks::NumberAfter(rest, rest.substr(0, name.size()), number)) {
        parsed.Kind = TNotesLink::lkCommand;
        // The table's spelling is stored, without the colon, because HotSpotClick compares
        // commands with a case-sensitive "==".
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
  return parsed;
}

LEXARO_CLASS_IMPL(TNotesPane, TComponent) {}

// Builds the controls, then the actions, then the toolbars. The handlers capture this pane, so it
// has to live as long as the controls and actions may call them.
TNotesPane::TNotesPane(INotesHost& host) : TComponent(host.NotesForm()), FHost(host) {
  SetName("NotesPane");
  TCustomForm* form = host.NotesForm();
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
  tabSubW = new TTabControl(form);
  tabSubW->SetName("tabSubW");
  tabSubW->SetAlign(alBottom);
  tabSubW->SetHeight(24);
  tabSubW->SetParent(pnlNotes);
  for (const char* tab : {"Verses", "Subjects", "Chapters", "Books"}) tabSubW->Tabs()->Add(tab);
  tabSubW->SetTabIndex(0);
  tabSubW->OnChange = [this](TObject*) { tabSubWChange(tabSubW->TabIndex()); };
  // The prompt is called through this member and can therefore be replaced; PopupMenu below is
  // held the same way.
  InputQuery = [](const std::string& caption, const std::string& prompt, std::wstring& value) {
    return ::InputQueryW(AnsiToWide(caption), AnsiToWide(prompt), value);
  };
  htmlNotes = new THtmlViewEx(form);
  htmlNotes->SetName("htmlNotes");
  htmlNotes->SetAlign(alClient);
  // The limits are those of Zoom. A stored size of 40 comes up as 24, one of 2 as 6.
  htmlNotes->SetDefFontSize(std::clamp(FHost.PaneSettings().NotesFontSize, 6, 24));
  htmlNotes->SetDefFontName(FHost.PaneSettings().NotesFontName);
  htmlNotes->SetParent(pnlNotes);
  htmlNotes->SetDefBackground(clWindow);
  htmlNotes->SetDefFontColor(clWindowText);
  htmlNotes->SetTabStop(true); // reached by Tab like the page it annotates
  htmlNotes->OnHotSpotClick = [this](TObject*, const std::string& link, bool&) {
    // A negative key state means the key is down now, at the release. HotSpotClick gets both: Ctrl
    // at the press asks for the editor, Alt or Ctrl at the release chooses how a verse is opened.
    const bool alt = GetKeyState(VK_MENU) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    // A Ctrl-click is the press's Ctrl: a key let go before the release
    // still asks for the editor.
    HotSpotClick(link, (FMouseShift & ssCtrl) != 0, alt || ctrl);
  };
  htmlNotes->OnHotSpotCovered = [this](TObject*, const std::string& link) {
    HotSpotCovered(link, GetKeyState(VK_MENU) < 0 || GetKeyState(VK_CONTROL) < 0);
  };
  // Kept for OnHotSpotClick, which comes later and is not told the keys of the press.
  htmlNotes->OnMouseDown = [this](TObject*, TMouseButton, TShiftState shift, int, int) { FMouseShift = shift; };
  htmlNotes->OnMouseWheel = [this](TObject*, TShiftState shift, int delta, TPoint, bool& handled) {
    if (!(shift & ssCtrl)) return; // the wheel scrolls as usual
    Zoom(delta > 0 ? 1 : -1);
    handled = true;
  };
  htmlNotes->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbRight) return;
    const TPoint at = htmlNotes->PaintPanel()->ClientToScreen(TPoint(x, y + 5));
    if (TPopupMenu* menu = BuildNotesMenu()) PopupMenu(menu, at);
  };
  PopupMenu = [](TPopupMenu* menu, TPoint screen) { menu->Popup(screen.X, screen.Y); };
  // The menu key opens the same menu at the page's top left corner.
  htmlNotes->HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    // A context menu asked for with the mouse is passed on, because OnMouseUp already opens the
    // menu for the right button.
    if (msg.Msg != WM_CONTEXTMENU || !IsKeyboardContextMenu(msg.LParam)) return next(msg);
    msg.Result = 1;
    if (TPopupMenu* menu = BuildNotesMenu()) PopupMenu(menu, htmlNotes->PaintPanel()->ClientToScreen(TPoint(8, 8)));
  });
  dckpnlNotes->SetParent(host.NotesPaneDock());

  // One helper makes each action: the handler is a pointer to a member function, and OnExecute
  // calls it on this pane.
  const auto action = [this, form](const char* name, const char* caption, void (TNotesPane::*handler)(TObject*)) {
    auto* a = new TAction(form);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetActionList(FHost.NotesActions());
    a->OnExecute = [this, handler](TObject* sender) { (this->*handler)(sender); };
    return a;
  };
  actNotesEdit = action("actNotesEdit", "&Edit notes", &TNotesPane::actNotesEditExecute);
  actNotesDelete = action("actNotesDelete", "&Delete notes", &TNotesPane::actNotesDeleteExecute);
  actNotesIndex = action("actNotesIndex", "Notes &index", &TNotesPane::actNotesIndexExecute);
  actNotesHistoryBack = action("actNotesHistoryBack", "&Back", &TNotesPane::actNotesHistoryBackExecute);
  actNotesHistoryNext = action("actNotesHistoryNext", "&Forward", &TNotesPane::actNotesHistoryNextExecute);
  actNotesZoomIn = action("actNotesZoomIn", "Zoom &in", &TNotesPane::actNotesZoomInExecute);
  actNotesZoomOut = action("actNotesZoomOut", "Zoom &out", &TNotesPane::actNotesZoomOutExecute);
  actNotesPrint = action("actNotesPrint", "&Print", &TNotesPane::actNotesPrintExecute);
  actSubIndex = action("actSubIndex", "&Index", &TNotesPane::actSubIndexExecute);
  actSubNew = action("actSubNew", "&New", &TNotesPane::actSubNewExecute);
  actSubEdit = action("actSubEdit", "&Edit notes", &TNotesPane::actSubEditExecute);
  actSubRename = action("actSubRename", "&Rename", &TNotesPane::actSubRenameExecute);
  actSubDelete = action("actSubDelete", "&Delete", &TNotesPane::actSubDeleteExecute);
  CreateToolbars();
  // Needs the Back and Forward actions made above. With the history still empty it disables both.
  HistoryNotesChanged();
}

bool TNotesPane::EditorVisible() { return Editor && Editor->EditorVisible(); }

// The page's text is UTF-8, and the tag in front tells the viewer so.
std::string Utf8NotePage(const std::string& html) {
  return "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">" + html;
}

// Answers a face that can show accented Latin, Greek with breathings and accents, and Hebrew with
// its points, which the sample holds. The preferred face wins if it has every sample glyph;
// otherwise a face found for the whole sample is used, and if there is none, the preferred one
// after all.
std::string NoteFace(const std::string& preferred) {
  static const std::wstring_view Sample = L"\u00E9\u00FC\u1F00\u03AC\u05D1\u05B0\u05BC";
  if (std::all_of(Sample.begin(), Sample.end(), [&](wchar_t c) { return FontHasGlyph(preferred, false, c); }))
    return preferred;
  const std::string face = FaceWithGlyphs(Sample, false);
  return face.empty() ? preferred : face;
}

// The pane's pages are loaded through here, so that verse references typed in a note become links
// unless the setting turns that off. FCurrentPage keeps the page as it was built, without these
// added links.
void TNotesPane::LoadPage(const std::string& html) {
  htmlNotes->LoadFromString(Utf8NotePage(ConfigReadBool("disable.notes.vref.parsing", "", false)
                                             ? html
                                             : Utils::LinkNoteReferences(html)));
}

// Fills info with what the history needs to find the page again. It answers false where there is
// nothing worth returning to: a subject tab showing its index, or a verse without a note. The
// verse's note is read from the store again, so one deleted since does not count.
bool TNotesPane::DescribePage(TDisplayNotesInfo& info) {
  info = TDisplayNotesInfo{};
  info.Mode = static_cast<uint8_t>(FMode);
  info.Position = htmlNotes->DocumentPosition();
  if (FMode != 0) {
    if (FShownSubjectId <= 0) return false;
    info.Id = FShownSubjectId;
    // A subject that is not in the loaded list is still described, but with an empty caption.
    const auto at = std::find(FSubjectIds.begin(), FSubjectIds.end(), FShownSubjectId);
    if (at != FSubjectIds.end()) info.Caption = FSubjectItems[static_cast<size_t>(at - FSubjectIds.begin())];
    return true;
  }
  uint8_t format = 0;
  if (ReadNote(FNotesVerse, format).empty()) return false;
  info.Id = FNotesVerse;
  info.Caption = AnsiToWide(GlobalUtils::FormatVerseRef(FNotesVerse, 1, 0));
  return true;
}

// Shows the verse's note, or on a subject tab the subject's page. There the verse is just
// remembered for the return to the verses tab. Without force, a verse that is already current is
// left as it stands, scroll position included.
void TNotesPane::ShowNotesPage(int verse, bool force) {
  if (FHost.LayoutApplying()) return;
  // Where the user was on the page being left.
  try {
    TDisplayNotesInfo left;
    // Only the newest entry is filled in, if it is the page being left and its position is still
    // 0. An entry that already holds 300 keeps it when the page is left again at 120. A failure
    // here is swallowed, since it must not keep the new page from showing.
    if (!FHistory.empty() && DescribePage(left) && FHistory.back().Mode == left.Mode && FHistory.back().Id == left.Id &&
        FHistory.back().Position == 0)
      FHistory.back().Position = left.Position;
  } catch (const std::exception&) {
  }
  if (FMode != 0) {
    if (verse > 0 && verse <= LastVerseIndex) FNotesVerse = verse;
    ShowSubjectPage(force);
    return;
  }
  // A verse outside the range is dropped without a message, and FNotesVerse keeps the last good
  // one.
  if ((verse == FNotesVerse && !force) || verse <= 0 || verse > LastVerseIndex) return;
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    FNotesVerse = verse;
    uint8_t format = 0;
    FCurrentNoteText = ReadNote(verse, format);
    FCurrentNoteFormat = format;
    FCurrentPage = HtmlPages::BuildVerseNoteHtml(verse, FCurrentNoteText, format);
    LoadPage(FCurrentPage);
    htmlNotes->SetDocumentPosition(0);
    SelectNoteItem(verse);
  } catch (...) {
    // Without this a failed load would leave the hourglass on; the exception still goes to the
    // caller.
    Screen->SetCursor(saved);
    throw;
  }
  Screen->SetCursor(saved);
  FHost.SetCurrentVerse(FNotesVerse);
  // Comes last because DescribePage reads FNotesVerse and the viewer's position. That position is
  // 0 now, which marks the entry as still to be filled in when the page is left.
  RecordPage();
}

// Moves the pane to a verse without loading its page. On the verses tab an unforced ShowNotesPage
// for that verse then returns at once, so showing it takes force.
void TNotesPane::FollowVerse(int verse) {
  if (verse > 0 && verse <= LastVerseIndex) FNotesVerse = verse;
}

// Adds the shown page at the end of the history unless it is already the newest entry. Entries
// ahead of the current position are kept: with five entries and position 1, a new page becomes
// entry 5 and the position jumps there, so Back goes through the older ones again.
void TNotesPane::RecordPage() {
  if (!FRecordHistory) return;
  TDisplayNotesInfo info;
  if (!DescribePage(info)) return;
  if (!FHistory.empty() && FHistory.back().Mode == info.Mode && FHistory.back().Id == info.Id) return;
  // Dropping the oldest entry first keeps the history within HistoryLimit.
  if (static_cast<int>(FHistory.size()) >= HistoryLimit) FHistory.erase(FHistory.begin());
  FHistory.push_back(info);
  FHistoryPosition = static_cast<int>(FHistory.size()) - 1;
  HistoryNotesChanged();
}

// Changes the font size by one step and loads the page again at the same scroll position. The new
// size is written to the pane's settings and, if there is one, to the settings file.
void TNotesPane::Zoom(int step) {
  const int size = static_cast<int>(htmlNotes->DefFontSize());
  // Refuses a step out of 6 to 24: from 24 there is no way up, from 6 no way down.
  if ((step > 0 && size > 23) || (step < 0 && size < 7)) return;
  const int position = htmlNotes->DocumentPosition();
  {
    // The braces limit the life of this object: it goes once the reloaded page is back at its old
    // position.
    T32ScrollBar::THeldRedraw held(htmlNotes->VerticalBar());
    htmlNotes->SetDefFontSize(size + step);
    htmlNotes->Clear();
    RefreshNotesPage();
    // Loading starts a page at its top, so the position saved before the reload is put back after
    // it.
    htmlNotes->SetDocumentPosition(position);
  }
  FHost.PaneSettings().NotesFontSize = size + step;
  if (TIniFile* ini = ConfigIni()) ini->WriteInteger("general", "notes.font.size", size + step);
}

void TNotesPane::actNotesZoomInExecute(TObject*) { Zoom(1); }

void TNotesPane::CopySelection() {
  const std::wstring text = htmlNotes->SelText();
  // With nothing selected the clipboard keeps what it holds.
  if (!text.empty()) Utils::CopyWideText(text, SystemCharset, false);
}

void TNotesPane::ScrollPage() {
  htmlNotes->SetVScrollPosition(htmlNotes->VScrollPosition() + htmlNotes->PaintPanel()->Height());
}

void TNotesPane::actNotesZoomOutExecute(TObject*) { Zoom(-1); }

void TNotesPane::actNotesPrintExecute(TObject*) { htmlNotes->PrintPages(); }

// Builds the menu anew at each opening, since what is enabled depends on the selection and the
// editor at that moment. The pane owns the menu and deletes it at the next call, so the caller
// must neither delete nor keep it.
TPopupMenu* TNotesPane::BuildNotesMenu() {
  delete FNotesMenu;
  auto* menu = new TCbxPopupMenu(FHost.NotesForm());
  FNotesMenu = menu;
  menu->SetImages(MenuImages);
  const bool selection = htmlNotes->SelLength() != 0;
  const auto add = [menu](const std::string& caption, bool enabled, std::function<void()> click) {
    // The cast gives both branches of the conditional one common type, which the language requires
    // here.
    TCbCustomItem* item = caption == "-" ? static_cast<TCbCustomItem*>(new TCbxSeparatorItem(menu)) : new TCbxItem(menu);
    item->SetCaption(caption);
    item->SetEnabled(enabled);
    if (click) item->OnClick = [click](TObject*) { click(); };
    menu->Items()->Add(item);
  };
  add(LangMessage("rc_main_mnu_copy_selection") + "\tCtrl+C", selection, [this] { CopySelection(); });
  // Needs both a selection and an open editor. The editor is tested again at the click, as the
  // menu was built earlier.
  add(LangMessage("rc_main_mnu_moveto_notes_select"), selection && EditorVisible(), [this] {
    if (Editor) Editor->InsertEditorText(Utils::WideToUtf8(htmlNotes->SelText()));
  });
  add("-", true, nullptr);
  add(LangMessage("rc_mnu_search_select_all") + "\tCtrl+A", true, [this] { htmlNotes->SelectAll(); });
  return FNotesMenu;
}

// Must follow each change of FHistory or FHistoryPosition. With three entries, position 0 allows
// just Forward, 1 allows both and 2 just Back.
void TNotesPane::HistoryNotesChanged() {
  const int count = static_cast<int>(FHistory.size());
  actNotesHistoryBack->SetEnabled(count > 0 && FHistoryPosition > 0);
  actNotesHistoryNext->SetEnabled(count > 0 && FHistoryPosition < count - 1);
}

// Shows the entry at FHistoryPosition, which the caller has already moved. It takes the ordinary
// ways of showing a page, so that tab, list and page stay in step.
void TNotesPane::OpenHistoryEntry() {
  if (FHistoryPosition < 0 || FHistoryPosition >= static_cast<int>(FHistory.size())) return;
  // A copy, because ShowNotesPage may write a position into the newest entry of FHistory while
  // this one is still in use.
  const TDisplayNotesInfo entry = FHistory[static_cast<size_t>(FHistoryPosition)];
  // With recording on, the replayed page could be added as a new entry, and FHistoryPosition would
  // jump to the end.
  FRecordHistory = false;
  try {
    // This is how the subject is chosen: ShowSubjectPage falls back on FLastSubject when no
    // subject is selected.
    FLastSubject[entry.Mode] = entry.Id;
    if (entry.Mode != FMode) {
      if (entry.Mode == 0) FNotesVerse = entry.Id;
      tabSubW->SetTabIndex(entry.Mode);
      tabSubWChange(entry.Mode);
    } else if (entry.Mode != 0) {
      // Clears the selection, which would otherwise win over the FLastSubject set above. The other
      // branch needs no such line, as LoadSubjectItems clears it when the tab changes.
      FSubjectIndex = -1;
      RefreshNotesPage();
    } else {
      ShowNotesPage(entry.Id, false);
    }
    htmlNotes->SetDocumentPosition(entry.Position);
  } catch (...) {
    // Recording must come back on after a failure too, or no later page would enter the history.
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
  // The verse is kept apart from FNotesVerse, so the pane may move to other verses while the
  // editor is open and the text is still saved to the right one.
  FEditedVerse = FNotesVerse;
  FEditorFormat = FCurrentNoteFormat;
  // Code 1 stands for a verse note. The number passed with it is 0, as the verse is in
  // FEditedVerse.
  Editor->OpenEditor(
      FCurrentNoteText, FEditorFormat,
      AnsiToWide(LangMessage("rc_edit_notes_caption_prefix") + " " + GlobalUtils::FormatVerseRef(FNotesVerse, 1, 0)),
      1, 0, false);
}

// The code is the tab times 100 plus the kind of text: 1 a verse note, 2 a footnote, 3 a subject's
// comments. So 203 means the chapters tab (203 / 100 = 2) and a subject (203 % 100 = 3), whose id
// is in data. The pane returns to the tab the edit came from even if nothing was saved.
void TNotesPane::NotesEditorClosed(int code, int data) {
  if (!Editor) return;
  if (code / 100 != FMode && code / 100 >= 0 && code / 100 <= 3) {
    tabSubW->SetTabIndex(code / 100);
    tabSubWChange(code / 100);
  }
  if (!Editor->EditorSaved()) return;
  if (code % 100 == 3) {
    const std::string comments = Editor->EditorText();
    try {
      ui::SetSubjectComments(data, comments);
    } catch (const std::exception& e) {
      // As with verse notes: the text goes back to the editor, not away.
      ShowStoreFailure(e, "rc_msg_notes_save_failRO");
      // The same code and data go along, so that the next closing comes to this branch again and
      // can retry the save.
      Editor->OpenEditor(comments, FEditorFormat, FEditorCaption, code, data, true);
      return;
    }
    RefreshNotesPage();
    return;
  }
  if (code % 100 == 2) {
    SaveFootnote(code, data);
    return;
  }
  if (code % 100 != 1) return;
  const std::string text = Editor->EditorText();
  const int verse = FEditedVerse;
  int changedRow = -1;
  try {
    changedRow = ui::SetVerseNote(verse, text);
  } catch (const std::exception& e) {
    // The user's text goes back into the editor, marked as not saved, so
    // that nothing typed is lost; the page keeps what the store holds.
    ShowStoreFailure(e, "rc_msg_notes_save_failRO");
    Editor->OpenEditor(
        text, FEditorFormat, AnsiToWide(LangMessage("rc_edit_notes_caption_prefix") + " " + GlobalUtils::FormatVerseRef(verse, 1, 0)),
        code, data, true);
    return;
  }
  // Text of nothing but blanks counts as no note for the list.
  NoteListChanged(verse, !Trim(text).empty());
  // The pane goes back to the edited verse, wherever it had moved to while the editor was open.
  FNotesVerse = verse;
  RefreshNotesPage();
  // The store answers a row only when the note came or went: an edited
  // note leaves every Bible page as it was.
  if (changedRow >= 0) ShowNoteMarkChanged(verse);
  FHost.NoteMarksChanged();
}

void TNotesPane::ShowNoteMarkChanged(int verse) {
  for (TfmBibleView* view : FHost.Views()) view->RefreshIfMarksVerse(verse);
}

std::string TNotesPane::FootnoteCaption(int verse) {
  return LangMessage("rc_edit_fnotes_caption_prefix") + " " + GlobalUtils::FormatVerseRef(verse, 1, 0);
}

// Edits a footnote in the same editor as the notes. FEditedVerse and FEditorFormat serve both,
// which works because a second edit is refused while the editor is open.
void TNotesPane::EditFootnote(int verse) {
  if (EditorVisible()) {
    ShowInfoMessage(LangMessage("rc_msg_notes_finish_edit"));
    return;
  }
  if (!Editor || verse <= 0 || verse > LastVerseIndex) return;
  std::string text;
  // If the footnote cannot be read the editor stays shut: an empty text opened in its place could
  // be saved over the real one.
  try {
    text = ui::Footnote(verse);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_notes_save_failRO");
    return;
  }
  FEditedVerse = verse;
  FEditorFormat = HtmlPages::FootnoteFormat;
  Editor->OpenEditor(text, FEditorFormat, AnsiToWide(FootnoteCaption(verse)), 2, 0, false);
}

// The second half of EditFootnote, called by NotesEditorClosed for code 2. Once the store has
// taken the text, the Bible pages are brought up to date, the active one first.
void TNotesPane::SaveFootnote(int code, int data) {
  const std::string text = Editor->EditorText();
  const int verse = FEditedVerse;
  try {
    ui::SetFootnote(verse, text);
  } catch (const std::exception& e) {
    // As a verse note: the text goes back into the editor, not away.
    ShowStoreFailure(e, "rc_msg_notes_save_failRO");
    Editor->OpenEditor(text, FEditorFormat, AnsiToWide(FootnoteCaption(verse)), code, data, true);
    return;
  }
  FHost.NoteMarksChanged();
  TfmBibleView* view = FHost.ActiveView();
  if (!view) return;
  // A footnote just written is shown: hidden footnotes come on, which
  // reloads the page as well.
  if (!Trim(text).empty() && view->FootNotesState() == 0) view->ShowFootnotes();
  else view->RefreshPage();
  // The active view was reloaded just above and is skipped; the others are measured against its
  // chapter.
  for (TfmBibleView* other : FHost.Views())
    if (other != view) other->RefreshIfSameChapter(*view);
}

// Acts on the verse shown, and does nothing if its page has no note, so there is no question about
// deleting nothing.
void TNotesPane::actNotesDeleteExecute(TObject*) {
  if (FNotesVerse <= 0 || FCurrentNoteText.empty()) return;
  const std::string ref = GlobalUtils::FormatVerseRef(FNotesVerse, 1, 0);
  if (Application->MessageBox(Format(LangMessage("rc_msg_notes_confirm_del_body"), {ref}),
                              LangMessage("rc_msg_notes_confirm_del_title"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  try {
    // Deleting is saving an empty text; the store has no separate call for it here.
    ui::SetVerseNote(FNotesVerse, std::string());
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_notes_delete_failRO");
    return;
  }
  NoteListChanged(FNotesVerse, false);
  RefreshNotesPage();
  ShowNoteMarkChanged(FNotesVerse);
  FHost.NoteMarksChanged();
}

// Loads the list of noted verses over the current page without touching FNotesVerse, FCurrentPage
// or the history.
void TNotesPane::actNotesIndexExecute(TObject*) {
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    LoadPage("<div align=center><b><u>" + LangMessage("rc_hmsg_notes_index") + "</u></b></div>" +
             HtmlPages::BuildNoteListHtml());
    htmlNotes->SetDocumentPosition(0);
  } catch (...) {
    Screen->SetCursor(saved);
    throw;
  }
  Screen->SetCursor(saved);
}

// Sets how the shown note or subject is read: 0 automatic, 1 text, 2 HTML, as the format links of
// HotSpotClick pass it. Without a note or a selected subject it does nothing. The page is
// refreshed because it is built by the format.
void TNotesPane::SetNotesFormat(uint8_t format) {
  if (FMode != 0) {
    if (FSubjectIndex < 0) return;
    try {
      ui::SetSubjectFormat(FSubjectIds[static_cast<size_t>(FSubjectIndex)], format);
    } catch (const std::exception& e) {
      ShowStoreFailure(e, "rc_msg_new_subject_failRO");
      return;
    }
    RefreshNotesPage();
    return;
  }
  if (FNotesVerse <= 0 || FCurrentNoteText.empty()) return;
  try {
    ui::SetVerseNoteFormat(FNotesVerse, format);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_new_subject_failRO");
    return;
  }
  RefreshNotesPage();
}

void TNotesPane::GoToVerse(int verse) {
  if (TfmBibleView* view = FHost.ActiveView()) view->ShowVerseIndex(verse);
}

// Carries out a clicked link. Of the two key arguments, ctrl opens the editor on the note or
// subject a view command leads to, while altOrCtrl moves the active view to the verse with
// GoToVerse instead of ShowModuleVerse.
void TNotesPane::HotSpotClick(const std::string& link, bool ctrl, bool altOrCtrl) {
  const TNotesLink parsed = ParseNotesLink(link);
  switch (parsed.Kind) {
  case TNotesLink::lkNone:
  case TNotesLink::lkAnchor:
    return; // anchors are the viewer's
  case TNotesLink::lkCommand:
    if (parsed.Command == "cmdEditNotes") actNotesEdit->Execute();
    else if (parsed.Command == "cmdSubComments") actSubEdit->Execute();
    else if (parsed.Command == "cmdSubNew") actSubNew->Execute();
    else if (parsed.Command == "addSubCh") AddChapterOrBookSubject(parsed.Number, 'C');
    else if (parsed.Command == "addSubBk") AddChapterOrBookSubject(parsed.Number, 'B');
    else if (parsed.Command == "viewSubCh" || parsed.Command == "viewSubBk" || parsed.Command == "viewSubj") {
      // The number is a chapter for "viewSubCh", a book for "viewSubBk" and a subject's id for
      // "viewSubj"; the letter tells SelectSubject which. The editor comes after it, as actSubEdit
      // works on the selected subject.
      SelectSubject(parsed.Number, parsed.Command == "viewSubCh" ? 'C' : parsed.Command == "viewSubBk" ? 'B' : 'G');
      if (ctrl) actSubEdit->Execute();
    }
    else if (parsed.Command == "formatText") SetNotesFormat(1);
    else if (parsed.Command == "formatHtml") SetNotesFormat(2);
    else if (parsed.Command == "formatAuto") SetNotesFormat(0);
    else if (parsed.Command == "viewCh") {
      if (const int first = GlobalUtils::ChapterFirstVerse(parsed.Number); first > 0) GoToVerse(first);
    } else if (parsed.Command == "viewNote") {
      // Only a verse the list of noted verses holds: a link to a note
      // deleted since shows nothing new.
      const int at = cmbAllNotes->Strings()->IndexOfObject(reinterpret_cast<void*>(static_cast<intptr_t>(parsed.Number)));
      cmbAllNotes->SetItemIndex(at);
      if (at < 0) return;
      cmbAllNotesItemClick(cmbAllNotes);
      if (ctrl) actNotesEdit->Execute();
    }
    return;
  case TNotesLink::lkVerse: {
    // The parser takes 16-bit numbers, which is enough: 31102 is below their limit of 32767. A
    // start that is still -1 afterwards makes the click do nothing.
    int16_t from = -1, to = -1;
    TVolume* module = nullptr;
    const std::vector<TVolume*> modules = VolumeManager ? VolumeManager->Volumes() : std::vector<TVolume*>{};
    PageLinks::ParseVerseLink(link, modules, from, to, module);
    if (from <= 0) return;
    if (altOrCtrl) GoToVerse(from);
    else if (TfmBibleView* view = FHost.ActiveView())
      view->ShowModuleVerse(from, module ? module : FHost.DefaultVolume());
    return;
  }
  case TNotesLink::lkReference: {
    int from = 0, to = 0;
    if (!Utils::ParseVerseRange(link, from, to) || from <= 0) return;
    if (altOrCtrl) GoToVerse(from);
    else if (TfmBibleView* view = FHost.ActiveView()) view->ShowModuleVerse(from, FHost.DefaultVolume());
    return;
  }
  }
}

// Shows the text of the verses under the pointer as a tip. A "v:" link may name its own module; a
// typed reference uses the default one.
void TNotesPane::HotSpotCovered(const std::string& link, bool altOrCtrl) {
  TToolTipForm* tip = ToolTipForm();
  if (!tip) return;
  if (link.empty()) {
    tip->ShowTip("", htmlNotes, 0);
    return;
  }
  int from = -1, to = -1;
  TVolume* module = nullptr;
  if (link.starts_with(PageLinks::VersePrefix)) {
    int16_t linkFrom = -1, linkTo = -1;
    const std::vector<TVolume*> modules = VolumeManager ? VolumeManager->Volumes() : std::vector<TVolume*>{};
    PageLinks::ParseVerseLink(link, modules, linkFrom, linkTo, module);
    from = linkFrom;
    to = linkTo;
    if (!module) module = FHost.DefaultVolume();
  } else if (!Utils::ParseVerseRange(link, from, to)) {
    return; // not a verse: no tip
  } else {
    module = FHost.DefaultVolume();
  }
  // A held key puts the current volume in place of the module found so far, even one the link
  // names.
  if (altOrCtrl && FHost.CurrentVolume()) module = FHost.CurrentVolume();
  // A link that was taken for a verse but gives no positive start, or has no module to read from,
  // gets the message about an invalid link.
  if (from > 0 && module)
    tip->ShowTip(HtmlPages::BuildVerseRangeHtml(from, to, *module, true, FHost.PagesWithMarkup()), htmlNotes,
                 module->Charset);
  else tip->ShowTip(LangMessage("rc_hmsg_invalid_verse_link"), htmlNotes, DEFAULT_CHARSET);
}

// ---- Subjects ----------------------------------------------------------------------------

std::wstring TNotesPane::SubjectItemText(const std::wstring& title) const {
  // Chapter and book notes are titled by their number, right-aligned in ten
  // characters so that the store's title order is numeric order.
  const int number = static_cast<int>(std::wcstol(title.c_str(), nullptr, 10));
  if (FMode == 2) return AnsiToWide(GlobalUtils::FormatChapterRef(number));
  // Books is indexed from 1, and the range test keeps a damaged title from reading outside it;
  // such a row is listed with an empty text.
  if (FMode == 3) return number >= 1 && number <= BibleBooks ? AnsiToWide(Books[number].DisplayName) : std::wstring();
  return title;
}

int TNotesPane::SubjectIndexOfText(const std::wstring& text) const {
  for (size_t i = 0; i < FSubjectItems.size(); ++i)
    if (FSubjectItems[i] == text) return static_cast<int>(i);
  return -1;
}

// Fills FSubjectItems and FSubjectIds side by side: the same index means the same subject in both,
// and code that changes one must keep the other in step. The selection is cleared because an index
// into the old list means nothing in the new one.
void TNotesPane::LoadSubjectItems() {
  FSubjectItems.clear();
  FSubjectIds.clear();
  FSubjectIndex = -1;
  if (FMode < 1 || FMode > 3) return;
  std::vector<ui::TSubjectRow> rows;
  try {
    rows = ui::ListSubjects(FMode == 1 ? 'G' : FMode == 2 ? 'C' : 'B');
  } catch (const std::exception&) {
    // No store open: no subjects.
  }
  for (const ui::TSubjectRow& row : rows) {
    FSubjectItems.push_back(SubjectItemText(row.Title));
    FSubjectIds.push_back(row.Id);
  }
}

// Any index outside the list becomes -1, no selection. The page is not refreshed here.
void TNotesPane::SetSubjectIndex(int index) {
  FSubjectIndex = index >= 0 && index < static_cast<int>(FSubjectItems.size()) ? index : -1;
}

// Switches to a tab, and with the current tab as argument also serves to reload its list after a
// subject was added or deleted. The order matters: LoadSubjectItems reads FMode, and the combo and
// the page need the loaded list.
void TNotesPane::tabSubWChange(int tab) {
  if (tab < 0 || tab > 3) return;
  ShowToolbarFor(tab);
  // Needed when the call comes from code and not from a click on the tab control.
  if (tabSubW->TabIndex() != tab) tabSubW->SetTabIndex(tab);
  // Chapter and book subjects have a number as their title, so renaming is left to general
  // subjects.
  actSubRename->SetEnabled(tab == 1);
  FMode = tab;
  LoadSubjectItems();
  SyncSubjectCombo();
  RefreshNotesPage();
}

void TNotesPane::RestoreTab(int tab, int subjectId) {
  if (tab < 1 || tab > 3) return;
  // Set before the tab changes, so that ShowSubjectPage finds this subject. If its id is no longer
  // in the list, the tab opens with its index.
  FLastSubject[tab] = subjectId;
  tabSubWChange(tab);
}

// Shows the selected subject, else the one last shown on this tab, else the tab's index.
void TNotesPane::ShowSubjectPage(bool force) {
  // Stays 0 if the index is shown, which keeps DescribePage from putting that page into the
  // history.
  FShownSubjectId = 0;
  const auto last = std::find(FSubjectIds.begin(), FSubjectIds.end(), FLastSubject[FMode]);
  const int lastIndex = last == FSubjectIds.end() ? -1 : static_cast<int>(last - FSubjectIds.begin());
  int i = FSubjectIndex;
  // The selected subject is already the last one shown, so its page and scroll position are left
  // alone unless force asks for a reload.
  if (i >= 0 && i == lastIndex && !force) {
    FShownSubjectId = FSubjectIds[static_cast<size_t>(i)];
    return;
  }
  if (i < 0) i = lastIndex;
  if (i < 0) {
    SyncSubjectCombo();
    actSubIndexExecute(this);
    return;
  }
  FSubjectIndex = i;
  SyncSubjectCombo();
  FShownSubjectId = FSubjectIds[static_cast<size_t>(i)];
  uint8_t format = 0;
  std::string comments;
  // If the comments cannot be read, the page still comes up under the subject's title, with no
  // comments and format 0.
  try {
    comments = ui::SubjectComments(FShownSubjectId, format);
  } catch (const std::exception&) {
  }
  FLastSubject[FMode] = FShownSubjectId;
  FCurrentPage = HtmlPages::BuildSubjectNoteHtml(WideToUtf8(FSubjectItems[static_cast<size_t>(i)]), comments, format);
  htmlNotes->Clear();
  LoadPage(FCurrentPage);
  htmlNotes->SetDocumentPosition(0);
  RecordPage();
}

// Each subject tab has its own heading, list and wording of the link for adding; the verses tab
// has no such index.
void TNotesPane::actSubIndexExecute(TObject*) {
  std::string heading, list, add;
  switch (FMode) {
  case 1:
    heading = "rc_hmsg_subject_index";
    list = HtmlPages::BuildSubjectListHtml();
    add = "rc_hmsg_add_subject_notes";
    break;
  case 2:
    heading = "rc_hmsg_chapter_index";
    list = HtmlPages::BuildChapterSubjectsHtml(bnLong);
    add = "rc_hmsg_add_chapter_notes";
    break;
  case 3:
    heading = "rc_hmsg_book_index";
    list = HtmlPages::BuildBookSubjectsHtml(bnLong);
    add = "rc_hmsg_add_book_notes";
    break;
  default:
    return;
  }
  // The link at the foot comes back through HotSpotClick, which runs actSubNew.
  LoadPage("<div align=center><b><u>" + LangMessage(heading) + "</u></b></div>" + list +
           "<hr size=1 color=eeeeee><font size=-1><div align=right><a href=cmd:cmdSubNew>" + LangMessage(add) +
           "</a></font>");
  htmlNotes->SetDocumentPosition(0);
}

// On the chapter and book tabs this just shows a page to choose from; AddChapterOrBookSubject does
// the adding, through the "addSubCh" and "addSubBk" links. A general subject is asked for by title
// until one is given that is neither blank nor in the list, or the user cancels.
void TNotesPane::actSubNewExecute(TObject*) {
  if (FMode == 2 || FMode == 3) {
    LoadPage(LangMessage(FMode == 2 ? "rc_hmsg_choose_chapter" : "rc_hmsg_choose_book") +
             (FMode == 2 ? HtmlPages::BuildAddChapterSubjectHtml(bnLong) : HtmlPages::BuildAddBookSubjectHtml(bnLong)));
    htmlNotes->SetDocumentPosition(0);
    return;
  }
  if (FMode != 1) return;
  std::wstring title;
  for (;;) {
    title.clear();
    if (!InputQuery(LangMessage("rc_msg_new_subject_title"), LangMessage("rc_msg_new_subject_body"), title)) return;
    if (Trim(title).empty()) continue;
    // Titles are compared exactly, so "Grace" and "grace" count as different here.
    if (std::find(FSubjectItems.begin(), FSubjectItems.end(), title) != FSubjectItems.end()) {
      Application->MessageBox(LangMessage("rc_msg_new_subject_exists"), LangMessage("rc_msg_new_subject_title"),
                              MB_OK | MB_ICONINFORMATION);
      continue;
    }
    break;
  }
  int id = 0;
  try {
    id = ui::AddSubject(title, 'G');
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_new_subject_failRO");
    return;
  }
  // The list is loaded again first, as SelectSubject looks the new id up in FSubjectIds.
  tabSubWChange(FMode);
  SelectSubject(id, 'G');
}

// Makes the subject of a chapter or book and goes straight on to its editor. A number outside the
// range is ignored.
void TNotesPane::AddChapterOrBookSubject(int number, char type) {
  const bool chapter = type == 'C';
  if (number < 1 || number > (chapter ? BibleChapters : BibleBooks)) return;
  if (ui::NotesDatabaseIsReadOnly()) {
    ShowInfoMessage(LangMessage("rc_msg_generic_failRO"));
    return;
  }
  wchar_t title[16];
  // Ten places, filled with blanks on the left: 7 becomes nine blanks and a 7, and sorts before 12
  // as text. SubjectItemText turns the title back into a number.
  std::swprintf(title, 16, L"%10d", number);
  try {
    ui::AddSubject(title, type);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_generic_failRO");
    return;
  }
  tabSubWChange(FMode);
  // Takes the chapter or book number, not the id from AddSubject, since SelectSubject finds these
  // types by their shown text.
  SelectSubject(number, type);
  actSubEdit->Execute();
}

// Finds a general subject by id, a chapter or book by the text its number is listed under. If it
// is not found the selection becomes -1, and ShowSubjectPage falls back on the last subject or the
// index.
void TNotesPane::SelectSubject(int number, char type) {
  int index = -1;
  if (type == 'G') {
    const auto at = std::find(FSubjectIds.begin(), FSubjectIds.end(), number);
    if (at != FSubjectIds.end()) index = static_cast<int>(at - FSubjectIds.begin());
  } else {
    // Must give the same text as SubjectItemText does for this number, or the search below misses
    // the item.
    const std::wstring text = AnsiToWide(type == 'C' ? GlobalUtils::FormatChapterRef(number)
                                                     : number >= 1 && number <= BibleBooks ? Books[number].DisplayName
                                                                                            : std::string());
    const auto at = std::find(FSubjectItems.begin(), FSubjectItems.end(), text);
    // An empty text is not accepted as a match, as rows with a book number out of range are listed
    // with an empty text too.
    if (!text.empty() && at != FSubjectItems.end()) index = static_cast<int>(at - FSubjectItems.begin());
  }
  FSubjectIndex = index;
  RefreshNotesPage();
}

// Opens the selected subject's comments in the editor, read afresh from the store and not taken
// from the page.
void TNotesPane::actSubEditExecute(TObject*) {
  if (EditorVisible()) {
    ShowInfoMessage(LangMessage("rc_msg_notes_finish_edit"));
    return;
  }
  if (FSubjectIndex < 0) {
    ShowInfoMessage(LangMessage("rc_msg_choose_subject_to_edit"));
    return;
  }
  if (!Editor) return;
  const int id = FSubjectIds[static_cast<size_t>(FSubjectIndex)];
  uint8_t format = 0;
  std::string comments;
  try {
    comments = ui::SubjectComments(id, format);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_generic_failRO");
    return;
  }
  // Kept so that renaming and deleting can refuse this subject while it is open in the editor.
  FTitleBeingEdited = FSubjectItems[static_cast<size_t>(FSubjectIndex)];
  FEditorCaption = AnsiToWide(LangMessage("rc_edit_subject_caption_prefix") + ": ") + FTitleBeingEdited;
  FEditorFormat = format;
  // On the books tab the code is 3 * 100 + 3 = 303. The id goes along as data, so the save does
  // not depend on what is selected when the editor closes.
  Editor->OpenEditor(comments, format, FEditorCaption, FMode * 100 + 3, id, false);
}

void TNotesPane::actSubRenameExecute(TObject*) {
  if (FMode != 1 || FSubjectIndex < 0) return;
  const std::wstring current = FSubjectItems[static_cast<size_t>(FSubjectIndex)];
  // Only the subject open in the editor is held back; others can be renamed meanwhile.
  if (EditorVisible() && current == FTitleBeingEdited) {
    ShowInfoMessage(LangMessage("rc_msg_no_rename_subject_now"));
    return;
  }
  std::wstring title = current;
  for (;;) {
    if (!InputQuery(LangMessage("rc_msg_rename_subject_title"), LangMessage("rc_msg_rename_subject_body"), title))
      return;
    // A subject needs a title, as a new one does: a blank one asks again.
    if (Trim(title).empty()) {
      title = current;
      continue;
    }
    // The present title is in the list as well, so confirming it unchanged brings the message that
    // it exists; cancelling is the way to keep it.
    if (std::find(FSubjectItems.begin(), FSubjectItems.end(), title) == FSubjectItems.end()) break;
    Application->MessageBox(LangMessage("rc_msg_new_subject_exists"), LangMessage("rc_msg_rename_subject_title"),
                            MB_OK | MB_ICONINFORMATION);
  }
  const int id = FSubjectIds[static_cast<size_t>(FSubjectIndex)];
  try {
    ui::RenameSubject(id, title);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_rename_failRO");
    return;
  }
  // The entry is changed in place, so the selected index stays valid and the list need not be
  // loaded again.
  FSubjectItems[static_cast<size_t>(FSubjectIndex)] = title;
  RefreshNotesPage();
  if (Categories) {
    const TCursor saved = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    // Gets the old title as well as the new one, and is called after the store has accepted the
    // change.
    Categories->SubjectRenamed(id, current, title);
    Screen->SetCursor(saved);
  }
}

void TNotesPane::actSubDeleteExecute(TObject*) {
  if (FMode < 1 || FSubjectIndex < 0) return;
  const std::wstring current = FSubjectItems[static_cast<size_t>(FSubjectIndex)];
  if (EditorVisible() && current == FTitleBeingEdited) {
    ShowInfoMessage(LangMessage("rc_msg_no_delete_subject_now"));
    return;
  }
  // The second button, No, is the default, so that pressing Enter by habit deletes nothing. The
  // wide form is used because a title may be in any script.
  if (Application->MessageBoxW(FormatW(AnsiToWide(LangMessage("rc_msg_delete_subject_confirm")), {current}),
                               AnsiToWide(LangMessage("rc_app_message_title")),
                               MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) != IDYES)
    return;
  // A refused delete keeps the subject and says so.
  const int id = FSubjectIds[static_cast<size_t>(FSubjectIndex)];
  try {
    ui::DeleteSubject(id);
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_generic_failRO");
    return;
  }
  // Told only after the store has deleted the subject, so a refused delete leaves the categories
  // as they were.
  if (Categories) Categories->SubjectDeleted(id);
  // Reloading the tab clears the selection along with the deleted entry, whose index would now
  // point at another subject or past the end.
  tabSubWChange(FMode);
}
