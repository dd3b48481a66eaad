// The view layout and the pop-up placement as tables over plain records.
#include <gtest/gtest.h>

#include "commandbars/CbLayout.h"

namespace {

// Checks the layout and pop-up placement arithmetic on plain records, without creating a window.
// Small builders make viewers with a size and flags; CbComputeLayout then writes rectangles and
// visibility back into the same viewers and the sizes into a result record. Because viewers are
// changed in place, each case works on its own vector. The placement half passes one record
// through CbProposePopupPosition and then CbPlacePopup, and compares the final position, the flip
// and the slide direction.
TCbLayoutViewer Item(int w, int h) {
  TCbLayoutViewer v;
  v.Size = Point(w, h);
  v.ToolbarSize = true;
  return v;
}
// Without ToolbarSize an item takes a row of its own in a pop-up view, whereas toolbar-sized items
// flow side by side.
TCbLayoutViewer MenuItem(int w, int h) {
  TCbLayoutViewer v = Item(w, h);
  v.ToolbarSize = false;
  return v;
}
// Equal width and height by default, so the same separator takes 6 pixels along a row or, when it
// becomes a line between two rows, 6 pixels of height.
TCbLayoutViewer Sep(int w = 6, int h = 6) {
  TCbLayoutViewer v = Item(w, h);
  v.Separator = true;
  return v;
}
// Takes the viewer by value, so it can wrap another builder's result. The viewer keeps its place
// in the vector and therefore still has a character in ShownPattern.
TCbLayoutViewer Hidden(TCbLayoutViewer v) {
  v.Candidate = false;
  return v;
}
TCbLayoutViewer Control(int w, int h) {
  TCbLayoutViewer v = Item(w, h);
  v.Control = true;
  return v;
}
// Carries no size of its own: the tests give its length through ChevronLength in the parameters.
TCbLayoutViewer Chevron() {
  TCbLayoutViewer v;
  v.Chevron = true;
  return v;
}

// One letter per viewer, in vector order. Shown is tested first, so the other letters describe
// hidden viewers only; '-' is left for those hidden for another reason, such as a dropped
// separator or a viewer that is no candidate.
std::string ShownPattern(const std::vector<TCbLayoutViewer>& v) {
  std::string s;
  for (const auto& x : v) s += x.Shown ? 'S' : x.BehindChevron ? 'C' : x.ScrolledOut ? 'O' : '-';
  return s;
}

TCbLayoutParams Toolbar(TCbViewAxis axis = axHorizontal) {
  TCbLayoutParams p;
  p.IsToolbar = true;
  p.Orientation = axis;
  return p;
}

} // namespace

// A separator survives only between two visible viewers, and a hidden item does not end a run. In
// "SS--S" the second separator is dropped because the item between the two is hidden; a visible
// control does end the run.
TEST(CbLayout, SeparatorsLeadingTrailingAndDoubledAreHidden) {
  struct Case {
    const char* Name;
    std::vector<TCbLayoutViewer> Viewers;
    const char* Shown;
  } cases[] = {
      {"only a button survives", {Sep(), Item(30, 22), Sep()}, "-S-"},
      {"doubled", {Item(30, 22), Sep(), Sep(), Item(30, 22)}, "SS-S"},
      {"after a hidden item that followed a separator",
       {Item(30, 22), Sep(), Hidden(Item(30, 22)), Sep(), Item(30, 22)}, "SS--S"},
      {"trailing run", {Item(30, 22), Sep(), Hidden(Item(10, 10)), Sep()}, "S---"},
      {"a control ends a separator run", {Sep(), Control(50, 20), Sep(), Item(30, 22)}, "-SSS"},
  };
  // A non-const reference, since the layout writes its results into c.Viewers.
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCbLayoutResult r;
    CbComputeLayout(Toolbar(), c.Viewers, r);
    EXPECT_EQ(ShownPattern(c.Viewers), c.Shown);
  }
}

TEST(CbLayout, AnEmptyBarKeepsAUsableSize) {
  std::vector<TCbLayoutViewer> none;
  TCbLayoutResult r;
  CbComputeLayout(Toolbar(), none, r);
  EXPECT_EQ(r.BaseSize, Point(23, 22));
  EXPECT_EQ(r.TotalSize, Point(23, 22));
  // Both separators are dropped, which leaves nothing visible, so the size must match that of the
  // empty bar.
  std::vector<TCbLayoutViewer> onlySeps = {Sep(), Sep()};
  CbComputeLayout(Toolbar(), onlySeps, r);
  EXPECT_EQ(r.BaseSize, Point(23, 22));
}

TEST(CbLayout, UnwrappedToolbarCentresItemsAndStretchesSeparators) {
  std::vector<TCbLayoutViewer> v = {Item(20, 16), Sep(), Item(20, 22)};
  TCbLayoutResult r;
  CbComputeLayout(Toolbar(), v, r);
  // The row is as thick as its tallest item, 22, so the 16-pixel item moves down by (22 - 16) / 2
  // = 3.
  EXPECT_EQ(v[0].R, Rect(0, 3, 20, 19));
  EXPECT_EQ(v[1].R, Rect(20, 0, 26, 22));
  EXPECT_EQ(v[2].R, Rect(26, 0, 46, 22));
  EXPECT_EQ(r.TotalSize, Point(46, 22));
  EXPECT_EQ(r.BaseSize, Point(46, 22));
}

// Rows stack without gaps: 19 + 19 + 9 + 19 = 66. The separator is given width 0 and still gets
// the full 120.
TEST(CbLayout, MenuItemsTakeTheWidestWidth) {
  std::vector<TCbLayoutViewer> v = {MenuItem(80, 19), MenuItem(120, 19), MenuItem(0, 9), MenuItem(95, 19)};
  v[2].Separator = true;
  TCbLayoutParams p; // a pop-up view
  TCbLayoutResult r;
  CbComputeLayout(p, v, r);
  EXPECT_EQ(v[0].R, Rect(0, 0, 120, 19));
  EXPECT_EQ(v[1].R, Rect(0, 19, 120, 38));
  EXPECT_EQ(v[2].R, Rect(0, 38, 120, 47));
  EXPECT_EQ(v[3].R, Rect(0, 47, 120, 66));
  EXPECT_EQ(r.TotalSize, Point(120, 66));
}

// The first two share a row, 23 + 23 = 46 wide; the menu item cannot join it and starts below, at
// 22.
TEST(CbLayout, ToolbarSizedItemsInAMenuThenAMenuItemBelowThem) {
  std::vector<TCbLayoutViewer> v = {Item(23, 22), Item(23, 22), MenuItem(90, 19)};
  TCbLayoutParams p;
  TCbLayoutResult r;
  CbComputeLayout(p, v, r);
  EXPECT_EQ(v[0].R, Rect(0, 0, 23, 22));
  EXPECT_EQ(v[1].R, Rect(23, 0, 46, 22));
  EXPECT_EQ(v[2].R.Top, 22);
  EXPECT_EQ(v[2].R.Width(), 90);
}

// Five items need 100 but the limit is 90. The chevron takes 12, leaving 78: three items use 60
// and a fourth would need 80. The chevron sits at the end of the limit, 78 to 90, not directly
// after the last item.
TEST(CbLayout, ChevronHidesLowestPriorityFirst) {
  struct Case {
    const char* Name;
    // Viewer indices, most important first; empty means viewer order. With {4, 0, 1, 2, 3} viewers
    // 4, 0 and 1 stay, while 3 and 2 go behind the chevron.
    std::vector<int> Priority;
    const char* Shown;
    int ChevronLeft;
  } cases[] = {
      {"viewer order", {}, "SSSCCS", 78},
      {"last viewer has top priority", {4, 0, 1, 2, 3}, "SSCCSS", 78},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TCbLayoutViewer> v = {Item(20, 22), Item(20, 22), Item(20, 22), Item(20, 22), Item(20, 22), Chevron()};
    TCbLayoutParams p = Toolbar();
    p.ChevronLimit = 90;
    p.ChevronLength = 12;
    p.Priority = c.Priority;
    TCbLayoutResult r;
    CbComputeLayout(p, v, r);
    EXPECT_EQ(ShownPattern(v), c.Shown);
    EXPECT_TRUE(r.ChevronApplied);
    EXPECT_TRUE(r.ChevronEnabled);
    EXPECT_EQ(v[5].R, Rect(c.ChevronLeft, 0, c.ChevronLeft + 12, 22));
    EXPECT_EQ(r.BaseSize.X, 100); // the unbroken length of every visible viewer
  }
}

// The chevron leaves 30 - 12 = 18 pixels, less than even the first item needs. Only the control
// goes behind it, and a control alone does not enable the button.
TEST(CbLayout, ChevronKeepsTheLastItemAndIsDisabledWhenOnlyControlsWentBehindIt) {
  std::vector<TCbLayoutViewer> v = {Item(40, 22), Control(60, 22), Chevron()};
  TCbLayoutParams p = Toolbar();
  p.ChevronLimit = 30;
  p.ChevronLength = 12;
  TCbLayoutResult r;
  CbComputeLayout(p, v, r);
  EXPECT_EQ(ShownPattern(v), "SCS");
  EXPECT_FALSE(r.ChevronEnabled);
  // Fewer than two items never shrink further: the button stays.
  EXPECT_TRUE(v[0].Shown);
}

// Both groups on one row would need 30 + 30 + 6 + 30 + 30 = 126, over the limit of 100. Floating
// adds a margin of 4 at the left and right and 2 at the top, so the width is 4 + 60 + 4 = 68.
TEST(CbLayout, FloatingToolbarBreaksAtTheSeparatorOfTheGroupThatDoesNotFit) {
  std::vector<TCbLayoutViewer> v = {Item(30, 22), Item(30, 22), Sep(), Item(30, 22), Item(30, 22)};
  TCbLayoutParams p = Toolbar(axFloating);
  p.WrapLimit = 100;
  TCbLayoutResult r;
  CbComputeLayout(p, v, r);
  EXPECT_EQ(r.WrappedLines, 2);
  EXPECT_EQ(v[0].R, Rect(4, 2, 34, 24));
  EXPECT_EQ(v[1].R, Rect(34, 2, 64, 24));
  EXPECT_TRUE(v[2].BreakSep);
  EXPECT_EQ(v[2].R, Rect(0, 24, 68, 30)); // a 6-pixel line across the whole toolbar
  EXPECT_EQ(v[3].R, Rect(4, 30, 34, 52));
  EXPECT_EQ(v[4].R, Rect(34, 30, 64, 52));
  EXPECT_EQ(r.TotalSize, Point(68, 53)); // a floating toolbar does not take the whole wrap length
}

// A third item would reach 120, so it wraps to 22. The rest of that row would need only 40 + 6 +
// 10 = 56, yet the separator breaks too, putting the last item at 22 + 22 + 6 = 50.
TEST(CbLayout, ABreakWithoutSeparatorMakesTheNextSeparatorBreak) {
  std::vector<TCbLayoutViewer> v = {Item(40, 22), Item(40, 22), Item(40, 22), Sep(), Item(10, 22)};
  TCbLayoutParams p = Toolbar();
  p.WrapLimit = 100;
  TCbLayoutResult r;
  CbComputeLayout(p, v, r);
  EXPECT_EQ(v[2].R.TopLeft(), Point(0, 22)); // broke without a separator
  EXPECT_TRUE(v[3].BreakSep);                // so this one breaks although the rest fits
  EXPECT_EQ(v[4].R.Top, 50);
  EXPECT_EQ(r.WrappedLines, 3);
}

// Rows thinner than the 6-pixel separator line: the line counts towards the
// thickness the next row is centred in (that row starts right after it).
TEST(CbLayout, ASeparatorLineCountsTowardsTheThicknessOfTheNextRow) {
  std::vector<TCbLayoutViewer> v = {Item(30, 4), Item(30, 4), Sep(), Item(30, 4), Item(30, 4)};
  TCbLayoutParams p = Toolbar();
  // Two items fill 60 exactly and stay together: a row may reach the limit but not pass it.
  p.WrapLimit = 60;
  TCbLayoutResult r;
  CbComputeLayout(p, v, r);
  EXPECT_EQ(v[0].R, Rect(0, 0, 30, 4));
  EXPECT_TRUE(v[2].BreakSep);
  EXPECT_EQ(v[2].R.Top, 4);
  EXPECT_EQ(v[2].R.Height(), 6);
  EXPECT_EQ(v[3].R, Rect(0, 11, 30, 15)); // centred in 6: one pixel down
  EXPECT_EQ(v[4].R, Rect(30, 11, 60, 15));
}

// Two items use 60 of the 70 pixels and a third would need 90, so it starts a second column,
// placed to the left of the first. The height is the whole wrap length, 70, not the 60 in use.
TEST(CbLayout, VerticalToolbarShowsItsFirstColumnOnTheRight) {
  std::vector<TCbLayoutViewer> v = {Item(22, 30), Item(22, 30), Item(22, 30)};
  TCbLayoutParams p = Toolbar(axVertical);
  p.WrapLimit = 70;
  TCbLayoutResult r;
  CbComputeLayout(p, v, r);
  EXPECT_EQ(r.TotalSize, Point(44, 70));
  EXPECT_EQ(v[0].R, Rect(22, 0, 44, 30));
  EXPECT_EQ(v[1].R, Rect(22, 30, 44, 60));
  EXPECT_EQ(v[2].R, Rect(0, 0, 22, 30));
}

TEST(CbLayout, LongPopupScrolls) {
  struct Case {
    int ScrollPos;
    bool Up, Down;
    // Bounds, not exact positions. A visible arrow takes 19 pixels at its end, so items start at
    // 19 or lower under an up arrow and end by 300 - 19 = 281 above a down arrow.
    int FirstShownTop, LastShownBottomMax;
  } cases[] = {
      {0, false, true, 0, 281},
      {1000, true, false, 19, 300}, // limited to the end: only the up arrow remains
      {100, true, true, 19, 281},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.ScrollPos);
    // 25 rows of 20 make 500, well over the 300 allowed, so some rows are scrolled out at each
    // tested position.
    std::vector<TCbLayoutViewer> v(25, MenuItem(100, 20));
    TCbLayoutParams p;
    p.MaxPopupHeight = 300;
    p.ScrollPos = c.ScrollPos;
    TCbLayoutResult r;
    CbComputeLayout(p, v, r);
    EXPECT_EQ(r.TotalSize.Y, 300);
    EXPECT_EQ(r.UpArrowShown, c.Up);
    EXPECT_EQ(r.DownArrowShown, c.Down);
    // If no viewer is shown, first stays -1 and fails the lower bound below, which is at least 0.
    int first = -1, lastBottom = 0, scrolledOut = 0;
    for (auto& x : v) {
      if (x.ScrolledOut) ++scrolledOut;
      if (!x.Shown) continue;
      if (first < 0) first = x.R.Top;
      lastBottom = x.R.Bottom;
    }
    EXPECT_GE(first, c.FirstShownTop);
    EXPECT_LE(lastBottom, c.LastShownBottomMax);
    EXPECT_GT(scrolledOut, 0);
  }
}

// ---- Pop-up placement -----------------------------------------------------------------------

namespace {
const TRect Monitor = Rect(0, 0, 1024, 768);

// The 3-pixel frame matters for submenus, which overlap their parent by that much: an item ending
// at 300 puts the submenu at 297.
TCbPopupPlacement Placement(TRect item, int w, int h, bool submenu = false) {
  TCbPopupPlacement p;
  p.MonitorBounds = Monitor;
  p.ParentItemRect = item;
  p.NCSize = Point(3, 3);
  p.Width = w;
  p.Height = h;
  p.PositionAsSubmenu = submenu;
  return p;
}
} // namespace

// Each row follows from the 1024 by 768 monitor. A submenu at 1000 - 3 = 997 with width 200 would
// pass 1024, so it flips to 800 - 200 + 3 = 603. One at 697 with height 300 would pass 768, so its
// bottom is aligned with its item: 720 + 3 - 300 = 423.
TEST(CbPlacement, Table) {
  struct Case {
    const char* Name;
    TCbPopupOrigin Origin;
    // For a pop-up at a point this is an empty rectangle at that point.
    TRect Item;
    TPoint Point;
    uint8_t Alignment;
    // Makes a submenu try the left side first: the flipped chain lands at 500 - 200 + 3 = 303
    // although the right side has room. If the left would start below 0, it returns to the right.
    bool Opposite;
    int W, H;
    int X, Y;
    // Set for a submenu that ends up on the left; a context menu that opens left of its point does
    // not count as flipped.
    bool Flipped;
    TCbSlideDirections Slide;
  } cases[] = {
      {"drop-down fits below", poDropDown, Rect(100, 0, 150, 22), {}, cbpaLeft, false, 200, 300, 100, 22, false,
       sdDown},
      {"drop-down at the bottom goes above its button", poDropDown, Rect(100, 740, 150, 762), {}, cbpaLeft, false,
       200, 300, 100, 440, false, sdUp},
      {"submenu to the right", poSubmenu, Rect(100, 100, 300, 120), {}, cbpaLeft, false, 200, 300, 297, 97, false,
       sdRight},
      {"submenu flips left", poSubmenu, Rect(800, 100, 1000, 120), {}, cbpaLeft, false, 200, 300, 603, 97, true,
       sdLeft},
      {"flipped chain stays left", poSubmenu, Rect(500, 100, 700, 120), {}, cbpaLeft, true, 200, 300, 303, 97,
       true, sdLeft},
      {"left runs out: back to the right", poSubmenu, Rect(50, 100, 250, 120), {}, cbpaLeft, true, 200, 300, 247,
       97, false, sdRight},
      {"submenu bottom-aligned with its item", poSubmenu, Rect(100, 700, 300, 720), {}, cbpaLeft, false, 200, 300,
       297, 423, false, sdRight},
      {"context menu at a point", poAtPoint, Rect(400, 300, 400, 300), Point(400, 300), cbpaLeft, false, 150, 200,
       400, 300, false, sdDown | sdRight},
      {"left-aligned at the right edge opens left of the point", poAtPoint, Rect(1000, 300, 1000, 300),
       Point(1000, 300), cbpaLeft, false, 150, 200, 850, 300, false, sdDown | sdLeft},
      {"right-aligned at the right edge", poAtPoint, Rect(1020, 300, 1020, 300), Point(1020, 300), cbpaRight, false,
       150, 200, 870, 300, false, sdDown | sdLeft},
      {"right-aligned at the left edge moves right of the point", poAtPoint, Rect(20, 300, 20, 300), Point(20, 300),
       cbpaRight, false, 150, 200, 20, 300, false, sdDown | sdRight},
      {"context menu at the bottom", poAtPoint, Rect(400, 700, 400, 700), Point(400, 700), cbpaLeft, false, 150, 200,
       400, 500, false, sdUp | sdRight},
      {"chevron below its button, right-aligned", poChevron, Rect(600, 0, 612, 22), {}, cbpaLeft, false, 150, 100,
       462, 22, false, sdDown},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCbPopupPlacement p = Placement(c.Item, c.W, c.H, c.Origin == poSubmenu);
    p.Alignment = c.Alignment;
    p.Opposite = c.Opposite;
    // This has to come first: it prepares the position in p that CbPlacePopup then fits to the
    // monitor.
    CbProposePopupPosition(c.Origin, false, c.Point, p);
    TCbPlacementParent parent;
    // A context menu has no parent view to be placed against.
    parent.Exists = c.Origin != poAtPoint;
    bool flipped = CbPlacePopup(parent, p);
    EXPECT_EQ(p.X, c.X);
    EXPECT_EQ(p.Y, c.Y);
    EXPECT_EQ(flipped, c.Flipped);
    EXPECT_EQ(p.AnimationDirection, c.Slide);
  }
}

TEST(CbPlacement, VerticalToolbarSubmenuGoesBesideItsButton) {
  // A button of a vertical toolbar at the right edge: left of the button,
  // and moved down or up only when it still covers the button.
  TCbPopupPlacement p = Placement(Rect(1000, 200, 1024, 222), 150, 200);
  CbProposePopupPosition(poVerticalParent, false, Point(0, 0), p);
  TCbPlacementParent parent;
  parent.Exists = true;
  parent.Vertical = true;
  CbPlacePopup(parent, p);
  // There is no room right of 1024, so it ends at the button's left edge: 1000 - 150 = 850. It
  // does not cover the button there, so its top stays at 200. Unlike a submenu of a menu, it has
  // no 3-pixel overlap.
  EXPECT_EQ(p.X, 850);
  EXPECT_EQ(p.Y, 200);
  EXPECT_EQ(p.AnimationDirection, sdLeft);
}
