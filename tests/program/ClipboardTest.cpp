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
    // Its close button ends the bar at its top right, once the bar shows
    // and the window has its last place (it fits its height to the page once
    // shown). A click that came while the window still moved is given again.
    const auto closeButton = [&] {
      RECT bar{};
      for (HWND panel : FindChildWindows(viewer, "TPanel")) {
        RECT r{};
        GetWindowRect(panel, &r);
        if (IsRectEmpty(&bar) || r.left > bar.left) bar = r;
      }
      return bar;
    };
    for (int i = 0; i < 3 && IsWindowVisible(viewer); ++i) {
      // The same place at two looks in a row, painted.
      RECT bar{}, last{};
      ASSERT_TRUE(testsupport::WaitFor([&] {
        RECT now{};
        GetWindowRect(viewer, &now);
        const bool still = EqualRect(&now, &last) != FALSE;
        last = now;
        bar = closeButton();
        return still && !IsRectEmpty(&bar) && Painted(viewer);
      })) << "the viewer shows no bar";
      Click({bar.right - 10, (bar.top + bar.bottom) / 2});
      testsupport::WaitFor([&] { return !IsWindowVisible(viewer); }, 3000);
    }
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
