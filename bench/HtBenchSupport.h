// What the HTML engine's benchmarks share: an off-screen bitmap like the
// viewer's, compatible with the screen, that a layout is painted into.
#pragma once

#include <windows.h>

#include "html/HtLayout.h"

namespace bench {

struct TScreen {
  HDC Screen = nullptr, Memory = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  int W, H;
  TScreen(int w, int h) : W(w), H(h) {
    Screen = GetDC(nullptr);
    Memory = CreateCompatibleDC(Screen);
    Bitmap = CreateCompatibleBitmap(Screen, w, h);
    Old = SelectObject(Memory, Bitmap);
  }
  ~TScreen() {
    SelectObject(Memory, Old);
    DeleteObject(Bitmap);
    DeleteDC(Memory);
    ReleaseDC(nullptr, Screen);
  }
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;
  // Paints the rectangle as the viewer's panel does: white, then the page.
  void Paint(THtLayout& layout, const RECT& r, int viewTop) {
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(Memory, &r, white);
    layout.Paint(Memory, TRect(r.left, r.top, r.right, r.bottom), viewTop, 0);
  }
};

} // namespace bench
