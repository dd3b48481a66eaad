// Pictures from bytes: the kind read off the first bytes, BMP and JPEG
// decoding (other kinds are refused), the transparency mask, conversion to
// the screen's colour depth and masked stretched drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/JpegImage.h"
#include "platform/gui/Win.h"

enum TImageKind { ikUnknown = 0, ikBmp = 1, ikGif87 = 2, ikGif89 = 3, ikPng = 4, ikJpeg = 5 };

// The kind of the data; size is the bytes present (fewer than 20: unknown).
TImageKind DetectImageKind(const uint8_t* data, size_t size);

// Reaches the decoded bitmap of a JPEG picture.
class TJpegMod : public TJPEGImage {
public:
  const char* ClassName() const noexcept override { return "TJpegMod"; }
  TBitmap* DecodedBitmap() { return Bitmap(); }
};

// transparencyKind 1 asks for a mask from the bottom-left pixel; a JPEG
// picture sets it to 0. Null (and no mask) for a missing file, refused or
// short data and damaged data: the caller shows the failed picture. Never
// raises. The caller owns the bitmap and the mask.
TBitmap* LoadPictureFromFile(const std::string& fileName, int& transparencyKind, TBitmap*& mask);
TBitmap* LoadPictureFromStream(TStream* stream, int& transparencyKind, TBitmap*& mask);

// A new 1-bit bitmap, white where bitmap has the transparent colour (color
// when colorGiven, else the bottom-left pixel's) and black elsewhere. Those
// pixels of bitmap are made black, so that drawing it by raster operations
// (AND with the mask, then OR the picture) leaves the background there.
// Null on failure.
TBitmap* MakeTransparencyMask(TBitmap& bitmap, bool colorGiven, TColor color);

// The bitmap prepared for the screen's depth; may free bitmap and return another.
TBitmap* ConvertForScreen(TBitmap* bitmap);
// A device bitmap copy of bitmap, which is freed.
TBitmap* ToScreenBitmap(TBitmap* bitmap);

// picture stretched to width x height at (x, y), the destination kept where
// mask is white. Draws nothing on a one-bit device.
void DrawMaskedStretched(HDC dc, TBitmap& picture, TBitmap& mask, int height, int width, int y, int x);

int DibRowBytes(int bits);

// A device-independent copy of a device bitmap.
class TDib {
public:
  TDib(HDC dc, TBitmap& bitmap);
  ~TDib();
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  const BITMAPINFO* Header() const { return reinterpret_cast<const BITMAPINFO*>(FHeader.data()); }
  int HeaderSize() const { return FHeaderSize; }
  const uint8_t* Bits() const { return FBits; }
  int BitsSize() const { return FBitsSize; }
  HBITMAP CreateScreenBitmap();

private:
  void PrepareHeader(HBITMAP bitmap);
  void AllocateBits(int size);
  void ReadBits(HDC dc, HBITMAP bitmap, HPALETTE palette);
  void FreeAll();
  std::string FHeader;
  int FHeaderSize = 0;
  uint8_t* FBits = nullptr;
  int FBitsSize = 0;
  HGLOBAL FBitsHandle = nullptr;
};
