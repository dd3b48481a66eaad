// File and system helpers: finding files and folders, module names,
// version records and the shell allocator.
#include <gtest/gtest.h>

#include "core/strutil/SxSysInfo.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"
#include "platform/gui/ShellMemory.h"
#include "tests/TestSupport.h"

namespace {

// A missing file is -1, which keeps 0 for an empty one. Only one .txt file is written, so the
// result for the pattern does not depend on the order in which files are found.
TEST(SxSysInfo, FindFileSizeOfFilesFoldersAndPatterns) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("five.txt"), "12345");
  testsupport::WriteFileBytes(dir.File("empty.dat"), "");
  ASSERT_TRUE(CreateDir(dir.File("sub")));

  EXPECT_EQ(FindFileSize(dir.File("five.txt")), 5);
  EXPECT_EQ(FindFileSize(dir.File("empty.dat")), 0);
  EXPECT_EQ(FindFileSize(dir.File("*.txt")), 5);
  EXPECT_EQ(FindFileSize(dir.File("missing.txt")), -1);
  EXPECT_EQ(FindFileSize(dir.File("nofolder\\x.txt")), -1);

  EXPECT_TRUE(FileFound(dir.File("five.txt")));
  EXPECT_TRUE(FileFound(dir.File("empty.dat")));
  EXPECT_TRUE(FileFound(dir.File("sub"))); // any attribute matches, folders too
  EXPECT_FALSE(FileFound(dir.File("missing.txt")));
  EXPECT_FALSE(FileFound(""));
}

TEST(SxSysInfo, ModuleFileNameOfTheProgram) {
  std::string name = ModuleFileName(nullptr);
  EXPECT_EQ(name, ExeName());
  EXPECT_TRUE(FileExists(name));
  // Address 0x10 is no module's handle, and the failed lookup must give an empty name.
  EXPECT_EQ(ModuleFileName(reinterpret_cast<void*>(0x10)), "");
}

TEST(SxSysInfo, ReadFixedFileInfo) {
  TVsFixedFileInfo info;
  // A system library that carries a version record; 0xFEEF04BD is the fixed signature of such a
  // record.
  std::string kernel = IncludeTrailingPathDelimiter(GetEnvironmentVariable("SystemRoot")) + "system32\\kernel32.dll";
  ASSERT_TRUE(ReadFixedFileInfo(kernel, info)) << kernel;
  EXPECT_EQ(info.Signature, 0xFEEF04BDu);
  EXPECT_NE(info.FileVersionMS, 0u);

  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("plain.txt"), "no resources here");
  // One record goes through both failing reads and must still have a zero signature after them.
  TVsFixedFileInfo none;
  EXPECT_FALSE(ReadFixedFileInfo(dir.File("plain.txt"), none));
  EXPECT_FALSE(ReadFixedFileInfo(dir.File("missing.dll"), none));
  EXPECT_EQ(none.Signature, 0u);
}

// Success sets the pointer to null, so that a second release does nothing, and a null pointer
// counts as success. The address of a local variable does not belong to the shell allocator, so it
// must be refused and left in place.
TEST(SxSysInfo, ReleaseShellPidl) {
  void* pidl = nullptr;
  EXPECT_TRUE(ReleaseShellPidl(pidl));

  pidl = ShellAlloc(64);
  ASSERT_NE(pidl, nullptr);
  EXPECT_TRUE(ReleaseShellPidl(pidl));
  EXPECT_EQ(pidl, nullptr);

  int notFromTheShell = 0;
  void* foreign = &notFromTheShell;
  EXPECT_FALSE(ReleaseShellPidl(foreign));
  EXPECT_EQ(foreign, &notFromTheShell);
}

} // namespace
