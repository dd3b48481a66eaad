// The tree's window: the class style follows toFullRepaintOnResize, the
// window is an OLE drop target exactly while toAcceptOLEDrop is set (also
// after it is made anew), and the theme state follows the option and the
// system.
#include <gtest/gtest.h>

#include <utility>

#include "platform/gui/Ole.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "vtree/BaseVTree.h"

namespace {

class VTWindow : public TGuiTest {
protected:
  TBaseVTree* NewTree() {
    auto* tree = new TBaseVTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, 200, 120);
    tree->HandleNeeded();
    return tree;
  }
};

// What the system says: a window already registered refuses a second target.
bool RegisteredAsDropTarget(HWND wnd) {
  TComPtr<TDropTarget> probe(new TDropTarget());
  HRESULT hr = RegisterDragDrop(wnd, probe.Get());
  if (SUCCEEDED(hr))
    RevokeDragDrop(wnd);
  return hr == DRAGDROP_E_ALREADYREGISTERED;
}

UINT RedrawStyle(HWND wnd) { return UINT(GetClassLongPtrW(wnd, GCL_STYLE)) & (CS_HREDRAW | CS_VREDRAW); }

} // namespace

TEST_F(VTWindow, FullRepaintOnResizeAndOleDropFollowTheirOptions) {
  TBaseVTree* tree = NewTree();
  auto misc = [&] { return tree->TreeOptions()->MiscOptions(); };
  ASSERT_TRUE(misc() & toFullRepaintOnResize);
  ASSERT_TRUE(misc() & toAcceptOLEDrop);
  EXPECT_EQ(RedrawStyle(tree->Handle()), UINT(CS_HREDRAW | CS_VREDRAW));
  EXPECT_TRUE(RegisteredAsDropTarget(tree->Handle()));
  ASSERT_NE(tree->OleDropTarget(), nullptr);

  // Off: the window is made anew without the redraw styles, and is still a
  // drop target.
  tree->SetRootNodeCount(5);
  tree->TreeOptions()->SetMiscOptions(misc() & ~toFullRepaintOnResize);
  EXPECT_EQ(RedrawStyle(tree->Handle()), 0u);
  EXPECT_TRUE(RegisteredAsDropTarget(tree->Handle()));
  EXPECT_EQ(tree->RootNodeCount(), 5u);

  tree->TreeOptions()->SetMiscOptions(misc() & ~toAcceptOLEDrop);
  EXPECT_FALSE(RegisteredAsDropTarget(tree->Handle()));
  EXPECT_EQ(tree->OleDropTarget() != nullptr, true); // kept for a later registration
  tree->TreeOptions()->SetMiscOptions(misc() | toAcceptOLEDrop | toFullRepaintOnResize);
  EXPECT_EQ(RedrawStyle(tree->Handle()), UINT(CS_HREDRAW | CS_VREDRAW));
  EXPECT_TRUE(RegisteredAsDropTarget(tree->Handle()));

  // A tree made without the option never registers.
  auto* plain = new TBaseVTree(Form);
  plain->TreeOptions()->SetMiscOptions(plain->TreeOptions()->MiscOptions() & ~toAcceptOLEDrop);
  plain->SetParent(Form);
  plain->HandleNeeded();
  EXPECT_FALSE(RegisteredAsDropTarget(plain->Handle()));
}

TEST_F(VTWindow, ThemeUseFollowsTheOptionAndTheSystem) {
  TBaseVTree* tree = NewTree();
  bool themes = ThemeServices()->ThemesEnabled();
  EXPECT_EQ((tree->TreeStates() & tsUseThemes) != 0, themes);
  tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() & ~toThemeAware);
  EXPECT_FALSE(tree->TreeStates() & tsUseThemes);
  SendMessageW(tree->Handle(), WM_THEMECHANGED, 0, 0);
  EXPECT_FALSE(tree->TreeStates() & tsUseThemes);
  tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() | toThemeAware);
  EXPECT_EQ((tree->TreeStates() & tsUseThemes) != 0, themes);
  SendMessageW(tree->Handle(), WM_THEMECHANGED, 0, 0);
  EXPECT_EQ((tree->TreeStates() & tsUseThemes) != 0, themes);
}

namespace {

// The border as the system sees it: a client edge by default, a plain line
// without the 3-D look, none with bsNone; the client area shrinks with it.
TEST_F(VTWindow, TheBorderFollowsBorderStyleAndThe3DLook) {
  TBaseVTree* tree = NewTree();
  auto styles = [&] {
    LONG style = GetWindowLongW(tree->Handle(), GWL_STYLE), ex = GetWindowLongW(tree->Handle(), GWL_EXSTYLE);
    return std::pair<bool, bool>{(ex & WS_EX_CLIENTEDGE) != 0, (style & WS_BORDER) != 0};
  };
  struct TCase {
    TBorderStyle Border;
    bool Ctl3D, ClientEdge, Line;
    int Inset; // border pixels on each side
  } cases[] = {
      {bsSingle, true, true, false, GetSystemMetrics(SM_CXEDGE)},
      {bsSingle, false, false, true, GetSystemMetrics(SM_CXBORDER)},
      {bsNone, false, false, false, 0},
      {bsNone, true, false, false, 0},
      {bsSingle, true, true, false, GetSystemMetrics(SM_CXEDGE)},
  };
  for (const TCase& c : cases) {
    tree->SetCtl3D(c.Ctl3D);
    tree->SetBorderStyle(c.Border);
    EXPECT_EQ(styles(), (std::pair<bool, bool>{c.ClientEdge, c.Line})) << int(c.Border) << c.Ctl3D;
    RECT client{};
    GetClientRect(tree->Handle(), &client);
    EXPECT_EQ(client.right, 200 - 2 * c.Inset) << int(c.Border) << c.Ctl3D;
  }
}

} // namespace
