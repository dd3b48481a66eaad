// Whole-Bible search over the real modules (8-bit, UTF-8 and UTF-16),
// checked against a count made here straight from the module file: its
// verse lines, tags stripped, the word compared without regard to ASCII case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "core/modules/ModuleKind.h"
#include "core/modules/Volume.h"
#include "core/settings/Types.h"
#include "core/text/Utils.h"
#include "tests/TestSupport.h"
#include "tests/core/pages/PagesTestSupport.h"

namespace {

struct TCount {
  std::vector<int> Verses;
  int Hits = 0;
};

// The module's lines as UTF-16, whatever its encoding (8-bit modules here
// hold ASCII words only where it matters).
std::vector<std::wstring> ModuleLines(const std::string& bytes) {
  std::wstring text;
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += wchar_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  } else if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += wchar_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1]));
  } else {
    // UTF-8 decoded only as far as the words compared need: ASCII, and
    // two-byte sequences.
    size_t i = bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF ? 3 : 0;
    for (; i < bytes.size(); ++i) {
      const uint8_t b = uint8_t(bytes[i]);
      if (b >= 0xC0 && b < 0xE0 && i + 1 < bytes.size()) {
        text += wchar_t((b & 0x1F) << 6 | (uint8_t(bytes[i + 1]) & 0x3F));
        ++i;
      } else {
        text += wchar_t(b);
      }
    }
  }
  std::vector<std::wstring> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') continue;
    if (text[i] == L'\n') lines.emplace_back();
    else lines.back() += text[i];
  }
  return lines;
}

std::wstring WithoutTagsLower(const std::wstring& line) {
  std::wstring out;
  size_t i = 0;
  while (i < line.size()) {
    const size_t open = line.find(L'<', i);
    const size_t close = open == std::wstring::npos ? std::wstring::npos : line.find(L'>', open);
    // A "<" without its ">" is text.
    const size_t upTo = close == std::wstring::npos ? line.size() : open;
    out.append(line, i, upTo - i);
    if (close == std::wstring::npos) break;
    i = close + 1;
  }
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = wchar_t(c + 32);
  return out;
}

// The verse lines of the file, tags stripped and lower-cased.
std::vector<std::wstring> PlainVerses(const std::string& path, ModuleKind kind) {
  std::vector<std::wstring> lines = ModuleLines(testsupport::ReadFileBytes(path));
  lines.resize(size_t(ModuleLastVerse(kind) - ModuleFirstVerse(kind) + 1));
  for (std::wstring& line : lines) line = WithoutTagsLower(line);
  return lines;
}

TCount CountInFile(const std::vector<std::wstring>& verses, ModuleKind kind, const std::wstring& lowerWord) {
  TCount count;
  const int first = ModuleFirstVerse(kind);
  for (int v = first; v <= ModuleLastVerse(kind); ++v) {
    const std::wstring& text = verses[size_t(v - first)];
    int hits = 0;
    for (size_t at = text.find(lowerWord); at != std::wstring::npos; at = text.find(lowerWord, at + lowerWord.size()))
      ++hits;
    if (hits > 0) {
      count.Verses.push_back(v);
      count.Hits += hits;
    }
  }
  return count;
}

class RealModulesSearchTest : public pagestest::PagesTest {};

TEST_F(RealModulesSearchTest, WholeBibleSearchFindsWhatTheFileHolds) {
  const struct {
    const char* file;
    ModuleKind kind;
    std::vector<const wchar_t*> words; // lower case
  } cases[] = {
      // 8-bit; "was" also between the added-word tags; the group makes PCRE
      // match where a plain word is found without it
      {"kjv.ont", mkWholeBible, {L"lord", L"was", L"(?:lord)"}},
      // UTF-8 with Strong's tags after the words; "wh430" only inside tags
      {"kjvs.ont", mkWholeBible, {L"god", L"wh430"}},
      // UTF-16
      {"rv1909.nt", mkNewTestament, {L"jes\u00fas"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<TVolume> module = pagestest::RealModule(FDir.Path(), c.file);
    ASSERT_NE(module, nullptr);
    const std::vector<std::wstring> verses = PlainVerses(FDir.Path() + c.file, c.kind);
    for (const wchar_t* word : c.words) {
      SCOPED_TRACE(testing::PrintToString(std::wstring(word)));
      std::wstring plainWord = word;
      if (plainWord.rfind(L"(?:", 0) == 0) plainWord = plainWord.substr(3, plainWord.size() - 4);
      const TCount expected = CountInFile(verses, c.kind, plainWord);
      int verses = 40000, hits = 0;
      TVsRefArray result;
      // As the reader calls them: the wide search for Unicode modules.
      if (module->IsUnicode()) module->SearchWide(word, verses, hits, result);
      else module->Search(std::string(word, word + std::wcslen(word)), verses, hits, result);
      std::vector<int> found;
      for (const TVsRef& ref : result) found.push_back(ref.Verse);
      EXPECT_EQ(expected.Verses, found);
      EXPECT_EQ(int(found.size()), verses);
      if (plainWord == L"wh430") {
        EXPECT_TRUE(found.empty());
        continue;
      }
      EXPECT_GT(expected.Verses.size(), 100u);
      // The wide search stops once its hits pass 10,000; below that every hit counts.
      if (expected.Hits <= 10000) {
        EXPECT_EQ(expected.Hits, hits);
      }
    }
  }
}

// The Spanish New Testament's verse lines, with their tags, in code page
// 1252: the 8-bit module made of them.
std::vector<std::string>& Rv1909Lines() {
  static std::vector<std::string> lines;
  return lines;
}
const std::string& Rv1909Verse(int verse) { return Rv1909Lines()[size_t(verse - ModuleFirstVerse(mkNewTestament))]; }

TEST_F(RealModulesSearchTest, AnAccentedWordIsFoundAsTheSearchBoxGivesIt) {
  // The box holds UTF-16; an 8-bit module is searched with the text in
  // its code page, a Unicode one with the text itself. Both must find
  // every verse the file holds the word in.
  const std::wstring typed = L"coraz\u00f3n";
  std::unique_ptr<TVolume> unicode = pagestest::RealModule(FDir.Path(), "rv1909.nt");
  ASSERT_NE(unicode, nullptr);
  const TCount expected = CountInFile(PlainVerses(FDir.Path() + "rv1909.nt", mkNewTestament), mkNewTestament, typed);
  EXPECT_GT(expected.Verses.size(), 90u);

  std::vector<std::wstring> lines = ModuleLines(testsupport::ReadFileBytes(FDir.Path() + "rv1909.nt"));
  lines.resize(size_t(ModuleLastVerse(mkNewTestament) - ModuleFirstVerse(mkNewTestament) + 1));
  Rv1909Lines().clear();
  for (const std::wstring& line : lines) Rv1909Lines().push_back(Utils::WideToCodePage(line, 1252));
  // With the code page named, and with none (the system's, 1252 here).
  std::unique_ptr<TVolume> named = pagestest::MakeModule(FDir.Path(), "es1252.nt", mkNewTestament, pagestest::feAnsi,
                                                         Rv1909Verse, "lang=es\r\ncharset=0\r\n");
  std::unique_ptr<TVolume> unnamed =
      pagestest::MakeModule(FDir.Path(), "es.nt", mkNewTestament, pagestest::feAnsi, Rv1909Verse, "lang=es\r\n");
  ASSERT_EQ(1252u, Utils::CharsetToCodePage(0));

  for (TVolume* module : {unicode.get(), named.get(), unnamed.get()}) {
    SCOPED_TRACE(module->Path());
    ASSERT_EQ(module == unicode.get(), module->IsUnicode());
    int verses = 40000, hits = 0;
    TVsRefArray result;
    if (module->IsUnicode()) module->SearchWide(typed, verses, hits, result);
    else module->Search(Utils::WideToCodePage(typed, module->CodePage), verses, hits, result);
    std::vector<int> found;
    for (const TVsRef& ref : result) found.push_back(ref.Verse);
    EXPECT_EQ(expected.Verses, found);
    EXPECT_EQ(expected.Hits, hits);
  }
}

} // namespace

// A pattern whose answer is every verse of the King James Bible is answered
// with the search's own bound of work, as a word found in every verse is:
// the verses are those whose text (tags stripped) holds what the pattern
// takes, found here by a walk over the file's lines.
TEST_F(RealModulesSearchTest, APatternWhoseAnswerIsEveryVerseIsAnswered) {
  std::unique_ptr<TVolume> module = pagestest::RealModule(FDir.Path(), "kjv.ont");
  ASSERT_NE(module, nullptr);
  const std::vector<std::wstring> verses = PlainVerses(FDir.Path() + "kjv.ont", mkWholeBible);
  const struct {
    const char* pattern;
    bool (*takes)(wchar_t);
  } cases[] = {
      {".", [](wchar_t) { return true; }},
      {"[a-z]", [](wchar_t c) { return c >= L'a' && c <= L'z'; }},
      {"\\w", [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_'; }},
      {"e", [](wchar_t c) { return c == L'e'; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<int> expected;
    for (int v = 1; v <= BibleVerses; ++v) {
      const std::wstring& text = verses[size_t(v - 1)];
      if (std::any_of(text.begin(), text.end(), c.takes)) expected.push_back(v);
    }
    EXPECT_GT(expected.size(), 31000u);
    int found = 40000, hits = 0;
    TVsRefArray result;
    module->Search(c.pattern, found, hits, result);
    std::vector<int> verseNumbers;
    for (const TVsRef& ref : result) verseNumbers.push_back(ref.Verse);
    EXPECT_EQ(expected, verseNumbers);
  }
}
