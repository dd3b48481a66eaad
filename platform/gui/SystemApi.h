// System functions that some versions of Windows lack, bound by name once at
// first use. Each table's entries are null when the function (or its DLL) is
// absent, so callers test before calling and fall back otherwise. The DLLs
// stay loaded for the life of the process.
#pragma once

#include "platform/gui/Win.h"

#include <oleacc.h>
#include <usp10.h>
#include <uxtheme.h>

struct TUser32Api {
  decltype(&::MonitorFromPoint) MonitorFromPoint = nullptr;
  decltype(&::MonitorFromRect) MonitorFromRect = nullptr;
  decltype(&::MonitorFromWindow) MonitorFromWindow = nullptr;
  decltype(&::GetMonitorInfoA) GetMonitorInfoA = nullptr;
  // user32's TrackMouseEvent, else comctl32's "_TrackMouseEvent".
  decltype(&::TrackMouseEvent) TrackMouseEvent = nullptr;
  decltype(&::UpdateLayeredWindow) UpdateLayeredWindow = nullptr;
  decltype(&::SetLayeredWindowAttributes) SetLayeredWindowAttributes = nullptr;
  decltype(&::LockSetForegroundWindow) LockSetForegroundWindow = nullptr;
  decltype(&::NotifyWinEvent) NotifyWinEvent = nullptr;
};
const TUser32Api& User32Api();

// msimg32.
struct TMsImg32Api {
  decltype(&::AlphaBlend) AlphaBlend = nullptr;
  decltype(&::GradientFill) GradientFill = nullptr;
  decltype(&::TransparentBlt) TransparentBlt = nullptr;
};
const TMsImg32Api& MsImg32Api();

// kernel32: hiding the process from the task list, offered by old systems only.
struct TKernel32Api {
  DWORD(WINAPI* RegisterServiceProcess)(DWORD processId, DWORD type) = nullptr;
};
const TKernel32Api& Kernel32Api();

// ntdll: what Wine adds to it, present only when the program runs on Wine.
struct TNtDllApi {
  const char*(CDECL* wine_get_version)() = nullptr;
};
const TNtDllApi& NtDllApi();

// winmm: the menus' sounds and the multimedia clock of the trees' animations.
// Bound here rather than imported: no window the start shows asks for them,
// and loading the library with the program cost the start 5 ms under Wine.
struct TWinMMApi {
  BOOL(WINAPI* PlaySoundW)(LPCWSTR sound, HMODULE module, DWORD flags) = nullptr;
  DWORD(WINAPI* timeGetTime)() = nullptr;
  UINT(WINAPI* timeBeginPeriod)(UINT period) = nullptr;
  UINT(WINAPI* timeEndPeriod)(UINT period) = nullptr;
};
const TWinMMApi& WinMMApi();

// usp10, the system's shaping, for text whose marks the plain text calls
// leave beside their letters. Bound here rather than imported: the start
// draws no such text, and an import maps the library into every process
// at the address range a crash report's tests reserve for their code.
struct TUsp10Api {
  decltype(&::ScriptStringAnalyse) ScriptStringAnalyse = nullptr;
  decltype(&::ScriptStringOut) ScriptStringOut = nullptr;
  decltype(&::ScriptStringFree) ScriptStringFree = nullptr;
  decltype(&::ScriptString_pSize) ScriptString_pSize = nullptr;
  decltype(&::ScriptStringCPtoX) ScriptStringCPtoX = nullptr;
};
const TUsp10Api& Usp10Api();

// oleacc, for the accessibility objects of the command bars.
struct TOleAccApi {
  decltype(&::LresultFromObject) LresultFromObject = nullptr;
  decltype(&::AccessibleObjectFromWindow) AccessibleObjectFromWindow = nullptr;
};
const TOleAccApi& OleAccApi();

// The visual-style library ("uxtheme.dll"): every entry point the themes use.
struct TUxThemeApi {
  decltype(&::OpenThemeData) OpenThemeData = nullptr;
  decltype(&::CloseThemeData) CloseThemeData = nullptr;
  decltype(&::DrawThemeBackground) DrawThemeBackground = nullptr;
  decltype(&::DrawThemeText) DrawThemeText = nullptr;
  decltype(&::GetThemeBackgroundContentRect) GetThemeBackgroundContentRect = nullptr;
  decltype(&::GetThemePartSize) GetThemePartSize = nullptr;
  decltype(&::GetThemeTextExtent) GetThemeTextExtent = nullptr;
  decltype(&::GetThemeTextMetrics) GetThemeTextMetrics = nullptr;
  decltype(&::GetThemeBackgroundRegion) GetThemeBackgroundRegion = nullptr;
  decltype(&::HitTestThemeBackground) HitTestThemeBackground = nullptr;
  decltype(&::DrawThemeEdge) DrawThemeEdge = nullptr;
  decltype(&::DrawThemeIcon) DrawThemeIcon = nullptr;
  decltype(&::IsThemePartDefined) IsThemePartDefined = nullptr;
  decltype(&::IsThemeBackgroundPartiallyTransparent) IsThemeBackgroundPartiallyTransparent = nullptr;
  decltype(&::GetThemeColor) GetThemeColor = nullptr;
  decltype(&::GetThemeMetric) GetThemeMetric = nullptr;
  decltype(&::GetThemeString) GetThemeString = nullptr;
  decltype(&::GetThemeBool) GetThemeBool = nullptr;
  decltype(&::GetThemeInt) GetThemeInt = nullptr;
  decltype(&::GetThemeEnumValue) GetThemeEnumValue = nullptr;
  decltype(&::GetThemePosition) GetThemePosition = nullptr;
  decltype(&::GetThemeFont) GetThemeFont = nullptr;
  decltype(&::GetThemeRect) GetThemeRect = nullptr;
  decltype(&::GetThemeMargins) GetThemeMargins = nullptr;
  decltype(&::GetThemeIntList) GetThemeIntList = nullptr;
  decltype(&::GetThemePropertyOrigin) GetThemePropertyOrigin = nullptr;
  decltype(&::SetWindowTheme) SetWindowTheme = nullptr;
  decltype(&::GetThemeFilename) GetThemeFilename = nullptr;
  decltype(&::GetThemeSysColor) GetThemeSysColor = nullptr;
  decltype(&::GetThemeSysColorBrush) GetThemeSysColorBrush = nullptr;
  decltype(&::GetThemeSysBool) GetThemeSysBool = nullptr;
  decltype(&::GetThemeSysSize) GetThemeSysSize = nullptr;
  decltype(&::GetThemeSysFont) GetThemeSysFont = nullptr;
  decltype(&::GetThemeSysString) GetThemeSysString = nullptr;
  decltype(&::GetThemeSysInt) GetThemeSysInt = nullptr;
  decltype(&::IsThemeActive) IsThemeActive = nullptr;
  decltype(&::IsAppThemed) IsAppThemed = nullptr;
  decltype(&::GetWindowTheme) GetWindowTheme = nullptr;
  decltype(&::EnableThemeDialogTexture) EnableThemeDialogTexture = nullptr;
  decltype(&::IsThemeDialogTextureEnabled) IsThemeDialogTextureEnabled = nullptr;
  decltype(&::GetThemeAppProperties) GetThemeAppProperties = nullptr;
  decltype(&::SetThemeAppProperties) SetThemeAppProperties = nullptr;
  decltype(&::GetCurrentThemeName) GetCurrentThemeName = nullptr;
  decltype(&::GetThemeDocumentationProperty) GetThemeDocumentationProperty = nullptr;
  decltype(&::DrawThemeParentBackground) DrawThemeParentBackground = nullptr;
  decltype(&::EnableTheming) EnableTheming = nullptr;

  // Whether the library itself was found.
  bool Loaded = false;
};
// The bound table, or the one a TUxThemeApiOverride puts in force.
const TUxThemeApi& UxThemeApi();

// Puts another table in force while it lives (tests hand in one whose
// functions paint known colours, so that the visual-style paths run where
// the system has no visual style on). The holders of style data follow
// at the next theme change, which the test sends.
class TUxThemeApiOverride {
public:
  explicit TUxThemeApiOverride(const TUxThemeApi& api);
  ~TUxThemeApiOverride();
  TUxThemeApiOverride(const TUxThemeApiOverride&) = delete;
  TUxThemeApiOverride& operator=(const TUxThemeApiOverride&) = delete;

private:
  const TUxThemeApi* FPrevious;
};

// The DLLs below serve commands, dialogs and reports, never the start: they
// are bound when first asked for, so that the program's start does not load
// them (and the libraries they bring with them). Their structures are only
// named here, so that their headers' macros stay out of every user's way.
struct tagOFNW;
struct tagPDA;
struct tagPDW;
struct tagCHOOSECOLORW;

// comdlg32: the common dialogs.
struct TComDlg32Api {
  BOOL(WINAPI* GetOpenFileNameW)(tagOFNW* ofn) = nullptr;
  BOOL(WINAPI* GetSaveFileNameW)(tagOFNW* ofn) = nullptr;
  BOOL(WINAPI* PrintDlgW)(tagPDW* pd) = nullptr;
  BOOL(WINAPI* PrintDlgA)(tagPDA* pd) = nullptr;
  BOOL(WINAPI* ChooseColorW)(tagCHOOSECOLORW* cc) = nullptr;
};
const TComDlg32Api& ComDlg32Api();

struct _ITEMIDLIST;
struct _browseinfoW;
struct _NOTIFYICONDATAW;
struct IShellFolder;
struct IMalloc;

// shell32 (with the shell's own libraries it brings): opening documents and
// web pages, the tray icon, the folder browser and the shell's allocator.
// The name kinds of SHGetNameFromIDList are passed as their numbers.
struct TShell32Api {
  HINSTANCE(WINAPI* ShellExecuteW)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                                   INT show) = nullptr;
  BOOL(WINAPI* Shell_NotifyIconW)(DWORD message, _NOTIFYICONDATAW* data) = nullptr;
  _ITEMIDLIST*(WINAPI* SHBrowseForFolderW)(_browseinfoW* info) = nullptr;
  HRESULT(WINAPI* SHGetDesktopFolder)(IShellFolder** folder) = nullptr;
  HRESULT(WINAPI* SHGetMalloc)(IMalloc** malloc) = nullptr;
  HRESULT(WINAPI* SHGetNameFromIDList)(const _ITEMIDLIST* item, int kind, PWSTR* name) = nullptr;
  BOOL(WINAPI* SHGetPathFromIDListW)(const _ITEMIDLIST* item, LPWSTR path) = nullptr;
  HRESULT(WINAPI* SHGetSpecialFolderLocation)(HWND owner, int folder, _ITEMIDLIST** item) = nullptr;
  _ITEMIDLIST*(WINAPI* ILClone)(const _ITEMIDLIST* item) = nullptr;
};
const TShell32Api& Shell32Api();

struct _PRINTER_DEFAULTSW;

// winspool: the printers and their settings.
struct TWinSpoolApi {
  BOOL(WINAPI* EnumPrintersW)(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                              LPDWORD returned) = nullptr;
  BOOL(WINAPI* GetDefaultPrinterW)(LPWSTR buffer, LPDWORD size) = nullptr;
  BOOL(WINAPI* OpenPrinterW)(LPWSTR name, LPHANDLE printer, _PRINTER_DEFAULTSW* defaults) = nullptr;
  BOOL(WINAPI* ClosePrinter)(HANDLE printer) = nullptr;
  LONG(WINAPI* DocumentPropertiesW)(HWND owner, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in,
                                    DWORD mode) = nullptr;
};
const TWinSpoolApi& WinSpoolApi();

struct tagOLEUIOBJECTPROPSW;

// oledlg: the object properties dialog of embedded objects.
struct TOleDlgApi {
  UINT(WINAPI* OleUIObjectPropertiesW)(tagOLEUIOBJECTPROPSW* props) = nullptr;
};
const TOleDlgApi& OleDlgApi();

// The rich edit control's library, whose loading registers the control's
// window classes: "RICHED20.DLL", else the old "RICHED32.DLL" (Old), with
// no error box when neither is there (Module null). Loaded when first asked
// for and kept for the process: windows of its classes may outlive every
// control object (parked or being destroyed).
struct TRichEditDll {
  HMODULE Module = nullptr;
  bool Old = false;
};
const TRichEditDll& RichEditDll();

// oleaut32: the strings and variants of the accessibility objects.
struct TOleAutApi {
  decltype(&::SysAllocString) SysAllocString = nullptr;
  decltype(&::VariantInit) VariantInit = nullptr;
};
const TOleAutApi& OleAutApi();

// wininet: the update check's transfers. Handles are the library's own
// pointers; a port is a 16-bit number.
struct TWinInetApi {
  void*(WINAPI* InternetOpenA)(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags) = nullptr;
  void*(WINAPI* InternetConnectA)(void* internet, LPCSTR server, WORD port, LPCSTR userName, LPCSTR password,
                                  DWORD service, DWORD flags, DWORD_PTR context) = nullptr;
  void*(WINAPI* HttpOpenRequestA)(void* connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                                  LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) = nullptr;
  BOOL(WINAPI* HttpSendRequestA)(void* request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                                 DWORD optionalLength) = nullptr;
  BOOL(WINAPI* HttpQueryInfoA)(void* request, DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index) = nullptr;
  BOOL(WINAPI* InternetReadFile)(void* file, LPVOID buffer, DWORD toRead, LPDWORD read) = nullptr;
  BOOL(WINAPI* InternetSetOptionA)(void* internet, DWORD option, LPVOID buffer, DWORD length) = nullptr;
  BOOL(WINAPI* InternetCloseHandle)(void* internet) = nullptr;
};
const TWinInetApi& WinInetApi();

// bcrypt: the SHA-256 digest of a downloaded update. Handles are the
// library's own pointers; a status below 0 is a failure.
struct TBCryptApi {
  LONG(WINAPI* BCryptOpenAlgorithmProvider)(void** algorithm, LPCWSTR id, LPCWSTR implementation, ULONG flags) = nullptr;
  LONG(WINAPI* BCryptCloseAlgorithmProvider)(void* algorithm, ULONG flags) = nullptr;
  LONG(WINAPI* BCryptCreateHash)(void* algorithm, void** hash, PUCHAR object, ULONG objectLength, PUCHAR secret,
                                 ULONG secretLength, ULONG flags) = nullptr;
  LONG(WINAPI* BCryptHashData)(void* hash, PUCHAR input, ULONG length, ULONG flags) = nullptr;
  LONG(WINAPI* BCryptFinishHash)(void* hash, PUCHAR output, ULONG length, ULONG flags) = nullptr;
  LONG(WINAPI* BCryptDestroyHash)(void* hash) = nullptr;
};
const TBCryptApi& BCryptApi();

struct WSAData;
struct sockaddr;
struct hostent;
struct fd_set;
struct timeval;

// ws2_32: the sockets of the bug reports' mail. Loaded is true only when
// every entry was found.
struct TWinSockApi {
  int(WINAPI* WSAStartup)(WORD version, WSAData* data) = nullptr;
  int(WINAPI* WSACleanup)() = nullptr;
  UINT_PTR(WINAPI* socket)(int family, int type, int protocol) = nullptr;
  int(WINAPI* bind)(UINT_PTR s, const sockaddr* name, int length) = nullptr;
  int(WINAPI* connect)(UINT_PTR s, const sockaddr* name, int length) = nullptr;
  int(WINAPI* send)(UINT_PTR s, const char* data, int length, int flags) = nullptr;
  int(WINAPI* recv)(UINT_PTR s, char* data, int length, int flags) = nullptr;
  int(WINAPI* sendto)(UINT_PTR s, const char* data, int length, int flags, const sockaddr* to, int toLength) = nullptr;
  int(WINAPI* recvfrom)(UINT_PTR s, char* data, int length, int flags, sockaddr* from, int* fromLength) = nullptr;
  int(WINAPI* select)(int count, fd_set* read, fd_set* write, fd_set* failed, const timeval* timeout) = nullptr;
  int(WINAPI* closesocket)(UINT_PTR s) = nullptr;
  unsigned long(WINAPI* inet_addr)(const char* text) = nullptr;
  hostent*(WINAPI* gethostbyname)(const char* name) = nullptr;
  unsigned short(WINAPI* htons)(unsigned short value) = nullptr;
  bool Loaded = false;
};
const TWinSockApi& WinSockApi();

// wtsapi32: the remote session's client name in bug reports.
struct TWtsApi {
  BOOL(WINAPI* WTSQuerySessionInformationA)(HANDLE server, DWORD session, int infoClass, LPSTR* buffer,
                                            DWORD* bytes) = nullptr;
  void(WINAPI* WTSFreeMemory)(PVOID memory) = nullptr;
};
const TWtsApi& WtsApi();

// The address of name in the DLL file (loaded on first use, kept loaded);
// null when either is missing. For one-off bindings of the same kind.
FARPROC GetSystemProcAddress(const wchar_t* dll, const char* name);
// The same, only when something else has loaded the DLL already: null
// otherwise, and the DLL is not loaded by asking.
FARPROC GetLoadedSystemProcAddress(const wchar_t* dll, const char* name);

// The module of a system DLL (loaded on first use, kept loaded), for its
// resources (the shell's animation clips); null when it is missing.
HMODULE SystemResourceModule(const wchar_t* dll);
