// JPEG pictures over libjpeg (v62 interface). The compressed data is kept as
// loaded; the bitmap is decoded on first use in the output form asked for
// (24 bits, or 8 bits through a fixed or given palette; grey; scaled down).
//
// libjpeg ends the process on bad data unless its error handler returns
// elsewhere: ours records the library's message and unwinds to the decoder,
// which raises EJPEG. Corrupt-data warnings count as errors, so a damaged
// picture is refused instead of shown half grey.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"

LEXARO_EXCEPTION(EJPEG, EInvalidGraphic);

enum TJPEGPixelFormat { jf24Bit, jf8Bit };
enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

class TJPEGImage : public TGraphic {
public:
  TJPEGImage();
  ~TJPEGImage() override;
  const char* ClassName() const noexcept override { return "TJPEGImage"; }

  // Another JPEG image (its data and settings), or a bitmap compressed with
  // CompressionQuality.
  void Assign(const TPersistent& source) override;

  // The decoded size (the picture's size divided by Scale, rounded up).
  int Width() const override;
  int Height() const override;
  // EInvalidGraphicOperation: a JPEG picture is not resized.
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool Empty() const override { return FData.empty(); }

  TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TJPEGPixelFormat format);
  // Decodes to 8-bit grey (a grey picture always decodes so).
  bool Grayscale() const { return FGrayscale; }
  void SetGrayscale(bool grayscale);
  TJPEGScale Scale() const { return FScale; }
  void SetScale(TJPEGScale scale);
  // 1..100, for compressing a bitmap.
  int CompressionQuality() const { return FCompressionQuality; }
  void SetCompressionQuality(int quality);
  // The colours an 8-bit colour decode maps to (dithered); without one, the
  // fixed 8-bit table of TBitmap. The image takes palette over.
  HPALETTE Palette() const { return FPalette; }
  void SetPalette(HPALETTE palette);

  // Keeps the data and reads its header: EJPEG for data that is not a JPEG
  // picture. The pixels are decoded by DIBNeeded or the first use.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // Decodes now; EJPEG with libjpeg's text for damaged data.
  void DIBNeeded();

protected:
  // The decoded bitmap (made on first use); null for an empty image.
  TBitmap* Bitmap();
  void Draw(TCanvas& canvas, const TRect& r) override;
  void AssignTo(TPersistent& dest) const override;

private:
  void FreeBitmap();
  int ScaleDivisor() const { return 1 << static_cast<int>(FScale); }

  std::string FData;
  int FImageWidth = 0;
  int FImageHeight = 0;
  bool FImageGray = false;
  TJPEGPixelFormat FPixelFormat = jf24Bit;
  bool FGrayscale = false;
  TJPEGScale FScale = jsFullSize;
  int FCompressionQuality = 90;
  HPALETTE FPalette = nullptr;
  std::unique_ptr<TBitmap> FBitmap;
};
