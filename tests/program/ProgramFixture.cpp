// The whole-program tests' fixture: its members that take more than a few lines.
#include "tests/program/ProgramFixture.h"

::testing::AssertionResult Program::MenusShown(size_t n) {
  // The list lives outside the wait so that the failure text can give the last count seen. With n
  // = 0 no pop-up may be left; otherwise n is a lower bound, so n = 2 also accepts three pop-ups,
  // provided each one shown is painted.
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
  // Another attempt follows only when the highlight went astray or was lost before Enter. A menu
  // that won't close, won't open or survives Enter with its highlight ends the walk at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A menu left by the walk before is closed first.
    if (!testsupport::WaitFor([&] {
          if (ShownMenus(pid).empty()) return true;
          // Escape may close just one level of nested menus, so each round sends one and gives it
          // a short wait; the outer wait repeats this until none is left.
          Key(VK_ESCAPE, false);
          return testsupport::WaitFor([&] { return ShownMenus(pid).empty(); }, 300);
        }))
      return ::testing::AssertionFailure() << "a menu stays open after Escape";
    open();
    HWND menu = nullptr;
    if (!testsupport::WaitFor([&] {
          const std::vector<HWND> shown = ShownMenus(pid);
          // Exactly one menu may show here: the walk tells a submenu from its parent by which
          // windows are new, so it has to start from a single known one.
          menu = shown.size() == 1 ? shown[0] : nullptr;
          return menu && Painted(menu);
        }))
      return ::testing::AssertionFailure() << "no menu opened";
    // Both callbacks may be empty, and both may run again on a later attempt, so they must bear
    // being called up to three times.
    if (opened) opened(menu);
    // Home: the first entry, wherever the pointer is.
    RECT at = PressInMenu(menu, VK_HOME, RECT{});
    // One number per menu level, counting the presses of Down from that level's first entry. {2,
    // 1} means Home, Down twice, Right, then Down once in the submenu; an empty list takes the
    // first entry of the first menu. An empty rectangle in at means the highlight was not found
    // and stops the walk.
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
          // The test also stores the submenu's highlight in at, which the presses of Down below
          // then start from instead of the parent's entry.
          return sub && Painted(sub) && !IsRectEmpty(&(at = HighlightIn(sub)));
        });
        if (!sub) {
          // Emptied, because at may still hold the parent's entry, and the check after the loop
          // would then let Enter go to the wrong menu.
          at = RECT{};
          break;
        }
        menu = sub;
      }
      for (int i = 0; i < downs[level] && !IsRectEmpty(&at); ++i) at = PressInMenu(menu, VK_DOWN, at);
    }
    // Read afresh just before Enter: the highlight must still be where the last key left it, since
    // something else, such as the pointer, may have moved it. If not, nothing is chosen and the
    // next attempt closes the menus and starts over.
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
          // Losing the highlight also ends the wait, so the result of the wait alone doesn't mean
          // success; lost tells the two endings apart.
          lost = IsWindowVisible(menu) && IsRectEmpty(&(still = HighlightIn(menu)));
          return ShownMenus(pid).empty() || lost;
        }) &&
        !lost)
      return ::testing::AssertionSuccess();
    if (!lost) return ::testing::AssertionFailure() << "Enter left " << ShownMenus(pid).size() << " menus open";
    astray = "the highlight left the entry before Enter in " + WindowDescription(menu);
  }
  // Reached only after three strayed attempts; astray holds the reason of the last one.
  return ::testing::AssertionFailure() << astray << ", three times";
}

bool Program::FocusEditorText(HWND editor) {
  const HWND memo = EditorMemo(editor);
  // Each poll asks for one missing step and answers false, so that only a later poll, seeing the
  // state itself, can report success. The order matters: foreground first, then the active window,
  // then the focus within it.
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
  // A hidden or destroyed editor counts as closed. That the text was really stored is not checked
  // here; TypeSaveRestartAndKill finds out by starting the program again.
  if (testsupport::WaitFor([editor] { return !IsWindowVisible(editor); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "F2 left the editor open: " << WindowDescription(editor);
}

// Three runs of the program: type, save and close normally; reopen, compare, append, save and
// kill; reopen and compare again. With the text "abc" the second run must show "abc" and the third
// "abc" plus a space and two Greek letters. The ASSERT macros return from this function, which is
// why it is void; they do not stop the caller.
void Program::TypeSaveRestartAndKill(const std::function<HWND()>& openEditor, const std::wstring& caption,
                                     const std::wstring& text) {
  // Called anew after each start, as the window handles of the ended process are of no use.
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
  // The result is dropped on purpose: the assertion after it compares again and shows both texts
  // when they differ.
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
  // Nothing may stay selected, or the typed letters would replace it; the check below expects them
  // after the whole old text.
  SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  Type(L" \x03B1\x03C9");
  testsupport::WaitFor([&] { return WindowText(memo) == text + L" \x03B1\x03C9"; });
  ASSERT_EQ(WindowText(memo), text + L" \x03B1\x03C9");
  ASSERT_TRUE(SaveEditorWithF2(editor));
  // A killed process runs no closing code, so what the next start shows must have been stored by
  // the time the editor closed on F2.
  TerminateProcess(FRun.Process.hProcess, 9);
  Stop();

  ASSERT_TRUE(Start());
  editor = openEditor();
  ASSERT_TRUE(editor) << "after the kill " << ShownWindows(FRun.Process, "program-note-editor-missing-kill");
  EXPECT_EQ(WindowText(EditorMemo(editor)), text + L" \x03B1\x03C9");
  EXPECT_EQ(Close(), 0u);
}

::testing::AssertionResult Program::ClickInTheText(const RECT& page) {
  const HWND viewer = BibleViewViewer(FRun.Main);
  if (!viewer) return ::testing::AssertionFailure() << "the main window has no Bible view page";
  // The page is in screen coordinates, as GetWindowRect gives them. A page from 200 to 800 across
  // with its top at 100 is clicked at (500, 160).
  Click({(page.left + page.right) / 2, page.top + 60});
  if (!FocusIn(viewer))
    return ::testing::AssertionFailure() << "after a click in the text the focus is on "
                                         << WindowDescription(ThreadInput().hwndFocus);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Program::StartOnGenesisWithTheKeysInTheText(RECT& page) {
  // The start fills page, which the click needs, and the window must be in front before the click,
  // or another window could get it.
  if (::testing::AssertionResult started = StartOnGenesis(&page); !started) return started;
  if (!Foreground()) return ::testing::AssertionFailure() << "the window did not come in front";
  return ClickInTheText(page);
}

::testing::AssertionResult Program::SearchFromTheBox(const std::wstring& words, HWND& list) {
  if (::testing::AssertionResult typed = TypeIntoBoxOf(VK_F3, words); !typed) return typed;
  Key(VK_RETURN, false);
  list = nullptr;
  if (!testsupport::WaitFor([&] {
        // LVM_GETITEMCOUNT carries no pointer, so it can be sent to a list of another process.
        // Lists without rows are passed over; if several have rows, the last one found is taken.
        for (HWND shown : FindChildWindows(FRun.Main, "SysListView32"))
          if (SendMessageW(shown, LVM_GETITEMCOUNT, 0, 0) > 0) list = shown;
        return list != nullptr;
      }))
    return ::testing::AssertionFailure() << "no results list shows a row";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Program::StartOnGenesis(RECT* page) {
  // Written before the start, so that the program finds these settings when it comes up.
  testsupport::WriteFileBytes(FFolder.File("config.ini"), WithoutClipboardViewer);
  if (::testing::AssertionResult started = Start(); !started) return started;
  if (::testing::AssertionResult shown = ShowsVerses(1, 31); !shown) return shown;
  // A caller that doesn't need the rectangle passes null; the others get it once the verses show.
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
        // Kept even when the wait fails, so that the message names the window that had the focus
        // last.
        box = ThreadInput().hwndFocus;
        char name[64] = {};
        if (box) GetClassNameA(box, name, sizeof name);
        return box && box != FRun.Main && std::string(name) != "THtmlViewEx";
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "after the key the focus was on " << WindowDescription(box);
}

const char* Program::KeyPlaceName(TKeyPlace place) {
  switch (place) {
  case TKeyPlace::Text: return "the text";
  case TKeyPlace::BibleTree: return "the Bible tree";
  case TKeyPlace::SearchBox: return "the search box";
  case TKeyPlace::SearchList: return "the search list";
  case TKeyPlace::VerseBox: return "the verse box";
  case TKeyPlace::NotesPage: return "the notes page";
  }
  // For a value outside the enumeration; the switch has no default.
  return "?";
}

::testing::AssertionResult Program::FocusKeyPlace(TKeyPlace place, HWND& focused) {
  focused = nullptr;
  const auto clickInto = [&](HWND wnd, POINT at) -> ::testing::AssertionResult {
    if (!wnd) return ::testing::AssertionFailure() << KeyPlaceName(place) << " does not show";
    // Set before the click, so the caller has the window even if the keys did not go there.
    focused = wnd;
    Click(at);
    if (FocusIn(wnd)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a click into " << KeyPlaceName(place) << " left the keys on "
                                         << WindowDescription(ThreadInput().hwndFocus);
  };
  const auto topLeft = [](HWND wnd, int x, int y) {
    RECT r{};
    GetWindowRect(wnd, &r);
    return POINT{r.left + x, r.top + y};
  };
  switch (place) {
  case TKeyPlace::Text: {
    const HWND viewer = BibleViewViewer(FRun.Main);
    RECT page{};
    // Without a viewer the rectangle stays zero, which does no harm: clickInto refuses a null
    // window before it uses the point.
    if (viewer) GetWindowRect(viewer, &page);
    return clickInto(viewer, {(page.left + page.right) / 2, page.top + 60});
  }
  case TKeyPlace::BibleTree: {
    // The widest tree shown is the Bible tree; a click on its first row.
    HWND tree = nullptr;
    int widest = 0;
    for (HWND t : FindChildWindows(FRun.Main, "SysTreeView32")) {
      RECT r{};
      GetWindowRect(t, &r);
      // Of trees 180 and 260 wide the second wins; of equally wide ones the first found stays, and
      // one of no width is never taken.
      if (r.right - r.left > widest) widest = r.right - r.left, tree = t;
    }
    return clickInto(tree, tree ? topLeft(tree, 40, 8) : POINT{});
  }
  case TKeyPlace::SearchBox:
  case TKeyPlace::VerseBox: {
    // The box's key, from wherever the keys are: they move into an edit box.
    const HWND before = ThreadInput().hwndFocus;
    Key(place == TKeyPlace::SearchBox ? VK_F3 : VK_F4, false);
    // The focus must move to a different window, so the keys may not already be in the wanted box
    // when this is called. FocusBoxOf is less strict: it accepts a focus that was there before and
    // doesn't ask for the class Edit.
    if (testsupport::WaitFor([&] {
          focused = ThreadInput().hwndFocus;
          char name[64] = {};
          if (focused) GetClassNameA(focused, name, sizeof name);
          return focused && focused != before && std::string(name) == "Edit";
        }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "after the key of " << KeyPlaceName(place) << " the keys are on "
                                         << WindowDescription(focused);
  }
  case TKeyPlace::SearchList: {
    HWND list = nullptr;
    // A list without rows counts as not shown, so a search with results has to come first.
    for (HWND shown : FindChildWindows(FRun.Main, "SysListView32"))
      if (SendMessageW(shown, LVM_GETITEMCOUNT, 0, 0) > 0) list = shown;
    return clickInto(list, list ? topLeft(list, 40, 30) : POINT{});
  }
  case TKeyPlace::NotesPage: {
    const HWND notes = NotesPageOf(FRun.Main);
    return clickInto(notes, notes ? Middle(notes) : POINT{});
  }
  }
  return ::testing::AssertionFailure() << "no such place";
}

::testing::AssertionResult Program::TypeIntoBoxOf(WORD key, const std::wstring& text) {
  HWND box = nullptr;
  if (::testing::AssertionResult focused = FocusBoxOf(key, box); !focused) return focused;
  // End comes first so that the selection back to the start covers the whole line, wherever the
  // caret was.
  Key(VK_END, false);
  ChordKey(VK_HOME, false, true); // what the box holds is typed over
  Type(text);
  std::wstring shown;
  if (testsupport::WaitFor([&] { return (shown = WindowText(box)) == text; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << WindowDescription(box) << " holds " << testing::PrintToString(shown)
                                       << ", not " << testing::PrintToString(text);
}
