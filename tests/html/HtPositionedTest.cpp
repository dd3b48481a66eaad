// Absolutely placed blocks over the fixed measurer (8 pixels a character,
// 19 a line): where they stand against the positioned block they are in,
// and how wide they are without a width of their own.
#include "html/HtLayout.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

namespace {
const std::string Body = "<body marginwidth=0 marginheight=0>";
} // namespace

class PositionedTest : public HtmlTest {
protected:
  void LayOut(const std::string& html, int width) {
    Parse(Body + html);
    FLayout = std::make_unique<THtLayout>(*FDoc);
    int maxWidth = 0;
    FHeight = FLayout->LayOut(width, maxWidth);
  }
  // The border box of the block with the given ID.
  TRect BoxOfId(const std::string& id) {
    for (const TBlock* b : BlocksOfTag(*FDoc, "div"))
      if (b->ID == id) {
        const TBlockBox* box = FLayout->BoxOf(b);
        if (box) return box->Border;
      }
    ADD_FAILURE() << "no block " << id;
    return TRect();
  }
  std::unique_ptr<THtLayout> FLayout;
  int FHeight = 0;
};

TEST_F(PositionedTest, AbsoluteBlocksStandAgainstTheirPositionedBlock) {
  // The inner block's box, left and top, worked out by hand from the
  // origins: an absolute block's inner border edge, a relative block's
  // content box as shifted.
  struct TCase {
    const char* Name;
    std::string Html;
    int Left, Top;
  } cases[] = {
      {"in the document", "<p>flow</p><div id=in style='position:absolute;left:20px;top:30px'>x</div>", 20, 30},
      {"in an absolute block",
       "<div style='position:absolute;left:100px;top:50px;border:2px solid black;margin:4px'>"
       "<div id=in style='position:absolute;left:10px;top:5px'>x</div></div>",
       100 + 4 + 2 + 10, 50 + 4 + 2 + 5},
      {"padding does not move the origin",
       "<div style='position:absolute;left:100px;top:50px;padding:20px'>"
       "<div id=in style='position:absolute;left:10px;top:5px'>x</div></div>",
       110, 55},
      {"a static block between changes nothing",
       "<div style='position:absolute;left:100px;top:50px'><div style='margin-left:40px;padding-top:9px'>a"
       "<div id=in style='position:absolute;left:10px;top:5px'>x</div></div></div>",
       110, 55},
      {"in a relative block",
       "<div style='position:relative;left:30px;top:7px;padding:3px'>a"
       "<div id=in style='position:absolute;left:10px;top:5px'>x</div></div>",
       30 + 3 + 10, 3 + 7 + 5},
      {"in a relative block with margins",
       "<div style='position:relative;margin-left:50px;border:2px solid black'>a"
       "<div id=in style='position:absolute;left:10px;top:5px'>x</div></div>",
       50 + 2 + 10, 2 + 5},
      {"in a relative block in a table cell",
       "<table cellspacing=0 cellpadding=0 border=0><tr><td width=100>cell</td><td>"
       "<div style='position:relative'>a<div id=in style='position:absolute;left:10px;top:5px'>x</div></div>"
       "</td></tr></table>",
       100 + 10, 5},
      {"a percentage of the relative block's width",
       "<div style='position:relative;margin-left:100px;width:200px'>a"
       "<div id=in style='position:absolute;left:10%;top:0'>x</div></div>",
       100 + 20, 0},
      {"in a relative block below the flow",
       "<div style='height:40px'>a</div><div style='position:relative;top:7px'>a"
       "<div id=in style='position:absolute;left:10px;top:5px'>x</div></div>",
       10, 40 + 7 + 5},
      {"two deep",
       "<div style='position:absolute;left:100px;top:50px'><div style='position:absolute;left:20px;top:10px'>"
       "<div id=in style='position:absolute;left:3px;top:4px'>x</div></div></div>",
       123, 64},
  };
  for (const TCase& c : cases) {
    LayOut(c.Html, 600);
    TRect r = BoxOfId("in");
    EXPECT_EQ(r.Left, c.Left) << c.Name;
    EXPECT_EQ(r.Top, c.Top) << c.Name;
    // The document reaches down to the lowest placed block.
    EXPECT_GE(FHeight, r.Bottom) << c.Name;
  }
}

TEST_F(PositionedTest, WithoutAWidthAnAbsoluteBlockShrinksToFit) {
  struct TCase {
    const char* Name;
    std::string Style, Text;
    int Width; // of the border box
  } cases[] = {
      {"its text's width", "left:20px;top:0", "ab", 16},
      {"the widest line", "left:0;top:0", "aaaa bbbbbb", 88},
      {"the room right of Left", "left:340px;top:0", "aaaa bbbbbb", 60},
      {"never below the widest word", "left:380px;top:0", "aaaa bbbbbb", 48},
      {"padding and border outside", "left:0;top:0;padding:5px;border:1px solid black", "ab", 16 + 10 + 2},
      {"a width of its own", "left:0;top:0;width:200px", "ab", 200},
  };
  for (const TCase& c : cases) {
    LayOut("<div id=in style='position:absolute;" + c.Style + "'>" + c.Text + "</div>", 400);
    EXPECT_EQ(BoxOfId("in").Width(), c.Width) << c.Name;
  }
  // Its text breaks within the narrower box.
  LayOut("<div id=in style='position:absolute;left:340px;top:0'>aaaa bbbbbb</div>", 400);
  const TSectionBox* text = FLayout->BoxOf(TextSections(*FDoc).at(0));
  ASSERT_NE(text, nullptr);
  int lines = 0;
  for (const LineRec& l : text->Lines) lines += l.Count > 0;
  EXPECT_EQ(lines, 2);
}

} // namespace htmltest
