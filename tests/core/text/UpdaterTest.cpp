#include <gtest/gtest.h>

#include "core/text/Utils.h"
#include "core/ui_services/UiServices.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"
#include "tests/TestSupport.h"

namespace {

class TFakeMainWindow : public IMainWindow {
public:
  TWindowHandle Handle() override { return reinterpret_cast<TWindowHandle>(static_cast<uintptr_t>(0x1234)); }
  bool CloseQuery() override {
    ++CloseQueries;
    // The hand-over must not have started before the window agreed.
    UpdaterPresentAtQuery = FileExists("upd.exe");
    return MayClose;
  }
  void TerminateApplication() override { ++Terminations; }
  bool MayClose = false;
  bool UpdaterPresentAtQuery = false;
  int CloseQueries = 0;
  int Terminations = 0;
};

// Runs each test in a fresh current folder, as the program runs in its own.
class UpdateHandOver : public testing::Test {
protected:
  void SetUp() override {
    FOldDir = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(Dir.Path()));
    frmMain = &MainWindow;
  }
  void TearDown() override {
    frmMain = nullptr;
    SetCurrentDir(FOldDir);
  }
  testsupport::TempDir Dir;
  TFakeMainWindow MainWindow;

private:
  std::string FOldDir;
};

TEST_F(UpdateHandOver, RefusedCloseStartsNothingAndKeepsTheProgramRunning) {
  testsupport::WriteFileBytes("upd.dat", "9.9.9.9\r\nsetup.exe\r\n");
  MainWindow.MayClose = false;
  EXPECT_EQ(Utils::LaunchUpdate(), Utils::THandOverResult::Declined);
  EXPECT_EQ(MainWindow.CloseQueries, 1);
  EXPECT_EQ(MainWindow.Terminations, 0);
  EXPECT_FALSE(FileExists("upd.exe"));
  EXPECT_TRUE(FileExists("upd.dat"));
}

TEST_F(UpdateHandOver, AllowedCloseWithoutAnUpdaterDoesNotEndTheProgram) {
  // This test program carries no updater resource, so the hand-over fails
  // after the question; the program must then go on running.
  testsupport::WriteFileBytes("upd.dat", "9.9.9.9\r\nsetup.exe\r\n");
  MainWindow.MayClose = true;
  EXPECT_EQ(Utils::LaunchUpdate(), Utils::THandOverResult::Failed);
  EXPECT_EQ(MainWindow.CloseQueries, 1);
  EXPECT_FALSE(MainWindow.UpdaterPresentAtQuery);
  EXPECT_EQ(MainWindow.Terminations, 0);
}

TEST_F(UpdateHandOver, WithoutHandOverFileNothingIsAsked) {
  MainWindow.MayClose = true;
  EXPECT_EQ(Utils::LaunchUpdate(), Utils::THandOverResult::Failed);
  EXPECT_EQ(MainWindow.CloseQueries, 0);
  EXPECT_EQ(MainWindow.Terminations, 0);
}

TEST_F(UpdateHandOver, CleanUpRemovesLeftoversOnlyForTheRunningVersion) {
  const std::string running = Utils::GetFileVersion(ExeName());
  const char* leftovers[] = {"upd.exe", "upd.dat", "setup.exe", "lexaro_gr.exe", "lexaro_en.exe"};
  const struct {
    std::string Version;
    bool Removed;
  } cases[] = {{running, true}, {"1.2.3.4", false}, {running + " ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    for (const char* f : leftovers) testsupport::WriteFileBytes(f, "x");
    testsupport::WriteFileBytes("upd.dat", c.Version + "\r\n" + "setup.exe\r\n");
    testsupport::WriteFileBytes("keep.txt", "x");
    Utils::CleanUpAfterUpdate();
    for (const char* f : leftovers) EXPECT_EQ(FileExists(f), !c.Removed) << f;
    EXPECT_TRUE(FileExists("keep.txt"));
  }
}

TEST_F(UpdateHandOver, AHandOverFileCannotNameAFileOutsideTheProgramFolder) {
  // A damaged or planted "upd.dat" must neither start nor delete anything
  // beyond the program's own folder.
  testsupport::TempDir outside;
  testsupport::WriteFileBytes(outside.File("victim.txt"), "x");
  const std::string running = Utils::GetFileVersion(ExeName());
  const std::string names[] = {outside.File("victim.txt"), "..\\victim.txt", "sub\\victim.txt", "C:victim.txt", "CON"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    testsupport::WriteFileBytes("upd.dat", running + "\r\n" + name + "\r\n");
    MainWindow.MayClose = true;
    EXPECT_EQ(Utils::LaunchUpdate(), Utils::THandOverResult::Failed);
    EXPECT_EQ(MainWindow.CloseQueries, 0);
    Utils::CleanUpAfterUpdate();
    EXPECT_TRUE(FileExists(outside.File("victim.txt")));
  }
}

TEST_F(UpdateHandOver, AHandOverFileCannotNameAFileTheProgramOrTheReaderKeeps) {
  // What the update leaves is a setup program; a damaged or hand-edited
  // "upd.dat" naming anything else of the folder must neither start it nor
  // delete it. The running program's own name is refused as well.
  const std::string running = Utils::GetFileVersion(ExeName());
  const std::string self = ExtractFileName(ExeName());
  const std::string kept[] = {"kjv.ont", "kjv.ont.idx", "config.ini", "english.lng", "user.edb", "beginner.lyt",
                              "autoupd.dat", "lexaro.chm", self, "upd.exe"};
  for (const std::string& name : kept) {
    SCOPED_TRACE(name);
    const bool isSelf = name == self;
    // The test program itself is not overwritten; a stand-in of its name is
    // not needed, since the running file cannot be deleted anyway: its
    // presence after the clean-up is what counts.
    if (!isSelf) testsupport::WriteFileBytes(name, "keep " + name);
    testsupport::WriteFileBytes("upd.dat", running + "\r\n" + name + "\r\n");
    MainWindow.MayClose = true;
    EXPECT_EQ(Utils::LaunchUpdate(), Utils::THandOverResult::Failed);
    EXPECT_EQ(MainWindow.CloseQueries, 0);
    Utils::CleanUpAfterUpdate();
    EXPECT_FALSE(FileExists("upd.dat")) << "the clean-up ran";
    if (name == "upd.exe") continue; // the update's own leftover, deleted whatever line 2 says
    if (!isSelf) {
      EXPECT_EQ("keep " + name, testsupport::ReadFileBytes(name));
    }
  }
  // A setup program is still cleaned up, whatever the case of its extension.
  testsupport::WriteFileBytes("Lexaro-Setup-2.EXE", "x");
  testsupport::WriteFileBytes("upd.dat", running + "\r\nLexaro-Setup-2.EXE\r\n");
  Utils::CleanUpAfterUpdate();
  EXPECT_FALSE(FileExists("Lexaro-Setup-2.EXE"));
}

TEST_F(UpdateHandOver, CleanUpWithoutHandOverFileDoesNothing) {
  testsupport::WriteFileBytes("upd.exe", "x");
  Utils::CleanUpAfterUpdate();
  EXPECT_TRUE(FileExists("upd.exe"));
}

} // namespace
