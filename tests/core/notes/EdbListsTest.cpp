// Verse lists, formatting runs and named values on a real user database.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "core/modules/Model.h"
#include "core/modules/NotesMarkup.h"
#include "core/modules/TagData.h"
#include "core/modules/Volume.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"
#include "tests/core/notes/NotesStoreTesting.h"

using notestest::EntriesText;
using notestest::MakeRuns;
using notestest::NotesStoreTest;
using notestest::RunsText;

namespace {

// Set name passed to the verse list calls; the tables read directly below, vl_default and
// vl_verses_default, end in it.
const std::string Set = "default";

// Tests state lists and runs as short text. Rows and MakeRuns turn it into objects, TDbIO stores
// and loads them, and EntriesText and RunsText turn the result back, so one string comparison
// covers content and order.
class ListsTest : public NotesStoreTest {
protected:
  void SetUp() override {
    NotesStoreTest::SetUp();
    AddModule("a.nt");
    AddModule("b.nt");
    StartVolumeManager();
    FA = VolumeManager->FindVolume("a");
    FB = VolumeManager->FindVolume("b");
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests use FA and FB
    // without checking them.
    ASSERT_TRUE(FA && FB);
  }
  // "a:1-0 b:5-7": rows of the named modules.
  void Rows(const std::string& text, TObjectList& rows) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(' ', start);
      // The last word has no space after it, so it ends at the text's end; start then becomes size
      // + 1 and the loop stops. In "a:1-0 b:5-7" the first word ends at 5 and the second starts at
      // 6.
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(start, end - start);
      int first = 0, last = 0;
      // Skipping two characters passes the module letter and the colon, so module names here must
      // be one letter long. "b:5-7" gives 5 and 7.
      std::sscanf(word.c_str() + 2, "%d-%d", &first, &last);
      // Any letter other than 'a' selects FB. Verse numbers must fit in 16 signed bits, that is up
      // to 32767.
      rows.Add(new TVLEntry(word[0] == 'a' ? FA : FB, static_cast<int16_t>(first), static_cast<int16_t>(last)));
      start = end + 1;
    }
  }
  // An id of -1 makes a new list; an existing id replaces that list's rows and is returned
  // unchanged. The column count 2 and the "about " comment are fixed, so a test can check them
  // after loading.
  int Save(int id, const std::string& title, const std::string& rowsText) {
    TObjectList rows;
    Rows(rowsText, rows);
    return TDbIO::SaveVerseList(id, AnsiToWide(title), 2, "about " + title, rows, Set);
  }
  // defaultModule stands in for rows whose module can't be found; with null such rows print as
  // "-".
  std::string Load(int id, TVolume* defaultModule = nullptr) {
    TObjectList rows;
    uint8_t columns = 0;
    std::string comments;
    TDbIO::LoadVerseList(id, columns, comments, defaultModule, rows, Set);
    return EntriesText(rows);
  }
  static std::string Runs(const std::string& module, int verse) {
    TObjectList runs;
    TDbIO::LoadMarkup(module, verse, runs);
    return RunsText(runs);
  }
  // The result is the change in the number of formatted verses: 1 when the verse had no runs, 0
  // when they were replaced or there was nothing to remove, -1 when an empty text removed them.
  static int SaveRuns(const std::string& module, int verse, const std::string& text) {
    TObjectList runs;
    MakeRuns(text, runs);
    return TDbIO::SaveMarkup(module, verse, runs, 0);
  }
  // Counts the "~pending." records in the config table. The tests expect none to remain, whether a
  // write finished or was refused.
  static int PendingRecords() {
    TDbTable* config = TDbIO::TableByName("config");
    int n = 0;
    for (config->First(); !config->Eof(); config->Next())
      if (config->FieldByName("name").AsString().rfind("~pending.", 0) == 0) ++n;
    return n;
  }

  TVolume* FA = nullptr;
  TVolume* FB = nullptr;
};

TEST_F(ListsTest, VerseListsKeepTheirModulesAndRows) {
  const int id = Save(-1, "Psalms", "b:23150-0 a:23146-23148 b:23160-0");
  ASSERT_GT(id, 0);
  TDbTable* lists = TDbIO::TableByName("vl_default");
  ASSERT_TRUE(lists->Locate("vlid", {TVariant(id)}));
  // The list stores its module names once, and each row's vol is a position in them. With "a,b"
  // the rows b, a, b become 1, 0, 1, although b comes first in the list.
  EXPECT_EQ(lists->FieldByName("bibleorder").AsString(), "a,b");
  EXPECT_EQ(lists->FieldByName("columns").AsInteger(), 2);
  TDbTable* rows = TDbIO::TableByName("vl_verses_default");
  std::vector<int> vols;
  for (rows->First(); !rows->Eof(); rows->Next()) vols.push_back(rows->FieldByName("vol").AsInteger());
  EXPECT_EQ(vols, std::vector<int>({1, 0, 1}));

  EXPECT_EQ(Load(id), "b:23150-0 a:23146-23148 b:23160-0");
  uint8_t columns = 0;
  std::string comments;
  TObjectList loaded;
  TDbIO::LoadVerseList(id, columns, comments, nullptr, loaded, Set);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(comments, "about Psalms");

  // Saved again under its id: one set of rows, the same id.
  EXPECT_EQ(Save(id, "Psalms", "a:23147-0"), id);
  EXPECT_EQ(Load(id), "a:23147-0");
  // The count covers the whole table, so 1 shows that the three earlier rows are gone and not just
  // hidden from Load.
  EXPECT_EQ(rows->RecordCount(), 1);

  const int other = Save(-1, "Acts", "b:26000-26002");
  std::vector<std::pair<std::wstring, int32_t>> titles;
  TDbIO::ListVerseLists(titles, Set);
  // Titles come back in alphabetical order: Acts was saved last but is listed first.
  EXPECT_EQ(titles, (std::vector<std::pair<std::wstring, int32_t>>{{L"Acts", other}, {L"Psalms", id}}));
  EXPECT_EQ(TDbIO::VerseListIdByTitle(L"Psalms", Set), id);
  EXPECT_EQ(TDbIO::VerseListIdByTitle(L"None", Set), 0);

  TDbIO::RenameVerseList(id, L"Songs", Set);
  EXPECT_EQ(TDbIO::VerseListIdByTitle(L"Songs", Set), id);
  // Deleting an unknown title is no error and leaves both lists in place.
  TDbIO::DeleteVerseList(L"None", Set);
  EXPECT_EQ(lists->RecordCount(), 2);
  TDbIO::DeleteVerseList(L"Acts", Set);
  EXPECT_EQ(lists->RecordCount(), 1);
  // The row left belongs to the renamed list; the one row of Acts went with its list.
  EXPECT_EQ(rows->RecordCount(), 1);
  EXPECT_EQ(PendingRecords(), 0);
}

TEST_F(ListsTest, VerseListErrorsWriteNothing) {
  const int id = Save(-1, "Kept", "a:1-0");
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"save to a missing id", [this] { Save(9999, "X", "a:2-0"); }, "Could not locate verse list id"},
      {"load a missing id", [this] { Load(9999); }, "Could not locate verse list id"},
      {"rename a missing id", [] { TDbIO::RenameVerseList(9999, L"X", Set); }, "Could not locate verse list id"},
      {"new list with a used title", [this] { Save(-1, "Kept", "b:3-0"); }, "key violation"},
      {"other list renamed to a used title", [this] { TDbIO::RenameVerseList(Save(-1, "Y", "a:4-0"), L"Kept", Set); },
       "key violation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // Reached only if the call returned normally; ADD_FAILURE records this and the loop goes on
      // to the checks below.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Load(id), "a:1-0");
    EXPECT_EQ(PendingRecords(), 0);
  }
  Reopen();
  EXPECT_EQ(Load(id), "a:1-0");
  // Y exists because the last case saves it successfully before its rename to a used title fails.
  // Only the rename is undone.
  EXPECT_EQ(TDbIO::VerseListIdByTitle(L"Y", Set) > 0, true);
}

TEST_F(ListsTest, RowsOfAMissingModuleTakeTheDefault) {
  const int id = Save(-1, "Mixed", "b:5-0 a:6-0");
  TDbTable* rows = TDbIO::TableByName("vl_verses_default");
  // The manager must be built again after b.nt is removed, so that its modules no longer include
  // b. FB is cleared because it came from the deleted manager, and a is looked up anew for the
  // same reason.
  delete VolumeManager;
  VolumeManager = nullptr;
  FB = nullptr;
  ASSERT_EQ(std::remove(FProgram.File("b.nt").c_str()), 0);
  StartVolumeManager();
  TVolume* a = VolumeManager->FindVolume("a");
  ASSERT_TRUE(a);
  ASSERT_EQ(VolumeManager->FindVolume("b"), nullptr);
  EXPECT_EQ(Load(id, a), "a:5-0 a:6-0");
  EXPECT_EQ(Load(id, nullptr), "-:5-0 a:6-0");

  // A stored position past the list's modules is damage: a clear error,
  // the rows before it kept.
  rows->Last();
  rows->Edit();
  // The list has two modules, so only positions 0 and 1 are valid and 7 points past them.
  rows->FieldByName("vol").SetAsInteger(7);
  rows->Post();
  TObjectList loaded;
  uint8_t columns = 0;
  std::string comments;
  EXPECT_THROW(TDbIO::LoadVerseList(id, columns, comments, a, loaded, Set), EListError);
  // The first row was already added, with the default module in place of b, when the second one
  // raised the error.
  EXPECT_EQ(EntriesText(loaded), "a:5-0");
}

// The record storage moves the last record into a deleted one's place, so
// rows of another list saved since must not change a list's order.
TEST_F(ListsTest, RowsComeBackInSavedOrderAfterDeletes) {
  const int x = Save(-1, "X", "a:9-0 a:3-0 a:7-0 a:1-0");
  const int y = Save(-1, "Y", "b:2-0 b:8-0");
  // Deleting X's four records frees places ahead of Y's, so Y's last row can land before its
  // first. Y must still load in the order it was saved.
  EXPECT_EQ(Save(x, "X", "a:30-0 b:10-0 a:20-0 a:5-0 b:1-0"), x);
  const int z = Save(-1, "Z", "a:100-0");
  EXPECT_EQ(Save(y, "Y", "b:8-0 b:2-0 a:4-0"), y);
  TDbIO::DeleteVerseList(L"Z", Set);
  // The final rows follow neither verse nor module order, so a load that sorted by either would
  // fail below.
  EXPECT_EQ(Save(x, "X", "b:11-0 a:12-0 a:6-0 b:13-0 a:2-0 a:40-0"), x);
  // The first pass reads the store as it was written, the second after a reopen.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "reopened" : "open");
    EXPECT_EQ(Load(x), "b:11-0 a:12-0 a:6-0 b:13-0 a:2-0 a:40-0");
    EXPECT_EQ(Load(y), "b:8-0 b:2-0 a:4-0");
    Reopen();
  }
  EXPECT_EQ(z > 0, true);

  // Formatting runs the same way.
  SaveRuns("a", 5, "4:9-12= 2:0-3=#FF0000 1:2-4=wavy");
  SaveRuns("a", 6, "5:0-1= 3:1-2=#00FF00");
  SaveRuns("a", 5, "3:8-9=#0000FF 4:0-2= 2:5-6=#123456 5:1-7=");
  SaveRuns("a", 7, "1:0-9=dotted");
  // An empty text removes verse 6's runs, which frees record places before the next save fills the
  // verse again.
  SaveRuns("a", 6, "");
  SaveRuns("a", 6, "2:4-5=#000001 4:1-3=");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "reopened" : "open");
    EXPECT_EQ(Runs("a", 5), "3:8-9=#0000FF 4:0-2= 2:5-6=#123456 5:1-7=");
    EXPECT_EQ(Runs("a", 6), "2:4-5=#000001 4:1-3=");
    EXPECT_EQ(Runs("a", 7), "1:0-9=dotted");
    Reopen();
  }
}

TEST_F(ListsTest, FormattingRunsPerModuleAndVerse) {
  struct Step {
    const char* what;
    const char* module;
    int verse;
    const char* runs;
    int result;
  };
  // The steps share one store and run in order; each result depends on what the earlier steps
  // left. "removed" gives -1 only because "another verse" formatted verse 10.
  const Step steps[] = {
      {"empty list where none", "a", 3, "", 0},
      {"first runs", "a", 3, "4:0-5= 2:2-9=#FFFF00", 1},
      {"replaced", "a", 3, "5:1-2=", 0},
      {"another verse", "a", 10, "1:0-3=solid", 1},
      {"module id in other case", "A", 11, "3:0-1=#FF0000", 1},
      {"other module", "b", 3, "4:0-1=", 1},
      {"removed", "a", 10, "", -1},
      {"removed again", "a", 10, "", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(SaveRuns(s.module, s.verse, s.runs), s.result);
    EXPECT_EQ(Runs(s.module, s.verse), s.runs);
  }
  EXPECT_EQ(Runs("c", 3), "");
  Reopen();
  EXPECT_EQ(Runs("a", 3), "5:1-2=");
  // Saved under "A" and read under "a": the module id is matched ignoring case, which is also why
  // only two modules are listed below.
  EXPECT_EQ(Runs("a", 11), "3:0-1=#FF0000");
  const std::vector<std::pair<std::string, int32_t>> modules = {{"a", 1}, {"b", 2}};
  EXPECT_EQ(TDbIO::ModuleIds(), modules);
  TBits bits;
  // Verses 3 and 11 remain; verse 10 lost its runs and no longer counts.
  EXPECT_EQ(TDbIO::LoadMarkedVerses("a", bits), 2);
  EXPECT_TRUE(bits.Bits(3));
  EXPECT_TRUE(bits.Bits(11));
  EXPECT_FALSE(bits.Bits(10));
  TBits none;
  EXPECT_EQ(TDbIO::LoadMarkedVerses("never", none), 0);
  EXPECT_EQ(none.Size(), 0);
  // An empty list for a module without formatting adds no module row.
  EXPECT_EQ(SaveRuns("never", 1, ""), 0);
  EXPECT_EQ(TDbIO::TableByName("hl_volumes")->RecordCount(), 2);
}

// Values the table would cut or wrap are refused before anything is written.
TEST_F(ListsTest, FormattingThatDoesNotFitIsRefused) {
  SaveRuns("a", 3, "4:0-5=");
  // Each row breaks one limit: an end of 70000, which 16 bits would wrap to 4464, a verse below or
  // above the range, a 23-character value and a 37-character module id.
  const char* const bad[][3] = {
      {"a", "3", "4:0-70000="},
      {"a", "0", "4:0-1="},
      {"a", "31103", "4:0-1="},
      {"a", "3", "2:0-1=#0123456789012345678901"},
      {"a-module-id-of-more-than-thirty-chars", "3", "4:0-1="},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b[0] + std::string(" ") + b[1] + " " + b[2]);
    EXPECT_THROW(SaveRuns(b[0], std::stoi(b[1]), b[2]), EDatabaseError);
  }
  EXPECT_EQ(Runs("a", 3), "4:0-5=");
  // Only the run saved at the start is stored, and the refused module id left no module record
  // either.
  EXPECT_EQ(TDbIO::TableByName("hl")->RecordCount(), 1);
  EXPECT_EQ(TDbIO::TableByName("hl_volumes")->RecordCount(), 1);
  EXPECT_EQ(PendingRecords(), 0);
}

// The module asks the store for its runs: a verse with module tags shows
// the user's bold over the tag-free text, after a reopen too.
TEST_F(ListsTest, ModulesFormatThroughTheStore) {
  ASSERT_NE(NotesMarkupSource, nullptr);
  TVolume* a = FA;
  const int verse = 23146 + 2;
  const std::string before = a->GetVerse(verse, true, false, true);
  // Makes sure the raw verse holds a tag; without one the test would not show that positions count
  // in the tag-free text.
  ASSERT_NE(a->GetVerse(verse, false, false, false).find('<'), std::string::npos); // a module tag
  a->SetMarkup(verse, 0, ttBold, " ", 4);
  EXPECT_EQ(Runs("a", verse), "4:0-4=");
  Reopen();
  const std::string shown = a->GetVerse(verse, true, false, true);
  EXPECT_NE(shown, before);
  EXPECT_NE(shown.find("<b>"), std::string::npos) << shown;
}

TEST_F(ListsTest, NamedValues) {
  // Pushes "#000011" to "#000034", each going to the front, so the list starts with the newest.
  for (int i = 1; i <= 24; ++i) TDbIO::PushRecentValue("fmt.backclr", "#0000" + std::to_string(10 + i));
  TDbIO::PushRecentValue("FMT.BACKCLR", "#000015"); // found ignoring case, moved to the front
  std::string value;
  TDbIO::GetConfigValue("fmt.backclr", value);
  // Three values of seven characters with their commas make 24 characters.
  EXPECT_EQ(value.substr(0, 24), "#000015,#000034,#000033,");
  TStringList list;
  list.SetCommaText(value);
  // Pushing a value already present moves it, so the count stays at 24.
  EXPECT_EQ(list.Count(), 24);
  TDbIO::PushRecentValue("fmt.backclr", "#FF0000");
  TDbIO::GetConfigValue("fmt.backclr", value);
  list.SetCommaText(value);
  // A 25th different value does not lengthen the list; the last one falls off.
  EXPECT_EQ(list.Count(), 24);
  EXPECT_EQ(list[0], "#FF0000");
  EXPECT_EQ(list[23], "#000012"); // the oldest, #000011, dropped

  // SetConfigValue changes existing entries only, so an unknown name stays absent. Reading it
  // empties the string, which still held the colour list.
  TDbIO::SetConfigValue("missing", L"x");
  TDbIO::GetConfigValue("missing", value);
  EXPECT_EQ(value, "");
  TDbIO::SetConfigEntry("__userlayout__1", L"Study", "[layout]\r\nx=1\r\n");
  TDbIO::SetConfigEntry("__userlayout__2", L"Reading", "[layout]\r\n");
  // Saving an entry under a used name replaces both its title and its text, while SetConfigValue
  // below changes just the title.
  TDbIO::SetConfigEntry("__userlayout__1", L"Study 2", "[layout]\r\nx=2\r\n");
  TDbIO::SetConfigValue("__userlayout__2", L"Reading 2");
  Reopen();
  std::string text;
  TDbIO::GetConfigText("__USERLAYOUT__1", text);
  EXPECT_EQ(text, "[layout]\r\nx=2\r\n");
  TStringList names;
  std::vector<std::wstring> values;
  TDbIO::ListUserLayouts(names, values);
  EXPECT_EQ(names.CommaText(), "__userlayout__1,__userlayout__2");
  EXPECT_EQ(values, (std::vector<std::wstring>{L"Study 2", L"Reading 2"}));
  TDbIO::DeleteUserLayout("__userlayout__1");
  TDbIO::DeleteConfigValue("fmt.backclr");
  // Deleting a name that does not exist is no error.
  TDbIO::DeleteConfigValue("nothing");
  names.Clear();
  values.clear();
  TDbIO::ListUserLayouts(names, values);
  EXPECT_EQ(names.CommaText(), "__userlayout__2");
  TDbIO::GetConfigValue("fmt.backclr", value);
  EXPECT_EQ(value, "");
  TDbIO::GetConfigValue("version", value);
  EXPECT_EQ(value, "1.5");
}

} // namespace
