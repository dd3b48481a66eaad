// The image helpers other tests rely on. <windows.h> comes after our headers
// here on purpose: canvas text calls must still compile and draw.
#include "tests/ImageTesting.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "platform/rtl/Files.h"

using testsupport::ImagesMatch;
using testsupport::TImageTolerance;

namespace {

void Fill(TBitmap& bitmap, TColor color) {
  bitmap.Canvas()->Brush()->SetColor(color);
  bitmap.Canvas()->FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

} // namespace

TEST(ImageTesting, ToleranceCountsChannelsAndDifferingPixels) {
  TBitmap expected(10, 10, pf24bit), actual(10, 10, pf24bit);
  Fill(expected, RGBColor(100, 100, 100));
  Fill(actual, RGBColor(100, 100, 100));
  actual.Canvas()->SetPixels(1, 1, RGBColor(105, 96, 100)); // within 8
  EXPECT_TRUE(ImagesMatch(expected, actual, "tolerance-small"));
  EXPECT_FALSE(ImagesMatch(expected, actual, "tolerance-exact", {0, 0}));

  actual.Canvas()->SetPixels(2, 2, RGBColor(160, 100, 100)); // 1 pixel of 100 far off
  EXPECT_FALSE(ImagesMatch(expected, actual, "tolerance-one-pixel", {8, 0}));
  EXPECT_TRUE(ImagesMatch(expected, actual, "tolerance-one-pixel-allowed", {8, 0.02}));

  // A failure leaves images to look at.
  std::string diff = testsupport::ArtifactPath("tolerance-one-pixel.diff.bmp");
  ASSERT_TRUE(FileExists(diff));
  TBitmap diffImage;
  diffImage.LoadFromFile(diff);
  EXPECT_TRUE(testsupport::PixelIs(diffImage, 2, 2, clRed));
  EXPECT_FALSE(testsupport::PixelIs(diffImage, 1, 1, clRed));

  TBitmap other(9, 10, pf24bit);
  EXPECT_FALSE(ImagesMatch(expected, other, "tolerance-size"));
}

TEST(ImageTesting, PrimitivesMatchTheirGoldenImage) {
  TBitmap bitmap(48, 32, pf24bit);
  Fill(bitmap, clWhite);
  TCanvas* c = bitmap.Canvas();
  c->Pen()->SetColor(clNavy);
  c->Brush()->SetColor(clYellow);
  c->Rectangle(2, 2, 22, 18);
  c->Brush()->SetColor(clTeal);
  c->Ellipse(24, 4, 44, 28);
  c->Pen()->SetColor(clMaroon);
  c->MoveTo(0, 30);
  c->LineTo(47, 20);
  const TPoint triangle[] = {{4, 28}, {14, 20}, {20, 30}};
  c->Brush()->SetColor(clFuchsia);
  c->Polygon(triangle, 3);
  // Edge pixels of curves may differ between GDI implementations: 2 % of the pixels.
  EXPECT_TRUE(testsupport::MatchesGolden(bitmap, "canvas-primitives", {8, 0.02}));

  // The helper compares for real: a changed pixel fails against the same golden image.
  if (std::getenv("LEXARO_UPDATE_GOLDEN")) return; // writing, not comparing
  c->SetPixels(10, 10, clBlack);
  EXPECT_FALSE(testsupport::MatchesGolden(bitmap, "canvas-primitives", {8, 0}));
}

TEST(ImageTesting, TextCallsSurviveTheSystemsTextOutName) {
  TBitmap bitmap(60, 20, pf24bit);
  Fill(bitmap, clWhite);
  bitmap.Canvas()->Font()->SetColor(clBlack);
  bitmap.Canvas()->TextOut(2, 2, "Text"); // reads TextOutW(2, 2, "Text") here
  EXPECT_GT(testsupport::CountPixels(bitmap, Rect(0, 0, 60, 20), clBlack, 96), 5);
}
