// The container's backing byte stream: one 64-bit random-access stream made
// of part files, each opening with a 280-byte part header that names the next
// part. The whole stream can move between disk and memory while open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/container/ESFCFileCtrl.h"

// Makes the controller of one part. Tests replace it to put a fault-injecting
// controller between the container and its files; empty means the default
// (a disk or memory controller).
using TESFCPartFactory = std::function<std::unique_ptr<TESFCAbstractFile>(
    const std::string& fileName, bool readOnly, bool exclusive, bool inMemory)>;
void SetESFCPartFactory(TESFCPartFactory factory);
std::unique_ptr<TESFCAbstractFile> MakeESFCPart(const std::string& fileName, bool readOnly, bool exclusive,
                                                bool inMemory);

constexpr int64_t ESFCPartHeaderSize = 280;
constexpr int64_t ESFCUnlimitedPartSize = 0x7FFFFFFF;

class TESFCHugeFile {
public:
  // maxPartSize -1 means one part of at most 0x7FFFFFFF bytes.
  TESFCHugeFile(std::string fileName, bool readOnly, bool exclusive, bool inMemory, int64_t maxPartSize);
  ~TESFCHugeFile();
  TESFCHugeFile(const TESFCHugeFile&) = delete;
  TESFCHugeFile& operator=(const TESFCHugeFile&) = delete;

  // Result-based: false when no part could be opened or created.
  bool Open(bool createNew, bool tolerant);
  void Close();
  bool Flush();
  void SetFlushOnClose(bool value);

  // Reading past the size raises EReadError; a short transfer ends the call
  // with the bytes moved so far.
  int64_t Read(void* buffer, int64_t count);
  int64_t Write(const void* buffer, int64_t count);
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  int64_t Seek(int origin, int64_t offset);
  int64_t GetPosition() const { return FPosition; }
  void SetSize(int64_t newSize);
  // Positioned transfers at a logical position (the stream position is not
  // used); writing past the size extends the stream first.
  int64_t ReadAt(int64_t position, void* buffer, int64_t count);
  int64_t WriteAt(int64_t position, const void* buffer, int64_t count);
  // The offset inside its part file of a logical position.
  int64_t FileOffsetOf(int64_t position) const;
  int64_t GetSize() const { return FSize; }

  bool RenameFile(const std::string& newName);
  bool DeleteAllParts();
  void SetInMemory(bool value);

  const std::string& FileName() const { return FFileName; }
  bool InMemory() const { return FInMemory; }
  bool IsOpen() const { return FOpen; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  int64_t HeaderOffset() const { return FHeaderOffset; }
  int64_t MaxPartSize() const { return FMaxPartSize; }
  size_t PartCount() const { return FParts.size(); }

private:
  struct TLocation {
    size_t Part;
    int64_t FileOffset; // offset inside the part file
    int64_t Left;       // data bytes from there to the end of the part
  };
  TLocation Locate(int64_t position) const;
  int64_t PartFileSizeForEnd(int64_t end) const; // file size of the part holding byte end-1
  std::string NewPartName() const;
  bool AddPart();
  void DeleteLastPartFile();
  bool OpenParts();
  void WritePartHeader(TESFCAbstractFile& part, int64_t at, const std::string& nextName);
  void SetPartSize(size_t part, int64_t fileSize);

  std::string FFileName;
  bool FExclusive;
  bool FReadOnly;
  bool FInMemory;
  int64_t FPosition = 0;
  int64_t FSize = 0;
  int64_t FMaxPartSize;
  int64_t FCapacity;
  std::vector<std::unique_ptr<TESFCAbstractFile>> FParts;
  bool FOpen = false;
  int64_t FHeaderOffset = 0;
};

// Where the first part's header starts: the container may follow other bytes.
// Returns 0 when no part header followed by a container header is found.
int64_t FindESFCHeaderOffset(TESFCAbstractFile& part);
