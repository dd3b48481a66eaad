// ui/dialogs: preferences, copy verses, select verse, about and small windows.
//
// TfrmClipViewOptions: the preferences dialog. Four pages (general, the
// clipboard viewer, the modules, the fonts); every value is read afresh from
// the settings file each time the dialog is shown, and OK writes everything
// back and applies it to the running windows through IPreferencesHost.
#pragma once

#include <functional>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/MsgBox.h"
#include "platform/gui/StdCtrls.h"

class TComboBox;
class TCheckBox;
class TButton;
class TLabel;
class TPageControl;
class TTabSheet;
class TXcSpinEdit;
class TXcColorButton;
class TXcFontComboBox;
class TXcArrow;
class THtmlViewEx;
class TVolume;
class TbsLangTranslator;
class TfmBibleTexts;

// What the dialog asks of the main window.
class IPreferencesHost {
public:
  virtual ~IPreferencesHost() = default;
  virtual int MaxSearchResults() = 0;
  virtual void SetMaxSearchResults(int value) = 0;
  virtual TVolume* DefaultVolume() = 0;
  virtual void ViewSetDefaultVolume(TVolume* module) = 0;
  virtual void ModulesChangedForViews() = 0;
  virtual void ViewVolumeRenamed(TVolume* module) = 0;
  virtual void RefreshViewsShowingModule(TVolume* module) = 0;
  virtual void SetViewsFont(const std::string& name, int size) = 0;
  virtual void GetNotesFont(std::string& name, int& size) = 0;
  // reload: the notes page is shown again in the new font.
  virtual void SetNotesFont(const std::string& name, int size, bool reload) = 0;
  virtual void SetTipFont(const std::string& name, int size) = 0;
  virtual void SetClipViewerFont(const std::string& name, int size) = 0;
  virtual bool TrayIconActive() = 0;
  virtual void SetTrayIconActive(bool active) = 0;
  // The window comes back from the tray.
  virtual void RestoreApplication() = 0;
  virtual void RefreshInactiveViews() = 0;
};

// ---- Start with Windows ------------------------------------------------------------------

// The value the start entry holds: the program's path in quotes, and
// " -minimized" when it is to start minimized.
std::string RunEntryValue(const std::string& programPath, bool minimized);
// Reads a start entry back. A missing or empty value changes nothing; else
// autoStart tells whether it names the program (quoted or, as older entries
// were written, bare) and minimized whether a blank-separated part after
// the program's path is "-minimized".
void ParseRunEntry(const std::string& value, const std::string& programPath, bool& autoStart, bool& minimized);
// Where the entry lives (per user); tests point it elsewhere.
extern std::string RunEntryKey;
extern const char* const RunEntryName;

// A colour button: the chosen colour shown on a panel; a click opens the
// system's colour dialog. Stands in for the picker button of the controls.
class TfrmClipViewOptions : public TForm {
  LEXARO_CLASS(TfrmClipViewOptions)

public:
  explicit TfrmClipViewOptions(TComponent* owner);
  ~TfrmClipViewOptions() override;

  TPageControl* pages = nullptr;
  TTabSheet *tabGeneral = nullptr, *tabClip = nullptr, *tabTexts = nullptr, *tabFonts = nullptr;
  TButton *cmdOK = nullptr, *cmdCancel = nullptr;
  TbsLangTranslator* polTr = nullptr;
  // tabGeneral
  TCheckBox *chkAutoStart = nullptr, *chkAutoStartMinimized = nullptr, *chkTrayIcon = nullptr, *chkGrkKeyb = nullptr,
            *chkAutoUpdateApp = nullptr, *chkBlinkActiveBibleView = nullptr,
            *chkInactiveBibleViewShadedBack = nullptr, *chkHidePredefLaytous = nullptr;
  TXcSpinEdit* txtMaxSearchResults = nullptr;
  TXcArrow* XcArrow1 = nullptr; // "Startup program with windows" to "start minimized"
  // tabClip
  TXcSpinEdit *edtMaxSize = nullptr, *edtSeconds = nullptr;
  TComboBox *cmbVol = nullptr, *cmbPlacement = nullptr;
  TCheckBox *chkAutoClose = nullptr, *chkCancelOnMouse = nullptr, *chkDisable = nullptr, *chkCloseOnMouse = nullptr;
  TXcColorButton* btnBackColor = nullptr;
  TXcArrow *XcArrow2 = nullptr, *XcArrow3 = nullptr; // "Close automatically" to the seconds, to the mouse option
  // tabTexts
  TfmBibleTexts* fmBibles = nullptr;
  TCheckBox* chkSaveOrder = nullptr;
  TXcArrow* arrowSaveOrder = nullptr; // shown while the order is kept
  // tabFonts
  TXcFontComboBox *cmbBibleFont = nullptr, *cmbNotesFont = nullptr, *cmbTipFont = nullptr, *cmbClpFont = nullptr;
  TComboBox *cmbBibleFSize = nullptr, *cmbNotesFSize = nullptr, *cmbTipFSize = nullptr, *cmbClpFSize = nullptr;
  THtmlViewEx* mmPreview = nullptr;
  TLabel* preview = nullptr;

  IPreferencesHost* Host = nullptr;
  // The program's path as the start entry names it.
  std::string ProgramPath;
  // Message boxes; tests answer them.
  std::function<TMsgBoxResult(const std::string& text, TMsgBoxIcon icon, TMsgBoxButtons buttons)> Ask;
  // Loads and activates the Greek keyboard layout.
  std::function<void()> ActivateGreekKeyboard;

  // Opens modally on a page (0 general, 1 clipboard viewer, 2 modules, 3 fonts).
  TModalResult Execute(int page);
  bool ModuleListChanged() const { return FModulesChanged; }

  void ReadPreferences();
  void WritePreferences();

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void cmdOKClick(TObject* sender);
  void cmdCancelClick(TObject* sender);
  void chkAutoCloseClick(TObject* sender);
  void chkAutoStartClick(TObject* sender);
  void chkDisableClick(TObject* sender);
  void chkGrkKeybClick(TObject* sender);
  void chkSaveOrderClick(TObject* sender);
  void cmbVolDropDown(TObject* sender);
  void cmbBibleFontEnter(TObject* sender);
  void cmbBibleFSizeChange(TObject* sender);

private:
  TMsgBoxResult Message(const std::string& text, TMsgBoxIcon icon, TMsgBoxButtons buttons,
                        TMsgBoxResult defaultButton = mbrNone);
  void FillVolumeList();
  void ShowPreview(TCustomComboBox* fontList, TCustomComboBox* sizeList);
  // The size list beside a font list, and the reverse.
  TComboBox* SizeListOf(TCustomComboBox* fontList) const;
  TXcFontComboBox* FontListOf(TCustomComboBox* sizeList) const;
  bool FModulesChanged = false;
  std::string FClipText = "p:def"; // what "text" held when read
  // The start boxes as last read or written: without a start entry they
  // come back to these, never to a cancelled edit.
  bool FAutoStartKept = false, FAutoStartMinimizedKept = false;
  // The fonts and sizes read, written back when a list has no selection.
  std::string FReadFont[4];
  int FReadSize[4] = {10, 8, 8, 8};
};

// Made on first use (hourglass meanwhile) and kept, owned by the application.
extern TfrmClipViewOptions* frmClipViewOptions;
void CreatePreferencesDialog();
