/*
 * Checks path splitting, file names made from titles, folder and file operations, file times and
 * directory searches against the real file system. Tests that touch the disk work in a temporary
 * folder of their own. SetWriteTime gives a file a known last write time for the file-age test,
 * and Found gathers a whole search into a set for the attribute test. The current folder belongs
 * to the whole process, so the test that changes it also puts it back.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"

namespace {

// One path with the parts expected of it. Path keeps its trailing delimiter; Dir drops it unless
// it marks a root, so "C:\a\" gives "C:\a" but "C:\" stays as it is.
struct PathCase {
  const char* Name;
  const char* Path;
  const char* Dir;
  const char* FileName;
  const char* Ext;
};

TEST(Files, NamePartsOnATableOfPaths) {
  // A colon ends the folder part as a backslash does: "C:b" splits into "C:" and "b". Only the
  // last dot after the last delimiter starts an extension, so "kjv.ont.idx" gives ".idx" and
  // "C:\a.dir\noext" gives none.
  const PathCase cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\", "C:\\a", "b.txt", ".txt"},
      {"b", "", "", "b", ""},
      {"C:b", "C:", "C:", "b", ""},
      {"C:\\b", "C:\\", "C:\\", "b", ""},
      {"\\\\server\\share\\x", "\\\\server\\share\\", "\\\\server\\share", "x", ""},
      {"C:\\a\\", "C:\\a\\", "C:\\a", "", ""},
      {"\\x.y.z", "\\", "\\", "x.y.z", ".z"},
      {"C:\\a.dir\\noext", "C:\\a.dir\\", "C:\\a.dir", "noext", ""},
      {"kjv.ont.idx", "", "", "kjv.ont.idx", ".idx"},
      {".hidden", "", "", ".hidden", ".hidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ExtractFilePath(c.Name), c.Path);
    EXPECT_EQ(ExtractFileDir(c.Name), c.Dir);
    EXPECT_EQ(ExtractFileName(c.Name), c.FileName);
    EXPECT_EQ(ExtractFileExt(c.Name), c.Ext);
  }
  EXPECT_EQ(ChangeFileExt("C:\\a.dir\\kjv.ont", ".idx"), "C:\\a.dir\\kjv.idx");
  EXPECT_EQ(ChangeFileExt("C:\\a.dir\\noext", ".ini"), "C:\\a.dir\\noext.ini");
  EXPECT_EQ(ChangeFileExt("x.txt", ""), "x");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a"), "C:\\a\\");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a\\"), "C:\\a");
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\a"), "C:\\a");
}

// A title as a proposed file name: letters of every script stay, what no
// name holds becomes "_", and trailing dots and blanks go; the name made
// can be created as it stands.
TEST(Files, TitlesBecomeFileNamesThatKeepTheirLetters) {
  // Each character a file name cannot hold gets an underscore of its own, and runs are not merged:
  // the three characters of "?" with its quotes give three underscores.
  const struct {
    std::wstring Title, Name;
  } cases[] = {
      {L"\x1F00\x03B3\x03AC\x03C0\x03B7", L"\x1F00\x03B3\x03AC\x03C0\x03B7"},
      {L"\x05D1\x05B0\x05BC\x05E8\x05B5\x05D0 3", L"\x05D1\x05B0\x05BC\x05E8\x05B5\x05D0 3"},
      {L"a<b & c>d", L"a_b & c_d"},
      {L"John 3:16/17 \"?\" *|\\", L"John 3_16_17 ___ ___"},
      {L"tab\there.. . ", L"tab_here"},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    const std::wstring name = FileNameOfText(c.Title);
    EXPECT_EQ(name, c.Name) << testing::PrintToString(c.Title);
    const std::wstring path = AnsiToWide(dir.Path()) + name + L".txt";
    // CREATE_NEW fails on an existing file, so two titles that led to the same name would show up
    // here as well.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << testing::PrintToString(c.Title);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

TEST(Files, CreateRenameCopyDelete) {
  testsupport::TempDir dir;
  std::string deep = dir.File("x\\y\\z");
  // One call makes x, y and z, and the trailing delimiter does not disturb it.
  EXPECT_TRUE(ForceDirectories(deep + "\\"));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_FALSE(FileExists(deep));
  EXPECT_TRUE(ForceDirectories(deep)); // already there
  // CreateDir reports an existing folder as a failure, where ForceDirectories counts it as
  // success.
  EXPECT_FALSE(CreateDir(deep));
  EXPECT_FALSE(ForceDirectories(""));

  std::string a = dir.File("a.txt"), b = dir.File("b.txt");
  testsupport::WriteFileBytes(a, "A");
  testsupport::WriteFileBytes(b, "B");
  EXPECT_TRUE(FileExists(a));
  EXPECT_FALSE(DirectoryExists(a));
  EXPECT_EQ(FileSize(a), 1);
  EXPECT_EQ(FileSize(deep), -1);

  EXPECT_FALSE(RenameFile(a, b)); // never replaces an existing file
  EXPECT_EQ(testsupport::ReadFileBytes(b), "B");
  EXPECT_TRUE(RenameFile(a, deep + "\\moved.txt"));
  EXPECT_FALSE(FileExists(a));

  // With true as the third argument an existing target is refused. The target is the file just
  // moved here, so it must still hold "A".
  EXPECT_FALSE(CopyFile(b, deep + "\\moved.txt", true));
  EXPECT_EQ(testsupport::ReadFileBytes(deep + "\\moved.txt"), "A");
  EXPECT_TRUE(CopyFile(b, deep + "\\moved.txt", false));
  EXPECT_EQ(testsupport::ReadFileBytes(deep + "\\moved.txt"), "B");

  EXPECT_FALSE(RemoveDir(deep)); // not empty
  EXPECT_TRUE(DeleteFile(deep + "\\moved.txt"));
  EXPECT_FALSE(DeleteFile(deep + "\\moved.txt"));
  EXPECT_TRUE(RemoveDir(deep));
  EXPECT_FALSE(DirectoryExists(deep));
}

TEST(Files, CurrentFolderExpandAndShortNames) {
  testsupport::TempDir dir;
  std::string before = GetCurrentDir();
  ASSERT_TRUE(CreateDir(dir.File("Long Folder Name")));
  ASSERT_TRUE(SetCurrentDir(dir.File("Long Folder Name")));
  std::string here = GetCurrentDir();
  EXPECT_EQ(ExpandFileName("k.ont"), IncludeTrailingPathDelimiter(here) + "k.ont");
  // The current folder has no trailing delimiter, so ExtractFilePath gives its parent, which is
  // where ".." leads.
  EXPECT_EQ(ExpandFileName("..\\k.ont"), ExtractFilePath(here) + "k.ont");
  // Windows does not remove a folder that is the current one of a process, so going back also
  // frees the temporary folder for removal.
  ASSERT_TRUE(SetCurrentDir(before));
  EXPECT_FALSE(SetCurrentDir(dir.File("missing")));

  std::string shortName = ExtractShortPathName(dir.File("Long Folder Name"));
  // A volume may keep no 8.3 names, so the test asks only for a name that leads to the folder, not
  // for a shorter one.
  EXPECT_FALSE(shortName.empty());
  EXPECT_TRUE(DirectoryExists(shortName));
  EXPECT_EQ(ExtractShortPathName(dir.File("missing")), "");

  std::string temp = GetTempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(DirectoryExists(temp));
}

// Sets the last write time of an existing file from parts given in local time. SetFileTime takes
// UTC, so the parts go through a local FILETIME first. A failed ASSERT leaves only this helper,
// and the calling test goes on with the time the file had.
void SetWriteTime(const std::string& name, int y, int m, int d, int h, int n, int s) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(n);
  st.wSecond = static_cast<WORD>(s);
  FILETIME local, utc;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  HANDLE f = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // The two null pointers leave the creation and access times as they are.
  EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &utc));
  CloseHandle(f);
}

TEST(Files, FileAgeFollowsTheLastWriteTimeInLocalTime) {
  testsupport::TempDir dir;
  std::string name = dir.File("kjv.ont");
  testsupport::WriteFileBytes(name, "text");
  SetWriteTime(name, 2001, 2, 3, 4, 5, 6);
  int32_t age = FileAge(name);
  // The packed form counts years from 1980 and seconds in steps of two: 2001 is stored as 21 and 6
  // seconds as 3. The date fills the upper 16 bits and the time the lower 16.
  EXPECT_EQ(static_cast<uint32_t>(age), (21u << 25 | 2u << 21 | 3u << 16) | (4u << 11 | 5u << 5 | 3u));
  EXPECT_EQ(FileDateToDateTime(age), EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0));
  // The round trip is exact because 6 is even; an odd second would not survive the two-second
  // steps.
  EXPECT_EQ(DateTimeToFileDate(FileDateToDateTime(age)), age);
  TDateTime exact;
  ASSERT_TRUE(FileAge(name, exact));
  EXPECT_NEAR(exact, EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0), 1e-9);

  // Rewritten with another time: the index staleness test must see a change.
  testsupport::WriteFileBytes(name, "text");
  // Two seconds later is the smallest step sure to change the packed value: 8 seconds are stored
  // as 4, against 3 before.
  SetWriteTime(name, 2001, 2, 3, 4, 5, 8);
  EXPECT_NE(FileAge(name), age);
  EXPECT_EQ(FileDateToDateTime(FileAge(name)), EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 8, 0));

  EXPECT_EQ(FileAge(dir.File("missing")), -1);
  EXPECT_EQ(FileAge(dir.Path()), -1); // a folder has no file age
  EXPECT_FALSE(FileAge(dir.File("missing"), exact));
}

// Returns the names a search finds. The set makes the result independent of the order in which the
// file system lists them. FindClose is also called when FindFirst has failed, so it must accept a
// record with no open search.
std::set<std::string> Found(const std::string& pattern, int attr) {
  std::set<std::string> names;
  TSearchRec rec;
  for (int r = FindFirst(pattern, attr, rec); r == 0; r = FindNext(rec)) names.insert(rec.Name);
  FindClose(rec);
  FindClose(rec); // harmless twice
  return names;
}

TEST(Files, FindFirstSkipsHiddenSystemAndFoldersUnlessAsked) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("a.ont"), "12345");
  testsupport::WriteFileBytes(dir.File("h.ont"), "");
  testsupport::WriteFileBytes(dir.File("s.ont"), "");
  testsupport::WriteFileBytes(dir.File("r.ont"), "");
  ASSERT_TRUE(SetFileAttributesA(dir.File("h.ont").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA(dir.File("s.ont").c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesA(dir.File("r.ont").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDir(dir.File("sub.ont")));
  std::string all = dir.File("*");

  using Names = std::set<std::string>;
  // The attributes add kinds of entries to the result and never narrow it: a.ont and r.ont turn up
  // whichever flag is given.
  EXPECT_EQ(Found(all, 0), (Names{"a.ont", "r.ont"})); // read-only is never excluded
  EXPECT_EQ(Found(all, faHidden), (Names{"a.ont", "h.ont", "r.ont"}));
  EXPECT_EQ(Found(all, faSysFile), (Names{"a.ont", "r.ont", "s.ont"}));
  EXPECT_EQ(Found(dir.File("*.ont"), faDirectory), (Names{"a.ont", "r.ont", "sub.ont"}));
  // The folder's own "." and ".." are entries too and match "*", so they come back once folders
  // are asked for.
  EXPECT_EQ(Found(all, faAnyFile), (Names{".", "..", "a.ont", "h.ont", "r.ont", "s.ont", "sub.ont"}));

  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir.File("a.*"), faAnyFile, rec), 0);
  EXPECT_EQ(rec.Name, "a.ont");
  EXPECT_EQ(rec.Size, 5);
  // The record holds the same packed time that FileAge returns, so the two compare directly.
  EXPECT_EQ(rec.Time, FileAge(dir.File("a.ont")));
  EXPECT_EQ(rec.Attr & faDirectory, 0);
  EXPECT_EQ(rec.FindData.FileName, "a.ont");
  EXPECT_EQ(rec.FindData.FileSizeLow, 5u);
  EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
  FindClose(rec);

  // Only excluded entries match: a failure code, and nothing left open.
  EXPECT_NE(FindFirst(dir.File("h.*"), 0, rec), 0);
  EXPECT_EQ(rec.FindHandle, -1);
  EXPECT_EQ(FindFirst(dir.File("none.*"), faAnyFile, rec), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(FindFirst(dir.File("missing\\*"), faAnyFile, rec), 0);
  // Windows refuses to delete a read-only file, so the attribute is cleared before the temporary
  // folder goes.
  SetFileAttributesA(dir.File("r.ont").c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
