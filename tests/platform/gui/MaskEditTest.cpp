#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Clipboard.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MaskEdit.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/MarkPlaces.h"

namespace {

class MaskEditTest : public TGuiTest {
protected:
  TMaskEdit* MakeEdit(const std::string& mask) {
    auto* edit = new TMaskEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(8, 8, 200, 24);
    edit->SetEditMask(mask);
    return edit;
  }
  static void Type(TWinControl* edit, const std::wstring& text) {
    for (wchar_t c : text) PostMessageW(edit->Handle(), WM_CHAR, c, 1);
    PumpMessages();
  }
};

// A box that counts its checks and refuses a year before 1900.
class TYearEdit : public TMaskEdit {
public:
  explicit TYearEdit(TComponent* owner) : TMaskEdit(owner) {}
  int Checks = 0;
  void ValidateEdit() override {
    ++Checks;
    TMaskEdit::ValidateEdit();
    if (std::stoi(MaskedText()) < 1900) throw EDBEditError("Too early");
  }
};

} // namespace

TEST_F(MaskEditTest, TypedCharactersFillOnlyThePlacesThatTakeThem) {
  struct Case {
    const char* Mask;
    std::wstring Typed;
    std::string Shown;
    std::string Masked;
    bool Valid;
  } cases[] = {
      {"!99/99/0000;1;_", L"12252026", "12/25/2026", "12/25/2026", true},
      {"000-0000;0;_", L"55a51x234", "555-1234", "5551234", true},      // letters refused
      {"000-0000;0;_", L"55-", "55_-____", "55", false},                // a literal typed skips to its place
      {">LL<ll;1;*", L"abCD", "ABcd", "ABcd", true},                    // case by place
      {"0000;1;_", L"12", "12__", "12", false},                         // required places left blank
      {"99\\-aa;1;_", L"7-x", "7_-x_", "7-x", true},                    // optional places, an escaped literal
      {"#99;1;_", L"-12", "-12", "-12", true},
      {"LL_00;1;*", L"ab12", "ab 12", "ab 12", true},                 // _ stands for a space
      {"LL_00;0;*", L"ab 12", "ab 12", "ab12", true},                 // a typed space skips to it
  };
  for (const Case& c : cases) {
    TMaskEdit* edit = MakeEdit(c.Mask);
    Type(edit, c.Typed);
    EXPECT_EQ(edit->EditText(), c.Shown) << c.Mask;
    EXPECT_EQ(edit->MaskedText(), c.Masked) << c.Mask;
    int pos = -1;
    EXPECT_EQ(edit->Validate(edit->Text(), pos), c.Valid) << c.Mask;
    EXPECT_TRUE(edit->Modified()) << c.Mask;
    delete edit;
  }
}

TEST_F(MaskEditTest, EditingKeysBlankPlacesAndTheSelectionWorksAsInAnyEdit) {
  TMaskEdit* edit = MakeEdit("000-0000;1;_");
  Type(edit, L"5551234");
  EXPECT_EQ(edit->Text(), "555-1234");
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(edit);
  SaveTestArtifact(*image, "MaskEdit");
  // The selection of the plain edit: a part of the text, replaced by typing.
  edit->SetSelStart(4);
  edit->SetSelLength(2);
  EXPECT_EQ(edit->SelText(), "12");
  Type(edit, L"9");
  EXPECT_EQ(edit->Text(), "555-9_34");
  edit->SetSelStart(4);
  PostKey(edit, VK_DELETE);
  PumpMessages();
  EXPECT_EQ(edit->Text(), "555-__34");
  edit->SetSelStart(4); // backspace steps back over the literal
  Type(edit, L"\b");
  EXPECT_EQ(edit->Text(), "55_-__34");

  // A new mask takes the characters it can; no mask gives a plain edit.
  edit->SetEditMask("00 00 00;0;_");
  EXPECT_EQ(edit->Text(), "55 34 __");
  EXPECT_FALSE(edit->Modified());
  edit->SetEditMask("");
  EXPECT_EQ(edit->Text(), "5534");
  Type(edit, L"ab");
  EXPECT_EQ(edit->Text(), "ab5534");

  // A read-only box takes nothing.
  edit->SetEditMask("0000;1;_");
  edit->SetReadOnly(true);
  Type(edit, L"9");
  EXPECT_EQ(edit->MaskedText(), "5534");
}

TEST_F(MaskEditTest, PastedTextGoesThroughTheMask) {
  TMaskEdit* edit = MakeEdit("000-0000;0;_");
  Clipboard().SetTextW(L"tel. 555 12 34");
  edit->Perform(WM_PASTE);
  EXPECT_EQ(edit->Text(), "555-1234");
  delete edit;
  // However the paste is asked for.
  const struct {
    const char* Way;
    std::function<void(TMaskEdit*)> Paste;
  } ways[] = {
      {"WM_PASTE to the window", [](TMaskEdit* e) { SendMessageW(e->Handle(), WM_PASTE, 0, 0); }},
      {"Ctrl+V", [](TMaskEdit* e) { markplaces::Press(e, 'V', VK_CONTROL); }},
      {"Shift+Insert", [](TMaskEdit* e) { markplaces::Press(e, VK_INSERT, VK_SHIFT); }},
  };
  for (const auto& way : ways) {
    edit = MakeEdit("000-0000;0;_");
    Clipboard().SetTextW(L"tel. 555 12 34");
    way.Paste(edit);
    PumpMessages();
    EXPECT_EQ(edit->Text(), "555-1234") << way.Way;
    delete edit;
  }
}

TEST_F(MaskEditTest, LeavingTheBoxRunsTheValidationHook) {
  auto* edit = new TYearEdit(Form);
  edit->SetParent(Form);
  edit->SetEditMask("0000;1;_");
  Type(edit, L"18");
  EXPECT_THROW(edit->Perform(CM_EXIT), EDBEditError);
  EXPECT_EQ(edit->Checks, 1);
  EXPECT_EQ(edit->SelStart(), 2) << "the caret goes to the first place that does not fit";
  Type(edit, L"75");
  EXPECT_THROW(edit->Perform(CM_EXIT), EDBEditError) << "the hook's own check";
  edit->SetText("2001");
  edit->SetModified(true);
  EXPECT_NO_THROW(edit->Perform(CM_EXIT));
  EXPECT_EQ(edit->Checks, 3);
  // A box the user did not change is let go unchecked.
  edit->SetText("1");
  EXPECT_FALSE(edit->Modified());
  EXPECT_NO_THROW(edit->Perform(CM_EXIT));
  EXPECT_EQ(edit->Checks, 3);
}

TEST_F(MaskEditTest, InsertSwitchesBetweenOverwritingAndPushingTheFieldOn) {
  struct Step {
    bool ToggleFirst; // press Insert before typing
    int Caret;
    const wchar_t* Typed;
    const char* Shown;
  };
  const Step steps[] = {
      {false, 0, L"1234", "123-4__"},  // overwriting, the first field fills and the caret jumps the literal
      {true, 0, L"9", "912-4__"},      // inserting: the field moves on, its last character drops out
      {false, 5, L"8", "912-48_"},
      {false, 4, L"7", "912-748"},
      {true, 1, L"6", "962-748"},      // overwriting again
  };
  TMaskEdit* edit = MakeEdit("000-000;1;_");
  for (const Step& step : steps) {
    if (step.ToggleFirst) {
      PostMessageW(edit->Handle(), WM_KEYDOWN, VK_INSERT, 1);
      PumpMessages();
    }
    edit->SetSelStart(step.Caret);
    edit->SetSelLength(0);
    Type(edit, step.Typed);
    EXPECT_EQ(edit->EditText(), step.Shown) << step.Caret;
  }
}

TEST_F(MaskEditTest, DateAndTimeSeparatorsAreTheUsers) {
  auto separator = [](LCTYPE type) {
    wchar_t buffer[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 8);
    return static_cast<char>(buffer[0]);
  };
  TMaskEdit* edit = MakeEdit("00/00 00:00;1;_");
  Type(edit, L"12253045");
  std::string expected = std::string("12") + separator(LOCALE_SDATE) + "25 30" + separator(LOCALE_STIME) + "45";
  EXPECT_EQ(edit->EditText(), expected);
}

TEST_F(MaskEditTest, BangPutsTheBlanksOfAFieldInFront) {
  struct Case {
    const char* Mask;
    const char* Before; // the plain text the mask is laid on, or null to type
    std::wstring Typed;
    std::string Shown;
    std::string Masked;
  } cases[] = {
      {"!99-99-0000;1;_", nullptr, L"1-2-2026", "_1-_2-2026", "1-2-2026"}, // each field left by its separator
      {"99-99-0000;1;_", nullptr, L"1-2-2026", "1_-2_-2026", "1-2-2026"},
      {"!99-99-0000;1;_", nullptr, L"12-", "12-__-____", "12--"},           // a full field stays as it is
      {"!999;1;_", "12", L"", "_12", "12"},                                  // text laid on a new mask
      {"999;1;_", "12", L"", "12_", "12"},
      {"!99 99;0;*", "1", L"", "*1 **", "1"},
  };
  for (const Case& c : cases) {
    auto* edit = new TMaskEdit(Form);
    edit->SetParent(Form);
    if (c.Before) edit->SetText(c.Before);
    edit->SetEditMask(c.Mask);
    Type(edit, c.Typed);
    EXPECT_EQ(edit->EditText(), c.Shown) << c.Mask;
    EXPECT_EQ(edit->MaskedText(), c.Masked) << c.Mask;
    delete edit;
  }
}

TEST_F(MaskEditTest, ErasingInInsertModePullsTheFieldBack) {
  struct Step {
    bool Insert;
    int Caret, Length;
    wchar_t Key; // D: the Delete key, B: backspace
    const char* Shown;
    int CaretAfter;
  } steps[] = {
      {false, 1, 0, 'D', "1_3-456", 1}, // overwriting: the place goes blank
      {true, 1, 0, 'D', "13_-456", 1},  // inserting: the rest of the field closes up
      {true, 2, 0, 'B', "13_-456", 1},
      {true, 4, 0, 'B', "12_-456", 2},  // backspace steps over the literal first
      {true, 0, 0, 'B', "123-456", 0},  // nothing before the first place
      {true, 6, 0, 'D', "123-45_", 6},
      {true, 1, 4, 'D', "1__-56_", 1},  // a selection over two fields closes each one
      {false, 1, 4, 'D', "1__-_56", 1},
  };
  for (const Step& step : steps) {
    TMaskEdit* edit = MakeEdit("000-000;1;_");
    Type(edit, L"123456");
    ASSERT_EQ(edit->EditText(), "123-456");
    edit->SetInsertMode(step.Insert);
    edit->SetSelStart(step.Caret);
    edit->SetSelLength(step.Length);
    if (step.Key == 'D') PostKey(edit, VK_DELETE);
    else Type(edit, L"\b");
    PumpMessages();
    EXPECT_EQ(edit->EditText(), step.Shown) << step.Insert << " " << step.Caret << " " << char(step.Key);
    EXPECT_EQ(edit->SelStart(), step.CaretAfter) << step.Insert << " " << step.Caret << " " << char(step.Key);
    delete edit;
  }
  // The Insert key switches the mode the property shows.
  TMaskEdit* edit = MakeEdit("000;1;_");
  EXPECT_FALSE(edit->InsertMode());
  PostKey(edit, VK_INSERT);
  PumpMessages();
  EXPECT_TRUE(edit->InsertMode());
  PostKey(edit, VK_INSERT);
  PumpMessages();
  EXPECT_FALSE(edit->InsertMode());
}
