// Numbered book captions and the place of a verse in the Bible tree.
#include <gtest/gtest.h>

#include "platform/rtl/Unicode.h"
#include "ui/navigation/BibleTreeRules.h"

TEST(BibleTreeRules, NumberedCaptionFollowsTheOrderTheFormatNames) {
  struct TCase {
    const wchar_t* Format;
    int Book;
    const wchar_t* Expected;
  } const cases[] = {
      {L"%s %d", 1, L"Genesis 1"},       // the default at construction
      {L"%s (%d)", 19, L"Psalms (19)"},  // name first, number in brackets
      {L"%d. %s", 43, L"43. John"},      // number first
      {L"[%d] %s!", 66, L"[66] Revelation!"},
      {L"100%% %s %d", 2, L"100% Exodus 2"},
      {L"%s", 1, L"Genesis"},            // no number: plain name
      {L"%d", 1, L"Genesis"},            // no name: plain name
      {L"", 1, L"Genesis"},
      {L"%d %d %s", 1, L"Genesis"},      // a second number has nothing to take
      {L"%s %s %d", 1, L"Genesis"},
      {L"%s %x %d", 1, L"Genesis"},      // the name where a number must go
      {L"\u1F10\u03BD %d: %s", 43, L"\u1F10\u03BD 43: John"}, // the reader's own letters
      {L"%d \u05D1\u05BC\u05B0 %s", 1, L"1 \u05D1\u05BC\u05B0 Genesis"},
  };
  const wchar_t* names[67] = {};
  names[1] = L"Genesis", names[2] = L"Exodus", names[19] = L"Psalms", names[43] = L"John", names[66] = L"Revelation";
  for (const TCase& c : cases)
    EXPECT_EQ(c.Expected, NumberedBookCaption(c.Format, c.Book, names[c.Book])) << WideToUtf8(c.Format);
}

TEST(BibleTreeRules, AVerseIsFoundAmongTheBooksTheTreeShows) {
  // Verse indexes of the fixed versification: Genesis 1:1 = 1, Genesis 50:26
  // = 1533, Malachi 4:6 = 23145, Matthew 1:1 = 23146, John 3:16 = 26137,
  // John 3:1 = 26122, John 3:36 = 26157, Revelation 22:21 = 31102.
  struct TCase {
    int Kind, Verse, NotesVerse;
    bool Found;
    int Book, Chapter, Row;
  } const cases[] = {
      {2, 26137, 26137, true, 42, 2, 15},  // all books (a parallel page): John is the 43rd
      {1, 26137, 26137, true, 3, 2, 15},   // New Testament tree: the 4th
      {0, 26137, 26137, false, -1, -1, -1}, // not in an Old Testament tree
      {1, 1533, 1533, false, -1, -1, -1},   // Genesis is not in a New Testament tree
      {0, 1533, 1533, true, 0, 49, 25},
      {2, 23145, 23145, true, 38, 3, 5},
      {1, 23146, 23146, true, 0, 0, 0},
      {1, 31102, 31102, true, 26, 21, 20},
      {2, 26137, 26122, true, 42, 2, 0},   // notes on the chapter's first verse
      {2, 26137, 26157, true, 42, 2, 35},  // ... and on its last
      {2, 26137, 26158, true, 42, 2, 0},   // notes beyond the chapter: its first verse
      {2, 26137, 1, true, 42, 2, 0},       // notes before it: the first too
      {2, 0, 0, false, -1, -1, -1},
      {2, 31103, 31103, false, -1, -1, -1},
  };
  for (const TCase& c : cases) {
    TBibleTreePath path;
    EXPECT_EQ(c.Found, BibleTreePathOf(c.Kind, c.Verse, c.NotesVerse, path)) << c.Kind << " " << c.Verse;
    EXPECT_EQ(c.Book, path.Book) << c.Kind << " " << c.Verse;
    EXPECT_EQ(c.Chapter, path.Chapter) << c.Kind << " " << c.Verse;
    EXPECT_EQ(c.Row, path.Verse) << c.Kind << " " << c.Verse << " " << c.NotesVerse;
  }
}
