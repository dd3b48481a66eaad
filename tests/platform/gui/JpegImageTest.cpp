/*
 * Checks a JPEG picture class from encoded bytes to decoded pixels. Small pictures are compressed
 * in memory, by the class itself or directly by libjpeg, then loaded through a memory stream and
 * decoded when a bitmap is asked for. Colours are mostly compared with a tolerance because the
 * compression is lossy. The red and blue picture is the common source: the tests decode it in
 * several output forms, and damage it to see that errors arrive as the expected exceptions, at the
 * load or at the decoding.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/gui/JpegImage.h"
#include "platform/rtl/Streams.h"
#include "tests/ImageTesting.h"

using testsupport::PixelAt;
using testsupport::PixelIs;

namespace {

// Subsystems reach the decoded bitmap through a subclass.
class TReachableJpeg : public TJPEGImage {
public:
  using TJPEGImage::Bitmap;
};

// 32x16: left half red, right half blue, compressed by our own encoder.
std::string RedBlueJpeg() {
  TBitmap bitmap(32, 16, pf24bit);
  bitmap.Canvas()->Brush()->SetColor(clRed);
  bitmap.Canvas()->FillRect(Rect(0, 0, 16, 16));
  bitmap.Canvas()->Brush()->SetColor(clBlue);
  bitmap.Canvas()->FillRect(Rect(16, 0, 32, 16));
  TJPEGImage jpeg;
  // Set ahead of Assign so that it holds whenever the compression takes place. High quality keeps
  // the two halves close to pure red and blue.
  jpeg.SetCompressionQuality(95);
  jpeg.Assign(bitmap);
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  // Saving leaves the position behind the data, so reading must start again from 0.
  stream.SetPosition(0);
  return stream.ReadBytes(stream.Size());
}

// 8x8 CMYK as print programs write it (inverted: 255 means no ink): left
// half red (magenta and yellow ink), right half black (K ink only).
std::string CmykJpeg() {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // A null buffer with size 0 makes libjpeg allocate the memory itself; the caller then has to
  // release it with free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // The defaults are derived from in_color_space, so that field must be set first.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  JSAMPLE row[8 * 4];
  for (int x = 0; x < 8; ++x) {
    JSAMPLE* p = row + x * 4;
    // The samples are cyan, magenta, yellow and black, with 0 as full ink. Full magenta and yellow
    // give red; full black alone gives black.
    if (x < 4) { p[0] = 255; p[1] = 0; p[2] = 0; p[3] = 255; }
    else { p[0] = 255; p[1] = 255; p[2] = 255; p[3] = 0; }
  }
  JSAMPROW rows[1] = {row};
  // The same row goes in eight times, as libjpeg expects all image_height lines before the
  // compression is finished.
  for (int y = 0; y < 8; ++y) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The pointer and size are final only after jpeg_finish_compress, and the bytes must be copied
  // before the buffer is freed.
  std::string data(reinterpret_cast<char*>(out), size);
  std::free(out);
  return data;
}

void LoadJpeg(TJPEGImage& jpeg, const std::string& data) {
  TMemoryStream stream;
  stream.WriteBytes(data);
  // Writing moved the position to the end; without the rewind the load would find no data.
  stream.SetPosition(0);
  jpeg.LoadFromStream(stream);
}

} // namespace

TEST(JpegImage, DecodesItsOwnEncodingToTheRightColours) {
  std::string data = RedBlueJpeg();
  ASSERT_GT(data.size(), 100u);
  // Every JPEG stream begins with the start marker FF D8.
  EXPECT_EQ(static_cast<uint8_t>(data[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(data[1]), 0xD8);

  TJPEGImage jpeg;
  LoadJpeg(jpeg, data);
  EXPECT_EQ(jpeg.Width(), 32);
  EXPECT_EQ(jpeg.Height(), 16);
  TBitmap bitmap;
  bitmap.Assign(jpeg);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  // Both sample points keep away from the border at column 16, where the compression may blend red
  // and blue.
  EXPECT_TRUE(PixelIs(bitmap, 6, 8, clRed, 24));
  EXPECT_TRUE(PixelIs(bitmap, 26, 8, clBlue, 24));
  testsupport::SaveArtifact(bitmap, "jpeg-decoded-24bit");

  // Drawn through a canvas, stretched.
  TBitmap target(64, 32, pf32bit);
  // Drawn at twice the size, so target column 10 shows source column 5 and column 54 shows column
  // 27.
  target.Canvas()->StretchDraw(Rect(0, 0, 64, 32), &jpeg);
  EXPECT_TRUE(PixelIs(target, 10, 16, clRed, 24));
  EXPECT_TRUE(PixelIs(target, 54, 16, clBlue, 24));
}

TEST(JpegImage, OutputFormsFollowTheSettings) {
  // Each row is one combination of settings and the bitmap it must give. The grey row asks for 24
  // bits and still expects pf8bit, so greyscale wins over the pixel format.
  struct Case {
    const char* Name;
    TJPEGPixelFormat Format;
    bool Gray;
    TJPEGScale Scale;
    TPixelFormat Expected;
    int Width, Height;
    TColor Left, Right; // expected colours of the two halves
    int Tolerance;
  } cases[] = {
      {"24-bit", jf24Bit, false, jsFullSize, pf24bit, 32, 16, clRed, clBlue, 24},
      {"8-bit fixed palette", jf8Bit, false, jsFullSize, pf8bit, 32, 16, clRed, clBlue, 40},
      // Luma of red is 0.299 * 255 = 76, of blue 0.114 * 255 = 29.
      {"grey", jf24Bit, true, jsFullSize, pf8bit, 32, 16, RGBColor(76, 76, 76), RGBColor(29, 29, 29), 10},
      {"half", jf24Bit, false, jsHalf, pf24bit, 16, 8, clRed, clBlue, 24},
      {"eighth, 8-bit", jf8Bit, false, jsEighth, pf8bit, 4, 2, clRed, clBlue, 60},
  };
  std::string data = RedBlueJpeg();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TReachableJpeg jpeg;
    LoadJpeg(jpeg, data);
    // The settings come after the load, so the bitmap fetched below has to follow them and not the
    // state at loading.
    jpeg.SetPixelFormat(c.Format);
    jpeg.SetGrayscale(c.Gray);
    jpeg.SetScale(c.Scale);
    EXPECT_EQ(jpeg.Width(), c.Width);
    TBitmap* bitmap = jpeg.Bitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), c.Expected);
    EXPECT_EQ(bitmap->Width(), c.Width);
    EXPECT_EQ(bitmap->Height(), c.Height);
    // The samples sit an eighth of the width in from each side: columns 4 and 27 at width 32,
    // columns 0 and 3 at width 4.
    EXPECT_TRUE(PixelIs(*bitmap, c.Width / 8, c.Height / 2, c.Left, c.Tolerance));
    EXPECT_TRUE(PixelIs(*bitmap, c.Width - 1 - c.Width / 8, c.Height / 2, c.Right, c.Tolerance));
  }
}

TEST(JpegImage, EightBitsMapToAGivenPalette) {
  // Laid out like LOGPALETTE, which declares room for a single entry, so that three can follow the
  // header: black, red and blue.
  struct {
    WORD Version, Count;
    PALETTEENTRY Entries[3];
  } lp{0x300, 3, {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}}};
  TReachableJpeg jpeg;
  LoadJpeg(jpeg, RedBlueJpeg());
  jpeg.SetPixelFormat(jf8Bit);
  jpeg.SetPalette(CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp)));
  TBitmap* bitmap = jpeg.Bitmap();
  ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
  for (int y = 0; y < bitmap->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    // In an 8-bit bitmap the row bytes are palette indices, so 3 or more would point past the
    // given entries.
    for (int x = 0; x < bitmap->Width(); ++x) ASSERT_LT(row[x], 3) << x << ", " << y;
  }
  EXPECT_TRUE(PixelIs(*bitmap, 4, 8, clRed));
  EXPECT_TRUE(PixelIs(*bitmap, 28, 8, clBlue));
}

TEST(JpegImage, DamagedDataRaisesAClearError) {
  std::string good = RedBlueJpeg();
  struct Case {
    const char* Name;
    std::string Data;
    bool AtLoad; // refused by LoadFromStream already; the others at the latest when decoded
  } cases[] = {
      {"not a JPEG", "GIF89a and more bytes than a header", true},
      {"empty", "", true},
      {"only the start marker", good.substr(0, 2), true},
      {"cut in half", good.substr(0, good.size() / 2), false},
      {"end marker missing and data cut", good.substr(0, good.size() - 40), false},
      {"scan data overwritten", [&] {
         std::string d = good;
         // Overwrites 58 bytes near the end and leaves the last two, the end marker, so the data
         // still looks complete.
         for (size_t i = d.size() - 60; i < d.size() - 2; ++i) d[i] = static_cast<char>(0xFF);
         return d;
       }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TJPEGImage jpeg;
    try {
      LoadJpeg(jpeg, c.Data);
      // Reached only if the load did not throw, which is a failure for the rows that must be
      // refused there.
      EXPECT_FALSE(c.AtLoad) << "the load took it";
      if (c.AtLoad) continue;
      // Forces the decoding, where damage that the load let through has to come out as an error.
      jpeg.DIBNeeded();
      ADD_FAILURE() << "no error";
    } catch (const EJPEG& e) {
      // rfind with position 0 tests the beginning only: the message must start with "JPEG" and, by
      // the next check, say more than that.
      EXPECT_EQ(e.Message().rfind("JPEG", 0), 0u) << e.Message();
      EXPECT_GT(e.Message().size(), 12u) << e.Message();
    }
  }
  // An image that failed to load keeps nothing of the bad data.
  TJPEGImage jpeg;
  EXPECT_THROW(LoadJpeg(jpeg, "not a JPEG at all, not at all"), EJPEG);
  EXPECT_TRUE(jpeg.Empty());
}

TEST(JpegImage, FuzzedDataRaisesOnlyOurErrors) {
  std::string good = RedBlueJpeg();
  // The fixed seed gives the same 400 inputs on each run, so a failure can be repeated.
  std::mt19937 random(1212);
  int decoded = 0, refused = 0;
  for (int i = 0; i < 400; ++i) {
    std::string data = good;
    switch (random() % 3) {
    case 0: // the headers and tables
      // Changes one to three bytes among the first 400, where the tables that steer the decoder
      // are.
      for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k)
        data[random() % std::min<size_t>(data.size(), 400)] = static_cast<char>(random());
      break;
    case 1: // anywhere
      for (int k = 1 + static_cast<int>(random() % 6); k > 0; --k) data[random() % data.size()] = static_cast<char>(random());
      break;
    default:
      // The new length is below the old one, so at least one byte is lost, and it can be 0.
      data.resize(random() % data.size());
      break;
    }
    TJPEGImage jpeg;
    // Alternates the output form so that both decoding paths meet damaged data.
    jpeg.SetPixelFormat(i % 2 ? jf8Bit : jf24Bit);
    try {
      LoadJpeg(jpeg, data);
      jpeg.DIBNeeded();
      ++decoded;
    } catch (const EInvalidGraphic&) { // EJPEG
      ++refused;
    } catch (const EOutOfResources&) {
      ++refused;
    } catch (const std::exception& e) {
      // Damaged data may decode or be refused with the two types above; another standard exception
      // fails the test and is missing from the sum below.
      ADD_FAILURE() << "unexpected " << e.what();
    }
  }
  EXPECT_EQ(decoded + refused, 400);
  // Guards against fuzzing that does no harm: about a third of the inputs are cut short, so well
  // over a few must be refused.
  EXPECT_GT(refused, 100);
}

TEST(JpegImage, CannotBeResizedOrCompressEmptiness) {
  TJPEGImage jpeg;
  EXPECT_TRUE(jpeg.Empty());
  // The size comes from the compressed data, so setting it is an error and not a resize.
  EXPECT_THROW(jpeg.SetWidth(3), EInvalidGraphicOperation);
  TBitmap empty;
  EXPECT_THROW(jpeg.Assign(empty), EInvalidGraphicOperation);
  TBitmap target;
  target.Assign(jpeg); // an empty picture gives an empty bitmap
  EXPECT_TRUE(target.Empty());
}

TEST(JpegImage, CmykPicturesBecomeRgb) {
  TJPEGImage jpeg;
  LoadJpeg(jpeg, CmykJpeg());
  TBitmap bitmap;
  bitmap.Assign(jpeg);
  ASSERT_EQ(bitmap.Width(), 8);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  // Columns 1 and 6 lie on either side of the ink change at column 4. If the inverted samples were
  // read as plain ink amounts, the colours would not match.
  EXPECT_TRUE(PixelIs(bitmap, 1, 4, clRed, 16));
  EXPECT_TRUE(PixelIs(bitmap, 6, 4, clBlack, 16));
}
