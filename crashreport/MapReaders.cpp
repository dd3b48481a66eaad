// Readers of a module's symbol files into its TMapFile: the linker's text
// map file and the compiler's TDS symbol data. Both take their input as
// untrusted: every offset, size, count and name index is checked against the
// data, and a directory chain that points back ends the walk.
#include "crashreport/ZorMapFile.h"

#include <windows.h>

#include <cstring>
#include <set>

#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"

namespace {

// Returns true only if the whole file was read. An empty file counts as read and leaves data
// empty.
bool ReadWholeFile(const std::string& name, std::string& data) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The limit of 256 MB bounds the memory taken and lets the size fit the DWORD that ReadFile
  // expects.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < (int64_t(256) << 20);
  if (ok) {
    data.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD done = 0;
    ok = data.empty() || (ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &done, nullptr) &&
                          done == data.size());
  }
  CloseHandle(file);
  return ok;
}

// A dot inside a directory name is no extension: "C:\app.v2\tool" comes back unchanged,
// "C:\app\tool.exe" becomes "C:\app\tool".
std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// Reads exactly the given number of digits, at most 8 for a 32-bit value. Success proves that the
// text reaches at + digits. On a bad digit value may already hold a partial number, so callers
// must test the result before using it.
bool HexField(std::string_view s, std::size_t at, std::size_t digits, uint32_t& value) {
  if (at + digits > s.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = s[at + i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Bounds-checked little-endian reads of the symbol data.
class TSymbolData {
public:
  // Holds a view, so the buffer must outlive this object and the names taken from it.
  explicit TSymbolData(std::string_view data) : FData(data) {}
  std::size_t Size() const { return FData.size(); }
  // Compares by subtraction after checking offset, so a huge offset and length can't overflow into
  // a sum that seems to fit.
  bool Fits(uint64_t offset, uint64_t length) const { return offset <= FData.size() && length <= FData.size() - offset; }
  bool U16(uint64_t at, uint32_t& v) const {
    if (!Fits(at, 2)) return false;
    v = uint32_t(uint8_t(FData[at])) | (uint32_t(uint8_t(FData[at + 1])) << 8);
    return true;
  }
  // memcpy is used because the records need not be aligned to 4 bytes.
  bool U32(uint64_t at, uint32_t& v) const {
    if (!Fits(at, 4)) return false;
    std::memcpy(&v, FData.data() + at, 4);
    return true;
  }
  // Unlike U16 and U32 this reports no failure: substr throws for a start past the end and
  // shortens a length that is too long. Check the range first.
  std::string_view Bytes(uint64_t at, uint64_t n) const { return FData.substr(at, n); }

private:
  std::string_view FData;
};

struct TSubsection {
  uint32_t Type, Offset, Size;
};

} // namespace

// The .map file takes precedence. Once it can be read its result is final, and the .zor file is
// not tried even if the map yields nothing.
bool TMapFile::ReadTextMap() {
  const std::string base = WithoutExtension(FModuleFileName);
  if (base.empty()) return false;
  std::string data;
  if (ReadWholeFile(base + ".map", data)) {
    FSourceName = base + ".map";
    return ReadTextMapText(data);
  }
  if (ReadWholeFile(base + ".zor", data)) {
    FSourceName = base + ".zor";
    return ReadPackedData(data);
  }
  return false;
}

// Walks the text line by line with the current section as state: outside a section it looks for
// headings, inside one it parses rows. Rows that don't fit the expected columns are skipped. The
// result is true once a segment or public was stored; line numbers alone don't count.
bool TMapFile::ReadTextMapText(std::string_view text) {
  enum { None, Segments, Publics, Lines } section = None;
  bool justStarted = false;
  bool any = false;
  std::size_t pos = 0;
  // With end set to the text's size, pos becomes size + 1 and ends the loop, so a last line
  // without a newline is still handled.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = TrimLeft(raw);
    if (section != None) {
      if (TrimRight(line).empty()) {
        // Blank lines between a heading and its first row are passed over. The first blank line
        // after a row closes the section.
        if (!justStarted) section = None;
        continue;
      }
      justStarted = false;
      if (section == Segments) {
        uint32_t seg, start, length;
        // Expected columns: segment at 0-3, colon, start at 5-12, blank, length at 14-21, one more
        // character, then "C=" at 23. HexField comes before the indexing, so short lines are
        // rejected first.
        if (line.size() <= 72 || !HexField(line, 0, 4, seg) || line[4] != ':' || !HexField(line, 5, 8, start) ||
            line[13] != ' ' || !HexField(line, 14, 8, length) || line[22] != ' ' || line.compare(23, 2, "C=") != 0)
          continue;
        if (seg != 1 && seg != 2) continue;
        std::string_view rest = TrimRight(line);
        // The last column is dropped, and the unit is what follows the last '=', '\' or '|' of the
        // rest: "M=C:\src\Main ACBP=A9" gives "Main".
        const std::size_t lastBlank = rest.find_last_of(' ');
        if (lastBlank == std::string_view::npos) continue;
        rest = TrimRight(rest.substr(0, lastBlank));
        const std::size_t mark = rest.find_last_of("=\\|");
        const std::string unit(mark == std::string_view::npos ? rest : rest.substr(mark + 1));
        AddSegment(seg == 1, true, start, length, unit);
        any = true;
      } else if (section == Publics) {
        uint32_t seg, offset;
        if (line.size() <= 13 || !HexField(line, 0, 4, seg) || line[4] != ':' || !HexField(line, 5, 8, offset))
          continue;
        if (seg != 1 && seg != 2) continue;
        std::string_view name = TrimRight(TrimLeft(line.substr(13)));
        // Strips a trailing parameter list by matching brackets from the right. For "Foo(int
        // (*)(char))" depth goes 1, 2, 1, 2, 1, 0, and the cut at that last bracket leaves "Foo".
        if (!name.empty() && name.back() == ')') {
          int depth = 0;
          for (std::size_t i = name.size(); i-- > 0;) {
            if (name[i] == ')') ++depth;
            else if (name[i] == '(' && --depth == 0) {
              name = TrimRight(name.substr(0, i));
              break;
            }
          }
        }
        if (name.empty()) continue;
        AddPublic(seg == 1, std::string(name), offset, false);
        any = true;
      } else {
        // "<line> <seg>:<offset>" pairs, several to a line.
        std::string_view rest = line;
        for (;;) {
          rest = TrimLeft(rest);
          if (rest.empty()) break;
          // At most nine digits are taken, so number stays below 1000000000 and can't overflow.
          std::size_t i = 0;
          int32_t number = 0;
          while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && i < 9) number = number * 10 + (rest[i++] - '0');
          if (i == 0 || i >= rest.size() || rest[i] != ' ') break;
          std::string_view entry = TrimLeft(rest.substr(i));
          uint32_t seg, offset;
          // An entry takes 13 characters, such as "0001:0000010C". A malformed one drops the rest
          // of this line but keeps the section open.
          if (!HexField(entry, 0, 4, seg) || entry.size() < 13 || entry[4] != ':' || !HexField(entry, 5, 8, offset))
            break;
          // Entries of other segments are skipped, yet still stepped over so that later pairs are
          // read.
          if (seg == 1) AddLine(number, FCodeStart + offset, true);
          rest = entry.substr(13);
        }
      }
      // Headings are looked for only outside a section, so a blank line must separate one section
      // from the next heading.
      continue;
    }
    if (line.find("Detailed map of segments") != std::string_view::npos) {
      section = Segments;
      justStarted = true;
    } else if (line.find("Publics by Value") != std::string_view::npos) {
      section = Publics;
      justStarted = true;
    } else if (const std::size_t at = line.find("Line numbers for "); at != std::string_view::npos) {
      // 17 is the length of "Line numbers for ". The section is opened only if a bracketed part
      // follows.
      const std::size_t open = line.find('(', at + 17);
      if (open != std::string_view::npos && line.find(')', open) != std::string_view::npos) {
        section = Lines;
        justStarted = true;
      }
    } else if (line.find("Program entry point at ") == 0) {
      uint32_t entry;
      // The segment number fills columns 23-26, the colon is at 27 and the offset at 28-35.
      if (line.size() > 34 && line[27] == ':' && HexField(line, 28, 8, entry)) FEntryPoint = FCodeStart + entry;
    }
  }
  SortPublics();
  return any;
}

// Works in two passes over the subsections: names first, then the records that refer to them by
// index. Each early return of false comes before the first segment, public or line is added, so
// rejected data leaves those tables as they were.
bool TMapFile::ReadSymbolData(std::string_view bytes) {
  const TSymbolData d(bytes);
  if (d.Size() < 8 || (bytes.compare(0, 4, "FB09") != 0 && bytes.compare(0, 4, "FB0A") != 0)) return false;
  uint32_t firstDirectory;
  if (!d.U32(4, firstDirectory)) return false;

  // The subsections of every directory, the chain walked only forward.
  std::vector<TSubsection> subsections;
  uint64_t previous = 0;
  for (uint64_t dir = firstDirectory; dir != 0;) {
    // An offset equal to the previous one is refused too. As offsets must grow and stay inside the
    // data, the walk has to end.
    if (dir <= previous && previous != 0) return false; // a chain that points back
    previous = dir;
    uint32_t headerSize, entrySize, count, next;
    if (!d.U16(dir, headerSize) || !d.U16(dir + 2, entrySize) || !d.U32(dir + 4, count) || !d.U32(dir + 8, next))
      return false;
    // The four header fields take 12 bytes, and so do the parts read from an entry. entrySize
    // serves as the stride, so longer entries work as well. The product is made in 64 bits.
    if (headerSize < 12 || entrySize < 12 || !d.Fits(dir + headerSize, uint64_t(count) * entrySize)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t e = dir + headerSize + uint64_t(i) * entrySize;
      TSubsection s;
      if (!d.U16(e, s.Type) || !d.U32(e + 4, s.Offset) || !d.U32(e + 8, s.Size)) return false;
      // From here on Offset + Size lies within the data, which the later checks against a
      // subsection's end build on.
      if (!d.Fits(s.Offset, s.Size)) return false;
      subsections.push_back(s);
    }
    dir = next;
  }

  // Work and memory stay in proportion to the data, however often its
  // records name one another: a block of line numbers is read once, block
  // references and line entries count against what the data can hold (4 and
  // 6 bytes each), and past that the rest of the line data is left unread.
  uint64_t blockReferences = d.Size() / 4 + 1, lineEntries = d.Size() / 6;
  std::set<uint64_t> blocksRead, modulesRead;
  bool overrun = false;

  // First pass: the names, and whether global symbols exist.
  std::vector<std::string_view> names;
  // Known before the second pass, because a 0x0129 subsection anywhere makes it ignore the 0x0125
  // ones.
  bool hasGlobals = false;
  for (const TSubsection& s : subsections) {
    if (s.Type == 0x0129) hasGlobals = true;
    if (s.Type != 0x0130) continue;
    uint32_t count;
    if (!d.U32(s.Offset, count) || count > s.Size) return false;
    uint64_t at = s.Offset + 4;
    const uint64_t end = uint64_t(s.Offset) + s.Size;
    for (uint32_t i = 0; i < count; ++i) {
      if (at >= end) return false;
      const uint32_t length = uint8_t(bytes[at]);
      // A name is a length byte, its characters and one closing byte, so a name of 3 characters
      // moves on by 5.
      if (at + 1 + length + 1 > end) return false;
      // Views into bytes, not copies. Several name subsections add to one list, so their indexes
      // run on.
      names.push_back(d.Bytes(at + 1, length));
      at += 1 + length + 1;
    }
  }
  // Indexes start at 1. For 0 or an index past the list the result is false and out is left alone.
  auto name = [&names](uint32_t index, std::string& out) {
    if (index == 0 || index > names.size()) return false;
    out = std::string(names[index - 1]);
    return true;
  };

  // Adds the named symbols of one subsection, starting from bytes after its beginning to pass its
  // header. A broken record ends the walk but keeps what was added before it.
  auto readSymbols = [&](const TSubsection& s, uint64_t from) {
    const uint64_t end = uint64_t(s.Offset) + s.Size;
    uint64_t at = uint64_t(s.Offset) + from;
    while (at + 20 <= end) {
      uint32_t length, type;
      // A zero length is taken as the end of the records.
      if (!d.U16(at, length) || !d.U16(at + 2, type) || length == 0) break;
      const uint64_t left = end - at;
      uint32_t nameIndex = 0, offset = 0;
      bool isCode = false, known = false;
      // This form reads up to byte 43, past the 20 bytes the loop ensures, hence its own test of
      // left. The 0x0020 form likewise needs 24.
      if ((type == 0x0204 || type == 0x0205) && left >= 44) {
        known = d.U32(at + 40, nameIndex) && d.U32(at + 28, offset);
        isCode = true;
      } else if (type == 0x0201 || type == 0x0202) {
        known = d.U32(at + 16, nameIndex) && d.U32(at + 4, offset) && at + 20 <= end;
      } else if ((type == 0x0020 || type == 0x0021) && left >= 24) {
        known = d.U32(at + 12, nameIndex) && d.U32(at + 20, offset);
        isCode = type == 0x0020;
      }
      std::string text;
      if (known && name(nameIndex, text)) AddPublic(isCode, text, offset, true);
      // The length doesn't include its own 2 bytes. Unknown record types are stepped over the same
      // way.
      at += 2 + uint64_t(length);
    }
  };

  bool any = false;
  for (const TSubsection& s : subsections) {
    const uint64_t end = uint64_t(s.Offset) + s.Size;
    switch (s.Type) {
    case 0x0120: {
      uint32_t segCount, nameIndex;
      if (!d.U16(s.Offset + 4, segCount) || !d.U32(s.Offset + 8, nameIndex)) break;
      std::string unit;
      // A bad index leaves unit empty, and the segments are still added.
      name(nameIndex, unit);
      if (const std::size_t slash = unit.rfind('\\'); slash != std::string::npos) unit.erase(0, slash + 1);
      for (uint32_t i = 0; i < segCount; ++i) {
        // Segment records start at byte 28 and take 12 bytes each, so the second one is at 40.
        const uint64_t e = uint64_t(s.Offset) + 28 + uint64_t(i) * 12;
        uint32_t seg, start, size;
        if (e + 12 > end || !d.U16(e + 2, seg) || !d.U32(e + 4, start) || !d.U32(e + 8, size)) break;
        if (seg != 1 && seg != 2) continue;
        AddSegment(seg == 1, true, start, size, unit);
        any = true;
      }
      break;
    }
    case 0x0125:
      // Skipped when global symbols exist, so publics then come from the 0x0129 subsections alone.
      if (!hasGlobals) readSymbols(s, 4);
      break;
    case 0x0129:
      readSymbols(s, 32);
      break;
    case 0x0127: {
      uint32_t files;
      // Directory entries may name the same subsection again; it is read once, by its offset.
      if (!modulesRead.insert(s.Offset).second || !d.U16(s.Offset, files)) break;
      for (uint32_t f = 0; f < files && !overrun; ++f) {
        uint32_t fileOffset, blocks;
        const uint64_t fe = uint64_t(s.Offset) + 2 + uint64_t(f) * 4;
        if (fe + 4 > end || !d.U32(fe, fileOffset)) break;
        // The file and block offsets are relative to the subsection, not to the data or to the
        // file record.
        const uint64_t file = uint64_t(s.Offset) + fileOffset;
        if (file + 2 > end || !d.U16(file, blocks)) continue;
        for (uint32_t b = 0; b < blocks; ++b) {
          uint32_t blockOffset, segment, n;
          const uint64_t be = file + 6 + uint64_t(b) * 4;
          if (be + 4 > end || !d.U32(be, blockOffset)) break;
          // overrun ends this loop and, through the condition of the loop over files, the reading
          // of later 0x0127 subsections too. Segments and symbols are still read.
          if (blockReferences == 0 || --blockReferences == 0) {
            overrun = true;
            break;
          }
          const uint64_t block = uint64_t(s.Offset) + blockOffset;
          // The key is an absolute offset, so a block shared between files or subsections is
          // recognised. A repeated reference still counts against blockReferences.
          if (!blocksRead.insert(block).second) continue;
          if (block + 4 > end || !d.U16(block, segment) || !d.U16(block + 2, n)) continue;
          // The block holds n offsets of 4 bytes, then n line numbers of 2. With n = 3 the offsets
          // are at 4, 8 and 12, the numbers at 16, 18 and 20, and 22 bytes must fit. This check is
          // why the reads below can't fail.
          if (block + 4 + uint64_t(n) * 6 > end) continue;
          if (segment != 1) continue;
          // Tested before the subtraction, since lineEntries is unsigned and would wrap.
          if (n > lineEntries) {
            overrun = true;
            break;
          }
          lineEntries -= n;
          for (uint32_t i = 0; i < n; ++i) {
            uint32_t offset = 0, line = 0;
            d.U32(block + 4 + uint64_t(i) * 4, offset);
            d.U16(block + 4 + uint64_t(n) * 4 + uint64_t(i) * 2, line);
            AddLine(static_cast<int32_t>(line), FCodeStart + offset, false);
          }
        }
      }
      break;
    }
    default: break;
    }
  }
  SortPublics();
  TouchingSegments();
  return any || !FPublics.empty();
}

// Tries three sources in turn: the module's mapped memory, a .tds file beside it, and the module
// file itself. The first one accepted decides the result; a failure while parsing it doesn't lead
// on to the next.
bool TMapFile::ReadSymbolFile() {
  // The module's debug directory names symbol data in its own memory first,
  // else at a position of its file.
  IMAGE_DEBUG_DIRECTORY entry{};
  bool hasEntry = false;
  uint32_t size = 0;
  const uintptr_t debug = FModule ? ImageDirectory(FModule, IMAGE_DIRECTORY_ENTRY_DEBUG, &size) : 0;
  if (debug && size >= sizeof entry) {
    SIZE_T done = 0;
    // ReadProcessMemory on the own process reports unreadable memory as a failure, where a plain
    // read would fault. Eight bytes are the least that hold the signature and the first directory
    // offset.
    hasEntry = ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(debug), &entry, sizeof entry, &done) &&
               done == sizeof entry && entry.SizeOfData >= 8;
  }
  uintptr_t imageEnd = 0;
  // AddressOfRawData is relative to the module, and 0 means the data isn't mapped. The sum is made
  // in 64 bits so that it can't wrap below imageEnd.
  if (hasEntry && entry.AddressOfRawData && ModuleImageEnd(FModule, imageEnd) &&
      uint64_t(FModule) + entry.AddressOfRawData + entry.SizeOfData <= imageEnd) {
    std::string inMemory(entry.SizeOfData, '\0');
    SIZE_T done = 0;
    if (ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(FModule + entry.AddressOfRawData),
                          inMemory.data(), inMemory.size(), &done) &&
        done == inMemory.size() && (inMemory.compare(0, 4, "FB09") == 0 || inMemory.compare(0, 4, "FB0A") == 0))
      return ReadSymbolData(inMemory);
  }
  const std::string base = WithoutExtension(FModuleFileName);
  std::string data;
  if (!base.empty() && ReadWholeFile(base + ".tds", data)) {
    FSourceName = base + ".tds";
    return ReadSymbolData(data);
  }
  // The .tds file needs no debug entry, but this last source does, since the entry gives the
  // position and size.
  if (!hasEntry || FModuleFileName.empty() || !ReadWholeFile(FModuleFileName, data)) return false;
  // Ensures that substr neither throws nor returns a shortened part.
  if (uint64_t(entry.PointerToRawData) + entry.SizeOfData > data.size()) return false;
  const std::string_view part = std::string_view(data).substr(entry.PointerToRawData, entry.SizeOfData);
  if (part.compare(0, 4, "FB09") != 0 && part.compare(0, 4, "FB0A") != 0) return false;
  return ReadSymbolData(part);
}
