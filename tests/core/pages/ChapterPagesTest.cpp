// Chapter pages, verse-range and search-hit pop-ups: reviewed pages of real
// modules compared byte for byte, and the rules behind them on small
// generated modules (highlighting, footnotes, the UTF-8 rule, column widths,
// the line counter, the 51-verse limit).
#include <gtest/gtest.h>

#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/PageText.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/StringList.h"
#include "tests/ScriptSamples.h"
#include "tests/core/pages/PagesTestSupport.h"

namespace {

using namespace pagestest;

// Its presence in a page is how the tests tell a UTF-8 page from one in a system code page.
const char* const Utf8Meta = "<meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\">";

int Chapter(int book, int number) { return GlobalUtils::ChapterIndex(book, number); }
// Verses are numbered through the whole Bible from 1, so adding n to this gives verse n + 1 of the
// chapter, as long as the chapter is that long.
int FirstVerse(int book, int chapter) { return GlobalUtils::VerseIndex(book, chapter, 1); }

// Hits are pairs of offsets into the verse text with the end excluded: {0} and {5} mark the first
// five characters, "Verse" in the generated modules. The cast to 16 bits is wide enough for the
// last verse, 31102.
TVsRef Ref(int verse, std::vector<int32_t> starts = {}, std::vector<int32_t> ends = {}) {
  TVsRef ref;
  ref.Verse = static_cast<int16_t>(verse);
  ref.HitStarts = std::move(starts);
  ref.HitEnds = std::move(ends);
  return ref;
}

// Lines of the page that are exactly line.
int CountLines(const std::string& html, const std::string& line) {
  int n = 0;
  // Text after the last line break is not counted. Adding 2 to the end steps over the carriage
  // return and line feed.
  for (size_t start = 0, end; (end = html.find("\r\n", start)) != std::string::npos; start = end + 2)
    n += html.compare(start, end - start, line) == 0;
  return n;
}

// The size is compared first because the subtraction is unsigned and would wrap round for a string
// shorter than its tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Chooses the builder in Build: one table row per verse, or running paragraphs.
enum TLayout { lyRows, lyParagraphs };

// Gives the page tests a whole-Bible module titled "Ansi" whose verses read "Verse N.", N being
// the number of the verse in the whole Bible. Expected strings can therefore be written without
// any real text, and a wrong verse shows by its number. FCounter is filled by each build, so it
// describes the page built last.
class ChapterPagesTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    FAnsi = MakeModule(FDir.Path(), "ansi.ont", mkWholeBible, feAnsi, NumberedVerse, "short.title=Ansi\r\n");
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the module goes while what PagesTest set up is still
    // there.
    FAnsi.reset();
    PagesTest::TearDown();
  }
  std::string Build(TLayout layout, TVolume& module, const TVsRef& current, int16_t footnoteMode, bool marks,
                    bool headerAndFooter = true) {
    TStringList lines;
    // A builder must replace the contents of the list, not append to it. If it did not, this line
    // would come before the page and break the comparisons that start at its first character.
    lines.Add("left over");
    if (layout == lyRows)
      HtmlPages::BuildChapterHtml(lines, module, current, FCounter, footnoteMode, marks, false, headerAndFooter);
    else
      HtmlPages::BuildChapterParagraphHtml(lines, module, current, FCounter, footnoteMode, marks, false,
                                           headerAndFooter);
    return lines.Text();
  }
  std::string Parallel(const std::vector<TVolume*>& modules, int chapter, int current, int16_t footnoteMode,
                       bool headerAndFooter = true) {
    TStringList lines;
    HtmlPages::BuildParallelChapterHtml(lines, modules, chapter, FCounter, current, footnoteMode, false,
                                        headerAndFooter);
    return lines.Text();
  }
  // The counter holds the head, then one entry per verse whose row holds
  // that verse's anchor, and the page's tail follows the last row.
  void ExpectRowsCounted(const std::string& html, int chapter, const std::string& tail) {
    // Entry(0) is where the first row starts, and row k covers the positions from Entry(k - 1) up
    // to, but not including, Entry(k). A chapter of n verses thus needs n + 1 entries: 32 for the
    // 31 verses of Genesis 1. The last entry is also where the tail starts.
    int first = ChapterStartVerses[chapter], count = VerseCounts[chapter];
    // Stops this helper before it reads entries that are not there. A failed ASSERT returns from
    // the helper alone, so the calling test goes on with its next statement.
    ASSERT_EQ(FCounter.Count(), count + 1);
    for (int k = 1; k <= count; ++k) {
      std::string anchor = "<a name=#v_" + std::to_string(first + k - 1) + ">";
      size_t at = html.find(anchor);
      ASSERT_NE(at, std::string::npos) << anchor;
      EXPECT_GE(static_cast<int>(at), FCounter.Entry(k - 1)) << k;
      EXPECT_LT(static_cast<int>(at), FCounter.Entry(k)) << k;
      EXPECT_EQ(FCounter.LineOfPos(static_cast<int>(at)), k) << k;
    }
    EXPECT_EQ(html.substr(static_cast<size_t>(FCounter.Entry(count))), tail);
  }

  std::unique_ptr<TVolume> FAnsi;
  TLineCounter FCounter;
};

// ---- reviewed pages of the real modules ----

class RealModulePagesTest : public ChapterPagesTest {
protected:
  // Each test checks the modules it needs for null before using them, so a module that could not
  // be had fails the test instead of crashing it.
  void SetUp() override {
    ChapterPagesTest::SetUp();
    FKjv = RealModule(FDir.Path(), "kjv.ont");
    FKjvs = RealModule(FDir.Path(), "kjvs.ont");
    FRv = RealModule(FDir.Path(), "rv1909.nt");
  }
  void TearDown() override {
    FKjv.reset();
    FKjvs.reset();
    FRv.reset();
    ChapterPagesTest::TearDown();
  }
  std::unique_ptr<TVolume> FKjv, FKjvs, FRv;
};

TEST_F(RealModulePagesTest, GenesisOneInRows) {
  ASSERT_NE(FKjv, nullptr);
  // Verse 3 is current with two hits and a note; verses 1 and 5 carry notes,
  // 1 and 2 footnotes.
  FStore.Notes = {1, 3, 5, 40};
  // In the plain wording of verse 3 the hits 27-32 and 48-53 are the two places of "light"; in
  // verse 4 the hit 4-7 is "God". The second page moves the current verse and turns the note marks
  // off, so that the footnote column is seen without them.
  FStore.Footnotes = {{1, "All things were made by him."}, {2, "Or: <i>was waste</i>"}};
  ExpectGolden("gen1-rows-footnotes-under.html", Build(lyRows, *FKjv, Ref(3, {27, 48}, {32, 53}), fmUnder, true));
  ExpectGolden("gen1-rows-footnotes-column.html", Build(lyRows, *FKjv, Ref(4, {4}, {7}), fmColumn, false));
}

TEST_F(RealModulePagesTest, Psalm119InRowsAndParagraphs) {
  ASSERT_NE(FKjv, nullptr);
  // Offset 104 is Psalm 119:105, which is current and carries both a note and a footnote; the
  // first verse carries a note but is not current. The same data goes through both layouts so that
  // their treatment of it can be compared.
  int first = FirstVerse(19, 119);
  FStore.Notes = {first, first + 104};
  FStore.Footnotes = {{first + 104, "Compare Prov 6:23."}};
  ExpectGolden("ps119-rows.html", Build(lyRows, *FKjv, Ref(first + 104), fmNone, true));
  ExpectGolden("ps119-paragraphs.html", Build(lyParagraphs, *FKjv, Ref(first + 104), fmUnder, true));
}

TEST_F(RealModulePagesTest, RevelationTwentyTwo) {
  ASSERT_TRUE(FKjv && FKjvs && FRv);
  // Verse 21, at offset 20, is the last of the Bible, so these pages have no next chapter to link
  // to. The parallel page has verse 17 as its current one and sets three modules beside a footnote
  // column.
  int first = FirstVerse(66, 22);
  FStore.Footnotes = {{first, "The river of life."}, {first + 19, "Amen: so be it."}};
  FStore.Notes = {first + 1};
  ExpectGolden("rev22-rows.html", Build(lyRows, *FKjv, Ref(first + 20), fmNone, true));
  ExpectGolden("rev22-paragraphs-strongs.html", Build(lyParagraphs, *FKjvs, Ref(first + 20), fmNone, true));
  ExpectGolden("rev22-parallel.html",
               Parallel({FKjv.get(), FKjvs.get(), FRv.get()}, Chapter(66, 22), first + 16, fmColumn));
}

// ---- the rules behind the pages ----

TEST_F(ChapterPagesTest, LineCounterFollowsTheRows) {
  // Psalm 119 is the longest chapter, and the note, the footnote and the hit make its rows differ
  // in length. Entries that assumed rows of equal size, or missed the extra markup of a footnote,
  // would drift away from the anchors.
  int ps119 = Chapter(19, 119);
  int first = ChapterStartVerses[ps119];
  FStore.Notes = {first + 2};
  FStore.Footnotes = {{first + 3, "note"}};
  for (int16_t mode : {fmNone, fmUnder, fmColumn}) {
    SCOPED_TRACE(mode);
    std::string rows = Build(lyRows, *FAnsi, Ref(first + 2, {0}, {1}), mode, true);
    // 37 is the length of the table tag with its line break, so this checks that the first entry
    // lies right behind the tag, where the first row begins.
    EXPECT_EQ(rows.substr(static_cast<size_t>(FCounter.Entry(0)) - 37, 37), "<table cellspacing=1 cellpadding=2>\r\n");
    // The tail is put together from the end of the table and everything from the first centred div
    // on. That div has to be the footer's: one further up in the page would make the expected tail
    // too long and fail the comparison.
    ExpectRowsCounted(rows, ps119, std::string("</table><br>\r\n") + rows.substr(rows.find("<div align=center>")));
    std::string parallel = Parallel({FAnsi.get(), FAnsi.get()}, ps119, first, mode);
    // The search runs from the end because the tail of a parallel page starts with the last row
    // that has an empty first cell, after the final verse.
    ExpectRowsCounted(parallel, ps119, parallel.substr(parallel.rfind("<tr><td></td>")));
  }
  // Built without header and footer, so that nothing but the closing tags may follow the last
  // verse.
  std::string paragraphs = Build(lyParagraphs, *FAnsi, Ref(first), fmNone, true, false);
  ExpectRowsCounted(paragraphs, ps119, "<br>\r\n</body></html>\r\n");
  // Paragraphs have no table row around a verse, so the first entry must fall exactly on the first
  // anchor.
  EXPECT_EQ(FCounter.Entry(0), static_cast<int>(paragraphs.find("<a name=#v_")));
}

TEST_F(ChapterPagesTest, HeadingAndFooterLinks) {
  std::string gen1 = Build(lyRows, *FAnsi, Ref(1), fmNone, false);
  EXPECT_NE(gen1.find("\r\n<a name=v_start>\r\nGenesis <b>1</b>\r\n</a></font>\r\n"), std::string::npos);
  // "Genesis " is 8 characters and "<b>1</b>" another 8, so 16 - 5 = 11 lines. The tags count as
  // part of the length.
  EXPECT_EQ(CountLines(gen1, "&nbsp;"), 11); // the length of "Genesis <b>1</b>" less 5
  // The current chapter stands in the list as bold text, while the others are links; the list then
  // runs to chapter 50, the last of Genesis.
  EXPECT_NE(gen1.find("<font size=-1>\r\n<font color=#990000><b>1</b></font> \r\n<a href=cmd:viewCh:2>\r\n2</a>\r\n"),
            std::string::npos);
  EXPECT_NE(gen1.find("<a href=cmd:viewCh:50>\r\n50</a>\r\n</font></div>\r\n"), std::string::npos);
  // Chapter links carry the number of the chapter in the whole Bible. Genesis 1 is number 1, so a
  // previous link here would be ch_0, which does not exist.
  EXPECT_EQ(gen1.find("ch_0"), std::string::npos);
  EXPECT_EQ(gen1.substr(gen1.find("<div align=center><font size=-1>")),
            "<div align=center><font size=-1>\r\n<a href=#v_start>Beginning of chapter</a>\r\n"
            "&nbsp;|&nbsp;<a href=ch_2>\r\n<b>Next chapter</b> (Genesis 2)\r\n</a>\r\n"
            "</font></div><br>\r\n</body></html>\r\n");

  // The last verse lies in Revelation 22, chapter 1189, so the previous link is ch_1188 and there
  // is no next one.
  std::string rev22 = Build(lyParagraphs, *FAnsi, Ref(BibleVerses), fmNone, false);
  EXPECT_EQ(rev22.substr(rev22.find("<div align=center><font size=-1>")),
            "<div align=center><font size=-1>\r\n<a href=ch_1188>\r\n<b>Previous chapter</b> (Revelation 21)\r\n"
            "</a>&nbsp;|&nbsp;\r\n<a href=#v_start>Beginning of chapter</a>\r\n</font></div><br>\r\n"
            "</body></html>\r\n");

  // Without header and footer the start anchor and the chapter list must go too, not just the
  // links at the bottom.
  std::string bare = Build(lyRows, *FAnsi, Ref(1), fmNone, false, false);
  EXPECT_EQ(bare.find("v_start"), std::string::npos);
  EXPECT_EQ(bare.find("cmd:viewCh"), std::string::npos);
}

TEST_F(ChapterPagesTest, RowLayoutHighlightsOnlyACurrentVerseWithHits) {
  // Verses 2 and 3 are noted in all builds below. Verse 2 is never current, so it shows the plain
  // note marking; verse 3 becomes current later to show which marking wins.
  FStore.Notes = {2, 3};
  std::string noHits = Build(lyRows, *FAnsi, Ref(1), fmNone, true);
  EXPECT_EQ(noHits.find("#006600"), std::string::npos);
  EXPECT_EQ(noHits.find("<font color=white>"), std::string::npos);

  // The hit 0-5 is "Verse". Its own span lies inside the span of the current verse, so the verse
  // colours stay on around the marked word.
  std::string hits = Build(lyRows, *FAnsi, Ref(1, {0}, {5}), fmNone, true);
  EXPECT_NE(hits.find("<tr>\r\n<td valign=top bgcolor=#006600>\r\n<a name=#v_1><b>\r\n<font color=white>\r\n1\r\n"
                      "</font>\r\n</b></a>&nbsp;</td>\r\n<td valign=top>\r\n"
                      "<span style=\"color:#006600;background:#eeffee\">\r\n"
                      "<span style=\"border-bottom:3px ridge cyan;background:#FFFF00\">Verse</span> 1.\r\n"
                      "</span>\r\n</td>\r\n</tr>\r\n"),
            std::string::npos);
  // A noted verse: red number, red text and a red marker cell.
  EXPECT_NE(hits.find("<tr>\r\n<td valign=top nowrap>\r\n<a name=#v_2><b>\r\n<font color=#990000>\r\n2\r\n</font>\r\n"
                      "</b></a>&nbsp;</td>\r\n<td valign=top>\r\n<font color=#990000>\r\nVerse 2.\r\n</font>\r\n"
                      "</td>\r\n<td bgcolor=#990000>\r\n&nbsp;</td>\r\n</tr>\r\n"),
            std::string::npos);

  // When the current verse is also noted, red takes the place of green in the number cell, and the
  // pale green text background must not appear.
  std::string notedCurrent = Build(lyRows, *FAnsi, Ref(3, {0}, {5}), fmNone, true);
  EXPECT_NE(notedCurrent.find("<td valign=top bgcolor=#990000>\r\n<a name=#v_3><b>\r\n<font color=white>\r\n3\r\n"),
            std::string::npos);
  EXPECT_EQ(notedCurrent.find("#eeffee"), std::string::npos);

  // Notes are not marked unless asked.
  EXPECT_EQ(Build(lyRows, *FAnsi, Ref(1), fmNone, false).find("#990000>\r\n&nbsp;</td>"), std::string::npos);
}

TEST_F(ChapterPagesTest, ParagraphLayoutHighlightsTheCurrentVerseAlways) {
  FStore.Notes = {4};
  std::string html = Build(lyParagraphs, *FAnsi, Ref(2), fmUnder, true, false);
  // rfind with position 0 can match nowhere but at the start, so a result of 0 means the page
  // begins with this text. It also proves that the line left in the list by Build is gone. Verse 2
  // is highlighted although it has no hits, which the row layout would not do.
  EXPECT_EQ(html.rfind("<html><head><style>body{line-height:1.4;}</style></head><body marginheight=0 marginwidth=2>\r\n"
                       "<a name=#v_1>\r\n&nbsp;<sup><b>1</b></sup>\r\nVerse 1.\r\n</a>\r\n"
                       "<a name=#v_2>\r\n<span style=\"color:#006600;background:#eeffee\">\r\n&nbsp;<sup><b>2</b></sup>\r\n"
                       "Verse 2.\r\n</span>\r\n</a>\r\n",
                       0),
            0u);
  // A noted verse that is not current gets the red text but an empty background value.
  EXPECT_NE(html.find("<a name=#v_4>\r\n<span style=\"color:#990000;background:\">\r\n&nbsp;<sup><b>4</b></sup>\r\n"),
            std::string::npos);
  // The paragraph layout leaves footnotes out even when asked for them under the verse.
  FStore.Footnotes = {{1, "never shown"}};
  EXPECT_EQ(Build(lyParagraphs, *FAnsi, Ref(2), fmUnder, true).find("never shown"), std::string::npos);
}

// A footnote written as text (no tag the editor's preview takes for HTML)
// shows as typed, its "<i>" too.
TEST_F(ChapterPagesTest, FootnoteModes) {
  // The footnote belongs to verse 2, so verse 1 shows in each mode what a verse without a footnote
  // looks like.
  FStore.Footnotes = {{2, "Or, <i>empty</i>"}};
  std::string under = Build(lyRows, *FAnsi, Ref(1), fmUnder, false, false);
  EXPECT_NE(under.find("Verse 2.\r\n<div align=right><font color=#aaaaaa size=-1>Or, &lt;i&gt;empty&lt;/i&gt;</font></div>\r\n"
                       "</td>\r\n</tr>\r\n"),
            std::string::npos);
  // Under the text, a verse without a footnote gets no empty div.
  EXPECT_NE(under.find("Verse 1.\r\n</td>\r\n</tr>\r\n"), std::string::npos);

  std::string column = Build(lyRows, *FAnsi, Ref(1), fmColumn, false, false);
  EXPECT_NE(column.find("Verse 2.\r\n</td><td valign=top>\r\n<font color=#aaaaaa size=-1>Or, &lt;i&gt;empty&lt;/i&gt;</font>\r\n"
                        "</td>\r\n"),
            std::string::npos);
  // In column mode the extra cell is written even when it is empty; without it the row would have
  // fewer cells than its neighbours.
  EXPECT_NE(column.find("Verse 1.\r\n</td><td valign=top>\r\n</td>\r\n"), std::string::npos);
  EXPECT_EQ(Build(lyRows, *FAnsi, Ref(1), fmNone, false).find("Or, "), std::string::npos);

  // The parallel page keeps its columns aligned with an empty cell.
  std::string parallel = Parallel({FAnsi.get()}, 1, 0, fmColumn, false);
  EXPECT_NE(parallel.find("Verse 1.\r\n</font></td>\r\n<td  valign=top>\r\n&nbsp;</td>\r\n</tr>\r\n"),
            std::string::npos);
  EXPECT_NE(parallel.find("Verse 2.\r\n</font></td>\r\n<td  valign=top>\r\n<font color=black size=-1>\r\n"
                          "Or, &lt;i&gt;empty&lt;/i&gt;</font>\r\n&nbsp;</td>\r\n</tr>\r\n"),
            std::string::npos);
  std::string rowsUnder = Parallel({FAnsi.get(), FAnsi.get()}, 1, 0, fmUnder, false);
  // The footnote row spans the number cell and both module cells, hence 3. Verse 2 alone has a
  // footnote, so the attribute occurs once on the page.
  EXPECT_NE(rowsUnder.find("Verse 2.\r\n</font></td>\r\n<tr><td  valign=top colspan=\r\n3\r\n align=right>\r\n"
                           "<font color=black size=-1>\r\nOr, &lt;i&gt;empty&lt;/i&gt;</font>\r\n</td></tr>\r\n</tr>\r\n"),
            std::string::npos);
  EXPECT_EQ(Occurrences(rowsUnder, "colspan="), 1);
}

// Installs a linker that puts brackets round its input, so the page shows both that a footnote
// went through it and in which encoding it came out. FGreek is stored in a code page but gives a
// UTF-8 page when shown alone, which makes it the counterpart of FAnsi.
class FootnoteLinkingTest : public ChapterPagesTest {
protected:
  static std::string Linker(const std::string& html) { return "[" + html + "]"; }
  void SetUp() override {
    ChapterPagesTest::SetUp();
    NoteReferenceLinker = Linker;
    FGreek = MakeModule(FDir.Path(), "greek.ont", mkWholeBible, feAnsi, NumberedVerse, "charset=161\r\n");
  }
  void TearDown() override {
    // The linker is a global. Left in place, it would bracket the footnotes of tests that run
    // later in the same process.
    NoteReferenceLinker = nullptr;
    FGreek.reset();
    ChapterPagesTest::TearDown();
  }
  std::unique_ptr<TVolume> FGreek;
};

// The store holds what the note editor wrote, UTF-8 of any script.
TEST_F(FootnoteLinkingTest, FootnotesAreLinkedAndConvertedForUtf8Pages) {
  // The two bytes C3 A9 are one character in UTF-8. The page of the Western module must hold it as
  // the single byte E9, while the Greek module's UTF-8 page keeps both bytes.
  FStore.Footnotes = {{1, "caf\xC3\xA9"}};
  EXPECT_NE(Build(lyRows, *FAnsi, Ref(1), fmUnder, false).find("size=-1>[caf\xE9]</font>"), std::string::npos);
  std::string greek = Build(lyRows, *FGreek, Ref(1), fmUnder, false);
  EXPECT_NE(greek.find(Utf8Meta), std::string::npos);
  EXPECT_NE(greek.find("size=-1>[caf\xC3\xA9]</font>"), std::string::npos);
  for (const std::string& set : FStore.SetNames) EXPECT_EQ(set, "default");
}

// Greek and pointed Hebrew the system code page (1252 here) cannot hold
// reach a code-page page as character references, and a UTF-8 page whole.
TEST_F(FootnoteLinkingTest, FootnotesInAnyScriptKeepEveryCharacter) {
  // The last character lies beyond the 16-bit range and takes two units in the wide string, so the
  // conversion must treat a surrogate pair as one character.
  const std::wstring note = scriptsamples::John1v1 + L" \u00E9 " + scriptsamples::Genesis1v1 + L" \U0001D11E";
  FStore.Footnotes = {{1, Utils::WideToUtf8(note)}};
  std::string expected;
  for (size_t i = 0; i < note.size(); ++i) {
    const unsigned c = note[i];
    if (c < 0x80) expected += static_cast<char>(c);
    else if (c == 0xE9) expected += '\xE9';
    else if (c >= 0xD800 && c <= 0xDBFF) {
      // The pair is joined before it is written: D834 and DD1E give 0x10000 + (0x34 << 10) + 0x11E
      // = 0x1D11E, written as 119070. The extra step of i passes over the second unit, which would
      // otherwise yield a reference of its own.
      expected += "&#" + std::to_string(0x10000 + ((c - 0xD800) << 10) + (unsigned(note[i + 1]) - 0xDC00)) + ";";
      ++i;
    } else expected += "&#" + std::to_string(c) + ";";
  }
  const std::string ansi = Build(lyRows, *FAnsi, Ref(1), fmUnder, false);
  EXPECT_NE(ansi.find("size=-1>[" + expected + "]</font>"), std::string::npos);
  const std::string greek = Build(lyRows, *FGreek, Ref(1), fmUnder, false);
  EXPECT_NE(greek.find("size=-1>[" + Utils::WideToUtf8(note) + "]</font>"), std::string::npos);
}

class FootnoteLinkingDisabledTest : public FootnoteLinkingTest {
protected:
  // The linker of the base class stays installed here, so the missing brackets in the test come
  // from this setting and not from an absent linker.
  std::string ConfigText() const override { return "[general]\r\ndisable.notes.vref.parsing=1\r\n"; }
};

TEST_F(FootnoteLinkingDisabledTest, SettingKeepsFootnotesAsTheyAre) {
  FStore.Footnotes = {{1, "see Gen 1:1"}};
  EXPECT_NE(Build(lyRows, *FAnsi, Ref(1), fmUnder, false).find("size=-1>see Gen 1:1</font>"), std::string::npos);
}

TEST_F(ChapterPagesTest, ParallelColumnsAndEncoding) {
  std::unique_ptr<TVolume> greek1 =
      MakeModule(FDir.Path(), "greek1.nt", mkNewTestament, feAnsi, NumberedVerse, "charset=161\r\n");
  std::unique_ptr<TVolume> greek2 =
      MakeModule(FDir.Path(), "greek2.nt", mkNewTestament, feAnsi, NumberedVerse, "charset=161\r\n");
  std::unique_ptr<TVolume> wide = MakeModule(FDir.Path(), "wide.nt", mkNewTestament, feUtf8, NumberedVerse, "");
  TVolume* a = FAnsi.get();

  // share is the expected answer of ModulesShareCodePage and utf8 whether the parallel page
  // declares UTF-8. The two are separate because they are not simply opposites: one Greek module
  // alone shares its code page and still gets a UTF-8 page, while two of them together do not.
  struct ShareCase {
    std::vector<TVolume*> modules;
    bool share, utf8;
  };
  const ShareCase shares[] = {
      {{a}, true, false},
      {{a, a}, true, false},
      {{greek1.get()}, true, true}, // one module: its own rule
      {{greek1.get(), greek2.get()}, true, false},
      {{a, greek1.get()}, false, true},
      {{wide.get()}, false, true},
      {{a, wide.get()}, false, true},
  };
  int n = 0;
  for (const ShareCase& c : shares) {
    SCOPED_TRACE(n++);
    EXPECT_EQ(HtmlPages::ModulesShareCodePage(c.modules), c.share);
    // Chapter 930 is Matthew 1, the first one that the New Testament modules contain.
    std::string html = Parallel(c.modules, 930, 0, fmNone);
    EXPECT_EQ(html.find(Utf8Meta) != std::string::npos, c.utf8);
  }

  // width is 100 divided by the number of columns, counting the footnote column in column mode,
  // and rounded: 5 modules with footnotes make 6 columns, and 16.67 becomes 17. A half goes down
  // here: 12.5 becomes 12, both for 7 modules with footnotes and for 8 without.
  struct WidthCase {
    int modules;
    int16_t mode;
    const char* width;
  };
  const WidthCase widths[] = {
      {3, fmColumn, "25%"}, {3, fmNone, "33%"}, {3, fmUnder, "33%"}, {1, fmNone, "100%"},
      {1, fmColumn, "50%"}, {5, fmColumn, "17%"}, {7, fmColumn, "12%"}, {8, fmNone, "12%"}, {2, fmColumn, "33%"},
  };
  for (const WidthCase& c : widths) {
    std::vector<TVolume*> modules(static_cast<size_t>(c.modules), a);
    std::string html = Parallel(modules, 1, 0, c.mode, false);
    int columns = c.modules + (c.mode == fmColumn ? 1 : 0);
    std::string cell = std::string("<td align=center nowrap style=\"border:1px ridge gray\" width=") + c.width + ">";
    // Each column has its title cell twice on the page, so 3 modules with a footnote column give 8
    // such cells.
    EXPECT_EQ(Occurrences(html, cell), 2 * columns) << c.modules << " " << c.mode;
  }

  // A module without the chapter's verses leaves its cells empty (within
  // the Greek module's face).
  std::string mixed = Parallel({a, greek1.get()}, 1, 1, fmNone, false);
  // Which face draws Greek depends on the fonts installed, so the expected markup takes the name
  // from the module. Without such a face the test stops here.
  const std::string greekFace = greek1->TextFont();
  ASSERT_NE(greekFace, "") << "no installed face draws Greek";
  EXPECT_NE(mixed.find("<tr bgcolor=eeffee><td bgcolor=#006600 valign=top><b><font color=eeffee>\r\n"
                       "<a name=#v_1>1</a></font></b></td>\r\n<td valign=top>\r\n<font color=#006600>\r\nVerse 1.\r\n"
                       "</font></td>\r\n<td valign=top>\r\n<font color=#006600>\r\n<font face=\"" +
                       greekFace + "\">\r\n\r\n</font>\r\n</font></td>\r\n</tr>\r\n"),
            std::string::npos)
      << mixed.substr(0, 1500);
  EXPECT_NE(mixed.find("<tr><td bgcolor=eeeeee valign=top><b><font color=black>\r\n<a name=#v_2>2</a>"),
            std::string::npos);

  // With no modules the page is one line that offers to select a Bible, and the old contents of
  // the list are gone.
  TStringList lines;
  lines.Add("old");
  HtmlPages::BuildParallelChapterHtml(lines, {}, 1, FCounter, 1, fmNone, false, true);
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_NE(lines[0].find("<a href=cmd:parallelSelectBible>"), std::string::npos);
}

TEST_F(ChapterPagesTest, VerseRangeShowsAtMost51Verses) {
  int ps119 = FirstVerse(19, 119);
  // 60 verses are asked for and 51 shown; the heading names the 51. The dots stand twice, after
  // the heading and after the last verse.
  std::string whole = HtmlPages::BuildVerseRangeHtml(ps119, ps119 + 59, *FAnsi, true, false);
  EXPECT_EQ(Occurrences(whole, "<sup>"), 51);
  EXPECT_EQ(Occurrences(whole, "..."), 2);
  EXPECT_EQ(whole.rfind("<html><body background=\"_body_img.bmp\" marginheight=8 marginwidth=4>"
                        "<div align=center><font color=#006600><b>Psalms 119:1-51</b> (Ansi)</font></div>..."
                        "<sup><font color=#990000><b> 1</b></font></sup>Verse " +
                            std::to_string(ps119) + ".<sup>",
                        0),
            0u);
  // Four dots: the full stop of the verse itself and the three that mark the cut.
  EXPECT_TRUE(EndsWith(whole, "<sup><font color=#990000><b> 51</b></font></sup>Verse " + std::to_string(ps119 + 50) +
                                  "....</body></html>"));
  // Without the page frame there is neither heading nor leading dots, but the limit and the dots
  // at the end still apply.
  std::string part = HtmlPages::BuildVerseRangeHtml(ps119, ps119 + 59, *FAnsi, false, false);
  EXPECT_EQ(Occurrences(part, "<sup>"), 51);
  EXPECT_EQ(part.substr(part.size() - 3), "...");
  EXPECT_EQ(part.find("<html>"), std::string::npos);
  // Exactly 51 verses are not cut.
  EXPECT_EQ(HtmlPages::BuildVerseRangeHtml(ps119, ps119 + 50, *FAnsi, true, false).find("..."), std::string::npos);

  // Across two chapters every verse is labelled with its reference.
  std::string across = HtmlPages::BuildVerseRangeHtml(30, 33, *FAnsi, false, false);
  // Genesis 1 has 31 verses, so verse 32 is 2:1. The labels take the chapter on both sides of the
  // boundary, not just after it.
  EXPECT_EQ(across, "<sup><font color=#990000><b>  1:30</b></font></sup>Verse 30."
                    "<sup><font color=#990000><b>  1:31</b></font></sup>Verse 31."
                    "<sup><font color=#990000><b>  2:1</b></font></sup>Verse 32."
                    "<sup><font color=#990000><b>  2:2</b></font></sup>Verse 33.");
}

TEST_F(ChapterPagesTest, VerseRangeOutsideTheBible) {
  const std::string one = "<html><body background=\"_body_img.bmp\" marginheight=8 marginwidth=4>"
                          "<div align=center><font color=#006600><b>Revelation 22:21</b> (Ansi)</font></div>"
                          "Verse 31102.</body></html>";
  struct Case {
    int from, to;
    std::string expected;
  };
  // A start outside 1 to 31102 gives an empty string. An end of 0, below 0 or before the start
  // means the first verse alone, shown without a number label. An end past the Bible is cut back
  // to 31102, yet the label stays, because a range was asked for, even though one verse is left.
  const Case cases[] = {
      {31102, 0, one},
      {31102, -4, one},
      // A range past the end stops at the last verse.
      {31102, 40000, "<html><body background=\"_body_img.bmp\" marginheight=8 marginwidth=4>"
                     "<div align=center><font color=#006600><b>Revelation 22:21</b> (Ansi)</font></div>"
                     "<sup><font color=#990000><b> 21</b></font></sup>Verse 31102.</body></html>"},
      {31102, 31000, one}, // a reversed range is its first verse
      {0, 5, ""},
      {31103, 0, ""},
      {-1, -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HtmlPages::BuildVerseRangeHtml(c.from, c.to, *FAnsi, true, false), c.expected) << c.from << " " << c.to;
  EXPECT_EQ(HtmlPages::BuildVerseRangeHtml(31101, 31102, *FAnsi, false, false),
            "<sup><font color=#990000><b> 20</b></font></sup>Verse 31101."
            "<sup><font color=#990000><b> 21</b></font></sup>Verse 31102.");
}

// Returns a reference to one static string, so a result is valid until the next call overwrites
// it.
const std::string& PageTaggedVerse(int verse) {
  static std::string text;
  text = "Go <FI>and<Fi> see, caf\xC3\xA9 " + std::to_string(verse);
  return text;
}

TEST_F(ChapterPagesTest, SearchHitsAreMarked) {
  std::string hitSpan = "<span style=\"border-bottom:3px ridge cyan;background:#FFFF00\">";
  EXPECT_EQ(HtmlPages::BuildSearchHitText(Ref(5, {0, 6}, {5, 7}), *FAnsi, false, false),
            hitSpan + "Verse</span> " + hitSpan + "5</span>.");
  // In "Verse 23146." the number takes offsets 6 to 11. Verse 23146 is Matthew 1:1.
  EXPECT_EQ(HtmlPages::BuildSearchHitHtml(Ref(23146, {6}, {11}), *FAnsi, false),
            "<html><head><style>body{line-height:1.4}</style></head>"
            "<body background=\"_body_img.bmp\" marginheight=8 marginwidth=4>"
            "<div align=center><font color=#006600><b>Matthew&nbsp;1:1</b> (Ansi)</font></div>"
            "Verse " + hitSpan + "23146</span>.</body></html>");
  EXPECT_EQ(HtmlPages::BuildSearchHitHtml(Ref(0), *FAnsi, false), "");

  // In a Unicode module the hit positions skip the module's tags, which
  // then become HTML like on every other verse.
  for (TFixtureEncoding encoding : {feUtf8, feUtf16}) {
    std::unique_ptr<TVolume> wide = MakeModule(FDir.Path(), encoding == feUtf8 ? "u8.nt" : "u16.nt", mkNewTestament,
                                               encoding, PageTaggedVerse, "short.title=Wide\r\n");
    std::string text = HtmlPages::BuildSearchHitText(Ref(23146, {3, 12}, {6, 16}), *wide, true, false);
    EXPECT_EQ(text, "Go <span style=\"color:#999999\">" + hitSpan + "and</span></span> see, " + hitSpan +
                        "caf\xC3\xA9</span> 23146")
        << encoding;
    std::string page = HtmlPages::BuildSearchHitHtml(Ref(23146), *wide, false);
    EXPECT_NE(page.find(Utf8Meta), std::string::npos);
    EXPECT_NE(page.find("<span style=\"color:#999999\">and</span> see, caf\xC3\xA9 23146</body></html>"),
              std::string::npos);
  }
}

TEST_F(ChapterPagesTest, TitlesAndNamesAreEscapedOnEveryPage) {
  std::unique_ptr<TVolume> odd =
      MakeModule(FDir.Path(), "odd.nt", mkNewTestament, feAnsi, NumberedVerse, "short.title=<K&J>\r\n");
  // Escaping has to happen once: left out, the title would be taken for a tag; done twice, the
  // ampersands would be escaped again and this text would not be found.
  const std::string escaped = "&lt;K&amp;J&gt;";
  TStringList lines;
  HtmlPages::BuildParallelChapterHtml(lines, {odd.get()}, 930, FCounter, 0, fmNone, false, false);
  struct Case {
    const char* page;
    std::string html, expected;
  };
  const Case cases[] = {
      {"parallel", lines.Text(), "<font color=#990000 size=-1>\r\n" + escaped + "\r\n</font></td>"},
      {"verse range", HtmlPages::BuildVerseRangeHtml(23146, 0, *odd, true, false), "</b> (" + escaped + ")</font>"},
      {"search hit", HtmlPages::BuildSearchHitHtml(Ref(23146), *odd, false), "</b> (" + escaped + ")</font>"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.html.find(c.expected), std::string::npos) << c.page;
    EXPECT_EQ(c.html.find("<K&J>"), std::string::npos) << c.page;
  }
}

TEST_F(ChapterPagesTest, BookNamesAreEscapedOnEveryPage) {
  // Book names come from language files, which anyone may write.
  Books[1].DisplayName = "Gen <x> & y";
  // Both the display name and the list of other names are changed, as pages may draw on either.
  // They differ at the start but share the ending that the loop below looks for.
  for (TBookName& name : Books[1].Names) name.Name = "G <x> & y";
  // The noted-verses page needs a note in Genesis, or the book's name would not come up there.
  FStore.Notes = {1};
  TStringList lines;
  HtmlPages::BuildParallelChapterHtml(lines, {FAnsi.get()}, 1, FCounter, 0, fmNone, false, true);
  struct Case {
    const char* page;
    std::string html;
  };
  // The Exodus 1 page is there for its link back to Genesis 50: the heading names another book, so
  // the changed name can come from the link.
  const Case cases[] = {
      {"rows", Build(lyRows, *FAnsi, Ref(1), fmNone, false)},
      {"paragraphs", Build(lyParagraphs, *FAnsi, Ref(1), fmNone, false)},
      {"footer of the next chapter", Build(lyRows, *FAnsi, Ref(FirstVerse(2, 1)), fmNone, false)},
      {"parallel", lines.Text()},
      {"verse range", HtmlPages::BuildVerseRangeHtml(1, 0, *FAnsi, true, false)},
      {"verse range across chapters", HtmlPages::BuildVerseRangeHtml(31, 33, *FAnsi, true, false)},
      {"search hit", HtmlPages::BuildSearchHitHtml(Ref(1), *FAnsi, false)},
      {"noted verses", HtmlPages::BuildNoteListHtml()},
      {"note", HtmlPages::BuildVerseNoteHtml(1, "n", 1)},
      {"add book subject", HtmlPages::BuildAddBookSubjectHtml(1)},
      {"add chapter subject", HtmlPages::BuildAddChapterSubjectHtml(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.html.find("<x>"), std::string::npos) << c.page;
    EXPECT_NE(c.html.find(" &lt;x&gt; &amp; y"), std::string::npos) << c.page;
  }
}

TEST_F(ChapterPagesTest, ModuleFontEnclosesVerseText) {
  // The first installed font is used because the test cannot count on a particular one; with none
  // at all it is skipped.
  const std::vector<std::string>& fonts = ScreenFontNames();
  if (fonts.empty()) GTEST_SKIP() << "no screen fonts";
  std::unique_ptr<TVolume> styled =
      MakeModule(FDir.Path(), "styled.nt", mkNewTestament, feAnsi, NumberedVerse, "font=" + fonts[0] + "\r\n");
  ASSERT_TRUE(styled->HasFont());
  std::string open = "<font face=\"" + fonts[0] + "\">";
  std::string rows = Build(lyRows, *styled, Ref(23146), fmNone, false);
  EXPECT_NE(rows.find(open + "\r\nVerse 23146.\r\n</font>\r\n</td>"), std::string::npos);
  // Matthew 1 has 25 verses, and the font tag is opened once for each of them, not once for the
  // page.
  EXPECT_EQ(Occurrences(rows, open), 25);
  EXPECT_EQ(HtmlPages::BuildVerseRangeHtml(23146, 0, *styled, false, false), open + "Verse 23146.</font>");
  std::string parallel = Parallel({styled.get()}, 930, 0, fmNone);
  EXPECT_EQ(Occurrences(parallel, open), 25);
  // A module that names no font is shown in a face of its script (Greek,
  // by its charset); a Western one in the view's own face.
  std::unique_ptr<TVolume> greek =
      MakeModule(FDir.Path(), "greek.nt", mkNewTestament, feAnsi, NumberedVerse, "charset=161\r\n");
  // The module names no font, so the face is picked for its script, and the name is read from the
  // module because it varies with the installed fonts.
  const std::string face = greek->ScriptFont();
  ASSERT_NE(face, "") << "no installed face draws Greek";
  EXPECT_EQ(HtmlPages::BuildVerseRangeHtml(23146, 0, *greek, false, false),
            "<font face=\"" + face + "\">Verse 23146.</font>");
  EXPECT_EQ(Occurrences(Build(lyRows, *greek, Ref(23146), fmNone, false), "<font face=\"" + face + "\">"), 25);
  EXPECT_EQ(HtmlPages::BuildVerseRangeHtml(1, 0, *FAnsi, false, false).find("<font face"), std::string::npos);
}

TEST_F(ChapterPagesTest, VersesOutsideTheBibleShowItsEnds) {
  // A current verse before the first or past the last shows the nearest
  // chapter instead of reading outside the tables.
  std::string low = Build(lyRows, *FAnsi, Ref(0), fmNone, false);
  // Verse 31 present and verse 32 absent shows that the page is Genesis 1 and stops at its end.
  EXPECT_NE(low.find("<a name=#v_31>"), std::string::npos);
  EXPECT_EQ(low.find("<a name=#v_32>"), std::string::npos);
  std::string high = Build(lyParagraphs, *FAnsi, Ref(-5), fmNone, false);
  EXPECT_NE(high.find("<a name=#v_1>"), std::string::npos);
  // Chapter 5000 falls back to the last chapter, whose final verse is number 31102 and is labelled
  // 21.
  std::string parallel = Parallel({FAnsi.get()}, 5000, 0, fmNone);
  EXPECT_NE(parallel.find("<a name=#v_31102>21</a>"), std::string::npos);
  // A module without the testament gives empty rows rather than failing.
  std::unique_ptr<TVolume> nt = MakeModule(FDir.Path(), "nt.nt", mkNewTestament, feAnsi, NumberedVerse, "");
  std::string empty = Build(lyRows, *nt, Ref(1), fmNone, false);
  // 31 empty rows and the head: the counter keeps an entry for every verse of the chapter even
  // when the module has no text for it.
  EXPECT_EQ(FCounter.Count(), 32);
  EXPECT_EQ(empty.find("Verse "), std::string::npos);
}

} // namespace
