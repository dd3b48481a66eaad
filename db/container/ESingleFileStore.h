// The single-file container as the engine sees it: a small file system with
// handles, paths and directories inside one file, optionally encrypted under
// a container password, with optional per-file passwords. Operations report
// failure by result and LastError; they do not throw.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "db/container/ESFCArrays.h"
#include "db/container/ESFCDirectory.h"
#include "db/container/ESFCFileMaps.h"
#include "db/container/ESFCFreeSpace.h"
#include "db/container/ESFCPageFile.h"

// LastError codes of the container (the page layer's -7 to -13 pass through).
enum : int {
  esfcFileNotFound = -2,   // the name does not resolve
  esfcUnknownHandle = -6,
  esfcNoRepairMemory = -14,
  esfcRepairRename = -15,
  esfcFileIsOpen = -16,
  esfcContainerFull = -17,
  esfcInternal = -18,      // a structure of the container could not be read or written
  esfcPasswordRefused = -19,
  esfcRepairDamaged = -20, // a repair finished but found damaged pages (see its log)
  esfcDamaged = -21,       // the container is damaged: it is not changed until repaired
};

class TESingleFileStore {
public:
  using TProgressEvent = std::function<void(TESingleFileStore& sender, bool& cancel, double percent)>;
  using TDiskFullEvent = std::function<void(TESingleFileStore& sender)>;
  using TPasswordEvent =
      std::function<void(TESingleFileStore& sender, const std::string& fileName, std::string& password, bool& cancel)>;
  // The prompt used when no OnPassword handler is set: caption, prompt and
  // the text to edit; false when the user cancels. The user interface
  // installs its input box here; without one the prompt counts as cancelled.
  using TPasswordQuery = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
  static void SetPasswordQuery(TPasswordQuery query);

  // fileMode 0xFFFF creates the container (replacing a file of that name).
  // Raises when the container cannot be created or opened, or the password
  // is wrong.
  TESingleFileStore(const std::string& fileName, uint16_t fileMode, bool inMemory, const std::string& password = "",
                    const std::string& hintQuestion = "", const std::string& hintAnswer = "", int pageSizeKB = 4,
                    int extentPages = 16);
  // Opens the container only to repair it (read-write, others may read):
  // a directory whose chain of pages breaks (a file cut short or zero-filled
  // past a directory page) is loaded as far as it goes, with the directory
  // pages found beyond the break. Such a container is damaged: nothing but
  // a repair changes it. Raises as the constructor does otherwise.
  static std::unique_ptr<TESingleFileStore> OpenForRepair(const std::string& fileName, const std::string& password);
  ~TESingleFileStore();
  TESingleFileStore(const TESingleFileStore&) = delete;
  TESingleFileStore& operator=(const TESingleFileStore&) = delete;

  // mode 0xFFFF creates (replaces) the file; a handle >= 0, or -1.
  int FileOpen(const std::string& name, uint32_t mode, const std::string& password = "",
               const std::string& hintQuestion = "", const std::string& hintAnswer = "");
  int FileCreate(const std::string& name, const std::string& password = "", const std::string& hintQuestion = "",
                 const std::string& hintAnswer = "");
  void FileClose(int handle);
  int64_t FileRead(int handle, void* buffer, int64_t count);
  int64_t FileWrite(int handle, const void* buffer, int64_t count);
  int64_t FileSeek(int handle, int origin, int64_t offset);
  int64_t SetFileSize(int handle, int64_t newSize);
  bool FileFlush(int handle);
  bool DeleteFile(const std::string& name);
  bool RenameFile(const std::string& oldName, const std::string& newName);
  bool FileExists(const std::string& name) const;
  bool ForceDirectories(const std::string& path);
  bool DirectoryExists(const std::string& path);
  int FindFirst(const std::string& path, int attr, TSearchRec& rec);
  int FindNext(TSearchRec& rec);
  void FindClose(TSearchRec& rec);
  void SetInMemory(bool value);
  int64_t GetSize() const;
  bool HasPassword() const;
  // Rebuilds the container into a fresh copy and swaps it in. False when
  // nothing was changed, or when the copy was swapped in but damaged pages
  // were met (LastError -20; the log names them).
  bool RepairFile(std::string& log, bool strict, bool changePassword, const std::string& newPassword,
                  const std::string& hintQuestion, const std::string& hintAnswer);
  bool Repair(std::string& log, bool strict);

  // Raises, as opening does, when the file cannot be opened or its header is
  // damaged.
  static bool CheckContainerPassword(const std::string& fileName, const std::string& password);
  // False also for a file that is missing or not a sound container.
  static bool IsContainerEncrypted(const std::string& fileName);

  TProgressEvent OnProgress;
  TDiskFullEvent OnDiskFull;
  TPasswordEvent OnPassword;

  int LastError() const { return FLastError; }
  // The text of the failure behind esfcInternal.
  const std::string& LastErrorMessage() const { return FLastErrorMessage; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  const std::string& FileName() const { return FFileName; }
  int64_t FileSize(int handle) const; // -1 for an unknown handle
  // Directory and map pages that failed their check when the container was
  // opened (a torn map page after an unclean close is rebuilt, not counted).
  // A damaged container is read, never changed, until it is repaired.
  std::vector<int32_t> DamagedPages() const;
  bool Damaged() const { return !DamagedPages().empty() || (FDir && FDir->Salvaged()); }
  // Pages found in use by nothing and given back when the container was
  // opened after an unclean close.
  int ReclaimedPages() const { return FReclaimed; }

  // The layers, for tests and tools that inspect a container.
  TPageFileManager& PageFile() { return *FPageFile; }
  TFreeSpaceManager& FreeSpace() { return *FFreeSpace; }
  TDIRManager& Directory() { return *FDir; }
  TUserFilePageMapManager& FileMaps() { return *FMaps; }

private:
  struct TSalvageTag {};
  TESingleFileStore(const std::string& fileName, const std::string& password, TSalvageTag);
  struct THandle {
    int EntryIndex = -1;
    int64_t Position = 0;
    uint32_t Mode = 0;
    std::string FileKey;
  };
  void OpenManagers(uint16_t fileMode, const std::string& password, const std::string& hintQuestion,
                    const std::string& hintAnswer, int pageSizeKB, int extentPages);
  void CloseManagers();
  THandle* FindHandle(int handle) const { return FHandles.Find(handle); }
  std::string KeyFor(const TDIREntry& entry, const THandle& h) const;
  bool AskPassword(const std::string& name, std::string& password);
  void Fail(int code);
  void FailFrom(const std::exception& e);
  void FailCurrent(); // inside a catch: records the exception being handled
  void DiskFull();
  bool DoRepairFile(std::string& log, bool strict, bool changePassword, const std::string& newPassword,
                    const std::string& hintQuestion, const std::string& hintAnswer);
  bool Rewrite(THandle& h, TDIREntry& entry, int64_t newSize, int64_t at, const uint8_t* src, int64_t count);
  // Before the first change: refuses when the container is damaged, and
  // marks it as being written (see Reclaim).
  bool BeginWrite();
  // Writes what waits in memory: access times and the free-space maps.
  void SaveChanges();
  // After an unclean close: the maps are rebuilt from what the directory
  // and the file maps use, so pages taken by an interrupted call come back.
  void Reclaim();

  std::unique_ptr<TPageFileManager> FPageFile;
  std::unique_ptr<TDIRManager> FDir;
  std::unique_ptr<TFreeSpaceManager> FFreeSpace;
  std::unique_ptr<TUserFilePageMapManager> FMaps;
  TSortedPtrArray<THandle> FHandles;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FCancel = false;
  std::string FPassword;
  std::string FFileName;
  uint16_t FFileMode;
  double FProgressPosition = 0, FProgressTotal = 0;
  bool FInMemory;
  bool FSalvage = false;
  int FLastError = 0;
  std::string FLastErrorMessage;
  bool FDirtyMarked = false;
  bool FChanged = false; // something was written since the container was opened
  TESFCPage FReadPage; // reused by every read
  std::vector<int32_t> FReadPages;
  // Runs of fresh pages are gathered here for one write; kept, because
  // fresh memory costs a fault per 4 KB at first touch.
  std::vector<uint8_t> FWriteRun;
  // A write's fresh pages, encoded; the buffers are kept for the same reason.
  struct TFreshPage {
    int32_t PageNo = 0;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TFreshPage> FFresh;
  struct TPageLists {
    std::vector<int32_t> OldData, OldMaps, NewData, NewMaps;
    std::vector<char> Fresh;
  } FPageLists; // Rewrite's, kept for the same reason
  TESFCPage FWritePage;
  // The stamp of the last data page written: the clock's, kept growing
  // within a session.
  uint64_t FLastStamp = 0;
  uint64_t NextStamp();
  // The sound data pages that say which file and place they hold, the last
  // written of each place (a repair's stand-in for a lost map).
  struct TOwnedPage {
    int32_t PageNo = -1;
    uint64_t Stamp = 0;
  };
  void ScanFilePages(std::map<std::pair<int, int>, TOwnedPage>& owned);
  int FReclaimed = 0;
};
