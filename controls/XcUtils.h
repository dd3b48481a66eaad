// Free functions the extended controls share: string editing for typed
// numbers, file and shell versions, fitting a path into a pixel width, a
// disabled look made from a glyph, a hidden utility window whose messages go
// to an object, and the extra cursor slots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Units.h"

// ---- Strings (8-bit; positions as the callers count them) --------------------

// Every occurrence, left to right, never rescanning inserted text; an empty
// search leaves s as it is.
std::string ReplaceAll(const std::string& s, const std::string& search, const std::string& replacement);
std::string DeleteAllChars(const std::string& s, char ch);
// Only the space character ($20); other white space stays.
std::string TrimLeadingSpaces(const std::string& s);
std::string TrimTrailingSpaces(const std::string& s);
std::string TrimSpaces(const std::string& s);
// Empty when count <= 0.
std::string RepeatChar(char ch, int count);
// Typed number text made plain: trimmed, thousand separators dropped (when
// they differ from the decimal one), '.' and ',' read as the decimal
// separator when neither separator is that character, then only signs,
// digits and the two separators kept; "" gives "0" and "-" gives "-0".
std::string TextToNumberText(const std::string& s, char decimalSeparator, char thousandSeparator);
// With the user's locale separators.
std::string TextToNumberText(const std::string& s);
// The user's locale separators, unless a test set its own (0 and 0: the
// locale's again).
char XcDecimalSeparator();
char XcThousandSeparator();
void SetXcNumberSeparators(char decimalSeparator, char thousandSeparator);

// ---- System and drawing -------------------------------------------------------

// The file version's major * 65536 + minor; 0 without a readable version.
uint32_t FileVersionNumber(const std::string& fileName);
// FileVersionNumber("shell32.dll"), kept after the first non-zero answer.
uint32_t ShellVersion();

// text shortened by the system with a path ellipsis to fit width pixels on
// one line of canvas's font; unchanged when the system cannot.
std::string FitPathToWidth(const std::string& text, TCanvas* canvas, int width);

inline int RectWidth(const TRect& r) { return r.Right - r.Left; }
inline int RectHeight(const TRect& r) { return r.Bottom - r.Top; }
int DrawTextOnCanvas(TCanvas* canvas, const std::string& text, int length, UINT format, TRect& rect);
bool CopyBitmapBits(HDC destDC, int x, int y, int width, int height, HDC srcDC, int xSrc, int ySrc, DWORD rop);

// The disabled look of glyph (pixels of maskColor are its background): the
// background in backColor, the shape in shadowColor, with a copy in
// highlightColor one pixel down and right underneath when drawHighlight.
std::unique_ptr<TBitmap> CreateDisabledGlyphEx(TBitmap& glyph, TColor maskColor, TColor backColor, bool drawHighlight,
                                               TColor shadowColor, TColor highlightColor);
std::unique_ptr<TBitmap> CreateDisabledGlyph(TBitmap& glyph, TColor maskColor);

// The object and function a utility window hands its messages to.
struct TXcWindowMethod {
  void (*Code)(void* object, TMessage& msg) = nullptr;
  void* Object = nullptr;
};
// T's member function as a window method.
template <class T, void (T::*Method)(TMessage&)>
TXcWindowMethod XcWindowMethod(T* object) {
  return {[](void* o, TMessage& m) { (static_cast<T*>(o)->*Method)(m); }, object};
}

// A hidden tool window of className (empty: "TPUtilWindowEx") whose messages
// go to handler, which sets each message's result; without a handler they
// go to the default window procedure. The class keeps two pointer-sized
// slots of window data for the handler.
HWND CreateUtilityWindow(const std::wstring& className, const TXcWindowMethod& handler);
void DestroyUtilityWindow(HWND wnd);

// A window procedure that hands every message to method (its result is the
// message's result). Procedures come from a fixed set of 64; when all are
// in use, EOutOfResources "Too many window procedures". Freeing null does
// nothing; a freed procedure passes messages to the default procedure.
WNDPROC MakeWindowProcedure(const TXcWindowMethod& method);
void FreeWindowProcedure(WNDPROC procedure);

// Cursors 100 to 103: multi-drag, drag, multi-drag, multi-drag. Failures
// are ignored.
void RegisterXcCursors();
// The library's start-up step (the extra cursors), run after the themes and
// before the reader's own units.
TUnit XcControlsUnit();
