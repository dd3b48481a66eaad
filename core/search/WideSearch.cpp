// TVolume::SearchWide: the whole-module search of Unicode modules over the
// engine's own wide regular expressions. Matches are those of the engine on
// each verse's tag-free text; a plain word is found in one pass over the
// module's text by the same comparison the engine makes.
#include <algorithm>
#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/modules/Volume.h"
#include "core/regex/WideRegex.h"
#include "core/search/SearchText.h"

namespace {

// The wide search ends after the verse in which its hit count passes this.
constexpr int kMostWideHits = 10000;

// The characters the wide engine reads as other than themselves.
constexpr std::wstring_view kWideMeta = L"^$.[()|?+*\\{";

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; }

// A pattern of characters that stand for themselves, compared as the wide
// engine compares with "i": a character matches itself and its A-Z/a-z
// other case. Horspool's search, its shift table indexed by the low byte of
// the folded character (the smallest shift of every pattern character that
// shares it, so that no match is skipped).
class TWidePlainText {
public:
  explicit TWidePlainText(std::wstring_view pattern) : FPattern(pattern.size(), L'\0') {
    for (size_t k = 0; k < pattern.size(); ++k) FPattern[k] = FoldAscii(pattern[k]);
    const size_t m = FPattern.size();
    FShift.fill(m);
    for (size_t k = 0; k + 1 < m; ++k) FShift[FPattern[k] & 0xFF] = m - 1 - k;
  }
  static bool Applies(std::wstring_view pattern) {
    return !pattern.empty() && pattern.find_first_of(kWideMeta) == std::wstring_view::npos &&
           pattern.find(L'\0') == std::wstring_view::npos;
  }
  size_t Length() const { return FPattern.size(); }
  // The offset of the first match at or after from; npos when none.
  size_t Find(std::wstring_view text, size_t from) const {
    const size_t m = FPattern.size();
    const size_t n = text.size();
    if (m > n) return std::wstring_view::npos;
    const wchar_t* s = text.data();
    const wchar_t* p = FPattern.data();
    const wchar_t lastChar = p[m - 1];
    size_t i = from;
#if defined(__SSE2__)
    // The first and last characters compared at eight places at once, as
    // the narrow search does; the rest only where both agree. A character
    // the pattern holds as a lower-case letter is compared with the bit of
    // case set, which gives exactly it and its upper case.
    const auto caseBit = [](wchar_t c) { return short(c >= L'a' && c <= L'z' ? 0x20 : 0); };
    const __m128i firstBit = _mm_set1_epi16(caseBit(p[0]));
    const __m128i first = _mm_set1_epi16(short(p[0]));
    const __m128i lastBit = _mm_set1_epi16(caseBit(lastChar));
    const __m128i last = _mm_set1_epi16(short(lastChar));
    for (; i + m - 1 + 8 <= n; i += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
          _mm_cmpeq_epi16(_mm_or_si128(a, firstBit), first), _mm_cmpeq_epi16(_mm_or_si128(b, lastBit), last))));
      while (mask != 0) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        const size_t at = i + bit / 2;
        size_t k = 1;
        while (k + 1 < m && FoldAscii(s[at + k]) == p[k]) ++k;
        if (k + 1 >= m) return at;
        mask &= ~(3u << bit);
      }
    }
#endif
    for (; i + m <= n;) {
      const wchar_t c = FoldAscii(s[i + m - 1]);
      if (c == lastChar) {
        size_t k = 0;
        while (k + 1 < m && FoldAscii(s[i + k]) == p[k]) ++k;
        if (k + 1 == m) return i;
      }
      i += FShift[c & 0xFF];
    }
    return std::wstring_view::npos;
  }

private:
  std::wstring FPattern; // folded
  std::array<size_t, 256> FShift{};
};

} // namespace

const TSearchText<wchar_t>& TVolume::WideSearchText() {
  if (FWideText) return *FWideText;
  auto text = std::make_unique<TSearchText<wchar_t>>(ModuleFirstVerse(FKind));
  text->Reserve(SearchTextRoom());
  std::wstring plain;
  for (int v = ModuleFirstVerse(FKind); v <= ModuleLastVerse(FKind); ++v) {
    // Matched without the module's tags, as the 8-bit search does: the
    // page marks hits by tag-free positions, and a tag's text is no text.
    const std::wstring verse = GetVerseW(v, false);
    text->Append(StripSearchTags(verse, plain));
  }
  text->Shrink();
  FWideText = std::move(text);
  return *FWideText;
}

void TVolume::SearchWide(const std::wstring& pattern, int& verses, int& hits, TVsRefArray& result) {
  const int limit = verses;
  verses = 0;
  hits = 0;
  FSearchSteps = 0;

  TWideRegex regex;
  regex.SetExpression(pattern);
  regex.SwitchModifier(rmI, true);
  // A pattern that does not compile raises here, before any verse is read.
  try {
    regex.CompileExpression();
  } catch (...) {
    result.clear();
    throw;
  }

  result.reserve(static_cast<size_t>(limit > 0 ? limit : 0) + 10);
  const TSearchText<wchar_t>& text = WideSearchText();
  const auto enough = [&] { return verses >= limit || hits > kMostWideHits; };

  // A plain word, or plain words joined by "|".
  std::vector<TWidePlainText> words;
  for (size_t from = 0;;) {
    const size_t bar = pattern.find(L'|', from);
    const std::wstring_view word = std::wstring_view(pattern).substr(from, bar == std::wstring::npos ? bar : bar - from);
    if (!TWidePlainText::Applies(word)) {
      words.clear();
      break;
    }
    words.emplace_back(word);
    if (bar == std::wstring::npos) break;
    from = bar + 1;
  }

  if (!words.empty() && limit > 0) {
    // A plain word never holds the line feed between verses: every match in
    // the whole text lies in one verse. The engine sees a verse only up to
    // a NUL in it, so matches after one are not its matches.
    const std::wstring_view all = text.Text();
    SearchPlainWords(
        text, words.size(), [&](size_t k, size_t from) { return words[k].Find(all, from); },
        [&](size_t k) { return words[k].Length(); },
        [&](int index) {
          return text.HoldsNul(index) ? text.Start(index) + text.Verse(index).find(L'\0') : text.End(index);
        },
        result, verses, hits, enough);
    result.resize(static_cast<size_t>(verses));
    return;
  }

  regex.SetStepBudget(static_cast<int64_t>(SearchStepLimit));
  const auto searchVerse = [&](int index) {
    TVsRef* ref = nullptr;
    try {
      for (bool found = regex.Exec(text.Verse(index)); found; found = regex.ExecNext()) {
        if (!ref) ref = &NextSearchEntry(result, verses, text.First() + index);
        const int start = regex.MatchStart(0) - 1;
        ref->HitStarts.push_back(start);
        ref->HitEnds.push_back(start + regex.MatchLength(0));
        ++hits;
      }
    } catch (const EWideRegex& error) {
      // The engine gave up: the verse's matches are not known, and a
      // result without them would be wrong.
      FSearchSteps = static_cast<uint64_t>(regex.StepsTaken());
      result.clear();
      const int verse = text.First() + index;
      switch (error.ErrorNumber()) {
      case reeStepBudgetSpent: StopSearch(ssModuleSteps, verse, SearchStepLimit);
      case reeMatchTooComplex: StopSearch(ssVerseSteps, verse, static_cast<uint64_t>(regex.SearchStepLimit()));
      case reeMatchTooDeep:
      case reeLoopStackExceeded: StopSearch(ssNesting, verse, 0);
      default: throw;
      }
    }
    if (ref) ++verses;
  };
  // Texts one of which every match holds: only the verses that hold one
  // are handed to the engine, which otherwise tries every place of every
  // verse. The verses passed over hold no match, so the limits are reached
  // as a search of every verse reaches them; but with a limit of 0 that
  // search ends after the first verse that is not empty, whatever it holds.
  std::vector<TWidePlainText> required;
  if (limit > 0)
    for (const std::wstring& requiredText : regex.RequiredTexts()) required.emplace_back(requiredText);
  if (!required.empty()) {
    const std::wstring_view all = text.Text();
    ForEachVerseHolding(
        text, required.size(), [&](size_t k, size_t from) { return required[k].Find(all, from); },
        [&](int index) {
          searchVerse(index);
          return !enough();
        });
  } else {
    for (int index = 0; index < text.Count(); ++index) {
      if (text.Verse(index).empty()) continue;
      searchVerse(index);
      if (enough()) break;
    }
  }
  FSearchSteps = static_cast<uint64_t>(regex.StepsTaken());
  result.resize(static_cast<size_t>(verses));
}
