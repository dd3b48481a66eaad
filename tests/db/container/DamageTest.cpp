// Containers cut short, with pages that fail their check, with a crafted
// header or entry, and files whose last page holds bytes of an interrupted
// write: the container must say what is damaged, never hand out or expose
// what is not its own, and never be lost by a repair.
#include <gtest/gtest.h>

#include "db/container/ESFCBytes.h"
#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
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

constexpr size_t kPartHeader = 280;
constexpr int kPage = 4096;
constexpr int D = kPage - 32;

size_t PageAt(int pageNo) { return kPartHeader + size_t(pageNo) * kPage; }
int32_t HeaderField(const std::string& bytes, size_t offset) {
  return esfc::GetI32(reinterpret_cast<const uint8_t*>(&bytes[kPartHeader + offset]));
}

struct DamageFixture : testing::Test {
  TempDir Dir;
  std::string Name = Dir.File("c.edb");
};

TEST_F(DamageFixture, ACutContainerNeverGivesALiveFilesPagesToANewOne) {
  const std::string a = Pattern(1, 40 * D), b = Pattern(2, 20 * D);
  {
    TESingleFileStore store(Name, ESFCCreateMode, false);
    ASSERT_TRUE(WriteWhole(store, "\\a.dat", a));
  }
  // The copy stopped half way through a.dat's pages.
  std::string bytes = ReadFileBytes(Name);
  WriteFileBytes(Name, bytes.substr(0, PageAt(30)));
  {
    TESingleFileStore store(Name, 2, false);
    ASSERT_TRUE(WriteWhole(store, "\\b.dat", b));
    EXPECT_EQ(ReadWhole(store, "\\b.dat"), b);
    EXPECT_EQ(ReadWhole(store, "\\a.dat"), "<error>") << "a.dat read back bytes that are not its own";
    EXPECT_EQ(Audit(store, false), "");
  }
  TESingleFileStore again(Name, 2, false);
  EXPECT_EQ(ReadWhole(again, "\\b.dat"), b);
  EXPECT_EQ(ReadWhole(again, "\\a.dat"), "<error>");
}

TEST_F(DamageFixture, DirectoryAndMapPagesThatFailTheirCheckAreDamage) {
  {
    TESingleFileStore store(Name, ESFCCreateMode, false);
    ASSERT_TRUE(WriteWhole(store, "\\a.dat", Pattern(1, 3 * D)));
    ASSERT_TRUE(WriteWhole(store, "\\b.dat", Pattern(2, 100)));
  }
  const std::string good = ReadFileBytes(Name);
  const int dirPage = HeaderField(good, 40);
  const struct {
    const char* Name;
    int Page;
    const char* Log;
  } cases[] = {
      {"directory page", dirPage, "Directory page "},
      {"PFS page", 1, "Map page 1 damaged."},
      {"GAM page", 2, "Map page 2 damaged."},
      {"SGAM page", 3, "Map page 2 damaged."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bad = good;
    // A byte of the data area that holds nothing in particular: only the
    // checksum can tell.
    bad[PageAt(c.Page) + 32 + 3000] ^= 0x40;
    WriteFileBytes(Name, bad);
    {
      TESingleFileStore store(Name, 2, false);
      EXPECT_TRUE(store.Damaged());
      // Reading what is sound still works; nothing is written over it.
      EXPECT_EQ(ReadWhole(store, "\\b.dat"), Pattern(2, 100));
      int h = store.FileOpen("\\b.dat", 0x42);
      ASSERT_GE(h, 0);
      EXPECT_EQ(store.FileWrite(h, "x", 1), 0);
      EXPECT_EQ(store.LastError(), esfcDamaged);
      store.FileClose(h);
      EXPECT_FALSE(WriteWhole(store, "\\new.dat", "abc"));
    }
    EXPECT_EQ(ReadFileBytes(Name), bad) << "the damaged container was written to";
    TESingleFileStore store(Name, 2, false);
    std::string log;
    EXPECT_FALSE(store.Repair(log, false));
    EXPECT_EQ(store.LastError(), esfcRepairDamaged);
    EXPECT_NE(log.find(c.Log), std::string::npos) << log;
    // Repaired, the container is whole again and takes writes.
    EXPECT_FALSE(store.Damaged());
    EXPECT_EQ(ReadWhole(store, "\\b.dat"), Pattern(2, 100));
    EXPECT_TRUE(WriteWhole(store, "\\new.dat", "abc"));
  }
}

// Bytes past a file's end in its last page, valid under the page checksum,
// as a kill between writing the page and writing the entry leaves them.
void LeaveJunkPastTheEnd(TESingleFileStore& store, const std::string& name) {
  TDIREntry e = store.Directory().ReadItem(store.Directory().FindEntry(name));
  TIntegerArray *maps, *data;
  store.FileMaps().GetMaps(e, maps, data);
  int32_t last = (*data)[data->Count() - 1];
  TESFCPage page = store.PageFile().NewPage();
  ASSERT_TRUE(store.PageFile().ReadPage(page, last, -1, "", false));
  for (size_t i = e.Size % D; i < size_t(D); ++i) page.Data[i] = 'J';
  ASSERT_TRUE(store.PageFile().WritePage(page, last, -1, ""));
}

TEST_F(DamageFixture, GrowingAFileNeverBringsBackBytesPastItsEnd) {
  const struct {
    const char* Name;
    std::function<void(TESingleFileStore&, int)> Grow;
  } cases[] = {
      {"size set larger", [](TESingleFileStore& s, int h) { EXPECT_EQ(s.SetFileSize(h, 300), 300); }},
      {"written past the end", [](TESingleFileStore& s, int h) {
         s.FileSeek(h, 0, 299);
         EXPECT_EQ(s.FileWrite(h, "!", 1), 1);
       }},
      {"grown by pages", [](TESingleFileStore& s, int h) { EXPECT_EQ(s.SetFileSize(h, 3 * D), 3 * D); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TESingleFileStore store(Name, ESFCCreateMode, false);
    ASSERT_TRUE(WriteWhole(store, "\\f.dat", Pattern(3, 100)));
    LeaveJunkPastTheEnd(store, "\\f.dat");
    int h = store.FileOpen("\\f.dat", 0x42);
    c.Grow(store, h);
    store.FileClose(h);
    std::string now = ReadWhole(store, "\\f.dat");
    ASSERT_GE(now.size(), 299u);
    EXPECT_EQ(now.substr(0, 100), Pattern(3, 100));
    EXPECT_EQ(now.substr(100, 199), std::string(199, '\0'));
  }
}

TEST_F(DamageFixture, ARepairThatCannotFollowThePartChainKeepsTheContainer) {
  {
    TESingleFileStore store(Name, ESFCCreateMode, false);
    ASSERT_TRUE(WriteWhole(store, "\\a.dat", Pattern(1, 5000)));
  }
  std::string bytes = ReadFileBytes(Name);
  // A damaged next-part name: a part that does not exist.
  esfc::PutZString(reinterpret_cast<uint8_t*>(&bytes[16]), 261, "c.edb7");
  WriteFileBytes(Name, bytes);
  std::string log;
  bool repaired = false;
  {
    TESingleFileStore store(Name, 2, false);
    EXPECT_NO_THROW(repaired = store.Repair(log, false)) << log;
    EXPECT_EQ(ReadWhole(store, "\\a.dat"), Pattern(1, 5000)) << log;
  }
  EXPECT_TRUE(FileExists(Name));
  TESingleFileStore store(Name, 2, false);
  EXPECT_EQ(ReadWhole(store, "\\a.dat"), Pattern(1, 5000));
  EXPECT_TRUE(repaired) << log;
}

// Sets a 32-bit field of both header copies and keeps their checksums right.
void CraftHeader(std::string& bytes, size_t offset, int32_t value) {
  for (size_t copy : {kPartHeader, kPartHeader + 256}) {
    auto* h = reinterpret_cast<uint8_t*>(&bytes[copy]);
    esfc::PutI32(h + offset, value);
    uint32_t x = 0;
    for (size_t at = 12; at < 256; at += 4) x ^= esfc::GetU32(h + at);
    esfc::PutU32(h + 8, x);
  }
}

TEST_F(DamageFixture, CraftedFieldsCannotMakeTheEngineWorkWithoutBound) {
  {
    TESingleFileStore store(Name, ESFCCreateMode, false);
    ASSERT_TRUE(WriteWhole(store, "\\a.dat", Pattern(1, 5000)));
    ASSERT_TRUE(WriteWhole(store, "\\b.dat", Pattern(2, 100)));
  }
  const std::string good = ReadFileBytes(Name);
  const int64_t bound = int64_t(good.size()) + 64 * kPage;
  // A first extent page far beyond the file, a page count far beyond it.
  for (auto [offset, value] : {std::pair<size_t, int32_t>{24, 20000}, {48, 20000}}) {
    std::string bad = good;
    CraftHeader(bad, offset, value);
    WriteFileBytes(Name, bad);
    try {
      TESingleFileStore store(Name, 2, false);
      WriteWhole(store, "\\c.dat", Pattern(3, 2 * D));
    } catch (const Exception&) {
      // refused: fine
    }
    EXPECT_LE(int64_t(ReadFileBytes(Name).size()), bound) << "field at " << offset;
  }
  // A directory entry claiming far more bytes than the container holds.
  std::string bad = good;
  int dirPage = HeaderField(good, 40);
  auto* page = reinterpret_cast<uint8_t*>(&bad[PageAt(dirPage)]);
  esfc::PutU64(page + 32 + 4, uint64_t(10000) * D); // entry 0's size
  uint32_t x = 0;
  for (size_t at = 0; at < 7 * 512; at += 4) x ^= esfc::GetU32(page + 32 + at);
  esfc::PutU32(page + 4, x);
  WriteFileBytes(Name, bad);
  {
    TESingleFileStore store(Name, 2, false);
    std::string log;
    EXPECT_NO_THROW(store.Repair(log, false));
    EXPECT_EQ(ReadWhole(store, "\\b.dat"), Pattern(2, 100));
  }
  EXPECT_LE(int64_t(ReadFileBytes(Name).size()), bound);
}

} // namespace
