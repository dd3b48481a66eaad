// Vertical margins between blocks over the fixed measurer: the gap between
// neighbours, between a cell's top and its first block, and the margins a
// nested list or the body's first block keeps.
#include "html/HtLayout.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

namespace {

enum TEdge { BorderBottom, ContentTop };

struct TProbe {
  const char* Tag;
  int Index;
};

} // namespace

class BlockMarginsTest : public HtmlTest {
protected:
  const TBlockBox& Box(const TProbe& p) {
    const TBlock* b = BlocksOfTag(*FDoc, p.Tag).at(static_cast<size_t>(p.Index));
    const TBlockBox* box = FLayout->BoxOf(b);
    EXPECT_NE(box, nullptr);
    return *box;
  }
  void LayOut(const std::string& html, int width = 400) {
    Parse(html);
    FLayout = std::make_unique<THtLayout>(*FDoc);
    int maxWidth = 0;
    FLayout->LayOut(width, maxWidth);
  }
  std::unique_ptr<THtLayout> FLayout;
};

// Gap from the upper probe's edge (the bottom of a sibling, or the content
// top of a parent) to the top of the lower block's border box.
TEST_F(BlockMarginsTest, GapsBetweenBlocks) {
  const std::string body = "<body marginwidth=0 marginheight=0>";
  struct TCase {
    const char* Name;
    std::string Html;
    TProbe Upper;
    TEdge Edge;
    TProbe Lower;
    int Gap;
  } cases[] = {
      {"two paragraphs share one default margin", body + "<p>a</p><p>b</p>", {"p", 0}, BorderBottom, {"p", 1}, 14},
      {"the larger of a heading's and a paragraph's", body + "<h2 style='margin-bottom:20px'>a</h2><p>b</p>",
       {"h2", 0}, BorderBottom, {"p", 0}, 20},
      {"a negative and a positive margin add",
       body + "<div style='margin-bottom:-5px'>a</div><div style='margin-top:10px'>b</div>", {"div", 0}, BorderBottom,
       {"div", 1}, 5},
      {"two negative margins give the more negative",
       body + "<div style='margin-bottom:-5px'>a</div><div style='margin-top:-10px'>b</div>", {"div", 0},
       BorderBottom, {"div", 1}, -10},
      {"a positioned block in between is passed over",
       body + "<div style='margin-bottom:30px'>a</div><div style='position:absolute'>x</div><p>b</p>", {"div", 0},
       BorderBottom, {"p", 0}, 30},
      {"the first paragraph of a block loses its default margin", body + "<div><p>a</p></div>", {"div", 0},
       ContentTop, {"p", 0}, 0},
      {"the first paragraph of a list item too", body + "<ul><li><p>a</p></ul>", {"li", 0}, ContentTop, {"p", 0}, 0},
      {"a margin given by the page stays at a cell's top", body + "<div><p style='margin-top:9px'>a</p></div>",
       {"div", 0}, ContentTop, {"p", 0}, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LayOut(c.Html);
    const TBlockBox& upper = Box(c.Upper);
    int edge = c.Edge == BorderBottom ? upper.Border.Bottom : upper.Content.Top;
    EXPECT_EQ(Box(c.Lower).Border.Top - edge, c.Gap);
  }
}

TEST_F(BlockMarginsTest, FirstParagraphOfTableCellStartsAtItsTop) {
  // Beside a cell of plain text, the paragraph's text stands on the same line.
  LayOut("<body marginwidth=0 marginheight=0><table cellspacing=0 cellpadding=0><tr><td><p>a</p></td>"
         "<td>b</td></tr></table>");
  std::vector<const TSection*> texts = TextSections(*FDoc);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(FLayout->BoxOf(texts[0])->Lines.at(0).Y, FLayout->BoxOf(texts[1])->Lines.at(0).Y);
  EXPECT_EQ(Box({"p", 0}).Border.Top, FLayout->BoxOf(texts[1])->Lines.at(0).Y);
}

TEST_F(BlockMarginsTest, NestedListAfterTextKeepsNoTopMargin) {
  LayOut("<body marginwidth=0 marginheight=0><ul><li>item<ul><li>inner</ul></ul>");
  const TSection* text = TextSections(*FDoc).at(0);
  const TSectionBox* box = FLayout->BoxOf(text);
  ASSERT_NE(box, nullptr);
  int textBottom = box->Lines.back().Y + box->Lines.back().Height();
  EXPECT_EQ(Box({"ul", 1}).Border.Top, textBottom);
}

TEST_F(BlockMarginsTest, BodysFirstBlockGivesUpTheBodyMargin) {
  // The body's own top margin (MARGINHEIGHT) stands above its first block,
  // whose given margin is reduced by it but never below 0.
  struct TCase {
    int Margin;
    int Top;
  } cases[] = {{12, 12}, {3, 5}, {5, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Margin);
    LayOut("<body marginheight=5><div style='margin-top:" + std::to_string(c.Margin) + "px'>a</div>");
    EXPECT_EQ(Box({"div", 0}).Border.Top, c.Top);
  }
}

TEST_F(BlockMarginsTest, CollapsedOnceAcrossRelayouts) {
  // The earlier block's bottom margin was given to the later one when the
  // page was built; a second layout finds the same gap.
  LayOut("<body marginwidth=0 marginheight=0><p>a</p><p>b</p>");
  int maxWidth = 0;
  FLayout->LayOut(200, maxWidth);
  FLayout->LayOut(400, maxWidth);
  EXPECT_EQ(Box({"p", 1}).Border.Top - Box({"p", 0}).Border.Bottom, 14);
}

} // namespace htmltest
