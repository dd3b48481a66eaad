// The module searches find exactly what a search of each verse on its own
// finds: every verse read, its tags taken out by the highlight code's rule,
// the pattern matched in it alone from its start. Checked on a fixture with
// tags, accents, empty verses, a NUL, and words that run on from one verse
// into the next, and on the real modules with the benchmark's queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lang/Languages.h"
#include "core/modules/Volume.h"
#include "core/regex/WideRegex.h"
#include "core/search/PcreRegExp.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "core/text/Highlights.h"
#include "core/text/Utils.h"
#include "platform/rtl/Unicode.h"
#include "tests/core/pages/PagesTestSupport.h"

namespace {

struct TFound {
  int Verses = 0;
  int Hits = 0;
  std::vector<std::vector<int>> Entries; // verse, then start and end of each hit

  bool operator==(const TFound&) const = default;
};

void PrintTo(const TFound& found, std::ostream* os) {
  *os << found.Verses << " verses, " << found.Hits << " hits";
  for (size_t i = 0; i < found.Entries.size() && i < 6; ++i) *os << "; " << testing::PrintToString(found.Entries[i]);
}

TFound FromResult(const TVsRefArray& result, int verses, int hits) {
  TFound found{verses, hits, {}};
  for (const TVsRef& ref : result) {
    std::vector<int> entry{ref.Verse};
    for (size_t i = 0; i < ref.HitStarts.size(); ++i) {
      entry.push_back(ref.HitStarts[i]);
      entry.push_back(i < ref.HitEnds.size() ? ref.HitEnds[i] : -1);
    }
    found.Entries.push_back(entry);
  }
  return found;
}

// The 8-bit search, one verse at a time.
TFound EachVerse(TVolume& module, const std::string& pattern, int limit) {
  TPcreRegExp regex;
  std::string from, to;
  GetModuleFoldChars(module.Lang, module.CodePage, from, to);
  regex.SetLocaleCodePage(module.CodePage);
  regex.SetLocaleChars(from, to);
  regex.SetUserLocale(true);
  regex.SetCompileOptions(CompileOptionSet({coCaseless, coUnGreedy}));
  regex.SetPattern(pattern);
  TFound found;
  if (!regex.Compiled()) return found;
  for (int v = ModuleFirstVerse(module.Kind()); v <= ModuleLastVerse(module.Kind()); ++v) {
    TTagList tags;
    const std::string text = HtmlFmt::SplitTags(module.GetVerse(v, false, false, false), tags);
    if (text.empty()) continue;
    regex.SetSubject(text);
    std::vector<int> entry{v};
    for (int pos = 1; regex.MatchFrom(pos) > 0;) {
      entry.push_back(regex.GetMatchStart());
      entry.push_back(regex.GetMatchEnd());
      pos = std::max(regex.GetMatchEnd(), regex.GetMatchStart() + 1) + 1;
    }
    if (entry.size() > 1) {
      found.Hits += int(entry.size() - 1) / 2;
      found.Entries.push_back(entry);
    }
    found.Verses = int(found.Entries.size());
    if (found.Verses >= limit) break;
  }
  return found;
}

// The wide search, one verse at a time.
TFound EachVerseWide(TVolume& module, const std::wstring& pattern, int limit) {
  TWideRegex regex;
  regex.SetExpression(pattern);
  regex.SwitchModifier(rmI, true);
  TFound found;
  for (int v = ModuleFirstVerse(module.Kind()); v <= ModuleLastVerse(module.Kind()); ++v) {
    TTagListW tags;
    const std::wstring text = HtmlFmt::SplitTagsW(module.GetVerseW(v, false), tags);
    if (text.empty()) continue;
    std::vector<int> entry{v};
    for (bool hit = regex.Exec(text); hit; hit = regex.ExecNext()) {
      entry.push_back(regex.MatchStart(0) - 1);
      entry.push_back(regex.MatchStart(0) - 1 + regex.MatchLength(0));
    }
    if (entry.size() > 1) {
      found.Hits += int(entry.size() - 1) / 2;
      found.Entries.push_back(entry);
    }
    found.Verses = int(found.Entries.size());
    if (found.Verses >= limit || found.Hits > 10000) break;
  }
  return found;
}

TFound Search(TVolume& module, const std::string& pattern, int limit, TVsRefArray& result) {
  int verses = limit, hits = 0;
  module.Search(pattern, verses, hits, result);
  return FromResult(result, verses, hits);
}

TFound SearchWide(TVolume& module, const std::wstring& pattern, int limit, TVsRefArray& result) {
  int verses = limit, hits = 0;
  module.SearchWide(pattern, verses, hits, result);
  return FromResult(result, verses, hits);
}

// UTF-8 verse texts, by verse number: a verse that ends in "faith" before
// one that starts with "hope", a word split by a tag, tags holding words,
// accents on the first, a middle and the last letter, a "<" that opens no
// tag, empty verses, a NUL, and a word many times over.
const std::string& MixedVerse(int verse) {
  static std::vector<std::string> texts;
  if (texts.empty()) {
    const char* const lines[] = {
        "In the beginning <FI>was<Fi> the Word, and faith",
        "hope abideth<WG3306>, <FI>these three<Fi>; but the greatest of these is charity",
        "",
        "fa<FI>ith<Fi> without works is dead<WG3498>",
        "\xCE\xB1\xCE\xB3\xCE\xAC\xCF\x80\xCE\xB7 \xCE\x91\xCE\x93\xCE\x91\xCE\xA0\xCE\x97 "
        "\xCE\xB1\xCE\xB3\xCE\xB1\xCF\x80\xCE\xB7",                                    // agape three ways
        "\xCE\xAD\xCF\x81\xCE\xB3\xCE\xBF <FI>\xCE\x88\xCF\x81\xCE\xB3\xCE\xBF<Fi> "
        "\xCE\xB1\xCE\xB3\xCE\xB1\xCF\x80\xCF\x8E",                                    // ergo, Ergo, agapo
        "a < b and c > d, x<y the end",
        "the the the the the the",
        "", // the verse with a NUL, set below
        "Verse the last",
        "theme; <the> seethe",
        "",
        "faith",
        "\xCE\x9B\xCE\x9F\xCE\x93\xCE\x9F\xCE\xA3 \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82, "
        "\xCE\xBB\xCE\xBF\xCE\xB3\xCE\xBF\xCF\x83 grace GRACE",                  // logos: capital, final and other sigma
        "I\xC5\x9F\xC4\xB1k \xC4\xB1l\xC4\xB1k \xC4\xB0zmir",                        // Turkish: dotless and dotted i
    };
    texts.resize(BibleVerses + 1);
    const size_t count = sizeof(lines) / sizeof(lines[0]);
    for (int v = 1; v <= BibleVerses; ++v) {
      const size_t k = size_t(v) % count;
      texts[size_t(v)] = k == 8 ? std::string("before\0the after", 16) : lines[k];
      if (k == 9) texts[size_t(v)] += " " + std::to_string(v);
    }
  }
  return texts[size_t(verse)];
}

template <unsigned CodePage>
const std::string& CodePageMixedVerse(int verse) {
  static std::vector<std::string> texts;
  if (texts.empty()) {
    texts.resize(BibleVerses + 1);
    for (int v = 1; v <= BibleVerses; ++v) texts[size_t(v)] = Utils::Utf8ToCodePage(MixedVerse(v), CodePage);
  }
  return texts[size_t(verse)];
}

// Patterns as UTF-8: plain words and phrases, alternatives (one the start
// of another, either first), anchors and
// boundaries, lookaround, classes and repeats that run into the next verse,
// empty matches, a back-reference, a NUL, words of tags, a pattern that
// does not compile.
const char* const kPatterns[] = {
    "the",
    "faith",
    "in the beginning",
    "\xCE\xB1\xCE\xB3\xCE\xB1\xCF\x80\xCE\xB7", // agape without an accent
    "\xCE\xB5\xCF\x81\xCE\xB3\xCE\xBF",         // ergo without an accent
    "faith|hope|charity",
    "the|theme",
    "theme|the|e",
    "TH|\xCE\x88\xCF\x81\xCE\xB3\xCE\xBF|ith", // ergo with its accent
    "the|",
    "the||faith",
    "faith\\s*hope",
    "faith[^q]*hope",
    "h.*e",
    "^hope",
    "faith$",
    "\\bthe\\b",
    "(?<=fa)ith",
    "ith(?!out)",
    "\\s\\S",
    "x*",
    "(\\w)\\1",
    "e\\x00?t",
    "before.the",
    "WG3306",
    "<the>",
    "\\d+",
    "(t)(h)(e)",
    "a(b",
    // Patterns with a character every match holds, which the search looks
    // for before matching: rare, in the other case, in a class's company,
    // after repeats that reach into the next verse, and one a verse's own
    // line end would give.
    "t.*?w.*?k",
    "v.*?L",
    "gr[ae]at|h[ae]pe",
    "(a|\\w|\\s)*end",
    "a[^q]*y",
    "x\\n?y",
    // Patterns whose matches all hold one of a few texts, which the wide
    // search looks for before matching: through a class, in each of two
    // alternatives, after a NUL, and one in the other case.
    "[Tt]he\\s+end",
    "f[ae]ith|ho[pq]e",
    "th(e|ee) after",
    "TH[EA]\\b",
    // The same for the 8-bit search: classes of the other case and with
    // accents, ranges, alternatives of classes, anchors around them; final
    // sigma, whose other case is the capital whose lower case is the other
    // sigma; escapes, groups and classes that PCRE reads otherwise than the
    // wide engine; and patterns that hold no text every match holds.
    "GR[AE]C[AE]",
    "h[ao]pe|ch[ae]rity|gr[ae]test",
    "[\xCE\xAD\xCE\xB5]\xCF\x81\xCE\xB3\xCE\xBF",         // [έε]ργο
    "[\xCE\x91-\xCE\x93]\xCE\xB3\xCE\xAC\xCF\x80\xCE\xB7", // [Α-Γ]γάπη
    "\xCE\xBB\xCE\xBF\xCE\xB3\xCE\xBF[\xCF\x82]",         // λογο[ς]
    "^[ht][eo]|[eh]$",
    "[^ ]ith\\b|^v[e]rse",
    "faith\\z",
    "[[:alpha:]]ope",
    "(?:gr|h)[ao]pe",
    "\\Qfa\\Eith",
    "th[ea]{2}",
    "[a-z]+ [a-z]+",
    "(faith|hope)?s",
    "x?|the",
    "[\xC4\xB1]n the|[\xC4\xB1i]\xC5\x9F",                      // [ı]n the|[ıi]ş
};

class VerseByVerseSearchTest : public pagestest::PagesTest {};

TEST_F(VerseByVerseSearchTest, EightBitSearchFindsWhatEachVerseHolds) {
  // Greek, whose accents are folded away, and Turkish, whose i's change
  // case beyond A-Z.
  const struct {
    const char* file;
    unsigned codePage;
    const std::string& (*verse)(int);
    const char* info;
  } modules[] = {{"mix.nt", 1253, CodePageMixedVerse<1253>, "lang=el\r\ncharset=161\r\n"},
                 {"tr.nt", 1254, CodePageMixedVerse<1254>, "lang=tr\r\ncharset=162\r\n"}};
  for (const auto& m : modules) {
    auto module = pagestest::MakeModule(FDir.Path(), m.file, mkNewTestament, pagestest::feAnsi, m.verse, m.info);
    ASSERT_EQ(m.codePage, module->CodePage);
    EXPECT_EQ(0u, module->SearchTextBytes());
    TVsRefArray kept; // refilled by each search, as the reader's result
    for (const char* pattern : kPatterns) {
      const std::string bytes = Utils::Utf8ToCodePage(pattern, m.codePage);
      for (int limit : {int(BibleVerses), 7, 1, 0}) {
        SCOPED_TRACE(testing::Message() << m.file << " " << pattern << " limit " << limit);
        const TFound expected = EachVerse(*module, bytes, limit);
        TVsRefArray fresh;
        EXPECT_EQ(expected, Search(*module, bytes, limit, fresh));
        EXPECT_EQ(expected, Search(*module, bytes, limit, kept));
      }
    }
    // The kept copy of the text: about the size of the verse lines.
    EXPECT_GT(module->SearchTextBytes(), size_t(BibleVerses - 23145) * 10);
  }
}

TEST_F(VerseByVerseSearchTest, WideSearchFindsWhatEachVerseHolds) {
  for (auto encoding : {pagestest::feUtf8, pagestest::feUtf16}) {
    auto module = pagestest::MakeModule(FDir.Path(), encoding == pagestest::feUtf8 ? "u8.nt" : "u16.nt",
                                        mkNewTestament, encoding, MixedVerse, "lang=en\r\n");
    TVsRefArray kept;
    for (const char* pattern : kPatterns) {
      const std::wstring wide = Utf8ToWide(pattern);
      for (int limit : {int(BibleVerses), 7, 1, 0}) {
        SCOPED_TRACE(testing::Message() << encoding << " " << pattern << " limit " << limit);
        TVsRefArray fresh;
        TFound expected;
        try {
          expected = EachVerseWide(*module, wide, limit);
        } catch (const EWideRegex&) {
          EXPECT_THROW(SearchWide(*module, wide, limit, fresh), EWideRegex);
          continue;
        }
        EXPECT_EQ(expected, SearchWide(*module, wide, limit, fresh));
        EXPECT_EQ(expected, SearchWide(*module, wide, limit, kept));
      }
    }
  }
}

TEST_F(VerseByVerseSearchTest, UnicodeModuleSearchedAs8BitTextTakesItsCodePageAtEachSearch) {
  // The kept copy of a UTF-16 module for the 8-bit search is in the
  // module's code page; a code page changed by the settings makes a new one.
  auto module = pagestest::MakeModule(FDir.Path(), "cp.nt", mkNewTestament, pagestest::feUtf16, MixedVerse,
                                      "lang=en\r\n");
  const std::string greek = Utils::Utf8ToCodePage("\xCE\xB1\xCE\xB3\xCE\xAC\xCF\x80\xCE\xB7", 1253);
  for (uint16_t codePage : {1253, 1252, 1253}) {
    SCOPED_TRACE(codePage);
    module->CodePage = codePage;
    TVsRefArray result;
    const TFound found = Search(*module, greek, BibleVerses, result);
    EXPECT_EQ(EachVerse(*module, greek, BibleVerses), found);
    EXPECT_EQ(codePage == 1253, found.Verses > 0);
  }
}

TEST_F(VerseByVerseSearchTest, RealModulesGiveWhatEachVerseHolds) {
  const struct {
    const char* file;
    std::vector<const char*> patterns;
  } cases[] = {
      {"kjv.ont",
       {"the", "Methuselah", "in the beginning", "faith|hope|charity", "^and", "lord\\W+god", "gr[ae]ce",
        "a.*?b.*?c.*?d.*?e.*?f.*?xq", "j.*?Q", "Gr[ae]Ce\\b|m[ea]rcy", "^AND [gG]OD", "(lord|god) of h[o]sts\\W",
        "[a-z]{3}"}},
      {"kjvs.ont", {"the", "Methuselah", "in the beginning", "faith|hope|charity", "gr[ae]ce", "lord\\W+god"}},
      {"rv1909.nt", {"que", "Zaqueo", "el reino de los cielos", "fe|esperanza|caridad", "jes\xC3\xBAs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<TVolume> module = pagestest::RealModule(FDir.Path(), c.file);
    ASSERT_NE(module, nullptr);
    for (const char* pattern : c.patterns) {
      SCOPED_TRACE(pattern);
      TVsRefArray result;
      if (module->IsUnicode()) {
        EXPECT_EQ(EachVerseWide(*module, Utf8ToWide(pattern), BibleVerses),
                  SearchWide(*module, Utf8ToWide(pattern), BibleVerses, result));
      } else {
        EXPECT_EQ(EachVerse(*module, pattern, BibleVerses), Search(*module, pattern, BibleVerses, result));
      }
    }
  }
}

} // namespace
