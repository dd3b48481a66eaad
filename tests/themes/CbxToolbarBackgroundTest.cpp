// A themed toolbar on a dock whose background shows through it: when the
// toolbar (or the dock) changes size, the items are painted at once and only
// the background between them is left to be redrawn.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/themes/CbxTesting.h"
#include "themes/CbxBars.h"

using namespace cbxtest;

namespace {

class CbxToolbarBackground : public TCbxItemTest {
protected:
  void SetUp() override {
    TCbxItemTest::SetUp();
    Dock = new TCbxDock(Form);
    Dock->SetName("dkTop");
    Dock->SetParent(Form);
    Bar = new TCbxToolbar(Form);
    for (const char* caption : {"Genesis", "Exodus", "Leviticus"}) {
      auto* item = new TCbxItem(Form);
      item->SetCaption(caption);
      Bar->Items()->Add(item);
    }
    // As wide as the dock: background beyond the last item.
    Bar->SetFullSize(true);
    Bar->SetCurrentDock(Dock);
    Form->SetClientWidth(500);
    Form->Show();
    PumpMessages();
  }
  // What is left to be redrawn in the toolbar: whether the middle of each
  // shown item is in it, and whether every client pixel outside the items
  // is.
  struct TLeft {
    std::string Items; // one letter per shown item: 'y' to be redrawn, 'n' not
    bool Background = false;
  };
  TLeft UpdateRegion() {
    TLeft left;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    bool any = GetUpdateRgn(Bar->Handle(), rgn, FALSE) != NULLREGION;
    TCbView* view = Bar->View();
    std::vector<TRect> items;
    for (int i = 0; i < view->ViewerCount(); ++i) {
      TCbItemViewer* v = view->Viewers(i);
      if (!v->Shown || v->BoundsRect.IsEmpty()) continue;
      items.push_back(v->BoundsRect);
      const TRect& b = v->BoundsRect;
      left.Items += any && PtInRegion(rgn, (b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2) ? 'y' : 'n';
    }
    int outside = 0, redrawn = 0;
    for (int y = 0; y < Bar->ClientHeight(); ++y)
      for (int x = 0; x < Bar->ClientWidth(); ++x) {
        bool inItem = false;
        for (const TRect& b : items) inItem = inItem || (x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom);
        if (inItem) continue;
        ++outside;
        if (any && PtInRegion(rgn, x, y)) ++redrawn;
      }
    left.Background = outside > 0 && redrawn == outside;
    DeleteObject(rgn);
    return left;
  }
  TCbxDock* Dock = nullptr;
  TCbxToolbar* Bar = nullptr;
};

} // namespace

TEST_F(CbxToolbarBackground, OnlyTheBackgroundBetweenTheItemsIsLeftToRedraw) {
  struct TCase {
    const char* Name;
    bool ParentBackground, OnToolbars;
    const char* Items;
    bool Background;
  } cases[] = {
      {"the dock's background on its toolbars", true, true, "nnn", true},
      {"a background kept off the toolbars", true, false, "nnn", false},
      {"a dock without a background", false, true, "nnn", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Dock->SetUseParentBackground(c.ParentBackground);
    Dock->SetBackgroundOnToolbars(c.OnToolbars);
    ASSERT_FALSE(Dock->ThemedBackground()) << "no visual style paints the dock here";
    PumpMessages();
    ValidateRect(Bar->Handle(), nullptr);
    Bar->RepaintOverBackground();
    TLeft left = UpdateRegion();
    EXPECT_EQ(left.Items, c.Items) << "the items were painted at once";
    EXPECT_EQ(left.Background, c.Background);
  }
  // A change of the toolbar's size (the form's width) does it by itself.
  Dock->SetUseParentBackground(true);
  Dock->SetBackgroundOnToolbars(true);
  PumpMessages();
  ValidateRect(Bar->Handle(), nullptr);
  int width = Bar->Width();
  Form->SetClientWidth(Form->ClientWidth() - 60);
  ASSERT_EQ(Bar->Width(), width - 60);
  TLeft left = UpdateRegion();
  EXPECT_EQ(left.Items, "nnn");
  EXPECT_TRUE(left.Background);
}
