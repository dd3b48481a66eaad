/*
 * Exercises the operations that rewrite a whole table or container: restructure, repair,
 * compaction and the conversion of older format versions at open. The tests build their data
 * through the table calls, patch bytes in the files where they need a state those calls would not
 * leave, and then open the data again to compare it. Tables are closed and databases disconnected
 * before a file is patched, which is why so much of the setup sits in inner blocks. NotesContainer
 * gives several compaction tests the same container full of gaps, and its map of notes, taken
 * before and after, measures whether the contents survived.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <map>
#include <set>

#include "TableTestSupport.h"
#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "db/files/PlainFileSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"

using namespace tabletest;

TEST(Restructure, WidensAFieldAddsAMemoAndKeepsValuesAndNumbers) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  {
    TDbTable t(db);
    t.TableName = "config";
    t.FieldDefs.Add("id", ftAutoInc, 0, true);
    t.FieldDefs.Add("name", ftString, 100, true);
    t.FieldDefs.Add("value", ftString, 100);
    t.FieldDefs.Add("big", ftLargeint);
    t.IndexDefs.Add("PrimaryKey", "id", ixPrimary);
    t.CreateTable();
    t.Open();
    for (int i = 1; i <= 3; ++i) {
      t.Append();
      t.FieldByName("name").SetAsString("n" + std::to_string(i));
      t.FieldByName("value").SetAsString(std::string(100, static_cast<char>('a' + i)));
      // The value needs more than 32 bits: for i = 2 it is 2199023255554, and a copy cut to the
      // low half would give just 2.
      t.FieldByName("big").SetAsLargeInt((int64_t{1} << 40) * i + i);
      t.Post();
    }
    t.First();
    t.Delete(); // the numbers now start at 2
  }
  // The new layout is written out in full: value grows from 100 to 300 characters, text is new,
  // and the other fields are repeated as they were.
  TFieldDefs fields;
  fields.Add("id", ftAutoInc, 0, true);
  fields.Add("name", ftString, 100, true);
  fields.Add("value", ftString, 300);
  fields.Add("big", ftLargeint);
  fields.Add("text", ftMemo);
  TIndexDefs indexes;
  indexes.Add("PrimaryKey", "id", ixPrimary);
  TDbTable t(db);
  t.TableName = "config";
  t.RestructureTable(fields, indexes);
  // A restructure that succeeds removes its backup.
  EXPECT_FALSE(db.FileSystem()->FileExists("config_backup.dat"));
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  for (int i = 2; i <= 3; ++i) {
    ASSERT_TRUE(t.Locate("id", {TVariant(i)}));
    EXPECT_EQ(t.FieldByName("value").AsString(), std::string(100, static_cast<char>('a' + i)));
    EXPECT_EQ(t.FieldByName("big").AsLargeInt(), (int64_t{1} << 40) * i + i);
    EXPECT_TRUE(t.FieldByName("text").IsNull());
  }
  t.Append();
  t.FieldByName("name").SetAsString("next");
  t.FieldByName("value").SetAsString(std::string(300, 'z'));
  t.Post();
  // Three numbers were given out before the restructure, so the next is 4. A counter set anew from
  // the two remaining records would give 3, which is taken.
  EXPECT_EQ(t.FieldByName("id").AsInteger(), 4);
  EXPECT_EQ(t.FieldByName("value").AsString(), std::string(300, 'z'));
}

// After the patching below, the four records hold the numbers 1, 1, 0 and 4.
TEST(Restructure, RepairGivesDuplicateAndZeroNumbersNewOnes) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  int32_t dataStart = 0, recordSize = 0, dataSize = 0;
  {
    TDbTable t(db);
    t.TableName = "t";
    t.FieldDefs.Add("id", ftAutoInc);
    t.FieldDefs.Add("n", ftInteger);
    t.FieldDefs.Add("m", ftMemo);
    t.CreateTable();
    t.Open();
    for (int i = 1; i <= 4; ++i) {
      t.Append();
      t.FieldByName("n").SetAsInteger(i);
      t.FieldByName("m").SetAsString("memo" + std::to_string(i));
      t.Post();
    }
    // Records start after the fixed header and one definition per field. A record's automatic
    // number lies dataSize bytes into it, which is where the two writes below go. The sizes are
    // taken while the table is open, as they come from its data manager.
    dataStart = TDbDataManager::HeaderSize + TDbDataManager::FieldDefSize * t.DataManager()->FieldCount();
    recordSize = t.DataManager()->RecordSize();
    dataSize = t.DataManager()->DataSize();
  }
  db.Disconnect();
  std::string dat = testsupport::ReadFileBytes(dir.File("t.dat"));
  // Index 1 is the second record, and the four bytes are the number 1 with its lowest byte first.
  std::memcpy(&dat[static_cast<size_t>(dataStart + 1 * recordSize + dataSize)], "\x01\0\0\0", 4); // duplicate of 1
  std::memset(&dat[static_cast<size_t>(dataStart + 2 * recordSize + dataSize)], 0, 4);           // zero
  testsupport::WriteFileBytes(dir.File("t.dat"), dat);
  std::remove(dir.File("t.idx").c_str());
  TDbTable t(db);
  t.TableName = "t";
  std::string log;
  EXPECT_TRUE(t.RepairTable(log));
  // The missing index file is told, and nothing else.
  EXPECT_EQ(log, "t_backup: index file unreadable, declared indexes lost\r\n");
  EXPECT_FALSE(db.FileSystem()->FileExists("t_backup.dat"));
  t.Open();
  ASSERT_EQ(t.RecordCount(), 4);
  // A duplicate would collapse in the set and leave fewer than four entries, so the comparison
  // below also proves that the numbers are unique. Number 4 is the highest one stored, hence 5 and
  // 6 for the two records that need new ones.
  std::set<int32_t> ids;
  for (t.First(); !t.Eof(); t.Next()) {
    ids.insert(t.FieldByName("id").AsInteger());
    EXPECT_EQ(t.FieldByName("m").AsString(), "memo" + std::to_string(t.FieldByName("n").AsInteger()));
  }
  EXPECT_EQ(ids, (std::set<int32_t>{1, 4, 5, 6}));
  ASSERT_TRUE(t.Locate("n", {TVariant(1)}));
  EXPECT_EQ(t.FieldByName("id").AsInteger(), 1); // the first holder keeps its number
}

namespace {

// File is initialised from Dir, so Dir has to stay declared before it. The constructor closes its
// database when it ends, which leaves the container free for the test to open.
struct NotesContainer {
  testsupport::TempDir Dir;
  std::string File = Dir.File("user.edb");
  NotesContainer() {
    TDbDatabase db;
    db.SetDatabaseFileName(File);
    db.CreateDatabase();
    CreateNotesTables(db);
    TDbTable sn(db);
    sn.TableName = "sn_default";
    sn.Open();
    for (int i = 1; i <= 300; ++i) {
      sn.Append();
      sn.FieldByName("vindex").SetAsInteger(i);
      // Lengths wrap at 3000: note 230 gets 2990 bytes and note 231 gets 3. None of the 300 is
      // empty.
      sn.FieldByName("text").SetAsString(Pattern(static_cast<size_t>(i) * 13 % 3000, static_cast<unsigned>(i)));
      sn.Post();
    }
    // Delete leaves the cursor on the following record, so Next is called only for a kept one;
    // calling it after a delete would skip a record. The multiples of 10 remain, 30 notes, and the
    // space of the other 270 is what compaction can win back.
    for (sn.First(); !sn.Eof();) {
      if (sn.FieldByName("vindex").AsInteger() % 10 != 0) sn.Delete();
      else sn.Next();
    }
  }
  // vindex -> memo of every note.
  std::map<int32_t, std::string> Notes() {
    // A database of its own, gone at the return, makes each call read what is in the file at that
    // moment.
    TDbDatabase db;
    db.SetDatabaseFileName(File);
    TDbTable sn(db);
    sn.TableName = "sn_default";
    sn.Open();
    std::map<int32_t, std::string> notes;
    for (sn.First(); !sn.Eof(); sn.Next())
      notes[sn.FieldByName("vindex").AsInteger()] = sn.FieldByName("text").AsString();
    return notes;
  }
};

} // namespace

TEST(Compaction, ShrinksTheFileKeepsContentsAndLeavesNoCopies) {
  NotesContainer c;
  const auto before = c.Notes();
  ASSERT_EQ(before.size(), 30u);
  const size_t sizeBefore = testsupport::ReadFileBytes(c.File).size();
  TDbDatabase db;
  db.SetDatabaseFileName(c.File);
  std::string log;
  EXPECT_TRUE(db.CompactDatabase(log)) << log;
  EXPECT_LT(testsupport::ReadFileBytes(c.File).size(), sizeBefore);
  EXPECT_TRUE(c.Notes() == before);
  // These two names beside the container are used while it is rewritten, and a finished compaction
  // leaves neither.
  EXPECT_FALSE(FileExists(c.File + "_new"));
  EXPECT_FALSE(FileExists(c.File + "0"));
}

TEST(Compaction, EachTableKeepsTheAutomaticIndexesItHadOrHadNot) {
  testsupport::TempDir dir;
  const std::string file = dir.File("two.edb");
  {
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.CreateDatabase();
    // Both tables share one container, so a setting kept for the whole database instead of per
    // table would show in one of them.
    for (bool autoIndexes : {true, false}) {
      TDbTable t(db);
      t.TableName = autoIndexes ? "with" : "without";
      t.FieldDefs.Add("id", ftAutoInc);
      t.FieldDefs.Add("s", ftString, 10);
      t.IndexDefs.Add("byS", "s", 0);
      t.AutoIndexes = autoIndexes;
      t.CreateTable();
    }
  }
  auto indexes = [&](const std::string& table) {
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    TDbTable t(db);
    t.TableName = table;
    t.Open();
    std::string names;
    for (int32_t i = 0; i < t.DataManager()->IndexCount(); ++i) names += t.DataManager()->Index(i).Name + " ";
    return names;
  };
  // The steps run on the same file one after the other, so the repair works on what the compaction
  // wrote.
  for (const char* step : {"compact", "repair"}) {
    SCOPED_TRACE(step);
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    std::string log;
    EXPECT_TRUE(std::string(step) == "compact" ? db.CompactDatabase(log) : db.RepairDatabase(log, false)) << log;
    // Only @@s and @s depend on the setting: @id is there in both tables, and byS is the declared
    // index.
    EXPECT_EQ(indexes("with"), "@id @@s @s byS ");
    EXPECT_EQ(indexes("without"), "@id byS ");
  }
}

TEST(Compaction, CancelLeavesTheOriginalByteIdentical) {
  NotesContainer c;
  const std::string bytes = testsupport::ReadFileBytes(c.File);
  // The first threshold stops at the first report, the others further on. One container serves the
  // three rounds because each must leave it as it was.
  for (double cancelAt : {0.0, 20.0, 60.0}) {
    TDbDatabase db;
    db.SetDatabaseFileName(c.File);
    db.OnProgress = [cancelAt](const std::string&, double percent, bool& cancel) { cancel = percent >= cancelAt; };
    std::string log;
    EXPECT_FALSE(db.CompactDatabase(log));
    EXPECT_NE(log.find("CompactDatabase cancelled. Original database file left unchanged."), std::string::npos) << log;
    EXPECT_TRUE(testsupport::ReadFileBytes(c.File) == bytes) << cancelAt;
    EXPECT_FALSE(FileExists(c.File + "_new"));
  }
}

TEST(Compaction, ConnectFindsTheOriginalAfterAStopBetweenTheRenames) {
  NotesContainer c;
  const auto before = c.Notes();
  // Puts the container into the state between the two renames: the original already moved aside,
  // nothing yet under its own name. Notes connects by the usual name and has to find it.
  ASSERT_TRUE(RenameFile(c.File, c.File + "0"));
  EXPECT_TRUE(c.Notes() == before);
}

TEST(Compaction, CancelledRepairSaysWhatWasDone) {
  NotesContainer c;
  TDbDatabase db;
  db.SetDatabaseFileName(c.File);
  int calls = 0;
  db.OnProgress = [&calls](const std::string& process, double percent, bool& cancel) {
    // The counter moves only for repair reports of 50 percent or more, since the earlier
    // conditions are tested first. The third such report cancels.
    if (process == "repair" && percent >= 50 && ++calls >= 3) cancel = true;
  };
  std::string log;
  EXPECT_FALSE(db.RepairDatabase(log, false));
  // Tables repaired before the cancel stay repaired, so the log must not speak of a restore.
  EXPECT_EQ(log.find("Original database file restored."), std::string::npos) << log;
  EXPECT_NE(log.find("table(s) were repaired before the cancel."), std::string::npos) << log;
  EXPECT_EQ(c.Notes().size(), 30u);
}

namespace {

// The version is an 8-byte double at offset 40 of the table header. Only that number changes, the
// layout stays the one just written, and the table must be closed when this runs.
void SetVersion(const std::string& file, double version) {
  std::string dat = testsupport::ReadFileBytes(file);
  std::memcpy(&dat[40], &version, 8);
  testsupport::WriteFileBytes(file, dat);
}

double Version(const std::string& file) {
  const std::string dat = testsupport::ReadFileBytes(file);
  double v;
  // Copied bytewise, since a position inside a string need not be aligned for a double.
  std::memcpy(&v, &dat[40], 8);
  return v;
}

} // namespace

TEST(Restructure, OlderVersionsAreConvertedWhenOpenedWritable) {
  for (double version : {2.1, 2.0}) {
    SCOPED_TRACE(version);
    testsupport::TempDir dir;
    TDbDatabase db;
    db.SetDirectory(dir.Path());
    {
      TDbTable t(db);
      t.TableName = "old";
      t.FieldDefs.Add("title", ftString, 20);
      t.IndexDefs.Add("title", "title", ixUnique);
      t.AutoIndexes = false; // the conversion is what adds "@@title"
      t.CreateTable();
      t.Open();
      t.Append();
      t.FieldByName("title").SetAsString("abc");
      t.Post();
    }
    db.Disconnect();
    SetVersion(dir.File("old.dat"), version);
    {
      TDbTable t(db);
      t.TableName = "old";
      t.ReadOnly = true;
      // Converting means writing, so a read-only open of an older table raises.
      EXPECT_THROW(t.Open(), Exception);
    }
    {
      TDbTable t(db);
      t.TableName = "old";
      t.Open();
      // The index is expected for 2.0 and not for 2.1. A limit lying between the two avoids
      // comparing doubles for equality.
      EXPECT_EQ(t.DataManager()->FindIndex("@@title") >= 0, version < 2.099);
      t.SetIndexName("title");
      EXPECT_TRUE(t.FindKey({TVariant("abc")}));
    }
    db.Disconnect();
    EXPECT_DOUBLE_EQ(Version(dir.File("old.dat")), 2.2);
  }
}

// The two tables differ in having a memo field: with one, even version 2.1 is refused, while the
// table without one is converted from 1.2.
TEST(Restructure, OldBlobTablesAreRefusedVeryOldPlainOnesConverted) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  {
    TDbTable t(db);
    t.TableName = "memo";
    t.FieldDefs.Add("m", ftMemo);
    t.CreateTable();
    TDbTable u(db);
    u.TableName = "plain";
    u.FieldDefs.Add("n", ftInteger);
    u.CreateTable();
  }
  SetVersion(dir.File("memo.dat"), 2.1);
  SetVersion(dir.File("plain.dat"), 1.2);
  {
    TDbTable t(db);
    t.TableName = "memo";
    try {
      t.Open();
      // Reached only when the open does not raise, which would otherwise let the test pass.
      ADD_FAILURE() << "memo";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind("Unsupported table format.", 0), 0u) << e.Message();
    }
  }
  // Before 1.24 only the null bitmap was laid out otherwise: such a table
  // opens, converted (Tables.TablesOlderThan124AreLaidOutAnew has records).
  TDbTable t(db);
  t.TableName = "plain";
  EXPECT_NO_THROW(t.Open());
  const auto repairs = t.DataManager()->OpenRepairs();
  EXPECT_NE(std::find(repairs.begin(), repairs.end(), "plain: converted to the current version"), repairs.end());
}
