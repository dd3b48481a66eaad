// A table file in memory whose reads and writes can fail or come back short
// at a chosen call, and a storage manager over it for the record cache.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/containers/BufferLog.h"
#include "db/containers/RecordCache.h"

// Faults trigger when the call counter equals the chosen number, so each hits a single call and
// later calls work again. Counters start at 1 for the first call, so -1 never matches. They run on
// over the object's life, so a fault set later must allow for calls already made.
struct FakeFile : TdbStorageFile {
  std::vector<uint8_t> Data;
  int Reads = 0, Writes = 0;
  int FailReadAt = -1, ShortReadAt = -1;   // 1-based call numbers
  int FailWriteAt = -1, ShortWriteAt = -1;

  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    ++Reads;
    if (Reads == FailReadAt) return -1;
    // An offset at or past the end gives 0, and one near the end gives what is left: with 56 bytes
    // stored, reading 80 from offset 16 returns 40.
    int64_t n = std::clamp<int64_t>(int64_t(Data.size()) - offset, 0, count);
    if (Reads == ShortReadAt && n > 0) --n;
    if (n > 0) std::memcpy(buffer, Data.data() + offset, size_t(n));
    return n;
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    ++Writes;
    if (Writes == FailWriteAt) return -1;
    // A short write really stores its first half, 4 of 8 bytes, so the file is left partly changed
    // as on a full disk.
    const int64_t n = Writes == ShortWriteAt ? count / 2 : count;
    if (Data.size() < size_t(offset + n)) Data.resize(size_t(offset + n));
    if (n > 0) std::memcpy(Data.data() + offset, buffer, size_t(n));
    return n;
  }
  int64_t Size() override { return int64_t(Data.size()); }
};

// Records of 8 bytes: the record number and a version, after a 16-byte header.
struct FakeTable : TdbRecordCacheHost {
  static constexpr int32_t kHeader = 16;
  FakeFile File;
  int32_t Count = 0;
  int32_t PerPage = 1000;
  const TdbBufferLogArray* Log = nullptr;
  int Opens = 0, Closes = 0;

  explicit FakeTable(int32_t count, int32_t perPage = 1000) : Count(count), PerPage(perPage) {
    File.Data.assign(size_t(kHeader) + size_t(count) * 8, 0);
    for (int32_t i = 0; i < count; ++i) Put(i, 1);
  }
  // Writes straight into the data without going through WriteAt, so counters and planned faults
  // are unaffected.
  void Put(int32_t recNo, int32_t version) {
    const int32_t rec[2] = {recNo, version};
    const size_t end = size_t(kHeader) + size_t(recNo + 1) * 8;
    if (File.Data.size() < end) File.Data.resize(end);
    std::memcpy(File.Data.data() + kHeader + size_t(recNo) * 8, rec, 8);
  }
  // Appends through the cache as the record storage does, file included.
  void Append(TdbRecordsArray& cache, int32_t version = 1) {
    // The new record's number is the old Count, and the cache is told before Count goes up, so
    // RecordCount() still excludes the record during that call.
    const int32_t rec[2] = {Count, version};
    cache.AppendRecord(rec);
    Put(Count, version);
    ++Count;
  }
  int32_t RecordSize() const override { return 8; }
  int32_t RecordCount() const override { return Count; }
  int32_t RecordsPerPageSetting() const override { return PerPage; }
  TdbStorageFile* RecordFile() override { return &File; }
  int64_t RecordFileHeaderSize() const override { return kHeader; }
  const TdbBufferLogArray* WriteLog() const override { return Log; }
  bool OpenFilesForRead() override {
    ++Opens;
    return true;
  }
  void CloseFilesAfterRead() override { ++Closes; }
};

struct FakeSystem {
  uint32_t Now = 100000;
  uint64_t Avail = uint64_t(1) << 30;
  TdbSystemSource Source() {
    // Both functions capture this object, so changes to Now or Avail take effect at once, and it
    // must outlive whatever holds the source.
    return {[this] { return Now; }, [this] { return Avail; }};
  }
};

inline int32_t RecNoAt(const uint8_t* p) {
  int32_t v;
  // Copying avoids any demand on the alignment of the pointer.
  std::memcpy(&v, p, 4);
  return v;
}
inline int32_t VersionAt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p + 4, 4);
  return v;
}
