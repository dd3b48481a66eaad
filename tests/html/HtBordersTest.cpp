/*
 * Checks border drawing by painting onto a small white bitmap and reading pixels back, with the
 * colour and style packing helpers tested on their own first. Most painting tests go through one
 * fixture helper that draws four equal sides, then compare single pixels at the edges and count
 * colours over an area. Rectangles are half-open, so a box ending at 35 has its last pixel at 34.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "html/HtBorders.h"
#include "tests/ImageTesting.h"

using testsupport::CountPixels;
using testsupport::PixelIs;

namespace {

const TColor BorderWhite = RGB(255, 255, 255), BorderRed = RGB(200, 0, 0), BorderGrey = RGB(160, 120, 80), BorderYellow = RGB(255, 255, 0);

// GoogleTest builds a new fixture for each test, so every test starts on a white bitmap, but cases
// looped inside one test share it.
class BorderTest : public ::testing::Test {
protected:
  BorderTest() : FBitmap(40, 40, pf32bit) {
    FBitmap.Canvas()->Brush()->SetColor(BorderWhite);
    FBitmap.Canvas()->FillRect(TRect(0, 0, 40, 40));
  }
  // All sides in one style and colour, from (5, 5, 35, 35) inwards by width.
  void Paint(int style, int width, TColor color, TColor background = clNone) {
    PaintBorder(*FBitmap.Canvas(), TRect(5, 5, 35, 35), TRect(5 + width, 5 + width, 35 - width, 35 - width), background,
                PackBorderStyles(style, style, style, style), MakeBorderColors(color, color, color, color));
  }
  TBitmap FBitmap;
};

} // namespace

TEST(BorderColors, DarkerColorRoundsHalvesToEven) {
  struct Case {
    TColor in, out;
  } cases[] = {
      {RGB(200, 100, 2), RGB(150, 75, 2)},   // 1.5 rounds to 2
      {RGB(10, 6, 255), RGB(8, 4, 191)},     // 7.5 to 8, 4.5 to 4, 191.25 to 191
      {RGB(0, 0, 0), RGB(0, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, DarkerColor(c.in)) << std::hex << c.in;
  TColor face = ColorToRGB(clBtnFace);
  // A system colour index must be resolved to its RGB value before darkening, or these two would
  // differ.
  EXPECT_EQ(DarkerColor(face), DarkerColor(clBtnFace));
  // The first style lands in the lowest byte and the fourth in the highest.
  EXPECT_EQ(0x04030201u, PackBorderStyles(1, 2, 3, 4));
}

TEST_F(BorderTest, SolidSidesFillTheRingExactly) {
  Paint(bssSolid, 3, BorderRed);
  for (auto [x, y] : {std::pair{5, 5}, {7, 20}, {34, 20}, {32, 20}, {20, 5}, {20, 34}, {34, 34}})
    EXPECT_TRUE(PixelIs(FBitmap, x, y, BorderRed)) << x << "," << y;
  // These points lie one pixel outside the ring (4 and 35) or one pixel inside it (8 and 31).
  for (auto [x, y] : {std::pair{4, 20}, {8, 20}, {31, 20}, {35, 20}, {20, 35}, {20, 8}})
    EXPECT_TRUE(PixelIs(FBitmap, x, y, BorderWhite)) << x << "," << y;
  // The outer box less the inner one: 900 - 576 = 324 pixels, so corners are neither missed nor
  // painted beyond the ring.
  EXPECT_EQ(30 * 30 - 24 * 24, CountPixels(FBitmap, TRect(0, 0, 40, 40), BorderRed));
}

TEST_F(BorderTest, OnePixelSidesAreLines) {
  Paint(bssSolid, 1, BorderRed);
  EXPECT_EQ(30 * 30 - 28 * 28, CountPixels(FBitmap, TRect(0, 0, 40, 40), BorderRed));
  for (auto [x, y] : {std::pair{5, 5}, {5, 34}, {34, 5}, {34, 34}, {20, 34}})
    EXPECT_TRUE(PixelIs(FBitmap, x, y, BorderRed)) << x << "," << y;
}

TEST_F(BorderTest, ThreeDimensionalStylesShadeTheirHalves) {
  // Three quarters of (160, 120, 80) is exactly (120, 90, 60), so rounding plays no part here.
  TColor dark = DarkerColor(BorderGrey);
  struct Case {
    int style;
    TColor outerLeft, innerLeft, outerRight, innerRight;
  } cases[] = {
      {bssInset, dark, dark, BorderGrey, BorderGrey},
      {bssOutset, BorderGrey, BorderGrey, dark, dark},
      {bssGroove, dark, BorderGrey, BorderGrey, dark},
      {bssRidge, BorderGrey, dark, dark, BorderGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Wipes the previous style's ring, whose pixels could otherwise satisfy the checks below.
    FBitmap.Canvas()->Brush()->SetColor(BorderWhite);
    FBitmap.Canvas()->FillRect(TRect(0, 0, 40, 40));
    Paint(c.style, 4, BorderGrey);
    // With width 4 the left side covers x = 5 to 8 and the right 31 to 34, so the checks take the
    // outermost and innermost pixel of each.
    EXPECT_TRUE(PixelIs(FBitmap, 5, 20, c.outerLeft));
    EXPECT_TRUE(PixelIs(FBitmap, 8, 20, c.innerLeft));
    EXPECT_TRUE(PixelIs(FBitmap, 34, 20, c.outerRight));
    EXPECT_TRUE(PixelIs(FBitmap, 31, 20, c.innerRight));
    EXPECT_TRUE(PixelIs(FBitmap, 20, 5, c.outerLeft)); // the top is shaded as the left
    EXPECT_TRUE(PixelIs(FBitmap, 20, 34, c.outerRight));
  }
}

TEST_F(BorderTest, DoubleBordersKeepTheBackgroundBetweenTheirLines) {
  struct Case {
    int width;
    std::vector<TColor> column; // x = 5, 6, ... across the left side
  } cases[] = {
      {3, {BorderRed, BorderYellow, BorderRed}},
      {5, {BorderRed, BorderRed, BorderYellow, BorderRed, BorderRed}},
  };
  // The bitmap is not cleared between cases, so widths must grow: after width 5, the white check
  // at x = 8 for width 3 would find red.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Paint(bssDouble, c.width, BorderRed, BorderYellow);
    for (size_t k = 0; k < c.column.size(); ++k) EXPECT_TRUE(PixelIs(FBitmap, 5 + static_cast<int>(k), 20, c.column[k])) << k;
    EXPECT_TRUE(PixelIs(FBitmap, 5 + c.width, 20, BorderWhite));
  }
}

TEST_F(BorderTest, DashedAndDottedShowTheBackgroundInTheirGaps) {
  for (int style : {bssDashed, bssDotted}) {
    SCOPED_TRACE(style);
    FBitmap.Canvas()->Brush()->SetColor(BorderWhite);
    FBitmap.Canvas()->FillRect(TRect(0, 0, 40, 40));
    Paint(style, 2, BorderRed, BorderYellow);
    int ring = 30 * 30 - 26 * 26;
    int red = CountPixels(FBitmap, TRect(5, 5, 35, 35), BorderRed, 8);
    int yellow = CountPixels(FBitmap, TRect(5, 5, 35, 35), BorderYellow, 8);
    // The ring has 900 - 676 = 224 pixels, so more than 44 must be red and more than 22 yellow;
    // where the marks fall is left open.
    EXPECT_GT(red, ring / 5);
    EXPECT_GT(yellow, ring / 10);
    EXPECT_EQ(0, CountPixels(FBitmap, TRect(8, 8, 32, 32), BorderRed, 8)); // nothing inside the padding box
    EXPECT_EQ(0, CountPixels(FBitmap, TRect(0, 0, 40, 3), BorderRed, 8));
  }
}

TEST_F(BorderTest, MixedSidesAndHugeBoxes) {
  // Only left and bottom, and a box reaching far past the page: drawing is clamped, not lost.
  PaintBorder(*FBitmap.Canvas(), TRect(2, -100000, 38, 100000), TRect(6, -100000, 38, 100000 - 4), clNone,
              PackBorderStyles(bssSolid, bssNone, bssNone, bssSolid), MakeBorderColors(BorderRed, BorderRed, BorderRed, BorderRed));
  // The left side is 4 wide, covering x = 2 to 5, with 6 the first pixel inside. The bottom side
  // lies near y = 100000, off the bitmap, so only the left one can be seen.
  EXPECT_TRUE(PixelIs(FBitmap, 2, 0, BorderRed));
  EXPECT_TRUE(PixelIs(FBitmap, 5, 39, BorderRed));
  EXPECT_TRUE(PixelIs(FBitmap, 6, 20, BorderWhite));
  EXPECT_TRUE(PixelIs(FBitmap, 37, 0, BorderWhite));
}
