/*
 * Computes colours and paints with them through GDI, and applies per-pixel effects to image-list
 * pictures. Colours that may be system colours go through ColorToRGB before their channels are
 * split. The effects share one path, ApplyImageEffect: it copies the background into one scratch
 * bitmap, draws the image into a second, combines the two in memory and copies the result back.
 * The scratch bitmaps, their contexts and the dither brushes live in file-level state that is
 * created on demand and rebuilt by RecreateScratchObjects. A bitmap has to be out of its context
 * before it is deleted, which fixes the order of the release steps.
 */
#include "themes/CbxDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "commandbars/CbCommon.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/SystemApi.h"

namespace {

// TColor keeps red in the low byte and blue in the third. A system colour holds an index instead
// of channels, so it must be resolved with ColorToRGB before these are used.
int R(TColor c) { return c & 0xFF; }
int G(TColor c) { return (c >> 8) & 0xFF; }
int B(TColor c) { return (c >> 16) & 0xFF; }
// Nothing is masked here: a channel outside 0..255 would spill into its neighbours, so callers
// clamp or keep their weights in range.
TColor Rgb(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }
int Clamp255(int v) { return std::clamp(v, 0, 255); }

// Scales a 0..255 channel to the sides of the 195 x 390 x 65 box: 255 * 0.764706 is 195 for red.
// Black and white are then about 441 apart.
constexpr float kWeightR = 0.764706f, kWeightG = 1.52941f, kWeightB = 0.254902f;

} // namespace

// w is the share of c1 and must lie in 0..255. The weights add up to 255 while the shift divides
// by 256, so results come out slightly low: 200 mixed with 100 at w = 128 gives 38300 >> 8 = 149.
TColor MixColors(TColor c1, TColor c2, int w) {
  c1 = ColorToRGB(c1);
  c2 = ColorToRGB(c2);
  auto mix = [w](int a, int b) { return (a * w + b * (255 - w)) >> 8; };
  return Rgb(mix(R(c1), R(c2)), mix(G(c1), G(c2)), mix(B(c1), B(c2)));
}

TColor MixColorsNearest(TColor c1, TColor c2, int w) {
  TColor mixed = MixColors(c1, c2, w);
  HDC dc = CreateCompatibleDC(nullptr);
  // A new memory context holds a monochrome bitmap, for which the nearest colour would be one of
  // two. Selecting the screen-compatible bitmap makes the answer fit the display's format.
  HGDIOBJ old = SelectObject(dc, ScreenBitmap());
  COLORREF nearest = GetNearestColor(dc, static_cast<COLORREF>(mixed));
  SelectObject(dc, old);
  DeleteDC(dc);
  return nearest == CLR_INVALID ? mixed : static_cast<TColor>(nearest);
}

TColor BlendColors(TColor c1, TColor c2, int w) {
  c1 = ColorToRGB(c1);
  c2 = ColorToRGB(c2);
  // The scale is picked from w itself, so 30 and 300 both mean 30 per cent, while 100 already
  // means 10 per cent. Adding d / 2 rounds to nearest: 200 over 100 at w = 30 is (6000 + 7000 +
  // 50) / 100 = 130.
  int d = w < 100 ? 100 : 1000;
  auto blend = [w, d](int a, int b) { return (a * w + b * (d - w) + d / 2) / d; };
  return Rgb(blend(R(c1), R(c2)), blend(G(c1), G(c2)), blend(B(c1), B(c2)));
}

TColor ShiftColorChannels(TColor c, int delta) {
  c = ColorToRGB(c);
  return Rgb(Clamp255(R(c) + delta), Clamp255(G(c) + delta), Clamp255(B(c) + delta));
}

int ColorLuminance(TColor c) {
  c = ColorToRGB(c);
  // The weights add up to 256, so white gives exactly 255 and the result stays in 0..255.
  return (76 * R(c) + 150 * G(c) + 30 * B(c)) >> 8;
}

bool IsDarkColor(TColor c, int threshold) {
  c = ColorToRGB(c);
  // Compares the unshifted sum, which gives the same answer as ColorLuminance(c) < threshold. A
  // colour right at the threshold is not dark.
  return 76 * R(c) + 150 * G(c) + 30 * B(c) < threshold * 256;
}

// Converts between TColor order and the 0x00RRGGBB order of 32-bit bitmap pixels. It is its own
// inverse, and leaves green and the top byte alone.
TColor SwapRedBlue(TColor c) {
  uint32_t v = static_cast<uint32_t>(c);
  return static_cast<TColor>((v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF));
}

float ColorDistance(TColor c1, TColor c2) {
  c1 = ColorToRGB(c1);
  c2 = ColorToRGB(c2);
  float dr = static_cast<float>(R(c1) - R(c2)) * kWeightR;
  float dg = static_cast<float>(G(c1) - G(c2)) * kWeightG;
  float db = static_cast<float>(B(c1) - B(c2)) * kWeightB;
  return std::sqrt(dr * dr + dg * dg + db * db);
}

// Asks for a larger distance on darker backgrounds: d at brightness 220 and above, 1.5 d at 110, 2
// d at black.
float ContrastTolerance(float brightness, float d) {
  return brightness >= 220 ? d : d * (2 - brightness / 220);
}

bool HasEnoughContrast(TColor c1, TColor c2, bool adjustTolerance, float d) {
  // c2 acts as the background: its distance from black is the brightness that sets the tolerance,
  // so swapping the arguments can change the answer.
  if (adjustTolerance) d = ContrastTolerance(ColorDistance(c2, 0), d);
  return ColorDistance(c2, c1) > d;
}

// Leaves c alone if it already stands out. Otherwise it slides c along the line through black (or
// white) and c to where that line meets a sphere of radius dd around the background, which roughly
// keeps the hue. With d = 60, grey 100 on grey 110 has dd of about 68 and becomes grey 71.
void EnsureContrast(TColor& c, TColor background, float d) {
  TColor fore = ColorToRGB(c);
  TColor back = ColorToRGB(background);
  if (HasEnoughContrast(fore, back, true, d)) return;
  double b = ColorDistance(fore, 0), cb = ColorDistance(back, 0);
  double dd = ContrastTolerance(static_cast<float>(cb), d);
  // Picks the corner to move towards. A colour lighter than the background is darkened only if the
  // background is too near white to leave room above it; one that is not lighter is darkened if
  // the background is at least dd away from black. In the other cases the colour moves towards
  // white.
  bool fromBlack = (b > cb && cb >= 442 - dd) || (b <= cb && cb >= dd);
  const double box[3] = {195, 390, 65};
  double p[3] = {R(fore) * kWeightR, G(fore) * kWeightG, B(fore) * kWeightB};
  double q[3] = {R(back) * kWeightR, G(back) * kWeightG, B(back) * kWeightB};
  if (!fromBlack)
    for (int i = 0; i < 3; ++i) {
      // Measuring from the white corner lets the same vector arithmetic serve both directions; the
      // result is mirrored back below.
      p[i] = box[i] - p[i];
      q[i] = box[i] - q[i];
    }
  // The lower bound avoids dividing by zero when the colour is the chosen corner itself.
  double e = std::max(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 0.01);
  // f is how far along the ray the background's projection lies. The loop below sums into v2 the
  // squared distance from the background to the ray.
  double f = (p[0] * q[0] + p[1] * q[1] + p[2] * q[2]) / e;
  double v2 = 0;
  for (int i = 0; i < 3; ++i) {
    double v = p[i] * (f / e) - q[i];
    v2 += v * v;
  }
  // Rounding can take the radicand just below zero when the ray only grazes
  // the tolerance sphere; the nearest point of the ray is then the answer.
  f -= std::sqrt(std::max(0.0, dd * dd - v2));
  double weights[3] = {kWeightR, kWeightG, kWeightB};
  int channels[3];
  for (int i = 0; i < 3; ++i) {
    double x = p[i] * f / e;
    if (!fromBlack) x = box[i] - x;
    // The point can fall outside the colour box, so it is clamped per axis before the weights are
    // divided out again.
    x = std::clamp(x, 0.0, box[i]) / weights[i];
    channels[i] = Clamp255(static_cast<int>(std::nearbyint(x)));
  }
  c = Rgb(channels[0], channels[1], channels[2]);
}

// ---- GDI primitives -----------------------------------------------------------

HPEN CreatePenForColor(TColor color) {
  // clNone still yields a real pen object, one that draws nothing, so callers can select and
  // delete the result in the same way for any colour.
  if (color == clNone) return CreatePen(PS_NULL, 1, 0);
  return CreatePen(PS_SOLID, 1, static_cast<COLORREF>(ColorToRGB(color)));
}

// Ownership depends on the colour: the hollow brush and system colour brushes belong to the
// system, a solid brush belongs to the caller. FreeBrushForColor repeats these tests, so it must
// be given the same colour and the two must change together.
HBRUSH CreateBrushForColor(TColor color) {
  if (color == clNone) return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  if ((color & clSystemColor) == clSystemColor) return GetSysColorBrush(color & 0xFF);
  return CreateSolidBrush(static_cast<COLORREF>(color));
}

namespace {
// Deletes a brush from CreateBrushForColor unless the system owns it.
void FreeBrushForColor(HBRUSH brush, TColor color) {
  if (color != clNone && (color & clSystemColor) != clSystemColor) DeleteObject(brush);
}
} // namespace

bool FillRectColor(HDC dc, const TRect& r, TColor color) {
  if (color == clNone) return false;
  HBRUSH brush = CreateBrushForColor(color);
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  FillRect(dc, &rc, brush);
  FreeBrushForColor(brush, color);
  return true;
}

bool FrameRectColor(HDC dc, TRect& r, TColor color, bool shrink) {
  bool drew = false;
  if (color != clNone) {
    HBRUSH brush = CreateBrushForColor(color);
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    FrameRect(dc, &rc, brush);
    FreeBrushForColor(brush, color);
    drew = true;
  }
  // Shrinks even when clNone drew nothing, so the caller's inner area does not depend on the
  // colour.
  if (shrink) r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  return drew;
}

void DrawLineColor(HDC dc, int x1, int y1, int x2, int y2, TColor color) {
  HPEN pen = CreatePen(PS_SOLID, 1, static_cast<COLORREF>(ColorToRGB(color)));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  // LineTo stops short of its end point, so the pixel at (x2, y2) is not drawn.
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// highIndex is the index of the last point, not the count. Polyline does not draw that last point,
// and DrawBevelFrame allows for this.
bool PolylineColor(HDC dc, const TPoint* points, int highIndex, TColor color) {
  if (color == clNone || highIndex < 0) return false;
  std::vector<POINT> pts(static_cast<size_t>(highIndex) + 1);
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = POINT{points[i].X, points[i].Y};
  HPEN pen = CreatePenForColor(color);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, pts.data(), static_cast<int>(pts.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
  return true;
}

// Either colour may be clNone: the null pen then leaves out the edge, or the hollow brush the
// filling. highIndex is the last index, as in PolylineColor.
void PolygonColor(HDC dc, const TPoint* points, int highIndex, TColor edgeColor, TColor fillColor) {
  if ((edgeColor == clNone && fillColor == clNone) || highIndex < 0) return;
  std::vector<POINT> pts(static_cast<size_t>(highIndex) + 1);
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = POINT{points[i].X, points[i].Y};
  HPEN pen = CreatePenForColor(edgeColor);
  HBRUSH brush = CreateBrushForColor(fillColor);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Polygon(dc, pts.data(), static_cast<int>(pts.size()));
  // Both objects must be out of the context before they are deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  FreeBrushForColor(brush, fillColor);
  DeleteObject(pen);
}

HBRUSH CreateDitherBrush(TColor color1, TColor color2) {
  // An 8 x 8 checker of the two colours as a 32-bit pattern.
  uint32_t* px = nullptr;
  HBITMAP bmp = CreateDib32(8, 8, &px);
  if (!bmp) return nullptr;
  // The bitmap's pixels have red and blue the other way round from TColor.
  uint32_t a = static_cast<uint32_t>(SwapRedBlue(ColorToRGB(color1)));
  uint32_t b = static_cast<uint32_t>(SwapRedBlue(ColorToRGB(color2)));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px[y * 8 + x] = ((x + y) & 1) ? b : a;
  HBRUSH brush = CreatePatternBrush(bmp);
  // A pattern brush keeps its own copy of the bitmap, so the bitmap can go at once. The brush
  // belongs to the caller.
  DeleteObject(bmp);
  return brush;
}

namespace {

// The last few dither brushes: a checked button is painted with the same
// pair again and again, and making a pattern brush is slow.
struct TDitherSlot {
  // Holds resolved RGB values, so after a change of system colours a lookup misses instead of
  // finding a brush in the old colours.
  TColor A = clNone, B = clNone;
  HBRUSH Brush = nullptr;
};
std::array<TDitherSlot, 4> gDither;
// Slot to replace next, in rotation: a fifth different pair takes the place of the first.
size_t gDitherNext = 0;

void FreeDitherBrushes() {
  for (TDitherSlot& slot : gDither) {
    if (slot.Brush) DeleteObject(slot.Brush);
    slot = TDitherSlot{};
  }
}

} // namespace

void FillRectHalftone(HDC dc, const TRect& r, TColor color1, TColor color2) {
  TColor a = ColorToRGB(color1), b = ColorToRGB(color2);
  HBRUSH brush = nullptr;
  for (const TDitherSlot& slot : gDither)
    if (slot.Brush && slot.A == a && slot.B == b) brush = slot.Brush;
  if (!brush) {
    brush = CreateDitherBrush(a, b);
    if (!brush) return;
    TDitherSlot& slot = gDither[gDitherNext];
    gDitherNext = (gDitherNext + 1) % gDither.size();
    // The cache owns its brushes, so the one being displaced is deleted here, and FillRectHalftone
    // leaves the brush it used alive.
    if (slot.Brush) DeleteObject(slot.Brush);
    slot = TDitherSlot{a, b, brush};
  }
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  FillRect(dc, &rc, brush);
}

// Right and Bottom are exclusive, so they are first moved onto the last pixel row and column. From
// 0,0,10,10 the caller gets back 1,1,9,9 with shrinkAll, and 0,0,8,8 without it.
void DrawBevelFrame(HDC dc, TRect& r, TColor topLeftColor, TColor bottomRightColor, bool shrinkAll) {
  r.Right -= 1;
  r.Bottom -= 1;
  TPoint tl[3] = {{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}};
  PolylineColor(dc, tl, 2, topLeftColor);
  // Ends one pixel beyond the left edge because Polyline omits its last point. The two corners
  // where the lines meet therefore take the bottom-right colour.
  TPoint br[3] = {{r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left - 1, r.Bottom}};
  PolylineColor(dc, br, 2, bottomRightColor);
  if (shrinkAll) {
    r.Left += 1;
    r.Top += 1;
  } else {
    r.Right -= 1;
    r.Bottom -= 1;
  }
}

void DrawDragOutline(HDC dc, const TRect* newRect, const TRect* oldRect) {
  DrawHalftoneInvertRect(dc, newRect, oldRect, TPoint{3, 2}, TPoint{3, 2});
}

void GetFormClientSize(TCustomForm* form, TPoint& size) {
  // The layer has no MDI parent forms: a form's client area is its own.
  size = form ? TPoint{form->ClientWidth(), form->ClientHeight()} : TPoint{0, 0};
}

// count is in 32-bit units, and a negative one is treated as zero.
void FillLongs(uint32_t* dest, int count, uint32_t value) { std::fill(dest, dest + std::max(count, 0), value); }
void MoveLongs(const uint32_t* source, uint32_t* dest, int count) {
  // memmove, so source and destination may overlap.
  if (count > 0) std::memmove(dest, source, static_cast<size_t>(count) * 4);
}

// ---- Image effects ----------------------------------------------------------------

namespace {

// Marks scratch pixels the image did not touch. An image pixel of exactly this colour counts as
// untouched too. The two constants must stay the same colour with red and blue swapped.
constexpr TColor kKeyColor = 0x203241;
constexpr uint32_t kKeyPixel = 0x00413220; // kKeyColor as a 32-bit bitmap pixel

// The two scratch bitmaps, grown to at least w x h, with their pixels. They
// stay selected into two contexts of their own: under Wine making a context
// for each image cost more than the effect itself.
struct TScratchPair {
  // The same handles as in gScratch, which deletes them; a null A tells callers that the pair is
  // unusable.
  HBITMAP A = nullptr, B = nullptr;
  uint32_t* PixA = nullptr;
  uint32_t* PixB = nullptr;
  // W is also the row length of PixA and PixB: pixel (x, y) is at y * W + x, whatever the size of
  // the image being drawn.
  int W = 0, H = 0;
  HDC DCA = nullptr, DCB = nullptr;
  // The bitmaps the contexts started with, put back by ReleasePairContexts to free A and B for
  // deletion.
  HGDIOBJ OldA = nullptr, OldB = nullptr;
};
TScratchPair& ScratchPair(int w, int h);

// cvKeyColour draws the image over the key colour, so the effect sees it without the background.
// cvChanged draws it over a copy of the background and compares before and after; an image pixel
// equal to the background then counts as not covered.
enum TCoverage { cvKeyColour, cvChanged };

// Copies the background under r into A (and B), draws the image into B, and
// calls effect(a, b) for every pixel the image covers, a being the result;
// then copies A back.
template <typename Effect>
void ApplyImageEffect(TCanvas& canvas, const TRect& r, TCustomImageList* list, int index, TCoverage coverage,
                      Effect effect) {
  if (!list || index < 0 || index >= list->Count()) return;
  int w = std::min(r.Right - r.Left, list->Width()), h = std::min(r.Bottom - r.Top, list->Height());
  if (w <= 0 || h <= 0) return;
  // Sized for the whole image rather than the clipped w x h, because the list draws the full image
  // into B.
  TScratchPair& sp = ScratchPair(list->Width(), list->Height());
  if (!sp.A) return;
  HDC target = canvas.Handle();
  HDC dcA = sp.DCA, dcB = sp.DCB;
  if (!dcA || !dcB) return;
  // A starts as the background, so pixels the effect skips are copied back unchanged.
  BitBlt(dcA, 0, 0, w, h, target, r.Left, r.Top, SRCCOPY);
  if (coverage == cvKeyColour) FillRectColor(dcB, TRect{0, 0, sp.W, sp.H}, kKeyColor);
  else BitBlt(dcB, 0, 0, w, h, target, r.Left, r.Top, SRCCOPY);
  // GDI may batch its drawing; it has to finish before the pixels are read directly from memory.
  // The same holds after the image is drawn.
  GdiFlush();
  std::vector<uint32_t> before;
  if (coverage == cvChanged)
    for (int y = 0; y < h; ++y) before.insert(before.end(), sp.PixB + y * sp.W, sp.PixB + y * sp.W + w);
  {
    TCanvas c;
    c.SetHandle(dcB);
    list->Draw(c, 0, 0, index, true);
    c.SetHandle(nullptr);
  }
  GdiFlush();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& a = sp.PixA[y * sp.W + x];
      // The top byte carries no colour and is masked off, so it cannot make two equal colours
      // differ.
      uint32_t b = sp.PixB[y * sp.W + x] & 0xFFFFFF;
      bool covered = coverage == cvKeyColour ? b != kKeyPixel : b != (before[static_cast<size_t>(y * w + x)] & 0xFFFFFF);
      if (covered) a = effect(a & 0xFFFFFF, b) & 0xFFFFFF;
    }
  BitBlt(target, r.Left, r.Top, w, h, dcA, 0, 0, SRCCOPY);
}

// Pixel channels of a 32-bit bitmap value (0x00RRGGBB).
int PR(uint32_t p) { return (p >> 16) & 0xFF; }
int PG(uint32_t p) { return (p >> 8) & 0xFF; }
int PB(uint32_t p) { return p & 0xFF; }
uint32_t Pixel(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }
uint32_t PixelOf(TColor c) { return static_cast<uint32_t>(SwapRedBlue(ColorToRGB(c))) & 0xFFFFFF; }
// Luminance times 256, left unshifted for finer thresholds. These weights add up to 255, so white
// is 65025 and a grey g is 255 * g.
int Luma(uint32_t p) { return 76 * PR(p) + 150 * PG(p) + 29 * PB(p); }

} // namespace

void DrawImageContrast(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, bool enhance) {
  if (!imageList) return;
  // Plain drawing goes straight to the list, so here r gives the position but does not limit the
  // size.
  if (!enhance) {
    imageList->Draw(canvas, r.Left, r.Top, imageIndex, true);
    return;
  }
  ApplyImageEffect(canvas, r, imageList, imageIndex, cvKeyColour, [](uint32_t, uint32_t img) {
    int l = Luma(img);
    // Near-white turns black and dark pixels turn white before everything is raised by 32. Among
    // greys, 254 and 255 end as 32, those up to 100 end as 255, and 150 becomes 182.
    if (l > 64768) img = 0;
    else if (l < 25600) img = 0xFFFFFF;
    return Pixel(Clamp255(PR(img) + 32), Clamp255(PG(img) + 32), Clamp255(PB(img) + 32));
  });
}

// opacity is the image's weight and must lie in 0..255. Image 200 over background 100 at 128 gives
// 38300 >> 8 = 149.
void DrawImageBlended(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, int opacity) {
  ApplyImageEffect(canvas, r, imageList, imageIndex, cvChanged, [opacity](uint32_t bg, uint32_t img) {
    auto ch = [opacity](int b, int i) { return (b * (255 - opacity) + i * opacity) >> 8; };
    return Pixel(ch(PR(bg), PR(img)), ch(PG(bg), PG(img)), ch(PB(bg), PB(img)));
  });
}

void DrawImageTinted(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, TColor color,
                     int opacity) {
  uint32_t tint = PixelOf(color);
  // Mixes the image with the tint, not with the background. A higher opacity keeps more of the
  // image and less of the tint.
  ApplyImageEffect(canvas, r, imageList, imageIndex, cvKeyColour, [tint, opacity](uint32_t, uint32_t img) {
    auto ch = [opacity](int c, int i) { return (c * (255 - opacity) + i * opacity) >> 8; };
    return Pixel(ch(PR(tint), PR(img)), ch(PG(tint), PG(img)), ch(PB(tint), PB(img)));
  });
}

void DrawImageShadow(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, int mode) {
  static const int kDm[3] = {3, 8, 20}, kAm[3] = {170, 224, 243};
  int m = std::clamp(mode, 0, 2);
  int dm = kDm[m], am = kAm[m];
  ApplyImageEffect(canvas, r, imageList, imageIndex, cvChanged, [dm, am](uint32_t bg, uint32_t img) {
    // The background is scaled by f / 256, and darker image pixels lower f. In mode 0 a black
    // pixel gives f = 170, turning background 200 into 132, and a white one gives 254. f stays
    // below 256 in the three modes, so no channel can overflow.
    int f = (Luma(img) >> 8) / dm + am;
    return Pixel(PR(bg) * f / 256, PG(bg) * f / 256, PB(bg) * f / 256);
  });
}

void DrawImageDimmed(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, TColor color) {
  uint32_t paint = PixelOf(color);
  ApplyImageEffect(canvas, r, imageList, imageIndex, cvKeyColour, [paint](uint32_t bg, uint32_t img) {
    // Keeps the shape of the darker parts only: greys up to 180 are painted, while lighter ones
    // show the background again.
    return Luma(img) < 46081 ? paint : bg;
  });
}

void DrawImageSilhouette(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, TColor color) {
  uint32_t paint = PixelOf(color);
  ApplyImageEffect(canvas, r, imageList, imageIndex, cvKeyColour, [paint](uint32_t, uint32_t) { return paint; });
}

void DrawGlyphMono(HDC dc, int x, int y, TCustomImageList* imageList, int imageIndex, TColor color) {
  if (!imageList || color == clNone || imageIndex < 0 || imageIndex >= imageList->Count()) return;
  int w = imageList->Width(), h = imageList->Height();
  // The image rendered onto white and reduced to one bit: what is white
  // there (white pixels, and transparent ones, which show the white) is
  // painted. The window glyphs are transparent where they are drawn.
  HBITMAP mono = CreateBitmap(w, h, 1, 1, nullptr);
  HDC src = CreateCompatibleDC(dc);
  HBITMAP colour = CreateDib32(w, h, nullptr);
  HGDIOBJ oldSrc = SelectObject(src, colour);
  // Transparent pixels must come out white, so the bitmap is filled before the image is drawn over
  // it.
  FillRectColor(src, TRect{0, 0, w, h}, 0xFFFFFF);
  {
    TCanvas c;
    c.SetHandle(src);
    imageList->Draw(c, 0, 0, imageIndex, true);
    c.SetHandle(nullptr);
  }
  HDC mdc = CreateCompatibleDC(dc);
  HGDIOBJ oldMono = SelectObject(mdc, mono);
  // From colour to one bit, the background colour becomes white.
  SetBkColor(src, RGB(255, 255, 255));
  BitBlt(mdc, 0, 0, w, h, src, 0, 0, SRCCOPY);
  // A bitmap can be selected into only one context at a time, so mono is released before
  // PaintThroughMask gets it.
  SelectObject(mdc, oldMono);
  DeleteDC(mdc);
  SelectObject(src, oldSrc);
  DeleteDC(src);
  DeleteObject(colour);
  PaintThroughMask(dc, x, y, w, h, mono, static_cast<COLORREF>(ColorToRGB(color)));
  DeleteObject(mono);
}

void DrawGlyphCentered(HDC dc, const TRect& r, TCustomImageList* imageList, int imageIndex, TColor color) {
  if (!imageList) return;
  // The + 1 puts an odd spare pixel on the left or top: a 15-pixel glyph in 0..20 starts at 3,
  // leaving 2 on the right.
  DrawGlyphMono(dc, (r.Left + r.Right - imageList->Width() + 1) / 2, (r.Top + r.Bottom - imageList->Height() + 1) / 2,
                imageList, imageIndex, color);
}

// The pattern bitmap is 8 x 8 in any case; width and height set the centring and the size handed
// to PaintThroughMask.
void DrawPatternGlyph(HDC dc, const TRect& r, int width, int height, const uint16_t* patternBits, TColor color) {
  if (color == clNone || !patternBits) return;
  // Monochrome rows are word-aligned: the first byte of each word is the row.
  HBITMAP mono = CreateBitmap(8, 8, 1, 1, patternBits);
  PaintThroughMask(dc, (r.Left + r.Right - width + 1) / 2, (r.Top + r.Bottom - height + 1) / 2, width, height, mono,
                   static_cast<COLORREF>(ColorToRGB(color)));
  DeleteObject(mono);
}

// ---- Gradient -------------------------------------------------------------------

namespace {

// There is no separate key: a lookup compares the length of the list and its first and last
// colours.
struct TGradientSlot {
  std::vector<TColor> Colors;
};
std::array<TGradientSlot, 16> gGradientCache;
int gGradientNext = 0;

// Expects resolved colours and n of at least 1; GradFillBands sees to both. Unused slots are empty
// and so cannot match such an n. The reference points into a slot that a later call may overwrite.
const std::vector<TColor>& GradientColors(TColor c1, TColor c2, int n) {
  for (int i = 15; i >= 0; --i) {
    const auto& colors = gGradientCache[static_cast<size_t>(i)].Colors;
    if (static_cast<int>(colors.size()) == n && colors.front() == c1 && colors.back() == c2) return colors;
  }
  auto& colors = gGradientCache[static_cast<size_t>(gGradientNext)].Colors;
  gGradientNext = (gGradientNext + 1) % 16;
  colors.assign(static_cast<size_t>(n), c1);
  // One step has no distance to divide by, so it gets the colour halfway between the two.
  if (n == 1) {
    colors[0] = Rgb(R(c1) + (R(c2) - R(c1)) / 2, G(c1) + (G(c2) - G(c1)) / 2, B(c1) + (B(c2) - B(c1)) / 2);
  } else {
    int d = n - 1;
    for (int i = 0; i < n; ++i) {
      // d / 2 rounds a rising channel to nearest: from 0 to 10 in five steps gives 0, 3, 5, 8, 10.
      auto ch = [&](int a, int b) { return a + (d / 2 + i * (b - a)) / d; };
      colors[static_cast<size_t>(i)] = Rgb(ch(R(c1), R(c2)), ch(G(c1), G(c2)), ch(B(c1), B(c2)));
    }
  }
  return colors;
}

} // namespace

void GradFillBands(HDC dc, const TRect& r, TColor color1, TColor color2, int direction) {
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  if (!RectVisible(dc, &rc)) return;
  color1 = ColorToRGB(color1);
  color2 = ColorToRGB(color2);
  // One band per pixel along the gradient's direction.
  int n = direction == 0 ? r.Right - r.Left : r.Bottom - r.Top;
  if (n < 1) return;
  const std::vector<TColor> colors = GradientColors(color1, color2, n);
  RECT clip{};
  GetClipBox(dc, &clip);
  for (int i = 0; i < n; ++i) {
    RECT band = direction == 0 ? RECT{r.Left + i, r.Top, r.Left + i + 1, r.Bottom}
                               : RECT{r.Left, r.Top + i, r.Right, r.Top + i + 1};
    // Bands outside the clip box are skipped, but the colours are still counted from r's own edge,
    // so a partial repaint matches what is already on the screen.
    if (direction == 0 ? (band.right <= clip.left || band.left >= clip.right)
                       : (band.bottom <= clip.top || band.top >= clip.bottom))
      continue;
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colors[static_cast<size_t>(i)]));
    FillRect(dc, &band, brush);
    DeleteObject(brush);
  }
}

void GradFill(HDC dc, const TRect& r, TColor color1, TColor color2, int direction) {
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  if (!RectVisible(dc, &rc)) return;
  // The system function is looked up at run time and may be absent, in which case the bands are
  // drawn instead.
  auto gradientFill = MsImg32Api().GradientFill;
  if (!gradientFill) {
    GradFillBands(dc, r, color1, color2, direction);
    return;
  }
  color1 = ColorToRGB(color1);
  color2 = ColorToRGB(color2);
  TRIVERTEX v[2] = {};
  v[0].x = r.Left;
  v[0].y = r.Top;
  // Vertex channels are 16 bits wide, so the 8-bit value goes into the high byte: 255 becomes
  // 0xFF00.
  v[0].Red = static_cast<COLOR16>(R(color1) << 8);
  v[0].Green = static_cast<COLOR16>(G(color1) << 8);
  v[0].Blue = static_cast<COLOR16>(B(color1) << 8);
  v[1].x = r.Right;
  v[1].y = r.Bottom;
  v[1].Red = static_cast<COLOR16>(R(color2) << 8);
  v[1].Green = static_cast<COLOR16>(G(color2) << 8);
  v[1].Blue = static_cast<COLOR16>(B(color2) << 8);
  // The rectangle is given by vertex indices: 0 is the top-left corner with color1, 1 the
  // bottom-right with color2.
  GRADIENT_RECT gr{0, 1};
  gradientFill(dc, v, 2, &gr, 1, direction == 0 ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}

// ---- Scratch objects ---------------------------------------------------------------

namespace {

// Owns the shared bitmaps and the font. gPair refers to the same A and B, so replacing either
// means updating both structures.
struct TScratch {
  HBITMAP A = nullptr, B = nullptr, Mono = nullptr, Screen = nullptr;
  HFONT Font = nullptr;
  // Clears each handle after deleting it, so calling it again does no harm.
  void Free() {
    for (HGDIOBJ* h : {reinterpret_cast<HGDIOBJ*>(&A), reinterpret_cast<HGDIOBJ*>(&B), reinterpret_cast<HGDIOBJ*>(&Mono),
                       reinterpret_cast<HGDIOBJ*>(&Screen), reinterpret_cast<HGDIOBJ*>(&Font)}) {
      if (*h) DeleteObject(*h);
      *h = nullptr;
    }
  }
  ~TScratch() { Free(); }
};
TScratch gScratch;
TScratchPair gPair;

} // namespace

namespace {
// Has to run before A or B is deleted, since GDI does not delete a bitmap that is still selected
// into a context.
void ReleasePairContexts() {
  for (auto [dc, old] : {std::pair{&gPair.DCA, &gPair.OldA}, std::pair{&gPair.DCB, &gPair.OldB}}) {
    if (*dc) {
      SelectObject(*dc, *old);
      DeleteDC(*dc);
    }
    *dc = nullptr;
    *old = nullptr;
  }
}
} // namespace

// Starts afresh: contexts go first, then the bitmaps they held. Handles obtained earlier from the
// Scratch and Screen functions are no longer valid afterwards. The pair returns to 16 x 16 and
// grows again when an effect needs more.
void RecreateScratchObjects() {
  ReleasePairContexts();
  gScratch.Free();
  FreeDitherBrushes();
  gPair = TScratchPair{};
  gScratch.A = CreateDib32(16, 16, &gPair.PixA);
  gScratch.B = CreateDib32(16, 16, &gPair.PixB);
  gPair.A = gScratch.A;
  gPair.B = gScratch.B;
  gPair.W = gPair.H = 16;
  gScratch.Mono = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC screen = GetDC(nullptr);
  // Made from the screen's context so that it has the display's colour format, which
  // MixColorsNearest relies on.
  gScratch.Screen = CreateCompatibleBitmap(screen, 8, 8);
  ReleaseDC(nullptr, screen);
  gScratch.Font = CreateSmallCaptionFont();
}

namespace {
void EnsureScratch() {
  // The screen bitmap stands for the whole set; if creating it failed, the next call tries again.
  if (!gScratch.Screen) RecreateScratchObjects();
}
} // namespace

namespace {
// Grows the pair but does not shrink it, taking the larger value per side: 16 x 16 asked for 32 x
// 8 becomes 32 x 16. Growing replaces both bitmaps, so handles and pixel pointers kept from before
// become invalid.
TScratchPair& ScratchPair(int w, int h) {
  if (!gPair.A || gPair.W < w || gPair.H < h) {
    ReleasePairContexts();
    int nw = std::max(w, gPair.W), nh = std::max(h, gPair.H);
    if (gScratch.A) DeleteObject(gScratch.A);
    if (gScratch.B) DeleteObject(gScratch.B);
    gScratch.A = CreateDib32(nw, nh, &gPair.PixA);
    gScratch.B = CreateDib32(nw, nh, &gPair.PixB);
    // If either bitmap is missing, A is reported as null, which makes callers give up and the next
    // call try again.
    gPair.A = gScratch.A && gScratch.B ? gScratch.A : nullptr;
    gPair.B = gScratch.B;
    gPair.W = nw;
    gPair.H = nh;
  }
  // Contexts are made at first use after the bitmaps are created or replaced, then kept for later
  // images.
  if (gPair.A && !gPair.DCA) {
    gPair.DCA = CreateCompatibleDC(nullptr);
    gPair.DCB = CreateCompatibleDC(nullptr);
    if (gPair.DCA) gPair.OldA = SelectObject(gPair.DCA, gPair.A);
    if (gPair.DCB) gPair.OldB = SelectObject(gPair.DCB, gPair.B);
  }
  return gPair;
}
} // namespace

HBITMAP ScratchBitmapA() { EnsureScratch(); return gScratch.A; }
HBITMAP ScratchBitmapB() { EnsureScratch(); return gScratch.B; }
HBITMAP ScratchMonoBitmap() { EnsureScratch(); return gScratch.Mono; }
HBITMAP ScreenBitmap() { EnsureScratch(); return gScratch.Screen; }
HFONT CreateSmallCaptionFont() {
  NONCLIENTMETRICSW ncm{};
  // The system checks this size to tell which layout of the structure it is to fill, so it must be
  // set before the call.
  ncm.cbSize = sizeof(ncm);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) return nullptr;
  return CreateFontIndirectW(&ncm.lfSmCaptionFont);
}

// The font is shared or a stock object, so callers must not delete it, and should not keep it
// across RecreateScratchObjects.
HFONT SmallCaptionFont() {
  EnsureScratch();
  return gScratch.Font ? gScratch.Font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}
