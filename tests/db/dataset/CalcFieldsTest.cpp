// Calculated and lookup fields, the field definitions an open table reads
// from its header, and the auto-increment value a new record shows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TableTestSupport.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"

namespace {

using tabletest::RaisedText;

// Checks how calculated and lookup fields follow the current record, when they are worked out
// again, and what a table reads back from storage on opening. The Verses fixture fills a books
// table and a verses table, leaves Books open as the source of the lookup and leaves V closed with
// two extra fields added. A test sets what it needs on V, such as OnCalcFields, then opens it and
// compares the fields with the same map and rows the fixture was filled from. Handlers go in
// before Open so that the first record is already calculated with them.
const std::map<int, std::string> BookNames = {{1, "Genesis"}, {2, "Exodus"}, {40, "Matthew"}};

// Verses: id (auto-increment), book, verse, note. Book 7 has no name, and
// one row has no book at all.
struct Verses {
  // Members are destroyed in reverse order: the tables go before the database they were made with,
  // and the directory goes last.
  testsupport::TempDir Dir;
  TDbDatabase Db;
  std::unique_ptr<TDbTable> Books, V;
  struct Row {
    TVariant Book;
    int Verse;
  };
  // The order matters: the browsing test compares record i with Rows[i], so rows must be appended
  // in this order and read back without an index.
  std::vector<Row> Rows = {{TVariant(1), 3}, {TVariant(40), 5}, {TVariant(7), 9}, {Null, 2}, {TVariant(2), 12}};
  Verses() {
    Db.SetDirectory(Dir.Path());
    Books = std::make_unique<TDbTable>(Db);
    Books->TableName = "books";
    Books->FieldDefs.Add("num", ftInteger, 0, true);
    Books->FieldDefs.Add("name", ftString, 30);
    Books->IndexDefs.Add("num", "num", ixUnique);
    Books->CreateTable();
    Books->Open();
    for (const auto& [num, name] : BookNames) Books->InsertRecord({TVariant(num), TVariant(name)});
    V = std::make_unique<TDbTable>(Db);
    V->TableName = "v";
    V->FieldDefs.Add("id", ftAutoInc);
    V->FieldDefs.Add("book", ftInteger);
    V->FieldDefs.Add("verse", ftInteger);
    V->FieldDefs.Add("note", ftString, 20);
    V->CreateTable();
    V->Open();
    for (const Row& r : Rows) {
      V->Append();
      V->FieldByName("book").SetValue(r.Book);
      V->FieldByName("verse").SetAsInteger(r.Verse);
      V->Post();
    }
    // V is closed so that the two extra fields come in with the next Open. CreateTable ran before
    // they were added, so the stored table has four fields.
    V->Close();
    // Takes V's book, finds it as num in Books and gives the name of that record, so Books must
    // outlive the lookups that expect a name.
    V->AddLookupField("bookName", ftString, 30, "book", *Books, "num", "name");
    V->AddCalcField("label", ftString, 40);
  }
};

// What the label of a row should read: the book's name and the verse, or
// "?" and the verse when the book has no name.
std::string ExpectedLabel(const TVariant& book, int verse) {
  // The null test comes first, so a missing book is not turned into a number. Both kinds of miss
  // end as end(): book 40, verse 5 gives "Matthew 5", while book 7, verse 9 gives "? 9".
  auto it = book.IsNull() ? BookNames.end() : BookNames.find(static_cast<int>(book.AsInt64()));
  return (it == BookNames.end() ? std::string("?") : it->second) + " " + std::to_string(verse);
}

} // namespace

TEST(CalcFields, CalculatedAndLookupFieldsFollowTheCurrentRecord) {
  Verses f;
  int calls = 0;
  // The handler notes what it sees in these strings, and the test checks them after the loop.
  std::string stateSeen, dataWrite;
  f.V->OnCalcFields = [&](TDbTable& t) {
    ++calls;
    if (t.State() != dsCalcFields) stateSeen = "state " + std::to_string(t.State());
    // A stored field may not be written while calculating. RaisedText takes the message, so the
    // handler goes on and still fills the label.
    dataWrite = RaisedText([&] { t.FieldByName("note").SetAsString("x"); });
    const TVariant name = t.FieldByName("bookName").Value(); // looked up before this handler
    t.FieldByName("label").SetAsString((name.IsNull() ? std::string("?") : name.AsString()) + " " +
                                       std::to_string(t.FieldByName("verse").AsInteger()));
  };
  f.V->Open();
  // Four stored fields, the lookup field and the calculated one.
  ASSERT_EQ(f.V->FieldCount(), 6);
  EXPECT_EQ(f.V->FieldByName("label").FieldKind(), fkCalculated);
  EXPECT_EQ(f.V->FieldByName("bookName").FieldKind(), fkLookup);
  EXPECT_EQ(f.V->FieldByName("verse").FieldKind(), fkData);
  // FieldDefs tells only what the table stores.
  EXPECT_EQ(f.V->FieldDefs.Count(), 4);
  EXPECT_EQ(f.V->FieldDefs.IndexOf("label"), -1);

  f.Books->First(); // the lookup table's cursor stays where it is
  size_t i = 0;
  for (f.V->First(); !f.V->Eof(); f.V->Next(), ++i) {
    // Stops the test before Rows is indexed past its end, should the table give more records than
    // were added.
    ASSERT_LT(i, f.Rows.size());
    SCOPED_TRACE(i);
    // Counted after the move but before the first read. Had Next already calculated the record,
    // the count below would not rise by one, so this also pins calculation to the first read.
    const int before = calls;
    EXPECT_EQ(f.V->FieldByName("label").AsString(), ExpectedLabel(f.Rows[i].Book, f.Rows[i].Verse));
    const TVariant name = f.V->FieldByName("bookName").Value();
    EXPECT_EQ(f.V->FieldByName("label").AsString(), ExpectedLabel(f.Rows[i].Book, f.Rows[i].Verse));
    EXPECT_EQ(calls, before + 1); // once per record, however often it is read
    const auto it = f.Rows[i].Book.IsNull() ? BookNames.end() : BookNames.find(static_cast<int>(f.Rows[i].Book.AsInt64()));
    if (it == BookNames.end()) EXPECT_TRUE(name.IsNull());
    else EXPECT_EQ(name.AsString(), it->second);
  }
  EXPECT_EQ(i, f.Rows.size());
  EXPECT_EQ(stateSeen, "");
  EXPECT_EQ(dataWrite, "v: Dataset not in edit or insert mode");
  EXPECT_EQ(f.V->State(), dsBrowse);
  // First put Books on number 1. The lookups since then went to other books as well, and its
  // cursor must not show it.
  EXPECT_EQ(f.Books->FieldByName("num").AsInteger(), 1);
  // Browsing, a calculated field takes no value from outside.
  EXPECT_EQ(RaisedText([&] { f.V->FieldByName("label").SetAsString("x"); }), "v: Dataset not in edit or insert mode");
  // A change of the looked-up table's record shows on the next read.
  f.V->First();
  EXPECT_EQ(f.V->FieldByName("label").AsString(), "Genesis 3");
  ASSERT_TRUE(f.Books->Locate("num", {TVariant(1)}));
  f.Books->Edit();
  f.Books->FieldByName("name").SetAsString("Bereshit");
  f.Books->Post();
  // The label of this record has been calculated already. Refresh makes the next read work it out
  // again with the new name.
  f.V->Refresh();
  EXPECT_EQ(f.V->FieldByName("label").AsString(), "Bereshit 3");
  // An empty area reads Null until the record is calculated again.
  f.V->ClearCalcFields();
  EXPECT_TRUE(f.V->FieldByName("label").IsNull());
}

// The label is verse times ten, so a stale value is easy to tell: verse 3 gives 30, verse 4 gives
// 40. With AutoCalcFields off, the old result stays until Post.
TEST(CalcFields, EditingRecalculatesOnEachChangeOnlyWithAutoCalcFields) {
  for (bool autoCalc : {true, false}) {
    SCOPED_TRACE(autoCalc);
    Verses f;
    f.V->AutoCalcFields = autoCalc;
    f.V->OnCalcFields = [](TDbTable& t) {
      // The label is a text field; the number is stored as its text and converted back when read
      // with AsInteger.
      t.FieldByName("label").SetAsInteger(t.FieldByName("verse").AsInteger() * 10);
    };
    f.V->Open();
    f.V->First();
    EXPECT_EQ(f.V->FieldByName("label").AsInteger(), 30);
    f.V->Edit();
    EXPECT_EQ(f.V->FieldByName("label").AsInteger(), 30);
    f.V->FieldByName("verse").SetAsInteger(4);
    EXPECT_EQ(f.V->FieldByName("label").AsInteger(), autoCalc ? 40 : 30);
    f.V->FieldByName("book").SetAsInteger(2);
    // Lookup fields keep the same timing as calculated ones: book is 2 by now, yet without
    // AutoCalcFields the name of book 1 still shows.
    EXPECT_EQ(f.V->FieldByName("bookName").AsString(), autoCalc ? "Exodus" : "Genesis");
    f.V->Post();
    EXPECT_EQ(f.V->FieldByName("label").AsInteger(), 40);
    EXPECT_EQ(f.V->FieldByName("bookName").AsString(), "Exodus");
    // A new record is calculated from its own values.
    f.V->Append();
    f.V->FieldByName("verse").SetAsInteger(8);
    EXPECT_EQ(f.V->FieldByName("label").AsInteger(), autoCalc ? 80 : 0);
    f.V->Cancel();
    // Cancel returns to the record edited before, and the label is that record's 4 * 10, not a
    // leftover of the abandoned one.
    EXPECT_EQ(f.V->FieldByName("label").AsInteger(), 40);
  }
}

TEST(CalcFields, ANameTakenByAStoredFieldFailsTheOpenAndLeavesItClosed) {
  Verses f;
  // The name differs from the stored "verse" in case alone, so field names are compared ignoring
  // case. The message gives the spelling of the added field.
  f.V->AddCalcField("Verse", ftInteger);
  EXPECT_EQ(RaisedText([&] { f.V->Open(); }), "v: Duplicate field name 'Verse'");
  EXPECT_FALSE(f.V->Active());
  // Takes off the definition just added. The same table object must then open, which shows that
  // the failed attempt left nothing half open.
  f.V->CalcFieldDefs.pop_back();
  f.V->Open();
  EXPECT_TRUE(f.V->Active());
}

TEST(CalcFields, FieldDefsAreReadFromTheTableWhenItOpens) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  TFieldDefs made;
  made.Add("name", ftString, 25, true);
  made.Add("count", ftInteger);
  made.Add("big", ftLargeint);
  made.Add("when", ftDateTime);
  made.Add("memo", ftMemo);
  made.Add("key", ftAutoInc);
  {
    // The table that creates the file is gone at the end of this block, so the second one can
    // learn the fields from storage alone.
    TDbTable t(db);
    t.TableName = "d";
    t.FieldDefs = made;
    t.CreateTable();
  }
  TDbTable t(db);
  t.TableName = "d";
  // Open replaces the definitions instead of adding to them: the count below must be 6, not 7.
  t.FieldDefs.Add("stale", ftBoolean);
  t.Open();
  ASSERT_EQ(t.FieldDefs.Count(), made.Count());
  // The auto-increment field comes last, whatever its place when made.
  const std::vector<std::string> order = {"name", "count", "big", "when", "memo", "key"};
  for (int i = 0; i < made.Count(); ++i) {
    SCOPED_TRACE(order[static_cast<size_t>(i)]);
    const TFieldDef* want = made.Find(order[static_cast<size_t>(i)]);
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(t.FieldDefs[i].Name, want->Name);
    EXPECT_EQ(t.FieldDefs[i].DataType, want->DataType);
    // A size is read back for text fields alone: "name" gives 25, the others 0.
    EXPECT_EQ(t.FieldDefs[i].Size, want->DataType == ftString ? want->Size : 0);
    EXPECT_EQ(t.FieldDefs[i].Required, want->Required);
  }
}

TEST(CalcFields, ANewRecordShowsTheAutoIncrementValueItWillTake) {
  Verses f;
  // Without the extra fields V has its stored ones and needs no lookups here.
  f.V->CalcFieldDefs.clear();
  f.V->Open();
  int32_t highest = 0;
  for (f.V->First(); !f.V->Eof(); f.V->Next()) highest = std::max(highest, f.V->FieldByName("id").AsInteger());
  f.V->Last();
  // With the five rows numbered 1 to 5, deleting number 5 must still give 6 and then 7.
  f.V->Delete(); // a deleted last number is not given again
  for (int round = 1; round <= 2; ++round) {
    f.V->Append();
    // The number shows before Post, and the check after Post makes sure that the stored one is the
    // same.
    EXPECT_EQ(f.V->FieldByName("id").AsInteger(), highest + round);
    f.V->FieldByName("verse").SetAsInteger(100 + round);
    f.V->Post();
    EXPECT_EQ(f.V->FieldByName("id").AsInteger(), highest + round);
    EXPECT_EQ(f.V->FieldByName("verse").AsInteger(), 100 + round);
  }
}

TEST(CalcFields, ALookupFieldWhoseTableIsFreedReadsNull) {
  Verses f;
  f.V->Open();
  f.V->First();
  EXPECT_EQ(f.V->FieldByName("bookName").AsString(), "Genesis");
  f.Books.reset();
  // Moves on because the first record's name was already looked up. The next row has book 40,
  // which does have a name, so a null here comes from the freed table and not from a missing key.
  f.V->Next();
  EXPECT_TRUE(f.V->FieldByName("bookName").IsNull());
  // The lookup field was added first, so it is entry 0. Its pointer must be cleared, not left
  // pointing at the freed table.
  EXPECT_EQ(f.V->CalcFieldDefs[0].LookupDataSet, nullptr);
}
