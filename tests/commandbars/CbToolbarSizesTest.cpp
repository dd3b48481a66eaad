// Floating toolbar sizes: the sizes offered per row count over a fake
// layout, and the size chosen while a frame edge is dragged.
#include <gtest/gtest.h>

#include <vector>

#include "commandbars/CbFloatSizes.h"

namespace {

// Items of the given widths wrapped greedily at a content width (0: one
// row); 4 pixels of margin each side, rows 22 high plus 3.
TCbFloatLayoutFunc FakeToolbar(std::vector<int> widths, int* calls = nullptr) {
  return [widths, calls](int wrapWidth) {
    if (calls) ++*calls;
    int rows = 1, row = 0, widest = 0;
    for (int w : widths) {
      if (wrapWidth > 0 && row > 0 && row + w + 8 > wrapWidth) {
        ++rows;
        row = 0;
      }
      row += w;
      widest = std::max(widest, row);
    }
    return TCbFloatLayout{Point(widest + 8, rows * 22 + 3), rows};
  };
}

} // namespace

TEST(CbToolbarSizes, PotentialSizesGiveTheNarrowestWidthPerRowCount) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    std::vector<TPoint> expected;
  } cases[] = {
      {"one item offers only its one-row size", {23}, {{31, 25}}},
      {"equal buttons: three rows cannot be made, so none is offered",
       {23, 23, 23, 23},
       {{100, 25}, {54, 47}, {31, 91}}},
      {"a wide first item: two rows end at the narrowest two-row layout", {40, 10, 10, 10}, {{78, 25}, {48, 47}}},
      {"no items", {}, {{8, 25}}},
  };
  for (const Case& c : cases) {
    int calls = 0;
    EXPECT_EQ(CbPotentialSizes(8, FakeToolbar(c.widths, &calls)), c.expected) << c.name;
    EXPECT_LT(calls, 200) << c.name;
  }
}

TEST(CbToolbarSizes, PotentialSizesEndWhenTheLayoutWillNotShrink) {
  // A layout that ignores the limit, and one that always gives one pixel
  // less than asked: both end (the first at once, the second at the minimum).
  auto stubborn = [](int) { return TCbFloatLayout{Point(100, 25), 1}; };
  EXPECT_EQ(CbPotentialSizes(8, stubborn), std::vector<TPoint>({{100, 25}}));
  int calls = 0;
  auto creeping = [&calls](int w) {
    ++calls;
    return w == 0 ? TCbFloatLayout{Point(50, 25), 1} : TCbFloatLayout{Point(w - 1, 47), 2};
  };
  std::vector<TPoint> sizes = CbPotentialSizes(8, creeping);
  EXPECT_LE(calls, 60);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), Point(50, 25));
  EXPECT_GE(sizes.back().X, 8);
}

TEST(CbToolbarSizes, DraggingAnEdgeJumpsBetweenSizesWithAStickyZone) {
  // Outer sizes of a toolbar of four equal buttons; the frame border left of
  // the content is 3 pixels.
  const std::vector<TPoint> sizes = {{100, 25}, {54, 47}, {31, 91}};
  struct Step {
    int cursor;      // x for the left/right edges, y for top/bottom
    TRect expected;  // frame rectangle chosen
    int wrapWidth;
  };
  struct Case {
    const char* name;
    bool vertical, farEdge;
    TRect start;
    TPoint current;
    int zone;
    std::vector<Step> steps;
  } cases[] = {
      {"right edge from the one-row size",
       false, true, Rect(0, 0, 100, 25), {100, 25}, 12,
       {{95, Rect(0, 0, 100, 25), 0},
        {88, Rect(0, 0, 100, 25), 0},  // still inside the zone
        {87, Rect(0, 0, 54, 47), 48},  // out: the largest size that fits
        {95, Rect(0, 0, 54, 47), 48},  // the zone stays off on this side
        {101, Rect(0, 0, 100, 25), 0}, // across the start: the zone is back
        {53, Rect(0, 0, 31, 91), 25},
        {5, Rect(0, 0, 31, 91), 25},   // never narrower than the narrowest
        {300, Rect(0, 0, 100, 25), 0}}},
      {"right edge from the middle size grows to the next one up",
       false, true, Rect(0, 0, 54, 47), {54, 47}, 12,
       {{60, Rect(0, 0, 54, 47), 48}, {70, Rect(0, 0, 100, 25), 0}}},
      {"left edge moves the left side",
       false, false, Rect(0, 0, 100, 25), {100, 25}, 12,
       {{46, Rect(46, 0, 100, 47), 48}}},
      {"bottom edge: taller sizes, the one-row size is the shortest",
       true, true, Rect(0, 0, 100, 25), {100, 25}, 12,
       {{30, Rect(0, 0, 100, 25), 0}, {40, Rect(0, 0, 54, 47), 48}, {60, Rect(0, 0, 31, 91), 25}}},
      {"top edge moves the top side",
       true, false, Rect(0, 100, 100, 125), {100, 25}, 12,
       {{100 - 21, Rect(0, 125 - 47, 54, 125), 48}}},
  };
  for (const Case& c : cases) {
    TCbFloatSizer sizer;
    sizer.Begin(c.vertical, c.farEdge, c.start, 3, 0, sizes, c.current);
    EXPECT_EQ(sizer.StickyZone(), c.zone) << c.name;
    for (const Step& s : c.steps) {
      TPoint cursor = c.vertical ? Point(c.start.Left + 5, c.start.Top + s.cursor)
                                 : Point(c.start.Left + s.cursor, c.start.Top + 5);
      if (c.vertical && !c.farEdge) cursor.Y = s.cursor;
      EXPECT_EQ(sizer.Track(cursor, c.start), s.expected) << c.name << ", cursor " << s.cursor;
      EXPECT_EQ(sizer.ChosenWrapWidth(), s.wrapWidth) << c.name << ", cursor " << s.cursor;
    }
  }
}

TEST(CbToolbarSizes, StickyZoneNeverReachesANeighbourSize) {
  struct Case {
    std::vector<TPoint> sizes;
    TPoint current;
    int zone;
  } cases[] = {
      {{{40, 25}, {38, 47}}, {40, 25}, 1},
      {{{40, 25}, {39, 47}}, {40, 25}, 0},
      {{{60, 25}, {40, 47}, {20, 69}}, {40, 47}, 12},
      {{{60, 25}, {45, 47}, {20, 69}}, {45, 47}, 12},
      {{{50, 25}, {45, 47}, {20, 69}}, {45, 47}, 4},
      {{{60, 25}}, {77, 30}, 12}, // the current size is not offered
  };
  for (const Case& c : cases) {
    TCbFloatSizer sizer;
    sizer.Begin(false, true, Bounds(0, 0, c.current.X, c.current.Y), 3, 0, c.sizes, c.current);
    EXPECT_EQ(sizer.StickyZone(), c.zone) << c.current.X;
  }
  TCbFloatSizer empty;
  empty.Begin(false, true, Rect(0, 0, 10, 10), 3, 0, {}, Point(10, 10));
  EXPECT_EQ(empty.Track(Point(50, 5), Rect(0, 0, 10, 10)), Rect(0, 0, 10, 10));
}
