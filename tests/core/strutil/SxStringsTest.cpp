// String helpers: replacing, splitting and joining, range compares, right
// ends and last occurrences, and the case tables under the pinned code page
// 1252.
#include <gtest/gtest.h>

#include <vector>

#include "core/strutil/SxStrings.h"
#include "platform/rtl/StringList.h"

namespace {

// After a match the search goes on behind it: in aaa the first two letters become b and the single
// a left cannot match, giving ba. After a failed candidate it must step back: in ababx the try at
// the first letter fails on the third, yet the real match starts on that very letter.
TEST(SxStrings, ReplaceSubstring) {
  struct Case { const char* s; const char* search; const char* replacement; TReplaceFlags flags; const char* out; };
  const unsigned all = rfReplaceAll, ic = rfIgnoreCase;
  const Case cases[] = {
      {"aaa", "aa", "b", all, "ba"},                  // matches do not overlap
      {"abab", "b", "x", 0, "axab"},                  // first only
      {"ABab", "b", "x", all | ic, "Axax"},
      {"ABab", "B", "x", all, "Axab"},
      {"aXbxc", "X", "", all | ic, "abc"},            // removal
      {"a.b.c", ".", "--", all, "a--b--c"},           // growth beyond the input
      {"abc", "c", "xyz", all, "abxyz"},              // at the very end
      {"abc", "abcd", "x", all, "abc"},               // search longer than the rest
      {"abab", "ab", "abab", all, "abababab"},        // the replacement is not searched again
      {"ababx", "abx", "!", all, "ab!"},              // a failed candidate, then a match
      {"\xE9t\xC9", "\xC9", "x", all | ic, "xtx"},   // accented letters of code page 1252
      {"", "x", "y", all, ""},
      {"", "", "rep", 0, "rep"},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    ReplaceSubstring(s, c.search, c.replacement, c.flags);
    EXPECT_EQ(s, c.out) << c.s << " / " << c.search << " / " << c.flags;
  }
}

// A blank search is an error for a text with content, while an empty text with a blank search
// became the replacement above. The text must be unchanged after the exception.
TEST(SxStrings, ReplaceSubstringRejectsBlankSearch) {
  std::string s = "abc";
  try {
    ReplaceSubstring(s, "", "x", rfReplaceAll);
    FAIL() << "no exception";
  } catch (const ESxError& e) {
    EXPECT_EQ(e.Message(), "Search string cannot be blank");
  }
  EXPECT_EQ(s, "abc");
}

TEST(SxStrings, ReplaceCharsAndReverse) {
  EXPECT_EQ(ReplaceChar("a;b;;c", ';', ' '), "a b  c");
  EXPECT_EQ(ReplaceChar("", ';', ' '), "");
  EXPECT_EQ(ReplaceCharSet("a\\b/c:d", SxCharSet("\\/:"), '_'), "a_b_c_d");
  // The explicit lengths keep the zero byte, at which a plain literal would end. 0x00 and 0xFF are
  // the two ends of the range a character set must cover.
  EXPECT_EQ(ReplaceCharSet(std::string("x\0\xFFy", 4), SxCharSet(std::string("\0\xFF", 2)), '-'), "x--y");
  EXPECT_EQ(ReversedString("abc"), "cba");
  EXPECT_EQ(ReversedString(""), "");
  std::string s = "ab";
  std::string copy = s;
  ReverseInPlace(s);
  EXPECT_EQ(s, "ba");
  EXPECT_EQ(copy, "ab");
}

TEST(SxStrings, CaseMapsOfCodePage1252) {
  // The capital of 0xFF is 0x9F, not 0x20 lower as with 0xE9 and 0xC9; subtracting 0x20 would give
  // 0xDF, the sharp s.
  EXPECT_EQ(MapUpperCase("abc \xE9\xE0\xFF 1z"), "ABC \xC9\xC0\x9F 1Z");
  std::string s = "aB\xE9\xC9 1\xDF";
  MapCaseInPlace(s, cmSwap);
  EXPECT_EQ(s, "Ab\xC9\xE9 1\xDF"); // sharp s has no single-byte capital
  MapCaseInPlace(s, cmLower);
  EXPECT_EQ(s, "ab\xE9\xE9 1\xDF");
  MapCaseInPlace(s, cmUpper);
  EXPECT_EQ(s, "AB\xC9\xC9 1\xDF");

  struct Case { char c; bool upper, lower; char toUpper; };
  const Case cases[] = {
      {'A', true, false, 'A'},      {'a', false, true, 'A'},         {'1', false, false, '1'},
      {'\xE9', false, true, '\xC9'}, {'\xC9', true, false, '\xC9'}, {' ', false, false, ' '},
  };
  for (const Case& c : cases) {
    // Through uint8_t a failure shows 0xE9 as 233, where a signed char would show -23.
    EXPECT_EQ(CharIsUpper(c.c), c.upper) << int(static_cast<uint8_t>(c.c));
    EXPECT_EQ(CharIsLower(c.c), c.lower) << int(static_cast<uint8_t>(c.c));
    EXPECT_EQ(CharToUpper(c.c), c.toUpper) << int(static_cast<uint8_t>(c.c));
  }
}

// start counts from 1. Two empty texts are equal; one empty text, or start 0, gives -1; a range
// that is empty or passes the end of s1 gives -2. Otherwise the result is the difference of the
// first unequal bytes, as 'c' - 'z' = -23, so -1 and -2 can also be real differences. Signed bytes
// would turn 255 - 1 = 254 into -2.
TEST(SxStrings, CompareRange) {
  struct Case { const char* s1; const char* s2; int start, count, result; };
  const Case cases[] = {
      {"abcdef", "cd", 3, 2, 0},
      {"abcdef", "cd", 3, 5, -2},     // range runs past s1
      {"abcdef", "cd", 0, 2, -1},
      {"abcdef", "cd", 7, 1, -2},
      {"abcdef", "cd", 3, 0, -2},
      {"abc", "abz", 1, 3, 'c' - 'z'},
      {"abc", "abcdef", 1, 3, 0},     // only count bytes are compared
      {"abcdef", "ab", 1, 6, 0},      // only the bytes of s2 are compared
      {"a\xFF", "a\x01", 1, 2, 254},  // bytes compare unsigned
      {"a\x01", "a\xFF", 1, 2, -254},
      {"", "", 1, 1, 0},
      {"", "a", 1, 1, -1},
      {"abc", "", 1, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareRange(c.s1, c.s2, c.start, c.count), c.result) << c.s1 << " " << c.s2 << " " << c.start << " "
                                                                      << c.count;
}

// Positions count from 1, and 0 means not found, also for an empty sub. Matches may overlap: the
// last aa in aaaa is at 3.
TEST(SxStrings, LastSubstrPosAndRightChars) {
  struct PosCase { const char* sub; const char* s; int pos; };
  const PosCase positions[] = {
      {"aa", "aaaa", 3}, {"ab", "abcab", 4}, {"a", "a", 1}, {"x", "abc", 0}, {"", "abc", 0}, {"abc", "ab", 0}, {"a", "", 0},
  };
  for (const PosCase& c : positions) EXPECT_EQ(LastSubstrPos(c.sub, c.s), c.pos) << c.sub << " in " << c.s;

  struct RightCase { const char* s; int count; const char* out; };
  const RightCase rights[] = {{"abc", 2, "bc"}, {"abc", 3, "abc"}, {"abc", 5, "abc"}, {"abc", 0, ""}, {"abc", -1, ""}, {"", 2, ""}};
  for (const RightCase& c : rights) EXPECT_EQ(RightChars(c.s, c.count), c.out) << c.s << " " << c.count;
}

std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> r;
  for (int i = 0; i < list.Count(); ++i) r.push_back(list.Strings(i));
  return r;
}

// A separator ends a piece rather than standing between two, so "a;" gives one piece and ";;" two
// empty ones, while an empty text gives none.
TEST(SxStrings, SplitString) {
  using V = std::vector<std::string>;
  struct Case { const char* s; V pieces; };
  const Case cases[] = {
      {"a;;b", {"a", "", "b"}}, {"a;", {"a"}}, {";a", {"", "a"}}, {"", {}}, {";", {""}}, {"abc", {"abc"}}, {";;", {"", ""}},
  };
  for (const Case& c : cases) {
    TStringList list;
    // An entry from before, to show that the list is emptied first.
    list.Add("old");
    SplitString(c.s, ';', &list);
    EXPECT_EQ(Lines(list), c.pieces) << c.s;
    // A count above 0 would mean that an update of the list was begun and not ended.
    EXPECT_EQ(list.UpdateCount(), 0);
  }
  SplitString("a;b", ';', nullptr); // no list, nothing to do
}

TEST(SxStrings, TakeToken) {
  struct Case { const char* s; const char* piece; const char* rest; };
  const Case cases[] = {{"a;b;c", "a", "b;c"}, {"abc", "abc", ""}, {";", "", ""}, {";x", "", "x"}, {"", "", ""}};
  for (const Case& c : cases) {
    // piece starts as junk to show that it is overwritten even when s is empty. An empty s and a
    // lone separator end alike, so a caller must tell them apart before the call.
    std::string s = c.s, piece = "junk";
    TakeToken(s, ';', piece);
    EXPECT_EQ(piece, c.piece) << c.s;
    EXPECT_EQ(s, c.rest) << c.s;
  }
}

// Without allowEmpty an empty line is left out together with its separator. With it, n lines have
// n - 1 separators, so two empty lines give one separator alone.
TEST(SxStrings, JoinStringList) {
  struct Case { std::vector<std::string> lines; const char* separator; bool allowEmpty; const char* out; };
  const Case cases[] = {
      {{"x", "", "y"}, ", ", false, "x, y"},
      {{"x", "", "y"}, ", ", true, "x, , y"},
      {{"x", ""}, ", ", false, "x"},
      {{"", ""}, ", ", false, ""},
      {{"", ""}, ", ", true, ", "},
      {{}, ", ", true, ""},
      {{"a", "b"}, "", false, "ab"},
  };
  for (const Case& c : cases) {
    TStringList list;
    for (const std::string& line : c.lines) list.Add(line);
    EXPECT_EQ(JoinStringList(list, c.separator, c.allowEmpty), c.out) << list.CommaText() << " " << c.allowEmpty;
  }
}

} // namespace
