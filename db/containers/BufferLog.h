// TdbBufferLogArray: the write log of one table. Changed records and BLOB
// data collect in memory and go to the table's files in one pass, when the
// log is large or old enough or when the table is flushed.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "db/containers/BlobArrays.h"
#include "db/containers/BuffersArray.h"
#include "db/containers/GrowthRule.h"
#include "db/containers/StorageFile.h"
#include "db/containers/SystemSource.h"

class TdbBufferLogArray {
public:
  enum TKind : uint8_t { lkRecord = 0, lkBlob = 1 };

  struct Entry {
    uint32_t Tick = 0;
    int32_t Key = 0;          // record number of a record entry
    uint8_t Kind = lkRecord;
    int32_t BufferIndex = 0;  // the entry's block in Buffers
    std::unique_ptr<TdbBLOBPartsArray> Parts; // BLOB entries: the blocks to fill, in order
  };

  // The files are not owned; blobFile may be null when the table has no BLOBs.
  TdbBufferLogArray(TdbStorageFile* recordFile, TdbStorageFile* blobFile, int32_t blobBlockSize, int64_t headerSize,
                    int32_t initialCount = 0, TdbSystemSource system = TdbSystemSource::Default());

  // 0 empties the log and frees all data.
  void SetCount(int32_t n);
  // A record entry keeps a copy of the record's size bytes.
  void AddLogEntry(int32_t key, const void* record, int32_t size);
  // A BLOB entry takes the data and the blocks it is to fill.
  void AddLogEntry(int32_t key, std::vector<uint8_t>&& data, const TdbBLOBPart* parts, int32_t partCount);
  // The newest logged bytes of a record, or null.
  const uint8_t* FindRecord(int32_t key) const;
  // Flushes when the data reached MaxBytes, the entries MaxEntries, or the
  // oldest entry is older than MaxAge; gives whether it flushed.
  bool FlushIfNeeded();
  // Writes every entry in log order, then empties the log. A failed or short
  // write raises; the entries written before it leave the log, the rest stay
  // for the next flush.
  void FlushBuffers();

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FGrowth.Capacity; }
  const Entry& operator[](int32_t i) const { return FEntries[static_cast<size_t>(i)]; }
  const TdbBuffersArray& Buffers() const { return FBuffers; }
  int32_t MaxEntries() const { return FMaxEntries; }
  uint64_t MaxBytes() const { return FMaxBytes; }
  uint32_t MaxAge() const { return FMaxAge; }

private:
  void Append(int32_t key, uint8_t kind);
  void WriteEntry(const Entry& entry);
  void DropWritten(int32_t written);

  std::vector<Entry> FEntries; // Capacity slots
  int32_t FCount = 0;
  TdbGrowthRule FGrowth{1000, 1000, 10000};
  TdbBuffersArray FBuffers;
  std::unordered_map<int32_t, int32_t> FNewestRecord; // key -> newest record entry
  TdbSystemSource FSystem;
  int32_t FMaxEntries = 10000;
  uint64_t FMaxBytes;
  uint32_t FMaxAge = 1000;
  TdbStorageFile* FRecordFile;
  TdbStorageFile* FBlobFile;
  int32_t FBlobBlockSize;
  int64_t FHeaderSize;
};
