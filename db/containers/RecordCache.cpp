// Pages of records, their loading, eviction and locking.
#include "db/containers/RecordCache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "db/containers/BufferLog.h"
#include "platform/rtl/Exceptions.h"

TRecordsPage::TRecordsPage(int32_t maxRecords, TdbRecordCacheHost& manager, const TdbSystemSource& system)
    : RecordSize(manager.RecordSize()), FManager(manager), FSystem(system) {
  SetMaxRecordCount(maxRecords);
}

void TRecordsPage::SetMaxRecordCount(int32_t n) {
  try {
    // RecordSize was set by the constructor's initializer before this runs and is not asked from
    // the manager again, so a page keeps the size it was built with. MaxRecords changes only once
    // the memory is there.
    FData.resize(static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(RecordSize));
  } catch (const std::bad_alloc&) {
    throw Exception("TRecordsPage.SetMaxRecordCount - Unable to realloc memory.");
  } catch (const std::length_error&) {
    throw Exception("TRecordsPage.SetMaxRecordCount - Unable to realloc memory.");
  }
  MaxRecords = n;
  RecordCount = std::min(RecordCount, n);
}

void TRecordsPage::Touch() {
  ++AccessCount;
  LastAccess = FSystem.TickCount();
}

uint8_t* TRecordsPage::GetRecordPtr(int32_t recNo) {
  if (!Contains(recNo)) throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  Touch();
  return FData.data() + size_t(recNo - FirstRecNo) * size_t(RecordSize);
}

uint8_t* TRecordsPage::AppendRecord(const void* record) {
  if (RecordCount >= MaxRecords) throw Exception("TRecordsPage.AppendRecord - Page overflow.");
  uint8_t* slot = FData.data() + size_t(RecordCount) * size_t(RecordSize);
  ++RecordCount;
  // Without a record the new slot keeps the bytes it had, which may be those of an earlier record;
  // the caller fills it through the returned pointer.
  if (record) std::memcpy(slot, record, size_t(RecordSize));
  Touch();
  return slot;
}

void TRecordsPage::CopyRecords(int32_t startRecNo, void* dest, int32_t n) const {
  if (!Contains(startRecNo)) throw Exception("TRecordsPage.CopyRecords - StartRecNo is not in this page.");
  if (int64_t(startRecNo) + n > int64_t(FirstRecNo) + RecordCount)
    throw Exception("TRecordsPage.CopyRecords - Copy more records than available.");
  // memmove, since TdbRecordsArray::DeleteRecord may copy from one place to another within the
  // same page.
  if (n > 0)
    std::memmove(dest, FData.data() + size_t(startRecNo - FirstRecNo) * size_t(RecordSize),
                 size_t(n) * size_t(RecordSize));
}

void TRecordsPage::DeleteLastRecord() {
  if (RecordCount <= 0) throw Exception("TRecordsPage.DeleteLastRecord - Page is already empty.");
  --RecordCount;
  Touch();
}

void TRecordsPage::ReadRecords(int32_t first, int32_t n) {
  if (n > MaxRecords) throw Exception("TRecordsPage.ReadRecords - Cannot read so many records.");
  FirstRecNo = first;
  RecordCount = 0; // nothing is served from this page until the read succeeds
  if (n <= 0) return;

  // The destructor closes the files on every way out of the method, exceptions included, but only
  // if this call opened them.
  struct FileAccess {
    TdbRecordCacheHost& Manager;
    bool Opened;
    ~FileAccess() {
      if (Opened) Manager.CloseFilesAfterRead();
    }
  } access{FManager, FManager.OpenFilesForRead()};

  const TdbBufferLogArray* log = FManager.WriteLog();
  TdbStorageFile* file = FManager.RecordFile();
  const size_t size = size_t(RecordSize);
  // Consecutive records that the log does not hold are read in one call.
  int32_t i = 0;
  // With records 0 to 4 wanted and record 2 in the log, records 0 and 1 come from the file in one
  // read, record 2 from the log, and records 3 and 4 in a second read.
  while (i < n) {
    const uint8_t* logged = log ? log->FindRecord(first + i) : nullptr;
    if (logged) {
      std::memcpy(FData.data() + size_t(i) * size, logged, size);
      ++i;
      continue;
    }
    int32_t run = 1;
    while (i + run < n && !(log && log->FindRecord(first + i + run))) ++run;
    const int64_t bytes = int64_t(run) * RecordSize;
    const int64_t offset = int64_t(first + i) * RecordSize + FManager.RecordFileHeaderSize();
    const int64_t got = file ? file->ReadAt(offset, FData.data() + size_t(i) * size, bytes) : -1;
    if (got != bytes)
      throw EReadError("TRecordsPage.ReadRecords - error reading records from record file, record = " +
                       std::to_string(first + i) + ", read = " + std::to_string(got) + ", expected = " +
                       std::to_string(bytes));
    // Only records read from the file are deciphered; those copied from the log are used as the
    // log gives them.
    for (int32_t k = i; k < i + run; ++k) FManager.DecryptRecord(FData.data() + size_t(k) * size);
    i += run;
  }
  RecordCount = n;
}

void TRecordsPage::LoadPage(int32_t pageNo, int32_t recordCount) {
  PageNo = pageNo;
  AccessCount = 0;
  const int64_t first = int64_t(pageNo) * MaxRecords;
  // Page 2 with 1000 records a page in a table of 2500 starts at record 2000 and gets 500 records.
  // A page past the end gets 0 and reads nothing.
  ReadRecords(static_cast<int32_t>(first),
              static_cast<int32_t>(std::clamp<int64_t>(recordCount - first, 0, MaxRecords)));
}

void TRecordsPage::ResetPage(int32_t pageNo) {
  PageNo = pageNo;
  AccessCount = 0;
  LastAccess = FSystem.TickCount();
  FirstRecNo = pageNo < 0 ? 0 : pageNo * MaxRecords;
  RecordCount = 0;
}

TdbRecordsArray::TdbRecordsArray(TdbRecordCacheHost& manager, bool forceSmallPages, TdbSystemSource system)
    : FManager(manager), FSystem(std::move(system)), FForceSmallPages(forceSmallPages) {
  SetupCache();
}

void TdbRecordsArray::SetupCache() {
  const uint64_t recordSize = uint64_t(std::max(FManager.RecordSize(), 1));
  const uint64_t fit = FSystem.AvailPhys() / 3 / recordSize;
  // FBigPages is cleared here but not set again, so a cache that went to single-record mode stays
  // in it.
  if (uint64_t(std::max(FManager.RecordCount(), 0)) > fit || FForceSmallPages) FBigPages = false;
  if (FBigPages) {
    const int64_t largest = std::numeric_limits<int32_t>::max() / int64_t(recordSize);
    const int32_t setting = FManager.RecordsPerPageSetting();
    const int64_t perPage = setting == -1 ? int64_t(fit / 3 + 1) : (setting > 0 ? setting : 1000);
    // Keeps the bytes of one page within 32 bits. A setting of 0, or a negative one other than -1,
    // has become 1000 by now.
    FRecordsPerPage = static_cast<int32_t>(std::min(perPage, largest));
    FSlotCount = 50;
  } else {
    FRecordsPerPage = 1;
    FSlotCount = 25;
  }
  FPages.clear();
  FPages.resize(size_t(FSlotCount));
  FPageIndex = std::make_unique<TdbSortedIntArray>();
  FCurrentSlot = -1;
  FNeedsReview = false;
}

void TdbRecordsArray::ReconsiderCaching() {
  if (!FNeedsReview || !FBigPages) return;
  // SetupCache throws away the pages together with their lock counts, so one locked page puts the
  // switch off until a later call.
  for (const auto& page : FPages)
    if (page && page->LockCount > 0) return;
  FBigPages = false;
  SetupCache();
}

void TdbRecordsArray::Unindex(int32_t slot) {
  TRecordsPage& page = *FPages[size_t(slot)];
  if (page.PageNo < 0) return;
  const int32_t at = FPageIndex->IndexOf(page.PageNo);
  if (at >= 0 && FPageIndex->Value(at) == slot) FPageIndex->DeleteAt(at);
}

int32_t TdbRecordsArray::GetPageToUse(int32_t pageNo) {
  // A page number cached already (an empty page past the end, say) gives up
  // its slot first, so that the index never names two slots for one page.
  const int32_t stale = FPageIndex->ValueOf(pageNo);
  if (stale >= 0 && stale != FCurrentSlot) {
    Unindex(stale);
    FPages[size_t(stale)]->ResetPage(-1);
  }

  int32_t chosen = -1;
  for (int32_t slot = 0; slot < FSlotCount && chosen < 0; ++slot) {
    if (slot == FCurrentSlot) continue;
    auto& page = FPages[size_t(slot)];
    if (!page) {
      page = std::make_unique<TRecordsPage>(FRecordsPerPage, FManager, FSystem);
      page->ResetPage(-1);
      chosen = slot;
    } else if (page->LockCount <= 0 && page->PageNo == -1) {
      chosen = slot;
    }
  }
  if (chosen < 0) {
    // The least recently used unlocked page; after the first candidate a page
    // must have been idle for more than 100 ms to compete.
    const uint32_t now = FSystem.TickCount();
    uint32_t chosenIdle = 0;
    for (int32_t slot = 0; slot < FSlotCount; ++slot) {
      if (slot == FCurrentSlot) continue;
      const TRecordsPage& page = *FPages[size_t(slot)];
      if (page.LockCount > 0) continue;
      // The unsigned subtraction stays right when the tick count wraps: now 0x10 and a last access
      // at 0xFFFFFFF0 give 32 ms.
      const uint32_t idle = now - page.LastAccess;
      if (chosen < 0 || (idle > 100 && idle > chosenIdle)) {
        chosen = slot;
        chosenIdle = idle;
      }
    }
  }
  if (chosen < 0) throw Exception("TdbRecordsArray.GetPageToUse - There are no free pages.");

  TRecordsPage& page = *FPages[size_t(chosen)];
  // A page that held a page number always leaves the index (even one never
  // read since loading), else the index would point at the wrong records.
  if (page.PageNo >= 0) {
    Unindex(chosen);
    // Giving up a page that was in use shows that the records in demand do not fit the cache, so
    // the next ReconsiderCaching may change to single-record mode.
    if (page.AccessCount > 0) FNeedsReview = true;
  }
  FPageIndex->Add(pageNo, chosen);
  page.ResetPage(pageNo);
  return chosen;
}

int32_t TdbRecordsArray::LoadIntoSlot(int32_t pageNo, int32_t recordCount) {
  const int32_t slot = GetPageToUse(pageNo);
  try {
    FPages[size_t(slot)]->LoadPage(pageNo, recordCount);
  } catch (...) {
    // Takes back the index entry GetPageToUse made before the read; otherwise later lookups would
    // find this page and see it empty.
    Unindex(slot);
    FPages[size_t(slot)]->ResetPage(-1);
    throw;
  }
  return slot;
}

void TdbRecordsArray::EnsureCurrentPage(int32_t recordCount) {
  if (FCurrentSlot != -1) return;
  if (int64_t(FSlotCount) * FRecordsPerPage < recordCount) {
    FNeedsReview = true;
    ReconsiderCaching();
  }
  const int32_t last = recordCount > 0 ? (recordCount - 1) / FRecordsPerPage : 0;
  const int32_t cached = FPageIndex->ValueOf(last);
  if (cached >= 0) {
    FCurrentSlot = cached;
  } else if (recordCount > 0) {
    FCurrentSlot = LoadIntoSlot(last, recordCount);
  } else {
    FCurrentSlot = GetPageToUse(last);
  }
}

uint8_t* TdbRecordsArray::GetRecordPtr(int32_t recNo) {
  const int32_t count = FManager.RecordCount();
  // This must come before the page number is worked out: it may rebuild the cache with one record
  // a page, which changes FRecordsPerPage.
  EnsureCurrentPage(count);
  if (recNo < 0) throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  const int32_t pageNo = recNo / FRecordsPerPage;
  int32_t slot;
  if (FPageIndex->Count() == 1 && FPageIndex->Key(0) == pageNo)
    slot = FPageIndex->Value(0);
  else
    slot = FPageIndex->ValueOf(pageNo);
  // A record number past the end loads an empty page, and the page's own GetRecordPtr then raises.
  if (slot < 0) slot = LoadIntoSlot(pageNo, count);
  return FPages[size_t(slot)]->GetRecordPtr(recNo);
}

uint8_t* TdbRecordsArray::AppendRecord(const void* record) {
  ReconsiderCaching();
  EnsureCurrentPage(FManager.RecordCount());
  TRecordsPage* current = FPages[size_t(FCurrentSlot)].get();
  if (current->RecordCount >= current->MaxRecords) {
    // FCurrentSlot still names the full page during the call, which keeps that page from being
    // chosen. The next page needs no read, as the table has no records in it yet.
    FCurrentSlot = GetPageToUse(current->PageNo + 1);
    current = FPages[size_t(FCurrentSlot)].get();
  }
  return current->AppendRecord(record);
}

void TdbRecordsArray::DeleteRecord(int32_t recNo) {
  const int32_t lastRecNo = FManager.RecordCount(); // the old last record
  // The count was lowered before the call: a table that had 5 records reports 4, which is the
  // number of the old last record, and 4 + 1 is the count that loads its page in full.
  EnsureCurrentPage(lastRecNo + 1);
  TRecordsPage* current = FPages[size_t(FCurrentSlot)].get();
  if (recNo != lastRecNo) {
    const int32_t slot = recNo < 0 ? -1 : FPageIndex->ValueOf(recNo / FRecordsPerPage);
    if (slot >= 0 && FPages[size_t(slot)]->Contains(recNo))
      current->CopyRecords(lastRecNo, FPages[size_t(slot)]->GetRecordPtr(recNo), 1);
  }
  current->DeleteLastRecord();
  // Page 0 stays the current page even when it is empty, ready for the next append.
  if (current->RecordCount == 0 && current->PageNo > 0) {
    const int32_t previous = current->PageNo - 1;
    Unindex(FCurrentSlot);
    current->ResetPage(-1);
    FCurrentSlot = -1; // the emptied slot may take the previous page
    const int32_t cached = FPageIndex->ValueOf(previous);
    FCurrentSlot = cached >= 0 ? cached : LoadIntoSlot(previous, lastRecNo);
  }
}

void TdbRecordsArray::LockRecordPage(int32_t recNo) {
  // Brings the page into the cache if it is not there, so that the lookup below finds its slot.
  GetRecordPtr(recNo);
  const int32_t slot = FPageIndex->ValueOf(recNo / FRecordsPerPage);
  if (slot < 0) throw Exception("TdbRecordsArray.LockRecordPage - Page is already unloaded.");
  ++FPages[size_t(slot)]->LockCount;
}

void TdbRecordsArray::UnlockRecordPage(int32_t recNo) {
  const int32_t slot = recNo < 0 ? -1 : FPageIndex->ValueOf(recNo / FRecordsPerPage);
  if (slot < 0) throw Exception("TdbRecordsArray.UnlockRecordPage - Page is already unloaded.");
  TRecordsPage& page = *FPages[size_t(slot)];
  if (page.LockCount > 0) --page.LockCount;
}
