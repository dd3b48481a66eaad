// The registry of plain file systems: finding by name and mode, opening
// containers (with the read-only probe), creating and closing them.
#include <gtest/gtest.h>

#include "db/files/DiskFiles.h"
#include "db/files/ESFCFiles.h"
#include "db/files/MemoryFiles.h"
#include "db/files/PFSManager.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Units.h"
#include "tests/TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

TEST(PFSManagerTest, FindsByNameIgnoringAsciiCaseAndByMode) {
  TPFSManager m;
  // Reports whether the container was opened read-only. It stays false for the other modes, as the
  // end of this test checks.
  bool ro = false;
  TAbstractPlainFileSystem* disk = m.GetPFSHandle("c:\\data\\NOTES.EDB", "", fsmDisk, ro, false);
  ASSERT_NE(disk, nullptr);
  EXPECT_NE(dynamic_cast<TDiskPlainFileSystem*>(disk), nullptr);
  EXPECT_EQ(m.FindPFS("C:\\Data\\notes.edb", fsmDisk), disk);
  // The name alone is not enough: a store registered for one mode is not found under another.
  EXPECT_EQ(m.FindPFS("C:\\Data\\notes.edb", fsmTemporary), nullptr);
  EXPECT_EQ(m.GetPFSHandle("C:\\DATA\\notes.edb", "", fsmDisk, ro, false), disk) << "no second registration";
  TAbstractPlainFileSystem* mem = m.GetPFSHandle("\xC4rger", "", fsmMemory, ro, false);
  EXPECT_NE(dynamic_cast<TMemoryPlainFileSystem*>(mem), nullptr);
  // C4 and E4 are the two cases of one letter in code page 1252, but the registry compares them as
  // different bytes. The file lookup inside a store does fold them.
  EXPECT_EQ(m.FindPFS("\xE4rger", fsmMemory), nullptr) << "only ASCII letters fold";
  EXPECT_NE(dynamic_cast<TTemporaryPlainFileSystem*>(m.GetPFSHandle("c:\\tmp", "", fsmTemporary, ro, false)),
            nullptr);
  EXPECT_EQ(m.GetPFSHandle("x", "", fsmDefault, ro, false), nullptr) << "the default mode is the database's";
  EXPECT_EQ(m.GetPFSHandle("x", "", TFileStoreMode(9), ro, false), nullptr);
  // Disk, memory and temporary make three. The repeated request and the two refused modes must
  // have added nothing.
  EXPECT_EQ(m.Count(), 3);
  EXPECT_FALSE(ro);
}

TEST(PFSManagerTest, ContainersAreCreatedClosedAndOpenedAgain) {
  TempDir dir;
  const std::string name = dir.File("user.edb");
  TPFSManager m;
  bool ro = false;
  EXPECT_EQ(m.GetPFSHandle(name, "", fsmESFC, ro, false), nullptr) << "the container file must exist";
  ASSERT_TRUE(m.CreateESFC(name, "pw", false));
  EXPECT_EQ(m.Count(), 0) << "a new container on disk is written out and closed";
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(m.GetPFSHandle(name, "wrong", fsmESFC, ro, false), nullptr) << "a wrong password gives nil";
  // A failed opening must not stay registered, or the attempt with the right password would find
  // the broken entry.
  EXPECT_EQ(m.Count(), 0);
  auto* fs = dynamic_cast<TESFCPlainFileSystem*>(m.GetPFSHandle(name, "pw", fsmESFC, ro, false));
  ASSERT_NE(fs, nullptr);
  EXPECT_FALSE(ro);
  // Creates an empty file inside the container, which serves below as proof that the content
  // survived closing and opening again.
  fs->CloseFile(fs->OpenFile("t.dat", true, false, false));
  m.ClosePFS(name);
  EXPECT_EQ(m.Count(), 0);
  m.ClosePFS(name); // nothing left: nothing happens
  fs = dynamic_cast<TESFCPlainFileSystem*>(m.GetPFSHandle(name, "pw", fsmESFC, ro, false));
  ASSERT_NE(fs, nullptr);
  EXPECT_TRUE(fs->FileExists("t.dat"));
  // CreateESFC reports a folder that does not exist through its result; no exception is expected.
  EXPECT_FALSE(m.CreateESFC(dir.File("no\\such\\dir.edb"), "", false));
}

// An in-memory container would lose its content if it were closed after creation, so unlike one on
// disk it stays in the registry, and later requests must return that same object.
TEST(PFSManagerTest, AnInMemoryContainerStaysRegistered) {
  TempDir dir;
  const std::string name = dir.File("mem.edb");
  TPFSManager m;
  ASSERT_TRUE(m.CreateESFC(name, "", true));
  EXPECT_EQ(m.Count(), 1);
  bool ro = false;
  TAbstractPlainFileSystem* fs = m.GetPFSHandle(name, "", fsmESFC, ro, true);
  ASSERT_NE(fs, nullptr);
  TAbstractFile* f = fs->OpenFile("a.dat", true, false, false);
  f->WriteBuffer("abc", 3);
  fs->CloseFile(f);
  EXPECT_EQ(m.GetPFSHandle(name, "", fsmESFC, ro, true), fs);
  EXPECT_TRUE(fs->FileExists("a.dat"));
}

TEST(PFSManagerTest, AContainerHeldByAWriterOpensReadOnly) {
  TempDir dir;
  const std::string name = dir.File("user.edb");
  TPFSManager m;
  ASSERT_TRUE(m.CreateESFC(name, "", false));
  {
    auto* fs = dynamic_cast<TESFCPlainFileSystem*>(m.FindPFS(name, fsmESFC));
    // Creating the container on disk closed it again, so the registry has no entry until
    // GetPFSHandle opens one.
    EXPECT_EQ(fs, nullptr);
    bool ro = false;
    fs = dynamic_cast<TESFCPlainFileSystem*>(m.GetPFSHandle(name, "", fsmESFC, ro, false));
    ASSERT_NE(fs, nullptr);
    fs->CloseFile(fs->OpenFile("notes.dat", true, false, false));
    // Closing comes before the snapshot, so the bytes compared at the end are those of a container
    // that this registry no longer holds.
    m.ClosePFS(name);
  }
  const auto bytesBefore = testsupport::ReadFileBytes(name);
  // Another program has the container open and denies others writing.
  TFileHandle other = FileOpen(name, fmOpenRead | fmShareDenyWrite);
  ASSERT_NE(other, INVALID_FILE);
  bool ro = false;
  auto* fs = dynamic_cast<TESFCPlainFileSystem*>(m.GetPFSHandle(name, "", fsmESFC, ro, false));
  ASSERT_NE(fs, nullptr);
  // Opening for writing fails against the other handle's share mode, so the manager falls back to
  // read-only and tells the caller through ro.
  EXPECT_TRUE(ro);
  EXPECT_TRUE(fs->ReadOnly());
  // Write access is asked for here, yet the file takes over the container's read-only state and
  // its writes move 0 bytes.
  TAbstractFile* f = fs->OpenFile("notes.dat", false, false, false);
  EXPECT_TRUE(f->ReadOnly());
  EXPECT_EQ(f->Write("x", 1), 0);
  fs->CloseFile(f);
  bool again = false;
  // A fresh flag shows that the state is reported for a container found in the registry too, not
  // just on the call that opened it.
  EXPECT_EQ(m.GetPFSHandle(name, "", fsmESFC, again, false), fs);
  EXPECT_TRUE(again) << "the registered container reports its read-only state";
  m.ClosePFS(name);
  FileClose(other);
  // Opening, the refused write and closing must leave the container file byte for byte as it was.
  EXPECT_EQ(testsupport::ReadFileBytes(name), bytesBefore);
  // Once the holder has gone the probe succeeds again.
  ro = false;
  ASSERT_TRUE(m.GetPFSHandle(name, "", fsmESFC, ro, false));
  EXPECT_FALSE(ro);
}

// The global PFSManager exists between InitializeAll and FinalizeAll. Code that uses it outside
// that span finds a null pointer.
TEST(PFSManagerTest, TheUnitOwnsTheEngineRegistry) {
  TUnitRegistry registry;
  db::RegisterFileUnits(registry);
  registry.InitializeAll();
  ASSERT_NE(PFSManager, nullptr);
  registry.FinalizeAll();
  EXPECT_EQ(PFSManager, nullptr);
}

} // namespace
