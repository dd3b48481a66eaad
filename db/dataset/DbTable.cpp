/*
 * Gives a program a cursor over the tables of a database kept as a folder, a single container file
 * or a store in memory, and compacts, restructures and repairs them. A database connects to a
 * store shared across the process, and a table that opens takes that store's counted manager for
 * its name. Beside the manager the table keeps a view: record numbers in index order, narrowed by
 * range, master link and filters, which EnsureView rebuilds once the shared data has changed.
 * Edits gather in a buffer and reach the manager at Post. The current record is remembered by its
 * serial, since its place in the view can change. Restructure and repair need the table closed in
 * the whole process and copy it from a renamed backup.
 */
#include "db/dataset/DbTable.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "db/dataset/DbDataManager.h"
#include "db/errors/EdbExcept.h"
#include "db/files/DiskFiles.h"
#include "db/container/ESingleFileStore.h"
#include "db/files/ESFCFiles.h"
#include "db/files/MemoryFiles.h"
#include "db/search/DbFilter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// ---- TDbDatabase -----------------------------------------------------------------

// One store the process has open. Every database naming the same container
// file or folder shares it, and with it the one storage manager of each of
// its tables, so that two databases on one file never write past each
// other. A store in memory belongs to its database alone.
struct TDbStoreShare {
  // Empty for a store in memory, which is listed in MemoryStores instead; Disconnect erases from
  // OpenStores only when a key is set.
  std::string Key;
  std::unique_ptr<TAbstractPlainFileSystem> FileSystem;
  bool ReadOnly = false;
  // Counts the connected databases, not the tables. Disconnect closes the managers left over when
  // it falls to zero.
  int Databases = 0;
  std::unique_ptr<TAbstractPlainFileSystem> MemoryFiles; // in-memory tables
  // One manager and the number of open datasets that use it. AcquireManager raises the count and
  // ReleaseManager lowers it, so each acquire needs exactly one release.
  struct Shared {
    std::unique_ptr<TDbDataManager> Manager;
    int Users = 0;
  };
  // Keyed by the lower-case table name, with "memory:" in front for an in-memory table, so a table
  // and its memory copy can be open side by side. Declared after both file systems, so the
  // managers, which are built on them, are destroyed first.
  std::map<std::string, Shared> Managers;
  bool InMemory = false; // kept for the process (MemoryStores)
};

namespace {

// A filtered view of fewer than one record in this many of the table tests
// its records one by one. A condition costs a record test (tens of
// nanoseconds) where the whole table's flags cost a byte or two a record
// for each operation, and a key search where an index answers it.
constexpr size_t kFewRecords = 16;

// The registry holds weak pointers: the connected databases own a store through FStore, and an
// entry here does not keep it alive.
std::map<std::string, std::weak_ptr<TDbStoreShare>>& OpenStores() {
  static std::map<std::string, std::weak_ptr<TDbStoreShare>> stores;
  return stores;
}

// In-memory containers by name: they last as long as the process.
std::map<std::string, std::shared_ptr<TDbStoreShare>>& MemoryStores() {
  static std::map<std::string, std::shared_ptr<TDbStoreShare>> stores;
  return stores;
}

// Full path and lower case make two spellings of one path meet in one store. The prefix keeps a
// file and a folder of the same path apart, and an empty directory stands for the current one.
std::string StoreKey(const std::string& fileName, const std::string& directory) {
  if (!fileName.empty()) return "file:" + LowerCase(ExpandFileName(fileName));
  return "dir:" + LowerCase(IncludeTrailingPathDelimiter(ExpandFileName(directory.empty() ? "." : directory)));
}

// Gives null both for a key that was never registered and for an entry whose store is already
// gone.
std::shared_ptr<TDbStoreShare> FindStore(const std::string& key) {
  auto it = OpenStores().find(key);
  return it == OpenStores().end() ? nullptr : it->second.lock();
}

// True when another database of this process has that container open: it
// cannot be rewritten or replaced under them.
bool StoreInUse(const std::string& fileName) { return FindStore(StoreKey(fileName, {})) != nullptr; }

} // namespace

TDbDatabase::TDbDatabase() = default;

// A destructor must not raise, so errors of closing are swallowed here; a caller who wants to see
// them calls Disconnect first.
TDbDatabase::~TDbDatabase() {
  try {
    Disconnect();
  } catch (...) {
  }
  // Tables that outlive their database close and then refuse to work.
  for (TDbTable* table : FTables) {
    try {
      table->Close();
    } catch (...) {
    }
    // Db() tests this pointer and raises for a table whose database is gone; the table's own
    // destructor skips its unregistering for the same reason.
    table->FDatabase = nullptr;
  }
}

namespace {

// The name an in-memory store is kept under for the process.
std::string MemoryStoreKey(const TDbDatabase& db) {
  // A folder wins over a file name, and a file name over the alias, the same precedence that
  // Connect gives them. Unlike the folder, a container's name is not expanded to a full path here.
  if (!db.Directory().empty()) return "memory-dir:" + LowerCase(IncludeTrailingPathDelimiter(ExpandFileName(db.Directory())));
  if (!db.DatabaseFileName().empty()) return "memory:" + LowerCase(db.DatabaseFileName());
  return "memory-alias:" + LowerCase(db.DatabaseName());
}

// Leaves Key empty and sets InMemory, the two marks by which Disconnect keeps the file system and
// its tables for the next connection.
std::shared_ptr<TDbStoreShare> NewMemoryStore(const std::string& name) {
  auto store = std::make_shared<TDbStoreShare>();
  store->FileSystem = std::make_unique<TMemoryPlainFileSystem>(name);
  store->InMemory = true;
  return store;
}

const char* const InvalidContainerText =
    "TDbDatabaseManager.SetConnected - Invalid password or corrupted database file.";

} // namespace

void TDbDatabase::SetDatabaseName(const std::string& value) {
  Disconnect();
  FDatabaseName = value;
}

// A directory and a container file exclude each other: setting one to a non-empty value clears the
// other, and setting an empty value leaves the other alone. Like the other naming setters it
// disconnects first, because the open store belongs to the old name.
void TDbDatabase::SetDirectory(const std::string& value) {
  Disconnect();
  if (!value.empty()) FDatabaseFileName.clear();
  FDirectory = value;
}

void TDbDatabase::SetDatabaseFileName(const std::string& value) {
  Disconnect();
  if (!value.empty()) SetDirectory("");
  FDatabaseFileName = value;
}

// Before connecting, this chooses where Connect looks for the store. While connected FInMemory
// stays as it is: the value is handed to a container's file system, and for another kind of store
// the call does nothing.
void TDbDatabase::SetInMemory(bool value) {
  if (!Connected()) {
    FInMemory = value;
    return;
  }
  if (auto* container = dynamic_cast<TESFCPlainFileSystem*>(FFileSystem)) container->SetInMemory(value);
}

// Only a container can be encrypted, so a folder database answers false. While connected the open
// container is asked; otherwise the file itself is examined, without a password.
bool TDbDatabase::Encrypted() const {
  if (FDatabaseFileName.empty() || !FDirectory.empty()) return false;
  if (Connected()) {
    auto* container = dynamic_cast<TESFCPlainFileSystem*>(FFileSystem);
    return container != nullptr && container->Store().HasPassword();
  }
  return TESingleFileStore::IsContainerEncrypted(FDatabaseFileName);
}

// Connect returns quietly when no store is named, so code that needs the file system calls this
// instead, which turns that case into an error.
void TDbDatabase::CheckStore() {
  Connect();
  if (!FFileSystem)
    throw EDatabaseError("Database \"" + FDatabaseName + "\" names no store: set its Directory or DatabaseFileName.");
}

// Finds or opens the store by its name and counts this database in it. A second call does nothing.
// FStore and FFileSystem are set only once the store is usable, so a connect that raises leaves
// the database disconnected.
void TDbDatabase::Connect() {
  if (FFileSystem) return;
  // A bare alias names a store only in memory mode, and only when the alias is not empty.
  const bool byAlias = FDirectory.empty() && FDatabaseFileName.empty();
  if (byAlias && !(FInMemory && !FDatabaseName.empty())) return; // no store named: stays disconnected
  FReadOnly = ReadOnly;
  if (!FDirectory.empty() && !DirectoryExists(FDirectory))
    throw Exception("TDbDatabase.SetConnected - Directory \"" + FDirectory + "\" doesn't exist.");
  // One name may not be open on disk and in memory at once. Both branches check for it: the memory
  // one looks among the open disk stores, the disk one among memory stores with connected
  // databases.
  const char* const otherMode =
      "TDbDatabaseManager.ConnectDatabase - database is already open with other in-memory mode value.";
  if (FInMemory) {
    // An in-memory store lives until the process ends: a database that
    // names it again, or connects again, finds its tables.
    if (FindStore(StoreKey(FDirectory.empty() ? FDatabaseFileName : std::string(), FDirectory)))
      throw EDatabaseError(otherMode);
    const std::string key = MemoryStoreKey(*this);
    auto found = MemoryStores().find(key);
    if (found == MemoryStores().end()) {
      // A container must have been made in memory first (CreateDatabase);
      // a folder or an alias is made on first use.
      if (!FDatabaseFileName.empty() && FDirectory.empty()) throw EDatabaseError(InvalidContainerText);
      found = MemoryStores().emplace(key, NewMemoryStore(FDatabaseName)).first;
    }
    FStore = found->second;
    FFileSystem = FStore->FileSystem.get();
    // Counting the database in is what lets CreateDatabase and a disk connect of the same name see
    // that the memory store is in use.
    ++FStore->Databases;
    return;
  }
  // A memory store that merely lingers, with no database connected to it, does not stand in the
  // way.
  if (const auto kept = MemoryStores().find(MemoryStoreKey(*this));
      kept != MemoryStores().end() && kept->second->Databases > 0)
    throw EDatabaseError(otherMode);
  auto store = std::make_shared<TDbStoreShare>();
  store->Key = StoreKey(FDirectory.empty() ? FDatabaseFileName : std::string(), FDirectory);
  // Sharing the store is needed for correctness, not just speed: two managers for one table would
  // each write without knowing of the other's changes.
  if (std::shared_ptr<TDbStoreShare> open = FindStore(store->Key)) {
    // The process holds it already: no probe, the same store.
    if (open->ReadOnly && !ReadOnly)
      throw EDatabaseError("TDbDatabaseManager.ConnectDatabase - database is already open in read-only mode.");
    FStore = open;
    FFileSystem = open->FileSystem.get();
    // A writer cannot join a store opened read-only, but a reader can join a writable one; for
    // that database alone FReadOnly is then true.
    FReadOnly = ReadOnly || open->ReadOnly;
    ++open->Databases;
    return;
  }
  if (FDirectory.empty()) {
    if (!FileExists(FDatabaseFileName)) {
      // A compaction that stopped between its two renames left the
      // complete original under its first numbered name.
      if (FileExists(FDatabaseFileName + "0")) RenameFile(FDatabaseFileName + "0", FDatabaseFileName);
    }
    if (!FileExists(FDatabaseFileName))
      throw EDatabaseError("TDbDatabase.SetConnected - File \"" + FDatabaseFileName + "\" doesn't exist.");
    // A password given for a container that is not encrypted is dropped, so that it is not passed
    // on to the container or to a later CreateDatabase of this object.
    if (!TESingleFileStore::IsContainerEncrypted(FDatabaseFileName)) Password.clear();
    bool readOnly = ReadOnly;
    // The probe asks for read and write access while denying others to write. It is closed at
    // once, before the container opens the file itself, and only its success or failure is used.
    if (!readOnly) {
      // Another holder that writes, or denies us writing, makes us a reader.
      TFileHandle probe = FileOpen(FDatabaseFileName, fmOpenReadWrite | fmShareDenyWrite);
      if (probe == INVALID_FILE) readOnly = true;
      else FileClose(probe);
    }
    std::unique_ptr<TESFCPlainFileSystem> esfc;
    try {
      esfc = std::make_unique<TESFCPlainFileSystem>(FDatabaseFileName, Password, fsmESFC, readOnly, false, false);
    } catch (const Exception& e) {
      // What the container said stays readable after the engine's text.
      throw EDatabaseError(std::string(InvalidContainerText) + " " + e.Message());
    }
    // The container may have ended up read-only by itself, so its own answer is joined with that
    // of the probe.
    FReadOnly = readOnly || esfc->ReadOnly();
    store->FileSystem = std::move(esfc);
  } else {
    store->FileSystem = std::make_unique<TDiskPlainFileSystem>(FDirectory);
  }
  // Registered last, when nothing more can fail to open: a store in the registry has a working
  // file system behind it.
  OpenStores()[store->Key] = store;
  store->ReadOnly = FReadOnly;
  store->Databases = 1;
  FStore = store;
  FFileSystem = store->FileSystem.get();
}

// Closes this database's tables, then leaves the store. Errors do not stop the work: the first one
// is kept and raised at the end, when the database is already disconnected.
void TDbDatabase::Disconnect() {
  if (!FFileSystem) return;
  // A copy is walked, because a close handler that creates a table adds to FTables, which would
  // upset a loop over the member itself.
  std::vector<TDbTable*> tables = FTables;
  std::string firstError;
  for (TDbTable* table : tables) {
    try {
      table->Close();
    } catch (const Exception& e) {
      if (firstError.empty()) firstError = e.Message();
    }
  }
  // The local pointer keeps the store alive through the steps below although the database has
  // already let go of it.
  std::shared_ptr<TDbStoreShare> store = std::move(FStore);
  FFileSystem = nullptr;
  if (--store->Databases <= 0) {
    // The last database of the store closes what is left open in it.
    for (auto& [name, shared] : store->Managers) {
      try {
        shared.Manager->Close();
      } catch (const Exception& e) {
        if (firstError.empty()) firstError = e.Message();
      }
    }
    // The managers must go before the file systems that they were built on.
    store->Managers.clear();
    if (!store->Key.empty()) OpenStores().erase(store->Key);
    // A memory store keeps its file systems, and MemoryStores keeps the store, so its tables are
    // there at the next connect.
    if (!store->InMemory) {
      store->MemoryFiles.reset();
      store->FileSystem.reset();
    }
  }
  if (!firstError.empty()) throw EDatabaseError(firstError);
}

// Answers without connecting. A connected database exists by definition, a folder is looked for on
// disk, and a container in memory counts only after CreateDatabase made it.
bool TDbDatabase::Exists() const {
  if (Connected()) return true;
  // A memory store by alias is made on first use.
  if (FInMemory && FDatabaseFileName.empty() && FDirectory.empty()) return !FDatabaseName.empty();
  if (FDatabaseFileName.empty() || !FDirectory.empty()) return DirectoryExists(FDirectory);
  if (FInMemory) return MemoryStores().count(MemoryStoreKey(*this)) > 0;
  return FileExists(FDatabaseFileName);
}

// Looks through a temporary table object, which connects the database if needed. On success and on
// failure alike the database is put back to disconnected if it was so before.
bool TDbDatabase::TableExists(const std::string& tableName) {
  const bool wasConnected = Connected();
  try {
    TDbTable table(*this);
    table.TableName = tableName;
    const bool exists = table.Exists();
    if (!wasConnected) Disconnect();
    return exists;
  } catch (...) {
    if (!wasConnected) {
      try {
        Disconnect();
      } catch (...) {
      }
    }
    throw;
  }
}

// Makes an empty container and leaves the database disconnected. An existing one of that name is
// replaced, with its tables, unless a database of this process has it open.
void TDbDatabase::CreateDatabase() {
  if (FDatabaseFileName.empty()) throw EDatabaseError("DatabaseFileName property is blank.");
  if (Connected()) throw EDatabaseError("CreateDatabase error. Database is connected.");
  if (FInMemory) {
    std::shared_ptr<TDbStoreShare>& kept = MemoryStores()[MemoryStoreKey(*this)];
    if (kept && kept->Databases > 0)
      throw EDatabaseError("TDbDatabaseManager.CreateDatabase - Some datasets are connected.");
    // The new store takes the old one's place in MemoryStores, and the old one's tables go with
    // it.
    kept = NewMemoryStore(FDatabaseName);
    return;
  }
  const std::string name = ExpandFileName(FDatabaseFileName);
  if (StoreInUse(name)) throw EDatabaseError("TDbDatabaseManager.CreateDatabase - Some datasets are connected.");
  const std::string folder = ExtractFileDir(name);
  if (!folder.empty() && !DirectoryExists(folder))
    throw EDatabaseError("TDbDatabaseManager.CreateDatabase - Cannot create database file \"" + name +
                         "\" as the directory \"" + folder + "\" does not exist");
  try {
    // The text thrown here is not seen by the caller: the handler below catches it and raises the
    // general message with the file name.
    if (FileExists(name) && !DeleteFile(name)) throw EDatabaseError("the old file stays");
    // Constructing the object makes the file. It is destroyed at the end of the block, so the new
    // container is closed again when the function returns.
    TESFCPlainFileSystem created(name, Password, fsmESFC, false, false, true);
  } catch (const Exception&) {
    throw EDatabaseError("TDbDatabaseManager.CreateDatabase - Cannot create database file \"" + name + "\"");
  }
}

std::vector<std::string> TDbDatabase::GetTableNames() {
  CheckStore();
  TStringList list;
  FFileSystem->GetFileList(".dat", list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}

// The store for tables whose InMemory is set, separate from the database's own files and made at
// first use. It hangs on the shared store, so databases on the same file or folder see the same
// memory tables.
TAbstractPlainFileSystem* TDbDatabase::MemoryFileSystem() {
  CheckStore();
  if (!FStore->MemoryFiles) FStore->MemoryFiles = std::make_unique<TMemoryPlainFileSystem>(FDatabaseName + " (memory)");
  return FStore->MemoryFiles.get();
}

// Hands out the store's one manager for a table, made at first request but not opened here;
// TDbTable::Open does that. A caller that fails afterwards must still release it, or the table
// stays busy for the whole process.
TDbDataManager* TDbDatabase::AcquireManager(const std::string& tableName, bool inMemory) {
  CheckStore();
  TDbStoreShare::Shared& shared = FStore->Managers[(inMemory ? "memory:" : "") + LowerCase(tableName)];
  if (!shared.Manager)
    shared.Manager = std::make_unique<TDbDataManager>(inMemory ? MemoryFileSystem() : FFileSystem, tableName);
  ++shared.Users;
  return shared.Manager.get();
}

// The last user's release closes the manager. A manager that is not in the map is ignored, and so
// is a call after the database has left its store.
void TDbDatabase::ReleaseManager(TDbDataManager* manager) {
  if (!FStore) return;
  auto& managers = FStore->Managers;
  for (auto it = managers.begin(); it != managers.end(); ++it) {
    if (it->second.Manager.get() != manager) continue;
    if (--it->second.Users <= 0) {
      // Taken out of the map before Close, so that a Close that raises leaves no entry behind and
      // the next open starts with a fresh manager.
      std::unique_ptr<TDbDataManager> owned = std::move(it->second.Manager);
      managers.erase(it);
      owned->Close(); // raises with the table still closed afterwards by the destructor
    }
    return;
  }
}

// Counts open datasets of the table in all databases that share the store. The name goes to the
// map as given, so an in-memory table is asked for with "memory:" in front.
int TDbDatabase::DatasetCount(const std::string& tableName) const {
  if (!FStore) return 0;
  auto it = FStore->Managers.find(LowerCase(tableName));
  return it == FStore->Managers.end() ? 0 : it->second.Users;
}

namespace {

// The declared indexes of an open table as definitions (the automatic and
// temporary ones left out).
TIndexDefs IndexDefsOf(TDbDataManager& manager) {
  TIndexDefs defs;
  for (int32_t i = 0; i < manager.IndexCount(); ++i) {
    const TdbIndexHeader& index = manager.Index(i);
    if (index.Name.empty() || index.Name[0] == '@' || index.Name[0] == '$') continue;
    std::string fields, desc, caseIns;
    for (size_t k = 0; k < index.FieldNos.size(); ++k) {
      const int32_t f = index.FieldNos[k];
      // A negative field number stands for the serial, which has a name but no field header.
      const std::string name = f < 0 ? manager.SerialName() : manager.Field(f).Name;
      fields += (fields.empty() ? "" : ";") + name;
      // A field is listed on its own only when the option for the whole index does not cover it.
      // An index on A;B with only B descending gives DescFields "B"; with DescOption set,
      // DescFields stays empty and ixDescending is added below.
      if (index.Descending[k] && !index.DescOption) desc += (desc.empty() ? "" : ";") + name;
      if (index.CaseInsensitive[k] && !index.CaseInsOption) caseIns += (caseIns.empty() ? "" : ";") + name;
    }
    TIndexOptions options = index.Options;
    if (index.DescOption) options |= ixDescending;
    if (index.CaseInsOption) options |= ixCaseInsensitive;
    // Cut to 18 characters, the longest name that AddIndex takes.
    TIndexDef& d = defs.Add(index.Name.substr(0, 18), fields, options);
    d.DescFields = desc;
    d.CaseInsFields = caseIns;
  }
  return defs;
}

} // namespace

// On a closed table this is a real open and close, so the open and close events fire. It runs
// read-only, and the caller's ReadOnly is put back whether or not the open succeeds.
void TDbTable::UpdateIndexDefs() {
  if (FManager) {
    IndexDefs = IndexDefsOf(*FManager);
    return;
  }
  // Closed: the definitions are read from a reading open of the table.
  const bool readOnly = ReadOnly;
  ReadOnly = true;
  try {
    Open();
  } catch (...) {
    ReadOnly = readOnly;
    throw;
  }
  IndexDefs = IndexDefsOf(*FManager);
  Close();
  ReadOnly = readOnly;
}

// ---- TDbField ------------------------------------------------------------------------

TVariant TDbField::Value() const { return FTable.GetFieldValue(*this); }
void TDbField::SetValue(const TVariant& value) { FTable.SetFieldValue(*this, value); }
// Null reads as 0, so a caller that must tell null from zero asks for Value. Values beyond 32 bits
// do not survive the cast; AsLargeInt keeps them.
int32_t TDbField::AsInteger() const {
  const TVariant v = Value();
  return v.IsNull() ? 0 : static_cast<int32_t>(v.AsInt64());
}
int64_t TDbField::AsLargeInt() const {
  const TVariant v = Value();
  return v.IsNull() ? 0 : v.AsInt64();
}
double TDbField::AsFloat() const {
  const TVariant v = Value();
  return v.IsNull() ? 0.0 : v.AsFloat();
}
bool TDbField::AsBoolean() const {
  const TVariant v = Value();
  return !v.IsNull() && v.AsBoolean();
}
std::string TDbField::AsString() const { return Value().AsString(); }

// ---- TDbTable ------------------------------------------------------------------------

namespace {

// Every table in existence: a table that is freed leaves the lookup fields
// of the others that read it.
std::vector<TDbTable*>& LiveTables() {
  static std::vector<TDbTable*> tables;
  return tables;
}

} // namespace

// Entered in two lists: the database's, so that it can close its tables, and the process-wide one,
// so that lookups into a freed table can be cut.
TDbTable::TDbTable(TDbDatabase& database) : FDatabase(&database) {
  FDatabase->FTables.push_back(this);
  LiveTables().push_back(this);
}

// Unhooks the table from all that points at it: its master, its details, the lookup fields of
// other tables and the database. A pointer missed here would dangle.
TDbTable::~TDbTable() {
  try {
    if (FDatabase) Close();
  } catch (...) {
  }
  SetMasterLink(nullptr);
  // The details stay open. With no master left, EnsureView sees no link, and their next rebuild is
  // no longer limited by it.
  for (TDbTable* detail : FDetails) detail->FMaster = nullptr;
  auto& live = LiveTables();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // CalculateFields skips a lookup whose data set is null, so those fields read as null from then
  // on.
  for (TDbTable* table : live)
    for (TCalcFieldDef& def : table->CalcFieldDefs)
      if (def.LookupDataSet == this) def.LookupDataSet = nullptr;
  if (FDatabase) {
    auto& tables = FDatabase->FTables;
    tables.erase(std::remove(tables.begin(), tables.end(), this), tables.end());
  }
}

TDbDatabase& TDbTable::Db() const {
  if (!FDatabase) throw EDatabaseError("Table \"%s\": its database was freed", {TableName});
  return *FDatabase;
}

// The only place here that links a detail to a new master, because two sides must agree: FMaster
// in the detail and FDetails in the master. Passing null just cuts the link.
void TDbTable::SetMasterLink(TDbTable* master) {
  if (FMaster) {
    auto& details = FMaster->FDetails;
    details.erase(std::remove(details.begin(), details.end(), this), details.end());
  }
  FMaster = master;
  if (FMaster) FMaster->FDetails.push_back(this);
}

void TDbTable::CheckActive() const {
  if (!FManager) throw EDatabaseError("%s: Cannot perform this operation on a closed dataset", {TableName});
}

std::vector<std::string> TDbTable::OpenRepairs() const {
  return FManager ? FManager->OpenRepairs() : std::vector<std::string>();
}

bool TDbTable::CanModify() const { return FManager && !ReadOnly && !FManager->ReadOnly(); }

// Makes the files and leaves the table closed. It works through a manager of its own, not the
// shared one, hence the test that no dataset has the table open.
void TDbTable::CreateTable() {
  DropDataExtension();
  if (Active()) throw EDatabaseError("TDbDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  Db().CheckStore();
  if (Db().IsReadOnly()) throw EDatabaseError("Error in TDbTable.CreateTable - database is read only.");
  if (Db().DatasetCount(TableName) > 0)
    throw EDatabaseError("TDbDataSet.InternalCreateTable - Table is busy, table " + TableName);
  if (BLOBBlockSize <= 0) throw EDatabaseError("TDbDataSet.InternalCreateTable - BlobBlockSize must be > 0");
  TDbDataManager manager(TableFileSystem(), TableName);
  manager.CreateTable(FieldDefs, IndexDefs, BLOBCompression, BLOBBlockSize, Password, AutoIndexes);
}

// "Orders.dat" becomes "Orders", so that both spellings name the same files and the same manager.
// A name that is nothing but ".dat" is left alone.
void TDbTable::DropDataExtension() {
  if (TableName.size() > 4 && SameText(TableName.substr(TableName.size() - 4), ".dat"))
    TableName.resize(TableName.size() - 4);
}

TAbstractPlainFileSystem* TDbTable::TableFileSystem() {
  DropDataExtension();
  Db().CheckStore();
  return InMemory ? Db().MemoryFileSystem() : Db().FileSystem();
}

namespace {

// The ".dat" comes last since it is the file by which Exists and Open recognise a table: a save
// into a store without that table that fails earlier leaves no table that looks present.
const char* const TableFileExts[] = {".bdf", ".bif", ".idx", ".dat"};

// Copies one whole file between stores, replacing the target's. A memory
// store hands out the handle its table has open: that one stays writable.
void CopyTableFile(TAbstractPlainFileSystem& from, TAbstractPlainFileSystem& to, const std::string& name) {
  TAbstractFile* source = from.OpenFile(name, false, false, from.Mode() != fsmMemory);
  std::string bytes;
  try {
    // A negative size counts as zero. An empty source still opens the target, so the file exists
    // there afterwards.
    bytes.resize(static_cast<size_t>(std::max(source->GetSize(), 0)));
    if (!bytes.empty() && source->ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size())) !=
                              static_cast<int64_t>(bytes.size()))
      throw EReadError("Cannot read \"%s\"", {name});
  } catch (...) {
    from.CloseFile(source);
    throw;
  }
  from.CloseFile(source);
  TAbstractFile* target = to.OpenFile(name, true, false, false);
  try {
    if (!bytes.empty() &&
        target->WriteAt(0, bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size()))
      throw EWriteError("Cannot write \"%s\"", {name});
    target->Flush();
  } catch (...) {
    to.CloseFile(target);
    throw;
  }
  to.CloseFile(target);
}

} // namespace

void TDbTable::SetInMemory(bool value) {
  if (value == InMemory) return;
  if (!Active()) {
    InMemory = value;
    return;
  }
  // The order matters when leaving memory mode: SaveTable needs the table open and InMemory still
  // true, DeleteTable needs it closed and InMemory still true to hit the memory copy, and only
  // then is the flag changed for Open to read the saved files.
  if (!value) SaveTable();
  Close();
  if (!value) DeleteTable(); // the memory copy
  InMemory = value;
  Open();
}

// Writes the memory copy over the files of the database's store; the table stays open and in
// memory. A pending edit is posted first and so is saved too.
void TDbTable::SaveTable() {
  if (!Active()) throw EDatabaseError("TDbDataset.InternalSaveTable - table is not opened.");
  if (!InMemory) throw EDatabaseError("TDbDataset.InternalSaveTable - table is not in in-memory mode.");
  CheckBrowseMode();
  if (Db().IsReadOnly()) throw EDatabaseError("Error in TDbDataset.SaveTable - database is read only.");
  // The files are copied byte for byte, so the manager must first bring its own pending changes
  // and indexes into the memory files.
  FManager->Checkpoint();
  FManager->SaveIndexesToDisk();
  TAbstractPlainFileSystem& memory = *Db().MemoryFileSystem();
  TAbstractPlainFileSystem& store = *Db().FileSystem();
  // A journal or half-swapped index file of the store's own copy would be
  // applied over the saved files at the next open.
  for (const char* ext : {".jnl", ".idn"})
    if (store.FileExists(TableName + ext)) store.DeleteFile(TableName + ext);
  for (const char* ext : TableFileExts)
    if (memory.FileExists(TableName + ext)) CopyTableFile(memory, store, TableName + ext);
}

// Removes whichever of the table's files exist, in the memory store or the database's own as
// InMemory says. The table must be closed here and not open elsewhere.
void TDbTable::DeleteTable() {
  DropDataExtension();
  if (Active()) throw EDatabaseError("Error in TDbDataset.InternalDeleteTable - table is opened.");
  Db().CheckStore();
  if (Db().DatasetCount(TableName) > 0)
    throw EDatabaseError("TDbDataSet.InternalDeleteTable - Table is busy, table " + TableName);
  TAbstractPlainFileSystem* fs = TableFileSystem();
  for (const char* ext : {".dat", ".idx", ".idn", ".bif", ".bdf", ".jnl"})
    if (fs->FileExists(TableName + ext)) fs->DeleteFile(TableName + ext);
}

// Looks in the database's own store even when InMemory is set, so a table that exists only in
// memory is reported as missing.
bool TDbTable::Exists() {
  DropDataExtension();
  Db().CheckStore();
  return Db().FileSystem()->FileExists(TableName + ".dat");
}

void TDbTable::FlushBuffers() {
  CheckActive();
  FManager->FlushBuffers();
}

// Prepares the files, takes the shared manager, checks the filter, builds the fields and only then
// goes to browse state on the first record. From AcquireManager until the table is attached, a
// step that fails must release the manager.
void TDbTable::Open() {
  if (Active()) return;
  DropDataExtension();
  if (BeforeOpen) BeforeOpen(*this);
  if (InMemory) {
    // The memory copy is made from the store's files once; without them
    // the table is made in memory from its definitions.
    TAbstractPlainFileSystem& memory = *Db().MemoryFileSystem();
    // The copy is made only when memory has no such table and no dataset holds one open; otherwise
    // the existing memory copy, with its changes, is used.
    if (!memory.FileExists(TableName + ".dat") && Db().DatasetCount("memory:" + TableName) == 0) {
      TAbstractPlainFileSystem& store = *Db().FileSystem();
      if (store.FileExists(TableName + ".dat")) {
        // The journal comes along: its frames are applied in memory.
        for (const char* ext : {".bdf", ".bif", ".idx", ".dat", ".jnl"})
          if (store.FileExists(TableName + ext)) CopyTableFile(store, memory, TableName + ext);
      } else {
        CreateTable();
      }
    }
  }
  TDbDataManager* manager = Db().AcquireManager(TableName, InMemory);
  try {
    // Salvage applies to this open alone. The manager is shared and may serve other datasets
    // afterwards, so the setting is taken back on both paths.
    manager->SetSalvage(FSalvage);
    // While the indexes are rebuilt the data-aware controls wait.
    manager->OnIndexBuild = [this](bool started) {
      if (started) DisableControls();
      else EnableControls();
    };
    manager->Open(ReadOnly || Db().IsReadOnly(), Password);
    manager->OnIndexBuild = nullptr;
    manager->SetSalvage(false);
  } catch (...) {
    manager->OnIndexBuild = nullptr;
    manager->SetSalvage(false);
    // An error of the release is swallowed so that the reason the open failed is the one that
    // reaches the caller.
    try {
      Db().ReleaseManager(manager);
    } catch (...) {
    }
    throw;
  }
  // A filter that does not parse fails the open before the table is
  // attached: a failed open leaves the dataset closed.
  auto parser = std::make_unique<TSearchParser>(*manager);
  try {
    if (FFiltered) parser->SetExpression(FFilter, FilterOptions);
  } catch (...) {
    parser.reset();
    Db().ReleaseManager(manager);
    throw;
  }
  // BuildFields reads the header through FManager, so the table is attached first and detached
  // again if a calculated field's name turns out to be a duplicate.
  FManager = manager;
  try {
    BuildFields();
  } catch (...) {
    FManager = nullptr;
    FFields.clear();
    Db().ReleaseManager(manager);
    throw;
  }
  IndexDefs = IndexDefsOf(*FManager);
  // An index the table does not have gives the default order.
  FIndexNo = FIndexName.empty() ? 0 : FManager->FindIndex(FIndexName);
  if (FIndexNo < 0) {
    FIndexNo = 0;
    FIndexName.clear();
  }
  // Field names take precedence over an index name. The search asks for an order that respects
  // case; when no index fits, the setting is cleared and the order found above stays.
  if (!FIndexFieldNames.empty()) {
    const int32_t found = FindIndexByFields(FIndexFieldNames, true);
    if (found < 0) FIndexFieldNames.clear();
    else FIndexNo = found;
  }
  FParser = std::move(parser);
  // First() checks the state and builds the view, so state, parser and index must be in place
  // before it. The zero serial tells the rebuild that there is no former record to return to.
  FState = dsBrowse;
  FRangeActive = false;
  FViewDirty = true;
  FCurrentSerial = 0;
  First();
  DataEvent(deUpdateState);
  if (AfterOpen) AfterOpen(*this);
}

// An edit still pending is dropped, not posted; post it first to keep it. Closing a closed table
// does nothing and fires no event.
void TDbTable::Close() {
  if (!FManager) return;
  if (BeforeClose) BeforeClose(*this);
  FState = dsInactive;
  FEditBuffer.clear();
  FEditBlobs.clear();
  FParser.reset();
  FFields.clear();
  FView.clear();
  // A new stamp makes the place table that FindMatch keeps for the old view count as stale.
  ++FViewStamp;
  TDbDataManager* manager = FManager;
  // Detached before the notice and the release, so listeners see a closed table, and a release
  // that raises still leaves this dataset closed. AfterClose is not fired in that case.
  FManager = nullptr;
  DataEvent(deUpdateState);
  Db().ReleaseManager(manager);
  if (AfterClose) AfterClose(*this);
}

// Makes the field objects anew: stored fields in header order, the serial if it is visible, then
// the calculated ones. Earlier TDbField pointers are invalid afterwards, as they are after Close.
void TDbTable::BuildFields() {
  FFields.clear();
  for (int32_t i = 0; i < FManager->FieldCount(); ++i) {
    const TdbFieldHeader& f = FManager->Field(i);
    int32_t size = 0;
    // The stored width includes a terminator, so Width 21 gives a size of 20; wide text takes two
    // bytes a unit, so Width 42 also gives 20. Types without a length keep 0.
    if (f.Type == ftString) size = f.Width - 1;
    else if (f.Type == ftWideString) size = f.Width / 2 - 1;
    else if (f.Type == ftBytes) size = f.Width;
    FFields.push_back(std::make_unique<TDbField>(*this, f.Name, f.Type, size, f.Required, i));
  }
  if (FManager->SerialVisible())
    FFields.push_back(std::make_unique<TDbField>(*this, FManager->SerialName(), ftAutoInc, 0, false, -1));
  // FieldDefs tells the stored fields as the table's header has them.
  FieldDefs.Clear();
  for (const auto& f : FFields) FieldDefs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
  int32_t slot = 0;
  for (const TCalcFieldDef& def : CalcFieldDefs) {
    // The clash may be with a stored field or with a calculated one added earlier in this loop.
    if (FindField(def.Name)) throw EDatabaseError("%s: Duplicate field name '%s'", {TableName, def.Name});
    FFields.push_back(std::make_unique<TDbField>(*this, def, slot++));
  }
  // One slot for each calculated field, addressed by the number its field object was given. The
  // reset identity makes the next read calculate.
  FCalcValues.assign(static_cast<size_t>(slot), Null);
  FCalcFor = TCalcFor();
}

TDbField* TDbTable::FindField(const std::string& name) {
  for (auto& f : FFields)
    if (SameNameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TDbField& TDbTable::FieldByName(const std::string& name) {
  TDbField* f = FindField(name);
  if (!f) throw EDatabaseError("%s: Field '%s' not found", {TableName, name});
  return *f;
}

// ---- The record set ---------------------------------------------------------------

void TDbTable::RebuildView() {
  // Computes FView in steps: the index stretch for the range, cut down by the master's values,
  // then the filter conditions and the filter handler, and finally the cursor is placed again. The
  // view stays sorted by the current index, which SearchKey depends on.
  TdbIndexHeader& index = FManager->Index(FIndexNo);
  // The items must be built before their number is read on the next line.
  FManager->BuildIndex(FIndexNo);
  int32_t begin = 0, end = static_cast<int32_t>(index.Items.size());
  if (FRangeActive) {
    begin = FManager->LowerBound(FIndexNo, FRangeLow.data(), FRangeLowCount);
    end = FManager->UpperBound(FIndexNo, FRangeHigh.data(), FRangeHighCount);
  }
  // Remembered so that EnsureView can tell when the master has moved to a record with other
  // values.
  FMasterValues = CurrentMasterValues();
  if (FMaster) {
    const std::vector<uint8_t> key = KeyBuffer(FMasterValues);
    const auto k = static_cast<int32_t>(FMasterValues.size());
    // Range and master link are intersected: the later start and the earlier end win. When they do
    // not overlap, begin passes end and the view comes out empty.
    begin = std::max(begin, FManager->LowerBound(FIndexNo, key.data(), k));
    end = std::min(end, FManager->UpperBound(FIndexNo, key.data(), k));
  }
  FView.clear();
  const bool filter = FFiltered && FParser && !FParser->Empty();
  // A range or master link that leaves few records has them tested one by
  // one; flags over the whole table cost at least a pass over all of it.
  const bool byRecord = filter && static_cast<size_t>(std::max(end - begin, 0)) * kFewRecords < index.Items.size();
  std::vector<uint8_t> matched;
  if (filter && !byRecord) matched = FParser->Evaluate();
  if (!FFiltered) {
    // The index's stretch, in one copy: every change rebuilds the view.
    if (end > begin) FView.assign(index.Items.begin() + begin, index.Items.begin() + end);
  } else {
    for (int32_t i = begin; i < end; ++i) {
      const int32_t r = index.Items[static_cast<size_t>(i)];
      if (filter && !(byRecord ? FParser->MatchesRecord(FManager->RecordPtr(r)) : matched[static_cast<size_t>(r)] != 0))
        continue;
      // The handler runs last, only for records that the filter text lets through, since a call
      // into user code is the dearest test.
      if (OnFilterRecord && !CallFilterRecord(r)) continue;
      FView.push_back(r);
    }
  }
  // The counter belongs to the shared manager, so a change made through another dataset is noticed
  // here at the next EnsureView.
  FViewCounter = FManager->ChangeCounter();
  FViewDirty = false;
  ++FViewStamp;
  // The current record keeps its place when it is still in the set.
  if (FCurrentSerial != 0) {
    if (const int32_t pos = ViewIndexOfSerial(FCurrentSerial); pos >= 0) {
      FPos = pos;
      return;
    }
  }
  // The former record is gone from the set, so the position itself is kept and the next record
  // moves into it. If it was the last, FPos is pulled back: with FPos 4 and four records left it
  // becomes 3.
  const auto n = static_cast<int32_t>(FView.size());
  if (FPos >= n) FPos = n - 1;
  if (FPos < 0 && n > 0) FPos = 0;
  // An empty set leaves FPos at -1 and the serial at 0, which the rest of the code reads as no
  // current record.
  FCurrentSerial = FPos >= 0 ? FManager->Serial(FManager->RecordPtr(FView[static_cast<size_t>(FPos)])) : 0;
  if (n == 0) FBof = FEof = true;
}

bool TDbTable::CallFilterRecord(int32_t recNo) {
  // The handler reads the fields of the record it is asked about.
  const TDataSetState saved = FState;
  FState = dsFilter;
  FFilterRecNo = recNo;
  // A handler that does not touch the argument accepts the record.
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    FState = saved;
    throw;
  }
  FState = saved;
  return accept;
}

// Rebuilds lazily, for one of three reasons: this table marked the view dirty, the shared manager
// counted a change, or the master shows other values. Code that uses FView or FPos must come
// through here first, since both may be out of date.
void TDbTable::EnsureView() {
  CheckActive();
  if (FViewDirty || FViewCounter != FManager->ChangeCounter() || (FMaster && CurrentMasterValues() != FMasterValues))
    RebuildView();
}

std::vector<TVariant> TDbTable::CurrentMasterValues() {
  std::vector<TVariant> values;
  // A closed or missing master gives an empty list rather than an error.
  if (!FMaster || !FMaster->Active()) return values;
  for (const std::string& name : FMasterFields) values.push_back(FMaster->FieldByName(name).Value());
  return values;
}

void TDbTable::SetMasterSource(TDbTable* master, const std::string& masterFields) {
  if (master == this) throw EDatabaseError("%s: a table cannot be its own master", {TableName});
  SetMasterLink(master);
  FMasterFields = master ? SplitFieldNames(masterFields) : std::vector<std::string>{};
  // A closed table has no index to count against yet; there the same condition raises from
  // KeyBuffer when the view is built.
  if (FManager && FMaster && FMasterFields.size() > FManager->Index(FIndexNo).FieldNos.size())
    throw EDatabaseError("%s: more master fields than index fields", {TableName});
  FViewDirty = true;
  if (FManager) First();
}

// Sets the position and the serial that goes with it, and fires the scroll events. It neither ends
// an edit nor refreshes the view, and leaves FBof and FEof to the caller, so callers do these
// things around it.
void TDbTable::SetPosition(int32_t pos) {
  // The handler may raise to keep the cursor where it is.
  if (BeforeScroll) BeforeScroll(*this);
  FPos = pos;
  FCurrentSerial = pos >= 0 && pos < static_cast<int32_t>(FView.size())
                       ? FManager->Serial(FManager->RecordPtr(FView[static_cast<size_t>(pos)]))
                       : 0;
  if (FState != dsInactive) DataEvent(deDataSetScroll);
  if (AfterScroll) AfterScroll(*this);
}

// The number under which the manager stores the record, not the one-based place that RecNo
// reports; -1 when there is no current record.
int32_t TDbTable::CurrentRecNo() {
  EnsureView();
  if (FPos < 0 || FPos >= static_cast<int32_t>(FView.size())) return -1;
  return FView[static_cast<size_t>(FPos)];
}

// Picks the bytes that field reads work on: the edit buffer, the key buffer, the record under
// filter test or the cursor's record. Null means there is no record, and callers must test for it.
const uint8_t* TDbTable::CurrentRecord() {
  const TDataSetState state = DataState();
  if (state == dsEdit || state == dsInsert) return FEditBuffer.data();
  if (state == dsSetKey) return FKey.data();
  if (state == dsFilter) return FManager->RecordPtr(FFilterRecNo);
  const int32_t r = CurrentRecNo();
  return r < 0 ? nullptr : FManager->RecordPtr(r);
}

int32_t TDbTable::RecNoOfSerial(int32_t serial) {
  // Usually index 0 is ordered by serial alone and a binary search finds the record. When its
  // fields are others, only a pass over the table will do.
  if (FManager->Index(0).FieldNos != std::vector<int32_t>{-1}) {
    for (int32_t r = 0; r < FManager->RecordCount(); ++r)
      if (FManager->Serial(FManager->RecordPtr(r)) == serial) return r;
    return -1;
  }
  FManager->BuildIndex(0);
  const auto& items = FManager->Index(0).Items;
  // Finds the first record whose serial is not below the one sought; the test after it tells a hit
  // from a gap.
  auto it = std::partition_point(items.begin(), items.end(),
                                 [&](int32_t r) { return FManager->Serial(FManager->RecordPtr(r)) < serial; });
  if (it != items.end() && FManager->Serial(FManager->RecordPtr(*it)) == serial) return *it;
  return -1;
}

void TDbTable::First() {
  CheckBrowseMode();
  EnsureView();
  // On an empty set the position is -1 and both end flags are true, so a loop over the records
  // does not start.
  SetPosition(FView.empty() ? -1 : 0);
  FBof = true;
  FEof = FView.empty();
}

void TDbTable::Last() {
  CheckBrowseMode();
  EnsureView();
  SetPosition(static_cast<int32_t>(FView.size()) - 1);
  FEof = true;
  FBof = FView.empty();
}

void TDbTable::Next() {
  CheckBrowseMode();
  EnsureView();
  // On the last record Next stays there and sets FEof, so a loop from First until Eof handles the
  // last record before it ends: with three records, the third call of Next ends it.
  if (FPos + 1 < static_cast<int32_t>(FView.size())) {
    SetPosition(FPos + 1);
    FBof = false;
    FEof = false;
  } else {
    FEof = true;
  }
}

void TDbTable::Prior() {
  CheckBrowseMode();
  EnsureView();
  if (FPos > 0) {
    SetPosition(FPos - 1);
    FBof = false;
    FEof = false;
  } else {
    FBof = true;
  }
}

int32_t TDbTable::RecordCount() {
  EnsureView();
  // Counts the visible records after range, master link and filter, not those stored in the table.
  return static_cast<int32_t>(FView.size());
}

int32_t TDbTable::RecNo() {
  EnsureView();
  // A record being inserted comes after every stored one.
  if (FState == dsInsert) return FView.empty() ? 0 : FManager->RecordCount() + 1;
  return FPos < 0 ? 0 : FPos + 1;
}

void TDbTable::SetRecNo(int32_t value) {
  EnsureView();
  // Bounded by the visible records, not by the table's record count: in a
  // filtered or ranged view the two differ.
  if (value < 1 || value > static_cast<int32_t>(FView.size()) || value == RecNo()) return;
  // Ending an edit posts it, and the posted record may drop out of a filtered view. The set is
  // therefore brought up to date and the bound tested a second time.
  CheckBrowseMode();
  EnsureView();
  if (value > static_cast<int32_t>(FView.size())) return;
  SetPosition(value - 1);
  FBof = FEof = false;
}

// A bookmark is the record's serial, so it survives a change of index or filter; 0 stands for no
// record.
int32_t TDbTable::GetBookmark() {
  EnsureView();
  return FCurrentSerial;
}

int32_t TDbTable::BookmarkPosition(int32_t bookmark) {
  EnsureView();
  return bookmark == 0 ? -1 : ViewIndexOfSerial(bookmark);
}

// A serial that no longer exists gives record number -1, which is not in the view, so both a
// deleted and a filtered-out record end as -1. The search is linear in the view.
int32_t TDbTable::ViewIndexOfSerial(int32_t serial) {
  const auto it = std::find(FView.begin(), FView.end(), RecNoOfSerial(serial));
  return it == FView.end() ? -1 : static_cast<int32_t>(it - FView.begin());
}

bool TDbTable::BookmarkValid(int32_t bookmark) { return BookmarkPosition(bookmark) >= 0; }

// Orders by position in the current view, so the result depends on the index in use. A bookmark of
// 0 comes before a real one. With a at position 4 and b at position 2 the result is 1.
int32_t TDbTable::CompareBookmarks(int32_t a, int32_t b) {
  if (a == b) return 0;
  if (b == 0) return 1;
  if (a == 0) return -1;
  return BookmarkPosition(b) < BookmarkPosition(a) ? 1 : -1;
}

bool TDbTable::GotoBookmark(int32_t bookmark) {
  CheckBrowseMode();
  const int32_t pos = BookmarkPosition(bookmark);
  if (pos < 0) return false;
  SetPosition(pos);
  FBof = FEof = false;
  return true;
}

void TDbTable::Refresh() {
  CheckBrowseMode();
  MarkViewDirty();
  EnsureView();
  DataEvent(deDataSetChange);
}

// ---- Field access --------------------------------------------------------------------

TVariant TDbTable::GetFieldValue(const TDbField& field) {
  CheckActive();
  const TDataSetState state = DataState();
  if (field.Calculated()) {
    if (state == dsSetKey) return Null;
    // Values are computed when first read and reused while the identity holds. During the
    // calculation itself this must not start again, or a handler that reads a calculated field
    // would recurse.
    if (FState != dsCalcFields && !(CalcIdentity() == FCalcFor)) CalculateFields();
    return FCalcValues.at(static_cast<size_t>(field.CalcSlot()));
  }
  if (field.IsBlob()) {
    if (state == dsSetKey) return Null;
    if (state == dsEdit || state == dsInsert) {
      // A value set during this edit is found here first. Otherwise an edit reads the stored one,
      // looked up by serial rather than by cursor. An empty value and null are the same for a
      // BLOB.
      auto it = FEditBlobs.find(field.FieldNo());
      if (it != FEditBlobs.end()) return it->second.empty() ? Null : TVariant(it->second);
      if (state == dsInsert) return Null;
      const int32_t r = RecNoOfSerial(FEditSerial);
      if (r < 0) return Null;
      std::string v = FManager->ReadBLOBValue(field.FieldNo(), r);
      return v.empty() ? Null : TVariant(std::move(v));
    }
    const int32_t r = state == dsFilter ? FFilterRecNo : CurrentRecNo();
    if (r < 0) return Null;
    std::string v = FManager->ReadBLOBValue(field.FieldNo(), r);
    return v.empty() ? Null : TVariant(std::move(v));
  }
  const uint8_t* record = CurrentRecord();
  if (!record) return Null;
  // A new record shows the value it will take when posted now.
  if (field.FieldNo() == -1 && state == dsInsert) return TVariant(FManager->NextAutoIncValue());
  return GetBufferValue(*FManager, record, field.FieldNo());
}

std::wstring TDbField::AsWideString() const { return FTable.GetFieldWide(*this); }
void TDbField::SetAsWideString(const std::wstring& v) { FTable.SetFieldWide(*this, v); }

std::wstring TDbTable::GetFieldWide(const TDbField& field) {
  // Fields that are not stored wide text are converted from their 8-bit form; stored wide text is
  // read directly below, so no character is lost on the way.
  if (field.DataType() != ftWideString || field.FieldNo() < 0) return AnsiToWide(GetFieldValue(field).AsString());
  CheckActive();
  const uint8_t* record = CurrentRecord();
  if (!record || FManager->IsNull(record, field.FieldNo())) return {};
  const TdbFieldHeader& f = FManager->Field(field.FieldNo());
  return GetWideText(record + f.Offset, f.Width);
}

void TDbTable::SetFieldWide(const TDbField& field, const std::wstring& value) {
  if (field.DataType() != ftWideString || field.FieldNo() < 0) {
    SetFieldValue(field, TVariant(WideToAnsi(value)));
    return;
  }
  CheckActive();
  if (FState != dsSetKey && FState != dsEdit && FState != dsInsert)
    throw EDatabaseError("%s: Dataset not in edit or insert mode", {TableName});
  // Writes into the key or the edit buffer, whichever the state calls for, without passing through
  // an 8-bit form. The result of PutWideText decides the null flag.
  uint8_t* buffer = FState == dsSetKey ? FKey.data() : FEditBuffer.data();
  const TdbFieldHeader& f = FManager->Field(field.FieldNo());
  FManager->SetNull(buffer, field.FieldNo(), !PutWideText(buffer + f.Offset, f.Width, value));
  if (AutoCalcFields) InvalidateCalcFields();
  DataEvent(deFieldChange);
}

// Only adds a definition. The field object is made by BuildFields, so on an open table the new
// field appears after the next open.
void TDbTable::AddCalcField(const std::string& name, TFieldType type, int32_t size) {
  TCalcFieldDef def;
  def.Name = name;
  def.DataType = type;
  def.Size = size;
  CalcFieldDefs.push_back(def);
}

void TDbTable::AddLookupField(const std::string& name, TFieldType type, int32_t size, const std::string& keyFields,
                              TDbTable& lookupDataSet, const std::string& lookupKeyFields,
                              const std::string& lookupResultField) {
  TCalcFieldDef def;
  def.Name = name;
  def.DataType = type;
  def.Size = size;
  def.FieldKind = fkLookup;
  def.KeyFields = keyFields;
  // Kept as a plain pointer. The destructor of that table clears it, so the lookup table may be
  // freed before this one.
  def.LookupDataSet = &lookupDataSet;
  def.LookupKeyFields = lookupKeyFields;
  def.LookupResultField = lookupResultField;
  CalcFieldDefs.push_back(def);
}

void TDbTable::ClearCalcFields() { std::fill(FCalcValues.begin(), FCalcValues.end(), Null); }

// Describes what the calculated values were computed for: state, stamp, the table's change count
// and the record. If one of these differs from FCalcFor, the values are computed again.
TDbTable::TCalcFor TDbTable::CalcIdentity() const {
  TCalcFor id;
  id.State = DataState();
  id.Stamp = FCalcStamp;
  id.TableChanges = FManager ? FManager->ChangeCounter() : 0;
  if (id.State == dsFilter) id.Record = FFilterRecNo;
  else if (id.State == dsEdit || id.State == dsInsert) id.Record = FEditGeneration;
  else id.Record = FCurrentSerial;
  return id;
}

// Fills the lookup fields first and then calls OnCalcFields, so the handler can read their results
// and overwrite them.
void TDbTable::CalculateFields() {
  // Noted first, while FState is still the caller's, and before a handler can raise.
  FCalcFor = CalcIdentity();
  ClearCalcFields();
  // Nothing to calculate without a record.
  if (FCalcValues.empty() || !CurrentRecord()) return;
  // The true state is parked in FCalcBase while FState shows dsCalcFields. The guard object puts
  // it back on return and on an exception alike.
  FCalcBase = FState;
  FState = dsCalcFields;
  struct TRestore {
    TDbTable& T;
    ~TRestore() { T.FState = T.FCalcBase; }
  } restore{*this};
  for (const std::unique_ptr<TDbField>& f : FFields) {
    if (f->FieldKind() != fkLookup) continue;
    const TCalcFieldDef* def = nullptr;
    for (const TCalcFieldDef& d : CalcFieldDefs)
      if (SameNameText(d.Name, f->FieldName())) def = &d;
    // A lookup without an open data set leaves its field null instead of raising.
    if (!def || !def->LookupDataSet || !def->LookupDataSet->Active()) continue;
    std::vector<TVariant> keys;
    bool anyNull = false;
    for (const std::string& name : SplitFieldNames(def->KeyFields)) {
      keys.push_back(FieldByName(name).Value());
      anyNull = anyNull || keys.back().IsNull();
    }
    // A null key matches nothing, so the search is skipped and the field stays null.
    if (keys.empty() || anyNull) continue;
    // Lookup first ends an edit in the lookup table by posting it, so merely reading a lookup
    // field can post there.
    const std::vector<TVariant> found = def->LookupDataSet->Lookup(def->LookupKeyFields, keys, def->LookupResultField);
    if (!found.empty()) FCalcValues.at(static_cast<size_t>(f->CalcSlot())) = found[0];
  }
  if (OnCalcFields) OnCalcFields(*this);
}

void TDbTable::SetFieldValue(const TDbField& field, const TVariant& value) {
  CheckActive();
  if (field.Calculated()) {
    // Calculated values are set by the calculation, or while editing.
    if (FState != dsCalcFields && FState != dsEdit && FState != dsInsert)
      throw EDatabaseError("%s: Dataset not in edit or insert mode", {TableName});
    // Calculated before the new value is stored: otherwise the next read would find a stale
    // identity, calculate again and overwrite what was just set.
    if (FState != dsCalcFields && !(CalcIdentity() == FCalcFor)) CalculateFields();
    FCalcValues.at(static_cast<size_t>(field.CalcSlot())) = value;
    if (FState != dsCalcFields) DataEvent(deFieldChange);
    return;
  }
  // While the fields are being calculated only calculated ones may be written; a handler cannot
  // change the record itself.
  if (FState == dsCalcFields) throw EDatabaseError("%s: Dataset not in edit or insert mode", {TableName});
  if (AutoCalcFields) InvalidateCalcFields();
  if (FState == dsSetKey) {
    // Only index fields make a key; the serial is the auto-increment's.
    if (field.IsBlob()) throw EDatabaseError("%s: a BLOB field is no key field", {field.FieldName()});
    // In dsSetKey state the value goes into the search key and the record is untouched.
    SetBufferValue(*FManager, FKey.data(), field.FieldNo(), value);
    DataEvent(deFieldChange);
    return;
  }
  if (FState != dsEdit && FState != dsInsert) throw EDatabaseError("%s: Dataset not in edit or insert mode", {TableName});
  if (field.FieldNo() == -1) throw EDatabaseError("Field '%s' cannot be modified", {field.FieldName()});
  if (field.IsBlob()) {
    // The bytes wait in FEditBlobs until Post, and Cancel just drops them. The record buffer
    // carries only the null flag, set for an empty value.
    FEditBlobs[field.FieldNo()] = value.AsString();
    FManager->SetNull(FEditBuffer.data(), field.FieldNo(), value.AsString().empty());
    DataEvent(deFieldChange);
    return;
  }
  SetBufferValue(*FManager, FEditBuffer.data(), field.FieldNo(), value);
  DataEvent(deFieldChange);
}

namespace {

// Its bytes become the field's value as they are written, so that Post
// stores them; once the record is posted or cancelled the stream belongs
// to no edit, and a write raises rather than being lost.
class TDbBlobStream : public TMemoryStream {
public:
  // Notes the table's edit generation at creation, which ties the stream to that one edit. It
  // holds references to table and field, so it must not be used after the table closes and frees
  // its fields.
  TDbBlobStream(TDbTable& table, TDbField& field, TBlobStreamMode mode)
      : FTable(table), FField(field), FMode(mode), FEdit(table.EditGeneration()) {}
  int64_t Write(const void* buffer, int64_t count) override {
    CheckWritable();
    FFilling = true; // the growth inside is no change of its own
    const int64_t written = TMemoryStream::Write(buffer, count);
    FFilling = false;
    Apply();
    return written;
  }
  // Growing inside TMemoryStream::Write comes back here. FFilling lets that through, so one write
  // changes the field once; a direct call is a change of its own.
  void SetSize(int64_t size) override {
    if (FFilling) {
      TMemoryStream::SetSize(size);
      return;
    }
    CheckWritable();
    TMemoryStream::SetSize(size);
    Apply();
  }
  // The stream starts with the field's value.
  void Fill(const std::string& value) {
    // Calls the base Write, so even a read-only stream can be loaded and the field is not marked
    // as changed. The seek puts the reader at the first byte.
    FFilling = true;
    TMemoryStream::Write(value.data(), static_cast<int64_t>(value.size()));
    FFilling = false;
    Seek(0, 0);
  }

private:
  void CheckWritable() {
    if (FMode == bmRead) throw Exception("Error in TDbBlobStream.Write - blob stream is read only!");
    // The state alone is not enough: the table may be editing again, but another record. Comparing
    // the generation refuses a stream left over from an earlier edit.
    if ((FTable.State() != dsEdit && FTable.State() != dsInsert) || FTable.EditGeneration() != FEdit)
      throw EDatabaseError("Error in TDbBlobStream.Write - the record of field '%s' is no longer being edited",
                           {FField.FieldName()});
  }
  // Hands over the whole content on each change, so many small writes into a large value copy it
  // many times.
  void Apply() { FField.SetAsString(std::string(static_cast<const char*>(Memory()), static_cast<size_t>(Size()))); }

  TDbTable& FTable;
  TDbField& FField;
  TBlobStreamMode FMode;
  int64_t FEdit;
  bool FFilling = false;
};

} // namespace

std::unique_ptr<TStream> TDbTable::CreateBlobStream(TDbField& field, TBlobStreamMode mode) {
  CheckActive();
  if (!field.IsBlob()) throw EDatabaseError("Field '%s' is not a BLOB field", {field.FieldName()});
  if (mode != bmRead && !CanModify()) throw Exception("Error in TDbDataset.CreateBlobStream - Dataset is read only!");
  if (mode != bmRead && FState != dsEdit && FState != dsInsert)
    throw EDatabaseError("%s: Dataset not in edit or insert mode", {TableName});
  auto stream = std::make_unique<TDbBlobStream>(*this, field, mode);
  // Modes other than bmWrite start with the present value. bmWrite empties the field at once, even
  // if nothing is ever written to the stream.
  if (mode != bmWrite) stream->Fill(field.AsString());
  else field.SetAsString({}); // a write stream starts the value afresh
  return stream;
}

// ---- Editing ---------------------------------------------------------------------------

void TDbTable::CheckBrowseMode() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) Post();
  if (FState == dsSetKey) {
    FState = dsBrowse;
    DataEvent(deUpdateState);
  }
}

void TDbTable::Insert() {
  CheckBrowseMode();
  if (!CanModify()) throw EDatabaseError("%s: Cannot modify a read-only dataset", {TableName});
  if (BeforeInsert) BeforeInsert(*this);
  // The new record exists only in this buffer until Post. Serial 0 marks it as not stored yet.
  FEditBuffer = FManager->NewRecordBuffer();
  FEditBlobs.clear();
  FEditSerial = 0;
  ++FEditGeneration;
  FState = dsInsert;
  // A detail record belongs to the master's current record.
  if (FMaster) {
    // The leading index fields receive the master's values, so the record falls within the linked
    // set once posted. A serial field is left out since it cannot be set.
    const std::vector<TVariant> values = CurrentMasterValues();
    const TdbIndexHeader& index = FManager->Index(FIndexNo);
    for (size_t i = 0; i < values.size() && i < index.FieldNos.size(); ++i)
      if (index.FieldNos[i] >= 0) SetBufferValue(*FManager, FEditBuffer.data(), index.FieldNos[i], values[i]);
  }
  if (OnNewRecord) OnNewRecord(*this);
  // The new record's calculated fields start from its first values.
  if (!FCalcValues.empty()) CalculateFields();
  DataEvent(deUpdateState);
  if (AfterInsert) AfterInsert(*this);
}

// Values go to the fields by position. Nulls and the serial are skipped, and values beyond the
// last field are ignored. A failure cancels the insert, so no half-filled record is left pending.
void TDbTable::InsertRecord(const std::vector<TVariant>& values) {
  Insert();
  try {
    for (size_t i = 0; i < values.size() && i < FFields.size(); ++i)
      if (!values[i].IsNull() && FFields[i]->FieldNo() >= 0) FFields[i]->SetValue(values[i]);
    // The key checks of Post, primary indexes included.
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

void TDbTable::Edit() {
  // Stands outside WithErrorEvent, so a failure to post an earlier edit is reported through
  // OnPostError and not through OnEditError.
  CheckBrowseMode();
  WithErrorEvent(OnEditError, [this] { InternalEdit(); });
}

void TDbTable::InternalEdit() {
  if (!CanModify()) throw EDatabaseError("%s: Cannot modify a read-only dataset", {TableName});
  const int32_t r = CurrentRecNo();
  // Editing an empty set starts a new record instead of failing.
  if (r < 0) {
    Insert();
    return;
  }
  if (BeforeEdit) BeforeEdit(*this);
  const uint8_t* record = FManager->RecordPtr(r);
  // Works on a copy of the whole record and remembers its serial, by which InternalPost finds the
  // record again even if its number has changed meanwhile.
  FEditBuffer.assign(record, record + FManager->RecordSize());
  FEditBlobs.clear();
  FEditSerial = FManager->Serial(record);
  ++FEditGeneration;
  FState = dsEdit;
  if (!FCalcValues.empty()) CalculateFields();
  DataEvent(deUpdateState);
  if (AfterEdit) AfterEdit(*this);
}

// Looks in each primary or unique index for a record with the same key. Walking on from the lower
// bound passes over the record itself: when editing serial 7, an equal key of serial 7 is accepted
// and one of serial 9 raises.
void TDbTable::CheckKeys(const uint8_t* buffer, int32_t ownSerial) {
  for (int32_t i = 0; i < FManager->IndexCount(); ++i) {
    TdbIndexHeader& index = FManager->Index(i);
    if (!(index.Options & (ixPrimary | ixUnique))) continue;
    int32_t pos = FManager->LowerBound(i, buffer, -1);
    for (; pos < static_cast<int32_t>(index.Items.size()); ++pos) {
      const uint8_t* other = FManager->RecordPtr(index.Items[static_cast<size_t>(pos)]);
      if (FManager->CompareKeys(index, buffer, other, -1) != 0) break;
      if (FManager->Serial(other) != ownSerial)
        throw EDatabaseError("TDbDataSet.InternalPost - key violation.\r\nTable name = \"" + TableName +
                             "\".\r\nUnique index name = \"" + index.Name + "\".");
    }
  }
}

// Does nothing outside an edit, so it can be called at any time on an open table.
void TDbTable::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  WithErrorEvent(OnPostError, [this] { InternalPost(); });
}

void TDbTable::WithErrorEvent(const std::function<void(TDbTable&, const Exception&, TDataAction&)>& handler,
                              const std::function<void()>& operation) {
  // Runs the operation until it succeeds or the handler gives up: daFail passes the error on,
  // daAbort raises EAbort, and another action tries again. A retry repeats the whole operation,
  // its Before event included. Only EDatabaseError is offered to the handler.
  for (;;) {
    try {
      operation();
      return;
    } catch (const EDatabaseError& e) {
      if (!handler) throw;
      TDataAction action = daFail;
      handler(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort(e.Message());
    }
  }
}

// Checks first, writes second. Until the manager has taken the record the state stays dsEdit or
// dsInsert, so after an error the user can correct the values and post again, or cancel.
void TDbTable::InternalPost() {
  if (BeforePost) BeforePost(*this);
  if (!CanModify()) throw Exception("Error in TDbDataSet.InternalPost - table is read only.");
  for (auto& f : FFields) {
    // BLOB fields are judged by their actual value, pending or stored, the others by the null flag
    // in the buffer. The visible serial has field number -1 and is left out.
    if (!f->Required() || f->FieldNo() < 0) continue;
    if (f->IsBlob() ? GetFieldValue(*f).IsNull() : FManager->IsNull(FEditBuffer.data(), f->FieldNo()))
      throw EDatabaseError("Field '%s' must have a value", {f->FieldName()});
  }
  int32_t recNo;
  // Every BLOB value is made ready (compressed, enciphered) before anything
  // changes, then the values go in before the record: a failure on the way
  // leaves the record and its values as they were.
  std::vector<std::pair<int32_t, TdbPreparedBlob>> prepared;
  if (FState == dsInsert) {
    CheckKeys(FEditBuffer.data(), 0);
    for (const auto& [fieldNo, value] : FEditBlobs) prepared.emplace_back(fieldNo, FManager->PrepareBLOBValue(fieldNo, value));
    // A new record is appended, so its number will be the present count. The BLOB entry is added
    // under that number first and taken away again if the record cannot follow.
    const int32_t newRecNo = FManager->RecordCount();
    FManager->AddBLOBRecord();
    try {
      for (auto& [fieldNo, blob] : prepared) FManager->CommitBLOBValue(fieldNo, newRecNo, std::move(blob));
      recNo = FManager->AddRecord(FEditBuffer.data(), FIndexNo);
    } catch (...) {
      FManager->DeleteBLOBRecord(newRecNo);
      throw;
    }
  } else {
    // Another dataset on the same manager may have deleted the record since Edit, so it must be
    // looked up again here.
    recNo = RecNoOfSerial(FEditSerial);
    if (recNo < 0) throw EDatabaseError("%s: Record not found (deleted by another dataset)", {TableName});
    // The four bytes after the record's data are taken from the stored record as it is now, so the
    // write does not bring back the copy made at Edit. The key check below uses the buffer and so
    // comes after this.
    std::memcpy(FEditBuffer.data() + FManager->DataSize(), FManager->RecordPtr(recNo) + FManager->DataSize(), 4);
    CheckKeys(FEditBuffer.data(), FEditSerial);
    for (const auto& [fieldNo, value] : FEditBlobs) prepared.emplace_back(fieldNo, FManager->PrepareBLOBValue(fieldNo, value));
    for (auto& [fieldNo, blob] : prepared) FManager->CommitBLOBValue(fieldNo, recNo, std::move(blob));
    FManager->UpdateRecord(recNo, FEditBuffer.data(), FIndexNo);
  }
  // The cursor follows the posted record by serial, even if its new key moves it elsewhere in the
  // view.
  FCurrentSerial = FManager->Serial(FManager->RecordPtr(recNo));
  FState = dsBrowse;
  FEditBuffer.clear();
  FEditBlobs.clear();
  FViewDirty = true;
  FManager->AutoFlush();
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
  if (AfterPost) AfterPost(*this);
}

// Drops the buffer and the waiting BLOB values; the stored record was never touched. The current
// serial is unchanged, so the cursor is where it was before the edit. In key entry only the state
// ends and the key is kept.
void TDbTable::Cancel() {
  CheckActive();
  if (FState == dsSetKey) {
    FState = dsBrowse;
    DataEvent(deUpdateState);
    return;
  }
  if (FState != dsEdit && FState != dsInsert) return;
  if (BeforeCancel) BeforeCancel(*this);
  FState = dsBrowse;
  FEditBuffer.clear();
  FEditBlobs.clear();
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
  if (AfterCancel) AfterCancel(*this);
}

void TDbTable::Delete() {
  CheckActive();
  // A record not yet posted has nothing to delete, so its insert is cancelled. For a record under
  // edit the changes are dropped first and then the stored one is deleted.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (FState == dsEdit) Cancel();
  WithErrorEvent(OnDeleteError, [this] { InternalDelete(); });
}

void TDbTable::InternalDelete() {
  if (!CanModify()) throw Exception("Error in TDbDataSet.InternalDelete - table is read only.");
  const int32_t r = CurrentRecNo();
  if (r < 0) throw Exception("Error in TDbDataSet.InternalDelete - no records in table.");
  if (BeforeDelete) BeforeDelete(*this);
  // BLOB values and record share the number r, so both are removed one right after the other,
  // before the number is used for anything else.
  FManager->DeleteBLOBRecord(r);
  FManager->DeleteRecord(r, FIndexNo);
  // With no serial to look for, RebuildView keeps FPos, clamped to the end. Deleting the second of
  // five records leaves the cursor on the former third.
  FCurrentSerial = 0; // the next record takes the deleted one's place
  FViewDirty = true;
  FManager->AutoFlush();
  EnsureView();
  FEof = FView.empty();
  FBof = FView.empty();
  DataEvent(deDataSetChange);
  if (AfterDelete) AfterDelete(*this);
}

// ---- Keys, ranges, filters, search --------------------------------------------------

void TDbTable::SetIndexName(const std::string& name) {
  // The current index again changes nothing, its range included.
  if (FIndexFieldNames.empty() && SameText(name, FIndexName) &&
      (!FManager || name.empty() || FManager->FindIndex(name) == FIndexNo)) {
    FIndexName = name;
    return;
  }
  FIndexFieldNames.clear();
  if (FManager) {
    CheckBrowseMode();
    // An empty name selects index 0, the default order. An unknown name raises here before
    // anything is changed, whereas on a closed table it is only stored and Open falls back to the
    // default order.
    const int32_t i = name.empty() ? 0 : FManager->FindIndex(name);
    if (i < 0) throw EDatabaseError("Error in TDbDataSet.OpenIndex - index \"%s\" not found!", {name});
    FIndexNo = i;
    // The range was built for the fields of the old index and means nothing in the new one.
    FRangeActive = false;
    // The cursor is not moved to the start: the next rebuild finds the current record again by its
    // serial in the new order.
    FViewDirty = true;
  }
  FIndexName = name;
}

// Chooses an index by its leading fields. Unlike SetIndexName it goes to the first record, and
// when no index fits it falls back to the default order without an error.
void TDbTable::SetIndexFieldNames(const std::string& fields) {
  if (FManager) CheckBrowseMode();
  FIndexFieldNames = fields;
  FIndexName.clear();
  if (!FManager) return; // applied when the table opens
  FIndexNo = 0;
  FRangeActive = false;
  MarkViewDirty();
  if (!fields.empty()) {
    const int32_t found = FindIndexByFields(fields, true);
    if (found < 0) FIndexFieldNames.clear(); // the default order stays
    else FIndexNo = found;
  }
  First();
}

int32_t TDbTable::FindIndexByFields(const std::string& fields, bool caseSensitive) const {
  const std::vector<std::string> names = SplitFieldNames(fields);
  if (!FManager || names.empty()) return -1;
  for (int32_t i = 0; i < FManager->IndexCount(); ++i) {
    const TdbIndexHeader& index = FManager->Index(i);
    // The fields asked for must be the first ones of the index, in the same order. An index on
    // A;B;C serves "A;B" but not "B;C".
    if (index.FieldNos.size() < names.size()) continue;
    bool leading = true, allText = true;
    for (size_t k = 0; k < names.size() && leading; ++k) {
      const int32_t f = index.FieldNos[k];
      leading = SameNameText(f < 0 ? FManager->SerialName() : FManager->Field(f).Name, names[k]);
      allText = allText && f >= 0 && (FManager->Field(f).Type == ftString || FManager->Field(f).Type == ftWideString);
    }
    if (!leading) continue;
    // Any order of numbers serves; texts must be ordered with the case
    // rule asked for.
    if (!allText) return i;
    // The two flags are opposites, so unequal means they agree: a request that respects case takes
    // an index without the case-insensitive option. If one of the fields is not text, the index
    // was already returned above whatever its case rule.
    const bool caseInsensitive = index.CaseInsOption != 0 || (index.Options & ixCaseInsensitive) != 0;
    if (caseInsensitive != caseSensitive) return i;
  }
  return -1;
}

void TDbTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                        const std::string& descFields, const std::string& caseInsFields) {
  CheckActive();
  CheckBrowseMode();
  if (!CanModify()) throw EDatabaseError("%s: Cannot modify a read-only dataset", {TableName});
  if (name.size() > 18)
    throw Exception("Index name must have no more than 18 chars. Please shorten index name \"" + name + "\"");
  FManager->AddIndex(name, fields, options, caseInsFields, descFields);
  // The index files are written at once rather than at the next flush, and IndexDefs is read again
  // so that it lists the new index.
  FManager->SaveIndexesToDisk();
  IndexDefs = IndexDefsOf(*FManager);
}

// A key is a record buffer in which only the leading fields of the current index are filled, so it
// can be compared with stored records directly. Callers keep the number of values beside it,
// because the buffer does not tell which fields were given.
std::vector<uint8_t> TDbTable::KeyBuffer(const std::vector<TVariant>& values) const {
  const TdbIndexHeader& index = FManager->Index(FIndexNo);
  if (values.size() > index.FieldNos.size())
    throw EDatabaseError("%s: more key values than index fields", {TableName});
  std::vector<uint8_t> key = FManager->NewRecordBuffer();
  for (size_t i = 0; i < values.size(); ++i) SetBufferValue(*FManager, key.data(), index.FieldNos[i], values[i]);
  return key;
}

void TDbTable::SetKeyFields(const std::vector<TVariant>& values) {
  CheckBrowseMode();
  FKey = KeyBuffer(values);
  FKeyCount = static_cast<int32_t>(values.size());
}

bool TDbTable::FindKey(const std::vector<TVariant>& values) {
  SetKeyFields(values);
  return GotoKey();
}

void TDbTable::FindNearest(const std::vector<TVariant>& values) {
  SetKeyFields(values);
  GotoNearest();
}

void TDbTable::SetKey() {
  CheckBrowseMode();
  FKey = FManager->NewRecordBuffer();
  // All index fields count at first, and those left unset take part as the empty buffer has them.
  // SetKeyFieldCount narrows the comparison.
  FKeyCount = static_cast<int32_t>(FManager->Index(FIndexNo).FieldNos.size());
  FState = dsSetKey;
  DataEvent(deUpdateState);
}

void TDbTable::EditKey() {
  CheckBrowseMode();
  // The last key is kept for changing. A buffer of another size, such as none at all, does not fit
  // this table and a new key is started.
  if (FKey.size() != static_cast<size_t>(FManager->RecordSize())) {
    SetKey();
    return;
  }
  FState = dsSetKey;
  DataEvent(deUpdateState);
}

void TDbTable::SetKeyFieldCount(int32_t count) {
  CheckActive();
  const auto fields = static_cast<int32_t>(FManager->Index(FIndexNo).FieldNos.size());
  // Zero is allowed; the upper bound is the field count of the index in use now.
  if (count < 0 || count > fields)
    throw EDatabaseError("%s: key field count %d outside 0..%d",
                         {TableName, static_cast<long long>(count), static_cast<long long>(fields)});
  FKeyCount = count;
}

// Returns the first place in the view whose key is not before the search key. In an ascending view
// of 10, 20, 30 the key 20 gives 1, 25 gives 2 and 40 gives 3, the size of the view; callers must
// expect that last case.
int32_t TDbTable::SearchKey() {
  // Leaves key entry but keeps FKey, which is what the search is about to use.
  if (FState == dsSetKey) {
    FState = dsBrowse;
    DataEvent(deUpdateState);
  }
  CheckBrowseMode();
  if (FKey.size() != static_cast<size_t>(FManager->RecordSize())) {
    FKey = FManager->NewRecordBuffer();
    FKeyCount = 0;
  }
  EnsureView();
  const TdbIndexHeader& index = FManager->Index(FIndexNo);
  // Another index may have been chosen since the key was set.
  const int32_t k = std::min(FKeyCount, static_cast<int32_t>(index.FieldNos.size()));
  // Halving works only because FView is in the order of this same index, which filters thin out
  // but do not disturb.
  auto it = std::partition_point(FView.begin(), FView.end(), [&](int32_t r) {
    return FManager->CompareKeys(index, FKey.data(), FManager->RecordPtr(r), k) > 0;
  });
  return static_cast<int32_t>(it - FView.begin());
}

bool TDbTable::GotoKey() {
  const int32_t pos = SearchKey();
  const TdbIndexHeader& index = FManager->Index(FIndexNo);
  const int32_t k = std::min(FKeyCount, static_cast<int32_t>(index.FieldNos.size()));
  // SearchKey gives a place even without a match, so the key there is compared once more. On a
  // miss the cursor stays where it was.
  if (pos >= static_cast<int32_t>(FView.size()) ||
      FManager->CompareKeys(index, FKey.data(), FManager->RecordPtr(FView[static_cast<size_t>(pos)]), k) != 0)
    return false;
  SetPosition(pos);
  FBof = FEof = false;
  return true;
}

void TDbTable::GotoNearest() {
  const int32_t pos = SearchKey();
  if (FView.empty()) return;
  // A key beyond the last record goes to the last one: place 3 in a view of three becomes 2.
  SetPosition(std::min(pos, static_cast<int32_t>(FView.size()) - 1));
  FBof = FEof = false;
}

// The bounds may have different numbers of values: one low value and two high values compare one
// field at the start and two at the end. Both belong to the current index, and a change of index
// drops them.
void TDbTable::SetRange(const std::vector<TVariant>& low, const std::vector<TVariant>& high) {
  CheckBrowseMode();
  FRangeLow = KeyBuffer(low);
  FRangeHigh = KeyBuffer(high);
  FRangeLowCount = static_cast<int32_t>(low.size());
  FRangeHighCount = static_cast<int32_t>(high.size());
  FRangeActive = true;
  FViewDirty = true;
  First();
}

void TDbTable::CancelRange() {
  CheckBrowseMode();
  FRangeActive = false;
  FViewDirty = true;
  First();
}

void TDbTable::SetFilter(const std::string& text) {
  if (FManager && FFiltered) {
    CheckBrowseMode();
    // A text that does not parse leaves the old filter at work.
    auto parser = std::make_unique<TSearchParser>(*FManager);
    // Parsed with a separate parser, so if this raises, both FParser and FFilter still hold the
    // old text.
    parser->SetExpression(text, FilterOptions);
    FParser = std::move(parser);
    FViewDirty = true;
  }
  // While Filtered is off the text is only stored and not checked; SetFiltered or the next Open
  // parses it.
  FFilter = text;
}

void TDbTable::SetFiltered(bool value) {
  if (FManager) {
    CheckBrowseMode();
    // A bad text raises here, before FFiltered is changed, so the table stays unfiltered.
    if (value) FParser->SetExpression(FFilter, FilterOptions);
    FViewDirty = true;
  }
  FFiltered = value;
  if (FManager) First();
}

// Searches the visible records with the filter text, whether or not Filtered is on. The cursor
// moves only on a hit, except with an empty text, where this is plain navigation.
bool TDbTable::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  EnsureView();
  FFound = false;
  if (FFilter.empty()) {
    // No condition: every record qualifies.
    if (restart) goForward ? First() : Last();
    else goForward ? Next() : Prior();
    // A move that ran into the end has set that flag, which is how a step without a record to go
    // to is told from a successful one.
    FFound = goForward ? !Eof() : !Bof();
    return FFound;
  }
  // A parser of its own, since these options differ from the ones FParser was set up with for the
  // view.
  TSearchParser parser(*FManager);
  // Partial comparison only for a text that ends in a quoted value with "*".
  TFilterOptions options = FilterOptions;
  // The last character should be the closing quote, so the one before it is tested. A text ending
  // in 'Sm*' in quotes allows partial comparison; one ending in 'Smith' does not.
  if (FFilter.size() < 2 || FFilter[FFilter.size() - 2] != '*') options |= foNoPartialCompare;
  parser.SetExpression(FFilter, options);
  if (parser.Operations().empty()) throw Exception("TSearchParser.Parse - Expression is blank.");
  const auto n = static_cast<int32_t>(FView.size());
  // Starts at one end, or next to the current record so that a repeated search does not find the
  // same one again. A start outside the view ends the loop at once.
  int32_t pos = restart ? (goForward ? 0 : n - 1) : (goForward ? FPos + 1 : FPos - 1);
  for (; pos >= 0 && pos < n; pos += goForward ? 1 : -1) {
    if (parser.MatchesRecord(FManager->RecordPtr(FView[static_cast<size_t>(pos)]))) {
      SetPosition(pos);
      FBof = FEof = false;
      FFound = true;
      break;
    }
  }
  return FFound;
}

// Returns the first place in the view where all key fields match, or -1. Where it can, it takes
// the equal stretch of an index and tests just those records; otherwise it tests the view from the
// top.
int32_t TDbTable::FindMatch(const std::vector<int32_t>& fieldNos, const std::vector<TVariant>& values,
                            TLocateOptions options) {
  EnsureView();
  std::vector<uint8_t> probe = FManager->NewRecordBuffer();
  std::vector<bool> partial(fieldNos.size());
  std::vector<bool> nullValue(fieldNos.size());
  for (size_t i = 0; i < fieldNos.size(); ++i) {
    // The value goes into the field's stored form: floats and dates are
    // compared as stored, never through text.
    SetBufferValue(*FManager, probe.data(), fieldNos[i], values[i]);
    nullValue[i] = values[i].IsNull() || (fieldNos[i] >= 0 && FManager->IsNull(probe.data(), fieldNos[i]));
    // Partial matching applies to text only; other types are compared whole even when the option
    // is given.
    partial[i] = (options & loPartialKey) && fieldNos[i] >= 0 && IsStringFieldType(FManager->Field(fieldNos[i]).Type);
  }
  // A null key value finds nothing.
  for (bool isNull : nullValue)
    if (isNull) return -1;
  const bool ci = (options & loCaseInsensitive) != 0;
  auto matches = [&](size_t i, const uint8_t* record) {
    return FManager->CompareField(fieldNos[i], probe.data(), record, ci, partial[i]) == 0;
  };
  // The conditions an ascending index answers, with the stretch of its
  // order that holds the records equal to the value.
  struct TStretch {
    size_t Condition;
    int32_t Index, Lo, Hi;
  };
  std::vector<TStretch> indexed;
  for (size_t i = 0; i < fieldNos.size(); ++i) {
    const bool text = fieldNos[i] >= 0 && IsStringFieldType(FManager->Field(fieldNos[i]).Type);
    // A text order keeps equal texts together, not every text that begins
    // alike ("ab" sorts between "Ab" and "Abd"): a partial key is tested.
    if (partial[i]) continue;
    for (int32_t x = 0; x < FManager->IndexCount(); ++x) {
      const TdbIndexHeader& index = FManager->Index(x);
      // Only the first field of an index keeps equal values in one stretch, and the two searches
      // below assume ascending order.
      if (index.FieldNos.empty() || index.FieldNos[0] != fieldNos[i] || index.DescOption || index.Descending[0]) continue;
      if (text && index.CaseInsensitive[0] != ci) continue; // it must order the field as the search compares it
      FManager->BuildIndex(x);
      const std::vector<int32_t>& items = index.Items;
      auto compare = [&](int32_t r) {
        return FManager->CompareField(fieldNos[i], probe.data(), FManager->RecordPtr(r), ci, partial[i]);
      };
      // The first search skips records below the value, the second also those equal to it. With
      // stored values 3, 5, 5, 8 and the value 5 this gives Lo 1 and Hi 3, two candidates.
      const auto lo = std::partition_point(items.begin(), items.end(), [&](int32_t r) { return compare(r) > 0; });
      const auto hi = std::partition_point(lo, items.end(), [&](int32_t r) { return compare(r) >= 0; });
      indexed.push_back({i, x, static_cast<int32_t>(lo - items.begin()), static_cast<int32_t>(hi - items.begin())});
      // One index is enough for a condition, so the search goes on with the next key field.
      break;
    }
  }
  if (indexed.empty()) {
    // Nothing answers a condition by index: the record set in its order.
    for (size_t v = 0; v < FView.size(); ++v) {
      const uint8_t* record = FManager->RecordPtr(FView[v]);
      bool match = true;
      for (size_t i = 0; i < fieldNos.size() && match; ++i) match = matches(i, record);
      if (match) return static_cast<int32_t>(v);
    }
    return -1;
  }
  // The condition with the fewest records; one matching at most a
  // twentieth of the table is taken at once.
  const TStretch* best = &indexed[0];
  for (const TStretch& stretch : indexed) {
    const int32_t count = stretch.Hi - stretch.Lo;
    // In a table of 1000 records a stretch of 50 or fewer ends the choice. Below 20 records the
    // quotient is 0, so only an empty stretch does, and the shortest one is found by comparing.
    if (FManager->RecordCount() / 20 >= count) {
      best = &stretch;
      break;
    }
    if (count < best->Hi - best->Lo) best = &stretch;
  }
  // No record of the whole table meets this one condition, so none can meet them all.
  if (best->Hi <= best->Lo) return -1;
  // Where each record stands in the record set, made once per record set.
  if (FViewPlacesFor != FViewStamp) {
    // Maps a record number to its place in the view, with -1 for records outside it. It is reused
    // until the view's stamp changes, so repeated lookups on an unchanged view pay for it once.
    FViewPlaces.assign(static_cast<size_t>(FManager->RecordCount()), -1);
    for (size_t v = 0; v < FView.size(); ++v) FViewPlaces[static_cast<size_t>(FView[v])] = static_cast<int32_t>(v);
    FViewPlacesFor = FViewStamp;
  }
  const std::vector<int32_t>& items = FManager->Index(best->Index).Items;
  int32_t first = -1;
  for (int32_t p = best->Lo; p < best->Hi; ++p) {
    const int32_t r = items[static_cast<size_t>(p)];
    const int32_t place = r < static_cast<int32_t>(FViewPlaces.size()) ? FViewPlaces[static_cast<size_t>(r)] : -1;
    // The index runs in its own order, not the view's, so the search cannot stop at the first
    // match. It keeps the smallest place, and records that cannot improve on it are skipped before
    // the costlier comparison.
    if (place < 0 || (first >= 0 && place >= first)) continue;
    const uint8_t* record = FManager->RecordPtr(r);
    bool match = true;
    for (size_t i = 0; i < fieldNos.size() && match; ++i)
      if (i != best->Condition) match = matches(i, record);
    if (match) first = place;
  }
  return first;
}

// Makes the two lists equally long, as FindMatch reads values by the field's position. Two names
// with the single value 5 become 5 and 5; two values for three names raise.
std::vector<TVariant> TDbTable::KeyValues(const std::vector<std::string>& names,
                                          const std::vector<TVariant>& values) const {
  // One value serves every key field.
  if (values.size() == 1 && !names.empty()) return std::vector<TVariant>(names.size(), values[0]);
  if (names.size() != values.size() || names.empty())
    throw EDatabaseError("%s: one value per key field expected", {TableName});
  return values;
}

bool TDbTable::Locate(const std::string& keyFields, const std::vector<TVariant>& values, TLocateOptions options) {
  CheckBrowseMode(); // a pending edit is posted, never overwritten
  const auto names = SplitFieldNames(keyFields);
  const std::vector<TVariant> keys = KeyValues(names, values);
  std::vector<int32_t> fieldNos;
  for (const auto& n : names) fieldNos.push_back(FManager->InternalGetFieldNo(n, true));
  const int32_t pos = FindMatch(fieldNos, keys, options);
  // A miss leaves the cursor in place, though a pending edit has already been posted.
  if (pos < 0) return false;
  SetPosition(pos);
  FBof = FEof = false;
  return true;
}

// Reads fields of the first matching record without moving the cursor for the outside: FPos is set
// directly, not through SetPosition, so no scroll events fire. Without a match the result still
// has one entry for each result field.
std::vector<TVariant> TDbTable::Lookup(const std::string& keyFields, const std::vector<TVariant>& values,
                                       const std::string& resultFields) {
  CheckBrowseMode();
  const auto names = SplitFieldNames(keyFields);
  const std::vector<TVariant> keys = KeyValues(names, values);
  std::vector<int32_t> fieldNos;
  for (const auto& n : names) fieldNos.push_back(FManager->InternalGetFieldNo(n, true));
  const auto results = SplitFieldNames(resultFields);
  std::vector<TDbField*> fields;
  for (const auto& name : results) fields.push_back(&FieldByName(name));
  std::vector<TVariant> out(results.size());
  const int32_t pos = FindMatch(fieldNos, keys, 0);
  if (pos < 0) return out;
  // Read through a moved position and put the cursor back afterwards,
  // also when a read fails.
  const int32_t savedPos = FPos, savedSerial = FCurrentSerial;
  FPos = pos;
  try {
    for (size_t i = 0; i < fields.size(); ++i) out[i] = fields[i]->Value();
  } catch (...) {
    FPos = savedPos;
    FCurrentSerial = savedSerial;
    throw;
  }
  FPos = savedPos;
  FCurrentSerial = savedSerial;
  return out;
}

// ---- Whole-table operations ------------------------------------------------------------

void TDbTable::CheckClosedAndFree(const char* operation) {
  DropDataExtension();
  if (Active()) throw Exception(std::string("Error in TDbDataset.") + operation + " - table is opened.");
  Db().CheckStore();
  if (Db().IsReadOnly()) throw EDatabaseError("Error in TDbDataset.%s - database is read only.", {operation});
  if (Db().DatasetCount(TableName) > 0)
    throw Exception(std::string("TDbDataSet.") + operation + " - Table is busy, table " + TableName);
}

std::string TDbTable::BackupName() {
  std::string name = TableName + "_backup";
  // Tries "Orders_backup", then "Orders_backup0", "Orders_backup1" and so on, so a backup left by
  // an earlier run is not overwritten.
  for (int n = 0; Db().FileSystem()->FileExists(name + ".dat"); ++n) name = TableName + "_backup" + IntToStr(n);
  return name;
}

void TDbTable::RenameTable(const std::string& newName) {
  CheckClosedAndFree("InternalRenameTable");
  TDbDataManager manager(Db().FileSystem(), TableName);
  manager.RenameTable(newName);
  // Changed only after the files have their new name; if the rename raises, this object still
  // names the existing table.
  TableName = newName;
}

// Renames the table to a backup, creates the new one under the old name, copies the records and
// deletes the backup. Until that last step the backup is complete, and a failure or cancel puts it
// back.
void TDbTable::RestructureTable(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs) {
  CheckClosedAndFree("InternalRestructureTable");
  if (!Exists()) throw Exception("Error in TDbDataset.InternalRestructureTable - table \"" + TableName + "\" does not exist.");
  const std::string original = TableName;
  const std::string backupName = BackupName();
  {
    // The block ends the manager before the backup is opened through the shared one.
    TDbDataManager manager(Db().FileSystem(), original);
    manager.RenameTable(backupName);
  }
  bool copying = false; // the records are being copied
  // Undoes the work by removing the half-made table and giving the backup its old name. Its own
  // errors are swallowed so that the original one is reported.
  auto restore = [&] {
    try {
      Close();
      if (Db().FileSystem()->FileExists(original + ".dat")) {
        TDbDataManager created(Db().FileSystem(), original);
        created.DeleteTable();
      }
      TDbDataManager manager(Db().FileSystem(), backupName);
      manager.RenameTable(original);
    } catch (...) {
    }
  };
  try {
    // Declared inside the try block on purpose: when a handler below runs, its destructor has
    // already closed it, and the files are free to be renamed back.
    TDbTable backup(Db());
    backup.TableName = backupName;
    backup.Password = Password;
    backup.Open();
    FieldDefs = fieldDefs;
    IndexDefs.Clear();
    // Names starting with "@" belong to automatic indexes, which CreateTable makes by itself.
    for (int i = 0; i < indexDefs.Count(); ++i)
      if (indexDefs[i].Name.empty() || indexDefs[i].Name[0] != '@') {
        TIndexDef& d = IndexDefs.Add(indexDefs[i].Name, indexDefs[i].Fields, indexDefs[i].Options);
        d.CaseInsFields = indexDefs[i].CaseInsFields;
        d.DescFields = indexDefs[i].DescFields;
      }
    BLOBCompression = backup.DataManager()->BlobCompression();
    CreateTable();
    Open();
    // Which new field receives each old one.
    std::vector<TDbField*> targets;
    for (int i = 0; i < backup.FieldCount(); ++i) {
      TDbField& source = backup.Fields(i);
      TDbField* target = FindField(source.FieldName());
      // A field without a namesake goes to the one at the same position if types agree and that
      // one is not itself the namesake of an old field. With Id, Name turned into Id, Title, both
      // text, Name fills Title. An old field that finds no target is dropped.
      if (!target && i < FieldCount() && !backup.FindField(Fields(i).FieldName()) &&
          Fields(i).DataType() == source.DataType())
        target = &Fields(i);
      targets.push_back(target);
    }
    // At least 1, to keep the division in the progress call valid.
    const int32_t total = std::max(backup.RecordCount(), 1);
    int32_t done = 0;
    int32_t lastAutoInc = backup.DataManager()->LastAutoInc();
    copying = true;
    for (backup.First(); !backup.Eof(); backup.Next()) {
      // The exception leads to restore(), so a cancel leaves the old table in place.
      if (Db().DoProgress("restructure", 100.0 * done++ / total)) throw EAbort("cancelled");
      Insert();
      for (int i = 0; i < backup.FieldCount(); ++i) {
        TDbField* target = targets[static_cast<size_t>(i)];
        TDbField& source = backup.Fields(i);
        if (!target) continue;
        if (source.DataType() == ftAutoInc || target->DataType() == ftAutoInc) {
          // An automatic number cannot be assigned, so the next one is preset and the insert then
          // takes it. Copied into an ordinary field, the old number is just a value.
          if (target->DataType() == ftAutoInc) FManager->SetNextAutoIncValue(source.AsInteger());
          else target->SetValue(source.Value());
          continue;
        }
        if (source.DataType() == ftWideString && target->DataType() == ftWideString) {
          // Wide texts keep every unit, which their 8-bit form cannot.
          if (!source.IsNull()) target->SetAsWideString(source.AsWideString());
          continue;
        }
        const TVariant value = source.Value();
        if (!value.IsNull()) target->SetValue(value); // 64-bit integers travel as 64-bit
      }
      // With a hidden serial the bookmark is that serial, so records keep theirs through the
      // restructure.
      if (!FManager->SerialVisible()) FManager->SetNextAutoIncValue(backup.GetBookmark());
      Post();
    }
    // The counter must not fall behind the old table's, or numbers of deleted records would be
    // given out again.
    FManager->SetLastAutoInc(std::max(lastAutoInc, FManager->LastAutoInc()));
    backup.Close();
    // Both tables are closed, so that errors in writing the new one still fall inside the try
    // block and restore the old.
    Close();
  } catch (const EAbort&) {
    restore();
    throw;
  } catch (const Exception& e) {
    restore();
    if (copying)
      throw Exception("Error in TDbDataset.RestructureTable - error while saving data. Restructure aborted. " + e.Message());
    throw Exception("Error in TDbDataset.RestructureTable - " + e.Message());
  }
  // Runs after the try block: the new table is complete by now, and a failure to delete the backup
  // must not bring the old one back.
  TDbDataManager backupFiles(Db().FileSystem(), backupName);
  backupFiles.DeleteTable();
  Db().DoProgress("restructure", 100);
}

// Rebuilds the table from a renamed backup opened in salvage mode, keeping what can be read. True
// means nothing was lost and the backup is gone; false means the log tells what was lost and the
// backup stays. If the new table cannot be set up, the old name is restored and an exception
// raised.
bool TDbTable::RepairTable(std::string& log) {
  log.clear();
  CheckClosedAndFree("InternalRepairTable");
  if (!Exists()) throw Exception("Error in TDbDataset.InternalRepairTable - table \"" + TableName + "\" does not exist.");
  const std::string original = TableName;
  const std::string backupName = BackupName();
  try {
    TDbDataManager manager(Db().FileSystem(), original);
    manager.RenameTable(backupName);
  } catch (const Exception&) {
    throw Exception("Error in TDbDataset.RepairTable - can not rename table.");
  }
  TDbTable backup(Db());
  backup.TableName = backupName;
  backup.Password = Password;
  // Makes Open call SetSalvage, so that the manager may accept damage it would otherwise refuse;
  // OpenRepairs then tells what was done.
  backup.FSalvage = true;
  try {
    backup.Open();
  } catch (const Exception&) {
    TDbDataManager manager(Db().FileSystem(), backupName);
    manager.RenameTable(original);
    throw Exception("Error in TDbDataset.RepairTable - can not open table:" + original);
  }
  TDbDataManager* source = backup.DataManager();
  for (const std::string& note : source->OpenRepairs()) log += note + "\r\n";
  try {
    FieldDefs.Clear();
    for (int32_t i = 0; i < source->FieldCount(); ++i) {
      const TdbFieldHeader& f = source->Field(i);
      // The same width rule as in BuildFields: text loses its terminator, so that CreateTable
      // arrives at the same stored widths again.
      int32_t size = f.Type == ftString ? f.Width - 1 : (f.Type == ftWideString ? f.Width / 2 - 1 : f.Width);
      FieldDefs.Add(f.Name.substr(0, 18), f.Type, size, f.Required);
    }
    if (source->SerialVisible()) FieldDefs.Add(source->SerialName().substr(0, 18), ftAutoInc);
    IndexDefs = IndexDefsOf(*source);
    BLOBCompression = source->BlobCompression();
    if (FKeepAutoIndexes) {
      // Index 0 is the serial index every table has.
      AutoIndexes = false;
      // Set from what the old table has, so that a rebuild of the whole database neither adds
      // automatic indexes nor drops them.
      for (int32_t i = 1; i < source->IndexCount(); ++i)
        AutoIndexes = AutoIndexes || source->Index(i).Name.rfind('@', 0) == 0;
    }
    CreateTable();
    Open();
  } catch (const Exception&) {
    Close();
    backup.Close();
    try {
      if (Exists()) TDbDataManager(Db().FileSystem(), original).DeleteTable();
    } catch (...) {
    }
    TDbDataManager manager(Db().FileSystem(), backupName);
    manager.RenameTable(original);
    throw Exception("Error in TDbDataset.RepairTable - invalid table structure.");
  }
  bool result = true;
  const int32_t n = source->RecordCount();
  int32_t maxAuto = 0;
  // The highest serial in use. Records that need a new one are numbered upwards from here, so they
  // cannot collide with records still to come.
  for (int32_t r = 0; r < n; ++r) maxAuto = std::max(maxAuto, source->Serial(source->RecordPtr(r)));
  std::set<int32_t> used;
  // Records in their natural order: by serial.
  source->BuildIndex(0);
  const std::vector<int32_t> order = source->Index(0).Items;
  for (size_t i = 0; i < order.size(); ++i) {
    // A half-copied table must not replace its backup: progress only.
    Db().DoProgress("repair", 100.0 * static_cast<double>(i) / std::max<size_t>(order.size(), 1));
    const int32_t r = order[i];
    try {
      const uint8_t* record = source->RecordPtr(r);
      Insert();
      // The bytes can be copied as they are because the new table was made from the source's own
      // field list. Each field is then checked below.
      std::memcpy(FEditBuffer.data(), record, static_cast<size_t>(source->RecordSize()));
      for (int32_t f = 0; f < source->FieldCount(); ++f) {
        if (!IsBlobFieldType(source->Field(f).Type)) {
          // Each value is read and written again as any edit would write
          // it: what was left past a text's end goes, and a value that
          // cannot be read becomes null rather than losing the record.
          if (FManager->IsNull(FEditBuffer.data(), f)) continue;
          try {
            const TdbFieldHeader& field = FManager->Field(f);
            if (field.Type == ftWideString) {
              // Through its own units: the 8-bit form cannot hold every one.
              uint8_t* p = FEditBuffer.data() + field.Offset;
              FManager->SetNull(FEditBuffer.data(), f, !PutWideText(p, field.Width, GetWideText(p, field.Width)));
            } else {
              SetBufferValue(*FManager, FEditBuffer.data(), f, GetBufferValue(*FManager, FEditBuffer.data(), f));
            }
          } catch (const Exception&) {
            FManager->SetNull(FEditBuffer.data(), f, true);
          }
          continue;
        }
        std::string value;
        try {
          value = source->ReadBLOBValue(f, r);
        } catch (const Exception& e) {
          // The record is kept without the value; the backup, which still
          // holds its bytes, stays and the log says which value it was.
          value.clear();
          result = false;
          log += "Error in TDbTable.RepairTable - the value of field \"" + source->Field(f).Name +
                 "\" of record #" + IntToStr(static_cast<long long>(i + 1)) + " cannot be read: " + e.Message() +
                 "\r\n";
        }
        // Passed on as a pending value, so that Post stores it together with the record, as in an
        // ordinary edit.
        FEditBlobs[f] = value;
        FManager->SetNull(FEditBuffer.data(), f, value.empty());
      }
      int32_t serial = source->Serial(record);
      // A missing, negative or repeated serial is replaced. With 3, 3 and 5 the second 3 becomes
      // 6.
      if (serial <= 0 || used.count(serial)) serial = ++maxAuto;
      used.insert(serial);
      FManager->SetNextAutoIncValue(serial);
      Post();
    } catch (const Exception&) {
      // The failed record must be dropped here: the next Insert would otherwise try to post it
      // again and fail in its turn.
      Cancel();
      result = false;
      log += "Error in TDbTable.RepairTable - error while saving data. Invalid record #" +
             IntToStr(static_cast<long long>(i + 1)) + "\r\n";
    }
  }
  FManager->SetLastAutoInc(std::max(maxAuto, FManager->LastAutoInc()));
  // The values a lost BLOB map pointed at are still in the backup's ".bdf":
  // the backup stays.
  if (source->BlobMapLost()) result = false;
  backup.Close();
  Close();
  if (result) {
    TDbDataManager(Db().FileSystem(), backupName).DeleteTable();
  } else {
    log += "Errors occured while repairing table. Original table is copied as \"" + backupName + "\"";
  }
  Db().DoProgress("repair", 100);
  return result;
}

// ---- Compaction and repair of a database -----------------------------------------------

bool TDbDatabase::DoProgress(const std::string& process, double percent) {
  bool cancel = false;
  if (OnProgress) OnProgress(process, percent, cancel);
  return cancel;
}

// Repairs the tables one after another and spreads their progress evenly from one percentage to
// another. From 50 to 100 with four tables, the second starts at 62.5.
bool TDbDatabase::RebuildTables(std::string& log, const std::string& process, double from, double to,
                                bool deleteBadTables, bool& cancelled, int& done) {
  bool result = true;
  const std::vector<std::string> names = GetTableNames();
  done = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (DoProgress(process, from + (to - from) * static_cast<double>(i) / static_cast<double>(names.size()))) {
      cancelled = true;
      break;
    }
    // Backups kept by earlier repairs are not rebuilt, or each run would add backups of backups.
    // The test is for "_backup" anywhere in the name.
    if (names[i].find("_backup") != std::string::npos) continue;
    TDbTable table(*this);
    table.TableName = names[i];
    table.FKeepAutoIndexes = true;
    if (OnAskTablePassword) {
      TDbDataManager probe(FFileSystem, names[i]);
      if (probe.IsTableEncrypted()) {
        bool accepted = false;
        // Asks until a password fits or the handler returns false. Giving up on one table cancels
        // the whole run, with the tables before it already rebuilt.
        while (!accepted && OnAskTablePassword(probe, "\"" + names[i] + "\"")) {
          table.Password = probe.Password();
          accepted = probe.AcceptsPassword(table.Password);
        }
        if (!accepted) {
          cancelled = true;
          break;
        }
      }
    }
    std::string tableLog;
    bool repaired = false;
    try {
      repaired = table.RepairTable(tableLog);
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      // A table the repair cannot even open (a file of it lost with the
      // container's directory) keeps its files as they are; the others are
      // still repaired.
      tableLog += e.Message() + "\r\n";
    }
    if (!repaired) {
      result = false;
      log += "Table \"" + names[i] + "\" repaired with errors. Error log:\r\n" + tableLog + "\r\n";
      if (deleteBadTables) {
        // Removes only the table under its own name; a backup that RepairTable kept stays.
        table.DeleteTable();
        log += "Table deleted.\r\n";
      }
    }
    // Counts the tables dealt with, those repaired with errors included; RepairDatabase reports it
    // after a cancel.
    ++done;
  }
  return result;
}

// Turns a failure to open into a message that tells a wrong password from a damaged file. The
// check itself may raise, which counts as not opening.
void TDbDatabase::CheckContainerOpens(const std::string& who, const std::string& gap) const {
  bool opens = false;
  try {
    opens = TESingleFileStore::CheckContainerPassword(FDatabaseFileName, Password);
  } catch (const Exception&) {
  }
  if (opens) return;
  if (Encrypted()) throw Exception(who + " - Invalid password.");
  throw Exception(who + " - " + gap + "PFSHandle = nil.");
}

// Does its work on a copy and swaps it in by renaming at the end, so an error or cancel before
// that leaves the original untouched. It needs disk space for a second file.
bool TDbDatabase::CompactDatabase(std::string& log) {
  log.clear();
  if (FDatabaseFileName.empty()) throw Exception("TDbDatabase.CompactDatabase - DatabaseFileName property is blank.");
  if (Connected()) throw Exception("TDbDatabase.CompactDatabase -  Database is connected.");
  if (StoreInUse(FDatabaseFileName)) throw Exception("TDbDatabase.CompactDatabase - Some datasets are connected.");
  if (DoProgress("compact", 0)) {
    log += "\r\nCompactDatabase cancelled. Original database file left unchanged.";
    return false;
  }
  const std::string original = FDatabaseFileName;
  CheckContainerOpens("TDbDatabase.CompactDatabase", "");
  const std::string copy = original + "_new";
  if (::FileExists(copy)) ::DeleteFile(copy);
  if (!::CopyFile(original, copy, true)) throw Exception("TDbDatabase.CompactDatabase - cannot copy \"" + original + "\".");
  bool cancelled = false;
  bool result = true;
  int done = 0;
  try {
    // Every table is rebuilt in the copy, then the copy's own pages.
    FDatabaseFileName = copy;
    Connect();
    // Connect falls back to reading when another program holds the file, which is of no use for a
    // rebuild.
    if (FReadOnly) throw Exception("TDbDatabase.CompactDatabase - the database is in use by another program.");
    result = RebuildTables(log, "compact", 0, 50, false, cancelled, done);
    if (!cancelled) {
      Disconnect();
      // The container is opened a second time for its own repair, so the database must be
      // disconnected before. The object ends with this block, which frees the file for the
      // renames.
      TESFCPlainFileSystem fs(copy, Password, fsmESFC, false, false, false);
      fs.Store().OnProgress = [this, &cancelled](TESingleFileStore&, bool& cancel, double percent) {
        // The tables took the first half of the progress, the container's pages take the second.
        cancel = cancel || DoProgress("compact", 50 + percent / 2);
        cancelled = cancelled || cancel;
      };
      std::string containerLog;
      fs.Store().Repair(containerLog, false);
      if (fs.Store().LastError() == esfcRepairDamaged) result = false;
      log += containerLog;
    }
    Disconnect();
  } catch (...) {
    try {
      Disconnect();
    } catch (...) {
    }
    FDatabaseFileName = original;
    ::DeleteFile(copy);
    throw;
  }
  FDatabaseFileName = original;
  if (cancelled) {
    ::DeleteFile(copy);
    log += "\r\nCompactDatabase cancelled. Original database file left unchanged.";
    return false;
  }
  // The original stays under a numbered name until the copy has its name,
  // so that a stop between the renames leaves a complete database file that
  // Connect finds again.
  std::string old;
  // Takes the first free of "0", "1" and so on behind the file name. Connect looks for "0" when
  // the database file itself is missing.
  for (int n = 0; old.empty() || ::FileExists(old); ++n) old = original + IntToStr(n);
  if (!::RenameFile(original, old)) {
    ::DeleteFile(copy);
    throw Exception("TDbDatabase.CompactDatabase - cannot rename \"" + original + "\".");
  }
  // The second rename failed, so the original gets its name back and the copy is removed.
  if (!::RenameFile(copy, original)) {
    ::RenameFile(old, original);
    ::DeleteFile(copy);
    throw Exception("TDbDatabase.CompactDatabase - cannot rename \"" + copy + "\".");
  }
  ::DeleteFile(old);
  DoProgress("compact", 100);
  return result;
}

// Repairs the container first, then its tables, directly in the database's own files. Unlike
// CompactDatabase it has no copy to fall back on, so what was done before a cancel or an error
// remains.
bool TDbDatabase::RepairDatabase(std::string& log, bool deleteBadTables) {
  log.clear();
  if (Connected()) throw Exception("TDbDatabase.RepairDatabase -  Database is connected.");
  if (!FDatabaseFileName.empty() && StoreInUse(FDatabaseFileName))
    throw Exception("TDbDatabase.RepairDatabase - Some datasets are connected.");
  bool result = true;
  bool cancelled = DoProgress("repair", 0);
  bool containerDone = false;
  int done = 0;
  // A folder database has no container and goes straight to its tables.
  if (!cancelled && !FDatabaseFileName.empty()) {
    CheckContainerOpens("TDbDatabase.RepairDatabase", " ");
    // Opened for the repair only: a container whose directory lost pages
    // opens no other way, and is just what a repair is for.
    std::unique_ptr<TESingleFileStore> store = TESingleFileStore::OpenForRepair(FDatabaseFileName, Password);
    store->OnProgress = [this, &cancelled](TESingleFileStore&, bool& cancel, double percent) {
      cancel = cancel || DoProgress("repair", percent / 2);
      cancelled = cancelled || cancel;
    };
    std::string containerLog;
    // A repair that finished with damage still rewrote the file, so it counts as done for the
    // message after a cancel, while the result becomes false.
    containerDone = store->Repair(containerLog, deleteBadTables) || store->LastError() == esfcRepairDamaged;
    if (store->LastError() == esfcRepairDamaged) result = false;
    log += containerLog;
  }
  if (!cancelled) {
    try {
      // The call stands before "&& result", so the tables are rebuilt even when the container
      // repair has already made the result false.
      result = RebuildTables(log, "repair", 50, 100, deleteBadTables, cancelled, done) && result;
    } catch (...) {
      Disconnect();
      throw;
    }
    Disconnect();
  }
  DoProgress("repair", 100);
  if (cancelled) {
    // Say what was done before the cancel: nothing is rolled back.
    log += "\r\nRepairDatabase cancelled. ";
    if (!containerDone && done == 0) log += "Nothing was changed.";
    else log += (containerDone ? std::string("The database file was rebuilt; ") : std::string()) +
                IntToStr(done) + " table(s) were repaired before the cancel.";
    return false;
  }
  return result;
}
