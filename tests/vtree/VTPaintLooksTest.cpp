// How the area behind and below the rows looks: the tiled background
// picture with its offsets, column colours and full vertical grid lines
// below the rows, the rubber band (blended or dotted) and rounded selection
// marks in their border colour. Each compared with a plain computation.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/SystemApi.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTResources.h"

#include <uxtheme.h>
#include <vssym32.h>

namespace {

class VTPaintLooks : public TGuiTest {
protected:
  TBaseVTree* NewTree(int rows, int width = 200, int height = 150) {
    auto* tree = new TBaseVTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, width, height);
    tree->SetRootNodeCount(uint32_t(rows));
    return tree;
  }
};

TColor Rgb(int r, int g, int b) { return TColor(RGB(r, g, b)); }

// A small picture whose every pixel differs: (x, y) -> (40 x, 50 y, 200).
std::unique_ptr<TBitmap> Tile() {
  auto tile = std::make_unique<TBitmap>(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      SetPixelV(tile->Canvas()->Handle(), x, y, RGB(x * 40, y * 50, 200));
  return tile;
}

// Channel by channel toward c by a of 256, as the blend is defined.
TColor Toward(TColor d, TColor c, int a) {
  auto ch = [&](int shift) { return ((((d >> shift) & 0xFF) * (256 - a) + ((c >> shift) & 0xFF) * a) / 256) << shift; };
  return TColor(ch(0) | ch(8) | ch(16));
}

} // namespace

TEST_F(VTPaintLooks, TheBackgroundIsTiledFromTheWindowsCornerBehindAndBelowTheRows) {
  TBaseVTree* tree = NewTree(20);
  auto tile = Tile();
  TPicture picture;
  picture.SetBitmap(tile.get());
  tree->SetBackground(picture);
  tree->SetBackgroundOffset(0, 3);
  tree->SetBackgroundOffset(1, 2);
  // Without toShowBackground the picture is not used.
  auto plain = PaintControlToBitmap(tree);
  EXPECT_EQ(BitmapPixel(*plain, 120, 40), TColor(GetSysColor(COLOR_WINDOW)));
  tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() | toShowBackground);
  for (int scroll : {0, -25}) {
    SCOPED_TRACE(scroll);
    tree->SetOffsetY(scroll);
    if (scroll) {
      ASSERT_EQ(tree->OffsetY(), scroll);
    }
    auto shot = PaintControlToBitmap(tree);
    int wrong = 0;
    for (int y = 0; y < tree->ClientHeight(); ++y)
      for (int x = 60; x < tree->ClientWidth(); x += 3) {
        TColor want = Rgb(((x + 3) % 7) * 40, ((y + 2) % 5) * 50, 200);
        wrong += BitmapPixel(*shot, x, y) != want;
      }
    EXPECT_EQ(wrong, 0);
    if (scroll)
      SaveTestArtifact(*shot, "vtree-background");
  }
  // Below the rows as well: a short tree.
  tree->SetRootNodeCount(2);
  auto shortTree = PaintControlToBitmap(tree);
  int y = 2 * int(tree->DefaultNodeHeight()) + 10;
  EXPECT_EQ(BitmapPixel(*shortTree, 10, y), Rgb(((10 + 3) % 7) * 40, ((y + 2) % 5) * 50, 200));
}

TEST_F(VTPaintLooks, ColumnColoursAndFullGridLinesContinueBelowTheRows) {
  TBaseVTree* tree = NewTree(2);
  TVTreeColumns* columns = tree->Header()->Columns();
  TColor colours[3] = {Rgb(255, 200, 200), Rgb(200, 255, 200), clNone};
  int widths[3] = {60, 70, 50};
  for (int i = 0; i < 3; ++i) {
    TVTreeColumn* c = columns->AppendColumn();
    c->SetWidth(widths[i]);
    if (colours[i] != clNone) {
      c->SetOptions(c->Options() & ~coParentColor);
      c->SetColor(colours[i]);
    }
  }
  // The last keeps its default width; it still comes after the others.
  EXPECT_EQ(columns->GetColumn(2)->Width(), 50);
  EXPECT_EQ(columns->GetColumn(2)->LeftOffset(), 130);
  tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() | toShowVertGridLines |
                                       toFullVertGridLines);
  TColor window = TColor(GetSysColor(COLOR_WINDOW)), grid = ColorToRGB(tree->Colors().GridLineColor);
  int below = 2 * int(tree->DefaultNodeHeight()) + 20;
  auto gridDots = [&](TBitmap& b, int x) {
    int n = 0;
    for (int y = below; y < b.Height(); ++y)
      n += BitmapPixel(b, x, y) == grid;
    return n;
  };
  auto shot = PaintControlToBitmap(tree);
  SaveTestArtifact(*shot, "vtree-column-colours");
  EXPECT_EQ(BitmapPixel(*shot, 30, below), colours[0]);
  EXPECT_EQ(BitmapPixel(*shot, 100, below), colours[1]);
  EXPECT_EQ(BitmapPixel(*shot, 150, below), window); // the tree's colour
  EXPECT_EQ(BitmapPixel(*shot, 190, below), window); // right of the columns
  // Dotted lines at each column's last pixel column, every other pixel.
  int height = shot->Height() - below;
  for (int x : {59, 129, 179}) {
    EXPECT_GE(gridDots(*shot, x), height / 2 - 1) << x;
    EXPECT_LE(gridDots(*shot, x), height / 2 + 1) << x;
  }
  EXPECT_EQ(gridDots(*shot, 58), 0);
  // Without toFullVertGridLines the lines stop with the rows.
  tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() & ~toFullVertGridLines);
  auto rowsOnly = PaintControlToBitmap(tree);
  EXPECT_EQ(gridDots(*rowsOnly, 59), 0);
  EXPECT_EQ(BitmapPixel(*rowsOnly, 59, below), colours[0]);
  EXPECT_GT(BitmapPixel(*rowsOnly, 59, 1) == grid || BitmapPixel(*rowsOnly, 59, 2) == grid, 0);
  // With the columns filling the width, the last one has no line.
  tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() | toFullVertGridLines);
  tree->Header()->SetOptions(tree->Header()->Options() | hoAutoResize);
  auto filled = PaintControlToBitmap(tree);
  int last = columns->GetColumn(2)->LeftOffset() + columns->GetColumn(2)->Width() - 1;
  EXPECT_EQ(gridDots(*filled, last), 0);
  EXPECT_EQ(BitmapPixel(*filled, last, 1), window);
  EXPECT_GT(gridDots(*filled, 59), 0);
}

TEST_F(VTPaintLooks, TheRubberBandIsBlendedIntoRowsAndBelowOrDotted) {
  TBaseVTree* tree = NewTree(3);
  tree->TreeOptions()->SetSelectionOptions(tree->TreeOptions()->SelectionOptions() | toMultiSelect);
  tree->SetColor(TVTColorIndex::ciSelectionRectangleBlendColor, Rgb(0, 0, 255));
  tree->SetColor(TVTColorIndex::ciSelectionRectangleBorderColor, Rgb(255, 0, 0));
  tree->HandleNeeded();
  auto band = [&] {
    PostMessageW(tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5));
    PumpMessages();
    PostMessageW(tree->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 90));
    PumpMessages();
    ASSERT_TRUE(tree->TreeStates() & tsDrawSelecting);
  };
  auto release = [&] {
    PostMessageW(tree->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(60, 90));
    PumpMessages();
  };
  TColor window = TColor(GetSysColor(COLOR_WINDOW));
  tree->SetDrawSelectionMode(TBaseVTree::smBlendedRectangle);
  band();
  auto blended = PaintControlToBitmap(tree);
  SaveTestArtifact(*blended, "vtree-rubber-band-blended");
  release();
  TColor inside = Toward(window, Rgb(0, 0, 255), tree->SelectionBlendFactor());
  for (int y : {20, 40, 60, 80}) // rows end at 54: inside the rows and below them
    EXPECT_EQ(BitmapPixel(*blended, 100, y), inside) << y;
  EXPECT_EQ(BitmapPixel(*blended, 60, 40), Rgb(255, 0, 0));
  EXPECT_EQ(BitmapPixel(*blended, 100, 89), Rgb(255, 0, 0));
  EXPECT_EQ(BitmapPixel(*blended, 100, 95), window);
  EXPECT_EQ(BitmapPixel(*blended, 155, 40), window);

  // Dotted (without themes): the inside keeps its colour.
  tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() & ~toThemeAware);
  tree->SetDrawSelectionMode(TBaseVTree::smDottedRectangle);
  band();
  auto dotted = PaintControlToBitmap(tree);
  release();
  for (int y : {20, 40, 60, 80})
    EXPECT_EQ(BitmapPixel(*dotted, 100, y), window) << y;
  int dots = 0;
  for (int y = 10; y < 85; ++y)
    dots += BitmapPixel(*dotted, 60, y) != window;
  EXPECT_GT(dots, 20);
  EXPECT_LT(dots, 60);
}

TEST_F(VTPaintLooks, FullRowSelectionIsARoundedMarkFramedInTheBorderColour) {
  TBaseVTree* tree = NewTree(3);
  tree->TreeOptions()->SetSelectionOptions(tree->TreeOptions()->SelectionOptions() | toFullRowSelect);
  tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() | toPopupMode);
  tree->SetColor(TVTColorIndex::ciFocusedSelectionColor, Rgb(0, 0, 200));
  tree->SetColor(TVTColorIndex::ciFocusedSelectionBorderColor, Rgb(200, 0, 0));
  PVNode second = tree->GetFirstNode()->NextLink;
  tree->AddToSelection(second);
  int h = int(tree->DefaultNodeHeight()), w = tree->ClientWidth();
  auto square = PaintControlToBitmap(tree);
  EXPECT_EQ(BitmapPixel(*square, w / 2, h), Rgb(200, 0, 0));         // top edge
  EXPECT_EQ(BitmapPixel(*square, w / 2, 2 * h - 1), Rgb(200, 0, 0)); // bottom edge
  EXPECT_EQ(BitmapPixel(*square, w / 2, h + h / 2), Rgb(0, 0, 200));
  EXPECT_EQ(BitmapPixel(*square, w - 1, h + h / 2), Rgb(200, 0, 0));
  EXPECT_EQ(BitmapPixel(*square, w - 1, h), Rgb(200, 0, 0)); // a sharp corner
  tree->SetSelectionCurveRadius(8);
  auto round = PaintControlToBitmap(tree);
  SaveTestArtifact(*round, "vtree-rounded-selection");
  EXPECT_EQ(BitmapPixel(*round, w - 1, h), TColor(GetSysColor(COLOR_WINDOW))); // the corner is cut
  EXPECT_EQ(BitmapPixel(*round, w / 2, h), Rgb(200, 0, 0));
  EXPECT_EQ(BitmapPixel(*round, w / 2, h + h / 2), Rgb(0, 0, 200));
}

TEST_F(VTPaintLooks, ShadedAndThemedButtonsAndThemedChecks) {
  // Row 0 has children (its button) and a checked check box.
  auto build = [&](bool themed, TVTButtonFillMode fill) {
    TBaseVTree* tree = NewTree(2, 120, 60);
    auto* o = tree->TreeOptions();
    o->SetMiscOptions(o->MiscOptions() | toCheckSupport);
    o->SetPaintOptions(themed ? o->PaintOptions() | toThemeAware : o->PaintOptions() & ~toThemeAware);
    tree->SetButtonFillMode(fill);
    tree->OnInitNode = [](TBaseVTree* t, PVNode, PVNode n, TVTInitialStates&) { t->SetCheckType(n, ncCheckBox); };
    tree->SetChildCount(tree->GetFirstNode(), 2);
    tree->SetCheckState(tree->GetFirstNode(), csCheckedNormal);
    return tree;
  };
  const int bx = 4 + 4, by = 9 - 4; // the first row's 9 x 9 button
  TColor window = TColor(GetSysColor(COLOR_WINDOW));

  // Shaded: the shaded picture, its magenta key showing the row below.
  TBaseVTree* shaded = build(false, fmShaded);
  auto shot = PaintControlToBitmap(shaded);
  auto plus = VTResourceBitmap("VT_XPBUTTONPLUS");
  int wrong = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      TColor p = BitmapPixel(*plus, x, y);
      TColor want = p == 0xFF00FF ? window : p;
      wrong += BitmapPixel(*shot, bx + x, by + y) != want;
    }
  EXPECT_LE(wrong, 2) << "the corners may show a line of the tree behind the key colour";
  EXPECT_EQ(BitmapPixel(*shot, bx + 4, by + 4), TColor(0)); // the bar of the sign

  // Themed (when the system has themes on): the theme's glyph and check box.
  if (!ThemeServices()->ThemesEnabled())
    return;
  TBaseVTree* themed = build(true, fmTreeColor);
  ASSERT_TRUE(themed->TreeStates() & tsUseThemes);
  auto themedShot = PaintControlToBitmap(themed);
  SaveTestArtifact(*themedShot, "vtree-themed-glyphs");
  // The check box as the system's button theme draws it on the window colour.
  int checkX = 4 + 18, checkY = 9 - 8;
  TBitmap expected(17, 16);
  HDC dc = expected.Canvas()->Handle();
  RECT all{0, 0, 17, 16};
  HBRUSH brush = CreateSolidBrush(COLORREF(window));
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  const TUxThemeApi& ux = UxThemeApi();
  HTHEME theme = ux.OpenThemeData(themed->Handle(), L"BUTTON");
  ASSERT_NE(theme, nullptr);
  ux.DrawThemeBackground(theme, dc, BP_CHECKBOX, CBS_CHECKEDNORMAL, &all, nullptr);
  ux.CloseThemeData(theme);
  // The first column is left of the box, where the tree line ends.
  int differ = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 1; x < 17; ++x)
      differ += BitmapPixel(*themedShot, checkX - 1 + x, checkY + y) != BitmapPixel(expected, x, y);
  EXPECT_EQ(differ, 0);
  // The button is not the classic one any more.
  TBaseVTree* classic = build(false, fmTreeColor);
  auto classicShot = PaintControlToBitmap(classic);
  int changed = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      changed += BitmapPixel(*classicShot, bx + x, by + y) != BitmapPixel(*themedShot, bx + x, by + y);
  EXPECT_GT(changed, 0);
}
