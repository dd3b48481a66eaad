// What a save promises across processes and stops: everything written reads
// back in a new process; a save of several rows stopped at any point leaves
// the old rows or the new; a writer killed while saving notes loses no note
// whose save returned.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "core/lang/CoreLang.h"
#include "core/modules/Model.h"
#include "core/modules/TagData.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "db/dataset/DbDataManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"
#include "tests/core/notes/NotesStoreTesting.h"

// Last: <windows.h> renames DeleteFile.
#include <windows.h>
#undef DeleteFile

using notestest::EntriesText;
using notestest::MakeRuns;
using notestest::NotesStoreTest;
using notestest::RunsText;

namespace {

const std::string SavesSet = "default";
// Comes to 23150. It must stay within sixteen bits, as must the other verses put into list
// entries, which are cast to int16_t.
const int MarkedVerse = 23146 + 4; // a verse of the test modules with a module tag

// Reads the runs back from the store and gives them in the notation SaveRuns takes, so what was
// saved and what is read can be compared as strings.
std::string Runs(const std::string& module, int verse) {
  TObjectList runs;
  TDbIO::LoadMarkup(module, verse, runs);
  return RunsText(runs);
}

// An empty text makes an empty list of runs, and saving that removes the runs the verse had.
int SaveRuns(const std::string& module, int verse, const std::string& text) {
  TObjectList runs;
  MakeRuns(text, runs);
  return TDbIO::SaveMarkup(module, verse, runs, 0);
}

// "a:1-0 b:5-7" with the modules of the two ids.
int SaveList(int id, const std::wstring& title, const std::string& text, TVolume* a, TVolume* b) {
  // In "b:2-3" the first letter picks the volume, and the numbers are read from the third
  // character: first 2, last 3. A last of 0, as in "a:1-0", stands for a single verse.
  TObjectList rows;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    int first = 0, last = 0;
    std::sscanf(word.c_str() + 2, "%d-%d", &first, &last);
    rows.Add(new TVLEntry(word[0] == 'a' ? a : b, static_cast<int16_t>(first), static_cast<int16_t>(last)));
  }
  // An id of -1 adds a new list and the result is the id to use from then on; an existing id
  // replaces the rows of that list. The 1 is the number of columns, which the read-back test
  // expects again.
  return TDbIO::SaveVerseList(id, title, 1, "", rows, SavesSet);
}

// Passes no default volume, so a row whose module can't be found comes out as "-" in place of the
// module letter. The columns and comments are read but dropped.
std::string LoadList(int id) {
  TObjectList rows;
  uint8_t columns = 0;
  std::string comments;
  TDbIO::LoadVerseList(id, columns, comments, nullptr, rows, SavesSet);
  return EntriesText(rows);
}

// ---- A save stopped at every step of its flushes --------------------------------

class StoppedSaveTest : public NotesStoreTest {
protected:
  // The modules are put in place before the volume manager starts, since the tests then ask it for
  // "a" and "b".
  void SetUp() override {
    NotesStoreTest::SetUp();
    AddModule("a.nt");
    AddModule("b.nt");
    StartVolumeManager();
  }
  // The hook is shared by the whole process and refers to locals of the test body. If an assertion
  // leaves the test early, the hook has to be cleared before the base class closes the store, or a
  // flush would call into variables that are gone.
  void TearDown() override {
    TDbDataManager::FlushFault = nullptr;
    NotesStoreTest::TearDown();
  }
};

TEST_F(StoppedSaveTest, AStoppedSaveLeavesTheOldRowsOrTheNew) {
  TVolume* a = VolumeManager->FindVolume("a");
  TVolume* b = VolumeManager->FindVolume("b");
  ASSERT_TRUE(a && b);
  const int list = SaveList(-1, L"L", "a:1-0", a, b);
  // One way of replacing rows: how to bring about the old state, the save under test, and how to
  // read the result. For a new list the old state is its absence, read as "none".
  struct Kind {
    const char* name;
    std::function<void()> saveOld, saveNew;
    std::function<std::string()> read;
    std::string oldText, newText;
  };
  const Kind kinds[] = {
      {"formatting runs", [] { SaveRuns("a", 7, "4:0-3= 2:1-5=#FF0000 1:2-6=wavy"); },
       [] { SaveRuns("a", 7, "3:0-9=#00FF00 5:4-8="); }, [] { return Runs("a", 7); },
       "4:0-3= 2:1-5=#FF0000 1:2-6=wavy", "3:0-9=#00FF00 5:4-8="},
      {"runs removed", [] { SaveRuns("a", 7, "4:0-3= 2:1-5=#FF0000"); }, [] { SaveRuns("a", 7, ""); },
       [] { return Runs("a", 7); }, "4:0-3= 2:1-5=#FF0000", ""},
      {"verse list", [&] { SaveList(list, L"L", "a:1-0 b:2-3 a:4-0", a, b); },
       [&] { SaveList(list, L"L", "b:9-0 b:8-0", a, b); }, [&] { return LoadList(list); }, "a:1-0 b:2-3 a:4-0",
       "b:9-0 b:8-0"},
      {"new verse list", [] { TDbIO::DeleteVerseList(L"N", SavesSet); },
       [&] { SaveList(-1, L"N", "a:5-0 b:6-0", a, b); },
       [] {
         const int id = TDbIO::VerseListIdByTitle(L"N", SavesSet);
         return id ? LoadList(id) : std::string("none");
       },
       "none", "a:5-0 b:6-0"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    int olds = 0, news = 0;
    // Stops the save at its first flush callback, then at its second, and so on, until it gets
    // through without reaching the stop. 200 is only an upper bound for the loop.
    for (int stop = 1; stop < 200; ++stop) {
      SCOPED_TRACE(stop);
      // Needed in each turn, since the turn before may have left either version behind.
      k.saveOld();
      ASSERT_EQ(k.read(), k.oldText);
      int calls = 0;
      // Set only after the old rows are saved, so the count covers the new save alone. With stop
      // at 3, two callbacks pass and the third throws.
      TDbDataManager::FlushFault = [&](int) {
        if (++calls == stop) throw EWriteError("stopped here");
      };
      bool returned = true;
      try {
        k.saveNew();
      } catch (const EWriteError&) {
        returned = false;
      }
      // Cleared before the store is given up and opened again; a fault in that work would be
      // blamed on the save.
      TDbDataManager::FlushFault = nullptr;
      // The answer has to come from a fresh open of the file, because what the stopped save left
      // in memory says nothing about what it stored.
      notestest::AbandonStore();
      TDbIO::OpenDatabase(DatabaseFile());
      const std::string now = k.read();
      // A save that returned must show the new rows, and no later stop can reach it, so this kind
      // is done.
      if (returned) {
        EXPECT_EQ(now, k.newText);
        break;
      }
      EXPECT_TRUE(now == k.oldText || now == k.newText) << now;
      (now == k.oldText ? olds : news)++;
      // The open finished the save or dropped it: nothing is left to redo.
      TDbTable* config = TDbIO::TableByName("config");
      // An unfinished save is recorded in the config table under a name that starts with this
      // prefix. rfind from position 0 tests just the start of the name and gives 0 exactly when it
      // matches.
      for (config->First(); !config->Eof(); config->Next())
        EXPECT_NE(config->FieldByName("name").AsString().rfind("~pending.", 0), 0u);
    }
    // Stops early keep the old rows, later ones give the new.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
  }
}

// ---- Everything read back in a new process -----------------------------------------

// Every value, cache and page of the store as text, for comparison across
// processes. The verse list is left out: its module is gone in the child.
std::string DumpStore() {
  // The parent and the child build their texts with this same function and compare them whole, so
  // nothing that differs between processes, such as a path or a time, may go in.
  std::ostringstream out;
  std::string pages; // the note and subject pages, shown from what was read
  out << "noted:";
  for (int32_t i = 0; i < TDbIO::NotedVerses()->Count(); ++i) {
    const int v = TDbIO::NotedVerses()->Get(i);
    uint8_t format = 0;
    std::string text;
    TDbIO::GetVerseNote(v, format, SavesSet, text);
    out << " " << v << "[" << int(format) << "]=" << text;
    pages += "\n" + HtmlPages::BuildVerseNoteHtml(v, text, format);
  }
  out << "\ncount: " << TDbIO::VerseNoteCount(SavesSet) << "\nfootnotes:";
  for (int i = 0; i < TDbIO::Footnotes()->Count(); ++i) {
    std::string text;
    TDbIO::GetFootnote(TDbIO::Footnotes()->Items(i), SavesSet, text);
    out << " " << TDbIO::Footnotes()->Items(i) << "=" << text;
  }
  out << "\nfootnote count: " << TDbIO::FootnoteCount(SavesSet) << "\nranges:";
  // For each range a digit for notes and one for footnotes. With the data of the read-back test,
  // notes on 23146, 23147 and 31102 and footnotes on 1 and 23150, they read 01 00 10 11 10, which
  // also tests both ends of the Bible.
  const std::pair<int, int> ranges[] = {{1, 5}, {2, 23145}, {23146, 23146}, {23147, 31101}, {31102, 31102}};
  for (auto [from, to] : ranges)
    out << " " << TDbIO::VerseNoteInRange(from, to) << TDbIO::FootnoteInRange(from, to);
  for (char type : {'G', 'B', 'C'}) {
    std::vector<std::wstring> titles;
    TNumberVector32 ids;
    TDbIO::ListSubjects(&titles, &ids, type, SavesSet);
    out << "\nsubjects " << type << ":";
    for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
      int from = 0, to = 0;
      uint8_t format = 0;
      std::string comments;
      TDbIO::GetSubject(ids.Get(i), from, to, format, SavesSet, comments);
      out << " [" << WideToUtf8(titles[static_cast<size_t>(i)]) << " " << from << "-" << to << " " << int(format) << " " << comments << " "
          << TDbIO::GetSubjectType(ids.Get(i), SavesSet) << "]";
      std::wstring title;
      // Read a second time by id, so the list and the single lookup must agree on the title shown
      // on the page.
      TDbIO::GetSubjectTitle(ids.Get(i), SavesSet, title);
      pages += "\n" + HtmlPages::BuildSubjectNoteHtml(WideToUtf8(title), comments, format);
    }
  }
  // Walks the categories depth first and indents by two blanks a level. It refers to itself by
  // name, hence the std::function and not a plain lambda. It has no guard against loops and relies
  // on test data without any.
  std::function<void(int, int)> tree = [&](int parent, int depth) {
    std::vector<std::wstring> titles;
    TNumberVector32 ids, sids;
    TDbIO::ListCategoryChildren(parent, &titles, ids, &sids, nullptr, SavesSet);
    for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
      out << "\n" << std::string(size_t(depth) * 2, ' ') << WideToUtf8(titles[static_cast<size_t>(i)]) << " sid " << sids.Get(i)
          << (ids.Get(i) < 0 ? " +" : "");
      // The sign only tells that the child has children, marked "+" above, so it has to be taken
      // off before the id can serve as a parent.
      tree(std::abs(ids.Get(i)), depth + 1);
    }
  };
  out << "\ncategories:";
  tree(0, 1);
  out << "\nruns: " << Runs("a", MarkedVerse);
  TBits bits;
  // Gives the result of the load as well as the bit of the one tagged verse, so a load that fails
  // can't pass for one that finds nothing.
  out << "\nmarked: " << TDbIO::LoadMarkedVerses("a", bits) << " " << bits.Bits(MarkedVerse);
  std::string value, text;
  TDbIO::GetConfigValue("fmt.foreclr", value);
  TDbIO::GetConfigText("__userlayout__x", text);
  out << "\nconfig: " << value << " | " << text;
  out << "\nmodule ids:";
  for (const auto& [id, number] : TDbIO::ModuleIds()) out << " " << id << "=" << number;
  std::vector<std::pair<std::wstring, int32_t>> lists;
  TStringList index;
  TDbIO::ListVerseLists(lists, SavesSet);
  HtmlPages::BuildVerseListIndexHtml(index, {lists.begin(), lists.end()});
  out << "\nverse lists:\n" << index.Text();
  out << "\nnote and subject pages:" << pages;
  out << "\nadd book subject:\n" << HtmlPages::BuildAddBookSubjectHtml(0);
  out << "\nadd chapter subject:\n" << HtmlPages::BuildAddChapterSubjectHtml(0);
  out << "\nnote list:\n" << HtmlPages::BuildNoteListHtml();
  out << "\nsubject list:\n" << HtmlPages::BuildSubjectListHtml();
  out << "\nbook subjects:\n" << HtmlPages::BuildBookSubjectsHtml(0);
  out << "\nchapter subjects:\n" << HtmlPages::BuildChapterSubjectsHtml(0);
  // The chapter page needs the module itself. Both processes must have "a" installed, or the dumps
  // differ by this whole section.
  if (TVolume* a = VolumeManager ? VolumeManager->FindVolume("a") : nullptr) {
    TStringList lines;
    TLineCounter counter;
    TVsRef ref;
    ref.Verse = MarkedVerse;
    HtmlPages::BuildChapterHtml(lines, *a, ref, counter, fmUnder, true, true, true);
    out << "\nchapter:\n" << lines.Text();
  }
  return out.str();
}

// The prefix keeps this out of a normal run; the parent starts it by its full name and passes the
// folder in the environment. The folder must end with a separator, as the file names are simply
// appended.
TEST(DISABLED_NotesStoreChild, ReadsBack) {
  const char* folder = std::getenv("LEXARO_EDB_READBACK");
  ASSERT_TRUE(folder && *folder);
  notestest::StartQuietGlobals(folder);
  VolumeManager = new TVolumeManager();
  TDbIO::OpenDatabase(std::string(folder) + "user.edb");
  std::string dump = DumpStore();
  // Kept apart from the common dump because the module "b" is gone here: its rows read "-" without
  // a default volume and move to "a" when that is passed as one.
  const int list = TDbIO::VerseListIdByTitle(L"Trip", SavesSet);
  dump += "\nlist: " + (list ? LoadList(list) : std::string("none"));
  TVolume* a = VolumeManager->FindVolume("a");
  TObjectList rows;
  uint8_t columns = 0;
  std::string comments;
  if (list) TDbIO::LoadVerseList(list, columns, comments, a, rows, SavesSet);
  dump += "\nlist with default: " + EntriesText(rows) + " columns " + std::to_string(columns) + " " + comments;
  TStringList page;
  HtmlPages::BuildVerseListHtml(&rows, page, columns, true);
  dump += "\nlist page:\n" + page.Text();
  // The comparison is left to the parent, which reads this file after the exit. Assertions here
  // would only reach it as an exit code.
  testsupport::WriteFileBytes(std::string(folder) + "dump.txt", dump);
  TDbIO::FreeDatabase();
  delete VolumeManager;
  VolumeManager = nullptr;
}

TEST_F(StoppedSaveTest, EverythingReadsBackInANewProcess) {
  TVolume* a = VolumeManager->FindVolume("a");
  TVolume* b = VolumeManager->FindVolume("b");
  ASSERT_TRUE(a && b);
  TDbIO::SetVerseNote(MarkedVerse, "plain words\r\nsecond line", SavesSet);
  TDbIO::SetVerseNote(23146, "<p>an <i>HTML</i> note</p>", SavesSet);
  TDbIO::SetVerseNote(31102, "last", SavesSet);
  TDbIO::SetVerseNote(23150, "to be deleted", SavesSet);
  TDbIO::SetVerseNote(23150, " \r\n", SavesSet);
  // HTML the user wants shown as typed.
  TDbIO::SetVerseNote(23147, "<b>shown as typed</b>", SavesSet);
  // Format 1 is the user's choice and outweighs detection, so the tags must come back as text, on
  // the page built by the child too.
  TDbIO::SetVerseNoteFormat(23147, 1, SavesSet);
  TDbIO::SetFootnote(MarkedVerse, "a footnote", SavesSet);
  TDbIO::SetFootnote(1, "first verse", SavesSet);
  const int grace = TDbIO::AddSubject(L"Grace", 23146, 23148, 'G', SavesSet);
  TDbIO::SetSubjectComments(grace, "<b>free</b>", SavesSet);
  TDbIO::AddSubject(L"Ages", 0, 0, 'G', SavesSet);
  TDbIO::AddSubject(L"        40", 0, 0, 'B', SavesSet);
  TDbIO::AddSubject(L"       930", 0, 0, 'C', SavesSet);
  const int top = TDbIO::AddCategory(0, L"Top", grace, SavesSet);
  // A subtree is deleted below while its sibling stays, so the dump shows both that "Gone too"
  // went with its parent and that "Kept" still has its leaf.
  const int gone = TDbIO::AddCategory(top, L"Gone", grace, SavesSet);
  TDbIO::AddCategory(gone, L"Gone too", grace, SavesSet);
  const int kept = TDbIO::AddCategory(top, L"Kept", grace, SavesSet);
  TDbIO::AddCategory(kept, L"Leaf", grace, SavesSet);
  TDbIO::DeleteCategory(gone, SavesSet);
  // Set through the volume and not through the store, so the path from a module's tags to the
  // saved runs is part of what has to read back.
  a->SetMarkup(MarkedVerse, 0, ttBold, " ", 6);
  a->SetMarkup(MarkedVerse, 3, ttBackground, "#FFFF00", 12);
  SaveList(-1, L"Trip", "b:23150-0 a:23146-23148 b:23160-0", a, b);
  TDbIO::PushRecentValue("fmt.foreclr", "#112233");
  TDbIO::PushRecentValue("fmt.foreclr", "#445566");
  TDbIO::SetConfigEntry("__userlayout__x", L"Mine", "[dock]\r\nleft=1\r\n");
  // Taken while the store that made the changes is still open, so a cache that differs from the
  // tables shows up as a difference from the child's dump.
  std::string expected = DumpStore();
  ASSERT_NE(expected.find("<b>"), std::string::npos) << expected; // the runs show on the chapter page
  // What the child must find once "b" is removed: the two rows of "b" name no module, while the
  // row of "a" keeps its own.
  expected += "\nlist: -:23150-0 a:23146-23148 -:23160-0";
  // With "a" as default all three rows land on it. The text ends in a blank because the comments,
  // saved empty, follow the column count.
  expected += "\nlist with default: a:23150-0 a:23146-23148 a:23160-0 columns 1 ";
  {
    // What the child's page shows: every row on the default module.
    TObjectList rows;
    for (auto [first, last] : {std::pair<int, int>{23150, 0}, {23146, 23148}, {23160, 0}})
      rows.Add(new TVLEntry(a, static_cast<int16_t>(first), static_cast<int16_t>(last)));
    TStringList page;
    HtmlPages::BuildVerseListHtml(&rows, page, 1, true);
    expected += "\nlist page:\n" + page.Text();
  }
  ASSERT_NE(expected.find("Trip"), std::string::npos) << expected; // the verse-list index
  ASSERT_NE(expected.find("a=1"), std::string::npos) << expected;  // the module-id cache

  // The store and the volumes have to be released first, so that the module file can be deleted
  // and the child can open the database.
  TDbIO::FreeDatabase();
  delete VolumeManager;
  VolumeManager = nullptr;
  // This removal must succeed, or the child would still find "b" and the rows would keep their
  // module. The index file may not exist, so its result is ignored.
  ASSERT_EQ(std::remove(FProgram.File("b.nt").c_str()), 0);
  std::remove(FProgram.File("b.nt.idx").c_str());
  ASSERT_EQ(testsupport::RunTestChild("DISABLED_NotesStoreChild.ReadsBack", "LEXARO_EDB_READBACK", FProgram.Path(),
                                      "--gtest_output=none"),
            0u);
  const std::string actual = testsupport::ReadFileBytes(FProgram.File("dump.txt"));
  EXPECT_EQ(actual, expected);
}

// ---- A writer killed while saving ----------------------------------------------------

const char* const RunsA = "4:0-3= 2:1-5=#FF0000 1:2-6=wavy";
// The two versions differ in the number of runs as well as in their values, as the two lists do in
// their rows. A mix of old and new rows thus equals neither text.
const char* const RunsB = "3:0-9=#00FF00 5:4-8=";
const char* const ListA = "a:1-0 b:2-3 a:4-0";
const char* const ListB = "b:9-0 b:8-0";

// Carries the round as well as the verse, so a note left from an earlier round can be told from
// one just saved.
std::string NoteOf(int round, int verse) { return "round " + std::to_string(round) + " verse " + std::to_string(verse); }

// LEXARO_EDB_WRITER = "<folder>|<round>": saves notes on verses 1, 2, ...
// and after each note the runs of a verse and a verse list, each turn the
// other of two versions; writes the number of notes saved to "progress".
TEST(DISABLED_NotesStoreChild, WritesUntilKilled) {
  const char* plan = std::getenv("LEXARO_EDB_WRITER");
  ASSERT_TRUE(plan && *plan);
  const std::string text = plan;
  // The number starts right after the bar, which can't be part of a Windows path, so the first bar
  // found is the right one.
  const std::string folder = text.substr(0, text.find('|'));
  const int round = std::atoi(text.c_str() + text.find('|') + 1);
  notestest::StartQuietGlobals(folder);
  TVolume a(folder + "a.nt", mkNewTestament), b(folder + "b.nt", mkNewTestament);
  TDbIO::OpenDatabase(folder + "user.edb");
  int list = TDbIO::VerseListIdByTitle(L"Kill", SavesSet);
  // Only the first round creates the list and the runs; later rounds go on from what a killed
  // writer left. Both exist before the progress file does, so the parent can count on finding
  // them.
  if (!list) list = SaveList(-1, L"Kill", ListA, &a, &b);
  if (Runs("a", 7).empty()) SaveRuns("a", 7, RunsA);
  const std::string progress = folder + "progress";
  // The appearance of this file tells the parent that the set-up is over and the saving begins.
  // Others may read it while it is open.
  HANDLE p = CreateFileA(progress.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(p, INVALID_HANDLE_VALUE);
  for (int i = 1; i <= 30000; ++i) {
    // The count is written only after the save has returned, so it can't run ahead of the notes. A
    // kill in between leaves it one short: note 8 may be stored while the file says 7.
    TDbIO::SetVerseNote(i, NoteOf(round, i), SavesSet);
    const DWORD done = DWORD(i);
    DWORD put = 0;
    // Goes back to the start before each write, so the file stays four bytes long and holds the
    // latest count.
    SetFilePointer(p, 0, nullptr, FILE_BEGIN);
    WriteFile(p, &done, 4, &put, nullptr);
    // Odd turns write version B and even turns version A. The first turn therefore already changes
    // the rows the set-up made.
    SaveRuns("a", 7, i % 2 ? RunsB : RunsA);
    SaveList(list, L"Kill", i % 2 ? ListB : ListA, &a, &b);
  }
  CloseHandle(p);
  TDbIO::FreeDatabase();
}

TEST_F(StoppedSaveTest, AKilledWriterLosesNoSavedNoteAndNoRowSet) {
  // The store must be closed here, or the child could not open the file for writing.
  TDbIO::FreeDatabase();
  delete VolumeManager;
  VolumeManager = nullptr;
  const std::string progress = FProgram.File("progress");
  // A fixed start value gives the same row of delays in each run of the test; only the timing of
  // the child varies.
  uint64_t rng = 2024;
  int lastCount = 0, kills = 0;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    // Without this the file of the round before would end the wait below at once.
    DeleteFileA(progress.c_str());
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(testsupport::StartTestChild("DISABLED_NotesStoreChild.WritesUntilKilled", "LEXARO_EDB_WRITER",
                                            FProgram.Path() + "|" + std::to_string(round), pi,
                                            "--gtest_output=none"));
    // Waiting one millisecond on the process doubles as the pause between two looks at the file,
    // and ends the loop early if the child has already exited.
    for (int waited = 0; waited < 30000 && GetFileAttributesA(progress.c_str()) == INVALID_FILE_ATTRIBUTES; ++waited)
      if (WaitForSingleObject(pi.hProcess, 1) != WAIT_TIMEOUT) break;
    // One xorshift step per round. The delay taken from it is 300 to 999 ms, so the kills fall at
    // different points of the saving.
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    // A few saves of each kind go through before the kill.
    const bool killed = WaitForSingleObject(pi.hProcess, DWORD(300 + rng % 700)) == WAIT_TIMEOUT;
    if (killed) TerminateProcess(pi.hProcess, 9);
    // TerminateProcess returns before the process is gone. Its handles on the database are
    // released only at the real end, and the open below depends on that.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // 9 is the code passed to TerminateProcess and 0 a writer that finished. Anything else, such
    // as 1 for a failed assertion in the child, means that no kill was tested.
    ASSERT_TRUE(code == 0 || code == 9) << "the writer failed on its own: " << code;
    kills += killed;

    // Stays 0 when the kill came between the creation of the file and the first write. The read
    // then gets no bytes, and no note is owed.
    DWORD count = 0;
    HANDLE p = CreateFileA(progress.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(p, INVALID_HANDLE_VALUE);
    DWORD got = 0;
    ReadFile(p, &count, 4, &got, nullptr);
    CloseHandle(p);

    // Opens as it is, no repair asked of anyone.
    TDbIO::OpenDatabase(DatabaseFile());
    EXPECT_FALSE(TDbIO::IsReadOnly());
    // Each round starts again at verse 1 and overwrites, so all the counted verses must hold the
    // text of this round and not just some earlier one.
    for (int v = 1; v <= int(count); ++v) {
      uint8_t format = 0;
      std::string note;
      TDbIO::GetVerseNote(v, format, SavesSet, note);
      ASSERT_EQ(note, NoteOf(round, v)) << "saved before the kill, " << count << " saved";
    }
    {
      uint8_t format = 0;
      std::string note;
      TDbIO::GetVerseNote(int(count) + 1, format, SavesSet, note);
      // The note in flight: this round's, an earlier round's or none.
      const std::string suffix = " verse " + std::to_string(count + 1);
      // Accepts any round number but demands the start and the end of the text. A note cut short
      // loses its " verse n" and fails.
      const bool whole = note.rfind("round ", 0) == 0 && note.size() > suffix.size() &&
                         note.compare(note.size() - suffix.size(), suffix.size(), suffix) == 0;
      EXPECT_TRUE(note.empty() || whole) << note;
      if (int(count) + 1 > lastCount && note != NoteOf(round, int(count) + 1)) {
        EXPECT_EQ(note, "");
      }
    }
    // The cache is built at the open and the count comes from the table, so a note that reached
    // only one of them shows here.
    EXPECT_EQ(TDbIO::NotedVerses()->Count(), TDbIO::VerseNoteCount(SavesSet));
    const std::string runs = Runs("a", 7);
    EXPECT_TRUE(runs == RunsA || runs == RunsB) << runs;
    const int list = TDbIO::VerseListIdByTitle(L"Kill", SavesSet);
    ASSERT_GT(list, 0);
    const std::string entries = LoadList(list);
    // The modules are not installed here: rows name no module.
    EXPECT_TRUE(entries == "-:1-0 -:2-3 -:4-0" || entries == "-:9-0 -:8-0") << entries;
    // Closed again so that the writer of the next round can open the file.
    TDbIO::FreeDatabase();
    lastCount = std::max(lastCount, int(count));
  }
  // If the writer had finished by itself in all four rounds, the checks above would have tested no
  // kill.
  EXPECT_GT(kills, 0);
  EXPECT_GT(lastCount, 0) << "no note was saved before a kill";
}

} // namespace
