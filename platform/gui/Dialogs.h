// The system's standard dialogs as components (colour, open and save file,
// print) and the input query, a small form of our own. Each runs modally,
// owned by the form that owns the component (or the control's form), else
// the active form, else the application window; the owner stays disabled
// until the dialog ends. Texts are 8-bit text in the system code page, as
// elsewhere in the layer; the wide calls are used underneath. A file name
// the reader gives may hold any script: the file dialogs keep it whole in
// their W members, which every caller that names or opens the file uses.
#pragma once

#include "platform/gui/Win.h"

#include <commdlg.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/WideStringList.h"

class TCommonDialog : public TComponent {
  LEXARO_CLASS(TCommonDialog)

public:
  explicit TCommonDialog(TComponent* owner);
  ~TCommonDialog() override;

  // Shows the dialog and waits for it; true when the user confirmed.
  virtual bool Execute() = 0;
  // The dialog's window while it is shown; null otherwise.
  HWND Handle() const { return FHandle; }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int v) { FHelpContext = v; }
  // OnShow fires when the dialog's window is ready, before the user sees
  // it; OnClose when it has gone, before Execute returns.
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

  // The window a dialog of this component is owned by (see the file head).
  HWND OwnerWindow() const;

protected:
  // Runs a system dialog: records the window, fires OnShow and OnClose
  // around it. run gets the owner window.
  template <class F> bool RunSystemDialog(F run);
  // The hook procedure every system dialog of the layer gets: custData of
  // its structure is the component. For the file dialogs the hooked window
  // is a child of the dialog.
  static UINT_PTR CALLBACK DialogHook(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void DoShow();
  virtual void DoClose();

private:
  void Shown(HWND wnd);
  HWND FHandle = nullptr;
  int FHelpContext = 0;
};

// ---- colour dialog ----------------------------------------------------------

using TColorDialogOptions = uint8_t;
constexpr TColorDialogOptions cdFullOpen = 0x01;
constexpr TColorDialogOptions cdPreventFullOpen = 0x02;
constexpr TColorDialogOptions cdShowHelp = 0x04;
constexpr TColorDialogOptions cdSolidColor = 0x08;
constexpr TColorDialogOptions cdAnyColor = 0x10;

class TColorDialog : public TCommonDialog {
  LEXARO_CLASS(TColorDialog)

public:
  explicit TColorDialog(TComponent* owner);
  ~TColorDialog() override;

  // The colour the dialog starts with and, after OK, the chosen one (a
  // system colour starts as its present value).
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { FColor = v; }
  TColorDialogOptions Options() const { return FOptions; }
  void SetOptions(TColorDialogOptions v) { FOptions = v; }
  // The 16 custom colours as lines "ColorA=RRGGBB" .. "ColorP=…" (hex of
  // the colour value, blue in the high byte); a missing or bad line is
  // white. After OK the dialog's custom colours replace the lines.
  TStrings* CustomColors() const { return FCustomColors.get(); }
  void SetCustomColors(const TStrings& v) { FCustomColors->Assign(v); }

  bool Execute() override;

private:
  TColor FColor = clBlack;
  TColorDialogOptions FOptions = 0;
  std::unique_ptr<TStringList> FCustomColors;
};

// ---- file dialogs ---------------------------------------------------------

// The options of the open and save dialogs, each one of the system's flags.
using TOpenOptions = uint32_t;
constexpr TOpenOptions ofReadOnly = OFN_READONLY;
constexpr TOpenOptions ofOverwritePrompt = OFN_OVERWRITEPROMPT;
constexpr TOpenOptions ofHideReadOnly = OFN_HIDEREADONLY;
constexpr TOpenOptions ofNoChangeDir = OFN_NOCHANGEDIR;
constexpr TOpenOptions ofShowHelp = OFN_SHOWHELP;
constexpr TOpenOptions ofNoValidate = OFN_NOVALIDATE;
constexpr TOpenOptions ofAllowMultiSelect = OFN_ALLOWMULTISELECT;
constexpr TOpenOptions ofExtensionDifferent = OFN_EXTENSIONDIFFERENT;
constexpr TOpenOptions ofPathMustExist = OFN_PATHMUSTEXIST;
constexpr TOpenOptions ofFileMustExist = OFN_FILEMUSTEXIST;
constexpr TOpenOptions ofCreatePrompt = OFN_CREATEPROMPT;
constexpr TOpenOptions ofShareAware = OFN_SHAREAWARE;
constexpr TOpenOptions ofNoReadOnlyReturn = OFN_NOREADONLYRETURN;
constexpr TOpenOptions ofNoTestFileCreate = OFN_NOTESTFILECREATE;
constexpr TOpenOptions ofNoNetworkButton = OFN_NONETWORKBUTTON;
constexpr TOpenOptions ofNoDereferenceLinks = OFN_NODEREFERENCELINKS;
constexpr TOpenOptions ofEnableSizing = OFN_ENABLESIZING;
constexpr TOpenOptions ofDontAddToRecent = OFN_DONTADDTORECENT;
constexpr TOpenOptions ofForceShowHidden = OFN_FORCESHOWHIDDEN;

class TOpenDialog : public TCommonDialog {
  LEXARO_CLASS(TOpenDialog)

public:
  explicit TOpenDialog(TComponent* owner);
  ~TOpenDialog() override;

  // Added to a typed name without an extension.
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& v) { FDefaultExt = v; }
  // The proposed name; after OK the chosen one (with a path). With
  // ofAllowMultiSelect the first chosen file.
  std::string FileName() const;
  void SetFileName(const std::string& v);
  const std::wstring& FileNameW() const { return FFileName; }
  void SetFileNameW(const std::wstring& v) { FFileName = v; }
  // After OK the chosen files, each with its path (one without
  // ofAllowMultiSelect); GetW gives a name whole.
  TWideStringList* Files() const { return FFiles.get(); }
  // "description|pattern|description|pattern"; patterns may hold several
  // masks separated by ';'.
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& v) { FFilter = v; }
  // 1-based; after OK the filter the user left chosen.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int v) { FFilterIndex = v; }
  std::string InitialDir() const;
  void SetInitialDir(const std::string& v);
  const std::wstring& InitialDirW() const { return FInitialDir; }
  void SetInitialDirW(const std::wstring& v) { FInitialDir = v; }
  // The window caption; empty: the system's.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  // After OK, ofReadOnly follows the read-only box and ofExtensionDifferent
  // tells whether the chosen name's extension differs from DefaultExt.
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions v) { FOptions = v; }

  bool Execute() override;

protected:
  // The system call that shows the dialog (open or save).
  virtual BOOL ShowSystemDialog(OPENFILENAMEW& ofn);

private:
  std::string FDefaultExt, FFilter, FTitle;
  std::wstring FFileName, FInitialDir;
  std::unique_ptr<TWideStringList> FFiles;
  int FFilterIndex = 1;
  TOpenOptions FOptions = ofHideReadOnly | ofEnableSizing;
};

class TSaveDialog : public TOpenDialog {
  LEXARO_CLASS(TSaveDialog)

public:
  explicit TSaveDialog(TComponent* owner);

protected:
  BOOL ShowSystemDialog(OPENFILENAMEW& ofn) override;
};

// The pieces of a file dialog's result buffer: the path and the chosen names
// (several after a multiple choice, as "folder\0name\0name\0\0"), and the
// filter string in the system's form ("a\0b\0…\0\0"). For the dialog and its
// tests.
std::wstring FileDialogFilter(const std::string& filter);
void SplitFileDialogResult(const wchar_t* buffer, size_t size, bool multiple, TWideStringList& files);

// ---- print dialog ---------------------------------------------------------

using TPrintDialogOptions = uint8_t;
constexpr TPrintDialogOptions poPrintToFile = 0x01;   // a "print to file" box
constexpr TPrintDialogOptions poPageNums = 0x02;      // a page range may be given
constexpr TPrintDialogOptions poSelection = 0x04;     // "selection" may be chosen
constexpr TPrintDialogOptions poWarning = 0x08;       // warn when no printer is installed
constexpr TPrintDialogOptions poHelp = 0x10;
constexpr TPrintDialogOptions poDisablePrintToFile = 0x20;

enum TPrintRange { prAllPages, prSelection, prPageNums };

class TPrintDialog : public TCommonDialog {
  LEXARO_CLASS(TPrintDialog)

public:
  explicit TPrintDialog(TComponent* owner);

  bool Collate() const { return FCollate; }
  void SetCollate(bool v) { FCollate = v; }
  int Copies() const { return FCopies; }
  void SetCopies(int v) { FCopies = v; }
  // The pages the user may choose from, and the chosen range (both kept
  // within MinPage..MaxPage when the dialog opens).
  int MinPage() const { return FMinPage; }
  void SetMinPage(int v) { FMinPage = v; }
  int MaxPage() const { return FMaxPage; }
  void SetMaxPage(int v) { FMaxPage = v; }
  int FromPage() const { return FFromPage; }
  void SetFromPage(int v) { FFromPage = v; }
  int ToPage() const { return FToPage; }
  void SetToPage(int v) { FToPage = v; }
  TPrintDialogOptions Options() const { return FOptions; }
  void SetOptions(TPrintDialogOptions v) { FOptions = v; }
  TPrintRange PrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange v) { FPrintRange = v; }
  bool PrintToFile() const { return FPrintToFile; }
  void SetPrintToFile(bool v) { FPrintToFile = v; }

  // After OK the chosen printer becomes the program's printer's selection.
  // False also when no printer is installed (the system's message tells
  // the user when poWarning is set).
  bool Execute() override;

protected:
  // The system call that shows the dialog.
  virtual BOOL ShowSystemDialog(PRINTDLGW& pd);
  // The structure the dialog starts from, and reading its answer back.
  void Prepare(PRINTDLGW& pd) const;
  void Accept(const PRINTDLGW& pd);

private:
  bool FCollate = false;
  int FCopies = 1;
  int FMinPage = 0, FMaxPage = 0, FFromPage = 0, FToPage = 0;
  TPrintDialogOptions FOptions = 0;
  TPrintRange FPrintRange = prAllPages;
  bool FPrintToFile = false;
};

// ---- input query ------------------------------------------------------------

// A modal box with the prompt, an edit holding value and OK and Cancel
// buttons. On OK value gets the edit's text and the result is true; on
// Cancel (or closing the box) value is left as it was.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The same with UTF-16 text, for text outside the system code page.
bool InputQueryW(const std::wstring& caption, const std::wstring& prompt, std::wstring& value);
// value on OK, otherwise defaultValue.
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue);
