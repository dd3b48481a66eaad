// Byte streams over handles, files, memory, strings and resources.
#include "platform/rtl/Streams.h"

#include <windows.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

namespace {

// The system's own text for an error code, without the trailing line break.
std::string SystemMessage(DWORD code) {
  std::string s = SysErrorMessage(code);
  // A code without a system text still gets a message that shows its number.
  if (s.empty()) s = "System error " + std::to_string(code);
  return s;
}

constexpr int64_t kCopyChunk = 61440;

} // namespace

// ---- TStream ----

int64_t TStream::Size() {
  // The base version measures by seeking to the end and back, so the position is the same
  // afterwards.
  int64_t pos = Seek(0, soFromCurrent);
  int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A short read counts as an error, though the bytes that did arrive have already moved the
  // position. A zero count never touches the buffer.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Zero or less means the whole source from its start, wherever its position was; a positive
  // count copies from the current position.
  if (count <= 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer never exceeds one chunk: 150000 bytes go over as 61440, 61440 and 27120.
  std::string buffer(static_cast<size_t>(std::min(count, kCopyChunk)), '\0');
  for (int64_t left = count; left > 0;) {
    int64_t n = std::min(left, kCopyChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

uint8_t TStream::ReadU8() {
  uint8_t b;
  ReadBuffer(&b, 1);
  return b;
}

uint16_t TStream::ReadU16() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  // The low byte comes first on any processor: bytes 34 12 (hex) give 0x1234. The other integer
  // methods keep the same order.
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t TStream::ReadU32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  // Widening to unsigned before the shift keeps the top byte out of an int's sign bit.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint64_t TStream::ReadU64() {
  // The low half is read in its own statement because C++ does not fix the order in which the
  // operands of | are evaluated.
  uint64_t lo = ReadU32();
  return lo | uint64_t(ReadU32()) << 32;
}

double TStream::ReadDouble() {
  uint64_t bits = ReadU64();
  double d;
  // Copying the bits avoids reading an integer through a double pointer, which the language does
  // not allow.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::string TStream::ReadBytes(int64_t count) {
  // A count read from a damaged file must not become a huge allocation:
  // more than the stream still holds is refused before anything is made.
  if (count < 0) throw EReadError("Stream read error");
  if (count == 0) return {};
  int64_t position = Position(), size = Size();
  // Comparing with what is left avoids overflow in position + count: at position 90 of 100, a
  // count of 11 is refused. A negative position or size means the end is unknown, and only the
  // string's limit applies.
  bool beyondEnd = position >= 0 && size >= 0 && count > size - position;
  if (beyondEnd || static_cast<uint64_t>(count) > std::string().max_size()) throw EReadError("Stream read error");
  std::string s(static_cast<size_t>(count), '\0');
  ReadBuffer(s.data(), count);
  return s;
}

void TStream::WriteU8(uint8_t v) { WriteBuffer(&v, 1); }

void TStream::WriteU16(uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  WriteBuffer(b, 2);
}

void TStream::WriteU32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  WriteBuffer(b, 4);
}

void TStream::WriteU64(uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
  WriteBuffer(b, 8);
}

void TStream::WriteDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteU64(bits);
}

// ---- THandleStream / TFileStream ----

int64_t THandleStream::Read(void* buffer, int64_t count) {
  int64_t n = FileRead(FHandle, buffer, count);
  // A failed read looks like the end of the data here; ReadBuffer turns it into an exception.
  return n < 0 ? 0 : n;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  int64_t n = FileWrite(FHandle, buffer, count);
  return n < 0 ? 0 : n;
}

int64_t THandleStream::Seek(int64_t offset, int origin) { return FileSeek(FHandle, offset, origin); }

int64_t THandleStream::Size() { return FileGetSize(FHandle); }

void THandleStream::SetSize(int64_t size) {
  if (!FileSetSize(FHandle, size)) RaiseLastOSError("Cannot set the stream size");
}

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : TFileStream(AnsiToWide(fileName), mode) {
  // The other constructor stored a name converted to wide and back, which need not equal the
  // original.
  FFileName = fileName; // as the caller gave it
}

TFileStream::TFileStream(const std::wstring& fileName, uint32_t mode)
    : THandleStream(INVALID_FILE), FFileName(WideToAnsi(fileName)) {
  // All the bits of fmCreate must be set, since sharing just some of them does not ask for a new
  // file.
  if ((mode & fmCreate) == fmCreate) {
    FHandle = FileCreate(fileName, mode & 0xF0);
    if (FHandle == INVALID_FILE)
      throw EFCreateError("Cannot create file \"" + FFileName + "\". " + SystemMessage(GetLastError()));
  } else {
    FHandle = FileOpen(fileName, mode);
    if (FHandle == INVALID_FILE)
      throw EFOpenError("Cannot open file \"" + FFileName + "\". " + SystemMessage(GetLastError()));
  }
}

TFileStream::~TFileStream() { FileClose(FHandle); }

void TFileStream::Flush() {
  if (!FileFlush(FHandle)) throw EWriteError("Stream write error");
}

// ---- TCustomMemoryStream ----

void TCustomMemoryStream::SetPointer(void* memory, int64_t size) {
  // Only the address and size are noted: nothing is copied, and an earlier block is not freed.
  FMemory = static_cast<char*>(memory);
  FSize = size;
}

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  // Seek may leave the position past the end, where a read gives nothing.
  if (count <= 0 || FPosition >= FSize) return 0;
  int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, int origin) {
  int64_t base = origin == soFromCurrent ? FPosition : origin == soFromEnd ? FSize : 0;
  // A result below zero or beyond int64_t is refused and the position stays put: with a size of
  // 10, Seek(-11, soFromEnd) gives -1.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) return -1;
  FPosition = base + offset;
  return FPosition;
}

// The whole block is written from its start, whatever the position, which does not move.
void TCustomMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(FMemory, FSize); }

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// ---- TMemoryStream ----

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

// Changes the block alone; callers must bring FSize and FPosition into line.
void TMemoryStream::SetCapacity(int64_t capacity) {
  if (capacity == FCapacity) return;
  if (capacity < 0 || static_cast<uint64_t>(capacity) > SIZE_MAX)
    throw EStreamError("Out of memory while expanding memory stream");
  if (capacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
  } else {
    void* p = std::realloc(FMemory, static_cast<size_t>(capacity));
    // When realloc fails, the old block is still valid and FMemory still points to it, so the
    // content survives the exception.
    if (!p) throw EStreamError("Out of memory while expanding memory stream");
    FMemory = static_cast<char*>(p);
  }
  FCapacity = capacity;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Out of memory while expanding memory stream");
  if (size > FCapacity) {
    // Grow by a quarter at least, so that writing field by field stays linear.
    int64_t grown = FCapacity + FCapacity / 4;
    int64_t capacity = std::max(size, grown);
    // Rounds up to a multiple of 4096: with a capacity of 8192 and a size of 8193, growth by a
    // quarter gives 10240, which becomes 12288.
    capacity = (capacity + 0xFFF) & ~int64_t(0xFFF);
    try {
      SetCapacity(capacity);
    } catch (const EStreamError&) {
      SetCapacity(size); // the rounded-up capacity may be what failed
    }
  } else if (size == 0) {
    SetCapacity(0);
  }
  // realloc leaves new bytes undefined, so they are cleared; a write after a seek past the end
  // therefore leaves zeros in the gap.
  if (size > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(size - FSize));
  FSize = size;
  if (FPosition > size) FPosition = size;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || FPosition < 0) return 0;
  // Tested by subtraction, because the sum itself could overflow.
  if (FPosition > INT64_MAX - count) return 0;
  int64_t end = FPosition + count;
  if (end > FSize) {
    try {
      SetSize(end);
    } catch (const EStreamError&) {
      return 0; // WriteBuffer turns this into a write error
    }
  }
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

// Replaces the content with the whole source from its start, leaving the source at its end and
// this stream at 0.
void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t count = stream.Size();
  SetSize(count);
  if (count != 0) stream.ReadBuffer(FMemory, count);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  // Denying writers keeps the file from changing between measuring its size and reading it.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

// ---- TStringStream ----

int64_t TStringStream::Read(void* buffer, int64_t count) {
  int64_t size = Size();
  if (count <= 0 || FPosition >= size) return 0;
  int64_t n = std::min(count, size - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TStringStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || FPosition > INT64_MAX - count) return 0;
  int64_t end = FPosition + count;
  if (static_cast<uint64_t>(end) > FData.max_size()) return 0; // WriteBuffer turns this into a write error
  try {
    // Writing inside the string overwrites in place; past its end the string grows, and any gap is
    // filled with zero bytes.
    if (end > Size()) FData.resize(static_cast<size_t>(end));
  } catch (const std::exception&) {
    return 0;
  }
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TStringStream::Seek(int64_t offset, int origin) {
  int64_t base = origin == soFromCurrent ? FPosition : origin == soFromEnd ? Size() : 0;
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) return -1;
  FPosition = base + offset;
  return FPosition;
}

void TStringStream::SetSize(int64_t size) {
  if (size < 0 || static_cast<uint64_t>(size) > SIZE_MAX / 2)
    throw EStreamError("Out of memory while expanding memory stream");
  FData.resize(static_cast<size_t>(size));
  if (FPosition > size) FPosition = size;
}

std::string TStringStream::ReadString(int64_t count) {
  // The count is cut to what is left, so 5 characters asked at position 8 of 10 give 2, and a
  // position past the end gives an empty string.
  std::string s(static_cast<size_t>(std::max<int64_t>(0, std::min(count, Size() - FPosition))), '\0');
  s.resize(static_cast<size_t>(Read(s.data(), static_cast<int64_t>(s.size()))));
  return s;
}

// ---- TResourceStream ----

TResourceStream::TResourceStream(void* instance, const std::string& name, const char* type) {
  std::wstring wname = AnsiToWide(name);
  // A type can be a small number carried in the pointer; it must be passed on as it is, since
  // converting it would read from that address.
  if (IS_INTRESOURCE(type)) {
    Initialize(instance, wname.c_str(), MAKEINTRESOURCEW(reinterpret_cast<uintptr_t>(type)), name);
  } else {
    std::wstring wtype = AnsiToWide(type);
    Initialize(instance, wname.c_str(), wtype.c_str(), name);
  }
}

TResourceStream::TResourceStream(void* instance, const std::string& name, const wchar_t* type) {
  Initialize(instance, AnsiToWide(name).c_str(), type, name);
}

TResourceStream::TResourceStream(void* instance, int id, const wchar_t* type) {
  Initialize(instance, MAKEINTRESOURCEW(id), type, std::to_string(id));
}

void TResourceStream::Initialize(void* instance, const wchar_t* name, const wchar_t* type,
                                 const std::string& shownName) {
  HMODULE module = static_cast<HMODULE>(instance);
  // A failure at any step passes null on to the next, so the single test below covers all three.
  HRSRC info = FindResourceW(module, name, type);
  HGLOBAL data = info ? LoadResource(module, info) : nullptr;
  void* memory = data ? LockResource(data) : nullptr;
  if (!memory) throw EResNotFound("Resource " + shownName + " not found");
  // The stream reads the module's own memory without a copy, so the module must stay loaded as
  // long as the stream is read.
  SetPointer(memory, SizeofResource(module, info));
}

int64_t TResourceStream::Write(const void*, int64_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}
