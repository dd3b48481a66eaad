// File page maps: reading a file's map chain, growing and shrinking it, and
// the data pages that hold a byte range.
#include "db/container/ESFCFileMaps.h"

#include <algorithm>

#include "db/container/ESFCBytes.h"
#include "platform/rtl/Exceptions.h"

namespace {
int64_t CeilDivide(int64_t a, int64_t b) { return (a + b - 1) / b; }
// The maps of the files in use: a table's few files, read and written over
// and over. Files read once gain nothing from staying, and a cache emptied
// when full keeps its memory in use rather than taking new memory.
constexpr int kMaxCachedFiles = 256;
} // namespace

TUserFilePageMapManager::TUserFilePageMapManager(TPageFileManager& pageFile, TFreeSpaceManager& freeSpace)
    : FPageFile(pageFile), FFreeSpace(freeSpace), FPerMap(pageFile.DataSize() / 4) {}

void TUserFilePageMapManager::Forget(int32_t firstMapPageNo) {
  int i = FCache.IndexOf(firstMapPageNo);
  if (i < 0) return;
  FSpare = FCache.TakeAt(i);
  if (FSpare->DataPages.Count() > (1 << 18)) FSpare.reset(); // a huge file's, let go
}

void TUserFilePageMapManager::GetMaps(const TDIREntry& entry, TIntegerArray*& mapPages, TIntegerArray*& dataPages) {
  if (entry.FirstMapPageNo == -1)
    throw Exception("TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo");
  TMaps* maps = FCache.Find(entry.FirstMapPageNo);
  if (!maps) {
    if (FCache.Count() > kMaxCachedFiles) FCache.Clear();
    auto fresh = std::make_unique<TMaps>();
    // A size that needs more pages than the container has is damage: never
    // follow it (nor let a negative 64-bit size pass as none).
    if (entry.Size > uint64_t(FPageFile.PageCount()) * uint64_t(FPageFile.DataSize()))
      throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
    int64_t pageCount = CeilDivide(static_cast<int64_t>(entry.Size), FPageFile.DataSize());
    fresh->MapPages.Add(entry.FirstMapPageNo);
    if (pageCount > 0) {
      TESFCPage& page = FPageFile.FitPage(FPage);
      int32_t pageNo = entry.FirstMapPageNo;
      for (;;) {
        // Map pages are never enciphered: they are read where they lie.
        const uint8_t* data = nullptr;
        bool ok = FPageFile.ViewPage(pageNo, page, data);
        if (ok && page.Encryption != 0) {
          ok = FPageFile.ReadPage(page, pageNo, -1, std::string(), false);
          data = page.Data.data();
        }
        if (!ok || page.Kind != pkFileMap)
          throw EReadError("TUserFilePageMapManager.GetMaps - Error on reading map page.");
        for (int k = 0; k < FPerMap && fresh->DataPages.Count() < pageCount; ++k)
          fresh->DataPages.Add(esfc::GetI32(data + 4 * k));
        if (fresh->DataPages.Count() >= pageCount) break;
        if (page.Link == -1 || fresh->MapPages.Count() > FPageFile.PageCount())
          throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
        pageNo = page.Link;
        fresh->MapPages.Add(pageNo);
      }
    }
    maps = FCache.Add(entry.FirstMapPageNo, std::move(fresh));
  }
  if (maps->MapPages.Count() == 0 || maps->MapPages[0] != entry.FirstMapPageNo)
    throw Exception("TUserFilePageMapManager.GetMaps - UFPMMap.Items[0] <> FirstMapPageNo");
  mapPages = &maps->MapPages;
  dataPages = &maps->DataPages;
}

void TUserFilePageMapManager::Remember(int32_t firstMapPageNo, const std::vector<int32_t>& mapPages,
                                       const std::vector<int32_t>& dataPages) {
  Forget(firstMapPageNo);
  if (FCache.Count() > kMaxCachedFiles) FCache.Clear();
  // A file rewritten moves its map to fresh pages on every write: the lists
  // it was cached under before are used again.
  std::unique_ptr<TMaps> maps = FSpare ? std::move(FSpare) : std::make_unique<TMaps>();
  maps->MapPages.Assign(mapPages);
  maps->DataPages.Assign(dataPages);
  FCache.Add(firstMapPageNo, std::move(maps));
}

int TUserFilePageMapManager::DataPageCount(const TDIREntry& entry) {
  if (entry.FirstMapPageNo == -1) return 0;
  TIntegerArray *mapPages, *dataPages;
  GetMaps(entry, mapPages, dataPages);
  return dataPages->Count();
}

bool TUserFilePageMapManager::WriteMaps(const TIntegerArray& mapPages, const TIntegerArray& dataPages, int first,
                                        int count) {
  TESFCPage page = FPageFile.NewPage();
  for (int i = first; i < first + count; ++i) {
    page.Kind = pkFileMap;
    page.Encryption = 0;
    page.ChecksumKind = 0;
    page.Link = i + 1 < mapPages.Count() ? mapPages[i + 1] : -1;
    std::fill(page.Data.begin(), page.Data.end(), 0);
    for (int k = 0; k < FPerMap; ++k) {
      int d = i * FPerMap + k;
      if (d >= dataPages.Count()) break;
      esfc::PutI32(page.Data.data() + 4 * k, dataPages[d]);
    }
    if (!FPageFile.WritePage(page, mapPages[i], -1, std::string())) {
      FLastError = FPageFile.LastError();
      return false;
    }
  }
  return true;
}

bool TUserFilePageMapManager::AppendPages(TDIREntry& entry, int count, bool zeroFill) {
  if (count <= 0) throw Exception("TUserFilePageMapManager.AppendPages - PageCount <= 0.");
  FLastError = 0;
  // Work on copies: the cache changes only once everything is on disk.
  TIntegerArray mapPages, dataPages;
  bool hadMap = entry.FirstMapPageNo != -1;
  if (hadMap) {
    TIntegerArray *m, *d;
    GetMaps(entry, m, d);
    mapPages.Assign(m->ToVector());
    dataPages.Assign(d->ToVector());
  }
  TIntegerArray taken; // every page got in this call, to give back on failure
  auto giveBack = [&] {
    try {
      FFreeSpace.FreePages(taken);
    } catch (const Exception&) {
      // Leaving them used loses space, never data.
    }
  };
  TIntegerArray got;
  int writeFrom;
  int64_t total = int64_t(dataPages.Count()) + count;
  int mapNeed = static_cast<int>(CeilDivide(total, FPerMap)) - mapPages.Count();
  if (mapNeed > 0) {
    int nearPage = hadMap ? mapPages.Last() + 1 : 1;
    if (!FFreeSpace.GetPages(mapNeed, nearPage, false, got)) {
      FLastError = esfcNoSpace;
      return false;
    }
    for (int i = 0; i < got.Count(); ++i) {
      mapPages.Add(got[i]);
      taken.Add(got[i]);
    }
  }
  writeFrom = hadMap ? std::max(0, mapPages.Count() - std::max(mapNeed, 0) - 1) : 0;
  int nearData = dataPages.Count() == 0 ? 1 : dataPages.Last() + 1;
  if (!FFreeSpace.GetPages(count, nearData, total > FPageFile.ExtentPages(), got)) {
    FLastError = esfcNoSpace;
    giveBack();
    return false;
  }
  for (int i = 0; i < got.Count(); ++i) {
    dataPages.Add(got[i]);
    taken.Add(got[i]);
  }
  if (zeroFill) {
    // New pages may have been another file's: their old contents must not
    // show through the gaps of this one.
    TESFCPage page = FPageFile.NewPage();
    for (int i = 0; i < got.Count(); ++i) {
      page.Kind = pkFileData;
      page.Encryption = 0;
      page.ChecksumKind = 0;
      page.Link = -1;
      std::fill(page.Data.begin(), page.Data.end(), 0);
      if (!FPageFile.WritePage(page, got[i], -1, std::string())) {
        FLastError = FPageFile.LastError();
        giveBack();
        return false;
      }
    }
  }
  if (!WriteMaps(mapPages, dataPages, writeFrom, mapPages.Count() - writeFrom)) {
    // The map pages written so far may already link to the new ones: keep
    // those used rather than risk handing them out twice.
    return false;
  }
  if (hadMap) Forget(entry.FirstMapPageNo);
  entry.FirstMapPageNo = mapPages[0];
  Remember(entry.FirstMapPageNo, mapPages.ToVector(), dataPages.ToVector());
  return true;
}

void TUserFilePageMapManager::DeletePagesFromEOF(TDIREntry& entry, int count, TIntegerArray& released) {
  if (entry.FirstMapPageNo == -1) throw Exception("TUserFilePageMapManager.DeletePagesFromEOF - File map not exists.");
  TIntegerArray *m, *d;
  GetMaps(entry, m, d);
  count = std::min(count, d->Count());
  int keepData = d->Count() - count;
  int keepMaps = static_cast<int>(CeilDivide(keepData, FPerMap));
  std::vector<int32_t> maps = m->ToVector(), data = d->ToVector();
  for (int i = keepData; i < int(data.size()); ++i) released.Add(data[size_t(i)]);
  for (int i = keepMaps; i < int(maps.size()); ++i) released.Add(maps[size_t(i)]);
  if (keepMaps == 0) {
    Forget(entry.FirstMapPageNo);
    entry.FirstMapPageNo = -1;
    return;
  }
  // The map pages kept are not rewritten: their entries past the new end and
  // the last one's link are not significant (readers stop after the pages
  // the size needs, and growing rewrites the last map page). So until the
  // caller has written the entry, the old size still reads correctly.
  maps.resize(size_t(keepMaps));
  data.resize(size_t(keepData));
  m->Assign(maps);
  d->Assign(data);
}

bool TUserFilePageMapManager::SetMapSize(TDIREntry& entry, bool zeroFill, int64_t newSize, TIntegerArray& released) {
  FLastError = 0;
  int64_t need = CeilDivide(newSize, FPageFile.DataSize());
  if (need > INT32_MAX) {
    FLastError = esfcNoSpace;
    return false;
  }
  if (entry.FirstMapPageNo == -1) return newSize == 0 || AppendPages(entry, static_cast<int>(need), zeroFill);
  int have = DataPageCount(entry);
  if (need < have) {
    DeletePagesFromEOF(entry, have - static_cast<int>(need), released);
    return true;
  }
  if (need > have) return AppendPages(entry, static_cast<int>(need) - have, zeroFill);
  return true;
}

bool TUserFilePageMapManager::GetPagesForRange(TDIREntry& entry, bool allocate, int64_t offset, int64_t count,
                                               std::vector<int32_t>& pages) {
  pages.clear();
  int64_t end = offset + count;
  if (allocate && (entry.FirstMapPageNo == -1 || static_cast<int64_t>(entry.Size) < end)) {
    int64_t need = CeilDivide(end, FPageFile.DataSize());
    int have = DataPageCount(entry);
    if (need > have) {
      TIntegerArray released;
      if (!SetMapSize(entry, true, end, released)) return false;
    }
  }
  if (entry.FirstMapPageNo == -1) return true;
  TIntegerArray *m, *d;
  GetMaps(entry, m, d);
  int64_t from = offset / FPageFile.DataSize(), to = end / FPageFile.DataSize();
  for (int64_t i = from; i <= to && i < d->Count(); ++i) pages.push_back((*d)[static_cast<int>(i)]);
  return true;
}
