/*
 * Drives a checklist box as a user and a caller would: item edits, posted clicks and keys, and a
 * painted image read back pixel by pixel. Expected states are listed in item order, so one
 * comparison checks both the values and the item count. Posted input takes effect only once
 * messages are pumped, so those checks wait for a counter or an index to change before they read
 * states. The paint checks derive their rectangles from the row height and the check column's
 * width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/CheckLst.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

namespace {

class CheckListBoxTest : public TGuiTest {
protected:
  TCheckListBox* AddList() {
    auto* list = new TCheckListBox(Form);
    list->SetParent(Form);
    list->SetBounds(8, 8, 160, 120);
    return list;
  }

  static std::vector<int> States(TCheckListBox* list) {
    std::vector<int> states;
    for (int i = 0; i < list->Items()->Count(); ++i) states.push_back(list->State(i));
    return states;
  }
};

// How many pixels of the rectangle are dark enough to be a tick or text.
int CheckDarkPixels(TBitmap& image, const TRect& r) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      uint32_t c = static_cast<uint32_t>(BitmapPixel(image, x, y));
      // The three colour bytes are summed, so their order does not matter. The limit is 288: a
      // grey of 95 sums to 285 and counts, a grey of 96 does not.
      if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96) ++n;
    }
  return n;
}

} // namespace

TEST_F(CheckListBoxTest, ChecksTravelWithTheirItemsAndObjectsStayTheCallers) {
  auto* list = new TCheckListBox(Form);
  int a = 1, b = 2, c = 3;
  list->Items()->AddObject("Luke", &a);
  list->Items()->AddObject("Acts", &b);
  list->Items()->AddObject("John", &c);
  list->SetChecked(1, true);
  list->SetState(2, cbGrayed);
  EXPECT_EQ(list->Items()->Objects(1), &b);

  // The new item starts unchecked and pushes the checked Acts from 1 to 2 and the greyed John from
  // 2 to 3.
  list->Items()->Insert(0, "Mark");
  EXPECT_EQ(States(list), (std::vector<int>{cbUnchecked, cbUnchecked, cbChecked, cbGrayed}));
  list->Items()->Delete(1); // Luke
  EXPECT_EQ(States(list), (std::vector<int>{cbUnchecked, cbChecked, cbGrayed}));
  list->Items()->Move(2, 0); // John first
  EXPECT_EQ(list->Items()->Strings(0), "John");
  EXPECT_EQ(States(list), (std::vector<int>{cbGrayed, cbUnchecked, cbChecked}));
  // The order was John, Mark, Acts; swapping the ends puts Acts first, with its check and its
  // object.
  list->Items()->Exchange(0, 2);
  EXPECT_EQ(States(list), (std::vector<int>{cbChecked, cbUnchecked, cbGrayed}));
  EXPECT_EQ(list->Items()->Objects(0), &b);

  list->SetParent(Form);
  list->SetSorted(true); // Acts, John, Mark
  EXPECT_EQ(States(list), (std::vector<int>{cbChecked, cbGrayed, cbUnchecked}));
  EXPECT_EQ(list->Items()->Objects(1), &c);
  list->SetItemIndex(1);
  list->SetBorderStyle(bsNone); // a new window
  EXPECT_EQ(States(list), (std::vector<int>{cbChecked, cbGrayed, cbUnchecked}));
  EXPECT_EQ(list->ItemIndex(), 1);
  // Replacing the object of Mark must leave its state alone.
  list->Items()->SetObjects(2, &a);
  EXPECT_EQ(list->Items()->Objects(2), &a);
  EXPECT_EQ(list->State(2), cbUnchecked);
  // Three items remain, so 3 is the first index past the end.
  EXPECT_THROW(list->Checked(3), EListError);
  EXPECT_THROW(list->SetChecked(-1, true), EListError);
  list->Clear();
  EXPECT_EQ(list->Items()->Count(), 0);
}

TEST_F(CheckListBoxTest, MouseOnTheCheckAndSpaceToggleInTheirCycle) {
  auto* list = AddList();
  for (const char* s : {"Genesis", "Exodus", "Leviticus"}) list->Items()->Add(s);
  int clicks = 0;
  list->OnClickCheck = [&](TObject* sender) {
    EXPECT_EQ(sender, list);
    ++clicks;
  };
  int h = list->ItemRect(0).Height();
  ASSERT_GE(h, 15);

  // With rows 16 high, y is 16 + 8 = 24, the middle of the second row.
  PostClick(list, TPoint(6, h + h / 2)); // item 1's check
  ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
  EXPECT_EQ(States(list), (std::vector<int>{cbUnchecked, cbChecked, cbUnchecked}));
  PostClick(list, TPoint(80, 2 * h + h / 2)); // item 2's text: selects only
  ASSERT_TRUE(PumpUntil([&] { return list->ItemIndex() == 2; }));
  // Handles whatever is still queued, so that a late toggle would show in the count.
  PumpMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(list->State(2), cbUnchecked);

  // Space toggles the current item: without grey two states, with it three.
  struct TCase {
    bool allowGrayed;
    std::vector<int> cycle;
  };
  for (const TCase& t : {TCase{false, {cbUnchecked, cbChecked, cbUnchecked}},
                         TCase{true, {cbGrayed, cbUnchecked, cbChecked, cbGrayed}}}) {
    list->SetAllowGrayed(t.allowGrayed);
    // Both cases start from checked, so the first Space gives unchecked without grey and grey with
    // it.
    list->SetState(2, cbChecked);
    std::vector<int> seen;
    for (size_t i = 0; i < t.cycle.size(); ++i) {
      int before = clicks;
      PostKey(list, VK_SPACE);
      ASSERT_TRUE(PumpUntil([&] { return clicks == before + 1; }));
      seen.push_back(list->State(2));
    }
    EXPECT_EQ(seen, t.cycle) << t.allowGrayed;
  }

  list->SetItemEnabled(0, false);
  // No event is expected, so there is nothing to wait for: the queue is emptied and the count
  // compared.
  int before = clicks;
  PostClick(list, TPoint(6, h / 2));
  PumpMessages();
  EXPECT_EQ(clicks, before);
  EXPECT_EQ(list->State(0), cbUnchecked);
}

TEST_F(CheckListBoxTest, PaintsATickInCheckedItemsOnly) {
  auto* list = AddList();
  for (const char* s : {"Psalms", "Proverbs", "Ecclesiastes"}) list->Items()->Add(s);
  list->SetChecked(0, true);
  list->SetItemIndex(2);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(list);
  SaveTestArtifact(*image, "CheckListBox");
  int h = list->ItemRect(0).Height();
  int w = list->CheckWidth();
  // A strip eight pixels high around the row's middle, kept four pixels inside the check column.
  // With rows of 16, item 1 gives y from 20 up to 28.
  auto checkArea = [&](int i) { return TRect(4, i * h + h / 2 - 4, w - 4, i * h + h / 2 + 4); };
  EXPECT_GT(CheckDarkPixels(*image, checkArea(0)), 6) << "the tick";
  EXPECT_LT(CheckDarkPixels(*image, checkArea(1)), 3) << "an empty box";
  EXPECT_LT(CheckDarkPixels(*image, checkArea(2)), 3) << "an empty box, selected";
  // Only the unselected rows are counted for dark text; the selected row is checked by colour
  // below.
  for (int i = 0; i < 2; ++i) EXPECT_GT(CheckDarkPixels(*image, TRect(w, i * h, w + 60, (i + 1) * h)), 10) << "text " << i;
  // The selected item's highlight begins after the check column, its text
  // in the highlight's text colour.
  TColor highlight = static_cast<TColor>(ColorToRGB(clHighlight));
  int text = 0;
  for (int y = 2 * h; y < 3 * h; ++y)
    for (int x = w; x < w + 60; ++x)
      text += BitmapPixel(*image, x, y) == static_cast<TColor>(ColorToRGB(clHighlightText));
  EXPECT_GT(text, 10);
  EXPECT_EQ(BitmapPixel(*image, w + 70, 2 * h + 1), highlight);
  EXPECT_NE(BitmapPixel(*image, 1, 2 * h + 1), highlight);
}
