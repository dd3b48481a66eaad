// Repair and compaction of the container: every live file and directory is
// copied into a fresh container named FileName + "_new", which then takes the
// original's place. Damaged pages are reported, never passed off as sound.
#include <algorithm>
#include <cstring>
#include <map>

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"

namespace {
const char* const kLineBreak = "\r\n";

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

void DiscardContainer(std::unique_ptr<TESingleFileStore>& copy, const std::string& name) {
  copy.reset();
  TESFCHugeFile parts(name, false, false, false, -1);
  parts.DeleteAllParts();
}
} // namespace

void TESingleFileStore::ScanFilePages(std::map<std::pair<int, int>, TOwnedPage>& owned) {
  const int held = int(std::min<int64_t>(FPageFile->PageCount(), (FPageFile->StreamSize() + FPageFile->PageSize() - 1) /
                                                                       FPageFile->PageSize()));
  std::vector<uint8_t> run;
  TESFCPage page = FPageFile->NewPage();
  for (int32_t p = 1; p < held; p += 64) {
    const int count = std::min(64, held - p);
    const int64_t got = FPageFile->ReadRun(p, count, run);
    for (int k = 0; k < count; ++k) {
      const int64_t at = int64_t(k) * FPageFile->PageSize();
      if (got <= at || !FPageFile->DecodePage(run.data() + at, got - at, page, -1, std::string(), true) ||
          page.Kind != pkFileData || page.Owner < 0)
        continue;
      TOwnedPage& slot = owned[{page.Owner, page.OwnerPage}];
      if (slot.PageNo < 0 || page.Stamp > slot.Stamp) slot = {p + k, page.Stamp};
    }
  }
}

bool TESingleFileStore::Repair(std::string& log, bool strict) {
  if (FReadOnly) return false;
  return RepairFile(log, strict, false, "", "", "");
}

bool TESingleFileStore::RepairFile(std::string& log, bool strict, bool changePassword, const std::string& newPassword,
                                   const std::string& hintQuestion, const std::string& hintAnswer) {
  log.clear();
  try {
    return DoRepairFile(log, strict, changePassword, newPassword, hintQuestion, hintAnswer);
  } catch (...) {
    // Nothing may escape a call that reports by its result.
    FailCurrent();
    log += std::string("Critical error occured. ") + FLastErrorMessage + kLineBreak;
    return false;
  }
}

bool TESingleFileStore::DoRepairFile(std::string& log, bool strict, bool changePassword,
                                     const std::string& newPassword, const std::string& hintQuestion,
                                     const std::string& hintAnswer) {
  FCancel = false;
  if (!FPageFile || FInMemory || FReadOnly) return false;
  int64_t room = FPageFile->GetFreeSpace();
  if (room >= 0 && room < GetSize()) {
    log = "Not enough space.";
    DiskFull();
    return false;
  }
  FLastError = 0;
  const int pageSizeKB = FPageFile->PageSize() / 1024, extentPages = FPageFile->ExtentPages();
  const std::string copyName = FFileName + "_new";
  std::unique_ptr<TESingleFileStore> copy;
  bool damaged = false;
  try {
    copy = std::make_unique<TESingleFileStore>(copyName, ESFCCreateMode, FInMemory,
                                               changePassword ? newPassword : FPassword,
                                               changePassword ? hintQuestion : "", changePassword ? hintAnswer : "",
                                               pageSizeKB, extentPages);
    TPageFileManager& cpf = copy->PageFile();
    if (!changePassword && FPageFile->HasPassword()) {
      // Same block, same page key: pages can be copied as they are stored.
      cpf.SetPasswordBlock(FPageFile->PasswordBlock());
      cpf.SetHasPassword(true);
      cpf.SetPageKey(FPageFile->PageKey());
      cpf.SaveHeader();
    }
    const int D = FPageFile->DataSize();
    TESFCPage page = FPageFile->NewPage();
    // Damage the open found in the directory and the maps is reported as
    // data pages are: the repair leaves it behind, but says so.
    for (int32_t p : FDir->DamagedPages()) {
      log += "Directory page " + std::to_string(p) + " damaged. " + kLineBreak;
      damaged = true;
    }
    for (int32_t p : FFreeSpace->DamagedPages()) {
      log += "Map page " + std::to_string(p) + " damaged. " + kLineBreak;
      damaged = true;
    }
    // A salvaged directory: what was lost with its pages can be named only
    // as far as pages were found.
    if (FDir->LostPageCount() > 0) {
      log += std::to_string(FDir->LostPageCount()) + " directory page(s) lost" +
             (FDir->FirstLostPage() >= 0 ? " from page " + std::to_string(FDir->FirstLostPage()) + " on" : "") +
             ": the up to " + std::to_string(FDir->LostEntryCount()) +
             " files and directories they listed are gone and cannot be named" +
             (FDir->StrayPages().empty() ? "" : ", but for those of the pages found again, named below") + ". " +
             kLineBreak;
      damaged = true;
    }
    for (const TDIRManager::TFromCopy& fromCopy : FDir->PagesFromCopies()) {
      log += "Directory page " + (fromCopy.PageNo >= 0 ? std::to_string(fromCopy.PageNo) + " " : std::string()) +
             "read from its copy on page " + std::to_string(fromCopy.CopyNo) + ": the files it lists are kept. " +
             kLineBreak;
      damaged = true;
    }
    for (const TDIRManager::TStrayPage& stray : FDir->StrayPages()) {
      std::string names;
      for (const std::string& name : stray.Names) names += (names.empty() ? "" : ", ") + Quoted(name);
      log += "Directory page " + std::to_string(stray.PageNo) +
             " has no known place in the directory: the entries it holds are not recovered" +
             (names.empty() ? std::string() : " (" + names + ")") + ". " + kLineBreak;
      damaged = true;
    }
    if (FPageFile->MissingPages() > 0) {
      log += std::to_string(FPageFile->MissingPages()) + " pages missing at the end of the file. " + kLineBreak;
      damaged = true;
    }
    // The pages found by their marks, by file and place; read once, when a
    // file's map is first found wanting.
    std::map<std::pair<int, int>, TOwnedPage> owned;
    bool scanned = false;
    FProgressTotal = FDir->EntryCount();
    for (int i = 0; i < FDir->EntryCount(); ++i) {
      FProgressPosition = i;
      if (OnProgress) OnProgress(*this, FCancel, FProgressTotal > 0 ? i / FProgressTotal * 100.0 : 0.0);
      if (FCancel) {
        DiscardContainer(copy, copyName);
        log += std::string("RepairFile cancelled. Original file restored.") + kLineBreak;
        return false;
      }
      TDIREntry e = FDir->ReadItem(i);
      if (e.Deleted) continue;
      if (!FDir->PathKnown(i)) {
        // Its own entry survived, the directory holding it did not: its
        // place is unknown, so it is not put anywhere.
        log += std::string(e.IsDirectory ? "Directory " : "File ") + Quoted(FDir->KnownPathTail(i)) +
               " dropped: the directory holding it was lost. " + kLineBreak;
        damaged = true;
        continue;
      }
      std::string path = FDir->GetFullPath(i);
      if (e.IsDirectory) {
        copy->ForceDirectories(path);
        if (!copy->DirectoryExists(path)) log += "Directory " + Quoted(path) + " deleted. " + kLineBreak;
        continue;
      }
      if (e.Parent >= 0) {
        std::string parent = FDir->GetFullPath(e.Parent);
        copy->ForceDirectories(parent);
        if (!copy->DirectoryExists(parent)) {
          log += "Directory " + Quoted(parent) + " deleted. " + kLineBreak;
          continue;
        }
      }
      int h = copy->FileOpen(path, ESFCCreateMode);
      if (h < 0) {
        log += "File " + Quoted(path) + " deleted. " + kLineBreak;
        continue;
      }
      int64_t size = static_cast<int64_t>(e.Size);
      int pageCount = static_cast<int>((size + D - 1) / D);
      std::vector<int32_t> source;
      bool lost = false;
      try {
        if (e.FirstMapPageNo != -1) {
          TIntegerArray *maps, *data;
          FMaps->GetMaps(e, maps, data);
          source = data->ToVector();
        }
      } catch (const Exception& ex) {
        log += "File " + Quoted(path) + ": map unreadable (" + ex.Message() + "). " + kLineBreak;
        lost = true;
      }
      if (int(source.size()) < pageCount) {
        // The map is gone or short: the sound pages that say they hold this
        // file's places fill them in, the last written of each.
        if (!scanned) {
          ScanFilePages(owned);
          scanned = true;
        }
        const size_t listed = source.size();
        for (auto it = owned.find({i, int(listed)}); int(source.size()) < pageCount && it != owned.end();
             it = owned.find({i, int(source.size())}))
          source.push_back(it->second.PageNo);
        if (source.size() > listed) {
          log += "File " + Quoted(path) + ": pages " + std::to_string(listed) + " to " +
                 std::to_string(source.size() - 1) + " found by the marks they carry. " + kLineBreak;
          damaged = true;
          if (int(source.size()) >= pageCount) lost = false;
        }
      }
      if (int(source.size()) < pageCount && !lost) {
        log += "File " + Quoted(path) + ": map lists too few pages. " + kLineBreak;
        lost = true;
      }
      if (lost && strict) {
        copy->FileClose(h);
        copy->DeleteFile(path);
        log += "File " + Quoted(path) + " deleted. " + kLineBreak;
        damaged = true;
        continue;
      }
      damaged = damaged || lost;
      // Pages the map cannot name are not copied (a crafted size must not
      // grow the copy), but the copy ends in one damaged page in their
      // place: a reader meets the loss rather than a shorter file or zeros
      // that look whole.
      if (int64_t(source.size()) < pageCount) {
        log += "File " + Quoted(path) + ": pages " + std::to_string(source.size()) + " to " +
               std::to_string(pageCount - 1) + " lost; the file now ends in a damaged page. " + kLineBreak;
        size = std::min<int64_t>(size, (int64_t(source.size()) + 1) * D);
        pageCount = static_cast<int>(source.size()) + 1;
      }
      if (copy->SetFileSize(h, size) != size) throw Exception("Not enough space");
      int copyIndex = copy->Directory().FindEntry(path);
      TDIREntry ce = copy->Directory().ReadItem(copyIndex);
      std::vector<int32_t> target;
      if (ce.FirstMapPageNo != -1) {
        TIntegerArray *maps, *data;
        copy->FileMaps().GetMaps(ce, maps, data);
        target = data->ToVector();
      }
      bool decipher = changePassword && !e.HasPassword && FPageFile->HasPassword();
      bool encipher = changePassword && !newPassword.empty() && !e.HasPassword;
      uint8_t finalEncryption = e.HasPassword ? 1 : (cpf.HasPassword() ? 1 : 0);
      const uint8_t storedEncryption = e.HasPassword || FPageFile->HasPassword() ? 1 : 0;
      bool fileDropped = false;
      for (int k = 0; k < pageCount && k < int(target.size()); ++k) {
        std::fill(page.Data.begin(), page.Data.end(), 0);
        // As a read of the file takes it: a page that is no data page of
        // this file (a page of zeros past a cut end passes its checksum) is
        // damage, never contents to copy as sound.
        bool readOk = k < int(source.size()) && FPageFile->ReadPage(page, source[size_t(k)], -1, "", !decipher) &&
                      page.Kind == pkFileData && page.Encryption == storedEncryption;
        if (!readOk) {
          if (strict) {
            log += "File " + Quoted(path) + " deleted. " + kLineBreak;
            fileDropped = true;
            break;
          }
          // Copied as found, but the copy's page keeps failing its check, so
          // the damage stays visible to every later reader.
          if (k < int(source.size()))
            log += "File " + Quoted(path) + ": page " + std::to_string(k) + " damaged (error " +
                   std::to_string(FPageFile->LastError() != 0 ? FPageFile->LastError() : esfcChecksumMismatch) +
                   "). " + kLineBreak;
          damaged = true;
        }
        TESFCPage out = page;
        out.Kind = pkFileData;
        out.ChecksumKind = 0;
        out.Link = -1;
        out.Owner = copyIndex;
        out.OwnerPage = k;
        out.Stamp = copy->NextStamp();
        out.Encryption = encipher ? 1 : 0;
        if (!cpf.WritePage(out, target[size_t(k)], -1, "")) {
          copy->DiskFull();
          throw Exception("Not enough space");
        }
        out.Encryption = finalEncryption;
        if (!readOk) out.Checksum = ~out.Checksum;
        if (!cpf.WritePage(out, target[size_t(k)], 0, "")) {
          copy->DiskFull();
          throw Exception("Not enough space");
        }
      }
      copy->FileClose(h);
      if (fileDropped) {
        copy->DeleteFile(path);
        damaged = true;
        continue;
      }
      ce = copy->Directory().ReadItem(copyIndex);
      ce.PasswordBlock = e.PasswordBlock;
      ce.HasPassword = e.HasPassword;
      ce.Attributes = e.Attributes;
      ce.CreationTime = e.CreationTime;
      ce.LastWriteTime = e.LastWriteTime;
      ce.LastAccessTime = e.LastAccessTime;
      copy->Directory().WriteItem(copyIndex, ce);
    }
    if (!copy->PageFile().Flush()) throw Exception("Not enough space");
  } catch (const std::exception& ex) {
    DiscardContainer(copy, copyName);
    log += std::string("Critical error occured. Original file restored.") + kLineBreak + ex.what();
    return false;
  }
  // The swap: the original steps aside under a free backup name, the copy
  // takes its name, and only then is the backup deleted.
  copy.reset();
  CloseManagers();
  std::string backup;
  for (int n = 0;; ++n) {
    backup = FFileName + std::to_string(n);
    if (!::FileExists(backup)) break;
  }
  // The original steps aside with its part chain; a chain too damaged to
  // follow steps aside as its first file only (its header is what names
  // the rest, and the copy replaces it all).
  bool wholeChain = TESFCHugeFile(FFileName, false, true, false, -1).RenameFile(backup);
  bool ok = wholeChain || ::RenameFile(FFileName, backup);
  if (ok && !TESFCHugeFile(copyName, false, true, false, -1).RenameFile(FFileName)) {
    // Undo: the original takes its name back, whatever it takes.
    if (!(wholeChain && TESFCHugeFile(backup, false, true, false, -1).RenameFile(FFileName)))
      ::RenameFile(backup, FFileName);
    ok = false;
  }
  if (!ok) {
    try {
      OpenManagers(2, FPassword, "", "", pageSizeKB, extentPages);
    } catch (...) {
      FailCurrent();
    }
    FLastError = esfcRepairRename;
    log += std::string("The repaired copy could not take the container's name; it is kept as ") + Quoted(copyName) +
           "." + kLineBreak;
    return false;
  }
  if (wholeChain) TESFCHugeFile(backup, false, true, false, -1).DeleteAllParts();
  else ::DeleteFile(backup);
  if (changePassword) FPassword = newPassword;
  OpenManagers(2, FPassword, "", "", pageSizeKB, extentPages);
  if (OnProgress) OnProgress(*this, FCancel, 100.0);
  if (damaged) {
    FLastError = esfcRepairDamaged;
    return false;
  }
  return true;
}
