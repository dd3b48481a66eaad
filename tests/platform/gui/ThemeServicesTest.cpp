// Theme services against the visual-style library asked directly, and the
// classic helpers probed in memory bitmaps.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

#include <vssym32.h>

namespace {

// uxtheme bound here, apart from the layer's table.
struct TDirectUx {
  // Members are initialised in the order they are declared, so the library handle has to stay
  // ahead of the pointers that Get looks up through it.
  HMODULE dll = LoadLibraryW(L"uxtheme.dll");
  // Gives null when the library or the export is missing, so callers can test a pointer before
  // using it. The step through void (*)() lets the untyped address become a specific function
  // type.
  template <class F> F Get(const char* name) { return dll ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name))) : nullptr; }
  // The leading :: picks the header's declaration. Without it the name would mean the member being
  // declared here.
  decltype(&::IsThemeActive) IsThemeActive = Get<decltype(&::IsThemeActive)>("IsThemeActive");
  decltype(&::IsAppThemed) IsAppThemed = Get<decltype(&::IsAppThemed)>("IsAppThemed");
  decltype(&::OpenThemeData) OpenThemeData = Get<decltype(&::OpenThemeData)>("OpenThemeData");
  decltype(&::CloseThemeData) CloseThemeData = Get<decltype(&::CloseThemeData)>("CloseThemeData");
  decltype(&::DrawThemeBackground) DrawThemeBackground = Get<decltype(&::DrawThemeBackground)>("DrawThemeBackground");
  decltype(&::GetThemeBackgroundContentRect) ContentRect =
      Get<decltype(&::GetThemeBackgroundContentRect)>("GetThemeBackgroundContentRect");
  decltype(&::GetThemePartSize) PartSize = Get<decltype(&::GetThemePartSize)>("GetThemePartSize");
  decltype(&::GetThemeColor) GetThemeColor = Get<decltype(&::GetThemeColor)>("GetThemeColor");
  decltype(&::SetThemeAppProperties) SetThemeAppProperties =
      Get<decltype(&::SetThemeAppProperties)>("SetThemeAppProperties");
  decltype(&::GetThemeAppProperties) GetThemeAppProperties =
      Get<decltype(&::GetThemeAppProperties)>("GetThemeAppProperties");
  // The pointers are tested before the calls, so a missing library or export reads as themes off.
  // Both answers must be yes: the system has a visual style active, and this process uses it.
  bool Enabled() const { return IsThemeActive && IsAppThemed && IsThemeActive() && IsAppThemed(); }
};

// A 32-bit bitmap of one known colour. Tests mostly use fuchsia, a colour the drawing is not
// expected to produce, so painted pixels stand out from the ground.
std::unique_ptr<TBitmap> Filled(int w, int h, TColor color) {
  auto b = std::make_unique<TBitmap>(w, h, pf32bit);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect({0, 0, w, h});
  return b;
}

// Walks the size of the first bitmap only, so both must have the same dimensions.
bool SamePixels(TBitmap& a, TBitmap& b) {
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (BitmapPixel(a, x, y) != BitmapPixel(b, x, y)) return false;
  return true;
}

// Counts pixels that now differ from the ground colour. A pixel painted in that same colour is not
// counted.
int ChangedPixels(TBitmap& a, TColor from) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += BitmapPixel(a, x, y) != from;
  return n;
}

TEST(ThemeServicesTest, EnabledFollowsTheSystemAndHandlesCloseOnThemeChange) {
  TDirectUx ux;
  TThemeServices* services = ThemeServices();
  services->ApplyThemeChange(); // start from what the system says now
  EXPECT_EQ(services->ThemesEnabled(), ux.Enabled());
  if (!services->ThemesEnabled()) GTEST_SKIP() << "visual styles are off here";

  // This handle belongs to the services and is good only until the next theme change, which closes
  // what they hold open.
  HTHEME button = services->Theme(teButton);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(services->Theme(teButton), button); // kept, not opened again
  EXPECT_NE(services->Theme(teEdit), nullptr);
  // One for the button and one for the edit; the repeated request for the button added none.
  EXPECT_EQ(services->OpenThemeCount(), 2);

  int changes = 0;
  // The handler captures a local by reference, so it has to be cleared before the test returns.
  services->OnThemeChange = [&](TObject*) { ++changes; };
  // What the system broadcasts to top-level windows when the style changes.
  SendMessageW(services->Handle(), WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(services->OpenThemeCount(), 0);

  // The program unthemed: the services follow at the next change, and
  // paint nothing themselves.
  ASSERT_TRUE(ux.SetThemeAppProperties && ux.GetThemeAppProperties);
  // These flags apply to the whole process, so they are put back below for the tests that follow.
  DWORD saved = ux.GetThemeAppProperties();
  // With zero no part of the program is themed. The call sends no message itself, so
  // WM_THEMECHANGED is sent by hand after it.
  ux.SetThemeAppProperties(0);
  SendMessageW(services->Handle(), WM_THEMECHANGED, 0, 0);
  // Whether the flags took effect is asked of uxtheme, not assumed; the checks for the unthemed
  // state run only if they did.
  const bool unthemed = !ux.Enabled();
  EXPECT_EQ(services->ThemesEnabled(), ux.Enabled());
  if (unthemed) {
    EXPECT_EQ(services->Theme(teButton), nullptr);
    std::unique_ptr<TBitmap> b = Filled(20, 20, clFuchsia);
    EXPECT_FALSE(services->DrawElement(b->Canvas()->Handle(), {teButton, BP_PUSHBUTTON, PBS_NORMAL}, {0, 0, 20, 20}));
    EXPECT_EQ(ChangedPixels(*b, clFuchsia), 0);
    // Without a theme there are no margins to take off, so the rectangle comes back as it was
    // given.
    EXPECT_EQ(services->ContentRect(b->Canvas()->Handle(), {teButton, BP_PUSHBUTTON, PBS_NORMAL}, {1, 2, 3, 4}),
              (TRect{1, 2, 3, 4}));
    EXPECT_EQ(services->ColorOf({teButton, BP_PUSHBUTTON, PBS_NORMAL}, TMT_TEXTCOLOR), clNone);
  }
  ux.SetThemeAppProperties(saved);
  SendMessageW(services->Handle(), WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(services->ThemesEnabled(), ux.Enabled());
  // One for the first message, one for untheming and one for putting the flags back.
  EXPECT_EQ(changes, 3);
  services->OnThemeChange = nullptr;
}

TEST(ThemeServicesTest, ElementsAsTheSystemDrawsAndMeasuresThem) {
  TDirectUx ux;
  TThemeServices* services = ThemeServices();
  services->ApplyThemeChange();
  if (!services->ThemesEnabled()) GTEST_SKIP() << "visual styles are off here";
  // A handle of the test's own, opened without a window, so the comparison does not go through the
  // services' kept handles. It is closed at the end.
  HTHEME direct = ux.OpenThemeData(nullptr, L"BUTTON");
  ASSERT_NE(direct, nullptr);
  struct Case {
    int part, state;
  } cases[] = {{BP_PUSHBUTTON, PBS_NORMAL}, {BP_PUSHBUTTON, PBS_PRESSED}, {BP_CHECKBOX, CBS_CHECKEDNORMAL},
               {BP_RADIOBUTTON, RBS_UNCHECKEDHOT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << "/" << c.state);
    const TThemedElementDetails d = TThemeServices::GetElementDetails(teButton, c.part, c.state);
    // Both start from the same ground, so any difference comes from the drawing.
    std::unique_ptr<TBitmap> ours = Filled(60, 30, clFuchsia), theirs = Filled(60, 30, clFuchsia);
    // The rectangle leaves a margin inside the 60 by 30 bitmap, 2 pixels at the sides and 3 above
    // and below, where stray painting would show.
    ASSERT_TRUE(services->DrawElement(ours->Canvas()->Handle(), d, {2, 3, 58, 27}));
    RECT r{2, 3, 58, 27};
    ux.DrawThemeBackground(direct, theirs->Canvas()->Handle(), c.part, c.state, &r, nullptr);
    // Two untouched bitmaps would also be equal, so the comparison below counts only if something
    // was painted.
    EXPECT_GT(ChangedPixels(*ours, clFuchsia), 0);
    EXPECT_TRUE(SamePixels(*ours, *theirs));
    // Outside the rectangle nothing is touched.
    EXPECT_EQ(BitmapPixel(*ours, 0, 0), clFuchsia);

    RECT content{};
    ux.ContentRect(direct, ours->Canvas()->Handle(), c.part, c.state, &r, &content);
    EXPECT_EQ(services->ContentRect(ours->Canvas()->Handle(), d, {2, 3, 58, 27}),
              (TRect{content.left, content.top, content.right, content.bottom}));
    SIZE size{};
    // TS_TRUE with no rectangle asks for the part's own size, not one stretched to fit a target.
    ux.PartSize(direct, ours->Canvas()->Handle(), c.part, c.state, nullptr, TS_TRUE, &size);
    EXPECT_EQ(services->PartSize(ours->Canvas()->Handle(), d), (TSize{size.cx, size.cy}));
    COLORREF color = 0;
    // A theme need not define a text colour for each part and state; the services answer clNone
    // for one that is missing.
    TColor expected = SUCCEEDED(ux.GetThemeColor(direct, c.part, c.state, TMT_TEXTCOLOR, &color))
                          ? static_cast<TColor>(color)
                          : clNone;
    EXPECT_EQ(services->ColorOf(d, TMT_TEXTCOLOR), expected);
  }
  // A check box has a size of its own.
  std::unique_ptr<TBitmap> b = Filled(4, 4, clWhite);
  TSize check = services->PartSize(b->Canvas()->Handle(), {teButton, BP_CHECKBOX, CBS_UNCHECKEDNORMAL});
  EXPECT_GT(check.cx, 0);
  EXPECT_GT(check.cy, 0);
  ux.CloseThemeData(direct);
}

class ThemeParentBackground : public TGuiTest {};

TEST_F(ThemeParentBackground, TheParentPaintsUnderAChild) {
  TThemeServices* services = ThemeServices();
  services->ApplyThemeChange();
  if (!services->ThemesEnabled()) GTEST_SKIP() << "visual styles are off here";
  auto* parent = new TPanel(Form);
  parent->SetParent(Form);
  parent->SetBounds(0, 0, 100, 100);
  parent->SetColor(clRed);
  // A bevel would draw edge lines in other colours, and the test wants the parent plain red.
  parent->SetBevelOuter(bvNone);
  auto* child = new TPanel(Form);
  child->SetParent(parent);
  child->SetBounds(20, 20, 40, 40);
  child->SetColor(clBlue);
  child->HandleNeeded();
  // The child's size, so the whole bitmap stands for the parent's area from (20, 20) to (60, 60).
  // Red throughout means the parent painted it: blue would be the child, fuchsia the untouched
  // ground.
  std::unique_ptr<TBitmap> b = Filled(40, 40, clFuchsia);
  ASSERT_TRUE(services->DrawParentBackground(child->Handle(), b->Canvas()->Handle()));
  EXPECT_EQ(BitmapPixel(*b, 20, 20), clRed);
  EXPECT_EQ(ChangedPixels(*b, clRed), 0);
}

TEST(ClassicHelpers, ButtonFaceEdgesAndFrameControls) {
  const TColor face = static_cast<TColor>(GetSysColor(COLOR_BTNFACE)),
               light = static_cast<TColor>(GetSysColor(COLOR_BTNHIGHLIGHT)),
               shadow = static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)),
               dark = static_cast<TColor>(GetSysColor(COLOR_3DDKSHADOW)), frame = clBlack;
  // The colours are those expected at pixels (0, 0), (19, 19) and (1, 1) of a 20 by 20 button. In
  // the unpressed cases the content is inset by the bevel plus one, so bevel 1 gives 2 to 18, and
  // focus adds one more for its frame. Pressed, the inset is 1, giving 1 to 19, and the shift
  // makes it 2 to 20.
  struct Case {
    int bevel;
    bool rounded, down, focused;
    TRect content;
    TColor topLeft, bottomRight, secondTopLeft;
  } cases[] = {
      {1, false, false, false, {2, 2, 18, 18}, light, dark, face},
      {2, false, false, false, {3, 3, 17, 17}, light, dark, face},
      {1, false, true, false, {2, 2, 20, 20}, shadow, shadow, face}, // moved right and down by one
      {1, false, false, true, {3, 3, 17, 17}, frame, frame, light},
      {1, true, false, true, {3, 3, 17, 17}, face, face, light},      // rounded: corners left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bevel << c.rounded << c.down << c.focused);
    std::unique_ptr<TBitmap> b = Filled(20, 20, clFuchsia);
    TRect content = DrawButtonFace(*b->Canvas(), {0, 0, 20, 20}, c.bevel, c.rounded, c.down, c.focused);
    EXPECT_EQ(content, c.content);
    EXPECT_EQ(BitmapPixel(*b, 0, 0), c.topLeft);
    EXPECT_EQ(BitmapPixel(*b, 19, 19), c.bottomRight);
    EXPECT_EQ(BitmapPixel(*b, 1, 1), c.secondTopLeft);
    EXPECT_EQ(BitmapPixel(*b, 10, 10), face);
    EXPECT_EQ(ChangedPixels(*b, clFuchsia), 400); // every pixel painted
  }

  // The wrappers paint what the system's own calls paint.
  struct Edge {
    // BF_ADJUST shrinks the rectangle by the edge's thickness: two lines for EDGE_RAISED, one for
    // BDR_SUNKENOUTER. The last case leaves the flag out, so its rectangle must come back
    // unchanged.
    UINT edge, flags;
    TRect inside;
  } edges[] = {{EDGE_RAISED, BF_RECT | BF_ADJUST, {2, 2, 18, 18}},
               {BDR_SUNKENOUTER, BF_RECT | BF_ADJUST, {1, 1, 19, 19}},
               {EDGE_ETCHED, BF_TOP, {0, 0, 20, 20}}};
  for (const Edge& e : edges) {
    std::unique_ptr<TBitmap> ours = Filled(20, 20, clFuchsia), theirs = Filled(20, 20, clFuchsia);
    TRect r{0, 0, 20, 20};
    // The rectangle is updated in place, as DrawEdge does with its own, and is compared with the
    // expected inside below.
    DrawCanvasEdge(*ours->Canvas(), r, e.edge, e.flags);
    RECT rr{0, 0, 20, 20};
    DrawEdge(theirs->Canvas()->Handle(), &rr, e.edge, e.flags);
    EXPECT_EQ(r, e.inside);
    EXPECT_TRUE(SamePixels(*ours, *theirs));
    EXPECT_GT(ChangedPixels(*ours, clFuchsia), 0);
  }
  std::unique_ptr<TBitmap> ours = Filled(16, 16, clFuchsia), theirs = Filled(16, 16, clFuchsia);
  DrawCanvasFrameControl(*ours->Canvas(), {0, 0, 16, 16}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  RECT rr{0, 0, 16, 16};
  DrawFrameControl(theirs->Canvas()->Handle(), &rr, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  EXPECT_TRUE(SamePixels(*ours, *theirs));
  EXPECT_GT(ChangedPixels(*ours, clFuchsia), 0);
}

} // namespace
