/*
 * Copies a control's client area from the screen into a 32-bit bitmap with a single BitBlt.
 */
#include "tests/ScreenCopy.h"

#include <algorithm>

#include "platform/gui/Win.h"

std::unique_ptr<TBitmap> ScreenCopyOf(TWinControl* control) {
  const TRect r = control->ClientRect();
  const TPoint origin = control->ClientToScreen(TPoint{0, 0});
  // An empty client area still gives a bitmap of 1 by 1.
  auto bitmap = std::make_unique<TBitmap>(std::max(1, r.Width()), std::max(1, r.Height()), pf32bit);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap->Handle());
  BitBlt(dc, 0, 0, r.Width(), r.Height(), screen, origin.X, origin.Y, SRCCOPY);
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return bitmap;
}
