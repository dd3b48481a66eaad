// Containers whose header or part chain was damaged or crafted: opening must
// fail with the engine's error (never crash, hang or touch other files).
#include <gtest/gtest.h>

#include "db/container/ESFCBytes.h"
#include "db/container/ESFCHugeFile.h"
#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

constexpr size_t kHeaderAt = 280; // the container header follows the part header

// A small container with two files, closed; returns its bytes.
std::string MakeContainer(const std::string& name) {
  {
    TESingleFileStore store(name, ESFCCreateMode, false, "", "", "", 4, 16);
    EXPECT_TRUE(containertest::WriteWhole(store, "a.dat", containertest::Pattern(1, 5000)));
    EXPECT_TRUE(containertest::WriteWhole(store, "b.dat", containertest::Pattern(2, 100)));
  }
  return ReadFileBytes(name);
}

// Sets a 32-bit header field in both copies of the header and keeps their
// checksums right, as a crafted file would.
void SetHeaderField(std::string& bytes, size_t offset, int32_t value) {
  for (size_t copy : {kHeaderAt, kHeaderAt + 256}) {
    auto* h = reinterpret_cast<uint8_t*>(&bytes[copy]);
    esfc::PutI32(h + offset, value);
    uint32_t x = 0;
    for (size_t at = 12; at < 256; at += 4) x ^= esfc::GetU32(h + at);
    esfc::PutU32(h + 8, x);
  }
}

TEST(ESFCDamagedHeader, ImpossibleGeometryIsRefusedNotFollowed) {
  struct TCase {
    const char* Name;
    size_t Offset;
    int32_t Value;
  };
  const TCase cases[] = {
      {"page size 0", 16, 0},
      {"page size below a page header", 16, 16},
      {"page size not whole KB", 16, 4000},
      {"negative page size", 16, -4096},
      {"page size of 1 GB", 16, 0x40000000},
      {"extent of 0 pages", 20, 0},
      {"negative extent", 20, -16},
      {"extent wider than a map page covers", 20, 0x7FFFFFFF},
      {"extent area at page 0", 24, 0},
      {"negative extent area", 24, -3},
      {"negative GAM count", 28, -1},
      {"huge GAM count", 28, 0x7FFFFFFF},
      {"negative PFS count", 32, -1},
      {"huge PFS count", 32, 0x7FFFFFFF},
      {"negative directory page count", 36, -1},
      {"huge directory page count", 36, 0x7FFFFFFF},
      {"directory outside the container", 40, 100000},
      {"page count 0", 48, 0},
      {"negative page count", 48, -1},
  };
  TempDir dir;
  std::string name = dir.File("h.edb");
  const std::string good = MakeContainer(name);
  for (const TCase& c : cases) {
    std::string bad = good;
    SetHeaderField(bad, c.Offset, c.Value);
    WriteFileBytes(name, bad);
    try {
      TESingleFileStore store(name, 2, false, "", "", "", 4, 16);
      ADD_FAILURE() << c.Name << ": opened";
    } catch (const Exception&) {
      // refused with the engine's error
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.Name << ": " << e.what();
    }
  }
  // The untouched container still opens and reads.
  WriteFileBytes(name, good);
  TESingleFileStore store(name, 2, false, "", "", "", 4, 16);
  EXPECT_EQ(containertest::ReadWhole(store, "a.dat"), containertest::Pattern(1, 5000));
}

TEST(ESFCDamagedHeader, AMissingOrDamagedContainerIsNotCalledAWrongPassword) {
  TempDir dir;
  std::string name = dir.File("d.edb");
  std::string bad = MakeContainer(name);
  for (size_t copy : {kHeaderAt, kHeaderAt + 256}) bad[copy + 100] ^= 0x01;
  WriteFileBytes(name, bad);
  const struct {
    std::string Path, Message;
  } cases[] = {
      {name, "TESingleFileStore.LoadHeader - Invalid ESFC file, header is corrupted."},
      {dir.File("missing.edb"), "File missing.edb has corrupted header."},
  };
  for (const auto& c : cases) {
    for (const char* password : {"", "pw"}) {
      try {
        TESingleFileStore store(c.Path, 2, false, password);
        ADD_FAILURE() << c.Path << ": opened";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.Message) << c.Path;
      }
    }
    EXPECT_FALSE(TESingleFileStore::IsContainerEncrypted(c.Path));
  }
}

TEST(ESFCDamagedHeader, ADirectoryChainThatComesBackIsRefused) {
  // Page links are outside the page checksum: a damaged link that points back
  // into the chain would let two directory slots share one page.
  TempDir dir;
  std::string name = dir.File("d.edb");
  std::string bytes = MakeContainer(name);
  auto* h = reinterpret_cast<uint8_t*>(&bytes[kHeaderAt]);
  int32_t firstDirPage = esfc::GetI32(h + 40);
  esfc::PutI32(reinterpret_cast<uint8_t*>(&bytes[kHeaderAt + size_t(firstDirPage) * 4096]), firstDirPage);
  SetHeaderField(bytes, 36, 2);
  WriteFileBytes(name, bytes);
  EXPECT_THROW(TESingleFileStore(name, 2, false, "", "", "", 4, 16), Exception);
}

// Puts a next-part name into the first part header and, when maxPartSize is
// not 0, a maximum part size.
void SetNextPart(std::string& bytes, const std::string& next, uint64_t maxPartSize) {
  auto* h = reinterpret_cast<uint8_t*>(&bytes[0]);
  esfc::PutZString(h + 16, 261, next);
  if (maxPartSize) esfc::PutU64(h + 8, maxPartSize);
}

TEST(ESFCDamagedChain, PartNamesNeverLeaveTheContainersFolder) {
  TempDir dir;
  ASSERT_TRUE(ForceDirectories(dir.File("db")));
  std::string name = dir.File("db\\c.edb");
  std::string bytes = MakeContainer(name);
  WriteFileBytes(dir.File("victim.txt"), "keep me");
  for (const char* next : {"..\\victim.txt", "../victim.txt"}) {
    std::string bad = bytes;
    SetNextPart(bad, next, bytes.size());
    WriteFileBytes(name, bad);
    // Creating over the old file deletes its parts; opening reads the chain.
    { TESFCHugeFile f(name, false, true, false, -1); EXPECT_TRUE(f.Open(false, true)); }
    { TESingleFileStore store(name, ESFCCreateMode, false, "", "", "", 4, 16); }
    EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "keep me") << next;
  }
}

TEST(ESFCDamagedChain, AChainThatLoopsEnds) {
  TempDir dir;
  std::string name = dir.File("loop.edb");
  std::string bytes = MakeContainer(name);
  // The part names itself and is exactly as long as its maximum, so the chain
  // would go on to "the next part" for ever.
  for (const char* next : {"loop.edb", "LOOP.EDB"}) {
    std::string bad = bytes;
    SetNextPart(bad, next, bytes.size());
    WriteFileBytes(name, bad);
    TESFCHugeFile f(name, true, false, false, -1);
    ASSERT_TRUE(f.Open(false, true)) << next; // tolerant: the first part is usable
    EXPECT_EQ(f.PartCount(), 1u) << next;
  }
}

} // namespace
