// The container's page layer: the 256-byte header at the start of page 0 and
// single pages with their 32-byte page header, checksum and encryption, over
// the backing stream. Maps, directory and files are built on top of it.
#pragma once

#include <array>
#include <deque>
#include <unordered_map>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/container/ESFCHugeFile.h"
#include "db/container/ESFCPassword.h"

// Page kinds as stored in the page header.
enum : uint8_t {
  pkDirectory = 1,
  pkGAM = 2,
  pkSGAM = 3,
  pkPFS = 4,
  pkFileMap = 5,
  pkFileData = 6,
};

// Codes of the page layer's last error.
enum : int {
  esfcPageHeaderRead = -7,
  esfcPageHeaderWrite = -8,
  esfcPageDataRead = -9,
  esfcPageDataWrite = -10,
  esfcChecksumMismatch = -11,
  esfcDecryptFailed = -12,
  esfcEncryptFailed = -13,
};

constexpr uint16_t ESFCCreateMode = 0xFFFF;
constexpr int ESFCPageHeaderSize = 32;
constexpr int ESFCHeaderSize = 256;

// One page in memory: the page header's fields and the data area.
struct TESFCPage {
  int32_t Link = -1;
  uint32_t Checksum = 0;
  uint8_t Kind = 0;
  uint8_t Encryption = 0;
  uint8_t ChecksumKind = 0;
  // Directory pages only, in header bytes the format leaves unused (zero
  // in files written before): the place in the directory's chain the page
  // holds (-1: not said), whether it is the copy kept of that place, and the
  // page it pairs with (the copy of a chain page, the chain page of a copy).
  // Read only when their own check, which covers the page's checksum,
  // holds: so they are as sound as the page.
  int32_t ChainPlace = -1;
  int32_t Partner = -1;
  bool IsCopy = false;
  // File data pages only, in the same bytes: the directory entry of the
  // file the page was written for, its place in the file, and a stamp that
  // grows with every page written, so that of the pages once written for
  // one place the last is known (-1 and 0: not said).
  int32_t Owner = -1;
  int32_t OwnerPage = -1;
  uint64_t Stamp = 0;
  std::vector<uint8_t> Data;
};

class TPageFileManager {
public:
  // fileMode 0xFFFF creates the container; otherwise (mode and 3) = 0 opens it
  // read only and (mode and 0x10) exclusively; a created container is shared
  // for reading, as one opened for writing is. The page geometry arguments
  // count only when creating.
  TPageFileManager(const std::string& fileName, uint16_t fileMode, const std::string& password,
                   const std::string& hintQuestion, const std::string& hintAnswer, bool inMemory, int pageSizeKB,
                   int extentPages);
  ~TPageFileManager();
  TPageFileManager(const TPageFileManager&) = delete;
  TPageFileManager& operator=(const TPageFileManager&) = delete;

  // dataSize < 0 means the whole data area, 0 the page header only; an empty
  // key means the page key. Failures set LastError and give false.
  bool ReadPage(TESFCPage& page, int32_t pageNo, int dataSize, const std::string& key, bool raw);
  // Reads and checks a whole page without copying its data: page takes the
  // page header's fields (its Data is left alone) and data points at the
  // data bytes as stored, not deciphered, valid until the next read or
  // write. Failures as ReadPage's.
  bool ViewPage(int32_t pageNo, TESFCPage& page, const uint8_t*& data);
  // The two halves of ReadPage, for pages that follow each other: the stored
  // bytes of count whole pages from pageNo on in one call (the bytes read,
  // fewer at the end of the stream), and the checks and deciphering of one
  // page of them (stored points at its first byte, available bytes from there).
  int64_t ReadRun(int32_t pageNo, int count, std::vector<uint8_t>& bytes);
  bool DecodePage(const uint8_t* stored, int64_t available, TESFCPage& page, int dataSize, const std::string& key,
                  bool raw);
  // Enciphers page.Data in place when page.Encryption is 1.
  bool WritePage(TESFCPage& page, int32_t pageNo, int dataSize, const std::string& key);
  // The two halves of WritePage: the stored bytes of a page (header and
  // data, enciphered), and writing such bytes, of one page or of several
  // whole pages that follow each other, in one call.
  bool EncodePage(TESFCPage& page, int dataSize, const std::string& key, std::vector<uint8_t>& out);
  bool WriteEncoded(int32_t pageNo, const uint8_t* bytes, int64_t count);
  bool AddPages(int count);
  // Raises EWriteError when the header cannot be written in full.
  void SaveHeader();
  void LoadHeader();

  // Reads and checks the header of a container file without opening it for
  // good (read only, shared); raises as opening does when the file cannot be
  // opened or its header is not sound.
  static void ReadHeaderOf(const std::string& fileName, std::array<uint8_t, ESFCHeaderSize>& header);

  TESFCPage NewPage() const;
  // A kept page buffer made the size of this container's pages.
  TESFCPage& FitPage(TESFCPage& page) const {
    if (page.Data.size() != static_cast<size_t>(DataSize())) page = NewPage();
    return page;
  }
  int DataSize() const { return PageSize() - ESFCPageHeaderSize; }
  int64_t PageOffset(int32_t pageNo) const { return int64_t(pageNo) * PageSize(); }
  int64_t GetFreeSpace() const;
  void SetInMemory(bool value);
  bool Rename(const std::string& newName);
  bool Delete();
  bool Flush();
  void SetFlushOnClose(bool value) { FStream->SetFlushOnClose(value); }
  int64_t StreamSize() const { return FStream->GetSize(); }
  // Closes the backing stream for good (before its files are renamed or deleted).
  void CloseStream();

  int PageSize() const { return GetField(16); }
  int ExtentPages() const { return GetField(20); }
  int FirstExtentPage() const { return GetField(24); }
  int GAMPageCount() const { return GetField(28); }
  void SetGAMPageCount(int v) { SetField(28, v); }
  int PFSPageCount() const { return GetField(32); }
  void SetPFSPageCount(int v) { SetField(32, v); }
  int DirPageCount() const { return GetField(36); }
  void SetDirPageCount(int v) { SetField(36, v); }
  int FirstDirPage() const { return GetField(40); }
  void SetFirstDirPage(int v) { SetField(40, v); }
  int DirEntryCount() const { return GetField(44); }
  void SetDirEntryCount(int v) { SetField(44, v); }
  int PageCount() const { return GetField(48); }
  void SetPageCount(int v) { SetField(48, v); }
  bool HasPassword() const { return FHeader[224] == 1; }
  void SetHasPassword(bool v) { FHeader[224] = v ? 1 : 0; }
  TESFCPasswordBlock PasswordBlock() const;
  void SetPasswordBlock(const TESFCPasswordBlock& block);
  const std::string& PageKey() const { return FPageKey; }
  void SetPageKey(std::string key) { FPageKey = std::move(key); }
  const std::string& Password() const { return FPassword; }

  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  bool InMemory() const { return FInMemory; }
  const std::string& FileName() const { return FFileName; }
  int LastError() const { return FLastError; }
  void SetLastError(int code) { FLastError = code; }
  const std::array<uint8_t, ESFCHeaderSize>& Header() const { return FHeader; }
  // Pages the header counts that are past the end of the file (a file cut short).
  int MissingPages() const { return FMissingPages; }
  // Bytes from the start of the page to the first point where a write of it
  // may be cut off by a kill; bytes from there on may stay as they were.
  int TearOffset(int32_t pageNo) const;
  // The mark of a container opened for writing and not closed cleanly.
  bool DirtyMark() const;
  void SetDirtyMark(bool dirty);

private:
  // Reads through the block cache; the bytes read (fewer at the end of the stream).
  // With view, the bytes may be left where they are cached and *view set to
  // them (valid until the next read or write); otherwise they are in buffer.
  int64_t ReadBytes(int64_t offset, uint8_t* buffer, int64_t count, const uint8_t** view = nullptr);
  void CacheWritten(int64_t offset, const uint8_t* data, int64_t count);
  void ClearCache();
  std::vector<uint8_t> TakeBuffer(size_t size);
  void DropBlock(std::unordered_map<int64_t, std::vector<uint8_t>>::iterator it);
  int GetField(int offset) const;
  void SetField(int offset, int value);
  static uint32_t HeaderChecksum(const uint8_t* header);
  static void ParseHeader(const uint8_t* stored, TESFCPage& page);
  static bool HeaderValid(const uint8_t* header);

  std::unique_ptr<TESFCHugeFile> FStream;
  std::string FFileName;
  bool FInMemory;
  std::array<uint8_t, ESFCHeaderSize> FHeader{};
  bool FReadOnly;
  bool FExclusive;
  std::string FPageKey;
  int FLastError = 0;
  int FMissingPages = 0;
  std::string FPassword;
  std::vector<uint8_t> FScratch;
  // Pages are read in blocks of kBlockPages and kept (a bounded number of
  // blocks, oldest dropped first): the operating system's calls cost far
  // more than copying, and neighbouring pages are mostly wanted together.
  // Writes go to the stream at once and update the cached copy.
  std::unordered_map<int64_t, std::vector<uint8_t>> FBlocks;
  std::deque<int64_t> FBlockOrder;
  std::vector<std::vector<uint8_t>> FSpare; // memory of dropped blocks, for the next
};
