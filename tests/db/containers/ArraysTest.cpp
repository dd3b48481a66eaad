/*
 * Checks the growable arrays used by the database code: plain and sorted integers, blob parts,
 * blob headers and owned buffers. Much of it pins down how count, capacity and the two growth
 * deltas move together, because capacity depends on the calls made before and not just on the
 * current count. The classes differ in what they do when emptied: the integer array keeps its
 * deltas, while the header and buffer arrays go back to a starting step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "db/containers/BlobArrays.h"
#include "db/containers/BuffersArray.h"
#include "db/containers/IntArrays.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The state expected after SetCount(Count). Rows run on one array, so each starts from the
// capacity and deltas the row before it left behind; reordering them changes the expected numbers.
struct Step {
  int32_t Count;
  int32_t Capacity;
  int32_t GrowDelta;
  int32_t ShrinkDelta;
};

TEST(TdbIntArray, CapacityFollowsTheDoublingRule) {
  // The arguments are the starting count, the growth step and its upper limit. Growth first
  // doubles the step up to the limit, then adds it to the capacity, or takes the count if that is
  // larger: from 34000, a step of 10000 gives 44000, so a count of 50000 wins.
  TdbIntArray a(0, 1000, 10000);
  const Step steps[] = {
      {1, 2000, 2000, 1000},        // first growth doubles the step
      {2001, 6000, 4000, 1000},     // step 4000
      {6001, 14000, 8000, 1000},    // step 8000
      {14001, 24000, 10000, 1000},  // capped at MaxDelta
      {24001, 34000, 10000, 1000},
      {50000, 50000, 10000, 1000},  // a jump past the step takes the count
      {49500, 50000, 10000, 1000},  // slack 500 within the shrink delta: kept
      {48000, 48000, 10000, 2000},  // slack 2000 above 1000: shrink, tolerance doubles
      {46500, 48000, 10000, 2000},  // slack 1500 within 2000
      {0, 0, 10000, 2000},          // released; this class keeps its deltas
      {1, 10000, 10000, 2000},
  };
  for (const Step& s : steps) {
    a.SetCount(s.Count);
    EXPECT_EQ(a.Count(), s.Count);
    EXPECT_EQ(a.Capacity(), s.Capacity) << "count " << s.Count;
    EXPECT_EQ(a.Growth().GrowDelta, s.GrowDelta) << "count " << s.Count;
    EXPECT_EQ(a.Growth().ShrinkDelta, s.ShrinkDelta) << "count " << s.Count;
  }
}

TEST(TdbIntArray, NewSlotsAreZeroAndDeleteKeepsStorage) {
  TdbIntArray a(3, 1, 100);
  EXPECT_EQ(a.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], 0);
  for (int i = 0; i < 3; ++i) a[i] = i + 1;
  a.Insert(0, 10);     // 10 1 2 3
  a.Insert(99, 20);    // beyond the end appends: 10 1 2 3 20
  a.Insert(2, 30);     // 10 1 30 2 3 20
  const int32_t capacity = a.Capacity();
  a.Delete(1);         // 10 30 2 3 20
  a.Delete(4);         // 10 30 2 3
  EXPECT_EQ(a.Capacity(), capacity);
  std::vector<int32_t> got(4);
  a.CopyTo(got.data(), 0, 4);
  EXPECT_EQ(got, (std::vector<int32_t>{10, 30, 2, 3}));
  // Four items remain, so index 4 is the first one out of range.
  EXPECT_THROW(a.Delete(4), EListError);
  EXPECT_THROW(a.SetCount(-1), EListError);
}

TEST(TdbIntArray, MoveItem) {
  struct {
    int32_t From, To;
    std::vector<int32_t> Expected;
  } cases[] = {
      {2, 2, {0, 1, 2, 3, 4, 5}},
      {2, 3, {0, 1, 3, 2, 4, 5}}, // neighbours swap
      {3, 2, {0, 1, 3, 2, 4, 5}},
      {2, 5, {0, 1, 3, 4, 2, 5}}, // stored before the item that was at To
      {4, 1, {0, 4, 1, 2, 3, 5}},
      {0, 6, {1, 2, 3, 4, 5, 0}}, // To at the end moves to the last place
      {5, 0, {5, 0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    TdbIntArray a(0, 1, 100);
    for (int i = 0; i < 6; ++i) a.Add(i);
    // The item goes in front of the one that was at To: moving 2 to 5 places it between 4 and 5.
    // Neighbours are the exception, since going from 2 to 3 by that rule would change nothing;
    // they swap instead.
    a.MoveItem(c.From, c.To);
    std::vector<int32_t> got(a.Items(), a.Items() + a.Count());
    EXPECT_EQ(got, c.Expected) << c.From << " -> " << c.To;
  }
}

TEST(TdbSortedIntArray, SearchIndexOfAndValueOf) {
  TdbSortedIntArray s;
  EXPECT_EQ(s.Search(5), 0);
  s.Add(20, 2);
  s.Add(30, 3);
  s.Add(10, 1);
  struct {
    int32_t Key, Search, IndexOf, ValueOf;
  } cases[] = {
      {5, 0, -1, -1}, {10, 0, 0, 1}, {15, 1, -1, -1}, {20, 1, 1, 2},
      {25, 2, -1, -1}, {30, 2, 2, 3}, {35, 3, -1, -1},
  };
  for (const auto& c : cases) {
    // Search gives the position where the key is or would be inserted, so 25 yields 2 and 35
    // yields the count, 3. It does not tell whether the key exists; IndexOf does, with -1 for a
    // missing one.
    EXPECT_EQ(s.Search(c.Key), c.Search) << c.Key;
    EXPECT_EQ(s.IndexOf(c.Key), c.IndexOf) << c.Key;
    EXPECT_EQ(s.ValueOf(c.Key), c.ValueOf) << c.Key;
  }
  // Keys added in any order come out ascending.
  TdbSortedIntArray big;
  for (int32_t k : {50, 3, 99, 7, 42, 0, 64, 21, 8, 77}) big.Add(k, k * 10);
  for (int32_t i = 1; i < big.Count(); ++i) EXPECT_LT(big.Key(i - 1), big.Key(i));
  EXPECT_EQ(big.ValueOf(42), 420);
}

TEST(TdbSortedIntArray, DeleteRules) {
  TdbSortedIntArray s;
  try {
    s.Delete(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TdbSortedIntArray.Delete - no elements in array!");
  }
  s.Add(3, 0);
  s.Delete(7); // the only item goes whatever its key
  EXPECT_EQ(s.Count(), 0);
  s.Add(3, 0);
  s.Add(5, 1);
  try {
    // With two items left the key must match, unlike the single-item case above.
    s.Delete(4);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TdbSortedIntArray.Delete - element not found, key = 4, itemCount = 2!");
  }
  s.Delete(3);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Key(0), 5);
}

TEST(TdbBLOBPartsArray, GrowsOneSlotAtATimeAndShrinksOnDelete) {
  TdbBLOBPartsArray p;
  const TdbBLOBPart parts[] = {{10, 2}, {20, 1}, {30, 4}};
  p.AddParts(parts, 0);
  EXPECT_EQ(p.Count(), 0);
  p.AddParts(parts, 3);
  EXPECT_EQ(p.Count(), 3);
  EXPECT_EQ(p.Capacity(), 3);
  p.Delete(0);
  EXPECT_EQ(p.Count(), 2);
  EXPECT_EQ(p[0].FirstBlock, 20);
  EXPECT_EQ(p[1].BlockCount, 4);
  p.Delete(1);
  p.Delete(0);
  EXPECT_EQ(p.Count(), 0);
  // Emptying the array leaves the step at 1, so capacity goes on following the count exactly.
  EXPECT_EQ(p.Growth().GrowDelta, 1);
}

TEST(TdbBLOBHeadersArray, GrowthPreparesNewSlotsOnlyOnce) {
  TdbBLOBHeadersArray h;
  h.SetCount(1500);
  EXPECT_EQ(h.Capacity(), 2000);
  const int32_t last = 1499;
  const TdbBLOBPart part{5, 1};
  h[last].Header.PartCount = 1;
  h[last].Header.StoredLength = 99;
  h[last].Header.UnpackedLength = 120;
  h[last].Parts.AddParts(&part, 1);
  h.SetCount(last);  // slack 501 within the shrink delta: the slot stays
  EXPECT_EQ(h.Capacity(), 2000);
  // Lowering the count does not clear the slot, so its old header and parts reappear here. Code
  // that reuses a slot and needs it blank has to call ClearItem.
  h.SetCount(1500);  // growth within the capacity leaves it alone
  EXPECT_EQ(h[last].Header.StoredLength, 99);
  EXPECT_EQ(h[last].Parts.Count(), 1);
  h.SetCount(2001);  // real growth prepares the slots past the count
  // 2001 exceeds the capacity of 2000, so the step doubles from 2000 to 4000 and is added to it.
  EXPECT_EQ(h.Capacity(), 6000);
  EXPECT_EQ(h[last].Header.StoredLength, 99);
  EXPECT_EQ(h[2000].Parts.Count(), 0);
  h.ClearItem(last);
  EXPECT_EQ(h[last].Header.PartCount, 0);
  EXPECT_EQ(h[last].Header.StoredLength, 0);
  EXPECT_EQ(h[last].Header.UnpackedLength, 0);
  EXPECT_EQ(h[last].Parts.Count(), 0);
  h.SetCount(0);
  EXPECT_EQ(h.Capacity(), 0);
  // Unlike TdbIntArray, releasing everything also restores both deltas to 1000.
  EXPECT_EQ(h.Growth().GrowDelta, 1000);
  EXPECT_EQ(h.Growth().ShrinkDelta, 1000);
}

TEST(TdbBuffersArray, OwnsCopiedAndHandedBlocksAndResets) {
  TdbBuffersArray b;
  const char text[] = "abcdef";
  b.Add(text, 6);
  b.Add(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b.TotalSize(), 9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Buffer(0)), 6), "abcdef");
  // A different address shows the bytes were copied, so the caller's array may change or go away
  // afterwards.
  EXPECT_NE(static_cast<const void*>(b.Buffer(0)), static_cast<const void*>(text));
  EXPECT_EQ(b.Size(1), 3);
  EXPECT_EQ(b.Capacity(), 2000);

  b.SetCount(0); // frees both blocks, also the handed-over one
  EXPECT_EQ(b.TotalSize(), 0);
  EXPECT_EQ(b.Capacity(), 0);
  b.SetCount(1);
  EXPECT_EQ(b.Capacity(), 20); // the step restarts at 10 and doubles
  EXPECT_EQ(b.Buffer(0), nullptr);
  EXPECT_EQ(b.Size(0), 0);
}

} // namespace
