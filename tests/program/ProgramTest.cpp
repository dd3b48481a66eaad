// lexaro.exe as a user starts it: a program folder holding only the King
// James module, the main window found on the screen and driven by real keys;
// what the view shows is read through its own copy command and compared
// with the module file's lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "tests/ClipboardChain.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/TestSupport.h"
#include "tests/Waiting.h"
#include "tests/program/ProcessWindows.h"
#include "tests/program/ScreenInput.h"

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
    for (const std::string& line : testsupport::ReadFileLines(path)) {
      const int n = MultiByteToWideChar(1252, 0, line.data(), int(line.size()), nullptr, 0);
      std::wstring wide(static_cast<size_t>(n), L'\0');
      MultiByteToWideChar(1252, 0, line.data(), int(line.size()), wide.data(), n);
      FLines.push_back(Words(wide));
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

// A top-level window of a process with that window class, other than skip;
// only a visible one unless hidden ones are asked for.
HWND FindProcessWindow(DWORD pid, const std::string& windowClass, HWND skip = nullptr, bool hiddenToo = false) {
  for (HWND wnd : ProcessWindows(pid, [&](const std::string& name) { return name == windowClass; }, hiddenToo))
    if (wnd != skip) return wnd;
  return nullptr;
}

// Asked of the window itself: for a window of another process the system
// would otherwise give only the title it keeps.
std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// Every child window of a class, at any depth, in the order of
// EnumChildWindows; only the visible ones unless hidden ones are asked for.
std::vector<HWND> FindChildWindows(HWND parent, const char* windowClass, bool visibleOnly = true) {
  struct TSearch {
    const char* Class;
    bool VisibleOnly;
    std::vector<HWND> Found;
  } search{windowClass, visibleOnly, {}};
  EnumChildWindows(
      parent,
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* p = reinterpret_cast<TSearch*>(param);
        char className[64] = {};
        GetClassNameA(wnd, className, sizeof className);
        if (std::string(className) == p->Class && (!p->VisibleOnly || IsWindowVisible(wnd))) p->Found.push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The first visible child window of a class, at any depth.
HWND FindChildWindow(HWND parent, const char* windowClass) {
  const std::vector<HWND> found = FindChildWindows(parent, windowClass);
  return found.empty() ? nullptr : found.front();
}

// Keys with Ctrl and Shift held, as real input.
void ChordKey(WORD key, bool ctrl, bool shift) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    if (vk == VK_NEXT || vk == VK_PRIOR || vk == VK_END || vk == VK_HOME || vk == VK_LEFT || vk == VK_RIGHT ||
        vk == VK_INSERT || vk == VK_DOWN || vk == VK_UP || vk == VK_APPS)
      in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    inputs.push_back(in);
  };
  if (ctrl) add(VK_CONTROL, false);
  if (shift) add(VK_SHIFT, false);
  add(key, false);
  add(key, true);
  if (shift) add(VK_SHIFT, true);
  if (ctrl) add(VK_CONTROL, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

struct TProcessWindow {
  PROCESS_INFORMATION Process{};
  HWND Main = nullptr;
};

class Program : public testing::Test {
protected:
  void SetUp() override {
    FModule = testsupport::TestDataPath("modules/kjv.ont");
    ASSERT_FALSE(FModule.empty());
    ASSERT_TRUE(CopyFileA((testsupport::BuildFolder() + "bin\\lexaro.exe").c_str(), FFolder.File("lexaro.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(FModule.c_str(), FFolder.File("kjv.ont").c_str(), FALSE));
    // A copy keeps the attributes of the one in tests/data, which a checkout
    // may make read-only; the user's own is not.
    SetFileAttributesA(FFolder.File("kjv.ont").c_str(), FILE_ATTRIBUTE_NORMAL);
    // No update check from a test.
    testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n");
    FLines = std::make_unique<TModuleLines>(FModule);
  }
  void TearDown() override { Stop(); }
  // Opens the note editor on the current verse's footnote with F2 and waits
  // for it. The page may still be loading: a key the window did not take yet
  // is pressed again, but only long after (a second F2 while the editor is
  // open would only say so).
  HWND OpenFootnoteEditorWithF2() {
    HWND editor = nullptr;
    for (int i = 0; i < 3 && !editor; ++i) {
      if (!Foreground()) break;
      Key(VK_F2, false);
      testsupport::WaitFor([&] { return (editor = FindProcessWindow(FRun.Process.dwProcessId, "TfrmEditNotes")) != nullptr; });
    }
    return editor;
  }
  // The note editor opened by openEditor (with caption): text typed and
  // saved with F2 is there after a restart, and a change saved right
  // before the process is killed is there after the next start.
  void TypeSaveRestartAndKill(const std::function<HWND()>& openEditor, const std::wstring& caption,
                              const std::wstring& text);
  // The note editor in front with the keyboard focus in its text, as a
  // click there leaves it; false when that did not come.
  bool FocusEditorText(HWND editor);
  // F2 in the note editor's text saves and hides it.
  ::testing::AssertionResult SaveEditorWithF2(HWND editor);

  // Starts the program without waiting for a window.
  bool Launch() {
    FRun = TProcessWindow{};
    return testsupport::StartProcess("\"" + FFolder.File("lexaro.exe") + "\"", FFolder.Path(), 0, FRun.Process);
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
  ::testing::AssertionResult Start(const std::string& arguments = "") {
    FRun = TProcessWindow{};
    return StartProgramWindow("\"" + FFolder.File("lexaro.exe") + "\" " + arguments, FFolder.Path(), "TMainReaderForm",
                              FRun.Process, FRun.Main);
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

  static void Key(WORD key, bool ctrl) { ChordKey(key, ctrl, false); }

  // The program's active window and the window with its keyboard focus
  // (null for none).
  GUITHREADINFO ThreadInput() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(FRun.Process.dwThreadId, &info)) info.hwndActive = info.hwndFocus = nullptr;
    return info;
  }

  // Real input goes to the window that has the focus when it arrives. The
  // program's window takes the foreground in its own time: keys typed before
  // its thread has the window active and a focus in it would go elsewhere.
  bool Foreground() {
    return testsupport::WaitFor([this] {
      if (GetForegroundWindow() != FRun.Main) return SetForegroundWindow(FRun.Main), false;
      const GUITHREADINFO info = ThreadInput();
      return info.hwndActive == FRun.Main && info.hwndFocus != nullptr;
    });
  }

  // True once the program's keyboard focus is in window (or a window inside
  // it): a click is taken in the program's own time, and a key pressed
  // before that would go where the focus was.
  bool FocusIn(HWND window) {
    return testsupport::WaitFor([&] {
      const HWND focus = ThreadInput().hwndFocus;
      return focus && (focus == window || IsChild(window, focus));
    });
  }

  // Presses key (F4: the reference box, F3: the search box) and, once the
  // focus has left the page for the box, types text over what the box
  // holds, until the box shows it whole: a key typed before the box had the
  // focus went to the page. The caller presses Enter.
  ::testing::AssertionResult TypeIntoBoxOf(WORD key, const std::wstring& text);
  // The first step of that: the key pressed, and the box that took the focus.
  ::testing::AssertionResult FocusBoxOf(WORD key, HWND& box);
  // Started without the clipboard viewer (topmost, it would pop up over the
  // window at a copy), showing Genesis 1; page, when asked, gets the screen
  // rectangle of the Bible view's page.
  ::testing::AssertionResult StartOnGenesis(RECT* page = nullptr);
  // A click in the text of the page (its screen rectangle), as a reader
  // starts: once the Bible view's page has the keys.
  ::testing::AssertionResult ClickInTheText(const RECT& page);
  // Started on Genesis 1, the window in front and a click in its text.
  ::testing::AssertionResult StartOnGenesisWithTheKeysInTheText(RECT& page);
  // Words searched from the search box (F3, the words, Enter); list gets
  // the results list once it shows a row.
  ::testing::AssertionResult SearchFromTheBox(const std::wstring& words, HWND& list);
  // Once n menus of the command bars (or more; none for 0) show, painted:
  // their loop takes keys then.
  ::testing::AssertionResult MenusShown(size_t n);
  // Opens a system menu with open() and takes an entry with Enter, by keys:
  // Home and downs[0] times Down in the menu, then for each further number
  // Right and that many Downs in the submenu it opens. Each key goes once
  // the menu's highlight shows what the one before did; opened(menu) is
  // called each time the menu has opened, reached(menu) once the entry is
  // highlighted. A menu opens under the pointer, and the system tells it of
  // the pointer's last move in its own time: that move takes the highlight
  // off the entry the keys reached. A walk gone astray so is made again in
  // the menu opened anew, twice at most.
  ::testing::AssertionResult ChooseInMenu(const std::function<void()>& open, const std::vector<int>& downs,
                                          const std::function<void(HWND)>& opened = {},
                                          const std::function<void(HWND)>& reached = {});

  static void Click(POINT screen) { ClickScreenAt(screen); }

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
  // Another program may hold the clipboard for a moment; a copy read after
  // an emptying that failed would be the last one.
  static void EmptyTheClipboard() {
    if (!OpenClipboardWaiting(nullptr)) return;
    EmptyClipboard();
    CloseClipboard();
  }

  // One Select all and Copy of the view (blanks left out), waited for: a
  // copy sent again while the last one is still queued would land later,
  // over whatever the test copies next.
  std::wstring CopyPage() {
    Foreground();
    EmptyTheClipboard();
    Key('A', true);
    Key('C', true);
    std::wstring text;
    testsupport::WaitFor([&] { return !(text = ClipboardText()).empty(); }, 1000);
    return Words(text);
  }
  // The page's text as the view's own Select all and Copy give it, once
  // it holds the first verse of the range (the page may still be loading).
  // Bound by time, not by a number of copies: a copy that finds the
  // clipboard empty waits a few seconds, and a hundred of them made a
  // stalled test of five minutes.
  std::wstring CopiedPage(int firstVerse) {
    std::wstring words;
    testsupport::WaitFor([&] { return (words = CopyPage()).find(FLines->Verse(firstVerse)) != std::wstring::npos; },
                         20000);
    return words;
  }
  // What the last copy of the page held and where the program's focus
  // was, for a failure to say what the test saw.
  std::string SeenOnThePage(const std::wstring& page) {
    const GUITHREADINFO input = ThreadInput();
    return "; the copy held " +
           (page.empty() ? std::string("nothing") : "\"" + WideToUtf8(page.substr(0, 120)) + "...\"") +
           "; the focus: " + WindowDescription(input.hwndFocus) + "; the foreground: " +
           WindowDescription(GetForegroundWindow());
  }
  // True once the page, copied by the view's own commands, holds these
  // words (blanks left out); the page may still be loading.
  bool PageHolds(const std::wstring& words) {
    return testsupport::WaitFor([&] { return CopyPage().find(words) != std::wstring::npos; }, 20000);
  }
  // Once the page, copied by the view's own commands, holds this one verse
  // of its chapter and none of the verses beside it.
  bool ShowsOnly(int verse) {
    return testsupport::WaitFor(
        [&] {
          const std::wstring page = CopiedPage(verse);
          return page.find(FLines->Verse(verse)) != std::wstring::npos &&
                 page.find(FLines->Verse(verse - 1)) == std::wstring::npos &&
                 page.find(FLines->Verse(verse + 1)) == std::wstring::npos;
        },
        20000);
  }
  // The page shows exactly the verses first..last of one chapter.
  ::testing::AssertionResult ShowsVerses(int first, int last) {
    const std::wstring page = CopiedPage(first);
    size_t at = 0;
    for (int v = first; v <= last; ++v) {
      const size_t found = page.find(FLines->Verse(v), at);
      if (found == std::wstring::npos)
        return ::testing::AssertionFailure() << "verse " << v << " is not on the page (in order)" << SeenOnThePage(page);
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
  ASSERT_TRUE(Foreground());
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
  ASSERT_TRUE(Foreground());
  ASSERT_TRUE(TypeIntoBoxOf(VK_F4, L"Psalm 23:4"));
  Key(VK_RETURN, false);
  // Psalm 23 has six verses.
  EXPECT_TRUE(ShowsVerses(valley - 3, valley + 2));
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("current.verse=" + std::to_string(valley) + "\r\n"), std::string::npos) << config;
}

TEST_F(Program, MinimizedSwitchInAnyCaseStartsMinimised) {
  ASSERT_TRUE(Start("-MiniMized"));
  EXPECT_TRUE(testsupport::WaitFor([&] { return IsIconic(FRun.Main) != 0; }, 2000))
      << "the window shows: " << WindowDescription(FRun.Main);
  EXPECT_EQ(Close(), 0u);
}

// The libraries of the dialogs, printing, the update check, accessibility,
// the bug reports' mail, the shell (documents opened, the tray icon, the
// folder browser), the sounds and the trees' clock are bound when first
// used, and the shell's utility library is not used at all: a start that
// shows Genesis 1 and waits for input has loaded none of them.
TEST_F(Program, TheStartLoadsNoLibraryOfDialogsPrintingTransfersOrMail) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(WaitForInputIdle(FRun.Process.hProcess, 20000), 0u);
  std::vector<std::wstring> loaded;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, FRun.Process.dwProcessId);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
    std::wstring name = entry.szModule;
    for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
    loaded.push_back(name);
  }
  CloseHandle(snapshot);
  const auto isLoaded = [&](const std::wstring& name) {
    return std::find(loaded.begin(), loaded.end(), name) != loaded.end();
  };
  // The list is the process's own: what the window needs is in it.
  ASSERT_TRUE(isLoaded(L"lexaro.exe"));
  ASSERT_TRUE(isLoaded(L"user32.dll"));
  for (const wchar_t* late :
       {L"comdlg32.dll", L"winspool.drv", L"oledlg.dll", L"wininet.dll", L"ws2_32.dll", L"wtsapi32.dll", L"shell32.dll",
        L"winmm.dll", L"shlwapi.dll"})
    EXPECT_FALSE(isLoaded(late)) << testing::PrintToString(std::wstring(late));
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

// A module file whose information the reader cannot read (its character
// set is no number) beside a good one: at start one box names the file and
// why, over the main window, which reads the good module.
TEST_F(Program, AnUnreadableModuleIsNamedOnceAndTheOthersOpen) {
  std::string broken = testsupport::ReadFileBytes(FModule);
  const size_t at = broken.rfind("\ncharset=");
  ASSERT_NE(at, std::string::npos);
  broken.replace(at, std::string("\ncharset=0").size(), "\ncharset=zz");
  testsupport::WriteFileBytes(FFolder.File("broken.ont"), broken);
  ASSERT_TRUE(Start());
  HWND box = WaitForDialog();
  ASSERT_NE(box, nullptr) << "no word about broken.ont";
  std::wstring text;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        wchar_t part[512] = {};
        GetWindowTextW(child, part, 512);
        *reinterpret_cast<std::wstring*>(param) += std::wstring(part) + L"|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  EXPECT_NE(text.find(L"broken.ont: 'zz'"), std::wstring::npos) << std::string(text.begin(), text.end());
  EXPECT_EQ(text.find(L"kjv.ont"), std::wstring::npos) << "the good module is named too";
  EXPECT_TRUE(IsWindowVisible(FRun.Main)) << "the box came before the main window";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindow(box); })) << "the box stayed: " << WindowDescription(box);
  // None comes after it within a second.
  HWND second = nullptr;
  testsupport::WaitFor([&] { return (second = FindProcessWindow(FRun.Process.dwProcessId, "#32770", box)) != nullptr; },
                       1000);
  EXPECT_EQ(second, nullptr) << "a second box: " << WindowDescription(second);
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


// The first descendant window of parent with that window class (the search
// results' list view, a view's toolbar), if asked only among visible ones.
HWND FindChildOfClass(HWND parent, const char* windowClass, bool visibleOnly = false) {
  const std::vector<HWND> found = FindChildWindows(parent, windowClass, visibleOnly);
  return found.empty() ? nullptr : found.front();
}

std::string ConfigValue(const std::string& config, const std::string& key) {
  const size_t at = config.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const size_t start = at + key.size() + 2;
  return config.substr(start, config.find_first_of("\r\n", start) - start);
}

// F3, "Melchizedek" and Enter list the verses of the module file that name
// him; the arrow keys walk the list and the view follows (its place is
// written at close).
TEST_F(Program, QuickSearchListsTheVersesTheModuleHoldsAndTheViewFollowsTheList) {
  std::vector<int> expected;
  for (int v = 1; v <= 31102; ++v) {
    std::wstring words = FLines->Verse(v);
    for (wchar_t& c : words) c = static_cast<wchar_t>(towlower(c));
    if (words.find(L"melchizedek") != std::wstring::npos) expected.push_back(v);
  }
  ASSERT_EQ(expected.size(), 2u);
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  ASSERT_TRUE(TypeIntoBoxOf(VK_F3, L"Melchizedek"));
  Key(VK_RETURN, false);
  HWND list = nullptr;
  LRESULT count = 0;
  testsupport::WaitFor([&] {
    list = FindChildOfClass(FRun.Main, "SysListView32");
    if (list) count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    return count == LRESULT(expected.size());
  });
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(count, LRESULT(expected.size()));
  // The list takes the focus: Down selects the first result, Down again the
  // second. Each key waits for what the one before did: on a loaded machine
  // the focus reached the list after the first Down had gone to the search
  // box, and the second result was never selected.
  auto selectedRow = [&] { return int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); };
  auto selects = [&](int row) { return testsupport::WaitFor([&] { return selectedRow() == row; }); };
  ASSERT_TRUE(FocusIn(list)) << "the results list never had the focus";
  for (int row : {0, 1}) {
    ChordKey(VK_DOWN, false, false);
    EXPECT_TRUE(selects(row)) << "after Down the selected row was " << selectedRow() << ", not " << row;
  }
  // The view follows the list in its own time; a close sent before it has
  // would find the first result still current.
  std::wstring title;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)).find(L"110:4") != std::wstring::npos; }))
      << "the view did not follow the second result: the title is " << testing::PrintToString(title);
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_EQ(ConfigValue(config, "current.verse"), std::to_string(expected[1])) << config;
}

// Ctrl+Shift+1 sets bookmark 1 on the verse shown; after a restart and a
// move elsewhere, Ctrl+1 goes back to it.
TEST_F(Program, CtrlShiftOneSetsABookmarkAndCtrlOneFollowsItAfterARestart) {
  constexpr int Exod1_1 = 1534;
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_END, true); // Exodus 1
  EXPECT_TRUE(ShowsVerses(Exod1_1, 1555));
  ChordKey('1', true, true);
  // The bookmark is written to the settings at once; a close posted before
  // the keys are handled would overtake them (posted messages go first).
  testsupport::WaitFor(
      [&] { return !ConfigValue(testsupport::ReadFileBytes(FFolder.File("config.ini")), "Bookmark1").empty(); });
  EXPECT_EQ(Close(), 0u);
  std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_EQ(ConfigValue(config, "Bookmark1"), std::to_string(Exod1_1)) << config;

  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(Exod1_1, 1555));
  ASSERT_TRUE(Foreground());
  Key(VK_END, true); // Leviticus 1
  Key(VK_END, true); // Numbers 1
  // Away from the bookmark first, as the window's title says.
  std::wstring title;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)).starts_with(L"Numbers 1:"); }))
      << "the title is " << testing::PrintToString(title);
  ChordKey('1', true, false);
  EXPECT_TRUE(ShowsVerses(Exod1_1, 1555));
  EXPECT_EQ(Close(), 0u);
  config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_EQ(ConfigValue(config, "current.verse"), std::to_string(Exod1_1)) << config;
}

} // namespace

namespace {

// The lines of a UTF-16 module file (little-endian, with its mark), tags and blanks left out.
std::vector<std::wstring> Utf16ModuleLines(const std::string& bytes) {
  std::vector<std::wstring> lines(1);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const wchar_t c = static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (c == L'\n') lines.emplace_back();
    else if (c != L'\r') lines.back() += c;
  }
  for (std::wstring& line : lines) line = Words(line);
  return lines;
}

void AltKey(WORD key) {
  INPUT in[4]{};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = VK_MENU;
  in[1].ki.wVk = key;
  in[2].ki.wVk = key;
  in[2].ki.dwFlags = KEYEVENTF_KEYUP;
  in[3].ki.wVk = VK_MENU;
  in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, in, sizeof(INPUT));
}

// The screen's pixels inside a system rectangle (see testsupport::ScreenPixels).
std::vector<uint32_t> ScreenPixels(RECT r) { return testsupport::ScreenPixels(TRect{r.left, r.top, r.right, r.bottom}); }

// Whether the window and every window inside it are painted.
bool Painted(HWND wnd) { return testsupport::WindowToPaint(wnd) == nullptr; }

// The window as the screen shows it, once it has painted what changed (for
// two seconds at the most), written as a 24-bit BMP under the build folder's
// test-artifacts.
void SaveWindowPicture(HWND wnd, const std::string& name) {
  testsupport::WaitFor([wnd] { return Painted(wnd); }, 2000);
  RECT r{};
  GetWindowRect(wnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  const std::vector<uint32_t> shown = ScreenPixels(r);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = w;
  info.biHeight = h; // bottom row first
  info.biPlanes = 1;
  info.biBitCount = 24;
  const int stride = (w * 3 + 3) & ~3;
  std::string pixels(static_cast<size_t>(stride) * static_cast<size_t>(h), '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = shown[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      char* out = &pixels[static_cast<size_t>(h - 1 - y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 3];
      out[0] = static_cast<char>(p & 0xFF);
      out[1] = static_cast<char>(p >> 8 & 0xFF);
      out[2] = static_cast<char>(p >> 16 & 0xFF);
    }
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  bytes += pixels;
  const std::string folder = testsupport::BuildFolder() + "test-artifacts";
  CreateDirectoryA(folder.c_str(), nullptr);
  testsupport::WriteFileBytes(folder + "\\" + name + ".bmp", bytes);
}

// The shown menus of a process, the system's and the program's themed
// pop-ups: a menu and its open submenus.
std::vector<HWND> ShownMenus(DWORD pid) {
  return ProcessWindows(pid, [](const std::string& name) {
    return name == "#32768" || name.rfind("TCbxPopupWindow", 0) == 0;
  });
}

// The box around the pixels of a menu window that the screen shows in the
// highlight's colour (its highlighted entry); empty while none is.
RECT HighlightIn(HWND menu) {
  RECT r{};
  GetWindowRect(menu, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const std::vector<uint32_t> pixels = ScreenPixels(r);
  RECT box{};
  if (w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return box;
  const auto bgr = [](int index) {
    const COLORREF c = GetSysColor(index);
    return static_cast<uint32_t>(GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16);
  };
  const uint32_t highlight = bgr(COLOR_HIGHLIGHT), flat = bgr(COLOR_MENUHILIGHT);
  int count = 0;
  box = {w, h, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF;
      if (p != highlight && p != flat) continue;
      ++count;
      box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
             std::max<LONG>(box.bottom, y + 1)};
    }
  // A few pixels are no entry (a mark, a line of a picture).
  return count >= 20 ? box : RECT{};
}

// Presses the key in an open menu and waits until the menu shows its
// highlight elsewhere than before (anywhere, for an empty before): the
// highlight's box, or an empty one when it never came.
RECT PressInMenu(HWND menu, WORD key, RECT before) {
  ChordKey(key, false, false);
  RECT now{};
  const auto moved = [&] { return !IsRectEmpty(&now) && !EqualRect(&now, &before); };
  testsupport::WaitFor([&] { return now = HighlightIn(menu), moved(); }, 2000);
  return moved() ? now : RECT{};
}

} // namespace

::testing::AssertionResult Program::MenusShown(size_t n) {
  std::vector<HWND> shown;
  if (testsupport::WaitFor([&] {
        shown = ShownPopups(FRun.Process.dwProcessId);
        return (n ? shown.size() >= n : shown.empty()) && std::all_of(shown.begin(), shown.end(), Painted);
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << shown.size() << " menus shown, not " << n << " painted";
}

::testing::AssertionResult Program::ChooseInMenu(const std::function<void()>& open, const std::vector<int>& downs,
                                                 const std::function<void(HWND)>& opened,
                                                 const std::function<void(HWND)>& reached) {
  const DWORD pid = FRun.Process.dwProcessId;
  std::string astray;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A menu left by the walk before is closed first.
    if (!testsupport::WaitFor([&] {
          if (ShownMenus(pid).empty()) return true;
          Key(VK_ESCAPE, false);
          return testsupport::WaitFor([&] { return ShownMenus(pid).empty(); }, 300);
        }))
      return ::testing::AssertionFailure() << "a menu stays open after Escape";
    open();
    HWND menu = nullptr;
    if (!testsupport::WaitFor([&] {
          const std::vector<HWND> shown = ShownMenus(pid);
          menu = shown.size() == 1 ? shown[0] : nullptr;
          return menu && Painted(menu);
        }))
      return ::testing::AssertionFailure() << "no menu opened";
    if (opened) opened(menu);
    // Home: the first entry, wherever the pointer is.
    RECT at = PressInMenu(menu, VK_HOME, RECT{});
    for (size_t level = 0; level < downs.size() && !IsRectEmpty(&at); ++level) {
      if (level > 0) {
        // Right opens the submenu with its first entry highlighted.
        Key(VK_RIGHT, false);
        const std::vector<HWND> before = ShownMenus(pid);
        HWND sub = nullptr;
        testsupport::WaitFor([&] {
          sub = nullptr;
          for (HWND shown : ShownMenus(pid))
            if (std::find(before.begin(), before.end(), shown) == before.end()) sub = shown;
          return sub && Painted(sub) && !IsRectEmpty(&(at = HighlightIn(sub)));
        });
        if (!sub) {
          at = RECT{};
          break;
        }
        menu = sub;
      }
      for (int i = 0; i < downs[level] && !IsRectEmpty(&at); ++i) at = PressInMenu(menu, VK_DOWN, at);
    }
    RECT still = HighlightIn(menu);
    if (IsRectEmpty(&at) || !EqualRect(&at, &still)) {
      astray = "the highlight did not follow the keys in " + WindowDescription(menu);
      continue;
    }
    if (reached) reached(menu);
    Key(VK_RETURN, false);
    // The menus close, or the entry lost its highlight before Enter came
    // and the menu stays without one.
    bool lost = false;
    if (testsupport::WaitFor([&] {
          lost = IsWindowVisible(menu) && IsRectEmpty(&(still = HighlightIn(menu)));
          return ShownMenus(pid).empty() || lost;
        }) &&
        !lost)
      return ::testing::AssertionSuccess();
    if (!lost) return ::testing::AssertionFailure() << "Enter left " << ShownMenus(pid).size() << " menus open";
    astray = "the highlight left the entry before Enter in " + WindowDescription(menu);
  }
  return ::testing::AssertionFailure() << astray << ", three times";
}

// Alt+F4 closes the reader as it closes any program (F4 alone and with the
// other modifiers is the reference box's), and the place read is kept.
TEST_F(Program, AltF4ClosesTheReaderAndKeepsThePlace) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_NEXT, true);
  ASSERT_TRUE(ShowsVerses(32, 56));
  AltKey(VK_F4);
  DWORD code = 999;
  const bool ended = WaitForSingleObject(FRun.Process.hProcess, 20000) == WAIT_OBJECT_0;
  if (ended) GetExitCodeProcess(FRun.Process.hProcess, &code);
  Stop();
  ASSERT_TRUE(ended) << "the reader was still open 20 s after Alt+F4";
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(32, 56));
  EXPECT_EQ(Close(), 0u);
}

// Alt+digit shows the verse in that module of the module list; a second
// module in the program folder makes two.
TEST_F(Program, AltDigitsSwitchModules) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  ASSERT_FALSE(nt.empty());
  ASSERT_TRUE(CopyFileA(nt.c_str(), FFolder.File("rv1909.nt").c_str(), FALSE));
  SetFileAttributesA(FFolder.File("rv1909.nt").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The second module is UTF-16 (little-endian, with its mark): its first line is Matthew 1:1.
  const std::string bytes = testsupport::ReadFileBytes(nt);
  ASSERT_GE(bytes.size(), 4u);
  constexpr int Matt1_1 = 23146;
  const std::wstring kjvMatt = FLines->Verse(Matt1_1), rvMatt = Utf16ModuleLines(bytes).front();
  const auto alt = AltKey;
  auto pageHolds = [this](const std::wstring& text) { return PageHolds(text); };
  // Started at Matthew 1:1, where both modules have text.
  const std::string at = std::to_string(Matt1_1);
  testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=" + at +
                                                              "\r\ndbv.current.verse=" + at + "\r\n");
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pageHolds(kjvMatt));
  ASSERT_TRUE(Foreground());
  alt('2');
  EXPECT_TRUE(pageHolds(rvMatt));
  ASSERT_TRUE(Foreground());
  alt('1');
  EXPECT_TRUE(pageHolds(kjvMatt));
  EXPECT_EQ(Close(), 0u);
}

// A module the user renamed in Greek letters keeps its title whole at the
// next start (the settings written by the program's own call): the window's
// title names it, and the program leaves it whole in the file at close.
TEST_F(Program, AModuleRenamedInGreekLettersKeepsItsTitleAtTheNextStart) {
  const std::wstring greek = L"\u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7";
  TIniFile(FFolder.File("config.ini")).WriteStringW("bible:kjv", "short.title", greek);
  ASSERT_TRUE(Start());
  std::wstring title;
  const bool named = testsupport::WaitFor([&] {
    wchar_t text[200] = {};
    GetWindowTextW(FRun.Main, text, 200);
    title = text;
    return title.ends_with(L"-" + greek);
  });
  EXPECT_TRUE(named) << "the window's title is " << WideToUtf8(title);
  EXPECT_EQ(Close(), 0u);
  EXPECT_EQ(TIniFile(FFolder.File("config.ini")).ReadStringW("bible:kjv", "short.title", L""), greek);
}

// Alt+L shows the verse list also when Alt is let go before the letter, as
// people often type it; the menu bar does not go into its menu mode, so
// the next Down arrow opens no menu.
TEST_F(Program, AltLetGoBeforeTheLetterLeavesTheMenuBarAlone) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PageHolds(FLines->Verse(1)));
  ASSERT_TRUE(Foreground());
  INPUT in[4]{};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = VK_MENU;
  in[1].ki.wVk = 'L';
  in[2].ki.wVk = VK_MENU;
  in[2].ki.dwFlags = KEYEVENTF_KEYUP;
  in[3].ki.wVk = 'L';
  in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, in, sizeof(INPUT));
  const DWORD pid = FRun.Process.dwProcessId;
  std::wstring title;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)).find(L"Verse list") != std::wstring::npos; },
                                   2000))
      << "Alt+L did not show the verse list: the title is " << testing::PrintToString(title);
  Key(VK_DOWN, false);
  // None shows within the moment a menu takes to open.
  HWND menu = nullptr;
  testsupport::WaitFor(
      [&] {
        const std::vector<HWND> shown = ShownPopups(pid);
        return (menu = shown.empty() ? nullptr : shown.front()) != nullptr;
      },
      400);
  EXPECT_EQ(menu, nullptr) << "Down opened a menu of the menu bar: " << WindowDescription(menu);
  if (menu) Key(VK_ESCAPE, false), Key(VK_ESCAPE, false);
  EXPECT_EQ(Close(), 0u);
}

// Alt+P shows the modules chosen for the parallel page side by side, in the
// chosen order; Alt+1 and Alt+2 go back to one module through the tabs.
TEST_F(Program, AltPShowsTheChosenModulesSideBySide) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  const std::string third = testsupport::TestDataPath("modules/kjvs.ont");
  ASSERT_FALSE(nt.empty() || third.empty());
  for (const auto& [from, to] : {std::pair{nt, std::string("rv1909.nt")}, std::pair{third, std::string("kjvs.ont")}}) {
    ASSERT_TRUE(CopyFileA(from.c_str(), FFolder.File(to).c_str(), FALSE));
    SetFileAttributesA(FFolder.File(to).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // The choice the parallel selection window saved: three modules, the Spanish one first.
  testsupport::WriteFileBytes(FFolder.File("config.ini"),
                              "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=23146\r\ndbv.current.verse=23146\r\n"
                              "dbv.par.vols.order=rv1909,kjv,kjvs\r\ndbv.par.vols.vis=rv1909,kjv,kjvs\r\n");
  constexpr int Matt1_1 = 23146, Matt1_2 = 23147;
  const std::vector<std::wstring> rv = Utf16ModuleLines(testsupport::ReadFileBytes(nt));
  ASSERT_GE(rv.size(), 2u);
  const std::wstring kjv1 = FLines->Verse(Matt1_1), kjv2 = FLines->Verse(Matt1_2), rv1 = rv[0], rv2 = rv[1];
  TInputLock input;
  ASSERT_TRUE(Start());
  SetForegroundWindow(FRun.Main);
  const std::wstring single = CopiedPage(Matt1_1);
  ASSERT_NE(std::wstring::npos, single.find(kjv1));
  EXPECT_EQ(std::wstring::npos, single.find(rv1)) << "one module before Alt+P";
  ASSERT_TRUE(Foreground());
  AltKey('P');
  std::wstring page;
  for (int i = 0; i < 60 && page.find(rv1) == std::wstring::npos; ++i) page = CopiedPage(Matt1_1);
  // Each verse row holds the verse in the chosen order: Spanish, then King James.
  const size_t rvAt = page.find(rv1), kjvAt = page.find(kjv1), rv2At = page.find(rv2), kjv2At = page.find(kjv2);
  ASSERT_NE(std::wstring::npos, rvAt);
  ASSERT_NE(std::wstring::npos, kjvAt);
  ASSERT_NE(std::wstring::npos, rv2At);
  ASSERT_NE(std::wstring::npos, kjv2At);
  EXPECT_LT(rvAt, kjvAt);
  EXPECT_LT(kjvAt, rv2At) << "verse 1 of every module before verse 2";
  EXPECT_LT(rv2At, kjv2At);
  SaveWindowPicture(FRun.Main, "program-parallel-three");
  // Keys go where the focus is when they arrive: sent only once the program has it.
  ASSERT_TRUE(Foreground());
  const std::string focusBefore = WindowDescription(ThreadInput().hwndFocus);
  AltKey('2');
  std::wstring back;
  for (int i = 0; i < 60; ++i) {
    back = CopiedPage(Matt1_1);
    if (back.find(rv1) == std::wstring::npos || back.find(kjv1) == std::wstring::npos) break;
  }
  EXPECT_TRUE((back.find(rv1) == std::wstring::npos) != (back.find(kjv1) == std::wstring::npos))
      << "one module again after Alt+2, pressed with the focus in " << focusBefore << SeenOnThePage(back);
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(std::string::npos, config.find("dbv.view.type=1\r\n")) << config;
}

// Ctrl+N opens an extra view at the same place; it then moves on its own,
// the main view stays, and both come back at the next start.
TEST_F(Program, CtrlNOpensAnExtraViewThatKeepsItsOwnPlace) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key('N', true);
  size_t views = 0;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (views = FindChildWindows(FRun.Main, "TfmBibleView").size()) == 2; }))
      << views << " Bible views after Ctrl+N";
  EXPECT_TRUE(ShowsVerses(1, 31)) << "the new view opens where the active one was";
  Key(VK_NEXT, true); // the new view, now active, to Genesis 2
  EXPECT_TRUE(ShowsVerses(32, 56));
  Key(VK_F11, true); // the next view: the main one, still at Genesis 1
  EXPECT_TRUE(ShowsVerses(1, 31));
  Key(VK_F11, true);
  EXPECT_TRUE(ShowsVerses(32, 56));
  SaveWindowPicture(FRun.Main, "program-extra-view");
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(std::string::npos, config.find("[tlbx._bible_view_1]")) << config;
  EXPECT_NE(std::string::npos, config.find("active.bible.view=_bible_view_1")) << config;

  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(32, 56)) << "the extra view is back and active";
  ASSERT_TRUE(Foreground());
  Key(VK_F11, true);
  EXPECT_TRUE(ShowsVerses(1, 31));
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
    return TClipboardChainWatcher::Pump(
        ms, [&] { return (FindProcessWindow(pid, "TfrmClipboardViewer") != nullptr) == shown; });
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
  EXPECT_TRUE(watcher.WaitForChanges(1)) << "no notice came";
  TClipboardChainWatcher::Pump(100);
  EXPECT_EQ(1, watcher.Changes);
  EXPECT_EQ(nextBefore, watcher.Next) << "the program's viewer was never behind it";
}

// Two copies of the program running (the second says its notes are read
// only): a reference copied in another program pops up one viewer, not one
// of each copy, every time.
TEST_F(Program, WithTwoCopiesRunningACopiedReferenceShowsOneViewer) {
  TInputLock input;
  ASSERT_TRUE(Start());
  PROCESS_INFORMATION second{};
  ASSERT_TRUE(testsupport::StartProcess("\"" + FFolder.File("lexaro.exe") + "\"", FFolder.Path(), 0, second));
  struct TEnd {
    PROCESS_INFORMATION& Process;
    ~TEnd() {
      TerminateProcess(Process.hProcess, 99);
      WaitForSingleObject(Process.hProcess, 5000);
      CloseHandle(Process.hProcess);
      CloseHandle(Process.hThread);
    }
  } end{second};
  // Its question answered with OK, as the user does, until its window shows.
  HWND secondMain = nullptr;
  testsupport::WaitFor(
      [&] {
        if (HWND box = FindProcessWindow(second.dwProcessId, "#32770")) PostMessageW(box, WM_COMMAND, IDOK, 0);
        secondMain = FindProcessWindow(second.dwProcessId, "TMainReaderForm");
        return secondMain != nullptr;
      },
      30000);
  ASSERT_NE(secondMain, nullptr) << WhatTheProcessShows(second.hProcess, second.dwProcessId);
  const DWORD pids[] = {FRun.Process.dwProcessId, second.dwProcessId};
  const auto viewersShown = [&] {
    int n = 0;
    for (DWORD pid : pids) n += FindProcessWindow(pid, "TfrmClipboardViewer") != nullptr;
    return n;
  };
  for (const wchar_t* reference : {L"Isaiah 40:31", L"see Rom 12:1 now", L"Mt 5:9; 1 Cor 13:4"}) {
    PutTextOnClipboard(reference);
    ASSERT_TRUE(testsupport::WaitFor([&] { return viewersShown() > 0; }, 10000)) << WideToUtf8(reference);
    // Both copies had time to show theirs.
    int most = 0;
    const DWORD until = GetTickCount() + 2000;
    while (GetTickCount() < until) {
      most = std::max(most, viewersShown());
      Sleep(50);
    }
    EXPECT_EQ(most, 1) << WideToUtf8(reference);
    PutTextOnClipboard(L"nothing to show");
    EXPECT_TRUE(testsupport::WaitFor([&] { return viewersShown() == 0; }, 5000));
  }
  EXPECT_EQ(Close(), 0u);
}

// The parallel selection window, opened from the tab bar's options drop-down
// on the parallel page, chooses what the page shows side by side.
TEST_F(Program, TheParallelSelectionWindowChoosesWhatAltPShows) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  ASSERT_FALSE(nt.empty());
  ASSERT_TRUE(CopyFileA(nt.c_str(), FFolder.File("rv1909.nt").c_str(), FALSE));
  SetFileAttributesA(FFolder.File("rv1909.nt").c_str(), FILE_ATTRIBUTE_NORMAL);
  testsupport::WriteFileBytes(FFolder.File("config.ini"),
                              "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=23146\r\ndbv.current.verse=23146\r\n");
  constexpr int Matt1_1 = 23146;
  const std::wstring kjv1 = FLines->Verse(Matt1_1), rv1 = Utf16ModuleLines(testsupport::ReadFileBytes(nt)).front();
  auto pageHolds = [this](const std::wstring& words) { return PageHolds(words); };
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pageHolds(kjv1));
  // Nothing chosen yet: the parallel page says so.
  AltKey('P');
  ASSERT_TRUE(pageHolds(L"NoBibletextischosenfortheparallelview"));
  // The options drop-down at the left end of the tab bar, then its first entry.
  HWND view = FindChildOfClass(FRun.Main, "TfmBibleView", true);
  ASSERT_NE(nullptr, view);
  // The tab bar: the view's one lying toolbar (its navigation bar stands upright).
  HWND bar = nullptr;
  for (HWND b : FindChildWindows(view, "TCbxToolbar")) {
    RECT br{};
    GetWindowRect(b, &br);
    if (br.right - br.left > br.bottom - br.top) bar = b;
  }
  ASSERT_NE(nullptr, bar);
  RECT r{};
  GetWindowRect(bar, &r);
  HWND popup = nullptr, list = nullptr;
  // Keys go to the window with the focus when they come: the list must have
  // it, and keep it for a moment. A focus event of the display still on its
  // way from before the window opened may yet give the foreground back to
  // the main window, which closes the selection window (a row that changed
  // then was the page showing through): it is opened again.
  const auto listHasTheFocus = [&] {
    const GUITHREADINFO info = ThreadInput();
    return IsWindowVisible(popup) && info.hwndActive == popup && info.hwndFocus == list && Painted(popup);
  };
  const auto keepsTheFocus = [&] {
    if (!testsupport::WaitFor(listHasTheFocus)) return false;
    const DWORD since = GetTickCount();
    testsupport::WaitFor([&] { return !listHasTheFocus() || GetTickCount() - since >= 300; });
    return listHasTheFocus();
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (popup && IsWindowVisible(popup)) {
      SetForegroundWindow(FRun.Main);
      ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(popup); })) << "the selection window stays";
    }
    ASSERT_TRUE(Foreground()) << "the main window is not in front";
    Click(POINT{r.left + 7, (r.top + r.bottom) / 2});
    // Keys sent before the drop-down has opened go to the page instead.
    ASSERT_TRUE(MenusShown(1)) << "the options drop-down did not open";
    Key(VK_DOWN, false);
    Key(VK_RETURN, false);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return (popup = FindProcessWindow(FRun.Process.dwProcessId, "TfrmParallelSelect")) != nullptr; }, 3000))
        << "no parallel selection window";
    list = nullptr;
    EnumChildWindows(
        popup,
        [](HWND child, LPARAM found) -> BOOL {
          char name[32] = {};
          GetClassNameA(child, name, sizeof name);
          if (_stricmp(name, "ListBox") != 0) return TRUE;
          *reinterpret_cast<HWND*>(found) = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&list));
    ASSERT_NE(nullptr, list) << "the window has no list of modules";
    if (keepsTheFocus()) break;
  }
  ASSERT_TRUE(listHasTheFocus()) << "the list does not keep the focus; the active window is "
                                 << WindowDescription(ThreadInput().hwndActive) << ", the focus on "
                                 << WindowDescription(ThreadInput().hwndFocus);
  // Both modules checked with the keyboard, then the window left: each key
  // once the second row shows what the one before did (the focus moved to
  // it, then its box checked).
  const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  RECT second{};
  GetClientRect(list, &second);
  second.top = row;
  second.bottom = 2 * row;
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&second), 2);
  const std::vector<uint32_t> unfocused = ScreenPixels(second);
  Key(VK_SPACE, false);
  Key(VK_DOWN, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(popup) || ScreenPixels(second) != unfocused; }, 3000))
      << "the second row never took the focus";
  ASSERT_TRUE(IsWindowVisible(popup)) << "the window closed before the second module was checked";
  const std::vector<uint32_t> focused =
      testsupport::ShownPixels(TRect{second.left, second.top, second.right, second.bottom}, 100);
  Key(VK_SPACE, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(popup) || ScreenPixels(second) != focused; }, 3000))
      << "the second module's box never showed checked";
  ASSERT_TRUE(IsWindowVisible(popup)) << "the window closed before the second module's box showed checked";
  EXPECT_TRUE(testsupport::WaitFor(
      [&] {
        if (IsWindowVisible(popup) && GetForegroundWindow() != FRun.Main) SetForegroundWindow(FRun.Main);
        return !IsWindowVisible(popup);
      },
      5000))
      << "leaving the window closes it; the foreground is " << WindowDescription(GetForegroundWindow());
  EXPECT_TRUE(pageHolds(rv1));
  EXPECT_TRUE(pageHolds(kjv1));
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(std::string::npos, config.find("dbv.par.vols.vis=")) << config;
  EXPECT_NE(std::string::npos, config.find("rv1909", config.find("dbv.par.vols.vis="))) << config;
}

namespace {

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
  // The wheel goes to the window in front: a turn sent before the main
  // window is there is lost.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    if (GetForegroundWindow() != FRun.Main) SetForegroundWindow(FRun.Main);
    return GetForegroundWindow() == FRun.Main;
  })) << "the main window did not come to the front";
  // The window holds other trees (the categories): the Bible tree is the
  // one whose roots are the module's books.
  HWND tree = nullptr;
  for (HWND candidate : FindChildWindows(FRun.Main, WC_TREEVIEWA)) {
    const auto first = reinterpret_cast<HTREEITEM>(SendMessageW(candidate, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    if (first && TreeItemAt(candidate, first, 65)) {
      tree = candidate;
      break;
    }
  }
  ASSERT_NE(tree, nullptr);
  const auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  const HTREEITEM psalms = TreeItemAt(tree, root, 18);
  ASSERT_NE(psalms, nullptr);
  RECT client{};
  GetClientRect(tree, &client);
  // The panes below the tree leave it short: the wheel brings an item into
  // view, each turn waited for until the tree has scrolled.
  const auto wheelIntoView = [&](HTREEITEM item) {
    RECT label = TreeItemRect(FRun.Process.hProcess, tree, item);
    int lost = 0;
    for (int i = 0; i < 60 && label.bottom > client.bottom; ++i) {
      POINT middle{client.right / 2, client.bottom / 2};
      ClientToScreen(tree, &middle);
      SetCursorPos(middle.x, middle.y);
      INPUT wheel{};
      wheel.type = INPUT_MOUSE;
      wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
      wheel.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
      SendInput(1, &wheel, sizeof(INPUT));
      const LONG before = label.top;
      // A turn that moved nothing is given again, a few times at most.
      if (!testsupport::WaitFor([&] { return (label = TreeItemRect(FRun.Process.hProcess, tree, item)).top != before; },
                                2000) &&
          ++lost == 3)
        break;
    }
    // A turn scrolls in steps: the label is taken once it stands still.
    DWORD since = GetTickCount();
    testsupport::WaitFor(
        [&] {
          const RECT now = TreeItemRect(FRun.Process.hProcess, tree, item);
          if (!EqualRect(&now, &label)) label = now, since = GetTickCount();
          return GetTickCount() - since >= 150;
        },
        3000);
    return label;
  };
  const RECT book = wheelIntoView(psalms);
  ASSERT_GT(book.bottom, book.top);
  ASSERT_LE(book.bottom, client.bottom) << "Psalms never came into view: its label's bottom stayed at " << book.bottom
                                        << " in a tree " << client.bottom << " high";
  // The button stands left of the book's picture.
  const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  POINT button{book.left - 16 - 2 - indent / 2, (book.top + book.bottom) / 2};
  ClientToScreen(tree, &button);
  Click(button);
  // The branch opens in the tree's own time (seconds on a loaded machine).
  const auto chapters = [&] {
    std::vector<HTREEITEM> items;
    for (auto item = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(psalms)));
         item; item = TreeItemAt(tree, item, 1))
      items.push_back(item);
    return items;
  };
  std::vector<HTREEITEM> opened;
  testsupport::WaitFor([&] { return (opened = chapters()).size() >= 23; }, 10000);
  ASSERT_GE(opened.size(), 23u) << "Psalms did not open: it shows " << opened.size() << " chapters";
  const HTREEITEM chapter = opened[22];
  const RECT label = wheelIntoView(chapter);
  ASSERT_LE(label.bottom, client.bottom) << "chapter 23 never came into view: its label's bottom stayed at "
                                         << label.bottom << " in a tree " << client.bottom << " high";
  POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  ClientToScreen(tree, &at);
  Click(at);
  // The click chooses the chapter in the tree, then the page follows it.
  const auto chosen = [&] {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  };
  EXPECT_TRUE(testsupport::WaitFor([&] { return chosen() == chapter; }))
      << "the tree's chosen item is not chapter 23 after the click";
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
  // The mouse goes to the window's corner, away from the page, before the
  // keys that copy the page: left where it was (the middle of the screen) it
  // would rest on a link, and that tip would go, emptied, only when the
  // program took the move the test makes next.
  RECT frame{};
  GetWindowRect(FRun.Main, &frame);
  SetCursorPos(frame.left + 2, frame.top + 2);
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_TRUE(testsupport::WaitFor([&] { return !FindProcessWindow(FRun.Process.dwProcessId, "TToolTipForm"); }, 2000))
      << "a tip shows with the mouse away from the page";
  SetForegroundWindow(FRun.Main);
  // The notes pane has a viewer of the same class: the page is the Bible view's.
  const HWND view = FindChildWindow(FRun.Main, "TfmBibleView");
  ASSERT_NE(view, nullptr);
  const HWND viewer = FindChildWindow(view, "THtmlViewEx");
  ASSERT_NE(viewer, nullptr);
  RECT area{};
  GetWindowRect(viewer, &area);
  // The mouse rests at one place after another down the page until a tip
  // shows the verse. A tip seen may be that of the place before, about to go
  // as the program takes the move (a place between two lines is on no link):
  // its text is read while it shows.
  HWND tip = nullptr;
  wchar_t text[4096] = {};
  const auto showsTheVerse = [&] {
    tip = FindProcessWindow(FRun.Process.dwProcessId, "TToolTipForm");
    if (!tip) return false;
    GetWindowTextW(tip, text, 4096);
    return IsWindowVisible(tip) && Words(text).find(FLines->Verse(valley)) != std::wstring::npos;
  };
  bool shown = false;
  for (int y = area.top + 30; y < area.bottom - 10 && !shown; y += 7) {
    SetCursorPos(area.left + (area.right - area.left) / 3, y);
    shown = testsupport::WaitFor(showsTheVerse, 300);
  }
  ASSERT_TRUE(shown) << "no tip over the page showed the verse; the last tip seen shows "
                     << testing::PrintToString(std::wstring(text));
  // Away from the page, the tip goes.
  SetCursorPos(area.right + 200, area.top - 100);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(tip); }, 2000)) << "the tip stayed";
  EXPECT_EQ(Close(), 0u);
}

// ---- Themes: chosen from the View menu by real input, kept after a restart ----

namespace {
// The window's top rows (menu bar and the toolbar beside it) and its bottom
// rows (status bar) as the screen shows them, one colour per pixel.
std::vector<COLORREF> BarPixels(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(dc, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  const int top = client.y - r.top;
  std::vector<COLORREF> pixels;
  for (int y : {top + 4, top + 10, height - 12, height - 8})
    for (int x = 8; x < width - 8; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

} // namespace

TEST_F(Program, AThemeChosenFromTheViewMenuIsKeptAfterARestart) {
  // The page copied by the view's own Ctrl+C names Genesis 1: the clipboard
  // viewer, topmost, would stand over the status bar.
  testsupport::WriteFileBytes(FFolder.File("config.ini"),
                              "[general]\r\ncheck.for.updates=0\r\n[clipview]\r\ndisable=1\r\n");
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  RECT r{};
  GetClientRect(FRun.Main, &r);
  // The pointer rests over the text, away from the bars it would light up.
  POINT rest{r.right / 2, r.bottom / 2};
  ClientToScreen(FRun.Main, &rest);
  SetCursorPos(rest.x, rest.y);
  // Read once the window shows the same for a fifth of a second: a bar lit
  // under the pointer fades in its own time.
  const auto steadyBars = [this] {
    RECT w{};
    GetWindowRect(FRun.Main, &w);
    testsupport::ShownPixels(TRect{w.left, w.top, w.right, w.bottom}, 200, 5000);
    return BarPixels(FRun.Main);
  };
  const std::vector<COLORREF> first = steadyBars();
  // View, Look and feel, Stripes: each key once its menu shows.
  POINT view{52, 11};
  ClientToScreen(FRun.Main, &view);
  Click(view);
  ASSERT_TRUE(MenusShown(1)) << "the View menu";
  Type(L"l");
  ASSERT_TRUE(MenusShown(2)) << "the Look and feel menu";
  Type(L"s");
  EXPECT_TRUE(MenusShown(0)) << "the menus stayed after the choice";
  SetCursorPos(rest.x, rest.y);
  const std::vector<COLORREF> chosen = steadyBars();
  SaveWindowPicture(FRun.Main, "program-theme-chosen");
  EXPECT_NE(chosen, first) << "the bars look as before";
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("theme=actLF4\r\n"), std::string::npos) << config;

  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  SetCursorPos(rest.x, rest.y);
  const std::vector<COLORREF> restarted = steadyBars();
  SaveWindowPicture(FRun.Main, "program-theme-restarted");
  EXPECT_EQ(restarted, chosen) << "the restarted window is not in the chosen theme";
  EXPECT_EQ(Close(), 0u);
}

// ---- Layouts: saved from the Layout menu, applied again by real input ----

TEST_F(Program, ALayoutSavedFromTheMenuBringsTheWindowBackWhenApplied) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  const auto place = [this] {
    RECT r{};
    GetWindowRect(FRun.Main, &r);
    return std::vector<LONG>{r.left, r.top, r.right - r.left, r.bottom - r.top};
  };
  // Keys pressed before the menu has opened would go to the page. The menu
  // that opened must be the one under the Layout entry, and its height says
  // whether it offers a saved layout.
  LONG menuHeight = 0;
  const auto openLayoutMenu = [&] {
    if (!Foreground()) return ::testing::AssertionFailure() << "the window is not in front";
    POINT layout{92, 11};
    ClientToScreen(FRun.Main, &layout);
    Click(layout);
    ::testing::AssertionResult shown = MenusShown(1);
    if (!shown) return shown;
    const std::vector<HWND> menus = ShownPopups(FRun.Process.dwProcessId);
    RECT r{};
    GetWindowRect(menus[0], &r);
    if (menus.size() != 1 || r.left > layout.x || layout.x - r.left > 80 || r.top < layout.y)
      return ::testing::AssertionFailure() << menus.size() << " menus opened, the first at " << r.left << ","
                                           << r.top << ", not under the Layout entry at " << layout.x << ","
                                           << layout.y;
    menuHeight = r.bottom - r.top;
    return shown;
  };
  // Moved and sized as asked, once the window has taken it.
  const auto moveTo = [&](std::vector<LONG> wanted) {
    MoveWindow(FRun.Main, wanted[0], wanted[1], wanted[2], wanted[3], TRUE);
    std::vector<LONG> now;
    if (testsupport::WaitFor([&] { return (now = place()) == wanted; }, 2000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window stands at " << testing::PrintToString(now);
  };
  const std::vector<LONG> arranged{100, 80, 760, 520};
  ASSERT_TRUE(moveTo(arranged));
  // Layout, Save current layout, as 'User layout 1' (its submenu's first entry).
  ASSERT_TRUE(openLayoutMenu()) << "the layout menu";
  const LONG heightBeforeTheSave = menuHeight;
  Type(L"s");
  ASSERT_TRUE(MenusShown(2)) << "the Save current layout menu";
  Key(VK_RETURN, false);
  EXPECT_TRUE(MenusShown(0)) << "the menus stayed after saving";
  // The menu's command runs from a message it posts as it closes, and a
  // window moved by this test before it ran was saved at its new place
  // (the moves reach the program before its posted messages). The Layout
  // menu, opened again by a click the program takes after them, offers the
  // saved layout once it was saved; then the window may move.
  ASSERT_TRUE(openLayoutMenu()) << "the layout menu after the save";
  const LONG heightAfterTheSave = menuHeight;
  Key(VK_ESCAPE, false);
  Key(VK_ESCAPE, false);
  ASSERT_TRUE(MenusShown(0)) << "the layout menu stayed";
  ASSERT_GT(heightAfterTheSave, heightBeforeTheSave) << "the Layout menu offers no saved layout";
  ASSERT_TRUE(moveTo({260, 190, 640, 450}));
  // Layout, the first of "My layouts".
  ASSERT_TRUE(openLayoutMenu()) << "the layout menu";
  Key(VK_DOWN, false);
  Key(VK_RETURN, false);
  // What the program showed when the window did not move.
  const auto seen = [&] {
    return "; the Layout menu was " + std::to_string(heightBeforeTheSave) + " px high before the save and " +
           std::to_string(menuHeight) + " px when the layout was applied" +
           "; menus shown: " + std::to_string(ShownPopups(FRun.Process.dwProcessId).size()) +
           "; the focus: " + WindowDescription(ThreadInput().hwndFocus) +
           "; the foreground: " + WindowDescription(GetForegroundWindow());
  };
  std::vector<LONG> now;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (now = place()) == arranged; }, 10000))
      << "the layout did not bring the window back: it stands at " << testing::PrintToString(now) << seen();
  EXPECT_EQ(Close(), 0u);
  // The layout is still offered after a restart.
  ASSERT_TRUE(Start());
  ASSERT_TRUE(moveTo({300, 200, 600, 420}));
  ASSERT_TRUE(openLayoutMenu()) << "the layout menu after the restart";
  Key(VK_DOWN, false);
  Key(VK_RETURN, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return (now = place()) == arranged; }, 10000))
      << "the layout was not kept: the window stands at " << testing::PrintToString(now) << seen();
  EXPECT_EQ(Close(), 0u);
}

// Layout, Save current layout with the name emptied: the warning stands over
// the window as it was before the menus opened. The closed menus and their
// shadows leave nothing on the window behind the box.
TEST_F(Program, TheEmptyLayoutNameWarningStandsOverTheWindowWithoutTheClosedMenus) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  MoveWindow(FRun.Main, 0, 0, 800, 600, TRUE);
  ASSERT_TRUE(testsupport::WaitFor([&] {
    RECT r{};
    GetWindowRect(FRun.Main, &r);
    return r.right - r.left == 800 && r.bottom - r.top == 600;
  }));
  ASSERT_TRUE(Foreground());
  // The window below its menu bar, before any menu opened.
  RECT client{};
  GetClientRect(FRun.Main, &client);
  POINT origin{0, 0};
  ClientToScreen(FRun.Main, &origin);
  const TRect below{origin.x, origin.y + 40, origin.x + client.right, origin.y + client.bottom};
  const std::vector<uint32_t> before = testsupport::ShownPixels(below, 300, 5000);
  POINT layout{92, 11};
  ClientToScreen(FRun.Main, &layout);
  Click(layout);
  ASSERT_TRUE(MenusShown(1)) << "the layout menu";
  Type(L"s");
  ASSERT_TRUE(MenusShown(2)) << "the Save current layout menu";
  // Where the menus and their shadows stand.
  std::vector<RECT> menusAndShadows;
  for (HWND menu : ShownPopups(FRun.Process.dwProcessId)) {
    RECT r{};
    GetWindowRect(menu, &r);
    r.right += 8;
    r.bottom += 8;
    menusAndShadows.push_back(r);
  }
  const auto underMenus = [&](int x, int y) {
    for (const RECT& r : menusAndShadows)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  // Past the proposed name to the edit, which opens empty: Enter twice.
  Key(VK_DOWN, false);
  Key(VK_RETURN, false);
  testsupport::WaitFor([&] {
    char name[64] = {};
    const HWND focus = ThreadInput().hwndFocus;
    return focus && GetClassNameA(focus, name, sizeof name) && std::string(name).find("Edit") != std::string::npos;
  }, 2000);
  Key(VK_RETURN, false);
  const HWND box = WaitForDialog();
  ASSERT_NE(box, nullptr) << "no warning";
  RECT boxRect{};
  GetWindowRect(box, &boxRect);
  // Where the menus and their shadows stood, and neither the box nor a menu
  // still open stands, the window shows what it showed before.
  std::vector<RECT> covering{boxRect};
  for (HWND menu : ShownPopups(FRun.Process.dwProcessId)) {
    RECT r{};
    GetWindowRect(menu, &r);
    covering.push_back(r);
  }
  const auto covered = [&](int x, int y) {
    for (const RECT& r : covering)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  int differing = 0;
  std::vector<uint32_t> behind;
  testsupport::WaitFor([&] {
    behind = testsupport::ShownPixels(below, 300, 3000);
    differing = 0;
    for (int y = below.Top; y < below.Bottom; ++y)
      for (int x = below.Left; x < below.Right; ++x) {
        const size_t k = static_cast<size_t>(y - below.Top) * below.Width() + (x - below.Left);
        if (underMenus(x, y) && !covered(x, y) && k < before.size() && k < behind.size() &&
            (before[k] & 0xFFFFFF) != (behind[k] & 0xFFFFFF))
          ++differing;
      }
    return differing < 30;
  }, 3000);
  std::string shown;
  for (HWND w : ProcessWindows(FRun.Process.dwProcessId, [](const std::string&) { return true; })) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    RECT r{};
    GetWindowRect(w, &r);
    shown += std::string(" ") + name + "@" + std::to_string(r.left) + "," + std::to_string(r.top) + ":" +
             std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
  }
  EXPECT_LT(differing, 30) << differing << " pixels of the window behind the warning changed; shown:" << shown;
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  testsupport::WaitFor([&] { return !IsWindow(box); }, 3000);
  Key(VK_ESCAPE, false);
  Key(VK_ESCAPE, false);
  EXPECT_EQ(Close(), 0u);
}

// The preferences opened from the menu by keys and the mouse: a bigger Bible
// text size chosen on the fonts page reaches the running view at once (the
// view writes its own size at close), is in config.ini, and is still the
// view's after a restart.
TEST_F(Program, APreferenceChangedFromTheMenuTakesEffectAtOnceAndLasts) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  SetForegroundWindow(FRun.Main);
  INPUT alt[4]{};
  for (INPUT& i : alt) i.type = INPUT_KEYBOARD;
  alt[0].ki.wVk = VK_MENU;
  alt[1].ki.wVk = 'F';
  alt[2].ki.wVk = 'F';
  alt[2].ki.dwFlags = KEYEVENTF_KEYUP;
  alt[3].ki.wVk = VK_MENU;
  alt[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, alt, sizeof(INPUT));
  ASSERT_TRUE(MenusShown(1)) << "the File menu";
  Key('P', false);
  HWND dialog = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (dialog = FindProcessWindow(FRun.Process.dwProcessId, "TfrmClipViewOptions")) != nullptr; }, 10000))
      << "the preferences did not open";
  // To the fonts page, the Bible text's size list, and "20" in it: each
  // step once the dialog shows the one before.
  ASSERT_TRUE(testsupport::WaitFor([&] { return ThreadInput().hwndActive == dialog && Painted(dialog); }))
      << "the preferences are not the active window: " << WindowDescription(ThreadInput().hwndActive);
  // A click on the fourth tab, "Fonts" (the tabs start at the page
  // control's corner, 6 pixels into the dialog).
  const HWND tabs = FindChildOfClass(dialog, "SysTabControl32");
  ASSERT_NE(tabs, nullptr) << "the preferences have no tabs";
  POINT tab{240, 15};
  ClientToScreen(dialog, &tab);
  Click(tab);
  ASSERT_TRUE(testsupport::WaitFor([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 3; }))
      << "the click chose tab " << SendMessageW(tabs, TCM_GETCURSEL, 0, 0) << ", not Fonts";
  // Tab twice: from the font list of the Bible text to its size list.
  HWND focus = ThreadInput().hwndFocus;
  for (int i = 0; i < 2; ++i) {
    const HWND before = focus;
    Key(VK_TAB, false);
    ASSERT_TRUE(testsupport::WaitFor([&] { return (focus = ThreadInput().hwndFocus) != before; }))
        << "Tab left the focus on " << WindowDescription(focus);
  }
  Type(L"2");
  std::wstring size;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (size = WindowText(focus)) == L"20"; }))
      << "the size list shows " << testing::PrintToString(size);
  Key(VK_RETURN, false);
  testsupport::WaitFor([&] { return !IsWindowVisible(dialog); });
  if (IsWindowVisible(dialog)) SaveWindowPicture(dialog, "program-preferences-after-ok");
  ASSERT_FALSE(IsWindowVisible(dialog));
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_EQ(Close(), 0u);
  std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("\nfont.size=20\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\ndbv.font.size=20\r\n"), std::string::npos) << config;

  // Started again, the view has the size still.
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_EQ(Close(), 0u);
  config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("\nfont.size=20\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\ndbv.font.size=20\r\n"), std::string::npos) << config;
}

// With the tray icon on, "-minimized" starts into the tray: the window and
// its task-bar button go. The icon's double-click (the notice the shell
// sends the icon's window) brings the window back, and it closes as usual.
TEST_F(Program, MinimizedWithTheTrayIconStartsInTheTrayAndADoubleClickRestores) {
  testsupport::WriteFileBytes(FFolder.File("config.ini"),
                              "[general]\r\ncheck.for.updates=0\r\n[clipview]\r\ntrayicon=1\r\n");
  FRun = TProcessWindow{};
  ASSERT_TRUE(testsupport::StartProcess("\"" + FFolder.File("lexaro.exe") + "\" -minimized", FFolder.Path(), 0,
                                        FRun.Process));
  HWND tray = nullptr;
  bool hidden = false;
  testsupport::WaitFor(
      [&] {
        if (WaitForSingleObject(FRun.Process.hProcess, 0) == WAIT_OBJECT_0) return true;
        FRun.Main = FindProcessWindow(FRun.Process.dwProcessId, "TMainReaderForm", nullptr, true);
        tray = FindProcessWindow(FRun.Process.dwProcessId, "TPUtilWindowEx", nullptr, true);
        // Hidden once the window is made and the start has gone on past its first activation.
        return hidden = FRun.Main && tray && !IsWindowVisible(FRun.Main) &&
                        !FindProcessWindow(FRun.Process.dwProcessId, "TfrmStartup");
      },
      20000);
  ASSERT_TRUE(FRun.Main) << "no main window";
  ASSERT_TRUE(tray) << "no tray icon";
  ASSERT_TRUE(hidden) << "the window shows: " << WindowDescription(FRun.Main);
  // For half a second after, watched all along, the window never shows
  // restored; the start may yet show it minimized for a moment on its way
  // into the tray (the minimize comes after the first activation), and it
  // ends hidden.
  const DWORD watched = GetTickCount();
  EXPECT_FALSE(testsupport::WaitFor([&] { return IsWindowVisible(FRun.Main) && !IsIconic(FRun.Main); }, 500))
      << "the window came out of the tray after " << GetTickCount() - watched
      << " ms: " << WindowDescription(FRun.Main);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(FRun.Main); }))
      << "the window stays on the task bar: " << WindowDescription(FRun.Main);

  PostMessageW(tray, WM_USER + 1, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(testsupport::WaitFor([&] { return IsWindowVisible(FRun.Main) && !IsIconic(FRun.Main); }))
      << "the double-click brings the window back: " << WindowDescription(FRun.Main);
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("pos.ws=0\r\n"), std::string::npos) << "closed from the normal state";
}

// Ctrl+L puts the current verse into the view's verse list and shows the
// list; closing asks to save it (Yes, then the proposed title), and the next
// start opens on the saved list.
TEST_F(Program, CtrlLCollectsTheVerseAndTheSavedListOpensAtTheNextStart) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  Key('L', true);
  // The list's page holds Genesis 1:3 and nothing of the chapter around it.
  EXPECT_TRUE(ShowsOnly(3));

  PostMessageW(FRun.Main, WM_CLOSE, 0, 0);
  HWND question = WaitForDialog();
  ASSERT_TRUE(question) << "closing asks about the unsaved list";
  // Keys once the question is the active window, and then the title box.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    SetForegroundWindow(question);
    return ThreadInput().hwndActive == question && Painted(question);
  })) << "the question is not the active window: " << WindowDescription(ThreadInput().hwndActive);
  Key('Y', false);
  // The title box proposes "List 1": Enter takes it.
  HWND titleBox = nullptr;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    titleBox = ThreadInput().hwndActive;
    return titleBox && titleBox != question && titleBox != FRun.Main && Painted(titleBox);
  })) << "no title box after Yes: the active window is " << WindowDescription(titleBox);
  Key(VK_RETURN, false);
  EXPECT_EQ(WaitForEnd(), 0u);
  Stop();
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("dbv.view.type=3\r\n"), std::string::npos) << config;
  EXPECT_EQ(config.find("dbv.vlid=-1\r\n"), std::string::npos) << config;

  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsOnly(3)) << "the list, not Genesis 1";
  EXPECT_EQ(Close(), 0u);
}

// The program file carries its drag-to-add cursor: 32 by 32 pixels, its hot
// spot at the arrow's tip in the top-left corner.

namespace {

// The rich edit of the note editor, and its text as the control holds it.
HWND EditorMemo(HWND editor) {
  HWND memo = nullptr;
  EnumChildWindows(
      editor,
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t name[64] = {};
        if (GetClassNameW(w, name, 64) && std::wstring(name).find(L"RichEdit") == 0) {
          *reinterpret_cast<HWND*>(p) = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&memo));
  return memo;
}
// The keyboard focus put into a window of another process, as a click would.
void FocusWindowOf(HWND window) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  AttachThreadInput(GetCurrentThreadId(), thread, TRUE);
  SetFocus(window);
  AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
}
// What a process shows when a window it should show is missing: its
// visible top-level windows (class and title) and the window with its
// focus; the screen is written as a picture under that name beside it.
std::string ShownWindows(const PROCESS_INFORMATION& process, const std::string& picture) {
  struct TList {
    DWORD Pid;
    std::string Text;
  } list{process.dwProcessId, {}};
  EnumWindows(
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* p = reinterpret_cast<TList*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(wnd, &owner);
        if (owner != p->Pid || !IsWindowVisible(wnd)) return TRUE;
        char className[64] = {}, title[128] = {};
        GetClassNameA(wnd, className, sizeof className);
        GetWindowTextA(wnd, title, sizeof title);
        p->Text += std::string(" ") + className + " \"" + title + "\"";
        // A message box says what it is about in its text.
        if (std::string(className) == "#32770")
          for (HWND child = GetWindow(wnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char childClass[32] = {};
            GetClassNameA(child, childClass, sizeof childClass);
            if (_stricmp(childClass, "Static") != 0) continue;
            char text[256] = {};
            SendMessageA(child, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            if (text[0]) p->Text += std::string(" \"") + text + "\"";
          }
        p->Text += ";";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  char focus[64] = "none";
  if (GetGUIThreadInfo(process.dwThreadId, &info) && info.hwndFocus) GetClassNameA(info.hwndFocus, focus, sizeof focus);
  SaveWindowPicture(GetDesktopWindow(), picture);
  return "shown:" + list.Text + " focus: " + focus + " (screen in " + picture + ")";
}
} // namespace

bool Program::FocusEditorText(HWND editor) {
  const HWND memo = EditorMemo(editor);
  return memo && testsupport::WaitFor([&] {
           if (GetForegroundWindow() != editor) return SetForegroundWindow(editor), false;
           const GUITHREADINFO info = ThreadInput();
           if (info.hwndActive != editor) return false;
           if (info.hwndFocus != memo) return FocusWindowOf(memo), false;
           return true;
         });
}

::testing::AssertionResult Program::SaveEditorWithF2(HWND editor) {
  if (!FocusEditorText(editor))
    return ::testing::AssertionFailure() << "the editor's text never had the focus; it is on "
                                         << WindowDescription(ThreadInput().hwndFocus);
  ChordKey(VK_F2, false, false);
  if (testsupport::WaitFor([editor] { return !IsWindowVisible(editor); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "F2 left the editor open: " << WindowDescription(editor);
}

void Program::TypeSaveRestartAndKill(const std::function<HWND()>& openEditor, const std::wstring& caption,
                                     const std::wstring& text) {
  HWND editor = openEditor();
  ASSERT_TRUE(editor) << "the note editor opens; " << ShownWindows(FRun.Process, "program-note-editor-missing");
  EXPECT_EQ(WindowText(editor).rfind(caption, 0), 0u) << WindowText(editor);
  HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  // Keys go where the focus is when they come: the editor, just opened,
  // takes the foreground and puts its focus in its own time.
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  Type(text);
  testsupport::WaitFor([&] { return WindowText(memo) == text; });
  ASSERT_EQ(WindowText(memo), text);
  ASSERT_TRUE(SaveEditorWithF2(editor));
  EXPECT_EQ(Close(), 0u);

  // Started again: the same verse, its text in the editor.
  ASSERT_TRUE(Start());
  editor = openEditor();
  ASSERT_TRUE(editor) << "after the restart " << ShownWindows(FRun.Process, "program-note-editor-missing-restart");
  EXPECT_EQ(WindowText(editor).rfind(caption, 0), 0u);
  memo = EditorMemo(editor);
  EXPECT_EQ(WindowText(memo), text);
  // Changed, saved, and the process killed at once.
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  Type(L" \x03B1\x03C9");
  testsupport::WaitFor([&] { return WindowText(memo) == text + L" \x03B1\x03C9"; });
  ASSERT_EQ(WindowText(memo), text + L" \x03B1\x03C9");
  ASSERT_TRUE(SaveEditorWithF2(editor));
  TerminateProcess(FRun.Process.hProcess, 9);
  Stop();

  ASSERT_TRUE(Start());
  editor = openEditor();
  ASSERT_TRUE(editor) << "after the kill " << ShownWindows(FRun.Process, "program-note-editor-missing-kill");
  EXPECT_EQ(WindowText(EditorMemo(editor)), text + L" \x03B1\x03C9");
  EXPECT_EQ(Close(), 0u);
}

// F2 in the view writes the current verse's footnote in the note editor:
// Greek and accented Latin typed there and saved with F2 are there again
// after the program is closed and started again, and after its process is
// killed right after a save.
TEST_F(Program, AFootnoteTypedInTheNoteEditorIsKeptAfterARestartAndAfterAKill) {
  TInputLock input;
  const std::wstring greek = L"\x1F10\x03BD \x1F00\x03C1\x03C7\x1FC7 \x2014 cr\x00E9\x00E9, na\x00EFve";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  TypeSaveRestartAndKill([this] { return OpenFootnoteEditorWithF2(); }, L"Footnotes on Genesis 1:3", greek);
}

// A footnote written as text shows under its verse as typed, as the
// editor's preview and the notes page show a text note: "<b then c>" was
// read as a tag, and the page showed "if ad".
TEST_F(Program, AFootnoteWrittenAsTextShowsUnderItsVerseAsTyped) {
  TInputLock input;
  const std::wstring note = L"if a<b then c>d & 3 < 4";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  const HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-text-footnote-editor-missing");
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  Type(note);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(EditorMemo(editor)) == note; }))
      << "the editor holds " << testing::PrintToString(WindowText(EditorMemo(editor)));
  ASSERT_TRUE(SaveEditorWithF2(editor));
  // The page's own Select all and Copy give its text as shown, the
  // footnote under its verse included.
  std::wstring copied;
  EXPECT_TRUE(testsupport::WaitFor(
      [&] {
        Foreground();
        EmptyTheClipboard();
        Key('A', true);
        Key('C', true);
        testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); }, 1000);
        return copied.find(note) != std::wstring::npos;
      },
      20000))
      << "the page shows " << testing::PrintToString(copied.substr(0, 300));
  EXPECT_EQ(Close(), 0u);
}

// Pointed Hebrew pasted into the footnote editor, its first letter alone
// selected (Home, Shift+Right) and deleted: under Wine the system's shaping
// ended the program when the points were left first in the text. The
// points go with their letter; the program lives, and the footnote saved
// is the text the editor showed.
TEST_F(Program, PointedHebrewPastedIntoTheNoteEditorLosesItsFirstLetterWithItsPointsAndIsSavedAsShown) {
  TInputLock input;
  const std::wstring pasted = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA "
                              L"\u05D1\u05B8\u05BC\u05E8\u05B8\u05D0";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-hebrew-editor-missing");
  HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  PutTextOnClipboard(pasted);
  ChordKey('V', true, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == pasted; })) << "the editor holds \""
                                                                                << WideToUtf8(WindowText(memo)) << "\"";
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_RIGHT, false, true);
  ChordKey(VK_DELETE, false, false);
  const std::wstring left = pasted.substr(3);
  testsupport::WaitFor([&] { return WindowText(memo) == left; });
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(FRun.Process.hProcess, &code) && code == STILL_ACTIVE) << "the program ended";
  ASSERT_EQ(WideToUtf8(WindowText(memo)), WideToUtf8(left));
  ASSERT_TRUE(SaveEditorWithF2(editor));
  EXPECT_EQ(Close(), 0u);

  ASSERT_TRUE(Start());
  editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-hebrew-editor-missing-restart");
  EXPECT_EQ(WideToUtf8(WindowText(EditorMemo(editor))), WideToUtf8(left));
  EXPECT_EQ(Close(), 0u);
}

// Text pasted into a footnote goes in at the caret, in place of the
// selection, and the rest of the note stays (the system's rich edit holding
// plain text replaced the whole note by what was pasted), the caret after
// it (a letter typed next replaced it); Ctrl+Z takes the paste back alone.
TEST_F(Program, TextPastedIntoTheNoteEditorGoesInAtTheCaretAndTheRestStays) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-paste-editor-missing");
  HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  Type(L"abc def");
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == L"abc def"; }))
      << "the editor holds \"" << WideToUtf8(WindowText(memo)) << "\"";
  const std::wstring pasted = L"XY";
  PutTextOnClipboard(pasted);
  ChordKey(VK_HOME, false, false);
  for (int k = 0; k < 3; ++k) ChordKey(VK_RIGHT, false, false);
  ChordKey('V', true, false);
  testsupport::WaitFor([&] { return WindowText(memo) != L"abc def"; });
  EXPECT_EQ("abcXY def", WideToUtf8(WindowText(memo)));
  // Typed next, after the paste (it replaced what was pasted).
  Type(L"1");
  testsupport::WaitFor([&] { return WindowText(memo) != L"abcXY def"; });
  EXPECT_EQ("abcXY1 def", WideToUtf8(WindowText(memo)));
  ChordKey(VK_END, false, false);
  ChordKey(VK_LEFT, false, true);
  ChordKey(VK_INSERT, false, true);
  testsupport::WaitFor([&] { return WindowText(memo) != L"abcXY1 def"; });
  EXPECT_EQ("abcXY1 deXY", WideToUtf8(WindowText(memo)));
  ChordKey('Z', true, false);
  testsupport::WaitFor([&] { return WindowText(memo) != L"abcXY1 deXY"; });
  EXPECT_EQ("abcXY1 def", WideToUtf8(WindowText(memo)));
  ASSERT_TRUE(SaveEditorWithF2(editor));
  EXPECT_EQ(Close(), 0u);
}

// The verse-list chooser is a combo box whose edit window is the system's
// own. Pointed Hebrew pasted into it by real keys, its first letter alone
// selected and deleted: the points go with the letter and the program
// lives; a point pasted with no letter before it is refused, the text left
// as it was.
TEST_F(Program, PointedHebrewInTheVerseListChooserLosesItsFirstLetterWithItsPoints) {
  TInputLock input;
  const std::wstring pasted = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key('L', true);
  EXPECT_TRUE(ShowsOnly(2));
  // The one combo box with an edit window of its own.
  HWND edit = nullptr;
  for (HWND box : FindChildWindows(FRun.Main, "ComboBox"))
    if (HWND e = FindChildWindow(box, "Edit")) edit = e;
  ASSERT_TRUE(edit) << ShownWindows(FRun.Process, "program-verse-list-chooser-missing");
  RECT r{};
  GetWindowRect(edit, &r);
  ClickScreenAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  ASSERT_TRUE(testsupport::WaitFor([&] { return ThreadInput().hwndFocus == edit; }))
      << "the click did not give the chooser the focus; it is on " << WindowDescription(ThreadInput().hwndFocus);
  const auto lives = [&] {
    DWORD code = 0;
    return GetExitCodeProcess(FRun.Process.hProcess, &code) && code == STILL_ACTIVE;
  };
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_END, false, true);
  PutTextOnClipboard(pasted);
  ChordKey('V', true, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(edit) == pasted; }))
      << "the chooser holds \"" << WideToUtf8(WindowText(edit)) << "\"";
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_RIGHT, false, true);
  ChordKey(VK_DELETE, false, false);
  const std::wstring left = pasted.substr(3);
  testsupport::WaitFor([&] { return WindowText(edit) == left; });
  ASSERT_TRUE(lives()) << "the program ended";
  EXPECT_EQ(WideToUtf8(left), WideToUtf8(WindowText(edit)));
  // A point with no letter before it, at the start: refused.
  ChordKey(VK_HOME, false, false);
  PutTextOnClipboard(L"\u05B0");
  ChordKey('V', true, false);
  Sleep(300);
  ASSERT_TRUE(lives()) << "the program ended on a point pasted first";
  EXPECT_EQ(WideToUtf8(left), WideToUtf8(WindowText(edit)));
  ChordKey(VK_ESCAPE, false, false);
  Sleep(300);
  EXPECT_TRUE(lives()) << "the program ended on Esc";
}

// A verse note written in the notes pane by real input: a click on the
// pane's page, F2, Greek and accented Latin typed, F2 to save. The note is
// there after the program is closed and started again, and after its
// process is killed right after a save.
TEST_F(Program, AVerseNoteTypedInTheNotesPaneIsKeptAfterARestartAndAfterAKill) {
  TInputLock input;
  const std::wstring greek = L"\x1F10\x03BD \x1F00\x03C1\x03C7\x1FC7 \x1F26\x03BD \x1F41 \x03BB\x03CC\x03B3\x03BF\x03C2, caf\x00E9";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  // The notes page: the viewer that is not inside a Bible view.
  const auto notesViewer = [this]() -> HWND {
    for (HWND viewer : FindChildWindows(FRun.Main, "THtmlViewEx")) {
      bool inView = false;
      for (HWND p = GetParent(viewer); p && p != FRun.Main; p = GetParent(p)) {
        char name[64] = {};
        GetClassNameA(p, name, sizeof name);
        inView = inView || std::string(name) == "TfmBibleView";
      }
      if (!inView) return viewer;
    }
    return nullptr;
  };
  // The pointer clicks into the notes page, F2 opens the editor on the verse's note.
  const auto openEditor = [&]() -> HWND {
    HWND editor = nullptr;
    // Asked again until the editor opens on the verse, within a bound.
    for (const DWORD start = GetTickCount(); !editor && GetTickCount() - start < 20000;) {
      // Just after a start the window may still be laying out its panes.
      HWND viewer = nullptr;
      testsupport::WaitFor([&] { return (viewer = notesViewer()) != nullptr; });
      if (!viewer || !Foreground()) break;
      RECT r{};
      GetWindowRect(viewer, &r);
      Click({r.left + (r.right - r.left) * 2 / 3, r.bottom - 12});
      // F2 is the notes page's key only while the page has the focus.
      if (!FocusIn(viewer)) continue;
      Key(VK_F2, false);
      testsupport::WaitFor([&] { return (editor = FindProcessWindow(FRun.Process.dwProcessId, "TfrmEditNotes")) != nullptr; });
      // Just after a start the pane may not have followed the view to its
      // verse yet (it shows nothing to wait on): an editor on another verse
      // is closed and asked again.
      if (editor && WindowText(editor).rfind(L"Notes on Genesis 1:3", 0) != 0) {
        PostMessageW(editor, WM_CLOSE, 0, 0);
        testsupport::WaitFor([&] { return !IsWindowVisible(editor); });
        editor = nullptr;
      }
    }
    return editor;
  };
  TypeSaveRestartAndKill(openEditor, L"Notes on Genesis 1:3", greek);
}

// ---- What is being written in the note editor when the program closes ----

namespace {

// The notes page (the viewer that is not inside a Bible view), or with
// bible the main window's Bible page.
HWND NotesPageOf(HWND main, bool bible = false) {
  for (HWND viewer : FindChildWindows(main, "THtmlViewEx")) {
    bool inView = false;
    for (HWND p = GetParent(viewer); p && p != main; p = GetParent(p)) {
      char name[64] = {};
      GetClassNameA(p, name, sizeof name);
      inView = inView || std::string(name) == "TfmBibleView";
    }
    if (inView == bible) return viewer;
  }
  return nullptr;
}

// The texts a message box shows (its static controls), one after another.
std::wstring NotesQuestionText(HWND box) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") == 0) text += WindowText(child);
  }
  return text;
}

// The middle of a window's close button on the screen, found by asking the
// window what lies under the points of its top right corner.
bool CloseButtonOf(HWND window, POINT& at) {
  RECT r{};
  GetWindowRect(window, &r);
  for (LONG y = r.top + 1; y < r.top + 48; y += 2)
    for (LONG x = r.right - 2; x > r.right - 160; x -= 2)
      if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
        // From the corner found, a few pixels into the button.
        at = {x - 5, y + 5};
        if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) != HTCLOSE) at = {x, y};
        return true;
      }
  return false;
}

} // namespace

class ProgramNotes : public Program {
protected:
  // A click on the notes page and F2 there: the note editor on the verse
  // the caption names, or null when it does not come on that verse.
  HWND OpenNoteEditor(const std::wstring& caption) {
    HWND editor = nullptr;
    for (const DWORD start = GetTickCount(); !editor && GetTickCount() - start < 20000;) {
      HWND viewer = nullptr;
      testsupport::WaitFor([&] { return (viewer = NotesPageOf(FRun.Main)) != nullptr; });
      if (!viewer || !Foreground()) break;
      RECT r{};
      GetWindowRect(viewer, &r);
      Click({r.left + (r.right - r.left) * 2 / 3, r.bottom - 12});
      if (!FocusIn(viewer)) continue;
      Key(VK_F2, false);
      testsupport::WaitFor([&] { return (editor = FindProcessWindow(FRun.Process.dwProcessId, "TfrmEditNotes")) != nullptr; });
      // Just after a start the pane may not have followed the view to its
      // verse yet: an editor on another verse is closed and asked again.
      if (editor && WindowText(editor).rfind(caption, 0) != 0) {
        FLastCaption = WindowText(editor);
        PostMessageW(editor, WM_CLOSE, 0, 0);
        testsupport::WaitFor([&] { return !IsWindowVisible(editor); });
        editor = nullptr;
      }
    }
    return editor;
  }
  // The question a closing asks, answered by a click on its button.
  ::testing::AssertionResult AnswerTheQuestion(int button) {
    const HWND box = WaitForDialog();
    if (!box) return ::testing::AssertionFailure() << "no question came; " << WhatTheProcessShows(FRun.Process.hProcess, FRun.Process.dwProcessId);
    const std::wstring text = NotesQuestionText(box);
    if (text.find(L"Notes changed. Save changes?") == std::wstring::npos)
      return ::testing::AssertionFailure() << "the box asks " << testing::PrintToString(text);
    // The box takes a click once it is on the screen, painted; a click
    // that came before that is given again.
    testsupport::WaitFor([box] { return Painted(box); }, 2000);
    for (int i = 0; i < 3; ++i) {
      RECT r{};
      GetWindowRect(GetDlgItem(box, button), &r);
      Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      if (testsupport::WaitFor([box] { return !IsWindow(box) || !IsWindowVisible(box); }, 3000))
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the box stayed after the click on button " << button << "; "
                                         << ShownWindows(FRun.Process, "program-notes-question-stayed");
  }
  std::wstring FLastCaption;
};

// A note being written when the main window is closed is asked about as
// the editor's own Esc asks: Cancel keeps the program open with the text,
// No drops it, Yes stores it. The window is closed by its close button and
// by Alt+F4.
TEST_F(ProgramNotes, ClosingTheWindowWhileANoteIsWrittenAsksAboutIt) {
  TInputLock input;
  const std::wstring text = L"Unsaved thought \x1F10\x03BD \x1F00\x03C1\x03C7\x1FC7, caf\x00E9";
  const std::wstring caption = L"Notes on Genesis 1:3";
  struct Row {
    const char* way;
    bool closeButton; // else Alt+F4
    int answer;
    bool ends;
  };
  const Row rows[] = {
      {"close button, Cancel", true, IDCANCEL, false},
      {"Alt+F4, No", false, IDNO, true},
      {"close button, Yes", true, IDYES, true},
  };
  std::wstring stored; // what the program should hold for Genesis 1:3
  HWND editor = nullptr;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.way);
    if (!FRun.Process.hProcess) {
      ASSERT_TRUE(Start());
      if (stored.empty() && !editor) {
        // The first start: Genesis 1:3, kept as the place from then on.
        EXPECT_TRUE(ShowsVerses(1, 31));
        ASSERT_TRUE(Foreground());
        Key(VK_DOWN, true);
        Key(VK_DOWN, true);
      }
      editor = OpenNoteEditor(caption);
      ASSERT_TRUE(editor) << "the note editor opens on Genesis 1:3, seen " << testing::PrintToString(FLastCaption);
      const HWND memo = EditorMemo(editor);
      ASSERT_TRUE(memo);
      EXPECT_EQ(WindowText(memo), stored);
      ASSERT_TRUE(FocusEditorText(editor));
      SendMessageW(memo, EM_SETSEL, 0, -1);
      Type(text);
      ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == text; })) << testing::PrintToString(WindowText(memo));
    }
    if (row.closeButton) {
      POINT at{};
      ASSERT_TRUE(CloseButtonOf(FRun.Main, at)) << "the main window shows no close button";
      Click(at);
    } else {
      ASSERT_TRUE(Foreground());
      AltKey(VK_F4);
    }
    ASSERT_TRUE(AnswerTheQuestion(row.answer));
    if (row.ends) {
      EXPECT_EQ(WaitForEnd(), 0u) << "the program ends";
      Stop();
      if (row.answer == IDYES) stored = text;
    } else {
      // Still open a while later, the editor holding the text.
      EXPECT_NE(WaitForSingleObject(FRun.Process.hProcess, 1500), WAIT_OBJECT_0) << "the program ended";
      EXPECT_TRUE(IsWindowVisible(FRun.Main));
      EXPECT_TRUE(IsWindowVisible(editor));
      EXPECT_EQ(WindowText(EditorMemo(editor)), text);
    }
  }
  // Started again: Yes stored the note.
  ASSERT_TRUE(Start());
  editor = OpenNoteEditor(caption);
  ASSERT_TRUE(editor) << "seen " << testing::PrintToString(FLastCaption);
  EXPECT_EQ(WindowText(EditorMemo(editor)), text);
  // Not changed, it closes with the program without a question.
  EXPECT_EQ(Close(), 0u);
}

// The notes pane's "Verses" page shows the verse being read when its tab
// comes back, though the verse was looked up while "Subjects" was up; its
// edit command opens the editor on that verse.
TEST_F(ProgramNotes, TheVersesTabComingBackShowsTheVerseLookedUpMeanwhile) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  const std::vector<HWND> strips = FindChildWindows(FRun.Main, "SysTabControl32");
  HWND tabs = nullptr;
  for (HWND strip : strips)
    if (SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0) == 4) tabs = strip;
  ASSERT_TRUE(tabs) << "no tab strip of four tabs";
  // A click on the strip from its left, further each time, until the tab
  // asked for is selected.
  const auto chooseTab = [&](int tab) {
    RECT r{};
    GetWindowRect(tabs, &r);
    for (LONG x = r.left + 8; x < r.right; x += 12) {
      Click({x, (r.top + r.bottom) / 2});
      if (testsupport::WaitFor([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == tab; }, 500)) return true;
    }
    return false;
  };
  ASSERT_TRUE(chooseTab(1)) << "the Subjects tab";
  // The keys of the window reach it from the Bible page.
  const HWND bible = NotesPageOf(FRun.Main, true);
  ASSERT_TRUE(bible);
  RECT b{};
  GetWindowRect(bible, &b);
  Click({(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  ASSERT_TRUE(FocusIn(bible));
  ASSERT_TRUE(TypeIntoBoxOf(VK_F4, L"Isa 53:5"));
  Key(VK_RETURN, false);
  const int isaiah53v5 = FLines->Find(Words(L"But he was wounded for our transgressions"));
  ASSERT_GT(isaiah53v5, 0);
  ASSERT_TRUE(PageHolds(FLines->Verse(isaiah53v5)));
  ASSERT_TRUE(chooseTab(0)) << "the Verses tab";
  // The page names the verse.
  const HWND page = NotesPageOf(FRun.Main);
  ASSERT_TRUE(page);
  RECT r{};
  GetWindowRect(page, &r);
  Click({r.left + (r.right - r.left) * 2 / 3, r.bottom - 12});
  ASSERT_TRUE(FocusIn(page));
  std::wstring copied;
  EXPECT_TRUE(testsupport::WaitFor([&] {
    EmptyTheClipboard();
    Key('A', true);
    Key('C', true);
    testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); }, 1000);
    return copied.find(L"Isaiah 53:5") != std::wstring::npos;
  }, 10000)) << "the notes page holds " << testing::PrintToString(copied);
  // Its edit command (the page's "Add notes") opens the editor on the verse.
  const HWND editor = OpenNoteEditor(L"Notes on Isaiah 53:5");
  EXPECT_TRUE(editor) << "the editor opened on " << testing::PrintToString(FLastCaption);
  EXPECT_EQ(Close(), 0u);
}

// ---- The text menu of the page, opened by the right button and used by keys ----

namespace {

// The viewer of the main window's Bible view (the notes pane has one of
// the same class); null when there is none.
HWND BibleViewViewer(HWND main) {
  const HWND view = FindChildWindow(main, "TfmBibleView");
  return view ? FindChildWindow(view, "THtmlViewEx") : nullptr;
}

// Settings in which the clipboard viewer, topmost, never pops up over the
// window at a copy.
const char* const WithoutClipboardViewer = "[general]\r\ncheck.for.updates=0\r\n[clipview]\r\ndisable=1\r\n";

// A left-button drag from one point of the screen to another, in steps at
// a hand's pace (the pauses are the drag's own, not waits for the program:
// the caller waits for the selection it makes).
void DragScreen(POINT from, POINT to) {
  SetCursorPos(from.x, from.y);
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &down, sizeof(INPUT));
  Sleep(50);
  for (int step = 1; step <= 8; ++step) {
    SetCursorPos(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
    Sleep(30);
  }
  INPUT up{};
  up.type = INPUT_MOUSE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &up, sizeof(INPUT));
}

} // namespace

::testing::AssertionResult Program::ClickInTheText(const RECT& page) {
  const HWND viewer = BibleViewViewer(FRun.Main);
  if (!viewer) return ::testing::AssertionFailure() << "the main window has no Bible view page";
  Click({(page.left + page.right) / 2, page.top + 60});
  if (!FocusIn(viewer))
    return ::testing::AssertionFailure() << "after a click in the text the focus is on "
                                         << WindowDescription(ThreadInput().hwndFocus);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Program::StartOnGenesisWithTheKeysInTheText(RECT& page) {
  if (::testing::AssertionResult started = StartOnGenesis(&page); !started) return started;
  if (!Foreground()) return ::testing::AssertionFailure() << "the window did not come in front";
  return ClickInTheText(page);
}

::testing::AssertionResult Program::SearchFromTheBox(const std::wstring& words, HWND& list) {
  if (::testing::AssertionResult typed = TypeIntoBoxOf(VK_F3, words); !typed) return typed;
  Key(VK_RETURN, false);
  list = nullptr;
  if (!testsupport::WaitFor([&] {
        for (HWND shown : FindChildWindows(FRun.Main, "SysListView32"))
          if (SendMessageW(shown, LVM_GETITEMCOUNT, 0, 0) > 0) list = shown;
        return list != nullptr;
      }))
    return ::testing::AssertionFailure() << "no results list shows a row";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Program::StartOnGenesis(RECT* page) {
  testsupport::WriteFileBytes(FFolder.File("config.ini"), WithoutClipboardViewer);
  if (::testing::AssertionResult started = Start(); !started) return started;
  if (::testing::AssertionResult shown = ShowsVerses(1, 31); !shown) return shown;
  if (!page) return ::testing::AssertionSuccess();
  const HWND viewer = BibleViewViewer(FRun.Main);
  if (!viewer) return ::testing::AssertionFailure() << "the main window has no Bible view page";
  GetWindowRect(viewer, page);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Program::FocusBoxOf(WORD key, HWND& box) {
  Key(key, false);
  // Out of the window itself and of every page (the view's, the notes pane's).
  if (testsupport::WaitFor([&] {
        box = ThreadInput().hwndFocus;
        char name[64] = {};
        if (box) GetClassNameA(box, name, sizeof name);
        return box && box != FRun.Main && std::string(name) != "THtmlViewEx";
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "after the key the focus was on " << WindowDescription(box);
}

::testing::AssertionResult Program::TypeIntoBoxOf(WORD key, const std::wstring& text) {
  HWND box = nullptr;
  if (::testing::AssertionResult focused = FocusBoxOf(key, box); !focused) return focused;
  Key(VK_END, false);
  ChordKey(VK_HOME, false, true); // what the box holds is typed over
  Type(text);
  std::wstring shown;
  if (testsupport::WaitFor([&] { return (shown = WindowText(box)) == text; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << WindowDescription(box) << " holds " << testing::PrintToString(shown)
                                       << ", not " << testing::PrintToString(text);
}

// The text menu's entries, in order, skipping separators (disabled ones
// are stepped on by the arrow keys too): 0 footnotes, 1 find, 2 copy the
// selection, 3 copy the verse under the mouse, 4 copy from it until a verse
// of the submenu, 5 copy the chapter.
TEST_F(Program, TheTextMenuCopiesTheSelectedVerses) {
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  const POINT onVerse{area.left + (area.right - area.left) / 3, area.top + 110};

  // Opens the menu at the point, goes to the entry by keys (into its
  // submenu when asked) and takes it; the copy, read back, or what was
  // seen instead.
  bool pictured = false;
  const auto useMenu = [&](POINT at, std::vector<int> downs) -> std::wstring {
    const ::testing::AssertionResult chosen = ChooseInMenu(
        [&] {
          SetForegroundWindow(FRun.Main);
          EmptyTheClipboard();
          ClickScreenAt(at, true);
        },
        downs, {},
        [&](HWND reached) {
          if (pictured || downs.size() < 2) return;
          for (HWND menu : ShownMenus(FRun.Process.dwProcessId))
            SaveWindowPicture(menu, menu == reached ? "program-text-submenu" : "program-text-menu");
          pictured = true;
        });
    if (!chosen) return L"(" + AnsiToWide(chosen.message()) + L")";
    std::wstring text;
    if (testsupport::WaitFor([&] { return !(text = ClipboardText()).empty(); })) return text;
    return L"(nothing copied; the clipboard is open by " + AnsiToWide(WindowDescription(GetOpenClipboardWindow())) + L")";
  };
  // The verses of Genesis 1 a copied text holds whole.
  const auto versesIn = [this](const std::wstring& text) {
    std::vector<int> verses;
    const std::wstring words = Words(text);
    for (int v = 1; v <= 31; ++v)
      if (words.find(FLines->Verse(v)) != std::wstring::npos) verses.push_back(v);
    return verses;
  };

  // The verse under the pointer.
  const std::wstring copied = useMenu(onVerse, {3});
  const std::vector<int> one = versesIn(copied);
  ASSERT_EQ(one.size(), 1u) << "one verse is copied: " << testing::PrintToString(copied);
  const int verse = one[0];
  ASSERT_LE(verse, 28) << "the point is near the top of Genesis 1";
  // From it until the second verse its submenu's palette offers: the keys
  // reach the entry, Right opens the palette with no number chosen, Down
  // chooses its first and again the next (a palette's chosen number shows
  // no highlight for the menu walk to follow).
  const auto untilSecond = [&]() -> std::wstring {
    const DWORD pid = FRun.Process.dwProcessId;
    SetForegroundWindow(FRun.Main);
    EmptyTheClipboard();
    ClickScreenAt(onVerse, true);
    HWND menu = nullptr;
    if (!testsupport::WaitFor([&] {
          const std::vector<HWND> shown = ShownMenus(pid);
          menu = shown.size() == 1 ? shown[0] : nullptr;
          return menu && Painted(menu);
        }))
      return L"(no menu opened)";
    RECT at = PressInMenu(menu, VK_HOME, RECT{});
    for (int i = 0; i < 4 && !IsRectEmpty(&at); ++i) at = PressInMenu(menu, VK_DOWN, at);
    if (IsRectEmpty(&at)) return L"(the highlight did not follow the keys)";
    SaveWindowPicture(menu, "program-text-menu");
    Key(VK_RIGHT, false);
    HWND palette = nullptr;
    if (!testsupport::WaitFor([&] {
          for (HWND shown : ShownMenus(pid)) palette = shown != menu ? shown : palette;
          return palette && Painted(palette);
        }))
      return L"(no palette opened)";
    SaveWindowPicture(palette, "program-text-until-palette");
    Key(VK_DOWN, false);
    Key(VK_DOWN, false);
    Key(VK_RETURN, false);
    std::wstring text;
    if (testsupport::WaitFor([&] { return !(text = ClipboardText()).empty(); })) return text;
    return L"(nothing copied)";
  };
  const std::wstring until = untilSecond();
  EXPECT_EQ(versesIn(until), (std::vector<int>{verse, verse + 1, verse + 2})) << testing::PrintToString(until);
  // The whole chapter.
  std::vector<int> all(31);
  for (int v = 1; v <= 31; ++v) all[static_cast<size_t>(v - 1)] = v;
  const std::wstring chapter = useMenu(onVerse, {5});
  EXPECT_EQ(versesIn(chapter), all) << testing::PrintToString(chapter);

  // Text selected with the mouse over several lines: the menu copies it as
  // the page shows it.
  const std::wstring page = CopiedPage(1);
  SetForegroundWindow(FRun.Main);
  // The menu's click comes after the drag, in its order.
  DragScreen({area.left + 12, area.top + 80}, {area.right - 30, area.top + 240});
  const std::wstring selection = Words(useMenu(onVerse, {2}));
  EXPECT_FALSE(versesIn(selection).empty()) << "a whole verse lies inside the selection";
  EXPECT_NE(page.find(selection), std::wstring::npos) << testing::PrintToString(selection);
  EXPECT_LT(selection.size(), page.size());
  EXPECT_EQ(Close(), 0u);
}

// The go-to button beside the reference box opens the menu of books; by
// keys, Psalms, chapter 23, verse 4 shows that psalm. The menu, open, is
// pictured as the screen shows it.
TEST_F(Program, TheGoToMenuOpenedFromItsButtonShowsTheVerseChosenInIt) {
  const int valley = FLines->Find(L"valleyoftheshadowofdeath"); // Psalm 23:4
  ASSERT_GT(valley, 4);
  TInputLock input;
  ASSERT_TRUE(StartOnGenesis());
  // F4 puts the focus into the reference box; the button stands right of it.
  ASSERT_TRUE(Foreground());
  HWND box = nullptr;
  ASSERT_TRUE(FocusBoxOf(VK_F4, box));
  RECT boxRect{};
  GetWindowRect(box, &boxRect);
  // Genesis is the first entry, Psalms the nineteenth; Right opens its
  // chapters, the 23rd is 22 below the first, and Right its verses.
  ASSERT_TRUE(ChooseInMenu([&] { Click({boxRect.right + 12, (boxRect.top + boxRect.bottom) / 2}); }, {18, 22, 3},
                           [&](HWND menu) {
                             SaveWindowPicture(menu, "program-go-to-menu");
                             RECT menuRect{};
                             GetWindowRect(menu, &menuRect);
                             EXPECT_GE(menuRect.top, boxRect.bottom - 2) << "the menu opens below the box";
                           }));
  // The page's own copy reads it: the keys go to the page, not the box.
  FocusWindowOf(BibleViewViewer(FRun.Main));
  EXPECT_TRUE(ShowsVerses(valley - 3, valley + 2)); // Psalm 23 has six verses
  EXPECT_EQ(Close(), 0u);
}

// ---- The current verse framed, and references typed in the box ----

namespace {

// The rows of a screen rectangle (screen y, top first) that the frame of the
// current verse draws: rows three quarters of whose pixels are its colour.
std::vector<int> FrameRows(RECT area) {
  const COLORREF frame = GetSysColor(COLOR_ACTIVECAPTION);
  const uint32_t wanted = GetBValue(frame) | GetGValue(frame) << 8 | GetRValue(frame) << 16;
  const int w = area.right - area.left, h = area.bottom - area.top;
  const std::vector<uint32_t> pixels = ScreenPixels(area);
  std::vector<int> rows;
  for (int y = 0; y < h; ++y) {
    int count = 0;
    for (int x = 0; x < w; ++x)
      if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF) == wanted) ++count;
    if (count >= w * 3 / 4) rows.push_back(area.top + y);
  }
  return rows;
}

std::string RowsText(const std::vector<int>& rows) {
  std::string text;
  for (int y : rows) text += " " + std::to_string(y);
  return text.empty() ? " none" : text;
}

} // namespace

// At the start, after a click on a verse, after Ctrl+Down and after a
// reference typed in the box, the screen shows the frame's top and bottom
// lines around the verse that is current.
TEST_F(Program, TheCurrentVerseIsFramedWhereverItMoves) {
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  // The frame's rows once they differ from old and the page has painted
  // them whole (it paints in its own time: a frame half drawn shows one
  // line): the window has nothing left to paint and two looks agree.
  const auto frameMovedFrom = [&](const std::vector<int>& old) {
    std::vector<int> rows, before;
    testsupport::WaitFor(
        [&] {
          before = rows;
          rows = FrameRows(area);
          return !rows.empty() && rows != old && rows == before && Painted(FRun.Main);
        },
        5000);
    return rows;
  };
  const std::vector<int> first = frameMovedFrom({});
  if (first.size() != 2) SaveWindowPicture(FRun.Main, "program-frame-at-start");
  ASSERT_EQ(first.size(), 2u) << "frame rows at the start:" << RowsText(first);

  const POINT onVerse{area.left + (area.right - area.left) / 3, area.top + 110};
  SetForegroundWindow(FRun.Main);
  Click(onVerse);
  const std::vector<int> clicked = frameMovedFrom(first);
  ASSERT_EQ(clicked.size(), 2u) << "frame rows after the click:" << RowsText(clicked);
  EXPECT_LT(clicked[0], onVerse.y);
  EXPECT_GT(clicked[1], onVerse.y);

  // The view scrolls the next verse to its top edge: the frame's top line
  // may lie just above the text, its bottom line shows.
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  const std::vector<int> next = frameMovedFrom(clicked);
  ASSERT_FALSE(next.empty()) << "no frame after Ctrl+Down";
  EXPECT_LE(next.size(), 2u) << "frame rows after Ctrl+Down:" << RowsText(next);
  EXPECT_NE(next.back(), clicked.back()) << "frame rows after Ctrl+Down:" << RowsText(next);

  ASSERT_TRUE(TypeIntoBoxOf(VK_F4, L"Gen 1:20"));
  Key(VK_RETURN, false);
  const std::vector<int> looked = frameMovedFrom(next);
  SaveWindowPicture(FRun.Main, "program-frame-looked-up");
  EXPECT_FALSE(looked.empty() || looked == next) << "frame rows after the look-up:" << RowsText(looked);
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("current.verse=20\r\n"), std::string::npos) << config;
}

// A verse's row is more than its words: a click on the blank beside a short
// line of a verse makes that verse current (the title names it), and the
// text menu opened there copies that verse, not the one of an earlier menu.
TEST_F(Program, TheBlankBesideAVersesLastWordIsThatVersesForTheMouse) {
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  const auto verseInTitle = [&] {
    const std::wstring title = WindowText(FRun.Main);
    const size_t colon = title.find(L"Genesis 1:") == 0 ? 10 : std::wstring::npos;
    return colon == std::wstring::npos ? 0 : _wtoi(title.c_str() + colon);
  };
  // The frame's two lines once the page has painted them.
  const auto frameRows = [&](const std::vector<int>& old) {
    std::vector<int> rows, before;
    testsupport::WaitFor(
        [&] {
          before = rows;
          rows = FrameRows(area);
          return rows.size() == 2 && rows != old && rows == before && Painted(FRun.Main);
        },
        5000);
    return rows;
  };
  const std::vector<int> first = frameRows({});
  ASSERT_EQ(first.size(), 2u) << "frame rows at the start:" << RowsText(first);
  ASSERT_EQ(verseInTitle(), 1);

  // A word of a later verse.
  SetForegroundWindow(FRun.Main);
  Click({area.left + (area.right - area.left) / 3, area.top + 110});
  int verse = 0;
  testsupport::WaitFor([&] { return (verse = verseInTitle()) > 1; });
  ASSERT_GT(verse, 1) << "the click on a word: " << WideToUtf8(WindowText(FRun.Main));
  const std::vector<int> clicked = frameRows(first);
  ASSERT_EQ(clicked.size(), 2u) << "frame rows after the click:" << RowsText(clicked);

  // Verse 1 is one short line: the right of its row is blank.
  const int blankX = area.right - 60;
  Click({blankX, (first[0] + first[1]) / 2});
  testsupport::WaitFor([&] { return verseInTitle() == 1; });
  EXPECT_EQ(verseInTitle(), 1) << "after a click beside verse 1: " << WideToUtf8(WindowText(FRun.Main));

  // The menu opened beside the last line of the later verse copies it.
  const POINT besideLast{blankX, clicked[1] - 12};
  ASSERT_TRUE(ChooseInMenu(
      [&] {
        SetForegroundWindow(FRun.Main);
        EmptyTheClipboard();
        ClickScreenAt(besideLast, true);
      },
      {3}));
  std::wstring copied;
  testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); });
  const std::wstring words = Words(copied);
  EXPECT_NE(words.find(FLines->Verse(verse)), std::wstring::npos) << "verse " << verse << " is not in "
                                                                  << WideToUtf8(copied);
  EXPECT_EQ(words.find(FLines->Verse(1)), std::wstring::npos) << WideToUtf8(copied);
  EXPECT_EQ(Close(), 0u);
}

// The frame of the current verse lies over the text: a right press on one
// of its lines (just under the verse's last words, say) opens the text
// menu of that verse, as a press on its words does; so does a press on a
// blank of a verse's row.
TEST_F(Program, ARightPressOnTheCurrentVersesFrameOrABlankOfAVerseOpensTheTextMenuOfThatVerse) {
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  const POINT onVerse{area.left + (area.right - area.left) / 3, area.top + 110};
  SetForegroundWindow(FRun.Main);
  Click(onVerse);
  std::wstring title;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    return (title = WindowText(FRun.Main)).starts_with(L"Genesis 1:") && _wtoi(title.c_str() + 10) > 1;
  })) << testing::PrintToString(title);
  const int verse = _wtoi(title.c_str() + 10);
  // The frame around it, painted whole: two rows that two looks agree on.
  std::vector<int> rows, before;
  testsupport::WaitFor(
      [&] {
        before = rows;
        rows = FrameRows(area);
        return rows.size() == 2 && rows[0] < onVerse.y && rows[1] > onVerse.y && rows == before &&
               Painted(FRun.Main);
      },
      5000);
  ASSERT_EQ(rows.size(), 2u) << "frame rows:" << RowsText(rows);
  // The top line, the bottom line, and the left bracket at the verse's middle:
  // the first pixel of the frame's colour from the page's left edge.
  const COLORREF frame = GetSysColor(COLOR_ACTIVECAPTION);
  const uint32_t frameBgr = GetBValue(frame) | GetGValue(frame) << 8 | GetRValue(frame) << 16;
  POINT bracket{-1, (rows[0] + rows[1]) / 2};
  const std::vector<uint32_t> middle = ScreenPixels({area.left, bracket.y, area.left + 40, bracket.y + 1});
  for (size_t i = 0; i < middle.size() && bracket.x < 0; ++i)
    if ((middle[i] & 0xFFFFFF) == frameBgr) bracket.x = area.left + static_cast<LONG>(i);
  ASSERT_GE(bracket.x, 0) << "no left bracket on the row " << bracket.y;
  // Then a blank of the next verse's row, left of its number: the menu is for
  // that verse, not the one the menu had before.
  const std::pair<POINT, int> presses[] = {{{onVerse.x, rows[0]}, verse},
                                           {{onVerse.x, rows[1]}, verse},
                                           {bracket, verse},
                                           {{bracket.x + 4, rows[1] + 10}, verse + 1}};
  for (const uint32_t pixel : ScreenPixels({bracket.x + 3, rows[1] + 9, bracket.x + 6, rows[1] + 12}))
    ASSERT_GT((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF), 3u * 200) << "no blank left of the number";
  for (const auto& [at, shownVerse] : presses) {
    // A menu from the verse before is closed first: 3 copies the verse the menu is for.
    const ::testing::AssertionResult chosen = ChooseInMenu(
        [&] {
          SetForegroundWindow(FRun.Main);
          EmptyTheClipboard();
          ClickScreenAt(at, true);
        },
        {3});
    ASSERT_TRUE(chosen) << "a right press at " << at.x << "," << at.y << ", frame rows" << RowsText(rows);
    std::wstring copied;
    ASSERT_TRUE(testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); })) << "nothing copied";
    const std::wstring words = Words(copied);
    const std::string shown = std::to_string(at.x) + "," + std::to_string(at.y) + ": " + testing::PrintToString(copied);
    EXPECT_NE(words.find(FLines->Verse(shownVerse)), std::wstring::npos) << shown;
    EXPECT_EQ(words.find(FLines->Verse(shownVerse - 1)), std::wstring::npos) << shown;
    EXPECT_EQ(words.find(FLines->Verse(shownVerse + 1)), std::wstring::npos) << shown;
  }
  EXPECT_EQ(Close(), 0u);
}

// A book of one chapter cited by verse, and a range, typed in the box: Enter
// goes there, as the window's title says.
TEST_F(Program, TypedReferencesGoToTheVerseTheyName) {
  TInputLock input;
  ASSERT_TRUE(StartOnGenesis());
  const auto title = [&] {
    wchar_t text[200] = {};
    GetWindowTextW(FRun.Main, text, 200);
    return std::wstring(text);
  };
  const struct {
    const wchar_t* typed;
    const wchar_t* place;
  } cases[] = {
      {L"Jude 3", L"Jude 1:3"},
      {L"Matt 5:3-12", L"Matthew 5:3"},
      {L"3 John 4", L"3 John 1:4"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Foreground());
    ASSERT_TRUE(TypeIntoBoxOf(VK_F4, c.typed));
    Key(VK_RETURN, false);
    // The title begins with the place (and not with a longer number).
    const std::wstring place = c.place;
    const auto there = [&](const std::wstring& text) {
      return text.starts_with(place) && (text.size() == place.size() || !iswdigit(text[place.size()]));
    };
    std::wstring shown;
    testsupport::WaitFor([&] { return there(shown = title()); }, 3000);
    EXPECT_TRUE(there(shown)) << testing::PrintToString(std::wstring(c.typed)) << " shows "
                              << testing::PrintToString(shown);
  }
  EXPECT_EQ(Close(), 0u);
}

// ---- Keys that act once, references that name nothing, refused patterns ----

namespace {

// The text of a window of the program and of every window inside it,
// joined by "|".
std::wstring TextsIn(HWND window) {
  std::wstring text = WindowText(window) + L"|";
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        *reinterpret_cast<std::wstring*>(param) += WindowText(child) + L"|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

// A menu of the menu bar that opens within the moment a menu takes; closed
// again when one did.
HWND MenuOpenedBy(DWORD pid) {
  HWND menu = nullptr;
  testsupport::WaitFor(
      [&] {
        const std::vector<HWND> shown = ShownPopups(pid);
        return (menu = shown.empty() ? nullptr : shown.front()) != nullptr;
      },
      400);
  return menu;
}

// F10 pressed and let go as a keyboard gives it: with its scan code.
void PressF10() {
  INPUT in[2]{};
  for (int i = 0; i < 2; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = VK_F10;
    in[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_F10, MAPVK_VK_TO_VSC));
    in[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(2, in, sizeof(INPUT));
}

} // namespace

// F10 hides and shows the quick search and leaves the menu bar out of its
// menu mode: Down after it opens no menu, the page takes its keys and the
// words typed after F3 land in the search box.
TEST_F(Program, F10ShowsOrHidesTheSearchAndTheKeysAfterItGoWhereTheFocusIs) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
  const DWORD pid = FRun.Process.dwProcessId;
  const HWND list = FindChildOfClass(FRun.Main, "SysListView32", true);
  ASSERT_NE(list, nullptr) << "the search pane shows from the start";
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "F10 shows the pane" : "F10 hides the pane");
    PressF10();
    EXPECT_TRUE(testsupport::WaitFor([&] { return (IsWindowVisible(list) != FALSE) == shown; }))
        << "the search list is " << (IsWindowVisible(list) ? "shown" : "hidden");
    Key(VK_DOWN, false);
    const HWND menu = MenuOpenedBy(pid);
    EXPECT_EQ(menu, nullptr) << "Down opened a menu of the menu bar: " << WindowDescription(menu);
    if (menu) Key(VK_ESCAPE, false), Key(VK_ESCAPE, false);
  }
  ASSERT_TRUE(Foreground());
  Key(VK_NEXT, true);
  EXPECT_TRUE(ShowsVerses(32, 56)) << "Ctrl+Page Down after F10 did not reach the page";
  EXPECT_TRUE(TypeIntoBoxOf(VK_F3, L"grace"));
  EXPECT_EQ(Close(), 0u);
}

// A reference that names no verse leaves the view where it was and stays
// in the box, marked whole; F4 marks whatever the box holds, so the next
// reference typed replaces it (and is not typed after it) and goes to its
// verse.
TEST_F(Program, AReferenceToNoVerseStaysMarkedAndTheNextOneReplacesIt) {
  TInputLock input;
  ASSERT_TRUE(StartOnGenesis());
  ASSERT_TRUE(Foreground());
  const std::wstring before = WindowText(FRun.Main);
  const std::wstring nowhere = L"Nehemiah 99";
  ASSERT_TRUE(TypeIntoBoxOf(VK_F4, nowhere));
  const HWND box = ThreadInput().hwndFocus;
  // The selection as the box tells it: start and end.
  const auto selection = [&] {
    const DWORD packed = static_cast<DWORD>(SendMessageW(box, EM_GETSEL, 0, 0));
    return std::pair<int, int>(LOWORD(packed), HIWORD(packed));
  };
  const std::pair<int, int> whole(0, static_cast<int>(nowhere.size()));
  Key(VK_RETURN, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return selection() == whole; }))
      << "after Enter the box marks " << selection().first << ".." << selection().second;
  EXPECT_EQ(WindowText(box), nowhere);
  EXPECT_EQ(WindowText(FRun.Main), before) << "the view moved";
  // The caret put at the end, F4 marks the whole text again.
  Key(VK_END, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return selection().first == whole.second; }));
  Key(VK_F4, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return selection() == whole; }))
      << "after F4 the box marks " << selection().first << ".." << selection().second;
  Type(L"Ruth 3:1");
  std::wstring typed;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (typed = WindowText(box)) == L"Ruth 3:1"; }))
      << "the box holds " << testing::PrintToString(typed);
  Key(VK_RETURN, false);
  std::wstring title;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)).starts_with(L"Ruth 3:1"); }))
      << "the title is " << testing::PrintToString(title);
  EXPECT_EQ(Close(), 0u);
}

// A pattern the engine refuses, in each of the two kinds of search: in the
// UTF-16 module after a search in the King James one, and in the King
// James (8-bit) module after a search in the UTF-16 one. A box says that
// the pattern is not valid and why, with the place of the fault; the list
// of the other module's search goes, and no bug report is written.
TEST_F(Program, ARefusedSearchPatternSaysWhyAndLeavesNoListOfAnotherSearch) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  ASSERT_FALSE(nt.empty());
  ASSERT_TRUE(CopyFileA(nt.c_str(), FFolder.File("rv1909.nt").c_str(), FALSE));
  SetFileAttributesA(FFolder.File("rv1909.nt").c_str(), FILE_ATTRIBUTE_NORMAL);
  const std::string at = std::to_string(23146); // Matthew 1:1, in both modules
  testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=" + at +
                                                              "\r\ndbv.current.verse=" + at +
                                                              "\r\n[clipview]\r\ndisable=1\r\n");
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PageHolds(FLines->Verse(23146)));
  ASSERT_TRUE(Foreground());
  ASSERT_TRUE(TypeIntoBoxOf(VK_F3, L"begat"));
  const HWND searchBox = ThreadInput().hwndFocus;
  Key(VK_RETURN, false);
  // The search list: the shown list view that lists the verses found.
  HWND list = nullptr;
  const auto rows = [&] { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); };
  const auto listed = [&] {
    for (HWND shown : FindChildWindows(FRun.Main, "SysListView32"))
      if (list = shown; rows() > 0) return true;
    return false;
  };
  ASSERT_TRUE(testsupport::WaitFor(listed)) << "begat found nothing; the focus is on "
                                            << WindowDescription(ThreadInput().hwndFocus);
  // Types the pattern over the search box's text and runs it (F3 from
  // wherever a search left the focus).
  const auto search = [&](const std::wstring& pattern) {
    Key(VK_F3, false);
    ASSERT_TRUE(FocusIn(searchBox)) << "F3 left the focus on " << WindowDescription(ThreadInput().hwndFocus);
    Key(VK_END, false);
    ChordKey(VK_HOME, false, true);
    Type(pattern);
    std::wstring typed;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (typed = WindowText(searchBox)) == pattern; }))
        << "the search box holds " << testing::PrintToString(typed);
    Key(VK_RETURN, false);
  };
  // Switches the module by Alt and its number and waits for the title.
  const auto switchTo = [&](char digit, const std::wstring& from) {
    ASSERT_TRUE(Foreground());
    AltKey(digit);
    std::wstring title;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)) != from; }))
        << "Alt+" << digit << " did not switch the module: the title is " << testing::PrintToString(title);
    ASSERT_TRUE(Foreground());
  };
  // Searches the refused pattern: the box says why, and no list stays.
  const auto refused = [&](const std::vector<std::wstring>& said) {
    search(L"amor (");
    if (HasFatalFailure()) return;
    const HWND box = WaitForDialog();
    ASSERT_NE(box, nullptr) << "no word about the pattern; the list holds " << rows() << " rows";
    const std::wstring text = TextsIn(box);
    for (const std::wstring& part : said) EXPECT_NE(text.find(part), std::wstring::npos) << WideToUtf8(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindow(box); })) << "the box stayed";
    EXPECT_EQ(rows(), 0) << "the list still offers the other search's verses";
  };
  const std::wstring kjvTitle = WindowText(FRun.Main);
  {
    SCOPED_TRACE("the UTF-16 module's search");
    switchTo('2', kjvTitle);
    if (HasFatalFailure()) return;
    refused({L"The search pattern is not valid: ", L"Unmatched () (pos 6)"});
    if (HasFatalFailure()) return;
  }
  {
    SCOPED_TRACE("the King James module's (8-bit) search");
    // The Reina-Valera module's list first, to be taken away.
    search(L"amor");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::WaitFor(listed)) << "amor listed nothing; the focus is on "
                                              << WindowDescription(ThreadInput().hwndFocus);
    switchTo('1', WindowText(FRun.Main));
    if (HasFatalFailure()) return;
    ASSERT_EQ(WindowText(FRun.Main), kjvTitle);
    refused({L"The search pattern is not valid: missing ) at offset 6."});
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(Close(), 0u);
  WIN32_FIND_DATAA found{};
  const HANDLE report = FindFirstFileA(FFolder.File("bugreport*").c_str(), &found);
  EXPECT_EQ(report, INVALID_HANDLE_VALUE) << "a bug report was written: " << found.cFileName;
  if (report != INVALID_HANDLE_VALUE) FindClose(report);
}

// ---- A verse coloured through the formatting bar by the mouse ----

namespace {

// Where the screen shows this colour inside a rectangle of the screen: how
// many pixels, and the box around them.
struct TColourSpot {
  int Count = 0;
  RECT Box{};
};
TColourSpot ColourIn(RECT area, const std::vector<uint32_t>& pixels, COLORREF colour) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  TColourSpot spot;
  if (w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return spot;
  const uint32_t wanted = GetBValue(colour) | GetGValue(colour) << 8 | GetRValue(colour) << 16;
  spot.Box = {area.right, area.bottom, area.left, area.top};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF) != wanted) continue;
      ++spot.Count;
      spot.Box.left = std::min<LONG>(spot.Box.left, area.left + x);
      spot.Box.top = std::min<LONG>(spot.Box.top, area.top + y);
      spot.Box.right = std::max<LONG>(spot.Box.right, area.left + x + 1);
      spot.Box.bottom = std::max<LONG>(spot.Box.bottom, area.top + y + 1);
    }
  return spot;
}

TColourSpot ScreenColourIn(RECT area, COLORREF colour) { return ColourIn(area, ScreenPixels(area), colour); }

// The colour's spot once it is at least a line of text high (for ten
// seconds at the most) and the screen has shown it unchanged for a tenth of
// a second: the page paints in its own time, piece by piece.
TColourSpot SteadyColourIn(RECT area, COLORREF colour) {
  testsupport::WaitFor(
      [&] {
        const TColourSpot spot = ScreenColourIn(area, colour);
        return spot.Box.bottom - spot.Box.top >= 8;
      },
      10000);
  return ColourIn(area, testsupport::ShownPixels(TRect{area.left, area.top, area.right, area.bottom}, 100), colour);
}

} // namespace

// Words of a verse selected by a mouse drag, the formatting bar's
// background-colour button clicked (its strip shows yellow until the
// settings say otherwise): the words show on yellow, and do again after a
// restart.
TEST_F(Program, AVerseColouredThroughTheFormattingBarKeepsItsColourAfterARestart) {
  const COLORREF yellow = RGB(255, 255, 0);
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  // Nothing yellow on the page yet.
  ASSERT_EQ(ScreenColourIn(area, yellow).Count, 0);
  // The only yellow above the page is the button's strip.
  RECT main{};
  GetWindowRect(FRun.Main, &main);
  const TColourSpot strip = ScreenColourIn({main.left, main.top, main.right, area.top}, yellow);
  ASSERT_GT(strip.Count, 0) << "no yellow strip on the formatting bar";
  ASSERT_LE(strip.Box.bottom - strip.Box.top, 6) << "more than the strip is yellow";

  // Within one line of a verse, over words near the line's start (a line
  // that wraps may hold only a few words).
  const int x = area.left + (area.right - area.left) / 6, y = area.top + 110;
  const RECT line{x, y - 12, x + 90, y + 12};
  // The selection is drawn inverted: on the white page most of the line's
  // pixels turn dark, where before only the letters were.
  const auto darkPixels = [&] {
    size_t dark = 0;
    for (uint32_t pixel : ScreenPixels(line))
      dark += ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) < 3 * 96;
    return dark;
  };
  const size_t linePixels = static_cast<size_t>(line.right - line.left) * static_cast<size_t>(line.bottom - line.top);
  const size_t unselected = darkPixels();
  // A drag that reaches the page before the window is in front, or while it
  // is busy taking the focus, can select nothing; the selection is seen on
  // the screen before the button is clicked, and a drag that selected
  // nothing is given again.
  bool selected = false;
  for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
    ASSERT_TRUE(Foreground()) << "the main window did not come to the front";
    DragScreen({x, y}, {x + 90, y});
    selected = testsupport::WaitFor([&] { return darkPixels() > linePixels / 3; }, 3000);
  }
  ASSERT_TRUE(selected) << "three drags over the line selected nothing: " << darkPixels() << " of " << linePixels
                        << " pixels dark, " << unselected << " before the drag";
  // The button colours the selected words: drawn inverted, their letters
  // take the yellow while they stay selected.
  Click({(strip.Box.left + strip.Box.right) / 2, strip.Box.top - 5});
  ASSERT_TRUE(testsupport::WaitFor([&] { return ScreenColourIn(line, yellow).Count > 0; }, 10000))
      << "the selected words did not take the yellow; the page holds " << ScreenColourIn(area, yellow).Count
      << " yellow pixels and the bar's strip " << ScreenColourIn({main.left, main.top, main.right, area.top}, yellow).Count;
  // The selection is drawn over the colour: a click on another line takes
  // it away before the colour is measured.
  Click({x, area.top + 200});
  // Once the page has painted the coloured words whole.
  const TColourSpot marked = SteadyColourIn(area, yellow);
  SaveWindowPicture(FRun.Main, "program-verse-coloured");
  ASSERT_GT(marked.Count, 0) << "the selected words are not on yellow";
  // On the dragged line, not beyond the words the drag went over.
  EXPECT_LE(marked.Box.top, y);
  EXPECT_GE(marked.Box.bottom, y);
  EXPECT_GE(marked.Box.bottom - marked.Box.top, 8) << "less than a line of text";
  EXPECT_LT(marked.Box.bottom - marked.Box.top, 40) << "more than a line of text";
  EXPECT_EQ(Close(), 0u);

  ASSERT_TRUE(Start());
  ASSERT_TRUE(ShowsVerses(1, 31));
  // A click on the text takes away the selection the page's copy left.
  SetForegroundWindow(FRun.Main);
  Click({x, area.top + 200});
  const TColourSpot again = SteadyColourIn(area, yellow);
  SaveWindowPicture(FRun.Main, "program-verse-coloured-restarted");
  EXPECT_GT(again.Count, 0) << "the colour is gone after the restart";
  EXPECT_EQ(again.Box.top, marked.Box.top);
  EXPECT_EQ(again.Box.bottom, marked.Box.bottom);
  EXPECT_EQ(Close(), 0u);
}

// ---- Where the keys go after a window, a drop-down or a look-up opens or closes ----

namespace {

// The shown pop-ups of the command bars, plain and themed.
std::vector<HWND> DropDownsShown(DWORD pid) {
  return ProcessWindows(pid, [](const std::string& name) {
    return name.rfind("TCbPopupWindow", 0) == 0 || name.rfind("TCbxPopupWindow", 0) == 0;
  });
}

// The title's chapter: "Genesis 2:5-KJV" gives "Genesis 2".
std::wstring TitleChapter(const std::wstring& title) { return title.substr(0, title.find(L':')); }

} // namespace

// Every opening of the note editor, by F2 in the text (the footnote) and
// by F2 in the notes pane (the verse's note), puts the caret in the note's
// text after what it holds: what is typed first lands there without a
// click, and Esc closes the window at once. The first opening in a run
// is the one that kept the focus on the window itself.
TEST_F(ProgramNotes, TheNoteEditorTakesTheKeysTypedAtOnceAtEveryOpening) {
  TInputLock input;
  ASSERT_TRUE(StartOnGenesis());
  ASSERT_TRUE(Foreground());
  const DWORD pid = FRun.Process.dwProcessId;
  // In front and painted; where its focus is, is what the test looks at.
  const auto inFront = [&](HWND editor) {
    return testsupport::WaitFor([&] {
      const GUITHREADINFO info = ThreadInput();
      return IsWindowVisible(editor) && info.hwndActive == editor && info.hwndFocus != nullptr && Painted(editor);
    });
  };
  const auto f2InText = [&]() -> HWND {
    HWND editor = nullptr;
    for (int i = 0; i < 3 && !editor; ++i) {
      if (!Foreground()) break;
      Key(VK_F2, false);
      testsupport::WaitFor([&] { return (editor = FindProcessWindow(pid, "TfrmEditNotes")) != nullptr; });
    }
    return editor;
  };
  const auto typed = [&](HWND editor, const std::wstring& text, const std::wstring& expected) {
    Type(text);
    std::wstring shown;
    const bool arrived = testsupport::WaitFor([&] { return (shown = WindowText(EditorMemo(editor))) == expected; }, 3000);
    return arrived ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "the note holds " << testing::PrintToString(shown)
                                                   << "; the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  };
  const auto savedByF2 = [&](HWND editor) {
    ChordKey(VK_F2, false, false);
    return testsupport::WaitFor([&] { return !IsWindowVisible(editor); });
  };

  // The footnote, opened the first time: Esc closes it.
  HWND editor = f2InText();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-first-editor-missing");
  ASSERT_TRUE(inFront(editor)) << WindowDescription(ThreadInput().hwndActive);
  EXPECT_EQ(WindowText(editor).rfind(L"Footnotes on Genesis 1:1", 0), 0u) << WideToUtf8(WindowText(editor));
  Key(VK_ESCAPE, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(editor); }))
      << "Esc left the editor open; the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  if (IsWindowVisible(editor)) PostMessageW(editor, WM_CLOSE, 0, 0);
  // Opened again: the text typed is the note's, and F2 saves it.
  editor = f2InText();
  ASSERT_TRUE(editor && inFront(editor));
  EXPECT_TRUE(typed(editor, L"abc", L"abc"));
  ASSERT_TRUE(savedByF2(editor));
  // And again: the caret stands after the saved text.
  editor = f2InText();
  ASSERT_TRUE(editor && inFront(editor));
  EXPECT_TRUE(typed(editor, L"def", L"abcdef"));
  ASSERT_TRUE(savedByF2(editor));
  // The notes pane's F2: the verse's note.
  editor = OpenNoteEditor(L"Notes on Genesis 1:1");
  ASSERT_TRUE(editor) << "seen " << testing::PrintToString(FLastCaption);
  ASSERT_TRUE(inFront(editor));
  EXPECT_TRUE(typed(editor, L"xyz", L"xyz"));
  ASSERT_TRUE(savedByF2(editor));
  EXPECT_EQ(Close(), 0u);
}

// A reference that names no verse, looked up with Enter, stays marked in
// the box and leaves no empty pop-up under it; a click on a verse of the
// text then takes the keys: Ctrl+Page Down turns the chapter.
TEST_F(Program, AClickInTheTextAfterAReferenceToNoVerseTakesTheKeys) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  const DWORD pid = FRun.Process.dwProcessId;
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  const POINT onVerse{page.left + (page.right - page.left) / 3, page.top + 110};
  for (const wchar_t* nowhere : {L"Nehemiah 99", L"gen 1:99"}) {
    SCOPED_TRACE(WideToUtf8(nowhere));
    ASSERT_TRUE(Foreground());
    ASSERT_TRUE(TypeIntoBoxOf(VK_F4, nowhere));
    const HWND box = ThreadInput().hwndFocus;
    Key(VK_RETURN, false);
    const auto marked = [&] {
      const DWORD packed = static_cast<DWORD>(SendMessageW(box, EM_GETSEL, 0, 0));
      return LOWORD(packed) == 0 && HIWORD(packed) == std::wstring(nowhere).size();
    };
    EXPECT_TRUE(testsupport::WaitFor(marked)) << "the text is not marked after Enter";
    HWND popup = nullptr;
    EXPECT_TRUE(testsupport::WaitFor([&] { return (popup = FindProcessWindow(pid, "TPopupForm")) == nullptr; }))
        << "a pop-up stays under the box: " << WindowDescription(popup);
    const std::wstring before = TitleChapter(WindowText(FRun.Main));
    const HWND under = WindowFromPoint(onVerse);
    const GUITHREADINFO was = ThreadInput();
    Click(onVerse);
    const bool taken = FocusIn(viewer);
    if (!taken) SaveWindowPicture(GetDesktopWindow(), "program-click-after-no-verse");
    EXPECT_TRUE(taken) << "after the click the focus is on " << WindowDescription(ThreadInput().hwndFocus)
                       << "; under the point before: " << WindowDescription(under) << "; capture before: "
                       << WindowDescription(was.hwndCapture) << " flags " << was.flags << "; capture now: "
                       << WindowDescription(ThreadInput().hwndCapture) << "; shown:" << ShownWindows(FRun.Process, "program-click-after-no-verse-windows");
    Key(VK_NEXT, true);
    std::wstring title;
    EXPECT_TRUE(testsupport::WaitFor([&] { return TitleChapter(title = WindowText(FRun.Main)) != before; }))
        << "Ctrl+Page Down left the title " << testing::PrintToString(title) << "; the focus is on "
        << WindowDescription(ThreadInput().hwndFocus) << "; the box holds " << WideToUtf8(WindowText(box));
  }
  EXPECT_EQ(Close(), 0u);
}

// The window shows with the keys in the text of the view left active, as
// a click there gives them: the menu key opens the text menu of the current
// verse before any click, and a click still makes the verse under it
// current. The view a layout left active has the keys after a restart,
// its verse list when the list was up. (The main window itself had them, and
// Down and the menu key did nothing until a click.)
TEST_F(Program, AtTheStartTheKeysAreInTheTextOfTheViewLeftActive) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(Foreground());
  ASSERT_TRUE(FocusIn(viewer)) << "at the start the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  // The Bible view of the focus, and the verse its text menu copies
  // (the entries as the text menu test counts them: 3 copies the verse).
  const auto focusedView = [&] {
    HWND w = ThreadInput().hwndFocus;
    char name[64] = {};
    while (w && (GetClassNameA(w, name, sizeof name), std::string(name) != "TfmBibleView")) w = GetParent(w);
    return w;
  };
  const auto copiedByTheMenuKey = [&](int verse) -> ::testing::AssertionResult {
    if (::testing::AssertionResult chosen = ChooseInMenu(
            [&] {
              SetForegroundWindow(FRun.Main);
              EmptyTheClipboard();
              Key(VK_APPS, false);
            },
            {3});
        !chosen)
      return chosen << "; the focus is on " << WindowDescription(ThreadInput().hwndFocus);
    std::wstring copied;
    if (!testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); }))
      return ::testing::AssertionFailure() << "the menu key's menu copied nothing";
    const std::wstring words = Words(copied);
    if (words.find(FLines->Verse(verse)) == std::wstring::npos || words.find(FLines->Verse(verse + 1)) != std::wstring::npos)
      return ::testing::AssertionFailure() << "verse " << verse << " not copied alone: " << testing::PrintToString(copied);
    return ::testing::AssertionSuccess();
  };
  const HWND mainView = focusedView();
  EXPECT_TRUE(copiedByTheMenuKey(1));
  ASSERT_TRUE(FocusIn(viewer));
  // A click on a verse below the first makes it current, and Ctrl+Down the next.
  const std::wstring before = WindowText(FRun.Main);
  std::wstring title;
  Click({page.left + (page.right - page.left) / 3, page.top + 110});
  ASSERT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)) != before; }))
      << "the click left the title " << testing::PrintToString(before);
  ASSERT_TRUE(title.starts_with(L"Genesis 1:")) << testing::PrintToString(title);
  const int clicked = _wtoi(title.c_str() + 10);
  EXPECT_GT(clicked, 1);
  Key(VK_DOWN, true);
  EXPECT_TRUE(testsupport::WaitFor([&] { return _wtoi((title = WindowText(FRun.Main)).c_str() + 10) == clicked + 1; }))
      << testing::PrintToString(title);

  // The Study layout: four views, the active one not the main view; at
  // Genesis 2, where no other view is.
  POINT layoutMenu{92, 11};
  ClientToScreen(FRun.Main, &layoutMenu);
  Click(layoutMenu);
  ASSERT_TRUE(MenusShown(1)) << "the layout menu";
  for (int i = 0; i < 4; ++i) Key(VK_DOWN, false); // Beginner, Simple, Full, Study
  Key(VK_RETURN, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return FindChildWindows(FRun.Main, "TfmBibleView").size() == 4; }));
  ASSERT_TRUE(testsupport::WaitFor([&] { const HWND v = focusedView(); return v && v != mainView; }))
      << "after the layout the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  Key(VK_NEXT, true);
  EXPECT_TRUE(ShowsVerses(32, 56));
  EXPECT_EQ(Close(), 0u);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Foreground());
  HWND view = nullptr;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (view = focusedView()) != nullptr; }))
      << "after the restart the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  EXPECT_TRUE(copiedByTheMenuKey(32)) << "the verse of the view left active";
  // Its verse list up at the close: the list has the keys at the start.
  Key('L', true);
  EXPECT_TRUE(testsupport::WaitFor([&] { return FindChildWindow(view, "TfmVerseList") != nullptr; }));
  // Closing asks about the unsaved list: No.
  PostMessageW(FRun.Main, WM_CLOSE, 0, 0);
  const HWND question = WaitForDialog();
  ASSERT_TRUE(question) << "closing asks about the unsaved list";
  ASSERT_TRUE(testsupport::WaitFor([&] {
    SetForegroundWindow(question);
    return ThreadInput().hwndActive == question && Painted(question);
  }));
  Key('N', false);
  EXPECT_EQ(WaitForEnd(), 0u);
  Stop();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Foreground());
  const auto inTheList = [&] {
    const HWND focus = ThreadInput().hwndFocus;
    for (HWND list : FindChildWindows(FRun.Main, "TfmVerseList"))
      if (focus && IsChild(list, focus)) return true;
    return false;
  };
  EXPECT_TRUE(testsupport::WaitFor(inTheList)) << "after the restart the focus is on "
                                               << WindowDescription(ThreadInput().hwndFocus);
  EXPECT_EQ(Close(), 0u);
}

// A click in the text, F4, and a click at the same place again at once:
// the system takes the second press for a double click by its time and
// place, though the first went to the page before the box took the keys.
// The second click takes them back all the same, as a click does. (A look-up of a reference to no verse
// between the two, typed fast, lost the click so.)
TEST_F(Program, AQuickClickBackInTheTextAfterF4TakesTheKeys) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  const POINT at{page.left + (page.right - page.left) / 3, page.top + 110};
  // The clicks are a double click's time apart only when the program keeps
  // up: a slow round is made again.
  bool quick = false;
  for (int round = 0; round < 3 && !quick; ++round) {
    ASSERT_TRUE(Foreground());
    std::wstring clicked, moved, before = WindowText(FRun.Main);
    // Another round: the verse above the one clicked current first.
    if (round > 0) {
      Key(VK_UP, true);
      ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(FRun.Main) != before; }));
      before = WindowText(FRun.Main);
    }
    Sleep(600); // the first press is a press of its own
    Click(at);
    const DWORD pressed = GetTickCount();
    ASSERT_TRUE(FocusIn(viewer)) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
    ASSERT_TRUE(testsupport::WaitFor([&] { return (clicked = WindowText(FRun.Main)) != before; }));
    // Another verse current, and the keys in the box.
    Key(VK_DOWN, true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return (moved = WindowText(FRun.Main)) != clicked; }));
    HWND box = nullptr;
    ASSERT_TRUE(FocusBoxOf(VK_F4, box));
    Click(at);
    quick = GetTickCount() - pressed < GetDoubleClickTime();
    const bool taken = FocusIn(viewer);
    EXPECT_TRUE(taken) << "after the click the focus is on " << WindowDescription(ThreadInput().hwndFocus);
    if (!taken) break;
  }
  EXPECT_EQ(Close(), 0u);
  // On a machine too busy for it, the case was not made: said, not passed.
  if (!quick) GTEST_SKIP() << "the two clicks never came within a double click's time";
}

// The keyboard's menu key opens the text menu of the verse that is
// current, as the right button opens it for the verse under the mouse: its
// "Copy" entry copies that verse.
TEST_F(Program, TheMenuKeyOpensTheTextMenuOfTheCurrentVerse) {
  TInputLock input;
  RECT page{};
  // A verse clicked, the next one made current by Ctrl+Down: the keys in the text.
  ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
  const HWND viewer = BibleViewViewer(FRun.Main);
  std::wstring title;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)).starts_with(L"Genesis 1:"); }));
  const int clicked = _wtoi(title.c_str() + 10);
  ASSERT_GE(clicked, 1);
  Key(VK_DOWN, true);
  const int verse = clicked + 1;
  ASSERT_TRUE(testsupport::WaitFor([&] { return _wtoi((title = WindowText(FRun.Main)).c_str() + 10) == verse; }))
      << testing::PrintToString(title);
  // The entries as the text menu test counts them: 3 copies the verse.
  const ::testing::AssertionResult chosen = ChooseInMenu(
      [&] {
        SetForegroundWindow(FRun.Main);
        FocusIn(viewer);
        EmptyTheClipboard();
        Key(VK_APPS, false);
      },
      {3}, [&](HWND menu) { SaveWindowPicture(menu, "program-menu-key-text-menu"); });
  ASSERT_TRUE(chosen) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  std::wstring copied;
  ASSERT_TRUE(testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); })) << "nothing copied";
  const std::wstring words = Words(copied);
  EXPECT_NE(words.find(FLines->Verse(verse)), std::wstring::npos) << testing::PrintToString(copied);
  EXPECT_EQ(words.find(FLines->Verse(verse - 1)), std::wstring::npos) << testing::PrintToString(copied);
  EXPECT_EQ(words.find(FLines->Verse(verse + 1)), std::wstring::npos) << testing::PrintToString(copied);
  // Shift+F10 stays the search pane's key: it hides the pane and opens no menu.
  const HWND list = FindChildOfClass(FRun.Main, "SysListView32", true);
  ASSERT_NE(list, nullptr) << "the search pane shows from the start";
  ASSERT_TRUE(FocusIn(viewer));
  INPUT in[4]{};
  for (int i = 0; i < 4; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = i == 0 || i == 3 ? VK_SHIFT : VK_F10;
    in[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(in[i].ki.wVk, MAPVK_VK_TO_VSC));
    in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, in, sizeof(INPUT));
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(list); })) << "Shift+F10 left the search pane";
  const HWND menu = MenuOpenedBy(FRun.Process.dwProcessId);
  EXPECT_EQ(menu, nullptr) << "Shift+F10 opened a menu: " << WindowDescription(menu);
  if (menu) Key(VK_ESCAPE, false);
  EXPECT_EQ(Close(), 0u);
}

// The menu key points at no word: the text menu it opens beside the
// current verse's number has nothing to find when nothing is selected, and
// its find entry (the second) searches for nothing; the keys stay in the
// text. It searched for the verse's number, and the keys went to the
// search box.
TEST_F(Program, TheMenuKeysFindEntrySearchesForNoVerseNumber) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  ASSERT_TRUE(Foreground());
  HWND box = nullptr;
  ASSERT_TRUE(FocusBoxOf(VK_F3, box));
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  Click({(page.left + page.right) / 2, page.top + 60});
  ASSERT_TRUE(FocusIn(viewer)) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  // What the box shows once the keys left it (its placeholder).
  const std::wstring boxText = WindowText(box);
  // Taken with Enter or not (a disabled entry leaves the menu open), the
  // entry must start no search.
  (void)ChooseInMenu(
      [&] {
        SetForegroundWindow(FRun.Main);
        FocusIn(viewer);
        Key(VK_APPS, false);
      },
      {1}, [&](HWND menu) { SaveWindowPicture(menu, "program-menu-key-find-entry"); });
  std::wstring searched;
  EXPECT_FALSE(testsupport::WaitFor([&] { return (searched = WindowText(box)) != boxText; }, 3000))
      << "the menu's find entry searched for " << testing::PrintToString(searched);
  while (!ShownMenus(FRun.Process.dwProcessId).empty()) {
    Key(VK_ESCAPE, false);
    if (!testsupport::WaitFor([&] { return ShownMenus(FRun.Process.dwProcessId).empty(); }, 2000)) break;
  }
  EXPECT_TRUE(FocusIn(viewer)) << "the keys went to " << WindowDescription(ThreadInput().hwndFocus);
  EXPECT_EQ(Close(), 0u);
}

// The search results are in the pane's tab order after the search box and
// its buttons: once the focus has left the list, F3 and Tabs reach it
// again, and Down there selects a row.
TEST_F(Program, TabReachesTheSearchResultsAgainAfterTheFocusLeftThem) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  ASSERT_TRUE(Foreground());
  HWND list = nullptr;
  ASSERT_TRUE(SearchFromTheBox(L"Melchizedek", list));
  ASSERT_TRUE(FocusIn(list));
  // Away into the text.
  ASSERT_TRUE(ClickInTheText(page));
  HWND box = nullptr;
  ASSERT_TRUE(FocusBoxOf(VK_F3, box));
  // The box, its three buttons, then the list: five Tabs at the most.
  std::vector<std::string> visited;
  size_t buttons = 0;
  for (int i = 0; i < 5 && ThreadInput().hwndFocus != list; ++i) {
    const HWND from = ThreadInput().hwndFocus;
    Key(VK_TAB, false);
    testsupport::WaitFor([&] { return ThreadInput().hwndFocus != from; }, 2000);
    const HWND now = ThreadInput().hwndFocus;
    char name[64] = {};
    if (now) GetClassNameA(now, name, sizeof name);
    buttons += _stricmp(name, "Button") == 0;
    visited.push_back(WindowDescription(now));
  }
  ASSERT_EQ(ThreadInput().hwndFocus, list) << "Tab went to " << testing::PrintToString(visited);
  EXPECT_EQ(buttons, 3u) << "the box's buttons come before the list: Tab went to " << testing::PrintToString(visited);
  ChordKey(VK_DOWN, false, false);
  const auto selected = [&] { return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); };
  EXPECT_TRUE(testsupport::WaitFor([&] { return selected() == 0; })) << "after Down the selected row is " << selected();
  EXPECT_EQ(Close(), 0u);
}

// Esc closing a drop-down of a command bar gives the keys back to the text
// that had them: the Bible view's book drop-down (beside "previous book"),
// its history drop-down (beside Back) and the view bar's Theme drop-down,
// each opened by a click, closed by Esc; Ctrl+Page Down then turns the
// chapter.
TEST_F(Program, EscClosingADropDownGivesTheKeysBackToTheText) {
  // Exodus 1: there is a previous book.
  testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=1534\r\n"
                                                          "dbv.current.verse=1534\r\n[clipview]\r\ndisable=1\r\n");
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ShowsVerses(1534, 1555));
  const DWORD pid = FRun.Process.dwProcessId;
  const HWND view = FindChildOfClass(FRun.Main, "TfmBibleView", true);
  ASSERT_TRUE(view);
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  // The view's navigation bar (the one upright toolbar in the view): Back
  // first, Forward, "previous book", each a row of 22 pixels, a split
  // button's arrow the rightmost 11 pixels of it.
  HWND navigation = nullptr;
  for (HWND bar : FindChildWindows(view, "TCbxToolbar")) {
    RECT r{};
    GetWindowRect(bar, &r);
    if (IsWindowVisible(bar) && r.bottom - r.top > r.right - r.left) navigation = bar;
  }
  ASSERT_TRUE(navigation);
  HWND application = nullptr;
  for (HWND bar : FindChildWindows(FRun.Main, "TCbxToolbar"))
    if (WindowText(bar) == L"Application") application = bar;
  ASSERT_TRUE(application);
  RECT nav{}, app{}, page{};
  GetWindowRect(navigation, &nav);
  GetWindowRect(application, &app);
  GetWindowRect(viewer, &page);
  const struct {
    const char* name;
    POINT at;
  } dropDowns[] = {
      {"the book drop-down", {nav.right - 6, nav.top + 56}},
      {"the Theme drop-down", {app.right - 30, (app.top + app.bottom) / 2}},
      {"the history drop-down", {nav.right - 6, nav.top + 12}},
  };
  for (const auto& dropDown : dropDowns) {
    SCOPED_TRACE(dropDown.name);
    ASSERT_TRUE(Foreground());
    Click({(page.left + page.right) / 2, page.top + 80});
    ASSERT_TRUE(FocusIn(viewer)) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
    const std::wstring before = TitleChapter(WindowText(FRun.Main));
    Click(dropDown.at);
    HWND popup = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] {
      const std::vector<HWND> shown = DropDownsShown(pid);
      popup = shown.empty() ? nullptr : shown.front();
      return popup && Painted(popup);
    })) << "the click opened nothing";
    SaveWindowPicture(FRun.Main, std::string("program-drop-down-") + (dropDown.name + 4));
    Key(VK_ESCAPE, false);
    ASSERT_TRUE(testsupport::WaitFor([&] { return DropDownsShown(pid).empty(); })) << "Esc left the drop-down open";
    Key(VK_NEXT, true);
    std::wstring title;
    EXPECT_TRUE(testsupport::WaitFor([&] { return TitleChapter(title = WindowText(FRun.Main)) != before; }))
        << "Ctrl+Page Down left the title " << testing::PrintToString(title) << "; the focus is on "
        << WindowDescription(ThreadInput().hwndFocus);
    if (!DropDownsShown(pid).empty()) Key(VK_ESCAPE, false);
  }
  EXPECT_EQ(Close(), 0u);
}

// The menu key opens the menu of the pane that has the keys, where the
// right button would: the notes page's, the search results' (at the row
// the keys reached) and the Bible tree's number palette (of the book
// selected).
TEST_F(Program, TheMenuKeyOpensTheMenuOfEachPaneWithAMenu) {
  TInputLock input;
  ASSERT_TRUE(StartOnGenesis());
  ASSERT_TRUE(Foreground());
  const DWORD pid = FRun.Process.dwProcessId;
  HWND list = nullptr;
  ASSERT_TRUE(SearchFromTheBox(L"Melchizedek", list));
  const HWND tree = FindChildOfClass(FRun.Main, "SysTreeView32", true);
  ASSERT_TRUE(tree);
  const HWND notes = NotesPageOf(FRun.Main);
  ASSERT_TRUE(notes);
  const struct {
    const char* pane;
    HWND window;
    POINT click; // where the keys are given to it
  } panes[] = {
      {"the notes page", notes, {}},
      {"the search results", list, {}},
      {"the Bible tree", tree, {}},
  };
  for (const auto& pane : panes) {
    SCOPED_TRACE(pane.pane);
    ASSERT_TRUE(Foreground());
    RECT r{};
    GetWindowRect(pane.window, &r);
    // A row near the top: the tree's first book, the list's first result.
    Click({r.left + 40, r.top + (pane.window == notes ? (r.bottom - r.top) / 2 : 28)});
    ASSERT_TRUE(FocusIn(pane.window)) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
    Sleep(300); // a double click's time: the next press is a press of its own
    Key(VK_APPS, false);
    HWND menu = nullptr;
    EXPECT_TRUE(testsupport::WaitFor([&] {
      const std::vector<HWND> shown = ShownMenus(pid);
      menu = shown.empty() ? nullptr : shown.front();
      return menu && Painted(menu);
    })) << "the menu key opened nothing";
    Key(VK_ESCAPE, false);
    testsupport::WaitFor([&] { return ShownMenus(pid).empty(); });
  }
  EXPECT_EQ(Close(), 0u);
}

// The menu key in the verse list opens the menu of its current row: a list
// just filled by keys (Ctrl+L twice) starts at its first row, and the row a
// command of the menu moved stays current for the next.
TEST_F(Program, TheMenuKeyOpensTheVerseListsMenuOfItsCurrentRow) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  ASSERT_TRUE(Foreground());
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  // A click on a verse, as a reader starts: the keys in the text.
  Click({page.left + (page.right - page.left) / 3, page.top + 110});
  ASSERT_TRUE(FocusIn(viewer)) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  const auto title = [&] { return WindowText(FRun.Main); };
  ASSERT_TRUE(testsupport::WaitFor([&] { return !title().starts_with(L"Genesis 1:1-"); }));
  const int clicked = _wtoi(title().c_str() + 10);
  ASSERT_TRUE(clicked >= 2 && clicked <= 29) << WideToUtf8(title());
  // The two verses after it collected, each from the text (Alt+1 shows it
  // again), each Ctrl+Down once the one before has moved the verse.
  const int first = clicked + 1, second = clicked + 2;
  const auto nextVerse = [&](int verse) {
    Key(VK_DOWN, true);
    const std::wstring wanted = L"Genesis 1:" + std::to_wstring(verse) + L"-";
    std::wstring shown;
    return testsupport::WaitFor([&] { return (shown = title()).starts_with(wanted); })
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << "the title reads " << testing::PrintToString(shown);
  };
  ASSERT_TRUE(nextVerse(first));
  Key('L', true);
  ASSERT_TRUE(ShowsOnly(first));
  AltKey('1');
  ASSERT_TRUE(PageHolds(FLines->Verse(1)));
  ASSERT_TRUE(nextVerse(second));
  Key('L', true);
  ASSERT_TRUE(PageHolds(FLines->Verse(second)));
  // Where the two verses stand on the list's page.
  const auto order = [&] {
    const std::wstring page = CopyPage();
    const size_t one = page.find(FLines->Verse(first)), two = page.find(FLines->Verse(second));
    return std::pair<size_t, size_t>(one, two);
  };
  ASSERT_LT(order().first, order().second);
  const auto menuKey = [&] {
    SetForegroundWindow(FRun.Main);
    Key(VK_APPS, false);
  };
  // Its first row: Move, Down.
  ASSERT_TRUE(ChooseInMenu(menuKey, {1, 1}, [&](HWND menu) { SaveWindowPicture(menu, "program-menu-key-verse-list"); }))
      << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  std::pair<size_t, size_t> now;
  EXPECT_TRUE(testsupport::WaitFor([&] {
    now = order();
    return now.first != std::wstring::npos && now.second < now.first;
  })) << "the first verse at " << now.first << ", the second at " << now.second;
  // The row moved is current: Delete takes the first verse away.
  ASSERT_TRUE(ChooseInMenu(menuKey, {3}));
  EXPECT_TRUE(testsupport::WaitFor([&] {
    now = order();
    return now.first == std::wstring::npos && now.second != std::wstring::npos;
  })) << "the first verse at " << now.first << ", the second at " << now.second;
  PostMessageW(FRun.Main, WM_CLOSE, 0, 0);
  // The changed list is not kept.
  if (HWND question = WaitForDialog()) {
    testsupport::WaitFor([&] {
      SetForegroundWindow(question);
      return ThreadInput().hwndActive == question && Painted(question);
    });
    Key('N', false);
  }
  EXPECT_EQ(WaitForEnd(), 0u);
}
