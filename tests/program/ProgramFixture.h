// The fixture of the whole-program tests: lexaro.exe as a user starts it, in
// a program folder holding only the King James module, the main window found
// on the screen and driven by real keys and clicks; what the view shows is
// read through its own copy command and compared with the module file's
// lines. The tests live beside it in one file per reader feature.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <functional>
#include <memory>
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

// The characters of a text without its tags and without any blank: the page
// spaces words (and the marked ones beside them) differently from the module
// line, but shows the same characters in the same order.
inline std::wstring Words(const std::wstring& text) {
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
inline HWND FindProcessWindow(DWORD pid, const std::string& windowClass, HWND skip = nullptr, bool hiddenToo = false) {
  for (HWND wnd : ProcessWindows(pid, [&](const std::string& name) { return name == windowClass; }, hiddenToo))
    if (wnd != skip) return wnd;
  return nullptr;
}

// Asked of the window itself: for a window of another process the system
// would otherwise give only the title it keeps.
inline std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// Every child window of a class, at any depth, in the order of
// EnumChildWindows; only the visible ones unless hidden ones are asked for.
inline std::vector<HWND> FindChildWindows(HWND parent, const char* windowClass, bool visibleOnly = true) {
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
inline HWND FindChildWindow(HWND parent, const char* windowClass) {
  const std::vector<HWND> found = FindChildWindows(parent, windowClass);
  return found.empty() ? nullptr : found.front();
}

// Keys with Ctrl and Shift held, as real input.
inline void ChordKey(WORD key, bool ctrl, bool shift) {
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
  // File > Export notes..., with these options clicked until each is
  // checked: the dialog, painted, or null (the failure added and a picture
  // of the screen kept under picture).
  HWND OpenExportNotes(std::initializer_list<const wchar_t*> options, const std::string& picture);
  // The main window closed with an unsaved verse list: its question
  // answered Yes once it is the active window; the title box it opens,
  // painted and with the keys, or null (the failure added).
  HWND ListTitleBoxOnClose();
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
  // The process's end, with a bound as patient as every wait's (an end
  // saves settings and notes, which a busy machine slows like the rest).
  DWORD WaitForEnd() {
    DWORD code = 999;
    if (WaitForSingleObject(FRun.Process.hProcess, 20000 * testsupport::WaitPatience) == WAIT_OBJECT_0)
      GetExitCodeProcess(FRun.Process.hProcess, &code);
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
    const DWORD code = WaitForEnd();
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
  // The controls of the main window that can have the keys, and the keys
  // put into one of them as a reader does (a click, or the key of a box);
  // focused gets the window that took them. The search's list needs a
  // search done first (SearchFromTheBox).
  enum class TKeyPlace { Text, BibleTree, SearchBox, SearchList, VerseBox, NotesPage };
  static const char* KeyPlaceName(TKeyPlace place);
  ::testing::AssertionResult FocusKeyPlace(TKeyPlace place, HWND& focused);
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
  // Layout (clicked on the menu bar), then the entry downs times Down from
  // the top (while no layout of the reader's is saved the predefined ones
  // come first: 1 Beginner, 2 Simple, 3 Full, 4 Study), taken with Enter.
  ::testing::AssertionResult ApplyLayoutByKeys(int downs) {
    POINT layout{92, 11};
    ClientToScreen(FRun.Main, &layout);
    Click(layout);
    if (::testing::AssertionResult shown = MenusShown(1); !shown) return shown << " (the Layout menu)";
    for (int i = 0; i < downs; ++i) Key(VK_DOWN, false);
    Key(VK_RETURN, false);
    return MenusShown(0);
  }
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
  // A click on the notes page and F2 there: the note editor on the verse
  // the caption names, or null when it does not come on that verse (the
  // caption it came with is kept in FLastCaption).
  HWND OpenNoteEditor(const std::wstring& caption);
  std::wstring FLastCaption;
  TProcessWindow FRun;
};

// The first descendant window of parent with that window class (the search
// results' list view, a view's toolbar), if asked only among visible ones.
inline HWND FindChildOfClass(HWND parent, const char* windowClass, bool visibleOnly = false) {
  const std::vector<HWND> found = FindChildWindows(parent, windowClass, visibleOnly);
  return found.empty() ? nullptr : found.front();
}

inline std::string ConfigValue(const std::string& config, const std::string& key) {
  const size_t at = config.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const size_t start = at + key.size() + 2;
  return config.substr(start, config.find_first_of("\r\n", start) - start);
}

inline void AltKey(WORD key) {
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
inline std::vector<uint32_t> ScreenPixels(RECT r) { return testsupport::ScreenPixels(TRect{r.left, r.top, r.right, r.bottom}); }

// Whether the window and every window inside it are painted.
inline bool Painted(HWND wnd) { return testsupport::WindowToPaint(wnd) == nullptr; }

// The window as the screen shows it, once it has painted what changed (for
// two seconds at the most), written as a 24-bit BMP under the build folder's
// test-artifacts.
inline void SaveWindowPicture(HWND wnd, const std::string& name) {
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
inline std::vector<HWND> ShownMenus(DWORD pid) {
  return ProcessWindows(pid, [](const std::string& name) {
    return name == "#32768" || name.rfind("TCbxPopupWindow", 0) == 0;
  });
}

// The box around the pixels of a menu window that the screen shows in the
// highlight's colour (its highlighted entry); empty while none is.
inline RECT HighlightIn(HWND menu) {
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
inline RECT PressInMenu(HWND menu, WORD key, RECT before) {
  ChordKey(key, false, false);
  RECT now{};
  const auto moved = [&] { return !IsRectEmpty(&now) && !EqualRect(&now, &before); };
  testsupport::WaitFor([&] { return now = HighlightIn(menu), moved(); }, 2000);
  return moved() ? now : RECT{};
}

// The rich edit of the note editor, and its text as the control holds it.
inline HWND EditorMemo(HWND editor) {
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
inline void FocusWindowOf(HWND window) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  AttachThreadInput(GetCurrentThreadId(), thread, TRUE);
  SetFocus(window);
  AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
}

// What a process shows when a window it should show is missing: its
// visible top-level windows (class and title) and the window with its
// focus; the screen is written as a picture under that name beside it.
inline std::string ShownWindows(const PROCESS_INFORMATION& process, const std::string& picture) {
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

// The main window's dockable panel whose caption starts with caption
// ("Bible", "Search", "Personal notes"), shown or not; null for none.
inline HWND PaneOf(HWND main, const std::wstring& caption) {
  for (HWND panel : FindChildWindows(main, "TCbxDockablePanel", false))
    if (WindowText(panel).rfind(caption, 0) == 0) return panel;
  return nullptr;
}
inline bool PaneShown(HWND main, const std::wstring& caption) {
  const HWND panel = PaneOf(main, caption);
  return panel && IsWindowVisible(panel);
}

// The notes page (the viewer that is not inside a Bible view), or with
// bible the main window's Bible page.
inline HWND NotesPageOf(HWND main, bool bible = false) {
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
inline std::wstring NotesQuestionText(HWND box) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") == 0) text += WindowText(child);
  }
  return text;
}

// The viewer of the main window's Bible view (the notes pane has one of
// the same class); null when there is none.
inline HWND BibleViewViewer(HWND main) {
  const HWND view = FindChildWindow(main, "TfmBibleView");
  return view ? FindChildWindow(view, "THtmlViewEx") : nullptr;
}

// Settings in which the clipboard viewer, topmost, never pops up over the
// window at a copy.
const char* const WithoutClipboardViewer = "[general]\r\ncheck.for.updates=0\r\n[clipview]\r\ndisable=1\r\n";

// A menu of the menu bar that opens within the moment a menu takes; closed
// again when one did.
inline HWND MenuOpenedBy(DWORD pid) {
  HWND menu = nullptr;
  testsupport::WaitFor(
      [&] {
        const std::vector<HWND> shown = ShownPopups(pid);
        return (menu = shown.empty() ? nullptr : shown.front()) != nullptr;
      },
      400);
  return menu;
}

// The product version of a program file as the system reads it, the one
// the program goes by; "none" for a file without one.
inline std::string FileVersionOf(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (!size) return "none";
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return "none";
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info) return "none";
  return std::to_string(HIWORD(info->dwProductVersionMS)) + "." + std::to_string(LOWORD(info->dwProductVersionMS)) +
         "." + std::to_string(HIWORD(info->dwProductVersionLS)) + "." + std::to_string(LOWORD(info->dwProductVersionLS));
}

// The title's chapter: "Genesis 2:5-KJV" gives "Genesis 2".
inline std::wstring TitleChapter(const std::wstring& title) { return title.substr(0, title.find(L':')); }

// The first child window, at any depth, showing this text; null for none.
inline HWND ChildWithText(HWND parent, const std::wstring& text) {
  struct TSearch {
    const std::wstring* Text;
    HWND Found;
  } search{&text, nullptr};
  EnumChildWindows(
      parent,
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(param);
        if (!IsWindowVisible(wnd) || WindowText(wnd) != *s->Text) return TRUE;
        s->Found = wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The point a little inside the left end of a window: a radio button's or
// check box's square, the middle of a button.
inline POINT LeftEnd(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return {r.left + 7, (r.top + r.bottom) / 2};
}

inline HWND Program::OpenExportNotes(std::initializer_list<const wchar_t*> options, const std::string& picture) {
  if (!Foreground()) {
    ADD_FAILURE() << "the main window is not in front";
    return nullptr;
  }
  AltKey('F');
  if (!MenusShown(1)) {
    ADD_FAILURE() << "the File menu";
    return nullptr;
  }
  Key('E', false);
  HWND exporter = nullptr;
  if (!testsupport::WaitFor(
          [&] { return (exporter = FindProcessWindow(FRun.Process.dwProcessId, "TfrmExportNotes")) != nullptr; }, 10000) ||
      !testsupport::WaitFor([&] { return Painted(exporter); })) {
    ADD_FAILURE() << ShownWindows(FRun.Process, picture);
    return nullptr;
  }
  for (const wchar_t* option : options) {
    const HWND button = ChildWithText(exporter, option);
    if (!button) {
      ADD_FAILURE() << "no option " << WideToUtf8(option);
      return nullptr;
    }
    for (int i = 0; i < 3 && SendMessageW(button, BM_GETCHECK, 0, 0) != BST_CHECKED; ++i) {
      Click(LeftEnd(button));
      testsupport::WaitFor([&] { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 3000);
    }
    if (SendMessageW(button, BM_GETCHECK, 0, 0) != BST_CHECKED) {
      ADD_FAILURE() << WideToUtf8(option) << " is not checked";
      return nullptr;
    }
  }
  return exporter;
}

inline HWND Program::ListTitleBoxOnClose() {
  PostMessageW(FRun.Main, WM_CLOSE, 0, 0);
  const HWND question = WaitForDialog();
  if (!question) {
    ADD_FAILURE() << "closing asks about the unsaved list";
    return nullptr;
  }
  if (!testsupport::WaitFor([&] {
        SetForegroundWindow(question);
        return ThreadInput().hwndActive == question && Painted(question);
      })) {
    ADD_FAILURE() << "the question is not the active window: " << WindowDescription(ThreadInput().hwndActive);
    return nullptr;
  }
  Key('Y', false);
  HWND titleBox = nullptr;
  if (!testsupport::WaitFor([&] {
        titleBox = ThreadInput().hwndActive;
        return titleBox && titleBox != question && titleBox != FRun.Main && Painted(titleBox) &&
               ThreadInput().hwndFocus != nullptr;
      })) {
    ADD_FAILURE() << "no title box after Yes: the active window is " << WindowDescription(titleBox);
    return nullptr;
  }
  return titleBox;
}

inline POINT Middle(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline HTREEITEM NextItem(HWND tree, HTREEITEM item, WPARAM how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// The label rectangle of a tree item of another process, through memory
// of that process (the tree reads the item from there and writes the
// rectangle back), in the tree's client coordinates; empty while the item
// is out of sight.
inline RECT TreeItemRect(HANDLE process, HWND tree, HTREEITEM item) {
  RECT r{};
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
  if (!remote) return r;
  WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
  if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote)))
    ReadProcessMemory(process, remote, &r, sizeof r, nullptr);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return r;
}

inline bool Expanded(HWND tree, HTREEITEM item) {
  return (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

inline HWND Program::OpenNoteEditor(const std::wstring& caption) {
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

class ProgramNotes : public Program {
protected:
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
};
