// The versification tables and GlobalUtils' verse arithmetic, reference
// texts, Greek numerals and Greek upper-case folding.
#include "core/settings/Versification.h"

#include <algorithm>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Converts Bible positions between running indexes and the numbers within a book or chapter, and
// writes them as reference texts. Two hand-written count tables are summed at compile time into
// tables of first chapters and first verses. From a verse index, a binary search in these finds
// the chapter and then the book; the way back is an addition to the stored start. Of the tables,
// only Books can change at run time: InitBookNames must size its name lists before names are
// stored in them, and the reference texts read them. Greek numerals and letter folding stand apart
// from the tables.
constexpr TOneBasedArray<uint8_t, BibleChapters> kVerseCounts = {{{
    // Genesis (50)
    31, 25, 24, 26, 32, 22, 24, 22, 29, 32, 32, 20, 18, 24, 21, 16, 27, 33, 38, 18, 34, 24, 20, 67,
    34, 35, 46, 22, 35, 43, 55, 32, 20, 31, 29, 43, 36, 30, 23, 23, 57, 38, 34, 34, 28, 34, 31, 22,
    33, 26,
    // Exodus (40)
    22, 25, 22, 31, 23, 30, 25, 32, 35, 29, 10, 51, 22, 31, 27, 36, 16, 27, 25, 26, 36, 31, 33, 18,
    40, 37, 21, 43, 46, 38, 18, 35, 23, 35, 35, 38, 29, 31, 43, 38,
    // Leviticus (27)
    17, 16, 17, 35, 19, 30, 38, 36, 24, 20, 47, 8, 59, 57, 33, 34, 16, 30, 37, 27, 24, 33, 44, 23,
    55, 46, 34,
    // Numbers (36)
    54, 34, 51, 49, 31, 27, 89, 26, 23, 36, 35, 16, 33, 45, 41, 50, 13, 32, 22, 29, 35, 41, 30, 25,
    18, 65, 23, 31, 40, 16, 54, 42, 56, 29, 34, 13,
    // Deuteronomy (34)
    46, 37, 29, 49, 33, 25, 26, 20, 29, 22, 32, 32, 18, 29, 23, 22, 20, 22, 21, 20, 23, 30, 25, 22,
    19, 19, 26, 68, 29, 20, 30, 52, 29, 12,
    // Joshua (24)
    18, 24, 17, 24, 15, 27, 26, 35, 27, 43, 23, 24, 33, 15, 63, 10, 18, 28, 51, 9, 45, 34, 16, 33,
    // Judges (21)
    36, 23, 31, 24, 31, 40, 25, 35, 57, 18, 40, 15, 25, 20, 20, 31, 13, 31, 30, 48, 25,
    // Ruth (4)
    22, 23, 18, 22,
    // I Samuel (31)
    28, 36, 21, 22, 12, 21, 17, 22, 27, 27, 15, 25, 23, 52, 35, 23, 58, 30, 24, 42, 15, 23, 29, 22,
    44, 25, 12, 25, 11, 31, 13,
    // II Samuel (24)
    27, 32, 39, 12, 25, 23, 29, 18, 13, 19, 27, 31, 39, 33, 37, 23, 29, 33, 43, 26, 22, 51, 39, 25,
    // I Kings (22)
    53, 46, 28, 34, 18, 38, 51, 66, 28, 29, 43, 33, 34, 31, 34, 34, 24, 46, 21, 43, 29, 53,
    // II Kings (25)
    18, 25, 27, 44, 27, 33, 20, 29, 37, 36, 21, 21, 25, 29, 38, 20, 41, 37, 37, 21, 26, 20, 37, 20,
    30,
    // I Chronicles (29)
    54, 55, 24, 43, 26, 81, 40, 40, 44, 14, 47, 40, 14, 17, 29, 43, 27, 17, 19, 8, 30, 19, 32, 31,
    31, 32, 34, 21, 30,
    // II Chronicles (36)
    17, 18, 17, 22, 14, 42, 22, 18, 31, 19, 23, 16, 22, 15, 19, 14, 19, 34, 11, 37, 20, 12, 21, 27,
    28, 23, 9, 27, 36, 27, 21, 33, 25, 33, 27, 23,
    // Ezra (10)
    11, 70, 13, 24, 17, 22, 28, 36, 15, 44,
    // Nehemiah (13)
    11, 20, 32, 23, 19, 19, 73, 18, 38, 39, 36, 47, 31,
    // Esther (10)
    22, 23, 15, 17, 14, 14, 10, 17, 32, 3,
    // Job (42)
    22, 13, 26, 21, 27, 30, 21, 22, 35, 22, 20, 25, 28, 22, 35, 22, 16, 21, 29, 29, 34, 30, 17, 25,
    6, 14, 23, 28, 25, 31, 40, 22, 33, 37, 16, 33, 24, 41, 30, 24, 34, 17,
    // Psalms (150)
    6, 12, 8, 8, 12, 10, 17, 9, 20, 18, 7, 8, 6, 7, 5, 11, 15, 50, 14, 9, 13, 31, 6, 10, 22, 12,
    14, 9, 11, 12, 24, 11, 22, 22, 28, 12, 40, 22, 13, 17, 13, 11, 5, 26, 17, 11, 9, 14, 20, 23,
    19, 9, 6, 7, 23, 13, 11, 11, 17, 12, 8, 12, 11, 10, 13, 20, 7, 35, 36, 5, 24, 20, 28, 23, 10,
    12, 20, 72, 13, 19, 16, 8, 18, 12, 13, 17, 7, 18, 52, 17, 16, 15, 5, 23, 11, 13, 12, 9, 9, 5,
    8, 28, 22, 35, 45, 48, 43, 13, 31, 7, 10, 10, 9, 8, 18, 19, 2, 29, 176, 7, 8, 9, 4, 8, 5, 6, 5,
    6, 8, 8, 3, 18, 3, 3, 21, 26, 9, 8, 24, 13, 10, 7, 12, 15, 21, 10, 20, 14, 9, 6,
    // Proverbs (31)
    33, 22, 35, 27, 23, 35, 27, 36, 18, 32, 31, 28, 25, 35, 33, 33, 28, 24, 29, 30, 31, 29, 35, 34,
    28, 28, 27, 28, 27, 33, 31,
    // Ecclesiastes (12)
    18, 26, 22, 16, 20, 12, 29, 17, 18, 20, 10, 14,
    // Song of Solomon (8)
    17, 17, 11, 16, 16, 13, 13, 14,
    // Isaiah (66)
    31, 22, 26, 6, 30, 13, 25, 22, 21, 34, 16, 6, 22, 32, 9, 14, 14, 7, 25, 6, 17, 25, 18, 23, 12,
    21, 13, 29, 24, 33, 9, 20, 24, 17, 10, 22, 38, 22, 8, 31, 29, 25, 28, 28, 25, 13, 15, 22, 26,
    11, 23, 15, 12, 17, 13, 12, 21, 14, 21, 22, 11, 12, 19, 12, 25, 24,
    // Jeremiah (52)
    19, 37, 25, 31, 31, 30, 34, 22, 26, 25, 23, 17, 27, 22, 21, 21, 27, 23, 15, 18, 14, 30, 40, 10,
    38, 24, 22, 17, 32, 24, 40, 44, 26, 22, 19, 32, 21, 28, 18, 16, 18, 22, 13, 30, 5, 28, 7, 47,
    39, 46, 64, 34,
    // Lamentations (5)
    22, 22, 66, 22, 22,
    // Ezekiel (48)
    28, 10, 27, 17, 17, 14, 27, 18, 11, 22, 25, 28, 23, 23, 8, 63, 24, 32, 14, 49, 32, 31, 49, 27,
    17, 21, 36, 26, 21, 26, 18, 32, 33, 31, 15, 38, 28, 23, 29, 49, 26, 20, 27, 31, 25, 24, 23, 35,
    // Daniel (12)
    21, 49, 30, 37, 31, 28, 28, 27, 27, 21, 45, 13,
    // Hosea (14)
    11, 23, 5, 19, 15, 11, 16, 14, 17, 15, 12, 14, 16, 9,
    // Joel (3)
    20, 32, 21,
    // Amos (9)
    15, 16, 15, 13, 27, 14, 17, 14, 15,
    // Obadiah (1)
    21,
    // Jonah (4)
    17, 10, 10, 11,
    // Micah (7)
    16, 13, 12, 13, 15, 16, 20,
    // Nahum (3)
    15, 13, 19,
    // Habakkuk (3)
    17, 20, 19,
    // Zephaniah (3)
    18, 15, 20,
    // Haggai (2)
    15, 23,
    // Zechariah (14)
    21, 13, 10, 14, 11, 15, 14, 23, 17, 12, 17, 14, 9, 21,
    // Malachi (4)
    14, 17, 18, 6,
    // Matthew (28)
    25, 23, 17, 25, 48, 34, 29, 34, 38, 42, 30, 50, 58, 36, 39, 28, 27, 35, 30, 34, 46, 46, 39, 51,
    46, 75, 66, 20,
    // Mark (16)
    45, 28, 35, 41, 43, 56, 37, 38, 50, 52, 33, 44, 37, 72, 47, 20,
    // Luke (24)
    80, 52, 38, 44, 39, 49, 50, 56, 62, 42, 54, 59, 35, 35, 32, 31, 37, 43, 48, 47, 38, 71, 56, 53,
    // John (21)
    51, 25, 36, 54, 47, 71, 53, 59, 41, 42, 57, 50, 38, 31, 27, 33, 26, 40, 42, 31, 25,
    // Acts (28)
    26, 47, 26, 37, 42, 15, 60, 40, 43, 48, 30, 25, 52, 28, 41, 40, 34, 28, 41, 38, 40, 30, 35, 27,
    27, 32, 44, 31,
    // Romans (16)
    32, 29, 31, 25, 21, 23, 25, 39, 33, 21, 36, 21, 14, 23, 33, 27,
    // I Corinthians (16)
    31, 16, 23, 21, 13, 20, 40, 13, 27, 33, 34, 31, 13, 40, 58, 24,
    // II Corinthians (13)
    24, 17, 18, 18, 21, 18, 16, 24, 15, 18, 33, 21, 14,
    // Galatians (6)
    24, 21, 29, 31, 26, 18,
    // Ephesians (6)
    23, 22, 21, 32, 33, 24,
    // Philippians (4)
    30, 30, 21, 23,
    // Colossians (4)
    29, 23, 25, 18,
    // I Thessalonians (5)
    10, 20, 13, 18, 28,
    // II Thessalonians (3)
    12, 17, 18,
    // I Timothy (6)
    20, 15, 16, 16, 25, 21,
    // II Timothy (4)
    18, 26, 17, 22,
    // Titus (3)
    16, 15, 15,
    // Philemon (1)
    25,
    // Hebrews (13)
    14, 18, 19, 16, 14, 20, 28, 13, 28, 39, 40, 29, 25,
    // James (5)
    27, 26, 18, 17, 20,
    // I Peter (5)
    25, 25, 22, 19, 14,
    // II Peter (3)
    21, 22, 18,
    // I John (5)
    10, 29, 24, 21, 21,
    // II John (1)
    13,
    // III John (1)
    14,
    // Jude (1)
    25,
    // Revelation of John (22)
    20, 29, 22, 11, 14, 17, 17, 13, 21, 11, 19, 17, 18, 20, 8, 21, 18, 24, 21, 15, 27, 21,
}}};

// Indexed from 0, unlike the other tables: book b is at b - 1. The largest entry, 150, fits the
// byte.
constexpr uint8_t kChapterCounts[BibleBooks] = {
    50, 40, 27, 36, 34, 24, 21, 4, 31, 24, 22, 25, 29, 36, 10, 13, 10, 42, 150, 31, 12, 8,
    66, 52, 5,  48, 12, 14, 3,  9, 1,  4,  7,  3,  3,  3,  2,  14, 4,  28, 16,  24, 21, 28,
    16, 16, 13, 6,  6,  4,  4,  5, 3,  6,  4,  3,  1,  13, 5,  5,  3,  5,  1,   1,  1,  22,
};

constexpr TOneBasedArray<int16_t, BibleBooks> BuildBookStartChapters() {
  TOneBasedArray<int16_t, BibleBooks> t;
  t[1] = 1;
  // The count of the previous book, b - 1, is at b - 2 here. Book 2 starts at 1 + 50 = 51 and book
  // 3 at 51 + 40 = 91.
  for (int b = 2; b <= BibleBooks; ++b) t[b] = static_cast<int16_t>(t[b - 1] + kChapterCounts[b - 2]);
  return t;
}

// A running sum of the verse counts. The last start is 31082, so int16_t (up to 32767) is wide
// enough.
constexpr TOneBasedArray<int16_t, BibleChapters> BuildChapterStartVerses() {
  TOneBasedArray<int16_t, BibleChapters> t;
  t[1] = 1;
  // These counts are indexed from 1, so the previous chapter is simply c - 1: chapter 2 starts at
  // 1 + 31 = 32, chapter 3 at 32 + 25 = 57.
  for (int c = 2; c <= BibleChapters; ++c) t[c] = static_cast<int16_t>(t[c - 1] + kVerseCounts[c - 1]);
  return t;
}

// Being constexpr, the tables need no start-up code and can be checked by the assertions below.
constexpr auto kBookStartChapters = BuildBookStartChapters();
constexpr auto kChapterStartVerses = BuildChapterStartVerses();

// The stored tables must agree with each other and with the known totals.
static_assert(kBookStartChapters[BibleBooks] + kChapterCounts[BibleBooks - 1] - 1 == BibleChapters);
// Book 40 must open at chapter 930, so a count moved across the border of the testaments stops the
// build.
static_assert(kBookStartChapters[OldTestamentBooks + 1] == OldTestamentChapters + 1);
// The last start plus the last count gives the sum of all entries. An entry left out would leave a
// zero at the end and make the sum too small; two counts swapped within one testament would still
// pass.
static_assert(kChapterStartVerses[BibleChapters] + kVerseCounts[BibleChapters] - 1 == BibleVerses);
static_assert(kChapterStartVerses[OldTestamentChapters + 1] == OldTestamentVerses + 1);

// Sets just the fixed fields. Names stays an empty vector until InitBookNames, so no column may be
// indexed before that.
TOneBasedArray<TBookInfo, BibleBooks> StoredBooks() {
  TOneBasedArray<TBookInfo, BibleBooks> books;
  for (int b = 1; b <= BibleBooks; ++b) {
    books[b].ChapterCount = kChapterCounts[b - 1];
    books[b].Testament = b <= OldTestamentBooks ? 0 : 1;
  }
  return books;
}

// Gives an empty string for a column the book does not have, which also covers the time before
// InitBookNames and after FreeBookNames, when Names has no entries.
std::string AliasName(int book, int column) {
  const auto& names = Books[book].Names;
  return column >= 0 && static_cast<size_t>(column) < names.size() ? names[static_cast<size_t>(column)].Name
                                                                    : std::string();
}

} // namespace

const TOneBasedArray<uint8_t, BibleChapters> VerseCounts = kVerseCounts;
const TOneBasedArray<int16_t, BibleBooks> BookStartChapters = kBookStartChapters;
const TOneBasedArray<int16_t, BibleChapters> ChapterStartVerses = kChapterStartVerses;
// Filled by a function call at run time, so static initializers in other source files cannot count
// on it being ready.
TOneBasedArray<TBookInfo, BibleBooks> Books = StoredBooks();

void InitBookNames() {
  for (TBookInfo& book : Books) {
    book.DisplayName.clear();
    // assign replaces whatever was there, so a second call blanks the names again and leaves
    // references to the old ones dangling. Chapter counts and testaments are untouched.
    book.Names.assign(BookNameColumns, TBookName{});
  }
}

void FreeBookNames() {
  for (TBookInfo& book : Books) {
    book.DisplayName.clear();
    book.Names.clear();
    // clear alone keeps the vector's memory; this asks for it to be given back.
    book.Names.shrink_to_fit();
  }
}

// Searches the sorted chapter starts. Indexes outside the Bible are settled first: none below 1,
// the last chapter from the last verse up.
int GlobalUtils::VerseToChapter(int verse) {
  if (verse < 1) return 0;
  if (verse >= BibleVerses) return BibleChapters;
  // The last chapter starting at or before the verse.
  auto it = std::upper_bound(kChapterStartVerses.begin(), kChapterStartVerses.end(), verse);
  // The iterator stands on the next chapter's start, and its offset from 0 equals the wanted
  // number from 1. For verse 32 the first start above it is 57 at offset 2, so chapter 2. Within
  // the last chapter no later start exists and end() gives 1189.
  return static_cast<int>(it - kChapterStartVerses.begin());
}

int GlobalUtils::ChapterToBook(int chapter) {
  if (chapter < 1) return 0;
  if (chapter >= BibleChapters) return BibleBooks;
  // upper_bound, not lower_bound, so that a book's own first chapter belongs to it: for chapter 51
  // the first greater start is 91 at offset 2, which is book 2.
  auto it = std::upper_bound(kBookStartChapters.begin(), kBookStartChapters.end(), chapter);
  return static_cast<int>(it - kBookStartChapters.begin());
}

// A verse below 1 gives chapter 0, which ChapterToBook passes on as 0.
int GlobalUtils::VerseToBook(int verse) { return ChapterToBook(VerseToChapter(verse)); }

int GlobalUtils::BookFirstVerse(int book) {
  if (!kBookStartChapters.InRange(book)) return 0;
  // Two look-ups, book to chapter to verse: book 2 starts at chapter 51, whose first verse is
  // 1534.
  return kChapterStartVerses[kBookStartChapters[book]];
}

int GlobalUtils::ChapterFirstVerse(int chapter) {
  return kChapterStartVerses.InRange(chapter) ? kChapterStartVerses[chapter] : 0;
}

int GlobalUtils::ChapterNumber(int chapter) {
  int book = ChapterToBook(chapter);
  // Chapter 53 lies in book 2, which starts at 51, so it is number 3. The zero test must come
  // first, because the table has no entry 0.
  return book == 0 ? 0 : chapter - kBookStartChapters[book] + 1;
}

// The reverse of ChapterNumber. A number too large for the book runs into the next one: book 1
// with chapter 51 gives index 51, the first chapter of book 2. VerseIndex therefore checks the
// number before it calls this.
int GlobalUtils::ChapterIndex(int book, int chapterNumber) {
  return kBookStartChapters.InRange(book) ? kBookStartChapters[book] + chapterNumber - 1 : 0;
}

int GlobalUtils::VerseNumber(int verse) {
  int chapter = VerseToChapter(verse);
  // Verse 34 is in chapter 2, which starts at 32, so its number is 3.
  return chapter == 0 ? 0 : verse - kChapterStartVerses[chapter] + 1;
}

// Checks from the outside in, since each table look-up relies on the number before it being valid.
// Failure is -1 here, while the other conversions give 0.
int GlobalUtils::VerseIndex(int book, int chapterNumber, int verseNumber) {
  if (book < 1 || book > BibleBooks) return -1;
  if (chapterNumber < 1 || chapterNumber > kChapterCounts[book - 1]) return -1;
  int chapter = ChapterIndex(book, chapterNumber);
  if (!kVerseCounts.InRange(chapter)) return -1; // cannot happen; keeps the look-up provably in range
  if (verseNumber < 1 || verseNumber > kVerseCounts[chapter]) return -1;
  // Book 1, chapter 2, verse 3 gives 32 + 3 - 1 = 34.
  return kChapterStartVerses[chapter] + verseNumber - 1;
}

std::string GlobalUtils::FormatVerseRef(int from, int style, int to) {
  if (from < 1 || from > BibleVerses) return std::string();
  // Any unknown style becomes 4, the one without names, so AliasName is asked for columns 0 to 3
  // only.
  if (style < 0 || style > 4) style = 4;
  // A bad end does not spoil the reference: it is dropped and the first verse is written alone.
  if (to < 0 || to > BibleVerses) to = 0;

  int fromChapter = VerseToChapter(from);
  int fromBook = ChapterToBook(fromChapter);
  std::string s;
  if (style <= 3) s = AliasName(fromBook, style) + " ";
  s += std::to_string(ChapterNumber(fromChapter)) + ":" + std::to_string(VerseNumber(from));
  if (to == 0 || to == from) return s;

  int toChapter = VerseToChapter(to);
  int toBook = ChapterToBook(toChapter);
  s += "-";
  // Within one chapter the end needs just its verse number: verses 1 to 5 end in "1:1-5".
  if (toChapter == fromChapter) return s + std::to_string(VerseNumber(to));
  // Across books the second book is always named by its display name.
  if (toBook != fromBook && style <= 3) s += Books[toBook].DisplayName + " ";
  // Reached when the chapters differ, with or without a second book name: verses 31 to 32 end in
  // "1:31-2:1".
  return s + std::to_string(ChapterNumber(toChapter)) + ":" + std::to_string(VerseNumber(to));
}

std::string GlobalUtils::FormatChapterRef(int chapter) {
  // ChapterStartVerses has one entry per chapter, so its range is that of the chapter indexes.
  // Past this check ChapterToBook cannot give 0, and Books is indexed within bounds.
  if (!kChapterStartVerses.InRange(chapter)) return std::string();
  return Books[ChapterToBook(chapter)].DisplayName + " " + std::to_string(ChapterNumber(chapter));
}

std::string GlobalUtils::GreekNumeral(uint8_t n) {
  // Code page 1253 letters for the tens 10..90 and units 1..9 (6 is the final
  // sigma standing for stigma, 90 the koppa-like sign 0xA5). Every number from
  // 100 up starts with one rho: chapter labels never pass 150, and the
  // reference reader takes a leading rho as 100 alone.
  static const char kTens[] = {'\xE9', '\xEA', '\xEB', '\xEC', '\xED', '\xEE', '\xEF', '\xF0', '\xA5'};
  static const char kUnits[] = {'\xE1', '\xE2', '\xE3', '\xE4', '\xE5', '\xF2', '\xE6', '\xE7', '\xE8'};
  std::string s;
  if (n >= 100) s += '\xF1';
  // The hundreds are cut off before dividing: 119 leaves 19 and so one ten. A zero digit writes no
  // letter, so 150 is rho, nu and the sign, and 0 is the sign alone.
  if (int tens = n % 100 / 10; tens > 0) s += kTens[tens - 1];
  if (int units = n % 10; units > 0) s += kUnits[units - 1];
  return s + "'";
}

namespace {

// Code page 1253 capitals with tonos or dialytika, and the small iota with
// both (which has no capital), to their plain capitals.
void MapGreekAccents(std::string& s) {
  for (char& c : s) {
    // char may be signed, and then none of these values above 127 would match without the cast.
    switch (static_cast<uint8_t>(c)) {
    case 162: c = static_cast<char>(193); break; // alpha
    case 184: c = static_cast<char>(197); break; // epsilon
    case 185: c = static_cast<char>(199); break; // eta
    case 186: c = static_cast<char>(201); break; // iota
    case 188: c = static_cast<char>(207); break; // omicron
    case 190: c = static_cast<char>(213); break; // upsilon
    case 191: c = static_cast<char>(217); break; // omega
    case 192: c = static_cast<char>(201); break; // small iota, dialytika and tonos
    case 218: c = static_cast<char>(201); break; // iota with dialytika
    case 219: c = static_cast<char>(213); break; // upsilon with dialytika
    default: break;
    }
  }
}

} // namespace

void GlobalUtils::FoldGreekUpper(std::string& s) {
  // Upper-casing has to come first: it can turn small accented letters into accented capitals,
  // which the mapping then makes plain. In the other order those accents would remain.
  s = AnsiUpperCase(s);
  MapGreekAccents(s);
}

void GlobalUtils::FoldGreekUpper(std::string& s, unsigned codePage) {
  // The code page guides the upper-casing alone. The mapping after it goes by byte value, as in
  // code page 1253, so texts to be compared should be folded the same way.
  UpperCaseInCodePage(s, codePage);
  MapGreekAccents(s);
}

uint8_t GlobalUtils::CharsetFromCodePage(unsigned codePage) {
  int charset = CodePageToCharset(codePage);
  // The negative result must be caught before the cast, which would turn -1 into 255, itself a
  // valid charset number (OEM).
  return charset < 0 ? 1 : static_cast<uint8_t>(charset);
}
