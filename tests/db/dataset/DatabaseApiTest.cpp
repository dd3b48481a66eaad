// The database's store questions and creation, the table name's extension,
// the version text, the current index set again, and the error events of
// Post, Edit and Delete.
#include <gtest/gtest.h>

#include <functional>

#include "TableTestSupport.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"

namespace {

using tabletest::RaisedText;

// Opening t connects the database, and the connection stays after t goes out of scope; the first
// test relies on this when it expects Connected to be true after the call.
void MakeNumbers(TDbDatabase& db, const std::string& name) {
  TDbTable t(db);
  t.TableName = name;
  t.FieldDefs.Add("id", ftAutoInc);
  t.FieldDefs.Add("n", ftInteger);
  // The unique index does two jobs: it gives the range test an order to cut, and it turns a second
  // row with n = 1 into a key violation in the error event test.
  t.IndexDefs.Add("n", "n", ixUnique);
  t.CreateTable();
  t.Open();
  for (int i = 1; i <= 5; ++i) {
    t.Append();
    t.FieldByName("n").SetAsInteger(i);
    t.Post();
  }
}

} // namespace

// The steps build on each other: first no name, then a name in a folder that is absent, then a
// good name, and last a connected database. Each refusal is checked before the state that would
// lift it is set up.
TEST(DatabaseApi, CreateDatabaseExistsAndTableExists) {
  testsupport::TempDir dir;
  TDbDatabase db;
  EXPECT_EQ(RaisedText([&] { db.CreateDatabase(); }), "DatabaseFileName property is blank.");
  db.SetDatabaseFileName(dir.File("missing\\x.edb"));
  EXPECT_FALSE(db.Exists());
  const std::string error = RaisedText([&] { db.CreateDatabase(); });
  // A result of 0 from rfind with position 0 means the text begins with these words. The rest
  // holds the path and the reason, so only a part of it is looked for.
  EXPECT_EQ(error.rfind("TDbDatabaseManager.CreateDatabase - Cannot create database file \"", 0), 0u) << error;
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;

  db.SetDatabaseFileName(dir.File("x.edb"));
  EXPECT_FALSE(db.Exists());
  db.CreateDatabase();
  EXPECT_TRUE(db.Exists());
  EXPECT_TRUE(FileExists(dir.File("x.edb")));
  // Creating the file does not connect the database; that is left to the first table or to
  // Connect.
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(db.TableExists("t"));
  EXPECT_FALSE(db.Connected()); // left as found
  MakeNumbers(db, "t");
  EXPECT_TRUE(db.Connected());
  EXPECT_TRUE(db.TableExists("t"));
  EXPECT_TRUE(db.Connected());
  // This refusal needs the connection that MakeNumbers left behind, so it must come before
  // Disconnect.
  EXPECT_EQ(RaisedText([&] { db.CreateDatabase(); }), "CreateDatabase error. Database is connected.");
  db.Disconnect();
  // TableExists works on a closed database and leaves it closed, so the same question can be asked
  // before and after a connection without changing it.
  EXPECT_TRUE(db.TableExists("t"));
  EXPECT_FALSE(db.Connected());
  // A new container replaces the old one, empty.
  db.CreateDatabase();
  // The table was there a moment ago, so its absence shows that creating over an existing file
  // starts afresh rather than keeping the content.
  EXPECT_FALSE(db.TableExists("t"));
}

TEST(DatabaseApi, TableNamesVersionAndTheCurrentIndexAgain) {
  tabletest::FolderDb f;
  TDbDatabase& db = *f.Db;
  MakeNumbers(db, "notes.dat"); // the extension is the data file's, not part of the name
  EXPECT_TRUE(FileExists(f.Dir.File("notes.dat")));
  EXPECT_FALSE(FileExists(f.Dir.File("notes.dat.dat")));
  TDbTable t(db);
  // The name is given in other letters and with the extension. The table is still found, and
  // reading TableName back gives the letters as typed with the extension cut off.
  t.TableName = "Notes.DAT";
  EXPECT_TRUE(t.Exists());
  EXPECT_EQ(t.TableName, "Notes");
  EXPECT_EQ(TDbTable::CurrentVersion(), "4.20 ");

  // A range works on the current index, so the index is chosen before the range is set.
  t.SetIndexName("n");
  t.Open();
  // Both ends belong to the range: of the values 1 to 5 it keeps 2 and 3, hence two records.
  t.SetRange({TVariant(2)}, {TVariant(3)});
  EXPECT_EQ(t.RecordCount(), 2);
  t.SetIndexName("N"); // the current index in other letters: the range stays
  EXPECT_EQ(t.RecordCount(), 2);
  // An empty name goes back to the order without an index. The range belonged to the index and
  // goes with it, so all five rows count again.
  t.SetIndexName("");
  EXPECT_EQ(t.RecordCount(), 5);
}

TEST(DatabaseApi, ErrorEventsChooseFailAbortOrRetry) {
  tabletest::FolderDb f;
  TDbDatabase& db = *f.Db;
  MakeNumbers(db, "t");
  TDbTable t(db);
  t.TableName = "t";
  t.Open();
  std::vector<std::string> told;
  // The handler holds this variable by reference, so each pass of the loop below changes its
  // answer without setting the event again.
  TDataAction action = daFail;
  // The handler receives daFail as the preset answer and replaces it. Post then raises the
  // database error, raises EAbort, or tries the record again, according to what is left in the
  // argument.
  t.OnPostError = [&](TDbTable& table, const Exception& e, TDataAction& a) {
    // The expected text is exactly 40 characters long, so the cut keeps it whole and drops
    // whatever details follow it.
    told.push_back(e.Message().substr(0, 40));
    EXPECT_EQ(a, daFail);
    a = action;
    // A retry after mending the cause succeeds.
    if (action == daRetry) table.FieldByName("n").SetAsInteger(99);
  };
  for (TDataAction a : {daFail, daAbort, daRetry}) {
    action = a;
    t.Append();
    // MakeNumbers already stored n = 1 under the unique index, so this Post must fail at first in
    // every pass.
    t.FieldByName("n").SetAsInteger(1); // a key violation
    if (a == daFail) {
      EXPECT_THROW(t.Post(), EDatabaseError);
    } else if (a == daAbort) {
      EXPECT_THROW(t.Post(), EAbort);
    } else {
      EXPECT_NO_THROW(t.Post());
    }
    // A Post that fails or is aborted leaves the record in insert state, so the caller could still
    // correct it. Only the retry, with n changed to 99, reaches browse state.
    EXPECT_EQ(t.State(), a == daRetry ? dsBrowse : dsInsert);
    // This drops the record still being inserted after daFail and daAbort, so that the next pass
    // can append a new one.
    t.Cancel();
  }
  // Three passes give three entries. The retry adds none of its own, because its second attempt
  // with 99 breaks no key.
  EXPECT_EQ(told, std::vector<std::string>(3, "TDbDataSet.InternalPost - key violation."));
  // Five rows from MakeNumbers and the one saved by the retry make six; the failed and the aborted
  // record left nothing.
  EXPECT_EQ(t.RecordCount(), 6);

  // Edit and Delete on a table opened read only.
  TDbTable r(db);
  r.TableName = "t";
  r.ReadOnly = true;
  r.Open();
  int edits = 0, deletes = 0;
  // The answer daAbort turns the refusal of Edit into EAbort, which shows that the event was asked
  // before anything was raised.
  r.OnEditError = [&](TDbTable&, const Exception&, TDataAction& a) {
    ++edits;
    a = daAbort;
  };
  r.OnDeleteError = [&](TDbTable&, const Exception&, TDataAction&) { ++deletes; };
  EXPECT_THROW(r.Edit(), EAbort);
  EXPECT_EQ(edits, 1);
  // The read-only text of Delete is a plain error, which the event does not see.
  EXPECT_THROW(r.Delete(), Exception);
  EXPECT_EQ(deletes, 0);
  EXPECT_EQ(r.RecordCount(), 6);
}

// The table files are shared by datasets with different wishes: one opened read only does not keep
// a later one from writing, and the later one does not lift the refusal of the first. The second
// half follows the memo file as it grows, is emptied and is used again.
TEST(DatabaseApi, AWritingDatasetOpensAReadOnlyTableForWritingAndEmptyBlobDataIsCut) {
  tabletest::FolderDb f;
  TDbDatabase& db = *f.Db;
  {
    TDbTable t(db);
    t.TableName = "m";
    t.FieldDefs.Add("n", ftInteger);
    t.FieldDefs.Add("memo", ftMemo);
    t.CreateTable();
  }
  TDbTable reader(db);
  reader.TableName = "m";
  reader.ReadOnly = true;
  reader.Open();
  EXPECT_FALSE(reader.CanModify());
  TDbTable writer(db);
  writer.TableName = "m";
  writer.Open();
  EXPECT_TRUE(writer.CanModify());
  EXPECT_FALSE(reader.CanModify()); // it asked to read only
  // Three memos of 3000 characters make 9000 bytes of text, which is the bound for the size of the
  // memo file below.
  for (int i = 0; i < 3; ++i) writer.InsertRecord({TVariant(i), TVariant(std::string(3000, 'x'))});
  // The reader has its own view of the table, so the writer flushes first and the reader refreshes
  // after it before the rows are counted.
  writer.FlushBuffers();
  reader.Refresh();
  EXPECT_EQ(reader.RecordCount(), 3);
  reader.Close();
  writer.Close();
  EXPECT_GT(testsupport::ReadFileBytes(f.Dir.File("m.bdf")).size(), 9000u);
  // The loop that follows needs no Next, since Delete leaves the cursor on the following record
  // until the end is reached.
  writer.Open();
  while (!writer.Eof()) writer.Delete();
  writer.Close();
  EXPECT_EQ(testsupport::ReadFileBytes(f.Dir.File("m.bdf")).size(), 0u);
  writer.Open();
  // The memo file was cut to nothing, so this shows that it can take new data. Closing and opening
  // again before the check makes the value come back from the stored table.
  writer.InsertRecord({TVariant(7), TVariant(std::string("again"))});
  writer.Close();
  writer.Open();
  EXPECT_EQ(writer.FieldByName("memo").AsString(), "again");
}

TEST(DatabaseApi, RefreshTellsTheDataLinksAndDeleteOnNothingSaysSo) {
  tabletest::FolderDb f;
  TDbDatabase& db = *f.Db;
  MakeNumbers(db, "t");
  TDbTable t(db);
  t.TableName = "t";
  t.Open();
  TDataSource source;
  source.SetDataSet(&t);
  int changes = 0;
  // The event is set after the source is linked, so the linking itself is not counted and one
  // Refresh gives exactly one change.
  source.OnDataChange = [&changes](TDataSource&) { ++changes; };
  t.Refresh();
  EXPECT_EQ(changes, 1);
  // The values run from 1 to 5, so the filter hides every row: the table has records, yet Delete
  // finds none to work on.
  t.SetFilter("n > 10");
  t.SetFiltered(true);
  EXPECT_EQ(RaisedText([&] { t.Delete(); }), "Error in TDbDataSet.InternalDelete - no records in table.");
  // The handler refers to changes, which is destroyed before source. Unlinking here means that an
  // event raised by it still finds the counter alive.
  source.SetDataSet(nullptr);
}

TEST(DatabaseApi, IndexDefsShowTheIndexesOfTheOpenTable) {
  tabletest::FolderDb f;
  TDbDatabase& db = *f.Db;
  {
    TDbTable t(db);
    t.TableName = "x";
    t.FieldDefs.Add("id", ftAutoInc);
    t.FieldDefs.Add("a", ftInteger);
    t.FieldDefs.Add("s", ftString, 10);
    t.IndexDefs.Add("a", "a", ixUnique);
    // The two fields of this index differ in direction and in the treatment of letters, so the
    // test can tell whether each setting comes back for the right field.
    TIndexDef& both = t.IndexDefs.Add("sa", "s;a", 0);
    both.DescFields = "a";
    both.CaseInsFields = "s";
    t.AutoIndexes = true; // "@" indexes are the engine's own and stay out
    t.CreateTable();
  }
  TDbTable t(db);
  t.TableName = "x";
  EXPECT_EQ(t.IndexDefs.Count(), 0);
  t.UpdateIndexDefs(); // closed: read from the files
  EXPECT_FALSE(t.Active());
  ASSERT_EQ(t.IndexDefs.Count(), 2);
  // Emptying the list first shows that Open fills it by itself, rather than keeping what
  // UpdateIndexDefs had read.
  t.IndexDefs.Clear();
  t.Open();
  ASSERT_EQ(t.IndexDefs.Count(), 2);
  EXPECT_EQ(t.IndexDefs[0].Name, "a");
  EXPECT_EQ(t.IndexDefs[0].Fields, "a");
  EXPECT_EQ(t.IndexDefs[0].Options, ixUnique);
  EXPECT_EQ(t.IndexDefs[1].Name, "sa");
  EXPECT_EQ(t.IndexDefs[1].Fields, "s;a");
  EXPECT_EQ(t.IndexDefs[1].DescFields, "a");
  EXPECT_EQ(t.IndexDefs[1].CaseInsFields, "s");
  // An index added to an open table joins the list at once, after the ones already there, without
  // a call of UpdateIndexDefs.
  t.AddIndex("later", "s", ixCaseInsensitive);
  ASSERT_EQ(t.IndexDefs.Count(), 3);
  EXPECT_EQ(t.IndexDefs[2].Options & ixCaseInsensitive, ixCaseInsensitive);
}

TEST(DatabaseApi, ANamedInMemoryContainerOutlivesItsConnections) {
  TDbDatabase db;
  db.SetInMemory(true);
  // The store lives on after this test, so the name must be one no other test in the process uses;
  // otherwise the first Exists would find it.
  db.SetDatabaseFileName("w25-memory-only.edb");
  EXPECT_FALSE(db.Exists());
  db.CreateDatabase();
  EXPECT_TRUE(db.Exists());
  {
    TDbTable t(db);
    t.TableName = "m";
    t.FieldDefs.Add("n", ftInteger);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("n").SetAsInteger(42);
    t.Post();
  }
  // No connection is left from here on, so whatever is read below was kept by the store itself.
  db.Disconnect();
  EXPECT_FALSE(FileExists("w25-memory-only.edb")); // nothing on the disk
  // Connected again, and by a second database of the same name.
  TDbDatabase other;
  other.SetInMemory(true);
  // The same name in other letters leads to the same container.
  other.SetDatabaseFileName("W25-MEMORY-ONLY.edb");
  for (TDbDatabase* d : {&db, &other}) {
    EXPECT_TRUE(d->TableExists("m"));
    TDbTable t(*d);
    t.TableName = "m";
    t.Open();
    EXPECT_EQ(t.FieldByName("n").AsInteger(), 42);
  }
}

TEST(DatabaseApi, CreateAndDeleteTableRefuseWithTheirTexts) {
  tabletest::FolderDb f;
  TDbDatabase& db = *f.Db;
  MakeNumbers(db, "t");
  // This table stays open to the end of the test; the busy refusals met by the second dataset
  // depend on it.
  TDbTable open(db);
  open.TableName = "t";
  open.Open();
  EXPECT_EQ(RaisedText([&] { open.CreateTable(); }),
            "TDbDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  EXPECT_EQ(RaisedText([&] { open.DeleteTable(); }), "Error in TDbDataset.InternalDeleteTable - table is opened.");
  TDbTable other(db);
  other.TableName = "t";
  // The second dataset is closed itself, so it is not stopped by the check for an open dataset but
  // by the table being in use elsewhere.
  EXPECT_EQ(RaisedText([&] { other.CreateTable(); }), "TDbDataSet.InternalCreateTable - Table is busy, table t");
  EXPECT_EQ(RaisedText([&] { other.DeleteTable(); }), "TDbDataSet.InternalDeleteTable - Table is busy, table t");
  other.TableName = "u";
  other.FieldDefs.Add("m", ftMemo);
  // The new name is free, so the block size is the only thing left to refuse. The check comes
  // early enough that no table is left behind.
  other.BLOBBlockSize = 0;
  EXPECT_EQ(RaisedText([&] { other.CreateTable(); }), "TDbDataSet.InternalCreateTable - BlobBlockSize must be > 0");
  EXPECT_FALSE(other.Exists());
}
