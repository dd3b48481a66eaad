// Small routines the items, views and menus share: system settings behind a
// seam for tests, monitor areas, mouse-leave tracking, message pumping and
// discarding, caption text ('&' accelerator markers), measuring, and list
// utilities.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Types.h"

class TWinControl;

// ---- System settings ---------------------------------------------------------

// Lets tests force the settings the menus read, without touching the stored
// settings of the system. -1 asks the system; 0 or 1 forces the answer.
struct TCbSettingsOverride {
  int MenuAnimation = -1;
  int MenuFade = -1;
  int FlatMenus = -1;
  int KeyboardCues = -1;
  int MenuShowDelay = -1; // milliseconds when >= 0
  int InputCodePage = -1; // the keyboard language's code page when >= 0
};
extern TCbSettingsOverride CbSettingsOverride;

int GetMenuShowDelay();
// The "MenuShowDelay" value under HKEY_CURRENT_USER "Control Panel\Desktop";
// 400 when the key or value is missing, 0 for a value that is not a number.
int ReadMenuShowDelayFromRegistry();
bool AreFlatMenusEnabled();
bool AreMenuUnderlinesShown();
bool IsMenuAnimationEnabled();
bool IsMenuFadeEnabled();
bool IsWinXPOrLater();
bool AppIsActive();
bool IsSoundEventConfigured(const std::string& eventName);
int GetInputCodePage();
// A typed UTF-16 character as a character of the input code page; 0 when
// that code page has no single character for it.
char InputCharFromWide(wchar_t wc);
// Whether two characters of the input code page are one letter, case aside.
bool SameInputCharIgnoringCase(char a, char b);
int GetSmallCaptionHeight();

// ---- Monitors ------------------------------------------------------------------

bool HasMultipleMonitors();
void GetPrimaryMonitorArea(bool workArea, TRect& r);
void GetRectMonitorArea(const TRect& rect, bool workArea, TRect& r);
void GetPointMonitorArea(TPoint p, bool workArea, TRect& r);

// ---- Mouse tracking ---------------------------------------------------------------

void InitTrackMouseEvent();
// Asks for WM_MOUSELEAVE (flags TME_*) for wnd; false when the system has no
// mouse tracking or refuses.
bool TrackMouseLeave(HWND wnd, DWORD flags);

// ---- Messages ----------------------------------------------------------------------

void DispatchPendingPaints();
// Takes the next message for a mouse-capture loop of our own. False when the
// loop must end: on a quit request, which is posted again so that the
// application's loop sees it, or when the call fails.
bool GetCaptureLoopMessage(MSG& msg);
// The pointer of a mouse message in screen co-ordinates.
TPoint MessagePoint(const MSG& m);
// The message pump of the mouse loops of docks, dockable windows and panels.
// It runs while w holds the capture, calls onMove whenever the pointer comes
// to a new place (already stored in last, in screen co-ordinates) and onKey
// for every key but Escape, and ends on Escape or a left button; true when
// that was the left button going up. Right and middle buttons are swallowed.
bool RunCaptureLoop(TWinControl* w, TPoint& last, const std::function<void()>& onMove,
                    const std::function<void(const MSG&)>& onKey);
// Removes queued messages first..last; a WM_QUIT met on the way is posted
// again and ends the removal.
void DiscardMessageRange(UINT first, UINT last);
// For WM_NCPAINT: clips dc (a window DC) to the update region.
void ClipToNCUpdateRegion(HWND wnd, HDC dc, HRGN region);
// The context a non-client paint draws on: the one given (WM_PRINT, a
// picture), or else the window's own, clipped to the update region and
// released at the end of the paint.
class TCbNCAreaDC {
public:
  TCbNCAreaDC(HWND wnd, bool drawToDC, HDC dc, HRGN clip);
  ~TCbNCAreaDC();
  TCbNCAreaDC(const TCbNCAreaDC&) = delete;
  TCbNCAreaDC& operator=(const TCbNCAreaDC&) = delete;
  HDC Handle() const { return FDC; }

private:
  HWND FWnd;
  HDC FDC;
  bool FOwned;
};
using TCbNCPaintProc = void (*)(HWND wnd, HDC dc, void* data);
// Answers WM_PRINT; always 1.
LRESULT HandleWMPrint(HWND wnd, WPARAM wParam, LPARAM lParam, TCbNCPaintProc ncPaint, void* data);

// ---- Numbers -----------------------------------------------------------------------

int MinInt(int a, int b);
// a / b rounded away from zero when inexact; keeps the sign of the quotient.
int DivRoundOut(int a, int b);

// ---- Captions ----------------------------------------------------------------------

std::string StripAccelChars(const std::string& s);
std::wstring StripAccelChars(const std::wstring& s);
std::string EscapeAmpersands(const std::string& s);
// A text the user gave (a title) goes into a caption through this, so that
// each "&" shows as typed and none takes an accelerator; StripAccelChars
// gives the text back.
std::wstring EscapeAmpersands(const std::wstring& s);
std::string StripTrailingPunctuation(const std::string& s);
// The accelerator character of a caption, or 0.
char AccelCharOf(const std::string& s);
int GetTextWidth(HDC dc, const std::string& s, bool stripAccels);
int GetPlainTextWidth(HDC dc, const std::string& s);
int GetTextWidth(HDC dc, const std::wstring& s, bool stripAccels);
int GetPlainTextWidth(HDC dc, const std::wstring& s);
int GetTextHeight(HDC dc);

// ---- Lists ----------------------------------------------------------------------------

template <class T>
bool ListAddUnique(std::vector<T*>& list, T* item) {
  for (T* p : list)
    if (p == item) return false;
  list.push_back(item);
  return true;
}
template <class T>
bool ListAddUniqueFront(std::vector<T*>& list, T* item) {
  for (T* p : list)
    if (p == item) return false;
  list.insert(list.begin(), item);
  return true;
}
template <class T>
void ListRemove(std::vector<T*>& list, T* item) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == item) {
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
}

// ---- Drawing -------------------------------------------------------------------------

// The parts of a device context that painting an item changes, kept and put
// back. Under Wine SaveDC and RestoreDC take longer than painting a whole
// toolbar button (they copy the context and select its font again); these
// few reads and writes cost a fraction of a microsecond, and an object is
// selected back only when painting replaced it.
class TCbDCState {
public:
  explicit TCbDCState(HDC dc);
  ~TCbDCState() { Restore(); }
  TCbDCState(const TCbDCState&) = delete;
  TCbDCState& operator=(const TCbDCState&) = delete;
  // Puts everything back; later calls do nothing.
  void Restore();

private:
  HDC FDC;
  HRGN FClip = nullptr; // null: the context had no clip region
  POINT FWindowOrg{}, FViewportOrg{}, FBrushOrg{};
  COLORREF FTextColor = 0, FBkColor = 0;
  int FBkMode = 0, FRop2 = 0, FStretchMode = 0, FPolyFillMode = 0;
  UINT FTextAlign = 0;
  HGDIOBJ FFont = nullptr, FBrush = nullptr, FPen = nullptr;
  bool FRestored = false;
};

HBRUSH CreateHalftoneBrush();
HRGN CreateEmptyRegion();
// Paints color on dc at x, y where the monochrome mask (w x h) is white;
// the rest of dc stays as it was.
void PaintThroughMask(HDC dc, int x, int y, int w, int h, HBITMAP mask, COLORREF color);

// Sorts a list in place with compare(a, b, data) < 0 meaning a goes first
// (not stable).
void SortListWithData(std::vector<void*>& list, int (*compare)(void* a, void* b, void* data), void* data);

// ---- Rotated text for vertical toolbars ----------------------------------------------------

// A copy of the DC's font running top to bottom (0 when the DC has none).
HFONT CreateRotatedFont(HDC dc);
// Draws text top to bottom inside r; format: DT_CENTER, DT_NOCLIP,
// DT_NOPREFIX, DT_END_ELLIPSIS, DT_HIDEPREFIX.
void DrawRotatedText(HDC dc, std::wstring text, const TRect& r, UINT format);

// ---- Drag outlines and frames ---------------------------------------------------------------

// Inverts the band between newRect and newRect inset by newSize, and takes
// back the old band; the same rectangle drawn twice is erased.
void DrawInvertRect(HDC dc, const TRect* newRect, const TRect* oldRect, TPoint newSize, TPoint oldSize,
                    HBRUSH newBrush, HBRUSH oldBrush);
void DrawHalftoneInvertRect(HDC dc, const TRect* newRect, const TRect* oldRect, TPoint newSize, TPoint oldSize);
// Recalculates and repaints a window's frame.
void RecalcFrame(HWND wnd);
void InvalidateWithFrame(HWND wnd);
// Tracks a press of a frame button drawn in screenRect: setPressed follows
// the pointer; true when the button was released inside.
bool TrackButtonPress(HWND wnd, const TRect& screenRect, void (*setPressed)(void* target, bool pressed), void* target);
