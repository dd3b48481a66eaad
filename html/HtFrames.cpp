/*
 * Draws text, frames and bevels with plain GDI calls and hands out large memory blocks.
 * DrawSunkenFrame picks two edge colours from the document and passes them to DrawBevelBox, which
 * draws thin edges through DrawBevel and thick ones as four filled polygons. DrawControlFrame
 * takes another path and lays solid bands with FrameBands and Fill. The drawing code keeps no
 * state between calls and puts back what it changes on the device context. AllocBuffer and
 * FreeBuffer form a separate pair: a record from the first must go back through the second.
 */
#include "html/HtFrames.h"

#include <algorithm>
#include <new>
#include <string>

#include "html/HtDocument.h"
#include "platform/rtl/Exceptions.h"

namespace {

COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c) & 0xFFFFFF); }

// A pen and brush selected for the life of the object, then put back.
class TSelectedPen {
public:
  // The previously selected object is kept because GDI needs a pen deselected before it is
  // deleted; the destructor does the two in that order.
  TSelectedPen(HDC dc, TColor colour, int width) : FDC(dc), FPen(CreatePen(PS_SOLID, width, Rgb(colour))) {
    FOld = SelectObject(dc, FPen);
  }
  ~TSelectedPen() {
    SelectObject(FDC, FOld);
    DeleteObject(FPen);
  }
  TSelectedPen(const TSelectedPen&) = delete;
  TSelectedPen& operator=(const TSelectedPen&) = delete;

private:
  HDC FDC;
  HPEN FPen;
  HGDIOBJ FOld;
};

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// The pen has the brush's colour, since Polygon outlines with the current pen and the edge would
// otherwise show in whatever pen was selected.
void FillPolygon(HDC dc, const POINT* points, int count, TColor colour) {
  HBRUSH brush = CreateSolidBrush(Rgb(colour));
  HPEN pen = CreatePen(PS_SOLID, 1, Rgb(colour));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  int oldMode = SetPolyFillMode(dc, WINDING);
  Polygon(dc, points, count);
  SetPolyFillMode(dc, oldMode);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

bool MonochromeDevice(HDC dc) { return GetDeviceCaps(dc, BITSPIXEL) == 1 && GetDeviceCaps(dc, PLANES) == 1; }

} // namespace

// Words are added to a line while it still fits the width. The text background mode and alignment
// are set for the drawing and restored at the end.
void WrapTextInRect(HDC dc, int left, int top, std::wstring_view text, int right, int bottom) {
  int oldMode = SetBkMode(dc, TRANSPARENT);
  UINT oldAlign = SetTextAlign(dc, TA_TOP | TA_LEFT);
  SIZE a{};
  GetTextExtentPoint32W(dc, L"A", 1, &a);
  int lineHeight = std::max<int>(1, a.cy);
  auto width = [&](const std::wstring& s) {
    SIZE size{};
    GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  int y = top;
  std::wstring line;
  size_t at = 0;
  auto nextWord = [&]() {
    while (at < text.size() && text[at] <= L' ') ++at;
    size_t start = at;
    while (at < text.size() && text[at] != L' ') ++at;
    return std::wstring(text.substr(start, at - start));
  };
  auto draw = [&]() {
    if (!line.empty() && y + lineHeight <= bottom)
      TextOutW(dc, left, y, line.data(), static_cast<int>(line.size()));
    y += lineHeight;
  };
  for (std::wstring word = nextWord(); !word.empty(); word = nextWord()) {
    std::wstring candidate = line.empty() ? word : line + L" " + word;
    // An empty line takes its word without measuring, so a word wider than the rectangle gets a
    // line of its own instead of stalling the loop.
    if (line.empty() || width(candidate) <= right - left) {
      line = candidate;
      continue;
    }
    draw();
    // On this exit the line just drawn is still in the variable, but y no longer leaves room, so
    // the test after the loop keeps it from being drawn twice.
    if (y + lineHeight > bottom) break;
    line = word;
  }
  if (y + lineHeight <= bottom) draw();
  SetTextAlign(dc, oldAlign);
  SetBkMode(dc, oldMode);
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Ring i lies i pixels inside r. Bottom and right are filled last and so own the top-right and
// bottom-left corner pixels. For r from 0 to 10 and i = 1, the top band runs from 1 to 9 in row 1.
void FrameBands(HDC dc, const RECT& r, int width, COLORREF tl, COLORREF br) {
  for (int i = 0; i < width; ++i) {
    RECT top{r.left + i, r.top + i, r.right - i, r.top + i + 1};
    RECT left{r.left + i, r.top + i, r.left + i + 1, r.bottom - i};
    RECT bottom{r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i};
    RECT right{r.right - i - 1, r.top + i, r.right - i, r.bottom - i};
    Fill(dc, top, tl);
    Fill(dc, left, tl);
    Fill(dc, bottom, br);
    Fill(dc, right, br);
  }
}

void DrawControlFrame(HDC dc, int left, int top, bool grey, bool monoBlack, bool raised, int bottom, int right) {
  bool mono = monoBlack && MonochromeDevice(dc);
  RECT r{left, top, right, bottom};
  Fill(dc, r, Rgb(grey && !mono ? clBtnFace : clWhite));
  const COLORREF shadow = Rgb(clSystemColor | COLOR_BTNSHADOW), light = RGB(192, 192, 192);
  if (mono) FrameBands(dc, r, 1, RGB(0, 0, 0), RGB(0, 0, 0));
  else FrameBands(dc, r, 2, raised ? light : shadow, raised ? shadow : light);
}

// Here right and bottom are drawn pixels, not limits. LineTo leaves out its end point, so each
// line starts on the corner the one before it stopped short of, and the last runs to left - 1 to
// cover left.
void DrawBevel(HDC dc, int left, int top, bool swap, TColor dark, TColor light, int bottom, int right) {
  // Very tall content keeps its rules inside the device's coordinate range.
  top = std::max(top, -200);
  bottom = std::min(bottom, 5000);
  {
    TSelectedPen pen(dc, swap ? light : dark, 1);
    Line(dc, left, bottom, left, top);
    Line(dc, left, top, right, top);
  }
  TSelectedPen pen(dc, swap ? dark : light, 1);
  Line(dc, right, top, right, bottom);
  Line(dc, right, bottom, left - 1, bottom);
}

void DrawBevelBox(HDC dc, int left, int width, bool swap, TColor dark, TColor light, int top, int right, int bottom) {
  if (width <= 1) {
    DrawBevel(dc, left, top, swap, dark, light, bottom, right);
    return;
  }
  // Swapped after the thin case has returned, because DrawBevel does its own swap.
  if (swap) std::swap(dark, light);
  // Solid sides between the outer and the inner rectangle: dark on the left
  // and top, light on the right and bottom.
  int ol = left - width + 1, ot = top - width + 1, orr = right + width, ob = bottom + width;
  // With left 10, right 50 and width 3, the outer corners are at 8 and 53, the inner ones at 11
  // and 50.
  int il = left + 1, it = top + 1, ir = right, ib = bottom;
  const POINT leftSide[] = {{ol, ot}, {il, it}, {il, ib}, {ol, ob}};
  const POINT topSide[] = {{ol, ot}, {orr, ot}, {ir, it}, {il, it}};
  const POINT rightSide[] = {{orr, ot}, {orr, ob}, {ir, ib}, {ir, it}};
  const POINT bottomSide[] = {{ol, ob}, {il, ib}, {ir, ib}, {orr, ob}};
  FillPolygon(dc, leftSide, 4, dark);
  FillPolygon(dc, topSide, 4, dark);
  FillPolygon(dc, rightSide, 4, light);
  FillPolygon(dc, bottomSide, 4, light);
}

void DrawSunkenFrame(const TSectionList& document, HDC dc, int left, int width, bool raised, int top, int right,
                     int bottom) {
  TColor background = ColorToRGB(document.BackgroundColor) & 0xFFFFFF;
  bool whiteBackground = background == 0xFFFFFF;
  // On paper or a white page the highlight colour could vanish, so a light grey takes its place.
  TColor light = document.Printing || whiteBackground ? 0xC0C0C0 : (clSystemColor | COLOR_BTNHIGHLIGHT);
  TColor dark = clSystemColor | COLOR_BTNSHADOW;
  if (document.Printing && document.PrintMonochromeBlack && MonochromeDevice(dc)) light = dark = clBlack;
  DrawBevelBox(dc, left, width, raised, dark, light, top, right, bottom);
}

// Returns a record the caller owns. AHandle stays null for small sizes, which is how FreeBuffer
// knows where the memory came from.
AllocRec* AllocBuffer(size_t size) {
  auto* rec = new AllocRec;
  rec->ASize = size;
  if (size > 65279) {
    rec->AHandle = GlobalAlloc(GMEM_MOVEABLE, size);
    rec->Ptr = rec->AHandle ? GlobalLock(rec->AHandle) : nullptr;
    if (!rec->Ptr) {
      if (rec->AHandle) GlobalFree(rec->AHandle);
      delete rec;
      throw EAbort("Out of memory");
    }
  } else {
    // Size 0 still asks for one byte, so Ptr is never null in a returned record.
    rec->Ptr = ::operator new(size == 0 ? 1 : size, std::nothrow);
    if (!rec->Ptr) {
      delete rec;
      throw EAbort("Out of memory");
    }
  }
  return rec;
}

void FreeBuffer(AllocRec* buffer) {
  if (!buffer) return;
  if (buffer->AHandle) {
    GlobalUnlock(buffer->AHandle);
    GlobalFree(buffer->AHandle);
  } else {
    ::operator delete(buffer->Ptr);
  }
  delete buffer;
}
