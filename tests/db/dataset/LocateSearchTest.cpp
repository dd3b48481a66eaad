// Locate and Lookup answer with the first record of the current order that
// matches, whether an index or a scan finds it: every answer is checked
// against a plain loop over the records as the dataset shows them.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "TableTestSupport.h"
#include "db/dataset/DbTable.h"
#include "tests/TestSupport.h"

namespace {

// One record as the dataset showed it, copied out so that the plain loop can search without moving
// a cursor.
struct TLocateRow {
  int32_t Id;
  int N, U;
  std::string S, T;
};

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One field's test, as a reader of the options would apply it.
bool TextMatches(const std::string& field, const std::string& key, TLocateOptions options) {
  const std::string a = options & loCaseInsensitive ? Lower(field) : field;
  const std::string b = options & loCaseInsensitive ? Lower(key) : key;
  if (b.empty()) return false; // an empty text is no value
  // With a partial key only the beginning counts: key "ab" matches "abc" but not "cab". A field
  // shorter than the key cannot match.
  return options & loPartialKey ? a.compare(0, b.size(), b) == 0 : a == b;
}

// Fields holds names parted by semicolons. Values holds either one value per name or a single
// value that serves all of them.
struct Query {
  std::string Fields;
  std::vector<TVariant> Values;
  TLocateOptions Options;
};

// The row matches only when no field speaks against it, and a null value matches nothing. Field
// names are compared as written, so queries must use the lower-case names of the table.
bool RowMatches(const TLocateRow& r, const Query& q) {
  const auto names = SplitFieldNames(q.Fields);
  for (size_t i = 0; i < names.size(); ++i) {
    const TVariant& v = q.Values.size() == 1 ? q.Values[0] : q.Values[i];
    if (v.IsNull()) return false;
    if (names[i] == "n" && !(r.N == v.AsInt64())) return false;
    if (names[i] == "u" && !(r.U == v.AsInt64())) return false;
    if (names[i] == "id" && !(r.Id == v.AsInt64())) return false;
    if (names[i] == "s" && !TextMatches(r.S, v.AsString(), q.Options)) return false;
    if (names[i] == "t" && !TextMatches(r.T, v.AsString(), q.Options)) return false;
  }
  return true;
}

} // namespace

TEST(LocateSearch, AnswersAreTheFirstMatchOfTheCurrentOrderAsAPlainLoopFindsIt) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  {
    TDbTable t(db);
    t.TableName = "l";
    t.FieldDefs.Add("id", ftAutoInc);
    t.FieldDefs.Add("n", ftInteger);
    t.FieldDefs.Add("u", ftInteger);
    t.FieldDefs.Add("s", ftString, 12);
    t.FieldDefs.Add("t", ftString, 12);
    t.IndexDefs.Add("n", "n", 0);
    t.IndexDefs.Add("s", "s", 0);
    t.IndexDefs.Add("t", "t", ixCaseInsensitive);
    t.IndexDefs.Add("un", "u;n", ixDescending);
    t.CreateTable();
    t.Open();
    // The words differ by case and by their beginnings, so each option changes the answer. For key
    // "ab" an exact search fits only "ab"; ignoring case adds "Ab", a partial key adds "abc", and
    // both together also add "Abd".
    const char* const words[] = {"Ab", "ab", "abc", "Abd", "b", "B", "bc", "cab", "Cab", "c"};
    uint32_t seed = 12345;
    // A small generator with a fixed seed gives the same rows in every run, so a failure can be
    // repeated. The unsigned arithmetic may wrap without harm.
    auto next = [&seed](uint32_t m) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % m;
    };
    for (int i = 0; i < 400; ++i) {
      t.Append();
      t.FieldByName("n").SetAsInteger(static_cast<int32_t>(next(40)));
      t.FieldByName("u").SetAsInteger(static_cast<int32_t>(next(3)));
      t.FieldByName("s").SetAsString(words[next(10)]);
      t.FieldByName("t").SetAsString(words[next(10)]);
      t.Post();
    }
  }
  std::vector<Query> queries;
  // The stored values of n run from 0 to 39, so 41 is a certain miss.
  for (int n : {0, 7, 39, 41}) queries.push_back({"n", {TVariant(n)}, 0});
  for (TLocateOptions o : {TLocateOptions(0), TLocateOptions(loCaseInsensitive), TLocateOptions(loPartialKey),
                           TLocateOptions(loCaseInsensitive | loPartialKey)})
    for (const char* w : {"ab", "Ab", "c", "Cab", "zz"}) {
      queries.push_back({"s", {TVariant(w)}, o});
      queries.push_back({"t", {TVariant(w)}, o});
      queries.push_back({"s;t", {TVariant(w)}, o}); // one value for both
      // Here only part of the fields has an index led by it, so the remaining condition must be
      // checked on the records found.
      queries.push_back({"n;s", {TVariant(3), TVariant(w)}, o});
      queries.push_back({"u;t;n", {TVariant(1), TVariant(w), TVariant(12)}, o});
    }
  for (int u : {0, 2}) queries.push_back({"u", {TVariant(u)}, 0});
  queries.push_back({"id", {TVariant(250)}, 0});
  queries.push_back({"u;id", {TVariant(1), TVariant(17)}, 0});
  // A null among the values makes the whole query fail, even when n = 3 alone would match.
  queries.push_back({"n;s", {TVariant(3), Null}, 0});

  // Each entry is a way of showing the same table. The first match depends on the order and on the
  // hidden rows, so all queries are run again for each.
  struct Order {
    const char* What;
    std::string Index;
    bool Range, Filter;
  };
  const Order orders[] = {
      {"natural", "", false, false},        {"by n", "n", false, false},        {"by s", "s", false, false},
      {"by u, n descending", "un", false, false}, {"range of n", "n", true, false}, {"filtered", "t", false, true},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.What);
    TDbTable t(db);
    t.TableName = "l";
    t.SetIndexName(order.Index);
    if (order.Filter) {
      t.SetFilter("u <> 1");
      t.SetFiltered(true);
    }
    t.Open();
    // A range needs an index and an open table; it keeps the rows with n from 5 to 20, both
    // included.
    if (order.Range) t.SetRange({TVariant(5)}, {TVariant(20)});
    // The rows as the dataset shows them, in its order.
    std::vector<TLocateRow> shown;
    for (t.First(); !t.Eof(); t.Next())
      shown.push_back({t.FieldByName("id").AsInteger(), t.FieldByName("n").AsInteger(), t.FieldByName("u").AsInteger(),
                       t.FieldByName("s").AsString(), t.FieldByName("t").AsString()});
    ASSERT_FALSE(shown.empty());
    int found = 0;
    for (const Query& q : queries) {
      SCOPED_TRACE(q.Fields + " options " + std::to_string(q.Options) + " first value " + q.Values[0].AsString());
      // The value -1 means no match. The loop stops at the first hit, whose position in shown is
      // also its place in the current order.
      int expected = -1;
      for (size_t i = 0; i < shown.size() && expected < 0; ++i)
        if (RowMatches(shown[i], q)) expected = static_cast<int>(i);
      t.First();
      // The cursor stands on the second row, so a Lookup that moved it to its answer or back to
      // the start would be noticed.
      t.Next(); // Lookup must leave the cursor here
      const int32_t before = t.GetBookmark();
      // Lookup takes no options, so it can be compared only for queries without them.
      const std::vector<TVariant> looked = q.Options == 0 ? t.Lookup(q.Fields, q.Values, "id;s") : std::vector<TVariant>{};
      if (q.Options == 0) {
        EXPECT_EQ(t.GetBookmark(), before);
        // Two result fields were asked for, so two values come back even when nothing matches;
        // they are then null.
        ASSERT_EQ(looked.size(), 2u);
        if (expected < 0) EXPECT_TRUE(looked[0].IsNull());
        else EXPECT_EQ(looked[0].AsInt64(), shown[static_cast<size_t>(expected)].Id);
      }
      const bool located = t.Locate(q.Fields, q.Values, q.Options);
      EXPECT_EQ(located, expected >= 0);
      if (expected >= 0 && located) {
        ++found;
        EXPECT_EQ(t.FieldByName("id").AsInteger(), shown[static_cast<size_t>(expected)].Id);
        // RecNo counts from 1 within the rows shown, while expected counts from 0.
        EXPECT_EQ(t.RecNo(), expected + 1);
      }
    }
    // Each order must have more than 20 hits among the 109 queries, so the comparison cannot pass
    // merely because both sides find nothing.
    EXPECT_GT(found, 20); // the table is no row of misses
  }
}

TEST(LocateSearch, AnswersFollowChangesMadeBetweenSearches) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  TDbTable t(db);
  t.TableName = "c";
  t.FieldDefs.Add("n", ftInteger);
  t.FieldDefs.Add("s", ftString, 8);
  t.IndexDefs.Add("n", "n", 0);
  t.CreateTable();
  t.Open();
  // The value of n is i modulo 10, so n = 4 belongs to "r4", "r14", "r24" and so on, and the first
  // of them is known.
  for (int i = 0; i < 50; ++i) t.InsertRecord({TVariant(i % 10), TVariant("r" + std::to_string(i))});
  TDbTable other(db);
  other.TableName = "c";
  other.Open();
  ASSERT_TRUE(t.Locate("n", {TVariant(4)}));
  EXPECT_EQ(t.FieldByName("s").AsString(), "r4");
  ASSERT_TRUE(other.Locate("s", {TVariant("r4")}));
  // With "r4" gone, the first dataset must give "r14" for the same search; an answer remembered
  // from before would be wrong.
  other.Delete(); // by another dataset of the table
  ASSERT_TRUE(t.Locate("n", {TVariant(4)}));
  EXPECT_EQ(t.FieldByName("s").AsString(), "r14");
  other.InsertRecord({TVariant(99), TVariant("new")});
  ASSERT_TRUE(t.Locate("n", {TVariant(99)}));
  EXPECT_EQ(t.FieldByName("s").AsString(), "new");
  // The cursor is on the row with 99 that Locate just found, so the edit moves this row to 4.
  // Afterwards it must be found under the new value and no longer under the old one.
  t.Edit();
  t.FieldByName("n").SetAsInteger(4);
  t.Post();
  ASSERT_TRUE(t.Locate("n;s", {TVariant(4), TVariant("new")}));
  EXPECT_FALSE(t.Locate("n", {TVariant(99)}));
}

TEST(LocateSearch, AFilterOnTheBeginningOfAnIndexedTextFindsWhatAPlainLoopFinds) {
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  TDbTable t(db);
  t.TableName = "f";
  t.FieldDefs.Add("s", ftString, 12);
  // The two indexes on the same field differ in their treatment of letters, so the filter meets an
  // indexed text with either setting.
  t.IndexDefs.Add("s", "s", 0);
  t.IndexDefs.Add("si", "s", ixCaseInsensitive);
  t.CreateTable();
  t.Open();
  // The word "ab" is there twice on purpose: an answer that loses or doubles a row is then
  // noticed.
  const std::vector<std::string> words = {"Ab", "ab", "abc", "Abd", "b", "AB", "bc", "cab", "Cab", "aB", "Abc", "ab"};
  for (const std::string& w : words) t.InsertRecord({TVariant(w)});
  for (bool ci : {false, true}) {
    for (const char* key : {"Ab", "ab", "c", "A"}) {
      for (const char* op : {"=", "<>"}) {
        SCOPED_TRACE(std::string(ci ? "case-insensitive " : "") + "s " + op + " '" + key + "'");
        // The options are set while the filter is off, because each pass switches it off at its
        // end.
        t.FilterOptions = ci ? TFilterOptions(foCaseInsensitive) : TFilterOptions(0);
        t.SetFilter(std::string("s ") + op + " '" + key + "'");
        t.SetFiltered(true);
        // The rows are compared without regard to order, but multisets keep repeated words apart.
        std::multiset<std::string> got, want;
        for (t.First(); !t.Eof(); t.Next()) got.insert(t.FieldByName("s").AsString());
        // Equality in a filter means that the text begins with the key. With case respected, =
        // 'Ab' keeps "Ab", "Abd" and "Abc", and <> keeps the other nine of the twelve words.
        for (const std::string& w : words)
          if (TextMatches(w, key, ci ? TLocateOptions(loCaseInsensitive | loPartialKey) : TLocateOptions(loPartialKey)) ==
              (std::string(op) == "="))
            want.insert(w);
        EXPECT_EQ(got, want);
        t.SetFiltered(false);
      }
    }
  }
}
