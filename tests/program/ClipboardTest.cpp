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
