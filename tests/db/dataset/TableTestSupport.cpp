/*
 * Builds databases, tables and bytes for the table tests by way of the engine's own calls.
 * FolderDb ties a database to a temporary folder; Reopen replaces the database while the folder
 * and its files stay, so a test can see what reached the disk. CreateNotesTables walks the list
 * from NotesSchema and creates a table from each entry, while MakeNumbers makes one small table
 * for tests that need rows and indexes. Pattern gives repeatable bytes to store, and RaisedText
 * turns an exception into text that can be compared.
 */
#include "TableTestSupport.h"

#include "platform/rtl/Exceptions.h"

namespace tabletest {

void FolderDb::Reopen() {
  // The old database is destroyed before the new one is built, so the two never exist side by side
  // on one folder. References to *Db taken before the call dangle after it, so tables built on the
  // old database must be gone by then.
  Db.reset();
  Db = std::make_unique<TDbDatabase>();
  Db->SetDirectory(Dir.Path());
  Db->Connect();
}

std::string FolderDb::Bytes(const std::string& name) const { return testsupport::ReadFileBytes(Dir.File(name)); }

void FolderDb::Put(const std::string& name, const std::string& bytes) const {
  testsupport::WriteFileBytes(Dir.File(name), bytes);
}

void MakeNumbers(TDbDatabase& db, const std::string& name, TCompressionLevel compression) {
  TDbTable t(db);
  t.TableName = name;
  t.FieldDefs.Add("id", ftAutoInc);
  t.FieldDefs.Add("n", ftInteger);
  t.FieldDefs.Add("s", ftString, 20);
  t.FieldDefs.Add("memo", ftMemo);
  t.IndexDefs.Add("n", "n", ixUnique);
  t.IndexDefs.Add("s", "s", 0);
  // Set before CreateTable, like the definitions above. The table object dies on return, so
  // callers open the table by name through an object of their own.
  t.BLOBCompression = compression;
  t.CreateTable();
}

std::string RaisedText(const std::function<void()>& f) {
  // Only Exception and what derives from it becomes text; anything else f throws passes on to the
  // caller.
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "<no exception>";
}

std::vector<TableSchema> NotesSchema() {
  std::vector<TableSchema> all;
  // Two tables share one layout and differ in name alone.
  for (const char* name : {"sn_default", "fn_default"}) {
    TableSchema t{name, {}, {}};
    t.Fields.Add("text", ftMemo);
    t.Fields.Add("vindex", ftInteger);
    t.Fields.Add("id", ftAutoInc);
    t.Fields.Add("format", ftWord);
    t.Indexes.Add("vindex", "vindex", ixUnique);
    t.Indexes.Add("PrimaryKey", "id", ixPrimary);
    all.push_back(t);
  }
  {
    TableSchema t{"vl_default", {}, {}};
    t.Fields.Add("vlid", ftAutoInc, 0, true);
    t.Fields.Add("title", ftString, 150, true);
    t.Fields.Add("columns", ftWord);
    t.Fields.Add("comments", ftMemo);
    t.Fields.Add("bibleorder", ftMemo);
    t.Indexes.Add("title", "title", ixUnique);
    t.Indexes.Add("PrimaryKey", "vlid", ixPrimary);
    all.push_back(t);
  }
  {
    TableSchema t{"vl_verses_default", {}, {}};
    t.Fields.Add("vlid", ftInteger, 0, true);
    t.Fields.Add("viFrom", ftSmallint);
    t.Fields.Add("viTo", ftSmallint);
    t.Fields.Add("vol", ftSmallint);
    // Not unique, so several rows can carry one vlid; in vl_default the field of that name is
    // auto-increment with a primary index.
    t.Indexes.Add("vlid", "vlid", 0);
    all.push_back(t);
  }
  {
    TableSchema t{"sub_default", {}, {}};
    t.Fields.Add("cid", ftAutoInc, 0, true);
    t.Fields.Add("viFrom", ftSmallint);
    t.Fields.Add("viTo", ftSmallint);
    t.Fields.Add("title", ftString, 150, true);
    t.Fields.Add("comments", ftMemo);
    t.Fields.Add("type", ftString, 1);
    t.Fields.Add("format", ftWord);
    t.Indexes.Add("title", "title", 0);
    t.Indexes.Add("PrimaryKey", "cid", ixPrimary);
    all.push_back(t);
  }
  {
    TableSchema t{"config", {}, {}};
    t.Fields.Add("id", ftAutoInc, 0, true);
    t.Fields.Add("name", ftString, 100, true);
    t.Fields.Add("value", ftString, 300);
    t.Fields.Add("text", ftMemo);
    t.Indexes.Add("PrimaryKey", "id", ixPrimary);
    all.push_back(t);
  }
  {
    TableSchema t{"cat_default", {}, {}};
    t.Fields.Add("id", ftAutoInc, 0, true);
    t.Fields.Add("pid", ftSmallint);
    t.Fields.Add("sid", ftSmallint, 0, true);
    t.Fields.Add("title", ftString, 150);
    t.Indexes.Add("pid", "pid", 0);
    // The primary index is called "id" here and "PrimaryKey" in the tables above, which matters to
    // code that picks an index by name.
    t.Indexes.Add("id", "id", ixPrimary);
    all.push_back(t);
  }
  {
    TableSchema t{"hl", {}, {}};
    t.Fields.Add("id", ftAutoInc, 0, true);
    // The loops add fields in table order: id, volume_id, typ, instance_id, verse_idx, pos1, pos2,
    // value. Moving typ into a list would change the record layout.
    for (const char* f : {"volume_id"}) t.Fields.Add(f, ftWord, 0, true);
    t.Fields.Add("typ", ftSmallint, 0, true);
    for (const char* f : {"instance_id", "verse_idx", "pos1", "pos2"}) t.Fields.Add(f, ftWord, 0, true);
    t.Fields.Add("value", ftString, 20, true);
    t.Indexes.Add("hl_idx", "volume_id;verse_idx", 0);
    all.push_back(t);
  }
  {
    TableSchema t{"hl_inst", {}, {}};
    t.Fields.Add("instance_id", ftAutoInc, 0, true);
    t.Fields.Add("descr", ftString, 255, true);
    all.push_back(t);
  }
  {
    TableSchema t{"hl_volumes", {}, {}};
    t.Fields.Add("volume_id", ftAutoInc, 0, true);
    t.Fields.Add("descr", ftString, 30, true);
    all.push_back(t);
  }
  return all;
}

void CreateNotesTables(TDbDatabase& db) {
  for (const TableSchema& s : NotesSchema()) {
    TDbTable t(db);
    t.TableName = s.Name;
    t.FieldDefs = s.Fields;
    t.IndexDefs = s.Indexes;
    t.CreateTable();
  }
}

std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  // Unsigned arithmetic wraps, so any seed works. Seed 0 starts x at 1; the first step gives
  // 1103527590, and bits 16 to 23 of that make the first byte 0xC6.
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after very few steps (the lowest just alternates),
    // so the byte is taken from higher up.
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

} // namespace tabletest
