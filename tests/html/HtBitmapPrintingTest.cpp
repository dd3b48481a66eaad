/*
 * Checks how pictures are put on a printed page through a mask, how a mask becomes a region, how
 * thin pictures are widened and how the screen depth picks a colour class. Sources, masks and
 * pages are painted here from plain rectangles, so the expected pixel counts follow from simple
 * arithmetic. The last test works on the global colour settings and puts the bit count back when
 * it ends.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "html/HtBitmapPrinting.h"
#include "html/HtColorReduction.h"
#include "tests/ImageTesting.h"

using testsupport::CountPixels;
using testsupport::PixelIs;

namespace {

// Black and white also serve as mask values: black marks opaque pixels, white transparent ones.
const TColor PrintWhite = RGB(255, 255, 255), PrintRed = RGB(200, 0, 0), PrintGreen = RGB(0, 160, 0), PrintBlack = RGB(0, 0, 0);

// The right and bottom edges are exclusive: TRect(0, 0, 2, 4) fills columns 0 and 1.
void Fill(TBitmap& b, const TRect& r, TColor c) {
  b.Canvas()->Brush()->SetColor(c);
  b.Canvas()->FillRect(r);
}

// A 4 x 4 red picture whose right half is transparent (black in the
// picture, white in the mask), as the loader leaves them.
struct TMaskedPicture {
  TBitmap Picture{4, 4, pf24bit};
  TBitmap Mask{4, 4, pf1bit};
  TMaskedPicture() {
    Fill(Picture, TRect(0, 0, 2, 4), PrintRed);
    Fill(Picture, TRect(2, 0, 4, 4), PrintBlack);
    Fill(Mask, TRect(0, 0, 2, 4), PrintBlack);
    Fill(Mask, TRect(2, 0, 4, 4), PrintWhite);
  }
};

} // namespace

TEST(BitmapPrinting, ScreenDepthClasses) {
  // Depths fall into three classes, 4, 8 and 24 bits; 15 and 16 go up to 24.
  struct Case {
    int depth, bits;
  } cases[] = {{1, 4}, {4, 4}, {8, 8}, {15, 24}, {16, 24}, {32, 24}};
  for (const Case& c : cases) EXPECT_EQ(c.bits, ColorBitsForDepth(c.depth)) << c.depth;
}

TEST(BitmapPrinting, MaskedBitmapLeavesThePageWhereTransparent) {
  TMaskedPicture p;
  TBitmap page(20, 20, pf32bit);
  Fill(page, TRect(0, 0, 20, 20), PrintGreen);
  // All four rows are doubled to 8 x 8 from (2, 2), so the opaque columns land on x = 2 to 5 and
  // the transparent ones on 6 to 9.
  PrintMaskedBitmap(*page.Canvas(), 2, 2, 8, 8, p.Picture, p.Mask, 0, 4);
  EXPECT_TRUE(PixelIs(page, 3, 5, PrintRed));
  EXPECT_TRUE(PixelIs(page, 8, 5, PrintGreen));
  EXPECT_TRUE(PixelIs(page, 1, 1, PrintGreen));
  EXPECT_EQ(4 * 8, CountPixels(page, TRect(0, 0, 20, 20), PrintRed));
  // The shared picture keeps its black transparent pixels for the screen.
  EXPECT_TRUE(PixelIs(p.Picture, 3, 1, PrintBlack));
  // Rows 2 and 3 only, stretched over 4 rows of the page.
  TBitmap band(20, 20, pf32bit);
  Fill(band, TRect(0, 0, 20, 20), PrintGreen);
  PrintMaskedBitmap(*band.Canvas(), 0, 0, 4, 4, p.Picture, p.Mask, 2, 2);
  // Two opaque columns keep their width while two rows become four: 8 red pixels.
  EXPECT_EQ(2 * 4, CountPixels(band, TRect(0, 0, 20, 20), PrintRed));
}

TEST(BitmapPrinting, NothingForAnAllWhiteMaskOrNoRows) {
  TMaskedPicture p;
  Fill(p.Mask, TRect(0, 0, 4, 4), PrintWhite);
  TBitmap page(10, 10, pf32bit);
  Fill(page, TRect(0, 0, 10, 10), PrintGreen);
  PrintMaskedBitmap(*page.Canvas(), 0, 0, 8, 8, p.Picture, p.Mask, 0, 4);
  PrintMaskedBitmap(*page.Canvas(), 0, 0, 8, 8, p.Picture, p.Mask, 0, 0);
  EXPECT_EQ(100, CountPixels(page, TRect(0, 0, 10, 10), PrintGreen));
  XFORM identity{1, 0, 0, 1, 0, 0};
  // With nothing opaque the result is null, not an empty region, so there is nothing to delete.
  EXPECT_EQ(nullptr, OpaqueRegion(p.Mask, identity, PrintWhite));
}

TEST(BitmapPrinting, OpaqueRegionCountsRunsAndFlushesLargeMasks) {
  TBitmap mask(300, 20, pf24bit);
  Fill(mask, TRect(0, 0, 300, 20), PrintWhite);
  // Every other pixel opaque: 150 runs a row, 3000 rectangles in all.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 300; x += 2) mask.Canvas()->SetPixels(x, y, PrintBlack);
  // Maps x to 2x + 10 and y to 2y: pixel 0 covers x = 10 and 11, while the white pixel 1 starts at
  // 12.
  XFORM scale2{2, 0, 0, 2, 10, 0};
  HRGN region = OpaqueRegion(mask, scale2, PrintWhite);
  ASSERT_TRUE(region);
  EXPECT_TRUE(PtInRegion(region, 10, 0));
  EXPECT_TRUE(PtInRegion(region, 11, 1));
  EXPECT_FALSE(PtInRegion(region, 12, 0));
  // The last opaque column, 298, lands on x = 606, and row 19 ends at y = 39, so the last runs are
  // in the region too.
  EXPECT_TRUE(PtInRegion(region, 10 + 2 * 298, 39));
  RECT box{};
  GetRgnBox(region, &box);
  EXPECT_EQ(10, box.left);
  EXPECT_EQ(40, box.bottom);
  // The region belongs to the caller.
  DeleteObject(region);
}

TEST(BitmapPrinting, ThinPicturesBecomeStrips) {
  // The thin side grows to 100, or to the box when that is smaller: 40 and 60 here. The 5 x 6
  // picture keeps its size.
  struct Case {
    int w, h, boxW, boxH, outW, outH;
  } cases[] = {{1, 300, 500, 500, 100, 300}, {1, 300, 40, 500, 40, 300}, {30, 1, 500, 60, 30, 60}, {5, 6, 500, 500, 5, 6}};
  for (const Case& c : cases) {
    TBitmap thin(c.w, c.h, pf24bit);
    Fill(thin, TRect(0, 0, c.w, c.h), PrintRed);
    // The result is deleted here, so even an unchanged picture must come back as a new bitmap, not
    // as thin itself.
    std::unique_ptr<TBitmap> strip(StretchThinPicture(thin, c.boxW, c.boxH));
    EXPECT_EQ(c.outW, strip->Width());
    EXPECT_EQ(c.outH, strip->Height());
    EXPECT_TRUE(PixelIs(*strip, c.outW - 1, c.outH - 1, PrintRed));
  }
}

TEST(BitmapPrinting, StartUpReadsTheScreenDepth) {
  int oldBits = ScreenColorBits;
  InitializeScreenColors();
  HDC dc = GetDC(nullptr);
  int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(ColorBitsForDepth(depth), ScreenColorBits);
  // A palette exists exactly when the screen is in the 8-bit class.
  EXPECT_EQ(ScreenColorBits == 8, EnginePalette != nullptr);
  FinalizeScreenColors();
  EXPECT_EQ(nullptr, EnginePalette);
  ScreenColorBits = oldBits;
}
