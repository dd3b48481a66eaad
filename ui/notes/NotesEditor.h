// TfrmEditNotes: the one window in which the user writes a verse note, a
// footnote or the notes of a subject. It only edits text: whoever opens it
// fills the memo and the caption, and the notes pane stores the text when
// the window hides (NotesEditorClosed). Made once, shown without blocking,
// kept on top of the program's windows.
#pragma once

#include <functional>
#include <string>

#include "platform/gui/Forms.h"
#include "ui/notes/NotesPane.h"

class TCbxXcRichEdit;
class THtmlView;
class TLabel;
class TPanel;
class TSpeedButton;
class TSplitter;
class TVolume;

// The memo as the link commands see it: its text and selection, in UTF-16
// units.
struct TNoteMemoState {
  std::wstring Text;
  int SelStart = 0;
  int SelLength = 0;
};

// What the verse selection dialog answered.
struct TNoteLinkChoice {
  int Verse = 0;
  TVolume* Module = nullptr;
  bool Default = true;
};

// The verse selection dialog as the link commands use it: reset, show the
// module (nullptr: the default one) with Default ticked as given and the
// verse preselected (<= 0: none); false unless the user chose OK.
using TChooseNoteVerse =
    std::function<bool(TVolume* module, bool defaultChecked, int preselect, TNoteLinkChoice& choice)>;

struct TNoteLinkServices {
  std::vector<TVolume*> Modules;
  TVolume* DefaultModule = nullptr;
  TChooseNoteVerse Choose;
};

// "From" (unto false) or "Unto" on the memo: edits the verse link around the
// caret, or inserts one for the chosen verse in place of the selection.
// True when the memo was changed.
bool EditOrInsertNoteLink(TNoteMemoState& memo, bool unto, const TNoteLinkServices& services);

// Whether a memo text of a note stored in format is HTML as the notes page
// will show it once it is saved (HtmlPages::NoteIsHtml).
bool EditedNoteIsHtml(uint8_t format, const std::string& text);
// The preview's document for such a text: what the notes page will show,
// text as typed with its line breaks and the editor's verse links, HTML as
// it stands; references become links.
std::string NotePreviewHtml(const std::string& text, uint8_t format);

class TfrmEditNotes : public TForm, public INoteEditor {
  LEXARO_CLASS(TfrmEditNotes)

public:
  explicit TfrmEditNotes(TComponent* owner);

  TPanel* tlb = nullptr;
  TSpeedButton *cmdClose = nullptr, *cmdSave = nullptr, *cmdInsertEditLinkFrom = nullptr,
               *cmdEditLinkTo = nullptr, *cmdSync = nullptr;
  TLabel* lblInsertVerse = nullptr;
  TCbxXcRichEdit* memComments = nullptr;
  TSplitter* spl = nullptr;
  THtmlView* html = nullptr;

  // Called every time the window hides, with the code and data it was
  // opened with (the notes pane's NotesEditorClosed).
  std::function<void(int code, int data)> OnEditorClosed;
  // The modules, the default module and the verse dialog for the link
  // commands; the program binds them, tests put their own.
  std::function<TNoteLinkServices()> LinkServices;
  // The main window's default and current module, for the preview's tips
  // (the program binds them).
  std::function<TVolume*()> DefaultModule, CurrentModule;

  void OpenNoteEditor(int code, int data);
  int OpenCode() const { return FOpenCode; }
  int OpenData() const { return FOpenData; }

  // The memo's text as UTF-8. Setting it is what an opener does: the memo
  // is not modified afterwards.
  std::string NoteText() const;
  void SetNoteText(const std::string& text);
  bool NoteModified() const;
  // Inserts text at the caret (the pane's "Paste selection to notes", "move
  // to notes" of the views). Counts as the user's change: closing asks.
  // What comes in takes the kind of the note, so that what the reader
  // wrote shows as it did: into a text note HTML goes as its text, into an
  // HTML note text goes in its HTML form.
  void InsertText(const std::string& text, bool html = false);
  // EditedNoteIsHtml of the memo's text.
  bool NoteIsHtml() const;

  // INoteEditor, for the notes pane.
  bool EditorVisible() override { return Visible(); }
  void InsertEditorText(const std::string& text) override { InsertText(text); }
  void OpenEditor(const std::string& text, uint8_t format, const std::wstring& caption, int code, int data,
                  bool modified) override;
  std::string EditorText() override { return NoteText(); }
  bool EditorSaved() override { return ModalResult() == mrOk; }
  bool CloseEditor() override;

  bool SyncChecked() const { return FSync; }
  void actSyncExecute(TObject* sender);
  void cmdCloseClick(TObject* sender);
  void cmdSaveClick(TObject* sender);
  void cmdInsertEditLinkFromClick(TObject* sender);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void memCommentsKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void memCommentsChange(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  // The mouse on a link of the preview: the verses it names in the tip (a
  // verse link in its own module, else the default one; any other
  // reference in the default module, or the current one with Alt or Ctrl
  // down); off a link the tip goes.
  void htmlHotSpotCovered(const std::string& link, bool altOrCtrl);

protected:
  void HandleMessage(TMessage& msg) override;

private:
  void RenderPreview();

  int FOpenCode = 0;
  int FOpenData = 0;
  uint8_t FFormat = 0; // the stored format of the note being written
  int FSavedCaret = 0;
  bool FSync = false;
  bool FSetting = false;
  // The text was handed over as the window began to hide: the hiding
  // itself reports nothing more.
  bool FHandedOver = false;
};
