// The tree's frame as shown on the screen: the BorderWidth strip in the
// border colour around the header and rows, and the theme's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "vtree/VTStringTree.h"

#include <uxtheme.h>
#include <vssym32.h>

namespace {

// Checks the non-client frame and header of the tree by reading pixels back from the screen. Each
// test shows the form, puts a tree on it, pumps messages so that painting has happened, and then
// takes a picture of the whole window. The picture's pixels are compared with a computed ring,
// with the header's own painting, or with the theme's edit-box background. All coordinates count
// from the window's top left corner, not from the client area's.
class VTFrame : public TGuiTest {
protected:
  // The whole window as it is on the screen.
  static std::unique_ptr<TBitmap> WindowPicture(TWinControl* c) {
    RECT wr{};
    GetWindowRect(c->Handle(), &wr);
    auto picture = std::make_unique<TBitmap>(wr.right - wr.left, wr.bottom - wr.top);
    // The window DC has its origin at the window's corner and reaches the border, which a client
    // DC would leave out.
    HDC dc = GetWindowDC(c->Handle());
    BitBlt(picture->Canvas()->Handle(), 0, 0, picture->Width(), picture->Height(), dc, 0, 0, SRCCOPY);
    ReleaseDC(c->Handle(), dc);
    return picture;
  }
};

TEST_F(VTFrame, TheBorderStripTakesTheBorderColour) {
  const TColor red = TColor(0x0000C8);
  struct TCase {
    const char* Name;
    bool Header;
    TBevelKind Bevel;
  } cases[] = {
      {"plain", false, bkNone},
      {"with header", true, bkNone},
      {"with bevel", true, bkFlat},
  };
  Form->Show();
  PumpMessages();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* tree = new TVStringTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(10, 10, 200, 150);
    tree->SetBorderWidth(5);
    tree->SetBevelKind(c.Bevel);
    tree->SetColor(ciBorderColor, red);
    if (c.Header) {
      tree->Header()->Columns()->AppendColumn()->SetWidth(120);
      tree->Header()->SetOptions(tree->Header()->Options() | hoVisible);
    }
    tree->SetRootNodeCount(3);
    PumpMessages();
    // RDW_FRAME takes effect only together with RDW_INVALIDATE; RDW_UPDATENOW has the frame
    // painted before the call returns.
    RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessages();
    auto shot = WindowPicture(tree);
    SaveTestArtifact(*shot, std::string("vtree-frame-") + (c.Header ? c.Bevel != bkNone ? "bevel" : "header" : "plain"));
    // Outside in: the client edge, the bevel, then the strip.
    int edge = GetSystemMetrics(SM_CXEDGE);
    // Inner and outer bevel each add BevelWidth, but only when they are not bvNone.
    int bevel = c.Bevel == bkNone ? 0
                                  : (tree->BevelInner() != bvNone ? tree->BevelWidth() : 0) +
                                        (tree->BevelOuter() != bvNone ? tree->BevelWidth() : 0);
    int outer = edge + bevel, w = shot->Width(), h = shot->Height();
    int strip = 0, inside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Distance to the nearest side, 0 on the outermost pixels. With outer 2 the strip covers
        // distances 2 to 6.
        int fromEdge = std::min({x, y, w - 1 - x, h - 1 - y});
        bool onStrip = fromEdge >= outer && fromEdge < outer + 5;
        bool isRed = BitmapPixel(*shot, x, y) == red;
        // Red pixels further out than the strip, in the edge or bevel, are counted in neither sum.
        if (onStrip)
          strip += isRed;
        else
          inside += isRed && fromEdge >= outer + 5;
      }
    // Area of the outer rectangle less that of the inner one, 5 smaller on each side. For 200 by
    // 150 and outer 2: 196 * 146 - 186 * 136 = 3320.
    int ring = (w - 2 * outer) * (h - 2 * outer) - (w - 2 * outer - 10) * (h - 2 * outer - 10);
    EXPECT_EQ(strip, ring);
    EXPECT_EQ(inside, 0) << "nothing inside the strip is in the border colour";
    if (c.Header) {
      // The header lies inside the strip.
      EXPECT_EQ(tree->HeaderRect().Left, outer + 5);
      EXPECT_EQ(tree->HeaderRect().Top, outer + 5);
    }
    // The next case uses the same bounds, so this tree must be gone before then.
    delete tree;
  }
}

// Scrolled sideways, the header on the screen shows the buttons at the new
// offset, as the header paints them there.
TEST_F(VTFrame, TheHeaderFollowsAHorizontalScroll) {
  Form->Show();
  auto* tree = new TVStringTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(10, 10, 200, 150);
  const wchar_t* captions[] = {L"Title", L"Language", L"Font"};
  for (int i = 0; i < 3; ++i) {
    TVTreeColumn* c = tree->Header()->Columns()->AppendColumn();
    c->SetText(captions[i]);
    // Three columns make 420, wider than the 200 of the tree, so there is something to scroll.
    c->SetWidth(140);
  }
  tree->Header()->SetOptions(tree->Header()->Options() | hoVisible);
  tree->SetRootNodeCount(3);
  PumpMessages();
  TRect hr = tree->HeaderRect();
  auto expectShown = [&] {
    auto shot = WindowPicture(tree);
    TBitmap painted(shot->Width(), shot->Height());
    // Painted with the offset the tree really has, not the one requested, so the comparison also
    // holds if -1000 is cut back to the range.
    tree->Header()->Columns()->PaintHeaderCells(painted.Canvas()->Handle(), hr, tree->OffsetX());
    int differ = 0;
    for (int y = hr.Top; y < hr.Bottom; ++y)
      for (int x = hr.Left; x < hr.Right; ++x)
        differ += BitmapPixel(*shot, x, y) != BitmapPixel(painted, x, y);
    return differ;
  };
  EXPECT_EQ(expectShown(), 0);
  for (int offset : {-100, -37, 0, -1000}) {
    SCOPED_TRACE(offset);
    tree->SetOffsetX(offset);
    PumpMessages();
    ASSERT_LT(tree->OffsetX(), 1);
    EXPECT_EQ(expectShown(), 0);
  }
  delete tree;
}

// With themes the edge is the theme's edit-box border.
TEST_F(VTFrame, AThemedTreeHasTheThemesEdge) {
  if (!ThemeServices()->ThemesEnabled())
    GTEST_SKIP() << "the system shows no themes";
  Form->Show();
  auto* tree = new TVStringTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(10, 10, 200, 150);
  tree->SetRootNodeCount(3);
  PumpMessages();
  // Without this state the edge would not come from the theme and the comparison would mean
  // nothing.
  ASSERT_TRUE(tree->TreeStates() & tsUseThemes);
  RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  PumpMessages();
  auto shot = WindowPicture(tree);
  TBitmap expected(shot->Width(), shot->Height());
  RECT all{0, 0, shot->Width(), shot->Height()};
  const TUxThemeApi& ux = UxThemeApi();
  HTHEME theme = ux.OpenThemeData(tree->Handle(), L"EDIT");
  ASSERT_NE(theme, nullptr);
  // The background is drawn over the full window, but only its outer ring is compared, as the rows
  // cover the middle.
  ux.DrawThemeBackground(theme, expected.Canvas()->Handle(), EP_EDITTEXT, ETS_NORMAL, &all, nullptr);
  ux.CloseThemeData(theme);
  int edge = GetSystemMetrics(SM_CXEDGE), differ = 0, w = shot->Width(), h = shot->Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::min({x, y, w - 1 - x, h - 1 - y}) < edge)
        differ += BitmapPixel(*shot, x, y) != BitmapPixel(expected, x, y);
  EXPECT_EQ(differ, 0);
}

} // namespace
