// Wheel panning with the middle button, and the cursor the tree shows over
// its rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTHeader.h"
#include "vtree/VTResources.h"

namespace {

// Rows whose content is 40 pixels wide right of the indentation.
class TPanTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;

protected:
  int NodeContentWidth(PVNode, TColumnIndex, TCanvas*) override { return 40; }
};

class VTPanning : public TGuiTest {
protected:
  // 100 rows of 18 pixels under one 600-pixel column: wider and higher than
  // its window.
  TPanTree* NewTree(uint32_t rows = 100, int columnWidth = 600) {
    auto* tree = new TPanTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, 200, 150);
    if (columnWidth)
      tree->Header()->Columns()->AppendColumn()->SetWidth(columnWidth);
    tree->SetRootNodeCount(rows);
    tree->HandleNeeded();
    tree->RefreshScrollBars(false);
    return tree;
  }
  void ShowForm() {
    Form->Show();
    SetForegroundWindow(Form->Handle());
    PumpMessages();
  }
  static void Post(TWinControl* c, UINT message, WPARAM keys, int x, int y) {
    PostMessageW(c->Handle(), message, keys, MAKELPARAM(x, y));
    PumpMessages();
  }
  static void Pointer(TWinControl* c, int x, int y) {
    TPoint s = c->ClientToScreen({x, y});
    SetCursorPos(s.X, s.Y);
  }
  static TVTreeStates PanStates(TBaseVTree* tree) { return tree->TreeStates() & (tsWheelPanning | tsWheelScrolling); }
};

TEST(VTPanningCursor, TheCursorFollowsTheBandsAroundTheOrigin) {
  struct TCase {
    int Dx, Dy;
    bool Wider, Higher;
    const char* Expected;
  } cases[] = {
      // Within 7 pixels: the mark of the scrollable directions.
      {0, 0, true, true, "VT_MOVEALL"},
      {7, -7, true, true, "VT_MOVEALL"},
      {-7, 7, true, false, "VT_MOVEEW"},
      {0, 0, false, true, "VT_MOVENS"},
      {3, 3, false, false, "VT_MOVENS"},
      // Both ways scrollable: three bands each way.
      {-9, -9, true, true, "VT_MOVENW"},
      {-9, -8, true, true, "VT_MOVEW"},
      {-9, 8, true, true, "VT_MOVEW"},
      {-9, 9, true, true, "VT_MOVESW"},
      {-8, -20, true, true, "VT_MOVEN"},
      {8, 20, true, true, "VT_MOVES"},
      {0, -8, true, true, "VT_MOVEN"},
      {0, 8, true, true, "VT_MOVES"},
      {9, -9, true, true, "VT_MOVENE"},
      {9, 0, true, true, "VT_MOVEE"},
      {9, 9, true, true, "VT_MOVESE"},
      {40, 8, true, true, "VT_MOVEE"},
      // One way only: the side of the origin along that way.
      {-8, 30, true, false, "VT_MOVEW"},
      {8, -30, true, false, "VT_MOVEE"},
      {30, -8, false, true, "VT_MOVEN"},
      {-30, 8, false, true, "VT_MOVES"},
      {-30, 0, false, false, "VT_MOVES"},
  };
  for (const TCase& c : cases)
    EXPECT_STREQ(PanningCursorName(c.Dx, c.Dy, c.Wider, c.Higher), c.Expected)
        << c.Dx << "," << c.Dy << " wider " << c.Wider << " higher " << c.Higher;
}

// The marks' window takes the shape of the mark; every cursor exists. The
// three marks and the eleven cursors go into one picture.
TEST(VTPanningCursor, MarksAreRoundWithMagentaOutsideAndEveryCursorExists) {
  const char* marks[] = {"VT_MOVEALL", "VT_MOVEEW", "VT_MOVENS"};
  const char* cursors[] = {"VT_MOVEALL", "VT_MOVEEW", "VT_MOVENS", "VT_MOVEN", "VT_MOVES", "VT_MOVEE",
                           "VT_MOVEW",   "VT_MOVENE", "VT_MOVENW", "VT_MOVESE", "VT_MOVESW"};
  TBitmap picture(14 * 36, 36);
  HDC dc = picture.Canvas()->Handle();
  RECT all{0, 0, 14 * 36, 36};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  int x = 2;
  for (const char* name : marks) {
    std::unique_ptr<TBitmap> mark = VTResourceBitmap(name);
    ASSERT_EQ(mark->Width(), 32);
    ASSERT_EQ(mark->Height(), 32);
    // Corners outside the disc are magenta, the centre is not.
    EXPECT_EQ(BitmapPixel(*mark, 0, 0), TColor(0xFF00FF)) << name;
    EXPECT_EQ(BitmapPixel(*mark, 31, 31), TColor(0xFF00FF)) << name;
    EXPECT_NE(BitmapPixel(*mark, 16, 16), TColor(0xFF00FF)) << name;
    BitBlt(dc, x, 2, 32, 32, mark->Canvas()->Handle(), 0, 0, SRCCOPY);
    x += 36;
  }
  for (const char* name : cursors) {
    HCURSOR c = VTPanningCursor(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(VTPanningCursor(name), c) << "made once: " << name;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(c, &info));
    EXPECT_EQ(info.xHotspot, 15u);
    EXPECT_EQ(info.yHotspot, 15u);
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
      DeleteObject(info.hbmColor);
    DrawIconEx(dc, x, 2, c, 32, 32, 0, nullptr, DI_NORMAL);
    x += 36;
  }
  EXPECT_EQ(VTPanningCursor("VT_MOVEUP"), nullptr);
  EXPECT_THROW(VTResourceBitmap("VT_MOVEN"), EResNotFound);
  SaveTestArtifact(picture, "vtree-panning-marks");
}

// Middle click without moving on a scrollable tree: the mark shows centred on
// the point, panning goes on after the release, the pointer's distance sets
// each step, within 8 pixels nothing scrolls, and the next click only ends
// panning.
TEST_F(VTPanning, AClickWithoutMovingPansUntilTheNextClick) {
  TInputLock lock;
  TPanTree* tree = NewTree();
  ShowForm();
  ASSERT_GT(tree->RangeX(), tree->ClientWidth());
  ASSERT_GT(tree->RangeY(), tree->ClientHeight());
  Pointer(tree, 100, 70);
  Post(tree, WM_MBUTTONDOWN, MK_MBUTTON, 100, 70);
  EXPECT_EQ(PanStates(tree), tsWheelPanning | tsWheelScrolling);
  HWND pan = tree->PanWindow();
  ASSERT_TRUE(pan && IsWindow(pan));
  EXPECT_TRUE(IsWindowVisible(pan));
  wchar_t className[64]{};
  GetClassNameW(pan, className, 64);
  EXPECT_EQ(std::wstring(className), L"VTPanningWindow");
  // Owned by the tree's window (the system gives top-level windows as owners).
  EXPECT_EQ(GetWindow(pan, GW_OWNER), GetAncestor(tree->Handle(), GA_ROOT));
  EXPECT_TRUE(GetWindowLongW(pan, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  RECT r{};
  GetWindowRect(pan, &r);
  TPoint origin = tree->ClientToScreen({100, 70});
  EXPECT_EQ(TRect(r.left, r.top, r.right, r.bottom), TRect(origin.X - 16, origin.Y - 16, origin.X + 16, origin.Y + 16));
  EXPECT_EQ(GetCapture(), tree->Handle());
  EXPECT_TRUE(tree->Focused());
  // The window's shape is the mark's non-magenta pixels, pixel for pixel.
  std::unique_ptr<TBitmap> mark = VTResourceBitmap("VT_MOVEALL");
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(pan, region), ERROR);
  int mismatches = 0;
  for (int y = 0; y < 32; ++y)
    for (int px = 0; px < 32; ++px)
      if (bool(PtInRegion(region, px, y)) != (BitmapPixel(*mark, px, y) != TColor(0xFF00FF)))
        ++mismatches;
  DeleteObject(region);
  EXPECT_EQ(mismatches, 0);

  // Released without moving: panning goes on without the button.
  Post(tree, WM_MBUTTONUP, 0, 100, 70);
  EXPECT_EQ(PanStates(tree), tsWheelScrolling);
  EXPECT_EQ(tree->PanWindow(), pan);

  // The steps come from the test: no messages are served from here on, so
  // the running timer stays out. 60 pixels below the origin: down, 60 - 8
  // pixels a step.
  Pointer(tree, 100, 130);
  tree->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(100, 130));
  EXPECT_EQ(tree->ScrollDirections(), unsigned(TBaseVTree::sdDown));
  EXPECT_EQ(GetCursor(), VTPanningCursor("VT_MOVES"));
  EXPECT_EQ(tree->PanCursor(), VTPanningCursor("VT_MOVES"));
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_EQ(tree->OffsetY(), -52);
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_EQ(tree->OffsetY(), -104);
  EXPECT_EQ(tree->OffsetX(), 0);
  // Up and to the right: 40 above (40 - 8 up), 30 right (30 - 8 right).
  Pointer(tree, 130, 30);
  tree->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(130, 30));
  EXPECT_EQ(tree->ScrollDirections(), unsigned(TBaseVTree::sdUp | TBaseVTree::sdRight));
  EXPECT_EQ(GetCursor(), VTPanningCursor("VT_MOVENE"));
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_EQ(tree->OffsetY(), -72);
  EXPECT_EQ(tree->OffsetX(), -22);
  // Within the dead zone nothing scrolls.
  Pointer(tree, 107, 63);
  tree->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(107, 63));
  EXPECT_EQ(tree->ScrollDirections(), 0u);
  EXPECT_EQ(GetCursor(), VTPanningCursor("VT_MOVEALL"));
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_EQ(tree->OffsetY(), -72);
  EXPECT_EQ(tree->OffsetX(), -22);
  // The tree keeps the panning cursor while the system asks.
  SendMessageW(tree->Handle(), WM_SETCURSOR, WPARAM(tree->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), VTPanningCursor("VT_MOVEALL"));

  // A left click on a row only ends panning: no focus, no selection.
  PVNode focusedBefore = tree->FocusedNode();
  Post(tree, WM_LBUTTONDOWN, MK_LBUTTON, 40, 10);
  Post(tree, WM_LBUTTONUP, 0, 40, 10);
  EXPECT_EQ(PanStates(tree), 0u);
  EXPECT_EQ(tree->PanWindow(), nullptr);
  EXPECT_FALSE(IsWindow(pan));
  EXPECT_NE(GetCapture(), tree->Handle());
  EXPECT_EQ(tree->FocusedNode(), focusedBefore);
  EXPECT_EQ(tree->SelectionCount(), 0);
  // The timer no longer scrolls.
  Pointer(tree, 100, 140);
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_EQ(tree->OffsetY(), -72);
}

// Each way of ending panning leaves no window, capture or state behind.
TEST_F(VTPanning, PanningEndsOnReleaseAfterAMoveFocusLossWheelAndDestruction) {
  TInputLock lock;
  ShowForm();
  struct TCase {
    const char* Name;
    std::function<void(TPanTree*)> End;
  } cases[] = {
      {"button released after a move",
       [](TPanTree* t) {
         Post(t, WM_MOUSEMOVE, MK_MBUTTON, 100, 76); // 6 pixels: past the drag threshold
         EXPECT_EQ(PanStates(t), tsWheelPanning);
         Post(t, WM_MBUTTONUP, 0, 100, 76);
       }},
      {"focus lost", [](TPanTree* t) { t->Perform(WM_KILLFOCUS, 0, 0); }},
      {"wheel", [](TPanTree* t) { t->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0); }},
      {"middle click again",
       [](TPanTree* t) {
         Post(t, WM_MBUTTONUP, 0, 100, 70);
         Post(t, WM_MBUTTONDOWN, MK_MBUTTON, 100, 70);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPanTree* tree = NewTree();
    Pointer(tree, 100, 70);
    Post(tree, WM_MBUTTONDOWN, MK_MBUTTON, 100, 70);
    HWND pan = tree->PanWindow();
    ASSERT_TRUE(pan && IsWindow(pan));
    c.End(tree);
    EXPECT_EQ(PanStates(tree), 0u);
    EXPECT_EQ(tree->PanWindow(), nullptr);
    EXPECT_FALSE(IsWindow(pan));
    EXPECT_NE(GetCapture(), tree->Handle());
    delete tree;
  }
  // Freeing the tree while it pans takes the mark with it.
  TPanTree* tree = NewTree();
  Post(tree, WM_MBUTTONDOWN, MK_MBUTTON, 100, 70);
  HWND pan = tree->PanWindow();
  ASSERT_TRUE(pan && IsWindow(pan));
  delete tree;
  EXPECT_FALSE(IsWindow(pan));
  EXPECT_EQ(GetCapture(), nullptr);
}

// A tree whose content fits, or one without toWheelPanning, does not pan;
// with toMiddleClickSelect the press selects instead.
TEST_F(VTPanning, NoPanningWhereNothingScrollsOrTheOptionIsOff) {
  struct TCase {
    const char* Name;
    uint32_t Rows;
    bool WheelPanning;
    bool Pans;
  } cases[] = {
      {"content fits", 3, true, false},
      {"option off", 100, false, false},
      {"scrollable", 100, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without columns the content is no wider than the window.
    TPanTree* tree = NewTree(c.Rows, 0);
    auto* o = tree->TreeOptions();
    o->SetSelectionOptions(o->SelectionOptions() | toMiddleClickSelect);
    o->SetMiscOptions(c.WheelPanning ? o->MiscOptions() | toWheelPanning : o->MiscOptions() & ~toWheelPanning);
    // On row 1's caption.
    Post(tree, WM_MBUTTONDOWN, MK_MBUTTON, 40, 27);
    EXPECT_EQ(tree->IsWheelPanning(), c.Pans);
    EXPECT_EQ(tree->PanWindow() != nullptr, c.Pans);
    PVNode second = tree->GetFirstNode()->NextLink;
    EXPECT_EQ(tree->Selected(second), !c.Pans);
    EXPECT_EQ(tree->FocusedNode() == second, !c.Pans);
    tree->StopWheelPanning();
    delete tree;
  }
}

// Over its rows the tree shows HotCursor on a hot node with toHotTrack,
// otherwise its own Cursor; OnGetCursor has the last word; a screen cursor
// wins over both.
TEST_F(VTPanning, TheCursorOverTheRowsFollowsTheHotNodeAndTheEvent) {
  TPanTree* tree = NewTree(10, 0);
  tree->SetCursor(crIBeam);
  tree->SetHotCursor(crHandPoint);
  struct TCase {
    const char* Name;
    bool HotTrack, OverCaption;
    TCursor Screen, FromEvent; // crDefault: none
    TCursor Expected;
  } cases[] = {
      {"hot node", true, true, crDefault, crDefault, crHandPoint},
      {"no hot tracking", false, true, crDefault, crDefault, crIBeam},
      {"no hot node", true, false, crDefault, crDefault, crIBeam},
      {"event", true, true, crDefault, crCross, crCross},
      {"screen cursor", true, true, crHourGlass, crCross, crHourGlass},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* o = tree->TreeOptions();
    o->SetPaintOptions(c.HotTrack ? o->PaintOptions() | toHotTrack : o->PaintOptions() & ~toHotTrack);
    // Row 0's caption starts after one indent level (toShowRoot).
    Post(tree, WM_MOUSEMOVE, 0, c.OverCaption ? 40 : 150, 5);
    ASSERT_EQ(tree->HotNode() != nullptr, c.OverCaption);
    tree->OnGetCursor = nullptr;
    if (c.FromEvent != crDefault)
      tree->OnGetCursor = [&](TBaseVTree*, TCursor& cursor) {
        EXPECT_EQ(cursor, c.HotTrack && c.OverCaption ? crHandPoint : crIBeam);
        cursor = c.FromEvent;
      };
    Screen->SetCursor(c.Screen);
    SetCursor(nullptr);
    SendMessageW(tree->Handle(), WM_SETCURSOR, WPARAM(tree->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), Screen->Cursors(c.Expected));
    Screen->SetCursor(crDefault);
  }
}

} // namespace
