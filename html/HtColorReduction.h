// Colour reduction for screens of 256 colours or fewer: the engine palette
// every picture shares on an 8-bit screen, a nearest-colour lookup with a
// 15-bit inverse table, serpentine Floyd-Steinberg dithering, and the row
// reader and writer the reduction works through.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"

// Raised by the DIB writer for a bitmap it cannot copy.
LEXARO_EXCEPTION(GIFException, EInvalidGraphic);

// 4, 8 or 24: the colour depth pictures are prepared for.
extern int ScreenColorBits;
// The shared 256-entry palette; null unless ScreenColorBits is 8. The engine owns it.
extern HPALETTE EnginePalette;

// Entries 0..9 and 246..255 from the screen's system palette, then the
// 6x6x6 cube, the greys and (255, 255, 254) in entry 245. Replaces (and
// deletes) any previous EnginePalette.
void BuildEnginePalette(HDC screenDC);
// The 256 entries the engine palette holds, given its static colours
// (256 entries read from the system palette; only 0..9 and 246..255 are kept).
std::vector<PALETTEENTRY> EnginePaletteEntries(const std::vector<PALETTEENTRY>& systemEntries);
// A new palette with palette's entries (the caller owns it); null above
// 8 bits or when nothing could be read.
HPALETTE CopyEnginePalette(HPALETTE palette);

enum TPaletteChoice { pcDefaultPalette, pcEnginePalette };

// Null for no bitmap or an empty one; a device bitmap comes back as a copy;
// any other is reduced to the screen's palette with dithering.
TBitmap* ReduceForScreen(TBitmap* bitmap);
// A new 8-bit bitmap of bitmap's size holding its pixels reduced to the
// chosen palette (the caller owns it). bitmap becomes 24 bits per pixel.
TBitmap* ReduceToPalette(TBitmap& bitmap, TPaletteChoice choice);

// Bytes of a row of pixels padded to alignment bits.
int AlignedRowBytes(int pixels, int bitsPerPixel, int alignment);

class TColorLookup {
public:
  virtual ~TColorLookup() = default;
  int ColorCount() const { return FColorCount; }
  // The index of the entry nearest to (r, g, b); r, g, b become its colour.
  virtual int NearestIndex(int& r, int& g, int& b) = 0;

protected:
  int FColorCount = 0;
};

// Each 15-bit cell (5 bits per channel) remembers the index found for the
// first colour looked up in it, so a picture costs one palette search per cell.
class TFastColorLookup : public TColorLookup {
public:
  explicit TFastColorLookup(HPALETTE palette);
  explicit TFastColorLookup(const std::vector<PALETTEENTRY>& entries);
  int NearestIndex(int& r, int& g, int& b) override;
  static int Key(int r, int g, int b) { return (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10; }

private:
  void Build();
  std::vector<PALETTEENTRY> FEntries;
  std::vector<int16_t> FInverseTable;
};

class TDitherEngine {
public:
  TDitherEngine(int rowWidth, TColorLookup* lookup);
  virtual ~TDitherEngine() = default;
  int Direction() const { return FDirection; }
  int Column() const { return FColumn; }
  int RowWidth() const { return FRowWidth; }
  // The palette index for (r, g, b), which become the chosen colour; the
  // column moves on in the row's direction.
  virtual int PickIndex(int& r, int& g, int& b);
  // Reverses the direction and goes to the start of the next row.
  virtual void EndRow();

protected:
  int FDirection = 1;
  int FColumn = 0;
  TColorLookup* FColorLookup;
  int FRowWidth;
};

class TFloydSteinbergEngine : public TDitherEngine {
public:
  TFloydSteinbergEngine(int rowWidth, TColorLookup* lookup);
  int PickIndex(int& r, int& g, int& b) override;
  void EndRow() override;

private:
  // Cell k stands for column k - 1, so the neighbours of both edges exist.
  std::vector<int32_t> FRowErrors[3];
  int FErrorPos = 0; // the cell behind the current pixel
  int32_t FCarry[3] = {0, 0, 0};
  int32_t FBelow[3] = {0, 0, 0};
  int32_t FBelowBehind[3] = {0, 0, 0};
};

class TDIB {
public:
  TDIB(TBitmap& bitmap, TPixelFormat format) : FSourceBitmap(bitmap), FFormat(format) {}
  virtual ~TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;
  TBitmap& SourceBitmap() { return FSourceBitmap; }
  TPixelFormat Format() const { return FFormat; }
  // Row (0 is the top) of the pixels.
  virtual uint8_t* RowPointer(int row) = 0;

protected:
  TBitmap& FSourceBitmap;
  TPixelFormat FFormat;
};

// Reads the bitmap's rows in its format, which it sets at creation.
class TDIBReader : public TDIB {
public:
  TDIBReader(TBitmap& bitmap, TPixelFormat format);
  uint8_t* RowPointer(int row) override;
};

// A device-independent copy of the bitmap, written back into it through an
// in-memory BMP file when the writer goes.
class TDIBWriter : public TDIB {
public:
  TDIBWriter(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {}
  ~TDIBWriter() override;
  uint8_t* RowPointer(int row) override;
  void WriteBack();
  int InfoBlockSize() const { return FInfoBlockSize; }
  int PixelBlockSize() const { return FPixelBlockSize; }

private:
  void EnsureDIB();
  void BuildDIB();
  void DropDIB();
  std::vector<uint8_t> FInfoBlock;
  HGLOBAL FPixelHandle = nullptr;
  uint8_t* FPixelBlock = nullptr;
  int FInfoBlockSize = 0;
  int FPixelBlockSize = 0;
};

// 8 bits: the bitmap becomes an empty 8-bit bitmap of its size; other
// formats are set directly.
void SetRowPixelFormat(TBitmap& bitmap, TPixelFormat format);
