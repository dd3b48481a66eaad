// Engine start-up: the settings file in the program folder, its readers with
// their defaults, the debug-mode warning, message texts without a language,
// and shutdown.
#include <gtest/gtest.h>

#include <vector>

#include "core/lang/CoreLang.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Process.h"
#include "tests/TestSupport.h"

namespace {

class GlobalsTest : public ::testing::Test {
protected:
  void SetUp() override {
    core::lang::EnsureCoreLang();
    FSavedBooks = Books;
    FPreviousSink = SetDebugWarningSink([this](const std::string& text) { FWarnings.push_back(text); });
  }
  void TearDown() override {
    FinalizeGlobals();
    // The localisation core outlives the globals and holds the language file
    // open; free it while the program folder still exists.
    core::lang::FinalizeUnit();
    SetDebugWarningSink(FPreviousSink);
    Books = FSavedBooks;
  }
  void WriteConfig(const std::string& text) { testsupport::WriteFileBytes(FProgram.File("config.ini"), text); }

  testsupport::TempDir FProgram;
  std::vector<std::string> FWarnings;
  TGlobalsMessageSink FPreviousSink;
  decltype(Books) FSavedBooks;
};

TEST_F(GlobalsTest, ReadersWithDefaults) {
  WriteConfig("[general]\r\nname=Lexaro\r\nnum=42\r\nneg=-3\r\nhex=$10\r\nbad=12abc\r\nempty=\r\n"
              "flag0=0\r\nflag1=1\r\nflag7=-7\r\nflagtext=yes\r\n[other]\r\nname=Other\r\nnum=7\r\n");
  InitGlobals(FProgram.Path());

  struct StringCase { const char* key; const char* section; const char* def; const char* value; };
  const StringCase strings[] = {
      {"name", "", "d", "Lexaro"},        {"name", "general", "d", "Lexaro"}, {"NAME", "", "d", "Lexaro"},
      {"name", "other", "d", "Other"},    {"missing", "", "d", "d"},          {"name", "nosuch", "d", "d"},
      {"empty", "", "d", ""},
  };
  for (const StringCase& c : strings)
    EXPECT_EQ(ConfigReadString(c.key, c.section, c.def), c.value) << c.key << " [" << c.section << "]";

  struct IntCase { const char* key; const char* section; int def, value; };
  const IntCase integers[] = {
      {"num", "", 5, 42}, {"num", "other", 5, 7}, {"neg", "", 5, -3}, {"hex", "", 5, 16},
      {"bad", "", 5, 5},  {"name", "", 5, 5},     {"x", "", 5, 5},    {"empty", "", 5, 5},
  };
  for (const IntCase& c : integers)
    EXPECT_EQ(ConfigReadInteger(c.key, c.section, c.def), c.value) << c.key << " [" << c.section << "]";

  struct BoolCase { const char* key; bool def, value; };
  const BoolCase booleans[] = {
      {"flag0", true, false}, {"flag1", false, true},   {"flag7", false, true}, {"num", false, true},
      {"flagtext", true, true}, {"flagtext", false, false}, {"missing", true, true}, {"empty", true, true},
  };
  for (const BoolCase& c : booleans) EXPECT_EQ(ConfigReadBool(c.key, "", c.def), c.value) << c.key << " " << c.def;
}

TEST_F(GlobalsTest, ReadersGiveDefaultsWithoutSettings) {
  EXPECT_EQ(ConfigIni(), nullptr);
  EXPECT_EQ(ConfigReadString("lang", "", "english"), "english");
  EXPECT_EQ(ConfigReadInteger("x", "", 5), 5);
  EXPECT_TRUE(ConfigReadBool("debug", "", true));
}

TEST_F(GlobalsTest, StartsWithoutConfigFile) {
  InitGlobals(FProgram.Path());
  EXPECT_FALSE(DebugMode);
  EXPECT_TRUE(FWarnings.empty());
  ASSERT_NE(ConfigIni(), nullptr);
  // The language choice is the first write: it creates the file in the
  // program folder, and the built-in English file is written beside it.
  EXPECT_TRUE(FileExists(FProgram.File("config.ini")));
  EXPECT_EQ(ConfigReadString("lang", "", "none"), "english");
  EXPECT_TRUE(FileExists(FProgram.File("english.lng")));
}

TEST_F(GlobalsTest, DebugModeWarnsOnce) {
  struct Case { const char* value; bool debug; };
  const Case cases[] = {{"1", true}, {"2", true}, {"0", false}, {"yes", false}, {"", false}};
  for (const Case& c : cases) {
    WriteConfig(std::string("[general]\r\ndebug=") + c.value + "\r\n");
    FWarnings.clear();
    InitGlobals(FProgram.Path());
    EXPECT_EQ(DebugMode, c.debug) << c.value;
    if (c.debug) {
      ASSERT_EQ(FWarnings.size(), 1u) << c.value;
      EXPECT_EQ(FWarnings[0],
                "Running in debug mode. Speed is extremely slow. Debug info is \r\nwritten in debug.log");
    } else {
      EXPECT_TRUE(FWarnings.empty()) << c.value;
    }
    FinalizeGlobals();
  }
}

TEST_F(GlobalsTest, SettingsLiveInTheProgramFolderWhateverTheCurrentFolder) {
  WriteConfig("[general]\r\nwhere=program\r\n");
  testsupport::TempDir elsewhere;
  testsupport::WriteFileBytes(elsewhere.File("config.ini"), "[general]\r\nwhere=current\r\n");
  std::string saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(elsewhere.Path()));

  InitGlobals(ExcludeTrailingPathDelimiter(FProgram.Path()));
  std::string where = ConfigReadString("where", "", "none");
  std::string exeDir = ExeDir();
  std::string fileName = ConfigIni()->FileName();
  FinalizeGlobals();

  // Without a folder given, the program file's own folder is used.
  InitGlobals();
  std::string defaultFile = ConfigIni()->FileName();
  std::string defaultDir = ExeDir();
  FinalizeGlobals();
  SetCurrentDir(saved);

  EXPECT_EQ(where, "program");
  EXPECT_EQ(exeDir, FProgram.Path());
  EXPECT_EQ(fileName, FProgram.Path() + "config.ini");
  EXPECT_EQ(defaultDir, ExtractFilePath(ExeName()));
  EXPECT_EQ(defaultDir.back(), '\\');
  EXPECT_EQ(defaultFile, defaultDir + "config.ini");
  EXPECT_EQ(ExeDir(), ExtractFilePath(ExeName())); // after shutdown too
}

TEST_F(GlobalsTest, LangMessageFromTheLanguageFile) {
  EXPECT_EQ(LangMessage("rc_app_message_title"), "..."); // no language yet
  InitGlobals(FProgram.Path());
  EXPECT_EQ(LangMessage("rc_app_message_title"), "Lexaro");
  EXPECT_EQ(LangMessage("rc_no_such_key"), "...");
  EXPECT_EQ(LangMessage(""), "...");
  FinalizeGlobals();
  EXPECT_EQ(LangMessage("rc_app_message_title"), "...");
}

TEST_F(GlobalsTest, StartUpPreparesBookNamesAndShutdownFreesThem) {
  InitGlobals(FProgram.Path());
  EXPECT_EQ(SystemCharset, 0); // code page 1252
  for (const TBookInfo& book : Books) {
    ASSERT_EQ(book.Names.size(), 4u);
    EXPECT_FALSE(book.DisplayName.empty());
  }
  EXPECT_EQ(Books[1].DisplayName, "Genesis");
  EXPECT_EQ(GlobalUtils::FormatVerseRef(1, 1, 0), "Genesis 1:1");
  FinalizeGlobals();
  EXPECT_EQ(ConfigIni(), nullptr);
  for (const TBookInfo& book : Books) EXPECT_TRUE(book.Names.empty());
  EXPECT_EQ(Books[19].ChapterCount, 150);
}

} // namespace
