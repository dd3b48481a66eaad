// Module start-up: the folders searched, the files found, per-module
// settings and order, index rebuilding, modules that cannot open, and the
// questions asked when no module is found.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/lang/CoreLang.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"

using namespace testmodules;

namespace {

// Runs the start-up of TVolumeManager against real files in temporary folders, with the user's
// side replaced by hooks that count calls and give prepared answers. A test writes its modules and
// config.ini first and then constructs the manager, because the constructor does the searching,
// indexing, opening and asking. The results are read from the manager's lists, the fixture's
// counters and the files left on disk. The counters run on through a test, so a second manager in
// the same test adds to the first one's numbers.
class VolumeManagerTest : public ::testing::Test {
protected:
  // The hooks go in before a test constructs its manager, since the constructor calls them. The
  // old set is copied first so that TearDown can put it back.
  void SetUp() override {
    FSavedHooks = VolumeManagerHooks();
    TVolumeManagerHooks& h = VolumeManagerHooks();
    h.ConfirmBrowse = [this] {
      ++FConfirms;
      return FConfirmAnswer;
    };
    h.AskForFolder = [this](const std::string& status, std::string& folder) {
      ++FAsks;
      FAskStatus = status;
      folder = FChosenFolder;
      // With no folder chosen the hook returns false, which stands for the user cancelling the
      // folder browser.
      return !FChosenFolder.empty();
    };
    h.SetStatus = [this](const std::string& text) { FStatus.push_back(text); };
    h.AdvanceProgress = [this](int steps) { FProgress += steps; };
    h.ProcessMessages = [] {};
    h.Terminate = [this] { ++FTerminates; };
    core::lang::EnsureCoreLang();
    InitGlobals(FProgram.Path());
  }
  void TearDown() override {
    FinalizeGlobals();
    core::lang::FinalizeUnit(); // it holds the language file of FProgram
    // The lambdas hold a pointer to this fixture, so they must not stay installed once the test
    // object is gone.
    VolumeManagerHooks() = FSavedHooks;
  }
  void WriteConfig(const std::string& text) { testsupport::WriteFileBytes(FProgram.File("config.ini"), text); }
  // Writes the module without an index, leaving the index to the manager under test.
  static std::string Module(const std::string& path, ModuleKind kind, std::vector<std::wstring> info = {}) {
    TModuleLayout layout;
    layout.Kind = kind;
    // Short modules read fine (the rest are missing verses), but the
    // information section must follow the kind's last verse line.
    layout.Lines = info.empty() ? 20 : -1;
    // The move comes after the length was chosen by info.empty(), because a moved-from vector may
    // look empty.
    layout.Info = std::move(info);
    return WriteModule(path, layout);
  }
  static std::vector<std::string> Ids(const std::vector<TVolume*>& volumes) {
    std::vector<std::string> ids;
    for (const TVolume* v : volumes) ids.push_back(v->Id());
    return ids;
  }

  testsupport::TempDir FProgram;
  testsupport::TempDir FOther;
  TVolumeManagerHooks FSavedHooks;
  bool FConfirmAnswer = false;
  std::string FChosenFolder;
  std::string FAskStatus;
  int FConfirms = 0, FAsks = 0, FTerminates = 0, FProgress = 0;
  std::vector<std::string> FStatus;
};

TEST_F(VolumeManagerTest, SearchesEachFolderOnceAndSkipsEmptyOrMissingEntries) {
  Module(FProgram.File("p.ont"), mkWholeBible);
  Module(FOther.File("o.nt"), mkNewTestament);
  const std::string other = ExcludeTrailingBackslash(FOther.Path());
  // Six entries name two usable folders: the other folder in upper case, the same in lower case
  // with a backslash, an empty entry, a blank, a missing folder and the program's own folder.
  WriteConfig("[general]\nvolume.root.paths=" + AnsiUpperCase(other) + ";" + AnsiLowerCase(other) +
              "\\;; ;" + FOther.File("missing") + ";" + FProgram.Path() + "\n");
  TVolumeManager manager;
  EXPECT_EQ(2u, manager.SearchFolders().size());
  for (const std::string& folder : manager.SearchFolders()) EXPECT_GT(folder.size(), 3u) << "a drive's root";
  std::vector<std::string> ids = Ids(manager.Volumes());
  // Sorted because the order in which the folders are searched is not the subject here.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<std::string>{"o", "p"}), ids);
  EXPECT_TRUE(manager.Problems().empty());
  EXPECT_EQ(0, FTerminates);
}

TEST_F(VolumeManagerTest, OnlyLowerCaseExtensionsOpenAndIdsMatchExactly) {
  Module(FProgram.File("a.ot"), mkOldTestament);
  Module(FProgram.File("B.OT"), mkOldTestament);
  Module(FProgram.File("c.nt"), mkNewTestament);
  Module(FProgram.File("d.ont"), mkWholeBible);
  Module(FProgram.File("e.txt"), mkWholeBible);
  TVolumeManager manager;
  EXPECT_EQ((std::vector<std::string>{"a", "c", "d"}), Ids(manager.Volumes()));
  EXPECT_TRUE(FileExists(FProgram.File("B.OT.idx"))) << "indexed though not opened";
  EXPECT_FALSE(FileExists(FProgram.File("e.txt.idx")));
  // The four are a.ot, B.OT, c.nt and d.ont: the search takes an extension in either case, while
  // opening needs it in lower case.
  EXPECT_EQ(4, manager.IndexesBuilt());
  ASSERT_NE(nullptr, manager.FindVolume("a"));
  EXPECT_EQ(mkOldTestament, manager.FindVolume("a")->Kind());
  EXPECT_EQ(mkNewTestament, manager.FindVolume("c")->Kind());
  EXPECT_EQ(nullptr, manager.FindVolume("A"));
  EXPECT_EQ(nullptr, manager.FindVolume("B"));
  EXPECT_EQ(nullptr, manager.FindVolume(""));

  TStringList found;
  EXPECT_EQ(1, FindModuleFiles(FProgram.Path() + "*.nt", found));
  EXPECT_EQ(FProgram.File("c.nt"), found.Strings(0));
}

TEST_F(VolumeManagerTest, SettingsOverrideAndOrderTheModules) {
  Module(FProgram.File("a.ot"), mkOldTestament, {L"short.title=A title", L"lang=en"});
  Module(FProgram.File("c.nt"), mkNewTestament);
  Module(FProgram.File("d.ont"), mkWholeBible, {L"charset=0"});
  // Sorting is by order, so c with 1 comes before a with 2. The section for a also replaces the
  // title and language that its own information section gives; d has no section and shows the
  // defaults.
  WriteConfig("[bible:a]\nvisible=0\norder=2\nshort.title=Mine\ndescription=My text\nlang=de\ncolor.index=3\n"
              "charset=161\n[bible:c]\norder=1\nvisible=x\ncharset=417\nshort.title=  \n");
  TVolumeManager manager;
  EXPECT_EQ((std::vector<std::string>{"c", "a", "d"}), Ids(manager.Volumes()));
  EXPECT_EQ((std::vector<std::string>{"c", "d"}), Ids(manager.VisibleVolumes()));
  EXPECT_EQ(3, manager.ModuleCount());
  EXPECT_EQ(2, manager.VisibleCount());
  TVolume* a = manager.FindVolume("a");
  EXPECT_FALSE(manager.IsVisible(a));
  EXPECT_EQ("Mine", a->ShortTitle);
  EXPECT_EQ("My text", a->Description);
  EXPECT_EQ("de", a->Lang);
  EXPECT_EQ(3, a->ColorIndex);
  EXPECT_EQ(161, a->Charset);
  EXPECT_EQ(1253, a->CodePage);
  TVolume* d = manager.FindVolume("d");
  EXPECT_EQ("D", d->ShortTitle);
  // Without an order setting a module gets the largest int and so sorts after those that have one.
  EXPECT_EQ(2147483647, d->Order);
  EXPECT_EQ(-1, d->ColorIndex);
  EXPECT_EQ(1252, d->CodePage);
  EXPECT_TRUE(manager.FindVolume("c")->Visible) << "a Boolean that is no number reads as the default";
  // 417 is 256 + 161, so a value cut to one byte would pass for charset 161 and give 1253 instead
  // of 1252.
  EXPECT_EQ(1252, manager.FindVolume("c")->CodePage) << "a number that is no charset keeps the module's own";
  EXPECT_EQ("C", manager.FindVolume("c")->ShortTitle) << "a blank title keeps the module's own";

  // Order 0 puts a before c, which has 1. The fields are plain data, so SortVolumes is called
  // before the lists are read again.
  a->Order = 0;
  a->Visible = true;
  d->Visible = false;
  manager.SortVolumes();
  EXPECT_EQ((std::vector<std::string>{"a", "c", "d"}), Ids(manager.Volumes()));
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), Ids(manager.VisibleVolumes()));
  EXPECT_FALSE(manager.IsVisible(d));
}

TEST_F(VolumeManagerTest, CurrentIndexesAreKeptAndChangedModulesReindexed) {
  Module(FProgram.File("a.ot"), mkOldTestament);
  Module(FProgram.File("c.nt"), mkNewTestament);
  {
    TVolumeManager manager;
    EXPECT_EQ(2, manager.IndexesBuilt());
    // Whole division accepts 80 to 119 steps: 40 for each of the two indexes, with room for fewer
    // than 40 steps from the rest of the start-up.
    EXPECT_EQ(2, FProgress / 40);
    ASSERT_EQ(4u, FStatus.size());
    EXPECT_EQ(LangMessage("rc_splash_build_index") + " \"a.ot\"", FStatus[0]);
    EXPECT_EQ(LangMessage("rc_splash_init"), FStatus[1]);
    EXPECT_NE("...", FStatus[1]);
  }
  // Kept for the last check, which shows that rebuilding the index of c left the one of a as it
  // was.
  const std::string before = testsupport::ReadFileBytes(FProgram.File("a.ot.idx"));
  {
    TVolumeManager manager;
    EXPECT_EQ(0, manager.IndexesBuilt());
  }
  // With an information line Module writes the full number of verse lines instead of 20, so the
  // module differs clearly from the one its index was made for.
  Module(FProgram.File("c.nt"), mkNewTestament, {L"lang=en"});
  {
    TVolumeManager manager;
    EXPECT_EQ(1, manager.IndexesBuilt());
    EXPECT_EQ("en", manager.FindVolume("c")->Lang);
  }
  EXPECT_EQ(before, testsupport::ReadFileBytes(FProgram.File("a.ot.idx")));
}

TEST_F(VolumeManagerTest, ModulesThatCannotOpenAreSkippedAndReported) {
  Module(FProgram.File("good.ot"), mkOldTestament);
  Module(FProgram.File("charset.nt"), mkNewTestament, {L"charset=greek"});
  Module(FProgram.File("version.nt"), mkNewTestament, {L"version=two"});
  Module(FProgram.File("locked.ont"), mkWholeBible);
  Module(FProgram.File("noindex.ot"), mkOldTestament);
  CreateDir(FProgram.File("noindex.ot.idx")); // the index cannot be written
  // While this handle is open, the exclusive share mode makes another open of the file fail. It is
  // closed after the manager has been constructed, not before.
  TFileHandle lock = FileOpen(FProgram.File("locked.ont"), fmOpenRead | fmShareExclusive);
  ASSERT_NE(INVALID_FILE, lock);
  std::unique_ptr<TVolumeManager> manager;
  // Empties the list of file problems, so that the count taken further down holds just those of
  // this start-up.
  TakeFileProblems();
  EXPECT_NO_THROW(manager = std::make_unique<TVolumeManager>());
  FileClose(lock);
  // A module whose index its file will not take reads from the index made:
  // the index file is told as every file the program cannot write.
  EXPECT_EQ((std::vector<std::string>{"good", "noindex"}), Ids(manager->Volumes()));
  // The three are the two bad values and the locked file; noindex is not among them because it did
  // open.
  ASSERT_EQ(3u, manager->Problems().size());
  std::string all;
  for (const std::string& p : manager->Problems()) all += p + "\n";
  for (const char* name : {"charset.nt: ", "version.nt: ", "locked.ont: "})
    EXPECT_NE(std::string::npos, all.find(name)) << name << " in\n" << all;
  const std::vector<std::string> told = TakeFileProblems();
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(0u, told[0].find("The index file \"" + FProgram.File("noindex.ot.idx") + "\"")) << told[0];
  EXPECT_NE(std::string::npos, told[0].find("A folder named \"noindex.ot.idx\"")) << told[0];
  TVolume* noindex = manager->FindVolume("noindex");
  ASSERT_NE(nullptr, noindex);
  EXPECT_EQ(mkOldTestament, noindex->Kind());
  // Its verses as those of the same text read through its index file.
  TVolume* good = manager->FindVolume("good");
  ASSERT_NE(nullptr, good);
  // These verses lie within the 20 lines of a short module. The check for text that is not empty
  // keeps two empty verses from passing as equal.
  for (int verse : {1, 2, 10}) {
    EXPECT_FALSE(good->GetVerse(verse, false, false, false).empty()) << verse;
    EXPECT_EQ(good->GetVerse(verse, false, false, false), noindex->GetVerse(verse, false, false, false)) << verse;
  }
  EXPECT_TRUE(DirectoryExists(FProgram.File("noindex.ot.idx")));
  EXPECT_EQ(0, FTerminates);
  RemoveDir(FProgram.File("noindex.ot.idx"));
}

// A module's message names its folder as the reader named it, not by the
// short form the folder is known by.
TEST_F(VolumeManagerTest, AProblemNamesTheModulesFolderByItsLongName) {
  const std::string folder = FOther.File("My Bible texts folder");
  ASSERT_TRUE(CreateDir(folder));
  Module(folder + "\\noindex.ot", mkOldTestament);
  ASSERT_TRUE(CreateDir(folder + "\\noindex.ot.idx"));
  WriteConfig("[general]\nvolume.root.paths=" + folder + "\n");
  Module(FProgram.File("good.ot"), mkOldTestament);
  {
    // Drops problems told earlier, so that the single one expected below comes from this manager.
    TakeFileProblems();
    TVolumeManager manager;
    const std::vector<std::string> told = TakeFileProblems();
    ASSERT_EQ(1u, told.size());
    // The search text starts at the test's own folder, so the temporary path above it may have
    // either form.
    EXPECT_NE(std::string::npos, told[0].find("\\My Bible texts folder\\noindex.ot.idx")) << told[0];
  }
  RemoveDir(folder + "\\noindex.ot.idx");
}

TEST_F(VolumeManagerTest, NoModuleAsksTheUser) {
  // No: the application ends, the manager has no modules.
  {
    // FConfirmAnswer is still false, so the manager asks once, gets no and calls Terminate without
    // opening the folder browser.
    TVolumeManager manager;
    EXPECT_EQ(0, manager.ModuleCount());
    EXPECT_EQ(1, FConfirms);
    EXPECT_EQ(0, FAsks);
    EXPECT_EQ(1, FTerminates);
  }
  // Yes, then cancel.
  FConfirmAnswer = true;
  {
    // FChosenFolder is still empty, so the hook reports a cancel and Terminate is called a second
    // time.
    TVolumeManager manager;
    EXPECT_EQ(0, manager.ModuleCount());
    EXPECT_EQ(1, FAsks);
    EXPECT_EQ(LangMessage("rc_msg_bible_files_path"), FAskStatus);
    EXPECT_EQ(2, FTerminates);
  }
  // Yes, then a folder with modules: it becomes the search list.
  Module(FOther.File("x.nt"), mkNewTestament);
  FChosenFolder = ExcludeTrailingBackslash(FOther.Path());
  {
    TVolumeManager manager;
    EXPECT_EQ((std::vector<std::string>{"x"}), Ids(manager.Volumes()));
    EXPECT_EQ(2, FTerminates);
    // The chosen folder is written to the configuration as well as used, so a later start searches
    // it.
    EXPECT_EQ(FChosenFolder, ConfigReadString("volume.root.paths", "general", ""));
  }
  // Yes, then a folder without modules: asked again until cancelled.
  WriteConfig("");
  FChosenFolder = FProgram.Path();
  int asks = FAsks;
  // This hook leaves FAsks alone, which keeps it a fixed base of 2. The counter goes to 3 and 4,
  // both answered with true, and at 5 the hook returns false and ends the asking.
  VolumeManagerHooks().AskForFolder = [&](const std::string&, std::string& folder) {
    folder = FProgram.Path();
    return ++asks < FAsks + 3;
  };
  {
    // The program's folder holds no module, and the emptied configuration no longer names the
    // folder with x.nt, so this manager has to ask.
    TVolumeManager manager;
    EXPECT_EQ(0, manager.ModuleCount());
    EXPECT_EQ(FAsks + 3, asks);
    EXPECT_EQ(3, FTerminates);
  }
}

TEST_F(VolumeManagerTest, PlaceOutsideTheFileSystemIsAskedForAgain) {
  // The folder browser hands back "My Computer" by its shell name: no
  // module there, so the user is asked again and the next folder is used.
  Module(FOther.File("x.nt"), mkNewTestament);
  FConfirmAnswer = true;
  const std::vector<std::string> answers = {"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}",
                                            ExcludeTrailingBackslash(FOther.Path())};
  size_t asked = 0;
  VolumeManagerHooks().AskForFolder = [&](const std::string&, std::string& folder) {
    // The index stops at the last answer, so a manager that asked too often would fail the count
    // below rather than read past the vector.
    folder = answers[std::min(asked++, answers.size() - 1)];
    return true;
  };
  TVolumeManager manager;
  EXPECT_EQ(2u, asked);
  // The yes-or-no question comes again before the second folder is asked for.
  EXPECT_EQ(2, FConfirms);
  EXPECT_EQ(0, FTerminates);
  EXPECT_EQ((std::vector<std::string>{"x"}), Ids(manager.Volumes()));
}

TEST_F(VolumeManagerTest, GlobalManager) {
  Module(FProgram.File("a.ot"), mkOldTestament);
  CreateVolumeManager();
  ASSERT_NE(nullptr, VolumeManager);
  EXPECT_NE(nullptr, VolumeManager->FindVolume("a"));
  // Freeing also sets the global pointer to null, so code that tests it can tell that no manager
  // is left.
  FreeVolumeManager();
  EXPECT_EQ(nullptr, VolumeManager);
}

} // namespace
