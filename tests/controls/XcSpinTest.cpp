// The spin button: which part a point is in, pressing with the repeat and
// dragging, shared image sets, hot tracking, and its pictures in both looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "controls/XcSpinButton.h"
#include "controls/XcThemePainting.h"
#include "platform/gui/ThemeServices.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/GuiTesting.h"

namespace {

using testsupport::CountPixels;

class XcSpinButtonTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    SetXcLeftButtonOverride(1);
    SetXcThemesOverride(0);
  }
  void TearDown() override {
    SetXcLeftButtonOverride(-1);
    SetXcThemesOverride(-1);
    TGuiTest::TearDown();
  }
  TXcSpinButton* NewButton(int left, int top, int width, int height, TSpinButtonStyle style) {
    auto* b = new TXcSpinButton(Form);
    b->SetParent(Form);
    b->SetBounds(left, top, width, height);
    b->SetButtonStyle(style);
    b->OnTopClick = [this](TObject*) { Clicks.push_back('T'); };
    b->OnBottomClick = [this](TObject*) { Clicks.push_back('B'); };
    return b;
  }
  // The button as the form shows it.
  std::unique_ptr<TBitmap> Picture(TXcSpinButton* b) {
    std::unique_ptr<TBitmap> all = PaintControlToBitmap(Form);
    auto out = std::make_unique<TBitmap>(b->Width(), b->Height());
    BitBlt(out->Canvas()->Handle(), 0, 0, b->Width(), b->Height(), all->Canvas()->Handle(), b->Left(), b->Top(),
           SRCCOPY);
    return out;
  }
  static void Send(TControl* c, UINT msg, int x, int y) { c->Perform(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, PointToLParam({x, y})); }
  std::vector<char> Clicks;
};

TEST(XcSpinButtonPartsTest, PointsAndParts) {
  struct TCase {
    int W, H;
    TSpinButtonStyle Style;
    int X, Y;
    TSpinButtonState Want;
  } cases[] = {
      {40, 20, sbsDefault, 5, 12, sbTopDown},     // the diagonal passes (5, 17.5)
      {40, 20, sbsDefault, 5, 18, sbBottomDown},
      {40, 20, sbsDefault, 38, 1, sbTopDown},     // the diagonal passes (38, 1)
      {40, 20, sbsDefault, 38, 2, sbBottomDown},
      {20, 20, sbsDefault, 10, 10, sbTopDown},    // on the line: top
      {20, 20, sbsDefault, 10, 11, sbBottomDown},
      {20, 20, sbsClassic, 19, 10, sbTopDown},    // the middle row belongs to the top
      {20, 20, sbsClassic, 0, 11, sbBottomDown},
      {20, 21, sbsClassic, 0, 11, sbBottomDown},  // 21 div 2 = 10
      {20, 20, sbsClassic, 20, 5, sbNotDown},
      {20, 20, sbsDefault, -1, 5, sbNotDown},
      {20, 20, sbsDefault, 5, 20, sbNotDown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, SpinButtonPartAt(c.W, c.H, c.Style, c.X, c.Y)) << c.W << "x" << c.H << " " << c.X << "," << c.Y;
}

TEST_F(XcSpinButtonTest, HoldingRepeatsUntilRelease) {
  TXcSpinButton* b = NewButton(0, 0, 40, 20, sbsDefault);
  EXPECT_EQ(nullptr, b->RepeatTimer());
  Send(b, WM_LBUTTONDOWN, 35, 18);
  EXPECT_EQ(std::vector<char>{'B'}, Clicks); // at once
  EXPECT_EQ(sbBottomDown, b->Down());
  TTimer* timer = b->RepeatTimer();
  ASSERT_NE(nullptr, timer);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(400u, timer->Interval());
  timer->OnTimer(timer); // 400 ms
  EXPECT_EQ(100u, timer->Interval());
  timer->OnTimer(timer); // 500 ms
  timer->OnTimer(timer); // 600 ms
  EXPECT_EQ((std::vector<char>{'B', 'B', 'B', 'B'}), Clicks);
  Send(b, WM_LBUTTONUP, 35, 18);
  EXPECT_EQ(sbNotDown, b->Down());
  EXPECT_FALSE(b->Dragging());
  EXPECT_FALSE(timer->Enabled()) << "the repeat goes on waking after the release";
  timer->OnTimer(timer); // a tick already queued does nothing
  EXPECT_EQ(4u, Clicks.size());
  // Released outside the button: stopped as well.
  Send(b, WM_LBUTTONDOWN, 5, 12);
  Send(b, WM_LBUTTONUP, 80, 40);
  EXPECT_FALSE(timer->Enabled());
  Clicks.clear();

  // A new press starts again at 400 ms.
  Send(b, WM_LBUTTONDOWN, 5, 12);
  EXPECT_EQ('T', Clicks.back());
  EXPECT_EQ(400u, timer->Interval());
  EXPECT_TRUE(timer->Enabled());
  Send(b, WM_LBUTTONUP, 5, 12);
  EXPECT_FALSE(timer->Enabled());
}

TEST_F(XcSpinButtonTest, DraggingOffAndBack) {
  TXcSpinButton* b = NewButton(10, 10, 40, 20, sbsDefault);
  Send(b, WM_LBUTTONDOWN, 5, 5);
  ASSERT_EQ(sbTopDown, b->Down());
  struct TStep {
    int X, Y;
    TSpinButtonState Want;
  } steps[] = {
      {35, 18, sbNotDown},  // over the other part
      {6, 6, sbTopDown},    // back over the part pressed
      {-5, 5, sbNotDown},   // outside
      {5, 5, sbTopDown},
      {60, 40, sbNotDown},
  };
  for (const auto& s : steps) {
    Send(b, WM_MOUSEMOVE, s.X, s.Y);
    EXPECT_EQ(s.Want, b->Down()) << s.X << "," << s.Y;
  }
  // Released outside: no further click, nothing pressed; a tick does nothing.
  Send(b, WM_LBUTTONUP, 60, 40);
  EXPECT_EQ(sbNotDown, b->Down());
  EXPECT_FALSE(b->Dragging());
  b->RepeatTimer()->OnTimer(b->RepeatTimer());
  EXPECT_EQ(std::vector<char>{'T'}, Clicks);
}

TEST_F(XcSpinButtonTest, PressByCodeAndDisabledButton) {
  TXcSpinButton* b = NewButton(0, 0, 20, 20, sbsClassic);
  SetXcLeftButtonOverride(0); // the button is not really held
  Send(b, WM_LBUTTONDOWN, 3, 15);
  EXPECT_EQ(std::vector<char>{'B'}, Clicks);
  EXPECT_EQ(sbNotDown, b->Down());
  b->RepeatTimer()->OnTimer(b->RepeatTimer());
  EXPECT_EQ(1u, Clicks.size());
  Send(b, WM_LBUTTONUP, 3, 15);

  b->SetEnabled(false);
  SetXcLeftButtonOverride(1);
  Send(b, WM_LBUTTONDOWN, 3, 3);
  EXPECT_EQ(1u, Clicks.size());
  EXPECT_EQ(sbNotDown, b->Down());
}

TEST_F(XcSpinButtonTest, PressFocusesTheFocusControl) {
  auto* edit = new TEdit(Form);
  edit->SetParent(Form);
  edit->SetTabStop(true);
  auto* other = new TEdit(Form);
  other->SetParent(Form);
  TXcSpinButton* b = NewButton(100, 0, 20, 20, sbsDefault);
  b->SetFocusControl(edit);
  Form->Show();
  other->SetFocus();
  ASSERT_TRUE(other->Focused());
  Send(b, WM_LBUTTONDOWN, 3, 3);
  Send(b, WM_LBUTTONUP, 3, 3);
  EXPECT_TRUE(edit->Focused());
  delete edit; // the button forgets its focus control
  EXPECT_EQ(nullptr, b->FocusControl());
  Form->Hide();
}

TEST_F(XcSpinButtonTest, ImageSetsAreShared) {
  TXcSpinButton* a = NewButton(0, 0, 20, 20, sbsClassic);
  TXcSpinButton* b = NewButton(30, 0, 20, 20, sbsClassic);
  TSpinButtonBitmapsManager* manager = TSpinButtonBitmapsManager::Current();
  ASSERT_NE(nullptr, manager);
  PaintControlToBitmap(Form);
  ASSERT_NE(nullptr, a->ButtonBitmaps());
  EXPECT_EQ(a->ButtonBitmaps(), b->ButtonBitmaps());
  EXPECT_EQ(2, a->ButtonBitmaps()->RefCount());
  EXPECT_EQ(1, manager->Count());

  b->SetBounds(30, 0, 16, 20);
  TXcSpinButton* c = NewButton(60, 0, 20, 20, sbsDefault);
  TXcSpinButton* d = NewButton(90, 0, 20, 16, sbsClassic);
  PaintControlToBitmap(Form);
  EXPECT_NE(a->ButtonBitmaps(), b->ButtonBitmaps());
  EXPECT_EQ(1, a->ButtonBitmaps()->RefCount());
  ASSERT_EQ(4, manager->Count());
  // Sorted by width, then height, then style.
  for (int i = 1; i < manager->Count(); ++i) {
    TSpinButtonBitmaps* p = manager->Items(i - 1);
    TSpinButtonBitmaps* q = manager->Items(i);
    EXPECT_LT(p->Compare(q->Width(), q->Height(), q->Style(), q->CustomGlyphs()), 0) << i;
  }
  EXPECT_EQ(16, manager->Items(0)->Width());
  EXPECT_EQ(16, manager->Items(1)->Height());
  EXPECT_EQ(sbsDefault, manager->Items(2)->Style());

  // A glyph of its own drops the shared set until the next paint.
  // A red square on a background of the bottom-left pixel's colour, which is transparent.
  TBitmap glyph(6, 6);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect({0, 0, 6, 6});
  glyph.Canvas()->Brush()->SetColor(clRed);
  glyph.Canvas()->FillRect({1, 1, 5, 5});
  a->SetUpGlyph(&glyph);
  EXPECT_EQ(nullptr, a->ButtonBitmaps());
  EXPECT_EQ(3, manager->Count()); // its set had no other user
  std::unique_ptr<TBitmap> pic = Picture(a);
  ASSERT_NE(nullptr, a->ButtonBitmaps());
  EXPECT_TRUE(a->ButtonBitmaps()->CustomGlyphs());
  EXPECT_EQ(16, CountPixels(*pic, {0, 0, 20, 10}, clRed));
  EXPECT_EQ(0, CountPixels(*pic, {0, 10, 20, 20}, clBlack)); // no built-in glyph under it
  a->SetUpGlyph(nullptr);
  EXPECT_EQ(nullptr, a->UpGlyph());

  delete a;
  delete b;
  delete c;
  delete d;
  // The last button frees the manager.
  EXPECT_EQ(nullptr, TSpinButtonBitmapsManager::Current());
}

TEST_F(XcSpinButtonTest, HotTrackingFollowsThePointer) {
  TInputLock lock;
  TXcSpinButton* b = NewButton(0, 0, 40, 20, sbsDefault);
  Mouse->SetCursorPos(b->ClientToScreen({5, 12}));
  b->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(b->TopHot());
  EXPECT_FALSE(b->BottomHot());
  b->Perform(WM_MOUSEMOVE, 0, PointToLParam({35, 18}));
  EXPECT_FALSE(b->TopHot());
  EXPECT_TRUE(b->BottomHot());
  b->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(b->TopHot());
  EXPECT_FALSE(b->BottomHot());
}

TEST_F(XcSpinButtonTest, ClassicPicturesByState) {
  TXcSpinButton* b = NewButton(0, 0, 20, 20, sbsClassic);
  const int arrow = 1 + 3 + 5 + 7; // the pole arrow: rows of 1, 3, 5, 7 pixels
  std::unique_ptr<TBitmap> up = Picture(b);
  SaveTestArtifact(*up, "xc-spin-classic");
  EXPECT_EQ(arrow, CountPixels(*up, {0, 0, 20, 10}, clBlack));
  EXPECT_EQ(arrow, CountPixels(*up, {0, 10, 20, 20}, clBlack));
  // Raised: light top-left corner; pressed: dark.
  EXPECT_NE(ColorToRGB(clBtnShadow), BitmapPixel(*up, 0, 0));
  Send(b, WM_LBUTTONDOWN, 3, 3);
  std::unique_ptr<TBitmap> topDown = Picture(b);
  SaveTestArtifact(*topDown, "xc-spin-classic-top-down");
  TColor corner = BitmapPixel(*topDown, 0, 0);
  EXPECT_TRUE(corner == ColorToRGB(clBtnShadow) || corner == ColorToRGB(cl3DDkShadow)) << std::hex << corner;
  // The lower glyph moves down one pixel while the top is pressed.
  TRect before = ColorBox(*up, {0, 11, 20, 20}, clBlack), after = ColorBox(*topDown, {0, 11, 20, 20}, clBlack);
  EXPECT_EQ(before.Top + 1, after.Top);
  Send(b, WM_LBUTTONUP, 3, 3);

  b->SetEnabled(false);
  std::unique_ptr<TBitmap> disabled = Picture(b);
  SaveTestArtifact(*disabled, "xc-spin-classic-disabled");
  EXPECT_EQ(0, CountPixels(*disabled, {0, 0, 20, 20}, clBlack));
  // Both arrows in the shadow colour, each inside its half's edges.
  EXPECT_EQ(arrow, CountPixels(*disabled, {2, 2, 18, 9}, ColorToRGB(clBtnShadow)));
  EXPECT_EQ(arrow, CountPixels(*disabled, {2, 12, 18, 18}, ColorToRGB(clBtnShadow)));
}

TEST_F(XcSpinButtonTest, DiagonalPicturesByState) {
  TXcSpinButton* b = NewButton(0, 0, 40, 20, sbsDefault);
  const int arrow = 1 + 3 + 5;
  // The quarters away from the diagonal hold one arrow each.
  const TRect upQuarter{2, 2, 20, 10}, downQuarter{24, 12, 38, 18};
  std::unique_ptr<TBitmap> normal = Picture(b);
  SaveTestArtifact(*normal, "xc-spin-diagonal");
  EXPECT_EQ(arrow, CountPixels(*normal, upQuarter, clBlack));
  EXPECT_EQ(arrow, CountPixels(*normal, downQuarter, clBlack));
  Send(b, WM_LBUTTONDOWN, 5, 5);
  std::unique_ptr<TBitmap> topDown = Picture(b);
  SaveTestArtifact(*topDown, "xc-spin-diagonal-top-down");
  TRect a = ColorBox(*normal, upQuarter, clBlack), p = ColorBox(*topDown, upQuarter, clBlack);
  EXPECT_EQ(a.Left + 1, p.Left);
  EXPECT_EQ(a.Top + 1, p.Top);
  EXPECT_EQ(ColorBox(*normal, downQuarter, clBlack).Left, ColorBox(*topDown, downQuarter, clBlack).Left);
  Send(b, WM_LBUTTONUP, 5, 5);
  Send(b, WM_LBUTTONDOWN, 35, 18);
  std::unique_ptr<TBitmap> bottomDown = Picture(b);
  SaveTestArtifact(*bottomDown, "xc-spin-diagonal-bottom-down");
  // The bottom-right edge turns dark when the bottom part is pressed.
  EXPECT_NE(BitmapPixel(*normal, 39, 5), BitmapPixel(*bottomDown, 39, 5));
  Send(b, WM_LBUTTONUP, 35, 18);

  // Themed, when the system has a theme: the states still differ.
  SetXcThemesOverride(1);
  if (ThemeServices()->Theme(teButton)) {
    std::unique_ptr<TBitmap> themed = Picture(b);
    SaveTestArtifact(*themed, "xc-spin-diagonal-themed");
    Send(b, WM_LBUTTONDOWN, 5, 5);
    std::unique_ptr<TBitmap> themedDown = Picture(b);
    Send(b, WM_LBUTTONUP, 5, 5);
    int differ = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) differ += BitmapPixel(*themed, x, y) != BitmapPixel(*themedDown, x, y);
    EXPECT_GT(differ, 0);
    b->SetButtonStyle(sbsClassic);
    std::unique_ptr<TBitmap> themedClassic = Picture(b);
    SaveTestArtifact(*themedClassic, "xc-spin-classic-themed");
  }
}

} // namespace
