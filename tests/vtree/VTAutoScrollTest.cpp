// Auto-scrolling near the window's edges during a rectangle selection, and
// the opening of the node a dragged object rests on.
#include <gtest/gtest.h>

#include <set>

#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTHeader.h"

namespace {

// Rows whose content is 40 pixels wide right of the indentation.
class TRowTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;

protected:
  int NodeContentWidth(PVNode, TColumnIndex, TCanvas*) override { return 40; }
};

class VTAutoScroll : public TGuiTest {
protected:
  TRowTree* NewTree() {
    auto* tree = new TRowTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, 200, 150);
    tree->SetRootNodeCount(100);
    return tree;
  }
};

// The edge zone is a row's height (18) wide; a direction counts only where
// there is something left to scroll to. Without a delay.
TEST_F(VTAutoScroll, DirectionsAtTheEdges) {
  TRowTree* tree = NewTree();
  tree->Header()->Columns()->AppendColumn()->SetWidth(600); // 600 wide content
  tree->SetAutoScrollDelay(0);
  tree->HandleNeeded();
  tree->RefreshScrollBars(false);
  int w = tree->ClientWidth(), h = tree->ClientHeight();
  ASSERT_EQ(tree->RangeX(), 600);
  ASSERT_EQ(tree->RangeY(), 1800);
  using D = TBaseVTree;
  struct TCase {
    int OffsetX, OffsetY, X, Y;
    unsigned Expected;
  } cases[] = {
      {0, 0, 100, 60, 0},                             // the middle
      {0, 0, 5, 5, 0},                                // top left, nothing above or left
      {0, 0, w - 5, h - 5, D::sdRight | D::sdDown},   // bottom right
      {0, 0, w - 18, h - 18, 0},                      // just outside the zone
      {0, 0, w - 17, h - 17, D::sdRight | D::sdDown}, // just inside
      {-50, -50, 5, 5, D::sdLeft | D::sdUp},
      {-50, -50, 17, 100, D::sdLeft},
      {-50, -50, 18, 100, 0},
      {-(600 - w), -(1800 - h), w - 5, h - 5, 0},     // at the far end
      {-(600 - w), -(1800 - h), 5, 5, D::sdLeft | D::sdUp},
  };
  for (const TCase& c : cases) {
    tree->SetOffsetX(c.OffsetX);
    tree->SetOffsetY(c.OffsetY);
    EXPECT_EQ(tree->ScrollDirectionsAt(c.X, c.Y), c.Expected)
        << c.OffsetX << "," << c.OffsetY << " at " << c.X << "," << c.Y;
  }
}

// A rectangle drawn to the bottom edge: nothing until the delay has passed,
// then a step of VerticalIncrement pixels, growing with the pointer's
// distance below the window; the band takes in the rows scrolled into view;
// at the end of the content the timer stops.
TEST_F(VTAutoScroll, ARubberBandAtTheBottomEdgeScrollsAfterTheDelay) {
  TInputLock lock;
  TRowTree* tree = NewTree();
  auto* o = tree->TreeOptions();
  o->SetSelectionOptions(o->SelectionOptions() | toMultiSelect);
  tree->SetAutoScrollDelay(100);
  // Steps come from the test, not from the running timer.
  tree->SetAutoScrollInterval(1000);
  Form->Show();
  SetForegroundWindow(Form->Handle());
  PumpMessages();
  int h = tree->ClientHeight();
  auto post = [&](UINT message, WPARAM keys, int x, int y) {
    PostMessageW(tree->Handle(), message, keys, MAKELPARAM(x, y));
    PumpMessages();
  };
  auto pointer = [&](int x, int y) {
    TPoint s = tree->ClientToScreen({x, y});
    SetCursorPos(s.X, s.Y);
  };
  auto selectedRows = [&] {
    std::set<uint32_t> rows;
    for (PVNode n = tree->GetFirstNode(); n; n = n->NextLink)
      if (n->NodeStates & nsSelected)
        rows.insert(n->IndexInParent);
    return rows;
  };
  // Rows overlapping the content span top .. bottom, by a plain loop.
  auto rowsBetween = [](int top, int bottom) {
    std::set<uint32_t> rows;
    for (uint32_t i = 0; i < 100; ++i)
      if (int(i) * 18 < bottom && int(i) * 18 + 18 > top)
        rows.insert(i);
    return rows;
  };
  // Pressed right of the content of row 1: a rectangle starts.
  post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 30);
  ASSERT_TRUE(tree->TreeStates() & tsDrawSelPending);
  pointer(30, h - 5);
  // Without toAutoScroll nothing is timed.
  post(WM_MOUSEMOVE, MK_LBUTTON, 30, h - 5);
  ASSERT_TRUE(tree->TreeStates() & tsDrawSelecting);
  EXPECT_FALSE(tree->TreeStates() & (tsScrollPending | tsScrolling));
  // Drawn down and to the left, the band keeps its anchor move after move.
  EXPECT_EQ(selectedRows(), rowsBetween(30, h - 5));
  post(WM_MOUSEMOVE, MK_LBUTTON, 30, h - 30);
  EXPECT_EQ(selectedRows(), rowsBetween(30, h - 30));
  o->SetAutoOptions(o->AutoOptions() | toAutoScroll);
  // In the edge zone, but before the delay.
  post(WM_MOUSEMOVE, MK_LBUTTON, 30, h - 4);
  EXPECT_FALSE(tree->TreeStates() & (tsScrollPending | tsScrolling));
  EXPECT_EQ(selectedRows(), rowsBetween(30, h - 4));
  Sleep(120);
  // Handled at once, without a pump that could let the delay's own timer
  // run before the test looks, as it can on a loaded machine.
  tree->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, h - 5));
  EXPECT_TRUE(tree->TreeStates() & tsScrollPending);
  EXPECT_EQ(tree->ScrollDirections(), unsigned(TBaseVTree::sdDown));
  EXPECT_EQ(tree->OffsetY(), 0);
  // The first step: one increment (20).
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_TRUE(tree->TreeStates() & tsScrolling);
  EXPECT_FALSE(tree->TreeStates() & tsScrollPending);
  EXPECT_EQ(tree->OffsetY(), -20);
  EXPECT_EQ(selectedRows(), rowsBetween(30, h - 5 + 20));
  // Moves while the timer scrolls leave the band to the timer.
  tree->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, h - 6));
  EXPECT_EQ(selectedRows(), rowsBetween(30, h - 5 + 20));
  // Three pixels below the window: three increments.
  pointer(30, h + 3);
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_EQ(tree->OffsetY(), -80);
  EXPECT_EQ(selectedRows(), rowsBetween(30, h + 3 + 80));
  // Near the end: the step is clamped, and the next one finds nothing left.
  tree->SetOffsetY(-(1800 - h) + 10);
  pointer(30, h - 5);
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_EQ(tree->OffsetY(), -(1800 - h));
  EXPECT_TRUE(tree->TreeStates() & tsScrolling);
  tree->Perform(WM_TIMER, TimerIdAutoScroll, 0);
  EXPECT_EQ(tree->ScrollDirections(), 0u);
  EXPECT_FALSE(tree->TreeStates() & (tsScrollPending | tsScrolling));
  post(WM_LBUTTONUP, 0, 30, h - 5);
  EXPECT_FALSE(tree->TreeStates() & (tsDrawSelecting | tsDrawSelPending));
}

// The auto-expand timer opens a collapsed drop target with children, once.
TEST_F(VTAutoScroll, TheAutoExpandTimerOpensTheDropTarget) {
  TRowTree* tree = NewTree();
  tree->HandleNeeded();
  PVNode first = tree->GetFirstNode(), second = first->NextLink;
  tree->SetChildCount(first, 3);
  struct TCase {
    PVNode Target;
    bool ExpandedBefore, ExpandedAfter;
  } cases[] = {
      {first, false, true},   // collapsed with children: opened
      {first, true, true},    // already open: not toggled back
      {second, false, false}, // no children: nothing
      {nullptr, false, false},
  };
  for (const TCase& c : cases) {
    if (c.Target) {
      ASSERT_EQ((c.Target->NodeStates & nsExpanded) != 0, c.ExpandedBefore);
    }
    tree->SetDropTargetNode(c.Target);
    tree->Perform(WM_TIMER, TimerIdAutoExpand, 0);
    if (c.Target) {
      EXPECT_EQ((c.Target->NodeStates & nsExpanded) != 0, c.ExpandedAfter);
    }
  }
  ExpectConsistent(*tree, "after the auto-expansions");
}

} // namespace
