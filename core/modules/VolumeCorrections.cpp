// TVolume::ApplyCorrections: corrected verse lines and a new patch value
// written into the module file. A copy is built beside the module under a
// numbered name and put in its place only when it is whole; whatever fails
// on the way, the module stays readable under its own name with its old
// text, and the failure reaches the caller.
#include <algorithm>
#include <map>
#include <vector>

#include "core/modules/ModuleIndex.h"
#include "core/modules/ModuleText.h"
#include "core/modules/Volume.h"
#include "core/regex/WideRegex.h"
#include "core/search/SearchText.h"
#include "core/text/Utils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"

TCorrectionStepHook CorrectionStepHook = nullptr;

namespace {

constexpr int64_t kCopyChunk = 40960;

void Step(const char* step) {
  if (CorrectionStepHook) CorrectionStepHook(step);
}

uint32_t GetU32(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// path + "." + the first number from 0 that names nothing there yet.
std::string FreeNumberedName(const std::string& path) {
  for (int n = 0;; ++n) {
    const std::string name = path + "." + std::to_string(n);
    if (!FileExists(name) && !DirectoryExists(name)) return name;
  }
}

void Rename(const std::string& from, const std::string& to) {
  Step("rename");
  if (!RenameFile(from, to)) RaiseLastOSError("Cannot rename \"" + from + "\" to \"" + to + "\"");
}

void Write(TStream& out, const void* data, int64_t count) {
  if (count <= 0) return;
  Step("write");
  out.WriteBuffer(data, count);
}

void Write(TStream& out, const std::string& bytes) { Write(out, bytes.data(), int64_t(bytes.size())); }

// Bytes [from, to) of the module, in chunks of the copy buffer.
void CopyRange(TStream& in, TStream& out, int64_t from, int64_t to, std::vector<char>& buffer) {
  if (to <= from) return;
  if (in.Seek(from, soFromBeginning) != from) throw EReadError("Stream read error");
  for (int64_t left = to - from; left > 0;) {
    const int64_t count = std::min<int64_t>(left, int64_t(buffer.size()));
    in.ReadBuffer(buffer.data(), count);
    Write(out, buffer.data(), count);
    left -= count;
  }
}

std::string EncodeUnits(const std::wstring& units, bool bigEndian) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const wchar_t c : units) {
    const char low = char(c & 0xFF), high = char((c >> 8) & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// Group 1 of the patch line in text: its 0-based start and length; false
// when there is no patch line. Lines end at CR or LF only: other break
// characters are letters of an 8-bit code page ("…" is byte 0x85 in 1252)
// or may stand in a value, which would otherwise be cut there.
bool FindPatchValue(const std::wstring& text, size_t& start, size_t& length) {
  TWideRegex regex;
  regex.SetExpression(L"^\\s*patch\\s*=(.*)$");
  regex.SwitchModifier(rmI, true);
  regex.SwitchModifier(rmM, true);
  regex.SwitchModifier(rmG, false);
  regex.SetLineBreakSet(L"\r\n");
  if (!regex.Exec(text) || regex.MatchStart(1) < 1) return false;
  start = size_t(regex.MatchStart(1) - 1);
  length = size_t(regex.MatchLength(1));
  return true;
}

} // namespace

int TVolume::ApplyCorrections(const TStrings& corrections, const std::string& patch) {
  // What is corrected, by verse: verses the module does not hold are left
  // out, and a verse given twice takes its last text. A text may end in a
  // line end but hold none inside: an inner one would split the line and
  // move every verse after it.
  std::map<int, std::string> lines;
  for (int i = 0; i < corrections.Count(); ++i) {
    const int verse = int(corrections.ObjectInt(i));
    if (!HasVerse(verse)) continue;
    const std::string text = corrections.Strings(i);
    const size_t lf = text.find('\n');
    if (lf != std::string::npos && lf + 1 != text.size())
      throw EInvalidOperation("The correction of verse %d holds a line break", {verse});
    lines[verse] = text;
  }

  // Nothing may read or write the module while it is copied.
  FModule.reset();
  FIndex.reset();
  try {
    FModule = std::make_unique<TFileStream>(FPath, fmOpenRead | fmShareExclusive);
    FIndex = std::make_unique<TFileStream>(IndexFileName(FPath), fmOpenRead | fmShareExclusive);
  } catch (const EFileStreamError&) {
    Reopen();
    return 1;
  }

  const std::string copyName = FreeNumberedName(FPath);
  bool copyMade = false;
  try {
    {
      Step("create");
      TFileStream copy(copyName, fmCreate);
      copyMade = true;
      WriteCorrectedCopy(*FModule, *FIndex, copy, lines, patch);
      Step("flush");
      copy.Flush();
    }
    FModule.reset();
    FIndex.reset();
    ReplaceModuleFile(copyName);
  } catch (...) {
    FModule.reset();
    FIndex.reset();
    if (copyMade && FileExists(copyName)) DeleteFile(copyName);
    Reopen();
    throw;
  }
  Reopen();
  FPatch = patch;
  return 0;
}

void TVolume::WriteCorrectedCopy(TFileStream& module, TStream& index, TStream& copy,
                                 const std::map<int, std::string>& lines, const std::string& patch) {
  const int64_t moduleSize = module.Size();
  const int64_t indexSize = index.Size();
  // The offset of a line (from 1) as the index records it; -1 when the
  // index does not hold it.
  const auto lineOffset = [&](int64_t line) -> int64_t {
    const int64_t pos = IndexLineOffsetPos(line);
    if (line < 1 || pos + 4 > indexSize) return -1;
    if (index.Seek(pos, soFromBeginning) != pos) throw EReadError("Stream read error");
    const int64_t offset = GetU32(index.ReadBytes(4));
    if (offset > moduleSize) throw EReadError("The index of \"%s\" does not match the module", {FPath});
    return offset;
  };

  std::vector<char> buffer(static_cast<size_t>(kCopyChunk));
  int64_t p = 0;
  for (const auto& [verse, text] : lines) {
    const int64_t line = ModuleLineOfVerse(FKind, verse);
    const int64_t at = lineOffset(line);
    // A line the module does not hold (a short module) is not made up.
    if (at < 0 || at < p) continue;
    CopyRange(module, copy, p, at, buffer);
    if (IsUtf16()) {
      std::wstring units = Utils::Utf8ToWide(text);
      if (units.empty() || units.back() != L'\n') units += L"\r\n";
      Write(copy, EncodeUnits(units, FBigEndian));
    } else {
      std::string bytes = text;
      if (bytes.empty() || bytes.back() != '\n') bytes += "\r\n";
      if (!FUtf8) bytes = Utils::Utf8ToCodePage(bytes, CodePage);
      Write(copy, bytes);
    }
    const int64_t next = lineOffset(line + 1);
    p = next < 0 ? moduleSize : next;
  }

  // The rest of the verse lines, then the information section.
  const int64_t infoAt = lineOffset(ModuleVerseLines(FKind) + 1);
  const int64_t sectionStart = std::max(p, infoAt < 0 ? moduleSize : infoAt);
  CopyRange(module, copy, p, sectionStart, buffer);
  std::string section;
  if (sectionStart < moduleSize) {
    if (module.Seek(sectionStart, soFromBeginning) != sectionStart) throw EReadError("Stream read error");
    section = module.ReadBytes(moduleSize - sectionStart);
  }

  if (IsUtf16()) {
    // Units in the module's order; an odd last byte stays as it was.
    std::wstring units = DecodeUtf16(section, FBigEndian);
    const std::string oddByte = section.size() % 2 ? section.substr(section.size() - 1) : std::string();
    const std::wstring value = Utils::CodePageToWide(patch, 0);
    size_t start = 0, length = 0;
    if (FindPatchValue(units, start, length)) units.replace(start, length, value);
    else units.insert(0, L"\r\npatch=" + value + L"\r\n");
    Write(copy, EncodeUnits(units, FBigEndian) + oddByte);
  } else {
    const std::string value = FUtf8 ? Utils::CodePageToUtf8(patch, 0) : patch;
    std::wstring chars(section.size(), L'\0');
    std::transform(section.begin(), section.end(), chars.begin(), [](char c) { return wchar_t(uint8_t(c)); });
    size_t start = 0, length = 0;
    if (FindPatchValue(chars, start, length)) section.replace(start, length, value);
    else section.insert(0, "\r\npatch=" + value + "\r\n");
    Write(copy, section);
  }
}

void TVolume::ReplaceModuleFile(const std::string& copyName) {
  // The old file steps aside under a numbered name, the copy takes the
  // module's name, and the index is rebuilt; each step that fails undoes
  // the ones before it.
  const std::string oldName = FreeNumberedName(FPath);
  Rename(FPath, oldName);
  try {
    Rename(copyName, FPath);
  } catch (...) {
    RenameFile(oldName, FPath);
    throw;
  }
  try {
    Step("index");
    TIndexHeader header;
    BuildModuleIndex(FPath, header);
  } catch (...) {
    if (RenameFile(FPath, copyName) && RenameFile(oldName, FPath)) {
      // The old index may be half rewritten: it is built again for the old text.
      try {
        TIndexHeader header;
        BuildModuleIndex(FPath, header);
      } catch (...) {
      }
    }
    throw;
  }
  // The correction is in place; an old copy that cannot be removed is only
  // a file too many.
  DeleteFile(oldName);
}

void TVolume::Reopen() {
  FModule.reset();
  FIndex.reset();
  FModule = std::make_unique<TFileStream>(FPath, fmOpenRead | fmShareDenyNone);
  FIndex = std::make_unique<TFileStream>(IndexFileName(FPath), fmOpenRead | fmShareDenyNone);
  FModuleSize = FModule->Size();
  FIndexSize = FIndex->Size();
  // The one-book cache and the search's copies hold the text read before.
  FRecords.clear();
  FFirst = FLast = 0;
  FBlock.clear();
  FBlockOffset = 0;
  FNarrowText.reset();
  FWideText.reset();
}
