/*
 * Checks a write log that holds changed records and blobs in memory and later writes them to their
 * files in the order logged. Fake files supply failures at a chosen write, and a fake system
 * supplies the clock and free memory, so nothing here depends on real time or disk. The failure
 * tests flush twice: the first flush stops midway and must keep unwritten entries, the second must
 * complete them.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeStorage.h"
#include "platform/rtl/Exceptions.h"

namespace {

constexpr int64_t kHeader = 16;

std::vector<uint8_t> Rec(int32_t recNo, int32_t version) {
  std::vector<uint8_t> r(8);
  std::memcpy(r.data(), &recNo, 4);
  std::memcpy(r.data() + 4, &version, 4);
  return r;
}

// Record n starts at 16 + n * 8, so record 2 occupies bytes 32 to 39.
int32_t VersionInFile(const FakeFile& f, int32_t recNo) { return VersionAt(f.Data.data() + kHeader + recNo * 8); }

TEST(TdbBufferLogArray, FlushRule) {
  struct {
    const char* Name;
    uint64_t Avail;   // MaxBytes is a tenth of it
    int Entries;      // 8-byte records logged at the start tick
    uint32_t Elapsed; // ms since then
    bool Flushes;
  } cases[] = {
      {"empty log", 1 << 20, 0, 5000, false},
      {"young and small", 1 << 20, 3, 1000, false},
      {"older than a second", 1 << 20, 3, 1001, true},
      {"bytes reach a tenth of free memory", 240, 3, 0, true},  // 24 >= 24
      {"bytes just below", 250, 3, 0, false},                   // 24 < 25
      {"entry count reaches 10000", uint64_t(1) << 32, 10000, 0, true},
      {"entry count just below", uint64_t(1) << 32, 9999, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeSystem sys;
    // Adding 1000 to this tick wraps around to 744. The age must therefore come from an unsigned
    // difference, not from comparing the two ticks.
    sys.Now = 0xFFFFFF00u; // the tick count wraps during the test
    sys.Avail = c.Avail;
    FakeFile file;
    TdbBufferLogArray log(&file, nullptr, 0, kHeader, 0, sys.Source());
    // Only 50 record numbers are used, so the 10000 limit is shown to count entries, not distinct
    // records. Their 80000 bytes stay far below a tenth of 2^32, leaving the count as the only
    // trigger.
    for (int i = 0; i < c.Entries; ++i) log.AddLogEntry(i % 50, Rec(i % 50, i).data(), 8);
    sys.Now += c.Elapsed;
    EXPECT_EQ(log.FlushIfNeeded(), c.Flushes);
    EXPECT_EQ(log.Count(), c.Flushes ? 0 : c.Entries);
  }
}

TEST(TdbBufferLogArray, FlushWritesRecordsAndBlobPartsInOrder) {
  FakeSystem sys;
  FakeFile records, blobs;
  // 4 is the blob block size, then come the header sizes of the record file and the blob file.
  // With a blob header of 0, block 3 starts at byte 12.
  TdbBufferLogArray log(&records, &blobs, 4, kHeader, 0, sys.Source());
  log.AddLogEntry(2, Rec(2, 1).data(), 8);
  log.AddLogEntry(0, Rec(0, 1).data(), 8);
  log.AddLogEntry(2, Rec(2, 2).data(), 8); // the later version lands last
  const TdbBLOBPart parts[] = {{3, 2}, {0, 1}};
  log.AddLogEntry(0, std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'}, parts, 2);
  EXPECT_EQ(VersionAt(log.FindRecord(2)), 2);
  EXPECT_EQ(log.FindRecord(1), nullptr);
  EXPECT_EQ(log.Buffers().TotalSize(), 8 * 3 + 11);

  log.FlushBuffers();
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(log.Buffers().TotalSize(), 0);
  EXPECT_EQ(log.FindRecord(2), nullptr);
  // Record 1 was never logged, yet the file spans three records because record 2 is written at its
  // own offset.
  ASSERT_EQ(records.Data.size(), size_t(kHeader + 3 * 8));
  EXPECT_EQ(VersionInFile(records, 0), 1);
  EXPECT_EQ(VersionInFile(records, 2), 2);
  // Blocks 3-4 take the first 8 bytes, block 0 the rest padded with zeros.
  ASSERT_EQ(blobs.Data.size(), 20u);
  EXPECT_EQ(std::string(blobs.Data.begin() + 12, blobs.Data.end()), "abcdefgh");
  EXPECT_EQ(std::string(blobs.Data.begin(), blobs.Data.begin() + 4), std::string("ijk\0", 4));
}

TEST(TdbBufferLogArray, FailedOrShortRecordWriteRaisesAndKeepsWhatIsNotWritten) {
  for (bool shortWrite : {false, true}) {
    SCOPED_TRACE(shortWrite ? "short write" : "failed write");
    FakeSystem sys;
    FakeFile records;
    TdbBufferLogArray log(&records, nullptr, 0, kHeader, 0, sys.Source());
    // Each record takes one write, so the third call, where the fault is set, belongs to record 2.
    for (int32_t i = 0; i < 5; ++i) log.AddLogEntry(i, Rec(i, 10 + i).data(), 8);
    (shortWrite ? records.ShortWriteAt : records.FailWriteAt) = 3;
    try {
      log.FlushBuffers();
      FAIL() << "a full disk must not look like a save";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), std::string("TdbBufferLogArray.FlushBuffers - error writing data to record file, xx = ") +
                                 (shortWrite ? "4" : "-1") + ", bc = 8");
    }
    // Records 0 and 1 are on disk and leave the log; 2 to 4 wait.
    EXPECT_EQ(log.Count(), 3);
    EXPECT_EQ(log.FindRecord(1), nullptr);
    EXPECT_EQ(VersionAt(log.FindRecord(2)), 12);
    EXPECT_EQ(log.Buffers().TotalSize(), 24);
    // Clearing the fault lets the retry go through. It must write just the three waiting records.
    records.FailWriteAt = records.ShortWriteAt = -1;
    const int writesBefore = records.Writes;
    log.FlushBuffers();
    EXPECT_EQ(records.Writes - writesBefore, 3); // nothing written twice
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(VersionInFile(records, i), 10 + i);
    EXPECT_EQ(log.Count(), 0);
  }
}

TEST(TdbBufferLogArray, ShortBlobWriteRaisesAndTheBlobStaysWhole) {
  FakeSystem sys;
  FakeFile records, blobs;
  TdbBufferLogArray log(&records, &blobs, 4, kHeader, 0, sys.Source());
  log.AddLogEntry(0, Rec(0, 1).data(), 8);
  const TdbBLOBPart parts[] = {{0, 1}, {5, 1}};
  log.AddLogEntry(0, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, parts, 2);
  // The first part has reached the file by then, but the entry stays in the log with both parts,
  // so the retry can write the blob completely.
  blobs.ShortWriteAt = 2; // the second part
  try {
    log.FlushBuffers();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TdbBufferLogArray.FlushBuffers - error writing data to blob file, xx = 2, bc = 4");
  }
  ASSERT_EQ(log.Count(), 1);
  EXPECT_EQ(log[0].Kind, TdbBufferLogArray::lkBlob);
  ASSERT_TRUE(log[0].Parts);
  EXPECT_EQ(log[0].Parts->Count(), 2);
  blobs.ShortWriteAt = -1;
  log.FlushBuffers();
  // Block 5 ends at (5 + 1) * 4 = 24. Blocks 1 to 4 lie between the two parts and were not
  // written.
  ASSERT_EQ(blobs.Data.size(), 24u);
  EXPECT_EQ(blobs.Data[0], 1);
  EXPECT_EQ(blobs.Data[20], 5);
  EXPECT_EQ(blobs.Data[23], 8);
}

TEST(TdbBufferLogArray, BlobEntryWithoutBlobFileRaises) {
  FakeSystem sys;
  FakeFile records;
  TdbBufferLogArray log(&records, nullptr, 0, kHeader, 0, sys.Source());
  const TdbBLOBPart part{0, 1};
  // Logging the blob is accepted; the absent file shows up only at the flush, which keeps the
  // entry.
  log.AddLogEntry(0, std::vector<uint8_t>{1}, &part, 1);
  EXPECT_THROW(log.FlushBuffers(), Exception);
  EXPECT_EQ(log.Count(), 1);
}

} // namespace
