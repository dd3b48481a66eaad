// Style sheets into rules, style attributes, and the cascade as the
// document shows it: the fonts of text runs and the boxes of blocks.
#include "html/HtCssParser.h"
#include "html/HtStyles.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

class CascadeTest : public HtmlTest {
protected:
  // The value of property in the first rule stored under key; "-" when no
  // rule has that key.
  std::string Rule(const std::string& key, const char* property) {
    bool found = false;
    int i = FDoc->StyleSheet.Find(key, found);
    if (!found) return "-";
    int index = 0;
    EXPECT_TRUE(FindPropertyIndex(property, index)) << property;
    return FDoc->StyleSheet.Rule(i)->Props[static_cast<size_t>(index)].ToString();
  }
  bool HasKeyStartingWith(const std::string& prefix) {
    for (int i = 0; i < FDoc->StyleSheet.Count(); ++i)
      if (FDoc->StyleSheet.Key(i).rfind(prefix, 0) == 0) return true;
    return false;
  }
  // The font of the run in force at the first character of text.
  const TMyFont* FontOf(const std::wstring& text) {
    for (const TSection* s : TextSections(*FDoc)) {
      size_t at = s->Buff.find(text);
      if (at == std::wstring::npos) continue;
      int overhang = 0;
      return s->Fonts.FontAt(static_cast<int>(at), overhang);
    }
    ADD_FAILURE() << "no text " << Narrow(text);
    static TMyFont none;
    return &none;
  }
};

TEST_F(CascadeTest, StyleSheetRules) {
  Parse("<style><!-- p { color: red } --></style>");
  EXPECT_EQ(Rule("p", "color"), std::to_string(0x0000FF));

  Parse("<style>h1, h2 { margin: 0 }</style>");
  for (const char* key : {"h1", "h2"})
    for (const char* side : {"margin-top", "margin-right", "margin-bottom", "margin-left"})
      EXPECT_EQ(Rule(key, side), key == std::string("h1") && side == std::string("margin-top") ? "0" : Rule(key, side));
  EXPECT_EQ(Rule("h2", "margin-left"), "0");

  Parse("<style>@media print { p { color: blue } } p { color: green } @import url(x.css);</style>");
  EXPECT_EQ(Rule("p", "color"), std::to_string(0x008000));

  Parse("<style>/* a **/ p { color: red } /* b */ /* c */ i { color: blue }</style>");
  EXPECT_EQ(Rule("p", "color"), std::to_string(0x0000FF));
  EXPECT_EQ(Rule("i", "color"), std::to_string(0xFF0000));

  // No priority marks: the text is no colour and stores nothing.
  Parse("<style>p { color: red !important; text-indent: 2em !important }</style>");
  EXPECT_EQ(Rule("p", "color"), "");
  EXPECT_EQ(Rule("p", "text-indent"), "2em !important");

  Parse("<style>td { padding: 1px 2px 3px }</style>");
  EXPECT_EQ(Rule("td", "padding-top") + Rule("td", "padding-right") + Rule("td", "padding-bottom") +
                Rule("td", "padding-left"),
            "1px2px3px2px");

  Parse("<style>p { font: italic bold 12px/1.5 \"Times New Roman\", serif }</style>");
  EXPECT_EQ(Rule("p", "font-style"), "italic");
  EXPECT_EQ(Rule("p", "font-weight"), "bold");
  EXPECT_EQ(Rule("p", "font-size"), "12px");
  EXPECT_EQ(Rule("p", "line-height"), "1.5");
  EXPECT_EQ(Rule("p", "font-family"), "\"times new roman\",serif");

  Parse("<style>body { background: #fff url(bg.gif) no-repeat fixed top left }</style>");
  EXPECT_EQ(Rule("body", "background-color"), std::to_string(0xFFFFFF | PaletteBit));
  EXPECT_EQ(Rule("body", "background-image"), "url(bg.gif)");
  EXPECT_EQ(Rule("body", "background-repeat"), "no-repeat");
  EXPECT_EQ(Rule("body", "background-attachment"), "fixed");
  EXPECT_EQ(Rule("body", "background-position"), "top left ");

  Parse("<style>div { border: 2px dashed #00f } p { border-left: red } ul { list-style: square url(b.bmp) }</style>");
  EXPECT_EQ(Rule("div", "border-top-width"), "2px");
  EXPECT_EQ(Rule("div", "border-left-width"), "2px");
  EXPECT_EQ(Rule("div", "border-bottom-style"), "dashed");
  EXPECT_EQ(Rule("div", "border-right-color"), std::to_string(0xFF0000 | PaletteBit));
  EXPECT_EQ(Rule("p", "border-left-color"), std::to_string(0x0000FF));
  EXPECT_EQ(Rule("ul", "list-style-type"), "square");
  EXPECT_EQ(Rule("ul", "list-style-image"), "url(b.bmp)");
}

namespace {
class TTextSource : public ICssSource {
public:
  explicit TTextSource(std::string text) : FText(std::move(text)) {}
  char ReadChar() override { return FAt < FText.size() ? FText[FAt++] : 26; }
  char PeekChar() override { return FAt < FText.size() ? FText[FAt] : 26; }

private:
  std::string FText;
  size_t FAt = 0;
};
} // namespace

TEST_F(CascadeTest, LinkedSheetAddressesAreMadeAbsolute) {
  Parse("");
  struct TCase {
    const char* Base;
    const char* Declaration;
    const char* Expected;
  } cases[] = {
      {"C:\\pages\\", "p { background-image: url(img/a.gif) }", "url(C:\\pages\\img\\a.gif)"},
      {"C:\\pages\\", "p { background-image: url(\\\\server\\a.gif) }", "url(\\\\server\\a.gif)"},
      {"C:\\pages\\", "p { background-image: url('D:/x.gif') }", "url(d:\\x.gif)"}, // values are lower-cased
      {"C:\\pages\\", "p { background: url(b.gif) }", "url(C:\\pages\\b.gif)"},
      {"http://host/css/", "p { background-image: url(b.gif) }", "url(http://host/css/b.gif)"},
      {"http://host/css/", "p { background-image: url(../img/b.gif) }", "url(http://host/img/b.gif)"},
      {"http://host/css/", "p { background-image: url(/b.gif) }", "url(http://host/b.gif)"},
      {"http://host/css/", "p { background-image: url(ftp://other/b.gif) }", "url(ftp://other/b.gif)"},
      {"", "p { background-image: url(b.gif) }", "url(b.gif)"},
  };
  for (const auto& c : cases) {
    FDoc->StyleSheet.Clear();
    TTextSource source(c.Declaration);
    char current = ' ';
    ParseStyleSheet(FDoc->StyleSheet, current, source, c.Base);
    EXPECT_EQ(Rule("p", "background-image"), c.Expected) << c.Declaration;
    EXPECT_EQ(current, 26);
  }
}

TEST_F(CascadeTest, SelectorKeys) {
  Parse("<style>div p span { color: red } DIV > P { color: blue } a[href] { color: green } .note#X:hover { color: red }</style>");
  EXPECT_TRUE(HasKeyStartingWith("span 2"));
  EXPECT_NE(Rule("div", "color"), "-"); // "div > p" is read as div
  EXPECT_NE(Rule("a", "color"), "-");
  EXPECT_NE(Rule(".note#x:hover", "color"), "-");
  TStyleList list;
  list.NextSequenceNumber();
  list.NextSequenceNumber();
  list.NextSequenceNumber();
  list.NextSequenceNumber();
  list.NextSequenceNumber();
  EXPECT_EQ(SelectorKey("div p span", list), "span 215p div ");
  EXPECT_EQ(SelectorKey(" p ", list), "p");
}

TEST_F(CascadeTest, EmptyStyleElementKeepsTheTextAfterIt) {
  TSectionList& doc = Parse("<style></style>kept <b>bold</b><style>p{color:red}</style>after");
  EXPECT_EQ(AllText(doc), "kept boldafter");
  EXPECT_EQ(Rule("p", "color"), std::to_string(0x0000FF));
  // A sheet left open runs to the end of the page.
  Parse("x<style>p { color: red }");
  EXPECT_EQ(Rule("p", "color"), std::to_string(0x0000FF));
}

TEST_F(CascadeTest, StyleAttributes) {
  TProperties p;
  ParseStyleAttribute("COLOR: Red; margin: 1px 2px;font: bold 'Arial';border-top:1px solid;x y; = ;width=5px", p);
  EXPECT_EQ(p.Props[piColor].Int(), 0x0000FF);
  EXPECT_EQ(p.Props[piMarginTop].Text(), "1px");
  EXPECT_EQ(p.Props[piMarginLeft].Text(), "2px");
  EXPECT_EQ(p.Props[piFontWeight].Text(), "bold");
  EXPECT_EQ(p.Props[piFontFamily].Text(), "'arial'");
  EXPECT_EQ(p.Props[piBorderTopWidth].Text(), "1px");
  EXPECT_EQ(p.Props[piBorderStyle].Text(), "solid");
  EXPECT_EQ(p.Props[piWidth].Text(), "5px");
  // An unparsable colour in a style attribute stores nothing (not black).
  TSectionList& doc = Parse("<font color=green><span style=\"color: nonsense\">x</span></font>");
  (void)doc;
  EXPECT_EQ(FontOf(L"x")->Color & 0xFFFFFF, 0x008000);
}

TEST_F(CascadeTest, DescendantRules) {
  Parse("<style>div p { color: red } div .c b { color: blue }</style>"
        "<div><center><p>deep</p></center></div><p>plain</p><div><div class=c><i><b>bold</b></i></div></div><div class=c><b>near</b></div>");
  EXPECT_EQ(FontOf(L"deep")->Color, 0x0000FF);
  EXPECT_EQ(FontOf(L"plain")->Color, 0);
  EXPECT_EQ(FontOf(L"bold")->Color, 0xFF0000);
  EXPECT_EQ(FontOf(L"near")->Color, 0); // the class element is no descendant of a DIV
  // The default sheet's rule for P inside PRE.
  Parse("<pre><p>in pre</p></pre><p>outside</p>");
  std::vector<const TBlock*> ps = BlocksOfTag(*FDoc, "p");
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0]->MargArray[MarginTopIdx], 0);
  EXPECT_EQ(ps[1]->MargArray[MarginTopIdx], 14);
}

TEST_F(CascadeTest, ClassRulesAndLinkStates) {
  Parse("<style>.c { color: green } a.c:hover { color: red }</style><a class=c href=x>link</a>");
  ASSERT_EQ(FDoc->LinkRuns.size(), 1u);
  const TFontInfoArray& v = *FDoc->LinkRuns[0]->LinkFonts;
  EXPECT_EQ(v.Ar[0].Color, 0x008000);                     // normal: the class rule
  EXPECT_EQ(v.Ar[1].Color, RGBColor(128, 0, 128) | PaletteBit); // visited: not the class rule
  EXPECT_EQ(v.Ar[2].Color, 0x0000FF);                     // hover: tag, class and pseudo-class

  // a:link recolours the default hover and visited rules.
  Parse("<style>a:link { color: #00ff00 }</style><a href=x>link</a>");
  const TFontInfoArray& w = *FDoc->LinkRuns[0]->LinkFonts;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.Ar[static_cast<size_t>(i)].Color, 0x00FF00 | PaletteBit) << i;
  EXPECT_EQ(Rule("::hover", "color"), std::to_string(0x00FF00 | PaletteBit));
  // a rule for A alone recolours ::link.
  Parse("<style>a { color: maroon }</style><a href=x>link</a>");
  EXPECT_EQ(Rule("::link", "color"), std::to_string(0x000080));
  EXPECT_EQ(FDoc->LinkRuns[0]->RunFont->Color, 0x000080);
  // A hover rule turns hover highlighting on.
  EXPECT_FALSE(FDoc->HoverHighlight);
  Parse("<style>a:hover { color: red }</style>");
  EXPECT_TRUE(FDoc->HoverHighlight);
  // BODY link colours go to the pseudo-class rules.
  Parse("<body link=#ff0000 vlink=#00ff00 olink=blue><a href=x>l</a>");
  const TFontInfoArray& b = *FDoc->LinkRuns[0]->LinkFonts;
  EXPECT_EQ(b.Ar[0].Color, 0x0000FF | PaletteBit);
  EXPECT_EQ(b.Ar[1].Color, 0x00FF00 | PaletteBit);
  EXPECT_EQ(b.Ar[2].Color, 0xFF0000 | PaletteBit);
  EXPECT_TRUE(FDoc->HoverHighlight);
}

// A page's links mostly look alike, so the states of one are reused for the
// next that would get the same; each case has a last link that must not.
// Its states must be those it has as the first link of a page that shows it
// alone in the same place, and must differ from the first link's.
TEST_F(CascadeTest, EachLinkHasTheStatesOfItsOwnPlace) {
  struct Case {
    const char* page;  // two links or more; the last is checked
    const char* alone; // the last link as the first of its page
  } cases[] = {
      // the rules change between the links
      {"<a href=1>a</a><style>a:hover { color: red }</style><a href=2>b</a>",
       "<style>a:hover { color: red }</style><a href=2>b</a>"},
      {"<a href=1>a</a><style>a { color: maroon }</style><a href=2>b</a>",
       "<style>a { color: maroon }</style><a href=2>b</a>"},
      // a descendant rule
      {"<style>div a:hover { color: red }</style><a href=1>a</a><div><a href=2>b</a></div>",
       "<style>div a:hover { color: red }</style><div><a href=2>b</a></div>"},
      {"<style>div a { color: red }</style><a href=1>a</a><a href=3>c</a><div><a href=2>b</a></div>",
       "<style>div a { color: red }</style><div><a href=2>b</a></div>"},
      // the link's own class, id, style attribute and inherited font
      {"<style>a.x:hover { color: red }</style><a href=1>a</a><a class=x href=2>b</a>",
       "<style>a.x:hover { color: red }</style><a class=x href=2>b</a>"},
      {"<style>#y:visited { color: red }</style><a href=1>a</a><a id=y href=2>b</a>",
       "<style>#y:visited { color: red }</style><a id=y href=2>b</a>"},
      {"<a href=1>a</a><a href=2 style=\"color: green\">b</a>", "<a href=2 style=\"color: green\">b</a>"},
      {"<a href=1>a</a><b><a href=2>b</a></b>", "<b><a href=2>b</a></b>"},
      {"<a href=1>a</a><span style=\"background-color: yellow\"><a href=2>b</a></span>",
       "<span style=\"background-color: yellow\"><a href=2>b</a></span>"},
  };
  for (const Case& c : cases) {
    Parse(c.alone);
    ASSERT_FALSE(FDoc->LinkRuns.empty()) << c.alone;
    const std::array<ThtFontInfo, 4> expected = FDoc->LinkRuns.back()->LinkFonts->Ar;
    Parse(c.page);
    ASSERT_GE(FDoc->LinkRuns.size(), 2u) << c.page;
    const std::array<ThtFontInfo, 4>& last = FDoc->LinkRuns.back()->LinkFonts->Ar;
    const std::array<ThtFontInfo, 4>& first = FDoc->LinkRuns.front()->LinkFonts->Ar;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(last[i].Color, expected[i].Color) << c.page << " state " << i;
      EXPECT_EQ(last[i].BGColor, expected[i].BGColor) << c.page << " state " << i;
      EXPECT_EQ(last[i].Style, expected[i].Style) << c.page << " state " << i;
    }
    EXPECT_NE(last, first) << c.page;
  }
  // Links alike share their states.
  Parse("<a href=1>a</a> <a href=2>b</a> <i><a href=3>c</a></i> <a href=4>d</a>");
  ASSERT_EQ(FDoc->LinkRuns.size(), 4u);
  EXPECT_EQ(FDoc->LinkRuns[3]->LinkFonts->Ar, FDoc->LinkRuns[0]->LinkFonts->Ar);
  EXPECT_EQ(FDoc->LinkRuns[1]->LinkFonts->Ar, FDoc->LinkRuns[0]->LinkFonts->Ar);
  EXPECT_TRUE(FDoc->LinkRuns[2]->LinkFonts->Ar[2].Style & fsItalic);
}

TEST_F(CascadeTest, MisnestedInlineElements) {
  for (const char* html : {"<b>x <i>y</b> z</i>", "<body><b>x <i>y</b> z</i>"}) {
    Parse(html);
    EXPECT_TRUE(FontOf(L"x")->Style & fsBold) << html;
    EXPECT_EQ(FontOf(L"y")->Style & (fsBold | fsItalic), fsBold | fsItalic) << html;
    // Re-derived from what is open after the B end tag: not bold, still italic.
    EXPECT_EQ(FontOf(L"z")->Style & (fsBold | fsItalic), fsItalic) << html;
  }
}

TEST_F(CascadeTest, FontSizes) {
  struct TCase {
    const char* Html;
    double Points;
  } cases[] = {
      {"<font size=+2>x</font>", 18}, {"<font size=9>x</font>", 36},  {"<font size=-5>x</font>", 8},
      {"<basefont size=5><font size=+1>x</font>", 24}, {"<font size=\"2\">x</font>", 10},
      {"<pre><font size=+2>x</font></pre>", 15}, {"<pre><font size=9>x</font></pre>", 30},
      {"<p style=\"font-size: 150%\">x</p>", 18}, {"<p style=\"font-size: large\"><small>y</small>x</p>", 18},
      {"<h1>x</h1>", 24}, {"<small>x</small>", 9}, {"<pre>x</pre>", 10},
      {"<span style=\"font-size:99999999pt\">x</span>", MaxPointSize},
  };
  for (const auto& c : cases) {
    Parse(c.Html);
    EXPECT_DOUBLE_EQ(FontOf(L"x")->Size, c.Points) << c.Html;
  }
}

TEST_F(CascadeTest, PresentationAttributesLoseToRules) {
  Parse("<style>font { color: red }</style><font color=green face=\"nope, Courier New\">x</font>");
  EXPECT_EQ(FontOf(L"x")->Color, 0x0000FF);
  EXPECT_EQ(FontOf(L"x")->Name, "Courier New");
}

TEST_F(CascadeTest, SpanPassesEverythingOn) {
  Parse("<span style=\"background-color: yellow; margin-left: 7px\"><i>x</i></span>");
  std::vector<const TSection*> s = TextSections(*FDoc);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(FontOf(L"x")->BGColor, 0x00FFFF);
}

TEST_F(CascadeTest, BodyMargins) {
  struct TCase {
    const char* Html;
    int Width, Height;
  } cases[] = {
      {"<body marginwidth=500 marginheight=7>x", 200, 7},
      {"<body leftmargin=-5 topmargin=300>x", 0, 200},
      {"<body>x", 10, 5},
  };
  for (const auto& c : cases) {
    Parse(c.Html);
    std::vector<const TBlock*> body = BlocksOfTag(*FDoc, "body");
    ASSERT_EQ(body.size(), 1u) << c.Html;
    EXPECT_EQ(body[0]->BoxValues[MarginLeftIdx].Int(), c.Width) << c.Html;
    EXPECT_EQ(body[0]->MargArray[MarginTopIdx], c.Height) << c.Html;
  }
}

TEST_F(CascadeTest, ParagraphMarginsInCells) {
  // The cell's last paragraph loses its automatic bottom margin (text after
  // it is passed over); the first loses its automatic top margin, still
  // flagged as such; the margin between the two is the second's top margin.
  Parse("<table><tr><td><p>first</p><p>last</p>tail</td></tr></table><p>outside</p>");
  std::vector<const TBlock*> ps = BlocksOfTag(*FDoc, "p");
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_TRUE(ps[0]->TopIsParagraph);
  EXPECT_EQ(ps[0]->MargArray[MarginTopIdx], 0);
  EXPECT_EQ(ps[0]->MargArray[MarginBottomIdx], 0);
  EXPECT_EQ(ps[1]->MargArray[MarginTopIdx], 14);
  EXPECT_EQ(ps[1]->MargArray[MarginBottomIdx], 0);
  EXPECT_EQ(ps[2]->MargArray[MarginBottomIdx], 14);
  // In a list item the search goes into the item; a DIV takes the margin
  // over as its own paragraph default.
  Parse("<ul><li><p>a</p></ul><div><p>b</p></div><p style='margin-top:0'>c</p>");
  std::vector<const TBlock*> items = BlocksOfTag(*FDoc, "p");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->MargArray[MarginBottomIdx], 0);
  EXPECT_EQ(items[1]->MargArray[MarginBottomIdx], 0);
  // The DIV's bottom margin then went on to the paragraph after it, whose
  // own top margin is 0.
  std::vector<const TBlock*> div = BlocksOfTag(*FDoc, "div");
  ASSERT_EQ(div.size(), 1u);
  EXPECT_EQ(div[0]->MargArray[MarginBottomIdx], 0);
  EXPECT_EQ(items[2]->MargArray[MarginTopIdx], 14);
}

TEST_F(CascadeTest, MetaCharsetSwitchMidPage) {
  Parse("<p>\xE1</p><meta http-equiv=content-type content=\"text/html; charset=windows-1251\"><p>\xE1</p>"
        "<font charset=greek>\xE1</font>");
  EXPECT_EQ(AllText(*FDoc), "\\u00E1|\\u0431|\\u03B1");
}

} // namespace htmltest
