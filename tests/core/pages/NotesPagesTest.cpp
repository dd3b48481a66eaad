// Notes and subject pages: the subject index pieces from the store's
// subjects, the noted-verse list, and the page of one note or subject in
// every format.
#include <gtest/gtest.h>

#include "core/pages/HtmlPages.h"
#include "core/pages/PageText.h"
#include "tests/core/pages/PagesTestSupport.h"

namespace {

using namespace pagestest;

using NotesPagesTest = PagesTest;

// Pads on the left to ten characters, so 1189 gets six spaces in front. The number must not be
// longer than ten characters, because the subtraction is unsigned and would wrap.
std::string Numbered(int n) {
  std::string s = std::to_string(n);
  return std::string(10 - s.size(), ' ') + s; // as the reader writes "%10d"
}

// Expected note pages are joined in a fixed order: NoteHead, the title, LinksCell, the format
// links, HeadEnd, the body and PageEnd.
const std::string NoteHead =
    "<html><body marginheight=2 marginwidth=2><table width=100%><tr><td width=100%><font size=+1 color=#990000><b>";
const std::string LinksCell = "</b></font></td><td nowrap valign=top><font size=-1>";
// The constant is named for how the note is shown now, while its link offers the other format.
const std::string AsText = "[<a href=cmd:formatHtml>Format as html</a>]";
const std::string AsHtml = "[<a href=cmd:formatText>Format as text</a>]";
const std::string Auto = "&nbsp;[<a href=cmd:formatAuto>Auto detect</a>]";
const std::string HeadEnd = "</font></td></tr></table>";
const std::string PageEnd = "</body></html>";

TEST_F(NotesPagesTest, VerseNoteInEveryFormat) {
  // A text note shows as typed with its line breaks kept; only the verse
  // link the note editor wrote into it stays a link.
  const std::string note = "Compare\r\n<a href=v:26137>John 3:16</a> & <b>this</b>";
  // The line break becomes one <br>, and the ampersand and the bold tags are escaped, but the
  // verse link passes through whole.
  const std::string asText = "Compare<br><a href=v:26137>John 3:16</a> &amp; &lt;b&gt;this&lt;/b&gt;";
  struct Case {
    uint8_t format;
    std::string links, body;
  };
  // Formats 0, 1 and 3 show the note as text, 2 and 4 as html. Only 1 and 2 add the auto detect
  // link. The html body is the note unchanged, with its line break and bare ampersand.
  const Case cases[] = {
      {0, AsText, asText},       {1, AsText + Auto, asText}, {2, AsHtml + Auto, note},
      {3, AsText, asText},       {4, AsHtml, note},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlPages::BuildVerseNoteHtml(23146, note, c.format),
              NoteHead + "Matthew 1:1" + LinksCell + c.links + HeadEnd + c.body + PageEnd)
        << int(c.format);
  }
}

// A text note's every character shows; only the verse links the note
// editor writes stay markup, whatever stands beside or inside them.
TEST_F(NotesPagesTest, TextNotesShowEveryCharacterAndOnlyTheEditorsLinks) {
  // A link survives only as an unquoted href to a nonempty "v:" target, with no other attribute
  // and a closing tag after it. Tag case does not matter: the opening tag stays as typed, while
  // the closing one comes out in lower case. When a second link opens before the first is closed,
  // the first is escaped and the inner one stays a link. Text inside a link is still escaped and
  // its line breaks converted.
  const struct {
    const char* note;
    const char* html;
  } cases[] = {
      {"If a<b and c>d then x. Also 3 < 4 holds.", "If a&lt;b and c&gt;d then x. Also 3 &lt; 4 holds."},
      {"x <a href=v:43:2-5>John 1:2</a>, y", "x <a href=v:43:2-5>John 1:2</a>, y"},
      {"<A HREF=v:kjv:7>a<b</A>>", "<A HREF=v:kjv:7>a&lt;b</a>&gt;"},                     // its text as typed
      {"<a href=v:7>open", "&lt;a href=v:7&gt;open"},                                      // never closed
      {"<a href=\"v:7\">q</a>", "&lt;a href=\"v:7\"&gt;q&lt;/a&gt;"},             // not the editor's
      {"<a href=cmd:cmdEditNotes>e</a>", "&lt;a href=cmd:cmdEditNotes&gt;e&lt;/a&gt;"},
      {"<a href=v:7 onclick=x>e</a>", "&lt;a href=v:7 onclick=x&gt;e&lt;/a&gt;"},
      {"<a href=v:>e</a>", "&lt;a href=v:&gt;e&lt;/a&gt;"},
      {"<a href=v:1><a href=v:2>b</a>", "&lt;a href=v:1&gt;<a href=v:2>b</a>"},
      {"one\r\n<b>two</b> & <p>\r\n", "one<br>&lt;b&gt;two&lt;/b&gt; &amp; &lt;p&gt;<br>"},
      {"<a href=v:1>a\r\nb</a><", "<a href=v:1>a<br>b</a>&lt;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlPages::TextNoteHtml(c.note), c.html) << c.note;
}

TEST_F(NotesPagesTest, EmptyNotesOfferToWriteOne) {
  // A verse without a note offers the editor and no format links; a subject
  // without comments still has its format links.
  EXPECT_EQ(HtmlPages::BuildVerseNoteHtml(1, "", 2),
            NoteHead + "Genesis 1:1" + LinksCell + HeadEnd +
                "<font size=-1>There are no notes for this verse.<br><a href=cmd:cmdEditNotes>Add notes</a></font>" +
                PageEnd);
  // The subject's title is plain text too and must be escaped, here and in the tagged title below.
  EXPECT_EQ(HtmlPages::BuildSubjectNoteHtml("Faith & works", "", 1),
            NoteHead + "Faith &amp; works" + LinksCell + AsText + Auto + HeadEnd +
                "<font size=-1>There are no note on this subject.<br><a href=cmd:cmdSubComments>Add note</a></font>" +
                PageEnd);
  EXPECT_EQ(HtmlPages::BuildSubjectNoteHtml("<i>Grace</i>", "One\r\n<a href=v:1>Two</a>", 3),
            NoteHead + "&lt;i&gt;Grace&lt;/i&gt;" + LinksCell + AsText + HeadEnd + "One<br><a href=v:1>Two</a>" + PageEnd);
  // In html format the body keeps its tags and its trailing line break exactly as stored.
  EXPECT_EQ(HtmlPages::BuildSubjectNoteHtml("Grace", "<p>One</p>\r\n", 4),
            NoteHead + "Grace" + LinksCell + AsHtml + HeadEnd + "<p>One</p>\r\n" + PageEnd);
}

// Escaping is not idempotent: "&amp;" turns into "&amp;amp;", so text must go through HtmlEscape
// just once. Quotes are left as they are.
TEST_F(NotesPagesTest, EscapingOfPlainText) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a<b", "a&lt;b"},
      {"x > y", "x &gt; y"},
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"&amp;", "&amp;amp;"},
      {"<script>", "&lt;script&gt;"},
      {"\"quoted\" 'single'", "\"quoted\" 'single'"},
      {"caf\xE9 \xC3\xA9", "caf\xE9 \xC3\xA9"}, // bytes of any code page stay
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

TEST_F(NotesPagesTest, SubjectAndNoteLists) {
  // Each subject holds a title, an id and a kind letter. This list takes only kind G and links by
  // id, so the B entry must not appear. Love is stored first but expected second.
  FStore.Subjects = {{"Love", 4, 'G'}, {"<Faith>", 9, 'G'}, {Numbered(1), 2, 'B'}};
  EXPECT_EQ(HtmlPages::BuildSubjectListHtml(),
            "<a href=cmd:viewSubj:9>\r\n&lt;Faith&gt;\r\n</a><br>\r\n"
            "<a href=cmd:viewSubj:4>\r\nLove\r\n</a><br>\r\n");
  // Notes are listed by running verse index, which the page turns into a book, chapter and verse:
  // 23146 becomes Matthew 1:1.
  FStore.Notes = {1, 23146, 31102};
  EXPECT_EQ(HtmlPages::BuildNoteListHtml(),
            "<a href=cmd:viewNote:1>\r\nGenesis 1:1</a><br>\r\n"
            "<a href=cmd:viewNote:23146>\r\nMatthew 1:1</a><br>\r\n"
            "<a href=cmd:viewNote:31102>\r\nRevelation 22:21</a><br>\r\n");
  for (const std::string& set : FStore.SetNames) EXPECT_EQ(set, "default");

  // Without a store both lists come out empty instead of failing. This step stays last because the
  // checks above need the store.
  PagesNotesStore = nullptr;
  EXPECT_EQ(HtmlPages::BuildSubjectListHtml(), "");
  EXPECT_EQ(HtmlPages::BuildNoteListHtml(), "");
}

TEST_F(NotesPagesTest, BookSubjectsRuleBetweenTheTestaments) {
  // Books 1, 39 and 40: the rule follows Malachi even with fewer than forty
  // listed; a title that is no book number is passed over.
  FStore.Subjects = {{Numbered(40), 3, 'B'}, {Numbered(1), 1, 'B'}, {Numbered(39), 2, 'B'}, {"junk", 5, 'B'},
                     {Numbered(2), 6, 'C'}};
  // The links carry the book number, not the subject id: Matthew's subject has id 3 but its link
  // ends in 40. The rule closes one table and opens another, so the cells after it start in a new
  // row.
  EXPECT_EQ(HtmlPages::BuildBookSubjectsHtml(2),
            "<font size=-1>\r\n<table width=100% border=0>\r\n"
            "<tr>\r\n<td align=center nowrap>\r\n<a href=cmd:viewSubBk:1>Gen</a>\r\n</td>\r\n"
            "<td align=center nowrap>\r\n<a href=cmd:viewSubBk:39>Mal</a>\r\n</td>\r\n"
            "</td></tr></table><hr color=#990000 size=1 noshade>\r\n<table width=100%><tr><td>\r\n"
            "<td align=center nowrap>\r\n<a href=cmd:viewSubBk:40>Matt</a>\r\n</td>\r\n</tr>\r\n"
            "</tr></table>\r\n</font>\r\n");
}

TEST_F(NotesPagesTest, AddBookSubjectLinksOnlyBooksWithoutOne) {
  // Exodus has two subjects but counts as one book, so 66 books less Exodus and Revelation leave
  // 64 links.
  FStore.Subjects = {{Numbered(2), 1, 'B'}, {Numbered(2), 7, 'B'}, {Numbered(66), 2, 'B'}};
  std::string html = HtmlPages::BuildAddBookSubjectHtml(1);
  EXPECT_EQ(Occurrences(html, "<a href=cmd:addSubBk:"), 64);
  // The 66 books stand three to a row, which makes 22 rows.
  EXPECT_EQ(Occurrences(html, "\r\n<tr>\r\n"), 22);
  // A book that already has a subject keeps its cell but shows its name without a link.
  EXPECT_NE(html.find("<td align=center nowrap>\r\nExodus\r\n</td>\r\n"), std::string::npos);
  EXPECT_NE(html.find("<td align=center nowrap>\r\nRevelation\r\n</td>\r\n</tr>\r\n</tr></table>\r\n</font>\r\n"),
            std::string::npos);
  EXPECT_NE(html.find("<a href=cmd:addSubBk:3>Leviticus</a>\r\n</td>\r\n</tr>\r\n<tr>\r\n"), std::string::npos);
  // Malachi is book 39, the last of its row of three. The rule is written before the row is
  // closed, so the closing tag lands in the new table.
  EXPECT_NE(html.find("<a href=cmd:addSubBk:39>Malachi</a>\r\n</td>\r\n</td></tr></table><hr color=#990000 size=1 "
                      "noshade>\r\n<table width=100%><tr><td>\r\n</tr>\r\n"),
            std::string::npos);
}

TEST_F(NotesPagesTest, ChapterSubjectsGroupedByBook) {
  // Chapters are numbered straight through the Bible. Genesis has 50, so 51 is Exodus 1, and 1189
  // is Revelation 22. Links carry the running number while the visible text is the chapter within
  // its book. Books without a chapter subject get no heading.
  FStore.Subjects = {{Numbered(1), 1, 'C'}, {Numbered(50), 2, 'C'}, {Numbered(51), 3, 'C'}, {Numbered(1189), 4, 'C'}};
  EXPECT_EQ(HtmlPages::BuildChapterSubjectsHtml(1),
            "<br>\r\n<font color=#990000>\r\nGenesis</font>\r\n:&nbsp;&nbsp;\r\n"
            "<font size=-1>\r\n<a href=cmd:viewSubCh:1>1</a>&nbsp;\r\n</font>\r\n"
            "<font size=-1>\r\n<a href=cmd:viewSubCh:50>50</a>&nbsp;\r\n</font>\r\n"
            "<br>\r\n<font color=#990000>\r\nExodus</font>\r\n:&nbsp;&nbsp;\r\n"
            "<font size=-1>\r\n<a href=cmd:viewSubCh:51>1</a>&nbsp;\r\n</font>\r\n"
            "<br>\r\n<font color=#990000>\r\nRevelation</font>\r\n:&nbsp;&nbsp;\r\n"
            "<font size=-1>\r\n<a href=cmd:viewSubCh:1189>22</a>&nbsp;\r\n</font>\r\n");

  std::string add = HtmlPages::BuildAddChapterSubjectHtml(1);
  // Every chapter is offered except the four that already have a subject.
  EXPECT_EQ(Occurrences(add, "<a href=cmd:addSubCh:"), 1189 - 4);
  // One rule follows each of the 66 books, the last included.
  EXPECT_EQ(Occurrences(add, "<hr color=#006600 size=1 noshade>"), 66);
  // Searching backwards from position 0 can match only at the very start, so this checks how the
  // page begins. Chapter 1 has a subject and therefore shows as a plain number.
  EXPECT_EQ(add.rfind("<font color=#990000><b>\r\nGenesis</font>\r\n</b><br>\r\n<font size=-1>\r\n1&nbsp;\r\n"
                      "<a href=cmd:addSubCh:2>2</a>&nbsp;\r\n",
                      0),
            0u);
  // The last chapter of a book has to close the small font even when it is not a link.
  EXPECT_NE(add.find("<a href=cmd:addSubCh:49>49</a>&nbsp;\r\n50&nbsp;\r\n</font>\r\n"), std::string::npos);
  EXPECT_NE(add.find("<a href=cmd:addSubCh:1188>21</a>&nbsp;\r\n22&nbsp;\r\n</font>\r\n<hr color=#006600 size=1 "
                     "noshade>\r\n"),
            std::string::npos);
}

} // namespace
