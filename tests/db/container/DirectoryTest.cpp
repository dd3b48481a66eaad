/*
 * Checks how a directory entry is laid out in its 512 bytes, how wildcard names match, and how
 * paths resolve to slot numbers while entries are made, renamed, deleted and reused. The fixture
 * stacks a page file, a free-space manager and a directory manager; tests change entries through
 * the last one and look them up again, often after Reload has put a new manager on the same pages.
 * A look-up answers the slot from 0 up, -1 for the root, -2 when nothing is found and -3 when the
 * name exists only in another directory.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "db/container/ESFCDirectory.h"
#include "tests/TestSupport.h"

using testsupport::TempDir;

namespace {

// Bytes come out in memory order, high half first, so 0x11223344 stored little-endian reads
// "44332211".
std::string HexOf(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

TEST(ESFCDirEntry, EncodesFieldByField) {
  TDIREntry e;
  e.FirstMapPageNo = 0x11223344;
  e.Size = 0x0000000500000010ull;
  e.CreationTime = 0x0102030405060708ull;
  e.LastWriteTime = 0x1112131415161718ull;
  e.LastAccessTime = 0x2122232425262728ull;
  e.Attributes = 0x10;
  e.Parent = -1;
  e.IsDirectory = true;
  e.HasPassword = true;
  e.PasswordBlock[0] = 0xAA;
  e.PasswordBlock[171] = 0xBB;
  e.Name = "db";
  uint8_t raw[512];
  e.Encode(raw);
  EXPECT_EQ(HexOf(raw, 48), "44332211" "1000000005000000" "0807060504030201" "1817161514131211"
                          "2827262524232221" "10000000" "ffffffff" "00000000");
  EXPECT_EQ(raw[48], 0xAA);
  EXPECT_EQ(raw[219], 0xBB);
  EXPECT_EQ(HexOf(raw + 220, 8), "0100010064620000"); // flags: directory, not deleted, password; name "db"
  // The name starts at byte 224 and "db" ends at 225, so 226 + 286 = 512 covers the rest of the
  // entry. raw is not initialised, so Encode has to write these zeros itself.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 226), 286), std::string(286, '\0'));
  TDIREntry back = TDIREntry::Decode(raw);
  EXPECT_EQ(back.Size, e.Size);
  EXPECT_EQ(back.Parent, -1);
  EXPECT_EQ(back.Name, "db");
  EXPECT_TRUE(back.IsDirectory && back.HasPassword && !back.Deleted);
}

TEST(ESFCDirName, MatchesLikeTheSearchesExpect) {
  struct {
    const char* Pattern;
    const char* Name;
    bool Match;
  } cases[] = {
      {"NOTES.DAT", "notes.dat", true}, {"a?c", "abc", true},    {"a?c", "ac", false},  {"*", "anything", true},
      {"*.*", "noext", true},           {"*.dat", "x.dat", true}, {"*.dat", "x.idx", false},
      {"*.dat", ".dat", true},          {"a*b", "ab", true},      {"a*b", "axxbyb", true}, {"a*b", "axx", false},
      {"abc", "ab", false},             {"ab", "abc", false},
  };
  // A star may stand for nothing (".dat") and a question mark needs exactly one character ("ac"
  // fails). For "a*b" on "axxbyb" the match must not settle for the first b: the star has to
  // stretch over "xxby" to use up the whole name.
  for (auto& c : cases) EXPECT_EQ(ESFCMatchName(c.Pattern, c.Name), c.Match) << c.Pattern << " " << c.Name;
}

struct DirFixture : testing::Test {
  // The order of the members matters: PF needs the path from Dir, FS is built on PF, and DM on
  // both. They are destroyed in reverse, so the manager goes before the page file it works on.
  TempDir Dir;
  TPageFileManager PF{Dir.File("d.edb"), ESFCCreateMode, "", "", "", false, 4, 16};
  TFreeSpaceManager FS{PF};
  std::unique_ptr<TDIRManager> DM = std::make_unique<TDIRManager>(PF, FS);
  void Reload() {
    // The old manager is destroyed before the new one is built; a plain assignment would construct
    // the new one first, while the old one was still alive. PF and FS stay, so only the directory
    // is read back.
    DM.reset();
    DM = std::make_unique<TDIRManager>(PF, FS);
  }
};

TEST_F(DirFixture, ResolvesPaths) {
  ASSERT_TRUE(DM->CreateDir("\\d"));
  int f = DM->CreateEntry("\\f", "", "", "");
  int g = DM->CreateEntry("\\d\\g.dat", "", "", "");
  ASSERT_GE(f, 0);
  ASSERT_GE(g, 0);
  struct {
    const char* Path;
    int Expect;
  } cases[] = {{"\\", -1},        {"/", -1},          {"\\f", f},       {"f", f},          {"\\d\\..\\f", f},
               {"\\D\\G.DAT", g}, {"/d/g.dat", g},   {"\\d\\", 0},     {"\\d\\\\g.dat", -2}, {"\\nothing", -2},
               {"\\d\\f", -3},    {"", -2}};
  // The directory d was made first, hence slot 0 for its path with a trailing separator. A doubled
  // separator inside a path is an empty component and fails, and f below d gives -3 because f lies
  // in the root.
  for (auto& c : cases) EXPECT_EQ(DM->FindEntry(c.Path), c.Expect) << c.Path;
  EXPECT_EQ(DM->GetFullPath(g), "\\d\\g.dat");
}

TEST_F(DirFixture, ResolvesTheSameWithNamesOfAnyCharacters) {
  // Plain names are found by their folded form, others through the name
  // index; one name of the second kind sends every look-up the second way.
  ASSERT_TRUE(DM->CreateDir("\\d"));
  int g = DM->CreateEntry("\\d\\g.dat", "", "", "");
  // A hex escape takes in every hex digit that follows, so the letters after \xC9 and \xE9 must
  // not be hex digits; here a t and a blank end them.
  int x = DM->CreateEntry("\\d\\Note-\xC9t\xE9 2.dat", "", "", ""); // code page 1252 letters
  ASSERT_GE(g, 0);
  ASSERT_GE(x, 0);
  struct {
    const char* Path;
    int Expect;
  } cases[] = {{"\\D\\G.DAT", g}, {"\\d\\note-\xE9t\xC9 2.DAT", x}, {"\\g.dat", -3}, {"\\d\\h.dat", -2},
               {"\\d\\Note-\xC9t\xE9 2.dat", x}};
  for (auto& c : cases) EXPECT_EQ(DM->FindEntry(c.Path), c.Expect) << c.Path;
  Reload();
  for (auto& c : cases) EXPECT_EQ(DM->FindEntry(c.Path), c.Expect) << c.Path << " after reloading";
}

TEST_F(DirFixture, PagesChainAndSlotsAreReused) {
  for (int i = 0; i < 8; ++i) ASSERT_GE(DM->CreateEntry("\\file" + std::to_string(i), "", "", ""), 0);
  // Eight entries of 512 bytes make 4096, which leaves a 4 KB page no room for its own fields such
  // as Link, so the eighth entry starts a second page.
  ASSERT_EQ(DM->DirPages().size(), 2u);
  TESFCPage page = PF.NewPage();
  ASSERT_TRUE(PF.ReadPage(page, DM->DirPages()[0], 0, "", false));
  EXPECT_EQ(page.Link, DM->DirPages()[1]);
  TDIREntry e = DM->ReadItem(3);
  e.Deleted = true;
  DM->WriteItem(3, e);
  // Writing an entry back with Deleted set is enough to free its slot. The new entry takes slot 3
  // instead of 8, so the count stays at eight and the later entries keep their numbers.
  EXPECT_EQ(DM->CreateEntry("\\again", "", "", ""), 3);
  EXPECT_EQ(PF.DirEntryCount(), 8);
  Reload();
  EXPECT_EQ(DM->FindEntry("\\again"), 3);
  EXPECT_EQ(DM->FindEntry("\\file3"), -2);
  EXPECT_EQ(DM->FindEntry("\\file7"), 7);
}

TEST_F(DirFixture, LongNamesAreCut) {
  std::string name(300, 'n');
  int i = DM->CreateEntry("\\" + name, "", "", "");
  ASSERT_GE(i, 0);
  EXPECT_EQ(DM->ReadItem(i).Name, name.substr(0, 259));
  // The look-up has to cut the name it is given to 259 characters as well, or the full 300 would
  // never equal the stored name.
  EXPECT_EQ(DM->FindEntry("\\" + name), i);
}

TEST_F(DirFixture, SearchesListOneDirectory) {
  ASSERT_TRUE(DM->ForceDirectories("\\a\\b"));
  DM->CreateEntry("\\x.dat", "", "", "");
  DM->CreateEntry("\\y.idx", "", "", "");
  DM->CreateEntry("\\a\\z.dat", "", "", "");
  auto list = [&](const std::string& path, int attr) {
    std::vector<std::string> names;
    TSearchRec rec;
    for (int r = DM->FindFirst(path, attr, rec); r == 0; r = DM->FindNext(rec)) names.push_back(rec.Name);
    DM->FindClose(rec);
    // Sorted because the search promises no order that the expected lists could rely on.
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(list("\\*.dat", 0), (std::vector<std::string>{"x.dat"}));
  EXPECT_EQ(list("\\*", 0), (std::vector<std::string>{"x.dat", "y.idx"}));
  // Attribute 0x10 adds directories to the files; with 0 the directory a is left out.
  EXPECT_EQ(list("\\*", 0x10), (std::vector<std::string>{"a", "x.dat", "y.idx"}));
  EXPECT_EQ(list("\\a\\*.*", 0x10), (std::vector<std::string>{"b", "z.dat"}));
  TSearchRec rec;
  // A missing directory (-2) is told apart from an existing one in which nothing matches (-5).
  EXPECT_EQ(DM->FindFirst("\\nope\\*", 0, rec), -2);
  EXPECT_EQ(DM->FindFirst("\\*.none", 0, rec), -5);
  EXPECT_TRUE(DM->EntryExists("\\a\\b"));
  EXPECT_FALSE(DM->EntryExists("\\a\\c"));
}

TEST_F(DirFixture, RenameMovesAndRefusesClashes) {
  DM->CreateEntry("\\one", "", "", "");
  DM->CreateEntry("\\two", "", "", "");
  EXPECT_FALSE(DM->RenameEntry("\\one", "\\two"));
  EXPECT_TRUE(DM->RenameEntry("\\one", "\\ONE")); // a change of case only
  // The directory sub does not exist yet; the rename has to make it on the way.
  EXPECT_TRUE(DM->RenameEntry("\\ONE", "\\sub\\three"));
  EXPECT_GE(DM->FindEntry("\\sub\\three"), 0);
  EXPECT_EQ(DM->FindEntry("\\one"), -2);
  std::string key;
  // OpenEntry returns the slot, and the entry refuses a rename until CloseEntry is given that
  // slot.
  int i = DM->OpenEntry("\\two", "", key);
  EXPECT_FALSE(DM->RenameEntry("\\two", "\\four")); // open
  DM->CloseEntry(i);
  EXPECT_TRUE(DM->RenameEntry("\\two", "\\four"));
  Reload();
  EXPECT_GE(DM->FindEntry("\\sub\\three"), 0);
  EXPECT_GE(DM->FindEntry("\\four"), 0);
}

// Many entries made, renamed, deleted and reused at random, with names in
// every case: each path resolves as a plain search of the live entries says,
// before and after reloading, and with a name present that no folding of
// ASCII case can compare (the look-ups then take the name index).
TEST_F(DirFixture, LookUpsAgreeWithASearchOfAllEntries) {
  // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
  std::mt19937 rng(7);
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
  };
  auto anyCase = [&](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z' && rng() % 2) c = char(c - 32);
    return s;
  };
  // What FindEntry must give for one component below parent, from the
  // entries themselves.
  auto expected = [&](int parent, const std::string& name) {
    bool anywhere = false;
    for (int i = 0; i < DM->EntryCount(); ++i) {
      const TDIREntry& e = DM->Entries().Item(i);
      if (e.Deleted || fold(e.Name) != fold(name)) continue;
      // The name lives in some other directory. The search goes on, since a later slot may still
      // hold it below parent; only at the end does this turn -2 into -3.
      anywhere = true;
      if (e.Parent == parent) return i;
    }
    return anywhere ? -3 : -2;
  };
  const std::vector<std::string> dirs = {"", "\\d0", "\\d1"};
  ASSERT_TRUE(DM->CreateDir("\\d0"));
  ASSERT_TRUE(DM->CreateDir("\\d1"));
  // A failed ASSERT leaves only this lambda, not the test that calls it.
  auto check = [&](const char* when) {
    for (int k = 0; k < 300; ++k) {
      const std::string& dir = dirs[rng() % dirs.size()];
      std::string name = "n" + std::to_string(rng() % 400) + (rng() % 2 ? ".dat" : "");
      int parent = dir.empty() ? -1 : DM->FindEntry(dir);
      ASSERT_GE(parent, -1);
      ASSERT_EQ(DM->FindEntry(anyCase(dir + "\\" + name)), expected(parent, name))
          << dir << "\\" << name << " " << when;
    }
  };
  for (int step = 0; step < 1500; ++step) {
    const std::string& dir = dirs[rng() % dirs.size()];
    std::string name = "n" + std::to_string(rng() % 400) + (rng() % 2 ? ".dat" : "");
    std::string path = anyCase(dir + "\\" + name);
    int found = DM->FindEntry(path);
    switch (rng() % 3) {
      case 0:
        // Both answers mean the path is free: -3 only says that another directory has the name.
        if (found == -2 || found == -3) {
          ASSERT_GE(DM->CreateEntry(path, "", "", ""), 0) << path;
        }
        break;
      case 1:
        if (found >= 0) {
          TDIREntry e = DM->ReadItem(found);
          e.Deleted = true;
          DM->WriteItem(found, e);
        }
        break;
      default: {
        const std::string& to = dirs[rng() % dirs.size()];
        std::string other = anyCase(to + "\\n" + std::to_string(rng() % 400));
        // The target must be free for the rename to be certain to succeed. This also skips a
        // target that is the entry itself in another case, since that one is found.
        if (found >= 0 && DM->FindEntry(other) < 0) {
          ASSERT_TRUE(DM->RenameEntry(path, other)) << path << " " << other;
        }
      }
    }
    // Runs after steps 499, 999 and 1499, so slots already reused are checked while changes go on.
    if (step % 500 == 499) check("while changing");
  }
  check("before reloading");
  Reload();
  check("after reloading");
  // Generated names hold no blank, so this one cannot clash with them.
  ASSERT_GE(DM->CreateEntry("\\n 1", "", "", ""), 0);
  check("beside a name of a blank");
}

} // namespace
