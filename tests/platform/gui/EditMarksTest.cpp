#include <gtest/gtest.h>

#include <string>

#include "platform/gui/ScreenFonts.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/MarkBases.h"
#include "tests/GuiTesting.h"
#include "tests/MarkPlaces.h"

namespace {

class EditMarksTest : public TGuiTest {};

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
