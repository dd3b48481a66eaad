// The clipboard viewer: references copied in another program, with one or two copies running.
#include "tests/program/ProgramFixture.h"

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

namespace {

// The viewer's button bar (Preferences..., back, forward, the menu, zoom in
// and out, close: 18 pixels each), once the bar shows and the window has its
// last place (it fits its height to the page once shown); empty if it never
// settles.
RECT SettledViewerBar(HWND viewer) {
  RECT bar{}, last{};
  // The same place at two looks in a row, painted: no fixed pause, which a
  // busy machine outlasts.
  const bool settled = testsupport::WaitFor([&] {
    RECT now{};
    GetWindowRect(viewer, &now);
    const bool still = EqualRect(&now, &last) != FALSE;
    last = now;
    bar = RECT{};
    for (HWND panel : FindChildWindows(viewer, "TPanel")) {
      RECT r{};
      GetWindowRect(panel, &r);
      if (IsRectEmpty(&bar) || r.left > bar.left) bar = r;
    }
    return still && !IsRectEmpty(&bar) && Painted(viewer);
  });
  return settled ? bar : RECT{};
}

// Clicks on the viewer's close button until it hides (a click that came
// while the window still moved is given again); whether it hid.
bool CloseTheViewerByItsButton(HWND viewer) {
  for (int i = 0; i < 3 && IsWindowVisible(viewer); ++i) {
    const RECT bar = SettledViewerBar(viewer);
    if (IsRectEmpty(&bar)) return false;
    ClickScreenAt({bar.right - 10, (bar.top + bar.bottom) / 2});
    testsupport::WaitFor([&] { return !IsWindowVisible(viewer); }, 3000);
  }
  return !IsWindowVisible(viewer);
}

} // namespace

// The viewer pops up while Copy verses runs (a modal dialog) and takes the
// mouse there as anywhere: a click on its close button closes it, each
// time it shows.
TEST_F(Program, TheViewerShownWhileCopyVersesIsOpenClosesOnAClickOnItsCloseButton) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ShowsVerses(1, 31));
  const DWORD pid = FRun.Process.dwProcessId;
  const auto viewerShown = [&] { return FindProcessWindow(pid, "TfrmClipboardViewer") != nullptr; };
  for (const wchar_t* reference : {L"Isaiah 40:31", L"Romans 8:28"}) {
    SCOPED_TRACE(WideToUtf8(reference));
    // The page copied at the start (the view's Copy shows the viewer too)
    // and the round before's reference may still show a viewer, in the
    // program's own time, and a notice of one change can come more than
    // once: a viewer on the screen when the dialog opens would be the one
    // the test looks at. Every notice read once this text is on the
    // clipboard shows none, and the viewer that shows later is the copy's.
    PutTextOnClipboard(L"a text without any verse in it");
    ASSERT_TRUE(testsupport::WaitFor([&] { return !viewerShown(); }, 10000)) << "the viewer stays";
    ASSERT_TRUE(Foreground());
    Key(VK_F5, false);
    HWND dialog = nullptr;
    // The copy comes once the dialog runs (the main window disabled under
    // it): a viewer shown before is one the dialog found on the screen.
    ASSERT_TRUE(testsupport::WaitFor([&] {
      return (dialog = FindProcessWindow(pid, "TfrmCopyVerses")) != nullptr && !IsWindowEnabled(FRun.Main) &&
             Painted(dialog);
    })) << "Copy verses did not open";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !viewerShown(); }, 10000)) << "a viewer came before the copy";
    PutTextOnClipboard(reference);
    HWND viewer = nullptr;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return (viewer = FindProcessWindow(pid, "TfrmClipboardViewer")) != nullptr && Painted(viewer); }, 10000))
        << "the viewer did not show";
    EXPECT_TRUE(IsWindowEnabled(viewer)) << "the viewer takes no input";
    CloseTheViewerByItsButton(viewer);
    EXPECT_FALSE(IsWindowVisible(viewer)) << "clicks on its close button left the viewer open; "
                                          << ShownWindows(FRun.Process, "program-viewer-during-copy-verses");
    if (IsWindowVisible(viewer)) {
      PostMessageW(viewer, WM_CLOSE, 0, 0);
      testsupport::WaitFor([&] { return !IsWindowVisible(viewer); });
    }
    // Copy verses closed by its Cancel button; a click that came before its
    // window was in front again is given again.
    HWND cancel = nullptr;
    for (HWND b : FindChildWindows(dialog, "Button"))
      if (WindowText(b) == L"Cancel") cancel = b;
    ASSERT_TRUE(cancel);
    for (int i = 0; i < 3 && IsWindowVisible(dialog); ++i) {
      RECT r{};
      GetWindowRect(cancel, &r);
      const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      testsupport::WaitFor([&] { return WindowFromPoint(centre) == cancel && Painted(dialog); });
      Click(centre);
      testsupport::WaitFor([&] { return !IsWindowVisible(dialog); }, 3000);
    }
    ASSERT_FALSE(IsWindowVisible(dialog)) << "Copy verses stays open; the active window is "
                                          << WindowDescription(ThreadInput().hwndActive);
  }
  EXPECT_EQ(Close(), 0u);
}


// The viewer takes the mouse during each dialog of the main window, both
// when it shows there first and when it was up before the dialog opened and
// shows a new reference while the dialog runs: a click on its close button
// closes it.
TEST_F(Program, TheViewerTakesAClickDuringEachDialogWhetherOrNotItWasUpBefore) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ShowsVerses(1, 31));
  const DWORD pid = FRun.Process.dwProcessId;
  // Alt with the menu's letter, then the item's letter once the menu shows.
  const auto fromTheMenu = [&](WORD menu, WORD item) {
    return [=, this] {
      if (!Foreground()) return;
      AltKey(menu);
      if (MenusShown(1)) Key(item, false);
    };
  };
  struct TDialog {
    const char* Name;
    const char* WindowClass;
    std::function<void()> Open;
  };
  const TDialog dialogs[] = {
      {"Copy verses", "TfrmCopyVerses", [&] { if (Foreground()) Key(VK_F5, false); }},
      {"About", "TfrmSplash", fromTheMenu('H', 'A')},
      {"Preferences", "TfrmClipViewOptions", fromTheMenu('F', 'P')},
  };
  const auto shownViewer = [&] { return FindProcessWindow(pid, "TfrmClipboardViewer"); };
  for (const TDialog& d : dialogs) {
    SCOPED_TRACE(d.Name);
    for (bool upBefore : {false, true}) {
      SCOPED_TRACE(upBefore ? "the viewer up before the dialog opened" : "the viewer shown first in the dialog");
      if (upBefore) {
        PutTextOnClipboard(L"Isaiah 40:31");
        ASSERT_TRUE(testsupport::WaitFor([&] { return shownViewer() && Painted(shownViewer()); }, 10000))
            << "the viewer did not show";
      }
      // Opened again if the keys went astray; it runs once the main window
      // is disabled under it.
      HWND dialog = nullptr;
      for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
        d.Open();
        testsupport::WaitFor(
            [&] {
              dialog = FindProcessWindow(pid, d.WindowClass);
              return dialog && !IsWindowEnabled(FRun.Main) && Painted(dialog);
            },
            5000);
      }
      ASSERT_TRUE(dialog && !IsWindowEnabled(FRun.Main)) << "the dialog did not open; "
                                                         << ShownWindows(FRun.Process, "program-viewer-dialog-missing");
      PutTextOnClipboard(L"Romans 8:28");
      HWND viewer = nullptr;
      EXPECT_TRUE(testsupport::WaitFor(
          [&] { return (viewer = shownViewer()) != nullptr && IsWindowEnabled(viewer) && Painted(viewer); }, 10000))
          << "the viewer takes no input; "
          << ShownWindows(FRun.Process, "program-viewer-disabled-during-dialog");
      if (viewer) {
        EXPECT_TRUE(CloseTheViewerByItsButton(viewer))
            << "clicks on its close button left the viewer open; "
            << ShownWindows(FRun.Process, "program-viewer-click-during-dialog");
        if (IsWindowVisible(viewer)) {
          PostMessageW(viewer, WM_CLOSE, 0, 0);
          testsupport::WaitFor([&] { return !IsWindowVisible(viewer); });
        }
      }
      PostMessageW(dialog, WM_CLOSE, 0, 0);
      ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(dialog) && IsWindowEnabled(FRun.Main); }))
          << d.Name << " did not close";
    }
  }
  EXPECT_EQ(Close(), 0u);
}

// The viewer's "Preferences..." pressed while Preferences runs brings the
// running dialog to the front; nothing fails behind the reader's back (no
// bug report is written) and the dialog goes on to its own answer.
TEST_F(Program, TheViewersPreferencesWhilePreferencesIsOpenBringsItForward) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ShowsVerses(1, 31));
  const DWORD pid = FRun.Process.dwProcessId;
  HWND dialog = nullptr;
  for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
    ASSERT_TRUE(Foreground());
    AltKey('F');
    if (MenusShown(1)) Key('P', false);
    testsupport::WaitFor(
        [&] {
          dialog = FindProcessWindow(pid, "TfrmClipViewOptions");
          return dialog && !IsWindowEnabled(FRun.Main) && Painted(dialog);
        },
        5000);
  }
  ASSERT_TRUE(dialog) << "the preferences did not open";
  PutTextOnClipboard(L"Romans 8:28");
  HWND viewer = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (viewer = FindProcessWindow(pid, "TfrmClipboardViewer")) != nullptr && IsWindowEnabled(viewer); },
      10000))
      << "the viewer takes no input";
  // Its first button; the viewer steps out of the stay-on-top windows when
  // the button takes the click (a click that came while the window still
  // moved is given again).
  const auto onTop = [&] { return (GetWindowLongW(viewer, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  for (int i = 0; i < 3 && onTop(); ++i) {
    const RECT bar = SettledViewerBar(viewer);
    ASSERT_FALSE(IsRectEmpty(&bar)) << "the viewer shows no bar";
    ClickScreenAt({bar.left + 9, (bar.top + bar.bottom) / 2});
    testsupport::WaitFor([&] { return !onTop(); }, 3000);
  }
  ASSERT_FALSE(onTop()) << "the click on Preferences... was not taken";
  // The click's handling is over once the program's thread takes a message again.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(viewer, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
  EXPECT_TRUE(IsWindowVisible(dialog) && IsWindowEnabled(dialog)) << "the running preferences went";
  bool aboveTheViewer = false;
  for (HWND w = GetWindow(dialog, GW_HWNDNEXT); w && !aboveTheViewer; w = GetWindow(w, GW_HWNDNEXT))
    aboveTheViewer = w == viewer;
  EXPECT_TRUE(aboveTheViewer) << "the preferences were left under the viewer; "
                              << ShownWindows(FRun.Process, "program-viewer-preferences-again");
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(dialog) && IsWindowEnabled(FRun.Main); }));
  EXPECT_EQ(Close(), 0u);
  // A report of a failure is written while the program waits for it: by its end it is there.
  EXPECT_EQ(GetFileAttributesA(FFolder.File("bugreport.txt").c_str()), INVALID_FILE_ATTRIBUTES)
      << "a failure was written to bugreport.txt: " << testsupport::ReadFileBytes(FFolder.File("bugreport.txt"));
}
