// The opening animation, with the menu-animation setting forced on through
// the settings seam (the system's stored settings stay untouched).
#include <gtest/gtest.h>

#include "commandbars/CbAnim.h"
#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "tests/GuiTesting.h"

namespace {

// Gives each test a root item with twelve entries and starts with the animation forced on. Popups
// from Open are held in the test body, so they are gone before TearDown puts the settings back and
// before Root is destroyed.
class CbAnimation : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Saved = CbSettingsOverride;
    CbSettingsOverride.MenuAnimation = 1;
    for (int i = 0; i < 12; ++i) {
      auto* item = new TCbItem(nullptr);
      item->SetCaption("Animated item " + std::to_string(i));
      Root.Add(item);
    }
  }
  void TearDown() override {
    // Undoes a frequency forced by a test, here rather than in the test body so that it also
    // happens when the test returns early.
    SetAnimationCounterFrequency(-1);
    CbSettingsOverride = Saved;
    TGuiTest::TearDown();
  }
  std::unique_ptr<TCbPopupWindow> Open(TPoint at) {
    return std::unique_ptr<TCbPopupWindow>(Root.CreatePopup(nullptr, nullptr, false, false, false, at, cbpaLeft));
  }
  // Whole, plain and on screen: no region, not layered, and what the screen
  // shows is the window's own picture.
  void ExpectWhole(TCbPopupWindow* popup) {
    HWND w = popup->Handle();
    EXPECT_FALSE(PopupAnimationRunning(w));
    EXPECT_TRUE(IsWindowVisible(w));
    // GetWindowRgn copies into an existing region and returns ERROR when the window has none, so
    // ERROR is the wanted answer here.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(w, rgn), ERROR) << "the window is still clipped by a region";
    DeleteObject(rgn);
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED, 0) << "the window is still layered";
    RECT r;
    GetWindowRect(w, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    // The window prints itself into the first bitmap and the same area is copied off the screen
    // into the second, so equal coordinates can be compared.
    TBitmap own(width, height, pf32bit), screen(width, height, pf32bit);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, own.Handle());
    SendMessageW(w, WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    SelectObject(mem, screen.Handle());
    HDC sdc = GetDC(nullptr);
    BitBlt(mem, 0, 0, width, height, sdc, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, sdc);
    // GDI may still hold batched drawing; it must reach the bitmaps before their pixels are read.
    GdiFlush();
    SelectObject(mem, old);
    DeleteDC(mem);
    int differ = 0;
    for (int y = 0; y < height; y += 2)
      for (int x = 0; x < width; x += 2)
        if (BitmapPixel(own, x, y) != BitmapPixel(screen, x, y)) ++differ;
    // Taking every second pixel both ways samples a quarter of them, and under 2 percent of those
    // may differ: a 200 by 240 menu gives 12000 samples and passes with up to 239 differences.
    EXPECT_LT(differ, width * height / 4 / 50) << "the screen does not show the whole menu";
  }
  TCbSettingsOverride Saved;
  TCbRootItem Root{nullptr};
};

} // namespace

TEST_F(CbAnimation, EndsWholeAfterItsTime) {
  struct Case {
    const char* Name;
    int Fade;
    TPoint At;
  } cases[] = {{"slide", 0, {100, 100}}, {"fade", 1, {400, 100}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    CbSettingsOverride.MenuFade = c.Fade;
    auto popup = Open(c.At);
    HWND w = popup->Handle();
    EXPECT_TRUE(PopupAnimationRunning(w));
    // Wait for the thread's own end; the messages that follow it must not
    // put a region or an alpha back.
    EXPECT_TRUE(PumpUntil([&] { return !PopupAnimationRunning(w); }, 3000));
    PumpMessages();
    ExpectWhole(popup.get());
  }
}

TEST_F(CbAnimation, ASecondPopupEndsTheFirstAnimationAtOnce) {
  CbSettingsOverride.MenuFade = 0;
  auto first = Open(Point(100, 100));
  EXPECT_TRUE(PopupAnimationRunning(first->Handle()));
  auto second = Open(Point(500, 100));
  // No message is pumped here after the second Open, so the first animation must have ended inside
  // that call.
  EXPECT_FALSE(PopupAnimationRunning(first->Handle()));
  EXPECT_TRUE(PopupAnimationRunning(second->Handle()));
  PumpMessages();
  ExpectWhole(first.get());
  EXPECT_TRUE(PumpUntil([&] { return !PopupAnimationRunning(second->Handle()); }, 3000));
  PumpMessages();
  ExpectWhole(second.get());
}

TEST_F(CbAnimation, ASlowOrMissingCounterShowsThePopupWhole) {
  // Just the end state is checked, not that an animation ran, since the popup may be shown whole
  // at once.
  for (long long freq : {500LL, 0LL}) {
    SCOPED_TRACE(freq);
    SetAnimationCounterFrequency(freq);
    CbSettingsOverride.MenuFade = 0;
    auto popup = Open(Point(100, 100));
    EXPECT_TRUE(PumpUntil([&] { return !PopupAnimationRunning(popup->Handle()); }, 3000));
    PumpMessages();
    ExpectWhole(popup.get());
  }
}

TEST_F(CbAnimation, OffMeansShownAtOnce) {
  CbSettingsOverride.MenuAnimation = 0;
  auto popup = Open(Point(100, 100));
  EXPECT_FALSE(PopupAnimationRunning(popup->Handle()));
  EXPECT_TRUE(IsWindowVisible(popup->Handle()));
}
