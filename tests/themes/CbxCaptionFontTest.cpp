// The Default theme writes floating and panel captions in a font of its own,
// made once from the system's small-caption font: a later change of the
// system's font renews the drawing utilities' scratch font but not the
// theme's.
#include <gtest/gtest.h>


#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"

namespace {

constexpr TColor kCaptionMarker = 0x345678;

LOGFONTW FontOf(HFONT font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  return lf;
}

// How wide the caption's text is written in a docked panel frame with a top
// caption: the columns from the first to the last holding text colour.
int CaptionInkWidth(TCbxDefaultTheme& theme) {
  TBitmap b(200, 60, pf32bit);
  FillRectColor(b.Canvas()->Handle(), TRect{0, 0, 200, 60}, kCaptionMarker);
  TCbxBarFrameInfo info;
  info.IsVertical = true;
  info.DragHandleStyle = 1;
  info.Caption = L"Bookmarks and notes";
  theme.DrawPanelFrame(*b.Canvas(), TRect{0, 0, 200, 60}, info);
  TColor text = static_cast<TColor>(GetSysColor(COLOR_BTNTEXT));
  int first = -1, last = -1, strip = GetSystemMetrics(SM_CYSMCAPTION);
  for (int x = 0; x < 200; ++x)
    for (int y = 2; y < strip; ++y)
      if (BitmapPixel(b, x, y) == text) {
        if (first < 0) first = x;
        last = x;
      }
  return first < 0 ? 0 : last - first + 1;
}

// The same text's ink width, written in a font by the test itself.
int TextWidth(HFONT font) {
  TBitmap b(300, 60, pf32bit);
  HDC dc = b.Canvas()->Handle();
  FillRectColor(dc, TRect{0, 0, 300, 60}, clWhite);
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  RECT r{4, 0, 300, 60};
  DrawTextW(dc, L"Bookmarks and notes", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, old);
  GdiFlush();
  int first = -1, last = -1;
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 60; ++y)
      if (BitmapPixel(b, x, y) == 0) {
        if (first < 0) first = x;
        last = x;
      }
  return first < 0 ? 0 : last - first + 1;
}

} // namespace

TEST(CbxCaptionFont, KeptThroughAChangeOfTheSystemFont) {
  ASSERT_FALSE(CbxSystem().VisualStylesActive);
  TCbxDefaultTheme theme("T");
  HFONT own = DefaultThemeCaptionFont();
  NONCLIENTMETRICSW saved{};
  saved.cbSize = sizeof saved;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof saved, &saved, 0));
  EXPECT_EQ(FontOf(own).lfHeight, saved.lfSmCaptionFont.lfHeight) << "made from the system's small-caption font";
  EXPECT_EQ(std::wstring(FontOf(own).lfFaceName), std::wstring(saved.lfSmCaptionFont.lfFaceName));
  int before = CaptionInkWidth(theme);
  EXPECT_NEAR(before, TextWidth(own), 2) << "the caption is written in the theme's font";

  NONCLIENTMETRICSW larger = saved;
  larger.lfSmCaptionFont.lfHeight = saved.lfSmCaptionFont.lfHeight < 0 ? saved.lfSmCaptionFont.lfHeight - 6
                                                                          : -18;
  larger.lfSmCaptionFont.lfWeight = FW_BOLD;
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof larger, &larger, 0));
  RecreateScratchObjects();
  LOGFONTW scratch = FontOf(SmallCaptionFont());
  int after = CaptionInkWidth(theme);
  int largerWidth = TextWidth(SmallCaptionFont());
  HFONT ownAfter = DefaultThemeCaptionFont();
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof saved, &saved, 0));
  RecreateScratchObjects();

  EXPECT_EQ(scratch.lfHeight, larger.lfSmCaptionFont.lfHeight) << "the scratch font follows the system";
  EXPECT_EQ(ownAfter, own);
  EXPECT_EQ(FontOf(ownAfter).lfHeight, saved.lfSmCaptionFont.lfHeight);
  EXPECT_EQ(after, before) << "the caption is written as before the change";
  EXPECT_GT(largerWidth, before + 10) << "the system's new font would have written it wider";
}
