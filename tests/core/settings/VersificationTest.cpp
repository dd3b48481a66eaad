// Versification tables and verse arithmetic: the stored counts against the
// verse-count list of tests/data, conversions in both directions over every verse,
// reference texts, Greek numerals and folding, charsets.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <sstream>

#include "core/settings/Versification.h"
#include "tests/TestSupport.h"

namespace {

// Each line that is neither blank nor a # comment is one book, in book order. The text up to the
// colon is skipped; without a colon, npos + 1 wraps to 0 and the whole line is read as counts.
TEST(Versification, VerseCountsMatchTheDataFile) {
  std::string path = testsupport::TestDataPath("verse-counts.txt");
  ASSERT_FALSE(path.empty());
  std::ifstream in(path);
  std::string line;
  int book = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++book;
    // An ASSERT, because a line too many would index Books past its last book below.
    ASSERT_LE(book, BibleBooks);
    std::istringstream counts(line.substr(line.find(':') + 1));
    int chapter = 0, verses = 0;
    while (counts >> verses) {
      ++chapter;
      ASSERT_LE(chapter, Books[book].ChapterCount) << line;
      EXPECT_EQ(VerseCounts[GlobalUtils::ChapterIndex(book, chapter)], verses) << "book " << book << " ch " << chapter;
    }
    EXPECT_EQ(chapter, Books[book].ChapterCount) << line;
  }
  EXPECT_EQ(book, BibleBooks);
}

TEST(Versification, TableTotalsAndTellingRows) {
  EXPECT_EQ(std::accumulate(VerseCounts.begin(), VerseCounts.end(), 0), 31102);
  // begin() stands at chapter 1, not at index 0, so the first 929 elements are chapters 1 to 929,
  // which are books 1 to 39. Their 23145 verses are why chapter 930 starts at verse 23146 below.
  EXPECT_EQ(std::accumulate(VerseCounts.begin(), VerseCounts.begin() + 929, 0), 23145);
  int chapters = 0;
  for (const TBookInfo& b : Books) chapters += b.ChapterCount;
  EXPECT_EQ(chapters, 1189);
  EXPECT_EQ(VerseCounts[1], 31);
  EXPECT_EQ(VerseCounts[GlobalUtils::ChapterIndex(19, 117)], 2);
  EXPECT_EQ(VerseCounts[GlobalUtils::ChapterIndex(19, 119)], 176);
  EXPECT_EQ(VerseCounts[1189], 21);
  EXPECT_EQ(*std::min_element(VerseCounts.begin(), VerseCounts.end()), 2);
  EXPECT_EQ(*std::max_element(VerseCounts.begin(), VerseCounts.end()), 176);
  for (int b = 1; b <= BibleBooks; ++b) EXPECT_EQ(Books[b].Testament, b <= 39 ? 0 : 1) << b;
  EXPECT_EQ(BookStartChapters[40], 930);
  EXPECT_EQ(ChapterStartVerses[930], 23146);
}

// Indexes below 1 give 0 throughout, but those past the last verse stay in the last chapter and
// keep counting. Chapter 1189 has 21 verses and starts at 31082, so 31103 gives 31103 - 31082 + 1
// = 22, and 32767 gives 1686.
TEST(Versification, BoundariesOfIndexes) {
  struct Case { int in, chapter, book, verseNumber; };
  const Case cases[] = {
      {-5, 0, 0, 0},         {0, 0, 0, 0},          {1, 1, 1, 1},
      {23145, 929, 39, 6},   {23146, 930, 40, 1},   {31102, 1189, 66, 21},
      {31103, 1189, 66, 22}, {32767, 1189, 66, 1686},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(GlobalUtils::VerseToChapter(c.in), c.chapter);
    EXPECT_EQ(GlobalUtils::VerseToBook(c.in), c.book);
    EXPECT_EQ(GlobalUtils::VerseNumber(c.in), c.verseNumber);
  }
  struct ChapterCase { int chapter, book, number; };
  const ChapterCase chapters[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {929, 39, 4}, {930, 40, 1}, {1189, 66, 22}};
  for (const ChapterCase& c : chapters) {
    EXPECT_EQ(GlobalUtils::ChapterToBook(c.chapter), c.book) << c.chapter;
    EXPECT_EQ(GlobalUtils::ChapterNumber(c.chapter), c.number) << c.chapter;
  }
  EXPECT_EQ(GlobalUtils::ChapterToBook(5000), 66);
  EXPECT_EQ(GlobalUtils::BookFirstVerse(40), 23146);
  // The summed elements are chapters 1 to 118 of book 19. Added to the book's first verse they
  // give the index of 119:1, the same 15900 that VerseIndex must return below.
  EXPECT_EQ(GlobalUtils::BookFirstVerse(19) + std::accumulate(VerseCounts.begin() + GlobalUtils::ChapterIndex(19, 1) - 1,
                                                              VerseCounts.begin() + GlobalUtils::ChapterIndex(19, 119) - 1, 0),
            15900);
  // Indexes outside the tables give "none" instead of reading past them.
  EXPECT_EQ(GlobalUtils::BookFirstVerse(0), 0);
  EXPECT_EQ(GlobalUtils::BookFirstVerse(67), 0);
  EXPECT_EQ(GlobalUtils::ChapterFirstVerse(0), 0);
  EXPECT_EQ(GlobalUtils::ChapterFirstVerse(1190), 0);
  EXPECT_EQ(GlobalUtils::ChapterIndex(0, 1), 0);
}

// Each part is held to its own limit, so a number too large does not run on into the next chapter:
// 19 117:3 is -1, although 118:1 follows at 15871. An invalid reference gives -1 here, while the
// lookups by index give 0.
TEST(Versification, VerseIndexOfReferences) {
  struct Case { int book, chapter, verse, index; };
  const Case cases[] = {
      {43, 3, 16, 26137}, {1, 1, 1, 1},       {39, 4, 6, 23145},  {40, 1, 1, 23146}, {19, 119, 1, 15900},
      {19, 117, 2, 15870}, {66, 22, 21, 31102}, {66, 22, 22, -1},  {67, 1, 1, -1},    {0, 1, 1, -1},
      {1, 51, 1, -1},     {1, 0, 1, -1},       {1, 1, 0, -1},      {19, 117, 3, -1},  {1, 1, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobalUtils::VerseIndex(c.book, c.chapter, c.verse), c.index)
        << c.book << " " << c.chapter << ":" << c.verse;
}

// Counts the verses in order, independently of VerseIndex, and holds the conversions against that
// count. ASSERT ends the test at the first wrong verse, since a single shift would fail thousands
// more.
TEST(Versification, EveryVerseConvertsBothWays) {
  int expected = 0;
  for (int b = 1; b <= BibleBooks; ++b) {
    EXPECT_EQ(GlobalUtils::BookFirstVerse(b), expected + 1) << b;
    for (int n = 1; n <= Books[b].ChapterCount; ++n) {
      int chapter = GlobalUtils::ChapterIndex(b, n);
      ASSERT_EQ(GlobalUtils::ChapterFirstVerse(chapter), expected + 1);
      for (int v = 1; v <= VerseCounts[chapter]; ++v) {
        int index = GlobalUtils::VerseIndex(b, n, v);
        // The macro evaluates its arguments once, so the count rises by one per verse. Until then
        // expected is the last verse of the chapter before, hence the + 1 in the checks above.
        ASSERT_EQ(index, ++expected) << b << " " << n << ":" << v;
        ASSERT_EQ(GlobalUtils::VerseToChapter(index), chapter);
        ASSERT_EQ(GlobalUtils::VerseToBook(index), b);
        ASSERT_EQ(GlobalUtils::ChapterToBook(chapter), b);
        ASSERT_EQ(GlobalUtils::ChapterNumber(chapter), n);
        ASSERT_EQ(GlobalUtils::VerseNumber(index), v);
      }
    }
  }
  EXPECT_EQ(expected, BibleVerses);
}

// Names as the language file would give them, restored afterwards.
class VerseRefText : public ::testing::Test {
protected:
  // Books is a global table that other tests read too, so all of it is copied before a name
  // changes. TearDown puts it back even when an assertion has ended the test early.
  void SetUp() override {
    FSaved = Books;
    InitBookNames();
    Name(1, "Genesis", "Genesis", "Gen", "Gn");
    Name(2, "Exodus", "Exodus", "Exo", "Ex");
  }
  void TearDown() override { Books = FSaved; }
  // Columns 1 to 3 are the names a style number selects. Column 0 is not set here, and style 0 is
  // expected to find it empty.
  static void Name(int b, const char* display, const char* n1, const char* n2, const char* n3) {
    Books[b].DisplayName = display;
    Books[b].Names[1].Name = n1;
    Books[b].Names[2].Name = n2;
    Books[b].Names[3].Name = n3;
  }
  decltype(Books) FSaved;
};

// Styles 1 to 3 pick a name column; style 0 keeps the space after its empty name, while 4, 9 and
// 255 drop both. The end repeats only what differs: with 31 verses in chapter 1, 2:3 is index 34,
// so 1 to 34 gives 1:1-2:3 without a second name. An end that is 0, equal to the start or out of
// range is dropped, but a start out of range gives an empty text.
TEST_F(VerseRefText, FormatVerseRef) {
  const int gen2v3 = GlobalUtils::VerseIndex(1, 2, 3);
  const int gen50v26 = GlobalUtils::VerseIndex(1, 50, 26);
  const int ex1v1 = GlobalUtils::VerseIndex(2, 1, 1);
  struct Case { int from, style, to; const char* text; };
  const Case cases[] = {
      {1, 2, 0, "Gen 1:1"},
      {1, 1, 0, "Genesis 1:1"},
      {1, 3, 1, "Gn 1:1"},                              // to equal to from
      {1, 2, 5, "Gen 1:1-5"},                           // same chapter
      {1, 2, gen2v3, "Gen 1:1-2:3"},                    // same book
      {gen50v26, 2, ex1v1, "Gen 50:26-Exodus 1:1"},     // second book by display name
      {gen50v26, 3, ex1v1, "Gn 50:26-Exodus 1:1"},
      {gen50v26, 255, ex1v1, "50:26-1:1"},
      {1, 255, 0, "1:1"},
      {1, 4, 5, "1:1-5"},
      {1, 9, gen2v3, "1:1-2:3"},
      {1, 0, 0, " 1:1"},                                // column 0 is empty
      {1, 1, -1, "Genesis 1:1"},                        // top bit set: no range
      {1, 1, -32768, "Genesis 1:1"},
      {1, 1, 40000, "Genesis 1:1"},                     // beyond the Bible: no range
      {0, 1, 5, ""},
      {31103, 1, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobalUtils::FormatVerseRef(c.from, c.style, c.to), c.text) << c.from << " " << c.style << " " << c.to;
}

// Empty names still leave their space, on both sides of the range. An end before the start is
// written out all the same, as 31102 to 1 shows.
TEST_F(VerseRefText, FormatVerseRefBeforeNamesAreLoaded) {
  FreeBookNames();
  EXPECT_EQ(GlobalUtils::FormatVerseRef(1, 1, 0), " 1:1");
  EXPECT_EQ(GlobalUtils::FormatVerseRef(31102, 3, 1), " 22:21- 1:1");
}

// Chapters count through the whole Bible: book 1 has 50, so 51 is chapter 1 of book 2 and 90 is
// its chapter 40. The numbers just outside, 0 and 1190, give an empty text.
TEST_F(VerseRefText, FormatChapterRef) {
  EXPECT_EQ(GlobalUtils::FormatChapterRef(3), "Genesis 3");
  EXPECT_EQ(GlobalUtils::FormatChapterRef(51), "Exodus 1");
  EXPECT_EQ(GlobalUtils::FormatChapterRef(90), "Exodus 40");
  EXPECT_EQ(GlobalUtils::FormatChapterRef(0), "");
  EXPECT_EQ(GlobalUtils::FormatChapterRef(1190), "");
}

// The letters are bytes of code page 1253: hundreds first, then tens, units and the closing mark.
// A zero digit adds no letter, so 119 is rho, iota, theta, 100 is rho alone, and 0 leaves just the
// mark.
TEST(Versification, GreekNumerals) {
  struct Case { int n; const char* text; };
  const Case cases[] = {
      {0, "'"},
      {1, "\xE1'"},
      {5, "\xE5'"},
      {6, "\xF2'"},              // final sigma
      {9, "\xE8'"},
      {10, "\xE9'"},
      {16, "\xE9\xF2'"},
      {19, "\xE9\xE8'"},
      {80, "\xF0'"},
      {90, "\xA5'"},
      {99, "\xA5\xE8'"},
      {100, "\xF1'"},
      {119, "\xF1\xE9\xE8'"},
      {150, "\xF1\xED'"},
      {200, "\xF1'"},            // one rho from 100 up, whatever the hundreds
      {255, "\xF1\xED\xE5'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobalUtils::GreekNumeral(static_cast<uint8_t>(c.n)), c.text) << c.n;
}

// Folding drops the accent along with the case, so that small and capital forms meet in one byte:
// 0xDC and 0xA2, both alpha with tonos, become 0xC1.
TEST(Versification, FoldGreekUpperInGreekCodePage) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      // small accented letters: alpha, epsilon, eta, iota, omicron, upsilon, omega with tonos
      {"\xDC\xDD\xDE\xDF\xFC\xFD\xFE", "\xC1\xC5\xC7\xC9\xCF\xD5\xD9"},
      // the same capitals with tonos
      {"\xA2\xB8\xB9\xBA\xBC\xBE\xBF", "\xC1\xC5\xC7\xC9\xCF\xD5\xD9"},
      // iota with dialytika and tonos, iota and upsilon with dialytika, small and capital
      {"\xC0\xFA\xFB\xDA\xDB", "\xC9\xC9\xD5\xC9\xD5"},
      // plain small letters
      {"\xE1\xE2\xE3\xF3\xF9", "\xC1\xC2\xC3\xD3\xD9"},
      {"Gen 1 abc", "GEN 1 ABC"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    GlobalUtils::FoldGreekUpper(s, 1253);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(Versification, FoldGreekUpperWithSystemCodePage) {
  // The pinned system code page is 1252: Latin letters are upper-cased and
  // the table's bytes are mapped whatever they mean there.
  std::string s = "genesis \xE9\xFF 1";
  GlobalUtils::FoldGreekUpper(s);
  EXPECT_EQ(s, "GENESIS \xC9\x9F 1");
  // In 1252 these are a cent sign, a cedilla and a capital U with acute, yet they change just as
  // they do under 1253.
  s = "\xA2\xB8\xDA";
  GlobalUtils::FoldGreekUpper(s);
  EXPECT_EQ(s, "\xC1\xC5\xC9");
}

// The results are Windows charset numbers, such as 161 for Greek and 204 for Russian. Code pages
// without one, here 12345 and 4, give 1, DEFAULT_CHARSET.
TEST(Versification, CharsetFromCodePage) {
  struct Case { unsigned codePage; int charset; };
  const Case cases[] = {{1253, 161}, {1252, 0}, {1251, 204}, {1250, 238}, {932, 128}, {12345, 1}, {4, 1}};
  for (const Case& c : cases) EXPECT_EQ(GlobalUtils::CharsetFromCodePage(c.codePage), c.charset) << c.codePage;
}

} // namespace
