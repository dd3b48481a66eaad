// The document the parser builds, as an indented dump (one line per node,
// font runs below their sections as "@index family size style colour").
#include "platform/rtl/StringList.h"
#include "tests/TestSupport.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

// The tests reach the parser through the base fixture's Dump and Parse. A parse leaves its
// document in FDoc, where later checks read the title, links and fonts, so checks on one document
// have to stand before the next Parse. Structure serves the tests that compare nesting and order,
// while font runs are compared only where they are the point, as in Preformatted.
class ParserTest : public HtmlTest {
protected:
  // The dump without the font runs, for the structure alone.
  std::string Structure(const std::string& html) {
    // Walks the dump line by line and copies what it keeps. The last line has to end in a newline
    // like the rest, because the next start is taken as one past the newline found; the expected
    // texts end in one for the same reason.
    std::string dump = Dump(html), out;
    size_t at = 0;
    while (at < dump.size()) {
      size_t end = dump.find('\n', at);
      std::string line = dump.substr(at, end - at);
      // Font runs are indented, so the first character that is not a blank decides: "      @0
      // Courier New 10pt - #000000" goes, "    pre \"xy\"" stays. The npos test comes first
      // because a blank line has no such character to index; blank lines are kept.
      if (line.find_first_not_of(' ') == std::string::npos || line[line.find_first_not_of(' ')] != '@') out += line + "\n";
      at = end + 1;
    }
    return out;
  }
};

// One row of a table-driven test. Name is streamed into the failure message to tell the cases
// apart. Expected is compared as exact text, so the two blanks of indent per level and the closing
// newline count.
struct TDumpCase {
  const char* Name;
  const char* Html;
  const char* Expected;
};

// In numbers: the h2 has 19 below and is dumped with 14 above, which is 19 less the body's 5. In
// the DIV case the paragraph is first, so its top margin goes, and its 14 below moves to the top
// of the DIV; the paragraph is then dumped with no margins and the DIV with 14/0.
TEST_F(ParserTest, BlocksAndParagraphs) {
  // Margins as collapsed while the page is built: the first block of the
  // body gives up a default paragraph margin (any other top margin loses the
  // body's own), and a block takes over the bottom margin of the one before.
  const TDumpCase cases[] = {
      {"run of P tags is one paragraph with the last P's attributes", "<p><p align=center>x",
       "body default margins=5/5\n"
       "  block p align=middle margins=0/14\n"
       "    section \"x\" center\n"},
      {"a DIV ends the paragraph; its end tag is ignored after", "<p>a<div>b</div></p>c",
       "body default margins=5/5\n"
       "  block p\n"
       "    section \"a\"\n"
       "  block div margins=14/0\n"
       "    section \"b\"\n"
       "  section \"c\"\n"},
      {"heading centred by CENTER", "<h2><center>x</h2>y",
       "body default margins=5/5\n"
       "  block h2 align=middle margins=14/19\n"
       "    section \"x\" center\n"
       "  section \"y\"\n"},
      {"text before BODY is dropped; a second BODY is ignored", "<title>T</title>stray<body bgcolor=#eeeeee>x<body>y",
       "body margins=5/5 bg=#EEEEEE\n"
       "  section \"xy\"\n"},
      {"BR ends a line and its section", "a<br>b<br clear=all>c",
       "body default margins=5/5\n"
       "  section \"a{br}\"\n"
       "  section \"b\"\n"
       "  section \"c\"\n"},
      {"rule and page break", "a<hr width=50% size=3>b<page>c",
       "body default margins=5/5\n"
       "  section \"a\"\n"
       "  hrblock hr margins=10/10\n"
       "    hr width=50%\n"
       "  section \"b\"\n"
       "  page\n"
       "  section \"c\"\n"},
      {"CENTER makes no block", "<center>x</center>",
       "body default margins=5/5\n"
       "  section \"x\" center\n"},
      {"forms", "<form action=go method=post><input name=a value=1>x<select name=s><option>1</select></form>",
       "body default margins=5/5\n"
       "  block form\n"
       "    section \"{ctl}x{ctl}\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Structure(c.Html), c.Expected) << c.Name;
  // Title and base are kept on the document and do not show in the dump, so they are read from
  // FDoc. The entity in the title is decoded.
  Parse("<title>The &amp; title</title><base href=http://x/ target=main>");
  EXPECT_EQ(FDoc->ParsedTitle, "The & title");
  EXPECT_EQ(FDoc->ParsedBase, "http://x/");
  EXPECT_EQ(FDoc->ParsedBaseTarget, "main");
}

TEST_F(ParserTest, LinksAndAnchors) {
  // The first link has no end tag: the second A with an HREF closes it, which is why two runs are
  // expected from one closing tag.
  TSectionList& doc = Parse("<a href=x>one<a href=y target=t>two</a> <a name=#top>T</a><a name=Mid></a>"
                            "<p id=Para>p</p>");
  // Asserted rather than expected, since the lines below index both runs.
  ASSERT_EQ(doc.LinkRuns.size(), 2u);
  EXPECT_EQ(doc.LinkRuns[0]->LinkTarget.URL, "x");
  EXPECT_EQ(doc.LinkRuns[1]->LinkTarget.URL, "y");
  EXPECT_EQ(doc.LinkRuns[1]->LinkTarget.Target, "t");
  // Numbers are compared with each other and with a lower bound of 10, so the test does not depend
  // on the exact number the first link gets.
  EXPECT_EQ(doc.LinkRuns[1]->LinkTarget.LinkNumber, doc.LinkRuns[0]->LinkTarget.LinkNumber + 1);
  EXPECT_GE(doc.LinkRuns[0]->LinkTarget.LinkNumber, 10);
  // Names are found whatever their case, and the leading # of the NAME attribute is not part of
  // the key. An anchor with no text, like Mid, is registered too.
  EXPECT_NE(doc.IDNameList.Find("TOP"), nullptr);
  EXPECT_NE(doc.IDNameList.Find("mid"), nullptr);
  // The block registered after the attribute: the block wins.
  EXPECT_NE(dynamic_cast<TBlock*>(doc.IDNameList.Find("para")), nullptr);
  // Links do not split a section: the text before, between and after the tags stays one run of
  // characters, and only LinkRuns knows where the links are.
  EXPECT_EQ(Structure("<a href=x>one<a href=y>two</a>three"),
            "body default margins=5/5\n"
            "  section \"onetwothree\"\n");
}

// VALUE resets the count and later items go on from it: START=5 gives 5, VALUE=10 gives 10, the
// next item 11. Only OL and UL raise the level, so DT, DD and a loose LI stay at level 0, though
// DT and DD are still numbered. A nested list is dumped without the margins of an outer one.
TEST_F(ParserTest, Lists) {
  const TDumpCase cases[] = {
      {"numbers from START and VALUE", "<ol start=5><li>a<li value=10>b<li>c</ol>",
       "body default margins=5/5\n"
       "  block ol margins=0/14 gutter\n"
       "    li #5 type=1 level=1\n"
       "      section \"a\"\n"
       "    li #10 type=1 level=1\n"
       "      section \"b\"\n"
       "    li #11 type=1 level=1\n"
       "      section \"c\"\n"},
      {"nested lists and a plain list", "<ul type=plain><li>a<ol type=i><li>b</ol></ul>",
       "body default margins=5/5\n"
       "  block ul margins=0/14 gutter\n"
       "    li #1 type=1 level=1 plain\n"
       "      section \"a\"\n"
       "      block ol gutter\n"
       "        li #1 type=i level=2\n"
       "          section \"b\"\n"},
      {"definition list", "<dl><dt>term<dd>def</dl>",
       "body default margins=5/5\n"
       "  block dl\n"
       "    li dt #1 type=1 level=0\n"
       "      section \"term\"\n"
       "    li dd #2 type=1 level=0\n"
       "      section \"def\"\n"},
      {"an empty list", "<ul></ul>x",
       "body default margins=5/5\n"
       "  block ul margins=0/14 gutter\n"
       "  section \"x\"\n"},
      {"blockquote is a list without items", "<blockquote>q</blockquote>x",
       "body default margins=5/5\n"
       "  block blockquote margins=0/14\n"
       "    section \"q\"\n"
       "  section \"x\"\n"},
      {"an item outside any list", "<li>loose",
       "body default margins=5/5\n"
       "  li #1 type=1 level=0\n"
       "    section \"loose\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Structure(c.Html), c.Expected) << c.Name;
}

// A caption is a block beside the table inside a "captioned" node, and its ALIGN decides which of
// the two comes first. In the COL case two columns are defined, so COLSPAN=5 is cut to 2; the
// first cell takes the column's right alignment, while the second lies past the defined columns
// and takes none.
TEST_F(ParserTest, Tables) {
  const TDumpCase cases[] = {
      {"implicit row, stray text before the table", "<table border=1>stray<td>a<th>b</table>",
       "body default margins=5/5\n"
       "  section \"stray\"\n"
       "  tableblock table\n"
       "    table border=1 spacing=2 padding=1\n"
       "      tr\n"
       "        td\n"
       "          section \"a\"\n"
       "        th\n"
       "          section \"b\" center\n"},
      {"caption on top, spans and widths", "<table><caption>cap</caption><tr><td colspan=2 width=40%>a</tr></table>",
       "body default margins=5/5\n"
       "  captioned table\n"
       "    block caption align=middle\n"
       "      section \"cap\" center\n"
       "    tableblock table\n"
       "      table border=0 spacing=2 padding=1\n"
       "        tr\n"
       "          td colspan=2 width=40%\n"
       "            section \"a\"\n"},
      {"caption at the bottom", "<table><caption align=bottom>cap</caption><tr><td>a</table>",
       "body default margins=5/5\n"
       "  captioned table\n"
       "    tableblock table\n"
       "      table border=0 spacing=2 padding=1\n"
       "        tr\n"
       "          td\n"
       "            section \"a\"\n"
       "    block caption align=middle\n"
       "      section \"cap\" center\n"},
      {"an empty table with a width", "<table width=300></table>x",
       "body default margins=5/5\n"
       "  tableblock table\n"
       "    table width=300 border=0 spacing=2 padding=1\n"
       "  section \"x\"\n"},
      {"spans are bounded", "<table><tr><td colspan=1000000000 rowspan=99999>a</table>",
       "body default margins=5/5\n"
       "  tableblock table\n"
       "    table border=0 spacing=2 padding=1\n"
       "      tr\n"
       "        td colspan=1000 rowspan=1000\n"
       "          section \"a\"\n"},
      {"column definitions narrow spans", "<table><col span=2 align=right><tr><td colspan=5>a<td>b</table>",
       "body default margins=5/5\n"
       "  tableblock table\n"
       "    table border=0 spacing=2 padding=1\n"
       "      tr\n"
       "        td colspan=2\n"
       "          section \"a\" right\n"
       "        td\n"
       "          section \"b\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Structure(c.Html), c.Expected) << c.Name;

  // Tables nest ten deep; the rows and cells of deeper ones go to the tenth.
  std::string nested;
  // No table is closed, so each opens inside the cell before it. Numbers 0 to 9 fill the ten
  // tables; 10 and 11 must still appear as texts of their own, which shows that the limit drops
  // tables but no content.
  for (int i = 0; i < 12; ++i) nested += "<table><tr><td>" + std::to_string(i);
  TSectionList& doc = Parse(nested);
  EXPECT_EQ(Tables(doc).size(), 10u);
  EXPECT_EQ(AllText(doc), "0|1|2|3|4|5|6|7|8|9|10|11");
}

// A font run's index is a character position in its section. In "xy" bold starts at 1 and ends at
// 2, so a run is listed at 2 although no character follows it. TT changes nothing in the font and
// so starts no run.
TEST_F(ParserTest, Preformatted) {
  const TDumpCase cases[] = {
      {"blanks kept, lines are sections", "<pre>  a  b\n\tc</pre>",
       "body default\n"
       "  block pre\n"
       "    pre \"  a  b\"\n"
       "      @0 Courier New 10pt - #000000\n"
       "    pre \" c\"\n"
       "      @0 Courier New 10pt - #000000\n"},
      {"TT ignored, B bold", "<pre><tt>x</tt><b>y</b></pre>",
       "body default\n"
       "  block pre\n"
       "    pre \"xy\"\n"
       "      @0 Courier New 10pt - #000000\n"
       "      @1 Courier New 10pt b #000000\n"
       "      @2 Courier New 10pt - #000000\n"},
  };
  for (const auto& c : cases) {
    // Dump is used here instead of Structure because the font lines are compared. Both texts must
    // contain "  block pre": without it find returns npos and substr throws, so a new case needs a
    // PRE directly in the body.
    std::string dump = Dump(c.Html);
    // The body line carries the default margins; compare from "block pre".
    EXPECT_EQ(dump.substr(dump.find("  block pre")), std::string(c.Expected).substr(std::string(c.Expected).find("  block pre")))
        << c.Name;
  }
  // A line end right after BR does not count again, otherwise the result would be "a||b".
  EXPECT_EQ(AllText(Parse("<pre>a<br>\nb</pre>")), "a|b");
  EXPECT_EQ(AllText(Parse("<pre>a &lt; <a href=x>b</a>\n<p>c</pre>d")), "a < b|c|d");
  EXPECT_EQ(FDoc->LinkRuns.size(), 1u);
  // A P inside PRE opens a block of its own, but its lines remain preformatted sections and still
  // break at the newline.
  EXPECT_EQ(Structure("<pre>a<p>b\nc</pre>"),
            "body default margins=5/5\n"
            "  block pre\n"
            "    pre \"a\"\n"
            "    block p margins=0/14\n"
            "      pre \"b\"\n"
            "      pre \"c\"\n");
}

TEST_F(ParserTest, FormContent) {
  // Text in a TEXTAREA has its entities decoded, but tags in it stay as written. An OPTION ends at
  // the next OPTION or at the end of the SELECT, and its text loses the blanks around it. None of
  // this reaches the page's text, where a control is just {ctl}.
  TSectionList& doc = Parse("<textarea name=t>a\n&amp;b <b>x</b></textarea>after"
                            "<select name=s><option selected value=1> One <option>Two</select>");
  ASSERT_EQ(doc.FormControls.size(), 2u);
  const TFormControlObj& area = *doc.FormControls[0];
  EXPECT_EQ(area.Kind, "textarea");
  ASSERT_EQ(area.Lines.size(), 2u);
  EXPECT_EQ(area.Lines[0], "a");
  EXPECT_EQ(area.Lines[1], "&b <b>x</b>");
  const TFormControlObj& select = *doc.FormControls[1];
  ASSERT_EQ(select.Options.size(), 2u);
  EXPECT_EQ(select.Options[0].Text, L"One");
  EXPECT_TRUE(select.Options[0].Selected);
  // Attributes keep their order in the tag, with the name in upper case; SELECTED is at 0, so
  // VALUE is at 1.
  EXPECT_EQ(select.Options[0].Attributes[1], "VALUE=1");
  EXPECT_EQ(select.Options[1].Text, L"Two");
  EXPECT_FALSE(select.Options[1].Selected);
  EXPECT_EQ(AllText(doc), "{ctl}after{ctl}");
}

TEST_F(ParserTest, MapsAndScripts) {
  // An AREA without COORDS is left out, while one with NOHREF stays and has an empty link. That
  // leaves two areas in the first map, whose key is its name in upper case.
  TSectionList& doc = Parse("<map name=m><area shape=rect coords=\"0,0,5,5\" href=a><area nohref coords=6,6,8,8>"
                            "<area href=nocoords></map><map name=dropped><b><i><u><area></map>x");
  ASSERT_EQ(doc.Maps.Count(), 1);
  EXPECT_EQ(doc.Maps[0]->MapKey, "M");
  ASSERT_EQ(doc.Maps[0]->AreaCount(), 2);
  EXPECT_EQ(doc.Maps[0]->Link(0), "a");
  EXPECT_EQ(doc.Maps[0]->Link(1), "");

  std::string script, language;
  THtmlParseEvents events;
  events.OnScript = [&](const std::string&, const std::string& lang, const std::string& text) {
    language = lang;
    script = text;
  };
  Parse("a<script language=js><!-- if (a<b) x();\n--></script>b", events);
  EXPECT_EQ(language, "js");
  // The script arrives as raw text: "a<b" opens no tag, the comment marks stay, and the line end
  // is handed over as CR LF even though the source has a bare LF.
  EXPECT_EQ(script, "<!-- if (a<b) x();\r\n-->");
  EXPECT_EQ(AllText(*FDoc), "ab");
  // Without a handler comments are skipped, so an end tag inside one does not count.
  EXPECT_EQ(AllText(Parse("a<script><!-- </script> --></script>b")), "ab");
}

TEST_F(ParserTest, PlainText) {
  TSectionList doc;
  // This document is made here and not by Parse, so it gets its default fonts before the text is
  // read into it.
  SetDefaultFonts(doc);
  ParseTextDocument("a <b>\r\n\xE9\n\n\x01", doc);
  // Tags are plain characters here. CR LF counts as one line end and the two LFs leave an empty
  // line between them, which makes four lines; AllText writes the byte E9 as an escape.
  EXPECT_EQ(AllText(doc), "a <b>|\\u00E9||\x01");
}

TEST_F(ParserTest, HostEvents) {
  // One list takes the reports of the link, meta and sound handlers, so their order across kinds
  // is checked as well. A missing attribute arrives empty, hence the two blanks in "link
  // stylesheet  s.css", and a BGSOUND without LOOP reports 1.
  std::vector<std::string> seen;
  THtmlParseEvents events;
  events.OnLink = [&](const std::string& rel, const std::string& rev, const std::string& href) {
    seen.push_back("link " + rel + " " + rev + " " + href);
  };
  events.OnMeta = [&](const std::string& eq, const std::string& name, const std::string& content) {
    seen.push_back("meta " + eq + " " + name + " " + content);
  };
  events.OnSoundRequest = [&](const std::string& src, int loop) { seen.push_back("sound " + src + " " + std::to_string(loop)); };
  events.OnStreamRequest = [&](const std::string& src, std::string& sheet) {
    // Refusing the second sheet must not stop the parse: its link is still reported, and the tags
    // after it are still handled.
    if (src != "s.css") return false;
    sheet = "p {\n\tcolor: red }";
    return true;
  };
  Parse("<link rel=stylesheet href=s.css><link rel=StyleSheet href=missing.css rev=r><meta name=n content=c>"
        "<bgsound src=b.wav loop=3><bgsound src=c.wav><p>x",
        events);
  std::vector<std::string> expected = {"link stylesheet  s.css", "link StyleSheet r missing.css", "meta  n c",
                                       "sound b.wav 3", "sound c.wav 1"};
  EXPECT_EQ(seen, expected);
  // Red is 0x0000FF because a TColor holds red in its lowest byte. It proves that the sheet from
  // the handler was applied to the paragraph.
  EXPECT_EQ(TextSections(*FDoc)[0]->Fonts[0]->RunFont->Color, 0x0000FF);
}

TEST_F(ParserTest, LinkedSheetFromAFile) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("page.css"), "p { color: red; background: url(dot.bmp) }\r\n");
  std::string heard;
  THtmlParseEvents events;
  // With no stream handler set, the sheet is read from the file this name leads to. OnLink hears
  // the expanded name, and the picture in the sheet comes out as a full path in the same
  // directory.
  events.ExpandLinkName = [&](const std::string& link) { return dir.File(link); };
  events.OnLink = [&](const std::string&, const std::string&, const std::string& href) { heard = href; };
  Parse("<link rel=stylesheet href=page.css><p>x", events);
  EXPECT_EQ(heard, dir.File("page.css"));
  EXPECT_EQ(TextSections(*FDoc)[0]->Fonts[0]->RunFont->Color, 0x0000FF);
  std::vector<const TBlock*> p = BlocksOfTag(*FDoc, "p");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->BackgroundImage, dir.Path() + "dot.bmp");
}

TEST_F(ParserTest, Progress) {
  std::vector<int> reports;
  THtmlParseEvents events;
  // The parse reports up to this share and not up to 100. For 8192 characters the reports are 4096
  // * 50 / 8192 = 25 at the half and 50 at the end.
  events.ProgressShare = 50;
  events.OnProgress = [&](int percent) { reports.push_back(percent); };
  Parse(std::string(8192, 'x'), events);
  EXPECT_EQ(reports, (std::vector<int>{25, 50}));
}

} // namespace htmltest
