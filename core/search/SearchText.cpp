// Tag stripping for search without building a tag list: verses are read by
// the ten thousand, and most hold no tag at all. The bracket rule is that of
// HtmlFmt::SplitTags: a tag runs from a "<" to the next ">"; a "<" followed
// by another "<" before any ">" is text.
#include "core/search/SearchText.h"

#include <algorithm>
#include <cstring>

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
