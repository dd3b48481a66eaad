// The cursor's positions, states and buffers, on which record search,
// ranges and the notes store's loops depend.
#include <gtest/gtest.h>

#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"

namespace {

struct Fixture {
  TDbDatabase Db;
  std::unique_ptr<TDbTable> T;
  explicit Fixture(int rows) {
    Db.InMemory = true;
    Db.DatabaseName = "cursor";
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
  t.Prior();
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(f.N(), 10);
  t.Next();
  EXPECT_FALSE(t.Bof());
  EXPECT_EQ(t.RecNo(), 2);
  t.Next();
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(f.N(), 30); // Eof stays on the last record
  t.Last();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecNo(), 3);
  t.Insert();
  EXPECT_EQ(t.RecNo(), 0);
  t.Cancel();
  EXPECT_EQ(f.N(), 30); // cancel goes back to where the insert began
}

TEST(Cursor, PostAndDeleteKeepAMeaningfulPosition) {
  Fixture f(5);
  TDbTable& t = *f.T;
  t.SetIndexName("n");
  ASSERT_TRUE(t.FindKey({TVariant(30)}));
  t.Edit();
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
  const int32_t mark = t.GetBookmark();
  t.First();
  t.Delete();
  t.SetIndexName("");
  EXPECT_TRUE(t.GotoBookmark(mark));
  EXPECT_EQ(f.N(), 30);
  EXPECT_FALSE(t.GotoBookmark(9999));
}

TEST(Cursor, FieldsNeedEditOrInsertState) {
  Fixture f(1);
  TDbTable& t = *f.T;
  t.First();
  EXPECT_THROW(t.FieldByName("n").SetAsInteger(1), EDatabaseError);
  EXPECT_THROW(t.FieldByName("nope"), EDatabaseError);
  t.Edit();
  EXPECT_THROW(t.FieldByName("id").SetAsInteger(5), EDatabaseError);
  t.FieldByName("s").SetAsString("0123456789abc"); // cut to the size
  t.Post();
  EXPECT_EQ(t.FieldByName("s").AsString(), "0123456789");
  t.Edit();
  t.FieldByName("s").SetAsString("");
  t.Post();
  EXPECT_TRUE(t.FieldByName("s").IsNull()); // empty text is stored as null
}

TEST(Cursor, FindFirstAndNextFollowTheFilterText) {
  Fixture f(6);
  TDbTable& t = *f.T;
  t.SetFilter("n > 20 and n < 60");
  EXPECT_TRUE(t.FindFirst());
  EXPECT_EQ(f.N(), 30);
  EXPECT_TRUE(t.FindNext());
  EXPECT_EQ(f.N(), 40);
  EXPECT_TRUE(t.FindLast());
  EXPECT_EQ(f.N(), 50);
  EXPECT_FALSE(t.FindNext());
  EXPECT_FALSE(t.Found());
  EXPECT_EQ(f.N(), 50);
  EXPECT_EQ(t.RecordCount(), 6); // the filter is not switched on
}

TEST(Cursor, IndexRebuildIsReportedToTheProgressHook) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.Directory = dir.Path();
  {
    TDbTable t(db);
    t.TableName = "t";
    t.FieldDefs.Add("n", ftInteger);
    t.IndexDefs.Add("n", "n", 0);
    t.CreateTable();
  }
  std::remove(dir.File("t.idx").c_str());
  std::vector<int> calls;
  TDbDataManager::OnBuildIndexesProgress = [&calls](const std::string&, int percent, bool) { calls.push_back(percent); };
  TDbTable t(db);
  t.TableName = "t";
  t.Open();
  TDbDataManager::OnBuildIndexesProgress = nullptr;
  EXPECT_TRUE(t.DataManager()->IndexesRebuiltOnOpen());
  EXPECT_EQ(calls.front(), 0);
  EXPECT_EQ(calls.back(), 100);
}
