// Verse references with the built-in English book names: formatting and
// reading back, typed forms, look-alike books, numerals, suggestions and
// note links.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/lang/Languages.h"
#include "core/modules/Volume.h"
#include "core/search/References.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "tests/core/pages/PagesTestSupport.h"

namespace {

// The fixture adds nothing of its own. FDir, the directory the suggestion tests build their
// modules in, comes from PagesTest.
class ReferencesTest : public pagestest::PagesTest {};

// Turns book, chapter and verse into the single running verse number that ParseVerseRange and
// FindReferences give, so the tables below can name verses instead of holding raw numbers.
int V(int book, int chapter, int verse) { return GlobalUtils::VerseIndex(book, chapter, verse); }

// One expected piece of a reference: a chapter with its first and last verse. First and Last both
// 0 stand for the whole chapter, as in {3, 0, 0} for the "3" of "Gen 1:1-5; 3".
struct TItem {
  int Chapter, First, Last;
  // The defaulted comparison goes field by field, which lets EXPECT_EQ compare whole vectors of
  // items.
  bool operator==(const TItem&) const = default;
};

// Copies the parsed items in their order into the comparable type, so a test fails on a wrong
// order as well as on a wrong item.
std::vector<TItem> RefItems(const TBRef& ref) {
  std::vector<TItem> items;
  for (const TBRefItem& i : ref.Items) items.push_back({i.Chapter, i.First, i.Last});
  return items;
}

// Each range is written by FormatVerseRef and read by ParseVerseRange. The cases lean on names
// that are easily confused when shortened, such as Judges and Jude or Philippians and Philemon,
// and on ranges whose second half must name its own chapter or book.
TEST_F(ReferencesTest, FormattedReferencesReadBackAsTheSameRange) {
  const struct {
    const char* what;
    int from, to; // to 0: a single verse
  } cases[] = {
      {"first verse", V(1, 1, 1), 0},
      {"last verse", BibleVerses, 0},
      {"Psalm 119:176", V(19, 119, 176), 0},
      {"one-chapter book", V(31, 1, 21), 0},
      {"within a chapter", V(1, 1, 1), V(1, 1, 5)},
      {"whole long chapter", V(19, 119, 1), V(19, 119, 176)},
      {"across chapters", V(1, 1, 1), V(1, 2, 3)},
      {"across three chapters", V(1, 1, 30), V(1, 3, 5)},
      {"across chapters, two-digit", V(23, 53, 12), V(23, 55, 1)},
      {"across books", V(1, 50, 26), V(2, 1, 1)},
      {"across testaments", V(39, 4, 6), V(40, 1, 1)},
      {"into a numbered book", V(8, 4, 22), V(9, 1, 1)},
      {"from a numbered book", V(62, 5, 21), V(63, 1, 1)},
      {"several-word name", V(22, 2, 1), V(22, 2, 4)},
      {"Judges", V(7, 1, 3), 0},
      {"Jude", V(65, 1, 3), V(65, 1, 5)},
      {"Philippians", V(50, 1, 3), 0},
      {"Philemon", V(57, 1, 3), 0},
      {"John", V(43, 3, 16), 0},
      {"1 John", V(62, 3, 16), 0},
      {"2 John", V(63, 1, 5), 0},
      {"3 John", V(64, 1, 5), 0},
      {"Ezekiel", V(26, 1, 1), V(26, 1, 3)},
      {"Ezra", V(15, 1, 1), 0},
      {"Zechariah", V(38, 14, 21), 0},
      {"Zephaniah", V(36, 3, 20), 0},
      {"1 Samuel", V(9, 3, 4), V(9, 3, 6)},
      {"2 Kings", V(12, 25, 30), 0},
  };
  for (int style : {bnLong, bnShortest}) {
    for (const auto& c : cases) {
      const std::string text = GlobalUtils::FormatVerseRef(c.from, style, c.to);
      // -5 is no verse number, so a parse that returns true without setting both values still
      // fails the comparisons.
      int from = -5, to = -5;
      EXPECT_TRUE(Utils::ParseVerseRange(text, from, to)) << c.what << ": " << text;
      EXPECT_EQ(c.from, from) << c.what << ": " << text;
      // A single verse is formatted with 0 as its end but reads back as a range of one verse, with
      // both ends equal to c.from.
      EXPECT_EQ(c.to == 0 ? c.from : c.to, to) << c.what << ": " << text;
    }
  }
}

TEST_F(ReferencesTest, EveryBookReadsBackUnderEachOfItsNames) {
  for (int book = 1; book <= BibleBooks; ++book) {
    // One past the book's first verse, whatever the variable's name suggests. It needs no chapter
    // data, and the same verse is then written in each of the three name styles.
    const int last = GlobalUtils::BookFirstVerse(book) + 1;
    for (int style : {bnLong, bnShort, bnShortest}) {
      const std::string text = GlobalUtils::FormatVerseRef(last, style, 0);
      int from = 0, to = 0;
      EXPECT_TRUE(Utils::ParseVerseRange(text, from, to)) << text;
      EXPECT_EQ(last, from) << text;
    }
  }
}

// ParseReference reports the book and its items separately: "2 Sam 25:1" still gives book 10 but
// no items, while an unknown name gives book 0. A range over a chapter end is split by chapter, so
// "Gen 1:1-2:3" becomes 1:1-31 and 2:1-3. In a book of one chapter a lone number is a verse,
// except 1, which is the whole chapter: "Jude 3" gives {1, 3, 3} but "Jude 1" gives {1, 0, 0}.
TEST_F(ReferencesTest, TypedForms) {
  const struct {
    const char* text;
    int book;
    std::vector<TItem> items;
  } cases[] = {
      {"Gen 1:1-5; 3", 1, {{1, 1, 5}, {3, 0, 0}}},
      {"JN 3:16", 43, {{3, 16, 16}}},
      {"Jn 3.16", 43, {{3, 16, 16}}},
      {"Gen1:1", 1, {{1, 1, 1}}},
      {"Gal1:3", 48, {{1, 3, 3}}},
      {"Ps cxix 1", 19, {{119, 1, 1}}},
      {"ps CXIX 1", 19, {{119, 1, 1}}},
      {"Ps xl", 19, {{40, 0, 0}}},
      {"Ps \xF1\xE9\xE8' 1", 19, {{119, 1, 1}}},    // Greek numeral 119
      {"Ps \xEC\xE1'", 19, {{41, 0, 0}}},           // 41
      {"2 Sam 25:1", 10, {}},                        // 2 Samuel has 24 chapters
      {"Gen 1:3 5", 1, {{1, 3, 3}, {1, 5, 5}}},
      {"1 Sam 3:4-6; 5", 9, {{3, 4, 6}, {5, 0, 0}}},
      {"II Kings 2:1", 12, {{2, 1, 1}}},
      {"Gen 1:1-2:3", 1, {{1, 1, 31}, {2, 1, 3}}},
      {"Gen 1:1-3 and 5 more", 1, {{1, 1, 3}}},       // what follows is no part of it
      {"Song of Solomon 2:1", 22, {{2, 1, 1}}},
      // Books of one chapter are cited by verse.
      {"Jude 3", 65, {{1, 3, 3}}},
      {"Obadiah 5", 31, {{1, 5, 5}}},
      {"Philemon 4", 57, {{1, 4, 4}}},
      {"2 John 4", 63, {{1, 4, 4}}},
      {"3 John 4", 64, {{1, 4, 4}}},
      {"Jude 3-5", 65, {{1, 3, 5}}},
      {"Jude 1:3", 65, {{1, 3, 3}}},
      {"Jude 1", 65, {{1, 0, 0}}},
      {"Jude 2:3", 65, {}},
      {"Xyzzy 1:1", 0, {}},
      {"", 0, {}},
  };
  for (const auto& c : cases) {
    // A new reference for each case, since items left from the case before would stay in it and
    // spoil the comparison.
    TBRef ref;
    Utils::ParseReference(c.text, ref);
    EXPECT_EQ(c.book, ref.Book) << c.text;
    EXPECT_EQ(c.items, RefItems(ref)) << c.text;
  }
  // Items are appended to what the reference holds.
  TBRef ref;
  // Chapter 7, verse 1 is put in first; it must still stand before the parsed 2:3 afterwards.
  Utils::AddRefItem(7, 1, 1, ref);
  Utils::ParseReference("Gen 2:3", ref);
  EXPECT_EQ((std::vector<TItem>{{7, 1, 1}, {2, 3, 3}}), RefItems(ref));
}

// The two ends are treated differently. A start that does not exist makes the parse fail, while an
// end beyond the chapter or book is cut back: "Gen 1:30-40" ends at 1:31 and "Gen 49:1-99:1" at
// 50:26. Of several items the first one alone counts, so "Gen 1:1; 3:1" is just 1:1.
TEST_F(ReferencesTest, VerseRangesOnlyOfVersesThatExist) {
  const struct {
    const char* text;
    bool ok;
    int from, to;
  } cases[] = {
      {"Gen 1:40", false, 0, 0},                     // Genesis 1 has 31 verses
      {"Gen 1:40-45", false, 0, 0},
      {"Gen 51:1", false, 0, 0},
      {"Gen 1:30-40", true, V(1, 1, 30), V(1, 1, 31)}, // the end is cut at the chapter's end
      {"Gen 1:30-2:99", true, V(1, 1, 30), V(1, 2, 25)},
      {"Gen 49:1-99:1", true, V(1, 49, 1), V(1, 50, 26)},
      {"Gen 1:5-3", true, V(1, 1, 5), V(1, 1, 5)},     // backwards: the first verse
      {"Gen 2", true, V(1, 2, 1), V(1, 2, 25)},
      {"Rev 22:21", true, BibleVerses, BibleVerses},
      {"Jude 3", true, V(65, 1, 3), V(65, 1, 3)},
      {"Jude 30", false, 0, 0},                          // Jude has 25 verses
      {"Gen 1:1; 3:1", true, V(1, 1, 1), V(1, 1, 1)},
      {"nothing", false, 0, 0},
  };
  for (const auto& c : cases) {
    // The cases that fail expect 0 in both values. Starting from -7 shows that ParseVerseRange
    // itself resets them and does not merely leave them alone.
    int from = -7, to = -7;
    EXPECT_EQ(c.ok, Utils::ParseVerseRange(c.text, from, to)) << c.text;
    EXPECT_EQ(c.from, from) << c.text;
    EXPECT_EQ(c.to, to) << c.text;
  }
}

TEST_F(ReferencesTest, HostileTextEndsQuietly) {
  // These are std::string and not const char* so that the text with a zero byte keeps its full
  // length of 9; as a C string it would end after "Gen ".
  const std::string texts[] = {
      "Gen 99999999999999:1", "Gen 1:99999999999999", "Gen 1:1-99999999999999", "Gen 1:1-2:99999999999999",
      "Gen 1:1-99999999999999:1", "Ps " + std::string(5000, 'x'), std::string(5000, '1'), "Gen " + std::string(3000, '1'),
      "Gen 1:" + std::string(2000, '-'), "Gen 1:1" + std::string(2000, ','), "Ps " + std::string(300, 'c') + " 1",
      std::string("Gen \0 1:1", 9), "-", "Gen-", "--Gen 1:1", "Gen 1:1-Exodus", "Gen 1:1-Exodus 99:1",
  };
  for (const std::string& text : texts) {
    TBRef ref;
    EXPECT_NO_THROW(Utils::ParseReference(text, ref)) << text.substr(0, 40);
    // Which items come out is left open here. What must hold is that each chapter lies between 1
    // and 150, the number of Psalms and the highest chapter of any book.
    for (const TBRefItem& item : ref.Items) {
      EXPECT_GE(item.Chapter, 1);
      EXPECT_LE(item.Chapter, 150);
    }
    int from = 0, to = 0;
    // Set beforehand because the assignment happens inside EXPECT_NO_THROW: if the call throws, ok
    // keeps this value and the failure branch is checked.
    bool ok = false;
    EXPECT_NO_THROW(ok = Utils::ParseVerseRange(text, from, to)) << text.substr(0, 40);
    // Either answer is accepted, but it must be consistent: on success 1 <= from <= to <=
    // BibleVerses, on failure both are 0.
    if (ok) {
      EXPECT_GE(from, 1) << text.substr(0, 40);
      EXPECT_GE(to, from) << text.substr(0, 40);
      EXPECT_LE(to, BibleVerses) << text.substr(0, 40);
    } else {
      EXPECT_EQ(0, from);
      EXPECT_EQ(0, to);
    }
    // The "#" and "|" make the text a note mark, so the link code has to work through it too. Its
    // result is not looked at, just that it returns.
    EXPECT_NO_THROW(Utils::LinkNoteReferences("#" + text + "|"));
  }
  // A range into a chapter the next book lacks ends at the verse named first.
  int from = 0, to = 0;
  EXPECT_TRUE(Utils::ParseVerseRange("Gen 1:1-Exodus 99:1", from, to));
  EXPECT_EQ(V(1, 1, 1), from);
  EXPECT_EQ(V(1, 1, 1), to);
}

TEST_F(ReferencesTest, FindBookByAnyOfItsPatterns) {
  // Guards the loop below, which would pass without checking anything if the list were empty. More
  // than 200 patterns is over three for each of the 66 books on average.
  ASSERT_GT(BookPatternList.Count(), 200);
  for (int i = 0; i < BookPatternList.Count(); ++i) {
    const std::string& pattern = BookPatternList.Strings(i);
    // The list's object slot holds the book number itself and not a pointer to anything. The cast
    // goes through intptr_t because a pointer may be wider than an int.
    const int book = static_cast<int>(reinterpret_cast<intptr_t>(BookPatternList.Objects(i)));
    EXPECT_EQ(book, Utils::FindBook(pattern, 2)) << pattern;
  }
  const struct {
    const char* name;
    // A name shorter than minLength is refused even if it fits a book: "Gen" is 1 with a minimum
    // of 2 and -1 with a minimum of 4. -1 also means that no book fits, as for "Q".
    int minLength, book;
  } cases[] = {
      {"G", 2, -1},          {"Gn", 2, 1},          {"gen", 2, 1},       {"Jn", 2, 43},
      {"ezekiel", 2, 26},    {"Ezek", 2, 26},       {"ezra", 2, 15},     {"Ezr", 2, 15},
      {"zechariah", 2, 38},  {"Zech", 2, 38},       {"zephaniah", 2, 36}, {"Zeph", 2, 36},
      {"Judg", 2, 7},        {"Jude", 2, 65},       {"Phil", 2, 50},     {"Philem", 2, 57},
      {"John", 2, 43},       {"1John", 2, 62},      {"Gen", 4, -1},      {"Q", 1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.book, Utils::FindBook(c.name, c.minLength)) << c.name;

  // No order of the list hides a book: the same with the list reversed.
  TStringList reversed;
  for (int i = BookPatternList.Count() - 1; i >= 0; --i)
    reversed.AddObject(BookPatternList.Strings(i), BookPatternList.Objects(i));
  // A sorted string list puts added strings in its own order, which would undo the reversal, so
  // sorting goes off before Assign.
  BookPatternList.SetSorted(false);
  BookPatternList.Assign(reversed);
  // Here it is enough that some book is found; the two checks after the loop pin down the exact
  // book for full names that share their first letters with another.
  for (const char* name : {"Ezekiel", "Ezra", "Zechariah", "Zephaniah", "Zeph", "Zec", "Eze"})
    EXPECT_NE(-1, Utils::FindBook(name, 2)) << name;
  EXPECT_EQ(36, Utils::FindBook("Zephaniah", 2));
  EXPECT_EQ(26, Utils::FindBook("Ezekiel", 2));
}

TEST_F(ReferencesTest, BookNameScore) {
  EXPECT_EQ(0, BookNameScore("GEN", "EXODUS"));
  EXPECT_EQ(1, BookNameScore("G", "GENESIS"));
  // Each letter after the first earns 100000 less 1000 times its position in the name: E at 2
  // gives 98000 and N at 3 gives 97000. The first letter adds nothing here, and a lone matching
  // first letter scores 1.
  EXPECT_EQ(98000 + 97000, BookNameScore("GEN", "GENESIS"));
  // Letters may be skipped as long as their order holds, but later positions earn less: 192000
  // here against 195000 for "GEN". A letter that cannot be found, as the X of "GENX", brings the
  // whole score to 0.
  EXPECT_EQ(97000 + 95000, BookNameScore("GNS", "GENESIS")) << "N at 3, S at 5";
  EXPECT_EQ(0, BookNameScore("GENX", "GENESIS"));
  EXPECT_EQ(0, BookNameScore("", "GENESIS"));
  EXPECT_EQ(0, BookNameScore("GENESISS", "GENESIS"));
}

TEST_F(ReferencesTest, Numerals) {
  const struct {
    const char* text;
    // 0 means the text is no numeral. A smaller letter is not accepted before just any larger one:
    // "XC" is 90 but "IC", "LC" and "VX" are refused. Four equal letters are accepted, so "iiii"
    // is 4.
    int value;
  } roman[] = {{"IC", 0}, {"XC", 90}, {"MCMXC", 1990}, {"VX", 0}, {"cxix", 119}, {"xl", 40},
               {"iv", 4}, {"LC", 0},  {"abc", 0},      {"", 0},   {"iiii", 4}};
  for (const auto& c : roman) EXPECT_EQ(c.value, Utils::RomanToInt(c.text)) << c.text;

  // The letters are bytes of code page 1253 and their values add up: 100 and 19 make the 119
  // below. The closing apostrophe may be missing, and a letter given twice makes the text no
  // numeral.
  const struct {
    const char* text;
    int value;
  } greek[] = {
      {"\xE9\xE8'", 19},        // iota theta
      {"\xC9\xC8'", 19},        // the same in capitals
      {"\xE1'", 1},             {"\xE1", 1},
      {"\xF2'", 6},             // final sigma for stigma
      {"\xF3\xF4'", 6},         // sigma tau
      {"\xE9\xF2'", 16},        {"\xF1'", 100},
      {"\xF1\xE9\xE8'", 119},   {"\xF1\xED'", 150},
      {"\xA5\xE8'", 99},        {"abc", 0},
      {"\xE1\xE1'", 0},         {"", 0},
  };
  for (const auto& c : greek) EXPECT_EQ(c.value, Utils::GreekNumeralToInt(c.text)) << c.text;
  // The chapter labels of the Bible tree read back.
  for (int n = 1; n <= 150; ++n) EXPECT_EQ(n, Utils::GreekNumeralToInt(GlobalUtils::GreekNumeral(uint8_t(n)))) << n;
}

// Text between "#" and "|" becomes both the target and the caption of a link, whether or not it is
// a reference, and keeps its spaces. An anchor whose target is just "#" or "?" gets its own
// caption as target. A "#" with no "|" after it stays as it is.
TEST_F(ReferencesTest, NoteReferenceMarksBecomeLinks) {
  const struct {
    const char* html;
    const char* linked;
  } cases[] = {
      {"See #Gen 1:1| here.", "See <a href=\"Gen 1:1\">Gen 1:1</a> here."},
      {"<a href=#>Jn 3:16</a> and #Ps 23|", "<a href=\"Jn 3:16\">Jn 3:16</a> and <a href=\"Ps 23\">Ps 23</a>"},
      {"<A HREF = ? >Rom 8:28</a>", "<a href=\"Rom 8:28\">Rom 8:28</a>"},
      {"no marks # at all", "no marks # at all"},
      {"a mark # at all |", "a mark <a href=\" at all \"> at all </a>"},
      {"#x|", "#x|"}, // too short
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.linked, Utils::LinkNoteReferences(c.html)) << c.html;
}

TEST_F(ReferencesTest, SuggestionsForAPartlyTypedReference) {
  auto whole = pagestest::MakeModule(FDir.Path(), "w.ont", mkWholeBible, pagestest::feAnsi, pagestest::NumberedVerse, "");
  auto nt = pagestest::MakeModule(FDir.Path(), "n.nt", mkNewTestament, pagestest::feAnsi, pagestest::NumberedVerse, "");
  std::vector<int> list;
  TVolume::FindReferences("jn3:16", *whole, list);
  // ASSERT and not EXPECT, since front() on an empty list is undefined and the test has to stop
  // here.
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(V(43, 3, 16), list.front());

  // FindReferences adds to the list it is given, so without clearing, the first entry would still
  // be the one from the search before.
  list.clear();
  TVolume::FindReferences("Ezek 2.3", *whole, list);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(V(26, 2, 3), list.front());

  // A missing chapter or verse is 1; each verse once; only the module's testament.
  list.clear();
  TVolume::FindReferences("jo", *whole, list);
  // Joshua, Job, Joel, Jonah and John: each begins with the typed letters and must be offered at
  // 1:1.
  for (int book : {6, 18, 29, 32, 43})
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), V(book, 1, 1))) << book;
  // adjacent_find sees equal neighbours only, so duplicates are looked for in a sorted copy; the
  // list itself keeps its order of suggestion.
  std::vector<int> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
  list.clear();
  TVolume::FindReferences("jo", *nt, list);
  EXPECT_NE(list.end(), std::find(list.begin(), list.end(), V(43, 1, 1)));
  // Verses keep their whole-Bible numbers even for a New Testament module, so its suggestions all
  // lie above OldTestamentVerses.
  for (int v : list) EXPECT_GT(v, OldTestamentVerses);
  // Already listed verses stay where they are and are not added again.
  list = {V(43, 3, 16)};
  TVolume::FindReferences("john 3:16", *whole, list);
  EXPECT_EQ(1, std::count(list.begin(), list.end(), V(43, 3, 16)));
  EXPECT_EQ(V(43, 3, 16), list.front());
  // Nothing for an empty text.
  list.clear();
  TVolume::FindReferences("   ", *whole, list);
  EXPECT_TRUE(list.empty());
}

// What Enter in the reference box goes to: the first suggestion. A book of
// one chapter is cited by verse, a name that is a book's own comes before
// a longer one holding its letters, and a range goes to its first verse.
TEST_F(ReferencesTest, TheFirstSuggestionIsTheVerseTheTextNames) {
  auto whole = pagestest::MakeModule(FDir.Path(), "w.ont", mkWholeBible, pagestest::feAnsi, pagestest::NumberedVerse, "");
  const struct {
    const char* typed;
    int book, chapter, verse; // book 0: no suggestion at all
  } cases[] = {
      {"Jude 3", 65, 1, 3},
      {"jude 25", 65, 1, 25},
      {"Jude 1:3", 65, 1, 3},
      {"Jude 1", 65, 1, 1},
      {"Jud 4", 65, 1, 4},       // "Jud" is Jude's own short name
      {"Judg 3", 7, 3, 1},       // and "Judg" that of Judges
      {"Judges 3", 7, 3, 1},
      {"Obad 4", 31, 1, 4},
      {"Phlm 6", 57, 1, 6},
      {"3 John 4", 64, 1, 4},
      {"Ps 23", 19, 23, 1},      // a book of many chapters: the chapter
      {"Matt 5:3-12", 40, 5, 3}, // a range: its first verse
      {"Gen 1:2-3", 1, 1, 2},
      {"Rom 8:28, 30", 45, 8, 28},
      {"John 99", 0, 0, 0},      // no such chapter, no such verse
      {"Gen 1:99", 0, 0, 0},
      {"xyz", 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<int> list;
    TVolume::FindReferences(c.typed, *whole, list);
    // The suggestions in readable form, used just in the failure messages.
    std::string seen;
    for (int v : list) seen += " " + GlobalUtils::FormatVerseRef(v, 1, 0);
    // Book 0 asks for an empty list: a chapter or verse that does not exist must not be replaced
    // by a near one. The other cases check the first entry and leave open what follows it.
    if (c.book == 0) {
      EXPECT_TRUE(list.empty()) << c.typed << " suggests" << seen;
      continue;
    }
    ASSERT_FALSE(list.empty()) << c.typed;
    EXPECT_EQ(V(c.book, c.chapter, c.verse), list.front()) << c.typed << " suggests" << seen;
  }
}

} // namespace
