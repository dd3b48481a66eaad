// What repair does to each value it copies, and how a restructure that
// cannot copy a record ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TableTestSupport.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"

using tabletest::FolderDb;
using tabletest::RaisedText;

// The damage is written straight into the closed file, because the table's own calls would not
// store a string without its end. Two of the three rows are damaged in different ways and the
// third stays whole as a control.
TEST(RepairChecks, RepairWritesEveryValueAgainAsAnEditWould) {
  FolderDb f;
  {
    TDbTable t(*f.Db);
    t.TableName = "r";
    t.FieldDefs.Add("s", ftString, 10); // 11 bytes: ten characters and their end
    t.FieldDefs.Add("n", ftInteger);
    t.CreateTable();
    t.Open();
    t.InsertRecord({TVariant("MARKONE"), TVariant(1)});
    t.InsertRecord({TVariant("MARKTWO"), TVariant(2)});
    t.InsertRecord({TVariant("plain"), TVariant(3)});
  }
  f.Reopen();
  std::string bytes = f.Bytes("r.dat");
  // Each marker text occurs once among the rows, so its position in the file is the start of field
  // s in that record.
  const size_t one = bytes.find("MARKONE");
  const size_t two = bytes.find("MARKTWO");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  // Exactly as many bytes go in as come out, so n behind the string and the following records keep
  // their offsets.
  bytes.replace(one, 11, "ABCDEFGHIJK"); // no end within the field
  // MARKTWO fills bytes 0 to 6 and its end byte 7, so two + 8 is the first byte after the end and
  // the three letters fill bytes 8 to 10 of the 11.
  bytes.replace(two + 8, 3, "xyz");      // left over past the end
  f.Put("r.dat", bytes);
  {
    TDbTable t(*f.Db);
    t.TableName = "r";
    t.Open();
    EXPECT_EQ(t.FieldByName("s").AsString(), "ABCDEFGHIJK"); // longer than the field can hold
  }
  TDbTable t(*f.Db);
  t.TableName = "r";
  std::string log;
  EXPECT_TRUE(t.RepairTable(log)) << log;
  f.Reopen();
  const std::string repaired = f.Bytes("r.dat");
  // The length 11 is given because a string built from the bare literal would stop at the zero
  // byte and no longer test that the end is there.
  EXPECT_NE(repaired.find(std::string("ABCDEFGHIJ\0", 11)), std::string::npos);
  EXPECT_EQ(repaired.find("ABCDEFGHIJK"), std::string::npos);
  EXPECT_NE(repaired.find(std::string("MARKTWO\0\0\0\0", 11)), std::string::npos);
  EXPECT_EQ(repaired.find("xyz"), std::string::npos);
  TDbTable r(*f.Db);
  r.TableName = "r";
  r.Open();
  std::string all;
  // Reading n beside s shows that cutting the string to ten characters did not disturb its
  // neighbour.
  for (r.First(); !r.Eof(); r.Next())
    all += r.FieldByName("s").AsString() + "=" + std::to_string(r.FieldByName("n").AsInteger()) + " ";
  EXPECT_EQ(all, "ABCDEFGHIJ=1 MARKTWO=2 plain=3 ");
}

// The new field is required and the stored rows lack it, so copying cannot succeed. The table must
// then come out with its old fields and rows.
TEST(RepairChecks, ARestructureThatCannotCopyARecordIsAbortedWithItsText) {
  FolderDb f;
  tabletest::MakeNumbers(*f.Db, "t");
  {
    TDbTable t(*f.Db);
    t.TableName = "t";
    t.Open();
    for (int i = 1; i <= 3; ++i) t.InsertRecord({TVariant(i), TVariant("row " + std::to_string(i))});
  }
  TDbTable t(*f.Db);
  t.TableName = "t";
  t.Open();
  // Copied before the close, the definitions serve twice: as the base of the new layout and as the
  // expected field count after the abort.
  const TFieldDefs oldFields = t.FieldDefs;
  const TIndexDefs oldIndexes = t.IndexDefs;
  t.Close();
  TFieldDefs fields = oldFields;
  fields.Add("must", ftInteger, 0, true); // no record has a value for it
  const std::string error = RaisedText([&] { t.RestructureTable(fields, oldIndexes); });
  const std::string head = "Error in TDbDataset.RestructureTable - error while saving data. Restructure aborted. ";
  // rfind with start position 0 can match only at the beginning, so this asks whether the message
  // starts with head.
  ASSERT_EQ(error.rfind(head, 0), 0u) << error;
  EXPECT_GT(error.size(), head.size()); // the reason follows
  EXPECT_FALSE(FileExists(f.Dir.File("t_backup.dat")));
  t.Open();
  EXPECT_EQ(t.FieldDefs.Count(), oldFields.Count());
  std::string all;
  for (t.First(); !t.Eof(); t.Next())
    all += std::to_string(t.FieldByName("n").AsInteger()) + ":" + t.FieldByName("s").AsString() + " ";
  EXPECT_EQ(all, "1:row 1 2:row 2 3:row 3 ");
}

// The expected losses are measured by reading the damaged table first, since which memos the two
// changed bytes hit depends on how the values are laid out in the file.
TEST(RepairChecks, AValueRepairCannotReadIsReportedAndItsBytesKeptInTheBackup) {
  FolderDb f;
  tabletest::MakeNumbers(*f.Db, "t", clFastest);
  std::vector<std::string> memos;
  {
    TDbTable t(*f.Db);
    t.TableName = "t";
    t.Open();
    for (int i = 1; i <= 12; ++i) {
      // Sizes run from 950 to 1500 bytes, and the second argument differs for each row, so a memo
      // that ended up in the wrong row would be noticed.
      memos.push_back(tabletest::Pattern(900 + 50 * static_cast<size_t>(i), static_cast<unsigned>(i)));
      t.InsertRecord({TVariant(i), TVariant("s"), TVariant(memos.back())});
    }
  }
  f.Reopen();
  std::string bdf = f.Bytes("t.bdf");
  // Both offsets changed below, 700 and 2500, must lie inside the file.
  ASSERT_GT(bdf.size(), 3000u);
  for (size_t at : {size_t{700}, size_t{2500}}) bdf[at] = static_cast<char>(bdf[at] ^ 0x5A);
  f.Put("t.bdf", bdf);
  // Which values the damage reaches, read one by one before the repair.
  std::vector<int> unreadable;
  {
    TDbTable t(*f.Db);
    t.TableName = "t";
    t.SetIndexName("n");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
      const int n = t.FieldByName("n").AsInteger();
      if (RaisedText([&] { (void)t.FieldByName("memo").AsString(); }) != "<no exception>") unreadable.push_back(n);
    }
  }
  // With nothing unreadable the checks below would pass without testing a loss.
  ASSERT_FALSE(unreadable.empty());
  TDbTable t(*f.Db);
  t.TableName = "t";
  std::string log;
  EXPECT_FALSE(t.RepairTable(log));
  // The rows went in as n = 1 to 12 in that order, so the record number in the log and the value
  // of n are the same.
  for (int n : unreadable) EXPECT_NE(log.find("of record #" + std::to_string(n) + " cannot be read"), std::string::npos) << log;
  EXPECT_NE(log.find("Original table is copied as \"t_backup\""), std::string::npos) << log;
  EXPECT_EQ(f.Bytes("t_backup.bdf"), bdf); // the damaged values' bytes are still there
  t.SetIndexName("n");
  t.Open();
  int rows = 0;
  // A row whose memo is lost still counts: it must come back with its n and an empty memo.
  for (t.First(); !t.Eof(); t.Next(), ++rows) {
    const int n = t.FieldByName("n").AsInteger();
    const bool lost = std::find(unreadable.begin(), unreadable.end(), n) != unreadable.end();
    EXPECT_EQ(t.FieldByName("memo").AsString(), lost ? std::string() : memos[static_cast<size_t>(n - 1)]) << n;
  }
  EXPECT_EQ(rows, 12);
}
