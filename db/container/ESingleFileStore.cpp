// The container interface: handles over the directory and the file page
// maps, per-file passwords, reading and writing files page by page.
#include "db/container/ESingleFileStore.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "db/container/ESFCBytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/FileTimes.h"

namespace {
TESingleFileStore::TPasswordQuery& PasswordQuery() {
  static TESingleFileStore::TPasswordQuery query;
  return query;
}
} // namespace

void TESingleFileStore::SetPasswordQuery(TPasswordQuery query) { PasswordQuery() = std::move(query); }

TESingleFileStore::TESingleFileStore(const std::string& fileName, uint16_t fileMode, bool inMemory,
                                     const std::string& password, const std::string& hintQuestion,
                                     const std::string& hintAnswer, int pageSizeKB, int extentPages)
    : FPassword(password), FFileName(fileName), FFileMode(fileMode), FInMemory(inMemory) {
  if (inMemory && fileMode == ESFCCreateMode && ::FileExists(fileName)) fileMode = 2;
  if (fileMode != ESFCCreateMode && !CheckContainerPassword(fileName, password))
    throw Exception("TESingleFileStore.Create - invalid password specified, file name = \"" + fileName + "\"");
  OpenManagers(fileMode, password, hintQuestion, hintAnswer, pageSizeKB, extentPages);
}

TESingleFileStore::TESingleFileStore(const std::string& fileName, const std::string& password, TSalvageTag)
    : FPassword(password), FFileName(fileName), FFileMode(0x22), FInMemory(false), FSalvage(true) {
  if (!CheckContainerPassword(fileName, password))
    throw Exception("TESingleFileStore.Create - invalid password specified, file name = \"" + fileName + "\"");
  OpenManagers(0x22, password, "", "", 4, 16);
}

std::unique_ptr<TESingleFileStore> TESingleFileStore::OpenForRepair(const std::string& fileName,
                                                                    const std::string& password) {
  return std::unique_ptr<TESingleFileStore>(new TESingleFileStore(fileName, password, TSalvageTag{}));
}

void TESingleFileStore::OpenManagers(uint16_t fileMode, const std::string& password, const std::string& hintQuestion,
                                     const std::string& hintAnswer, int pageSizeKB, int extentPages) {
  FPageFile = std::make_unique<TPageFileManager>(FFileName, fileMode, password, hintQuestion, hintAnswer, FInMemory,
                                                 pageSizeKB, extentPages);
  FFreeSpace = std::make_unique<TFreeSpaceManager>(*FPageFile);
  FDir = std::make_unique<TDIRManager>(*FPageFile, *FFreeSpace, FSalvage);
  FMaps = std::make_unique<TUserFilePageMapManager>(*FPageFile, *FFreeSpace);
  FReadOnly = FPageFile->ReadOnly();
  FExclusive = FPageFile->Exclusive();
  if (!FPageFile->HasPassword()) FPassword.clear();
  FDirtyMarked = false;
  FChanged = fileMode == ESFCCreateMode;
  FReclaimed = 0;
  // Not when the open shares writing (0x40): the mark may then be another
  // writer's, whose pages are in use though nothing on disk names them yet.
  if (!FReadOnly && (fileMode & 0x40) == 0 && FPageFile->DirtyMark()) {
    // The last writer was stopped half way: what its interrupted call took
    // is used by nothing, and a map page it was writing may be torn.
    Reclaim();
    FDirtyMarked = true;
    FFreeSpace->SetDeferred(true);
  }
  FDir->SetFrozen(FReadOnly || Damaged());
}

void TESingleFileStore::Reclaim() {
  // Damaged directory pages hide which pages their files use: nothing can
  // be given back safely then (the repair will).
  if (!FDir->DamagedPages().empty() || FDir->Salvaged()) return;
  const int pageCount = FPageFile->PageCount();
  std::vector<char> used(static_cast<size_t>(pageCount), 0);
  auto use = [&](int32_t p) {
    if (p >= 0 && p < pageCount) used[size_t(p)] = 1;
  };
  use(0);
  const TIntegerArray& pfs = FFreeSpace->PFSPageMap();
  for (int i = 0; i < pfs.Count(); ++i) use(pfs[i]);
  const TIntegerArray& gam = FFreeSpace->GAMPageMap();
  for (int i = 0; i < gam.Count(); ++i) {
    use(gam[i]);
    use(gam[i] + 1);
  }
  for (int32_t p : FDir->DirPages()) use(p);
  for (int32_t p : FDir->CopyPages()) use(p);
  for (int i = 0; i < FDir->EntryCount(); ++i) {
    TDIREntry e = FDir->ReadItem(i);
    if (e.Deleted || e.FirstMapPageNo == -1) continue;
    TIntegerArray *maps, *data;
    try {
      FMaps->GetMaps(e, maps, data);
    } catch (const Exception&) {
      return; // a file whose map cannot be read: its pages are unknown
    }
    for (int k = 0; k < maps->Count(); ++k) use((*maps)[k]);
    for (int k = 0; k < data->Count(); ++k) use((*data)[k]);
  }
  FReclaimed = FFreeSpace->Rebuild(used);
}

std::vector<int32_t> TESingleFileStore::DamagedPages() const {
  std::vector<int32_t> pages;
  if (FDir) pages = FDir->DamagedPages();
  if (FFreeSpace) pages.insert(pages.end(), FFreeSpace->DamagedPages().begin(), FFreeSpace->DamagedPages().end());
  return pages;
}

bool TESingleFileStore::BeginWrite() {
  if (FReadOnly) {
    FLastError = esfcInternal;
    FLastErrorMessage = "The container is open read only.";
    return false;
  }
  if (Damaged()) {
    // Writing would put fresh checksums on pages that failed theirs, or
    // hand out pages the damaged maps do not know to be used.
    FLastError = esfcDamaged;
    return false;
  }
  if (!FDirtyMarked && FPageFile->StreamSize() >= FPageFile->PageSize()) {
    FPageFile->SetDirtyMark(true);
    FDirtyMarked = true;
    // Marked, the stored maps are rebuilt after an unclean close: their
    // pages need writing only when the container is flushed or closed.
    FFreeSpace->SetDeferred(true);
  }
  FChanged = true;
  return true;
}

void TESingleFileStore::SaveChanges() {
  FDir->SaveChanges();
  FFreeSpace->SaveChanges();
}

void TESingleFileStore::CloseManagers() {
  FHandles.Clear();
  if (FPageFile) {
    try {
      SaveChanges();
      if (FDirtyMarked) FPageFile->SetDirtyMark(false);
    } catch (...) {
      // The mark stays: the next open rebuilds the maps from the directory.
    }
    // A session that changed nothing but access times does not wait for the
    // disk: an access time lost to a power cut loses nothing anyone was told
    // is kept.
    if (FChanged || FDirtyMarked) FPageFile->Flush();
    else FPageFile->SetFlushOnClose(false);
  }
  FDirtyMarked = false;
  FMaps.reset();
  FDir.reset();
  FFreeSpace.reset();
  FPageFile.reset();
}

TESingleFileStore::~TESingleFileStore() { CloseManagers(); }

bool TESingleFileStore::CheckContainerPassword(const std::string& fileName, const std::string& password) {
  // A missing or damaged container is reported as such, not as a wrong password.
  std::array<uint8_t, ESFCHeaderSize> header;
  TPageFileManager::ReadHeaderOf(fileName, header);
  if (header[224] != 1) return true;
  TESFCPasswordBlock block;
  std::memcpy(block.data(), &header[52], block.size());
  std::string key;
  return CheckPasswordBlock(block, password, key);
}

bool TESingleFileStore::IsContainerEncrypted(const std::string& fileName) {
  std::array<uint8_t, ESFCHeaderSize> header;
  try {
    TPageFileManager::ReadHeaderOf(fileName, header);
  } catch (const Exception&) {
    return false;
  }
  return header[224] == 1;
}

void TESingleFileStore::Fail(int code) {
  FLastError = code;
  if (code == esfcContainerFull) DiskFull();
}

void TESingleFileStore::FailFrom(const std::exception& e) {
  int page = FPageFile ? FPageFile->LastError() : 0;
  FLastError = page != 0 ? page : esfcInternal;
  FLastErrorMessage = e.what();
}

void TESingleFileStore::FailCurrent() {
  try {
    throw;
  } catch (const std::exception& e) {
    FailFrom(e);
  } catch (...) {
    FLastError = esfcInternal;
    FLastErrorMessage.clear();
  }
}

void TESingleFileStore::DiskFull() {
  if (!OnDiskFull) return;
  try {
    OnDiskFull(*this);
  } catch (const Exception&) {
    // A handler that fails must not turn a reported failure into another.
  }
}

std::string TESingleFileStore::KeyFor(const TDIREntry& entry, const THandle& h) const {
  if (entry.HasPassword) return h.FileKey;
  return FPageFile->HasPassword() ? FPageFile->PageKey() : std::string();
}

bool TESingleFileStore::AskPassword(const std::string& name, std::string& password) {
  bool cancel = false;
  if (OnPassword) {
    OnPassword(*this, name, password, cancel);
    return !cancel;
  }
  if (!PasswordQuery()) return false;
  return PasswordQuery()("Password for \"" + name + "\"", "Enter password: ", password);
}

int TESingleFileStore::FileCreate(const std::string& name, const std::string& password,
                                  const std::string& hintQuestion, const std::string& hintAnswer) {
  FLastError = 0;
  try {
    if (!BeginWrite()) return -1;
    int index = FDir->FindEntry(name);
    if (index >= 0) {
      if (FDir->OpenCount(index) > 0) {
        Fail(esfcFileIsOpen);
        return esfcFileIsOpen;
      }
      if (FDir->ReadItem(index).IsDirectory || !DeleteFile(name)) {
        if (FLastError == 0) FLastError = esfcInternal;
        return -1;
      }
    }
    FDir->SetLastError(0);
    int r = FDir->CreateEntry(name, password, hintQuestion, hintAnswer);
    if (r < 0) Fail(FDir->LastError() != 0 ? FDir->LastError() : esfcFileNotFound);
    return r;
  } catch (...) {
    FailCurrent();
    return -1;
  }
}

int TESingleFileStore::FileOpen(const std::string& name, uint32_t mode, const std::string& password,
                                const std::string& hintQuestion, const std::string& hintAnswer) {
  FLastError = 0;
  try {
    std::string pw = password;
    int index;
    if (mode == ESFCCreateMode) {
      index = FileCreate(name, password, hintQuestion, hintAnswer);
      if (index < 0) return -1;
    } else {
      // A missing name fails at once: asking for the password of a file
      // that is not there helps nobody.
      index = FDir->FindEntry(name);
      if (index < 0) {
        Fail(esfcFileNotFound);
        return -1;
      }
      while (!FDir->CheckFilePasswordAt(index, pw)) {
        if (!AskPassword(name, pw)) {
          Fail(esfcPasswordRefused);
          return -1;
        }
      }
    }
    auto h = std::make_unique<THandle>();
    h->EntryIndex = FDir->OpenEntryAt(index, pw, h->FileKey);
    if (h->EntryIndex < 0) {
      Fail(esfcFileNotFound);
      return -1;
    }
    h->Mode = mode;
    int handle = FHandles.NextKey();
    FHandles.Add(handle, std::move(h));
    return handle;
  } catch (...) {
    FailCurrent();
    return -1;
  }
}

void TESingleFileStore::FileClose(int handle) {
  THandle* h = FindHandle(handle);
  if (!h) return;
  FDir->CloseEntry(h->EntryIndex);
  FHandles.Delete(handle);
}

int64_t TESingleFileStore::FileSize(int handle) const {
  THandle* h = FindHandle(handle);
  return h ? static_cast<int64_t>(FDir->Entries().Item(h->EntryIndex).Size) : -1;
}

int64_t TESingleFileStore::FileRead(int handle, void* buffer, int64_t count) {
  FLastError = 0;
  THandle* h = FindHandle(handle);
  if (!h || count <= 0) return 0;
  try {
    const TDIREntry& entry = FDir->Entries().Item(h->EntryIndex);
    int64_t size = static_cast<int64_t>(entry.Size);
    if (h->Position < 0 || h->Position >= size) return 0;
    count = std::min(count, size - h->Position);
    std::vector<int32_t>& pages = FReadPages;
    TDIREntry probe; // GetPagesForRange takes a mutable entry; without allocating it only reads it
    probe.FirstMapPageNo = entry.FirstMapPageNo;
    probe.Size = entry.Size;
    FMaps->GetPagesForRange(probe, false, h->Position, count, pages);
    if (pages.empty()) throw Exception("TESingleFileStore.FileRead - no pages were found by UFM.");
    std::string key = KeyFor(entry, *h);
    // Every page of a file with a key is enciphered: the encryption byte is
    // outside the checksum, and a page that claims to be plain would hand
    // out its ciphertext.
    const uint8_t encryption = key.empty() ? 0 : 1;
    const int64_t D = FPageFile->DataSize();
    if (FReadPage.Data.size() != size_t(D)) FReadPage = FPageFile->NewPage();
    TESFCPage& page = FReadPage;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    for (size_t i = 0; i < pages.size() && done < count; ++i) {
      int64_t start = i == 0 ? h->Position % D : 0;
      int64_t n = std::min(D - start, count - done);
      // Plain pages are taken where they are read, without a copy.
      const uint8_t* data = nullptr;
      bool ok = encryption == 0 ? FPageFile->ViewPage(pages[i], page, data)
                                : FPageFile->ReadPage(page, pages[i], -1, key, false);
      if (!ok || page.Kind != pkFileData || page.Encryption != encryption) {
        // A page that is not a data page (a zero page past a cut end, or one
        // the map should not name) is damage, not contents.
        FLastError = FPageFile->LastError() != 0 ? FPageFile->LastError() : esfcChecksumMismatch;
        break;
      }
      if (!data) data = page.Data.data();
      std::memcpy(out + done, data + start, static_cast<size_t>(n));
      done += n;
    }
    h->Position += done;
    return done;
  } catch (...) {
    FailCurrent();
    return 0;
  }
}

int64_t TESingleFileStore::FileWrite(int handle, const void* buffer, int64_t count) {
  FLastError = 0;
  THandle* h = FindHandle(handle);
  if (!h || count <= 0 || h->Position < 0 || !buffer) return 0;
  try {
    if (!BeginWrite()) return 0;
    TDIREntry entry = FDir->ReadItem(h->EntryIndex);
    int64_t end = h->Position + count;
    int64_t newSize = std::max<int64_t>(end, static_cast<int64_t>(entry.Size));
    if (!Rewrite(*h, entry, newSize, h->Position, static_cast<const uint8_t*>(buffer), count)) return 0;
    h->Position = end;
    return count;
  } catch (...) {
    FailCurrent();
    return 0;
  }
}

int64_t TESingleFileStore::FileSeek(int handle, int origin, int64_t offset) {
  THandle* h = FindHandle(handle);
  if (!h) return 0;
  switch (origin) {
    case 0: h->Position = offset; break;
    case 1: h->Position += offset; break;
    case 2: h->Position = static_cast<int64_t>(FDir->Entries().Item(h->EntryIndex).Size) + offset; break;
    default: break;
  }
  return h->Position;
}

int64_t TESingleFileStore::SetFileSize(int handle, int64_t newSize) {
  FLastError = 0;
  THandle* h = FindHandle(handle);
  if (!h) {
    FLastError = esfcUnknownHandle;
    return esfcUnknownHandle;
  }
  if (newSize < 0) {
    FLastError = esfcInternal;
    return esfcInternal;
  }
  try {
    if (!BeginWrite()) return FLastError;
    TDIREntry entry = FDir->ReadItem(h->EntryIndex);
    if (!Rewrite(*h, entry, newSize, 0, nullptr, 0)) return FLastError != 0 ? FLastError : esfcInternal;
    h->Position = newSize;
    return newSize;
  } catch (...) {
    FailCurrent();
    return FLastError;
  }
}

namespace {
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }
} // namespace

uint64_t TESingleFileStore::NextStamp() {
  FLastStamp = std::max(NowAsDosFileTime(), FLastStamp + 1);
  return FLastStamp;
}

// Brings the file to newSize (cut, or grown with zeros) with count bytes of
// src laid over it at offset at. The file's pages and map are never changed
// in place while they hold what was acknowledged: every page whose bytes
// change is written to a fresh page, the map pages that must list the fresh
// pages are written fresh as well, and the directory entry, written last in
// one write that no kill can cut, switches the file from its old pages to the
// new ones. The old pages go back only after that. A kill at any point thus
// leaves the file as it was before the call or as after it; the pages taken
// by an interrupted call are reclaimed at the next open.
bool TESingleFileStore::Rewrite(THandle& h, TDIREntry& entry, int64_t newSize, int64_t at, const uint8_t* src,
                                int64_t count) {
  const int64_t D = FPageFile->DataSize();
  const int M = FMaps->EntriesPerMapPage();
  const int64_t oldSize = static_cast<int64_t>(entry.Size);
  // The page lists live in the store: a journal's run to a thousand pages,
  // and big blocks come slowly from the heap.
  if (FPageLists.OldData.capacity() > (size_t(1) << 18)) FPageLists = {}; // a huge file's, let go
  std::vector<int32_t>& oldData = FPageLists.OldData;
  std::vector<int32_t>& oldMaps = FPageLists.OldMaps;
  oldData.clear();
  oldMaps.clear();
  if (entry.FirstMapPageNo != -1) {
    TIntegerArray *m, *d;
    FMaps->GetMaps(entry, m, d);
    m->CopyTo(oldMaps);
    d->CopyTo(oldData);
  }
  const int64_t P = CeilDiv(oldSize, D);
  if (int64_t(oldData.size()) < P) throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
  oldData.resize(static_cast<size_t>(P));
  const int64_t newP64 = CeilDiv(newSize, D);
  if (newP64 > int64_t(FPageFile->PageCount()) + (int64_t(1) << 24) || newP64 > INT32_MAX / 2) {
    Fail(esfcContainerFull);
    return false;
  }
  const int newP = static_cast<int>(newP64);
  const int oldMapCount = static_cast<int>(oldMaps.size());
  const int newMapCount = newP == 0 ? 0 : static_cast<int>(CeilDiv(newP, M));

  // The data pages that get a fresh page: new ones, those the bytes land in,
  // and the old last page when growing exposes what lies past its end (the
  // rest of an interrupted write must never become contents).
  // Pages before lo neither change nor go (those from min(P, newP) on may
  // be cut): an append to a long file (the tables' journals) looks at its
  // last pages only.
  std::vector<char>& fresh = FPageLists.Fresh;
  fresh.assign(static_cast<size_t>(newP), 0);
  int64_t lo = std::min<int64_t>(P, newP);
  auto markFresh = [&](int64_t k) {
    fresh[size_t(k)] = 1;
    lo = std::min(lo, k);
  };
  for (int64_t k = P; k < newP; ++k) markFresh(k);
  if (count > 0)
    for (int64_t k = at / D; k <= (at + count - 1) / D && k < std::min<int64_t>(P, newP); ++k) markFresh(k);
  if (newSize > oldSize && oldSize % D != 0 && P - 1 < newP) markFresh(P - 1);

  // Map pages: fresh when new, or when a change would touch what readers of
  // the old size rely on, or what a cut write could leave half done.
  std::vector<char> mapFresh(static_cast<size_t>(newMapCount), 0), mapWrite(static_cast<size_t>(newMapCount), 0);
  for (int i = 0; i < newMapCount; ++i) {
    if (i >= oldMapCount) {
      mapFresh[size_t(i)] = mapWrite[size_t(i)] = 1;
      continue;
    }
    int tear = FPageFile->TearOffset(oldMaps[size_t(i)]);
    bool linkChanges = i == oldMapCount - 1 && newMapCount > oldMapCount;
    bool changed = linkChanges, risky = false;
    for (int64_t k = std::max(int64_t(i) * M, lo); k < std::min<int64_t>(int64_t(i + 1) * M, newP); ++k) {
      if (!fresh[size_t(k)]) continue;
      changed = true;
      if (k < P || ESFCPageHeaderSize + 4 * (k - int64_t(i) * M) + 4 > tear) risky = true;
    }
    mapWrite[size_t(i)] = changed;
    mapFresh[size_t(i)] = risky;
  }
  int dataNeed = 0, mapNeed = 0;
  for (int64_t k = lo; k < newP; ++k) dataNeed += fresh[size_t(k)];
  for (char f : mapFresh) mapNeed += f;

  TIntegerArray got;
  if (dataNeed + mapNeed > 0) {
    int nearPage = P > 0 ? oldData.back() + 1 : 1;
    if (!FFreeSpace->GetPages(dataNeed + mapNeed, nearPage, newP > FPageFile->ExtentPages(), got)) {
      Fail(esfcContainerFull);
      return false;
    }
  }
  auto giveBack = [&] {
    try {
      FFreeSpace->FreePages(got);
    } catch (...) {
      // Left used they cost space until the next reclaim, never data.
    }
  };
  std::vector<int32_t>& newData = FPageLists.NewData;
  newData.assign(oldData.begin(), oldData.end());
  newData.resize(static_cast<size_t>(newP), -1);
  std::vector<int32_t>& newMaps = FPageLists.NewMaps;
  newMaps.assign(oldMaps.begin(), oldMaps.end());
  newMaps.resize(static_cast<size_t>(newMapCount), -1);
  int g = 0; // map pages take the first pages, so that a file's data lies together after its map
  for (int i = 0; i < newMapCount; ++i)
    if (mapFresh[size_t(i)]) newMaps[size_t(i)] = got[g++];
  for (int64_t k = lo; k < newP; ++k)
    if (fresh[size_t(k)]) newData[size_t(k)] = got[g++];

  // Fresh pages are only encoded first, then written in runs of pages that
  // follow each other (a file's map page and its data mostly do): nothing
  // points at them yet, so their order does not matter.
  size_t freshCount = 0;
  auto freshSlot = [&](int32_t pageNo) -> std::vector<uint8_t>& {
    if (freshCount == FFresh.size()) FFresh.emplace_back();
    FFresh[freshCount].PageNo = pageNo;
    return FFresh[freshCount++].Bytes;
  };
  // Data pages.
  std::string key = KeyFor(entry, h);
  uint8_t encryption = entry.HasPassword || FPageFile->HasPassword() ? 1 : 0;
  TESFCPage& page = FPageFile->FitPage(FWritePage);
  for (int64_t k = lo; k < newP; ++k) {
    if (!fresh[size_t(k)]) continue;
    const int64_t pageStart = int64_t(k) * D;
    const int64_t keepEnd = std::min({oldSize, newSize, pageStart + D}); // old bytes kept up to here
    std::fill(page.Data.begin(), page.Data.end(), 0);
    bool covered = count > 0 && at <= pageStart && at + count >= keepEnd;
    if (k < P && keepEnd > pageStart && !covered) {
      if (!FPageFile->ReadPage(page, oldData[size_t(k)], -1, key, false) || page.Kind != pkFileData) {
        // Never build on bytes that fail their check: report the damage.
        FLastError = FPageFile->LastError() != 0 ? FPageFile->LastError() : esfcChecksumMismatch;
        giveBack();
        return false;
      }
      std::fill(page.Data.begin() + (keepEnd - pageStart), page.Data.end(), 0);
    }
    if (count > 0) {
      int64_t from = std::max(at, pageStart), to = std::min(at + count, pageStart + D);
      if (from < to) std::memcpy(page.Data.data() + (from - pageStart), src + (from - at), size_t(to - from));
    }
    page.Kind = pkFileData;
    page.Encryption = encryption;
    page.ChecksumKind = 0;
    page.Link = -1;
    // Which file and place the page holds: a repair that lost the file's
    // map finds its pages by this.
    page.Owner = h.EntryIndex;
    page.OwnerPage = int32_t(k);
    page.Stamp = NextStamp();
    if (!FPageFile->EncodePage(page, -1, key, freshSlot(newData[size_t(k)]))) {
      FLastError = FPageFile->LastError();
      giveBack();
      return false;
    }
  }

  // Map pages: the fresh ones first, then those changed in place (only
  // entries past the old size and before the cut point), then the links of
  // pages that now lead to a fresh page.
  // The map page's contents, in the page buffer the data pages are done with.
  auto fillMap = [&](int i) -> TESFCPage& {
    std::fill(page.Data.begin(), page.Data.end(), 0);
    page.Kind = pkFileMap;
    page.Encryption = 0;
    page.ChecksumKind = 0;
    page.Link = i + 1 < newMapCount ? newMaps[size_t(i) + 1] : -1;
    for (int k = 0; k < M && int64_t(i) * M + k < newP; ++k)
      esfc::PutI32(page.Data.data() + 4 * k, newData[size_t(i) * M + k]);
    return page;
  };
  auto writeMap = [&](int i) { return FPageFile->WritePage(fillMap(i), newMaps[size_t(i)], -1, std::string()); };
  for (int i = 0; i < newMapCount; ++i) {
    if (mapFresh[size_t(i)] &&
        !FPageFile->EncodePage(fillMap(i), -1, std::string(), freshSlot(newMaps[size_t(i)]))) {
      FLastError = FPageFile->LastError();
      giveBack();
      return false;
    }
  }
  std::sort(FFresh.begin(), FFresh.begin() + std::ptrdiff_t(freshCount),
            [](const TFreshPage& a, const TFreshPage& b) { return a.PageNo < b.PageNo; });
  const int64_t pageBytes = FPageFile->PageSize();
  const auto freshEnd = FFresh.begin() + std::ptrdiff_t(freshCount);
  for (auto it = FFresh.begin(); it != freshEnd;) {
    const int32_t first = it->PageNo;
    auto end = std::next(it);
    int32_t pages = 1;
    if (int64_t(it->Bytes.size()) == pageBytes)
      for (; end != freshEnd && end->PageNo == first + pages; ++end, ++pages)
        if (int64_t(end->Bytes.size()) != pageBytes) {
          ++end;
          ++pages;
          break;
        }
    const uint8_t* bytes = it->Bytes.data();
    int64_t count = int64_t(it->Bytes.size());
    if (pages > 1) {
      count = 0;
      for (auto p = it; p != end; ++p) count += int64_t(p->Bytes.size());
      if (FWriteRun.size() < size_t(count)) FWriteRun.resize(size_t(count));
      size_t at = 0;
      for (auto p = it; p != end; ++p) {
        std::memcpy(FWriteRun.data() + at, p->Bytes.data(), p->Bytes.size());
        at += p->Bytes.size();
      }
      bytes = FWriteRun.data();
    }
    it = end;
    const bool ok = FPageFile->WriteEncoded(first, bytes, count);
    if (FWriteRun.size() > (size_t(4) << 20)) std::vector<uint8_t>().swap(FWriteRun); // kept for small runs only
    if (!ok) {
      FLastError = FPageFile->LastError();
      giveBack();
      return false;
    }
  }
  if (FFresh.size() > 64) FFresh.resize(64); // kept for small writes only
  for (int i = 0; i < newMapCount; ++i) {
    if (!mapWrite[size_t(i)] || mapFresh[size_t(i)]) continue;
    if (!writeMap(i)) {
      FLastError = FPageFile->LastError();
      giveBack();
      return false;
    }
  }
  for (int i = 0; i + 1 < newMapCount; ++i) {
    if (mapWrite[size_t(i)] || !mapFresh[size_t(i) + 1]) continue;
    TESFCPage hp = FPageFile->NewPage();
    if (!FPageFile->ReadPage(hp, newMaps[size_t(i)], 0, std::string(), true)) {
      FLastError = FPageFile->LastError();
      giveBack();
      return false;
    }
    hp.Link = newMaps[size_t(i) + 1];
    if (!FPageFile->WritePage(hp, newMaps[size_t(i)], 0, std::string())) {
      FLastError = FPageFile->LastError();
      giveBack();
      return false;
    }
  }

  // The switch.
  TDIREntry updated = entry;
  updated.Size = static_cast<uint64_t>(newSize);
  updated.FirstMapPageNo = newMapCount > 0 ? newMaps[0] : -1;
  updated.LastWriteTime = NowAsDosFileTime();
  try {
    FDir->WriteItem(h.EntryIndex, updated);
  } catch (...) {
    // Whether the entry reached the disk is not known: the fresh pages stay
    // used (reclaimed at the next open after a kill), and the map is read
    // again from the disk next time.
    FMaps->Forget(entry.FirstMapPageNo);
    throw;
  }
  FMaps->Forget(entry.FirstMapPageNo);
  if (updated.FirstMapPageNo != -1) FMaps->Remember(updated.FirstMapPageNo, newMaps, newData);
  entry = updated;

  TIntegerArray released;
  for (int64_t k = lo; k < P; ++k)
    if (k >= newP || fresh[size_t(k)]) released.Add(oldData[size_t(k)]);
  for (int i = 0; i < oldMapCount; ++i)
    if (i >= newMapCount || mapFresh[size_t(i)]) released.Add(oldMaps[size_t(i)]);
  if (released.Count() > 0) FFreeSpace->FreePages(released);
  return true;
}

bool TESingleFileStore::FileFlush(int) {
  try {
    // A flush owes the disk the files, not the free-space maps: while the
    // container is marked as being written they wait in memory, and after
    // an unclean close they are rebuilt from the files anyway. A flushed
    // small file so costs the disk its pages and its entry, not three map
    // pages in other places besides.
    if (FFreeSpace->Deferred()) FDir->SaveChanges();
    else SaveChanges();
    return FPageFile->Flush();
  } catch (...) {
    FailCurrent();
    return false;
  }
}

bool TESingleFileStore::DeleteFile(const std::string& name) {
  FLastError = 0;
  try {
    int index = FDir->FindEntry(name);
    if (index < 0 || FDir->OpenCount(index) > 0) return false;
    if (!BeginWrite()) return false;
    TDIREntry entry = FDir->ReadItem(index);
    if (entry.IsDirectory && !FDir->Entries().Children(index).empty()) return false;
    int32_t oldFirstMap = entry.FirstMapPageNo;
    TIntegerArray released;
    if (entry.FirstMapPageNo != -1) FMaps->SetMapSize(entry, false, 0, released);
    entry.Deleted = true;
    entry.Size = 0;
    entry.FirstMapPageNo = -1;
    entry.LastWriteTime = entry.LastAccessTime = NowAsDosFileTime();
    try {
      FDir->WriteItem(index, entry);
    } catch (...) {
      FMaps->Forget(oldFirstMap);
      throw;
    }
    FMaps->Forget(oldFirstMap);
    FFreeSpace->FreePages(released);
    return true;
  } catch (...) {
    FailCurrent();
    return false;
  }
}

bool TESingleFileStore::RenameFile(const std::string& oldName, const std::string& newName) {
  FLastError = 0;
  try {
    if (!BeginWrite()) return false;
    FDir->SetLastError(0);
    bool ok = FDir->RenameEntry(oldName, newName);
    if (!ok && FDir->LastError() != 0) Fail(FDir->LastError());
    return ok;
  } catch (...) {
    FailCurrent();
    return false;
  }
}

bool TESingleFileStore::FileExists(const std::string& name) const {
  try {
    return FDir->FindEntry(name) >= 0;
  } catch (...) {
    return false;
  }
}

bool TESingleFileStore::ForceDirectories(const std::string& path) {
  FLastError = 0;
  try {
    if (!DirectoryExists(path) && !BeginWrite()) return false;
    FDir->SetLastError(0);
    bool ok = FDir->ForceDirectories(path);
    if (!ok && FDir->LastError() != 0) Fail(FDir->LastError());
    return ok;
  } catch (...) {
    FailCurrent();
    if (FDir->LastError() == esfcContainerFull) Fail(esfcContainerFull);
    return false;
  }
}

bool TESingleFileStore::DirectoryExists(const std::string& path) {
  try {
    return FDir->EntryExists(path);
  } catch (...) {
    FailCurrent();
    return false;
  }
}

int TESingleFileStore::FindFirst(const std::string& path, int attr, TSearchRec& rec) {
  try {
    return FDir->FindFirst(path, attr, rec);
  } catch (...) {
    FailCurrent();
    return -5;
  }
}
int TESingleFileStore::FindNext(TSearchRec& rec) {
  try {
    return FDir->FindNext(rec);
  } catch (...) {
    FailCurrent();
    return -5;
  }
}
void TESingleFileStore::FindClose(TSearchRec& rec) { FDir->FindClose(rec); }

void TESingleFileStore::SetInMemory(bool value) {
  FPageFile->SetInMemory(value);
  FInMemory = value;
}

int64_t TESingleFileStore::GetSize() const { return FPageFile->StreamSize(); }
bool TESingleFileStore::HasPassword() const { return FPageFile->HasPassword(); }
