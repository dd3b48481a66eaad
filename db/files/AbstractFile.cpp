// The store-independent parts of a table file handle.
#include "db/files/AbstractFile.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/rtl/Exceptions.h"

// Builds whole-count transfers, copying, sizing and positioned access on the virtual Seek, Read
// and Write. They share the handle's one current position, so ReadAt and WriteAt move it, while
// GetSize puts it back. The buffer calls throw on a short transfer; positioned access returns -1
// for a bad range or failed seek.
TAbstractFile::TAbstractFile(TAbstractPlainFileSystem* fileSystem, std::string fileName, bool readOnly,
                             bool exclusive)
    : FFileName(std::move(fileName)), FExclusive(exclusive), FReadOnly(readOnly), FFileSystem(fileSystem) {}

int32_t TAbstractFile::GetSize() {
  int32_t position = GetPosition();
  int32_t size = Seek(0, 2);
  // A negative position means the query itself failed, so there is nothing to restore.
  if (position >= 0) Seek(position, 0);
  return size;
}

bool TAbstractFile::FitsAt(int64_t position, int64_t count) {
  // The narrowing casts in ReadAt and WriteAt rely on this: from position 2147483647 a count of 0
  // fits, 1 does not.
  return position >= 0 && count >= 0 && position + count <= INT32_MAX;
}

void TAbstractFile::RaiseCannotCreate(const std::string& name) {
  throw EFCreateError("Cannot create file \"" + name + "\"");
}

void TAbstractFile::RaiseCannotOpen(const std::string& name) {
  throw EFOpenError("Cannot open file \"" + name + "\"");
}

void TAbstractFile::ReadBuffer(void* buffer, int32_t count) {
  if (count == 0) return;
  if (count < 0 || Read(buffer, count) != count) throw EReadError("TAbstractFile.ReadBuffer - Stream read error");
}

void TAbstractFile::WriteBuffer(const void* buffer, int32_t count) {
  if (count == 0) return;
  if (count < 0 || Write(buffer, count) != count) throw EWriteError("TAbstractFile.WriteBuffer - Stream write error");
}

int32_t TAbstractFile::CopyFrom(TAbstractFile& source, int32_t count) {
  if (count == 0) {
    source.Seek(0, 0);
    // GetSize restores the position just set, so the copy starts at byte 0.
    count = source.GetSize();
    if (count < 0) throw EReadError("TAbstractFile.ReadBuffer - Stream read error");
  }
  // A count of 100000 moves as 61440 then 38560 bytes; a negative one allocates nothing and skips
  // the loop.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp(count, 0, 61440)));
  int32_t remaining = count;
  while (remaining > 0) {
    int32_t n = std::min(static_cast<int32_t>(buffer.size()), remaining);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    remaining -= n;
  }
  return count;
}

void TAbstractFile::Reopen() {
  // Must be read before Close; if it fails with -1, the reopened file starts at 0.
  int32_t position = GetPosition();
  Close();
  Open(false);
  SetPosition(std::max(position, 0));
}

int64_t TAbstractFile::ReadAt(int64_t offset, void* buffer, int64_t count) {
  if (!FitsAt(offset, count)) return -1;
  if (Seek(static_cast<int32_t>(offset), 0) != offset) return -1;
  return Read(buffer, static_cast<int32_t>(count));
}

int64_t TAbstractFile::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  if (!FitsAt(offset, count)) return -1;
  if (count == 0) return 0; // a zero-byte Write would cut a disk file here
  if (Seek(static_cast<int32_t>(offset), 0) != offset) return -1;
  return Write(buffer, static_cast<int32_t>(count));
}
