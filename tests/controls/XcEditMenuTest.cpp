// The standard edit menu's item states, the exact item search as a table
// and the pixel limit.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "controls/XcEditMenu.h"
#include "controls/XcRichEdit.h"
#include "controls/XcSpinEdit.h"
#include "platform/gui/Clipboard.h"
#include "platform/rtl/Unicode.h"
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

// The kinds of edit the menu serves: the single-line edit, the memo and the
// rich edit whose context menu it is in the program.
struct TEditKind {
  const char* Name;
  bool MultiLine;
  std::function<TCustomEdit*(TForm*)> Make;
};

const TEditKind EditKinds[] = {
    {"edit", false, [](TForm* f) -> TCustomEdit* { return new TEdit(f); }},
    {"memo", true, [](TForm* f) -> TCustomEdit* { return new TMemo(f); }},
    {"rich edit", true, [](TForm* f) -> TCustomEdit* { return new TXcRichEdit(f); }},
};

TCustomEdit* NewServedEdit(const TEditKind& kind, TForm* form) {
  TCustomEdit* edit = kind.Make(form);
  edit->SetParent(form);
  edit->SetBounds(10, 10, 200, 80);
  edit->HandleNeeded();
  return edit;
}

std::wstring TextOf(TCustomEdit* edit) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit->Handle())) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(edit->Handle(), text.data(), static_cast<int>(text.size()))));
  return text;
}

// Typed as a user types: a step the control can undo.
void Type(TCustomEdit* edit, const std::wstring& text) {
  for (wchar_t c : text) SendMessageW(edit->Handle(), WM_CHAR, c, 1);
}

std::wstring ClipboardText() {
  Clipboard().Open();
  std::wstring text = Clipboard().GetTextW();
  Clipboard().Close();
  return text;
}

const int Commands[6] = {0, 2, 3, 4, 5, 7}; // Undo, Cut, Copy, Paste, Delete, Select All

TEST_F(XcEditMenuTest, EveryItemsStateOnEveryKindOfEdit) {
  struct TCase {
    const char* What;
    bool MultiLineOnly;
    const wchar_t* Text;
    const wchar_t* Typed; // after the text, at its end
    bool ReadOnly;
    int SelStart, SelEnd;
    bool Want[6];
  } cases[] = {
      {"typed at the end", false, L"Genesis", L" 1", false, -2, -2, {true, false, false, true, false, true}},
      {"a selection", false, L"Genesis", L"", false, 1, 3, {false, true, true, true, true, true}},
      {"typed, then a selection", false, L"Genesis", L"!", false, 1, 3, {true, true, true, true, true, true}},
      {"read-only with a selection", false, L"Genesis", L"", true, 1, 3, {false, false, true, false, false, true}},
      {"read-only, nothing selected", false, L"Genesis", L"", true, 2, 2, {false, false, false, false, false, true}},
      {"everything selected", false, L"Genesis", L"", false, 0, -1, {false, true, true, true, true, false}},
      {"everything of two lines selected", true, L"Genesis\r\nExodus", L"", false, 0, -1,
       {false, true, true, true, true, false}},
      {"the caret in two lines", true, L"Genesis\r\nExodus", L"", false, 9, 9, {false, false, false, true, false, true}},
      {"no text", false, L"", L"", false, 0, 0, {false, false, false, true, false, false}},
  };
  for (const TEditKind& kind : EditKinds)
    for (const auto& c : cases) {
      if (c.MultiLineOnly && !kind.MultiLine) continue;
      TCustomEdit* edit = NewServedEdit(kind, Form);
      edit->SetText(WideToAnsi(c.Text));
      SendMessageW(edit->Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
      SendMessageW(edit->Handle(), EM_SETSEL, 0, -1);
      SendMessageW(edit->Handle(), EM_SETSEL, static_cast<WPARAM>(-1), -1); // the caret at the end
      Type(edit, c.Typed);
      if (c.SelStart != -2) SendMessageW(edit->Handle(), EM_SETSEL, static_cast<WPARAM>(c.SelStart), c.SelEnd);
      edit->SetReadOnly(c.ReadOnly);
      TPopupMenu* menu = StandardEditPopupFor(edit);
      EXPECT_EQ(edit, menu->PopupComponent());
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.Want[i], menu->Items()->Items(Commands[i])->Enabled())
            << kind.Name << ", " << c.What << ": " << menu->Items()->Items(Commands[i])->Caption();
      delete edit;
    }
}

// The rich edit carries the clipboard commands it permits: those left out
// stay disabled whatever the text and the selection say.
TEST_F(XcEditMenuTest, TheRichEditsPermittedCommandsLimitTheItems) {
  auto* edit = new TXcRichEdit(Form);
  edit->SetParent(Form);
  edit->HandleNeeded();
  edit->SetText("Genesis");
  SendMessageW(edit->Handle(), EM_SETSEL, 7, 7);
  Type(edit, L"!");
  SendMessageW(edit->Handle(), EM_SETSEL, 1, 3);
  const struct {
    TXcClipboardCommands Allowed;
    bool Want[6]; // Undo, Cut, Copy, Paste, Delete, Select All
  } cases[] = {
      {caAll, {true, true, true, true, true, true}},
      {caCopy, {false, false, true, false, true, true}},
      {caUndo | caPaste, {true, false, false, true, true, true}},
      {0, {false, false, false, false, true, true}},
  };
  for (const auto& c : cases) {
    edit->SetClipboardCommands(c.Allowed);
    TPopupMenu* menu = StandardEditPopupFor(edit);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(c.Want[i], menu->Items()->Items(Commands[i])->Enabled()) << int(c.Allowed) << " " << i;
  }
  delete edit;
}

TEST_F(XcEditMenuTest, EveryItemActsOnEveryKindOfEdit) {
  for (const TEditKind& kind : EditKinds) {
    TCustomEdit* edit = NewServedEdit(kind, Form);
    HWND wnd = edit->Handle();
    TPopupMenu* menu = StandardEditPopupFor(edit, false);
    auto click = [&](int index) {
      StandardEditPopupFor(edit);
      menu->Items()->Items(index)->Click();
    };
    edit->SetText("Genesis");
    SendMessageW(wnd, EM_SETSEL, 7, 7);
    Type(edit, L"!");
    ASSERT_EQ(L"Genesis!", TextOf(edit)) << kind.Name;
    click(0); // Undo
    EXPECT_EQ(L"Genesis", TextOf(edit)) << kind.Name;
    SendMessageW(wnd, EM_SETSEL, 0, 3);
    click(3); // Copy
    EXPECT_EQ(L"Gen", ClipboardText()) << kind.Name;
    EXPECT_EQ(L"Genesis", TextOf(edit)) << kind.Name;
    SendMessageW(wnd, EM_SETSEL, 3, 7);
    click(2); // Cut
    EXPECT_EQ(L"Gen", TextOf(edit)) << kind.Name;
    EXPECT_EQ(L"esis", ClipboardText()) << kind.Name;
    SendMessageW(wnd, EM_SETSEL, 0, 0);
    click(4); // Paste
    EXPECT_EQ(L"esisGen", TextOf(edit)) << kind.Name;
    SendMessageW(wnd, EM_SETSEL, 0, 4);
    click(5); // Delete
    EXPECT_EQ(L"Gen", TextOf(edit)) << kind.Name;
    EXPECT_EQ(L"esis", ClipboardText()) << kind.Name; // Delete leaves the clipboard alone
    SendMessageW(wnd, EM_SETSEL, 1, 1);
    click(7); // Select All
    EXPECT_EQ(0, edit->SelStart()) << kind.Name;
    // The rich edit's whole text takes in its closing paragraph mark.
    EXPECT_GE(edit->SelLength(), 3) << kind.Name;
    EXPECT_FALSE(StandardEditPopupFor(edit)->Items()->Items(7)->Enabled()) << kind.Name;
    delete edit;
  }
}

// The captions are the system's own for the same commands, read here from
// its menu item by item; where it has none, the menu's own English text.
TEST_F(XcEditMenuTest, CaptionsAreTheSystems) {
  std::map<UINT, std::string> system;
  if (HMENU menu = LoadMenuW(GetModuleHandleW(L"user32.dll"), MAKEINTRESOURCEW(1))) {
    HMENU sub = GetSubMenu(menu, 0);
    for (int i = 0; sub && i < GetMenuItemCount(sub); ++i) {
      wchar_t text[300] = {};
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_ID | MIIM_STRING;
      info.dwTypeData = text;
      info.cch = 299;
      if (GetMenuItemInfoW(sub, static_cast<UINT>(i), TRUE, &info) && text[0]) system[info.wID] = WideToAnsi(text);
    }
    DestroyMenu(menu);
  }
  const struct {
    const char* Own;
    UINT Command;
  } items[] = {{"&Undo", WM_UNDO},   {"-", 0},         {"Cu&t", WM_CUT},
               {"&Copy", WM_COPY},   {"&Paste", WM_PASTE}, {"&Delete", WM_CLEAR},
               {"-", 0},             {"Select &All", EM_SETSEL}};
  for (const TEditKind& kind : EditKinds) {
    TCustomEdit* edit = NewServedEdit(kind, Form);
    TPopupMenu* menu = StandardEditPopupFor(edit);
    ASSERT_EQ(8, menu->Items()->Count());
    for (int i = 0; i < 8; ++i) {
      const auto found = system.find(items[i].Command);
      const std::string want = items[i].Command && found != system.end() ? found->second : items[i].Own;
      EXPECT_EQ(want, menu->Items()->Items(i)->Caption()) << kind.Name << " " << i;
    }
    delete edit;
  }
  // The rich edit offers it as its context menu while it has none of its own.
  auto* rich = new TXcRichEdit(Form);
  rich->SetParent(Form);
  rich->HandleNeeded();
  EXPECT_EQ(StandardEditPopupFor(rich, false), rich->ContextMenuFor());
  delete rich;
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
