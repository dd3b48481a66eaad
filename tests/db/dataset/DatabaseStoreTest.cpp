// Connecting a database to its store: the names that choose it, a missing
// store, the container's password, and in-memory stores that outlive their
// connections.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TableTestSupport.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"
#include "tests/db/container/CutDirectory.h"

namespace {

using tabletest::RaisedText;

// Table "t": n (integer), s (string of 40), memo; rows n = 1..count.
void MakeTable(TDbDatabase& db, int count, const std::string& text = "plain words") {
  // The table object is local, so the table is closed again on return and the rows are left for
  // other datasets to read.
  TDbTable t(db);
  t.TableName = "t";
  t.FieldDefs.Add("n", ftInteger);
  t.FieldDefs.Add("s", ftString, 40);
  t.FieldDefs.Add("memo", ftMemo);
  t.CreateTable();
  t.Open();
  for (int i = 1; i <= count; ++i) {
    t.Append();
    t.FieldByName("n").SetAsInteger(i);
    t.FieldByName("s").SetAsString(text);
    // The row number at the end makes each memo different, for example "plain words 2", so a test
    // can tell which row a memo came from.
    t.FieldByName("memo").SetAsString(text + " " + std::to_string(i));
    t.Post();
  }
}

// The n values of table "t", in file order, joined by blanks.
std::string Numbers(TDbDatabase& db) {
  // Opening the table connects the database when it is not connected, so callers use this function
  // also to prove that a store can be reached again.
  TDbTable t(db);
  t.TableName = "t";
  t.Open();
  std::string all;
  // The blank goes before each number except the first, so rows 1 to 3 give "1 2 3" and an empty
  // table gives an empty text.
  for (t.First(); !t.Eof(); t.Next()) all += (all.empty() ? "" : " ") + std::to_string(t.FieldByName("n").AsInteger());
  return all;
}

} // namespace

// One database object goes through the ways of naming a store in turn: an alias alone, a file that
// is absent, a folder that is absent, and at last a file that has been created.
TEST(DatabaseStore, ConnectNeedsANamedStoreThatExists) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDatabaseName("user");
  // Neither a folder nor a file: nothing happens.
  EXPECT_EQ(RaisedText([&] { db.SetConnected(true); }), "<no exception>");
  EXPECT_FALSE(db.Connected());

  const std::string file = dir.File("none.edb");
  db.SetDatabaseFileName(file);
  EXPECT_EQ(RaisedText([&] { db.Connect(); }), "TDbDatabase.SetConnected - File \"" + file + "\" doesn't exist.");
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(FileExists(file)); // refused, not made
  // Opening a table connects its database first, so the refusal of the database reaches the caller
  // of Open with the same text.
  TDbTable t(db);
  t.TableName = "t";
  EXPECT_EQ(RaisedText([&] { t.Open(); }), "TDbDatabase.SetConnected - File \"" + file + "\" doesn't exist.");
  EXPECT_FALSE(FileExists(file));

  const std::string folder = dir.File("no folder");
  // Setting the folder replaces the file name, so the next refusal speaks of the directory and no
  // longer of the file.
  db.SetDirectory(folder);
  EXPECT_EQ(RaisedText([&] { db.Connect(); }), "TDbDatabase.SetConnected - Directory \"" + folder + "\" doesn't exist.");
  EXPECT_FALSE(db.Connected());

  db.SetDatabaseFileName(file);
  // The same path was refused above; the one thing that changes is that the container is now made
  // before Connect.
  db.CreateDatabase();
  db.Connect();
  EXPECT_TRUE(db.Connected());
}

TEST(DatabaseStore, ChangingANameDisconnectsAndAFolderAndAFileExcludeEachOther) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDatabaseFileName(dir.File("a.edb"));
  db.CreateDatabase();
  // The container gets three rows and the folder five, both in a table named "t", so the numbers
  // read later tell which store was reached.
  MakeTable(db, 3);
  db.Disconnect();
  TDbDatabase folderDb;
  folderDb.SetDirectory(dir.Path());
  MakeTable(folderDb, 5); // t.dat beside a.edb: the two stores differ
  folderDb.Disconnect();

  // Each case holds one change made to a connected database, and the names and rows expected from
  // it afterwards.
  struct Case {
    const char* What;
    std::function<void(TDbDatabase&)> Change;
    std::string FileName, Directory, Rows; // after the change and a new connect
  };
  const std::string file = dir.File("a.edb");
  const Case cases[] = {
      {"alias", [](TDbDatabase& d) { d.SetDatabaseName("other"); }, file, "", "1 2 3"},
      {"the same file again", [&](TDbDatabase& d) { d.SetDatabaseFileName(file); }, file, "", "1 2 3"},
      {"a folder clears the file", [&](TDbDatabase& d) { d.SetDirectory(dir.Path()); }, "", dir.Path(), "1 2 3 4 5"},
      {"an empty folder keeps the file", [](TDbDatabase& d) { d.SetDirectory(""); }, file, "", "1 2 3"},
      {"in memory while connected keeps the stored value", [](TDbDatabase& d) { d.SetInMemory(true); }, file, "",
       "1 2 3"},
  };
  // Every case starts from a new database connected to the container through an open table, so no
  // change carries over to the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TDbDatabase d;
    d.SetDatabaseFileName(file);
    TDbTable t(d);
    t.TableName = "t";
    t.Open();
    ASSERT_TRUE(d.Connected());
    c.Change(d);
    EXPECT_EQ(d.DatabaseFileName(), c.FileName);
    EXPECT_EQ(d.Directory(), c.Directory);
    const bool stillConnected = d.Connected();
    // The expectation is taken from the wording of What: only the case whose text contains "in
    // memory" may stay connected. Changing that text changes what is tested.
    EXPECT_EQ(stillConnected, std::string(c.What).find("in memory") != std::string::npos);
    EXPECT_EQ(t.Active(), stillConnected); // disconnecting closed the table
    // The one case that asks for memory does so while connected, where the setting is ignored, so
    // the value is false in all cases.
    EXPECT_FALSE(d.InMemory());
    // Numbers connects again where the change had disconnected, and its rows show that the names
    // now lead to the expected store.
    EXPECT_EQ(Numbers(d), c.Rows);
  }
  // A file set after a folder clears the folder.
  TDbDatabase d;
  // The cases above went from a file to a folder; this goes the other way.
  d.SetDirectory(dir.Path());
  d.SetDatabaseFileName(file);
  EXPECT_EQ(d.Directory(), "");
  EXPECT_EQ(Numbers(d), "1 2 3");
}

TEST(DatabaseStore, APasswordedContainerOpensOnlyWithItsPassword) {
  testsupport::TempDir dir;
  const std::string file = dir.File("secret.edb");
  const std::string words = "a sentence nobody else should read";
  {
    // The block ends the connection before the file is read as plain bytes below.
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.Password = "open sesame";
    EXPECT_FALSE(db.Encrypted()); // no file yet
    db.CreateDatabase();
    EXPECT_TRUE(db.Encrypted()); // from the file's header
    // The known sentence goes into the string field and into the memo, so the search of the raw
    // file covers both kinds of storage. Its 34 characters fit the field of 40.
    MakeTable(db, 4, words);
    EXPECT_TRUE(db.Encrypted()); // from the open container
  }
  // The container's pages are ciphered: the text is not in the file.
  EXPECT_EQ(testsupport::ReadFileBytes(file).find(words), std::string::npos);

  const std::string invalid = "TDbDatabaseManager.SetConnected - Invalid password or corrupted database file.";
  // One try has no password and the other has the right one in capitals, so the comparison must
  // respect the case of letters.
  for (const char* wrong : {"", "OPEN SESAME"}) {
    SCOPED_TRACE(wrong);
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.Password = wrong;
    const std::string error = RaisedText([&] { db.Connect(); });
    EXPECT_EQ(error.rfind(invalid, 0), 0u) << error;
    EXPECT_FALSE(db.Connected());
    std::string log;
    // Compaction and repair check the password themselves and name themselves in the text, without
    // needing a connection first.
    EXPECT_EQ(RaisedText([&] { db.CompactDatabase(log); }), "TDbDatabase.CompactDatabase - Invalid password.");
    EXPECT_EQ(RaisedText([&] { db.RepairDatabase(log, false); }), "TDbDatabase.RepairDatabase - Invalid password.");
  }

  TDbDatabase db;
  db.SetDatabaseFileName(file);
  db.Password = "open sesame";
  EXPECT_EQ(Numbers(db), "1 2 3 4");
  // Compaction and repair work on the closed file, so the connection that Numbers opened is given
  // up first.
  db.Disconnect();
  std::string log;
  EXPECT_TRUE(db.CompactDatabase(log)) << log;
  EXPECT_TRUE(db.Encrypted());
  EXPECT_TRUE(db.RepairDatabase(log, false)) << log;
  // The rows are read again after both operations, which shows that the rewritten container still
  // opens with the same password.
  EXPECT_EQ(Numbers(db), "1 2 3 4");
  {
    TDbTable t(db);
    t.TableName = "t";
    t.Open();
    t.Last();
    // Memos are stored apart from the records, so one is checked as well: the last of the four
    // rows must hold the sentence followed by " 4".
    EXPECT_EQ(t.FieldByName("memo").AsString(), words + " 4");
  }

  // A container without a password forgets one given for it.
  TDbDatabase plain;
  plain.SetDatabaseFileName(dir.File("plain.edb"));
  plain.CreateDatabase();
  // The password is given only after the container was made, so the file itself has none.
  plain.Password = "anything";
  plain.Connect();
  EXPECT_EQ(plain.Password, "");
  EXPECT_FALSE(plain.Encrypted());
}

// A file of plain letters stands in for a container. Each operation must refuse it with its own
// text and must not write to it.
TEST(DatabaseStore, CompactionAndRepairOfAFileThatIsNoContainerRaiseTheirTexts) {
  testsupport::TempDir dir;
  const std::string file = dir.File("junk.edb");
  testsupport::WriteFileBytes(file, std::string(5000, 'j'));
  TDbDatabase db;
  db.SetDatabaseFileName(file);
  std::string log;
  EXPECT_EQ(RaisedText([&] { db.CompactDatabase(log); }), "TDbDatabase.CompactDatabase - PFSHandle = nil.");
  // The two blanks after the dash belong to the text and have to stay.
  EXPECT_EQ(RaisedText([&] { db.RepairDatabase(log, false); }), "TDbDatabase.RepairDatabase -  PFSHandle = nil.");
  EXPECT_EQ(testsupport::ReadFileBytes(file), std::string(5000, 'j')); // left as it was
  // Connect uses the same words for a file that is no container as for a wrong password, so a
  // caller cannot tell the two apart by the message.
  const std::string error = RaisedText([&] { db.Connect(); });
  EXPECT_EQ(error.rfind("TDbDatabaseManager.SetConnected - Invalid password or corrupted database file.", 0), 0u)
      << error;
}

TEST(DatabaseStore, RepairMendsAContainerWhoseDirectoryWasCut) {
  testsupport::TempDir dir;
  const std::string file = dir.File("cut.edb");
  {
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.CreateDatabase();
    MakeTable(db, 3);
    // More tables than one directory page lists, made after "t".
    for (int i = 0; i < 6; ++i) {
      TDbTable u(db);
      u.TableName = "u" + std::to_string(i);
      u.FieldDefs.Add("n", ftInteger);
      u.CreateTable();
    }
  }
  // The file is cut where a directory page begins. A negative Page means that no such page was
  // there to cut, and Kept holds the bytes that the file has afterwards.
  const containertest::TDirectoryCut dirCut = containertest::CutWhereDirectoryPageBegins(file, -1);
  ASSERT_GE(dirCut.Page, 0) << "the container's directory has a single page";
  const int32_t lastDirPage = dirCut.Page;
  const std::string& cut = dirCut.Kept;
  TDbDatabase db;
  db.SetDatabaseFileName(file);
  // Only the failure counts here, not its text; the comparison with the kept bytes then shows that
  // the failed open wrote nothing.
  EXPECT_NE(RaisedText([&] { db.Connect(); }), "<no exception>");
  EXPECT_EQ(testsupport::ReadFileBytes(file), cut); // an open changes nothing
  std::string log;
  // Two things are checked in one call: repair raises nothing, and it returns false because it
  // could not bring everything back. The log tells what was lost.
  EXPECT_EQ(RaisedText([&] { EXPECT_FALSE(db.RepairDatabase(log, false)); }), "<no exception>");
  // The cut page's entries come back from the copy kept of it; the files
  // whose pages lay past the cut are named.
  EXPECT_NE(log.find("Directory page " + std::to_string(lastDirPage) + " read from its copy"), std::string::npos) << log;
  // The table written before the cut is whole; the file opens as usual.
  EXPECT_EQ(Numbers(db), "1 2 3");
}

TEST(DatabaseStore, InMemoryStoresKeepTheirTablesUntilTheProcessEnds) {
  testsupport::TempDir dir;
  struct Case {
    const char* What;
    std::function<void(TDbDatabase&)> Name;
  };
  const Case cases[] = {
      {"by alias", [](TDbDatabase& d) { d.SetDatabaseName("j25 memory alias"); }},
      {"by folder", [&](TDbDatabase& d) { d.SetDirectory(dir.Path()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    {
      TDbDatabase db;
      // This comes before the store is named and connected, since a connected database ignores the
      // setting.
      db.SetInMemory(true);
      c.Name(db);
      // A store named by alias or folder exists in memory without being created, unlike the
      // container at the end of this test.
      EXPECT_TRUE(db.Exists());
      MakeTable(db, 2);
      // With the connection gone, both questions that follow can only be answered from what the
      // store kept.
      db.Disconnect();
      EXPECT_TRUE(db.TableExists("t"));
      EXPECT_EQ(Numbers(db), "1 2");
    }
    // A database made later that names the same store finds it.
    TDbDatabase later;
    later.SetInMemory(true);
    c.Name(later);
    EXPECT_EQ(Numbers(later), "1 2");
    EXPECT_FALSE(FileExists(dir.File("t.dat"))); // nothing reached the disk
  }
  // A container in memory must be made first.
  TDbDatabase container;
  container.SetInMemory(true);
  container.SetDatabaseFileName(dir.File("never made.edb"));
  // The name is a path on the disk, but with InMemory set the answer is about memory, where
  // nothing of that name was made.
  EXPECT_FALSE(container.Exists());
  const std::string error = RaisedText([&] { container.Connect(); });
  // An absent container on the disk is reported as a file that doesn't exist; in memory the same
  // lack gives the text of an invalid container.
  EXPECT_EQ(error, "TDbDatabaseManager.SetConnected - Invalid password or corrupted database file.");
  EXPECT_FALSE(container.Connected());
}

// Both databases use the same file name, one on the disk and one in memory. Two such containers
// may exist side by side, but they may not be connected at the same time.
TEST(DatabaseStore, AStoreOpenInMemoryAndOnDiskAtOnceIsRefused) {
  testsupport::TempDir dir;
  const std::string file = dir.File("both.edb");
  const std::string refused =
      "TDbDatabaseManager.ConnectDatabase - database is already open with other in-memory mode value.";
  TDbDatabase disk;
  disk.SetDatabaseFileName(file);
  disk.CreateDatabase();
  // These bytes are kept to show that making the container in memory leaves the disk file as it
  // was.
  const std::string made = testsupport::ReadFileBytes(file);
  TDbDatabase memory;
  memory.SetInMemory(true);
  memory.SetDatabaseFileName(file);
  memory.CreateDatabase();
  EXPECT_EQ(testsupport::ReadFileBytes(file), made); // made in memory, the disk file untouched
  disk.Connect();
  EXPECT_EQ(RaisedText([&] { memory.Connect(); }), refused);
  EXPECT_FALSE(memory.Connected());
  // The order matters: each side must let go before the other can connect. The refusal is tried in
  // both directions, so it does not depend on which kind came first.
  disk.Disconnect();
  memory.Connect();
  EXPECT_EQ(RaisedText([&] { disk.Connect(); }), refused);
  EXPECT_FALSE(disk.Connected());
  memory.Disconnect();
  disk.Connect();
  EXPECT_TRUE(disk.Connected());
}

TEST(DatabaseStore, OpeningATableOrIndexThatCannotBeHadSaysWhy) {
  tabletest::FolderDb f;
  {
    TDbTable t(*f.Db);
    t.TableName = "locked";
    t.FieldDefs.Add("n", ftInteger);
    t.IndexDefs.Add("byN", "n", 0);
    // This password belongs to the table and not to the database, so it is asked for when the
    // table is opened.
    t.Password = "key";
    t.CreateTable();
    t.Open();
    t.InsertRecord({TVariant(1)});
  }
  struct Case {
    const char* Table;
    const char* Password;
    std::string Error;
  };
  // The cases follow the possible outcomes: no such table, no password, a wrong password and the
  // right one. "<no exception>" is what RaisedText returns when nothing was raised.
  const Case cases[] = {
      {"absent", "", "TDbDataset.OpenTable - table \"absent\" does not exist."},
      {"locked", "", "TDbDataset.OpenTable - no password specified."},
      {"locked", "lock", "TDbDataset.OpenTable - invalid password."},
      {"locked", "key", "<no exception>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + " / " + c.Password);
    TDbTable t(*f.Db);
    t.TableName = c.Table;
    t.Password = c.Password;
    EXPECT_EQ(RaisedText([&] { t.Open(); }), c.Error);
    EXPECT_EQ(t.Active(), c.Error == "<no exception>");
    // Only the case with the right password goes on to the index names; the others have no open
    // table.
    if (!t.Active()) continue;
    EXPECT_EQ(RaisedText([&] { t.SetIndexName("byM"); }), "Error in TDbDataSet.OpenIndex - index \"byM\" not found!");
    // The failed choice before this left the table usable, and the index is found in spite of the
    // other letters.
    t.SetIndexName("BYN");
    EXPECT_EQ(t.FieldByName("n").AsInteger(), 1);
  }
}
