// The arithmetic of docks as tables: a dock's row arrangement over fake
// windows, the capture zone and drop row of a drag, keeping outlines and
// frames on the work area, sizing a frame, and the hit zones of frames.
#include <gtest/gtest.h>

#include <windows.h>

#include "commandbars/CbDockLayout.h"

namespace {

// A window as a case asks for it, Len running along the row. The cases fill the fields by place,
// so a changed order would turn one flag into another.
struct TWinIn {
  int Row, Pos, Len;
  TCbShrinkMode Mode = cbsmNone;
  int Min = 0;
  bool Visible = true, Full = false, Stretch = false, Moving = false, NewRow = false;
};
struct TWinOut {
  int Row, Pos, Len;
};
// Out follows the order of In, not the order in the dock. Thickness is 24 for each row that takes
// space, the 20 of its windows plus 4, so two rows give 48 and three give 72.
struct TArrangeCase {
  const char* Name;
  int RowSpace;
  bool OneRow;
  std::vector<TWinIn> In;
  std::vector<TWinOut> Out;
  int Thickness;
  bool SplitPossible = false;
};

// Keeps the order of the short form, so that an index means the same window in the case, the list
// and the result.
std::vector<TCbDockLayoutWindow> MakeWindows(const std::vector<TWinIn>& in, bool vertical) {
  std::vector<TCbDockLayoutWindow> list;
  for (const TWinIn& w : in) {
    TCbDockLayoutWindow r;
    r.DockRow = w.Row;
    r.DockPos = w.Pos;
    r.Visible = w.Visible;
    r.FullSize = w.Full;
    r.Stretch = w.Stretch;
    r.Moving = w.Moving;
    r.StartsNewRow = w.NewRow;
    r.ShrinkMode = w.Mode;
    r.MinShrink = w.Min;
    r.BaseSize = vertical ? TPoint{20, w.Len} : TPoint{w.Len, 20};
    list.push_back(r);
  }
  return list;
}

TEST(CbDockArrangement, RowsPositionsAndLengths) {
  // Chevron windows are counted by their minimum when a row is filled: three of 100 with minimum
  // 40 stay together in 250, and the last alone takes the cut of 50.
  const TCbShrinkMode chev = cbsmChevron;
  // In the one-row chevron case three windows of 100 are 50 too long for 250. The last gives 20
  // and stops at its minimum of 80, the one before gives the other 30 and becomes 70, and the
  // positions close up to 0, 100 and 170.
  const TArrangeCase cases[] = {
      {"requested positions never overlap", 500, false, {{0, 0, 300}, {0, 50, 100}}, {{0, 0, 300}, {0, 300, 100}}, 24},
      {"a window too many wraps to a new row",
       250,
       false,
       {{0, 0, 100}, {0, 100, 100}, {0, 200, 100}},
       {{0, 0, 100}, {0, 100, 100}, {1, 150, 100}}, // it keeps its place as far as the row allows
       48},
      {"one row: only chevron windows shrink, from the last, never below their minimum",
       250,
       true,
       {{0, 0, 100}, {0, 100, 100, chev, 30}, {0, 200, 100, chev, 80}},
       {{0, 0, 100}, {0, 100, 70}, {0, 170, 80}},
       24},
      {"one row: windows of other modes overflow",
       250,
       true,
       {{0, 0, 100, cbsmWrap}, {0, 100, 100, cbsmWrap}, {0, 200, 100}},
       {{0, 0, 100}, {0, 100, 100}, {0, 200, 100}},
       24},
      {"chevron windows count their minimum: shortened rather than wrapped",
       250,
       false,
       {{0, 0, 100, chev, 40}, {0, 100, 100, chev, 40}, {0, 200, 100, chev, 40}},
       {{0, 0, 100}, {0, 100, 100}, {0, 200, 50}},
       24},
      {"a full-size window gets a row of its own and the whole length",
       400,
       false,
       {{0, 0, 100}, {0, 200, 100, cbsmNone, 0, true, true}, {0, 300, 50}},
       {{1, 0, 100}, {0, 0, 400}, {1, 300, 50}},
       48},
      {"a stretching window last in its row reaches the end",
       400,
       false,
       {{0, 0, 100}, {0, 150, 100, cbsmNone, 0, true, false, true}},
       {{0, 0, 100}, {0, 100, 300}},
       24},
      {"a stretching window takes the next window's gap",
       400,
       false,
       {{0, 0, 100, cbsmNone, 0, true, false, true}, {0, 250, 50}},
       {{0, 0, 250}, {0, 250, 50}},
       24},
      {"a row held by a hidden window keeps its number but no space",
       400,
       false,
       {{0, 0, 100}, {1, 0, 100, cbsmNone, 0, false}, {2, 0, 100}},
       {{0, 0, 100}, {1, 0, 100}, {2, 0, 100}},
       48},
      {"a position before the row start is clamped", 400, false, {{0, -8, 100}}, {{0, 0, 100}}, 24},
      {"a negative row is the first row", 400, false, {{-3, 0, 100}, {0, 150, 100}}, {{0, 0, 100}, {0, 150, 100}}, 24},
      {"empty rows close up", 400, false, {{0, 0, 100}, {5, 0, 100}}, {{0, 0, 100}, {1, 0, 100}}, 48},
      {"a damaged layout's huge row is the next row, at once",
       400,
       false,
       {{0, 0, 100}, {2000000000, 0, 100}, {2147483647, 0, 100, cbsmNone, 0, true, true}},
       {{0, 0, 100}, {1, 0, 100}, {2, 0, 400}},
       72},
      {"positions at the ends of the numbers keep to the row",
       400,
       false,
       {{0, -2147483647 - 1, 100}, {0, 2147483647, 100}},
       {{0, 0, 100}, {0, 300, 100}},
       24},
      {"gaps shrink from the end until the row fits",
       300,
       false,
       {{0, 0, 100}, {0, 250, 100}},
       {{0, 0, 100}, {0, 200, 100}},
       24},
      {"dragging into a neighbour squeezes the chevron window before it",
       250,
       false,
       {{0, 0, 150, chev, 50}, {0, 100, 150, cbsmNone, 0, true, false, false, true}},
       {{0, 0, 100}, {0, 100, 150}},
       24,
       true},
      {"a window dropped between rows gets a row of its own",
       400,
       false,
       {{0, 0, 100}, {0, 150, 100, cbsmNone, 0, true, false, false, false, true}},
       {{1, 0, 100}, {0, 150, 100}},
       48},
  };
  for (const TArrangeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TCbDockLayoutWindow> w = MakeWindows(c.In, false);
    TCbDockLayoutParams params;
    params.RowSpace = c.RowSpace;
    params.LimitToOneRow = c.OneRow;
    TCbDockLayoutResult result;
    CbArrangeDock(params, w, result);
    // Guards the indexing of c.Out below.
    ASSERT_EQ(w.size(), c.Out.size());
    for (size_t i = 0; i < w.size(); ++i) {
      SCOPED_TRACE(i);
      // Checked for hidden windows too: they keep their arranged row and position, so the visible
      // window after one stays in row 2 although just two rows have thickness.
      EXPECT_EQ(w[i].ArrangedRow, c.Out[i].Row);
      EXPECT_EQ(w[i].ArrangedPos, c.Out[i].Pos);
      if (c.In[i].Visible) {
        EXPECT_EQ(w[i].Length, c.Out[i].Len);
        EXPECT_EQ(w[i].Bounds.Left, c.Out[i].Pos);
        EXPECT_EQ(w[i].Bounds.Width(), c.Out[i].Len);
      } else {
        EXPECT_EQ(w[i].Row, -1) << "a hidden window takes no space in any row";
      }
    }
    EXPECT_EQ(result.Thickness, c.Thickness);
    // One case expects true: the dragged window at 100 lies over a chevron window reaching to 150,
    // which gives way to 100, still above its minimum of 50.
    EXPECT_EQ(result.SplitPossible, c.SplitPossible);
  }
}

// Positions run down along y and rows along x. The second window also asks for 0 and is pushed to
// 110, the first one's length of 100 plus its 10 of handle.
TEST(CbDockArrangement, VerticalDockLaysRowsSideBySide) {
  std::vector<TCbDockLayoutWindow> w = MakeWindows({{0, 0, 100}, {0, 0, 60}, {1, 0, 50}}, true);
  w[0].NCSize = {4, 10}; // the drag handle along the row
  TCbDockLayoutParams params;
  params.Vertical = true;
  params.RowSpace = 300;
  TCbDockLayoutResult result;
  CbArrangeDock(params, w, result);
  EXPECT_EQ(w[0].Bounds, Bounds(0, 0, 24, 110));
  EXPECT_EQ(w[1].Bounds, Bounds(0, 110, 24, 60));
  EXPECT_EQ(w[2].Bounds, Bounds(24, 0, 24, 50));
  EXPECT_EQ(result.Thickness, 48);
  EXPECT_EQ(result.Order, (std::vector<size_t>{0, 1, 2}));
}

// The windows need 300 where there are 250, so the chevron window is cut from 200 to 150 and
// Measure is asked for its size at that length.
TEST(CbDockArrangement, ShortenedWindowsAreMeasuredAgainOnlyWhenTheirLengthChanges) {
  std::vector<TCbDockLayoutWindow> w = MakeWindows({{0, 0, 200, cbsmChevron, 50}, {0, 200, 100}}, false);
  TCbDockLayoutParams params;
  params.RowSpace = 250;
  int calls = 0;
  params.Measure = [&](size_t index, int shrunk) {
    ++calls;
    EXPECT_EQ(index, 0u);
    return TPoint{shrunk, 30}; // shortened, it grows a second line
  };
  TCbDockLayoutResult result;
  CbArrangeDock(params, w, result);
  EXPECT_EQ(w[0].ShrunkSize, 150);
  EXPECT_TRUE(w[0].NeedsArrange);
  EXPECT_EQ(w[0].RowThickness, 30);
  // The measured 30 plus 4; the second window, 20 thick itself, is given the same 34.
  EXPECT_EQ(result.Thickness, 34) << "the thickest window sets the row";
  EXPECT_EQ(w[1].Bounds, Bounds(150, 0, 100, 34));

  // Records the length just measured, which the next pass compares with its own; calls counts over
  // both passes and must stay 1.
  for (TCbDockLayoutWindow& r : w) r.OldShrunkSize = r.ShrunkSize;
  CbArrangeDock(params, w, result);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(w[0].NeedsArrange);
}

TEST(CbDockArrangement, SplitWindowKeepsItsListPlace) {
  // B was dragged over A's position; split off, it stays after A in the row
  // and pushes into it instead of jumping before it.
  std::vector<TCbDockLayoutWindow> w = MakeWindows({{0, 0, 100}, {0, 100, 100}}, false);
  // B now asks for a place before A's 0. In split mode it keeps its list place and is pushed to
  // A's end at 100.
  w[1].DockPos = -20;
  w[1].Moving = true;
  TCbDockLayoutParams params;
  params.RowSpace = 400;
  params.SplitMode = true;
  params.MovingListIndex = 1;
  TCbDockLayoutResult result;
  CbArrangeDock(params, w, result);
  EXPECT_EQ(result.Order, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(w[0].ArrangedPos, 0);
  EXPECT_EQ(w[1].ArrangedPos, 100);

  params.SplitMode = false;
  CbArrangeDock(params, w, result);
  EXPECT_EQ(result.Order, (std::vector<size_t>{1, 0})) << "without a split the dragged window goes first";
}

TEST(CbDockArrangement, EmptyListGivesNoThickness) {
  std::vector<TCbDockLayoutWindow> w;
  TCbDockLayoutResult result;
  CbArrangeDock({}, w, result);
  EXPECT_EQ(result.Thickness, 0);
  // With no rows the highest row is -1, as 0 would name the first one.
  EXPECT_EQ(result.MaxRow, -1);
}

// ---- Dragging --------------------------------------------------------------------

TEST(CbDragArithmetic, OutlineKeepsTheGrabPointInPlace) {
  // The grab point is scaled to the new size: 10 along an extent of 99 is about 5 in a width of
  // 50, and 5 down an extent of 21 is about 5 in a height of 20, so the corner lies at 95, 95.
  EXPECT_EQ(CbDragOutline({100, 100}, {50, 20}, {10, 5}, {99, 21}), Bounds(95, 95, 50, 20));
  // With the size unchanged the offset is kept exactly: 100 - 99 = 1 and 100 - 21 = 79.
  EXPECT_EQ(CbDragOutline({100, 100}, {100, 22}, {99, 21}, {99, 21}), Bounds(1, 79, 100, 22));
  // A one-pixel window has no extent to divide by.
  EXPECT_EQ(CbDragOutline({100, 100}, {1, 1}, {0, 0}, {0, 0}), Bounds(100, 100, 1, 1));
}

TEST(CbDragArithmetic, CaptureZones) {
  // The grab decides which way the outline lies from the pointer. Grabbed at the left with the
  // pointer at -28, a length of 20 ends at -8, short of the dock's edge at 0, while a length of
  // 100 reaches 72 and is caught.
  const TRect top = Rect(0, 100, 400, 130);
  // Tried as a left and as a top dock with the pointer 5 above it: for a top dock that is across
  // the thickness and is caught, for a left dock it is past the end and is not.
  const TRect left = Rect(0, 0, 30, 300);
  struct TCase {
    const char* Name;
    TRect Dock;
    TCbDockPosition Pos;
    TPoint P, Grab, Size;
    bool In;
  } cases[] = {
      {"above a top dock, within 25 pixels", top, dpTop, {200, 80}, {0, 0}, {100, 22}, true},
      {"too far above", top, dpTop, {200, 70}, {0, 0}, {100, 22}, false},
      {"left of it, grabbed at the left", top, dpTop, {-20, 110}, {0, 0}, {100, 22}, true},
      {"right of it, grabbed at the left", top, dpTop, {403, 110}, {0, 0}, {100, 22}, false},
      {"below and right, grabbed at the bottom right", top, dpTop, {420, 150}, {99, 21}, {100, 22}, true},
      {"left of it, grabbed at the right", top, dpTop, {-10, 110}, {99, 21}, {100, 22}, false},
      {"the outline must reach the dock", top, dpTop, {-28, 110}, {0, 0}, {20, 22}, false},
      {"the same pointer with a longer outline", top, dpTop, {-28, 110}, {0, 0}, {100, 22}, true},
      {"a left dock catches only across its thickness", left, dpLeft, {10, -5}, {0, 0}, {22, 100}, false},
      {"a top dock there would", left, dpTop, {10, -5}, {0, 0}, {22, 100}, true},
      {"over a left dock", left, dpLeft, {20, 150}, {0, 0}, {22, 100}, true},
      {"right of a left dock, grabbed at the left", left, dpLeft, {50, 150}, {0, 0}, {22, 100}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CbInCaptureZone(c.Dock, c.Pos, c.P, c.Grab, {99, 21}, c.Size), c.In);
  }
}

TEST(CbDragArithmetic, DropRow) {
  // A row of 24 is cut at 6 and 18: 3 gives a new row before it, 10 joins it, 20 gives a new row
  // after it. If the row or the window is full-size there is no joining and the cut is at 12, so
  // 10 goes before and 13 after.
  struct TCase {
    std::vector<TCbDropRow> Rows;
    int Mid;
    bool WindowFull;
    int Row;
    // At 45, in the last quarter of the last row, the answer is row 2 with NewRow false: that
    // number is past the existing rows, so there is none to insert before. An empty dock gives row
    // 0 in the same way.
    bool NewRow;
  } cases[] = {
      {{{24}, {24}}, 3, false, 0, true},   // first quarter: a new row before
      {{{24}, {24}}, 10, false, 0, false}, // middle half: joins
      {{{24}, {24}}, 20, false, 1, true},  // last quarter of row 0, first of row 1
      {{{24}, {24}}, 35, false, 1, false},
      {{{24}, {24}}, 45, false, 2, false}, // past the last row
      {{{24, true}, {24}}, 10, false, 0, true},  // a full-size row: first half
      {{{24, true}, {24}}, 13, false, 1, true},  // and never joined
      {{{24}, {24}}, 13, true, 1, true},         // a full-size window joins no row
      {{{24}, {0}, {24}}, 27, false, 2, true},   // a row without thickness is passed over
      {{}, 5, false, 0, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Starts as the opposite of the expected value, so a call that leaves it unset fails.
    bool newRow = !cases[i].NewRow;
    EXPECT_EQ(CbDropRowAt(cases[i].Rows, cases[i].Mid, cases[i].WindowFull, newRow), cases[i].Row);
    EXPECT_EQ(newRow, cases[i].NewRow);
  }
}

TEST(CbDragArithmetic, FloatingOutlineStaysOnTheWorkArea) {
  // At least 8 pixels, twice the border of 4, stay inside at the left, right and bottom: the left
  // edge stops at 800 - 8 = 792. At the top the limit is 4 - 22 = -18, which keeps part of the
  // caption in reach.
  const TRect wa = Rect(0, 0, 800, 600);
  struct TCase {
    TRect In, Out;
  } cases[] = {
      {Rect(100, 100, 200, 150), Rect(100, 100, 200, 150)},
      {Rect(-300, 100, -200, 150), Rect(-92, 100, 8, 150)},
      {Rect(900, 100, 1000, 150), Rect(792, 100, 892, 150)},
      {Rect(100, 700, 200, 750), Rect(100, 592, 200, 642)},
      {Rect(100, -300, 200, -250), Rect(100, -18, 200, 32)}, // the caption's lowest 4 pixels stay
      {Rect(100, -10, 200, 40), Rect(100, -10, 200, 40)},
  };
  for (const TCase& c : cases) {
    TRect r = c.In;
    CbKeepOutlineOnWorkArea(r, wa, {4, 4}, 22);
    EXPECT_EQ(r, c.Out);
  }
}

TEST(CbDragArithmetic, FrameMovedOntoTheScreen) {
  const TRect wa = Rect(0, 0, 800, 600);
  // With OnlyIfOff a frame that still overlaps the area stays where it is, and one fully outside
  // is brought in. Without it a partly hidden frame moves too, 700 to 600 for a width of 200. The
  // size is kept in both cases.
  struct TCase {
    TRect In;
    bool OnlyIfOff;
    TRect Out;
  } cases[] = {
      {Rect(700, 500, 900, 700), true, Rect(700, 500, 900, 700)},
      {Rect(900, 100, 1000, 150), true, Rect(700, 100, 800, 150)},
      {Rect(-500, -500, -400, -450), true, Rect(0, 0, 100, 50)},
      {Rect(700, 500, 900, 700), false, Rect(600, 400, 800, 600)},
      {Rect(-50, -50, 1000, 700), false, Rect(0, 0, 1050, 750)}, // too big: left and top win
  };
  for (const TCase& c : cases) EXPECT_EQ(CbMoveRectOnScreen(c.In, wa, c.OnlyIfOff), c.Out);
}

TEST(CbDragArithmetic, SizingRect) {
  // The edge opposite the dragged one stays fixed, also at a limit. Dragging the left edge by 180
  // would leave a width of 20, so it stops at 300 - 50 = 250; by -100 with a maximum of 250 it
  // stops at 50.
  const TRect orig = Rect(100, 100, 300, 200);
  struct TCase {
    TCbSizingEdge Edge;
    TPoint Delta;
    int MaxW;
    TRect Out;
  } cases[] = {
      {seRight, {30, 5}, 0, Rect(100, 100, 330, 200)},
      {seLeft, {30, 0}, 0, Rect(130, 100, 300, 200)},
      {seLeft, {180, 0}, 0, Rect(250, 100, 300, 200)},        // stops at the minimum
      {seBottomRight, {-190, -90}, 0, Rect(100, 100, 150, 140)},
      {seTop, {0, -20}, 0, Rect(100, 80, 300, 200)},
      {seTopLeft, {-100, 0}, 250, Rect(50, 100, 300, 200)},   // stops at the maximum
      {seRight, {1000, 0}, 0, Rect(100, 100, 1300, 200)},     // no maximum
  };
  for (const TCase& c : cases) EXPECT_EQ(CbSizingRect(orig, c.Edge, c.Delta, 50, 40, c.MaxW, 0), c.Out);
}

// ---- Frames ------------------------------------------------------------------------

TEST(CbFrameGeometry, FloatingFrameHitTest) {
  TCbFloatingFrameGeometry g;
  g.Size = {120, 60};
  g.Border = {4, 4};
  g.CaptionHeight = 18;
  // The caption lies inside the border, from 4 to 120 - 4 = 116, and is 17 high, one less than
  // CaptionHeight.
  EXPECT_EQ(CbFrameCaptionRect(g, true, false), Rect(4, 4, 116, 21));
  EXPECT_EQ(CbFrameCloseButtonRect(g, true), Rect(99, 4, 116, 21));
  // Measured from the caption's own corner and without the close button: 112 less the button's 17
  // leaves 95.
  EXPECT_EQ(CbFrameCaptionRect(g, false, true), Rect(0, 0, 95, 17));
  // With a border of 4 the right band would begin at 116 and the bottom one at 56; both take one
  // pixel more, so 115 and 55 still size. With four edges a corner point goes to a single edge,
  // the top at 2, 2.
  struct TCase {
    const char* Name;
    bool Caption, Close, Resizable, Eight;
    TPoint P;
    int Code;
  } cases[] = {
      {"caption", true, true, true, true, {50, 10}, HT_CB_CAPTION},
      {"close button", true, true, true, true, {105, 10}, HT_CB_CLOSE},
      {"no close button", true, false, true, true, {105, 10}, HT_CB_CAPTION},
      {"no caption: the top band sizes", false, true, true, true, {50, 2}, HTTOP},
      {"no caption: below the band nothing", false, true, true, true, {50, 10}, HTNOWHERE},
      {"left band near the top", true, true, true, true, {2, 10}, HTTOPLEFT},
      {"left band", true, true, true, true, {2, 30}, HTLEFT},
      {"left band near the bottom", true, true, true, true, {2, 45}, HTBOTTOMLEFT},
      {"right band is a pixel wider", true, true, true, true, {115, 30}, HTRIGHT},
      {"bottom band", true, true, true, true, {50, 55}, HTBOTTOM},
      {"bottom right corner", true, true, true, true, {115, 56}, HTBOTTOMRIGHT},
      {"four edges: top wins over left", true, true, true, false, {2, 2}, HTTOP},
      {"four edges: left", true, true, true, false, {2, 30}, HTLEFT},
      {"four edges: bottom", true, true, true, false, {50, 55}, HTBOTTOM},
      {"four edges: right", true, true, true, false, {115, 30}, HTRIGHT},
      {"not resizable: no sizing zones", true, true, false, true, {2, 30}, HTNOWHERE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    g.ShowCaption = c.Caption;
    g.CloseButton = c.Close;
    g.Resizable = c.Resizable;
    g.EightCorner = c.Eight;
    EXPECT_EQ(CbFloatingFrameHitTest(g, c.P), c.Code);
  }
}

TEST(CbFrameGeometry, DockedHandleAndCloseButton) {
  // A close button makes the handle 14 wide in each style, even with no grip. A Grip of -1 means
  // there is none to draw, so it must not be used as an offset.
  struct TCase {
    bool Close;
    TCbDragHandleStyle Style;
    int Width, Grip;
  } cases[] = {
      {false, dhDouble, 9, 4}, {false, dhNone, 0, -1}, {false, dhSingle, 6, 3},
      {true, dhDouble, 14, 5}, {true, dhNone, 14, -1}, {true, dhSingle, 14, 7},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DragHandleWidth(c.Close, c.Style), c.Width);
    EXPECT_EQ(DragHandleGripOffset(c.Close, c.Style), c.Grip);
  }
  // The button is 11 by 11 in both directions; the first argument moves it from the top of the
  // handle to its right end.
  EXPECT_EQ(CbDockedCloseButtonRect(false, 14, 200), Rect(3, 2, 14, 13));
  EXPECT_EQ(CbDockedCloseButtonRect(true, 14, 100), Rect(91, 3, 102, 14));
}

} // namespace
