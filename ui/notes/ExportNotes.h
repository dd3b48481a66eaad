// TfrmExportNotes: the "Export notes..." dialog. It writes the user's notes
// into one file, as plain text or as a simple HTML page: verse notes or
// footnotes over a range of verses (one line per verse, or each note under a
// title line), or the subject, chapter or book notes (all of a kind, or
// one). The lines themselves come from ui/notes/NotesExport.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TPageControl;
class TPanel;
class TProgressBar;
class TRadioButton;
class TSaveDialog;
class TTabSheet;
class TXcArrow;
class TbsLangTranslator;

class TfrmExportNotes : public TForm {
  LEXARO_CLASS(TfrmExportNotes)

public:
  explicit TfrmExportNotes(TComponent* owner);
  ~TfrmExportNotes() override;

  TPageControl* pages = nullptr;
  TTabSheet* tabNotes = nullptr;
  TTabSheet* tabSubjects = nullptr;
  TProgressBar* prg = nullptr;
  TSaveDialog* saveDialog = nullptr;
  TButton* cmdExport = nullptr;
  TButton* cmdCancel = nullptr;
  TbsLangTranslator* polTr = nullptr;
  // tabNotes
  TPanel* pnlKind = nullptr;
  TRadioButton* optSimpleNotes = nullptr;
  TRadioButton* optFootNotes = nullptr;
  TLabel* lblNoteCount = nullptr;
  TPanel* pnlRange = nullptr;
  TRadioButton* optNotesAll = nullptr;
  TRadioButton* optNotesOT = nullptr;
  TRadioButton* optNotesNT = nullptr;
  TRadioButton* optNotesCustom = nullptr;
  TButton* cmdNotesFrom = nullptr;
  TLabel* lblNotesFrom = nullptr;
  TButton* cmdNotesTo = nullptr;
  TLabel* lblNotesTo = nullptr;
  TLabel* lblNoteCount2 = nullptr;
  TPanel* pnlFormat = nullptr;
  TRadioButton* optVpl = nullptr;
  TCheckBox* chkVplEmptyLines = nullptr;
  TCheckBox* chkVplRef = nullptr;
  TEdit* edtPrefix = nullptr;
  TRadioButton* optAsIs = nullptr;
  TCheckBox* chkAsIsRef = nullptr;
  TEdit* edtTitle = nullptr;
  TXcArrow* arrVpl = nullptr;
  TXcArrow* arrAsIs = nullptr;
  // tabSubjects
  TPanel* pnlSubjKind = nullptr;
  TRadioButton* optSubjects = nullptr;
  TRadioButton* optChapters = nullptr;
  TRadioButton* optBooks = nullptr;
  TLabel* lblCBCount = nullptr;
  TPanel* pnlSubjRange = nullptr;
  TRadioButton* optSubjAll = nullptr;
  TRadioButton* optSubjOne = nullptr;
  TComboBox* cmbSubj = nullptr;
  TCheckBox* chkSubjTitle = nullptr;
  TEdit* txtSubjTitle = nullptr;
  TXcArrow* arrSubjOne = nullptr;

  void ExportVerseNotes(const std::wstring& fileName, bool asText);
  void ExportSubjectNotes(const std::wstring& fileName, bool asText);
  // The verse index the custom range's ends hold (0 when none).
  int NotesFrom() const { return FNotesFrom; }
  int NotesTo() const { return FNotesTo; }

  // Seams the program fills with the real dialogs and boxes; tests put
  // their own. ChooseFile gets the proposed name and gives the file and
  // the filter chosen (1 plain text, 2 web page), names in any script;
  // ChooseVerse the verse selection dialog on the default module (false:
  // cancelled). A message may name the file.
  std::function<bool(const std::wstring& proposed, std::wstring& fileName, int& filterIndex)> ChooseFile;
  std::function<bool(int& verse)> ChooseVerse;
  std::function<void(const std::wstring& text, bool error)> ShowMessage;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void pagesChange(TObject* sender);
  void cmbSubjChange(TObject* sender);
  void optSimpleNotesClick(TObject* sender);
  void optFootNotesClick(TObject* sender);
  void optNotesCustomClick(TObject* sender);
  void cmdNotesFromClick(TObject* sender);
  void cmdNotesToClick(TObject* sender);
  void optVplClick(TObject* sender);
  void optAsIsClick(TObject* sender);
  void chkVplRefClick(TObject* sender);
  void chkAsIsRefClick(TObject* sender);
  void optSubjectsClick(TObject* sender);
  void optChaptersClick(TObject* sender);
  void optBooksClick(TObject* sender);
  void optSubjAllClick(TObject* sender);
  void optSubjOneClick(TObject* sender);
  void chkSubjTitleClick(TObject* sender);
  void cmdExportClick(TObject* sender);
  void cmdCancelClick(TObject* sender);

private:
  void UpdateExportButton();
  void FillSubjects(char type);
  void RangeOf(int& from, int& to) const;
  // Writes the lines to the file with the progress bar and the hourglass
  // showing, and tells the user how it went.
  bool RunExport(const std::wstring& fileName,
                 const std::function<std::vector<std::string>(const std::function<void(int, int, int)>&)>& lines);

  int FVerseNoteCount = -1;
  int FFootnoteCount = -1;
  int FNotesFrom = 0;
  int FNotesTo = 0;
  char FSubjectType = 0;
  std::vector<int32_t> FSubjectIds;
  std::vector<std::wstring> FSubjectTitles;
  std::wstring FLastSubjectName;
};

// The dialog made on first use (owned by the application); null before.
TfrmExportNotes* ExportNotesDialog();
TfrmExportNotes* CreateExportNotesDialog();
