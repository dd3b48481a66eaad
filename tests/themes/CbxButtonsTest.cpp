// Panel objects, text objects and themed buttons: heights that follow the
// content, text flags, groups of check buttons, the item record the theme
// paints from, drop-down buttons opening their menu at the button,
// repeating buttons, and the painting of captions and faces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/Properties.h"
#include "platform/gui/Timers.h"
#include "platform/gui/UtilityWindow.h"
#include "tests/themes/CbxTesting.h"
#include "themes/CbxButtons.h"
#include "themes/CbxPopups.h"
#include "themes/CbxVazerizTheme.h"

using namespace cbxtest;

namespace {

// The height of one line of font, asked of the system here.
int LineHeight(TFont* font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return tm.tmHeight;
}


class CbxButtons : public TCbxItemTest {
protected:
  TCbxButton* NewButton(const std::string& caption, int left = 10) {
    auto* b = new TCbxButton(Form);
    b->SetParent(Form);
    b->SetBounds(left, 10, 120, 30);
    b->HandleNeeded();
    b->SetCaption(caption);
    return b;
  }
};

} // namespace

TEST(CbxControlMargins, AssignCopiesAndNotifiesOnce) {
  TCbxControlMargins a, b;
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  a.SetLeft(1);
  a.SetTop(2);
  a.SetRight(3);
  a.SetBottom(4);
  b.Assign(a);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b.Left() + 10 * b.Top() + 100 * b.Right() + 1000 * b.Bottom(), 4321);
  b.SetTop(2);
  EXPECT_EQ(changes, 1) << "an unchanged value does not notify";
  b.SetTop(9);
  EXPECT_EQ(changes, 2);
  TFont font;
  EXPECT_ANY_THROW(b.Assign(font));
  EXPECT_EQ(b.Top(), 9);
  EXPECT_EQ(ApplyControlMargins(TRect{0, 0, 50, 40}, &b), (TRect{1, 9, 47, 36}));
}

// A button's height follows its content: captions measure with the font,
// images and borders add, an empty button is 16 high below a 15-pixel
// border pair.
TEST_F(CbxButtons, AutoHeightFollowsTheContent) {
  auto* b = NewButton("");
  int line = LineHeight(b->Font());
  auto images = std::make_unique<TImageList>(nullptr, 16, 24);
  struct Case {
    const char* Caption;
    int Border;
    bool Images;
    TButtonLayout Layout;
    int MarginTop, MarginBottom;
    int Height;
  } cases[] = {
      {"", 4, false, blGlyphLeft, 0, 0, 16},
      {"", 10, false, blGlyphLeft, 0, 0, 20},
      {"", 7, false, blGlyphLeft, 0, 0, 16},
      {"", 8, false, blGlyphLeft, 0, 0, 16},
      {"", 4, true, blGlyphLeft, 0, 0, 24 + 8},
      {"Go", 4, false, blGlyphLeft, 0, 0, line + 8},
      {"&", 4, false, blGlyphLeft, 0, 0, line + 8},
      {"Go", 4, false, blGlyphLeft, 3, 5, line + 8 + 8},
      {"Go", 2, true, blGlyphLeft, 0, 0, std::max(line + 4, 24 + 4)},
      {"Go", 2, true, blGlyphTop, 0, 0, line + 4 + 24 + 4},
  };
  for (const Case& c : cases) {
    b->SetImages(c.Images ? images.get() : nullptr);
    b->SetLayout(c.Layout);
    b->Margins()->SetTop(c.MarginTop);
    b->Margins()->SetBottom(c.MarginBottom);
    b->SetBorderSize(c.Border);
    b->SetCaption(c.Caption);
    b->AdjustAutoHeight();
    EXPECT_EQ(b->Height(), c.Height) << "\"" << c.Caption << "\" border " << c.Border << " images " << c.Images
                                     << " layout " << c.Layout;
  }
}

// The text flags of a text object: alignment, wrapping for painting and
// for measuring, and the prefix switch.
TEST_F(CbxButtons, TextFlagsFollowAlignmentWrappingAndAccelerators) {
  auto* t = new TCbxTextObject(Form);
  t->SetParent(Form);
  struct Case {
    TTextWrapping Wrap;
    bool Accel;
    UINT Paint, Measure;
  } cases[] = {
      {twNone, true, DT_LEFT | DT_SINGLELINE, 0},
      {twEndEllipsis, true, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS, DT_END_ELLIPSIS},
      {twPathEllipsis, false, DT_LEFT | DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_NOPREFIX, DT_PATH_ELLIPSIS | DT_NOPREFIX},
      {twWordWrap, true, DT_LEFT | DT_WORDBREAK, DT_WORDBREAK},
  };
  for (const Case& c : cases) {
    t->SetWrapping(c.Wrap);
    t->SetShowAccelChar(c.Accel);
    EXPECT_EQ(t->TextFlags(false), c.Paint) << c.Wrap;
    EXPECT_EQ(t->TextFlags(true), c.Measure) << c.Wrap;
  }
  // A button centres its text by default.
  auto* b = NewButton("Go");
  EXPECT_EQ(b->TextFlags(false) & (DT_LEFT | DT_CENTER | DT_RIGHT), static_cast<UINT>(DT_CENTER));
  b->SetAlignment(taRightJustify);
  EXPECT_EQ(b->TextFlags(false) & (DT_LEFT | DT_CENTER | DT_RIGHT), static_cast<UINT>(DT_RIGHT));
}

// Buttons of one group: checking one unchecks the other; a checked one
// stays checked when clicked unless the group allows none; no group, no check.
TEST_F(CbxButtons, GroupButtonsUncheckEachOther) {
  auto* a = NewButton("A", 10);
  auto* b = NewButton("B", 140);
  auto* loner = NewButton("C", 270);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  int clicks = 0;
  a->OnClick = [&](TObject*) { ++clicks; };
  a->Click();
  EXPECT_TRUE(a->Checked());
  EXPECT_EQ(clicks, 1);
  b->Click();
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
  b->Click();
  EXPECT_TRUE(b->Checked()) << "a checked group button cannot be unchecked";
  a->SetAllowAllUnchecked(true);
  EXPECT_TRUE(b->AllowAllUnchecked()) << "the group shares the setting";
  b->Click();
  EXPECT_FALSE(b->Checked());
  EXPECT_FALSE(a->Checked());
  loner->SetChecked(true);
  EXPECT_FALSE(loner->Checked());
  // A click of a button with a modal result gives it to the form.
  loner->SetModalResult(mrOk);
  loner->Click();
  EXPECT_EQ(Form->ModalResult(), mrOk);
  Form->SetModalResult(mrNone);
}

// The record the theme paints a button from, and the text margins its
// images and drop-down arrows take, with the theme's metrics.
TEST_F(CbxButtons, ItemRecordAndTextMargins) {
  auto* b = NewButton("Go");
  TCbxItemInfo info;
  EXPECT_FALSE(b->FillItemInfo(info));
  EXPECT_EQ(info.ViewType, 0x1200);
  EXPECT_EQ(info.ItemOptions, 0x21u);
  EXPECT_TRUE(info.Enabled);
  EXPECT_FALSE(info.Pushed);
  EXPECT_EQ(info.HoverState, 0);
  b->SetButtonStyle(bsFlat);
  b->HoverEnter();
  b->FillItemInfo(info);
  EXPECT_EQ(info.ViewType, 0x1000);
  EXPECT_EQ(info.HoverState, 2);
  b->HoverLeave();

  auto images = std::make_unique<TImageList>(nullptr, 16, 20);
  auto* menu = new TCbxPopupMenu(Form);
  int m10 = CurrentTheme->GetMetricInt(10), m20 = CurrentTheme->GetMetricInt(20);
  struct Case {
    const char* Caption;
    bool Images;
    TButtonLayout Layout;
    bool Menu, Combo;
    TRect Margins;
  } cases[] = {
      {"Go", false, blGlyphLeft, false, false, {4, 4, 4, 4}},
      {"Go", true, blGlyphLeft, false, false, {4 + 16 + 4, 4, 4, 4}},
      {"", true, blGlyphLeft, false, false, {4 + 16, 4, 4, 4}},
      {"Go", true, blGlyphTop, false, false, {4, 4 + 20 + 4, 4, 4}},
      {"Go", true, blGlyphRight, false, false, {4, 4, 4 + 16 + 4, 4}},
      {"Go", true, blGlyphBottom, false, false, {4, 4, 4, 4 + 20 + 4}},
      {"Go", false, blGlyphLeft, true, false, {4, 4, 4 + m20, 4}},
      {"Go", false, blGlyphLeft, true, true, {4, 4, 4 + m10, 4}},
      {"Go", true, blGlyphTop, true, false, {4, 4 + 24, 4, 4}},
  };
  for (const Case& c : cases) {
    b->SetCaption(c.Caption);
    b->SetImages(c.Images ? images.get() : nullptr);
    b->SetLayout(c.Layout);
    b->SetDropDownMenu(c.Menu ? menu : nullptr);
    b->SetDropDownCombo(c.Combo);
    TRect m;
    b->GetTextMargins(m);
    EXPECT_EQ(m, c.Margins) << c.Caption << " " << c.Images << " " << c.Layout << " " << c.Menu << c.Combo;
    EXPECT_EQ(b->FillItemInfo(info), c.Menu);
    EXPECT_EQ(info.SplitPart, c.Menu && c.Combo ? 1 : 0);
  }
  // Outside the margins the button lets the mouse through.
  b->Margins()->SetLeft(6);
  TPoint inside = b->ClientToScreen(TPoint{8, 5}), outside = b->ClientToScreen(TPoint{3, 5});
  EXPECT_EQ(SendMessageW(b->Handle(), WM_NCHITTEST, 0, MAKELPARAM(outside.X, outside.Y)), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(b->Handle(), WM_NCHITTEST, 0, MAKELPARAM(inside.X, inside.Y)), HTCLIENT);
  delete menu;
}

// A press on a drop-down button opens its themed menu at once, below the
// button's rectangle; a combo button does so only from its arrow strip, a
// press elsewhere is a plain click; a drop-down refused by OnDropDown is a
// click too.
TEST_F(CbxButtons, DropDownOpensItsMenuBelowTheButton) {
  TInputLock lock;
  Form->SetBounds(100, 100, 400, 200);
  Form->Show();
  auto* b = NewButton("Verses");
  auto* menu = new TCbxPopupMenu(Form);
  for (const char* c : {"Genesis 1", "Genesis 2"}) {
    auto* item = new TCbxItem(Form);
    item->SetCaption(c);
    menu->Items()->Add(item);
  }
  b->SetDropDownMenu(menu);
  PumpMessages();
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  TRect opened;
  bool pushedWhileOpen = false;
  TUtilityWindow poster([&](TMessage& msg) {
    if (msg.Msg != WM_USER + 7) return;
    if (TCbPopupWindow* p = FindRootPopup()) {
      RECT r;
      GetWindowRect(p->Handle(), &r);
      opened = TRect{r.left, r.top, r.right, r.bottom};
      TCbxItemInfo info;
      b->FillItemInfo(info);
      pushedWhileOpen = info.OpensPopup;
      PostMessageW(p->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    }
  });
  auto press = [&](int x) {
    opened = TRect{};
    PostMessageW(poster.Handle(), WM_USER + 7, 0, 0);
    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 15));
    b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, 15));
    PumpMessages();
  };
  TPoint below = b->ClientToScreen(TPoint{0, b->Height()});
  press(20);
  EXPECT_FALSE(opened.IsEmpty()) << "the menu opened on the press";
  EXPECT_TRUE(pushedWhileOpen);
  EXPECT_EQ(opened.Left, below.X);
  EXPECT_EQ(opened.Top, below.Y);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b->Pushed());

  b->SetDropDownCombo(true);
  press(20);
  EXPECT_TRUE(opened.IsEmpty());
  EXPECT_EQ(clicks, 1) << "the button part clicks";
  press(b->Width() - 3);
  EXPECT_FALSE(opened.IsEmpty()) << "the arrow strip opens the menu";
  EXPECT_EQ(clicks, 1);

  b->SetDropDownCombo(false);
  b->OnDropDown = [](TCbxCustomButton*, bool& allow) { allow = false; };
  press(20);
  EXPECT_TRUE(opened.IsEmpty());
  EXPECT_EQ(clicks, 2);
  PumpMessages();
}

// A repeating button clicks on the press, then at every tick while it is
// pressed with the pointer over it; away from it the timer stops, back
// over it the timer runs again; the release lets the timer go.
TEST_F(CbxButtons, RepeatingButtonClicksWhilePressedAndInside) {
  TInputLock lock;
  Form->SetBounds(100, 100, 400, 200);
  Form->Show();
  auto* b = NewButton("Next");
  b->SetRepeating(true);
  b->SetRepeatDelay(200);
  b->SetRepeatInterval(1);
  PumpMessages();
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  TPoint centre{b->Width() / 2, b->Height() / 2};
  TPoint screen = b->ClientToScreen(centre);
  SetCursorPos(screen.X, screen.Y);
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.X, centre.Y));
  EXPECT_EQ(clicks, 1);
  ASSERT_NE(b->RepeatTimer(), nullptr);
  EXPECT_EQ(b->RepeatTimer()->Interval(), 200u);
  EXPECT_TRUE(b->RepeatTimer()->Enabled());
  ASSERT_EQ(GetCapture(), b->Handle());
  b->RepeatTick();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(b->RepeatTimer()->Interval(), 1u);
  b->RepeatTick();
  EXPECT_EQ(clicks, 3);
  // Away from the button: no click, the timer rests.
  SetCursorPos(screen.X + 300, screen.Y + 300);
  b->RepeatTick();
  EXPECT_EQ(clicks, 3);
  EXPECT_FALSE(b->RepeatTimer()->Enabled());
  // Back over it.
  SetCursorPos(screen.X, screen.Y);
  b->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(centre.X, centre.Y));
  EXPECT_TRUE(b->RepeatTimer()->Enabled());
  b->RepeatTick();
  EXPECT_EQ(clicks, 4);
  // The real timer keeps clicking while the button is held.
  ASSERT_TRUE(PumpUntil([&] { return clicks >= 6; }, 3000));
  b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(centre.X, centre.Y));
  EXPECT_EQ(b->RepeatTimer(), nullptr);
  int after = clicks;
  PumpMessages();
  EXPECT_EQ(clicks, after) << "the release is not one more click";
}

// Hovering fires the enter and leave events once each; a control disabled
// while the mouse is inside leaves at once.
TEST_F(CbxButtons, HoverEnterLeaveAndDisabling) {
  auto* b = NewButton("Go");
  int enters = 0, leaves = 0;
  b->OnMouseEnter = [&](TObject*) { ++enters; };
  b->OnMouseLeave = [&](TObject*) { ++leaves; };
  b->HoverEnter();
  b->HoverEnter();
  EXPECT_EQ(enters, 1);
  EXPECT_TRUE(b->MouseInside());
  b->SetEnabled(false);
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(b->MouseInside());
  b->HoverEnter();
  EXPECT_EQ(enters, 1) << "a disabled control takes no hover";
  b->SetEnabled(true);
  b->HoverEnter();
  b->HoverLeave();
  b->HoverLeave();
  EXPECT_EQ(enters, 2);
  EXPECT_EQ(leaves, 2);
}

// Painting: a disabled text object's caption twice (highlight one pixel
// down and right, then shadow); a checked button in the gradient theme
// framed in the button shadow with its cut corners; a row of buttons as a
// picture.
TEST_F(CbxButtons, PaintedCaptionsAndFaces) {
  if (!IsThemeRegistered("VazerizUD")) RegisterTheme("VazerizUD", MakeVazerizUDTheme);
  SelectTheme("VazerizUD");
  Form->SetBounds(100, 100, 560, 160);
  Form->SetColor(clBtnFace);
  Form->Show();
  auto* text = new TCbxTextObject(Form);
  text->SetParent(Form);
  text->SetBounds(10, 10, 100, 20);
  text->SetCaption("MMMM");
  text->SetEnabled(false);
  auto* checked = NewButton("Checked", 120);
  checked->SetGroupIndex(3);
  checked->SetChecked(true);
  auto* drop = NewButton("Verses", 250);
  auto* menu = new TCbxPopupMenu(Form);
  drop->SetDropDownMenu(menu);
  auto* combo = NewButton("Copy", 380);
  combo->SetDropDownMenu(menu);
  combo->SetDropDownCombo(true);
  combo->HoverEnter();
  auto* pictured = NewButton("Go to", 120);
  pictured->SetTop(60);
  pictured->SetImages(Images.get());
  pictured->SetLayout(blGlyphLeft);
  PumpMessages();

  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Form);
  SaveTestArtifact(*shot, "themes-buttons");
  TRect origin = text->BoundsRect();
  TRect shadow = ColorBox(*shot, origin, Sys(COLOR_BTNSHADOW));
  TRect light = ColorBox(*shot, origin, Sys(COLOR_BTNHIGHLIGHT));
  ASSERT_FALSE(shadow.IsEmpty());
  ASSERT_FALSE(light.IsEmpty());
  EXPECT_EQ(light.Left, shadow.Left + 1);
  EXPECT_EQ(light.Top, shadow.Top + 1);

  TRect c = checked->BoundsRect();
  EXPECT_EQ(BitmapPixel(*shot, c.Left + c.Width() / 2, c.Top), Sys(COLOR_BTNSHADOW));
  EXPECT_NE(BitmapPixel(*shot, c.Left, c.Top), Sys(COLOR_BTNSHADOW)) << "the corner is cut";
  // The caption in the button text, moved by one pixel as the button is down.
  EXPECT_FALSE(ColorBox(*shot, c, Sys(COLOR_BTNTEXT)).IsEmpty());
  // The drop-down button's arrows at the right, the image of the pictured one.
  TRect d = drop->BoundsRect();
  EXPECT_FALSE(ColorBox(*shot, TRect{d.Right - 4 - 8, d.Top, d.Right - 4, d.Bottom}, Sys(COLOR_BTNTEXT)).IsEmpty());
  TRect p = pictured->BoundsRect();
  // The image is tinted in the normal state: its pixels stay mostly green.
  int left = -1, right = -1;
  for (int x = p.Left; x < p.Right; ++x) {
    TColor c = BitmapPixel(*shot, x, (p.Top + p.Bottom) / 2);
    if (((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100) {
      if (left < 0) left = x;
      right = x + 1;
    }
  }
  EXPECT_EQ(right - left, 16);
  EXPECT_LT(left, p.Left + p.Width() / 2) << "the image is left of the caption";
  delete menu;
}

// The keyboard: the caption's accelerator and Enter on the focused button
// click it, space presses on key down and clicks on key up; other keys,
// a hidden accelerator or a disabled button do nothing.
TEST_F(CbxButtons, AcceleratorsEnterAndSpaceClick) {
  Form->Show();
  auto* b = NewButton("&Go");
  PumpMessages();
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'x'), 0);
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'G'), 1);
  EXPECT_EQ(clicks, 1);
  b->SetShowAccelChar(false);
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'g'), 0);
  b->SetShowAccelChar(true);
  b->SetEnabled(false);
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'g'), 0);
  b->SetEnabled(true);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b->Perform(CM_DIALOGKEY, VK_RETURN), 0) << "Enter only for the focused button";
  b->SetFocus();
  ASSERT_TRUE(b->Focused());
  EXPECT_EQ(b->Perform(CM_DIALOGKEY, VK_RETURN), 1);
  EXPECT_EQ(clicks, 2);
  b->Perform(WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_TRUE(b->Pushed());
  EXPECT_EQ(clicks, 2);
  b->Perform(WM_KEYUP, VK_SPACE, 0xC0000001);
  EXPECT_FALSE(b->Pushed());
  EXPECT_EQ(clicks, 3);
  // Losing the focus lets go of a held space.
  b->Perform(WM_KEYDOWN, VK_SPACE, 1);
  b->Perform(WM_KILLFOCUS);
  EXPECT_FALSE(b->Pushed());
}

// A press focuses a smart-focusing button only where its parent already
// holds the focus; without smart focusing a press always focuses.
TEST_F(CbxButtons, SmartFocusTakesTheFocusOnlyInsideTheActivePart) {
  Form->Show();
  auto* outside = new TEdit(Form);
  outside->SetParent(Form);
  outside->SetBounds(10, 100, 80, 20);
  auto* box = new TCbxPanelObject(Form);
  box->SetParent(Form);
  box->SetBounds(150, 60, 250, 100);
  auto* inside = new TEdit(Form);
  inside->SetParent(box);
  inside->SetBounds(5, 60, 80, 20);
  auto* b = new TCbxButton(Form);
  b->SetParent(box);
  b->SetBounds(5, 5, 100, 30);
  b->SetCaption("Go");
  PumpMessages();
  outside->SetFocus();
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(outside->Focused()) << "the focus is elsewhere: the button leaves it there";
  inside->SetFocus();
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(b->Focused());
  outside->SetFocus();
  b->SetSmartFocus(false);
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(b->Focused());
}

// After its menu closes a drop-down button drops the presses (and double
// clicks) still queued over itself, so the press that closed the menu does
// not open it again; other mouse messages keep their order.
TEST_F(CbxButtons, ClicksThatClosedTheMenuAreDropped) {
  TInputLock lock;
  Form->SetBounds(100, 100, 400, 200);
  Form->Show();
  auto* b = NewButton("Verses");
  PumpMessages();
  MSG m;
  while (PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  TPoint over = b->ClientToScreen(TPoint{10, 10});
  TPoint away = Form->ClientToScreen(TPoint{300, 150});
  SetCursorPos(over.X, over.Y);
  PostMessageW(b->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  PostMessageW(b->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  PostMessageW(b->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
  SetCursorPos(away.X, away.Y);
  PostMessageW(Form->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 150));
  PostMessageW(Form->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(300, 150));
  b->FlushClickMessages();
  std::vector<std::pair<HWND, UINT>> left;
  while (PeekMessageW(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) left.push_back({m.hwnd, m.message});
  std::vector<std::pair<HWND, UINT>> want = {
      {b->Handle(), WM_LBUTTONUP}, {Form->Handle(), WM_RBUTTONDOWN}, {Form->Handle(), WM_RBUTTONUP}};
  EXPECT_EQ(left, want);
}

// A text object without a colour of its own shows what its parent paints
// there; with one it fills itself; its single line is centred vertically.
TEST_F(CbxButtons, TextObjectBackgroundAndCentredText) {
  Form->SetColor(0x204060);
  Form->Show();
  auto* t = new TCbxTextObject(Form);
  t->SetParent(Form);
  t->SetAutoSize(false);
  t->SetBounds(20, 20, 120, 40);
  t->SetCaption("MMMM");
  t->Font()->SetColor(0x0000FF);
  PumpMessages();
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Form);
  EXPECT_EQ(BitmapPixel(*shot, 21, 21), static_cast<TColor>(0x204060)) << "the parent's background";
  TRect text = ColorBox(*shot, TRect{20, 20, 140, 60}, 0x0000FF);
  ASSERT_FALSE(text.IsEmpty());
  int line = LineHeight(t->Font()), top = 20 + (40 - line) / 2;
  EXPECT_GE(text.Top, top);
  EXPECT_LE(text.Bottom, top + line);
  EXPECT_LT(text.Left, 20 + 10) << "left-aligned";
  t->SetColor(0x00C0C0);
  PumpMessages();
  shot = PaintControlToBitmap(Form);
  EXPECT_EQ(BitmapPixel(*shot, 21, 21), static_cast<TColor>(0x00C0C0));
  EXPECT_EQ(BitmapPixel(*shot, 19, 19), static_cast<TColor>(0x204060));
}

// A new button's defaults, and its published properties copied by name.
TEST_F(CbxButtons, DefaultsAndPublishedProperties) {
  TCbxButton fresh(nullptr);
  EXPECT_EQ(fresh.Alignment(), taCenter);
  EXPECT_EQ(fresh.BorderSize(), 4);
  EXPECT_EQ(fresh.GlyphSpacing(), 4);
  EXPECT_EQ(fresh.RepeatDelay(), 400);
  EXPECT_EQ(fresh.RepeatInterval(), 100);
  EXPECT_EQ(fresh.Layout(), blGlyphLeft);
  EXPECT_EQ(fresh.ButtonStyle(), bsNormal);
  EXPECT_TRUE(fresh.SmartFocus());
  EXPECT_TRUE(fresh.TabStop());
  EXPECT_TRUE(fresh.AutoSize());
  EXPECT_TRUE(fresh.ShowAccelChar());
  EXPECT_EQ(fresh.Wrapping(), twNone);
  EXPECT_EQ(fresh.Width(), 100);
  EXPECT_EQ(fresh.Color(), clNone);

  TCbxButton source(nullptr), copy(nullptr);
  SetOrdProp(source, "BorderSize", 7);
  SetOrdProp(source, "RepeatDelay", 250);
  SetOrdProp(source, "GroupIndex", 2);
  SetEnumProp(source, "Alignment", "taRightJustify");
  SetEnumProp(source, "Layout", "blGlyphTop");
  SetEnumProp(source, "Wrapping", "twWordWrap");
  SetEnumProp(source, "ButtonStyle", "bsFlat");
  for (const TPropInfo* p : GetPropList(source.ClassType()))
    if (p->SetOrd && (p->Kind == tkInteger || p->Kind == tkEnumeration)) p->SetOrd(copy, p->GetOrd(source));
  EXPECT_EQ(copy.BorderSize(), 7);
  EXPECT_EQ(copy.RepeatDelay(), 250);
  EXPECT_EQ(copy.GroupIndex(), 2);
  EXPECT_EQ(copy.Alignment(), taRightJustify);
  EXPECT_EQ(copy.Layout(), blGlyphTop);
  EXPECT_EQ(copy.Wrapping(), twWordWrap);
  EXPECT_EQ(copy.ButtonStyle(), bsFlat);
  // The margins are copied as values, never shared.
  source.Margins()->SetLeft(3);
  SetObjectProp(copy, "Margins", GetObjectProp(source, "Margins"));
  EXPECT_EQ(copy.Margins()->Left(), 3);
  EXPECT_NE(copy.Margins(), source.Margins());
}

// The pointer moving over buttons: the one under it becomes the hover
// object and enters, the one before leaves; the hover timer's check lets
// the last one leave once the pointer is elsewhere.
TEST_F(CbxButtons, PointerMovesTheHoverBetweenButtons) {
  TInputLock lock;
  Form->SetBounds(100, 100, 400, 200);
  Form->Show();
  auto* a = NewButton("A", 10);
  auto* b = NewButton("B", 200);
  PumpMessages();
  SetForegroundWindow(Form->Handle());
  std::string events;
  a->OnMouseEnter = [&](TObject*) { events += "+A"; };
  a->OnMouseLeave = [&](TObject*) { events += "-A"; };
  b->OnMouseEnter = [&](TObject*) { events += "+B"; };
  b->OnMouseLeave = [&](TObject*) { events += "-B"; };
  auto moveOver = [&](TCbxButton* button) {
    TPoint p = button->ClientToScreen(TPoint{20, 10});
    SetCursorPos(p.X, p.Y);
    button->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
  };
  moveOver(a);
  EXPECT_EQ(TCbxPanelObject::HoverObject(), a);
  moveOver(a);
  moveOver(b);
  EXPECT_EQ(TCbxPanelObject::HoverObject(), b);
  EXPECT_EQ(events, "+A-A+B");
  TPoint away = Form->ClientToScreen(TPoint{150, 150});
  SetCursorPos(away.X, away.Y);
  b->CheckHoverTimer();
  EXPECT_EQ(events, "+A-A+B-B");
  EXPECT_EQ(TCbxPanelObject::HoverObject(), nullptr);
  EXPECT_FALSE(b->MouseInside());
}
