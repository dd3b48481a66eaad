// The standard edit menu's item states, the exact item search as a table
// and the pixel limit.
#include <gtest/gtest.h>

#include <string>

#include "controls/XcEditMenu.h"
#include "controls/XcSpinEdit.h"
#include "tests/GuiTesting.h"

namespace {

class XcEditMenuTest : public TGuiTest {};

TEST_F(XcEditMenuTest, ItemStatesFollowTheEdit) {
  auto* edit = new TEdit(Form);
  edit->SetParent(Form);
  edit->SetText("Genesis");
  edit->HandleNeeded();
  struct TCase {
    const char* What;
    bool ReadOnly;
    int SelStart, SelEnd;
    // Undo, Cut, Copy, Paste, Delete, Select All
    bool Want[6];
  } cases[] = {
      {"nothing selected", false, 0, 0, {false, false, false, true, false, true}},
      {"a selection", false, 1, 3, {false, true, true, true, true, true}},
      {"read-only with a selection", true, 1, 3, {false, false, true, false, false, true}},
      {"everything selected", false, 0, -1, {false, true, true, true, true, false}},
  };
  for (const auto& c : cases) {
    edit->SetReadOnly(c.ReadOnly);
    SendMessageW(edit->Handle(), EM_SETSEL, c.SelStart, c.SelEnd);
    TPopupMenu* menu = StandardEditPopupFor(edit);
    const int index[6] = {0, 2, 3, 4, 5, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.Want[i], menu->Items()->Items(index[i])->Enabled()) << c.What << " " << i;
    EXPECT_EQ(edit, menu->PopupComponent());
  }
  edit->SetReadOnly(false);
  edit->SetText("");
  EXPECT_FALSE(StandardEditPopupFor(edit)->Items()->Items(7)->Enabled()); // empty text
  EXPECT_EQ("-", StandardEditPopupFor(edit)->Items()->Items(1)->Caption());

  // Clicking sends the command to the served edit.
  edit->SetText("Exodus");
  SendMessageW(edit->Handle(), EM_SETSEL, 0, 0);
  TPopupMenu* menu = StandardEditPopupFor(edit);
  menu->Items()->Items(7)->Click();
  EXPECT_EQ(6, edit->SelLength());

  // An extended edit without paste keeps Paste off; a freed edit is forgotten.
  auto* spin = new TXcSpinEdit(Form);
  spin->SetParent(Form);
  spin->HandleNeeded();
  spin->SetClipboardCommands(caCopy | caCut);
  EXPECT_FALSE(StandardEditPopupFor(spin)->Items()->Items(4)->Enabled());
  delete spin;
  EXPECT_EQ(nullptr, StandardEditPopupEdit());
  menu->Items()->Items(7)->Click(); // nothing to serve: nothing happens
}

TEST(XcItemsSearchTest, FindExactText) {
  TStringList list;
  for (const char* s : {"Matthew", "Mark", "Luke", "mark", "John"}) list.Add(s);
  struct TCase {
    std::string Text;
    bool CaseSensitive;
    int Start, Want;
  } cases[] = {
      {"Mark", true, -1, 1},
      {"mark", false, -1, 1},
      {"mark", false, 1, 3},  // after the start
      {"mark", false, 3, 1},  // wraps around
      {"Mark", true, 1, 1},   // the start itself comes last
      {"John", true, 4, 4},   // start + 1 past the end: from 0
      {"MARK", true, -1, -1},
      {"Acts", false, 2, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, TXcItemsSearchs::FindExactText(list, c.Text, c.CaseSensitive, c.Start)) << c.Text << " " << c.Start;
  TStringList empty;
  EXPECT_EQ(-1, TXcItemsSearchs::FindExactText(empty, "x", false, -1));
}

TEST_F(XcEditMenuTest, PixelLimit) {
  TXcMaxPixel limit(Form);
  int changes = 0;
  limit.OnChange = [&](TObject*) { ++changes; };
  std::string text = "In the beginning God created the heaven and the earth.";
  std::string unchanged = text;
  limit.FitTextToLength(text, Form->Font());
  EXPECT_EQ(unchanged, text); // Length 0: no limit
  limit.SetLength(60);
  limit.SetLength(60);
  EXPECT_EQ(1, changes);
  limit.FitTextToLength(text, Form->Font());
  // The longest start of the text that fits, measured independently.
  TBitmap bmp(1, 1);
  bmp.Canvas()->Font()->Assign(*Form->Font());
  ASSERT_LT(text.size(), unchanged.size());
  EXPECT_EQ(unchanged.substr(0, text.size()), text);
  EXPECT_LE(bmp.Canvas()->TextWidth(text), 60);
  EXPECT_GT(bmp.Canvas()->TextWidth(unchanged.substr(0, text.size() + 1)), 60);
  limit.SetLength(1); // narrower than any character
  limit.FitTextToLength(text, Form->Font());
  EXPECT_EQ("", text);
  limit.Font()->SetSize(30);
  EXPECT_EQ(3, changes);
}

} // namespace
