// TVolume::SearchWide: the whole-module search of Unicode modules over the
// engine's own wide regular expressions.
#include "core/modules/Volume.h"
#include "core/regex/WideRegex.h"
#include "core/search/SearchText.h"

namespace {
// The wide search ends after the verse in which its hit count passes this.
constexpr int kMostWideHits = 10000;
} // namespace

void TVolume::SearchWide(const std::wstring& pattern, int& verses, int& hits, TVsRefArray& result) {
  const int limit = verses;
  verses = 0;
  hits = 0;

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
  std::wstring plain;
  for (int v = ModuleFirstVerse(FKind); v <= ModuleLastVerse(FKind); ++v) {
    const std::wstring verse = GetVerseW(v, false);
    // Matched without the module's tags, as the 8-bit search does: the
    // page marks hits by tag-free positions, and a tag's text is no text.
    const std::wstring_view text = StripSearchTags(verse, plain);
    if (text.empty()) continue;
    TVsRef* ref = nullptr;
    for (bool found = regex.Exec(text); found; found = regex.ExecNext()) {
      if (!ref) {
        ref = &NextSearchEntry(result, verses);
        ref->Verse = static_cast<int16_t>(v);
        ref->HitStarts.clear();
        ref->HitEnds.clear();
      }
      const int start = regex.MatchStart(0) - 1;
      ref->HitStarts.push_back(start);
      ref->HitEnds.push_back(start + regex.MatchLength(0));
      ++hits;
    }
    if (ref) ++verses;
    if (verses >= limit || hits > kMostWideHits) break;
  }
  result.resize(static_cast<size_t>(verses));
}
