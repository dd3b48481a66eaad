// The engine's database and table components: TDbDatabase names a store (a
// container file, a folder or memory) and shares one TDbDataManager per
// table among its datasets; TDbTable is the dataset cursor over one table,
// with its current index, range, filter and edit buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/compress/CompressionLevel.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataTypes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

class TAbstractPlainFileSystem;

class TDbDataManager;
class TDbTable;
class TSearchParser;

class TDbDatabase {
public:
  TDbDatabase();
  ~TDbDatabase();
  TDbDatabase(const TDbDatabase&) = delete;
  TDbDatabase& operator=(const TDbDatabase&) = delete;

  // The store's names. Changing one disconnects first; a folder and a
  // container file exclude each other (setting one clears the other).
  // Directory names a folder of table files, DatabaseFileName a container
  // file; with InMemory the tables live in memory only, in a store that
  // lasts until the process ends (named by the file, the folder, or else
  // DatabaseName), so a database connected again finds its tables.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value);
  const std::string& DatabaseFileName() const { return FDatabaseFileName; }
  void SetDatabaseFileName(const std::string& value);
  const std::string& Directory() const { return FDirectory; }
  void SetDirectory(const std::string& value);
  bool InMemory() const { return FInMemory; }
  // While connected the open container moves between memory and its file
  // and the stored value stays; while disconnected the value is stored.
  void SetInMemory(bool value);
  // The container's password: used to open it and given to CreateDatabase.
  std::string Password;
  bool ReadOnly = false;
  // Whether the container has a password: the open one while connected,
  // else its file's header (False for a missing file or a folder).
  bool Encrypted() const;

  // A container that another process holds for writing opens read only.
  // The container file or folder must exist (CreateDatabase makes a
  // container); with neither name set nothing happens.
  void Connect();
  // Closes every table of the database.
  void Disconnect();
  void SetConnected(bool value) {
    if (value) Connect();
    else Disconnect();
  }
  void Close() { Disconnect(); }
  bool Connected() const { return FFileSystem != nullptr; }
  // Whether the store is there: the container file, or the folder.
  bool Exists() const;
  // Whether the store holds the table (connected for the question only
  // when it was not; left as it was found, also when the question raises).
  bool TableExists(const std::string& tableName);
  // Makes a new, empty container file named by DatabaseFileName (replacing
  // one there); the database must be disconnected.
  void CreateDatabase();
  // True when the store could only be opened for reading.
  bool IsReadOnly() const { return FReadOnly; }
  std::vector<std::string> GetTableNames();
  TAbstractPlainFileSystem* FileSystem() const { return FFileSystem; }

  // Progress of compaction, repair, restructure and index builds: the
  // handler may set cancel.
  std::function<void(const std::string& process, double percent, bool& cancel)> OnProgress;
  // Both need the database disconnected. Compaction rebuilds every table
  // and the container in a copy that replaces the file only when complete,
  // so a cancel or a failure leaves the original untouched. Results: False
  // when cancelled or when a table lost records; Log says what was done.
  bool CompactDatabase(std::string& log);
  bool RepairDatabase(std::string& log, bool deleteBadTables);
  // Asked by compaction and repair for the password of each encrypted
  // table, with the table name in double quotes, until the table accepts
  // it; false (cancel) stops the run. Null by default: such tables are
  // rebuilt with the password they were given, so nothing opens a window
  // unless the program asks for one (db/ui's AskTablePassword).
  std::function<bool(TDbDataManager& manager, const std::string& caption)> OnAskTablePassword;

  // The shared storage manager of a table (made on first use), of its
  // in-memory copy when inMemory.
  TDbDataManager* AcquireManager(const std::string& tableName, bool inMemory = false);
  // The memory copies of this store's tables (made on first use).
  TAbstractPlainFileSystem* MemoryFileSystem();
  void ReleaseManager(TDbDataManager* manager);
  int DatasetCount(const std::string& tableName) const;

  // Reports progress; true when the handler asked to cancel.
  bool DoProgress(const std::string& process, double percent);

private:
  std::string FDatabaseName, FDatabaseFileName, FDirectory;
  bool FInMemory = false;
  // Connected, or raises when the database names no store at all.
  void CheckStore();
  // Raises the texts of compaction and repair (who) when the container
  // cannot be opened: a wrong password, or a file that is no container.
  void CheckContainerOpens(const std::string& who, const std::string& gap) const;
  bool RebuildTables(std::string& log, const std::string& process, double from, double to, bool deleteBadTables,
                     bool& cancelled, int& done);
  TAbstractPlainFileSystem* FFileSystem = nullptr;
  bool FReadOnly = false;
  // The store and the storage managers of its tables, shared by every
  // database of this process that names the same container file or folder.
  std::shared_ptr<struct TDbStoreShare> FStore;
  std::vector<TDbTable*> FTables;
  friend class TDbTable;
};

// Where a field's value comes from: the stored record, the table's
// OnCalcFields handler, or a lookup in another table.
enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup };

// A field the table shows but does not store. A lookup field takes the
// LookupResultField of the LookupDataSet record whose LookupKeyFields equal
// this table's KeyFields (";"-separated, in order).
struct TCalcFieldDef {
  std::string Name;
  TFieldType DataType = ftString;
  int32_t Size = 0;
  TFieldKind FieldKind = fkCalculated;
  std::string KeyFields;
  TDbTable* LookupDataSet = nullptr;
  std::string LookupKeyFields, LookupResultField;
};

class TDbField {
public:
  TDbField(TDbTable& table, std::string name, TFieldType type, int32_t size, bool required, int32_t fieldNo)
      : FTable(table), FFieldName(std::move(name)), FDataType(type), FSize(size), FRequired(required),
        FFieldNo(fieldNo) {}
  // A calculated or lookup field: slot is its place in the calculated-field
  // area.
  TDbField(TDbTable& table, const TCalcFieldDef& def, int32_t slot)
      : FTable(table), FFieldName(def.Name), FDataType(def.DataType), FSize(def.Size), FRequired(false), FFieldNo(-2),
        FFieldKind(def.FieldKind), FCalcSlot(slot) {}
  TFieldKind FieldKind() const { return FFieldKind; }
  bool Calculated() const { return FFieldKind != fkData; }
  int32_t CalcSlot() const { return FCalcSlot; }

  const std::string& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  int32_t Size() const { return FSize; }
  bool Required() const { return FRequired; }
  // The position among the stored fields; -1 for the auto-increment field,
  // -2 for a calculated or lookup field.
  int32_t FieldNo() const { return FFieldNo; }
  bool IsBlob() const { return IsBlobFieldType(FDataType); }

  TVariant Value() const;
  void SetValue(const TVariant& value);
  bool IsNull() const { return Value().IsNull(); }
  void Clear() { SetValue(Null); }
  // Null reads as 0, "" or False.
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;
  std::string AsString() const;
  double AsDateTime() const { return AsFloat(); }
  void SetAsInteger(int32_t v) { SetValue(TVariant(v)); }
  void SetAsLargeInt(int64_t v) { SetValue(TVariant(v)); }
  void SetAsFloat(double v) { SetValue(TVariant(v)); }
  void SetAsBoolean(bool v) { SetValue(TVariant(v)); }
  void SetAsString(const std::string& v) { SetValue(TVariant(v)); }
  void SetAsDateTime(double v) { SetValue(TVariant(v)); }
  // The text as UTF-16: a wide text field's own units, every other field's
  // text through the system's code page.
  std::wstring AsWideString() const;
  void SetAsWideString(const std::wstring& v);

private:
  TDbTable& FTable;
  std::string FFieldName;
  TFieldType FDataType;
  int32_t FSize;
  bool FRequired;
  int32_t FFieldNo;
  TFieldKind FFieldKind = fkData;
  int32_t FCalcSlot = -1;
};

// What a failed Post, Edit or Delete does after its error event: raise the
// error, end silently (EAbort), or try again.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

class TDbTable : public TDataSet {
public:
  friend class TDbDatabase;
  explicit TDbTable(TDbDatabase& database);
  ~TDbTable() override;
  TDbTable(const TDbTable&) = delete;
  TDbTable& operator=(const TDbTable&) = delete;

  std::string TableName;
  TFieldDefs FieldDefs;
  TIndexDefs IndexDefs;
  bool ReadOnly = false;
  TCompressionLevel BLOBCompression = clNone;
  // CreateTable adds an index per field ("@" + name) and a case-insensitive
  // one per text field ("@@" + name).
  bool AutoIndexes = true;
  // For encrypted tables: CreateTable with a password makes one; opening
  // one needs it.
  std::string Password;
  int32_t BLOBBlockSize = 512;
  // The table works on a copy in memory, made from the store's files when
  // it first opens (or created there when the store has none); SaveTable
  // writes the copy back. Set it while the table is closed, or through
  // SetInMemory.
  bool InMemory = false;
  // On an open table, leaving memory saves the copy first and drops it;
  // the table opens again either way.
  void SetInMemory(bool value);
  // Writes the in-memory copy of the open table over the store's files.
  void SaveTable();

  // Told of a database error of Post, Edit or Delete, with daFail set; the
  // handler chooses what follows.
  std::function<void(TDbTable&, const Exception&, TDataAction&)> OnPostError, OnEditError, OnDeleteError;
  // The engine's version: "4.20 ".
  static std::string CurrentVersion() { return "4.20 "; }

  // Calculated and lookup fields, made after the stored ones at each Open.
  // Their values live in the calculated-field area of the current record:
  // cleared (ClearCalcFields), then the lookup fields are looked up and
  // OnCalcFields sets the calculated ones (state dsCalcFields, where the
  // stored fields read the record being calculated and only calculated
  // fields take values). This happens when a record's calculated value is
  // first read, and again after the record changes; while editing, a field
  // change recalculates only with AutoCalcFields.
  std::vector<TCalcFieldDef> CalcFieldDefs;
  void AddCalcField(const std::string& name, TFieldType type, int32_t size = 0);
  void AddLookupField(const std::string& name, TFieldType type, int32_t size, const std::string& keyFields,
                      TDbTable& lookupDataSet, const std::string& lookupKeyFields, const std::string& lookupResultField);
  std::function<void(TDbTable&)> OnCalcFields;
  bool AutoCalcFields = true;
  // Empties the calculated-field area (every calculated value Null).
  void ClearCalcFields();
  int32_t CalcFieldsCount() const { return static_cast<int32_t>(FCalcValues.size()); }

  std::function<void(TDbTable&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
      AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, OnNewRecord, BeforeDelete, AfterDelete, BeforeScroll,
      AfterScroll;

  // Whole-table operations (the table closed).
  void CreateTable();
  void DeleteTable();
  void RenameTable(const std::string& newName);
  // Re-creates the table from new definitions and copies the records field
  // by field (by name; a renamed field of the same type at the same place);
  // auto-increment values are kept.
  void RestructureTable(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs);
  // Rebuilds the table record by record from a backup copy of its files;
  // records that cannot be saved are named in log, and then the backup is
  // kept. Duplicate or zero auto-increment values get new ones.
  bool RepairTable(std::string& log);
  bool Exists();
  // Writes everything pending of the table now.
  void FlushBuffers();

  void Open();
  void Close();
  bool Active() const override { return FManager != nullptr; }
  TDataSetState State() const override { return FState; }
  // Tells one edit or insert from the next (BLOB streams belong to one).
  int64_t EditGeneration() const { return FEditGeneration; }
  bool CanModify() const;
  TDbDataManager* DataManager() const { return FManager; }
  // What the open had to mend in the table's files (empty when nothing).
  std::vector<std::string> OpenRepairs() const;

  // Navigation.
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() { return RecordCount() == 0; }
  int32_t RecordCount();
  // 1-based position in the record set; 0 when empty; while inserting,
  // the table's record count + 1.
  int32_t RecNo();
  // Moves to a position of the record set; 0, values past the record set
  // and the current RecNo change nothing.
  void SetRecNo(int32_t value);
  // The serial of the current record; 0 when there is none.
  int32_t GetBookmark();
  // False (and no move) when the bookmarked record is not in the record set.
  bool GotoBookmark(int32_t bookmark);
  // The record is in the record set.
  bool BookmarkValid(int32_t bookmark);
  // -1, 0 or 1 by the order of the two records in the record set; a null
  // (0) bookmark sorts first.
  int32_t CompareBookmarks(int32_t a, int32_t b);
  void Refresh();

  // Fields.
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TDbField& Fields(int i) { return *FFields.at(static_cast<size_t>(i)); }
  TDbField* FindField(const std::string& name);
  TDbField& FieldByName(const std::string& name);

  // Editing.
  void Insert();
  void Append() { Insert(); }
  // A new record with these values in field order (Null skips a field),
  // posted at once with the same checks as Post.
  void InsertRecord(const std::vector<TVariant>& values);
  void AppendRecord(const std::vector<TVariant>& values) { InsertRecord(values); }
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();

  // Index order, keys and ranges.
  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(const std::string& name);
  // Orders by the first index whose leading fields are these ";"-separated
  // fields (texts ordered case-sensitively); with none the default order
  // stays and the names read back empty. Kept over a close; setting it
  // clears IndexName, as IndexName clears it.
  const std::string& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const std::string& fields);
  // The first index whose leading fields are these, -1 when none: any
  // index for numbers, for texts one of the case rule asked for.
  int32_t FindIndexByFields(const std::string& fields, bool caseSensitive) const;
  // IndexDefs holds the table's declared indexes once it opens; this reads
  // them again (from the files, for a closed table).
  void UpdateIndexDefs();
  // Adds an index to the open table and saves the index file.
  void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options = 0,
                const std::string& descFields = {}, const std::string& caseInsFields = {});
  // Moves to the first record whose leading index fields equal the values.
  bool FindKey(const std::vector<TVariant>& values);
  // Moves to the first record whose leading index fields sort at or after
  // the values; to the last record when every record sorts before them.
  void FindNearest(const std::vector<TVariant>& values);
  // The lookup key edited through the fields: SetKey starts an empty key,
  // EditKey keeps the last one; both enter dsSetKey, where field reads and
  // writes address the key (the auto-increment field included). GotoKey
  // and GotoNearest search with it as FindKey and FindNearest do, over the
  // first KeyFieldCount index fields (all of them after SetKey).
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  int32_t KeyFieldCount() const { return FKeyCount; }
  void SetKeyFieldCount(int32_t count);
  // Leading index fields between the two key value lists, both included.
  void SetRange(const std::vector<TVariant>& low, const std::vector<TVariant>& high);
  void CancelRange();

  // Master-detail: this table shows only the records whose leading fields
  // of its current index equal the master's fields (";"-separated) at the
  // master's current record; new records take those values. Null master
  // ends the link.
  void SetMasterSource(TDbTable* master, const std::string& masterFields);
  TDbTable* MasterSource() const { return FMaster; }

  // Filters.
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& text);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool value);
  TFilterOptions FilterOptions = 0;
  // While Filtered, asked about each record the Filter text lets through;
  // its field reads give that record (state dsFilter). Clearing accept
  // leaves the record out. Refresh applies a changed handler.
  std::function<void(TDbTable&, bool& accept)> OnFilterRecord;

  // Moves to the first, last, next or prior record of the current order
  // that matches the Filter text (whether or not Filtered is on); Found()
  // tells whether the last of these calls found one.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return FFound; }

  // Record search: fields ";"-separated, one value per field (or one value
  // for all of them). A Null value finds nothing.
  bool Locate(const std::string& keyFields, const std::vector<TVariant>& values, TLocateOptions options = 0);
  // The result fields of the first match (one value, or "a;b" gives the
  // values joined in a vector); Null when nothing matches. Does not move.
  std::vector<TVariant> Lookup(const std::string& keyFields, const std::vector<TVariant>& values,
                               const std::string& resultFields);

  // A stream over a BLOB field of the current record. Read mode gives the
  // value and refuses writes; write and read-write modes need edit or
  // insert state, write starts the value empty, and every write sets the
  // field's value at once. A write after the record is posted or
  // cancelled raises.
  std::unique_ptr<TStream> CreateBlobStream(TDbField& field, TBlobStreamMode mode);

  // Field access for TDbField.
  TVariant GetFieldValue(const TDbField& field);
  void SetFieldValue(const TDbField& field, const TVariant& value);
  std::wstring GetFieldWide(const TDbField& field);
  void SetFieldWide(const TDbField& field, const std::wstring& value);

private:
  void CheckActive() const;
  // Where the table's files are: the store, or its memory copy.
  TAbstractPlainFileSystem* TableFileSystem();
  bool FindRecord(bool restart, bool goForward);
  void CheckClosedAndFree(const char* operation);
  // TableName names the table without the data file's extension: a given
  // ".dat" goes.
  void DropDataExtension();
  // Runs an edit operation until it succeeds or its error event lets the
  // error go.
  void WithErrorEvent(const std::function<void(TDbTable&, const Exception&, TDataAction&)>& handler,
                      const std::function<void()>& operation);
  void InternalPost();
  void InternalEdit();
  void InternalDelete();
  std::string BackupName();
  void EnsureView();
  void RebuildView();
  const uint8_t* CurrentRecord();
  int32_t CurrentRecNo();
  int32_t RecNoOfSerial(int32_t serial);
  // The record's place in the view as it stands; -1 when not in it.
  int32_t ViewIndexOfSerial(int32_t serial);
  // The bookmarked record's place in the record set, or -1.
  int32_t BookmarkPosition(int32_t bookmark);
  void SetPosition(int32_t pos);
  void BuildFields();
  std::vector<uint8_t> KeyBuffer(const std::vector<TVariant>& values) const;
  void SetKeyFields(const std::vector<TVariant>& values);
  // Position of the first view record at or after the lookup key.
  int32_t SearchKey();
  int32_t FindMatch(const std::vector<int32_t>& fieldNos, const std::vector<TVariant>& values, TLocateOptions options);
  std::vector<TVariant> KeyValues(const std::vector<std::string>& names, const std::vector<TVariant>& values) const;
  void CheckKeys(const uint8_t* buffer, int32_t ownSerial);
  void MarkViewDirty() {
    FViewDirty = true;
    InvalidateCalcFields();
  }
  bool CallFilterRecord(int32_t recNo);

  TDbDatabase* FDatabase; // null once the database is freed
  TDbDatabase& Db() const;
  void SetMasterLink(TDbTable* master);
  std::vector<TDbTable*> FDetails; // tables whose master this is
  TDbDataManager* FManager = nullptr;
  TDataSetState FState = dsInactive;
  std::vector<std::unique_ptr<TDbField>> FFields;
  std::string FIndexName;
  std::string FIndexFieldNames;
  int32_t FIndexNo = 0;

  std::vector<int32_t> FView; // physical record numbers, in index order
  int32_t FViewCounter = -1;
  int64_t FViewStamp = 0; // counts the record sets built
  // The place of each physical record in the record set (-1 outside it),
  // made for a search when the record set of FViewPlacesFor is gone.
  std::vector<int32_t> FViewPlaces;
  int64_t FViewPlacesFor = -1;
  bool FViewDirty = true;
  int32_t FPos = -1;
  int32_t FCurrentSerial = 0;
  bool FBof = true;
  bool FEof = true;

  std::vector<uint8_t> FKey; // the lookup key
  int32_t FKeyCount = 0;

  bool FRangeActive = false;
  std::vector<uint8_t> FRangeLow, FRangeHigh;
  int32_t FRangeLowCount = 0, FRangeHighCount = 0;

  std::string FFilter;
  bool FFiltered = false;
  bool FSalvage = false; // a repair reading a damaged table
  // A whole database's repair or compaction rebuilds each table with the
  // automatic indexes it had, whatever this table's AutoIndexes says.
  bool FKeepAutoIndexes = false;
  std::unique_ptr<TSearchParser> FParser;
  bool FFound = false;
  int32_t FFilterRecNo = -1; // the record OnFilterRecord is asked about
  TDbTable* FMaster = nullptr;
  std::vector<std::string> FMasterFields;
  std::vector<TVariant> FMasterValues; // the master's values the view was built for
  std::vector<TVariant> CurrentMasterValues();

  // The calculated-field area and what it was filled for.
  std::vector<TVariant> FCalcValues;
  struct TCalcFor {
    TDataSetState State = dsInactive;
    int64_t Record = 0;
    int64_t Stamp = -1;
    int32_t TableChanges = 0; // the table's own count: other datasets' changes too
    bool operator==(const TCalcFor&) const = default;
  };
  TCalcFor FCalcFor;
  int64_t FCalcStamp = 0; // moves on with every change a calculation may read
  TDataSetState FCalcBase = dsInactive; // the state a calculation runs for
  TCalcFor CalcIdentity() const;
  void CalculateFields();
  void InvalidateCalcFields() { ++FCalcStamp; }
  // The state whose record the fields read: a calculation's own.
  TDataSetState DataState() const { return FState == dsCalcFields ? FCalcBase : FState; }

  std::vector<uint8_t> FEditBuffer;
  std::map<int32_t, std::string> FEditBlobs;
  int32_t FEditSerial = 0;
  int64_t FEditGeneration = 0; // counts the edits and inserts begun
};
