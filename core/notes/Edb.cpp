#include "core/notes/Edb.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/notes/EdbStore.h"
#include "core/settings/Globals.h"
#include "core/text/Filters.h"
#include "db/dataset/DbDataManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

const char* const EdbVersion = "1.5";

namespace {

struct TStore {
  std::unique_ptr<TDbDatabase> Database;
  std::vector<std::unique_ptr<TDbTable>> Tables;
  bool Writable = false;
  std::unique_ptr<TNumberVector16> NotedVerses;
  std::unique_ptr<TSortedIntList> Footnotes;
  std::vector<std::pair<std::string, int32_t>> ModuleIds;
  std::vector<std::pair<std::string, int32_t>> Instances;
  std::string Version;
  std::vector<std::string> Repairs; // what opening the tables mended
  std::string KeptBeforeRepair;     // the copy the last repair kept
  bool StandIn = false;             // an empty store in memory in place of the file
};

TStore& Store() {
  static TStore store;
  return store;
}

bool IsAbsolutePath(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

TEdbTableSchema NotesTable(const std::string& name) {
  TEdbTableSchema t{name, {}, {}};
  t.Fields.Add("text", ftMemo);
  t.Fields.Add("vindex", ftInteger);
  t.Fields.Add("id", ftAutoInc);
  t.Fields.Add("format", ftWord);
  t.Indexes.Add("vindex", "vindex", ixUnique);
  t.Indexes.Add("PrimaryKey", "id", ixPrimary);
  return t;
}

std::vector<TEdbTableSchema> MakeSchema() {
  std::vector<TEdbTableSchema> s;
  s.push_back(NotesTable("sn_default"));
  s.push_back(NotesTable("fn_default"));
  {
    TEdbTableSchema t{"vl_default", {}, {}};
    t.Fields.Add("vlid", ftAutoInc, 0, true);
    t.Fields.Add("title", ftWideString, 150, true);
    t.Fields.Add("columns", ftWord);
    t.Fields.Add("comments", ftMemo);
    t.Fields.Add("bibleorder", ftMemo);
    t.Indexes.Add("title", "title", ixUnique);
    t.Indexes.Add("PrimaryKey", "vlid", ixPrimary);
    s.push_back(std::move(t));
  }
  {
    TEdbTableSchema t{"vl_verses_default", {}, {}};
    t.Fields.Add("vlid", ftInteger, 0, true);
    t.Fields.Add("viFrom", ftSmallint);
    t.Fields.Add("viTo", ftSmallint);
    t.Fields.Add("vol", ftSmallint);
    t.Indexes.Add("vlid", "vlid");
    s.push_back(std::move(t));
  }
  {
    TEdbTableSchema t{"sub_default", {}, {}};
    t.Fields.Add("cid", ftAutoInc, 0, true);
    t.Fields.Add("viFrom", ftSmallint);
    t.Fields.Add("viTo", ftSmallint);
    t.Fields.Add("title", ftWideString, 150, true);
    t.Fields.Add("comments", ftMemo);
    t.Fields.Add("type", ftString, 1);
    t.Fields.Add("format", ftWord);
    t.Indexes.Add("title", "title");
    t.Indexes.Add("PrimaryKey", "cid", ixPrimary);
    s.push_back(std::move(t));
  }
  {
    TEdbTableSchema t{"config", {}, {}};
    t.Fields.Add("id", ftAutoInc, 0, true);
    t.Fields.Add("name", ftString, 100, true);
    t.Fields.Add("value", ftWideString, 300); // layout titles as typed
    t.Fields.Add("text", ftMemo);
    t.Indexes.Add("PrimaryKey", "id", ixPrimary);
    s.push_back(std::move(t));
  }
  {
    TEdbTableSchema t{"cat_default", {}, {}};
    t.Fields.Add("id", ftAutoInc, 0, true);
    t.Fields.Add("pid", ftSmallint);
    t.Fields.Add("sid", ftSmallint, 0, true);
    t.Fields.Add("title", ftWideString, 150);
    t.Indexes.Add("pid", "pid");
    t.Indexes.Add("id", "id", ixPrimary);
    s.push_back(std::move(t));
  }
  {
    TEdbTableSchema t{"hl", {}, {}};
    t.Fields.Add("id", ftAutoInc, 0, true);
    t.Fields.Add("volume_id", ftWord, 0, true);
    t.Fields.Add("typ", ftSmallint, 0, true);
    t.Fields.Add("instance_id", ftWord, 0, true);
    t.Fields.Add("verse_idx", ftWord, 0, true);
    t.Fields.Add("pos1", ftWord, 0, true);
    t.Fields.Add("pos2", ftWord, 0, true);
    t.Fields.Add("value", ftString, 20, true);
    t.Indexes.Add("hl_idx", "volume_id;verse_idx");
    s.push_back(std::move(t));
  }
  {
    TEdbTableSchema t{"hl_inst", {}, {}};
    t.Fields.Add("instance_id", ftAutoInc, 0, true);
    t.Fields.Add("descr", ftString, 255, true);
    s.push_back(std::move(t));
  }
  {
    TEdbTableSchema t{"hl_volumes", {}, {}};
    t.Fields.Add("volume_id", ftAutoInc, 0, true);
    t.Fields.Add("descr", ftString, 30, true);
    s.push_back(std::move(t));
  }
  return s;
}

const TEdbTableSchema* SchemaOf(const std::string& name) {
  for (const TEdbTableSchema& t : EdbSchema())
    if (SameText(t.Name, name)) return &t;
  return nullptr;
}

// The store's tables go without the engine's automatic indexes: every row
// it looks for is found through its declared indexes or a Locate, so an
// index per field would only be kept up to date on every change and stored
// in every ".idx" for nothing, and files made before never had them.
void WithoutAutoIndexes(TDbTable& table) { table.AutoIndexes = false; }

bool CreateMissingTable(TDbDatabase& db, const TEdbTableSchema& schema) {
  TDbTable table(db);
  table.TableName = schema.Name;
  WithoutAutoIndexes(table);
  if (table.Exists()) return false;
  table.FieldDefs = schema.Fields;
  table.IndexDefs = schema.Indexes;
  table.CreateTable();
  if (SameText(schema.Name, "config")) {
    table.Open();
    table.Insert();
    table.FieldByName("name").SetAsString("version");
    table.FieldByName("value").SetAsString(EdbVersion);
    table.Post();
    table.FlushBuffers();
    table.Close();
  }
  return true;
}

// The store finds its indexes by name: one an index file lost is made
// again from the store's own definitions.
void RestoreMissingIndexes(TDbTable& table, std::vector<std::string>& repairs) {
  const TEdbTableSchema* schema = SchemaOf(table.TableName);
  if (!schema) return;
  for (int i = 0; i < schema->Indexes.Count(); ++i) {
    const TIndexDef& def = schema->Indexes[i];
    if (table.DataManager()->FindIndex(def.Name) >= 0) continue;
    try {
      table.AddIndex(def.Name, def.Fields, def.Options, def.DescFields, def.CaseInsFields);
      repairs.push_back(table.TableName + ": index \"" + def.Name + "\" made again");
    } catch (const Exception& e) {
      repairs.push_back(table.TableName + ": index \"" + def.Name + "\" could not be made again: " + e.Message());
    }
  }
}

void ReadIdList(TDbTable* table, std::vector<std::pair<std::string, int32_t>>& list) {
  list.clear();
  if (!table) return;
  table->First();
  while (!table->Eof()) {
    list.emplace_back(table->FieldByName("descr").AsString(), table->FieldByName("volume_id").AsInteger());
    table->Next();
  }
}

// The definitions of an open table as they stand, for a restructure; the
// indexes are the store's own, which no upgrade changes.
TFieldDefs CurrentFieldDefs(TDbTable& table) {
  TFieldDefs defs;
  for (int i = 0; i < table.FieldCount(); ++i) {
    TDbField& f = table.Fields(i);
    defs.Add(f.FieldName(), f.DataType(), f.Size(), f.Required());
  }
  return defs;
}

TIndexDefs StoreIndexDefs(const std::string& tableName) {
  const TEdbTableSchema* schema = SchemaOf(tableName);
  return schema ? schema->Indexes : TIndexDefs();
}

// Old notes kept line breaks as "<br>" in text; they become CR LF, and the
// format records whether what is left is still HTML.
void ConvertOldNotes(const std::string& tableName, const std::string& textField) {
  TDbTable* table = TDbIO::TableByName(tableName);
  if (!table) return;
  TFieldDefs fields = CurrentFieldDefs(*table);
  table->Close();
  if (fields.IndexOf("format") < 0) fields.Add("format", ftWord);
  table->RestructureTable(fields, StoreIndexDefs(tableName));
  table->Open();
  table->First();
  while (!table->Eof()) {
    table->Edit();
    TDbField& text = table->FieldByName(textField);
    const std::string converted = StringReplace(text.AsString(), "<br>", "\r\n", rfReplaceAll | rfIgnoreCase);
    text.SetAsString(converted);
    table->FieldByName("format").SetAsInteger(Filters::IsHtml(converted) ? 4 : 3);
    table->Post();
    table->Next();
  }
  table->FlushBuffers();
}

void UpgradeConfig(TDbTable& config) {
  TFieldDefs fields = CurrentFieldDefs(config);
  config.Close();
  if (fields.IndexOf("value") < 0) fields = TFieldDefs();
  try {
    TFieldDefs widened = fields;
    const int i = widened.IndexOf("value");
    if (i >= 0) {
      widened[i].Size = 300;
      config.RestructureTable(widened, StoreIndexDefs("config"));
      fields = widened;
    }
  } catch (const Exception&) {
    // A table the engine cannot restructure keeps its old width.
  }
  try {
    if (fields.Count() > 0 && fields.IndexOf("text") < 0) {
      TFieldDefs withText = fields;
      withText.Add("text", ftMemo);
      config.RestructureTable(withText, StoreIndexDefs("config"));
    }
  } catch (const Exception&) {
    // As above: the store works without the text field.
  }
  config.Open();
}

// The field of a table that holds names the user types: the titles of
// subjects, categories and verse lists, and config's values, which hold the
// layouts' titles. None for other tables.
const char* TitleField(const std::string& tableName) {
  auto starts = [&](const char* prefix) { return tableName.compare(0, std::strlen(prefix), prefix) == 0; };
  if ((starts("sub_") || starts("cat_") || starts("vl_")) && !starts("vl_verses_")) return "title";
  return SameText(tableName, "config") ? "value" : nullptr;
}

// Titles the system code page kept (files before 1.5; layout titles until
// later) become UTF-16, each character as that code page gave it, so that
// names typed from now on keep every script. The field's type in the table
// tells a file already done.
void WidenTitles(TDbTable& table, std::vector<std::string>& repairs) {
  const char* name = TitleField(table.TableName);
  TDbField* title = name ? table.FindField(name) : nullptr;
  if (!title || title->DataType() != ftString) return;
  TFieldDefs fields = CurrentFieldDefs(table);
  const int i = fields.IndexOf(name);
  fields[i].DataType = ftWideString;
  table.Close();
  try {
    table.RestructureTable(fields, StoreIndexDefs(table.TableName));
  } catch (const Exception& e) {
    // The table keeps its 8-bit titles and still works; the user is told.
    repairs.push_back(table.TableName + ": titles could not be widened: " + e.Message());
  }
  table.Open();
}

// Keeps a copy of the file as it is, under the name that says so; false
// when the copy could not be made whole.
bool KeepBeforeRepair(const std::string& fileName, std::string& kept) {
  kept = TDbIO::BeforeRepairName(fileName);
  if (CopyFile(fileName, kept, true) && FileSize(kept) == FileSize(fileName)) return true;
  DeleteFile(kept);
  kept.clear();
  return false;
}

// A table the repair could not mend (a file of it lost) would stop every
// later open: its files step aside under a backup name, kept for the user's
// data and passed by as notes, and the table starts again empty.
void SetAsideUnopenableTables(TDbDatabase& db, std::string& log) {
  for (const std::string& name : db.GetTableNames()) {
    if (name.find("_backup") != std::string::npos) continue;
    try {
      TDbTable probe(db);
      probe.TableName = name;
      WithoutAutoIndexes(probe);
      probe.Open();
      probe.Close();
    } catch (const Exception& e) {
      std::string backup = name + "_backup";
      for (int n = 1; db.TableExists(backup); ++n) backup = name + "_backup" + std::to_string(n);
      TDbDataManager(db.FileSystem(), name).RenameTable(backup);
      log += "Table \"" + name + "\" could not be opened (" + e.Message() + "); its files are kept as \"" + backup +
             "\" and it starts empty.\r\n";
    }
  }
}

// Connects, or when the file is damaged beyond opening, repairs it if the
// user agrees, a copy of it as it was kept beside it first. A repair that
// cannot be made leaves the copy and, if the user agrees, a new empty store
// in the file's place. False when the file can be neither opened nor made:
// the caller goes on without it.
bool ConnectOrRepair(TDbDatabase& db, const std::string& fileName, std::string& kept) {
  std::string reason;
  try {
    db.Connect();
    return true;
  } catch (const Exception& e) {
    // A file that cannot even be read (another program holds it, a folder
    // at its name) is no case for a repair.
    const TFileHandle probe = FileOpen(fileName, fmOpenRead | fmShareDenyNone);
    if (probe == INVALID_FILE) {
      ReportFileProblem(fileName, "rc_msg_notes_unopenable", FileProblemReason(fileName, e.Message()));
      return false;
    }
    FileClose(probe);
    reason = e.Message();
  }
  const TDbIO::TDamagedFileHooks& hooks = TDbIO::DamagedFileHooks();
  const std::string damaged = Format(LangMessage("rc_msg_notes_damaged"), {fileName}) + "\r\n\r\n" + reason;
  if (!hooks.AskRepair) throw EDatabaseError(damaged);
  // The reader's own answer to a question that said the program then ends:
  // the program ends, and no failure of it is reported.
  if (!hooks.AskRepair(fileName, reason)) throw EAbort(damaged);
  if (!KeepBeforeRepair(fileName, kept)) {
    ReportFileProblem(fileName, "rc_msg_notes_not_kept", FileProblemReason(TDbIO::BeforeRepairName(fileName), ""));
    return false;
  }
  std::string log;
  try {
    db.RepairDatabase(log, false);
    db.Connect();
  } catch (const Exception& e) {
    db.Disconnect();
    const std::string failed = Format(LangMessage("rc_msg_notes_repair_failed"), {fileName}) + "\r\n" +
                               Format(LangMessage("rc_msg_notes_kept_as"), {kept}) + "\r\n\r\n" + e.Message();
    if (!hooks.AskStartEmpty) throw EDatabaseError(failed);
    if (!hooks.AskStartEmpty(fileName, kept, e.Message())) throw EAbort(failed);
    // The copy holds the file as it was; what the failed repair left is
    // replaced by an empty store.
    db.CreateDatabase();
    db.Connect();
    return true;
  }
  SetAsideUnopenableTables(db, log);
  if (hooks.TellRepaired) hooks.TellRepaired(fileName, log);
  return true;
}

// The notes file could be neither opened nor made: an empty store in memory
// with the store's tables, taking no changes, as a read-only file does.
void OpenStandIn(TStore& s) {
  s.Database = std::make_unique<TDbDatabase>();
  s.Database->SetDatabaseName("user-stand-in");
  s.Database->SetInMemory(true);
  s.Database->Connect();
  for (const TEdbTableSchema& schema : EdbSchema()) CreateMissingTable(*s.Database, schema);
  s.StandIn = true;
}

} // namespace

TDbIO::TDamagedFileHooks& TDbIO::DamagedFileHooks() {
  static TDamagedFileHooks hooks;
  return hooks;
}

const std::string& TDbIO::KeptBeforeRepair() { return Store().KeptBeforeRepair; }
bool TDbIO::IsStandIn() { return Store().StandIn; }

std::string TDbIO::BeforeRepairName(const std::string& file) {
  const std::string ext = ExtractFileExt(file);
  const std::string stem = file.substr(0, file.size() - ext.size());
  std::string name = stem + " (before repair)" + ext;
  for (int n = 2; FileExists(name) || DirectoryExists(name); ++n)
    name = stem + " (before repair " + std::to_string(n) + ")" + ext;
  return name;
}

std::string UserDatabasePath(const std::string& name) {
  if (name.empty() || IsAbsolutePath(name)) return name;
  return ExpandFileName(IncludeTrailingPathDelimiter(ExeDir()) + name);
}

std::string FindUserDatabaseFile() {
  const std::string paths = ConfigReadString("user.file.paths", "general", "user.edb");
  size_t start = 0;
  while (start <= paths.size()) {
    size_t end = paths.find(';', start);
    if (end == std::string::npos) end = paths.size();
    const std::string piece = Trim(std::string_view(paths).substr(start, end - start));
    if (!piece.empty()) {
      const std::string full = UserDatabasePath(piece);
      if (FileExists(full)) return full;
    }
    start = end + 1;
  }
  return UserDatabasePath("user.edb");
}

double StrToFloatDot(const std::string& text) { return StrToFloat(text); }

const std::vector<TEdbTableSchema>& EdbSchema() {
  static const std::vector<TEdbTableSchema> schema = MakeSchema();
  return schema;
}

void TDbIO::OpenDatabase(const std::string& fileName) {
  FreeDatabase();
  TStore& s = Store();
  s.KeptBeforeRepair.clear();
  s.Database = std::make_unique<TDbDatabase>();
  s.Database->SetDatabaseFileName(fileName);
  s.Database->SetDatabaseName("user");
  bool opened = true;
  if (!s.Database->Exists()) {
    try {
      s.Database->CreateDatabase();
    } catch (const Exception& e) {
      ReportFileProblem(fileName, "rc_msg_notes_unopenable", FileProblemReason(fileName, e.Message()));
      opened = false;
    }
  }
  if (opened) opened = ConnectOrRepair(*s.Database, fileName, s.KeptBeforeRepair);
  if (!opened) OpenStandIn(s);
  // A reader cannot add tables; it works with those the file has.
  if (!s.Database->IsReadOnly() && !s.StandIn) {
    for (const TEdbTableSchema& schema : EdbSchema()) CreateMissingTable(*s.Database, schema);
  }

  s.Writable = !s.Database->IsReadOnly() && !s.StandIn;
  s.Repairs.clear();
  for (const std::string& name : s.Database->GetTableNames()) {
    // A repair keeps a table's old files under its name with "_backup"
    // (as compaction and repair themselves do, they are passed by): kept
    // for the user's data, never opened as notes, however damaged.
    if (name.find("_backup") != std::string::npos) continue;
    auto table = std::make_unique<TDbTable>(*s.Database);
    table->TableName = name;
    WithoutAutoIndexes(*table); // as created, also when an upgrade restructures it
    table->Open();
    if (s.Writable) s.Writable = table->CanModify();
    for (const std::string& note : table->OpenRepairs()) s.Repairs.push_back(note);
    if (table->CanModify()) RestoreMissingIndexes(*table, s.Repairs);
    s.Tables.push_back(std::move(table));
  }

  // Saves of several rows keep their crash-safe record in "config"'s
  // "text" field, which files before 1.4 lack until upgraded: it is added
  // now rather than leaving such saves to fail.
  if (TDbTable* config = TableByName("config"); config && s.Writable && !config->FindField("text"))
    UpgradeConfig(*config);
  if (s.Writable)
    for (auto& table : s.Tables) WidenTitles(*table, s.Repairs);

  std::vector<int16_t> noted;
  if (TDbTable* sn = TableByName("sn_default")) {
    for (sn->First(); !sn->Eof(); sn->Next()) noted.push_back(static_cast<int16_t>(sn->FieldByName("vindex").AsInteger()));
  }
  s.NotedVerses = std::make_unique<TNumberVector16>(static_cast<int32_t>(noted.size()));
  for (size_t i = 0; i < noted.size(); ++i) s.NotedVerses->Set(static_cast<int32_t>(i), noted[i]);
  s.NotedVerses->Sort();

  s.Footnotes = std::make_unique<TSortedIntList>();
  if (TDbTable* fn = TableByName("fn_default")) {
    for (fn->First(); !fn->Eof(); fn->Next()) s.Footnotes->Add(fn->FieldByName("vindex").AsInteger());
  }

  ReadIdList(TableByName("hl_volumes"), s.ModuleIds);
  if (TDbTable* inst = TableByName("hl_inst")) {
    s.Instances.clear();
    for (inst->First(); !inst->Eof(); inst->Next())
      s.Instances.emplace_back(inst->FieldByName("descr").AsString(), inst->FieldByName("instance_id").AsInteger());
  }
  if (s.Writable) FinishInterruptedSaves();
  edb::InstallSources();
}

bool TDbIO::UpgradeDatabase() {
  TStore& s = Store();
  if (!s.Database || !s.Writable) return false;
  TDbTable* config = TableByName("config");
  if (!config) return false;
  bool result = false;
  s.Version = "0.99";
  if (config->Locate("name", {TVariant("version")})) s.Version = config->FieldByName("value").AsString();
  if (SameText(s.Version, "0.99")) {
    result = true;
    ConvertOldNotes("sn_default", "text");
    ConvertOldNotes("fn_default", "text");
    ConvertOldNotes("sub_default", "comments");
  }
  if (StrToFloatDot(s.Version) <= 1.3) UpgradeConfig(*config);
  if (s.Version != EdbVersion) {
    if (config->Locate("name", {TVariant("version")})) {
      config->Edit();
    } else {
      config->Insert();
      config->FieldByName("name").SetAsString("version");
    }
    config->FieldByName("value").SetAsString(EdbVersion);
    config->Post();
    config->FlushBuffers();
  }
  return result;
}

void TDbIO::RepairAndCompact() {
  TStore& s = Store();
  if (!s.Database || !s.Writable) return;
  std::string log;
  s.Database->Disconnect();
  s.Database->RepairDatabase(log, false);
  s.Database->Disconnect();
  s.Database->CompactDatabase(log);
  s.Database->Connect();
  for (auto& table : s.Tables) table->Open();
}

void TDbIO::CloseDatabase() {
  TStore& s = Store();
  for (auto& table : s.Tables) table->Close();
  if (s.Database) s.Database->Disconnect();
}

void TDbIO::FreeDatabase() {
  edb::RemoveSources();
  TStore& s = Store();
  for (auto& table : s.Tables) table->Close();
  s.Tables.clear();
  if (s.Database) s.Database->Disconnect();
  s.Database.reset();
  s.NotedVerses.reset();
  s.Footnotes.reset();
  s.ModuleIds.clear();
  s.Instances.clear();
  s.Repairs.clear();
  s.Writable = false;
  s.StandIn = false;
}

bool TDbIO::IsReadOnly() { return !Store().Writable; }
const std::vector<std::string>& TDbIO::OpenRepairs() { return Store().Repairs; }

TDbTable* TDbIO::TableByName(const std::string& name) {
  for (auto& table : Store().Tables)
    if (SameText(table->TableName, name)) return table.get();
  return nullptr;
}

TDbDatabase* TDbIO::Database() { return Store().Database.get(); }
std::string TDbIO::FileName() { return Store().Database ? Store().Database->DatabaseFileName() : std::string(); }
TNumberVector16* TDbIO::NotedVerses() { return Store().NotedVerses.get(); }
TSortedIntList* TDbIO::Footnotes() { return Store().Footnotes.get(); }
std::vector<std::pair<std::string, int32_t>>& TDbIO::ModuleIds() { return Store().ModuleIds; }
const std::string& TDbIO::Version() { return Store().Version; }
