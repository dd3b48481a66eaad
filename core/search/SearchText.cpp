// Tag stripping for search without building a tag list: verses are read by
// the ten thousand, and most hold no tag at all. The bracket rule is that of
// HtmlFmt::SplitTags: a tag runs from a "<" to the next ">"; a "<" followed
// by another "<" before any ">" is text.
#include "core/search/SearchText.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char* FindChar(const char* from, const char* end, char c) {
  return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

const wchar_t* FindChar(const wchar_t* from, const wchar_t* end, wchar_t c) {
  while (from < end && *from != c) ++from;
  return from < end ? from : nullptr;
}

template <class Ch>
std::basic_string_view<Ch> Strip(std::basic_string_view<Ch> text, std::basic_string<Ch>& buffer) {
  const Ch* const begin = text.data();
  const Ch* const end = begin + text.size();
  const Ch* open = text.empty() ? nullptr : FindChar(begin, end, Ch('<'));
  if (!open) return text;
  // One pass, written in place into a buffer as long as the text: verses
  // with Strong's numbers hold a tag after every word. A "<" is copied like
  // text until its ">" comes, which takes the tag back out again.
  buffer.resize(text.size());
  Ch* const first = buffer.data();
  std::memcpy(first, begin, static_cast<size_t>(open - begin) * sizeof(Ch));
  Ch* out = first + (open - begin);
  Ch* mark = nullptr; // where the open tag's "<" was written
  for (const Ch* p = open; p < end; ++p) {
    const Ch c = *p;
    if (c == Ch('<')) {
      mark = out;
      *out++ = c;
    } else if (c == Ch('>') && mark) {
      out = mark;
      mark = nullptr;
    } else {
      *out++ = c;
    }
  }
  buffer.resize(static_cast<size_t>(out - first));
  return buffer;
}

} // namespace

std::string_view StripSearchTags(std::string_view text, std::string& buffer) { return Strip(text, buffer); }

std::wstring_view StripSearchTags(std::wstring_view text, std::wstring& buffer) { return Strip(text, buffer); }

size_t StrippedLength(std::string_view text) {
  const char* p = FindChar(text.data(), text.data() + text.size(), '<');
  if (!p) return text.size();
  size_t length = static_cast<size_t>(p - text.data());
  size_t mark = 0;
  bool open = false;
  for (const char* const end = text.data() + text.size(); p < end; ++p) {
    if (*p == '<') {
      mark = length++;
      open = true;
    } else if (*p == '>' && open) {
      length = mark;
      open = false;
    } else {
      ++length;
    }
  }
  return length;
}

size_t FindBytes(std::string_view text, std::string_view pattern, size_t from) {
  const size_t m = pattern.size();
  const size_t n = text.size();
  if (m == 0 || m > n || from > n - m) return std::string_view::npos;
  const char* const s = text.data();
  const char* const p = pattern.data();
  size_t i = from;
#if defined(__SSE2__)
  // The pattern's first and last bytes compared at sixteen places at once;
  // only places where both agree are compared in full. A common word stands
  // every few dozen bytes, and a byte-by-byte scan cost more than the rest
  // of the search.
  const __m128i first = _mm_set1_epi8(p[0]);
  const __m128i last = _mm_set1_epi8(p[m - 1]);
  const auto places = [&](size_t at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + m - 1));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
  };
  // The candidates of a mask compared in full, here rather than by a call:
  // most of a common word's differ in their second byte ("land" for "lord").
  const auto full = [&](size_t at, unsigned mask) {
    for (; mask != 0; mask &= mask - 1) {
      const char* const q = s + at + static_cast<unsigned>(__builtin_ctz(mask));
      size_t k = 1;
      while (k + 1 < m && q[k] == p[k]) ++k;
      if (k + 1 >= m) return static_cast<size_t>(q - s);
    }
    return std::string_view::npos;
  };
  // Thirty-two places a round, with one test for both halves: most rounds
  // hold no candidate.
  for (; i + m - 1 + 32 <= n; i += 32) {
    const unsigned low = places(i), high = places(i + 16);
    if ((low | high) == 0) continue;
    size_t hit = full(i, low);
    if (hit == std::string_view::npos) hit = full(i + 16, high);
    if (hit != std::string_view::npos) return hit;
  }
  for (; i + m - 1 + 16 <= n; i += 16) {
    const size_t hit = full(i, places(i));
    if (hit != std::string_view::npos) return hit;
  }
#endif
  for (; i + m <= n; ++i)
    if (s[i] == p[0] && s[i + m - 1] == p[m - 1] && std::memcmp(s + i, p, m) == 0) return i;
  return std::string_view::npos;
}

template <class Ch>
std::basic_string_view<Ch> TSearchText<Ch>::Mapped(const std::array<unsigned char, 256>& map) {
  for (size_t k = 0; k < FMapped.size(); ++k) {
    if (FMapped[k].Made && FMapped[k].By == map) {
      FLastMapped = k;
      return FMapped[k].Text;
    }
  }
  const size_t slot = !FMapped[0].Made ? 0 : !FMapped[1].Made ? 1 : 1 - FLastMapped;
  TMappedText& copy = FMapped[slot];
  copy.Text.resize(FText.size());
  for (size_t i = 0; i < FText.size(); ++i) {
    const Ch c = FText[i];
    if constexpr (sizeof(Ch) == 1) copy.Text[i] = Ch(map[static_cast<unsigned char>(c)]);
    else copy.Text[i] = static_cast<unsigned>(c) < 256 ? Ch(map[static_cast<unsigned>(c)]) : c;
  }
  copy.By = map;
  copy.Made = true;
  FLastMapped = slot;
  return copy.Text;
}

template <class Ch>
void TSearchText<Ch>::Append(std::basic_string_view<Ch> verse) {
  if (verse.find(Ch(0)) != std::basic_string_view<Ch>::npos) FWithNul.push_back(Count());
  FText.append(verse);
  FText.push_back(Separator);
  FStarts.push_back(FText.size());
}

template <class Ch>
int TSearchText<Ch>::IndexAt(size_t offset, int from) const {
  // Hits of a common word lie in the next verse or the one after; a rare
  // word's far apart.
  const size_t count = FStarts.size() - 1;
  size_t i = static_cast<size_t>(std::max(from, 0));
  if (i >= count || offset >= FStarts[count]) return static_cast<int>(count);
  if (offset < FStarts[i + 1]) return static_cast<int>(i);
  if (i + 2 <= count && offset < FStarts[i + 2]) return static_cast<int>(i + 1);
  const auto after = std::upper_bound(FStarts.begin() + static_cast<std::ptrdiff_t>(i), FStarts.end(), offset);
  return static_cast<int>(after - FStarts.begin()) - 1;
}

template <class Ch>
bool TSearchText<Ch>::HoldsNul(int index) const {
  return !FWithNul.empty() && std::binary_search(FWithNul.begin(), FWithNul.end(), index);
}

template class TSearchText<char>;
template class TSearchText<wchar_t>;
