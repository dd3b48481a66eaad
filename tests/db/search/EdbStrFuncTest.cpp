/*
 * Checks the string comparisons and the LIKE matcher under two locales, 1033 and 1055.
 * InitCollation sets state shared by the whole process, and the Tbl comparisons and MatchLike then
 * work by it, so a test has to call it before comparing anything. The fixture puts the user's
 * default locale back after each test. One table of LIKE cases feeds both the single-byte and the
 * wide matcher, which keeps their rules the same.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/search/EdbStrFunc.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, since the size of a nonzero result carries no
// meaning.
int Sign(int v) { return (v > 0) - (v < 0); }

// Each test sets the locale it needs and leaves the user's default behind.
class Collation : public ::testing::Test {
protected:
  // The collation outlives the test object, so without this the last locale would leak into
  // whatever test runs next.
  void TearDown() override { InitCollation(GetUserDefaultLocaleId()); }
};

// Texts in ascending order; each pair of neighbours is checked both ways.
void ExpectAscending(const std::vector<std::string>& texts) {
  // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    EXPECT_LT(TblStrComp(texts[i].c_str(), texts[i + 1].c_str()), 0) << texts[i] << " < " << texts[i + 1];
    EXPECT_GT(TblStrComp(texts[i + 1].c_str(), texts[i].c_str()), 0) << texts[i + 1] << " > " << texts[i];
  }
}

TEST_F(Collation, Locale1033Order) {
  InitCollation(1033);
  // The leading :: is needed: inside this namespace the plain name Collation means the fixture
  // class, not the function.
  EXPECT_EQ(::Collation().Locale, 1033u);
  // Case decides only between otherwise equal texts: "A" comes before "ab", and "abd" before "B".
  // Plain byte order would put the capitals first.
  ExpectAscending({"", "a", "A", "ab", "abc", "abd", "B", "b c", "bb", "Cat", "dog", "\xE9t\xE9", "zebra"});
  struct {
    const char* A;
    const char* B;
    int Case, NoCase;
  } cases[] = {
      {"abc", "abc", 0, 0},   {"abc", "ABC", -1, 0},  {"Apple", "apple", 1, 0},
      {"abc", "abd", -1, -1}, {"ab", "abc", -1, -1},  {"abc", "abc ", -1, -1},
      {"\xC9", "\xE9", 1, 0}, // E acute and e acute
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(TblStrComp(c.A, c.B)), c.Case) << c.A << " / " << c.B;
    EXPECT_EQ(Sign(TblStrIComp(c.A, c.B)), c.NoCase) << c.A << " / " << c.B;
  }
}

TEST_F(Collation, Locale1055FixedTables) {
  InitCollation(1055);
  const TdbCollation& c = ::Collation();
  // The checks below read the rank tables, so there is no point in going on without them.
  ASSERT_TRUE(c.UseRankTables);
  // The terminator ranks lowest, which makes a text sort before any longer text that starts with
  // it.
  EXPECT_EQ(c.RankTable[0x00], 0);
  EXPECT_EQ(c.RankTable[0x20], 1);
  EXPECT_EQ(c.RankTable[0x01], 2);
  // Going to the rank and back returns each of the 256 codes, so no two codes share a rank.
  for (int code = 0; code < 256; ++code) EXPECT_EQ(c.UnrankTable[c.RankTable[code]], code);
  // Code page 1254: c cedilla E7/C7, g breve F0/D0, dotless i FD, dotted I DD,
  // o umlaut F6/D6, s cedilla FE/DE, u umlaut FC/DC.
  ExpectAscending({"a", "A", "b", "c", "C", "\xE7", "\xC7", "d", "g", "G", "\xF0", "\xD0", "h", "\xFD", "I", "i",
                   "\xDD", "j", "o", "O", "\xF6", "\xD6", "s", "S", "\xFE", "\xDE", "t", "u", "U", "\xFC", "\xDC",
                   "z", "Z"});
  // A literal such as "\xE7" "a" is split because a is a hex digit and would otherwise be read as
  // part of the escape.
  struct {
    const char* A;
    const char* B;
    int NoCase;
  } cases[] = {
      {"I", "\xFD", 0},           // I and dotless i
      {"i", "\xDD", 0},           // i and dotted I
      {"istanbul", "\xDDSTANBUL", 0},
      {"ISPARTA", "\xFDsparta", 0},
      {"I", "i", -1},             // the two i's stay apart
      {"\xE7" "a", "\xC7" "A", 0},
      {"abc", "abc ", -1},        // a trailing blank counts
      {"abc ", "abc", 1},
      {"abc", "ABC", 0},
  };
  for (const auto& t : cases) EXPECT_EQ(Sign(TblStrIComp(t.A, t.B)), t.NoCase) << t.A << " / " << t.B;
  EXPECT_LT(TblStrComp("a", "A"), 0);
  // Within four characters the trailing blank meets the terminator and counts; with a limit of
  // three both texts end at "abc".
  EXPECT_NE(TblStrLIComp("abc", "abc ", 4), 0);
  EXPECT_EQ(TblStrLIComp("abc", "abc ", 3), 0);
}

TEST_F(Collation, LimitedAndAbsentStrings) {
  for (TLocaleId locale : {1033u, 1055u}) {
    InitCollation(locale);
    SCOPED_TRACE(locale);
    EXPECT_EQ(TblStrLComp("abcX", "abcY", 3), 0);
    EXPECT_LT(TblStrLComp("abcX", "abcY", 4), 0);
    // A limit of 0 compares nothing, so even different texts are equal.
    EXPECT_EQ(TblStrLComp("x", "y", 0), 0);
    EXPECT_LT(TblStrLComp("ab", "abc", 3), 0); // the terminator falls within the limit
    EXPECT_EQ(TblStrLIComp("ABcX", "abcY", 3), 0);
    // A null pointer counts as an empty text on either side.
    EXPECT_EQ(TblStrComp(nullptr, ""), 0);
    EXPECT_LT(TblStrComp(nullptr, "a"), 0);
    EXPECT_GT(TblStrIComp("a", nullptr), 0);
  }
}

struct LikeCase {
  const char* Value;
  const char* Pattern;
  bool IgnoreCase;
  bool Match;
};

// A doubled percent sign needs at least one character: "a%%" refuses "a" but takes "ab". The
// backslash is an ordinary character, so the pattern a\% means a, a backslash, then anything. For
// "%ab_" on "abcabd" the matcher must give up the first "abc", which leaves text over, and try
// again at "abd".
const LikeCase kLike[] = {
    {"", "%", false, true},       {"abc", "%", false, true},     {"", "", false, true},
    {"a", "", false, false},      {"", "a", false, false},       {"a", "a%", false, true},
    {"abc", "a%", false, true},   {"ba", "a%", false, false},    {"a", "a%%", false, false}, // kept quirk
    {"ab", "a%%", false, true},   {"b", "%b", false, true},      {"ab", "%b", false, true},
    {"ba", "%b", false, false},   {"a", "_", false, true},       {"", "_", false, false},
    {"ab", "_", false, false},    {"abc", "a_c", false, true},   {"ac", "a_c", false, false},
    {"abc", "AB%", true, true},   {"abc", "AB%", false, false},  {"a", "%a%", false, true},
    {"bab", "%a%", false, true},  {"bbb", "%a%", false, false},  {"", "%%", false, false},
    {"x", "%%", false, true},     {"a%", "a\\%", false, false},  {"a\\", "a\\%", false, true},
    {"a\\z", "a\\%", false, true}, {"abcabd", "%ab_", false, true}, {"abcabe", "%abd", false, false},
    {"Genesis 1:1", "gen%1:_", true, true}, {"Genesis 1:1", "gen%1:_", false, false},
    {"abc", "abcd", false, false}, {"abcd", "abc", false, false},
};

TEST_F(Collation, MatchLikeSingleByte) {
  for (TLocaleId locale : {1033u, 1055u}) {
    InitCollation(locale);
    for (const LikeCase& c : kLike)
      EXPECT_EQ(MatchLike(c.Value, c.Pattern, c.IgnoreCase), c.Match)
          << locale << ": '" << c.Value << "' like '" << c.Pattern << "' case " << c.IgnoreCase;
  }
  InitCollation(1055);
  EXPECT_TRUE(MatchLike("\xFDsmail", "I%", true)); // dotless i is the small I
  EXPECT_FALSE(MatchLike("ismail", "I%", true));
}

TEST_F(Collation, MatchLikeWide) {
  InitCollation(1033);
  for (const LikeCase& c : kLike) {
    const std::string v = c.Value, p = c.Pattern;
    // Widening byte by byte is right here because the table holds ASCII alone.
    const std::wstring wv(v.begin(), v.end()), wp(p.begin(), p.end());
    EXPECT_EQ(MatchLikeW(wv.c_str(), wp.c_str(), c.IgnoreCase), c.Match)
        << "'" << c.Value << "' like '" << c.Pattern << "' case " << c.IgnoreCase;
  }
  EXPECT_TRUE(MatchLikeW(L"\x0393\x03B5\x03BD", L"\x03B3%", true)); // Greek capital and small gamma
  EXPECT_FALSE(MatchLikeW(L"\x0393\x03B5\x03BD", L"\x03B3%", false));
  EXPECT_TRUE(MatchLikeW(L"\x00C4rger", L"\x00E4_ger", true));
}

TEST_F(Collation, LikeWithManyPercentSignsStaysFast) {
  InitCollation(1033);
  // The pattern needs a final b that the value lacks. A matcher that went back to each earlier
  // percent sign would try the placements of eight letters among 3000, and the test would not
  // finish in practice.
  const std::string value(3000, 'a');
  EXPECT_FALSE(MatchLike(value.c_str(), "%a%a%a%a%a%a%a%a%b", false));
  EXPECT_TRUE(MatchLike(value.c_str(), "%a%a%a%a%a%a%a%a%", false));
}

} // namespace
