/*
 * Exercises the handle-based file calls on real files in temporary folders, and the free-space
 * query on paths that need not exist. Each handle is closed before the content is read back or the
 * file is opened in another mode, because an open handle's share mode decides whether a second
 * open succeeds.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"

namespace {

TEST(FileIO, CreateWriteSeekReadRoundTrip) {
  testsupport::TempDir dir;
  std::string name = dir.File("a.bin");
  TFileHandle h = FileCreate(name);
  ASSERT_NE(h, INVALID_FILE);
  EXPECT_EQ(FileWrite(h, "hello world", 11), 11);
  // Offset 6 from origin 0, the start, skips "hello " and leaves 5 of the 11 bytes for the 16-byte
  // read.
  EXPECT_EQ(FileSeek(h, 6, 0), 6);
  char buf[16] = {};
  EXPECT_EQ(FileRead(h, buf, 16), 5); // short read at the end is reported as such
  EXPECT_EQ(std::string(buf), "world");
  EXPECT_TRUE(FileSetSize(h, 5));
  EXPECT_EQ(FileGetSize(h), 5);
  EXPECT_EQ(FileSeek(h, 0, 1), 5); // position clamped to the new end
  FileClose(h);
  EXPECT_EQ(testsupport::ReadFileBytes(name), "hello");
}

TEST(FileIO, ShareModesAreEnforced) {
  testsupport::TempDir dir;
  std::string name = dir.File("s.bin");
  testsupport::WriteFileBytes(name, "x");
  TFileHandle excl = FileOpen(name, fmOpenReadWrite | fmShareExclusive);
  ASSERT_NE(excl, INVALID_FILE);
  // This open denies nothing itself; the exclusive handle still open makes it fail.
  EXPECT_EQ(FileOpen(name, fmOpenRead | fmShareDenyNone), INVALID_FILE);
  FileClose(excl);
  TFileHandle a = FileOpen(name, fmOpenRead | fmShareDenyNone);
  TFileHandle b = FileOpen(name, fmOpenReadWrite | fmShareDenyNone);
  EXPECT_NE(a, INVALID_FILE);
  EXPECT_NE(b, INVALID_FILE);
  FileClose(a);
  FileClose(b);
}

TEST(FileIO, MissingFileAndDiskFree) {
  testsupport::TempDir dir;
  EXPECT_EQ(FileOpen(dir.File("missing"), fmOpenRead), INVALID_FILE);
  EXPECT_GT(DiskFreeBytes(dir.File("not-yet-created.dat")), 0);
}

TEST(FileIO, DiskFreeOfAMissingDriveEndsAndKeepsTheCurrentFolder) {
  DWORD drives = GetLogicalDrives();
  char letter = 0;
  // Tries Y down to E. Bit 0 of the mask stands for A, so 'E' tests bit 4.
  for (char c = 'Y'; c > 'D' && !letter; --c)
    if (!(drives & (1u << (c - 'A')))) letter = c;
  if (!letter) GTEST_SKIP() << "every drive letter is in use";
  std::string before = GetCurrentDir();
  EXPECT_EQ(DiskFreeBytes(std::string(1, letter) + ":\\db\\user.edb"), -1);
  EXPECT_EQ(GetCurrentDir(), before);
}

} // namespace
