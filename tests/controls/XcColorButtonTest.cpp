// The colour pickers: the palette's layout and colours against the table,
// the square's and the button's painting probed, and the picker driven by
// presses, clicks on squares, deactivation, keys and an answered colour
// dialog.
#include <gtest/gtest.h>

#include <string>

#include "controls/XcColorButton.h"
#include "controls/XcThemePainting.h"
#include "platform/gui/Buttons.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"

namespace {

using testsupport::CountPixels;
using testsupport::PixelAt;

// The fixture gives each test a form of its own and one counter, Changes, which only buttons made
// by NewButton raise. The theme override and the dialog answer are set through free functions
// rather than on a control, so TearDown puts both back before the next test runs.
class XcColorButtonTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    SetXcThemesOverride(0);
  }
  void TearDown() override {
    // The answer installed by the dialog test captures that test's locals by reference, so it must
    // not stay installed once the test body has returned.
    SetXcColorDialogAnswer(nullptr);
    SetXcThemesOverride(-1);
    TGuiTest::TearDown();
  }
  // OnChange is hooked up last, so nothing raised while the button is being set up is counted. The
  // form is passed as owner, which is why no test deletes the button.
  TXcColorButton* NewButton() {
    auto* b = new TXcColorButton(Form);
    b->SetParent(Form);
    b->SetBounds(10, 10, 42, 21);
    b->HandleNeeded();
    b->OnChange = [this](TObject*) { ++Changes; };
    return b;
  }
  // The messages go straight to the control, so no real mouse is needed. The point (5, 5) lies in
  // the colour part of the 42 by 21 button, left of the arrow, which begins at x = 42 - 13 = 29.
  static void Press(TWinControl* c, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP) {
    c->Perform(down, MK_LBUTTON, MAKELPARAM(5, 5));
    c->Perform(up, 0, MAKELPARAM(5, 5));
  }
  static void Click(TControl* square) {
    square->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    square->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
  int Changes = 0;
};

TEST_F(XcColorButtonTest, PaletteLayoutAndColours) {
  // The order matters: entry i is the colour expected of Square(i), counted row by row with four
  // squares to a row.
  const int rgb[20][3] = {{255, 255, 255}, {0, 0, 0},       {192, 192, 192}, {128, 128, 128}, {255, 0, 0},
                          {128, 0, 0},     {255, 255, 0},   {128, 128, 0},   {0, 255, 0},     {0, 128, 0},
                          {0, 255, 255},   {0, 128, 128},   {0, 0, 255},     {0, 0, 128},     {255, 0, 255},
                          {128, 0, 128},   {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164}};
  TXcColorButton* b = NewButton();
  TXcColorForm* f = b->ColorForm();
  EXPECT_FALSE(f->Visible());
  for (int i = 0; i < 20; ++i) {
    TXcColorSquare* s = f->Square(i);
    ASSERT_NE(nullptr, s) << i;
    EXPECT_EQ(TColor(RGB(rgb[i][0], rgb[i][1], rgb[i][2])), s->TControl::Color()) << i;
    // Squares are 22 pixels wide and high. For i = 6 the column is 6 % 4 = 2 and the row 6 / 4 =
    // 1, which gives (44, 22, 66, 44).
    EXPECT_EQ(TRect((i % 4) * 22, (i / 4) * 22, (i % 4) * 22 + 22, (i / 4) * 22 + 22), s->BoundsRect()) << i;
  }
  // The index just past the last square gives null rather than an exception.
  EXPECT_EQ(nullptr, f->Square(20));
  // The five rows of squares end at 5 * 22 = 110, so this bottom row starts 6 pixels lower. The
  // button's 66 pixels and the custom square's 22 add up to the palette's width of 88.
  EXPECT_EQ(TRect(0, 116, 66, 138), f->OtherButton()->BoundsRect());
  EXPECT_EQ(TRect(66, 116, 88, 138), f->CustomSquare()->BoundsRect());
  EXPECT_EQ(clWhite, f->CustomSquare()->TControl::Color());
  EXPECT_EQ(88, f->ClientWidth());
  EXPECT_EQ(146, f->ClientHeight());
  f->HandleNeeded();
  // WS_CAPTION includes the WS_BORDER bit. Masking that bit out lets the palette have a thin
  // border while still failing if it gets a title bar.
  EXPECT_EQ(0, GetWindowLongW(f->Handle(), GWL_STYLE) & WS_CAPTION & ~WS_BORDER);
  // The button's defaults.
  EXPECT_EQ(42, b->Width());
  EXPECT_EQ(21, b->Height());
  EXPECT_EQ(13, b->ArrowWidth());
  EXPECT_EQ(4, b->EdgeWidth());
  EXPECT_EQ(TColor(0), b->Color());
  EXPECT_EQ("&Other...", b->OtherCaption());
  EXPECT_FALSE(b->TabStop());
}

TEST_F(XcColorButtonTest, SquarePaintsFramesAndReportsClicks) {
  auto* s = new TXcColorSquare(Form);
  s->SetParent(Form);
  s->SetBounds(0, 0, 18, 18);
  EXPECT_EQ(clWhite, s->TControl::Color());
  int changes = 0;
  std::vector<std::pair<TMouseButton, TColor>> clicks;
  s->OnChange = [&](TObject*) { ++changes; };
  s->OnColorClick = [&](TObject*, TMouseButton b, TShiftState, TColor c) { clicks.emplace_back(b, c); };
  s->SetColor(clRed);
  // The square starts out white, so setting red is a real change and raises exactly one event.
  EXPECT_EQ(1, changes);
  s->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  s->Perform(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  s->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
  s->Perform(WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
  ASSERT_EQ(2u, clicks.size());
  EXPECT_EQ(mbLeft, clicks[0].first);
  EXPECT_EQ(mbRight, clicks[1].first);
  EXPECT_EQ(clRed, clicks[1].second);

  auto pic = PaintControlToBitmap(Form);
  const TColor face = ColorToRGB(clBtnFace), shadow = ColorToRGB(clBtnShadow), dark = ColorToRGB(cl3DDkShadow);
  // Row 5 is probed from the left edge inwards: face, shadow, dark, then the colour from x = 3. On
  // the right the highlight is at x = 16, so the fill spans 3 to 14 both ways, 12 * 12 = 144
  // pixels.
  EXPECT_EQ(face, PixelAt(*pic, 0, 5));
  EXPECT_EQ(shadow, PixelAt(*pic, 1, 5));
  EXPECT_EQ(dark, PixelAt(*pic, 2, 5));
  EXPECT_EQ(ColorToRGB(clBtnHighlight), PixelAt(*pic, 16, 5));
  EXPECT_EQ(12 * 12, CountPixels(*pic, {3, 3, 15, 15}, clRed));
  // Hot: dark, light, dark from the outside in.
  s->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_TRUE(s->Hot());
  auto hot = PaintControlToBitmap(Form);
  EXPECT_EQ(dark, PixelAt(*hot, 0, 5));
  EXPECT_EQ(ColorToRGB(clBtnHighlight), PixelAt(*hot, 1, 5));
  EXPECT_EQ(dark, PixelAt(*hot, 2, 5));
  s->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_FALSE(s->Hot());
}

TEST_F(XcColorButtonTest, ButtonPaintsItsColourAndArrow) {
  TXcColorButton* b = NewButton();
  b->SetColor(clBlue);
  EXPECT_EQ(1, Changes);
  b->SetColor(clBlue);
  EXPECT_EQ(1, Changes); // an equal value does nothing
  auto pic = PaintControlToBitmap(b);
  // The colour rectangle: client less the arrow, less 4 on every side, framed.
  const TRect r(4, 4, 42 - 13 - 4, 21 - 4);
  // With r = (4, 4, 25, 17) the rectangle is 21 by 13. Taking off a one-pixel frame leaves 19 * 11
  // = 209 pixels, all of which must be blue.
  EXPECT_EQ((r.Right - r.Left - 2) * (r.Bottom - r.Top - 2), CountPixels(*pic, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, clBlue));
  EXPECT_EQ(ColorToRGB(cl3DDkShadow), PixelAt(*pic, r.Left, r.Top + 3));
  EXPECT_EQ(0, CountPixels(*pic, {r.Right + 1, 0, 42, 21}, clBlue));
  // The triangle: 9, 7, 5, 3, 1 pixels wide from row 9 down.
  const int widths[] = {5, 3, 1};
  // Each pass counts a strip one pixel high across the arrow's columns, x = 29 to 41: 5 pixels in
  // row 9, 3 in row 10 and 1 in row 11.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(widths[i], CountPixels(*pic, {29, 9 + i, 42, 10 + i}, ColorToRGB(clWindowText))) << i;
  EXPECT_EQ(ColorToRGB(clBtnShadow), PixelAt(*pic, 29, 10));
  SaveTestArtifact(*pic, "xc-color-button");
  // Disabled: hatched, so only part of the rectangle takes the colour.
  b->SetEnabled(false);
  auto off = PaintControlToBitmap(b);
  const int blue = CountPixels(*off, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, clBlue);
  // The bounds are loose on purpose of the hatch: more than 3 blue pixels, but fewer than 209 / 2
  // = 104, so a solid fill fails as surely as an empty one.
  EXPECT_GT(blue, 3);
  EXPECT_LT(blue, (r.Right - r.Left - 2) * (r.Bottom - r.Top - 2) / 2);
  EXPECT_EQ(ColorToRGB(clBtnShadow), PixelAt(*off, r.Left, r.Top + 3));
  SaveTestArtifact(*off, "xc-color-button-disabled");
}

TEST_F(XcColorButtonTest, PickingFromThePalette) {
  TXcColorButton* b = NewButton();
  b->SetOtherCaption("Other colour");
  TXcColorForm* f = b->ColorForm();
  Press(b);
  ASSERT_TRUE(f->Visible());
  EXPECT_EQ("Other colour", f->OtherButton()->Caption());
  // The palette must open with its top left corner at the button's bottom left, compared in screen
  // coordinates.
  const TPoint corner = b->ClientToScreen({0, b->Height()});
  EXPECT_EQ(corner.X, f->Left());
  EXPECT_EQ(corner.Y, f->Top());
  auto pic = PaintControlToBitmap(f);
  SaveTestArtifact(*pic, "xc-color-palette");
  // This is column 3 of row 2, so Square(11), which is teal. The probe is inset by 3 pixels to
  // miss the frame, leaving 16 * 16 = 256 pixels, of which over 100 must match.
  EXPECT_GT(CountPixels(*pic, {22 * 3 + 3, 22 * 2 + 3, 22 * 4 - 3, 22 * 3 - 3}, clTeal), 100);

  // The button pressed again closes the palette.
  Press(b);
  EXPECT_FALSE(f->Visible());
  // A square picked: colour, one change, palette closed with OK.
  Press(b);
  Click(f->Square(4));
  EXPECT_EQ(clRed, b->Color());
  EXPECT_EQ(1, Changes);
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(mrOk, f->ModalResult());
  // The colour it already has: no change.
  Press(b);
  // The reopened palette has to know the button's current colour.
  EXPECT_EQ(clRed, f->SelectedColor());
  Click(f->Square(4));
  EXPECT_EQ(1, Changes);
  // Clicking elsewhere closes with Cancel and keeps the colour.
  Press(b);
  ASSERT_TRUE(f->Visible());
  // Deactivation is simulated, as no other window takes the focus here.
  f->Perform(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(mrCancel, f->ModalResult());
  EXPECT_EQ(clRed, b->Color());
  // Escape on the palette closes it too.
  Press(b);
  WORD esc = VK_ESCAPE;
  f->FormKeyUp(f, esc, 0);
  EXPECT_FALSE(f->Visible());
  // Keys on the button: Enter opens, Escape closes and is consumed.
  b->Perform(WM_KEYDOWN, VK_RETURN, 0);
  // The arrow stays pressed only between key down and key up, and the palette is checked once the
  // key is released.
  EXPECT_TRUE(b->ArrowPressed());
  b->Perform(WM_KEYUP, VK_RETURN, 0);
  EXPECT_FALSE(b->ArrowPressed());
  EXPECT_TRUE(f->Visible());
  b->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(f->Visible());
  // Disabled: presses do nothing.
  b->SetEnabled(false);
  Press(b);
  EXPECT_FALSE(f->Visible());
  // The count is still 1 from the first pick, so none of the closings, key presses or disabled
  // presses since then raised a change.
  EXPECT_EQ(1, Changes);
}

TEST_F(XcColorButtonTest, OtherColourThroughTheDialog) {
  TXcColorButton* b = NewButton();
  b->SetOptions(cdFullOpen | cdAnyColor);
  b->SetColor(clWhite);
  // Going from the default colour 0 to white counts as a change, so the counter is cleared to
  // leave only what the dialog causes.
  Changes = 0;
  TXcColorForm* f = b->ColorForm();
  TColorDialogOptions seenOptions = 0;
  TColor seenStart = clNone;
  bool stayedOpen = false;
  // The callback stands in for the dialog: it receives the dialog object as the button prepared
  // it, and its return value says whether the user accepted.
  SetXcColorDialogAnswer([&](TXcColorDialog& d) {
    seenOptions = d.Options();
    seenStart = d.Color();
    // Activation passing to the dialog leaves the palette open.
    f->Perform(WM_ACTIVATE, WA_INACTIVE, 0);
    stayedOpen = f->Visible();
    d.SetColor(0x123456);
    // The list holds name=value entries, so the button's own list can be checked by name
    // afterwards to show that the edited list was carried back.
    d.CustomColors()->Clear();
    d.CustomColors()->Add("ColorA=654321");
    return true;
  });
  Press(b);
  ASSERT_TRUE(f->Visible());
  f->OtherBtnClick(f->OtherButton());
  EXPECT_EQ(cdFullOpen | cdAnyColor, seenOptions);
  EXPECT_EQ(clWhite, seenStart);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(TColor(0x123456), b->Color());
  EXPECT_EQ(TColor(0x123456), f->CustomSquare()->TControl::Color());
  EXPECT_EQ("654321", b->CustomColors()->Values("ColorA"));
  EXPECT_EQ(1, Changes);
  EXPECT_EQ(mrOk, f->ModalResult());
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(f->DialogShowing());
  // Cancelled: the colour stays.
  SetXcColorDialogAnswer([](TXcColorDialog& d) {
    d.SetColor(clLime);
    return false;
  });
  Press(b);
  f->OtherBtnClick(f->OtherButton());
  EXPECT_EQ(TColor(0x123456), b->Color());
  EXPECT_EQ(mrCancel, f->ModalResult());
  EXPECT_FALSE(f->Visible());

  // Without an arrow the dialog runs at once and its colour raises no change.
  b->SetArrowWidth(0);
  SetXcColorDialogAnswer([](TXcColorDialog& d) {
    d.SetColor(clOlive);
    return true;
  });
  // Cleared again because the accepted colour earlier in this test was counted, and the check
  // below expects exactly zero.
  Changes = 0;
  Press(b);
  EXPECT_EQ(clOlive, b->Color());
  EXPECT_EQ(0, Changes);
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(b->ArrowPressed());
}

} // namespace
