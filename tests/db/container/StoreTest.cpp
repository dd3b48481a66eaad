/*
 * Exercises a store that keeps many named files inside one container file on disk. A builder fills
 * a container and a verifier opens it again, so the same checks can run in this process and in a
 * child process. The fixture gives the smaller tests a fresh container each, where they work
 * through handles whose position is shared by seek, read and write. Tests of persistence let the
 * first store go out of scope before a second one opens the same path. Audit serves as the
 * structural check and returns an empty string when it finds nothing to report.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using containertest::Audit;
using containertest::Pattern;
using containertest::ReadWhole;
using containertest::WriteWhole;
using testsupport::TempDir;

namespace {

constexpr int StoreD = 4064; // data bytes per 4 KB page

// The files the round trip leaves behind, by name.
std::map<std::string, std::string> RoundTripFiles() {
  // These entries must match what BuildRoundTripContainer writes, seed for seed and size for size.
  // \grown.dat and \shrunk.dat are not written in one go, so the comparison also relies on Pattern
  // giving the same leading bytes for a seed whatever the length asked for.
  return {{"\\grown.dat", Pattern(1, 16 * StoreD + 100)}, // past one extent
          {"\\shrunk.dat", Pattern(2, 3000)},
          {"\\renamed.dat", Pattern(3, 2 * StoreD)},
          {"\\db\\user.idx", Pattern(4, 1)},
          {"\\empty", std::string()}};
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, so
// the caller still goes on to verify. The store is destroyed on return, which is what lets the
// verifier open the same path afresh.
void BuildRoundTripContainer(const std::string& path) {
  TESingleFileStore store(path, ESFCCreateMode, false);
  ASSERT_TRUE(WriteWhole(store, "\\grown.dat", Pattern(1, 1000)));
  int h = store.FileOpen("\\grown.dat", 0x42);
  ASSERT_GE(h, 0);
  std::string all = Pattern(1, 16 * StoreD + 100);
  // The second argument is the origin and the third the offset: 0 counts from the start, 1 from
  // the current position, 2 from the end. Here writing resumes right after the 1000 bytes already
  // stored.
  store.FileSeek(h, 0, 1000);
  // The whole file is 16 * 4064 + 100 = 65124 bytes, so this appends the remaining 64124 in a
  // single call.
  ASSERT_EQ(store.FileWrite(h, all.data() + 1000, int64_t(all.size()) - 1000), int64_t(all.size()) - 1000);
  store.FileClose(h);
  ASSERT_TRUE(WriteWhole(store, "\\shrunk.dat", Pattern(2, 9000)));
  h = store.FileOpen("\\shrunk.dat", 0x42);
  // 9000 bytes need three pages and 3000 need one, so the cut has to give pages back as well as
  // change the size.
  ASSERT_EQ(store.SetFileSize(h, 3000), 3000);
  store.FileClose(h);
  ASSERT_TRUE(WriteWhole(store, "\\doomed.dat", Pattern(9, 5000)));
  ASSERT_TRUE(store.DeleteFile("\\doomed.dat"));
  ASSERT_TRUE(WriteWhole(store, "\\before.dat", Pattern(3, 2 * StoreD)));
  ASSERT_TRUE(store.RenameFile("\\before.dat", "\\renamed.dat"));
  ASSERT_TRUE(store.ForceDirectories("\\db"));
  ASSERT_TRUE(WriteWhole(store, "\\db\\user.idx", Pattern(4, 1)));
  ASSERT_TRUE(WriteWhole(store, "\\empty", std::string()));
  EXPECT_EQ(Audit(store, true), "");
}

void VerifyRoundTripContainer(const std::string& path) {
  TESingleFileStore store(path, 2, false);
  // Contents are compared by name, so the order of entries in the directory does not matter here.
  for (auto& [name, data] : RoundTripFiles()) EXPECT_EQ(ReadWhole(store, name), data) << name;
  EXPECT_FALSE(store.FileExists("\\doomed.dat"));
  EXPECT_FALSE(store.FileExists("\\before.dat"));
  EXPECT_TRUE(store.DirectoryExists("\\db"));
  EXPECT_EQ(Audit(store, true), "");
}

TEST(ESingleFileStore, FilesKeepTheirContentsAcrossReopening) {
  TempDir dir;
  std::string path = dir.File("user.edb");
  BuildRoundTripContainer(path);
  VerifyRoundTripContainer(path);
}

TEST(ESingleFileStore, FilesKeepTheirContentsInANewProcess) {
  TempDir dir;
  std::string path = dir.File("user.edb");
  BuildRoundTripContainer(path);
  // The first argument must stay equal to the suite and test name of the child below, and the
  // second to the variable it reads; the path travels in that variable.
  EXPECT_EQ(testsupport::RunTestChild("ESingleFileStoreChild.DISABLED_VerifiesRoundTrip", "LEXARO_ESFC_CHILD", path), 0u);
}

// Runs only as the child of the test above (disabled: the run leaves it out).
TEST(ESingleFileStoreChild, DISABLED_VerifiesRoundTrip) {
  const char* path = std::getenv("LEXARO_ESFC_CHILD");
  if (!path || !*path) GTEST_SKIP() << "runs as a child process only";
  VerifyRoundTripContainer(path);
}

// Members are built in the order declared and destroyed in reverse. Path needs Dir, Store needs
// Path, and the store must close its file before the temporary directory goes away, so the order
// must be kept.
struct StoreFixture : testing::Test {
  TempDir Dir;
  std::string Path = Dir.File("s.edb");
  std::unique_ptr<TESingleFileStore> Store = std::make_unique<TESingleFileStore>(Path, ESFCCreateMode, false);
};

TEST_F(StoreFixture, ReadsAcrossPagesAndStopsAtTheEnd) {
  std::string data = Pattern(5, 5000);
  ASSERT_TRUE(WriteWhole(*Store, "\\f", data));
  int h = Store->FileOpen("\\f", 0x40);
  char buf[16] = {};
  // The first page ends at byte 4064, so a read of 10 from 4060 takes 4 bytes from page one and 6
  // from page two.
  Store->FileSeek(h, 0, 4060);
  EXPECT_EQ(Store->FileRead(h, buf, 10), 10);
  EXPECT_EQ(std::string(buf, 10), data.substr(4060, 10));
  EXPECT_EQ(Store->FileSeek(h, 1, 0), 4070);
  // Three bytes before the end is position 4997, so a request for 10 yields 3 and the next one
  // yields 0. Reaching the end is not an error.
  Store->FileSeek(h, 2, -3);
  EXPECT_EQ(Store->FileRead(h, buf, 10), 3);
  EXPECT_EQ(Store->FileRead(h, buf, 10), 0);
  Store->FileSeek(h, 0, 9000);
  EXPECT_EQ(Store->FileRead(h, buf, 10), 0);
}

TEST_F(StoreFixture, WritingPastTheEndZeroFillsTheGap) {
  int h = Store->FileOpen("\\g", ESFCCreateMode);
  Store->FileSeek(h, 0, 10000);
  EXPECT_EQ(Store->FileWrite(h, "x", 1), 1);
  EXPECT_EQ(Store->FileSize(h), 10001);
  // 10001 bytes over 4064 per page make 2.46, hence three pages: the gap gets real pages rather
  // than being left out.
  EXPECT_EQ(Store->FileMaps().DataPageCount(Store->Directory().ReadItem(Store->Directory().FindEntry("\\g"))), 3);
  Store->FileClose(h);
  EXPECT_EQ(ReadWhole(*Store, "\\g"), std::string(10000, '\0') + "x");
}

TEST_F(StoreFixture, ShrinkingFreesPagesAndForgetsTheTail) {
  ASSERT_TRUE(WriteWhole(*Store, "\\f", Pattern(6, 3 * StoreD)));
  int h = Store->FileOpen("\\f", 0x42);
  EXPECT_EQ(Store->SetFileSize(h, 10), 10);
  EXPECT_EQ(Store->FileSeek(h, 1, 0), 10); // the position follows the new end
  EXPECT_EQ(Audit(*Store, true), "");
  // Bytes 10 to 19 lie in the page that was kept and once held pattern data, so growing again must
  // present them as zeros.
  EXPECT_EQ(Store->SetFileSize(h, 20), 20); // what was beyond 10 does not come back
  Store->FileClose(h);
  EXPECT_EQ(ReadWhole(*Store, "\\f"), Pattern(6, 10) + std::string(10, '\0'));
  EXPECT_EQ(Store->SetFileSize(12345, 1), esfcUnknownHandle);
}

TEST_F(StoreFixture, DeletingNeedsAClosedFileAndFreesItsSlot) {
  ASSERT_TRUE(WriteWhole(*Store, "\\a", Pattern(7, 5000)));
  ASSERT_TRUE(WriteWhole(*Store, "\\b", Pattern(8, 10)));
  int h = Store->FileOpen("\\a", 0x40);
  EXPECT_FALSE(Store->DeleteFile("\\a"));
  Store->FileClose(h);
  EXPECT_TRUE(Store->DeleteFile("\\a"));
  EXPECT_FALSE(Store->DeleteFile("\\a"));
  EXPECT_EQ(Audit(*Store, true), "");
  ASSERT_TRUE(WriteWhole(*Store, "\\c", Pattern(9, 10)));
  // \a held entry 0 and \b entry 1. The new file takes the freed entry, which is why the count
  // below stays at 2 instead of rising to 3.
  EXPECT_EQ(Store->Directory().FindEntry("\\c"), 0);
  EXPECT_EQ(Store->PageFile().DirEntryCount(), 2);
}

TEST_F(StoreFixture, CreatingOverAnOpenFileIsRefused) {
  ASSERT_TRUE(WriteWhole(*Store, "\\a", "old"));
  int h = Store->FileOpen("\\a", 0x40);
  EXPECT_EQ(Store->FileCreate("\\a"), esfcFileIsOpen);
  // The two calls report the same refusal differently: FileCreate returns the error code, FileOpen
  // returns -1. The old contents must survive both.
  EXPECT_EQ(Store->FileOpen("\\a", ESFCCreateMode), -1);
  Store->FileClose(h);
  EXPECT_EQ(ReadWhole(*Store, "\\a"), "old");
  ASSERT_TRUE(WriteWhole(*Store, "\\a", "new!"));
  EXPECT_EQ(ReadWhole(*Store, "\\a"), "new!");
}

TEST_F(StoreFixture, AMissingNameFailsWithoutAPasswordPrompt) {
  int asked = 0;
  Store->OnPassword = [&](TESingleFileStore&, const std::string&, std::string&, bool& cancel) {
    ++asked;
    cancel = true;
  };
  for (const char* name : {"\\notes.idx", "\\db\\notes.bif", "missing"}) {
    EXPECT_EQ(Store->FileOpen(name, 0x42), -1);
    EXPECT_EQ(Store->LastError(), esfcFileNotFound);
  }
  EXPECT_EQ(asked, 0);
}

TEST_F(StoreFixture, HandlesCountUpAndUnknownOnesAreHarmless) {
  ASSERT_TRUE(WriteWhole(*Store, "\\a", "x"));
  int h0 = Store->FileOpen("\\a", 0x40), h1 = Store->FileOpen("\\a", 0x40);
  EXPECT_EQ(h1, h0 + 1);
  Store->FileClose(h0);
  // A closed handle number is not handed out again at once: with h0 closed, the next open still
  // gets the number after h1.
  EXPECT_EQ(Store->FileOpen("\\a", 0x40), h1 + 1);
  char c;
  EXPECT_EQ(Store->FileRead(99, &c, 1), 0);
  EXPECT_EQ(Store->FileWrite(99, &c, 1), 0);
  EXPECT_EQ(Store->FileSeek(99, 0, 5), 0);
}

TEST_F(StoreFixture, AFullContainerReportsAndCallsOnDiskFull) {
  // A file may not grow past what 32-bit page numbers can address.
  int full = 0;
  Store->OnDiskFull = [&](TESingleFileStore&) { ++full; };
  int h = Store->FileOpen("\\big", ESFCCreateMode);
  // 2^45 bytes would need about 8.7 billion pages of 4064 bytes, more than the 4.29 billion that
  // 32 bits can number. The request must fail as a whole, leaving the size at 0.
  EXPECT_EQ(Store->SetFileSize(h, int64_t(1) << 45), esfcContainerFull);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(Store->FileSize(h), 0);
}

TEST(ESingleFileStore, InMemoryContainerReachesTheDiskOnlyWhenAsked) {
  TempDir dir;
  std::string path = dir.File("m.edb");
  {
    TESingleFileStore store(path, ESFCCreateMode, true);
    ASSERT_TRUE(WriteWhole(store, "\\a", Pattern(11, 7000)));
    EXPECT_FALSE(FileExists(path));
    // Until this call no file exists at the path. Leaving memory mode is what makes the contents
    // available to the second store.
    store.SetInMemory(false);
  }
  TESingleFileStore store(path, 2, false);
  EXPECT_EQ(ReadWhole(store, "\\a"), Pattern(11, 7000));
}

} // namespace

namespace {

// Opening a file sets its access time; the times are written when the
// container closes, many directory pages in one write where the pages
// follow each other. Every entry must come back with its time, and every
// page of the directory must still pass its checks.
TEST(ESingleFileStore, AccessTimesOfManyFilesReachTheDirectory) {
  TempDir dir;
  const std::string path = dir.File("times.edb");
  const int files = 300; // over 40 directory pages, most in runs
  {
    TESingleFileStore store(path, ESFCCreateMode, false);
    for (int i = 0; i < files; ++i)
      ASSERT_TRUE(WriteWhole(store, "\\f" + std::to_string(i), Pattern(uint32_t(i), 100)));
    // Times from long ago, so that opening changes every one of them.
    TDIRManager& d = store.Directory();
    for (int i = 0; i < d.EntryCount(); ++i) {
      TDIREntry e = d.ReadItem(i);
      e.LastAccessTime = 1;
      d.WriteItem(i, e);
    }
  }
  {
    TESingleFileStore store(path, 0x22, false);
    // Only even-numbered files are opened, so the odd ones act as the control group and must still
    // carry the time 1 after the container is reopened.
    for (int i = 0; i < files; i += 2) {
      int h = store.FileOpen("\\f" + std::to_string(i), 0x40);
      ASSERT_GE(h, 0);
      store.FileClose(h);
    }
  }
  TESingleFileStore store(path, 0x22, false);
  EXPECT_FALSE(store.Damaged());
  TDIRManager& d = store.Directory();
  for (int i = 0; i < files; ++i) {
    int index = d.FindEntry("\\f" + std::to_string(i));
    ASSERT_GE(index, 0);
    EXPECT_EQ(d.ReadItem(index).LastAccessTime != 1, i % 2 == 0) << i;
    EXPECT_EQ(ReadWhole(store, "\\f" + std::to_string(i)), Pattern(uint32_t(i), 100)) << i;
  }
  EXPECT_EQ(Audit(store, true), "");
}

} // namespace
