// TfrmCopyVerses: the "Copy verses..." dialog. It copies a range of verses of
// one module to the clipboard as plain text in one of seven layouts, with an
// optional heading, optional references (with the module's short title, a
// text before and after, full or short book names) and optional empty lines
// between verses; a preview shows the result as it changes.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Forms.h"

class TBibleMenu;
class TButton;
class TCheckBox;
class TComboBox;
class TCustomIniFile;
class TEdit;
class THtmlView;
class TLabel;
class TSpeedButton;
class TVolume;
class TXcArrow;
class TbsLangTranslator;

// What the check boxes and texts of the dialog choose.
struct TCopyOptions {
  bool Header = true;
  bool EmptyLines = true;
  bool Reference = true;
  bool Translation = true;
  std::string Before = "(";
  std::string After = ")";
  int BookNames = 1; // the alias column: 1 full names, 3 short ones
};

// The lines of the copy of verses start..end in a layout (1..7); a copy
// holds every verse, the preview at most largestCount + 2 of them. True
// when the lines are UTF-8 (a Unicode module, or one of another code page
// than the system's); else they are in the system's code page. Not as text,
// the lines are a page: the verses keep their HTML, the first line opens the
// page and a last line closes it. Verses the module lacks are left out; when
// it lacks them all, the page says so ("rc_no_verses_in_bible") and a copy
// has no lines.
bool BuildCopyText(std::vector<std::string>& lines, int start, int end, int layout, TVolume& module, int largestCount,
                   bool asText, const TCopyOptions& options);

class TfrmCopyVerses : public TForm {
  LEXARO_CLASS(TfrmCopyVerses)

public:
  explicit TfrmCopyVerses(TComponent* owner);
  ~TfrmCopyVerses() override;

  TSpeedButton* sbFrom = nullptr;
  TSpeedButton* sbTo = nullptr;
  TButton* cmdResetRange = nullptr;
  TLabel* lblRangeCount = nullptr;
  TComboBox* cmbVol = nullptr;
  TSpeedButton* tb[7] = {};
  TCheckBox* chkHeader = nullptr;
  TCheckBox* chkLF = nullptr;
  TCheckBox* chkRef = nullptr;
  TCheckBox* chkTranslation = nullptr;
  TCheckBox* chkAlias = nullptr;
  TEdit* txtBefore = nullptr;
  TEdit* txtAfter = nullptr;
  THtmlView* mmSample = nullptr;
  TButton* cmdCopy = nullptr;
  TButton* cmdCopyAndClose = nullptr;
  TButton* cmdCancel = nullptr;
  TXcArrow* XcArrow1 = nullptr;
  TXcArrow* XcArrow2 = nullptr;
  TbsLangTranslator* polTr = nullptr;

  // The verse becomes the range's start (when above 0); the settings are
  // read from the file (none: the defaults); the list shows the modules.
  void Prepare(int verse, TVolume* module, TCustomIniFile* settings, const std::vector<TVolume*>& modules);
  // With the dialog's own choices.
  bool BuildCopyText(std::vector<std::string>& lines, int start, int end, int layout, TVolume& module,
                     int largestCount, bool asText);
  int Layout() const;
  // The chosen ends (0 when none).
  int RangeStart() const;
  int RangeEnd() const;
  TVolume* Module() const { return FModule; }
  // The verse the menu's click chose, as a click on a range button would.
  void ChooseVerse(int which, int book, int chapter, int verse);

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void polTrAfterTranslate(TObject* sender);
  void tb1Click(TObject* sender);
  void chkLFClick(TObject* sender);
  void chkRefClick(TObject* sender);
  void chkAliasClick(TObject* sender);
  void cmbVolChange(TObject* sender);
  void cmdResetRangeClick(TObject* sender);
  void sbFromDropDown(TObject* sender);
  void sbToDropDown(TObject* sender);
  void sbFromMouseDown(TObject* sender);
  void sbToMouseDown(TObject* sender);
  void cmdCopyClick(TObject* sender);
  void cmdCancelClick(TObject* sender);

private:
  TCopyOptions Options() const;
  void Range(int& start, int& end) const;
  void ShowRangeCount();
  void BibleMenuVerseClick(TObject* sender, int16_t book, int16_t chapter, int16_t verse);

  TVolume* FModule = nullptr;
  int FBookNames = 1;
  std::vector<TVolume*> FModules;
  TCustomIniFile* FSettings = nullptr;
  TBibleMenu* FBibleMenu = nullptr;
  bool FPreparing = false;
};

// The dialog made on first use (owned by the application); null before.
TfrmCopyVerses* CopyVersesDialog();
TfrmCopyVerses* CreateCopyVersesDialog();
