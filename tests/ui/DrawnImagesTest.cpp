// Images drawn in code and added to an image list in one strip.
#include <gtest/gtest.h>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"
#include "tests/GuiTesting.h"
#include "ui/common/DrawnImages.h"

namespace {

constexpr TColor Mask = 0xFF00FF;
constexpr TColor Ground = 0x55AA00;

// Image i: a square of its own colour, size and place over the mask colour.
TRect SquareOf(int i) { return TRect(i % 4, i / 2, i % 4 + 3 + i, i / 2 + 3 + i); }
TColor ColourOf(int i) { return RGBColor(20 * i + 5, 200 - 15 * i, 9 * i); }

void DrawSquare(TBitmap& bitmap, int i) {
  TCanvas& c = *bitmap.Canvas();
  c.Brush()->SetColor(Mask);
  c.FillRect(TRect(0, 0, bitmap.Width(), bitmap.Height()));
  c.Brush()->SetColor(ColourOf(i));
  c.FillRect(SquareOf(i));
}

} // namespace

TEST(DrawnImages, EachImageIsTheOneDrawnForItsIndexWithTheMaskLeftTransparent) {
  struct TCase {
    int Size, First, Then;
  } const cases[] = {
      {16, 5, 3}, // the toolbars' size, a second strip after the first
      {12, 7, 1}, // the tabs' colour squares; a strip of one
      {16, 0, 2}, // nothing added, then a strip into the empty list
  };
  for (const TCase& c : cases) {
    TImageList list(nullptr, c.Size, c.Size);
    AddDrawnImages(list, c.First, Mask, DrawSquare);
    ASSERT_EQ(c.First, list.Count()) << c.Size;
    // The second strip's images follow the first's, drawn with indexes from 0.
    AddDrawnImages(list, c.Then, Mask, [&c](TBitmap& bitmap, int i) { DrawSquare(bitmap, c.First + i); });
    ASSERT_EQ(c.First + c.Then, list.Count()) << c.Size;
    for (int i = 0; i < list.Count(); ++i) {
      TBitmap target(c.Size, c.Size, pf32bit);
      target.Canvas()->Brush()->SetColor(Ground);
      target.Canvas()->FillRect(TRect(0, 0, c.Size, c.Size));
      list.Draw(*target.Canvas(), 0, 0, i, dsTransparent, itImage, true);
      GdiFlush();
      const TRect square = SquareOf(i);
      int wrong = 0;
      for (int y = 0; y < c.Size; ++y)
        for (int x = 0; x < c.Size; ++x) {
          const bool inside = x >= square.Left && x < square.Right && y >= square.Top && y < square.Bottom;
          if (BitmapPixel(target, x, y) != (inside ? ColourOf(i) : Ground)) ++wrong;
        }
      EXPECT_EQ(0, wrong) << "size " << c.Size << ", image " << i;
    }
  }
}
