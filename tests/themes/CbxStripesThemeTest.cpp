// The StripesLX theme: striped backgrounds anchored to the clip rectangle,
// and every state of a toolbar button and a menu row painted and probed
// against the theme's colours.
#include <gtest/gtest.h>

#include <string>

#include "tests/themes/CbxTesting.h"
#include "themes/CbxStripesTheme.h"

using namespace cbxtest;

namespace {

TColor Shift(TColor c, int d) {
  TColor out = 0;
  for (int s : {0, 8, 16}) out |= std::clamp(((c >> s) & 0xFF) + d, 0, 255) << s;
  return out;
}
// MixColors by hand: weight w of 255 for a, the sum shifted right by 8.
TColor Mix(TColor a, TColor b, int w) {
  TColor out = 0;
  for (int s : {0, 8, 16}) out |= ((((a >> s) & 0xFF) * w + ((b >> s) & 0xFF) * (255 - w)) >> 8) << s;
  return out;
}

class CbxStripes : public TCbxItemTest {
protected:
  void SetUp() override {
    TCbxItemTest::SetUp();
    if (!IsThemeRegistered("StripesLX")) RegisterTheme("StripesLX", MakeStripesLXTheme);
    SelectTheme("StripesLX");
    Theme = dynamic_cast<TCbxStripesLXTheme*>(CurrentTheme);
    ASSERT_NE(Theme, nullptr);
  }
  TCbxStripesLXTheme* Theme = nullptr;
};

bool Hot(const TState& s) { return s.Selected; }
bool Down(const TState& s) { return s.Pushed || s.Checked; }

} // namespace

// Dark lines every five pixels from the clip rectangle's top, each with a
// light line below; the light line is lifted more on darker colours.
TEST_F(CbxStripes, StripesFollowTheClipTop) {
  ASSERT_FALSE(CbxSystem().LowColorDisplay);
  struct Case {
    TColor Color;
    int ClipTop;
  } cases[] = {{0x00C0C0C0, 0}, {0x00646464, 3}, {0x00F0F0F0, 7}};
  for (const Case& c : cases) {
    TBitmap b(20, 30, pf32bit);
    FillRectColor(b.Canvas()->Handle(), TRect{0, 0, 20, 30}, kMarker);
    TRect clip{0, c.ClipTop, 20, 30};
    Theme->DrawViewBackground(*b.Canvas(), TRect{}, clip, TRect{2, 0, 18, 30}, c.Color, false, 0x1001);
    GdiFlush();
    int l = ColorLuminance(c.Color);
    TColor light = Shift(c.Color, l < 200 ? 16 + (200 - l) / 20 : 16), dark = Shift(c.Color, -16);
    for (int y = c.ClipTop; y < 30; ++y) {
      int phase = (y - c.ClipTop) % 5;
      TColor want = phase == 0 ? dark : phase == 1 ? light : c.Color;
      EXPECT_EQ(BitmapPixel(b, 10, y), want) << std::hex << c.Color << " y " << std::dec << y;
    }
    EXPECT_EQ(BitmapPixel(b, 0, c.ClipTop + 2), kMarker);
    if (c.ClipTop > 0) {
      EXPECT_EQ(BitmapPixel(b, 10, c.ClipTop - 1), kMarker);
    }
  }
  // A menu bar is filled plainly.
  TBitmap b(20, 10, pf32bit);
  Theme->DrawViewBackground(*b.Canvas(), TRect{}, TRect{0, 0, 20, 10}, TRect{0, 0, 20, 10}, 0x00C0C0C0, false, 0x1003);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 5, 0), 0x00C0C0C0);
}

TEST_F(CbxStripes, ToolbarButtonInEveryState) {
  ViewType = 0x1001;
  auto* item = Add("Open", false);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TCbItemViewer* viewer = view.Find(item);
  int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
  TBitmap picture(600, 30, pf32bit);
  FillRectColor(picture.Canvas()->Handle(), TRect{0, 0, 600, 30}, kMarker);
  TColor face = Sys(COLOR_BTNFACE), shadow = Sys(COLOR_BTNSHADOW), highlight = Sys(COLOR_BTNHIGHLIGHT);
  int x = 0;
  TRect normal;
  for (const TState& s : kStates) {
    std::unique_ptr<TBitmap> cell = PaintState(item, viewer, s, kMarker, picture, x, 0);
    bool hot = Hot(s), down = Down(s) && s.Enabled;
    // The frame's top edge just past the cut corner, and the corner itself.
    TColor edge = down ? shadow : hot ? Mix(shadow, face, 192) : kMarker;
    EXPECT_EQ(BitmapPixel(*cell, 2, 0), edge) << s.Name;
    EXPECT_EQ(BitmapPixel(*cell, 0, 0), kMarker) << s.Name;
    // The inside: a halftone of two colours when down or hot.
    TColor a = BitmapPixel(*cell, w - 3, h - 3), b = BitmapPixel(*cell, w - 4, h - 3);
    if (down) {
      TColor f = (s.Pushed || s.Selected) ? Mix(highlight, face, 128) : Sys(COLOR_WINDOW);
      EXPECT_TRUE((a == f && b == highlight) || (a == highlight && b == f) || f == highlight) << s.Name;
    } else if (hot) {
      TColor f = Mix(highlight, face, 192);
      EXPECT_TRUE((a == face && b == f) || (a == f && b == face)) << s.Name;
    } else {
      EXPECT_EQ(a, kMarker) << s.Name;
    }
    TColor text = s.Enabled ? Sys(COLOR_BTNTEXT) : Theme->EdgeShadeColor;
    TRect caption = ColorBox(*cell, TRect{1, 1, w - 1, h - 1}, ColorToRGB(text));
    EXPECT_FALSE(caption.IsEmpty()) << s.Name;
    if (std::string(s.Name) == "normal") normal = caption;
    else if (s.Enabled) {
      EXPECT_EQ(caption.Left, normal.Left + (Down(s) ? 1 : 0)) << s.Name;
    }
  }
  SaveTestArtifact(picture, "themes-stripes-toolbar-states");
}

TEST_F(CbxStripes, MenuRowInEveryState) {
  ViewType = 0x2001;
  auto* item = Add("Plain", false);
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  view.EnsureLayout();
  TCbItemViewer* viewer = view.Find(item);
  int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
  int column = GetImageColumnWidth(viewer);
  TBitmap picture(1200, 30, pf32bit);
  FillRectColor(picture.Canvas()->Handle(), TRect{0, 0, 1200, 30}, kMarker);
  TColor highlight = Sys(COLOR_HIGHLIGHT);
  int x = 0;
  for (const TState& s : kStates) {
    std::unique_ptr<TBitmap> cell = PaintState(item, viewer, s, kMarker, picture, x, 0);
    bool hot = Hot(s);
    // A hot row is striped in the highlight from the top of the row.
    int l = ColorLuminance(highlight);
    TColor light = Shift(highlight, l < 200 ? 16 + (200 - l) / 20 : 16), dark = Shift(highlight, -16);
    EXPECT_EQ(BitmapPixel(*cell, w - 3, 0), hot ? dark : kMarker) << s.Name;
    EXPECT_EQ(BitmapPixel(*cell, w - 3, 1), hot ? light : kMarker) << s.Name;
    EXPECT_EQ(BitmapPixel(*cell, w - 3, 2), hot ? highlight : kMarker) << s.Name;
    TColor text = s.Enabled ? (hot ? Sys(COLOR_HIGHLIGHTTEXT) : Sys(COLOR_MENUTEXT))
                            : (hot ? Sys(COLOR_BTNSHADOW) : ColorToRGB(Theme->EdgeShadeColor));
    EXPECT_FALSE(ColorBox(*cell, TRect{column + 3, 0, w, h}, text).IsEmpty()) << s.Name;
    // A checked row's image box is framed with cut corners.
    if (s.Checked && s.Enabled) {
      EXPECT_NE(BitmapPixel(*cell, 1, 0), kMarker) << s.Name;
      EXPECT_EQ(BitmapPixel(*cell, 0, 0), kMarker) << s.Name;
    }
  }
  SaveTestArtifact(picture, "themes-stripes-menu-states");
}

TEST_F(CbxStripes, ColoursAndMetrics) {
  TColor face = Sys(COLOR_BTNFACE);
  EXPECT_EQ(ColorToRGB(Theme->EdgeShadeColor), Mix(Sys(COLOR_BTNSHADOW), face, 210));
  EXPECT_EQ(Theme->GetViewBackColor(0x1001), clBtnFace);
  EXPECT_EQ(Theme->GetViewBackColor(0x4001), Theme->PanelBackColor);
  EXPECT_EQ(Theme->GetPopupShadowKind(), 3);
  for (int id = 0; id <= 8; ++id) EXPECT_FALSE(Theme->GetMetricBool(id)) << id;
  struct Case {
    int Id, Value;
  } metrics[] = {{10, 12}, {36, 1}, {62, 1}, {37, 2}, {60, 2}, {61, 2}, {65, 14}};
  for (const Case& c : metrics) EXPECT_EQ(Theme->GetMetricInt(c.Id), c.Value) << c.Id;
  TPoint size;
  Theme->GetViewBorderSize(0x2002, size);
  EXPECT_EQ(size, (TPoint{2, 2}));
  Theme->GetViewBorderSize(0x2001, size);
  EXPECT_EQ(size, (TPoint{3, 3}));
  Theme->GetViewBorderSize(0x1001, size);
  EXPECT_EQ(size, (TPoint{2, 2}));
}

// Grip dots: highlight and shadow pixel pairs every four pixels, centred.
TEST_F(CbxStripes, GripDotsAndCutCorners) {
  // The bitmap leaves room right of and below the rectangle: the last
  // shadow pixels of a row or column fall one pixel outside it.
  TBitmap b(32, 16, pf32bit);
  FillRectColor(b.Canvas()->Handle(), TRect{0, 0, 32, 16}, kMarker);
  FillGripDots(b.Canvas()->Handle(), TRect{0, 0, 30, 14}, clNone, 0);
  GdiFlush();
  // w = 28 div 4 x 4 = 28, h = 12 div 4 x 4 = 12; the area starts at
  // ((30 - 31) div 2, (14 - 15) div 2) = (0, 0): columns 0..7, rows 0..3.
  int light = 0, dark = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      TColor c = BitmapPixel(b, x, y);
      if (c == Sys(COLOR_BTNHIGHLIGHT)) {
        ++light;
        EXPECT_EQ((x - 1) % 4, 0) << x;
        EXPECT_EQ((y - 1) % 4, 0) << y;
        EXPECT_EQ(BitmapPixel(b, x + 1, y + 1), Sys(COLOR_BTNSHADOW));
      }
      if (c == Sys(COLOR_BTNSHADOW)) ++dark;
    }
  EXPECT_EQ(light, dark);
  EXPECT_EQ(light, 8 * 4);

  TBitmap f(10, 10, pf32bit);
  FillRectColor(f.Canvas()->Handle(), TRect{0, 0, 10, 10}, kMarker);
  FrameCutCorners(f.Canvas()->Handle(), TRect{0, 0, 10, 10}, 2, 1, 0x00102030);
  GdiFlush();
  struct Case {
    int X, Y;
    bool Drawn;
  } cases[] = {{0, 0, false}, {1, 0, false}, {2, 0, true}, {8, 0, true}, {9, 0, false}, {9, 1, true},
               {0, 2, true},  {0, 1, false}, {9, 8, true}, {8, 9, true}, {2, 9, true},  {1, 9, false}};
  for (const Case& c : cases)
    EXPECT_EQ(BitmapPixel(f, c.X, c.Y) == 0x00102030, c.Drawn) << c.X << "," << c.Y;
}

// A docked panel's caption: grip dots beside the title while there is
// room, only the title when the strip is short.
TEST_F(CbxStripes, PanelCaptionDotsWhenThereIsRoom) {
  for (int width : {200, 40}) {
    TBitmap b(width, 60, pf32bit);
    FillRectColor(b.Canvas()->Handle(), TRect{0, 0, width, 60}, kMarker);
    TCbxBarFrameInfo info;
    info.ViewType = 0x4001;
    info.IsVertical = true;
    info.DragHandleStyle = 1;
    info.EffectiveColor = clBtnFace;
    info.Caption = L"Search results";
    Theme->DrawPanelFrame(*b.Canvas(), TRect{0, 0, width, 60}, info);
    GdiFlush();
    int h = GetSystemMetrics(SM_CYSMCAPTION);
    bool dots = !ColorBox(b, TRect{2, 2, 20, h}, ColorToRGB(MixColors(clBtnFace, clBtnShadow, 64))).IsEmpty();
    EXPECT_EQ(dots, width == 200) << width;
    EXPECT_FALSE(ColorBox(b, TRect{0, 0, width, h + 2}, Sys(COLOR_BTNTEXT)).IsEmpty()) << width;
  }
}
