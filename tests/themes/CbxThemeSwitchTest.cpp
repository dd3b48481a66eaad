// The program's themes together: registered at start-up, and switched among
// while a toolbar is shown, each painting a checked button its own way and
// none keeping GDI objects.
#include <gtest/gtest.h>

#include "platform/rtl/Units.h"
#include "commandbars/CbToolbar.h"
#include "tests/themes/CbxTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxFlatTheme.h"
#include "themes/CbxStripesTheme.h"
#include "themes/CbxVazerizTheme.h"
#include "themes/RegisterUnits.h"

using namespace cbxtest;

TEST(ThemesUnits, ProgramThemesAreRegisteredAtStart) {
  TUnitRegistry units;
  themes::RegisterUnits(units);
  units.InitializeAll();
  struct Case {
    const char* Name;
    const char* ClassName;
  } cases[] = {{"Default", "TCbxDefaultTheme"}, {"flatlx", "TCbxFlatLXTheme"}, {"NewFlatLX", "TCbxNewFlatLXTheme"},
               {"StripesLX", "TCbxStripesLXTheme"}, {"VazerizUD", "TCbxVazerizUDTheme"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(IsThemeRegistered(c.Name)) << c.Name;
    TCbxTheme* theme = AcquireTheme(c.Name);
    ASSERT_NE(theme, nullptr);
    EXPECT_STREQ(theme->ClassName(), c.ClassName);
    ReleaseTheme(theme);
  }
  units.FinalizeAll();
}

namespace {
class CbxThemeCycle : public TCbxItemTest {};
} // namespace

TEST_F(CbxThemeCycle, SwitchingRepaintsInEachThemeAndKeepsGdiObjects) {
  if (!IsThemeRegistered("FlatLX")) RegisterTheme("FlatLX", MakeFlatLXTheme);
  if (!IsThemeRegistered("NewFlatLX")) RegisterTheme("NewFlatLX", MakeNewFlatLXTheme);
  if (!IsThemeRegistered("StripesLX")) RegisterTheme("StripesLX", MakeStripesLXTheme);
  if (!IsThemeRegistered("VazerizUD")) RegisterTheme("VazerizUD", MakeVazerizUDTheme);
  ViewType = 0x1001;
  auto* item = Add("Bold", false);
  item->SetChecked(true);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TCbItemViewer* viewer = view.Find(item);
  int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
  TBitmap cell(w, h, pf32bit);
  const char* names[] = {"FlatLX", "NewFlatLX", "StripesLX", "VazerizUD", "Default"};
  // The corner and the inside of a checked button, as each theme's own
  // table says: the flat themes' checked row, the stripes theme's cut
  // corner and shadow edge over a halftone of the window and the
  // highlight, the gradient theme's cut corner over a frame in the button
  // shadow whose lower right is half the shadow and half the face, the
  // default theme's sunken edge over a dither of the face
  // and the highlight.
  auto paintAndProbe = [&](const char* name) {
    FillRectColor(cell.Canvas()->Handle(), TRect{0, 0, w, h}, kMarker);
    PaintCell(cell, viewer, 0, w, h, false, false);
    TColor corner = BitmapPixel(cell, 0, 0), inside = BitmapPixel(cell, 2, h - 3);
    if (auto* flat = dynamic_cast<TCbxFlatSchemeTheme*>(CurrentTheme)) {
      EXPECT_EQ(corner, flat->ButtonStateColors[2][2]) << name;
      EXPECT_EQ(inside, flat->ButtonStateColors[2][0]) << name;
    } else if (dynamic_cast<TCbxStripesLXTheme*>(CurrentTheme)) {
      EXPECT_EQ(corner, kMarker) << name;
      EXPECT_EQ(BitmapPixel(cell, 2, 0), Sys(COLOR_BTNSHADOW)) << name;
      EXPECT_TRUE(inside == Sys(COLOR_WINDOW) || inside == Sys(COLOR_BTNHIGHLIGHT)) << name;
    } else if (dynamic_cast<TCbxVazerizUDTheme*>(CurrentTheme)) {
      TColor s = Sys(COLOR_BTNSHADOW), f = Sys(COLOR_BTNFACE), half = 0;
      for (int shift : {0, 8, 16}) half |= ((((s >> shift) & 0xFF) + ((f >> shift) & 0xFF) + 1) / 2) << shift;
      EXPECT_EQ(corner, kMarker) << name;
      EXPECT_EQ(BitmapPixel(cell, w / 2, 0), s) << name;
      EXPECT_EQ(BitmapPixel(cell, w - 1, h / 2), half) << name;
    } else {
      EXPECT_EQ(corner, Sys(COLOR_BTNSHADOW)) << name;
      EXPECT_TRUE(inside == Sys(COLOR_BTNFACE) || inside == Sys(COLOR_BTNHIGHLIGHT)) << name;
    }
  };
  for (const char* n : names) {
    SelectTheme(n);
    EXPECT_EQ(CurrentTheme->Name(), n);
    paintAndProbe(n);
  }
  int before = GdiObjectCount();
  for (int cycle = 0; cycle < 100; ++cycle)
    for (const char* n : names) {
      SelectTheme(n);
      PaintCell(cell, viewer, 0, w, h, false, false);
    }
  EXPECT_EQ(GdiObjectCount(), before);
  for (const char* n : names) {
    SelectTheme(n);
    paintAndProbe(n);
  }
}

namespace {
class CbxPlainToolbarOnThemedDock : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    if (!IsThemeRegistered("StripesLX")) RegisterTheme("StripesLX", MakeStripesLXTheme);
    if (!IsThemeRegistered("VazerizUD")) RegisterTheme("VazerizUD", MakeVazerizUDTheme);
    CreateThemeNexus("StripesLX");
    Form->SetClientWidth(200);
    Form->SetClientHeight(300);
  }
  void TearDown() override {
    TGuiTest::TearDown();
    FreeThemeNexus();
  }
};
} // namespace

TEST_F(CbxPlainToolbarOnThemedDock, ItemsAreLaidOutAgainWithTheNewThemesSizes) {
  // A toolbar of the command bars themselves (it follows no theme change)
  // holding themed items, docked upright on a themed dock.
  auto* dock = new TCbxDock(Form);
  dock->SetPosition(dpLeft);
  dock->SetParent(Form);
  auto* bar = new TCbToolbar(Form);
  auto* first = new TCbxItem(Form);
  first->SetCaption("A");
  auto* separator = new TCbxSeparatorItem(Form);
  auto* last = new TCbxItem(Form);
  last->SetCaption("1");
  for (TCbCustomItem* item : {static_cast<TCbCustomItem*>(first), static_cast<TCbCustomItem*>(separator),
                              static_cast<TCbCustomItem*>(last)})
    bar->Items()->Add(item);
  bar->SetCurrentDock(dock);
  Form->Show();
  TCbView* view = bar->View();
  view->EnsureLayout();
  // The two themes draw toolbar separators of different thickness, so the
  // button after it moves when the theme changes.
  ASSERT_EQ(CurrentTheme->GetMetricInt(50), 6);
  const int start = view->Find(separator)->BoundsRect.Top;
  EXPECT_EQ(view->Find(last)->BoundsRect.Top, start + 6);
  SelectTheme("VazerizUD");
  ASSERT_EQ(CurrentTheme->GetMetricInt(50), 5);
  EXPECT_EQ(view->Find(separator)->BoundsRect.Top, start);
  EXPECT_EQ(view->Find(separator)->BoundsRect.Height(), 5);
  EXPECT_EQ(view->Find(last)->BoundsRect.Top, start + 5);
  SelectTheme("StripesLX");
  EXPECT_EQ(view->Find(last)->BoundsRect.Top, start + 6);
}

// The same toolbar where no themed dock lays it out: floating in its own
// frame, and on a dock of the command bars themselves.
TEST_F(CbxPlainToolbarOnThemedDock, FloatingOrOnAPlainDockItIsLaidOutAgainToo) {
  auto* plainDock = new TCbDock(Form);
  plainDock->SetPosition(dpLeft);
  plainDock->SetParent(Form);
  Form->Show();
  struct TCase {
    const char* Name;
    bool Floating;
  } cases[] = {{"on a plain dock", false}, {"floating", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* bar = new TCbToolbar(Form);
    auto* separator = new TCbxSeparatorItem(Form);
    auto* last = new TCbxItem(Form);
    last->SetCaption("1");
    auto* first = new TCbxItem(Form);
    first->SetCaption("A");
    bar->Items()->Add(first);
    bar->Items()->Add(separator);
    bar->Items()->Add(last);
    if (c.Floating) {
      bar->SetParent(Form);
      bar->SetFloating(true);
    } else {
      bar->SetCurrentDock(plainDock);
    }
    ASSERT_EQ(bar->IsFloating(), c.Floating);
    TCbView* view = bar->View();
    view->EnsureLayout();
    // Along the bar: down an upright one, across a level one.
    auto along = [view](const TRect& r) { return view->Orientation == axVertical ? r.Top : r.Left; };
    ASSERT_EQ(CurrentTheme->GetMetricInt(50), 6);
    const int start = along(view->Find(separator)->BoundsRect);
    EXPECT_EQ(along(view->Find(last)->BoundsRect), start + 6);
    SelectTheme("VazerizUD");
    EXPECT_EQ(along(view->Find(last)->BoundsRect), start + 5) << "the thinner separator of the new theme";
    SelectTheme("StripesLX");
    EXPECT_EQ(along(view->Find(last)->BoundsRect), start + 6);
  }
}
