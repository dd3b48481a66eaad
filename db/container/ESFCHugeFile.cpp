// The multi-part backing stream of the container: part headers, the part
// chain and its naming, logical-to-part addressing, disk/memory switching.
#include "db/container/ESFCHugeFile.h"

#include <algorithm>
#include <cstring>

#include "db/container/ESFCBytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"

namespace {

// Compared and written as 8 bytes, so the literal's terminating zero never reaches the file.
constexpr char kPartSignature[] = "AAMVHFSS";
constexpr char kContainerSignature[] = "AASFSSGN";
// The name field starts at byte 16 of the part header and ends at 16 + 261 = 277; the 3 bytes left
// up to 280 are written as zero.
constexpr size_t kNextNameSize = 261;

// A function-local static is built on first use, so a factory can be installed even while other
// static objects are still being constructed.
TESFCPartFactory& Factory() {
  static TESFCPartFactory factory;
  return factory;
}

// The separator stays on the result, so that dir + name gives a full path again: "c:\db\a.abs"
// yields "c:\db\". A bare name yields an empty string.
std::string DirOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Bytes outside A to Z pass unchanged whatever the locale is, so names that differ in the case of
// other letters count as different.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Every occurrence of from in s, ignoring letter case, becomes to.
std::string ReplaceIgnoreCase(const std::string& s, const std::string& from, const std::string& to) {
  // An empty from would match at each position without moving i forward, and the loop would not
  // end.
  if (from.empty()) return s;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    bool hit = i + from.size() <= s.size();
    for (size_t k = 0; hit && k < from.size(); ++k) hit = LowerAscii(s[i + k]) == LowerAscii(from[k]);
    if (hit) {
      // The replacement goes straight to out and is not searched again, so to may itself contain
      // from. With from "data.abs" and to "new.abs", "Data.abs1" becomes "new.abs1".
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

struct TPartHeader {
  bool Valid = false;
  bool BadNext = false; // a next name that would leave the folder: the chain ends here
  int64_t MaxPartSize = 0;
  std::string NextName;
};

// Parts lie beside the first one: a stored name that reaches elsewhere (a
// damaged or crafted header) must never lead us to open, rename or delete
// another file.
bool PartNameSound(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
}

// A short read or a wrong signature leaves Valid false. An unsound next name keeps Valid true but
// sets BadNext and empties NextName, so a caller that looks just at the name sees the end of the
// chain, while OpenParts and RenameFile also test BadNext and report failure.
TPartHeader ReadPartHeader(TESFCAbstractFile& part, int64_t at) {
  TPartHeader h;
  uint8_t buf[ESFCPartHeaderSize];
  if (part.Seek(at, 0) != at || part.Read(buf, ESFCPartHeaderSize) != ESFCPartHeaderSize) return h;
  if (std::memcmp(buf, kPartSignature, 8) != 0) return h;
  h.Valid = true;
  h.MaxPartSize = static_cast<int64_t>(esfc::GetU64(buf + 8));
  h.NextName = esfc::GetZString(buf + 16, kNextNameSize);
  if (!h.NextName.empty() && !PartNameSound(h.NextName)) {
    h.BadNext = true;
    h.NextName.clear();
  }
  return h;
}

} // namespace

void SetESFCPartFactory(TESFCPartFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TESFCAbstractFile> MakeESFCPart(const std::string& fileName, bool readOnly, bool exclusive,
                                                bool inMemory) {
  // An installed factory replaces both defaults, so it must honour inMemory itself.
  if (Factory()) return Factory()(fileName, readOnly, exclusive, inMemory);
  if (inMemory) return std::make_unique<TESFCMemoryFile>(fileName, readOnly, exclusive);
  return std::make_unique<TESFCDiskFile>(fileName, readOnly, exclusive);
}

// Looks for a part signature with a container signature exactly 280 bytes after it; the second
// test keeps a chance match in the preceding bytes from being taken for the header. The result 0
// can also mean that nothing was found, so callers still validate the header there. The part's
// position is put back at the end.
int64_t FindESFCHeaderOffset(TESFCAbstractFile& part) {
  int64_t saved = part.GetPosition();
  int64_t size = part.GetSize();
  constexpr int64_t kBlock = 65535;
  std::vector<uint8_t> block(kBlock);
  int64_t found = 0;
  bool done = false;
  // Blocks overlap by 3 bytes so that a signature across two blocks is seen too.
  for (int64_t start = 0; start < size && !done; start += kBlock - 3) {
    part.Seek(start, 0);
    int64_t n = part.Read(block.data(), kBlock);
    if (n < 4) break;
    // The last i tried in a full block is 65531, and the next block starts at 65532, so no 4-byte
    // match is missed or seen twice.
    for (int64_t i = 0; i + 4 <= n && !done; ++i) {
      if (std::memcmp(&block[i], kPartSignature, 4) != 0) continue;
      int64_t pos = start + i;
      // Both signatures need 280 + 8 = 288 bytes from pos on; a candidate with 287 or fewer left
      // can't qualify.
      if (size - pos <= ESFCPartHeaderSize + 7) continue;
      uint8_t head[ESFCPartHeaderSize + 8];
      // This moves the part's position away from the block, which does no harm because each round
      // of the outer loop seeks to its own start.
      part.Seek(pos, 0);
      if (part.Read(head, sizeof head) != static_cast<int64_t>(sizeof head)) continue;
      if (std::memcmp(head, kPartSignature, 8) == 0 &&
          std::memcmp(head + ESFCPartHeaderSize, kContainerSignature, 8) == 0) {
        found = pos;
        done = true;
      }
    }
    if (n < kBlock) break;
  }
  part.Seek(saved, 0);
  return found;
}

// FCapacity is computed from FMaxPartSize, so FMaxPartSize must stay declared before it in the
// class. The smallest part size accepted is 281, which holds one data byte. No file is touched
// until Open.
TESFCHugeFile::TESFCHugeFile(std::string fileName, bool readOnly, bool exclusive, bool inMemory,
                             int64_t maxPartSize)
    : FFileName(std::move(fileName)), FExclusive(exclusive), FReadOnly(readOnly), FInMemory(inMemory),
      FMaxPartSize(maxPartSize == -1 ? ESFCUnlimitedPartSize : maxPartSize),
      FCapacity(FMaxPartSize - ESFCPartHeaderSize) {
  if (FCapacity <= 0) throw Exception("TESFCHugeFile.Create - part size too small.");
}

TESFCHugeFile::~TESFCHugeFile() {
  // Close keeps the parts of a memory container for a later Open; clearing the flag first makes it
  // drop them here too.
  FInMemory = false;
  Close();
}

// Treats the parts as one row of FCapacity-sized data areas. With a part size of 1000 the capacity
// is 720; position 1500 with no header offset gives part 2, dataOffset 60, FileOffset 340 and Left
// 660. The part index may lie beyond the existing parts, so callers compare it with FParts.size()
// before using it.
TESFCHugeFile::TLocation TESFCHugeFile::Locate(int64_t position) const {
  int64_t x = position + FHeaderOffset;
  int64_t k = x / FCapacity;
  int64_t dataOffset = x - k * FCapacity;
  TLocation loc;
  loc.Part = static_cast<size_t>(k);
  loc.Left = FCapacity - dataOffset;
  // In the first part the data begins after the bytes before the header and
  // the header itself; dataOffset already counts the former.
  loc.FileOffset = ESFCPartHeaderSize + dataOffset;
  return loc;
}

int64_t TESFCHugeFile::PartFileSizeForEnd(int64_t end) const {
  if (end <= 0) return ESFCPartHeaderSize + FHeaderOffset;
  // Locating the last byte instead of the end keeps a full part in its own place: with capacity
  // 720, end 720 gives offset 999 and size 1000, where locating 720 itself would point into the
  // next part.
  return Locate(end - 1).FileOffset + 1;
}

std::string TESFCHugeFile::NewPartName() const {
  // Numbering starts at the current part count, so the second part of "a.abs" is normally
  // "a.abs1". Names found on disk or held by a part of this stream are skipped; the second test
  // matters for memory parts, which need not exist on disk.
  for (size_t n = std::max<size_t>(FParts.size(), 1);; ++n) {
    std::string name = FFileName + std::to_string(n);
    bool taken = ::FileExists(name);
    for (auto& p : FParts) taken = taken || p->FileName() == name;
    if (!taken) return name;
  }
}

void TESFCHugeFile::WritePartHeader(TESFCAbstractFile& part, int64_t at, const std::string& nextName) {
  uint8_t buf[ESFCPartHeaderSize] = {};
  std::memcpy(buf, kPartSignature, 8);
  esfc::PutU64(buf + 8, static_cast<uint64_t>(FMaxPartSize));
  esfc::PutZString(buf + 16, kNextNameSize, nextName);
  if (part.Seek(at, 0) != at) throw EWriteError("TESFCHugeFile.WriteBuffer - Stream write error");
  part.WriteBuffer(buf, ESFCPartHeaderSize);
}

// Creates the next part, or the first when there are none. FParts grows just on success, so after
// a false result the stream still has its former parts.
bool TESFCHugeFile::AddPart() {
  std::string name = FParts.empty() ? FFileName : NewPartName();
  auto part = MakeESFCPart(name, FReadOnly, FExclusive, FInMemory);
  try {
    if (!part->Open(true)) return false;
    // The new part gets its own header, with no next name, before the previous part is made to
    // point at it; a failure here leaves the old chain ending where it did.
    WritePartHeader(*part, FParts.empty() ? FHeaderOffset : 0, std::string());
    if (!FParts.empty()) {
      TESFCAbstractFile& prev = *FParts.back();
      int64_t pos = prev.GetPosition();
      WritePartHeader(prev, FParts.size() == 1 ? FHeaderOffset : 0, FileNameOf(name));
      prev.Seek(pos, 0);
    }
  } catch (const Exception&) {
    return false;
  }
  FParts.push_back(std::move(part));
  return true;
}

void TESFCHugeFile::DeleteLastPartFile() {
  if (FParts.size() <= 1) throw Exception("TESFCHugeFile.DeleteLastPartFile - No parts to delete.");
  std::string name = FParts.back()->FileName();
  // Destroys the part's controller before its file is deleted.
  FParts.pop_back();
  if (!FInMemory) ::DeleteFile(name);
  TESFCAbstractFile& last = *FParts.back();
  int64_t pos = last.GetPosition();
  // The part that is now last must lose its next name, or the next OpenParts would look for the
  // deleted file.
  WritePartHeader(last, FParts.size() == 1 ? FHeaderOffset : 0, std::string());
  last.Seek(pos, 0);
}

// Follows the next names from FFileName and appends each sound part to FParts. On false, the parts
// gathered so far stay there: Open keeps them when it is tolerant and clears them otherwise.
bool TESFCHugeFile::OpenParts() {
  std::string dir = DirOf(FFileName);
  std::string name = FFileName;
  bool ok = true;
  std::vector<std::string> seen; // a chain that comes back to a part ends there
  for (;;) {
    std::string key = name;
    for (char& c : key) c = LowerAscii(c);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
    seen.push_back(key);
    std::unique_ptr<TESFCAbstractFile> part;
    if (FInMemory) {
      // A memory container is filled from the disk file of the same name, which is opened
      // read-only and not exclusively, and is closed again once copied.
      TESFCDiskFile disk(name, true, false);
      if (disk.Open(false)) {
        part = MakeESFCPart(name, FReadOnly, FExclusive, true);
        try {
          if (!part->Open(true)) part.reset();
          else part->CopyFrom(disk, 0);
        } catch (const Exception&) {
          part.reset();
        }
      }
    } else {
      part = MakeESFCPart(name, FReadOnly, FExclusive, false);
      if (!part->Open(false)) part.reset();
    }
    if (!part) return false;
    bool first = FParts.empty();
    // Only the first part may follow foreign bytes; later parts have their header at 0.
    int64_t at = first ? FindESFCHeaderOffset(*part) : 0;
    TPartHeader h = ReadPartHeader(*part, at);
    int64_t partSize = part->GetSize();
    // The size limit of the first part must exceed 280 + at, so that FCapacity is greater than
    // FHeaderOffset and the container's first byte falls in part 0. It also keeps FCapacity above
    // zero, by which Locate divides.
    if (!h.Valid || partSize < at + ESFCPartHeaderSize || (first && h.MaxPartSize <= ESFCPartHeaderSize + at))
      return false;
    if (first) {
      FHeaderOffset = at;
      // The stored limit replaces the one given to the constructor, because addressing must use
      // the size the parts were made with.
      FMaxPartSize = h.MaxPartSize;
      FCapacity = FMaxPartSize - ESFCPartHeaderSize;
    }
    FParts.push_back(std::move(part));
    if (h.BadNext) return false;
    if (h.NextName.empty()) break;
    if (partSize < FMaxPartSize) return false; // a part in the middle of the chain is cut short
    name = dir + h.NextName;
  }
  return ok;
}

bool TESFCHugeFile::Open(bool createNew, bool tolerant) {
  if (FOpen) throw Exception("TESFCHugeFile.InternalOpen - File is already open.");
  bool result;
  // Memory parts outlive Close, and FSize with them, so reopening simply takes them up again.
  // Creating anew over them is refused below until DeleteAllParts has dropped them.
  if (FInMemory && !FParts.empty() && !createNew) {
    result = true;
  } else {
    if (!FParts.empty()) throw Exception("TESFCHugeFile.InternalOpen - File was not closed.");
    if (createNew) {
      // The result is not tested, since it is also false when there is no old file to delete;
      // AddPart decides whether creating worked.
      DeleteAllParts();
      FHeaderOffset = 0;
      result = AddPart();
      FSize = 0;
    } else {
      bool ok = OpenParts();
      result = !FParts.empty() && (ok || tolerant);
      if (result) {
        // The bytes before the first header are no part of the stream. One part of 5280 bytes with
        // its header at 1000 gives -1000 + 5000 = 4000.
        FSize = -FHeaderOffset;
        for (auto& p : FParts) FSize += p->GetSize() - ESFCPartHeaderSize;
      } else {
        FParts.clear();
      }
    }
  }
  FPosition = 0;
  FOpen = result;
  return result;
}

void TESFCHugeFile::Close() {
  if (!FInMemory) {
    FParts.clear();
    FSize = 0;
  }
  FPosition = 0;
  FOpen = false;
}

void TESFCHugeFile::SetFlushOnClose(bool value) {
  for (auto& p : FParts) p->SetFlushOnClose(value);
}

bool TESFCHugeFile::Flush() {
  bool ok = true;
  // Flush stands before ok so that the remaining parts are still flushed after one has failed.
  for (auto& p : FParts) ok = p->Flush() && ok;
  return ok;
}

int64_t TESFCHugeFile::Read(void* buffer, int64_t count) {
  // A position exactly at the end is allowed and reads 0 bytes; beyond it the call raises.
  if (FPosition > FSize) throw EReadError("TESFCHugeFile.Read - Stream read error.");
  count = std::min(count, FSize - FPosition);
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (count > 0) {
    TLocation loc = Locate(FPosition);
    if (loc.Part >= FParts.size()) break;
    int64_t n = std::min(loc.Left, count);
    TESFCAbstractFile& part = *FParts[loc.Part];
    int64_t got = part.Seek(loc.FileOffset, 0) == loc.FileOffset ? part.Read(p + total, n) : 0;
    if (got < 0) got = 0;
    FPosition += got;
    total += got;
    count -= got;
    if (got < n) break;
  }
  return total;
}

int64_t TESFCHugeFile::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // After a seek past the end, the gap is first made part of the stream by SetSize, which also
  // creates the parts it needs. If that fails, nothing of the buffer is written.
  if (FPosition > FSize) {
    int64_t target = FPosition;
    try {
      SetSize(target);
    } catch (const Exception&) {
      return 0;
    }
    FPosition = target;
    if (FSize != target) return 0;
  }
  auto* p = static_cast<const uint8_t*>(buffer);
  int64_t total = 0;
  while (count > 0) {
    TLocation loc = Locate(FPosition);
    while (loc.Part >= FParts.size())
      if (!AddPart()) return total;
    int64_t n = std::min(loc.Left, count);
    TESFCAbstractFile& part = *FParts[loc.Part];
    int64_t put = part.Seek(loc.FileOffset, 0) == loc.FileOffset ? part.Write(p + total, n) : 0;
    if (put < 0) put = 0;
    FPosition += put;
    total += put;
    count -= put;
    // The size only rises here, so overwriting bytes in the middle leaves it as it is.
    FSize = std::max(FSize, FPosition);
    if (put < n) break;
  }
  return total;
}

void TESFCHugeFile::ReadBuffer(void* buffer, int64_t count) {
  // A short read raises, but the bytes already read are in the buffer and the position has moved
  // past them.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("TESFCHugeFile.ReadBuffer - Stream read error");
}

void TESFCHugeFile::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError("TESFCHugeFile.WriteBuffer - Stream write error");
}

// The origin comes first here, while the part controllers take the offset first. Moving past the
// end is allowed and does not change the size: a later Write extends the stream, a later Read
// raises.
int64_t TESFCHugeFile::Seek(int origin, int64_t offset) {
  if (origin == 0 && offset < 0) throw Exception("TESFCHugeFile.Seek - Offset < 0 from file beginning.");
  int64_t base = origin == 1 ? FPosition : origin == 2 ? FSize : 0;
  FPosition = base + offset;
  return FPosition;
}

void TESFCHugeFile::SetPartSize(size_t part, int64_t fileSize) {
  FParts[part]->SetSize(fileSize);
  // The size is read back so that a resize that fell short without an exception is noticed too.
  if (FParts[part]->GetSize() != fileSize) throw EWriteError("TESFCHugeFile.SetSize - Stream write error");
}

void TESFCHugeFile::SetSize(int64_t newSize) {
  if (newSize < 0) throw Exception("TESFCHugeFile.SetSize - negative size.");
  if (FParts.empty()) throw Exception("TESFCHugeFile.SetSize - File is not open.");
  // Taken from the last byte, so a size that exactly fills a part does not call for an empty one
  // after it.
  size_t endPart = newSize == 0 ? 0 : Locate(newSize - 1).Part;
  if (newSize > FSize) {
    while (FParts.size() <= endPart) {
      // The last part is filled to its limit before another follows, since OpenParts rejects a
      // shorter part in mid-chain. With part size 1000 (capacity 720), growing from 100 to 1500
      // sets parts 0 and 1 to 1000 bytes and part 2 to 340.
      SetPartSize(FParts.size() - 1, FMaxPartSize);
      if (!AddPart()) throw EWriteError("TESFCHugeFile.SetSize - can not add a part.");
    }
  } else {
    while (FParts.size() > endPart + 1) DeleteLastPartFile();
  }
  SetPartSize(endPart, PartFileSizeForEnd(newSize));
  FSize = newSize;
  // The stream position ends up at the new end, wherever it was before.
  FPosition = newSize;
}

bool TESFCHugeFile::DeleteAllParts() {
  if (FInMemory) {
    FParts.clear();
    FSize = 0;
    return true;
  }
  FParts.clear();
  std::string dir = DirOf(FFileName);
  std::string name = FFileName;
  bool first = true;
  while (!name.empty()) {
    std::string next;
    {
      // The inner block closes the part before its file is deleted. The next name must be read
      // first, as it is stored nowhere but in this header. A file without a valid header is
      // deleted alone and ends the walk.
      TESFCDiskFile part(name, true, false);
      if (!part.Open(false)) return false;
      TPartHeader h = ReadPartHeader(part, first ? FindESFCHeaderOffset(part) : 0);
      if (h.Valid && !h.NextName.empty()) next = dir + h.NextName;
    }
    if (!::DeleteFile(name)) return false;
    name = next;
    first = false;
  }
  return true;
}

bool TESFCHugeFile::RenameFile(const std::string& newName) {
  std::string dir = DirOf(FFileName);
  // Just the file name of newName counts; its folder is ignored and the parts stay where they are.
  std::string oldBase = FileNameOf(FFileName), newBase = FileNameOf(newName);
  if (FInMemory) {
    if (FParts.empty()) throw Exception("TESFCHugeFile.RenameFile - No memory files exist.");
    FFileName = dir + newBase;
    FParts[0]->SetFileName(FFileName);
    for (size_t i = 0; i + 1 < FParts.size(); ++i) {
      TPartHeader h = ReadPartHeader(*FParts[i], i == 0 ? FHeaderOffset : 0);
      // The same new name goes to the following part and into this part's header, so the two keep
      // matching if the container is later written to disk.
      std::string next = ReplaceIgnoreCase(h.NextName, oldBase, newBase);
      FParts[i + 1]->SetFileName(dir + next);
      try {
        WritePartHeader(*FParts[i], i == 0 ? FHeaderOffset : 0, next);
      } catch (const Exception&) {
        return false;
      }
    }
    return true;
  }
  bool wasOpen = FOpen;
  int64_t pos = FPosition;
  // The parts are reopened exclusively below, so our own controllers must let go of them first.
  if (wasOpen) Close();
  // Every step is recorded and undone in reverse when a later one fails:
  // the container is then under its old name, whole, as before the call.
  struct TStep {
    std::string From, To;       // a file renamed
    std::string Header;         // or, when not empty, a header rewritten: its file
    int64_t At = 0;
    std::string OldNext;
  };
  std::vector<TStep> done;
  auto undo = [&] {
    // Reverse order matters: renaming a.abs to b.abs records the first file, then a.abs1 to
    // b.abs1, then the header of b.abs. Undoing restores that header while its file is still
    // called b.abs, and renames the files back afterwards.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (it->Header.empty()) {
        ::RenameFile(it->To, it->From);
        continue;
      }
      TESFCDiskFile part(it->Header, false, true);
      if (!part.Open(false)) continue;
      try {
        WritePartHeader(part, it->At, it->OldNext);
      } catch (const Exception&) {
        // Nothing more can be done for this part.
      }
    }
  };
  const std::string oldName = FFileName;
  if (!::RenameFile(FFileName, dir + newBase)) {
    if (wasOpen) Open(false, true);
    return false;
  }
  done.push_back({FFileName, dir + newBase, "", 0, ""});
  std::string name = dir + newBase;
  bool first = true, ok = true;
  std::vector<std::string> seen;
  while (ok) {
    TESFCDiskFile part(name, false, true);
    if (!part.Open(false)) {
      ok = false;
      break;
    }
    int64_t at = first ? FindESFCHeaderOffset(part) : 0;
    TPartHeader h = ReadPartHeader(part, at);
    if (!h.Valid || h.BadNext) {
      ok = !h.BadNext && first; // a first part without a chain is the whole container
      break;
    }
    if (h.NextName.empty()) break;
    std::string lower = h.NextName;
    for (char& c : lower) c = LowerAscii(c);
    if (std::find(seen.begin(), seen.end(), lower) != seen.end()) {
      ok = false;
      break;
    }
    seen.push_back(lower);
    std::string next = ReplaceIgnoreCase(h.NextName, oldBase, newBase);
    // A next name that doesn't contain the old base name is kept, and its file isn't renamed; the
    // walk still goes on through it.
    if (next != h.NextName) {
      if (!PartNameSound(next) || !::RenameFile(dir + h.NextName, dir + next)) {
        ok = false;
        break;
      }
      // Recorded before the header is written, so that a failure there also takes this rename
      // back.
      done.push_back({dir + h.NextName, dir + next, "", 0, ""});
      try {
        WritePartHeader(part, at, next);
      } catch (const Exception&) {
        ok = false;
        break;
      }
      done.push_back({"", "", name, at, h.NextName});
    }
    name = dir + next;
    first = false;
  }
  // Runs after the loop, when its exclusively opened part has been destroyed and undo can open the
  // same file. FFileName must be settled before the reopening below, which starts from it.
  if (!ok) undo();
  else FFileName = dir + newBase;
  (void)oldName;
  // Open sets the position to 0, so the saved one is put back.
  if (wasOpen && Open(false, true)) FPosition = pos;
  return ok;
}

int64_t TESFCHugeFile::FileOffsetOf(int64_t position) const { return Locate(position).FileOffset; }

int64_t TESFCHugeFile::ReadAt(int64_t position, void* buffer, int64_t count) {
  // Out-of-range requests yield 0 bytes here, where Read raises for a position past the end.
  if (position < 0 || position >= FSize || count <= 0) return 0;
  count = std::min(count, FSize - position);
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (count > 0) {
    TLocation loc = Locate(position);
    if (loc.Part >= FParts.size()) break;
    int64_t n = std::min(loc.Left, count);
    int64_t got = FParts[loc.Part]->ReadAt(loc.FileOffset, p + total, n);
    if (got <= 0) break;
    position += got;
    total += got;
    count -= got;
    if (got < n) break;
  }
  return total;
}

int64_t TESFCHugeFile::WriteAt(int64_t position, const void* buffer, int64_t count) {
  if (count <= 0 || position < 0) return 0;
  // As in Write, the gap up to position becomes part of the stream before the data is written.
  if (position > FSize) {
    try {
      SetSize(position);
    } catch (const Exception&) {
      return 0;
    }
    if (FSize != position) return 0;
  }
  auto* p = static_cast<const uint8_t*>(buffer);
  int64_t total = 0;
  while (count > 0) {
    TLocation loc = Locate(position);
    while (loc.Part >= FParts.size())
      if (!AddPart()) return total;
    int64_t n = std::min(loc.Left, count);
    int64_t put = FParts[loc.Part]->WriteAt(loc.FileOffset, p + total, n);
    if (put < 0) put = 0;
    position += put;
    total += put;
    count -= put;
    FSize = std::max(FSize, position);
    if (put < n) break;
  }
  return total;
}

// Copies each part into a new controller of the other kind under the same name. FSize, FPosition
// and FOpen are untouched, so the stream carries on at the same place.
void TESFCHugeFile::SetInMemory(bool value) {
  if (value == FInMemory) return;
  std::vector<std::unique_ptr<TESFCAbstractFile>> parts;
  for (auto& old : FParts) {
    auto part = MakeESFCPart(old->FileName(), FReadOnly, FExclusive, value);
    if (!part->Open(true)) throw EFCreateError("TESFCHugeFile.SetInMemory - can not create " + old->FileName());
    int64_t pos = old->GetPosition();
    part->CopyFrom(*old, 0);
    part->Seek(pos, 0);
    parts.push_back(std::move(part));
  }
  // The new parts take over, and the flag changes, once they have all been copied; an exception
  // before this leaves FParts and FInMemory as they were.
  FParts = std::move(parts);
  FInMemory = value;
}
