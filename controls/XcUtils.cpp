/*
 * Cleans up typed number text, wraps some Win32 version, text and bitmap calls, and connects
 * window messages to object methods. The number separators come from the user's locale until an
 * override is set, and the override then holds for the whole process. Messages reach an object in
 * two ways: a utility window carries its handler in its own window data, while a bound procedure
 * looks its method up in a fixed, shared table. Either way the handler fills in a TMessage whose
 * Result goes back to the system. Neither way owns the object, so it must outlive the window or
 * binding.
 */
#include "controls/XcUtils.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/VersionInfo.h"

std::string ReplaceAll(const std::string& s, const std::string& search, const std::string& replacement) {
  // An empty search would match at from without moving it on, and the loop would never end.
  if (search.empty()) return s;
  std::string out;
  size_t from = 0;
  // The search runs over s, not out, so inserted text is not seen again. Replacing "aa" by "b" in
  // "aaa" matches at 0, goes on from 2 and gives "ba".
  for (size_t at; (at = s.find(search, from)) != std::string::npos; from = at + search.size()) {
    out.append(s, from, at - from);
    out += replacement;
  }
  out.append(s, from, std::string::npos);
  return out;
}

std::string DeleteAllChars(const std::string& s, char ch) {
  std::string out;
  for (char c : s)
    if (c != ch) out += c;
  return out;
}

std::string TrimLeadingSpaces(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::string TrimTrailingSpaces(const std::string& s) {
  size_t last = s.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string TrimSpaces(const std::string& s) { return TrimTrailingSpaces(TrimLeadingSpaces(s)); }

// A negative count must not reach the cast, which would turn it into a huge size.
std::string RepeatChar(char ch, int count) { return count <= 0 ? std::string() : std::string(static_cast<size_t>(count), ch); }

// With '.' as decimal and ',' as thousand separator, " 1,234.50 kg" is trimmed, loses the comma
// and then the letters and inner space, giving "1234.50". With ',' and a space, "1.5" becomes
// "1,5", as the dot is neither separator.
std::string TextToNumberText(const std::string& s, char decimalSeparator, char thousandSeparator) {
  std::string text = TrimSpaces(s);
  // If both separators are the same character, dropping it would lose the decimal point as well.
  if (decimalSeparator != thousandSeparator) text = DeleteAllChars(text, thousandSeparator);
  for (char c : {'.', ','})
    if (decimalSeparator != c && thousandSeparator != c) text = ReplaceAll(text, std::string(1, c), std::string(1, decimalSeparator));
  std::string out;
  for (char c : text)
    if (c == '+' || c == '-' || (c >= '0' && c <= '9') || c == decimalSeparator || c == thousandSeparator) out += c;
  if (out.empty()) return "0";
  if (out == "-") return "-0";
  return out;
}

namespace {
char LocaleChar(LCTYPE type, char fallback) {
  char buffer[8] = {};
  // The returned length counts the closing zero, so 1 means an empty separator and 0 a failure;
  // both take the fallback. Only the first byte of a longer separator is used.
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 1 ? buffer[0] : fallback;
}
char DecimalOverride = 0, ThousandOverride = 0;
} // namespace

char XcDecimalSeparator() { return DecimalOverride ? DecimalOverride : LocaleChar(LOCALE_SDECIMAL, '.'); }
// The test is on DecimalOverride, so the two overrides switch on together and a thousand override
// of 0 is returned as it is, not replaced by the locale's.
char XcThousandSeparator() { return DecimalOverride ? ThousandOverride : LocaleChar(LOCALE_STHOUSAND, ','); }
void SetXcNumberSeparators(char decimalSeparator, char thousandSeparator) {
  DecimalOverride = decimalSeparator;
  ThousandOverride = thousandSeparator;
}

std::string TextToNumberText(const std::string& s) {
  return TextToNumberText(s, XcDecimalSeparator(), XcThousandSeparator());
}

uint32_t FileVersionNumber(const std::string& fileName) {
  TVsFixedFileInfo info;
  if (!QueryFixedFileInfo(fileName, info)) return 0;
  return info.FileVersionMS;
}

uint32_t ShellVersion() {
  static uint32_t cached = 0;
  if (cached == 0) cached = FileVersionNumber("shell32.dll");
  return cached;
}

std::string FitPathToWidth(const std::string& text, TCanvas* canvas, int width) {
  TRect r{0, 0, width, canvas->TextHeight("Wq")};
  std::vector<char> buffer(text.begin(), text.end());
  buffer.resize(text.size() + 5, '\0'); // the system may write the ellipsis past the text
  RECT rect{r.Left, r.Top, r.Right, r.Bottom};
  // DT_MODIFYSTRING writes the shortened path back into the text it is given, hence the private
  // buffer. DT_CALCRECT keeps anything from being painted, and DT_NOPREFIX keeps an ampersand in a
  // file name as an ordinary character.
  int result = DrawTextA(canvas->Handle(), buffer.data(), static_cast<int>(text.size()), &rect,
                         DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
  if (result <= 0) return text;
  // The string ends at the first zero in the buffer, so its length follows the shortened text and
  // not the original size.
  return std::string(buffer.data());
}

int DrawTextOnCanvas(TCanvas* canvas, const std::string& text, int length, UINT format, TRect& rect) {
  RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  int result = DrawTextA(canvas->Handle(), text.c_str(), length, &r, format);
  // With DT_CALCRECT in format the system only measures, and this copy is how the caller gets the
  // measured size.
  rect = {r.left, r.top, r.right, r.bottom};
  return result;
}

bool CopyBitmapBits(HDC destDC, int x, int y, int width, int height, HDC srcDC, int xSrc, int ySrc, DWORD rop) {
  return BitBlt(destDC, x, y, width, height, srcDC, xSrc, ySrc, rop) != FALSE;
}

std::unique_ptr<TBitmap> CreateDisabledGlyph(TBitmap& glyph, TColor maskColor) {
  return CreateDisabledGlyphEx(glyph, maskColor, clBtnFace, true, clBtnShadow, clBtnHighlight);
}

// Builds a one-bit mask of the shape, fills the result with backColor and then stamps the shape
// through the mask in plain colours. The caller's glyph is only read; the background colour needed
// for the mask is set on a working copy.
std::unique_ptr<TBitmap> CreateDisabledGlyphEx(TBitmap& glyph, TColor maskColor, TColor backColor, bool drawHighlight,
                                               TColor shadowColor, TColor highlightColor) {
  const int w = glyph.Width(), h = glyph.Height();
  auto result = std::make_unique<TBitmap>(w, h);
  // The working copy in colour, then in one bit: the mask colour white, the
  // shape black.
  TBitmap colour(w, h);
  BitBlt(colour.Canvas()->Handle(), 0, 0, w, h, glyph.Canvas()->Handle(), 0, 0, SRCCOPY);
  HDC screen = GetDC(nullptr);
  HDC monoDC = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HBITMAP mono = CreateBitmap(w > 0 ? w : 1, h > 0 ? h : 1, 1, 1, nullptr);
  if (!monoDC || !mono) {
    if (mono) DeleteObject(mono);
    if (monoDC) DeleteDC(monoDC);
    throw EOutOfMemory("Out of system resources");
  }
  HGDIOBJ oldMono = SelectObject(monoDC, mono);
  HDC colourDC = colour.Canvas()->Handle();
  COLORREF oldBk = SetBkColor(colourDC, static_cast<COLORREF>(ColorToRGB(maskColor)));
  // A blit from colour to one bit turns pixels equal to the source's background colour white and
  // all others black, so the mask colour must be set just before it.
  BitBlt(monoDC, 0, 0, w, h, colourDC, 0, 0, SRCCOPY);
  SetBkColor(colourDC, oldBk);

  TCanvas* out = result->Canvas();
  out->Brush()->SetColor(backColor);
  out->FillRect({0, 0, w, h});
  HDC outDC = out->Handle();
  // The brush where the mask is black (the shape), the destination kept
  // where it is white.
  constexpr DWORD ropBrushWhereBlack = 0x00B8074A;
  auto stamp = [&](TColor colour, int offset) {
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(colour)));
    HGDIOBJ oldBrush = SelectObject(outDC, brush);
    // A one-bit source is expanded with the target's text colour for black and its background
    // colour for white. Both must be pure black and white here, or the raster operation would mix
    // brush and destination bits.
    COLORREF oldText = SetTextColor(outDC, RGB(0, 0, 0));
    COLORREF oldBack = SetBkColor(outDC, RGB(255, 255, 255));
    BitBlt(outDC, offset, offset, w, h, monoDC, 0, 0, ropBrushWhereBlack);
    SetTextColor(outDC, oldText);
    SetBkColor(outDC, oldBack);
    // A brush still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(outDC, oldBrush);
    DeleteObject(brush);
  };
  // The highlight goes first so that the shadow covers it, leaving only the lower right edges
  // visible.
  if (drawHighlight) stamp(highlightColor, 1);
  stamp(shadowColor, 0);
  SelectObject(monoDC, oldMono);
  DeleteObject(mono);
  DeleteDC(monoDC);
  return result;
}

// ---- Utility window -------------------------------------------------------------

namespace {
constexpr wchar_t DefaultUtilityClass[] = L"TPUtilWindowEx";
// Two pointer-sized slots: the handler's function and its object.
constexpr int SlotCode = 0;
// A byte offset, not an index: 8 in a 64-bit program and 4 in a 32-bit one, so the class needs 16
// or 8 extra bytes.
constexpr int SlotObject = static_cast<int>(sizeof(LONG_PTR));

// Once installed, this passes every message to the handler and none to the default procedure, so a
// handler must call that itself where it wants default behaviour. Exceptions are caught because
// they must not unwind through the system's callback; the result is then whatever the handler had
// set, or 0.
LRESULT CALLBACK UtilityWindowProcedure(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  auto code = reinterpret_cast<void (*)(void*, TMessage&)>(GetWindowLongPtrW(wnd, SlotCode));
  if (!code) return DefWindowProcW(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  try {
    code(reinterpret_cast<void*>(GetWindowLongPtrW(wnd, SlotObject)), m);
  } catch (...) {
    Application->HandleCurrentException();
  }
  return m.Result;
}
} // namespace

HWND CreateUtilityWindow(const std::wstring& className, const TXcWindowMethod& handler) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const wchar_t* name = className.empty() ? DefaultUtilityClass : className.c_str();
  WNDCLASSW existing{};
  bool registered = GetClassInfoW(instance, name, &existing) != FALSE;
  // A class already registered under this name is reused only if it starts with the default
  // procedure and has room for both slots. Otherwise it is replaced, which fails with an error
  // while windows of the old class still exist.
  if (!registered || existing.lpfnWndProc != &DefWindowProcW || existing.cbWndExtra < 2 * SlotObject) {
    if (registered) UnregisterClassW(name, instance);
    WNDCLASSW cls{};
    cls.lpfnWndProc = &DefWindowProcW;
    cls.cbWndExtra = 2 * SlotObject;
    cls.hInstance = instance;
    cls.lpszClassName = name;
    if (!RegisterClassW(&cls)) RaiseLastOSError("Utility window class");
  }
  HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, name, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!wnd) RaiseLastOSError("Utility window");
  if (handler.Code) {
    SetWindowLongPtrW(wnd, SlotCode, reinterpret_cast<LONG_PTR>(handler.Code));
    SetWindowLongPtrW(wnd, SlotObject, reinterpret_cast<LONG_PTR>(handler.Object));
    // The procedure is switched last, when both slots are filled. Messages sent during creation
    // therefore go to the default procedure and never reach the handler.
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UtilityWindowProcedure));
  }
  return wnd;
}

void DestroyUtilityWindow(HWND wnd) {
  // The system destroys a window only from the thread that created it.
  if (wnd) DestroyWindow(wnd);
}

// ---- Window procedures bound to objects ----------------------------------------
// Each procedure of the set is a function of its own, made at compile time,
// that finds its method in the table by its index: no code is made at run
// time.

namespace {
constexpr size_t ProcedureCount = 64;
// One index ties the tables together: Procedures[5] reads BoundMethods[5], and ProcedureUsed[5]
// tells whether that slot is taken. Nothing locks them.
TXcWindowMethod BoundMethods[ProcedureCount];
bool ProcedureUsed[ProcedureCount];

template <size_t I>
LRESULT CALLBACK BoundWindowProcedure(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  const TXcWindowMethod& method = BoundMethods[I];
  if (!method.Code) return DefWindowProcW(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  try {
    method.Code(method.Object, m);
  } catch (...) {
    Application->HandleCurrentException();
  }
  return m.Result;
}

template <size_t... I>
constexpr std::array<WNDPROC, sizeof...(I)> MakeProcedures(std::index_sequence<I...>) {
  return {&BoundWindowProcedure<I>...};
}
const std::array<WNDPROC, ProcedureCount> Procedures = MakeProcedures(std::make_index_sequence<ProcedureCount>());
} // namespace

WNDPROC MakeWindowProcedure(const TXcWindowMethod& method) {
  for (size_t i = 0; i < ProcedureCount; ++i) {
    if (ProcedureUsed[i]) continue;
    ProcedureUsed[i] = true;
    BoundMethods[i] = method;
    return Procedures[i];
  }
  throw EOutOfResources("Too many window procedures");
}

// Call this only when no window uses the procedure any more. The lowest free slot is handed out
// next, so a window still holding it would then send its messages to another object's method.
void FreeWindowProcedure(WNDPROC procedure) {
  if (!procedure) return;
  for (size_t i = 0; i < ProcedureCount; ++i)
    if (Procedures[i] == procedure) {
      BoundMethods[i] = {};
      ProcedureUsed[i] = false;
    }
}

void RegisterXcCursors() {
  if (!Screen) return;
  try {
    const TCursor from[] = {crMultiDrag, crDrag, crMultiDrag, crMultiDrag};
    for (int i = 0; i < 4; ++i) Screen->SetCursors(static_cast<TCursor>(100 + i), Screen->Cursors(from[i]));
  } catch (...) {
    // extra cursors are a nicety
  }
}

TUnit XcControlsUnit() { return {"XcControls", ulThemes + 50, RegisterXcCursors, nullptr}; }
