/*
 * Checks a list of 32-bit integers that stays sorted and free of duplicates. Find hands back the
 * position of a value, or the place where it would have to go. The tests build lists from unsorted
 * input and compare their contents in index order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/text/SortedIntList.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::vector<int32_t> ListItems(const TSortedIntList& list) {
  std::vector<int32_t> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

TSortedIntList ListOf(std::initializer_list<int32_t> values) {
  TSortedIntList list;
  for (int32_t v : values) list.Add(v);
  return list;
}

TEST(SortedIntList, FindGivesFirstPositionNotBelow) {
  const TSortedIntList list = ListOf({9, 1, 5, -3});
  const struct {
    int32_t Value;
    bool Found;
    int Index;
  } cases[] = {{-10, false, 0}, {-3, true, 0}, {0, false, 1}, {1, true, 1}, {5, true, 2},
               {7, false, 3},   {9, true, 3},  {10, false, 4}};
  for (const auto& c : cases) {
    int index = -1;
    EXPECT_EQ(list.Find(c.Value, index), c.Found) << c.Value;
    EXPECT_EQ(index, c.Index) << c.Value;
  }
  // Starting from -1 shows that Find sets the index even when an empty list gives it nothing to
  // find.
  int index = -1;
  EXPECT_FALSE(TSortedIntList().Find(0, index));
  EXPECT_EQ(index, 0);
}

TEST(SortedIntList, AddKeepsOrderWithoutDuplicates) {
  TSortedIntList list = ListOf({1, 5, 9});
  list.Add(5);
  EXPECT_EQ(ListItems(list), (std::vector<int32_t>{1, 5, 9}));
  list.Add(7);
  list.Add(INT32_MIN);
  list.Add(INT32_MAX);
  EXPECT_EQ(ListItems(list), (std::vector<int32_t>{INT32_MIN, 1, 5, 7, 9, INT32_MAX}));
}

TEST(SortedIntList, ManyValuesStaySortedAndUnique) {
  TSortedIntList list;
  for (int i = 0; i < 1000; ++i) list.Add((i * 7919) % 503); // every value 0..502, most of them twice
  // The values repeat after 503 steps, so the last 497 additions are duplicates and must not raise
  // the count.
  ASSERT_EQ(list.Count(), 503);
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i], i);
}

TEST(SortedIntList, RemoveAndDelete) {
  TSortedIntList list = ListOf({1, 5, 9});
  EXPECT_TRUE(list.Remove(5));
  EXPECT_FALSE(list.Remove(5));
  list.Delete(0);
  EXPECT_EQ(ListItems(list), (std::vector<int32_t>{9}));
  // One item is left, at index 0, so 1 is the first position out of range.
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
}

} // namespace
