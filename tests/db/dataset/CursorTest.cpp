// The cursor's positions, states and buffers, on which record search,
// ranges and the notes store's loops depend.
#include <gtest/gtest.h>

#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "tests/TestSupport.h"

namespace {

// Pins down what a table's cursor does when it moves, edits, searches, filters and follows an
// index, and which events and notices come with that. Fixture makes an in-memory table with an
// auto-increment id, a number n and a short text s, indexed on n, and adds rows with n = 10, 20,
// 30 and so on. N() reads n from the current record, so a test can name its position by value.
// Tests that need other fields or files on disk build their own tables. After filling, the cursor
// is wherever the last Post left it, so tests move to a known record first. Db is declared before
// T, so the table is destroyed before its database.
struct Fixture {
  TDbDatabase Db;
  std::unique_ptr<TDbTable> T;
  explicit Fixture(int rows) {
    Db.SetInMemory(true);
    Db.SetDatabaseName("cursor");
    T = std::make_unique<TDbTable>(Db);
    T->TableName = "t";
    T->FieldDefs.Add("id", ftAutoInc);
    T->FieldDefs.Add("n", ftInteger);
    T->FieldDefs.Add("s", ftString, 10);
    T->IndexDefs.Add("n", "n", 0);
    T->CreateTable();
    T->Open();
    for (int i = 1; i <= rows; ++i) {
      T->Append();
      T->FieldByName("n").SetAsInteger(i * 10);
      T->Post();
    }
  }
  int N() { return T->FieldByName("n").AsInteger(); }
};

} // namespace

// With no records both ends hold at once, so a loop from First until Eof runs zero times.
TEST(Cursor, EmptyTableIsBofAndEof) {
  Fixture f(0);
  TDbTable& t = *f.T;
  t.First();
  EXPECT_TRUE(t.Bof());
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_EQ(t.RecNo(), 0);
  EXPECT_TRUE(t.FieldByName("n").IsNull());
  EXPECT_THROW(t.Delete(), Exception);
  t.Edit(); // an empty table edits by inserting
  EXPECT_EQ(t.State(), dsInsert);
  t.Cancel();
  EXPECT_EQ(t.State(), dsBrowse);
}

TEST(Cursor, NavigationFlagsAndRecNo) {
  Fixture f(3);
  TDbTable& t = *f.T;
  t.First();
  EXPECT_TRUE(t.Bof());
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(f.N(), 10);
  // Moving back from the first record changes nothing and does not raise.
  t.Prior();
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(f.N(), 10);
  t.Next();
  EXPECT_FALSE(t.Bof());
  EXPECT_EQ(t.RecNo(), 2);
  // This step reaches record 3 without setting Eof. It takes the second Next, which finds nothing
  // further, to set it, so a loop until Eof still visits the last record.
  t.Next();
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(f.N(), 30); // Eof stays on the last record
  // Last sets Eof at once, unlike reaching the same record with Next.
  t.Last();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecNo(), 3);
  t.Insert();
  EXPECT_EQ(t.RecNo(), 4); // after every stored record
  t.Cancel();
  EXPECT_EQ(f.N(), 30); // cancel goes back to where the insert began
}

TEST(Cursor, PostAndDeleteKeepAMeaningfulPosition) {
  Fixture f(5);
  TDbTable& t = *f.T;
  t.SetIndexName("n");
  ASSERT_TRUE(t.FindKey({TVariant(30)}));
  t.Edit();
  // In the order of n the rows become 10, 20, 40, 50, 55, so the changed record moves from place 3
  // to place 5.
  t.FieldByName("n").SetAsInteger(55);
  t.Post();
  EXPECT_EQ(f.N(), 55); // the cursor follows the record to its new place
  EXPECT_EQ(t.RecNo(), 5);
  t.Delete();
  EXPECT_EQ(f.N(), 50); // deleting the last row leaves the new last one
  ASSERT_TRUE(t.FindKey({TVariant(10)}));
  t.Delete();
  EXPECT_EQ(f.N(), 20); // deleting elsewhere leaves the next one
  EXPECT_EQ(t.RecordCount(), 3);
}

TEST(Cursor, BookmarksSurviveChangesOfOrderAndOtherRows) {
  Fixture f(4);
  TDbTable& t = *f.T;
  t.SetIndexName("n");
  ASSERT_TRUE(t.FindKey({TVariant(30)}));
  // A bookmark stands for the record and not its place: it still finds n = 30 after an earlier row
  // is deleted and the order changes.
  const int32_t mark = t.GetBookmark();
  t.First();
  t.Delete();
  t.SetIndexName("");
  EXPECT_TRUE(t.GotoBookmark(mark));
  EXPECT_EQ(f.N(), 30);
  // An unknown bookmark gives false and leaves the cursor where it was.
  EXPECT_FALSE(t.GotoBookmark(9999));
  EXPECT_EQ(f.N(), 30);
  // A deleted record's bookmark is no longer valid; order follows the index.
  t.SetIndexName("n");
  ASSERT_TRUE(t.FindKey({TVariant(20)}));
  const int32_t twenty = t.GetBookmark();
  t.Delete();
  EXPECT_FALSE(t.BookmarkValid(twenty));
  EXPECT_TRUE(t.BookmarkValid(mark));
  ASSERT_TRUE(t.FindKey({TVariant(40)}));
  const int32_t forty = t.GetBookmark();
  EXPECT_EQ(t.CompareBookmarks(mark, mark), 0);
  // Records 30 and 40 are left, and the comparison goes by their order in index n. Bookmark 0
  // belongs to no record and sorts before a real one.
  EXPECT_EQ(t.CompareBookmarks(mark, forty), -1);
  EXPECT_EQ(t.CompareBookmarks(forty, mark), 1);
  EXPECT_EQ(t.CompareBookmarks(0, mark), -1);
  // The record of mark still exists, but validity is judged within the current range, which holds
  // n = 40 alone.
  t.SetRange({TVariant(40)}, {TVariant(40)});
  EXPECT_FALSE(t.BookmarkValid(mark)); // outside the range
}

TEST(Cursor, FieldsNeedEditOrInsertState) {
  Fixture f(1);
  TDbTable& t = *f.T;
  t.First();
  // Browsing allows reading only; a write needs Edit, Insert or Append first.
  EXPECT_THROW(t.FieldByName("n").SetAsInteger(1), EDatabaseError);
  EXPECT_THROW(t.FieldByName("nope"), EDatabaseError);
  t.Edit();
  // The auto-increment field refuses a value even while editing.
  EXPECT_THROW(t.FieldByName("id").SetAsInteger(5), EDatabaseError);
  t.FieldByName("s").SetAsString("0123456789abc"); // cut to the size
  t.Post();
  EXPECT_EQ(t.FieldByName("s").AsString(), "0123456789");
  t.Edit();
  t.FieldByName("s").SetAsString("");
  t.Post();
  EXPECT_TRUE(t.FieldByName("s").IsNull()); // empty text is stored as null
}

// The filter event is asked about each record the Filter text lets
// through, reads that record's fields, and applies only while Filtered.
TEST(Cursor, OnFilterRecordNarrowsTheFilteredRecordSet) {
  Fixture f(5);
  TDbTable& t = *f.T;
  std::vector<TDataSetState> states;
  // Notes the state at each call, which shows both how often the event is asked and that the table
  // is in dsFilter meanwhile.
  t.OnFilterRecord = [&](TDbTable& d, bool& accept) {
    states.push_back(d.State());
    accept = d.FieldByName("n").AsInteger() % 20 == 0;
  };
  auto shown = [&] {
    std::vector<int> ns;
    for (t.First(); !t.Eof(); t.Next()) ns.push_back(f.N());
    return ns;
  };
  EXPECT_EQ(shown(), (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_TRUE(states.empty());
  t.SetFiltered(true);
  EXPECT_EQ(shown(), (std::vector<int>{20, 40}));
  // Five entries for switching the filter on and walking the set together: each record is asked
  // once, and moving through the result does not ask again.
  EXPECT_EQ(states, std::vector<TDataSetState>(5, dsFilter));
  EXPECT_EQ(t.State(), dsBrowse);
  // The record with n = 30 exists but is filtered out, so a search does not see it.
  EXPECT_FALSE(t.Locate("n", {TVariant(30)}));
  t.SetFilter("n >= 30");
  // The text lets 30, 40 and 50 through, and of these the event accepts 40: a record must pass
  // both.
  EXPECT_EQ(shown(), (std::vector<int>{40}));
  t.OnFilterRecord = [](TDbTable&, bool&) { throw EDatabaseError("filter failed"); };
  // When the event raises, the error reaches the caller, and the table must be back in dsBrowse
  // rather than left in dsFilter.
  EXPECT_THROW(t.Refresh(), EDatabaseError);
  EXPECT_EQ(t.State(), dsBrowse);
  t.OnFilterRecord = nullptr;
  // Refresh makes the record set again, now by the text alone.
  t.Refresh();
  EXPECT_EQ(shown(), (std::vector<int>{30, 40, 50}));
}

TEST(Cursor, FindFirstAndNextFollowTheFilterText) {
  Fixture f(6);
  TDbTable& t = *f.T;
  // The text is set without SetFiltered(true). The Find calls step over records that do not match,
  // while all six stay visible to the rest.
  t.SetFilter("n > 20 and n < 60");
  EXPECT_TRUE(t.FindFirst());
  EXPECT_EQ(f.N(), 30);
  EXPECT_TRUE(t.FindNext());
  EXPECT_EQ(f.N(), 40);
  EXPECT_TRUE(t.FindLast());
  EXPECT_EQ(f.N(), 50);
  // The next record is 60, which the text rules out, so the search fails, Found turns false and
  // the cursor stays on 50.
  EXPECT_FALSE(t.FindNext());
  EXPECT_FALSE(t.Found());
  EXPECT_EQ(f.N(), 50);
  EXPECT_EQ(t.RecordCount(), 6); // the filter is not switched on
}

TEST(Cursor, IndexRebuildIsReportedToTheProgressHook) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  {
    TDbTable t(db);
    t.TableName = "t";
    t.FieldDefs.Add("n", ftInteger);
    t.IndexDefs.Add("n", "n", 0);
    t.CreateTable();
  }
  // Without its index file the table has to build its indexes again when it opens.
  std::remove(dir.File("t.idx").c_str());
  std::vector<int> calls;
  TDbDataManager::OnBuildIndexesProgress = [&calls](const std::string&, int percent, bool) { calls.push_back(percent); };
  TDbTable t(db);
  t.TableName = "t";
  t.Open();
  // The hook is static and holds a reference to the local calls, so it must be cleared before this
  // test ends.
  TDbDataManager::OnBuildIndexesProgress = nullptr;
  EXPECT_TRUE(t.DataManager()->IndexesRebuiltOnOpen());
  EXPECT_EQ(calls.front(), 0);
  EXPECT_EQ(calls.back(), 100);
}

TEST(Cursor, LocateOptionsAndLookup) {
  Fixture f(0);
  TDbTable& t = *f.T;
  const char* const names[] = {"Genesis", "exodus", "Exodus 2", "Levit"};
  for (int i = 0; i < 4; ++i) {
    t.Append();
    t.FieldByName("n").SetAsInteger(i);
    t.FieldByName("s").SetAsString(names[i]);
    t.Post();
  }
  // The rows are Genesis 0, exodus 1, Exodus 2 2 and Levit 3. "Exodus" matches none exactly, since
  // row 1 differs in case and row 2 is longer. With loPartialKey "Exo" takes row 2, and with case
  // ignored as well "exo" takes row 1, the first match in record order.
  struct Case {
    const char* Value;
    TLocateOptions Options;
    int Expected; // n of the match, -1 none
  } cases[] = {
      {"Exodus", 0, -1},
      {"exodus", 0, 1},
      {"EXODUS", loCaseInsensitive, 1},
      {"Exo", loPartialKey, 2},
      {"exo", loPartialKey | loCaseInsensitive, 1},
      {"Lev", 0, -1},
  };
  for (const Case& c : cases) {
    // Gives each case the same starting record.
    t.First();
    const bool found = t.Locate("s", {TVariant(c.Value)}, c.Options);
    EXPECT_EQ(found, c.Expected >= 0) << c.Value;
    if (found) {
      EXPECT_EQ(f.N(), c.Expected) << c.Value;
    }
  }
  t.First();
  // The values come back in the order of the field list, n first and then s.
  const auto values = t.Lookup("s", {TVariant("Levit")}, "n;s");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].AsInt64(), 3);
  EXPECT_EQ(values[1].AsString(), "Levit");
  EXPECT_EQ(f.N(), 0); // Lookup does not move
}

TEST(Cursor, RangeOnTheLeadingFieldsOfATwoFieldIndex) {
  TDbDatabase db;
  db.SetInMemory(true);
  db.SetDatabaseName("range");
  TDbTable t(db);
  t.TableName = "hl";
  t.FieldDefs.Add("volume_id", ftWord, 0, true);
  t.FieldDefs.Add("verse_idx", ftWord, 0, true);
  t.IndexDefs.Add("hl_idx", "volume_id;verse_idx", 0);
  t.CreateTable();
  t.SetIndexName("hl_idx");
  t.Open();
  for (int v = 1; v <= 3; ++v)
    for (int i = 5; i >= 1; --i) {
      // Added from high to low within a volume, so an ascending result can come from the index
      // alone.
      t.Append();
      t.FieldByName("volume_id").SetAsInteger(v);
      t.FieldByName("verse_idx").SetAsInteger(i * 10);
      t.Post();
    }
  // With a value for the first field alone, the range takes in every verse_idx of volume 2.
  t.SetRange({TVariant(2)}, {TVariant(2)});
  std::vector<int> got;
  for (t.First(); !t.Eof(); t.Next()) got.push_back(t.FieldByName("verse_idx").AsInteger());
  EXPECT_EQ(got, (std::vector<int>{10, 20, 30, 40, 50}));
  // The bounds are compared as whole keys, field by field, so the range runs across the two
  // volumes and does not limit verse_idx to 10..20.
  t.SetRange({TVariant(2), TVariant(20)}, {TVariant(3), TVariant(10)});
  EXPECT_EQ(t.RecordCount(), 5); // 2/20 .. 2/50 and 3/10
  t.CancelRange();
  EXPECT_EQ(t.RecordCount(), 15);
  EXPECT_TRUE(t.FindKey({TVariant(3), TVariant(40)}));
  EXPECT_FALSE(t.FindKey({TVariant(3), TVariant(41)}));
  t.SetFilter("volume_id=1 and verse_idx=30");
  t.SetFiltered(true);
  EXPECT_EQ(t.RecordCount(), 1);
}

TEST(Cursor, EventsAroundEditing) {
  Fixture f(1);
  TDbTable& t = *f.T;
  std::vector<std::string> events;
  t.BeforePost = [&](TDbTable&) { events.push_back("BeforePost"); };
  t.AfterPost = [&](TDbTable&) { events.push_back("AfterPost"); };
  // Runs while the new record is being set up, so values written here are defaults that the caller
  // may still change before Post.
  t.OnNewRecord = [&](TDbTable& table) {
    events.push_back("OnNewRecord");
    table.FieldByName("s").SetAsString("default");
  };
  t.BeforeDelete = [&](TDbTable&) { events.push_back("BeforeDelete"); };
  t.AfterDelete = [&](TDbTable&) { events.push_back("AfterDelete"); };
  t.Append();
  t.FieldByName("n").SetAsInteger(2);
  t.Post();
  EXPECT_EQ(t.FieldByName("s").AsString(), "default");
  t.Delete();
  // Checked as one list, so a missing, doubled or misplaced event fails as well.
  EXPECT_EQ(events, (std::vector<std::string>{"OnNewRecord", "BeforePost", "AfterPost", "BeforeDelete", "AfterDelete"}));
  t.Append();
  t.FieldByName("s").Clear();
  t.BeforePost = [](TDbTable&) { throw EAbort("no"); };
  EXPECT_THROW(t.Post(), EAbort);
  EXPECT_EQ(t.State(), dsInsert); // a refused post leaves the record being edited
}

TEST(Cursor, ScrollEventsSurroundEveryMove) {
  Fixture f(3);
  TDbTable& t = *f.T;
  // Moves before the handlers are attached, so the list starts empty with the cursor on n = 10.
  t.First();
  std::vector<std::string> events;
  // The handlers read the current record: before the move it is still the old one, after it the
  // new one.
  t.BeforeScroll = [&](TDbTable&) { events.push_back("before " + std::to_string(f.N())); };
  t.AfterScroll = [&](TDbTable&) { events.push_back("after " + std::to_string(f.N())); };
  t.Next();
  t.Last();
  ASSERT_TRUE(t.Locate("n", {TVariant(10)}));
  // Locate gives one pair for the whole search, from 30 to 10, and none for records passed on the
  // way.
  EXPECT_EQ(events, (std::vector<std::string>{"before 10", "after 20", "before 20", "after 30", "before 30", "after 10"}));
  // A BeforeScroll that raises keeps the cursor where it was.
  t.BeforeScroll = [](TDbTable&) { throw EAbort("stay"); };
  EXPECT_THROW(t.Next(), EAbort);
  EXPECT_EQ(f.N(), 10);
  EXPECT_EQ(t.RecNo(), 1);
}

TEST(Cursor, RequiredFieldsMustHaveAValue) {
  TDbDatabase db;
  db.SetInMemory(true);
  db.SetDatabaseName("required");
  TDbTable t(db);
  t.TableName = "vl";
  t.FieldDefs.Add("vlid", ftAutoInc, 0, true);
  t.FieldDefs.Add("title", ftString, 150, true);
  t.FieldDefs.Add("comments", ftMemo);
  t.CreateTable();
  t.Open();
  t.Append();
  // Both vlid and title are required, but the table numbers vlid itself, so the error names title.
  try {
    t.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'title' must have a value");
  }
  t.FieldByName("title").SetAsString("x");
  // The refused Post left the record open for editing, so filling in the title is enough to post
  // it. The failed try used up no number: vlid is 1.
  EXPECT_NO_THROW(t.Post());
  EXPECT_EQ(t.FieldByName("vlid").AsInteger(), 1);
}

TEST(Cursor, OrderByFieldNamesTakesTheFirstIndexThatLeadsWithThem) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  TDbTable t(db);
  t.TableName = "t";
  t.FieldDefs.Add("a", ftInteger);
  t.FieldDefs.Add("b", ftString, 5);
  t.IndexDefs.Add("bi", "b", ixCaseInsensitive | ixDescending);
  t.IndexDefs.Add("ab", "a;b", 0);
  // Set before CreateTable, which then makes the automatic indexes along with the two defined
  // ones.
  t.AutoIndexes = true;
  t.CreateTable();
  t.Open();
  // The text field b gets two automatic indexes, "@@b" and "@b".
  EXPECT_GE(t.DataManager()->FindIndex("@@b"), 0);
  EXPECT_GE(t.DataManager()->FindIndex("@b"), 0);
  const int indexes = t.DataManager()->IndexCount();
  const char* const texts[] = {"c", "d", "a", "b"};
  // Gives the rows (0, c), (1, d), (0, a), (1, b), so record order reads "cdab". By a alone it is
  // "cadb", and by a and then b it is "acbd".
  for (int i = 0; i < 4; ++i) t.InsertRecord({TVariant(i % 2), TVariant(texts[i])});
  auto order = [&t] {
    std::string o;
    for (t.First(); !t.Eof(); t.Next()) o += t.FieldByName("b").AsString();
    return o;
  };
  struct Case {
    const char* Fields;
    const char* ReadBack; // what IndexFieldNames reads afterwards
    const char* Order;
  };
  const Case cases[] = {
      {"a", "a", "cadb"},     // the automatic "@a" comes first: equal keys in record order
      {"A;B", "A;B", "acbd"}, // "ab"; names compare ignoring case
      {"b", "b", "abcd"},     // "bi" (descending) is case-insensitive: passed over for "@b"
      {"b;a", "", "cdab"},    // no index leads with b, a: the default order
      {"nosuch", "", "cdab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fields);
    // Starts each case from another index, so a field list that no index fits must really fall
    // back to the default order and not keep the old one.
    t.SetIndexName("bi");
    t.SetIndexFieldNames(c.Fields);
    EXPECT_EQ(t.IndexFieldNames(), c.ReadBack);
    EXPECT_EQ(t.IndexName(), "");
    EXPECT_EQ(order(), c.Order);
  }
  EXPECT_EQ(t.DataManager()->IndexCount(), indexes); // no index is made for it
  // Kept over a close, applied at the open; IndexName clears it.
  t.SetIndexFieldNames("b");
  t.Close();
  t.Open();
  EXPECT_EQ(t.IndexFieldNames(), "b");
  EXPECT_EQ(order(), "abcd");
  t.SetIndexName("");
  EXPECT_EQ(t.IndexFieldNames(), "");
  EXPECT_EQ(order(), "cdab");
  t.Close();
  // On a closed table the text is kept as given; choosing an index waits for the next open.
  t.SetIndexFieldNames("a");
  EXPECT_EQ(t.IndexFieldNames(), "a");
}

TEST(Cursor, InsertRecordChecksPrimaryIndexesLikePost) {
  TDbDatabase db;
  db.SetInMemory(true);
  db.SetDatabaseName("primary");
  TDbTable t(db);
  t.TableName = "cat";
  t.FieldDefs.Add("pid", ftSmallint);
  t.FieldDefs.Add("title", ftString, 20);
  t.IndexDefs.Add("pk", "pid", ixPrimary);
  t.CreateTable();
  std::vector<std::string> events;
  t.AfterOpen = [&](TDbTable&) { events.push_back("AfterOpen"); };
  t.AfterInsert = [&](TDbTable&) { events.push_back("AfterInsert"); };
  t.AfterCancel = [&](TDbTable&) { events.push_back("AfterCancel"); };
  t.Open();
  t.AppendRecord({TVariant(1), TVariant("one")});
  // AppendRecord cancels its own insert when the post fails, so the table is browsing again. A
  // failed Post after Append stays in dsInsert instead.
  EXPECT_THROW(t.AppendRecord({TVariant(1), TVariant("again")}), EDatabaseError);
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecordCount(), 1);
  // The second AfterInsert belongs to the refused record, and AfterCancel shows it being given up.
  EXPECT_EQ(events, (std::vector<std::string>{"AfterOpen", "AfterInsert", "AfterInsert", "AfterCancel"}));
}

TEST(Cursor, BlobStreamsReadAndWriteMemos) {
  TDbDatabase db;
  db.SetInMemory(true);
  db.SetDatabaseName("blobs");
  TDbTable t(db);
  t.TableName = "m";
  t.FieldDefs.Add("n", ftInteger);
  t.FieldDefs.Add("m", ftMemo);
  t.CreateTable();
  t.Open();
  t.Append();
  {
    // The block ends the stream's life before Post, so the text is complete in the field when the
    // record is stored.
    auto stream = t.CreateBlobStream(t.FieldByName("m"), bmWrite);
    stream->Write("hello", 5);
  }
  t.Post();
  EXPECT_EQ(t.FieldByName("m").AsString(), "hello");
  auto reader = t.CreateBlobStream(t.FieldByName("m"), bmRead);
  // Zero-filled, so the five bytes read are followed by a terminator and can be compared as a
  // string.
  char buffer[8] = {};
  EXPECT_EQ(reader->Read(buffer, 8), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_THROW(t.CreateBlobStream(t.FieldByName("m"), bmReadWrite), EDatabaseError); // not editing
  // A number field has no blob stream, not even for reading.
  EXPECT_THROW(t.CreateBlobStream(t.FieldByName("n"), bmRead), EDatabaseError);
}

TEST(Cursor, DatabaseInAMissingFolderOrFileIsRefused) {
  testsupport::TempDir dir;
  TDbDatabase folder;
  folder.SetDirectory(dir.File("missing\\"));
  EXPECT_THROW(folder.Connect(), Exception);
  TDbDatabase file;
  file.SetDatabaseFileName(dir.File("missing.edb"));
  file.ReadOnly = true;
  EXPECT_THROW(file.Connect(), EDatabaseError);
  // The database could not connect above, and opening a table in it must raise too instead of
  // showing an empty table.
  TDbTable t(folder);
  t.TableName = "t";
  EXPECT_THROW(t.Open(), Exception);
}

TEST(Cursor, DetailFollowsItsMaster) {
  TDbDatabase db;
  db.SetInMemory(true);
  db.SetDatabaseName("md");
  TDbTable lists(db), verses(db);
  lists.TableName = "vl";
  lists.FieldDefs.Add("vlid", ftAutoInc);
  lists.FieldDefs.Add("title", ftString, 20);
  lists.CreateTable();
  verses.TableName = "vl_verses";
  verses.FieldDefs.Add("vlid", ftInteger, 0, true);
  verses.FieldDefs.Add("viFrom", ftSmallint);
  verses.IndexDefs.Add("vlid", "vlid", 0);
  verses.CreateTable();
  lists.Open();
  verses.SetIndexName("vlid");
  verses.Open();
  // Ties the detail to the master by vlid, the field of its current index. From here on its
  // records are those of the master's current list.
  verses.SetMasterSource(&lists, "vlid");
  for (int l = 1; l <= 2; ++l) {
    // The auto-increment field comes last in field order, so the title is first and the null
    // stands for vlid, which the table fills in.
    lists.AppendRecord({TVariant("list"), Null});
    // List 1 gets two verses and list 2 gets three, so the counts below tell the lists apart.
    for (int v = 0; v < l + 1; ++v) {
      verses.Append(); // takes the master's vlid
      verses.FieldByName("viFrom").SetAsInteger(l * 100 + v);
      verses.Post();
    }
  }
  lists.First();
  EXPECT_EQ(verses.RecordCount(), 2);
  lists.Next();
  EXPECT_EQ(verses.RecordCount(), 3);
  verses.First();
  EXPECT_EQ(verses.FieldByName("vlid").AsInteger(), 2);
  // Without a master the detail shows the verses of both lists again, 2 + 3.
  verses.SetMasterSource(nullptr, "");
  EXPECT_EQ(verses.RecordCount(), 5);
}

TEST(Cursor, DataLinksHearOfMovesAndChanges) {
  Fixture f(3);
  TDbTable& t = *f.T;
  TDataSource source;
  source.SetDataSet(&t);
  int changes = 0;
  // Attached after SetDataSet, so the count covers the moves below and not the linking.
  source.OnDataChange = [&changes](TDataSource&) { ++changes; };
  t.First();
  t.Next();
  EXPECT_EQ(changes, 2);
  // The walk over three records gives no notices while controls are disabled; EnableControls then
  // sends a single one, which takes the count from 2 to 3.
  t.DisableControls();
  for (t.First(); !t.Eof(); t.Next()) {
  }
  t.EnableControls();
  EXPECT_EQ(changes, 3);
  t.Close();
  EXPECT_EQ(source.State(), dsInactive);
}

// Keys 10, 20, 20, 20, 30 (the s field tells the three 20s apart): exact
// and nearest searches, by values and through the fields in dsSetKey.
TEST(Cursor, KeySearchesExactAndNearest) {
  Fixture f(0);
  TDbTable& t = *f.T;
  t.SetIndexName("n");
  EXPECT_FALSE(t.FindKey({TVariant(20)}));
  t.FindNearest({TVariant(20)}); // an empty table: nowhere to go
  EXPECT_TRUE(t.Eof());
  int k = 0;
  // The letters follow the order of adding: the 20s are a, d and e, 10 is b and 30 is c. Equal
  // keys keep record order, so a is the first 20.
  for (int n : {20, 10, 30, 20, 20}) {
    t.Append();
    t.FieldByName("n").SetAsInteger(n);
    t.FieldByName("s").SetAsString(std::string(1, static_cast<char>('a' + k++)));
    t.Post();
  }
  // Nearest means the first key not below the one asked for: 25 goes to 30 and 0 goes to 10. Past
  // the end, 99 stays on the last record with Eof false. AtN is -1 where the position after a
  // failed FindKey is left unchecked.
  const struct {
    int Key;
    bool Exact;  // FindKey, else FindNearest
    bool Found;  // what FindKey answers
    int AtN;     // where the cursor is afterwards
    const char* AtS;
  } cases[] = {
      {20, true, true, 20, "a"},   {25, true, false, -1, ""},   {20, false, true, 20, "a"},
      {25, false, true, 30, "c"},  {0, false, true, 10, "b"},   {99, false, true, 30, "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("key %d exact %d", {static_cast<long long>(c.Key), static_cast<long long>(c.Exact)}));
    // This ends on the 20 marked e, and Prior also clears Eof, so the checks below see what the
    // search itself did.
    t.Last(); // a position no case ends on by chance
    t.Prior();
    if (c.Exact) {
      EXPECT_EQ(t.FindKey({TVariant(c.Key)}), c.Found);
    } else {
      t.FindNearest({TVariant(c.Key)});
    }
    if (c.AtN < 0) continue;
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(f.N(), c.AtN);
    EXPECT_EQ(t.FieldByName("s").AsString(), c.AtS);
  }

  // Through the fields: dsSetKey reads and writes the key, not a record.
  t.First();
  t.SetKey();
  EXPECT_EQ(t.State(), dsSetKey);
  // SetKey starts with an empty key, so n reads null although the cursor was on a record.
  EXPECT_TRUE(t.FieldByName("n").IsNull());
  t.FieldByName("n").SetAsInteger(30);
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 30);
  EXPECT_TRUE(t.GotoKey());
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.FieldByName("s").AsString(), "c");
  t.EditKey(); // keeps the last key
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 30);
  t.FieldByName("n").SetAsInteger(15);
  // No record has 15, so the cursor goes to the next higher key, the first of the 20s.
  t.GotoNearest();
  EXPECT_EQ(f.N(), 20);
  EXPECT_EQ(t.FieldByName("s").AsString(), "a");
  // The key still holds 15 from before, though the cursor has moved on to 20.
  t.EditKey();
  EXPECT_FALSE(t.GotoKey()); // 15 is no key
  t.First();
  t.SetKey();
  t.FieldByName("n").SetAsInteger(5);
  t.Cancel(); // back to browsing the record it was on
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 10);
}

TEST(Cursor, KeyFieldCountAndTheAutoIncrementKey) {
  Fixture f(0);
  TDbTable& t = *f.T;
  t.AddIndex("ns", "n;s");
  t.SetIndexName("ns");
  // By n and then s the order is 10 z, 20 b, 20 y, 30 a, which differs from the order of adding
  // for the two 20s.
  for (const auto& [n, s] : std::vector<std::pair<int, const char*>>{{10, "z"}, {20, "y"}, {20, "b"}, {30, "a"}}) {
    t.Append();
    t.FieldByName("n").SetAsInteger(n);
    t.FieldByName("s").SetAsString(s);
    t.Post();
  }
  t.SetKey();
  // SetKey counts both fields of the index as part of the key until told otherwise.
  EXPECT_EQ(t.KeyFieldCount(), 2);
  t.FieldByName("n").SetAsInteger(20);
  EXPECT_FALSE(t.GotoKey()); // the null s is part of the key
  t.EditKey();
  // With one field compared, n = 20 is enough, and the first such record in index order is b, not
  // y, which was added earlier.
  t.SetKeyFieldCount(1);
  EXPECT_TRUE(t.GotoKey());
  EXPECT_EQ(t.FieldByName("s").AsString(), "b");
  // The index has two fields, so a count of 3 is refused.
  EXPECT_THROW(t.SetKeyFieldCount(3), EDatabaseError);

  // The auto-increment field of the serial order is written into the key.
  t.SetIndexName("");
  t.SetKey();
  // While a key is being set, id takes a value, which it refuses when a record is edited. Number 3
  // is the third row added, 20 with b.
  t.FieldByName("id").SetAsInteger(3);
  EXPECT_TRUE(t.GotoKey());
  EXPECT_EQ(t.FieldByName("s").AsString(), "b");
}
