// The container interface: handles over the directory and the file page
// maps, per-file passwords, reading and writing files page by page.
#include "db/container/ESingleFileStore.h"

#include <algorithm>
#include <cstring>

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

void TESingleFileStore::OpenManagers(uint16_t fileMode, const std::string& password, const std::string& hintQuestion,
                                     const std::string& hintAnswer, int pageSizeKB, int extentPages) {
  FPageFile = std::make_unique<TPageFileManager>(FFileName, fileMode, password, hintQuestion, hintAnswer, FInMemory,
                                                 pageSizeKB, extentPages);
  FFreeSpace = std::make_unique<TFreeSpaceManager>(*FPageFile);
  FDir = std::make_unique<TDIRManager>(*FPageFile, *FFreeSpace);
  FMaps = std::make_unique<TUserFilePageMapManager>(*FPageFile, *FFreeSpace);
  FReadOnly = FPageFile->ReadOnly();
  FExclusive = FPageFile->Exclusive();
  if (!FPageFile->HasPassword()) FPassword.clear();
}

void TESingleFileStore::CloseManagers() {
  FHandles.Clear();
  if (FPageFile) FPageFile->Flush();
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
  } catch (const std::exception& e) {
    FailFrom(e);
    return -1;
  }
}

int TESingleFileStore::FileOpen(const std::string& name, uint32_t mode, const std::string& password,
                                const std::string& hintQuestion, const std::string& hintAnswer) {
  FLastError = 0;
  try {
    std::string pw = password;
    if (mode == ESFCCreateMode) {
      if (FileCreate(name, password, hintQuestion, hintAnswer) < 0) return -1;
    } else {
      // A missing name fails at once: asking for the password of a file
      // that is not there helps nobody.
      if (FDir->FindEntry(name) < 0) {
        Fail(esfcFileNotFound);
        return -1;
      }
      while (!FDir->CheckFilePassword(name, pw)) {
        if (!AskPassword(name, pw)) {
          Fail(esfcPasswordRefused);
          return -1;
        }
      }
    }
    auto h = std::make_unique<THandle>();
    h->EntryIndex = FDir->OpenEntry(name, pw, h->FileKey);
    if (h->EntryIndex < 0) {
      Fail(esfcFileNotFound);
      return -1;
    }
    h->Mode = mode;
    int handle = FHandles.NextKey();
    FHandles.Add(handle, std::move(h));
    return handle;
  } catch (const std::exception& e) {
    FailFrom(e);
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
  return h ? static_cast<int64_t>(FDir->ReadItem(h->EntryIndex).Size) : -1;
}

int64_t TESingleFileStore::FileRead(int handle, void* buffer, int64_t count) {
  FLastError = 0;
  THandle* h = FindHandle(handle);
  if (!h || count <= 0) return 0;
  try {
    TDIREntry entry = FDir->ReadItem(h->EntryIndex);
    int64_t size = static_cast<int64_t>(entry.Size);
    if (h->Position < 0 || h->Position >= size) return 0;
    count = std::min(count, size - h->Position);
    std::vector<int32_t> pages;
    FMaps->GetPagesForRange(entry, false, h->Position, count, pages);
    if (pages.empty()) throw Exception("TESingleFileStore.FileRead - no pages were found by UFM.");
    std::string key = KeyFor(entry, *h);
    const int64_t D = FPageFile->DataSize();
    TESFCPage page = FPageFile->NewPage();
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    for (size_t i = 0; i < pages.size() && done < count; ++i) {
      int64_t start = i == 0 ? h->Position % D : 0;
      int64_t n = std::min(D - start, count - done);
      if (!FPageFile->ReadPage(page, pages[i], -1, key, false)) {
        FLastError = FPageFile->LastError();
        break;
      }
      std::memcpy(out + done, page.Data.data() + start, static_cast<size_t>(n));
      done += n;
    }
    h->Position += done;
    return done;
  } catch (const std::exception& e) {
    FailFrom(e);
    return 0;
  }
}

int64_t TESingleFileStore::FileWrite(int handle, const void* buffer, int64_t count) {
  FLastError = 0;
  THandle* h = FindHandle(handle);
  if (!h || count <= 0 || h->Position < 0) return 0;
  try {
    TDIREntry entry = FDir->ReadItem(h->EntryIndex);
    int32_t oldFirstMap = entry.FirstMapPageNo;
    std::vector<int32_t> pages;
    if (!FMaps->GetPagesForRange(entry, true, h->Position, count, pages)) {
      Fail(FMaps->LastError() != 0 ? FMaps->LastError() : esfcContainerFull);
      return 0;
    }
    std::string key = KeyFor(entry, *h);
    uint8_t encryption = entry.HasPassword || FPageFile->HasPassword() ? 1 : 0;
    const int64_t D = FPageFile->DataSize();
    TESFCPage page = FPageFile->NewPage();
    auto* in = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    for (size_t i = 0; i < pages.size() && done < count; ++i) {
      int64_t start = i == 0 ? h->Position % D : 0;
      int64_t n = std::min(D - start, count - done);
      // A page written whole needs no read first (and a damaged one can
      // still be overwritten).
      if (n < D && !FPageFile->ReadPage(page, pages[i], -1, key, false)) {
        FLastError = FPageFile->LastError();
        break;
      }
      std::memcpy(page.Data.data() + start, in + done, static_cast<size_t>(n));
      page.Kind = pkFileData;
      page.Encryption = encryption;
      page.ChecksumKind = 0;
      page.Link = -1;
      if (!FPageFile->WritePage(page, pages[i], -1, key)) {
        FLastError = FPageFile->LastError();
        break;
      }
      done += n;
    }
    int error = FLastError;
    if (done == 0 && entry.FirstMapPageNo == oldFirstMap) return 0;
    int64_t end = h->Position + done;
    if (end > static_cast<int64_t>(entry.Size)) entry.Size = static_cast<uint64_t>(end);
    entry.LastWriteTime = NowAsDosFileTime();
    try {
      FDir->WriteItem(h->EntryIndex, entry);
    } catch (...) {
      // The entry on disk still has the old size and map: reload the map
      // from there next time.
      FMaps->Forget(entry.FirstMapPageNo);
      throw;
    }
    h->Position = end;
    FLastError = error;
    return done;
  } catch (const std::exception& e) {
    FailFrom(e);
    return 0;
  }
}

int64_t TESingleFileStore::FileSeek(int handle, int origin, int64_t offset) {
  THandle* h = FindHandle(handle);
  if (!h) return 0;
  switch (origin) {
    case 0: h->Position = offset; break;
    case 1: h->Position += offset; break;
    case 2: h->Position = static_cast<int64_t>(FDir->ReadItem(h->EntryIndex).Size) + offset; break;
    default: break;
  }
  return h->Position;
}

void TESingleFileStore::ZeroTail(TDIREntry& entry, const THandle& h, int64_t newSize) {
  // Bytes past the new end in its last page would otherwise come back if
  // the file grows again.
  const int64_t D = FPageFile->DataSize();
  if (newSize % D == 0) return;
  std::vector<int32_t> pages;
  FMaps->GetPagesForRange(entry, false, newSize, 0, pages);
  if (pages.empty()) return;
  std::string key = KeyFor(entry, h);
  TESFCPage page = FPageFile->NewPage();
  if (!FPageFile->ReadPage(page, pages[0], -1, key, false))
    throw EReadError("TESingleFileStore.SetFileSize - can not read page, pageNo = " + std::to_string(pages[0]));
  std::fill(page.Data.begin() + newSize % D, page.Data.end(), 0);
  if (!FPageFile->WritePage(page, pages[0], -1, key))
    throw EWriteError("TESingleFileStore.SetFileSize - can not save page, pageNo = " + std::to_string(pages[0]));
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
    TDIREntry entry = FDir->ReadItem(h->EntryIndex);
    int32_t oldFirstMap = entry.FirstMapPageNo;
    if (newSize < static_cast<int64_t>(entry.Size)) ZeroTail(entry, *h, newSize);
    TIntegerArray released;
    if (!FMaps->SetMapSize(entry, true, newSize, released)) {
      Fail(FMaps->LastError() != 0 ? FMaps->LastError() : esfcContainerFull);
      return FLastError;
    }
    entry.Size = static_cast<uint64_t>(newSize);
    entry.LastWriteTime = NowAsDosFileTime();
    try {
      FDir->WriteItem(h->EntryIndex, entry);
    } catch (...) {
      FMaps->Forget(entry.FirstMapPageNo);
      FMaps->Forget(oldFirstMap);
      throw;
    }
    // Only now that no entry points at them may the pages go back.
    FFreeSpace->FreePages(released);
    h->Position = newSize;
    return newSize;
  } catch (const std::exception& e) {
    FailFrom(e);
    return FLastError;
  }
}

bool TESingleFileStore::FileFlush(int handle) { return FPageFile->Flush(); }

bool TESingleFileStore::DeleteFile(const std::string& name) {
  FLastError = 0;
  try {
    int index = FDir->FindEntry(name);
    if (index < 0 || FDir->OpenCount(index) > 0) return false;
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
  } catch (const std::exception& e) {
    FailFrom(e);
    return false;
  }
}

bool TESingleFileStore::RenameFile(const std::string& oldName, const std::string& newName) {
  FLastError = 0;
  try {
    FDir->SetLastError(0);
    bool ok = FDir->RenameEntry(oldName, newName);
    if (!ok && FDir->LastError() != 0) Fail(FDir->LastError());
    return ok;
  } catch (const std::exception& e) {
    FailFrom(e);
    return false;
  }
}

bool TESingleFileStore::FileExists(const std::string& name) const { return FDir->FindEntry(name) >= 0; }

bool TESingleFileStore::ForceDirectories(const std::string& path) {
  FLastError = 0;
  try {
    FDir->SetLastError(0);
    bool ok = FDir->ForceDirectories(path);
    if (!ok && FDir->LastError() != 0) Fail(FDir->LastError());
    return ok;
  } catch (const std::exception& e) {
    FailFrom(e);
    if (FDir->LastError() == esfcContainerFull) Fail(esfcContainerFull);
    return false;
  }
}

bool TESingleFileStore::DirectoryExists(const std::string& path) { return FDir->EntryExists(path); }

int TESingleFileStore::FindFirst(const std::string& path, int attr, TSearchRec& rec) {
  return FDir->FindFirst(path, attr, rec);
}
int TESingleFileStore::FindNext(TSearchRec& rec) { return FDir->FindNext(rec); }
void TESingleFileStore::FindClose(TSearchRec& rec) { FDir->FindClose(rec); }

void TESingleFileStore::SetInMemory(bool value) {
  FPageFile->SetInMemory(value);
  FInMemory = value;
}

int64_t TESingleFileStore::GetSize() const { return FPageFile->StreamSize(); }
bool TESingleFileStore::HasPassword() const { return FPageFile->HasPassword(); }
