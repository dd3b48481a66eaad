// The control utilities as tables, the disabled glyph, the utility window's
// handler slots, the arrow's geometry and pixels, and the themed and classic
// painting routines with visual styles on and off.
#include <gtest/gtest.h>

#include <string>

#include "controls/XcArrow.h"
#include "controls/XcThemePainting.h"
#include "controls/XcUtils.h"
#include "tests/FakeVisualStyles.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"

namespace {

using testsupport::CountPixels;
using testsupport::PixelIs;

TEST(XcUtilsTest, StringEditing) {
  EXPECT_EQ("a-b-c", ReplaceAll("a, b, c", ", ", "-"));
  EXPECT_EQ("xxaxx", ReplaceAll("xax", "x", "xx")); // inserted text is not scanned again
  EXPECT_EQ("abc", ReplaceAll("abc", "", "z"));
  EXPECT_EQ("bc", DeleteAllChars("abaca", 'a'));
  EXPECT_EQ("\t x ", TrimLeadingSpaces("  \t x "));
  EXPECT_EQ("  \t x", TrimTrailingSpaces("  \t x  "));
  EXPECT_EQ("\tx\t", TrimSpaces(" \tx\t "));
  EXPECT_EQ("", TrimSpaces("   "));
  EXPECT_EQ("", RepeatChar('x', 0));
  EXPECT_EQ("", RepeatChar('x', -3));
  EXPECT_EQ("xxx", RepeatChar('x', 3));
}

TEST(XcUtilsTest, TextToNumberText) {
  struct TCase {
    std::string In;
    char Decimal, Thousand;
    std::string Want;
  } cases[] = {
      {"  1.234,5 ", ',', '.', "1234,5"},
      {"abc", ',', '.', "0"},
      {"-", '.', ',', "-0"},
      {"", '.', ',', "0"},
      {"1,234.5", '.', ',', "1234.5"},
      {"1.5", ',', ' ', "1,5"},   // '.' read as the decimal separator
      {"1,5", '\'', ' ', "1'5"},  // neither '.' nor ',' is a separator
      {"+1 000,25 kg", ',', ' ', "+1000,25"},
      {"1.000.000", '.', '.', "1.000.000"}, // equal separators: nothing dropped
      {" -12a3 ", '.', ',', "-123"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Want, TextToNumberText(c.In, c.Decimal, c.Thousand)) << c.In;
}

TEST(XcUtilsTest, ShellVersionAndFileVersions) {
  EXPECT_EQ(0u, FileVersionNumber("no-such-file.dll"));
  uint32_t shell = ShellVersion();
  EXPECT_GE(shell >> 16, 4u) << std::hex << shell;
  EXPECT_EQ(shell, FileVersionNumber("shell32.dll"));
}

TEST(XcUtilsTest, FitPathToWidth) {
  TBitmap bmp(10, 10);
  TCanvas* canvas = bmp.Canvas();
  const std::string path = "C:\\Program Files\\Lexaro\\modules\\greek\\septuagint.bbl";
  const int full = canvas->TextWidth(path);
  EXPECT_EQ(path, FitPathToWidth(path, canvas, full + 10)); // fits already
  std::string fitted = FitPathToWidth(path, canvas, full / 2);
  EXPECT_NE(path, fitted);
  EXPECT_NE(std::string::npos, fitted.find("...")) << fitted;
  EXPECT_LE(canvas->TextWidth(fitted), full / 2) << fitted;
  EXPECT_EQ("septuagint.bbl", fitted.substr(fitted.size() - 14)); // the file name is kept
}

TEST(XcUtilsTest, DisabledGlyph) {
  // A 12 x 12 glyph: magenta background, a black 4 x 4 block at (3, 3).
  TBitmap glyph(12, 12);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect({0, 0, 12, 12});
  glyph.Canvas()->Brush()->SetColor(clBlack);
  glyph.Canvas()->FillRect({3, 3, 7, 7});
  std::unique_ptr<TBitmap> disabled = CreateDisabledGlyph(glyph, clFuchsia);
  ASSERT_EQ(12, disabled->Width());
  testsupport::SaveArtifact(*disabled, "xc-disabled-glyph");
  const TColor face = ColorToRGB(clBtnFace), shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
  EXPECT_TRUE(PixelIs(*disabled, 0, 0, face));
  EXPECT_TRUE(PixelIs(*disabled, 11, 11, face));
  EXPECT_TRUE(PixelIs(*disabled, 3, 3, shadow));
  EXPECT_TRUE(PixelIs(*disabled, 6, 6, shadow));
  EXPECT_TRUE(PixelIs(*disabled, 7, 7, light)); // the highlight copy, one down and right
  EXPECT_TRUE(PixelIs(*disabled, 7, 4, light));
  EXPECT_TRUE(PixelIs(*disabled, 2, 2, face));
  EXPECT_EQ(16, CountPixels(*disabled, {0, 0, 12, 12}, shadow));
  EXPECT_EQ(7, CountPixels(*disabled, {0, 0, 12, 12}, light));
}

struct TSlotCatcher {
  UINT Seen = 0;
  void Handle(TMessage& msg) {
    if (msg.Msg == WM_USER + 7) {
      Seen = msg.Msg;
      msg.Result = 1234;
    } else {
      msg.Result = DefWindowProcW(nullptr, msg.Msg, msg.WParam, msg.LParam);
    }
  }
};

TEST(XcUtilsTest, UtilityWindowKeepsWholePointers) {
  TSlotCatcher catcher;
  HWND wnd = CreateUtilityWindow(L"", XcWindowMethod<TSlotCatcher, &TSlotCatcher::Handle>(&catcher));
  ASSERT_TRUE(wnd);
  wchar_t name[64] = {};
  GetClassNameW(wnd, name, 64);
  EXPECT_STREQ(L"TPUtilWindowEx", name);
  EXPECT_EQ(static_cast<LONG_PTR>(2 * sizeof(void*)), GetClassLongPtrW(wnd, GCL_CBWNDEXTRA));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&catcher), GetWindowLongPtrW(wnd, sizeof(void*)));
  EXPECT_EQ(WS_EX_TOOLWINDOW, GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // The handler's code lies above 4 GB in a 64-bit program: the call only
  // arrives when the slots hold whole pointers.
  EXPECT_EQ(1234, SendMessageW(wnd, WM_USER + 7, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_USER + 7), catcher.Seen);
  DestroyUtilityWindow(wnd);
  HWND plain = CreateUtilityWindow(L"XcPlainUtility", {});
  EXPECT_EQ(0, SendMessageW(plain, WM_USER + 7, 0, 0));
  DestroyUtilityWindow(plain);
}

// ---- Arrow --------------------------------------------------------------------------

TEST(XcArrowTest, Geometry) {
  // 26 x 26, pen 1, size and width 5: margin 7, near 7, far 19.
  struct TCase {
    TArrowType Shape;
    TPoint P1, P2, P3, Apex, C1, C2;
  } cases[] = {
      {atDownRight, {7, 7}, {7, 19}, {19, 19}, {24, 19}, {19, 24}, {19, 14}},
      {atDownLeft, {19, 7}, {19, 19}, {7, 19}, {2, 19}, {7, 24}, {7, 14}},
      {atRightDown, {7, 7}, {19, 7}, {19, 19}, {19, 24}, {14, 19}, {24, 19}},
      {atRightUp, {7, 19}, {19, 19}, {19, 7}, {19, 2}, {24, 7}, {14, 7}},
      {atLeftRight, {7, 7}, {19, 7}, {19, 7}, {24, 7}, {19, 12}, {19, 2}},
      {atUpDown, {7, 7}, {7, 7}, {7, 19}, {7, 24}, {2, 19}, {12, 19}},
      // Diagonal: the base lies S(sqrt 2 - 1) beyond P3: 5 cos 45 = 3.54 -> 4.
      {atTopLeftBottomRight, {7, 7}, {19, 19}, {19, 19}, {24, 24}, {16, 24}, {24, 16}},
      {atBottomRightTopLeft, {19, 19}, {7, 7}, {7, 7}, {2, 2}, {2, 10}, {10, 2}},
  };
  for (const auto& c : cases) {
    TArrowGeometry g = ArrowGeometry(c.Shape, 26, 26, 1, 5, 5);
    SCOPED_TRACE(GetEnumName(TArrowTypeInfo, c.Shape));
    EXPECT_EQ(c.P1, g.P1);
    EXPECT_EQ(c.P2, g.P2);
    EXPECT_EQ(c.P3, g.P3);
    EXPECT_EQ(c.Apex, g.Apex);
    EXPECT_EQ(c.C1, g.Corner1);
    EXPECT_EQ(c.C2, g.Corner2);
  }
  // Width 8 with size 5: margin 10.
  EXPECT_EQ((TPoint{10, 10}), ArrowGeometry(atDownRight, 40, 40, 1, 5, 8).P1);
  // Pen width 0 takes the far co-ordinates one pixel in from width - 0 + 1,
  // where width 1 puts them; width 3 moves both by half the pen.
  EXPECT_EQ((TPoint{26 - 7, 26 - 7}), ArrowGeometry(atDownRight, 26, 26, 1, 5, 5).P3);
  EXPECT_EQ((TPoint{27 - 1 - 7, 27 - 1 - 7}), ArrowGeometry(atDownRight, 26, 26, 0, 5, 5).P3);
  EXPECT_EQ((TPoint{8, 8}), ArrowGeometry(atDownRight, 26, 26, 3, 5, 5).P1);
  EXPECT_EQ((TPoint{26 - 3 + 1 + 1 - 7, 26 - 3 + 1 + 1 - 7}), ArrowGeometry(atDownRight, 26, 26, 3, 5, 5).P3);
}

// Narrower or lower than two margins, the far side would lie before the
// near one and the line would run backwards: it stops at the near side, so
// the path never turns back and the head still points its way.
TEST(XcArrowTest, SmallArrowsNeverRunBackwards) {
  const TArrowType shapes[] = {atDownRight, atDownLeft, atUpRight, atRightDown, atLeftUp, atTopLeftBottomRight};
  for (TArrowType shape : shapes)
    for (TPoint size : {TPoint{12, 20}, TPoint{12, 26}, TPoint{5, 5}, TPoint{26, 10}}) {
      SCOPED_TRACE(GetEnumName(TArrowTypeInfo, shape) + " " + std::to_string(size.X) + "x" + std::to_string(size.Y));
      const TArrowGeometry g = ArrowGeometry(shape, size.X, size.Y, 1, 5, 5);
      const TArrowGeometry big = ArrowGeometry(shape, 40, 40, 1, 5, 5);
      // Every leg goes the way it goes in a large arrow, or stays put.
      const auto sameWay = [](int small, int large) { return small == 0 || (small > 0) == (large > 0); };
      EXPECT_TRUE(sameWay(g.P2.X - g.P1.X, big.P2.X - big.P1.X));
      EXPECT_TRUE(sameWay(g.P2.Y - g.P1.Y, big.P2.Y - big.P1.Y));
      EXPECT_TRUE(sameWay(g.P3.X - g.P2.X, big.P3.X - big.P2.X));
      EXPECT_TRUE(sameWay(g.P3.Y - g.P2.Y, big.P3.Y - big.P2.Y));
      EXPECT_EQ(big.Apex.X - big.P3.X, g.Apex.X - g.P3.X);
      EXPECT_EQ(big.Apex.Y - big.P3.Y, g.Apex.Y - g.P3.Y);
    }
}

class TCountingArrow : public TXcArrow {
public:
  using TXcArrow::TXcArrow;
  void Invalidate() override {
    ++Repaints;
    TXcArrow::Invalidate();
  }
  int Repaints = 0;
};

class XcArrowPaintTest : public TGuiTest {};

TEST_F(XcArrowPaintTest, DrawsLineAndFilledHead) {
  Form->SetColor(clWhite);
  auto* arrow = new TCountingArrow(Form);
  arrow->SetParent(Form);
  EXPECT_EQ(65, arrow->Width());
  EXPECT_EQ(atDownRight, arrow->Shape());
  EXPECT_TRUE(arrow->ControlStyle() & csReplicatable);
  arrow->SetBounds(10, 10, 26, 26);
  arrow->Pen()->SetColor(clBlue);
  arrow->Brush()->SetColor(clRed);
  auto* second = new TXcArrow(Form);
  second->SetParent(Form);
  second->SetBounds(50, 10, 45, 21);
  second->SetShape(atTopLeftBottomRight);
  second->Pen()->SetColor(clGreen);
  second->Brush()->SetColor(clYellow);

  arrow->Repaints = 0;
  arrow->SetArrowSize(5); // the same size still repaints
  arrow->SetArrowWidth(5);
  arrow->SetShape(atDownRight); // the same shape does not
  EXPECT_EQ(2, arrow->Repaints);

  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Form);
  testsupport::SaveArtifact(*image, "xc-arrows");
  // The line: down the left at x 7, then along y 19, in the arrow's co-ordinates.
  EXPECT_TRUE(PixelIs(*image, 10 + 7, 10 + 12, clBlue));
  EXPECT_TRUE(PixelIs(*image, 10 + 12, 10 + 19, clBlue));
  // The head: outline in the pen, inside in the brush.
  EXPECT_TRUE(PixelIs(*image, 10 + 19, 10 + 16, clBlue));
  EXPECT_TRUE(PixelIs(*image, 10 + 21, 10 + 19, clRed));
  EXPECT_TRUE(PixelIs(*image, 10 + 3, 10 + 3, clWhite));
  EXPECT_GT(CountPixels(*image, {50, 10, 95, 31}, clYellow), 5);
  EXPECT_GT(CountPixels(*image, {50, 10, 95, 31}, clGreen), 10);
}

// ---- Theme painting ------------------------------------------------------------

// A parent whose background shows a red square at (0, 0)-(10, 10) of its
// client area over white.
class TMarkedParent : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  void EraseBackground(HDC dc) override {
    RECT all{0, 0, Width(), Height()};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT mark{0, 0, 10, 10};
    FillRect(dc, &mark, red);
    DeleteObject(red);
  }
};

class XcThemePaintTest : public TGuiTest {
protected:
  void TearDown() override {
    SetXcThemesOverride(-1);
    TGuiTest::TearDown();
  }
};

TEST_F(XcThemePaintTest, StyleFlags) {
  auto* c = new TCustomControl(Form);
  TControlStyle before = c->ControlStyle();
  IncludeThemeStyleFlags(c, csParentBackground | csOpaque | csFramed);
  EXPECT_EQ(before | csParentBackground, c->ControlStyle());
  EXPECT_EQ(csParentBackground, ThemeStyleFlags(c));
  IncludeThemeStyleFlags(c, csNeedsBorderPaint);
  EXPECT_EQ(csParentBackground | csNeedsBorderPaint, ThemeStyleFlags(c));
}

TEST_F(XcThemePaintTest, BackgroundPlainOrThroughTheParent) {
  auto* parent = new TMarkedParent(Form);
  parent->SetParent(Form);
  parent->SetBounds(0, 0, 60, 60);
  parent->SetColor(clBtnFace);
  // A graphic child at x 0: the parent's background must be moved on y only.
  auto* child = new TGraphicControl(Form);
  child->SetParent(parent);
  child->SetBounds(0, 5, 20, 20);
  child->SetColor(ColorToRGB(clBtnFace)); // the RGB twin of the parent's colour counts as the same
  IncludeThemeStyleFlags(child, csParentBackground);

  auto paint = [&](int themes, TColor color, bool needsParent) {
    SetXcThemesOverride(themes);
    auto bmp = std::make_unique<TBitmap>(20, 20);
    bmp->Canvas()->Brush()->SetColor(clBlue);
    FillThemedBackgroundColor(child, bmp->Canvas(), {0, 0, 20, 20}, color, needsParent);
    return bmp;
  };
  // Themes off: always plain.
  auto off = paint(0, child->Color(), true);
  EXPECT_EQ(400, CountPixels(*off, {0, 0, 20, 20}, ColorToRGB(clBtnFace)));
  EXPECT_EQ(clBlue, off->Canvas()->Brush()->Color()); // the brush is put back
  // Themes on: the parent's background, moved by the child's position.
  auto on = paint(1, child->Color(), true);
  testsupport::SaveArtifact(*on, "xc-themed-background");
  EXPECT_TRUE(PixelIs(*on, 5, 0, clRed));   // parent (5, 5)
  EXPECT_TRUE(PixelIs(*on, 5, 6, clWhite)); // parent (5, 11)
  EXPECT_EQ(50, CountPixels(*on, {0, 0, 20, 20}, clRed));
  // Another colour, or a control without the flag: plain.
  auto other = paint(1, clLime, true);
  EXPECT_EQ(400, CountPixels(*other, {0, 0, 20, 20}, clLime));
  child->SetControlStyle(child->ControlStyle() & ~csParentBackground);
  auto noFlag = paint(1, child->Color(), true);
  EXPECT_EQ(0, CountPixels(*noFlag, {0, 0, 20, 20}, clRed));
  auto noNeed = paint(1, child->Color(), false);
  EXPECT_EQ(50, CountPixels(*noNeed, {0, 0, 20, 20}, clRed));
}

TEST_F(XcThemePaintTest, ButtonFaces) {
  auto* button = new TCustomControl(Form);
  button->SetParent(Form);
  button->SetBounds(0, 0, 60, 24);
  TBitmap bmp(250, 60);
  bmp.Canvas()->Brush()->SetColor(clWhite);
  bmp.Canvas()->FillRect({0, 0, 250, 60});

  SetXcThemesOverride(0);
  TRect classic = DrawThemedButtonFace(button, bmp.Canvas(), {0, 0, 60, 24}, 1, bsNew, false, false, false, false);
  TRect pressed = DrawThemedButtonFace(button, bmp.Canvas(), {62, 0, 122, 24}, 1, bsNew, false, true, false, false);
  TRect focused = DrawThemedButtonFace(button, bmp.Canvas(), {124, 0, 184, 24}, 1, bsNew, false, false, true, false);
  // Inside the raised edge; a pressed face moves its content by a pixel;
  // a focused one gives a pixel to its black frame.
  EXPECT_EQ((TRect{2, 2, 58, 22}), classic);
  EXPECT_EQ((TRect{64, 2, 122, 24}), pressed);
  EXPECT_EQ((TRect{127, 3, 181, 21}), focused);
  EXPECT_TRUE(PixelIs(bmp, 124, 12, clBlack)); // the focused face's frame
  EXPECT_TRUE(PixelIs(bmp, 30, 12, ColorToRGB(clBtnFace)));

  SetXcThemesOverride(1);
  TRect themed = DrawThemedButtonFace(button, bmp.Canvas(), {0, 30, 60, 54}, 2, bsNew, false, true, true, false);
  TRect old = DrawThemedButtonFace(button, bmp.Canvas(), {62, 30, 122, 54}, 1, bsWin31, false, false, false, false);
  testsupport::SaveArtifact(bmp, "xc-button-faces");
  EXPECT_LT(30, themed.Top);
  EXPECT_GT(54, themed.Bottom);
  EXPECT_EQ((TRect{64, 32, 120, 52}), old) << "the old flat style is always classic";
  // Something was drawn inside the themed face, and pressed differs from normal.
  EXPECT_LT(CountPixels(bmp, {2, 32, 58, 52}, clWhite), 56 * 20);
  TRect normal = DrawThemedButtonFace(button, bmp.Canvas(), {124, 30, 184, 54}, 2, bsNew, false, false, false, false);
  testsupport::SaveArtifact(bmp, "xc-button-faces");
  EXPECT_NE(testsupport::PixelAt(bmp, 30, 42), testsupport::PixelAt(bmp, 154, 42));
  EXPECT_EQ(themed.Width(), normal.Width());
  // The focus rectangle of the pressed face lies just outside its content.
  int dotted = 0;
  for (int x = themed.Left - 2; x < themed.Right + 2; ++x)
    if (testsupport::PixelAt(bmp, x, themed.Top - 2) != testsupport::PixelAt(bmp, 30, 42)) ++dotted;
  EXPECT_GT(dotted, 5);
}

// Under visual styles a face is the style's push button in the state the
// flags give, its content inside the style's content rectangle less the
// bevel; the style data is the layer's, opened once however often faces
// are painted.
TEST_F(XcThemePaintTest, ThemedButtonFacesUseTheLayersStyleData) {
  auto* button = new TCustomControl(Form);
  button->SetParent(Form);
  button->SetBounds(0, 0, 60, 24);
  TFakeVisualStyles fake;
  SetXcThemesOverride(-1);
  struct Case {
    bool down, focused, hot;
    int state;
  } cases[] = {{false, false, false, 1}, {false, false, true, 2}, {true, false, true, 3}, {false, true, false, 5}};
  const int opensBefore = fake.Opens(L"BUTTON");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    TBitmap bmp(60, 24, pf32bit);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect({0, 0, 60, 24});
    TRect content = DrawThemedButtonFace(button, bmp.Canvas(), {0, 0, 60, 24}, 3, bsNew, false, c.down, c.focused, c.hot);
    EXPECT_EQ(content, (TRect{2 + 3, 2 + 3, 58 - 3, 22 - 3}));
    EXPECT_EQ(testsupport::PixelAt(bmp, 30, 12), TFakeVisualStyles::PartColor(L"BUTTON", 1, c.state));
    EXPECT_EQ(testsupport::PixelAt(bmp, 0, 0), TFakeVisualStyles::EdgeColor(L"BUTTON", 1, c.state));
  }
  EXPECT_LE(fake.Opens(L"BUTTON") - opensBefore, 1);
  EXPECT_EQ(fake.Closes(L"BUTTON"), 0) << "nothing closed after a paint";
}

TEST_F(XcThemePaintTest, MouseOverControl) {
  TInputLock lock;
  Form->SetBounds(100, 100, 300, 200);
  Form->Show();
  auto* c = new TCustomControl(Form);
  c->SetParent(Form);
  c->SetBounds(10, 10, 50, 50);
  TPoint inside = c->ClientToScreen({25, 25});
  SetCursorPos(inside.X, inside.Y);
  EXPECT_TRUE(IsMouseOverControl(c));
  TPoint outside = c->ClientToScreen({70, 25});
  SetCursorPos(outside.X, outside.Y);
  EXPECT_FALSE(IsMouseOverControl(c));
}

} // namespace

namespace {

TEST(XcUtilsTest, WindowProceduresBoundToObjects) {
  TSlotCatcher first, second;
  WNDPROC a = MakeWindowProcedure(XcWindowMethod<TSlotCatcher, &TSlotCatcher::Handle>(&first));
  WNDPROC b = MakeWindowProcedure(XcWindowMethod<TSlotCatcher, &TSlotCatcher::Handle>(&second));
  ASSERT_NE(a, b);
  EXPECT_EQ(1234, CallWindowProcW(b, nullptr, WM_USER + 7, 0, 0));
  EXPECT_EQ(0u, first.Seen);
  EXPECT_EQ(static_cast<UINT>(WM_USER + 7), second.Seen);
  FreeWindowProcedure(b);
  FreeWindowProcedure(nullptr);
  EXPECT_EQ(0, CallWindowProcW(b, nullptr, WM_USER + 7, 0, 0)); // freed: the default procedure
  // The set is finite and its procedures come back when freed.
  std::vector<WNDPROC> taken;
  try {
    for (int i = 0; i < 100; ++i) taken.push_back(MakeWindowProcedure({}));
    FAIL() << "no end to the procedures";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ("Too many window procedures", e.Message());
  }
  EXPECT_EQ(63u, taken.size()); // a is still held
  for (WNDPROC p : taken) FreeWindowProcedure(p);
  FreeWindowProcedure(a);
  EXPECT_NO_THROW(FreeWindowProcedure(MakeWindowProcedure({})));
}

} // namespace
