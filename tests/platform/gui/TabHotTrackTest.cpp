// Hot tracking of owner-drawn tabs: the control follows the tab under the
// mouse itself, and its default drawing shows the hot tab's caption in the
// hot-track colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/TabControls.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

namespace {

class TabHotTrack : public TGuiTest {
protected:
  TTabControl* MakeTabs(bool hotTrack) {
    auto* tabs = new TTabControl(Form);
    for (const char* s : {"Law", "Prophets", "Writings"}) tabs->Tabs()->Add(s);
    tabs->SetParent(Form);
    tabs->SetBounds(8, 8, 320, 120);
    // Owner drawing is on in both tests, so they differ only in hot tracking.
    tabs->SetOwnerDraw(true);
    tabs->SetHotTrack(hotTrack);
    return tabs;
  }
  static RECT TabRect(TTabControl* tabs, int i) {
    RECT r{};
    SendMessageW(tabs->Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  static void MoveOver(TTabControl* tabs, int x, int y) {
    // The position is in client coordinates and no button is held. Pumping before the return means
    // that the caller can read HotTab() at once.
    PostMessageW(tabs->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PumpMessages();
  }
  static void MoveOverTab(TTabControl* tabs, int i) {
    RECT r = TabRect(tabs, i);
    MoveOver(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Only exact matches count, so pixels blended at a letter's edge are left out; a caption can be
  // expected to give more than 0, not a set number.
  static int Count(TBitmap& image, const RECT& r, TColor c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += BitmapPixel(image, x, y) == c;
    return n;
  }
};

} // namespace

TEST_F(TabHotTrack, TheTabUnderTheMouseIsHotAndDrawnSo) {
  TTabControl* tabs = MakeTabs(true);
  EXPECT_EQ(tabs->HotTab(), -1);
  // The order matters: it ends on tab 0, which the painted image below expects to be hot.
  for (int tab : {1, 2, 0}) {
    MoveOverTab(tabs, tab);
    EXPECT_EQ(tabs->HotTab(), tab);
  }
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(tabs);
  SaveTestArtifact(*image, "TabControlOwnerDrawHot");
  // Pixels hold plain RGB values, so the system colour has to be resolved before it can be
  // compared with them.
  const TColor hot = ColorToRGB(clHotLight);
  EXPECT_GT(Count(*image, TabRect(tabs, 0), hot), 0) << "the hot caption";
  // Tab 1 was hot earlier in the loop, so a count of 0 also shows that the highlight does not stay
  // behind.
  EXPECT_EQ(Count(*image, TabRect(tabs, 1), hot), 0);
  // Below the tabs, and once the mouse has left, no tab is hot.
  MoveOver(tabs, 100, 100);
  EXPECT_EQ(tabs->HotTab(), -1);
  MoveOverTab(tabs, 1);
  tabs->Perform(CM_MOUSELEAVE);
  EXPECT_EQ(tabs->HotTab(), -1);
}

TEST_F(TabHotTrack, WithoutHotTrackNoTabIsHot) {
  TTabControl* tabs = MakeTabs(false);
  MoveOverTab(tabs, 1);
  EXPECT_EQ(tabs->HotTab(), -1);
  tabs->SetHotTrack(true);
  MoveOverTab(tabs, 1);
  EXPECT_EQ(tabs->HotTab(), 1);
  // Switching off has to clear the hot tab at once, with no further mouse move.
  tabs->SetHotTrack(false);
  EXPECT_EQ(tabs->HotTab(), -1);
}
