// Views over item trees: measuring, notices while a view shows the tree,
// chevron priority, embedded groups, hints and accelerators.
#include <gtest/gtest.h>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "tests/GuiTesting.h"

namespace {

class CbViewFixture : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Root = new TCbRootItem(Form);
  }
  TCbItem* Add(const std::string& caption, TCbCustomItem* parent = nullptr) {
    auto* item = new TCbItem(Form);
    item->SetCaption(caption);
    (parent ? parent : Root)->Add(item);
    return item;
  }
  TCbRootItem* Root = nullptr;
};

int MenuFontHeight() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, CbMenuFont()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight + tm.tmExternalLeading;
}

} // namespace

TEST_F(CbViewFixture, MenuItemsAndSeparatorsMeasureFromTheFont) {
  Add("&Open");
  Root->Add(new TCbSeparatorItem(Form));
  Add("Save\tCtrl+S");
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  view.EnsureLayout();
  int h = MenuFontHeight() + 4;
  EXPECT_EQ(view.Viewers(0)->BoundsRect.Height(), h); // no image list: the image column is as wide as the row
  int tm = MenuFontHeight();
  EXPECT_EQ(view.Viewers(1)->BoundsRect.Height(), (2 * tm + 2) / 3);
  EXPECT_EQ(view.Viewers(0)->BoundsRect.Width(), view.Viewers(2)->BoundsRect.Width()); // same width
  EXPECT_GT(view.Viewers(2)->BoundsRect.Width(), view.Viewers(0)->BoundsRect.Width() - 1);
}

TEST_F(CbViewFixture, NoticesKeepTheViewInStep) {
  TCbItem* a = Add("A");
  TCbItem* b = Add("B");
  TCbView view(Form, nullptr, Root, Form, true, false, true);
  view.EnsureLayout();
  ASSERT_EQ(view.ViewerCount(), 2);
  TCbItem* c = new TCbItem(Form);
  c->SetCaption("C");
  Root->Insert(1, c);
  ASSERT_EQ(view.ViewerCount(), 3);
  EXPECT_EQ(view.Viewers(1)->Item(), c);
  EXPECT_TRUE(view.LayoutValid()); // laid out again right after the notice
  EXPECT_EQ(view.PriorityOrder().front()->Item(), c); // new items are hidden last
  view.Select(view.Find(b));
  delete b;
  EXPECT_EQ(view.ViewerCount(), 2);
  EXPECT_EQ(view.Selected(), nullptr);
  EXPECT_THROW(view.Find(b), ECbItemError);
  a->SetVisible(false);
  EXPECT_FALSE(view.Find(a)->Shown);
}

TEST_F(CbViewFixture, EmbeddedGroupsShowTheirChildrenInline) {
  Add("Before");
  auto* group = new TCbItem(Form);
  group->SetItemStyle(group->ItemStyle() | tsEmbeddedGroup);
  Root->Add(group);
  Add("One", group);
  Add("Two", group);
  Add("After");
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  ASSERT_EQ(view.ViewerCount(), 5);
  EXPECT_FALSE(view.Viewers(1)->Shown); // the group's own viewer
  EXPECT_EQ(view.Viewers(2)->GroupDepth, 1);
  Add("Three", group); // relayed through the group to the view
  ASSERT_EQ(view.ViewerCount(), 6);
  EXPECT_EQ(view.Viewers(4)->Item()->Caption(), "Three");
  delete group; // its viewer and its members' viewers go
  ASSERT_EQ(view.ViewerCount(), 2);
  EXPECT_EQ(view.Viewers(1)->Item()->Caption(), "After");
}

// An item inserted into a group goes before the viewer of the member that
// now follows it; a view that has no viewer of the group (a customizing
// view does not open the groups inside groups) shows nothing more.
TEST_F(CbViewFixture, ItemsInsertedIntoAGroupTakeTheirPlaceOrNone) {
  auto group = [&](TCbCustomItem* parent) {
    auto* g = new TCbItem(Form);
    g->SetItemStyle(g->ItemStyle() | tsEmbeddedGroup);
    parent->Add(g);
    return g;
  };
  Add("Before");
  TCbItem* outer = group(Root);
  TCbItem* inner = group(outer);
  Add("One", inner);
  Add("Three", inner);
  Add("After");
  TCbView open(Form, nullptr, Root, Form, true, false, false);
  TCbView customizing(Form, nullptr, Root, Form, true, true, false);
  ASSERT_EQ(open.ViewerCount(), 6);
  ASSERT_EQ(customizing.ViewerCount(), 3);
  auto* two = new TCbItem(Form);
  two->SetCaption("Two");
  inner->Insert(1, two);
  ASSERT_EQ(open.ViewerCount(), 7);
  EXPECT_EQ(open.Viewers(4)->Item(), two);
  EXPECT_EQ(open.Viewers(4)->GroupDepth, 2);
  EXPECT_EQ(open.Viewers(5)->Item()->Caption(), "Three");
  EXPECT_EQ(customizing.ViewerCount(), 3) << "no viewer of the inner group, no member";
  for (int i = 0; i < customizing.ViewerCount(); ++i) EXPECT_NE(customizing.Viewers(i)->Item(), two);
}

TEST_F(CbViewFixture, PriorityDecidesWhatGoesBehindTheChevron) {
  class TChevronView : public TCbView {
  public:
    using TCbView::TCbView;
    TCbCustomItem* Chevron = nullptr;
    TCbCustomItem* GetChevronItem() override { return Chevron; }
  };
  for (int i = 0; i < 6; ++i) Add("Button " + std::to_string(i));
  auto* chevron = new TCbItem(Form);
  TChevronView view(Form, nullptr, Root, Form, true, false, true);
  view.Chevron = chevron;
  view.RebuildViewers();
  view.NewItemsFirstInPriority = false;
  view.EnsureLayout();
  int full = view.BaseSize.X;
  view.ChevronLength = 12;
  view.ChevronLimit = full - 10;
  view.InvalidatePositions();
  view.EnsureLayout();
  EXPECT_TRUE(view.Viewers(5)->BehindChevron);
  EXPECT_TRUE(view.Viewers(6)->Shown); // the chevron's own viewer
  view.GivePriority(view.Viewers(5));
  EXPECT_FALSE(view.Viewers(5)->BehindChevron);
  EXPECT_TRUE(view.Viewers(4)->BehindChevron);
  EXPECT_EQ(view.TopPriorityViewer(), view.Viewers(5));
  delete chevron;
}

TEST_F(CbViewFixture, AcceleratorsAndSelectionSteps) {
  Add("&Open");
  Add("&Other");
  Add("Print");
  TCbItem* disabled = Add("&Quit");
  disabled->SetEnabled(false);
  Add(" blank");
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  bool only = false;
  EXPECT_EQ(view.FindAccelViewer(nullptr, 'o', false, only), view.Viewers(0));
  EXPECT_FALSE(only);
  EXPECT_EQ(view.FindAccelViewer(view.Viewers(0), 'O', false, only), view.Viewers(1));
  EXPECT_EQ(view.FindAccelViewer(nullptr, 'p', false, only), view.Viewers(2));
  EXPECT_TRUE(only);
  EXPECT_EQ(view.FindAccelViewer(nullptr, 'p', true, only), nullptr); // first letters only when allowed
  EXPECT_EQ(view.FindAccelViewer(nullptr, 'q', false, only), view.Viewers(3));
  EXPECT_TRUE(only); // a disabled match is always the only one
  EXPECT_EQ(view.FindAccelViewer(nullptr, ' ', false, only), nullptr); // a blank never matches a first letter
  EXPECT_EQ(view.StepToSelectable(view.Viewers(4), true), view.Viewers(0)); // wraps
  EXPECT_EQ(view.StepToSelectable(nullptr, false), view.Viewers(4));
}

TEST_F(CbViewFixture, HintsComeFromTheHintOrTheCaption) {
  TCbItem* plain = Add("&Find...");
  TCbItem* hinted = Add("Go");
  hinted->SetHint("Go there|Goes to the place");
  auto* sub = new TCbSubmenuItem(Form);
  sub->SetCaption("&More");
  Root->Add(sub);
  TCbItem* noAuto = Add("Quiet");
  noAuto->SetOptions(cboNoAutoHint);
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  EXPECT_EQ(view.Find(plain)->GetHintText(), "Find");
  EXPECT_EQ(view.Find(hinted)->GetHintText(), "Go there");
  EXPECT_EQ(view.Find(sub)->GetHintText(), ""); // a plain submenu shows its caption already
  EXPECT_EQ(view.Find(noAuto)->GetHintText(), "");
}

TEST_F(CbViewFixture, HintsNameTheShortcutWhileTheApplicationAsks) {
  TCbItem* keyed = Add("&Open...");
  keyed->SetShortCut(ShortCut('O', ssCtrl));
  TCbItem* tabbed = Add("&Print\tCtrl+Alt+P");
  tabbed->SetShortCut(ShortCut('Q', ssCtrl)); // the caption's text wins
  TCbItem* trailingTab = Add("&Close\t");
  trailingTab->SetShortCut(ShortCut('W', ssCtrl));
  TCbItem* none = Add("&Save");
  TCbItem* quiet = Add("Quiet");
  quiet->SetOptions(cboNoAutoHint);
  quiet->SetShortCut(ShortCut('K', ssCtrl)); // no hint: nothing to add to
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  std::string ctrlO = ShortCutToText(ShortCut('O', ssCtrl)), ctrlW = ShortCutToText(ShortCut('W', ssCtrl));
  EXPECT_EQ(view.Find(keyed)->GetHintText(), "Open (" + ctrlO + ")");
  EXPECT_EQ(view.Find(tabbed)->GetHintText(), "Print (Ctrl+Alt+P)");
  EXPECT_EQ(view.Find(trailingTab)->GetHintText(), "Close (" + ctrlW + ")");
  EXPECT_EQ(view.Find(none)->GetHintText(), "Save");
  EXPECT_EQ(view.Find(quiet)->GetHintText(), "");
  CbHintShortCuts = false;
  EXPECT_EQ(view.Find(keyed)->GetHintText(), "Open");
  CbHintShortCuts = true;
}

// New images on a toolbar's items reach the submenu that is open: its rows
// grow to the images' height at once.
TEST_F(CbViewFixture, NewImagesReachAnOpenSubmenu) {
  auto* sub = new TCbSubmenuItem(Form);
  sub->SetCaption("&More");
  Root->Add(sub);
  Add("&Inner", sub);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  view.Select(view.Find(sub));
  ASSERT_TRUE(view.OpenChildPopup(false));
  TCbView* child = view.OpenedView();
  ASSERT_NE(child, nullptr);
  child->EnsureLayout();
  EXPECT_EQ(child->Viewers(0)->BoundsRect.Height(), MenuFontHeight() + 4);
  TCbImageList big(nullptr, 32, 32);
  Root->SetSubMenuImages(&big);
  EXPECT_TRUE(child->LayoutValid());
  EXPECT_EQ(child->Viewers(0)->BoundsRect.Height(), std::max(MenuFontHeight() + 4, 32 + 3));
  view.CloseSubmenus();
  Root->SetSubMenuImages(nullptr);
}
