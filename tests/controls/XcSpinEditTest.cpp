// The spin edit: number text per type and format with the locale's
// separators, typing (the boxes of the preferences dialog as a table),
// leaving the box, stepping by keys, wheel and buttons, the automatic range
// checks, and its picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls/XcSpinEdit.h"
#include "controls/XcThemePainting.h"
#include "controls/XcUtils.h"
#include "platform/gui/Clipboard.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"

namespace {

using testsupport::CountPixels;

TEST(XcSpinEditFormatTest, FixedAndPatterns) {
  struct TCase {
    std::string Format; // empty: fixed with Decimals and Grouped
    int Decimals;
    bool Grouped;
    double Value;
    char Dec, Thou;
    std::string Want;
  } cases[] = {
      {"", 0, false, 1234567, '.', ',', "1234567"},
      {"", 0, true, 1234567, '.', ',', "1,234,567"},
      {"", 0, true, -1234567, ',', '.', "-1.234.567"},
      {"", 0, true, 123, ',', '.', "123"},
      {"", 2, false, 1234.5, '.', ',', "1234.50"},
      {"", 2, true, 1234.5, ',', ' ', "1 234,50"},
      {"", 2, false, -0.001, '.', ',', "0.00"}, // no sign on a shown zero
      {"", 3, false, 2.0005, '.', ',', "2.001"},
      {"", 0, false, 2.5, '.', ',', "2"},        // rounding of the text itself: to even
      {"", 4, false, 123456789012.5, '.', ',', "123456789012.500"}, // 15 significant digits
      {",0.##", 0, false, 1234.5, '.', ',', "1,234.5"},
      {",0.##", 0, false, 1234, ',', '.', "1.234"},
      {",0.##", 0, false, 0.004, '.', ',', "0"},
      {"0.00", 0, false, 3.14159, ',', '.', "3,14"},
      {"#,##0.000", 0, false, -9876543.21, '.', '\'', "-9'876'543.210"},
      {"0", 0, false, 0.5, '.', ',', "0"},
      {"0.#", 0, false, 7, '.', ',', "7"},
      {"00.0 kg", 0, false, 5.25, '.', ',', "05.2 kg"},
  };
  for (const auto& c : cases) {
    std::string got = c.Format.empty() ? XcFormatFixed(c.Value, c.Decimals, c.Grouped, c.Dec, c.Thou)
                                       : XcFormatFloat(c.Format, c.Value, c.Dec, c.Thou);
    EXPECT_EQ(c.Want, got) << c.Format << " " << c.Value;
  }
}

class XcSpinEditTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    SetXcNumberSeparators('.', ',');
    SetXcThemesOverride(0);
  }
  void TearDown() override {
    SetXcNumberSeparators(0, 0);
    SetXcThemesOverride(-1);
    SetXcLeftButtonOverride(-1);
    TGuiTest::TearDown();
  }
  TXcSpinEdit* NewEdit() {
    auto* e = new TXcSpinEdit(Form);
    e->SetParent(Form);
    e->SetBounds(10, 10, 80, 22);
    e->HandleNeeded();
    e->SetBeepOnError(false);
    e->OnChange = [this](TObject*) { ++Changes; };
    return e;
  }
  // A box of the preferences dialog.
  TXcSpinEdit* NewPreferenceBox(long double min, long double max, long double value, int maxLength) {
    TXcSpinEdit* e = NewEdit();
    e->SetDecimal(0);
    e->SetButtonKind(bkClassic);
    e->SetCheckOptions(coCheckOnChange | coCheckOnExit);
    e->SetMinValue(min);
    e->SetMaxValue(max);
    e->SetValue(value);
    e->SetMaxLength(maxLength);
    return e;
  }
  static void Type(TXcSpinEdit* e, const std::string& chars) {
    for (char c : chars) SendMessageA(e->Handle(), WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  static void Empty(TXcSpinEdit* e) {
    SendMessageA(e->Handle(), EM_SETSEL, 0, -1);
    Type(e, "\b");
  }
  static void Key(TXcSpinEdit* e, WORD key) {
    SendMessageA(e->Handle(), WM_KEYDOWN, key, 1);
    SendMessageA(e->Handle(), WM_KEYUP, key, 0xC0000001);
  }
  int Changes = 0;
};

TEST_F(XcSpinEditTest, ValueTextPerTypeAndFormat) {
  struct TCase {
    TValueType Type;
    int Decimal;
    bool Thousands;
    std::string Format;
    char Dec, Thou;
    long double Value;
    std::string Text;
  } cases[] = {
      {vtInteger, 2, false, "", '.', ',', 1234567, "1234567"},
      {vtInteger, 2, true, "", '.', ',', 1234567, "1,234,567"},
      {vtInteger, 2, true, "", ',', '.', -1234567, "-1.234.567"},
      {vtInteger, 2, false, "", '.', ',', 2.5, "2"},
      {vtFloat, 2, false, "", '.', ',', 1234.5, "1234.50"},
      {vtFloat, 2, false, "", ',', '.', 1234.5, "1234,50"},
      {vtFloat, 1, true, "", ',', ' ', 1234567.25, "1 234 567,2"},
      {vtFloat, 0, false, "", '.', ',', 3, "3"},
      {vtFloat, 2, false, ",0.##", '.', ',', 1234.5, "1,234.5"},
      {vtFloat, 2, false, ",0.##", ',', '.', 1234.5, "1.234,5"},
      {vtHex, 2, false, "", '.', ',', 255, "FF"},
      {vtHex, 2, false, "", '.', ',', 0, "0"},
  };
  for (const auto& c : cases) {
    SetXcNumberSeparators(c.Dec, c.Thou);
    TXcSpinEdit* e = NewEdit();
    e->SetValueType(c.Type);
    e->SetDecimal(static_cast<uint8_t>(c.Decimal));
    e->SetDisplayFormat(c.Format);
    e->SetThousands(c.Thousands);
    e->SetValue(c.Value);
    EXPECT_EQ(c.Text, e->Text()) << c.Type << " " << static_cast<double>(c.Value);
    // Read back: the value shown, as the text says it.
    long double shown = c.Type == vtFloat ? c.Value : static_cast<long double>(std::nearbyint(static_cast<double>(c.Value)));
    if (c.Type == vtFloat && c.Decimal == 1) shown = 1234567.2L;
    EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(e->Value()), 1e-9) << c.Text;
    delete e;
  }
  // Text that is no number reads as the minimum (rounded for integers).
  SetXcNumberSeparators('.', ',');
  TXcSpinEdit* e = NewEdit();
  e->SetMinValue(2.6L);
  e->SetText("abc");
  EXPECT_EQ(3.0L, e->Value());
  e->SetValueType(vtFloat);
  e->SetText("x1");
  EXPECT_DOUBLE_EQ(2.6, static_cast<double>(e->Value()));
}

TEST_F(XcSpinEditTest, TypingIntoThePreferenceBoxes) {
  // (min, max, value, MaxLength, empty first, typed, shown while typing, shown after leaving)
  struct TCase {
    long double Min, Max, Value;
    int MaxLength;
    bool EmptyFirst;
    std::string Typed, WhileTyping, AfterLeaving;
  } cases[] = {
      {3, 200, 20, 3, true, "10", "10", "10"},       // a value starting below the minimum can be typed
      {3, 200, 20, 3, true, "1", "1", "3"},          // raised to the minimum only on leaving
      {3, 200, 20, 3, true, "250", "200", "200"},    // above the maximum: lowered at once
      {3, 200, 20, 3, true, "", "", "3"},            // an emptied box gets the minimum on leaving
      {3, 200, 20, 3, false, "x.", "20", "20"},      // refused characters
      {50, 32000, 50, 6, true, "100", "100", "100"},
      {50, 32000, 50, 6, true, "40000", "32000", "32000"},
      {1, 10000, 100, 3, true, "-5", "-5", "1"},
  };
  for (const auto& c : cases) {
    TXcSpinEdit* e = NewPreferenceBox(c.Min, c.Max, c.Value, c.MaxLength);
    if (c.EmptyFirst) Empty(e);
    else SendMessageA(e->Handle(), EM_SETSEL, 2, 2);
    Type(e, c.Typed);
    EXPECT_EQ(c.WhileTyping, e->Text()) << c.Typed;
    EXPECT_NO_THROW(e->Perform(CM_EXIT)) << c.Typed;
    EXPECT_EQ(c.AfterLeaving, e->Text()) << c.Typed;
    delete e;
  }
}

TEST_F(XcSpinEditTest, LeavingOutOfRange) {
  TXcSpinEdit* e = NewPreferenceBox(3, 200, 20, 3);
  e->SetCheckOptions(coCheckOnExit);
  Empty(e);
  Type(e, "250");
  EXPECT_EQ("250", e->Text());
  try {
    e->Perform(CM_EXIT);
    FAIL() << "no range error";
  } catch (const EXcRangeError& ex) {
    EXPECT_STREQ("Value must be between 3 and 200", ex.what());
  }
  EXPECT_EQ("250", e->Text());
  EXPECT_EQ(0, e->SelStart());
  EXPECT_EQ(3, e->SelLength());
  // Cropping instead of raising.
  e->SetCheckOptions(coCheckOnExit | coCropBeyondLimit);
  EXPECT_NO_THROW(e->Perform(CM_EXIT));
  EXPECT_EQ("200", e->Text());
}

TEST_F(XcSpinEditTest, SteppingByKeysWheelAndButtons) {
  TXcSpinEdit* e = NewPreferenceBox(3, 200, 198, 3);
  std::vector<char> clicks;
  e->OnTopClick = [&](TObject*) { clicks.push_back('T'); };
  e->OnBottomClick = [&](TObject*) { clicks.push_back('B'); };
  struct TStep {
    const char* What;
    std::string Want;
  } steps[] = {{"up", "199"}, {"wheel+", "200"}, {"up", "200"}, {"wheel+", "200"}, {"down", "199"}, {"wheel-", "198"}};
  for (const auto& s : steps) {
    std::string w = s.What;
    if (w == "up") Key(e, VK_UP);
    else if (w == "down") Key(e, VK_DOWN);
    else e->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, w == "wheel+" ? WHEEL_DELTA : -WHEEL_DELTA), 0);
    EXPECT_EQ(s.Want, e->Text()) << w;
  }
  EXPECT_EQ((std::vector<char>{'T', 'T', 'T', 'T', 'B', 'B'}), clicks); // also at the limit
  EXPECT_TRUE(e->Modified());

  // The classic button: held, it repeats; released, it stops.
  TXcSpinButton* b = e->Button();
  ASSERT_NE(nullptr, b);
  ASSERT_GT(b->Height(), 10) << b->Width() << " " << b->Parent()->Width() << "x" << b->Parent()->Height() << " at " << b->Parent()->Left() << " " << e->Width() << "x" << e->Height();
  EXPECT_EQ(sbsClassic, b->ButtonStyle());
  SetXcLeftButtonOverride(1);
  e->SetValue(10);
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam({2, 2}));
  EXPECT_EQ("11", e->Text());
  b->RepeatTimer()->OnTimer(b->RepeatTimer());
  b->RepeatTimer()->OnTimer(b->RepeatTimer());
  EXPECT_EQ("13", e->Text());
  b->Perform(WM_LBUTTONUP, 0, PointToLParam({2, 2}));
  b->RepeatTimer()->OnTimer(b->RepeatTimer());
  EXPECT_EQ("13", e->Text());
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam({2, b->Height() - 2}));
  b->Perform(WM_LBUTTONUP, 0, PointToLParam({2, b->Height() - 2}));
  EXPECT_EQ("12", e->Text());

  // Read-only: nothing moves.
  e->SetReadOnly(true);
  Key(e, VK_UP);
  EXPECT_EQ("12", e->Text());
  // Keys off: the arrows do not step.
  e->SetReadOnly(false);
  e->SetArrowKeys(false);
  Key(e, VK_UP);
  EXPECT_EQ("12", e->Text());
}

TEST_F(XcSpinEditTest, SystemUpDownSteps) {
  TXcSpinEdit* e = NewPreferenceBox(3, 200, 20, 3);
  e->SetButtonKind(bkStandard);
  EXPECT_EQ(nullptr, e->Button());
  TXcUpDown* ud = e->UpDown();
  ASSERT_NE(nullptr, ud);
  ASSERT_TRUE(ud->HandleAllocated());
  EXPECT_LE(ud->Width(), 15);
  EXPECT_EQ(e->ClientWidth(), ud->Left() + ud->Width());
  // Presses on the control's own arrows, as the system answers them.
  auto press = [&](int y) {
    SendMessageW(ud->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, y));
    SendMessageW(ud->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, y));
  };
  press(2);
  EXPECT_EQ("21", e->Text());
  press(2);
  EXPECT_EQ("22", e->Text());
  press(ud->Height() - 2);
  EXPECT_EQ("21", e->Text());
  e->SetShowButton(false);
  EXPECT_EQ(nullptr, e->UpDown());
  EXPECT_EQ(0, e->ButtonWidth());
}

TEST_F(XcSpinEditTest, FloatTypingAndAutomaticChecks) {
  SetXcNumberSeparators(',', '.');
  TXcSpinEdit* e = NewEdit();
  e->SetValueType(vtFloat);
  e->SetDecimal(1);
  e->SetValue(1.5);
  ASSERT_EQ("1,5", e->Text());
  SendMessageA(e->Handle(), EM_SETSEL, 0, 0);
  Type(e, ","); // a second separator moves the caret behind the first
  EXPECT_EQ("1,5", e->Text());
  EXPECT_EQ(2, e->SelStart());
  Empty(e);
  Type(e, "2.25"); // "." is read as the decimal separator
  EXPECT_EQ("2,25", e->Text());
  EXPECT_DOUBLE_EQ(2.25, static_cast<double>(e->Value()));
  Type(e, "e");
  Type(e, "E"); // one exponent mark at most
  EXPECT_EQ("2,25e", e->Text());

  TXcSpinEdit* f = NewEdit();
  EXPECT_FALSE(f->CheckMinValue());
  EXPECT_FALSE(f->CheckMaxValue());
  f->SetMinValue(5);
  EXPECT_TRUE(f->CheckMinValue());
  EXPECT_TRUE(f->CheckMaxValue());
  EXPECT_FALSE(f->StoreCheckMinValue());
  EXPECT_EQ("5", f->Text()); // 0 raised to the new minimum
  f->SetValueType(vtFloat);
  f->SetIncrement(0.4L);
  f->SetValueType(vtInteger);
  EXPECT_EQ(1.0L, f->Increment());
  EXPECT_EQ("0", f->Text()); // the maximum 0 is checked too

  TXcSpinEdit* h = NewEdit();
  h->SetValueType(vtHex);
  h->SetThousands(true);
  EXPECT_FALSE(h->Thousands());
  h->SetValue(255);
  EXPECT_EQ("FF", h->Text());
  SendMessageA(h->Handle(), EM_SETSEL, 2, 2);
  Type(h, "g");
  EXPECT_EQ("FF", h->Text());
  Type(h, "a");
  EXPECT_EQ("FFa", h->Text());
  EXPECT_EQ(0xFFA, static_cast<int>(h->Value()));
}

// A paste goes in whole when typing would take each of its characters where
// it lands, the selection already gone (a decimal separator selected makes
// room for the one pasted); otherwise nothing goes in and the box beeps.
TEST_F(XcSpinEditTest, APasteGoesInWholeOnlyWhereTypingWouldTakeEachCharacter) {
  int beeps = 0;
  SetXcErrorBeepOverride([&] { ++beeps; });
  const struct {
    TValueType Type;
    bool EditorEnabled;
    const char* Text;
    int SelStart, SelEnd;
    const wchar_t* Pasted;
    const char* Want;
    int Beeps;
  } cases[] = {
      {vtInteger, true, "12", 2, 2, L"34", "1234", 0},
      {vtInteger, true, "12", 0, 2, L"-7", "-7", 0},
      {vtInteger, true, "12", 0, 2, L"ab", "12", 1},
      {vtInteger, true, "12", 2, 2, L"3 4", "12", 1},
      {vtInteger, true, "12", 2, 2, L"3\t", "12", 1},
      {vtInteger, true, "12", 2, 2, L"\u0663", "12", 1}, // an Arabic-Indic digit
      {vtFloat, true, "2.5", 0, 3, L"1.5", "1.5", 0},
      {vtFloat, true, "2.5", 3, 3, L".5", "2.5", 1},
      {vtFloat, true, "2.5", 3, 3, L"e3", "2.5e3", 0},
      {vtHex, true, "A", 1, 1, L"fF", "AfF", 0},
      {vtHex, true, "A", 1, 1, L"G", "A", 1},
      {vtInteger, false, "12", 2, 2, L"3", "12", 0}, // the paste command does nothing then
  };
  for (const auto& c : cases) {
    TXcSpinEdit* e = NewEdit();
    e->SetBeepOnError(true);
    e->SetValueType(c.Type);
    e->SetDecimal(1);
    e->SetEditorEnabled(c.EditorEnabled);
    SetWindowTextA(e->Handle(), c.Text);
    SendMessageA(e->Handle(), EM_SETSEL, c.SelStart, c.SelEnd);
    Clipboard().SetTextW(c.Pasted);
    beeps = 0;
    SendMessageW(e->Handle(), WM_PASTE, 0, 0);
    const std::string what = std::string(c.Text) + " <- " + WideToUtf8(c.Pasted);
    EXPECT_EQ(c.Want, e->Text()) << what;
    EXPECT_EQ(c.Beeps, beeps) << what;
    delete e;
  }
  SetXcErrorBeepOverride(nullptr);
}

// A refused key or a step in a read-only box sounds the error beep once,
// and not at all with BeepOnError off.
TEST_F(XcSpinEditTest, RefusedInputBeepsWhenAsked) {
  int beeps = 0;
  SetXcErrorBeepOverride([&] { ++beeps; });
  TXcSpinEdit* e = NewEdit();
  e->SetValue(12);
  struct TCase {
    bool BeepOnError, ReadOnly;
    std::string Typed;
    int Beeps;
  } cases[] = {
      {true, false, "x", 1}, {true, false, "7", 0}, {true, false, "a#", 2}, {false, false, "x", 0}, {true, true, "", 1},
      {false, true, "", 0},
  };
  for (const auto& c : cases) {
    beeps = 0;
    e->SetBeepOnError(c.BeepOnError);
    e->SetReadOnly(c.ReadOnly);
    if (c.ReadOnly)
      e->StepUp();
    else
      Type(e, c.Typed);
    EXPECT_EQ(c.Beeps, beeps) << c.Typed << " beep " << c.BeepOnError << " read-only " << c.ReadOnly;
  }
  EXPECT_EQ(std::string::npos, e->Text().find_first_of("xa#")); // refused keys left no trace
  SetXcErrorBeepOverride(nullptr);
}

TEST_F(XcSpinEditTest, Pictures) {
  TXcSpinEdit* classic = NewPreferenceBox(3, 200, 20, 3);
  TXcSpinEdit* diagonal = NewEdit();
  diagonal->SetBounds(10, 50, 80, 22);
  diagonal->SetValue(42);
  TXcSpinEdit* standard = NewEdit();
  standard->SetBounds(10, 90, 80, 22);
  standard->SetButtonKind(bkStandard);
  standard->SetValue(7);
  Form->Show();
  PumpMessages();
  std::unique_ptr<TBitmap> pic = PaintControlToBitmap(Form);
  auto crop = std::make_unique<TBitmap>(100, 120);
  BitBlt(crop->Canvas()->Handle(), 0, 0, 100, 120, pic->Canvas()->Handle(), 0, 0, SRCCOPY);
  SaveTestArtifact(*crop, "xc-spin-edits");
  // The buttons' black arrows at the right end of each box, none over the text.
  EXPECT_GT(CountPixels(*crop, {classic->Left() + classic->Width() - 20, classic->Top(), classic->Left() + classic->Width(), classic->Top() + classic->Height()}, clBlack), 8);
  EXPECT_GT(CountPixels(*crop, {diagonal->Left() + diagonal->Width() - 22, diagonal->Top(), diagonal->Left() + diagonal->Width(), diagonal->Top() + diagonal->Height()}, clBlack), 8);
  EXPECT_LE(classic->Button()->Width(), 15);
  Form->Hide();
}

// A box clicked by the mouse takes the focus and keeps its buttons on the
// screen, whatever their kind: the screen is read at the buttons' place
// before and after a real click into the text.
TEST_F(XcSpinEditTest, ARealClickIntoTheTextKeepsTheButtonsShown) {
  TInputLock input;
  const TSpinButtonKind kinds[] = {bkStandard, bkDiagonal, bkClassic};
  std::vector<TXcSpinEdit*> boxes;
  for (size_t i = 0; i < 3; ++i) {
    TXcSpinEdit* e = NewEdit();
    e->SetBounds(10, 10 + 40 * static_cast<int>(i), 80, 22);
    e->SetButtonKind(kinds[i]);
    e->SetValue(100);
    boxes.push_back(e);
  }
  Form->SetBounds(0, 0, 200, 160);
  Form->Show();
  ASSERT_EQ("", BringToFront(Form->Handle()));
  PumpUntil([] { return false; }, 200);
  for (size_t i = 0; i < 3; ++i) {
    TXcSpinEdit* e = boxes[i];
    // The buttons' place inside the box's frame, on the screen: grey and
    // dark there; a plain edit is white.
    RECT r{};
    GetWindowRect(e->Handle(), &r);
    InflateRect(&r, -3, -3);
    r.left = r.right - e->ButtonWidth() + 2;
    const auto drawn = [&] {
      int n = 0;
      for (uint32_t p : testsupport::ShownPixels(TRect(r.left, r.top, r.right, r.bottom)))
        n += ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) < 3 * 220;
      return n;
    };
    const int before = drawn();
    ASSERT_GE(before, 10) << "kind " << kinds[i] << ": no buttons before the click";
    RECT box{};
    GetWindowRect(e->Handle(), &box);
    const POINT at{box.left + 12, (box.top + box.bottom) / 2};
    SetCursorPos(at.x, at.y);
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    ASSERT_TRUE(PumpUntil([&] { return e->Focused(); }, 3000)) << "kind " << kinds[i] << ": the click gave no focus";
    PumpUntil([] { return false; }, 300);
    EXPECT_GE(drawn(), before * 3 / 4) << "kind " << kinds[i] << ": the buttons are gone after the click";
  }
  // The screen's picture: the system edit draws its text only there.
  RECT wr{};
  GetWindowRect(Form->Handle(), &wr);
  TBitmap shown(wr.right - wr.left, wr.bottom - wr.top);
  shown.SetPixelFormat(pf32bit);
  HDC screen = GetDC(nullptr);
  BitBlt(shown.Canvas()->Handle(), 0, 0, shown.Width(), shown.Height(), screen, wr.left, wr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  SaveTestArtifact(shown, "xc-spin-edits-clicked-screen");
  Form->Hide();
}

} // namespace
