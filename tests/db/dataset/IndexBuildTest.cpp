// A table whose indexes are rebuilt as it opens keeps its data-aware
// controls still while the build is reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "platform/data/DataSet.h"
#include "tests/TestSupport.h"

namespace {

// The link stands in for a data-aware control: it counts the calls such a control would get, so
// the test can see when the dataset speaks to it.
class TCountingLink : public TDataLink {
public:
  int Changes = 0;
  int ActiveChanges = 0;

protected:
  void ActiveChanged() override { ++ActiveChanges; }
  void RecordChanged() override { ++Changes; }
};

// The hook is static and its handler refers to locals of the test. Clearing it in a destructor
// works also when an ASSERT leaves the test early, so no later test can call a handler whose
// variables are gone.
struct HookGuard {
  ~HookGuard() { TDbDataManager::OnBuildIndexesProgress = nullptr; }
};

} // namespace

TEST(IndexBuild, ControlsAreDisabledWhileTheIndexesAreRebuiltAtOpen) {
  HookGuard guard;
  testsupport::TempDir dir;
  TDbDatabase db;
  db.SetDirectory(dir.Path());
  {
    TDbTable t(db);
    t.TableName = "t";
    t.FieldDefs.Add("n", ftInteger);
    t.IndexDefs.Add("n", "n", 0);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 30; ++i) t.InsertRecord({TVariant(i)});
  }
  TDbTable t(db);
  t.TableName = "t";
  TDataSource source;
  source.SetDataSet(&t);
  TCountingLink link;
  link.SetDataSource(&source);
  std::vector<std::string> seen;
  // Each report becomes one text with the state of the controls at that moment, for example "100
  // finished disabled".
  TDbDataManager::OnBuildIndexesProgress = [&](const std::string&, int percent, bool finished) {
    seen.push_back(std::to_string(percent) + (finished ? " finished" : "") +
                   (t.ControlsDisabled() ? " disabled" : " enabled"));
  };
  // The damaged pass has to come first: its rebuild makes the index file anew, and the second pass
  // then opens it as a sound one.
  for (bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "index file removed" : "index file sound");
    seen.clear();
    if (damaged) {
      ASSERT_EQ(std::remove(dir.File("t.idx").c_str()), 0);
    }
    t.Open();
    EXPECT_EQ(t.DataManager()->IndexesRebuiltOnOpen(), damaged);
    if (damaged) {
      // At least one report of progress must come before the last one.
      ASSERT_GE(seen.size(), 2u);
      for (const std::string& report : seen) EXPECT_NE(report.find(" disabled"), std::string::npos) << report;
      EXPECT_EQ(seen.back(), "100 finished disabled");
    } else {
      EXPECT_TRUE(seen.empty());
    }
    // Disabling is undone by the time Open returns, whether or not indexes were built.
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_TRUE(link.Active()); // the link saw the open
    // The count is taken after the open, so that only the change caused by Next is measured.
    const int changes = link.Changes;
    t.Next();
    EXPECT_GT(link.Changes, changes); // and hears the table again
    t.Close();
  }
}
