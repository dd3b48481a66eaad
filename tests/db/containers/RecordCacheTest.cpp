#include <gtest/gtest.h>

#include "FakeStorage.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST(TdbRecordsArray, BigPagesServeRecordsAndHitWithoutReading) {
  FakeSystem sys;
  FakeTable table(2500);
  TdbRecordsArray cache(table, false, sys.Source());
  EXPECT_TRUE(cache.BigPages());
  EXPECT_EQ(cache.SlotCount(), 50);
  EXPECT_EQ(cache.RecordsPerPage(), 1000);
  for (int32_t recNo : {0, 999, 1000, 1500, 2499}) EXPECT_EQ(RecNoAt(cache.GetRecordPtr(recNo)), recNo);
  const int reads = table.File.Reads;
  EXPECT_EQ(reads, 3); // pages 2 (the current one), 0 and 1
  for (int32_t recNo : {5, 1999, 2400}) EXPECT_EQ(RecNoAt(cache.GetRecordPtr(recNo)), recNo);
  EXPECT_EQ(table.File.Reads, reads);
  EXPECT_EQ(table.Opens, table.Closes); // files closed again after every read
  EXPECT_THROW(cache.GetRecordPtr(2500), Exception);
  EXPECT_EQ(MessageOf([&] { cache.GetRecordPtr(-1); }), "TRecordsPage.GetRecordPtr - Cannot find record");
}

TEST(TdbRecordsArray, ModeFromTableSizeAndFreeMemory) {
  struct {
    int32_t Records;
    uint64_t Avail;
    bool Force;
    int32_t PerPageSetting;
    bool Big;
    int32_t Slots, PerPage;
  } cases[] = {
      {100, 2400, false, 1000, true, 50, 1000},       // fits: 2400 / 3 / 8 = 100 records
      {101, 2400, false, 1000, false, 25, 1},         // one record too many
      {10, uint64_t(1) << 30, true, 1000, false, 25, 1},
      {100, 24000, false, -1, true, 50, 334},         // pages sized from memory: 1000 / 3 + 1
      {0, 0, false, 1000, true, 50, 1000},
  };
  for (const auto& c : cases) {
    FakeSystem sys;
    sys.Avail = c.Avail;
    FakeTable table(c.Records, c.PerPageSetting);
    TdbRecordsArray cache(table, c.Force, sys.Source());
    EXPECT_EQ(cache.BigPages(), c.Big) << c.Records << " / " << c.Avail;
    EXPECT_EQ(cache.SlotCount(), c.Slots) << c.Records;
    EXPECT_EQ(cache.RecordsPerPage(), c.PerPage) << c.Records;
  }
}

TEST(TdbRecordsArray, TableLargerThanTheCacheFallsBackToSingleRecords) {
  FakeSystem sys;
  FakeTable fits(500, 10);
  TdbRecordsArray a(fits, false, sys.Source());
  EXPECT_EQ(RecNoAt(a.GetRecordPtr(7)), 7);
  EXPECT_TRUE(a.BigPages());
  FakeTable larger(501, 10);
  TdbRecordsArray b(larger, false, sys.Source());
  EXPECT_EQ(RecNoAt(b.GetRecordPtr(7)), 7);
  EXPECT_FALSE(b.BigPages());
  EXPECT_EQ(b.RecordsPerPage(), 1);
}

// Single-record mode: 25 slots; the current one holds the last record.
class SmallCache : public ::testing::Test {
protected:
  FakeSystem Sys;
  FakeTable Table{100};
  TdbRecordsArray Cache{Table, true, Sys.Source()};

  // Fills the 24 free slots with records 0..23, record k at the given tick.
  template <typename TickOf>
  void Fill(TickOf tickOf) {
    for (int32_t k = 0; k < 24; ++k) {
      Sys.Now = tickOf(k);
      Cache.GetRecordPtr(k);
    }
    ASSERT_EQ(Cache.CachedPageCount(), 25);
  }
};

TEST_F(SmallCache, EvictsTheLeastRecentlyUsedIdlePage) {
  Fill([](int32_t k) { return uint32_t(1000 + (k == 5 ? 0 : 200 + k * 10)); }); // record 5 oldest
  Sys.Now = 10000;
  EXPECT_EQ(RecNoAt(Cache.GetRecordPtr(60)), 60);
  EXPECT_EQ(Cache.SlotOfPage(5), -1);
  EXPECT_GE(Cache.SlotOfPage(0), 0);
  EXPECT_EQ(Cache.CachedPageCount(), 25);
}

TEST_F(SmallCache, PagesUsedInTheLast100MsDoNotCompete) {
  // All pages used within 100 ms: the first free-to-use slot in order goes,
  // though record 23 was used earlier.
  Fill([](int32_t k) { return uint32_t(5000 + (23 - k)); });
  Sys.Now = 5050;
  Cache.GetRecordPtr(60);
  EXPECT_EQ(Cache.SlotOfPage(0), -1);
  EXPECT_GE(Cache.SlotOfPage(23), 0);
  // Now record 10 has been idle for over 100 ms and is the oldest: it goes.
  Sys.Now = 6000;
  for (int32_t k = 1; k < 24; ++k)
    if (k != 10) Cache.GetRecordPtr(k);
  Sys.Now = 6050;
  Cache.GetRecordPtr(61);
  EXPECT_EQ(Cache.SlotOfPage(10), -1);
  EXPECT_GE(Cache.SlotOfPage(60), 0);
}

TEST_F(SmallCache, LockedPagesAreNeverReused) {
  Fill([](int32_t k) { return uint32_t(1000 + k); });
  for (int32_t k = 0; k < 24; ++k) Cache.LockRecordPage(k);
  Sys.Now = 90000;
  EXPECT_EQ(MessageOf([&] { Cache.GetRecordPtr(60); }), "TdbRecordsArray.GetPageToUse - There are no free pages.");
  for (int32_t k = 0; k < 24; ++k) EXPECT_EQ(RecNoAt(Cache.GetRecordPtr(k)), k); // still cached
  Cache.UnlockRecordPage(7);
  EXPECT_EQ(RecNoAt(Cache.GetRecordPtr(60)), 60);
  EXPECT_EQ(Cache.SlotOfPage(7), -1);
  EXPECT_EQ(MessageOf([&] { Cache.UnlockRecordPage(7); }),
            "TdbRecordsArray.UnlockRecordPage - Page is already unloaded.");
}

TEST_F(SmallCache, ReusedPageThatWasNeverReadLeavesTheIndex) {
  // The last record's page is loaded as the current page but never read
  // through; once another page is current and this one is reused, asking for
  // its record must load it again, not hand out the reusing page.
  Fill([](int32_t k) { return uint32_t(1000 + k * 200); });
  Sys.Now = 7000;
  Table.Append(Cache);
  Sys.Now = 20000;
  EXPECT_EQ(RecNoAt(Cache.GetRecordPtr(60)), 60);
  EXPECT_EQ(RecNoAt(Cache.GetRecordPtr(99)), 99);
  EXPECT_EQ(RecNoAt(Cache.GetRecordPtr(60)), 60);
}

TEST(TdbRecordsArray, ReuseInBigPagesSwitchesToSingleRecordsUnlessLocked) {
  FakeSystem sys;
  FakeTable table(0, 2); // 50 slots of 2 records
  TdbRecordsArray cache(table, false, sys.Source());
  for (int32_t i = 0; i < 100; ++i) table.Append(cache);
  cache.LockRecordPage(0);
  sys.Now += 1000;
  table.Append(cache); // page 50: a used page has to go
  EXPECT_TRUE(cache.NeedsReview());
  table.Append(cache); // a page is locked: nothing changes
  EXPECT_TRUE(cache.BigPages());
  cache.UnlockRecordPage(0);
  table.Append(cache);
  EXPECT_FALSE(cache.BigPages());
  EXPECT_EQ(cache.RecordsPerPage(), 1);
  for (int32_t recNo : {0, 55, 101, 102}) EXPECT_EQ(RecNoAt(cache.GetRecordPtr(recNo)), recNo);
}

TEST(TdbRecordsArray, AppendAndDeleteMoveTheLastRecord) {
  FakeSystem sys;
  FakeTable table(0, 4);
  TdbRecordsArray cache(table, false, sys.Source());
  for (int32_t i = 0; i < 10; ++i) {
    const int32_t rec[2] = {i, 7};
    cache.AppendRecord(rec);
    table.Count++;
  }
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(RecNoAt(cache.GetRecordPtr(i)), i);
  // Delete record 2: record 9 moves into its place.
  table.Count--;
  cache.DeleteRecord(2);
  EXPECT_EQ(RecNoAt(cache.GetRecordPtr(2)), 9);
  // Delete the last record (8): page 2 becomes empty and page 1 current.
  table.Count--;
  cache.DeleteRecord(8);
  EXPECT_EQ(cache.SlotOfPage(2), -1);
  EXPECT_EQ(cache.CurrentSlot(), cache.SlotOfPage(1));
  const int32_t rec[2] = {42, 7};
  EXPECT_EQ(RecNoAt(cache.AppendRecord(rec)), 42);
  table.Count++;
  EXPECT_EQ(RecNoAt(cache.GetRecordPtr(8)), 42);
}

TEST(TdbRecordsArray, DeletingTheOnlyRecordLeavesPageZeroCurrentAndEmpty) {
  FakeSystem sys;
  FakeTable table(1);
  TdbRecordsArray cache(table, false, sys.Source());
  EXPECT_EQ(RecNoAt(cache.GetRecordPtr(0)), 0);
  table.Count = 0;
  cache.DeleteRecord(0);
  ASSERT_GE(cache.CurrentSlot(), 0);
  EXPECT_EQ(cache.CurrentSlot(), cache.SlotOfPage(0));
  EXPECT_EQ(cache.Page(cache.CurrentSlot())->RecordCount, 0);
  EXPECT_EQ(MessageOf([&] { cache.DeleteRecord(0); }), "TRecordsPage.DeleteLastRecord - Page is already empty.");
}

TEST(TdbRecordsArray, ShortOrFailedReadsRaiseAndServeNothingStale) {
  struct {
    const char* Name;
    int FailAt, ShortAt;
    bool Truncate;
  } cases[] = {{"failed read", 2, -1, false}, {"short read", -1, 2, false}, {"file too short", -1, -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeSystem sys;
    FakeTable table(30, 10);
    TdbRecordsArray cache(table, false, sys.Source());
    EXPECT_EQ(RecNoAt(cache.GetRecordPtr(25)), 25); // first read: the current page
    table.File.FailReadAt = c.FailAt;
    table.File.ShortReadAt = c.ShortAt;
    const auto saved = table.File.Data;
    if (c.Truncate) table.File.Data.resize(FakeTable::kHeader + 8 * 5);
    EXPECT_THROW(cache.GetRecordPtr(5), EReadError);
    EXPECT_EQ(cache.SlotOfPage(0), -1);
    EXPECT_EQ(table.Opens, table.Closes);
    // Once the file reads again, the records come from the file, not from
    // what the page held before.
    table.File.FailReadAt = table.File.ShortReadAt = -1;
    table.File.Data = saved;
    table.Put(5, 2);
    EXPECT_EQ(VersionAt(cache.GetRecordPtr(5)), 2);
  }
}

TEST(TdbRecordsArray, PagesLoadTheNewestLoggedVersion) {
  FakeSystem sys;
  FakeTable table(30, 10);
  TdbBufferLogArray log(&table.File, nullptr, 0, FakeTable::kHeader, 0, sys.Source());
  table.Log = &log;
  const int32_t v2[2] = {12, 2}, v3[2] = {12, 3}, other[2] = {14, 9};
  log.AddLogEntry(12, v2, 8);
  log.AddLogEntry(14, other, 8);
  log.AddLogEntry(12, v3, 8);
  TdbRecordsArray cache(table, false, sys.Source());
  EXPECT_EQ(VersionAt(cache.GetRecordPtr(12)), 3);
  EXPECT_EQ(VersionAt(cache.GetRecordPtr(14)), 9);
  EXPECT_EQ(VersionAt(cache.GetRecordPtr(13)), 1);
  EXPECT_EQ(VersionAt(cache.GetRecordPtr(19)), 1);
}

TEST(TRecordsPage, BoundsAndErrors) {
  FakeSystem sys;
  FakeTable table(30);
  const TdbSystemSource source = sys.Source();
  TRecordsPage page(3, table, source);
  page.ResetPage(1);
  EXPECT_EQ(page.FirstRecNo, 3);
  page.AppendRecord(nullptr);
  page.AppendRecord(nullptr);
  page.AppendRecord(nullptr);
  EXPECT_EQ(MessageOf([&] { page.AppendRecord(nullptr); }), "TRecordsPage.AppendRecord - Page overflow.");
  uint8_t dest[32];
  EXPECT_EQ(MessageOf([&] { page.CopyRecords(2, dest, 1); }),
            "TRecordsPage.CopyRecords - StartRecNo is not in this page.");
  EXPECT_EQ(MessageOf([&] { page.CopyRecords(4, dest, 3); }),
            "TRecordsPage.CopyRecords - Copy more records than available.");
  EXPECT_EQ(MessageOf([&] { page.ReadRecords(0, 4); }), "TRecordsPage.ReadRecords - Cannot read so many records.");
  page.LoadPage(10, 30); // past the end: no records
  EXPECT_EQ(page.RecordCount, 0);
  page.LoadPage(2, 30);
  EXPECT_EQ(page.RecordCount, 3);
  EXPECT_EQ(RecNoAt(page.GetRecordPtr(7)), 7);
}

} // namespace
