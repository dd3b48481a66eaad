// Byte streams: the abstract TStream with exact-transfer and little-endian
// field helpers, and its file, memory, string and resource flavours.
// Read and Write report the bytes moved (a short count is not an error);
// ReadBuffer and WriteBuffer insist on the whole count and raise otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/FileIO.h"

enum : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream {
public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position, or -1 when the stream cannot get there.
  virtual int64_t Seek(int64_t offset, int origin) = 0;

  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t position) { Seek(position, soFromBeginning); }
  virtual int64_t Size();
  // The base stream cannot change its size and raises EStreamError.
  virtual void SetSize(int64_t size);

  // EReadError "Stream read error" / EWriteError "Stream write error" unless
  // exactly count bytes move.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's current position; count 0 (or less)
  // copies the whole source from its start. Returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  // Little-endian fields, exact transfers (EReadError / EWriteError).
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  uint64_t ReadU64();
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
  double ReadDouble();
  std::string ReadBytes(int64_t count); // exactly count bytes
  void WriteU8(uint8_t v);
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteU64(uint64_t v);
  void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
  void WriteDouble(double v);
  void WriteBytes(const std::string& bytes) { WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); }
};

// A stream over a handle it does not own.
class THandleStream : public TStream {
public:
  explicit THandleStream(TFileHandle handle) : FHandle(handle) {}
  TFileHandle Handle() const { return FHandle; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override; // EOSError when the system refuses

protected:
  TFileHandle FHandle;
};

// A named file, opened with fmCreate (create or truncate; a share mode may be
// or-ed in) or with one open mode | one share mode. Failures raise
// EFCreateError "Cannot create file \"name\". <reason>" or
// EFOpenError "Cannot open file \"name\". <reason>".
class TFileStream : public THandleStream {
public:
  TFileStream(const std::string& fileName, uint32_t mode);
  // A name the reader chose (any script); FileName gives it in the code page.
  TFileStream(const std::wstring& fileName, uint32_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  const std::string& FileName() const { return FFileName; }
  void Flush(); // EWriteError when the system cannot write the buffers out

private:
  std::string FFileName;
};

// A stream over a block of memory; the subclass decides who owns it.
class TCustomMemoryStream : public TStream {
public:
  void* Memory() const { return FMemory; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return FSize; }
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& fileName);

protected:
  void SetPointer(void* memory, int64_t size);
  char* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A growable stream in memory. Writing past the end grows it (a gap left by
// seeking beyond the end reads as zeros); shrinking moves the position back
// to the new end. Memory() changes when the stream grows.
class TMemoryStream : public TCustomMemoryStream {
public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int64_t Write(const void* buffer, int64_t count) override;
  // EStreamError "Out of memory while expanding memory stream" when the size
  // cannot be held; the stream is unchanged then.
  void SetSize(int64_t size) override;
  void Clear();
  void LoadFromStream(TStream& stream); // the whole stream, from its start
  void LoadFromFile(const std::string& fileName);

private:
  void SetCapacity(int64_t capacity);
  int64_t FCapacity = 0;
};

// A stream whose bytes are a std::string.
class TStringStream : public TStream {
public:
  explicit TStringStream(std::string data = {}) : FData(std::move(data)) {}
  const std::string& DataString() const { return FData; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t size) override;
  std::string ReadString(int64_t count); // up to count bytes
  void WriteString(const std::string& text) { WriteBytes(text); }

private:
  std::string FData;
  int64_t FPosition = 0;
};

// Read-only view of a module's resource (instance: the module handle, null
// for the program). name is a resource name, or "#123" for a numbered one;
// type is a name or a MAKEINTRESOURCE number such as RT_RCDATA, 8-bit or
// UTF-16. A missing resource raises EResNotFound "Resource <name> not found";
// writing raises EStreamError.
class TResourceStream : public TCustomMemoryStream {
public:
  TResourceStream(void* instance, const std::string& name, const char* type);
  TResourceStream(void* instance, const std::string& name, const wchar_t* type);
  TResourceStream(void* instance, int id, const wchar_t* type);
  int64_t Write(const void* buffer, int64_t count) override;

private:
  void Initialize(void* instance, const wchar_t* name, const wchar_t* type, const std::string& shownName);
};
