// The fixed versification (66 books, 1,189 chapters, 31,102 verses of the
// King James Version) and GlobalUtils, the conversions between absolute verse
// and chapter indexes, book, chapter and verse numbers, and reference texts.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings/OneBasedArray.h"
#include "core/settings/Types.h"

enum : int {
  BibleBooks = 66,
  BibleChapters = 1189,
  BibleVerses = 31102,
  OldTestamentBooks = 39,
  OldTestamentChapters = 929,
  OldTestamentVerses = 23145,
};

// Verses of each chapter, by absolute chapter index.
extern const TOneBasedArray<uint8_t, BibleChapters> VerseCounts;
// Book number -> chapter index of its first chapter.
extern const TOneBasedArray<int16_t, BibleBooks> BookStartChapters;
// Chapter index -> verse index of its first verse.
extern const TOneBasedArray<int16_t, BibleChapters> ChapterStartVerses;
// Chapter counts and testaments are fixed; the names are filled at start-up
// from the language file.
extern TOneBasedArray<TBookInfo, BibleBooks> Books;

// Gives every book BookNameColumns empty names and an empty display name.
void InitBookNames();
// Drops every book's names.
void FreeBookNames();

// Verse indexes run 1..31102 (0 or less: no verse), chapter indexes
// 1..1189, book numbers 1..66. Results of 0 mean "none".
class GlobalUtils {
public:
  GlobalUtils() = delete;

  static int VerseToChapter(int verse);    // 0 below 1, 1189 from 31102 up
  static int ChapterToBook(int chapter);   // 0 below 1, 66 from 1189 up
  static int VerseToBook(int verse);
  static int BookFirstVerse(int book);     // 0 for a book outside 1..66
  static int ChapterFirstVerse(int chapter); // 0 for a chapter outside 1..1189
  static int ChapterNumber(int chapter);   // within its book; 0 below 1
  // No check that the chapter number fits the book; 0 for a book outside 1..66.
  static int ChapterIndex(int book, int chapterNumber);
  static int VerseNumber(int verse);       // within its chapter; 0 below 1
  // -1 unless book, chapter and verse all exist.
  static int VerseIndex(int book, int chapterNumber, int verseNumber);

  // "Gen 1:1", "Gen 1:1-5", "Gen 1:1-2:3", "Gen 50:26-Exodus 1:1". style is
  // the alias column of the first book (bnLong..bnShortest); 4 and above
  // write no names. to <= 0 or equal to from gives a single verse. Empty
  // for a from outside 1..31102; a to beyond 31102 counts as none.
  static std::string FormatVerseRef(int from, int style, int to);
  // "Genesis 3": display name and chapter number; empty for a bad index.
  static std::string FormatChapterRef(int chapter);

  // Alphabetic Greek numeral in code page 1253, lower case, with the keraia
  // "'": 16 gives iota, final sigma, "'".
  static std::string GreekNumeral(uint8_t n);
  // Upper-cases with the system's ANSI rules and maps the accented Greek
  // capitals (code page 1253) to plain ones, for comparing book names.
  static void FoldGreekUpper(std::string& s);
  // The same with the upper-casing of the given code page.
  static void FoldGreekUpper(std::string& s, unsigned codePage);
  // GDI charset of a code page; 1 (default charset) when the system knows none.
  static uint8_t CharsetFromCodePage(unsigned codePage);
};
