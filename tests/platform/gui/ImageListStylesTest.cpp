/*
 * Exercises an image list by what it paints: entries are drawn onto a 24 x 24 bitmap and single
 * pixels are read back. The fixture repaints the ground before its drawing helper runs, so a
 * transparent pixel reads as the ground colour. The first test follows order, masks and change
 * notices through inserts and replacements, the second goes through overlays and drawing styles,
 * and the last loads a strip whose colours are mapped to system colours.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/ImageLists.h"
#include "platform/gui/Win.h"

namespace {

// TColor keeps red in the low byte, then green, then blue, so 0x0000FF is red. The channel shifts
// used for the blend check rest on this order.
constexpr TColor StyleRed = 0x0000FF, StyleGreen = 0x00FF00, StyleBlue = 0xFF0000, StyleWhite = 0xFFFFFF, StyleYellow = 0x00FFFF;

void FillStyleRect(TBitmap& b, const TRect& r, TColor color) {
  // The right and bottom edges of the rectangle are not painted, so TRect(0, 0, 4, 16) covers
  // columns 0 to 3.
  b.Canvas()->Brush()->SetColor(color);
  b.Canvas()->FillRect(r);
}

// A 16 x 16 image of colour whose left four columns are fuchsia.
std::unique_ptr<TBitmap> Image(TColor color, bool fuchsiaEdge = false) {
  auto b = std::make_unique<TBitmap>(16, 16);
  FillStyleRect(*b, TRect(0, 0, 16, 16), color);
  // Painted over the full fill, so it must come second. The edge turns transparent only when the
  // list is told that fuchsia is the mask colour.
  if (fuchsiaEdge) FillStyleRect(*b, TRect(0, 0, 4, 16), clFuchsia);
  return b;
}

struct ImageListStyles : testing::Test {
  TImageList List{nullptr};
  TBitmap Target{24, 24};
  int Changes = 0;
  void SetUp() override {
    List.OnChange = [this](TObject*) { ++Changes; };
  }
  // Image index drawn on white at (4, 4); the colour at (x, y).
  TColor Drawn(int index, int x, int y, TDrawingStyle style = dsNormal, TImageType type = itImage) {
    // Without this repaint a transparent pixel would show what the previous call drew. Target
    // coordinates are the image's plus 4: (5, 8) is image pixel (1, 4), inside a masked edge, and
    // (14, 12) is (10, 8), well right of it.
    FillStyleRect(Target, TRect(0, 0, 24, 24), StyleWhite);
    List.Draw(*Target.Canvas(), 4, 4, index, style, type);
    return Target.Canvas()->Pixels(x, y);
  }
  // Samples each image right of a possible fuchsia edge, so comparing the result checks the number
  // of images and their order at once.
  std::vector<TColor> Centres() {
    std::vector<TColor> out;
    for (int i = 0; i < List.Count(); ++i) out.push_back(Drawn(i, 14, 12));
    return out;
  }
};

} // namespace

TEST_F(ImageListStyles, InsertAndReplacePutImagesInPlaceAndKeepTheOthers) {
  List.Add(*Image(StyleRed));
  List.Add(*Image(StyleGreen));
  // Leaves the two Add calls out of the count checked further down.
  Changes = 0;
  List.InsertMasked(1, *Image(StyleBlue, true), clFuchsia);
  EXPECT_EQ(Centres(), (std::vector<TColor>{StyleRed, StyleBlue, StyleGreen}));
  EXPECT_EQ(Drawn(1, 5, 8), StyleWhite) << "the masked edge of the inserted image";
  // Green moved from index 1 to 2 and has no mask, so its left edge must still be opaque: masks
  // have to move with their images.
  EXPECT_EQ(Drawn(2, 5, 8), StyleGreen);
  List.Insert(0, *Image(StyleYellow));
  EXPECT_EQ(Centres(), (std::vector<TColor>{StyleYellow, StyleRed, StyleBlue, StyleGreen}));
  // A strip of two goes in as two images, in its order.
  TBitmap strip(32, 16);
  FillStyleRect(strip, TRect(0, 0, 16, 16), clBlack);
  FillStyleRect(strip, TRect(16, 0, 32, 16), clMaroon);
  // The list holds four images, so index 4 is the end and the insert appends. With six images
  // afterwards, 7 lies beyond the end and is refused.
  List.Insert(4, strip);
  EXPECT_EQ(Centres(), (std::vector<TColor>{StyleYellow, StyleRed, StyleBlue, StyleGreen, clBlack, clMaroon}));
  EXPECT_THROW(List.Insert(7, strip), EListError);
  EXPECT_THROW(List.InsertMasked(-1, strip, clFuchsia), EListError);

  List.Replace(2, *Image(StyleGreen));
  List.ReplaceMasked(0, *Image(StyleRed, true), clFuchsia);
  EXPECT_EQ(Centres(), (std::vector<TColor>{StyleRed, StyleRed, StyleGreen, StyleGreen, clBlack, clMaroon}));
  EXPECT_EQ(Drawn(0, 5, 8), StyleWhite) << "the replaced image's mask";
  EXPECT_EQ(Drawn(1, 5, 8), StyleRed) << "its neighbour keeps its own";
  // Replacing needs an existing image, so 6 is already out of range with six images, although an
  // insert may name the end.
  EXPECT_THROW(List.Replace(6, *Image(StyleGreen)), EListError);
  // Three inserts and two replacements make 5; the calls that threw must not have notified.
  EXPECT_EQ(Changes, 5) << "once per change that went through";

  TIcon icon;
  List.GetIcon(5, icon);
  // The icon is a copy of the maroon image at 5. Inserting it shifts the others up and makes seven
  // images; the replacement below leaves that count alone.
  List.InsertIcon(0, icon);
  EXPECT_EQ(Drawn(0, 14, 12), clMaroon);
  List.ReplaceIcon(1, icon);
  EXPECT_EQ(Drawn(1, 14, 12), clMaroon);
  EXPECT_EQ(List.Count(), 7);
}

// Image 0 is plain green, image 1 a red 4 x 4 dot on transparent ground, and image 2 blue with a
// transparent left edge.
TEST_F(ImageListStyles, OverlaysBackgroundBlendAndMask) {
  List.Add(*Image(StyleGreen));
  auto dot = Image(clFuchsia);
  FillStyleRect(*dot, TRect(0, 0, 4, 4), StyleRed);
  List.AddMasked(*dot, clFuchsia);
  List.AddMasked(*Image(StyleBlue, true), clFuchsia);
  // The first argument is the image and the second the overlay slot. Slot 15 and image 7 are out
  // of range, which is reported by false and not by an exception.
  EXPECT_TRUE(List.Overlay(1, 0));
  EXPECT_FALSE(List.Overlay(1, 15));
  EXPECT_FALSE(List.Overlay(7, 0));

  FillStyleRect(Target, TRect(0, 0, 24, 24), StyleWhite);
  List.DrawOverlay(*Target.Canvas(), 4, 4, 0, 0);
  EXPECT_EQ(Target.Canvas()->Pixels(5, 5), StyleRed) << "the overlay over the image";
  EXPECT_EQ(Target.Canvas()->Pixels(14, 12), StyleGreen);
  EXPECT_EQ(Drawn(0, 5, 5), StyleGreen) << "without the overlay";

  // The background colour fills transparent pixels in dsNormal only.
  EXPECT_EQ(List.BkColor(), clNone);
  EXPECT_EQ(Drawn(2, 5, 8), StyleWhite);
  List.SetBkColor(StyleYellow);
  EXPECT_EQ(List.BkColor(), StyleYellow);
  EXPECT_EQ(Drawn(2, 5, 8), StyleYellow);
  EXPECT_EQ(Drawn(2, 5, 8, dsTransparent), StyleWhite);
  EXPECT_EQ(Drawn(2, 14, 12, dsTransparent), StyleBlue);
  // Back to no background, so that the checks below draw without a fill.
  List.SetBkColor(clNone);

  // Selected and focused images are mixed with the blend colour (the system
  // may dither): the mean over the image against a plain mix of the two.
  List.SetBlendColor(StyleRed);
  // Averages one channel, shift 0 for red and 8 for green. The image covers 4 to 19, so the 12 x
  // 12 square from 6 to 17 lies inside it, which gives the divisor 144.
  auto mean = [&](TDrawingStyle style, int shift) {
    FillStyleRect(Target, TRect(0, 0, 24, 24), StyleWhite);
    List.Draw(*Target.Canvas(), 4, 4, 0, style, itImage);
    int sum = 0;
    for (int y = 6; y < 18; ++y)
      for (int x = 6; x < 18; ++x) sum += (static_cast<uint32_t>(Target.Canvas()->Pixels(x, y)) >> shift) & 0xFF;
    return sum / 144;
  };
  // Green mixed half with red gives about 0x80 in both channels; a quarter of red gives about 0x40
  // red and 0xC0 green. The wide tolerances leave room for dithering.
  EXPECT_NEAR(mean(dsSelected, 0), 0x80, 0x30) << "red of the blend colour";
  EXPECT_NEAR(mean(dsSelected, 8), 0x80, 0x30) << "green of the image";
  EXPECT_NEAR(mean(dsFocus, 0), 0x40, 0x20) << "a quarter of the blend colour";
  EXPECT_NEAR(mean(dsFocus, 8), 0xC0, 0x20);
  EXPECT_EQ(mean(dsNormal, 0), 0);
  // Taken at the same pixel that is read after the plain Draw, since under dithering neighbouring
  // pixels may differ.
  TColor half = Drawn(0, 14, 12, dsSelected);
  // The published style is what the plain Draw uses.
  List.SetDrawingStyle(dsSelected);
  FillStyleRect(Target, TRect(0, 0, 24, 24), StyleWhite);
  List.Draw(*Target.Canvas(), 4, 4, 0);
  EXPECT_EQ(Target.Canvas()->Pixels(14, 12), half);
  List.SetDrawingStyle(dsNormal);

  // The mask: black where the image shows, white where it is transparent.
  EXPECT_EQ(Drawn(2, 14, 12, dsNormal, itMask), clBlack);
  EXPECT_EQ(Drawn(2, 5, 8, dsNormal, itMask), StyleWhite);
}

TEST_F(ImageListStyles, StripsMapTheirColoursAndTakeTheTopLeftPixelAsMask) {
  // Three square images on a fuchsia ground: white, silver and grey blocks,
  // and one black block.
  TBitmap strip(36, 12);
  FillStyleRect(strip, TRect(0, 0, 36, 12), clFuchsia);
  FillStyleRect(strip, TRect(2, 2, 10, 10), 0xFFFFFF);
  FillStyleRect(strip, TRect(14, 2, 18, 10), 0xC0C0C0);
  FillStyleRect(strip, TRect(18, 2, 22, 10), 0x808080);
  FillStyleRect(strip, TRect(26, 2, 34, 10), 0x000000);
  // With -1 the images are as wide as the strip is high, so 36 x 12 gives three of 12 x 12.
  // clDefault takes the mask colour from the top left pixel, and the last argument turns on the
  // colour mapping.
  List.LoadStrip(strip, -1, clDefault, true);
  EXPECT_EQ(List.Width(), 12);
  EXPECT_EQ(List.Height(), 12);
  EXPECT_EQ(List.Count(), 3);
  EXPECT_EQ(strip.Canvas()->Pixels(5, 5), StyleWhite) << "the caller's strip is not changed";
  // The expected colours are asked of the system because they depend on the user's colour scheme.
  TColor window = static_cast<TColor>(GetSysColor(COLOR_WINDOW)), face = static_cast<TColor>(GetSysColor(COLOR_BTNFACE));
  TColor shadow = static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)), text = static_cast<TColor>(GetSysColor(COLOR_BTNTEXT));
  FillStyleRect(Target, TRect(0, 0, 24, 24), StyleBlue);
  List.Draw(*Target.Canvas(), 0, 0, 0);
  EXPECT_EQ(Target.Canvas()->Pixels(5, 5), window);
  EXPECT_EQ(Target.Canvas()->Pixels(0, 0), StyleBlue) << "the top left colour is transparent";
  List.Draw(*Target.Canvas(), 0, 0, 1);
  // Image 1 starts at strip column 12, so its pixel 3 is column 15 in the silver block and its
  // pixel 7 is column 19 in the grey one.
  EXPECT_EQ(Target.Canvas()->Pixels(3, 5), face);
  EXPECT_EQ(Target.Canvas()->Pixels(7, 5), shadow);
  List.Draw(*Target.Canvas(), 0, 0, 2);
  EXPECT_EQ(Target.Canvas()->Pixels(5, 5), text);
}
