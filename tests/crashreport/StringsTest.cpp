/*
 * Compares the crash reporter's text helpers with literal expected values, mostly from tables of
 * cases walked in a loop. Character positions and list indexes count from 1, so a search can use 0
 * for "not found". Helpers that edit a string in place are run on a local copy, which is then
 * compared with the wanted text. Only the last test depends on the machine, as it uses system
 * messages and the locale's decimal separator.
 */
#include <gtest/gtest.h>

#include "crashreport/ZorStrings.h"

namespace {

// The width means different things here: HexStr counts digits only, so 255 in width 4 gives five
// characters with the "$", while DecStr counts the sign too, so -7 in width 4 gives "-007". A text
// already wider than the width is not cut.
TEST(ZorStrings, NumberShapes) {
  struct Case {
    std::string Got, Want;
  } cases[] = {
      {HexStr(0, 1, '0'), "$0"},
      {HexStr(-1, 1, '0'), "$ffffffff"},
      {HexStr(255, 8, '0'), "$000000ff"},
      {HexStr(255, 4, ' '), "  $ff"},        // fill before the "$", counting digits only
      {HexStr(255, -4, ' '), "$ff  "},       // negative width fills on the right, after the "$"
      {HexStr(uint32_t(0xABCDEF), 1, '0'), "$abcdef"},
      {DecStr(-7, 4, '0'), "-007"},          // the sign stays first
      {DecStr(-7, 4, ' '), "  -7"},          // a blank fill goes before the sign
      {DecStr(7, -3, ' '), "7  "},
      {DecStr(uint32_t(4294967295u)), "4294967295"},
      {DecStr(int64_t(-9223372036854775807LL - 1)), "-9223372036854775808"},
      {PadStr("abc", 2, '*'), "abc"},
      {SizeStr(1023, ','), "1023 Bytes"},
      {SizeStr(1024, ','), "1,00 KB"},
      {SizeStr(1536, ','), "1,50 KB"},
      {SizeStr(1048576, ','), "1,00 MB"},
      {SizeStr(int64_t(3) << 30, '.'), "3.00 GB"},
      {SizeStr(-1536, ','), "1,50 KB"},      // the magnitude only
  };
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Want);
}

// The flag selects hexadecimal and the last argument is how many characters are read. "1x2" gives
// 1*100 + 0*10 + 2 = 102, and "12345" with a count of 2 stops after "12", which is 0x12.
TEST(ZorStrings, NumFromChars) {
  EXPECT_EQ(NumFromChars(false, "1x2", 3), 102); // a non-digit counts as 0
  EXPECT_EQ(NumFromChars(false, "-45", 3), -45);
  EXPECT_EQ(NumFromChars(true, "fF", 2), 255);
  EXPECT_EQ(NumFromChars(true, "12345", 2), 0x12);
  EXPECT_EQ(NumFromChars(false, "", 0), 0);
}

// The order of the two bounds sets the direction, compared as unsigned numbers: -1 is the largest
// value, so 1 to -1 runs forward, while 4 to 3 runs backward and tests position 4, then 3.
TEST(ZorStrings, SearchBoundsAreUnsigned) {
  struct Case {
    const char* Sub;
    const char* S;
    int From, To, Want;
  } cases[] = {
      {"\\", "c:\\a\\b", 2147483647, 1, 5}, // backward from "the end": the last backslash
      {"\\", "c:\\a\\b", 1, -1, 3},         // -1 searches to the end
      {"\\", "c:\\a\\b", 4, -1, 5},
      {"\\", "c:\\a\\b", 4, 3, 3},          // backward, the bound inclusive
      {"\\", "c:\\a\\b", 1, 2, 0},
      {"a", "abc", 0, -1, 0},               // a zero bound finds nothing
      {"a", "abc", 1, 0, 0},
      {"", "abc", 1, -1, 0},
      {"abcd", "abc", 1, -1, 0},
      {"bc", "abcbc", 3, -1, 4},
      {"bc", "abcbc", 5, 1, 4},             // last start that fits
      {"B", "abc", 1, -1, 0},               // case-sensitive
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchStr(c.Sub, c.S, c.From, c.To), c.Want) << c.Sub << " in " << c.S << " " << c.From << ".." << c.To;
  EXPECT_EQ(SearchText("B", "abc", 1, -1), 2);
  EXPECT_EQ(SearchText("\xc4", "x\xe4", 1, -1), 2); // through the fixed 1252 table
  EXPECT_EQ(SearchText("\xd7", "x\xf7", 1, -1), 0); // the multiplication sign has no pair
}

TEST(ZorStrings, CaseAndCharSets) {
  EXPECT_TRUE(StartsWithText("", "abc"));
  EXPECT_TRUE(StartsWithText("AB", "abc"));
  EXPECT_FALSE(StartsWithText("abcd", "abc"));
  // 0x8A/0x9A and 0xDE/0xFE are case pairs of code page 1252, so folding ASCII letters alone would
  // fail here.
  EXPECT_TRUE(SameTextCp("\x8a\xdeX", "\x9a\xfex"));
  EXPECT_FALSE(SameTextCp("ab", "abc"));
  // The umlauts 0xE4, 0xF6 and 0xFC are raised but 0xE9 stays as it is, so UpperStr is not a full
  // upper-casing of code page 1252.
  EXPECT_EQ(UpperStr("a\xe9\xe4\xf6\xfcz"), "A\xe9\xc4\xd6\xdcZ");
  const TCharSet digits = MakeCharSet("0123456789");
  EXPECT_EQ(FindCharSet(digits, "ab1c2", 1, -1), 3);
  EXPECT_EQ(FindCharSet(digits, "ab1c2", 99, 1), 5); // bounds clamp, backward
  EXPECT_EQ(FindCharSet(digits, "abc", 1, -1), 0);
  EXPECT_EQ(FindCharSet(digits, "", 1, -1), 0);
  std::string s = "a1b22c";
  EXPECT_TRUE(DeleteCharSet(s, digits));
  EXPECT_EQ(s, "abc");
  // The result tells whether something was removed; the first call already took out the digits.
  EXPECT_FALSE(DeleteCharSet(s, digits));
  s = "abcdef";
  // Start and count, not start and end: three characters from position 2.
  KeepRange(s, 2, 3);
  EXPECT_EQ(s, "bcd");
  EXPECT_EQ(RightPart("abcdef", 2), "ef");
  EXPECT_EQ(RightPart("ab", 5), "ab");
}

TEST(ZorStrings, ReplaceAll) {
  struct Case {
    const char* S;
    const char* Find;
    const char* Replace;
    bool Ignore;
    const char* Want;
    bool Changed;
  } cases[] = {
      {"aXa", "a", "aa", false, "aaXaa", true}, // inserted text is not searched again
      {"abcabc", "bc", "", false, "aa", true},
      {"abc", "B", "x", false, "abc", false},
      {"abc", "B", "x", true, "axc", true},
      {"aaa", "aa", "b", false, "ba", true},    // left to right, no overlap
      {"", "a", "b", false, "", false},
  };
  for (const Case& c : cases) {
    std::string s = c.S;
    // Both variants edit the string in place and report whether they replaced something; they
    // differ in whether case matters.
    const bool changed = c.Ignore ? ReplaceAllText(s, c.Find, c.Replace) : ReplaceAllStr(s, c.Find, c.Replace);
    EXPECT_EQ(s, c.Want) << c.S;
    EXPECT_EQ(changed, c.Changed) << c.S;
  }
}

TEST(ZorStrings, SeparatedLists) {
  EXPECT_EQ(ListCount("", '|'), 0);
  EXPECT_EQ(ListCount("a||b", '|'), 3);
  EXPECT_EQ(ListItem("a|b|c", 2, '|'), "b");
  EXPECT_EQ(ListItem("a|b|c", 3, '|'), "c");
  // An index outside 1 to the item count gives an empty string, which looks the same as an empty
  // item; ListCount can tell them apart.
  EXPECT_EQ(ListItem("a|b|c", 4, '|'), "");
  EXPECT_EQ(ListItem("a|b|c", 0, '|'), "");
  EXPECT_TRUE(ListContainsText("one,Two,three", "two", ','));
  // Whole items are compared, so "Twofold" does not match although it begins with the text sought.
  EXPECT_FALSE(ListContainsText("one,Twofold", "two", ','));
  EXPECT_FALSE(ListContainsText("one,two", "", ','));
  struct Case {
    const char* In;
    const char* Want;
  } tidy[] = {
      {"  ,a , b,,", "a,b"},
      {"a,,,b", "a,b"},
      {" \t, ,", ""},
      {"a b , c\td", "a b,c\td"},
      {"x", "x"},
  };
  // Blanks and tabs are trimmed around an item but kept inside it, and empty items vanish along
  // with their separators.
  for (const Case& c : tidy) {
    std::string s = c.In;
    TidyList(s, ',');
    EXPECT_EQ(s, c.Want) << c.In;
  }
}

TEST(ZorStrings, SystemTextsAndBytes) {
  const std::string known = ErrorText(2); // file not found
  EXPECT_FALSE(known.empty());
  EXPECT_EQ(known.find('\n'), std::string::npos);
  EXPECT_EQ(known.find('\r'), std::string::npos);
  // A number without a system message must still be identifiable, so the text has to quote it in
  // hexadecimal.
  const std::string unknown = ErrorText(0x2345678);
  EXPECT_NE(unknown.find("$2345678"), std::string::npos) << unknown;
  // Applying the function twice restores the text; the next check rules out a function that
  // changes nothing.
  EXPECT_EQ(UnscrambleStr(UnscrambleStr("kernel32")), "kernel32");
  EXPECT_NE(UnscrambleStr("kernel32"), "kernel32");
  // The explicit length is needed because a plain literal would end at its first zero byte. With
  // the flag set, a two-byte terminator follows the text.
  EXPECT_EQ(AnsiToWideBytes("ab", false), std::string("a\0b\0", 4));
  EXPECT_EQ(AnsiToWideBytes("\xe9", true), std::string("\xe9\0\0\0", 4));
  const char sep = LocaleDecimalSep();
  EXPECT_NE(sep, 0);
  EXPECT_EQ(SizeStr(1024), std::string("1") + sep + "00 KB");
}

} // namespace
