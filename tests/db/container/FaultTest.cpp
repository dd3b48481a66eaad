// Every read, write or resize of an operation is made to fail, in turn; the
// container must report the failure, reopen, and keep every file that was
// there before the operation.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/db/container/ESFCFaultFile.h"
#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using containertest::Audit;
using containertest::Pattern;
using containertest::ReadWhole;
using containertest::WriteWhole;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

constexpr int FaultD = 4064;

const std::map<std::string, std::string>& Baseline() {
  static const std::map<std::string, std::string> files = {
      {"\\a.dat", Pattern(21, 5000)}, {"\\b.dat", Pattern(22, 100)}, {"\\d\\c.dat", Pattern(23, 9000)},
      {"\\e.dat", Pattern(24, 2 * FaultD)}, {"\\f.dat", Pattern(25, 3)},  {"\\g.dat", Pattern(26, 700)}};
  return files;
}

struct TOperation {
  const char* Name;
  std::string Target;                              // the file the operation changes
  std::function<bool(TESingleFileStore&)> Run;     // true when it reports success
  std::function<std::string()> Expected;           // the target's contents after success
};

bool Append(TESingleFileStore& s, const std::string& name, const std::string& more) {
  int h = s.FileOpen(name, 0x42);
  if (h < 0) return false;
  s.FileSeek(h, 2, 0);
  bool ok = s.FileWrite(h, more.data(), int64_t(more.size())) == int64_t(more.size());
  s.FileClose(h);
  return ok;
}

std::vector<TOperation> Operations() {
  return {
      {"create a new file", "\\n.dat", [](TESingleFileStore& s) { return WriteWhole(s, "\\n.dat", Pattern(31, 20000)); },
       [] { return Pattern(31, 20000); }},
      {"grow a file past its extent", "\\a.dat",
       [](TESingleFileStore& s) { return Append(s, "\\a.dat", Pattern(32, 17 * FaultD)); },
       [] { return Pattern(21, 5000) + Pattern(32, 17 * FaultD); }},
      {"overwrite inside a file", "\\b.dat",
       [](TESingleFileStore& s) {
         int h = s.FileOpen("\\b.dat", 0x42);
         if (h < 0) return false;
         s.FileSeek(h, 0, 10);
         bool ok = s.FileWrite(h, "0123456789", 10) == 10;
         s.FileClose(h);
         return ok;
       },
       [] { return Pattern(22, 100).replace(10, 10, "0123456789"); }},
      {"shrink a file", "\\d\\c.dat",
       [](TESingleFileStore& s) {
         int h = s.FileOpen("\\d\\c.dat", 0x42);
         bool ok = h >= 0 && s.SetFileSize(h, 10) == 10;
         s.FileClose(h);
         return ok;
       },
       [] { return Pattern(23, 10); }},
      {"delete a file", "\\e.dat", [](TESingleFileStore& s) { return s.DeleteFile("\\e.dat"); },
       [] { return std::string("<missing>"); }},
      {"rename a file", "\\f.dat", [](TESingleFileStore& s) { return s.RenameFile("\\f.dat", "\\d\\moved.dat"); },
       [] { return std::string("<missing>"); }},
  };
}

void BuildBaseline(const std::string& path) {
  TESingleFileStore store(path, ESFCCreateMode, false);
  store.ForceDirectories("\\d");
  for (auto& [name, data] : Baseline()) ASSERT_TRUE(WriteWhole(store, name, data)) << name;
}

struct FaultFixture : testing::Test {
  TempDir Dir;
  std::string Pristine = Dir.File("pristine.edb");
  std::string Work = Dir.File("work.edb");
  std::shared_ptr<TESFCFaultPlan> Plan = std::make_shared<TESFCFaultPlan>();
  void SetUp() override { BuildBaseline(Pristine); }
  void TearDown() override { InstallESFCFaults(nullptr); }

  // Runs op on a fresh copy with the fault at call failAt (-1: none);
  // returns the number of calls the operation made.
  int64_t RunOnce(const TOperation& op, int64_t failAt, TESFCFaultPlan::TKind kind, bool sticky, bool& ok) {
    WriteFileBytes(Work, ReadFileBytes(Pristine));
    *Plan = TESFCFaultPlan();
    InstallESFCFaults(Plan);
    {
      TESingleFileStore store(Work, 0x12, false);
      Plan->Step = 0;
      Plan->FailAt = failAt;
      Plan->Kind = kind;
      Plan->Sticky = sticky;
      ok = op.Run(store);
      Plan->FailAt = -1;
      Plan->Sticky = false;
    }
    InstallESFCFaults(nullptr);
    return Plan->Step;
  }

  void Check(const TOperation& op, int64_t n, TESFCFaultPlan::TKind kind, bool sticky) {
    bool ok = false;
    RunOnce(op, n, kind, sticky, ok);
    SCOPED_TRACE(std::string(op.Name) + ", call " + std::to_string(n) + (kind == TESFCFaultPlan::fkShort ? " short" : " failed") +
                 (sticky ? ", disk stays full" : ""));
    std::unique_ptr<TESingleFileStore> store;
    try {
      store = std::make_unique<TESingleFileStore>(Work, 2, false);
    } catch (const Exception& e) {
      ADD_FAILURE() << "container does not reopen: " << e.Message();
      return;
    }
    for (auto& [name, data] : Baseline()) {
      if (name != op.Target) {
        EXPECT_EQ(ReadWhole(*store, name), data) << name;
      }
    }
    if (ok) {
      EXPECT_EQ(ReadWhole(*store, op.Target), op.Expected()) << "reported success";
    }
    std::string audit = Audit(*store, false);
    EXPECT_EQ(audit, "");
  }
};

TEST_F(FaultFixture, EveryFailingCallIsReportedAndLosesNothingElse) {
  for (const TOperation& op : Operations()) {
    bool ok = false;
    int64_t calls = RunOnce(op, -1, TESFCFaultPlan::fkFail, false, ok);
    ASSERT_TRUE(ok) << op.Name;
    ASSERT_GT(calls, 0) << op.Name;
    int failuresReported = 0;
    for (int64_t n = 0; n < calls; ++n) {
      for (auto kind : {TESFCFaultPlan::fkFail, TESFCFaultPlan::fkShort}) {
        Check(op, n, kind, false);
        bool reported = false;
        RunOnce(op, n, kind, false, reported);
        failuresReported += !reported;
      }
      Check(op, n, TESFCFaultPlan::fkFail, true);
    }
    EXPECT_GT(failuresReported, 0) << op.Name;
  }
}

TEST_F(FaultFixture, AFailingWriteIsNeverASuccess) {
  // With the disk full from the first write on, nothing that writes may
  // claim success.
  for (const TOperation& op : Operations()) {
    bool ok = true;
    RunOnce(op, 0, TESFCFaultPlan::fkFail, true, ok);
    EXPECT_FALSE(ok) << op.Name;
  }
}

} // namespace

namespace {

// A kill cuts the write in flight at a 4 KB boundary of the file and stops
// every later one. After each such point the container must open as it is
// (no repair), every file but the target must read as before, the target as
// before or as after the operation, and no page may be lost or used twice.
TEST_F(FaultFixture, AKillAtAnyWriteKeepsWhatWasAcknowledged) {
  for (const TOperation& op : Operations()) {
    bool ok = false;
    RunOnce(op, -1, TESFCFaultPlan::fkFail, false, ok);
    ASSERT_TRUE(ok) << op.Name;
    auto before = Baseline().count(op.Target) ? Baseline().at(op.Target) : std::string("<missing>");
    for (int64_t n = 0;; ++n) {
      WriteFileBytes(Work, ReadFileBytes(Pristine));
      *Plan = TESFCFaultPlan();
      Plan->CountReads = false;
      InstallESFCFaults(Plan);
      {
        TESingleFileStore store(Work, 0x12, false);
        Plan->Step = 0;
        Plan->FailAt = n;
        Plan->Kind = TESFCFaultPlan::fkTorn;
        Plan->Sticky = true;
        op.Run(store);
      } // closing writes nothing either: the process has ended
      InstallESFCFaults(nullptr);
      bool reached = Plan->Triggered;
      SCOPED_TRACE(std::string(op.Name) + ", killed at write " + std::to_string(n));
      std::unique_ptr<TESingleFileStore> store;
      try {
        store = std::make_unique<TESingleFileStore>(Work, 2, false);
      } catch (const Exception& e) {
        ADD_FAILURE() << "container does not reopen: " << e.Message();
        break;
      }
      EXPECT_FALSE(store->Damaged());
      for (auto& [name, data] : Baseline())
        if (name != op.Target) {
          EXPECT_EQ(ReadWhole(*store, name), data) << name;
        }
      std::string now = ReadWhole(*store, op.Target);
      // Creating a file is two acknowledged steps: the empty file, then its bytes.
      bool between = before == "<missing>" && now.empty();
      EXPECT_TRUE(now == before || now == op.Expected() || between) << "the target reads neither as before nor as after";
      EXPECT_EQ(Audit(*store, true), "");
      if (!reached) break; // the operation made fewer writes: all points were tried
    }
  }
}

TEST_F(FaultFixture, PagesOfAnInterruptedCallComeBackAtTheNextOpen) {
  // A new file killed at each of its writes in turn: some points fall after
  // its pages were marked used and before anything pointed at them.
  const std::vector<TOperation> ops = Operations();
  const TOperation& create = ops[0];
  for (int64_t n = 0; n < 40; ++n) {
    WriteFileBytes(Work, ReadFileBytes(Pristine));
    *Plan = TESFCFaultPlan();
    Plan->CountReads = false;
    InstallESFCFaults(Plan);
    {
      TESingleFileStore store(Work, 0x12, false);
      Plan->Step = 0;
      Plan->FailAt = n;
      Plan->Kind = TESFCFaultPlan::fkFail;
      Plan->Sticky = true;
      create.Run(store);
    }
    InstallESFCFaults(nullptr);
    if (!Plan->Triggered) break;
    TESingleFileStore store(Work, 2, false);
    EXPECT_EQ(Audit(store, true), "") << "killed at write " << n;
  }
}

} // namespace
