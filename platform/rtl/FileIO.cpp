/*
 * Maps open modes and integer handles onto Win32 file calls. A name enters through FileOpen or
 * FileCreate, whose 8-bit overloads widen it and pass it to the UTF-16 ones; these pick the
 * system's flags and convert the resulting handle. Reads, writes and seeks then share the one file
 * position the system keeps per handle, so their order matters, and the caller owns the handle
 * until FileClose. ReadWholeFile runs that whole cycle itself and reports failure by exception,
 * while DiskFreeBytes works from a path alone.
 */
#include "platform/rtl/FileIO.h"

#include <windows.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

namespace {

HANDLE H(TFileHandle h) { return reinterpret_cast<HANDLE>(h); }

// The system's share bits name what others may still do, so each deny mode yields the opposite
// right: denying writers leaves FILE_SHARE_READ. The mask ignores the access bits.
DWORD ShareFlags(uint32_t mode) {
  switch (mode & 0xF0) {
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0; // compat and exclusive
  }
}

DWORD AccessFlags(uint32_t mode) {
  switch (mode & 0x3) {
    case fmOpenWrite: return GENERIC_WRITE;
    case fmOpenReadWrite: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
  }
}

TFileHandle Wrap(HANDLE h) { return h == INVALID_HANDLE_VALUE ? INVALID_FILE : reinterpret_cast<TFileHandle>(h); }

} // namespace

TFileHandle FileOpen(const std::string& name, uint32_t mode) { return FileOpen(AnsiToWide(name), mode); }

TFileHandle FileOpen(const std::wstring& name, uint32_t mode) {
  return Wrap(CreateFileW(name.c_str(), AccessFlags(mode), ShareFlags(mode), nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadWholeFile(const std::string& fileName) {
  TFileHandle h = FileOpen(fileName, fmOpenRead | fmShareDenyWrite);
  if (h == INVALID_FILE)
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(GetLastError()));
  std::string data;
  int64_t size = FileGetSize(h);
  bool ok = size >= 0 && static_cast<uint64_t>(size) <= data.max_size(); // 32-bit: a size_t holds less
  if (ok && size > 0) {
    data.resize(static_cast<size_t>(size));
    // A short read counts as a failure too, so a file that shrinks after its size was taken is not
    // returned with a tail of zeros.
    ok = FileRead(h, data.data(), size) == size;
  }
  FileClose(h);
  if (!ok) throw EReadError("Stream read error");
  return data;
}

TFileHandle FileCreate(const std::string& name, uint32_t shareMode, uint32_t flags) {
  return FileCreate(AnsiToWide(name), shareMode, flags);
}

TFileHandle FileCreate(const std::wstring& name, uint32_t shareMode, uint32_t flags) {
  DWORD attrs = FILE_ATTRIBUTE_NORMAL;
  // Replaces the attributes instead of adding to them, because FILE_ATTRIBUTE_NORMAL is valid only
  // without other attributes.
  if (flags & ffTemporaryDeleteOnClose) attrs = FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
  if (flags & ffRandomAccess) attrs |= FILE_FLAG_RANDOM_ACCESS;
  return Wrap(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, ShareFlags(shareMode), nullptr,
                          CREATE_ALWAYS, attrs, nullptr));
}

int64_t FileRead(TFileHandle handle, void* buffer, int64_t count) {
  if (count < 0) return -1;
  int64_t total = 0;
  auto* p = static_cast<char*>(buffer);
  while (count > 0) { // ReadFile moves at most 4 GB at once
    DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count), got = 0;
    // A failure after earlier chunks succeeded returns the bytes moved so far; -1 means that
    // nothing was transferred. A request of 0x90000000 bytes goes as two chunks of 0x40000000 and
    // one of 0x10000000.
    if (!ReadFile(H(handle), p + total, chunk, &got, nullptr)) return total ? total : -1;
    total += got;
    count -= got;
    if (got < chunk) break; // end of file
  }
  return total;
}

int64_t FileWrite(TFileHandle handle, const void* buffer, int64_t count) {
  if (count < 0) return -1;
  int64_t total = 0;
  auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count), put = 0;
    if (!WriteFile(H(handle), p + total, chunk, &put, nullptr)) return total ? total : -1;
    total += put;
    count -= put;
    if (put < chunk) break; // disk full: the caller sees the short count
  }
  return total;
}

int64_t FileSeek(TFileHandle handle, int64_t offset, int origin) {
  LARGE_INTEGER dist, pos;
  dist.QuadPart = offset;
  DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  if (!SetFilePointerEx(H(handle), dist, &pos, method)) return -1;
  return pos.QuadPart;
}

int64_t FileGetSize(TFileHandle handle) {
  LARGE_INTEGER size;
  return GetFileSizeEx(H(handle), &size) ? size.QuadPart : -1;
}

// SetEndOfFile cuts or extends at the current position, so the position is moved to the new size
// and put back afterwards. From position 100, a new size of 40 leaves it at 40 and a size of 500
// leaves it at 100.
bool FileSetSize(TFileHandle handle, int64_t size) {
  int64_t pos = FileSeek(handle, 0, 1);
  if (pos < 0 || FileSeek(handle, size, 0) < 0) return false;
  bool ok = SetEndOfFile(H(handle)) != 0;
  FileSeek(handle, pos < size ? pos : size, 0);
  return ok;
}

bool FileFlush(TFileHandle handle) { return FlushFileBuffers(H(handle)) != 0; }

void FileClose(TFileHandle handle) {
  if (handle != INVALID_FILE) CloseHandle(H(handle));
}

int64_t DiskFreeBytes(const std::string& path) {
  // GetDiskFreeSpaceEx wants a folder; walk up from the given name until one exists.
  std::string dir = path;
  for (;;) {
    ULARGE_INTEGER avail;
    if (!dir.empty() && GetDiskFreeSpaceExA(dir.c_str(), &avail, nullptr, nullptr))
      return static_cast<int64_t>(avail.QuadPart);
    // A drive root that does not answer is the end: cutting it again would
    // give the same root back for ever.
    if (dir.size() <= 3 && dir.size() >= 2 && dir[1] == ':') return -1;
    size_t cut = dir.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return -1;
    dir.resize(cut);
    // "C:" alone means the current folder of that drive, so the root's backslash is restored.
    // "C:\a\b.txt" is tried as given, then as "C:\a", then as "C:\".
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  }
}
