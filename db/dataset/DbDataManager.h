// TDbDataManager: the storage of one table in one store. It owns the table's
// files (".dat" header, field definitions and fixed-size records; ".idx"
// index definitions and sorted record numbers; ".bif" BLOB map and ".bdf"
// BLOB blocks), keeps the records, the BLOB map and the indexes in memory,
// and writes changes back in an order that survives a stop at any point:
// records and BLOB blocks first, then the BLOB map, then the header that
// counts them. The index file is written beside the old one and swapped in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/compress/CompressionLevel.h"
#include "platform/data/DataTypes.h"
#include "platform/rtl/Exceptions.h"

class TAbstractFile;
class TAbstractPlainFileSystem;

struct TdbFieldHeader {
  std::string Name;
  TFieldType Type = ftUnknown;
  int32_t Width = 0;
  bool Required = false;
  int32_t Offset = 0;
  int32_t BlobNo = -1; // position among the BLOB fields, -1 for others
};

struct TdbBlobPart {
  int32_t First = 0;
  int32_t Count = 0;
};

struct TdbBlobHeader {
  int32_t StoredLength = 0;
  int32_t ValueLength = 0;
  std::string Crc;
  std::vector<TdbBlobPart> Parts;
};

struct TdbIndexHeader {
  std::string Name;
  std::vector<int32_t> FieldNos;     // -1: the serial field
  std::vector<bool> Descending;      // per position
  std::vector<bool> CaseInsensitive; // per position (string fields only)
  uint8_t CaseInsOption = 0;
  uint8_t DescOption = 0;
  TIndexOptions Options = 0;
  std::vector<int32_t> Items; // record numbers in key order
  bool Built = false;
};

// A BLOB value ready to be stored: its header without blocks and its bytes
// as stored (compressed, enciphered, padded to whole blocks).
struct TdbPreparedBlob {
  TdbBlobHeader Header;
  std::vector<uint8_t> Stored;
};

// A table's password did not decipher its records.
LEXARO_EXCEPTION(EDbWrongPassword, EDatabaseError);
// A table file is damaged so that opening the table would lose data; the
// message names the table and the file.
LEXARO_EXCEPTION(EDbDamagedTable, EDatabaseError);

class TDbDataManager {
public:
  static constexpr double CurrentVersion = 2.2;
  static constexpr int32_t HeaderSize = 56;
  static constexpr int32_t FieldDefSize = 32;

  TDbDataManager(TAbstractPlainFileSystem* fileSystem, std::string tableName);
  // Closes the table when it is open; errors of that close are swallowed.
  ~TDbDataManager();
  TDbDataManager(const TDbDataManager&) = delete;
  TDbDataManager& operator=(const TDbDataManager&) = delete;

  // Writes the files of a new, empty table (replacing an old one) and
  // leaves it closed.
  // A non-empty password makes an encrypted table: record data and BLOB
  // values are enciphered with it.
  void CreateTable(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs, TCompressionLevel blobCompression,
                   int32_t blobBlockSize, const std::string& password = {}, bool autoIndexes = false);
  // Raises when the table is missing, damaged beyond repair or newer than
  // this engine. Files that can only be read open the table read only.
  // A table already open checks the password of every further dataset
  // against the one it was opened with when its header says encrypted.
  void Open(bool readOnly, const std::string& password = {});
  bool Encrypted() const { return FEncrypted != 0; }
  // The password the next Open uses, at most 255 characters (the password
  // dialog sets it).
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& password) { FPassword = password.substr(0, 255); }
  // Of a closed table, from the header alone. A header that cannot be read
  // counts as not encrypted: asking a password would not mend it, and the
  // table's repair reports the damage.
  bool IsTableEncrypted();
  // Opens the closed table read only with the password and closes it: false
  // only when the password is wrong (other failures are for the caller's
  // own open to report).
  bool AcceptsPassword(const std::string& password);
  // Writes everything pending and the index file when the table changed.
  void Close();
  // Drops the table without writing anything: what a stopped process leaves.
  void Abandon();
  bool IsOpen() const { return FOpen; }
  bool ReadOnly() const { return FReadOnly; }
  const std::string& TableName() const { return FTableName; }
  TAbstractPlainFileSystem* FileSystem() const { return FFileSystem; }

  // Whole-table file operations on a closed table (missing files skipped).
  void DeleteTable();
  void RenameTable(const std::string& newName);
  // The next appended record takes this serial (restructure and repair keep
  // auto-increment values); later appends continue above the highest.
  void SetNextAutoIncValue(int32_t value) { FNextSerial = value; }
  void SetLastAutoInc(int32_t value);

  // Layout.
  int32_t FieldCount() const { return static_cast<int32_t>(FFields.size()); }
  const TdbFieldHeader& Field(int32_t i) const { return FFields.at(static_cast<size_t>(i)); }
  const std::string& SerialName() const { return FSerialName; }
  bool SerialVisible() const { return FSerialFlags == 0xF0; }
  int32_t RecordSize() const { return FRecordSize; }
  int32_t DataSize() const { return FDataSize; }
  int32_t RecordCount() const { return FRecordCount; }
  int32_t ChangeCounter() const { return FChangeCounter; }
  int32_t LastAutoInc() const { return FLastAutoInc; }
  // The serial the next appended record takes.
  int32_t NextAutoIncValue() const { return FNextSerial > 0 ? FNextSerial : FLastAutoInc + 1; }
  bool HasBlobs() const { return FBlobFieldCount > 0; }
  TCompressionLevel BlobCompression() const { return FBlobCompression; }
  // -1 for the serial field, the field's position, else -2 (or raises).
  int32_t InternalGetFieldNo(const std::string& name, bool raiseIfMissing) const;

  // Record buffers are RecordSize() bytes.
  std::vector<uint8_t> NewRecordBuffer() const;
  const uint8_t* RecordPtr(int32_t recNo) const;
  int32_t Serial(const uint8_t* record) const;
  bool IsNull(const uint8_t* record, int32_t fieldNo) const;
  void SetNull(uint8_t* record, int32_t fieldNo, bool isNull) const;

  // Appends (giving the record its serial) and gives the new record number.
  // keepIndex names the changing dataset's current index: a table of at
  // most 10 records under a burst of changes (more than 100, each within a
  // second of the one before) keeps only that index up to date and leaves
  // the others to be sorted again when next used.
  int32_t AddRecord(uint8_t* record, int32_t keepIndex = -1);
  void UpdateRecord(int32_t recNo, const uint8_t* record, int32_t keepIndex = -1);
  // The last record moves into recNo.
  void DeleteRecord(int32_t recNo, int32_t keepIndex = -1);

  // BLOB records follow the table's records: one is added before a record
  // is appended and deleted before the record is.
  void AddBLOBRecord();
  void DeleteBLOBRecord(int32_t recNo);
  void WriteBLOBValue(int32_t fieldNo, int32_t recNo, const std::string& value);
  // WriteBLOBValue in two halves: the first may raise and changes nothing,
  // the second replaces the value and does not fail (short of memory).
  TdbPreparedBlob PrepareBLOBValue(int32_t fieldNo, const std::string& value);
  void CommitBLOBValue(int32_t fieldNo, int32_t recNo, TdbPreparedBlob&& prepared);
  std::string ReadBLOBValue(int32_t fieldNo, int32_t recNo);
  int32_t BlobFileBlockCount() const { return FBlockCount; }

  // Indexes. Index 0 orders by the serial field.
  int32_t IndexCount() const { return static_cast<int32_t>(FIndexes.size()); }
  TdbIndexHeader& Index(int32_t i) { return FIndexes.at(static_cast<size_t>(i)); }
  int32_t FindIndex(const std::string& name) const;
  void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                const std::string& caseInsFields = {}, const std::string& descFields = {});
  void BuildIndex(int32_t i);
  // Compares two record buffers over the first `positions` key positions
  // of index i (all when -1); partial compares strings of a as prefixes.
  int CompareKeys(const TdbIndexHeader& index, const uint8_t* a, const uint8_t* b, int32_t positions,
                  bool partial = false) const;
  // First position whose key is not below key over `positions` positions.
  int32_t LowerBound(int32_t i, const uint8_t* key, int32_t positions, bool partial = false);
  // First position whose key is above key.
  int32_t UpperBound(int32_t i, const uint8_t* key, int32_t positions, bool partial = false);
  // Compares one field of two record buffers the way indexes order it.
  int CompareField(int32_t fieldNo, const uint8_t* a, const uint8_t* b, bool caseInsensitive, bool partial) const;

  // Makes every change so far survive a stop of the process. Usually one
  // frame appended to the journal (the changed records, the new BLOB
  // blocks and BLOB headers, the header), without waiting for the disk; the
  // table files themselves are brought up to date by a checkpoint, when the
  // journal outgrows CheckpointBytes and when the table closes.
  void FlushBuffers();
  // Writes pending records, BLOB blocks, the BLOB map and the header into
  // the table files and empties the journal.
  void Checkpoint();
  // The journal size at which a flush becomes a checkpoint (or four times
  // the table's records and BLOB map in memory when that is more); 0 or
  // less makes every flush one.
  static int32_t CheckpointBytes;
  // Flushes when changes are pending for 1000 ms or 10000 writes piled up.
  void AutoFlush();
  bool HasPendingWrites() const { return !FDirtyRecords.empty() || !FPendingBlobs.empty() || FBlobMapDirty; }
  void SaveIndexesToDisk();
  bool IndexesRebuiltOnOpen() const { return FIndexesRebuilt; }
  std::vector<std::string> OpenRepairs() const { return FRepairs; }
  // The next Open reads what a damaged table still holds, for a repair to
  // copy: an unreadable BLOB map leaves the values empty and the table
  // read only instead of failing the open.
  void SetSalvage(bool value) { FSalvage = value; }
  bool BlobMapLost() const { return FBlobMapLost; }

  // Told when a table's indexes are sorted again on open (start, per index,
  // finish). Null by default: nothing is shown. The program's windows or
  // the notes store set it.
  static std::function<void(const std::string& tableName, int percent, bool finished)> OnBuildIndexesProgress;
  // Told when a rebuild of the indexes at open starts (true) and ends
  // (false, also when it fails), around the progress reports: the dataset
  // that opens the table keeps its data-aware controls still meanwhile.
  std::function<void(bool started)> OnIndexBuild;

  // Called between the steps of a checkpoint (1 to 5), of an index file
  // swap (6, 7), of a journal frame (1: before it is written, 2: once it
  // is stored) and once a BLOB value is prepared (11); a test stops a
  // flush or a post by raising from it.
  static std::function<void(int step)> FlushFault;

private:
  std::string FileName(const char* ext) const { return FTableName + ext; }
  void ResetState();
  void ComputeLayout();
  void ReadHeader();
  void WriteHeader();
  std::vector<uint8_t> HeaderBytes() const;
  void WriteHeaderBytes(const std::vector<uint8_t>& data);
  std::vector<uint8_t> BLOBMapBytes() const;
  void WriteBLOBMapBytes(const std::vector<uint8_t>& data);
  void BLOBMapSaved();
  void ReplayJournal(bool readOnly);
  void ReplayCheckpointJournal(const std::vector<uint8_t>& journal, size_t start);
  static int32_t StoredRecordSize(const uint8_t* header, int32_t headerSize);
  void OpenJournal();
  void WriteFrame();
  int64_t AppendToJournal(std::vector<uint8_t>& record);
  void ApplyFrames();
  void ConvertToCurrentTable();
  void LoadRecords();
  void LoadBLOBMap();
  void SaveBLOBMap();
  void LoadIndexes();
  void CreateSerialIndex();
  // The serial index and, with allFields, an index per field and a
  // case-insensitive one per text field (replacing every index held).
  void CreateAutoIndexes(bool allFields);
  void InsertIntoIndexes(int32_t recNo);
  bool MaintainAllIndexes();
  void KeepIndexesFor(int32_t keepIndex);
  void RemoveFromIndexes(int32_t recNo);
  int32_t FindRecordInIndex(TdbIndexHeader& index, int32_t recNo);
  void FreeParts(const std::vector<TdbBlobPart>& parts);
  std::vector<TdbBlobPart> AllocateBlocks(int32_t blocks);
  void WritePendingBlobs();
  void CheckWritable() const;
  void Fault(int step) const;
  TdbBlobHeader& BlobHeader(int32_t fieldNo, int32_t recNo);
  void CloseFiles();
  // The record as stored: enciphered with its CRC text for encrypted tables.
  std::vector<uint8_t> StoredRecord(int32_t recNo);
  void DecryptRecord(uint8_t* record);
  void Cipher(uint8_t* data, int32_t size, bool encrypt);
  bool CheckPassword();

  TAbstractPlainFileSystem* FFileSystem;
  std::string FTableName;
  TAbstractFile* FDat = nullptr;
  TAbstractFile* FBif = nullptr;
  TAbstractFile* FBdf = nullptr;
  TAbstractFile* FJnl = nullptr;
  bool FOpen = false;
  bool FReadOnly = false;
  bool FRequestedReadOnly = false; // read only because the first dataset asked

  // Header.
  int32_t FLastAutoInc = 0;
  std::string FSerialName;
  int32_t FRecordCount = 0;
  double FVersion = CurrentVersion;
  uint8_t FSerialFlags = 0xFC;
  TCompressionLevel FBlobCompression = clNone;
  uint8_t FEncrypted = 0;
  int32_t FChangeCounter = 0;
  int32_t FStoredCounter = 0; // the change counter the files hold
  int32_t FIndexFileCounter = -1;
  bool FIndexDefsChanged = false;

  std::vector<TdbFieldHeader> FFields;
  int32_t FDataSize = 0;
  int32_t FBitmapSize = 0;
  int32_t FTrailerSize = 0;
  int32_t FRecordSize = 0;
  int32_t FDataStart = HeaderSize;

  std::vector<uint8_t> FRecords;
  std::set<int32_t> FDirtyRecords;

  // BLOB map.
  int32_t FBlockSize = 512;
  int32_t FBlobFieldCount = 0;
  int32_t FBlockCount = 0;
  std::vector<TdbBlobHeader> FBlobs; // record r, BLOB field k at r * count + k
  std::vector<TdbBlobPart> FFreeParts;
  // Blocks freed since the map was last saved: the saved map may still
  // name them, so they are not handed out again before the next save.
  std::vector<TdbBlobPart> FFreedSinceSave;
  struct PendingBlob {
    std::vector<TdbBlobPart> Parts;
    std::vector<uint8_t> Data;
  };
  // Not yet written into the ".bdf" file: a checkpoint writes them, a read
  // takes them from here; until then the journal frames hold their data
  // (the first FFramedBlobs of them are in stored frames).
  std::vector<PendingBlob> FPendingBlobs;
  size_t FFramedBlobs = 0;
  bool FBlobMapDirty = false;

  std::vector<TdbIndexHeader> FIndexes;
  bool FIndexesRebuilt = false;
  std::vector<std::string> FRepairs;
  int64_t FFirstPendingTick = -1;
  int64_t FBurstTick = 0; // the burst detector: time of the last change, count
  int32_t FBurstCount = 0;
  int32_t FNextSerial = 0;
  std::string FPassword;
  std::unique_ptr<class TCipherRijndael> FCipher;
  int32_t FCommittedCount = 0; // records the files' header counts

  // Journal frames: what changed since the last frame, and since the last
  // checkpoint. BLOB data written in place before any frame held it stays
  // here until one does, so that the frame after a failed one carries it.
  std::set<int32_t> FFrameRecords;
  std::set<int32_t> FFrameBlobRecords;
  std::vector<PendingBlob> FFrameBlobs;
  int32_t FFrameCounter = 0;  // the change counter the last frame holds
  int64_t FJnlSize = 0;
  bool FFramesPending = false;  // frames stored since the last checkpoint
  std::vector<uint8_t> FFrameBytes; // the frame being written
  bool FNeedCheckpoint = false; // repairs at open: the next flush rewrites the files
  bool FUnsyncedFrees = false;  // blocks freed by frames not yet on the disk were reused
  std::vector<uint8_t> FReplayFrames; // valid frames found at open
  // A read-only table's BLOB blocks that only journal frames hold yet.
  std::map<int32_t, std::vector<uint8_t>> FReaderBlocks;
  std::vector<int32_t> FTornDeletes; // holes of deletes finished at open
  bool FSalvage = false;
  bool FBlobMapLost = false;
};
