// A handle on one table file, whatever store holds it. Positions, sizes and
// counts are signed 32-bit: one table file holds at most 2^31 - 1 bytes, and
// a transfer or seek that would pass that limit fails rather than wrap.
// Read and Write give the bytes moved (0 on failure); ReadBuffer and
// WriteBuffer insist on the whole count. A read-only handle never writes.
#pragma once

#include <cstdint>
#include <string>

#include "db/containers/StorageFile.h"
#include "platform/rtl/Object.h"

class TAbstractPlainFileSystem;

class TAbstractFile : public TObject, public TdbStorageFile {
public:
  LEXARO_CLASS_NAME(TAbstractFile)
  // Made closed; the file system opens it and owns it from then on.
  TAbstractFile(TAbstractPlainFileSystem* fileSystem, std::string fileName, bool readOnly, bool exclusive);
  TAbstractFile(const TAbstractFile&) = delete;
  TAbstractFile& operator=(const TAbstractFile&) = delete;

  virtual void SetExclusive(bool value) { FExclusive = value; }
  virtual void SetPosition(int32_t offset) { Seek(offset, 0); }
  virtual int32_t GetPosition() { return Seek(0, 1); }
  virtual void SetReadOnly(bool value) { FReadOnly = value; }
  virtual void SetSize(int32_t newSize) = 0;
  virtual int32_t GetSize();
  virtual void SetTemporary(bool value) { FTemporary = value; }
  virtual void Close() = 0;
  virtual void Flush() = 0;
  virtual void Open(bool createNew) = 0;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // origin: 0 beginning, 1 current, 2 end. The new position, or -1.
  virtual int32_t Seek(int32_t offset, uint16_t origin) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;

  // EReadError / EWriteError unless exactly count bytes move.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from source's position to this file's; count 0 copies
  // the whole of source from its start. Returns the bytes copied.
  int32_t CopyFrom(TAbstractFile& source, int32_t count);
  // Closes and opens the file again at the same position (after a change of
  // the access or sharing wanted).
  void Reopen();

  // Positioned access for the record cache and the write log.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override;
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override;
  int64_t Size() override { return GetSize(); }

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string name) { FFileName = std::move(name); }
  bool Exclusive() const { return FExclusive; }
  bool ReadOnly() const { return FReadOnly; }
  bool Temporary() const { return FTemporary; }
  TAbstractPlainFileSystem* FileSystem() const { return FFileSystem; }

protected:
  // True when count bytes from position stay inside the 32-bit limit.
  static bool FitsAt(int64_t position, int64_t count);
  // The "Cannot create file" / "Cannot open file" errors.
  [[noreturn]] static void RaiseCannotCreate(const std::string& name);
  [[noreturn]] static void RaiseCannotOpen(const std::string& name);

  std::string FFileName;
  bool FExclusive;
  bool FReadOnly;
  bool FTemporary = false;
  TAbstractPlainFileSystem* FFileSystem;
};
