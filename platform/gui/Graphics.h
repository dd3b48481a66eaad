// Colours (TColor with system colours), hue/luminance/saturation on the
// system's 0..240 scale, the few window-drawing services that need no control
// object, and the drawing objects: TFont, TPen, TBrush and TCanvas over a
// device context.
//
// Drawing objects make their system object (HFONT, HPEN, HBRUSH) on demand and
// drop it when a property changes. A canvas selects an object into its device
// context only when a call needs it, and puts the context's own objects back
// when the context is detached, so that neither side leaks a system object.
// The header names the system's handle types without <windows.h>: core code
// includes it for TColor.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/gui/Component.h"
#include "platform/gui/WindowHandle.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

// <windows.h> turns TextOut into TextOutW; the canvas has both under their
// own names (and takes 8-bit text in TextOutW too, for files that include
// <windows.h> after this header).
#undef TextOut

// The system's handle types, declared as <windows.h> declares them, so both
// spellings name the same type.
struct HDC__;
struct HFONT__;
struct HPEN__;
struct HBRUSH__;
struct HBITMAP__;
struct HPALETTE__;
struct HRGN__;
struct HICON__;
struct HENHMETAFILE__;
struct HINSTANCE__;
typedef HDC__* HDC;
typedef HFONT__* HFONT;
typedef HPEN__* HPEN;
typedef HBRUSH__* HBRUSH;
typedef HBITMAP__* HBITMAP;
typedef HPALETTE__* HPALETTE;
typedef HRGN__* HRGN;
typedef HICON__* HICON;
typedef HENHMETAFILE__* HENHMETAFILE;
typedef HINSTANCE__* HINSTANCE;

LEXARO_EXCEPTION(EInvalidGraphic, Exception);          // picture data that cannot be read
LEXARO_EXCEPTION(EInvalidGraphicOperation, Exception); // an operation the picture does not allow
LEXARO_EXCEPTION(EOutOfResources, EOutOfMemory);       // the system refused a GDI object

// ---------------------------------------------------------------------------
// Colours

// 0x00BBGGRR, or a system colour: 0xFF000000 or-ed with the system's colour index.
using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
// "No colour" and "the owner's default colour": never painted as such.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor RGBColor(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// The plain 0x00BBGGRR value: system colours resolved through the system.
TColor ColorToRGB(TColor color);

// The colour dialog's conversions, with the same values as the shell's
// ColorRGBToHLS and ColorHLSToRGB: hue, luminance and saturation each 0..240
// (larger values are taken as 240).
void ColorRGBToHLS(TColor rgb, uint16_t& hue, uint16_t& luminance, uint16_t& saturation);
TColor ColorHLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation);

// True for a handle of an existing window.
bool IsWindowHandle(TWindowHandle window);
// Turns the window's redrawing off or on (WM_SETREDRAW); nothing for a null handle.
void SetWindowRedraw(TWindowHandle window, bool redraw);
// Redraws the window with its frame and all its children, erasing the background.
void RedrawWindowWithChildren(TWindowHandle window);
// Width and height of the whole window, frame included; false when it is gone.
bool GetWindowSize(TWindowHandle window, int& width, int& height);
// Draws a one-pixel rectangle frame (0, 0, width, height) on the whole-window
// device context and updates the window.
void DrawWindowFrame(TWindowHandle window, int width, int height, TColor color);

// ---------------------------------------------------------------------------
// Screen resolution for font sizes

// The screen's pixels per inch (LOGPIXELSY, read once). Tests and the screen
// object set another value; 0 goes back to the system's.
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int pixelsPerInch);

// ---------------------------------------------------------------------------
// Drawing objects

class TCanvas;
class TBitmap;
class TGraphic;

// Base of TFont, TPen and TBrush. OnChange fires after every change; the
// canvas that owns the object hears of a change before it happens, so that it
// can take the object out of its device context first.
class TGraphicsObject : public TPersistent {
public:
  TGraphicsObject() = default;
  TGraphicsObject(const TGraphicsObject&) = delete;
  TGraphicsObject& operator=(const TGraphicsObject&) = delete;
  ~TGraphicsObject() override = default;
  const char* ClassName() const noexcept override { return "TGraphicsObject"; }

  TNotifyEvent OnChange;

  // The system object, made on first use; the object keeps owning it.
  bool HandleAllocated() const { return FHandle != nullptr; }

protected:
  // Every setter calls Changing, changes the value, then Changed.
  void Changing();
  virtual void Changed();
  // Drops the system object (it is made again on the next use).
  void FreeHandle();
  void* RawHandle() const { return FHandle; }
  void SetRawHandle(void* handle) { FHandle = handle; }

private:
  friend class TCanvas;
  void* FHandle = nullptr; // HGDIOBJ
  TCanvas* FOwnerCanvas = nullptr;
};

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
extern const TEnumInfo TFontStyleInfo; // "fsBold" .. "fsStrikeOut", bit k the k-th
using TFontStyles = uint8_t; // a set of TFontStyle bits
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;
constexpr TFontCharset DEFAULT_FONT_CHARSET = 1; // the system's DEFAULT_CHARSET

// In a form description a font keeps Charset, Color, Height, Name and Style,
// each only when it differs from a new font's.
class TFont : public TGraphicsObject {
  LEXARO_CLASS(TFont)

public:
  TFont();
  ~TFont() override;
  void Assign(const TPersistent& source) override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name);
  // Height in pixels (negative: character height; positive: cell height).
  int Height() const { return FHeight; }
  void SetHeight(int height);
  // Size in points, through PixelsPerInch: Size = -Height * 72 / PixelsPerInch.
  int Size() const;
  void SetSize(int size);
  // The resolution Size is taken at; the screen's when the font is made.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int pixelsPerInch);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset charset);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch pitch);
  // Escapement in tenths of a degree, counter-clockwise.
  int Orientation() const { return FOrientation; }
  void SetOrientation(int orientation);

  HFONT Handle();
  // Takes the description of font (name, height, style, charset, pitch) and
  // owns the handle from now on.
  void SetHandle(HFONT font);

private:
  std::string FName;
  int FHeight;
  int FPixelsPerInch;
  TFontStyles FStyle = 0;
  TColor FColor = clWindowText;
  TFontCharset FCharset = DEFAULT_FONT_CHARSET;
  TFontPitch FPitch = fpDefault;
  int FOrientation = 0;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Raster operations of the pen (mapped to the system's R2_ codes).
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

class TPen : public TGraphicsObject {
public:
  TPen() = default;
  ~TPen() override;
  const char* ClassName() const noexcept override { return "TPen"; }
  void Assign(const TPersistent& source) override;

  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  int Width() const { return FWidth; }
  void SetWidth(int width);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle style);
  // Applied to the device context when the pen is selected.
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode mode);

  HPEN Handle();
  // Takes the pen's colour, width and style and owns the handle.
  void SetHandle(HPEN pen);

private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject {
public:
  TBrush() = default;
  ~TBrush() override;
  const char* ClassName() const noexcept override { return "TBrush"; }
  void Assign(const TPersistent& source) override;

  TColor Color() const { return FColor; }
  // Setting a colour on a clear brush makes it solid.
  void SetColor(TColor color);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle style);
  // A pattern bitmap (not owned; the caller keeps it alive while the brush
  // uses it); null for none. A pattern wins over colour and style.
  TBitmap* Bitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* bitmap);

  // Null for a clear brush without pattern.
  HBRUSH Handle();
  // Takes a solid brush's colour (other brushes become clear) and owns the handle.
  void SetHandle(HBRUSH brush);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
};

// ---------------------------------------------------------------------------
// Canvas

// Raster operations for CopyRect and Draw (the system's ROP codes).
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

// What a canvas call needs selected into the device context.
enum : uint8_t {
  csHandleValid = 1,
  csFontValid = 2,
  csPenValid = 4,
  csBrushValid = 8,
  csAllValid = 15,
};

class TCanvas : public TPersistent {
public:
  TCanvas();
  // Detaches the device context (its own objects back in), which the canvas
  // never deletes: who attached it releases it.
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  const char* ClassName() const noexcept override { return "TCanvas"; }

  // The device context; a canvas without one asks CreateHandle, and raises
  // EInvalidOperation "Canvas does not allow drawing" when it still has none.
  HDC Handle();
  // Attaches dc (null detaches). The previous context gets its own font, pen
  // and brush back before the canvas lets go of it.
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return FHandle != nullptr; }
  // Takes font, pen and brush out of the context; they are selected again
  // by the next call that needs them. For callers that selected objects of
  // their own directly.
  void Refresh();

  TFont* Font() { return &FFont; }
  void SetFont(const TFont& font) { FFont.Assign(font); }
  TPen* Pen() { return &FPen; }
  void SetPen(const TPen& pen) { FPen.Assign(pen); }
  TBrush* Brush() { return &FBrush; }
  void SetBrush(const TBrush& brush) { FBrush.Assign(brush); }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode mode) { FCopyMode = mode; }

  // The clipping box of the context in logical units.
  TRect ClipRect();
  TPoint PenPos();
  void SetPenPos(TPoint p) { MoveTo(p.X, p.Y); }
  // The colour at (x, y); clNone outside the clipping region.
  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(const TPoint* points, int count);
  void Polygon(const TPoint* points, int count);
  // Outline with the pen, filled with the brush.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // Filled with the brush, no outline; a clear brush fills nothing.
  void FillRect(const TRect& r);
  // A one-pixel frame in the brush's colour.
  void FrameRect(const TRect& r);
  // The dotted XOR focus frame; drawing it twice removes it.
  void DrawFocusRect(const TRect& r);

  // Text in the font at (x, y); a solid brush fills the background. The pen position moves to the end of the text.
  void TextOut(int x, int y, std::string_view text);
  void TextOutW(int x, int y, std::wstring_view text);
  // Where <windows.h> came after this header, TextOut reads TextOutW: the
  // 8-bit text still reaches TextOut.
  void TextOutW(int x, int y, std::string_view text) { TextOut(x, y, text); }
  // As TextOut, clipped to r (and r filled when the brush is solid).
  void TextRect(const TRect& r, int x, int y, std::string_view text);
  void TextRectW(const TRect& r, int x, int y, std::wstring_view text);
  TSize TextExtent(std::string_view text);
  TSize TextExtentW(std::wstring_view text);
  int TextWidth(std::string_view text) { return TextExtent(text).cx; }
  int TextWidthW(std::wstring_view text) { return TextExtentW(text).cx; }
  int TextHeight(std::string_view text) { return TextExtent(text).cy; }
  int TextHeightW(std::wstring_view text) { return TextExtentW(text).cy; }

  // Pictures: at (x, y) in their own size, stretched into r. Nothing for null
  // or an empty picture.
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  // Copies source's sourceRect into dest (stretching) with CopyMode.
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);

  // Threads that draw on one canvas take turns by holding this (recursive)
  // lock around their calls; the drawing calls themselves do not take it.
  void Lock();
  bool TryLock();
  void Unlock();
  int LockCount() const { return FLockCount; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  // Called when a drawing call finds no context; a window's canvas gets one
  // here and attaches it with SetHandle.
  virtual void CreateHandle() {}
  // Around every drawing call: Changing before, Changed after.
  virtual void Changing();
  virtual void Changed();
  // Makes sure the context exists and has what the call needs selected.
  void RequiredState(uint8_t state);

private:
  friend class TGraphicsObject;
  void ObjectChanging(TGraphicsObject* object);
  void DeselectHandles();
  void SelectFont();
  void SelectPen();
  void SelectBrush();

  HDC FHandle = nullptr;
  uint8_t FState = 0;
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  // The context's own objects, taken out when ours went in.
  void* FOldFont = nullptr;
  void* FOldPen = nullptr;
  void* FOldBrush = nullptr;
  TCopyMode FCopyMode = cmSrcCopy;
  std::recursive_mutex FLock;
  int FLockCount = 0;
};
