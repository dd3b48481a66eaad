/*
 * Checks colour arithmetic, primitive drawing calls and gradients, the first as plain function
 * results and the rest by painting into 32-bit bitmaps and reading pixels back. The colour tests
 * compare against fixed tables and against Dist, a second calculation of the weighted distance.
 * Several drawing tests first flood the bitmap with pure green, which their gradients do not
 * contain, so an untouched pixel can be told from a painted one. Rectangles exclude their right
 * and bottom edges, and the sampled coordinates depend on that.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "themes/CbxDraw.h"
#include "themes/CbxGradient.h"

namespace {

constexpr TColor kWhite = 0xFFFFFF, kBlack = 0;

// Red is the lowest byte of a TColor and blue the third, so 0x0000FF is red and 0xFF0000 is blue.
int Rc(TColor c) { return c & 0xFF; }
int Gc(TColor c) { return (c >> 8) & 0xFF; }
int Bc(TColor c) { return (c >> 16) & 0xFF; }

// The weighted distance worked out directly from the box 195 x 390 x 65.
double Dist(TColor a, TColor b) {
  // Each channel difference is scaled to its side of the box. White against black gives 195, 390
  // and 65, a distance of about 440.85, the largest there is.
  double dr = (Rc(a) - Rc(b)) * 195.0 / 255, dg = (Gc(a) - Gc(b)) * 390.0 / 255, db = (Bc(a) - Bc(b)) * 65.0 / 255;
  return std::sqrt(dr * dr + dg * dg + db * db);
}

TEST(CbxColors, ArithmeticTable) {
  // Blend amounts are percentages at 50 but thousandths at 100 and 500: 100 leaves 25.5 of 255,
  // rounded to 0x1A. The mixed values fit weights of n and 255 - n over 256, truncated: at 128,
  // red is 255 * 128 / 256 = 127 (0x7F) and blue is 255 * 127 / 256 = 126 (0x7E).
  struct Case {
    const char* What;
    TColor Got, Want;
  } cases[] = {
      {"blend 50%", BlendColors(kWhite, kBlack, 50), 0x808080},
      {"blend 100 is 10%", BlendColors(kWhite, kBlack, 100), 0x1A1A1A},
      {"blend 500 thousandths", BlendColors(kWhite, kBlack, 500), 0x808080},
      {"blend 0", BlendColors(kWhite, kBlack, 0), kBlack},
      {"mix 255", MixColors(kWhite, kBlack, 255), 0xFEFEFE},
      {"mix 0", MixColors(kWhite, kBlack, 0), kBlack},
      {"mix channels", MixColors(0x0000FF, 0xFF0000, 128), 0x7E007F},
      {"shift up clamps", ShiftColorChannels(0x10F0FA, 32), 0x30FFFF},
      {"shift down clamps", ShiftColorChannels(0x10F0FA, -32), 0x00D0DA},
      {"swap red and blue", SwapRedBlue(0x00112233), 0x00332211},
      {"system colour resolved", BlendColors(clBtnFace, clBtnFace, 50), static_cast<TColor>(GetSysColor(COLOR_BTNFACE))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Want) << c.What;
  EXPECT_EQ(ColorLuminance(kWhite), 255);
  EXPECT_EQ(ColorLuminance(0x0000FF), 75);
  EXPECT_TRUE(IsDarkColor(0x202020, 64));
  // Each channel here is 64, the threshold itself, which no longer counts as dark.
  EXPECT_FALSE(IsDarkColor(0x404040, 64));
  EXPECT_NEAR(ColorDistance(kWhite, kBlack), std::sqrt(195.0 * 195 + 390.0 * 390 + 65.0 * 65), 0.05);
  EXPECT_FLOAT_EQ(ContrastTolerance(230, 50), 50);
  // Below a brightness of 220 the tolerance grows: 50 * (2 - 110 / 220) = 75. At 230 it stays at
  // 50.
  EXPECT_FLOAT_EQ(ContrastTolerance(110, 50), 75);
  EXPECT_TRUE(HasEnoughContrast(kWhite, kBlack, false, 400));
  // The two greys differ by 2 in each channel, a distance of about 3.5, well short of 10.
  EXPECT_FALSE(HasEnoughContrast(0x808080, 0x828282, true, 10));
}

// Over a grid of foreground and background pairs: a colour that already
// stands out is left alone, one that does not is never moved closer, and
// most reach the tolerance (the box limits the rest).
TEST(CbxColors, EnsureContrastOverGrid) {
  // Six steps for five of the channels and three for the background's blue make 23328 pairs.
  const int steps[] = {0, 40, 96, 160, 210, 255};
  const float d = 60;
  int lacking = 0, reached = 0;
  for (int fr : steps)
    for (int fg : steps)
      for (int fb : steps)
        for (int br : steps)
          for (int bg : steps)
            for (int bb : {0, 128, 255}) {
              TColor fore = fr | fg << 8 | fb << 16, back = br | bg << 8 | bb << 16;
              double brightness = Dist(back, 0);
              // The expected tolerance is worked out here independently: a black background
              // doubles it to 120, a brightness of 110 makes it 90, and from 220 up it is 60.
              double tol = brightness >= 220 ? d : d * (2 - brightness / 220);
              // EnsureContrast changes its argument in place, so it gets a copy and fore stays
              // available for comparison.
              TColor c = fore;
              EnsureContrast(c, back, d);
              ASSERT_EQ(c & ~0xFFFFFF, 0) << std::hex << fore << " on " << back;
              // The small margin keeps pairs lying almost exactly on the tolerance out of the
              // strict check that the colour is unchanged.
              if (Dist(fore, back) > tol + 0.01) {
                ASSERT_EQ(c, fore) << std::hex << fore << " on " << back;
                continue;
              }
              ++lacking;
              // Channels are whole numbers, so distances move in jumps: a single step of green is
              // already worth 390 / 255, about 1.53.
              ASSERT_GE(Dist(c, back), Dist(fore, back) - 1.5) << std::hex << fore << " on " << back << " -> " << c;
              if (Dist(c, back) >= tol - 2) ++reached;
            }
  // Without enough lacking pairs the ratio below would prove little. That ratio is 90 per cent,
  // written in whole numbers.
  ASSERT_GT(lacking, 100);
  EXPECT_GT(reached * 10, lacking * 9) << reached << " of " << lacking;
}

TEST(CbxColors, EnsureContrastEqualColours) {
  // With equal colours the distance starts at zero and gives no direction to move in, yet the
  // result must still end up clearly apart. The extremes matter because black can only become
  // lighter and white only darker.
  for (TColor c0 : {kBlack, kWhite, TColor(0x808080), TColor(0x00FF00), TColor(0xFF0000)}) {
    TColor c = c0;
    EnsureContrast(c, c0, 50);
    EXPECT_GT(Dist(c, c0), 40) << std::hex << c0 << " -> " << c;
  }
}

struct TBmp {
  TBitmap Bitmap{40, 30, pf32bit};
  HDC Dc() { return Bitmap.Canvas()->Handle(); }
  TColor At(int x, int y) { return BitmapPixel(Bitmap, x, y); }
  void Fill(TColor c) { FillRectColor(Dc(), TRect{0, 0, Bitmap.Width(), Bitmap.Height()}, c); }
};

TEST(CbxDrawPrimitives, FramesFillsAndNone) {
  TBmp b;
  b.Fill(kWhite);
  TRect r{2, 2, 12, 10};
  // With clNone nothing is drawn and the result is false, but the last argument still shrinks the
  // rectangle by one pixel on each side, so what is laid out inside stays put with or without a
  // frame.
  EXPECT_FALSE(FrameRectColor(b.Dc(), r, clNone, true));
  EXPECT_EQ(r, (TRect{3, 3, 11, 9}));
  EXPECT_EQ(b.At(2, 2), kWhite);
  EXPECT_FALSE(FillRectColor(b.Dc(), r, clNone));
  EXPECT_EQ(b.At(5, 5), kWhite);
  EXPECT_TRUE(FrameRectColor(b.Dc(), r, 0x0000FF, false));
  EXPECT_EQ(b.At(3, 3), 0x0000FF);
  // The rectangle is now 3, 3, 11, 9, so its last framed pixel is 10, 8.
  EXPECT_EQ(b.At(10, 8), 0x0000FF);
  EXPECT_EQ(b.At(5, 5), kWhite);

  TRect bevel{20, 2, 30, 12};
  // The first colour takes the top and left edges, the second the right and bottom ones, including
  // the corner at 29, 11.
  DrawBevelFrame(b.Dc(), bevel, 0x00FF00, 0xFF0000, true);
  EXPECT_EQ(bevel, (TRect{21, 3, 29, 11}));
  EXPECT_EQ(b.At(20, 2), 0x00FF00);
  EXPECT_EQ(b.At(20, 10), 0x00FF00);
  EXPECT_EQ(b.At(29, 11), 0xFF0000);
  EXPECT_EQ(b.At(29, 5), 0xFF0000);
  EXPECT_EQ(b.At(25, 6), kWhite);

  FillRectHalftone(b.Dc(), TRect{0, 20, 8, 28}, kBlack, kWhite);
  // A checkerboard: direct neighbours differ and diagonal ones agree.
  EXPECT_NE(b.At(0, 20), b.At(1, 20));
  EXPECT_EQ(b.At(0, 20), b.At(1, 21));
}

TEST(CbxDrawGradient, BandsMatchLinearRamp) {
  TBmp b;
  b.Fill(0x00FF00);
  // The rectangle is one pixel wide, so there is room for a single band.
  GradFillBands(b.Dc(), TRect{3, 0, 4, 5}, kWhite, kBlack, 0);
  EXPECT_EQ(b.At(3, 2), 0x808080) << "one band takes the midpoint";
  GradFillBands(b.Dc(), TRect{10, 0, 10, 5}, kWhite, kBlack, 0);
  EXPECT_EQ(b.At(10, 2), 0x00FF00) << "empty rectangle";
  const TColor c1 = 0x102030, c2 = 0xF0A010;
  for (int dir : {0, 1}) {
    b.Fill(0x00FF00);
    GradFillBands(b.Dc(), TRect{0, 0, 21, 21}, c1, c2, dir);
    for (int i = 0; i < 21; ++i) {
      TColor got = dir == 0 ? b.At(i, 7) : b.At(7, i);
      // Twenty-one pixels span twenty intervals, so the last pixel lands on the end colour. Green
      // runs from 32 to 160 and is 96 at pixel 10.
      auto lerp = [i](int a, int z) { return a + (z - a) * i / 20.0; };
      // Integer steps that truncate: within a step and a half of the ramp.
      EXPECT_NEAR(Rc(got), lerp(Rc(c1), Rc(c2)), 1.5) << dir << " " << i;
      EXPECT_NEAR(Gc(got), lerp(Gc(c1), Gc(c2)), 1.5) << dir << " " << i;
      EXPECT_NEAR(Bc(got), lerp(Bc(c1), Bc(c2)), 1.5) << dir << " " << i;
    }
  }
  // The system's gradient gives the same ramp within its dithering.
  b.Fill(0x00FF00);
  GradFill(b.Dc(), TRect{0, 0, 21, 21}, c1, c2, 0);
  EXPECT_NEAR(Rc(b.At(0, 3)), Rc(c1), 8);
  EXPECT_NEAR(Gc(b.At(20, 3)), Gc(c2), 8);
  EXPECT_NEAR(Bc(b.At(10, 3)), (Bc(c1) + Bc(c2)) / 2, 8);
}

// ---- Multi-style gradients ----------------------------------------------------

TEST(CbxDrawGradient, HorizontalBandsOneRowPerStep) {
  // One row for each of the 255 steps, so every rounding shows. At row 127 the share is 127 * 255
  // / 254 = 127.5, which rounds to 128 and leaves a grey of 127.
  TBitmap bmp(20, 255, pf32bit);
  DrawGradient(*bmp.Canvas(), kWhite, kBlack, TRect{0, 0, 20, 255}, 5);
  for (int y = 0; y < 255; ++y) {
    // Each step rounds its share half away from zero, as the system does.
    int want = 255 - static_cast<int>(std::lround(y * 255.0 / 254));
    EXPECT_EQ(BitmapPixel(bmp, 10, y), want | want << 8 | want << 16) << y;
  }
  SaveTestArtifact(bmp, "themes-gradient-style5");
}

TEST(CbxDrawGradient, VerticalBandsEndAtTheRightEdge) {
  TBitmap bmp(120, 10, pf32bit);
  FillRectColor(bmp.Canvas()->Handle(), TRect{0, 0, 120, 10}, 0x00FF00);
  // The 255 steps share 100 columns, so at least 155 bands have no width. The columns at 9 and 110
  // lie just outside and must stay green.
  DrawGradient(*bmp.Canvas(), 0x0000FF, 0xFF0000, TRect{10, 0, 110, 10}, 0);
  EXPECT_EQ(BitmapPixel(bmp, 9, 5), 0x00FF00);
  EXPECT_EQ(BitmapPixel(bmp, 110, 5), 0x00FF00);
  // The first and last of the 255 steps are among the empty bands.
  EXPECT_TRUE(testsupport::ColorNear(BitmapPixel(bmp, 10, 5), 0x0000FF, 3));
  EXPECT_TRUE(testsupport::ColorNear(BitmapPixel(bmp, 109, 5), 0xFF0000, 3));
  for (int x = 11; x < 110; ++x) EXPECT_GE(Bc(BitmapPixel(bmp, x, 5)), Bc(BitmapPixel(bmp, x - 1, 5))) << x;
}

TEST(CbxDrawGradient, NestedShapesAndEdgeSizes) {
  TBitmap bmp(60, 60, pf32bit);
  HDC dc = bmp.Canvas()->Handle();
  auto reset = [&] { FillRectColor(dc, TRect{0, 0, 60, 60}, 0x00FF00); };
  // 10 x 40: five nested rectangles, outermost start, innermost end.
  reset();
  DrawGradient(*bmp.Canvas(), kBlack, 0xC8C8C8, TRect{0, 0, 10, 40}, 1);
  EXPECT_EQ(BitmapPixel(bmp, 0, 20), kBlack);
  // Half the short side gives the five steps, and four intervals cover 200 levels: 50 (0x32) at
  // the second rectangle, 200 (0xC8) at the fifth.
  EXPECT_EQ(BitmapPixel(bmp, 1, 20), 0x323232);
  EXPECT_EQ(BitmapPixel(bmp, 4, 20), 0xC8C8C8);
  EXPECT_EQ(BitmapPixel(bmp, 10, 20), 0x00FF00);
  // One step (short side 2 or 3) shows the start colour itself.
  for (int style : {1, 2, 3}) {
    reset();
    DrawGradient(*bmp.Canvas(), 0x405060, kWhite, TRect{0, 0, 3, 30}, static_cast<uint8_t>(style));
    EXPECT_EQ(BitmapPixel(bmp, 1, 15), 0x405060) << style;
  }
  // No step, or an unknown style: nothing at all.
  for (auto [style, r] : {std::pair{1, TRect{0, 0, 30, 1}}, std::pair{6, TRect{0, 0, 30, 30}}}) {
    reset();
    DrawGradient(*bmp.Canvas(), kBlack, kWhite, r, static_cast<uint8_t>(style));
    EXPECT_EQ(testsupport::CountPixels(bmp, TRect{0, 0, 60, 60}, 0x00FF00), 3600) << style;
  }
}

TEST(CbxDrawGradient, WheelStaysInsideItsRectangle) {
  TBitmap bmp(200, 200, pf32bit);
  HDC dc = bmp.Canvas()->Handle();
  FillRectColor(dc, TRect{0, 0, 200, 200}, 0x00FF00);
  // Counted around the call, so that any GDI object the wheel creates and does not release shows
  // up.
  int before = GdiObjectCount();
  DrawGradient(*bmp.Canvas(), 0x0000FF, 0xFF0000, TRect{80, 80, 180, 180}, 4);
  EXPECT_EQ(GdiObjectCount(), before);
  SaveTestArtifact(bmp, "themes-gradient-wheel");
  EXPECT_EQ(BitmapPixel(bmp, 40, 40), 0x00FF00) << "nothing at the canvas origin";
  // One pixel left of the rectangle. The painted samples further down lie at the centre, 130, 130,
  // and 40 pixels above and left of it.
  EXPECT_EQ(BitmapPixel(bmp, 79, 130), 0x00FF00);
  EXPECT_NE(BitmapPixel(bmp, 130, 130), 0x00FF00) << "the centre is painted";
  EXPECT_NE(BitmapPixel(bmp, 130, 90), 0x00FF00);
  EXPECT_NE(BitmapPixel(bmp, 90, 130), 0x00FF00);
}

} // namespace
