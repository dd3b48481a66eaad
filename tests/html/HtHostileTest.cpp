// Hostile pages: each construct parses to a bounded document, never crashes
// and keeps the text around it; random mutations of the reader's own pages
// parse without a crash.
#include <algorithm>
#include <random>

#include "html/HtLayout.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Printers.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/html/HtTestSupport.h"
#include "tests/html/HtViewTesting.h"

namespace htmltest {

namespace {

// Gives the depth of the deepest nesting below a cell. A block and a table cell each add one
// level, so a block that holds a table with plain text in its cells gives 2, and a cell with text
// alone gives 0. The recursion itself is only as deep as the parsed document, which the tests
// expect to be bounded.
int BlockDepth(const TCellBasic& cell) {
  int deepest = 0;
  for (const auto& s : cell.Sections) {
    int d = 0;
    if (auto* b = dynamic_cast<const TBlock*>(s.get())) d = 1 + BlockDepth(*b->MyCell);
    if (auto* t = dynamic_cast<const ThtmlTable*>(s.get()))
      for (const auto& row : t->Rows)
        for (const auto& c : row->Cells) d = std::max(d, 1 + BlockDepth(*c->Cell));
    deepest = std::max(deepest, d);
  }
  return deepest;
}

std::string RepeatText(const std::string& s, int n) {
  std::string out;
  // Reserving the final size keeps the long pages from being copied again and again while they
  // grow. n must not be negative, since it is converted to an unsigned size.
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct THostileCase {
  const char* Name;
  std::string Html;
  std::string Text; // all text sections, "|" between
};

// Pages no one should write, each with the text that survives it.
std::vector<THostileCase> HostileCorpus() {
  // Some literals are split, as in "a\x01" "b", because a hex escape would otherwise swallow a
  // following letter that is also a hex digit. Two results worked out: U+1F600 less 0x10000 is
  // 0xF600, which splits into the surrogates D83D and DE00; in the odd ISO-2022-JP run the bytes
  // 24 22 make U+3042 and the left-over 24 comes out as a dollar sign.
  return {
      {"unclosed comment", "before<!-- never closed", "before"},
      {"ampersand before a tag", "a &<b>b</b> c", "a &b c"},
      {"reference above U+FFFF", "a&#x1F600;b", "a\\uD83D\\uDE00b"},
      {"endless reference", "a&#99999999999;b", "a\\uFFFDb"},
      {"10000 nested DIVs", "before" + RepeatText("<div>", 10000) + "deep" + RepeatText("</div>", 10000) + "after",
       "before|deep|after"},
      {"10000 nested lists", RepeatText("<ul><li>", 10000) + "deep", "deep"},
      {"10000 nested quotes", RepeatText("<blockquote>", 10000) + "deep" + RepeatText("</blockquote>", 10000) + "after",
       "deep|after"},
      {"10000 nested inline elements", RepeatText("<b><span>", 5000) + "deep" + RepeatText("</span></b>", 5000) + "after",
       "deepafter"},
      {"10000 nested tables", RepeatText("<table><tr><td>", 10000) + "deep", "deep"},
      {"mixed nesting", RepeatText("<h1><div><li><center><blockquote><form><dl><dd><table><tr><td><pre><p>", 3000) + "deep",
       "deep"},
      {"huge COLSPAN", "a<table><tr><td colspan=1e9 rowspan=2000000000>b</table>c", "a|b|c"},
      {"empty table with a width", "a<table width=300></table>b", "a|b"},
      {"empty table in a percentage", "a<table width=\"100%\"><tr></tr></table>b", "a|b"},
      {"empty STYLE followed by text", "<style></style>text<b>bold</b>", "textbold"},
      {"odd trailing EUC-JP byte",
       "<meta http-equiv=content-type content='text/html; charset=euc-jp'>ab\xA4", "ab\\uFF64"},
      {"WIDTH=1e400", "a<img width=1e400 height=-1e400 src=x>b<hr width=1e400>c", "a{img}b|c"},
      {"control characters", std::string("a\x01" "b"), "a"},
      {"unclosed tag at the end", "a<b", "a"},
      {"unclosed attribute quote", "a<font color=\"red>b", "a"},
      {"unclosed script", "a<script>b", "a"},
      {"unclosed textarea", "a<textarea>b", "a{ctl}"},
      {"unclosed select", "a<select><option>b", "a{ctl}"},
      {"stray end tags", "</p></table></td></tr></li></ul></div>x", "x"},
      {"cells outside tables", "<td>a<tr>b<caption>c", "abc"},
      {"named objects before BODY",
       "<img name=pic src=none.bmp id=pid><input id=ctl name=c><panel name=pn><a name=kept>k</a><body>text", "text"},
      {"broken UTF-8", "\xEF\xBB\xBF" "a\xC0\x80" "b\xE2\x82z\xFF" "end", "a\\uFFFD\\uFFFDb\\uFFFDz\\uFFFDend"},
      {"ISO-2022-JP run of odd length", "\x1B$B\x24\x22\x24\x1B(Bafter", "\\u3042$after"},
      {"huge border widths",
       "<div style='border:99999999px solid red'>x</div><span style='border-left:1e9px dotted blue'>y</span>", "x|y"},
      {"huge TEXTAREA", "<textarea rows=99999 cols=99999>" + RepeatText("line\n", 20000) + "</textarea>", "{ctl}"},
      {"4000 wide floats", RepeatText("<img align=left width=300 height=2 src=x>", 4000) + "text",
       RepeatText("{img}", 4000) + "text"},
      {"60000 words in one paragraph", RepeatText("word ", 59999) + "word", RepeatText("word ", 59999) + "word"},
      {"positioned blocks 300 deep",
       RepeatText("<div style='position:absolute;left:1e9px;top:-1e9px;padding:1e9px'>", 150) +
           RepeatText("<div style='position:relative;left:-1e9px;top:1e9px'>", 150) + "deep",
       "deep"},
  };
}

} // namespace

class HostileTest : public HtmlTest {};

TEST_F(HostileTest, Corpus) {
  for (const THostileCase& c : HostileCorpus()) {
    TSectionList& doc = Parse(c.Html);
    EXPECT_EQ(AllText(doc), c.Text) << c.Name;
    // The limit is the same for the whole corpus, although some pages nest 10000 deep, so a parser
    // that opened a block for every tag would fail here.
    EXPECT_LE(BlockDepth(doc), MaxBlockNesting + 12) << c.Name;
  }
  // Elements beyond the stack bound close first: the text after them is
  // styled by what is open around it.
  Parse("<i>" + RepeatText("<b><span>", 5000) + "deep" + RepeatText("</span></b>", 5000) + "after</i>");
  // The text before and after the end tags runs together as "deepafter", so the font has to be
  // looked up at the position of "after" in the last text section.
  const TSection* s = TextSections(*FDoc).back();
  int overhang = 0;
  const TMyFont* after = s->Fonts.FontAt(static_cast<int>(s->Buff.find(L"after")), overhang);
  // Only the bold and italic bits are compared. Bold must be gone although thousands of end tags
  // had no element left to close, and italic must remain because the outer element is still open.
  EXPECT_EQ(after->Style & (fsBold | fsItalic), fsItalic);
  // Thousands of descendant rules over deeply nested elements end in bounded
  // time; the rules apply while the budget for them lasts.
  std::string sheet = "<style>";
  // The page has no elements named i0 to i2999, so none of these rules can match in full. A
  // matcher still has to search the 900 nested ancestors for them, which is the costly case.
  for (int i = 0; i < 3000; ++i) sheet += "b b b b b i" + std::to_string(i) + " b { color: red }\n";
  sheet += "</style>";
  TSectionList& ruled = Parse(sheet + RepeatText("<b>", 900) + "deep" + RepeatText("</b>", 900));
  EXPECT_EQ(AllText(ruled), "deep");
  // A budget below zero proves that the limit was really reached, and the check above shows that
  // the text came through all the same.
  EXPECT_LT(ruled.StyleSheet.ContextualBudget, 0);
  // Anchors by the ten thousand, and more rules than are kept.
  std::string anchors;
  for (int i = 0; i < 30000; ++i) anchors += "<a name=n" + std::to_string(i) + "></a>";
  // The names were written in lower case and are looked up in upper case, so the lookup must
  // ignore case.
  EXPECT_NE(Parse(anchors + "x").IDNameList.Find("N29999"), nullptr);
  EXPECT_EQ(FDoc->IDNameList.Count(), 30000);
  std::string rules = "<style>";
  // The class names all differ, so no two rules can be merged, and the count must stop exactly at
  // the limit.
  for (int i = 0; i < 6000; ++i) rules += ".c" + std::to_string(i) + "{color:red}";
  EXPECT_EQ(Parse(rules + "</style>x").StyleSheet.Count(), TStyleList::MaxRules);
  // Lists too deep to open lose none of the text between them.
  std::string all = AllText(Parse(RepeatText("<ol>x", 10000)));
  // The letters are counted instead of comparing the whole text, because AllText puts separators
  // between sections and their number depends on where the nesting stops.
  EXPECT_EQ(std::count(all.begin(), all.end(), 'x'), 10000);
  Parse("<table><tr><td colspan=1000000000 rowspan=2000000000>b</table>");
  const ThtmlTable* table = Tables(*FDoc)[0];
  EXPECT_EQ(table->Rows[0]->Cells[0]->ColSpan, 1000);
  EXPECT_EQ(table->Rows[0]->Cells[0]->RowSpan, 1000);
  Parse("<img width=1e400 src=x>");
  // 1e400 is beyond the range of a double, whose largest value is about 1.8e308. The width must
  // end at the pixel limit.
  EXPECT_EQ(TextSections(*FDoc)[0]->Images[0]->GivenWidth, MaxPixels);
  // Pictures, controls and panels dropped with the text before BODY take
  // their names with them; a named anchor there is a place and stays.
  Parse("<img name=pic src=none.bmp id=pid><input id=ctl name=c><panel name=pn><a name=kept>k</a><body>text");
  // The picture has two names, pic from NAME and pid from ID, and both must go, or a lookup would
  // lead to an object that is no longer there.
  for (const char* gone : {"pic", "pid", "ctl", "pn"}) EXPECT_EQ(FDoc->IDNameList.Find(gone), nullptr) << gone;
  EXPECT_NE(FDoc->IDNameList.Find("kept"), nullptr);
}

// No text is compared here, since nobody can say what a mutated page should show. A round passes
// when the parser returns and the nesting stays within its limit.
TEST_F(HostileTest, RandomMutationsOfThePages) {
  std::vector<std::string> pages;
  for (const char* name : {"gen1-rows-footnotes-under.html", "rev22-rows.html", "rev22-parallel.html",
                           "ps119-paragraphs.html"})
    pages.push_back(testsupport::ReadFileBytes(testsupport::SourcePath("tests/core/pages/golden/" + std::string(name))));
  // Half-finished constructs and lone start or end tags, which take an insertion into the parser's
  // rarer states far more often than random bytes would.
  const std::string pieces[] = {"<", ">", "&", "&#", "&#x", ";", "\"", "'", "=", "/", "<!--", "-->", "<!", "\r",
                                "\n", "\0", "\x01", "\xA4", "\xEF\xBB\xBF", "\x1B$B", "<table>", "<td colspan=9>",
                                "<tr>", "</table>", "<pre>", "</pre>", "<style>", "</style>", "<a href=x>", "</a>",
                                "<b>", "</i>", "<li>", "<ol start=-5>", "<font size=+99>", "<div>", "<select>",
                                "<textarea>", "<script>", "<map>", "<p>", "<br>", "<meta http-equiv=content-type "
                                "content='charset=euc-jp'>", "<body>", "<caption>", "<col span=1000>"};
  // The seed is fixed so that a failure can be repeated. The standard defines the numbers of
  // mt19937 exactly, and pick reduces them with a plain remainder instead of a library
  // distribution, whose results may differ between libraries.
  std::mt19937 random(20261212);
  // Gives a number from 0 to n - 1. An n of 0 is treated as 1, which avoids a division by zero and
  // gives 0.
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % std::max<size_t>(n, 1)); };
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string& page = pages[pick(pages.size())];
    size_t start = pick(page.size());
    // A slice of 1500 to 3999 bytes, shorter near the end of the page. It may start in the middle
    // of a tag or a character.
    std::string text = page.substr(start, 1500 + pick(2500));
    int edits = 1 + static_cast<int>(pick(8));
    // One to eight edits. An erase can empty the text, and then the loop must stop, because the
    // next edit needs a character to work on.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = pick(text.size());
      switch (pick(4)) {
      case 0: text.insert(at, pieces[pick(std::size(pieces))]); break;
      case 1: text.erase(at, pick(40)); break;
      // Any byte value can land here, including zero and bytes that break a UTF-8 sequence.
      case 2: text[at] = static_cast<char>(random() & 0xFF); break;
      // Copies up to 199 bytes from one place to another, which doubles tags and makes elements
      // overlap.
      default: text.insert(at, text.substr(pick(text.size()), pick(200))); break;
      }
    }
    Parse(text);
    EXPECT_LE(BlockDepth(*FDoc), MaxBlockNesting + 12);
    ++parsed;
  }
  EXPECT_EQ(parsed, 3000);
}

// Every hostile page in the viewer, used as a reader would: every anchor
// followed, the page scrolled through screen by screen and painted, all of
// it selected and copied, searched both ways and its printed pages counted.
// Nothing crashes or hangs, and the page leaves no drawing objects behind.
class HostileViewTest : public THtViewTest {};

TEST_F(HostileViewTest, EveryPageSurvivesTheReadersActions) {
  std::vector<THostileCase> corpus = HostileCorpus();
  // The expected text is left empty for the added pages, since this test does not compare it.
  corpus.push_back({"floats after text", RepeatText("a <img align=right width=390 height=3 src=x> b ", 500), ""});
  corpus.push_back({"anchors everywhere", "<a name=top>t</a><table><tr><td id=cell><a name=inner>i</a></table>"
                                          "<div id=block style='display:none'><a name=hidden>h</a></div>" +
                                              RepeatText("<p>x</p>", 200) + "<a name=end>e</a>", ""});
  TEmfPageSink paper(400, 600);
  // The printer is shared by the whole program and from here on points at a local object. It must
  // be reset before the test ends.
  Printer()->SetPageSink(&paper);
  int gdiBefore = 0;
  for (const THostileCase& c : corpus) {
    SCOPED_TRACE(c.Name);
    View->LoadFromString(c.Html);
    // The starting count is taken after the first page has loaded, so objects that the view
    // creates once on first use do not look like a leak.
    if (gdiBefore == 0) gdiBefore = GdiObjectCount();
    for (const std::string& name : View->Document().IDNameList.Names()) {
      View->ScrollToAnchor(name);
      EXPECT_GE(View->VScrollPosition(), 0);
      EXPECT_LE(View->VScrollPosition(), std::max(View->DocHeight(), 0));
    }
    // Forty screens at most, spread over the page.
    int height = std::max(View->DocHeight(), 1), screen = View->PaintPanel()->Height();
    // The step is at least one screen. With a screen of 400, a page 100000 high moves by 2500 and
    // is painted 40 times, while one 1000 high is painted at 0, 400 and 800.
    int step = std::max(screen, height / 40);
    for (int y = 0; y < height; y += step) {
      View->ScrollTo(y);
      PaintControlToBitmap(View->PaintPanel());
    }
    View->SelectAll();
    std::wstring all = View->SelText();
    // A generous limit that still catches text being selected many times over, for instance on
    // pages with huge spans.
    EXPECT_LE(all.size(), c.Html.size() * 2 + 100);
    View->CopyToClipboard();
    // With nothing selected the clipboard may still hold the text of an earlier page, so there is
    // nothing to compare.
    if (!all.empty()) {
      EXPECT_EQ(Clipboard().GetTextW(), all);
    }
    const THtLayout& layout = View->Layout();
    int found = layout.SearchForward(0, L"e", false);
    // The search ignores case, so it must succeed exactly when the selected text holds an e in
    // either case.
    EXPECT_EQ(found >= 0, all.find(L'e') != std::wstring::npos || all.find(L'E') != std::wstring::npos);
    // The result does not matter here; the backward search from the end only has to return.
    layout.SearchBackward(layout.PosCount(), L"e", false);
    EXPECT_GE(View->PrintedPageCount(), 1);
  }
  Printer()->SetPageSink(nullptr);
  // Without this the objects of the last page would be counted as left behind.
  View->Clear();
  // Bounded: what stays is the engine's cache of at most 64 fonts.
  EXPECT_LE(GdiObjectCount(), gdiBefore + 64);
}

} // namespace htmltest
