#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "commandbars/CbDock.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PageControls.h"
#include "tests/FakeVisualStyles.h"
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
    EXPECT_EQ(CbxSystem().StyleDataToolbar(), nullptr);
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

// The themes paint with the style data of nine classes, which the layer's
// theme services alone open and close: asking again opens nothing, and a
// change of visual style (sent to every top-level window, as the system
// does) closes each handle once and opens the class once more.
TEST(CbxStyleData, AThemeChangeClosesEachHandleOnce) {
  ThemeManager();
  TFakeVisualStyles fake;
  ASSERT_TRUE(CbxSystem().VisualStylesActive);
  const std::wstring nine[] = {L"BUTTON", L"SCROLLBAR", L"REBAR",  L"TOOLBAR", L"WINDOW",
                               L"COMBOBOX", L"EXPLORERBAR", L"STATUS", L"SPIN"};
  const TCbxSystemValues& s = CbxSystem();
  HTHEME toolbar = s.StyleDataToolbar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(s.StyleDataToolbar(), toolbar);
  for (HTHEME h : {s.StyleDataButton(), s.StyleDataScrollbar(), s.StyleDataRebar(), s.StyleDataWindow(),
                   s.StyleDataCombobox(), s.StyleDataExplorerbar(), s.StyleDataStatus(), s.StyleDataSpin()})
    EXPECT_NE(h, nullptr);
  for (const std::wstring& name : nine) {
    EXPECT_EQ(fake.Opens(name), 1) << name.size();
    EXPECT_EQ(fake.Closes(name), 0) << name.size();
  }
  const std::map<std::wstring, int> before = fake.OpenedClasses();
  const int openBefore = fake.OpenNow();
  EXPECT_EQ(openBefore, static_cast<int>(before.size())) << "one handle per class";

  for (int change = 1; change <= 2; ++change) {
    SCOPED_TRACE(change);
    TFakeVisualStyles::BroadcastThemeChange();
    for (const auto& [name, opens] : before) {
      EXPECT_EQ(fake.Closes(name), change) << std::string(name.begin(), name.end());
      EXPECT_EQ(fake.Opens(name), opens + change) << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(fake.OpenNow(), openBefore);
    EXPECT_TRUE(CbxSystem().VisualStylesActive);
  }
  EXPECT_NE(s.StyleDataToolbar(), toolbar) << "the old handle is not handed out again";
}

class CbxParentBackground : public TGuiTest {};

// A control on a page of a page control: with visual styles the tab's body
// shows under it, placed over the whole sheet and cut to the rectangle
// asked for; without them the sheet's colour.
TEST_F(CbxParentBackground, OnATabSheetTheTabBodyShowsThrough) {
  auto* pages = new TPageControl(Form);
  pages->SetParent(Form);
  pages->SetBounds(0, 0, 200, 150);
  auto* sheet = new TTabSheet(Form);
  sheet->SetPageControl(pages);
  sheet->SetColor(0x3060C0);
  // A sheet that leaves erasing to the system answers nothing to the erase.
  sheet->HookWindowProc([](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_ERASEBKGND) next(msg);
  });
  TWinControl child(nullptr);
  child.SetParent(sheet);
  child.SetBounds(0, 12, 40, 30); // on the sheet's left edge, 12 below its top
  const TRect asked{0, 4, 30, 20};
  const TRect sheetInChild{-child.Left(), -child.Top(), sheet->ClientWidth() - child.Left(),
                           sheet->ClientHeight() - child.Top()};
  ASSERT_GT(sheetInChild.Bottom, asked.Bottom) << "the sheet is taller than the child";

  for (bool styled : {false, true}) {
    SCOPED_TRACE(styled ? "visual styles" : "classic");
    std::optional<TFakeVisualStyles> fake;
    if (styled) fake.emplace();
    ASSERT_EQ(CbxSystem().VisualStylesActive, styled);
    TBitmap b(40, 30, pf32bit);
    b.Canvas()->Brush()->SetColor(clFuchsia);
    b.Canvas()->FillRect(TRect{0, 0, 40, 30});
    FillParentBackground(&child, b.Canvas()->Handle(), asked);
    if (styled) SaveTestArtifact(b, "themes-parent-background-tab-body");
    const TColor body = styled ? TFakeVisualStyles::PartColor(L"TAB", 10, 0) : TColor(0x3060C0);
    // The body's outline runs down the sheet's left edge, which is the
    // child's column 0; the sheet's top edge lies above the child.
    const TColor leftEdge = styled ? TFakeVisualStyles::EdgeColor(L"TAB", 10, 0) : body;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= asked.Left && x < asked.Right && y >= asked.Top && y < asked.Bottom;
        const TColor expected = !inside ? clFuchsia : x == sheetInChild.Left ? leftEdge : body;
        ASSERT_EQ(BitmapPixel(b, x, y), expected) << x << "," << y;
      }
    if (styled) {
      EXPECT_EQ(fake->Draws(L"TAB", 10), 1);
    }
  }
}

// A dock background of two colours split at a dock column, so that where a
// pixel lands in the dock decides its colour; it paints only the rectangle
// it is given.
class TSplitBackground : public TCbBasicBackground {
public:
  static constexpr int Split = 30;
  static constexpr TColor Left = 0x2040C0, Right = 0x40C020;
  using TCbBasicBackground::TCbBasicBackground;
  void RenderBackground(HDC dc, const TRect& drawRect) override {
    Asked.push_back(drawRect);
    TRect left = drawRect, right = drawRect;
    left.Right = std::min(left.Right, Split);
    right.Left = std::max(right.Left, Split);
    if (left.Left < left.Right) FillRectColor(dc, left, Left);
    if (right.Left < right.Right) FillRectColor(dc, right, Right);
  }
  HPALETTE BackgroundPalette() override { return nullptr; }
  void AddChangeHandler(void*, TNotifyEvent) override {}
  void SystemColorsChanged() override {}
  void RemoveChangeHandler(void*) override {}
  bool InUse() override { return true; }
  std::vector<TRect> Asked;
};

// A control in a dock that leaves erasing to the system: the dock draws its
// background under the control, as it lies there in the dock, into the
// rectangle asked for and nowhere else.
TEST_F(CbxParentBackground, InADockTheDocksBackgroundShowsThrough) {
  auto* background = new TSplitBackground(nullptr);
  auto* dock = new TCbDock(Form);
  dock->SetParent(Form);
  dock->SetBackground(background);
  dock->HookWindowProc([](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_ERASEBKGND) next(msg);
  });
  auto* child = new TWinControl(nullptr);
  child->SetParent(dock);
  child->SetBounds(20, 5, 40, 30); // dock columns 20 to 59: the split at the child's column 10
  ASSERT_EQ(child->Left(), 20);
  ASSERT_EQ(child->Top(), 5);
  const TRect asked{2, 4, 30, 20};

  TBitmap b(40, 30, pf32bit);
  b.Canvas()->Brush()->SetColor(clFuchsia);
  b.Canvas()->FillRect(TRect{0, 0, 40, 30});
  FillParentBackground(child, b.Canvas()->Handle(), asked);
  SaveTestArtifact(b, "themes-parent-background-dock");
  ASSERT_EQ(background->Asked.size(), 1u) << "the dock drew its background once";
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= asked.Left && x < asked.Right && y >= asked.Top && y < asked.Bottom;
      const TColor expected = !inside ? clFuchsia : x + 20 < TSplitBackground::Split ? TSplitBackground::Left
                                                                                      : TSplitBackground::Right;
      ASSERT_EQ(BitmapPixel(b, x, y), expected) << x << "," << y;
    }
  child->SetParent(nullptr);
  delete child;
  delete dock;
  delete background;
}

} // namespace
