// The header of a themed tree: its buttons are the system's header items in
// the normal, hot and pressed states, and the strip right of the last button
// is the theme's right-hand item; a hot caption keeps the font's colour.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTResources.h"
#include "vtree/VTStringTree.h"

#include <uxtheme.h>
#include <vssym32.h>

namespace {

class VTHeaderTheme : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Tree = new TVStringTree(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(0, 0, 320, 150);
    TVTHeader* h = Tree->Header();
    for (int width : Widths)
      h->Columns()->AppendColumn()->SetWidth(width);
    h->SetHeight(20);
    h->SetStyle(hsPlates);
    h->SetOptions(hoVisible | hoHotTrack);
    Tree->SetRootNodeCount(3);
    Tree->HandleNeeded();
  }

  void SetThemed(bool themed) {
    auto* o = Tree->TreeOptions();
    o->SetPaintOptions(themed ? o->PaintOptions() | toThemeAware : o->PaintOptions() & ~toThemeAware);
  }

  std::unique_ptr<TBitmap> HeaderPicture() { return ::HeaderPicture(*Tree); }

  // The header as the system's header theme paints it, straight through
  // the theme library: the right-hand item across, then each button.
  std::unique_ptr<TBitmap> ThemePicture(int hot, int pressed) {
    TRect r = Tree->HeaderRect();
    auto picture = std::make_unique<TBitmap>(r.Right, r.Bottom);
    picture->SetPixelFormat(pf32bit);
    HDC dc = picture->Canvas()->Handle();
    const TUxThemeApi& ux = UxThemeApi();
    HTHEME theme = ux.OpenThemeData(Tree->Handle(), L"HEADER");
    EXPECT_NE(theme, nullptr);
    if (!theme)
      return picture;
    RECT all{r.Left, r.Top, r.Right, r.Bottom};
    ux.DrawThemeBackground(theme, dc, HP_HEADERITEMRIGHT, HIRS_NORMAL, &all, nullptr);
    int x = r.Left;
    for (int i = 0; i < 3; ++i) {
      RECT button{x, r.Top, x + Widths[i], r.Bottom};
      int state = i == pressed ? HIS_PRESSED : i == hot ? HIS_HOT : HIS_NORMAL;
      ux.DrawThemeBackground(theme, dc, HP_HEADERITEM, state, &button, nullptr);
      x += Widths[i];
    }
    ux.CloseThemeData(theme);
    return picture;
  }

  TVStringTree* Tree = nullptr;
  const int Widths[3] = {100, 120, 60};
};

TEST_F(VTHeaderTheme, ButtonsAreTheThemesHeaderItemsInTheirStates) {
  if (!ThemeServices()->ThemesEnabled())
    GTEST_SKIP() << "the system has visual styles off";
  SetThemed(true);
  ASSERT_TRUE(Tree->TreeStates() & tsUseThemes);
  TVTreeColumns* columns = Tree->Header()->Columns();
  struct TCase {
    int hot, pressed;
    const char* name;
  } cases[] = {
      {-1, -1, "vtree-header-themed"},
      {1, -1, "vtree-header-themed-hot"},
      {-1, 2, "vtree-header-themed-pressed"},
      {0, 0, nullptr}, // pressed wins over hot
  };
  for (const TCase& c : cases) {
    columns->HoverColumn = c.hot;
    columns->PressedColumn = c.pressed;
    auto shot = HeaderPicture();
    auto want = ThemePicture(c.hot, c.pressed);
    EXPECT_EQ(DifferentPixels(*shot, *want), 0) << "hot " << c.hot << ", pressed " << c.pressed;
    if (c.name)
      SaveTestArtifact(*shot, c.name);
  }
  columns->HoverColumn = columns->PressedColumn = -1;

  // Without the theme the same header has the plate look of its style.
  SetThemed(false);
  ASSERT_FALSE(Tree->TreeStates() & tsUseThemes);
  auto plain = HeaderPicture();
  auto themedWant = ThemePicture(-1, -1);
  EXPECT_GT(DifferentPixels(*plain, *themedWant), 0);
  TColor face = TColor(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(BitmapPixel(*plain, Widths[0] / 2, 10), face);
}

// The hot colour is the classic look's: over a theme the caption of a hot
// button stays in the header font's colour.
TEST_F(VTHeaderTheme, AHotCaptionTakesTheHotColourOnlyWithoutTheTheme) {
  const TColor hotColour = TColor(0x00C000);
  Tree->SetColor(ciHeaderHotColor, hotColour);
  Tree->Header()->Columns()->GetColumn(0)->SetText(L"WWWW");
  Tree->Header()->Columns()->HoverColumn = 0;
  TRect first{0, 0, Widths[0], 20};
  struct TCase {
    bool themed;
    bool expectHotColour;
  } cases[] = {{false, true}, {true, false}};
  for (const TCase& c : cases) {
    if (c.themed && !ThemeServices()->ThemesEnabled())
      continue;
    SetThemed(c.themed);
    auto shot = HeaderPicture();
    int hotPixels = CountColour(*shot, first, hotColour);
    int fontPixels = CountColour(*shot, first, ColorToRGB(Tree->Header()->Font()->Color()));
    if (c.expectHotColour) {
      EXPECT_GT(hotPixels, 10) << "classic";
    } else {
      EXPECT_EQ(hotPixels, 0) << "themed";
      EXPECT_GT(fontPixels, 10) << "themed";
    }
  }
}

// What the loaded utility strip shows for a strip pixel: the mask lets the
// button through, the four mapped colours follow the system's.
TColor ShownColour(TColor strip, TColor below) {
  switch (strip) {
  case 0xFF00FF: return below;
  case 0xFFFFFF: return TColor(GetSysColor(COLOR_WINDOW));
  case 0xC0C0C0: return TColor(GetSysColor(COLOR_BTNFACE));
  case 0x808080: return TColor(GetSysColor(COLOR_BTNSHADOW));
  case 0x000000: return TColor(GetSysColor(COLOR_BTNTEXT));
  default: return strip;
  }
}

// Pixels of shot that differ from plain with strip image drawn over it at
// (gx, gy); shown counts the image's own pixels.
int WrongOverlay(TBitmap& shot, TBitmap& plain, TBitmap& strip, int image, int gx, int gy, int& shown) {
  int wrong = 0;
  shown = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      TColor want = BitmapPixel(plain, x, y);
      if (x >= gx && x < gx + 16 && y >= gy && y < gy + 16) {
        TColor s = BitmapPixel(strip, image * 16 + x - gx, y - gy);
        want = ShownColour(s, want);
        shown += s != 0xFF00FF;
      }
      wrong += BitmapPixel(shot, x, y) != want;
    }
  return wrong;
}

// While a column is dragged, the drop target shows a round button at the
// side the column will go: left before it, right after it.
TEST_F(VTHeaderTheme, DropMarksAreTheRoundUtilityButtonsAtTheSideOfTheDrop) {
  SetThemed(false);
  auto strip = VTResourceBitmap("VT_UTILITIES");
  TVTreeColumns* columns = Tree->Header()->Columns();
  auto plain = HeaderPicture();
  columns->DraggedColumn = 0;
  columns->DropColumn = 1;
  // Column 1 spans 100 .. 220; less its 2-pixel edge it is 102 .. 218 by
  // 2 .. 18, and the 16-pixel glyph sits at the middle of that height.
  struct TCase {
    bool before;
    int image, x;
  } cases[] = {{true, 0, 102}, {false, 1, 218 - 16}};
  const TRect hr = Tree->HeaderRect(); // inside the window's border
  for (const TCase& c : cases) {
    columns->DropBeforeTarget = c.before;
    auto shot = HeaderPicture();
    int shown = 0;
    EXPECT_EQ(WrongOverlay(*shot, *plain, *strip, c.image, hr.Left + c.x, hr.Top + 2, shown), 0)
        << "before " << c.before;
    EXPECT_GT(shown, 100);
    if (!c.before)
      SaveTestArtifact(*shot, "vtree-header-drop-mark-right");
  }
  // The dragged column itself never shows one.
  columns->DropColumn = 0;
  EXPECT_EQ(DifferentPixels(*HeaderPicture(), *plain), 0);
  columns->DraggedColumn = columns->DropColumn = -1;
}

// A sort column without caption or image shows the glyph alone, centred in
// the button less its 2-pixel edge: raised triangles in the classic look,
// flat grey ones over a theme, pointing up for ascending.
TEST_F(VTHeaderTheme, SortGlyphsAreTheUtilityImagesOfTheLookAndDirection) {
  auto strip = VTResourceBitmap("VT_UTILITIES");
  TVTHeader* h = Tree->Header();
  h->SetOptions(hoVisible | hoShowSortGlyphs);
  const int column = 1, left = Widths[0];
  // The glyph's top left, worked out from the button: 120 x 20 shrunk by 2.
  // The header sits inside the window's border.
  const TRect hr = Tree->HeaderRect();
  const int gx = hr.Left + left + 2 + (Widths[column] - 4 - 16) / 2, gy = hr.Top + 2 + (20 - 4 - 16) / 2;
  struct TCase {
    bool themed;
    TSortDirection direction;
    int image;
    const char* name;
  } cases[] = {
      {false, sdAscending, 3, "vtree-header-sort-up"},
      {false, sdDescending, 2, "vtree-header-sort-down"},
      {true, sdAscending, 5, "vtree-header-sort-up-themed"},
      {true, sdDescending, 4, "vtree-header-sort-down-themed"},
  };
  for (const TCase& c : cases) {
    if (c.themed && !ThemeServices()->ThemesEnabled())
      continue;
    SCOPED_TRACE(c.name);
    SetThemed(c.themed);
    ASSERT_EQ((Tree->TreeStates() & tsUseThemes) != 0, c.themed);
    h->SetSortColumn(-1);
    auto plain = HeaderPicture();
    h->SetSortColumn(column);
    h->SetSortDirection(c.direction);
    auto shot = HeaderPicture();
    int shown = 0;
    EXPECT_EQ(WrongOverlay(*shot, *plain, *strip, c.image, gx, gy, shown), 0);
    EXPECT_GT(shown, 10);
    SaveTestArtifact(*shot, c.name);
  }
}

// The hand-drawn flat look marks a hot button with an orange bar along its
// bottom made of the strip's bar pieces: both ends and middles in a wide
// button; the right end over half a left end in a narrow one.
TEST_F(VTHeaderTheme, AHotFlatButtonHasTheBarOfTheUtilityPieces) {
  SetThemed(false);
  auto strip = VTResourceBitmap("VT_UTILITIES");
  TVTHeader* h = Tree->Header();
  h->SetStyle(hsXPStyle);
  TVTreeColumns* columns = h->Columns();
  columns->GetColumn(2)->SetWidth(30);
  // The bar a person expects in a button [l, r), computed piece by piece.
  auto wantBar = [&](int l, int r, int x, int row) -> TColor {
    TColor got = 0xFF00FF;
    auto piece = [&](int at, int width, int image) {
      if (x >= at && x < at + width)
        got = BitmapPixel(*strip, image * 16 + x - at, row) != 0xFF00FF ? BitmapPixel(*strip, image * 16 + x - at, row)
                                                                        : got;
    };
    if (r - l > 32) {
      piece(l, 16, 6);
      for (int m = l + 16; m + 16 < r || m == l + 16; m += 16)
        piece(m, 16, 7);
      piece(r - 16, 16, 8);
    } else {
      piece(r - 16, 16, 8);
      piece(l, (r - l) / 2, 6);
    }
    return got;
  };
  struct TCase {
    int column, l, r;
  } cases[] = {{0, 0, 100}, {2, 220, 250}};
  const TRect hr = Tree->HeaderRect(); // inside the window's border
  for (const TCase& c : cases) {
    columns->HoverColumn = c.column;
    auto shot = HeaderPicture();
    int wrong = 0, orange = 0;
    for (int row = 0; row < 3; ++row)
      for (int x = c.l; x < c.r; ++x) {
        TColor bar = wantBar(c.l, c.r, x, row);
        if (bar == 0xFF00FF)
          continue; // the rounded corners show the hot face
        ++orange;
        wrong += BitmapPixel(*shot, hr.Left + x, hr.Bottom - 3 + row) != bar;
      }
    EXPECT_GT(orange, (c.r - c.l) * 3 - 8) << "column " << c.column;
    EXPECT_EQ(wrong, 0) << "column " << c.column;
    // Above the bar the hot face.
    EXPECT_EQ(BitmapPixel(*shot, hr.Left + c.l + 8, hr.Top + 8), TColor(0xF3F8FA)) << "column " << c.column;
    if (c.column == 0)
      SaveTestArtifact(*shot, "vtree-header-xp-hot");
  }
  columns->HoverColumn = -1;
}

} // namespace
