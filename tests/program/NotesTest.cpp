// Notes and footnotes: written in the note editor and the notes pane, kept after a restart and a
// kill, what is being written when the program closes, and notes exported.
#include "tests/program/ProgramFixture.h"

namespace {

// The middle of a window's close button on the screen, found by asking the
// window what lies under the points of its top right corner.
bool CloseButtonOf(HWND window, POINT& at) {
  RECT r{};
  GetWindowRect(window, &r);
  for (LONG y = r.top + 1; y < r.top + 48; y += 2)
    for (LONG x = r.right - 2; x > r.right - 160; x -= 2)
      if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
        // From the corner found, a few pixels into the button.
        at = {x - 5, y + 5};
        if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) != HTCLOSE) at = {x, y};
        return true;
      }
  return false;
}

// A word whose first letter carries points, and a text whose first
// character is a mark (an Arabic fathatan) with no letter before it.
const std::wstring PointedWord = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA";
const std::wstring MarkFirst = L"\u064B\u0633\u0644\u0627\u0645";

// The edit that has the keys, one the system made inside the program: a
// mark pasted first is refused (a letter typed after it shows the paste
// taken), and pointed Hebrew pasted over the text loses its first letter
// with its points (Home, Shift+Right, Delete); under Wine either ended the
// program there.
::testing::AssertionResult TakesTheMarkCasesByKeys(HWND edit, HANDLE process) {
  const auto lives = [process] {
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  };
  const std::wstring before = WindowText(edit);
  ChordKey(VK_HOME, false, false);
  PutTextOnClipboard(MarkFirst);
  ChordKey('V', true, false);
  ChordKey(VK_END, false, false);
  ChordKey('X', false, false);
  testsupport::WaitFor([&] { return !lives() || WindowText(edit) != before; });
  if (!lives()) return ::testing::AssertionFailure() << "the program ended on a mark pasted first";
  if (WindowText(edit) != before + L"x")
    return ::testing::AssertionFailure() << "after a mark pasted first and x typed the box holds \""
                                         << WideToUtf8(WindowText(edit)) << "\"";
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_END, false, true);
  PutTextOnClipboard(PointedWord);
  ChordKey('V', true, false);
  if (!testsupport::WaitFor([&] { return WindowText(edit) == PointedWord; }))
    return ::testing::AssertionFailure() << "the box holds \"" << WideToUtf8(WindowText(edit)) << "\", not the word pasted";
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_RIGHT, false, true);
  ChordKey(VK_DELETE, false, false);
  const std::wstring rest = PointedWord.substr(3);
  testsupport::WaitFor([&] { return !lives() || WindowText(edit) == rest; });
  if (!lives()) return ::testing::AssertionFailure() << "the program ended on the first letter deleted";
  if (WindowText(edit) != rest)
    return ::testing::AssertionFailure() << "with its first letter deleted the word is \"" << WideToUtf8(WindowText(edit))
                                         << "\"";
  return ::testing::AssertionSuccess();
}

// A clipboard that holds RTF and no plain text, as a program that copies
// rich text alone leaves it.
void PutRtfAloneOnClipboard(const std::string& rtf) {
  if (!OpenClipboardWaiting(nullptr)) return;
  EmptyClipboard();
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, rtf.size() + 1);
  std::memcpy(GlobalLock(data), rtf.c_str(), rtf.size() + 1);
  GlobalUnlock(data);
  if (!SetClipboardData(RegisterClipboardFormatW(L"Rich Text Format"), data)) {
    ADD_FAILURE() << "the clipboard did not take the RTF (error " << GetLastError() << ")";
    GlobalFree(data);
  }
  CloseClipboard();
}

} // namespace

// The categories' rename in place is the tree's own label edit, a window
// the system makes: with real clicks the categories roll out, a category is
// added and renamed, and the edit keeps the rule every edit keeps; Enter
// stores the name as shown and the program closes cleanly.
TEST_F(Program, ACategoryRenamedInPlaceRefusesAMarkFirstAndTakesALetterWithItsPoints) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Foreground());
  HWND rollOut = FindChildWindow(FRun.Main, "TXcRollOut");
  ASSERT_TRUE(rollOut) << ShownWindows(FRun.Process, "program-categories-missing");
  RECT r{};
  GetWindowRect(rollOut, &r);
  Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  HWND tree = nullptr, bar = nullptr;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    tree = FindChildWindow(rollOut, "SysTreeView32");
    bar = FindChildWindow(rollOut, "TCbxToolbar");
    return tree && bar;
  })) << ShownWindows(FRun.Process, "program-categories-rolled-in");
  // The toolbar's buttons stand one under another, 23 pixels each, from
  // its top (reload, add, ...); those that do not fit are behind its
  // chevron at the bottom.
  RECT b{};
  GetWindowRect(bar, &b);
  const LONG x = (b.left + b.right) / 2;
  Click({x, b.top + 23 + 11});
  HWND ask = nullptr;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (ask = FindProcessWindow(FRun.Process.dwProcessId, "TForm")) != nullptr; }))
      << ShownWindows(FRun.Process, "program-category-add-missing");
  ASSERT_TRUE(FocusIn(ask));
  Type(L"cat");
  Key(VK_RETURN, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 1; }))
      << ShownWindows(FRun.Process, "program-category-not-added");
  // A click on the one category selects it; the chevron's menu renames it
  // (its second entry).
  RECT t{};
  GetWindowRect(tree, &t);
  Click({t.left + 44, t.top + 9});
  ASSERT_TRUE(testsupport::WaitFor([&] { return SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) != 0; }));
  Click({x, b.bottom - 10});
  HWND more = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (more = FindProcessWindow(FRun.Process.dwProcessId, "TCbPopupWindow")) != nullptr && Painted(more); }))
      << ShownWindows(FRun.Process, "program-category-chevron");
  RECT m{};
  GetWindowRect(more, &m);
  Click({m.left + 13 + 23, (m.top + m.bottom) / 2});
  HWND edit = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (edit = reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0))) != nullptr; }))
      << ShownWindows(FRun.Process, "program-category-rename-missing");
  ASSERT_TRUE(FocusIn(edit));
  ASSERT_EQ("cat", WideToUtf8(WindowText(edit)));
  EXPECT_TRUE(TakesTheMarkCasesByKeys(edit, FRun.Process.hProcess));
  Key(VK_RETURN, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0) == 0; }));
  EXPECT_EQ(Close(), 0u);
}

// Export notes' Save As is the system's file dialog, in the program's
// process: its file name box keeps the rule too, and the program lives.
TEST_F(Program, TheExportNotesFileNameBoxRefusesAMarkFirstAndTakesALetterWithItsPoints) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Foreground());
  AltKey('F');
  ASSERT_TRUE(MenusShown(1)) << "the File menu";
  Key('E', false);
  HWND dialog = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (dialog = FindProcessWindow(FRun.Process.dwProcessId, "TfrmExportNotes")) != nullptr && Painted(dialog); }))
      << ShownWindows(FRun.Process, "program-export-missing");
  const auto button = [&](const wchar_t* caption) {
    for (HWND b : FindChildWindows(dialog, "Button"))
      if (WindowText(b) == caption) return b;
    return HWND{};
  };
  // Foot notes, all of them, one line per verse: then Export... is enabled.
  for (const wchar_t* option : {L"Foot notes", L"All", L"One file, one line per verse"}) {
    HWND b = button(option);
    ASSERT_TRUE(b) << WideToUtf8(option);
    RECT r{};
    GetWindowRect(b, &r);
    Click({r.left + 6, (r.top + r.bottom) / 2});
    ASSERT_TRUE(testsupport::WaitFor([&] { return SendMessageW(b, BM_GETCHECK, 0, 0) == BST_CHECKED; }))
        << WideToUtf8(option) << " was not chosen";
  }
  HWND exportButton = button(L"Export...");
  ASSERT_TRUE(exportButton);
  ASSERT_TRUE(testsupport::WaitFor([&] { return IsWindowEnabled(exportButton) != FALSE; }));
  RECT e{};
  GetWindowRect(exportButton, &e);
  Click({(e.left + e.right) / 2, (e.top + e.bottom) / 2});
  HWND save = WaitForDialog();
  ASSERT_TRUE(save) << ShownWindows(FRun.Process, "program-export-save-missing");
  HWND box = nullptr;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    box = ThreadInput().hwndFocus;
    char name[16] = {};
    return box && IsChild(save, box) && GetClassNameA(box, name, sizeof name) && std::string(name) == "Edit";
  })) << "the keys are in " << WindowDescription(box);
  EXPECT_TRUE(TakesTheMarkCasesByKeys(box, FRun.Process.hProcess));
  Key(VK_ESCAPE, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindow(save); })) << "Esc left the Save As box";
  Key(VK_ESCAPE, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(dialog); })) << "Esc left Export notes";
  EXPECT_EQ(Close(), 0u);
}

// F2 in the view writes the current verse's footnote in the note editor:
// Greek and accented Latin typed there and saved with F2 are there again
// after the program is closed and started again, and after its process is
// killed right after a save.
TEST_F(Program, AFootnoteTypedInTheNoteEditorIsKeptAfterARestartAndAfterAKill) {
  TInputLock input;
  const std::wstring greek = L"\x1F10\x03BD \x1F00\x03C1\x03C7\x1FC7 \x2014 cr\x00E9\x00E9, na\x00EFve";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  TypeSaveRestartAndKill([this] { return OpenFootnoteEditorWithF2(); }, L"Footnotes on Genesis 1:3", greek);
}

// A footnote written as text shows under its verse as typed, as the
// editor's preview and the notes page show a text note: "<b then c>" was
// read as a tag, and the page showed "if ad".
TEST_F(Program, AFootnoteWrittenAsTextShowsUnderItsVerseAsTyped) {
  TInputLock input;
  const std::wstring note = L"if a<b then c>d & 3 < 4";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  const HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-text-footnote-editor-missing");
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  Type(note);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(EditorMemo(editor)) == note; }))
      << "the editor holds " << testing::PrintToString(WindowText(EditorMemo(editor)));
  ASSERT_TRUE(SaveEditorWithF2(editor));
  // The page's own Select all and Copy give its text as shown, the
  // footnote under its verse included.
  std::wstring copied;
  EXPECT_TRUE(testsupport::WaitFor(
      [&] {
        Foreground();
        EmptyTheClipboard();
        Key('A', true);
        Key('C', true);
        testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); }, 1000);
        return copied.find(note) != std::wstring::npos;
      },
      20000))
      << "the page shows " << testing::PrintToString(copied.substr(0, 300));
  EXPECT_EQ(Close(), 0u);
}

// Pointed Hebrew pasted into the footnote editor, its first letter alone
// selected (Home, Shift+Right) and deleted: under Wine the system's shaping
// ended the program when the points were left first in the text. The
// points go with their letter; the program lives, and the footnote saved
// is the text the editor showed.
TEST_F(Program, PointedHebrewPastedIntoTheNoteEditorLosesItsFirstLetterWithItsPointsAndIsSavedAsShown) {
  TInputLock input;
  const std::wstring pasted = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA "
                              L"\u05D1\u05B8\u05BC\u05E8\u05B8\u05D0";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-hebrew-editor-missing");
  HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  PutTextOnClipboard(pasted);
  ChordKey('V', true, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == pasted; })) << "the editor holds \""
                                                                                << WideToUtf8(WindowText(memo)) << "\"";
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_RIGHT, false, true);
  ChordKey(VK_DELETE, false, false);
  const std::wstring left = pasted.substr(3);
  testsupport::WaitFor([&] { return WindowText(memo) == left; });
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(FRun.Process.hProcess, &code) && code == STILL_ACTIVE) << "the program ended";
  ASSERT_EQ(WideToUtf8(WindowText(memo)), WideToUtf8(left));
  ASSERT_TRUE(SaveEditorWithF2(editor));
  EXPECT_EQ(Close(), 0u);

  ASSERT_TRUE(Start());
  editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-hebrew-editor-missing-restart");
  EXPECT_EQ(WideToUtf8(WindowText(EditorMemo(editor))), WideToUtf8(left));
  EXPECT_EQ(Close(), 0u);
}

// Text pasted into a footnote goes in at the caret, in place of the
// selection, and the rest of the note stays (the system's rich edit holding
// plain text replaced the whole note by what was pasted), the caret after
// it (a letter typed next replaced it); Ctrl+Z takes the paste back alone.
TEST_F(Program, TextPastedIntoTheNoteEditorGoesInAtTheCaretAndTheRestStays) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-paste-editor-missing");
  HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  Type(L"abc def");
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == L"abc def"; }))
      << "the editor holds \"" << WideToUtf8(WindowText(memo)) << "\"";
  const std::wstring pasted = L"XY";
  PutTextOnClipboard(pasted);
  ChordKey(VK_HOME, false, false);
  for (int k = 0; k < 3; ++k) ChordKey(VK_RIGHT, false, false);
  ChordKey('V', true, false);
  testsupport::WaitFor([&] { return WindowText(memo) != L"abc def"; });
  EXPECT_EQ("abcXY def", WideToUtf8(WindowText(memo)));
  // Typed next, after the paste (it replaced what was pasted).
  Type(L"1");
  testsupport::WaitFor([&] { return WindowText(memo) != L"abcXY def"; });
  EXPECT_EQ("abcXY1 def", WideToUtf8(WindowText(memo)));
  ChordKey(VK_END, false, false);
  ChordKey(VK_LEFT, false, true);
  ChordKey(VK_INSERT, false, true);
  testsupport::WaitFor([&] { return WindowText(memo) != L"abcXY1 def"; });
  EXPECT_EQ("abcXY1 deXY", WideToUtf8(WindowText(memo)));
  ChordKey('Z', true, false);
  testsupport::WaitFor([&] { return WindowText(memo) != L"abcXY1 deXY"; });
  EXPECT_EQ("abcXY1 def", WideToUtf8(WindowText(memo)));
  ASSERT_TRUE(SaveEditorWithF2(editor));
  EXPECT_EQ(Close(), 0u);
}

// A clipboard of RTF alone pasted into a footnote goes in at the caret and
// the rest of the note stays (the system's paste put it in place of the
// whole note), as text; one whose text starts with a mark with no letter
// before it is refused and leaves the note as it was; the note saved is
// the one shown, after a restart.
TEST_F(Program, RtfAlonePastedIntoTheNoteEditorGoesInAtTheCaretAndAMarkFirstIsRefused) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-rtf-editor-missing");
  HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor)) << "the editor's text never had the focus; it is on "
                                       << WindowDescription(ThreadInput().hwndFocus);
  Type(L"my own words");
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == L"my own words"; }))
      << "the editor holds \"" << WideToUtf8(WindowText(memo)) << "\"";
  // "hello" in bold, after "my ".
  PutRtfAloneOnClipboard("{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 \\b hello\\b0 }");
  ChordKey(VK_HOME, false, false);
  for (int k = 0; k < 3; ++k) ChordKey(VK_RIGHT, false, false);
  ChordKey('V', true, false);
  testsupport::WaitFor([&] { return WindowText(memo) != L"my own words"; });
  EXPECT_EQ("my helloown words", WideToUtf8(WindowText(memo)));
  // At the end, with Shift+Insert.
  ChordKey(VK_END, false, false);
  ChordKey(VK_INSERT, false, true);
  testsupport::WaitFor([&] { return WindowText(memo) != L"my helloown words"; });
  EXPECT_EQ("my helloown wordshello", WideToUtf8(WindowText(memo)));
  // A fathatan first, with no letter before it: refused; "!" typed next
  // shows the paste is over and the program alive.
  const std::wstring before = WindowText(memo);
  PutRtfAloneOnClipboard("{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 \\u1611?\\u1587?\\u1604?\\u1575?\\u1605?}");
  ChordKey(VK_HOME, false, false);
  ChordKey('V', true, false);
  Type(L"!");
  testsupport::WaitFor([&] { return WindowText(memo) != before; });
  EXPECT_EQ(WideToUtf8(L"!" + before), WideToUtf8(WindowText(memo)));
  ASSERT_TRUE(SaveEditorWithF2(editor));
  EXPECT_EQ(Close(), 0u);

  // The next start is on the verse the last one left.
  ASSERT_TRUE(Start());
  editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-rtf-editor-missing-restart");
  EXPECT_EQ(WideToUtf8(L"!" + before), WideToUtf8(WindowText(EditorMemo(editor))));
  EXPECT_EQ(Close(), 0u);
}

// A verse note written in the notes pane by real input: a click on the
// pane's page, F2, Greek and accented Latin typed, F2 to save. The note is
// there after the program is closed and started again, and after its
// process is killed right after a save.
TEST_F(Program, AVerseNoteTypedInTheNotesPaneIsKeptAfterARestartAndAfterAKill) {
  TInputLock input;
  const std::wstring greek = L"\x1F10\x03BD \x1F00\x03C1\x03C7\x1FC7 \x1F26\x03BD \x1F41 \x03BB\x03CC\x03B3\x03BF\x03C2, caf\x00E9";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  // The pointer clicks into the notes page, F2 opens the editor on the verse's note.
  const auto openEditor = [&] { return OpenNoteEditor(L"Notes on Genesis 1:3"); };
  TypeSaveRestartAndKill(openEditor, L"Notes on Genesis 1:3", greek);
}

// ---- What is being written in the note editor when the program closes ----

// A note being written when the main window is closed is asked about as
// the editor's own Esc asks: Cancel keeps the program open with the text,
// No drops it, Yes stores it. The window is closed by its close button and
// by Alt+F4.
TEST_F(ProgramNotes, ClosingTheWindowWhileANoteIsWrittenAsksAboutIt) {
  TInputLock input;
  const std::wstring text = L"Unsaved thought \x1F10\x03BD \x1F00\x03C1\x03C7\x1FC7, caf\x00E9";
  const std::wstring caption = L"Notes on Genesis 1:3";
  struct Row {
    const char* way;
    bool closeButton; // else Alt+F4
    int answer;
    bool ends;
  };
  const Row rows[] = {
      {"close button, Cancel", true, IDCANCEL, false},
      {"Alt+F4, No", false, IDNO, true},
      {"close button, Yes", true, IDYES, true},
  };
  std::wstring stored; // what the program should hold for Genesis 1:3
  HWND editor = nullptr;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.way);
    if (!FRun.Process.hProcess) {
      ASSERT_TRUE(Start());
      if (stored.empty() && !editor) {
        // The first start: Genesis 1:3, kept as the place from then on.
        EXPECT_TRUE(ShowsVerses(1, 31));
        ASSERT_TRUE(Foreground());
        Key(VK_DOWN, true);
        Key(VK_DOWN, true);
      }
      editor = OpenNoteEditor(caption);
      ASSERT_TRUE(editor) << "the note editor opens on Genesis 1:3, seen " << testing::PrintToString(FLastCaption);
      const HWND memo = EditorMemo(editor);
      ASSERT_TRUE(memo);
      EXPECT_EQ(WindowText(memo), stored);
      ASSERT_TRUE(FocusEditorText(editor));
      SendMessageW(memo, EM_SETSEL, 0, -1);
      Type(text);
      ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == text; })) << testing::PrintToString(WindowText(memo));
    }
    if (row.closeButton) {
      POINT at{};
      ASSERT_TRUE(CloseButtonOf(FRun.Main, at)) << "the main window shows no close button";
      Click(at);
    } else {
      ASSERT_TRUE(Foreground());
      AltKey(VK_F4);
    }
    ASSERT_TRUE(AnswerTheQuestion(row.answer));
    if (row.ends) {
      EXPECT_EQ(WaitForEnd(), 0u) << "the program ends";
      Stop();
      if (row.answer == IDYES) stored = text;
    } else {
      // Still open a while later, the editor holding the text.
      EXPECT_NE(WaitForSingleObject(FRun.Process.hProcess, 1500), WAIT_OBJECT_0) << "the program ended";
      EXPECT_TRUE(IsWindowVisible(FRun.Main));
      EXPECT_TRUE(IsWindowVisible(editor));
      EXPECT_EQ(WindowText(EditorMemo(editor)), text);
    }
  }
  // Started again: Yes stored the note.
  ASSERT_TRUE(Start());
  editor = OpenNoteEditor(caption);
  ASSERT_TRUE(editor) << "seen " << testing::PrintToString(FLastCaption);
  EXPECT_EQ(WindowText(EditorMemo(editor)), text);
  // Not changed, it closes with the program without a question.
  EXPECT_EQ(Close(), 0u);
}

// The notes pane's "Verses" page shows the verse being read when its tab
// comes back, though the verse was looked up while "Subjects" was up; its
// edit command opens the editor on that verse.
TEST_F(ProgramNotes, TheVersesTabComingBackShowsTheVerseLookedUpMeanwhile) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  const std::vector<HWND> strips = FindChildWindows(FRun.Main, "SysTabControl32");
  HWND tabs = nullptr;
  for (HWND strip : strips)
    if (SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0) == 4) tabs = strip;
  ASSERT_TRUE(tabs) << "no tab strip of four tabs";
  // A click on the strip from its left, further each time, until the tab
  // asked for is selected.
  const auto chooseTab = [&](int tab) {
    RECT r{};
    GetWindowRect(tabs, &r);
    for (LONG x = r.left + 8; x < r.right; x += 12) {
      Click({x, (r.top + r.bottom) / 2});
      if (testsupport::WaitFor([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == tab; }, 500)) return true;
    }
    return false;
  };
  ASSERT_TRUE(chooseTab(1)) << "the Subjects tab";
  // The keys of the window reach it from the Bible page.
  const HWND bible = NotesPageOf(FRun.Main, true);
  ASSERT_TRUE(bible);
  RECT b{};
  GetWindowRect(bible, &b);
  Click({(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  ASSERT_TRUE(FocusIn(bible));
  ASSERT_TRUE(TypeIntoBoxOf(VK_F4, L"Isa 53:5"));
  Key(VK_RETURN, false);
  const int isaiah53v5 = FLines->Find(Words(L"But he was wounded for our transgressions"));
  ASSERT_GT(isaiah53v5, 0);
  ASSERT_TRUE(PageHolds(FLines->Verse(isaiah53v5)));
  ASSERT_TRUE(chooseTab(0)) << "the Verses tab";
  // The page names the verse.
  const HWND page = NotesPageOf(FRun.Main);
  ASSERT_TRUE(page);
  RECT r{};
  GetWindowRect(page, &r);
  Click({r.left + (r.right - r.left) * 2 / 3, r.bottom - 12});
  ASSERT_TRUE(FocusIn(page));
  std::wstring copied;
  EXPECT_TRUE(testsupport::WaitFor([&] {
    EmptyTheClipboard();
    Key('A', true);
    Key('C', true);
    testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); }, 1000);
    return copied.find(L"Isaiah 53:5") != std::wstring::npos;
  }, 10000)) << "the notes page holds " << testing::PrintToString(copied);
  // Its edit command (the page's "Add notes") opens the editor on the verse.
  const HWND editor = OpenNoteEditor(L"Notes on Isaiah 53:5");
  EXPECT_TRUE(editor) << "the editor opened on " << testing::PrintToString(FLastCaption);
  EXPECT_EQ(Close(), 0u);
}

// Every opening of the note editor, by F2 in the text (the footnote) and
// by F2 in the notes pane (the verse's note), puts the caret in the note's
// text after what it holds: what is typed first lands there without a
// click, and Esc closes the window at once. The first opening in a run
// is the one that kept the focus on the window itself.
TEST_F(ProgramNotes, TheNoteEditorTakesTheKeysTypedAtOnceAtEveryOpening) {
  TInputLock input;
  ASSERT_TRUE(StartOnGenesis());
  ASSERT_TRUE(Foreground());
  const DWORD pid = FRun.Process.dwProcessId;
  // In front and painted; where its focus is, is what the test looks at.
  // The foreground too: keys go to the foreground window's thread, and a
  // thread whose window lost the foreground may still name it active.
  const auto inFront = [&](HWND editor) {
    return testsupport::WaitFor([&] {
      const GUITHREADINFO info = ThreadInput();
      return IsWindowVisible(editor) && GetForegroundWindow() == editor && info.hwndActive == editor &&
             info.hwndFocus != nullptr && Painted(editor);
    }, 15000);
  };
  const auto f2InText = [&]() -> HWND {
    HWND editor = nullptr;
    for (int i = 0; i < 3 && !editor; ++i) {
      if (!Foreground()) break;
      Key(VK_F2, false);
      testsupport::WaitFor([&] { return (editor = FindProcessWindow(pid, "TfrmEditNotes")) != nullptr; });
    }
    return editor;
  };
  const auto typed = [&](HWND editor, const std::wstring& text, const std::wstring& expected) {
    Type(text);
    std::wstring shown;
    const bool arrived = testsupport::WaitFor([&] { return (shown = WindowText(EditorMemo(editor))) == expected; }, 3000);
    return arrived ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "the note holds " << testing::PrintToString(shown)
                                                   << "; the focus is on " << WindowDescription(ThreadInput().hwndFocus)
                                                   << "; active " << WindowDescription(ThreadInput().hwndActive)
                                                   << "; foreground " << WindowDescription(GetForegroundWindow())
                                                   << "; capture " << WindowDescription(ThreadInput().hwndCapture)
                                                   << "; menu " << (ThreadInput().flags & GUI_INMENUMODE)
                                                   << "; shown " << ShownWindows(FRun.Process, "program-editor-keys-lost");
  };
  const auto savedByF2 = [&](HWND editor) {
    ChordKey(VK_F2, false, false);
    return testsupport::WaitFor([&] { return !IsWindowVisible(editor); });
  };

  // The footnote, opened the first time: Esc closes it.
  HWND editor = f2InText();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-first-editor-missing");
  ASSERT_TRUE(inFront(editor)) << WindowDescription(ThreadInput().hwndActive);
  EXPECT_EQ(WindowText(editor).rfind(L"Footnotes on Genesis 1:1", 0), 0u) << WideToUtf8(WindowText(editor));
  Key(VK_ESCAPE, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(editor); }))
      << "Esc left the editor open; the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  if (IsWindowVisible(editor)) PostMessageW(editor, WM_CLOSE, 0, 0);
  // Opened again: the text typed is the note's, and F2 saves it.
  editor = f2InText();
  ASSERT_TRUE(editor && inFront(editor));
  EXPECT_TRUE(typed(editor, L"abc", L"abc"));
  ASSERT_TRUE(savedByF2(editor));
  // And again: the caret stands after the saved text.
  editor = f2InText();
  ASSERT_TRUE(editor && inFront(editor));
  EXPECT_TRUE(typed(editor, L"def", L"abcdef"));
  ASSERT_TRUE(savedByF2(editor));
  // The notes pane's F2: the verse's note.
  editor = OpenNoteEditor(L"Notes on Genesis 1:1");
  ASSERT_TRUE(editor) << "seen " << testing::PrintToString(FLastCaption);
  ASSERT_TRUE(inFront(editor)) << "active " << WindowDescription(ThreadInput().hwndActive) << "; foreground "
                               << WindowDescription(GetForegroundWindow()) << "; shown "
                               << ShownWindows(FRun.Process, "program-editor-not-in-front");
  EXPECT_TRUE(typed(editor, L"xyz", L"xyz"));
  ASSERT_TRUE(savedByF2(editor));
  EXPECT_EQ(Close(), 0u);
}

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
  const RECT label = TreeItemRect(FRun.Process.hProcess, tree, matthew);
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
  // Enter takes the verse the tree highlights.
  Key(VK_RETURN, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) << "the dialog stayed";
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
  const HWND exporter = OpenExportNotes({L"Verses'", L"All", L"One file, one line per verse"}, "program-export-dialog-missing");
  ASSERT_TRUE(exporter);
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

// A footnote in Greek exported as a web page, the one-line-per-verse prefix
// typed with placeholders: the page, read from the file, says it is written
// in UTF-8 (a browser guessing the system's code page showed its Greek
// garbled) and holds the Greek whole; the prefix's "%r" is the verse, and
// its "%t" and "%n", which it does not take, are written as typed (they
// were dropped, and broke each verse's line in two).
TEST_F(Program, NotesExportedAsAWebPageSayTheyAreUtf8AndThePrefixKeepsWhatItDoesNotTake) {
  TInputLock input;
  const std::wstring greek = L"\u1F10\u03BD \u1F00\u03C1\u03C7\u1FC7";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  HWND editor = OpenFootnoteEditorWithF2();
  ASSERT_TRUE(editor) << ShownWindows(FRun.Process, "program-export-editor-missing");
  const HWND memo = EditorMemo(editor);
  ASSERT_TRUE(memo);
  ASSERT_TRUE(FocusEditorText(editor));
  Type(greek);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == greek; }))
      << "the editor holds " << testing::PrintToString(WideToUtf8(WindowText(memo)));
  ASSERT_TRUE(SaveEditorWithF2(editor));

  // File > Export notes..., Foot notes, All, one line per verse.
  const HWND exporter = OpenExportNotes({L"Foot notes", L"All", L"One file, one line per verse"}, "program-export-page-dialog-missing");
  ASSERT_TRUE(exporter);
  // The prefix typed over the one it proposes.
  const HWND prefix = ChildWithText(exporter, L"%r: ");
  ASSERT_TRUE(prefix) << "no prefix box";
  ASSERT_TRUE(testsupport::WaitFor([&] { return IsWindowEnabled(prefix) != FALSE; }));
  Click(Middle(prefix));
  ASSERT_TRUE(FocusIn(prefix)) << "the click left the keys on " << WindowDescription(ThreadInput().hwndFocus);
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_END, false, true);
  const std::wstring typed = L"[%t|%n|%r]: ";
  Type(typed);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(prefix) == typed; }))
      << "the prefix box holds " << testing::PrintToString(WideToUtf8(WindowText(prefix)));
  const HWND exportButton = ChildWithText(exporter, L"Export...");
  ASSERT_TRUE(exportButton);
  ASSERT_TRUE(testsupport::WaitFor([&] { return IsWindowEnabled(exportButton) != FALSE; }));
  Click(Middle(exportButton));
  // The system's save dialog: the file's whole path typed over the name it
  // proposes, the web page chosen in the list of kinds (the one of two
  // entries), Enter.
  HWND save = nullptr;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (save = WaitForDialog()) != nullptr && Painted(save); }, 20000))
      << ShownWindows(FRun.Process, "program-export-page-save-missing");
  const std::string file = FFolder.File("exported.htm");
  ASSERT_TRUE(testsupport::WaitFor([&] {
    const HWND focus = ThreadInput().hwndFocus;
    return focus && IsChild(save, focus);
  })) << "the save dialog has no focus";
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_END, false, true);
  Type(Utf8ToWide(file));
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(ThreadInput().hwndFocus) == Utf8ToWide(file); }))
      << "the name box holds " << testing::PrintToString(WindowText(ThreadInput().hwndFocus));
  HWND kinds = nullptr;
  for (HWND box : FindChildWindows(save, "ComboBox"))
    if (SendMessageW(box, CB_GETCOUNT, 0, 0) == 2) kinds = box;
  ASSERT_TRUE(kinds) << ShownWindows(FRun.Process, "program-export-page-kinds-missing");
  Click(Middle(kinds));
  ASSERT_TRUE(testsupport::WaitFor([&] { return SendMessageW(kinds, CB_GETDROPPEDSTATE, 0, 0) != 0; }))
      << "the list of kinds did not open";
  ChordKey(VK_DOWN, false, false);
  Key(VK_RETURN, false);
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return SendMessageW(kinds, CB_GETDROPPEDSTATE, 0, 0) == 0 && SendMessageW(kinds, CB_GETCURSEL, 0, 0) == 1; }))
      << "the web page is not the kind chosen";
  Key(VK_RETURN, false);
  // The export says it is done.
  HWND done = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (done = WaitForDialog(save)) != nullptr && IsWindowVisible(done) && Painted(done); }, 20000))
      << ShownWindows(FRun.Process, "program-export-page-done-missing");
  PostMessageW(done, WM_COMMAND, IDOK, 0);
  testsupport::WaitFor([&] { return !IsWindow(done) || !IsWindowVisible(done); });
  const std::string page = testsupport::ReadFileBytes(file);
  // The charset is said before anything past ASCII.
  const size_t charset = page.find("<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">");
  EXPECT_NE(charset, std::string::npos) << page;
  EXPECT_LT(charset, page.find("<body>")) << page;
  EXPECT_NE(page.find("\r\n[%t|%n|Genesis 1:2]: " + WideToUtf8(greek) + "\r\n"), std::string::npos) << page;
  PostMessageW(exporter, WM_CLOSE, 0, 0);
  testsupport::WaitFor([&] { return !IsWindowVisible(exporter); });
  EXPECT_EQ(Close(), 0u);
}

// While "Save changes?" asks, the program's other windows wait for the
// answer: a second click on the main window's close button asks nothing
// more, and once the question is answered with Cancel the keys are back in
// the editor's text.
TEST_F(ProgramNotes, ASecondCloseWhileTheQuestionShowsAsksNothingMore) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  const HWND editor = OpenNoteEditor(L"Notes on Genesis 1:1");
  ASSERT_TRUE(editor) << "seen " << testing::PrintToString(FLastCaption);
  const HWND memo = EditorMemo(editor);
  ASSERT_TRUE(FocusEditorText(editor));
  Type(L"asked once");
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == L"asked once"; }));
  POINT close{};
  ASSERT_TRUE(CloseButtonOf(FRun.Main, close)) << "the main window shows no close button";
  Click(close);
  const HWND box = WaitForDialog();
  ASSERT_TRUE(box) << WhatTheProcessShows(FRun.Process.hProcess, FRun.Process.dwProcessId);
  EXPECT_FALSE(IsWindowEnabled(FRun.Main)) << "the main window takes input under the question";
  Click(close);
  // Nothing tells when a click that does nothing has been taken: a second
  // question, had the click asked one, would show well within this while.
  EXPECT_FALSE(testsupport::WaitFor(
      [&] { return FindProcessWindow(FRun.Process.dwProcessId, "#32770", box) != nullptr; }, 3000))
      << "a second question stacked over the first; "
      << ShownWindows(FRun.Process, "program-notes-second-question");
  ASSERT_TRUE(AnswerTheQuestion(IDCANCEL));
  EXPECT_TRUE(FocusIn(memo)) << "after the answer the keys are on " << WindowDescription(ThreadInput().hwndFocus);
  EXPECT_EQ(FindProcessWindow(FRun.Process.dwProcessId, "#32770"), nullptr)
      << ShownWindows(FRun.Process, "program-notes-question-after-cancel");
  // The windows the question held are given back in the program's own time.
  EXPECT_TRUE(testsupport::WaitFor([&] { return IsWindowEnabled(FRun.Main) != FALSE; }))
      << "the main window stays disabled after the answer";
  EXPECT_TRUE(IsWindowVisible(editor));
  Stop();
}

// With the notes file held by another program the store is read-only: F2
// in the note editor says the notes could not be saved and keeps them; the
// keys typed after the message is answered go into the editor at once, and
// Esc there asks about the unsaved text.
TEST_F(ProgramNotes, KeysTypedAfterTheReadOnlySaveMessageReachTheEditor) {
  TInputLock input;
  ASSERT_TRUE(Start()); // makes the notes file
  EXPECT_EQ(Close(), 0u);
  const HANDLE hold = CreateFileA(FFolder.File("user.edb").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  struct TRelease {
    HANDLE File;
    ~TRelease() { CloseHandle(File); }
  } release{hold};
  ASSERT_TRUE(Launch());
  // The start's read-only notice answered with OK, as the user does.
  const DWORD pid = FRun.Process.dwProcessId;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] {
        if (HWND box = FindProcessWindow(pid, "#32770")) PostMessageW(box, WM_COMMAND, IDOK, 0);
        FRun.Main = FindProcessWindow(pid, "TMainReaderForm");
        return FRun.Main != nullptr;
      },
      30000))
      << WhatTheProcessShows(FRun.Process.hProcess, pid);
  EXPECT_TRUE(ShowsVerses(1, 31));
  const HWND editor = OpenNoteEditor(L"Notes on Genesis 1:1");
  ASSERT_TRUE(editor) << "seen " << testing::PrintToString(FLastCaption);
  const HWND memo = EditorMemo(editor);
  ASSERT_TRUE(FocusEditorText(editor));
  Type(L"kept");
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == L"kept"; }));
  Key(VK_F2, false);
  const HWND box = WaitForDialog();
  ASSERT_TRUE(box) << WhatTheProcessShows(FRun.Process.hProcess, pid);
  EXPECT_NE(NotesQuestionText(box).find(L"could not be saved"), std::wstring::npos)
      << testing::PrintToString(NotesQuestionText(box));
  testsupport::WaitFor([box] { return Painted(box); }, 2000);
  for (int i = 0; i < 3 && IsWindow(box) && IsWindowVisible(box); ++i) {
    RECT r{};
    GetWindowRect(GetDlgItem(box, IDOK), &r);
    Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    testsupport::WaitFor([box] { return !IsWindow(box) || !IsWindowVisible(box); }, 3000);
  }
  ASSERT_FALSE(IsWindow(box) && IsWindowVisible(box)) << "the message stayed";
  ASSERT_TRUE(IsWindowVisible(editor)) << "the editor did not keep the text";
  // No click, no focus set by the test: the keys go where the program put them.
  Type(L" and typed");
  EXPECT_TRUE(testsupport::WaitFor([&] { return WindowText(memo) == L"kept and typed"; }))
      << "the editor holds " << testing::PrintToString(WindowText(memo)) << "; the keys are on "
      << WindowDescription(ThreadInput().hwndFocus);
  Key(VK_ESCAPE, false);
  HWND question = WaitForDialog();
  EXPECT_TRUE(question) << "Esc in the editor asked nothing";
  if (question) {
    EXPECT_NE(NotesQuestionText(question).find(L"Save changes?"), std::wstring::npos);
  }
  Stop();
}
