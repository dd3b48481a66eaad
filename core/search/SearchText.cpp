// Tag stripping for search without building a tag list: verses are read by
// the ten thousand, and most hold no tag at all. The bracket rule is that of
// HtmlFmt::SplitTags: a tag runs from a "<" to the next ">"; a "<" followed
// by another "<" before any ">" is text.
#include "core/search/SearchText.h"

#include <cstring>
#include <cwchar>

namespace {

const char* FindChar(const char* from, const char* end, char c) {
  return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

const wchar_t* FindChar(const wchar_t* from, const wchar_t* end, wchar_t c) {
  return std::wmemchr(from, c, static_cast<size_t>(end - from));
}

template <class Ch>
std::basic_string_view<Ch> Strip(std::basic_string_view<Ch> text, std::basic_string<Ch>& buffer) {
  const Ch* const begin = text.data();
  const Ch* const end = begin + text.size();
  const Ch* open = text.empty() ? nullptr : FindChar(begin, end, Ch('<'));
  if (!open) return text;
  buffer.clear();
  const Ch* plain = begin; // start of the text not yet copied
  while (open) {
    // The tag ends at the next ">", unless another "<" comes first.
    const Ch* p = open + 1;
    while (p < end && *p != Ch('>') && *p != Ch('<')) ++p;
    if (p == end) break;
    if (*p == Ch('<')) {
      open = p;
      continue;
    }
    buffer.append(plain, static_cast<size_t>(open - plain));
    plain = p + 1;
    open = FindChar(plain, end, Ch('<'));
  }
  buffer.append(plain, static_cast<size_t>(end - plain));
  return buffer;
}

} // namespace

std::string_view StripSearchTags(std::string_view text, std::string& buffer) { return Strip(text, buffer); }

std::wstring_view StripSearchTags(std::wstring_view text, std::wstring& buffer) { return Strip(text, buffer); }
