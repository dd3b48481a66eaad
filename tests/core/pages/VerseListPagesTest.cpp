// Verse-list pages: the index of lists, the grid of rows with its colours
// and references, and when the page has to be UTF-8.
#include <gtest/gtest.h>

#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"
#include "tests/core/pages/PagesTestSupport.h"

namespace {

using namespace pagestest;

// Four modules cover the cases that decide a page's encoding: two 8-bit ones with no charset line,
// an 8-bit one with charset 161 and a UTF-16 one. Tests fill FRows through Add and render it
// through Page; the rows are given plain pointers to the modules, so the modules must live while a
// page is built.
class VerseListPagesTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    FAnsi = MakeModule(FDir.Path(), "ansi.ont", mkWholeBible, feAnsi, NumberedVerse, "short.title=A&B\r\n");
    FOtherAnsi = MakeModule(FDir.Path(), "other.nt", mkNewTestament, feAnsi, NumberedVerse, "");
    FGreek = MakeModule(FDir.Path(), "greek.nt", mkNewTestament, feAnsi, NumberedVerse, "charset=161\r\n");
    FWide = MakeModule(FDir.Path(), "wide.nt", mkNewTestament, feUtf16, NumberedVerse, "");
  }
  void TearDown() override {
    // Close the modules while the globals they were opened under still exist; the base TearDown
    // ends those.
    FAnsi.reset();
    FOtherAnsi.reset();
    FGreek.reset();
    FWide.reset();
    PagesTest::TearDown();
  }
  // A last of 0 makes a row of one verse. Verse numbers are narrowed to 16 bits, so they must not
  // exceed 32767; Matthew 1:1 is 23146.
  void Add(TVolume* module, int first, int last) { FRows.Add(new TVLEntry(module, int16_t(first), int16_t(last))); }
  std::string Page(int columns) {
    TStringList lines;
    HtmlPages::BuildVerseListHtml(&FRows, lines, columns, false);
    return lines.Text();
  }

  std::unique_ptr<TVolume> FAnsi, FOtherAnsi, FGreek, FWide;
  TObjectList FRows{true};
};

const char* const ListUtf8Meta = "<meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\">";

// Titles of any script: the page is UTF-8 and says so.
TEST_F(VerseListPagesTest, IndexOfLists) {
  TStringList lines;
  // A leftover line that must be gone from the result: the builder replaces the list's contents
  // instead of appending.
  lines.Add("old");
  HtmlPages::BuildVerseListIndexHtml(lines, {{L"Sunday <school>", 12}, {L"\u1F00\u03B3\u03AC\u03C0\u03B7", 3}});
  EXPECT_EQ(lines.Text(), std::string("<html><head><style>body{line-height:1.3;}</style>") + ListUtf8Meta +
                              "</head><body>\r\n"
                              "<div style=\"height:25px;\">&nbsp;</div>\r\n"
                              "<a href=vl:12>\r\nSunday &lt;school&gt;\r\n</a><br>\r\n"
                              "<a href=vl:3>\r\n\xE1\xBC\x80\xCE\xB3\xCE\xAC\xCF\x80\xCE\xB7\r\n</a><br>\r\n"
                              "</body></html>\r\n");
}

TEST_F(VerseListPagesTest, EmptyListExplainsVerseLists) {
  TStringList lines;
  lines.Add("old");
  HtmlPages::BuildVerseListHtml(nullptr, lines, 2, false);
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines[0].rfind("<div style=\"height:25px;\">&nbsp;</div><html><body><p><b>This verse list is empty.", 0), 0u);
  // FRows is empty here, which must give one line just as the null list does, not a second line
  // after the first.
  HtmlPages::BuildVerseListHtml(&FRows, lines, 2, false);
  EXPECT_EQ(lines.Count(), 1);
}

TEST_F(VerseListPagesTest, FiveRowsInTwoColumns) {
  for (int i = 0; i < 5; ++i) Add(FAnsi.get(), 23146 + i, 0);
  std::string html = Page(2);
  EXPECT_EQ(html.find(ListUtf8Meta), std::string::npos);
  EXPECT_EQ(html.rfind("<html><head><style>body{line-height:1.4;}</style></head><body marginheight=2 marginwidth=2>\r\n"
                       "<div style=\"height:25px;\">&nbsp;</div>\r\n<table border=0 cellspacing=1 cellpadding=2>\r\n",
                       0),
            0u);
  // Rows 0-1, 2-3 and 4 in three table rows, the last closed after the loop;
  // rows 0, 1 and 4 black, 2 and 3 green.
  EXPECT_EQ(Occurrences(html, "<tr >"), 3);
  EXPECT_EQ(Occurrences(html, "</tr>"), 3);
  std::string colours;
  // The marker closing a row's link is 14 characters long, so p + 14 is where the row's font tag
  // starts. Anything but the 18-character black tag counts as g.
  for (size_t p = html.find("</a></a></b>\r\n"); p != std::string::npos; p = html.find("</a></a></b>\r\n", p + 1))
    colours += html.compare(p + 14, 18, "<font color=black>") == 0 ? 'b' : 'g';
  EXPECT_EQ(colours, "bbggb");
  size_t last = html.find("<a name=#vs_4>");
  ASSERT_NE(last, std::string::npos);
  // Comparing the whole tail shows that row 4, alone in its table row, gets no filler cell before
  // the row closes. Its verse is 23146 + 4 = 23150.
  EXPECT_EQ(html.substr(last),
            "<a name=#vs_4>\r\n<a href=verselist:popup:4>\r\nMt 1:5\r\n</a></a></b>\r\n<font color=black>\r\n"
            "Verse 23150.\r\n</font>\r\n<font color=bbbbbb size=-1>(A&amp;B)</font>\r\n</td>\r\n"
            "</tr>\r\n</table></body></html>\r\n");
  EXPECT_EQ(html.find("<tr >\r\n<td valign=top><b>\r\n<a name=#vs_2>\r\n<a href=verselist:popup:2>\r\nMt 1:3\r\n") !=
                std::string::npos,
            true);
}

TEST_F(VerseListPagesTest, ReferencesAndLabelsOfPassages) {
  const int mt1 = 23146;                 // Matthew 1:1
  // Matthew 1 has 25 verses, so 2:1 is 23146 + 25 = 23171, and mt2 + 22 below is 2:23, the
  // chapter's last verse.
  const int mt2 = GlobalUtils::VerseIndex(40, 2, 1);
  const int mk1 = GlobalUtils::VerseIndex(41, 1, 1);
  Add(FAnsi.get(), mt1, mt1 + 2);       // one chapter
  Add(FAnsi.get(), mt1 + 24, mt2 + 1);   // one book: Mt 1:25 - 2:2
  Add(FAnsi.get(), mt2 + 22, mk1);       // two books: Mt 2:23 - Mk 1:1
  std::string html = Page(3);
  EXPECT_NE(html.find("\r\nMt 1:1-3\r\n</a></a></b>\r\n<font color=black>\r\n"
                      "<sup><font color=#990000><b>1</b></font></sup>\r\nVerse 23146.\r\n"
                      "<sup><font color=#990000><b>2</b></font></sup>\r\nVerse 23147.\r\n"
                      "<sup><font color=#990000><b>3</b></font></sup>\r\nVerse 23148.\r\n</font>\r\n"),
            std::string::npos);
  // Once a passage crosses a chapter, its verse labels carry the chapter too: 1:25 rather than 25.
  EXPECT_NE(html.find("\r\nMt 1:25-2:2\r\n</a></a></b>\r\n<font color=black>\r\n"
                      "<sup><font color=#990000><b>1:25</b></font></sup>\r\nVerse 23170.\r\n"
                      "<sup><font color=#990000><b>2:1</b></font></sup>\r\n"),
            std::string::npos);
  EXPECT_NE(html.find("\r\nMt 2:23-Mk 1:1\r\n</a></a></b>\r\n"), std::string::npos);
  // The label stays chapter and verse even where the passage enters another book; only the
  // reference names Mk.
  EXPECT_NE(html.find("<sup><font color=#990000><b>1:1</b></font></sup>\r\nVerse " + std::to_string(mk1) + ".\r\n"),
            std::string::npos);
  EXPECT_EQ(Occurrences(html, "</tr>"), 1); // three rows fill one table row exactly
}

TEST_F(VerseListPagesTest, OneUnicodeRowMakesThePageUtf8) {
  struct Case {
    std::vector<TVolume*> modules;
    bool singleAnsi, utf8;
  };
  // Two different 8-bit modules in one list already force UTF-8, while the same module twice does
  // not. The Greek row is where the two answers part: it is a single 8-bit module, yet its page is
  // UTF-8.
  const Case cases[] = {
      {{}, true, false},
      {{FAnsi.get()}, true, false},
      {{FAnsi.get(), FAnsi.get()}, true, false},
      {{FAnsi.get(), FOtherAnsi.get()}, false, true},
      {{FAnsi.get(), FAnsi.get(), FWide.get()}, false, true},
      {{FWide.get()}, false, true},
      {{FGreek.get()}, true, true}, // not the system charset
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    FRows.Clear();
    for (TVolume* m : c.modules) Add(m, 23146, 0);
    EXPECT_EQ(HtmlPages::VerseListSingleAnsiModule(&FRows), c.singleAnsi);
    // An empty list gives the one-line explanation, not a grid, so its utf8 value goes unchecked.
    if (c.modules.empty()) continue;
    std::string html = Page(1);
    EXPECT_EQ(html.find(ListUtf8Meta) != std::string::npos, c.utf8);
  }
  EXPECT_TRUE(HtmlPages::VerseListSingleAnsiModule(nullptr));
}

} // namespace
