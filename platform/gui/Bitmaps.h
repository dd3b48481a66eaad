// Pictures: TGraphic (the common interface a canvas draws), TBitmap (a
// device-independent section in one of a few pixel formats, with scan lines, a
// canvas, a palette and BMP files) and TIcon.
//
// BMP files are read field by field and every header field is checked
// against the data actually present before a pixel is touched: a file that
// lies about its size raises EInvalidGraphic, it is never read past its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/rtl/Streams.h"

// A picture of any kind. Width and Height are in pixels.
class TGraphic : public TPersistent {
public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;
  ~TGraphic() override = default;
  const char* ClassName() const noexcept override { return "TGraphic"; }

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual bool Empty() const = 0;
  // Drawn with the transparent colour left out (where the kind supports it).
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool transparent);
  bool Modified() const { return FModified; }
  void SetModified(bool modified) { FModified = modified; }

  // Replaces the picture by the one at the stream's position; EInvalidGraphic
  // for data of another kind or damaged data, the picture then unchanged.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);

  TNotifyEvent OnChange;

protected:
  friend class TCanvas;
  // Into a TBitmap: the picture drawn on a 32-bit bitmap of its size.
  void AssignTo(TPersistent& dest) const override;
  // Draws the picture stretched into r of canvas.
  virtual void Draw(TCanvas& canvas, const TRect& r) = 0;
  // Sets Modified and fires OnChange.
  virtual void Changed();

private:
  bool FTransparent = false;
  bool FModified = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };
// A device-independent section, or a bitmap in the screen's own format.
enum TBitmapHandleType { bmDIB, bmDDB };
// tmAuto: the transparent colour is the bottom-left pixel's; tmFixed: TransparentColor as set.
enum TTransparentMode { tmAuto, tmFixed };

// Bits per pixel of a format; 0 for pfDevice.
int PixelFormatBits(TPixelFormat format);

// A top-down 32-bit bitmap of w x h with its pixels in *bits (bits may be
// null); null when the system has no room.
HBITMAP CreateDib32(int w, int h, uint32_t** bits);
// The pixels of bitmap, w x h, as a top-down 32-bit bitmap holds them;
// false when the system cannot give them all.
bool ReadPixels32(HBITMAP bitmap, int w, int h, uint32_t* pixels);

// The display's bits per pixel. Under Wine each question costs a tenth of
// a millisecond, so the answer is kept until the display's mode changes:
// forms pass WM_DISPLAYCHANGE on to DisplayModeChanged.
int DisplayBitsPerPixel();
void DisplayModeChanged();
// The bits per pixel of what dc draws on: the display's for a window's or
// the screen's context, else the device's own (a printer, a memory context).
int DeviceBitsPerPixel(HDC dc);

class TBitmapCanvas;

class TBitmap : public TGraphic {
public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = pf32bit);
  ~TBitmap() override;
  const char* ClassName() const noexcept override { return "TBitmap"; }

  // A copy of another bitmap (pixels, format, palette, transparency), or of
  // another picture rendered into it.
  void Assign(const TPersistent& source) override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int width) override { SetSize(width, FHeight); }
  void SetHeight(int height) override { SetSize(FWidth, height); }
  // Keeps the top-left part of the picture; new pixels are black (0).
  void SetSize(int width, int height);
  bool Empty() const override { return FWidth == 0 || FHeight == 0; }

  // pfDevice for a bitmap in the screen's format (HandleType bmDDB).
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels. At 8 bits and less each colour becomes the nearest
  // of the format's fixed table: black and white; the 16 standard colours;
  // those, a 6x6x6 colour cube and 24 greys.
  void SetPixelFormat(TPixelFormat format);
  TBitmapHandleType HandleType() const { return FPixelFormat == pfDevice ? bmDDB : bmDIB; }
  // bmDDB makes pixel format pfDevice; bmDIB turns a device bitmap into a
  // section of the screen's depth (24 or 32 bits).
  void SetHandleType(TBitmapHandleType type);
  bool Monochrome() const { return FPixelFormat == pf1bit; }
  // True makes a 1-bit black and white bitmap; false a 24-bit one.
  void SetMonochrome(bool monochrome);

  // Row y (0 is the top) of a section: its first byte, rows padded to 4 bytes.
  // A device bitmap becomes a section first. EInvalidGraphicOperation for a
  // row outside 0..Height-1.
  void* ScanLine(int y);
  // Bytes from one row to the next (rows go bottom-up in memory).
  int RowBytes() const;

  // The bitmap's own canvas (made on first use, drawing straight into its pixels).
  TCanvas* Canvas();
  // The system bitmap; the bitmap keeps owning it. Null when empty.
  HBITMAP Handle();
  // Takes over bitmap (section or device bitmap) with its pixels and format;
  // null empties the bitmap.
  void SetHandle(HBITMAP bitmap);
  // Gives the system bitmap away (the caller deletes it); the bitmap becomes empty.
  HBITMAP ReleaseHandle();

  // The bitmap's palette: the one set, or one made from the colour table of a
  // 1-, 4- or 8-bit bitmap; null for others without one. The bitmap owns it.
  HPALETTE Palette();
  // Takes palette over (deleting it with itself or when replaced) and, for 1-,
  // 4- and 8-bit bitmaps, copies its entries into the colour table (the
  // pixels keep their indexes). Null drops the palette.
  void SetPalette(HPALETTE palette);
  // Gives the palette away (the caller deletes it); the colour table stays.
  HPALETTE ReleasePalette();
  // The colour table as RGBQUAD values (0x00RRGGBB), empty above 8 bits.
  const std::vector<uint32_t>& ColorTable() const { return FColors; }

  TColor TransparentColor();
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode mode);

  // BMP files: BITMAPINFOHEADER and its later versions, the old core header,
  // 1/4/8/16/24/32 bits, uncompressed, RLE4/RLE8 and bit fields, top-down or
  // bottom-up. Saving writes the bitmap's own format (a device bitmap as 24
  // or 32 bits), bottom-up, uncompressed.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // A bitmap resource of module (RT_BITMAP); EResNotFound when there is none.
  void LoadFromResourceName(HINSTANCE module, const std::string& name);

  // Frees the pixels: the bitmap is empty afterwards (format kept).
  void FreeImage();

protected:
  void Draw(TCanvas& canvas, const TRect& r) override;
  void Changed() override;

private:
  friend class TBitmapCanvas;
  // Replaces the pixels by a new black image (the colour table given or the
  // format's default); the old image goes.
  void NewImage(int width, int height, TPixelFormat format, const std::vector<uint32_t>* colors);
  // Moves other's image, palette and colour table into this bitmap.
  void TakeImage(TBitmap& other);
  void DeleteImage();
  void FreeContext();
  HDC MemoryDC(); // the canvas's context, holding the bitmap
  void ReadBmp(const uint8_t* data, size_t size, bool fileHeader, size_t& used);

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pf32bit;
  HBITMAP FHandle = nullptr;
  uint8_t* FBits = nullptr; // the section's pixels; null for a device bitmap
  HPALETTE FPalette = nullptr;
  std::vector<uint32_t> FColors; // RGBQUAD values of the colour table
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// An icon or cursor: the system icon (colour and mask) made from an .ico
// file's best image for its size, or taken from a handle.
class TIcon : public TGraphic {
public:
  TIcon() = default;
  ~TIcon() override;
  const char* ClassName() const noexcept override { return "TIcon"; }
  void Assign(const TPersistent& source) override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // The size asked of the next load (0: the file's first image); an icon's
  // pixels cannot be resized.
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool Empty() const override { return FHandle == nullptr; }

  HICON Handle() const { return FHandle; }
  // Takes over icon (it will destroy it); null empties the icon.
  void SetHandle(HICON icon);
  HICON ReleaseHandle();

  // An .ico file; the image nearest to the asked size (or the first) is used.
  void LoadFromStream(TStream& stream) override;
  // Writes the .ico file the icon was loaded from; EInvalidGraphicOperation
  // for an icon that came as a handle.
  void SaveToStream(TStream& stream) override;
  void LoadFromResourceName(HINSTANCE module, const std::string& name);

protected:
  void Draw(TCanvas& canvas, const TRect& r) override;

private:
  void Clear();
  HICON FHandle = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  int FRequestedWidth = 0;
  int FRequestedHeight = 0;
  std::string FData; // the .ico file bytes, when loaded from one
};
