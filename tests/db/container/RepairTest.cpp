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

namespace {

// Ten files of one to three pages, written, then changed in place (a patch
// across a page boundary, a file grown, one cut shorter) and one deleted, so
// that maps and data of different files, and pages they left, lie between
// each other in the container.
std::map<std::string, std::string> MakeTenFileContainer(const std::string& path) {
  std::map<std::string, std::string> files;
  TESingleFileStore store(path, ESFCCreateMode, false);
  store.ForceDirectories("\\db");
  auto nameOf = [](int i) { return (i % 3 ? "\\db\\f" : "\\f") + std::to_string(i); };
  for (int i = 0; i < 10; ++i) {
    files[nameOf(i)] = Pattern(100 + i, size_t(1 + i % 3) * RepairD - 7 * i);
    EXPECT_TRUE(WriteWhole(store, nameOf(i), files[nameOf(i)]));
  }
  EXPECT_TRUE(WriteWhole(store, "\\gone", Pattern(99, 3 * RepairD)));
  for (int i = 0; i < 10; i += 2) {
    std::string& data = files[nameOf(i)];
    int h = store.FileOpen(nameOf(i), 0x42);
    EXPECT_GE(h, 0);
    const std::string patch = Pattern(300 + i, 200);
    const int64_t at = std::min<int64_t>(int64_t(data.size()), RepairD - 100);
    store.FileSeek(h, 0, at);
    EXPECT_EQ(store.FileWrite(h, patch.data(), int64_t(patch.size())), int64_t(patch.size()));
    if (data.size() < size_t(at) + patch.size()) data.resize(size_t(at) + patch.size());
    data.replace(size_t(at), patch.size(), patch);
    if (i == 4) {
      EXPECT_EQ(store.SetFileSize(h, RepairD + 5), RepairD + 5);
      data.resize(RepairD + 5);
    }
    if (i == 6) {
      const std::string tail = Pattern(400, RepairD);
      store.FileSeek(h, 2, 0);
      EXPECT_EQ(store.FileWrite(h, tail.data(), int64_t(tail.size())), int64_t(tail.size()));
      data += tail;
    }
    store.FileClose(h);
  }
  EXPECT_TRUE(store.DeleteFile("\\gone"));
  for (const auto& [name, data] : files) EXPECT_EQ(ReadWhole(store, name), data) << name;
  return files;
}

} // namespace

TEST(ContainerRepair, EveryCutNamesEveryFileThatDoesNotReadBackWhole) {
  TempDir dir;
  const std::string original = dir.File("ten.edb");
  const std::map<std::string, std::string> files = MakeTenFileContainer(original);
  const std::string bytes = ReadFileBytes(original);
  // Cuts at every page boundary, and a few inside pages: in a page header,
  // in the data, one byte short of the page's end.
  std::vector<size_t> cuts;
  for (size_t at = 280; at < bytes.size(); at += 4096) cuts.push_back(at);
  for (size_t at = 280 + 4096; at + 4096 < bytes.size(); at += 3 * 4096) {
    cuts.push_back(at + 17);
    cuts.push_back(at + 2000);
    cuts.push_back(at + 4095);
  }
  // A copy stopped half way leaves the file shorter, or at its length with
  // zeros from the stop on (a target made its full size first).
  int repaired = 0;
  for (size_t cut : cuts) {
    for (bool zeroFilled : {false, true}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()) +
                   (zeroFilled ? ", zeros from there" : ""));
      const std::string path = dir.File("cut" + std::to_string(cut) + (zeroFilled ? "z" : "") + ".edb");
      WriteFileBytes(path, bytes.substr(0, cut) + std::string(zeroFilled ? bytes.size() - cut : 0, '\0'));
      std::string log;
      std::map<std::string, std::string> now;
      try {
        TESingleFileStore store(path, 2, false);
        store.Repair(log, false);
        for (const auto& [name, data] : files) now[name] = ReadWhole(store, name);
      } catch (const Exception&) {
        continue; // a container too damaged to open is a clear error for every file
      }
      ++repaired;
      for (const auto& [name, data] : files) {
        if (now[name] == data || now[name] == "<error>") continue;
        EXPECT_NE(log.find("\"" + name + "\""), std::string::npos)
            << name << " reads back " << (now[name].size() < 16 ? now[name] : std::to_string(now[name].size()) + " bytes")
            << " (written: " << data.size() << " bytes), and the log does not name it:\n"
            << log;
      }
    }
  }
  EXPECT_GT(repaired, int(cuts.size())); // most cuts leave the directory whole
}
