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

// Without a language file (none read yet, or one that cannot be written
// or read) a message is the built-in English one, so that a box about a
// file the program cannot make still has words; a key no language has is
// "...".
TEST_F(GlobalsTest, LangMessageFromTheLanguageFile) {
  EXPECT_EQ(LangMessage("rc_app_message_title"), "Lexaro"); // no language yet
  InitGlobals(FProgram.Path());
  EXPECT_EQ(LangMessage("rc_app_message_title"), "Lexaro");
  EXPECT_EQ(LangMessage("rc_no_such_key"), "...");
  EXPECT_EQ(LangMessage(""), "...");
  FinalizeGlobals();
  EXPECT_EQ(LangMessage("rc_app_message_title"), "Lexaro");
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

TEST_F(GlobalsTest, SettingsOutOfTheirRangeAreHeldAndWrittenBackSo) {
  // Each value as a hand edit or a damaged file leaves it: what the program
  // takes, and the file saying the same afterwards. A sound or missing value
  // is left as it is.
  const std::string longName(5000, 'A');
  WriteConfig("[general]\r\nnotes.font.size=2147483647\r\nfont.size=-100000\r\ntip.font.size=12\r\n"
              "notes.font.name=" + longName + "\r\nfont.name=Arial\r\ntip.font.name=\r\n"
              "dbv.tlb.backcolor.luma=abc\r\n[clipview]\r\nfont.name=Ta\x01ho\r\nfont.size=7\r\n");
  InitGlobals(FProgram.Path());
  const struct {
    const TIntSetting& Setting;
    int Held;
    const char* Written; // nullptr: no key in the file
  } numbers[] = {
      {Settings::NotesFontSize, 24, "24"},           {Settings::TextFontSize, 6, "6"},
      {Settings::TipFontSize, 12, "12"},             {Settings::ClipFontSize, 7, "7"},
      {Settings::TabBarLuminance, 220, "220"},       {Settings::ClipSeconds, 20, nullptr},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.Setting.Key);
    EXPECT_EQ(n.Held, ConfigReadSetting(n.Setting));
    TMemIniFile file(FProgram.File("config.ini"));
    EXPECT_EQ(n.Written ? n.Written : "(none)", file.ReadString(n.Setting.Section, n.Setting.Key, "(none)"));
  }
  const struct {
    const char* Section;
    const char* Key;
    const char* Held;
    const char* Written;
  } names[] = {
      {"general", "notes.font.name", "tahoma", "tahoma"}, // longer than any face name
      {"general", "font.name", "Arial", "Arial"},
      {"general", "tip.font.name", "tahoma", "tahoma"},   // empty
      {"clipview", "font.name", "tahoma", "tahoma"},      // a control character
      {"general", "missing.font", "tahoma", "(none)"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.Key);
    EXPECT_EQ(n.Held, ConfigReadFontName(n.Key, n.Section, "tahoma"));
    TMemIniFile file(FProgram.File("config.ini"));
    EXPECT_EQ(n.Written, file.ReadString(n.Section, n.Key, "(none)"));
  }
  // Another file (a layout) is only read.
  const std::string layout = FProgram.File("layout.ini");
  testsupport::WriteFileBytes(layout, "[general]\r\nnotes.font.size=99\r\n");
  TIniFile other(layout);
  EXPECT_EQ(24, ReadIntSetting(other, Settings::NotesFontSize));
  EXPECT_EQ("[general]\r\nnotes.font.size=99\r\n", testsupport::ReadFileBytes(layout));
}

TEST_F(GlobalsTest, ASettingsFileCutInsideItsLastLineLosesThatPartOfALine) {
  // The file as a full disk or a crash while it was written leaves it: the
  // part of a line after the last line end is dropped when it is no whole
  // line; everything else stays byte for byte.
  const std::string sound = "[general]\r\nlang=english\r\n[tlbx.dckPnlSearch]\r\nDockRow=1\r\n";
  const std::string wide = std::string("\xFF\xFE", 2) + [] {
    std::string text;
    for (char c : std::string("[general]\r\nlang=english\r\n[tlbx.d")) text += std::string{c, '\0'};
    return text;
  }();
  const struct {
    const char* What;
    std::string Bytes;
    std::string After;
  } cases[] = {
      {"cut inside a section's name", sound + "[tlbx.d", sound},
      {"cut inside a section's name, blanks after it", sound + "[tlbx.d  ", sound},
      {"cut inside a key", sound + "DockRo", sound},
      // Nothing left: the start writes the language it chose into a new file.
      {"cut inside the first section's name", "[gen", "[general]\r\nlang=english\r\n"},
      {"a whole section without its line end", sound + "[bible:kjv]", sound + "[bible:kjv]"},
      {"a whole key without its line end", sound + "DockCol=2", sound + "DockCol=2"},
      {"a comment without its line end", sound + "; mine", sound + "; mine"},
      {"every line ended", sound, sound},
      {"zeros after the last line", sound + std::string(40, '\0'), sound + std::string(40, '\0')},
      {"UTF-16 text", wide, wide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteConfig(c.Bytes);
    InitGlobals(FProgram.Path());
    EXPECT_EQ(c.After, testsupport::ReadFileBytes(FProgram.File("config.ini")));
    FinalizeGlobals();
  }
}

TEST_F(GlobalsTest, AnEnglishFileThatGivesNoBooksIsWrittenAgain) {
  // The English file is the program's own: emptied, cut or zero-filled it
  // would leave every book without a name for good.
  const std::string english = testsupport::ReadFileBytes(testsupport::SourcePath("resources/english.lng"));
  const size_t books = english.find("[Books]"), patterns = english.find("[Search.Patterns]");
  ASSERT_NE(books, std::string::npos);
  ASSERT_NE(patterns, std::string::npos);
  const struct {
    const char* What;
    std::string Bytes;
    bool Written;
  } cases[] = {
      {"empty", "", true},
      {"zero-filled", std::string(english.size(), '\0'), true},
      {"cut before the books", english.substr(0, books - 10), true},
      {"cut inside the books", english.substr(0, english.find("rc_bk_alias1_40")), true},
      {"cut before the patterns", english.substr(0, patterns), true},
      {"cut inside the patterns", english.substr(0, english.find("|40\n")), true},
      {"a book name changed by the reader", std::string(english).replace(english.find("'Genesis'"), 9, "'Genese'"), false},
      {"the last pattern lines missing", english.substr(0, english.rfind("Apoc|66")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    testsupport::WriteFileBytes(FProgram.File("english.lng"), c.Bytes);
    testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\nlang=english\r\n");
    InitGlobals(FProgram.Path());
    EXPECT_EQ(c.Written ? english : c.Bytes, testsupport::ReadFileBytes(FProgram.File("english.lng")));
    EXPECT_EQ(Books[40].DisplayName, "Matthew");
    EXPECT_EQ(Books[66].DisplayName, "Revelation");
    FinalizeGlobals();
    // The next start reads the language folder afresh, as a new process would.
    core::lang::FinalizeUnit();
    core::lang::EnsureCoreLang();
  }
  // Another language's file has no copy to come from: it is left as it is.
  testsupport::WriteFileBytes(FProgram.File("other.lng"), "[_main_]\r\nname='Other'\r\n");
  testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\nlang=other\r\n");
  InitGlobals(FProgram.Path());
  EXPECT_EQ("[_main_]\r\nname='Other'\r\n", testsupport::ReadFileBytes(FProgram.File("other.lng")));
}

} // namespace
