#include "ui/mainwindow/LayoutResource.h"

#include <map>
#include <set>

#include "platform/gui/Win.h"

#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The sections of a layout text with their keys, upper-cased; false when a
// line is neither blank, a comment, a whole section header nor a key with
// its value, or holds a control character: what a damaged file (cut, zeroed,
// overwritten) shows and what the program never writes.
bool ReadLayoutKeys(const std::string& text, std::map<std::string, std::set<std::string>>& sections) {
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (unsigned char c : line)
      if (c < 32 && c != '\t') return false;
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) return false;
      section = UpperCase(Trim(line.substr(1, line.size() - 2)));
      sections[section];
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || section.empty()) return false;
    sections[section].insert(UpperCase(Trim(line.substr(0, eq))));
  }
  return true;
}

// A layout file reads when it is well formed and has every section and key
// of the program's own copy; its values may be the reader's own.
bool LayoutFileReads(const std::string& file, const std::string& own) {
  std::string text;
  try {
    TFileStream stream(file, fmOpenRead | fmShareDenyWrite);
    const int64_t size = stream.Size();
    // Far larger than any layout: no reason to read it whole.
    if (size > int64_t(16) * 1024 * 1024) return false;
    text.resize(size_t(size));
    if (size > 0) stream.ReadBuffer(text.data(), size);
  } catch (const std::exception&) {
    return false;
  }
  std::map<std::string, std::set<std::string>> found, wanted;
  if (!ReadLayoutKeys(text, found)) return false;
  // A copy that is no layout text the program can check (none it carries)
  // leaves a present file as it is.
  if (!ReadLayoutKeys(own, wanted)) return true;
  for (const auto& [section, keys] : wanted) {
    const auto at = found.find(section);
    if (at == found.end()) return false;
    for (const std::string& key : keys)
      if (!at->second.count(key)) return false;
  }
  return true;
}

} // namespace

std::string ExtractLayoutResource(const std::string& name, const std::string& folder, void* module) {
  const std::string file = IncludeTrailingPathDelimiter(folder) + name + ".lyt";
  const auto instance = static_cast<HMODULE>(module);
  // Resource names are looked up without regard to case.
  HRSRC info = FindResourceA(instance, ("layout_" + name).c_str(), MAKEINTRESOURCEA(10)); // RT_RCDATA
  HGLOBAL loaded = info ? LoadResource(instance, info) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return FileExists(file) ? file : std::string();
  const DWORD size = SizeofResource(instance, info);
  const std::string own(static_cast<const char*>(data), size);
  // A file that does not read as the layout would apply nothing, or half of
  // it, at every use: it is written again from the program's own copy.
  if (FileExists(file) && LayoutFileReads(file, own)) return file;
  try {
    TFileStream stream(file, fmCreate);
    stream.WriteBuffer(own.data(), static_cast<int64_t>(own.size()));
  } catch (...) {
    DeleteFile(file);
    return {};
  }
  return file;
}
