// Writes module files for tests: any kind, 8-bit (code page 1252), UTF-8 with
// a byte-order mark or UTF-16 in either byte order, LF or CR LF line ends,
// with an information section after the verses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/modules/ModuleKind.h"

namespace testmodules {

enum TEncoding { enAnsi, enUtf8, enUtf16LE, enUtf16BE };

struct TModuleLayout {
  ModuleKind Kind = mkWholeBible;
  TEncoding Encoding = enAnsi;
  bool CrLf = false;
  // Verse lines to write; -1 for all the kind holds.
  int Lines = -1;
  // The text of a verse; the default is DefaultVerseText.
  std::function<std::wstring(int verse)> Text;
  // Lines after the verses, written with the same encoding and line ends.
  std::vector<std::wstring> Info;
};

// "<v> ..." with a tag and characters outside ASCII (only ones code page 1252
// holds for 8-bit modules); every 997th verse is empty (a missing verse).
std::wstring DefaultVerseText(int verse, TEncoding encoding);
// The text a verse line of layout holds.
std::wstring VerseText(const TModuleLayout& layout, int verse);
// The file's bytes.
std::string ModuleBytes(const TModuleLayout& layout);
// Encodes text the way a module of that encoding stores it (no mark).
std::string EncodeText(const std::wstring& text, TEncoding encoding);
// Writes the module and returns its path.
std::string WriteModule(const std::string& path, const TModuleLayout& layout);

const char* EncodingName(TEncoding encoding);
const char* KindExtension(ModuleKind kind);

} // namespace testmodules
