// Index files: the staleness test, the builder, and the buffered reader the
// builder scans the module with.
#include "core/modules/ModuleIndex.h"

#include <cstring>

#include "platform/rtl/Exceptions.h"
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
    return header.Format != IndexFormat;
  } catch (...) {
    return true;
  }
}

void BuildModuleIndex(const std::string& modulePath, TIndexHeader& header) {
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
