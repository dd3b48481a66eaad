// Part controllers of the container's byte stream: disk files through the
// run-time file handles, memory parts over a growable byte buffer.
#include "db/container/ESFCFileCtrl.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace {
// Growth up to this size is written as zeros (see SetSize), in chunks of
// kZeroChunk; beyond it the file is only extended.
constexpr int64_t kZeroFillMax = int64_t(64) << 20;
constexpr int64_t kZeroChunk = int64_t(256) << 10;
} // namespace

TESFCAbstractFile::TESFCAbstractFile(std::string fileName, bool readOnly, bool exclusive)
    : FFileName(std::move(fileName)), FExclusive(exclusive), FReadOnly(readOnly) {}

int64_t TESFCAbstractFile::GetSize() {
  int64_t pos = Seek(0, 1);
  int64_t size = Seek(0, 2);
  Seek(pos, 0);
  return size;
}

void TESFCAbstractFile::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("TESFCAbstractFile.ReadBuffer - Stream read error");
}

void TESFCAbstractFile::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError("TESFCAbstractFile.WriteBuffer - Stream write error");
}

int64_t TESFCAbstractFile::CopyFrom(TESFCAbstractFile& source, int64_t count) {
  if (count == 0) {
    source.Seek(0, 0);
    count = source.GetSize();
  }
  constexpr int64_t kChunk = 61440;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return count;
}

bool TESFCAbstractFile::Reopen() {
  int64_t pos = GetPosition();
  Close();
  bool ok = Open(false);
  if (ok) Seek(pos, 0);
  return ok;
}

// ---------------------------------------------------------------- disk

TESFCDiskFile::TESFCDiskFile(std::string fileName, bool readOnly, bool exclusive)
    : TESFCAbstractFile(std::move(fileName), readOnly, exclusive) {}

TESFCDiskFile::~TESFCDiskFile() { Close(); }

void TESFCDiskFile::SetExclusive(bool value) {
  if (value == FExclusive) return;
  FExclusive = value;
  if (IsOpen()) Reopen();
}

void TESFCDiskFile::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  if (IsOpen()) Reopen();
}

void TESFCDiskFile::SetSize(int64_t newSize) {
  if (!IsOpen()) RaiseLastOSError("TESFCDiskFile.SetSize");
  FWritten = true;
  int64_t size = Seek(0, 2);
  // Growing by writing the zeros gives the same file as setting the end and,
  // under the compatibility layer, costs a tenth of it. Written, not left as
  // a hole: the disk then finds room for the new pages once, at the next
  // flush, and every later flush that writes one of them rewrites bytes in
  // place, which costs a flush less than filling a hole (natively on
  // ext4, about half as much).
  if (newSize > size && size >= 0 && newSize - size <= kZeroFillMax && Seek(size, 0) == size) {
    static const std::vector<uint8_t> zeros(size_t(kZeroChunk), 0);
    int64_t at = size;
    while (at < newSize) {
      int64_t n = std::min(newSize - at, kZeroChunk);
      if (FileWrite(FHandle, zeros.data(), n) != n) break;
      at += n;
    }
    if (at == newSize) return;
    // A full disk: the file keeps the size it had.
    if (Seek(size, 0) != size || !FileSetSize(FHandle, size)) RaiseLastOSError("TESFCDiskFile.SetSize");
    RaiseLastOSError("TESFCDiskFile.SetSize");
  }
  static const uint8_t zero = 0;
  if (newSize > size && size >= 0 && Seek(newSize - 1, 0) == newSize - 1 && FileWrite(FHandle, &zero, 1) == 1) {
    Seek(newSize, 0);
    return;
  }
  if (Seek(newSize, 0) != newSize || !FileSetSize(FHandle, newSize)) RaiseLastOSError("TESFCDiskFile.SetSize");
  Seek(newSize, 0);
}

void TESFCDiskFile::Close() {
  if (FHandle == INVALID_FILE) return;
  if (FFlushOnClose) Flush();
  FileClose(FHandle);
  FHandle = INVALID_FILE;
}

bool TESFCDiskFile::Flush() {
  if (!IsOpen()) return false;
  // A flush waits for the disk even with nothing to write under the
  // compatibility layer: only what was written since the last one is owed.
  if (!FWritten) return true;
  if (!FileFlush(FHandle)) return false;
  FWritten = false;
  return true;
}

bool TESFCDiskFile::Open(bool createNew) {
  Close();
  FWritten = false;
  uint32_t share = FExclusive ? fmShareExclusive : fmShareDenyNone;
  if (createNew)
    FHandle = FileCreate(FFileName, share);
  else
    FHandle = FileOpen(FFileName, (FReadOnly ? fmOpenRead : fmOpenReadWrite) | share);
  return FHandle != INVALID_FILE;
}

int64_t TESFCDiskFile::Read(void* buffer, int64_t count) {
  if (!IsOpen() || count <= 0) return 0;
  int64_t n = FileRead(FHandle, buffer, count);
  return n < 0 ? 0 : n;
}

int64_t TESFCDiskFile::Seek(int64_t offset, int origin) {
  if (!IsOpen()) return -1;
  return FileSeek(FHandle, offset, origin);
}

int64_t TESFCDiskFile::Write(const void* buffer, int64_t count) {
  if (!IsOpen()) return 0;
  FWritten = true;
  if (count == 0) { // a zero-length write marks the end of the file here
    int64_t pos = Seek(0, 1);
    if (pos >= 0) FileSetSize(FHandle, pos);
    return 0;
  }
  int64_t n = FileWrite(FHandle, buffer, count);
  return n < 0 ? 0 : n;
}

// ---------------------------------------------------------------- memory

TESFCMemoryFile::TESFCMemoryFile(std::string fileName, bool readOnly, bool exclusive)
    : TESFCAbstractFile(std::move(fileName), readOnly, exclusive) {}

void TESFCMemoryFile::SetSize(int64_t newSize) {
  if (!FOpen) throw EStreamError("TESFCMemoryFile.SetSize - File is not open.");
  FData.resize(static_cast<size_t>(newSize));
  if (FPosition > newSize) FPosition = newSize;
}

void TESFCMemoryFile::Close() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
  FOpen = false;
}

bool TESFCMemoryFile::Open(bool createNew) {
  if (!createNew) throw EStreamError("TESFCMemoryFile.Open - File cannot be open, only creation is available.");
  FData.clear();
  FPosition = 0;
  FOpen = true;
  return true;
}

int64_t TESFCMemoryFile::Read(void* buffer, int64_t count) {
  if (!FOpen || count <= 0) return 0;
  int64_t size = static_cast<int64_t>(FData.size());
  int64_t n = std::max<int64_t>(0, std::min(count, size - FPosition));
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TESFCMemoryFile::Seek(int64_t offset, int origin) {
  if (!FOpen) return -1;
  int64_t base = origin == 1 ? FPosition : origin == 2 ? static_cast<int64_t>(FData.size()) : 0;
  if (base + offset < 0) return -1;
  FPosition = base + offset;
  return FPosition;
}

int64_t TESFCMemoryFile::Write(const void* buffer, int64_t count) {
  if (!FOpen || count <= 0) return 0;
  int64_t end = FPosition + count;
  try {
    if (end > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(end));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}
