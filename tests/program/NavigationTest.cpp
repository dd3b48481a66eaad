// Finding a verse: references typed into the Verse box, bookmarks, the Bible tree and the go-to menu.
#include "tests/program/ProgramFixture.h"

namespace {

HTREEITEM TreeItemAt(HWND tree, HTREEITEM first, int steps) {
  HTREEITEM item = first;
  for (int i = 0; i < steps && item; ++i)
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
  return item;
}

} // namespace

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

// A suggestion under the Verse box chosen with a click goes to its verse
// and leaves the keys where Enter leaves them, in the text: Ctrl+Page Down
// turns the chapter at once, every time.
TEST_F(Program, AVerseBoxSuggestionClickedLeavesTheKeysInTheText) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
  const DWORD pid = FRun.Process.dwProcessId;
  const struct {
    const wchar_t* Typed;
    const wchar_t* Chapter; // of the first suggestion
    const wchar_t* Next;
  } cases[] = {{L"jn 3", L"John 3", L"John 4"}, {L"ps 22", L"Psalms 22", L"Psalms 23"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Typed));
    ASSERT_TRUE(Foreground());
    ASSERT_TRUE(TypeIntoBoxOf(VK_F4, c.Typed));
    HWND list = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] {
      const HWND popup = FindProcessWindow(pid, "TPopupForm");
      list = popup ? FindWindowExA(popup, nullptr, "ListBox", nullptr) : nullptr;
      return list && SendMessageW(list, LB_GETCOUNT, 0, 0) > 0 && Painted(popup);
    })) << "no suggestions under the box";
    // The first row, where its text is.
    const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    POINT at{20, row / 2};
    ClientToScreen(list, &at);
    Click(at);
    std::wstring title;
    ASSERT_TRUE(testsupport::WaitFor([&] { return TitleChapter(title = WindowText(FRun.Main)) == c.Chapter; }))
        << "the click went to " << WideToUtf8(title);
    EXPECT_TRUE(testsupport::WaitFor([&] { return FindProcessWindow(pid, "TPopupForm") == nullptr; }));
    Key(VK_NEXT, true);
    EXPECT_TRUE(testsupport::WaitFor([&] { return TitleChapter(title = WindowText(FRun.Main)) == c.Next; }))
        << "Ctrl+Page Down left the title " << WideToUtf8(title) << "; the keys are in "
        << WindowDescription(ThreadInput().hwndFocus) << ", the active window is "
        << WindowDescription(ThreadInput().hwndActive);
  }
  EXPECT_EQ(Close(), 0u);
}

// With a Greek language file chosen, the Bible tree's chapters carry their
// Greek numerals, drawn as Greek letters whatever the system's code page
// (they were made in the Greek code page and shown in the system's, as
// accented Latin letters): the chapters' texts read back from the tree as
// UTF-16 are the numbers and the numerals' Greek letters, and the tree is
// pictured for a person to see them.
TEST_F(Program, TheBibleTreesGreekChapterNumeralsAreGreekLetters) {
  const std::string english = testsupport::ReadFileBytes(testsupport::SourcePath("resources/english.lng"));
  const std::string name = "name='English (EN)'";
  ASSERT_NE(english.find(name), std::string::npos);
  std::string greek = english;
  greek.replace(greek.find(name), name.size(), "name='Greek (GR)'");
  testsupport::WriteFileBytes(FFolder.File("greek.lng"), greek);
  testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\nlang=greek\r\n");
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  HWND tree = nullptr;
  for (HWND candidate : FindChildWindows(FRun.Main, WC_TREEVIEWA)) {
    const auto first = reinterpret_cast<HTREEITEM>(SendMessageW(candidate, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    if (first && TreeItemAt(candidate, first, 65)) tree = candidate;
  }
  ASSERT_NE(tree, nullptr);
  const auto genesis = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  const RECT book = TreeItemRect(FRun.Process.hProcess, tree, genesis);
  ASSERT_GT(book.bottom, book.top);
  // Genesis opened by a click on its button, left of its picture.
  const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  POINT button{book.left - 16 - 2 - indent / 2, (book.top + book.bottom) / 2};
  ClientToScreen(tree, &button);
  ASSERT_TRUE(Foreground());
  Click(button);
  std::vector<HTREEITEM> chapters;
  testsupport::WaitFor(
      [&] {
        chapters.clear();
        for (auto item = reinterpret_cast<HTREEITEM>(
                 SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(genesis)));
             item; item = TreeItemAt(tree, item, 1))
          chapters.push_back(item);
        return chapters.size() == 50;
      },
      10000);
  ASSERT_EQ(chapters.size(), 50u) << "Genesis did not open";
  // An item's text as the tree holds it, through memory of the program.
  const auto shown = [&](HTREEITEM item) {
    struct TRemote {
      TVITEMW Item;
      wchar_t Text[64];
    } local{};
    auto* remote = static_cast<TRemote*>(VirtualAllocEx(FRun.Process.hProcess, nullptr, sizeof(TRemote), MEM_COMMIT,
                                                        PAGE_READWRITE));
    if (!remote) return std::string("(no memory in the program)");
    local.Item.mask = TVIF_TEXT;
    local.Item.hItem = item;
    local.Item.pszText = remote->Text;
    local.Item.cchTextMax = 64;
    WriteProcessMemory(FRun.Process.hProcess, remote, &local, sizeof local, nullptr);
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(FRun.Process.hProcess, remote, &local, sizeof local, nullptr);
    VirtualFreeEx(FRun.Process.hProcess, remote, 0, MEM_RELEASE);
    local.Text[63] = L'\0';
    return WideToUtf8(local.Text);
  };
  // alpha, beta, gamma; iota (10), iota alpha; kappa (20); mu (40), nu (50).
  const struct {
    size_t chapter;
    const wchar_t* text;
  } numerals[] = {{1, L"1/\u03B1'"}, {2, L"2/\u03B2'"}, {3, L"3/\u03B3'"}, {10, L"10/\u03B9'"},
                  {11, L"11/\u03B9\u03B1'"}, {20, L"20/\u03BA'"}, {49, L"49/\u03BC\u03B8'"}, {50, L"50/\u03BD'"}};
  for (const auto& n : numerals) EXPECT_EQ(shown(chapters[n.chapter - 1]), WideToUtf8(n.text)) << "chapter " << n.chapter;
  SaveWindowPicture(tree, "program-tree-greek-numerals");
  EXPECT_EQ(Close(), 0u);
}
