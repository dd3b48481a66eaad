// Every file the program writes once it runs, where the file cannot be made
// (a folder stands at its name): the reader is told in the one way, the
// message naming the file and what to do, nothing is thrown at the caller,
// and the folder holds nothing new. The files the start writes (settings,
// language, notes store, indexes) are walked by the program's own table in
// tests/program/DamagedFilesTest.cpp; the layouts' by LayoutsTest.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings/Globals.h"
#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/ui/NotesTesting.h"
#include "ui/notes/ExportNotes.h"
#include "ui/program/CrashReportPrinter.h"
#include "ui/update/UpdateCheck.h"

namespace {

class FilesWritten : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    notestesting::OpenNotes(FNotes.Path());
    notestesting::SetVerseNote(1, "In the beginning");
  }
  void TearDown() override {
    notestesting::CloseNotes();
    TGuiTest::TearDown();
  }
  testsupport::TempDir FNotes;
};

TEST_F(FilesWritten, EachFileThatCannotBeMadeIsNamedToTheReaderAndNothingElseIsWritten) {
  struct TCase {
    const char* What;
    const char* File; // in the folder
    // Writes the file into folder; what the reader was shown besides the
    // one way (a message box of the caller's own) goes into shown.
    std::function<void(const std::string& folder, std::vector<std::string>& shown)> Write;
    const char* Says; // what the message says the program did
  };
  const TCase cases[] = {
      {"an export of the notes", "notes.txt",
       [](const std::string& folder, std::vector<std::string>& shown) {
         TfrmExportNotes dialog(nullptr);
         dialog.ShowMessage = [&](const std::wstring& text, bool) { shown.push_back(WideToAnsi(text)); };
         dialog.ChooseFile = [&](const std::wstring&, std::wstring& fileName, int& filterIndex) {
           fileName = AnsiToWide(IncludeTrailingPathDelimiter(folder) + "notes.txt");
           filterIndex = 1;
           return true;
         };
         dialog.optSimpleNotes->SetChecked(true);
         dialog.optVpl->SetChecked(true);
         dialog.optNotesAll->SetChecked(true);
         dialog.cmdExportClick(nullptr);
       },
       "Your notes were not exported"},
      {"the update service's answer", "autoupd.dat",
       [](const std::string& folder, std::vector<std::string>& shown) {
         TMemIniFile settings("");
         if (SaveUpdateAnswer("valid=true\r\n", IncludeTrailingPathDelimiter(folder), settings, Now()).Valid)
           shown.push_back("taken as saved");
       },
       "The update could not go on"},
      {"the update's hand-over", "upd.dat",
       [](const std::string& folder, std::vector<std::string>& shown) {
         if (WriteHandOverFile(IncludeTrailingPathDelimiter(folder), "2.0.0.1", "setup.exe")) shown.push_back("written");
       },
       "The update could not go on"},
      {"the crash report", "bugreport.txt",
       [](const std::string& folder, std::vector<std::string>& shown) {
         TZorSettings settings = DefaultZorSettings();
         settings.ReportFilePattern = IncludeTrailingPathDelimiter(folder) + "bugreport.txt";
         TZorSettingsOverride use(settings);
         ui::HookCrashReportFile();
         if (SaveBugReport("date/time         : now\r\n", nullptr, true)) shown.push_back("saved");
         SetReportFileProblemHook(nullptr);
       },
       "A failure of the program could not be recorded"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    testsupport::TempDir folder;
    const std::string file = folder.File(c.File);
    ASSERT_TRUE(CreateDir(file));
    TakeFileProblems();
    std::vector<std::string> shown;
    EXPECT_NO_THROW(c.Write(folder.Path(), shown));
    const std::vector<std::string> told = TakeFileProblems();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(c.Says, 0), 0u) << told[0];
    EXPECT_NE(told[0].find("\"" + file + "\""), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("A folder named \"" + std::string(c.File) + "\" stands where the file should be"),
              std::string::npos)
        << told[0];
    // No second word of the caller's, no success claimed.
    EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
    EXPECT_TRUE(DirectoryExists(file));
    EXPECT_EQ(testsupport::NamesIn(folder.Path()), std::vector<std::string>{c.File});
    RemoveDir(file);
  }
}

} // namespace
