// The part controllers under the container's byte stream: one part file on
// disk (TESFCDiskFile) or in memory (TESFCMemoryFile), behind one interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/FileIO.h"

class TESFCAbstractFile {
public:
  TESFCAbstractFile(std::string fileName, bool readOnly, bool exclusive);
  virtual ~TESFCAbstractFile() = default;
  TESFCAbstractFile(const TESFCAbstractFile&) = delete;
  TESFCAbstractFile& operator=(const TESFCAbstractFile&) = delete;

  virtual void SetExclusive(bool value) { FExclusive = value; }
  virtual void SetPosition(int64_t offset) { Seek(offset, 0); }
  virtual int64_t GetPosition() { return Seek(0, 1); }
  virtual void SetReadOnly(bool value) { FReadOnly = value; }
  virtual void SetSize(int64_t newSize) = 0;
  virtual int64_t GetSize();
  virtual void Close() = 0;
  virtual bool Flush() = 0;
  // Opens the part, creating (or truncating) it with createNew; false on
  // failure, never an exception.
  virtual bool Open(bool createNew) = 0;
  // Transfers up to count bytes; the result is what was transferred (0 on failure).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual bool IsOpen() const = 0;
  // Transfers at an offset; the position afterwards is not defined. A seek
  // and a transfer, on purpose: under the compatibility layer the tests and
  // benchmarks run on, a positioned call costs a round trip to its server
  // (ten times a seek and a transfer).
  virtual int64_t ReadAt(int64_t offset, void* buffer, int64_t count) {
    return Seek(offset, 0) == offset ? Read(buffer, count) : 0;
  }
  virtual int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) {
    return Seek(offset, 0) == offset ? Write(buffer, count) : 0;
  }

  // Exact transfers: a short one raises EReadError / EWriteError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position; count 0 copies all of source from its start.
  int64_t CopyFrom(TESFCAbstractFile& source, int64_t count);
  bool Reopen();

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string name) { FFileName = std::move(name); }
  // Off, closing does not wait until what was written is on the disk.
  void SetFlushOnClose(bool value) { FFlushOnClose = value; }
  bool Exclusive() const { return FExclusive; }
  bool ReadOnly() const { return FReadOnly; }

protected:
  std::string FFileName;
  bool FExclusive;
  bool FReadOnly;
  bool FFlushOnClose = true;
};

class TESFCDiskFile : public TESFCAbstractFile {
public:
  TESFCDiskFile(std::string fileName, bool readOnly, bool exclusive);
  ~TESFCDiskFile() override;
  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  void SetSize(int64_t newSize) override;
  void Close() override;
  bool Flush() override;
  bool Open(bool createNew) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Write(const void* buffer, int64_t count) override;
  bool IsOpen() const override { return FHandle != INVALID_FILE; }

private:
  TFileHandle FHandle = INVALID_FILE;
  bool FWritten = false; // since the last flush
};

class TESFCMemoryFile : public TESFCAbstractFile {
public:
  TESFCMemoryFile(std::string fileName, bool readOnly, bool exclusive);
  void SetSize(int64_t newSize) override;
  void Close() override;
  bool Flush() override { return true; }
  bool Open(bool createNew) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Write(const void* buffer, int64_t count) override;
  bool IsOpen() const override { return FOpen; }

private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
  bool FOpen = false;
};
