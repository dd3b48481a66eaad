// Colour arithmetic, GDI drawing with colours that may be system colours or
// clNone, a cached two-colour gradient, and the scratch objects the theme
// manager re-creates when the system's colours or display change.
#pragma once

#include <cstdint>

#include "platform/gui/Graphics.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Types.h"

class TCustomForm;
class TCustomImageList;

// ---- Colour arithmetic ------------------------------------------------------
TColor MixColors(TColor c1, TColor c2, int w);
TColor MixColorsNearest(TColor c1, TColor c2, int w);
// w below 100 is a percentage, 100 and more thousandths.
TColor BlendColors(TColor c1, TColor c2, int w);
TColor ShiftColorChannels(TColor c, int delta);
int ColorLuminance(TColor c);
bool IsDarkColor(TColor c, int threshold);
TColor SwapRedBlue(TColor c);
// Weighted distance, in a space that is a box of 195 x 390 x 65.
float ColorDistance(TColor c1, TColor c2);
float ContrastTolerance(float brightness, float d);
bool HasEnoughContrast(TColor c1, TColor c2, bool adjustTolerance, float d);
void EnsureContrast(TColor& c, TColor background, float d);

// ---- GDI primitives (none keeps what it creates) ------------------------------
HPEN CreatePenForColor(TColor color);
HBRUSH CreateBrushForColor(TColor color);
bool FillRectColor(HDC dc, const TRect& r, TColor color);
bool FrameRectColor(HDC dc, TRect& r, TColor color, bool shrink);
void DrawLineColor(HDC dc, int x1, int y1, int x2, int y2, TColor color);
bool PolylineColor(HDC dc, const TPoint* points, int highIndex, TColor color);
void PolygonColor(HDC dc, const TPoint* points, int highIndex, TColor edgeColor, TColor fillColor);
HBRUSH CreateDitherBrush(TColor color1, TColor color2);
void FillRectHalftone(HDC dc, const TRect& r, TColor color1, TColor color2);
void DrawBevelFrame(HDC dc, TRect& r, TColor topLeftColor, TColor bottomRightColor, bool shrinkAll);
void DrawDragOutline(HDC dc, const TRect* newRect, const TRect* oldRect);
void GetFormClientSize(TCustomForm* form, TPoint& size);
void FillLongs(uint32_t* dest, int count, uint32_t value);
void MoveLongs(const uint32_t* source, uint32_t* dest, int count);

// ---- Image effects ------------------------------------------------------------
// Each draws image imageIndex at r's top-left, only the part that fits both r
// and the image, working on the scratch bitmaps over a copy of the background.
void DrawImageContrast(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, bool enhance);
void DrawImageBlended(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, int opacity);
void DrawImageTinted(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, TColor color,
                     int opacity);
// mode 0..2: darkest to lightest.
void DrawImageShadow(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, int mode);
void DrawImageDimmed(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, TColor color);
void DrawImageSilhouette(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, TColor color);
// color painted where the image, rendered onto white, is white: its white
// pixels and its transparent ones.
void DrawGlyphMono(HDC dc, int x, int y, TCustomImageList* imageList, int imageIndex, TColor color);
void DrawGlyphCentered(HDC dc, const TRect& r, TCustomImageList* imageList, int imageIndex, TColor color);
// patternBits: 8 rows, one 16-bit word each, the row's pixels in its first
// byte, leftmost in the highest bit.
void DrawPatternGlyph(HDC dc, const TRect& r, int width, int height, const uint16_t* patternBits, TColor color);

// ---- Gradient -----------------------------------------------------------------
// direction 0 left to right, 1 top to bottom.
void GradFill(HDC dc, const TRect& r, TColor color1, TColor color2, int direction);
// The band drawing GradFill falls back to without the system's gradient.
void GradFillBands(HDC dc, const TRect& r, TColor color1, TColor color2, int direction);

// ---- Scratch objects ------------------------------------------------------------
void RecreateScratchObjects();
// Once an image effect has run, A and B are held selected by the effects'
// own contexts.
HBITMAP ScratchBitmapA();
HBITMAP ScratchBitmapB();
HBITMAP ScratchMonoBitmap();
HBITMAP ScreenBitmap();
HFONT SmallCaptionFont();
// A new font from the system's small-caption font; null when the system
// does not tell it. The caller deletes it.
HFONT CreateSmallCaptionFont();
