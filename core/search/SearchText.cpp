// Tag stripping for search without building a tag list: verses are read by
// the ten thousand, and most hold no tag at all.
#include "core/search/SearchText.h"

namespace {

template <class Ch>
std::basic_string_view<Ch> Strip(std::basic_string_view<Ch> text, std::basic_string<Ch>& buffer) {
  if (text.find(Ch('<')) == std::basic_string_view<Ch>::npos) return text;
  buffer.clear();
  size_t plainStart = 0;
  size_t open = 0;
  bool inTag = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const Ch c = text[i];
    if (c == Ch('<')) {
      open = i; // an earlier unclosed "<" stays text
      inTag = true;
    } else if (c == Ch('>') && inTag) {
      buffer.append(text, plainStart, open - plainStart);
      inTag = false;
      plainStart = i + 1;
    }
  }
  buffer.append(text, plainStart, std::basic_string_view<Ch>::npos);
  return buffer;
}

} // namespace

std::string_view StripSearchTags(std::string_view text, std::string& buffer) { return Strip(text, buffer); }

std::wstring_view StripSearchTags(std::wstring_view text, std::wstring& buffer) { return Strip(text, buffer); }
