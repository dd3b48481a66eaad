// Module ids, UTF-16 decoding and the information section's lines.
#include "core/modules/ModuleText.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"

// Cuts module text into usable pieces: the id in a file name, UTF-16 units, key and value pairs,
// and font names.
std::string ModuleIdOfFile(const std::string& path) {
  const std::string name = ExtractFileName(path);
  return name.substr(0, name.find('.'));
}

std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::wstring text(bytes.size() / 2, L'\0');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Units are copied one for one, so a surrogate pair stays two units.
  for (size_t i = 0; i < text.size(); ++i, p += 2)
    text[i] = wchar_t(bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
  return text;
}

const std::string* TModuleInfo::Find(std::string_view key) const {
  for (const auto& line : FLines)
    if (SameText(line.first, key)) return &line.second;
  return nullptr;
}

TModuleInfo ParseModuleInfo(std::string_view section) {
  TModuleInfo info;
  std::string line;
  const auto finish = [&] {
    if (!line.empty() && line.back() == '\\') {
      line.pop_back();
      // The line is kept uncleared, so the next one is appended: "a=1\" and then "b" give "a=1b".
      return; // continues on the next line
    }
    if (!line.empty()) {
      const size_t eq = line.find('=');
      // Only the first "=" splits, so "a=b=c" has the value "b=c"; a line without one is dropped.
      if (eq != std::string::npos) info.FLines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    line.clear();
  };
  for (size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '\r' || c == '\n') {
      // CR LF must count as one end, or the LF would finish a continued line too early.
      if (c == '\r' && i + 1 < section.size() && section[i + 1] == '\n') ++i;
      finish();
    } else {
      line.push_back(c);
    }
  }
  // With no next line to join, a final backslash would make finish return without storing the
  // line.
  if (!line.empty() && line.back() == '\\') line.pop_back();
  finish();
  return info;
}

std::vector<std::string> SplitFontList(const std::string& fonts) {
  std::vector<std::string> names;
  // Without this an empty list would give one empty name.
  if (fonts.empty()) return names;
  size_t start = 0;
  for (;;) {
    const size_t comma = fonts.find(',', start);
    // After the last comma the count is huge, and substr stops at the end of the text.
    names.push_back(fonts.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}
