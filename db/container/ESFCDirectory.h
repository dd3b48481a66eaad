// The container's directory: one 512-byte entry per file or directory, held in
// memory with a name index and a parent index, written back page by page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/container/ESFCArrays.h"
#include "db/container/ESFCFreeSpace.h"
#include "db/container/ESFCPageFile.h"
#include "platform/rtl/Files.h" // TSearchRec, filled by FindFirst
#include "db/container/ESFCPassword.h"

constexpr int ESFCEntrySize = 512;
constexpr size_t ESFCMaxNameLength = 259;
constexpr uint32_t ESFCDirectoryAttr = 0x10;
constexpr int esfcNoSpace = -17;

// A directory entry's password block. Held only when it is not all zero (a
// file with its own password): the directory is kept in memory whole, and
// the block would be two thirds of every entry.
class TESFCEntryPasswordBlock {
public:
  TESFCEntryPasswordBlock() = default;
  TESFCEntryPasswordBlock(const TESFCEntryPasswordBlock& other) { *this = other; }
  TESFCEntryPasswordBlock(TESFCEntryPasswordBlock&&) noexcept = default;
  TESFCEntryPasswordBlock& operator=(const TESFCEntryPasswordBlock& other) {
    if (this != &other) FBlock = other.FBlock ? std::make_unique<TESFCPasswordBlock>(*other.FBlock) : nullptr;
    return *this;
  }
  TESFCEntryPasswordBlock& operator=(TESFCEntryPasswordBlock&&) noexcept = default;

  static constexpr size_t size() { return sizeof(TESFCPasswordBlock); }
  const uint8_t* data() const { return Block().data(); }
  uint8_t* data() { return Block().data(); }
  uint8_t operator[](size_t i) const { return data()[i]; }
  uint8_t& operator[](size_t i) { return data()[i]; }
  const TESFCPasswordBlock& Block() const;
  TESFCPasswordBlock& Block(); // makes a zero block to fill when there is none
  operator const TESFCPasswordBlock&() const { return Block(); }
  operator TESFCPasswordBlock&() { return Block(); }
  // Takes size() bytes, holding them only when one is not zero.
  void Assign(const uint8_t* bytes);

private:
  std::unique_ptr<TESFCPasswordBlock> FBlock;
};

struct TDIREntry {
  int32_t FirstMapPageNo = -1;
  uint64_t Size = 0;
  uint64_t CreationTime = 0;   // FILETIME, UTC
  uint64_t LastWriteTime = 0;
  uint64_t LastAccessTime = 0;
  uint32_t Attributes = 0;
  int32_t Parent = -1;         // entry index of the parent directory, -1 the root
  TESFCEntryPasswordBlock PasswordBlock;
  bool IsDirectory = false;
  bool Deleted = false;
  bool HasPassword = false;
  std::string Name;

  void Encode(uint8_t* p) const;
  static TDIREntry Decode(const uint8_t* p);
};

// Entries in memory with a name index (ignoring case, across directories)
// and a parent index; deleted entries stay but leave both indexes.
class TDIRArray {
public:
  int Count() const { return static_cast<int>(FEntries.size()); }
  int LiveCount() const { return FLive; }
  const TDIREntry& Item(int index) const;
  void Add(TDIREntry entry);
  void Reserve(int count) { FEntries.reserve(size_t(std::max(count, 0))); }
  void UpdateItem(int index, const TDIREntry& entry);
  void RemoveLast();
  // Leaves both indexes as they are: they do not order by time.
  void SetLastAccessTime(int index, uint64_t time) { FEntries[size_t(index)].LastAccessTime = time; }
  // First position in the name index holding name (ignoring case), or -1.
  int FirstByName(const std::string& name) const;
  // The live entry of parent whose name is exactly name (bytes), or -1.
  int FindExact(const std::string& name, int32_t parent) const;
  const std::vector<int32_t>& NameIndex() const;
  // For names of letters, digits and a few marks, when every live name is
  // such a name: the entry of parent equal to name ignoring case (-2 when
  // no entry anywhere has the name, -3 when none in parent), with known
  // set; known stays false when the name index must decide.
  int FindFolded(const std::string& name, int32_t parent, bool& known) const;
  // Entries whose parent is parent, in parent-index order.
  std::vector<int32_t> Children(int32_t parent) const;
  int FirstDeleted() const { return FDeletedSlots.empty() ? -1 : *FDeletedSlots.begin(); }

private:
  void IndexInsert(int index);
  void IndexRemove(int index, const TDIREntry& old);
  void EnsureNameIndex() const;
  static uint64_t HashOf(const std::string& name);
  size_t Bucket(uint64_t hash) const;
  void ChainInsert(int index);
  void Link(int index);
  void ChainRemove(int index, const std::string& oldName);
  std::vector<TDIREntry> FEntries;
  mutable std::vector<int32_t> FNameIndex;
  mutable bool FNameIndexBuilt = false;
  std::vector<int32_t> FParentIndex;
  // Live entries chained by the hash of their name (bucket heads, and the
  // next entry of each entry's chain), as stored and with ASCII case folded
  // (plain names only): a look-up by name without an allocation per entry.
  std::vector<int32_t> FExactHeads, FExactNext, FFoldedHeads, FFoldedNext;
  int FNotPlain = 0; // live entries whose names are not plain
  std::set<int> FDeletedSlots;
  int FLive = 0;
};

int ESFCCompareNames(const std::string& a, const std::string& b); // ignoring case
bool ESFCMatchName(const std::string& pattern, const std::string& name);

class TDIRManager {
public:
  // With salvage, a directory whose chain of pages breaks (a page past the
  // end of a cut file, zeros, a wrong link) is loaded as far as it can be
  // rather than refused: see LostPageCount. Only a repair opens so.
  TDIRManager(TPageFileManager& pageFile, TFreeSpaceManager& freeSpace, bool salvage = false);

  TDIREntry ReadItem(int index) const { return FArray.Item(index); }
  void WriteItem(int index, const TDIREntry& entry);
  int AddItem(const TDIREntry& entry); // the entry's index, or -1 (LastError -17)
  int FindEntry(const std::string& path) const;
  std::string GetFullPath(int index) const;
  int CreateEntry(const std::string& path, const std::string& password, const std::string& hintQuestion,
                  const std::string& hintAnswer);
  int OpenEntry(const std::string& path, const std::string& password, std::string& fileKey);
  void CloseEntry(int index);
  bool CheckFilePassword(const std::string& path, const std::string& password) const;
  // The same for an entry already resolved (one look-up per open).
  int OpenEntryAt(int index, const std::string& password, std::string& fileKey);
  bool CheckFilePasswordAt(int index, const std::string& password) const;
  bool RenameEntry(const std::string& oldPath, const std::string& newPath);
  bool CreateDir(const std::string& path);
  bool ForceDirectories(const std::string& path);
  bool EntryExists(const std::string& path);
  int FindFirst(const std::string& path, int attr, TSearchRec& rec);
  int FindNext(TSearchRec& rec);
  void FindClose(TSearchRec& rec);

  int OpenCount(int index) const;
  int EntryCount() const { return FArray.Count(); }
  const TDIRArray& Entries() const { return FArray; }
  const std::vector<int32_t>& DirPages() const { return FDirPages; }
  // Each directory page is written twice: in its place in the chain and in
  // a copy elsewhere (-1 where none is known yet; files written before
  // copies were kept gain one at the next write of the page), so that a
  // repair finds the entries of a page the disk lost.
  const std::vector<int32_t>& CopyPages() const { return FCopies; }
  int EntriesPerPage() const { return FPerPage; }
  int LastError() const { return FLastError; }
  void SetLastError(int code) { FLastError = code; }
  // Directory pages that failed their check at load; their entries were kept
  // where they looked sound.
  const std::vector<int32_t>& DamagedPages() const { return FDamaged; }
  // A salvaged directory: the places in its chain whose pages were lost
  // (their slots are left free, each marked lost), the page that broke the
  // chain (-1 when its number is not known), and the sound directory pages
  // found outside the chain that could not be given a place, with the names
  // of the entries they hold.
  struct TStrayPage {
    int32_t PageNo = -1;
    std::vector<std::string> Names;
  };
  int LostPageCount() const { return FLostPageCount; }
  int32_t FirstLostPage() const { return FFirstLostPage; }
  int LostEntryCount() const { return int(FLost.size()); }
  bool EntryLost(int index) const { return FLost.count(index) > 0; }
  const std::vector<TStrayPage>& StrayPages() const { return FStrayPages; }
  // A salvaged directory: the places whose page was damaged or lost and
  // whose entries came from the copy kept of it (the page that failed, -1
  // when its number is not known, and the copy).
  struct TFromCopy {
    int32_t PageNo = -1;
    int32_t CopyNo = -1;
  };
  const std::vector<TFromCopy>& PagesFromCopies() const { return FFromCopies; }
  bool Salvaged() const { return FLostPageCount > 0 || !FStrayPages.empty() || !FFromCopies.empty(); }
  // Whether every directory above the entry is a live directory entry (a
  // lost or damaged slot leaves its entries' paths unknown), and the part of
  // the entry's path that is known ("...\dir\name" when a parent is lost).
  bool PathKnown(int index) const;
  std::string KnownPathTail(int index) const;
  // A frozen directory writes nothing on its own (no access times): the
  // container is damaged and waits for a repair.
  void SetFrozen(bool value) { FFrozen = value; }
  // Writes the pages whose entries changed in memory only (access times).
  void SaveChanges();

private:
  struct TSearch {
    std::vector<int32_t> Items;
    size_t Position = 0;
  };
  void Load();
  // Adds the entries of the directory page at chain position position; a
  // page that failed its check gives only the entries that look sound.
  void AddPageEntries(TESFCPage& page, bool sound, int position, int entryCount);
  void Salvage(int brokenAt, int pageCount, int entryCount, std::vector<char>& seen, const std::vector<int>& unread);
  bool EncodePage(int pageIndex, std::vector<uint8_t>& out, bool asCopy = false);
  void WritePage(int pageIndex);
  // The copy page of a chain place, made when there is none or the one
  // named is not sound (another program may have given it back); -1 when
  // the container has no room for it: the page itself is what counts.
  int32_t CopyFor(int pageIndex);
  bool CopyHolds(int32_t copyNo, int pageIndex);
  // A salvage: the sound copy of the chain page at place, read, or false.
  bool ReadCopy(int32_t copyNo, int place, int32_t pageNo, TESFCPage& page);
  void FillSearchRec(int index, TSearchRec& rec) const;
  bool EntryLooksSound(const TDIREntry& e, int entryCount) const;

  TFreeSpaceManager& FFreeSpace;
  std::vector<int32_t> FDirPages;
  int FPerPage;
  int FPageBytes;
  TPageFileManager& FPageFile;
  TDIRArray FArray;
  std::vector<int> FOpenCounts;
  int FLastError = 0;
  std::vector<std::unique_ptr<TSearch>> FSearches;
  std::vector<int32_t> FDamaged;
  bool FFrozen = false;
  bool FSalvage = false;
  int FLostPageCount = 0;
  int32_t FFirstLostPage = -1;
  std::set<int> FLost;
  std::vector<TStrayPage> FStrayPages;
  std::vector<int32_t> FCopies;     // by chain place, as FDirPages
  std::vector<char> FCopyChecked;   // the copy was checked in this session
  std::vector<TFromCopy> FFromCopies;
  std::set<int> FPendingPages; // pages holding access times not yet written
  // Every change writes a page: its buffers are kept, as fresh memory costs
  // a fault per 4 KB at first touch.
  TESFCPage FPage;
  std::vector<uint8_t> FPageBytesOut;
};

// Splits a path into its directory part and last name (see the .cpp).
bool ESFCSplitPath(const std::string& path, std::string& dir, std::string& name);
