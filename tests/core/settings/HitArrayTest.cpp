// THitArray keeps its first values inside the entry and the rest on the
// heap, in room it shares with the heap pointer: every way a value list is
// built, copied, moved and refilled must keep the values, in either form.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/settings/Types.h"

namespace {

std::vector<int32_t> Values(const THitArray& a) { return std::vector<int32_t>(a.begin(), a.end()); }

std::vector<int32_t> Count(int n) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(i * 7 + 1);
  return v;
}

} // namespace

TEST(HitArray, KeepsItsValuesInlineAndOnTheHeap) {
  // Sizes either side of the inline room, and past a second growth.
  for (const int n : {0, 1, 4, 5, 8, 9, 100}) {
    SCOPED_TRACE(n);
    const std::vector<int32_t> want = Count(n);
    THitArray pushed;
    for (const int32_t v : want) pushed.push_back(v);
    EXPECT_EQ(want, Values(pushed));
    EXPECT_EQ(static_cast<size_t>(n), pushed.size());

    const THitArray copied(pushed);
    EXPECT_EQ(want, Values(copied));
    THitArray assigned{99, 98, 97, 96, 95, 94};
    assigned = copied;
    EXPECT_EQ(want, Values(assigned));
    EXPECT_TRUE(assigned == pushed);

    THitArray moved(std::move(pushed));
    EXPECT_EQ(want, Values(moved));
    EXPECT_TRUE(pushed.empty());
    pushed.push_back(3); // a moved-from list is usable again
    EXPECT_EQ(std::vector<int32_t>{3}, Values(pushed));

    THitArray target{1, 2, 3, 4, 5, 6, 7};
    target = std::move(moved);
    EXPECT_EQ(want, Values(target));

    // A search again clears and refills with the room kept.
    target.clear();
    EXPECT_TRUE(target.empty());
    for (const int32_t v : Count(3)) target.push_back(v);
    EXPECT_EQ(Count(3), Values(target));
    target.assign(want.begin(), want.end());
    EXPECT_EQ(want, Values(target));
  }
}
