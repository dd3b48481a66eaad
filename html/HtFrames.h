// Drawing helpers of the engine on a device context: word-wrapped text in a
// rectangle, the frames of printed form controls and table cells, bevels,
// and large buffers. Colours are engine colours (system colours allowed).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "platform/gui/Graphics.h"

class TSectionList;

// Text drawn word-wrapped into the rectangle with the DC's font, lines of the
// height of "A", as many as fit above bottom.
void WrapTextInRect(HDC dc, int left, int top, std::wstring_view text, int right, int bottom);

// r filled with one colour.
void Fill(HDC dc, const RECT& r, COLORREF c);
// Bands width pixels thick just inside r: tl on the top and left, br on the
// bottom and right.
void FrameBands(HDC dc, const RECT& r, int width, COLORREF tl, COLORREF br);
// The frame a printed form control stands in, over the box from (left, top)
// up to (right, bottom): white (button face when grey) inside two-pixel
// bands, sunken or raised; with monoBlack, one black pixel on a monochrome
// device.
void DrawControlFrame(HDC dc, int left, int top, bool grey, bool monoBlack, bool raised, int bottom, int right);
void DrawSunkenFrame(const TSectionList& document, HDC dc, int left, int width, bool raised, int top, int right,
                     int bottom);
void DrawBevelBox(HDC dc, int left, int width, bool swap, TColor dark, TColor light, int top, int right, int bottom);
void DrawBevel(HDC dc, int left, int top, bool swap, TColor dark, TColor light, int bottom, int right);

// A buffer for large texts (selection copies): sizes above 65279 bytes come
// from movable global memory. A failed allocation raises EAbort (silent).
struct AllocRec {
  void* Ptr = nullptr;
  HGLOBAL AHandle = nullptr;
  size_t ASize = 0;
};
AllocRec* AllocBuffer(size_t size);
void FreeBuffer(AllocRec* buffer);
