#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"
#include "tests/GuiTesting.h"
#include "themes/CbxDraw.h"
#include "themes/CbxNexus.h"

namespace {

// The manager's values follow the system: a white button face is noticed at
// the next colour change and forgotten at the one after.
TEST(CbxThemeManager, RecalculatesOnColourChange) {
  HWND manager = ThemeManager().Handle();
  ASSERT_NE(manager, nullptr);
  int element = COLOR_BTNFACE;
  COLORREF old = GetSysColor(COLOR_BTNFACE);
  COLORREF white = 0xFFFFFF;
  SetSysColors(1, &element, &white);
  SendMessageW(manager, WM_SYSCOLORCHANGE, 0, 0);
  bool whiteFace = CbxSystem().WhiteButtonFace, simple = CbxSystem().SimpleColorMode;
  SetSysColors(1, &element, &old);
  SendMessageW(manager, WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_TRUE(whiteFace);
  EXPECT_TRUE(simple);
  EXPECT_EQ(CbxSystem().WhiteButtonFace, old == 0xFFFFFF);
  if (!CbxSystem().VisualStylesActive) {
    EXPECT_EQ(CbxSystem().ButtonFaceColor, clBtnFace);
    EXPECT_EQ(CbxSystem().StyleDataToolbar, nullptr);
  }
  EXPECT_EQ(CbxSystem().MenuBackColor, clMenu);
}

TEST(CbxThemeManager, FillParentBackgroundAsksTheParent) {
  TBitmap bmp(20, 10, pf32bit);
  HDC dc = bmp.Canvas()->Handle();
  // Without a parent: the button face.
  TWinControl orphan(nullptr);
  FillParentBackground(&orphan, dc, TRect{0, 0, 20, 10});
  EXPECT_EQ(BitmapPixel(bmp, 5, 5), static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));

  TWinControl parent(nullptr);
  TWinControl child(nullptr);
  child.SetParent(&parent);
  child.SetBounds(4, 3, 20, 10);

  // A parent that erases its own background paints in its co-ordinates.
  parent.HookWindowProc([](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_ERASEBKGND) return next(msg);
    HDC target = reinterpret_cast<HDC>(msg.WParam);
    FillRectColor(target, TRect{0, 0, 100, 100}, 0x00FF00);
    FillRectColor(target, TRect{0, 0, 6, 100}, 0x0000FF);
    msg.Result = 1;
  });
  FillParentBackground(&child, dc, TRect{0, 0, 20, 10});
  EXPECT_EQ(BitmapPixel(bmp, 1, 5), 0x0000FF) << "parent x 5 is child x 1";
  EXPECT_EQ(BitmapPixel(bmp, 2, 5), 0x00FF00);
  child.SetParent(nullptr);
}

} // namespace
