#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "core/lang/CoreLang.h"
#include "core/modules/Model.h"
#include "core/notes/Edb.h"
#include "core/settings/Globals.h"
#include "db/dataset/DbDataManager.h"
#include "db/files/PlainFileSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Lists.h"
#include "tests/TestSupport.h"
#include "tests/db/container/CutDirectory.h"
#include "tests/core/notes/NotesStoreTesting.h"

namespace {

class EdbTest : public ::testing::Test {
protected:
  void SetUp() override {
    core::lang::EnsureCoreLang();
    FSavedDir = GetCurrentDir();
  }
  void TearDown() override {
    TDbIO::FreeDatabase();
    SetCurrentDir(FSavedDir);
    FinalizeGlobals();
    core::lang::FinalizeUnit(); // it holds the language file of FProgram
  }
  void Start(const std::string& config = {}) {
    if (!config.empty()) testsupport::WriteFileBytes(FProgram.File("config.ini"), config);
    InitGlobals(FProgram.Path());
  }
  static void AddNote(const std::string& table, int vindex, const std::string& text) {
    TDbTable* t = TDbIO::TableByName(table);
    ASSERT_NE(t, nullptr) << table;
    t->Insert();
    t->FieldByName("vindex").SetAsInteger(vindex);
    t->FieldByName("text").SetAsString(text);
    t->Post();
    t->FlushBuffers();
  }
  static std::string NoteText(int vindex) {
    TDbTable* t = TDbIO::TableByName("sn_default");
    if (!t || !t->Locate("vindex", {TVariant(vindex)})) return "<none>";
    return t->FieldByName("text").AsString();
  }

  testsupport::TempDir FProgram;
  testsupport::TempDir FElsewhere;
  std::string FSavedDir;
};

std::string IndexFieldNames(TDbDataManager& m, const TdbIndexHeader& index) {
  std::string names;
  for (int32_t no : index.FieldNos) {
    if (!names.empty()) names += ";";
    names += no < 0 ? m.SerialName() : m.Field(no).Name;
  }
  return names;
}

TEST_F(EdbTest, NewFileHasTheTenTablesAndKeepsThemAcrossReopen) {
  Start();
  const std::string file = FindUserDatabaseFile();
  EXPECT_TRUE(SameText(file, ExpandFileName(FProgram.File("user.edb")))) << file;
  TDbIO::OpenDatabase(file);
  ASSERT_TRUE(FileExists(FProgram.File("user.edb")));
  EXPECT_FALSE(TDbIO::IsReadOnly());
  AddNote("sn_default", 31102, "last verse");
  AddNote("sn_default", 5, "fifth");
  AddNote("fn_default", 3, "a footnote");
  TDbTable* volumes = TDbIO::TableByName("hl_volumes");
  for (const char* id : {"kjv", "rst"}) {
    volumes->Insert();
    volumes->FieldByName("descr").SetAsString(id);
    volumes->Post();
  }
  volumes->FlushBuffers();
  TDbIO::CloseDatabase();
  TDbIO::FreeDatabase();

  TDbIO::OpenDatabase(file);
  EXPECT_EQ(TDbIO::Database()->GetTableNames().size(), 10u);
  for (const TEdbTableSchema& schema : EdbSchema()) {
    SCOPED_TRACE(schema.Name);
    TDbTable* t = TDbIO::TableByName(UpperCase(schema.Name));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->FieldCount(), schema.Fields.Count());
    for (int i = 0; i < schema.Fields.Count(); ++i) {
      const TFieldDef& def = schema.Fields[i];
      TDbField* f = t->FindField(def.Name);
      ASSERT_NE(f, nullptr) << def.Name;
      EXPECT_EQ(f->DataType(), def.DataType) << def.Name;
      EXPECT_EQ(f->Size(), def.Size) << def.Name;
      // The engine numbers the auto-increment field itself.
      if (def.DataType != ftAutoInc) {
        EXPECT_EQ(f->Required(), def.Required) << def.Name;
      }
    }
    TDbDataManager& m = *t->DataManager();
    for (int i = 0; i < schema.Indexes.Count(); ++i) {
      const TIndexDef& def = schema.Indexes[i];
      const int32_t no = m.FindIndex(def.Name);
      ASSERT_GE(no, 0) << def.Name;
      EXPECT_EQ(IndexFieldNames(m, m.Index(no)), def.Fields) << def.Name;
      EXPECT_EQ(m.Index(no).Options & (ixPrimary | ixUnique), def.Options) << def.Name;
    }
  }
  TDbTable* config = TDbIO::TableByName("config");
  ASSERT_EQ(config->RecordCount(), 1);
  config->First();
  EXPECT_EQ(config->FieldByName("name").AsString(), "version");
  EXPECT_EQ(config->FieldByName("value").AsString(), "1.5");

  EXPECT_EQ(NoteText(31102), "last verse");
  ASSERT_EQ(TDbIO::NotedVerses()->Count(), 2);
  EXPECT_EQ(TDbIO::NotedVerses()->Get(0), 5);
  EXPECT_EQ(TDbIO::NotedVerses()->Get(1), 31102);
  ASSERT_EQ(TDbIO::Footnotes()->Count(), 1);
  EXPECT_EQ(TDbIO::Footnotes()->Items(0), 3);
  const std::vector<std::pair<std::string, int32_t>> ids = {{"kjv", 1}, {"rst", 2}};
  EXPECT_EQ(TDbIO::ModuleIds(), ids);
  EXPECT_FALSE(TDbIO::UpgradeDatabase());

  TDbIO::RepairAndCompact();
  EXPECT_EQ(NoteText(5), "fifth");
  EXPECT_EQ(TDbIO::TableByName("fn_default")->RecordCount(), 1);
}

TEST_F(EdbTest, FileMissingSomeTablesGetsOnlyThoseAndKeepsItsRows) {
  Start();
  const std::string file = FProgram.File("part.edb");
  {
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.CreateDatabase();
    db.Connect();
    TDbTable sn(db);
    sn.TableName = "sn_default";
    sn.FieldDefs = EdbSchema()[0].Fields;
    sn.IndexDefs = EdbSchema()[0].Indexes;
    sn.CreateTable();
    sn.Open();
    sn.Insert();
    sn.FieldByName("vindex").SetAsInteger(7);
    sn.FieldByName("text").SetAsString("kept");
    sn.Post();
    sn.FlushBuffers();
  }
  TDbIO::OpenDatabase(file);
  EXPECT_EQ(TDbIO::Database()->GetTableNames().size(), 10u);
  EXPECT_EQ(NoteText(7), "kept");
  EXPECT_EQ(TDbIO::TableByName("sn_default")->RecordCount(), 1);
  EXPECT_EQ(TDbIO::TableByName("nosuch"), nullptr);
}

// The store's questions about a damaged file go unanswered again after a test.
struct THooksReset {
  ~THooksReset() { TDbIO::DamagedFileHooks() = {}; }
};

TEST_F(EdbTest, ANotesFileWhoseDirectoryWasCutIsRepairedOnlyWhenTheUserSaysSo) {
  Start();
  const std::string file = FProgram.File("cut.edb");
  TDbIO::OpenDatabase(file);
  TDbIO::FreeDatabase();
  const containertest::TDirectoryCut dirCut = containertest::CutWhereDirectoryPageBegins(file, -1);
  ASSERT_GE(dirCut.Page, 0) << "the notes file's directory has a single page";
  const int32_t lastDirPage = dirCut.Page;
  const std::string& cut = dirCut.Kept;

  std::vector<std::string> asked, told;
  THooksReset reset;
  for (bool hooked : {false, true}) {
    SCOPED_TRACE(hooked ? "the user refuses" : "nobody to ask");
    if (hooked) {
      TDbIO::DamagedFileHooks().AskRepair = [&](const std::string& f, const std::string& reason) {
        asked.push_back(f + ": " + reason);
        return false;
      };
    }
    std::string error = "<no exception>";
    try {
      TDbIO::OpenDatabase(file);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error.rfind("Your personal notes file \"" + file + "\" is damaged and could not be opened.", 0), 0u)
        << error;
    EXPECT_EQ(testsupport::ReadFileBytes(file), cut); // left as it is
    TDbIO::FreeDatabase();
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind(file + ": ", 0), 0u) << asked[0];

  TDbIO::DamagedFileHooks().AskRepair = [](const std::string&, const std::string&) { return true; };
  TDbIO::DamagedFileHooks().TellRepaired = [&](const std::string& f, const std::string& log) {
    told.push_back(f + ": " + log);
  };
  TDbIO::OpenDatabase(file);
  ASSERT_EQ(told.size(), 1u);
  // The cut page's entries come back from the copy kept of it.
  EXPECT_NE(told[0].find("Directory page " + std::to_string(lastDirPage) + " read from its copy"), std::string::npos)
      << told[0];
  // The repaired file opens as usual, with every table (those that lost
  // pages past the cut start again, their files kept aside), and takes notes.
  EXPECT_FALSE(TDbIO::IsReadOnly());
  for (const TEdbTableSchema& schema : EdbSchema()) EXPECT_NE(TDbIO::TableByName(schema.Name), nullptr) << schema.Name;
  AddNote("sn_default", 7, "after the repair");
  TDbIO::FreeDatabase();
  TDbIO::OpenDatabase(file);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(NoteText(7), "after the repair");
}

// Every repair keeps the file as it was beside it first (a second repair
// numbers its copy past the first); a repair that cannot be made offers a new
// store in the file's place, its copy kept, and without it leaves the file as
// it was; a file that can be neither opened nor made leaves the program an
// empty store that takes nothing, and the reader told why.
TEST_F(EdbTest, ARepairKeepsTheFileAsItWasAndAStoreThatCannotBeMadeIsToldAndStoodIn) {
  Start();
  const std::string file = FProgram.File("cut.edb");
  const std::string kept = FProgram.File("cut (before repair).edb");
  TDbIO::OpenDatabase(file);
  AddNote("sn_default", 3, "a note");
  TDbIO::FreeDatabase();
  ASSERT_GE(containertest::CutWhereDirectoryPageBegins(file, -1).Page, 0);
  THooksReset reset;
  std::vector<std::string> offered;
  bool startEmpty = false;
  TDbIO::DamagedFileHooks().AskRepair = [](const std::string&, const std::string&) { return true; };
  TDbIO::DamagedFileHooks().AskStartEmpty = [&](const std::string& f, const std::string& k, const std::string&) {
    offered.push_back(f + "|" + k);
    return startEmpty;
  };
  for (const std::string& copy : {kept, FProgram.File("cut (before repair 2).edb")}) {
    SCOPED_TRACE(copy);
    const std::string damaged = testsupport::ReadFileBytes(file);
    TDbIO::OpenDatabase(file);
    EXPECT_EQ(TDbIO::KeptBeforeRepair(), copy);
    EXPECT_TRUE(testsupport::ReadFileBytes(copy) == damaged) << "the copy is not the file as it was";
    EXPECT_FALSE(TDbIO::IsReadOnly());
    TDbIO::FreeDatabase();
    ASSERT_GE(containertest::CutWhereDirectoryPageBegins(file, -1).Page, 0);
  }
  EXPECT_TRUE(offered.empty());

  // Zeros: no container to repair.
  const std::string zeros(testsupport::ReadFileBytes(file).size(), '\0');
  for (const char* name : {"cut (before repair).edb", "cut (before repair 2).edb"}) DeleteFile(FProgram.File(name));
  testsupport::WriteFileBytes(file, zeros);
  std::string error = "<no exception>";
  try {
    TDbIO::OpenDatabase(file);
  } catch (const Exception& e) {
    error = e.Message();
  }
  EXPECT_EQ(error.rfind("Your personal notes file \"" + file + "\" could not be repaired.", 0), 0u) << error;
  EXPECT_NE(error.find(kept), std::string::npos) << error;
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], file + "|" + kept);
  EXPECT_TRUE(testsupport::ReadFileBytes(file) == zeros) << "the file refused a new store was changed";
  EXPECT_TRUE(testsupport::ReadFileBytes(kept) == zeros);
  TDbIO::FreeDatabase();
  DeleteFile(kept);
  startEmpty = true;
  TDbIO::OpenDatabase(file);
  EXPECT_TRUE(testsupport::ReadFileBytes(kept) == zeros);
  EXPECT_FALSE(TDbIO::IsReadOnly());
  EXPECT_EQ(NoteText(3), "<none>");
  AddNote("sn_default", 7, "in the new store");
  TDbIO::FreeDatabase();
  TDbIO::OpenDatabase(file);
  EXPECT_EQ(NoteText(7), "in the new store");
  TDbIO::FreeDatabase();

  // A folder at the file's name: neither opened nor made.
  const std::string folder = FProgram.File("folder.edb");
  ASSERT_TRUE(CreateDir(folder));
  TakeFileProblems();
  TDbIO::OpenDatabase(folder);
  EXPECT_TRUE(TDbIO::IsStandIn());
  EXPECT_TRUE(TDbIO::IsReadOnly());
  EXPECT_NE(TDbIO::TableByName("sn_default"), nullptr);
  const std::vector<std::string> told = TakeFileProblems();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("\"" + folder + "\" cannot be opened or made"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("A folder named \"folder.edb\""), std::string::npos) << told[0];
  EXPECT_TRUE(DirectoryExists(folder));
}

TEST_F(EdbTest, ARepairedNotesFileWhoseTablesLostFilesStartsThemAgain) {
  Start();
  const std::string file = FProgram.File("cut.edb");
  TDbIO::OpenDatabase(file);
  AddNote("sn_default", 3, "written after every table was made"); // its pages now lie past the directory's
  TDbIO::FreeDatabase();
  // Cut early in the directory: most tables lose files with it.
  ASSERT_GE(containertest::CutWhereDirectoryPageBegins(file, 1).Page, 0)
      << "the notes file's directory has a single page";
  std::string told;
  THooksReset reset;
  TDbIO::DamagedFileHooks().AskRepair = [](const std::string&, const std::string&) { return true; };
  TDbIO::DamagedFileHooks().TellRepaired = [&](const std::string&, const std::string& log) { told += log; };
  TDbIO::OpenDatabase(file);
  EXPECT_NE(told.find("directory page(s) lost"), std::string::npos) << told;
  // The notes table lost pages of its files: they are kept aside, the
  // table is new.
  EXPECT_NE(told.find("\"sn_default_backup\" and it starts empty"), std::string::npos) << told;
  EXPECT_EQ(NoteText(3), "<none>");
  EXPECT_FALSE(TDbIO::IsReadOnly());
  AddNote("sn_default", 7, "after the repair");
  TDbIO::FreeDatabase();
  TDbIO::OpenDatabase(file);
  EXPECT_EQ(NoteText(7), "after the repair");
}

// Random bytes over one page of a notes file, as a failing disk leaves it:
// over any page of the file's directory, Yes to the repair, and every note
// is there with its text (verse notes and footnotes, written by the test);
// over the pages holding a note's own words, that note alone is lost, and
// reading it names the file that failed. A repair of a whole file keeps
// every note.
TEST_F(EdbTest, RandomBytesOverAPageOfANotesFileLoseOnlyTheNoteWhoseOwnBytesTheyHit) {
  Start();
  const std::string file = FProgram.File("notes.edb");
  // One long note, its words over pages of their own, with a mark in the
  // middle to find them by.
  std::string longNote;
  for (int i = 0; longNote.size() < 12000; ++i) longNote += "line " + std::to_string(i) + " of the long note; ";
  const std::string mark = "MIDDLE-OF-THE-LONG-NOTE";
  longNote.insert(6000, mark);
  const std::map<int, std::string> notes = {
      {3, "In the beginning"}, {7, "a second note"}, {12, "\xCE\xB1\xCF\x89 kept as bytes"}, {40, longNote}, {99, "the last"}};
  TDbIO::OpenDatabase(file);
  for (const auto& [verse, text] : notes) AddNote("sn_default", verse, text);
  AddNote("fn_default", 5, "a footnote");
  TDbIO::FreeDatabase();
  const std::string sound = testsupport::ReadFileBytes(file);
  std::vector<int32_t> dirPages;
  {
    TESingleFileStore store(file, 0x40, false);
    dirPages = store.Directory().DirPages();
  }
  ASSERT_GE(dirPages.size(), 2u) << "a directory of one page tests little";
  const auto pageAt = [](int32_t page) { return size_t(280 + int64_t(page) * 4096); };
  // The pages that hold the long note's mark (a copy may lie in pages a
  // journal gave back).
  std::vector<int32_t> markPages;
  for (size_t at = sound.find(mark); at != std::string::npos; at = sound.find(mark, at + 1))
    markPages.push_back(int32_t((at - 280) / 4096));
  ASSERT_FALSE(markPages.empty());

  struct TCase {
    std::string What;
    std::vector<int32_t> Pages;
  };
  std::vector<TCase> cases{{"a whole file", {}}, {"the pages of the long note's words", markPages}};
  for (size_t k = 0; k < dirPages.size(); ++k)
    cases.push_back({"the directory page at chain place " + std::to_string(k), {dirPages[k]}});
  THooksReset reset;
  std::string told;
  TDbIO::DamagedFileHooks().AskRepair = [](const std::string&, const std::string&) { return true; };
  TDbIO::DamagedFileHooks().TellRepaired = [&](const std::string&, const std::string& log) { told += log; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    told.clear();
    std::string damaged = sound;
    uint32_t seed = 77;
    for (int32_t p : c.Pages)
      for (size_t i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        damaged[pageAt(p) + i] = char(seed >> 16);
      }
    testsupport::WriteFileBytes(file, damaged);
    TDbIO::OpenDatabase(file);
    if (c.Pages.empty()) TDbIO::RepairAndCompact();
    EXPECT_FALSE(TDbIO::IsReadOnly());
    const bool longHit = c.Pages == markPages;
    // A note that cannot be read is as lost as one that is gone.
    const auto noteText = [](int verse) {
      try {
        return NoteText(verse);
      } catch (const Exception& e) {
        return "<error: " + e.Message() + ">";
      }
    };
    for (const auto& [verse, text] : notes) {
      if (verse == 40 && longHit) {
        // Its own pages hold nothing else: the store opens, and the note
        // read says which file failed it.
        const std::string read = noteText(verse);
        EXPECT_TRUE(read.rfind("<error: ", 0) == 0 && read.find("sn_default") != std::string::npos) << read;
      } else {
        EXPECT_EQ(noteText(verse), text) << "the note on verse " << verse << "\n" << told;
      }
    }
    std::string footnote;
    TDbIO::GetFootnote(5, "default", footnote);
    EXPECT_EQ(footnote, "a footnote") << told;
    // A directory page destroyed asks for the repair, which reads the
    // page's entries from its copy.
    const bool directoryHit = !c.Pages.empty() && !longHit;
    if (directoryHit) {
      EXPECT_NE(told.find("read from its copy"), std::string::npos) << told;
    } else {
      EXPECT_EQ(told, "");
    }
    const std::string kept = TDbIO::KeptBeforeRepair();
    TDbIO::FreeDatabase();
    if (directoryHit) {
      EXPECT_TRUE(testsupport::ReadFileBytes(kept) == damaged) << "the file as it was is not kept";
      DeleteFile(kept);
    }
  }
}

TEST_F(EdbTest, ARepairBackupInTheFileIsNoNotesTable) {
  Start();
  const std::string file = FProgram.File("backup.edb");
  {
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.CreateDatabase();
    TDbTable sn(db);
    sn.TableName = "sn_default_backup";
    sn.FieldDefs = EdbSchema()[0].Fields;
    sn.IndexDefs = EdbSchema()[0].Indexes;
    sn.CreateTable();
    // Damaged as the files a repair keeps may be.
    TAbstractFile* dat = db.FileSystem()->OpenFile("sn_default_backup.dat", false, false, false);
    const std::string junk(64, 'j');
    dat->WriteAt(0, junk.data(), static_cast<int64_t>(junk.size()));
    db.FileSystem()->CloseFile(dat);
  }
  TDbIO::OpenDatabase(file);
  EXPECT_EQ(TDbIO::TableByName("sn_default_backup"), nullptr);
  ASSERT_NE(TDbIO::TableByName("sn_default"), nullptr);
  EXPECT_TRUE(TDbIO::Database()->TableExists("sn_default_backup")); // left for the user's data
}

// A start from another working folder (a shortcut, the Run key, a command
// line) must find the notes in the program folder, not make a new file.
TEST_F(EdbTest, RelativeNamesResolveAgainstTheProgramFolder) {
  struct Case {
    const char* name;
    const char* config;
    bool bInProgram;
    const char* expected;
  };
  const Case cases[] = {
      {"no key", "", false, "user.edb"},
      {"blanks and second existing", "[general]\r\nuser.file.paths= a.edb ;  b.edb \r\n", true, "b.edb"},
      {"none existing", "[general]\r\nuser.file.paths= a.edb ; b.edb\r\n", false, "user.edb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir program, elsewhere;
    if (*c.config) testsupport::WriteFileBytes(program.File("config.ini"), c.config);
    if (c.bInProgram) testsupport::WriteFileBytes(program.File("b.edb"), "x");
    // The working folder has a decoy of every name.
    for (const char* n : {"a.edb", "b.edb", "user.edb"}) testsupport::WriteFileBytes(elsewhere.File(n), "x");
    InitGlobals(program.Path());
    ASSERT_TRUE(SetCurrentDir(elsewhere.Path()));
    EXPECT_TRUE(SameText(FindUserDatabaseFile(), ExpandFileName(program.File(c.expected)))) << FindUserDatabaseFile();
    SetCurrentDir(FSavedDir);
    FinalizeGlobals();
    core::lang::FinalizeUnit(); // it holds the language file of the folder
    core::lang::EnsureCoreLang();
  }

  // End to end: notes written from one working folder are found from another.
  Start();
  ASSERT_TRUE(SetCurrentDir(FProgram.Path()));
  TDbIO::OpenDatabase(FindUserDatabaseFile());
  AddNote("sn_default", 100, "saved from the program folder");
  TDbIO::FreeDatabase();
  ASSERT_TRUE(SetCurrentDir(FElsewhere.Path()));
  TDbIO::OpenDatabase(FindUserDatabaseFile());
  EXPECT_EQ(NoteText(100), "saved from the program folder");
  EXPECT_FALSE(FileExists(FElsewhere.File("user.edb")));
  EXPECT_TRUE(SameText(UserDatabasePath("C:\\notes\\x.edb"), "C:\\notes\\x.edb"));
}

TEST_F(EdbTest, HeldByAnotherOpenerTheStoreIsReadOnly) {
  Start();
  const std::string file = FProgram.File("user.edb");
  TDbIO::OpenDatabase(file);
  AddNote("sn_default", 9, "shared");
  TDbIO::FreeDatabase();

  // Another program holds the file the way a container does: it writes and
  // lets others only read. (Databases of this process would share it.)
  TFileHandle holder = FileOpen(file, fmOpenReadWrite | fmShareDenyWrite);
  ASSERT_NE(holder, INVALID_FILE);

  TDbIO::OpenDatabase(file);
  EXPECT_TRUE(TDbIO::IsReadOnly());
  EXPECT_FALSE(TDbIO::UpgradeDatabase());
  TDbIO::RepairAndCompact(); // does nothing for a reader
  EXPECT_EQ(NoteText(9), "shared");
  ASSERT_EQ(TDbIO::NotedVerses()->Count(), 1);

  TDbIO::FreeDatabase();
  FileClose(holder);
  TDbIO::OpenDatabase(file);
  EXPECT_FALSE(TDbIO::IsReadOnly());
}

unsigned long RunReaderChild(const std::string& file) {
  return testsupport::RunTestChild("EdbCrossProcess.DISABLED_Reader", "LEXARO_EDB_CHILD", file, "--gtest_output=none");
}

std::string ErrorOf(const std::string& file) {
  return FileExists(file + ".err") ? testsupport::ReadFileBytes(file + ".err") : std::string();
}

// The second program instance's side: it may only read what the first holds.
TEST(EdbCrossProcess, DISABLED_Reader) {
  const char* file = std::getenv("LEXARO_EDB_CHILD");
  if (!file || !*file) GTEST_SKIP() << "runs only as a child process";
  try {
    TDbIO::OpenDatabase(file);
    if (!TDbIO::IsReadOnly()) std::_Exit(10);
    if (TDbIO::UpgradeDatabase()) std::_Exit(11);
    TDbTable* sn = TDbIO::TableByName("sn_default");
    if (!sn || !sn->Locate("vindex", {TVariant(9)}) || sn->FieldByName("text").AsString() != "shared") std::_Exit(12);
    if (TDbIO::NotedVerses()->Count() < 1 || TDbIO::NotedVerses()->Get(0) != 9) std::_Exit(13);
    TDbIO::FreeDatabase();
  } catch (const Exception& e) {
    testsupport::WriteFileBytes(std::string(file) + ".err", e.Message());
    std::_Exit(14);
  }
}

TEST_F(EdbTest, SecondProcessOpensTheHeldStoreReadOnly) {
  Start();
  const std::string file = FProgram.File("user.edb");
  TDbIO::OpenDatabase(file);
  AddNote("sn_default", 9, "shared");
  // A file the first instance has just created, still open.
  EXPECT_EQ(RunReaderChild(file), 0u) << ErrorOf(file);
  // The first instance keeps writing.
  EXPECT_FALSE(TDbIO::IsReadOnly());
  AddNote("sn_default", 10, "still writable");
  EXPECT_EQ(NoteText(10), "still writable");
  // What the first instance saved since is there for a later reader.
  EXPECT_EQ(RunReaderChild(file), 0u) << ErrorOf(file);
}

// Old files: notes tables without "format", a narrow config without "text".
void MakeOldFile(const std::string& file, std::optional<std::string> version, bool notesHaveFormat) {
  TDbDatabase db;
  db.SetDatabaseFileName(file);
  db.CreateDatabase();
  db.Connect();
  for (const char* name : {"sn_default", "fn_default"}) {
    TDbTable t(db);
    t.TableName = name;
    t.AutoIndexes = false; // the old files had none
    t.FieldDefs.Add("text", ftMemo);
    t.FieldDefs.Add("vindex", ftInteger);
    t.FieldDefs.Add("id", ftAutoInc);
    if (notesHaveFormat) t.FieldDefs.Add("format", ftWord);
    t.IndexDefs.Add("vindex", "vindex", ixUnique);
    t.IndexDefs.Add("PrimaryKey", "id", ixPrimary);
    t.CreateTable();
    t.Open();
    const std::pair<int, const char*> rows[] = {{1, "one<BR>two"}, {2, "<p>para</p><br>"}, {3, "plain"}};
    for (auto [v, text] : rows) {
      t.Insert();
      t.FieldByName("vindex").SetAsInteger(v);
      t.FieldByName("text").SetAsString(text);
      t.Post();
    }
    t.FlushBuffers();
  }
  {
    TDbTable t(db);
    t.TableName = "sub_default";
    t.AutoIndexes = false;
    t.FieldDefs.Add("cid", ftAutoInc, 0, true);
    t.FieldDefs.Add("viFrom", ftSmallint);
    t.FieldDefs.Add("viTo", ftSmallint);
    t.FieldDefs.Add("title", ftString, 150, true);
    t.FieldDefs.Add("comments", ftMemo);
    t.FieldDefs.Add("type", ftString, 1);
    if (notesHaveFormat) t.FieldDefs.Add("format", ftWord);
    t.IndexDefs.Add("title", "title");
    t.IndexDefs.Add("PrimaryKey", "cid", ixPrimary);
    t.CreateTable();
    t.Open();
    t.Insert();
    t.FieldByName("title").SetAsString("Faith");
    t.FieldByName("comments").SetAsString("a<br>b");
    t.FieldByName("type").SetAsString("G");
    t.Post();
    t.FlushBuffers();
  }
  TDbTable c(db);
  c.TableName = "config";
  c.AutoIndexes = false;
  c.FieldDefs.Add("id", ftAutoInc, 0, true);
  c.FieldDefs.Add("name", ftString, 100, true);
  c.FieldDefs.Add("value", ftString, 100);
  c.IndexDefs.Add("PrimaryKey", "id", ixPrimary);
  c.CreateTable();
  c.Open();
  c.Insert();
  c.FieldByName("name").SetAsString("colour");
  c.FieldByName("value").SetAsString("red");
  c.Post();
  if (version) {
    c.Insert();
    c.FieldByName("name").SetAsString("version");
    c.FieldByName("value").SetAsString(*version);
    c.Post();
  }
  c.FlushBuffers();
}

TEST_F(EdbTest, UpgradesOldFilesToTheCurrentVersion) {
  struct Case {
    const char* name;
    std::optional<std::string> version;
    bool converts;
  };
  const Case cases[] = {
      {"0.99", std::string("0.99"), true},
      {"no version row", std::nullopt, true},
      {"1.3", std::string("1.3"), false},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = FProgram.File(std::string("old") + c.name + ".edb");
    MakeOldFile(file, c.version, !c.converts);
    TDbIO::OpenDatabase(file);
    EXPECT_EQ(TDbIO::UpgradeDatabase(), c.converts);

    // Notes and footnotes alike.
    for (const char* table : {"sn_default", "fn_default"}) {
      SCOPED_TRACE(table);
      TDbTable* sn = TDbIO::TableByName(table);
      ASSERT_EQ(sn->RecordCount(), 3);
      struct Note { int vindex; const char* text; int format; };
      const Note converted[] = {{1, "one\r\ntwo", 3}, {2, "<p>para</p>\r\n", 4}, {3, "plain", 3}};
      const Note kept[] = {{1, "one<BR>two", 0}, {2, "<p>para</p><br>", 0}, {3, "plain", 0}};
      for (const Note& n : c.converts ? converted : kept) {
        ASSERT_TRUE(sn->Locate("vindex", {TVariant(n.vindex)}));
        EXPECT_EQ(sn->FieldByName("text").AsString(), n.text);
        EXPECT_EQ(sn->FieldByName("format").AsInteger(), n.format);
      }
    }
    // The tables the old file lacked are there, empty.
    EXPECT_EQ(TDbIO::Database()->GetTableNames().size(), 10u);
    EXPECT_EQ(TDbIO::TableByName("hl")->RecordCount(), 0);
    TDbTable* sub = TDbIO::TableByName("sub_default");
    ASSERT_EQ(sub->RecordCount(), 1);
    sub->First();
    EXPECT_EQ(sub->FieldByName("comments").AsString(), c.converts ? "a\r\nb" : "a<br>b");
    EXPECT_EQ(sub->FieldByName("format").AsInteger(), c.converts ? 3 : 0);

    TDbTable* config = TDbIO::TableByName("config");
    EXPECT_EQ(config->FieldByName("value").Size(), 300);
    EXPECT_NE(config->FindField("text"), nullptr);
    EXPECT_EQ(config->RecordCount(), 2);
    ASSERT_TRUE(config->Locate("name", {TVariant("colour")}));
    EXPECT_EQ(config->FieldByName("value").AsString(), "red");
    ASSERT_TRUE(config->Locate("name", {TVariant("version")}));
    EXPECT_EQ(config->FieldByName("value").AsString(), "1.5");
    config->Edit();
    config->FieldByName("value").SetAsString(std::string(300, 'v'));
    config->Post();
    EXPECT_EQ(config->FieldByName("value").AsString().size(), 300u);
    config->Edit();
    config->FieldByName("value").SetAsString("1.4");
    config->Post();

    // Closed and reopened, the file is current and nothing more is done.
    TDbIO::FreeDatabase();
    TDbIO::OpenDatabase(file);
    EXPECT_FALSE(TDbIO::UpgradeDatabase());
    EXPECT_EQ(TDbIO::Version(), "1.4");
    TDbIO::FreeDatabase();
  }
}

TEST_F(EdbTest, OldFilesTakeHighlightsWithoutTheirUpgrade) {
  Start();
  // A version that is no number stops the upgrade: the file stays 1.3.
  for (const char* version : {"1.3", "1.3b"}) {
    SCOPED_TRACE(version);
    const std::string file = FProgram.File(std::string("old") + version + ".edb");
    MakeOldFile(file, std::string(version), true);
    TDbIO::OpenDatabase(file);
    ASSERT_FALSE(TDbIO::IsReadOnly());
    TObjectList runs;
    notestest::MakeRuns("1:0-4=red 2:6-9", runs);
    EXPECT_EQ(TDbIO::SaveMarkup("KJV", 5, runs, 0), 1);
    TObjectList back;
    TDbIO::LoadMarkup("KJV", 5, back);
    EXPECT_EQ(notestest::RunsText(back), notestest::RunsText(runs));
    TDbIO::FreeDatabase();
    TDbIO::OpenDatabase(file);
    TObjectList reopened;
    TDbIO::LoadMarkup("KJV", 5, reopened);
    EXPECT_EQ(notestest::RunsText(reopened), notestest::RunsText(runs));
    TDbIO::FreeDatabase();
  }
}

// What an old file holds, read straight from its tables: notes and
// footnotes as "vindex=text", subjects by title, config by name.
std::string OldContents() {
  std::string out;
  for (const char* table : {"sn_default", "fn_default"}) {
    TDbTable* t = TDbIO::TableByName(table);
    out += std::string(table) + ":";
    for (t->First(); !t->Eof(); t->Next())
      out += " " + t->FieldByName("vindex").AsString() + "=" + t->FieldByName("text").AsString();
    out += "\n";
  }
  TDbTable* sub = TDbIO::TableByName("sub_default");
  for (sub->First(); !sub->Eof(); sub->Next())
    out += "sub: " + sub->FieldByName("title").AsString() + "=" + sub->FieldByName("comments").AsString() + "\n";
  TDbTable* config = TDbIO::TableByName("config");
  if (config->Locate("name", {TVariant("colour")})) out += "colour=" + config->FieldByName("value").AsString() + "\n";
  return out;
}

TEST_F(EdbTest, OldFilesOpenedAsTheProgramDoesTakeHighlightsAndVerseListsAndKeepTheirNotes) {
  struct Case {
    const char* name;
    std::optional<std::string> version;
    bool notesHaveFormat;
  };
  const Case cases[] = {
      {"0.99", std::string("0.99"), false},
      {"no version row", std::nullopt, false},
      {"1.3", std::string("1.3"), true},
      {"1.3b", std::string("1.3b"), true}, // no number: the upgrade stops on it
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = FProgram.File(std::string("program") + c.name + ".edb");
    MakeOldFile(file, c.version, c.notesHaveFormat);
    // The program opens the store at start and upgrades it later, once it
    // has found modules: what the user does in between is kept as well.
    TDbIO::OpenDatabase(file);
    ASSERT_FALSE(TDbIO::IsReadOnly());
    const std::string before = OldContents();
    const std::string expectedBefore = "sn_default: 1=one<BR>two 2=<p>para</p><br> 3=plain\n"
                                       "fn_default: 1=one<BR>two 2=<p>para</p><br> 3=plain\n"
                                       "sub: Faith=a<br>b\ncolour=red\n";
    EXPECT_EQ(before, expectedBefore);
    TObjectList runs;
    notestest::MakeRuns("1:0-4=red 3:2-6=#00FF00", runs);
    EXPECT_EQ(TDbIO::SaveMarkup("KJV", 5, runs, 0), 1);
    TObjectList rows;
    rows.Add(new TVLEntry(nullptr, 10, 12));
    rows.Add(new TVLEntry(nullptr, 40, 0));
    const int list = TDbIO::SaveVerseList(-1, L"Psalms", 2, "kept", rows, "default");
    EXPECT_GT(list, 0);
    TDbIO::FreeDatabase();

    for (bool upgraded : {false, true}) {
      SCOPED_TRACE(upgraded ? "after the upgrade" : "reopened");
      TDbIO::OpenDatabase(file);
      if (upgraded) {
        try {
          TDbIO::UpgradeDatabase();
        } catch (const EConvertError&) {
          ASSERT_EQ(c.version, std::optional<std::string>("1.3b")); // left as it is
        }
      }
      TObjectList back;
      TDbIO::LoadMarkup("KJV", 5, back);
      EXPECT_EQ(notestest::RunsText(back), notestest::RunsText(runs));
      TObjectList loaded;
      uint8_t columns = 0;
      std::string comments;
      ASSERT_EQ(TDbIO::VerseListIdByTitle(L"Psalms", "default"), list);
      TDbIO::LoadVerseList(list, columns, comments, nullptr, loaded, "default");
      EXPECT_EQ(notestest::EntriesText(loaded), notestest::EntriesText(rows));
      EXPECT_EQ(columns, 2);
      EXPECT_EQ(comments, "kept");
      // Every old note is still there: as it was, or converted by the
      // upgrade of a 0.99 file.
      const bool converted = upgraded && !c.notesHaveFormat;
      EXPECT_EQ(OldContents(), converted ? "sn_default: 1=one\r\ntwo 2=<p>para</p>\r\n 3=plain\n"
                                           "fn_default: 1=one\r\ntwo 2=<p>para</p>\r\n 3=plain\n"
                                           "sub: Faith=a\r\nb\ncolour=red\n"
                                         : expectedBefore);
      TDbIO::FreeDatabase();
    }
  }
}

// Index 0 (the serial index) and then the declared indexes, one line per
// table of the store.
std::string StoreIndexes() {
  std::string out;
  for (const TEdbTableSchema& schema : EdbSchema()) {
    TDbTable* t = TDbIO::TableByName(schema.Name);
    out += schema.Name + ":";
    for (int32_t i = 1; t && i < t->DataManager()->IndexCount(); ++i) out += " " + t->DataManager()->Index(i).Name;
    out += "\n";
  }
  return out;
}

TEST_F(EdbTest, TheStoresTablesKeepOnlyTheirDeclaredIndexes) {
  std::string declared;
  for (const TEdbTableSchema& schema : EdbSchema()) {
    declared += schema.Name + ":";
    for (int i = 0; i < schema.Indexes.Count(); ++i) declared += " " + schema.Indexes[i].Name;
    declared += "\n";
  }
  Start();
  // A new file, and an old one that the upgrade restructures, both after
  // a repair and compaction too.
  const std::string fresh = FProgram.File("fresh.edb"), old = FProgram.File("old.edb");
  MakeOldFile(old, std::string("0.99"), false);
  for (const std::string& file : {fresh, old}) {
    SCOPED_TRACE(file);
    TDbIO::OpenDatabase(file);
    EXPECT_EQ(TDbIO::UpgradeDatabase(), file == old);
    EXPECT_EQ(StoreIndexes(), declared);
    TDbIO::RepairAndCompact();
    EXPECT_EQ(StoreIndexes(), declared);
    TDbIO::FreeDatabase();
  }
}

TEST_F(EdbTest, AnIndexTheFilesLostIsMadeAgainAtOpen) {
  Start();
  const std::string file = FProgram.File("lost.edb");
  TDbIO::OpenDatabase(file);
  EXPECT_TRUE(TDbIO::OpenRepairs().empty());
  TDbIO::SetVerseNote(7, "seven", "default");
  TDbIO::FreeDatabase();
  {
    // The index file of the notes goes: its definitions with it.
    TDbDatabase db;
    db.SetDatabaseFileName(file);
    db.Connect();
    ASSERT_TRUE(db.FileSystem()->FileExists("sn_default.idx"));
    db.FileSystem()->DeleteFile("sn_default.idx");
  }
  TDbIO::OpenDatabase(file);
  bool told = false;
  for (const std::string& note : TDbIO::OpenRepairs()) told = told || note.find("\"vindex\" made again") != std::string::npos;
  EXPECT_TRUE(told);
  std::string text;
  uint8_t format = 0;
  TDbIO::GetVerseNote(7, format, "default", text);
  EXPECT_EQ(text, "seven");
  EXPECT_EQ(TDbIO::SetVerseNote(8, "eight", "default"), 2);
  // The unique check is back.
  TDbTable* sn = TDbIO::TableByName("sn_default");
  sn->Insert();
  sn->FieldByName("vindex").SetAsInteger(7);
  EXPECT_THROW(sn->Post(), EDatabaseError);
  sn->Cancel();
  TDbIO::FreeDatabase();
}

TEST_F(EdbTest, AFailedFirstHighlightOfAModuleLeavesNoModuleNumber) {
  Start();
  const std::string file = FProgram.File("stray.edb");
  TDbIO::OpenDatabase(file);
  const int32_t checkpointBytes = TDbDataManager::CheckpointBytes;
  TDbDataManager::CheckpointBytes = 1 << 20; // each flush one journal frame
  bool failed = false;
  // The module's number is flushed (and taken into the store's list), then
  // the flush of the save's record fails before it writes anything.
  TDbDataManager::FlushFault = [&](int step) {
    if (!failed && step == 1 && TDbIO::ModuleIds().size() == 1) {
      failed = true;
      throw EWriteError("disk full");
    }
  };
  TObjectList runs;
  notestest::MakeRuns("1:0-4=red", runs);
  EXPECT_THROW(TDbIO::SaveMarkup("NEWMOD", 5, runs, 0), EWriteError);
  TDbDataManager::FlushFault = nullptr;
  TDbDataManager::CheckpointBytes = checkpointBytes;
  for (const auto& [id, number] : TDbIO::ModuleIds()) EXPECT_NE(id, "NEWMOD");
  EXPECT_EQ(TDbIO::TableByName("hl_volumes")->RecordCount(), 0);
  TDbIO::FreeDatabase();
  TDbIO::OpenDatabase(file);
  EXPECT_EQ(TDbIO::TableByName("hl_volumes")->RecordCount(), 0);
  EXPECT_TRUE(TDbIO::ModuleIds().empty());
  TDbIO::FreeDatabase();
}

TEST(StrToFloatDot, UsesTheDotWhateverTheLocale) {
  EXPECT_DOUBLE_EQ(StrToFloatDot("1.3"), 1.3);
  EXPECT_DOUBLE_EQ(StrToFloatDot("0.99"), 0.99);
  EXPECT_THROW(StrToFloatDot("1,3"), EConvertError);
}

} // namespace
