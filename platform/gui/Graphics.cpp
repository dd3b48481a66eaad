// Colour conversions and window drawing through the system. The HLS pair
// lives in the shell's light-weight utility library, which is loaded on
// first use so that programs that never convert colours do not need it.
#include "platform/gui/Graphics.h"

#include <windows.h>

#include "platform/rtl/Exceptions.h"

namespace {

using TRGBToHLS = void(WINAPI*)(COLORREF, WORD*, WORD*, WORD*);
using THLSToRGB = COLORREF(WINAPI*)(WORD, WORD, WORD);

struct THlsFunctions {
  TRGBToHLS ToHLS = nullptr;
  THLSToRGB ToRGB = nullptr;
};

const THlsFunctions& HlsFunctions() {
  static const THlsFunctions functions = [] {
    THlsFunctions f;
    if (HMODULE lib = LoadLibraryW(L"shlwapi.dll")) {
      f.ToHLS = reinterpret_cast<TRGBToHLS>(reinterpret_cast<void*>(GetProcAddress(lib, "ColorRGBToHLS")));
      f.ToRGB = reinterpret_cast<THLSToRGB>(reinterpret_cast<void*>(GetProcAddress(lib, "ColorHLSToRGB")));
    }
    return f;
  }();
  if (!functions.ToHLS || !functions.ToRGB) throw EOSError("Colour conversion is not available");
  return functions;
}

} // namespace

TColor ColorToRGB(TColor color) {
  if ((color & clSystemColor) == clSystemColor) return static_cast<TColor>(GetSysColor(color & 0xFF));
  return color;
}

void ColorRGBToHLS(TColor rgb, uint16_t& hue, uint16_t& luminance, uint16_t& saturation) {
  WORD h = 0, l = 0, s = 0;
  HlsFunctions().ToHLS(static_cast<COLORREF>(rgb) & 0xFFFFFF, &h, &l, &s);
  hue = h;
  luminance = l;
  saturation = s;
}

TColor ColorHLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation) {
  return static_cast<TColor>(HlsFunctions().ToRGB(hue, luminance, saturation) & 0xFFFFFF);
}

bool IsWindowHandle(TWindowHandle window) { return window && IsWindow(window); }

void SetWindowRedraw(TWindowHandle window, bool redraw) {
  if (window) SendMessageW(window, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
}

void RedrawWindowWithChildren(TWindowHandle window) {
  if (window) RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool GetWindowSize(TWindowHandle window, int& width, int& height) {
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

void DrawWindowFrame(TWindowHandle window, int width, int height, TColor color) {
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
  RECT r{0, 0, width, height};
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
  ReleaseDC(window, dc);
  UpdateWindow(window);
}
