// The default theme: its start-up registration, colour and size answers, and
// the classic look of buttons, frames and glyphs probed in memory bitmaps.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"
#include "themes/CbxNexus.h"
#include "themes/RegisterUnits.h"

namespace {

// Builds default themes and checks their answers and their drawing against the colours and metrics
// the system reports at run time. A drawing case floods a memory bitmap with kMarker, calls a Draw
// method and reads single pixels back, so a pixel still in kMarker was left untouched. The
// flat-menu flag lives in the global theme manager, so cases that switch it hold a FlatMenus
// object while they draw. Two cases work on the global current theme instead of a local one and
// take it down again at their end.
constexpr TColor kMarker = 0x345678;

// Expected colours come from the system when the case runs, so the cases hold under whatever
// colour scheme is set.
TColor Sys(int index) { return static_cast<TColor>(GetSysColor(index)); }

// The classic branch is what this machine draws (no visual style is active
// under the test display); the flat-menu setting is switched per case.
class FlatMenus {
public:
  // FSaved is initialised before the body runs, so it holds the flag as it was found and not the
  // one set here.
  explicit FlatMenus(bool on) : FSaved(ThemeManager().Values().FlatMenusActive) {
    ThemeManager().Values().FlatMenusActive = on;
  }
  // Runs on leaving the scope, also when an ASSERT returns early, so one case's setting does not
  // reach the next. Declared in a loop body, the object puts the flag back at the end of each
  // pass.
  ~FlatMenus() { ThemeManager().Values().FlatMenusActive = FSaved; }

private:
  bool FSaved;
};

// Starts and stops the units twice in one process. The stop takes away the current theme and the
// nexus but leaves the name registered, so the second start meets a registry that is already
// filled and must still end with Default current.
TEST(ThemesUnits, StartMakesDefaultTheCurrentTheme) {
  TUnitRegistry units;
  themes::RegisterUnits(units);
  units.InitializeAll();
  ASSERT_NE(CurrentTheme, nullptr);
  EXPECT_EQ(CurrentTheme->Name(), "Default");
  EXPECT_NE(dynamic_cast<TCbxDefaultTheme*>(CurrentTheme), nullptr);
  // Asked in lower case although the theme calls itself Default: the lookup ignores case.
  EXPECT_TRUE(IsThemeRegistered("default"));
  units.FinalizeAll();
  EXPECT_EQ(CurrentTheme, nullptr);
  EXPECT_EQ(ThemeNexus(), nullptr);
  // Starting again finds the name registered and works all the same.
  TUnitRegistry again;
  themes::RegisterUnits(again);
  again.InitializeAll();
  EXPECT_EQ(CurrentTheme ? CurrentTheme->Name() : "", "Default");
  again.FinalizeAll();
}

TEST(CbxDefaultTheme, ViewColoursBordersAndMargins) {
  // The border widths and margins below belong to the classic look, so the case stops here if a
  // visual style is active.
  ASSERT_FALSE(CbxSystem().VisualStylesActive);
  TCbxDefaultTheme theme("T");
  TColor face = Sys(COLOR_BTNFACE);
  TColor panel = MixColorsNearest(clBtnFace, clWindow, 64);
  int fixedX = GetSystemMetrics(SM_CXFIXEDFRAME), sizeX = GetSystemMetrics(SM_CXSIZEFRAME);
  // 0x800 and 0xC00 are bits added to a view type. 0x1001 alone has a border of 2; with 0x800 it
  // takes the width of a fixed window frame, with 0xC00 that of a sizing frame, and both get a
  // left content margin of 4. 0x4000 with 0x800 also takes the fixed frame but keeps a margin of
  // 0.
  struct Case {
    int ViewType;
    TColor Back;
    int BorderX;
    int ContentLeft;
  } cases[] = {
      {0x1001, face, 2, 0},           {0x1002, face, 2, 0},
      {0x1001 | 0x800, face, fixedX, 4}, {0x1001 | 0xC00, face, sizeX, 4},
      {0x2001, Sys(COLOR_MENU), 3, 0}, {0x2002, Sys(COLOR_WINDOW), 1, 0},
      {0x2004, face, 3, 0},            {0x2008, Sys(COLOR_MENU), 3, 0},
      {0x4000, panel, 2, 0},           {0x4000 | 0x800, panel, fixedX, 0},
      {0x10000, face, 0, 0},           {0, face, 0, 0},
  };
  for (const Case& c : cases) {
    // The theme may answer with a symbolic colour such as clBtnFace; ColorToRGB resolves it so
    // that it compares with a value from GetSysColor.
    EXPECT_EQ(ColorToRGB(theme.GetViewBackColor(c.ViewType)), c.Back) << std::hex << c.ViewType;
    TPoint border;
    theme.GetViewBorderSize(c.ViewType, border);
    EXPECT_EQ(border.X, c.BorderX) << std::hex << c.ViewType;
    TCbxMarginSet m;
    theme.GetViewContentMargins(c.ViewType, m);
    EXPECT_EQ(m.LeftWidth, c.ContentLeft) << std::hex << c.ViewType;
  }
  TCbxMarginSet m;
  theme.GetPartMargins(1, m);
  EXPECT_EQ((std::vector<int>{m.LeftWidth, m.RightWidth, m.TopHeight, m.BottomHeight}), (std::vector<int>{2, 2, 2, 2}));
  theme.GetPartMargins(2, m);
  EXPECT_EQ((std::vector<int>{m.LeftWidth, m.RightWidth, m.TopHeight, m.BottomHeight}), (std::vector<int>{0, 0, 2, 2}));
  theme.GetPartMargins(3, m);
  EXPECT_EQ((std::vector<int>{m.LeftWidth, m.RightWidth, m.TopHeight, m.BottomHeight}), (std::vector<int>{1, 3, 1, 1}));
  // m still holds 1, 3, 1, 1 from part 3, so a sum of 0 shows that the call itself resets the set
  // for part 9.
  theme.GetPartMargins(9, m);
  EXPECT_EQ(m.LeftWidth + m.RightWidth + m.TopHeight + m.BottomHeight, 0);
  const std::pair<int, int> metrics[] = {{10, 11}, {20, 8}, {21, 3}, {32, 1}, {33, 2}, {34, 2}, {35, -1},
                                         {50, 6},  {60, 2}, {61, 2}, {62, 1}, {65, 13}, {66, 0}, {99, -1}};
  for (auto [id, want] : metrics) EXPECT_EQ(theme.GetMetricInt(id), want) << id;
  for (int id : {1, 3, 4, 5, 6, 7}) EXPECT_FALSE(theme.GetMetricBool(id)) << id;
  EXPECT_EQ(theme.GetPopupShadowKind(), 1);
}

// Compares the colour constants unresolved, so two system colours that look the same on this
// machine still count as different.
TEST(CbxDefaultTheme, ItemTextAndBackColours) {
  TCbxDefaultTheme theme("T");
  // Being disabled decides the text while the selection decides the back: the disabled row with
  // Hover 1 expects grey text on the highlight. For view type 0x1002 the option bit 0x20 marks the
  // active application: 1 gives clGrayText, 1 | 0x20 gives clBtnText. A hot item in a flat menu
  // bar changes its text colour, but its back is still reported as clBtnFace.
  struct Case {
    const char* What;
    int ViewType;
    uint32_t Options;
    bool Enabled;
    uint8_t Hover;
    bool Flat;
    TColor Text, Back;
  } cases[] = {
      {"toolbar button", 0x1001, 1, true, 2, false, clBtnText, clBtnFace},
      {"disabled button", 0x1001, 1, false, 1, false, clGrayText, clBtnFace},
      {"menu row", 0x2001, 0, true, 0, false, clMenuText, clMenu},
      {"hot menu row", 0x2001, 0, true, 2, false, clHighlightText, clHighlight},
      {"disabled row keyboard-selected", 0x2001, 0, false, 1, false, clGrayText, clHighlight},
      {"menu bar, inactive application", 0x1002, 1, true, 0, false, clGrayText, clBtnFace},
      {"menu bar, active application", 0x1002, 1 | 0x20, true, 0, false, clBtnText, clBtnFace},
      {"flat menu bar item, hot", 0x1002, 1 | 0x20, true, 2, true, clHighlightText, clBtnFace},
      {"flat menu bar item, inactive", 0x1002, 1, true, 0, true, clGrayText, clBtnFace},
  };
  for (const Case& c : cases) {
    FlatMenus flat(c.Flat);
    TCbxItemInfo i;
    i.ViewType = c.ViewType;
    i.ItemOptions = c.Options;
    i.Enabled = c.Enabled;
    i.HoverState = c.Hover;
    EXPECT_EQ(theme.GetItemFontColor(i), c.Text) << c.What;
    EXPECT_EQ(theme.GetItemBackColor(i), c.Back) << c.What;
  }
}

// BarFaceColor is overwritten by hand, so whether the marker survives tells if a message rebuilt
// the colours. Step 1 of CM_CBXSYSCHANGE must leave the field alone, step 2 must bring clBtnFace
// back.
TEST(CbxDefaultTheme, ColoursRebuiltOnlyOnTheColourStep) {
  TCbxDefaultTheme theme("T");
  theme.BarFaceColor = kMarker;
  TMessage other{CM_CBXSYSCHANGE, 1, 0, 0};
  theme.Dispatch(other);
  EXPECT_EQ(theme.BarFaceColor, kMarker);
  TMessage colours{CM_CBXSYSCHANGE, 2, 0, 0};
  theme.Dispatch(colours);
  EXPECT_EQ(theme.BarFaceColor, clBtnFace);
}

// The classic toolbar button in every state, probed at its left frame, its
// bottom frame, its top-left corner and two neighbouring fill pixels.
TEST(CbxDefaultTheme, ClassicButtonFaces) {
  FlatMenus flat(false);
  TCbxDefaultTheme theme("T");
  TBitmap bmp(40, 24, pf32bit);
  TColor hi = Sys(COLOR_BTNHIGHLIGHT), sh = Sys(COLOR_BTNSHADOW), face = Sys(COLOR_BTNFACE);
  // Raised is light at the left and dark at the bottom, Sunken the reverse. SunkenDithered has the
  // edges of Sunken and a filled face, and Plain leaves the probed pixels untouched.
  enum Look { Plain, Raised, Sunken, SunkenDithered };
  // The dithered face belongs to a checked item that is not hot: with Hover 2 the same item
  // expects Sunken and an untouched inside. Being disabled cancels the checked look, yet a
  // keyboard selection (Hover 1) still raises a disabled button.
  struct Case {
    const char* What;
    bool Enabled, Pushed, Checked;
    uint8_t Hover;
    Look Want;
  } cases[] = {
      {"normal", true, false, false, 0, Plain},
      {"hot", true, false, false, 2, Raised},
      {"pushed", true, true, false, 2, Sunken},
      {"checked", true, false, true, 0, SunkenDithered},
      {"checked and hot", true, false, true, 2, Sunken},
      {"disabled", false, false, false, 0, Plain},
      {"disabled and keyboard-selected", false, false, false, 1, Raised},
      {"disabled and checked", false, false, true, 0, Plain},
  };
  for (const Case& c : cases) {
    // Repainted for each case, because most looks draw edges only and would leave the fill of the
    // case before in place.
    FillRectColor(bmp.Canvas()->Handle(), TRect{0, 0, 40, 24}, kMarker);
    TCbxItemInfo i;
    i.ViewType = 0x1001;
    i.ItemOptions = CBX_IO_TOOLBARSTYLE;
    i.Enabled = c.Enabled;
    i.Pushed = c.Pushed;
    i.Checked = c.Checked;
    i.HoverState = c.Hover;
    theme.DrawItemButton(*bmp.Canvas(), TRect{0, 0, 40, 24}, i);
    // Column 0 and row 23 are the outermost pixels of the 40 x 24 button, so an edge drawn one
    // pixel further in would miss them.
    TColor left = BitmapPixel(bmp, 0, 12), bottom = BitmapPixel(bmp, 20, 23), corner = BitmapPixel(bmp, 0, 0);
    TColor fill1 = BitmapPixel(bmp, 20, 12), fill2 = BitmapPixel(bmp, 21, 12);
    switch (c.Want) {
    case Plain:
      EXPECT_EQ(left, kMarker) << c.What;
      EXPECT_EQ(bottom, kMarker) << c.What;
      EXPECT_EQ(fill1, kMarker) << c.What;
      break;
    case Raised:
      EXPECT_EQ(left, hi) << c.What;
      EXPECT_EQ(corner, hi) << c.What;
      EXPECT_EQ(bottom, sh) << c.What;
      EXPECT_EQ(fill1, kMarker) << c.What;
      break;
    case Sunken:
    case SunkenDithered:
      EXPECT_EQ(left, sh) << c.What;
      EXPECT_EQ(corner, sh) << c.What;
      EXPECT_EQ(bottom, hi) << c.What;
      if (c.Want == Sunken) {
        EXPECT_EQ(fill1, kMarker) << c.What;
      } else {
        // A 2 x 2 dither of the bar face and the highlight.
        EXPECT_NE(fill1, fill2) << c.What;
        // Where the pattern starts is left open: either neighbour may carry the highlight, as long
        // as the two differ and no third colour appears.
        EXPECT_TRUE((fill1 == face && fill2 == hi) || (fill1 == hi && fill2 == face)) << c.What;
      }
      break;
    }
  }
}

// Separators: disabled ones are not drawn, a menu's is inset 12 pixels at
// each end, a toolbar's vertical one runs down the middle.
TEST(CbxDefaultTheme, SeparatorsAndCheckMark) {
  TCbxDefaultTheme theme("T");
  TBitmap bmp(60, 10, pf32bit);
  HDC dc = bmp.Canvas()->Handle();
  TColor sh = Sys(COLOR_BTNSHADOW), hi = Sys(COLOR_BTNHIGHLIGHT);
  TCbxItemInfo menu;
  menu.ViewType = 0x2001;
  menu.Enabled = true;
  FillRectColor(dc, TRect{0, 0, 60, 10}, kMarker);
  theme.DrawSeparatorLine(*bmp.Canvas(), TRect{0, 0, 60, 10}, menu, true, false);
  // Etched: a shadow line at (top + bottom) / 2 - 1, the highlight below it.
  EXPECT_EQ(BitmapPixel(bmp, 30, 4), sh);
  EXPECT_EQ(BitmapPixel(bmp, 30, 5), hi);
  // The inset of 12 leaves columns 12 to 47 of the 60, so 11 and 48 are the nearest untouched
  // pixels on either side.
  EXPECT_EQ(BitmapPixel(bmp, 11, 4), kMarker);
  EXPECT_EQ(BitmapPixel(bmp, 12, 4), sh);
  EXPECT_EQ(BitmapPixel(bmp, 47, 4), sh);
  EXPECT_EQ(BitmapPixel(bmp, 48, 4), kMarker);
  menu.Enabled = false;
  FillRectColor(dc, TRect{0, 0, 60, 10}, kMarker);
  theme.DrawSeparatorLine(*bmp.Canvas(), TRect{0, 0, 60, 10}, menu, true, false);
  // 600 is the whole bitmap, 60 x 10: not one pixel was drawn.
  EXPECT_EQ(testsupport::CountPixels(bmp, TRect{0, 0, 60, 10}, kMarker), 600);

  TCbxItemInfo bar;
  bar.ViewType = 0x1001;
  bar.ItemOptions = CBX_IO_TOOLBARSTYLE;
  bar.Enabled = true;
  FillRectColor(dc, TRect{0, 0, 60, 10}, kMarker);
  // In a box 6 wide the shadow falls at (0 + 6) / 2 - 1 = 2 and the highlight at 3. The probes sit
  // in the first and the last row, as a toolbar's separator is not shortened the way a menu's is.
  theme.DrawSeparatorLine(*bmp.Canvas(), TRect{0, 0, 6, 10}, bar, false, false);
  EXPECT_EQ(BitmapPixel(bmp, 2, 0), sh);
  EXPECT_EQ(BitmapPixel(bmp, 3, 9), hi);

  // The check mark's dark stroke passes through (X, Y) and its light one
  // through (X, Y + 2), with X, Y the centre moved by (-1, +2).
  FillRectColor(dc, TRect{0, 0, 60, 10}, kMarker);
  // Copied from menu, which was disabled above, so Enabled has to be set again.
  TCbxItemInfo checked = menu;
  checked.Enabled = true;
  checked.Checked = true;
  // The box runs from -4 to 16, which puts its centre at (10, 6) and the stroke's point at (9, 8),
  // still inside the bitmap's 10 rows. The stroke climbs one row per column to the right, so four
  // columns on it passes (13, 4).
  theme.DrawCheckGlyph(*bmp.Canvas(), TRect{0, -4, 20, 16}, checked);
  EXPECT_EQ(BitmapPixel(bmp, 9, 8), Sys(COLOR_BTNTEXT));
  EXPECT_EQ(BitmapPixel(bmp, 13, 4), Sys(COLOR_BTNTEXT));
}

} // namespace

namespace {

// Sets only the fields the glyph cases need and leaves the rest at their defaults; a caller that
// wants Vertical sets it on a copy.
TCbxItemInfo Toolbar(bool enabled, bool pushed = false) {
  TCbxItemInfo i;
  i.ViewType = 0x1001;
  i.ItemOptions = CBX_IO_TOOLBARSTYLE;
  i.Enabled = enabled;
  i.Pushed = pushed;
  return i;
}

} // namespace

// Chevron and drop-down arrows: where their patterns land, the (1, 1) move
// of a pressed item, and the embossed disabled look.
TEST(CbxDefaultTheme, ChevronAndDropDownGlyphs) {
  FlatMenus flat(false);
  TCbxDefaultTheme theme("T");
  TBitmap b(12, 20, pf32bit);
  HDC dc = b.Canvas()->Handle();
  TColor text = Sys(COLOR_BTNTEXT), hi = Sys(COLOR_BTNHIGHLIGHT), sh = Sys(COLOR_BTNSHADOW);
  // The 8 x 5 pattern centred in (0, 4, 12, 9) starts at (2, 4); its first
  // and last rows are CC: pixels 0, 1, 4 and 5.
  struct Case {
    // Pixel 0 of the pattern's last row is (2, 4 + 4) = (2, 8). A disabled glyph is drawn in the
    // shadow there and in the highlight one pixel lower right, at (3, 9). For an enabled glyph (3,
    // 9) lies below the pattern and stays in the marker; a pressed one moves its dark pixel there
    // and leaves (2, 8) untouched.
    const char* What;
    TCbxItemInfo Info;
    TPoint Dark;
    TColor DarkColor;
    TPoint Light;
    TColor LightColor;
  } chevrons[] = {
      {"enabled", Toolbar(true), {2, 8}, text, {3, 9}, kMarker},
      {"pushed", Toolbar(true, true), {3, 9}, text, {2, 8}, kMarker},
      {"disabled", Toolbar(false), {2, 8}, sh, {3, 9}, hi},
  };
  for (const Case& c : chevrons) {
    FillRectColor(dc, TRect{0, 0, 12, 20}, kMarker);
    theme.DrawChevronGlyph(*b.Canvas(), TRect{0, 0, 12, 20}, c.Info);
    EXPECT_EQ(BitmapPixel(b, c.Dark.X, c.Dark.Y), c.DarkColor) << c.What;
    EXPECT_EQ(BitmapPixel(b, c.Light.X, c.Light.Y), c.LightColor) << c.What;
    // CC is 11001100 in binary, so pixel 2 of the first row is a gap. It lies at (4, 4), or at (5,
    // 5) when pressed, and a solid block in place of the pattern would fail here.
    EXPECT_NE(BitmapPixel(b, 2 + 2 + (c.Info.Pushed ? 1 : 0), 4 + (c.Info.Pushed ? 1 : 0)), c.DarkColor) << c.What;
  }
  // Drop-down: a triangle around (5, 4) in a 10 x 10 box pointing down, or
  // left for a vertical item; a toolbar item's is in the menu text colour.
  TColor menuText = Sys(COLOR_MENUTEXT);
  // In lies within the triangle and Out beside it, so the pair fixes the direction: pointing down
  // covers (5, 5) but not (5, 3), pointing left covers (4, 4) but not (6, 4). Pressed, (5, 5)
  // becomes (6, 6).
  struct Arrow {
    const char* What;
    TCbxItemInfo Info;
    bool Vertical;
    TPoint In, Out;
    TColor Color;
  } arrows[] = {
      {"down", Toolbar(true), false, {5, 5}, {5, 3}, menuText},
      {"pushed moves", Toolbar(true, true), false, {6, 6}, {5, 4}, menuText},
      {"vertical points left", Toolbar(true), true, {4, 4}, {6, 4}, menuText},
      {"disabled", Toolbar(false), false, {5, 5}, {5, 3}, sh},
  };
  for (const Arrow& a : arrows) {
    FillRectColor(dc, TRect{0, 0, 12, 20}, kMarker);
    TCbxItemInfo i = a.Info;
    i.Vertical = a.Vertical;
    theme.DrawDropDownGlyph(*b.Canvas(), TRect{0, 0, 10, 10}, i);
    EXPECT_EQ(BitmapPixel(b, a.In.X, a.In.Y), a.Color) << a.What;
    EXPECT_EQ(BitmapPixel(b, a.Out.X, a.Out.Y), kMarker) << a.What;
  }
  FillRectColor(dc, TRect{0, 0, 12, 20}, kMarker);
  theme.DrawDropDownGlyph(*b.Canvas(), TRect{0, 0, 10, 10}, Toolbar(false));
  EXPECT_EQ(BitmapPixel(b, 6, 6), hi) << "the embossed copy one pixel lower right";
}

// Check boxes in the flat classic look, and an edit box with its drop-down
// button in the three states of the button.
TEST(CbxDefaultTheme, CheckBoxesAndEditBoxes) {
  FlatMenus flat(false);
  TCbxDefaultTheme theme("T");
  TBitmap b(60, 20, pf32bit);
  HDC dc = b.Canvas()->Handle();
  TColor text = Sys(COLOR_BTNTEXT), sh = Sys(COLOR_BTNSHADOW), window = Sys(COLOR_WINDOW);
  TColor face = Sys(COLOR_BTNFACE), hi = Sys(COLOR_BTNHIGHLIGHT);
  // State 1 is checked, 2 is mixed, and adding 4 disables the box. A Mark equal to Inside, as in
  // the unchecked row, means that no stroke may show. The mixed row sets Inside to the marker,
  // which skips that probe.
  struct Box {
    const char* What;
    int State;
    TColor Inside, Mark;
  } boxes[] = {
      {"unchecked", 0, window, window},
      {"checked", 1, window, text},
      {"checked, disabled", 1 | 4, face, Sys(COLOR_GRAYTEXT)},
      {"mixed", 2, kMarker, sh},
  };
  for (const Box& c : boxes) {
    FillRectColor(dc, TRect{0, 0, 60, 20}, kMarker);
    theme.DrawCheckRadioBox(*b.Canvas(), TRect{0, 0, 13, 13}, 1, c.State, 0);
    EXPECT_EQ(BitmapPixel(b, 1, 1), sh) << c.What << ": the frame";
    EXPECT_EQ(BitmapPixel(b, 0, 0), kMarker) << c.What;
    if (c.Inside != kMarker) {
      EXPECT_EQ(BitmapPixel(b, 2, 10), c.Inside) << c.What;
    }
    // The mark's stroke runs through (5, 8) and (7, 7).
    EXPECT_EQ(BitmapPixel(b, 5, 8), c.Mark) << c.What;
  }

  TCbxItemInfo item;
  item.ViewType = 0x1001;
  item.Enabled = true;
  TCbxEditFrameInfo edit;
  // With a button width of 13 the button's edge is expected at 60 - 13 = 47 and the dividing line
  // just left of it, at 46.
  edit.RightButtonWidth = 13;
  edit.RightButton.ButtonType = 1;
  // ButtonState 2 is hot and 4 is pushed. Both put a face-coloured line beside the button, and the
  // corner tells them apart: light when hot, dark when pushed.
  struct Button {
    const char* What;
    uint32_t State;
    TColor Line, Corner;
  } buttons[] = {
      {"normal", 0, window, window},
      {"hot", 2, face, hi},
      {"pushed", 4, face, sh},
  };
  for (const Button& c : buttons) {
    FillRectColor(dc, TRect{0, 0, 60, 20}, kMarker);
    edit.RightButton.ButtonState = c.State;
    theme.DrawEditBoxFrame(*b.Canvas(), TRect{0, 0, 60, 20}, item, edit);
    EXPECT_EQ(BitmapPixel(b, 0, 10), kMarker) << c.What << ": no edge while the box is not active";
    EXPECT_EQ(BitmapPixel(b, 1, 10), face) << c.What;
    EXPECT_EQ(BitmapPixel(b, 2, 10), window) << c.What;
    EXPECT_EQ(BitmapPixel(b, 30, 10), window) << c.What << ": the text area";
    EXPECT_EQ(BitmapPixel(b, 46, 10), c.Line) << c.What << ": the line left of the button";
    EXPECT_EQ(BitmapPixel(b, 47, 2), c.Corner) << c.What << ": the button's edge";
    EXPECT_EQ(BitmapPixel(b, 52, 10), text) << c.What << ": the arrow";
  }
  // The button keeps the pushed state of the last pass; the item's hover state alone turns column
  // 0 from untouched into the dark edge.
  item.HoverState = 2;
  FillRectColor(dc, TRect{0, 0, 60, 20}, kMarker);
  theme.DrawEditBoxFrame(*b.Canvas(), TRect{0, 0, 60, 20}, item, edit);
  EXPECT_EQ(BitmapPixel(b, 0, 10), sh) << "an active box is sunken";
}

// Switching to and fro between two default themes builds and frees one each
// time, leaving no GDI object and no system-change listener behind.
TEST(CbxDefaultTheme, SwitchingBackAndForthKeepsGdiObjects) {
  // Registered names outlive a single case, and an earlier one may have added Default, so both are
  // looked up first.
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  if (!IsThemeRegistered("DefaultTwin")) RegisterTheme("DefaultTwin", MakeDefaultTheme);
  CreateThemeNexus("Default");
  // One switch each way before counting, so that objects created just once are already in the
  // number.
  SelectTheme("DefaultTwin");
  SelectTheme("Default");
  int before = GdiObjectCount();
  // Pass 0 leaves Default for the twin and pass 49, being odd, returns to Default. So each of the
  // 50 calls is a real change, and both counts are taken with the same theme current.
  for (int i = 0; i < 50; ++i) SelectTheme(i % 2 ? "Default" : "DefaultTwin");
  EXPECT_EQ(GdiObjectCount(), before);
  ASSERT_NE(CurrentTheme, nullptr);
  EXPECT_EQ(CurrentTheme->Name(), "Default");
  // Only the current instance hears the system: a colour step rebuilds it.
  auto* theme = dynamic_cast<TCbxDefaultTheme*>(CurrentTheme);
  ASSERT_NE(theme, nullptr);
  theme->BarFaceColor = kMarker;
  // Step 2 goes out through the manager and not straight to the theme, so the colour comes back
  // only if this instance is listening.
  ThemeManager().SendToListeners(2);
  EXPECT_EQ(theme->BarFaceColor, clBtnFace);
  FreeThemeNexus();
}

// A menu bar's items: with flat menus a hot or open item is a highlight
// block and its text moves nowhere; without them the classic edges.
TEST(CbxDefaultTheme, MenuBarItems) {
  TCbxDefaultTheme theme("T");
  TBitmap b(40, 20, pf32bit);
  HDC dc = b.Canvas()->Handle();
  // Corner and Centre together tell a filled block from a frame: flat menus fill both with the
  // highlight, the classic look colours the edge and leaves the centre as it was.
  struct Case {
    const char* What;
    bool Flat;
    uint8_t Hover;
    bool Pushed;
    TColor Corner, Centre;
  } cases[] = {
      {"flat, hot", true, 2, false, Sys(COLOR_HIGHLIGHT), Sys(COLOR_HIGHLIGHT)},
      {"flat, open", true, 2, true, Sys(COLOR_HIGHLIGHT), Sys(COLOR_HIGHLIGHT)},
      {"flat, idle", true, 0, false, kMarker, kMarker},
      {"classic, hot", false, 2, false, Sys(COLOR_BTNHIGHLIGHT), kMarker},
      {"classic, open", false, 2, true, Sys(COLOR_BTNSHADOW), kMarker},
  };
  for (const Case& c : cases) {
    // Held for the caption part below as well, since the move of the text depends on the same
    // flag.
    FlatMenus flat(c.Flat);
    FillRectColor(dc, TRect{0, 0, 40, 20}, kMarker);
    TCbxItemInfo i;
    i.ViewType = 0x1002;
    i.ItemOptions = CBX_IO_TOOLBARSTYLE | CBX_IO_APPACTIVE;
    i.Enabled = true;
    i.HoverState = c.Hover;
    i.Pushed = c.Pushed;
    theme.DrawItemButton(*b.Canvas(), TRect{0, 0, 40, 20}, i);
    EXPECT_EQ(BitmapPixel(b, 0, 0), c.Corner) << c.What;
    EXPECT_EQ(BitmapPixel(b, 20, 10), c.Centre) << c.What;
    // The caption stays put in a flat menu bar, moves when pressed otherwise.
    TRect box[2];
    for (int pushed = 0; pushed < 2; ++pushed) {
      FillRectColor(dc, TRect{0, 0, 40, 20}, kMarker);
      TCbxItemInfo t = i;
      t.Pushed = pushed != 0;
      b.Canvas()->Font()->SetColor(clNone);
      theme.DrawCaptionText(*b.Canvas(), TRect{0, 0, 40, 20}, t, "File", DT_SINGLELINE, false);
      TColor text = static_cast<TColor>(ColorToRGB(theme.GetItemFontColor(t)));
      // Left starts at 40, one past the last column, so the first text pixel found replaces it.
      box[pushed] = TRect{40, 20, 0, 0};
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
          if (BitmapPixel(b, x, y) == text) box[pushed].Left = std::min(box[pushed].Left, x);
    }
    EXPECT_EQ(box[1].Left - box[0].Left, c.Flat ? 0 : 1) << c.What;
  }
}
