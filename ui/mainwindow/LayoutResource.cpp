#include "ui/mainwindow/LayoutResource.h"

#include <memory>

#include "platform/gui/Win.h"

#include "platform/rtl/FileIO.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A layout file is the reader's own while the program's reader of layouts
// (the memory INI file that applying reads it with) can use it: a text, in
// which that reader finds at least one key of the program's own copy. What
// the reader passes over (a byte-order mark, a "#" or other free line, a
// key left out, a key outside any section) is no damage: the keys it lacks
// take their defaults when the layout is applied. A file of no text (zeroed,
// overwritten with bytes no text holds) or one the reader finds nothing of
// the layout in (empty, cut inside its first lines, another file's text)
// would apply nothing, or junk, at every use.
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
  const auto isText = [](const std::string& bytes) {
    for (unsigned char c : bytes)
      if (c < 32 && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
  };
  // A copy that is no layout text the program can check (none it carries)
  // leaves a present file as it is.
  if (!isText(own)) return true;
  if (!isText(text)) return false;
  TMemIniFile wanted("");
  {
    TStringList lines;
    lines.SetText(own);
    wanted.SetStrings(lines);
  }
  // The reader applying uses, as it reads the file.
  std::unique_ptr<TMemIniFile> found;
  try {
    found = std::make_unique<TMemIniFile>(file);
  } catch (const std::exception&) {
    return false;
  }
  bool anyWanted = false;
  TStringList sections;
  wanted.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    TStringList keys;
    wanted.ReadSection(sections.Strings(i), keys);
    for (int k = 0; k < keys.Count(); ++k) {
      anyWanted = true;
      if (found->ValueExists(sections.Strings(i), keys.Strings(k))) return true;
    }
  }
  return !anyWanted;
}

} // namespace

std::string PredefinedLayoutFile(const std::string& name, const std::string& folder) {
  return IncludeTrailingPathDelimiter(folder) + name + ".lyt";
}

std::string ExtractLayoutResource(const std::string& name, const std::string& folder, void* module) {
  const std::string file = PredefinedLayoutFile(name, folder);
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
    throw;
  }
  return file;
}
