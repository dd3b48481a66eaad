// Language files: the built-in English file, the choice by language id, the
// book-name pattern sections and the accent-folding pairs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/lang/Languages.h"
#include "core/lang/QuotedValue.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "tests/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

using TFiles = std::vector<std::pair<std::string, std::string>>; // language name, file text

// Puts each text into dir as name.lng and returns the names without extension, in the order given.
// That order is what the tests hand on as the language list, so a case about which of two files
// wins depends on it and not on how the folder is listed.
std::vector<std::string> WriteLanguages(const TempDir& dir, const TFiles& files) {
  std::vector<std::string> names;
  for (const auto& [name, text] : files) {
    WriteFileBytes(dir.File(name + ".lng"), text);
    names.push_back(name);
  }
  return names;
}

// Text of n lines "# line k" followed by line.
std::string LineAt(int n, const std::string& line) {
  std::string text;
  // The loop stops at n - 1, which makes line itself the nth line of the text: LineAt(10, x) gives
  // nine filler lines and x as the tenth.
  for (int k = 1; k < n; ++k) text += "# line " + std::to_string(k) + "\r\n";
  return text + line + "\r\n";
}

// The fold function handed to BuildBookPatterns, which takes one that changes the string in place.
// The Greek test passes its own instead.
void AsciiUpper(std::string& s) { s = UpperCase(s); }

// Flattens a list to pairs of text and attached number, so that one comparison covers order,
// duplicates and book numbers together.
std::vector<std::pair<std::string, intptr_t>> Entries(const TStringList& list) {
  std::vector<std::pair<std::string, intptr_t>> v;
  for (int i = 0; i < list.Count(); ++i) v.emplace_back(list[i], list.ObjectInt(i));
  return v;
}

// Keeps the globals of the unit as they were.
class LanguagesGlobals : public ::testing::Test {
protected:
  // LoadBookNames writes Books and BookPatternList, and LoadFoldTable writes FoldTable. All three
  // are copied here, so a test may fill or clear them freely without a later test seeing it.
  void SetUp() override {
    FSavedFold = FoldTable;
    FSavedBooks = Books;
    FSavedPatterns.Assign(BookPatternList);
  }
  void TearDown() override {
    FoldTable = FSavedFold;
    Books = FSavedBooks;
    // A sorted list places added lines by its own ordering. With sorting off, the saved lines go
    // back in the order they were saved.
    BookPatternList.SetSorted(false);
    BookPatternList.Assign(FSavedPatterns);
  }

private:
  std::vector<langFoldRec> FSavedFold;
  decltype(Books) FSavedBooks;
  TStringList FSavedPatterns;
};

// The current language as a table of [Books] values; an absent key gives
// the caller's default, a key in Throwing raises as a missing core would.
struct TFakeLanguage {
  std::map<std::string, std::string> Values;
  // Left empty it equals no key that is looked up, so nothing is raised.
  std::string Throwing;
  // The reader captures this object by pointer, so the object has to outlive the source made from
  // it. Changes to Values or Throwing show at the next read. The tests make a fresh source for
  // each LoadBookNames call and use it up within that call.
  TLanguageSource Source(const TempDir& dir, std::vector<std::string> languages) const {
    return {[this](const std::string& section, const std::string& key, const std::string& defaultValue) {
              // A read from any other section through this callback fails the test. The search
              // patterns do not come this way: they are read from the .lng files in the folder
              // given beside it.
              EXPECT_EQ(section, "Books");
              if (key == Throwing) throw Exception("Core lang is not assigned.");
              auto it = Values.find(key);
              return it == Values.end() ? defaultValue : it->second;
            },
            dir.Path(), std::move(languages)};
  }
};

// Makes the three alias keys of one book, column 1 being the long name and column 3 the shortest.
// The tests assign the result to Values, which replaces the whole table, so rc_bk_def_alias has to
// be set after that assignment.
std::map<std::string, std::string> ThreeNames(int book, const std::string& longName, const std::string& shortName,
                                              const std::string& shortest) {
  std::string n = std::to_string(book);
  return {{"rc_bk_alias1_" + n, longName}, {"rc_bk_alias2_" + n, shortName}, {"rc_bk_alias3_" + n, shortest}};
}

// ---- the built-in English file ----

TEST(DefaultLanguageFile, IsWrittenByteForByteAndReplacesAnOldFile) {
  TempDir dir;
  std::string source = ReadFileBytes(testsupport::SourcePath("resources/english.lng"));
  // Stops here when the source file gave nothing, since an empty text would let the comparisons
  // below hold without proving anything.
  ASSERT_FALSE(source.empty());
  // The text built into the program and resources/english.lng have to agree to the byte. Editing
  // one of them alone fails here.
  EXPECT_EQ(DefaultLanguageText(), source);

  // A longer old file must not leave its tail behind.
  WriteFileBytes(dir.File("english.lng"), std::string(source.size() + 100, 'x'));
  // Without its trailing backslash the folder needs one added before the file name. If the two
  // were simply joined, the text would land in a file beside the folder and the x-filled one would
  // still be found here.
  WriteDefaultLanguageFile(ExcludeTrailingPathDelimiter(dir.Path()));
  EXPECT_EQ(ReadFileBytes(dir.File("english.lng")), source);
  WriteDefaultLanguageFile(dir.Path()); // a trailing backslash is no second one
  EXPECT_EQ(ReadFileBytes(dir.File("english.lng")), source);
}

TEST(DefaultLanguageFile, AFolderThatCannotBeWrittenRaises) {
  TempDir dir;
  // The subfolder was not created, and the writer does not make it. The failure reaches the caller
  // as an exception, so whoever calls this must be ready for one.
  EXPECT_THROW(WriteDefaultLanguageFile(dir.File("missing")), EFCreateError);
}

TEST(DefaultLanguageFile, DeclaresEnglishAndEveryBookAndMessage) {
  TempDir dir;
  WriteDefaultLanguageFile(dir.Path());
  std::vector<TLanguageId> ids = ScanLanguageIds(dir.Path(), {"english"});
  ASSERT_EQ(ids.size(), 1u);
  // 1033 is the Windows language id of US English, the same id the ChooseLanguage cases look for.
  // The scan has to find it in the written file itself.
  EXPECT_EQ(ids[0].LangId, 1033);

  TMemIniFile lng(dir.File("english.lng"));
  // TMemIniFile gives the raw text, so the quotes belong to the expected values here. Removing
  // them is the work of UnquoteValue.
  EXPECT_EQ(lng.ReadString("_main_", "name", ""), "'English (EN)'");
  EXPECT_EQ(lng.ReadString("Books", "rc_bk_def_alias", ""), "'1'");
  for (int n = 1; n <= 66; ++n)
    for (int column = 1; column <= 3; ++column) {
      std::string key = "rc_bk_alias" + std::to_string(column) + "_" + std::to_string(n);
      std::string value = lng.ReadString("Books", key, "");
      // Two quotes and at least one character make three, so an empty name written as '' has
      // length 2 and fails.
      EXPECT_GE(value.size(), 3u) << key;
      EXPECT_TRUE(value.front() == '\'' && value.back() == '\'') << key << "=" << value;
    }
  EXPECT_EQ(lng.ReadString("Books", "rc_bk_alias1_1", ""), "'Genesis'");
  EXPECT_EQ(lng.ReadString("Books", "rc_bk_alias2_1", ""), "'Gen'");
  EXPECT_EQ(lng.ReadString("Books", "rc_bk_alias3_1", ""), "'Gen'");
  EXPECT_EQ(lng.ReadString("Books", "rc_bk_alias1_9", ""), "'1 Samuel'");

  struct {
    const char* key;
    const char* text; // the literal as written, where the text is fixed
  } messages[] = {
      {"rc_app_message_title", nullptr},
      {"rc_msg_no_bible_found", nullptr},
      {"rc_msg_bible_files_path", nullptr},
      {"rc_splash_build_index", nullptr},
      {"rc_splash_init", nullptr},
      {"rc_splash_change_db", "'Updating personal notes file...'"},
      {"rc_btext_prev_chapter", "'Previous chapter'"},
      {"rc_btext_start_of_chapter", "'Beginning of chapter'"},
      {"rc_btext_next_chapter", "'Next chapter'"},
      {"rc_html_parallel_notes", "'Footnotes'"},
      {"rc_html_parallel_no_bible", nullptr},
      {"rc_hmsg_no_notes_on_verse", "'There are no notes for this verse.'"},
      {"rc_hmsg_notes_add", "'Add notes'"},
      {"rc_hmsg_format_text", "'Format as text'"},
      {"rc_hmsg_format_html", "'Format as html'"},
      {"rc_hmsg_format_auto", "'Auto detect'"},
      {"rc_msg_no_comments_on_subject", "'There are no note on this subject.'"},
      {"rc_msg_add_comments_on_subject", "'Add note'"},
      {"rc_html_verse_list_default", nullptr},
      {"rc_search_too_many_results", nullptr},
      {"rc_msg_generic_failRO", "'Program instance is read-only.'"},
      // Read-only comes as much from the file itself as from a second instance.
      {"rc_msg_readonly_body", "'Your personal notes file cannot be written: the file is read-only, or another instance "
                               "of the program is using it.'#13#10'You can read your notes here, but changes cannot be "
                               "saved.'"},
  };
  // Where no text is given, the key must be present and its value must open with a quote, while
  // the wording stays free. Where one is given, the raw literal has to match exactly, with its
  // quotes and its #13#10.
  for (const auto& m : messages) {
    std::string value = lng.ReadString("Messages", m.key, "");
    EXPECT_FALSE(value.empty()) << m.key;
    EXPECT_EQ(value.front(), '\'') << m.key;
    if (m.text) {
      EXPECT_EQ(value, m.text) << m.key;
    }
  }
  // The wording of this message may change, but the link with its command has to stay in it.
  EXPECT_NE(lng.ReadString("Messages", "rc_html_parallel_no_bible", "").find("<a href=cmd:parallelSelectBible>"),
            std::string::npos);
}

// A literal broken by an edit (a quote left open, text after the closing
// quote) reads as empty and the user sees "" or "..." in its place.
TEST(DefaultLanguageFile, EveryValueIsAWellFormedLiteral) {
  TMemIniFile lng(testsupport::SourcePath("resources/english.lng"));
  int values = 0;
  for (const char* section : {"_main_", "Messages", "Books"}) {
    TStringList keys;
    lng.ReadSection(section, keys);
    EXPECT_GT(keys.Count(), 0) << section;
    for (int i = 0; i < keys.Count(); ++i) {
      if (keys[i] == "langid") continue; // a plain number, read by the start-up scan
      EXPECT_FALSE(UnquoteValue(lng.ReadString(section, keys[i], "")).empty()) << section << " " << keys[i];
      ++values;
    }
  }
  // The floor is the sum of what the file must hold: the name in [_main_], the 22 messages of the
  // table above, three aliases for each of 66 books, and rc_bk_def_alias. That makes 1 + 22 + 198
  // + 1 = 222. Further keys may be added without touching it.
  EXPECT_GE(values, 1 + 22 + 3 * 66 + 1);
}

TEST(DefaultLanguageFile, PatternsNameEveryBookInEveryForm) {
  TempDir dir;
  WriteDefaultLanguageFile(dir.Path());
  TStringList patterns;
  // The result counts the lines that had to be skipped, so 0 means that each pattern line of the
  // built-in file is usable.
  EXPECT_EQ(BuildBookPatterns(ReadSearchPatternLines(dir.Path(), {"english"}), patterns, AsciiUpper), 0);
  // Tells whether a pattern stands in the list for this book. Duplicates are kept and one pattern
  // may belong to several books, so the search starts at the index Find gives and walks on through
  // the equal neighbours. Find needs the list sorted, which is how BuildBookPatterns leaves it.
  auto has = [&](const std::string& pattern, int book) {
    int i = 0;
    for (bool found = patterns.Find(pattern, i); found && i < patterns.Count() && patterns[i] == pattern; ++i)
      if (patterns.ObjectInt(i) == book) return true;
    return false;
  };
  // 67 places let the book number serve as the index, with place 0 left unused. BuildBookPatterns
  // lets through numbers from 1 to 66 only, which keeps the index below in range.
  std::vector<bool> named(67, false);
  for (int i = 0; i < patterns.Count(); ++i) named[static_cast<size_t>(patterns.ObjectInt(i))] = true;
  for (int book = 1; book <= 66; ++book) EXPECT_TRUE(named[static_cast<size_t>(book)]) << book;

  // Patterns are compared in their folded form, in upper case and without blanks between words. A
  // numbered book must be found with its number before the name, after it or on both sides, in
  // digits or Roman numerals: 1SAMUEL, SAMUEL1, 1SAMUEL1, ISAMUEL, SAMUELI and ISAMUELI all lead
  // to book 9.
  const std::pair<const char*, int> expected[] = {
      {"GENESIS", 1},    {"EXODUS", 2},      {"PSALMS", 19},    {"SONGOFSOLOMON", 22}, {"REVELATION", 66},
      {"1SAMUEL", 9},    {"SAMUEL1", 9},     {"1SAMUEL1", 9},   {"ISAMUEL", 9},        {"SAMUELI", 9},
      {"ISAMUELI", 9},   {"2KINGS", 12},     {"KINGSII", 12},   {"3JOHN", 64},         {"JOHNIII", 64},
      {"IIIJOHN", 64},   {"1CORINTHIANS", 46}, {"GEN", 1},      {"JN", 43},            {"MT", 40},
  };
  for (const auto& [pattern, book] : expected) EXPECT_TRUE(has(pattern, book)) << pattern;
}

// ---- choosing the language ----

TEST(ChooseLanguage, ByTheUsersLanguageId) {
  // The cases fix the scan rules. Only the first ten lines of a file count, the key must be in
  // lower case, blanks around key and number are allowed, and no section header is needed. A value
  // such as '1033' in quotes is no number, and the scan goes on to the next langid line. If no
  // file declares the wanted id, the answer is english, even when there is no such file.
  struct Case {
    const char* what;
    TFiles files;
    const char* expected;
  } cases[] = {
      {"no files", {}, "english"},
      {"first of two declaring the id wins",
       {{"beta", "[_main_]\r\nlangid=1033\r\n"}, {"alpha", "[_main_]\r\nlangid=1033\r\n"}}, "beta"},
      {"the other order", {{"alpha", "langid=1033\r\n"}, {"beta", "langid=1033\r\n"}}, "alpha"},
      {"another id only", {{"russian", "langid=1049\r\n"}}, "english"},
      {"the id on line 10", {{"tenth", LineAt(10, "langid=1033")}}, "tenth"},
      {"the id on line 11 is not seen", {{"eleventh", LineAt(11, "langid=1033")}}, "english"},
      {"blanks around the key", {{"spaced", "  langid \t=1033\r\n"}}, "spaced"},
      {"blanks before the number", {{"spaced", "langid=  1033\r\n"}}, "spaced"},
      {"the key in other letter case", {{"upper", "LangId=1033\r\n"}}, "english"},
      {"a value that is no number is passed over",
       {{"second", "langid='1033'\r\nlangid=x\r\nlangid=1033\r\n"}}, "second"},
      {"an LF-only file", {{"unix", "[_main_]\nname='U'\nlangid=1033\n"}}, "unix"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> names = WriteLanguages(dir, c.files);
    TIniFile config(dir.File("config.ini"));
    EXPECT_EQ(ChooseLanguage(config, dir.Path(), names, 1033), c.expected) << c.what;
    // The choice is stored as well as returned, and so is the english fallback. A later start then
    // finds a set language and takes it without choosing again.
    EXPECT_EQ(config.ReadString("general", "lang", ""), c.expected) << c.what;
  }
}

TEST(ChooseLanguage, AFileThatCannotBeReadDoesNotHideTheOthers) {
  TempDir dir;
  std::vector<std::string> names = WriteLanguages(dir, {{"greek", "langid=1032\r\n"}, {"polish", "langid=1045\r\n"}});
  // The missing file stands between the two real ones, ahead of the wanted polish. A scan that
  // gave up at the first unreadable file would end with english.
  names.insert(names.begin() + 1, "vanished");
  TIniFile config(dir.File("config.ini"));
  EXPECT_EQ(ChooseLanguage(config, dir.Path(), names, 1045), "polish");
  std::vector<TLanguageId> ids = ScanLanguageIds(dir.Path(), names);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].Name, "greek");
  EXPECT_EQ(ids[1].Name, "polish");
}

TEST(ChooseLanguage, ASetLanguageIsReturnedUnchanged) {
  TempDir dir;
  std::vector<std::string> names = WriteLanguages(dir, {{"spanish", "langid=1033\r\n"}});
  // The set name is in no list, while the spanish file declares the wanted id and would be picked
  // if a choice were made. Both show that a set language is neither checked nor replaced.
  WriteFileBytes(dir.File("config.ini"), "[general]\r\nlang=NoSuchLanguage\r\n");
  std::string before = ReadFileBytes(dir.File("config.ini"));
  TIniFile config(dir.File("config.ini"));
  EXPECT_EQ(ChooseLanguage(config, dir.Path(), names, 1033), "NoSuchLanguage");
  // Comparing the bytes proves that the settings file was not rewritten, not even with the same
  // value.
  EXPECT_EQ(ReadFileBytes(dir.File("config.ini")), before);
}

// ---- book-name patterns ----

TEST(SearchPatternLines, OnlyTheSectionOfEachFileInOrder) {
  TempDir dir;
  std::vector<std::string> names = WriteLanguages(
      dir, {{"one",
             "[_main_]\r\nlangid=1\r\nOutside|1\r\n"
             "[search.patterns]\r\nWrongCase|2\r\n"
             "  [Search.Patterns]  \r\n"
             "Genesis|1\r\n\r\n   Exodus|2  \r\n\tTabbed|3\r\n# note\r\n"
             "[Books]\r\nAfter|4\r\n[Search.Patterns]\r\nSecond|5\r\n"},
            {"two", "[Search.Patterns]\nMatthew|40\nMark|41"},
            {"none", "[Messages]\r\nrc_x='y'\r\n"}});
  // A name without a file adds no lines and raises nothing, and the files after it are still read.
  names.insert(names.begin() + 1, "vanished");
  // The header must match in letter case but may have blanks around it. Only the first such
  // section of a file counts, so Second|5 is missing. Lines are trimmed of blanks and tabs, and
  // empty ones are dropped. "# note" comes through because sorting out lines without a bar is left
  // to BuildBookPatterns. Mark|41 shows that the last line needs no line end.
  std::vector<std::string> expected = {"Genesis|1", "Exodus|2", "Tabbed|3", "# note", "Matthew|40", "Mark|41"};
  EXPECT_EQ(ReadSearchPatternLines(dir.Path(), names), expected);
}

TEST(BookPatterns, FoldedSortedAndBadLinesSkipped) {
  // Skipped counts only lines that have a bar but cannot be used. Comments and empty lines are
  // passed over without counting. For "Job|18|x" the number would be "18|x", which is none, so
  // that line counts as 1 and the plain "Job|18" after it is kept.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, intptr_t>> expected;
    int skipped;
  } cases[] = {
      {"sorted, duplicates kept",
       {"Exodus|2", "genesis|1", "Gen|1", "gen|1", "1Samuel|9"},
       {{"1SAMUEL", 9}, {"EXODUS", 2}, {"GEN", 1}, {"GEN", 1}, {"GENESIS", 1}},
       0},
      {"lines without a bar are no patterns", {"# comment", "", "Genesis|1"}, {{"GENESIS", 1}}, 0},
      {"the number is the text after the first bar", {"Job|18|x", "Job|18"}, {{"JOB", 18}}, 1},
      {"a book number that is no number", {"Genesis|1", "Broken|one", "Exodus|2"}, {{"EXODUS", 2}, {"GENESIS", 1}}, 1},
      {"book numbers outside 1..66", {"Nothing|0", "Beyond|67", "Minus|-1", "Revelation|66"}, {{"REVELATION", 66}}, 3},
      {"an empty pattern", {"|5", "Deuteronomy|5"}, {{"DEUTERONOMY", 5}}, 1},
  };
  for (const Case& c : cases) {
    TStringList patterns;
    // The old entry must be gone afterwards: building replaces the content of the list and does
    // not add to it.
    patterns.Add("OLD");
    EXPECT_EQ(BuildBookPatterns(c.lines, patterns, AsciiUpper), c.skipped) << c.what;
    EXPECT_EQ(Entries(patterns), c.expected) << c.what;
    // Lookups by Find rest on this flag, so it has to be set for each input, those with bad lines
    // included.
    EXPECT_TRUE(patterns.Sorted()) << c.what;
  }
}

TEST(BookPatterns, OneBadLineInAnotherLanguageCostsNothingElse) {
  TempDir dir;
  std::vector<std::string> names =
      WriteLanguages(dir, {{"english", "[Search.Patterns]\r\nGenesis|1\r\nExodus|2\r\n"},
                           {"broken", "[Search.Patterns]\r\nMatthieu|40\r\nLuc|quarante-deux\r\nJean|43\r\n"}});
  TStringList patterns;
  // The one skipped line is Luc with its number in words. Jean, which follows it in the same file,
  // must still arrive.
  EXPECT_EQ(BuildBookPatterns(ReadSearchPatternLines(dir.Path(), names), patterns, AsciiUpper), 1);
  std::vector<std::pair<std::string, intptr_t>> expected = {
      {"EXODUS", 2}, {"GENESIS", 1}, {"JEAN", 43}, {"MATTHIEU", 40}};
  EXPECT_EQ(Entries(patterns), expected);
}

TEST(BookPatterns, GreekNamesAreUpperCasedWithoutAccents) {
  // Wraps the Greek fold to the one-argument form BuildBookPatterns takes. The code page is given
  // outright, because the bytes below are text of 1253 whatever the system uses.
  auto greek = [](std::string& s) { GlobalUtils::FoldGreekUpper(s, 1253); };
  TStringList patterns;
  // In code page 1253: Γένεση, Έσδρα, Ιώβ, Ρούθ, ψαλμοί.
  EXPECT_EQ(BuildBookPatterns({"\xC3\xDD\xED\xE5\xF3\xE7|1", "\xB8\xF3\xE4\xF1\xE1|15", "\xC9\xFE\xE2|18",
                               "\xD1\xEF\xFD\xE8|8", "\xF8\xE1\xEB\xEC\xEF\xDF|19"},
                              patterns, greek),
            0);
  // ΓΕΝΕΣΗ, ΕΣΔΡΑ, ΙΩΒ, ΡΟΥΘ, ΨΑΛΜΟΙ; the order is the locale's, so compared as a set.
  std::map<std::string, intptr_t> expected = {{"\xC3\xC5\xCD\xC5\xD3\xC7", 1},
                                              {"\xC5\xD3\xC4\xD1\xC1", 15},
                                              {"\xC9\xD9\xC2", 18},
                                              {"\xD1\xCF\xD5\xC8", 8},
                                              {"\xD8\xC1\xCB\xCC\xCF\xC9", 19}};
  auto entries = Entries(patterns);
  // A map forgets order and would also merge equal patterns. The five names here differ, so none
  // can hide another.
  std::map<std::string, intptr_t> actual(entries.begin(), entries.end());
  EXPECT_EQ(actual, expected);
}

// ---- book names ----

TEST_F(LanguagesGlobals, DisplayNamesFollowTheDefaultAliasColumn) {
  // Only 1, 2 and 3 name a column, and a blank before the digit is accepted. Anything else,
  // including 0, 4, letters, empty text and a missing key, falls back to column 1, the long name.
  struct Case {
    const char* value; // nullptr: no such key
    const char* expected;
  } cases[] = {{"1", "Genesis"}, {"2", "Gen."}, {"3", "Gn"}, {"0", "Genesis"}, {"4", "Genesis"},
               {"x", "Genesis"}, {"", "Genesis"}, {" 3", "Gn"}, {nullptr, "Genesis"}};
  for (const Case& c : cases) {
    TempDir dir;
    InitBookNames();
    TFakeLanguage lang;
    lang.Values = ThreeNames(1, "Genesis", "Gen.", "Gn");
    if (c.value) lang.Values["rc_bk_def_alias"] = c.value;
    std::vector<std::string> failures;
    LoadBookNames(lang.Source(dir, {}), [&](const std::string& m) { failures.push_back(m); });
    EXPECT_EQ(Books[1].DisplayName, c.expected) << (c.value ? c.value : "(none)");
    EXPECT_EQ(Books[1].Names[1].Name, "Genesis");
    EXPECT_EQ(Books[1].Names[2].Name, "Gen.");
    EXPECT_EQ(Books[1].Names[3].Name, "Gn");
    // The column number is used directly as the index, so aliases stand at 1 to 3 and place 0
    // stays empty.
    EXPECT_EQ(Books[1].Names[0].Name, "");
    EXPECT_EQ(Books[2].DisplayName, ""); // no keys: empty names, no complaint
    EXPECT_TRUE(failures.empty());
  }
}

TEST_F(LanguagesGlobals, BookNamesAndThePatternsOfEveryLanguage) {
  TempDir dir;
  std::vector<std::string> names = WriteLanguages(dir, {{"english", "[Search.Patterns]\r\nGenesis|1\r\n"},
                                                        {"latin", "[Search.Patterns]\r\nliber exodus|2\r\n"}});
  FreeBookNames(); // the alias columns are made when missing
  TFakeLanguage lang;
  lang.Values = ThreeNames(66, "Revelation", "Rev", "Rv");
  // The report function may be left out, as here, where no step fails.
  LoadBookNames(lang.Source(dir, names), nullptr);
  EXPECT_EQ(Books[66].DisplayName, "Revelation");
  // Book 1 has no keys in this language and still gets its columns: the unused place 0 and the
  // three aliases.
  ASSERT_EQ(Books[1].Names.size(), 4u);
  // Patterns of both files end in one list, folded by the loader itself. The blank inside "liber
  // exodus" is kept.
  std::vector<std::pair<std::string, intptr_t>> expected = {{"GENESIS", 1}, {"LIBER EXODUS", 2}};
  EXPECT_EQ(Entries(BookPatternList), expected);
  EXPECT_TRUE(BookPatternList.Sorted());
}

TEST_F(LanguagesGlobals, ABadPatternLineIsReportedAndLeavesTheBookNamesAndOtherPatternsAlone) {
  TempDir dir;
  std::vector<std::string> names =
      WriteLanguages(dir, {{"english", "[Search.Patterns]\r\nGenesis|1\r\n"},
                           {"french", "[Search.Patterns]\r\nGen\xE8se|un\r\nExode|2\r\n"}});
  InitBookNames();
  TFakeLanguage lang;
  lang.Values = ThreeNames(1, "Genesis", "Gen", "Gn");
  lang.Values["rc_bk_def_alias"] = "3";
  std::vector<std::string> failures;
  LoadBookNames(lang.Source(dir, names), [&](const std::string& m) { failures.push_back(m); });
  // The loader reports the line without a number through the callback and does not raise. Exode
  // from the same file and Genesis from the other are still in the list below.
  EXPECT_EQ(failures.size(), 1u) << "the damaged file is reported";
  EXPECT_EQ(Books[1].DisplayName, "Gn");
  std::vector<std::pair<std::string, intptr_t>> expected = {{"EXODE", 2}, {"GENESIS", 1}};
  EXPECT_EQ(Entries(BookPatternList), expected);
}

TEST_F(LanguagesGlobals, AFailingStepIsReportedOnceAndTheOthersStillRun) {
  TempDir dir;
  std::vector<std::string> names = WriteLanguages(dir, {{"english", "[Search.Patterns]\r\nGenesis|1\r\n"}});
  InitBookNames();
  TFakeLanguage lang;
  lang.Values = ThreeNames(1, "Genesis", "Gen", "Gn");
  lang.Values["rc_bk_def_alias"] = "2";
  // Book 1 has been read by the time this key is asked for, so the failure falls between a book
  // with names and one without.
  lang.Throwing = "rc_bk_alias1_2"; // the reader breaks down at book 2
  std::vector<std::string> failures;
  LoadBookNames(lang.Source(dir, names), [&](const std::string& m) { failures.push_back(m); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "Core lang is not assigned.");
  // The column setting is read although reading the names broke off: column 2 gives "Gen", not the
  // long name. The pattern count below shows that the third step ran as well.
  EXPECT_EQ(Books[1].DisplayName, "Gen"); // names already read stay and are shown
  EXPECT_EQ(Books[2].DisplayName, "");
  EXPECT_EQ(BookPatternList.Count(), 1);

  // A reader that fails on the column key too: long names.
  lang.Throwing = "rc_bk_def_alias";
  failures.clear();
  LoadBookNames(lang.Source(dir, names), [&](const std::string& m) { failures.push_back(m); });
  EXPECT_EQ(failures.size(), 1u);
  // The fallback overwrites the "Gen" left by the first run, so a failed column read does not keep
  // an earlier choice.
  EXPECT_EQ(Books[1].DisplayName, "Genesis");
}

// ---- accent folding ----

const char* const kLangGreekFrom = "\xDC\xDD\xFC\xFD\xFB\xDF\xFA\xC0\xFE\xDE\xF2\xF3\xD3";
// Folding goes by position: byte k of the first string becomes byte k here, so both need the same
// length, 13 bytes. Several bytes may share one target, as \xFD and \xFB both become \xF5.
const char* const kLangGreekTo = "\xE1\xE5\xEF\xF5\xF5\xE9\xE9\xE9\xF9\xE7\xF3\xF3\xF3";

TEST_F(LanguagesGlobals, FoldTableFromTheSettings) {
  // A pair needs both its .from and its .to, of equal length, and their order in the file does not
  // matter. Other keys, such as de.extra or one without a dot, are ignored. With abc against xy
  // the lengths are 3 and 2, so the pair is dropped and the Greek one stands in.
  struct Case {
    const char* what;
    const char* section;
    std::vector<std::vector<std::string>> expected; // id, from, to
  } cases[] = {
      {"no section gives the Greek pair", "", {{"el", kLangGreekFrom, kLangGreekTo}}},
      {"one pair", "el.from=abc\r\nel.to=xyz\r\n", {{"el", "abc", "xyz"}}},
      {"lengths differ: the Greek pair", "el.from=abc\r\nel.to=xy\r\n", {{"el", kLangGreekFrom, kLangGreekTo}}},
      {"sorted by key, each id once",
       "ru.to=12\r\nru.from=ab\r\nde.from=\xE4\xF6\r\nde.to=ao\r\nde.extra=1\r\n",
       {{"de", "\xE4\xF6", "ao"}, {"ru", "ab", "12"}}},
      {"half pairs and keys without a dot are passed over",
       "xx.from=a\r\nyy.to=b\r\nplain=c\r\nfr.from=\xE9\r\nfr.to=e\r\n",
       {{"fr", "\xE9", "e"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The section header is written for each case, so the first one has a header with no keys
    // under it. A settings file without the header at all is tried at the end of the
    // ModuleFoldPairFitsTheModulesCodePage test.
    WriteFileBytes(dir.File("config.ini"), std::string("[general]\r\nlang=english\r\n[langs.search.equiv]\r\n") + c.section);
    TIniFile config(dir.File("config.ini"));
    FoldTable.clear();
    LoadFoldTable(config);
    std::vector<std::vector<std::string>> actual;
    for (const langFoldRec& rec : FoldTable) actual.push_back({rec.Lang, rec.From, rec.To});
    EXPECT_EQ(actual, c.expected) << c.what;
  }
}

TEST_F(LanguagesGlobals, FoldCharsByLanguageWithoutRegardToCase) {
  FoldTable = {{"de", "\xE4", "a"}, {"el", "\xDC", "\xE1"}};
  // An id that is not in the table, or an empty one, gives the built-in Greek pair, even though
  // the table has an el entry of its own with other bytes.
  struct {
    const char* lang;
    const char* from;
    const char* to;
  } cases[] = {{"de", "\xE4", "a"}, {"DE", "\xE4", "a"}, {"El", "\xDC", "\xE1"}, {"ru", kLangGreekFrom, kLangGreekTo},
               {"", kLangGreekFrom, kLangGreekTo}};
  for (const auto& c : cases) {
    std::string from, to;
    GetFoldChars(c.lang, from, to);
    EXPECT_EQ(from, c.from) << c.lang;
    EXPECT_EQ(to, c.to) << c.lang;
  }
}

TEST_F(LanguagesGlobals, ModuleFoldPairFitsTheModulesCodePage) {
  // The built-in Greek pair is bytes of code page 1253: in a code page 1252
  // Spanish module it would fold "\xFA" (u acute, the byte of upsilon with
  // tonos) into another letter, so that "jes\xE9s" found "Jes\xFAs".
  struct Case {
    const char* what;
    // The true at the end of an entry marks the built-in pair, and entries from the settings leave
    // it out. A marked pair is used only for code page 1253, while one from the settings serves
    // its own language in any code page. Code page 0 means the system's, so that case expects a
    // system that does not use 1253.
    std::vector<langFoldRec> table;
    const char* lang;
    unsigned codePage;
    const char* from;
    const char* to;
  } cases[] = {
      {"Greek module, built-in pair", {{"el", kLangGreekFrom, kLangGreekTo, true}}, "el", 1253, kLangGreekFrom, kLangGreekTo},
      {"Spanish module in 1252 has no pair", {{"el", kLangGreekFrom, kLangGreekTo, true}}, "es", 1252, "", ""},
      {"Greek language in another code page", {{"el", kLangGreekFrom, kLangGreekTo, true}}, "el", 1252, "", ""},
      {"system code page (1252 here)", {{"el", kLangGreekFrom, kLangGreekTo, true}}, "el", 0, "", ""},
      {"any language in 1253 without a pair", {{"de", "\xE4", "a"}}, "en", 1253, kLangGreekFrom, kLangGreekTo},
      {"config pair as written, any code page", {{"es", "\xE1\xFA", "au"}}, "ES", 1252, "\xE1\xFA", "au"},
      {"config pair for Greek replaces the built-in", {{"el", "\xDC", "\xE1"}}, "el", 1253, "\xDC", "\xE1"},
      {"config pair of another language", {{"de", "\xE4", "a"}}, "es", 1252, "", ""},
  };
  for (const Case& c : cases) {
    FoldTable = c.table;
    // Filled beforehand, so that having no pair must show as two empty strings. Outputs left
    // untouched would still read x and y.
    std::string from = "x", to = "y";
    GetModuleFoldChars(c.lang, c.codePage, from, to);
    EXPECT_EQ(from, c.from) << c.what;
    EXPECT_EQ(to, c.to) << c.what;
  }
  // What LoadFoldTable builds without a section is the built-in pair.
  TempDir dir;
  WriteFileBytes(dir.File("config.ini"), "[general]\r\nlang=english\r\n");
  TIniFile config(dir.File("config.ini"));
  LoadFoldTable(config);
  std::string from, to;
  // Through the loaded table the Spanish module gets nothing, and the Greek one below gets the
  // pair.
  GetModuleFoldChars("es", 1252, from, to);
  EXPECT_EQ("", from);
  GetModuleFoldChars("el", 1253, from, to);
  EXPECT_EQ(kLangGreekFrom, from);
}

} // namespace
