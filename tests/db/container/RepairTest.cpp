#include <gtest/gtest.h>

#include <map>

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Files.h"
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

constexpr int RepairD = 4064;

struct RepairFixture : testing::Test {
  TempDir Dir;
  std::string Path = Dir.File("user.edb");
  std::map<std::string, std::string> Files = {{"\\two.dat", Pattern(41, 2 * RepairD)},
                                              {"\\db\\notes.dat", Pattern(42, 30000)},
                                              {"\\small", Pattern(43, 5)}};
  void SetUp() override {
    TESingleFileStore store(Path, ESFCCreateMode, false);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(WriteWhole(store, "\\junk" + std::to_string(i), Pattern(i, 9000)));
    store.ForceDirectories("\\db");
    for (auto& [name, data] : Files) ASSERT_TRUE(WriteWhole(store, name, data));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(store.DeleteFile("\\junk" + std::to_string(i)));
  }
  // The file offset of a data page of a file, for damaging it on purpose.
  int64_t DataPageOffset(const std::string& name, int k) {
    TESingleFileStore store(Path, 2, false);
    TDIREntry e = store.Directory().ReadItem(store.Directory().FindEntry(name));
    TIntegerArray *maps, *data;
    store.FileMaps().GetMaps(e, maps, data);
    return 280 + int64_t((*data)[k]) * 4096;
  }
};

TEST_F(RepairFixture, CompactsAndKeepsEveryFile) {
  int64_t before = int64_t(ReadFileBytes(Path).size());
  std::string log;
  {
    TESingleFileStore store(Path, 2, false);
    std::vector<double> progress;
    store.OnProgress = [&](TESingleFileStore&, bool&, double p) { progress.push_back(p); };
    ASSERT_TRUE(store.Repair(log, true)) << log;
    EXPECT_EQ(progress.back(), 100.0);
    for (auto& [name, data] : Files) EXPECT_EQ(ReadWhole(store, name), data) << name; // reopened in place
  }
  EXPECT_EQ(log, "");
  EXPECT_LT(int64_t(ReadFileBytes(Path).size()), before);
  EXPECT_FALSE(FileExists(Path + "_new"));
  EXPECT_FALSE(FileExists(Path + "0"));
  TESingleFileStore store(Path, 2, false);
  for (auto& [name, data] : Files) EXPECT_EQ(ReadWhole(store, name), data) << name;
  EXPECT_EQ(Audit(store, true), "");
}

TEST_F(RepairFixture, CancellingLeavesTheOriginalUntouched) {
  std::string original = ReadFileBytes(Path);
  std::string log;
  {
    TESingleFileStore store(Path, 2, false);
    store.OnProgress = [](TESingleFileStore&, bool& cancel, double p) { cancel = p > 10; };
    EXPECT_FALSE(store.Repair(log, false));
  }
  EXPECT_EQ(log, "RepairFile cancelled. Original file restored.\r\n");
  EXPECT_EQ(ReadFileBytes(Path), original);
  EXPECT_FALSE(FileExists(Path + "_new"));
}

TEST_F(RepairFixture, DamagedPagesAreReportedNotLaundered) {
  int64_t at = DataPageOffset("\\db\\notes.dat", 1);
  std::string bytes = ReadFileBytes(Path);
  bytes[size_t(at + 100)] ^= 0x5A;
  WriteFileBytes(Path, bytes);
  std::string log;
  {
    TESingleFileStore store(Path, 2, false);
    EXPECT_FALSE(store.Repair(log, false)); // done, but not clean
    EXPECT_EQ(store.LastError(), esfcRepairDamaged);
    EXPECT_NE(log.find("\"\\db\\notes.dat\": page 1 damaged"), std::string::npos) << log;
    EXPECT_EQ(ReadWhole(store, "\\two.dat"), Files["\\two.dat"]);
    // The damage is still there to see: the page does not read as sound.
    EXPECT_EQ(ReadWhole(store, "\\db\\notes.dat"), "<error>");
  }
  EXPECT_FALSE(FileExists(Path + "_new"));
}

TEST_F(RepairFixture, StrictRepairDropsADamagedFile) {
  int64_t at = DataPageOffset("\\two.dat", 0);
  std::string bytes = ReadFileBytes(Path);
  bytes[size_t(at + 40)] ^= 0x01;
  WriteFileBytes(Path, bytes);
  std::string log;
  TESingleFileStore store(Path, 2, false);
  EXPECT_FALSE(store.Repair(log, true));
  EXPECT_EQ(log, "File \"\\two.dat\" deleted. \r\n");
  EXPECT_FALSE(store.FileExists("\\two.dat"));
  EXPECT_EQ(ReadWhole(store, "\\small"), Files["\\small"]);
}

TEST_F(RepairFixture, ChangingThePasswordEnciphersTheCopy) {
  std::string log;
  {
    TESingleFileStore store(Path, 2, false);
    ASSERT_TRUE(store.RepairFile(log, true, true, "new pw", "", "")) << log;
    EXPECT_TRUE(store.HasPassword());
    EXPECT_EQ(ReadWhole(store, "\\small"), Files["\\small"]);
  }
  EXPECT_TRUE(TESingleFileStore::CheckContainerPassword(Path, "new pw"));
  TESingleFileStore store(Path, 2, false, "new pw");
  for (auto& [name, data] : Files) EXPECT_EQ(ReadWhole(store, name), data) << name;
}

} // namespace

TEST_F(RepairFixture, ACutContainersRepairNamesExactlyTheFilesThatLostBytes) {
  // Cut in the middle of a file's pages, as a copy stopped half way.
  const int64_t at = DataPageOffset("\\db\\notes.dat", 3);
  WriteFileBytes(Path, ReadFileBytes(Path).substr(0, size_t(at + 1000)));
  std::map<std::string, bool> lost;
  {
    TESingleFileStore store(Path, 2, false);
    for (auto& [name, data] : Files) lost[name] = ReadWhole(store, name) != data;
  }
  ASSERT_TRUE(lost["\\db\\notes.dat"]);
  std::string log;
  TESingleFileStore store(Path, 2, false);
  EXPECT_FALSE(store.Repair(log, false));
  for (auto& [name, data] : Files) {
    EXPECT_EQ(log.find("\"" + name + "\"") != std::string::npos, lost[name]) << name << "\n" << log;
    // What lost bytes never reads back as whole: not shorter, not zeros.
    const std::string now = ReadWhole(store, name);
    EXPECT_EQ(now, lost[name] ? std::string("<error>") : data) << name;
  }
}
