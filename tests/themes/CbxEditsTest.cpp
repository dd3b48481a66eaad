// The themed edit, combo box and rich edit: their states as tables, the
// theme's frame calls in order, theme changes, the rich edit's text
// transfer, and the three painted in two themes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"
#include "tests/themes/FakeTheme.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxEdits.h"
#include "themes/CbxFlatTheme.h"
#include "themes/CbxNexus.h"

namespace {

// A theme that records the frame calls (their order and the item info).
class TRecordingTheme : public TFakeTheme {
public:
  using TFakeTheme::TFakeTheme;
  static inline std::vector<std::string> Calls;
  static inline std::vector<TCbxItemInfo> Infos;
  static inline std::vector<TCbxEditFrameInfo> EditInfos;
  static inline bool UsesVisualStyles = false;
  bool DrawControlFrame(TCanvas&, const TRect&, const TCbxItemInfo& info) override {
    Calls.push_back("frame");
    Infos.push_back(info);
    return true;
  }
  void DrawViewBackground(TCanvas&, const TRect&, const TRect&, const TRect&, TColor, bool transparent, int type) override {
    Calls.push_back(transparent || type != 0x1001 ? "view?" : "view");
  }
  void DrawDockBackground(TCanvas&, const TRect&, const TRect&, int position) override {
    Calls.push_back(position == 1 ? "dock" : "dock?");
  }
  void DrawItemButton(TCanvas&, const TRect&, const TCbxItemInfo&) override { Calls.push_back("button"); }
  void DrawEditBoxFrame(TCanvas&, const TRect&, const TCbxItemInfo&, const TCbxEditFrameInfo& edit) override {
    Calls.push_back("editframe");
    EditInfos.push_back(edit);
  }
  bool GetMetricBool(int index) override { return index == 5 && UsesVisualStyles; }
};

std::unique_ptr<TCbxTheme> MakeRecordingTheme(const std::string& name) {
  return std::make_unique<TRecordingTheme>(name);
}

class CbxEditsTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    if (!IsThemeRegistered("EditRecorder")) RegisterTheme("EditRecorder", MakeRecordingTheme);
    if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
    if (!IsThemeRegistered("FlatLX")) RegisterTheme("FlatLX", MakeFlatLXTheme);
    CreateThemeNexus("EditRecorder");
    Clear();
  }
  void TearDown() override {
    TGuiTest::TearDown();
    FreeThemeNexus();
    TRecordingTheme::UsesVisualStyles = false;
  }
  static void Clear() {
    TRecordingTheme::Calls.clear();
    TRecordingTheme::Infos.clear();
    TRecordingTheme::EditInfos.clear();
  }
  // Paints the frame now, as the system asks for it.
  static void NcPaint(TWinControl* c) { SendMessageW(c->Handle(), WM_NCPAINT, 1, 0); }
  // The state the last frame was painted in, read back from its item info.
  static uint8_t PaintedState() {
    if (TRecordingTheme::Infos.empty()) return 0xFF;
    const TCbxItemInfo& i = TRecordingTheme::Infos.back();
    return i.Pushed ? cbxStateDown : i.HoverState == 2 ? cbxStateOver : cbxStateNormal;
  }
};

TEST(CbxEditsStates, FrameRecordsAndPaintedStates) {
  struct {
    uint8_t State;
    bool Enabled;
    bool Pushed;
    uint8_t Hover;
    uint32_t Button;
  } records[] = {{cbxStateNormal, true, false, 0, 0}, {cbxStateOver, true, false, 2, 2},
                 {cbxStateDown, true, true, 2, 4},    {cbxStateDown, false, true, 2, 4}};
  for (auto c : records) {
    TCbxItemInfo info = CbxControlItemInfo(c.State, c.Enabled);
    EXPECT_EQ(0x1001, info.ViewType);
    EXPECT_EQ(0x21u, info.ItemOptions);
    EXPECT_EQ(c.Enabled, info.Enabled);
    EXPECT_EQ(c.Pushed, info.Pushed);
    EXPECT_EQ(c.Hover, info.HoverState);
    EXPECT_FALSE(info.Checked);
    TCbxEditFrameInfo edit = CbxControlEditInfo(c.State, 17);
    EXPECT_EQ(17, edit.RightButtonWidth);
    EXPECT_EQ(1, edit.RightButton.ButtonType);
    EXPECT_EQ(c.Button, edit.RightButton.ButtonState);
    EXPECT_EQ(0, edit.LeftButtonWidth);
  }
  struct {
    uint8_t State;
    bool Focused, Enabled;
    uint8_t Edit, Combo;
  } painted[] = {
      {cbxStateNormal, false, true, cbxStateNormal, cbxStateNormal},
      {cbxStateDown, true, true, cbxStateOver, cbxStateDown}, // a focused edit is "over" even while pressed
      {cbxStateNormal, true, true, cbxStateOver, cbxStateOver},
      {cbxStateOver, false, false, cbxStateNormal, cbxStateNormal},
      {cbxStateDown, true, false, cbxStateNormal, cbxStateNormal},
  };
  for (auto c : painted) {
    EXPECT_EQ(c.Edit, CbxEditPaintState(c.State, c.Focused, c.Enabled));
    EXPECT_EQ(c.Combo, CbxComboPaintState(c.State, c.Focused, c.Enabled));
  }
}

TEST_F(CbxEditsTest, FrameCallsInTheirOrder) {
  auto* edit = new TmbCbxEdit(Form);
  edit->SetParent(Form);
  edit->HandleNeeded();
  int after = 0;
  edit->OnAfterFrame = [&](TObject*) { ++after; };
  for (bool styles : {false, true}) {
    TRecordingTheme::UsesVisualStyles = styles;
    Clear();
    NcPaint(edit);
    std::vector<std::string> want{"frame", "view", "dock", styles ? "view" : "dock", "button"};
    EXPECT_EQ(want, TRecordingTheme::Calls) << styles;
  }
  EXPECT_EQ(2, after);
  auto* combo = new TmbCbxComboBox(Form);
  combo->SetParent(Form);
  combo->HandleNeeded();
  Clear();
  combo->PaintFrameOn(GetDC(combo->Handle()));
  std::vector<std::string> want{"frame", "view", "dock", "view", "editframe"};
  EXPECT_EQ(want, TRecordingTheme::Calls);
  ASSERT_EQ(1u, TRecordingTheme::EditInfos.size());
  EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), TRecordingTheme::EditInfos[0].RightButtonWidth);
  combo->SetStyle(csSimple);
  Clear();
  combo->PaintFrameOn(GetDC(combo->Handle()));
  EXPECT_EQ("button", TRecordingTheme::Calls.back());
}

TEST_F(CbxEditsTest, EditAndRichEditFollowMouseAndFocus) {
  auto* edit = new TmbCbxEdit(Form);
  edit->SetParent(Form);
  auto* rich = new TCbxXcRichEdit(Form);
  rich->SetParent(Form);
  rich->SetBounds(0, 40, 200, 24);
  Form->Show();
  for (TWinControl* c : std::vector<TWinControl*>{edit, rich}) {
    auto state = [&] {
      auto* e = dynamic_cast<TmbCbxCustomEdit*>(c);
      return e ? e->PaintState() : static_cast<TCbxXcRichEdit*>(c)->PaintState();
    };
    const char* name = c == edit ? "edit" : "rich edit";
    c->HandleNeeded();
    c->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(cbxStateOver, state()) << name;
    c->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(cbxStateNormal, state()) << name;
    c->Perform(CM_MOUSEENTER, 0, 0);
    // A press on the unfocused box: down, then "over" as it takes the focus.
    SendMessageW(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ASSERT_TRUE(PumpUntil([&] { return c->Focused(); })) << name;
    EXPECT_EQ(cbxStateOver, state()) << name;
    SendMessageW(c->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(cbxStateOver, state()) << name;
    // A press on the focused box: down.
    SendMessageW(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(cbxStateDown, state()) << name;
    // Focused: painted "over", also while the button is held.
    Clear();
    NcPaint(c);
    EXPECT_EQ(cbxStateOver, PaintedState()) << name;
    SendMessageW(c->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(cbxStateDown, state()) << name; // focused: the release changes nothing
    c->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(cbxStateDown, state()) << name; // ignored while focused
    c->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(cbxStateNormal, state()) << name;
    c->Perform(CM_ENTER, 0, 0);
    EXPECT_EQ(cbxStateOver, state()) << name;
    c->Perform(CM_EXIT, 0, 0);
    Form->SetFocus();
    // Disabled: painted "normal" whatever the state.
    c->Perform(CM_MOUSEENTER, 0, 0);
    c->SetEnabled(false);
    Clear();
    NcPaint(c);
    EXPECT_EQ(cbxStateNormal, PaintedState()) << name;
    EXPECT_FALSE(TRecordingTheme::Infos.back().Enabled) << name;
    c->SetEnabled(true);
    c->Perform(CM_MOUSELEAVE, 0, 0);
  }
  // Resizing repaints the frame and fires OnResize once.
  int resized = 0;
  rich->OnResize = [&](TObject*) { ++resized; };
  Clear();
  rich->SetBounds(0, 40, 220, 24);
  EXPECT_EQ(1, resized);
  EXPECT_FALSE(TRecordingTheme::Calls.empty());
}

TEST_F(CbxEditsTest, ComboBoxStates) {
  auto* combo = new TmbCbxComboBox(Form);
  combo->SetParent(Form);
  combo->SetStyle(csDropDownList);
  combo->Items()->Add("Genesis");
  combo->Items()->Add("Exodus");
  Form->Show();
  combo->HandleNeeded();
  int closed = 0, dropped = 0;
  combo->OnCloseUp = [&](TObject*) { ++closed; };
  combo->OnDropDown = [&](TObject*) { ++dropped; };
  combo->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(cbxStateOver, combo->PaintState());
  combo->SetDroppedDown(true);
  PumpMessages();
  EXPECT_EQ(cbxStateDown, combo->PaintState());
  EXPECT_EQ(1, dropped);
  combo->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(cbxStateDown, combo->PaintState()); // dropped down: kept
  combo->SetDroppedDown(false);
  PumpMessages();
  EXPECT_EQ(cbxStateNormal, combo->PaintState()); // closed with the mouse outside
  EXPECT_EQ(1, closed);
  // Disabled: painted "normal" whatever the mouse does.
  combo->SetEnabled(false);
  combo->Perform(CM_MOUSEENTER, 0, 0);
  Clear();
  combo->PaintFrameOn(GetDC(combo->Handle()));
  EXPECT_EQ(cbxStateNormal, PaintedState());
  combo->SetEnabled(true);
  // CoverBorder and ThemedSelect are kept.
  combo->SetCoverBorder(true);
  combo->SetThemedSelect(true);
  EXPECT_TRUE(combo->CoverBorder());
  EXPECT_TRUE(combo->ThemedSelect());
}

TEST_F(CbxEditsTest, OnlyTheColourStepOfAThemeChangeRepaints) {
  auto* edit = new TmbCbxEdit(Form);
  edit->SetParent(Form);
  auto* rich = new TCbxXcRichEdit(Form);
  rich->SetParent(Form);
  rich->SetTop(40);
  auto* combo = new TmbCbxComboBox(Form);
  combo->SetParent(Form);
  combo->SetTop(80);
  Form->Show();
  combo->Perform(CM_MOUSEENTER, 0, 0);
  PumpMessages();
  for (WPARAM step : {WPARAM{1}, WPARAM{3}}) {
    Clear();
    ThemeNexus()->Broadcast(CM_CBXTHEMECHANGE, step, 0);
    PumpMessages();
    EXPECT_TRUE(TRecordingTheme::Calls.empty()) << step;
    EXPECT_EQ(cbxStateOver, combo->PaintState());
  }
  Clear();
  ThemeNexus()->Broadcast(CM_CBXTHEMECHANGE, 2, 0);
  PumpMessages();
  // The edit and the rich edit repaint their frames at once; the combo box
  // goes back to "normal" and paints when its turn comes.
  EXPECT_GE(std::count(TRecordingTheme::Calls.begin(), TRecordingTheme::Calls.end(), "frame"), 2);
  EXPECT_EQ(cbxStateNormal, combo->PaintState());
}

TEST_F(CbxEditsTest, RichEditTextTransfer) {
  auto* rich = new TCbxXcRichEdit(Form);
  rich->SetParent(Form);
  rich->SetPlainText(true);
  rich->SetWordWrap(false);
  rich->HandleNeeded();
  EXPECT_EQ(L"", rich->GetUnicodeText());
  // 10000 characters go in in several blocks and come out whole (the text
  // used to be cut to the first block the control handed out).
  std::wstring text;
  for (int i = 0; text.size() < 10000; ++i) text += L"Λόγος שלום Слово \xD835\xDD04 " + std::to_wstring(i) + L" ";
  text.resize(10000);
  rich->SetUnicodeText(text);
  GETTEXTLENGTHEX how{GTL_DEFAULT, 1200};
  EXPECT_EQ(10000, SendMessageW(rich->Handle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
  std::wstring back = rich->GetUnicodeText();
  ASSERT_EQ(text.size(), back.size());
  EXPECT_TRUE(text == back);
  // Every line comes back ended by CR LF, however it was ended going in.
  rich->SetUnicodeText(L"\x039B\x03CC\x03B3\x03BF\x03C2\r\ncaf\x00E9\r\rend");
  EXPECT_EQ(L"\x039B\x03CC\x03B3\x03BF\x03C2\r\ncaf\x00E9\r\n\r\nend", rich->GetUnicodeText());
  rich->SetUnicodeText(L"\r");
  EXPECT_EQ(L"\r\n", rich->GetUnicodeText());
  // RTF.
  auto* box = new TCbxXcRichEdit(Form);
  box->SetParent(Form);
  box->HandleNeeded();
  box->LoadRTF("{\\rtf1\\ansi {\\b B}\\u923? x}");
  EXPECT_EQ(L"B\x039B x", box->GetUnicodeText());
}

TEST_F(CbxEditsTest, PaintedInTwoThemes) {
  auto* edit = new TmbCbxEdit(Form);
  edit->SetParent(Form);
  edit->SetBounds(8, 8, 160, 24);
  edit->SetText("John 3:16");
  auto* combo = new TmbCbxComboBox(Form);
  combo->SetParent(Form);
  combo->SetStyle(csDropDownList);
  combo->SetBounds(8, 44, 160, 24);
  combo->Items()->Add("Verse list");
  auto* rich = new TCbxXcRichEdit(Form);
  rich->SetParent(Form);
  rich->SetPlainText(true);
  rich->SetWordWrap(false);
  rich->SetScrollBars(ssNone);
  rich->SetBounds(8, 80, 160, 24);
  rich->Font()->SetName("Arial");
  Form->Show();
  Form->BringToFront();
  combo->SetItemIndex(0);
  rich->SetUnicodeText(L"Λόγος");
  PumpMessages();
  for (const char* theme : {"Default", "FlatLX"}) {
    SelectTheme(theme);
    ASSERT_EQ(theme, CurrentTheme->Name());
    PumpMessages();
    // Left the normal look, right the look under the mouse.
    TBitmap picture;
    picture.SetSize(352, 112);
    picture.Canvas()->Brush()->SetColor(0x00FF00FF);
    picture.Canvas()->FillRect(TRect(0, 0, 352, 112));
    for (TWinControl* c : std::vector<TWinControl*>{edit, combo, rich}) {
      TColor frame[2] = {};
      for (int over = 0; over < 2; ++over) {
        c->Perform(over ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
        // As the screen shows it: frame and text painted on the system's own
        // requests, read back from the window.
        RedrawWindow(c->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        TBitmap one;
        one.SetSize(c->Width(), c->Height());
        HDC screen = GetWindowDC(c->Handle());
        BitBlt(one.Canvas()->Handle(), 0, 0, c->Width(), c->Height(), screen, 0, 0, SRCCOPY);
        ReleaseDC(c->Handle(), screen);
        // The outer ring is the theme's, the inside the control's colour.
        frame[over] = BitmapPixel(one, 0, c->Height() / 2);
        EXPECT_NE(ColorToRGB(clFuchsia), frame[over]) << theme << " " << c->ClassName();
        if (c != combo) {
          EXPECT_EQ(ColorToRGB(c->Color()), BitmapPixel(one, c->Width() - 12, c->Height() / 2)) << theme;
        }
        BitBlt(picture.Canvas()->Handle(), c->Left() + over * 176, c->Top(), c->Width(), c->Height(),
               one.Canvas()->Handle(), 0, 0, SRCCOPY);
      }
      c->Perform(CM_MOUSELEAVE, 0, 0);
      // Under the mouse the frame is drawn as a hot item.
      EXPECT_NE(frame[0], frame[1]) << theme << " " << c->ClassName();
    }
    SaveTestArtifact(picture, std::string("themes-edits-") + theme);
  }
}

} // namespace
