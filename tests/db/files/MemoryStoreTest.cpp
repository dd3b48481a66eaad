// The memory store: files live in the file system, not in their handles.
#include <gtest/gtest.h>

#include "db/files/MemoryFiles.h"
#include "platform/rtl/Exceptions.h"

namespace {

TEST(MemoryStoreTest, OnlyCreationOpensANameNotHeld) {
  TMemoryPlainFileSystem fs("mem");
  try {
    fs.OpenFile("a.dat", false, false, false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TMemoryFile.Open - File cannot be open, only creation is available.");
  }
  // The failed open must leave no entry behind, or a later open would find a file that was never
  // created.
  EXPECT_EQ(fs.OpenFileCount(), 0);
  TAbstractFile* f = fs.OpenFile("a.dat", true, false, false);
  f->WriteBuffer("abc", 3);
  fs.CloseFile(f);
  // Closing kept both the object and its content, so the same pointer comes back with its position
  // reset.
  TAbstractFile* again = fs.OpenFile("a.dat", false, false, true);
  EXPECT_EQ(again, f);
  EXPECT_EQ(again->GetPosition(), 0);
  EXPECT_TRUE(again->ReadOnly()) << "takes the access asked for";
  // Access belongs to the latest open: the shared handle turns writable again.
  EXPECT_EQ(fs.OpenFile("a.dat", false, false, false)->ReadOnly(), false);
}

TEST(MemoryStoreTest, WritingNothingChangesNothing) {
  TMemoryPlainFileSystem fs("mem");
  TAbstractFile* f = fs.OpenFile("z.dat", true, false, false);
  f->WriteBuffer("0123456789", 10);
  // Position 4 lies inside the data, so a write that cut the file there would show as size 4.
  f->SetPosition(4);
  EXPECT_EQ(f->Write("", 0), 0);
  EXPECT_EQ(f->GetSize(), 10);
}

TEST(MemoryStoreTest, DeletingFreesTheFile) {
  TMemoryPlainFileSystem fs("mem");
  // The file is deleted while still open, under another case.
  fs.OpenFile("d.dat", true, false, false)->WriteBuffer("x", 1);
  EXPECT_TRUE(fs.DeleteFile("D.DAT"));
  EXPECT_EQ(fs.OpenFileCount(), 0);
  EXPECT_EQ(fs.OpenFile("d.dat", true, false, false)->GetSize(), 0);
}

} // namespace
