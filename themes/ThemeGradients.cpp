/*
 * Paints two-colour gradients and cut-corner frames on a canvas. GradientRect tries the system
 * call first and paints bands itself when that reports failure. RoundedFrame reads pixels back
 * from the canvas to tint the corners, so the background has to be painted before it is called.
 */
#include "themes/ThemeGradients.h"

#include "platform/gui/SystemApi.h"
#include "themes/CbxDraw.h"

namespace {

// Red is at shift 0, green at 8 and blue at 16; callers run ColorToRGB first so that system
// colours are resolved.
int Channel(TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

} // namespace

BOOL CallGradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount, ULONG mode) {
  auto entry = MsImg32Api().GradientFill;
  if (!entry) return 0;
  // A failed call also returns zero, so GradientRect falls back to bands then too.
  return entry(dc, vertices, vertexCount, mesh, meshCount, mode);
}

void GradientRectBands(HDC dc, const TRect& r, TColor startColor, TColor endColor, bool vertical) {
  int n = vertical ? r.Height() : r.Width();
  if (n < 1) return;
  TColor s = ColorToRGB(startColor), e = ColorToRGB(endColor);
  for (int i = 1; i <= n; ++i) {
    TColor c = 0;
    for (int shift : {0, 8, 16}) {
      int a = Channel(s, shift), b = Channel(e, shift);
      // Signed arithmetic lets a channel fall as well as rise; 0 to 200 over 4 bands gives 50,
      // 100, 150, 200.
      c |= static_cast<TColor>(a + (b - a) * i / n) << shift;
    }
    TRect band = vertical ? TRect{r.Left, r.Top + i - 1, r.Right, r.Top + i} : TRect{r.Left + i - 1, r.Top, r.Left + i, r.Bottom};
    FillRectColor(dc, band, c);
  }
}

void GradientRect(TCanvas& canvas, const TRect& r, TColor startColor, TColor endColor, bool vertical) {
  HDC dc = canvas.Handle();
  if (r.Width() < 1 || r.Height() < 1) return;
  TColor s = ColorToRGB(startColor), e = ColorToRGB(endColor);
  TRIVERTEX v[2] = {};
  v[0].x = r.Left;
  v[0].y = r.Top;
  // Vertex channels are 16 bits wide, so the value moves to the high byte: 0xCC becomes 0xCC00.
  v[0].Red = static_cast<COLOR16>(Channel(s, 0) << 8);
  v[0].Green = static_cast<COLOR16>(Channel(s, 8) << 8);
  v[0].Blue = static_cast<COLOR16>(Channel(s, 16) << 8);
  v[1].x = r.Right;
  v[1].y = r.Bottom;
  v[1].Red = static_cast<COLOR16>(Channel(e, 0) << 8);
  v[1].Green = static_cast<COLOR16>(Channel(e, 8) << 8);
  v[1].Blue = static_cast<COLOR16>(Channel(e, 16) << 8);
  GRADIENT_RECT mesh{0, 1};
  if (!CallGradientFill(dc, v, 2, &mesh, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H))
    GradientRectBands(dc, r, s, e, vertical);
}

void RoundedFrame(TCanvas& canvas, const TRect& rect, int leftCut, int rightCut, TColor frameColor,
                  TColor lowerRightColor) {
  HDC dc = canvas.Handle();
  int L = rect.Left, T = rect.Top, R = rect.Right - 1, B = rect.Bottom - 1;
  int lc = leftCut, rc = rightCut;
  TPoint frame[9] = {{L + lc, T}, {R - rc, T}, {R, T + rc}, {R, B - rc}, {R - rc, B},
                     {L + lc, B}, {L, B - lc}, {L, T + lc}, {L + lc, T}};
  PolylineColor(dc, frame, 8, frameColor);
  if (lowerRightColor != clNone) {
    TPoint lower[4] = {{R, T + rc}, {R, B - rc}, {R - rc, B}, {L + lc - 1, B}};
    PolylineColor(dc, lower, 3, lowerRightColor);
  }
  if (frameColor == clNone) return;
  // What lies under a cut corner shows through a blend with the frame.
  TColor under = static_cast<TColor>(GetPixel(dc, L, T));
  TColor pen = BlendColors(under, frameColor, 60);
  if (lc > 0) {
    // With a cut of 2 this passes through (L + 1, T) and (L, T + 1), the pixels just outside the
    // frame's diagonal.
    DrawLineColor(dc, L + lc - 1, T, L - 1, T + lc, pen);
    DrawLineColor(dc, L + lc - 1, B, L - 1, B - lc, pen);
  }
  // Both right corners take their blend from the bottom right pixel; without a second colour they
  // reuse the left corners' blend.
  if (lowerRightColor != clNone) pen = BlendColors(static_cast<TColor>(GetPixel(dc, R, B)), lowerRightColor, 60);
  if (rc > 0) {
    DrawLineColor(dc, R - rc + 1, T, R + 1, T + rc, pen);
    DrawLineColor(dc, R - rc + 1, B, R + 1, B - rc, pen);
  }
}
