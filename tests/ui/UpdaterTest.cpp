// The updater's work on a stand-in program file, with the system's command
// interpreter as the setup: the file replaced or put back, the program
// started again only after a failure, and every wait bounded with a report of
// what failed.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"
#include "ui/update/Updater.h"

namespace {

class UpdaterTest : public ::testing::Test {
protected:
  void SetUp() override {
    FProgram = FDir.File("prog.exe");
    testsupport::WriteFileBytes(FProgram, "old program");
    testsupport::WriteFileBytes(FDir.File("new.bin"), "new program");
    FEnvironment.WindowWaitMs = 500;
    FEnvironment.RenameWaitMs = 500;
    FEnvironment.SetupWaitMs = 20000;
    FEnvironment.Report = [this](const std::string& text) { FReports.push_back(text); };
    FEnvironment.StartProgram = [this](const std::string& path) { FStarted.push_back(path); };
  }
  std::string Cmd(const std::string& what) const { return "cmd.exe /c " + what; }

  testsupport::TempDir FDir;
  std::string FProgram;
  TUpdaterEnvironment FEnvironment;
  std::vector<std::string> FReports, FStarted;
};

} // namespace

TEST_F(UpdaterTest, SetupReplacesTheProgram) {
  const std::string copy = Cmd("copy /y \"" + FDir.File("new.bin") + "\" \"" + FProgram + "\"");
  EXPECT_EQ(0, RunUpdater({"0", FProgram, copy}, FEnvironment));
  EXPECT_EQ("new program", testsupport::ReadFileBytes(FProgram));
  // The old file stays aside for the next start to remove.
  EXPECT_EQ("old program", testsupport::ReadFileBytes(FProgram + ".$$$"));
  EXPECT_TRUE(FReports.empty());
  EXPECT_TRUE(FStarted.empty());
}

TEST_F(UpdaterTest, SetupThatPlacesNothingLeavesTheOldProgram) {
  testsupport::WriteFileBytes(FProgram + ".$$$", "leftover");
  EXPECT_EQ(0, RunUpdater({"0", FProgram, Cmd("exit 0")}, FEnvironment));
  EXPECT_EQ("old program", testsupport::ReadFileBytes(FProgram));
  EXPECT_FALSE(FileExists(FProgram + ".$$$"));
  EXPECT_TRUE(FStarted.empty());
}

TEST_F(UpdaterTest, EveryWaitIsBoundedAndReported) {
  // The program file stays locked: the updater gives up, says so, and starts
  // the installed program again.
  HANDLE lock = CreateFileA(FProgram.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  const uint64_t start = GetTickCount64();
  EXPECT_EQ(3, RunUpdater({"0", FProgram, Cmd("exit 0")}, FEnvironment));
  EXPECT_LT(GetTickCount64() - start, 5000u);
  CloseHandle(lock);
  ASSERT_EQ(1u, FReports.size());
  EXPECT_NE(std::string::npos, FReports[0].find("could not be replaced"));
  EXPECT_EQ(std::vector<std::string>{FProgram}, FStarted);
  EXPECT_EQ("old program", testsupport::ReadFileBytes(FProgram));

  // The program's window never closes: nothing is touched.
  FReports.clear();
  FStarted.clear();
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(2, RunUpdater({std::to_string(reinterpret_cast<uintptr_t>(window)), FProgram, Cmd("exit 0")},
                          FEnvironment));
  DestroyWindow(window);
  EXPECT_EQ(1u, FReports.size());
  EXPECT_TRUE(FStarted.empty());
  EXPECT_EQ("old program", testsupport::ReadFileBytes(FProgram));

  // A setup that cannot start: the old program is put back and started.
  FReports.clear();
  EXPECT_EQ(4, RunUpdater({"0", FProgram, FDir.File("missing-setup.exe") + " /S nouser"}, FEnvironment));
  EXPECT_EQ(1u, FReports.size());
  EXPECT_EQ("old program", testsupport::ReadFileBytes(FProgram));
  EXPECT_EQ(std::vector<std::string>{FProgram}, FStarted);
}

// A setup that ends with an error code: the user is told the code and
// whether the installed program is still the old one, and a program is
// started again either way.
TEST_F(UpdaterTest, ASetupEndingWithAnErrorCodeIsReportedAndTheProgramStarted) {
  const std::string copy = "copy /y \"" + FDir.File("new.bin") + "\" \"" + FProgram + "\"";
  const struct {
    std::string Setup, Said, Program;
  } cases[] = {
      {Cmd("exit 3"), "was not installed: the setup program ended with error code 3.", "old program"},
      {Cmd(copy + " & exit 7"), "may not be complete: the setup program ended with error code 7.", "new program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Setup);
    FReports.clear();
    FStarted.clear();
    testsupport::WriteFileBytes(FProgram, "old program");
    EXPECT_EQ(5, RunUpdater({"0", FProgram, c.Setup}, FEnvironment));
    ASSERT_EQ(1u, FReports.size());
    EXPECT_NE(std::string::npos, FReports[0].find(c.Said)) << FReports[0];
    EXPECT_EQ(std::vector<std::string>{FProgram}, FStarted);
    EXPECT_EQ(c.Program, testsupport::ReadFileBytes(FProgram));
  }
}

TEST_F(UpdaterTest, WrongParametersChangeNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"12"}, {"12", FProgram}, {"x1", FProgram, "setup"}, {"-5", FProgram, "setup"}, {"1", "", "setup"},
  };
  for (const auto& params : cases) {
    FReports.clear();
    EXPECT_EQ(1, RunUpdater(params, FEnvironment));
    EXPECT_EQ(1u, FReports.size());
  }
  EXPECT_TRUE(FStarted.empty());
  EXPECT_EQ("old program", testsupport::ReadFileBytes(FProgram));
}
