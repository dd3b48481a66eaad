// A bordered table's frame in the colours BORDERCOLORLIGHT, BORDERCOLORDARK
// and BORDERCOLOR give: the table raised, each cell sunken.
#include <windows.h>

#include "html/HtLayout.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

class TableColoursTest : public PaintedHtmlTest {};

TEST_F(TableColoursTest, FramesTakeTheirLightAndDarkColours) {
  const TColor red = RGBColor(255, 0, 0), blue = RGBColor(0, 0, 255), green = RGBColor(0, 128, 0);
  struct TCase {
    const char* Name;
    const char* Attributes;
    TColor Light, Dark;
  } cases[] = {
      {"light and dark", "bordercolorlight=#ff0000 bordercolordark=#0000ff", red, blue},
      {"one colour for both", "bordercolor=#008000", green, green},
      {"a later light one wins", "bordercolor=#008000 bordercolorlight=#ff0000", red, green},
  };
  for (const TCase& c : cases) {
    // The table's frame 4 pixels wide around one cell 60 x 40 at (10, 10).
    auto b = Render(Body + "<table border=4 cellspacing=6 cellpadding=0 " + c.Attributes +
                        "><tr><td width=60 height=40>x</table>",
                    200, 100);
    const TTableBox* box = FLayout->BoxOf(Tables(*FDoc).at(0));
    ASSERT_NE(box, nullptr);
    const TRect& cell = box->Cells.at(0).R;
    // The table: light above and left, dark below and right.
    EXPECT_TRUE(testsupport::PixelIs(*b, box->Width / 2, 1, c.Light)) << c.Name;
    EXPECT_TRUE(testsupport::PixelIs(*b, 1, box->Height / 2, c.Light)) << c.Name;
    EXPECT_TRUE(testsupport::PixelIs(*b, box->Width / 2, box->Height - 2, c.Dark)) << c.Name;
    EXPECT_TRUE(testsupport::PixelIs(*b, box->Width - 2, box->Height / 2, c.Dark)) << c.Name;
    // The cell: dark above and left, light below and right.
    EXPECT_TRUE(testsupport::PixelIs(*b, cell.Left + 30, cell.Top, c.Dark)) << c.Name;
    EXPECT_TRUE(testsupport::PixelIs(*b, cell.Left, cell.Top + 20, c.Dark)) << c.Name;
    EXPECT_TRUE(testsupport::PixelIs(*b, cell.Left + 30, cell.Bottom - 1, c.Light)) << c.Name;
    EXPECT_TRUE(testsupport::PixelIs(*b, cell.Right - 1, cell.Top + 20, c.Light)) << c.Name;
    if (c.Light == red && c.Dark == blue) testsupport::SaveArtifact(*b, "html-table-light-dark");
  }
}

} // namespace htmltest
