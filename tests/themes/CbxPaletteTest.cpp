// Tool palettes, colour palettes, colour sets and the caption palette.
#include <gtest/gtest.h>

#include <set>

#include "platform/gui/Properties.h"
#include "platform/rtl/Unicode.h"
#include "tests/themes/CbxTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxToolPalette.h"
#include "themes/MyToolPalette.h"

using namespace cbxtest;

namespace {

// 0xRRGGBB as a colour, written out apart from the code under test.
constexpr TColor Rgb(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

// Used by the tests that need a form, a root item and a view; tests of colour sets and palettes
// alone use plain TEST.
class CbxPalette : public TCbxItemTest {};

} // namespace

TEST(CbxColorSets, NamesAndStrings) {
  TCbxCustomColorSet* set = DefaultColorSet();
  EXPECT_EQ(set->ColCount(), 8);
  EXPECT_EQ(set->RowCount(), 5);
  struct Case {
    TColor Color;
    const char* Text;
  } cases[] = {
      {clNone, "None"},
      {Rgb(0xFF, 0, 0), "Red"},
      {Rgb(0x12, 0x34, 0x56), "#123456"},
      {Rgb(0, 0, 0), "Black"},
      {Rgb(0xFF, 0xFF, 0xFF), "White"},
      {Rgb(0x99, 0x33, 0x66), "Plum"},
      {Rgb(0xAB, 0xCD, 0xEF), "#ABCDEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(set->ColorToString(c.Color), c.Text) << c.Text;
  // A system colour is compared by its present value.
  std::string face = set->ColorToString(clBtnFace);
  // The lowest byte of a colour is red, so the bytes are printed from the lowest up to give
  // #RRGGBB.
  TColor faceRgb = Sys(COLOR_BTNFACE);
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", faceRgb & 0xFF, (faceRgb >> 8) & 0xFF, (faceRgb >> 16) & 0xFF);
  // The desktop's face colour may equal a named colour of the set. The string is then a name, and
  // there is no hex text to compare.
  if (face[0] == '#') {
    EXPECT_EQ(face, hex);
  }
  // Cells outside the table are unnamed and have no colour.
  for (TPoint p : {TPoint{8, 0}, TPoint{0, 5}, TPoint{-1, 0}}) {
    // The three points lie one past the last column, one past the last row and one before the
    // first column.
    EXPECT_EQ(set->ColorAt(p.X, p.Y), clNone);
    EXPECT_EQ(set->NameAt(p.X, p.Y), "");
  }
  EXPECT_EQ(set->ColorAt(0, 2), Rgb(0xFF, 0, 0));
  EXPECT_EQ(set->NameAt(5, 0), "Dark blue");
  EXPECT_EQ(set->ColorAt(2, 4), Rgb(0xFF, 0xFF, 0x99));
}

TEST(CbxColorSets, EventAnswersForACustomSet) {
  TCbxCustomColorSet set(nullptr);
  set.SetSize(2, 1);
  // The handler leaves colour and name untouched for what it does not know, so an unanswered name
  // stays empty.
  set.OnGetColorInfo = [](TObject*, int col, int row, TColor& color, std::string& name) {
    if (row != 0) return;
    color = col == 0 ? Rgb(1, 2, 3) : Rgb(0xFF, 0, 0);
    if (col == 1) name = "Mine";
  };
  // This colour is in the set but has no name, so its hex form is returned. Red gives "Mine" and
  // not "Red", because the names come from this set and not from the default one.
  EXPECT_EQ(set.ColorToString(Rgb(1, 2, 3)), "#010203");
  EXPECT_EQ(set.ColorToString(Rgb(0xFF, 0, 0)), "Mine");
  EXPECT_EQ(set.ColorAt(0, 1), clNone);
}

// Setting a colour goes through the selection, which reports the change
// once and re-reads the colour; it must not come back to the writer.
TEST(CbxColorPalettes, SettingAColourSelectsItsCellOnce) {
  TCbxColorPalette palette(nullptr);
  EXPECT_EQ(palette.ColCount(), 8);
  EXPECT_EQ(palette.RowCount(), 5);
  EXPECT_EQ(palette.Color(), clNone);
  EXPECT_TRUE(palette.Options() & cboShowHint);
  EXPECT_TRUE(palette.PaletteOptions() & tpoCustomImages);
  int changes = 0;
  palette.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &palette);
    ++changes;
  };
  // A colour outside the set selects cell (-1, 0), which means no cell, yet the palette keeps that
  // colour and still reports one change. The selection must therefore not overwrite the colour
  // with that of a missing cell.
  struct Case {
    TColor Color;
    TCbxPaletteCell Cell;
  } cases[] = {
      {Rgb(0xFF, 0, 0), {0, 2}},
      {Rgb(0xFF, 0xFF, 0xFF), {7, 4}},
      {Rgb(0x12, 0x34, 0x56), {-1, 0}},
      {Rgb(0x33, 0x33, 0x99), {6, 0}},
      {clNone, {-1, 0}},
  };
  int expected = 0;
  for (const Case& c : cases) {
    palette.SetColor(c.Color);
    // The expected count rises by exactly one per SetColor, so a second report caused by
    // re-reading the colour would fail here.
    EXPECT_EQ(++expected, changes);
    EXPECT_EQ(palette.SelectedCell(), c.Cell);
    EXPECT_EQ(palette.Color(), c.Color);
  }
  // A click on a cell selects it and takes its colour.
  palette.HandleClickCell(1, 1);
  EXPECT_EQ(changes, expected + 1);
  EXPECT_EQ(palette.Color(), Rgb(0xFF, 0x66, 0));
  EXPECT_EQ(palette.SelectedCell(), (TCbxPaletteCell{1, 1}));
}

TEST(CbxColorPalettes, ClicksCanBeRefusedOrKeepTheSelection) {
  TCbxToolPalette palette(nullptr);
  palette.SetColCount(4);
  palette.SetRowCount(3);
  int changes = 0, clicks = 0;
  palette.OnChange = [&](TObject*) { ++changes; };
  // Column and row come by reference, so the handler can redirect a click as well as refuse it.
  // The click on (1, 2) ends as a selection of (1, 1), and the one on (3, 0) changes nothing.
  palette.OnCellClick = [&](TObject*, int& col, int& row, bool& allow) {
    ++clicks;
    if (col == 3) allow = false;
    if (row == 2) row = 1; // the handler may move the click
  };
  palette.HandleClickCell(1, 2);
  EXPECT_EQ(palette.SelectedCell(), (TCbxPaletteCell{1, 1}));
  palette.HandleClickCell(3, 0);
  EXPECT_EQ(palette.SelectedCell(), (TCbxPaletteCell{1, 1}));
  // With this option a click is still reported but selects nothing, which gives three clicks and
  // only one change.
  palette.SetPaletteOptions(tpoNoAutoSelect);
  palette.HandleClickCell(0, 0);
  EXPECT_EQ(palette.SelectedCell(), (TCbxPaletteCell{1, 1}));
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(changes, 1);
  // Counts stay in 1..100.
  palette.SetColCount(0);
  palette.SetRowCount(500);
  EXPECT_EQ(palette.ColCount(), 1);
  EXPECT_EQ(palette.RowCount(), 100);
}

TEST(CbxColorPalettes, LinkedSetsHandOverTheirSize) {
  TCbxColorPalette palette(nullptr);
  {
    // The set lives in this inner scope so that it is destroyed while the palette still refers to
    // it; its end must break the link.
    TMyColorSet set(nullptr);
    palette.SetColorSet(&set);
    EXPECT_EQ(palette.ColCount(), 8);
    EXPECT_EQ(palette.RowCount(), 2);
    // Resizing the set must reach the palette by itself, as the test does not touch the palette in
    // between.
    set.SetSize(3, 4);
    EXPECT_EQ(palette.ColCount(), 3);
    EXPECT_EQ(palette.RowCount(), 4);
    palette.SetColor(Rgb(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(palette.SelectedCell(), (TCbxPaletteCell{-1, 0})); // (7, 1) is outside 3 x 4
    set.SetSize(8, 2);
    // The same colour is set again, and the lookup must now find the cell that the larger size
    // brings back into range.
    palette.SetColor(Rgb(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(palette.SelectedCell(), (TCbxPaletteCell{7, 1}));
  }
  // The set went: the palette is back on the default set.
  EXPECT_EQ(palette.ColorSet(), nullptr);
  EXPECT_EQ(palette.ColCount(), 8);
  EXPECT_EQ(palette.RowCount(), 5);
}

TEST(CbxColorSets, ReaderSetsFixedAndFromLists) {
  TMyColorSet fixed(nullptr);
  EXPECT_EQ(fixed.ColCount(), 8);
  EXPECT_EQ(fixed.RowCount(), 2);
  EXPECT_EQ(fixed.ColorAt(7, 1), Rgb(0xEF, 0xEF, 0xEF));
  EXPECT_EQ(fixed.NameAt(7, 1), "Light gray");
  EXPECT_EQ(fixed.ColorAt(0, 0), Rgb(0xFF, 0x99, 0xCC));
  EXPECT_EQ(fixed.ColorAt(0, 2), clNone);

  std::string nine;
  // Gives "1000,2000,...,9000", one entry more than a row of eight can hold.
  for (int i = 1; i <= 9; ++i) nine += (i > 1 ? "," : "") + std::to_string(i * 1000);
  std::unique_ptr<TMyColorSet> fromNine(TMyColorSet::CreateFromList(nullptr, nine));
  EXPECT_EQ(fromNine->ColCount(), 8);
  EXPECT_EQ(fromNine->RowCount(), 2);
  // Cell 8 is column 0 of row 1 and holds 9000. Cells 9 to 15 have no entry and are filled up with
  // white, so the last row is complete.
  for (int cell = 0; cell < 16; ++cell) {
    int col = cell % 8, row = cell / 8;
    if (cell < 9) {
      EXPECT_EQ(fromNine->ColorAt(col, row), (cell + 1) * 1000);
      EXPECT_EQ(fromNine->NameAt(col, row), "Custom");
    } else {
      EXPECT_EQ(fromNine->ColorAt(col, row), clWhite);
      EXPECT_EQ(fromNine->NameAt(col, row), "White");
    }
  }
  std::unique_ptr<TMyColorSet> empty(TMyColorSet::CreateFromList(nullptr, ""));
  // Even an empty list keeps one row, so the palette linked to such a set has cells to show.
  EXPECT_EQ(empty->RowCount(), 1);
  for (int col = 0; col < 8; ++col) EXPECT_EQ(empty->ColorAt(col, 0), clWhite);
}

// The recent-colours list is stored user data: a bad entry is an invisible
// cell, and neither asking for it nor painting it raises.
TEST_F(CbxPalette, MalformedRecentColoursNeverRaise) {
  // The bad entries are a word, an empty entry, a number too large for 32 bits, a number with a
  // letter behind it and a pair of quotes. Good values at both ends show that a bad entry does not
  // shift those after it.
  std::unique_ptr<TMyColorSet> set(
      TMyColorSet::CreateFromList(nullptr, "255,abc,,99999999999,12x,\"\",65280"));
  TColor colors[7];
  EXPECT_NO_THROW(for (int col = 0; col < 7; ++col) colors[col] = set->ColorAt(col, 0));
  EXPECT_EQ(colors[0], 255);
  for (int col = 1; col <= 5; ++col) EXPECT_EQ(colors[col], clNone) << col;
  EXPECT_EQ(colors[6], 65280);
  // This colour matches no cell, so the search has to get past the bad entries too.
  EXPECT_NO_THROW(set->ColorToString(Rgb(1, 2, 3)));

  ViewType = 0x1001;
  auto* palette = new TCbxColorPalette(Form);
  palette->SetColorSet(set.get());
  Root->Add(palette);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TCbItemViewer* viewer = view.Find(palette);
  ASSERT_NE(viewer, nullptr);
  auto* tool = static_cast<TCbxToolViewer*>(viewer);
  EXPECT_FALSE(tool->IsCellVisible({1, 0}));
  EXPECT_TRUE(tool->IsCellVisible({0, 0}));
  // Seven entries leave column 7 without one. It is padded with white and stays visible, unlike a
  // bad entry.
  EXPECT_TRUE(tool->IsCellVisible({7, 0})); // past the list: white
  TBitmap b(8 * 18, 18, pf32bit);
  // The marker colour fills the bitmap first, so a cell that was skipped can be told from one
  // painted in some colour.
  b.Canvas()->Brush()->SetColor(kMarker);
  b.Canvas()->FillRect(TRect{0, 0, 8 * 18, 18});
  EXPECT_NO_THROW(PaintCell(b, viewer, 0, 8 * 18, 18, false, false));
  EXPECT_EQ(BitmapPixel(b, 9, 9), 255);         // the red entry
  EXPECT_EQ(BitmapPixel(b, 18 + 9, 9), kMarker); // the bad one is not drawn
  EXPECT_EQ(BitmapPixel(b, 6 * 18 + 9, 9), 65280);
  EXPECT_EQ(BitmapPixel(b, 7 * 18 + 9, 9), clWhite);
  Root->Remove(palette);
  // The palette belongs to Form and outlives the set held by the unique_ptr, so the link is cut
  // before the set is freed.
  palette->SetColorSet(nullptr);
}

// A colour palette in a toolbar: 8 x 5 cells of 18 x 18, each a 12 x 12
// swatch framed in the button shadow, the selected one checked.
TEST_F(CbxPalette, ColourPaletteInAToolbar) {
  ViewType = 0x1001;
  auto* palette = new TCbxColorPalette(Form);
  Root->Add(palette);
  // Red is cell (0, 2) of the default set, so that cell is the checked one in the picture below.
  palette->SetColor(Rgb(0xFF, 0, 0));
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  auto* viewer = static_cast<TCbxToolViewer*>(view.Find(palette));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->BoundsRect.Right - viewer->BoundsRect.Left, 8 * 18);
  EXPECT_EQ(viewer->BoundsRect.Bottom - viewer->BoundsRect.Top, 5 * 18);
  EXPECT_EQ(viewer->LeftOffset(), 0);

  TBitmap b(8 * 18, 5 * 18, pf32bit);
  b.Canvas()->Brush()->SetColor(kMarker);
  b.Canvas()->FillRect(TRect{0, 0, 8 * 18, 5 * 18});
  PaintCell(b, viewer, 0, 8 * 18, 5 * 18, false, false);
  SaveTestArtifact(b, "themes-colour-palette");
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 8; ++col) {
      // A 12 pixel swatch in an 18 pixel cell leaves 3 on each side, so (3, 3) is the corner of
      // its frame and (9, 9) lies well inside the fill.
      int x = col * 18, y = row * 18;
      // The swatch: 12 x 12 centred, framed, filled with the set's colour.
      EXPECT_EQ(BitmapPixel(b, x + 3, y + 3), Sys(COLOR_BTNSHADOW)) << col << "," << row;
      EXPECT_EQ(BitmapPixel(b, x + 9, y + 9), ColorToRGB(DefaultColorSet()->ColorAt(col, row))) << col << "," << row;
    }
  // The checked cell has a frame the others do not.
  TColor checkedEdge = BitmapPixel(b, 0, 2 * 18), plainEdge = BitmapPixel(b, 18, 2 * 18);
  EXPECT_NE(checkedEdge, plainEdge);

  // Pixels 17 and 18 fall on either side of a cell border, and (143, 89) is the last pixel of the
  // grid. The negative points matter because -1 / 18 is 0 in C++, so a bare division would put
  // them in the first column or row.
  struct HitCase {
    int X, Y;
    TCbxPaletteCell Cell;
  } hits[] = {{0, 0, {0, 0}},   {17, 17, {0, 0}},  {18, 0, {1, 0}},  {143, 89, {7, 4}},
              {-1, 5, {-1, 0}}, {5, -1, {-1, 0}}, {144, 0, {-1, 0}}, {0, 90, {-1, 0}}};
  for (const HitCase& h : hits) EXPECT_EQ(viewer->CellAt(h.X, h.Y), h.Cell) << h.X << "," << h.Y;
  TRect hintRect;
  // The point (20, 38) lies in column 1, row 2, whose rectangle runs from (18, 36) to (36, 54).
  EXPECT_EQ(viewer->CellHint(TPoint{2 + 18, 2 + 36}, hintRect), "Light Orange");
  EXPECT_EQ(hintRect, (TRect{18, 36, 36, 54}));
  EXPECT_EQ(viewer->CellHint(TPoint{-3, 2}, hintRect), "");

  // Keys move the hot cell from the selected one; leaving the grid is left to the view.
  struct KeyCase {
    WORD Key;
    TCbxPaletteCell Hot;
    bool Consumed;
  } keys[] = {{VK_END, {7, 2}, true},   {VK_RIGHT, {0, 3}, true}, {VK_LEFT, {7, 2}, true},
              {VK_NEXT, {7, 4}, true},  {VK_DOWN, {7, 4}, false}, {VK_HOME, {0, 4}, true},
              {VK_PRIOR, {0, 0}, true}, {VK_UP, {0, 0}, false}};
  for (const KeyCase& k : keys) {
    WORD key = k.Key;
    viewer->KeyDown(key, 0);
    EXPECT_EQ(viewer->HotCell(), k.Hot) << k.Key;
    // KeyDown takes the key by reference and sets it to 0 when it has used it.
    EXPECT_EQ(key == 0, k.Consumed) << k.Key;
  }
  int changes = 0;
  palette->OnChange = [&](TObject*) { ++changes; };
  // Enter selects the hot cell, now (0, 0), but leaves the key unchanged.
  WORD enter = VK_RETURN;
  viewer->KeyDown(enter, 0);
  EXPECT_EQ(palette->SelectedCell(), (TCbxPaletteCell{0, 0}));
  EXPECT_EQ(palette->Color(), Rgb(0, 0, 0));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(enter, VK_RETURN); // the view still runs the item
  Root->Remove(palette);
}

TEST_F(CbxPalette, ImageCellsAndStretching) {
  ViewType = 0x1001;
  auto* palette = new TCbxToolPalette(Form);
  TImageList list(nullptr, 16, 16);
  TBitmap strip(16, 16, pf32bit);
  strip.Canvas()->Brush()->SetColor(kGreen);
  strip.Canvas()->FillRect(TRect{0, 0, 16, 16});
  // Ten images for 4 x 3 cells leave the last two cells without one. Cell (2, 2) would need image
  // 2 * 4 + 2 = 10, one past the end.
  for (int i = 0; i < 10; ++i) list.AddMasked(strip, clFuchsia);
  palette->SetImages(&list);
  palette->SetColCount(4);
  palette->SetRowCount(3);
  Root->Add(palette);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  auto* viewer = static_cast<TCbxToolViewer*>(view.Find(palette));
  ASSERT_NE(viewer, nullptr);
  // The image's 16 pixels plus 6 for the frame around it.
  EXPECT_EQ(viewer->CellWidth(), 22);
  EXPECT_EQ(viewer->CellHeight(), 22);
  int visible = 0;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) visible += viewer->IsCellVisible({col, row}) ? 1 : 0;
  EXPECT_EQ(visible, 10);
  EXPECT_FALSE(viewer->IsCellVisible({2, 2}));
  // The handler receives the visibility by reference and changes it for one cell only, so the
  // others keep the answer they had.
  palette->OnGetCellVisible = [](TObject*, int col, int row, bool& v) {
    if (col == 0 && row == 0) v = false;
  };
  EXPECT_FALSE(viewer->IsCellVisible({0, 0}));
  palette->OnGetCellVisible = nullptr;

  // Stretched cells share the viewer's rectangle by integer division.
  palette->SetStretch(true);
  // The origin is not zero, and 101 and 50 do not divide evenly by 4 and 3, so a lost offset or
  // remainder shows.
  TRect v{10, 20, 10 + 101, 20 + 50};
  struct Case {
    int Col, Row;
  } cases[] = {{0, 0}, {1, 1}, {3, 2}};
  for (const Case& c : cases) {
    TRect r;
    viewer->GetCellRect(v, c.Col, c.Row, r);
    // Multiplying before dividing spreads the remainder. Column 1 runs from 10 + 101 / 4 = 35 to
    // 10 + 202 / 4 = 60, and column 3 from 85 to 111, one pixel wider and exactly at the right
    // edge. No gap opens between neighbours.
    EXPECT_EQ(r, (TRect{10 + c.Col * 101 / 4, 20 + c.Row * 50 / 3, 10 + (c.Col + 1) * 101 / 4,
                        20 + (c.Row + 1) * 50 / 3}));
  }
  // The image list is a local and the palette belongs to Form, so the palette must let go of the
  // list before the test ends.
  palette->SetImages(nullptr);
  Root->Remove(palette);
}

// A palette in a menu starts after the image column and ends before the
// menu's right margin.
TEST_F(CbxPalette, MenuPaletteLeavesTheImageColumn) {
  ViewType = 0x2001;
  auto* palette = new TCbxColorPalette(Form);
  Root->Add(palette);
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  view.EnsureLayout();
  auto* viewer = static_cast<TCbxToolViewer*>(view.Find(palette));
  ASSERT_NE(viewer, nullptr);
  TCbxTheme* theme = CurrentTheme;
  // Added up from the current theme's metrics and the measured image column, so the check does not
  // depend on one theme's numbers.
  int offset = theme->GetMetricInt(32) + GetImageColumnWidth(viewer) + theme->GetMetricInt(33) - 3;
  EXPECT_EQ(viewer->LeftOffset(), offset);
  int w = 0, h = 0;
  HDC dc = CreateCompatibleDC(nullptr);
  viewer->CalcSize(dc, w, h);
  DeleteDC(dc);
  // The width covers the offset on the left, the eight cells and the theme's metric on the right;
  // the height gets no addition.
  EXPECT_EQ(w, 8 * 18 + offset + theme->GetMetricInt(34));
  EXPECT_EQ(h, 5 * 18);
  // CellAt counts from the viewer's left edge, so the last pixel before the offset hits no cell
  // and the next one hits the first.
  EXPECT_EQ(viewer->CellAt(offset - 1, 3), (TCbxPaletteCell{-1, 0}));
  EXPECT_EQ(viewer->CellAt(offset, 3), (TCbxPaletteCell{0, 0}));
  Root->Remove(palette);
}

// ---- Caption palette ---------------------------------------------------------------------------

// Arrangement keeps both counts in 1..100 and, while the cells fit in
// 100 x 100, gives every cell a place.
TEST(MyToolPalettes, ArrangementsStayInRange) {
  // For 69 cells in 15 rows, 69 / 15 rounds up to 5 columns. With 7 cells the 15 rows shrink to 7,
  // so no row is left empty. 12000 cells exceed the largest grid and stop at 100 x 100. The row
  // count of -5 must end up in range as well.
  struct Case {
    int Cells, Rows; // Rows 0: automatic arrangement
    int Cols, RowsOut; // expected, -1: only the range checks
  } cases[] = {
      {0, 0, -1, -1},  {1, 0, 3, 1},      {10, 0, 3, 4},       {66, 0, 4, 17},     {2000, 0, -1, -1},
      {69, 15, 5, 15}, {7, 15, 1, 7},     {0, 15, 1, 1},       {10, 0 - 5, -1, -1}, {2000, 15, -1, -1},
      {12000, 0, 100, 100},
  };
  for (const Case& c : cases) {
    TMyToolPalette palette(nullptr);
    for (int i = 0; i < c.Cells; ++i) palette.AddItem("c" + std::to_string(i), nullptr, -1);
    if (c.Rows == 0) palette.AutoArrange();
    else palette.ArrangeInRows(c.Rows);
    int cols = palette.ColCount(), rows = palette.RowCount();
    SCOPED_TRACE(testing::Message() << c.Cells << " cells, rows " << c.Rows);
    EXPECT_GE(cols, 1);
    EXPECT_LE(cols, 100);
    EXPECT_GE(rows, 1);
    EXPECT_LE(rows, 100);
    if (c.Cols >= 0) {
      EXPECT_EQ(cols, c.Cols);
      EXPECT_EQ(rows, c.RowsOut);
    }
    // More than 10000 cells cannot all have a place, so only the range checks apply to them.
    if (c.Cells <= 10000) {
      // The grid may have more places than cells, as 66 cells get 4 x 17 = 68. The numbers are
      // therefore collected and each cell is looked up, while numbers beyond the last cell are
      // allowed.
      std::set<int> numbers;
      for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) numbers.insert(palette.CellNumber(col, row));
      for (int i = 0; i < c.Cells; ++i) EXPECT_TRUE(numbers.count(i)) << "cell " << i;
    }
  }
}

TEST(MyToolPalettes, CellNumbersItemsAndClicks) {
  TMyToolPalette palette(nullptr);
  EXPECT_EQ(palette.PaletteOptions(), tpoCustomImages);
  EXPECT_TRUE(palette.Options() & cboToolbarStyle);
  // Only item 6 carries an object, so the click below can show that text, object and index all
  // come from the same item.
  for (int i = 0; i < 12; ++i) palette.AddItem("c" + std::to_string(i), i == 6 ? &palette : nullptr, i);
  palette.SetColCount(3);
  palette.SetRowCount(4);
  // Counting runs down the columns at first: column 1 times 4 rows plus row 2 gives 6. Counting
  // along the rows, the same place is 2 * 3 + 1 = 7.
  EXPECT_EQ(palette.CellNumber(1, 2), 6);
  palette.SetTopToBottom(false); // rearranges: 12 cells, 3 x 4 again
  EXPECT_EQ(palette.ColCount(), 3);
  EXPECT_EQ(palette.CellNumber(1, 2), 7);
  palette.SetTopToBottom(true);
  EXPECT_EQ(palette.GetItemText(6), "c6");
  EXPECT_EQ(palette.GetItemObject(6), &palette);
  palette.SetItemText(6, "six");
  // With twelve items, 12 is the first index out of range.
  EXPECT_THROW(palette.GetItemText(12), EListError);

  std::string name;
  TObject* object = nullptr;
  int index = -1, changes = 0;
  palette.OnItemClick = [&](TObject*, const std::string& n, TObject* o, int i) {
    name = n;
    object = o;
    index = i;
  };
  palette.OnChange = [&](TObject*) { ++changes; };
  palette.HandleClickCell(1, 2);
  EXPECT_EQ(name, "six");
  EXPECT_EQ(object, &palette);
  EXPECT_EQ(index, 6);
  // A click on a caption reports its item but selects no cell, so OnChange stays silent too.
  EXPECT_EQ(palette.SelectedCell(), (TCbxPaletteCell{-1, 0}));
  EXPECT_EQ(changes, 0);
  palette.ClearItems();
  EXPECT_EQ(palette.ItemCount(), 0);
}

// Every size is kept when the item is copied through its published
// properties, including the values a stream marker would once have dropped.
TEST(MyToolPalettes, PublishedSizesSurviveACopy) {
  TMyToolPalette source(nullptr), copy(nullptr);
  SetOrdProp(source, "MaxCellWidth", 140);
  SetOrdProp(source, "MinCellWidth", 100);
  SetOrdProp(source, "MarginHeight", 5);
  SetEnumProp(source, "Alignment", "taCenter");
  // Copies what can be written as a number: a property without a setter is skipped, and so are
  // kinds other than integers and enumerations.
  for (const TPropInfo* p : GetPropList(source.ClassType()))
    if (p->SetOrd && (p->Kind == tkInteger || p->Kind == tkEnumeration)) p->SetOrd(copy, p->GetOrd(source));
  EXPECT_EQ(copy.MaxCellWidth(), 140);
  EXPECT_EQ(copy.MinCellWidth(), 100);
  EXPECT_EQ(copy.MarginHeight(), 5);
  EXPECT_EQ(copy.Alignment(), taCenter);
  // A new palette's defaults differ from the values above, so the copy cannot pass by merely
  // keeping its own.
  TMyToolPalette fresh(nullptr);
  EXPECT_EQ(fresh.MaxCellWidth(), 200);
  EXPECT_EQ(fresh.MinCellWidth(), 5);
}

// Text cells measure their widest caption, then the tool viewer's frame.
TEST_F(CbxPalette, CaptionCellsMeasureAndPaint) {
  ViewType = 0x1001;
  auto* palette = new TMyToolPalette(Form);
  const char* captions[] = {"Genesis", "Exodus", "Leviticus", "Numbers", "Deuteronomy"};
  for (const char* c : captions) palette->AddItem(c, nullptr, -1);
  palette->AutoArrange();
  Root->Add(palette);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  auto* viewer = static_cast<TCbxToolViewer*>(view.Find(palette));
  ASSERT_NE(viewer, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // The view's own font must be selected, or the widths measured here would not match the
  // viewer's.
  SelectObject(dc, view.GetFont()->Handle());
  int widest = 0, tallest = 0;
  for (const char* c : captions) {
    std::wstring w = AnsiToWide(c);
    SIZE size{};
    GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
    tallest = std::max(tallest, static_cast<int>(size.cy));
  }
  DeleteDC(dc);
  // The limits apply to the text with its margin, and the frame's 6 pixels come on top. A widest
  // caption of 70 gives min(70 + 8, 200) + 6 = 84, and a height of 13 gives min(13 + 2, 30) + 6 =
  // 21.
  EXPECT_EQ(viewer->CellWidth(), std::min(std::max(widest, 5) + 8, 200) + 6);
  EXPECT_EQ(viewer->CellHeight(), std::min(std::max(tallest, 12) + 2, 30) + 6);
  EXPECT_EQ(palette->ColCount(), 3);
  EXPECT_EQ(palette->RowCount(), 2);

  int hotItem = -1;
  // hotItem stays -1, so no cell is hot; item 1 alone is reported as selected.
  palette->OnGetItemState = [&](TObject*, int item, bool& selected, bool& hot, bool&, bool&) {
    selected = item == 1;
    hot = item == hotItem;
  };
  int cw = viewer->CellWidth(), ch = viewer->CellHeight();
  TBitmap b(3 * cw, 2 * ch, pf32bit);
  b.Canvas()->Brush()->SetColor(kMarker);
  b.Canvas()->FillRect(TRect{0, 0, 3 * cw, 2 * ch});
  PaintCell(b, viewer, 0, 3 * cw, 2 * ch, false, false);
  SaveTestArtifact(b, "themes-caption-palette");
  // Captions in the theme's text colour in the five cells, nothing in the sixth.
  for (int cell = 0; cell < 6; ++cell) {
    TCbxItemInfo info{0x2004, CBX_IO_TOOLBARSTYLE, true};
    // Repeats the handler's answer for item 1, because a checked cell may have a different text
    // colour in the theme.
    info.Checked = cell == 1;
    TColor text = ColorToRGB(CurrentTheme->GetItemFontColor(info));
    // With two rows, cell 3 is in column 1, row 1. Cell 5 would be in column 2, row 1, and has no
    // caption.
    int col = cell / 2, row = cell % 2; // top to bottom
    TRect r{col * cw, row * ch, (col + 1) * cw, (row + 1) * ch};
    bool hasText = !ColorBox(b, r, text).IsEmpty();
    EXPECT_EQ(hasText, cell < 5) << cell;
  }
  Root->Remove(palette);
}

// Measuring in bold and a cell made bold by OnPaintText leave the canvas's
// font in the style its caller gave it, whatever that style was; the bold
// really is used while measuring (the cell is as wide as the bold text).
TEST_F(CbxPalette, CaptionCellsGiveTheCallersFontStyleBack) {
  TMyToolPalette palette(nullptr);
  palette.AddItem("Deuteronomy", nullptr, -1);
  palette.AddItem("Ruth", nullptr, -1);
  palette.CalcTextAsBold = true;
  // Only item 0 is restyled, so the loop below paints one cell whose font the handler changed and
  // one it left alone.
  palette.OnPaintText = [](TObject*, int item, TCanvas*& canvas) {
    if (item == 0) canvas->Font()->SetStyle(canvas->Font()->Style() | fsBold | fsStrikeOut);
  };
  // The list includes a caller that is already bold or struck out. Simply removing those styles
  // afterwards would pass for the plain caller but fail for these.
  const TFontStyles styles[] = {0, fsItalic, fsItalic | fsUnderline, fsBold, fsStrikeOut};
  for (TFontStyles style : styles) {
    SCOPED_TRACE(testing::Message() << "caller style " << int(style));
    TBitmap b(200, 40, pf32bit);
    TCanvas* canvas = b.Canvas();
    canvas->Font()->SetName("Arial");
    canvas->Font()->SetHeight(-13);
    // The expected width is taken in the caller's style plus bold, and the caller's style is set
    // again before the palette measures.
    canvas->Font()->SetStyle(style | fsBold);
    const int boldWidth = static_cast<int>(canvas->TextExtent("Deuteronomy").cx);
    canvas->Font()->SetStyle(style);

    palette.SetMarginWidth(8); // the cells are measured again
    int w = 0, h = 0;
    // The palette's own handlers are called directly with this canvas, so no view or theme
    // painting comes between the caller's style and the check.
    palette.OnCalcImageSize(&palette, canvas, w, h);
    EXPECT_EQ(canvas->Font()->Style(), style) << "after measuring";
    EXPECT_EQ(w, std::min(std::max(boldWidth, palette.MinCellWidth()) + palette.MarginWidth(), palette.MaxCellWidth()));

    for (int col = 0; col < palette.ColCount(); ++col) {
      palette.OnDrawCellImage(&palette, canvas, TRect{0, 0, 200, 40}, col, 0, false, false, true);
      EXPECT_EQ(canvas->Font()->Style(), style) << "after painting cell " << col;
    }
  }
}

// The pointer makes a cell hot; a release over a cell selects it and takes
// its colour, a release beside the cells selects nothing.
TEST_F(CbxPalette, PointerPicksACell) {
  ViewType = 0x1001;
  Form->SetBounds(40, 40, 300, 200);
  Form->Show();
  auto* palette = new TCbxColorPalette(Form);
  Root->Add(palette);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  auto* viewer = static_cast<TCbxToolViewer*>(view.Find(palette));
  ASSERT_NE(viewer, nullptr);
  int changes = 0;
  palette->OnChange = [&](TObject*) { ++changes; };
  // The point (59, 23) lies in column 3, which spans 54 to 71, and in row 1, which spans 18 to 35.
  viewer->MouseMove(3 * 18 + 5, 1 * 18 + 5);
  EXPECT_EQ(viewer->HotCell(), (TCbxPaletteCell{3, 1}));
  viewer->MouseMove(-4, 5);
  EXPECT_EQ(viewer->HotCell(), (TCbxPaletteCell{-1, 0}));
  // The release alone picks the cell: the last move had left the grid, and no button press was
  // sent.
  viewer->MouseUp(2 * 18 + 9, 3 * 18 + 9, false);
  EXPECT_EQ(palette->SelectedCell(), (TCbxPaletteCell{2, 3}));
  EXPECT_EQ(palette->Color(), Rgb(0xFF, 0xFF, 0));
  EXPECT_EQ(changes, 1);
  // x is 147, past the grid's 144 pixels, so both the earlier selection and the change count must
  // stay as they were.
  viewer->MouseUp(8 * 18 + 3, 5, false);
  EXPECT_EQ(palette->SelectedCell(), (TCbxPaletteCell{2, 3}));
  EXPECT_EQ(changes, 1);
  Root->Remove(palette);
}

// On a shown toolbar the hint window is told the name of the colour under
// the pointer and that cell's rectangle, so moving to the next cell asks
// again; a plain button beside it keeps its own hint over its whole face.
TEST_F(CbxPalette, HintShowNamesTheCellUnderThePointer) {
  // A real toolbar is needed here, since the hint request is a message to the bar, which has to
  // find the viewer under the pointer.
  auto* bar = new TCbxToolbar(Form);
  auto* bold = new TCbxItem(Form);
  bold->SetCaption("&Bold");
  bar->Items()->Add(bold);
  auto* palette = new TCbxColorPalette(Form);
  bar->Items()->Add(palette);
  bar->SetParent(Form);
  Form->Show();
  PumpMessages();
  auto* cells = dynamic_cast<TCbxToolViewer*>(bar->View()->Find(palette));
  TCbItemViewer* button = bar->View()->Find(bold);
  ASSERT_NE(cells, nullptr);
  ASSERT_NE(button, nullptr);
  TRect v = cells->BoundsRect;
  // The bar reports rectangles in its own coordinates, so the palette's position and left offset
  // are added to each cell's place in the grid.
  int left = v.Left + cells->LeftOffset();
  struct Case {
    TPoint At;
    const char* Text;
    TRect Rect;
  } cases[] = {
      {{left + 18 + 2, v.Top + 36 + 2}, "Light Orange", {left + 18, v.Top + 36, left + 36, v.Top + 54}},
      {{left + 5, v.Top + 36 + 17}, "Red", {left, v.Top + 36, left + 18, v.Top + 54}},
      {{left + 7 * 18 + 17, v.Top + 4 * 18 + 17}, "White", {left + 126, v.Top + 72, left + 144, v.Top + 90}},
  };
  for (const Case& c : cases) {
    THintInfo info;
    info.CursorPos = c.At;
    // The message carries a pointer to the THintInfo, and the bar writes the text and rectangle
    // into it. A fresh one is used per case, so nothing is left over from the last answer.
    bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.HintStr, c.Text) << c.At.X << "," << c.At.Y;
    EXPECT_EQ(info.CursorRect, c.Rect) << c.Text;
  }
  THintInfo info;
  info.CursorPos = TPoint{(button->BoundsRect.Left + button->BoundsRect.Right) / 2,
                          (button->BoundsRect.Top + button->BoundsRect.Bottom) / 2};
  bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  // With no hint text set on the button, the caption serves as the hint, without its accelerator
  // mark.
  EXPECT_EQ(info.HintStr, "Bold");
  EXPECT_EQ(info.CursorRect, button->BoundsRect);
}
