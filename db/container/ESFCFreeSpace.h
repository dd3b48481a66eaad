// The container's free-space maps: PFS (a bit per page, 1 = free), GAM (a bit
// per extent, 1 = wholly free) and SGAM (a bit per extent, 1 = shared). They
// are held in memory and written back page by page when they change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/container/ESFCArrays.h"
#include "db/container/ESFCPageFile.h"

class TFreeSpaceManager {
public:
  explicit TFreeSpaceManager(TPageFileManager& pageFile);

  // Hands out count free pages (near nearPage when it can), marks them used
  // and writes the changed map pages; grows the container by whole extents
  // when nothing free is left. False when the container could not grow; the
  // maps are then as before the call.
  bool GetPages(int count, int nearPage, bool wholeExtentsOnly, TIntegerArray& pages);
  // Marks the pages free again; numbers outside the extent area are ignored.
  void FreePages(const TIntegerArray& pages);

  // Sets every map bit from the pages in use (used[p] for page p; pages
  // past its end count as used), writes every map page and forgets earlier
  // damage of the maps. Returns the pages that were marked used and are
  // free now.
  int Rebuild(const std::vector<char>& used);

  // Deferred, changed map pages are only noted and written by SaveChanges
  // (the container is marked open, and an unclean close rebuilds the maps
  // anyway, so the stored maps may lag behind until then).
  void SetDeferred(bool value);
  bool Deferred() const { return FDeferred; }
  void SaveChanges();

  bool PFSBit(int relativePage) const { return Bit(FPFS, relativePage); }
  bool GAMBit(int extent) const { return Bit(FGAM, extent); }
  bool SGAMBit(int extent) const { return Bit(FSGAM, extent); }
  bool IsMapPage(int pageNo) const;
  int ExtentCount() const { return FExtentCount; }
  int FreeExtentCount() const { return FFreeExtents; }
  int SharedExtentCount() const { return FSharedExtents; }
  const TIntegerArray& PFSPageMap() const { return FPFSPageMap; }
  const TIntegerArray& GAMPageMap() const { return FGAMPageMap; }
  int PFSBytesPerPage() const { return FPFSBytes; }
  int GAMBytesPerPage() const { return FGAMBytes; }
  int ExtentsPerPFSPage() const { return FExtentsPerPFS; }
  int ExtentsPerGAMPage() const { return FExtentsPerGAM; }
  // Map pages that failed to load; their bits were rebuilt conservatively
  // (pages in use, extents not free), so the container still opens.
  const std::vector<int32_t>& DamagedPages() const { return FDamaged; }

private:
  // A copy of everything GetPages may change, to undo a failed call; kept,
  // so that taking it copies into memory already touched.
  struct TState {
    std::vector<uint8_t> PFS, GAM, SGAM;
    std::vector<int32_t> PFSPageMap, GAMPageMap;
    int FreeExtents = 0, SharedExtents = 0, ExtentCount = 0, PFSPageCount = 0, GAMPageCount = 0;
  };
  void Save(TState& s) const;
  void Restore(const TState& s);

  static bool Bit(const std::vector<uint8_t>& map, int n) { return (map[size_t(n) >> 3] >> (n & 7)) & 1; }
  static void SetBit(std::vector<uint8_t>& map, int n, bool v) {
    uint8_t m = uint8_t(1u << (n & 7));
    if (v) map[size_t(n) >> 3] |= m;
    else map[size_t(n) >> 3] &= uint8_t(~m);
  }
  void LoadPFS();
  void LoadGAM();
  void RebuildGAMFromPFS(int gamPage);
  // Takes free pages of extent e, a run of them when there is one; with
  // runOnly, nothing unless there is.
  void ScanExtent(int e, int count, bool whole, TIntegerArray& pages, std::vector<char>& pfsDirty,
                  std::vector<char>& gamDirty, bool runOnly = false);
  int AddExtents(int need, bool whole, std::vector<char>& pfsDirty, std::vector<char>& gamDirty);
  void CheckExtentFree(int e, std::vector<char>& gamDirty);
  void SavePFS(const std::vector<char>& dirty);
  void SaveGAM(const std::vector<char>& dirty);

  TPageFileManager& FPageFile;
  std::vector<uint8_t> FPFS, FGAM, FSGAM;
  TIntegerArray FPFSPageMap, FGAMPageMap;
  int FDataSize, FGAMBytes, FExtentsPerGAM, FExtentsPerPFS, FPFSBytes, FExtentPages;
  int FFreeExtents = 0, FSharedExtents = 0;
  int FExtentCount = 0;
  std::vector<int32_t> FDamaged;
  TState FBefore;
  bool FDeferred = false;
  std::vector<char> FPendingPFS, FPendingGAM;
};
