// The notes pane of the main window (`dckpnlNotes`): the user's note on the
// current verse in the viewer `htmlNotes`, a history of the last 30 pages,
// the edit, delete, index and format commands, and the dispatcher of the
// "cmd:" and verse links of its pages. The note editor is a separate window
// reached through INoteEditor; the pane stores what it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/Component.h"

class TAction;
class TCbxDockablePanel;
class THtmlViewEx;
class TMainReaderForm;
class TPanel;

// The note editor as the pane sees it. The editor calls the pane's
// NotesEditorClosed each time it hides.
class INoteEditor {
public:
  virtual ~INoteEditor() = default;
  virtual bool EditorVisible() = 0;
  // Shows the editor on text under caption; code = tab × 100 + kind (1 verse
  // note, 2 footnote, 3 subject notes), data = the subject id of kind 3.
  // modified: the text is not what the store holds (a save that failed).
  virtual void OpenEditor(const std::string& text, const std::string& caption, int code, int data, bool modified) = 0;
  virtual std::string EditorText() = 0;
  // Whether the editor was closed with Save.
  virtual bool EditorSaved() = 0;
};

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
  std::string Caption;
  int Position = 0;   // the viewer's document position
};

class TNotesPane : public TComponent {
  LEXARO_CLASS(TNotesPane)

public:
  static constexpr int HistoryLimit = 30;

  // Makes the panel, docked at the bottom of form.
  explicit TNotesPane(TMainReaderForm* form);

  TCbxDockablePanel* dckpnlNotes = nullptr;
  TPanel* pnlNotes = nullptr;
  THtmlViewEx* htmlNotes = nullptr;
  TAction *actNotesEdit = nullptr, *actNotesDelete = nullptr, *actNotesIndex = nullptr,
          *actNotesHistoryBack = nullptr, *actNotesHistoryNext = nullptr;

  INoteEditor* Editor = nullptr;

  int NotesVerse() const { return FNotesVerse; }
  int Mode() const { return FMode; }
  const std::string& CurrentNoteText() const { return FCurrentNoteText; }
  const std::vector<TDisplayNotesInfo>& History() const { return FHistory; }
  int HistoryPosition() const { return FHistoryPosition; }

  void ShowNotesPage(int verse, bool force);
  void RefreshNotesPage() { ShowNotesPage(FNotesVerse, true); }
  void SetNotesFormat(uint8_t format);
  void NotesEditorClosed(int code, int data);
  void actNotesEditExecute(TObject* sender);
  void actNotesDeleteExecute(TObject* sender);
  void actNotesIndexExecute(TObject* sender);
  void actNotesHistoryBackExecute(TObject* sender);
  void actNotesHistoryNextExecute(TObject* sender);
  void HistoryNotesChanged();
  // The link handler of htmlNotes; ctrl: the last press in the pane held
  // Ctrl, altOrCtrl: Alt or Ctrl is down now.
  void HotSpotClick(const std::string& link, bool ctrl, bool altOrCtrl);

private:
  bool DescribePage(TDisplayNotesInfo& info);
  void LoadPage(const std::string& html);
  void OpenHistoryEntry();
  bool EditorVisible();
  void GoToVerse(int verse);

  TMainReaderForm* FForm;
  int FNotesVerse = 1;
  int FEditedVerse = 0;
  int FMode = 0;
  std::string FCurrentNoteText;
  std::string FCurrentPage;
  std::vector<TDisplayNotesInfo> FHistory;
  int FHistoryPosition = 0;
  bool FRecordHistory = true;
};
