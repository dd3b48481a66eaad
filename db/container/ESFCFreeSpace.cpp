// Free-space maps of the container: geometry, loading, page allocation near a
// page or in whole extents, growth at map boundaries, freeing.
#include "db/container/ESFCFreeSpace.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Exceptions.h"

void TFreeSpaceManager::Save(TState& s) const {
  s.PFS = FPFS;
  s.GAM = FGAM;
  s.SGAM = FSGAM;
  FPFSPageMap.CopyTo(s.PFSPageMap);
  FGAMPageMap.CopyTo(s.GAMPageMap);
  s.FreeExtents = FFreeExtents;
  s.SharedExtents = FSharedExtents;
  s.ExtentCount = FExtentCount;
  s.PFSPageCount = FPageFile.PFSPageCount();
  s.GAMPageCount = FPageFile.GAMPageCount();
}

void TFreeSpaceManager::Restore(const TState& s) {
  FPFS = s.PFS;
  FGAM = s.GAM;
  FSGAM = s.SGAM;
  FPFSPageMap.Assign(s.PFSPageMap);
  FGAMPageMap.Assign(s.GAMPageMap);
  FFreeExtents = s.FreeExtents;
  FSharedExtents = s.SharedExtents;
  FExtentCount = s.ExtentCount;
  FPageFile.SetPFSPageCount(s.PFSPageCount);
  FPageFile.SetGAMPageCount(s.GAMPageCount);
}

TFreeSpaceManager::TFreeSpaceManager(TPageFileManager& pageFile) : FPageFile(pageFile) {
  FExtentPages = pageFile.ExtentPages();
  if (FExtentPages < 4) throw Exception("TFreeSpaceManager.Create - extent page count should be >= 4 Pages.");
  FDataSize = pageFile.DataSize();
  int bits = 8 * FDataSize;
  FPFSBytes = (bits - bits % FExtentPages) / 8;
  FExtentsPerPFS = FPFSBytes * 8 / FExtentPages;
  if (FExtentsPerPFS < 1) throw Exception("TFreeSpaceManager.Create - extent page count too large for the page size.");
  FGAMBytes = (bits - bits % FExtentsPerPFS) / 8;
  FExtentsPerGAM = FGAMBytes * 8;
  int area = pageFile.PageCount() - pageFile.FirstExtentPage();
  FExtentCount = area > 0 ? area / FExtentPages : 0;
  if (int64_t(pageFile.PFSPageCount()) * FExtentsPerPFS < FExtentCount)
    throw Exception("TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
  if (int64_t(pageFile.GAMPageCount()) * FExtentsPerGAM < FExtentCount)
    throw Exception("TFreeSpaceManager.Create - GAMPageCount * FPageSize < FExtentCount!");
  // Each map page is a page of the container: more of them than pages is a
  // damaged header, and sizing the bitmaps from it would know no bound.
  if (pageFile.PFSPageCount() > pageFile.PageCount() || pageFile.GAMPageCount() > pageFile.PageCount())
    throw Exception("TFreeSpaceManager.Create - more map pages than pages in the container.");
  LoadPFS();
  LoadGAM();
  for (int e = 0; e < FExtentCount; ++e) {
    if (GAMBit(e)) ++FFreeExtents;
    if (SGAMBit(e)) ++FSharedExtents;
  }
}

bool TFreeSpaceManager::IsMapPage(int pageNo) const {
  for (int i = 0; i < FPFSPageMap.Count(); ++i)
    if (FPFSPageMap[i] == pageNo) return true;
  for (int i = 0; i < FGAMPageMap.Count(); ++i)
    if (FGAMPageMap[i] == pageNo || FGAMPageMap[i] + 1 == pageNo) return true;
  return false;
}

void TFreeSpaceManager::LoadPFS() {
  int n = FPageFile.PFSPageCount();
  FPFS.assign(size_t(n) * FPFSBytes, 0xFF);
  TESFCPage page = FPageFile.NewPage();
  int pageNo = FPageFile.FirstExtentPage();
  for (int i = 0; i < n; ++i, pageNo += FExtentsPerPFS * FExtentPages) {
    FPFSPageMap.Add(pageNo);
    uint8_t* bits = &FPFS[size_t(i) * FPFSBytes];
    if (FPageFile.ReadPage(page, pageNo, FPFSBytes, std::string(), false) && page.Kind == pkPFS) {
      std::memcpy(bits, page.Data.data(), size_t(FPFSBytes));
      continue;
    }
    // Unreadable: every page of the extents that exist counts as used (space
    // is lost until a repair, but nothing in use can be handed out twice).
    FDamaged.push_back(pageNo);
    for (int r = i * FExtentsPerPFS * FExtentPages; r < std::min(i + 1, n) * FExtentsPerPFS * FExtentPages; ++r)
      if (r / FExtentPages < FExtentCount) SetBit(FPFS, r, false);
  }
}

void TFreeSpaceManager::RebuildGAMFromPFS(int gamPage) {
  for (int e = gamPage * FExtentsPerGAM; e < (gamPage + 1) * FExtentsPerGAM; ++e) {
    bool anyFree = false, allFree = true;
    if (e < FExtentCount) {
      for (int r = e * FExtentPages; r < (e + 1) * FExtentPages; ++r) {
        anyFree = anyFree || PFSBit(r);
        allFree = allFree && PFSBit(r);
      }
    }
    SetBit(FGAM, e, allFree);
    SetBit(FSGAM, e, anyFree && !allFree);
  }
}

void TFreeSpaceManager::LoadGAM() {
  int n = FPageFile.GAMPageCount();
  FGAM.assign(size_t(n) * FGAMBytes, 0xFF);
  FSGAM.assign(size_t(n) * FGAMBytes, 0);
  TESFCPage page = FPageFile.NewPage();
  int pageNo = FPageFile.FirstExtentPage() + 1;
  for (int j = 0; j < n; ++j, pageNo += FExtentsPerGAM * FExtentPages) {
    FGAMPageMap.Add(pageNo);
    bool ok = FPageFile.ReadPage(page, pageNo, FGAMBytes, std::string(), false) && page.Kind == pkGAM;
    if (ok) std::memcpy(&FGAM[size_t(j) * FGAMBytes], page.Data.data(), size_t(FGAMBytes));
    ok = ok && FPageFile.ReadPage(page, pageNo + 1, FGAMBytes, std::string(), false) && page.Kind == pkSGAM;
    if (ok) std::memcpy(&FSGAM[size_t(j) * FGAMBytes], page.Data.data(), size_t(FGAMBytes));
    if (!ok) {
      FDamaged.push_back(pageNo);
      RebuildGAMFromPFS(j);
    }
  }
}

void TFreeSpaceManager::ScanExtent(int e, int count, bool whole, TIntegerArray& pages, std::vector<char>& pfsDirty,
                                   std::vector<char>& gamDirty, bool runOnly) {
  int first = e * FExtentPages, last = first + FExtentPages - 1;
  // Pages that follow each other go out in one write: a call that wants
  // several from a partly used extent takes the first run of free pages
  // long enough for all of them, when there is one. A run that would take
  // the extent's last page while free pages lie before it is not taken:
  // the last page closes the extent, and those would be out of reach.
  int start = first;
  const int want = count - pages.Count();
  if (want > 1 && want <= FExtentPages && !GAMBit(e)) {
    int firstFree = -1;
    bool found = false;
    for (int r = first, run = 0; r <= last; ++r) {
      if (!PFSBit(r)) {
        run = 0;
        continue;
      }
      if (firstFree < 0) firstFree = r;
      if (++run < want) continue;
      const int from = r - want + 1;
      if (r < last || from == firstFree) {
        start = from;
        found = true;
      }
      break;
    }
    if (runOnly && !found) return;
  }
  for (int r = start; r <= last && pages.Count() < count; ++r) {
    if (!PFSBit(r)) continue;
    pfsDirty[e / FExtentsPerPFS] = 1;
    SetBit(FPFS, r, false);
    pages.Add(FPageFile.FirstExtentPage() + r);
    if (r == first) {
      if (GAMBit(e)) --FFreeExtents;
      SetBit(FGAM, e, false);
      if (whole) {
        if (SGAMBit(e)) --FSharedExtents;
        SetBit(FSGAM, e, false);
      } else {
        if (!SGAMBit(e)) ++FSharedExtents;
        SetBit(FSGAM, e, true);
      }
      gamDirty[e / FExtentsPerGAM] = 1;
    }
    if (r == last) {
      if (SGAMBit(e)) --FSharedExtents;
      if (GAMBit(e)) --FFreeExtents;
      SetBit(FGAM, e, false);
      SetBit(FSGAM, e, false);
      gamDirty[e / FExtentsPerGAM] = 1;
    }
  }
}

int TFreeSpaceManager::AddExtents(int need, bool whole, std::vector<char>& pfsDirty, std::vector<char>& gamDirty) {
  int gained = 0, n = 0;
  const int span = FExtentsPerPFS * FExtentPages;
  do {
    int e = FExtentCount + n;
    bool pfsBoundary = e == FExtentsPerPFS * FPageFile.PFSPageCount();
    bool gamBoundary = e == FExtentsPerGAM * FPageFile.GAMPageCount();
    int r0 = e * FExtentPages;
    if (!pfsBoundary && !gamBoundary) {
      // The bits of a new extent are set outright rather than trusted: a map
      // page that was never written reads back as all zero.
      for (int r = r0; r < r0 + FExtentPages; ++r) SetBit(FPFS, r, true);
      SetBit(FGAM, e, true);
      SetBit(FSGAM, e, false);
      ++FFreeExtents;
      pfsDirty[e / FExtentsPerPFS] = 1;
      gamDirty[e / FExtentsPerGAM] = 1;
      gained += FExtentPages;
    } else {
      FPageFile.SetPFSPageCount(FPageFile.PFSPageCount() + 1);
      FPFS.resize(FPFS.size() + size_t(FPFSBytes), 0xFF);
      int pfsPage = FPFSPageMap.Count() == 0 ? FPageFile.FirstExtentPage() : FPFSPageMap.Last() + span;
      FPFSPageMap.Add(pfsPage);
      pfsDirty.push_back(1);
      SetBit(FPFS, r0, false);
      if (gamBoundary) {
        FPageFile.SetGAMPageCount(FPageFile.GAMPageCount() + 1);
        FGAM.resize(FGAM.size() + size_t(FGAMBytes), 0xFF);
        FSGAM.resize(FSGAM.size() + size_t(FGAMBytes), 0);
        SetBit(FGAM, e, false);
        SetBit(FSGAM, e, true);
        SetBit(FPFS, r0 + 1, false);
        SetBit(FPFS, r0 + 2, false);
        int gamPage = FGAMPageMap.Count() == 0 ? FPageFile.FirstExtentPage() + 1
                                               : FGAMPageMap.Last() + FExtentsPerGAM * FExtentPages;
        FGAMPageMap.Add(gamPage);
        gamDirty.push_back(1);
        if (!whole) gained += FExtentPages - 3;
      } else {
        // The extent holds a PFS page now, so it is shared, not wholly free:
        // the bits say so too, and the counts stay those of the bits.
        SetBit(FGAM, e, false);
        SetBit(FSGAM, e, true);
        gamDirty[e / FExtentsPerGAM] = 1;
        if (!whole) gained += FExtentPages - 1;
      }
      ++FSharedExtents;
    }
    ++n;
  } while (gained < need);
  FExtentCount += n;
  return n;
}

bool TFreeSpaceManager::GetPages(int count, int nearPage, bool whole, TIntegerArray& pages) {
  pages.Clear();
  if (count <= 0) return true;
  TState& before = FBefore;
  Save(before);
  bool grown = false;
  auto fail = [&] {
    Restore(before);
    pages.Clear();
    return false;
  };
  try {
    std::vector<char> pfsDirty(size_t(FPFSPageMap.Count()), 0), gamDirty(size_t(FGAMPageMap.Count()), 0);
    int j = (nearPage - FPageFile.FirstExtentPage()) / FExtentPages;
    // A small change (a map page and a data page) goes out in one write
    // when its pages follow each other: a run in one of the extents from
    // the near one on is worth more than scattered pages nearer. Partly
    // used extents are looked at first (their bits are a hint: the near one
    // always is), so that wholly free ones stay for whole-extent requests.
    // Runs taken so come back as runs, so the next change finds one.
    if (j >= 0 && count > 1 && count <= FExtentPages && !whole)
      for (bool shared : {true, false})
        for (int e = j; e < std::min(FExtentCount, j + 16) && pages.Count() == 0; ++e)
          if (shared ? e == j || SGAMBit(e) : GAMBit(e)) ScanExtent(e, count, whole, pages, pfsDirty, gamDirty, true);
    if (j >= 0 && j < FExtentCount) ScanExtent(j, count, whole, pages, pfsDirty, gamDirty);
    j = 0;
    auto scan = [&] {
      for (; j < FExtentCount && pages.Count() < count; ++j)
        if (GAMBit(j) || (SGAMBit(j) && !whole)) ScanExtent(j, count, whole, pages, pfsDirty, gamDirty);
    };
    if (FFreeExtents > 0 || (!whole && FSharedExtents > 0)) scan();
    if (pages.Count() < count) {
      int added = AddExtents(count - pages.Count(), whole, pfsDirty, gamDirty);
      if (added == 0) throw Exception("TFreeSpaceManager.GetPages - AddExtents does not append any extents.");
      if (!FPageFile.AddPages(FExtentPages * added)) return fail();
      grown = true;
      scan();
      if (pages.Count() < count) throw Exception("TFreeSpaceManager.GetPages - AddExtents appends too small pages.");
    }
    int maxPage = 0;
    for (int i = 0; i < pages.Count(); ++i) maxPage = std::max(maxPage, pages[i]);
    if (maxPage > FPageFile.PageCount() - 1) {
      if (!FPageFile.AddPages(maxPage + 1 - FPageFile.PageCount())) {
        if (!grown) return fail();
        pages.Clear();
        return false;
      }
      grown = true;
    }
    SaveGAM(gamDirty);
    SavePFS(pfsDirty);
    return true;
  } catch (...) {
    // Before the container grew nothing reached the disk: undo in memory too.
    // After it grew the header already counts the new extents; what was
    // handed out in this call stays used (lost until a repair), which is safe.
    if (!grown) Restore(before);
    throw;
  }
}

int TFreeSpaceManager::Rebuild(const std::vector<char>& used) {
  const int first = FPageFile.FirstExtentPage();
  int reclaimed = 0;
  FFreeExtents = FSharedExtents = 0;
  for (int e = 0; e < FExtentCount; ++e) {
    bool anyFree = false, allFree = true;
    for (int r = e * FExtentPages; r < (e + 1) * FExtentPages; ++r) {
      size_t p = size_t(first) + size_t(r);
      bool free = p < used.size() && !used[p];
      if (free && !PFSBit(r)) ++reclaimed;
      SetBit(FPFS, r, free);
      anyFree = anyFree || free;
      allFree = allFree && free;
    }
    SetBit(FGAM, e, allFree);
    SetBit(FSGAM, e, anyFree && !allFree);
    FFreeExtents += allFree;
    FSharedExtents += anyFree && !allFree;
  }
  // Bits past the extents, as a new map page holds them.
  for (size_t r = size_t(FExtentCount) * FExtentPages; r < FPFS.size() * 8; ++r) SetBit(FPFS, int(r), true);
  for (size_t e = size_t(FExtentCount); e < FGAM.size() * 8; ++e) {
    SetBit(FGAM, int(e), true);
    SetBit(FSGAM, int(e), false);
  }
  SaveGAM(std::vector<char>(size_t(FGAMPageMap.Count()), 1));
  SavePFS(std::vector<char>(size_t(FPFSPageMap.Count()), 1));
  FDamaged.clear();
  return reclaimed;
}

void TFreeSpaceManager::CheckExtentFree(int e, std::vector<char>& gamDirty) {
  for (int r = e * FExtentPages; r < (e + 1) * FExtentPages; ++r)
    if (!PFSBit(r)) return;
  if (SGAMBit(e)) --FSharedExtents;
  if (!GAMBit(e)) ++FFreeExtents;
  SetBit(FGAM, e, true);
  SetBit(FSGAM, e, false);
  gamDirty[e / FExtentsPerGAM] = 1;
}

void TFreeSpaceManager::FreePages(const TIntegerArray& pages) {
  std::vector<char> flagged(size_t(FExtentCount), 0);
  std::vector<char> pfsDirty(size_t(FPFSPageMap.Count()), 0), gamDirty(size_t(FGAMPageMap.Count()), 0);
  int first = FPageFile.FirstExtentPage();
  for (int i = 0; i < pages.Count(); ++i) {
    int p = pages[i];
    int r = p - first;
    if (r < 0 || p >= FPageFile.PageCount() || r / FExtentPages >= FExtentCount || IsMapPage(p)) continue;
    SetBit(FPFS, r, true);
    flagged[size_t(r / FExtentPages)] = 1;
    pfsDirty[size_t(r / FExtentPages / FExtentsPerPFS)] = 1;
  }
  for (int e = 0; e < FExtentCount; ++e)
    if (flagged[size_t(e)]) CheckExtentFree(e, gamDirty);
  SaveGAM(gamDirty);
  SavePFS(pfsDirty);
}

void TFreeSpaceManager::SetDeferred(bool value) {
  if (FDeferred && !value) SaveChanges();
  FDeferred = value;
}

void TFreeSpaceManager::SaveChanges() {
  bool was = FDeferred;
  FDeferred = false;
  FPendingGAM.resize(size_t(FGAMPageMap.Count()), 0);
  FPendingPFS.resize(size_t(FPFSPageMap.Count()), 0);
  try {
    SaveGAM(FPendingGAM);
    SavePFS(FPendingPFS);
  } catch (...) {
    FDeferred = was;
    throw;
  }
  FPendingGAM.assign(FPendingGAM.size(), 0);
  FPendingPFS.assign(FPendingPFS.size(), 0);
  FDeferred = was;
}

void TFreeSpaceManager::SavePFS(const std::vector<char>& dirty) {
  if (dirty.size() != size_t(FPFSPageMap.Count()))
    throw Exception("TFreeSpaceManager.SavePFS - pages.ItemCount <> PFSPageMap.ItemCount!");
  if (FDeferred) {
    FPendingPFS.resize(dirty.size(), 0);
    for (size_t i = 0; i < dirty.size(); ++i) FPendingPFS[i] |= dirty[i];
    return;
  }
  TESFCPage page = FPageFile.NewPage();
  page.Kind = pkPFS;
  for (size_t i = 0; i < dirty.size(); ++i) {
    if (!dirty[i]) continue;
    std::memcpy(page.Data.data(), &FPFS[i * FPFSBytes], size_t(FPFSBytes));
    page.Encryption = 0;
    page.ChecksumKind = 0;
    page.Link = -1;
    if (!FPageFile.WritePage(page, FPFSPageMap[int(i)], FPFSBytes, std::string()))
      throw EWriteError("TFreeSpaceManager.SavePFS - can not save page, pageNo = " +
                        std::to_string(FPFSPageMap[int(i)]));
  }
}

void TFreeSpaceManager::SaveGAM(const std::vector<char>& dirty) {
  if (dirty.size() != size_t(FGAMPageMap.Count()))
    throw Exception("TFreeSpaceManager.SaveGAM - pages.ItemCount <> GAMPageMap.ItemCount!");
  if (FDeferred) {
    FPendingGAM.resize(dirty.size(), 0);
    for (size_t i = 0; i < dirty.size(); ++i) FPendingGAM[i] |= dirty[i];
    return;
  }
  TESFCPage page = FPageFile.NewPage();
  for (size_t j = 0; j < dirty.size(); ++j) {
    if (!dirty[j]) continue;
    int pageNo = FGAMPageMap[int(j)];
    page.Kind = pkGAM;
    std::memcpy(page.Data.data(), &FGAM[j * FGAMBytes], size_t(FGAMBytes));
    if (!FPageFile.WritePage(page, pageNo, FGAMBytes, std::string()))
      throw EWriteError("TFreeSpaceManager.SaveGAM - can not save page, pageNo = " + std::to_string(pageNo));
    page.Kind = pkSGAM;
    std::memcpy(page.Data.data(), &FSGAM[j * FGAMBytes], size_t(FGAMBytes));
    if (!FPageFile.WritePage(page, pageNo + 1, FGAMBytes, std::string()))
      throw EWriteError("TFreeSpaceManager.SaveGAM - can not save SGAM page, pageNo = " + std::to_string(pageNo));
  }
}
