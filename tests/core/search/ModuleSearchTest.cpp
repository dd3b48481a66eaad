// Whole-module search on small fixture modules: accent folding in a Greek
// 8-bit module, fold pairs by code page, limits, several hits in one verse,
// patterns that match the empty text, and hits in the tag-free text of
// 8-bit and Unicode modules as the search-hit page marks them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <pcre.h>

#include "core/lang/Languages.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/regex/WideRegex.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Unicode.h"
#include "tests/core/pages/PagesTestSupport.h"

namespace {

using pagestest::MakeModule;

// Verses of the Greek module (code page 1253), by verse number within the
// New Testament (23146 is the first).
const std::map<int, std::string>& GreekVerses() {
  static const std::map<int, std::string> verses = {
      // "ergo": accent on the first letter, after a tag; capital with tonos
      {23146, "<FI>\xEA\xE1\xE9<Fi> \xDD\xF1\xE3\xEF \xEA\xE1\xE9 \xB8\xF1\xE3\xEF."},
      // "agape": accent in the middle; all capitals; plain
      {23147, "\xE7 \xE1\xE3\xDC\xF0\xE7, \xC1\xC3\xC1\xD0\xC7 \xEA\xE1\xE9 \xE1\xE3\xE1\xF0\xE7"},
      // "agapo": accent on the last letter; "logos" with final sigma
      {23150, "\xE1\xE3\xE1\xF0\xFE \xF4\xEF\xED \xEB\xFC\xE3\xEF\xF2"},
      // other words only
      {23151, "\xE5\xE9\xF1\xDE\xED\xE7"},
  };
  return verses;
}

const std::string& GreekVerse(int verse) {
  static const std::string none;
  const auto it = GreekVerses().find(verse);
  return it == GreekVerses().end() ? none : it->second;
}

const std::string& SpanishVerse(int verse) {
  static const std::string jesus = "Jes\xFAs dijo: <FI>Jes\xFAs<Fi>", other = "otra cosa";
  return verse % 2 ? jesus : other;
}

// UTF-8 text; tags before the hits and a word inside a tag.
const std::string& TaggedVerse(int verse) {
  static const std::string tagged = "<FI>Jesus<Fi> said<WG2036> to Jes\xC3\xBAs, Jesus.";
  static const std::string plain = "Verse text.";
  return verse == 23146 || verse == 23200 ? tagged : plain;
}

struct TSpan {
  int Start, End;
  bool operator==(const TSpan&) const = default;
};

std::map<int, std::vector<TSpan>> Spans(const TVsRefArray& result) {
  std::map<int, std::vector<TSpan>> spans;
  for (const TVsRef& ref : result) {
    EXPECT_EQ(ref.HitStarts.size(), ref.HitEnds.size());
    for (size_t i = 0; i < ref.HitStarts.size(); ++i) spans[ref.Verse].push_back({ref.HitStarts[i], ref.HitEnds[i]});
  }
  return spans;
}

// The texts the search-hit page marks, in order.
std::vector<std::string> MarkedWords(const std::string& html) {
  std::vector<std::string> words;
  const std::string open = "ridge cyan;background:#FFFF00\">";
  for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const size_t start = at + open.size();
    words.push_back(html.substr(start, html.find("</span>", start) - start));
  }
  return words;
}

class ModuleSearchTest : public pagestest::PagesTest {
protected:
  TVsRefArray Run(TVolume& module, const std::string& pattern, int limit = 1000) {
    FVerses = limit;
    TVsRefArray result;
    module.Search(pattern, FVerses, FHits, result);
    EXPECT_EQ(static_cast<size_t>(FVerses), result.size());
    return result;
  }
  TVsRefArray RunWide(TVolume& module, const std::wstring& pattern, int limit = 1000) {
    FVerses = limit;
    TVsRefArray result;
    module.SearchWide(pattern, FVerses, FHits, result);
    EXPECT_EQ(static_cast<size_t>(FVerses), result.size());
    return result;
  }
  int FVerses = 0, FHits = 0;
};

TEST_F(ModuleSearchTest, GreekPlainWordsFindEveryAccentedFormWithExactSpans) {
  auto module = MakeModule(FDir.Path(), "gr.nt", mkNewTestament, pagestest::feAnsi, GreekVerse, "lang=el\r\ncharset=161\r\n");
  ASSERT_EQ(1253u, module->CodePage);
  const struct {
    const char* what;
    const char* pattern;
    std::map<int, std::vector<TSpan>> spans; // tag-free offsets
    std::vector<std::string> marked;       // in the first verse found
  } cases[] = {
      {"first letter", "\xE5\xF1\xE3\xEF", {{23146, {{4, 8}, {13, 17}}}}, {"\xDD\xF1\xE3\xEF", "\xB8\xF1\xE3\xEF"}},
      {"middle letter", "\xE1\xE3\xE1\xF0\xE7", {{23147, {{2, 7}, {9, 14}, {19, 24}}}},
       {"\xE1\xE3\xDC\xF0\xE7", "\xC1\xC3\xC1\xD0\xC7", "\xE1\xE3\xE1\xF0\xE7"}},
      {"last letter", "\xE1\xE3\xE1\xF0\xF9", {{23150, {{0, 5}}}}, {"\xE1\xE3\xE1\xF0\xFE"}},
      {"final sigma", "\xEB\xEF\xE3\xEF\xF3", {{23150, {{10, 15}}}}, {"\xEB\xFC\xE3\xEF\xF2"}},
      {"typed with an accent", "\xE1\xE3\xDC\xF0\xE7", {{23147, {{2, 7}, {9, 14}, {19, 24}}}}, {}},
      {"a word of the tag is not text", "FI", {}, {}},
  };
  for (const auto& c : cases) {
    for (const std::string& pattern : {std::string(c.pattern), "(" + std::string(c.pattern) + ")"}) {
      const TVsRefArray result = Run(*module, pattern);
      EXPECT_EQ(c.spans, Spans(result)) << c.what;
      int hits = 0;
      for (const auto& [verse, spans] : c.spans) hits += static_cast<int>(spans.size());
      EXPECT_EQ(hits, FHits) << c.what;
      if (!c.marked.empty() && !result.empty()) {
        EXPECT_EQ(c.marked, MarkedWords(HtmlPages::BuildSearchHitText(result.front(), *module, false, false))) << c.what;
      }
    }
  }
}

TEST_F(ModuleSearchTest, GreekPairFoldsOnlyGreekText) {
  // In code page 1252 the byte of "u acute" is that of a Greek accented
  // iota: with the Greek pair "jes\xE9s" (e acute) would find "Jes\xFAs".
  auto module = MakeModule(FDir.Path(), "es.nt", mkNewTestament, pagestest::feAnsi, SpanishVerse, "lang=es\r\n");
  ASSERT_EQ(1252u, module->CodePage == 0 ? 1252u : module->CodePage);
  Run(*module, "jes\xE9s");
  EXPECT_EQ(0, FVerses);
  EXPECT_EQ(0, FHits);
  const TVsRefArray found = Run(*module, "jes\xFAs", 3);
  EXPECT_EQ(3, FVerses);
  EXPECT_EQ(6, FHits);
  EXPECT_EQ((std::vector<TSpan>{{0, 5}, {12, 17}}), Spans(found)[23147]);
  // Without a pair accents count.
  Run(*module, "jesus");
  EXPECT_EQ(0, FVerses);
}

class ModuleSearchConfigPairTest : public ModuleSearchTest {
protected:
  std::string ConfigText() const override {
    return "[general]\r\nlang=english\r\n[langs.search.equiv]\r\nes.from=\xFA\r\nes.to=u\r\n";
  }
};

TEST_F(ModuleSearchConfigPairTest, PairOfTheSettingsAppliesAsWritten) {
  auto module = MakeModule(FDir.Path(), "es.nt", mkNewTestament, pagestest::feAnsi, SpanishVerse, "lang=es\r\n");
  Run(*module, "jesus", 2);
  EXPECT_EQ(2, FVerses);
  EXPECT_EQ(4, FHits);
  // The pair folds u acute alone, and a Greek module in another language
  // without a pair of its own still has the built-in one.
  Run(*module, "jes\xE9s");
  EXPECT_EQ(0, FVerses);
  auto greek = MakeModule(FDir.Path(), "gr.nt", mkNewTestament, pagestest::feAnsi, GreekVerse, "lang=el\r\ncharset=161\r\n");
  Run(*greek, "\xE5\xF1\xE3\xEF");
  EXPECT_EQ(1, FVerses);
  EXPECT_EQ(2, FHits);
}

TEST_F(ModuleSearchTest, LimitsAndRepeatedMatches) {
  auto module = MakeModule(FDir.Path(), "n.ont", mkWholeBible, pagestest::feAnsi, pagestest::NumberedVerse, "lang=en\r\n");
  // Exactly as many verses as wanted.
  TVsRefArray result = Run(*module, "verse", 5);
  EXPECT_EQ(5, FVerses);
  EXPECT_EQ(5, FHits);
  EXPECT_EQ(1, result.front().Verse);
  EXPECT_EQ(5, result.back().Verse);
  // Two matches in one verse: one entry, two spans (caseless).
  result = Run(*module, "e", 1);
  ASSERT_EQ(1u, result.size());
  EXPECT_EQ((std::vector<TSpan>{{1, 2}, {4, 5}}), Spans(result)[1]);
  EXPECT_EQ(2, FHits);
  // Ungreedy: the shortest match.
  result = Run(*module, "v.+e", 1);
  EXPECT_EQ((std::vector<TSpan>{{0, 5}}), Spans(result)[1]);
  // A pattern that matches the empty text ends, one empty hit per position.
  result = Run(*module, "x*", 1);
  ASSERT_EQ(1u, result.size());
  EXPECT_EQ(9u, result[0].HitStarts.size()); // "Verse 1." has 8 characters
  // A pattern that does not compile finds nothing and raises nothing.
  result = Run(*module, "a(b", 10);
  EXPECT_EQ(0, FVerses);
  EXPECT_EQ(0, FHits);
  // A New Testament module starts at Matthew 1:1.
  auto nt = MakeModule(FDir.Path(), "n.nt", mkNewTestament, pagestest::feAnsi, pagestest::NumberedVerse, "lang=en\r\n");
  result = Run(*nt, "verse", 3);
  EXPECT_EQ(23146, result.front().Verse);
}

// A pattern PCRE refuses finds nothing and raises nothing, and the module
// keeps PCRE's reason and the offset of the fault in the pattern, as the
// library itself gives them for the search's options (caseless, ungreedy);
// the next pattern that compiles leaves no reason behind.
TEST_F(ModuleSearchTest, APatternPcreRefusesKeepsItsReasonAndOffset) {
  auto module = MakeModule(FDir.Path(), "n.ont", mkWholeBible, pagestest::feAnsi, pagestest::NumberedVerse, "lang=en\r\n");
  const struct {
    const char* pattern;
    const char* known; // PCRE's words and offset as documented; null where the library alone tells
  } cases[] = {
      {"amor (", "missing ) at offset 6"},
      {"*verse", "nothing to repeat at offset 0"},
      {"verse [a-", "missing terminating ] for character class at offset 9"},
      {"verse)", "unmatched parentheses at offset 5"},
      {"(?<=e+)r", nullptr},
      {"verse{3,1}", nullptr},
      {"verse\\", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const char* error = nullptr;
    int offset = -1;
    pcre* code = pcre_compile(c.pattern, PCRE_CASELESS | PCRE_UNGREEDY, &error, &offset, nullptr);
    ASSERT_EQ(code, nullptr) << "PCRE compiles the pattern";
    const std::string library = std::string(error) + " at offset " + std::to_string(offset);
    if (c.known) {
      EXPECT_EQ(library, c.known);
    }
    // A search before it leaves a full result the refused one must empty.
    TVsRefArray result = Run(*module, "verse", 10);
    ASSERT_EQ(10u, result.size());
    EXPECT_EQ("", module->SearchPatternError());
    FVerses = 10;
    EXPECT_NO_THROW(module->Search(c.pattern, FVerses, FHits, result));
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(0, FVerses);
    EXPECT_EQ(0, FHits);
    EXPECT_EQ(library, module->SearchPatternError());
  }
  // A pattern that compiles and finds nothing has no fault to tell.
  Run(*module, "zzz", 10);
  EXPECT_EQ(0, FVerses);
  EXPECT_EQ("", module->SearchPatternError());
}

TEST_F(ModuleSearchTest, SearchingAgainRefillsTheResultOfTheSearchBefore) {
  auto ansi = MakeModule(FDir.Path(), "a.ont", mkWholeBible, pagestest::feAnsi, pagestest::NumberedVerse, "lang=en\r\n");
  auto wide = MakeModule(FDir.Path(), "w.ont", mkWholeBible, pagestest::feUtf16, pagestest::NumberedVerse, "lang=en\r\n");
  for (TVolume* module : {ansi.get(), wide.get()}) {
    SCOPED_TRACE(module->Id());
    const auto search = [&](const std::string& pattern, int limit, TVsRefArray& result) {
      FVerses = limit;
      if (module->IsUnicode()) module->SearchWide(std::wstring(pattern.begin(), pattern.end()), FVerses, FHits, result);
      else module->Search(pattern, FVerses, FHits, result);
    };
    TVsRefArray result;
    search("e", 10, result);
    ASSERT_EQ(10u, result.size());
    EXPECT_EQ(2u, result[9].HitStarts.size());
    // Fewer verses with fewer hits each: nothing of the first search is left.
    search("verse 1\\d", 3, result);
    ASSERT_EQ(3u, result.size());
    EXPECT_EQ((std::map<int, std::vector<TSpan>>{{10, {{0, 8}}}, {11, {{0, 8}}}, {12, {{0, 8}}}}), Spans(result));
    EXPECT_EQ(3, FHits);
    // A pattern that finds nothing leaves nothing.
    search("zzz", 10, result);
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(0, FVerses);
  }
}

TEST_F(ModuleSearchTest, UnicodeHitsLieInTheTagFreeText) {
  for (auto encoding : {pagestest::feUtf8, pagestest::feUtf16}) {
    SCOPED_TRACE(encoding);
    auto module = MakeModule(FDir.Path(), encoding == pagestest::feUtf8 ? "u8.nt" : "u16.nt", mkNewTestament, encoding,
                             TaggedVerse, "lang=en\r\n");
    // "Jesus said to Jes\u00FAs, Jesus." without its tags; "i" folds A-Z.
    TVsRefArray result = RunWide(*module, L"jesus");
    EXPECT_EQ(2, FVerses);
    EXPECT_EQ(4, FHits);
    EXPECT_EQ((std::vector<TSpan>{{0, 5}, {21, 26}}), Spans(result)[23146]);
    EXPECT_EQ((std::vector<std::string>{"Jesus", "Jesus"}),
              MarkedWords(HtmlPages::BuildSearchHitText(result.front(), *module, true, false)));
    // Text inside tags is never found.
    RunWide(*module, L"WG2036");
    EXPECT_EQ(0, FVerses);
    // The accented form only as typed: the wide search does not fold accents.
    result = RunWide(*module, L"jes\u00FAs");
    EXPECT_EQ((std::vector<TSpan>{{14, 19}}), Spans(result)[23146]);
    // The limit.
    RunWide(*module, L"text", 3);
    EXPECT_EQ(3, FVerses);
    // A pattern the wide engine cannot compile is an error, not "nothing found".
    int verses = 10, hits = 0;
    TVsRefArray none;
    EXPECT_THROW(module->SearchWide(L"a(b", verses, hits, none), EWideRegex);
  }
}

TEST_F(ModuleSearchTest, WideSearchStopsAfterTenThousandHits) {
  auto module = MakeModule(FDir.Path(), "n.ont", mkWholeBible, pagestest::feUtf8, pagestest::NumberedVerse, "lang=en\r\n");
  // "Verse n." holds two e's: the hit count passes 10,000 in verse 5001.
  RunWide(*module, L"e", BibleVerses);
  EXPECT_EQ(5001, FVerses);
  EXPECT_EQ(10002, FHits);
  // The empty match moves on by one character.
  TVsRefArray result = RunWide(*module, L"x*", 1);
  ASSERT_EQ(1u, result.size());
  EXPECT_EQ(9u, result[0].HitStarts.size());
}

} // namespace

namespace {

const std::string& FaithHopeVerse(int verse) {
  static const std::string faith = "and now abideth faith", hope = "hope and charity", other = "other";
  return verse == 23146 ? faith : (verse == 23147 ? hope : other);
}

} // namespace

TEST_F(ModuleSearchTest, PlainWordsNeverMatchAcrossTheEndOfAVerse) {
  auto module = MakeModule(FDir.Path(), "f.nt", mkNewTestament, pagestest::feAnsi, FaithHopeVerse, "lang=en\r\n");
  for (const char* pattern : {"faith\nhope", "faith\nhope|charity\nother", "(faith\nhope)"}) {
    Run(*module, pattern);
    EXPECT_EQ(0, FVerses) << pattern;
    EXPECT_EQ(0, FHits) << pattern;
  }
  // Each word on its own is still found in its verse.
  const TVsRefArray result = Run(*module, "faith|hope");
  ASSERT_EQ(2u, result.size());
  EXPECT_EQ((std::vector<TSpan>{{16, 21}}), Spans(result)[23146]);
  EXPECT_EQ((std::vector<TSpan>{{0, 4}}), Spans(result)[23147]);
}

namespace {

const std::string& RunOfAs(int verse) {
  static const std::string as(40, 'a'), other = "other";
  return verse == 23150 ? as : other;
}

} // namespace

TEST_F(ModuleSearchTest, PatternsThatNeedTooMuchWorkStopWithAMessage) {
  auto module = MakeModule(FDir.Path(), "a.nt", mkNewTestament, pagestest::feAnsi, RunOfAs, "lang=en\r\n");
  // Nested repeats over a verse of 40 "a"s: PCRE gives up on that verse,
  // and the search says so rather than leaving the verse out.
  TVsRefArray result;
  FVerses = 100;
  try {
    module->Search("(a+)+[^a]", FVerses, FHits, result);
    FAIL() << "no error";
  } catch (const ESearchStopped& e) {
    EXPECT_NE(e.Message().find("steps of matching in Matthew 1:5 alone"), std::string::npos) << e.Message();
  }
  EXPECT_TRUE(result.empty());
  // The whole search's work is bounded too.
  const uint64_t limit = TVolume::SearchStepLimit;
  TVolume::SearchStepLimit = 1;
  FVerses = 100;
  EXPECT_THROW(module->Search("o.her", FVerses, FHits, result), ESearchStopped);
  TVolume::SearchStepLimit = limit;
  EXPECT_TRUE(result.empty());
  // Within the bounds the same search answers.
  EXPECT_EQ(Run(*module, "o.her").size(), 1000u);
}

namespace {

// Sets TVolume::SearchStepLimit for a scope.
struct TStepLimit {
  const uint64_t Saved = TVolume::SearchStepLimit;
  explicit TStepLimit(uint64_t steps) { TVolume::SearchStepLimit = steps; }
  ~TStepLimit() { TVolume::SearchStepLimit = Saved; }
};

} // namespace

// The work of a search is counted in the matcher's steps, which depend only
// on pattern and text: with the bound at the count a search took it is
// answered, one step under it stopped with the bound in its message, on a
// quiet machine as on a busy one, in either engine. The answers are those
// of a walk over the fixture's verses ("Verse <n>."): every character for
// ".", and one span a verse for the others.
TEST_F(ModuleSearchTest, ASearchIsAnsweredWithinItsStepBoundAndStoppedOneStepOver) {
  const struct {
    pagestest::TFixtureEncoding encoding;
    ModuleKind kind;
    const char* pattern;
    TSpan span; // {0, 0}: every character
  } cases[] = {
      {pagestest::feAnsi, mkWholeBible, ".", {0, 0}},
      {pagestest::feAnsi, mkWholeBible, "v[a-z]r", {0, 3}},
      {pagestest::feAnsi, mkWholeBible, "r\\w*e", {2, 5}},
      // The wide search ends past 10,000 hits: a New Testament, one hit a verse.
      {pagestest::feUtf16, mkNewTestament, "v[a-z]r", {0, 3}},
      {pagestest::feUtf16, mkNewTestament, "r\\w*e", {2, 5}},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.encoding == pagestest::feAnsi ? " 8-bit" : " UTF-16"));
    auto module = MakeModule(FDir.Path(), "s" + std::to_string(++made) + (c.kind == mkWholeBible ? ".ont" : ".nt"),
                             c.kind, c.encoding, pagestest::NumberedVerse, "lang=en\r\n");
    std::map<int, std::vector<TSpan>> expected;
    for (int v = ModuleFirstVerse(c.kind); v <= ModuleLastVerse(c.kind); ++v) {
      const int length = static_cast<int>(pagestest::NumberedVerse(v).size());
      if (c.span.End > 0) expected[v].push_back(c.span);
      else
        for (int i = 0; i < length; ++i) expected[v].push_back({i, i + 1});
    }
    const auto search = [&] {
      return c.encoding == pagestest::feAnsi ? Run(*module, c.pattern, BibleVerses)
                                             : RunWide(*module, Utf8ToWide(c.pattern), BibleVerses);
    };
    EXPECT_EQ(expected, Spans(search()));
    const uint64_t steps = module->SearchSteps();
    ASSERT_GT(steps, static_cast<uint64_t>(expected.size()));
    {
      TStepLimit bound(steps);
      EXPECT_EQ(expected, Spans(search()));
      EXPECT_EQ(steps, module->SearchSteps());
    }
    TStepLimit bound(steps - 1);
    try {
      search();
      ADD_FAILURE() << "answered over the bound";
    } catch (const ESearchStopped& e) {
      EXPECT_NE(e.Message().find("steps of matching over this module (the search had come to "), std::string::npos)
          << e.Message();
    }
  }
}
