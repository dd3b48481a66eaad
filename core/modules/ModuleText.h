// Pieces of a module file as text: its id, UTF-16 decoding, and the
// key=value lines of the information section after the verses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The file name up to its first "." ("kjv.ont" and "kjv.old.ont" give "kjv").
std::string ModuleIdOfFile(const std::string& path);

// UTF-16 bytes in either order to UTF-16 text; an odd last byte is dropped.
std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian);

// The information section's lines: a line ending in "\" continues on the next
// (the backslash goes), empty lines are dropped, each line is key=value.
class TModuleInfo {
public:
  // The value of the first line whose key equals key in any letter case.
  const std::string* Find(std::string_view key) const;
  const std::vector<std::pair<std::string, std::string>>& Lines() const { return FLines; }

private:
  friend TModuleInfo ParseModuleInfo(std::string_view section);
  std::vector<std::pair<std::string, std::string>> FLines;
};
// Lines end at LF, CR LF or CR.
TModuleInfo ParseModuleInfo(std::string_view section);

// The names between the commas, exactly as written.
std::vector<std::string> SplitFontList(const std::string& fonts);
