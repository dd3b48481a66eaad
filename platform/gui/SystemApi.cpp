// Binding of optional system functions by name, once per process.
#include "platform/gui/SystemApi.h"

namespace {

// Prefers the copy already mapped and loads the DLL only when there is none. GetModuleHandleW adds
// no reference while LoadLibraryW adds one, so a caller cannot tell whether it owns a reference
// and must not pass the result to FreeLibrary. Null when both calls fail.
HMODULE SystemModule(const wchar_t* dll) {
  HMODULE module = GetModuleHandleW(dll);
  return module ? module : LoadLibraryW(dll);
}

// Assigns the address of name to slot, typed as the slot is; leaves it null
// when module or name is missing.
template <class F>
void Bind(HMODULE module, F& slot, const char* name) {
  // F comes from the slot, so nothing checks the declared signature against the real export: a
  // wrong declaration compiles and fails only when called. The step through void* keeps compilers
  // from warning about a cast between unrelated function types.
  slot = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

// Nothing is cached: each call repeats the module and name lookups, and the caller casts the
// result to the real signature.
FARPROC GetSystemProcAddress(const wchar_t* dll, const char* name) {
  HMODULE module = SystemModule(dll);
  return module ? GetProcAddress(module, name) : nullptr;
}

// Takes no reference on the module, so the address holds only while whoever loaded the DLL keeps
// it loaded.
FARPROC GetLoadedSystemProcAddress(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  return module ? GetProcAddress(module, name) : nullptr;
}

// One spelling serves as both field and export name: LEXARO_BIND(user32, a, NotifyWinEvent)
// becomes Bind(user32, a.NotifyWinEvent, "NotifyWinEvent"). A field must therefore match the
// export exactly, with its A or W suffix.
#define LEXARO_BIND(module, api, name) Bind(module, api.name, #name)

// The pattern of the tables below: the lambda fills a local table, and the function's static is
// initialised from it once, even when several threads make the first call together. A failed
// lookup is kept too, so a DLL that turns up later is not noticed.
const TUser32Api& User32Api() {
  static const TUser32Api api = [] {
    TUser32Api a;
    HMODULE user32 = SystemModule(L"user32.dll");
    LEXARO_BIND(user32, a, MonitorFromPoint);
    LEXARO_BIND(user32, a, MonitorFromRect);
    LEXARO_BIND(user32, a, MonitorFromWindow);
    LEXARO_BIND(user32, a, GetMonitorInfoA);
    LEXARO_BIND(user32, a, TrackMouseEvent);
    // Bound without the macro because the export's leading underscore differs from the field name.
    // comctl32 is looked up only when user32 lacks the function; if both fail the slot stays null.
    if (!a.TrackMouseEvent) Bind(SystemModule(L"comctl32.dll"), a.TrackMouseEvent, "_TrackMouseEvent");
    LEXARO_BIND(user32, a, UpdateLayeredWindow);
    LEXARO_BIND(user32, a, SetLayeredWindowAttributes);
    LEXARO_BIND(user32, a, LockSetForegroundWindow);
    LEXARO_BIND(user32, a, NotifyWinEvent);
    return a;
  }();
  return api;
}

const TMsImg32Api& MsImg32Api() {
  static const TMsImg32Api api = [] {
    TMsImg32Api a;
    HMODULE msimg32 = SystemModule(L"msimg32.dll");
    LEXARO_BIND(msimg32, a, AlphaBlend);
    LEXARO_BIND(msimg32, a, GradientFill);
    LEXARO_BIND(msimg32, a, TransparentBlt);
    return a;
  }();
  return api;
}

const TKernel32Api& Kernel32Api() {
  static const TKernel32Api api = [] {
    TKernel32Api a;
    // kernel32 is mapped in every Windows process, so this loads nothing and only the name lookup
    // decides whether the slot is set.
    LEXARO_BIND(SystemModule(L"kernel32.dll"), a, RegisterServiceProcess);
    return a;
  }();
  return api;
}

const TNtDllApi& NtDllApi() {
  static const TNtDllApi api = [] {
    TNtDllApi a;
    LEXARO_BIND(SystemModule(L"ntdll.dll"), a, wine_get_version);
    return a;
  }();
  return api;
}

const TOleAccApi& OleAccApi() {
  static const TOleAccApi api = [] {
    TOleAccApi a;
    HMODULE oleacc = SystemModule(L"oleacc.dll");
    LEXARO_BIND(oleacc, a, LresultFromObject);
    LEXARO_BIND(oleacc, a, AccessibleObjectFromWindow);
    return a;
  }();
  return api;
}

const TWinMMApi& WinMMApi() {
  static const TWinMMApi api = [] {
    TWinMMApi a;
    HMODULE winmm = SystemModule(L"winmm.dll");
    LEXARO_BIND(winmm, a, PlaySoundW);
    LEXARO_BIND(winmm, a, timeGetTime);
    // A caller that raises the timer resolution with timeBeginPeriod must undo it through
    // timeEndPeriod with the same period, so both slots need testing first.
    LEXARO_BIND(winmm, a, timeBeginPeriod);
    LEXARO_BIND(winmm, a, timeEndPeriod);
    return a;
  }();
  return api;
}

const TUsp10Api& Usp10Api() {
  static const TUsp10Api api = [] {
    TUsp10Api a;
    HMODULE usp10 = SystemModule(L"usp10.dll");
    LEXARO_BIND(usp10, a, ScriptStringAnalyse);
    LEXARO_BIND(usp10, a, ScriptStringOut);
    LEXARO_BIND(usp10, a, ScriptStringFree);
    LEXARO_BIND(usp10, a, ScriptString_pSize);
    LEXARO_BIND(usp10, a, ScriptStringCPtoX);
    // All or none: an analysis that could not be freed would leak, and one
    // that could not be measured could not be placed.
    if (!a.ScriptStringAnalyse || !a.ScriptStringOut || !a.ScriptStringFree || !a.ScriptString_pSize ||
        !a.ScriptStringCPtoX)
      a = TUsp10Api{};
    // After the check above, testing any single entry answers for the whole table: if just
    // ScriptStringCPtoX is missing, the four that were found are cleared as well.
    return a;
  }();
  return api;
}

namespace {
// Null means the system's own table is in force. The pointer does not own its table and is read
// and written without a lock.
const TUxThemeApi* gUxThemeOverride = nullptr;
} // namespace

// Saves the table in force before replacing it, so overrides can nest. Only the address of api is
// kept: the table must outlive this object, and a temporary must not be passed.
TUxThemeApiOverride::TUxThemeApiOverride(const TUxThemeApi& api) : FPrevious(gUxThemeOverride) {
  gUxThemeOverride = &api;
}

// Overrides must end in reverse order of creation. With A, then B inside it, B puts A's table back
// and A puts back what preceded it; ending A first would let B reinstate A's table afterwards.
TUxThemeApiOverride::~TUxThemeApiOverride() { gUxThemeOverride = FPrevious; }

const TUxThemeApi& UxThemeApi() {
  // Tested on every call and ahead of the static, so an override also works after the system table
  // is bound, and uxtheme.dll is not loaded here while one is in force. A reference obtained
  // earlier still points to the earlier table.
  if (gUxThemeOverride) return *gUxThemeOverride;
  static const TUxThemeApi api = [] {
    TUxThemeApi a;
    HMODULE ux = SystemModule(L"uxtheme.dll");
    // Speaks for the library alone: single entries can still be null when Loaded is true.
    a.Loaded = ux != nullptr;
    LEXARO_BIND(ux, a, OpenThemeData);
    LEXARO_BIND(ux, a, CloseThemeData);
    LEXARO_BIND(ux, a, DrawThemeBackground);
    LEXARO_BIND(ux, a, DrawThemeText);
    LEXARO_BIND(ux, a, GetThemeBackgroundContentRect);
    LEXARO_BIND(ux, a, GetThemePartSize);
    LEXARO_BIND(ux, a, GetThemeTextExtent);
    LEXARO_BIND(ux, a, GetThemeTextMetrics);
    LEXARO_BIND(ux, a, GetThemeBackgroundRegion);
    LEXARO_BIND(ux, a, HitTestThemeBackground);
    LEXARO_BIND(ux, a, DrawThemeEdge);
    LEXARO_BIND(ux, a, DrawThemeIcon);
    LEXARO_BIND(ux, a, IsThemePartDefined);
    LEXARO_BIND(ux, a, IsThemeBackgroundPartiallyTransparent);
    LEXARO_BIND(ux, a, GetThemeColor);
    LEXARO_BIND(ux, a, GetThemeMetric);
    LEXARO_BIND(ux, a, GetThemeString);
    LEXARO_BIND(ux, a, GetThemeBool);
    LEXARO_BIND(ux, a, GetThemeInt);
    LEXARO_BIND(ux, a, GetThemeEnumValue);
    LEXARO_BIND(ux, a, GetThemePosition);
    LEXARO_BIND(ux, a, GetThemeFont);
    LEXARO_BIND(ux, a, GetThemeRect);
    LEXARO_BIND(ux, a, GetThemeMargins);
    LEXARO_BIND(ux, a, GetThemeIntList);
    LEXARO_BIND(ux, a, GetThemePropertyOrigin);
    LEXARO_BIND(ux, a, SetWindowTheme);
    LEXARO_BIND(ux, a, GetThemeFilename);
    LEXARO_BIND(ux, a, GetThemeSysColor);
    LEXARO_BIND(ux, a, GetThemeSysColorBrush);
    LEXARO_BIND(ux, a, GetThemeSysBool);
    LEXARO_BIND(ux, a, GetThemeSysSize);
    LEXARO_BIND(ux, a, GetThemeSysFont);
    LEXARO_BIND(ux, a, GetThemeSysString);
    LEXARO_BIND(ux, a, GetThemeSysInt);
    LEXARO_BIND(ux, a, IsThemeActive);
    LEXARO_BIND(ux, a, IsAppThemed);
    LEXARO_BIND(ux, a, GetWindowTheme);
    LEXARO_BIND(ux, a, EnableThemeDialogTexture);
    LEXARO_BIND(ux, a, IsThemeDialogTextureEnabled);
    LEXARO_BIND(ux, a, GetThemeAppProperties);
    LEXARO_BIND(ux, a, SetThemeAppProperties);
    LEXARO_BIND(ux, a, GetCurrentThemeName);
    LEXARO_BIND(ux, a, GetThemeDocumentationProperty);
    LEXARO_BIND(ux, a, DrawThemeParentBackground);
    LEXARO_BIND(ux, a, EnableTheming);
    return a;
  }();
  return api;
}

const TShell32Api& Shell32Api() {
  static const TShell32Api api = [] {
    TShell32Api a;
    HMODULE shell32 = SystemModule(L"shell32.dll");
    LEXARO_BIND(shell32, a, ShellExecuteW);
    LEXARO_BIND(shell32, a, Shell_NotifyIconW);
    LEXARO_BIND(shell32, a, SHBrowseForFolderW);
    LEXARO_BIND(shell32, a, SHGetDesktopFolder);
    LEXARO_BIND(shell32, a, SHGetMalloc);
    LEXARO_BIND(shell32, a, SHGetNameFromIDList);
    LEXARO_BIND(shell32, a, SHGetPathFromIDListW);
    LEXARO_BIND(shell32, a, SHGetSpecialFolderLocation);
    LEXARO_BIND(shell32, a, ILClone);
    return a;
  }();
  return api;
}

const TRichEditDll& RichEditDll() {
  static const TRichEditDll dll = [] {
    TRichEditDll d;
    // Replaces the whole process-wide error mode, not just one flag, hence the saved value.
    UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    d.Module = SystemModule(L"RICHED20.DLL");
    if (!d.Module) {
      d.Module = SystemModule(L"RICHED32.DLL");
      // Old is set only when the fallback loaded. With neither DLL present it stays false, so test
      // Module before reading Old.
      d.Old = d.Module != nullptr;
    }
    // Reached on every path, after both load attempts, so the other code in the process gets its
    // own mode back.
    SetErrorMode(oldMode);
    return d;
  }();
  return dll;
}

const TComDlg32Api& ComDlg32Api() {
  static const TComDlg32Api api = [] {
    TComDlg32Api a;
    HMODULE comdlg32 = SystemModule(L"comdlg32.dll");
    LEXARO_BIND(comdlg32, a, GetOpenFileNameW);
    LEXARO_BIND(comdlg32, a, GetSaveFileNameW);
    LEXARO_BIND(comdlg32, a, PrintDlgW);
    LEXARO_BIND(comdlg32, a, PrintDlgA);
    LEXARO_BIND(comdlg32, a, ChooseColorW);
    return a;
  }();
  return api;
}

const TWinSpoolApi& WinSpoolApi() {
  static const TWinSpoolApi api = [] {
    TWinSpoolApi a;
    // The extension has to be written out, since Windows appends ".dll" to a module name that has
    // none.
    HMODULE winspool = SystemModule(L"winspool.drv");
    LEXARO_BIND(winspool, a, EnumPrintersW);
    LEXARO_BIND(winspool, a, GetDefaultPrinterW);
    LEXARO_BIND(winspool, a, OpenPrinterW);
    LEXARO_BIND(winspool, a, ClosePrinter);
    LEXARO_BIND(winspool, a, DocumentPropertiesW);
    return a;
  }();
  return api;
}

const TOleDlgApi& OleDlgApi() {
  static const TOleDlgApi api = [] {
    TOleDlgApi a;
    LEXARO_BIND(SystemModule(L"oledlg.dll"), a, OleUIObjectPropertiesW);
    return a;
  }();
  return api;
}

const TOleAutApi& OleAutApi() {
  static const TOleAutApi api = [] {
    TOleAutApi a;
    HMODULE oleaut32 = SystemModule(L"oleaut32.dll");
    LEXARO_BIND(oleaut32, a, SysAllocString);
    LEXARO_BIND(oleaut32, a, VariantInit);
    return a;
  }();
  return api;
}

const TWinInetApi& WinInetApi() {
  static const TWinInetApi api = [] {
    TWinInetApi a;
    HMODULE wininet = SystemModule(L"wininet.dll");
    LEXARO_BIND(wininet, a, InternetOpenA);
    LEXARO_BIND(wininet, a, InternetConnectA);
    LEXARO_BIND(wininet, a, HttpOpenRequestA);
    LEXARO_BIND(wininet, a, HttpSendRequestA);
    LEXARO_BIND(wininet, a, HttpQueryInfoA);
    LEXARO_BIND(wininet, a, InternetReadFile);
    LEXARO_BIND(wininet, a, InternetSetOptionA);
    LEXARO_BIND(wininet, a, InternetCloseHandle);
    return a;
  }();
  return api;
}

const TBCryptApi& BCryptApi() {
  static const TBCryptApi api = [] {
    TBCryptApi a;
    HMODULE bcrypt = SystemModule(L"bcrypt.dll");
    // The entries depend on one another: a provider is opened before a hash is created, and the
    // hash is destroyed before the provider is closed. They are bound singly, so a caller tests
    // each one it needs.
    LEXARO_BIND(bcrypt, a, BCryptOpenAlgorithmProvider);
    LEXARO_BIND(bcrypt, a, BCryptCloseAlgorithmProvider);
    LEXARO_BIND(bcrypt, a, BCryptCreateHash);
    LEXARO_BIND(bcrypt, a, BCryptHashData);
    LEXARO_BIND(bcrypt, a, BCryptFinishHash);
    LEXARO_BIND(bcrypt, a, BCryptDestroyHash);
    return a;
  }();
  return api;
}

const TWinSockApi& WinSockApi() {
  static const TWinSockApi api = [] {
    TWinSockApi a;
    HMODULE ws2 = SystemModule(L"ws2_32.dll");
    LEXARO_BIND(ws2, a, WSAStartup);
    LEXARO_BIND(ws2, a, WSACleanup);
    LEXARO_BIND(ws2, a, socket);
    LEXARO_BIND(ws2, a, bind);
    LEXARO_BIND(ws2, a, connect);
    LEXARO_BIND(ws2, a, send);
    LEXARO_BIND(ws2, a, recv);
    LEXARO_BIND(ws2, a, sendto);
    LEXARO_BIND(ws2, a, recvfrom);
    LEXARO_BIND(ws2, a, select);
    LEXARO_BIND(ws2, a, closesocket);
    LEXARO_BIND(ws2, a, inet_addr);
    LEXARO_BIND(ws2, a, gethostbyname);
    LEXARO_BIND(ws2, a, htons);
    // A new entry must be added to this test as well. Unlike the usp10 table, a partial one is not
    // cleared: if htons is missing Loaded is false, yet the other slots stay set. Loaded does not
    // mean that WSAStartup has been called; that is left to the caller.
    a.Loaded = a.WSAStartup && a.WSACleanup && a.socket && a.bind && a.connect && a.send && a.recv && a.sendto &&
               a.recvfrom && a.select && a.closesocket && a.inet_addr && a.gethostbyname && a.htons;
    return a;
  }();
  return api;
}

const TWtsApi& WtsApi() {
  static const TWtsApi api = [] {
    TWtsApi a;
    HMODULE wtsapi32 = SystemModule(L"wtsapi32.dll");
    // The buffer this function returns is released with WTSFreeMemory, so both entries should be
    // tested before querying.
    LEXARO_BIND(wtsapi32, a, WTSQuerySessionInformationA);
    LEXARO_BIND(wtsapi32, a, WTSFreeMemory);
    return a;
  }();
  return api;
}

HMODULE SystemResourceModule(const wchar_t* dll) { return SystemModule(dll); }
