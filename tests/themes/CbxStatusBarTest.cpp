// The themed status bar: the panel layout as a table, and a bar on a form
// placing hosted controls, refusing its own parents and keeping a panel per
// dropped control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"
#include "tests/themes/FakeTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxStatusBar.h"

namespace {

// Each row hands the sizes and priorities of a row of panels, with the width available, to
// CbxArrangeStatusPanels and compares what it writes back. No window or theme is involved. In the
// first row 300 pixels must fit in 220: dropping priority 10 leaves 200, so the panel of priority
// 50 stays.
TEST(CbxStatusLayout, PanelTable) {
  // A ViewPriority of 100 keeps a panel from being hidden for lack of room and 0 hides it
  // outright. A MaxSize of 0 sets no limit on stretching.
  struct TPanelIn {
    int Size, ViewPriority, StretchPriority, MaxSize;
  };
  // AtRightEdge is expected only where a panel ends exactly at the available width: 100 + 100 in
  // 200 sets it, while 50 + 50 in 80 runs past and does not.
  struct TPanelOut {
    bool Shown;
    int Left, Size;
    bool AtRightEdge;
  };
  // Stretching is worked out from the spare width: with 300 available and two panels of 50, 200 is
  // spare. The first takes 50 to reach its maximum of 100, and the other 150 makes the second 200
  // wide.
  struct TCase {
    const char* Name;
    int Avail;
    std::vector<TPanelIn> In;
    std::vector<TPanelOut> Out;
  } cases[] = {
      {"hiding stops as soon as the sizes fit", 220,
       {{100, 100, 0, 0}, {100, 50, 0, 0}, {100, 10, 0, 0}},
       {{true, 0, 100, false}, {true, 100, 100, false}, {false, 0, 0, false}}},
      {"priority 100 is never hidden; a panel starting inside shows past the edge", 80,
       {{50, 100, 0, 0}, {50, 100, 0, 0}},
       {{true, 0, 50, false}, {true, 50, 50, false}}},
      {"a panel starting at the edge is hidden", 200,
       {{100, 100, 0, 0}, {100, 100, 0, 0}, {100, 100, 0, 0}},
       {{true, 0, 100, false}, {true, 100, 100, true}, {false, 0, 0, false}}},
      {"a stretching panel takes all the spare width", 300,
       {{50, 100, 50, 0}, {60, 100, 0, 0}},
       {{true, 0, 240, false}, {true, 240, 60, true}}},
      {"view priority 0 is never shown, even with room", 500,
       {{50, 0, 0, 0}, {60, 100, 0, 0}},
       {{false, 0, 0, false}, {true, 0, 60, false}}},
      {"a maximum passes the rest to the next stretching panel", 300,
       {{50, 100, 80, 100}, {50, 100, 20, 0}},
       {{true, 0, 100, false}, {true, 100, 200, true}}},
      {"a maximum at or below the size never grows the panel", 300,
       {{50, 100, 80, 40}, {50, 100, 20, 0}},
       {{true, 0, 50, false}, {true, 50, 250, true}}},
      {"the lowest priority goes first, whatever its place", 150,
       {{100, 20, 0, 0}, {100, 90, 0, 0}},
       {{false, 0, 0, false}, {true, 0, 100, false}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TCbxStatusPanelLayout> panels;
    for (const TPanelIn& in : c.In) {
      TCbxStatusPanelLayout l;
      l.Size = in.Size;
      l.ViewPriority = in.ViewPriority;
      l.StretchPriority = in.StretchPriority;
      l.MaxSize = in.MaxSize;
      panels.push_back(l);
    }
    // The layout is written into the same vector, in the same order, so results are matched to the
    // expected panels by index.
    CbxArrangeStatusPanels(panels, c.Avail);
    for (size_t i = 0; i < panels.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(panels[i].Shown, c.Out[i].Shown);
      // A hidden panel's position and size are not part of the contract, so the zeros in the
      // table's hidden entries are never compared.
      if (!c.Out[i].Shown) continue;
      EXPECT_EQ(panels[i].Left, c.Out[i].Left);
      EXPECT_EQ(panels[i].CurrentSize, c.Out[i].Size);
      EXPECT_EQ(panels[i].AtRightEdge, c.Out[i].AtRightEdge);
    }
  }
}

// A theme whose status panels have margins of 2, 3, 1 and 4 pixels (left,
// top, right, bottom).
class TMarginTheme : public TFakeTheme {
public:
  using TFakeTheme::TFakeTheme;
  // Only part 3 gets margins; for other parts m is left as the caller passed it.
  void GetPartMargins(int id, TCbxMarginSet& m) override {
    if (id != 3) return;
    m.LeftWidth = 2;
    m.TopHeight = 3;
    m.RightWidth = 1;
    m.BottomHeight = 4;
  }
};

// Puts a bar on the test form under a theme with known, unequal margins, so that a mixed-up side
// shows in the hosted controls' rectangles.
class CbxStatusBarTest : public TGuiTest {
protected:
  // SetUp runs before each test while the registration outlasts a single one, hence the check. The
  // nexus is created before the bar, so the bar starts out under this theme.
  void SetUp() override {
    TGuiTest::SetUp();
    if (!IsThemeRegistered("SBMargins"))
      RegisterTheme("SBMargins", [](const std::string& n) -> std::unique_ptr<TCbxTheme> {
        return std::make_unique<TMarginTheme>(n);
      });
    CreateThemeNexus("SBMargins");
    Bar = new TCbxStatusBar(Form);
    Bar->SetParent(Form);
  }
  // The base class tears down first and the nexus goes last, the reverse of the order in SetUp.
  void TearDown() override {
    TGuiTest::TearDown();
    FreeThemeNexus();
  }
  TCbxStatusBar* Bar = nullptr;
};

// Follows a hosted control through the layout: placed inside its panel's margins, shrunk to
// nothing when the panel is hidden, and placed again once the bar is wide enough.
TEST_F(CbxStatusBarTest, HostedControlsTakeTheirPanelsContentRect) {
  // The rectangles below rest on this starting size.
  ASSERT_EQ(Bar->Width(), 400);
  ASSERT_EQ(Bar->Height(), 22);
  auto* shown = new TEdit(Form);
  auto* hidden = new TEdit(Form);
  TCbxStatusPanel* a = Bar->Panels()->Add();
  a->SetSize(150);
  TCbxStatusPanel* b = Bar->Panels()->Add();
  b->SetSize(120);
  b->SetControl(shown);
  TCbxStatusPanel* c = Bar->Panels()->Add();
  c->SetSize(200);
  // The three panels want 150 + 120 + 200 = 470 pixels of the bar's 400, so the one given this low
  // priority has to go; the remaining 270 fit.
  c->SetViewPriority(30);
  c->SetControl(hidden);
  EXPECT_EQ(shown->Parent(), Bar);
  EXPECT_TRUE(b->Shown());
  EXPECT_FALSE(c->Shown());
  // Panel b spans x 150..270 and y 2..22; the margins take 2, 3, 1, 4 off it.
  EXPECT_EQ(b->BoundsRect(), (TRect{150, 2, 270, 22}));
  EXPECT_EQ(shown->BoundsRect(), (TRect{152, 5, 269, 18}));
  EXPECT_EQ(hidden->Width(), 0);
  EXPECT_EQ(hidden->Height(), 0);

  b->SetFramed(false);
  EXPECT_EQ(shown->BoundsRect(), (TRect{150, 2, 270, 22})) << "an unframed panel gives its whole rectangle";
  // The bar follows the form's width and lays its panels out again without being asked. All 470
  // pixels now fit, and c starts at 270: 270 + 2 = 272 on the left, 470 - 1 = 469 on the right.
  Form->SetClientWidth(500);
  ASSERT_EQ(Bar->Width(), 500);
  EXPECT_TRUE(c->Shown()) << "a wider bar has room for it again";
  EXPECT_EQ(hidden->BoundsRect(), (TRect{272, 5, 469, 18}));
}

TEST_F(CbxStatusBarTest, OwnParentsAreRefusedAndControlsMoveBetweenPanels) {
  TCbxStatusPanel* a = Bar->Panels()->Add();
  TCbxStatusPanel* b = Bar->Panels()->Add();
  // Both the bar itself and the form that holds it must be refused, since hosting either would
  // make the bar its own ancestor.
  for (TControl* parent : {static_cast<TControl*>(Form), static_cast<TControl*>(Bar)}) {
    SCOPED_TRACE(parent->ClassName());
    try {
      a->SetControl(parent);
      FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
      EXPECT_STREQ(e.what(), "Can't insert own parent");
    }
    EXPECT_EQ(a->Control(), nullptr);
  }
  auto* edit = new TEdit(Form);
  a->SetControl(edit);
  // Taking the control over empties panel a but does not remove it, unlike the deletion below,
  // which takes panel b along.
  b->SetControl(edit);
  EXPECT_EQ(a->Control(), nullptr) << "a control has one panel";
  EXPECT_EQ(b->Control(), edit);
  EXPECT_EQ(Bar->Panels()->Count(), 2);
  delete edit;
  EXPECT_EQ(Bar->Panels()->Count(), 1) << "the panel of a control that leaves the bar goes with it";
  EXPECT_EQ(Bar->Panels()->Items(0), a);
}

// Setting the parent alone is enough to create the panel. Its display name comes from the
// control's name, read afresh after a rename, until a caption takes precedence.
TEST_F(CbxStatusBarTest, AControlDroppedOnTheBarGetsAPanel) {
  auto* edit = new TEdit(Form);
  edit->SetParent(Bar);
  ASSERT_EQ(Bar->Panels()->Count(), 1);
  TCbxStatusPanel* p = Bar->Panels()->Items(0);
  EXPECT_EQ(p->Control(), edit);
  EXPECT_EQ(p->DisplayName(), "[  ]") << "an unnamed control";
  edit->SetName("edtZoom");
  EXPECT_EQ(p->DisplayName(), "[ edtZoom ]");
  p->SetCaption("Zoom");
  EXPECT_EQ(p->DisplayName(), "Zoom");
  EXPECT_EQ(Bar->PanelAt({10, 10}), p);
  EXPECT_EQ(Bar->PanelAt({60, 10}), nullptr) << "past the panel's 50 pixels";
}

} // namespace

namespace {

// The grip depends on where the bar lies and on the form's window state, so each is changed in
// turn and then put back.
TEST_F(CbxStatusBarTest, SizeGripAndPanelClicks) {
  // Held for the whole test, which moves the system's one cursor further down.
  TInputLock lock;
  TCbxStatusPanel* a = Bar->Panels()->Add();
  a->SetSize(100);
  TCbxStatusPanel* b = Bar->Panels()->Add();
  b->SetSize(100);
  std::vector<TCbxStatusPanel*> clicked;
  Bar->OnPanelClick = [&](TObject*, TCbxStatusPanel* p) { clicked.push_back(p); };
  Form->Show();
  PumpMessages();
  ASSERT_TRUE(Bar->SizeGripShown()) << "the bar ends at the form's bottom-right corner";
  TRect grip = Bar->SizeGripRect();
  // WM_NCHITTEST carries screen coordinates, so the client points are converted first.
  TPoint inGrip = Bar->ClientToScreen({grip.Right - 3, grip.Bottom - 3});
  EXPECT_EQ(SendMessageW(Bar->Handle(), WM_NCHITTEST, 0, PointToLParam(inGrip)), HTBOTTOMRIGHT);
  TPoint panel = Bar->ClientToScreen({150, 10});
  EXPECT_EQ(SendMessageW(Bar->Handle(), WM_NCHITTEST, 0, PointToLParam(panel)), HTCLIENT);
  // The alignment is dropped first; a bar still aligned to the bottom would not keep the bounds
  // set next.
  Bar->SetAlign(alNone);
  Bar->SetBounds(0, 100, 200, 22);
  EXPECT_FALSE(Bar->SizeGripShown()) << "away from the corner there is no grip";
  // Back in the corner before maximising, so that only the window state can account for the
  // missing grip.
  Bar->SetAlign(alBottom);
  Form->SetWindowState(wsMaximized);
  PumpMessages();
  EXPECT_FALSE(Bar->SizeGripShown()) << "a maximised form has no grip";
  Form->SetWindowState(wsNormal);
  PumpMessages();
  EXPECT_TRUE(Bar->SizeGripShown()) << "restored, the grip is back";

  // Panel a covers x 0..100 and b 100..200, so the third point lies beyond both.
  for (TPoint p : {TPoint{50, 10}, TPoint{150, 10}, TPoint{300, 10}}) {
    TPoint s = Bar->ClientToScreen(p);
    // The cursor goes to the same spot as the posted click, so the message and the cursor position
    // agree.
    SetCursorPos(s.X, s.Y);
    PostClick(Bar, p);
    PumpMessages();
  }
  EXPECT_EQ(clicked, (std::vector<TCbxStatusPanel*>{a, b})) << "a click beside the panels names none";
}

} // namespace

namespace {

// Makes ChangeScale public so that the test can call it directly.
class TScalableStatusBar : public TCbxStatusBar {
public:
  using TCbxStatusBar::TCbxStatusBar;
  using TCbxCustomStatusBar::ChangeScale;
};

} // namespace

// A form scaled by 3/2: a bar on the system's font keeps its size and font
// and only moves its top with the form.
TEST_F(CbxStatusBarTest, WithTheSystemFontOnlyTheTopIsScaled) {
  auto* bar = new TScalableStatusBar(Form);
  bar->SetAlign(alNone);
  bar->SetParent(Form);
  bar->SetUseSystemFont(true);
  bar->SetBounds(10, 100, 200, 22);
  bar->Font()->SetHeight(-12);
  // The steps build on each other, as one bar goes through them all: 100 * 3 / 2 = 150, then 150 *
  // 2 / 3 = 100. A divisor of 0 must leave the top alone.
  struct TCase {
    int M, D, Top;
  } cases[] = {{3, 2, 150}, {2, 3, 100}, {1, 1, 100}, {5, 0, 100}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.M) + "/" + std::to_string(c.D));
    bar->ChangeScale(c.M, c.D);
    EXPECT_EQ(bar->Top(), c.Top);
    EXPECT_EQ(bar->Left(), 10);
    EXPECT_EQ(bar->Width(), 200);
    EXPECT_EQ(bar->Height(), 22);
    EXPECT_EQ(bar->Font()->Height(), -12);
  }
}

// Flips the form and then the bar itself; neither may move what the bar holds.
TEST_F(CbxStatusBarTest, AMirroredFormLeavesTheBarsPanelsAndControlsInPlace) {
  TCbxStatusPanel* a = Bar->Panels()->Add();
  a->SetSize(150);
  TCbxStatusPanel* b = Bar->Panels()->Add();
  b->SetSize(120);
  auto* hosted = new TEdit(Form);
  b->SetControl(hosted);
  auto* loose = new TEdit(Form);
  loose->SetParent(Bar);
  // A control parented to the bar gets a panel too, so the comparison uses the rectangle read back
  // below, not these numbers.
  loose->SetBounds(300, 2, 40, 15);
  auto* sibling = new TEdit(Form);
  sibling->SetParent(Form);
  // Shows that the flip really happened: a control at 10 with width 50 lands at the form's width -
  // 10 - 50.
  sibling->SetBounds(10, 10, 50, 20);
  const int formWidth = Form->ClientWidth();
  const TRect hostedBefore = hosted->BoundsRect();
  const TRect looseBefore = loose->BoundsRect();
  const TRect barBefore = Bar->BoundsRect();
  ASSERT_EQ(hostedBefore, (TRect{152, 5, 269, 18}));

  Form->FlipChildren(true);
  EXPECT_EQ(sibling->Left(), formWidth - 60) << "the form itself mirrored its children";
  EXPECT_EQ(Bar->BoundsRect(), barBefore) << "a bottom bar spans the form either way";
  EXPECT_EQ(hosted->BoundsRect(), hostedBefore);
  EXPECT_EQ(loose->BoundsRect(), looseBefore);
  EXPECT_EQ(b->BoundsRect(), (TRect{150, 2, 270, 22}));
  Bar->FlipChildren(false);
  EXPECT_EQ(hosted->BoundsRect(), hostedBefore);
  EXPECT_EQ(loose->BoundsRect(), looseBefore);
}
