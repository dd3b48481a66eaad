/*
 * Paints a colour ramp as a run of solid shapes, each in a colour interpolated per channel between
 * the two ends. The style picks the shape and the number of steps. Bands and pie wedges follow one
 * another across the rectangle, while nested shapes go from the outside in, each covering the
 * middle of the one before.
 */
#include "themes/CbxGradient.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gui/Win.h"

namespace {

// Returns start + delta exactly when i equals n, so a caller that must end on the second colour
// passes the last index, not the count.
int Step(int start, int delta, int i, int n) {
  // A single step has nothing to interpolate: it shows the start colour.
  if (n <= 0) return start & 0xFF;
  return (start + MulDiv(i, delta, n)) & 0xFF;
}

} // namespace

void DrawGradient(TCanvas& canvas, TColor fromColor, TColor toColor, const TRect& rect, uint8_t style) {
  if (style > 5) return;
  TColor c0 = ColorToRGB(fromColor), c1 = ColorToRGB(toColor);
  int r0 = c0 & 0xFF, g0 = (c0 >> 8) & 0xFF, b0 = (c0 >> 16) & 0xFF;
  int dr = (c1 & 0xFF) - r0, dg = ((c1 >> 8) & 0xFF) - g0, db = ((c1 >> 16) & 0xFF) - b0;
  int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  // Nested shapes lose a pixel on each side per step, so half the shorter side bounds the count.
  int n = style == 0 || style == 5 ? 255 : style == 4 ? 360 : std::min(h / 2, w / 2);
  if (n <= 0) return;
  HDC dc = canvas.Handle();
  canvas.Refresh();
  int x = rect.Left, y = rect.Top;
  TRect cur = rect;
  int half = n / 2;
  int keptX = w / 2, keptY = h / 2;
  for (int i = 0; i < n; ++i) {
    int red, green, blue;
    // The wheel runs to the second colour and back: step 179 reaches it with 180 of 180, and step
    // 359 is at the start colour again.
    if (style == 4) {
      bool out = i < half - 1;
      int k = out ? i : n - i - 1;
      int div = out ? half - 1 : half;
      red = Step(r0, dr, k, div);
      green = Step(g0, dg, k, div);
      blue = Step(b0, db, k, div);
    } else {
      red = Step(r0, dr, i, n - 1);
      green = Step(g0, dg, i, n - 1);
      blue = Step(b0, db, i, n - 1);
    }
    COLORREF color = RGB(red, green, blue);
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HPEN pen = nullptr;
    HGDIOBJ oldPen = nullptr;
    if (style >= 1 && style <= 4) {
      pen = CreatePen(PS_SOLID, 1, color);
      oldPen = SelectObject(dc, pen);
    }
    switch (style) {
    case 0: {
      // Each band starts where the last one ended, so rounding leaves no gaps. At a width of 100
      // the first band is empty and the second is one pixel.
      int right = rect.Left + MulDiv(i + 1, w, 255);
      PatBlt(dc, x, rect.Top, right - x, h, PATCOPY);
      x = right;
      break;
    }
    case 5: {
      int bottom = rect.Top + MulDiv(i + 1, h, 255);
      PatBlt(dc, rect.Left, y, w, bottom - y, PATCOPY);
      y = bottom;
      break;
    }
    case 1: Rectangle(dc, cur.Left, cur.Top, cur.Right, cur.Bottom); break;
    case 2: RoundRect(dc, cur.Left, cur.Top, cur.Right, cur.Bottom, 30, 30); break;
    case 3: Ellipse(dc, cur.Left, cur.Top, cur.Right, cur.Bottom); break;
    case 4: {
      double a = static_cast<double>(i + 1) / n * 2 * std::numbers::pi;
      int x3 = static_cast<int>(std::nearbyint((1 - std::cos(a + 0.027)) * (w / 2)));
      int y3 = static_cast<int>(std::nearbyint((1 - std::sin(a + 0.027)) * (h / 2)));
      // The wheel lies in the rectangle, wherever that is on the canvas.
      Pie(dc, rect.Left, rect.Top, rect.Left + w, rect.Top + h, rect.Left + x3, rect.Top + y3, rect.Left + keptX,
          rect.Top + keptY);
      keptX = static_cast<int>(std::nearbyint((1 - std::cos(a)) * (w / 2)));
      keptY = static_cast<int>(std::nearbyint((1 - std::sin(a)) * (h / 2)));
      break;
    }
    default: break;
    }
    if (style >= 1 && style <= 3) cur = TRect{cur.Left + 1, cur.Top + 1, cur.Right - 1, cur.Bottom - 1};
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    if (pen) {
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    }
  }
}
