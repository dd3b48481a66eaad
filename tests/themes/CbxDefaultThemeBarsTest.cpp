// The default theme's bars and windows in the classic look: docked toolbar
// frames with their drag handles and close button, pop-up frames, the
// floating caption's close box, panel captions and the status bar's grip,
// probed where the drawing rules put each line.
#include <gtest/gtest.h>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"

namespace {

constexpr TColor kBarsMarker = 0x345678;

TColor SysColor(int index) { return static_cast<TColor>(GetSysColor(index)); }

class CbxDefaultThemeBars : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(CbxSystem().VisualStylesActive);
    SavedFlat = ThemeManager().Values().FlatMenusActive;
    ThemeManager().Values().FlatMenusActive = false;
  }
  void TearDown() override { ThemeManager().Values().FlatMenusActive = SavedFlat; }
  void Clear(TBitmap& b) { FillRectColor(b.Canvas()->Handle(), TRect{0, 0, b.Width(), b.Height()}, kBarsMarker); }
  TColor At(TBitmap& b, int x, int y) { return BitmapPixel(b, x, y); }
  TCbxDefaultTheme Theme{"T"};
  bool SavedFlat = false;
};

} // namespace

// Handle offsets: 2 without a close button, 3 (double) or 5 (single) with
// one; a double handle repeats 3 pixels further; a close button sits in the
// first 11 x 11 pixels; nothing but the fill without AllowDrag.
TEST_F(CbxDefaultThemeBars, DockedToolbarHandlesAndCloseButton) {
  TBitmap b(40, 24, pf32bit);
  TColor hi = SysColor(COLOR_BTNHIGHLIGHT), sh = SysColor(COLOR_BTNSHADOW), fill = 0x00FFFF;
  struct Case {
    const char* What;
    bool AllowDrag;
    int Style;     // 0 double, 1 none, 2 single
    uint32_t Close;
    int FirstBar;  // x of the first bar's left line, -1 for none
    int SecondBar; // x of the second bar, -1 for none
    int BarTop;    // first row of the bars
  } cases[] = {
      {"single", true, 2, 0, 2, -1, 1},         {"double", true, 0, 0, 2, 5, 1},
      {"none", true, 1, 0, -1, -1, 1},          {"single with close", true, 2, 1, 5, -1, 13},
      {"double with close", true, 0, 1, 3, 6, 13}, {"no drag", false, 2, 1, -1, -1, 1},
  };
  for (const Case& c : cases) {
    Clear(b);
    TCbxBarFrameInfo info;
    info.AllowDrag = c.AllowDrag;
    info.DragHandleStyle = c.Style;
    info.CloseButtonState = c.Close;
    info.ClientWidth = 40;
    info.ClientHeight = 24;
    b.Canvas()->Brush()->SetColor(fill);
    Theme.DrawToolbarFrame(*b.Canvas(), TRect{0, 0, 40, 24}, info);
    int y = c.BarTop + 5;
    for (int bar : {c.FirstBar, c.SecondBar}) {
      if (bar < 0) continue;
      EXPECT_EQ(At(b, bar, y), hi) << c.What << " bar at " << bar;
      EXPECT_EQ(At(b, bar + 2, y), sh) << c.What << " bar at " << bar;
      EXPECT_EQ(At(b, bar + 1, y), fill) << c.What << " bar at " << bar;
      EXPECT_EQ(At(b, bar, 22), hi) << c.What << ": the bottom-left pixel in the highlight";
      EXPECT_EQ(At(b, bar, c.BarTop - 1), fill) << c.What << ": the bar starts at its row";
    }
    int crossPixels = testsupport::CountPixels(b, TRect{0, 0, 11, 11}, SysColor(COLOR_BTNTEXT));
    if (c.AllowDrag && c.Close) {
      EXPECT_GT(crossPixels, 10) << c.What << ": the cross";
    } else {
      EXPECT_EQ(crossPixels, 0) << c.What;
    }
    if (c.FirstBar < 0 && !(c.AllowDrag && c.Close)) {
      EXPECT_EQ(testsupport::CountPixels(b, TRect{0, 0, 40, 24}, fill), 40 * 24) << c.What;
    }
  }
}

TEST_F(CbxDefaultThemeBars, PopupFrames) {
  TBitmap b(30, 30, pf32bit);
  struct Case {
    const char* What;
    int ViewType;
    bool Flat;
    TColor Ring0, Ring1, Ring2;
  } cases[] = {
      {"list popup", 0x2002, false, SysColor(COLOR_WINDOWFRAME), SysColor(COLOR_WINDOW), SysColor(COLOR_WINDOW)},
      {"menu, classic", 0x2001, false, SysColor(COLOR_3DLIGHT), SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_MENU)},
      {"tool box", 0x2004, true, SysColor(COLOR_3DLIGHT), SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_BTNFACE)},
      {"menu, flat", 0x2001, true, SysColor(COLOR_BTNSHADOW), SysColor(COLOR_MENU), SysColor(COLOR_MENU)},
  };
  for (const Case& c : cases) {
    ThemeManager().Values().FlatMenusActive = c.Flat;
    Clear(b);
    TCbxPopupFrameInfo info;
    info.ViewType = c.ViewType;
    Theme.DrawPopupFrame(*b.Canvas(), TRect{0, 0, 30, 30}, info);
    EXPECT_EQ(At(b, 0, 15), c.Ring0) << c.What;
    EXPECT_EQ(At(b, 1, 15), c.Ring1) << c.What;
    EXPECT_EQ(At(b, 2, 15), c.Ring2) << c.What;
    EXPECT_EQ(At(b, 15, 15), kBarsMarker) << c.What << ": the inside is the view's";
  }
}

// A caption redrawn on its own refills the ring between the close box and
// its button with the caption colour and leaves the button alone.
TEST_F(CbxDefaultThemeBars, FloatingCaptionRedrawKeepsTheCloseButton) {
  int h = GetSystemMetrics(SM_CYSMCAPTION);
  TCbxFloatFrameInfo info;
  info.ClientWidth = 100;
  info.ClientHeight = 40;
  info.FloatingBorderSize = TPoint{3, 3};
  info.ShowCaption = true;
  info.CloseButtonState = 1;
  info.RedrawParts = 2;
  TBitmap b(106, 3 + h + 40 + 3, pf32bit);
  Clear(b);
  Theme.DrawFloatingFrame(*b.Canvas(), TRect{0, 0, b.Width(), b.Height()}, info);
  TRect box;
  GetFloatingCloseButtonRect(info, true, box);
  BOOL gradient = FALSE;
  SystemParametersInfoW(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
  TColor caption = SysColor(gradient ? COLOR_GRADIENTINACTIVECAPTION : COLOR_INACTIVECAPTION);
  EXPECT_EQ(At(b, box.Left, box.Top), caption);
  EXPECT_EQ(At(b, box.Right - 1, box.Bottom - 1), caption);
  EXPECT_EQ(At(b, (box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2), kBarsMarker) << "the button is not redrawn";
  EXPECT_EQ(At(b, 0, b.Height() - 1), kBarsMarker) << "the border is not redrawn";
}

// Panels: a bar-face frame, a raised caption strip along the top with the
// close cross at its right end.
TEST_F(CbxDefaultThemeBars, PanelCaptionWithCloseButton) {
  int h = GetSystemMetrics(SM_CYSMCAPTION);
  TBitmap b(120, 80, pf32bit);
  Clear(b);
  TCbxBarFrameInfo info;
  info.IsVertical = true;
  info.DragHandleStyle = 1;
  info.CloseButtonState = 1;
  info.Caption = L"Search results";
  Theme.DrawPanelFrame(*b.Canvas(), TRect{0, 0, 120, 80}, info);
  EXPECT_EQ(At(b, 0, 40), SysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(b, 1, 1 + h + 1), SysColor(COLOR_WINDOW)) << "the client's window-coloured frame";
  EXPECT_EQ(At(b, 1, 3), SysColor(COLOR_BTNHIGHLIGHT)) << "the raised strip";
  EXPECT_GT(testsupport::CountPixels(b, TRect{120 - 1 - h, 1, 119, 1 + h}, SysColor(COLOR_BTNTEXT)), 10) << "the cross";
  EXPECT_GT(testsupport::CountPixels(b, TRect{2, 1, 60, 1 + h}, SysColor(COLOR_BTNTEXT)), 10) << "the caption";
  EXPECT_EQ(At(b, 60, 60), kBarsMarker) << "the client area is the panel's";
  Clear(b);
  info.DragHandleStyle = 0;
  Theme.DrawPanelFrame(*b.Canvas(), TRect{0, 0, 120, 80}, info);
  EXPECT_EQ(At(b, 1, 3), SysColor(COLOR_WINDOW)) << "no caption: only the frames";
}

// The size grip: diagonal lines from the bottom-right corner, one pixel
// further each (shadow, highlight pairs; a face and shadow line before each
// pair on large grips), closed by a face-coloured corner.
TEST_F(CbxDefaultThemeBars, StatusBarGripAndPanels) {
  TColor hi = SysColor(COLOR_BTNHIGHLIGHT), sh = SysColor(COLOR_BTNSHADOW), face = SysColor(COLOR_BTNFACE);
  struct Case {
    int Size;
    std::vector<TColor> Lines; // colour of line n, whose first pixel is (Right - n - 2, Bottom - 2)
  } cases[] = {
      {8, {sh, hi, sh, hi, sh, hi}},
      {16, {face, sh, sh, hi, face, sh, sh, hi, face, sh, sh, hi}},
  };
  for (const Case& c : cases) {
    TBitmap b(c.Size, c.Size, pf32bit);
    Clear(b);
    Theme.DrawStatusBarPart(*b.Canvas(), TRect{0, 0, c.Size, c.Size}, 3);
    for (size_t n = 0; n < c.Lines.size(); ++n) {
      int x = c.Size - static_cast<int>(n) - 2;
      if (x < 0) break;
      EXPECT_EQ(At(b, x, c.Size - 2), c.Lines[n]) << c.Size << " line " << n;
      if (n > 0) {
        EXPECT_EQ(At(b, x + 1, c.Size - 3), c.Lines[n]) << c.Size << " line " << n << " goes up";
      }
    }
    EXPECT_EQ(At(b, c.Size - 1, c.Size - 1), face) << c.Size;
  }
  TBitmap panel(50, 20, pf32bit);
  Clear(panel);
  Theme.DrawStatusBarPart(*panel.Canvas(), TRect{0, 0, 50, 20}, 1);
  EXPECT_EQ(At(panel, 0, 10), sh);
  EXPECT_EQ(At(panel, 47, 10), hi) << "two pixels short of the right edge";
  EXPECT_EQ(At(panel, 48, 10), kBarsMarker);
  Clear(panel);
  Theme.DrawDockBackground(*panel.Canvas(), TRect{0, 0, 50, 20}, TRect{0, 0, 50, 20}, 1);
  EXPECT_EQ(testsupport::CountPixels(panel, TRect{0, 0, 50, 20}, kBarsMarker), 1000) << "no dock background classic";
}
