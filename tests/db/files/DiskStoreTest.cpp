// The folder and temporary-folder stores: what only files on disk do.
#include <gtest/gtest.h>

#include <windows.h>

#include "db/files/DiskFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "tests/TestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// The folder is given without its final backslash to show that the store adds one when joining. An
// empty folder adds nothing: "a.dat" stays "a.dat".
TEST(DiskStoreTest, FullNamesJoinTheFolderAndTheBareName) {
  TempDir dir;
  std::string folder = dir.Path();
  folder.pop_back(); // without the final "\"
  TDiskPlainFileSystem fs(folder);
  EXPECT_EQ(fs.Name(), folder);
  EXPECT_EQ(fs.GetFullName("a.dat"), dir.File("a.dat"));
  EXPECT_EQ(TDiskPlainFileSystem("").GetFullName("a.dat"), "a.dat");
  // The three flags after the name ask, in order, to create the file, to hold it exclusively and
  // to open it for reading only.
  auto* f = static_cast<TDiskFile*>(fs.OpenFile("a.dat", true, false, false));
  f->WriteBuffer("xy", 2);
  fs.CloseFile(f);
  EXPECT_EQ(ReadFileBytes(dir.File("a.dat")), "xy");
}

// Opening and creating fail with different exception types, and both messages carry the full path,
// not the bare name that was passed. FAIL returns from the test when nothing is thrown.
TEST(DiskStoreTest, OpenFailuresNameTheFile) {
  TempDir dir;
  TDiskPlainFileSystem fs(dir.Path());
  try {
    fs.OpenFile("none.dat", false, false, false);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.File("none.dat") + "\"");
  }
  try {
    fs.OpenFile("no\\such\\dir.dat", true, false, false);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + dir.File("no\\such\\dir.dat") + "\"");
  }
  TAbstractFile* f = fs.OpenFile("a.dat", true, false, false);
  try {
    // Names are compared without regard to case, so this is the file already open as "a.dat". The
    // message uses the spelling asked for, and the refused call leaves the count at 1.
    fs.OpenFile("A.DAT", false, false, false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TDiskPlainFileSystem.OpenFile - File \"" + dir.File("A.DAT") + "\" is already open.");
  }
  EXPECT_EQ(fs.OpenFileCount(), 1);
  fs.CloseFile(f);
  EXPECT_EQ(fs.OpenFileCount(), 0);
}

TEST(DiskStoreTest, AFileThatCannotBeWrittenOpensReadOnly) {
  TempDir dir;
  WriteFileBytes(dir.File("p.dat"), "data");
  // Another holder denies writing (a write-protected file gives the same
  // refusal; as the administrator the test cannot make one).
  TFileHandle other = FileOpen(dir.File("p.dat"), fmOpenRead | fmShareDenyWrite);
  ASSERT_NE(other, INVALID_FILE);
  {
    TDiskPlainFileSystem fs(dir.Path());
    // Write access is asked for and refused by the other handle's sharing mode, but reading is
    // still shared, so the store falls back to a read-only file. Callers must look at ReadOnly to
    // learn of it.
    TAbstractFile* f = fs.OpenFile("p.dat", false, false, false);
    EXPECT_TRUE(f->ReadOnly());
    char buf[4];
    f->ReadBuffer(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "data");
    // A refused Write reports 0 bytes and raises nothing, whereas SetSize raises. Code that
    // ignores Write's result would not notice the loss.
    EXPECT_EQ(f->Write("z", 1), 0);
    EXPECT_THROW(f->SetSize(0), EWriteError);
    fs.CloseFile(f);
    // Asked for reading only, it fails outright when even that is refused.
    FileClose(other);
    // Exclusive sharing is granted only while no other handle is open, so both f and the earlier
    // handle had to be closed first.
    other = FileOpen(dir.File("p.dat"), fmOpenRead | fmShareExclusive);
    ASSERT_NE(other, INVALID_FILE);
    EXPECT_THROW(fs.OpenFile("p.dat", false, false, false), EFOpenError);
    EXPECT_THROW(fs.OpenFile("p.dat", false, false, true), EFOpenError);
    // A failed open must leave no entry behind, or the name would count as open from then on.
    EXPECT_EQ(fs.OpenFileCount(), 0);
  }
  FileClose(other);
  EXPECT_EQ(ReadFileBytes(dir.File("p.dat")), "data");
}

TEST(DiskStoreTest, AnExclusiveHandleShutsOthersOutUntilReleased) {
  TempDir dir;
  WriteFileBytes(dir.File("e.dat"), "abcdef");
  TDiskPlainFileSystem fs(dir.Path());
  TAbstractFile* f = fs.OpenFile("e.dat", false, true, false);
  // This asks for the least possible, reading while sharing everything, so its refusal comes from
  // the exclusive handle alone.
  EXPECT_EQ(FileOpen(dir.File("e.dat"), fmOpenRead | fmShareDenyNone), INVALID_FILE);
  f->SetPosition(3);
  f->SetExclusive(false); // reopens, keeping the position
  EXPECT_EQ(f->GetPosition(), 3);
  TFileHandle other = FileOpen(dir.File("e.dat"), fmOpenRead | fmShareDenyNone);
  EXPECT_NE(other, INVALID_FILE);
  FileClose(other);
  f->SetReadOnly(true);
  // The refused write must not move the position either: it is still 3 on the next line.
  EXPECT_EQ(f->Write("q", 1), 0);
  EXPECT_EQ(f->GetPosition(), 3);
  fs.CloseFile(f);
}

// A write of zero bytes cuts the file at the current position: ten bytes with the position at 4
// leave a size of 4. A caller that passes on an empty buffer therefore loses what follows, and the
// result is 0, as for a refused write.
TEST(DiskStoreTest, WritingNothingEndsTheFileHere) {
  TempDir dir;
  TDiskPlainFileSystem fs(dir.Path());
  TAbstractFile* f = fs.OpenFile("z.dat", true, false, false);
  f->WriteBuffer("0123456789", 10);
  f->SetPosition(4);
  EXPECT_EQ(f->Write("", 0), 0);
  EXPECT_EQ(f->GetSize(), 4);
  fs.CloseFile(f);
}

// The list holds names without their extension. Of the five entries "b.DAT" counts because case is
// ignored, while "x.data" must stay out although a Windows search for *.dat can match it through
// its short name.
TEST(DiskStoreTest, FileListSkipsFoldersAndLongerExtensions) {
  TempDir dir;
  WriteFileBytes(dir.File("a.dat"), "");
  WriteFileBytes(dir.File("b.DAT"), "");
  WriteFileBytes(dir.File("x.data"), "");
  WriteFileBytes(dir.File("y.idx"), "");
  ASSERT_TRUE(CreateDir(dir.File("c.dat")));
  TDiskPlainFileSystem fs(dir.Path());
  TStringList list;
  fs.GetFileList(".dat", list);
  // The order in which a folder is listed is not fixed, so it is sorted before comparing.
  list.Sort();
  EXPECT_EQ(list.CommaText(), "a,b");
}

TEST(TemporaryStoreTest, FilesStayOpenUntilDeletedAndVanishAtTheEnd) {
  TempDir dir;
  {
    // The inner block ends the store's life before the last check, which asks the disk directly.
    TTemporaryPlainFileSystem fs(dir.Path());
    EXPECT_EQ(fs.Mode(), fsmTemporary);
    TAbstractFile* f = fs.OpenFile("t.dat", true, false, false);
    EXPECT_TRUE(f->Temporary());
    f->WriteBuffer("abc", 3);
    fs.CloseFile(f);
    EXPECT_EQ(fs.FindOpenFile("t.dat"), f) << "closing keeps a temporary file";
    EXPECT_TRUE(fs.FileExists("t.dat"));
    f->SetReadOnly(true); // must not close (and so delete) it
    f->SetReadOnly(false);
    EXPECT_EQ(f->GetSize(), 3);
    TAbstractFile* g = fs.OpenFile("g.dat", true, false, false);
    g->WriteBuffer("g", 1);
    // g was never closed, so this shows that a temporary file can be deleted while it is open.
    EXPECT_TRUE(fs.DeleteFile("g.dat"));
    EXPECT_FALSE(fs.FileExists("g.dat"));
  }
  EXPECT_FALSE(FileExists(dir.File("t.dat"))) << "the system deletes them as they close";
}

// The test never closes the file before renaming it, since its contents must survive under the new
// name. The old name has to vanish both from the open files and from the store.
TEST(TemporaryStoreTest, RenamingAnOpenFileKeepsItsContents) {
  TempDir dir;
  TTemporaryPlainFileSystem fs(dir.Path());
  TAbstractFile* f = fs.OpenFile("old.dat", true, false, false);
  f->WriteBuffer("contents", 8);
  ASSERT_TRUE(fs.RenameFile("old.dat", "new.dat"));
  EXPECT_EQ(fs.FindOpenFile("old.dat"), nullptr);
  EXPECT_FALSE(fs.FileExists("old.dat"));
  TAbstractFile* g = fs.OpenFile("new.dat", false, false, false);
  char buf[8];
  // Reads from the start, although writing had left the position at 8.
  g->ReadBuffer(buf, 8);
  EXPECT_EQ(std::string(buf, 8), "contents");
  EXPECT_TRUE(g->Temporary());
}

} // namespace
