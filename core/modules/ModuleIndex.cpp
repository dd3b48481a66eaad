// Index files: the staleness test, the builder, and the buffered reader the
// builder scans the module with.
#include "core/modules/ModuleIndex.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"

namespace {

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The line table grows by 6 bytes per line; kept in memory and written once.
class TLineTable {
public:
  explicit TLineTable(uint32_t firstOffset) {
    FBytes.reserve(IndexTableOffset + 200 * 1024);
    FBytes.assign(IndexTableOffset, '\0');
    PutOffset(firstOffset);
  }
  void PutLength(int64_t length) {
    // Lengths beyond 16 bits are capped, never wrapped: a wrapped length
    // would make a long line read as nearly empty.
    const uint16_t v = length > 65535 ? 65535 : uint16_t(length);
    FBytes.push_back(char(v & 0xFF));
    FBytes.push_back(char(v >> 8));
  }
  void PutOffset(uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    FBytes.append(reinterpret_cast<const char*>(b), 4);
  }
  std::string& Bytes() { return FBytes; }

private:
  std::string FBytes;
};

// Bytes a line end takes at most, per unit: CR LF.
constexpr int64_t MaxLineEndUnits = 2;
// Line starts checked against the module's own line ends: enough to tell a
// table of another text, few enough to cost nothing at a start.
constexpr int64_t SampledLineStarts = 64;

// The text's layout as the builder reads it from the byte-order mark.
struct TTextLayout {
  int64_t MarkLength = 0;
  int64_t Unit = 1; // bytes of one text unit
  bool BigEndian = false;
};

TTextLayout ReadTextLayout(TFileHandle module) {
  uint8_t b[3] = {};
  const int64_t got = FileRead(module, b, 3);
  TTextLayout layout;
  if (got >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    layout.MarkLength = layout.Unit = 2;
    layout.BigEndian = b[0] == 0xFE;
  } else if (got == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    layout.MarkLength = 3;
  }
  return layout;
}

// True when the unit just before offset is a line feed.
bool LineFeedBefore(TFileHandle module, int64_t offset, const TTextLayout& layout) {
  const int64_t unit = layout.Unit;
  uint8_t b[2] = {};
  if (FileSeek(module, offset - unit, 0) != offset - unit || FileRead(module, b, unit) != unit) return false;
  if (unit == 1) return b[0] == 10;
  return layout.BigEndian ? (b[0] == 0 && b[1] == 10) : (b[0] == 10 && b[1] == 0);
}

// Whether the line table after a sound header can be the module's: a damaged
// or cut table would show verses empty or cut for good, since the header
// alone says the index is current. Every record follows on from the one
// before it by a line end (or more, after a line whose length was capped),
// the first line starts after the byte-order mark, the last ends at the
// module's end, and a sample of line starts follow a line feed in the module.
// Reads the table and a few bytes of the module, never the whole text.
bool LineTableFits(const std::string& indexPath, const std::string& modulePath, int64_t moduleSize) {
  const int64_t tableSize = FileSize(indexPath) - IndexTableOffset;
  if (tableSize < 6 || tableSize % 6 != 0) return false;
  const int64_t lines = tableSize / 6;
  // Every line but the last ends in a line feed of the module.
  if (lines - 1 > moduleSize) return false;
  TFileHandle index = FileOpen(indexPath, fmOpenRead | fmShareDenyNone);
  if (index == INVALID_FILE) return false;
  TFileHandle module = FileOpen(modulePath, fmOpenRead | fmShareDenyNone);
  if (module == INVALID_FILE) {
    FileClose(index);
    return false;
  }
  const TTextLayout layout = ReadTextLayout(module);
  const int64_t unit = layout.Unit;
  const int64_t sampleStep = std::max<int64_t>(1, lines / SampledLineStarts);
  // Records are read a block at a time: a table may be far larger than a
  // 32-bit process would hold at once.
  constexpr int64_t BlockRecords = 8192;
  std::vector<uint8_t> block(size_t(BlockRecords * 6));
  bool fits = FileSeek(index, IndexTableOffset, 0) == IndexTableOffset;
  int64_t offset = -1, length = 0;
  for (int64_t line = 1; fits && line <= lines; ++line) {
    const int64_t inBlock = (line - 1) % BlockRecords;
    if (inBlock == 0) {
      const int64_t bytes = std::min(BlockRecords, lines - line + 1) * 6;
      fits = FileRead(index, block.data(), bytes) == bytes;
      if (!fits) break;
    }
    const uint8_t* record = block.data() + 6 * inBlock;
    const int64_t start = GetU32(record);
    if (line == 1) {
      fits = start == layout.MarkLength;
    } else {
      // A capped length leaves more than a line end between the two.
      const int64_t gap = start - offset - length;
      fits = length == 65535 ? gap >= unit : gap >= unit && gap <= MaxLineEndUnits * unit && gap % unit == 0;
      fits = fits && start <= moduleSize;
      if (fits && ((line - 1) % sampleStep == 0 || line == lines)) fits = LineFeedBefore(module, start, layout);
    }
    offset = start;
    length = int64_t(record[4]) | int64_t(record[5]) << 8;
  }
  if (fits) fits = length == 65535 ? offset + length <= moduleSize : offset + length == moduleSize;
  FileClose(module);
  FileClose(index);
  return fits;
}

} // namespace

void TIndexHeader::Read(const uint8_t* bytes) {
  Format = bytes[0];
  Unicode = bytes[1];
  TableOffset = GetU32(bytes + 2);
  ModuleSize = GetU32(bytes + 6);
  ModuleTime = int32_t(GetU32(bytes + 10));
}

void TIndexHeader::Write(uint8_t* bytes) const {
  std::memset(bytes, 0, IndexHeaderSize);
  bytes[0] = Format;
  bytes[1] = Unicode;
  PutU32(bytes + 2, TableOffset);
  PutU32(bytes + 6, ModuleSize);
  PutU32(bytes + 10, uint32_t(ModuleTime));
}

std::string IndexFileName(const std::string& modulePath) { return modulePath + ".idx"; }

bool IndexIsStale(const std::string& modulePath) {
  try {
    const std::string indexPath = IndexFileName(modulePath);
    if (FileSize(indexPath) <= 999) return true;
    uint8_t bytes[IndexHeaderSize];
    TFileHandle h = FileOpen(indexPath, fmOpenRead | fmShareDenyNone);
    if (h == INVALID_FILE) return true;
    const int64_t got = FileRead(h, bytes, IndexHeaderSize);
    FileClose(h);
    if (got != IndexHeaderSize) return true;
    TIndexHeader header;
    header.Read(bytes);
    if (header.TableOffset != IndexTableOffset) return true;
    const int64_t size = FileSize(modulePath);
    if (size < 0 || size != int64_t(header.ModuleSize)) return true;
    if (header.ModuleTime != FileAge(modulePath)) return true;
    if (header.Format != IndexFormat) return true;
    return !LineTableFits(indexPath, modulePath, size);
  } catch (...) {
    return true;
  }
}

void BuildModuleIndex(const std::string& modulePath, TIndexHeader& header) {
  WriteModuleIndex(modulePath, ModuleIndexBytes(modulePath, header));
}

std::string ModuleIndexBytes(const std::string& modulePath, TIndexHeader& header) {
  TBufFileStream module(modulePath, fmOpenRead | fmShareDenyNone);
  const int64_t size = module.Size();
  if (size > int64_t(UINT32_MAX)) throw EReadError("Module file \"" + modulePath + "\" is too large");

  // Byte-order mark; bytes that do not complete one are read again as text.
  enum { Ansi, Utf8, Utf16LE, Utf16BE } encoding = Ansi;
  uint8_t b0 = 0, b1 = 0, b2 = 0;
  if (module.ReadByte(b0)) {
    if (b0 == 0xFF || b0 == 0xFE) {
      if (module.ReadByte(b1)) {
        if (b0 == 0xFF && b1 == 0xFE) encoding = Utf16LE;
        else if (b0 == 0xFE && b1 == 0xFF) encoding = Utf16BE;
        else module.PushBack(2);
      } else {
        module.PushBack(1);
      }
    } else if (b0 == 0xEF) {
      if (module.ReadByte(b1)) {
        if (b1 == 0xBB && module.ReadByte(b2)) {
          if (b2 == 0xBF) encoding = Utf8;
          else module.PushBack(3);
        } else {
          module.PushBack(2);
        }
      } else {
        module.PushBack(1);
      }
    } else {
      module.PushBack(1);
    }
  }

  const uint32_t first = encoding == Utf8 ? 3 : (encoding == Ansi ? 0 : 2);
  TLineTable table(first);
  int64_t lineStart = first;
  if (encoding == Utf16LE || encoding == Utf16BE) {
    const bool le = encoding == Utf16LE;
    unsigned prev = 0;
    uint8_t lo = 0, hi = 0;
    while (module.ReadByte(lo) && module.ReadByte(hi)) {
      const unsigned unit = le ? (unsigned(hi) << 8 | lo) : (unsigned(lo) << 8 | hi);
      if (unit == 10) {
        const int64_t after = module.Consumed();
        table.PutLength(after - lineStart - (prev == 13 ? 4 : 2));
        table.PutOffset(uint32_t(after));
        lineStart = after;
      }
      prev = unit;
    }
  } else {
    uint8_t prev = 0, c = 0;
    while (module.ReadByte(c)) {
      if (c == 10) {
        const int64_t after = module.Consumed();
        table.PutLength(after - lineStart - (prev == 13 ? 2 : 1));
        table.PutOffset(uint32_t(after));
        lineStart = after;
      }
      prev = c;
    }
  }
  table.PutLength(size - lineStart);

  header = TIndexHeader();
  header.Format = IndexFormat;
  header.Unicode = encoding == Ansi ? 0 : 1;
  header.TableOffset = IndexTableOffset;
  header.ModuleSize = uint32_t(size);
  header.ModuleTime = FileAge(modulePath);
  std::string& bytes = table.Bytes();
  header.Write(reinterpret_cast<uint8_t*>(bytes.data()));
  return std::move(bytes);
}

void WriteModuleIndex(const std::string& modulePath, const std::string& bytes) {
  const std::string indexPath = IndexFileName(modulePath);
  try {
    TFileStream index(indexPath, fmCreate);
    index.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  } catch (...) {
    // A half-written index must not pass for a current one at the next start.
    DeleteFile(indexPath);
    throw;
  }
}

TBufFileStream::TBufFileStream(const std::string& fileName, uint32_t mode) : TFileStream(fileName, mode) {}

bool TBufFileStream::Fill() {
  if (FEnd) return false;
  const int64_t got = Read(FBuffer, BufferSize);
  FCount = got > 0 ? int(got) : 0;
  FPos = 0;
  if (FCount < BufferSize) FEnd = true;
  return FCount > 0;
}

void TBufFileStream::PushBack(int n) {
  if (n < 0 || n > FPos) throw EInvalidOperation("Cannot push back " + std::to_string(n) + " chars to stream");
  FPos -= n;
  FConsumed -= n;
}
