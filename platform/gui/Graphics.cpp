// Colour conversions, window drawing, drawing objects and the canvas.
#include "platform/gui/Graphics.h"

#include "platform/gui/Win.h"
#undef TextOut

#include <algorithm>
#include <atomic>

#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

namespace {

// The colour dialog's scale: hue, luminance and saturation run to 240. The
// sums round the way the shell's own pair does, to the same value for every
// colour; the shell's library is not loaded for them, which cost the start
// 3 ms under Wine.
constexpr int HlsMax = 240;
constexpr int RgbMax = 255;

// One channel from the hue, between the two bounds m1 and m2 of HLS-to-RGB.
int HueChannel(int m1, int m2, int hue) {
  // The caller passes a hue moved by a third of the circle either way, so -80 to 320, and one turn
  // is enough to bring it back.
  if (hue < 0) hue += HlsMax;
  if (hue > HlsMax) hue -= HlsMax;
  // The channel climbs from m1 to m2 over a sixth of the circle (40 units), and adding half of
  // that rounds. With m1 0, m2 240 and hue 20 it gives (4800 + 20) / 40 = 120.
  if (hue < HlsMax / 6) return m1 + ((m2 - m1) * hue + HlsMax / 12) / (HlsMax / 6);
  if (hue < HlsMax / 2) return m2;
  if (hue < HlsMax * 2 / 3) return m1 + ((m2 - m1) * (HlsMax * 2 / 3 - hue) + HlsMax / 12) / (HlsMax / 6);
  return m1;
}

} // namespace

TColor ColorToRGB(TColor color) {
  // A system colour carries an index in its low byte, looked up on each call, so the result
  // follows the user's current colour scheme. Other values pass through unchanged.
  if ((color & clSystemColor) == clSystemColor) return static_cast<TColor>(GetSysColor(color & 0xFF));
  return color;
}

void ColorRGBToHLS(TColor rgb, uint16_t& hue, uint16_t& luminance, uint16_t& saturation) {
  const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  const int range = high - low, sum = high + low;
  // Pure red has a sum of 255, so (61200 + 255) / 510 gives luminance 120, the middle of the
  // scale.
  luminance = static_cast<uint16_t>((sum * HlsMax + RgbMax) / (2 * RgbMax));
  if (range == 0) {
    // A grey has no hue: the scale's two thirds stand for none.
    hue = HlsMax * 2 / 3;
    saturation = 0;
    return;
  }
  // The widest range a colour of this luminance could have. It cannot be zero here: a range above
  // zero rules out both black (sum 0) and white (sum 510).
  const int room = luminance <= HlsMax / 2 ? sum : 2 * RgbMax - sum;
  saturation = static_cast<uint16_t>((range * HlsMax + room / 2) / room);
  // How far a channel lies below the highest one, as 0 to 40 units: a sixth of the hue circle when
  // it is the lowest channel.
  auto delta = [&](int channel) { return ((high - channel) * (HlsMax / 6) + range / 2) / range; };
  int h = 0;
  // Red sits at 0, green at 80 and blue at 160; the other two channels pull the hue to either
  // side. On a tie red is tested first: yellow gives 40 - 0 = 40, while magenta gives 0 - 40 =
  // -40, which the wrap below turns into 200.
  if (r == high) h = delta(b) - delta(g);
  else if (g == high) h = HlsMax / 3 + delta(r) - delta(b);
  else h = HlsMax * 2 / 3 + delta(g) - delta(r);
  if (h < 0) h += HlsMax;
  if (h > HlsMax) h -= HlsMax;
  hue = static_cast<uint16_t>(h);
}

TColor ColorHLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation) {
  // Values above the scale are taken as its top.
  const int h = std::min<int>(hue, HlsMax), l = std::min<int>(luminance, HlsMax), s = std::min<int>(saturation, HlsMax);
  // Without saturation the hue plays no part. The division truncates, so luminance 120 becomes
  // grey 127.
  if (s == 0) {
    const int grey = l * RgbMax / HlsMax;
    return RGBColor(grey, grey, grey);
  }
  // The upper bound of the channels; m1 mirrors it below the luminance. For hue 0, luminance 120
  // and saturation 240, m2 is 240 and m1 is 0, and the three channels come out as 255, 0, 0: pure
  // red.
  const int m2 = l <= HlsMax / 2 ? (l * (HlsMax + s) + HlsMax / 2) / HlsMax : l + s - (l * s + HlsMax / 2) / HlsMax;
  const int m1 = 2 * l - m2;
  auto channel = [&](int at) { return (HueChannel(m1, m2, at) * RgbMax + HlsMax / 2) / HlsMax; };
  return RGBColor(channel(h + HlsMax / 3), channel(h), channel(h - HlsMax / 3));
}

bool IsWindowHandle(TWindowHandle window) { return window && IsWindow(window); }

// Switching redraw back on does not repaint what changed meanwhile; the window has to be
// invalidated afterwards, for which RedrawWindowWithChildren serves.
void SetWindowRedraw(TWindowHandle window, bool redraw) {
  if (window) SendMessageW(window, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
}

void RedrawWindowWithChildren(TWindowHandle window) {
  // RDW_FRAME and RDW_ERASE only work together with RDW_INVALIDATE. Nothing is painted inside this
  // call by request: the areas are marked and painted when the paint messages come.
  if (window) RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool GetWindowSize(TWindowHandle window, int& width, int& height) {
  RECT r;
  // Measures the whole window, frame included. On failure width and height keep what the caller
  // had in them.
  if (!window || !GetWindowRect(window, &r)) return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

void DrawWindowFrame(TWindowHandle window, int width, int height, TColor color) {
  // The window's DC covers the non-client area too and has its origin at the window's top left
  // corner, so the rectangle starts at 0, 0 and not at screen coordinates.
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
  RECT r{0, 0, width, height};
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
  ReleaseDC(window, dc);
  UpdateWindow(window);
}

// ---------------------------------------------------------------------------
// Screen resolution

namespace {
// Zero means that no value has been set and the system's own resolution counts.
std::atomic<int> GScreenPixelsPerInch{0};

int SystemPixelsPerInch() {
  // Read once, at the first call, and kept for the life of the process. 96 stands in when no DC or
  // no usable value is to be had.
  static const int ppi = [] {
    HDC dc = GetDC(nullptr);
    int value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return value > 0 ? value : 96;
  }();
  return ppi;
}
} // namespace

int ScreenPixelsPerInch() {
  int ppi = GScreenPixelsPerInch.load();
  return ppi > 0 ? ppi : SystemPixelsPerInch();
}

// Zero or a negative number takes the set value away again. Fonts that already exist keep the
// resolution they were made with.
void SetScreenPixelsPerInch(int pixelsPerInch) { GScreenPixelsPerInch.store(pixelsPerInch > 0 ? pixelsPerInch : 0); }

// ---------------------------------------------------------------------------
// TGraphicsObject

void TGraphicsObject::Changing() {
  // The canvas must take the object out of its DC before the handle is deleted, because GDI does
  // not delete a pen, brush or font properly while it is selected. Hence the order used
  // throughout: Changing, FreeHandle, new fields, Changed.
  if (FOwnerCanvas) FOwnerCanvas->ObjectChanging(this);
}

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

void TGraphicsObject::FreeHandle() {
  if (FHandle) {
    DeleteObject(static_cast<HGDIOBJ>(FHandle));
    FHandle = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TFont

namespace {

const char* const DefaultFontName = "MS Sans Serif";
constexpr int DefaultFontSize = 8;

// A negative height asks the system for character height without the internal leading. Size 8 at
// 96 pixels per inch is 10.67, which MulDiv rounds to 11, so the result is -11.
int DefaultFontHeight(int pixelsPerInch) { return -MulDiv(DefaultFontSize, pixelsPerInch, 72); }

} // namespace

const TEnumInfo TFontStyleInfo{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};

LEXARO_CLASS_IMPL(TFont, TPersistent) {
  props.Integer("Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_FONT_CHARSET);
  props.Integer("Color", &TFont::Color, &TFont::SetColor).Default(clWindowText);
  // The default height is the default size at the font's own resolution.
  props.Integer("Height", &TFont::Height, &TFont::SetHeight).Stored([](const TFont& f) {
    return f.Height() != DefaultFontHeight(f.PixelsPerInch());
  });
  // A face name the system cannot hold (it keeps 31 characters and ends at a
  // NUL) would silently name another face: a description holding one is
  // damaged.
  props
      .String("Name", &TFont::Name,
              [](TFont& f, const std::string& name) {
                // LF_FACESIZE counts the closing NUL, so 31 characters pass and 32 are refused.
                // SetName itself makes no such check; a longer name set in code is cut in Handle.
                if (name.empty() || name.size() >= LF_FACESIZE || name.find('\0') != std::string::npos)
                  throw EPropertyConvertError("Invalid font name \"%s\"", {name});
                f.SetName(name);
              })
      .Stored([](const TFont& f) { return f.Name() != DefaultFontName; });
  props.SetOf("Style", TFontStyleInfo, &TFont::Style, &TFont::SetStyle).Default(0);
}

TFont::TFont() : FName(DefaultFontName), FPixelsPerInch(ScreenPixelsPerInch()) {
  FHeight = DefaultFontHeight(FPixelsPerInch);
}

TFont::~TFont() {
  // Done here and not left to the members: the canvas that owns this font may still have it
  // selected, and has to let go before FreeHandle.
  Changing();
  FreeHandle();
}

void TFont::Assign(const TPersistent& source) {
  auto* font = dynamic_cast<const TFont*>(&source);
  if (!font) {
    TGraphicsObject::Assign(source);
    return;
  }
  // Without this a font assigned to itself would lose its handle, possibly one given through
  // SetHandle that the fields describe only roughly.
  if (font == this) return;
  Changing();
  // Only the description is copied, not the handle, so two fonts do not end up deleting the same
  // one. Handle makes a new one when it is next needed.
  FreeHandle();
  FName = font->FName;
  FHeight = font->FHeight;
  FPixelsPerInch = font->FPixelsPerInch;
  FStyle = font->FStyle;
  FColor = font->FColor;
  FCharset = font->FCharset;
  FPitch = font->FPitch;
  FOrientation = font->FOrientation;
  Changed();
}

// Shared body of the plain setters. KeepsHandle is for a property that is not part of the system
// font: the colour is set on the DC by SelectFont. Changing is still called for it, since that
// clears the canvas's font flag and so makes the next drawing call apply the new colour.
#define LEXARO_FONT_SETTER(Setter, Type, Field, KeepsHandle) \
  void TFont::Setter(Type value) {                           \
    if (Field == value) return;                              \
    Changing();                                              \
    if (!(KeepsHandle)) FreeHandle();                        \
    Field = value;                                           \
    Changed();                                               \
  }
LEXARO_FONT_SETTER(SetName, const std::string&, FName, false)
LEXARO_FONT_SETTER(SetHeight, int, FHeight, false)
LEXARO_FONT_SETTER(SetStyle, TFontStyles, FStyle, false)
LEXARO_FONT_SETTER(SetColor, TColor, FColor, true)
LEXARO_FONT_SETTER(SetCharset, TFontCharset, FCharset, false)
LEXARO_FONT_SETTER(SetPitch, TFontPitch, FPitch, false)
LEXARO_FONT_SETTER(SetOrientation, int, FOrientation, false)
#undef LEXARO_FONT_SETTER

int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

// Size is not stored, only turned into a height: 10 at 96 pixels per inch gives -13. Reading it
// back gives 9.75, rounded to 10.
void TFont::SetSize(int size) { SetHeight(-MulDiv(size, FPixelsPerInch, 72)); }

void TFont::SetPixelsPerInch(int pixelsPerInch) {
  if (pixelsPerInch <= 0 || pixelsPerInch == FPixelsPerInch) return;
  Changing();
  // The height stays, so the handle stays valid; only the conversion to and from Size changes.
  // Height -11 reads as size 8 at 96 pixels per inch and as 4 at 192.
  FPixelsPerInch = pixelsPerInch;
  Changed();
}

HFONT TFont::Handle() {
  // Made at first use and kept until a setter frees it, so several property changes in a row cost
  // one creation.
  if (!RawHandle()) {
    LOGFONTW lf{};
    lf.lfHeight = FHeight;
    lf.lfEscapement = FOrientation;
    lf.lfOrientation = FOrientation;
    lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = FCharset;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = FPitch == fpFixed ? FIXED_PITCH : FPitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    std::wstring face = AnsiToWide(FName);
    // The structure was zeroed, so leaving the last place unused keeps the name terminated.
    face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) throw EOutOfResources("Out of system resources: font \"%s\"", {FName});
    SetRawHandle(font);
  }
  return static_cast<HFONT>(RawHandle());
}

void TFont::SetHandle(HFONT font) {
  LOGFONTW lf{};
  // Checked before anything is touched, so a wrong handle leaves the font as it was. An accepted
  // one belongs to this object from then on: FreeHandle deletes it. Null keeps the description,
  // and Handle builds a font from it.
  if (font && (GetObjectType(font) != OBJ_FONT || GetObjectW(font, sizeof(lf), &lf) == 0))
    throw EInvalidOperation("Not a font handle");
  Changing();
  FreeHandle();
  if (font) {
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    FName = WideToAnsi(lf.lfFaceName);
    FHeight = lf.lfHeight;
    // Weights collapse to bold or not: 600 reads as normal, 700 as bold. The given handle still
    // draws with its own weight until a setter frees it and the font is rebuilt from the fields.
    FStyle = static_cast<TFontStyles>((lf.lfWeight >= FW_BOLD ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
                                      (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0));
    FCharset = lf.lfCharSet;
    // The low two bits hold the pitch; the font family in the upper bits is dropped.
    int pitch = lf.lfPitchAndFamily & 3;
    FPitch = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
    FOrientation = lf.lfEscapement;
    SetRawHandle(font);
  }
  Changed();
}

// ---------------------------------------------------------------------------
// TPen

TPen::~TPen() {
  Changing();
  FreeHandle();
}

void TPen::Assign(const TPersistent& source) {
  auto* pen = dynamic_cast<const TPen*>(&source);
  if (!pen) {
    TGraphicsObject::Assign(source);
    return;
  }
  if (pen == this) return;
  Changing();
  FreeHandle();
  FColor = pen->FColor;
  FWidth = pen->FWidth;
  FStyle = pen->FStyle;
  FMode = pen->FMode;
  Changed();
}

// The mode keeps the handle because it belongs to the DC: SelectPen sets it with SetROP2 when the
// pen is selected again after Changing.
#define LEXARO_PEN_SETTER(Setter, Type, Field, KeepsHandle) \
  void TPen::Setter(Type value) {                           \
    if (Field == value) return;                             \
    Changing();                                             \
    if (!(KeepsHandle)) FreeHandle();                       \
    Field = value;                                          \
    Changed();                                              \
  }
LEXARO_PEN_SETTER(SetColor, TColor, FColor, false)
LEXARO_PEN_SETTER(SetStyle, TPenStyle, FStyle, false)
LEXARO_PEN_SETTER(SetMode, TPenMode, FMode, true)
#undef LEXARO_PEN_SETTER

void TPen::SetWidth(int width) {
  // The system draws a pen of width 0 one pixel wide, whatever the mapping of the DC.
  if (width < 0) width = 0;
  if (width == FWidth) return;
  Changing();
  FreeHandle();
  FWidth = width;
  Changed();
}

HPEN TPen::Handle() {
  if (!RawHandle()) {
    // The style numbers are the system's PS_ codes.
    HPEN pen = CreatePen(static_cast<int>(FStyle), FWidth, static_cast<COLORREF>(ColorToRGB(FColor) & 0xFFFFFF));
    if (!pen) throw EOutOfResources("Out of system resources: pen");
    SetRawHandle(pen);
  }
  return static_cast<HPEN>(RawHandle());
}

void TPen::SetHandle(HPEN pen) {
  // With a null handle these values stay: the pen keeps its colour and width, turns solid, and is
  // created anew by Handle.
  TColor color = FColor;
  int width = FWidth;
  DWORD style = PS_SOLID;
  if (pen) {
    DWORD type = GetObjectType(pen);
    if (type != OBJ_PEN && type != OBJ_EXTPEN) throw EInvalidOperation("Not a pen handle");
    // The size tells the two kinds of pen apart: a plain one fills a LOGPEN, while an extended one
    // varies with the number of its dash entries.
    int size = GetObjectW(pen, 0, nullptr);
    if (size == static_cast<int>(sizeof(LOGPEN))) {
      LOGPEN lp{};
      GetObjectW(pen, sizeof(lp), &lp);
      color = static_cast<TColor>(lp.lopnColor);
      width = lp.lopnWidth.x;
      style = lp.lopnStyle;
    } else if (size >= static_cast<int>(sizeof(EXTLOGPEN)) - static_cast<int>(sizeof(DWORD))) {
      // Larger than the system's answer, so that the whole structure can be read even when the pen
      // has no dash entries.
      std::string buffer(static_cast<size_t>(size) + sizeof(EXTLOGPEN), '\0');
      GetObjectW(pen, size, buffer.data());
      auto* ep = reinterpret_cast<EXTLOGPEN*>(buffer.data());
      color = static_cast<TColor>(ep->elpColor);
      width = static_cast<int>(ep->elpWidth);
      style = ep->elpPenStyle;
    } else {
      throw EInvalidOperation("Not a pen handle");
    }
  }
  Changing();
  FreeHandle();
  FColor = color;
  FWidth = width;
  // Takes off the bits for end caps, joins and pen type. Custom dash patterns lie beyond
  // PS_INSIDEFRAME and are recorded as solid, though the handle itself still draws them.
  style &= PS_STYLE_MASK;
  FStyle = style <= PS_INSIDEFRAME ? static_cast<TPenStyle>(style) : psSolid;
  SetRawHandle(pen);
  Changed();
}

// ---------------------------------------------------------------------------
// TBrush

TBrush::~TBrush() {
  Changing();
  FreeHandle();
}

void TBrush::Assign(const TPersistent& source) {
  auto* brush = dynamic_cast<const TBrush*>(&source);
  if (!brush) {
    TGraphicsObject::Assign(source);
    return;
  }
  if (brush == this) return;
  Changing();
  FreeHandle();
  FColor = brush->FColor;
  FStyle = brush->FStyle;
  // Both brushes now refer to the same bitmap; it is not copied.
  FBitmap = brush->FBitmap;
  Changed();
}

void TBrush::SetColor(TColor color) {
  // Giving a clear brush a colour makes it solid, even when the colour is the one it already had,
  // so only a brush that is not clear may return early.
  if (color == FColor && FStyle != bsClear) return;
  Changing();
  FreeHandle();
  FColor = color;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == FStyle) return;
  Changing();
  FreeHandle();
  FStyle = style;
  Changed();
}

void TBrush::SetBitmap(TBitmap* bitmap) {
  // Only null set again is skipped. The same bitmap set again frees the handle, so a changed
  // picture reaches the pattern.
  if (bitmap == FBitmap && !bitmap) return;
  Changing();
  FreeHandle();
  // Only the pointer is kept, and Handle reads through it later, so the bitmap must outlive its
  // use here.
  FBitmap = bitmap;
  Changed();
}

HBRUSH TBrush::Handle() {
  if (!RawHandle()) {
    HBRUSH brush = nullptr;
    // A filled bitmap goes before the style, even before bsClear. Without one a clear brush has no
    // handle, and callers must expect null: SelectBrush takes the stock null brush, FillRect and
    // FrameRect draw nothing.
    if (FBitmap && !FBitmap->Empty()) {
      brush = CreatePatternBrush(FBitmap->Handle());
    } else if (FStyle == bsClear) {
      return nullptr;
    } else if (FStyle == bsSolid) {
      brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(FColor) & 0xFFFFFF));
    } else {
      // bsHorizontal..bsDiagCross are the system's HS_ codes in order.
      brush = CreateHatchBrush(static_cast<int>(FStyle) - bsHorizontal, static_cast<COLORREF>(ColorToRGB(FColor) & 0xFFFFFF));
    }
    if (!brush) throw EOutOfResources("Out of system resources: brush");
    SetRawHandle(brush);
  }
  return static_cast<HBRUSH>(RawHandle());
}

void TBrush::SetHandle(HBRUSH brush) {
  LOGBRUSH lb{};
  if (brush && (GetObjectType(brush) != OBJ_BRUSH || GetObjectW(brush, sizeof(lb), &lb) == 0))
    throw EInvalidOperation("Not a brush handle");
  Changing();
  FreeHandle();
  FBitmap = nullptr;
  if (brush) {
    switch (lb.lbStyle) {
    case BS_SOLID: FStyle = bsSolid; FColor = static_cast<TColor>(lb.lbColor); break;
    case BS_HATCHED:
      FStyle = static_cast<TBrushStyle>(bsHorizontal + std::min<ULONG_PTR>(lb.lbHatch, HS_DIAGCROSS));
      FColor = static_cast<TColor>(lb.lbColor);
      break;
    case BS_NULL: FStyle = bsClear; break;
    default: FStyle = bsSolid; break; // a pattern: drawn as the handle says
    }
    SetRawHandle(brush);
  } else {
    // Unlike a font or pen, which keep their colour and rebuild themselves, a brush given null
    // becomes clear.
    FStyle = bsClear;
  }
  Changed();
}

// ---------------------------------------------------------------------------
// TCanvas

namespace {
// TPenMode in declaration order → the system's R2_ code.
constexpr int PenModeRop2[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN, R2_MERGEPENNOT,
                               R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                               R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN, R2_NOTXORPEN};

const RECT* AsRect(const TRect& r) { return reinterpret_cast<const RECT*>(&r); }
const POINT* AsPoints(const TPoint* p) { return reinterpret_cast<const POINT*>(p); }
// The casts above need both pairs of types to be laid out alike; a difference in size stops the
// build.
static_assert(sizeof(TRect) == sizeof(RECT) && sizeof(TPoint) == sizeof(POINT));
} // namespace

TCanvas::TCanvas() {
  // Through this link a change to one of the three objects reaches ObjectChanging, which takes it
  // out of the DC in time.
  FFont.FOwnerCanvas = this;
  FPen.FOwnerCanvas = this;
  FBrush.FOwnerCanvas = this;
}

TCanvas::~TCanvas() {
  // The DC gets its own objects back first. The members' destructors run after this body and call
  // Changing, so the links are cut to keep them from calling into a canvas that is already gone.
  SetHandle(nullptr);
  FFont.FOwnerCanvas = nullptr;
  FPen.FOwnerCanvas = nullptr;
  FBrush.FOwnerCanvas = nullptr;
}

HDC TCanvas::Handle() {
  // The caller may draw with the DC, so OnChanging is sent beforehand. OnChange is not sent, as
  // the canvas cannot tell when that drawing is done.
  Changing();
  RequiredState(csAllValid);
  return FHandle;
}

void TCanvas::SetHandle(HDC dc) {
  if (dc == FHandle) return;
  if (FHandle) DeselectHandles();
  FHandle = dc;
  // A new DC has none of this canvas's objects in it, so only the handle counts as valid and the
  // rest is selected on demand. The old DC is not released here.
  FState = dc ? csHandleValid : 0;
}

// Makes the next drawing call select font, pen and brush again, for instance after other code has
// changed the DC.
void TCanvas::Refresh() { DeselectHandles(); }

void TCanvas::DeselectHandles() {
  if (FHandle) {
    // The old objects are those the DC held before this canvas used it. Putting them back leaves
    // ours free to be deleted.
    if (FOldFont) SelectObject(FHandle, static_cast<HGDIOBJ>(FOldFont));
    if (FOldPen) SelectObject(FHandle, static_cast<HGDIOBJ>(FOldPen));
    if (FOldBrush) SelectObject(FHandle, static_cast<HGDIOBJ>(FOldBrush));
  }
  FOldFont = FOldPen = FOldBrush = nullptr;
  FState &= static_cast<uint8_t>(~(csFontValid | csPenValid | csBrushValid));
}

void TCanvas::ObjectChanging(TGraphicsObject* object) {
  if (!FHandle) return;
  // Only the object about to change is taken out; the other two stay selected and valid.
  if (object == &FFont && (FState & csFontValid)) {
    SelectObject(FHandle, static_cast<HGDIOBJ>(FOldFont));
    FOldFont = nullptr;
    FState &= static_cast<uint8_t>(~csFontValid);
  } else if (object == &FPen && (FState & csPenValid)) {
    SelectObject(FHandle, static_cast<HGDIOBJ>(FOldPen));
    FOldPen = nullptr;
    FState &= static_cast<uint8_t>(~csPenValid);
  } else if (object == &FBrush && (FState & csBrushValid)) {
    SelectObject(FHandle, static_cast<HGDIOBJ>(FOldBrush));
    FOldBrush = nullptr;
    FState &= static_cast<uint8_t>(~csBrushValid);
  }
}

void TCanvas::RequiredState(uint8_t state) {
  uint8_t needed = state & static_cast<uint8_t>(~FState);
  if (!needed) return;
  // The handle comes first because the selections below need a DC. Bits already set are skipped,
  // so repeated drawing with unchanged objects selects nothing again.
  if (needed & csHandleValid) {
    CreateHandle();
    if (!FHandle) throw EInvalidOperation("Canvas does not allow drawing");
    FState |= csHandleValid;
  }
  if (needed & csFontValid) SelectFont();
  if (needed & csPenValid) SelectPen();
  if (needed & csBrushValid) SelectBrush();
}

void TCanvas::SelectFont() {
  HGDIOBJ old = SelectObject(FHandle, FFont.Handle());
  // Only the first object replaced is kept, so that one of our own is never taken for the DC's
  // original.
  if (!FOldFont) FOldFont = old;
  SetTextColor(FHandle, static_cast<COLORREF>(ColorToRGB(FFont.Color()) & 0xFFFFFF));
  FState |= csFontValid;
}

void TCanvas::SelectPen() {
  HGDIOBJ old = SelectObject(FHandle, FPen.Handle());
  if (!FOldPen) FOldPen = old;
  SetROP2(FHandle, PenModeRop2[FPen.Mode()]);
  FState |= csPenValid;
}

void TCanvas::SelectBrush() {
  HBRUSH brush = FBrush.Handle();
  HGDIOBJ old = SelectObject(FHandle, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  if (!FOldBrush) FOldBrush = old;
  // Only a solid brush gives text and dashed lines an opaque background; a
  // hatch or pattern lets what is below show between its lines.
  COLORREF color = static_cast<COLORREF>(ColorToRGB(FBrush.Color()) & 0xFFFFFF);
  bool solid = FBrush.Style() == bsSolid && !FBrush.Bitmap();
  // Where the background is transparent its colour is set to the inverse of the brush colour:
  // white, 0xFFFFFF, gives 0.
  SetBkColor(FHandle, solid ? color : (~color & 0xFFFFFF));
  SetBkMode(FHandle, solid ? OPAQUE : TRANSPARENT);
  FState |= csBrushValid;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

TRect TCanvas::ClipRect() {
  RequiredState(csHandleValid);
  TRect r;
  GetClipBox(FHandle, reinterpret_cast<RECT*>(&r));
  return r;
}

TPoint TCanvas::PenPos() {
  RequiredState(csHandleValid);
  TPoint p;
  GetCurrentPositionEx(FHandle, reinterpret_cast<POINT*>(&p));
  return p;
}

TColor TCanvas::Pixels(int x, int y) {
  RequiredState(csHandleValid);
  COLORREF c = GetPixel(FHandle, x, y);
  // GetPixel reports CLR_INVALID for a point outside the clipping region, which callers see as
  // clNone.
  return c == CLR_INVALID ? clNone : static_cast<TColor>(c);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequiredState(csHandleValid | csPenValid);
  SetPixel(FHandle, x, y, static_cast<COLORREF>(ColorToRGB(color) & 0xFFFFFF));
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  // Nothing is drawn, so neither event is sent and no pen is selected.
  RequiredState(csHandleValid);
  MoveToEx(FHandle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  // The brush is needed too: SelectBrush sets the background mode that decides whether the gaps of
  // a dashed line are filled.
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::LineTo(FHandle, x, y);
  Changed();
}

void TCanvas::Polyline(const TPoint* points, int count) {
  if (!points || count <= 0) return;
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Polyline(FHandle, AsPoints(points), count);
  Changed();
}

void TCanvas::Polygon(const TPoint* points, int count) {
  if (!points || count <= 0) return;
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Polygon(FHandle, AsPoints(points), count);
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Rectangle(FHandle, x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::RoundRect(FHandle, x1, y1, x2, y2, x3, y3);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Ellipse(FHandle, x1, y1, x2, y2);
  Changed();
}

void TCanvas::FillRect(const TRect& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  // With a clear brush nothing is filled, yet both events are still sent.
  if (HBRUSH brush = FBrush.Handle()) ::FillRect(FHandle, AsRect(r), brush);
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  if (HBRUSH brush = FBrush.Handle()) ::FrameRect(FHandle, AsRect(r), brush);
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::DrawFocusRect(FHandle, AsRect(r));
  Changed();
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  ExtTextOutA(FHandle, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  SIZE size{};
  GetTextExtentPoint32A(FHandle, text.data(), static_cast<int>(text.size()), &size);
  // Leaves the pen position at the end of the text, where PenPos can read it: text 30 wide drawn
  // at x 10 leaves it at 40, with y unchanged.
  MoveToEx(FHandle, x + size.cx, y, nullptr);
  Changed();
}

void TCanvas::TextOutW(int x, int y, std::wstring_view text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  ExtTextOutW(FHandle, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  SIZE size{};
  GetTextExtentPoint32W(FHandle, text.data(), static_cast<int>(text.size()), &size);
  MoveToEx(FHandle, x + size.cx, y, nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& r, int x, int y, std::string_view text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  // A solid brush also fills the whole rectangle with the background colour; the text is clipped
  // to it either way. Unlike TextOut, the pen position is not moved.
  UINT options = ETO_CLIPPED | (FBrush.Style() == bsSolid ? ETO_OPAQUE : 0);
  ExtTextOutA(FHandle, x, y, options, AsRect(r), text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

void TCanvas::TextRectW(const TRect& r, int x, int y, std::wstring_view text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  UINT options = ETO_CLIPPED | (FBrush.Style() == bsSolid ? ETO_OPAQUE : 0);
  ExtTextOutW(FHandle, x, y, options, AsRect(r), text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

TSize TCanvas::TextExtent(std::string_view text) {
  // Measuring depends on the selected font but draws nothing, so no event is sent.
  RequiredState(csHandleValid | csFontValid);
  SIZE size{};
  GetTextExtentPoint32A(FHandle, text.data(), static_cast<int>(text.size()), &size);
  return {size.cx, size.cy};
}

TSize TCanvas::TextExtentW(std::wstring_view text) {
  RequiredState(csHandleValid | csFontValid);
  SIZE size{};
  GetTextExtentPoint32W(FHandle, text.data(), static_cast<int>(text.size()), &size);
  return {size.cx, size.cy};
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  graphic->Draw(*this, Bounds(x, y, graphic->Width(), graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  graphic->Draw(*this, r);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  if (!source) return;
  Changing();
  // The text and background colours set with font and brush matter here: the system uses them to
  // colour a monochrome source. The source canvas needs only its DC.
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  source->RequiredState(csHandleValid);
  // Shrinking drops surplus rows and columns instead of combining their bits, which would spoil
  // colours. The former mode is put back below unless setting it failed.
  int oldMode = SetStretchBltMode(FHandle, COLORONCOLOR);
  StretchBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), source->FHandle, sourceRect.Left,
             sourceRect.Top, sourceRect.Width(), sourceRect.Height(), FCopyMode);
  if (oldMode) SetStretchBltMode(FHandle, oldMode);
  Changed();
}

void TCanvas::Lock() {
  // Counted while the lock is held, here and in Unlock. The drawing methods do not lock by
  // themselves, so threads sharing a canvas must bracket their drawing with Lock and Unlock.
  FLock.lock();
  ++FLockCount;
}

bool TCanvas::TryLock() {
  if (!FLock.try_lock()) return false;
  ++FLockCount;
  return true;
}

void TCanvas::Unlock() {
  // Before the unlock, since afterwards another thread may already be changing the count.
  --FLockCount;
  FLock.unlock();
}
