/*
 * Checks when TbsINIFile writes to disk and what it reports. Saving happens in the destructor, so
 * the tests end the object's scope before they look at the file or the notices. The fixture swaps
 * the static Notice handler for one that collects the texts.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/lang/LangIniFile.h"
#include "tests/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class LangIniFileTest : public testing::Test {
protected:
  void SetUp() override {
    FSaved = TbsINIFile::Notice;
    // The handler captures the fixture, so TearDown must put the saved one back or a later notice
    // would reach a destroyed object.
    TbsINIFile::Notice = [this](const std::string& text) { Notices.push_back(text); };
  }
  void TearDown() override { TbsINIFile::Notice = FSaved; }

  std::vector<std::string> Notices;
  testsupport::TempDir Dir;

private:
  std::function<void(const std::string&)> FSaved;
};

TEST_F(LangIniFileTest, ModifiedFileIsSavedWhenFreedAndUntouchedOneIsNot) {
  const std::string name = Dir.File("a.lng");
  const std::string original = "[S]\r\nk = 'v'\r\n";
  WriteFileBytes(name, original);
  { TbsINIFile file(name); EXPECT_EQ(file.ReadString("s", "K", ""), "'v'"); }
  EXPECT_EQ(ReadFileBytes(name), original); // not rewritten in another layout

  for (auto change : std::vector<std::function<void(TbsINIFile&)>>{
           [](TbsINIFile& f) { f.WriteString("S", "new", "1"); },
           [](TbsINIFile& f) { f.DeleteKey("S", "k"); },
           [](TbsINIFile& f) { f.EraseSection("S"); }}) {
    // Restored before each change, so a save made by the previous one cannot pass for this one's.
    WriteFileBytes(name, original);
    { TbsINIFile file(name); change(file); EXPECT_TRUE(file.Modified()); }
    EXPECT_NE(ReadFileBytes(name), original);
  }
  EXPECT_TRUE(Notices.empty());
}

TEST_F(LangIniFileTest, MissingFileIsCreatedOnlyWhenItHoldsASection) {
  const std::string empty = Dir.File("empty.ini"), filled = Dir.File("filled.ini");
  { TbsINIFile file(empty); }
  // This value means that no file is there: freeing an object without sections created nothing.
  EXPECT_EQ(GetFileAttributesA(empty.c_str()), INVALID_FILE_ATTRIBUTES);
  { TbsINIFile file(filled); file.WriteString("general", "lang", "english"); }
  TbsINIFile check(filled);
  EXPECT_EQ(check.ReadString("general", "lang", ""), "english");
}

TEST_F(LangIniFileTest, ReadOnlyModifiedFileIsReportedAndLeftAlone) {
  const std::string name = Dir.File("ro.lng");
  const std::string original = "[S]\r\nk=v\r\n";
  WriteFileBytes(name, original);
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  { TbsINIFile file(name); file.WriteString("S", "k", "changed"); }
  // Windows refuses to delete a read-only file, so the attribute goes before the folder does.
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes(name), original);
  ASSERT_EQ(Notices.size(), 1u);
  EXPECT_EQ(Notices[0], "File \"" + name + "\" is read-only");
}

// A save that fails must not throw out of the destructor (that would end
// the program); it is reported instead.
TEST_F(LangIniFileTest, FailedSaveIsReportedNotThrown) {
  // The folder does not exist, so the save in the destructor has nowhere to write.
  const std::string name = Dir.File("no such folder\\x.ini");
  EXPECT_NO_THROW({
    TbsINIFile file(name);
    file.WriteString("S", "k", "v");
  });
  EXPECT_EQ(Notices.size(), 1u);
}

} // namespace
