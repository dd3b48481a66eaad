// Whether a picture of text shows the box a font draws for a character it
// has no glyph for: the box is drawn once on its own (for a noncharacter,
// which no font has) and looked for, ink for ink, anywhere in the picture.
// Header only, for the tests of every control that draws text.
#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

namespace glyphboxes {

// Dark pixels of a picture of dark text on a light ground.
struct TInk {
  int Width = 0, Height = 0;
  std::vector<bool> Dark;
  bool At(int x, int y) const { return Dark[static_cast<size_t>(y) * Width + x]; }
};

inline TInk InkOf(TBitmap& picture, const TRect& r) {
  TInk ink;
  ink.Width = std::max(r.Width(), 0);
  ink.Height = std::max(r.Height(), 0);
  ink.Dark.resize(static_cast<size_t>(ink.Width) * ink.Height);
  for (int y = 0; y < ink.Height; ++y)
    for (int x = 0; x < ink.Width; ++x) {
      const TColor c = BitmapPixel(picture, r.Left + x, r.Top + y);
      const int light = (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10;
      ink.Dark[static_cast<size_t>(y) * ink.Width + x] = light < 128;
    }
  return ink;
}

// The ink of r in picture, cropped to its bounds (empty when r has none).
inline TInk CroppedInk(TBitmap& picture, const TRect& r) {
  const TInk whole = InkOf(picture, r);
  int left = whole.Width, top = whole.Height, right = -1, bottom = -1;
  for (int y = 0; y < whole.Height; ++y)
    for (int x = 0; x < whole.Width; ++x)
      if (whole.At(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return TInk{};
  return InkOf(picture, TRect{r.Left + left, r.Top + top, r.Left + right + 1, r.Top + bottom + 1});
}

// "same" when two inks have the same size and differ in at most one pixel
// of fifty; else what was seen against what was expected.
inline std::string CompareInk(const TInk& seen, const TInk& expected) {
  if (seen.Width != expected.Width || seen.Height != expected.Height)
    return "ink " + std::to_string(seen.Width) + "x" + std::to_string(seen.Height) + " where " +
           std::to_string(expected.Width) + "x" + std::to_string(expected.Height) + " was expected";
  int differ = 0;
  for (int y = 0; y < seen.Height; ++y)
    for (int x = 0; x < seen.Width; ++x) differ += seen.At(x, y) != expected.At(x, y);
  if (differ * 50 > seen.Width * seen.Height) return std::to_string(differ) + " pixels of the ink differ";
  return "same";
}

// The box of a font (face, pixel height, bold), cropped to its ink.
inline TInk BoxOf(const std::string& face, int height, bool bold = false) {
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  picture.SetSize(4 * height, 3 * height);
  HDC dc = picture.Canvas()->Handle();
  RECT all{0, 0, 4 * height, 3 * height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT font = CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           AnsiToWide(face).c_str());
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  const wchar_t none = 0xFDD0;
  ExtTextOutW(dc, height, height / 2, 0, nullptr, &none, 1, nullptr);
  SelectObject(dc, old);
  DeleteObject(font);
  return CroppedInk(picture, TRect{0, 0, 4 * height, 3 * height});
}

// How many places of r in picture show box exactly (its ink and the ground
// inside it); 0 for an empty box.
inline int BoxesIn(TBitmap& picture, const TRect& r, const TInk& box) {
  if (box.Width == 0 || box.Height == 0) return 0;
  const TInk ink = InkOf(picture, r);
  int found = 0;
  for (int y = 0; y + box.Height <= ink.Height; ++y)
    for (int x = 0; x + box.Width <= ink.Width; ++x) {
      bool same = true;
      for (int by = 0; by < box.Height && same; ++by)
        for (int bx = 0; bx < box.Width; ++bx)
          if (ink.At(x + bx, y + by) != box.At(bx, by)) {
            same = false;
            break;
          }
      if (same) ++found;
    }
  return found;
}

} // namespace glyphboxes
