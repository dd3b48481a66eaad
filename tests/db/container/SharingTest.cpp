// A second process reads a container that the first has just made and still
// holds open for writing, as a second program instance reads the user
// database of the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using containertest::Pattern;
using containertest::ReadWhole;
using containertest::WriteWhole;
using testsupport::TempDir;

namespace {

struct TExpected {
  std::string Name;
  uint32_t Seed;
  size_t Size;
};

// "<container>|<name>:<seed>:<size>|..." : what the reader must find.
std::string Plan(const std::string& path, const std::vector<TExpected>& files) {
  std::string plan = path;
  for (const TExpected& f : files) plan += "|" + f.Name + ":" + std::to_string(f.Seed) + ":" + std::to_string(f.Size);
  return plan;
}

int RunReader(const std::string& path, const std::vector<TExpected>& files) {
  return containertest::RunChildWithin("DISABLED_ESFCSharedReader.ReadsWhatTheWriterAcknowledged",
                                       "LEXARO_ESFC_SHARED", Plan(path, files), 60000, size_t(512) << 20);
}

bool WriteAll(TESingleFileStore& store, const std::vector<TExpected>& files) {
  for (const TExpected& f : files)
    if (!WriteWhole(store, f.Name, Pattern(f.Seed, f.Size))) return false;
  return true;
}

} // namespace

// The reader's side. Exit codes: 0 all read back, 2 the container did not
// open, 3 it opened writable, 4 a file was missing or wrong.
TEST(DISABLED_ESFCSharedReader, ReadsWhatTheWriterAcknowledged) {
  const char* plan = std::getenv("LEXARO_ESFC_SHARED");
  ASSERT_TRUE(plan && *plan);
  std::stringstream in(plan);
  std::string path, item;
  std::getline(in, path, '|');
  std::unique_ptr<TESingleFileStore> store;
  try {
    store = std::make_unique<TESingleFileStore>(path, 0x40, false);
  } catch (const Exception& e) {
    std::fprintf(stderr, "open: %s\n", e.Message().c_str());
    std::exit(2);
  }
  if (!store->ReadOnly()) std::exit(3);
  while (std::getline(in, item, '|')) {
    size_t a = item.find(':'), b = item.rfind(':');
    std::string name = item.substr(0, a);
    std::string want = Pattern(uint32_t(std::stoul(item.substr(a + 1, b - a - 1))), std::stoul(item.substr(b + 1)));
    if (ReadWhole(*store, name) != want) {
      std::fprintf(stderr, "%s read back wrong (error %d)\n", name.c_str(), store->LastError());
      std::exit(4);
    }
  }
}

TEST(ESFCSharing, ASecondProcessReadsAContainerTheFirstJustMadeAndHolds) {
  // Small files, files in a folder, and a file large enough to take extents
  // of its own after the first reader has looked.
  const std::vector<TExpected> first = {{"\\a.dat", 1, 10}, {"\\b.dat", 2, 5000}, {"\\d\\c.dat", 3, 4064}};
  const std::vector<TExpected> later = {{"\\e.dat", 4, 1}, {"\\big.dat", 5, 4064 * 40}, {"\\b.dat", 6, 9000}};
  struct TCase {
    const char* Label;
    uint16_t WriterMode; // how the first process holds the container
  } cases[] = {
      {"created and still held by its creator", ESFCCreateMode},
      {"created, closed and opened for writing as the engine does", 0x22},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TempDir dir;
    const std::string path = dir.File("shared.edb");
    if (c.WriterMode != ESFCCreateMode) TESingleFileStore create(path, ESFCCreateMode, false);
    TESingleFileStore writer(path, c.WriterMode, false);
    ASSERT_FALSE(writer.ReadOnly());
    ASSERT_TRUE(writer.ForceDirectories("\\d"));
    ASSERT_TRUE(WriteAll(writer, first));
    EXPECT_EQ(RunReader(path, first), 0);

    // The writer goes on; a later reader sees what it wrote since.
    ASSERT_TRUE(WriteAll(writer, later));
    std::vector<TExpected> all = {first[0], first[2], later[0], later[1], later[2]};
    EXPECT_EQ(RunReader(path, all), 0);
    EXPECT_EQ(ReadWhole(writer, "\\big.dat"), Pattern(5, 4064 * 40));
  }
}
