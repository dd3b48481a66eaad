/*
 * Checks bitmaps and icons with BMP and ICO bytes built in memory, with GDI handles and with one
 * system resource. The builders assemble a file field by field, so a test can start from a valid
 * one and overwrite single fields at known offsets to make it lie. Load and Save pass such bytes
 * through a memory stream, and the results are judged by size, pixel format and single pixels.
 * Tests of damaged files expect a refusal by exception, and where a picture was already loaded
 * they check that it survives. The tests share no objects, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Streams.h"
#include "tests/ImageTesting.h"
#include "tests/platform/gui/IconBytes.h"

using testsupport::PixelAt;
using testsupport::PixelIs;

namespace {

// Little-endian fields into a byte string.
struct TBytes {
  std::string Data;
  // Only the low byte is kept, so callers pass a wider value or a shifted one without masking it.
  // Each call returns the builder, which lets fields be chained in file order.
  TBytes& U8(uint32_t v) { Data += static_cast<char>(v & 0xFF); return *this; }
  // Low byte first: 0x4D42 becomes 0x42 0x4D, the letters "BM".
  TBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  TBytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  TBytes& Raw(const std::string& s) { Data += s; return *this; }
};

// Overwrites four bytes in place, low byte first, and does not grow the string. The caller must
// make sure that at + 4 lies within the data, so the cases that also cut a file patch it before
// they cut.
void PutU32(std::string& data, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& data, size_t at, uint32_t v) {
  data[at] = static_cast<char>(v & 0xFF);
  data[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// MakeBmp writes these values as they are and checks nothing, so a layout can describe a file that
// contradicts itself. With Core set, Compression and Masks are ignored, because the short header
// has no place for them.
struct TBmpLayout {
  int Width = 1;
  int Height = 1; // negative: top-down
  int Bits = 24;
  uint32_t Compression = 0;
  std::vector<uint32_t> Colors; // RGBQUAD values 0x00RRGGBB
  std::vector<uint32_t> Masks;  // after a 40-byte header
  // Already in file order: rows padded to four bytes by whoever fills this in, or the codes of a
  // compressed picture.
  std::string Pixels;
  bool Core = false;
};

// A BMP file: file header, 40-byte (or 12-byte core) header, masks, colour table, pixels.
std::string MakeBmp(const TBmpLayout& layout) {
  // The info part is built first because its length decides where the pixels start.
  TBytes info;
  if (layout.Core) {
    // The core header has 16-bit sizes and no colour count, and its colours take three bytes
    // (blue, green, red) instead of four.
    info.U32(12).U16(static_cast<uint32_t>(layout.Width)).U16(static_cast<uint32_t>(layout.Height)).U16(1).U16(static_cast<uint32_t>(layout.Bits));
    for (uint32_t c : layout.Colors) info.U8(c).U8(c >> 8).U8(c >> 16);
  } else {
    // The colour count is written from the table's real length, so a 4-bit file with two colours
    // has its pixels right after two entries and not after sixteen.
    info.U32(40).U32(static_cast<uint32_t>(layout.Width)).U32(static_cast<uint32_t>(layout.Height)).U16(1)
        .U16(static_cast<uint32_t>(layout.Bits)).U32(layout.Compression).U32(static_cast<uint32_t>(layout.Pixels.size()))
        .U32(3780).U32(3780).U32(static_cast<uint32_t>(layout.Colors.size())).U32(0);
    for (uint32_t m : layout.Masks) info.U32(m);
    for (uint32_t c : layout.Colors) info.U32(c);
  }
  // 14 is the length of the file header. For the valid 8-bit file this gives 14 + 40 + 4 * 4 = 70,
  // and with 16 bytes of pixels a file of 86 bytes.
  uint32_t offset = 14 + static_cast<uint32_t>(info.Data.size());
  TBytes file;
  file.U16(0x4D42).U32(offset + static_cast<uint32_t>(layout.Pixels.size())).U32(0).U32(offset).Raw(info.Data).Raw(layout.Pixels);
  return file.Data;
}

// Takes int so that values above 127 can be written in a braced list without a narrowing error.
// Padding bytes are up to the caller.
std::string Row(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A valid 4x4 8-bit file with a 4-colour table: the fixture the lying and fuzzed files start from.
std::string Valid8Bit() {
  TBmpLayout layout;
  layout.Width = 4;
  layout.Height = 4;
  layout.Bits = 8;
  layout.Colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Each row starts one index further on: 0 1 2 3, then 1 2 3 0, and so on. Four one-byte pixels
  // fill a row exactly, so no padding is needed.
  for (int y = 0; y < 4; ++y) layout.Pixels += Row({y % 4, (y + 1) % 4, (y + 2) % 4, (y + 3) % 4});
  return MakeBmp(layout);
}

// RLE8 4x2, bottom row first: a run of one blue, a literal red lime red
// (padded to 16 bits), end of line; then a run of four lime and the end.
std::string ValidRle8() {
  TBmpLayout layout;
  layout.Width = 4;
  layout.Height = 2;
  layout.Bits = 8;
  layout.Compression = BI_RLE8;
  layout.Colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // A pair is a count and a colour index, so 1 3 is one pixel of index 3. A count of zero makes
  // the pair a code: 0 3 announces three literal indices, 0 0 ends the line and 0 1 ends the
  // picture.
  layout.Pixels = Row({1, 3, 0, 3, 1, 2, 1, 0, 0, 0, 4, 2, 0, 1});
  return MakeBmp(layout);
}

void Load(TBitmap& bitmap, const std::string& data) {
  TMemoryStream stream;
  stream.WriteBytes(data);
  // Writing leaves the position at the end; without the step back the bitmap would find nothing to
  // read.
  stream.SetPosition(0);
  bitmap.LoadFromStream(stream);
}

std::string Save(TBitmap& bitmap) {
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  stream.SetPosition(0);
  return stream.ReadBytes(stream.Size());
}

} // namespace

TEST(Bitmap, SaveAndLoadKeepEveryPixelFormat) {
  struct Case {
    TPixelFormat Format;
    const char* Name;
  } cases[] = {{pf1bit, "1bit"}, {pf4bit, "4bit"}, {pf8bit, "8bit"}, {pf24bit, "24bit"}, {pf32bit, "32bit"}, {pfDevice, "device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // An odd width, so rows need padding; colours every table holds.
    TBitmap bitmap(13, 7, c.Format);
    std::vector<TColor> colors = {clBlack, clWhite, clRed, clBlue};
    // A 1-bit table has room for two colours, so only black and white are drawn.
    if (c.Format == pf1bit) colors.resize(2);
    // One step right or down always selects another colour, with two colours as well as with four,
    // so a row or column that is off by one shows up.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) bitmap.Canvas()->SetPixels(x, y, colors[static_cast<size_t>(x * 3 + y) % colors.size()]);
    std::string file = Save(bitmap);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // The low three bytes of the file size field must match the real length. The casts stop a byte
    // above 127 from being sign-extended.
    EXPECT_EQ(static_cast<uint8_t>(file[2]) | static_cast<uint8_t>(file[3]) << 8 | static_cast<uint8_t>(file[4]) << 16,
              static_cast<int>(file.size()));
    testsupport::SaveArtifact(bitmap, std::string("bitmap-roundtrip-") + c.Name);

    TBitmap loaded;
    // The extra bytes must not disturb the load: the extent of the picture comes from its headers,
    // not from the end of the stream.
    Load(loaded, file + "trailing bytes of another record");
    // A device bitmap has no fixed depth of its own, so either true-colour format is accepted.
    if (c.Format == pfDevice) {
      EXPECT_TRUE(loaded.PixelFormat() == pf24bit || loaded.PixelFormat() == pf32bit);
    } else {
      EXPECT_EQ(loaded.PixelFormat(), c.Format);
    }
    // Stops the test on a wrong size, so that the loop below does not ask for pixels outside the
    // picture.
    ASSERT_EQ(loaded.Width(), 13);
    ASSERT_EQ(loaded.Height(), 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_TRUE(PixelIs(loaded, x, y, colors[static_cast<size_t>(x * 3 + y) % colors.size()]));
  }
}

// GDI leaves the high byte of a 32-bit pixel 0 and themed drawing sets it to
// 255; written as it is, viewers read it as alpha and show the GDI-drawn
// part of a picture as transparent.
TEST(Bitmap, SavedThirtyTwoBitPixelsHaveTheirReservedByteZero) {
  TBitmap bitmap(5, 2, pf32bit);
  auto* row = static_cast<uint32_t*>(bitmap.ScanLine(0));
  // One pixel with the high byte set and one with it clear; both must come out as zero in the
  // file.
  row[0] = 0xFF102030u;
  row[1] = 0x00405060u;
  std::string file = Save(bitmap);
  ASSERT_EQ(file.size(), 14u + 40u + 5u * 2u * 4u);
  // The high byte of a little-endian pixel is its fourth, so the first one is at 14 + 40 + 3 = 57
  // and the others follow every 4 bytes.
  for (size_t i = 14 + 40 + 3; i < file.size(); i += 4) EXPECT_EQ(file[i], 0) << "pixel byte " << i;
  TBitmap loaded;
  Load(loaded, file);
  auto* back = static_cast<uint32_t*>(loaded.ScanLine(0));
  EXPECT_EQ(back[0] & 0xFFFFFFu, 0x102030u);
  EXPECT_EQ(back[1] & 0xFFFFFFu, 0x405060u);
}

TEST(Bitmap, LoadStopsAtTheEndOfItsOwnData) {
  TBitmap bitmap(3, 3, pf24bit);
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  // Taken before the foreign bytes are added, so it marks exactly where the bitmap's own data
  // ends.
  int64_t end = stream.Position();
  stream.WriteBytes("next");
  stream.SetPosition(0);
  TBitmap loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), end);
}

TEST(Bitmap, ReadsTheFileVariants) {
  struct Case {
    const char* Name;
    // A function and not a ready string, so each file is built inside the loop, under its case's
    // trace name.
    std::function<std::string()> File;
    int Width, Height;
    std::vector<std::pair<TPoint, TColor>> Probes;
  };
  const Case cases[] = {
      {"24-bit top-down",
       [] {
         TBmpLayout s;
         s.Width = 2; s.Height = -2; s.Bits = 24;
         // Pixels are blue, green, red, so 0 0 255 is red. Two of them take 6 bytes, and two zeros
         // pad the row to 8.
         s.Pixels = Row({0, 0, 255, 0, 255, 0, 0, 0}) + Row({255, 0, 0, 255, 255, 255, 0, 0}); // first row is the top
         return MakeBmp(s);
       },
       2, 2, {{{0, 0}, clRed}, {{1, 0}, clLime}, {{0, 1}, clBlue}, {{1, 1}, clWhite}}},
      {"24-bit bottom-up",
       [] {
         TBmpLayout s;
         s.Width = 1; s.Height = 2; s.Bits = 24;
         s.Pixels = Row({0, 0, 255, 0}) + Row({255, 0, 0, 0}); // first row is the bottom
         return MakeBmp(s);
       },
       1, 2, {{{0, 1}, clRed}, {{0, 0}, clBlue}}},
      {"1-bit core header",
       [] {
         TBmpLayout s;
         s.Core = true; s.Width = 8; s.Height = 1; s.Bits = 1;
         s.Colors = {0x00FF00, 0xFFFF00};
         // 0xA0 is 1010 0000 and the highest bit is the leftmost pixel: pixels 0 and 2 take index
         // 1 (yellow), the rest index 0 (lime).
         s.Pixels = Row({0xA0, 0, 0, 0});
         return MakeBmp(s);
       },
       8, 1, {{{0, 0}, clYellow}, {{1, 0}, clLime}, {{2, 0}, clYellow}, {{7, 0}, clLime}}},
      {"4-bit with two colours used",
       [] {
         TBmpLayout s;
         s.Width = 3; s.Height = 1; s.Bits = 4;
         s.Colors = {0x000000, 0x0000FF};
         // The high half of a byte is the left pixel: 0x10 0x10 reads as 1, 0, 1 and an unused 0.
         s.Pixels = Row({0x10, 0x10, 0, 0});
         return MakeBmp(s);
       },
       3, 1, {{{0, 0}, clBlue}, {{1, 0}, clBlack}, {{2, 0}, clBlue}}},
      {"16-bit 5-6-5 bit fields",
       [] {
         TBmpLayout s;
         s.Width = 2; s.Height = 1; s.Bits = 16; s.Compression = BI_BITFIELDS;
         s.Masks = {0xF800, 0x07E0, 0x001F};
         // The bytes read as 0xF800 and 0x001F, which fill the red and the blue mask completely.
         s.Pixels = Row({0x00, 0xF8, 0x1F, 0x00}); // red, then blue
         return MakeBmp(s);
       },
       2, 1, {{{0, 0}, clRed}, {{1, 0}, clBlue}}},
      {"16-bit default 5-5-5",
       [] {
         TBmpLayout s;
         s.Width = 2; s.Height = 1; s.Bits = 16;
         // The bytes read as 0x03E0, all five green bits, and 0x7FFF, all fifteen bits. A full
         // field must come out as full colour.
         s.Pixels = Row({0xE0, 0x03, 0xFF, 0x7F}); // green, white
         return MakeBmp(s);
       },
       2, 1, {{{0, 0}, clLime}, {{1, 0}, clWhite}}},
      {"RLE8", ValidRle8, 4, 2,
       {{{0, 1}, clBlue}, {{1, 1}, clRed}, {{2, 1}, clLime}, {{3, 1}, clRed}, {{0, 0}, clLime}, {{3, 0}, clLime}}},
      {"RLE4",
       [] {
         TBmpLayout s;
         s.Width = 5; s.Height = 1; s.Bits = 4; s.Compression = BI_RLE4;
         s.Colors = {0x000000, 0xFF0000, 0x00FF00};
         // A run alternates between the two halves of its byte, so 2 0x12 gives 1, 2. The literal
         // takes 2, 1, 2 from 0x21 0x20; two bytes are already an even number, so no padding
         // follows.
         s.Pixels = Row({2, 0x12, 0, 3, 0x21, 0x20, 0, 1}); // run 1 2, literal 2 1 2, end
         return MakeBmp(s);
       },
       5, 1, {{{0, 0}, clRed}, {{1, 0}, clLime}, {{2, 0}, clLime}, {{3, 0}, clRed}, {{4, 0}, clLime}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bitmap;
    ASSERT_NO_THROW(Load(bitmap, c.File()));
    ASSERT_EQ(bitmap.Width(), c.Width);
    ASSERT_EQ(bitmap.Height(), c.Height);
    for (auto& [p, color] : c.Probes) EXPECT_TRUE(PixelIs(bitmap, p.X, p.Y, color));
  }
}

TEST(Bitmap, LyingHeadersRaiseAClearErrorAndKeepThePicture) {
  struct Case {
    const char* Name;
    std::function<void(std::string&)> Lie;
    const char* Message;
  };
  // Offsets count from the start of the file: 10 pixel offset, 14 header size, 18 width, 22
  // height, 26 planes, 28 bits per pixel, 30 compression, 46 colour count. A width and height of
  // 65536 multiply to 2^32, which is 0 in 32 bits, so the size check must not rely on a 32-bit
  // product. Growing the file to 100 bytes still leaves a header of 124 bytes from offset 14
  // incomplete.
  const Case cases[] = {
      {"cut to 20 bytes", [](std::string& d) { d.resize(20); }, "too short"},
      {"no signature", [](std::string& d) { d[0] = 'X'; }, "\"BM\""},
      {"pixels cut short", [](std::string& d) { d.resize(d.size() - 5); }, "bytes of pixels expected"},
      {"pixel offset far past the end", [](std::string& d) { PutU32(d, 10, 0xFFFFFF00u); }, "bytes of pixels expected"},
      {"width near 2^31", [](std::string& d) { PutU32(d, 18, 0x7FFFFFFFu); }, "too large"},
      {"width and height 65536", [](std::string& d) { PutU32(d, 18, 65536); PutU32(d, 22, 65536); }, "too large"},
      {"height 0", [](std::string& d) { PutU32(d, 22, 0); }, "size"},
      {"negative width", [](std::string& d) { PutU32(d, 18, static_cast<uint32_t>(-4)); }, "size"},
      {"7 bits per pixel", [](std::string& d) { PutU16(d, 28, 7); }, "bits per pixel"},
      {"300 colours for 8 bits", [](std::string& d) { PutU32(d, 46, 300); }, "colours"},
      {"colour table past the end", [](std::string& d) { PutU32(d, 46, 256); d.resize(80); }, "ends early"},
      {"header size 5000", [](std::string& d) { PutU32(d, 14, 5000); }, "header size"},
      {"header size past the end", [](std::string& d) { PutU32(d, 14, 124); d.resize(100); }, "ends early"},
      {"3 planes", [](std::string& d) { PutU16(d, 26, 3); }, "planes"},
      {"JPEG compression", [](std::string& d) { PutU32(d, 30, 4); }, "compression"},
      {"bit fields with 8 bits", [](std::string& d) { PutU32(d, 30, BI_BITFIELDS); }, "compression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string data = Valid8Bit();
    c.Lie(data);
    // A picture from before the failed load, with one red pixel to recognise it by.
    TBitmap bitmap(2, 2, pf24bit);
    bitmap.Canvas()->SetPixels(1, 1, clRed);
    try {
      Load(bitmap, data);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      // The message fragment shows that the file was refused for the reason the case is about and
      // not by some other check.
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_TRUE(PixelIs(bitmap, 1, 1, clRed));
  }
}

TEST(Bitmap, CompressedDataThatLiesRaises) {
  struct Case {
    const char* Name;
    std::string Pixels;
    // All cases use a picture of 4x2. A run of 9 and a literal of 6 do not fit a row of 4, and the
    // code 0 2 0 5 moves five rows on in a picture of two. The last two stop before the end code,
    // or before the four promised literals.
    const char* Message;
  } cases[] = {
      {"run past the row", Row({9, 1, 0, 1}), "outside"},
      {"move below the picture", Row({0, 2, 0, 5, 1, 1, 0, 1}), "outside"},
      {"literal past the row", Row({0, 6, 1, 2, 3, 1, 2, 3, 0, 1}), "outside"},
      {"no end marker", Row({2, 1}), "ends early"},
      {"literal cut short", Row({0, 4, 1, 2}), "ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBmpLayout layout;
    layout.Width = 4;
    layout.Height = 2;
    layout.Bits = 8;
    layout.Compression = BI_RLE8;
    layout.Colors = {0, 0xFFFFFF};
    layout.Pixels = c.Pixels;
    TBitmap bitmap;
    try {
      Load(bitmap, MakeBmp(layout));
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
}

TEST(Bitmap, FuzzedFilesRaiseOnlyOurErrors) {
  // Three different starting points: an indexed file, a run-length coded one and a 24-bit one as
  // SaveToStream writes it.
  const std::string bases[] = {Valid8Bit(), ValidRle8(), [] {
                                 TBitmap b(5, 3, pf24bit);
                                 return Save(b);
                               }()};
  // The fixed seed makes a run repeatable, so a failing file turns up again.
  std::mt19937 random(20261212);
  int loaded = 0, refused = 0;
  for (const std::string& base : bases) {
    for (int i = 0; i < 300; ++i) {
      std::string data = base;
      switch (random() % 4) {
      case 0: // a few bytes of the headers
        // The first 70 bytes are the headers and colour table of the two indexed files.
        for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k)
          data[random() % std::min<size_t>(data.size(), 70)] = static_cast<char>(random());
        break;
      case 1: // anywhere
        for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) data[random() % data.size()] = static_cast<char>(random());
        break;
      case 2: // cut short
        // The remainder is below the full size, so at least one byte goes, and the file may end up
        // empty.
        data.resize(random() % data.size());
        break;
      default: // a header field set to an extreme
        // Hits one of ten four-byte slots from offset 14 to 50; the slot at 26 covers planes and
        // bits per pixel together. The value is all ones or a single bit between 2 and 0x80000000.
        PutU32(data, 14 + 4 * (random() % 10), random() % 2 ? 0xFFFFFFFFu : 0x80000000u >> (random() % 31));
        break;
      }
      TBitmap bitmap;
      try {
        Load(bitmap, data);
        ++loaded;
      } catch (const EInvalidGraphic&) {
        ++refused;
      } catch (const EOutOfResources&) {
        ++refused; // a size the system cannot hold
      } catch (const std::exception& e) {
        // Recorded without leaving the loop, so the remaining files are still tried.
        ADD_FAILURE() << "unexpected " << e.what();
      }
    }
  }
  // Three bases with 300 files each. An exception of another kind is in neither count and makes
  // the sum fall short.
  EXPECT_EQ(loaded + refused, 900);
  // More than a third must be refused, which shows that the damage really reaches the loader's
  // checks.
  EXPECT_GT(refused, 300);
}

TEST(Bitmap, ScanLineZeroIsTheTopRow) {
  TBitmap bitmap(4, 3, pf24bit);
  auto* top = static_cast<uint8_t*>(bitmap.ScanLine(0));
  top[2] = 255; // red of pixel (0, 0)
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clRed);
  // The red byte must not show up in the bottom row, which it would if lines were counted in
  // memory order.
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 2), clBlack);
  // Rows lie bottom-up in memory, so the next line down is one row length lower: -12 for four
  // pixels of 3 bytes, which need no padding.
  EXPECT_EQ(static_cast<uint8_t*>(bitmap.ScanLine(1)) - static_cast<uint8_t*>(bitmap.ScanLine(0)), -bitmap.RowBytes());
  EXPECT_EQ(bitmap.RowBytes(), 12);
  // Valid lines are 0 to 2; both neighbours of that range must raise.
  EXPECT_THROW(bitmap.ScanLine(3), EInvalidGraphicOperation);
  EXPECT_THROW(bitmap.ScanLine(-1), EInvalidGraphicOperation);

  TBitmap device(4, 3, pfDevice);
  EXPECT_EQ(device.HandleType(), bmDDB);
  device.Canvas()->SetPixels(1, 1, clBlue);
  EXPECT_NE(device.ScanLine(1), nullptr); // becomes a section, pixels kept
  EXPECT_EQ(device.HandleType(), bmDIB);
  EXPECT_TRUE(PixelIs(device, 1, 1, clBlue));
}

TEST(Bitmap, FormatAndSizeChangesKeepThePicture) {
  TBitmap bitmap(6, 4, pf32bit);
  bitmap.Canvas()->Brush()->SetColor(clWhite);
  bitmap.Canvas()->FillRect(Rect(0, 0, 6, 4));
  bitmap.Canvas()->SetPixels(1, 1, clRed);
  bitmap.Canvas()->SetPixels(2, 1, clBlack);

  // Black, white and red must survive the reduction to a colour table; after the step to one bit
  // only black and white are checked.
  bitmap.SetPixelFormat(pf8bit);
  EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
  EXPECT_TRUE(PixelIs(bitmap, 1, 1, clRed));
  EXPECT_TRUE(PixelIs(bitmap, 0, 0, clWhite));
  bitmap.SetMonochrome(true);
  EXPECT_EQ(bitmap.PixelFormat(), pf1bit);
  EXPECT_TRUE(PixelIs(bitmap, 2, 1, clBlack));
  EXPECT_TRUE(PixelIs(bitmap, 0, 0, clWhite));
  bitmap.SetPixelFormat(pf24bit);
  // Wider and lower at once: columns 6 and 7 are new, rows 2 and 3 go, and what remains stays
  // anchored at the top left.
  bitmap.SetSize(8, 2);
  EXPECT_EQ(bitmap.Width(), 8);
  EXPECT_TRUE(PixelIs(bitmap, 2, 1, clBlack));
  EXPECT_TRUE(PixelIs(bitmap, 0, 0, clWhite));
  EXPECT_TRUE(PixelIs(bitmap, 7, 0, clBlack)); // new pixels
  bitmap.SetSize(0, 0);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Handle(), nullptr);

  // An empty 8-bit bitmap given its width and then its height, one by one.
  TBitmap blank;
  blank.SetPixelFormat(pf8bit);
  TBitmap rows;
  // There are no pixels to copy yet, so what must carry over is the format, which has to last
  // until both sizes are set.
  rows.Assign(blank);
  rows.SetWidth(5);
  // A width without a height is still an empty picture, but the width must be remembered.
  EXPECT_TRUE(rows.Empty());
  rows.SetHeight(3);
  EXPECT_EQ(rows.PixelFormat(), pf8bit);
  EXPECT_EQ(rows.Width(), 5);
  EXPECT_EQ(rows.Height(), 3);
  EXPECT_NE(rows.ScanLine(2), nullptr);
}

TEST(Bitmap, PaletteRecoloursByIndexAndTransparentColourIsLeftOut) {
  TBitmap bitmap(2, 1, pf8bit);
  auto* row = static_cast<uint8_t*>(bitmap.ScanLine(0));
  row[0] = 0;
  row[1] = 1;
  // Laid out like LOGPALETTE, which declares a single entry, but with room for two. Entries are
  // red, green, blue and flags, so the second is lime.
  struct {
    WORD Version, Count;
    PALETTEENTRY Entries[2];
  } lp{0x300, 2, {{0, 0, 0, 0}, {0, 255, 0, 0}}};
  bitmap.SetPalette(CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp)));
  EXPECT_TRUE(PixelIs(bitmap, 1, 0, clLime));
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 0), clLime);
  // The pixel still holds index 1: the palette changed the colour table and not the picture data.
  EXPECT_EQ(static_cast<uint8_t*>(bitmap.ScanLine(0))[1], 1);

  TBitmap sprite(4, 4, pf24bit);
  sprite.Canvas()->Brush()->SetColor(clFuchsia);
  sprite.Canvas()->FillRect(Rect(0, 0, 4, 4));
  sprite.Canvas()->SetPixels(1, 1, clBlue);
  sprite.SetTransparent(true);
  EXPECT_EQ(sprite.TransparentColor(), clFuchsia); // the bottom-left pixel
  TBitmap target(4, 4, pf24bit);
  target.Canvas()->Brush()->SetColor(clLime);
  target.Canvas()->FillRect(Rect(0, 0, 4, 4));
  target.Canvas()->Draw(0, 0, &sprite);
  EXPECT_TRUE(PixelIs(target, 0, 0, clLime));
  EXPECT_TRUE(PixelIs(target, 1, 1, clBlue));
  // Naming a colour switches the mode to fixed, so the bottom-left pixel no longer decides and
  // fuchsia is drawn like any other colour.
  sprite.SetTransparentColor(clBlue);
  EXPECT_EQ(sprite.TransparentMode(), tmFixed);
  target.Canvas()->Draw(0, 0, &sprite);
  EXPECT_TRUE(PixelIs(target, 0, 0, clFuchsia));
  EXPECT_TRUE(PixelIs(target, 1, 1, clBlue)); // left from the first draw
}

TEST(Bitmap, HandlesAreTakenOverAndGivenAway) {
  HDC screen = GetDC(nullptr);
  // Made from the screen's context, because a fresh memory context would give a monochrome bitmap.
  HBITMAP ddb = CreateCompatibleBitmap(screen, 5, 4);
  ReleaseDC(nullptr, screen);
  TBitmap bitmap;
  bitmap.SetHandle(ddb);
  EXPECT_EQ(bitmap.HandleType(), bmDDB);
  EXPECT_EQ(bitmap.Width(), 5);
  // The same handle comes back, so the bitmap took it over without making a copy.
  EXPECT_EQ(bitmap.Handle(), ddb);
  EXPECT_EQ(bitmap.ReleaseHandle(), ddb);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_NE(GetObjectType(ddb), 0u); // the caller owns it now
  DeleteObject(ddb);

  // A top-down section is copied into a bottom-up one of ours.
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP topDown = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // In a top-down section the first pixel in memory is the top-left one. A copy that ignored the
  // row order would put the red at (0, 1).
  static_cast<uint32_t*>(bits)[0] = 0xFF0000; // top-left red
  bitmap.SetHandle(topDown);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  EXPECT_TRUE(PixelIs(bitmap, 0, 0, clRed));
  EXPECT_TRUE(PixelIs(bitmap, 0, 1, clBlack));

  TBitmap copy;
  copy.Assign(bitmap);
  EXPECT_NE(copy.Handle(), bitmap.Handle());
  EXPECT_TRUE(PixelIs(copy, 0, 0, clRed));
  // The red pixel checked further down also shows that this failed load left the picture in place.
  EXPECT_THROW(bitmap.LoadFromResourceName(GetModuleHandleW(nullptr), "NO_SUCH_BITMAP"), EResNotFound);

  // Handles of another kind are refused; the picture stays.
  HBRUSH brush = CreateSolidBrush(0);
  // The cast satisfies the compiler, so the kind of handle has to be found out at run time.
  EXPECT_THROW(bitmap.SetHandle(reinterpret_cast<HBITMAP>(brush)), EInvalidGraphicOperation);
  EXPECT_TRUE(PixelIs(bitmap, 0, 0, clRed));
  TIcon icon;
  EXPECT_THROW(icon.SetHandle(reinterpret_cast<HICON>(brush)), EInvalidGraphicOperation);
  EXPECT_TRUE(icon.Empty());
  // Both refusals left the brush with the test, which therefore has to delete it.
  DeleteObject(brush);
}

TEST(Bitmap, LoadsABitmapResource) {
  // The common controls' standard tool bar strip: a resource without file header.
  HMODULE module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  TBitmap bitmap;
  // "#120" is the text form of a numeric resource identifier.
  bitmap.LoadFromResourceName(reinterpret_cast<HINSTANCE>(module), "#120");
  EXPECT_GE(bitmap.Width(), 16);
  EXPECT_GE(bitmap.Height(), 15);
  std::set<TColor> colors;
  // Samples every third pixel along the middle row, where a blank strip would give a single
  // colour.
  for (int x = 0; x < bitmap.Width(); x += 3) colors.insert(PixelAt(bitmap, x, bitmap.Height() / 2));
  EXPECT_GT(colors.size(), 2u) << "a picture, not a blank";
  testsupport::SaveArtifact(bitmap, "bitmap-resource");
  FreeLibrary(module);
}

TEST(Icon, LoadsDrawsAndSavesAnIcoFile) {
  TIcon icon;
  TMemoryStream stream;
  stream.WriteBytes(SolidIcon(16, clRed));
  stream.SetPosition(0);
  icon.LoadFromStream(stream);
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_EQ(icon.Height(), 16);
  TBitmap target(32, 32, pf24bit);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(Rect(0, 0, 32, 32));
  // The icon covers 8 to 23 in both directions, so (10, 10) lies inside it and (2, 2) keeps the
  // background.
  target.Canvas()->Draw(8, 8, &icon);
  EXPECT_TRUE(PixelIs(target, 10, 10, clRed));
  EXPECT_TRUE(PixelIs(target, 2, 2, clWhite));
  TMemoryStream saved;
  icon.SaveToStream(saved);
  EXPECT_EQ(saved.Size(), stream.Size());

  std::string lying = SolidIcon(16, clRed);
  // The first directory entry follows a 6-byte header and keeps its image offset 12 bytes in,
  // hence 18.
  PutU32(lying, 18, 5000); // image offset past the end
  TMemoryStream bad;
  bad.WriteBytes(lying);
  bad.SetPosition(0);
  EXPECT_THROW(icon.LoadFromStream(bad), EInvalidGraphic);
  EXPECT_EQ(icon.Width(), 16); // unchanged
}

// What a context draws on, as the system tells it: a window's, the screen's,
// a memory context's and a metafile's; the display's answer is kept, and
// asked again after a change of the display's mode.
TEST(Bitmap, DeviceBitsPerPixelAgreesWithTheSystemForEveryKindOfContext) {
  // Depth is bits per pixel times colour planes, since a device may split its depth between the
  // two.
  auto systems = [](HDC dc) { return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES); };
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  HDC windowDC = GetDC(window), screenDC = GetDC(nullptr);
  HDC memoryDC = CreateCompatibleDC(nullptr);
  HDC metafileDC = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  // The second round comes after the mode change notice, so it checks the answer that is asked for
  // anew.
  for (int round = 0; round < 2; ++round) {
    for (HDC dc : {windowDC, screenDC, memoryDC, metafileDC}) EXPECT_EQ(DeviceBitsPerPixel(dc), systems(dc)) << round;
    EXPECT_EQ(DisplayBitsPerPixel(), systems(screenDC)) << round;
    DisplayModeChanged();
  }
  // Closing the context returns the metafile as an object of its own, which must be deleted too.
  DeleteEnhMetaFile(CloseEnhMetaFile(metafileDC));
  DeleteDC(memoryDC);
  // Contexts from GetDC are released, while the created memory context above is deleted. The
  // window's context goes back before the window is destroyed.
  ReleaseDC(nullptr, screenDC);
  ReleaseDC(window, windowDC);
  DestroyWindow(window);
}
