// The container store: missing names, read-only containers and failures on
// the way to the disk, seen through the table file interface.
#include <gtest/gtest.h>

#include <memory>

#include "tests/db/container/ESFCFaultFile.h"
#include "db/container/ESingleFileStore.h"
#include "db/files/ESFCFiles.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"

using testsupport::TempDir;

namespace {

// The bytes i * 7 alone would repeat every 256, so i / 251 shifts them slowly: byte 0 is 0 and
// byte 256 is 1 (1792 + 1, modulo 256). Data returned from the wrong place is thus likely to
// differ from what is expected.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + i / 251);
  return s;
}

void MakeContainer(const std::string& path, const std::string& file, const std::string& data) {
  // The first of the three flags makes the container read-only and the last creates it. The store
  // is destroyed on return, which lets the caller open the same path afterwards.
  TESFCPlainFileSystem fs(path, "", fsmESFC, false, false, true);
  TAbstractFile* f = fs.OpenFile(file, true, false, false);
  f->WriteBuffer(data.data(), int32_t(data.size()));
  fs.CloseFile(f);
}

// Counts the password prompts the container would show.
class PromptCounter {
public:
  PromptCounter() {
    // The callback is shared by all stores and captures this, so the counter must stay in place
    // while it is installed, and two counters at once would displace each other. It returns false
    // and leaves the password string untouched.
    TESingleFileStore::SetPasswordQuery([this](const std::string&, const std::string&, std::string&) {
      ++Prompts;
      return false;
    });
  }
  ~PromptCounter() { TESingleFileStore::SetPasswordQuery(nullptr); }
  int Prompts = 0;
};

TEST(ESFCStoreTest, AMissingNameFailsAtOnceWithoutAPrompt) {
  TempDir dir;
  MakeContainer(dir.File("user.edb"), "notes.dat", "x");
  // Installed after the container is made, so that only prompts from the opening and the lookups
  // below are counted.
  PromptCounter counter;
  TESFCPlainFileSystem fs(dir.File("user.edb"), "", fsmESFC, false, false, false);
  for (bool readOnly : {false, true}) {
    try {
      fs.OpenFile("notes.idx", false, false, readOnly);
      FAIL();
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"notes.idx\"");
    }
  }
  EXPECT_EQ(counter.Prompts, 0);
  EXPECT_EQ(fs.OpenFileCount(), 0);
}

// Asking for write access is not an error in a read-only container: the file comes back read-only
// and a write gives 0. Creating a file is refused outright, since there is no lesser form of it to
// hand out.
TEST(ESFCStoreTest, AReadOnlyContainerHandsOutReadOnlyFiles) {
  TempDir dir;
  MakeContainer(dir.File("user.edb"), "notes.dat", "abc");
  TESFCPlainFileSystem fs(dir.File("user.edb"), "", fsmESFC, true, false, false);
  EXPECT_TRUE(fs.ReadOnly());
  TAbstractFile* f = fs.OpenFile("notes.dat", false, false, false);
  EXPECT_TRUE(f->ReadOnly()) << "asked for writing, opened for reading";
  char buf[3];
  f->ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(f->Write("z", 1), 0);
  EXPECT_THROW(fs.OpenFile("new.dat", true, false, false), EFCreateError);
  fs.CloseFile(f);
}

TEST(ESFCStoreTest, ReopeningKeepsThePosition) {
  TempDir dir;
  TESFCPlainFileSystem fs(dir.File("user.edb"), "", fsmESFC, false, false, true);
  TAbstractFile* f = fs.OpenFile("a.dat", true, false, false);
  f->WriteBuffer("abcdef", 6);
  f->SetPosition(2);
  // Both mode changes come while the six bytes have been neither flushed nor closed by the test,
  // so the size check at the end also shows that switching loses nothing.
  f->SetExclusive(true);
  EXPECT_EQ(f->GetPosition(), 2);
  f->SetReadOnly(true);
  EXPECT_TRUE(f->ReadOnly());
  EXPECT_EQ(f->GetPosition(), 2);
  EXPECT_EQ(f->GetSize(), 6);
}

// The plan is shared with the installed fault layer, so changing its fields here steers the disk
// calls of stores that are already open. A test's own stores are destroyed before TearDown removes
// the faults.
class ESFCFaultTest : public ::testing::Test {
protected:
  void SetUp() override {
    Plan = std::make_shared<TESFCFaultPlan>();
    InstallESFCFaults(Plan);
  }
  void TearDown() override { InstallESFCFaults(nullptr); }
  // Makes the next disk call go wrong, and (sticky) every later write.
  void FailNext(TESFCFaultPlan::TKind kind, bool sticky) {
    // The step is read at this moment, so the call belongs directly before the operation under
    // test; a disk call in between would use up the fault.
    Plan->FailAt = Plan->Step;
    Plan->Kind = kind;
    Plan->Sticky = sticky;
  }
  TempDir Dir;
  std::shared_ptr<TESFCFaultPlan> Plan;
};

TEST_F(ESFCFaultTest, AFullDiskIsNeverASuccessfulSave) {
  for (auto kind : {TESFCFaultPlan::fkFail, TESFCFaultPlan::fkShort}) {
    SCOPED_TRACE(int(kind));
    // Clears what the previous round left in the plan, so that creating the container and its file
    // meets no fault.
    Plan->FailAt = -1;
    Plan->Triggered = false;
    auto fs = std::make_unique<TESFCPlainFileSystem>(Dir.File("user.edb"), "", fsmESFC, false, false, true);
    TAbstractFile* f = fs->OpenFile("notes.dat", true, false, false);
    const std::string data = Pattern(100000);
    // Armed only now, with the file already open, and sticky so that a repeated write cannot
    // succeed and hide the failure.
    FailNext(kind, true);
    // Writing and flushing stand together because data may be held in memory: the error may
    // surface in either call, but it must do so by the end of Flush.
    EXPECT_THROW(
        {
          f->WriteBuffer(data.data(), int32_t(data.size()));
          f->Flush();
        },
        EWriteError);
    // The faults are lifted before the store is destroyed, since closing may write again. Sticky
    // must go as well, as it governs the later writes.
    Plan->FailAt = -1;
    Plan->Sticky = false;
    fs.reset();
  }
}

TEST_F(ESFCFaultTest, AShortReadIsAnError) {
  // Large enough that its pages are not all read with the directory and the
  // maps when the container opens.
  const std::string data = Pattern(400000);
  MakeContainer(Dir.File("user.edb"), "notes.dat", data);
  for (auto kind : {TESFCFaultPlan::fkFail, TESFCFaultPlan::fkShort}) {
    SCOPED_TRACE(int(kind));
    TESFCPlainFileSystem fs(Dir.File("user.edb"), "", fsmESFC, false, false, false);
    TAbstractFile* f = fs.OpenFile("notes.dat", false, false, false);
    std::string back(data.size(), '\0');
    // Set after the open, so that the fault hits a read of the file's contents and not one of the
    // directory or the maps.
    FailNext(kind, false);
    if (kind == TESFCFaultPlan::fkFail) {
      EXPECT_THROW(f->ReadBuffer(back.data(), int32_t(back.size())), EReadError);
    } else {
      // Pages are read in blocks: a block that comes back short may still
      // hold the page wanted, read in full. Either the read fails, or what
      // it gives is the file.
      try {
        f->ReadBuffer(back.data(), int32_t(back.size()));
        EXPECT_EQ(back, data) << "a short read handed out bytes that were not read";
      } catch (const EReadError&) {
      }
    }
    // After the failure the position may be anywhere, hence the return to 0. Reading everything
    // through the same open file also shows that no bad page was kept in memory.
    Plan->FailAt = -1;
    f->SetPosition(0);
    f->ReadBuffer(back.data(), int32_t(back.size()));
    EXPECT_EQ(back, data) << "the file is intact once the disk answers again";
  }
}

} // namespace
