#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/gui/ListView.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/TreeView.h"
#include "platform/gui/Win.h"
#include "platform/rtl/MarkBases.h"
#include "tests/GuiTesting.h"
#include "tests/MarkPlaces.h"
#include "tests/platform/gui/DialogAnswering.h"

namespace {

class EditMarksTest : public TGuiTest {
protected:
  // A plain edit or a memo on the form, in a face with Hebrew points, with
  // the keys (the form in front).
  TCustomEdit* FocusedEdit(bool memo) {
    const std::string face = FaceWithGlyphs(L"\u05D1\u05B0\u05BC", false);
    TCustomEdit* edit = memo ? static_cast<TCustomEdit*>(new TMemo(Form)) : new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(8, 8, 300, memo ? 60 : 24);
    if (!face.empty()) edit->Font()->SetName(face);
    Form->Show();
    SetForegroundWindow(Form->Handle());
    edit->SetFocus();
    PumpMessages();
    return edit;
  }
};

// Keys from the keyboard, through the system's input: each of keys goes
// down in its turn and they come up in the reverse order; a character is
// typed as the keyboard types one it has no key for.
struct TKey {
  WORD Key = 0;
  wchar_t Char = 0;
};

void Type(const std::vector<TKey>& keys) {
  std::vector<INPUT> in;
  auto add = [&in](const TKey& k, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k.Key;
    i.ki.wScan = k.Char;
    i.ki.dwFlags = (k.Char ? KEYEVENTF_UNICODE : 0) | (up ? KEYEVENTF_KEYUP : 0);
    in.push_back(i);
  };
  for (const TKey& k : keys) add(k, false);
  for (size_t i = keys.size(); i-- > 0;) add(keys[i], true);
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
  PumpMessages();
}

} // namespace

// The rule on its own: which marks have a base, how a change that would
// leave one without is done instead, and how held-back marks come back.
TEST(MarkBases, AMarkHasABaseOnlyOnALetterOfItsScriptOrAnyLetterForTheMarksOfEveryScript) {
  for (const markplaces::TScriptMarks& s : markplaces::Scripts)
    for (const markplaces::TPlace& place : markplaces::Places) {
      const std::wstring text = markplaces::BeforeText(s, place) + s.Marks + markplaces::Rest(s);
      const size_t at = markplaces::BeforeText(s, place).size();
      EXPECT_EQ(!markplaces::HasBase(s, markplaces::BeforeText(s, place)), MarkWithoutBase(text, at))
          << s.Name << " " << place.Name;
      // Every mark of the table is a mark; no letter is.
      for (const wchar_t* m = s.Marks; *m; ++m) EXPECT_TRUE(NonspacingMark(*m)) << s.Name;
      EXPECT_FALSE(NonspacingMark(s.Word[0])) << s.Name;
      EXPECT_FALSE(MarkWithoutBase(text, at + std::wcslen(s.Marks))) << s.Name << " " << place.Name;
    }
  EXPECT_TRUE(NonspacingMark(0x034F));
  EXPECT_TRUE(NonspacingMark(0x20DD)); // an enclosing mark
  EXPECT_FALSE(NonspacingMark(0x25CC));
  EXPECT_FALSE(NonspacingMark(0x200D));
}

TEST(MarkBases, AChangeTakesTheMarksWithTheirLetterOrPutsItsTextAfterThem) {
  const std::wstring text = L"ab \u05D1\u05B0\u05BC\u05E8";
  struct Case {
    const char* name;
    TTextChange asked;
    bool done;
    TTextChange made;
  } cases[] = {
      {"the letter deleted", {3, 4, L""}, true, {3, 6, L""}},
      {"the letter replaced by a letter", {3, 4, L"\u05D2"}, true, {3, 4, L"\u05D2"}},
      {"the letter replaced by a Latin one", {3, 4, L"x"}, true, {3, 6, L"x"}},
      {"one point deleted", {4, 5, L""}, true, {4, 5, L""}},
      {"typed between the letter and its points", {4, 4, L"x"}, true, {4, 6, L"\u05B0\u05BCx"}},
      {"a line broken there", {5, 5, L"\r\n"}, true, {5, 6, L"\u05BC\r\n"}},
      {"a point typed after a space", {3, 3, L"\u05B0"}, false, {}},
      {"a point pasted first", {0, 0, L"\u05B0\u05D1"}, false, {}},
      {"a point on the letter", {6, 6, L"\u05B7"}, true, {6, 6, L"\u05B7"}},
  };
  for (const Case& c : cases) {
    TTextChange change = c.asked;
    EXPECT_EQ(c.done, MendChange(text, change)) << c.name;
    if (!c.done) continue;
    EXPECT_EQ(c.made.Start, change.Start) << c.name;
    EXPECT_EQ(c.made.End, change.End) << c.name;
    EXPECT_EQ(WideToUtf8(c.made.Inserted), WideToUtf8(change.Inserted)) << c.name;
  }
}

// The scans over a whole text judge each mark as the mark alone is judged,
// in one pass however long a run of marks is: texts drawn from letters,
// marks of several scripts, joiners, blanks and variation selectors.
TEST(MarkBases, ScansOfAWholeTextJudgeEveryMarkAsItIsJudgedAlone) {
  const wchar_t pool[] = {L'a', L'1', L' ', L'.', 0x05D1, 0x05B0, 0x05BC, 0x0628, 0x0651, 0x064E, 0x0301,
                          0x034F, 0x200D, 0x200C, 0xFE0F, 0x2764, 0x0915, 0x093F, 0x05B7, 0x00A0};
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 400; ++round) {
    std::wstring text;
    const size_t length = 1 + next() % 24;
    for (size_t k = 0; k < length; ++k) text += pool[next() % (sizeof pool / sizeof pool[0])];
    // The first mark with no base from every starting place, by the mark's own walk back.
    for (size_t from = 0; from <= text.size(); ++from) {
      size_t expected = std::wstring_view::npos;
      for (size_t k = from; k < text.size(); ++k)
        if (MarkWithoutBase(text, k)) {
          expected = k;
          break;
        }
      ASSERT_EQ(expected, FindMarkWithoutBase(text, from)) << WideToUtf8(text) << " from " << from;
    }
    // Marks dropped one by one, each judged on the text kept before it.
    std::wstring kept;
    std::vector<size_t> popped;
    for (size_t k = 0; k < text.size(); ++k) {
      kept += text[k];
      if (MarkWithoutBase(kept, kept.size() - 1)) {
        kept.pop_back();
        popped.push_back(k);
      }
    }
    std::vector<size_t> dropped;
    ASSERT_EQ(WideToUtf8(kept), WideToUtf8(WithoutMarksWithoutBase(text, &dropped))) << WideToUtf8(text);
    ASSERT_EQ(popped, dropped) << WideToUtf8(text);
  }
}

TEST(MarkBases, HeldBackMarksComeBackWhereTheReaderLeftTheTextAlone) {
  const std::wstring stored = L"\u05B0\u05D1 and a\u0651b";
  const std::wstring shown = WithoutMarksWithoutBase(stored);
  EXPECT_EQ(WideToUtf8(L"\u05D1 and ab"), WideToUtf8(shown));
  EXPECT_EQ(WideToUtf8(stored), WideToUtf8(Restored(stored, shown, shown)));
  // A word typed in the middle, a letter deleted at the end.
  EXPECT_EQ(WideToUtf8(L"\u05B0\u05D1 and so a\u0651b"), WideToUtf8(Restored(stored, shown, L"\u05D1 and so ab")));
  EXPECT_EQ(WideToUtf8(L"\u05B0\u05D1 and a\u0651"), WideToUtf8(Restored(stored, shown, L"\u05D1 and a")));
  // Text the window changed on its own is read as it stands.
  EXPECT_EQ("xyz", WideToUtf8(Restored(stored, L"xyz", L"xyz!").substr(0, 3)));
}

// Under Wine a plain edit or a memo whose text has a mark first in a run
// (letters after it) ends the program as it lays out its line. Every way
// in and out keeps the text free of such marks, and loses nothing the
// reader wrote.
TEST_F(EditMarksTest, NoWayInOrOutLeavesAMarkWithNoBaseAndNothingIsLost) {
  const std::string face = FaceWithGlyphs(L"\u05D1\u05B0\u05BC\u0628\u0651", false);
  ASSERT_FALSE(face.empty());
  for (bool memo : {false, true}) {
    TCustomEdit* edit = memo ? static_cast<TCustomEdit*>(new TMemo(Form)) : new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(8, memo ? 40 : 8, 300, memo ? 60 : 24);
    edit->Font()->SetName(face);
    edit->Font()->SetSize(14);
    Form->Show();
    markplaces::RunMarkCases(
        edit, [edit] { return edit->TextW(); }, [edit](const std::wstring& text) { edit->SetTextW(text); }, EM_UNDO);
  }
  // Text given before there is a window is the window's first text.
  auto* later = new TEdit(Form);
  later->Font()->SetName(face);
  later->SetTextW(L"\u05B0ab");
  later->SetParent(Form);
  later->HandleNeeded();
  PumpMessages();
  EXPECT_EQ(WideToUtf8(L"\u05B0ab"), WideToUtf8(later->TextW()));
}

// A read-only text is the reader's to read: no key changes it, not even
// one whose change would have to be mended to keep the points with their
// letter.
TEST_F(EditMarksTest, NoKeyChangesAReadOnlyText) {
  TInputLock lock;
  const std::wstring text = L"ab \u05D1\u05B0\u05BC\u05E8 cd"; // the letter at 3, its points at 4 and 5
  struct Case {
    const char* name;
    size_t start, end;
    std::vector<TKey> keys;
  } cases[] = {
      {"Ctrl+Backspace", 11, 11, {{VK_CONTROL}, {VK_BACK}}},
      {"Ctrl+Delete", 0, 0, {{VK_CONTROL}, {VK_DELETE}}},
      {"Backspace between the letter and its points", 4, 4, {{VK_BACK}}},
      {"Delete with the letter selected", 3, 4, {{VK_DELETE}}},
      {"a letter typed between the letter and its points", 4, 4, {{0, L'x'}}},
      {"a letter typed over the letter", 3, 4, {{0, L'x'}}},
  };
  for (bool memo : {false, true}) {
    TCustomEdit* edit = FocusedEdit(memo);
    edit->SetReadOnly(true);
    for (const Case& c : cases) {
      edit->SetTextW(text);
      markplaces::Select(edit, c.start, c.end);
      Type(c.keys);
      EXPECT_EQ(markplaces::Utf8(text), markplaces::Utf8(edit->TextW())) << c.name << (memo ? ", memo" : ", edit");
    }
    delete edit;
  }
}

// A character typed with AltGr (Ctrl and Alt held, as the keyboard gives
// the points of a Hebrew layout) is judged as any typed one: a point on
// its letter goes in, one after a Latin letter is refused. (The system's
// input turns a character sent with Alt held into another under Wine: the
// character comes through the queue as the keyboard's translation posts
// it, with the keys held.)
TEST_F(EditMarksTest, APointTypedWithAltGrIsJudgedAsAnyTypedCharacter) {
  TInputLock lock;
  struct Case {
    const char* name;
    const wchar_t* before;
    const wchar_t* after;
  } cases[] = {
      {"on its letter", L"\u05D1", L"\u05D1\u05B0"},
      {"after a Latin letter", L"ab", L"ab"},
      {"after a space", L"\u05D1 ", L"\u05D1 "},
  };
  for (bool memo : {false, true}) {
    TCustomEdit* edit = FocusedEdit(memo);
    for (const Case& c : cases) {
      edit->SetTextW(c.before);
      markplaces::Select(edit, INT_MAX, INT_MAX);
      BYTE keys[256] = {};
      GetKeyboardState(keys);
      for (BYTE held : {VK_CONTROL, VK_LCONTROL, VK_MENU, VK_RMENU}) keys[held] = 0x80;
      SetKeyboardState(keys);
      PostMessageW(edit->Handle(), WM_CHAR, 0x05B0, 1 | (KF_ALTDOWN << 16));
      PumpMessages();
      for (BYTE held : {VK_CONTROL, VK_LCONTROL, VK_MENU, VK_RMENU}) keys[held] = 0;
      SetKeyboardState(keys);
      EXPECT_EQ(markplaces::Utf8(c.after), markplaces::Utf8(edit->TextW())) << c.name << (memo ? ", memo" : ", edit");
    }
    delete edit;
  }
}

// Text the program puts in without a step to undo stays so when it had to
// be mended: the reader's Ctrl+Z does not take the program's change back.
TEST_F(EditMarksTest, AChangeMadeWithoutUndoIsNotUndoneWhenMended) {
  TInputLock lock;
  TCustomEdit* edit = FocusedEdit(true);
  edit->SetTextW(L"\u05D1\u05B0\u05BC\u05E8");
  SendMessageW(edit->Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
  // Between the letter and its points: it goes after them.
  markplaces::Select(edit, 1, 1);
  SendMessageW(edit->Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"x"));
  const std::wstring put = L"\u05D1\u05B0\u05BCx\u05E8";
  ASSERT_EQ(markplaces::Utf8(put), markplaces::Utf8(edit->TextW()));
  Type({{VK_CONTROL}, {'Z'}});
  EXPECT_EQ(markplaces::Utf8(put), markplaces::Utf8(edit->TextW()));
}

// A variation selector picks the form of the symbol or emoji before it:
// text that holds them is pasted and typed whole; one after a blank still
// has nothing to stand on.
TEST_F(EditMarksTest, VariationSelectorsAfterSymbolsAndEmojiGoIn) {
  TInputLock lock;
  const std::wstring text = L"I \u2764\uFE0F it \U0001F600\uFE0F 1\uFE0F\u20E3 \u8FBB\uFE00";
  for (bool memo : {false, true}) {
    TCustomEdit* edit = FocusedEdit(memo);
    markplaces::PutOnClipboard(text);
    Type({{VK_CONTROL}, {'V'}});
    EXPECT_EQ(markplaces::Utf8(text), markplaces::Utf8(edit->TextW())) << (memo ? "memo, " : "edit, ") << "pasted";
    edit->SetTextW(L"");
    for (wchar_t c : text) Type({{0, c}});
    EXPECT_EQ(markplaces::Utf8(text), markplaces::Utf8(edit->TextW())) << (memo ? "memo, " : "edit, ") << "typed";
    Type({{0, L' '}});
    Type({{0, L'\uFE0F'}});
    EXPECT_EQ(markplaces::Utf8(text + L" "), markplaces::Utf8(edit->TextW())) << (memo ? "memo, " : "edit, ") << "after a blank";
    delete edit;
  }
}

// Shift+Delete without a selection deletes the character before the caret,
// as the window does it: a letter before its points goes with them.
TEST_F(EditMarksTest, ShiftDeleteWithoutASelectionTakesTheLetterBeforeTheCaretWithItsPoints) {
  TInputLock lock;
  const std::wstring text = L"ab \u05D1\u05B0\u05BC\u05E8 cd"; // the letter at 3, its points at 4 and 5
  struct Case {
    const char* name;
    size_t caret;
    const wchar_t* after;
  } cases[] = {
      {"between the letter and its points", 4, L"ab \u05E8 cd"},
      {"after the points", 6, L"ab \u05D1\u05B0\u05E8 cd"},
      {"after a Latin letter", 2, L"a \u05D1\u05B0\u05BC\u05E8 cd"},
  };
  for (bool memo : {false, true}) {
    TCustomEdit* edit = FocusedEdit(memo);
    for (const Case& c : cases) {
      edit->SetTextW(text);
      markplaces::Select(edit, c.caret, c.caret);
      Type({{VK_SHIFT}, {VK_DELETE}});
      EXPECT_EQ(markplaces::Utf8(c.after), markplaces::Utf8(edit->TextW())) << c.name << (memo ? ", memo" : ", edit");
    }
    delete edit;
  }
}

// A combo box's edit part is the system's own window inside the box's: the
// same ways in and out keep its text sound, and the box reads and sets the
// reader's text whole. Picking an item whose text holds such a mark shows
// it without the mark and reads it back with it.
TEST_F(EditMarksTest, AComboBoxEditPartKeepsTheSameRuleAndTheBoxItsText) {
  const std::string face = FaceWithGlyphs(L"\u05D1\u05B0\u05BC\u0628\u0651", false);
  ASSERT_FALSE(face.empty());
  for (TComboBoxStyle style : {csDropDown, csSimple}) {
    auto* box = new TComboBox(Form);
    box->SetStyle(style);
    box->SetParent(Form);
    box->SetBounds(8, 8, 300, style == csSimple ? 120 : 24);
    box->Font()->SetName(face);
    box->Font()->SetSize(14);
    Form->Show();
    TCustomEdit* edit = box->EditPart();
    ASSERT_NE(nullptr, edit);
    markplaces::RunMarkCases(
        edit, [box] { return box->TextW(); }, [box](const std::wstring& text) { box->SetTextW(text); }, EM_UNDO);
    const std::wstring item = L"\u05B0\u05D1\u05B8";
    box->ItemsW()->AddObjectW(item);
    box->SetItemIndex(0);
    PumpMessages();
    EXPECT_EQ(markplaces::Utf8(item), markplaces::Utf8(box->TextW()));
    // What the window itself holds (its line, which the box does not read).
    wchar_t shown[16] = {16};
    const LRESULT n = SendMessageW(edit->Handle(), EM_GETLINE, 0, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(markplaces::Utf8(L"\u05D1\u05B8"), markplaces::Utf8(std::wstring(shown, static_cast<size_t>(n))));
    // The box keeps its text across a new window.
    box->SetStyle(style == csSimple ? csDropDown : csSimple);
    EXPECT_EQ(markplaces::Utf8(item), markplaces::Utf8(box->TextW()));
    ASSERT_NE(nullptr, box->EditPart());
    delete box;
  }
}

// A window made again (a property that needs a new one) or made only after
// the text was given never holds a mark with no base, and the text comes
// back whole from it.
TEST_F(EditMarksTest, ANewWindowHoldsBackTheMarksAndGivesThemBack) {
  const std::string face = FaceWithGlyphs(L"\u05D1\u05B0\u05BC\u0628\u0651", false);
  ASSERT_FALSE(face.empty());
  const std::wstring stored = L"\u05B0\u05D1\u05B8 and a\u0651b";
  for (bool memo : {false, true})
    for (bool later : {false, true}) {
      TCustomEdit* edit = memo ? static_cast<TCustomEdit*>(new TMemo(Form)) : new TEdit(Form);
      edit->Font()->SetName(face);
      if (later) edit->SetTextW(stored);
      edit->SetParent(Form);
      edit->SetBounds(8, 8, 300, memo ? 60 : 24);
      Form->Show();
      if (!later) {
        edit->SetTextW(stored);
        edit->RecreateWnd();
      }
      edit->HandleNeeded();
      PumpMessages();
      const std::string where = std::string(memo ? "memo" : "edit") + (later ? ", made later" : ", made again");
      EXPECT_EQ(markplaces::Utf8(stored), markplaces::Utf8(edit->TextW())) << where;
      wchar_t shown[64] = {64};
      const LRESULT n = SendMessageW(edit->Handle(), EM_GETLINE, 0, reinterpret_cast<LPARAM>(shown));
      EXPECT_EQ(markplaces::Utf8(L"\u05D1\u05B8 and ab"), markplaces::Utf8(std::wstring(shown, static_cast<size_t>(n)))) << where;
      SendMessageW(edit->Handle(), EM_SETSEL, 1000, 1000);
      SendMessageW(edit->Handle(), WM_CHAR, L'!', 1);
      EXPECT_EQ(markplaces::Utf8(stored + L"!"), markplaces::Utf8(edit->TextW())) << where << ", then typed at the end";
      delete edit;
    }
}

// A text set whole with marks held back is read whole by what its change
// sets off, and a text set there in its place (a box that keeps only what
// it allows) is the text that reads back.
TEST_F(EditMarksTest, WhatAChangeSetsInPlaceOfATextSetWholeIsTheTextThatReadsBack) {
  const std::wstring stored = L"\u05B0ab";
  for (bool memo : {false, true}) {
    TCustomEdit* edit = memo ? static_cast<TCustomEdit*>(new TMemo(Form)) : new TEdit(Form);
    edit->SetParent(Form);
    edit->HandleNeeded();
    std::vector<std::string> seen;
    edit->OnChange = [&seen, edit](TObject*) {
      seen.push_back(markplaces::Utf8(edit->TextW()));
      if (edit->TextW() != L"kept") edit->SetTextW(L"kept");
    };
    edit->SetTextW(stored);
    const char* where = memo ? "memo" : "edit";
    ASSERT_FALSE(seen.empty()) << where;
    EXPECT_EQ(markplaces::Utf8(stored), seen[0]) << where << ": what the change read";
    EXPECT_EQ("kept", markplaces::Utf8(edit->TextW())) << where;
    delete edit;
  }
}

namespace {

// A window's text as the program reads it, through the window.
std::wstring ShownText(HWND wnd) {
  const int length = GetWindowTextLengthW(wnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(wnd, text.data(), length + 1)));
  return text;
}

// The edit windows inside a window, in the order they stand.
std::vector<HWND> EditsIn(HWND parent) {
  std::vector<HWND> edits;
  EnumChildWindows(
      parent,
      [](HWND wnd, LPARAM list) {
        wchar_t name[8] = {};
        if (GetClassNameW(wnd, name, 8) == 4 && _wcsicmp(name, L"Edit") == 0)
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&edits));
  return edits;
}

// The system's font dialog, which the layer has no class for.
bool ChooseSystemFont(HWND owner) {
  using TChooseFont = BOOL(WINAPI*)(CHOOSEFONTW*);
  const auto choose = reinterpret_cast<TChooseFont>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"comdlg32.dll"), "ChooseFontW")));
  LOGFONTW font{};
  wcscpy(font.lfFaceName, L"Tahoma");
  font.lfHeight = -13;
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &font;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  return choose && choose(&cf);
}

// Every kind of edit window the program can open, whoever makes it: made
// on the form or through the system dialog that holds it; walk runs the
// table through one, and takes a paste of a mark first in the others of
// the same dialog.
struct TEditKind {
  const char* Name;
  std::function<void(TForm* form, const std::function<void(HWND)>& walk, const std::function<void(HWND)>& paste)> Open;
  markplaces::TKept Kept; // null: the box keeps what it is given
};

// The first edit window of a system dialog gets the table, the others the
// paste; the dialog is then cancelled.
std::function<void(HWND)> WalkDialog(const std::function<void(HWND)>& walk, const std::function<void(HWND)>& paste,
                                     size_t boxes) {
  return [=](HWND dialog) {
    const std::vector<HWND> edits = EditsIn(dialog);
    EXPECT_EQ(boxes, edits.size()) << "edit windows of the dialog";
    for (size_t i = 0; i < edits.size(); ++i) (i == 0 ? walk : paste)(edits[i]);
    dialoganswering::Press(dialog, IDCANCEL);
  };
}

const TEditKind EditKinds[] = {
    {"Edit",
     [](TForm* form, const auto& walk, const auto&) {
       auto* edit = new TEdit(form);
       edit->SetParent(form);
       walk(edit->Handle());
       delete edit;
     },
     nullptr},
    {"Memo",
     [](TForm* form, const auto& walk, const auto&) {
       auto* memo = new TMemo(form);
       memo->SetParent(form);
       memo->SetBounds(8, 8, 300, 60);
       walk(memo->Handle());
       delete memo;
     },
     nullptr},
    {"ComboBox",
     [](TForm* form, const auto& walk, const auto&) {
       auto* box = new TComboBox(form);
       box->SetParent(form);
       COMBOBOXINFO info{sizeof info};
       GetComboBoxInfo(box->Handle(), &info);
       walk(info.hwndItem);
       delete box;
     },
     nullptr},
    {"TreeLabel",
     [](TForm* form, const auto& walk, const auto&) {
       auto* tree = new TTreeView(form);
       tree->SetParent(form);
       tree->SetBounds(8, 8, 300, 200);
       TTreeNode* node = tree->Items()->Add(nullptr, "node");
       tree->SetFocus();
       ASSERT_TRUE(node->EditText());
       walk(reinterpret_cast<HWND>(SendMessageW(tree->Handle(), TVM_GETEDITCONTROL, 0, 0)));
       delete tree;
     },
     nullptr},
    {"ListLabel",
     [](TForm* form, const auto& walk, const auto&) {
       auto* list = new TListView(form);
       list->SetParent(form);
       list->SetBounds(8, 8, 300, 200);
       list->SetViewStyle(vsList);
       list->Items()->Add()->SetCaption("item");
       list->SetFocus();
       ASSERT_TRUE(list->Items()->Item(0)->EditCaption());
       walk(reinterpret_cast<HWND>(SendMessageW(list->Handle(), LVM_GETEDITCONTROL, 0, 0)));
       delete list;
     },
     nullptr},
    {"FileName",
     [](TForm* form, const auto& walk, const auto& paste) {
       TSaveDialog save(form);
       dialoganswering::Answering<bool>(L"#32770", WalkDialog(walk, paste, 1), [&] { return save.Execute(); });
     },
     nullptr},
    // Hue, saturation, luminosity, red, green and blue: the dialog keeps
    // only the digits of what a box is given.
    {"ColourNumber",
     [](TForm* form, const auto& walk, const auto& paste) {
       TColorDialog color(form);
       color.SetOptions(cdFullOpen);
       dialoganswering::Answering<bool>(L"#32770", WalkDialog(walk, paste, 6), [&] { return color.Execute(); });
     },
     [](const std::wstring& text) {
       std::wstring kept;
       for (wchar_t c : text)
         if (c >= L'0' && c <= L'9') kept += c;
       return kept;
     }},
    // The font's name, style and size.
    {"FontName",
     [](TForm* form, const auto& walk, const auto& paste) {
       dialoganswering::Answering<bool>(L"#32770", WalkDialog(walk, paste, 3),
                                        [&] { return ChooseSystemFont(form->Handle()); });
     },
     nullptr},
};

// A kind is named by its name in a failure's report.
void PrintTo(const TEditKind& kind, std::ostream* out) { *out << kind.Name; }

class EveryEditWindow : public TGuiTest, public testing::WithParamInterface<TEditKind> {};

} // namespace

// Under Wine a mark with no base ends the program in any edit window, not
// only in those the program makes itself: the table of cases runs through
// every kind the program can open - its own edit, memo and combo box, the
// label edits of a tree and a list, the file name box of the system's file
// dialog, the number boxes of its colour dialog and the boxes of its font
// dialog - each read and set as a window's text, the text expected
// reckoned from the case alone.
TEST_P(EveryEditWindow, KeepsTheRuleWhoeverMakesIt) {
  const TEditKind& kind = GetParam();
  const std::string face = FaceWithGlyphs(L"\u05D1\u05B0\u05BC\u0628\u0651", false);
  ASSERT_FALSE(face.empty());
  Form->Font()->SetName(face);
  Form->Font()->SetSize(14);
  Form->SetBounds(0, 0, 420, 300);
  Form->Show();
  int walked = 0;
  const auto walk = [&](HWND edit) {
    ASSERT_NE(nullptr, edit);
    markplaces::RunMarkCases(
        edit, [edit] { return ShownText(edit); }, [edit](const std::wstring& text) { SetWindowTextW(edit, text.c_str()); },
        EM_UNDO, kind.Kept);
    ++walked;
  };
  const auto paste = [](HWND edit) {
    const std::wstring before = ShownText(edit);
    markplaces::Select(edit, 0, 0);
    markplaces::PutOnClipboard(L"\u064B\u0633\u0644\u0627\u0645");
    markplaces::Press(edit, 'V', VK_CONTROL);
    EXPECT_EQ(markplaces::Utf8(before), markplaces::Utf8(ShownText(edit))) << "a mark first pasted";
  };
  kind.Open(Form, walk, paste);
  EXPECT_EQ(1, walked);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryEditWindow, testing::ValuesIn(EditKinds),
                         [](const testing::TestParamInfo<TEditKind>& info) { return std::string(info.param.Name); });

// An edit window the layer does not make is kept from its first message,
// by a keeper of its own that ends with it; the layer's own edits keep the
// rule themselves and get none.
TEST_F(EditMarksTest, AnEditOfAnotherMakerIsKeptFromItsMakingAndItsKeeperEndsWithIt) {
  Form->Show();
  HWND made = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 8, 8, 200, 24, Form->Handle(), nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, made);
  ASSERT_NE(nullptr, TEditPart::Of(made));
  markplaces::PutOnClipboard(L"\u064B\u0633\u0644\u0627\u0645");
  SendMessageW(made, WM_PASTE, 0, 0);
  EXPECT_EQ("", markplaces::Utf8(ShownText(made))) << "a mark first is refused";
  TControlWatch keeper(TEditPart::Of(made));
  DestroyWindow(made);
  EXPECT_FALSE(keeper.Alive());

  auto* own = new TEdit(Form);
  own->SetParent(Form);
  EXPECT_EQ(nullptr, TEditPart::Of(own->Handle()));

  // A label edit ended by the focus leaving it, from inside one of its own
  // messages.
  auto* tree = new TTreeView(Form);
  tree->SetParent(Form);
  tree->SetBounds(8, 40, 200, 100);
  TTreeNode* node = tree->Items()->Add(nullptr, "node");
  tree->SetFocus();
  ASSERT_TRUE(node->EditText());
  HWND label = reinterpret_cast<HWND>(SendMessageW(tree->Handle(), TVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(nullptr, TEditPart::Of(label));
  TControlWatch labelKeeper(TEditPart::Of(label));
  own->SetFocus();
  PumpUntil([&] { return !tree->IsEditing(); }, 2000);
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_FALSE(labelKeeper.Alive());
}
