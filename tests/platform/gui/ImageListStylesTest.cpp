#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/ImageLists.h"
#include "platform/gui/Win.h"

namespace {

constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, White = 0xFFFFFF, Yellow = 0x00FFFF;

void Fill(TBitmap& b, const TRect& r, TColor color) {
  b.Canvas()->Brush()->SetColor(color);
  b.Canvas()->FillRect(r);
}

// A 16 x 16 image of colour whose left four columns are fuchsia.
std::unique_ptr<TBitmap> Image(TColor color, bool fuchsiaEdge = false) {
  auto b = std::make_unique<TBitmap>(16, 16);
  Fill(*b, TRect(0, 0, 16, 16), color);
  if (fuchsiaEdge) Fill(*b, TRect(0, 0, 4, 16), clFuchsia);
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
    Fill(Target, TRect(0, 0, 24, 24), White);
    List.Draw(*Target.Canvas(), 4, 4, index, style, type);
    return Target.Canvas()->Pixels(x, y);
  }
  std::vector<TColor> Centres() {
    std::vector<TColor> out;
    for (int i = 0; i < List.Count(); ++i) out.push_back(Drawn(i, 14, 12));
    return out;
  }
};

} // namespace

TEST_F(ImageListStyles, InsertAndReplacePutImagesInPlaceAndKeepTheOthers) {
  List.Add(*Image(Red));
  List.Add(*Image(Green));
  Changes = 0;
  List.InsertMasked(1, *Image(Blue, true), clFuchsia);
  EXPECT_EQ(Centres(), (std::vector<TColor>{Red, Blue, Green}));
  EXPECT_EQ(Drawn(1, 5, 8), White) << "the masked edge of the inserted image";
  EXPECT_EQ(Drawn(2, 5, 8), Green);
  List.Insert(0, *Image(Yellow));
  EXPECT_EQ(Centres(), (std::vector<TColor>{Yellow, Red, Blue, Green}));
  // A strip of two goes in as two images, in its order.
  TBitmap strip(32, 16);
  Fill(strip, TRect(0, 0, 16, 16), clBlack);
  Fill(strip, TRect(16, 0, 32, 16), clMaroon);
  List.Insert(4, strip);
  EXPECT_EQ(Centres(), (std::vector<TColor>{Yellow, Red, Blue, Green, clBlack, clMaroon}));
  EXPECT_THROW(List.Insert(7, strip), EListError);
  EXPECT_THROW(List.InsertMasked(-1, strip, clFuchsia), EListError);

  List.Replace(2, *Image(Green));
  List.ReplaceMasked(0, *Image(Red, true), clFuchsia);
  EXPECT_EQ(Centres(), (std::vector<TColor>{Red, Red, Green, Green, clBlack, clMaroon}));
  EXPECT_EQ(Drawn(0, 5, 8), White) << "the replaced image's mask";
  EXPECT_EQ(Drawn(1, 5, 8), Red) << "its neighbour keeps its own";
  EXPECT_THROW(List.Replace(6, *Image(Green)), EListError);
  EXPECT_EQ(Changes, 5) << "once per change that went through";

  TIcon icon;
  List.GetIcon(5, icon);
  List.InsertIcon(0, icon);
  EXPECT_EQ(Drawn(0, 14, 12), clMaroon);
  List.ReplaceIcon(1, icon);
  EXPECT_EQ(Drawn(1, 14, 12), clMaroon);
  EXPECT_EQ(List.Count(), 7);
}

TEST_F(ImageListStyles, OverlaysBackgroundBlendAndMask) {
  List.Add(*Image(Green));
  auto dot = Image(clFuchsia);
  Fill(*dot, TRect(0, 0, 4, 4), Red);
  List.AddMasked(*dot, clFuchsia);
  List.AddMasked(*Image(Blue, true), clFuchsia);
  EXPECT_TRUE(List.Overlay(1, 0));
  EXPECT_FALSE(List.Overlay(1, 15));
  EXPECT_FALSE(List.Overlay(7, 0));

  Fill(Target, TRect(0, 0, 24, 24), White);
  List.DrawOverlay(*Target.Canvas(), 4, 4, 0, 0);
  EXPECT_EQ(Target.Canvas()->Pixels(5, 5), Red) << "the overlay over the image";
  EXPECT_EQ(Target.Canvas()->Pixels(14, 12), Green);
  EXPECT_EQ(Drawn(0, 5, 5), Green) << "without the overlay";

  // The background colour fills transparent pixels in dsNormal only.
  EXPECT_EQ(List.BkColor(), clNone);
  EXPECT_EQ(Drawn(2, 5, 8), White);
  List.SetBkColor(Yellow);
  EXPECT_EQ(List.BkColor(), Yellow);
  EXPECT_EQ(Drawn(2, 5, 8), Yellow);
  EXPECT_EQ(Drawn(2, 5, 8, dsTransparent), White);
  EXPECT_EQ(Drawn(2, 14, 12, dsTransparent), Blue);
  List.SetBkColor(clNone);

  // Selected and focused images are mixed with the blend colour (the system
  // may dither): the mean over the image against a plain mix of the two.
  List.SetBlendColor(Red);
  auto mean = [&](TDrawingStyle style, int shift) {
    Fill(Target, TRect(0, 0, 24, 24), White);
    List.Draw(*Target.Canvas(), 4, 4, 0, style, itImage);
    int sum = 0;
    for (int y = 6; y < 18; ++y)
      for (int x = 6; x < 18; ++x) sum += (static_cast<uint32_t>(Target.Canvas()->Pixels(x, y)) >> shift) & 0xFF;
    return sum / 144;
  };
  EXPECT_NEAR(mean(dsSelected, 0), 0x80, 0x30) << "red of the blend colour";
  EXPECT_NEAR(mean(dsSelected, 8), 0x80, 0x30) << "green of the image";
  EXPECT_NEAR(mean(dsFocus, 0), 0x40, 0x20) << "a quarter of the blend colour";
  EXPECT_NEAR(mean(dsFocus, 8), 0xC0, 0x20);
  EXPECT_EQ(mean(dsNormal, 0), 0);
  TColor half = Drawn(0, 14, 12, dsSelected);
  // The published style is what the plain Draw uses.
  List.SetDrawingStyle(dsSelected);
  Fill(Target, TRect(0, 0, 24, 24), White);
  List.Draw(*Target.Canvas(), 4, 4, 0);
  EXPECT_EQ(Target.Canvas()->Pixels(14, 12), half);
  List.SetDrawingStyle(dsNormal);

  // The mask: black where the image shows, white where it is transparent.
  EXPECT_EQ(Drawn(2, 14, 12, dsNormal, itMask), clBlack);
  EXPECT_EQ(Drawn(2, 5, 8, dsNormal, itMask), White);
}

TEST_F(ImageListStyles, StripsMapTheirColoursAndTakeTheTopLeftPixelAsMask) {
  // Three square images on a fuchsia ground: white, silver and grey blocks,
  // and one black block.
  TBitmap strip(36, 12);
  Fill(strip, TRect(0, 0, 36, 12), clFuchsia);
  Fill(strip, TRect(2, 2, 10, 10), 0xFFFFFF);
  Fill(strip, TRect(14, 2, 18, 10), 0xC0C0C0);
  Fill(strip, TRect(18, 2, 22, 10), 0x808080);
  Fill(strip, TRect(26, 2, 34, 10), 0x000000);
  List.LoadStrip(strip, -1, clDefault, true);
  EXPECT_EQ(List.Width(), 12);
  EXPECT_EQ(List.Height(), 12);
  EXPECT_EQ(List.Count(), 3);
  EXPECT_EQ(strip.Canvas()->Pixels(5, 5), White) << "the caller's strip is not changed";
  TColor window = static_cast<TColor>(GetSysColor(COLOR_WINDOW)), face = static_cast<TColor>(GetSysColor(COLOR_BTNFACE));
  TColor shadow = static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)), text = static_cast<TColor>(GetSysColor(COLOR_BTNTEXT));
  Fill(Target, TRect(0, 0, 24, 24), Blue);
  List.Draw(*Target.Canvas(), 0, 0, 0);
  EXPECT_EQ(Target.Canvas()->Pixels(5, 5), window);
  EXPECT_EQ(Target.Canvas()->Pixels(0, 0), Blue) << "the top left colour is transparent";
  List.Draw(*Target.Canvas(), 0, 0, 1);
  EXPECT_EQ(Target.Canvas()->Pixels(3, 5), face);
  EXPECT_EQ(Target.Canvas()->Pixels(7, 5), shadow);
  List.Draw(*Target.Canvas(), 0, 0, 2);
  EXPECT_EQ(Target.Canvas()->Pixels(5, 5), text);
}
