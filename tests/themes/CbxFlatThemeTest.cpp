// The FlatLX theme: its colour table worked out from the system colours,
// the state rows it picks, and every state of a toolbar button and a menu
// row painted and probed against the table.
#include <gtest/gtest.h>

#include <string>

#include "tests/themes/CbxTesting.h"
#include "themes/CbxFlatTheme.h"

using namespace cbxtest;

namespace {

// Each test runs under the theme its parameter names ("FlatLX" when not parametrised).
class CbxFlat : public TCbxItemTest {
protected:
  void SetUp() override { Use("FlatLX"); }
  void Use(const char* name) {
    TCbxItemTest::SetUp();
    if (!IsThemeRegistered("FlatLX")) RegisterTheme("FlatLX", MakeFlatLXTheme);
    if (!IsThemeRegistered("NewFlatLX")) RegisterTheme("NewFlatLX", MakeNewFlatLXTheme);
    SelectTheme(name);
    Theme = dynamic_cast<TCbxFlatSchemeTheme*>(CurrentTheme);
    ASSERT_NE(Theme, nullptr);
    NewFlat = std::string(name) == "NewFlatLX";
  }
  // The colour a caption in state s is painted in: the row's text colour,
  // except that the new flat theme embosses disabled captions (not a
  // keyboard-selected menu row's) in the button shadow.
  TColor CaptionColor(const TState& s, TColor rowText, bool menuRow) const {
    if (NewFlat && !s.Enabled && !(menuRow && s.Selected)) return Sys(COLOR_BTNSHADOW);
    return rowText;
  }
  TCbxFlatSchemeTheme* Theme = nullptr;
  bool NewFlat = false;
};

class CbxFlatStates : public CbxFlat, public testing::WithParamInterface<const char*> {
protected:
  void SetUp() override { Use(GetParam()); }
};

} // namespace

TEST_F(CbxFlat, ColourTableFromTheSystemColours) {
  TColor window = Sys(COLOR_WINDOW), face = Sys(COLOR_BTNFACE);
  EXPECT_EQ(Theme->MenuBarFill, face);
  EXPECT_EQ(Theme->ToolbarFill, BlendByHand(window, face, 165));
  EXPECT_EQ(Theme->PopupFill, BlendByHand(face, window, 143));
  EXPECT_EQ(Theme->PanelFill, Theme->PopupFill);
  EXPECT_EQ(Theme->ButtonStateColors[3][0], BlendByHand(Sys(COLOR_HIGHLIGHT), window, 50));
  EXPECT_EQ(Theme->ButtonStateColors[0][0], clNone);
  EXPECT_EQ(Theme->ButtonStateColors[7][0], Theme->ToolbarFill);
  EXPECT_EQ(Theme->ButtonStateColors[7][2], Theme->PopupBorder);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Theme->MenuStateColors[2][c], Theme->ButtonStateColors[4][c]);
  EXPECT_EQ(Theme->MenuStateColors[3][0], Theme->PopupFill);
  EXPECT_EQ(Theme->GetViewBackColor(0x1001), Theme->ToolbarFill);
  EXPECT_EQ(Theme->GetViewBackColor(0x1003), Theme->MenuBarFill);
  EXPECT_EQ(Theme->GetViewBackColor(0x2001), Theme->PopupFill);
  EXPECT_EQ(Theme->GetViewBackColor(0x2002), clWindow);
  EXPECT_EQ(Theme->GetViewBackColor(0x4001), Theme->PanelFill);
  EXPECT_EQ(Theme->GetViewBackColor(0x10000), clBtnFace);

  // Low colour: plain system colours only.
  TCbxSystemValues& values = ThemeManager().Values();
  bool saved = values.LowColorDisplay;
  values.LowColorDisplay = true;
  Theme->RebuildColors();
  EXPECT_EQ(Theme->ToolbarFill, clBtnFace);
  EXPECT_EQ(Theme->PopupFill, clWindow);
  EXPECT_EQ(Theme->ImageShadow, clBtnFace);
  EXPECT_EQ(Theme->ButtonStateColors[7][2], clBtnText);
  values.LowColorDisplay = saved;
  Theme->RebuildColors();
  EXPECT_EQ(Theme->ToolbarFill, BlendByHand(window, face, 165));
}

TEST_F(CbxFlat, StateRowsAndEmbeddedToolbars) {
  for (const TState& s : kStates) {
    TCbxItemInfo i{0x1001, CBX_IO_TOOLBARSTYLE, s.Enabled};
    i.Checked = s.Checked;
    i.Pushed = s.Pushed;
    i.HoverState = s.Selected ? (s.Enabled ? 2 : 1) : 0;
    EXPECT_EQ(TCbxFlatLXTheme::ButtonState(i), RowsOf(s).Button) << s.Name;
    EXPECT_EQ(TCbxFlatLXTheme::MenuState(i), -1) << s.Name;
    i.ViewType = 0x2001;
    i.ItemOptions = 0;
    EXPECT_EQ(TCbxFlatLXTheme::MenuState(i), RowsOf(s).Menu) << s.Name;
  }
  TCbxItemInfo open{0x1001, CBX_IO_TOOLBARSTYLE, true};
  open.OpensPopup = true;
  open.Pushed = true;
  EXPECT_EQ(TCbxFlatLXTheme::ButtonState(open), 7);
  // On the form's own background a checked button is framed in the window
  // frame colour and an empty fill takes the bar's tint.
  TCbxItemInfo embedded{0x1201, CBX_IO_TOOLBARSTYLE, true};
  EXPECT_EQ(Theme->ButtonStateColor(embedded, 0), Theme->ToolbarFill);
  EXPECT_EQ(Theme->ButtonStateColor(embedded, 2), clBtnShadow);
  embedded.Checked = true;
  EXPECT_EQ(Theme->ButtonStateColor(embedded, 2), clWindowFrame);
  TCbxItemInfo plain{0x1001, CBX_IO_TOOLBARSTYLE, true};
  EXPECT_EQ(Theme->ButtonStateColor(plain, 2), clNone);
}

// A toolbar button in every state: frame and fill of its button row (the
// background where the row has none), caption in the row's text colour.
TEST_P(CbxFlatStates, ToolbarButtonInEveryState) {
  ViewType = 0x1001;
  auto* plain = Add("Open", false);
  auto* pictured = Add("Save", true);
  pictured->SetDisplayMode(nbdmImageAndText);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TBitmap picture(800, 60, pf32bit);
  FillRectColor(picture.Canvas()->Handle(), TRect{0, 0, 800, 60}, kMarker);
  int y = 0;
  for (TCbxItem* item : {plain, pictured}) {
    TCbItemViewer* viewer = view.Find(item);
    int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
    int x = 0;
    for (const TState& s : kStates) {
      std::string what = std::string(item->Caption()) + ", " + s.Name;
      std::unique_ptr<TBitmap> cell = PaintState(item, viewer, s, kMarker, picture, x, y);
      const TColor* row = Theme->ButtonStateColors[RowsOf(s).Button];
      TColor frame = row[2] == clNone ? kMarker : row[2], fill = row[0] == clNone ? kMarker : row[0];
      EXPECT_EQ(BitmapPixel(*cell, 0, 0), frame) << what;
      EXPECT_EQ(BitmapPixel(*cell, w - 1, h / 2), frame) << what;
      EXPECT_EQ(BitmapPixel(*cell, 1, h - 2), fill) << what;
      TRect caption = ColorBox(*cell, TRect{item == pictured ? 20 : 1, 1, w - 1, h - 1}, CaptionColor(s, row[1], false));
      EXPECT_FALSE(caption.IsEmpty()) << what;
      // The new flat theme moves a down caption by (1, 1).
      static TRect normal;
      if (std::string(s.Name) == "normal") normal = caption;
      else if (s.Enabled) {
        EXPECT_EQ(caption.Left, normal.Left + (NewFlat && (s.Pushed || s.Checked) ? 1 : 0)) << what;
      }
    }
    y += 30;
  }
  SaveTestArtifact(picture, NewFlat ? "themes-newflat-toolbar-states" : "themes-flat-toolbar-states");
}

// A menu row in every state: the image column in the toolbar tint, the row
// framed and filled from its menu row, a checked row's box from its button
// row, the caption in the menu row's text colour.
TEST_P(CbxFlatStates, MenuRowInEveryState) {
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
      TRows rows = RowsOf(s);
      const TColor* menu = Theme->MenuStateColors[rows.Menu];
      TColor frame = menu[2] == clNone ? kMarker : menu[2], fill = menu[0] == clNone ? kMarker : menu[0];
      EXPECT_EQ(BitmapPixel(*cell, 0, h / 2), Theme->ToolbarFill) << what;
      EXPECT_EQ(BitmapPixel(*cell, w - 1, h / 2), kMarker) << what;
      EXPECT_EQ(BitmapPixel(*cell, w - 2, h / 2), frame) << what;
      EXPECT_EQ(BitmapPixel(*cell, w - 4, h / 2), fill) << what;
      EXPECT_FALSE(ColorBox(*cell, TRect{column + 3, 0, w - 2, h}, CaptionColor(s, menu[1], true)).IsEmpty()) << what;
      if (s.Checked && s.Enabled) {
        TColor box = Theme->ButtonStateColors[rows.Button][2];
        EXPECT_EQ(BitmapPixel(*cell, 2, h / 2), box) << what;
      }
      if (item == plain && s.Checked) {
        // The check mark in the button row's text colour, inside the column.
        EXPECT_FALSE(ColorBox(*cell, TRect{0, 0, column, h}, Theme->ButtonStateColors[rows.Button][1]).IsEmpty())
            << what;
      }
    }
    y += 30;
  }
  SaveTestArtifact(picture, NewFlat ? "themes-newflat-menu-states" : "themes-flat-menu-states");
}

INSTANTIATE_TEST_SUITE_P(Themes, CbxFlatStates, testing::Values("FlatLX", "NewFlatLX"));

// The new flat theme: plain button-face bars and status bar, the same
// highlight tints as the flat one.
TEST_F(CbxFlat, NewFlatTableAndMetrics) {
  TColor flatHot = Theme->ButtonStateColors[4][0];
  EXPECT_TRUE(Theme->GetMetricBool(7));
  SelectTheme("NewFlatLX");
  auto* theme = dynamic_cast<TCbxNewFlatLXTheme*>(CurrentTheme);
  ASSERT_NE(theme, nullptr);
  TColor face = Sys(COLOR_BTNFACE), window = Sys(COLOR_WINDOW);
  EXPECT_EQ(theme->ToolbarFill, face);
  EXPECT_EQ(theme->MenuBarFill, face);
  EXPECT_EQ(theme->StatusBarFill, face);
  EXPECT_EQ(theme->PopupFill, BlendByHand(face, window, 143));
  EXPECT_EQ(theme->ButtonStateColors[3][0], BlendByHand(Sys(COLOR_HIGHLIGHT), window, 50));
  // The hot fill keeps its contrast against the flat tint, so it is the same.
  EXPECT_EQ(theme->ButtonStateColors[4][0], flatHot);
  EXPECT_EQ(theme->GetViewBackColor(0x10000), theme->StatusBarFill);
  EXPECT_EQ(theme->GetViewBackColor(0x1001), face);
  EXPECT_FALSE(theme->GetMetricBool(7));
  EXPECT_TRUE(theme->GetMetricBool(1));
  EXPECT_EQ(theme->GetMetricBool(5), CbxSystem().VisualStylesActive);
  TCbxSystemValues& values = ThemeManager().Values();
  bool saved = values.LowColorDisplay;
  values.LowColorDisplay = true;
  theme->RebuildColors();
  EXPECT_EQ(theme->StatusBarFill, clBtnFace);
  values.LowColorDisplay = saved;
  theme->RebuildColors();
}

// Frames of pop-ups, docked toolbars and status-bar parts, probed against the table.
TEST_F(CbxFlat, PopupToolbarAndStatusFrames) {
  TBitmap b(60, 40, pf32bit);
  TCanvas& canvas = *b.Canvas();
  auto clear = [&] { FillRectColor(canvas.Handle(), TRect{0, 0, 60, 40}, kMarker); };

  // A pop-up below its parent item: frame, fill, and the frame opened
  // where the item touches it.
  clear();
  TCbxPopupFrameInfo popup;
  popup.ViewType = 0x2001;
  popup.ParentRect = TRect{10, -20, 30, 1};
  Theme->DrawPopupFrame(canvas, TRect{0, 0, 60, 40}, popup);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 5, 0), Theme->PopupBorder);
  EXPECT_EQ(BitmapPixel(b, 0, 20), Theme->PopupBorder);
  EXPECT_EQ(BitmapPixel(b, 59, 39), Theme->PopupBorder);
  EXPECT_EQ(BitmapPixel(b, 30, 20), Theme->PopupFill);
  EXPECT_EQ(BitmapPixel(b, 15, 0), Theme->ToolbarFill);
  EXPECT_EQ(BitmapPixel(b, 10, 0), Theme->PopupBorder);
  // Without a parent the frame stays whole.
  clear();
  Theme->DrawPopupFrame(canvas, TRect{0, 0, 60, 40}, TCbxPopupFrameInfo{});
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 15, 0), Theme->PopupBorder);

  // A single-bordered docked toolbar: an octagon in the brush colour,
  // its corners cut.
  ASSERT_FALSE(CbxSystem().LowColorDisplay);
  clear();
  canvas.Brush()->SetColor(0x102030);
  TCbxBarFrameInfo bar;
  bar.ViewType = 0x1001;
  bar.BorderStyle = 1;
  Theme->DrawToolbarFrame(canvas, TRect{0, 0, 60, 40}, bar);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 0, 0), kMarker);
  EXPECT_EQ(BitmapPixel(b, 1, 1), kMarker);
  EXPECT_EQ(BitmapPixel(b, 2, 1), 0x102030);
  EXPECT_EQ(BitmapPixel(b, 30, 20), 0x102030);
  EXPECT_EQ(BitmapPixel(b, 59, 20), kMarker);

  // Status-bar parts: the background, a panel frame short of the next one.
  struct Case {
    int Part;
    TPoint Probe;
    TColor Expected;
  } cases[] = {
      {0, {30, 20}, Sys(COLOR_BTNFACE)},       {1, {0, 20}, Theme->StatusFrameColor},
      {1, {57, 20}, Theme->StatusFrameColor},  {1, {59, 20}, kMarker},
      {2, {59, 20}, Theme->StatusFrameColor},  {2, {30, 20}, kMarker},
  };
  for (const Case& c : cases) {
    clear();
    Theme->DrawStatusBarPart(canvas, TRect{0, 0, 60, 40}, c.Part);
    GdiFlush();
    EXPECT_EQ(BitmapPixel(b, c.Probe.X, c.Probe.Y), c.Expected) << "part " << c.Part << " at " << c.Probe.X;
  }
}

// The new flat theme's docked toolbar: under visual styles a highlight
// top-left and, on the platform's two warm faces only, a shaded right and
// bottom edge (the button shadow elsewhere); the close box at the handle
// strip's own place, in the flat state rows.
TEST_F(CbxFlat, NewFlatToolbarEdgesAndCloseBox) {
  SelectTheme("NewFlatLX");
  auto* theme = dynamic_cast<TCbxNewFlatLXTheme*>(CurrentTheme);
  ASSERT_NE(theme, nullptr);
  // Faces RGB ECE9D8 and E0DEE3 give D8D2BD and CDC8C7: 235/256 of each
  // channel, green less 3, blue less 9.
  EXPECT_EQ(TCbxNewFlatLXTheme::ToolbarEdgeColor(0xD8E9EC), static_cast<TColor>(0xBDD2D8));
  EXPECT_EQ(TCbxNewFlatLXTheme::ToolbarEdgeColor(0xE3DEE0), static_cast<TColor>(0xC7C8CD));
  EXPECT_EQ(TCbxNewFlatLXTheme::ToolbarEdgeColor(0xF0F0F0), clBtnShadow);
  EXPECT_EQ(TCbxNewFlatLXTheme::ToolbarEdgeColor(0xD8E9ED), clBtnShadow);

  TBitmap b(60, 26, pf32bit);
  TCanvas& canvas = *b.Canvas();
  canvas.Brush()->SetColor(kMarker);
  TCbxBarFrameInfo bar;
  bar.ViewType = 0x1001;
  bar.BorderStyle = 1;
  TCbxSystemValues& values = ThemeManager().Values();
  bool saved = values.VisualStylesActive;
  values.VisualStylesActive = true;
  theme->DrawToolbarFrame(canvas, TRect{0, 0, 60, 26}, bar);
  values.VisualStylesActive = saved;
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 30, 0), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(BitmapPixel(b, 0, 12), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(BitmapPixel(b, 59, 12), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(BitmapPixel(b, 30, 25), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(BitmapPixel(b, 30, 12), kMarker);

  // Without visual styles, a hot close box on a horizontal bar: the strip
  // is (1, 1, 1 + s, 25) inside the raised edge, the box (2, 2, s + 2, s + 1).
  bar.AllowDrag = true;
  bar.DragHandleStyle = 1; // dhNone: the box alone
  bar.CloseButtonState = 0x01 | 0x02;
  int s = GetBarDragHandleSize(bar);
  FillRectColor(canvas.Handle(), TRect{0, 0, 60, 26}, kMarker);
  theme->DrawToolbarFrame(canvas, TRect{0, 0, 60, 26}, bar);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(b, 2, 2), theme->ButtonStateColors[4][2]);
  EXPECT_EQ(BitmapPixel(b, s + 1, s), theme->ButtonStateColors[4][2]);
  EXPECT_EQ(BitmapPixel(b, 3, 3), theme->ButtonStateColors[4][0]);
  EXPECT_NE(BitmapPixel(b, s + 2, 2), theme->ButtonStateColors[4][2]);
}

// Each flat theme class has its own window glyphs, shared by its
// instances and freed with the last of them.
TEST(CbxFlatGlyphs, OneListPerThemeClass) {
  auto flat = MakeFlatLXTheme("a");
  auto flat2 = MakeFlatLXTheme("b");
  auto newFlat = MakeNewFlatLXTheme("c");
  auto* f1 = static_cast<TCbxFlatSchemeTheme*>(flat.get());
  auto* f2 = static_cast<TCbxFlatSchemeTheme*>(flat2.get());
  auto* n = static_cast<TCbxFlatSchemeTheme*>(newFlat.get());
  ASSERT_NE(f1->GlyphImages(), nullptr);
  EXPECT_EQ(f1->GlyphImages(), f2->GlyphImages());
  EXPECT_NE(f1->GlyphImages(), n->GlyphImages());
  EXPECT_EQ(f1->GlyphImages()->Count(), 4);
  flat.reset();
  flat2.reset();
  ASSERT_NE(n->GlyphImages(), nullptr) << "the other class keeps its list";
  EXPECT_EQ(n->GlyphImages()->Count(), 4);
}
