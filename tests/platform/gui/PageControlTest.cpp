/*
 * Drives a page control with three sheets by direct calls, posted clicks and keys, and painting,
 * and checks that sheet order, tab captions, active index and visibility stay in step. The fixture
 * builds the control on the base fixture's form before each test. Direct calls are checked at
 * once, but posted input takes effect only when messages are pumped, so the tests pump before they
 * compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

namespace {

class PageControlTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Pages = new TPageControl(Form);
    Pages->SetParent(Form);
    Pages->SetBounds(8, 8, 320, 200);
    for (const char* caption : {"Search", "Notes", "Maps"}) {
      auto* sheet = new TTabSheet(Form);
      sheet->SetCaption(caption);
      // Joining the page control is what adds the sheet, so the order of these calls gives Search,
      // Notes and Maps the indexes 0, 1 and 2 that the tests rely on.
      sheet->SetPageControl(Pages);
    }
  }

  // Which sheets are visible, as 0/1 per sheet.
  std::vector<int> Shown() const {
    std::vector<int> shown;
    for (int i = 0; i < Pages->PageCount(); ++i) shown.push_back(Pages->Pages(i)->Visible() ? 1 : 0);
    return shown;
  }

  // Asks the native tab control for the tab's rectangle, so a click lands on the tab whatever the
  // font or theme. The point is relative to the control's own window: edges 2 and 52 give x = 27.
  TPoint TabCentre(int index) const {
    RECT r{};
    SendMessageW(Pages->Handle(), TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  TPageControl* Pages = nullptr;
};

} // namespace

TEST_F(PageControlTest, SheetsAreTheTabsAndOnlyTheActiveOneShowsInTheDisplayArea) {
  ASSERT_EQ(Pages->PageCount(), 3);
  EXPECT_EQ(Pages->ActivePageIndex(), 0);
  EXPECT_EQ(Shown(), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(Pages->Tabs()->Strings(2), "Maps");
  TRect display = Pages->DisplayRect();
  EXPECT_EQ(Pages->Pages(0)->BoundsRect(), display);
  Pages->SetActivePageIndex(2);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(Pages->TabIndex(), 2);
  EXPECT_EQ(Pages->Pages(2)->BoundsRect(), display);

  Pages->Pages(1)->SetCaption("Journal");
  EXPECT_EQ(Pages->Tabs()->Strings(1), "Journal");
  // Maps is active at index 2 and moves to the front, giving Maps, Search, Journal. The active
  // index must follow the sheet to 0, not stay on the old number.
  Pages->Pages(2)->SetPageIndex(0);
  EXPECT_EQ(Pages->Tabs()->Strings(0), "Maps");
  EXPECT_EQ(Pages->ActivePageIndex(), 0);
  EXPECT_EQ(Pages->TabIndex(), 0);
  delete Pages->Pages(0); // the active sheet goes: the next takes its place
  ASSERT_EQ(Pages->PageCount(), 2);
  EXPECT_EQ(Pages->Tabs()->Count(), 2);
  EXPECT_EQ(Pages->ActivePage()->Caption(), "Search");
  EXPECT_EQ(Shown(), (std::vector<int>{1, 0}));
  EXPECT_THROW(Pages->Pages(2), EListError);
}

TEST_F(PageControlTest, MouseKeysAndSelectNextPageSwitchSheetsThroughOnChanging) {
  std::vector<std::string> events;
  bool allow = true;
  // Runs while the old sheet is still active, so it records the index being left; OnChange below
  // records the one arrived at. Clearing allow makes it veto the switch.
  Pages->OnChanging = [&](TObject*, bool& allowChange) {
    events.push_back("changing " + std::to_string(Pages->ActivePageIndex()));
    allowChange = allow;
  };
  Pages->OnChange = [&](TObject*) { events.push_back("change " + std::to_string(Pages->ActivePageIndex())); };

  PostClick(Pages, TabCentre(2));
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"changing 0", "change 2"}));
  EXPECT_EQ(Shown(), (std::vector<int>{0, 0, 1}));

  events.clear();
  PostKey(Pages, VK_LEFT);
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"changing 2", "change 1"}));
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 0}));

  events.clear();
  Pages->SelectNextPage(true);
  Pages->SelectNextPage(true); // round to the first
  EXPECT_EQ(events, (std::vector<std::string>{"changing 1", "change 2", "changing 2", "change 0"}));
  EXPECT_EQ(Shown(), (std::vector<int>{1, 0, 0}));
  Pages->SelectNextPage(false);
  EXPECT_EQ(Pages->ActivePageIndex(), 2);

  events.clear();
  allow = false;
  Pages->SelectNextPage(true);
  PostClick(Pages, TabCentre(1));
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  // The wait above ends at the second event. This pump lets a wrongly sent "change" arrive before
  // the lists are compared.
  PumpMessages();
  EXPECT_EQ(events, (std::vector<std::string>{"changing 2", "changing 2"}));
  EXPECT_EQ(Shown(), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(Pages->TabIndex(), 2);
}

TEST_F(PageControlTest, PaintsTheActiveSheetsControls) {
  auto* edit = new TEdit(Form);
  edit->SetParent(Pages->Pages(1));
  edit->SetBounds(10, 10, 150, 22);
  edit->SetText("In the beginning");
  Pages->SetActivePageIndex(1);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Form);
  SaveTestArtifact(*image, "PageControl");
  TRect display = Pages->DisplayRect();
  // Adds up the control's offset in the form, the sheet's in the control and the edit's in the
  // sheet.
  int left = 8 + display.Left + 10, top = 8 + display.Top + 10;
  int dark = 0;
  for (int y = top; y < top + 22; ++y)
    for (int x = left; x < left + 150; ++x) {
      uint32_t c = static_cast<uint32_t>(BitmapPixel(*image, x, y));
      // The three channels together must stay below 288, an average of 96: black counts with 0,
      // white does not with 765.
      dark += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96;
    }
  EXPECT_GT(dark, 40) << "the edit's text on the shown sheet";
}

TEST_F(PageControlTest, CtrlTabTurnsThePagesWhileTheFocusIsInTheControl) {
  auto* edit = new TEdit(Form);
  edit->SetParent(Pages->Pages(0));
  auto* outside = new TEdit(Form);
  outside->SetParent(Form);
  outside->SetBounds(8, 220, 80, 20);
  Pages->SetActivePageIndex(0);
  int changes = 0;
  Pages->OnChange = [&](TObject*) { ++changes; };
  BYTE keys[256] = {};
  // A posted key message carries no modifier state, so Ctrl and Shift are set in this thread's key
  // table, where 0x80 means down. They are released only after pumping, since the key is handled
  // there.
  auto press = [&](bool shift) {
    keys[VK_CONTROL] = 0x80;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostKey(edit, VK_TAB);
    PumpMessages();
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  };
  Form->SetActiveControl(edit);
  press(false);
  EXPECT_EQ(Pages->ActivePageIndex(), 1);
  press(false);
  press(false);
  EXPECT_EQ(Pages->ActivePageIndex(), 0) << "round from the last";
  press(true);
  EXPECT_EQ(Pages->ActivePageIndex(), 2) << "Ctrl+Shift+Tab goes back";
  // The pages went 0, 1, 2, 0 and back to 2, which makes four changes.
  EXPECT_EQ(changes, 4);
  // With the focus elsewhere the key is not the page control's.
  Form->SetActiveControl(outside);
  press(false);
  EXPECT_EQ(Pages->ActivePageIndex(), 2);
}
