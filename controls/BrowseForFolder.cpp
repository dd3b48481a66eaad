// The folder browser over SHBrowseForFolder.
#include "controls/BrowseForFolder.h"

#include "controls/XcUtils.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
// Without shlwapi's colour functions, which our Graphics.h names too.
#define NO_SHLWAPI_GDI
#include <shlwapi.h>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

// The option bits are the shell's own flags.
static_assert(odOnlyDirectory == BIF_RETURNONLYFSDIRS && odStatusAvailable == BIF_STATUSTEXT &&
              odEditBox == BIF_EDITBOX && odNewDialogStyle == BIF_NEWDIALOGSTYLE && odUsageHint == BIF_UAHINT &&
              odNoNewButtonFolder == BIF_NONEWFOLDERBUTTON && odBrowseForComputer == BIF_BROWSEFORCOMPUTER &&
              odBrowseForPrinter == BIF_BROWSEFORPRINTER && odIncludeFiles == BIF_BROWSEINCLUDEFILES &&
              odShareable == BIF_SHAREABLE);

namespace {

struct TCallbackData {
  std::wstring Title;
  TXcFolderPos Position;
};

int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM, LPARAM data) noexcept {
  try {
    if (msg == BFFM_INITIALIZED) {
      const auto* d = reinterpret_cast<const TCallbackData*>(data);
      if (!d->Title.empty()) SetWindowTextW(wnd, d->Title.c_str());
      RECT client, work{}, owner{};
      GetClientRect(wnd, &client);
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      if (HWND o = GetWindow(wnd, GW_OWNER)) GetWindowRect(o, &owner);
      const TXcFolderFrame frame{GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME),
                                 GetSystemMetrics(SM_CYCAPTION)};
      TPoint at;
      if (XcFolderDialogPlace(d->Position, TRect{work.left, work.top, work.right, work.bottom},
                              TRect{owner.left, owner.top, owner.right, owner.bottom}, client.right - client.left,
                              client.bottom - client.top, frame, at))
        SetWindowPos(wnd, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } catch (...) {
    Application->HandleCurrentException();
  }
  return 0;
}

} // namespace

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

TXcBrowseForFolderDialog::TXcBrowseForFolderDialog(TComponent* owner) : TComponent(owner) {}

void TXcBrowseForFolderDialog::SetOptions(TXcBrowseForFolderOptions options) {
  const TXcBrowseForFolderOptions added = options & ~FOptions;
  // The target just asked for wins over the other one.
  if ((options & odBrowseForComputer) && (options & odBrowseForPrinter))
    options &= (added & odBrowseForPrinter) ? ~uint32_t(odBrowseForComputer) : ~uint32_t(odBrowseForPrinter);
  if (options & (odBrowseForComputer | odBrowseForPrinter)) options &= ~uint32_t(odOnlyDirectory | odIncludeFiles);
  if ((options & odUsageHint) && (options & odEditBox))
    options &= (added & odEditBox) ? ~uint32_t(odUsageHint) : ~uint32_t(odEditBox);
  if (options & odUsageHint) options |= odNewDialogStyle;
  FOptions = options;
}

bool TXcBrowseForFolderDialog::Execute() {
  if ((ShellVersion() >> 16) < 4) throw Exception("Shell not compatible with BrowseForFolder");
  // The new style hosts OLE controls and needs a single-threaded apartment.
  const HRESULT com = OleInitialize(nullptr);
  TCallbackData data{AnsiToWide(Title), Position};
  const std::wstring status = AnsiToWide(StatusText);
  wchar_t name[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = XcFolderDialogOwner(Owner());
  info.pszDisplayName = name;
  info.lpszTitle = status.empty() ? nullptr : status.c_str();
  info.ulFlags = FOptions;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&data);
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info);
  bool picked = false;
  if (pidl) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(pidl, path)) {
      FDirectory = WideToAnsi(path);
      picked = true;
    } else {
      // "My Computer", "Network" and the like have no path. The user did
      // choose something: hand back the shell's name for it, so that the
      // caller finds nothing there and can ask again, rather than take the
      // choice for a cancel.
      PWSTR name = nullptr;
      if (SUCCEEDED(SHGetNameFromIDList(pidl, SIGDN_DESKTOPABSOLUTEPARSING, &name)) && name) {
        FDirectory = WideToAnsi(name);
        CoTaskMemFree(name);
      } else {
        FDirectory.clear();
      }
      picked = true;
    }
    CoTaskMemFree(pidl);
  }
  if (SUCCEEDED(com)) OleUninitialize();
  return picked;
}
