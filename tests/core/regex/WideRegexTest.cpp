// TWideRegex: compile errors, matching, the search loop and its limits.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "core/regex/WideRegex.h"

namespace {

struct TMatch {
  int Start, Length;
};

// Whole match of expression in input; {-1, -1} when nothing matches.
TMatch Find(const std::wstring& expression, const std::wstring& input) {
  TWideRegex re;
  re.SetExpression(expression);
  if (!re.Exec(input)) return {-1, -1};
  return {re.MatchStart(0), re.MatchLength(0)};
}

// The compile error of expression: its code, position and message.
EWideRegex CompileError(const std::wstring& expression) {
  TWideRegex re;
  re.SetExpression(expression);
  try {
    re.Exec(L"x");
  } catch (const EWideRegex& e) {
    return e;
  }
  return EWideRegex("no error", 0, -1);
}

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

TEST(WideRegexCompile, ErrorsGiveCodeAndPosition) {
  const struct {
    const wchar_t* expression;
    int code, position;
  } cases[] = {
      {L"a[bc", 113, 4},                      // set without "]": stopped at the end
      {L"*a", 115, 1},                        // quantifier where an atom is due
      {L"a|+", 115, 3},
      {L"a**", 107, 2},                       // quantifier after a quantifier
      {L"a+?+", 107, 3},                      // a lazy "?" is part of the first one
      {L"a{2}{3}", 107, 4},
      {L"^*", 106, 1},                        // "^" has no width
      {L"^{", 106, 1},                        // tested before the braces are read
      {L"(?i)+", 106, 4},
      {L"\\b+", 106, 2},
      {L"(a*)*", 106, 4},                     // a group that can be empty
      {L"(a|)+", 106, 4},
      {L"(a{0,3})*", 106, 8},                 // braces that may repeat 0 times
      {L"a{3,2}", 124, 5},
      {L"a{123456789}", 122, 11},             // nine digits
      {L"a{1,123456789}", 122, 13},
      {L"(a", 103, 2},
      {L"((a)", 103, 4},
      {L"a)", 104, 1},
      {L"\\x", 111, 2},
      {L"\\x4", 111, 3},                      // one digit only
      {L"\\x{41", 111, 5},                    // no closing "}"
      {L"\\x{12345}", 112, 7},                // a fifth digit
      {L"\\xg1", 108, 2},
      {L"\\x{4g}", 108, 4},
      {L"[\\xZ]", 108, 3},
      {L"[z-a]", 109, 3},
      {L"[a\\", 110, 3},
      {L"[a-\\", 110, 4},
      {L"a\\", 116, 2},
      {L"(?#abc", 125, 6},
      {L"(?q)", 127, 3},
      {L"(?i", 127, 3},
      {L"(?i-z)", 127, 5},
      {L"(?-r)[\u0430-\u042f]", 109, 8},      // а-Я is a range only with r on
  };
  for (const auto& c : cases) {
    const EWideRegex e = CompileError(c.expression);
    EXPECT_EQ(c.code, e.ErrorNumber()) << Narrow(c.expression);
    EXPECT_EQ(c.position, e.ErrorPosition()) << Narrow(c.expression);
  }
}

TEST(WideRegexCompile, MessagesEndWithThePosition) {
  const struct {
    const wchar_t* expression;
    const char* message;
  } cases[] = {
      {L"a[bc", "TWideRegex(comp): Unmatched [] (pos 4)"},
      {L"*", "TWideRegex(comp): ?+*{ Follows Nothing (pos 1)"},
      {L"a**", "TWideRegex(comp): Nested *?+ (pos 2)"},
      {L"^+", "TWideRegex(comp): *+ Operand Could Be Empty (pos 1)"},
      {L"\\xq0", "TWideRegex(comp): Bad Hex Digit (pos 2)"},
      {L"[b-a]", "TWideRegex(comp): Invalid [] Range (pos 3)"},
      {L"[\\", "TWideRegex(comp): Parse Atom Trailing \\ (pos 2)"},
      {L"\\x", "TWideRegex(comp): No Hex Code After \\x (pos 2)"},
      {L"\\x{10000}", "TWideRegex(comp): Hex Code After \\x Is Too Big (pos 7)"},
      {L"\\", "TWideRegex(comp): Trailing \\ (pos 1)"},
      {L"a{999999999}", "TWideRegex(comp): BRACES Argument Too Big (pos 11)"},
      {L"a{2,1}", "TWideRegex(comp): BRACE Min Param Greater then Max (pos 5)"},
      {L"(?#", "TWideRegex(comp): Unclosed (?#Comment) (pos 3)"},
      {L"(?k)", "TWideRegex(comp): Urecognized Modifier (pos 3)"},
      {L"(", "TWideRegex(comp): ParseReg Unmatched () (pos 1)"},
      {L")", "TWideRegex(comp): ParseReg Unmatched () (pos 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, CompileError(c.expression).Message()) << c.message;
}

TEST(WideRegexCompile, FourteenGroupsCompileAndAFifteenthFails) {
  std::wstring fourteen, text;
  for (int i = 0; i < 14; ++i) {
    fourteen += L"(" + std::wstring(1, wchar_t(L'a' + i)) + L")";
    text += wchar_t(L'a' + i);
  }
  TWideRegex re;
  re.SetExpression(fourteen);
  ASSERT_TRUE(re.Exec(L"-" + text));
  EXPECT_EQ(15, re.MatchStart(14));
  EXPECT_EQ(1, re.MatchLength(14));
  EXPECT_EQ(-1, re.MatchStart(15));
  EXPECT_EQ(-1, re.MatchLength(-1));

  const EWideRegex e = CompileError(fourteen + L"(o)");
  EXPECT_EQ(102, e.ErrorNumber());
  EXPECT_EQ(43, e.ErrorPosition()); // just after the fifteenth "("
  EXPECT_EQ("TWideRegex(comp): ParseReg Too Many () (pos 43)", e.Message());
}

TEST(WideRegexCompile, ErrorLeavesNoProgramAndTheNextExpressionWorks) {
  TWideRegex re;
  re.SetExpression(L"a[");
  EXPECT_THROW(re.Exec(L"a"), EWideRegex);
  EXPECT_THROW(re.Exec(L"a"), EWideRegex); // still not compiled, fails again
  re.SetExpression(L"a");
  EXPECT_TRUE(re.Exec(L"a"));
}

struct TMatchCase {
  const wchar_t* expression;
  const wchar_t* input;
  int start, length; // -1 -1: no match
};

void CheckMatches(const TMatchCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const TMatchCase& c = cases[i];
    const TMatch m = Find(c.expression, c.input);
    EXPECT_EQ(c.start, m.Start) << Narrow(c.expression) << " on " << Narrow(c.input);
    EXPECT_EQ(c.length, m.Length) << Narrow(c.expression) << " on " << Narrow(c.input);
  }
}

TEST(WideRegexMatch, LiteralsAndEscapes) {
  const TMatchCase cases[] = {
      {L"abc", L"xxabcxx", 3, 3},
      {L"abc", L"ab", -1, -1},
      {L"b", L"abc", 2, 1},
      {L"a]}", L"-a]}", 2, 3},               // "]" and "}" stand for themselves
      {L"a\\.b", L"axb a.b", 5, 3},
      {L"\\t", L"a\tb", 2, 1},
      {L"\\x41", L"zA", 2, 1},
      {L"\\x{41}", L"zA", 2, 1},
      {L"\\x{2028}", L"a\u2028", 2, 1},
      {L"\\x{}", L"abc", -1, -1},            // the character 0 never matches
      {L"\\0", L"a0", 2, 1},                 // \0 is the digit
      {L"\\e", L"a\x1b", 2, 1},
      {L"a{", L"xa{", 2, 2},                 // a lone "{" is text
      {L"a{x}", L"a{x}", 1, 4},
      {L"a{,2}", L"a{,2}", 1, 5},
      {L"a{1", L"a{1", 1, 3},
      {L"{2}", L"x{2}", 2, 3},
      {L"(?#note)ab", L"xab", 2, 2},
      {L"(?x) a b # comment", L"xab", 2, 2},
      {L"(?x)a\\ b", L"a b", 1, 3},
      {L"(?x)a#c\nb", L"ab", 1, 2},
      {L"(?x)[ ]", L"ab c", 3, 1},           // sets ignore x
  };
  CheckMatches(cases, std::size(cases));
}

TEST(WideRegexMatch, ClassesAndSets) {
  const TMatchCase cases[] = {
      {L"\\d+", L"ab123c", 3, 3},
      {L"\\D", L"12a", 3, 1},
      {L"\\w+", L"  foo_1 ", 3, 5},
      {L"\\W", L"ab c", 3, 1},
      {L"\\s", L"ab\tc", 3, 1},
      {L"\\S+", L"  xy ", 3, 2},
      {L"[a-c]+", L"xxbcaz", 3, 3},
      {L"[^a-c]", L"abcd", 4, 1},
      {L"[]a]+", L"x]a]", 2, 3},             // "]" first is a member
      {L"[^]]", L"]x", 2, 1},
      {L"[a-c-e]+", L"zd-eab", 3, 4},        // after a range "-" is a member
      {L"[-a]+", L"x-a-", 2, 3},
      {L"[a-]+", L"xa-", 2, 2},
      {L"[a-\\d]+", L"x-5a", 2, 3},          // a range ending in \d: a, "-", digits
      {L"[\\w]+", L"  ab1 ", 3, 3},
      {L"[\\s]", L"a b", 2, 1},
      {L"[\\D]", L"1D", 2, 1},               // \D in a set is the letter D
      {L"[\\]]", L"a]", 2, 1},
      {L"[\\x41-\\x43]+", L"xABCD", 2, 3},
      {L"[\\x00-\\x7F]+", L"\u00e9abc\u00e9", 2, 3}, // member 0 does not end the set
      {L"[^\\x00-\\x7F]", L"abc\u00e9", 4, 1},
      {L"[\\x{0}a]", L"ba", 2, 1},
      {L"[\u0430-\u044f]+", L"\u0451\u0436", 1, 2}, // а-я takes in ё with r on
      {L"(?-r)[\u0430-\u044f]+", L"\u0451\u0436", 2, 1},
      {L"[\u0410-\u042f]", L"\u0401", 1, 1},
      {L"[\u0430-\u042f]+", L"\u0401\u0451\u0416", 1, 3},
      {L"a.b", L"a\nb", 1, 3},               // s is on by default
      {L"(?-s)a.b", L"a\nb", -1, -1},
      {L"(?-s)a.+", L"ab\r\ncd", 1, 2},
      {L"(?-s).", L"\u2028x", 2, 1},
  };
  CheckMatches(cases, std::size(cases));
}

TEST(WideRegexMatch, AnchorsAndBoundaries) {
  const TMatchCase cases[] = {
      {L"^ab", L"ab", 1, 2},
      {L"^b", L"ab", -1, -1},
      {L"b$", L"ab", 2, 1},
      {L"a$", L"ab", -1, -1},
      {L"^b", L"a\nb", -1, -1},              // m off: input ends only
      {L"\\Aab", L"ab", 1, 2},
      {L"ab\\Z", L"xab", 2, 2},
      {L"(?m)\\Ab", L"a\nb", -1, -1},
      {L"\\bfoo\\b", L"a foo b", 3, 3},
      {L"\\bfoo\\b", L"afoo", -1, -1},
      {L"\\Boo", L"foo", 2, 2},
      {L"o\\b", L"foo", 3, 1},
      {L"^$", L"", 1, 0},
  };
  CheckMatches(cases, std::size(cases));
}

TEST(WideRegexMatch, AlternationAndGroups) {
  const TMatchCase cases[] = {
      {L"cat|dog", L"hotdog", 4, 3},
      {L"a|ab", L"ab", 1, 1},                // the first alternative wins
      {L"(a|ab)c", L"abc", 1, 3},
      {L"x(|a)y", L"xay", 1, 3},
      {L"x(|a)y", L"xy", 1, 2},
      {L"(a|b){3}", L"abba", 1, 3},
      {L"a(b|c|d)e", L"xade", 2, 3},
      {L"|a", L"a", 1, 0},
  };
  CheckMatches(cases, std::size(cases));

  const struct {
    const wchar_t* expression;
    const wchar_t* input;
    int group, start, length;
  } groups[] = {
      {L"(a)(b)?c", L"ac", 1, 1, 1},
      {L"(a)(b)?c", L"ac", 2, -1, -1},       // took no part in the match
      {L"((a)b)", L"xab", 1, 2, 2},
      {L"((a)b)", L"xab", 2, 2, 1},
      {L"(a)|(b)", L"b", 1, -1, -1},
      {L"(a)|(b)", L"b", 2, 1, 1},
      {L"(\\w+)\\s(\\w+)", L"hello world", 2, 7, 5},
      {L"(ab)*c", L"ababc", 1, 3, 2},        // the last iteration
      {L"(a|b)+", L"ab", 1, 2, 1},
      {L"(a)*x", L"x", 1, -1, -1},
  };
  for (const auto& g : groups) {
    TWideRegex re;
    re.SetExpression(g.expression);
    ASSERT_TRUE(re.Exec(g.input)) << Narrow(g.expression);
    EXPECT_EQ(g.start, re.MatchStart(g.group)) << Narrow(g.expression) << " group " << g.group;
    EXPECT_EQ(g.length, re.MatchLength(g.group)) << Narrow(g.expression) << " group " << g.group;
  }
}

TEST(WideRegexMatch, RepetitionGreedyAndLazy) {
  const TMatchCase cases[] = {
      {L"a*", L"aaa", 1, 3},
      {L"a*", L"baa", 1, 0},
      {L"a+", L"baa", 2, 2},
      {L"a?b", L"ab", 1, 2},
      {L"a?b", L"b", 1, 1},
      {L"a{2}", L"aaa", 1, 2},
      {L"a{2,}", L"aaaa", 1, 4},
      {L"a{1,2}", L"aaa", 1, 2},
      {L"a{0}b", L"ab", 2, 1},
      {L"a{3}", L"aa", -1, -1},
      {L"abc*", L"abccc", 1, 5},             // the quantifier takes one character
      {L"abc*", L"ab", 1, 2},
      {L"a.*c", L"abcbc", 1, 5},
      {L"a.*?c", L"abcbc", 1, 3},
      {L"a+?", L"aaa", 1, 1},
      {L"a*?b", L"aab", 1, 3},
      {L"a{2,3}?", L"aaaa", 1, 2},
      {L"a??b", L"ab", 1, 2},
      {L"<.+?>", L"<a><b>", 1, 3},
      {L"<.+>", L"<a><b>", 1, 6},
      {L"(?-g)a+", L"aaa", 1, 1},            // g off: every quantifier is lazy
      {L"(?-g)a+?", L"aaa", 1, 1},
      {L"(?-g)(ab)+", L"abab", 1, 2},
      {L"(ab)*c", L"ababc", 1, 5},
      {L"(ab)+", L"xababy", 2, 4},
      {L"(ab)+?", L"abab", 1, 2},
      {L"(ab)*?c", L"ababc", 1, 5},
      {L"x(ab)*?y", L"xababy", 1, 6},
      {L"(ab){2}", L"ababab", 1, 4},
      {L"(ab){2,}", L"abababx", 1, 6},
      {L"(ab){1,2}?", L"abab", 1, 2},
      {L"(ab){2,3}?c", L"abababc", 1, 7},
      {L"(ab)?c", L"abc", 1, 3},
      {L"(ab)?c", L"c", 1, 1},
      {L"(ab)??c", L"abc", 1, 3},
      {L"((ab){2}c){2}", L"ababcababc", 1, 10},
      {L"((a){1,2}b){2}", L"aabab", 1, 5},
      {L"((a){1,2}b){2}x", L"aababx", 1, 6},
      {L"(a{1,2}b|ab){2}c", L"aababc", 1, 6},
      {L"(a|ab)(c|bcd)(d*)", L"abcd", 1, 4},
      {L"(.)+a", L"bcaxa", 1, 5},
      {L"(\\d+){2}", L"12", 1, 2},           // the loop gives back to finish
  };
  CheckMatches(cases, std::size(cases));
}

TEST(WideRegexMatch, BackReferences) {
  const TMatchCase cases[] = {
      {L"(a+)b\\1", L"aabaa", 1, 5},
      {L"(a+)b\\1", L"aaba", 2, 3},
      {L"(\\w)\\1", L"abccd", 3, 2},
      {L"(ab)\\1*", L"ababab", 1, 6},        // copies are two characters long
      {L"(ab)\\1*?x", L"ababx", 1, 5},
      {L"(ab)\\1{2}", L"abababab", 1, 6},
      {L"(x*)\\1*y", L"y", 1, 1},            // copies of an empty group
      {L"(x*)\\1+y", L"y", 1, 1},
      {L"(a)\\1", L"aA", -1, -1},
      {L"(?i)(a)\\1", L"aA", 1, 2},
      {L"(a)|\\1b", L"b", -1, -1},           // a group with no match matches nothing
  };
  CheckMatches(cases, std::size(cases));
}

TEST(WideRegexMatch, CaseFoldingIsAsciiOnly) {
  const TMatchCase cases[] = {
      {L"(?i)abc", L"xABC", 2, 3},
      {L"(?i)ABC", L"xabc", 2, 3},
      {L"(?i)[a-c]+", L"ABC", 1, 3},
      {L"(?i)[^a]", L"Ab", 2, 1},
      {L"(?i)a+", L"aAa", 1, 3},
      {L"(?i)\u03b1", L"\u0391", -1, -1},    // Greek letters of different case
      {L"(?i)\u00e9", L"\u00c9", -1, -1},
      {L"(?i)\u0436", L"\u0416", -1, -1},
      {L"(?i)[\u0430-\u044f]", L"\u0416", -1, -1},
      {L"(a(?i)b)c", L"aBc", 1, 3},          // lasts to the end of its group
      {L"(a(?i)b)c", L"aBC", -1, -1},
      {L"a(?i)b", L"aB", 1, 2},
      {L"(?i)a(?-i)b", L"Ab", 1, 2},
      {L"(?i)a(?-i)b", L"AB", -1, -1},
      {L"(?i)[[]", L"[", 1, 1},
      {L"(?i)@", L"`", -1, -1},              // only letters fold
  };
  CheckMatches(cases, std::size(cases));

  TWideRegex re;
  re.SetExpression(L"\u03b1");
  re.SetCaseInverter([](wchar_t c) { return c == 0x391 ? wchar_t(0x3b1) : c == 0x3b1 ? wchar_t(0x391) : c; });
  re.SwitchModifier(rmI, true);
  EXPECT_TRUE(re.Exec(L"\u0391"));
}

TEST(WideRegexMatch, MultiLineUsesRealLineSeparators) {
  const TMatchCase cases[] = {
      {L"(?m)^b", L"a\nb", 3, 1},
      {L"(?m)a$", L"a\r\nb", 1, 1},
      {L"(?m)^b", L"a\r\nb", 4, 1},
      {L"(?m)\\r$", L"a\r\nb", -1, -1},      // not between CR and LF
      {L"(?m)^\\n", L"a\r\nb", -1, -1},
      {L"(?m)a$", L"a\rb", 1, 1},
      {L"(?m)^b", L"a\vb", 3, 1},
      {L"(?m)^b", L"a\fb", 3, 1},
      {L"(?m)a$", L"a\u0085b", 1, 1},
      {L"(?m)^b", L"a\u2028b", 3, 1},
      {L"(?m)^b", L"a\u2029b", 3, 1},
      {L"(?m)a$", L"a(b", -1, -1},           // parentheses and the ellipsis are text
      {L"(?m)^b", L"(b", -1, -1},
      {L"(?m)^b", L")b", -1, -1},
      {L"(?m)a$", L"a\u2026", -1, -1},
      {L"(?m)^x.*?$", L"ab\nx(1)\ncd", 4, 4},
  };
  CheckMatches(cases, std::size(cases));
}

TEST(WideRegexMatch, PairedSeparatorCanBeRemoved) {
  TWideRegex re;
  EXPECT_EQ(L"\r\n", re.LinePairedSeparator());
  re.SetExpression(L"(?m)\\r$");
  EXPECT_FALSE(re.Exec(L"a\r\nb"));
  re.SetLinePairedSeparator(L"");
  EXPECT_EQ(L"", re.LinePairedSeparator());
  ASSERT_TRUE(re.Exec(L"a\r\nb")); // now LF alone ends the line
  EXPECT_EQ(2, re.MatchStart(0));

  re.SetLinePairedSeparator(L"<>");
  re.SetLineBreakSet(L"");
  re.SetExpression(L"(?m)^b");
  ASSERT_TRUE(re.Exec(L"a<>b"));
  EXPECT_EQ(4, re.MatchStart(0));
  EXPECT_FALSE(re.Exec(L"a\nb"));

  for (const wchar_t* bad : {L"aa", L"a", L"abc"}) {
    try {
      re.SetLinePairedSeparator(bad);
      FAIL() << Narrow(bad);
    } catch (const EWideRegex& e) {
      EXPECT_EQ(128, e.ErrorNumber());
      EXPECT_EQ(0, e.ErrorPosition());
      EXPECT_EQ("TWideRegex(comp): LinePairedSeparator must countain two different chars or no chars at all (pos 0)",
                e.Message());
    }
  }
  EXPECT_EQ(L"<>", re.LinePairedSeparator()); // a refused value changes nothing
}

TEST(WideRegexMatch, HintsDoNotChangeResults) {
  const TMatchCase cases[] = {
      {L".*foo", L"xxfoo", 1, 5},            // required literal present
      {L".*foo", L"xxfo", -1, -1},           // and absent
      {L"a*foo|x", L"x", 1, 1},              // two alternatives: no hints
      {L"fo+", L"xfoo", 2, 3},               // first character
      {L"^a", L"ba", -1, -1},                // anchored
      {L"x*(foo)", L"xxfoo", 1, 5},
      {L"(?i)x*FOO", L"xxfoo", 1, 5},        // a caseless literal is no hint
  };
  CheckMatches(cases, std::size(cases));
}

TEST(WideRegexExec, ExecNextWalksEveryMatch) {
  TWideRegex re;
  re.SetExpression(L"\\w+");
  ASSERT_TRUE(re.Exec(L"one two  three"));
  std::vector<std::pair<int, int>> hits;
  do hits.emplace_back(re.MatchStart(0), re.MatchLength(0));
  while (re.ExecNext());
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 3}, {5, 3}, {10, 5}}), hits);
  EXPECT_THROW(re.ExecNext(), EWideRegex); // the failed search cleared match 0
}

TEST(WideRegexExec, EmptyMatchesAdvance) {
  TWideRegex re;
  re.SetExpression(L"x*");
  ASSERT_TRUE(re.Exec(L"abc"));
  std::vector<int> starts;
  do {
    EXPECT_EQ(0, re.MatchLength(0));
    starts.push_back(re.MatchStart(0));
  } while (re.ExecNext());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), starts);

  EXPECT_TRUE(re.ExecPos(4)); // length + 1: the empty string at the end
  EXPECT_EQ(4, re.MatchStart(0));
  EXPECT_FALSE(re.ExecPos(5));
  EXPECT_EQ(-1, re.MatchStart(0));
}

TEST(WideRegexExec, StartOfInputIsNotTheOffset) {
  TWideRegex re;
  re.SetExpression(L"^b");
  re.SetInputString(L"ab");
  EXPECT_FALSE(re.ExecPos(2));
  re.SetExpression(L"b");
  EXPECT_TRUE(re.ExecPos(2));
  EXPECT_FALSE(re.ExecPos(3));
}

TEST(WideRegexExec, NulEndsExpressionAndInput) {
  TWideRegex re;
  re.SetExpression(std::wstring(L"ab\0c", 4));
  EXPECT_EQ(L"ab", re.Expression());
  EXPECT_TRUE(re.Exec(std::wstring(L"xab\0c", 5)));
  EXPECT_EQ(L"xab", re.InputString());
  re.SetExpression(L"c");
  EXPECT_FALSE(re.Exec(std::wstring(L"ab\0c", 4)));
}

TEST(WideRegexExec, ErrorsOutsideCompilation) {
  const auto code = [](auto&& action) {
    try {
      action();
    } catch (const EWideRegex& e) {
      EXPECT_EQ(0, e.ErrorPosition());
      return e.ErrorNumber();
    }
    return 0;
  };
  TWideRegex re;
  re.SetExpression(L"a");
  EXPECT_EQ(1005, code([&] { re.ExecPos(1); }));         // no input
  TWideRegex empty;
  EXPECT_EQ(1003, code([&] { empty.Exec(L"a"); }));      // no expression
  re.SetInputString(L"abc");
  EXPECT_EQ(1006, code([&] { re.ExecPos(0); }));
  EXPECT_EQ(1007, code([&] { re.ExecNext(); }));         // no match yet
  EXPECT_FALSE(re.Exec(L"xyz"));
  EXPECT_EQ(1007, code([&] { re.ExecNext(); }));         // after a failed search
  EXPECT_EQ(1013, code([&] { re.SwitchModifier(7, true); }));
  EXPECT_EQ(1013, code([&] { re.SwitchModifier(0, true); }));
  re.SetExpression(L"");
  EXPECT_EQ(1003, code([&] { re.Exec(L"a"); }));

  try {
    re.SwitchModifier(9, false);
  } catch (const EWideRegex& e) {
    EXPECT_EQ("Unknown error", e.Message());
  }
  try {
    TWideRegex other;
    other.SetExpression(L"a");
    other.ExecPos(1);
  } catch (const EWideRegex& e) {
    EXPECT_EQ("TWideRegex(exec): No Input String Specified", e.Message());
  }
}

TEST(WideRegexExec, ErrorTexts) {
  const TWideRegex re;
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "No errors"},
      {100, "TWideRegex(comp): Null Argument"},
      {101, "TWideRegex(comp): Regexp Too Big"},
      {104, "TWideRegex(comp): ParseReg Unmatched ()"},
      {105, "TWideRegex(comp): ParseReg Junk On End"},
      {114, "TWideRegex(comp): Internal Urp"},
      {119, "TWideRegex(comp): RarseAtom Internal Disaster"},
      {1000, "TWideRegex(exec): RegRepeat Called Inappropriately"},
      {1001, "TWideRegex(exec): MatchPrim Memory Corruption"},
      {1002, "TWideRegex(exec): MatchPrim Corrupted Pointers"},
      {1003, "TWideRegex(exec): Not Assigned Expression Property"},
      {1004, "TWideRegex(exec): Corrupted Program"},
      {1006, "TWideRegex(exec): Offset Must Be Greater Then 0"},
      {1007, "TWideRegex(exec): ExecNext Without Exec[Pos]"},
      {1008, "TWideRegex(exec): GetInputString Without InputString"},
      {1011, "TWideRegex(dump): Corrupted Opcode"},
      {1013, "Unknown error"},
      {1014, "TWideRegex(exec): Loop Stack Exceeded"},
      {1015, "TWideRegex(exec): Loop Without LoopEntry !"},
      {2000, "TWideRegex(misc): Bad p-code imported"},
      {999, "Unknown error"},
      {-1, "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, re.ErrorText(c.code)) << c.code;
}

TEST(WideRegexExec, ProgramIsKeptOrRebuiltAsTheSettingsChange) {
  TWideRegex re;
  re.SetExpression(L"abc");
  EXPECT_FALSE(re.Exec(L"ABC"));
  re.SwitchModifier(rmI, true); // recompiles before the next search
  EXPECT_TRUE(re.Modifier(rmI));
  EXPECT_TRUE(re.Exec(L"ABC"));
  re.SetExpression(L"abc"); // the same text keeps the program
  EXPECT_TRUE(re.Exec(L"ABC"));
  re.SwitchModifier(rmI, false);
  EXPECT_FALSE(re.Exec(L"ABC"));

  re.SetExpression(L"[\\w]+");
  re.SetWordSet(L"xyz");
  ASSERT_TRUE(re.Exec(L"abxyzc"));
  EXPECT_EQ(3, re.MatchStart(0));
  EXPECT_EQ(3, re.MatchLength(0));
}

TEST(WideRegexExec, ElevenNestedCountedLoopsAreRefused) {
  // A complex piece in braces opens a counted loop; nest them n deep.
  const auto nested = [](int n) {
    std::wstring e = L"a";
    for (int i = 0; i < n; ++i) e = L"(" + e + L"b){1,2}";
    return e;
  };
  TWideRegex re;
  re.SetExpression(nested(10));
  EXPECT_TRUE(re.Exec(L"a" + std::wstring(10, L'b')));
  re.SetExpression(nested(11));
  try {
    re.Exec(L"a" + std::wstring(11, L'b'));
    FAIL();
  } catch (const EWideRegex& e) {
    EXPECT_EQ(1014, e.ErrorNumber());
    EXPECT_EQ("TWideRegex(exec): Loop Stack Exceeded", e.Message());
  }
}

// Deep or explosive backtracking ends in an error, never a stack overflow or
// an endless search; a later search on the same engine works.
TEST(WideRegexLimits, DeepRecursionRaisesInsteadOfOverflowing) {
  TWideRegex re;
  re.SetExpression(L"(ab)*c");
  std::wstring text;
  for (int i = 0; i < 10000; ++i) text += L"ab";
  try {
    re.Exec(text + L"c");
    FAIL();
  } catch (const EWideRegex& e) {
    EXPECT_EQ(1016, e.ErrorNumber());
    EXPECT_EQ("TWideRegex(exec): Expression Nests Too Deeply For This Input", e.Message());
  }
  EXPECT_TRUE(re.Exec(L"ababc"));
  EXPECT_EQ(5, re.MatchLength(0));
  // A shorter text of the same kind stays within the bound.
  EXPECT_TRUE(re.Exec(std::wstring(text, 0, 1000) + L"c"));
  EXPECT_EQ(1001, re.MatchLength(0));
}

TEST(WideRegexLimits, ExplosiveBacktrackingRaisesInsteadOfHanging) {
  const struct {
    const wchar_t* expression;
    std::wstring input;
  } cases[] = {
      // The required last character is there, so the hints cannot skip the work.
      {L"(a+)+b", std::wstring(40, L'a') + L"cb"},
      {L"(a|aa)+c", std::wstring(60, L'a') + L"bc"},
      {L"(.*a){12}x", std::wstring(200, L'a') + L"bx"},
      {L"(\\w*a){12}x", std::wstring(200, L'a') + L"bx"},
  };
  for (const auto& c : cases) {
    TWideRegex re;
    re.SetExpression(c.expression);
    try {
      re.Exec(c.input);
      FAIL() << Narrow(c.expression);
    } catch (const EWideRegex& e) {
      EXPECT_EQ(1017, e.ErrorNumber()) << Narrow(c.expression);
    }
  }
}

TEST(WideRegexLimits, LongInputsWithSimpleRepetitionsAreFine) {
  // Counted by the tight loop, not by recursion.
  TWideRegex re;
  re.SetExpression(L"a*b");
  const std::wstring text = std::wstring(200000, L'a') + L"b";
  ASSERT_TRUE(re.Exec(text));
  EXPECT_EQ(200001, re.MatchLength(0));
  re.SetExpression(L"(?-s)x.*y");
  EXPECT_FALSE(re.Exec(L"x" + std::wstring(200000, L'z')));
}

// Random expressions of the syntax that ECMAScript shares with ours, matched
// against std::wregex as an independent reference: the same backtracking
// order (leftmost alternative, greedy or lazy counts) must find the same
// whole match.
std::wstring RandomExpression(std::mt19937& rng, int depth) {
  const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  std::wstring e;
  const int pieces = 1 + pick(3);
  for (int i = 0; i < pieces; ++i) {
    std::wstring atom;
    switch (depth > 0 ? pick(7) : pick(5)) {
    case 0: atom = std::wstring(1, L"abc"[pick(3)]); break;
    case 1: atom = L"[ab]"; break;
    case 2: atom = L"[^a]"; break;
    case 3: atom = L"."; break;
    case 4: atom = std::wstring(1, L"ab"[pick(2)]); break;
    default: {
      atom = L"(" + RandomExpression(rng, depth - 1);
      if (pick(3) == 0) atom += L"|" + RandomExpression(rng, depth - 1);
      atom += L")";
      break;
    }
    }
    static const wchar_t* const quantifiers[] = {L"", L"", L"*", L"+", L"?", L"{2}", L"{1,3}", L"{0,2}", L"{2,}"};
    std::wstring q = quantifiers[pick(9)];
    if (!q.empty() && pick(3) == 0) q += L"?";
    e += atom + q;
  }
  if (pick(6) == 0) e = L"^" + e;
  if (pick(6) == 0) e += L"$";
  return e;
}

TEST(WideRegexModel, AgreesWithAnIndependentMatcher) {
  std::mt19937 rng(20261212);
  int compared = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::wstring expression = RandomExpression(rng, 2);
    // A quarter caseless, over text with both cases of the letters.
    const bool caseless = rng() % 4 == 0;
    std::wstring input;
    for (int n = int(rng() % 10); n > 0; --n) input += (caseless ? L"abcAB" : L"abc")[rng() % (caseless ? 5 : 3)];
    TWideRegex re;
    re.SetExpression(expression);
    re.SwitchModifier(rmI, caseless);
    bool found;
    try {
      found = re.Exec(input);
    } catch (const EWideRegex& e) {
      // Only a repeated piece that can match nothing is refused.
      EXPECT_EQ(106, e.ErrorNumber()) << Narrow(expression);
      continue;
    }
    std::wsmatch m;
    const auto flags = caseless ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript;
    const bool expected = std::regex_search(input, m, std::wregex(expression, flags));
    ASSERT_EQ(expected, found) << Narrow(expression) << " on " << Narrow(input) << (caseless ? " caseless" : "");
    if (found) {
      EXPECT_EQ(int(m.position(0)) + 1, re.MatchStart(0)) << Narrow(expression) << " on " << Narrow(input);
      EXPECT_EQ(int(m.length(0)), re.MatchLength(0)) << Narrow(expression) << " on " << Narrow(input);
    }
    ++compared;
  }
  EXPECT_GT(compared, 1500);
}

// The texts every match holds one of: the longest run of characters each
// match takes in turn, classes of a few letters spelt out, a-z for A-Z.
TEST(WideRegexRequired, TextsOfTheLongestRunOfEachAlternative) {
  const struct {
    const wchar_t* Expression;
    std::vector<std::wstring> Texts;
  } cases[] = {
      {L"gr[ae]ce", {L"grace", L"grece"}},
      {L"GR[AE]CE", {L"grace", L"grece"}},
      {L"[Aa]pple", {L"apple"}},                         // one letter in either case
      {L"faith|hope", {L"faith", L"hope"}},
      {L"faith|h.pe|faith", {L"faith", L"pe"}},          // the same text once
      {L"abc*d", {L"ab"}},                               // a repeat ends a run
      {L"colou?r", {L"colo"}},
      {L"a{3}bb", {L"bb"}},
      {L"x(ab|cd)yz", {L"yz"}},                          // a group's alternatives are not read
      {L"(abc)d", {L"d"}},
      {L"\\bthe\\b", {L"the"}},                      // assertions take no character
      {L"^and$", {L"and"}},
      {L"(?i)lord\\W+god", {L"lord"}},
      {L"[a-z]+ing", {L"ing"}},
      {L"[a-z]x", {L"x"}},                               // a class of many letters ends a run
      {L"[abcd][ef]q", {L"aeq", L"afq", L"beq", L"bfq", L"ceq", L"cfq", L"deq", L"dfq"}},
      {L"[abcd][efgh][ij]", {L"ae", L"af", L"ag", L"ah", L"be", L"bf", L"bg", L"bh", L"ce", L"cf", L"cg", L"ch",
                             L"de", L"df", L"dg", L"dh"}}, // at most sixteen
      {L"\u00e9l|\u00c9L", {L"\u00e9l", L"\u00c9l"}},   // only A-Z folded
      {L"a\\x00b", {L"a"}},                            // a NUL ends the input
      {L"the|", {}},                                     // an alternative of no run
      {L"x*", {}},
      {L".*", {}},
      {L"\\d+", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Expression));
    TWideRegex re;
    re.SetExpression(c.Expression);
    re.SwitchModifier(rmI, true);
    EXPECT_EQ(c.Texts, re.RequiredTexts());
  }
  // A case inverter of the caller's own may pair other letters.
  TWideRegex own;
  own.SetExpression(L"lord");
  own.SetCaseInverter(InvertAsciiCase);
  EXPECT_TRUE(own.RequiredTexts().empty());
}

// Over random expressions and inputs, every match the engine finds holds
// one of the texts, compared with A-Z and a-z alike.
TEST(WideRegexRequired, EveryMatchHoldsOneOfTheTexts) {
  std::mt19937 rng(7303);
  int withTexts = 0, matched = 0;
  const auto fold = [](std::wstring s) {
    for (wchar_t& c : s)
      if (c >= L'A' && c <= L'Z') c = wchar_t(c + 32);
    return s;
  };
  for (int round = 0; round < 8000; ++round) {
    std::wstring expression = RandomExpression(rng, 2);
    if (rng() % 3 == 0) expression += L"|" + RandomExpression(rng, 1);
    const bool caseless = rng() % 2 == 0;
    TWideRegex re;
    re.SetExpression(expression);
    re.SwitchModifier(rmI, caseless);
    std::vector<std::wstring> texts;
    try {
      texts = re.RequiredTexts();
    } catch (const EWideRegex&) {
      continue;
    }
    if (texts.empty()) continue;
    ++withTexts;
    for (int k = 0; k < 5; ++k) {
      std::wstring input;
      for (int n = int(rng() % 14); n > 0; --n) input += L"abcABC"[rng() % 6];
      for (bool found = re.Exec(input); found; found = re.ExecNext()) {
        const std::wstring match = fold(input.substr(size_t(re.MatchStart(0) - 1), size_t(re.MatchLength(0))));
        bool holds = false;
        for (const std::wstring& text : texts) holds = holds || match.find(text) != std::wstring::npos;
        EXPECT_TRUE(holds) << Narrow(expression) << " on " << Narrow(input) << " matched " << Narrow(match);
        ++matched;
        if (re.MatchLength(0) == 0) break;
      }
    }
  }
  EXPECT_GT(withTexts, 700);
  EXPECT_GT(matched, 1000);
}

// Arbitrary text as an expression either compiles and matches or raises
// EWideRegex; nothing else happens, whatever the modifiers.
TEST(WideRegexModel, GarbageExpressionsFailCleanly) {
  const std::wstring alphabet = L"ab()[]{}|*+?^$.\\-,09xX#:=! \n\u0430\u044f";
  std::mt19937 rng(77);
  int compiled = 0;
  for (int round = 0; round < 3000; ++round) {
    std::wstring expression;
    for (int n = 1 + int(rng() % 12); n > 0; --n) expression += alphabet[rng() % alphabet.size()];
    std::wstring input;
    for (int n = int(rng() % 12); n > 0; --n) input += L"ab(){}-0x \n"[rng() % 11];
    TWideRegex re;
    re.SetExpression(expression);
    for (int m = rmI; m <= rmX; ++m) re.SwitchModifier(m, rng() % 2 != 0);
    try {
      if (re.Exec(input)) {
        EXPECT_GE(re.MatchStart(0), 1);
        EXPECT_LE(re.MatchStart(0) + re.MatchLength(0), int(input.size()) + 1);
        while (re.ExecNext()) {
        }
      }
      ++compiled;
    } catch (const EWideRegex& e) {
      EXPECT_FALSE(e.Message().empty());
    }
  }
  EXPECT_GT(compiled, 300);
}

// The two callers' expressions as they use them.
TEST(WideRegexCallers, PatchLineAndVerseSearch) {
  TWideRegex re;
  re.SetExpression(L"^\\s*patch\\s*=(.*)$");
  re.SwitchModifier(rmG, false);
  re.SwitchModifier(rmI, true);
  re.SwitchModifier(rmM, true);
  const std::wstring info = L"about=Text (see patch=no)\r\n  PATCH = fix (2)\r\nversion=3";
  ASSERT_TRUE(re.Exec(info));
  const int start = re.MatchStart(1), length = re.MatchLength(1);
  EXPECT_EQ(L" fix (2)", info.substr(size_t(start - 1), size_t(length)));

  TWideRegex search;
  search.SetExpression(L"lord");
  search.SwitchModifier(rmI, true);
  std::vector<int> starts;
  if (search.Exec(L"The LORD said unto my Lord, lordly"))
    do starts.push_back(search.MatchStart(0) - 1);
    while (search.ExecNext());
  EXPECT_EQ((std::vector<int>{4, 22, 28}), starts);
}

} // namespace
