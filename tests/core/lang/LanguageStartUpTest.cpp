// The language functions with the real language manager: start-up in an
// empty program folder, the display-name column as the manager unquotes it,
// and the choice by the user's language id in the manager's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lang/Languages.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Locale.h"
#include "tests/TestSupport.h"
#include "tests/core/lang/LangTestSupport.h"

namespace {

// Keeps the manager's index order, on which the choice between files with the same language id
// depends.
std::vector<std::string> LangNames(const TbsLangManager& m) {
  std::vector<std::string> names;
  for (int i = 0; i < m.GetLangCount(); ++i) names.push_back(m.GetLangName(i));
  return names;
}

// Books and BookPatternList are globals that the tests overwrite, so both are saved before a test
// and restored after it. The base fixture is set up first and torn down last.
class LanguageStartUp : public LangFixture {
protected:
  void SetUp() override {
    LangFixture::SetUp();
    FSavedBooks = Books;
    FSavedPatterns.Assign(BookPatternList);
    // Returns the sink it replaces; TearDown puts that one back because this lambda refers to the
    // fixture.
    FPreviousSink = SetBookNamesFailureSink([this](const std::string& m) { Failures.push_back(m); });
    InitBookNames();
  }
  void TearDown() override {
    SetBookNamesFailureSink(FPreviousSink);
    Books = FSavedBooks;
    // A sorted list places strings by its own order, so sorting is switched off to let the saved
    // order survive the copy.
    BookPatternList.SetSorted(false);
    BookPatternList.Assign(FSavedPatterns);
    LangFixture::TearDown();
  }
  std::vector<std::string> Failures;

private:
  decltype(Books) FSavedBooks;
  TStringList FSavedPatterns;
  TBookNamesFailure FPreviousSink;
};

TEST_F(LanguageStartUp, AnEmptyProgramFolderGetsTheEnglishFile) {
  Manager->SetLangsDir(DirWithoutBackslash());
  ASSERT_EQ(Manager->GetLangCount(), 0);
  TIniFile config(Dir.File("config.ini"));
  // With no language to choose from, the answer is still english, and it is stored in the
  // configuration although no such file exists yet.
  std::string lang = ChooseLanguage(config, Manager->LangsDir(), LangNames(*Manager), 1033);
  EXPECT_EQ(lang, "english");
  EXPECT_EQ(config.ReadString("general", "lang", ""), "english");
  Manager->SetCurrentLang(lang); // no such file yet: nothing changes
  EXPECT_EQ(Manager->CurrentLang(), "");

  // No language at all: the built-in file, and a rescan that makes it current.
  WriteDefaultLanguageFile(DirWithoutBackslash());
  // Going to the parent folder and back makes the second call a real change of folder.
  Manager->SetLangsDir(DirWithoutBackslash() + "\\..");
  Manager->SetLangsDir(DirWithoutBackslash());
  EXPECT_EQ(Manager->CurrentLang(), "english");
  EXPECT_EQ(testsupport::ReadFileBytes(Dir.File("english.lng")),
            testsupport::ReadFileBytes(testsupport::SourcePath("resources/english.lng")));

  LoadBookNames(LanguageSourceOf(*Manager), [this](const std::string& m) { Failures.push_back(m); });
  EXPECT_TRUE(Failures.empty());
  EXPECT_EQ(Books[1].DisplayName, "Genesis");
  EXPECT_EQ(Books[62].DisplayName, "1 John");
  EXPECT_EQ(Books[9].Names[2].Name, "1 Sam");
  EXPECT_EQ(Books[66].Names[3].Name, "Rev");
  // Genesis ends at 50:26, so this range crosses into the next book and the text must name both:
  // the first by its short name, the second by its full one.
  EXPECT_EQ(GlobalUtils::FormatVerseRef(GlobalUtils::VerseIndex(1, 50, 26), 3, GlobalUtils::VerseIndex(2, 1, 1)),
            "Gen 50:26-Exodus 1:1");
  int i = 0;
  ASSERT_TRUE(BookPatternList.Find("SAMUELII", i));
  // The number attached to a pattern is the book's: 2 Samuel is 10, right after 1 Samuel at 9.
  EXPECT_EQ(BookPatternList.ObjectInt(i), 10);

  // Messages as the language manager reads them.
  EXPECT_EQ(Manager->ReadString("Messages", "rc_no_such_message", "..."), "...");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hmsg_notes_add", "..."), "Add notes");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_search_too_many_results", "..."),
            "More than %d matches of your phrase found in %d distinct verses.\r\n"
            "Only these verses will be shown (there may be more verse containing this phrase).");
  EXPECT_EQ(Manager->ReadString("_main_", "name", ""), "English (EN)");
}

TEST_F(LanguageStartUp, TheDisplayNameColumnAsWritten) {
  // The value picks one of the three aliases below: '3' gives Gn and '2' gives Gen. Anything
  // outside 1 to 3, not a number, unquoted or absent falls back to the first alias, Genesis.
  struct Case {
    const char* line; // nullptr: no such key
    const char* expected;
  } cases[] = {{"rc_bk_def_alias='3'", "Gn"},   {"rc_bk_def_alias='2'", "Gen"}, {"rc_bk_def_alias='0'", "Genesis"},
               {"rc_bk_def_alias='4'", "Genesis"}, {"rc_bk_def_alias='x'", "Genesis"}, {"rc_bk_def_alias=3", "Genesis"} /* one character: no valid literal */,
               {nullptr, "Genesis"}};
  int n = 0;
  for (const Case& c : cases) {
    // A new name for each case, so the check of CurrentLang proves that this case's file is the
    // one in use.
    std::string name = "lang" + std::to_string(n++);
    std::vector<std::string> lines = {"[Books]", "rc_bk_alias1_1='Genesis'", "rc_bk_alias2_1='Gen'",
                                      "rc_bk_alias3_1='Gn'"};
    if (c.line) lines.push_back(c.line);
    WriteLng(name, lines);
    // For lang0 this is the folder followed by lang0\.., which Windows resolves to the folder
    // itself. Only the spelling differs, so the next call changes the setting back while the new
    // file is already in place.
    Manager->SetLangsDir(Dir.Path() + name + "\\..");
    Manager->SetLangsDir(Dir.Path());
    Manager->SetCurrentLang(name);
    ASSERT_EQ(Manager->CurrentLang(), name);
    LoadBookNames(LanguageSourceOf(*Manager), [this](const std::string& m) { Failures.push_back(m); });
    EXPECT_EQ(Books[1].DisplayName, c.expected) << (c.line ? c.line : "(none)");
    EXPECT_EQ(Books[2].DisplayName, "") << "no keys, no complaint";
  }
  EXPECT_TRUE(Failures.empty());
  Manager->SetCurrentLang(""); // before the files go
}

TEST_F(LanguageStartUp, TheUsersLanguageIdPicksTheFirstDeclaringFileInTheManagersOrder) {
  // The low word of a locale id is the language id; 0x409 is 1033, the langid that alpha and beta
  // declare.
  ASSERT_EQ(GetUserDefaultLocaleId() & 0xFFFF, 0x409u); // pinned for the tests
  testsupport::TempDir program;
  InitGlobals(program.Path());
  // A stored language takes precedence, so it must be absent for the language id to decide.
  ConfigIni()->DeleteKey("general", "lang");
  WriteLng("alpha", {"[_main_]", "langid=1033"});
  WriteLng("russian", {"[_main_]", "langid=1049"});
  WriteLng("beta", {"[_main_]", "name='Beta'", "langid=1033"});
  Manager->SetLangsDir(Dir.Path());
  // The expected name is taken from the manager's list, so the test holds whichever of alpha and
  // beta is listed first.
  std::string first;
  for (const std::string& name : LangNames(*Manager))
    if (first.empty() && name != "russian") first = name;
  EXPECT_EQ(ChooseLanguage(*Manager), first);
  // This function takes the key before the section, the reverse of WriteString below.
  EXPECT_EQ(ConfigReadString("lang", "general", ""), first);
  // Chosen once, the setting holds.
  ConfigIni()->WriteString("general", "lang", "russian");
  EXPECT_EQ(ChooseLanguage(*Manager), "russian");
  Manager->SetCurrentLang("");
  // Called while the folder given to InitGlobals still exists; program is removed when the test
  // returns.
  FinalizeGlobals();
}

TEST_F(LanguageStartUp, WithoutALanguageManagerTheFailureIsReported) {
  // The fixture's Manager is not the global LangManager, so LoadBookNames without arguments has no
  // language to read, and its failure arrives in the sink that SetUp installed.
  ASSERT_EQ(LangManager, nullptr);
  Books[1].Names[1].Name = "Genesis";
  Books[1].DisplayName = "Genesis";
  LoadBookNames();
  ASSERT_EQ(Failures.size(), 1u);
  EXPECT_EQ(Books[1].DisplayName, "Genesis"); // names already set stay
}

} // namespace
