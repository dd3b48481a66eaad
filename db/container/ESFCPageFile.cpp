// The container's page layer: header, page I/O with checksums and encryption,
// growth by pages.
//
// A second copy of the header lives right after it in page 0 (bytes 256..511,
// otherwise unused) once the container has whole pages. It is written before
// the header itself, so that a header write torn by a failing disk leaves one
// intact copy to open the container with.
#include "db/container/ESFCPageFile.h"

#include <algorithm>
#include <cstring>

#include "db/container/ESFCBytes.h"
#include "db/container/ESFCCodec.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysInfo.h"

namespace {
constexpr char kSignature[] = "AASFSSGN";
constexpr uint32_t kVersion = 0x40000000;
constexpr int64_t kBackupHeaderAt = ESFCHeaderSize;
// Pages larger than this are refused: every page is held whole in memory, and
// a damaged size field must not make us allocate without bound.
constexpr int kMaxPageSizeKB = 16384;
constexpr int64_t kOSBlock = 4096;
constexpr int64_t kBlockPages = 16;
// Small: the cache's memory is new at every open, and new memory costs a
// fault per 4 KB when first touched (under the compatibility layer on a
// virtual machine, as much as reading the page from the file again).
constexpr size_t kCacheBytes = size_t(1) << 20;
// While the container is open for writing, bytes 512..519 of page 0 (unused
// by the header and its copy) hold this mark; a clean close clears it. Found
// at the next open, it says that the last writer was stopped half way.
constexpr int64_t kDirtyMarkAt = 512;
constexpr char kDirtySignature[] = "ESFCOPEN";

std::string NameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
} // namespace

TPageFileManager::TPageFileManager(const std::string& fileName, uint16_t fileMode, const std::string& password,
                                   const std::string& hintQuestion, const std::string& hintAnswer, bool inMemory,
                                   int pageSizeKB, int extentPages)
    : FFileName(fileName), FInMemory(inMemory), FPassword(password) {
  if (pageSizeKB <= 0) throw Exception("TPageFileManager.Create - page size should be >= 1 Kb.");
  if (pageSizeKB > kMaxPageSizeKB)
    throw Exception("TPageFileManager.Create - page size should be <= " + std::to_string(kMaxPageSizeKB) + " Kb.");
  if (extentPages <= 0) throw Exception("TPageFileManager.Create - extent page count should be >= 1 Page.");
  FReadOnly = (fileMode & 3) == 0;
  // Creating does not shut other processes out: a second program instance
  // must be able to read the database the first has just made and holds, as
  // it reads one the first opened for writing. (Created exclusively, the
  // container stayed closed to it until the first had closed it once, and
  // it read as a container with a corrupted header.)
  FExclusive = (fileMode & 0x10) == 0x10 && fileMode != ESFCCreateMode;
  FStream = std::make_unique<TESFCHugeFile>(fileName, FReadOnly, FExclusive, inMemory, -1);
  if (fileMode == ESFCCreateMode) {
    if (!FStream->Open(true, true)) throw EFCreateError("File " + NameOf(fileName) + " can not be created.");
    FHeader.fill(0);
    std::memcpy(FHeader.data(), kSignature, 8);
    esfc::PutU32(&FHeader[12], kVersion);
    SetField(16, pageSizeKB * 1024);
    SetField(20, extentPages);
    SetField(24, 1);
    SetPageCount(1);
    if (!password.empty()) {
      SetHasPassword(true);
      TESFCPasswordBlock block;
      WritePasswordBlock(block, password, hintQuestion, hintAnswer);
      SetPasswordBlock(block);
    }
    SaveHeader();
  } else {
    if (!FStream->Open(false, true)) {
      FStream.reset();
      throw EFOpenError("File " + NameOf(fileName) + " has corrupted header.");
    }
    LoadHeader();
  }
  if (HasPassword()) CheckPasswordBlock(PasswordBlock(), password, FPageKey);
}

TPageFileManager::~TPageFileManager() = default;

int TPageFileManager::GetField(int offset) const { return esfc::GetI32(&FHeader[offset]); }
void TPageFileManager::SetField(int offset, int value) { esfc::PutI32(&FHeader[offset], value); }

TESFCPasswordBlock TPageFileManager::PasswordBlock() const {
  TESFCPasswordBlock b;
  std::memcpy(b.data(), &FHeader[52], b.size());
  return b;
}

void TPageFileManager::SetPasswordBlock(const TESFCPasswordBlock& block) {
  std::memcpy(&FHeader[52], block.data(), block.size());
}

uint32_t TPageFileManager::HeaderChecksum(const uint8_t* header) {
  return esfc::XorChecksum(header + 12, ESFCHeaderSize - 12);
}

bool TPageFileManager::HeaderValid(const uint8_t* header) {
  if (std::memcmp(header, kSignature, 8) != 0 || esfc::GetU32(header + 8) != HeaderChecksum(header)) return false;
  // The XOR checksum is easily matched by a damaged or crafted header: the
  // fields everything else divides by and sizes from must make sense too.
  int32_t pageSize = esfc::GetI32(header + 16), extent = esfc::GetI32(header + 20);
  int32_t firstExtentPage = esfc::GetI32(header + 24), pageCount = esfc::GetI32(header + 48);
  if (pageSize < 1024 || pageSize % 1024 != 0 || pageSize / 1024 > kMaxPageSizeKB) return false;
  if (extent <= 0 || firstExtentPage < 1 || pageCount < 1) return false;
  int32_t gamPages = esfc::GetI32(header + 28), pfsPages = esfc::GetI32(header + 32);
  int32_t dirPages = esfc::GetI32(header + 36), firstDirPage = esfc::GetI32(header + 40);
  int32_t entries = esfc::GetI32(header + 44);
  if (gamPages < 0 || gamPages > pageCount || pfsPages < 0 || pfsPages > pageCount) return false;
  if (dirPages < 0 || dirPages > pageCount) return false;
  if (dirPages > 0 && (firstDirPage < 1 || firstDirPage >= pageCount)) return false;
  return entries >= 0 && entries <= int64_t(dirPages) * ((pageSize - ESFCPageHeaderSize) / 512);
}
namespace {
bool ReadSoundHeader(TESFCHugeFile& stream, uint8_t* buf, bool (*valid)(const uint8_t*)) {
  stream.Seek(0, 0);
  if (stream.GetSize() >= ESFCHeaderSize && stream.Read(buf, ESFCHeaderSize) == ESFCHeaderSize && valid(buf))
    return true;
  if (stream.GetSize() < kBackupHeaderAt + ESFCHeaderSize) return false;
  stream.Seek(0, kBackupHeaderAt);
  return stream.Read(buf, ESFCHeaderSize) == ESFCHeaderSize && valid(buf);
}
} // namespace

void TPageFileManager::LoadHeader() {
  uint8_t buf[ESFCHeaderSize];
  if (!ReadSoundHeader(*FStream, buf, &HeaderValid))
    throw Exception("TESingleFileStore.LoadHeader - Invalid ESFC file, header is corrupted.");
  std::memcpy(FHeader.data(), buf, ESFCHeaderSize);
  // A file cut short keeps the page count of its header: the maps say which
  // pages are in use, and lowering the count would let a later growth hand
  // out pages that a file still points at. The pages that are gone read as
  // missing. But a count beyond what the file holds by more than one map
  // interval is no cut file: it is a damaged or crafted header, and growing
  // to it would know no bound.
  int64_t held = (FStream->GetSize() + PageSize() - 1) / PageSize();
  int bits = 8 * DataSize(), extent = ExtentPages();
  int64_t interval = int64_t((bits - bits % extent) / extent) * extent;
  if (PageCount() > held + interval || FirstExtentPage() > std::max(PageCount(), 1))
    throw Exception("TESingleFileStore.LoadHeader - Invalid ESFC file, header is corrupted.");
  FMissingPages = PageCount() > held ? static_cast<int>(PageCount() - held) : 0;
}

int TPageFileManager::TearOffset(int32_t pageNo) const {
  // The operating system writes a file 4 KB at a time: a write cut by a
  // kill keeps whole 4 KB blocks. Container pages start 280 bytes (plus the
  // header offset) past a block boundary, so every page straddles one.
  int64_t at = FStream->FileOffsetOf(PageOffset(pageNo));
  int cut = static_cast<int>((kOSBlock - at % kOSBlock) % kOSBlock);
  return cut == 0 ? PageSize() : cut;
}

bool TPageFileManager::DirtyMark() const {
  if (FStream->GetSize() < kDirtyMarkAt + 8) return false;
  uint8_t mark[8];
  if (!FStream->ReadAt(kDirtyMarkAt, mark, 8)) return false;
  return std::memcmp(mark, kDirtySignature, 8) == 0;
}

void TPageFileManager::SetDirtyMark(bool dirty) {
  if (FReadOnly || FStream->GetSize() < kDirtyMarkAt + 8) return;
  uint8_t mark[8] = {};
  if (dirty) std::memcpy(mark, kDirtySignature, 8);
  if (!FStream->WriteAt(kDirtyMarkAt, mark, 8))
    throw EWriteError("TPageFileManager.SetDirtyMark - can not write the mark.");
}

void TPageFileManager::ReadHeaderOf(const std::string& fileName, std::array<uint8_t, ESFCHeaderSize>& header) {
  TESFCHugeFile stream(fileName, true, false, false, -1);
  if (!stream.Open(false, true)) throw EFOpenError("File " + NameOf(fileName) + " has corrupted header.");
  if (!ReadSoundHeader(stream, header.data(), &HeaderValid))
    throw Exception("TESingleFileStore.LoadHeader - Invalid ESFC file, header is corrupted.");
}

void TPageFileManager::SaveHeader() {
  if (FReadOnly) return;
  esfc::PutU32(&FHeader[8], HeaderChecksum(FHeader.data()));
  bool ok = true;
  if (FStream->GetSize() >= kBackupHeaderAt + ESFCHeaderSize) {
    // Header and copy go out in one write. When the container starts right
    // after its part header (280 bytes), the copy lies inside one 512-byte
    // sector and the header across the sector before it: a write cut by a
    // failing disk leaves one of the two whole.
    uint8_t both[2 * ESFCHeaderSize];
    std::memcpy(both, FHeader.data(), ESFCHeaderSize);
    std::memcpy(both + ESFCHeaderSize, FHeader.data(), ESFCHeaderSize);
    ok = FStream->WriteAt(0, both, sizeof both) == int64_t(sizeof both);
  } else {
    ok = FStream->WriteAt(0, FHeader.data(), ESFCHeaderSize) == ESFCHeaderSize;
  }
  if (!ok) throw EWriteError("TPageFileManager.SaveHeader - can not write the header.");
}

int64_t TPageFileManager::ReadBytes(int64_t offset, uint8_t* buffer, int64_t count, const uint8_t** view) {
  if (view) *view = buffer;
  const int64_t blockSize = kBlockPages * PageSize();
  const int64_t block = offset / blockSize, start = block * blockSize;
  auto it = FBlocks.find(block);
  if (offset + count > start + blockSize) return FStream->ReadAt(offset, buffer, count); // spans two blocks
  if (it != FBlocks.end() && int64_t(it->second.size()) < offset - start + count) {
    // Read before the stream grew this far: read again.
    DropBlock(it);
    it = FBlocks.end();
  }
  if (it == FBlocks.end()) {
    const int64_t held = std::max<int64_t>(0, std::min(blockSize, FStream->GetSize() - start));
    std::vector<uint8_t> bytes = TakeBuffer(size_t(held));
    int64_t got = bytes.empty() ? 0 : FStream->ReadAt(start, bytes.data(), int64_t(bytes.size()));
    if (got < int64_t(bytes.size())) {
      // The disk gave less than the stream holds: an error for this read,
      // and nothing kept that a later read would take as the whole block.
      int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, got - (offset - start)));
      if (n > 0) std::memcpy(buffer, bytes.data() + (offset - start), size_t(n));
      if (FSpare.size() < 2) FSpare.push_back(std::move(bytes));
      return n;
    }
    while (!FBlockOrder.empty() && (FBlocks.size() + 1) * size_t(blockSize) > kCacheBytes) {
      auto old = FBlocks.find(FBlockOrder.front());
      if (old != FBlocks.end()) DropBlock(old);
      FBlockOrder.pop_front();
    }
    it = FBlocks.emplace(block, std::move(bytes)).first;
    FBlockOrder.push_back(block);
  }
  int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(it->second.size()) - (offset - start)));
  if (view) *view = it->second.data() + (offset - start); // no copy: read in place
  else if (n > 0) std::memcpy(buffer, it->second.data() + (offset - start), size_t(n));
  return n;
}

void TPageFileManager::CacheWritten(int64_t offset, const uint8_t* data, int64_t count) {
  const int64_t blockSize = kBlockPages * PageSize();
  for (int64_t block = offset / blockSize; count > 0 && block * blockSize < offset + count; ++block) {
    auto it = FBlocks.find(block);
    if (it == FBlocks.end()) continue;
    const int64_t start = block * blockSize;
    const int64_t from = std::max(offset, start), to = std::min(offset + count, start + blockSize);
    if (to - start > int64_t(it->second.size())) {
      DropBlock(it); // past what was read: read again when wanted
      continue;
    }
    std::memcpy(it->second.data() + (from - start), data + (from - offset), size_t(to - from));
  }
}

void TPageFileManager::ClearCache() {
  FBlocks.clear();
  FBlockOrder.clear();
  FSpare.clear();
}

std::vector<uint8_t> TPageFileManager::TakeBuffer(size_t size) {
  // A block's memory is used again rather than given back: fresh memory
  // costs a fault per 4 KB at first touch, more than reading into it.
  if (FSpare.empty()) return std::vector<uint8_t>(size);
  std::vector<uint8_t> bytes = std::move(FSpare.back());
  FSpare.pop_back();
  bytes.resize(size);
  return bytes;
}

void TPageFileManager::DropBlock(std::unordered_map<int64_t, std::vector<uint8_t>>::iterator it) {
  if (FSpare.size() < 2) FSpare.push_back(std::move(it->second));
  FBlocks.erase(it);
}

TESFCPage TPageFileManager::NewPage() const {
  TESFCPage page;
  page.Data.assign(static_cast<size_t>(DataSize()), 0);
  return page;
}

bool TPageFileManager::ReadPage(TESFCPage& page, int32_t pageNo, int dataSize, const std::string& key, bool raw) {
  FLastError = 0;
  if (dataSize < 0) dataSize = DataSize();
  if (dataSize > 0 && page.Data.empty()) throw Exception("TPageFileManager.ReadPage - pData is nil.");
  if (dataSize > DataSize() || static_cast<size_t>(dataSize) > page.Data.size())
    throw Exception("TPageFileManager.ReadPage - data size too large.");
  int64_t offset = PageOffset(pageNo);
  int64_t want = ESFCPageHeaderSize + dataSize;
  FScratch.resize(static_cast<size_t>(want));
  int64_t got = 0;
  const uint8_t* h = FScratch.data();
  // Pages outside the stream (a damaged map or link) read as missing, not as an exception.
  if (pageNo > 0 && offset + ESFCPageHeaderSize <= FStream->GetSize())
    got = ReadBytes(offset, FScratch.data(), want, &h);
  return DecodePage(h, got, page, dataSize, key, raw);
}

namespace {
// The directory tags: byte 11 says which (1 a chain page, 2 a copy), 12..15
// the place, 16..19 the partner, 20..23 their check. Random bytes pass it
// once in 2^32; tied to the page's checksum, a tag never outlives its page.
constexpr uint8_t kChainPage = 1, kChainCopy = 2, kFilePage = 3;
// A data page's tag: byte 11 is 3, 12..15 the entry, 16..19 the page's place
// in the file, 20..27 the stamp, 28..31 their check.
uint32_t FilePageTagCheck(int32_t owner, int32_t place, uint64_t stamp, uint32_t checksum) {
  uint32_t h = 0x7F4A7C15u ^ checksum;
  for (uint32_t v : {uint32_t(kFilePage), uint32_t(owner), uint32_t(place), uint32_t(stamp), uint32_t(stamp >> 32)}) {
    h = (h ^ v) * 0x85EBCA6Bu;
    h ^= h >> 13;
  }
  return h;
}
uint32_t DirectoryTagCheck(uint8_t role, int32_t place, int32_t partner, uint32_t checksum) {
  uint32_t h = 0x9E3779B9u ^ checksum;
  for (uint32_t v : {uint32_t(role), uint32_t(place), uint32_t(partner)}) {
    h = (h ^ v) * 0x85EBCA6Bu;
    h ^= h >> 13;
  }
  return h;
}
} // namespace

void TPageFileManager::ParseHeader(const uint8_t* h, TESFCPage& page) {
  page.Link = esfc::GetI32(h);
  page.Checksum = esfc::GetU32(h + 4);
  page.Kind = h[8];
  page.Encryption = h[9];
  page.ChecksumKind = h[10];
  page.ChainPlace = -1;
  page.Partner = -1;
  page.IsCopy = false;
  page.Owner = page.OwnerPage = -1;
  page.Stamp = 0;
  const uint8_t role = h[11];
  if (page.Kind == pkFileData && role == kFilePage) {
    const int32_t owner = esfc::GetI32(h + 12), place = esfc::GetI32(h + 16);
    const uint64_t stamp = esfc::GetU64(h + 20);
    if (owner >= 0 && place >= 0 && esfc::GetU32(h + 28) == FilePageTagCheck(owner, place, stamp, page.Checksum)) {
      page.Owner = owner;
      page.OwnerPage = place;
      page.Stamp = stamp;
    }
    return;
  }
  const int32_t place = esfc::GetI32(h + 12), partner = esfc::GetI32(h + 16);
  if (page.Kind == pkDirectory && (role == kChainPage || role == kChainCopy) && place >= 0 &&
      esfc::GetU32(h + 20) == DirectoryTagCheck(role, place, partner, page.Checksum)) {
    page.ChainPlace = place;
    page.Partner = partner;
    page.IsCopy = role == kChainCopy;
  }
}

bool TPageFileManager::ViewPage(int32_t pageNo, TESFCPage& page, const uint8_t*& data) {
  FLastError = 0;
  data = nullptr;
  const int dataSize = DataSize();
  const int64_t offset = PageOffset(pageNo), want = ESFCPageHeaderSize + dataSize;
  FScratch.resize(static_cast<size_t>(want));
  const uint8_t* h = FScratch.data();
  int64_t got = 0;
  if (pageNo > 0 && offset + ESFCPageHeaderSize <= FStream->GetSize())
    got = ReadBytes(offset, FScratch.data(), want, &h);
  if (got < ESFCPageHeaderSize) {
    FLastError = esfcPageHeaderRead;
    return false;
  }
  ParseHeader(h, page);
  if (got < want) {
    FLastError = esfcPageDataRead;
    return false;
  }
  if (page.ChecksumKind <= 1 && esfc::PageChecksum(page.ChecksumKind, h + ESFCPageHeaderSize, size_t(dataSize)) !=
                                    page.Checksum) {
    FLastError = esfcChecksumMismatch;
    return false;
  }
  data = h + ESFCPageHeaderSize;
  return true;
}

int64_t TPageFileManager::ReadRun(int32_t pageNo, int count, std::vector<uint8_t>& bytes) {
  if (pageNo <= 0 || count <= 0) return 0;
  int64_t offset = PageOffset(pageNo);
  int64_t n = std::min<int64_t>(int64_t(count) * PageSize(), FStream->GetSize() - offset);
  if (n <= 0) return 0;
  bytes.resize(size_t(n));
  return std::max<int64_t>(0, FStream->ReadAt(offset, bytes.data(), n));
}

bool TPageFileManager::DecodePage(const uint8_t* h, int64_t got, TESFCPage& page, int dataSize,
                                  const std::string& key, bool raw) {
  FLastError = 0;
  const std::string& k = key.empty() ? FPageKey : key;
  if (dataSize < 0) dataSize = DataSize();
  if (dataSize > 0 && page.Data.empty()) throw Exception("TPageFileManager.ReadPage - pData is nil.");
  if (dataSize > DataSize() || static_cast<size_t>(dataSize) > page.Data.size())
    throw Exception("TPageFileManager.ReadPage - data size too large.");
  const int64_t want = ESFCPageHeaderSize + dataSize;
  if (got < ESFCPageHeaderSize) {
    if (dataSize > 0) std::memset(page.Data.data(), 0, static_cast<size_t>(dataSize));
    FLastError = esfcPageHeaderRead;
    return false;
  }
  ParseHeader(h, page);
  if (dataSize == 0) return true;
  if (got < want) {
    // Never hand out what the buffer held before.
    std::memset(page.Data.data(), 0, static_cast<size_t>(dataSize));
    FLastError = esfcPageDataRead;
    return false;
  }
  uint8_t* data = page.Data.data();
  std::memcpy(data, h + ESFCPageHeaderSize, static_cast<size_t>(dataSize));
  if (page.ChecksumKind <= 1 && esfc::PageChecksum(page.ChecksumKind, data, dataSize) != page.Checksum) {
    FLastError = esfcChecksumMismatch;
    return false;
  }
  if (raw || page.Encryption == 0) return true;
  if (page.Encryption != 1) {
    FLastError = esfcDecryptFailed;
    return false;
  }
  try {
    esfc::DecipherBuffer(k, data, static_cast<size_t>(dataSize));
  } catch (const Exception&) {
    FLastError = esfcDecryptFailed;
    return false;
  }
  return true;
}

bool TPageFileManager::EncodePage(TESFCPage& page, int dataSize, const std::string& key, std::vector<uint8_t>& out) {
  FLastError = 0;
  const std::string& k = key.empty() ? FPageKey : key;
  if (dataSize < 0) dataSize = DataSize();
  if (dataSize > DataSize() || (dataSize > 0 && static_cast<size_t>(dataSize) > page.Data.size()))
    throw Exception("TPageFileManager.WritePage - data size too large.");
  bool withData = !page.Data.empty() && dataSize > 0;
  if (withData) {
    if (page.Encryption == 1) {
      try {
        esfc::EncipherBuffer(k, page.Data.data(), static_cast<size_t>(dataSize));
      } catch (const Exception&) {
        FLastError = esfcEncryptFailed;
        return false;
      }
    } else if (page.Encryption != 0) {
      throw Exception("TPageFileManager.EncodeBuffer - Unknown encryption type");
    }
    page.Checksum = esfc::PageChecksum(page.ChecksumKind, page.Data.data(), static_cast<size_t>(dataSize));
  }
  // Header and data go out in one write: a write that fails outright leaves
  // the old page whole.
  out.assign(static_cast<size_t>(ESFCPageHeaderSize + (withData ? dataSize : 0)), 0);
  uint8_t* h = out.data();
  esfc::PutI32(h, page.Link);
  esfc::PutU32(h + 4, page.Checksum);
  h[8] = page.Kind;
  h[9] = page.Encryption;
  h[10] = page.ChecksumKind;
  if (page.Kind == pkFileData && page.Owner >= 0 && page.OwnerPage >= 0) {
    h[11] = kFilePage;
    esfc::PutI32(h + 12, page.Owner);
    esfc::PutI32(h + 16, page.OwnerPage);
    esfc::PutU64(h + 20, page.Stamp);
    esfc::PutU32(h + 28, FilePageTagCheck(page.Owner, page.OwnerPage, page.Stamp, page.Checksum));
  }
  if (page.Kind == pkDirectory && page.ChainPlace >= 0) {
    const uint8_t role = page.IsCopy ? kChainCopy : kChainPage;
    h[11] = role;
    esfc::PutI32(h + 12, page.ChainPlace);
    esfc::PutI32(h + 16, page.Partner);
    esfc::PutU32(h + 20, DirectoryTagCheck(role, page.ChainPlace, page.Partner, page.Checksum));
  }
  if (withData) std::memcpy(h + ESFCPageHeaderSize, page.Data.data(), static_cast<size_t>(dataSize));
  return true;
}

bool TPageFileManager::WriteEncoded(int32_t pageNo, const uint8_t* bytes, int64_t count) {
  FLastError = 0;
  if (pageNo <= 0) {
    FLastError = esfcPageHeaderWrite;
    return false;
  }
  int64_t put = FStream->WriteAt(PageOffset(pageNo), bytes, count);
  CacheWritten(PageOffset(pageNo), bytes, put);
  if (put < count) {
    FLastError = put % PageSize() < ESFCPageHeaderSize ? esfcPageHeaderWrite : esfcPageDataWrite;
    return false;
  }
  return true;
}

bool TPageFileManager::WritePage(TESFCPage& page, int32_t pageNo, int dataSize, const std::string& key) {
  if (!EncodePage(page, dataSize, key, FScratch)) return false;
  return WriteEncoded(pageNo, FScratch.data(), int64_t(FScratch.size()));
}

bool TPageFileManager::AddPages(int count) {
  int old = PageCount();
  try {
    int64_t newSize = (int64_t(old) + count) * PageSize();
    FStream->SetSize(newSize);
    if (FStream->GetSize() != newSize) return false;
    SetPageCount(old + count);
    SaveHeader();
    return true;
  } catch (const Exception&) {
    SetPageCount(old);
    return false;
  }
}

int64_t TPageFileManager::GetFreeSpace() const {
  if (FInMemory) return AvailableMemoryBytes();
  return DiskFreeBytes(FFileName);
}

void TPageFileManager::SetInMemory(bool value) {
  ClearCache();
  FStream->SetInMemory(value);
  FInMemory = value;
}

bool TPageFileManager::Rename(const std::string& newName) {
  ClearCache();
  bool ok = FStream->RenameFile(newName);
  if (ok) FFileName = FStream->FileName();
  return ok;
}

bool TPageFileManager::Delete() {
  ClearCache();
  FStream->Close();
  return FStream->DeleteAllParts();
}

bool TPageFileManager::Flush() { return FStream->Flush(); }

void TPageFileManager::CloseStream() {
  ClearCache();
  FStream->Close();
}
