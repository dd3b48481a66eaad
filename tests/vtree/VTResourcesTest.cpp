// The tree's own bitmaps and cursor: strip layout, mask, the look of each
// kind and state, colour mapping on loading, and the header's cursor.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTPaintHelpers.h"
#include "vtree/VTResources.h"

namespace {

constexpr TColor Mask = 0xFF00FF;
constexpr TColor White = 0xFFFFFF, Silver = 0xC0C0C0, Grey = 0x808080, Black = 0;

// Pixel (x, y) of image index of a 16-high strip.
TColor At(TBitmap& strip, int index, int x, int y) { return BitmapPixel(strip, index * 16 + x, y); }

int CountColour(TBitmap& strip, int index, TColor colour) {
  int n = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      n += At(strip, index, x, y) == colour;
  return n;
}

} // namespace

TEST(VTResources, StripsHaveTheIndexLayoutAndAMaskInTheCorner) {
  struct TCase {
    const char* Name;
    int Width, Height;
  } cases[] = {
      {"VT_CHECK_LIGHT", 400, 16}, {"VT_CHECK_DARK", 400, 16}, {"VT_TICK_LIGHT", 400, 16}, {"VT_TICK_DARK", 400, 16},
      {"VT_FLAT", 400, 16},        {"VT_XP", 400, 16},         {"VT_UTILITIES", 144, 16},  {"VT_XPBUTTONPLUS", 9, 9},
      {"VT_XPBUTTONMINUS", 9, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto strip = VTResourceBitmap(c.Name);
    ASSERT_EQ(strip->Width(), c.Width);
    ASSERT_EQ(strip->Height(), c.Height);
    EXPECT_EQ(BitmapPixel(*strip, 0, 0), Mask);
    if (c.Height != 16 || c.Width != 400)
      continue;
    // Image 0 is empty; every other image shows something.
    EXPECT_EQ(CountColour(*strip, 0, Mask), 256);
    for (int i = 1; i <= 24; ++i)
      EXPECT_LT(CountColour(*strip, i, Mask), 200) << "image " << i;
  }
  EXPECT_THROW(VTResourceBitmap("VT_NO_SUCH"), EResNotFound);
}

TEST(VTResources, EachKindAndStateLooksAsNamed) {
  auto light = VTResourceBitmap("VT_CHECK_LIGHT"), dark = VTResourceBitmap("VT_CHECK_DARK");
  auto lightTick = VTResourceBitmap("VT_TICK_LIGHT"), flat = VTResourceBitmap("VT_FLAT");
  auto xp = VTResourceBitmap("VT_XP");
  // The face: white in the light kinds, silver in the dark ones; pressed
  // swaps them; disabled is silver.
  EXPECT_EQ(At(*light, 9, 4, 10), White);
  EXPECT_EQ(At(*dark, 9, 4, 10), Silver);
  EXPECT_EQ(At(*light, 11, 4, 10), Silver);
  EXPECT_EQ(At(*dark, 11, 4, 10), White);
  EXPECT_EQ(At(*light, 12, 4, 10), Silver);
  // A checked box has a mark an unchecked one has not; disabled it is grey.
  EXPECT_EQ(CountColour(*light, 9, Black), CountColour(*light, 13, Black) - 21);
  EXPECT_GT(CountColour(*light, 16, Grey), CountColour(*light, 12, Grey));
  // The tick is bolder than the check mark and reaches the frame's corner.
  EXPECT_GT(CountColour(*lightTick, 13, Black), CountColour(*light, 13, Black));
  EXPECT_EQ(At(*lightTick, 13, 13, 3), Black);
  EXPECT_NE(At(*light, 13, 13, 3), Black);
  // Mixed: a square in the middle; radio: a dot only when checked.
  EXPECT_EQ(At(*light, 17, 8, 8), Black);
  EXPECT_EQ(At(*light, 5, 8, 8), Black);
  EXPECT_EQ(At(*light, 1, 8, 8), White);
  EXPECT_EQ(At(*light, 1, 0, 0), Mask); // round: the corners stay clear
  // Hot frames are blue; flat frames are one grey line.
  EXPECT_GT(CountColour(*light, 10, 0xFF9933), 0);
  EXPECT_EQ(CountColour(*light, 9, 0xFF9933), 0);
  EXPECT_EQ(At(*flat, 9, 1, 8), Grey);
  EXPECT_EQ(At(*flat, 9, 2, 8), White);
  // The buttons: raised, sunken when pressed, with three dots.
  EXPECT_EQ(At(*light, 21, 1, 1), White);
  EXPECT_EQ(At(*light, 23, 1, 1), Black);
  EXPECT_EQ(At(*light, 21, 3, 9), Black);
  // XP: its own colours, not the system's: a green mark, a blue frame.
  EXPECT_GT(CountColour(*xp, 13, RGB(33, 161, 33)), 10);
  EXPECT_EQ(At(*xp, 13, 1, 8), TColor(RGB(28, 81, 128)));
  // The mapped kinds use only the four mapped colours, the hot blue and the
  // mask, so they follow the system's colours.
  for (auto* strip : {light.get(), dark.get(), lightTick.get(), flat.get()}) {
    std::set<TColor> colours;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 400; ++x)
        colours.insert(BitmapPixel(*strip, x, y));
    for (TColor c : colours)
      EXPECT_TRUE(c == White || c == Silver || c == Grey || c == Black || c == Mask || c == 0xFF9933) << std::hex << c;
  }
  // The shaded buttons differ by the bar of the plus only.
  auto plus = VTResourceBitmap("VT_XPBUTTONPLUS"), minus = VTResourceBitmap("VT_XPBUTTONMINUS");
  EXPECT_EQ(BitmapPixel(*plus, 4, 2), Black);
  EXPECT_NE(BitmapPixel(*minus, 4, 2), Black);
  EXPECT_EQ(BitmapPixel(*plus, 2, 4), Black);
  EXPECT_EQ(BitmapPixel(*minus, 2, 4), Black);

  // A picture of every strip, twice the size, for a person to look at.
  TBitmap sheet(800, 7 * 34 + 20);
  HDC dc = sheet.Canvas()->Handle();
  RECT all{0, 0, sheet.Width(), sheet.Height()};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  int y = 0;
  for (const char* name : {"VT_CHECK_LIGHT", "VT_CHECK_DARK", "VT_TICK_LIGHT", "VT_TICK_DARK", "VT_FLAT", "VT_XP",
                           "VT_UTILITIES"}) {
    auto strip = VTResourceBitmap(name);
    StretchBlt(dc, 0, y, strip->Width() * 2, 32, strip->Canvas()->Handle(), 0, 0, strip->Width(), 16, SRCCOPY);
    y += 34;
  }
  StretchBlt(dc, 0, y, 36, 36, plus->Canvas()->Handle(), 0, 0, 9, 9, SRCCOPY);
  StretchBlt(dc, 40, y, 36, 36, minus->Canvas()->Handle(), 0, 0, 9, 9, SRCCOPY);
  SaveTestArtifact(sheet, "vtree-check-strips");
}

TEST(VTResources, TheUtilityImagesAreTheDropMarksSortGlyphsAndHotBar) {
  auto strip = VTResourceBitmap("VT_UTILITIES");
  // Shown pixels per row of an image.
  auto rowWidth = [&](int index, int y) {
    int n = 0;
    for (int x = 0; x < 16; ++x) n += At(*strip, index, x, y) != Mask;
    return n;
  };
  // Drop marks: round buttons (clear corners) whose white triangle points
  // to their side: its tip nearer that side than its base.
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(At(*strip, index, 0, 0), Mask);
    EXPECT_GT(CountColour(*strip, index, White), 8);
    int tipX = -1, baseX = -1;
    for (int x = 0; x < 16; ++x) {
      int whites = 0;
      for (int y = 0; y < 16; ++y) whites += At(*strip, index, x, y) == White;
      if (whites == 1 && tipX < 0) tipX = x;
      if (whites > 1) baseX = x;
    }
    ASSERT_GE(tipX, 0);
    if (index == 0)
      EXPECT_LT(tipX, baseX);
    else
      EXPECT_GT(tipX, baseX); // the last column with two or more is left of the tip
  }
  // Sort glyphs: 2 and 4 point down (wide at the top), 3 and 5 up; the
  // raised ones are edges of shadow and light, the flat ones grey fills.
  struct TTriangle {
    int index;
    bool down, raised;
  } triangles[] = {{2, true, true}, {3, false, true}, {4, true, false}, {5, false, false}};
  for (const TTriangle& t : triangles) {
    SCOPED_TRACE(t.index);
    int top = 0, bottom = 15;
    while (top < 16 && rowWidth(t.index, top) == 0) ++top;
    while (bottom >= 0 && rowWidth(t.index, bottom) == 0) --bottom;
    ASSERT_LT(top, bottom);
    EXPECT_EQ(rowWidth(t.index, t.down ? top : bottom), 8);
    EXPECT_EQ(rowWidth(t.index, t.down ? bottom : top), 2);
    EXPECT_EQ(CountColour(*strip, t.index, White) > 0, t.raised);
    EXPECT_EQ(CountColour(*strip, t.index, Grey) + CountColour(*strip, t.index, White) +
                  CountColour(*strip, t.index, Mask),
              256);
    if (t.raised) // the inside shows the face below
      EXPECT_EQ(At(*strip, t.index, 7, t.down ? top + 1 : bottom - 1), Mask);
    else
      EXPECT_EQ(At(*strip, t.index, 7, t.down ? top + 1 : bottom - 1), Grey);
  }
  // The hot bar: three rows of its own colours (not mapped), nothing below;
  // the ends round their outer corners.
  for (int index : {6, 7, 8}) {
    SCOPED_TRACE(index);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(rowWidth(index, y), y < 3 ? (index == 7 || y == 1 ? 16 : 15) : 0) << y;
    TColor mid = At(*strip, index, 8, 1);
    EXPECT_TRUE(mid != White && mid != Silver && mid != Grey && mid != Black);
    EXPECT_GT(GetRValue(mid), GetBValue(mid) + 100) << "orange";
  }
  EXPECT_EQ(At(*strip, 6, 0, 0), Mask);
  EXPECT_EQ(At(*strip, 8, 15, 0), Mask);
}

TEST(VTResources, LoadedStripsFollowTheSystemColoursAndAreMasked) {
  TCustomImageList list(nullptr, 16, 16);
  LoadCheckBitmapStrip(list, "VT_CHECK_DARK", true);
  ASSERT_EQ(list.Count(), 25);
  EXPECT_EQ(list.Width(), 16);
  EXPECT_EQ(list.Height(), 16);
  TBitmap target(16, 16);
  HDC dc = target.Canvas()->Handle();
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{0, 0, 16, 16};
  FillRect(dc, &r, red);
  DeleteObject(red);
  list.Draw(*target.Canvas(), 0, 0, 9);
  EXPECT_EQ(BitmapPixel(target, 0, 0), TColor(RGB(255, 0, 0))) << "the mask shows what is below";
  EXPECT_EQ(BitmapPixel(target, 4, 10), TColor(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(BitmapPixel(target, 1, 8), TColor(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(BitmapPixel(target, 2, 8), TColor(GetSysColor(COLOR_BTNTEXT)));
  // The shared lists: one per kind, the strips for the built-in kinds.
  EXPECT_EQ(VTSharedCheckImages(ckDarkTick)->Count(), 25);
  EXPECT_NE(VTSharedCheckImages(ckDarkTick), VTSharedCheckImages(ckLightTick));
  EXPECT_EQ(VTSharedCheckImages(ckCustom), nullptr);
  EXPECT_EQ(VTUtilityImages()->Count(), 9);
}

TEST(VTResources, TheHeaderSplitCursorIsTheScreensCursor100) {
  TBaseVTree tree(nullptr);
  HCURSOR cursor = VTHeaderSplitCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(Screen->Cursors(crVTHeaderSplit), cursor);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 15u);
  EXPECT_EQ(info.yHotspot, 15u);
  if (info.hbmMask)
    DeleteObject(info.hbmMask);
  if (info.hbmColor)
    DeleteObject(info.hbmColor);
}
