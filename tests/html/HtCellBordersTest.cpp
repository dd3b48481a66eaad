// Table cells' own CSS borders painted into a memory bitmap and the room
// they take inside the cell, against the classic sunken frame of a
// bordered table, which only cells with content get.
#include <windows.h>

#include "html/HtBorders.h"
#include "html/HtCellBorders.h"
#include "html/HtLayout.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

namespace {

constexpr TColor CellRed = 0x0000FF;

} // namespace

class CellBordersTest : public PaintedHtmlTest {
protected:
  const TRect& CellBox(int i) { return FLayout->BoxOf(Tables(*FDoc).at(0))->Cells.at(static_cast<size_t>(i)).R; }
};

TEST_F(CellBordersTest, CssBordersReplaceTheClassicFrame) {
  struct TCase {
    const char* Name;
    std::string Style;
    int Width;        // pixels of border on each side
    bool Gaps;        // the border shows the background between its marks
  } cases[] = {
      {"one-pixel solid", "border:1px solid red", 1, false},
      {"thick solid", "border:3px solid red", 3, false},
      {"dashed", "border:3px dashed red", 3, true},
      {"double", "border:6px double red", 6, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = Render(Body + "<table border=1 cellspacing=0 cellpadding=0><tr><td style='" + c.Style +
                    "'>ab</td></tr></table>",
                    200, 80);
    testsupport::SaveArtifact(*b, std::string("cell-border-") + c.Name);
    const TRect& r = CellBox(0);
    int midY = (r.Top + r.Bottom) / 2;
    // The outermost pixel of each side is the border's colour (a dashed
    // side may have a gap there).
    if (!c.Gaps) {
      EXPECT_TRUE(testsupport::PixelIs(*b, r.Left, midY, CellRed));
      EXPECT_TRUE(testsupport::PixelIs(*b, r.Right - 1, midY, CellRed));
    }
    int ring = 2 * c.Width * (r.Width() + r.Height()) - 4 * c.Width * c.Width;
    int red = testsupport::CountPixels(*b, r, CellRed, 40);
    if (c.Gaps) {
      EXPECT_LT(red, ring);
      EXPECT_GT(red, ring / 4);
    } else {
      EXPECT_EQ(red, ring);
    }
    // The text starts inside the border.
    const TSectionBox* text = FLayout->BoxOf(TextSections(*FDoc).at(0));
    EXPECT_EQ(text->Lines.at(0).X, r.Left + c.Width);
    EXPECT_GE(text->Lines.at(0).Y, r.Top + c.Width);
  }
}

TEST_F(CellBordersTest, ClassicFrameOnlyAroundCellsWithContent) {
  auto b = Render(Body + "<table border=2 cellspacing=2 cellpadding=0><tr><td>ab</td>"
                         "<td bgcolor=#00ff00></td></tr></table>",
                  200, 80);
  const TRect& full = CellBox(0);
  const TRect& empty = CellBox(1);
  // Sunken: shadow above and left, light below and right on a white page.
  EXPECT_TRUE(testsupport::PixelIs(*b, full.Left, full.Top + 3, static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW))));
  EXPECT_TRUE(testsupport::PixelIs(*b, full.Right - 1, full.Top + 3, 0xC0C0C0));
  EXPECT_TRUE(testsupport::PixelIs(*b, full.Left + 3, full.Bottom - 1, 0xC0C0C0));
  // The empty cell shows its background to its edge.
  EXPECT_TRUE(testsupport::PixelIs(*b, empty.Left, (empty.Top + empty.Bottom) / 2, 0x00FF00));
  EXPECT_TRUE(testsupport::PixelIs(*b, empty.Right - 1, empty.Top, 0x00FF00));
}

TEST(CellFrame, ThinBordersLookAsTheBorderPainterDrawsThem) {
  // Thin borders take a straight path; every pixel as the general painter has it.
  for (int style : {bssSolid, bssInset, bssOutset, bssGroove, bssRidge}) {
    SCOPED_TRACE(style);
    TCellObj cell(nullptr, AMiddle, nullptr, nullptr);
    cell.BorderStyle = style;
    cell.BorderColor = RGBColor(200, 40, 120);
    for (int& w : cell.BorderWidths) w = 1;
    TSectionList doc;
    TBitmap fast(20, 12, pf32bit), general(20, 12, pf32bit);
    RECT all{0, 0, 20, 12}, box{2, 2, 17, 10};
    for (TBitmap* b : {&fast, &general}) FillRect(b->Canvas()->Handle(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PaintCellFrame(fast.Canvas()->Handle(), doc, cell, box, false, clWhite);
    TColor c = cell.BorderColor;
    PaintBorder(*general.Canvas(), TRect(2, 2, 17, 10), TRect(3, 3, 16, 9), clWhite, PackBorderStyles(style, style, style, style),
                MakeBorderColors(c, c, c, c));
    EXPECT_TRUE(testsupport::ImagesMatch(general, fast, "cell-thin-border-" + std::to_string(style), {0, 0}));
  }
}

} // namespace htmltest
