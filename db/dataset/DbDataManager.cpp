/*
 * Keeps a table's records, indexes and BLOB map in memory and carries changes to its files through
 * a journal. Open finishes or collects what the journal holds, loads the files, applies the
 * collected frames and gets the indexes. Edits change memory at once, raise FChangeCounter and
 * note the record in FDirtyRecords for the next checkpoint and in FFrameRecords for the next
 * frame. FlushBuffers then appends a frame or runs a checkpoint, which writes the files in place
 * and empties the journal. Counters stored in the header and the index file tell whether saved
 * index arrays still match the records.
 */
#include "db/dataset/DbDataManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "db/cipher/CipherRijndael.h"
#include "db/cipher/Crc.h"
#include "db/cipher/TextFormats.h"
#include "db/compress/EdbCompress.h"
#include "db/errors/EdbExcept.h"
#include "db/files/PlainFileSystem.h"
#include "db/search/EdbStrFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"

// Called through Fault with a step number at fixed points of a flush, of an index save and of the
// preparation of a BLOB value. An exception thrown from it breaks the work off at that point.
std::function<void(int step)> TDbDataManager::FlushFault;
// Journal size, 4 MiB here, up to which a flush may append a frame; FlushBuffers raises the limit
// for large tables. With 0 or less each flush that has something to store is a checkpoint.
int32_t TDbDataManager::CheckpointBytes = 4 << 20;
std::function<void(const std::string& tableName, int percent, bool finished)> TDbDataManager::OnBuildIndexesProgress;

namespace {

// Written byte by byte, low byte first, so the file format does not depend on the machine's byte
// order and p needs no alignment. 258 is stored as 2, 1, 0, 0.
void PutI32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// The bytes are widened to unsigned before the shift, since a top byte of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Stores the bit pattern of the double, low byte first; memcpy takes the bits over without reading
// the value through a pointer of another type.
void PutF64(uint8_t* p, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

double GetF64(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

// A length byte followed by the text, so a field of capacity 20 takes 21 bytes. Longer text is
// cut, and the bytes after a shorter one are left alone: callers pass zeroed memory or accept what
// was there.
void PutShortString(uint8_t* p, const std::string& s, size_t capacity) {
  const size_t n = std::min(s.size(), capacity);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, s.data(), n);
}

std::string GetShortString(const uint8_t* p, size_t capacity) {
  // The length byte may come from a damaged file, so it is capped: 200 in a field of capacity 20
  // gives 20 characters and no read past the field.
  const size_t n = std::min<size_t>(p[0], capacity);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// A reader over a byte block that raises instead of running past its end.
// Ends the index file's second copy of its definitions.
constexpr char kIndexCopyMark[4] = {'L', 'X', 'I', 'D'};

class TByteReader {
public:
  // The data is held by reference, so the block must outlive the reader; pointers that Take
  // returns point into it as well.
  TByteReader(const std::vector<uint8_t>& data, const std::string& what) : FData(data), FWhat(what) {}
  const uint8_t* Take(size_t n) {
    // Compared with what is left rather than by adding to FPos: a negative length from a file
    // becomes a huge size_t, which would wrap in the sum and pass. FPos stays at or below the
    // size, so the subtraction cannot go under 0.
    if (n > FData.size() - FPos) throw EReadError("%s is shorter than its contents say", {FWhat});
    const uint8_t* p = FData.data() + FPos;
    FPos += n;
    return p;
  }
  int32_t I32() { return GetI32(Take(4)); }
  double F64() { return GetF64(Take(8)); }
  size_t Position() const { return FPos; }
  void Seek(size_t pos) {
    if (pos > FData.size()) throw EReadError("%s is shorter than its contents say", {FWhat});
    FPos = pos;
  }

private:
  const std::vector<uint8_t>& FData;
  std::string FWhat;
  size_t FPos = 0;
};

// The four CRC bytes, low byte first, become MIME64 text of at most 12 characters, which fits the
// short string of capacity 12 that record trailers and BLOB headers keep for it.
std::string CrcText(const void* data, size_t size) {
  const uint32_t crc = ~Crc32Update(0xFFFFFFFFu, data, static_cast<int32_t>(size));
  const uint8_t bytes[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                            static_cast<uint8_t>(crc >> 24)};
  return TStringFormat_MIME64::Instance().ToText(bytes, 4).substr(0, 12);
}

// A journal record is built field by field, little-endian, into one buffer.
struct TJournalBytes {
  std::vector<uint8_t>& Out;
  void Put(const void* p, size_t n) {
    Out.insert(Out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  }
  // This member hides the free function of the same name, so the call inside has to name the outer
  // scope.
  void PutI32(int32_t v) {
    uint8_t b[4];
    ::PutI32(b, v);
    Put(b, 4);
  }
};

// Bytes a field takes within a record. A string of 20 takes 21 for its end mark, a wide string of
// 20 takes 42, and BLOB types take none, as their data lives in the ".bdf" file. Sizes that leave
// no room for a value raise, before CreateTable writes any file.
int32_t StoredWidth(const TFieldDef& def) {
  switch (def.DataType) {
  case ftString:
    if (def.Size + 1 <= 1) throw Exception("Error in TDbDataManager.CreateTable - illegal string size !");
    return def.Size + 1;
  case ftSmallint:
  case ftWord:
  case ftBoolean: return 2;
  case ftInteger:
  case ftAutoInc: return 4;
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftLargeint: return 8;
  case ftBytes:
    if (def.Size <= 0) throw Exception("Error in TDbDataManager.CreateTable - illegal ftBytes size !");
    return def.Size;
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo: return 0;
  case ftWideString:
    if (def.Size <= 0) throw Exception("Error in TDbDataManager.CreateTable - illegal wide string size !");
    return def.Size * 2 + 2;
  default: throw Exception("Error in TDbDataManager.CreateTable - Unsupported DB type!");
  }
}

// Tests the raw type byte of a field definition before ReadHeader casts it to TFieldType, so that
// a damaged byte raises there.
bool KnownStoredType(uint8_t type) {
  return (type >= ftString && type <= ftBytes) || (type >= ftBlob && type <= ftFmtMemo) || type == ftWideString ||
         type == ftLargeint;
}

void WriteExactly(TAbstractFile* file, int64_t offset, const void* data, int64_t count) {
  // An empty vector may hand over a null pointer, so nothing is asked of the file for a count of
  // 0. A short transfer counts as a failure like any other.
  if (count == 0) return;
  if (file->WriteAt(offset, data, count) != count)
    throw EWriteError("Cannot write %d bytes to \"%s\"", {static_cast<long long>(count), file->FileName()});
}

void ReadExactly(TAbstractFile* file, int64_t offset, void* data, int64_t count) {
  if (count == 0) return;
  if (file->ReadAt(offset, data, count) != count)
    throw EReadError("Cannot read %d bytes from \"%s\"", {static_cast<long long>(count), file->FileName()});
}

std::vector<uint8_t> ReadWholeFile(TAbstractPlainFileSystem* fs, const std::string& name) {
  TAbstractFile* file = fs->OpenFile(name, false, false, true);
  std::vector<uint8_t> data;
  try {
    const int32_t size = file->GetSize();
    data.resize(static_cast<size_t>(std::max(size, 0)));
    ReadExactly(file, 0, data.data(), static_cast<int64_t>(data.size()));
  } catch (...) {
    // The file is closed on this way out too, since nothing else holds the pointer.
    fs->CloseFile(file);
    throw;
  }
  fs->CloseFile(file);
  return data;
}

// The readable start of a file: reading stops at the first piece that cannot
// be read (in a container, a page that fails its check). A power loss can
// leave a journal whose last pages never reached the disk; the frames before
// them are whole and keep their worth. cut tells whether anything was left.
// damaged: what could not be read is followed by what can, so it is no
// write that a stop cut short.
std::vector<uint8_t> ReadReadableStart(TAbstractPlainFileSystem* fs, const std::string& name, bool& cut,
                                       bool& damaged) {
  constexpr int32_t Piece = 4096;
  TAbstractFile* file = fs->OpenFile(name, false, false, true);
  std::vector<uint8_t> data;
  cut = false;
  damaged = false;
  try {
    const int32_t size = std::max(file->GetSize(), 0);
    data.resize(static_cast<size_t>(size));
    // Reads one piece straight into its place in data. A short count and an exception both mean
    // that the piece cannot be read.
    const auto readPiece = [&](int32_t at) {
      const int32_t count = std::min(Piece, size - at);
      try {
        return file->ReadAt(at, &data[static_cast<size_t>(at)], count) == count;
      } catch (const Exception&) {
        return false;
      }
    };
    for (int32_t at = 0; at < size; at += Piece) {
      if (readPiece(at)) continue;
      // Probing starts two pieces on. When piece 1 of 5 fails, pieces 3 and 4 are tried, and one
      // that can be read makes it damage; if neither can, the tail counts as cut short. Either way
      // data ends before the failed piece.
      for (int32_t later = at + 2 * Piece; later < size && !damaged; later += Piece) damaged = readPiece(later);
      data.resize(static_cast<size_t>(at));
      cut = true;
      break;
    }
  } catch (...) {
    fs->CloseFile(file);
    throw;
  }
  fs->CloseFile(file);
  return data;
}

// The steady clock does not jump when the system time is set, so differences between two calls
// stay usable.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Two decimals and "." whatever the locale says.
std::string FloatToStrF2(double value) {
  char buffer[FloatTextSize];
  return std::string(buffer, FloatToText(buffer, value, ffFixed, 15, 2));
}

} // namespace

TDbDataManager::TDbDataManager(TAbstractPlainFileSystem* fileSystem, std::string tableName)
    : FFileSystem(fileSystem), FTableName(std::move(tableName)),
      FBurstTick(NowMs()) {
  if (!fileSystem) throw Exception("TDbDataManager - nil pointer to the store.");
}

TDbDataManager::~TDbDataManager() {
  try {
    Close();
  } catch (...) {
    // A destructor must not throw. If the closing checkpoint fails, the files are just let go;
    // what had reached the journal is taken up by the next Open.
    CloseFiles();
  }
}

// Puts the members that describe the table's contents back to those of a new, empty table.
// FPassword, FReadOnly and FRequestedReadOnly are not touched; Open sets them after the call.
void TDbDataManager::ResetState() {
  FLastAutoInc = 0;
  FSerialName.clear();
  FRecordCount = 0;
  FVersion = CurrentVersion;
  FSerialFlags = 0xFC;
  FEncrypted = 0;
  FCipher.reset();
  FChangeCounter = 0;
  FStoredCounter = 0;
  // -1 says that no index file matches the table, which makes Close write one.
  FIndexFileCounter = -1;
  FIndexDefsChanged = false;
  FFields.clear();
  FRecords.clear();
  FDirtyRecords.clear();
  FBlobFieldCount = 0;
  FBlockCount = 0;
  FBlobs.clear();
  FFreeParts.clear();
  FFreedSinceSave.clear();
  FPendingBlobs.clear();
  FFramedBlobs = 0;
  FBlobMapDirty = false;
  FIndexes.clear();
  FIndexesRebuilt = false;
  FRepairs.clear();
  FFrameRecords.clear();
  FFrameBlobRecords.clear();
  FFrameBlobs.clear();
  FFrameCounter = 0;
  FJnlSize = 0;
  FFramesPending = false;
  FNeedCheckpoint = false;
  FUnsyncedFrees = false;
  FReplayFrames.clear();
  FReaderBlocks.clear();
  FBlobMapLost = false;
}

// Must run after each change of FFields or FVersion, as the record offsets and sizes below follow
// from them. It places the fields one after another, followed by a trailer with the serial, the
// null bitmap and the checksum text.
void TDbDataManager::ComputeLayout() {
  int32_t offset = 0;
  FBlobFieldCount = 0;
  for (auto& f : FFields) {
    f.Offset = offset;
    offset += f.Width;
    // Numbers the BLOB fields in field order; the number is the field's place in the row of
    // headers that FBlobs keeps for each record.
    f.BlobNo = IsBlobFieldType(f.Type) ? FBlobFieldCount++ : -1;
  }
  FDataSize = offset;
  // Tables of engines before 1.24 kept a null bitmap of 8 bytes.
  FBitmapSize = FVersion < 1.24 - 0.0001 ? 8 : (FieldCount() + 7) / 8;
  // Serial 4 bytes, bitmap, checksum text 13, but not less than 32. Ten fields need 2 + 17 = 19
  // and get 32; 128 fields need 16 + 17 = 33.
  FTrailerSize = std::max(FBitmapSize + 17, 32);
  FRecordSize = FDataSize + FTrailerSize;
  FDataStart = HeaderSize + FieldDefSize * FieldCount();
}

int32_t TDbDataManager::InternalGetFieldNo(const std::string& name, bool raiseIfMissing) const {
  // -1 stands for the serial, which has no entry in FFields but can be indexed and compared; -2 is
  // a name not found. Callers have to tell the two apart.
  if (SameNameText(name, FSerialName)) return -1;
  for (size_t i = 0; i < FFields.size(); ++i)
    if (SameNameText(FFields[i].Name, name)) return static_cast<int32_t>(i);
  if (raiseIfMissing)
    throw Exception("Error in TDbDataManager.InternalGetFieldNo - field \"" + name + "\" not found!");
  return -2;
}

// ---- Creating, opening and closing -----------------------------------------

void TDbDataManager::CreateTable(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs,
                                 TCompressionLevel blobCompression, int32_t blobBlockSize, const std::string& password,
                                 bool autoIndexes) {
  if (FOpen) throw Exception("TDbDataManager.CreateTable - the table is open.");
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const std::string& name = fieldDefs[i].Name;
    // Automatic indexes put "@@" in front of the field name, and AddIndex takes at most 20
    // characters, which leaves 18.
    if (name.size() > 18)
      throw Exception("Field name must have no more than 18 chars. Please shorten field name \"" + name + "\"");
    if (Trim(name).empty()) throw Exception("TDbDataManager.CreateTable - field name is empty.");
  }
  for (int i = 0; i < indexDefs.Count(); ++i) {
    const std::string& name = indexDefs[i].Name;
    if (name.empty()) throw Exception("Index name cannot be not blank. Please set non-blank index name.");
    if (name.size() > 18)
      throw Exception("Index name must have no more than 18 chars. Please shorten index name \"" + name + "\"");
  }
  ResetState();
  FBlobCompression = blobCompression;
  FBlockSize = blobBlockSize > 0 ? blobBlockSize : 512;
  FEncrypted = password.empty() ? 0 : 1;
  bool serialTaken = false;
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const TFieldDef& def = fieldDefs[i];
    // The first ftAutoInc field becomes the record's serial, kept in the trailer, and gets no
    // field entry. Later ones are stored as plain integers and are not counted up.
    if (def.DataType == ftAutoInc && !serialTaken) {
      serialTaken = true;
      FSerialName = def.Name;
      FSerialFlags = 0xF0;
      continue;
    }
    TdbFieldHeader f;
    f.Name = def.Name;
    f.Type = def.DataType == ftAutoInc ? ftInteger : def.DataType;
    f.Width = StoredWidth(def);
    f.Required = def.Required;
    FFields.push_back(f);
  }
  // A table without an ftAutoInc field still has a serial, which orders equal index keys and
  // identifies a record, so it gets a generated name.
  if (!serialTaken) FSerialName = MakeUniqueName("id");
  ComputeLayout();
  // The indexes are checked before any file is written.
  CreateAutoIndexes(autoIndexes);
  for (int i = 0; i < indexDefs.Count(); ++i) {
    const TIndexDef& def = indexDefs[i];
    // Names that begin with "@" belong to automatic indexes, which CreateAutoIndexes makes itself;
    // adding them again would raise on the double name.
    if (!def.Name.empty() && def.Name[0] == '@') continue;
    AddIndex(def.Name, def.Fields, def.Options, def.CaseInsFields, def.DescFields);
  }

  // Files left under this name go first. An old journal above all, as the next Open would try to
  // apply it to the new table.
  for (const char* ext : {".dat", ".idx", ".idn", ".bif", ".bdf", ".jnl"})
    if (FFileSystem->FileExists(FileName(ext))) FFileSystem->DeleteFile(FileName(ext));
  try {
    FDat = FFileSystem->OpenFile(FileName(".dat"), true, false, false);
    WriteHeader();
    FDat->Flush();
    if (HasBlobs()) {
      FBif = FFileSystem->OpenFile(FileName(".bif"), true, false, false);
      FBdf = FFileSystem->OpenFile(FileName(".bdf"), true, false, false);
      SaveBLOBMap();
    }
    SaveIndexesToDisk();
  } catch (...) {
    CloseFiles();
    throw;
  }
  // The new table is left closed, with its state reset; it has to be opened before use.
  CloseFiles();
  ResetState();
}

// Lets go of the handles and writes nothing itself. An error while closing one file is swallowed,
// so that the remaining handles are closed as well and this can run inside catch blocks.
void TDbDataManager::CloseFiles() {
  for (TAbstractFile** f : {&FDat, &FBif, &FBdf, &FJnl}) {
    if (*f) {
      try {
        FFileSystem->CloseFile(*f);
      } catch (...) {
      }
      *f = nullptr;
    }
  }
  FOpen = false;
}

void TDbDataManager::Open(bool readOnly, const std::string& password) {
  if (FOpen) {
    // Another dataset on the open table: the header says whether it is
    // encrypted, whatever that dataset believes.
    if (FEncrypted && password != FPassword)
      throw EDatabaseError("TDbDataManager.ConnectDataset - Inavlid password for table \"" + FTableName + "\"");
    // The files are opened again only if they were opened read-only by request and the new dataset
    // wants to write. A table that is read-only for another reason, such as a damaged journal,
    // stays as it is.
    if (!(FReadOnly && FRequestedReadOnly && !readOnly)) return;
    // A dataset that writes joins datasets that only read: the files open
    // again for writing (a reader wrote nothing, so nothing is lost).
    const std::string kept = FPassword;
    CloseFiles();
    ResetState();
    Open(false, kept);
    return;
  }
  ResetState();
  FRequestedReadOnly = readOnly;
  FReadOnly = readOnly;
  FPassword = password.substr(0, 255);
  // A swap of the index file that stopped half-way: the new file is
  // complete only once the old one is gone.
  const bool hasIdx = FFileSystem->FileExists(FileName(".idx"));
  if (FFileSystem->FileExists(FileName(".idn")) && !readOnly) {
    if (hasIdx) FFileSystem->DeleteFile(FileName(".idn"));
    else FFileSystem->RenameFile(FileName(".idn"), FileName(".idx"));
  }
  if (!FFileSystem->FileExists(FileName(".dat")))
    throw EDatabaseError("TDbDataset.OpenTable - table \"%s\" does not exist.", {FTableName});
  try {
    // The journal comes before the files are read, since a finished checkpoint record in it is
    // first written into ".dat" and ".bif". It may also turn the table read-only, so from here on
    // FReadOnly decides, not the argument.
    ReplayJournal(readOnly);
    FDat = FFileSystem->OpenFile(FileName(".dat"), false, false, FReadOnly);
    // The file system may hand out a read-only file although writing was asked for; the table then
    // takes over that state.
    if (FDat->ReadOnly()) FReadOnly = true;
    ReadHeader();
    LoadRecords();
    if (HasBlobs()) {
      for (auto [file, ext] : {std::pair{&FBif, ".bif"}, std::pair{&FBdf, ".bdf"}}) {
        const bool exists = FFileSystem->FileExists(FileName(ext));
        if (!exists && FReadOnly) throw EFOpenError("Cannot open file \"%s\"", {FileName(ext)});
        *file = FFileSystem->OpenFile(FileName(ext), !exists, false, FReadOnly);
        if ((*file)->ReadOnly()) FReadOnly = true;
      }
      LoadBLOBMap();
    }
    // Taken before the frames are applied: it counts the records ".dat" itself holds. Records that
    // frames add lie beyond it, so the next checkpoint can write them without journaling them.
    FCommittedCount = FRecordCount;
    // Frames replace BLOB headers and write blocks, so the map must be loaded and ".bdf" open by
    // now. Indexes follow, as they are checked and sorted against the final records.
    if (!FReplayFrames.empty()) ApplyFrames();
    LoadIndexes();
    if (FVersion < CurrentVersion - 0.001) ConvertToCurrentTable();
    FFrameCounter = FChangeCounter;
    // Repairs made while loading are not listed in the sets a frame is built from, so the next
    // flush must be a checkpoint to store them.
    FNeedCheckpoint = FStoredCounter != FChangeCounter || FBlobMapDirty || !FDirtyRecords.empty();
    // Set before the checkpoint below, which does nothing on a table that is not open.
    FOpen = true;
    // Frames of a stopped process are written into the files at once, so
    // that the files alone hold the table again.
    if (FFramesPending && !FReadOnly) Checkpoint();
  } catch (...) {
    CloseFiles();
    ResetState();
    throw;
  }
}

void TDbDataManager::ReadHeader() {
  std::vector<uint8_t> header(HeaderSize);
  ReadExactly(FDat, 0, header.data(), HeaderSize);
  FLastAutoInc = GetI32(&header[0]);
  FSerialName = GetShortString(&header[4], 20);
  const int32_t fieldCount = GetI32(&header[28]);
  FRecordCount = GetI32(&header[32]);
  FVersion = GetF64(&header[40]);
  FSerialFlags = header[48];
  FBlobCompression = static_cast<TCompressionLevel>(header[49]);
  FEncrypted = header[50];
  FChangeCounter = GetI32(&header[52]);
  // Written as a negated comparison so that a version field that is not a number is refused too:
  // it fails the comparison, whereas a plain "greater" test would let it pass.
  if (!(FVersion <= CurrentVersion + 0.0001)) {
    throw Exception("Error in TDbDataManager.OpenTable - Invalid db engine version in file " + FTableName +
                    ".dat (version = " + FloatToStrF2(FVersion) + ", internalCurrentVersion = " +
                    FloatToStrF2(CurrentVersion) + ") !");
  }
  // The 8-byte null bitmap of such tables has room for 64 fields; more would have their bits in
  // the bytes after it.
  if (FVersion < 1.24 - 0.0001 && fieldCount > 64) throw Exception("Table \"" + FTableName + "\" has a damaged header.");
  if (fieldCount < 0 || fieldCount > 4096 || FRecordCount < 0 || FBlobCompression > clMax)
    throw Exception("Table \"" + FTableName + "\" has a damaged header.");
  // An unknown flag byte is read as 0xF0, the value CreateTable stores when an ftAutoInc field
  // named the serial; a generated name gets 0xFC.
  if (FSerialFlags != 0xF0 && FSerialFlags != 0xFC) FSerialFlags = 0xF0;
  std::vector<uint8_t> defs(static_cast<size_t>(fieldCount) * FieldDefSize);
  ReadExactly(FDat, HeaderSize, defs.data(), static_cast<int64_t>(defs.size()));
  for (int32_t i = 0; i < fieldCount; ++i) {
    const uint8_t* p = &defs[static_cast<size_t>(i) * FieldDefSize];
    TdbFieldHeader f;
    f.Name = GetShortString(p, 20);
    if (!KnownStoredType(p[21])) throw Exception("Table \"" + FTableName + "\" has a field of unknown type.");
    f.Type = static_cast<TFieldType>(p[21]);
    f.Width = GetI32(p + 24);
    f.Required = p[28] != 0;
    if (f.Width < 0 || f.Width > 65535) throw Exception("Table \"" + FTableName + "\" has a damaged field definition.");
    FFields.push_back(f);
  }
  // The layout counts the BLOB fields, so it has to come before the question whether the table has
  // any.
  ComputeLayout();
  if (HasBlobs() && FVersion < 2.199 - 0.0001)
    throw Exception("Unsupported table format. The BLOB map of table " + FTableName +
                    " was written by an engine older than 2.199; have it converted first.");
  // From here on the two counters differ as soon as memory holds something the header on the disk
  // does not. Checkpoint makes them equal again.
  FStoredCounter = FChangeCounter;
}

// Brings a table of an older engine version to the current one: tables
// before 2.099 get a case-insensitive index per text field, every index is
// sorted again with today's comparison, and the files are stamped 2.2.
void TDbDataManager::ConvertToCurrentTable() {
  if (FReadOnly) throw Exception("Error in TDbDataManager.ConvertToCurrentTable - table is in ReadOnly mode!");
  if (FVersion < 1.249 - 0.0001 && HasBlobs())
    throw Exception("Error in TDbDataManager.ConvertToCurrentTable - this table format is not supported, version = " +
                    FloatToStrF2(FVersion) + "\r\nPlease contact the maker of the database engine.");
  if (FVersion < 1.24 - 0.0001) {
    // Re-lay out every record with today's null bitmap: data, serial and
    // the bitmap's own bytes move over, the rest of the trailer is new.
    // Both trailers are 32 bytes for the at most 64 fields such a table has,
    // so every record is rewritten in its place (through the journal).
    const int32_t oldSize = FRecordSize;
    const double oldVersion = FVersion;
    FVersion = CurrentVersion;
    ComputeLayout();
    if (FRecordSize != oldSize) throw Exception("Table \"" + FTableName + "\" has a damaged header.");
    std::vector<uint8_t> records(static_cast<size_t>(FRecordCount) * FRecordSize, 0);
    for (int32_t r = 0; r < FRecordCount; ++r) {
      const uint8_t* from = FRecords.data() + static_cast<size_t>(r) * oldSize;
      uint8_t* to = records.data() + static_cast<size_t>(r) * FRecordSize;
      std::memcpy(to, from, static_cast<size_t>(FDataSize + 4 + FBitmapSize));
      FDirtyRecords.insert(r);
    }
    FRecords = std::move(records);
    // The new version was set just to compute the new layout. The old one comes back so that the
    // next test still sees how old the table is.
    FVersion = oldVersion;
  }
  if (FVersion < 2.099 - 0.0001) {
    for (const TdbFieldHeader& f : std::vector<TdbFieldHeader>(FFields))
      if ((f.Type == ftString || f.Type == ftWideString) && FindIndex("@@" + f.Name) < 0)
        AddIndex("@@" + f.Name, f.Name, ixCaseInsensitive);
  }
  // The saved order may follow another comparison, and searches rely on the order of CompareKeys,
  // so each index is sorted anew.
  for (auto& index : FIndexes) index.Built = false;
  for (int32_t i = 0; i < IndexCount(); ++i) BuildIndex(i);
  FVersion = CurrentVersion;
  // One less than the change counter marks the files as behind without counting an edit:
  // Checkpoint then does not return early. Repairs while loading use the same mark.
  FStoredCounter = FChangeCounter - 1;
  FIndexFileCounter = -1;
  FIndexDefsChanged = true;
  FRepairs.push_back(FTableName + ": converted to the current version");
}

void TDbDataManager::WriteHeader() { WriteHeaderBytes(HeaderBytes()); }

// Also brings the file to the exact length the header describes, which cuts off deleted records.
// The count is taken from the bytes, not from FRecordCount, so the file agrees with the very
// header that was journaled.
void TDbDataManager::WriteHeaderBytes(const std::vector<uint8_t>& data) {
  WriteExactly(FDat, 0, data.data(), static_cast<int64_t>(data.size()));
  const int32_t count = GetI32(&data[32]);
  const int32_t fieldCount = GetI32(&data[28]);
  if (count < 0 || fieldCount != FieldCount()) throw EWriteError("Table \"%s\": bad header", {FTableName});
  const int64_t length = static_cast<int64_t>(FDataStart) + static_cast<int64_t>(count) * FRecordSize;
  // File sizes are passed as 32-bit numbers, so a longer table could not be given its length.
  if (length > 0x7FFFFFFF) throw EWriteError("Table \"%s\" outgrew 2 GB", {FTableName});
  if (FDat->GetSize() != length) FDat->SetSize(static_cast<int32_t>(length));
}

std::vector<uint8_t> TDbDataManager::HeaderBytes() const {
  std::vector<uint8_t> data(static_cast<size_t>(FDataStart), 0);
  PutI32(&data[0], FLastAutoInc);
  PutShortString(&data[4], FSerialName, 20);
  // The field count is stored twice, its low three bytes at 25 to 27 and in full at 28; ReadHeader
  // takes the one at 28. The low byte of the change counter likewise stands at 51, in front of the
  // full one at 52.
  const auto fieldCount = static_cast<uint32_t>(FieldCount());
  data[25] = static_cast<uint8_t>(fieldCount);
  data[26] = static_cast<uint8_t>(fieldCount >> 8);
  data[27] = static_cast<uint8_t>(fieldCount >> 16);
  PutI32(&data[28], FieldCount());
  PutI32(&data[32], FRecordCount);
  PutF64(&data[40], FVersion);
  data[48] = FSerialFlags;
  data[49] = static_cast<uint8_t>(FBlobCompression);
  data[50] = FEncrypted;
  data[51] = static_cast<uint8_t>(FChangeCounter);
  PutI32(&data[52], FChangeCounter);
  for (int32_t i = 0; i < FieldCount(); ++i) {
    uint8_t* p = &data[HeaderSize + static_cast<size_t>(i) * FieldDefSize];
    const TdbFieldHeader& f = FFields[static_cast<size_t>(i)];
    PutShortString(p, f.Name, 20);
    p[21] = static_cast<uint8_t>(f.Type);
    PutI32(p + 24, f.Width);
    p[28] = f.Required ? 1 : 0;
  }
  return data;
}

void TDbDataManager::LoadRecords() {
  const int64_t fileSize = FDat->GetSize();
  // Only whole records count: with data from byte 200, records of 100 bytes and a file of 950
  // bytes, 7 records are available.
  const int64_t available = std::max<int64_t>(0, (fileSize - FDataStart) / std::max(FRecordSize, 1));
  if (available < FRecordCount) {
    // The header counts records whose bytes never arrived: keep those that did.
    FRepairs.push_back(Format("%s: record count cut from %d to %d",
                              {FTableName, static_cast<long long>(FRecordCount), static_cast<long long>(available)}));
    FRecordCount = static_cast<int32_t>(available);
    FStoredCounter = FChangeCounter - 1;
  }
  FRecords.resize(static_cast<size_t>(FRecordCount) * FRecordSize);
  ReadExactly(FDat, FDataStart, FRecords.data(), static_cast<int64_t>(FRecords.size()));
  if (FEncrypted) {
    // The check needs the first record as it is stored, so it comes before the loop that deciphers
    // the records in place.
    if (!CheckPassword())
      throw EDbWrongPassword(FPassword.empty() ? "TDbDataset.OpenTable - no password specified."
                                               : "TDbDataset.OpenTable - invalid password.");
    for (int32_t r = 0; r < FRecordCount; ++r) DecryptRecord(FRecords.data() + static_cast<size_t>(r) * FRecordSize);
  }
  // Deletes that stopped after moving the last record into the hole but
  // before the header was written leave the last record twice: finish them.
  // The records of each serial are found through one map, so that a file
  // with many such repeats is mended in time linear in its size.
  FTornDeletes.clear();
  std::unordered_map<int32_t, std::vector<int32_t>> bySerial;
  if (FRecordCount >= 2) {
    const int32_t lastSerial = Serial(RecordPtr(FRecordCount - 1));
    // A single pass looks for the last serial among the other records. The map is built only when
    // it occurs again, so an ordinary open pays for one comparison per record.
    bool repeated = false;
    for (int32_t r = 0; r + 1 < FRecordCount && !repeated; ++r) repeated = Serial(RecordPtr(r)) == lastSerial;
    if (repeated)
      for (int32_t r = 0; r < FRecordCount; ++r) bySerial[Serial(RecordPtr(r))].push_back(r);
  }
  // Records A B C D with B deleted may be found as A D C D: the last record equals number 1, so
  // the hole is 1 and the last one goes, leaving A D C. The loop goes on with the new last record,
  // as several deletes may have stopped together. A repeated serial alone is not enough; the whole
  // record must match.
  while (FRecordCount >= 2 && !bySerial.empty()) {
    const int32_t last = FRecordCount - 1;
    std::vector<int32_t>& same = bySerial[Serial(RecordPtr(last))];
    int32_t hole = -1;
    for (int32_t r : same)
      if (r < last && std::memcmp(RecordPtr(r), RecordPtr(last), static_cast<size_t>(FRecordSize)) == 0) {
        hole = r;
        break;
      }
    if (hole < 0) break;
    same.pop_back(); // the last record, the highest of its serial's

    // LoadBLOBMap replays the holes in this order on the BLOB map, which may still hold the rows
    // of the deleted records.
    FTornDeletes.push_back(hole);
    --FRecordCount;
    FRecords.resize(static_cast<size_t>(FRecordCount) * FRecordSize);
    FStoredCounter = FChangeCounter - 1;
  }
  if (!FTornDeletes.empty()) FRepairs.push_back(FTableName + ": half-finished delete completed");
  // Bytes past the counted records come from a checkpoint that stopped before its header or from
  // the deletes completed above; no header names them.
  if (fileSize > FDataStart + static_cast<int64_t>(FRecordCount) * FRecordSize && !FReadOnly)
    FDat->SetSize(static_cast<int32_t>(FDataStart + static_cast<int64_t>(FRecordCount) * FRecordSize));
}

void TDbDataManager::Close() {
  if (!FOpen) return;
  if (!FReadOnly) {
    // The checkpoint comes first, so the header on the disk carries the counter that the index
    // file is then stamped with. After a stop between the two the counters differ, and the next
    // Open sorts the indexes again.
    Checkpoint();
    if (FIndexFileCounter != FChangeCounter || FIndexDefsChanged) SaveIndexesToDisk();
  }
  CloseFiles();
  ResetState();
}

// Closes without storing anything: changes since the last frame or checkpoint are lost, while
// frames already in the journal are applied by the next Open.
void TDbDataManager::Abandon() {
  CloseFiles();
  ResetState();
}

void TDbDataManager::CheckWritable() const {
  if (!FOpen) throw Exception("Error in TDbDataSet.InternalPost - table is not open.");
  if (FReadOnly) throw Exception("Error in TDbDataSet.InternalPost - table is read only.");
}

void TDbDataManager::Fault(int step) const {
  if (FlushFault) FlushFault(step);
}

void TDbDataManager::FlushBuffers() {
  if (!FOpen || FReadOnly) return;
  // A checkpoint rewrites the whole BLOB map and every changed record: the
  // journal may grow with the table, so that its cost per flush stays small.
  const int64_t tableBytes = static_cast<int64_t>(FRecords.size()) + 40 * static_cast<int64_t>(FBlobs.size());
  // A table of 10 MB lets the journal grow to 40 MB before a checkpoint, while a small one stays
  // at CheckpointBytes. After a checkpoint that failed, FNeedCheckpoint forces another one rather
  // than a frame.
  if (FNeedCheckpoint || CheckpointBytes <= 0 || FJnlSize >= std::max<int64_t>(CheckpointBytes, 4 * tableBytes))
    Checkpoint();
  else
    WriteFrame();
}

// A checkpoint first writes what no committed state refers to (records past
// the committed count, newly allocated BLOB blocks), then a journal record
// holding the new header, the new BLOB map and every overwritten record
// (after the frames already in the journal, which stay valid until it is
// complete), then those in place, and finally empties the journal. A stop
// before the record is complete leaves the old state and the frames; a stop
// after it is finished at next open.
void TDbDataManager::Checkpoint() {
  if (!FOpen || FReadOnly) return;
  if (FStoredCounter == FChangeCounter && FDirtyRecords.empty() && FPendingBlobs.empty() && !FBlobMapDirty &&
      !FFramesPending)
    return;
  // Until one completes, no frame may follow the checkpoint record it may
  // have left in the journal.
  FNeedCheckpoint = true;
  // The header on the disk names the records below this number, so their new bytes must be in the
  // journal before they are overwritten. Records from here on are named by no header yet and go to
  // the file directly. After deletes the lower current count holds.
  const int32_t committed = std::min(FCommittedCount, FRecordCount);
  std::vector<int32_t> overwritten;
  // Records go out in runs of consecutive numbers, one write each: each
  // write of a file in a container costs a fresh page and a directory write.
  std::vector<uint8_t> run;
  int32_t runStart = -1;
  auto writeRun = [&]() {
    if (!run.empty())
      WriteExactly(FDat, FDataStart + static_cast<int64_t>(runStart) * FRecordSize, run.data(),
                   static_cast<int64_t>(run.size()));
    run.clear();
  };
  auto addToRun = [&](int32_t r, const uint8_t* stored) {
    // With runStart 10 and three records collected, record 13 joins the run, while 15 writes it
    // out and starts another. This merges neighbours only if the numbers come in ascending order.
    if (run.empty() || r != runStart + static_cast<int32_t>(run.size() / static_cast<size_t>(FRecordSize))) {
      writeRun();
      runStart = r;
    }
    run.insert(run.end(), stored, stored + FRecordSize);
  };
  for (int32_t r : FDirtyRecords) {
    if (r < committed) overwritten.push_back(r);
    else addToRun(r, StoredRecord(r).data());
  }
  writeRun();
  WritePendingBlobs();
  // The journal record names these new records and blocks, so they must be on the disk before it
  // is.
  FDat->Flush();
  if (FBdf) FBdf->Flush();
  Fault(1);

  // Header and map are built once and used both for the journal and for the writes in place, so a
  // replay writes the same bytes as this call.
  const std::vector<uint8_t> header = HeaderBytes();
  std::vector<uint8_t> map;
  if (HasBlobs()) map = BLOBMapBytes();
  std::vector<uint8_t> journal;
  TJournalBytes out{journal};
  // The order is mark, header, map with its size or -1, number of records, the records with their
  // numbers, and a CRC at the end. ReplayCheckpointJournal reads the same order, so the two must
  // change together.
  out.Put("LXJ1", 4);
  out.PutI32(static_cast<int32_t>(header.size()));
  out.Put(header.data(), header.size());
  out.PutI32(HasBlobs() ? static_cast<int32_t>(map.size()) : -1);
  out.Put(map.data(), map.size());
  out.PutI32(static_cast<int32_t>(overwritten.size()));
  std::vector<uint8_t> overwrittenBytes; // as stored, for the writes in place
  for (int32_t r : overwritten) {
    const std::vector<uint8_t> stored = StoredRecord(r);
    out.PutI32(r);
    out.Put(stored.data(), stored.size());
    overwrittenBytes.insert(overwrittenBytes.end(), stored.begin(), stored.end());
  }
  // FJnlSize stays at the end of the frames, so an attempt that fails is overwritten by the next
  // checkpoint, with the frames in front of it untouched.
  const int64_t end = AppendToJournal(journal);
  // ReplayJournal looks for the CRC of a checkpoint record in the last four bytes of the file, so
  // leftovers of a longer, earlier attempt must not follow it.
  if (FJnl->GetSize() != end) FJnl->SetSize(static_cast<int32_t>(end));
  FJnl->Flush();
  Fault(2);

  for (size_t i = 0; i < overwritten.size(); ++i)
    addToRun(overwritten[i], overwrittenBytes.data() + i * static_cast<size_t>(FRecordSize));
  writeRun();
  if (HasBlobs()) WriteBLOBMapBytes(map);
  Fault(3);
  // The journal record holds all three, so their order on the disk does
  // not matter: one flush before the journal is emptied is enough (for
  // tables in one container the second flush finds nothing left to do).
  WriteHeaderBytes(header);
  if (HasBlobs()) FBif->Flush();
  FDat->Flush();
  Fault(4);
  // An empty journal is a finished one; the file stays for the next flush.
  FJnl->SetSize(0);
  FJnlSize = 0;
  // The notes of what is unsaved are dropped only here, after the last write that can fail, so
  // that a checkpoint broken off earlier is repeated in full by the next one.
  FDirtyRecords.clear();
  if (HasBlobs()) BLOBMapSaved();
  FStoredCounter = FChangeCounter;
  FFrameCounter = FChangeCounter;
  FCommittedCount = FRecordCount;
  FFirstPendingTick = -1;
  FFrameRecords.clear();
  FFrameBlobRecords.clear();
  FFrameBlobs.clear();
  FFramesPending = false;
  FNeedCheckpoint = false;
  // Runs after the map was stored and the journal emptied, so nothing on the disk refers to the
  // blocks when the file is cut to 0 and numbering starts again at block 0.
  if (HasBlobs() && FBlobs.empty() && FPendingBlobs.empty() && FBdf && FBlockCount > 0) {
    // The map just stored names no block and no free part: the blocks go.
    FBdf->SetSize(0);
    FBdf->Flush();
    FBlockCount = 0;
    FFreeParts.clear();
    FFreedSinceSave.clear();
  }
  Fault(5);
}

// Ends the record with its CRC-32 and writes it after what the journal
// holds; returns the journal's new end.
int64_t TDbDataManager::AppendToJournal(std::vector<uint8_t>& record) {
  // The CRC covers everything in the record before it and is added last, so a record that was
  // written in part fails its check.
  TJournalBytes{record}.PutI32(
      static_cast<int32_t>(~Crc32Update(0xFFFFFFFFu, record.data(), static_cast<int32_t>(record.size()))));
  OpenJournal();
  const int64_t end = FJnlSize + static_cast<int64_t>(record.size());
  if (end > 0x7FFFFFFF) throw EWriteError("Table \"%s\": journal outgrew 2 GB", {FTableName});
  // Writes at FJnlSize but does not move it: WriteFrame takes over the returned end once the write
  // succeeded, Checkpoint does not, as it empties the journal.
  WriteExactly(FJnl, FJnlSize, record.data(), static_cast<int64_t>(record.size()));
  return end;
}

void TDbDataManager::OpenJournal() {
  if (FJnl) return;
  const std::string journalName = FileName(".jnl");
  // The file is created if it does not exist; otherwise new records go behind what it holds, so
  // its present size is the starting point.
  FJnl = FFileSystem->OpenFile(journalName, !FFileSystem->FileExists(journalName), false, false);
  FJnlSize = FJnl->GetSize();
}

// One frame holds the state of everything changed since the previous frame:
// the header, those records as stored, the new BLOB blocks with their data,
// the BLOB headers of those records, the BLOB record count and the free
// list. Frames repeat values, never differences, so applying one twice or
// over a later checkpoint changes nothing.
void TDbDataManager::WriteFrame() {
  // The first FFramedBlobs entries of FPendingBlobs are already in a frame and just wait for
  // ".bdf"; the ones after them are new.
  const bool unframed = FFramedBlobs < FPendingBlobs.size();
  // The counter is compared as well, since a change of the last serial alone touches no record but
  // is part of the header that a frame carries.
  if (FFrameCounter == FChangeCounter && FFrameRecords.empty() && !unframed && FFrameBlobs.empty() &&
      FFrameBlobRecords.empty())
    return;
  Fault(1);
  // Kept from frame to frame: growing a fresh one costs an allocation and a
  // fault per 4 KB on every save.
  std::vector<uint8_t>& frame = FFrameBytes;
  frame.clear();
  TJournalBytes out{frame};
  out.Put("LXJ2", 4);
  out.PutI32(0); // the frame's length, set below
  const std::vector<uint8_t> header = HeaderBytes();
  out.PutI32(static_cast<int32_t>(header.size()));
  out.Put(header.data(), header.size());
  std::vector<int32_t> records;
  for (int32_t r : FFrameRecords)
    if (r < FRecordCount) records.push_back(r);
  out.PutI32(static_cast<int32_t>(records.size()));
  for (int32_t r : records) {
    out.PutI32(r);
    out.Put(StoredRecord(r).data(), static_cast<size_t>(FRecordSize));
  }
  std::vector<const PendingBlob*> blobs;
  // Values that WritePendingBlobs has put into ".bdf" before a frame held them come first, then
  // the pending ones that are new. Where a block occurs twice, the later value is thereby applied
  // later.
  for (const PendingBlob& blob : FFrameBlobs) blobs.push_back(&blob);
  for (size_t i = FFramedBlobs; i < FPendingBlobs.size(); ++i) blobs.push_back(&FPendingBlobs[i]);
  size_t partCount = 0;
  for (const PendingBlob* blob : blobs) partCount += blob->Parts.size();
  out.PutI32(static_cast<int32_t>(partCount));
  for (const PendingBlob* blob : blobs) {
    size_t offset = 0;
    for (const TdbBlobPart& part : blob->Parts) {
      const size_t bytes = static_cast<size_t>(part.Count) * static_cast<size_t>(FBlockSize);
      out.PutI32(part.First);
      out.PutI32(part.Count);
      out.Put(blob->Data.data() + offset, bytes);
      offset += bytes;
    }
  }
  if (HasBlobs()) {
    const auto count = static_cast<size_t>(FBlobFieldCount);
    const size_t blobRecords = FBlobs.size() / count;
    out.PutI32(static_cast<int32_t>(blobRecords));
    std::vector<int32_t> changed;
    for (int32_t r : FFrameBlobRecords)
      if (static_cast<size_t>(r) < blobRecords) changed.push_back(r);
    out.PutI32(static_cast<int32_t>(changed.size()));
    for (int32_t r : changed) {
      out.PutI32(r);
      for (size_t k = 0; k < count; ++k) {
        const TdbBlobHeader& h = FBlobs[static_cast<size_t>(r) * count + k];
        // An empty value is written as zeros with no parts, whatever its header still holds, so
        // that reading it back gives an empty header.
        const bool empty = h.StoredLength <= 0;
        out.PutI32(empty ? 0 : h.StoredLength);
        out.PutI32(empty ? 0 : h.ValueLength);
        // Cleared first, because PutShortString leaves the bytes behind a short text alone and 13
        // of them go into the frame.
        uint8_t crc[13] = {};
        PutShortString(crc, empty ? std::string() : h.Crc, 12);
        out.Put(crc, 13);
        out.PutI32(empty ? 0 : static_cast<int32_t>(h.Parts.size()));
        if (empty) continue;
        for (const TdbBlobPart& part : h.Parts) {
          out.PutI32(part.First);
          out.PutI32(part.Count);
        }
      }
    }
    // The complete free list is written, with the blocks freed since the last save: once this
    // frame counts, no header refers to them. ApplyFrames replaces its list by this one.
    out.PutI32(static_cast<int32_t>(FFreeParts.size() + FFreedSinceSave.size()));
    for (const auto* list : {&FFreeParts, &FFreedSinceSave})
      for (const TdbBlobPart& part : *list) {
        out.PutI32(part.First);
        out.PutI32(part.Count);
      }
  } else {
    // -1 says that the table has no BLOB fields; ApplyFrames refuses a frame that disagrees with
    // the table on this.
    out.PutI32(-1);
  }
  // The 4 added bytes are the CRC that AppendToJournal puts at the end, so the length covers the
  // whole frame and leads a reader straight to the next one.
  PutI32(&frame[4], static_cast<int32_t>(frame.size() + 4));
  const int64_t end = AppendToJournal(frame);
  // A written frame survives a stop of the process without waiting for the
  // disk. The blocks it frees may be given to new values at once: their
  // data reaches the ".bdf" file only after the journal has reached the
  // disk (WritePendingBlobs), so whatever frames a power loss keeps, none
  // of them names a block that was overwritten since.
  FJnlSize = end;
  if (frame.capacity() > (size_t(1) << 20)) std::vector<uint8_t>().swap(frame); // kept for small frames only
  Fault(2);
  if (!FFreedSinceSave.empty()) {
    FFreeParts.insert(FFreeParts.end(), FFreedSinceSave.begin(), FFreedSinceSave.end());
    FFreedSinceSave.clear();
    // Tells WritePendingBlobs to flush the journal before it writes data into blocks that this
    // frame set free.
    FUnsyncedFrees = true;
  }
  FFramesPending = true;
  FFrameRecords.clear();
  FFrameBlobRecords.clear();
  FFrameBlobs.clear();
  FFramedBlobs = FPendingBlobs.size();
  FFrameCounter = FChangeCounter;
  FFirstPendingTick = -1;
}

// The journal holds frames, possibly followed by the record of a
// checkpoint. A complete checkpoint record supersedes the frames before it
// and is finished here, in the files; otherwise the complete frames are kept
// for ApplyFrames, and whatever follows the last complete one (a frame or a
// record cut short) is dropped.
void TDbDataManager::ReplayJournal(bool readOnly) {
  const std::string journalName = FileName(".jnl");
  if (!FFileSystem->FileExists(journalName)) return;
  std::vector<uint8_t> journal;
  bool cut = false, damaged = false;
  try {
    journal = ReadReadableStart(FFileSystem, journalName, cut, damaged);
  } catch (const Exception&) {
    if (!readOnly) throw;
    return; // a reader that cannot read the journal sees the files alone
  }
  if (damaged && !readOnly) {
    // Committed changes may lie past the damage: the table is only read,
    // from the frames before it, and the journal is kept as it is.
    FRepairs.push_back(FTableName + ": the journal " + journalName +
                       " is damaged; changes saved after the damage are not shown, and the table is read only "
                       "until it is repaired");
    FReadOnly = true;
    readOnly = true;
  } else if (cut && !readOnly) {
    FRepairs.push_back(FTableName + ": unreadable end of the journal dropped");
  }
  if (journal.empty() && !cut) return;
  size_t pos = 0;
  // Walks from frame to frame as long as mark, length and CRC hold; pos ends up behind the last
  // complete one. The least size of 12 is made up of mark, length and CRC, and since a length
  // below it ends the loop, each round moves forward.
  while (journal.size() - pos >= 12 && std::memcmp(&journal[pos], "LXJ2", 4) == 0) {
    const int32_t length = GetI32(&journal[pos + 4]);
    if (length < 12 || static_cast<size_t>(length) > journal.size() - pos) break;
    const size_t end = pos + static_cast<size_t>(length);
    if (static_cast<uint32_t>(GetI32(&journal[end - 4])) !=
        ~Crc32Update(0xFFFFFFFFu, &journal[pos], static_cast<int32_t>(length - 4)))
      break;
    pos = end;
  }
  // A checkpoint record can only be the last thing in the journal, so it is taken to reach from
  // pos to the end, with its CRC in the final four bytes.
  const bool checkpoint = journal.size() - pos >= 8 && std::memcmp(&journal[pos], "LXJ1", 4) == 0 &&
                          static_cast<uint32_t>(GetI32(&journal[journal.size() - 4])) ==
                              ~Crc32Update(0xFFFFFFFFu, &journal[pos], static_cast<int32_t>(journal.size() - pos - 4));
  if (readOnly) {
    // A reader writes nothing: it takes the frames a writer stored (and
    // leaves a checkpoint in progress to its writer).
    journal.resize(pos);
    FReplayFrames = std::move(journal);
    return;
  }
  if (checkpoint) {
    ReplayCheckpointJournal(journal, pos);
    return;
  }
  // Not a single complete frame and no complete checkpoint record: the files still hold the last
  // stored state, so the journal is deleted and nothing is applied.
  if (pos == 0) {
    FRepairs.push_back(FTableName + ": incomplete journal dropped");
    FFileSystem->DeleteFile(journalName);
    return;
  }
  journal.resize(pos);
  if (cut) {
    // The checkpoint that follows appends after the kept frames, so the
    // unreadable pages must go first: writing into them would fail.
    TAbstractFile* file = FFileSystem->OpenFile(journalName, false, false, false);
    try {
      file->SetSize(static_cast<int32_t>(pos));
      file->Flush();
    } catch (...) {
      FFileSystem->CloseFile(file);
      throw;
    }
    FFileSystem->CloseFile(file);
  }
  FReplayFrames = std::move(journal);
}

// The record size a header (with its field definitions) lays out, or -1
// when the header does not hold together.
int32_t TDbDataManager::StoredRecordSize(const uint8_t* header, int32_t headerSize) {
  const int32_t fieldCount = GetI32(header + 28);
  if (fieldCount < 0 || fieldCount > 4096 || headerSize != HeaderSize + FieldDefSize * fieldCount) return -1;
  int64_t dataSize = 0;
  for (int32_t i = 0; i < fieldCount; ++i) {
    const int32_t width = GetI32(header + HeaderSize + FieldDefSize * i + 24);
    if (width < 0 || width > 65535) return -1;
    dataSize += width;
  }
  const double version = GetF64(header + 40);
  const int32_t bitmap = version < 1.24 - 0.0001 ? 8 : (fieldCount + 7) / 8;
  return static_cast<int32_t>(dataSize + std::max(bitmap + 17, 32));
}

// Finishes a checkpoint that stopped after its journal record was complete.
void TDbDataManager::ReplayCheckpointJournal(const std::vector<uint8_t>& whole, size_t start) {
  const std::string journalName = FileName(".jnl");
  const std::vector<uint8_t> journal(whole.begin() + static_cast<ptrdiff_t>(start), whole.end());
  TByteReader in(journal, journalName);
  in.Take(4);
  const int32_t headerSize = in.I32();
  // The header must be long enough for the fixed offsets read from it below, up to the version at
  // 40 and the field definitions behind HeaderSize.
  if (headerSize < HeaderSize) throw EReadError("%s: bad journal", {journalName});
  const uint8_t* header = in.Take(static_cast<size_t>(headerSize));
  const int32_t mapSize = in.I32();
  const uint8_t* map = mapSize > 0 ? in.Take(static_cast<size_t>(mapSize)) : nullptr;
  const int32_t count = in.I32();
  const int32_t headerCount = GetI32(header + 32);
  const int32_t recordSize = StoredRecordSize(header, headerSize);
  // The rest must be exactly the announced records and the CRC: 3 records of 100 bytes take 3 *
  // 104 = 312 bytes plus 4. This is settled before the table file is opened for writing.
  if (count < 0 || headerCount < 0 || recordSize <= 0 ||
      static_cast<int64_t>(count) * (4 + recordSize) != static_cast<int64_t>(journal.size() - in.Position() - 4))
    throw EReadError("%s: bad journal", {journalName});
  TAbstractFile* dat = FFileSystem->OpenFile(FileName(".dat"), false, false, false);
  try {
    // The journal describes this table or none: its layout must be the
    // table's own, and every place it names lies inside the file, which a
    // checkpoint has grown to its new records before its journal record.
    const int64_t datSize = dat->GetSize();
    std::vector<uint8_t> own(static_cast<size_t>(std::min<int64_t>(datSize, headerSize)));
    ReadExactly(dat, 0, own.data(), static_cast<int64_t>(own.size()));
    // Field count, version and field definitions are compared. The serial, the record count and
    // the change counter may differ, as they are what a flush changes.
    if (static_cast<int32_t>(own.size()) != headerSize || std::memcmp(&own[28], header + 28, 4) != 0 ||
        std::memcmp(&own[40], header + 40, 8) != 0 ||
        std::memcmp(&own[HeaderSize], header + HeaderSize, static_cast<size_t>(headerSize - HeaderSize)) != 0 ||
        headerSize + static_cast<int64_t>(headerCount) * recordSize > datSize)
      throw EReadError("%s: the journal does not belong to the table's files", {journalName});
    for (int32_t i = 0; i < count; ++i) {
      const int32_t r = in.I32();
      if (r < 0 || r >= headerCount) throw EReadError("%s: bad journal", {journalName});
      WriteExactly(dat, headerSize + static_cast<int64_t>(r) * recordSize, in.Take(static_cast<size_t>(recordSize)),
                   recordSize);
    }
    // The header follows the records. A stop anywhere in here does no harm to the outcome, since
    // the journal still exists and the next Open writes the same values again.
    WriteExactly(dat, 0, header, headerSize);
    const int64_t length = headerSize + static_cast<int64_t>(GetI32(header + 32)) * recordSize;
    // If no record was overwritten the file may stay longer than the count asks for; LoadRecords
    // cuts off the rest for a table opened for writing.
    if (count > 0 && dat->GetSize() != length) dat->SetSize(static_cast<int32_t>(length));
    dat->Flush();
  } catch (...) {
    FFileSystem->CloseFile(dat);
    throw;
  }
  FFileSystem->CloseFile(dat);
  if (map) {
    TAbstractFile* bif = FFileSystem->OpenFile(FileName(".bif"), !FFileSystem->FileExists(FileName(".bif")), false, false);
    try {
      WriteExactly(bif, 0, map, mapSize);
      if (bif->GetSize() != mapSize) bif->SetSize(mapSize);
      bif->Flush();
    } catch (...) {
      FFileSystem->CloseFile(bif);
      throw;
    }
    FFileSystem->CloseFile(bif);
  }
  // The journal goes last, once both files are flushed and closed. An exception before this point
  // leaves it in place for another attempt.
  FFileSystem->DeleteFile(journalName);
  FRepairs.push_back(FTableName + ": interrupted flush finished from its journal");
}

// Applies the frames ReplayJournal kept to the table read from the files:
// header values, records, BLOB blocks (written into the ".bdf" file at
// once), BLOB headers and the free list. Open then checkpoints.
void TDbDataManager::ApplyFrames() {
  const std::vector<uint8_t> journal = std::move(FReplayFrames);
  FReplayFrames.clear();
  const std::string journalName = FileName(".jnl");
  TByteReader in(journal, journalName);
  const auto count = static_cast<size_t>(FBlobFieldCount);
  auto bad = [&]() { return EReadError("%s: bad journal frame", {journalName}); };
  int32_t frames = 0;
  while (in.Position() < journal.size()) {
    const size_t start = in.Position();
    in.Take(4);
    const int32_t length = in.I32();
    const int32_t headerSize = in.I32();
    // A frame repeats the whole header with the field definitions, so another size means another
    // table layout.
    if (headerSize != FDataStart) throw bad();
    const uint8_t* header = in.Take(static_cast<size_t>(headerSize));
    const int32_t recordCount = GetI32(header + 32);
    if (GetI32(header + 28) != FieldCount() || recordCount < 0 || header[50] != FEncrypted) throw bad();
    const int32_t records = in.I32();
    // Records a frame adds are records it carries: a count beyond that is
    // no frame of this table, whatever its check says.
    if (records < 0 || static_cast<int64_t>(recordCount) > static_cast<int64_t>(FRecordCount) + records) throw bad();
    // Each frame sets the values it carries, so after the loop those of the last frame stand.
    FLastAutoInc = GetI32(header);
    FChangeCounter = GetI32(header + 52);
    // May grow or shrink the table. New records start as zeros and are filled from the frame;
    // those cut off were deleted before the frame was written.
    FRecords.resize(static_cast<size_t>(recordCount) * FRecordSize);
    FRecordCount = recordCount;
    for (int32_t i = 0; i < records; ++i) {
      const int32_t r = in.I32();
      if (r < 0 || r >= FRecordCount) throw bad();
      uint8_t* target = FRecords.data() + static_cast<size_t>(r) * FRecordSize;
      std::memcpy(target, in.Take(static_cast<size_t>(FRecordSize)), static_cast<size_t>(FRecordSize));
      // Frames hold records as they are stored, while FRecords holds them deciphered. A record
      // that fails its checksum raises and ends the Open.
      if (FEncrypted) DecryptRecord(target);
      // The files do not have this record yet, so the checkpoint that follows has to write it. A
      // reader keeps the mark but writes nothing.
      FDirtyRecords.insert(r);
    }
    const int32_t parts = in.I32();
    for (int32_t i = 0; i < parts; ++i) {
      const int32_t first = in.I32();
      const int32_t blocks = in.I32();
      // The division bounds the size without overflow: with blocks of 512 bytes a part may have
      // 2097152 blocks, which is 1 GB.
      if (!FBdf || first < 0 || blocks <= 0 || blocks > 0x40000000 / FBlockSize) throw bad();
      const int64_t bytes = static_cast<int64_t>(blocks) * FBlockSize;
      const uint8_t* data = in.Take(static_cast<size_t>(bytes));
      // A reader must not write ".bdf", so it keeps the blocks in memory, one entry per block;
      // ReadBLOBValue looks there before it goes to the file.
      if (FReadOnly) {
        for (int32_t b = 0; b < blocks; ++b)
          FReaderBlocks[first + b].assign(data + static_cast<size_t>(b) * FBlockSize,
                                          data + static_cast<size_t>(b + 1) * FBlockSize);
      } else {
        WriteExactly(FBdf, static_cast<int64_t>(first) * FBlockSize, data, bytes);
      }
      // Blocks a frame brings may lie past the old end of the file. The count must include them
      // before the headers below are checked against it.
      FBlockCount = std::max(FBlockCount, first + blocks);
    }
    const int32_t blobRecords = in.I32();
    if ((blobRecords >= 0) != HasBlobs()) throw bad();
    if (blobRecords >= 0) {
      // The BLOB rows may be one ahead of the records, as the two are added by separate calls. A
      // row too many is cut off after the loop.
      if (blobRecords > FRecordCount + 1) throw bad();
      FBlobs.resize(static_cast<size_t>(blobRecords) * count);
      const int32_t changed = in.I32();
      for (int32_t i = 0; i < changed; ++i) {
        const int32_t r = in.I32();
        if (r < 0 || r >= blobRecords) throw bad();
        for (size_t k = 0; k < count; ++k) {
          TdbBlobHeader h;
          h.StoredLength = in.I32();
          h.ValueLength = in.I32();
          h.Crc = GetShortString(in.Take(13), 12);
          const int32_t n = in.I32();
          // Each part takes 8 bytes, so a larger number cannot fit into the journal and is refused
          // before the loop starts.
          if (n < 0 || static_cast<size_t>(n) > journal.size() / 8) throw bad();
          for (int32_t j = 0; j < n; ++j) {
            TdbBlobPart part{in.I32(), 0};
            part.Count = in.I32();
            if (part.First < 0 || part.Count <= 0 || part.Count > FBlockCount - part.First) throw bad();
            h.Parts.push_back(part);
          }
          FBlobs[static_cast<size_t>(r) * count + k] = std::move(h);
        }
      }
      const int32_t freeCount = in.I32();
      if (freeCount < 0 || static_cast<size_t>(freeCount) > journal.size() / 8) throw bad();
      FFreeParts.clear();
      FFreedSinceSave.clear();
      for (int32_t j = 0; j < freeCount; ++j) {
        TdbBlobPart part{in.I32(), 0};
        part.Count = in.I32();
        // An unusable entry is skipped, not raised: at worst its blocks are not used again, which
        // costs space but no data.
        if (part.First >= 0 && part.Count > 0) FFreeParts.push_back(part);
      }
    }
    // What was read must end exactly where the length says, with the 4 CRC bytes left over;
    // otherwise the fields were misread and later frames would be too.
    if (in.Position() + 4 != start + static_cast<size_t>(length)) throw bad();
    in.Take(4);
    ++frames;
  }
  // Records a later frame's deletes cut off.
  FDirtyRecords.erase(FDirtyRecords.lower_bound(FRecordCount), FDirtyRecords.end());
  if (HasBlobs()) FBlobs.resize(static_cast<size_t>(FRecordCount) * count);
  FBlobMapDirty = HasBlobs();
  FStoredCounter = FChangeCounter - 1;
  FFramesPending = true;
  FRepairs.push_back(Format("%s: %d journal frames applied", {FTableName, static_cast<long long>(frames)}));
}

// Counts time from the first call after a flush and flushes once 10000 records and values have
// gathered or a second has passed. There is no timer behind it: without a further call pending
// changes wait.
void TDbDataManager::AutoFlush() {
  if (!FOpen || FReadOnly) return;
  const int64_t now = NowMs();
  if (FFirstPendingTick < 0) FFirstPendingTick = now;
  if (FFrameRecords.size() + FPendingBlobs.size() >= 10000 || now - FFirstPendingTick >= 1000) {
    FlushBuffers();
    FFirstPendingTick = -1;
  }
}

void TDbDataManager::SetLastAutoInc(int32_t value) {
  if (value == FLastAutoInc) return;
  FLastAutoInc = value;
  // The value is stored in the header, so a change counts as an edit; without this the next flush
  // would find nothing to write.
  ++FChangeCounter;
}

void TDbDataManager::DeleteTable() {
  if (FOpen) throw Exception("Error in TDbDataManager.DeleteTable - table is open.");
  // The ".dat" file goes last, as Open goes by it to tell whether the table exists. A delete that
  // fails earlier leaves a table that can still be named and deleted again.
  for (const char* ext : {".bdf", ".bif", ".idx", ".idn", ".jnl", ".dat"}) {
    const std::string name = FileName(ext);
    if (FFileSystem->FileExists(name) && !FFileSystem->DeleteFile(name))
      throw Exception("Error in TDbDataManager.DeleteTable - " + name + " file cannot be deleted.");
  }
}

void TDbDataManager::RenameTable(const std::string& newName) {
  if (FOpen) throw Exception("Error in TDbDataManager.RenameTable - table is open.");
  for (const char* ext : {".bdf", ".bif", ".idx", ".idn", ".jnl", ".dat"}) {
    const std::string oldFile = FileName(ext);
    const std::string newFile = newName + ext;
    if (!FFileSystem->FileExists(oldFile)) continue;
    // Names that differ just in case may mean the same file, so the target is not deleted then:
    // that would delete the file about to be renamed.
    if (LowerCase(oldFile) != LowerCase(newFile) && FFileSystem->FileExists(newFile) &&
        !FFileSystem->DeleteFile(newFile))
      throw Exception("Error in TDbDataManager.RenameTable - " + oldFile + " file cannot be overwritten");
    if (!FFileSystem->RenameFile(oldFile, newFile))
      throw Exception("Error in TDbDataManager.RenameTable - " + oldFile + " file cannot be renamed.");
  }
  // The new name is taken over only after each file has been renamed; until then FileName must go
  // on giving the old ones.
  FTableName = newName;
}

// ---- Encryption ------------------------------------------------------------------

void TDbDataManager::Cipher(uint8_t* data, int32_t size, bool encrypt) {
  if (FPassword.empty()) throw Exception("Error in TDbDataManager - no password specified.");
  if (!FCipher) FCipher = std::make_unique<TCipherRijndael>(FPassword);
  // Every buffer starts a fresh chain.
  FCipher->ResetChain();
  if (encrypt) FCipher->EncryptBuffer(data, data, size);
  else FCipher->DecryptBuffer(data, data, size);
}

// Returns a copy in the form that files and journal hold. For an encrypted table the checksum is
// taken of the plain data, then only the data part is enciphered; the trailer with serial, null
// bits and checksum stays readable. The record in memory is not changed.
std::vector<uint8_t> TDbDataManager::StoredRecord(int32_t recNo) {
  const uint8_t* record = RecordPtr(recNo);
  std::vector<uint8_t> stored(record, record + FRecordSize);
  if (FEncrypted) {
    PutShortString(stored.data() + FDataSize + 4 + FBitmapSize, CrcText(stored.data(), static_cast<size_t>(FDataSize)), 12);
    Cipher(stored.data(), FDataSize, true);
  }
  return stored;
}

// The reverse of StoredRecord, in place. A wrong password gives data that does not match the
// checksum in the trailer and so ends in the same exception as damage; CheckPassword makes use of
// that.
void TDbDataManager::DecryptRecord(uint8_t* record) {
  Cipher(record, FDataSize, false);
  const std::string stored = GetShortString(record + FDataSize + 4 + FBitmapSize, 12);
  if (stored.empty() || stored != CrcText(record, static_cast<size_t>(FDataSize)))
    throw Exception("Error in TDbDataManager.ChangeBufferEncryption - crc error, decoding");
}

// Every attempt costs at least 256 ms, so that passwords cannot be tried
// quickly; a table without records accepts any non-empty password.
bool TDbDataManager::IsTableEncrypted() {
  TAbstractFile* file = nullptr;
  bool encrypted = false;
  try {
    file = FFileSystem->OpenFile(FileName(".dat"), false, false, true);
    uint8_t header[HeaderSize];
    ReadExactly(file, 0, header, HeaderSize);
    encrypted = header[50] != 0;
  } catch (const Exception&) {
    encrypted = false;
  }
  if (file) {
    try {
      FFileSystem->CloseFile(file);
    } catch (const Exception&) {
    }
  }
  return encrypted;
}

// Tries the password by opening the table read-only. An error other than a wrong password still
// gives true, as it says nothing against the password. The table should be closed before the call,
// since success ends with Close.
bool TDbDataManager::AcceptsPassword(const std::string& password) {
  try {
    Open(true, password);
  } catch (const EDbWrongPassword&) {
    return false;
  } catch (const Exception&) {
    return true;
  }
  Close();
  return true;
}

bool TDbDataManager::CheckPassword() {
  if (FPassword.empty()) return false;
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> scratch(static_cast<size_t>(std::max(FRecordSize, 16)), 0);
  // Enciphers and deciphers a scratch buffer until 256 ms are over, before the password is looked
  // at, so that right and wrong ones take the same least time.
  do {
    Cipher(scratch.data(), static_cast<int32_t>(scratch.size()), true);
    Cipher(scratch.data(), static_cast<int32_t>(scratch.size()), false);
  } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(256));
  if (FRecordCount == 0) return true;
  // A copy is tried, because LoadRecords deciphers the records itself afterwards and would
  // otherwise process the first one twice.
  std::vector<uint8_t> first(FRecords.begin(), FRecords.begin() + FRecordSize);
  try {
    DecryptRecord(first.data());
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// ---- Records -----------------------------------------------------------------

std::vector<uint8_t> TDbDataManager::NewRecordBuffer() const {
  std::vector<uint8_t> buffer(static_cast<size_t>(FRecordSize), 0);
  // A new record starts with its fields null and serial 0; AddRecord gives it the real serial.
  for (int32_t i = 0; i < FieldCount(); ++i) SetNull(buffer.data(), i, true);
  return buffer;
}

// The pointer leads into FRecords, which may move when records are added, so it must not be kept
// across AddRecord or DeleteRecord. Some callers use the method just for its range check.
const uint8_t* TDbDataManager::RecordPtr(int32_t recNo) const {
  if (recNo < 0 || recNo >= FRecordCount)
    throw Exception(Format("TDbDataManager - record number %d out of range", {static_cast<long long>(recNo)}));
  return FRecords.data() + static_cast<size_t>(recNo) * FRecordSize;
}

int32_t TDbDataManager::Serial(const uint8_t* record) const { return GetI32(record + FDataSize); }

bool TDbDataManager::IsNull(const uint8_t* record, int32_t fieldNo) const {
  if (fieldNo < 0) return false;
  // The bitmap follows the 4-byte serial. Field 10 is bit 2 of the second bitmap byte. The serial
  // itself, field -1, is never null.
  return (record[FDataSize + 4 + fieldNo / 8] >> (fieldNo % 8)) & 1;
}

void TDbDataManager::SetNull(uint8_t* record, int32_t fieldNo, bool isNull) const {
  if (fieldNo < 0) return;
  uint8_t& b = record[FDataSize + 4 + fieldNo / 8];
  const auto bit = static_cast<uint8_t>(1u << (fieldNo % 8));
  b = isNull ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
}


// True as long as it pays to keep the indexes up to date at each edit. In a table of up to 10
// records, more than 100 edits that follow each other within a second give false; sorting so few
// records again is cheap. A pause of a second starts the count afresh.
bool TDbDataManager::MaintainAllIndexes() {
  if (FRecordCount > 10) return true;
  const int64_t now = NowMs();
  bool all = true;
  if (now - FBurstTick < 1000) {
    ++FBurstCount;
    all = FBurstCount <= 100;
  } else {
    FBurstCount = 0;
  }
  FBurstTick = now;
  return all;
}

// During a burst just the index in use is maintained and the others are emptied; BuildIndex sorts
// them again when they are next asked for. A negative keepIndex leaves them as they are.
void TDbDataManager::KeepIndexesFor(int32_t keepIndex) {
  if (keepIndex < 0 || MaintainAllIndexes()) return;
  for (int32_t i = 0; i < IndexCount(); ++i) {
    if (i == keepIndex) continue;
    FIndexes[static_cast<size_t>(i)].Built = false;
    FIndexes[static_cast<size_t>(i)].Items.clear();
  }
}

int32_t TDbDataManager::AddRecord(uint8_t* record, int32_t keepIndex) {
  CheckWritable();
  if (FRecordCount == 0x7FFFFFFF || FLastAutoInc == 0x7FFFFFFF) throw Exception("TDbDataManager - table is full.");
  ++FChangeCounter;
  int32_t serial = ++FLastAutoInc;
  // A serial set beforehand serves one record, and the count goes on from the larger number. With
  // FLastAutoInc 10, a preset 7 leaves it at 10 and a preset 50 raises it to 50; the step of one
  // taken above is given back.
  if (FNextSerial > 0) {
    serial = FNextSerial;
    FNextSerial = 0;
    FLastAutoInc = std::max(FLastAutoInc - 1, serial);
  }
  // The serial is written into the caller's buffer as well, so the caller sees it after the call.
  PutI32(record + FDataSize, serial);
  const int32_t recNo = FRecordCount;
  KeepIndexesFor(keepIndex);
  // record must not point into FRecords, since inserting a vector's own elements into itself is
  // not allowed. A caller that copies a record takes it out first.
  FRecords.insert(FRecords.end(), record, record + FRecordSize);
  ++FRecordCount;
  // The record must be in FRecords and counted by now, because the indexes read it through
  // RecordPtr, which checks the range.
  InsertIntoIndexes(recNo);
  FDirtyRecords.insert(recNo);
  FFrameRecords.insert(recNo);
  return recNo;
}

void TDbDataManager::UpdateRecord(int32_t recNo, const uint8_t* record, int32_t keepIndex) {
  CheckWritable();
  RecordPtr(recNo);
  ++FChangeCounter;
  KeepIndexesFor(keepIndex);
  // The index position is searched by the record's old key, so this has to happen before the bytes
  // change, and the insertion after it.
  RemoveFromIndexes(recNo);
  uint8_t* target = FRecords.data() + static_cast<size_t>(recNo) * FRecordSize;
  const int32_t serial = Serial(target);
  std::memcpy(target, record, static_cast<size_t>(FRecordSize));
  PutI32(target + FDataSize, serial); // the serial is the record's identity
  InsertIntoIndexes(recNo);
  FDirtyRecords.insert(recNo);
  FFrameRecords.insert(recNo);
}

void TDbDataManager::DeleteRecord(int32_t recNo, int32_t keepIndex) {
  CheckWritable();
  RecordPtr(recNo);
  ++FChangeCounter;
  const int32_t last = FRecordCount - 1;
  KeepIndexesFor(keepIndex);
  RemoveFromIndexes(recNo);
  if (recNo < last) {
    // The last record is about to take the deleted one's number. Its key and serial stay the same,
    // so its place in each index does too and just the number there is replaced. This is looked up
    // while the record still stands at its old place.
    for (auto& index : FIndexes) {
      if (!index.Built) continue;
      const int32_t pos = FindRecordInIndex(index, last);
      if (pos < 0)
        throw Exception(Format("TDbDataManager.DeleteRecord - invalid record Number, last = %d",
                               {static_cast<long long>(last)}));
      index.Items[static_cast<size_t>(pos)] = recNo;
    }
    std::memcpy(FRecords.data() + static_cast<size_t>(recNo) * FRecordSize, RecordPtr(last),
                static_cast<size_t>(FRecordSize));
    FDirtyRecords.insert(recNo);
    FFrameRecords.insert(recNo);
  }
  // The old last number no longer exists. Left in the sets it would make a flush ask for a record
  // out of range. BLOB rows are not handled here: DeleteBLOBRecord makes the same move and has to
  // be called with the same number.
  FDirtyRecords.erase(last);
  FFrameRecords.erase(last);
  --FRecordCount;
  FRecords.resize(static_cast<size_t>(FRecordCount) * FRecordSize);
}

// ---- Indexes -------------------------------------------------------------------

int TDbDataManager::CompareField(int32_t fieldNo, const uint8_t* a, const uint8_t* b, bool caseInsensitive,
                                 bool partial) const {
  if (fieldNo < 0) {
    const int32_t x = Serial(a), y = Serial(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const bool na = IsNull(a, fieldNo), nb = IsNull(b, fieldNo);
  // Null sorts before a value, and two nulls are equal. CompareKeys turns this round as well for a
  // descending field, where nulls come last.
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  const TdbFieldHeader& f = FFields[static_cast<size_t>(fieldNo)];
  const uint8_t* pa = a + f.Offset;
  const uint8_t* pb = b + f.Offset;
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  auto loadI16 = [](const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); };
  auto loadU16 = [](const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); };
  switch (f.Type) {
  case ftString:
  case ftFixedChar: {
    // The stored text may fill its width; compare within it.
    std::string sa(reinterpret_cast<const char*>(pa), strnlen(reinterpret_cast<const char*>(pa), f.Width));
    std::string sb(reinterpret_cast<const char*>(pb), strnlen(reinterpret_cast<const char*>(pb), f.Width));
    // In a partial comparison a is the search text and only its length counts: "Sm" equals
    // "Smith". The two sides may therefore not be swapped.
    if (partial) {
      const int n = static_cast<int>(sa.size());
      return caseInsensitive ? TblStrLIComp(sa.c_str(), sb.c_str(), n) : TblStrLComp(sa.c_str(), sb.c_str(), n);
    }
    return caseInsensitive ? TblStrIComp(sa.c_str(), sb.c_str()) : TblStrComp(sa.c_str(), sb.c_str());
  }
  case ftSmallint: return cmp(loadI16(pa), loadI16(pb));
  case ftWord: return cmp(loadU16(pa), loadU16(pb));
  case ftBoolean: return cmp(pa[0] != 0, pb[0] != 0);
  case ftInteger:
  case ftDate:
  case ftTime: return cmp(GetI32(pa), GetI32(pb));
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftDateTime: return cmp(GetF64(pa), GetF64(pb));
  case ftLargeint: {
    int64_t x, y;
    std::memcpy(&x, pa, 8);
    std::memcpy(&y, pb, 8);
    return cmp(x, y);
  }
  case ftWideString: {
    const int n = f.Width / 2;
    // Compares 16-bit units up to the first zero or the full width. A partial comparison ends as
    // equal when the search text a ends, and ignoring case concerns just the letters A to Z.
    for (int i = 0; i < n; ++i) {
      uint16_t x = loadU16(pa + 2 * i), y = loadU16(pb + 2 * i);
      if (partial && x == 0) return 0;
      if (caseInsensitive) {
        if (x >= 'A' && x <= 'Z') x = static_cast<uint16_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<uint16_t>(y + 32);
      }
      if (x != y) return x < y ? -1 : 1;
      if (x == 0) return 0;
    }
    return 0;
  }
  case ftBytes: return std::memcmp(pa, pb, static_cast<size_t>(f.Width)) < 0 ? -1 : (std::memcmp(pa, pb, static_cast<size_t>(f.Width)) > 0 ? 1 : 0);
  // BLOB fields have no bytes in the record to compare, so they count as equal; AddIndex refuses
  // them.
  default: return 0;
  }
}

int TDbDataManager::CompareKeys(const TdbIndexHeader& index, const uint8_t* a, const uint8_t* b, int32_t positions,
                                bool partial) const {
  const auto n = static_cast<int32_t>(index.FieldNos.size());
  // positions is the number of leading fields that count, so a search can give the first two
  // fields of a longer index. A negative or too large number means the whole key.
  if (positions < 0 || positions > n) positions = n;
  for (int32_t i = 0; i < positions; ++i) {
    const auto p = static_cast<size_t>(i);
    int c = CompareField(index.FieldNos[p], a, b, index.CaseInsensitive[p], partial);
    if (c != 0) return index.Descending[p] ? -c : c;
  }
  return 0;
}

// First position whose record does not come before the key. With keys 10, 20, 20, 30 and key 20
// this is 1 and UpperBound gives 3, so the matches lie from 1 up to but not including 3. If both
// are equal, nothing matches.
int32_t TDbDataManager::LowerBound(int32_t i, const uint8_t* key, int32_t positions, bool partial) {
  TdbIndexHeader& index = Index(i);
  BuildIndex(i);
  // The key is passed as the first argument because CompareField takes that side as the search
  // text of a partial comparison.
  auto it = std::partition_point(index.Items.begin(), index.Items.end(), [&](int32_t r) {
    return CompareKeys(index, key, RecordPtr(r), positions, partial) > 0;
  });
  return static_cast<int32_t>(it - index.Items.begin());
}

int32_t TDbDataManager::UpperBound(int32_t i, const uint8_t* key, int32_t positions, bool partial) {
  TdbIndexHeader& index = Index(i);
  // An index emptied during a burst of edits is sorted again here before it is searched.
  BuildIndex(i);
  auto it = std::partition_point(index.Items.begin(), index.Items.end(), [&](int32_t r) {
    return CompareKeys(index, key, RecordPtr(r), positions, partial) >= 0;
  });
  return static_cast<int32_t>(it - index.Items.begin());
}

int32_t TDbDataManager::FindIndex(const std::string& name) const {
  for (size_t i = 0; i < FIndexes.size(); ++i)
    if (SameNameText(FIndexes[i].Name, name)) return static_cast<int32_t>(i);
  return -1;
}

void TDbDataManager::CreateSerialIndex() {
  FIndexes.clear();
  // The serial index is made first, so it stands at position 0 of a newly created set of indexes.
  AddIndex("@" + FSerialName, FSerialName, 0);
}

void TDbDataManager::CreateAutoIndexes(bool allFields) {
  CreateSerialIndex();
  if (!allFields) return;
  for (const TdbFieldHeader& f : std::vector<TdbFieldHeader>(FFields)) {
    // Byte arrays and BLOBs get no index; a text field gets two, "@@" ignoring case and "@" as it
    // is.
    if (f.Type == ftBytes || IsBlobFieldType(f.Type)) continue;
    if (f.Type == ftString || f.Type == ftWideString) AddIndex("@@" + f.Name, f.Name, ixCaseInsensitive);
  }
  for (const TdbFieldHeader& f : std::vector<TdbFieldHeader>(FFields))
    if (f.Type != ftBytes && !IsBlobFieldType(f.Type)) AddIndex("@" + f.Name, f.Name, 0);
}

void TDbDataManager::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                              const std::string& caseInsFields, const std::string& descFields) {
  if (name.empty()) throw Exception("Error in TDbDataManager.InternalAddIndex - name is empty.");
  // The index file keeps the name in a short string of capacity 20; a longer one would come back
  // cut.
  if (name.size() > 20) throw Exception("Error in TDbDataManager.InternalAddIndex - name length > 20");
  if (FindIndex(name) >= 0)
    throw Exception("Error in TDbDataManager.InternalAddIndex - index \"" + name + "\" already exists!");
  const auto names = SplitFieldNames(fields);
  if (names.empty()) throw Exception("Error in TDbDataManager.InternalAddIndex - empty field name list");
  const auto caseIns = SplitFieldNames(caseInsFields);
  const auto desc = SplitFieldNames(descFields);
  auto listed = [](const std::vector<std::string>& list, const std::string& n) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& x) { return SameNameText(x, n); });
  };
  TdbIndexHeader index;
  index.Name = name;
  index.Options = options;
  index.CaseInsOption = (options & ixCaseInsensitive) ? 1 : 0;
  index.DescOption = (options & ixDescending) ? 1 : 0;
  for (const std::string& n : names) {
    const int32_t fieldNo = InternalGetFieldNo(n, false);
    if (fieldNo == -2) throw EdbException(dbeIndexFieldNotFound, {n});
    bool d = false, ci = false;
    if (fieldNo >= 0) {
      const TFieldType type = FFields[static_cast<size_t>(fieldNo)].Type;
      if (!((type >= ftString && type <= ftDateTime) || type == ftWideString || type == ftLargeint))
        throw Exception("Error in TDbDataManager.InternalAddIndex - unsupported field type!");
      // An option for the whole index or a mention in the list makes a field descending or
      // case-insensitive. The serial skips this block and so sorts ascending.
      d = (options & ixDescending) || listed(desc, n);
      ci = ((options & ixCaseInsensitive) || listed(caseIns, n)) && (type == ftString || type == ftWideString);
    }
    index.FieldNos.push_back(fieldNo);
    index.Descending.push_back(d);
    index.CaseInsensitive.push_back(ci);
  }
  FIndexes.push_back(std::move(index));
  FIndexDefsChanged = true;
  // The index is complete when the call returns. During CreateTable there are no records yet, so
  // this just marks it as built.
  BuildIndex(IndexCount() - 1);
}

void TDbDataManager::BuildIndex(int32_t i) {
  TdbIndexHeader& index = Index(i);
  if (index.Built) return;
  index.Items.resize(static_cast<size_t>(FRecordCount));
  for (int32_t r = 0; r < FRecordCount; ++r) index.Items[static_cast<size_t>(r)] = r;
  // Equal keys are ordered by serial, which gives each record one definite place.
  // FindRecordInIndex and InsertIntoIndexes search by the same rule and would miss if it changed
  // here alone.
  std::sort(index.Items.begin(), index.Items.end(), [&](int32_t x, int32_t y) {
    const int c = CompareKeys(index, RecordPtr(x), RecordPtr(y), -1);
    return c != 0 ? c < 0 : Serial(RecordPtr(x)) < Serial(RecordPtr(y));
  });
  index.Built = true;
}

int32_t TDbDataManager::FindRecordInIndex(TdbIndexHeader& index, int32_t recNo) {
  const uint8_t* rec = RecordPtr(recNo);
  const int32_t serial = Serial(rec);
  auto it = std::partition_point(index.Items.begin(), index.Items.end(), [&](int32_t r) {
    const int c = CompareKeys(index, RecordPtr(r), rec, -1);
    return c != 0 ? c < 0 : Serial(RecordPtr(r)) < serial;
  });
  // The binary search may end beside the record when two records share key and serial. The full
  // scan below then settles it, and -1 means that the record is not in the index.
  if (it != index.Items.end() && *it == recNo) return static_cast<int32_t>(it - index.Items.begin());
  auto found = std::find(index.Items.begin(), index.Items.end(), recNo);
  return found == index.Items.end() ? -1 : static_cast<int32_t>(found - index.Items.begin());
}

void TDbDataManager::InsertIntoIndexes(int32_t recNo) {
  const uint8_t* rec = RecordPtr(recNo);
  const int32_t serial = Serial(rec);
  for (auto& index : FIndexes) {
    if (!index.Built) continue;
    // The new record is already in FRecords but not yet in Items, so the search runs over the
    // others. Indexes that are not built are passed over, as BuildIndex will take in the record
    // later.
    auto it = std::partition_point(index.Items.begin(), index.Items.end(), [&](int32_t r) {
      const int c = CompareKeys(index, RecordPtr(r), rec, -1);
      return c != 0 ? c < 0 : Serial(RecordPtr(r)) < serial;
    });
    index.Items.insert(it, recNo);
  }
}

// To be called while the record still has its old bytes, since the search goes by its key. A
// record that a built index does not know means that index and records have parted, so this
// raises.
void TDbDataManager::RemoveFromIndexes(int32_t recNo) {
  for (auto& index : FIndexes) {
    if (!index.Built) continue;
    const int32_t pos = FindRecordInIndex(index, recNo);
    if (pos < 0)
      throw Exception(Format("TDbDataManager.DeleteRecord - invalid record Number, recPos = %d",
                             {static_cast<long long>(recNo)}));
    index.Items.erase(index.Items.begin() + pos);
  }
}

void TDbDataManager::SaveIndexesToDisk() {
  std::vector<uint8_t> out(16, 0);
  int32_t saved = 0;
  for (const auto& index : FIndexes) {
    // Indexes whose name begins with "$" live in memory only. They are left out here and again
    // below, so that the arrays match the definitions one for one.
    if (!index.Name.empty() && index.Name[0] == '$') continue;
    ++saved;
    const size_t n = index.FieldNos.size();
    const size_t bits = (n + 7) / 8;
    const size_t start = out.size();
    // 21 bytes for the name, 4 for the field count, 4 for each field number, two bit rows and
    // three option bytes. Two fields take 21 + 4 + 8 + 2 + 3 = 38.
    out.resize(start + 21 + 4 + 4 * n + 2 * bits + 3, 0);
    uint8_t* p = &out[start];
    PutShortString(p, index.Name, 20);
    PutI32(p + 21, static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) PutI32(p + 25 + 4 * i, index.FieldNos[i]);
    uint8_t* asc = p + 25 + 4 * n;
    uint8_t* cs = asc + bits;
    for (size_t i = 0; i < n; ++i) {
      // The first row holds a 1 for ascending, the opposite of the flag in memory; the second
      // holds a 1 for ignoring case.
      if (!index.Descending[i]) asc[i / 8] = static_cast<uint8_t>(asc[i / 8] | (1u << (i % 8)));
      if (index.CaseInsensitive[i]) cs[i / 8] = static_cast<uint8_t>(cs[i / 8] | (1u << (i % 8)));
    }
    cs[bits] = index.CaseInsOption;
    cs[bits + 1] = index.DescOption;
    cs[bits + 2] = index.Options;
  }
  PutI32(&out[0], FChangeCounter);
  PutI32(&out[4], saved);
  PutF64(&out[8], CurrentVersion);
  const std::vector<uint8_t> definitions(out.begin() + 16, out.end());
  // An empty table gets no arrays, and LoadIndexes reads none when the record count is 0. An index
  // emptied during a burst is sorted first, so each array has an entry for each record.
  if (FRecordCount > 0) {
    for (size_t i = 0; i < FIndexes.size(); ++i) {
      auto& index = FIndexes[i];
      if (!index.Name.empty() && index.Name[0] == '$') continue;
      BuildIndex(static_cast<int32_t>(i));
      const size_t start = out.size();
      out.resize(start + 4 * index.Items.size());
      for (size_t k = 0; k < index.Items.size(); ++k) PutI32(&out[start + 4 * k], index.Items[k]);
    }
  }
  // A second copy of the definitions closes the file, so that damage at
  // its start cannot lose which indexes the table has; readers that do not
  // look for it read past the arrays no further.
  const size_t copyStart = out.size();
  out.insert(out.end(), definitions.begin(), definitions.end());
  // The closing 16 bytes hold the number of indexes, the length of the copy, a CRC and the mark.
  // The CRC covers the copy and the two numbers, so a reader can start from the end of the file.
  out.resize(out.size() + 16);
  PutI32(&out[out.size() - 16], saved);
  PutI32(&out[out.size() - 12], static_cast<int32_t>(definitions.size()));
  PutI32(&out[out.size() - 8],
         static_cast<int32_t>(~Crc32Update(0xFFFFFFFFu, &out[copyStart], static_cast<int32_t>(out.size() - copyStart - 8))));
  std::memcpy(&out[out.size() - 4], kIndexCopyMark, 4);
  // Written beside the old file and swapped in, so that a stop leaves one
  // complete index file under one of the two names.
  const std::string next = FileName(".idn");
  if (FFileSystem->FileExists(next)) FFileSystem->DeleteFile(next);
  TAbstractFile* file = FFileSystem->OpenFile(next, true, false, false);
  try {
    WriteExactly(file, 0, out.data(), static_cast<int64_t>(out.size()));
    file->Flush();
  } catch (...) {
    FFileSystem->CloseFile(file);
    throw;
  }
  FFileSystem->CloseFile(file);
  Fault(6);
  // If the work stops after this delete, just ".idn" exists, and it is complete; Open then renames
  // it. If it stops earlier, ".idx" exists and Open drops the new file.
  if (FFileSystem->FileExists(FileName(".idx")) && !FFileSystem->DeleteFile(FileName(".idx")))
    throw EWriteError("Cannot replace \"%s\"", {FileName(".idx")});
  Fault(7);
  if (!FFileSystem->RenameFile(next, FileName(".idx")))
    throw EWriteError("Cannot rename \"%s\"", {next});
  // Recorded only after the swap, so that a save that failed is tried again by Close.
  FIndexFileCounter = FChangeCounter;
  FIndexDefsChanged = false;
}

namespace {

// The index definitions as SaveIndexesToDisk writes them, count of them.
void ReadIndexDefinitions(TByteReader& in, int32_t count, double indexVersion,
                          const std::vector<TdbFieldHeader>& fields, std::vector<TdbIndexHeader>& indexes) {
  indexes.clear();
  // An index file has at least the serial index, so a count of 0 is taken as damage; the upper
  // limit keeps a damaged number from starting a long loop.
  if (count < 1 || count > 1000) throw EReadError("bad index count");
  for (int32_t k = 0; k < count; ++k) {
    TdbIndexHeader index;
    index.Name = GetShortString(in.Take(21), 20);
    const int32_t n = in.I32();
    if (n < 1 || n > 256) throw EReadError("bad index field count");
    for (int32_t i = 0; i < n; ++i) {
      const int32_t f = in.I32();
      // -1 is the serial; the other numbers must be fields of this table, since they are used to
      // address its field list.
      if (f < -1 || f >= static_cast<int32_t>(fields.size())) throw EReadError("bad index field");
      index.FieldNos.push_back(f);
    }
    const size_t bits = (static_cast<size_t>(n) + 7) / 8;
    const uint8_t* asc = in.Take(bits);
    const uint8_t* cs = in.Take(bits);
    index.CaseInsOption = *in.Take(1);
    index.DescOption = *in.Take(1);
    index.Options = indexVersion > 2.199 + 0.0001 ? *in.Take(1) : 0; // older files have no options byte
    // The index-wide options hold whatever the bits say; the serial
    // always sorts ascending, and only text compares ignoring case.
    for (int32_t i = 0; i < n; ++i) {
      const int32_t f = index.FieldNos[static_cast<size_t>(i)];
      const bool text = f >= 0 && (fields[static_cast<size_t>(f)].Type == ftString ||
                                   fields[static_cast<size_t>(f)].Type == ftWideString);
      // A bit of 1 means ascending in the file, hence the negation.
      index.Descending.push_back(f >= 0 && (index.DescOption != 0 || !((asc[i / 8] >> (i % 8)) & 1)));
      index.CaseInsensitive.push_back(text && (index.CaseInsOption != 0 || ((cs[i / 8] >> (i % 8)) & 1)));
    }
    indexes.push_back(std::move(index));
  }
}

// The second copy of the definitions at the end of the file: false when
// there is none or it fails its check.
bool ReadIndexDefinitionsCopy(const std::vector<uint8_t>& data, const std::string& fileName,
                              const std::vector<TdbFieldHeader>& fields, std::vector<TdbIndexHeader>& indexes) {
  if (data.size() < 16 || std::memcmp(&data[data.size() - 4], kIndexCopyMark, 4) != 0) return false;
  const int32_t count = GetI32(&data[data.size() - 16]);
  const int32_t length = GetI32(&data[data.size() - 12]);
  if (length <= 0 || static_cast<size_t>(length) > data.size() - 16) return false;
  const size_t start = data.size() - 16 - static_cast<size_t>(length);
  // The CRC starts at the copy and ends before itself, so it takes in the two numbers that led to
  // the copy as well. If they are damaged, the check fails.
  if (static_cast<uint32_t>(GetI32(&data[data.size() - 8])) !=
      ~Crc32Update(0xFFFFFFFFu, &data[start], static_cast<int32_t>(data.size() - 8 - start)))
    return false;
  try {
    const std::vector<uint8_t> copy(data.begin() + static_cast<ptrdiff_t>(start),
                                    data.begin() + static_cast<ptrdiff_t>(start) + length);
    TByteReader in(copy, fileName);
    // The copy exists just in files that also have the options byte, so it is read with the
    // current engine version whatever the head of the file says.
    ReadIndexDefinitions(in, count, TDbDataManager::CurrentVersion, fields, indexes);
    return true;
  } catch (const Exception&) {
    indexes.clear();
    return false;
  }
}

} // namespace

void TDbDataManager::LoadIndexes() {
  FIndexes.clear();
  std::vector<uint8_t> data;
  int32_t storedCounter = -1;
  bool arraysTrusted = false, definitionsRead = false;
  try {
    if (!FFileSystem->FileExists(FileName(".idx"))) throw EReadError("no index file");
    data = ReadWholeFile(FFileSystem, FileName(".idx"));
    TByteReader in(data, FileName(".idx"));
    storedCounter = in.I32();
    const int32_t count = in.I32();
    const double indexVersion = in.F64();
    ReadIndexDefinitions(in, count, indexVersion, FFields, FIndexes);
    definitionsRead = true;
    // The arrays are used only if they were saved at the very state now loaded. The second
    // comparison fails after a repair or applied frames, which change records without the index
    // file knowing.
    if (storedCounter == FChangeCounter && FStoredCounter == FChangeCounter) {
      arraysTrusted = true;
      if (FRecordCount > 0) {
        std::vector<uint8_t> seen;
        for (auto& index : FIndexes) {
          index.Items.resize(static_cast<size_t>(FRecordCount));
          seen.assign(static_cast<size_t>(FRecordCount), 0);
          const uint8_t* p = in.Take(4 * static_cast<size_t>(FRecordCount));
          for (int32_t r = 0; r < FRecordCount; ++r) {
            const int32_t v = GetI32(p + 4 * r);
            // Each array must name each record once: for 3 records 2, 0, 1 passes and 2, 0, 2 does
            // not. A number out of range would raise later in RecordPtr, and a repeated one would
            // hide another record.
            if (v < 0 || v >= FRecordCount || seen[static_cast<size_t>(v)]) throw EReadError("bad index array");
            seen[static_cast<size_t>(v)] = 1;
            index.Items[static_cast<size_t>(r)] = v;
          }
        }
      }
    }
  } catch (const Exception&) {
    std::vector<TdbIndexHeader> copy;
    // If the definitions were read and just an array was bad, they are kept and neither branch
    // runs: arraysTrusted is still true then, and the arrays are sorted anew below.
    if (!definitionsRead && ReadIndexDefinitionsCopy(data, FileName(".idx"), FFields, copy)) {
      // The damage lies in the first copy; the second names every index.
      FIndexes = std::move(copy);
      FRepairs.push_back(FTableName + ": index file damaged, index definitions taken from their second copy");
    } else if (FIndexes.empty() || !arraysTrusted) {
      // Definitions read completely are kept; unreadable ones give way to
      // the automatic indexes, so that filters and orders on any field
      // still find an index.
      bool definitionsOk = !FIndexes.empty() && storedCounter != -1;
      if (!definitionsOk || arraysTrusted) {
        FRepairs.push_back(FTableName + ": index file unreadable, declared indexes lost");
        FIndexes.clear();
      }
    }
    arraysTrusted = false;
    FIndexDefsChanged = true;
  }
  // Without any definitions the table gets the automatic set for its fields, and the changed flag
  // makes Close store it.
  if (FIndexes.empty()) {
    CreateAutoIndexes(true);
    FIndexDefsChanged = true;
  }
  for (auto& index : FIndexes) {
    // Arrays read from the file need no sorting; otherwise the index is emptied and built below.
    index.Built = arraysTrusted;
    if (!arraysTrusted) index.Items.clear();
  }
  if (!arraysTrusted) {
    FIndexesRebuilt = true;
    if (OnIndexBuild) OnIndexBuild(true);
    // The end is told however the build ends.
    struct TBuildEnd {
      TDbDataManager& Manager;
      ~TBuildEnd() {
        try {
          if (Manager.OnIndexBuild) Manager.OnIndexBuild(false);
        } catch (...) {
        }
      }
    } buildEnd{*this};
    if (OnBuildIndexesProgress) OnBuildIndexesProgress(FTableName, 0, false);
    try {
      for (int32_t i = 0; i < IndexCount(); ++i) {
        BuildIndex(i);
        if (OnBuildIndexesProgress) OnBuildIndexesProgress(FTableName, (i + 1) * 100 / IndexCount(), false);
      }
    } catch (...) {
      // A failed build still ends its report, so that a progress window
      // shown for it goes away.
      if (OnBuildIndexesProgress) {
        try {
          OnBuildIndexesProgress(FTableName, 100, true);
        } catch (...) {
        }
      }
      throw;
    }
    if (OnBuildIndexesProgress) OnBuildIndexesProgress(FTableName, 100, true);
    // Makes Close write the index file even if no record is edited, so that the next Open need not
    // sort again.
    FIndexFileCounter = -1;
  } else {
    FIndexFileCounter = storedCounter;
  }
}

// ---- BLOBs ----------------------------------------------------------------------

TdbBlobHeader& TDbDataManager::BlobHeader(int32_t fieldNo, int32_t recNo) {
  if (fieldNo < 0 || fieldNo >= FieldCount() || FFields[static_cast<size_t>(fieldNo)].BlobNo < 0)
    throw Exception(Format("Error in TDbDataManager.WriteBLOBValue - 0 pointer to pFieldHeader, fieldNum = %d.",
                           {static_cast<long long>(fieldNo)}));
  // FBlobs holds one row of headers per record. With 3 BLOB fields, record 4 and BLOB number 1
  // give header 4 * 3 + 1 = 13. The reference is good until FBlobs is resized.
  const size_t h = static_cast<size_t>(recNo) * FBlobFieldCount + FFields[static_cast<size_t>(fieldNo)].BlobNo;
  if (recNo < 0 || h >= FBlobs.size())
    throw Exception(Format("TDbDataManager - BLOB record %d out of range", {static_cast<long long>(recNo)}));
  return FBlobs[h];
}

void TDbDataManager::AddBLOBRecord() {
  if (!HasBlobs()) return;
  CheckWritable();
  // Adds a row of empty headers at the end, one per BLOB field. Row and record belong together by
  // their number, so each added record needs one such call.
  FBlobs.resize(FBlobs.size() + static_cast<size_t>(FBlobFieldCount));
  FFrameBlobRecords.insert(static_cast<int32_t>(FBlobs.size() / static_cast<size_t>(FBlobFieldCount)) - 1);
  FBlobMapDirty = true;
}

void TDbDataManager::DeleteBLOBRecord(int32_t recNo) {
  if (!HasBlobs()) return;
  CheckWritable();
  const auto count = static_cast<size_t>(FBlobFieldCount);
  const size_t records = FBlobs.size() / count;
  if (recNo < 0 || static_cast<size_t>(recNo) >= records) return;
  for (size_t k = 0; k < count; ++k) FreeParts(FBlobs[recNo * count + k].Parts);
  const size_t last = records - 1;
  // The last row moves into the gap, just as DeleteRecord moves the last record, so the numbers go
  // on matching. When the last row itself is deleted, the cut below removes it.
  for (size_t k = 0; k < count; ++k)
    FBlobs[static_cast<size_t>(recNo) * count + k] = std::move(FBlobs[last * count + k]);
  FBlobs.resize(last * count);
  if (static_cast<size_t>(recNo) < last) FFrameBlobRecords.insert(recNo);
  FFrameBlobRecords.erase(static_cast<int32_t>(last));
  FBlobMapDirty = true;
}

void TDbDataManager::FreeParts(const std::vector<TdbBlobPart>& parts) {
  // Freed blocks wait here rather than in FFreeParts, because the state on the disk still refers
  // to them. WriteFrame and BLOBMapSaved release them for use.
  FFreedSinceSave.insert(FFreedSinceSave.end(), parts.begin(), parts.end());
}

std::vector<TdbBlobPart> TDbDataManager::AllocateBlocks(int32_t blocks) {
  std::vector<TdbBlobPart> parts;
  int32_t got = 0;
  // Takes from the end of the free list. With parts {10, 3} and {40, 5} and 6 blocks wanted, {40,
  // 5} goes whole, then {10, 1} is split off and {11, 2} stays. A value may thus lie in several
  // parts, whose order is the order of its data.
  for (size_t i = FFreeParts.size(); i-- > 0 && got < blocks;) {
    TdbBlobPart& entry = FFreeParts[i];
    if (blocks < got + entry.Count) {
      parts.push_back({entry.First, blocks - got});
      entry.First += blocks - got;
      entry.Count -= blocks - got;
      got = blocks;
    } else {
      parts.push_back(entry);
      got += entry.Count;
      FFreeParts.erase(FFreeParts.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  // What the free list could not supply is added at the end of the file. Just the count grows
  // here; the bytes follow with WritePendingBlobs.
  if (got < blocks) {
    parts.push_back({FBlockCount, blocks - got});
    FBlockCount += blocks - got;
  }
  return parts;
}

void TDbDataManager::WriteBLOBValue(int32_t fieldNo, int32_t recNo, const std::string& value) {
  TdbPreparedBlob prepared = PrepareBLOBValue(fieldNo, value);
  CommitBLOBValue(fieldNo, recNo, std::move(prepared));
}

// Everything that can fail (compression, encryption) happens here, before
// anything of the old value is let go.
TdbPreparedBlob TDbDataManager::PrepareBLOBValue(int32_t fieldNo, const std::string& value) {
  CheckWritable();
  if (fieldNo < 0 || fieldNo >= FieldCount() || FFields[static_cast<size_t>(fieldNo)].BlobNo < 0)
    throw Exception(Format("Error in TDbDataManager.WriteBLOBValue - 0 pointer to pFieldHeader, fieldNum = %d.",
                           {static_cast<long long>(fieldNo)}));
  TdbPreparedBlob result;
  TdbBlobHeader& h = result.Header;
  if (!value.empty()) {
    std::string_view bytes(value);
    // Only pictures carry the graphic header that is not stored.
    if (FFields[static_cast<size_t>(fieldNo)].Type == ftGraphic && bytes.size() >= 10 && bytes[0] == 1 &&
        bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1 && bytes[8] == 'B' && bytes[9] == 'M')
      bytes.remove_prefix(8);
    // Length and checksum are those of the value without the dropped 8 bytes, so ReadBLOBValue
    // returns it without them too.
    h.ValueLength = static_cast<int32_t>(bytes.size());
    h.Crc = CrcText(bytes.data(), bytes.size());
    std::vector<uint8_t>& stored = result.Stored;
    if (FBlobCompression != clNone) {
      int32_t outSize = 0;
      if (!dbCompressBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), h.ValueLength, stored, FBlobCompression,
                            outSize))
        throw Exception(Format("Error in TDbDataManager.WriteBLOBValue - compressing error! mode = %d, tSize = %d",
                               {static_cast<long long>(FBlobCompression), static_cast<long long>(h.ValueLength)}));
      stored.resize(static_cast<size_t>(outSize));
    } else {
      stored.assign(bytes.begin(), bytes.end());
    }
    h.StoredLength = static_cast<int32_t>(stored.size());
    // Compression comes before encryption, since enciphered data hardly compresses; ReadBLOBValue
    // undoes the two in reverse order. The length enciphered is the one without padding.
    if (FEncrypted) Cipher(stored.data(), h.StoredLength, true);
    // Rounds up to whole blocks: 1300 bytes in blocks of 512 take 3, and the last 236 bytes are
    // filled with zeros. StoredLength keeps 1300.
    const int32_t blocks = (h.StoredLength + FBlockSize - 1) / FBlockSize;
    stored.resize(static_cast<size_t>(blocks) * FBlockSize, 0);
  }
  Fault(11);
  return result;
}

void TDbDataManager::CommitBLOBValue(int32_t fieldNo, int32_t recNo, TdbPreparedBlob&& prepared) {
  TdbBlobHeader& h = BlobHeader(fieldNo, recNo);
  // Stored is padded to whole blocks by PrepareBLOBValue, so this division leaves no rest. An
  // empty value has 0 blocks.
  const int32_t blocks = static_cast<int32_t>(prepared.Stored.size() / static_cast<size_t>(FBlockSize));
  // Room first (growing as push_back grows, so that a long run of edits
  // costs no copy each): the old parts join the free list only once the
  // new value has its blocks.
  const auto room = [](auto& list, size_t more) {
    if (list.capacity() < list.size() + more) list.reserve(std::max(2 * list.capacity(), list.size() + more));
  };
  room(FFreedSinceSave, h.Parts.size());
  room(FPendingBlobs, 1);
  std::vector<TdbBlobPart> parts = blocks > 0 ? AllocateBlocks(blocks) : std::vector<TdbBlobPart>();
  FreeParts(h.Parts);
  h = std::move(prepared.Header);
  h.Parts = parts;
  FBlobMapDirty = true;
  FFrameBlobRecords.insert(recNo);
  // The data waits in memory until a checkpoint writes it to ".bdf"; frames copy it from here. An
  // empty value has nothing to store, and its header alone says so.
  if (blocks > 0) FPendingBlobs.push_back({std::move(parts), std::move(prepared.Stored)});
}

// The blocks written here are named by no state on the disk: blocks freed
// by journal frames are reused only once those frames are on the disk, and
// blocks freed since are not reused before the next frame or checkpoint. A
// journal frame carries their data as well.
void TDbDataManager::WritePendingBlobs() {
  // Just needed when a frame has released blocks since the last flush of the journal and there is
  // data that may go into them.
  if (FUnsyncedFrees && !FPendingBlobs.empty() && FJnl) {
    FJnl->Flush();
    FUnsyncedFrees = false;
  }
  // Parts in block order; neighbouring ones go out in one write.
  struct Piece {
    int32_t First, Count;
    const uint8_t* Data;
  };
  std::vector<Piece> pieces;
  for (const PendingBlob& pending : FPendingBlobs) {
    size_t offset = 0;
    for (const TdbBlobPart& part : pending.Parts) {
      pieces.push_back({part.First, part.Count, pending.Data.data() + offset});
      offset += static_cast<size_t>(part.Count) * static_cast<size_t>(FBlockSize);
    }
  }
  // The sorted copy serves the overlap test and the normal case. pieces keeps the order in which
  // blocks were handed out, which decides who wins if they overlap.
  std::vector<Piece> sorted = pieces;
  std::sort(sorted.begin(), sorted.end(), [](const Piece& a, const Piece& b) { return a.First < b.First; });
  bool overlap = false;
  // Comparing neighbours is enough: in a list sorted by first block, if two pieces share a block,
  // some neighbouring pair does. {10, 4} and {12, 1} overlap, as 12 is below 14.
  for (size_t i = 1; i < sorted.size() && !overlap; ++i)
    overlap = sorted[i].First < sorted[i - 1].First + sorted[i - 1].Count;
  if (overlap) {
    // Blocks freed and taken again before the data reached the file appear
    // more than once, the later allocation later: only its data is named by
    // anything, so each block gets the last, and the blocks still go out in
    // order (written piece by piece, a checkpoint after many edits cost a
    // write per edit).
    std::vector<Piece> blocks;
    for (const Piece& piece : pieces)
      for (int32_t b = 0; b < piece.Count; ++b)
        blocks.push_back({piece.First + b, 1, piece.Data + static_cast<size_t>(b) * static_cast<size_t>(FBlockSize)});
    // The sort must be stable: entries for the same block stay in the order they were allocated,
    // and the loop below takes the last of each group, which is the data that counts.
    std::stable_sort(blocks.begin(), blocks.end(), [](const Piece& a, const Piece& b) { return a.First < b.First; });
    sorted.clear();
    for (size_t i = 0; i < blocks.size(); ++i)
      if (i + 1 == blocks.size() || blocks[i + 1].First != blocks[i].First) sorted.push_back(blocks[i]);
  }
  pieces = std::move(sorted);
  std::vector<uint8_t> run;
  int32_t runFirst = 0, runEnd = 0;
  auto writeRun = [&]() {
    if (!run.empty())
      WriteExactly(FBdf, static_cast<int64_t>(runFirst) * FBlockSize, run.data(), static_cast<int64_t>(run.size()));
    run.clear();
  };
  for (const Piece& piece : pieces) {
    // A piece that begins where the run ends is added to it; another one first sends the run to
    // the file. Parts {10, 2} and {12, 3} make one write of 5 blocks.
    if (run.empty() || piece.First != runEnd) {
      writeRun();
      runFirst = piece.First;
    }
    run.insert(run.end(), piece.Data, piece.Data + static_cast<size_t>(piece.Count) * static_cast<size_t>(FBlockSize));
    runEnd = piece.First + piece.Count;
  }
  writeRun();
  // Values that no frame holds yet move to FFrameBlobs, so the next frame still carries their data
  // though it is in ".bdf" by now. Those already framed are dropped.
  for (size_t i = FFramedBlobs; i < FPendingBlobs.size(); ++i) FFrameBlobs.push_back(std::move(FPendingBlobs[i]));
  FPendingBlobs.clear();
  FFramedBlobs = 0;
}

std::string TDbDataManager::ReadBLOBValue(int32_t fieldNo, int32_t recNo) {
  TdbBlobHeader& h = BlobHeader(fieldNo, recNo);
  if (h.Parts.empty() || h.StoredLength <= 0) return {};
  std::vector<uint8_t> stored;
  int64_t total = 0;
  // Summed in 64 bits, and refused above 1 GB, before memory is set aside for a damaged header.
  for (const TdbBlobPart& part : h.Parts) total += static_cast<int64_t>(part.Count) * FBlockSize;
  if (total > 0x40000000) throw Exception("Error in TDbDataManager.ReadBLOBValue - damaged BLOB header");
  // A value not yet in the ".bdf" file is read where it waits: writing it
  // first would wait for the disk when its blocks were freed by a frame
  // (WritePendingBlobs), so a note read back after its save cost a flush.
  // The latest pending value on the header's blocks is this one: live
  // blocks are taken by nothing else.
  const PendingBlob* pending = nullptr;
  // Searched from the newest back, because blocks may have been freed and handed out again while
  // older values on them still wait. The parts must match in number, place and order.
  for (size_t i = FPendingBlobs.size(); i-- > 0 && !pending;) {
    const std::vector<TdbBlobPart>& parts = FPendingBlobs[i].Parts;
    if (parts.size() == h.Parts.size() &&
        std::equal(parts.begin(), parts.end(), h.Parts.begin(), [](const TdbBlobPart& a, const TdbBlobPart& b) {
          return a.First == b.First && a.Count == b.Count;
        }))
      pending = &FPendingBlobs[i];
  }
  if (pending && static_cast<int64_t>(pending->Data.size()) < total) pending = nullptr;
  if (pending) stored.assign(pending->Data.begin(), pending->Data.begin() + static_cast<ptrdiff_t>(total));
  for (const TdbBlobPart& part : h.Parts) {
    if (pending) break;
    const size_t start = stored.size();
    stored.resize(start + static_cast<size_t>(part.Count) * FBlockSize);
    // With no blocks from frames kept in memory a part is read in one call. Otherwise it is put
    // together block by block, each from memory if a frame brought it and from the file if not.
    if (FReaderBlocks.empty()) {
      ReadExactly(FBdf, static_cast<int64_t>(part.First) * FBlockSize, stored.data() + start,
                  static_cast<int64_t>(part.Count) * FBlockSize);
      continue;
    }
    for (int32_t b = 0; b < part.Count; ++b) {
      uint8_t* target = stored.data() + start + static_cast<size_t>(b) * FBlockSize;
      auto it = FReaderBlocks.find(part.First + b);
      if (it != FReaderBlocks.end()) std::memcpy(target, it->second.data(), static_cast<size_t>(FBlockSize));
      else ReadExactly(FBdf, static_cast<int64_t>(part.First + b) * FBlockSize, target, FBlockSize);
    }
  }
  // The bytes up to StoredLength are deciphered and unpacked below, so they must all have been
  // read.
  if (static_cast<size_t>(h.StoredLength) > stored.size())
    throw Exception("Error in TDbDataManager.ReadBLOBValue - stored length beyond its blocks");
  // The same length as when it was enciphered; the padding behind it was added later and is left
  // alone.
  if (FEncrypted) Cipher(stored.data(), h.StoredLength, false);
  std::string value;
  if (FBlobCompression != clNone) {
    std::vector<uint8_t> out;
    int32_t outSize = h.ValueLength;
    if (!dbDecompressBuffer(stored.data(), h.StoredLength, out, FBlobCompression, outSize) ||
        outSize != h.ValueLength)
      throw Exception(Format("Error in TDbDataManager.ReadBLOBValue - decompressing error! mode = %d",
                             {static_cast<long long>(FBlobCompression)}));
    value.assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(outSize));
  } else {
    value.assign(reinterpret_cast<const char*>(stored.data()), static_cast<size_t>(h.ValueLength));
  }
  // The checksum is that of the plain value, so it catches a wrong block as well as a fault in
  // deciphering or unpacking.
  if (CrcText(value.data(), value.size()) != h.Crc) throw Exception("Error in TDbDataManager.ReadBLOBValue - crc error");
  return value;
}

void TDbDataManager::SaveBLOBMap() {
  WriteBLOBMapBytes(BLOBMapBytes());
  BLOBMapSaved();
}

void TDbDataManager::WriteBLOBMapBytes(const std::vector<uint8_t>& out) {
  WriteExactly(FBif, 0, out.data(), static_cast<int64_t>(out.size()));
  // A shorter map than before would otherwise keep the tail of the old one behind it.
  if (FBif->GetSize() != static_cast<int32_t>(out.size())) FBif->SetSize(static_cast<int32_t>(out.size()));
}

void TDbDataManager::BLOBMapSaved() {
  // The saved map no longer names the freed blocks: they may be reused now.
  FFreeParts.insert(FFreeParts.end(), FFreedSinceSave.begin(), FFreedSinceSave.end());
  FFreedSinceSave.clear();
  FBlobMapDirty = false;
}

// Lays the map out as 24 bytes of head, 32 bytes per header, 8 bytes per part and the free parts
// at the very end, then compresses the whole. LoadBLOBMap relies on this order.
std::vector<uint8_t> TDbDataManager::BLOBMapBytes() const {
  const auto count = static_cast<size_t>(FBlobFieldCount);
  const size_t records = count ? FBlobs.size() / count : 0;
  std::vector<TdbBlobPart> freeList = FFreeParts;
  // Blocks freed since the last save are listed as free, since this map no longer names them in a
  // header. In memory they become free only when BLOBMapSaved runs.
  freeList.insert(freeList.end(), FFreedSinceSave.begin(), FFreedSinceSave.end());
  // Without BLOB records every block is free: the checkpoint cuts the file.
  if (FBlobs.empty()) freeList.clear();
  size_t partTotal = 0;
  for (const auto& h : FBlobs) partTotal += h.StoredLength > 0 ? h.Parts.size() : 0;
  std::vector<uint8_t> content(24 + 32 * FBlobs.size() + 8 * (partTotal + freeList.size()), 0);
  PutI32(&content[0], FBlockSize);
  PutI32(&content[4], static_cast<int32_t>(freeList.size()));
  PutI32(&content[8], FBlobFieldCount);
  PutI32(&content[12], static_cast<int32_t>(records));
  PutF64(&content[16], CurrentVersion);
  size_t partOffset = 24 + 32 * FBlobs.size();
  for (size_t i = 0; i < FBlobs.size(); ++i) {
    const TdbBlobHeader& h = FBlobs[i];
    uint8_t* p = &content[24 + 32 * i];
    // An empty value leaves its 32 bytes zero, and partTotal counted no parts for it, so the sizes
    // agree.
    if (h.StoredLength <= 0) continue;
    PutI32(p, static_cast<int32_t>(h.Parts.size()));
    // The position of the header's parts is counted from the start of the uncompressed map; the
    // parts are laid down in the order of the headers.
    PutI32(p + 4, static_cast<int32_t>(partOffset));
    PutI32(p + 8, h.StoredLength);
    PutI32(p + 12, h.ValueLength);
    PutShortString(p + 16, h.Crc, 12);
    for (const auto& part : h.Parts) {
      PutI32(&content[partOffset], part.First);
      PutI32(&content[partOffset + 4], part.Count);
      partOffset += 8;
    }
  }
  for (const auto& part : freeList) {
    PutI32(&content[partOffset], part.First);
    PutI32(&content[partOffset + 4], part.Count);
    partOffset += 8;
  }
  std::vector<uint8_t> packed;
  int32_t packedSize = 0;
  if (!dbCompressBuffer(content.data(), static_cast<int32_t>(content.size()), packed, clFastest, packedSize))
    throw Exception("TDbDataManager.SaveBLOBHeaders - compressing error");
  std::vector<uint8_t> out(4 + static_cast<size_t>(packedSize));
  // The uncompressed length stands in front, so that the reader can check what it unpacked against
  // it.
  PutI32(&out[0], static_cast<int32_t>(content.size()));
  std::memcpy(&out[4], packed.data(), static_cast<size_t>(packedSize));
  return out;
}

void TDbDataManager::LoadBLOBMap() {
  // Uses the block size known so far, for the case that the map cannot be read; it is worked out
  // again once the map has given the real size.
  FBlockCount = FBdf->GetSize() / FBlockSize;
  FBlobs.clear();
  FFreeParts.clear();
  try {
    const int32_t size = FBif->GetSize();
    if (size < 4) throw EReadError("empty BLOB map");
    std::vector<uint8_t> raw(static_cast<size_t>(size));
    ReadExactly(FBif, 0, raw.data(), size);
    const int32_t length = GetI32(raw.data());
    if (length < 24 || length > 0x3FFFFFFF) throw EReadError("bad BLOB map length");
    std::vector<uint8_t> content;
    int32_t outSize = length;
    if (!dbDecompressBuffer(raw.data() + 4, size - 4, content, clFastest, outSize) || outSize != length)
      throw EReadError("BLOB map does not decompress");
    TByteReader in(content, FileName(".bif"));
    const int32_t blockSize = in.I32();
    const int32_t freeCount = in.I32();
    const int32_t fieldCount = in.I32();
    const int32_t records = in.I32();
    // The engine version in the map is read past; the one in the table header has been checked
    // already.
    in.F64();
    if (blockSize <= 0 || fieldCount != FBlobFieldCount || records < 0 || freeCount < 0)
      throw EReadError("bad BLOB map header");
    FBlockSize = blockSize;
    FBlockCount = FBdf->GetSize() / FBlockSize;
    const size_t total = static_cast<size_t>(records) * static_cast<size_t>(fieldCount);
    // Each header takes 32 bytes, so a count that could not fit into the map is refused before
    // memory is set aside for it.
    if (total > content.size() / 32) throw EReadError("bad BLOB record count");
    FBlobs.resize(total);
    for (size_t i = 0; i < total; ++i) {
      // Headers have fixed places while their parts lie elsewhere, so each round first goes back
      // to its header.
      in.Seek(24 + 32 * i);
      const int32_t parts = in.I32();
      const int32_t offset = in.I32();
      TdbBlobHeader& h = FBlobs[i];
      h.StoredLength = in.I32();
      h.ValueLength = in.I32();
      h.Crc = GetShortString(in.Take(13), 12);
      if (parts > 0 && (h.StoredLength <= 0 || h.ValueLength < 0 || h.ValueLength > 0x3FFFFFFF ||
                        static_cast<int64_t>(parts) * 8 > static_cast<int64_t>(content.size())))
        throw EReadError("bad BLOB header");
      if (parts <= 0) {
        h = TdbBlobHeader();
        continue;
      }
      in.Seek(static_cast<size_t>(offset));
      for (int32_t k = 0; k < parts; ++k) {
        TdbBlobPart part{in.I32(), 0};
        part.Count = in.I32();
        // Written as a subtraction, since First + Count could overflow: with 100 blocks in the
        // file, First 90 allows a Count of up to 10.
        if (part.First < 0 || part.Count <= 0 || part.Count > FBlockCount - part.First)
          throw EReadError("bad BLOB part");
        h.Parts.push_back(part);
      }
    }
    // The free list is found from the end of the map, where its entries stand in the last 8 *
    // freeCount bytes. A count too large for the map wraps to a huge position, and Seek raises.
    in.Seek(content.size() - 8 * static_cast<size_t>(freeCount));
    for (int32_t k = 0; k < freeCount; ++k) {
      TdbBlobPart part{in.I32(), 0};
      part.Count = in.I32();
      if (part.First >= 0 && part.Count > 0) FFreeParts.push_back(part);
    }
  } catch (const Exception& e) {
    // Without its map the BLOB data cannot be told apart: a table whose
    // records may own values is not opened, so that nothing writes an
    // empty map over the damaged one and ".bdf" stays for a repair. Only a
    // repair, reading the table to copy it, takes the values as lost.
    if (FRecordCount > 0 && !FSalvage)
      throw EDbDamagedTable("Table \"%s\" was not opened: its BLOB map \"%s\" cannot be read (%s). "
                            "Its records and BLOB data are kept as they are; repair the table to recover its records.",
                            {FTableName, FileName(".bif"), e.Message()});
    if (FRecordCount > 0) {
      // The salvaged copy is only read: its damaged files stay untouched.
      FReadOnly = true;
      FBlobMapLost = true;
    }
    FRepairs.push_back(FTableName + ": BLOB map unreadable, BLOB values lost");
    FBlobs.clear();
    FFreeParts.clear();
    FBlobMapDirty = true;
    FStoredCounter = FChangeCounter - 1;
  }
  const size_t wanted = static_cast<size_t>(FRecordCount) * FBlobFieldCount;
  const size_t count = static_cast<size_t>(FBlobFieldCount);
  // The sizes must fit exactly: the map has one row more for each completed delete. If the map was
  // already saved without them, the rows match the records and nothing may be moved.
  if (!FTornDeletes.empty() && FBlobs.size() == wanted + FTornDeletes.size() * count) {
    // The map still holds the deleted records: move its entries as the
    // deletes moved the records.
    for (int32_t hole : FTornDeletes) {
      const size_t last = FBlobs.size() / count - 1;
      for (size_t k = 0; k < count; ++k) {
        TdbBlobHeader& h = FBlobs[static_cast<size_t>(hole) * count + k];
        // The deleted record's blocks become free before the last row takes its place, otherwise
        // no list would name them any more.
        FFreeParts.insert(FFreeParts.end(), h.Parts.begin(), h.Parts.end());
        h = std::move(FBlobs[last * count + k]);
      }
      FBlobs.resize(last * count);
    }
    FBlobMapDirty = true;
  }
  if (FBlobs.size() < wanted) {
    // Records counted by a header written after a shorter map: their
    // values are empty rather than out of reach.
    FRepairs.push_back(FTableName + ": BLOB map padded to the record count");
    FBlobs.resize(wanted);
    FBlobMapDirty = true;
    FStoredCounter = FChangeCounter - 1;
  } else if (FBlobs.size() > wanted) {
    // Rows past the record count belong to no record. Their blocks go to the free list before the
    // rows are cut, so the space can be used again.
    for (size_t i = wanted; i < FBlobs.size(); ++i)
      FFreeParts.insert(FFreeParts.end(), FBlobs[i].Parts.begin(), FBlobs[i].Parts.end());
    FBlobs.resize(wanted);
    FBlobMapDirty = true;
    FStoredCounter = FChangeCounter - 1;
  }
}
