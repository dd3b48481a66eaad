#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"
#include "tests/GuiTesting.h"
#include "themes/CbxDraw.h"

namespace {

constexpr TColor kGrey = 0x808080, kRed = 0x0000FF, kWhite = 0xFFFFFF, kMask = 0xFF00FF;

// One 8 x 8 image: columns 0-3 red, 4-5 white, 6-7 transparent.
class CbxImageEffects : public ::testing::Test {
protected:
  void SetUp() override {
    TBitmap image(8, 8, pf32bit);
    HDC dc = image.Canvas()->Handle();
    FillRectColor(dc, TRect{0, 0, 4, 8}, kRed);
    FillRectColor(dc, TRect{4, 0, 6, 8}, kWhite);
    FillRectColor(dc, TRect{6, 0, 8, 8}, kMask);
    List.AddMasked(image, kMask);
    Target.Canvas()->Handle();
    Reset();
  }
  void Reset() { FillRectColor(Target.Canvas()->Handle(), TRect{0, 0, 40, 16}, kGrey); }
  TColor At(int x, int y) { return BitmapPixel(Target, x, y); }

  TImageList List{nullptr, 8, 8};
  TBitmap Target{40, 16, pf32bit};
};

TColor Grey(int v) { return v | v << 8 | v << 16; }

TEST_F(CbxImageEffects, EffectsPerPixelKind) {
  TRect r{2, 2, 20, 14};
  // The scratch bitmaps are made on first use and kept: count after that.
  DrawImageSilhouette(*Target.Canvas(), r, &List, 0, 0x00FF00);
  int before = GdiObjectCount();
  struct Case {
    const char* What;
    std::function<void()> Draw;
    TColor Red, White; // what the red and white image pixels become
  } cases[] = {
      {"silhouette", [&] { DrawImageSilhouette(*Target.Canvas(), r, &List, 0, 0x00FF00); }, 0x00FF00, 0x00FF00},
      // (colour x 127 + image x 128) >> 8 per channel
      {"tinted", [&] { DrawImageTinted(*Target.Canvas(), r, &List, 0, 0xFF0000, 128); }, 0x7E007F, 0xFE7F7F},
      // (grey x 127 + image x 128) >> 8
      {"blended", [&] { DrawImageBlended(*Target.Canvas(), r, &List, 0, 128); }, 0x3F3FBF, Grey(191)},
      // grey x ((luma >> 8) / 3 + 170) / 256: red 75 -> 195, white 254 -> 254
      {"shadow", [&] { DrawImageShadow(*Target.Canvas(), r, &List, 0, 0); }, Grey(128 * 195 / 256), Grey(127)},
      {"dimmed", [&] { DrawImageDimmed(*Target.Canvas(), r, &List, 0, 0x00FF00); }, 0x00FF00, kGrey},
      // dark turns white and light black, then all lighten by 32
      {"contrast", [&] { DrawImageContrast(*Target.Canvas(), r, &List, 0, true); }, kWhite, Grey(32)},
      {"plain", [&] { DrawImageContrast(*Target.Canvas(), r, &List, 0, false); }, kRed, kWhite},
  };
  for (const Case& c : cases) {
    Reset();
    c.Draw();
    EXPECT_EQ(At(3, 5), c.Red) << c.What;
    EXPECT_EQ(At(6, 5), c.White) << c.What;
    EXPECT_EQ(At(9, 5), kGrey) << c.What << ": transparent part";
    EXPECT_EQ(At(1, 5), kGrey) << c.What << ": outside";
    EXPECT_EQ(At(3, 10), kGrey) << c.What << ": below the image";
  }
  // Only what fits the rectangle is drawn.
  Reset();
  DrawImageSilhouette(*Target.Canvas(), TRect{2, 2, 5, 4}, &List, 0, 0x00FF00);
  EXPECT_EQ(At(4, 3), 0x00FF00);
  EXPECT_EQ(At(5, 3), kGrey);
  EXPECT_EQ(At(4, 4), kGrey);
  EXPECT_EQ(GdiObjectCount(), before);
}

TEST_F(CbxImageEffects, MonochromeGlyphsAndPatterns) {
  HDC dc = Target.Canvas()->Handle();
  // Rendered onto white: the white and the transparent columns are white
  // there and take the colour, the red ones do not.
  DrawGlyphMono(dc, 10, 2, &List, 0, 0xFF0000);
  EXPECT_EQ(At(13, 3), kGrey) << "red";
  EXPECT_EQ(At(14, 3), 0xFF0000) << "white";
  EXPECT_EQ(At(17, 3), 0xFF0000) << "transparent";
  EXPECT_EQ(At(18, 3), kGrey) << "outside";
  DrawGlyphMono(dc, 0, 0, &List, 0, clNone);
  EXPECT_EQ(At(4, 0), kGrey);

  Reset();
  DrawGlyphCentered(dc, TRect{0, 0, 21, 16}, &List, 0, 0xFF0000);
  EXPECT_EQ(At(7 + 4, 4), 0xFF0000) << "x = (0 + 21 - 8 + 1) div 2 = 7, y = 4";
  EXPECT_EQ(At(7 + 3, 4), kGrey);
  EXPECT_EQ(At(7 + 4, 3), kGrey);

  Reset();
  const uint16_t diagonal[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  DrawPatternGlyph(dc, TRect{20, 0, 28, 8}, 8, 8, diagonal, 0x0000FF);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(At(20 + i, i), 0x0000FF) << i;
    EXPECT_EQ(At(20 + (i + 1) % 8, i), kGrey) << i;
  }
  SaveTestArtifact(Target, "themes-glyph-pattern");
}

} // namespace
