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

} // namespace
