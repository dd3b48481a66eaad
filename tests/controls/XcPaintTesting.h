// Picture probes shared by the controls' tests.
#pragma once

#include <algorithm>

#include "tests/GuiTesting.h"

// The bounding box of the pixels of colour inside r (Right < Left when none).
inline TRect ColorBox(TBitmap& bmp, const TRect& r, TColor colour) {
  TRect box{1 << 20, 1 << 20, -1, -1};
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (BitmapPixel(bmp, x, y) == colour) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}
