// Layout over the fixed measurer (every character 8 pixels wide at the
// default size, lines 19 pixels high): line breaking, alignment, floats,
// lists, blocks and tables as tables of cases, plus positions, anchors,
// selected text and the hostile pages.
#include <windows.h>

#include <chrono>
#include <cstring>

#include "html/HtLayout.h"
#include "platform/gui/Bitmaps.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

namespace {

const std::string LayoutBody = "<body marginwidth=0 marginheight=0>";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

} // namespace

class LayoutTest : public HtmlTest {
protected:
  THtLayout& LayOut(const std::string& html, int width) {
    Parse(html);
    FLayout = std::make_unique<THtLayout>(*FDoc);
    int maxWidth = 0;
    FHeight = FLayout->LayOut(width, maxWidth);
    FMaxWidth = maxWidth;
    return *FLayout;
  }
  // The lines of a section as text, trailing blanks and breaks cut.
  std::vector<std::string> Lines(const TSection* s) {
    std::vector<std::string> out;
    const TSectionBox* box = FLayout->BoxOf(s);
    for (const LineRec& l : box->Lines) {
      if (l.Count == 0) continue;
      std::wstring t = s->Buff.substr(static_cast<size_t>(l.Start), static_cast<size_t>(l.Count));
      while (!t.empty() && (t.back() == L' ' || t.back() == 8)) t.pop_back();
      std::string n;
      for (wchar_t c : t) n += c == 4 ? '#' : c == 8 ? '|' : c < 128 ? static_cast<char>(c) : '*';
      out.push_back(n);
    }
    return out;
  }
  std::vector<int> LineXs(const TSection* s) {
    std::vector<int> out;
    for (const LineRec& l : FLayout->BoxOf(s)->Lines)
      if (l.Count) out.push_back(l.X);
    return out;
  }
  const TSection* FirstText() { return TextSections(*FDoc).at(0); }
  std::unique_ptr<THtLayout> FLayout;
  int FHeight = 0, FMaxWidth = 0;
};

TEST_F(LayoutTest, LineBreaking) {
  struct TCase {
    const char* Name;
    std::string Html;
    int Width;
    std::vector<std::string> Lines;
  } cases[] = {
      {"breaks at blanks", "aaa bbb ccc ddd", 64, {"aaa bbb", "ccc ddd"}},
      {"two blanks keep one", "aaa  bbb", 800, {"aaa bbb"}},
      {"no break inside NOBR", "<nobr>aaa bbb ccc</nobr>", 64, {"aaa bbb ccc"}},
      {"after a hyphen", "abcdefgh-ijklmnop", 80, {"abcdefgh-", "ijklmnop"}},
      {"after a question mark", "what?why", 48, {"what?", "why"}},
      {"a long word stays whole", "abcdefghijklmnop qr", 40, {"abcdefghijklmnop", "qr"}},
      {"a long word breaks at its first hyphen", "abcdef-ghijklmnop", 24, {"abcdef-", "ghijklmnop"}},
      {"wide script between any two", "&#x4e00;&#x4e01;&#x4e02;&#x4e03;", 16, {"**", "**"}},
      {"BR ends the line", "aa<br>bb", 800, {"aa", "bb"}},
      {"text over two widths", "aaaa bbbb cccc", 80, {"aaaa bbbb", "cccc"}},
      {"an image is a break chance", "aaaa<img src=x width=40 height=10>bb", 64, {"aaaa", "#bb"}},
      {"preformatted lines keep their blanks", "<pre>aa  bb cc dd ee ff gg</pre>", 40, {"aa  bb cc dd ee ff gg"}},
  };
  for (const TCase& c : cases) {
    LayOut(LayoutBody + c.Html, c.Width);
    std::vector<std::string> all;
    for (const TSection* s : TextSections(*FDoc))
      for (const std::string& l : Lines(s)) all.push_back(l);
    EXPECT_EQ(all, c.Lines) << c.Name;
  }
}

TEST_F(LayoutTest, AlignmentAndJustification) {
  struct TCase {
    const char* Name;
    std::string Html;
    int Width;
    std::vector<int> Xs, Stretch;
  } cases[] = {
      {"left", "<p>ab</p>", 100, {0}, {0}},
      {"center", "<p align=center>ab</p>", 100, {42}, {0}},
      {"right", "<p align=right>ab</p>", 100, {84}, {0}},
      // "aaa bb cc" is 72 pixels of 80: 8 to spread; the last line stays.
      {"justify, last line not stretched", "<p align=justify>aaa bb cc dddd eee</p>", 80, {0, 0}, {8, 0}},
      {"justify, a single line is not stretched", "<p align=justify>aaa bb</p>", 80, {0}, {0}},
      {"justify, a line ended by BR is stretched", "<p align=justify>aaa bb<br>cc</p>", 80, {0}, {32}},
  };
  for (const TCase& c : cases) {
    LayOut(LayoutBody + c.Html, c.Width);
    const TSectionBox* box = FLayout->BoxOf(FirstText());
    std::vector<int> stretch;
    for (const LineRec& l : box->Lines) stretch.push_back(l.StretchPixels);
    EXPECT_EQ(LineXs(FirstText()), c.Xs) << c.Name;
    EXPECT_EQ(stretch, c.Stretch) << c.Name;
  }
}

TEST_F(LayoutTest, RightToLeftParagraphsWithoutAnAlignmentLineUpAtTheRight) {
  // Four Hebrew or Arabic letters make a word of 32 pixels, so each line's X
  // is the width less 8 pixels for every character the line keeps.
  const std::string he = "&#x5D0;&#x5D1;&#x5D2;&#x5D3;", ar = "&#x627;&#x628;&#x62A;&#x62B;";
  struct TCase {
    const char* Name;
    std::string Html;
    std::vector<int> Xs;
  } cases[] = {
      {"one line of Hebrew", "<p>" + he + " " + he + "</p>", {80 - 72}},
      {"a short line of Hebrew", "<p>" + he + "</p>", {80 - 32}},
      {"wrapped Hebrew: every line from the right", "<p>" + he + " " + he + " " + he + "</p>", {80 - 72, 80 - 32}},
      {"Hebrew after a verse number", "<p>12 " + he + "</p>", {80 - 56}},
      {"wrapped Arabic", "<p>" + ar + " " + ar + " " + ar + "</p>", {80 - 72, 80 - 32}},
      {"Hebrew in a table cell",
       "<table width=80 border=0 cellspacing=0 cellpadding=0><tr><td>" + he + "</td></tr></table>", {80 - 32}},
      {"Latin first, then Hebrew, stays left", "<p>abc " + he + " " + he + "</p>", {0, 0}},
      {"Latin stays left", "<p>abcd efgh ijkl</p>", {0, 0}},
      {"Hebrew the page aligned left", "<p align=left>" + he + " " + he + " " + he + "</p>", {0, 0}},
      {"Hebrew in a block styled left", "<div style=\"text-align:left\"><p>" + he + "</p></div>", {0}},
      {"Hebrew in a cell aligned left",
       "<table width=80 border=0 cellspacing=0 cellpadding=0><tr><td align=left>" + he + "</td></tr></table>", {0}},
      {"Hebrew centred", "<p align=center>" + he + "</p>", {24}},
  };
  for (const TCase& c : cases) {
    LayOut(LayoutBody + c.Html, 80);
    EXPECT_EQ(LineXs(FirstText()), c.Xs) << c.Name;
  }
}

TEST_F(LayoutTest, FloatsNarrowTheLines) {
  struct TCase {
    const char* Name;
    std::string Html;
    int Width;
    std::vector<std::string> Lines;
    std::vector<int> Xs;
  } cases[] = {
      {"a left float at the start narrows the same line", "<img align=left width=40 height=30 src=x>aaaa bbbb cccc",
       120, {"aaaa bbbb", "cccc"}, {46, 46}},
      {"a right float narrows from the right", "<img align=right width=40 height=30 src=x>aaaa bbbb cccc", 120,
       {"aaaa bbbb", "cccc"}, {0, 0}},
      // Floats at the start of a line stand beside it and on no line, with
      // 3 pixels of space on either side.
      // Met after words, the float goes below the line it stands on.
      {"a float after words narrows only the lines below", "aaaa <img align=left width=40 height=60 src=x>bbbb cccc dddd",
       120, {"aaaa #bbbb cccc", "dddd"}, {0, 46}},
      {"below the float the full width again", "<img align=left width=40 height=19 src=x>aaaa bbbb cccc dddd", 120,
       {"aaaa bbbb", "cccc dddd"}, {46, 0}},
  };
  for (const TCase& c : cases) {
    LayOut(LayoutBody + c.Html, c.Width);
    EXPECT_EQ(Lines(FirstText()), c.Lines) << c.Name;
    EXPECT_EQ(LineXs(FirstText()), c.Xs) << c.Name;
  }
}

TEST(IndentManagerTest, EdgesAroundFloats) {
  IndentManager m;
  m.Init(10, 300);
  EXPECT_EQ(m.LeftEdgeAt(0), 10);
  EXPECT_EQ(m.RightEdgeAt(0), 300);
  EXPECT_EQ(m.NextFloatBottom(0), 0);
  // Two left floats at one Y stand side by side; a right float from the right.
  EXPECT_EQ(m.PlaceFloat(true, 20, 40, 30), 10);
  EXPECT_EQ(m.PlaceFloat(true, 20, 25, 60), 50);
  EXPECT_EQ(m.PlaceFloat(false, 0, 50, 40), 250);
  struct TCase {
    int Y, Left, Right, NextBottom;
  } cases[] = {
      {19, 10, 250, 40},  // above the left floats, beside the right one
      {20, 75, 250, 40},  // both left floats
      {49, 75, 300, 50},  // the first left float's last row
      {50, 75, 300, 80},  // its band is over: ranges are half open
      {79, 75, 300, 80},
      {80, 10, 300, 80},  // below every float the Y itself
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(m.LeftEdgeAt(c.Y), c.Left) << c.Y;
    EXPECT_EQ(m.RightEdgeAt(c.Y), c.Right) << c.Y;
    EXPECT_EQ(m.NextFloatBottom(c.Y), c.NextBottom) << c.Y;
  }
  // The first Y with room for a width, passing float bottoms.
  EXPECT_EQ(m.FitY(0, 200), 0);
  EXPECT_EQ(m.FitY(20, 200), 40);
  EXPECT_EQ(m.FitY(20, 250), 80);
  EXPECT_EQ(m.FitY(20, 1000), 80); // never fits: stops below the floats
}

TEST_F(LayoutTest, LineHeightAndClear) {
  LayOut(LayoutBody + "<p style='line-height:40px'>x</p>", 200);
  const LineRec& line = FLayout->BoxOf(FirstText())->Lines.at(0);
  EXPECT_EQ(line.Height(), 40);
  EXPECT_EQ(line.GapAbove, (40 - line.TextHeight) / 2);
  // A paragraph that clears a float starts below it.
  LayOut(LayoutBody + "<img align=left width=40 height=200 src=x>a<br clear=all>b", 200);
  std::vector<const TSection*> texts = TextSections(*FDoc);
  const TSectionBox* last = FLayout->BoxOf(texts.back());
  int bottom = 0;
  for (const LineRec& l : last->Lines)
    if (l.Count) bottom = std::max(bottom, l.Y);
  EXPECT_GE(bottom, 200);
}

TEST_F(LayoutTest, CssClearAndPercentageIndents) {
  // A float 66 wide (72 with its spacing) and 300 tall; what follows it
  // flows beside it unless it clears that side.
  struct TCase {
    const char* After;
    int FirstLineX, MinY;
  } cases[] = {{"<div>after</div>", 72, 0},
               {"<div style='clear:left'>after</div>", 0, 300},
               {"<div style='clear:right'>after</div>", 72, 0},
               {"<p style='clear:both'>after</p>", 0, 300},
               {"<p style='clear:none'>after</p>", 72, 0},
               {"<br clear=all>after", 0, 300},
               {"<br clear>after", 0, 300},
               {"<br clear=none>after", 72, 0}};
  for (const TCase& c : cases) {
    LayOut(LayoutBody + "<img align=left width=66 height=300 src=x>x" + c.After, 400);
    const TSection* after = TextSections(*FDoc).back();
    const TSectionBox* box = FLayout->BoxOf(after);
    const LineRec* first = nullptr;
    for (const LineRec& l : box->Lines)
      if (l.Count && !first) first = &l;
    ASSERT_NE(first, nullptr) << c.After;
    EXPECT_EQ(first->X, c.FirstLineX) << c.After;
    EXPECT_GE(first->Y, c.MinY) << c.After;
  }
  // A percentage indent is of the line's room, not pixels.
  for (int width : {400, 200}) {
    LayOut(LayoutBody + "<p style='text-indent:10%;margin:0'>" + Repeat("word ", 40) + "</p>", width);
    const TSectionBox* box = FLayout->BoxOf(FirstText());
    EXPECT_EQ(box->Lines.at(0).X, width / 10) << width;
    EXPECT_EQ(box->Lines.at(1).X, 0) << width;
  }
}

TEST_F(LayoutTest, SmallCapitals) {
  LayOut(LayoutBody + "<span style='font-variant:small-caps'>the Lord 12 said</span> plain", 400);
  const TSection* s = FirstText();
  EXPECT_EQ(Narrow(s->Buff), "THE LORD 12 SAID plain");
  // Letters that were lower case are set smaller; capitals, blanks and
  // digits between them go with what is open.
  auto size = [&](const char* at) {
    int overhang = 0;
    return s->Fonts.FontAt(static_cast<int>(s->Buff.find(std::wstring(at, at + std::strlen(at)))), overhang)->Size;
  };
  double capital = size("L"), small = size("ORD");
  EXPECT_LT(small, capital);
  EXPECT_DOUBLE_EQ(size("THE"), small);
  EXPECT_DOUBLE_EQ(size("12"), small);
  EXPECT_DOUBLE_EQ(size("SAID"), small);
  EXPECT_DOUBLE_EQ(size("plain"), capital);
}

TEST_F(LayoutTest, PreformattedText) {
  // An empty PRE takes one line.
  LayOut(LayoutBody + "<pre style='margin:0'></pre><p style='margin:0'>after</p>", 400);
  const TSection* pre = TextSections(*FDoc).at(0);
  ASSERT_EQ(pre->Buff.size(), 0u);
  int line = pre->Fonts[0]->RunHeight;
  ASSERT_GT(line, 0);
  EXPECT_EQ(FLayout->BoxOf(TextSections(*FDoc).back())->Y, line);
  // A blank line inside keeps its height.
  LayOut(LayoutBody + "<pre style='margin:0'>a\n\nb</pre>", 400);
  const TSectionBox* lastBox = FLayout->BoxOf(TextSections(*FDoc).back());
  EXPECT_EQ(lastBox->Lines.back().Y, 2 * line);
  // A very long preformatted line asks a table for no more than 2000 pixels.
  LayOut(LayoutBody + "<table cellspacing=0 cellpadding=0><tr><td><pre>" + Repeat("x", 5000) + "</pre></table>", 100);
  EXPECT_LE(FLayout->BoxOf(Tables(*FDoc).at(0))->Width, 2000);
}

TEST_F(LayoutTest, ListMarkers) {
  struct TCase {
    char Type;
    int Number;
    const wchar_t* Text;
  } cases[] = {
      {'1', 3, L"3."},   {'i', 4, L"iv."},   {'I', 21, L"XXI."}, {'I', 1999, L"MCMXCIX."}, {'a', 1, L"a."},
      {'a', 26, L"z."},  {'a', 27, L"aa."},  {'A', 703, L"AAA."}, {'i', 0, L"0."},         {'a', -3, L"-3."},
      {'I', 5000, L"5000."},
  };
  for (const TCase& c : cases) EXPECT_EQ(ListMarkerText(c.Type, c.Number), c.Text) << c.Type << c.Number;
  // Items lie below one another, inside the list's indent.
  LayOut(LayoutBody + "<ol type=i start=0><li>one<li>two</ol>", 300);
  std::vector<const TBlock*> items = BlocksOfTag(*FDoc, "li");
  ASSERT_EQ(items.size(), 2u);
  const TBlockBox* a = FLayout->BoxOf(items[0]);
  const TBlockBox* b = FLayout->BoxOf(items[1]);
  EXPECT_GE(b->Border.Top, a->Border.Bottom);
  EXPECT_GT(a->Content.Left, 0);
}

TEST_F(LayoutTest, BlockBoxes) {
  LayOut(LayoutBody + "<div style='margin-left:20px;padding:5px;border:2px solid black;width:100px'>x</div>after", 400);
  const TBlockBox* box = FLayout->BoxOf(BlocksOfTag(*FDoc, "div").at(0));
  EXPECT_EQ(box->Border.Left, 20);
  EXPECT_EQ(box->Content.Left, 27);
  EXPECT_EQ(box->Content.Width(), 100);
  EXPECT_EQ(box->Border.Width(), 114);
  const TSectionBox* after = FLayout->BoxOf(TextSections(*FDoc).back());
  EXPECT_GE(after->Y, box->Border.Bottom);
  // Adjacent vertical margins collapse to the larger.
  LayOut(LayoutBody + "<div style='margin-bottom:30px'>a</div><div style='margin-top:10px'>b</div>", 400);
  std::vector<const TBlock*> divs = BlocksOfTag(*FDoc, "div");
  EXPECT_EQ(FLayout->BoxOf(divs[1])->Border.Top - FLayout->BoxOf(divs[0])->Border.Bottom, 30);
  // An absolutely placed block takes no room in the flow.
  LayOut(LayoutBody + "<div style='position:absolute;top:50px;left:30px'>abs</div>flow", 400);
  EXPECT_EQ(FLayout->BoxOf(BlocksOfTag(*FDoc, "div").at(0))->Border.Top, 50);
  EXPECT_EQ(FLayout->BoxOf(TextSections(*FDoc).back())->Y, 0);
  // A floating block stands beside the text that follows.
  LayOut(LayoutBody + "<div style='float:left;width:50px'>f</div>text", 400);
  EXPECT_EQ(FLayout->BoxOf(TextSections(*FDoc).back())->Lines.at(0).X, 50);
}

TEST_F(LayoutTest, TableColumnsAndRows) {
  struct TCase {
    const char* Name;
    std::string Html;
    int Width;
    std::vector<int> Cols, Rows;
    int TableWidth;
  } cases[] = {
      {"natural widths", "<table cellspacing=0 cellpadding=0><tr><td>aa<td>bbbb</table>", 800, {16, 32}, {19}, 48},
      {"spacing and padding", "<table cellspacing=2 cellpadding=1><tr><td>aa<td>bbbb</table>", 800, {18, 34}, {21}, 58},
      {"a span shares its width", "<table cellspacing=0 cellpadding=0><tr><td colspan=2>aaaaaaaaaa<tr><td>a<td>b</table>",
       800, {40, 40}, {19, 19}, 80},
      {"a percentage column", "<table width=400 cellspacing=0 cellpadding=0><tr><td width=25%>a<td>b</table>", 800,
       {100, 300}, {19}, 400},
      {"a pixel column keeps its width", "<table width=300 cellspacing=0 cellpadding=0><tr><td width=100>a<td>b</table>",
       800, {100, 200}, {19}, 300},
      {"narrower than the text: between min and max",
       "<table cellspacing=0 cellpadding=0><tr><td>aaa bbb ccc<td>dd</table>", 64, {48, 16}, {57}, 64},
      {"a row span lengthens its last row",
       "<table cellspacing=0 cellpadding=0><tr><td rowspan=2>a<br>b<br>c<td>x<tr><td>y</table>", 800, {8, 8},
       {19, 38}, 16},
      {"a percentage table", "<table width=50% cellspacing=0 cellpadding=0><tr><td>a</table>", 400, {200}, {19}, 200},
      {"a percentage table rounds its share", "<table width=50% cellspacing=0 cellpadding=0><tr><td>a</table>", 401,
       {201}, {19}, 201},
      {"a percentage table's margin comes off its share of the room",
       "<table width=50% style='margin-left:20px' cellspacing=0 cellpadding=0><tr><td>a</table>", 400, {180}, {19},
       180},
      {"a captioned percentage table: a share of the room its wrapper has",
       "<table width=50% style='margin-left:20px' cellspacing=0 cellpadding=0><caption>c</caption><tr><td>a</table>",
       400, {200}, {19}, 200},
      {"a COL percentage", "<table width=400 cellspacing=0 cellpadding=0><col width=25%><tr><td>a<td>b</table>", 800,
       {100, 300}, {19}, 400},
      {"a border", "<table border=1 cellspacing=0 cellpadding=0><tr><td>a</table>", 400, {10}, {21}, 12},
      // Room beyond the minima goes by how much more each column could use.
      {"a requested width shared by the flexible room",
       "<table width=248 cellspacing=0 cellpadding=0><tr><td>aaaa bbbb cccc dddd<td>xx yy</table>", 800, {199, 49},
       {19}, 248},
      {"little flexible room is shared equally",
       "<table width=216 cellspacing=0 cellpadding=0><tr><td>aaaa b<td>cccc d</table>", 800, {108, 108}, {19}, 216},
      {"a percentage gives way to a minimum",
       "<table width=100 cellspacing=0 cellpadding=0><tr><td width=90%>a<td>bbbbbbbb</table>", 800, {36, 64}, {19},
       100},
      {"no cells with a width", "<table width=300><tr></tr></table>", 400, {}, {0}, 300},
      {"huge spans are cut", "<table cellspacing=0 cellpadding=0><tr><td colspan=2000000000>a</table>", 2000, {}, {19}, -1},
  };
  for (const TCase& c : cases) {
    LayOut(LayoutBody + c.Html, c.Width);
    std::vector<const ThtmlTable*> tables = Tables(*FDoc);
    ASSERT_FALSE(tables.empty()) << c.Name;
    const TTableBox* t = FLayout->BoxOf(tables[0]);
    ASSERT_NE(t, nullptr) << c.Name;
    if (!c.Cols.empty()) {
      EXPECT_EQ(t->ColW, c.Cols) << c.Name;
    } else {
      EXPECT_LE(t->ColW.size(), static_cast<size_t>(THtLayout::MaxColumns)) << c.Name;
    }
    EXPECT_EQ(t->RowH, c.Rows) << c.Name;
    if (c.TableWidth >= 0) {
      EXPECT_EQ(t->Width, c.TableWidth) << c.Name;
    }
  }
}

// Tables without a width of their own: a cell in pixels switches the table
// to the pixel rule; otherwise percentage columns are met at the ideal width
// or take their share until the other columns' minima fit. Characters are 8
// pixels wide; "aaaa aaaa" is 32 at least and 72 at most.
TEST_F(LayoutTest, TableColumnsWithoutAWidth) {
  const std::string T0 = "<table cellspacing=0 cellpadding=0>";
  const std::string T = T0 + "<tr>";
  const std::string Words = "aaaa aaaa";
  struct TCase {
    const char* Name;
    std::string Html;
    int Width;
    std::vector<int> Cols;
    int TableWidth;
  } cases[] = {
      {"a pixel cell ignores percentages elsewhere", T + "<td width=200>a<td width=50%>b</table>", 800, {200, 8}, 208},
      {"a pixel width is the content's, padding and spacing come on top",
       "<table cellspacing=2 cellpadding=1><tr><td width=100>a<td>b</table>", 800, {102, 10}, 118},
      {"pixel rule between minima and maxima, the rounding taken from the left",
       T + "<td width=108>a<td width=108>b</table>", 17, {8, 9}, 17},
      {"pixel rule: a span's pixel width shared by the columns' own widths",
       T + "<td colspan=2 width=100>a<tr><td>bb<td>b</table>", 800, {67, 33}, 100},
      {"a span's surplus follows its columns' minima", T + "<td colspan=2>aaaaaaaaaaaa<tr><td>aaa<td>a</table>",
       800, {72, 24}, 96},
      {"a span's percentage goes to its columns without one",
       T + "<td width=20%>" + Words + "<td>" + Words + "<tr><td colspan=2 width=60%>x</table>", 800, {86, 58}, 144},
      {"percentages met by the maxima: the ideal width",
       T + "<td width=50%>aaaaaaaa<td>aa<td>bbbbbb</table>", 800, {64, 16, 48}, 128},
      {"50% and 50% with maxima 96 and 400 get their shares",
       T + "<td width=50%>aaaaaaaaaaaa<td width=50%>aaaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa</table>", 800,
       {248, 248}, 496},
      {"50% and 50% in a narrower space", T + "<td width=50%>aaaaaaaaaaaa<td width=50%>aaaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa</table>",
       300, {150, 150}, 300},
      {"a share below the column's minimum is dropped", T + "<td width=10%>aaaaaaaaaa<td>" + Words + "</table>", 130,
       {80, 50}, 130},
      {"shares shrink until the other minima fit",
       T + "<td width=50%>" + Words + "<td width=40%>" + Words + "<td>cccccccc</table>", 150, {48, 38, 64}, 150},
      {"an odd pixel left by two shares goes to the first", T + "<td width=50%>" + Words + "<td width=50%>" + Words + "</table>",
       101, {51, 50}, 101},
      {"percentages over 100% are ignored", T + "<td width=80%>" + Words + "<td width=80%>" + Words + " bbbb</table>",
       120, {51, 69}, 120},
      {"the rounding goes to the column with the most room",
       T + "<td>" + Words + "<td>" + Words + " bbbb bbbb<td>" + Words + "</table>", 99, {33, 33, 33}, 99},
      {"narrower than the minima keeps the minima", T + "<td>" + Words + "<td>bbbb</table>", 40, {32, 32}, 64},
      // COL and COLGROUP widths stand for the widths of the cells in their columns.
      {"a COL in pixels switches to the pixel rule", T0 + "<col width=100><tr><td>a<td width=50%>b</table>", 800,
       {100, 8}, 108},
      {"COL SPAN repeats its width", T0 + "<col span=2 width=50><tr><td>a<td>b<td>c</table>", 800, {50, 50, 8}, 108},
      {"a COLGROUP's width goes to its COLs",
       T0 + "<colgroup width=60><col><col width=30></colgroup><tr><td>a<td>b<td>c</table>", 800, {60, 30, 8}, 98},
      {"a COLGROUP without COL adds no column", T0 + "<colgroup width=60></colgroup><tr><td>a<td>b</table>", 800,
       {8, 8}, 16},
      {"a COL width replaces the cell's own", T0 + "<col width=100><tr><td width=40>a<td>b</table>", 800, {100, 8}, 108},
      {"a cell's own width stands where its COL has none", T0 + "<col><col width=50><tr><td width=40>a<td>b</table>",
       800, {40, 50}, 90},
      {"a COL percentage over a pixel cell leaves the percentage rule",
       T0 + "<col width=50%><tr><td width=200>" + Words + "<td>bbbb bbbb bbbb</table>", 100, {50, 50}, 100},
      {"a COL after the first cell changes nothing", T + "<td>a<td>b<col width=100></table>", 800, {8, 8}, 16},
  };
  for (const TCase& c : cases) {
    LayOut(LayoutBody + c.Html, c.Width);
    std::vector<const ThtmlTable*> tables = Tables(*FDoc);
    ASSERT_FALSE(tables.empty()) << c.Name;
    const TTableBox* t = FLayout->BoxOf(tables[0]);
    ASSERT_NE(t, nullptr) << c.Name;
    EXPECT_EQ(t->ColW, c.Cols) << c.Name;
    EXPECT_EQ(t->Width, c.TableWidth) << c.Name;
  }
}

TEST_F(LayoutTest, CellsAlignTheirContent) {
  struct TCase {
    const char* VAlign;
    int Offset;
  } cases[] = {{"top", 0}, {"middle", 19}, {"bottom", 38}, {"baseline", 0}}; // a cell's VALIGN=baseline is top
  for (const TCase& c : cases) {
    LayOut(LayoutBody + "<table cellspacing=0 cellpadding=0><tr><td valign=" + c.VAlign + ">a<td>b<br>c<br>d</table>", 400);
    EXPECT_EQ(FLayout->BoxOf(TextSections(*FDoc).at(0))->Y, c.Offset) << c.VAlign;
  }
}

TEST_F(LayoutTest, TablesWithCaptionsAndNesting) {
  LayOut(LayoutBody + "<table><caption>cap</caption><tr><td>x</table>", 400);
  std::vector<const TSection*> texts = TextSections(*FDoc);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_LT(FLayout->BoxOf(texts[0])->Y, FLayout->BoxOf(texts[1])->Y);
  // The table's margin is kept once, by the wrapper that holds it and its caption.
  // (A caption no wider than the table, which would centre the table under it.)
  LayOut(LayoutBody + "<table style='margin-left:20px'><caption>c</caption><tr><td>x</table>", 400);
  EXPECT_EQ(FLayout->BoxOf(Tables(*FDoc).at(0))->X, 20);
  // So are its padding and border: the table has them, the wrapper none.
  LayOut(LayoutBody + "<table style='margin-left:20px;padding:10px;border:3px solid'><caption>cap</caption>"
                "<tr><td>x</table>", 400);
  EXPECT_EQ(FLayout->BoxOf(Tables(*FDoc).at(0))->X, 20 + 3 + 10);
  // A nested table of fixed width widens its column.
  LayOut(LayoutBody + "<table cellspacing=0 cellpadding=0><tr><td><table width=100><tr><td>a</table><td>b</table>", 800);
  const TTableBox* outer = FLayout->BoxOf(Tables(*FDoc)[0]);
  EXPECT_EQ(outer->ColW.at(0), 100);
  // An empty table with a width: no column arrays, a table of that width.
  LayOut(LayoutBody + "a<table width=300></table>b", 400);
  std::vector<const ThtmlTable*> tables = Tables(*FDoc);
  if (!tables.empty()) {
    EXPECT_TRUE(FLayout->BoxOf(tables[0])->ColW.empty());
    EXPECT_EQ(FLayout->BoxOf(tables[0])->Width, 300);
  }
}

// A table without an alignment of its own whose text reads from the right
// (its first letter, after verse numbers and blanks) stands at the right
// edge, as a right-to-left page places it; a table that reads from the left,
// or that is aligned, stays where it was.
TEST_F(LayoutTest, ATableWhoseTextReadsFromTheRightStandsAtTheRight) {
  const std::string hebrew = "&#1488;&#1489;&#1490; &#1491;&#1492;";
  const std::string table = "<table cellspacing=1 cellpadding=2>";
  struct TCase {
    const char* Name;
    std::string Html;
    bool AtTheRight;
  } cases[] = {
      {"verse rows in Hebrew", table + "<tr><td nowrap><b>1</b>&nbsp;<td>" + hebrew + "<tr><td>2&nbsp;<td>" + hebrew +
                                   " " + hebrew + "</table>", true},
      {"verse rows in English", table + "<tr><td nowrap><b>1</b>&nbsp;<td>In the beginning<tr><td>2&nbsp;<td>and the "
                                        "earth</table>", false},
      {"English first, Hebrew after", table + "<tr><td>abc<td>" + hebrew + "</table>", false},
      {"Hebrew in a nested table", table + "<tr><td><table><tr><td>" + hebrew + "</table></table>", true},
      {"Hebrew in a table aligned left", "<table align=left cellspacing=1 cellpadding=2><tr><td>" + hebrew + "</table>",
       false},
      {"Hebrew in a table that centres itself",
       "<table align=center cellspacing=1 cellpadding=2><tr><td>" + hebrew + "</table>", false},
      {"no letters at all", table + "<tr><td>1 2 3</table>", false},
  };
  const int width = 400;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LayOut(LayoutBody + c.Html, width);
    const TTableBox* t = FLayout->BoxOf(Tables(*FDoc).at(0));
    ASSERT_NE(t, nullptr);
    ASSERT_LT(t->Width, width / 2) << "the table fills the page: its place says nothing";
    if (c.AtTheRight) {
      EXPECT_EQ(t->X + t->Width, width);
    } else if (std::string(c.Name).find("centres") != std::string::npos) {
      EXPECT_EQ(t->X, (width - t->Width) / 2);
    } else {
      EXPECT_EQ(t->X, 0);
    }
  }
}

TEST_F(LayoutTest, CaptionedTablesAreAsWideAsTheTableAndAligned) {
  // The table is 40 pixels: five characters, no spacing or padding.
  const std::string rows = "<tr><td>xxxxx</table>";
  struct TCase {
    const char* Name;
    std::string Html;
    int WrapperLeft, WrapperWidth, TableX, CaptionLines;
  } cases[] = {
      {"centred, the caption wraps at the table's width",
       "<table align=center cellspacing=0 cellpadding=0><caption>aaaa bbbb</caption>" + rows, 180, 40, 180, 2},
      {"a caption wider than the table: the table in its middle",
       "<table align=center cellspacing=0 cellpadding=0><caption>aaaaaaaaaa</caption>" + rows, 160, 80, 180, 1},
      {"right by the text alignment around it",
       "<div align=right><table cellspacing=0 cellpadding=0><caption>c</caption>" + rows + "</div>", 360, 40, 360, 1},
      {"floated right by ALIGN, caption and all",
       "<table align=right cellspacing=0 cellpadding=0><caption>aaaa bbbb</caption>" + rows, 360, 40, 360, 2},
      {"a side margin: no centring", "<table align=center cellspacing=0 cellpadding=0 style='margin-left:20px'>"
                                     "<caption>c</caption>" + rows, 20, 40, 20, 1},
      {"a percentage of the whole room",
       "<table align=center width=50% cellspacing=0 cellpadding=0><caption>c</caption>" + rows, 100, 200, 100, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LayOut(LayoutBody + c.Html, 400);
    const ThtmlTable* t = Tables(*FDoc).at(0);
    const TBlock* tableBlock = t->OwnerCell->OwnerBlock;
    ASSERT_NE(tableBlock->OwnerCell, nullptr);
    const TBlockBox* wrapper = FLayout->BoxOf(tableBlock->OwnerCell->OwnerBlock);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->Border.Left, c.WrapperLeft);
    EXPECT_EQ(wrapper->Border.Width(), c.WrapperWidth);
    EXPECT_EQ(FLayout->BoxOf(t)->X, c.TableX);
    EXPECT_EQ(Lines(TextSections(*FDoc).at(0)).size(), static_cast<size_t>(c.CaptionLines));
  }
}

TEST_F(LayoutTest, CssWidthOfATableWinsOverItsWidthAttribute) {
  struct TCase {
    const char* Name;
    std::string Table;
    int TableX, TableWidth, BoxWidth;
  } cases[] = {
      {"no CSS width: the attribute", "<table width=100>", 0, 100, 400},
      {"the attribute less the padding and border", "<table width=300 style='padding:10px;border:5px solid'>", 15,
       270, 300},
      {"pixels", "<table width=100 style='width:300px'>", 0, 300, 300},
      {"pixels less the padding and border", "<table width=100 style='width:300px;padding:10px;border:5px solid'>",
       15, 270, 300},
      {"percent of the room", "<table width=100 style='width:50%'>", 0, 200, 400},
      {"percent over a percent attribute", "<table width=90% style='width:25%'>", 0, 100, 400},
      {"percent above 100 is the whole room", "<table width=100 style='width:150%'>", 0, 400, 400},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LayOut(LayoutBody + c.Table + "<tr><td>x</table>", 400);
    const ThtmlTable* t = Tables(*FDoc).at(0);
    const TTableBox* tb = FLayout->BoxOf(t);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->X, c.TableX);
    EXPECT_EQ(tb->Width, c.TableWidth);
    const TBlockBox* bb = FLayout->BoxOf(t->OwnerCell->OwnerBlock);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(bb->Border.Width(), c.BoxWidth);
  }
}

TEST_F(LayoutTest, TableAttributesAndSpans) {
  struct TCase {
    const char* Name;
    std::string Html;
    int Spacing, Padding, Border;
  } cases[] = {
      {"negative spacing keeps the default, padding is capped, BORDER alone is 1",
       "<table cellspacing=-5 cellpadding=80 border><tr><td>a</table>", 2, 50, 1},
      {"the defaults", "<table><tr><td>a</table>", 2, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LayOut(LayoutBody + c.Html, 800);
    const TTableBox* t = FLayout->BoxOf(Tables(*FDoc).at(0));
    EXPECT_EQ(t->Spacing, c.Spacing);
    EXPECT_EQ(t->Padding, c.Padding);
    EXPECT_EQ(t->Border, c.Border);
  }
  // A cell spanning 3 columns and 5 rows of a two-row table spans the rows
  // there are; the second row's cells stand right of it.
  LayOut(LayoutBody + "<table cellspacing=0 cellpadding=0><tr><td colspan=3 rowspan=5>a<td>b<tr><td>c</table>", 800);
  const TTableBox* t = FLayout->BoxOf(Tables(*FDoc).at(0));
  ASSERT_FALSE(t->Cells.empty());
  EXPECT_EQ(t->Cells[0].RowSpan, 2);
  EXPECT_EQ(t->Cells[0].ColSpan, 3);
  EXPECT_EQ(t->RowH.size(), 2u);
  const TSection* c = TextSections(*FDoc).back();
  EXPECT_GE(FLayout->BoxOf(c)->X, t->Cells[0].R.Right);
  // A cell of only blanks holds no text section.
  LayOut(LayoutBody + "<table><tr><td>   </td><td>x</table>", 800);
  EXPECT_EQ(TextSections(*FDoc).size(), 1u);
}

TEST_F(LayoutTest, BlockEdgeCases) {
  // Auto side margins around a given width centre the block.
  LayOut(LayoutBody + "<div style='margin-left:auto;margin-right:auto;width:300px'>x</div>", 500);
  const TBlockBox* centred = FLayout->BoxOf(BlocksOfTag(*FDoc, "div").at(0));
  EXPECT_EQ(centred->Border.Left, 100);
  EXPECT_EQ(centred->Border.Width(), 300);
  // display none takes no room; visibility hidden keeps its room.
  LayOut(LayoutBody + "<div style='display:none'>gone</div>after", 500);
  EXPECT_EQ(FLayout->BoxOf(TextSections(*FDoc).back())->Y, 0);
  LayOut(LayoutBody + "<div style='visibility:hidden;height:40px'>hidden</div>after", 500);
  EXPECT_EQ(FLayout->BoxOf(TextSections(*FDoc).back())->Y, 40);
  // An LI outside any list: a 16-pixel margin.
  LayOut(LayoutBody + "<li>loose", 500);
  EXPECT_EQ(FLayout->BoxOf(BlocksOfTag(*FDoc, "li").at(0))->Content.Left, 16);
  LayOut(LayoutBody + "<li style='margin-left:5px'>loose", 500);
  EXPECT_EQ(FLayout->BoxOf(BlocksOfTag(*FDoc, "li").at(0))->Content.Left, 5);
  // A list keeps 35 pixels for its markers, beside a float too.
  struct TCase {
    const char* Name;
    std::string Html;
    int ItemLeft;
  } cases[] = {
      {"default indent", "<ul><li>item</ul>", 35},
      {"no margin", "<ul style='margin-left:0'><li>item</ul>", 35},
      {"beside a float", "<img align=left width=50 height=100 src=x><ul style='margin-left:0'><li>item</ul>", 56 + 35},
      {"a definition list has no markers", "<dl style='margin-left:0'><dd style='margin-left:0'>item</dl>", 0},
  };
  for (const TCase& c : cases) {
    LayOut(LayoutBody + c.Html, 500);
    const TSection* item = TextSections(*FDoc).back();
    EXPECT_EQ(FLayout->BoxOf(item)->Lines.at(0).X, c.ItemLeft) << c.Name;
  }
}

TEST_F(LayoutTest, SearchWithinTextSections) {
  struct TCase {
    const char* Html;
    const wchar_t* Text;
    int From;
    bool Backward, MatchCase;
    int Found;
  } cases[] = {
      // Section 1 "In the Beginning was the Word & the Word was with God." is
      // positions 0..53; section 2 "Word again" starts at 54.
      {"<p>In the <b>Be</b>ginning was the Word &amp; the Word was with God.</p><p>Word again</p>", L"beginning", 0,
       false, false, 7},
      {nullptr, L"Beginning", 0, false, true, 7},
      {nullptr, L"beginning", 0, false, true, -1},
      {nullptr, L"word & the", 0, false, false, 25},
      {nullptr, L"word", 25, false, false, 25},
      {nullptr, L"word", 26, false, false, 36},
      {nullptr, L"word", 37, false, false, 54},
      {nullptr, L"god.word", 0, false, false, -1},
      {nullptr, L"again", 60, false, false, -1},
      {nullptr, L"", 0, false, false, -1},
      {nullptr, L"word", 54, true, false, 36},
      {nullptr, L"word", 39, true, false, 25},
      {nullptr, L"word", 40, true, false, 36},
      {nullptr, L"word", 1000, true, false, 54},
      {nullptr, L"in", 3, true, false, 0},
      {nullptr, L"in", 1, true, false, -1},
      {nullptr, L"WORD", 1000, true, true, -1},
      {nullptr, L"", 1000, true, false, -1},
      // A non-breaking space is its own character.
      {"<p>a&nbsp;b</p>", L"a b", 0, false, false, -1},
      {nullptr, L"a\u00a0b", 0, false, false, 0},
      // Cells are searched in order, forwards and backwards.
      {"<table><tr><td>alpha</td><td>beta alpha</td></tr></table>", L"alpha", 1, false, false, 10},
      {nullptr, L"alpha", 10, true, false, 0},
  };
  std::string html;
  for (const TCase& c : cases) {
    if (c.Html) {
      html = c.Html;
      LayOut(LayoutBody + html, 800);
    }
    SCOPED_TRACE(testing::Message() << html << " / " << std::wstring(c.Text).size() << " from " << c.From
                                    << (c.Backward ? " backward" : " forward"));
    int found = c.Backward ? FLayout->SearchBackward(c.From, c.Text, c.MatchCase)
                           : FLayout->SearchForward(c.From, c.Text, c.MatchCase);
    EXPECT_EQ(found, c.Found);
  }
  LayOut(LayoutBody + cases[0].Html, 800);
  ASSERT_EQ(FLayout->TextBetween(0, FLayout->PosCount()),
            L"In the Beginning was the Word & the Word was with God.\r\nWord again");
}

TEST_F(LayoutTest, PositionsAndText) {
  LayOut(LayoutBody + "<p>ab&amp;c  <b>de</b><br>fg<img src=x width=10 height=10>h</p><p>ij</p>", 400);
  // Every character's point leads back to it.
  for (int pos = 0; pos < FLayout->PosCount(); ++pos) {
    wchar_t c = FLayout->CharAt(pos);
    if (c == 8 || c == 0) continue;
    int x = 0, y = 0;
    ASSERT_TRUE(FLayout->PosToPoint(pos, x, y)) << pos;
    EXPECT_EQ(FLayout->CursorAt(x + 1, y + 1), pos) << pos;
    // Through the source and back.
    EXPECT_EQ(FLayout->SourceToDisplay(FLayout->DisplayToSource(pos)), pos) << pos;
  }
  EXPECT_EQ(FLayout->TextBetween(0, FLayout->PosCount()), L"ab&c de\r\nfgh\r\nij");
  // Source positions map to display positions and back.
  int src = FLayout->DisplayToSource(1);
  EXPECT_EQ(FLayout->SourceToDisplay(src), 1);
  // Past the end: the last character, 15 pixels further.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  FLayout->PosToPoint(FLayout->PosCount() - 1, x1, y1);
  FLayout->PosToPoint(FLayout->PosCount() + 5, x2, y2);
  EXPECT_EQ(x2, x1 + 15);
  EXPECT_EQ(y2, y1);
}

TEST_F(LayoutTest, RelativelyPlacedTextIsHitWhereItIsPainted) {
  // The block's text is laid out at y 19 and drawn 100 right, 50 down; the
  // inner block's a line lower and another 40 right.
  LayOut(LayoutBody + "<div>aaaa</div><div style='position:relative;left:100px;top:50px'><a href=x>link</a>"
                "<div style='position:relative;left:40px'>in</div></div>",
         400);
  struct TCase {
    const char* Name;
    int X, Y;
    bool Over;
    wchar_t Char;
    bool Link;
  } cases[] = {
      {"the link where it is painted", 102, 71, true, L'l', true},
      {"nothing where it was laid out", 2, 21, false, 0, false},
      {"nested: the moves add up", 142, 90, true, L'i', false},
      {"nested: left of where the inner block is painted", 102, 90, false, 0, false},
      {"text before the block stays", 2, 2, true, L'a', false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool over = false;
    int pos = FLayout->CursorAt(c.X, c.Y, &over);
    EXPECT_EQ(over, c.Over);
    if (c.Over) {
      EXPECT_EQ(FLayout->CharAt(pos), c.Char);
    }
    TLinkFound found;
    EXPECT_EQ((FLayout->LinkAt(c.X, c.Y, 0, found) & lkLink) != 0, c.Link);
  }
  // Positions lead to the painted points and back.
  int x = 0, y = 0;
  ASSERT_TRUE(FLayout->PosToPoint(FLayout->CursorAt(102, 71), x, y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 69);
  for (int pos = 0; pos < FLayout->PosCount(); ++pos) {
    wchar_t ch = FLayout->CharAt(pos);
    if (ch == 8 || ch == 0) continue;
    ASSERT_TRUE(FLayout->PosToPoint(pos, x, y)) << pos;
    EXPECT_EQ(FLayout->CursorAt(x + 1, y + 1), pos) << pos;
  }
}

TEST_F(LayoutTest, OverlappingPositionedLinksAnswerByTheirZIndex) {
  // Two links laid over each other at the top left; the one painted on top
  // answers the link test, the link-run lookup and the cursor.
  auto link = [](const std::string& url, const std::string& z) {
    return "<div style='position:absolute;left:0;top:0" + (z.empty() ? "" : ";z-index:" + z) + "'><a href=" + url +
           ">" + url + url + url + "</a></div>";
  };
  struct TCase {
    const char* Name;
    std::string Html;
    std::string Url;
  } cases[] = {
      {"the higher first in the source", link("a", "2") + link("b", "1"), "a"},
      {"the higher later in the source", link("a", "1") + link("b", "2"), "b"},
      {"equal levels: the later, painted over the first", link("a", "") + link("b", ""), "b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LayOut(LayoutBody + c.Html, 400);
    TLinkFound found;
    ASSERT_NE(FLayout->LinkAt(4, 4, 0, found) & lkLink, 0u);
    ASSERT_NE(found.Link, nullptr);
    EXPECT_EQ(found.Link->URL, c.Url);
    // The link run and the character under the mouse are the same one's.
    TFontObj* run = found.Run;
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->LinkTarget.URL, c.Url);
    bool over = false;
    EXPECT_EQ(FLayout->CharAt(FLayout->CursorAt(4, 4, &over)), static_cast<wchar_t>(c.Url[0]));
    EXPECT_TRUE(over);
  }
}

TEST_F(LayoutTest, HitTestingWithinCharactersAndLines) {
  LayOut(LayoutBody + "<p align=center>abcd efgh</p>", 400);
  const TSectionBox* box = FLayout->BoxOf(FirstText());
  const LineRec& line = box->Lines.at(0);
  int y = line.Y + 2;
  // Characters are 8 pixels wide: the left half is before, the right half after.
  struct TCase {
    int Dx, Pos;
    bool Over;
  } cases[] = {{1, 0, true}, {3, 0, true}, {5, 1, true}, {9, 1, true}, {13, 2, true}, {-10, 0, false}};
  for (const TCase& c : cases) {
    bool over = false;
    EXPECT_EQ(FLayout->CursorAt(line.X + c.Dx, y, &over), box->FirstPos + c.Pos) << c.Dx;
    EXPECT_EQ(over, c.Over) << c.Dx;
  }
}

TEST_F(LayoutTest, LineBreaksAtTheEndOfASection) {
  // A BR at the end of a paragraph is dropped; a paragraph of one BR keeps
  // it, as one line's height.
  LayOut(LayoutBody + "<p style='margin:0'>aa<br></p><p style='margin:0'>bb</p>", 400);
  EXPECT_EQ(FHeight, 2 * 19);
  LayOut(LayoutBody + "<p style='margin:0'>aa</p><br><p style='margin:0'>bb</p>", 400);
  EXPECT_EQ(FHeight, 3 * 19);
}

TEST_F(LayoutTest, AnchorsAndLinks) {
  LayOut(LayoutBody + "<p>top</p>" + Repeat("<p>filler</p>", 20) + "<a name=Here>x</a> <a href=#l1>one<b>bold</b></a> <a href=#l2>two</a>", 400);
  int y = FLayout->AnchorY("HERE");
  ASSERT_GT(y, 100);
  EXPECT_EQ(FLayout->AnchorY("NOWHERE"), -1);
  // Both runs of the first link answer its address; the next link its own.
  const TSection* s = TextSections(*FDoc).back();
  size_t one = s->Buff.find(L"one"), bold = s->Buff.find(L"bold"), two = s->Buff.find(L"two");
  auto linkAt = [&](size_t index) {
    int px = 0, py = 0;
    FLayout->PosToPoint(FLayout->BoxOf(s)->FirstPos + static_cast<int>(index), px, py);
    TLinkFound found;
    FLayout->LinkAt(px + 2, py + 2, 0, found);
    return found.Run ? found.Run->LinkTarget.URL : std::string("none");
  };
  EXPECT_EQ(linkAt(one), "#l1");
  EXPECT_EQ(linkAt(bold), "#l1");
  EXPECT_EQ(linkAt(two), "#l2");
  EXPECT_EQ(linkAt(s->Buff.find(L"x")), "none");
}

TEST_F(LayoutTest, HostilePagesLayOutAndPaintWithinBounds) {
  TBitmap screen(800, 600, pf32bit);
  const std::vector<std::pair<const char*, std::string>> corpus = {
      {"unclosed comment", "before<!-- never closed"},
      {"ampersand before a tag", "a &<b>b</b> c"},
      {"reference above U+FFFF", "a&#x1F600;b"},
      {"10000 nested DIVs", "before" + Repeat("<div>", 10000) + "deep" + Repeat("</div>", 10000) + "after"},
      {"10000 nested lists", Repeat("<ul><li>", 10000) + "deep"},
      {"10000 nested tables", Repeat("<table><tr><td>", 10000) + "deep"},
      {"huge COLSPAN", "a<table><tr><td colspan=1e9 rowspan=2000000000>b</table>c"},
      {"empty table with a width", "a<table width=300></table>b"},
      {"empty table in a percentage", "a<table width=\"100%\"><tr></tr></table>b"},
      {"empty STYLE then text", "<style></style>text<b>bold</b>"},
      {"WIDTH=1e400", "a<img width=1e400 height=-1e400 src=x>b<hr width=1e400>c"},
      {"a long word in a narrow cell", "<table width=1><tr><td>" + Repeat("x", 5000) + "</table>"},
      {"ten thousand floats", Repeat("<img align=left width=1 height=1 src=x>a ", 2000)},
      {"mixed nesting", Repeat("<h1><div><li><center><blockquote><dl><dd><table><tr><td><pre><p>", 300) + "deep"},
  };
  for (const auto& [name, html] : corpus) {
    auto start = std::chrono::steady_clock::now();
    LayOut(html, 800);
    EXPECT_GE(FHeight, 0) << name;
    EXPECT_LE(FMaxWidth, 6000) << name;
    // The text around the construct has its place.
    for (const TSection* s : TextSections(*FDoc)) {
      const TSectionBox* box = FLayout->BoxOf(s);
      ASSERT_NE(box, nullptr) << name;
    }
    // Painted at the top and halfway down, clipped to the screen.
    for (int top : {0, FHeight / 2})
      FLayout->Paint(screen.Canvas()->Handle(), TRect(0, 0, 800, 600), top, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << name; // a hang guard, not a speed test
  }
}

} // namespace htmltest
