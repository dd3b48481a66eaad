// The record cache of one table: pages of fixed-size records read from the
// record file (with the write log's newer versions laid over them). Big-page
// mode holds 50 pages of many records; single-record mode 25 pages of one,
// for tables too large for a third of the free memory or that outgrew it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/containers/IntArrays.h"
#include "db/containers/StorageFile.h"
#include "db/containers/SystemSource.h"

class TdbBufferLogArray;

// What the cache needs of its table's storage manager.
class TdbRecordCacheHost {
public:
  virtual ~TdbRecordCacheHost() = default;
  virtual int32_t RecordSize() const = 0;
  virtual int32_t RecordCount() const = 0;
  // Records per page in big-page mode; -1 sizes pages from the free memory.
  virtual int32_t RecordsPerPageSetting() const { return 1000; }
  virtual TdbStorageFile* RecordFile() = 0;
  // Offset of record 0 in the record file.
  virtual int64_t RecordFileHeaderSize() const = 0;
  virtual const TdbBufferLogArray* WriteLog() const { return nullptr; }
  // Opens the table's files for one read when they are closed; gives whether
  // it opened them, so that CloseFilesAfterRead follows.
  virtual bool OpenFilesForRead() { return false; }
  virtual void CloseFilesAfterRead() {}
  // Deciphers one record read from the file in place (encrypted tables).
  virtual void DecryptRecord(uint8_t* record) {}
};

class TRecordsPage {
public:
  TRecordsPage(int32_t maxRecords, TdbRecordCacheHost& manager, const TdbSystemSource& system);

  void SetMaxRecordCount(int32_t n);
  void Touch();
  bool Contains(int32_t recNo) const { return recNo >= FirstRecNo && recNo < FirstRecNo + RecordCount; }
  uint8_t* GetRecordPtr(int32_t recNo);
  // Makes room for one more record and copies record into it when given.
  uint8_t* AppendRecord(const void* record);
  void CopyRecords(int32_t startRecNo, void* dest, int32_t n) const;
  void DeleteLastRecord();
  // Reads n records from first on; a failed or short read raises and leaves
  // the page holding no records.
  void ReadRecords(int32_t first, int32_t n);
  // Loads page pageNo of a table of recordCount records.
  void LoadPage(int32_t pageNo, int32_t recordCount);
  void ResetPage(int32_t pageNo);

  int32_t MaxRecords = 0;
  int32_t RecordSize = 0;
  int32_t FirstRecNo = 0;
  int32_t RecordCount = 0;
  int32_t PageNo = -1;
  int32_t AccessCount = 0;
  uint32_t LastAccess = 0;
  int32_t LockCount = 0;

private:
  std::vector<uint8_t> FData;
  TdbRecordCacheHost& FManager;
  const TdbSystemSource& FSystem;
};

class TdbRecordsArray {
public:
  TdbRecordsArray(TdbRecordCacheHost& manager, bool forceSmallPages,
                  TdbSystemSource system = TdbSystemSource::Default());
  TdbRecordsArray(const TdbRecordsArray&) = delete;
  TdbRecordsArray& operator=(const TdbRecordsArray&) = delete;

  // The address of the cached record; valid until another record is asked
  // for, unless its page is locked.
  uint8_t* GetRecordPtr(int32_t recNo);
  // Appends as record number RecordCount (the caller counts it afterwards).
  uint8_t* AppendRecord(const void* record);
  // Called after the record count was lowered by one: the old last record
  // moves over recNo.
  void DeleteRecord(int32_t recNo);
  void LockRecordPage(int32_t recNo);
  void UnlockRecordPage(int32_t recNo);

  bool BigPages() const { return FBigPages; }
  bool NeedsReview() const { return FNeedsReview; }
  int32_t SlotCount() const { return FSlotCount; }
  int32_t RecordsPerPage() const { return FRecordsPerPage; }
  int32_t CurrentSlot() const { return FCurrentSlot; }
  // The slot holding page pageNo, or -1.
  int32_t SlotOfPage(int32_t pageNo) const { return FPageIndex->ValueOf(pageNo); }
  int32_t CachedPageCount() const { return FPageIndex->Count(); }
  const TRecordsPage* Page(int32_t slot) const { return FPages[static_cast<size_t>(slot)].get(); }

private:
  void SetupCache();
  void ReconsiderCaching();
  int32_t GetPageToUse(int32_t pageNo);
  int32_t LoadIntoSlot(int32_t pageNo, int32_t recordCount);
  void EnsureCurrentPage(int32_t recordCount);
  void Unindex(int32_t slot);

  TdbRecordCacheHost& FManager;
  TdbSystemSource FSystem;
  std::vector<std::unique_ptr<TRecordsPage>> FPages;
  std::unique_ptr<TdbSortedIntArray> FPageIndex;
  int32_t FSlotCount = 0;
  int32_t FRecordsPerPage = 1;
  int32_t FCurrentSlot = -1;
  bool FBigPages = true;
  bool FNeedsReview = false;
  bool FForceSmallPages;
};
