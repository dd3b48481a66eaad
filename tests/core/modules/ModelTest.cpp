// Model types: the page row counter and the drag object's ownership.
#include <gtest/gtest.h>

#include "core/modules/Model.h"
#include "platform/rtl/StringList.h"

namespace {

TEST(LineCounterTest, RowsOfPositions) {
  TLineCounter counter;
  EXPECT_EQ(0, counter.LineOfPos(0));
  EXPECT_EQ(0, counter.LineStart(1));
  // Each call gives the page's lines so far: head, then the page after row 1.
  std::vector<std::string> page = {"<html>", "<table>"}; // 6 + 2 + 7 + 2 = 17
  counter.AddLines(page);
  page.push_back("<tr>verse one</tr>"); // + 20 = 37
  counter.AddLines(page);
  TStringList list;
  for (const std::string& line : page) list.Add(line);
  list.Add("<tr>2</tr>"); // + 12 = 49
  counter.AddLines(list);
  // Three calls give three entries, each the page's total length so far with 2 added per line for
  // its line end.
  ASSERT_EQ(3, counter.Count());
  EXPECT_EQ(17, counter.Entry(0));
  EXPECT_EQ(37, counter.Entry(1));
  EXPECT_EQ(49, counter.Entry(2));
  const struct {
    int pos, row;
  } cases[] = {{0, 0}, {16, 0}, {17, 1}, {36, 1}, {37, 2}, {48, 2}, {49, 3}, {1000, 3}, {-5, 0}};
  // The row is the number of entries not above the position: 36 is past 17 only and gives 1, while
  // 37 reaches the second entry and gives 2.
  for (const auto& c : cases) EXPECT_EQ(c.row, counter.LineOfPos(c.pos)) << c.pos;
  EXPECT_EQ(0, counter.LineStart(0));
  // A row starts one past the entry before it, 17 + 1. Row 0 and rows beyond the last entry give
  // 0.
  EXPECT_EQ(18, counter.LineStart(1));
  EXPECT_EQ(50, counter.LineStart(3));
  EXPECT_EQ(0, counter.LineStart(4));
  counter.Clear();
  EXPECT_EQ(0, counter.Count());
}

TEST(DraggedVersesTest, FinishingFreesItemsAndItself) {
  static int alive = 0;
  struct TCountedInfo : TDisplayInfo {
    TCountedInfo() { ++alive; }
    ~TCountedInfo() override { --alive; }
  };
  // Must come from new, since no delete follows, and the pointer is not used again after Finished.
  auto* drag = new TDraggedVerses;
  drag->Items.push_back(new TCountedInfo);
  drag->Items.push_back(new TCountedInfo);
  ASSERT_EQ(2, alive);
  drag->Finished(nullptr, 0, 0, false);
  EXPECT_EQ(0, alive);

  TVLEntry row;
  EXPECT_EQ(nullptr, row.Volume);
  EXPECT_EQ(0, row.First);
  EXPECT_EQ(0, row.Last);
}

} // namespace
