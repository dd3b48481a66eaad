// Low-level file handles: open, create, read, write, seek, size, flush.
// Names are 8-bit text in the system code page, or UTF-16 where a name comes
// from the reader (a file dialog's answer) and may hold any script. Results
// follow one rule:
// a handle of INVALID_FILE, or a negative count or position, means failure
// (the system's error is in GetLastError for the caller's message).
#pragma once

#include <cstdint>
#include <string>

using TFileHandle = intptr_t;
constexpr TFileHandle INVALID_FILE = -1;

// Open modes (low nibble) and share modes; combine one of each with |.
enum : uint32_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,     // treated as deny-none's opposite: exclusive
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,          // TFileStream: create or truncate
};

// Extra flags for FileCreateEx.
enum : uint32_t {
  ffRandomAccess = 0x1,
  ffTemporaryDeleteOnClose = 0x2, // temporary attribute, deleted at close
};

TFileHandle FileOpen(const std::string& name, uint32_t mode);
TFileHandle FileOpen(const std::wstring& name, uint32_t mode);
// Creates or truncates; share mode as in FileOpen (default exclusive).
TFileHandle FileCreate(const std::string& name, uint32_t shareMode = fmShareExclusive, uint32_t flags = 0);
TFileHandle FileCreate(const std::wstring& name, uint32_t shareMode = fmShareExclusive, uint32_t flags = 0);
// Returns the bytes transferred, or -1 on failure.
int64_t FileRead(TFileHandle handle, void* buffer, int64_t count);
int64_t FileWrite(TFileHandle handle, const void* buffer, int64_t count);
// origin: 0 from the start, 1 from the current position, 2 from the end.
// Returns the new position, or -1 on failure.
int64_t FileSeek(TFileHandle handle, int64_t offset, int origin);
int64_t FileGetSize(TFileHandle handle);
// Sets the size (grows with undefined contents or cuts); position is kept
// when it is still inside the file.
bool FileSetSize(TFileHandle handle, int64_t size);
bool FileFlush(TFileHandle handle);
void FileClose(TFileHandle handle);

// The whole file, opened for reading with others denied writing. Raises
// EFOpenError when it cannot be opened and EReadError when it cannot be read
// in full or is larger than a string can hold.
std::string ReadWholeFile(const std::string& fileName);

// Free bytes available to the caller on the volume holding path (a file or
// folder name); -1 when unknown. Never changes the current folder.
int64_t DiskFreeBytes(const std::string& path);
