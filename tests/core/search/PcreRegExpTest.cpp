// The PCRE component: options as sets and bits, compiling, matching from a
// position, groups, and the code page tables with fold letters.
#include <gtest/gtest.h>

#include <pcre.h>

#include <string>

#include "core/search/PcreRegExp.h"
#include "platform/gui/Properties.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Code page 1253: the Greek pair module search uses.
const char* const kGreekFrom = "\xDC\xDD\xFC\xFD\xFB\xDF\xFA\xC0\xFE\xDE\xF2\xF3\xD3";
const char* const kGreekTo = "\xE1\xE5\xEF\xF5\xF5\xE9\xE9\xE9\xF9\xE7\xF3\xF3\xF3";

TEST(PcreRegExp, StartsWithItsDefaults) {
  TPcreRegExp regex;
  EXPECT_TRUE(regex.AutoCompile());
  EXPECT_TRUE(regex.AutoStudy());
  EXPECT_TRUE(regex.CaptureSubstrings());
  EXPECT_EQ(5, regex.CompileOptionBits());
  EXPECT_EQ(CompileOptionSet({coCaseless, coDotAll}), regex.CompileOptions());
  EXPECT_EQ(0, regex.MatchOptionBits());
  EXPECT_FALSE(regex.UserLocale());
  EXPECT_EQ("", regex.Pattern());
  EXPECT_EQ(-1, regex.LastResult());
  EXPECT_EQ(std::string(pcre_version()), regex.Version());
  EXPECT_EQ(0u, regex.Version().rfind("8.", 0));
  // Published as the form translation and the property code see them.
  EXPECT_EQ("True", GetEnumProp(regex, "AutoStudy"));
  EXPECT_EQ(5, GetOrdProp(regex, "CompileOptionBits"));
  SetStrProp(regex, "Pattern", "b(c)");
  EXPECT_TRUE(regex.Compiled());
}

TEST(PcreRegExp, OptionSetsAndBitsAreOneValue) {
  const struct {
    TCompileOption option;
    int bits;
  } compile[] = {{coAnchored, 0x10},  {coCaseless, 0x01},  {coDollarEndOnly, 0x20},
                 {coDotAll, 0x04},    {coExtended, 0x08},  {coExtra, 0x40},
                 {coMultiline, 0x02}, {coUnGreedy, 0x200}, {coUtf8, 0x800}};
  TPcreRegExp regex;
  for (const auto& c : compile) {
    regex.SetCompileOptions(CompileOptionSet({c.option}));
    EXPECT_EQ(c.bits, regex.CompileOptionBits()) << c.option;
    regex.SetCompileOptionBits(c.bits | 0x01);
    EXPECT_EQ(CompileOptionSet({c.option, coCaseless}), regex.CompileOptions()) << c.option;
  }
  const struct {
    TMatchOption option;
    int bits;
  } match[] = {{moAnchored, 0x10}, {moNotBol, 0x80}, {moNotEol, 0x100}, {moNotEmpty, 0x400}};
  for (const auto& c : match) {
    regex.SetMatchOptions(MatchOptionSet({c.option}));
    EXPECT_EQ(c.bits, regex.MatchOptionBits()) << c.option;
    EXPECT_EQ(MatchOptionSet({c.option}), regex.MatchOptions());
  }
}

TEST(PcreRegExp, MatchesFromAPositionAndGivesGroups) {
  TPcreRegExp regex;
  const std::string subject = "abcd abcd";
  EXPECT_EQ(1, regex.Match("bc", subject, 1));
  EXPECT_EQ(1, regex.GetMatchStart());
  EXPECT_EQ(3, regex.GetMatchEnd());
  EXPECT_EQ("bc", regex.GetMatchedText());
  // From the 1-based position 4 on, the second one.
  EXPECT_EQ(1, regex.MatchFrom(4));
  EXPECT_EQ(6, regex.GetMatchStart());
  EXPECT_EQ(-1, regex.MatchFrom(9));
  EXPECT_EQ(-1, regex.MatchFrom(11)) << "past the end";
  EXPECT_EQ(-1, regex.MatchFrom(0));
  EXPECT_EQ("", regex.GetMatchedText());
  EXPECT_EQ(-1, regex.GetMatchStart());

  // Caseless by default; groups by index, unset groups empty.
  EXPECT_EQ(4, regex.Match("(A)(x)?(B)", "zabcz", 1));
  EXPECT_EQ("a", regex.GetSubstring(1));
  EXPECT_EQ(1, regex.GetSubstringStart(1));
  EXPECT_EQ("", regex.GetSubstring(2));
  EXPECT_EQ(-1, regex.GetSubstringStart(2));
  EXPECT_EQ("b", regex.GetSubstring(3));
  EXPECT_EQ(2, regex.GetSubstringStart(3));
  EXPECT_EQ("", regex.GetSubstring(4));

  // Anchored matching, also of a plain word.
  regex.SetMatchOptions(MatchOptionSet({moAnchored}));
  EXPECT_EQ(-1, regex.Match("bc", "abcd", 1));
  EXPECT_EQ(1, regex.MatchFrom(2));
  regex.SetMatchOptions(0);

  // Without captured groups the whole match is still there.
  regex.SetCaptureSubstrings(false);
  EXPECT_GT(regex.Match("(A)(x)?(B)", "zabcz", 1), 0);
  EXPECT_EQ("ab", regex.GetMatchedText());
  EXPECT_EQ("", regex.GetSubstring(1));
}

TEST(PcreRegExp, PlainWordsMatchAsPcreMatchesThem) {
  // Plain words are found without PCRE; in a group PCRE finds them. Both
  // must agree everywhere, with and without caseless and locale tables.
  const char* patterns[] = {"a", "aa", "the", "The end", "xyz", "e.", "ab", "b a", "\xC9", "\xE9t\xE9"};
  const char* subjects[] = {"", "a", "aaa", "The theme, then THE end", "ab ab  b a", "x", "\xC9t\xE9 \xE9T\xC9",
                            "xyz", "e.e."};
  for (bool locale : {false, true}) {
    for (int bits : {0x201, 0x200, 0x205}) {
      TPcreRegExp plain, grouped;
      plain.SetUserLocale(locale);
      grouped.SetUserLocale(locale);
      plain.SetCompileOptionBits(bits);
      grouped.SetCompileOptionBits(bits);
      for (const char* pattern : patterns) {
        plain.SetPattern(pattern);
        grouped.SetPattern(std::string("(?:") + pattern + ")");
        for (const char* subject : subjects) {
          const std::string text = subject;
          plain.SetSubject(text);
          grouped.SetSubject(text);
          for (int start = 1; start <= static_cast<int>(text.size()) + 2; ++start) {
            const int expected = grouped.MatchFrom(start);
            EXPECT_EQ(expected, plain.MatchFrom(start)) << pattern << " in " << subject << " from " << start;
            EXPECT_EQ(grouped.GetMatchStart(), plain.GetMatchStart()) << pattern << " in " << subject;
            EXPECT_EQ(grouped.GetMatchEnd(), plain.GetMatchEnd()) << pattern << " in " << subject;
          }
        }
      }
    }
  }
}

TEST(PcreRegExp, PartOfTheSubjectMatchesAsThatPartAlone) {
  // Every part of a subject, matched from every position in it, gives what
  // the part as a subject of its own gives, at positions of the whole one;
  // with folding, on plain words and on PCRE's patterns, anchors and
  // lookbehind included.
  const std::string subject = "ab\ncab \xDC\xE2 ab\xE1" "b";
  const char* patterns[] = {"ab", "^ab", "ab$", "(?<=c)ab", "\\bab", "(a)(b)?", "x*", "\xE1" "b", "b\\n?c"};
  TPcreRegExp part, alone;
  for (TPcreRegExp* regex : {&part, &alone}) {
    regex->SetLocaleCodePage(1253);
    regex->SetLocaleChars(kGreekFrom, kGreekTo);
    regex->SetUserLocale(true);
    regex->SetCompileOptions(CompileOptionSet({coCaseless, coUnGreedy}));
  }
  for (const char* pattern : patterns) {
    part.SetPattern(pattern);
    alone.SetPattern(pattern);
    part.SetSubject(subject);
    for (size_t from = 0; from <= subject.size(); ++from) {
      for (size_t to = from; to <= subject.size(); ++to) {
        const std::string piece = subject.substr(from, to - from);
        alone.SetSubject(piece);
        part.SetSubjectRange(from, to);
        for (int start = 1; start <= static_cast<int>(piece.size()) + 2; ++start) {
          SCOPED_TRACE(testing::Message() << pattern << " in [" << from << ", " << to << ") from " << start);
          const int expected = alone.MatchFrom(start);
          ASSERT_EQ(expected, part.MatchFrom(start + static_cast<int>(from)));
          if (expected <= 0) continue;
          EXPECT_EQ(alone.GetMatchStart() + static_cast<int>(from), part.GetMatchStart());
          EXPECT_EQ(alone.GetMatchEnd() + static_cast<int>(from), part.GetMatchEnd());
          EXPECT_EQ(alone.GetSubstring(2), part.GetSubstring(2));
        }
        // Before the part nothing is matched.
        if (from > 0) {
          EXPECT_EQ(-1, part.MatchFrom(static_cast<int>(from)));
        }
      }
    }
  }
}

TEST(PcreRegExp, PatternThatDoesNotCompileMatchesNothing) {
  TPcreRegExp regex;
  regex.SetPattern("a(b");
  EXPECT_FALSE(regex.Compiled());
  EXPECT_NE("", regex.ErrorText());
  EXPECT_EQ(3, regex.ErrorOffset());
  regex.SetSubject("a(b");
  EXPECT_EQ(-1, regex.MatchFrom(1));
  // Without AutoCompile a new pattern drops the old one until Compile.
  regex.SetAutoCompile(false);
  regex.SetPattern("b");
  EXPECT_FALSE(regex.Compiled());
  EXPECT_TRUE(regex.Compile());
  regex.SetSubject("ab");
  EXPECT_EQ(1, regex.MatchFrom(1));
  EXPECT_EQ("", regex.ErrorText());
}

TEST(PcreRegExp, DeepBacktrackingEndsWithAnErrorNotACrash) {
  // Each repetition of the group is one more level of PCRE's matcher.
  TPcreRegExp regex;
  const std::string subject(200000, 'a');
  const int result = regex.Match("(a|b)*c", subject, 1);
  EXPECT_LT(result, -1) << "an error, reported as no match by the searches";
  EXPECT_EQ(2, regex.Match("(a|b)*c", "ababc", 1)) << "small subjects still match";
}

TEST(PcreRegExp, UnequalFoldLettersAreRefused) {
  TPcreRegExp regex;
  regex.SetLocaleChars("ab", "c");
  try {
    regex.SetUserLocale(true);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ("LocaleCharsFrom different from LocaleCharsTo property", e.Message());
  }
}

// The tables' ASCII part is the library's own (its default tables are those
// of the C locale), so the pattern syntax means the same with and without
// locale tables.
TEST(PcreRegExp, LocaleTablesKeepTheLibrarysAsciiClasses) {
  const unsigned char* library = pcre_maketables();
  TPcreRegExp regex;
  regex.SetLocaleCodePage(1253);
  regex.SetUserLocale(true);
  const char* patterns[] = {"\\w+", "\\s+", "\\d+", "[[:punct:]]+", "[[:upper:]]+", "[[:xdigit:]]+", "\\bab",
                            "[^[:cntrl:]]+", "[[:graph:]]+", "[[:print:]]+"};
  std::string ascii;
  for (int c = 1; c < 128; ++c) ascii += static_cast<char>(c);
  for (const char* pattern : patterns) {
    const char* error = nullptr;
    int offset = 0;
    pcre* plain = pcre_compile(pattern, 0, &error, &offset, library);
    ASSERT_NE(nullptr, plain) << pattern;
    regex.SetCompileOptionBits(0);
    regex.SetPattern(pattern);
    regex.SetSubject(ascii);
    for (int start = 1; start <= static_cast<int>(ascii.size()); start += 7) {
      int ovector[3] = {-1, -1, -1};
      const int expected = pcre_exec(plain, nullptr, ascii.data(), static_cast<int>(ascii.size()), start - 1, 0,
                                     ovector, 3);
      EXPECT_EQ(expected > 0, regex.MatchFrom(start) > 0) << pattern << " from " << start;
      if (expected > 0) {
        EXPECT_EQ(ovector[0], regex.GetMatchStart()) << pattern << " from " << start;
        EXPECT_EQ(ovector[1], regex.GetMatchEnd()) << pattern << " from " << start;
      }
    }
    pcre_free(plain);
  }
  pcre_free(const_cast<unsigned char*>(library));
}

TEST(PcreRegExp, GreekTablesKnowTheLettersOfTheirCodePage) {
  TPcreRegExp regex;
  regex.SetLocaleCodePage(1253);
  regex.SetUserLocale(true);
  // Capital and small alpha, final sigma and sigma, tonos forms are letters
  // and pair up caselessly; the word boundary sees Greek words.
  EXPECT_EQ(1, regex.Match("^\\w+$", "\xC1\xE1\xF2\xF3\xDC\xA2", 1));
  EXPECT_EQ(1, regex.Match("\xE1\xE2\xE3", "\xC1\xC2\xC3", 1));
  EXPECT_EQ(1, regex.Match("\\b\xEB\xEF\xE3", "\xE1 \xEB\xEF\xE3", 1));
  EXPECT_EQ(2, regex.GetMatchStart());
  EXPECT_EQ(-1, regex.Match("\\b\xEF\xE3", "\xE1 \xEB\xEF\xE3", 1)) << "inside a Greek word is no boundary";
  // Without fold letters an accent is a different letter.
  EXPECT_EQ(-1, regex.Match("\xE1\xE3\xE1\xF0\xE7", "\xE1\xE3\xDC\xF0\xE7", 1));
}

TEST(PcreRegExp, FoldLettersFindEveryAccentedFormWithExactSpans) {
  TPcreRegExp regex;
  regex.SetLocaleCodePage(1253);
  regex.SetLocaleChars(kGreekFrom, kGreekTo);
  regex.SetUserLocale(true);
  regex.SetCompileOptions(CompileOptionSet({coCaseless, coUnGreedy}));
  const struct {
    const char* what;
    const char* pattern; // plain
    const char* subject; // accented, with the word somewhere inside
    int start, end;
  } cases[] = {
      // "agape": accent in the middle, capital first letter, all capitals
      {"middle", "\xE1\xE3\xE1\xF0\xE7", "x \xE1\xE3\xDC\xF0\xE7 y", 2, 7},
      {"capital first", "\xE1\xE3\xE1\xF0\xE7", "\xC1\xE3\xDC\xF0\xE7", 0, 5},
      {"all capitals", "\xE1\xE3\xE1\xF0\xE7", "\xC1\xC3\xC1\xD0\xC7.", 0, 5},
      // "ergo": accent on the first letter, small and capital (the capital
      // with tonos is no fold letter; its small form is)
      {"first, small", "\xE5\xF1\xE3\xEF", "\xF4\xEF \xDD\xF1\xE3\xEF", 3, 7},
      {"first, capital", "\xE5\xF1\xE3\xEF", "\xB8\xF1\xE3\xEF", 0, 4},
      {"first of a repeat", "\xE5+\xF1", "\xDD\xE5\xDD\xF1", 0, 4},
      // "agapo": accent on the last letter
      {"last", "\xE1\xE3\xE1\xF0\xF9", "\xE1\xE3\xE1\xF0\xFE!", 0, 5},
      // "logos": final sigma and accent
      {"final sigma", "\xEB\xEF\xE3\xEF\xF3", "\xEB\xFC\xE3\xEF\xF2 ", 0, 5},
      // "proion": iota with dialytika
      {"dialytika", "\xF0\xF1\xEF\xE9\xEF\xED", "\xF0\xF1\xEF\xFA\xFC\xED", 0, 6},
      // typed with accents, the text without
      {"accented pattern", "\xDD\xF1\xE3\xEF", "\xE5\xF1\xE3\xEF", 0, 4},
      // a class of plain letters takes the accented ones
      {"class", "[\xE1\xE5]\xF1", "\xDD\xF1", 0, 2},
  };
  for (const auto& c : cases) {
    const std::string subject = c.subject;
    // A plain word is found without PCRE; in a group PCRE matches it.
    for (const std::string& pattern : {std::string(c.pattern), "(?:" + std::string(c.pattern) + ")"}) {
      EXPECT_GT(regex.Match(pattern, subject, 1), 0) << c.what << " " << pattern;
      EXPECT_EQ(c.start, regex.GetMatchStart()) << c.what << " " << pattern;
      EXPECT_EQ(c.end, regex.GetMatchEnd()) << c.what << " " << pattern;
      // The matched text is the caller's own, accents and all.
      EXPECT_EQ(subject.substr(static_cast<size_t>(c.start), static_cast<size_t>(c.end - c.start)),
                regex.GetMatchedText())
          << c.what << " " << pattern;
    }
  }
  // Other letters stay apart.
  EXPECT_EQ(-1, regex.Match("\xE1\xE3\xE1\xF0\xE7", "\xE1\xE3\xE5\xF0\xE7", 1));
  EXPECT_EQ(-1, regex.Match("(\xE1\xE3\xE1\xF0\xE7)", "\xE1\xE3\xE5\xF0\xE7", 1));
  // Case counts when caseless is off, accents still do not.
  regex.SetCompileOptions(CompileOptionSet({coUnGreedy}));
  EXPECT_EQ(1, regex.Match("\xE5\xF1\xE3\xEF", "\xDD\xF1\xE3\xEF", 1));
  EXPECT_EQ(-1, regex.Match("\xE5\xF1\xE3\xEF", "\xC5\xF1\xE3\xEF", 1));
  EXPECT_EQ(-1, regex.Match("(\xE5)\xF1\xE3\xEF", "\xC5\xF1\xE3\xEF", 1));
  regex.SetCompileOptions(CompileOptionSet({coCaseless, coUnGreedy}));

  // Off again: accents count.
  regex.SetUserLocale(false);
  EXPECT_EQ(-1, regex.Match("\xE5\xF1\xE3\xEF", "\xDD\xF1\xE3\xEF", 1));
}

TEST(PcreRegExp, SubjectIsFoldedByTheLettersInForceWhenMatching) {
  // "agape" with an accented alpha; in a group, so that PCRE matches it.
  const std::string subject = "\xE1\xE3\xDC\xF0\xE7";
  for (const bool callersCopy : {false, true}) {
    SCOPED_TRACE(callersCopy);
    TPcreRegExp regex;
    regex.SetLocaleCodePage(1253);
    regex.SetLocaleChars(kGreekFrom, kGreekTo);
    regex.SetUserLocale(true);
    regex.SetCompileOptions(CompileOptionSet({coCaseless}));
    regex.SetPattern("(\xE1\xE3\xE1\xF0\xE7)");
    ASSERT_NE(nullptr, regex.SubjectMap());
    std::string mapped = subject;
    for (char& c : mapped) c = static_cast<char>((*regex.SubjectMap())[static_cast<unsigned char>(c)]);
    if (callersCopy) regex.SetSubject(subject, mapped);
    else regex.SetSubject(subject);
    EXPECT_EQ(2, regex.MatchFrom(1));
    EXPECT_EQ(subject, regex.GetMatchedText());
    // Letters that no longer fold the accented alpha: the subject folded
    // before is not matched again.
    regex.SetLocaleChars("\xDD", "\xE5");
    EXPECT_EQ(-1, regex.MatchFrom(1));
    regex.SetLocaleChars(kGreekFrom, kGreekTo);
    EXPECT_EQ(2, regex.MatchFrom(1));
  }
  // Without fold letters the subject is matched as it is.
  TPcreRegExp plain;
  plain.SetUserLocale(true);
  EXPECT_EQ(nullptr, plain.SubjectMap());
}

} // namespace
