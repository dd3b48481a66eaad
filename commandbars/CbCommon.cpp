/*
 * Gathers what the command bars need from Windows: settings, monitor areas, input characters,
 * capture loops, printing, and text and region drawing. Several settings can be forced through
 * CbSettingsOverride, which is asked before the system, and a fixed fallback serves when the
 * system gives no answer. Functions here that take messages from the queue themselves post a
 * WM_QUIT again, so that the outer loop still ends. The narrow text functions work on bytes in the
 * ANSI code page and have wide counterparts where drawing needs them. Regions, brushes and fonts
 * returned from here belong to the caller.
 */
#include "commandbars/CbCommon.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <cwchar>

#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Unicode.h"

// A field of 0 or more replaces the system's value; a negative one leaves the question to the
// system.
TCbSettingsOverride CbSettingsOverride;

namespace {

// The forced value wins when it is not negative. The fallback is for systems that do not know the
// action and fail the call.
bool SpiFlag(UINT action, int forced, bool fallback) {
  if (forced >= 0) return forced != 0;
  BOOL v = FALSE;
  if (!SystemParametersInfoW(action, 0, &v, 0)) return fallback;
  return v != FALSE;
}

// Read once per process: the registry changes only with a new logon.
int MenuDelayCache = 0;
// Set after MenuDelayCache is written, so whoever sees 1 here also finds the value.
LONG MenuDelayCached = 0;

// The record starts zeroed, so if the call fails the version reads as 0 and the checks below treat
// the system as an old one.
OSVERSIONINFOW Version() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&v);
#pragma GCC diagnostic pop
  return v;
}

} // namespace

// Asks the override, then the system, then the registry value kept from the first read. A negative
// delay from the last two becomes 0.
int GetMenuShowDelay() {
  if (CbSettingsOverride.MenuShowDelay >= 0) return CbSettingsOverride.MenuShowDelay;
  int delay = 0;
  if (!SystemParametersInfoW(SPI_GETMENUSHOWDELAY, 0, &delay, 0)) {
    if (!MenuDelayCached) {
      MenuDelayCache = ReadMenuShowDelayFromRegistry();
      InterlockedExchange(&MenuDelayCached, 1);
    }
    delay = MenuDelayCache;
  }
  return delay < 0 ? 0 : delay;
}

// Tells a missing setting from a bad one: without the key or the value the delay is 400, while a
// value of another type, one too long for the buffer or one that is not a number gives 0. The
// result can be negative; GetMenuShowDelay corrects that.
int ReadMenuShowDelayFromRegistry() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return 400;
  wchar_t buf[16] = {};
  // Leaves room for a terminator, because a registry string may be stored without one.
  DWORD size = sizeof(buf) - sizeof(wchar_t), type = 0;
  LONG rc = RegQueryValueExW(key, L"MenuShowDelay", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc == ERROR_FILE_NOT_FOUND) return 400;
  if (rc != ERROR_SUCCESS || type != REG_SZ) return 0;
  // Ends the text at the length that was read: "400" stored without a terminator is 6 bytes, so
  // buf[3] becomes 0. The index never exceeds 15.
  buf[size / sizeof(wchar_t) < 16 ? size / sizeof(wchar_t) : 15] = 0;
  wchar_t* end = nullptr;
  long v = wcstol(buf, &end, 10);
  // The whole text must be a number: "400ms" counts as bad and gives 0.
  if (end == buf || *end != 0) return 0;
  return static_cast<int>(v);
}

// Version 5.0 is Windows 2000 and does not count; 5.1 and above do.
bool IsWinXPOrLater() {
  OSVERSIONINFOW v = Version();
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion > 0));
}

bool AreFlatMenusEnabled() {
  if (CbSettingsOverride.FlatMenus >= 0) return CbSettingsOverride.FlatMenus != 0;
  return IsWinXPOrLater() && SpiFlag(SPI_GETFLATMENU, -1, false);
}

bool AreMenuUnderlinesShown() {
  if (CbSettingsOverride.KeyboardCues >= 0) return CbSettingsOverride.KeyboardCues != 0;
  // Systems before version 5 cannot hide the underlines, so they are not asked.
  if (Version().dwMajorVersion < 5) return true;
  return SpiFlag(SPI_GETKEYBOARDCUES, -1, true);
}

bool IsMenuAnimationEnabled() { return SpiFlag(SPI_GETMENUANIMATION, CbSettingsOverride.MenuAnimation, false); }
bool IsMenuFadeEnabled() { return SpiFlag(SPI_GETMENUFADE, CbSettingsOverride.MenuFade, false); }

// GetActiveWindow knows only the calling thread's windows, so this must be asked on the thread
// that owns the user interface.
bool AppIsActive() { return GetActiveWindow() != nullptr; }

// Tells whether a sound file is assigned to the event in the current scheme. Before version 5 of
// Windows NT the registry is not consulted and the answer is always true.
bool IsSoundEventConfigured(const std::string& eventName) {
  OSVERSIONINFOW v = Version();
  if (!(v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 5)) return true;
  std::wstring path = L"AppEvents\\Schemes\\Apps\\.Default\\" + AnsiToWide(eventName) + L"\\.Current";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  wchar_t buf[4] = {};
  DWORD size = sizeof(buf);
  LONG rc = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  // The buffer holds only four characters because the path itself does not matter: a longer one
  // reports ERROR_MORE_DATA, which proves that it is not empty.
  return rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && size >= sizeof(wchar_t) && buf[0] != 0);
}

int GetInputCodePage() {
  if (CbSettingsOverride.InputCodePage >= 0) return CbSettingsOverride.InputCodePage;
  wchar_t buf[16] = {};
  // The low word of a keyboard layout handle is its language identifier.
  LCID lcid = MAKELCID(LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0))), SORT_DEFAULT);
  if (!GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE, buf, 16)) return 0;
  wchar_t* end = nullptr;
  long cp = wcstol(buf, &end, 10);
  // 0 is CP_ACP, so after a failure the conversions that use this result work in the system's ANSI
  // code page.
  if (end == buf || *end != 0 || !IsValidCodePage(static_cast<UINT>(cp))) return 0;
  return static_cast<int>(cp);
}

// Gives the one byte that stands for the character in the keyboard's code page, or 0 when there is
// none: for characters the code page lacks, for those needing two bytes and for a zero input.
char InputCharFromWide(wchar_t wc) {
  if (wc == 0) return 0;
  UINT cp = static_cast<UINT>(GetInputCodePage());
  // UTF-8 is handled apart because WideCharToMultiByte accepts neither the no-best-fit flag nor
  // the lossy result for it.
  if (cp == CP_UTF8) return wc < 0x80 ? static_cast<char>(wc) : 0;
  char out[4] = {};
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &wc, 1, out, sizeof(out), nullptr, &lossy);
  if (n != 1 || lossy) return 0;
  return out[0];
}

// Equal bytes match without conversion, even those that are no character alone, such as the first
// byte of a pair. Different bytes match only if both convert to characters that differ in case
// alone.
bool SameInputCharIgnoringCase(char a, char b) {
  if (a == b) return true;
  UINT cp = static_cast<UINT>(GetInputCodePage());
  wchar_t wa = 0, wb = 0;
  if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &a, 1, &wa, 1) != 1 ||
      MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &b, 1, &wb, 1) != 1)
    return false;
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &wa, 1, &wb, 1) == CSTR_EQUAL;
}

int GetSmallCaptionHeight() { return SmallCaptionHeight(); }

bool HasMultipleMonitors() {
  // Old systems without support for several monitors report 0, which counts as a single one.
  int n = GetSystemMetrics(SM_CMONITORS);
  return n != 0 && n != 1;
}

void GetPrimaryMonitorArea(bool workArea, TRect& r) {
  RECT wr;
  if (workArea && SystemParametersInfoW(SPI_GETWORKAREA, 0, &wr, 0)) {
    r = Rect(wr.left, wr.top, wr.right, wr.bottom);
    return;
  }
  r = Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

namespace {
bool MonitorArea(HMONITOR mon, bool workArea, TRect& r) {
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!mon || !GetMonitorInfoW(mon, &mi)) return false;
  const RECT& a = workArea ? mi.rcWork : mi.rcMonitor;
  r = Rect(a.left, a.top, a.right, a.bottom);
  return true;
}
} // namespace

// Falls back to the primary monitor when there is only one or the query fails. A rectangle outside
// all monitors gets the area of the nearest.
void GetRectMonitorArea(const TRect& rect, bool workArea, TRect& r) {
  RECT rc{rect.Left, rect.Top, rect.Right, rect.Bottom};
  if (HasMultipleMonitors() && MonitorArea(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), workArea, r)) return;
  GetPrimaryMonitorArea(workArea, r);
}

void GetPointMonitorArea(TPoint p, bool workArea, TRect& r) {
  if (HasMultipleMonitors() && MonitorArea(MonitorFromPoint(POINT{p.X, p.Y}, MONITOR_DEFAULTTONEAREST), workArea, r))
    return;
  GetPrimaryMonitorArea(workArea, r);
}

void InitTrackMouseEvent() { User32Api(); }

bool TrackMouseLeave(HWND wnd, DWORD flags) {
  auto track = User32Api().TrackMouseEvent;
  if (!track) return false;
  // The record's size is the target's own (24 bytes on 64-bit Windows): a
  // fixed 16 makes the 64-bit system refuse every request.
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof(tme);
  tme.dwFlags = flags;
  tme.hwndTrack = wnd;
  tme.dwHoverTime = 0;
  return track(&tme) != FALSE;
}

// Paints what is invalid now without handling other input. Windows keeps producing WM_PAINT until
// the update region is validated, so a handler that fails to validate its window would keep this
// loop running forever.
void DispatchPendingPaints() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
    int rc = GetMessageW(&msg, nullptr, WM_PAINT, WM_PAINT);
    if (rc <= 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    DispatchMessageW(&msg);
  }
}

void DiscardMessageRange(UINT first, UINT last) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, first, last, PM_REMOVE | PM_NOYIELD)) {
    // WM_QUIT passes the range filter, so it can turn up here although nobody asked for it.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
  }
}

bool GetCaptureLoopMessage(MSG& msg) {
  const int rc = GetMessageW(&msg, nullptr, 0, 0);
  if (rc > 0) return true;
  if (rc == 0) PostQuitMessage(static_cast<int>(msg.wParam));
  return false;
}

// Mouse messages carry client coordinates of their window, which are turned into screen ones;
// without a window the point is taken as it is.
TPoint MessagePoint(const MSG& m) {
  POINT p{SmallLo(static_cast<uintptr_t>(m.lParam)), SmallHi(static_cast<uintptr_t>(m.lParam))};
  if (m.hwnd) ::ClientToScreen(m.hwnd, &p);
  return {p.x, p.y};
}

// The caller must have set the capture to w before the call and has to release it afterwards;
// without it the loop returns false at once. True means that the left button was released. Escape,
// another left press, a lost capture, a destroyed window and WM_QUIT all give false. last holds
// the latest screen position, updated before onMove runs.
bool RunCaptureLoop(TWinControl* w, TPoint& last, const std::function<void()>& onMove,
                    const std::function<void(const MSG&)>& onKey) {
  while (w->HandleAllocated() && GetCapture() == w->Handle()) {
    MSG m;
    if (!GetCaptureLoopMessage(m)) break;
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (m.wParam == VK_ESCAPE) return false;
      onKey(m);
      break;
    case WM_MOUSEMOVE: {
      TPoint p = MessagePoint(m);
      // Windows also sends mouse moves when the cursor has not moved; those are dropped.
      if (p == last) break;
      last = p;
      onMove();
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return false;
    case WM_LBUTTONUP:
      return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      break;
    default:
      Application->RouteMessage(m);
      break;
    }
  }
  return false;
}

void ClipToNCUpdateRegion(HWND wnd, HDC dc, HRGN region) {
  // WM_NCPAINT passes 1 instead of a region handle when the whole frame needs painting, and then
  // nothing has to be clipped.
  if (reinterpret_cast<uintptr_t>(region) <= 1) return;
  RECT wr;
  GetWindowRect(wnd, &wr);
  if (SelectClipRgn(dc, region) == ERROR) {
    HRGN r = CreateRectRgn(0, 0, wr.right - wr.left, wr.bottom - wr.top);
    SelectClipRgn(dc, r);
    DeleteObject(r);
    return;
  }
  // The region comes in screen coordinates but the context counts from the window's corner: for a
  // window at 100, 50 a region starting at x 110 must clip from 10.
  OffsetClipRgn(dc, -wr.left, -wr.top);
}

// A context passed in is used as it is, neither clipped nor released. Otherwise the window's own
// context is fetched, limited to the update region and released by the destructor.
TCbNCAreaDC::TCbNCAreaDC(HWND wnd, bool drawToDC, HDC dc, HRGN clip)
    : FWnd(wnd), FDC(drawToDC ? dc : GetWindowDC(wnd)), FOwned(!drawToDC) {
  if (FOwned && FDC) ClipToNCUpdateRegion(wnd, FDC, clip);
}

TCbNCAreaDC::~TCbNCAreaDC() {
  if (FOwned && FDC) ReleaseDC(FWnd, FDC);
}

namespace {
struct TPrintChildren {
  HWND Parent;
  HDC DC;
  LPARAM Flags;
  bool Owned;
};

void PrintOne(HWND parent, HWND child, HDC dc, LPARAM flags) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  int saved = SaveDC(dc);
  POINT org;
  GetWindowOrgEx(dc, &org);
  // Moves the origin so that the child draws from its own 0, 0: a child at 30, 20 turns an origin
  // of 0, 0 into -30, -20. Starting from the current origin makes the shifts of nested windows add
  // up.
  SetWindowOrgEx(dc, org.x - r.left, org.y - r.top, nullptr);
  IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
  SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), flags);
  RestoreDC(dc, saved);
}

// Serves two enumerations, with Owned telling which. EnumChildWindows also reports deeper
// descendants; they are skipped because each child is asked to print its own children, and they
// would otherwise be drawn twice and misplaced.
BOOL CALLBACK PrintChildProc(HWND wnd, LPARAM data) {
  auto* p = reinterpret_cast<TPrintChildren*>(data);
  if (!IsWindowVisible(wnd)) return TRUE;
  if (p->Owned) {
    if (GetWindow(wnd, GW_OWNER) == p->Parent) PrintOne(p->Parent, wnd, p->DC, p->Flags);
  } else if (reinterpret_cast<HWND>(GetWindowLongPtrW(wnd, GWLP_HWNDPARENT)) == p->Parent) {
    PrintOne(p->Parent, wnd, p->DC, p->Flags);
  }
  return TRUE;
}
} // namespace

// Answers WM_PRINT in the order frame, client area, children, owned windows, so that later parts
// lie on top. The context is saved around the parts, so whatever a paint handler changes does not
// reach the next one or the caller.
LRESULT HandleWMPrint(HWND wnd, WPARAM wParam, LPARAM flags, TCbNCPaintProc ncPaint, void* data) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(wnd)) return 1;
  int saved = SaveDC(dc);
  if ((flags & PRF_NONCLIENT) && ncPaint) {
    int s = SaveDC(dc);
    ncPaint(wnd, dc, data);
    RestoreDC(dc, s);
  }
  RECT wr;
  GetWindowRect(wnd, &wr);
  POINT origin{0, 0};
  ClientToScreen(wnd, &origin);
  int ox = origin.x - wr.left, oy = origin.y - wr.top;
  // Goes from window to client coordinates: with a border of 4 and a caption of 20 above the
  // client area, the origin moves by -4, -24.
  auto shift = [&] {
    POINT org;
    GetWindowOrgEx(dc, &org);
    SetWindowOrgEx(dc, org.x - ox, org.y - oy, nullptr);
  };
  if (flags & PRF_CLIENT) {
    int s = SaveDC(dc);
    // Without the frame the client area is drawn at the context's own origin, so no shift is
    // wanted.
    if (flags & PRF_NONCLIENT) shift();
    if (flags & PRF_ERASEBKGND) SendMessageW(wnd, WM_ERASEBKGND, wParam, 0);
    SendMessageW(wnd, WM_PRINTCLIENT, wParam, flags);
    RestoreDC(dc, s);
  }
  shift();
  if (flags & PRF_CHILDREN) {
    TPrintChildren p{wnd, dc, PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN, false};
    EnumChildWindows(wnd, PrintChildProc, reinterpret_cast<LPARAM>(&p));
  }
  if (flags & PRF_OWNED) {
    TPrintChildren p{wnd, dc, flags, true};
    EnumWindows(PrintChildProc, reinterpret_cast<LPARAM>(&p));
  }
  RestoreDC(dc, saved);
  return 1;
}

int MinInt(int a, int b) { return a < b ? a : b; }

// Rounds away from zero whenever there is a remainder: 7 by 2 gives 4, -7 by 2 gives -4 and 6 by 2
// gives 3. b must not be 0.
int DivRoundOut(int a, int b) {
  int q = a / b;
  if (a % b == 0) return q;
  // Inexact: move away from zero in the direction of the true quotient, so
  // a small negative numerator rounds to -1, not +1.
  bool negative = (a < 0) != (b < 0);
  return negative ? q - 1 : q + 1;
}

namespace {
// A lead byte that ends the string has no partner and is treated as a plain character, which keeps
// the callers from reading past the end.
bool IsLead(const std::string& s, size_t i) { return IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size(); }
} // namespace

// Turns "Save &As" into "Save As" and "A && B" into "A & B"; a single '&' at the end is dropped.
// Double-byte characters are copied as pairs, so their second byte is never examined by itself.
std::string StripAccelChars(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsLead(s, i)) {
      r += s[i];
      r += s[++i];
      continue;
    }
    if (s[i] == '&') {
      // "&&" stands for one literal '&'.
      if (i + 1 < s.size() && s[i + 1] == '&') r += '&', ++i;
      continue;
    }
    r += s[i];
  }
  return r;
}

std::wstring StripAccelChars(const std::wstring& s) {
  std::wstring r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'&') {
      if (i + 1 < s.size() && s[i + 1] == L'&') r += L'&', ++i;
      continue;
    }
    r += s[i];
  }
  return r;
}

// The reverse of StripAccelChars: stripping the result gives s again.
std::string EscapeAmpersands(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsLead(s, i)) {
      r += s[i];
      r += s[++i];
      continue;
    }
    r += s[i];
    if (s[i] == '&') r += '&';
  }
  return r;
}

std::wstring EscapeAmpersands(const std::wstring& s) {
  std::wstring r;
  r.reserve(s.size());
  for (const wchar_t c : s) {
    r += c;
    if (c == L'&') r += L'&';
  }
  return r;
}

// Removes one final ":" or "...", but never the whole text, so a caption of just "..." stays. A
// lead byte in front means that the first mark is really the second half of a character, and the
// text is left alone.
std::string StripTrailingPunctuation(const std::string& s) {
  size_t n = s.size();
  if (n >= 2 && s[n - 1] == ':' && !(n >= 2 && IsDBCSLeadByte(static_cast<BYTE>(s[n - 2])))) return s.substr(0, n - 1);
  if (n >= 4 && s.compare(n - 3, 3, "...") == 0 && !IsDBCSLeadByte(static_cast<BYTE>(s[n - 4])))
    return s.substr(0, n - 3);
  return s;
}

// The last marker wins: "&A&B" gives 'B', while "A && B" has none and gives 0. The letter's case
// is kept.
char AccelCharOf(const std::string& s) {
  char result = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') continue;
    if (i + 1 >= s.size()) break;
    if (s[i + 1] == '&') {
      ++i;
      continue;
    }
    result = s[++i];
  }
  return result;
}

int GetTextWidth(HDC dc, const std::string& s, bool stripAccels) {
  return GetPlainTextWidth(dc, stripAccels ? StripAccelChars(s) : s);
}

int GetPlainTextWidth(HDC dc, const std::string& s) { return GetPlainTextWidth(dc, AnsiToWide(s)); }

int GetTextWidth(HDC dc, const std::wstring& s, bool stripAccels) {
  return GetPlainTextWidth(dc, stripAccels ? StripAccelChars(s) : s);
}

int GetPlainTextWidth(HDC dc, const std::wstring& s) {
  SIZE size{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
  return size.cx;
}

int GetTextHeight(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return tm.tmHeight;
}

HBRUSH CreateHalftoneBrush() {
  static const WORD pattern[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
  HBITMAP bmp = CreateBitmap(8, 8, 1, 1, pattern);
  HBRUSH brush = CreatePatternBrush(bmp);
  // The brush keeps its own copy of the pattern, so the bitmap can go at once.
  DeleteObject(bmp);
  return brush;
}

HRGN CreateEmptyRegion() { return CreateRectRgn(0, 0, 0, 0); }

TCbDCState::TCbDCState(HDC dc) : FDC(dc) {
  FClip = CreateRectRgn(0, 0, 0, 0);
  // Only 1 means that a clip region is set. Otherwise FClip stays null, and Restore then removes
  // any clipping added in between.
  if (FClip && GetClipRgn(dc, FClip) != 1) {
    DeleteObject(FClip);
    FClip = nullptr;
  }
  GetWindowOrgEx(dc, &FWindowOrg);
  GetViewportOrgEx(dc, &FViewportOrg);
  GetBrushOrgEx(dc, &FBrushOrg);
  FTextColor = GetTextColor(dc);
  FBkColor = GetBkColor(dc);
  FBkMode = GetBkMode(dc);
  FTextAlign = GetTextAlign(dc);
  FRop2 = GetROP2(dc);
  FStretchMode = GetStretchBltMode(dc);
  FPolyFillMode = GetPolyFillMode(dc);
  FFont = GetCurrentObject(dc, OBJ_FONT);
  FBrush = GetCurrentObject(dc, OBJ_BRUSH);
  FPen = GetCurrentObject(dc, OBJ_PEN);
}

// Works once; later calls do nothing, since the saved region is deleted here. SelectClipRgn copies
// the region, so it may be deleted right after.
void TCbDCState::Restore() {
  if (FRestored) return;
  FRestored = true;
  HDC dc = FDC;
  SelectClipRgn(dc, FClip);
  if (FClip) DeleteObject(FClip);
  FClip = nullptr;
  SetWindowOrgEx(dc, FWindowOrg.x, FWindowOrg.y, nullptr);
  SetViewportOrgEx(dc, FViewportOrg.x, FViewportOrg.y, nullptr);
  SetBrushOrgEx(dc, FBrushOrg.x, FBrushOrg.y, nullptr);
  SetTextColor(dc, FTextColor);
  SetBkColor(dc, FBkColor);
  SetBkMode(dc, FBkMode);
  SetTextAlign(dc, FTextAlign);
  SetROP2(dc, FRop2);
  // 0 means that the mode could not be read, so there is nothing to put back.
  if (FStretchMode) SetStretchBltMode(dc, FStretchMode);
  if (FPolyFillMode) SetPolyFillMode(dc, FPolyFillMode);
  for (HGDIOBJ kept : {FFont, FBrush, FPen}) {
    if (!kept) continue;
    if (GetCurrentObject(dc, GetObjectType(kept)) != kept) SelectObject(dc, kept);
  }
}

// The mask must be a monochrome bitmap that is not selected into another context, because a bitmap
// can be in only one at a time. It stays the caller's and is free again on return.
void PaintThroughMask(HDC dc, int x, int y, int w, int h, HBITMAP mask, COLORREF color) {
  HDC mdc = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mdc, mask);
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // With a monochrome source the raster operation needs black text on a
  // white background: set bits take the brush, the rest stays.
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  BitBlt(dc, x, y, w, h, mdc, 0, 0, 0x00E20746);
  SetBkColor(dc, oldBk);
  SetTextColor(dc, oldText);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  SelectObject(mdc, old);
  DeleteDC(mdc);
}

namespace {
// Sorts l to r, both included, and does not keep the order of equal items. The scans have no
// bounds check and rely on compare being consistent, with the pivot stopping them. The left part
// is sorted by recursion, the right one by going round the loop.
void QuickSort(std::vector<void*>& list, int l, int r, int (*compare)(void*, void*, void*), void* data) {
  while (l < r) {
    int i = l, j = r;
    void* pivot = list[static_cast<size_t>((l + r) / 2)];
    while (i <= j) {
      while (compare(list[static_cast<size_t>(i)], pivot, data) < 0) ++i;
      while (compare(list[static_cast<size_t>(j)], pivot, data) > 0) --j;
      if (i <= j) {
        std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    }
    if (l < j) QuickSort(list, l, j, compare, data);
    l = i;
  }
}

int CALLBACK FontExists(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
  *reinterpret_cast<bool*>(data) = true;
  // One hit is enough; 0 stops the enumeration.
  return 0;
}
} // namespace

void SortListWithData(std::vector<void*>& list, int (*compare)(void*, void*, void*), void* data) {
  if (list.size() > 1) QuickSort(list, 0, static_cast<int>(list.size()) - 1, compare, data);
}

// Gives the context's font turned by 270 degrees, in tenths of a degree, so that text runs
// downwards. Null when the current font cannot be read.
HFONT CreateRotatedFont(HDC dc) {
  LOGFONTW lf{};
  if (!GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(lf), &lf)) return nullptr;
  lf.lfEscapement = lf.lfOrientation = 2700;
  // Bitmap fonts cannot be turned, so only TrueType ones are accepted.
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  if (_wcsicmp(lf.lfFaceName, L"MS Sans Serif") == 0 || _wcsicmp(lf.lfFaceName, L"Microsoft Sans Serif") == 0)
    wcscpy(lf.lfFaceName, L"Arial");
  // The name field holds 32 characters: '@', up to 30 of the name and the terminator. The '@'
  // face, if installed, has East Asian characters set for vertical writing.
  if (wcslen(lf.lfFaceName) <= 30) {
    std::wstring vertical = std::wstring(L"@") + lf.lfFaceName;
    bool exists = false;
    EnumFontsW(dc, vertical.c_str(), FontExists, reinterpret_cast<LPARAM>(&exists));
    if (exists) wcscpy(lf.lfFaceName, vertical.c_str());
  }
  return CreateFontIndirectW(&lf);
}

void DrawRotatedText(HDC dc, std::wstring text, const TRect& r, UINT format) {
  if (text.empty()) return;
  // The turned font copies the context's: it must be one that has the
  // text's script first, or a Hebrew title shows as boxes.
  TTextFaceScope face(dc, text);
  HFONT font = CreateRotatedFont(dc);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The line's height lies across the rectangle once the text is turned, so it is what gets
  // centred between left and right.
  int x = r.Left + (r.Width() - tm.tmHeight) / 2;
  int underline = 0; // 1-based
  if (!(format & DT_NOPREFIX)) {
    for (size_t i = 0; i < text.size();) {
      if (text[i] == L'&') {
        // Removing the marker moves the next character to i: "R&un" becomes "Run" with underline
        // 2. For "&&" the second '&' moves up, is stepped over and stays as text.
        text.erase(i, 1);
        if (i < text.size() && text[i] != L'&') underline = static_cast<int>(i) + 1;
        ++i;
        continue;
      }
      ++i;
    }
  }
  int h = r.Height();
  // The text runs downwards, so its width is measured against the rectangle's height. Characters
  // are cut until the rest fits together with the dots, but one is always kept, even if it then
  // does not fit.
  if ((format & DT_END_ELLIPSIS) && text.size() > 1 && GetPlainTextWidth(dc, text) > h) {
    if (h < 3) {
      text = text.substr(0, 1);
    } else {
      text.pop_back();
      while (text.size() >= 2 && GetPlainTextWidth(dc, text + L"...") > h) text.pop_back();
    }
    // The underlined character may have been cut off; the line must not end up under the dots.
    if (underline > static_cast<int>(text.size())) underline = 0;
    text += L"...";
  }
  int y = r.Top;
  if (format & DT_CENTER) y = r.Top + (h - GetPlainTextWidth(dc, text)) / 2;
  int saved = 0;
  if (!(format & DT_NOCLIP)) {
    saved = SaveDC(dc);
    IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
  }
  // In text turned this way the bottom of the letters faces left, so TA_BOTTOM makes x the left
  // edge of the column.
  UINT oldAlign = SetTextAlign(dc, TA_BOTTOM);
  TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
  SetTextAlign(dc, oldAlign);
  if (underline > 0 && !(format & DT_HIDEPREFIX)) {
    int a = GetPlainTextWidth(dc, text.substr(0, static_cast<size_t>(underline - 1)));
    int b = a + GetPlainTextWidth(dc, text.substr(static_cast<size_t>(underline - 1), 1));
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The underline becomes a vertical line beside the character, two units left of the baseline,
    // from a to b along the text.
    MoveToEx(dc, x + tm.tmDescent - 2, y + a, nullptr);
    LineTo(dc, x + tm.tmDescent - 2, y + b);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  if (saved) RestoreDC(dc, saved);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

namespace {
// The frame of r with the given thickness, or an empty region for null, so the callers can combine
// either without a special case.
HRGN BandRegion(const TRect* r, TPoint size) {
  if (!r) return CreateEmptyRegion();
  HRGN outer = CreateRectRgn(r->Left, r->Top, r->Right, r->Bottom);
  TRect in = *r;
  in.Inflate(-size.X, -size.Y);
  // A rectangle thinner than twice the border would give an inner one with swapped sides, which
  // CreateRectRgn puts in order and which would cut a hole. With width 4 and border 3 the sides
  // are 3 and 1; the right becomes 3, leaving nothing to cut.
  HRGN inner = CreateRectRgn(in.Left, in.Top, std::max(in.Left, in.Right), std::max(in.Top, in.Bottom));
  CombineRgn(outer, outer, inner, RGN_DIFF);
  DeleteObject(inner);
  return outer;
}

// Replaces the clip region and leaves it set; the caller restores the context.
void InvertRegion(HDC dc, HRGN rgn, HBRUSH brush) {
  SelectClipRgn(dc, rgn);
  HGDIOBJ old = SelectObject(dc, brush);
  RECT box;
  GetClipBox(dc, &box);
  PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
  SelectObject(dc, old);
}
} // namespace

// Moves a drag outline. Inverting twice brings the old pixels back, so the old rectangle, size and
// brush must be those of the previous call. A null oldRect draws the first outline and a null
// newRect removes the last.
void DrawInvertRect(HDC dc, const TRect* newRect, const TRect* oldRect, TPoint newSize, TPoint oldSize,
                    HBRUSH newBrush, HBRUSH oldBrush) {
  if (!oldBrush) oldBrush = newBrush;
  int saved = SaveDC(dc);
  HRGN newBand = BandRegion(newRect, newSize);
  HRGN oldBand = BandRegion(oldRect, oldSize);
  if (newBrush == oldBrush) {
    // With one brush only the parts where the frames differ are inverted, so the common part stays
    // and does not flicker. Different brushes need the old frame removed first.
    CombineRgn(newBand, newBand, oldBand, RGN_XOR);
    InvertRegion(dc, newBand, newBrush);
  } else {
    InvertRegion(dc, oldBand, oldBrush);
    InvertRegion(dc, newBand, newBrush);
  }
  DeleteObject(newBand);
  DeleteObject(oldBand);
  RestoreDC(dc, saved);
}

void DrawHalftoneInvertRect(HDC dc, const TRect* newRect, const TRect* oldRect, TPoint newSize, TPoint oldSize) {
  HBRUSH brush = CreateHalftoneBrush();
  DrawInvertRect(dc, newRect, oldRect, newSize, oldSize, brush, brush);
  DeleteObject(brush);
}

// Makes Windows calculate the frame anew although neither size nor position changes.
void RecalcFrame(HWND wnd) {
  if (wnd)
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InvalidateWithFrame(HWND wnd) {
  if (wnd) RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_NOCHILDREN);
}

// Runs until the left button goes up or the capture ends, showing the button pressed only while
// the cursor is inside. True only for a release inside screenRect. setPressed is called with false
// at the end, whatever the outcome.
bool TrackButtonPress(HWND wnd, const TRect& screenRect, void (*setPressed)(void*, bool), void* target) {
  auto inside = [&] {
    POINT p;
    GetCursorPos(&p);
    return screenRect.Contains(Point(p.x, p.y));
  };
  setPressed(target, inside());
  SetCapture(wnd);
  bool result = false;
  Application->TrackCapture(wnd, [&](MSG& msg) {
    if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
        (msg.message >= WM_RBUTTONDOWN && msg.message <= WM_MBUTTONDBLCLK))
      return TApplication::taSkip;
    if (msg.message == WM_MOUSEMOVE) {
      setPressed(target, inside());
      return TApplication::taSkip;
    }
    // A new press means that the release was missed, so tracking ends without a click.
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK) return TApplication::taStop;
    if (msg.message == WM_LBUTTONUP) {
      result = inside();
      return TApplication::taStop;
    }
    return TApplication::taRoute;
  });
  // The capture may already belong to another window, which must keep it.
  if (GetCapture() == wnd) ReleaseCapture();
  setPressed(target, false);
  return result;
}
