// Edit, drop-down and combo-box items, and the string list of the combo's
// pop-up: typing into a combo box in a toolbar through key messages
// (completion, Backspace, Up and Down at the ends, Escape, F4), and the
// list's rows, keys and hit test as tables.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/UtilityWindow.h"
#include "tests/commandbars/CbTesting.h"
#include "tests/themes/FakeTheme.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "themes/CbxBars.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"
#include "platform/rtl/Unicode.h"

namespace {

// Plays a script into the in-place edit once it exists: one key message per
// step, each step posted after the messages the one before produced, so a
// character arrives while its key is still down, as when typing. The edit
// ends when it loses the focus: a key step that finds the focus elsewhere
// notes where (FocusLost), for the test to report.
class TKeyScript {
public:
  // One entry of the script: either a message for the edit or, with Msg at 0, a function run
  // between messages while the edit is open.
  struct TStep {
    UINT Msg = 0; // WM_KEYDOWN, WM_KEYUP or WM_CHAR; 0: run Check
    WORD Key = 0;
    std::function<void()> Check;
  };
  std::vector<TStep> Steps;
  TEdit* Edit = nullptr;
  // Keeps only the first loss of focus, since later ones merely follow from it. Empty means the
  // focus stayed until the last key.
  std::string FocusLost;

  // Down and up are separate steps, so the message loop runs between them and the character made
  // from the key is handled before a check that follows.
  void Key(WORD key) {
    Steps.push_back({WM_KEYDOWN, key, {}});
    Steps.push_back({WM_KEYUP, key, {}});
  }
  // A character as a keyboard layout of its script would send it.
  void Char(wchar_t c) { Steps.push_back({WM_CHAR, static_cast<WORD>(c), {}}); }
  void Then(std::function<void()> check) { Steps.push_back({0, 0, std::move(check)}); }
  // Called when the edit begins. It only installs the hook and posts the first probe message; the
  // steps run later, as the edit's own message loop delivers them. The hook keeps a pointer to the
  // script, so the script must outlive the edit.
  void Start(TEdit* edit) {
    Edit = edit;
    for (size_t i = 0; i < Steps.size(); ++i)
      if (Steps[i].Msg == WM_KEYDOWN) Ending = i;
    edit->HookWindowProc([this](TMessage& m, const TWndMethod& next) {
      // Next counts the steps already begun. Once the last key has been posted it is past Ending,
      // and losing the focus is then the normal end of the edit.
      if (m.Msg == WM_KILLFOCUS && Next <= Ending && FocusLost.empty())
        FocusLost = "after " + std::to_string(Next) + " of " + std::to_string(Steps.size()) +
                    " steps the focus went to " + WindowDescription(reinterpret_cast<HWND>(m.WParam)) +
                    ", the foreground window " + WindowDescription(GetForegroundWindow());
      next(m);
    });
    PostMessageW(Probe.Handle(), WM_USER + 7, 0, 0);
  }

private:
  // Index of the step to run next, shared by the probe and the focus hook.
  size_t Next = 0;
  size_t Ending = 0; // the step of the last key pressed, which ends the edit
  // A hidden window whose private message drives the script: each delivery runs one step and posts
  // the next delivery. It is declared last, so it is destroyed first, before the steps and
  // counters its handler uses.
  TUtilityWindow Probe{[this](TMessage& m) {
    // Returning without posting again ends the chain. This happens after the last step, or as soon
    // as the edit's window is gone, so steps left over after Enter or Escape are dropped.
    if (m.Msg != WM_USER + 7 || Next >= Steps.size() || !Edit || !Edit->HandleAllocated()) return;
    // Next moves on before the step runs, so messages handled during a check already see the new
    // position. The reference points into Steps, so a check must not add steps.
    const TStep& s = Steps[Next++];
    if (s.Msg == 0) {
      s.Check();
    } else {
      // Next is already one further, so Next - 1 is the index of this step. The key is posted even
      // when the focus is elsewhere; the note only explains a later failure.
      if (Next - 1 <= Ending && GetFocus() != Edit->Handle() && FocusLost.empty())
        FocusLost = "before key " + std::to_string(s.Key) + " the focus was on " + WindowDescription(GetFocus()) +
                    ", the foreground window " + WindowDescription(GetForegroundWindow());
      UINT scan = s.Msg == WM_CHAR ? 0 : MapVirtualKeyW(s.Key, MAPVK_VK_TO_VSC);
      // The layout Windows gives lParam for key messages: a repeat count of 1 in the low word and
      // the scan code in bits 16 to 23.
      LPARAM data = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
      // Bits 30 and 31 say that the key was down before and is now being released.
      if (s.Msg == WM_KEYUP) data |= static_cast<LPARAM>(0xC0000000u);
      // Posted rather than sent, so the key passes through the message loop, where WM_KEYDOWN can
      // be translated into WM_CHAR. Sending would go straight to the window procedure.
      PostMessageW(Edit->Handle(), s.Msg, s.Key, data);
    }
    // Queued behind the message just posted, so the next step waits for that one to be taken
    // first.
    PostMessageW(Probe.Handle(), WM_USER + 7, 0, 0);
  }};
};

// A form with one docked toolbar holding one combo box, under the fake theme. Run plays a script
// into the combo's in-place edit, and Changes collects what OnChange reports.
class CbxComboTyping : public TCbGuiTest {
protected:
  void SetUp() override {
    TCbGuiTest::SetUp();
    EnsureFakeTheme("EditFake");
    // The nexus is created before the themed dock, toolbar and combo box.
    CreateThemeNexus("EditFake");
    Dock = new TCbxDock(Form);
    Dock->SetName("dkTop");
    Dock->SetParent(Form);
    Bar = new TCbxToolbar(Form);
    Combo = new TCbxComboBoxItem(Form);
    Combo->SetEditWidth(120);
    // The tests rely on these strings and their order: three start with "Ge", the shortest of them
    // is not the first, and "Exodus" at index 3 is the last.
    for (const char* s : {"Genesis", "Gen", "George", "Exodus"}) Combo->Strings()->Add(s);
    Combo->OnChange = [this](TObject*, const std::string& text) { Changes.push_back(text); };
    Bar->Items()->Add(Combo);
    Bar->SetParent(Dock);
    Form->Show();
    // Typing needs the real keyboard focus, so a form that cannot come to the front stops the test
    // here, with the returned text as the reason.
    ASSERT_EQ(BringToFront(Form->Handle()), "");
    Bar->View()->EnsureLayout();
    // Find is asked after the layout. Tests that change the theme or the alignment lay the bar out
    // again and look the viewer up anew.
    Viewer = dynamic_cast<TCbxComboBoxItemViewer*>(Bar->View()->Find(Combo));
  }
  void TearDown() override {
    // The base class tears down first, while the theme is still in place, and the nexus is freed
    // afterwards.
    TCbGuiTest::TearDown();
    FreeThemeNexus();
  }
  // Edits the combo box with the script; the edit ends with the script's
  // last key (Enter or Escape).
  void Run(TKeyScript& script) {
    ASSERT_NE(Viewer, nullptr);
    // The handler keeps a reference to the script after Run returns, so a further edit must go
    // through Run again with a script that is still alive.
    Combo->OnBeginEdit = [&](TCbEditItem*, TCbEditItemViewer*, TEdit* edit) { script.Start(edit); };
    Bar->View()->Select(Viewer);
    // Runs the whole edit, message loop included, and returns once it has ended. What the script
    // recorded can be read after this line.
    Viewer->DoExecute();
    EXPECT_EQ(script.FocusLost, "") << "the edit lost the focus";
  }
  // The edit's text and selection.
  struct TState {
    std::string Text;
    int SelStart, SelLength;
  };
  static TState StateOf(TEdit* e) { return {e->Text(), e->SelStart(), e->SelLength()}; }
  std::vector<std::string> Changes;
  TCbxDock* Dock = nullptr;
  TCbxToolbar* Bar = nullptr;
  TCbxComboBoxItem* Combo = nullptr;
  TCbxComboBoxItemViewer* Viewer = nullptr;
};

TEST_F(CbxComboTyping, CompletionAndBackspace) {
  TInputLock lock;
  TKeyScript script;
  std::vector<TState> seen;
  auto record = [&] { seen.push_back(StateOf(script.Edit)); };
  // Virtual key codes of letters equal their capitals, so without Shift this types a small g. The
  // capital in "Gen" comes from the list's string.
  script.Key('G');
  script.Then(record);
  script.Key('E');
  script.Then(record);
  script.Key(VK_BACK);
  script.Then(record);
  script.Key('N');
  script.Then(record);
  script.Key(VK_RETURN);
  Run(script);
  // The loop indexes expected by the size of seen, so the count has to be right before it starts.
  ASSERT_EQ(seen.size(), 4u);
  struct TExpect {
    const char* Name;
    const char* Text;
    int SelStart, SelLength;
  } expected[] = {
      {"g: the shortest string that starts so", "Gen", 1, 2},
      {"g, e: Gen with its last letter selected", "Gen", 2, 1},
      {"Backspace is not completed", "Ge", 2, 0},
      {"an exact length ends the search at once", "Gen", 3, 0},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(seen[i].Text, expected[i].Text);
    EXPECT_EQ(seen[i].SelStart, expected[i].SelStart);
    EXPECT_EQ(seen[i].SelLength, expected[i].SelLength);
  }
  EXPECT_EQ(Combo->Text(), "Gen") << "Enter takes the text";
  // Four keys give three notices: the e replaces the selected "en" and is completed to "Gen"
  // again, which is no new text. Enter adds none either.
  EXPECT_EQ(Changes, (std::vector<std::string>{"Gen", "Ge", "Gen"})) << "one notice per new text";
}

// Typing Greek or Hebrew (none of whose letters the system's code page
// holds) keeps the text whole in the box, in the text as last typed and in
// the item's text once Enter takes it.
void ExpectTypedWhole(TCbxComboBoxItem* combo, const std::wstring& typed,
                      const std::function<void(TKeyScript&)>& run, const std::vector<std::string>& changes) {
  TKeyScript script;
  std::wstring lastTyped, inBox;
  for (wchar_t c : typed) script.Char(c);
  // Both texts are copied while the edit is open, because the edit may no longer exist once run
  // returns.
  script.Then([&] {
    lastTyped = combo->LastEditTextW();
    inBox = script.Edit->TextW();
  });
  script.Key(VK_RETURN);
  run(script);
  EXPECT_EQ(inBox, typed) << "the edit box";
  EXPECT_EQ(lastTyped, typed) << "the text as last typed";
  EXPECT_EQ(combo->TextW(), typed) << "Enter takes the text whole";
  // The 8-bit form may lose letters, so it is compared with the same conversion of the typed text
  // and not with the text itself.
  EXPECT_EQ(combo->Text(), WideToAnsi(typed)) << "its 8-bit form beside it";
  // The caller's list is passed by reference and so already holds the notices of this run. No
  // string in the list starts with such letters, so nothing is completed and five Greek letters
  // make five notices.
  EXPECT_EQ(changes.size(), typed.size()) << "each character typed was a new text";
}

TEST_F(CbxComboTyping, GreekTypedIsKeptWhole) {
  TInputLock lock;
  ExpectTypedWhole(Combo, L"\u03BB\u03CC\u03B3\u03BF\u03C2", [this](TKeyScript& s) { Run(s); }, Changes);
  // A row of the list in any script becomes the box's text whole.
  const std::wstring row = L"\u1F18\u03BD \u1F00\u03C1\u03C7\u1FC7";
  Combo->Strings()->AddW(row);
  // The new row was added at the end, behind the four of SetUp, so its index is 4.
  Combo->SetItemIndex(Combo->Strings()->Count() - 1);
  EXPECT_EQ(Combo->TextW(), row);
}

TEST_F(CbxComboTyping, HebrewTypedIsKeptWhole) {
  TInputLock lock;
  ExpectTypedWhole(Combo, L"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD",
                   [this](TKeyScript& s) { Run(s); }, Changes);
}

TEST_F(CbxComboTyping, UpAndDownStopAtTheEnds) {
  TInputLock lock;
  TKeyScript script;
  std::vector<std::pair<int, std::string>> seen;
  // The index and the text are recorded together because they can part: Up from index 0 gives -1
  // while the text stays "Genesis".
  auto record = [&] { seen.emplace_back(Combo->ItemIndex(), script.Edit->Text()); };
  script.Key(VK_DOWN);
  script.Then(record);
  script.Key(VK_UP);
  script.Then(record);
  // Jumps to "George" in the middle of the edit, so the next Down reaches the last string and the
  // one after it has nowhere to go.
  script.Then([&] { Combo->SetItemIndex(2); });
  script.Key(VK_DOWN);
  script.Then(record);
  script.Key(VK_DOWN);
  script.Then(record);
  script.Key(VK_RETURN);
  Run(script);
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                      {0, "Genesis"}, {-1, "Genesis"}, {3, "Exodus"}, {3, "Exodus"}}))
      << "Up at the first string leaves the text; Down at the last keeps it";
}

TEST_F(CbxComboTyping, EscapeRestoresTheTextAndTellsSo) {
  TInputLock lock;
  Combo->SetText("Exodus");
  // Drops any notice caused by SetText, leaving only those of the script.
  Changes.clear();
  TKeyScript script;
  script.Key('G');
  script.Key(VK_ESCAPE);
  Run(script);
  EXPECT_EQ(Combo->Text(), "Exodus");
  EXPECT_EQ(Changes, (std::vector<std::string>{"Gen", "Exodus"})) << "the restored text is reported once more";
}

TEST_F(CbxComboTyping, F4OpensTheListWithTheFirstEntrySelected) {
  TInputLock lock;
  TKeyScript script;
  // Filled in by the check while the list is open. If no pop-up opened they stay null, and the
  // test fails at the assertions below instead of inside a message handler.
  TCbPopupWindow* opened = nullptr;
  TCbItemViewer* selected = nullptr;
  script.Key(VK_F4);
  script.Then([&] {
    opened = Bar->View()->OpenedPopup();
    if (opened) selected = opened->View()->Selected();
  });
  script.Key(VK_ESCAPE);
  Run(script);
  ASSERT_NE(opened, nullptr);
  auto* themed = dynamic_cast<TCbxPopupWindow*>(opened);
  ASSERT_NE(themed, nullptr);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->Item(), Combo->List());
  // Closed only now, because the checks above still read the pop-up and its selected viewer.
  Bar->View()->CloseSubmenus();
}

TEST_F(CbxComboTyping, TheListPopupAndItsRows) {
  auto* root = new TCbxRootItem(Form);
  auto* list = new TCbxStringList(Form);
  for (int i = 0; i < 20; ++i) list->Strings()->Add("Row " + std::to_string(i));
  root->Add(list);
  std::unique_ptr<TCbPopupWindow> popup(root->PopupAtControlRect(false, Bounds(100, 100, 80, 20), cbpaLeft));
  auto* themed = dynamic_cast<TCbxPopupWindow*>(popup.get());
  ASSERT_NE(themed, nullptr);
  EXPECT_EQ(themed->ViewType(), CBX_VT_LISTPOPUP);
  EXPECT_FALSE(themed->HasShadow()) << "a list pop-up has no shadow";
  // Paints at once instead of waiting for the message loop; the viewer's scroll bar, used further
  // down, is made by that paint.
  UpdateWindow(popup->Handle());
  auto* viewer = dynamic_cast<TCbxCustomListViewer*>(popup->View()->Find(list));
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->VisibleRows, 8);
  EXPECT_EQ(viewer->BarSpace, GetSystemMetrics(SM_CXVSCROLL)) << "20 rows in 8: room for a scroll bar";
  const int h = viewer->RowHeight;
  // The first x that belongs to the scroll bar and no longer to the rows.
  const int right = viewer->AreaWidth - viewer->BarSpace;
  // The rows cover y from 0 up to but not including 8 * h, so 8 * h - 1 is still row 7 and 8 * h
  // is no row.
  struct TCase {
    const char* Name;
    int X, Y, Row;
  } cases[] = {
      {"just above the first row", 5, -1, -1}, {"the first row", 5, 0, 0},   {"the last shown row", 5, 8 * h - 1, 7},
      {"below the shown rows", 5, 8 * h, -1},  {"left of the rows", -1, 5, -1}, {"over the scroll bar", right + 1, 5, -1},
  };
  for (const TCase& c : cases) EXPECT_EQ(viewer->RowAtPoint(c.X, c.Y), c.Row) << c.Name;
  // A page is the 8 visible rows, and each move is clamped to the list: 15 + 8 = 23 becomes 19,
  // and 10 - 8 gives 2.
  struct TKey {
    WORD Key;
    int From, To;
  } keys[] = {{VK_DOWN, 3, 4}, {VK_UP, 0, 0}, {VK_NEXT, 15, 19}, {VK_NEXT, 19, 19}, {VK_PRIOR, 10, 2}, {VK_END, 4, 19},
              {VK_HOME, 9, 0}};
  for (const TKey& k : keys) {
    list->SetItemIndex(k.From);
    // KeyDown takes the key by reference and sets it to 0 when it has used it, so it needs a
    // variable of its own.
    WORD key = k.Key;
    viewer->KeyDown(key, 0);
    EXPECT_EQ(list->ItemIndex(), k.To) << k.Key << " from " << k.From;
    EXPECT_EQ(key, 0) << "a navigation key is taken";
    EXPECT_TRUE(viewer->TopRow <= k.To && k.To < viewer->TopRow + 8) << "the row is scrolled into view";
  }
  WORD enter = VK_RETURN;
  // Enter chooses the row under the pointer, not the one the keys reached last: the index is 0
  // after Home and becomes 5.
  viewer->SetHoverRow(5);
  viewer->KeyDown(enter, 0);
  EXPECT_EQ(list->ItemIndex(), 5);
  EXPECT_EQ(enter, VK_RETURN) << "Enter is left to the menu";
  ASSERT_NE(viewer->Bar, nullptr) << "the first paint made the scroll bar";
  EXPECT_EQ(viewer->Bar->BarRange, 20);
  EXPECT_EQ(viewer->Bar->BarPageSize, 8);
  viewer->ScrollTo(3);
  EXPECT_EQ(viewer->Bar->BarPosition, 3) << "the rows follow the bar";
  // A full wheel notch is 120. The first 60 is kept without moving anything, and the second
  // completes the notch.
  viewer->MouseWheel(60, 0, 0);
  EXPECT_EQ(viewer->TopRow, 3);
  viewer->MouseWheel(60, 0, 0);
  EXPECT_EQ(viewer->TopRow, 2) << "two half notches up make one row";

  // Dragging past the list's edges scrolls towards the hidden rows: the
  // step grows with the distance.
  struct TAuto {
    // Distances count from 8 * h - 1, the last pixel of the rows: 5 beyond it scrolls one row
    // every 150 ms, 40 beyond two rows and 60 beyond four rows every 100 ms. A negative step
    // scrolls up.
    int Y, Step, Interval;
  } autos[] = {{8 * h - 1 + 5, 1, 150}, {8 * h - 1 + 40, 2, 100}, {8 * h - 1 + 60, 4, 100}, {-5, -1, 150}};
  // The wheel left TopRow at 2, so rows are hidden at both ends and either direction can scroll.
  for (const TAuto& a : autos) {
    SCOPED_TRACE(a.Y);
    // Set by hand in place of a real button press, so that MouseMove treats the movement as a
    // drag.
    viewer->Pressing = true;
    viewer->MouseMove(5, a.Y);
    EXPECT_TRUE(viewer->Bar->AutoScrollOn);
    EXPECT_EQ(viewer->Bar->AutoScrollStep, a.Step);
    EXPECT_EQ(viewer->Bar->AutoScrollInterval, a.Interval);
    // Outside the rows no row is hovered, even while the list is scrolling.
    EXPECT_EQ(viewer->HoverRow, -1);
    viewer->MouseMove(5, 10);
    EXPECT_FALSE(viewer->Bar->AutoScrollOn) << "back over the rows it stops";
  }
  viewer->Pressing = false;
  // With row 0 at the top, dragging upwards has nothing to reveal.
  viewer->ScrollTo(0);
  viewer->Pressing = true;
  viewer->MouseMove(5, -20);
  EXPECT_FALSE(viewer->Bar->AutoScrollOn) << "nothing hidden above the first row";
  viewer->Pressing = false;
  std::unique_ptr<TBitmap> shot = std::make_unique<TBitmap>(popup->Width(), popup->Height(), pf32bit);
  SendMessageW(popup->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(shot->Canvas()->Handle()),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  SaveTestArtifact(*shot, "themes-list-popup");
}

TEST(CbxScrollBarZones, ZoneTable) {
  // Arrows of 16 leave a track of 68, from 16 to 84. A page of 8 in 20 gives a thumb of 68 * 8 /
  // 20 = 27; at position 12, the furthest, it ends at 84. In the third row the thumb is raised to
  // 8, leaving 60 to travel, and position 496 of 992 puts it at 16 + 30 = 46.
  struct TCase {
    const char* Name;
    int Length, Range, Page, Position;
    // From, to of zones 0 to 5 along the bar; -1: the zone does not exist.
    int Zones[6][2];
  } cases[] = {
      {"thumb at the top", 100, 20, 8, 0, {{-1, -1}, {0, 16}, {16, 16}, {16, 43}, {43, 84}, {84, 100}}},
      {"thumb at the end", 100, 20, 8, 12, {{-1, -1}, {0, 16}, {16, 57}, {57, 84}, {84, 84}, {84, 100}}},
      {"the thumb is never shorter than 8", 100, 1000, 8, 496, {{-1, -1}, {0, 16}, {16, 46}, {46, 54}, {54, 84}, {84, 100}}},
      {"nothing to scroll: no thumb", 100, 5, 8, 0, {{16, 84}, {0, 16}, {-1, -1}, {-1, -1}, {-1, -1}, {84, 100}}},
      {"a short bar halves its arrows and has no thumb", 30, 20, 8, 0,
       {{14, 16}, {0, 14}, {-1, -1}, {-1, -1}, {-1, -1}, {16, 30}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRect zones[6];
    // Zones 1 and 5 are the arrows, 3 the thumb, 2 and 4 the track on either side of it; zone 0 is
    // the whole track when there is no thumb.
    CbxScrollBarZones(c.Length, 16, true, c.Range, c.Page, c.Position, zones);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      if (c.Zones[i][0] < 0) {
        // A missing zone is marked by a right edge of -1; its other sides are not checked.
        EXPECT_EQ(zones[i].Right, -1);
        continue;
      }
      EXPECT_EQ(zones[i], (TRect{0, c.Zones[i][0], 16, c.Zones[i][1]}));
    }
  }
}

TEST(CbxStringList, RowsKeysAndHitTest) {
  TCbxStringList list(nullptr);
  for (int i = 0; i < 20; ++i) list.Strings()->Add("Row " + std::to_string(i));
  std::vector<int> changes;
  list.OnChange = [&](TObject*) { changes.push_back(list.ItemIndex()); };
  // An index below -1 is raised to -1, meaning no row, and the call is still reported to OnChange.
  list.SetItemIndex(-5);
  EXPECT_EQ(list.ItemIndex(), -1);
  list.SetItemIndex(7);
  EXPECT_EQ(changes, (std::vector<int>{-1, 7}));
  EXPECT_EQ(list.RowText(3), "Row 3");
  // Valid rows end at 19; a row past the end gives an empty text instead of an error.
  EXPECT_EQ(list.RowText(20), "");
  // The typed text comes first and case does not matter. Text longer than the string, as in the
  // next check, can never be its beginning.
  EXPECT_TRUE(CbxStartsText("ge", "Genesis"));
  EXPECT_FALSE(CbxStartsText("gene", "Gen"));
}

} // namespace

namespace {

// A combo box in a toolbar in the Default theme: a white box with the
// drop-down button at its right, the text inside, the in-place edit over the
// text area only.
TEST_F(CbxComboTyping, PaintedInTheDefaultTheme) {
  // SetUp installed the fake theme, which has to go before another nexus is made. The registration
  // outlives a single test, so it is done only if still needed.
  FreeThemeNexus();
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  Combo->SetText("Genesis");
  // Positions computed under the fake theme no longer hold. They are discarded and laid out again
  // before the viewer is looked up and measured.
  Bar->View()->InvalidatePositions();
  Bar->Arrange();
  Bar->View()->EnsureLayout();
  Viewer = dynamic_cast<TCbxComboBoxItemViewer*>(Bar->View()->Find(Combo));
  ASSERT_NE(Viewer, nullptr);
  const TRect b = Viewer->BoundsRect;
  EXPECT_EQ(b.Width(), 120) << "the edit width";
  EXPECT_EQ(b.Height() % 2, 1) << "the Default theme makes item heights odd";
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Bar);
  SaveTestArtifact(*shot, "themes-combo-toolbar");
  const TColor window = ColorToRGB(clWindow);
  // Twenty-five pixels from the right lies left of the 13-pixel button and beyond the short text
  // in a box 120 wide. Seven from the right is the middle of the button.
  EXPECT_EQ(BitmapPixel(*shot, b.Right - 25, b.Top + b.Height() / 2), window) << "the box is white after its text";
  EXPECT_NE(BitmapPixel(*shot, b.Right - 7, b.Top + b.Height() / 2), window) << "the button's arrow";
  TRect edit;
  Viewer->GetEditControlBounds(edit);
  EXPECT_GE(edit.Left, b.Left);
  EXPECT_LE(edit.Right, b.Right - 13) << "left of the 13-pixel button";
  EXPECT_TRUE(edit.Top + 3 > b.Top && edit.Bottom - 3 < b.Bottom) << "the edit loop takes 3 more off each side";
}

} // namespace

// The in-place edit is the themed edit control, made with the item's
// alignment; typing into the window made anew still completes and the
// text still reaches the item. (One edit per test: the first one's Enter
// closes the bar's menu loop.)
TEST_F(CbxComboTyping, TheEditTakesTheItemsAlignment) {
  TInputLock lock;
  Combo->SetAlignment(taCenter);
  Bar->View()->EnsureLayout();
  Viewer = dynamic_cast<TCbxComboBoxItemViewer*>(Bar->View()->Find(Combo));
  TKeyScript script;
  bool themed = false;
  // Starts at a value the masked style cannot have, so a check that never ran cannot pass as
  // left-aligned, which is 0.
  LONG_PTR style = -1;
  TState typed{};
  // Runs before the first key, so the window's class and style are read as the edit starts.
  script.Then([&] {
    auto* edit = dynamic_cast<TCbxEdit*>(script.Edit);
    themed = edit && edit->Alignment() == taCenter;
    style = GetWindowLongPtrW(script.Edit->Handle(), GWL_STYLE) & (ES_RIGHT | ES_CENTER);
  });
  script.Key('E');
  script.Then([&] { typed = StateOf(script.Edit); });
  script.Key(VK_RETURN);
  Run(script);
  EXPECT_TRUE(themed) << "a TCbxEdit with the item's alignment";
  EXPECT_EQ(style, ES_CENTER);
  EXPECT_EQ(typed.Text, "Exodus") << "completed in the window made anew";
  EXPECT_EQ(typed.SelStart, 1);
  EXPECT_EQ(Combo->Text(), "Exodus");
}

TEST(CbxEdit, ANewAlignmentMakesANewWindowWithTheText) {
  TForm form(nullptr);
  TCbxEdit edit(nullptr);
  edit.SetParent(&form);
  edit.SetText("Psalm 23");
  HWND first = edit.Handle();
  // ES_LEFT is 0, so left alignment shows as neither of the other two bits being set.
  EXPECT_EQ(GetWindowLongPtrW(first, GWL_STYLE) & (ES_RIGHT | ES_CENTER), ES_LEFT);
  edit.SetAlignment(taLeftJustify);
  EXPECT_EQ(edit.Handle(), first) << "the same alignment keeps the window";
  edit.SetAlignment(taCenter);
  EXPECT_EQ(GetWindowLongPtrW(edit.Handle(), GWL_STYLE) & (ES_RIGHT | ES_CENTER), ES_CENTER);
  edit.SetAlignment(taRightJustify);
  EXPECT_EQ(GetWindowLongPtrW(edit.Handle(), GWL_STYLE) & (ES_RIGHT | ES_CENTER), ES_RIGHT);
  // The text has passed through two changes of alignment by now, each of which had to carry it
  // over.
  EXPECT_EQ(edit.Text(), "Psalm 23");
  // Both objects are locals, so the edit is taken off the form before either destructor runs.
  edit.SetParent(nullptr);
}

// The image inside the box: at the text area's left, centred up and down;
// the combo box shows the image of its chosen string; a disabled item shows
// the image's disabled look, never its colours.
TEST_F(CbxComboTyping, TheBoxShowsTheItemsImage) {
  FreeThemeNexus();
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  const TColor green = 0x00FF00, red = 0x0000FF;
  TImageList images(nullptr, 16, 16);
  // Two 16-pixel images side by side: index 0 is green and index 1 red. The mask colour occurs in
  // neither, so both are drawn as full squares, which the bounding box below relies on.
  TBitmap strip(32, 16, pf32bit);
  strip.Canvas()->Brush()->SetColor(green);
  strip.Canvas()->FillRect(TRect{0, 0, 16, 16});
  strip.Canvas()->Brush()->SetColor(red);
  strip.Canvas()->FillRect(TRect{16, 0, 32, 16});
  images.AddMasked(strip, clFuchsia);
  auto* edit = new TCbxEditItem(Form);
  edit->SetEditWidth(100);
  edit->SetText("Ruth");
  edit->SetImages(&images);
  edit->SetImageIndex(0);
  edit->SetShowImage(true);
  Bar->Items()->Add(edit);
  Combo->SetImages(&images);
  Combo->SetImageIndex(0);
  Combo->SetShowImage(true);
  // The combo's own image index stays 0, the green one. Its second string is chosen, so red must
  // appear and green must not.
  Combo->SetItemIndex(1);
  Bar->View()->InvalidatePositions();
  Bar->Arrange();
  Bar->View()->EnsureLayout();
  // The distance from the item's edge to the text area, across and down, taken from the current
  // theme so that the expected place follows its metrics.
  const int m60 = CurrentTheme->GetMetricInt(60), dx = m60 + CurrentTheme->GetMetricInt(61),
            dy = m60 + CurrentTheme->GetMetricInt(62);
  struct TCase {
    const char* Name;
    TCbxEditItem* Item;
    bool Enabled;
    // clNone in Shown means that no particular colour is expected, as for the disabled look.
    TColor Shown, NotShown;
  } cases[] = {
      {"an edit item", edit, true, green, red},
      {"a combo box on its second string", Combo, true, red, green},
      {"a disabled edit item", edit, false, clNone, green},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Item->SetEnabled(c.Enabled);
    Bar->View()->EnsureLayout();
    const TRect b = Bar->View()->Find(c.Item)->BoundsRect;
    std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Bar);
    if (c.Shown != clNone) {
      int top = b.Top + dy, bottom = b.Bottom - dy;
      // The extra 1 gives an odd spare pixel to the space above: in an area from 3 to 22 the image
      // starts at (3 + 22 - 16 + 1) / 2 = 5, with 2 pixels above and 1 below.
      EXPECT_EQ(ColorBox(*shot, b, c.Shown), Bounds(b.Left + dx, (top + bottom - 16 + 1) / 2, 16, 16));
    }
    EXPECT_TRUE(ColorBox(*shot, b, c.NotShown).IsEmpty());
    // The text right of the image: window text, or grey text when disabled.
    TRect text{b.Left + dx + 16, b.Top + dy, b.Right - dx, b.Bottom - dy};
    // The other state's colour is looked for as well, so text drawn in the wrong state's colour is
    // caught.
    TColor ink = ColorToRGB(c.Enabled ? clWindowText : clGrayText), other = ColorToRGB(c.Enabled ? clGrayText : clWindowText);
    EXPECT_FALSE(ColorBox(*shot, text, ink).IsEmpty()) << "the text's colour";
    EXPECT_TRUE(ColorBox(*shot, text, other).IsEmpty());
    if (!c.Enabled) SaveTestArtifact(*shot, "themes-edit-items-with-images");
  }
}
