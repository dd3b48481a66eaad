// lexaro.exe as a user starts it: a program folder holding only the King
// James module, the main window found on the screen and driven by real keys;
// what the view shows is read through its own copy command and compared
// with the module file's lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Files.h"
#include "tests/ClipboardChain.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"

namespace {


// The characters of a text without its tags and without any blank: the page
// spaces words (and the marked ones beside them) differently from the module
// line, but shows the same characters in the same order.
std::wstring Words(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'<') {
      const size_t end = text.find(L'>', i);
      if (end != std::wstring::npos && end > i + 1 && iswalpha(text[i + 1])) {
        i = end;
        continue;
      }
    }
    if (iswspace(c) || c == 0xA0) continue;
    out += c;
  }
  return out;
}

// Verse lines of the module file (verse index n is line n), read on their own.
class TModuleLines {
public:
  explicit TModuleLines(const std::string& path) {
    const std::string bytes = testsupport::ReadFileBytes(path);
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const int n = MultiByteToWideChar(1252, 0, line.data(), int(line.size()), nullptr, 0);
      std::wstring wide(static_cast<size_t>(n), L'\0');
      MultiByteToWideChar(1252, 0, line.data(), int(line.size()), wide.data(), n);
      FLines.push_back(Words(wide));
      start = end + 1;
    }
  }
  const std::wstring& Verse(int index) const { return FLines.at(static_cast<size_t>(index - 1)); }
  // The index of the first verse holding these words (blanks left out); 0 for none.
  int Find(const std::wstring& words) const {
    for (size_t i = 0; i < FLines.size(); ++i)
      if (FLines[i].find(words) != std::wstring::npos) return static_cast<int>(i + 1);
    return 0;
  }

private:
  std::vector<std::wstring> FLines;
};

// A visible top-level window of a process with that window class, other
// than skip.
HWND FindProcessWindow(DWORD pid, const std::string& windowClass, HWND skip = nullptr) {
  struct TSearch {
    DWORD Pid;
    const std::string& Class;
    HWND Skip;
    HWND Found = nullptr;
  } search{pid, windowClass, skip};
  EnumWindows(
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* p = reinterpret_cast<TSearch*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(wnd, &owner);
        char className[64] = {};
        GetClassNameA(wnd, className, sizeof className);
        if (owner != p->Pid || wnd == p->Skip || p->Class != className || !IsWindowVisible(wnd)) return TRUE;
        p->Found = wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

struct TProcessWindow {
  PROCESS_INFORMATION Process{};
  HWND Main = nullptr;
};

class Program : public testing::Test {
protected:
  void SetUp() override {
    FModule = testsupport::SharedDataPath("modules/kjv.ont");
    if (FModule.empty()) GTEST_SKIP() << "the shared modules are not here";
    ASSERT_TRUE(CopyFileA((testsupport::BuildFolder() + "bin\\lexaro.exe").c_str(), FFolder.File("lexaro.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(FModule.c_str(), FFolder.File("kjv.ont").c_str(), FALSE));
    // The shared copy is read-only; the user's own is not.
    SetFileAttributesA(FFolder.File("kjv.ont").c_str(), FILE_ATTRIBUTE_NORMAL);
    // No update check from a test.
    testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n");
    FLines = std::make_unique<TModuleLines>(FModule);
  }
  void TearDown() override { Stop(); }

  // Starts the program without waiting for a window.
  bool Launch() {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string command = "\"" + FFolder.File("lexaro.exe") + "\"";
    FRun = TProcessWindow{};
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, FFolder.Path().c_str(), &si,
                          &FRun.Process) != 0;
  }
  // A dialog box the program shows (other than skip), waited for.
  HWND WaitForDialog(HWND skip = nullptr) {
    HWND found = nullptr;
    for (int i = 0; i < 600 && !found; ++i) {
      if (WaitForSingleObject(FRun.Process.hProcess, 50) == WAIT_OBJECT_0) break;
      found = FindProcessWindow(FRun.Process.dwProcessId, "#32770", skip);
    }
    return found;
  }
  DWORD WaitForEnd() {
    DWORD code = 999;
    if (WaitForSingleObject(FRun.Process.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(FRun.Process.hProcess, &code);
    return code;
  }
  // Starts the program and waits for its main window to show.
  bool Start(const std::string& arguments = "") {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string command = "\"" + FFolder.File("lexaro.exe") + "\" " + arguments;
    FRun = TProcessWindow{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, FFolder.Path().c_str(), &si,
                        &FRun.Process))
      return false;
    for (int i = 0; i < 1200 && !FRun.Main; ++i) {
      if (WaitForSingleObject(FRun.Process.hProcess, 50) == WAIT_OBJECT_0) return false;
      FRun.Main = FindProcessWindow(FRun.Process.dwProcessId, "TMainReaderForm");
    }
    return FRun.Main != nullptr;
  }
  // Closes the main window as a user would and waits for the process to end.
  DWORD Close() {
    PostMessageW(FRun.Main, WM_CLOSE, 0, 0);
    DWORD code = 999;
    if (WaitForSingleObject(FRun.Process.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(FRun.Process.hProcess, &code);
    Stop();
    return code;
  }
  void Stop() {
    if (!FRun.Process.hProcess) return;
    if (WaitForSingleObject(FRun.Process.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(FRun.Process.hProcess, 99);
      WaitForSingleObject(FRun.Process.hProcess, 5000);
    }
    CloseHandle(FRun.Process.hProcess);
    CloseHandle(FRun.Process.hThread);
    FRun = TProcessWindow{};
  }

  static void Key(WORD key, bool ctrl) {
    std::vector<INPUT> inputs;
    auto add = [&](WORD vk, bool up) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = vk;
      in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      if (vk == VK_NEXT || vk == VK_PRIOR || vk == VK_END || vk == VK_HOME || vk == VK_LEFT || vk == VK_RIGHT ||
          vk == VK_INSERT)
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      inputs.push_back(in);
    };
    if (ctrl) add(VK_CONTROL, false);
    add(key, false);
    add(key, true);
    if (ctrl) add(VK_CONTROL, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  // Typed as characters, each its own key press and release.
  static void Type(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t c : text)
      for (bool up : {false, true}) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wScan = c;
        in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
        inputs.push_back(in);
      }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  static std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
        text = p;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return text;
  }
  static void EmptyTheClipboard() {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    CloseClipboard();
  }

  // The page's text as the view's own Select all and Copy give it, once
  // it holds the first verse of the range (the page may still be loading).
  std::wstring CopiedPage(int firstVerse) {
    std::wstring words;
    for (int i = 0; i < 100; ++i) {
      SetForegroundWindow(FRun.Main);
      EmptyTheClipboard();
      Key('A', true);
      Key('C', true);
      Sleep(50);
      words = Words(ClipboardText());
      if (words.find(FLines->Verse(firstVerse)) != std::wstring::npos) break;
    }
    return words;
  }
  // The page shows exactly the verses first..last of one chapter.
  ::testing::AssertionResult ShowsVerses(int first, int last) {
    const std::wstring page = CopiedPage(first);
    size_t at = 0;
    for (int v = first; v <= last; ++v) {
      const size_t found = page.find(FLines->Verse(v), at);
      if (found == std::wstring::npos)
        return ::testing::AssertionFailure() << "verse " << v << " is not on the page (in order)";
      at = found + FLines->Verse(v).size();
    }
    if (page.find(FLines->Verse(last + 1)) != std::wstring::npos)
      return ::testing::AssertionFailure() << "the next chapter's first verse " << last + 1 << " is on the page";
    if (first > 1 && page.find(FLines->Verse(first - 1)) != std::wstring::npos)
      return ::testing::AssertionFailure() << "the previous chapter's last verse is on the page";
    return ::testing::AssertionSuccess();
  }

  testsupport::TempDir FFolder;
  std::string FModule;
  std::unique_ptr<TModuleLines> FLines;
  TProcessWindow FRun;
};

// Verse indexes: Genesis 1 is 1..31, Genesis 2 32..56, Exodus 1 1534..1555.
TEST_F(Program, ReadsGenesisMovesByKeysAndOpensAgainWhereItWasLeft) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  SetForegroundWindow(FRun.Main);
  Key(VK_NEXT, true);
  EXPECT_TRUE(ShowsVerses(32, 56));
  Key(VK_END, true);
  EXPECT_TRUE(ShowsVerses(1534, 1555));
  Key(VK_LEFT, true);
  EXPECT_TRUE(ShowsVerses(32, 56));
  EXPECT_EQ(Close(), 0u);

  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(32, 56));
  EXPECT_EQ(Close(), 0u);
}

// F4 puts the focus into the reference box; a typed reference and Enter show
// its chapter with that verse current (the place written at close).
TEST_F(Program, ATypedReferenceShowsItsChapterWithThatVerseCurrent) {
  const int valley = FLines->Find(L"valleyoftheshadowofdeath"); // Psalm 23:4
  ASSERT_GT(valley, 4);
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  SetForegroundWindow(FRun.Main);
  Key(VK_F4, false);
  Sleep(100);
  Type(L"Psalm 23:4");
  Sleep(200);
  Key(VK_RETURN, false);
  // Psalm 23 has six verses.
  EXPECT_TRUE(ShowsVerses(valley - 3, valley + 2));
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("current.verse=" + std::to_string(valley) + "\r\n"), std::string::npos) << config;
}

TEST_F(Program, MinimizedSwitchInAnyCaseStartsMinimised) {
  ASSERT_TRUE(Start("-MiniMized"));
  bool iconic = false;
  for (int i = 0; i < 100 && !(iconic = IsIconic(FRun.Main)); ++i) Sleep(20);
  EXPECT_TRUE(iconic);
  EXPECT_EQ(Close(), 0u);
}

TEST_F(Program, AStaleIndexIsRebuiltAtStart) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_EQ(Close(), 0u);
  const std::string index = FFolder.File("kjv.ont.idx");
  const auto writeTime = [](const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  };
  const uint64_t built = writeTime(index);
  ASSERT_NE(built, 0u);
  // The module changed since its index was made (a day later, say).
  HANDLE module = CreateFileA(FFolder.File("kjv.ont").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(module, INVALID_HANDLE_VALUE);
  FILETIME later;
  const uint64_t t = built + 864000000000ull;
  later.dwLowDateTime = DWORD(t);
  later.dwHighDateTime = DWORD(t >> 32);
  ASSERT_TRUE(SetFileTime(module, nullptr, nullptr, &later));
  CloseHandle(module);
  ASSERT_TRUE(Start());
  EXPECT_NE(writeTime(index), built) << "the index was not built again";
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_EQ(Close(), 0u);
}

// Without a module the program asks for a folder; declining, or cancelling
// the folder browser, ends it: no main window, no process left behind.
TEST_F(Program, WithoutModulesItAsksForAFolderAndEndsWhenTheUserDeclines) {
  ASSERT_TRUE(DeleteFileA(FFolder.File("kjv.ont").c_str()));
  for (bool browse : {false, true}) {
    ASSERT_TRUE(Launch());
    HWND question = WaitForDialog();
    ASSERT_NE(question, nullptr) << "no question about the folder";
    PostMessageW(question, WM_COMMAND, browse ? IDYES : IDNO, 0);
    if (browse) {
      HWND browser = WaitForDialog(question);
      ASSERT_NE(browser, nullptr) << "no folder browser";
      PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
    }
    EXPECT_EQ(WaitForEnd(), 0u);
    EXPECT_EQ(FindProcessWindow(FRun.Process.dwProcessId, "TMainReaderForm"), nullptr);
    Stop();
  }
}

} // namespace

// Alt+digit shows the verse in that module of the module list; a second
// module in the program folder makes two.
TEST_F(Program, AltDigitsSwitchModules) {
  const std::string nt = testsupport::SharedDataPath("modules/rv1909.nt");
  if (nt.empty()) GTEST_SKIP() << "the second module is not here";
  ASSERT_TRUE(CopyFileA(nt.c_str(), FFolder.File("rv1909.nt").c_str(), FALSE));
  SetFileAttributesA(FFolder.File("rv1909.nt").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The second module is UTF-16 (little-endian, with its mark): its first line is Matthew 1:1.
  const std::string bytes = testsupport::ReadFileBytes(nt);
  ASSERT_GE(bytes.size(), 4u);
  std::wstring first;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const wchar_t c = static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (c == L'\r' || c == L'\n') break;
    first += c;
  }
  constexpr int Matt1_1 = 23146;
  const std::wstring kjvMatt = FLines->Verse(Matt1_1), rvMatt = Words(first);
  auto alt = [](WORD key) {
    INPUT in[4]{};
    for (INPUT& i : in) i.type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_MENU;
    in[1].ki.wVk = key;
    in[2].ki.wVk = key;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = VK_MENU;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
  };
  // The page holding text, once it shows (the page may still be loading).
  auto pageHolds = [this](const std::wstring& text) {
    for (int i = 0; i < 60; ++i) {
      SetForegroundWindow(FRun.Main);
      EmptyTheClipboard();
      Key('A', true);
      Key('C', true);
      Sleep(50);
      if (Words(ClipboardText()).find(text) != std::wstring::npos) return true;
    }
    return false;
  };
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  SetForegroundWindow(FRun.Main);
  for (int book = 1; book < 40; ++book) Key(VK_END, true); // on to Matthew
  ASSERT_TRUE(pageHolds(kjvMatt));
  alt('2');
  EXPECT_TRUE(pageHolds(rvMatt));
  alt('1');
  EXPECT_TRUE(pageHolds(kjvMatt));
  EXPECT_EQ(Close(), 0u);
}

TEST_F(Program, AReferenceCopiedInAnotherProgramPopsUpTheViewerAndTheChainOutlivesTheProgram) {
  TInputLock input;
  TClipboardChainWatcher watcher;
  const HWND nextBefore = watcher.Next;
  ASSERT_TRUE(Start());
  const DWORD pid = FRun.Process.dwProcessId;
  // Shown (or not) within the time, the test's own chain window pumped meanwhile.
  auto viewerShows = [pid](bool shown, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      TClipboardChainWatcher::Pump(50);
      if ((FindProcessWindow(pid, "TfrmClipboardViewer") != nullptr) == shown) return true;
    }
    return false;
  };
  PutTextOnClipboard(L"a note without any verse in it");
  EXPECT_FALSE(viewerShows(true, 1500));
  PutTextOnClipboard(L"Isaiah 40:31");
  ASSERT_TRUE(viewerShows(true, 10000));
  HWND viewer = FindProcessWindow(pid, "TfrmClipboardViewer");
  EXPECT_NE(GetForegroundWindow(), viewer) << "it never takes the focus";
  EXPECT_TRUE(GetWindowLongW(viewer, GWL_EXSTYLE) & WS_EX_TOPMOST);
  PutTextOnClipboard(L"nothing to show");
  EXPECT_TRUE(viewerShows(false, 5000)) << "any change closes it";
  PutTextOnClipboard(L"Mt 5:9; 1 Cor 13:4");
  EXPECT_TRUE(viewerShows(true, 5000));
  EXPECT_EQ(Close(), 0u);
  // The chain still reaches the window that joined before the program.
  watcher.Changes = 0;
  PutTextOnClipboard(L"after the program");
  TClipboardChainWatcher::Pump(300);
  EXPECT_EQ(1, watcher.Changes);
  EXPECT_EQ(nextBefore, watcher.Next) << "the program's viewer was never behind it";
}

namespace {

// The first child window of a class, at any depth.
HWND FindChildWindow(HWND parent, const char* windowClass) {
  struct TSearch {
    const char* Class;
    HWND Found = nullptr;
  } search{windowClass};
  EnumChildWindows(
      parent,
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* p = reinterpret_cast<TSearch*>(param);
        char className[64] = {};
        GetClassNameA(wnd, className, sizeof className);
        if (std::string(className) != p->Class || !IsWindowVisible(wnd)) return TRUE;
        p->Found = wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

void MouseClickAt(TPoint screen) {
  SetCursorPos(screen.X, screen.Y);
  Sleep(50);
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
  Sleep(100);
}

// The label rectangle of a tree item of another process, through memory
// of that process (the tree reads the item from there and writes the
// rectangle back), in the tree's client coordinates.
RECT TreeItemRect(HANDLE process, HWND tree, HTREEITEM item) {
  RECT r{};
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
  if (!remote) return r;
  WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
  if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote)))
    ReadProcessMemory(process, remote, &r, sizeof r, nullptr);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return r;
}

HTREEITEM TreeItemAt(HWND tree, HTREEITEM first, int steps) {
  HTREEITEM item = first;
  for (int i = 0; i < steps && item; ++i)
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
  return item;
}

} // namespace

// In the Bible tree, the button of Psalms opens its chapters; a click on
// chapter 23 (scrolled into view with the wheel) shows Psalm 23.
TEST_F(Program, TheBibleTreesPsalmTwentyThreeClickedShowsThatPsalm) {
  const int valley = FLines->Find(L"valleyoftheshadowofdeath"); // Psalm 23:4
  ASSERT_GT(valley, 4);
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  SetForegroundWindow(FRun.Main);
  const HWND tree = FindChildWindow(FRun.Main, WC_TREEVIEWA);
  ASSERT_NE(tree, nullptr);
  const auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  const HTREEITEM psalms = TreeItemAt(tree, root, 18);
  ASSERT_NE(psalms, nullptr);
  const RECT book = TreeItemRect(FRun.Process.hProcess, tree, psalms);
  ASSERT_GT(book.bottom, book.top);
  // The button stands left of the book's picture.
  const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  POINT button{book.left - 16 - 2 - indent / 2, (book.top + book.bottom) / 2};
  ClientToScreen(tree, &button);
  MouseClickAt(TPoint{button.x, button.y});
  HTREEITEM chapter = nullptr;
  for (int i = 0; i < 40 && !chapter; ++i, Sleep(50)) {
    const auto first =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(psalms)));
    chapter = TreeItemAt(tree, first, 22);
  }
  ASSERT_NE(chapter, nullptr) << "Psalms did not open";
  RECT client{};
  GetClientRect(tree, &client);
  RECT label = TreeItemRect(FRun.Process.hProcess, tree, chapter);
  for (int i = 0; i < 60 && label.bottom > client.bottom; ++i) {
    POINT middle{client.right / 2, client.bottom / 2};
    ClientToScreen(tree, &middle);
    SetCursorPos(middle.x, middle.y);
    INPUT wheel{};
    wheel.type = INPUT_MOUSE;
    wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
    wheel.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
    SendInput(1, &wheel, sizeof(INPUT));
    Sleep(80);
    label = TreeItemRect(FRun.Process.hProcess, tree, chapter);
  }
  ASSERT_LE(label.bottom, client.bottom) << "chapter 23 never came into view";
  POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  ClientToScreen(tree, &at);
  MouseClickAt(TPoint{at.x, at.y});
  // Psalm 23 has six verses.
  EXPECT_TRUE(ShowsVerses(valley - 3, valley + 2));
  EXPECT_EQ(Close(), 0u);
}

// A module whose Genesis 1 is a link to Psalm 23:4: the mouse resting on it
// shows that verse in the tip window, whose text another program can read.
TEST_F(Program, TheMouseRestingOnAReferenceShowsItsVerseInTheTip) {
  const int valley = FLines->Find(L"valleyoftheshadowofdeath"); // Psalm 23:4
  ASSERT_GT(valley, 4);
  std::string bytes = testsupport::ReadFileBytes(FModule);
  std::string linked;
  size_t start = 0;
  for (int line = 1; start < bytes.size(); ++line) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string text = bytes.substr(start, end - start);
    linked += line <= 31 ? "<a href=\"Psalm 23:4\">" + text + "</a>" : text;
    if (end < bytes.size()) linked += '\n';
    start = end + 1;
  }
  testsupport::WriteFileBytes(FFolder.File("kjv.ont"), linked);
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  SetForegroundWindow(FRun.Main);
  const HWND viewer = FindChildWindow(FRun.Main, "THtmlViewEx");
  ASSERT_NE(viewer, nullptr);
  RECT area{};
  GetWindowRect(viewer, &area);
  // The mouse rests at one place after another down the page until it is on a link.
  HWND tip = nullptr;
  for (int y = area.top + 30; y < area.bottom - 10 && !tip; y += 7) {
    SetCursorPos(area.left + (area.right - area.left) / 3, y);
    for (int i = 0; i < 4 && !tip; ++i) {
      Sleep(50);
      tip = FindProcessWindow(FRun.Process.dwProcessId, "TToolTipForm");
    }
  }
  ASSERT_NE(tip, nullptr) << "no tip over the page";
  wchar_t text[4096] = {};
  GetWindowTextW(tip, text, 4096);
  EXPECT_NE(Words(text).find(FLines->Verse(valley)), std::wstring::npos) << std::wstring(text).size();
  // Away from the page, the tip goes.
  SetCursorPos(area.right + 200, area.top - 100);
  bool hidden = false;
  for (int i = 0; i < 40 && !hidden; ++i, Sleep(50)) hidden = !IsWindowVisible(tip);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(Close(), 0u);
}
