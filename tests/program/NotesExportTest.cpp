// Notes written by real keys come out of the export as the reader wrote
// them: the note editor's verse link, put in with F3, is its text in a text
// file.
#include "tests/program/ProgramFixture.h"

namespace {

// The first child window, at any depth, showing this text; null for none.
HWND ChildWithText(HWND parent, const std::wstring& text) {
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
POINT LeftEnd(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return {r.left + 7, (r.top + r.bottom) / 2};
}

POINT Middle(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

HTREEITEM NextItem(HWND tree, HTREEITEM item, WPARAM how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

bool Expanded(HWND tree, HTREEITEM item) {
  return (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

} // namespace

// A verse note typed in the note editor with a verse link put in by F3 (the
// verse chosen in its dialog by keys), exported as plain text: the file
// reads "see John 2:1", as the page shows the note, not the link's markup.
TEST_F(ProgramNotes, ANoteWithAVerseLinkExportedAsTextReadsTheLinksText) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  const HWND editor = OpenNoteEditor(L"Notes on Genesis 1:1");
  ASSERT_TRUE(editor) << "the editor opened on " << testing::PrintToString(FLastCaption);
  const HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor));
  Type(L"see ");
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == L"see "; }))
      << testing::PrintToString(WindowText(memo));
  Key(VK_F3, false);
  HWND dialog = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (dialog = FindProcessWindow(FRun.Process.dwProcessId, "TFrmSelectVerse")) != nullptr; }, 10000))
      << ShownWindows(FRun.Process, "program-export-select-verse-missing");
  // The New Testament's tree: the one whose first book has 26 after it.
  HWND tree = nullptr;
  HTREEITEM matthew = nullptr;
  testsupport::WaitFor([&] {
    for (HWND candidate : FindChildWindows(dialog, WC_TREEVIEWA)) {
      const HTREEITEM first = NextItem(candidate, nullptr, TVGN_ROOT);
      HTREEITEM last = first;
      int books = first ? 1 : 0;
      while (last && (last = NextItem(candidate, last, TVGN_NEXT))) ++books;
      if (books == 27) tree = candidate, matthew = first;
    }
    return tree != nullptr && Painted(dialog);
  });
  ASSERT_TRUE(tree) << "no tree of the New Testament's 27 books";
  // Into the tree by a click on Matthew, then to John 2:1 by keys, each
  // once the tree shows what the one before did: a branch is left closed
  // before Down goes to the next one, Right opens a branch and goes in.
  RECT label{};
  {
    void* remote = VirtualAllocEx(FRun.Process.hProcess, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    ASSERT_TRUE(remote);
    WriteProcessMemory(FRun.Process.hProcess, remote, &matthew, sizeof matthew, nullptr);
    if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote)))
      ReadProcessMemory(FRun.Process.hProcess, remote, &label, sizeof label, nullptr);
    VirtualFreeEx(FRun.Process.hProcess, remote, 0, MEM_RELEASE);
  }
  POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  ClientToScreen(tree, &at);
  Click(at);
  ASSERT_TRUE(FocusIn(tree)) << "the click left the keys on " << WindowDescription(ThreadInput().hwndFocus);
  const auto caret = [&] { return NextItem(tree, nullptr, TVGN_CARET); };
  // One step to the sibling count-th after the caret's first sibling, or
  // into the caret's first child.
  const auto stepTo = [&](const std::function<HTREEITEM()>& target) {
    for (int presses = 0; presses < 40; ++presses) {
      const HTREEITEM now = caret(), wanted = target();
      if (now && now == wanted) return true;
      const HTREEITEM parentOfWanted = wanted ? NextItem(tree, wanted, TVGN_PARENT) : nullptr;
      WORD key = VK_DOWN;
      if (now && parentOfWanted == now) key = VK_RIGHT;
      else if (now && Expanded(tree, now)) key = VK_LEFT;
      Key(key, false);
      testsupport::WaitFor([&] { return caret() != now || Expanded(tree, now) != (key == VK_LEFT); }, 3000);
    }
    return caret() == target();
  };
  const auto sibling = [&](HTREEITEM first, int n) {
    for (int i = 0; i < n && first; ++i) first = NextItem(tree, first, TVGN_NEXT);
    return first;
  };
  const auto john = [&] { return sibling(matthew, 3); };
  const auto chapter2 = [&] { return sibling(NextItem(tree, john(), TVGN_CHILD), 1); };
  ASSERT_TRUE(stepTo(john)) << "John";
  ASSERT_TRUE(stepTo([&] { return NextItem(tree, john(), TVGN_CHILD); })) << "John 1";
  ASSERT_TRUE(stepTo(chapter2)) << "John 2";
  ASSERT_TRUE(stepTo([&] { return NextItem(tree, chapter2(), TVGN_CHILD); })) << "John 2:1";
  // Enter picks the verse; OK takes it.
  Key(VK_RETURN, false);
  const HWND ok = ChildWithText(dialog, L"&OK");
  ASSERT_TRUE(ok);
  ASSERT_TRUE(testsupport::WaitFor([&] { return IsWindowEnabled(ok) != FALSE; })) << "the verse was not picked";
  Click(Middle(ok));
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(dialog); })) << "the dialog stayed";
  const std::wstring linked = L"see <a href=v:26097>John 2:1</a>";
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == linked; }))
      << testing::PrintToString(WindowText(memo));
  ASSERT_TRUE(FocusEditorText(editor));
  ChordKey(VK_END, true, false);
  Type(L" & <more>");
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == linked + L" & <more>"; }))
      << testing::PrintToString(WindowText(memo));
  ASSERT_TRUE(SaveEditorWithF2(editor));

  // File > Export notes..., Verses', All, one line per verse, Export...
  ASSERT_TRUE(Foreground());
  AltKey('F');
  ASSERT_TRUE(MenusShown(1)) << "the File menu";
  Key('E', false);
  HWND exporter = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (exporter = FindProcessWindow(FRun.Process.dwProcessId, "TfrmExportNotes")) != nullptr; }, 10000))
      << ShownWindows(FRun.Process, "program-export-dialog-missing");
  ASSERT_TRUE(testsupport::WaitFor([&] { return Painted(exporter); }));
  for (const wchar_t* option : {L"Verses'", L"All", L"One file, one line per verse"}) {
    const HWND button = ChildWithText(exporter, option);
    ASSERT_TRUE(button) << WideToUtf8(option);
    for (int i = 0; i < 3 && SendMessageW(button, BM_GETCHECK, 0, 0) != BST_CHECKED; ++i) {
      Click(LeftEnd(button));
      testsupport::WaitFor([&] { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 3000);
    }
    ASSERT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_CHECKED) << WideToUtf8(option);
  }
  const HWND exportButton = ChildWithText(exporter, L"Export...");
  ASSERT_TRUE(exportButton);
  ASSERT_TRUE(testsupport::WaitFor([&] { return IsWindowEnabled(exportButton) != FALSE; }));
  Click(Middle(exportButton));
  // The system's save dialog: the file's whole path typed over the name
  // it proposes, Enter.
  HWND save = nullptr;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (save = WaitForDialog()) != nullptr && Painted(save); }, 20000))
      << ShownWindows(FRun.Process, "program-export-save-missing");
  const std::string file = FFolder.File("exported.txt");
  ASSERT_TRUE(testsupport::WaitFor([&] {
    const HWND focus = ThreadInput().hwndFocus;
    return focus && IsChild(save, focus);
  })) << "the save dialog has no focus";
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_END, false, true);
  Type(Utf8ToWide(file));
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(ThreadInput().hwndFocus) == Utf8ToWide(file); }))
      << "the name box holds " << testing::PrintToString(WindowText(ThreadInput().hwndFocus));
  Key(VK_RETURN, false);
  // The export says it is done.
  HWND done = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (done = WaitForDialog(save)) != nullptr && IsWindowVisible(done) && Painted(done); },
      20000))
      << ShownWindows(FRun.Process, "program-export-done-missing");
  PostMessageW(done, WM_COMMAND, IDOK, 0);
  testsupport::WaitFor([&] { return !IsWindow(done) || !IsWindowVisible(done); });
  EXPECT_EQ(testsupport::ReadFileBytes(file), "Genesis 1:1: see John 2:1 & <more>\r\n");
  PostMessageW(exporter, WM_CLOSE, 0, 0);
  testsupport::WaitFor([&] { return !IsWindowVisible(exporter); });
  EXPECT_EQ(Close(), 0u);
}
