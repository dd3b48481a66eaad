#include <windows.h>

#include <gtest/gtest.h>

#include "html/HtBorders.h"
#include "tests/ImageTesting.h"

using testsupport::CountPixels;
using testsupport::PixelIs;

namespace {

const TColor White = RGB(255, 255, 255), Red = RGB(200, 0, 0), Grey = RGB(160, 120, 80), Yellow = RGB(255, 255, 0);

class BorderTest : public ::testing::Test {
protected:
  BorderTest() : FBitmap(40, 40, pf32bit) {
    FBitmap.Canvas()->Brush()->SetColor(White);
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
  EXPECT_EQ(DarkerColor(face), DarkerColor(clBtnFace));
  EXPECT_EQ(0x04030201u, PackBorderStyles(1, 2, 3, 4));
}

TEST_F(BorderTest, SolidSidesFillTheRingExactly) {
  Paint(bssSolid, 3, Red);
  for (auto [x, y] : {std::pair{5, 5}, {7, 20}, {34, 20}, {32, 20}, {20, 5}, {20, 34}, {34, 34}})
    EXPECT_TRUE(PixelIs(FBitmap, x, y, Red)) << x << "," << y;
  for (auto [x, y] : {std::pair{4, 20}, {8, 20}, {31, 20}, {35, 20}, {20, 35}, {20, 8}})
    EXPECT_TRUE(PixelIs(FBitmap, x, y, White)) << x << "," << y;
  EXPECT_EQ(30 * 30 - 24 * 24, CountPixels(FBitmap, TRect(0, 0, 40, 40), Red));
}

TEST_F(BorderTest, OnePixelSidesAreLines) {
  Paint(bssSolid, 1, Red);
  EXPECT_EQ(30 * 30 - 28 * 28, CountPixels(FBitmap, TRect(0, 0, 40, 40), Red));
  for (auto [x, y] : {std::pair{5, 5}, {5, 34}, {34, 5}, {34, 34}, {20, 34}})
    EXPECT_TRUE(PixelIs(FBitmap, x, y, Red)) << x << "," << y;
}

TEST_F(BorderTest, ThreeDimensionalStylesShadeTheirHalves) {
  TColor dark = DarkerColor(Grey);
  struct Case {
    int style;
    TColor outerLeft, innerLeft, outerRight, innerRight;
  } cases[] = {
      {bssInset, dark, dark, Grey, Grey},
      {bssOutset, Grey, Grey, dark, dark},
      {bssGroove, dark, Grey, Grey, dark},
      {bssRidge, Grey, dark, dark, Grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    FBitmap.Canvas()->Brush()->SetColor(White);
    FBitmap.Canvas()->FillRect(TRect(0, 0, 40, 40));
    Paint(c.style, 4, Grey);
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
      {3, {Red, Yellow, Red}},
      {5, {Red, Red, Yellow, Red, Red}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Paint(bssDouble, c.width, Red, Yellow);
    for (size_t k = 0; k < c.column.size(); ++k) EXPECT_TRUE(PixelIs(FBitmap, 5 + static_cast<int>(k), 20, c.column[k])) << k;
    EXPECT_TRUE(PixelIs(FBitmap, 5 + c.width, 20, White));
  }
}

TEST_F(BorderTest, DashedAndDottedShowTheBackgroundInTheirGaps) {
  for (int style : {bssDashed, bssDotted}) {
    SCOPED_TRACE(style);
    FBitmap.Canvas()->Brush()->SetColor(White);
    FBitmap.Canvas()->FillRect(TRect(0, 0, 40, 40));
    Paint(style, 2, Red, Yellow);
    int ring = 30 * 30 - 26 * 26;
    int red = CountPixels(FBitmap, TRect(5, 5, 35, 35), Red, 8);
    int yellow = CountPixels(FBitmap, TRect(5, 5, 35, 35), Yellow, 8);
    EXPECT_GT(red, ring / 5);
    EXPECT_GT(yellow, ring / 10);
    EXPECT_EQ(0, CountPixels(FBitmap, TRect(8, 8, 32, 32), Red, 8)); // nothing inside the padding box
    EXPECT_EQ(0, CountPixels(FBitmap, TRect(0, 0, 40, 3), Red, 8));
  }
}

TEST_F(BorderTest, MixedSidesAndHugeBoxes) {
  // Only left and bottom, and a box reaching far past the page: drawing is clamped, not lost.
  PaintBorder(*FBitmap.Canvas(), TRect(2, -100000, 38, 100000), TRect(6, -100000, 38, 100000 - 4), clNone,
              PackBorderStyles(bssSolid, bssNone, bssNone, bssSolid), MakeBorderColors(Red, Red, Red, Red));
  EXPECT_TRUE(PixelIs(FBitmap, 2, 0, Red));
  EXPECT_TRUE(PixelIs(FBitmap, 5, 39, Red));
  EXPECT_TRUE(PixelIs(FBitmap, 6, 20, White));
  EXPECT_TRUE(PixelIs(FBitmap, 37, 0, White));
}
