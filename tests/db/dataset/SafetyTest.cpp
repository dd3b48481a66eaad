// What a damaged file, a failed step or a wrong call must never do to a
// table: lose a committed value silently, leave half of an edit behind,
// show records a filter excludes, or write where a file says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "TableTestSupport.h"
#include "db/container/ESingleFileStore.h"
#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "db/files/PlainFileSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "tests/TestSupport.h"

using tabletest::FaultGuard;
using tabletest::FolderDb;
using tabletest::Pattern;
using tabletest::RaisedText;

namespace {

// Table "t" of db, its memos compressed so that a save has a step that can
// fail before anything is written.
void MakeTable(TDbDatabase& db, TCompressionLevel compression = clNone) { tabletest::MakeNumbers(db, "t", compression); }

// An empty optional leaves its field unset, so the record holds a null there. Memo has no such
// state: an empty text means the memo is not written.
struct TSafetyRow {
  std::optional<int> N;
  std::optional<std::string> S;
  std::string Memo;
};

// Fields are assigned only where the row has a value, so the nulls the tests rely on come from
// never touching the field. Rows are posted in the order of the vector, which gives them the ids
// 1, 2 and so on in a new table.
void AddRows(TDbTable& t, const std::vector<TSafetyRow>& rows) {
  for (const TSafetyRow& r : rows) {
    t.Append();
    if (r.N) t.FieldByName("n").SetAsInteger(*r.N);
    if (r.S) t.FieldByName("s").SetAsString(*r.S);
    if (!r.Memo.empty()) t.FieldByName("memo").SetAsString(r.Memo);
    t.Post();
  }
}

// Opens table "t" of db, adds the rows and closes it again.
void AddRowsTo(TDbDatabase& db, const std::vector<TSafetyRow>& rows) {
  // The table is closed when it goes out of scope; callers then disconnect or reopen before they
  // look at the files.
  TDbTable t(db);
  t.TableName = "t";
  t.Open();
  AddRows(t, rows);
}

// CRC-32 (reflected, polynomial 0xEDB88320) as a journal record carries it.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
    // polynomial is mixed in only when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the lowest byte first: 2000000, which is 0x1E8480, becomes 80 84 1E 00. The cast to
// unsigned keeps the shifts well defined for negative values, and -1 becomes four FF bytes.
void PutI32(std::string& out, int32_t v) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}

// The ids (1, 2, ... in the order added) of the rows a filter text selects,
// and of the rows a plain test of each row selects.
std::vector<int> FilteredIds(TDbTable& t, const std::string& text) {
  std::vector<int> ids;
  // The text is set before the filter is switched on, and the filter is off again at the return,
  // so calls can follow one another on the same open table. If the text raises, the switch back is
  // not reached and the caller has to do it.
  t.SetFilter(text);
  t.SetFiltered(true);
  for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.FieldByName("id").AsInteger());
  t.SetFiltered(false);
  return ids;
}
template <typename Rows, typename Pred> std::vector<int> IdsWhere(const Rows& rows, const Pred& pred) {
  std::vector<int> ids;
  int id = 0;
  for (const auto& row : rows) {
    // Counted for every row, selected or not, to match the automatic numbers. This holds only for
    // a table filled once, in this order, without deletions.
    ++id;
    if (pred(row)) ids.push_back(id);
  }
  return ids;
}

} // namespace

// The map of the BLOB values is damaged while the values themselves stay whole. The open has to
// refuse, and the repair has to bring back the records and keep the untouched value file under the
// backup name.
TEST(TableSafety, AnUnreadableBlobMapFailsTheOpenAndRepairKeepsTheBlobData) {
  FolderDb f;
  MakeTable(*f.Db);
  AddRowsTo(*f.Db, {{1, "a", Pattern(900, 1)}, {2, "b", Pattern(1500, 2)}, {3, "c", Pattern(40, 3)}});
  f.Db->Disconnect();
  std::string bif = f.Bytes("t.bif");
  const std::string bdf = f.Bytes("t.bdf");
  // XOR with a nonzero value is certain to change the byte, whatever it was.
  bif[bif.size() / 2] = static_cast<char>(bif[bif.size() / 2] ^ 0x5A);
  f.Put("t.bif", bif);
  f.Reopen();
  {
    TDbTable t(*f.Db);
    t.TableName = "t";
    // The message has to name both the table and the file that cannot be read.
    const std::string error = RaisedText([&] { t.Open(); });
    EXPECT_NE(error.find("\"t\""), std::string::npos) << error;
    EXPECT_NE(error.find("t.bif"), std::string::npos) << error;
    EXPECT_FALSE(t.Active());
  }
  f.Db->Disconnect();
  // Nothing was written over the damaged map or the values.
  EXPECT_EQ(f.Bytes("t.bif"), bif);
  EXPECT_EQ(f.Bytes("t.bdf"), bdf);

  f.Reopen();
  TDbTable t(*f.Db);
  t.TableName = "t";
  std::string log;
  // The result is false although the records return, because the memos could not be carried over.
  EXPECT_FALSE(t.RepairTable(log));
  EXPECT_NE(log.find("BLOB map unreadable"), std::string::npos) << log;
  EXPECT_NE(log.find("t_backup"), std::string::npos) << log;
  // The records come back; the values stay in the kept backup.
  t.Open();
  std::vector<int> ns;
  for (t.First(); !t.Eof(); t.Next()) ns.push_back(t.FieldByName("n").AsInteger());
  EXPECT_EQ(ns, (std::vector<int>{1, 2, 3}));
  t.Close();
  f.Db->Disconnect();
  EXPECT_EQ(f.Bytes("t_backup.bdf"), bdf);
}

// Each round commits a first state, edits both fields of the first row, makes one step fail, and
// looks twice: at the open table, and at what a new open finds after the process seemed to stop.
TEST(TableSafety, AnEditFailingAtAnyStepLeavesRecordAndMemoAsTheyWere) {
  FaultGuard guard;
  // Number and memo differ between the two states, so an edit applied by half matches neither
  // pair.
  const std::pair<int, std::string> before{1, Pattern(700, 1)}, after{11, Pattern(1300, 9)};
  struct Case {
    int32_t CheckpointBytes;
    int FailAt; // the hook step that fails; 0: a key violation
  };
  // With a limit of 1 << 20 a flush stays in the journal, while 0 brings the checkpoint on at once
  // and so adds steps 3 and 4 that can fail. Step 11 and the key violation strike before the edit
  // is taken.
  const Case cases[] = {{1 << 20, 11}, {1 << 20, 0}, {1 << 20, 1}, {1 << 20, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};
  for (TCompressionLevel compression : {clNone, clFastest}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "compression " << compression << " step " << c.FailAt << " checkpoint "
                                      << c.CheckpointBytes);
      TDbDataManager::CheckpointBytes = c.CheckpointBytes;
      FolderDb f;
      MakeTable(*f.Db, compression);
      {
        TDbTable t(*f.Db);
        t.TableName = "t";
        t.Open();
        AddRows(t, {{before.first, "a", before.second}, {5, "b", Pattern(300, 5)}});
        // From here on the first state is committed, so whatever fails later may not take it away.
        t.FlushBuffers();
        t.First();
        t.Edit();
        // In the key violation case n becomes 5, which the second row already holds.
        t.FieldByName("n").SetAsInteger(c.FailAt == 0 ? 5 : after.first);
        t.FieldByName("memo").SetAsString(after.second);
        bool failed = false;
        TDbDataManager::FlushFault = [&](int step) {
          if (step == c.FailAt) throw EWriteError("disk full");
        };
        try {
          // The failure may come from the post or from the flush, depending on the step, so both
          // are in the same try block.
          t.Post();
          t.FlushBuffers();
        } catch (const Exception&) {
          failed = true;
        }
        // The hook is static and would also strike in the calls below, so it is removed before
        // anything else touches the table.
        TDbDataManager::FlushFault = nullptr;
        EXPECT_TRUE(failed);
        // A post that raised leaves the record in edit; Cancel drops that edit before the cursor
        // moves.
        t.Cancel();
        t.First();
        const std::pair<int, std::string> now{t.FieldByName("n").AsInteger(), t.FieldByName("memo").AsString()};
        // A failure before the edit was taken leaves it untaken; one while
        // writing leaves it in memory for the next flush.
        if (c.FailAt == 0 || c.FailAt == 11) {
          EXPECT_TRUE(now == before);
        } else {
          EXPECT_TRUE(now == after);
        }
        t.DataManager()->Abandon(); // the process stops here
      }
      f.Reopen();
      TDbTable t(*f.Db);
      t.TableName = "t";
      t.Open();
      t.First();
      const std::pair<int, std::string> stored{t.FieldByName("n").AsInteger(), t.FieldByName("memo").AsString()};
      // When writing was interrupted either state is acceptable, old or new, but no mixture of the
      // two.
      EXPECT_TRUE(stored == before || stored == after) << stored.first << " memo " << stored.second.size();
      if (c.FailAt == 0 || c.FailAt == 11) {
        EXPECT_TRUE(stored == before);
      }
    }
  }
}

TEST(TableSafety, FiltersSelectWhatAPlainLoopSelects) {
  FolderDb f;
  MakeTable(*f.Db);
  // The rows hold the cases where filters tend to differ from a plain test: a null s in rows 2 and
  // 7, a null n in row 3, and a capital A in row 5.
  const std::vector<TSafetyRow> rows = {{1, "apple", ""},  {2, std::nullopt, ""}, {std::nullopt, "avocado", ""},
                                 {4, "banana", ""}, {5, "Apricot", ""},    {6, "cherry", ""},
                                 {7, std::nullopt, ""}};
  TDbTable t(*f.Db);
  t.TableName = "t";
  t.Open();
  AddRows(t, rows);
  using Pred = std::function<bool(const TSafetyRow&)>;
  // Case counts here: Apricot does not match 'a%'.
  auto startsA = [](const TSafetyRow& r) { return r.S && !r.S->empty() && (*r.S)[0] == 'a'; };
  // The second and third texts differ on nulls. "s not like 'a%'" drops them and selects 4, 5, 6,
  // while "not (s like 'a%')" keeps them and selects 2, 4, 5, 6, 7.
  const std::vector<std::pair<std::string, Pred>> cases = {
      {"s like 'a%'", [&](const TSafetyRow& r) { return startsA(r); }},
      {"s not like 'a%'", [&](const TSafetyRow& r) { return r.S && !startsA(r); }},
      {"not (s like 'a%')", [&](const TSafetyRow& r) { return !startsA(r); }},
      {"s is null", [](const TSafetyRow& r) { return !r.S; }},
      {"n < 3", [](const TSafetyRow& r) { return !r.N || *r.N < 3; }}, // a null sorts below every value
      {"not (n = 4)", [](const TSafetyRow& r) { return !(r.N && *r.N == 4); }},
      {"n >= 4 and s not like '%an%'", [](const TSafetyRow& r) {
         // Banana falls out by its text and row 7 by its null s, which leaves rows 5 and 6.
         return r.N && *r.N >= 4 && r.S && r.S->find("an") == std::string::npos;
       }},
  };
  for (const auto& [text, pred] : cases) EXPECT_EQ(FilteredIds(t, text), IdsWhere(rows, pred)) << text;
}

// A date as the user of this machine writes it.
std::string UserDateText(int y, int m, int d) {
  // Day and month are written without leading zeros, so 1 January 2020 reads 1/1/2020 where the
  // separator is a slash. Year first is the only order in which the text begins with the year.
  const TShortDateForm form = UserShortDateForm();
  const std::string sep(1, form.Separator), ys = std::to_string(y), ms = std::to_string(m), ds = std::to_string(d);
  switch (form.Order) {
  case TDateOrder::DMY: return ds + sep + ms + sep + ys;
  case TDateOrder::YMD: return ys + sep + ms + sep + ds;
  // The remaining order puts the month first; as the default it also gives every path a return
  // value.
  default: return ms + sep + ds + sep + ys;
  }
}

TEST(TableSafety, DateTextsInAFilterSelectWhatAPlainLoopSelects) {
  // A date is a count of days with the time as its fraction, so noon is 0.5 and the sum of a date
  // and a time is a moment. Tm holds a time alone.
  struct Row {
    TDateTime D, Dt, Tm;
  };
  // The moments lie close around the limits used below: one minute before 1 January, midnight
  // exactly, and 12:30 exactly.
  const Row rows[] = {
      {EncodeDate(2019, 12, 31), EncodeDate(2019, 12, 31) + EncodeTime(23, 59, 0, 0), EncodeTime(23, 59, 0, 0)},
      {EncodeDate(2020, 1, 1), EncodeDate(2020, 1, 1), 0},
      {EncodeDate(2020, 1, 1), EncodeDate(2020, 1, 1) + EncodeTime(12, 30, 0, 0), EncodeTime(12, 30, 0, 0)},
      {EncodeDate(2020, 1, 2), EncodeDate(2020, 1, 2) + EncodeTime(8, 0, 0, 0), EncodeTime(8, 0, 0, 0)},
      {EncodeDate(2024, 2, 29), EncodeDate(2024, 2, 29) + EncodeTime(18, 15, 0, 0), EncodeTime(18, 15, 0, 0)},
  };
  const TDateTime jan1 = EncodeDate(2020, 1, 1);
  using Pred = std::function<bool(const Row&)>;
  const std::vector<std::pair<std::string, Pred>> cases = {
      {"d = '2020-01-01'", [&](const Row& r) { return r.D == jan1; }},
      {"d = '" + UserDateText(2020, 1, 1) + "'", [&](const Row& r) { return r.D == jan1; }},
      {"d > '" + UserDateText(2020, 1, 1) + "' and d < '2024-02-29'", [&](const Row& r) {
         return r.D > jan1 && r.D < EncodeDate(2024, 2, 29);
       }},
      {"dt < '2020-01-01 12:00'", [&](const Row& r) { return r.Dt < jan1 + 0.5; }},
      {"dt >= '" + UserDateText(2020, 1, 1) + " 12:30'", [&](const Row& r) {
         // Row 3 is exactly 12:30, so it is selected only if the parsed text gives the same number
         // as the sum of date and time. Rows 3, 4 and 5 match.
         return r.Dt >= jan1 + EncodeTime(12, 30, 0, 0);
       }},
      {"tm > '12:00'", [](const Row& r) { return r.Tm > 0.5; }},
      {"tm <= '8:00 AM' or d = '2024-02-29'", [](const Row& r) {
         // Midnight is 0 and so counts as before eight. The time selects rows 2 and 4, the date
         // adds row 5.
         return r.Tm <= EncodeTime(8, 0, 0, 0) || r.D == EncodeDate(2024, 2, 29);
       }},
  };
  // Through the automatic indexes and by a scan of a table without them.
  for (bool autoIndexes : {true, false}) {
    SCOPED_TRACE(autoIndexes ? "indexed" : "scanned");
    FolderDb f;
    {
      TDbTable t(*f.Db);
      t.TableName = "days";
      t.FieldDefs.Add("id", ftAutoInc);
      t.FieldDefs.Add("d", ftDate);
      t.FieldDefs.Add("dt", ftDateTime);
      t.FieldDefs.Add("tm", ftTime);
      t.AutoIndexes = autoIndexes;
      t.CreateTable();
    }
    TDbTable t(*f.Db);
    t.TableName = "days";
    t.Open();
    // Makes sure the two rounds really differ: the index on d exists only in the first.
    EXPECT_EQ(t.DataManager()->FindIndex("@d") >= 0, autoIndexes);
    for (const Row& r : rows) {
      t.Append();
      t.FieldByName("d").SetAsDateTime(r.D);
      t.FieldByName("dt").SetAsDateTime(r.Dt);
      t.FieldByName("tm").SetAsDateTime(r.Tm);
      t.Post();
    }
    for (const auto& [text, pred] : cases) EXPECT_EQ(FilteredIds(t, text), IdsWhere(rows, pred)) << text;
    // What is no date says so, naming the text.
    for (const char* bad : {"2020-02-30", "13/13/2020", "soon", "1/1/2020 25:00"}) {
      const std::string text = std::string("d = '") + bad + "'";
      // Setting the text and switching the filter on are both inside the call, as either may be
      // the one that raises.
      EXPECT_EQ(RaisedText([&] {
                  t.SetFilter(text);
                  t.SetFiltered(true);
                }),
                std::string("'") + bad + "' is not a valid date and time")
          << text;
      // Switched off first, so that clearing the text and the next round start from an unfiltered
      // table.
      t.SetFiltered(false);
      t.SetFilter("");
    }
  }
}

// A filter call that raises must leave either the former filter at work or the table closed, never
// an open table that shows all rows while its caller believes it filtered.
TEST(TableSafety, FailedFilterCallsLeaveNoSilentlyUnfilteredTable) {
  FolderDb f;
  MakeTable(*f.Db);
  {
    TDbTable t(*f.Db);
    t.TableName = "t";
    t.Open();
    AddRows(t, {{1, "a", ""}, {2, "b", ""}, {3, "c", ""}, {4, "d", ""}, {5, "e", ""}});
    t.SetFilter("n <= 2");
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_THROW(t.SetFilter("n <= "), Exception);
    // The refresh makes the table apply its filter again, so a broken text that had been stored
    // would show now.
    t.Refresh();
    // The old filter is still at work, and still the one it names.
    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.Filter(), "n <= 2");
    EXPECT_EQ(t.RecordCount(), 2);

    // FindFirst: an empty text is First, a blank one raises.
    t.SetFiltered(false);
    t.SetFilter("");
    // Moves the cursor away from the first row, so FindFirst has to move it back for the next
    // check to hold.
    t.Last();
    EXPECT_TRUE(t.FindFirst());
    EXPECT_EQ(t.FieldByName("n").AsInteger(), 1);
    EXPECT_TRUE(t.FindNext());
    EXPECT_EQ(t.FieldByName("n").AsInteger(), 2);
    t.SetFilter("   ");
    EXPECT_EQ(RaisedText([&] { t.FindFirst(); }), "TSearchParser.Parse - Expression is blank.");
    // With filtering off, the text is taken although no field zz exists; the name matters only
    // when the filter is used.
    t.SetFilter("zz = 1");
  }
  // An open that fails on its filter leaves the table closed.
  TDbTable t(*f.Db);
  t.TableName = "t";
  // The table is still closed, so the bad name can come to light only in Open.
  t.SetFilter("zz = 1");
  t.SetFiltered(true);
  EXPECT_THROW(t.Open(), Exception);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.State(), dsInactive);
  // The failed open must also take the table off the database's list, or it would go on counting
  // as in use.
  EXPECT_EQ(f.Db->DatasetCount("t"), 0);
  // The same object opens normally once its text is mended, and selects rows 4 and 5.
  t.SetFilter("n > 3");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2);
}

TEST(TableSafety, LocateAndLookupFollowTheirRules) {
  FolderDb f;
  MakeTable(*f.Db);
  TDbTable t(*f.Db);
  t.TableName = "t";
  t.Open();
  // The last row holds 7 as a number and as text, which is what a single value for both fields has
  // to match.
  AddRows(t, {{1, "x", ""}, {2, std::nullopt, ""}, {3, "z", ""}, {7, "7", ""}});
  // A Null value finds nothing, nulls included.
  EXPECT_FALSE(t.Locate("s", {Null}));
  // One value for two fields: both must hold it.
  ASSERT_TRUE(t.Locate("n", {TVariant(3)}));
  t.Edit();
  t.FieldByName("s").SetAsString("3");
  t.Post();
  t.First();
  // Row 1 has n = 1 but s = "x", so matching the first field alone is not enough.
  EXPECT_FALSE(t.Locate("n;s", {TVariant(1)}));
  EXPECT_TRUE(t.Locate("n;s", {TVariant(7)}));
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 7);
  EXPECT_TRUE(t.Locate("n;s", {TVariant(3)}));
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 3);
  // A Lookup that fails on its result fields leaves the cursor alone.
  t.First();
  // Two steps from the first row put the cursor on the third, neither the first nor the last, so a
  // lookup that moved it would be noticed.
  t.Next();
  t.Next();
  const int32_t bookmark = t.GetBookmark();
  EXPECT_THROW(t.Lookup("n", {TVariant(1)}, "nosuchfield"), Exception);
  EXPECT_EQ(t.GetBookmark(), bookmark);
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_EQ(t.FieldByName("n").AsInteger(), 3);
  // Position and number could be right while the record buffer belongs to another row. Editing and
  // then looking up rows 3 and 1 shows that the change went to row 3 only.
  t.Edit();
  t.FieldByName("s").SetAsString("edited");
  t.Post();
  EXPECT_EQ(t.Lookup("n", {TVariant(3)}, "s")[0].AsString(), "edited");
  EXPECT_EQ(t.Lookup("n", {TVariant(1)}, "s")[0].AsString(), "x");
}

TEST(TableSafety, BlobStreamsRaiseRatherThanDropTheirBytes) {
  FolderDb f;
  MakeTable(*f.Db);
  TDbTable t(*f.Db);
  t.TableName = "t";
  t.Open();
  AddRows(t, {{1, "a", "old"}});
  t.First();
  // The reference is kept through the edits below, so its value follows the current record.
  TDbField& memo = t.FieldByName("memo");
  {
    auto read = t.CreateBlobStream(memo, bmRead);
    EXPECT_EQ(RaisedText([&] { read->Write("x", 1); }), "Error in TDbBlobStream.Write - blob stream is read only!");
  }
  EXPECT_EQ(memo.AsString(), "old");
  t.Edit();
  auto stream = t.CreateBlobStream(memo, bmWrite);
  stream->Write("new text", 8);
  // The post takes over the bytes while the stream is still open; it need not be closed first.
  t.Post();
  EXPECT_EQ(memo.AsString(), "new text");
  // The record is posted: the stream's further bytes have nowhere to go.
  EXPECT_THROW(stream->Write(" more", 5), EDatabaseError);
  t.Edit();
  EXPECT_THROW(stream->Write(" more", 5), EDatabaseError); // a later edit is not its own
  t.Cancel();
  // Closing a stream whose edit is over must not touch the stored value either.
  stream.reset();
  EXPECT_EQ(memo.AsString(), "new text");
  // A write stream closed without bytes leaves the field null.
  t.Edit();
  // The stream is created and destroyed in one statement, without a write between.
  t.CreateBlobStream(memo, bmWrite).reset();
  t.Post();
  EXPECT_TRUE(memo.Value().IsNull());
}

// Builds a journal record by hand that is well formed and has a correct checksum, yet names a
// record far beyond the table. The open has to refuse it and leave the table file as it was.
TEST(TableSafety, ACraftedJournalCannotGrowTheTable) {
  FolderDb f;
  {
    TDbTable t(*f.Db);
    t.TableName = "j";
    t.FieldDefs.Add("a", ftInteger);
    t.FieldDefs.Add("b", ftInteger);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 3; ++i) t.InsertRecord({TVariant(i), TVariant(i * 2)});
  }
  f.Db->Disconnect();
  const std::string dat = f.Bytes("j.dat");
  // The header has 56 bytes and 32 more for each of the two fields, 120 in all. What follows is
  // three records of equal size.
  const int32_t headerSize = 56 + 2 * 32;
  const int32_t recordSize = static_cast<int32_t>((dat.size() - headerSize) / 3);
  // Confirms that the division above left no remainder; with a wrong header size the offsets used
  // below would mean nothing.
  ASSERT_EQ(dat.size(), static_cast<size_t>(headerSize + 3 * recordSize));
  // A checkpoint record of the table's own layout whose header counts two
  // million records and which writes the last of them.
  std::string header = dat.substr(0, static_cast<size_t>(headerSize));
  std::string count;
  PutI32(count, 2000000);
  // The record count lies at offset 32 of the header and takes four bytes, so the header keeps its
  // length.
  header.replace(32, 4, count);
  std::string journal = "LXJ1";
  PutI32(journal, headerSize);
  journal += header;
  PutI32(journal, -1);
  PutI32(journal, 1);
  // Records count from zero, so the last of 2000000 has the number 1999999.
  PutI32(journal, 1999999);
  journal += std::string(static_cast<size_t>(recordSize), '\x07');
  // The checksum covers the journal from its first byte up to this point and is computed before
  // its own four bytes are added. As it is correct, a checksum test alone would let the record
  // through.
  PutI32(journal, static_cast<int32_t>(Crc32(reinterpret_cast<const uint8_t*>(journal.data()), journal.size())));
  f.Put("j.jnl", journal);
  f.Reopen();
  TDbTable t(*f.Db);
  t.TableName = "j";
  const std::string error = RaisedText([&] { t.Open(); });
  EXPECT_NE(error.find("j.jnl"), std::string::npos) << error;
  f.Db->Disconnect();
  // Applying the record would have stretched the file to two million records, so equal bytes show
  // that nothing of it was written.
  EXPECT_EQ(f.Bytes("j.dat"), dat);
}

TEST(TableSafety, TablesOutlivingTheirDatabaseOrMasterRefuseToWork) {
  testsupport::TempDir dir;
  // Held by pointer so that the test can free the database while a table of it is still open.
  auto db = std::make_unique<TDbDatabase>();
  db->SetDirectory(dir.Path());
  MakeTable(*db);
  TDbTable t(*db);
  t.TableName = "t";
  t.Open();
  AddRows(t, {{1, "a", "m"}});
  {
    auto master = std::make_unique<TDbTable>(*db);
    master->TableName = "t";
    master->Open();
    TDbTable detail(*db);
    detail.TableName = "t";
    detail.SetIndexName("n");
    detail.Open();
    detail.SetMasterSource(master.get(), "n");
    EXPECT_EQ(detail.RecordCount(), 1);
    // The master goes first while the detail is open and linked to it. The detail must drop its
    // pointer, since the refresh below would otherwise follow it to a freed object.
    master.reset();
    EXPECT_EQ(detail.MasterSource(), nullptr);
    detail.Refresh();
    EXPECT_EQ(detail.RecordCount(), 1);
  }
  // Freeing the database closes the table. The table object lives on, and later calls on it raise
  // instead of reaching for the database.
  db.reset();
  EXPECT_FALSE(t.Active());
  EXPECT_NE(RaisedText([&] { t.Open(); }).find("database was freed"), std::string::npos);
  EXPECT_THROW(t.Exists(), EDatabaseError);
}

TEST(TableSafety, ADamagedIndexHeaderLosesNoDeclaredIndex) {
  FolderDb f;
  MakeTable(*f.Db);
  AddRowsTo(*f.Db, {{3, "c", ""}, {1, "a", ""}, {2, "b", ""}});
  f.Db->Disconnect();
  std::string idx = f.Bytes("t.idx");
  // Overwrites bytes 4 to 39 and leaves the first four and the rest of the file alone.
  for (size_t i = 4; i < 40; ++i) idx[i] = static_cast<char>(0xEE);
  f.Put("t.idx", idx);
  for (int round = 0; round < 2; ++round) { // and again after the close wrote the file anew
    SCOPED_TRACE(round);
    f.Reopen();
    TDbTable t(*f.Db);
    t.TableName = "t";
    // Set before the open, so the open itself depends on the declared index having survived.
    t.SetIndexName("n");
    t.Open();
    EXPECT_EQ(t.IndexName(), "n");
    if (round == 0) {
      ASSERT_EQ(t.OpenRepairs().size(), 1u);
      EXPECT_NE(t.OpenRepairs()[0].find("second copy"), std::string::npos) << t.OpenRepairs()[0];
    }
    std::vector<int> ns;
    for (t.First(); !t.Eof(); t.Next()) ns.push_back(t.FieldByName("n").AsInteger());
    EXPECT_EQ(ns, (std::vector<int>{1, 2, 3}));
    // The unique check holds.
    t.Append();
    // The value 2 is already there. That the post raises shows the index came back as a unique
    // one, not just under its old name.
    t.FieldByName("n").SetAsInteger(2);
    EXPECT_THROW(t.Post(), EDatabaseError);
    t.Cancel();
    t.SetIndexName("s");
    EXPECT_EQ(t.IndexName(), "s");
  }
}

// The table is made without automatic indexes, so those found after the damage can only come from
// the open that rebuilt them.
TEST(TableSafety, AnUnreadableIndexFileGivesTheAutomaticIndexes) {
  const std::vector<TSafetyRow> rows = {{3, "cherry", ""}, {1, "Banana", ""}, {2, "apple", ""}, {5, "Apple", ""}};
  // An index file cut to 10 bytes, one of nothing, one gone.
  const std::vector<std::pair<const char*, std::optional<std::string>>> damages = {
      {"10 bytes", std::string(10, '\x07')}, {"empty", std::string()}, {"missing", std::nullopt}};
  for (const auto& [what, idx] : damages) {
    SCOPED_TRACE(what);
    FolderDb f;
    {
      TDbTable t(*f.Db);
      t.TableName = "t";
      t.FieldDefs.Add("id", ftAutoInc);
      t.FieldDefs.Add("n", ftInteger);
      t.FieldDefs.Add("s", ftString, 20);
      t.FieldDefs.Add("memo", ftMemo);
      t.IndexDefs.Add("n", "n", ixUnique);
      t.AutoIndexes = false;
      t.CreateTable();
    }
    AddRowsTo(*f.Db, rows);
    f.Db->Disconnect();
    // No value stands for a missing file, which differs from an empty text: that one writes a file
    // of zero bytes.
    if (idx) f.Put("t.idx", *idx);
    else ASSERT_TRUE(DeleteFile(f.Dir.File("t.idx")));
    f.Reopen();
    TDbTable t(*f.Db);
    t.TableName = "t";
    t.Open();
    std::vector<std::string> names;
    for (int32_t i = 0; i < t.DataManager()->IndexCount(); ++i) names.push_back(t.DataManager()->Index(i).Name);
    // The serial index, a case-insensitive one per text field, one per field
    // that is no BLOB.
    EXPECT_EQ(names, (std::vector<std::string>{"@id", "@@s", "@n", "@s"}));
    ASSERT_FALSE(t.OpenRepairs().empty());
    EXPECT_NE(t.OpenRepairs()[0].find("declared indexes lost"), std::string::npos) << t.OpenRepairs()[0];
    // Each order is what a plain sort of the rows gives.
    auto order = [&](const std::string& index) {
      t.SetIndexName(index);
      std::vector<std::string> got;
      for (t.First(); !t.Eof(); t.Next()) got.push_back(t.FieldByName("s").AsString());
      return got;
    };
    std::vector<TSafetyRow> byN = rows;
    // The values of n are all present and distinct, so the expected order is fixed: Banana, apple,
    // cherry, Apple.
    std::stable_sort(byN.begin(), byN.end(), [](const TSafetyRow& a, const TSafetyRow& b) { return *a.N < *b.N; });
    std::vector<std::string> expectedByN;
    for (const TSafetyRow& r : byN) expectedByN.push_back(*r.S);
    EXPECT_EQ(order("@n"), expectedByN);
    // Apple and apple are equal when case is ignored, so their order is not settled. The texts are
    // therefore lowered and checked for being sorted, not compared with one fixed list.
    std::vector<std::string> folded = order("@@s");
    std::vector<std::string> lower;
    for (std::string v : folded) {
      // tolower is defined only for values of unsigned char and EOF, hence the cast before the
      // call.
      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      lower.push_back(v);
    }
    EXPECT_TRUE(std::is_sorted(lower.begin(), lower.end())) << ::testing::PrintToString(folded);
    // An empty list is sorted too, so the number of rows is checked as well.
    EXPECT_EQ(folded.size(), rows.size());
  }
}

namespace {

// The container offset of a byte in the middle of the first data page of
// a file of the container.
int64_t FirstPageByte(const std::string& container, const std::string& name) {
  TESingleFileStore store(container, 2, false);
  // The name is looked up with a leading backslash and then without one. A file that is not found,
  // or has no data page, gives -1.
  int index = store.Directory().FindEntry("\\" + name);
  if (index < 0) index = store.Directory().FindEntry(name);
  if (index < 0) return -1;
  TDIREntry e = store.Directory().ReadItem(index);
  if (e.FirstMapPageNo == -1) return -1;
  TIntegerArray *maps, *data;
  store.FileMaps().GetMaps(e, maps, data);
  if (data->Count() == 0) return -1;
  // Pages of 4096 bytes start at 280, and the data of a page 32 bytes into it. Page 3 of a
  // 1000-byte file gives 280 + 12288 + 32 + 500 = 13100. The limit of 2000 keeps the byte within
  // the first page for large files.
  return 280 + int64_t((*data)[0]) * 4096 + 32 + std::min<int64_t>(int64_t(e.Size) / 2, 2000);
}

} // namespace

// For each of the five files one bit is changed in a fresh copy of the container. Three outcomes
// are accepted: the open refuses and names the file, the table opens unmodifiable and reports
// repairs, or it opens fully with each row present and each memo either right or refused by name.
TEST(TableSafety, OneDamagedByteInAnyTableFileIsNeverASilentLoss) {
  FaultGuard guard;
  TDbDataManager::CheckpointBytes = 1 << 20; // flushes leave journal frames
  testsupport::TempDir dir;
  const std::string good = dir.File("good.edb");
  std::vector<std::pair<int, std::string>> committed;
  {
    TDbDatabase db;
    db.SetDatabaseFileName(good);
    db.CreateDatabase();
    db.Connect();
    MakeTable(db, clFastest);
    TDbTable t(db);
    t.TableName = "t";
    t.Open();
    for (int i = 1; i <= 40; ++i) {
      // Memo sizes grow from 297 to 4080 bytes. The list is what the damaged copies are compared
      // with later.
      committed.emplace_back(i, Pattern(static_cast<size_t>(200 + 97 * i), static_cast<unsigned>(i)));
      AddRows(t, {{i, "s" + std::to_string(i), committed.back().second}});
      if (i == 20) t.Close(), t.Open(); // the files hold the first half
      t.FlushBuffers();
    }
    t.DataManager()->Abandon(); // the second half lives in the journal
  }
  const std::string bytes = testsupport::ReadFileBytes(good);
  for (const char* ext : {".dat", ".bif", ".bdf", ".idx", ".jnl"}) {
    SCOPED_TRACE(ext);
    const std::string file = std::string("t") + ext;
    const int64_t at = FirstPageByte(good, file);
    // Also stops the test when the file is not in the container, which is told by -1; otherwise a
    // missing journal would go unnoticed.
    ASSERT_GT(at, 0);
    std::string damaged = bytes;
    damaged[static_cast<size_t>(at)] = static_cast<char>(damaged[static_cast<size_t>(at)] ^ 0x10);
    const std::string name = dir.File(std::string("bad") + ext + ".edb");
    testsupport::WriteFileBytes(name, damaged);
    TDbDatabase db;
    db.SetDatabaseFileName(name);
    // Not guarded against exceptions: the damage lies within a table's file, so the container
    // itself has to connect.
    db.Connect();
    TDbTable t(db);
    t.TableName = "t";
    const std::string error = RaisedText([&] { t.Open(); });
    if (error != "<no exception>") {
      // Refused, naming what is damaged.
      EXPECT_NE(error.find(file), std::string::npos) << error;
      continue;
    }
    if (!t.CanModify()) {
      EXPECT_FALSE(t.OpenRepairs().empty());
      continue;
    }
    // Open and writable: every committed row is there, each value as it
    // was or refused with the file named.
    std::vector<int> ns;
    for (t.First(); !t.Eof(); t.Next()) {
      ns.push_back(t.FieldByName("n").AsInteger());
      const std::string memoError = RaisedText([&] {
        const std::string memo = t.FieldByName("memo").AsString();
        const int n = ns.back();
        // The number was read from a table that may be damaged, so its range is checked before it
        // is used as an index. A wrong number is caught by the list comparison at the end.
        if (n >= 1 && n <= 40) {
          EXPECT_EQ(memo, committed[static_cast<size_t>(n - 1)].second) << n;
        }
      });
      if (memoError != "<no exception>") {
        EXPECT_NE(memoError.find(file), std::string::npos) << memoError;
      }
    }
    // No index is chosen, so the rows are expected in the order they were added, and a lost,
    // repeated or altered number makes the lists differ.
    std::vector<int> all;
    for (int i = 1; i <= 40; ++i) all.push_back(i);
    EXPECT_EQ(ns, all) << "repairs: " << (t.OpenRepairs().empty() ? "" : t.OpenRepairs()[0]);
  }
}
