// ui/notes: the user's notes: pane, editor, subjects, categories and export.
//
// The notes pane of the main window (`dckpnlNotes`): the user's note on the
// current verse in the viewer `htmlNotes`, a history of the last 30 pages,
// the edit, delete, index and format commands, and the dispatcher of the
// "cmd:" and verse links of its pages. The note editor is a separate window
// reached through INoteEditor; the pane stores what it returns.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Component.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Types.h"

class TAction;
class TCbCustomItem;
class TCbxSubmenuItem;
class TCbxComboBoxItem;
class TActionList;
class TCbxDock;
class TCbxMultiDock;
class TCbxDockablePanel;
class TCbxToolbar;
class THtmlViewEx;
class TCustomForm;
class TCustomImageList;
class TfmBibleView;
class TVolume;
struct TPaneSettings;
class TPanel;
class TPopupMenu;
class TTabControl;

// The window the notes pane and its categories are docked in, as they see
// it: its Bible views, its current verse and the panes' settings.
class INotesHost {
public:
  virtual ~INotesHost() = default;
  // Owns the panes and their menus.
  virtual TCustomForm* NotesForm() = 0;
  // The dock the notes pane starts in, and the actions of the window's keys.
  virtual TCbxMultiDock* NotesPaneDock() = 0;
  virtual TActionList* NotesActions() = 0;
  virtual TPaneSettings& PaneSettings() = 0;
  // A layout is being applied: the panes' own changes are not the user's.
  virtual bool LayoutApplying() = 0;
  virtual void SetCurrentVerse(int verse) = 0;
  virtual const std::vector<TfmBibleView*>& Views() const = 0;
  virtual TfmBibleView* ActiveView() const = 0;
  virtual TVolume* DefaultVolume() const = 0;
  // The module of the active view's single-module page, and whether pages
  // show the text's markup (the formatting toggle).
  virtual TVolume* CurrentVolume() const = 0;
  virtual bool PagesWithMarkup() const = 0;
  // A verse note or footnote was saved or deleted: whatever marks the books
  // and chapters that hold notes paints again.
  virtual void NoteMarksChanged() = 0;
};

// What follows the subjects the pane renames and deletes (the categories
// beside the viewer).
class ISubjectWatcher {
public:
  virtual ~ISubjectWatcher() = default;
  virtual void SubjectRenamed(int subjectId, const std::wstring& oldTitle, const std::wstring& newTitle) = 0;
  virtual void SubjectDeleted(int subjectId) = 0;
};

// The note editor as the pane sees it. The editor calls the pane's
// NotesEditorClosed each time it hides.
class INoteEditor {
public:
  virtual ~INoteEditor() = default;
  virtual bool EditorVisible() = 0;
  // Shows the editor on text under caption; code = tab × 100 + kind (1 verse
  // note, 2 footnote, 3 subject notes), data = the subject id of kind 3.
  // format: the note's stored format (HtmlPages::NoteIsHtml), which tells
  // the preview and what is pasted in whether the note is text or HTML.
  // modified: the text is not what the store holds (a save that failed).
  virtual void OpenEditor(const std::string& text, uint8_t format, const std::wstring& caption, int code, int data,
                          bool modified) = 0;
  virtual std::string EditorText() = 0;
  // Whether the editor was closed with Save.
  virtual bool EditorSaved() = 0;
  // Plain text put in at the editor's caret (the pane's "paste selection").
  virtual void InsertEditorText(const std::string& text) { (void)text; }
  // Closes the editor as its close button does: a changed text is first
  // asked about (Yes saves, No drops it, Cancel keeps the editor open).
  // True when no editor is open any more.
  virtual bool CloseEditor() { return !EditorVisible(); }
};

// A store write the store refused: the operation's read-only message
// (readOnlyKey) while another program holds the store, else the store's
// own reason. Nothing the store refuses passes in silence.
void ShowStoreFailure(const std::exception& e, const std::string& readOnlyKey);

// A page showing notes, which are UTF-8 text (so that Greek and accented
// Latin live in one note): the page says so, as the viewer would otherwise
// read it in the system code page.
std::string Utf8NotePage(const std::string& html);
// preferred when it draws the scripts notes are written in (accented Latin,
// polytonic Greek, pointed Hebrew), else an installed face that does, else
// preferred: for the controls that show a note as plain text.
std::string NoteFace(const std::string& preferred);

// A link of a notes page, as the dispatcher reads it.
struct TNotesLink {
  enum TKind : uint8_t { lkNone, lkAnchor, lkCommand, lkVerse, lkReference };
  TKind Kind = lkNone;
  // For commands: the name as the table spells it ("viewNote"), and its
  // number when it takes one.
  std::string Command;
  int Number = 0;
};
// "#..." an anchor; "cmd:" + a known command (names without regard to case;
// one that takes a number needs a decimal number after its colon, else the
// link is nothing); "v:..." a verse link; any other text a reference.
TNotesLink ParseNotesLink(const std::string& link);

// One page of the pane's history.
struct TDisplayNotesInfo {
  uint8_t Mode = 0;   // 0 verse note, 1 subject, 2 chapter notes, 3 book notes
  int32_t Id = -1;    // verse index in mode 0, else the subject id
  std::wstring Caption;
  int Position = 0;   // the viewer's document position
};

// One row of a history button's drop-down: its caption and the history
// entry it opens.
struct TNotesHistoryRow {
  std::wstring Caption;
  int Entry = 0;
};

class TNotesPane : public TComponent {
  LEXARO_CLASS(TNotesPane)

public:
  static constexpr int HistoryLimit = 30;

  // Makes the panel, docked at the bottom of form.
  explicit TNotesPane(INotesHost& host);

  TCbxDockablePanel* dckpnlNotes = nullptr;
  TPanel* pnlNotes = nullptr;
  THtmlViewEx* htmlNotes = nullptr;
  TAction *actNotesEdit = nullptr, *actNotesDelete = nullptr, *actNotesIndex = nullptr,
          *actNotesHistoryBack = nullptr, *actNotesHistoryNext = nullptr, *actNotesZoomIn = nullptr,
          *actNotesZoomOut = nullptr, *actNotesPrint = nullptr;

  TTabControl* tabSubW = nullptr;
  TAction *actSubIndex = nullptr, *actSubNew = nullptr, *actSubEdit = nullptr, *actSubRename = nullptr,
          *actSubDelete = nullptr;

  // The two bars at the top of the pane, one shown at a time: tlbxNotes on
  // the "Verses" tab, tlbxSubjects on the others.
  TCbxDock* cbxdcNotes = nullptr;
  TCbxToolbar *tlbxNotes = nullptr, *tlbxSubjects = nullptr;
  // Every verse that has a note, in verse order, the verse as the object.
  TCbxComboBoxItem* cmbAllNotes = nullptr;
  // The subjects of the selected tab (SubjectItems, at the same index).
  TCbxComboBoxItem* cmbAllSubjects = nullptr;
  // The back and forward buttons of both bars; their arrows list the history.
  TCbxSubmenuItem *cmdNotesHistoryBack = nullptr, *cmdNotesHistoryNext = nullptr, *cmdSubHistoryBack = nullptr,
                 *cmdSubHistoryNext = nullptr;
  void cmbAllNotesItemClick(TObject* sender);
  void cmbAllNotesAcceptText(TObject* sender, std::string& text, bool& accept);
  void cmbAllSubjectsItemClick(TObject* sender);
  void cmbAllSubjectsAcceptText(TObject* sender, std::wstring& text, bool& accept);
  // The noted verses read again from the store into cmbAllNotes.
  void FillAllNotes();
  // The rows of a history button's drop-down: back from the position
  // down to the first entry, forward up to the last.
  std::vector<TNotesHistoryRow> HistoryRows(bool back) const;
  void cmdNotesHistoryBackPopup(TCbCustomItem* item);
  void cmdNotesHistoryNextPopup(TCbCustomItem* item);
  // The history position moved to entry and the entry opened.
  void OnNotesHistoryClick(int entry);

  INoteEditor* Editor = nullptr;
  // The categories beside the viewer; they follow renamed and deleted subjects.
  ISubjectWatcher* Categories = nullptr;
  // Asks the user for a text of any script (the system's input box unless a
  // test sets it); false on Cancel.
  std::function<bool(const std::string& caption, const std::string& prompt, std::wstring& value)> InputQuery;

  // ---- subjects (tabs 1 "Subjects", 2 "Chapters", 3 "Books") ----
  // The subjects of the selected tab as the subject box lists them, their
  // ids at the same index, and the one selected (-1: none).
  const std::vector<std::wstring>& SubjectItems() const { return FSubjectItems; }
  const std::vector<int>& SubjectIds() const { return FSubjectIds; }
  int SubjectIndex() const { return FSubjectIndex; }
  void SetSubjectIndex(int index);
  int ShownSubjectId() const { return FShownSubjectId; }
  void tabSubWChange(int tab);
  // Selects tab (1..3) showing the subject of that id when it is there.
  void RestoreTab(int tab, int subjectId);
  void actSubIndexExecute(TObject* sender);
  void actSubNewExecute(TObject* sender);
  void actSubEditExecute(TObject* sender);
  void actSubRenameExecute(TObject* sender);
  void actSubDeleteExecute(TObject* sender);
  // Creates chapter notes ('C', chapter index) or book notes ('B', book
  // number) and opens the editor on them.
  void AddChapterOrBookSubject(int number, char type);
  // Selects and shows a subject: 'C' by chapter index, 'B' by book number,
  // 'G' by subject id.
  void SelectSubject(int number, char type);

  int NotesVerse() const { return FNotesVerse; }
  int Mode() const { return FMode; }
  const std::string& CurrentNoteText() const { return FCurrentNoteText; }
  const std::vector<TDisplayNotesInfo>& History() const { return FHistory; }
  int HistoryPosition() const { return FHistoryPosition; }

  void ShowNotesPage(int verse, bool force);
  // While another tab is up, the verse the "Verses" page shows when it
  // comes back: the verse being read, never an older one.
  void FollowVerse(int verse);
  void RefreshNotesPage() { ShowNotesPage(FNotesVerse, true); }
  void SetNotesFormat(uint8_t format);
  void NotesEditorClosed(int code, int data);
  // The editor opened on the footnote of verse (not while it is open on
  // something else; not when the footnote cannot be read, so that a save
  // never overwrites a footnote it did not show).
  void EditFootnote(int verse);
  void actNotesEditExecute(TObject* sender);
  void actNotesDeleteExecute(TObject* sender);
  void actNotesIndexExecute(TObject* sender);
  void actNotesHistoryBackExecute(TObject* sender);
  void actNotesHistoryNextExecute(TObject* sender);
  void HistoryNotesChanged();
  // The selected text of the page on the clipboard, as Unicode text (so that
  // Greek and accented notes arrive whole) and in the system code page.
  void CopySelection();
  // One screen further down the page.
  void ScrollPage();
  // The viewer's font one size larger or smaller within 6..24, the place on
  // the page kept, the size kept under [general] notes.font.size.
  void actNotesZoomInExecute(TObject* sender);
  void actNotesZoomOutExecute(TObject* sender);
  // The page printed, the pages chosen in the print dialog.
  void actNotesPrintExecute(TObject* sender);
  // The pane's menu, made anew: copy selection, paste the selection into
  // the open editor, select all.
  TPopupMenu* BuildNotesMenu();
  TPopupMenu* NotesMenu() const { return FNotesMenu; }
  // The images of the pane's menu (the Bible tree's).
  TCustomImageList* MenuImages = nullptr;
  // How the menu is shown at a screen point (tests look at it instead).
  std::function<void(TPopupMenu* menu, TPoint screen)> PopupMenu;
  // The link handler of htmlNotes; ctrl: the last press in the pane held
  // Ctrl, altOrCtrl: Alt or Ctrl is down now.
  void HotSpotClick(const std::string& link, bool ctrl, bool altOrCtrl);
  // The mouse came over link (empty: it left one): a verse link's verses
  // in the tooltip; altOrCtrl takes them from the current module.
  void HotSpotCovered(const std::string& link, bool altOrCtrl);
  // The docks' bars were placed from a layout (one the reader chose, or the
  // one restored at start), which keeps the two bars' visibility as they
  // were when it was saved: the bar of the tab that is up shows again.
  void LayoutApplied() { ShowToolbarFor(FMode); }

private:
  void CreateToolbars();
  // tlbxNotes on tab 0, tlbxSubjects on the others.
  void ShowToolbarFor(int tab);
  // cmbAllNotes after the note of verse was written (hasNote: it has one now).
  void NoteListChanged(int verse, bool hasNote);
  void SelectNoteItem(int verse);
  // cmbAllSubjects showing SubjectItems and the selected one.
  void SyncSubjectCombo();
  bool DescribePage(TDisplayNotesInfo& info);
  void ShowSubjectPage(bool force);
  // Appends the page on screen to the history (not twice in a row).
  void RecordPage();
  void Zoom(int step);
  std::wstring SubjectItemText(const std::wstring& title) const;
  // The subject box's text as an index of FSubjectItems, -1 when none has it.
  int SubjectIndexOfText(const std::wstring& text) const;
  void LoadSubjectItems();
  void LoadPage(const std::string& html);
  void OpenHistoryEntry();
  bool EditorVisible();
  void GoToVerse(int verse);
  void SaveFootnote(int code, int data);
  // Every Bible view that marks noted verses on the page holding this one.
  void ShowNoteMarkChanged(int verse);
  static std::string FootnoteCaption(int verse);

  INotesHost& FHost;
  int FNotesVerse = 1;
  // The keys held at the last mouse press in the viewer.
  TShiftState FMouseShift = 0;
  int FEditedVerse = 0;
  int FMode = 0;
  std::string FCurrentNoteText;
  uint8_t FCurrentNoteFormat = 0;
  std::string FCurrentPage;
  std::vector<TDisplayNotesInfo> FHistory;
  int FHistoryPosition = 0;
  bool FRecordHistory = true;
  std::vector<std::wstring> FSubjectItems;
  std::vector<int> FSubjectIds;
  int FSubjectIndex = -1;
  int FShownSubjectId = 0;
  int FLastSubject[4] = {-1, -1, -1, -1};
  std::wstring FTitleBeingEdited;
  std::wstring FEditorCaption;
  uint8_t FEditorFormat = 0; // of the note the editor was opened on
  TPopupMenu* FNotesMenu = nullptr;
};
