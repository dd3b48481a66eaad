// The write log: collecting, finding and flushing logged records and BLOB data.
#include "db/containers/BufferLog.h"

#include <algorithm>
#include <string>

#include "platform/rtl/Exceptions.h"

// Gathers changed records and BLOB data in memory and later writes them to two files in log order.
// Entry i and block i of FBuffers belong together, and FNewestRecord leads from a record key to
// its latest entry, so FindRecord can answer before the data reaches the file. The AddLogEntry
// calls never flush; the caller has to use FlushIfNeeded or FlushBuffers. When a write throws,
// DropWritten renumbers the entries still waiting, so the next flush starts with the one that
// failed.
TdbBufferLogArray::TdbBufferLogArray(TdbStorageFile* recordFile, TdbStorageFile* blobFile, int32_t blobBlockSize,
                                     int64_t headerSize, int32_t initialCount, TdbSystemSource system)
    : FSystem(std::move(system)), FMaxBytes(FSystem.AvailPhys() / 10), FRecordFile(recordFile), FBlobFile(blobFile),
      FBlobBlockSize(blobBlockSize), FHeaderSize(headerSize) {
  if (initialCount > 0) SetCount(initialCount);
}

void TdbBufferLogArray::SetCount(int32_t n) {
  CheckCount("TdbBufferLogArray.SetCount", n);
  if (n == 0) {
    std::vector<Entry>().swap(FEntries);
    FGrowth.Reset(100, 100);
    FBuffers.SetCount(0);
    FNewestRecord.clear();
    FCount = 0;
    return;
  }
  // A negative answer from Plan leaves the vector as it is, so dropped entries are emptied here to
  // free their part lists.
  for (int32_t i = n; i < FCount; ++i) FEntries[static_cast<size_t>(i)] = Entry();
  const int32_t capacity = FGrowth.Plan(n, FCount);
  if (capacity >= 0) {
    FEntries.resize(static_cast<size_t>(capacity));
    FEntries.shrink_to_fit();
  }
  if (n < FCount) {
    FBuffers.SetCount(n); // entry i always owns block i
    // A dropped entry may have been the newest of its key, so the map is rebuilt; going upwards,
    // the last entry of a key wins.
    FNewestRecord.clear();
    for (int32_t i = 0; i < n; ++i)
      if (FEntries[static_cast<size_t>(i)].Kind == lkRecord) FNewestRecord[FEntries[static_cast<size_t>(i)].Key] = i;
  } else {
    // AddLogEntry has already added its block by now: with 5 entries and 6 blocks, growing to 6
    // must not drop the sixth.
    FBuffers.SetCount(std::max(FBuffers.Count(), n));
  }
  FCount = n;
}

void TdbBufferLogArray::Append(int32_t key, uint8_t kind) {
  const int32_t i = FCount;
  SetCount(FCount + 1);
  Entry& e = FEntries[static_cast<size_t>(i)];
  e = Entry();
  e.Tick = FSystem.TickCount();
  e.Key = key;
  e.Kind = kind;
  e.BufferIndex = i;
}

void TdbBufferLogArray::AddLogEntry(int32_t key, const void* record, int32_t size) {
  // The block is added before the entry so that a failure leaves neither.
  TdbBuffersArray& b = FBuffers;
  // Drops a block left by an earlier call that failed after adding it, so the new block gets index
  // FCount.
  b.SetCount(FCount);
  b.Add(record, size);
  Append(key, lkRecord);
  FNewestRecord[key] = FCount - 1;
}

void TdbBufferLogArray::AddLogEntry(int32_t key, std::vector<uint8_t>&& data, const TdbBLOBPart* parts,
                                    int32_t partCount) {
  // Built before the log is touched: a failure here leaves both the log and data unchanged.
  auto list = std::make_unique<TdbBLOBPartsArray>();
  list->AddParts(parts, partCount);
  FBuffers.SetCount(FCount);
  FBuffers.Add(std::move(data));
  Append(key, lkBlob);
  FEntries[static_cast<size_t>(FCount - 1)].Parts = std::move(list);
}

const uint8_t* TdbBufferLogArray::FindRecord(int32_t key) const {
  const auto it = FNewestRecord.find(key);
  return it == FNewestRecord.end() ? nullptr : FBuffers.Buffer(FEntries[static_cast<size_t>(it->second)].BufferIndex);
}

bool TdbBufferLogArray::FlushIfNeeded() {
  if (FCount == 0) return false;
  // Entry 0 is the oldest. Logged at 0xFFFFFFF0 and checked at 0x10, it is 32 ticks old.
  const uint32_t age = FSystem.TickCount() - FEntries[0].Tick; // wraps safely
  if (uint64_t(FBuffers.TotalSize()) >= FMaxBytes || FCount >= FMaxEntries || age > FMaxAge) {
    FlushBuffers();
    return true;
  }
  return false;
}

void TdbBufferLogArray::WriteEntry(const Entry& entry) {
  const uint8_t* data = FBuffers.Buffer(entry.BufferIndex);
  const int32_t size = FBuffers.Size(entry.BufferIndex);
  if (entry.Kind == lkRecord) {
    if (!FRecordFile) throw EWriteError("TdbBufferLogArray.FlushBuffers - no record file");
    // Records lie back to back after the header, counted from 0: key 3 with 100 bytes and a
    // 512-byte header goes to offset 812.
    const int64_t written = FRecordFile->WriteAt(int64_t(entry.Key) * size + FHeaderSize, data, size);
    if (written != size)
      throw EWriteError("TdbBufferLogArray.FlushBuffers - error writing data to record file, xx = " +
                        std::to_string(written) + ", bc = " + std::to_string(size));
    return;
  }
  if (!FBlobFile || FBlobBlockSize <= 0) throw EWriteError("TdbBufferLogArray.FlushBuffers - no blob file");
  int64_t taken = 0;
  std::vector<uint8_t> padded;
  for (int32_t p = 0; entry.Parts && p < entry.Parts->Count(); ++p) {
    const TdbBLOBPart& part = (*entry.Parts)[p];
    const int64_t bytes = int64_t(part.BlockCount) * FBlobBlockSize;
    const uint8_t* from = data + taken;
    // With 512-byte blocks, 1000 bytes of data and one part of two blocks, 1024 bytes are written,
    // the last 24 of them zero.
    if (taken + bytes > size) {
      // The last block is not full: write it padded with zeros, never read
      // past the data.
      padded.assign(static_cast<size_t>(bytes), 0);
      if (taken < size) std::copy(data + taken, data + size, padded.begin());
      from = padded.data();
    }
    const int64_t written = FBlobFile->WriteAt(int64_t(part.FirstBlock) * FBlobBlockSize, from, bytes);
    if (written != bytes)
      throw Exception("TdbBufferLogArray.FlushBuffers - error writing data to blob file, xx = " +
                      std::to_string(written) + ", bc = " + std::to_string(bytes));
    taken += bytes;
  }
}

void TdbBufferLogArray::FlushBuffers() {
  int32_t written = 0;
  try {
    for (; written < FCount; ++written) {
      Entry& entry = FEntries[static_cast<size_t>(written)];
      WriteEntry(entry);
      // Released only after success, because a failed entry is written again from its first part.
      entry.Parts.reset();
    }
  } catch (...) {
    DropWritten(written);
    throw;
  }
  SetCount(0);
}

void TdbBufferLogArray::DropWritten(int32_t written) {
  if (written == 0) return;
  TdbBuffersArray kept;
  std::vector<Entry> entries;
  for (int32_t i = written; i < FCount; ++i) {
    Entry e = std::move(FEntries[static_cast<size_t>(i)]);
    kept.Add(FBuffers.Take(e.BufferIndex));
    // With 2 of 5 entries written, entries 2, 3 and 4 become 0, 1 and 2, matching their order in
    // kept.
    e.BufferIndex = i - written;
    entries.push_back(std::move(e));
  }
  const int32_t remaining = FCount - written;
  SetCount(0);
  if (remaining == 0) return;
  SetCount(remaining);
  for (int32_t i = 0; i < remaining; ++i) {
    FEntries[static_cast<size_t>(i)] = std::move(entries[static_cast<size_t>(i)]);
    if (FEntries[static_cast<size_t>(i)].Kind == lkRecord) FNewestRecord[FEntries[static_cast<size_t>(i)].Key] = i;
  }
  // Replaces the blocks that SetCount made for the remaining entries with the ones that hold their
  // data.
  FBuffers = std::move(kept);
}
