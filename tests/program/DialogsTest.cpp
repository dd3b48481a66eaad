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

// Select verse opened from the note editor (F3) as a reader does: a click
// on a chapter's number picks the chapter (the number took no click while
// its picture did), the preview follows and OK stays grey until a verse is
// picked; a click on a verse's number enables OK and Enter puts the link
// in. Opened again, the dialog highlights nothing, shows no preview and
// keeps OK grey: what it shows is what is highlighted.
TEST_F(Program, SelectVersePicksAChapterClickedOnItsNumber) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ShowsVerses(1, 31));
  const HWND editor = OpenNoteEditor(L"Notes on Genesis 1:1");
  ASSERT_TRUE(editor) << "the editor opened on " << testing::PrintToString(FLastCaption);
  const HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor));
  const auto openDialog = [&](HWND& dialog) {
    Key(VK_F3, false);
    return testsupport::WaitFor(
        [&] {
          dialog = FindProcessWindow(FRun.Process.dwProcessId, "TFrmSelectVerse");
          return dialog && IsWindowVisible(dialog) && ThreadInput().hwndActive == dialog && Painted(dialog);
        },
        10000);
  };
  HWND dialog = nullptr;
  ASSERT_TRUE(openDialog(dialog)) << ShownWindows(FRun.Process, "program-select-verse-missing");
  // The New Testament's tree: the one of 27 books.
  HWND tree = nullptr;
  HTREEITEM matthew = nullptr;
  std::vector<HWND> trees;
  for (HWND candidate : FindChildWindows(dialog, WC_TREEVIEWA)) {
    trees.push_back(candidate);
    const HTREEITEM first = NextItem(candidate, nullptr, TVGN_ROOT);
    int books = first ? 1 : 0;
    for (HTREEITEM last = first; last && (last = NextItem(candidate, last, TVGN_NEXT));) ++books;
    if (books == 27) tree = candidate, matthew = first;
  }
  ASSERT_TRUE(tree) << "no tree of the New Testament's 27 books";
  const HWND preview = FindChildOfClass(dialog, "THtmlView");
  ASSERT_TRUE(preview);
  const HWND ok = ButtonOf(dialog, L"&OK");
  ASSERT_TRUE(ok);
  const auto sibling = [&](HTREEITEM first, int n) {
    for (int i = 0; i < n && first; ++i) first = NextItem(tree, first, TVGN_NEXT);
    return first;
  };
  const auto caret = [&] { return NextItem(tree, nullptr, TVGN_CARET); };
  RECT previewRect{};
  GetWindowRect(preview, &previewRect);
  const auto shownPreview = [&] {
    testsupport::WaitFor([&] { return Painted(preview); }, 2000);
    return ScreenPixels(previewRect);
  };
  // A click in the middle of the item's text: a book's name, a number.
  const auto clickOnText = [&](HTREEITEM item) -> ::testing::AssertionResult {
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RECT label{};
    testsupport::WaitFor([&] {
      label = TreeItemRect(FRun.Process.hProcess, tree, item);
      return label.right > label.left && Painted(tree);
    });
    if (label.right <= label.left) return ::testing::AssertionFailure() << "the item does not show";
    POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    ClientToScreen(tree, &at);
    Click(at);
    return ::testing::AssertionSuccess();
  };

  const HTREEITEM romans = sibling(matthew, 5);
  ASSERT_TRUE(clickOnText(romans));
  ASSERT_TRUE(testsupport::WaitFor([&] { return caret() == romans; })) << "the click on Romans did not pick it";
  // Right opens the book the keys are on.
  if (!Expanded(tree, romans)) Key(VK_RIGHT, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return Expanded(tree, romans); })) << "Romans did not open";
  const std::vector<uint32_t> romansShown = shownPreview();
  const HTREEITEM chapter8 = sibling(NextItem(tree, romans, TVGN_CHILD), 7);
  ASSERT_TRUE(chapter8);
  ASSERT_TRUE(clickOnText(chapter8));
  EXPECT_TRUE(testsupport::WaitFor([&] { return caret() == chapter8; }))
      << "the click on chapter 8's number picked nothing";
  EXPECT_TRUE(testsupport::WaitFor([&] { return shownPreview() != romansShown; })) << "the preview still shows Romans";
  EXPECT_FALSE(IsWindowEnabled(ok)) << "a chapter picked enables OK";
  if (!Expanded(tree, chapter8)) Key(VK_RIGHT, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return Expanded(tree, chapter8); })) << "chapter 8 did not open";
  const HTREEITEM verse1 = NextItem(tree, chapter8, TVGN_CHILD);
  ASSERT_TRUE(clickOnText(verse1));
  ASSERT_TRUE(testsupport::WaitFor([&] { return caret() == verse1 && IsWindowEnabled(ok); }))
      << "the click on verse 1's number did not pick it";
  Key(VK_RETURN, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(dialog); })) << "Enter left the dialog open";
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo).find(L">Romans 8:1</a>") != std::wstring::npos; }))
      << testing::PrintToString(WindowText(memo));

  // Opened again: nothing highlighted, nothing previewed, OK grey.
  ASSERT_TRUE(FocusEditorText(editor));
  ChordKey(VK_END, true, false);
  ASSERT_TRUE(openDialog(dialog));
  for (HWND t : trees) EXPECT_EQ(NextItem(t, nullptr, TVGN_CARET), nullptr) << "an item is highlighted";
  const std::vector<uint32_t> shown = shownPreview();
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [&](uint32_t p) { return p == shown.front(); }))
      << "the preview shows something while nothing is highlighted";
  EXPECT_FALSE(IsWindowEnabled(ok));
  SaveWindowPicture(dialog, "program-select-verse-opened-again");
  Key(VK_ESCAPE, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(dialog); }));
  ASSERT_TRUE(SaveEditorWithF2(editor));
  EXPECT_EQ(Close(), 0u);
}
