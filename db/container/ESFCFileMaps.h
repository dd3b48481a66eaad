// File page maps of the container: each file's data pages, in file order, are
// listed in a chain of map pages starting at its entry's FirstMapPageNo.
// Recently used maps are cached.
#pragma once

#include <cstdint>
#include <vector>

#include "db/container/ESFCArrays.h"
#include "db/container/ESFCDirectory.h"
#include "db/container/ESFCFreeSpace.h"
#include "db/container/ESFCPageFile.h"

class TUserFilePageMapManager {
public:
  TUserFilePageMapManager(TPageFileManager& pageFile, TFreeSpaceManager& freeSpace);

  // The file's map pages and data pages (owned by the cache). Raises on a
  // map chain that cannot be read.
  void GetMaps(const TDIREntry& entry, TIntegerArray*& mapPages, TIntegerArray*& dataPages);
  // Adds count data pages at the end; may set FirstMapPageNo. False with
  // LastError -17 when the container is full, or the page layer's code.
  bool AppendPages(TDIREntry& entry, int count, bool zeroFill);
  // Cuts count data pages from the end (and map pages no longer needed).
  // The pages cut are not freed here but listed in released: the caller
  // frees them once the entry no longer points at them.
  void DeletePagesFromEOF(TDIREntry& entry, int count, TIntegerArray& released);
  // Makes the file's pages fit newSize; the caller stores the size.
  bool SetMapSize(TDIREntry& entry, bool zeroFill, int64_t newSize, TIntegerArray& released);
  // The data pages from the one holding offset to the one holding
  // offset + count; with allocate the file is first grown to that end.
  bool GetPagesForRange(TDIREntry& entry, bool allocate, int64_t offset, int64_t count, std::vector<int32_t>& pages);
  // Caches a file's map as just written.
  void Remember(int32_t firstMapPageNo, const std::vector<int32_t>& mapPages, const std::vector<int32_t>& dataPages);
  // Forgets a cached map (after the entry's pages were dropped).
  void Forget(int32_t firstMapPageNo);
  // Data pages the file has now (the cached list may hold more than the
  // entry's size needs).
  int DataPageCount(const TDIREntry& entry);

  int LastError() const { return FLastError; }
  int EntriesPerMapPage() const { return FPerMap; }

private:
  struct TMaps {
    // Most files have one map page and a few data pages: lists that start
    // small and double.
    TIntegerArray MapPages{1};
    TIntegerArray DataPages{1};
  };
  bool WriteMaps(const TIntegerArray& mapPages, const TIntegerArray& dataPages, int first, int count);

  TPageFileManager& FPageFile;
  int FLastError = 0;
  TFreeSpaceManager& FFreeSpace;
  TSortedPtrArray<TMaps> FCache;
  std::unique_ptr<TMaps> FSpare; // the lists of the map forgotten last
  int FPerMap;
  TESFCPage FPage; // reused by every map read
};
