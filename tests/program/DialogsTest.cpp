// The dialogs opened from the menus: the preferences.
#include "tests/program/ProgramFixture.h"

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

namespace {

// A visible button (or check or radio box) of a window by its caption.
HWND ButtonOf(HWND window, const std::wstring& caption) {
  for (HWND b : FindChildWindows(window, "Button"))
    if (WindowText(b) == caption) return b;
  return nullptr;
}

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace

// Select verse is made once and kept. Used from the note editor first (F3,
// Esc), it is then opened from Export notes' "From..." and "To...": a click
// on a book picks that book and a click on Cancel closes it, each time.
TEST_F(Program, SelectVerseOpenedFromExportNotesAfterTheNoteEditorTakesClicks) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
  const DWORD pid = FRun.Process.dwProcessId;
  const HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-select-verse-no-editor");
  ASSERT_TRUE(FocusEditorText(editor));
  Key(VK_F3, false);
  HWND chooser = nullptr;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (chooser = FindProcessWindow(pid, "TFrmSelectVerse")) != nullptr; }))
      << "F3 in the note editor opened no Select verse";
  ASSERT_TRUE(testsupport::WaitFor([&] { return ThreadInput().hwndActive == chooser; }));
  Key(VK_ESCAPE, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(chooser); }));
  ASSERT_TRUE(testsupport::WaitFor([&] { return ThreadInput().hwndActive == editor; }));
  Key(VK_ESCAPE, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(editor); })) << "the unchanged editor stays open";

  ASSERT_TRUE(Foreground());
  AltKey('F');
  ASSERT_TRUE(MenusShown(1)) << "the File menu";
  Key('E', false);
  HWND exporter = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (exporter = FindProcessWindow(pid, "TfrmExportNotes")) != nullptr && Painted(exporter); }))
      << "Export notes did not open";
  const HWND custom = ButtonOf(exporter, L"Custom range");
  ASSERT_TRUE(custom);
  Click(CentreOf(custom));
  for (const wchar_t* end : {L"From...", L"To..."}) {
    SCOPED_TRACE(WideToUtf8(end));
    const HWND button = ButtonOf(exporter, end);
    ASSERT_TRUE(button);
    ASSERT_TRUE(testsupport::WaitFor([&] { return IsWindowEnabled(button) && Painted(exporter); }));
    Click(CentreOf(button));
    ASSERT_TRUE(testsupport::WaitFor([&] { return IsWindowVisible(chooser) && Painted(chooser); }))
        << "Select verse did not open";
    EXPECT_TRUE(IsWindowEnabled(chooser)) << "Select verse takes no input";
    // The second book of the Old Testament's tree (the one on the left).
    HWND tree = nullptr;
    RECT treeRect{};
    for (HWND t : FindChildWindows(chooser, WC_TREEVIEWA)) {
      RECT r{};
      GetWindowRect(t, &r);
      if (!tree || r.left < treeRect.left) tree = t, treeRect = r;
    }
    ASSERT_TRUE(tree);
    const auto first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    const auto second = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(first)));
    ASSERT_TRUE(second);
    const int row = static_cast<int>(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
    POINT onBook{50, row + row / 2};
    ClientToScreen(tree, &onBook);
    Click(onBook);
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) == second; }))
        << "the click picked no book";
    const HWND cancel = ButtonOf(chooser, L"Cancel");
    ASSERT_TRUE(cancel);
    Click(CentreOf(cancel));
    const bool closed = testsupport::WaitFor([&] { return !IsWindowVisible(chooser); }, 3000);
    EXPECT_TRUE(closed) << "the click on Cancel left Select verse open; "
                        << ShownWindows(FRun.Process, "program-select-verse-from-export");
    if (!closed) {
      Key(VK_ESCAPE, false);
      ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(chooser); }));
    }
  }
  Click(CentreOf(ButtonOf(exporter, L"Cancel")));
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(exporter); }));
  EXPECT_EQ(Close(), 0u);
}
