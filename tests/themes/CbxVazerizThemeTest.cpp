// The VazerizUD theme and its gradient routines: the colour table worked
// out from the system colours, the band gradient and the rounded frame
// against plain loops, and every state of a toolbar button and a menu row
// painted and probed against the theme's state rows and face colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/themes/CbxTesting.h"
#include "themes/CbxVazerizTheme.h"
#include "themes/ThemeGradients.h"

using namespace cbxtest;

namespace {

// MixColors written out: w of 255 parts of a, shifted down by 8.
TColor MixByHand(TColor a, TColor b, int w) {
  TColor out = 0;
  for (int shift : {0, 8, 16}) {
    int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * w + cb * (255 - w)) >> 8) << shift;
  }
  return out;
}
bool Near(TColor a, TColor b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

class CbxVazeriz : public TCbxItemTest {
protected:
  void SetUp() override {
    TCbxItemTest::SetUp();
    if (!IsThemeRegistered("VazerizUD")) RegisterTheme("VazerizUD", MakeVazerizUDTheme);
    SelectTheme("VazerizUD");
    Theme = dynamic_cast<TCbxVazerizUDTheme*>(CurrentTheme);
    ASSERT_NE(Theme, nullptr);
  }
  TCbxVazerizUDTheme* Theme = nullptr;
};

} // namespace

TEST_F(CbxVazeriz, ColourTableMetricsAndViews) {
  TColor window = Sys(COLOR_WINDOW), face = Sys(COLOR_BTNFACE), shadow = Sys(COLOR_BTNSHADOW),
         highlight = Sys(COLOR_HIGHLIGHT);
  EXPECT_EQ(Theme->ToolbarFill, face);
  EXPECT_EQ(Theme->MenuBarFill, face);
  EXPECT_EQ(Theme->PopupFill, window);
  EXPECT_EQ(Theme->PanelFill, window);
  // Kept as they are: system colours stay system colours.
  EXPECT_EQ(Theme->EditFrameColor, clBtnShadow);
  EXPECT_EQ(Theme->EditHotFrameColor, BlendByHand(face, window, 75));
  EXPECT_EQ(Theme->ShadeColor, BlendByHand(shadow, window, 90));
  EXPECT_EQ(Theme->ButtonStateColors[3][0], BlendByHand(highlight, 0xFFFFFF, 50));
  EXPECT_EQ(Theme->ButtonStateColors[4][0], BlendByHand(highlight, window, 20));
  EXPECT_EQ(Theme->ButtonStateColors[7][0], BlendByHand(highlight, 0xFFFFFF, 80));
  EXPECT_EQ(Theme->ButtonStateColors[1][2], BlendByHand(face, window, 50));
  EXPECT_EQ(Theme->ButtonStateColors[5][1], Theme->ShadeColor);
  EXPECT_EQ(Theme->ButtonStateColors[0][0], clNone);
  EXPECT_EQ(Theme->MenuStateColors[2][0], highlight);
  EXPECT_EQ(Theme->MenuStateColors[3][0], Theme->PopupFill);
  EXPECT_EQ(Theme->MenuStateColors[3][1], BlendByHand(Sys(COLOR_GRAYTEXT), window, 50));

  struct Metric {
    int Id, Value;
  } metrics[] = {{10, 12}, {20, 8}, {21, 3}, {32, 3}, {35, 5}, {50, 5}, {36, 2}, {61, 2},
                 {60, 1},  {66, 1}, {65, 14}, {11, -1}, {0, -1}};
  for (const Metric& m : metrics) EXPECT_EQ(Theme->GetMetricInt(m.Id), m.Value) << m.Id;
  for (int id = 0; id < 12; ++id) EXPECT_EQ(Theme->GetMetricBool(id), id >= 5 && id <= 7) << id;
  EXPECT_EQ(Theme->GetPopupShadowKind(), 3);
  for (int vt : {0x1001, 0x2001, 0x4000, 0x10000}) {
    TCbxMarginSet m{9, 9, 9, 9};
    Theme->GetViewContentMargins(vt, m);
    EXPECT_EQ(m.LeftWidth + m.RightWidth + m.TopHeight + m.BottomHeight, 0) << vt;
  }
  struct View {
    int Type;
    TColor Back;
    TPoint Border;
  } views[] = {
      {0x1003, Theme->MenuBarFill, {2, 2}},
      {0x1001, Theme->ToolbarFill, {2, 2}},
      {0x1801, Theme->ToolbarFill, {GetSystemMetrics(SM_CXFIXEDFRAME) - 1, GetSystemMetrics(SM_CYFIXEDFRAME) - 1}},
      {0x4C00, Theme->PanelFill, {GetSystemMetrics(SM_CXSIZEFRAME) - 1, GetSystemMetrics(SM_CYSIZEFRAME) - 1}},
      {0x2001, Theme->PopupFill, {2, 2}},
      {0x2002, clWindow, {2, 2}},
      {0x10000, clBtnFace, {0, 0}},
  };
  for (const View& v : views) {
    EXPECT_EQ(Theme->GetViewBackColor(v.Type), v.Back) << v.Type;
    TPoint b;
    Theme->GetViewBorderSize(v.Type, b);
    EXPECT_EQ(b.X, v.Border.X) << v.Type;
    EXPECT_EQ(b.Y, v.Border.Y) << v.Type;
  }
  // A hovered, enabled, unchecked image moves up and left; pushed or checked it stays.
  TPoint shift;
  TBitmap scratch(4, 4, pf32bit);
  TCbxItemInfo i{0x1001, CBX_IO_TOOLBARSTYLE, true};
  i.HoverState = 2;
  Theme->GetImageShift(*scratch.Canvas(), i, Images.get(), shift);
  EXPECT_EQ(shift.X, -1);
  EXPECT_EQ(shift.Y, -1);
  i.Checked = true;
  Theme->GetImageShift(*scratch.Canvas(), i, Images.get(), shift);
  EXPECT_EQ(shift.X, 0);
}

// The band gradient: band i of n is i/n of the way, so the top band is
// already a step from the start colour. The system's gradient ends at
// both colours.
TEST_F(CbxVazeriz, GradientBandsAndSystemGradient) {
  TBitmap b(8, 12, pf32bit);
  HDC dc = b.Canvas()->Handle();
  FillRectColor(dc, TRect{0, 0, 8, 12}, kMarker);
  TColor start = 0x204080, end = 0xA0C010;
  GradientRectBands(dc, TRect{1, 2, 7, 6}, start, end, true);
  GdiFlush();
  for (int i = 1; i <= 4; ++i) {
    TColor want = 0;
    for (int shift : {0, 8, 16}) {
      int s = (start >> shift) & 0xFF, e = (end >> shift) & 0xFF;
      want |= static_cast<TColor>(s + (e - s) * i / 4) << shift;
    }
    EXPECT_EQ(BitmapPixel(b, 3, 1 + i), want) << "band " << i;
  }
  EXPECT_NE(BitmapPixel(b, 3, 2), start);
  EXPECT_EQ(BitmapPixel(b, 0, 3), kMarker);
  EXPECT_EQ(BitmapPixel(b, 7, 3), kMarker);
  EXPECT_EQ(BitmapPixel(b, 3, 6), kMarker);
  // Across, and nothing for an empty rectangle.
  FillRectColor(dc, TRect{0, 0, 8, 12}, kMarker);
  GradientRectBands(dc, TRect{0, 8, 2, 10}, start, end, false);
  GradientRectBands(dc, TRect{4, 0, 4, 5}, start, end, true);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 1, 9), end);
  EXPECT_NE(BitmapPixel(b, 0, 9), start);
  EXPECT_EQ(BitmapPixel(b, 4, 2), kMarker);
  // The system's gradient over 10 rows runs from one colour to the other.
  FillRectColor(dc, TRect{0, 0, 8, 12}, kMarker);
  GradientRect(*b.Canvas(), TRect{0, 1, 8, 11}, start, end, true);
  GdiFlush();
  EXPECT_TRUE(Near(BitmapPixel(b, 4, 1), start, 16));
  EXPECT_TRUE(Near(BitmapPixel(b, 4, 10), end, 16));
  EXPECT_EQ(BitmapPixel(b, 4, 0), kMarker);
  EXPECT_EQ(BitmapPixel(b, 4, 11), kMarker);
}

// The rounded frame: cuts 0 give a plain rectangle with no softening; cuts
// of 2 leave the corner, draw the diagonal and blend what lay under it.
TEST_F(CbxVazeriz, RoundedFrameCutsAndSoftens) {
  TBitmap b(20, 16, pf32bit);
  TCanvas& canvas = *b.Canvas();
  TColor frame = 0x0000C0, lower = 0xC00000;
  FillRectColor(canvas.Handle(), TRect{0, 0, 20, 16}, kMarker);
  RoundedFrame(canvas, TRect{2, 2, 18, 14}, 0, 0, frame, clNone);
  GdiFlush();
  for (TPoint p : {TPoint{2, 2}, TPoint{17, 2}, TPoint{2, 13}, TPoint{17, 13}, TPoint{9, 2}, TPoint{17, 8}})
    EXPECT_EQ(BitmapPixel(b, p.X, p.Y), frame) << p.X << "," << p.Y;
  for (TPoint p : {TPoint{1, 1}, TPoint{18, 14}, TPoint{3, 3}, TPoint{18, 2}})
    EXPECT_EQ(BitmapPixel(b, p.X, p.Y), kMarker) << p.X << "," << p.Y;

  FillRectColor(canvas.Handle(), TRect{0, 0, 20, 16}, kMarker);
  RoundedFrame(canvas, TRect{2, 2, 18, 14}, 2, 2, frame, lower);
  GdiFlush();
  TColor soft = BlendByHand(kMarker, frame, 60), softLower = BlendByHand(kMarker, lower, 60);
  struct Probe {
    TPoint At;
    TColor Want;
  } probes[] = {
      {{2, 2}, kMarker},     {{4, 2}, frame},        {{3, 3}, frame},  {{2, 4}, frame},
      {{3, 2}, soft},        {{2, 3}, soft},         {{3, 13}, soft},  {{2, 12}, soft},
      {{17, 8}, lower},      {{10, 13}, lower},      {{10, 2}, frame}, {{2, 8}, frame},
      {{16, 2}, softLower},  {{17, 3}, softLower},   {{17, 2}, kMarker},
  };
  for (const Probe& p : probes) EXPECT_EQ(BitmapPixel(b, p.At.X, p.At.Y), p.Want) << p.At.X << "," << p.At.Y;
}

// A toolbar button in every state. Normal and disabled buttons draw no
// face; hot ones a highlight-to-face gradient framed in their row's frame
// colour; pushed and checked ones their sunken gradient in the button
// shadow with a lower-right edge and a line under the top. Captions are
// in the button text (the shade when disabled), down ones moved by (1, 1).
TEST_F(CbxVazeriz, ToolbarButtonInEveryState) {
  ViewType = 0x1001;
  auto* plain = Add("Open", false);
  auto* pictured = Add("Save", true);
  pictured->SetDisplayMode(nbdmImageAndText);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TBitmap picture(800, 60, pf32bit);
  FillRectColor(picture.Canvas()->Handle(), TRect{0, 0, 800, 60}, kMarker);
  TColor face = Sys(COLOR_BTNFACE), shadow = Sys(COLOR_BTNSHADOW), light = Sys(COLOR_BTNHIGHLIGHT);
  int y = 0;
  for (TCbxItem* item : {plain, pictured}) {
    TCbItemViewer* viewer = view.Find(item);
    int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
    int x = 0;
    TRect normal, hotImage, pushedImage;
    for (const TState& s : kStates) {
      std::string what = std::string(item->Caption()) + ", " + s.Name;
      std::unique_ptr<TBitmap> cell = PaintState(item, viewer, s, kMarker, picture, x, y);
      const TColor* row = Theme->ButtonStateColors[RowsOf(s).Button];
      bool hot = s.Selected, down = s.Enabled && (s.Pushed || s.Checked);
      bool sunken = down && !(s.Checked && hot);
      // The cut corner always shows the background.
      EXPECT_EQ(BitmapPixel(*cell, 0, 0), kMarker) << what;
      if (sunken) {
        TColor line = s.Pushed ? BlendByHand(face, shadow, 45) : BlendByHand(shadow, face, 25);
        EXPECT_EQ(BitmapPixel(*cell, w / 2, 0), shadow) << what;
        EXPECT_EQ(BitmapPixel(*cell, w - 1, h / 2), BlendByHand(shadow, face, 50)) << what;
        EXPECT_EQ(BitmapPixel(*cell, w / 2, 1), line) << what;
        TColor bottom = s.Pushed ? BlendByHand(light, face, 60) : light;
        EXPECT_TRUE(Near(BitmapPixel(*cell, 3, h - 2), bottom, 12)) << what;
      } else if (hot) {
        TColor frame = row[2] == clNone ? kMarker : row[2];
        EXPECT_EQ(BitmapPixel(*cell, w / 2, 0), frame) << what;
        EXPECT_EQ(BitmapPixel(*cell, w - 1, h / 2), frame) << what;
        EXPECT_TRUE(Near(BitmapPixel(*cell, w / 2, 1), light, 12)) << what;
        EXPECT_TRUE(Near(BitmapPixel(*cell, 3, h - 2), face, 12)) << what;
      } else {
        EXPECT_EQ(BitmapPixel(*cell, w / 2, 0), kMarker) << what;
        EXPECT_EQ(BitmapPixel(*cell, 3, h - 2), kMarker) << what;
      }
      TColor text = s.Enabled ? Sys(COLOR_BTNTEXT) : Theme->ShadeColor;
      TRect caption = ColorBox(*cell, TRect{item == pictured ? 20 : 2, 2, w - 2, h - 2}, text);
      EXPECT_FALSE(caption.IsEmpty()) << what;
      if (std::string(s.Name) == "normal") normal = caption;
      else if (s.Enabled) {
        EXPECT_EQ(caption.Left, normal.Left + (down ? 1 : 0)) << what;
      }
      if (item == pictured) {
        TRect image = ColorBox(*cell, TRect{0, 0, w, h}, kGreen);
        if (std::string(s.Name) == "hot") hotImage = image;
        if (std::string(s.Name) == "pushed") pushedImage = image;
      }
    }
    if (item == pictured) {
      ASSERT_FALSE(hotImage.IsEmpty());
      ASSERT_FALSE(pushedImage.IsEmpty());
      // The theme moves no image itself, down or not: the hovered image's
      // shift is only told to custom image painting (GetImageShift).
      EXPECT_EQ(hotImage.Left, pushedImage.Left);
      EXPECT_EQ(hotImage.Top, pushedImage.Top);
    }
    y += 30;
  }
  SaveTestArtifact(picture, "themes-vazeriz-toolbar-states");
}

// A menu row in every state: hot rows (the keyboard's disabled selection
// too) filled with the menu's hot fill, others left to the popup; captions
// in the menu text, highlight text, shade or button shadow; a checked row's
// image column gets the checked face and an enabled check mark in black.
TEST_F(CbxVazeriz, MenuRowInEveryState) {
  ViewType = 0x2001;
  auto* plain = Add("Plain", false);
  auto* pictured = Add("Pictured", true);
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  view.EnsureLayout();
  TBitmap picture(900, 60, pf32bit);
  FillRectColor(picture.Canvas()->Handle(), TRect{0, 0, 900, 60}, kMarker);
  int y = 0;
  for (TCbxItem* item : {plain, pictured}) {
    TCbItemViewer* viewer = view.Find(item);
    int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
    int column = GetImageColumnWidth(viewer);
    int x = 0;
    for (const TState& s : kStates) {
      std::string what = std::string(item->Caption()) + ", " + s.Name;
      std::unique_ptr<TBitmap> cell = PaintState(item, viewer, s, kMarker, picture, x, y);
      const TColor* menu = Theme->MenuStateColors[RowsOf(s).Menu];
      bool hot = s.Selected;
      EXPECT_EQ(BitmapPixel(*cell, w - 2, h / 2), hot ? Theme->MenuStateColors[2][0] : kMarker) << what;
      TColor text = !s.Enabled ? (s.Selected ? Sys(COLOR_BTNSHADOW) : Theme->ShadeColor)
                    : hot      ? Sys(COLOR_HIGHLIGHTTEXT)
                               : Sys(COLOR_MENUTEXT);
      EXPECT_FALSE(ColorBox(*cell, TRect{column + 3, 0, w - 2, h}, text).IsEmpty()) << what;
      if (s.Checked && s.Enabled && !hot) {
        EXPECT_EQ(BitmapPixel(*cell, column / 2, 0), Sys(COLOR_BTNSHADOW)) << what;
      }
      if (item == plain && s.Checked) {
        TColor mark = s.Enabled ? 0x000000 : menu[1];
        EXPECT_FALSE(ColorBox(*cell, TRect{0, 0, column, h}, mark).IsEmpty()) << what;
      }
    }
    y += 30;
  }
  SaveTestArtifact(picture, "themes-vazeriz-menu-states");
}

// Glyphs, separators, edit boxes, bars and status-bar parts, each probed
// where the theme's rules put its pixels.
TEST_F(CbxVazeriz, GlyphsSeparatorsFramesAndStatusBar) {
  TBitmap b(60, 40, pf32bit);
  TCanvas& canvas = *b.Canvas();
  HDC dc = canvas.Handle();
  auto clear = [&] { FillRectColor(dc, TRect{0, 0, 60, 40}, kMarker); };
  TColor text = Sys(COLOR_BTNTEXT), face = Sys(COLOR_BTNFACE), shadow = Sys(COLOR_BTNSHADOW);

  // A plain or arrow-part drop-down shows an up/down pair; a split part a single arrow.
  TCbxItemInfo i{0x1001, CBX_IO_TOOLBARSTYLE, true};
  const TRect cellRect{0, 0, 20, 20};
  int X = 10, Y = 10;
  for (int split : {0, 1, 2, 3}) {
    clear();
    i.SplitPart = static_cast<uint8_t>(split);
    Theme->DrawDropDownGlyph(canvas, cellRect, i);
    GdiFlush();
    bool pair = split < 2;
    EXPECT_EQ(BitmapPixel(b, X, Y + 3) == text, pair) << split;
    EXPECT_EQ(BitmapPixel(b, X, Y - 4) == text, pair) << split;
    EXPECT_EQ(BitmapPixel(b, X, Y - 1) == text, !pair) << split;
  }
  i.SplitPart = 0;

  // A menu separator is dotted every third pixel from 14 to 14 short of the end.
  clear();
  TCbxItemInfo sep{0x2001, 0, true};
  Theme->DrawSeparatorLine(canvas, TRect{0, 0, 60, 10}, sep, true, true);
  GdiFlush();
  for (int x = 0; x < 60; ++x) {
    bool dot = x >= 14 && x < 46 && (x - 14) % 3 == 0;
    EXPECT_EQ(BitmapPixel(b, x, 5), dot ? text : kMarker) << x;
  }
  // A toolbar's is a line in the shade; a disabled one draws nothing.
  clear();
  sep.ViewType = 0x1001;
  Theme->DrawSeparatorLine(canvas, TRect{0, 0, 60, 10}, sep, true, true);
  sep.Enabled = false;
  Theme->DrawSeparatorLine(canvas, TRect{0, 20, 60, 30}, sep, true, true);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 2, 5), Theme->ShadeColor);
  EXPECT_EQ(BitmapPixel(b, 57, 5), Theme->ShadeColor);
  EXPECT_EQ(BitmapPixel(b, 58, 5), kMarker);
  EXPECT_EQ(BitmapPixel(b, 30, 10), kMarker);

  // Edit boxes: a disabled one framed in the window colour while hovered,
  // else in the half blend, and never filled; an enabled one filled white.
  struct Edit {
    bool Enabled;
    uint8_t Hover;
    TColor Frame, Inside;
  } edits[] = {
      {false, 1, Sys(COLOR_WINDOW), kMarker},
      {false, 0, BlendByHand(face, Sys(COLOR_WINDOW), 50), kMarker},
      {true, 0, shadow, Sys(COLOR_WINDOW)},
      {true, 2, Theme->EditHotFrameColor, Sys(COLOR_WINDOW)},
  };
  for (const Edit& e : edits) {
    clear();
    TCbxItemInfo ei{0x1001, CBX_IO_TOOLBARSTYLE, e.Enabled};
    ei.HoverState = e.Hover;
    Theme->DrawEditBoxFrame(canvas, TRect{0, 0, 60, 20}, ei, TCbxEditFrameInfo{});
    GdiFlush();
    EXPECT_EQ(BitmapPixel(b, 30, 1), e.Frame) << e.Enabled << int(e.Hover);
    EXPECT_EQ(BitmapPixel(b, 30, 10), e.Inside) << e.Enabled << int(e.Hover);
  }

  // A docked toolbar: the raised bevel, its fill, and a gradient handle
  // from the shadow to the face.
  clear();
  TCbxBarFrameInfo bar;
  bar.ViewType = 0x1001;
  bar.BorderStyle = 1;
  bar.AllowDrag = true;
  bar.DragHandleStyle = 0;
  Theme->DrawToolbarFrame(canvas, TRect{0, 0, 60, 26}, bar);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 30, 0), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(BitmapPixel(b, 0, 12), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(BitmapPixel(b, 30, 25), shadow);
  EXPECT_EQ(BitmapPixel(b, 59, 12), shadow);
  EXPECT_EQ(BitmapPixel(b, 40, 12), Theme->ToolbarFill);
  EXPECT_EQ(BitmapPixel(b, 2, 12), BlendByHand(face, Sys(COLOR_BTNHIGHLIGHT), 50));
  EXPECT_TRUE(Near(BitmapPixel(b, 3, 12), shadow, 24));

  // The status bar: a dark top line shading into the face, and the
  // bottom rows, against MixColors worked out here.
  clear();
  Theme->DrawStatusBarPart(canvas, TRect{0, 0, 60, 20}, 0);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 30, 0), BlendByHand(shadow, Sys(COLOR_3DDKSHADOW), 70));
  const int weights[4] = {128, 64, 32, 12};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(BitmapPixel(b, 30, 1 + k), MixByHand(shadow, face, weights[k])) << k;
  EXPECT_EQ(BitmapPixel(b, 30, 10), face);
  EXPECT_EQ(BitmapPixel(b, 30, 19), MixByHand(shadow, face, 24));
  // Panel dividers in the shade, the first three pixels short of the edge.
  clear();
  Theme->DrawStatusBarPart(canvas, TRect{0, 0, 40, 20}, 1);
  Theme->DrawStatusBarPart(canvas, TRect{0, 20, 50, 40}, 2);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 37, 10), Theme->ShadeColor);
  EXPECT_EQ(BitmapPixel(b, 37, 3), kMarker);
  EXPECT_EQ(BitmapPixel(b, 50, 30), Theme->ShadeColor);

  // The popup frame opened where its parent item touches it.
  clear();
  TCbxPopupFrameInfo popup;
  popup.ViewType = 0x2001;
  popup.ParentRect = TRect{10, -20, 30, 1};
  Theme->DrawPopupFrame(canvas, TRect{0, 0, 60, 40}, popup);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 5, 0), Theme->PopupBorder);
  EXPECT_EQ(BitmapPixel(b, 15, 0), Theme->ToolbarFill);
  EXPECT_EQ(BitmapPixel(b, 30, 20), Theme->PopupFill);
}

// Check boxes and radio buttons, the chevron and window glyphs and the
// docked panel's frame, probed where the theme's patterns put them.
TEST_F(CbxVazeriz, BoxesGlyphsAndPanelFrame) {
  TBitmap b(60, 40, pf32bit);
  TCanvas& canvas = *b.Canvas();
  HDC dc = canvas.Handle();
  auto clear = [&] { FillRectColor(dc, TRect{0, 0, 60, 40}, kMarker); };
  TColor shadow = Sys(COLOR_BTNSHADOW), face = Sys(COLOR_BTNFACE);

  // A checked box: its outline, the line under its top, the mark in the
  // normal row's text; an unchecked one is only outlined.
  clear();
  Theme->DrawCheckRadioBox(canvas, TRect{0, 0, 13, 13}, 1, 0x01, 0);
  Theme->DrawCheckRadioBox(canvas, TRect{20, 0, 33, 13}, 1, 0x00, 0);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 0, 6), shadow);
  EXPECT_EQ(BitmapPixel(b, 12, 6), shadow);
  EXPECT_EQ(BitmapPixel(b, 4, 1), BlendByHand(shadow, face, 25));
  EXPECT_EQ(BitmapPixel(b, 6, 7), Theme->ButtonStateColors[0][1]);
  EXPECT_EQ(BitmapPixel(b, 20, 6), shadow);
  EXPECT_EQ(BitmapPixel(b, 26, 6), kMarker);
  // A checked radio button: a dot in the mark colour inside a shadow ring.
  clear();
  Theme->DrawCheckRadioBox(canvas, TRect{0, 0, 13, 13}, 2, 0x01, 0);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 6, 6), Theme->ButtonStateColors[0][1]);
  EXPECT_EQ(BitmapPixel(b, 6, 0), shadow);
  EXPECT_EQ(BitmapPixel(b, 0, 0), kMarker);

  // The chevron's pattern at (2, 4) of its button, in the item's text colour.
  clear();
  TCbxItemInfo i{0x1001, CBX_IO_TOOLBARSTYLE, true};
  Theme->DrawChevronGlyph(canvas, TRect{0, 0, 14, 20}, i);
  GdiFlush();
  TColor text = Theme->ItemStateColor(i, 1);
  EXPECT_EQ(BitmapPixel(b, 2, 4), text);
  EXPECT_EQ(BitmapPixel(b, 3, 4), text);
  EXPECT_EQ(BitmapPixel(b, 4, 4), kMarker);
  EXPECT_EQ(BitmapPixel(b, 4, 6), text);
  // The close glyph of a window button, centred: its first row has pixels
  // in columns 4, 5, 10 and 11 (drawn where the glyph is transparent).
  clear();
  Theme->DrawMDIButtonGlyph(canvas, TRect{0, 0, 20, 20}, i, 0);
  Theme->DrawMDIButtonGlyph(canvas, TRect{30, 0, 50, 20}, i, 2);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 2 + 4, 2 + 5), text);
  EXPECT_EQ(BitmapPixel(b, 2 + 6, 2 + 5), kMarker);
  EXPECT_TRUE(ColorBox(b, TRect{30, 0, 50, 20}, text).IsEmpty()) << "kind 2 has no glyph";

  // A docked panel with its caption on top: the toolbar fill round it, the
  // window colour round the client, the close cross in the button text.
  clear();
  TCbxBarFrameInfo panel;
  panel.ViewType = 0x4000;
  panel.IsVertical = true;
  panel.DragHandleStyle = 2;
  panel.CloseButtonState = 1;
  Theme->DrawPanelFrame(canvas, TRect{0, 0, 60, 40}, panel);
  GdiFlush();
  int h = GetSystemMetrics(SM_CYSMCAPTION);
  EXPECT_EQ(BitmapPixel(b, 30, 0), Theme->ToolbarFill);
  EXPECT_EQ(BitmapPixel(b, 30, 39), Theme->ToolbarFill);
  EXPECT_EQ(BitmapPixel(b, 1, h + 5), Sys(COLOR_WINDOW));
  EXPECT_FALSE(ColorBox(b, TRect{60 - h, 0, 60, h}, Sys(COLOR_BTNTEXT)).IsEmpty());
}
