// The main window: its menu bar and keys, extra views, themes and layouts chosen from the menus,
// the tray, the bars' drop-downs and the menu key in each pane.
#include "tests/program/ProgramFixture.h"

#include <map>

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

// The shown pop-ups of the command bars, plain and themed.
std::vector<HWND> DropDownsShown(DWORD pid) {
  return ProcessWindows(pid, [](const std::string& name) {
    return name.rfind("TCbPopupWindow", 0) == 0 || name.rfind("TCbxPopupWindow", 0) == 0;
  });
}

} // namespace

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

// Alt+F4 closes the reader from each control of the main window that can
// have the keys: the text, the Bible tree, the search's box and list, the
// verse box and the notes page (the tree took every key and closed nothing).
TEST_F(Program, AltF4ClosesTheReaderFromEveryControlThatHasTheKeys) {
  TInputLock input;
  for (const TKeyPlace place : {TKeyPlace::Text, TKeyPlace::BibleTree, TKeyPlace::SearchBox, TKeyPlace::SearchList,
                                TKeyPlace::VerseBox, TKeyPlace::NotesPage}) {
    const char* name = KeyPlaceName(place);
    SCOPED_TRACE(name);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ShowsVerses(1, 31));
    ASSERT_TRUE(Foreground());
    HWND list = nullptr;
    if (place == TKeyPlace::SearchList) {
      ASSERT_TRUE(SearchFromTheBox(L"light", list));
    }
    HWND focused = nullptr;
    ASSERT_TRUE(FocusKeyPlace(place, focused));
    AltKey(VK_F4);
    DWORD code = 999;
    const bool ended = WaitForSingleObject(FRun.Process.hProcess, 60000) == WAIT_OBJECT_0;
    if (ended) GetExitCodeProcess(FRun.Process.hProcess, &code);
    if (!ended) SaveWindowPicture(FRun.Main, std::string("program-alt-f4-left-open"));
    Stop();
    EXPECT_TRUE(ended) << "Alt+F4 from " << name << " left the reader open";
    EXPECT_EQ(code, 0u);
  }
}

// Alt with a menu's letter and F10 do from every control of the main window
// that can have the keys what they do from the text: Alt+F, Alt+V and Alt+H
// drop the menu bar's File, View and Help menus down, the same menu as from
// the text (Esc twice closes it and gives the keys back); F10 hides the
// search pane and shows it again.
TEST_F(Program, MenuKeysWorkFromEveryControlThatHasTheKeys) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
  const DWORD pid = FRun.Process.dwProcessId;
  HWND list = nullptr;
  ASSERT_TRUE(SearchFromTheBox(L"light", list));
  // Where each letter's menu drops down, as from the text.
  std::map<WORD, RECT> fromText;
  const auto menuLoopOver = [&] { return DropDownsShown(pid).empty() && !ThreadInput().hwndCapture; };
  for (const TKeyPlace place : {TKeyPlace::Text, TKeyPlace::BibleTree, TKeyPlace::SearchBox, TKeyPlace::SearchList,
                                TKeyPlace::VerseBox, TKeyPlace::NotesPage}) {
    const char* name = KeyPlaceName(place);
    SCOPED_TRACE(name);
    ASSERT_TRUE(Foreground());
    HWND focused = nullptr;
    ASSERT_TRUE(FocusKeyPlace(place, focused));
    for (const WORD letter : {'F', 'V', 'H'}) {
      const std::string key = std::string("Alt+") + static_cast<char>(letter);
      AltKey(letter);
      HWND menu = nullptr;
      const bool opened = testsupport::WaitFor([&] {
        const std::vector<HWND> shown = DropDownsShown(pid);
        menu = shown.size() == 1 ? shown.front() : nullptr;
        return menu && Painted(menu);
      });
      EXPECT_TRUE(opened) << key << " from " << name << " opened no menu; the keys are on "
                          << WindowDescription(ThreadInput().hwndFocus);
      if (opened) {
        RECT r{};
        GetWindowRect(menu, &r);
        if (place == TKeyPlace::Text) {
          fromText[letter] = r;
        } else {
          EXPECT_TRUE(EqualRect(&r, &fromText[letter]))
              << key << " from " << name << " opened another menu than from the text";
        }
      }
      // Esc closes the menu, the second leaves the menu bar; the keys come back.
      for (int esc = 0; esc < 4 && !menuLoopOver(); ++esc) {
        Key(VK_ESCAPE, false);
        testsupport::WaitFor([&] { return menuLoopOver() || (esc == 0 && DropDownsShown(pid).empty()); }, 2000);
      }
      ASSERT_TRUE(testsupport::WaitFor(menuLoopOver)) << "Esc left the menu open";
      ASSERT_TRUE(FocusIn(focused)) << "after " << key << " and Esc the keys are on "
                                    << WindowDescription(ThreadInput().hwndFocus) << " in "
                                    << WindowDescription(GetParent(ThreadInput().hwndFocus)) << ", not on "
                                    << WindowDescription(focused) << " in " << WindowDescription(GetParent(focused));
    }
    // F10 is the search pane's key, from every control.
    for (const bool shown : {false, true}) {
      PressF10();
      EXPECT_TRUE(testsupport::WaitFor([&] { return PaneShown(FRun.Main, L"Search") == shown; }))
          << "F10 from " << name << " left the search pane " << (shown ? "hidden" : "shown");
      if (!shown) {
        ASSERT_TRUE(menuLoopOver()) << "F10 from " << name << " put the menu bar into its menu mode";
      }
    }
  }
  EXPECT_EQ(Close(), 0u);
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

// ---- Themes: chosen from the View menu by real input, kept after a restart ----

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

// A layout saved under a title pasted into the Layout menu's edit (Greek,
// pointed Hebrew, "<" and "&") keeps that title after a restart: the Layout
// menu's rename edit, which takes the title from the layout's menu item,
// holds it whole.
TEST_F(Program, ALayoutSavedUnderAGreekTitleKeepsItInTheLayoutMenuAfterARestart) {
  TInputLock input;
  const std::wstring title = L"\u039C\u03B5\u03BB\u03AD\u03C4\u03B7 a<b & c>d \u05D1\u05BC\u05B0";
  // The command bar's in-place edit that has the keys once a menu's edit
  // item is entered.
  const auto focusedEdit = [this] {
    HWND focus = nullptr;
    testsupport::WaitFor([&] {
      char name[64] = {};
      focus = ThreadInput().hwndFocus;
      return focus && GetClassNameA(focus, name, sizeof name) && std::string(name).find("Edit") != std::string::npos;
    }, 3000);
    return focus;
  };
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  POINT layout{92, 11};
  ClientToScreen(FRun.Main, &layout);
  // Layout, Save current layout, the edit past the proposed title.
  Click(layout);
  ASSERT_TRUE(MenusShown(1)) << "the layout menu";
  Type(L"s");
  ASSERT_TRUE(MenusShown(2)) << "the Save current layout menu";
  Key(VK_DOWN, false);
  Key(VK_RETURN, false);
  HWND edit = focusedEdit();
  ASSERT_NE(edit, nullptr) << "the save menu's edit has no focus";
  PutTextOnClipboard(title);
  Key('V', true);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(edit) == title; }, 3000))
      << "the edit holds " << WideToUtf8(WindowText(edit));
  Key(VK_RETURN, false);
  EXPECT_TRUE(MenusShown(0)) << "the menus stayed after saving";
  EXPECT_EQ(Close(), 0u);

  ASSERT_TRUE(Start());
  ASSERT_TRUE(Foreground());
  // Layout, Rename layout, the edit of the one layout.
  Click(layout);
  ASSERT_TRUE(MenusShown(1)) << "the layout menu after the restart";
  Type(L"r");
  ASSERT_TRUE(MenusShown(2)) << "the Rename layout menu";
  Key(VK_RETURN, false);
  edit = focusedEdit();
  ASSERT_NE(edit, nullptr) << "the rename edit has no focus";
  EXPECT_EQ(WideToUtf8(WindowText(edit)), WideToUtf8(title));
  Key(VK_ESCAPE, false);
  Key(VK_ESCAPE, false);
  Key(VK_ESCAPE, false);
  EXPECT_TRUE(MenusShown(0)) << "the menus stayed";
  EXPECT_EQ(Close(), 0u);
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

// ---- Panes: each pane command tells the truth and does what it tells, a pane maximised or not ----

namespace {

// The Application bar: its four pane buttons show pressed for the panes shown.
HWND ApplicationBar(HWND main) {
  for (HWND bar : FindChildWindows(main, "TCbxToolbar"))
    if (WindowText(bar) == L"Application") return bar;
  return nullptr;
}

// The bar as the screen shows it once it stayed the same for a moment, the
// pointer away from it (a button under the pointer is lit).
std::vector<uint32_t> SteadyPixels(HWND window) {
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2);
  RECT r{};
  GetWindowRect(window, &r);
  testsupport::ShownPixels(TRect{r.left, r.top, r.right, r.bottom}, 200, 5000);
  return ScreenPixels(r);
}

} // namespace

// F8 maximises the notes: the Notes button stays pressed (the notes fill
// the window) as when the notes alone are docked, and the Bible view's
// button, unpressed, shows the view beside them again (F11). F7 maximises
// the Bible view; F9 then shows the tree and ends the maximising, so F7
// maximises again rather than restoring. At 800x600, after a restart and
// after another layout.
TEST_F(Program, EachPaneCommandTellsWhatTheWindowShowsAndDoesWhatItTellsWithAPaneMaximised) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
  MoveWindow(FRun.Main, 0, 0, 800, 600, TRUE);
  const auto mainView = [&] {
    const HWND viewer = BibleViewViewer(FRun.Main);
    return viewer != nullptr && IsWindowVisible(viewer) != FALSE;
  };
  const auto notes = [&] { return NotesPageOf(FRun.Main) != nullptr; };
  const auto tree = [&] { return PaneShown(FRun.Main, L"Bible"); };
  const auto search = [&] { return PaneShown(FRun.Main, L"Search"); };
  const auto state = [&] {
    return std::string("tree ") + (tree() ? "shown" : "hidden") + ", search " + (search() ? "shown" : "hidden") +
           ", Bible view " + (mainView() ? "shown" : "hidden") + ", notes " + (notes() ? "shown" : "hidden");
  };
  const auto comes = [&](std::function<bool()> wanted) { return testsupport::WaitFor(wanted, 10000); };
  ASSERT_TRUE(comes([&] { return tree() && search() && mainView() && notes(); })) << state();
  HWND bar = ApplicationBar(FRun.Main);
  ASSERT_NE(bar, nullptr);
  const std::vector<uint32_t> allShown = SteadyPixels(bar);
  // The notes alone, docked: the bar as it must show them maximised.
  Key(VK_F9, false);
  PressF10();
  ASSERT_TRUE(comes([&] { return !tree() && !search(); })) << state();
  Key(VK_F11, false);
  ASSERT_TRUE(comes([&] { return !mainView() && notes(); })) << state();
  const std::vector<uint32_t> notesAlone = SteadyPixels(bar);
  ASSERT_NE(notesAlone, allShown);
  // The keys in the notes page now (the Bible view's page is hidden).
  Click(Middle(NotesPageOf(FRun.Main)));
  ASSERT_TRUE(FocusIn(NotesPageOf(FRun.Main)));
  Key(VK_F9, false);
  PressF10();
  Key(VK_F11, false);
  ASSERT_TRUE(comes([&] { return tree() && search() && mainView() && notes(); })) << state();

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run ? "after a restart" : "first start");
    Key(VK_F8, false);
    ASSERT_TRUE(comes([&] { return !tree() && !search() && !mainView() && notes(); })) << state();
    EXPECT_TRUE(testsupport::WaitFor([&] { return SteadyPixels(bar) == notesAlone; }, 5000))
        << "the bar does not show the maximised notes as shown";
    SaveWindowPicture(FRun.Main, std::string("program-notes-maximised-") + (run ? "restarted" : "first"));
    Key(VK_F11, false); // the Bible view, hidden: shown beside the notes
    EXPECT_TRUE(comes([&] { return tree() && search() && mainView() && notes(); })) << state();
    Key(VK_F8, false);
    ASSERT_TRUE(comes([&] { return !mainView() && notes(); })) << state();
    Key(VK_F12, false); // the notes, shown: hidden
    EXPECT_TRUE(comes([&] { return tree() && search() && mainView() && !notes(); })) << state();
    Key(VK_F12, false);
    ASSERT_TRUE(comes([&] { return notes(); })) << state();

    Key(VK_F7, false);
    ASSERT_TRUE(comes([&] { return !tree() && !search() && mainView() && !notes(); })) << state();
    Key(VK_F9, false); // the tree beside the maximised view: no longer maximised
    EXPECT_TRUE(comes([&] { return tree() && search() && mainView() && notes(); })) << state();
    EXPECT_TRUE(testsupport::WaitFor([&] { return SteadyPixels(bar) == allShown; }, 5000));
    Key(VK_F7, false); // maximised again, not restored
    EXPECT_TRUE(comes([&] { return !tree() && !search() && mainView() && !notes(); })) << state();
    Key(VK_F7, false);
    EXPECT_TRUE(comes([&] { return tree() && search() && mainView() && notes(); })) << state();
    if (run) break;
    EXPECT_EQ(Close(), 0u);
    ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
    MoveWindow(FRun.Main, 0, 0, 800, 600, TRUE);
    bar = ApplicationBar(FRun.Main);
    ASSERT_NE(bar, nullptr);
  }
  // Another layout: Simple docks the notes at the bottom beside the search.
  ASSERT_TRUE(ApplyLayoutByKeys(2)) << "Layout > Simple";
  ASSERT_TRUE(comes([&] { return tree() && search() && mainView() && notes(); })) << state();
  Click(Middle(BibleViewViewer(FRun.Main)));
  ASSERT_TRUE(FocusIn(BibleViewViewer(FRun.Main)));
  Key(VK_F8, false);
  ASSERT_TRUE(comes([&] { return !tree() && !search() && !mainView() && notes(); })) << state();
  Key(VK_F11, false);
  EXPECT_TRUE(comes([&] { return tree() && search() && mainView() && notes(); })) << state();
  EXPECT_EQ(Close(), 0u);
}

// Layout > Beginner puts the search pane below the tree at the left, from
// the starting arrangement (the search on top there) as after Simple, and
// after a restart: one layout, one arrangement. At 800x600.
TEST_F(Program, LayoutBeginnerGivesOneArrangementWhateverCameBefore) {
  TInputLock input;
  ASSERT_TRUE(Start());
  MoveWindow(FRun.Main, 0, 0, 800, 600, TRUE);
  // The two panes' places in the window's client area, once both show.
  const auto places = [this] {
    std::vector<LONG> at;
    testsupport::WaitFor([&] { return PaneShown(FRun.Main, L"Bible") && PaneShown(FRun.Main, L"Search"); }, 10000);
    for (const wchar_t* caption : {L"Bible", L"Search"}) {
      RECT r{};
      if (HWND pane = PaneOf(FRun.Main, caption)) GetWindowRect(pane, &r);
      MapWindowPoints(nullptr, FRun.Main, reinterpret_cast<POINT*>(&r), 2);
      at.insert(at.end(), {r.left, r.top, r.right, r.bottom});
    }
    return at;
  };
  const auto beginner = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(Foreground());
    EXPECT_TRUE(ApplyLayoutByKeys(1)) << "Layout > Beginner";
    EXPECT_TRUE(testsupport::WaitFor([&] { return !PaneShown(FRun.Main, L"Personal notes"); }, 10000))
        << "Beginner hides the notes";
    // Once the window shows the same for a fifth of a second: the layout stands.
    RECT w{};
    GetWindowRect(FRun.Main, &w);
    testsupport::ShownPixels(TRect{w.left, w.top, w.right, w.bottom}, 200, 5000);
    return places();
  };
  const std::vector<LONG> first = beginner("from the starting arrangement");
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first[0], first[4]) << "the tree and the search are not one above the other";
  EXPECT_LT(first[1], first[5]) << "the search pane stands above the tree: " << testing::PrintToString(first);
  SaveWindowPicture(FRun.Main, "program-beginner-from-start");
  ASSERT_TRUE(ApplyLayoutByKeys(2)) << "Layout > Simple";
  EXPECT_TRUE(testsupport::WaitFor([&] { return PaneShown(FRun.Main, L"Personal notes"); }, 10000));
  EXPECT_EQ(beginner("after Simple"), first);
  EXPECT_EQ(beginner("applied twice"), first);
  EXPECT_EQ(Close(), 0u);
  ASSERT_TRUE(Start());
  EXPECT_EQ(places(), first) << "after a restart";
  EXPECT_EQ(beginner("after a restart"), first);
  EXPECT_EQ(Close(), 0u);
}
