// Tables given a height (HEIGHT or CSS), rows and cells given one in pixels
// or in percent, and cells sized and aligned by their style.
#include "html/HtLayout.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

class TableHeightsTest : public HtmlTest {
protected:
  const TTableBox& LayOutTable(const std::string& html, int width = 400) {
    Parse("<body marginwidth=0 marginheight=0>" + html);
    FLayout = std::make_unique<THtLayout>(*FDoc);
    int maxWidth = 0;
    FLayout->LayOut(width, maxWidth);
    return *FLayout->BoxOf(Tables(*FDoc).at(0));
  }
  std::unique_ptr<THtLayout> FLayout;
};

// A line of the fixed measurer's default font makes a row 19 pixels high.
TEST_F(TableHeightsTest, RowsGrowToTheTablesHeight) {
  const std::string t0 = "<table cellspacing=0 cellpadding=0 ";
  struct TCase {
    const char* Name;
    std::string Html;
    std::vector<int> Rows;
    int TableHeight; // -1: not checked
  } cases[] = {
      {"no table height", t0 + "><tr><td>a<tr><td>b</table>", {19, 19}, 38},
      {"shared evenly", t0 + "height=100><tr><td>a<tr><td>b</table>", {50, 50}, 100},
      {"the last row takes the remainder", t0 + "height=100><tr><td>a<tr><td>b<tr><td>c</table>", {33, 33, 34}, 100},
      {"a row with a height keeps it", t0 + "height=100><tr height=40><td>a<tr><td>b</table>", {40, 60}, 100},
      {"every row with a height: in proportion", t0 + "height=100><tr height=20><td>a<tr height=30><td>b</table>",
       {40, 60}, 100},
      {"a CSS height", t0 + "style='height:100px'><tr><td>a<tr><td>b</table>", {50, 50}, 100},
      {"a CSS height wins over HEIGHT", t0 + "height=300 style='height:100px'><tr><td>a<tr><td>b</table>", {50, 50},
       100},
      {"a row's percentage of the table's height", t0 + "height=200><tr height=25%><td>a<tr><td>b</table>", {50, 150},
       200},
      {"a cell's percentage", t0 + "height=200><tr><td height=40%>a<td>x<tr><td>b</table>", {80, 120}, 200},
      {"a percentage without a table height counts for nothing", t0 + "><tr height=25%><td>a<tr><td>b</table>",
       {19, 19}, 38},
      {"a cell's percentage is no number of pixels", t0 + "><tr><td height=50%>a</table>", {19}, 19},
      {"a cell's CSS height", t0 + "><tr><td style='height:40px'>a<td>b</table>", {40}, 40},
      {"a height smaller than the content", t0 + "height=10><tr><td>a<tr><td>b</table>", {19, 19}, 38},
      // Spacing and the frame come out of the rows' share: 100 - 3 x 2.
      {"with spacing", "<table cellspacing=2 cellpadding=0 height=100><tr><td>a<tr><td>b</table>", {47, 47}, 100},
      {"with a border", "<table border=3 cellspacing=0 cellpadding=0 height=100><tr><td>a<tr><td>b</table>", {47, 47},
       100},
  };
  for (const TCase& c : cases) {
    const TTableBox& box = LayOutTable(c.Html);
    EXPECT_EQ(box.RowH, c.Rows) << c.Name;
    if (c.TableHeight >= 0) {
      EXPECT_EQ(box.Height, c.TableHeight) << c.Name;
    }
  }
}

TEST_F(TableHeightsTest, CellsTakeTheirStylesWidthAndAlignment) {
  const std::string t0 = "<table width=400 cellspacing=0 cellpadding=0>";
  struct TCase {
    const char* Name;
    std::string Html;
    std::vector<int> Cols;
  } cases[] = {
      {"a CSS percentage", t0 + "<tr><td style='width:25%'>a<td>b</table>", {100, 300}},
      {"CSS pixels", t0 + "<tr><td style='width:120px'>a<td>b</table>", {120, 280}},
      {"CSS wins over WIDTH", t0 + "<tr><td width=300 style='width:120px'>a<td>b</table>", {120, 280}},
  };
  for (const TCase& c : cases) EXPECT_EQ(LayOutTable(c.Html).ColW, c.Cols) << c.Name;

  // In a row 61 pixels high, one line of text stands at the top, the middle
  // or the bottom of its cell.
  struct TAlign {
    const char* Style;
    int Y;
  } aligns[] = {{"", 21}, {"vertical-align:top", 0}, {"vertical-align:middle", 21}, {"vertical-align:bottom", 42}};
  for (const TAlign& a : aligns) {
    LayOutTable(t0 + "<tr><td height=61>x<td style='" + a.Style + "'>aligned</table>");
    const TSection* text = nullptr;
    for (const TSection* s : TextSections(*FDoc))
      if (s->Buff.find(L"aligned") != std::wstring::npos) text = s;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(FLayout->BoxOf(text)->Y, a.Y) << a.Style;
  }
}

} // namespace htmltest

namespace htmltest {

// A percentage CSS height is of the height offered: the window's or the
// page's less the body's margins, or that of the block the table is in.
TEST_F(TableHeightsTest, APercentageCssHeightIsOfTheRoomOffered) {
  const std::string t0 = "<table cellspacing=0 cellpadding=0 style='height:50%'><tr><td>a<tr><td>b</table>";
  struct TCase {
    const char* Name;
    std::string Body, Html;
    int Room;
    std::vector<int> Rows;
  } cases[] = {
      {"half the window", "<body marginwidth=0 marginheight=0>", t0, 400, {100, 100}},
      {"the body's margins come off", "<body marginwidth=0 marginheight=10>", t0, 400, {95, 95}},
      {"half a block's height", "<body marginwidth=0 marginheight=0>", "<div style='height:300px'>" + t0 + "</div>",
       400, {75, 75}},
      {"a block without a height offers none", "<body marginwidth=0 marginheight=0>", "<div>" + t0 + "</div>", 400,
       {19, 19}},
      {"no room offered", "<body marginwidth=0 marginheight=0>", t0, 0, {19, 19}},
      {"never less than the content", "<body marginwidth=0 marginheight=0>", t0, 50, {19, 19}},
  };
  for (const TCase& c : cases) {
    Parse(c.Body + c.Html);
    THtLayout layout(*FDoc);
    int maxWidth = 0;
    layout.LayOut(400, maxWidth, c.Room);
    const TTableBox* box = layout.BoxOf(Tables(*FDoc).at(0));
    ASSERT_NE(box, nullptr) << c.Name;
    EXPECT_EQ(box->RowH, c.Rows) << c.Name;
  }
  // Hostile percentages: huge ones end at the engine's limit, negative ones
  // ask for nothing.
  struct THostile {
    std::string Style;
    int Least, Most; // of the table's height
  } hostile[] = {{"height:99999999999%", 400000, MaxPixels}, {"height:2147483647%", 400000, MaxPixels},
                 {"height:-50%", 38, 38}};
  for (const THostile& h : hostile) {
    Parse("<body marginwidth=0 marginheight=0><div style='" + h.Style + "'><table cellspacing=0 cellpadding=0 style='" +
          h.Style + "'><tr><td>a<tr><td>b</table></div>after");
    THtLayout layout(*FDoc);
    int maxWidth = 0;
    int height = layout.LayOut(400, maxWidth, 400);
    const TTableBox* box = layout.BoxOf(Tables(*FDoc).at(0));
    ASSERT_NE(box, nullptr) << h.Style;
    EXPECT_GE(box->Height, h.Least) << h.Style;
    EXPECT_LE(box->Height, h.Most) << h.Style;
    EXPECT_GE(height, box->Height) << h.Style;
  }
}

} // namespace htmltest
