// Every file lexaro.exe reads at its start, damaged as a crash, a full disk
// or a hand edit leaves it: the program starts, makes again what it can make
// (the English language file, the modules' indexes), holds a setting to what
// it can use and writes it back so, and keeps every other file of its folder,
// the modules and the notes store above all.
#include "tests/program/ProgramFixture.h"

#include <cstdio>
#include <map>

namespace damagedfiles {

// The value of key in [section] of an INI text, as written (empty when missing).
std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
  bool in = false;
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back() += c;
  }
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '[') {
      in = _stricmp(line.c_str(), ("[" + section + "]").c_str()) == 0;
      continue;
    }
    const size_t eq = line.find('=');
    if (in && eq != std::string::npos && _stricmp(line.substr(0, eq).c_str(), key.c_str()) == 0) return line.substr(eq + 1);
  }
  return {};
}

// An INI text with key set to value in [section] (its first one), the
// section added when missing: as a hand edit leaves it.
std::string WithValue(const std::string& text, const std::string& section, const std::string& key, const std::string& value) {
  const std::string header = "[" + section + "]\r\n";
  size_t at = text.find(header);
  if (at == std::string::npos) return text + header + key + "=" + value + "\r\n";
  at += header.size();
  const size_t next = text.find("\r\n[", at);
  const size_t end = next == std::string::npos ? text.size() : next + 2;
  const size_t line = text.find("\r\n" + key + "=", at - 2);
  if (line != std::string::npos && line < end) {
    const size_t start = line + 2, stop = text.find("\r\n", start);
    return text.substr(0, start) + key + "=" + value + text.substr(stop);
  }
  return text.substr(0, at) + key + "=" + value + "\r\n" + text.substr(at);
}

// Bytes of a simple generator, the same at every run.
std::string Noise(size_t count) {
  std::string bytes(count, '\0');
  uint32_t seed = 2024;
  for (char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = char(seed >> 16);
  }
  return bytes;
}

const char* const FolderFiles[] = {"lexaro.exe", "kjv.ont", "wlc.ot", "config.ini", "english.lng",
                                   "kjv.ont.idx", "wlc.ot.idx", "user.edb"};

class DamagedFiles : public testing::Test {
protected:
  // One first start makes the folder every case starts from: the settings,
  // the language file, the indexes and the notes store as the program writes them.
  static void SetUpTestSuite() {
    Baseline = new testsupport::TempDir;
    ASSERT_TRUE(CopyFileA((testsupport::BuildFolder() + "bin\\lexaro.exe").c_str(), Baseline->File("lexaro.exe").c_str(), FALSE));
    for (const char* module : {"modules/kjv.ont", "hebrew/wlc.ot"}) {
      const std::string source = testsupport::TestDataPath(module);
      const std::string name = source.substr(source.find_last_of("\\/") + 1);
      ASSERT_TRUE(CopyFileA(source.c_str(), Baseline->File(name).c_str(), FALSE));
      SetFileAttributesA(Baseline->File(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // No update check from a test; a module's title of the reader's own,
    // which only the file keeps.
    testsupport::WriteFileBytes(Baseline->File("config.ini"),
                                "[general]\r\ncheck.for.updates=0\r\n[bible:kjv]\r\nshort.title=My KJV\r\n");
    PROCESS_INFORMATION process{};
    HWND main = nullptr;
    ASSERT_TRUE(StartProgramWindow("\"" + Baseline->File("lexaro.exe") + "\"", Baseline->Path(), "TMainReaderForm", process, main));
    PostMessageW(main, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    for (const char* f : FolderFiles) ASSERT_TRUE(FileExists(Baseline->File(f))) << f;
  }
  static void TearDownTestSuite() {
    delete Baseline;
    Baseline = nullptr;
  }
  static std::string Sound(const std::string& name) { return testsupport::ReadFileBytes(Baseline->File(name)); }

  static testsupport::TempDir* Baseline;
};
testsupport::TempDir* DamagedFiles::Baseline = nullptr;

// What one start with one damaged file must give, the folder after the
// program closed handed to check.
struct TDamage {
  const char* What;
  const char* File; // the file damaged (or written)
  std::function<std::string(const std::string& sound)> Damage;
  std::function<void(const testsupport::TempDir& folder)> Check;
  // The files the start may rewrite besides the settings and the notes store.
  std::vector<std::string> Rewritten;
};

TEST_F(DamagedFiles, EachFileReadAtStartIsMadeAgainHeldOrLeftAloneAndNothingElseIsLost) {
  if (HasFailure()) return;
  const std::string running = FileVersionOf(Baseline->File("lexaro.exe"));
  ASSERT_NE(running, "none");
  const std::string english = testsupport::ReadFileBytes(testsupport::SourcePath("resources/english.lng"));
  const std::string kjvIndex = Sound("kjv.ont.idx"), wlcIndex = Sound("wlc.ot.idx");
  const auto cut = [](size_t n) { return [n](const std::string& s) { return s.substr(0, n); }; };
  const auto zeroed = [](const std::string& s) { return std::string(s.size(), '\0'); };
  const auto noiseAt = [](size_t at, size_t n) {
    return [at, n](const std::string& s) { return std::string(s).replace(at, n, Noise(n)); };
  };
  using TValues = std::vector<std::vector<std::string>>; // section, key, value
  const auto settings = [](TValues values) {
    return [values](const std::string& s) {
      std::string text = s;
      for (const auto& v : values) text = WithValue(text, v[0], v[1], v[2]);
      return text;
    };
  };
  const auto handOver = [&running](const char* name) {
    return [&running, name](const std::string&) { return running + "\r\n" + name + "\r\n"; };
  };
  const auto sameAs = [](const char* name, const std::string& bytes) {
    return [name, bytes](const testsupport::TempDir& folder) {
      EXPECT_TRUE(testsupport::ReadFileBytes(folder.File(name)) == bytes) << name << " is not made again";
    };
  };
  // The hand-over file is gone once read, and nothing it named was deleted
  // (the comparison of every other file says the rest).
  const auto handedOver = [](const char* name) {
    return [name](const testsupport::TempDir& folder) {
      EXPECT_FALSE(FileExists(folder.File("upd.dat")));
      EXPECT_TRUE(FileExists(folder.File(name))) << name;
    };
  };
  const auto setting = [](const char* section, const char* key, std::function<bool(const std::string&)> sound) {
    return [section, key, sound](const testsupport::TempDir& folder) {
      const std::string value = IniValue(testsupport::ReadFileBytes(folder.File("config.ini")), section, key);
      EXPECT_TRUE(sound(value)) << "[" << section << "] " << key << "=" << value.substr(0, 60);
    };
  };
  const auto is = [](const char* expected) { return [expected](const std::string& v) { return v == expected; }; };
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  // The window's own size where the file gives none it could have had.
  const std::string width = std::to_string(std::min<LONG>(1024, area.right - area.left));
  const std::string height = std::to_string(std::min<LONG>(720, area.bottom - area.top));
  const auto both = [](std::function<void(const testsupport::TempDir&)> a, std::function<void(const testsupport::TempDir&)> b) {
    return [a, b](const testsupport::TempDir& folder) {
      a(folder);
      b(folder);
    };
  };

  // The settings with count extra views docked at the bottom, and the check
  // of the file the close left: the views made are the first ones asked
  // for, as many as the window brings back (the others it never made).
  const auto manyViews = [](int count) {
    return [count](const std::string& s) {
      std::string text = s;
      for (int n = 1; n <= count; ++n)
        text += "[tlbx._bible_view_dock_" + std::to_string(n) + "]\r\nRev=2000\r\nVisible=1\r\nDockedTo=mdckBottom\r\n" +
                "DockRow=0\r\nDockPos=" + std::to_string(n) + "\r\n[tlbx._bible_view_" + std::to_string(n) +
                "]\r\ndbv.current.verse=" + std::to_string(n * 10) + "\r\n";
      return text;
    };
  };
  const auto viewsKept = [](int count) {
    return [count](const testsupport::TempDir& folder) {
      const std::string text = testsupport::ReadFileBytes(folder.File("config.ini"));
      int made = 0;
      for (int n = 1; n <= count; ++n) {
        // A view made writes all of its settings back; one never made keeps
        // the one line it was given.
        if (IniValue(text, "tlbx._bible_view_" + std::to_string(n), "dbv.view.type").empty()) continue;
        ++made;
        EXPECT_EQ(made, n) << "view " << n << " came back after one that did not";
      }
      EXPECT_GE(made, 18) << "the views a reader opens by hand";
      EXPECT_LE(made, 100) << "every view named was made";
    };
  };

  // A file cut inside a section's name, as a full disk leaves it: the half
  // name must not stay a section of its own.
  const std::string config = Sound("config.ini");
  const size_t cutHeader = config.find("\r\n[tlbx.");
  ASSERT_NE(cutHeader, std::string::npos);
  const std::string halfName = config.substr(cutHeader + 3, 6);
  const auto noSection = [halfName](const testsupport::TempDir& folder) {
    for (const std::string& line : testsupport::ReadFileLines(folder.File("config.ini")))
      EXPECT_TRUE(line != "[" + halfName && line != "[" + halfName + "]") << line;
  };

  const TDamage cases[] = {
      // The settings: each value held to what the program can use, and written back so.
      {"a window narrower than any", "config.ini",
       settings({{"general", "pos.ws", "0"}, {"general", "pos.Width", "-5"}, {"general", "pos.Height", "-40"}}),
       both(setting("general", "pos.Width", [&](const std::string& v) { return v == width; }),
            setting("general", "pos.Height", [&](const std::string& v) { return v == height; })),
       {}},
      {"a notes font too large and a name no font has", "config.ini",
       settings({{"general", "notes.font.size", "2147483647"}, {"general", "notes.font.name", std::string(5000, 'A')}}),
       both(setting("general", "notes.font.size", is("24")), setting("general", "notes.font.name", is("tahoma"))), {}},
      {"text and tip sizes below any", "config.ini", settings({{"general", "font.size", "-100000"}, {"general", "tip.font.size", "-99999"}}),
       both(setting("general", "font.size", is("6")), setting("general", "tip.font.size", is("6"))), {}},
      {"the menu bar hidden", "config.ini", settings({{"tlbx.tlbxMainMenu", "Visible", "0"}}),
       setting("tlbx.tlbxMainMenu", "Visible", is("1")), {}},
      {"the settings cut inside a section's name", "config.ini", cut(cutHeader + 3 + halfName.size()), noSection, {}},
      // The language file: the program's own English file is written again.
      {"english.lng empty", "english.lng", cut(0), sameAs("english.lng", english), {"english.lng"}},
      {"english.lng cut inside its messages", "english.lng", cut(5000), sameAs("english.lng", english), {"english.lng"}},
      {"english.lng cut inside its book names", "english.lng", cut(english.find("rc_bk_alias1_40")),
       sameAs("english.lng", english), {"english.lng"}},
      {"english.lng zero-filled", "english.lng", zeroed, sameAs("english.lng", english), {"english.lng"}},
      // The indexes: one that does not fit its module is made again.
      {"index cut inside its table", "kjv.ont.idx", cut(1500), sameAs("kjv.ont.idx", kjvIndex), {"kjv.ont.idx"}},
      {"index cut further on", "kjv.ont.idx", cut(20000), sameAs("kjv.ont.idx", kjvIndex), {"kjv.ont.idx"}},
      {"index records of Genesis 1 overwritten", "kjv.ont.idx",
       [](const std::string& s) { return std::string(s).replace(1000, 360, std::string(360, '\xFF')); },
       sameAs("kjv.ont.idx", kjvIndex), {"kjv.ont.idx"}},
      {"random bytes inside the index table", "kjv.ont.idx", noiseAt(kjvIndex.size() / 2, 3000),
       sameAs("kjv.ont.idx", kjvIndex), {"kjv.ont.idx"}},
      {"first line's offset before the byte-order mark's end", "wlc.ot.idx",
       [](const std::string& s) { return std::string(s).replace(1000, 1, std::string(1, '\0')); },
       sameAs("wlc.ot.idx", wlcIndex), {"wlc.ot.idx"}},
      // The update hand-over: only what the update left may go.
      {"hand-over naming the Bible module", "upd.dat", handOver("kjv.ont"), handedOver("kjv.ont"), {}},
      {"hand-over naming the settings", "upd.dat", handOver("config.ini"), handedOver("config.ini"), {}},
      {"hand-over naming the language file", "upd.dat", handOver("english.lng"), handedOver("english.lng"), {}},
      {"hand-over naming an index", "upd.dat", handOver("kjv.ont.idx"), handedOver("kjv.ont.idx"), {}},
      {"hand-over naming the notes store", "upd.dat", handOver("user.edb"), handedOver("user.edb"), {}},
      {"hand-over naming the program", "upd.dat", handOver("lexaro.exe"), handedOver("lexaro.exe"), {}},
      {"hand-over of random bytes", "upd.dat", [](const std::string&) { return Noise(3000); },
       [](const testsupport::TempDir& folder) { EXPECT_TRUE(FileExists(folder.File("upd.dat"))); }, {}},
      // A settings file naming hundreds of extra views, as a hand edit or a
      // damaged copy may: the window comes and goes in the table's time with
      // the views it can make and close in a moment, the first ones named.
      {"three hundred extra views named", "config.ini", manyViews(300), viewsKept(300), {}},
  };
  for (const TDamage& c : cases) {
    SCOPED_TRACE(c.What);
    testsupport::TempDir folder;
    for (const char* f : FolderFiles) ASSERT_TRUE(CopyFileA(Baseline->File(f).c_str(), folder.File(f).c_str(), FALSE)) << f;
    const std::string before = FileExists(folder.File(c.File)) ? Sound(c.File) : std::string();
    const std::string damaged = c.Damage(before);
    ASSERT_NE(damaged, before);
    testsupport::WriteFileBytes(folder.File(c.File), damaged);

    PROCESS_INFORMATION process{};
    HWND main = nullptr;
    const ::testing::AssertionResult started =
        StartProgramWindow("\"" + folder.File("lexaro.exe") + "\"", folder.Path(), "TMainReaderForm", process, main);
    EXPECT_TRUE(started);
    if (started) {
      // The title names the verse: the book names are there.
      wchar_t title[256] = {};
      testsupport::WaitFor([&] { return GetWindowTextW(main, title, 256) > 0 && title[0] != L' '; }, 10000);
      EXPECT_EQ(std::wstring(title).rfind(L"Genesis 1:1", 0), 0u) << std::wstring(title);
      PostMessageW(main, WM_CLOSE, 0, 0);
    }
    DWORD code = 999;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 99), WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(0u, code);

    c.Check(folder);
    // Every other file as it was: the modules, the program, the indexes and
    // the language file byte for byte; the settings and the notes store are
    // written by every run, so they must be there with what they held.
    for (const char* f : FolderFiles) {
      const std::string name = f;
      if (name == c.File || name == "user.edb" || name == "config.ini") continue;
      if (std::find(c.Rewritten.begin(), c.Rewritten.end(), name) != c.Rewritten.end()) continue;
      // A file gone fails this case alone; the others still run.
      EXPECT_TRUE(FileExists(folder.File(f)) && testsupport::ReadFileBytes(folder.File(f)) == Sound(f)) << f << " changed";
    }
    EXPECT_GT(testsupport::ReadFileBytes(folder.File("user.edb")).size(), 0u) << "the notes store is gone";
    // A value only the file holds (the close does not write it): the settings were kept.
    EXPECT_EQ(IniValue(testsupport::ReadFileBytes(folder.File("config.ini")), "bible:kjv", "short.title"), "My KJV")
        << "the settings were lost";
  }
}


// A language file named in letters the system's code page lacks (a copy of
// english.lng named in Greek on a Western system): the system lists it by
// stand-ins that name no file. It is not offered, is never taken as the
// language, and a settings file naming it (as an earlier run stored it)
// still starts with every book name; the file itself is left alone.
TEST_F(Program, ALanguageFileNamedOutsideTheCodePageIsNeverTheLanguage) {
  const std::wstring greek = L"\x03B5\x03BB\x03BB\x03B7\x03BD\x03B9\x03BA\x03AC"; // ellinika
  BOOL lost = FALSE;
  char ansi[64] = {};
  WideCharToMultiByte(CP_ACP, 0, greek.c_str(), -1, ansi, sizeof ansi, nullptr, &lost);
  if (!lost) GTEST_SKIP() << "the system's code page holds Greek letters";
  ASSERT_TRUE(Start()); // english.lng as the program writes it
  EXPECT_EQ(Close(), 0u);
  const std::string english = testsupport::ReadFileBytes(FFolder.File("english.lng"));
  wchar_t folder[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, FFolder.Path().c_str(), -1, folder, MAX_PATH);
  const std::wstring greekFile = folder + greek + L".lng";
  {
    HANDLE f = CreateFileW(greekFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, english.data(), static_cast<DWORD>(english.size()), &written, nullptr);
    CloseHandle(f);
  }
  const auto greekBytes = [&] {
    std::string bytes;
    HANDLE f = CreateFileW(greekFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(f, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(f);
    return bytes;
  };
  // The name the system lists it by.
  std::string listed;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(FFolder.File("*.lng").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do
    if (_stricmp(found.cFileName, "english.lng") != 0) listed = found.cFileName;
  while (FindNextFileA(search, &found));
  FindClose(search);
  ASSERT_FALSE(listed.empty());
  listed = listed.substr(0, listed.size() - 4);
  testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\nlang=" + listed + "\r\n");

  TInputLock input;
  const auto namesBooks = [this] {
    return testsupport::WaitFor([this] { return WindowText(FRun.Main).rfind(L"Genesis 1:1", 0) == 0; }, 10000);
  };
  const auto language = [this] {
    return IniValue(testsupport::ReadFileBytes(FFolder.File("config.ini")), "general", "lang");
  };
  ASSERT_TRUE(Start());
  EXPECT_TRUE(namesBooks()) << "no book names: " << testing::PrintToString(WindowText(FRun.Main));
  MoveWindow(FRun.Main, 0, 0, 800, 600, TRUE);
  // File, Language, each entry it offers in turn (Down once and twice):
  // every choice keeps the book names and stores a language that opens.
  for (int downs = 1; downs <= 2; ++downs) {
    SCOPED_TRACE(downs);
    ASSERT_TRUE(Foreground());
    POINT file{15, 11};
    ClientToScreen(FRun.Main, &file);
    Click(file);
    ASSERT_TRUE(MenusShown(1)) << "the File menu";
    Type(L"l");
    ASSERT_TRUE(MenusShown(2)) << "the Language menu";
    for (int i = 0; i < downs; ++i) Key(VK_DOWN, false);
    Key(VK_RETURN, false);
    EXPECT_TRUE(MenusShown(0));
    EXPECT_TRUE(testsupport::WaitFor([&] { return language() == "english"; }, 10000)) << "lang=" << language();
    EXPECT_TRUE(namesBooks()) << "no book names: " << testing::PrintToString(WindowText(FRun.Main));
  }
  SaveWindowPicture(FRun.Main, "program-language-greek-file");
  EXPECT_EQ(Close(), 0u);
  // A restart, and the files as they were.
  ASSERT_TRUE(Start());
  EXPECT_TRUE(namesBooks()) << "no book names after a restart";
  EXPECT_EQ(Close(), 0u);
  EXPECT_EQ(language(), "english");
  EXPECT_TRUE(greekBytes() == english) << "the Greek-named file changed";
  EXPECT_TRUE(testsupport::ReadFileBytes(FFolder.File("english.lng")) == english) << "english.lng changed";
}

// beginner.lyt edited by hand in a text editor (saved with a byte-order
// mark, a "#" line of the reader's, a key line removed and the tree hidden)
// still reads as a layout: Layout > Beginner applies it as edited and
// leaves the file as the reader saved it, after another layout and after a
// restart too.
TEST_F(Program, AHandEditedPredefinedLayoutTheProgramReadsIsAppliedAndKept) {
  std::string edited = testsupport::ReadFileBytes(testsupport::SourcePath("resources/layouts/beginner.lyt"));
  ASSERT_NE(edited.find("[tlbx.dckPnlBibleTree]\r\nRev=2000\r\nVisible=1\r\n"), std::string::npos);
  edited.replace(edited.find("[tlbx.dckPnlBibleTree]\r\nRev=2000\r\nVisible=1\r\n"),
                 std::string("[tlbx.dckPnlBibleTree]\r\nRev=2000\r\nVisible=1\r\n").size(),
                 "[tlbx.dckPnlBibleTree]\r\nRev=2000\r\nVisible=0\r\n");
  ASSERT_NE(edited.find("dbv.tab.icons=1\r\n"), std::string::npos);
  edited.erase(edited.find("dbv.tab.icons=1\r\n"), std::string("dbv.tab.icons=1\r\n").size());
  edited = "\xEF\xBB\xBF# my own beginner layout\r\n" + edited;
  testsupport::WriteFileBytes(FFolder.File("beginner.lyt"), edited);
  TInputLock input;
  // As the edit says: the search at the left, the tree hidden, no notes.
  const auto asEdited = [this] {
    return testsupport::WaitFor([this] {
      return PaneShown(FRun.Main, L"Search") && !PaneShown(FRun.Main, L"Bible") &&
             !PaneShown(FRun.Main, L"Personal notes");
    });
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run ? "after a restart" : "first start");
    ASSERT_TRUE(Start());
    MoveWindow(FRun.Main, 0, 0, 800, 600, TRUE);
    ASSERT_TRUE(Foreground());
    ASSERT_TRUE(ApplyLayoutByKeys(1)) << "Layout > Beginner";
    EXPECT_TRUE(asEdited()) << "the reader's layout was not applied";
    ASSERT_TRUE(ApplyLayoutByKeys(2)) << "Layout > Simple";
    EXPECT_TRUE(testsupport::WaitFor([this] { return PaneShown(FRun.Main, L"Bible"); })) << "Simple shows the tree";
    ASSERT_TRUE(ApplyLayoutByKeys(1)) << "Layout > Beginner again";
    EXPECT_TRUE(asEdited()) << "the reader's layout was not applied after Simple";
    SaveWindowPicture(FRun.Main, std::string("program-hand-edited-beginner-") + (run ? "restarted" : "first"));
    EXPECT_EQ(Close(), 0u);
    EXPECT_TRUE(testsupport::ReadFileBytes(FFolder.File("beginner.lyt")) == edited) << "beginner.lyt was replaced";
  }
}

// The texts a box of the program shows: its labels, and the scrolling text
// a long one holds in their place.
std::wstring BoxText(HWND box) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (IsWindowVisible(child) && (_stricmp(name, "Static") == 0 || _stricmp(name, "Edit") == 0))
      text += WindowText(child) + L"\n";
  }
  return text;
}

// A folder the reader may not change: no file made in it, none deleted or
// renamed. As root the permissions give way, the immutable mark does not;
// it goes when the case ends, whatever happened.
class TImmutableFolder {
public:
  explicit TImmutableFolder(const std::string& folder) : FFolder(folder), FUnix(UnixName(folder)) {
    FSet = Mark("+i") && testsupport::WaitFor([&] { return !TakesAFile(); }, 10000);
  }
  ~TImmutableFolder() {
    if (FSet) Mark("-i") && testsupport::WaitFor([&] { return TakesAFile(); }, 10000);
  }
  bool Set() const { return FSet; }

private:
  static std::string UnixName(const std::string& path) {
    using TUnixName = char*(CDECL*)(const WCHAR*);
    const auto toUnix = reinterpret_cast<TUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    const std::wstring wide(path.begin(), path.end());
    char* name = toUnix(wide.c_str());
    const std::string result = name ? name : "";
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return result;
  }
  // The mark comes when the Unix program has run, which the process
  // handle Wine gives does not wait for.
  bool TakesAFile() const {
    const std::string probe = FFolder + "probe.tmp";
    const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
  // Wine starts a Unix program as it starts its own.
  bool Mark(const char* how) {
    if (FUnix.empty()) return false;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = "chattr " + std::string(how) + " \"" + FUnix + "\"";
    if (!CreateProcessA("Z:\\usr\\bin\\chattr", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
      return false;
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
  }
  std::string FFolder, FUnix;
  bool FSet = false;
};

// Files the program cannot make or a notes file it cannot repair: the reader
// is told which file and what to do, the program goes on with what it can or
// ends after saying why, and no file of the reader's is lost or changed.
struct TUnmakeable {
  const char* What;
  // Damages the copy of the baseline folder; returns what must hold for the
  // whole start (a mark on the folder), if anything.
  std::function<std::shared_ptr<void>(const testsupport::TempDir& folder)> Damage;
  struct TBox {
    std::vector<std::wstring> Says; // each piece the box's text must hold
    int Answer;                     // the button pressed
  };
  std::vector<TBox> Boxes;
  bool Runs; // the main window comes, with the book names
  std::function<void(const testsupport::TempDir& folder)> Check;
  // The files of the baseline that may change besides the settings and the notes store.
  std::vector<std::string> Changed;
  // The files the folder holds afterwards besides the baseline's.
  std::vector<std::string> Added;
};

TEST_F(DamagedFiles, AFileTheProgramCannotMakeOrRepairIsNamedAndNothingOfTheReadersIsLost) {
  if (HasFailure()) return;
  const std::string sound = Sound("user.edb");
  // A folder where the program's file should be.
  const auto folderAt = [](const char* name) {
    return [name](const testsupport::TempDir& folder) -> std::shared_ptr<void> {
      DeleteFileA(folder.File(name).c_str());
      CreateDirectoryA(folder.File(name).c_str(), nullptr);
      return nullptr;
    };
  };
  const auto stillAFolder = [](const char* name) {
    return [name](const testsupport::TempDir& folder) {
      EXPECT_TRUE(GetFileAttributesA(folder.File(name).c_str()) & FILE_ATTRIBUTE_DIRECTORY) << name;
    };
  };
  const auto notesFile = [](std::function<std::string(const std::string&)> damage) {
    return [damage](const testsupport::TempDir& folder) -> std::shared_ptr<void> {
      testsupport::WriteFileBytes(folder.File("user.edb"), damage(testsupport::ReadFileBytes(folder.File("user.edb"))));
      return nullptr;
    };
  };
  const auto zeroed = [](const std::string& s) { return std::string(s.size(), '\0'); };
  const auto noiseAt = [](size_t at, size_t n) {
    return [at, n](const std::string& s) { return std::string(s).replace(at, n, Noise(n)); };
  };
  const auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
  const std::string kept = "user (before repair).edb";
  // The file as it was before the repair, byte for byte beside the store;
  // the store itself a new file or the old one as it was.
  const auto keptAsItWas = [&](std::function<std::string(const std::string&)> damage, bool storeUnchanged) {
    return [&, damage, storeUnchanged](const testsupport::TempDir& folder) {
      const std::string damaged = damage(sound);
      EXPECT_TRUE(testsupport::ReadFileBytes(folder.File(kept)) == damaged) << "the file was not kept as it was";
      const std::string store = testsupport::ReadFileBytes(folder.File("user.edb"));
      if (storeUnchanged) EXPECT_TRUE(store == damaged) << "the notes file was changed";
      else EXPECT_TRUE(!store.empty() && store != damaged) << "no new notes file";
    };
  };
  const std::wstring keptName = L"user (before repair).edb";
  const TUnmakeable cases[] = {
      {"a folder named config.ini", folderAt("config.ini"),
       {{{L"config.ini", L"cannot be written", L"A folder named \"config.ini\" stands where the file should be"}, IDOK}},
       true, stillAFolder("config.ini"), {}, {}},
      {"a folder named english.lng", folderAt("english.lng"),
       {{{L"english.lng", L"cannot be written", L"own English texts", L"A folder named \"english.lng\""}, IDOK}},
       true, stillAFolder("english.lng"), {}, {}},
      // The index is made all the same and the text read from it: the title
      // names the verse of the module whose index the folder would not take.
      {"a folder named kjv.ont.idx", folderAt("kjv.ont.idx"),
       {{{L"kjv.ont.idx", L"cannot be written", L"read all the same", L"A folder named \"kjv.ont.idx\""}, IDOK}},
       true, stillAFolder("kjv.ont.idx"), {}, {}},
      {"a folder named user.edb", folderAt("user.edb"),
       {{{L"user.edb", L"cannot be opened or made", L"starts without your notes", L"A folder named \"user.edb\""}, IDOK}},
       true, stillAFolder("user.edb"), {}, {}},
      // An installation in a folder the reader may not write: the program,
      // its modules and their indexes, nothing of the reader's yet.
      {"a first start in a folder the reader may not write",
       [](const testsupport::TempDir& folder) -> std::shared_ptr<void> {
         for (const char* name : {"config.ini", "english.lng", "user.edb"}) DeleteFileA(folder.File(name).c_str());
         auto mark = std::make_shared<TImmutableFolder>(folder.Path());
         EXPECT_TRUE(mark->Set()) << "the folder still takes files: the case tests nothing";
         return mark;
       },
       {{{L"config.ini", L"english.lng", L"user.edb", L"cannot be written", L"cannot be opened or made"}, IDOK}},
       true, [](const testsupport::TempDir&) {}, {}, {}},
      // The notes file damaged; the repair keeps the file as it was beside it.
      {"random bytes over a directory page, repaired", notesFile(noiseAt(4096, 20000)),
       {{{L"is damaged", L"Repair it now?"}, IDYES}, {{L"was repaired", keptName}, IDOK}}, true,
       keptAsItWas(noiseAt(4096, 20000), false), {}, {kept}},
      {"cut to half, repaired", notesFile(half),
       {{{L"is damaged", L"Repair it now?"}, IDYES}, {{L"was repaired", keptName}, IDOK}}, true,
       keptAsItWas(half, false), {}, {kept}},
      {"zero-filled, no repair possible, a new store", notesFile(zeroed),
       {{{L"is damaged", L"Repair it now?"}, IDYES},
        {{L"could not be repaired", keptName, L"new, empty notes file"}, IDYES}},
       true, keptAsItWas(zeroed, false), {}, {kept}},
      // No is the reader's answer to a question that said the program then
      // ends: it ends, the file as it was, and no failure is reported.
      {"zero-filled, no repair possible, no new store", notesFile(zeroed),
       {{{L"is damaged", L"Repair it now?"}, IDYES},
        {{L"could not be repaired", keptName, L"the program ends"}, IDNO}},
       false, keptAsItWas(zeroed, true), {}, {kept}},
      {"zero-filled, no repair wanted", notesFile(zeroed),
       {{{L"is damaged", L"Repair it now?", L"the program ends"}, IDNO}}, false,
       [&](const testsupport::TempDir& folder) {
         EXPECT_TRUE(testsupport::ReadFileBytes(folder.File("user.edb")) == zeroed(sound)) << "the notes file was changed";
       },
       {}, {}},
  };
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  for (const TUnmakeable& c : cases) {
    SCOPED_TRACE(c.What);
    testsupport::TempDir folder;
    for (const char* f : FolderFiles) ASSERT_TRUE(CopyFileA(Baseline->File(f).c_str(), folder.File(f).c_str(), FALSE)) << f;
    std::vector<std::string> before;
    std::map<std::string, std::string> bytes;
    {
      const std::shared_ptr<void> mark = c.Damage(folder);
      before = testsupport::NamesIn(folder.Path());
      for (const std::string& name : before)
        if (!(GetFileAttributesA(folder.File(name).c_str()) & FILE_ATTRIBUTE_DIRECTORY)) bytes[name] = testsupport::ReadFileBytes(folder.File(name));

      PROCESS_INFORMATION process{};
      const DWORD start = GetTickCount();
      ASSERT_TRUE(testsupport::StartProcess("\"" + folder.File("lexaro.exe") + "\"", folder.Path(), 0, process));
      HWND last = nullptr;
      for (size_t i = 0; i < c.Boxes.size(); ++i) {
        SCOPED_TRACE("box " + std::to_string(i + 1));
        HWND box = nullptr;
        testsupport::WaitFor(
            [&] {
              box = FindProcessWindow(process.dwProcessId, "#32770", last);
              return box || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
            },
            30000);
        if (!box) {
          ADD_FAILURE() << "no box: " << WhatTheProcessShows(process.hProcess, process.dwProcessId);
          break;
        }
        if (i == 0) std::printf("[ start ] %s: the first box after %lu ms\n", c.What, GetTickCount() - start);
        // Read once the box has its text (a long one moves into an edit).
        std::wstring text;
        testsupport::WaitFor([&] { return !(text = BoxText(box)).empty(); }, 5000);
        for (const std::wstring& piece : c.Boxes[i].Says) EXPECT_NE(text.find(piece), std::wstring::npos) << "no \"" << testing::PrintToString(piece) << "\" in: " << testing::PrintToString(text);
        // Every box within the screen's work area, its buttons too.
        RECT r{};
        GetWindowRect(box, &r);
        EXPECT_TRUE(r.top >= area.top && r.bottom <= area.bottom && r.left >= area.left && r.right <= area.right)
            << "the box stands at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom << " for "
            << testing::PrintToString(text);
        const HWND button = GetDlgItem(box, c.Boxes[i].Answer);
        EXPECT_TRUE(button && IsWindowVisible(button)) << "no button " << c.Boxes[i].Answer;
        if (button) {
          RECT b{};
          GetWindowRect(button, &b);
          EXPECT_TRUE(b.bottom <= area.bottom && b.top >= area.top) << "the button lies off the screen";
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(c.Boxes[i].Answer, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        testsupport::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000);
        last = box;
      }
      HWND main = nullptr;
      if (c.Runs) {
        testsupport::WaitFor(
            [&] {
              main = FindProcessWindow(process.dwProcessId, "TMainReaderForm");
              return main || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
            },
            30000);
        EXPECT_TRUE(main) << WhatTheProcessShows(process.hProcess, process.dwProcessId);
        if (main) {
          std::printf("[ start ] %s: the main window after %lu ms\n", c.What, GetTickCount() - start);
          wchar_t title[256] = {};
          testsupport::WaitFor([&] { return GetWindowTextW(main, title, 256) > 0 && title[0] != L' '; }, 10000);
          EXPECT_EQ(std::wstring(title).rfind(L"Genesis 1:1", 0), 0u) << std::wstring(title);
          // No box beyond those the case expects.
          EXPECT_EQ(FindProcessWindow(process.dwProcessId, "#32770", last), nullptr) << "a box more";
          PostMessageW(main, WM_CLOSE, 0, 0);
        }
      }
      DWORD code = 999;
      if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
      else TerminateProcess(process.hProcess, 99), WaitForSingleObject(process.hProcess, 5000);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
      EXPECT_EQ(c.Runs ? 0u : 1u, code);
    }
    c.Check(folder);
    // No file gone, none added but those the case makes; every file of the
    // reader's as it was but the settings and the notes store, which a run writes.
    std::vector<std::string> expected = before;
    for (const std::string& added : c.Added) expected.push_back(added);
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(testsupport::NamesIn(folder.Path()), expected);
    for (const auto& [name, was] : bytes) {
      if (name == "user.edb" || name == "config.ini") continue;
      if (std::find(c.Changed.begin(), c.Changed.end(), name) != c.Changed.end()) continue;
      EXPECT_TRUE(FileExists(folder.File(name)) && testsupport::ReadFileBytes(folder.File(name)) == was) << name << " changed";
    }
  }
}

// A note typed in the notes pane, then random bytes over the start of the
// notes file, its first directory page among them (as the table above
// damages it), and Yes to the repair: the note is there as typed.
TEST_F(Program, ANoteWhoseOwnBytesAreWholeIsThereAfterARepairOfTheNotesFilesDirectory) {
  TInputLock input;
  const std::wstring text = L"Kept through the repair: \x1F10\x03BD \x1F00\x03C1\x03C7\x1FC7, caf\x00E9";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  HWND editor = OpenNoteEditor(L"Notes on Genesis 1:3");
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "repair-note-editor-missing");
  HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor));
  Type(text);
  testsupport::WaitFor([&] { return WindowText(memo) == text; });
  ASSERT_EQ(WindowText(memo), text);
  ASSERT_TRUE(SaveEditorWithF2(editor));
  EXPECT_EQ(Close(), 0u);

  const std::string file = FFolder.File("user.edb");
  std::string bytes = testsupport::ReadFileBytes(file);
  ASSERT_GT(bytes.size(), 24096u);
  bytes.replace(4096, 20000, Noise(20000));
  testsupport::WriteFileBytes(file, bytes);

  ASSERT_TRUE(Launch());
  std::wstring report;
  const auto answer = [&](HWND skip, const wchar_t* says, int button) -> HWND {
    const HWND box = WaitForDialog(skip);
    if (!box) {
      ADD_FAILURE() << "no box saying " << testing::PrintToString(std::wstring(says)) << ": "
                    << WhatTheProcessShows(FRun.Process.hProcess, FRun.Process.dwProcessId);
      return nullptr;
    }
    std::wstring shown;
    testsupport::WaitFor([&] { return !(shown = BoxText(box)).empty(); }, 5000);
    EXPECT_NE(shown.find(says), std::wstring::npos) << testing::PrintToString(shown);
    report = shown;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    testsupport::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000);
    return box;
  };
  const HWND asked = answer(nullptr, L"Repair it now?", IDYES);
  ASSERT_TRUE(asked);
  ASSERT_TRUE(answer(asked, L"was repaired", IDOK));
  testsupport::WaitFor([&] {
    FRun.Main = FindProcessWindow(FRun.Process.dwProcessId, "TMainReaderForm");
    return FRun.Main || WaitForSingleObject(FRun.Process.hProcess, 0) == WAIT_OBJECT_0;
  });
  ASSERT_TRUE(FRun.Main) << WhatTheProcessShows(FRun.Process.hProcess, FRun.Process.dwProcessId);
  ASSERT_TRUE(ShowsVerses(1, 31));
  editor = OpenNoteEditor(L"Notes on Genesis 1:3");
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "repair-note-editor-missing-after");
  EXPECT_EQ(WindowText(EditorMemo(editor)), text)
      << "the note is not there as typed after the repair; the repair said: " << testing::PrintToString(report);
  Key(VK_ESCAPE, false);
  testsupport::WaitFor([&] { return !IsWindowVisible(editor); });
  EXPECT_EQ(Close(), 0u);
}

// Layout, Save current layout, where the file the layout is written through
// cannot be made: the reader is told which file and what to do, no layout is
// offered as saved, and the program goes on.
TEST_F(Program, SavingALayoutWhoseFileCannotBeMadeSaysSoAndSavesNothing) {
  TInputLock input;
  const std::string layoutFile = FFolder.File("layout.82jb38djaqp08s.tmp");
  ASSERT_TRUE(CreateDirectoryA(layoutFile.c_str(), nullptr));
  ASSERT_TRUE(Start());
  LONG menuHeight = 0;
  const auto openLayoutMenu = [&] {
    if (!Foreground()) return ::testing::AssertionFailure() << "the window is not in front";
    POINT layout{92, 11};
    ClientToScreen(FRun.Main, &layout);
    Click(layout);
    ::testing::AssertionResult shown = MenusShown(1);
    if (!shown) return shown;
    RECT r{};
    GetWindowRect(ShownPopups(FRun.Process.dwProcessId)[0], &r);
    menuHeight = r.bottom - r.top;
    return shown;
  };
  ASSERT_TRUE(openLayoutMenu()) << "the layout menu";
  const LONG heightBeforeTheSave = menuHeight;
  Type(L"s");
  ASSERT_TRUE(MenusShown(2)) << "the Save current layout menu";
  Key(VK_RETURN, false);
  const HWND box = WaitForDialog();
  ASSERT_TRUE(box) << WhatTheProcessShows(FRun.Process.hProcess, FRun.Process.dwProcessId);
  std::wstring text;
  testsupport::WaitFor([&] { return !(text = damagedfiles::BoxText(box)).empty(); }, 5000);
  EXPECT_NE(text.find(L"The layout was not saved"), std::wstring::npos) << testing::PrintToString(text);
  EXPECT_NE(text.find(L"layout.82jb38djaqp08s.tmp\" cannot be written"), std::wstring::npos) << testing::PrintToString(text);
  EXPECT_NE(text.find(L"A folder named \"layout.82jb38djaqp08s.tmp\""), std::wstring::npos) << testing::PrintToString(text);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindow(box); }));
  ASSERT_TRUE(MenusShown(0));
  // Nothing offered as saved.
  ASSERT_TRUE(openLayoutMenu()) << "the layout menu after the save";
  EXPECT_EQ(menuHeight, heightBeforeTheSave) << "the Layout menu offers a layout that was not saved";
  Key(VK_ESCAPE, false);
  Key(VK_ESCAPE, false);
  ASSERT_TRUE(MenusShown(0));
  EXPECT_EQ(Close(), 0u);
  EXPECT_TRUE(GetFileAttributesA(layoutFile.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(FileExists(FFolder.File("bugreport.txt")));
}

// Layout > Beginner where its file cannot be written: the reader is told
// which file and what to do, the window stays as it was, and the program
// goes on.
TEST_F(Program, APredefinedLayoutWhoseFileCannotBeMadeSaysSoAndChangesNothing) {
  TInputLock input;
  const std::string layoutFile = FFolder.File("beginner.lyt");
  ASSERT_TRUE(CreateDirectoryA(layoutFile.c_str(), nullptr));
  ASSERT_TRUE(Start());
  MoveWindow(FRun.Main, 0, 0, 800, 600, TRUE);
  ASSERT_TRUE(Foreground());
  const std::vector<const wchar_t*> panes = {L"Bible", L"Search", L"Personal notes"};
  std::vector<bool> before;
  for (const wchar_t* pane : panes) before.push_back(PaneShown(FRun.Main, pane));
  ASSERT_TRUE(ApplyLayoutByKeys(1)) << "Layout > Beginner";
  const HWND box = WaitForDialog();
  ASSERT_TRUE(box) << WhatTheProcessShows(FRun.Process.hProcess, FRun.Process.dwProcessId);
  std::wstring text;
  testsupport::WaitFor([&] { return !(text = damagedfiles::BoxText(box)).empty(); }, 5000);
  EXPECT_NE(text.find(L"The layout was not applied"), std::wstring::npos) << testing::PrintToString(text);
  EXPECT_NE(text.find(L"beginner.lyt\" cannot be written"), std::wstring::npos) << testing::PrintToString(text);
  EXPECT_NE(text.find(L"A folder named \"beginner.lyt\""), std::wstring::npos) << testing::PrintToString(text);
  EXPECT_EQ(text.find(L"internal error"), std::wstring::npos) << testing::PrintToString(text);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindow(box); }));
  for (size_t i = 0; i < panes.size(); ++i)
    EXPECT_EQ(PaneShown(FRun.Main, panes[i]), before[i]) << testing::PrintToString(std::wstring(panes[i]));
  SaveWindowPicture(FRun.Main, "program-predefined-layout-unwritable");
  EXPECT_EQ(Close(), 0u);
  EXPECT_TRUE(GetFileAttributesA(layoutFile.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(FileExists(FFolder.File("bugreport.txt")));
}

} // namespace damagedfiles
