/*
 * Exercises the table engine through TDbTable and, where the storage itself matters, through its
 * TDbDataManager, on temporary folders and single-file containers. The usual course is to write
 * with one dataset in an inner scope, reopen the database and check with a fresh dataset, so that
 * what is read has gone through the files. Other tests change stored bytes between closing and
 * opening, or compare a long random run with a std::map. CheckpointBytes and FlushFault are static
 * members of TDbDataManager and so shared by all tests; the tests that set them hold a FaultGuard
 * meanwhile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "TableTestSupport.h"
#include "tests/TestSupport.h"
#include "db/container/ESingleFileStore.h"
#include "db/dataset/DbDataManager.h"
#include "db/files/DiskFiles.h"
#include "db/files/PlainFileSystem.h"
#include "db/dataset/DbTable.h"
#include "db/search/DbFilter.h"
#include "db/search/EdbStrFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"

using namespace tabletest;

namespace {

// A flush is either a journal frame (steps 1 and 2) or, with a checkpoint
// size of 0, a checkpoint (steps 1 to 5); the stops cover both.
struct FlushStop {
  int32_t CheckpointBytes;
  int StopAt; // 0: no stop
};
// The size 1 << 20 is 1,048,576 bytes, far above the few ten thousand bytes these tests write, so
// those flushes stay journal frames. Stops 3 to 5 are paired with size 0 alone, because a frame
// has no such steps.
const FlushStop FlushStops[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1 << 20, 0}, {1 << 20, 1}, {1 << 20, 2}};

// Appends the records 1 to count in the field "n".
void AppendNumbers(TDbTable& t, int count) {
  // Nothing is flushed here, so the records are pending in the open table until the caller flushes
  // or closes. On a MakeNumbers table "n" is unique, so a second call would end in a key violation
  // at the record 1.
  for (int i = 1; i <= count; ++i) {
    t.Append();
    t.FieldByName("n").SetAsInteger(i);
    t.Post();
  }
}

// Appends one record: n in the field "n" and a memo.
void AppendWithMemo(TDbTable& t, int32_t n, const std::string& memo) {
  // The field "s" is not set and stays null. As in AppendNumbers, the flush is left to the caller.
  t.Append();
  t.FieldByName("n").SetAsInteger(n);
  t.FieldByName("memo").SetAsString(memo);
  t.Post();
}

// Opens the test's table "t", in the order of index when one is named.
void OpenNumbers(TDbTable& t, const char* index = nullptr, const std::string& password = "") {
  // The name, password and index are all set before Open, so the dataset starts out in the wanted
  // order. Without an index argument the dataset keeps whatever index name it had.
  t.TableName = "t";
  t.Password = password;
  if (index) t.SetIndexName(index);
  t.Open();
}

// The memo of record n where each record's memo has a length of its own.
std::string RowMemo(int32_t n, size_t bytesPerRow) {
  // Length and content both depend on n: with 97 bytes per row, record 3 gets 291 bytes from seed
  // 3. A memo that ended up at another record therefore shows by its size as well. n must not be
  // negative, since it is cast to size_t.
  return Pattern(static_cast<size_t>(n) * bytesPerRow, static_cast<unsigned>(n));
}

// Appends the records first to last in "n", each with its RowMemo; each
// flushed on its own when flushEach.
void AppendRowMemos(TDbTable& t, int32_t first, int32_t last, size_t bytesPerRow, bool flushEach = false) {
  // Both ends are included, and first above last appends nothing. With flushEach every record is
  // committed by a flush of its own instead of sharing one with its neighbours.
  for (int32_t n = first; n <= last; ++n) {
    AppendWithMemo(t, n, RowMemo(n, bytesPerRow));
    if (flushEach) t.FlushBuffers();
  }
}

} // namespace

// Pins the byte layout of the .dat file: a header of 56 bytes, one descriptor of 32 bytes for each
// field, then the records. A change of any offset here means that existing tables can no longer be
// read the same way.
TEST(TableFiles, HeaderAndRecordLayout) {
  FolderDb f;
  TDbTable t(*f.Db);
  t.TableName = "three";
  for (const char* n : {"a", "b", "c"}) t.FieldDefs.Add(n, ftInteger);
  t.CreateTable();
  const std::string dat = f.Bytes("three.dat");
  // The new table holds no records, so the file is 56 + 96 = 152 bytes. This must be an ASSERT, as
  // the lines below index into the bytes.
  ASSERT_EQ(dat.size(), 56u + 3 * 32);
  // The hidden serial field: "id" and up to five digits.
  const int nameLength = dat[4];
  EXPECT_TRUE(nameLength >= 3 && nameLength <= 7) << nameLength;
  EXPECT_EQ(dat.substr(5, 2), "id");
  for (int i = 7; i < 5 + nameLength; ++i) EXPECT_TRUE(dat[static_cast<size_t>(i)] >= '0' && dat[static_cast<size_t>(i)] <= '9');
  EXPECT_EQ(static_cast<uint8_t>(dat[48]), 0xFC);
  // The name is stored as a length byte and its letters. The literal is split because "\x01a"
  // would be read as the single character 0x1A.
  EXPECT_EQ(dat.substr(56, 2), std::string("\x01" "a", 2));
  // Within a descriptor the field type stands at offset 21 and the size, 4 bytes for an integer,
  // at offset 24.
  EXPECT_EQ(dat[56 + 21], ftInteger);
  EXPECT_EQ(dat[56 + 24], 4);
  // The two BLOB files are made just for tables with a BLOB field, and this one has three
  // integers.
  EXPECT_FALSE(f.Db->FileSystem()->FileExists("three.bif"));
  EXPECT_FALSE(f.Db->FileSystem()->FileExists("three.bdf"));
  t.Open();
  // Three integers take 12 bytes, and another 32 bytes of bookkeeping follow in each record.
  EXPECT_EQ(t.DataManager()->RecordSize(), 44);
  t.Insert();
  t.FieldByName("a").SetAsInteger(-5);
  t.Post();
  t.Close();
  // Closing has written the record: 152 + 44 = 196 bytes. The fields "b" and "c" were left null
  // but take their full space.
  EXPECT_EQ(f.Bytes("three.dat").size(), 56u + 3 * 32 + 44);
}

// The longest field name allowed is 18 characters. The test tries 19 and then 18, so both sides of
// the limit are covered.
TEST(TableFiles, CreateRefusesLongNamesBeforeWritingAnything) {
  FolderDb f;
  TDbTable t(*f.Db);
  t.TableName = "names";
  t.FieldDefs.Add(std::string(19, 'x'), ftInteger);
  EXPECT_THROW(t.CreateTable(), Exception);
  // The check has to come before the first file is made, otherwise a refused name would leave a
  // table behind.
  EXPECT_FALSE(t.Exists());
  // The refused definition is still in the list and would make the second attempt fail too.
  t.FieldDefs.Clear();
  t.FieldDefs.Add(std::string(18, 'x'), ftInteger);
  EXPECT_NO_THROW(t.CreateTable());
}

TEST(TableFiles, NewerVersionIsRefused) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  std::string dat = f.Bytes("t.dat");
  const double v = 2.3;
  // The version is a double at offset 40 of the header. It is copied bytewise, since a position
  // inside a string need not be aligned for a double.
  std::memcpy(&dat[40], &v, 8);
  testsupport::WriteFileBytes(f.Dir.File("t.dat"), dat);
  TDbTable t(*f.Db);
  t.TableName = "t";
  try {
    t.Open();
    // FAIL records the failure and returns from the test; it is reached only when Open accepts the
    // newer version.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("(version = 2.30, internalCurrentVersion = 2.20) !"), std::string::npos) << e.Message();
  }
}

// Writes three tables of the notes schema and reads them back after a reopen, through indexes as
// well as through Locate.
TEST(Tables, NotesSchemaRoundTripWithMemoSizes) {
  FolderDb f;
  CreateNotesTables(*f.Db);
  // The lengths are empty, minimal, just below, at and just above 512 bytes, and one that needs
  // many blocks.
  const size_t sizes[] = {0, 1, 511, 512, 513, 100000};
  {
    TDbTable sn(*f.Db);
    sn.TableName = "sn_default";
    sn.Open();
    for (size_t i = 0; i < std::size(sizes); ++i) {
      sn.Append();
      // For the same row vindex is 100 + i, format is i and id becomes i + 1. The three differ in
      // each row, so a value read from the wrong field cannot pass.
      sn.FieldByName("vindex").SetAsInteger(static_cast<int32_t>(100 + i));
      sn.FieldByName("format").SetAsInteger(static_cast<int32_t>(i));
      sn.FieldByName("text").SetAsString(Pattern(sizes[i], static_cast<unsigned>(i)));
      sn.Post();
      sn.FlushBuffers();
    }
    TDbTable cfg(*f.Db);
    cfg.TableName = "config";
    cfg.Open();
    cfg.Append();
    cfg.FieldByName("name").SetAsString("version");
    cfg.FieldByName("value").SetAsString("1.4");
    cfg.Post();
    TDbTable hl(*f.Db);
    hl.TableName = "hl";
    hl.Open();
    hl.Append();
    for (const char* n : {"volume_id", "typ", "instance_id", "verse_idx", "pos1", "pos2"})
      hl.FieldByName(n).SetAsInteger(7);
    // Replaces the 7 that the loop has just set, so that a negative number goes through storage as
    // well.
    hl.FieldByName("typ").SetAsInteger(-3);
    hl.FieldByName("value").SetAsString("#FF0000");
    hl.Post();
  }
  f.Reopen();
  EXPECT_EQ(f.Db->GetTableNames().size(), 10u);
  TDbTable sn(*f.Db);
  sn.TableName = "sn_default";
  sn.SetIndexName("vindex");
  sn.Open();
  // The datasets above were closed in order when their scope ended, which saved the indexes. A
  // rebuild here would mean that the index file was not accepted.
  EXPECT_FALSE(sn.DataManager()->IndexesRebuiltOnOpen());
  ASSERT_EQ(sn.RecordCount(), 6);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    ASSERT_TRUE(sn.FindKey({TVariant(static_cast<int>(100 + i))}));
    EXPECT_EQ(sn.FieldByName("text").AsString(), Pattern(sizes[i], static_cast<unsigned>(i))) << sizes[i];
    // Empty text is stored as null, so the first row reads back as an empty string and as null at
    // the same time.
    EXPECT_EQ(sn.FieldByName("text").IsNull(), sizes[i] == 0);
    EXPECT_EQ(sn.FieldByName("id").AsInteger(), static_cast<int32_t>(i + 1));
    EXPECT_EQ(sn.FieldByName("format").AsInteger(), static_cast<int32_t>(i));
  }
  TDbTable hl(*f.Db);
  hl.TableName = "hl";
  hl.SetIndexName("hl_idx");
  hl.Open();
  // Both key values are 7 while typ holds -3, so the search also shows that typ is not among the
  // first two fields of hl_idx.
  ASSERT_TRUE(hl.FindKey({TVariant(7), TVariant(7)}));
  EXPECT_EQ(hl.FieldByName("typ").AsInteger(), -3);
  EXPECT_EQ(hl.FieldByName("value").AsString(), "#FF0000");
  TDbTable cfg(*f.Db);
  cfg.TableName = "config";
  cfg.Open();
  // Locate needs no index name to be set, unlike the FindKey calls above, which search the active
  // index.
  EXPECT_TRUE(cfg.Locate("name", {TVariant("version")}));
  EXPECT_EQ(cfg.FieldByName("value").AsString(), "1.4");
}

// A refused Post must leave the stored table as it was, tell the user which index objected, and
// leave the dataset in a state from which the caller can go on.
TEST(Tables, KeyViolationNamesTableAndIndexAndChangesNothing) {
  FolderDb f;
  CreateNotesTables(*f.Db);
  TDbTable sn(*f.Db);
  sn.TableName = "sn_default";
  sn.Open();
  sn.Append();
  sn.FieldByName("vindex").SetAsInteger(5);
  sn.Post();
  sn.FlushBuffers();
  const std::string before = f.Bytes("sn_default.dat");
  sn.Append();
  sn.FieldByName("vindex").SetAsInteger(5);
  try {
    sn.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "TDbDataSet.InternalPost - key violation.\r\nTable name = \"sn_default\".\r\n"
                           "Unique index name = \"vindex\".");
  }
  // The refused record is still being inserted, so a caller may correct the value and post again.
  // Here Cancel drops it instead.
  EXPECT_EQ(sn.State(), dsInsert);
  sn.Cancel();
  sn.FlushBuffers();
  EXPECT_EQ(sn.RecordCount(), 1);
  EXPECT_EQ(f.Bytes("sn_default.dat"), before);
  sn.First();
  sn.Edit();
  sn.FieldByName("vindex").SetAsInteger(5); // onto itself: no violation
  EXPECT_NO_THROW(sn.Post());
}

// A table of at most 10 records under a burst of changes keeps only the
// changing dataset's index in order; the others are sorted again when next
// used, and answer as if they had been kept. Larger tables keep them all.
TEST(Tables, ABurstOfChangesOnASmallTableDefersTheOtherIndexes) {
  // Six and twelve rows stand on either side of the limit of 10.
  for (int rows : {6, 12}) {
    SCOPED_TRACE(rows);
    FolderDb f;
    MakeNumbers(*f.Db, "t");
    TDbTable t(*f.Db);
    OpenNumbers(t, "n");
    for (int i = 1; i <= rows; ++i) {
      t.Append();
      t.FieldByName("n").SetAsInteger(i);
      t.FieldByName("s").SetAsString(std::string(1, static_cast<char>('a' + i)));
      t.Post();
    }
    TDbDataManager& dm = *t.DataManager();
    const int32_t s = dm.FindIndex("s");
    // The appends alone must not have set off the deferral, otherwise the check after the edits
    // would prove nothing about them.
    ASSERT_TRUE(dm.Index(s).Built);
    for (int round = 0; round < 110; ++round) {
      // With 6 rows the keys run 1 to 6 and then start again at 1, so the changes are spread
      // evenly over the table.
      ASSERT_TRUE(t.FindKey({TVariant(1 + round % rows)}));
      t.Edit();
      // Each edit really changes the key of "s": the letter moves on by 7 a round, so a row met
      // again 6 rounds later moves by 42 % 26 = 16 letters, and one met again after 12 rounds by
      // 84 % 26 = 6.
      t.FieldByName("s").SetAsString(std::string(1, static_cast<char>('a' + (round * 7) % 26)));
      t.Post();
    }
    // Must be read before the index "s" is selected below, because that use sorts it again.
    EXPECT_EQ(dm.Index(s).Built, rows > 10);
    EXPECT_TRUE(dm.Index(dm.FindIndex("n")).Built);
    // The deferred index is right when it is used again.
    t.SetIndexName("s");
    // The empty start value sorts before any letter, so the first row passes. The comparison finds
    // rows out of order, and the count below finds rows the index has lost or holds twice.
    std::string previous;
    int count = 0;
    for (t.First(); !t.Eof(); t.Next(), ++count) {
      const std::string value = t.FieldByName("s").AsString();
      EXPECT_LE(previous, value);
      previous = value;
    }
    EXPECT_EQ(count, rows);
  }
}

// An in-memory table works on a copy: the store's files change only when
// the copy is saved; leaving memory saves it. A table the store lacks is
// made in memory.
TEST(Tables, InMemoryTablesChangeTheStoreOnlyWhenSaved) {
  for (bool container : {false, true}) {
    SCOPED_TRACE(container ? "container" : "folder");
    testsupport::TempDir dir;
    TDbDatabase db;
    if (container) {
      db.SetDatabaseFileName(dir.File("mem.edb"));
      db.CreateDatabase();
    } else {
      db.SetDirectory(dir.Path());
    }
    MakeNumbers(db, "t");
    {
      TDbTable t(db);
      OpenNumbers(t);
      AppendWithMemo(t, 1, Pattern(900, 1));
      t.FlushBuffers(); // a journal frame the copy must take along
    }
    // Opens a dataset of its own that is not in memory and closes it again, so each call counts
    // the records of the store and not those of the copy.
    auto storedCount = [&]() {
      TDbTable t(db);
      OpenNumbers(t);
      const int32_t count = t.RecordCount();
      t.Close();
      return count;
    };
    TDbTable m(db);
    m.TableName = "t";
    m.InMemory = true;
    m.SetIndexName("n");
    m.Open();
    EXPECT_EQ(m.RecordCount(), 1);
    // Compared inside EXPECT_TRUE so that a failure does not print both long texts; the other long
    // memos are handled likewise.
    EXPECT_TRUE(m.FieldByName("memo").AsString() == Pattern(900, 1));
    for (int i = 2; i <= 4; ++i) {
      m.Append();
      m.FieldByName("n").SetAsInteger(i);
      m.FieldByName("memo").SetAsString(Pattern(700, static_cast<unsigned>(i)));
      m.Post();
    }
    // Flushing stays within the copy. The store still counts 1 record afterwards, and only
    // SaveTable brings it to 1 + 3 = 4.
    m.FlushBuffers();
    EXPECT_EQ(storedCount(), 1);
    m.SaveTable();
    EXPECT_EQ(storedCount(), 4);
    ASSERT_TRUE(m.FindKey({TVariant(2)}));
    m.Delete();
    m.SetInMemory(false); // saves, drops the copy, opens the store's table
    EXPECT_FALSE(m.InMemory);
    // Four records were saved and record 2 was then deleted in memory, so the store has 3 once the
    // copy has been written back.
    EXPECT_EQ(m.RecordCount(), 3);
    EXPECT_FALSE(m.FindKey({TVariant(2)}));
    ASSERT_TRUE(m.FindKey({TVariant(3)}));
    EXPECT_TRUE(m.FieldByName("memo").AsString() == Pattern(700, 3));
    m.Close();
    // The dataset is closed and no longer in memory, so there is no copy to save.
    EXPECT_THROW(m.SaveTable(), EDatabaseError);

    TDbTable fresh(db);
    fresh.TableName = "scratch";
    fresh.InMemory = true;
    // No CreateTable is needed: Open makes the table in memory from these definitions. Closing it
    // without SaveTable discards it, and the store gets no file.
    fresh.FieldDefs.Add("n", ftInteger);
    fresh.Open();
    fresh.Append();
    fresh.FieldByName("n").SetAsInteger(5);
    fresh.Post();
    fresh.Close();
    EXPECT_FALSE(db.FileSystem()->FileExists("scratch.dat"));
  }
}

// A table written before 1.24 keeps an 8-byte null bitmap, so the CRC
// text of an encrypted record stands 8 bytes after the serial. Opening it
// lays every record out anew; the values, nulls included, stay.
TEST(Tables, TablesOlderThan124AreLaidOutAnew) {
  // An empty password makes a plain table, whose records need no CRC text; the second round covers
  // the encrypted layout.
  for (const char* password : {"", "old key"}) {
    SCOPED_TRACE(password);
    FolderDb f;
    {
      TDbTable t(*f.Db);
      t.TableName = "old";
      t.FieldDefs.Add("s", ftString, 10);
      t.FieldDefs.Add("n", ftInteger);
      t.IndexDefs.Add("n", "n", 0);
      t.Password = password;
      t.CreateTable();
      t.Open();
      // Stored out of the order of "n". The empty text stands for a field left null, so that the
      // conversion has a null to carry over.
      const std::pair<const char*, int> rows[] = {{"one", 3}, {"", 1}, {"three", 2}};
      for (const auto& [text, n] : rows) {
        t.Append();
        if (*text) t.FieldByName("s").SetAsString(text);
        t.FieldByName("n").SetAsInteger(n);
        t.Post();
      }
    }
    f.Db->Disconnect();
    // Data 11 + 4 bytes, then serial, bitmap and CRC text: today at 19 + 1,
    // before 1.24 at 19 + 8.
    std::string dat = f.Bytes("old.dat");
    // The header and two descriptors end at 56 + 64 = 120. A record is 11 bytes for ten characters
    // and their terminator, 4 for the integer and 32 of bookkeeping, 47 in all, so three records
    // end at byte 261.
    const size_t start = 56 + 2 * 32, size = 15 + 32;
    ASSERT_EQ(dat.size(), start + 3 * size);
    const double version = 1.2;
    std::memcpy(&dat[40], &version, 8);
    if (*password) {
      for (size_t r = 0; r < 3; ++r) {
        char* record = &dat[start + r * size];
        // Moves the CRC text from offset 20 to offset 27 to make room for the longer bitmap.
        // Source and target overlap, which memcpy does not allow.
        std::memmove(record + 27, record + 20, 13);
        // The bitmap then fills the bytes 19 to 26. Its first byte keeps its value and the seven
        // new ones mark no field as null.
        std::memset(record + 20, 0, 7);
      }
    }
    testsupport::WriteFileBytes(f.Dir.File("old.dat"), dat);
    // The first pass has to convert the table. The second must find it already converted, which
    // shows that the new layout and version reached the file.
    for (int pass = 0; pass < 2; ++pass) {
      f.Reopen();
      TDbTable t(*f.Db);
      t.TableName = "old";
      t.Password = password;
      t.SetIndexName("n");
      t.Open();
      const auto repairs = t.DataManager()->OpenRepairs();
      EXPECT_EQ(std::count(repairs.begin(), repairs.end(), "old: converted to the current version"), pass == 0 ? 1 : 0);
      std::vector<std::string> seen;
      for (t.First(); !t.Eof(); t.Next())
        seen.push_back(t.FieldByName("s").IsNull() ? "(null)" : t.FieldByName("s").AsString());
      // In the order of "n": 1 is the row with the null, 2 is "three" and 3 is "one".
      EXPECT_EQ(seen, (std::vector<std::string>{"(null)", "three", "one"}));
      t.Close();
      double stored = 0;
      // The temporary string returned by Bytes lives until the end of this statement, so its
      // pointer is valid during the copy.
      std::memcpy(&stored, f.Bytes("old.dat").data() + 40, 8);
      EXPECT_EQ(stored, 2.2);
    }
  }
}

// Both datasets stand on the same table of one database and see posted changes at once; no flush
// comes between writing through one and reading through the other.
TEST(Tables, TwoDatasetsSeeEachOthersAppendsAndDeletes) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  TDbTable a(*f.Db), b(*f.Db);
  a.TableName = b.TableName = "t";
  a.Open();
  b.Open();
  AppendNumbers(a, 3);
  EXPECT_EQ(b.RecordCount(), 3);
  b.Last();
  EXPECT_EQ(b.FieldByName("n").AsInteger(), 3);
  a.Last();
  a.Delete();
  EXPECT_EQ(b.RecordCount(), 2);
  EXPECT_EQ(b.FieldByName("n").AsInteger(), 2); // left on a valid row
  EXPECT_TRUE(b.Locate("n", {TVariant(1)}));
}

TEST(Tables, LocateInEditStatePostsFirst) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  TDbTable t(*f.Db);
  OpenNumbers(t);
  AppendNumbers(t, 3);
  t.Append();
  t.FieldByName("n").SetAsInteger(9);
  // The insert with n = 9 is still pending. Locate posts it before it searches, which is why the
  // count below is 4.
  EXPECT_TRUE(t.Locate("n", {TVariant(1)}));
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecordCount(), 4);
  // Leaves the cursor on the record 9, which the edit below turns into 10.
  EXPECT_TRUE(t.Locate("n", {TVariant(9)}));
  // AppendNumbers never sets "s", so the record is found but its result value is null.
  EXPECT_EQ(t.Lookup("n", {TVariant(2)}, "s")[0], Null);
  // Lookup posts a pending edit too, and leaves the cursor where it was.
  t.Edit();
  t.FieldByName("n").SetAsInteger(10);
  EXPECT_EQ(t.Lookup("n", {TVariant(1)}, "n")[0].AsInt64(), 1);
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 10);
  EXPECT_TRUE(t.Locate("n", {TVariant(10)}));
  EXPECT_FALSE(t.Locate("n", {TVariant(9)}));
}

// A search value must be converted to the stored form of its field before it is compared.
// Otherwise a value that loses precision in storage could not be found by the very number that was
// written.
TEST(Tables, FloatAndDateKeysCompareInStoredForm) {
  FolderDb f;
  {
    TDbTable t(*f.Db);
    t.TableName = "f";
    t.FieldDefs.Add("x", ftFloat);
    t.FieldDefs.Add("d", ftDateTime);
    t.FieldDefs.Add("big", ftLargeint);
    t.CreateTable();
  }
  TDbTable t(*f.Db);
  t.TableName = "f";
  t.Open();
  // The sum is not exactly 0.3 in binary, and the date has more digits than storage keeps. Its
  // tolerance of 1e-8 days below is just under a millisecond.
  const double x = 0.1 + 0.2, d = 45000.123456789;
  // Needs more than 32 bits; if the upper half were lost, 3 would remain.
  const int64_t big = (int64_t{1} << 40) + 3;
  t.Append();
  t.FieldByName("x").SetAsFloat(x);
  t.FieldByName("d").SetAsDateTime(d);
  t.FieldByName("big").SetAsLargeInt(big);
  t.Post();
  t.Append();
  // A second record with "d" and "big" left null, so that the searches must pick the right record
  // out of two.
  t.FieldByName("x").SetAsFloat(1);
  t.Post();
  EXPECT_TRUE(t.Locate("x", {TVariant(x)}));
  EXPECT_TRUE(t.Locate("d", {TVariant(d)}));
  EXPECT_TRUE(t.Locate("big", {TVariant(big)}));
  EXPECT_EQ(t.FieldByName("big").AsLargeInt(), big);
  EXPECT_NEAR(t.FieldByName("d").AsDateTime(), d, 1e-8);
}

// Every stored type reads back what was written, across a reopen, with the
// dataset's null rules: empty text, day 0 of a date and of a date-time.
TEST(Tables, StoredTypesRoundTripWithTheirNullRules) {
  const double day0 = -693594.0; // the time stamp's day 0
  struct Case {
    // Size is the length for the types that have one and 0 for the others. Read differs from
    // Written where the field cuts the value or turns it into null.
    TFieldType Type;
    int32_t Size;
    TVariant Written;
    TVariant Read;
  };
  // "too long" is cut to the five characters "too l". The date-time of day 0 is null even with a
  // time of 0.25, so the day alone decides. The smallest 32-bit integer is written as a difference
  // because 2147483648 does not fit into an int.
  const Case cases[] = {
      {ftString, 5, TVariant("hello"), TVariant("hello")},
      {ftString, 5, TVariant("too long"), TVariant("too l")},
      {ftString, 5, TVariant(""), Null},
      {ftSmallint, 0, TVariant(-32768), TVariant(-32768)},
      {ftWord, 0, TVariant(65535), TVariant(65535)},
      {ftInteger, 0, TVariant(int64_t{-2147483647 - 1}), TVariant(int64_t{-2147483647 - 1})},
      {ftLargeint, 0, TVariant((int64_t{1} << 40) + 3), TVariant((int64_t{1} << 40) + 3)},
      {ftBoolean, 0, TVariant(true), TVariant(true)},
      {ftBoolean, 0, TVariant(false), TVariant(false)},
      {ftFloat, 0, TVariant(1.0 / 3), TVariant(1.0 / 3)},
      {ftCurrency, 0, TVariant(12.34), TVariant(12.34)},
      {ftDate, 0, TVariant(45000.0), TVariant(45000.0)},
      {ftDate, 0, TVariant(day0), Null},
      {ftTime, 0, TVariant(0.5), TVariant(0.5)},
      {ftDateTime, 0, TVariant(45000.25), TVariant(45000.25)},
      {ftDateTime, 0, TVariant(day0 + 0.25), Null},
      {ftWideString, 8, TVariant("wide"), TVariant("wide")},
      {ftWideString, 8, TVariant(""), Null},
      {ftBytes, 4, TVariant(std::string("\x01\x00\x02\xFF", 4)), TVariant(std::string("\x01\x00\x02\xFF", 4))},
      {ftMemo, 0, TVariant(std::string(600, 'm')), TVariant(std::string(600, 'm'))},
      {ftMemo, 0, TVariant(""), Null},
  };
  // Compressed BLOB values take fewer blocks and read back the same.
  size_t bdfSize[2] = {};
  // The level is also the index into bdfSize, so the two values must be 0 and 1.
  for (TCompressionLevel level : {clNone, clFastest}) {
    SCOPED_TRACE(static_cast<int>(level));
    FolderDb f;
    {
      TDbTable t(*f.Db);
      t.TableName = "types";
      t.BLOBCompression = level;
      // The number in a field's name ties it to its case; the writing and the reading loop build
      // the same names.
      for (size_t i = 0; i < std::size(cases); ++i) t.FieldDefs.Add("f" + std::to_string(i), cases[i].Type, cases[i].Size);
      t.CreateTable();
      t.Open();
      t.Append();
      for (size_t i = 0; i < std::size(cases); ++i) t.FieldByName("f" + std::to_string(i)).SetValue(cases[i].Written);
      t.Post();
    }
    f.Reopen();
    // Read after the reopen, when the first dataset is closed and its BLOB file is complete.
    bdfSize[level] = f.Bytes("types.bdf").size();
    TDbTable t(*f.Db);
    t.TableName = "types";
    t.Open();
    ASSERT_EQ(t.RecordCount(), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const TVariant v = t.FieldByName("f" + std::to_string(i)).Value();
      // The comparison follows the kind of the expected value. Integers are compared as 64 bits
      // whatever width the field has, and floats with a tolerance, since dates and times are not
      // stored as the double that was given.
      if (cases[i].Read.IsFloat()) {
        ASSERT_TRUE(v.IsFloat()) << i;
        EXPECT_NEAR(v.AsFloat(), cases[i].Read.AsFloat(), 1e-9) << i;
      } else if (cases[i].Read.IsInteger()) {
        EXPECT_EQ(v.AsInt64(), cases[i].Read.AsInt64()) << i;
      } else {
        EXPECT_TRUE(v == cases[i].Read) << i << ": " << v.AsString();
      }
    }
  }
  // The memo of 600 equal letters is what makes the difference; the other memo is null.
  EXPECT_LT(bdfSize[clFastest], bdfSize[clNone]);
}

// Descending and case-insensitive positions, per index and per field: nulls
// first in ascending order (so last in descending), the same order after
// the index file is loaded again, and ranges run in index order.
TEST(Tables, NewTablesHaveTheAutomaticIndexesUnlessSwitchedOff) {
  FolderDb f;
  // Both tables live in the same database, so the switch is shown to belong to the table and not
  // to the database.
  for (bool switchedOff : {false, true}) {
    SCOPED_TRACE(switchedOff ? "switched off" : "default");
    const std::string name = switchedOff ? "plain" : "auto";
    {
      TDbTable t(*f.Db);
      t.TableName = name;
      t.FieldDefs.Add("id", ftAutoInc);
      t.FieldDefs.Add("T", ftString, 10);
      t.FieldDefs.Add("C", ftInteger);
      t.FieldDefs.Add("M", ftMemo);
      t.IndexDefs.Add("byC", "C", 0);
      // A declared index whose name begins with "@" is left out, with automatic indexes on or off.
      t.IndexDefs.Add("@skipped", "T", 0);
      if (switchedOff) t.AutoIndexes = false;
      t.CreateTable();
    }
    // Kept in the index file: the same after a reopen.
    f.Reopen();
    TDbTable t(*f.Db);
    t.TableName = name;
    t.Open();
    std::vector<std::string> names;
    for (int32_t i = 0; i < t.DataManager()->IndexCount(); ++i) names.push_back(t.DataManager()->Index(i).Name);
    // With the default the string field gets two automatic indexes, the integer one and the memo
    // none. "@id" is there in both cases, so switching AutoIndexes off does not remove it. The
    // declared index comes last.
    EXPECT_EQ(names, switchedOff ? (std::vector<std::string>{"@id", "byC"})
                                 : (std::vector<std::string>{"@id", "@@T", "@T", "@C", "byC"}));
  }
}

// Walks one set of rows through four indexes, first as they were kept up during the appends and
// then as loaded from the index file.
TEST(Tables, IndexOrderFollowsDescendingAndCaseRules) {
  FolderDb f;
  {
    TDbTable t(*f.Db);
    t.TableName = "o";
    t.FieldDefs.Add("s", ftString, 10);
    t.FieldDefs.Add("n", ftInteger);
    t.CreateTable();
    t.Open();
    // The indexes are added while the table is empty, so each row below is placed by the upkeep of
    // an index and not by one sort at the end.
    t.AddIndex("sd", "s", ixDescending);
    t.AddIndex("sci", "s", ixCaseInsensitive);
    t.AddIndex("scid", "s", ixCaseInsensitive | ixDescending);
    // The last two arguments name the fields with a rule of their own: "n" runs descending and "s"
    // ignores case.
    t.AddIndex("nds", "n;s", 0, "n", "s");
    // nullptr and 0 mean that the field is left null. Upper and lower case of "a" and "b" are
    // mixed so that the case rule has something to decide.
    const std::pair<const char*, int> rows[] = {{"b", 2}, {"A", 1}, {"a", 0}, {nullptr, 3}, {"B", 2}, {"c", 1}};
    for (const auto& [s, n] : rows) {
      t.Append();
      if (s) t.FieldByName("s").SetAsString(s);
      if (n) t.FieldByName("n").SetAsInteger(n);
      t.Post();
    }
  }
  // Rows as "n|s" with s folded to lower case ("" for null): ties of equal
  // keys may come in any order.
  auto walk = [](TDbTable& t, bool withN) {
    std::vector<std::string> keys;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string s = t.FieldByName("s").AsString();
      std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
      const TDbField& n = t.FieldByName("n");
      keys.push_back(withN ? (n.IsNull() ? std::string() : std::to_string(n.AsInteger())) + "|" + s : s);
    }
    return keys;
  };
  using Keys = std::vector<std::string>;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "index file loaded" : "indexes built");
    // The dataset of the first pass was destroyed at the end of its round, so none is open on the
    // database when it is replaced.
    if (pass) f.Reopen();
    TDbTable t(*f.Db);
    t.TableName = "o";
    t.Open();
    if (pass) {
      EXPECT_FALSE(t.DataManager()->IndexesRebuiltOnOpen());
    }
    t.SetIndexName("sd");
    EXPECT_EQ(walk(t, false), (Keys{"c", "b", "b", "a", "a", ""}));
    t.SetIndexName("sci");
    EXPECT_EQ(walk(t, false), (Keys{"", "a", "a", "b", "b", "c"}));
    // The index ignores case, so either of the two rows may be the one found.
    ASSERT_TRUE(t.FindKey({TVariant("B")}));
    EXPECT_TRUE(SameText(t.FieldByName("s").AsString(), "b"));
    t.SetIndexName("scid");
    EXPECT_EQ(walk(t, false), (Keys{"c", "b", "b", "a", "a", ""}));
    // The range runs in index order, so its start is the greater text: from "C" down to "b" come c
    // and both spellings of b.
    t.SetRange({TVariant("C")}, {TVariant("b")});
    EXPECT_EQ(walk(t, false), (Keys{"c", "b", "b"}));
    t.CancelRange();
    t.SetIndexName("nds");
    // n runs 3, 2, 2, 1, 1 and ends with its null; within equal n the texts ascend, so 1|a stands
    // before 1|c.
    EXPECT_EQ(walk(t, true), (Keys{"3|", "2|b", "2|b", "1|a", "1|c", "|a"}));
  }
  // Another writer may leave the ascending bits set under the index-wide
  // descending option: the option still rules searches and upkeep.
  f.Db.reset();
  std::string idx = f.Bytes("o.idx");
  for (const std::string& name : {std::string("\x02sd", 3), std::string("\x04scid", 5)}) {
    // A name fills 21 bytes, its length byte first and zeros behind. Searching with the zeros
    // included finds the whole entry and not a longer name that begins alike.
    const size_t at = idx.find(name + std::string(21 - name.size(), '\0'));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(idx[at + 32], 1); // the descending option
    // Only the lowest bit is added; the other bits of that byte keep their values.
    idx[at + 29] = static_cast<char>(idx[at + 29] | 1);
  }
  testsupport::WriteFileBytes(f.Dir.File("o.idx"), idx);
  f.Reopen();
  TDbTable t(*f.Db);
  t.TableName = "o";
  t.Open();
  // The changed file must be taken as it is. A rebuild would write the bits anew, and the searches
  // below would no longer test them.
  EXPECT_FALSE(t.DataManager()->IndexesRebuiltOnOpen());
  for (const char* name : {"sd", "scid"}) {
    SCOPED_TRACE(name);
    t.SetIndexName(name);
    EXPECT_TRUE(t.FindKey({TVariant("c")}));
    EXPECT_TRUE(t.FindKey({TVariant("a")}));
  }
  // The loop ended on "scid". The new greatest text must go to the front of this descending index,
  // which shows that upkeep follows the option too.
  t.Append();
  t.FieldByName("s").SetAsString("d");
  t.Post();
  EXPECT_EQ(walk(t, false), (Keys{"d", "c", "b", "b", "a", "a", ""}));
}

// A renamed table takes all its files along (records, memos, indexes); a
// change of letter case only renames.
TEST(Tables, RenameTakesEveryFileAlong) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  {
    // The edited memo gives the BLOB files content, so that leaving one of them behind would show
    // after the rename.
    TDbTable t(*f.Db);
    OpenNumbers(t);
    AppendNumbers(t, 3);
    ASSERT_TRUE(t.Locate("n", {TVariant(2)}));
    t.Edit();
    t.FieldByName("memo").SetAsString(Pattern(700, 2));
    t.Post();
  }
  {
    // The dataset that renames is itself closed; the one that holds the table open is enough to
    // refuse it.
    TDbTable holder(*f.Db), t(*f.Db);
    holder.TableName = t.TableName = "t";
    holder.Open();
    EXPECT_THROW(t.RenameTable("t2"), Exception); // another dataset holds it
  }
  f.Reopen();
  TDbTable r(*f.Db);
  r.TableName = "t";
  // The second name differs from the first in letter case alone.
  for (const char* name : {"renamed", "Renamed"}) {
    r.RenameTable(name);
    EXPECT_EQ(r.TableName, name);
    TDbTable old(*f.Db);
    old.TableName = "t";
    EXPECT_FALSE(old.Exists());
    r.SetIndexName("n");
    r.Open();
    // A lost index file would show here as a rebuild, even though all records could still be
    // found.
    EXPECT_FALSE(r.DataManager()->IndexesRebuiltOnOpen());
    EXPECT_EQ(r.RecordCount(), 3);
    ASSERT_TRUE(r.FindKey({TVariant(2)}));
    EXPECT_TRUE(r.FieldByName("memo").AsString() == Pattern(700, 2));
    r.Close();
  }
}

TEST(Tables, SetRecNoIsBoundedByTheRecordSet) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  TDbTable t(*f.Db);
  OpenNumbers(t);
  AppendNumbers(t, 10);
  // Three of the ten records pass, and the record numbers count within those three, starting at 1.
  t.SetFilter("n <= 3");
  t.SetFiltered(true);
  EXPECT_EQ(t.RecordCount(), 3);
  t.SetRecNo(2);
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 2);
  // Past the record set (though within the table), or 0: nothing moves.
  for (int32_t value : {5, 4, 0, -1}) {
    EXPECT_NO_THROW(t.SetRecNo(value)) << value;
    EXPECT_EQ(t.RecNo(), 2) << value;
  }
  t.SetRecNo(3);
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 3);
}

TEST(Tables, GraphicHeaderIsStrippedOnlyFromGraphicFields) {
  FolderDb f;
  {
    TDbTable t(*f.Db);
    t.TableName = "g";
    t.FieldDefs.Add("m", ftMemo);
    t.FieldDefs.Add("p", ftGraphic);
    t.CreateTable();
  }
  // Eight header bytes are followed by the five of "BMxyz". The length 13 must be given, as the
  // text holds zeros, and the literal is split because "B" is a hex digit and would join the
  // escape before it.
  const std::string value = std::string("\x01\x00\x00\x01\x04\x00\x00\x00" "BMxyz", 13);
  TDbTable t(*f.Db);
  t.TableName = "g";
  t.Open();
  t.Append();
  t.FieldByName("m").SetAsString(value);
  t.FieldByName("p").SetAsString(value);
  t.Post();
  // The memo returns all 13 bytes although they begin like a graphic header, so the field type
  // decides and not the content.
  EXPECT_EQ(t.FieldByName("m").AsString(), value);
  EXPECT_EQ(t.FieldByName("p").AsString(), "BMxyz");
}

TEST(Tables, RewritingAMemoReusesItsBlocks) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  TDbTable t(*f.Db);
  OpenNumbers(t);
  t.Append();
  t.FieldByName("n").SetAsInteger(1);
  t.Post();
  // The lengths run from 2000 to 2600 bytes, so a value often needs another number of blocks than
  // the one it replaces. Each round is flushed, which lets the freed blocks be used again. Without
  // reuse 200 rewrites would take at least 200 blocks, far past the limit of 12 checked at the
  // end.
  for (int i = 0; i < 200; ++i) {
    t.Edit();
    t.FieldByName("memo").SetAsString(Pattern(2000 + (i % 7) * 100, static_cast<unsigned>(i)));
    t.Post();
    t.FlushBuffers();
  }
  EXPECT_EQ(t.FieldByName("memo").AsString(), Pattern(2000 + (199 % 7) * 100, 199u));
  // Two generations of a value at most: the live one and the one freed
  // since the map was last saved.
  EXPECT_LE(t.DataManager()->BlobFileBlockCount(), 2 * 6);
}

// Blocks freed by one frame are taken by the next values before a checkpoint
// writes them: reads in between see each record's own value, and the
// checkpoint leaves every block with the data of its last owner, whichever
// order the values came in.
TEST(Tables, CheckpointWritesReusedBlocksWithTheirLastValues) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  // Holds the last memo written to each record. A record not yet rewritten has an empty text,
  // which is also what its null memo reads as.
  std::vector<std::string> expected(4);
  {
    TDbTable t(*f.Db);
    OpenNumbers(t);
    for (int n = 0; n < 4; ++n) {
      t.Append();
      t.FieldByName("n").SetAsInteger(n);
      t.Post();
      t.FlushBuffers();
    }
    t.SetIndexName("n");
    for (int i = 0; i < 60; ++i) {
      // The records come in the order 0, 3, 2, 1 and again.
      const int n = (i * 3) % 4;
      ASSERT_TRUE(t.FindKey({n}));
      // Five lengths from 300 to 3100 bytes meet four records, so each record goes through all
      // lengths and the freed runs rarely fit the next value exactly.
      expected[static_cast<size_t>(n)] = Pattern(300 + (i % 5) * 700, static_cast<unsigned>(i));
      t.Edit();
      t.FieldByName("memo").SetAsString(expected[static_cast<size_t>(n)]);
      t.Post();
      t.FlushBuffers();
      // Read back before any checkpoint, from the values still waiting.
      const int other = (n + 1 + i % 3) % 4;
      // The other record is never n itself, since 1 to 3 is added modulo 4. Its memo would be
      // damaged if n had been given blocks that are still in use.
      ASSERT_TRUE(t.FindKey({other}));
      EXPECT_EQ(t.FieldByName("memo").AsString(), expected[static_cast<size_t>(other)]) << i;
      ASSERT_TRUE(t.FindKey({n}));
      EXPECT_EQ(t.FieldByName("memo").AsString(), expected[static_cast<size_t>(n)]) << i;
    }
  }
  // The dataset above has been closed, so these reads come from the files and no longer from
  // values waiting in memory.
  f.Reopen();
  TDbTable t(*f.Db);
  OpenNumbers(t, "n");
  for (int n = 0; n < 4; ++n) {
    ASSERT_TRUE(t.FindKey({n}));
    EXPECT_EQ(t.FieldByName("memo").AsString(), expected[static_cast<size_t>(n)]) << n;
  }
}

TEST(Tables, ReadOnlyTableRefusesPosts) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  TDbTable t(*f.Db);
  t.TableName = "t";
  t.ReadOnly = true;
  t.Open();
  EXPECT_FALSE(t.CanModify());
  // The refusal comes when the insert begins, so no record is ever built up that could not be
  // posted.
  EXPECT_THROW(t.Insert(), EDatabaseError);
}

TEST(Filters, ParseErrorsAndGrammar) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  TDbTable t(*f.Db);
  OpenNumbers(t);
  struct Case {
    const char* Text;
    const char* Error; // null: parses
  } cases[] = {
      {"n = 1 b", "End of line expected, but \" b\" found"},
      {"n 1", "Operator expected, but \" 1\"  found"},
      {"n =", "Number expected, but \"\"  found"},
      {"[n = 1", "Closing square bracket \"]\" expected, but not found in \"n = 1\""},
      {"[ ] = 1", "Invalid field name \" \""},
      {"zz = 1", "Error in TDbDataManager.InternalGetFieldNo - field \"zz\" not found!"},
      {"(n = 1", "Closing bracket \")\" expected, but \"\" found"},
      {"n = 1)", nullptr},
      {"s like 'a%'", nullptr},
      {"n like 'a%'", "Error in TDbDataSet.PrepareValueBuffer - 'like / not like' operation call with not string field!"},
      {"s = 'O''Brien'", nullptr},
  };
  // The messages are compared whole, double spaces included. A closing bracket too many is
  // accepted after a full expression, while a missing one is an error.
  for (const Case& c : cases) {
    // Setting the text does not parse it; the errors are expected from SetFiltered(true). That is
    // why this call stands outside the try block.
    t.SetFilter(c.Text);
    if (!c.Error) {
      EXPECT_NO_THROW(t.SetFiltered(true)) << c.Text;
    } else {
      try {
        t.SetFiltered(true);
        ADD_FAILURE() << c.Text;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.Error) << c.Text;
      }
    }
    // Switched off again, so that the next text is parsed by a change from off to on.
    t.SetFiltered(false);
  }
}

// ---- The model-based cursor test ---------------------------------------------------

namespace {

// One record as the model knows it. N is also its key in the map, and an empty S or Memo stands
// for a null field.
struct Row {
  int32_t N;
  std::string S;
  std::string Memo;
};

// The reference evaluator of the filters the notes store writes.
bool RefFilter(int which, const Row& r) {
  // The cases must stay in step with FilterTexts, whose index is passed here. Empty text counts as
  // null, so it passes "s is null" and no comparison.
  switch (which) {
  case 0: return r.N == 5;
  case 1: return r.S.rfind("b", 0) == 0;                     // s = 'b' (prefix)
  case 2: return (r.N > 100 && r.N <= 300) || r.S.empty();   // with is null
  // Equals s >= 'b' only for the words this test uses, which begin with a, b, c or z. Another word
  // list may need another test here.
  case 3: return !(r.N < 50) && !r.S.empty() && r.S[0] != 'a';
  default: return true;
  }
}
const char* const FilterTexts[] = {"n=5", "(s='b')", "n > 100 and n <= 300 or s is null", "not (n < 50) and s >= 'b'"};

void CheckAgainstModel(TDbTable& t, const std::map<int32_t, Row>& model, std::mt19937& rng) {
  // Expects no range and no filter on entry, since the count covers the whole table. Index, range
  // and filter are changed on the way; at the end the range and filter are off and "n" is the
  // index again.
  ASSERT_EQ(t.RecordCount(), static_cast<int32_t>(model.size()));
  // Index order by n.
  t.SetIndexName("n");
  t.First();
  // The map is sorted by n, so walking it gives the very order that the index must have.
  for (const auto& [n, row] : model) {
    ASSERT_FALSE(t.Eof());
    ASSERT_EQ(t.FieldByName("n").AsInteger(), n);
    ASSERT_EQ(t.FieldByName("s").AsString(), row.S);
    t.Next();
  }
  ASSERT_TRUE(t.Eof());
  // FindKey on present and absent keys.
  for (int k = 0; k < 5; ++k) {
    // The appended keys also lie between 0 and 499, so both hits and misses occur.
    const int32_t key = static_cast<int32_t>(rng() % 500);
    const bool found = t.FindKey({TVariant(key)});
    ASSERT_EQ(found, model.count(key) == 1) << key;
    if (found) {
      ASSERT_EQ(t.FieldByName("memo").AsString(), model.at(key).Memo);
    }
  }
  // SetRange with First/Next.
  const int32_t lo = static_cast<int32_t>(rng() % 500);
  // The range spans 1 to 100 keys and may reach past 499 or hold no record; then both lists are
  // empty.
  const int32_t hi = lo + static_cast<int32_t>(rng() % 100);
  t.SetRange({TVariant(lo)}, {TVariant(hi)});
  std::vector<int32_t> got, want;
  for (t.First(); !t.Eof(); t.Next()) got.push_back(t.FieldByName("n").AsInteger());
  for (auto it = model.lower_bound(lo); it != model.end() && it->first <= hi; ++it) want.push_back(it->first);
  ASSERT_EQ(got, want);
  // Filters inside the range: a narrow one has its few records tested one
  // by one, a wide one is filtered through the whole table's flags.
  for (int which = 0; which < 4; ++which) {
    // The range stays set during the four filters, and only the filter is switched off between
    // them.
    t.SetFilter(FilterTexts[which]);
    t.SetFiltered(true);
    got.clear();
    want.clear();
    for (t.First(); !t.Eof(); t.Next()) got.push_back(t.FieldByName("n").AsInteger());
    for (auto it = model.lower_bound(lo); it != model.end() && it->first <= hi; ++it)
      if (RefFilter(which, it->second)) want.push_back(it->first);
    ASSERT_EQ(got, want) << FilterTexts[which] << " in " << lo << ".." << hi;
    t.SetFiltered(false);
  }
  t.CancelRange();
  // The string index: sorted by s (case-sensitive text order), ties by serial.
  t.SetIndexName("s");
  int count = 0;
  std::string previous;
  for (t.First(); !t.Eof(); t.Next(), ++count) {
    const std::string s = t.FieldByName("s").AsString();
    // Nulls first, then the locale's order of the texts.
    if (count > 0) {
      ASSERT_LE(TblStrComp(previous.c_str(), s.c_str()), 0) << previous << " / " << s;
    }
    previous = s;
  }
  ASSERT_EQ(count, static_cast<int>(model.size()));
  // Locate by the string field.
  if (!model.empty()) {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    if (!it->second.S.empty()) {
      ASSERT_TRUE(t.Locate("s", {TVariant(it->second.S)}));
      // Several records may share a text, so the text is compared and not the number of the record
      // found.
      ASSERT_EQ(t.FieldByName("s").AsString(), it->second.S);
    }
  }
  // Filters against the brute-force evaluator, in index order and not.
  for (int which = 0; which < 4; ++which) {
    // The filters 1 and 3 run in the order of "n", 0 and 2 without an index. The results are
    // sorted before the comparison, because the second kind comes in no order of "n".
    t.SetIndexName(which % 2 ? "n" : "");
    t.SetFilter(FilterTexts[which]);
    t.SetFiltered(true);
    std::vector<int32_t> filtered, expected;
    for (t.First(); !t.Eof(); t.Next()) filtered.push_back(t.FieldByName("n").AsInteger());
    for (const auto& [n, row] : model)
      if (RefFilter(which, row)) expected.push_back(n);
    std::sort(filtered.begin(), filtered.end());
    ASSERT_EQ(filtered, expected) << FilterTexts[which];
    t.SetFiltered(false);
  }
  // The whole-table evaluation (key searches in the indexes on n and s)
  // against the record-by-record one, for every operator, nulls, prefixes
  // and the options.
  static const char* const texts[] = {
      "n=250", "n<>250", "n<250", "n<=250", "n>250", "n>=250", "n=0", "n>499", "s='b'", "s<'b'", "s<='b'",
      "s>'banana'", "s>='bb'", "s<>'b'", "s=''", "s<>''", "s is null", "s is not null", "s='B'", "s>'A'",
      "s like 'b%'", "not s like 'a%'", "id>20", "id<=7", "not (n < 50) and s >= 'b'", "(s='b') or n < 100",
      "not (s='cherry' or n=5)"};
  TDbDataManager& dm = *t.DataManager();
  for (TFilterOptions options : {TFilterOptions(0), TFilterOptions(foCaseInsensitive), TFilterOptions(foNoPartialCompare)}) {
    for (const char* text : texts) {
      TSearchParser parser(dm);
      parser.SetExpression(text, options);
      // The result has one flag for each record, by its position in the table. Comparing both ways
      // of evaluation finds where they disagree; a mistake they share is what the checks against
      // RefFilter are for.
      const std::vector<uint8_t> flags = parser.Evaluate();
      ASSERT_EQ(flags.size(), static_cast<size_t>(dm.RecordCount()));
      for (int32_t r = 0; r < dm.RecordCount(); ++r)
        ASSERT_EQ(flags[static_cast<size_t>(r)] != 0, parser.MatchesRecord(dm.RecordPtr(r)))
            << text << " options " << int(options) << " record " << r;
    }
  }
  // The key searches are really used: n leads an index, s a case-sensitive
  // one (for whole texts: texts that begin alike are not kept together);
  // the automatic indexes count as well as the declared ones.
  auto leadsWith = [&](int32_t index, const char* field, bool caseInsensitive) {
    // A negative number means that no index serves the condition. Otherwise the first field of the
    // index and its case rule are compared, whatever the index is called.
    if (index < 0) return false;
    const TdbIndexHeader& h = dm.Index(index);
    return h.FieldNos[0] == dm.InternalGetFieldNo(field, true) && h.CaseInsensitive[0] == caseInsensitive;
  };
  TSearchParser parser(dm);
  parser.SetExpression("n=1 and s='b'", foNoPartialCompare);
  // The operations stand in the order of the text: 0 is the condition on n and 2 the one on s.
  ASSERT_TRUE(leadsWith(parser.IndexForCondition(parser.Operations()[0]), "n", false));
  ASSERT_TRUE(leadsWith(parser.IndexForCondition(parser.Operations()[2]), "s", false));
  // With the default options s='b' also matches longer texts such as "banana", and then no index
  // may be used. Ignoring case alone does not change that.
  parser.SetExpression("s='b'", 0);
  ASSERT_EQ(parser.IndexForCondition(parser.Operations()[0]), -1);
  parser.SetExpression("s='b'", foCaseInsensitive);
  ASSERT_EQ(parser.IndexForCondition(parser.Operations()[0]), -1);
  // The caller searches with FindKey by n right after this function, so that index must be active
  // again.
  t.SetIndexName("n");
}

} // namespace

// Random appends, edits and deletes are applied to the table and to a map alike, and the two are
// compared in full after each step.
TEST(Tables, ModelBasedCursor) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  // A fixed seed gives the same steps on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  std::map<int32_t, Row> model;
  auto randomText = [&] {
    // Many words begin alike, which matters for the prefix filters, and the empty one gives null
    // texts.
    static const char* const words[] = {"", "a", "apple", "b", "banana", "bb", "cherry", "b2", "zeta"};
    return std::string(words[rng() % 9]);
  };
  auto table = std::make_unique<TDbTable>(*f.Db);
  OpenNumbers(*table, "n");
  for (int step = 0; step < 400; ++step) {
    TDbTable& t = *table;
    // Half of the steps append, three in ten edit and two in ten delete. An empty model forces an
    // append, as the other branches need a record to pick.
    const unsigned action = rng() % 10;
    if (action < 5 || model.empty()) {
      const int32_t n = static_cast<int32_t>(rng() % 500);
      // The initializers in braces are evaluated from left to right, so the order of the random
      // draws is fixed.
      Row row{n, randomText(), Pattern(rng() % 700, static_cast<unsigned>(step))};
      t.Append();
      t.FieldByName("n").SetAsInteger(n);
      t.FieldByName("s").SetAsString(row.S);
      t.FieldByName("memo").SetAsString(row.Memo);
      // "n" is unique, so a key already in the model must be refused. The model is left alone, and
      // the comparison below shows whether the table was too.
      if (model.count(n)) {
        ASSERT_THROW(t.Post(), EDatabaseError);
        t.Cancel();
      } else {
        t.Post();
        model[n] = row;
      }
    } else if (action < 8) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      ASSERT_TRUE(t.FindKey({TVariant(it->first)}));
      // About half of the edits keep their key and half draw a new one, which moves the record in
      // the index or hits a key in use.
      const int32_t n = rng() % 2 ? it->first : static_cast<int32_t>(rng() % 500);
      t.Edit();
      t.FieldByName("n").SetAsInteger(n);
      t.FieldByName("s").SetAsString(randomText());
      const std::string memo = Pattern(rng() % 1500, static_cast<unsigned>(step + 7));
      t.FieldByName("memo").SetAsString(memo);
      if (n != it->first && model.count(n)) {
        ASSERT_THROW(t.Post(), EDatabaseError);
        t.Cancel();
      } else {
        // The text was drawn inside the call above and not kept, so it is read back from the
        // record while it is still being edited.
        Row row{n, t.FieldByName("s").AsString(), memo};
        t.Post();
        // The old entry goes first. When the key has not changed, erasing after the assignment
        // would remove the new row.
        model.erase(it);
        model[n] = row;
      }
    } else {
      // Favours the two ends, where a cursor has no neighbour on one side after the delete. The
      // next line replaces the choice by a random record half of the time.
      auto it = rng() % 3 == 0 ? std::prev(model.end()) : model.begin();
      if (rng() % 2) std::advance(it = model.begin(), static_cast<long>(rng() % model.size()));
      ASSERT_TRUE(t.FindKey({TVariant(it->first)}));
      t.Delete();
      model.erase(it);
    }
    CheckAgainstModel(t, model, rng);
    if (step % 100 == 99) {
      // Ends the dataset, and with it the reference t, before the database is reopened; from here
      // on only *table may be used. It happens after the steps 99, 199, 299 and 399.
      table.reset();
      f.Reopen();
      table = std::make_unique<TDbTable>(*f.Db);
      OpenNumbers(*table, "n");
      ASSERT_FALSE(table->DataManager()->IndexesRebuiltOnOpen());
      CheckAgainstModel(*table, model, rng);
    }
  }
}

// ---- Interrupted writes --------------------------------------------------------------

TEST(Tables, InterruptedFlushKeepsEveryCommittedRow) {
  FaultGuard guard;
  for (const FlushStop& stop : FlushStops) {
    const int stopAt = stop.StopAt;
    // Set before the table is made, so that it holds for each flush of this round.
    TDbDataManager::CheckpointBytes = stop.CheckpointBytes;
    SCOPED_TRACE(Format("checkpoint bytes %d, stop at %d", {static_cast<long long>(stop.CheckpointBytes),
                                                          static_cast<long long>(stopAt)}));
    FolderDb f;
    MakeNumbers(*f.Db, "t");
    {
      TDbTable t(*f.Db);
      OpenNumbers(t);
      AppendRowMemos(t, 1, 20, 97);
      t.FlushBuffers();
      // Uncommitted: more rows, an edited memo, deleted middle rows.
      AppendRowMemos(t, 21, 25, 97);
      // Row 3 grows from 291 to 3000 bytes, so its new memo cannot fit in the place of the old
      // one.
      ASSERT_TRUE(t.Locate("n", {TVariant(3)}));
      t.Edit();
      t.FieldByName("memo").SetAsString(Pattern(3000, 3000));
      t.Post();
      for (int n : {7, 12}) {
        ASSERT_TRUE(t.Locate("n", {TVariant(n)}));
        t.Delete();
      }
      // With stop 0 the second flush is not even begun, and the changes after the first one are
      // simply lost with the process.
      if (stopAt > 0) {
        TDbDataManager::FlushFault = [stopAt](int step) {
          if (step == stopAt) throw EWriteError("stopped");
        };
        EXPECT_THROW(t.FlushBuffers(), EWriteError);
        // Cleared before the table is opened again; otherwise the hook could also stop the writes
        // of the recovery.
        TDbDataManager::FlushFault = nullptr;
      }
      // The process dies: nothing more reaches the files.
      t.DataManager()->Abandon();
    }
    f.Reopen();
    TDbTable t(*f.Db);
    OpenNumbers(t, "n");
    // The table was never closed in order, so its index file cannot be relied on, wherever the
    // stop came.
    EXPECT_TRUE(t.DataManager()->IndexesRebuiltOnOpen());
    std::vector<int32_t> seen;
    for (t.First(); !t.Eof(); t.Next()) {
      const int32_t n = t.FieldByName("n").AsInteger();
      seen.push_back(n);
      const std::string memo = t.FieldByName("memo").AsString();
      // Depending on how far the flush got, the old or the new memo is right, but never a mixture
      // of the two.
      if (n == 3) {
        EXPECT_TRUE(memo == Pattern(3 * 97, 3) || memo == Pattern(3000, 3000));
      } else {
        EXPECT_TRUE(memo == RowMemo(n, 97)) << n << " size " << memo.size();
      }
    }
    for (int i = 1; i <= 20; ++i) {
      // The deletes of 7 and 12 were part of the stopped flush, so both outcomes are allowed. The
      // same goes for the rows 21 to 25, whose memos are checked whenever they appear.
      if (i != 7 && i != 12) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), i), seen.end()) << i;
      }
    }
    std::vector<int32_t> unique = seen;
    std::sort(unique.begin(), unique.end());
    // A row written by the flush and applied once more by the recovery would show as a duplicate
    // here.
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    AppendWithMemo(t, 1000, "after");
    EXPECT_NO_THROW(t.Close());
  }
}

// Many flushes, some of them checkpoints (a small checkpoint size), then a
// stop: the reopened table holds exactly what the last flush committed, its
// journal has been written into the files, and a clean close leaves nothing
// to repair. Encrypted tables store enciphered records in their frames.
TEST(Tables, JournalFramesAndCheckpointsKeepEveryFlushedChange) {
  FaultGuard guard;
  for (const char* password : {"", "frame key"}) {
    SCOPED_TRACE(password);
    // A memo has at most 1499 bytes, so several frames gather before a checkpoint is due, and the
    // 160 flushes bring both kinds.
    TDbDataManager::CheckpointBytes = 6000;
    FolderDb f;
    {
      TDbTable t(*f.Db);
      t.TableName = "t";
      t.FieldDefs.Add("n", ftInteger);
      t.FieldDefs.Add("memo", ftMemo);
      t.IndexDefs.Add("n", "n", ixUnique);
      t.Password = password;
      t.CreateTable();
    }
    std::map<int32_t, std::string> model;
    std::mt19937 rng(7);
    {
      TDbTable t(*f.Db);
      OpenNumbers(t, "n", password);
      for (int step = 0; step < 160; ++step) {
        // Only 40 keys for 160 steps, so most keys come back and are edited, deleted and appended
        // again.
        const int32_t n = static_cast<int32_t>(rng() % 40);
        // One memo in five is empty, which also covers a record whose BLOB value is taken away.
        const std::string memo = rng() % 5 == 0 ? std::string() : Pattern(rng() % 1500, static_cast<unsigned>(step));
        if (t.FindKey({TVariant(n)})) {
          if (rng() % 3 == 0) {
            t.Delete();
            model.erase(n);
          } else {
            t.Edit();
            t.FieldByName("memo").SetAsString(memo);
            t.Post();
            model[n] = memo;
          }
        } else {
          AppendWithMemo(t, n, memo);
          model[n] = memo;
        }
        // Flushed after each step, so the model always equals the last committed state.
        t.FlushBuffers();
      }
      // One change that no flush commits.
      t.Append();
      t.FieldByName("n").SetAsInteger(1000);
      t.Post();
      // The last flush must have been a frame, so that the reopening has a journal to work
      // through. Seed, sizes and step count decide this, and a change to them can move the
      // checkpoint.
      EXPECT_GT(f.Bytes("t.jnl").size(), 0u);
      t.DataManager()->Abandon();
    }
    auto check = [&](TDbTable& t) {
      ASSERT_EQ(t.RecordCount(), static_cast<int32_t>(model.size()));
      for (const auto& [n, memo] : model) {
        ASSERT_TRUE(t.FindKey({TVariant(n)})) << n;
        EXPECT_TRUE(t.FieldByName("memo").AsString() == memo) << n;
      }
      EXPECT_FALSE(t.FindKey({TVariant(1000)}));
    };
    f.Reopen();
    {
      TDbTable t(*f.Db);
      OpenNumbers(t, "n", password);
      EXPECT_TRUE(t.DataManager()->IndexesRebuiltOnOpen());
      // Opening has already carried the frames over into the table files and emptied the journal.
      EXPECT_EQ(f.Bytes("t.jnl").size(), 0u);
      check(t);
      t.Close();
    }
    f.Reopen();
    TDbTable t(*f.Db);
    OpenNumbers(t, "n", password);
    // The close above was an orderly one, so the second opening loads the indexes and has nothing
    // to report.
    EXPECT_FALSE(t.DataManager()->IndexesRebuiltOnOpen());
    EXPECT_TRUE(t.DataManager()->OpenRepairs().empty());
    check(t);
  }
}

// A power loss can leave journal pages in the container that never reached
// the disk and fail their check: the frames before them are kept, the rest
// dropped, and the table opens for writing without a repair.
TEST(Tables, AJournalPageThatFailsItsCheckEndsTheJournal) {
  testsupport::TempDir dir;
  const std::string file = dir.File("j.edb");
  constexpr int Rows = 12;
  {
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.CreateDatabase();
    MakeNumbers(db, "t");
    TDbTable t(db);
    OpenNumbers(t);
    for (int i = 1; i <= Rows; ++i) {
      // The twelve memos come to 18,000 bytes, so the frames need several pages of 4096 bytes.
      AppendWithMemo(t, i, Pattern(1500, static_cast<unsigned>(i)));
      t.FlushBuffers();
    }
    t.DataManager()->Abandon();
  }
  int32_t lastPage = -1, journalPages = 0;
  {
    // The store is opened directly to find where the journal lies, in a scope of its own, so that
    // it is closed before the bytes are changed.
    TESingleFileStore store(file, 2, false);
    const int entry = store.Directory().FindEntry("\\t.jnl");
    ASSERT_GE(entry, 0);
    TDIREntry e = store.Directory().ReadItem(entry);
    TIntegerArray *maps, *data;
    store.FileMaps().GetMaps(e, maps, data);
    journalPages = data->Count();
    // This is the page's number within the container, not its place within the journal.
    lastPage = (*data)[journalPages - 1];
  }
  ASSERT_GE(journalPages, 3) << "the frames should span several pages";
  // The container's pages are 4 KB after a part header of 280 bytes.
  std::string bytes = testsupport::ReadFileBytes(file);
  // The byte 100 of that page. Page 10, for example, gives 280 + 40,960 + 100 = 41,340.
  const size_t at = 280 + static_cast<size_t>(lastPage) * 4096 + 100;
  ASSERT_LT(at, bytes.size());
  // An exclusive or with a value other than 0 changes the byte whatever it was.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  testsupport::WriteFileBytes(file, bytes);

  TDbDatabase db;
  db.SetDatabaseFileName(file);
  TDbTable t(db);
  ASSERT_NO_THROW(OpenNumbers(t, "n"));
  const std::vector<std::string> repairs = t.DataManager()->OpenRepairs();
  EXPECT_TRUE(std::any_of(repairs.begin(), repairs.end(),
                          [](const std::string& r) { return r.find("journal") != std::string::npos; }));
  // Whole frames before the damaged page: rows 1..k, each with its memo.
  const int32_t kept = t.RecordCount();
  // How many rows stay depends on the size of the frames, so the test only asks for at least one
  // and fewer than twelve.
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, Rows);
  for (int i = 1; i <= kept; ++i) {
    ASSERT_TRUE(t.FindKey({TVariant(i)})) << i;
    EXPECT_TRUE(t.FieldByName("memo").AsString() == Pattern(1500, static_cast<unsigned>(i))) << i;
  }
  // And it takes writes again.
  AppendWithMemo(t, 100, "after");
  t.FlushBuffers();
  t.Close();
  // Opened a second time, so that the new row is read back after a full close.
  t.Open();
  EXPECT_EQ(t.RecordCount(), kept + 1);
  EXPECT_TRUE(t.FindKey({TVariant(100)}));
}

// A reader elsewhere (its own store object, as another program has) sees
// what the writer flushed into journal frames, BLOB values included, and
// writes nothing.
TEST(Tables, AReaderSeesFlushedFramesAndWritesNothing) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  TDbTable t(*f.Db);
  OpenNumbers(t);
  AppendRowMemos(t, 1, 6, 300, true);
  ASSERT_TRUE(t.Locate("n", {TVariant(2)}));
  t.Delete();
  t.FlushBuffers();
  ASSERT_GT(f.Bytes("t.jnl").size(), 0u); // the table files have not been rewritten
  // Taken while the writer is still open, and compared at the end with the writer doing nothing in
  // between. Any difference must then come from the reader.
  std::map<std::string, std::string> before;
  for (const char* ext : {".dat", ".bif", ".bdf", ".idx", ".jnl"}) before[ext] = f.Bytes(std::string("t") + ext);

  // A file system object of its own keeps the reader from sharing the data manager of t, so it has
  // to learn everything from the files.
  TDiskPlainFileSystem elsewhere(f.Dir.Path());
  TDbDataManager reader(&elsewhere, "t");
  reader.Open(true);
  ASSERT_EQ(reader.RecordCount(), 5);
  const int32_t n = reader.InternalGetFieldNo("n", true);
  const int32_t memo = reader.InternalGetFieldNo("memo", true);
  std::set<int32_t> seen;
  // Goes by the position of the records, in no order of "n". The number read from each record
  // tells which memo belongs to it.
  for (int32_t r = 0; r < reader.RecordCount(); ++r) {
    const auto i = static_cast<int32_t>(GetBufferValue(reader, reader.RecordPtr(r), n).AsInt64());
    seen.insert(i);
    EXPECT_TRUE(reader.ReadBLOBValue(memo, r) == RowMemo(i, 300)) << i;
  }
  EXPECT_EQ(seen, (std::set<int32_t>{1, 3, 4, 5, 6}));
  // Closed before the comparison, so that anything written on closing would be found too.
  reader.Close();
  for (const auto& [ext, bytes] : before) EXPECT_TRUE(f.Bytes(std::string("t") + ext) == bytes) << ext;
}

TEST(Tables, InterruptedIndexSwapKeepsDeclaredIndexes) {
  FaultGuard guard;
  // These steps come after the five of a checkpoint and are reached by Close.
  for (int stopAt : {6, 7}) {
    FolderDb f;
    MakeNumbers(*f.Db, "t");
    {
      TDbTable t(*f.Db);
      OpenNumbers(t);
      t.Append();
      t.FieldByName("n").SetAsInteger(1);
      t.Post();
      TDbDataManager::FlushFault = [stopAt](int step) {
        if (step == stopAt) throw EWriteError("stopped");
      };
      EXPECT_THROW(t.Close(), EWriteError);
      // Cleared before t is destroyed at the end of the scope, since the destructor must not meet
      // the fault again.
      TDbDataManager::FlushFault = nullptr;
    }
    f.Reopen();
    TDbTable t(*f.Db);
    // Opening in the order of "s" needs that index to exist, so this alone shows that its
    // declaration survived; "n" is checked below.
    EXPECT_NO_THROW(OpenNumbers(t, "s")) << stopAt;
    EXPECT_GE(t.DataManager()->FindIndex("n"), 0);
    EXPECT_EQ(t.RecordCount(), 1);
  }
}

TEST(Tables, ShortBlobMapIsPaddedOnOpen) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  // Taken right after the table was made, when the map covers no record.
  const std::string bifEmpty = f.Bytes("t.bif");
  {
    TDbTable t(*f.Db);
    OpenNumbers(t);
    AppendNumbers(t, 3);
  }
  // The files must be closed before the map is replaced, or the database could write its own
  // version over it.
  f.Db->Disconnect();
  testsupport::WriteFileBytes(f.Dir.File("t.bif"), bifEmpty); // a map that counts no records
  f.Reopen();
  TDbTable t(*f.Db);
  OpenNumbers(t);
  EXPECT_EQ(t.RecordCount(), 3);
  // The last record lies beyond what the old map covered. Giving it a memo uses an entry that the
  // opening has added.
  t.Last();
  t.Edit();
  t.FieldByName("memo").SetAsString("x");
  t.Post();
  EXPECT_EQ(t.FieldByName("memo").AsString(), "x");
  EXPECT_NO_THROW(t.Close());
}

// ---- Containers --------------------------------------------------------------------------

TEST(Tables, SecondHolderOfAContainerIsReadOnly) {
  testsupport::TempDir dir;
  {
    TDbDatabase setup;
    setup.SetDatabaseFileName(dir.File("user.edb"));
    setup.CreateDatabase();
    CreateNotesTables(setup);
    TDbTable a(setup);
    a.TableName = "sn_default";
    a.Open();
    a.Append();
    a.FieldByName("vindex").SetAsInteger(1);
    a.FieldByName("text").SetAsString("note");
    a.Post();
  }
  // Read after the setup database is gone, so that the file is complete.
  const std::string before = testsupport::ReadFileBytes(dir.File("user.edb"));
  {
    // The first holder is another program: it writes and lets others only
    // read, as a container does. (Databases of one process share the file.)
    const TFileHandle first = FileOpen(dir.File("user.edb"), fmOpenReadWrite | fmShareDenyWrite);
    ASSERT_NE(first, INVALID_FILE);
    // Closes the handle even if an ASSERT leaves the test early. It is declared before the second
    // database and is therefore destroyed after it.
    struct Closer {
      TFileHandle H;
      ~Closer() { FileClose(H); }
    } closer{first};
    TDbDatabase second;
    second.SetDatabaseFileName(dir.File("user.edb"));
    // Connecting does not fail when the file cannot be opened for writing; the database becomes
    // read-only instead.
    second.Connect();
    EXPECT_TRUE(second.IsReadOnly());
    TDbTable b(second);
    b.TableName = "sn_default";
    b.Open();
    EXPECT_EQ(b.RecordCount(), 1);
    EXPECT_EQ(b.FieldByName("text").AsString(), "note");
    EXPECT_FALSE(b.CanModify());
    // Refused at the start of the edit, as with a read-only dataset.
    EXPECT_THROW(b.Edit(), EDatabaseError);
    TDbTable c(second);
    c.TableName = "config";
    EXPECT_THROW(c.CreateTable(), EDatabaseError);
  }
  // Compared after the second database has closed, so a write on closing would be noticed.
  EXPECT_TRUE(testsupport::ReadFileBytes(dir.File("user.edb")) == before);
}

// Two databases of one process naming the same container file (or folder)
// share its store and the storage manager of each table: neither becomes a
// read-only second holder, each sees the other's rows at once, and the
// file stays open until the last of them disconnects.
TEST(Tables, TwoDatabasesOnOneFileShareIt) {
  testsupport::TempDir dir;
  auto add = [](TDbTable& t, int n) {
    t.Append();
    t.FieldByName("n").SetAsInteger(n);
    t.Post();
  };
  for (bool container : {true, false}) {
    SCOPED_TRACE(container ? "container" : "folder");
    auto use = [&](TDbDatabase& db) {
      if (container) db.SetDatabaseFileName(dir.File("shared.edb"));
      else db.SetDirectory(dir.Path());
    };
    if (container) {
      TDbDatabase maker;
      maker.SetDatabaseFileName(dir.File("shared.edb"));
      maker.CreateDatabase();
    }
    auto first = std::make_unique<TDbDatabase>(); // outlives the tables below
    use(*first);
    MakeNumbers(*first, "t");
    // It reaches the file through ".\" and in other letter case, so the sharing must go by the
    // file itself and not by the spelling of its path.
    TDbDatabase second;
    // The same file named another way.
    if (container) second.SetDatabaseFileName(dir.Path() + ".\\SHARED.edb");
    else second.SetDirectory(dir.Path());
    second.Connect();
    EXPECT_FALSE(second.IsReadOnly());
    TDbTable a(*first), b(second);
    a.TableName = b.TableName = "t";
    a.SetIndexName("n");
    b.SetIndexName("n");
    a.Open();
    b.Open();
    // One manager for both means one set of records and indexes. That is why each sees the other's
    // rows before any flush, and why the first database also counts the dataset of the second.
    EXPECT_EQ(a.DataManager(), b.DataManager());
    EXPECT_EQ(first->DatasetCount("t"), 2);
    add(a, 1);
    add(b, 2);
    EXPECT_EQ(a.RecordCount(), 2);
    EXPECT_TRUE(b.FindKey({TVariant(1)}));
    EXPECT_THROW(add(b, 1), EDatabaseError); // one index: the key is taken
    // The refused Post leaves b inserting, and the record has to be dropped before b can go on.
    b.Cancel();
    EXPECT_EQ(b.RecordCount(), 2);
    a.FlushBuffers();
    a.Close();
    first->Disconnect(); // the second database keeps the store
    add(b, 3);
    b.Close();
    if (container) {
      std::string log;
      TDbDatabase compact;
      compact.SetDatabaseFileName(dir.File("shared.edb"));
      // Compacting needs the file for itself. The dataset b is closed by now, but its database is
      // still connected.
      EXPECT_THROW(compact.CompactDatabase(log), Exception); // the second database holds it
    }
    second.Disconnect();
    TDbDatabase again;
    use(again);
    TDbTable c(again);
    c.TableName = "t";
    c.Open();
    // The rows 1 and 2 were flushed through a, and 3 was added after the first database had
    // disconnected.
    EXPECT_EQ(c.RecordCount(), 3);
    c.Close();
    c.DeleteTable();
  }
}

TEST(Tables, AReadOnlyHolderKeepsWritersOfTheProcessOut) {
  testsupport::TempDir dir;
  {
    TDbDatabase db;
    db.SetDatabaseFileName(dir.File("ro.edb"));
    db.CreateDatabase();
    MakeNumbers(db, "t");
  }
  TDbDatabase reader;
  reader.SetDatabaseFileName(dir.File("ro.edb"));
  // Must be set before Connect, which is where the way of opening is chosen.
  reader.ReadOnly = true;
  reader.Connect();
  TDbDatabase writer;
  writer.SetDatabaseFileName(dir.File("ro.edb"));
  try {
    // The writer is refused outright and does not silently become read-only, unlike a database
    // that finds the file held by another program.
    writer.Connect();
    ADD_FAILURE() << "a writer joined a read-only store";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "TDbDatabaseManager.ConnectDatabase - database is already open in read-only mode.");
  }
  // A further reader may join, as it asks for no more than the first one has.
  TDbDatabase secondReader;
  secondReader.SetDatabaseFileName(dir.File("ro.edb"));
  secondReader.ReadOnly = true;
  EXPECT_NO_THROW(secondReader.Connect());
  EXPECT_TRUE(secondReader.IsReadOnly());
}

TEST(Tables, EncryptedTableNeedsItsPasswordInEveryDataset) {
  FolderDb f;
  {
    TDbTable t(*f.Db);
    t.TableName = "secret";
    // A password set before CreateTable makes the table an encrypted one.
    t.Password = "pass word";
    t.FieldDefs.Add("s", ftString, 40);
    t.FieldDefs.Add("m", ftMemo);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("s").SetAsString("plain text value");
    t.FieldByName("m").SetAsString("memo text value");
    t.Post();
  }
  f.Reopen();
  // Searched after the reopen, when the record and its memo are surely in the files; otherwise a
  // missing text would prove nothing.
  EXPECT_EQ(f.Bytes("secret.dat").find("plain text value"), std::string::npos);
  EXPECT_EQ(f.Bytes("secret.bdf").find("memo text value"), std::string::npos);
  TDbTable wrong(*f.Db);
  wrong.TableName = "secret";
  wrong.Password = "other";
  // Nothing has the table open yet, so the password is checked against the files here. The second
  // attempt below meets a table that is already open.
  EXPECT_THROW(wrong.Open(), EDatabaseError);
  TDbTable right(*f.Db);
  right.TableName = "secret";
  right.Password = "pass word";
  right.Open();
  EXPECT_EQ(right.FieldByName("s").AsString(), "plain text value");
  EXPECT_EQ(right.FieldByName("m").AsString(), "memo text value");
  // A second dataset on the open table is checked against the header's
  // flag, not against what it believes about the table.
  try {
    wrong.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "TDbDataManager.ConnectDataset - Inavlid password for table \"secret\"");
  }
  TDbTable second(*f.Db);
  second.TableName = "secret";
  second.Password = "pass word";
  EXPECT_NO_THROW(second.Open());
  EXPECT_EQ(second.RecordCount(), 1);
}

// Damaged files open with repairs or raise; they never crash the program.
TEST(TableFiles, DamagedFilesRaiseOrOpenButNeverCrash) {
  FolderDb f;
  MakeNumbers(*f.Db, "t");
  {
    TDbTable t(*f.Db);
    OpenNumbers(t);
    for (int i = 1; i <= 30; ++i) {
      t.Append();
      t.FieldByName("n").SetAsInteger(i);
      t.FieldByName("s").SetAsString("s" + std::to_string(i));
      t.FieldByName("memo").SetAsString(Pattern(static_cast<size_t>(i) * 50, static_cast<unsigned>(i)));
      t.Post();
    }
  }
  // The good copies are taken after the disconnect, when all four files are complete.
  f.Db->Disconnect();
  std::map<std::string, std::string> good;
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) good[ext] = f.Bytes(std::string("t") + ext);
  std::mt19937 rng(99);
  for (int round = 0; round < 45; ++round) {
    // The damage goes round the .dat, .idx and .bif files; the .bdf file is restored but never
    // damaged.
    const char* ext = round % 3 == 0 ? ".dat" : (round % 3 == 1 ? ".idx" : ".bif");
    std::string bytes = good[ext];
    // The limit is drawn anew before each pass, so one to four bytes are overwritten. A drawn byte
    // may also equal the old one.
    for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k)
      bytes[rng() % bytes.size()] = static_cast<char>(rng());
    // The rounds 9, 19, 29 and 39 also cut the file short, to nothing at all if 0 is drawn.
    if (round % 10 == 9) bytes.resize(rng() % bytes.size());
    // All four files are written back, not just the damaged one, because the opening in the round
    // before may have repaired the others.
    for (const auto& [e, b] : good) testsupport::WriteFileBytes(f.Dir.File("t" + e), e == ext ? bytes : b);
    // A journal left by the round before would otherwise be applied to the restored files.
    std::remove(f.Dir.File("t.jnl").c_str());
    f.Reopen();
    try {
      TDbTable t(*f.Db);
      // There is no expectation on the result: opening and reading may succeed or raise Exception.
      // An error of another type is not caught and fails the test.
      OpenNumbers(t);
      for (t.First(); !t.Eof(); t.Next()) {
        // A memo that cannot be read does not end the walk, so the records after it are tried as
        // well.
        try {
          t.FieldByName("memo").AsString();
        } catch (const Exception&) {
        }
      }
    } catch (const Exception&) {
    }
  }
}

TEST(Tables, AFailedFlushRaisesAndARetryWritesEverything) {
  FaultGuard guard;
  for (const FlushStop& stop : FlushStops) {
    const int failAt = stop.StopAt;
    // Stop 0 raises nothing, so there would be no failure to retry. What remains is the stops 1 to
    // 4 of a checkpoint and 1 and 2 of a frame.
    if (failAt == 0 || failAt == 5) continue;
    TDbDataManager::CheckpointBytes = stop.CheckpointBytes;
    FolderDb f;
    MakeNumbers(*f.Db, "t");
    {
      TDbTable t(*f.Db);
      OpenNumbers(t);
      for (int i = 1; i <= 5; ++i) {
        AppendWithMemo(t, i, Pattern(700, static_cast<unsigned>(i)));
      }
      TDbDataManager::FlushFault = [failAt](int step) {
        if (step == failAt) throw EWriteError("disk full");
      };
      EXPECT_THROW(t.FlushBuffers(), EWriteError) << failAt;
      TDbDataManager::FlushFault = nullptr;
      // The same dataset flushes again once the fault is gone. The failed attempt must therefore
      // have kept every pending change.
      EXPECT_NO_THROW(t.FlushBuffers());
    }
    f.Reopen();
    TDbTable t(*f.Db);
    OpenNumbers(t);
    // Exactly five: fewer would mean that the retry left rows out, more that it wrote some of them
    // twice.
    ASSERT_EQ(t.RecordCount(), 5) << failAt;
    for (t.First(); !t.Eof(); t.Next())
      EXPECT_TRUE(t.FieldByName("memo").AsString() == Pattern(700, static_cast<unsigned>(t.FieldByName("n").AsInteger())));
  }
}
