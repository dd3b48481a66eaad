// The text module search matches in: a verse without its module tags, by
// the bracket rule of the highlight code (HtmlFmt::SplitTags), so that hit
// offsets are the tag-free positions HtmlFmt::MarkHit takes; and a module's
// whole searchable text, built once and kept for the searches after it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/Types.h"

// The verse itself when it holds no tag; else its tag-free text, built in buffer.
std::string_view StripSearchTags(std::string_view text, std::string& buffer);
std::wstring_view StripSearchTags(std::wstring_view text, std::wstring& buffer);
// The length StripSearchTags gives the text, without building it.
size_t StrippedLength(std::string_view text);

// The first place at or after from where pattern (not empty) stands in
// text, byte for byte; npos when none. Compares sixteen places at a time
// where the processor allows.
size_t FindBytes(std::string_view text, std::string_view pattern, size_t from);

// Entry number found of a search's result, for verse (a verse number) with
// no hits yet: the one already there, its arrays emptied, or a new one at
// the end.
TVsRef& NextSearchEntry(TVsRefArray& result, int found, int verse);

// Why a search gave up on its pattern, in the work the pattern would take:
// more steps than a whole search may take (TVolume::SearchStepLimit), than
// the search of one verse may take, or deeper nested backtracking than the
// matcher can hold. Raises ESearchStopped, its message naming the bound
// and the verse (a verse number) the search had come to.
enum TSearchStop { ssModuleSteps, ssVerseSteps, ssNesting };
[[noreturn]] void StopSearch(TSearchStop why, int verse, uint64_t bound);

// Every verse of a module in verse order, tag-free, in one buffer, each
// followed by a line feed. No verse holds a line feed (it ends a module
// line), so a match of a text without one never runs from one verse into
// the next: a word is found in one pass over the whole module, and each
// match is mapped back to its verse by its offset.
template <class Ch>
class TSearchText {
public:
  static constexpr Ch Separator = Ch('\n');

  explicit TSearchText(int first) : FFirst(first) { FStarts.push_back(0); }
  void Reserve(size_t units) { FText.reserve(units); }
  // Gives back the room reserved beyond the text (tags take much of some modules).
  // Only when that is more than a quarter of it: the copy into a new block
  // touches as many fresh pages as the text, which cost more than the search.
  void Shrink() {
    if (FText.capacity() - FText.size() > FText.size() / 4) FText.shrink_to_fit();
    FStarts.shrink_to_fit();
  }
  // Adds the next verse's tag-free text.
  void Append(std::basic_string_view<Ch> verse);

  // The verse number of index 0, and how many verses there are.
  int First() const { return FFirst; }
  int Count() const { return static_cast<int>(FStarts.size()) - 1; }
  std::basic_string_view<Ch> Text() const { return FText; }
  // Where verse index starts and ends (before its line feed) in Text.
  size_t Start(int index) const { return FStarts[static_cast<size_t>(index)]; }
  size_t End(int index) const { return FStarts[static_cast<size_t>(index) + 1] - 1; }
  std::basic_string_view<Ch> Verse(int index) const {
    return std::basic_string_view<Ch>(FText).substr(Start(index), End(index) - Start(index));
  }
  // The index of the verse whose text or line feed holds offset, looking
  // from index from on (matches come in order); Count() past the end.
  int IndexAt(size_t offset, int from) const;
  // The verse holds a NUL (which ends the text the wide engine sees).
  bool HoldsNul(int index) const;
  // The text with every unit put through map, made at the first call and
  // kept while the map stays the same. Two are kept: a plain word's (case
  // and accent fold), found then by comparing bytes alone, and the accent
  // fold alone that regular expressions are matched over; each is a copy
  // of the whole text, which cost more to make than a search.
  std::basic_string_view<Ch> Mapped(const std::array<unsigned char, 256>& map);
  // Bytes held, for the memory figures.
  size_t MemorySize() const {
    return (FText.capacity() + FMapped[0].Text.capacity() + FMapped[1].Text.capacity()) * sizeof(Ch) +
           FStarts.capacity() * sizeof(size_t) + FWithNul.capacity() * sizeof(int);
  }

private:
  int FFirst;
  std::basic_string<Ch> FText;
  std::vector<size_t> FStarts; // one per verse, and the end of the text
  std::vector<int> FWithNul;   // indexes, ascending
  struct TMappedText {
    std::array<unsigned char, 256> By{};
    std::basic_string<Ch> Text;
    bool Made = false;
  };
  std::array<TMappedText, 2> FMapped;
  size_t FLastMapped = 0; // the one used last, kept when another map comes
};

extern template class TSearchText<char>;
extern template class TSearchText<wchar_t>;

// One pass over a module's text for plain words (texts without a line
// feed), their matches put into result as a search of each verse alone
// finds them. Of the words, the match is the one that starts first, and of
// those that start at one place the first in the list, as a regular
// expression engine tries alternatives. find(k, from) gives word k's first
// place at or after from (npos when none), length(k) its length; seenEnd
// (index) where the text the engine sees of verse index ends, a match
// running past it being none (nor is anything after it in that verse).
// Counts into verses and hits; enough() is asked as each verse with hits
// is complete, and ends the pass when it says so.
template <class Ch, class Entries, class Find, class Length, class SeenEnd, class Enough>
void SearchPlainWords(const TSearchText<Ch>& text, size_t wordCount, Find find, Length length, SeenEnd seenEnd,
                      Entries& result, int& verses, int& hits, Enough enough) {
  constexpr size_t npos = std::basic_string_view<Ch>::npos;
  std::vector<size_t> next(wordCount);
  for (size_t k = 0; k < wordCount; ++k) next[k] = find(k, 0);
  int index = -1;
  typename Entries::value_type* ref = nullptr; // of verse index, once it has a hit
  size_t seen = 0;                             // where the engine's view of verse index ends
  for (size_t pos = 0;;) {
    size_t at = npos, matched = 0;
    for (size_t k = 0; k < wordCount; ++k) {
      if (next[k] < pos) next[k] = find(k, pos);
      if (next[k] < at) {
        at = next[k];
        matched = length(k);
      }
    }
    if (at == npos) break;
    if (index < 0 || at >= text.End(index)) {
      if (ref) {
        ++verses;
        ref = nullptr;
        if (enough()) return;
      }
      index = text.IndexAt(at, index);
      seen = seenEnd(index);
    }
    if (at + matched > seen) {
      pos = text.End(index) + 1;
      continue;
    }
    if (!ref) ref = &NextSearchEntry(result, verses, text.First() + index);
    const int start = static_cast<int>(at - text.Start(index));
    ref->HitStarts.push_back(start);
    ref->HitEnds.push_back(start + static_cast<int>(matched));
    ++hits;
    pos = at + matched;
  }
  if (ref) ++verses;
}

// Each verse of text in which one of count (at least one) texts stands, in
// order, until visit(index) returns false; find(k, from) gives text k's
// first place at or after from (npos when none). A text without a line
// feed that stands in the whole text stands in one verse.
template <class Ch, class Find, class Visit>
void ForEachVerseHolding(const TSearchText<Ch>& text, size_t count, Find find, Visit visit) {
  constexpr size_t npos = std::basic_string_view<Ch>::npos;
  std::vector<size_t> next(count);
  for (size_t k = 0; k < count; ++k) next[k] = find(k, 0);
  for (int index = 0;;) {
    const size_t at = *std::min_element(next.begin(), next.end());
    if (at == npos) return;
    index = text.IndexAt(at, index);
    if (index >= text.Count() || !visit(index)) return;
    const size_t from = text.End(index) + 1;
    for (size_t k = 0; k < count; ++k)
      if (next[k] < from) next[k] = find(k, from);
  }
}
