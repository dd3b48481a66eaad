/*
 * Checks how picture bytes become bitmaps: recognising the format, decoding BMP and JPEG,
 * converting to the screen's colour depth, building a transparency mask and painting through it.
 * Test data is built in memory and mostly goes through Load, which wraps the loader and takes
 * ownership of the bitmap and mask it hands back. The results depend on the globals
 * ScreenColorBits and EnginePalette, so a test that sets them must do so before loading and put
 * them back afterwards. Damaged input is tried both through the loader, which must return no
 * picture, and on the decoders directly, which must raise.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "html/HtColorReduction.h"
#include "html/HtImages.h"
#include "platform/rtl/Streams.h"
#include "tests/ImageTesting.h"
#include "tests/TestSupport.h"
#include "tests/html/HtImageFixtures.h"

using testsupport::PixelAt;
using testsupport::PixelIs;

namespace {

// Written as 0xRRGGBB, while bitmaps are checked as TColor, where red and blue trade places:
// Tc(kRed) is 0x0000FF. Green, white and black read the same in both orders.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// TColor (0x00BBGGRR) of an 0xRRGGBB value.
TColor Tc(uint32_t rgb) { return static_cast<TColor>(((rgb & 255) << 16) | (rgb & 0xFF00) | (rgb >> 16)); }

// Pins the global screen depth for one scope. The destructor restores it even when a failed ASSERT
// returns early, so later tests do not inherit the depth.
class TScreenBitsScope {
public:
  explicit TScreenBitsScope(int bits) : FOld(ScreenColorBits) { ScreenColorBits = bits; }
  ~TScreenBitsScope() { ScreenColorBits = FOld; }

private:
  int FOld;
};

// The kind is taken by value, so a change the loader makes to it is lost here; a test that needs
// it calls LoadPictureFromStream itself. The stream is handed over still standing at its end, so
// these tests also rely on the loader to go back to the start.
std::unique_ptr<TBitmap> Load(const std::string& data, int kind = 0, std::unique_ptr<TBitmap>* mask = nullptr) {
  TMemoryStream stream;
  stream.Write(data.data(), static_cast<int64_t>(data.size()));
  TBitmap* m = nullptr;
  std::unique_ptr<TBitmap> result(LoadPictureFromStream(&stream, kind, m));
  // Owned even when the caller did not ask for a mask, so one that was made is freed. It must come
  // after the call, which fills in m.
  std::unique_ptr<TBitmap> ownedMask(m);
  if (mask) *mask = std::move(ownedMask);
  return result;
}

std::string Bytes(TStream& stream) {
  std::string s(static_cast<size_t>(stream.Size()), '\0');
  // Writing leaves the position at the end, where a read would find nothing.
  stream.SetPosition(0);
  stream.ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
  return s;
}

// A 16 x 8 JPEG: left half red, right half blue.
std::string MakeJpeg() {
  // The colour edge at x 8 lies on the border of two 8 x 8 JPEG blocks. Compression can still blur
  // it, so tests sample at x 2 and 13, well inside each half.
  TBitmap source(16, 8, pf24bit);
  source.Canvas()->Brush()->SetColor(Tc(kRed));
  source.Canvas()->FillRect(TRect(0, 0, 8, 8));
  source.Canvas()->Brush()->SetColor(Tc(kBlue));
  source.Canvas()->FillRect(TRect(8, 0, 16, 8));
  TJPEGImage jpeg;
  jpeg.SetCompressionQuality(95);
  jpeg.Assign(source);
  TMemoryStream out;
  jpeg.SaveToStream(out);
  return Bytes(out);
}

} // namespace

TEST(ImageKind, DetectedFromTheFirstBytes) {
  struct Case {
    std::string head;
    TImageKind kind;
  } cases[] = {
      {"BM", ikBmp},         {"GIF87a", ikGif87}, {"GIF89a", ikGif89},      {"\x89PNG\r\n", ikPng},
      {"\xFF\xD8\xFF", ikJpeg}, {"MZ", ikUnknown},  {"GIF9", ikUnknown},
  };
  for (const Case& c : cases) {
    // The padding makes every sample at least 22 bytes long, so a refusal comes from the signature
    // and not from the length.
    std::string data = c.head + std::string(20, 'x');
    EXPECT_EQ(c.kind, DetectImageKind(reinterpret_cast<const uint8_t*>(data.data()), data.size())) << c.head;
  }
  // 19 bytes with a valid signature: too short to count as a BMP.
  std::string shortBmp = "BM" + std::string(17, '\0');
  EXPECT_EQ(ikUnknown, DetectImageKind(reinterpret_cast<const uint8_t*>(shortBmp.data()), shortBmp.size()));
}

TEST(ImageDecoding, BmpOfEveryDepthAndRowOrder) {
  TScreenBitsScope screen(24);
  const std::vector<uint32_t> palette = {kRed, kGreen, kBlue, kWhite};
  // 3 x 2 pixels, top row first: red green blue / white red green.
  const std::vector<uint32_t> indexes = {0, 1, 2, 3, 0, 1};
  const std::vector<uint32_t> colors = {kRed, kGreen, kBlue, kWhite, kRed, kGreen};
  struct Case {
    int bits;
    bool topDown;
  } cases[] = {{4, false}, {4, true}, {8, false}, {8, true}, {24, false}, {24, true}, {32, false}, {32, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, top-down " << c.topDown);
    // Up to 8 bits the pixels are palette indexes; above that they are the colours themselves and
    // the palette is empty.
    std::string bmp = c.bits <= 8 ? htmltest::MakeBmp(3, 2, c.bits, c.topDown, palette, indexes)
                                  : htmltest::MakeBmp(3, 2, c.bits, c.topDown, {}, colors);
    auto bitmap = Load(bmp);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(3, bitmap->Width());
    ASSERT_EQ(2, bitmap->Height());
    // Pixels are numbered row by row from the top: i = 4 is x 1, y 1, which is red. Both row
    // orders must give this same picture.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(PixelIs(*bitmap, i % 3, i / 3, Tc(colors[static_cast<size_t>(i)])));
  }
  // One bit: black and white, rows of 9 pixels crossing a byte, in both row orders.
  std::vector<uint32_t> bits1 = {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0};
  // The ninth pixel of a row is the first bit of its second byte: i = 8 is x 8, y 0, and must be
  // white.
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(testing::Message() << "1 bit, top-down " << topDown);
    auto mono = Load(htmltest::MakeBmp(9, 2, 1, topDown, {kBlack, kWhite}, bits1));
    ASSERT_TRUE(mono);
    for (int i = 0; i < 18; ++i)
      EXPECT_TRUE(PixelIs(*mono, i % 9, i / 9, bits1[static_cast<size_t>(i)] ? Tc(kWhite) : 0)) << i;
  }
  // Run-length 8 bits: 3 red, then absolute blue green white, end of line; 3 green; end of picture.
  auto rle = Load(htmltest::MakeRle8Bmp(3, 2, palette, {3, 0, 0, 0, 0, 3, 2, 1, 3, 0, 0, 0, 3, 1, 0, 1}));
  // Rows are stored bottom up, so the first run lands on y 1 and the absolute one on y 0. The 0
  // after 2 1 3 pads that run to an even length. The green run would be a third row, which a
  // picture 2 high does not have.
  ASSERT_TRUE(rle);
  EXPECT_TRUE(PixelIs(*rle, 0, 1, Tc(kRed)));
  EXPECT_TRUE(PixelIs(*rle, 2, 1, Tc(kRed)));
  EXPECT_TRUE(PixelIs(*rle, 0, 0, Tc(kBlue)));
  EXPECT_TRUE(PixelIs(*rle, 2, 0, Tc(kWhite)));
}

TEST(ImageDecoding, ScreenConversionByDepth) {
  TScreenBitsScope screen(24);
  // A picture of more than 8 bits stays as decoded; fewer become device bitmaps.
  auto deep = Load(htmltest::MakeBmp(2, 1, 24, false, {}, {kRed, kBlue}));
  ASSERT_TRUE(deep);
  EXPECT_EQ(pf24bit, deep->PixelFormat());
  auto indexed = Load(htmltest::MakeBmp(2, 1, 8, false, {kRed, kBlue}, {0, 1}));
  ASSERT_TRUE(indexed);
  EXPECT_EQ(pfDevice, indexed->PixelFormat());
  EXPECT_TRUE(PixelIs(*indexed, 1, 0, Tc(kBlue)));
}

TEST(ImageDecoding, RefusedAndShortDataGiveNoPicture) {
  TScreenBitsScope screen(24);
  std::string bmp = htmltest::MakeBmp(2, 2, 24, false, {}, {kRed, kRed, kRed, kRed});
  EXPECT_FALSE(Load(bmp.substr(0, 19)));
  // The signature is recognised but the zeros after it are no picture, so the refusal has to come
  // from decoding. The run of z below fails earlier, at recognition.
  EXPECT_FALSE(Load("GIF89a" + std::string(40, '\0')));
  EXPECT_FALSE(Load("\x89PNG\r\n\x1A\n" + std::string(40, '\0')));
  EXPECT_FALSE(Load(std::string(40, 'z')));
  int kind = 0;
  // A non-null start value, never dereferenced, shows that the loader itself clears the mask when
  // there is no stream.
  TBitmap* mask = reinterpret_cast<TBitmap*>(1);
  EXPECT_EQ(nullptr, LoadPictureFromStream(nullptr, kind, mask));
  EXPECT_EQ(nullptr, mask);
  EXPECT_EQ(nullptr, LoadPictureFromFile("C:\\no\\such\\picture.bmp", kind, mask));
}

TEST(ImageDecoding, DamagedDataRaisesClearErrorsInTheDecoders) {
  // The loader turns these into no picture; the decoders say why.
  std::string bmp = htmltest::MakeBmp(4, 4, 24, false, {}, std::vector<uint32_t>(16, kGreen));
  TMemoryStream truncated;
  // The pixels alone need 48 bytes, 4 rows of 12, which do not fit in 70 bytes once the headers
  // are taken off.
  truncated.Write(bmp.data(), 70);
  // The decoder is called without the loader here, so the test has to rewind the stream.
  truncated.SetPosition(0);
  TBitmap bitmap;
  EXPECT_THROW(bitmap.LoadFromStream(truncated), EInvalidGraphic);
  EXPECT_FALSE(Load(bmp.substr(0, 70)));

  std::string jpeg = MakeJpeg();
  std::string cut = jpeg.substr(0, jpeg.size() / 2);
  TMemoryStream jpegStream;
  jpegStream.Write(cut.data(), static_cast<int64_t>(cut.size()));
  jpegStream.SetPosition(0);
  TJpegMod decoder;
  // Both calls are inside the check because a JPEG may be decoded only when its pixels are needed;
  // the error may come from either.
  EXPECT_THROW(
      {
        decoder.LoadFromStream(jpegStream);
        decoder.DIBNeeded();
      },
      EInvalidGraphic);
  EXPECT_FALSE(Load(cut));
}

TEST(ImageDecoding, JpegDecodesWithoutTransparency) {
  TScreenBitsScope screen(24);
  std::unique_ptr<TBitmap> mask;
  auto bitmap = Load(MakeJpeg(), 1, &mask);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(16, bitmap->Width());
  EXPECT_EQ(8, bitmap->Height());
  EXPECT_FALSE(mask);
  // JPEG is lossy, so the colour may differ from pure red by the tolerance of 40.
  EXPECT_TRUE(PixelIs(*bitmap, 2, 4, Tc(kRed), 40));
  EXPECT_TRUE(PixelIs(*bitmap, 13, 4, Tc(kBlue), 40));
  int kind = 1;
  TBitmap* m = nullptr;
  TMemoryStream stream;
  std::string data = MakeJpeg();
  stream.Write(data.data(), static_cast<int64_t>(data.size()));
  // Called directly to see the kind come back: transparency was asked for with 1, and the loader
  // resets it to 0 because a JPEG gets no mask.
  std::unique_ptr<TBitmap> again(LoadPictureFromStream(&stream, kind, m));
  EXPECT_EQ(0, kind);
  EXPECT_EQ(nullptr, m);
}

TEST(ImageDecoding, MaskFromTheBottomLeftPixelBlackensTransparentPixels) {
  TScreenBitsScope screen(24);
  // Top row red white, bottom row white blue: white is transparent.
  std::unique_ptr<TBitmap> mask;
  auto bitmap = Load(htmltest::MakeBmp(2, 2, 24, false, {}, {kRed, kWhite, kWhite, kBlue}), 1, &mask);
  ASSERT_TRUE(bitmap);
  ASSERT_TRUE(mask);
  EXPECT_TRUE(mask->Monochrome());
  // In the mask white marks a transparent pixel and black one that is drawn.
  EXPECT_TRUE(PixelIs(*mask, 0, 0, 0));
  EXPECT_TRUE(PixelIs(*mask, 1, 0, Tc(kWhite)));
  EXPECT_TRUE(PixelIs(*mask, 0, 1, Tc(kWhite)));
  EXPECT_TRUE(PixelIs(*mask, 1, 1, 0));
  EXPECT_TRUE(PixelIs(*bitmap, 0, 0, Tc(kRed)));
  // The white pixel became black in the picture, so that combining it with the background under
  // the mask adds no colour.
  EXPECT_TRUE(PixelIs(*bitmap, 1, 0, 0));
  EXPECT_TRUE(PixelIs(*bitmap, 1, 1, Tc(kBlue)));
  EXPECT_FALSE(bitmap->Transparent());
  // A colour given by the host wins over the bottom-left pixel.
  TBitmap given(2, 1, pf24bit);
  // The bottom-left pixel is red, so taking the colour from there would give the reverse of the
  // mask expected below.
  given.Canvas()->SetPixels(0, 0, Tc(kRed));
  given.Canvas()->SetPixels(1, 0, Tc(kGreen));
  std::unique_ptr<TBitmap> hostMask(MakeTransparencyMask(given, true, Tc(kGreen)));
  ASSERT_TRUE(hostMask);
  EXPECT_TRUE(PixelIs(*hostMask, 0, 0, 0));
  EXPECT_TRUE(PixelIs(*hostMask, 1, 0, Tc(kWhite)));
}

// On a palette screen the picture is dithered after its transparent pixels
// were blackened: the error spread from its coloured neighbours must not
// turn them into colours the masked drawing would let through.
TEST(ImageDecoding, TransparentPixelsStayBlackOnAPaletteScreen) {
  TScreenBitsScope screen(8);
  constexpr int W = 16, H = 8;
  for (uint32_t mid : {0x6496C8u, 0x4C4C4Cu, 0x1A1A1Au, 0x7F0000u, 0x2A7F2Au, 0x996633u}) {
    SCOPED_TRACE(mid); // not in the palette: its error spreads
    std::vector<uint32_t> pixels;
    int white = 0;
    // A checkerboard puts colours that need dithering right beside the transparent pixels, where
    // the spread error would show.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) pixels.push_back((x + y) % 2 == 0 ? kWhite : mid);
    // At x 0, y 7 the checkerboard has the other colour, so it is overwritten. That makes 64 + 1 =
    // 65 white pixels.
    pixels[static_cast<size_t>((H - 1) * W)] = kWhite; // bottom left: the transparent colour
    for (uint32_t p : pixels) white += p == kWhite;
    std::unique_ptr<TBitmap> mask;
    auto bitmap = Load(htmltest::MakeBmp(W, H, 24, false, {}, pixels), 1, &mask);
    ASSERT_TRUE(bitmap && mask);
    int transparent = 0, coloured = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (!PixelIs(*mask, x, y, Tc(kWhite))) continue;
        ++transparent;
        if (!PixelIs(*bitmap, x, y, 0)) ++coloured;
      }
    // Without this count an empty mask would pass the next check, as no pixel would be looked at.
    EXPECT_EQ(transparent, white);
    EXPECT_EQ(coloured, 0) << "transparent pixels that are not black";
  }
}

TEST(ImageDecoding, MaskedStretchedDrawingKeepsTheBackground) {
  TScreenBitsScope screen(24);
  std::unique_ptr<TBitmap> mask;
  auto picture = Load(htmltest::MakeBmp(2, 2, 24, false, {}, {kRed, kWhite, kWhite, kBlue}), 1, &mask);
  ASSERT_TRUE(picture && mask);
  TBitmap target(10, 10, pf32bit);
  target.Canvas()->Brush()->SetColor(Tc(kGreen));
  target.Canvas()->FillRect(TRect(0, 0, 10, 10));
  // Each source pixel becomes 4 x 4, and the picture covers 1 to 8 in both directions. Red is at 1
  // to 4 and blue at 5 to 8; rows and columns 0 and 9 lie outside and must stay green.
  DrawMaskedStretched(target.Canvas()->Handle(), *picture, *mask, 8, 8, 1, 1);
  EXPECT_TRUE(PixelIs(target, 2, 2, Tc(kRed)));
  EXPECT_TRUE(PixelIs(target, 7, 2, Tc(kGreen)));
  EXPECT_TRUE(PixelIs(target, 2, 7, Tc(kGreen)));
  EXPECT_TRUE(PixelIs(target, 7, 7, Tc(kBlue)));
  EXPECT_TRUE(PixelIs(target, 0, 0, Tc(kGreen)));
  EXPECT_TRUE(PixelIs(target, 9, 9, Tc(kGreen)));
}

// Mutated BMP and JPEG files: each decodes or is refused with an error of
// the picture kind, and the loader never raises.
TEST(ImageDecoding, MutatedFilesNeverCrashOrHang) {
  TScreenBitsScope screen(24);
  std::vector<uint32_t> colors;
  for (int i = 0; i < 48; ++i) colors.push_back(static_cast<uint32_t>(i * 0x050A0F));
  std::vector<uint32_t> indexes(48);
  for (int i = 0; i < 48; ++i) indexes[static_cast<size_t>(i)] = static_cast<uint32_t>(i % 4);
  const std::string seeds[] = {
      htmltest::MakeBmp(8, 6, 24, false, {}, colors),
      htmltest::MakeBmp(8, 6, 8, true, {kRed, kGreen, kBlue, kWhite}, indexes),
      htmltest::MakeBmp(8, 6, 4, false, {kRed, kGreen, kBlue, kWhite}, indexes),
      htmltest::MakeRle8Bmp(4, 2, {kRed, kGreen}, {4, 1, 0, 0, 2, 0, 1, 0, 0, 1}),
      MakeJpeg(),
  };
  // A fixed seed gives the same edits on each run, so the round number in the trace is enough to
  // reproduce a failure.
  std::mt19937 random(20261212);
  int decoded = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    // Five seeds against a kind that alternates between 0 and 1: each seed is loaded both with and
    // without a mask.
    std::string data = seeds[static_cast<size_t>(round) % std::size(seeds)];
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = random() % data.size();
      switch (random() % 4) {
        case 0: data[at] = static_cast<char>(random()); break;
        // Cuts the file but keeps at least 20 bytes, so the data never becomes empty and the
        // modulo above never divides by zero.
        case 1: data.resize(std::max<size_t>(at, 20)); break;
        case 2: // a header field made huge or negative
          // Read as little-endian these are 0x7FFFFFFF and 0x80000000, the largest and the most
          // negative 32-bit values. The length 4 must be given because the second string begins
          // with a zero byte.
          if (at + 4 <= data.size() && at < 60) data.replace(at, 4, random() % 2 ? "\xFF\xFF\xFF\x7F" : "\x00\x00\x00\x80", 4);
          break;
        default: data[at] = static_cast<char>(data[at] ^ (1 << (random() % 8))); break;
      }
    }
    SCOPED_TRACE(round);
    EXPECT_NO_THROW({
      auto bitmap = Load(data, static_cast<int>(round % 2));
      (bitmap ? decoded : refused)++;
    });
    if (round % 10 == 0) {
      TMemoryStream stream;
      stream.Write(data.data(), static_cast<int64_t>(data.size()));
      stream.SetPosition(0);
      // Only these two errors are accepted from a decoder; any other exception leaves the test
      // body and fails it.
      try {
        if (data[0] == 'B') {
          TBitmap bitmap;
          bitmap.LoadFromStream(stream);
        } else {
          TJpegMod jpeg;
          jpeg.LoadFromStream(stream);
          jpeg.DIBNeeded();
        }
      } catch (const EInvalidGraphic&) {
      } catch (const EOutOfMemory&) {
      }
    }
  }
  // Both outcomes must occur, or the edits were too mild or too destructive to test anything.
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}

TEST(ImageDecoding, JpegOnAnEightBitScreenMapsToTheEnginePalette) {
  std::vector<PALETTEENTRY> statics(256, PALETTEENTRY{0, 0, 0, 0});
  statics[255] = PALETTEENTRY{255, 255, 255, 0};
  std::vector<PALETTEENTRY> entries = EnginePaletteEntries(statics);
  // LOGPALETTE already contains one entry, so the block has room for one more than the 256 used.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = 256;
  std::copy(entries.begin(), entries.end(), log->palPalEntry);
  // The palette is a global with no scope object of its own, so it is saved here and put back by
  // hand.
  HPALETTE oldPalette = EnginePalette;
  EnginePalette = CreatePalette(log);
  std::unique_ptr<TBitmap> bitmap;
  {
    TScreenBitsScope screen(8);
    bitmap = Load(MakeJpeg());
  }
  // Cleaned up before the first ASSERT: an early return would otherwise leave the global pointing
  // at a deleted palette.
  DeleteObject(EnginePalette);
  EnginePalette = oldPalette;
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(pf8bit, bitmap->PixelFormat());
  EXPECT_EQ(16, bitmap->Width());
  // Every pixel is one of the engine palette's colours; the halves stay red and blue.
  TColor left = PixelAt(*bitmap, 2, 4), right = PixelAt(*bitmap, 13, 4);
  // The exact palette entries are not fixed here, so only the stronger channel is compared: red is
  // the low byte of a TColor and blue the third.
  EXPECT_GT(left & 0xFF, (left >> 16) & 0xFF);
  EXPECT_GT((right >> 16) & 0xFF, right & 0xFF);
}

TEST(ImageDecoding, PictureFromAFile) {
  TScreenBitsScope screen(24);
  testsupport::TempDir folder;
  std::string name = folder.File("picture.bmp");
  std::string bmp = htmltest::MakeBmp(2, 1, 24, false, {}, {kGreen, kRed});
  TMemoryStream out;
  out.Write(bmp.data(), static_cast<int64_t>(bmp.size()));
  out.SaveToFile(name);
  int kind = 0;
  TBitmap* mask = nullptr;
  std::unique_ptr<TBitmap> bitmap(LoadPictureFromFile(name, kind, mask));
  ASSERT_TRUE(bitmap);
  EXPECT_TRUE(PixelIs(*bitmap, 1, 0, Tc(kRed)));
  // Kind 0 asks for no transparency, so no mask is made.
  EXPECT_EQ(nullptr, mask);
}

TEST(ImageDecoding, MaskedDrawingOnAOneBitDeviceDrawsNothing) {
  TScreenBitsScope screen(24);
  std::unique_ptr<TBitmap> mask;
  auto picture = Load(htmltest::MakeBmp(2, 2, 24, false, {}, {kBlack, kWhite, kWhite, kBlue}), 1, &mask);
  ASSERT_TRUE(picture && mask);
  TBitmap mono(8, 8, pf1bit);
  mono.Canvas()->Brush()->SetColor(Tc(kWhite));
  mono.Canvas()->FillRect(TRect(0, 0, 8, 8));
  // The black and blue pixels are opaque and would darken the target if they were drawn; all 8 x 8
  // = 64 pixels must stay white.
  DrawMaskedStretched(mono.Canvas()->Handle(), *picture, *mask, 8, 8, 0, 0);
  EXPECT_EQ(64, testsupport::CountPixels(mono, TRect(0, 0, 8, 8), Tc(kWhite)));
}
