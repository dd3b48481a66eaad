// Names the user gives subjects, categories, verse lists and layouts: every
// script kept, and files whose names were kept in the system code page read
// as before.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/notes/Edb.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"
#include "tests/ScriptSamples.h"
#include "tests/core/notes/NotesStoreTesting.h"

using notestest::NotesStoreTest;

namespace {

const std::string Set = "default";
// A name of the length the reader types, in each script.
const std::wstring Greek = scriptsamples::John1v1.substr(0, 40);
const std::wstring Hebrew = scriptsamples::Genesis1v1.substr(0, 40);

std::vector<std::wstring> Subjects(char type) {
  std::vector<std::wstring> titles;
  TDbIO::ListSubjects(&titles, nullptr, type, Set);
  return titles;
}

std::vector<std::wstring> Categories(int parent) {
  std::vector<std::wstring> titles;
  TNumberVector32 ids;
  TDbIO::ListCategoryChildren(parent, &titles, ids, nullptr, nullptr, Set);
  return titles;
}

std::vector<std::pair<std::wstring, int32_t>> Lists() {
  std::vector<std::pair<std::wstring, int32_t>> lists;
  TDbIO::ListVerseLists(lists, Set);
  return lists;
}

std::vector<std::wstring> LayoutTitles() {
  TStringList names;
  std::vector<std::wstring> titles;
  TDbIO::ListUserLayouts(names, titles);
  return titles;
}

class TitlesTest : public NotesStoreTest {};

TEST_F(TitlesTest, GreekAndHebrewNamesSurviveSaveAndReopen) {
  const int greek = TDbIO::AddSubject(Greek, 0, 0, 'G', Set);
  const int hebrew = TDbIO::AddSubject(L"x", 0, 0, 'G', Set);
  TDbIO::RenameSubject(hebrew, Hebrew, Set);
  const int top = TDbIO::AddCategory(0, Hebrew, greek, Set);
  const int child = TDbIO::AddCategory(top, L"y", 0, Set);
  TDbIO::RenameCategory(child, Greek, Set);
  TObjectList rows;
  const int list = TDbIO::SaveVerseList(-1, Greek, 1, "", rows, Set);
  const int other = TDbIO::SaveVerseList(-1, L"z", 1, "", rows, Set);
  TDbIO::RenameVerseList(other, Hebrew, Set);

  Reopen();
  // Title order is the order of the UTF-16 units: Hebrew (U+05xx) before
  // Greek Extended (U+1Fxx).
  EXPECT_EQ(Subjects('G'), std::vector<std::wstring>({Hebrew, Greek}));
  std::wstring title;
  TDbIO::GetSubjectTitle(hebrew, Set, title);
  EXPECT_EQ(title, Hebrew);
  EXPECT_EQ(Categories(0), std::vector<std::wstring>({Hebrew}));
  EXPECT_EQ(Categories(top), std::vector<std::wstring>({Greek}));
  TDbIO::GetCategoryTitle(child, Set, title);
  EXPECT_EQ(title, Greek);
  EXPECT_EQ(Lists(), (std::vector<std::pair<std::wstring, int32_t>>{{Hebrew, other}, {Greek, list}}));
  // Found by the whole name: one that differs only in a Greek letter, which
  // the system code page would make the same "?", is another list.
  EXPECT_EQ(TDbIO::VerseListIdByTitle(Hebrew, Set), other);
  std::wstring near = Greek;
  near[0] = L'\u1F19';
  EXPECT_EQ(TDbIO::VerseListIdByTitle(near, Set), 0);
  TDbIO::DeleteVerseList(near, Set);
  EXPECT_EQ(Lists().size(), 2u);
  TDbIO::DeleteVerseList(Greek, Set);
  EXPECT_EQ(Lists(), (std::vector<std::pair<std::wstring, int32_t>>{{Hebrew, other}}));
}

TEST_F(TitlesTest, LayoutTitlesKeepEveryScriptAndTheirFullLength) {
  // The longest title the menu's edit takes, in letters of three UTF-8 bytes.
  const std::wstring longest(80, L'\u2013');
  TDbIO::SetConfigEntry("__userlayout__1", Greek, "[general]\r\n");
  TDbIO::SetConfigEntry("__userlayout__2", L"x", "[general]\r\n");
  TDbIO::SetConfigValue("__userlayout__2", Hebrew);
  TDbIO::SetConfigEntry("__userlayout__3", longest, "[general]\r\n");
  Reopen();
  EXPECT_EQ(LayoutTitles(), (std::vector<std::wstring>{Greek, Hebrew, longest}));
  std::wstring title;
  TDbIO::GetConfigValue("__userlayout__2", title);
  EXPECT_EQ(title, Hebrew);
  std::string text;
  TDbIO::GetConfigText("__userlayout__1", text);
  EXPECT_EQ(text, "[general]\r\n");
}

// A list saved by a program stopped half way is finished at the next open
// with its name whole.
TEST_F(TitlesTest, AnInterruptedListSaveKeepsItsName) {
  TObjectList rows;
  TDbIO::SaveVerseList(-1, L"first", 1, "", rows, Set);
  // The record as the save writes it before touching the rows.
  std::string utf8 = WideToUtf8(Hebrew);
  std::string record = "7:default2:-1" + std::to_string(utf8.size()) + ":" + utf8 + "1:10:0:1:0";
  TDbIO::SetConfigEntry("~pending.vu.default.new1", L"", record);
  Reopen();
  EXPECT_EQ(Lists().size(), 2u);
  EXPECT_GT(TDbIO::VerseListIdByTitle(Hebrew, Set), 0);
}

// A file written before names were kept whole: its titles are bytes of the
// system code page (1252 here), and they come back as the characters they
// were, whether the file is opened for writing (and widened) or only read.
class OldTitlesTest : public NotesStoreTest {
protected:
  void WriteOldStore() {
    TDbIO::FreeDatabase();
    std::remove(DatabaseFile().c_str());
    TDbDatabase db;
    db.SetDatabaseFileName(DatabaseFile());
    db.CreateDatabase();
    db.Connect();
    for (const TEdbTableSchema& schema : EdbSchema()) {
      TDbTable t(db);
      t.TableName = schema.Name;
      t.AutoIndexes = false;
      t.FieldDefs = schema.Fields;
      const char* const titleField = schema.Name == "config" ? "value" : "title";
      const int title = t.FieldDefs.IndexOf(titleField);
      if (title >= 0) t.FieldDefs[title].DataType = ftString;
      t.IndexDefs = schema.Indexes;
      t.CreateTable();
      t.Open();
      auto add = [&](const char* name, int extra) {
        t.Insert();
        t.FieldByName("title").SetAsString(name);
        if (schema.Name == "sub_default") t.FieldByName("type").SetAsString("G");
        if (schema.Name == "cat_default") {
          t.FieldByName("sid").SetAsInteger(extra);
          t.FieldByName("pid").SetAsInteger(0);
        }
        t.Post();
      };
      if (schema.Name == "sub_default" || schema.Name == "cat_default" || schema.Name == "vl_default") {
        add("caf\xE9", 1);
        add("\xFC" "ber", 2);
      } else if (schema.Name == "config") {
        t.Insert();
        t.FieldByName("name").SetAsString("version");
        t.FieldByName("value").SetAsString("1.4");
        t.Post();
        t.Insert();
        t.FieldByName("name").SetAsString("__userlayout__5");
        t.FieldByName("value").SetAsString("caf\xE9");
        t.FieldByName("text").SetAsString("[general]\r\n");
        t.Post();
      }
      t.FlushBuffers();
      if (title >= 0) {
        ASSERT_EQ(t.FieldByName(titleField).DataType(), ftString);
      }
    }
  }

  void ExpectOldTitles() {
    const std::vector<std::wstring> expected = {L"caf\u00E9", L"\u00FC" L"ber"};
    EXPECT_EQ(Subjects('G'), expected);
    EXPECT_EQ(Categories(0), expected);
    std::vector<std::wstring> lists;
    for (const auto& [title, id] : Lists()) lists.push_back(title);
    EXPECT_EQ(lists, expected);
    EXPECT_GT(TDbIO::VerseListIdByTitle(L"caf\u00E9", Set), 0);
    EXPECT_EQ(LayoutTitles(), std::vector<std::wstring>{L"caf\u00E9"});
  }
};

TEST_F(OldTitlesTest, AnOpenForWritingWidensTheNamesAsTheyWere) {
  WriteOldStore();
  TDbIO::OpenDatabase(DatabaseFile());
  ASSERT_FALSE(TDbIO::IsReadOnly());
  EXPECT_TRUE(TDbIO::OpenRepairs().empty());
  EXPECT_EQ(TDbIO::TableByName("sub_default")->FieldByName("title").DataType(), ftWideString);
  EXPECT_EQ(TDbIO::TableByName("config")->FieldByName("value").DataType(), ftWideString);
  ExpectOldTitles();
  TDbIO::UpgradeDatabase();
  std::string version;
  TDbIO::GetConfigValue("version", version);
  EXPECT_EQ(version, EdbVersion);

  // Names typed since keep every script beside the old ones.
  const int greek = TDbIO::AddSubject(Greek, 0, 0, 'G', Set);
  TDbIO::SetConfigValue("__userlayout__5", Greek);
  Reopen();
  std::wstring title;
  TDbIO::GetSubjectTitle(greek, Set, title);
  EXPECT_EQ(title, Greek);
  EXPECT_EQ(Subjects('G').size(), 3u);
  EXPECT_EQ(LayoutTitles(), std::vector<std::wstring>{Greek});
}

TEST_F(OldTitlesTest, AReaderReadsTheNamesThroughTheCodePage) {
  WriteOldStore();
  // Another program holds the file for writing: this one only reads.
  TFileHandle holder = FileOpen(DatabaseFile(), fmOpenReadWrite | fmShareDenyWrite);
  ASSERT_NE(holder, INVALID_FILE);
  TDbIO::OpenDatabase(DatabaseFile());
  EXPECT_TRUE(TDbIO::IsReadOnly());
  EXPECT_EQ(TDbIO::TableByName("sub_default")->FieldByName("title").DataType(), ftString);
  ExpectOldTitles();
  TDbIO::FreeDatabase();
  FileClose(holder);
}

} // namespace
