// The folder browser's options: its start set and the consistency rules;
// and the modal dialog itself, answered by a timer of the test's thread.
#include <gtest/gtest.h>

#include <functional>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "controls/BrowseForFolder.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

namespace {

// What the timer saw of the dialog and what it does to it.
struct TDialogAnswer {
  std::wstring Select; // a folder to choose; empty (and no SelectItem) cancels
  // AnswerDialog looks at this before Select, so a test that sets both gets the shell item chosen
  // and the path ignored.
  PCIDLIST_ABSOLUTE SelectItem = nullptr; // or a shell item to choose
  bool Seen = false;
  HWND Owner = nullptr; // the dialog's owner window as it ran
  RECT Bounds{};        // and its place on the screen
  bool Chosen = false; // the choice is made; the next tick presses OK
  std::vector<std::wstring> VisibleTexts;
  // Optional: with no window set here, WatchEnabled keeps its start value true and says nothing
  // about the run.
  HWND Watch = nullptr;       // a window of ours, and whether it was enabled
  bool WatchEnabled = true;   // while the dialog showed
  std::function<void(HWND)> OnSeen; // run on the dialog when it is first seen
  int Ticks = 0;               // ticks that found no dialog
  std::string WindowsUnseen;   // the thread's visible windows at the last of them
  DWORD Milliseconds = 0;      // the dialog's run
  // What a test that expected the dialog reports when it was not seen.
  std::string Unseen() const {
    return "the dialog ran " + std::to_string(Milliseconds) + " ms and was not seen by " + std::to_string(Ticks) +
           " ticks of the timer; the thread's visible windows at the last: " +
           (WindowsUnseen.empty() ? std::string("none") : WindowsUnseen);
  }
};
// A timer callback gets no pointer of the caller's, so RunDialog hands its answer over through
// this global. It is set for the length of one run; null tells AnswerDialog to leave things alone,
// and CollectText relies on it being set.
TDialogAnswer* Answer = nullptr;

// Takes the texts of visible children only, so a test can also check that something is not on
// show. A text of more than 255 characters is cut to the buffer.
BOOL CALLBACK CollectText(HWND child, LPARAM) {
  wchar_t text[256] = {};
  if (IsWindowVisible(child) && GetWindowTextW(child, text, 256) > 0) Answer->VisibleTexts.push_back(text);
  return TRUE;
}

// Appends to the string whose address comes in as the parameter; the caller empties it first.
BOOL CALLBACK ListVisible(HWND wnd, LPARAM list) {
  if (IsWindowVisible(wnd)) *reinterpret_cast<std::string*>(list) += WindowDescription(wnd) + "; ";
  return TRUE;
}

// The class #32770 marks a standard system dialog in each language of Windows, which a caption
// would not. The search ends at the first visible one; with none, the caller's handle keeps the
// null it started with.
BOOL CALLBACK FindDialog(HWND wnd, LPARAM found) {
  wchar_t cls[16] = {};
  GetClassNameW(wnd, cls, 16);
  if (IsWindowVisible(wnd) && std::wstring(cls) == L"#32770") {
    *reinterpret_cast<HWND*>(found) = wnd;
    return FALSE;
  }
  return TRUE;
}

// Plays the user. It runs in the modal dialog's own message loop, as the thread is inside Execute
// at the time. Each tick moves one step on: no dialog yet, note the windows there are; dialog
// first seen, record it and choose or cancel; choice made on an earlier tick, press OK.
void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  // A WM_TIMER already in the queue is not taken out by KillTimer, so a tick may still come after
  // RunDialog has cleared the pointer.
  if (!Answer) return;
  if (!dialog) {
    ++Answer->Ticks;
    // Emptied on each tick, so that the list describes the last tick alone and does not grow with
    // the wait.
    Answer->WindowsUnseen.clear();
    EnumThreadWindows(GetCurrentThreadId(), ListVisible, reinterpret_cast<LPARAM>(&Answer->WindowsUnseen));
    return;
  }
  if (Answer->Chosen) {
    // A tick later than the choice: the dialog has had its turn to settle the
    // selection, which a slow machine showed it needs before OK reads it.
    KillTimer(nullptr, timer);
    // Posted, not sent: this callback returns to the dialog's loop before the dialog begins to
    // close.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return;
  }
  // Covers a tick that comes while the first sight is still being handled, or after a cancel was
  // posted. What was recorded stays that of the first sight, and OnSeen runs once.
  if (Answer->Seen) return;
  Answer->Seen = true;
  Answer->Owner = GetWindow(dialog, GW_OWNER);
  GetWindowRect(dialog, &Answer->Bounds);
  // The records are taken before OnSeen and before a choice is sent, so they show the dialog as it
  // opened. A path found among the texts therefore comes from the dialog's own start directory,
  // not from Select.
  EnumChildWindows(dialog, CollectText, 0);
  if (Answer->Watch) Answer->WatchEnabled = IsWindowEnabled(Answer->Watch);
  if (Answer->OnSeen) Answer->OnSeen(dialog);
  if (Answer->SelectItem) {
    // FALSE says that the last parameter is an item list; the path branch below passes TRUE for a
    // string. The call is sent, so the pointer needs to be good only until it returns.
    SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(Answer->SelectItem));
    Answer->Chosen = true;
  } else if (!Answer->Select.empty()) {
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(Answer->Select.c_str()));
    Answer->Chosen = true;
  } else {
    // A cancel reads no selection, so it need not wait for another tick as OK does.
    KillTimer(nullptr, timer);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
}

// Runs the dialog to its end with AnswerDialog as its user and gives what Execute gave. The answer
// must live through the call, because the timer writes into it while Execute blocks. One run at a
// time, as there is one Answer.
bool RunDialog(TXcBrowseForFolderDialog& dialog, TDialogAnswer& answer) {
  Answer = &answer;
  // A timer without a window: its ticks go to the callback through whichever message loop the
  // thread is running, here the dialog's. The id passed in is ignored in this case; the returned
  // one is what KillTimer needs.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerDialog);
  const DWORD start = GetTickCount();
  const bool picked = dialog.Execute();
  // The subtraction is unsigned, so the result stays right if the tick count wraps to zero during
  // the run.
  answer.Milliseconds = GetTickCount() - start;
  KillTimer(nullptr, timer); // also when the dialog ended before the timer did
  Answer = nullptr;
  return picked;
}

// Finds a part of a text, with case counted, so "New Folder" also matches a button caption with
// more words in it.
bool HasText(const TDialogAnswer& answer, const std::wstring& part) {
  for (const std::wstring& text : answer.VisibleTexts)
    if (text.find(part) != std::wstring::npos) return true;
  return false;
}

TEST(BrowseForFolderTest, CancelGivesFalseAndPickingGivesTheFolder) {
  wchar_t windows[MAX_PATH] = {};
  // Zero means the call failed. The Windows folder serves as the choice because it exists wherever
  // the system is installed.
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  {
    // As the volume manager shows it: its instruction, no new-folder button.
    TXcBrowseForFolderDialog dialog;
    dialog.StatusText = "Where are the Bible files?";
    // Adds to the start set instead of replacing it; the new style, which is the one with a
    // new-folder button, stays on.
    dialog.SetOptions(dialog.Options() | odNoNewButtonFolder);
    TDialogAnswer answer;
    EXPECT_FALSE(RunDialog(dialog, answer));
    // Has to come before the text checks: an unseen dialog leaves VisibleTexts empty, and the
    // check that "New Folder" is absent would then pass without showing anything.
    ASSERT_TRUE(answer.Seen) << answer.Unseen();
    EXPECT_TRUE(HasText(answer, L"Where are the Bible files?"));
    EXPECT_FALSE(HasText(answer, L"New Folder"));
    EXPECT_EQ("", dialog.Directory());
  }
  {
    TXcBrowseForFolderDialog dialog;
    TDialogAnswer answer;
    answer.Select = windows;
    EXPECT_TRUE(RunDialog(dialog, answer));
    EXPECT_TRUE(HasText(answer, L"New Folder")) << "the new style offers the button unless told not to";
    // Case is ignored, as the shell may spell the folder differently from GetWindowsDirectoryW,
    // for instance Windows against WINDOWS.
    EXPECT_TRUE(WideSameText(windows, AnsiToWide(dialog.Directory()))) << dialog.Directory();
  }
}

TEST(BrowseForFolderTest, PlaceOutsideTheFileSystemIsAChoiceByItsShellName) {
  // As the volume manager shows it; choosing "My Computer" is no cancel.
  PIDLIST_ABSOLUTE computer = nullptr;
  // The shell allocates the item list and the caller frees it with CoTaskMemFree.
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer));
  TXcBrowseForFolderDialog dialog;
  dialog.SetOptions(dialog.Options() | odNoNewButtonFolder);
  TDialogAnswer answer;
  answer.SelectItem = computer;
  const bool picked = RunDialog(dialog, answer);
  // Freed only after the run, since the timer hands the list to the dialog during it, and ahead of
  // the ASSERT below, which leaves the test at once when it fails.
  CoTaskMemFree(computer);
  ASSERT_TRUE(answer.Seen) << answer.Unseen();
  EXPECT_TRUE(picked);
  // An item without a path is named by its class id behind two colons; this id is that of My
  // Computer.
  EXPECT_TRUE(SameText("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", dialog.Directory())) << dialog.Directory();
}

TEST(BrowseForFolderTest, StartsWithStatusTextAndNewStyle) {
  TXcBrowseForFolderDialog dialog;
  EXPECT_EQ(TOptionsDir(odStatusAvailable | odNewDialogStyle), dialog.Options());
  EXPECT_EQ("", dialog.Directory());
  dialog.SetOptions(dialog.Options() | odNoNewButtonFolder);
  EXPECT_EQ(TOptionsDir(odStatusAvailable | odNewDialogStyle | odNoNewButtonFolder), dialog.Options());
}

// Each row sets two option sets in turn and names what the rules leave. The result depends on what
// changed, not just on the last set: two rows ask for a hint together with an edit box, and in
// each the one that was newly added wins and the other is dropped.
TEST(BrowseForFolderTest, OptionsThatExcludeEachOtherStayConsistent) {
  const TOptionsDir defaults = odStatusAvailable | odNewDialogStyle;
  const struct {
    const char* what;
    // The first set passes through the rules too, so it must be one they leave as it is; otherwise
    // the row would start from something else than it says.
    TOptionsDir before, set, after;
  } cases[] = {
      {"URLs added to the defaults", defaults, defaults | odIncludeUrls,
       odStatusAvailable | odIncludeFiles | odIncludeUrls | odEditBox | odNewDialogStyle},
      {"the program's own set stays", defaults, defaults | odNoNewButtonFolder, defaults | odNoNewButtonFolder},
      {"sharing needs the new style", 0, odShareable, odShareable | odNewDialogStyle},
      {"a hint needs the new style", 0, odUsageHint, odUsageHint | odNewDialogStyle},
      {"a hint added to an edit box drops it and validation", odEditBox | odValidate,
       odUsageHint | odEditBox | odValidate, odUsageHint | odNewDialogStyle},
      {"an edit box added to a hint drops the hint", odUsageHint | odNewDialogStyle,
       odUsageHint | odEditBox | odNewDialogStyle, odEditBox | odNewDialogStyle},
      {"validation brings the edit box", 0, odValidate, odValidate | odEditBox},
      {"the edit box removed takes URLs and validation", odIncludeUrls | odIncludeFiles | odEditBox | odNewDialogStyle,
       odIncludeUrls | odIncludeFiles | odNewDialogStyle, odIncludeFiles | odNewDialogStyle},
      {"the new style removed takes URLs, sharing and the hint",
       odUsageHint | odShareable | odNewDialogStyle, odUsageHint | odShareable, 0},
      {"files removed take URLs", odIncludeUrls | odIncludeFiles | odEditBox | odNewDialogStyle,
       odIncludeUrls | odEditBox | odNewDialogStyle, odEditBox | odNewDialogStyle},
      {"targets and folders without rules stay", 0,
       odBrowseForComputer | odOnlyPrinters | odOnlyDirectory | odFileSystemDirectoryOnly | odNoBelowDomain |
           odSystemAncestorsOnly,
       odBrowseForComputer | odOnlyPrinters | odOnlyDirectory | odFileSystemDirectoryOnly | odNoBelowDomain |
           odSystemAncestorsOnly},
  };
  for (const auto& c : cases) {
    TXcBrowseForFolderDialog dialog;
    // Needed for 0 as well: a new dialog starts with the defaults, which would otherwise count as
    // present before the change.
    dialog.SetOptions(c.before);
    dialog.SetOptions(c.set);
    EXPECT_EQ(c.after, dialog.Options()) << c.what;
  }
  // Only odOnlyDirectory has no flag of the shell's.
  EXPECT_EQ(uint32_t(BIF_RETURNONLYFSDIRS | BIF_EDITBOX),
            XcBrowseShellFlags(odOnlyDirectory | odFileSystemDirectoryOnly | odEditBox));
}

} // namespace

namespace {

// The work area is 1000 by 700 with its corner at 40, 30, so a place that forgets the offset shows
// up. The centre gives 40 + 350 = 390 and 30 + 250 = 280; the bottom right corner gives 1040 - 300
// - 3 = 737 and 730 - 200 - 19 - 4 = 507.
TEST(BrowseForFolderTest, PlacementTable) {
  // A work area that does not start at 0, 0 (the task bar at the top left).
  const TRect work{40, 30, 1040, 730};
  const TRect owner{100, 200, 500, 600};
  // The first number is kept free at the right edge, the other two together at the bottom edge.
  // The left and top places and the two centred ones do not use them.
  const TXcFolderFrame frame{3, 4, 19};
  const int w = 300, h = 200;
  struct TCase {
    TXcFolderPos Position;
    // False means that the dialog is left where the shell puts it; Want is then not compared.
    bool Moves;
    TPoint Want;
  } cases[] = {
      {TXcFolderPos::fpDefault, false, {}},
      {TXcFolderPos::fpScreenCenter, true, {40 + (1000 - 300) / 2, 30 + (700 - 200) / 2}},
      {TXcFolderPos::fpFormCenter, true, {100 + (400 - 300) / 2, 200 + (400 - 200) / 2}},
      {TXcFolderPos::fpTopLeft, true, {40, 30}},
      {TXcFolderPos::fpTopRight, true, {1040 - 300 - 3, 30}},
      {TXcFolderPos::fpBottomLeft, true, {40, 730 - 200 - 19 - 4}},
      {TXcFolderPos::fpBottomRight, true, {1040 - 300 - 3, 730 - 200 - 19 - 4}},
  };
  for (const auto& c : cases) {
    // None of the wanted places is -1, -1, so a call that reports a move without writing the point
    // fails below.
    TPoint at{-1, -1};
    EXPECT_EQ(c.Moves, XcFolderDialogPlace(c.Position, work, owner, w, h, frame, at)) << static_cast<int>(c.Position);
    if (c.Moves) {
      EXPECT_EQ(c.Want.X, at.X) << static_cast<int>(c.Position);
      EXPECT_EQ(c.Want.Y, at.Y) << static_cast<int>(c.Position);
    }
  }
  EXPECT_EQ(TXcFolderPos::fpScreenCenter, TXcBrowseForFolderDialog().Position);
}

} // namespace

namespace {

TEST(BrowseForFolderTest, TheFormThatOpensItOwnsIt) {
  TForm form(nullptr);
  form.SetBounds(120, 90, 500, 400);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  TButton loose(nullptr); // a windowed control on no form has no window
  TComponent plain(nullptr);
  // The fallback is worked out here in the same way as the rows expect it, because which window is
  // active depends on the desktop the tests run on. It is read before the form is shown, and so
  // are the results compared with it.
  const HWND noControl = Screen->ActiveCustomForm() ? Screen->ActiveCustomForm()->Handle() : GetForegroundWindow();
  const struct {
    const char* What;
    TComponent* Owner;
    HWND Want;
  } cases[] = {
      {"a control on a form: the form", button, form.Handle()},
      {"the form itself", &form, form.Handle()},
      {"a windowed control without a form or window: as no control", &loose, noControl},
      {"no control: the active form, else the foreground window", &plain, noControl},
      {"no owner at all", nullptr, noControl},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Want, XcFolderDialogOwner(c.Owner)) << c.What;

  // Run from the form: owned by it, and centred on it.
  form.Show();
  // Opened from the button, not the form, so the owner seen by the timer shows that the search
  // went from the control up to its form.
  TXcBrowseForFolderDialog dialog(button);
  dialog.Position = TXcFolderPos::fpFormCenter;
  TDialogAnswer answer;
  EXPECT_FALSE(RunDialog(dialog, answer));
  ASSERT_TRUE(answer.Seen) << answer.Unseen();
  EXPECT_EQ(form.Handle(), answer.Owner);
  // Centred on the form, give or take the dialog's frame and caption.
  RECT f{};
  GetWindowRect(form.Handle(), &f);
  const RECT& d = answer.Bounds;
  // Both middles are in screen coordinates. If the form keeps the bounds set above, its middle is
  // 120 + 250 = 370 across and 90 + 200 = 290 down, and the dialog's may lie from 340 to 400 and
  // from 260 to 320.
  EXPECT_NEAR((f.left + f.right) / 2, (d.left + d.right) / 2, 30);
  EXPECT_NEAR((f.top + f.bottom) / 2, (d.top + d.bottom) / 2, 30);
}

// In the new style the title and the status text are joined by a carriage return, and an empty one
// adds no separator: "Modules" and "Pick one" give two lines, "Modules" alone gives one. In the
// old style the title stands alone, even when it is empty.
TEST(BrowseForFolderTest, TheStatusTextGoesAboveTheTreeInTheNewStyle) {
  const struct {
    TOptionsDir Options;
    const char* Title;
    const char* Status;
    const char* Want;
  } cases[] = {
      {odStatusAvailable | odNewDialogStyle, "", "Where are the Bible files?", "Where are the Bible files?"},
      {odStatusAvailable | odNewDialogStyle, "Modules", "Pick one", "Modules\rPick one"},
      {odNewDialogStyle, "Modules", "", "Modules"},
      {odStatusAvailable, "Modules", "Pick one", "Modules"}, // the old style has its status line
      {odStatusAvailable, "", "Pick one", ""},
  };
  for (const auto& c : cases) {
    TXcBrowseForFolderDialog dialog;
    dialog.Title = c.Title;
    dialog.StatusText = c.Status;
    // The options go in as an argument, apart from those the dialog holds, so the rows with the
    // old style need no SetOptions.
    EXPECT_EQ(c.Want, dialog.TextAboveTree(c.Options)) << c.Options << " " << c.Title << " " << c.Status;
  }
}

TEST(BrowseForFolderTest, EventsStatusLineAndHelpButton) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::string windowsPath = WideToAnsi(windows);
  TXcBrowseForFolderDialog dialog;
  dialog.SetOptions(odStatusAvailable); // the old style, with its status line
  dialog.SetDirectory(windowsPath);     // selected at the start
  // A help context other than zero brings the Help button; the second dialog below sets none and
  // has no button.
  dialog.HelpContext = 7;
  int initialized = 0;
  std::vector<std::string> changes, asked;
  dialog.OnInitialized = [&](TObject*) { ++initialized; };
  dialog.OnChange = [&](TObject*, const std::string& dir) { changes.push_back(dir); };
  dialog.OnAcceptChange = [&](TObject*, const std::string& dir, bool& accept) {
    asked.push_back(dir);
    // What OK shows is the shell's business (Wine's dialog keeps it enabled).
    accept = false;
  };
  TDialogAnswer answer;
  answer.Select = windows; // chosen again by the test, then OK
  // The result is not checked: the handler refuses each folder, and whether OK can then still be
  // pressed differs between shells.
  RunDialog(dialog, answer);
  ASSERT_TRUE(answer.Seen) << answer.Unseen() << "; set up " << initialized << " times, " << changes.size()
                           << " changes";
  EXPECT_EQ(1, initialized);
  ASSERT_FALSE(changes.empty());
  EXPECT_TRUE(SameText(windowsPath, changes.back())) << changes.back();
  // The lists are compared whole: each folder told to OnChange was also put to OnAcceptChange, the
  // same number of times and in the same order.
  EXPECT_EQ(changes, asked) << "asked before each change is told";
  EXPECT_TRUE(HasText(answer, L"&Help"));
  // The texts were collected before the timer made its choice, so this path is there because of
  // SetDirectory.
  EXPECT_TRUE(HasText(answer, windows)) << "the status line shows the selection";
  EXPECT_TRUE(SameText(windowsPath, dialog.Directory()));

  // A fixed status text replaces the path.
  TXcBrowseForFolderDialog fixed;
  fixed.SetOptions(odStatusAvailable);
  fixed.StatusText = "Modules go here";
  fixed.SetDirectory(windowsPath);
  // Leaves accept as it came in. The run below gives true, so a handler that does not decide does
  // not block the choice.
  fixed.OnAcceptChange = [&](TObject*, const std::string&, bool&) {};
  TDialogAnswer second;
  second.Select = windows;
  EXPECT_TRUE(RunDialog(fixed, second));
  EXPECT_TRUE(HasText(second, L"Modules go here"));
  EXPECT_FALSE(HasText(second, L"&Help"));
}

// The new style's dialog gets its final size only when it shows: it is
// placed then, and its Help button follows the bottom edge as it is resized.
TEST(BrowseForFolderTest, TheNewStyleDialogIsPlacedWhenShownAndKeepsItsHelpButtonDown) {
  TXcBrowseForFolderDialog dialog;
  ASSERT_TRUE(dialog.Options() & odNewDialogStyle);
  dialog.HelpContext = 3;
  dialog.Position = TXcFolderPos::fpScreenCenter;
  RECT clientBefore{}, clientAfter{}, helpBefore{}, helpAfter{};
  bool found = false;
  TDialogAnswer answer; // cancels once seen
  // Called after Bounds has been recorded, so the resizing done here does not disturb the check of
  // the dialog's place at the end.
  answer.OnSeen = [&](HWND d) {
    HWND help = nullptr;
    // Walks the direct children only, in their stacking order.
    for (HWND child = GetWindow(d, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t text[32] = {};
      GetWindowTextW(child, text, 32);
      if (std::wstring(text) == L"&Help") help = child;
    }
    // Leaves found false, which the ASSERT after the run reports; a failure is not raised inside
    // the timer callback.
    if (!help) return;
    found = true;
    auto helpRect = [&](RECT& r) {
      GetWindowRect(help, &r);
      // Turns screen into client coordinates, taking the rectangle as its two corner points. The
      // distance to the bottom edge can then be compared whatever the dialog's place on the
      // screen.
      MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
    };
    GetClientRect(d, &clientBefore);
    helpRect(helpBefore);
    RECT w{};
    GetWindowRect(d, &w);
    // The frame keeps its thickness, so 80 more outside are 80 more in the client area. WM_SIZE is
    // handled before this call returns, and the rectangles can be read right after it.
    SetWindowPos(d, nullptr, 0, 0, w.right - w.left + 60, w.bottom - w.top + 80, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(d, &clientAfter);
    helpRect(helpAfter);
  };
  RunDialog(dialog, answer);
  ASSERT_TRUE(answer.Seen) << answer.Unseen();
  ASSERT_TRUE(found) << "a Help button";
  EXPECT_EQ(80, clientAfter.bottom - clientBefore.bottom);
  // The distance from the button's top to the bottom edge stays the same. With a client height
  // going from 300 to 380, a button at 270 has to end up at 350.
  EXPECT_EQ(clientAfter.bottom - helpAfter.top, clientBefore.bottom - helpBefore.top);
  EXPECT_EQ(12, helpAfter.left);
  // The button is moved, not stretched, although the dialog also grew by 60 across.
  EXPECT_EQ(helpBefore.right - helpBefore.left, helpAfter.right - helpAfter.left);
  EXPECT_EQ(helpBefore.bottom - helpBefore.top, helpAfter.bottom - helpAfter.top);
  // Centred on the work area as it showed (frames aside).
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT& b = answer.Bounds;
  EXPECT_NEAR((work.left + work.right) / 2, (b.left + b.right) / 2, 12);
  EXPECT_NEAR((work.top + work.bottom) / 2, (b.top + b.bottom) / 2, 16);
}

// Makes one step of the run fail at a time and checks that the failure ends as a plain false, with
// no folder, and that both windows can be used again. A window left disabled would lock the user
// out of the application.
TEST(BrowseForFolderTest, TheApplicationsWindowsComeBackWhateverFails) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  TForm form(nullptr);
  form.SetBounds(100, 100, 300, 200);
  form.Show();
  // Another window of the application: the shell disables only its owner.
  TForm other(nullptr);
  other.SetBounds(450, 100, 200, 150);
  other.Show();
  const struct {
    const char* What;
    TXcBrowseStep Step;
    bool Shown; // whether the dialog got as far as showing
  } cases[] = {
      {"resolving the root", TXcBrowseStep::ResolveRoot, false},
      {"releasing the previous choice", TXcBrowseStep::ReleasePrevious, false},
      {"the shell's dialog", TXcBrowseStep::ShellDialog, false},
      // A handler's failure closes the dialog before anyone sees it.
      {"the set-up handler", TXcBrowseStep::Initialized, false},
      {"a selection handler", TXcBrowseStep::SelectionChanged, false},
      {"reading the choice", TXcBrowseStep::ReadChoice, true},
  };
  for (const auto& c : cases) {
    // Throws at the row's step alone; the steps before it run as usual, so each row reaches its
    // own point of failure.
    SetXcBrowseStepHook([&](TXcBrowseStep step) {
      if (step == c.Step) throw Exception("injected");
    });
    TXcBrowseForFolderDialog dialog(&form);
    TDialogAnswer answer;
    answer.Select = windows;
    answer.Watch = other.Handle();
    // Starts as true: if RunDialog threw, the variable would keep this value and the check below
    // would fail too.
    bool picked = true;
    EXPECT_NO_THROW(picked = RunDialog(dialog, answer)) << c.What;
    // The hook is not part of a dialog, and its lambda refers to this turn's row. It has to be
    // gone before the turn ends, or a later run would still call it.
    SetXcBrowseStepHook(nullptr);
    EXPECT_FALSE(picked) << c.What;
    EXPECT_EQ("", dialog.Directory()) << c.What;
    EXPECT_EQ(c.Shown, answer.Seen) << c.What;
    // An unseen dialog leaves WatchEnabled at true, so it is judged only in the row where the
    // dialog showed.
    if (answer.Seen) {
      EXPECT_FALSE(answer.WatchEnabled) << c.What << ": another window stayed usable under the dialog";
    }
    EXPECT_TRUE(IsWindowEnabled(form.Handle())) << c.What << ": the owner was left disabled";
    EXPECT_TRUE(IsWindowEnabled(other.Handle())) << c.What << ": another window was left disabled";
  }
  // And after a normal run.
  TXcBrowseForFolderDialog dialog(&form);
  TDialogAnswer answer;
  answer.Select = windows;
  answer.Watch = other.Handle();
  EXPECT_TRUE(RunDialog(dialog, answer));
  EXPECT_FALSE(answer.WatchEnabled);
  EXPECT_TRUE(IsWindowEnabled(form.Handle()));
  EXPECT_TRUE(IsWindowEnabled(other.Handle()));
  EXPECT_FALSE(dialog.DisplayName().empty());
}

TEST(BrowseForFolderTest, SpecialFoldersAndTheirFallbacks) {
  // The numbers against the shell's own names for them.
  const std::pair<TFromDirectory, int> numbers[] = {
      {fdRecycleBin, CSIDL_BITBUCKET},     {fdControlPanel, CSIDL_CONTROLS},  {fdMyComputer, CSIDL_DRIVES},
      {fdPersonal, CSIDL_PERSONAL},        {fdAppData, CSIDL_APPDATA},        {fdMyPictures, CSIDL_MYPICTURES},
      {fdProgramFiles, CSIDL_PROGRAM_FILES}, {fdWindows, CSIDL_WINDOWS},      {fdCommonVideo, CSIDL_COMMON_VIDEO},
      {fdComputersNearMe, CSIDL_COMPUTERSNEARME}, {fdCDBurnArea, CSIDL_CDBURN_AREA}, {fdProfiles, 62},
      {fdCommonOEMLinks, CSIDL_COMMON_OEM_LINKS}, {fdDesktopDirectory, CSIDL_DESKTOPDIRECTORY},
  };
  for (const auto& [value, csidl] : numbers) EXPECT_EQ(csidl, XcSpecialFolder(value).Csidl) << value;

  // Shell versions with the major number in the upper 16 bits and the minor in the lower, so that
  // plain comparison orders them: 4.71 is 262144 + 71 = 262215, below 5.0 at 327680.
  constexpr uint32_t v4 = 4u << 16, v471 = (4u << 16) | 71, v5 = 5u << 16, v6 = 6u << 16;
  // Value is the folder asked for and Want the one used on that shell, which is fdNoSpecialFolder
  // where nothing can stand in. fdMyVideo resolves to itself on 6.0 but to fdPersonal on 5.0.
  // PathFunction tells whether the folder has to be asked for by the other function.
  const struct {
    TFromDirectory Value;
    uint32_t Shell;
    bool NT;
    TFromDirectory Want;
    bool PathFunction;
  } cases[] = {
      {fdMyVideo, v6, true, fdMyVideo, false},
      {fdMyVideo, v5, true, fdPersonal, false},         // too new: its fallback
      {fdCommonMusic, v5, true, fdCommonDocuments, false},
      {fdMyPictures, v471, true, fdMyPictures, true},   // asked from SHFolder.dll instead
      {fdAppData, v4, true, fdAppData, true},
      {fdAppData, v471, true, fdAppData, false},
      {fdCommonPrograms, v6, false, fdNoSpecialFolder, false}, // NT only, no fallback
      {fdCommonPrograms, v4, true, fdCommonPrograms, false},
      {fdProgramFilesCommon, v6, false, fdProgramFilesCommon, true},
      {fdCDBurnArea, v5, true, fdNoSpecialFolder, false},
      {fdDesktop, 0, false, fdDesktop, false},
      {fdNoSpecialFolder, v6, true, fdNoSpecialFolder, false},
  };
  for (const auto& c : cases) {
    const TXcResolvedFolder r = XcResolveSpecialFolder(c.Value, c.Shell, c.NT);
    EXPECT_EQ(c.Want, r.Value) << c.Value << " on " << std::hex << c.Shell;
    EXPECT_EQ(c.PathFunction, r.UsePathFunction) << c.Value << " on " << std::hex << c.Shell;
  }
}

TEST(BrowseForFolderTest, RootAsSpecialFolderOrPath) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::string windowsPath = WideToAnsi(windows);
  TXcBrowseForFolderDialog dialog;
  EXPECT_EQ(fdNoSpecialFolder, dialog.RootDirectory());
  EXPECT_EQ("", dialog.RootDirectoryPath());
  // Choosing a special folder also fills in its path, which is why the path can outlive the choice
  // below.
  dialog.SetRootDirectory(fdWindows);
  EXPECT_TRUE(SameText(windowsPath, dialog.RootDirectoryPath())) << dialog.RootDirectoryPath();
  // Back to no special folder: its path stays as the root.
  dialog.SetRootDirectory(fdNoSpecialFolder);
  EXPECT_TRUE(SameText(windowsPath, dialog.RootDirectoryPath())) << dialog.RootDirectoryPath();
  dialog.SetRootDirectory(fdMyComputer);
  // The other direction: a path set by hand takes the place of the special folder, and the path is
  // kept exactly as given.
  dialog.SetRootDirectoryPath(windowsPath + "\\system32");
  EXPECT_EQ(fdNoSpecialFolder, dialog.RootDirectory());
  EXPECT_EQ(windowsPath + "\\system32", dialog.RootDirectoryPath());

  // Rooted at the Windows folder, a folder inside it is chosen.
  TXcBrowseForFolderDialog rooted;
  rooted.SetRootDirectory(fdWindows);
  TDialogAnswer answer;
  // The tree holds nothing above its root, so the folder to choose has to lie below the Windows
  // folder.
  answer.Select = std::wstring(windows) + L"\\system32";
  EXPECT_TRUE(RunDialog(rooted, answer));
  EXPECT_TRUE(SameText(windowsPath + "\\system32", rooted.Directory())) << rooted.Directory();
}

TEST(BrowseForFolderTest, TheFolderFilterAsksTheHandlers) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::string windowsPath = WideToAnsi(windows);
  // A full item list of the test's own, freed with ILFree at the end.
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(windows);
  ASSERT_NE(nullptr, item);
  IShellFolder* parent = nullptr;
  PCUITEMID_CHILD child = nullptr;
  // The parent folder comes back as a counted interface and must be released. The child is no copy
  // but points into item, so item has to stay until the last call that uses child.
  ASSERT_EQ(S_OK, SHBindToParent(item, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child));

  TXcBrowseForFolderDialog dialog;
  IFolderFilter* filter = dialog.AsFolderFilter();
  std::string seen;
  const struct {
    const char* What;
    int Answer; // 1 show, 0 hide, -1 throw, 2 no handler
    HRESULT Want;
  } cases[] = {
      {"shown", 1, S_OK}, {"hidden", 0, S_FALSE}, {"a failing handler", -1, E_UNEXPECTED}, {"no handler", 2, S_OK}};
  for (const auto& c : cases) {
    // Emptied for each row, so that a path left by the row before cannot pass for a call of this
    // row's handler.
    seen.clear();
    if (c.Answer == 2)
      dialog.OnShouldShow = nullptr;
    else
      dialog.OnShouldShow = [&](TObject*, const std::string& name, bool& show) {
        seen = name;
        if (c.Answer < 0) throw Exception("broken");
        show = c.Answer == 1;
      };
    // The handler gets a full path put together from parent and child. Its answer becomes S_OK or
    // S_FALSE, and an exception becomes E_UNEXPECTED instead of passing through the COM call.
    EXPECT_EQ(c.Want, filter->ShouldShow(parent, nullptr, child)) << c.What;
    if (c.Answer != 2) {
      EXPECT_TRUE(SameText(windowsPath, seen)) << c.What << ": " << seen;
    }
  }

  // The enumeration flags as kinds of items, and back.
  std::string folder;
  TXcBrowsableObjectClasses given = 0;
  dialog.OnGetEnumFlags = [&](TObject*, const std::string& name, TXcBrowsableObjectClasses& classes) {
    folder = name;
    given = classes;
    classes &= ~ocNonFolders;
    classes |= ocIncludeHidden;
  };
  // The last bit belongs to no kind of item the handler knows. It is not in the classes handed
  // over and is gone from the result: 0x10060 goes in, and 0xA0, folders and hidden items, comes
  // out.
  DWORD flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | 0x10000;
  EXPECT_EQ(S_OK, filter->GetEnumFlags(parent, item, nullptr, &flags));
  EXPECT_EQ(TXcBrowsableObjectClasses(ocFolders | ocNonFolders), given);
  EXPECT_TRUE(SameText(windowsPath, folder)) << folder;
  EXPECT_EQ(DWORD(SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN), flags);
  dialog.OnGetEnumFlags = [&](TObject*, const std::string&, TXcBrowsableObjectClasses&) { throw Exception("broken"); };
  EXPECT_EQ(E_UNEXPECTED, filter->GetEnumFlags(parent, item, nullptr, &flags));
  parent->Release();
  ILFree(item);
}

TEST(BrowseForFolderTest, OptionsAnOlderShellDoesNotKnowAreLeftOut) {
  const TOptionsDir system = odStatusAvailable | odNewDialogStyle | odNoNewButtonFolder;
  // Holds the hint and the edit box together, which SetOptions would not leave so.
  // XcEffectiveBrowseOptions goes by the shell's version alone, and the row for 10.0 gives the
  // whole set back.
  const TOptionsDir everything = odStatusAvailable | odNewDialogStyle | odNoNewButtonFolder | odUsageHint |
                                               odIncludeUrls | odShareable | odIncludeFiles | odEditBox | odValidate;
  const struct {
    TOptionsDir Options;
    uint32_t Shell;
    TOptionsDir Want;
  } cases[] = {
      {system, 6u << 16, system},
      {system, (5u << 16) | 50, odStatusAvailable | odNewDialogStyle}, // no new-folder switch below 6.0
      {everything, (5u << 16), odStatusAvailable | odNewDialogStyle | odIncludeUrls | odShareable | odIncludeFiles |
                                   odEditBox | odValidate},
      {everything, (4u << 16) | 71, odStatusAvailable | odIncludeFiles | odEditBox | odValidate},
      {everything, (4u << 16) | 70, odStatusAvailable},
      {everything, 10u << 16, everything},
  };
  // Going down the versions, 5.50 loses the new-folder switch and 5.0 the hint as well; 4.71 also
  // loses the new style, URLs and sharing; 4.70 keeps the status text alone.
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, XcEffectiveBrowseOptions(c.Options, c.Shell)) << std::hex << c.Options << " on " << c.Shell;
}

} // namespace
