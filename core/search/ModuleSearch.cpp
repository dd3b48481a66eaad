// TVolume::Search: the whole-module search of 8-bit modules over PCRE.
#include <cstring>

#include "core/lang/Languages.h"
#include "core/modules/Volume.h"
#include "core/search/PcreRegExp.h"
#include "core/search/SearchText.h"

TVsRef& NextSearchEntry(TVsRefArray& result, int found) {
  // The entries of an earlier search are filled anew with their arrays'
  // room kept: a common word fills tens of thousands of them, and the
  // allocations would cost more than the search.
  if (static_cast<size_t>(found) < result.size()) return result[static_cast<size_t>(found)];
  return result.emplace_back();
}

void TVolume::Search(const std::string& pattern, int& verses, int& hits, TVsRefArray& result) {
  const int limit = verses;
  verses = 0;
  hits = 0;

  TPcreRegExp regex;
  // Everything is set first and compiled once.
  regex.SetAutoCompile(false);
  std::string from, to;
  GetModuleFoldChars(Lang, CodePage, from, to);
  regex.SetLocaleCodePage(CodePage);
  regex.SetLocaleChars(from, to);
  regex.SetUserLocale(true);
  regex.SetCompileOptions(CompileOptionSet({coCaseless, coUnGreedy}));
  regex.SetPattern(pattern);
  regex.SetAutoCompile(true);
  if (!regex.Compiled()) {
    result.clear();
    return;
  }

  result.reserve(static_cast<size_t>(limit > 0 ? limit : 0) + 1);
  std::string plain, converted;
  std::vector<int32_t> starts, ends;
  for (int v = ModuleFirstVerse(FKind); v <= ModuleLastVerse(FKind); ++v) {
    // The verse's bytes as stored; a UTF-16 module (the wide search's) in
    // its code page.
    const std::string_view raw = IsUtf16() ? std::string_view(converted = GetVerse(v, false, false, false)) : GetRaw(v);
    const std::string_view text = StripSearchTags(raw, plain);
    if (text.empty()) continue;
    regex.SetSubject(text);
    starts.clear();
    ends.clear();
    for (int pos = 1; regex.MatchFrom(pos) > 0;) {
      const int start = regex.GetMatchStart();
      const int end = regex.GetMatchEnd();
      starts.push_back(start);
      ends.push_back(end);
      // 1-based: the next attempt starts at the match's end, one further
      // after an empty match, so that the search always ends.
      pos = (end > start ? end : end + 1) + 1;
    }
    if (!starts.empty()) {
      TVsRef& ref = NextSearchEntry(result, verses);
      ref.Verse = static_cast<int16_t>(v);
      ref.HitStarts.assign(starts.begin(), starts.end());
      ref.HitEnds.assign(ends.begin(), ends.end());
      hits += static_cast<int>(starts.size());
      ++verses;
    }
    if (verses >= limit) break;
  }
  result.resize(static_cast<size_t>(verses));
}
