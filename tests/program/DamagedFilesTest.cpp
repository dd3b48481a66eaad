// Every file lexaro.exe reads at its start, damaged as a crash, a full disk
// or a hand edit leaves it: the program starts, makes again what it can make
// (the English language file, the modules' indexes), holds a setting to what
// it can use and writes it back so, and keeps every other file of its folder,
// the modules and the notes store above all.
#include "tests/program/ProgramFixture.h"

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

} // namespace damagedfiles
