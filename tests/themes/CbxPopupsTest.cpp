// Themed pop-ups: the view type each kind of pop-up answers, the theme's
// borders and window class, shadows after showing, the placement of a menu
// at a control's rectangle and of pop-ups joined to their item.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "tests/commandbars/CbTesting.h"
#include "tests/themes/FakeTheme.h"
#include "themes/CbxBars.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"

namespace {

// A theme with 5 x 4 pop-up borders, pop-ups joined to their items and a
// chosen shadow kind.
class TPopupTheme : public TFakeTheme {
public:
  using TFakeTheme::TFakeTheme;
  // Static because the registered factory builds the theme from its name alone; tests steer it
  // through these without needing the instance.
  static int ShadowKind;
  static bool Joined;
  int GetPopupShadowKind() override { return ShadowKind; }
  void GetViewBorderSize(int viewType, TPoint& size) override {
    // A pop-up's outer size exceeds its client area by twice this: 10 across and 8 down. The
    // unequal numbers also show up a mix-up of the two axes.
    size = IsPopupViewType(viewType) ? TPoint{5, 4} : TPoint{1, 1};
  }
  // Metric 1 is the one that reports joined pop-ups; every other index answers false.
  bool GetMetricBool(int index) override { return index == 1 && Joined; }
};
int TPopupTheme::ShadowKind = 1;
bool TPopupTheme::Joined = true;

// Runs each test under the fake theme with a root of three captioned items. Tests that need other
// shadow or joining behaviour change the statics before they open a pop-up.
class CbxPopups : public TCbGuiTest {
protected:
  void SetUp() override {
    TCbGuiTest::SetUp();
    // The registration may still be there from an earlier test in the same process, so it is made
    // only once.
    if (!IsThemeRegistered("PopupFake"))
      RegisterTheme("PopupFake", [](const std::string& n) -> std::unique_ptr<TCbxTheme> {
        return std::make_unique<TPopupTheme>(n);
      });
    // Statics keep their values between tests, so both are put back to the defaults here.
    TPopupTheme::ShadowKind = 1;
    TPopupTheme::Joined = true;
    CreateThemeNexus("PopupFake");
    Root = new TCbxRootItem(Form);
    for (int i = 0; i < 3; ++i) {
      auto* item = new TCbxItem(Form);
      item->SetCaption("Item " + std::to_string(i));
      Root->Add(item);
    }
  }
  // Undoes SetUp in reverse: the base fixture is torn down while the theme still exists, and the
  // theme goes last.
  void TearDown() override {
    TCbGuiTest::TearDown();
    FreeThemeNexus();
  }
  // The caller owns the returned window, and letting go of the pointer destroys it.
  std::unique_ptr<TCbPopupWindow> OpenAt(const TRect& control, uint8_t alignment = cbpaLeft) {
    return std::unique_ptr<TCbPopupWindow>(Root->PopupAtControlRect(false, control, alignment));
  }
  TCbxRootItem* Root = nullptr;
};

TEST_F(CbxPopups, ViewTypesBordersAndWindowClass) {
  auto* sub = new TCbxSubmenuItem(Form);
  sub->SetCaption("More");
  auto* tool = new TCbxSubmenuItem(Form);
  tool->SetCaption("Colours");
  tool->SetToolBoxPopup(true);
  // Each submenu gets a child, so that it has something to show when its pop-up is created below.
  for (TCbxSubmenuItem* s : {sub, tool}) {
    auto* child = new TCbxItem(Form);
    child->SetCaption("Child");
    s->Add(child);
    Root->Add(s);
  }
  std::unique_ptr<TCbPopupWindow> menu = OpenAt(Bounds(100, 100, 50, 20));
  auto* themed = dynamic_cast<TCbxPopupWindow*>(menu.get());
  ASSERT_NE(themed, nullptr);
  EXPECT_EQ(themed->ViewType(), CBX_VT_POPUP);
  // The window message must give the same answer as the method, since other code may know only the
  // handle.
  EXPECT_EQ(SendMessageW(menu->Handle(), CM_CBXVIEWTYPE, 0, 0), CBX_VT_POPUP);
  EXPECT_EQ(menu->Width() - menu->ClientWidth(), 10) << "the theme's borders";
  EXPECT_EQ(menu->Height() - menu->ClientHeight(), 8);
  wchar_t name[64] = {};
  GetClassNameW(menu->Handle(), name, 64);
  EXPECT_EQ(std::wstring(name), L"TCbxPopupWindowS") << "shadowed pop-ups have a class of their own";
  // The drop shadow is a style of the window class, shared by all windows of that class, so
  // shadowed and unshadowed pop-ups cannot use the same one.
  EXPECT_TRUE(GetClassLongPtrW(menu->Handle(), GCL_STYLE) & CS_DROPSHADOW);
  EXPECT_FALSE(GetClassLongPtrW(menu->Handle(), GCL_STYLE) & CS_DBLCLKS);

  struct TCase {
    TCbxSubmenuItem* Item;
    int ViewType;
  } cases[] = {{sub, CBX_VT_POPUP}, {tool, CBX_VT_TOOLBOXPOPUP}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item->Caption());
    TCbView* view = menu->View();
    view->EnsureLayout();
    // The viewer belongs to the open menu's view, so the menu has to stay alive while child
    // pop-ups are created from it. Each child is released at the end of its round.
    TCbItemViewer* viewer = view->Find(c.Item);
    ASSERT_NE(viewer, nullptr);
    std::unique_ptr<TCbPopupWindow> child(c.Item->CreatePopup(view, viewer, true, false, false, {0, 0}, cbpaLeft));
    auto* w = dynamic_cast<TCbxPopupWindow*>(child.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ViewType(), c.ViewType);
  }

  auto* bar = new TCbxToolbar(Form);
  // A chevron pop-up has its own view type even though it is made through the same NewPopupWindow
  // call as other pop-ups.
  std::unique_ptr<TCbPopupWindow> chevron(bar->ChevronItem()->NewPopupWindow(nullptr, false));
  ASSERT_NE(dynamic_cast<TCbxChevronPopupWindow*>(chevron.get()), nullptr);
  EXPECT_EQ(static_cast<TCbxPopupWindow*>(chevron.get())->ViewType(), CBX_VT_CHEVRONPOPUP);
}

TEST_F(CbxPopups, AMenuNearTheBottomOpensAboveItsControl) {
  // Joined pop-ups overlap their item by a pixel; without joining the edges must meet exactly,
  // which the comparisons below rely on.
  TPopupTheme::Joined = false;
  RECT work{};
  // The work area leaves out the taskbar. The second case's control ends at work.bottom - 25 + 20,
  // so only 5 pixels remain below it, too few for three items.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  struct TCase {
    const char* Name;
    TRect Control;
    uint8_t Alignment;
    bool Above;
  } cases[] = {
      {"room below", Bounds(200, 200, 80, 20), cbpaLeft, false},
      {"at the bottom", Bounds(200, work.bottom - 25, 80, 20), cbpaLeft, true},
      {"right-aligned", Bounds(300, 200, 80, 20), cbpaRight, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TCbPopupWindow> menu = OpenAt(c.Control, c.Alignment);
    TRect r = menu->BoundsRect();
    if (c.Above)
      EXPECT_EQ(r.Bottom, c.Control.Top) << "it ends where the control starts";
    else
      EXPECT_EQ(r.Top, c.Control.Bottom) << "it starts below the control";
    // The aligned side is the one that must match: the right-aligned case expects its right edge
    // at 300 + 80 = 380.
    if (c.Alignment == cbpaRight)
      EXPECT_EQ(r.Right, c.Control.Right);
    else
      EXPECT_EQ(r.Left, c.Control.Left);
    // The window keeps the rectangle for itself, so the root item can drop its own copy and a
    // later pop-up does not inherit it.
    EXPECT_EQ(static_cast<TCbxPopupWindow*>(menu.get())->ControlRect, c.Control);
    EXPECT_TRUE(Root->PopupControlRect.IsEmpty()) << "the root item forgets the rectangle afterwards";
  }
}

// Uses no fixture and opens no window, as only the arithmetic is checked, so it creates and frees
// the theme nexus itself.
TEST(CbxPopupPlacement, JoinedPopupsTable) {
  if (!IsThemeRegistered("PopupFake"))
    RegisterTheme("PopupFake", [](const std::string& n) -> std::unique_ptr<TCbxTheme> {
      return std::make_unique<TPopupTheme>(n);
    });
  CreateThemeNexus("PopupFake");
  struct TCase {
    const char* Name;
    bool Submenu;
    TRect Parent;
    // X and Y are the position asked for; the Base values are what must reach the base computation
    // after the adjustment.
    int X, Y;
    // What the base computation is handed.
    int BaseX, BaseY, BaseW, BaseH, BaseParentRight, BaseParentBottom;
  } cases[] = {
      {"a drop-down below a button: joined by a pixel", false, Rect(100, 50, 160, 72), 100, 72, 100, 71, 99, 149,
       159, 71},
      {"a drop-down left of its button", false, Rect(300, 50, 360, 72), 200, 72, 201, 71, 99, 149, 359, 71},
      {"a submenu moves by the frame", true, Rect(100, 50, 160, 72), 160, 50, 165, 54, 100, 150, 160, 72},
  };
  // In the first case Y goes from 72 to 71, the size from 100 x 150 to 99 x 149 and the parent's
  // far corner from (160, 72) to (159, 71). In the second X also goes from 200 to 201, so the
  // right edge stays put: 200 + 100 = 201 + 99 = 300. The submenu keeps its size and moves by the
  // frame: 160 + 5 = 165 and 50 + 4 = 54.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCbPopupPlacement p;
    p.PositionAsSubmenu = c.Submenu;
    p.ParentItemRect = c.Parent;
    p.NCSize = {5, 4};
    p.X = c.X;
    p.Y = c.Y;
    p.Width = 100;
    p.Height = 150;
    TCbPopupPlacement seen;
    // The callback stands in for the base computation and only records what it is handed, so the
    // adjustment can be seen apart from the final placement.
    CbxAttachedPopupPosition(p, [&](TCbPopupPlacement& q) { seen = q; });
    EXPECT_EQ(seen.X, c.BaseX);
    EXPECT_EQ(seen.Y, c.BaseY);
    EXPECT_EQ(seen.Width, c.BaseW);
    EXPECT_EQ(seen.Height, c.BaseH);
    // The frame size is zero in all cases by the time the base computation sees it, so the base
    // cannot apply it a second time.
    EXPECT_EQ(seen.NCSize, (TPoint{0, 0}));
    EXPECT_EQ(seen.ParentItemRect.Right, c.BaseParentRight);
    EXPECT_EQ(seen.ParentItemRect.Bottom, c.BaseParentBottom);
    EXPECT_EQ(p.Width, 100) << "the pixel is given back";
    EXPECT_EQ(p.Height, 150);
  }
  FreeThemeNexus();
}

TEST_F(CbxPopups, ShadowsFollowTheShownPopup) {
  // Set before the menu opens, because the kind decides which window class the pop-up is created
  // with.
  TPopupTheme::ShadowKind = 2;
  std::unique_ptr<TCbPopupWindow> menu = OpenAt(Bounds(150, 150, 60, 20));
  auto* themed = static_cast<TCbxPopupWindow*>(menu.get());
  // Shadows appear only after the pop-up is shown, by way of the message loop, so the test pumps
  // messages until they exist.
  ASSERT_TRUE(PumpUntil([&] { return themed->Shadows() != nullptr; }));
  wchar_t name[64] = {};
  GetClassNameW(menu->Handle(), name, 64);
  EXPECT_EQ(std::wstring(name), L"TCbxPopupWindow") << "kind 2 draws its own shadow: no class style";
  // Only the left edge changes, by 10 pixels. The shadows are checked straight away, without
  // pumping again.
  menu->SetBounds(menu->Left() + 10, menu->Top(), menu->Width(), menu->Height());
  EXPECT_NE(themed->Shadows(), nullptr) << "a moved pop-up has its shadows made again";
  // Destroys the pop-up while it still has its shadows, so that path is run too.
  menu.reset();
}

} // namespace

namespace {

// The Default theme's menu and a combo box's list pop-up as they print
// themselves, frame included, for a person to look at.
TEST_F(CbxPopups, PicturesInTheDefaultTheme) {
  // SetUp has already put the fake theme in place; it has to go before the Default theme can take
  // over.
  FreeThemeNexus();
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  auto* sub = new TCbxSubmenuItem(Form);
  sub->SetCaption("&Books");
  sub->Add(new TCbxItem(Form));
  Root->Add(new TCbxSeparatorItem(Form));
  Root->Add(sub);
  std::unique_ptr<TCbPopupWindow> menu = OpenAt(Bounds(100, 100, 50, 20));
  auto picture = [](TCbPopupWindow* w) {
    auto bitmap = std::make_unique<TBitmap>(w->Width(), w->Height(), pf32bit);
    // PRF_NONCLIENT brings in the frame, which is why the bitmap has the window's outer size and
    // not its client size.
    SendMessageW(w->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(bitmap->Canvas()->Handle()),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    GdiFlush();
    return bitmap;
  };
  std::unique_ptr<TBitmap> shot = picture(menu.get());
  SaveTestArtifact(*shot, "themes-popup-menu");
  TPoint border;
  // Asks the Default theme for its own border, as the fake theme's 5 x 4 does not apply here.
  CurrentTheme->GetViewBorderSize(CBX_VT_POPUP, border);
  // Both probes lie at half height, clear of the corners: one on the outermost left column, the
  // other two pixels inside the border.
  EXPECT_NE(BitmapPixel(*shot, 0, shot->Height() / 2), BitmapPixel(*shot, border.X + 2, shot->Height() / 2))
      << "the frame differs from the menu's background";
}

} // namespace
