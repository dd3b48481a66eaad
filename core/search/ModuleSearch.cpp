// TVolume::Search: the whole-module search of 8-bit modules over PCRE.
// Matches are those of a search of each verse's tag-free text on its own;
// the module's text is searched in one buffer wherever that finds the same.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <pcre.h>

#include "core/lang/Languages.h"
#include "core/modules/Volume.h"
#include "core/search/PcreRegExp.h"
#include "core/search/SearchText.h"
#include "platform/rtl/Format.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"

namespace {

// How many verses one filtering match runs over: enough that its set-up
// cost vanishes, few enough that a pattern which runs on past a verse's end
// (such as "a[^b]*c") does not scan the rest of the Bible from every "a".
constexpr int kFilterVerses = 128;

// True when whether the pattern matches at a place depends only on the
// characters it matches: no anchors, word boundaries, lookaround, inline
// options or verbs. Such a pattern matches a verse's text wherever it
// matches that text inside a longer one, so a match found in a run of
// verses points at the first verse that can hold one. Conservative: an
// escaped letter that could be an assertion rules the pattern out.
bool MatchesStandAlone(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '^' || c == '$') return false;
    if (c == '(' && i + 1 < pattern.size() && (pattern[i + 1] == '?' || pattern[i + 1] == '*')) return false;
    if (c == '\\') {
      if (i + 1 >= pattern.size() || std::strchr("AZzGbBKQE", pattern[i + 1]) != nullptr) return false;
      ++i;
    }
  }
  return true;
}

class TNarrowSearch {
public:
  // words: the pattern's alternatives when each is a plain text (the
  // pattern's own when it is one), mapped; empty for other patterns.
  // map: how their bytes compare (the component's plain-text map).
  // seen: the text as PCRE sees it (mapped), in which the pattern's
  // required bytes are looked for. held: texts one of which every match
  // holds, mapped as words are; empty when not known.
  TNarrowSearch(TPcreRegExp& regex, TSearchText<char>& text, std::string_view seen, std::vector<std::string> words,
                std::vector<std::string> held, const std::array<unsigned char, 256>& map, bool standAlone,
                TVsRefArray& result, int limit)
      : FRegex(regex), FText(text), FSeen(seen), FRequired(regex.RequiredBytes()), FWords(std::move(words)),
        FHeld(std::move(held)), FMap(map), FStandAlone(standAlone), FResult(result), FLimit(limit) {}

  int Verses() const { return FVerses; }
  int Hits() const { return FHits; }

  void Run() {
    if (!FWords.empty() && FLimit > 0) {
      FindPlainWords();
    } else if (!FHeld.empty() && FLimit > 0) {
      SearchHolding();
    } else if (FStandAlone && FLimit > 0) {
      Filter();
    } else {
      for (int i = 0; i < FText.Count(); ++i)
        if (SearchVerse(i) && FVerses >= FLimit) break;
    }
  }

private:
  // Every match in verse index, as a search of that verse alone finds them.
  // False for an empty verse, which the search skips.
  bool SearchVerse(int index) {
    const size_t from = FText.Start(index);
    const size_t to = FText.End(index);
    if (from == to) return false;
    FRegex.SetSubjectRange(from, to);
    const int base = static_cast<int>(from);
    TVsRef* ref = nullptr;
    int rc = 0;
    for (int pos = base + 1; (rc = FRegex.MatchFrom(pos)) > 0;) {
      const int start = FRegex.GetMatchStart();
      const int end = FRegex.GetMatchEnd();
      if (!ref) ref = &NextSearchEntry(FResult, FVerses, FText.First() + index);
      ref->HitStarts.push_back(start - base);
      ref->HitEnds.push_back(end - base);
      ++FHits;
      // 1-based: the next attempt starts at the match's end, one further
      // after an empty match, so that the search always ends.
      pos = (end > start ? end : end + 1) + 1;
    }
    // PCRE gave up (its match or depth limit): the verse's matches are not
    // known, and a result without them would be wrong.
    if (rc < -1) Stopped(rc, index);
    if (ref) ++FVerses;
    return true;
  }

  [[noreturn]] void Stopped(int rc, int index) const {
    const int verse = FText.First() + index;
    if (rc == TPcreRegExp::StepBudgetSpent) StopSearch(ssModuleSteps, verse, TVolume::SearchStepLimit);
    if (rc == PCRE_ERROR_MATCHLIMIT) StopSearch(ssVerseSteps, verse, TPcreRegExp::MatchStepLimit);
    if (rc == PCRE_ERROR_RECURSIONLIMIT) StopSearch(ssNesting, verse, 0);
    throw ESearchStopped(Format("the matcher failed with error %d in verse %d",
                                {static_cast<long long>(rc), static_cast<long long>(verse)}));
  }

  // Words are found as the component finds them, by comparing the mapped
  // bytes, here in the module's text mapped once. The component sees all
  // of every verse and nothing past it: a word that holds the line feed
  // between verses could match across it, and such a match is none.
  void FindPlainWords() {
    const std::string_view mapped = FText.Mapped(FMap);
    SearchPlainWords(
        FText, FWords.size(), [&](size_t k, size_t from) { return FindBytes(mapped, FWords[k], from); },
        [&](size_t k) { return FWords[k].size(); }, [&](int index) { return FText.End(index); }, FResult, FVerses,
        FHits, [&] { return FVerses >= FLimit; });
  }

  // Only the verses that hold one of the texts every match holds are
  // handed to PCRE, which otherwise tries every place of the text. The
  // verses passed over hold no match, so the limits are reached as a
  // search of every verse reaches them (with a limit above 0).
  void SearchHolding() {
    const std::string_view mapped = FText.Mapped(FMap);
    ForEachVerseHolding(
        FText, FHeld.size(), [&](size_t k, size_t from) { return FindBytes(mapped, FHeld[k], from); },
        [&](int index) { return !(SearchVerse(index) && FVerses >= FLimit); });
  }

  // A pattern that matches stand-alone is run over a stretch of verses; the
  // verse its first match starts in is then searched on its own, and the
  // stretch after it. Verses it passes over hold no match of their own.
  // A pattern with a required character is run over stretches of verses
  // that each hold it, and the verses without it are passed over: PCRE
  // looks for that character before trying a place only when the text to
  // its end is short (as a verse is, and a stretch is not), and a pattern
  // such as "a.*?b.*?c.*?xq" then tried every place of every stretch.
  void Filter() {
    const int count = FText.Count();
    for (int index = 0; index < count;) {
      int last = std::min(count, index + kFilterVerses) - 1;
      if (!FRequired.empty()) {
        index = NextHolding(index);
        if (index >= count) return;
        last = index;
        for (const int most = std::min(count, index + kFilterVerses) - 1; last < most && Holds(last + 1);) ++last;
      }
      FRegex.SetSubjectRange(FText.Start(index), FText.End(last));
      const int rc = FRegex.MatchFrom(static_cast<int>(FText.Start(index)) + 1);
      if (rc <= 0) {
        if (rc == TPcreRegExp::StepBudgetSpent) Stopped(rc, index);
        // An error (too deep, too long) over the stretch: its verses one by one.
        if (rc != -1)
          for (int i = index; i <= last; ++i)
            if (SearchVerse(i) && FVerses >= FLimit) return;
        index = last + 1;
        continue;
      }
      index = std::min(FText.IndexAt(static_cast<size_t>(FRegex.GetMatchStart()), index), last);
      if (SearchVerse(index) && FVerses >= FLimit) return;
      ++index;
    }
  }

  // Verse index holds one of the required bytes.
  bool Holds(int index) const {
    const std::string_view verse = FSeen.substr(FText.Start(index), FText.End(index) - FText.Start(index));
    return verse.find_first_of(FRequired) != std::string_view::npos;
  }

  // The first verse from index on that holds a required byte; Count() when none does.
  int NextHolding(int index) const {
    size_t at = std::string_view::npos;
    for (const char c : FRequired) {
      const size_t from = FText.Start(index);
      const void* p = std::memchr(FSeen.data() + from, c, std::min(at, FSeen.size()) - from);
      if (p) at = static_cast<size_t>(static_cast<const char*>(p) - FSeen.data());
    }
    return at == std::string_view::npos ? FText.Count() : FText.IndexAt(at, index);
  }

  TPcreRegExp& FRegex;
  TSearchText<char>& FText;
  const std::string_view FSeen;
  const std::string FRequired;
  const std::vector<std::string> FWords;
  const std::vector<std::string> FHeld;
  const std::array<unsigned char, 256> FMap;
  const bool FStandAlone;
  TVsRefArray& FResult;
  const int FLimit;
  int FVerses = 0;
  int FHits = 0;
};

} // namespace

// A few seconds of matching on an ordinary machine, where a search whose
// answer is every verse ("." over a whole Bible) takes tens of millions.
uint64_t TVolume::SearchStepLimit = 400000000;

TVsRef& NextSearchEntry(TVsRefArray& result, int found, int verse) {
  // The entries of an earlier search are filled anew with their arrays'
  // room kept: a common word fills tens of thousands of them, and the
  // allocations would cost more than the search.
  TVsRef& ref = static_cast<size_t>(found) < result.size() ? result[static_cast<size_t>(found)] : result.emplace_back();
  ref.Verse = static_cast<int16_t>(verse);
  ref.HitStarts.clear();
  ref.HitEnds.clear();
  return ref;
}

void StopSearch(TSearchStop why, int verse, uint64_t bound) {
  const std::string where = GlobalUtils::FormatVerseRef(verse, bnLong, 0);
  switch (why) {
  case ssModuleSteps:
    throw ESearchStopped(Format("the pattern needs more than %.0n steps of matching over this module (the search had "
                                "come to %s)",
                                {static_cast<double>(bound), where}));
  case ssVerseSteps:
    throw ESearchStopped(
        Format("the pattern needs more than %.0n steps of matching in %s alone", {static_cast<double>(bound), where}));
  case ssNesting:
    break;
  }
  throw ESearchStopped(Format("the pattern nests its repeats deeper than the matcher can follow in %s", {where}));
}

TSearchText<char>& TVolume::NarrowSearchText() {
  // A UTF-16 module's copy is in its code page, which the settings may change.
  if (FNarrowText && (!IsUtf16() || FNarrowTextCodePage == CodePage)) return *FNarrowText;
  FNarrowTextCodePage = CodePage;
  auto text = std::make_unique<TSearchText<char>>(ModuleFirstVerse(FKind));
  text->Reserve(SearchTextRoom());
  std::string plain, converted;
  for (int v = ModuleFirstVerse(FKind); v <= ModuleLastVerse(FKind); ++v) {
    // The verse's bytes as stored; a UTF-16 module (the wide search's) in
    // its code page.
    const std::string_view raw = IsUtf16() ? std::string_view(converted = GetVerse(v, false, false, false)) : GetRaw(v);
    text->Append(StripSearchTags(raw, plain));
  }
  text->Shrink();
  FNarrowText = std::move(text);
  return *FNarrowText;
}

size_t TVolume::SearchTextRoom() {
  // Reading the verses twice costs less than copying the text into a block
  // of the right size afterwards.
  size_t units = 0;
  for (int v = ModuleFirstVerse(FKind); v <= ModuleLastVerse(FKind); ++v) {
    const std::string_view raw = GetRaw(v);
    units += (IsUtf16() ? raw.size() / 2 : StrippedLength(raw)) + 1;
  }
  return units;
}

size_t TVolume::SearchTextBytes() const {
  return (FNarrowText ? FNarrowText->MemorySize() : 0) + (FWideText ? FWideText->MemorySize() : 0);
}

void TVolume::Search(const std::string& pattern, int& verses, int& hits, TVsRefArray& result) {
  const int limit = verses;
  verses = 0;
  hits = 0;
  FSearchPatternError.clear();
  FSearchSteps = 0;

  TPcreRegExp regex;
  std::string from, to;
  GetModuleFoldChars(Lang, CodePage, from, to);
  const auto prepare = [&](TPcreRegExp& r, const std::string& text) {
    // Everything is set first and compiled once.
    r.SetAutoCompile(false);
    r.SetLocaleCodePage(CodePage);
    r.SetLocaleChars(from, to);
    r.SetUserLocale(true);
    r.SetCompileOptions(CompileOptionSet({coCaseless, coUnGreedy}));
    r.SetPattern(text);
    r.SetAutoCompile(true);
  };
  prepare(regex, pattern);
  if (!regex.Compiled()) {
    FSearchPatternError = Format("%s at offset %d", {regex.ErrorText(), regex.ErrorOffset()});
    result.clear();
    return;
  }

  result.reserve(static_cast<size_t>(limit > 0 ? limit : 0) + 1);
  TSearchText<char>& text = NarrowSearchText();
  // A plain word, or plain words joined by "|" ("faith|hope|charity"),
  // each compared as the component compares it.
  std::vector<std::string> words;
  std::array<unsigned char, 256> map{};
  if (regex.PlainText()) {
    words.push_back(regex.MappedPlainText());
    map = regex.PlainTextMap();
  } else if (pattern.find('|') != std::string::npos) {
    TPcreRegExp word;
    for (size_t start = 0;;) {
      const size_t bar = pattern.find('|', start);
      prepare(word, pattern.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (!word.PlainText() || (!words.empty() && word.PlainTextMap() != map)) {
        words.clear();
        break;
      }
      words.push_back(word.MappedPlainText());
      map = word.PlainTextMap();
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  // One subject for the whole search. When PCRE matches, its accent fold
  // is the module's, kept with the text for the searches after this one.
  const std::array<unsigned char, 256>* fold = regex.SubjectMap();
  const std::string_view seen = words.empty() && fold ? text.Mapped(*fold) : text.Text();
  if (words.empty() && fold) regex.SetSubject(text.Text(), seen);
  else regex.SetSubject(text.Text());
  // Other patterns: the texts one of which each match holds, looked for in
  // the text mapped as plain words compare (the copy their search keeps).
  std::vector<std::string> held;
  if (words.empty() && limit > 0) {
    held = regex.RequiredTexts();
    map = regex.PlainTextMap();
  }
  regex.SetStepBudget(SearchStepLimit);
  TNarrowSearch search(regex, text, seen, std::move(words), std::move(held), map, MatchesStandAlone(pattern), result,
                       limit);
  try {
    search.Run();
  } catch (...) {
    FSearchSteps = regex.StepsTaken();
    result.clear();
    throw;
  }
  FSearchSteps = regex.StepsTaken();
  verses = search.Verses();
  hits = search.Hits();
  result.resize(static_cast<size_t>(verses));
}
