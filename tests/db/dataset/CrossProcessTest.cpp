// Tests that need a second process: the test program starts itself with a
// filter naming CrossProcess.Child and the task in the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TableTestSupport.h"
#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/TestSupport.h"

using namespace tabletest;

namespace {

// Checks what one process leaves in a database file for another: stored data, the state after a
// sudden end, and access while the file is held. A parent test starts the program again through
// RunChild with "action:arguments" in an environment variable. The child carries out that action
// and answers with its exit code, where 0 is what the parent expects. The parent then opens the
// file itself or compares its bytes. Both sides work out the memo texts from MemoSizes and
// Pattern, so no expected text has to be passed between them.
const size_t MemoSizes[] = {0, 1, 511, 512, 513, 100000};

// The DISABLED_ prefix keeps GoogleTest from running the child's side in an ordinary run. The
// return value is the child's exit code.
unsigned long RunChild(const std::string& task) {
  return testsupport::RunTestChild("CrossProcess.DISABLED_Child", "LEXARO_DB_CHILD", task, "--gtest_output=none");
}

// Row i gets a text of MemoSizes[i % 6] + i characters with i as the seed: row 20 has 511 + 20 =
// 531. KilledWriterLosesNothingCommitted repeats this formula, so the two must change together.
void WriteNotes(TDbDatabase& db, int first, int last) {
  TDbTable sn(db);
  sn.TableName = "sn_default";
  sn.Open();
  for (int i = first; i <= last; ++i) {
    sn.Append();
    sn.FieldByName("vindex").SetAsInteger(i);
    sn.FieldByName("text").SetAsString(Pattern(MemoSizes[static_cast<size_t>(i) % 6] + static_cast<size_t>(i), static_cast<unsigned>(i)));
    sn.Post();
    // Flushing after each row makes rows written here count as committed, which the kill test
    // relies on.
    sn.FlushBuffers();
  }
}

} // namespace

// The child's side: does one task and ends, without cleaning up for "kill".
TEST(CrossProcess, DISABLED_Child) {
  // Without a task, as when disabled tests are run by hand, there is nothing to do and the test is
  // skipped.
  const char* env = std::getenv("LEXARO_DB_CHILD");
  if (!env || !*env) GTEST_SKIP() << "runs only as a child process";
  const std::string task = env;
  // Splits at the first colon alone, so a colon in the file path, as after a drive letter, stays
  // in the rest.
  const size_t colon = task.find(':');
  const std::string action = task.substr(0, colon);
  const std::string rest = task.substr(colon + 1);
  try {
    if (action == "write") {
      TDbDatabase db;
      db.SetDatabaseFileName(rest);
      db.CreateDatabase();
      CreateNotesTables(db);
      TDbTable sn(db);
      sn.TableName = "sn_default";
      sn.Open();
      for (size_t i = 0; i < std::size(MemoSizes); ++i) {
        sn.Append();
        // Numbers run from 100 to 105, and the index i is both the format and the seed of the
        // text. The parent checks against the same values.
        sn.FieldByName("vindex").SetAsInteger(static_cast<int32_t>(100 + i));
        sn.FieldByName("format").SetAsInteger(static_cast<int32_t>(i));
        sn.FieldByName("text").SetAsString(Pattern(MemoSizes[i], static_cast<unsigned>(i)));
        sn.Post();
        sn.FlushBuffers();
      }
      TDbTable vl(db);
      vl.TableName = "vl_default";
      vl.Open();
      vl.Append();
      // The quotes are part of the title, and the parent looks the record up by exactly this text
      // through the title index.
      vl.FieldByName("title").SetAsString("List \"one\"");
      vl.FieldByName("columns").SetAsInteger(65535);
      vl.FieldByName("bibleorder").SetAsString(Pattern(513, 9));
      vl.Post();
      return; // the tables and the database close cleanly here
    }
    if (action == "readonly") {
      // Another process holds the container: this one may only read.
      TDbDatabase db;
      db.SetDatabaseFileName(rest);
      db.Connect();
      // Each check has its own exit code, so the code the parent reports tells which one failed.
      // _Exit leaves at once, without running destructors.
      if (!db.IsReadOnly()) std::_Exit(10);
      TDbTable sn(db);
      sn.TableName = "sn_default";
      sn.Open();
      if (sn.RecordCount() != 1 || sn.FieldByName("text").AsString() != "note") std::_Exit(11);
      try {
        sn.Edit();
        // Reached when Edit did not raise, which is a failure here.
        std::_Exit(12);
      } catch (const EDatabaseError& e) {
        if (e.Message().find("read-only") == std::string::npos) std::_Exit(13);
      }
      try {
        // Appending must raise too, but unlike for Edit the wording of the message is not checked.
        sn.AppendRecord({TVariant("x"), TVariant(2)});
        std::_Exit(14);
      } catch (const EDatabaseError&) {
      }
      return;
    }
    if (action == "kill") {
      // "kill:<step>:<file>": commits rows 1-20, then dies in the middle of
      // the flush of rows 21-25 at the given step (0: before flushing).
      const int step = std::atoi(rest.c_str());
      const std::string file = rest.substr(rest.find(':') + 1);
      TDbDatabase db;
      db.SetDatabaseFileName(file);
      db.CreateDatabase();
      CreateNotesTables(db);
      WriteNotes(db, 1, 20);
      TDbTable sn(db);
      sn.TableName = "sn_default";
      sn.Open();
      for (int i = 21; i <= 25; ++i) {
        // Posted but not flushed: these rows and the delete below are still pending when the flush
        // starts.
        sn.Append();
        sn.FieldByName("vindex").SetAsInteger(i);
        sn.FieldByName("text").SetAsString("late");
        sn.Post();
      }
      sn.Locate("vindex", {TVariant(4)});
      sn.Delete();
      if (step == 0) std::_Exit(0);
      // The flush calls this hook with the number of the step it has reached. Leaving from inside
      // the hook cuts the flush off there, and since no destructor runs, closing the table cannot
      // finish the work.
      TDbDataManager::FlushFault = [step](int s) {
        if (s == step) std::_Exit(0);
      };
      sn.FlushBuffers();
      std::_Exit(0);
    }
  } catch (const Exception& e) {
    // An exception ends the child with 3, apart from the codes of the checks above, and its
    // message goes to stderr.
    std::fprintf(stderr, "child failed: %s\n", e.Message().c_str());
    std::_Exit(3);
  }
  // Reached by an unknown action alone, since each task above returns or exits.
  std::_Exit(4);
}

TEST(CrossProcess, SchemaRoundTripInANewProcess) {
  testsupport::TempDir dir;
  const std::string file = dir.File("user.edb");
  ASSERT_EQ(RunChild("write:" + file), 0u);
  TDbDatabase db;
  db.SetDatabaseFileName(file);
  EXPECT_EQ(db.GetTableNames().size(), 10u);
  TDbTable sn(db);
  sn.TableName = "sn_default";
  sn.SetIndexName("vindex");
  sn.Open();
  // The indexes the child wrote are used as they are, so the FindKey calls below test the stored
  // index and not one rebuilt on opening.
  EXPECT_FALSE(sn.DataManager()->IndexesRebuiltOnOpen());
  ASSERT_EQ(sn.RecordCount(), 6);
  for (size_t i = 0; i < std::size(MemoSizes); ++i) {
    ASSERT_TRUE(sn.FindKey({TVariant(static_cast<int>(100 + i))}));
    // Compared inside EXPECT_TRUE so that a failure prints the size and not up to 100000
    // characters of text.
    EXPECT_TRUE(sn.FieldByName("text").AsString() == Pattern(MemoSizes[i], static_cast<unsigned>(i))) << MemoSizes[i];
    EXPECT_EQ(sn.FieldByName("format").AsInteger(), static_cast<int32_t>(i));
    EXPECT_EQ(sn.FieldByName("id").AsInteger(), static_cast<int32_t>(i + 1));
  }
  TDbTable vl(db);
  vl.TableName = "vl_default";
  vl.SetIndexName("title");
  vl.Open();
  EXPECT_FALSE(vl.DataManager()->IndexesRebuiltOnOpen());
  ASSERT_TRUE(vl.FindKey({TVariant("List \"one\"")}));
  EXPECT_EQ(vl.FieldByName("columns").AsInteger(), 65535);
  EXPECT_TRUE(vl.FieldByName("bibleorder").AsString() == Pattern(513, 9));
  // The child did not set this field.
  EXPECT_TRUE(vl.FieldByName("comments").IsNull());
  EXPECT_EQ(vl.FieldByName("vlid").AsInteger(), 1);
}

TEST(CrossProcess, KilledWriterLosesNothingCommitted) {
  for (int step : {0, 2, 4}) { // before the journal, journal complete, header written
    SCOPED_TRACE(step);
    testsupport::TempDir dir;
    const std::string file = dir.File("user.edb");
    ASSERT_EQ(RunChild("kill:" + IntToStr(step) + ":" + file), 0u);
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    TDbTable sn(db);
    sn.TableName = "sn_default";
    sn.SetIndexName("vindex");
    // Opening has to cope with whatever the cut-off flush left behind, at all three steps.
    ASSERT_NO_THROW(sn.Open());
    for (int i = 1; i <= 20; ++i) {
      if (i == 4) continue; // its delete may or may not have been committed
      ASSERT_TRUE(sn.FindKey({TVariant(i)})) << i;
      EXPECT_TRUE(sn.FieldByName("text").AsString() ==
                  Pattern(MemoSizes[static_cast<size_t>(i) % 6] + static_cast<size_t>(i), static_cast<unsigned>(i)))
          << i;
    }
    for (int i = 21; i <= 25; ++i) {
      // The late rows were not yet committed, so they may be missing. A row that is there must be
      // complete, with its text.
      if (sn.FindKey({TVariant(i)})) {
        EXPECT_EQ(sn.FieldByName("text").AsString(), "late");
      }
    }
    // The file must also take new work after such an end, and close normally.
    sn.Append();
    sn.FieldByName("vindex").SetAsInteger(1000);
    sn.Post();
    EXPECT_NO_THROW(sn.Close());
    EXPECT_NO_THROW(db.Disconnect());
  }
}

TEST(CrossProcess, SecondProcessGetsTheContainerReadOnly) {
  testsupport::TempDir dir;
  const std::string file = dir.File("user.edb");
  {
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.CreateDatabase();
    CreateNotesTables(db);
    TDbTable sn(db);
    sn.TableName = "sn_default";
    sn.Open();
    sn.AppendRecord({TVariant("note"), TVariant(1)});
  }
  // Read while no database object has the file open. The comparison at the end comes after the
  // holder has closed too, so neither process may have changed a byte.
  const std::string before = testsupport::ReadFileBytes(file);
  {
    TDbDatabase holder;
    holder.SetDatabaseFileName(file);
    holder.Connect();
    // A precondition: if the holder itself were read-only, the child's result would prove nothing
    // about a held file.
    ASSERT_FALSE(holder.IsReadOnly());
    EXPECT_EQ(RunChild("readonly:" + file), 0u);
  }
  EXPECT_TRUE(testsupport::ReadFileBytes(file) == before);
}
