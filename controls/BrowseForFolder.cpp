// The folder browser over SHBrowseForFolder.
#include "controls/BrowseForFolder.h"

#include "controls/XcPersistent.h"
#include "controls/XcUtils.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
// Without shlwapi's colour functions, which our Graphics.h names too.
#define NO_SHLWAPI_GDI
#include <shlwapi.h>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

// The option bits are the shell's own flags.
static_assert(odFileSystemDirectoryOnly == BIF_RETURNONLYFSDIRS && odNoBelowDomain == BIF_DONTGOBELOWDOMAIN &&
              odStatusAvailable == BIF_STATUSTEXT && odSystemAncestorsOnly == BIF_RETURNFSANCESTORS &&
              odEditBox == BIF_EDITBOX && odNewDialogStyle == BIF_NEWDIALOGSTYLE && odUsageHint == BIF_UAHINT &&
              odNoNewButtonFolder == BIF_NONEWFOLDERBUTTON && odBrowseForComputer == BIF_BROWSEFORCOMPUTER &&
              odOnlyPrinters == BIF_BROWSEFORPRINTER && odIncludeFiles == BIF_BROWSEINCLUDEFILES &&
              odShareable == BIF_SHAREABLE && odValidate == BIF_VALIDATE && odIncludeUrls == BIF_BROWSEINCLUDEURLS);

namespace {

// One hook serves the whole process, held in a function-local static so that it is built on first
// use and needs no start-up order. It is returned by reference: SetXcBrowseStepHook assigns
// through it and Step reads it.
std::function<void(TXcBrowseStep)>& StepHook() {
  static std::function<void(TXcBrowseStep)> hook;
  return hook;
}

// Does nothing while no hook is set; calling an empty std::function would throw
// std::bad_function_call.
void Step(TXcBrowseStep step) {
  if (StepHook()) StepHook()(step);
}

// The shell hands back the lParam that Execute stored, which is the dialog object itself. Being
// noexcept, it would end the program if an exception got out, so Callback catches everything
// before returning here.
int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data) noexcept {
  return reinterpret_cast<TXcBrowseForFolderDialog*>(data)->Callback(wnd, msg, param);
}

// Empty for a null item, a missing shell function, or an item with no file system path. Callers
// take the empty string to mean "no directory", not an error. The item list stays the caller's.
std::string PathOf(PCIDLIST_ABSOLUTE item) {
  wchar_t path[MAX_PATH] = {};
  const auto toPath = Shell32Api().SHGetPathFromIDListW;
  if (!item || !toPath || !toPath(item, path)) return {};
  return WideToAnsi(path);
}

} // namespace

namespace {

// Packs a version so that plain integer comparison orders it: V(4, 71) is 4 * 65536 + 71 = 262215,
// which is below V(4, 72) and V(5, 0).
constexpr uint32_t V(int major, int minor) { return (uint32_t(major) << 16) | uint32_t(minor); }

// Indexed directly by TFromDirectory, so the rows must stay in the order of that enumeration; a
// missing or swapped row would still compile. Each row holds the folder's Csidl, the lowest shell
// version, whether NT is required, whether FolderFunctionPath may stand in on an older system, and
// the folder to try instead.
const TXcSpecialFolderInfo SpecialFolders[XcSpecialFolderCount] = {
    {0, 0, false, false, fdNoSpecialFolder},           // fdNoSpecialFolder
    {0, 0, false, false, fdNoSpecialFolder},           // fdRootFolder
    {10, 0, false, false, fdNoSpecialFolder},          // fdRecycleBin
    {3, 0, false, false, fdNoSpecialFolder},           // fdControlPanel
    {0, 0, false, false, fdNoSpecialFolder},           // fdDesktop
    {16, 0, false, false, fdNoSpecialFolder},          // fdDesktopDirectory
    {17, 0, false, false, fdNoSpecialFolder},          // fdMyComputer
    {20, 0, false, false, fdNoSpecialFolder},          // fdFonts
    {19, 0, false, false, fdNoSpecialFolder},          // fdNetHood
    {18, 0, false, false, fdNoSpecialFolder},          // fdNetwork
    {5, 0, false, true, fdNoSpecialFolder},            // fdPersonal
    {4, 0, false, false, fdNoSpecialFolder},           // fdPrinters
    {2, 0, false, false, fdNoSpecialFolder},           // fdPrograms
    {8, 0, false, false, fdNoSpecialFolder},           // fdRecent
    {9, 0, false, false, fdNoSpecialFolder},           // fdSendTo
    {11, 0, false, false, fdNoSpecialFolder},          // fdStartMenu
    {7, 0, false, false, fdNoSpecialFolder},           // fdStartup
    {21, 0, false, false, fdNoSpecialFolder},          // fdTemplates
    {29, 0, false, false, fdNoSpecialFolder},          // fdStartUpNonLocalized
    {30, 0, true, false, fdNoSpecialFolder},           // fdCommonStartUpNonLocalized
    {46, 0, false, true, fdNoSpecialFolder},           // fdCommonDocuments
    {31, 0, true, false, fdNoSpecialFolder},           // fdCommonFavorites
    {23, 0, true, false, fdNoSpecialFolder},           // fdCommonPrograms
    {24, 0, true, false, fdNoSpecialFolder},           // fdCommonStartUp
    {45, 0, true, false, fdNoSpecialFolder},           // fdCommonTemplates
    {33, 0, false, true, fdNoSpecialFolder},           // fdCookies
    {6, 0, false, false, fdNoSpecialFolder},           // fdFavorites
    {34, 0, false, true, fdNoSpecialFolder},           // fdHistory
    {1, 0, false, false, fdNoSpecialFolder},           // fdInternet
    {13, 0, false, false, fdNoSpecialFolder},          // fdMyMusic
    {27, 0, false, false, fdNoSpecialFolder},          // fdPrinthood
    {49, 0, false, false, fdNoSpecialFolder},          // fdConnections
    {26, V(4, 71), false, true, fdNoSpecialFolder},    // fdAppData
    {32, V(4, 72), false, true, fdNoSpecialFolder},    // fdInternetCache
    {48, V(5, 0), false, true, fdNoSpecialFolder},     // fdAdminTools
    {47, V(5, 0), false, true, fdNoSpecialFolder},     // fdCommonAdminTools
    {35, V(5, 0), false, true, fdNoSpecialFolder},     // fdCommonAppData
    {28, V(5, 0), false, true, fdNoSpecialFolder},     // fdLocalAppData
    {39, V(5, 0), false, true, fdPersonal},            // fdMyPictures
    {40, V(5, 0), false, false, fdNoSpecialFolder},    // fdProfile
    {38, V(5, 0), false, true, fdNoSpecialFolder},     // fdProgramFiles
    {43, V(5, 0), true, true, fdNoSpecialFolder},      // fdProgramFilesCommon
    {37, V(5, 0), false, true, fdNoSpecialFolder},     // fdSystem
    {36, V(5, 0), false, true, fdNoSpecialFolder},     // fdWindows
    {59, V(6, 0), false, false, fdNoSpecialFolder},    // fdCDBurnArea
    {53, V(6, 0), false, false, fdCommonDocuments},    // fdCommonMusic
    {54, V(6, 0), false, false, fdCommonDocuments},    // fdCommonPictures
    {55, V(6, 0), false, false, fdCommonDocuments},    // fdCommonVideo
    {12, V(6, 0), false, false, fdPersonal},           // fdMyDocuments
    {14, V(6, 0), false, false, fdPersonal},           // fdMyVideo
    {62, V(6, 0), false, false, fdNoSpecialFolder},    // fdProfiles
    {56, V(6, 0), false, false, fdNoSpecialFolder},    // fdResources
    {57, V(6, 0), false, false, fdNoSpecialFolder},    // fdResourcesLocalized
    {58, V(6, 0), false, false, fdNoSpecialFolder},    // fdCommonOEMLinks
    {61, V(6, 0), false, false, fdNoSpecialFolder},    // fdComputersNearMe
};

// Both conditions must hold. fdProgramFilesCommon, for example, needs shell 5.0 and NT, so shell
// 6.0 without NT is still refused.
bool Supported(TFromDirectory value, uint32_t shell, bool nt) {
  const TXcSpecialFolderInfo& info = SpecialFolders[value];
  return shell >= info.MinShell && (!info.NTOnly || nt);
}

// The desktop's parsing name of an item list, freed here.
std::string ParsingNameAndFree(PIDLIST_ABSOLUTE item) {
  // Takes ownership of the item, so a caller must neither use nor free it afterwards. Any failure
  // gives an empty string, and the item is still freed.
  std::string result;
  PWSTR name = nullptr;
  const auto nameOf = Shell32Api().SHGetNameFromIDList;
  if (item && nameOf && SUCCEEDED(nameOf(item, SIGDN_DESKTOPABSOLUTEPARSING, &name)) && name) {
    result = WideToAnsi(name);
    CoTaskMemFree(name);
  }
  if (item) CoTaskMemFree(item);
  return result;
}

// The path's item list through the desktop folder; null for an empty path
// or a failure.
PIDLIST_ABSOLUTE ItemOfPath(const std::string& path) {
  if (path.empty()) return nullptr;
  IShellFolder* desktop = nullptr;
  const auto desktopFolder = Shell32Api().SHGetDesktopFolder;
  if (!desktopFolder || FAILED(desktopFolder(&desktop)) || !desktop) return nullptr;
  // ParseDisplayName takes a writable string, hence the local wide copy and not a pointer into the
  // argument.
  std::wstring wide = AnsiToWide(path);
  PIDLIST_RELATIVE item = nullptr;
  const HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &item, nullptr);
  desktop->Release();
  // An item list relative to the desktop is also an absolute one, because the desktop is the root
  // of the shell's namespace; that is what makes the cast valid. The caller frees the result with
  // CoTaskMemFree.
  return SUCCEEDED(hr) ? static_cast<PIDLIST_ABSOLUTE>(item) : nullptr;
}

// SHFolder.dll's path function, only when that library is already loaded.
std::string FolderFunctionPath(int csidl) {
  using TGetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  auto f = reinterpret_cast<TGetFolderPath>(
      reinterpret_cast<void*>(GetLoadedSystemProcAddress(L"shfolder.dll", "SHGetFolderPathA")));
  // SHGetFolderPathA has no size argument and expects room for MAX_PATH characters, so the buffer
  // must not be made smaller.
  char path[MAX_PATH] = {};
  if (!f || FAILED(f(nullptr, csidl, nullptr, 0, path))) return {};
  return path;
}

// GetVersion sets its top bit on the Windows 9x line and leaves it clear on NT.
bool WindowsNT() { return (GetVersion() & 0x80000000u) == 0; }

// A special folder's item list; null when the shell has none.
PIDLIST_ABSOLUTE SpecialFolderLocation(int csidl) {
  // On success the caller owns the item list and must free it with CoTaskMemFree.
  const auto location = Shell32Api().SHGetSpecialFolderLocation;
  PIDLIST_ABSOLUTE item = nullptr;
  if (!location || FAILED(location(nullptr, csidl, &item))) return nullptr;
  return item;
}

// The root's item list for a special folder; null means the desktop.
PIDLIST_ABSOLUTE SpecialFolderItem(TFromDirectory value) {
  // The resolved folder may differ from the one asked for, so the Csidl must be read from r.Value
  // and not from value.
  const TXcResolvedFolder r = XcResolveSpecialFolder(value, ShellVersion(), WindowsNT());
  if (r.UsePathFunction) return ItemOfPath(FolderFunctionPath(SpecialFolders[r.Value].Csidl));
  const int csidl = SpecialFolders[r.Value].Csidl;
  // Rows with Csidl 0 (none, root and desktop) all end here, and the null makes the shell start at
  // the desktop.
  if (csidl == 0) return nullptr;
  return SpecialFolderLocation(csidl);
}

} // namespace

const TXcSpecialFolderInfo& XcSpecialFolder(TFromDirectory value) { return SpecialFolders[value]; }

// Follows the Fallback chain until a folder is supported, has a path function, or the chain ends.
// With shell 5.0, fdMyVideo (needs 6.0) falls back to fdPersonal, which is supported: {fdPersonal,
// false}. With shell 4.70, fdAppData (needs 4.71) stops at once because it has a path function:
// {fdAppData, true}. The loop relies on every chain in the table ending at fdNoSpecialFolder or at
// such a folder, so a new row must not create a cycle.
TXcResolvedFolder XcResolveSpecialFolder(TFromDirectory value, uint32_t shell, bool nt) {
  while (value != fdNoSpecialFolder && !SpecialFolders[value].PathFunction && !Supported(value, shell, nt))
    value = SpecialFolders[value].Fallback;
  const bool direct = value == fdNoSpecialFolder || Supported(value, shell, nt);
  return {value, !direct};
}

std::string XcSpecialFolderPath(TFromDirectory value) {
  const TXcResolvedFolder r = XcResolveSpecialFolder(value, ShellVersion(), WindowsNT());
  if (r.UsePathFunction) return FolderFunctionPath(SpecialFolders[r.Value].Csidl);
  const int csidl = SpecialFolders[r.Value].Csidl;
  // Unlike SpecialFolderItem, which answers null for Csidl 0, this asks the shell for a real
  // desktop item, since a name can only be read from an item.
  return ParsingNameAndFree(SpecialFolderLocation(csidl == 0 ? CSIDL_DESKTOP : csidl));
}

// Replaces the previous hook for all dialogs; an empty function switches the reporting off.
void SetXcBrowseStepHook(std::function<void(TXcBrowseStep)> hook) { StepHook() = std::move(hook); }

// The size w by h is the client size, so the right and bottom positions subtract the frame and
// caption as well. For a work area of 1920 by 1040, a 320 by 400 dialog and a frame of 3, 3 and
// caption 22, right is 1920 - 320 - 3 = 1597, bottom is 1040 - 400 - 22 - 3 = 615, and the screen
// centre is (800, 320). False means "leave the dialog where it is", and then the point is not
// written.
bool XcFolderDialogPlace(TXcFolderPos position, const TRect& a, const TRect& o, int w, int h,
                         const TXcFolderFrame& frame, TPoint& at) {
  const int right = a.Right - w - frame.DlgFrameX;
  const int bottom = a.Bottom - h - frame.Caption - frame.DlgFrameY;
  switch (position) {
    case TXcFolderPos::fpDefault: return false;
    case TXcFolderPos::fpScreenCenter: at = {a.Left + (a.Width() - w) / 2, a.Top + (a.Height() - h) / 2}; return true;
    case TXcFolderPos::fpFormCenter: at = {o.Left + (o.Width() - w) / 2, o.Top + (o.Height() - h) / 2}; return true;
    case TXcFolderPos::fpTopLeft: at = {a.Left, a.Top}; return true;
    case TXcFolderPos::fpTopRight: at = {right, a.Top}; return true;
    case TXcFolderPos::fpBottomLeft: at = {a.Left, bottom}; return true;
    case TXcFolderPos::fpBottomRight: at = {right, bottom}; return true;
  }
  return false;
}

// Tries the owner control's form first, then the control's own window, then the active form, and
// last whatever window is in the foreground. A null or non-visual owner fails the cast and goes
// straight to the last two.
HWND XcFolderDialogOwner(TComponent* owner) {
  if (auto* control = dynamic_cast<TControl*>(owner)) {
    if (TCustomForm* form = GetParentForm(control)) return form->Handle();
    // A control on no form has a window only when hosted by a foreign one.
    if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->HandleAllocated())
      return windowed->Handle();
  }
  if (TCustomForm* active = Screen->ActiveCustomForm()) return active->Handle();
  return GetForegroundWindow();
}

// The shell's folder filter, living as long as the dialog (not counted).
class TXcBrowseForFolderDialog::TFilter : public IFolderFilter {
public:
  explicit TFilter(TXcBrowseForFolderDialog& dialog) : FDialog(dialog) {}
  virtual ~TFilter() = default;
  // No reference is added for the pointer handed out, which matches AddRef and Release below: the
  // dialog object alone owns the filter, and a count reaching zero must never delete it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
    if (!obj) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFolderFilter)) {
      *obj = static_cast<IFolderFilter*>(this);
      return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // S_OK shows the item and S_FALSE hides it; without a handler everything is shown. Exceptions
  // turn into a failure code because they must not unwind through the shell's COM call.
  HRESULT STDMETHODCALLTYPE ShouldShow(IShellFolder* folder, PCIDLIST_ABSOLUTE, PCUITEMID_CHILD item) override {
    try {
      bool show = true;
      if (FDialog.OnShouldShow) FDialog.OnShouldShow(&FDialog, NameIn(folder, item), show);
      return show ? S_OK : S_FALSE;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
  HRESULT STDMETHODCALLTYPE GetEnumFlags(IShellFolder*, PCIDLIST_ABSOLUTE folderItem, HWND*, DWORD* flags) override {
    try {
      if (!flags) return E_UNEXPECTED;
      // Only these bits are offered to the handler and accepted back; any other bit, whether from
      // the shell or from the handler, is cleared.
      constexpr TXcBrowsableObjectClasses all =
          ocFolders | ocNonFolders | ocIncludeHidden | ocInitOnFirstNext | ocNetPrinterSrch | ocSharable | ocStorage;
      TXcBrowsableObjectClasses classes = *flags & all;
      std::string name;
      const auto clone = Shell32Api().ILClone;
      // The item list belongs to the shell, while ParsingNameAndFree frees what it is given, so it
      // gets a clone.
      if (folderItem && clone) name = ParsingNameAndFree(clone(folderItem));
      if (FDialog.OnGetEnumFlags) FDialog.OnGetEnumFlags(&FDialog, name, classes);
      *flags = classes & all;
      return S_OK;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

private:
  static std::string NameIn(IShellFolder* folder, PCUITEMID_CHILD item) {
    if (!folder || !item) return {};
    STRRET ret{};
    if (FAILED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &ret))) return {};
    // The three forms the shell may answer in.
    switch (ret.uType) {
    // The shell allocated this string and leaves freeing it to the receiver.
    case STRRET_WSTR: {
      if (!ret.pOleStr) return {};
      std::string name = WideToAnsi(ret.pOleStr);
      CoTaskMemFree(ret.pOleStr);
      return name;
    }
    // Here the name lies inside the item itself, uOffset bytes from its start, so it is valid only
    // as long as the item and is copied at once.
    case STRRET_OFFSET: return std::string(reinterpret_cast<const char*>(item) + ret.uOffset);
    case STRRET_CSTR: return std::string(ret.cStr);
    }
    return {};
  }
  TXcBrowseForFolderDialog& FDialog;
};

TXcBrowseForFolderDialog::TXcBrowseForFolderDialog(TComponent* owner)
    : TComponent(owner), FFilter(std::make_unique<TFilter>(*this)) {
  // Binds a plain window procedure to this object. Callback installs it in the new-style dialog,
  // and the destructor frees it, so no window may still be using it by then.
  FDialogProc = MakeWindowProcedure(
      XcWindowMethod<TXcBrowseForFolderDialog, &TXcBrowseForFolderDialog::DialogWindowProc>(this));
}

TXcBrowseForFolderDialog::~TXcBrowseForFolderDialog() { FreeWindowProcedure(FDialogProc); }

IFolderFilter* TXcBrowseForFolderDialog::AsFolderFilter() { return FFilter.get(); }

// Keeps dependent flags consistent by looking at what the caller just switched on or off, so the
// latest change wins over older settings. Adding odIncludeUrls to an empty set also brings in
// odIncludeFiles, odEditBox and odNewDialogStyle. Removing odEditBox from that set then takes
// odIncludeUrls away too and leaves odIncludeFiles with odNewDialogStyle.
void TXcBrowseForFolderDialog::SetOptions(TOptionsDir options) {
  if (options == FOptions) return;
  // Both differences are taken before any adjustment, so flags added or dropped below do not set
  // off further rules through them.
  const TOptionsDir added = options & ~FOptions;
  const TOptionsDir removed = FOptions & ~options;
  const auto add = [&options](TOptionsDir o) { options |= o; };
  const auto drop = [&options](TOptionsDir o) { options &= ~o; };
  if (added & odIncludeUrls) add(odIncludeFiles | odEditBox | odNewDialogStyle);
  if (added & odShareable) add(odNewDialogStyle);
  if (added & odUsageHint) {
    add(odNewDialogStyle);
    drop(odEditBox);
  }
  if (added & odValidate) add(odEditBox);
  if (added & odEditBox) drop(odUsageHint);
  if (removed & odEditBox) drop(odIncludeUrls | odValidate);
  if (removed & odNewDialogStyle) drop(odIncludeUrls | odShareable | odUsageHint);
  if (removed & odIncludeFiles) drop(odIncludeUrls);
  // This looks at the adjusted set, not at the differences, and so catches side effects of the
  // rules above. When odUsageHint is added to a set with odEditBox and odValidate, the edit box
  // was dropped earlier and odValidate goes here.
  if (options & odEditBox) drop(odUsageHint);
  else drop(odIncludeUrls | odValidate);
  if (options & odUsageHint) drop(odEditBox | odValidate);
  FOptions = options;
}

void TXcBrowseForFolderDialog::SetRootDirectory(TFromDirectory v) {
  if (v == FRootDirectory) return;
  // Leaving a special folder keeps its current path as the explicit root, so RootDirectoryPath
  // answers the same before and after. It must run before FRootDirectory is overwritten.
  if (v == fdNoSpecialFolder) FRootDirectoryPath = XcSpecialFolderPath(FRootDirectory);
  FRootDirectory = v;
}

std::string TXcBrowseForFolderDialog::RootDirectoryPath() const {
  return FRootDirectory == fdNoSpecialFolder ? FRootDirectoryPath : XcSpecialFolderPath(FRootDirectory);
}

// Also ends any special folder setting, since the path counts only under fdNoSpecialFolder. With
// an empty path, Execute gets a null root and the tree starts at the desktop.
void TXcBrowseForFolderDialog::SetRootDirectoryPath(const std::string& v) {
  FRootDirectoryPath = v;
  FRootDirectory = fdNoSpecialFolder;
}

// Strips what the running shell is too old for, working on a copy so that the stored options
// survive. With shell 4.72 the first two tests clear their flags, while odIncludeFiles, odEditBox
// and odValidate stay because 4.72 is not below 4.71.
TOptionsDir XcEffectiveBrowseOptions(TOptionsDir options, uint32_t shell) {
  if (shell < (6u << 16)) options &= ~uint32_t(odUsageHint | odNoNewButtonFolder);
  if (shell < (5u << 16)) options &= ~uint32_t(odIncludeUrls | odNewDialogStyle | odShareable);
  if (shell < ((4u << 16) | 71)) options &= ~uint32_t(odIncludeFiles | odEditBox | odValidate);
  return options;
}

// Takes the effective options and not FOptions: on a shell too old for the new style, the status
// line is there and the title stands alone. Title "Pick" and status "Ready" otherwise give the two
// joined by a carriage return.
std::string TXcBrowseForFolderDialog::TextAboveTree(TOptionsDir effective) const {
  // The new dialog style has no status line: the status text goes above the tree.
  if (!(effective & odNewDialogStyle) || StatusText.empty()) return Title;
  return Title.empty() ? StatusText : Title + "\r" + StatusText;
}

void TXcBrowseForFolderDialog::UpdateStatus(const std::string& path) {
  // Needs a live dialog with a status line; with the new style the text was already put above the
  // tree by TextAboveTree.
  if (!(FEffective & odStatusAvailable) || (FEffective & odNewDialogStyle) || !FDialog) return;
  // A fixed StatusText wins over the path and is sent as it is. Only the path is shortened, and
  // only when the status control is found.
  std::string text = StatusText;
  if (text.empty()) {
    text = path;
    constexpr int StatusControlId = 14147;
    if (HWND status = GetDlgItem(FDialog, StatusControlId)) {
      RECT dialog{}, line{};
      GetClientRect(FDialog, &dialog);
      GetWindowRect(status, &line);
      MapWindowPoints(nullptr, FDialog, reinterpret_cast<POINT*>(&line), 2);
      // Measured on the screen, in the font a canvas starts with.
      TCanvas screen;
      HDC screenDC = GetDC(nullptr);
      screen.SetHandle(screenDC);
      try {
        // The line's left edge, now in client coordinates, is taken as the margin on both sides:
        // with a 320 wide client area and a left edge of 12, the path gets 320 - 24 - 8 = 288
        // pixels.
        text = FitPathToWidth(path, &screen, (dialog.right - dialog.left) - 2 * line.left - 8);
      } catch (...) {
        screen.SetHandle(nullptr);
        ReleaseDC(nullptr, screenDC);
        throw;
      }
      // The canvas must let go of the handle before the screen DC is released; the catch above
      // keeps the same order.
      screen.SetHandle(nullptr);
      ReleaseDC(nullptr, screenDC);
    }
  }
  const std::wstring wide = AnsiToWide(text);
  SendMessageW(FDialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Copies the size and top edge of the first button found in the dialog, so it must run once the
// shell has created its controls. Without such a button, or if creation fails, FHelpButton stays
// null and the resizing code skips it.
void TXcBrowseForFolderDialog::AddHelpButton() {
  HWND first = FindWindowExW(FDialog, nullptr, L"BUTTON", nullptr);
  if (!first) return;
  RECT r{};
  GetWindowRect(first, &r);
  MapWindowPoints(nullptr, FDialog, reinterpret_cast<POINT*>(&r), 2);
  FHelpButton = CreateWindowExW(0, L"BUTTON", L"&Help", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 12, r.top,
                                r.right - r.left, r.bottom - r.top, FDialog, reinterpret_cast<HMENU>(0xFFFF),
                                GetModuleHandleW(nullptr), nullptr);
  if (!FHelpButton) return;
  RECT client{};
  GetClientRect(FDialog, &client);
  // Distance from the button's top to the client bottom, used on WM_SIZE to keep the button at the
  // lower edge. With a client height of 300 and a top of 265 it is 35, so growing to 400 moves the
  // top to 365.
  FHelpDistance = client.bottom - r.top;
  SendMessageW(FHelpButton, WM_SETFONT, SendMessageW(FDialog, WM_GETFONT, 0, 0), FALSE);
  UpdateWindow(FDialog);
}

// Measures the client area as it is now, so the dialog must have its final size when this is
// called. Only the position changes; size, stacking order and activation are left alone.
void TXcBrowseForFolderDialog::PositionDialog() {
  RECT client, work{}, owner{};
  GetClientRect(FDialog, &client);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (HWND o = GetWindow(FDialog, GW_OWNER)) GetWindowRect(o, &owner);
  const TXcFolderFrame frame{GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME),
                             GetSystemMetrics(SM_CYCAPTION)};
  TPoint at;
  if (XcFolderDialogPlace(Position, TRect{work.left, work.top, work.right, work.bottom},
                          TRect{owner.left, owner.top, owner.right, owner.bottom}, client.right - client.left,
                          client.bottom - client.top, frame, at))
    SetWindowPos(FDialog, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TXcBrowseForFolderDialog::DialogWindowProc(TMessage& msg) {
  // Local copies, because WM_NCDESTROY clears FPreviousProc and the message still has to be passed
  // on afterwards.
  HWND wnd = FDialog;
  WNDPROC previous = FPreviousProc;
  if (!wnd || !previous) {
    msg.Result = 0;
    return;
  }
  // Records whether the shell's procedure has seen the message, so that it is called once whether
  // a case forwards early, does not forward, or throws before forwarding.
  bool passed = false;
  auto passOn = [&] {
    passed = true;
    msg.Result = CallWindowProcW(previous, wnd, msg.Msg, msg.WParam, msg.LParam);
  };
  try {
    switch (msg.Msg) {
    case WM_SHOWWINDOW:
      // A new-style dialog is placed at its first showing; the flag keeps later showings from
      // moving it back after the user dragged it.
      if (!FPositioned) {
        FPositioned = true;
        PositionDialog();
      }
      break;
    case WM_SIZE:
      // The shell's own layout runs first and the help button is moved afterwards, to the new
      // height given in the high word of LParam.
      passOn();
      if (FHelpButton) {
        RECT r{};
        GetWindowRect(FHelpButton, &r);
        MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(FHelpButton, nullptr, r.left, static_cast<short>(HIWORD(msg.LParam)) - FHelpDistance, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    case WM_NCDESTROY:
      // The window goes: it gets its own procedure back for its last message.
      SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      FPreviousProc = nullptr;
      break;
    default:
      break;
    }
  } catch (const std::exception& e) {
    Application->HandleException(e);
  } catch (...) {
  }
  if (!passed) passOn();
}

int TXcBrowseForFolderDialog::Callback(HWND wnd, UINT msg, LPARAM param) {
  // Stored on each call because UpdateStatus, AddHelpButton, PositionDialog and DialogWindowProc
  // all work on FDialog.
  FDialog = wnd;
  try {
    switch (msg) {
    case BFFM_INITIALIZED: {
      // The old style is placed right here. For the new style the flag stays false and the window
      // is subclassed, so that DialogWindowProc places it when it is shown.
      FPositioned = !(FEffective & odNewDialogStyle);
      if (FPositioned) PositionDialog();
      else if (FDialogProc)
        FPreviousProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDialogProc)));
      if (HelpContext != 0) AddHelpButton();
      if (!FDirectory.empty()) {
        const std::wstring wide = AnsiToWide(FDirectory);
        // TRUE says that the parameter is a path string and not an item list.
        SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
      }
      UpdateStatus(FDirectory);
      Step(TXcBrowseStep::Initialized);
      // Called last, so the handler finds the dialog with its help button, starting directory and
      // status text already set.
      if (OnInitialized) OnInitialized(this);
      break;
    }
    case BFFM_SELCHANGED: {
      const std::string path = PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(param));
      Step(TXcBrowseStep::SelectionChanged);
      // The OK button is touched only when a handler exists; otherwise the shell's own choice
      // stands. The handler starts from "accepted" and has to refuse explicitly.
      if (OnAcceptChange) {
        bool accept = true;
        OnAcceptChange(this, path, accept);
        SendMessageW(wnd, BFFM_ENABLEOK, 0, accept);
      }
      UpdateStatus(path);
      if (OnChange) OnChange(this, path);
      break;
    }
    case BFFM_IUNKNOWN: {
      // The filter is installed only if one of its two events is in use; otherwise the shell lists
      // its items unfiltered.
      if (!OnShouldShow && !OnGetEnumFlags) break;
      auto* unknown = reinterpret_cast<IUnknown*>(param);
      IFolderFilterSite* site = nullptr;
      if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IFolderFilterSite, reinterpret_cast<void**>(&site))) && site) {
        site->SetFilter(static_cast<IFolderFilter*>(FFilter.get()));
        // Gives back the reference QueryInterface added. The filter itself stays owned by this
        // object.
        site->Release();
      }
      break;
    }
    case BFFM_VALIDATEFAILEDA:
    case BFFM_VALIDATEFAILEDW: {
      // For this message, 0 lets the dialog close and 1 keeps it open, so without a handler an
      // invalid name closes it.
      if (!OnValidateFailed) return 0;
      const std::string text = msg == BFFM_VALIDATEFAILEDW ? WideToAnsi(reinterpret_cast<const wchar_t*>(param))
                                                           : std::string(reinterpret_cast<const char*>(param));
      bool canClose = true;
      OnValidateFailed(this, text, canClose);
      return canClose ? 0 : 1;
    }
    }
  } catch (...) {
    // Nothing may cross the shell's frames: the dialog closes as cancelled.
    FFailed = true;
    // Posted and not sent, so the dialog handles the cancel only after this callback has returned.
    // FFailed makes Execute discard a choice even if the shell still returns one.
    PostMessageW(wnd, WM_COMMAND, IDCANCEL, 0);
  }
  return 0;
}

// Returns true only for a completed choice. On cancel or failure before the choice is stored,
// FDirectory keeps its old value, which also preselects the tree next time.
bool TXcBrowseForFolderDialog::Execute() {
  // Thrown outside the try block, so this one error does reach the caller, unlike those raised
  // further down.
  if ((ShellVersion() >> 16) < 4) throw EXcException("Shell not compatible with BrowseForFolder");
  FEffective = XcEffectiveBrowseOptions(FOptions, ShellVersion());
  FFailed = false;
  FDialog = nullptr;
  FHelpButton = nullptr;
  bool picked = false;
  PIDLIST_ABSOLUTE root = nullptr;
  // The new style hosts OLE controls and needs a single-threaded apartment.
  const HRESULT com = (FEffective & odNewDialogStyle) ? OleInitialize(nullptr) : E_FAIL;
  try {
    // Lives until the end of the try block and so spans the whole shell call; it is destroyed on
    // the normal way out and on an exception alike.
    TModalDisabledForms disabled(nullptr, XcFolderDialogOwner(Owner()));
    // The title pointer in info refers to this string and the display name pointer to the buffer
    // below, so both must outlive the call to browse.
    const std::wstring above = AnsiToWide(TextAboveTree(FEffective));
    Step(TXcBrowseStep::ResolveRoot);
    root = FRootDirectory != fdNoSpecialFolder ? SpecialFolderItem(FRootDirectory) : ItemOfPath(FRootDirectoryPath);
    Step(TXcBrowseStep::ReleasePrevious);
    wchar_t name[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = XcFolderDialogOwner(Owner());
    info.pidlRoot = root;
    info.pszDisplayName = name;
    info.lpszTitle = above.empty() ? nullptr : above.c_str();
    info.ulFlags = XcBrowseShellFlags(FEffective);
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(this);
    Step(TXcBrowseStep::ShellDialog);
    const auto browse = Shell32Api().SHBrowseForFolderW;
    // A missing shell function counts as a cancel.
    PIDLIST_ABSOLUTE pidl = browse ? browse(&info) : nullptr;
    if (pidl && !FFailed) {
      try {
        Step(TXcBrowseStep::ReadChoice);
        std::string path = PathOf(pidl);
        if (path.empty()) {
          // "My Computer", "Network" and the like have no path. The user did
          // choose something: hand back the shell's name for it, so that the
          // caller finds nothing there and can ask again, rather than take the
          // choice for a cancel.
          PWSTR shellName = nullptr;
          const auto nameOf = Shell32Api().SHGetNameFromIDList;
          if (nameOf && SUCCEEDED(nameOf(pidl, SIGDN_DESKTOPABSOLUTEPARSING, &shellName)) && shellName) {
            path = WideToAnsi(shellName);
            CoTaskMemFree(shellName);
          }
        }
        FDirectory = path;
        FDisplayName = WideToAnsi(name);
        picked = true;
      } catch (...) {
        // The rethrow skips the normal release below, so the item is freed here first.
        CoTaskMemFree(pidl);
        throw;
      }
    }
    if (pidl) CoTaskMemFree(pidl);
  } catch (...) {
    // Swallowed: the caller gets what was known so far.
  }
  // Null when the root is the desktop or could not be resolved. This runs after the catch, so the
  // root is freed on every way through.
  if (root) CoTaskMemFree(root);
  // Balances only a successful OleInitialize. For the old style, com was preset to E_FAIL, so
  // nothing is undone that was not begun.
  if (SUCCEEDED(com)) OleUninitialize();
  FDialog = nullptr;
  FHelpButton = nullptr;
  return picked;
}
