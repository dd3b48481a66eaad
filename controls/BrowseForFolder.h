// The shell's modal folder browser as a non-visual component: an instruction
// line above the folder tree, a set of options, and the chosen folder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <functional>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Types.h"

// Each option is the shell flag it passes on, except odOnlyDirectory, which
// the shell has no flag for and which the dialog keeps in a bit of its own.
enum TOptionsDirectory : uint32_t {
  odFileSystemDirectoryOnly = 0x0001, // only file-system folders
  odNoBelowDomain = 0x0002,
  odStatusAvailable = 0x0004,         // a status line under the instruction
  odSystemAncestorsOnly = 0x0008,
  odEditBox = 0x0010,                 // an edit box for typing the name
  odValidate = 0x0020,                // a typed name that is no folder is reported
  odNewDialogStyle = 0x0040,          // resizable, with drag and drop
  odIncludeUrls = 0x0080,             // shortcuts to URLs are listed
  odUsageHint = 0x0100,               // a hint line in place of the edit box
  odNoNewButtonFolder = 0x0200,       // no "Make New Folder" button
  odBrowseForComputer = 0x1000,
  odOnlyPrinters = 0x2000,
  odIncludeFiles = 0x4000,
  odShareable = 0x8000,
  odOnlyDirectory = 0x80000000,       // passes no flag to the shell
};
using TOptionsDir = uint32_t;
// The shell's flags of a set of options.
inline uint32_t XcBrowseShellFlags(TOptionsDir options) { return options & ~uint32_t(odOnlyDirectory); }

// options without what a shell of this version (major * 65536 + minor)
// does not know: below 6.0 no usage hint or new-folder switch, below 5.0 no
// URLs, new style or sharing, below 4.71 no files, edit box or validation.
TOptionsDir XcEffectiveBrowseOptions(TOptionsDir options, uint32_t shellVersion);

// Scoped: the font pitch owns the plain name fpDefault.
enum class TXcFolderPos { fpDefault, fpScreenCenter, fpFormCenter, fpTopLeft, fpTopRight, fpBottomLeft, fpBottomRight };

// The system sizes the placement uses (SM_CXDLGFRAME, SM_CYDLGFRAME, SM_CYCAPTION).
struct TXcFolderFrame {
  int DlgFrameX = 0, DlgFrameY = 0, Caption = 0;
};
// Where a dialog of width x height goes within the work area (or on the
// owner window's rectangle); false for fpDefault, which leaves it alone.
// The centre of the screen is the work area's centre, wherever the task bar is.
bool XcFolderDialogPlace(TXcFolderPos position, const TRect& workArea, const TRect& owner, int width, int height,
                         const TXcFolderFrame& frame, TPoint& topLeft);

// The window that owns the dialog: the form of the control that owns the
// dialog, or that control's own window (if any) when it has no form; else the active
// form; else the foreground window. Owned by the form that opens it, the
// dialog stays above it and is centred on it.
HWND XcFolderDialogOwner(TComponent* owner);

// The shell's special folders a dialog can be rooted at.
enum TFromDirectory {
  fdNoSpecialFolder, fdRootFolder, fdRecycleBin, fdControlPanel, fdDesktop, fdDesktopDirectory, fdMyComputer,
  fdFonts, fdNetHood, fdNetwork, fdPersonal, fdPrinters, fdPrograms, fdRecent, fdSendTo, fdStartMenu, fdStartup,
  fdTemplates, fdStartUpNonLocalized, fdCommonStartUpNonLocalized, fdCommonDocuments, fdCommonFavorites,
  fdCommonPrograms, fdCommonStartUp, fdCommonTemplates, fdCookies, fdFavorites, fdHistory, fdInternet, fdMyMusic,
  fdPrinthood, fdConnections, fdAppData, fdInternetCache, fdAdminTools, fdCommonAdminTools, fdCommonAppData,
  fdLocalAppData, fdMyPictures, fdProfile, fdProgramFiles, fdProgramFilesCommon, fdSystem, fdWindows, fdCDBurnArea,
  fdCommonMusic, fdCommonPictures, fdCommonVideo, fdMyDocuments, fdMyVideo, fdProfiles, fdResources,
  fdResourcesLocalized, fdCommonOEMLinks, fdComputersNearMe
};
constexpr int XcSpecialFolderCount = fdComputersNearMe + 1;

struct TXcSpecialFolderInfo {
  int Csidl;
  uint32_t MinShell;   // major * 65536 + minor; 0: every shell
  bool NTOnly;
  bool PathFunction;   // its path may be asked from SHFolder.dll
  TFromDirectory Fallback;
};
const TXcSpecialFolderInfo& XcSpecialFolder(TFromDirectory value);

// How a special folder is found on a shell of this version: the value
// itself or the fallback it comes down to, and whether its path must be
// asked from SHFolder.dll (a value the shell does not offer).
struct TXcResolvedFolder {
  TFromDirectory Value;
  bool UsePathFunction;
};
TXcResolvedFolder XcResolveSpecialFolder(TFromDirectory value, uint32_t shellVersion, bool windowsNT);
// The folder's path on this system; empty when it cannot be found.
std::string XcSpecialFolderPath(TFromDirectory value);

// The steps of Execute after the shell check, where a test can make one
// fail (an exception from the hook stands for the step's own failure).
enum class TXcBrowseStep { ResolveRoot, ReleasePrevious, ShellDialog, Initialized, SelectionChanged, ReadChoice };
void SetXcBrowseStepHook(std::function<void(TXcBrowseStep)> hook);

// Which kinds of items a folder lists (the shell's enumeration flags).
using TXcBrowsableObjectClasses = uint32_t;
constexpr TXcBrowsableObjectClasses ocFolders = 0x0020, ocNonFolders = 0x0040, ocIncludeHidden = 0x0080,
                                    ocInitOnFirstNext = 0x0100, ocNetPrinterSrch = 0x0200, ocSharable = 0x0400,
                                    ocStorage = 0x0800;

struct IFolderFilter;

using TXcBrowseShouldShowEvent = std::function<void(TObject* sender, const std::string& item, bool& doShow)>;
using TXcBrowseEnumFlagsEvent =
    std::function<void(TObject* sender, const std::string& folder, TXcBrowsableObjectClasses& flags)>;
using TXcBrowseChangeEvent = std::function<void(TObject* sender, const std::string& directory)>;
using TXcBrowseAcceptChangeEvent = std::function<void(TObject* sender, const std::string& newFolder, bool& accept)>;
using TXcBrowseValidateFailedEvent =
    std::function<void(TObject* sender, const std::string& editText, bool& canCloseDialog)>;

class TXcBrowseForFolderDialog : public TComponent {
public:
  LEXARO_CLASS_NAME(TXcBrowseForFolderDialog)
  explicit TXcBrowseForFolderDialog(TComponent* owner = nullptr);
  ~TXcBrowseForFolderDialog() override;

  // The fixed text of the status line. The new dialog style has no status
  // line: there it goes above the tree, under Title.
  std::string StatusText;
  // The text above the folder tree.
  std::string Title;
  // Non-zero adds a Help button to the dialog.
  int HelpContext = 0;

  TNotifyEvent OnInitialized;
  // After every selection change, with the new folder's path (empty for a
  // place outside the file system).
  TXcBrowseChangeEvent OnChange;
  // Whether OK is enabled for the new selection (accept starts true).
  TXcBrowseAcceptChangeEvent OnAcceptChange;
  // A typed name that is no folder; the dialog stays when canCloseDialog is
  // set false.
  TXcBrowseValidateFailedEvent OnValidateFailed;
  // Per-item filter while the shell fills the tree (doShow starts true).
  TXcBrowseShouldShowEvent OnShouldShow;
  // Which kinds of items a folder lists.
  TXcBrowseEnumFlagsEvent OnGetEnumFlags;
  // The shell's folder filter this dialog installs when either is assigned.
  IFolderFilter* AsFolderFilter();

  // The special folder the dialog is rooted at, or fdNoSpecialFolder for
  // RootDirectoryPath. Going back to fdNoSpecialFolder keeps the folder's
  // path as RootDirectoryPath.
  TFromDirectory RootDirectory() const { return FRootDirectory; }
  void SetRootDirectory(TFromDirectory v);
  // The root as a path; the special folder's path while one is set.
  // Writing it clears RootDirectory.
  std::string RootDirectoryPath() const;
  void SetRootDirectoryPath(const std::string& v);

  // Where the dialog appears (fpScreenCenter by default).
  TXcFolderPos Position = TXcFolderPos::fpScreenCenter;

  TOptionsDir Options() const { return FOptions; }
  // Options that need or exclude each other are made consistent: URLs
  // need files, the edit box and the new style; sharing and the usage hint
  // need the new style; the hint and the edit box (with what needs the
  // edit box: URLs, validation) exclude each other, the one just asked for
  // winning.
  void SetOptions(TOptionsDir options);

  // Shows the dialog modally, placed by Position, with Directory selected
  // when set. True with Directory set when the user picked a folder, false
  // when cancelled. Raises EXcException "Shell not compatible with
  // BrowseForFolder" for a shell older than 4; any later failure, an event
  // handler's included, closes the dialog and answers what was known so far.
  // The application's windows are disabled while it runs and enabled again
  // on every path.
  bool Execute();
  // The shell's display name of the chosen item after a successful Execute.
  const std::string& DisplayName() const { return FDisplayName; }
  void SetDirectory(const std::string& v) { FDirectory = v; }
  // The chosen folder's full path after a successful Execute; for a place
  // outside the file system ("My Computer") the shell's parsing name, such
  // as "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}".
  const std::string& Directory() const { return FDirectory; }

  // The text above the tree, as the shell gets it for these options.
  std::string TextAboveTree(TOptionsDir effective) const;
  // The shell's callback, with this dialog as its parameter.
  int Callback(HWND dialog, UINT msg, LPARAM param);

private:
  void UpdateStatus(const std::string& path);
  void AddHelpButton();
  // Places the dialog by Position.
  void PositionDialog();
  // The new-style dialog's window procedure: placed when first shown (its
  // size is final only then), the Help button kept at its distance from the
  // bottom edge as the user resizes it.
  void DialogWindowProc(TMessage& msg);
  WNDPROC FDialogProc = nullptr;
  WNDPROC FPreviousProc = nullptr;
  bool FPositioned = false;
  int FHelpDistance = 0;
  TOptionsDir FOptions = odStatusAvailable | odNewDialogStyle;
  TOptionsDir FEffective = 0;
  TFromDirectory FRootDirectory = fdNoSpecialFolder;
  std::string FRootDirectoryPath;
  std::string FDirectory;
  std::string FDisplayName;
  HWND FDialog = nullptr;
  HWND FHelpButton = nullptr;
  bool FFailed = false;
  class TFilter;
  std::unique_ptr<TFilter> FFilter;
};
