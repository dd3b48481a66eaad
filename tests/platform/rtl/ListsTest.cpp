/*
 * Exercises a pointer list, an object list and a bit set through their public calls, comparing the
 * whole content after each group of steps instead of single slots. The list tests build on their
 * own earlier steps, so an expected value holds only for the state left by the lines above it.
 * Errors are checked by message text. Ownership is checked through objects that write their id to
 * a log on destruction, which shows both what was freed and in which order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Lists.h"

namespace {

// Catches only E, so an exception of an unrelated type escapes and fails the test. When nothing is
// raised the fallback text comes back, which shows up as a mismatch against the expected message.
template <class E, class F>
std::string ListMessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// Records its destruction by id, to see what an owning list frees and when.
struct TTracked : TObject {
  TTracked(int id, std::vector<int>& log) : FId(id), FLog(log) {}
  ~TTracked() override { FLog.push_back(FId); }
  int FId;
  std::vector<int>& FLog;
};

// The numbers only stand in for addresses and are not dereferenced, so P(0) or a null pointer
// reads back as 0 in Values.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

std::vector<intptr_t> Values(const TList& list) {
  std::vector<intptr_t> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(reinterpret_cast<intptr_t>(list.Items(i)));
  return v;
}

TEST(List, AddInsertDeleteRemoveAndSearch) {
  TList list;
  EXPECT_EQ(list.Add(P(10)), 0);
  EXPECT_EQ(list.Add(P(30)), 1);
  list.Insert(1, P(20));
  list.Insert(3, P(40)); // the end is a valid insertion point
  EXPECT_EQ(Values(list), (std::vector<intptr_t>{10, 20, 30, 40}));
  EXPECT_EQ(list.IndexOf(P(30)), 2);
  EXPECT_EQ(list.IndexOf(P(99)), -1);
  EXPECT_EQ(list.Remove(P(20)), 1);
  EXPECT_EQ(list.Remove(P(20)), -1);
  // The list is 10, 30, 40 here; deleting the first leaves 30, 40 and the exchange turns that into
  // 40, 30.
  list.Delete(0);
  list.Exchange(0, 1);
  EXPECT_EQ(Values(list), (std::vector<intptr_t>{40, 30}));
  list.Add(nullptr);
  list.Move(2, 0);
  EXPECT_EQ(Values(list), (std::vector<intptr_t>{0, 40, 30}));
  // Drops the null entry and keeps the order of the others.
  list.Pack();
  EXPECT_EQ(Values(list), (std::vector<intptr_t>{40, 30}));
  list.SetCount(4);
  EXPECT_EQ(Values(list), (std::vector<intptr_t>{40, 30, 0, 0}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(List, IndexErrorsNameTheIndex) {
  TList list;
  list.Add(P(1));
  EXPECT_EQ(ListMessageOf<EListError>([&] { list.Items(1); }), "List index out of bounds (1)");
  EXPECT_EQ(ListMessageOf<EListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(ListMessageOf<EListError>([&] { list.Insert(2, nullptr); }), "List index out of bounds (2)");
  EXPECT_EQ(ListMessageOf<EListError>([&] { list.Put(3, nullptr); }), "List index out of bounds (3)");
  // Index 0 is valid in this list of one item, so the message has to name the second argument.
  EXPECT_EQ(ListMessageOf<EListError>([&] { list.Exchange(0, 1); }), "List index out of bounds (1)");
  // A capacity below the current count of 1 would cut off an item and is refused.
  EXPECT_EQ(ListMessageOf<EListError>([&] { list.SetCapacity(0); }), "List capacity out of bounds (0)");
  EXPECT_EQ(ListMessageOf<EListError>([&] { list.SetCount(-1); }), "List count out of bounds (-1)");
  TList empty;
  EXPECT_THROW(empty.First(), EListError);
  EXPECT_THROW(empty.Last(), EListError);
}

TEST(List, SortWithCompareFunctionIsStable) {
  struct Rec {
    int key;
    int seq;
  } recs[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}};
  TList list;
  for (auto& r : recs) list.Add(&r);
  // Subtracting is fine for keys this small. Key 1 has seq 1 and 4, key 2 has 3, key 3 has 0 and
  // 2, and within a key the order of adding must survive.
  list.Sort([](void* a, void* b) { return static_cast<Rec*>(a)->key - static_cast<Rec*>(b)->key; });
  std::vector<int> seqs;
  for (int i = 0; i < list.Count(); ++i) seqs.push_back(static_cast<Rec*>(list[i])->seq);
  EXPECT_EQ(seqs, (std::vector<int>{1, 4, 3, 0, 2}));
}

TEST(ObjectList, OwningListFreesOnDeleteRemovePutClearAndDestruction) {
  // Declared outside the block, so the log is still there when the list's destructor frees objects
  // that write to it.
  std::vector<int> freed;
  {
    TObjectList list;
    for (int id = 1; id <= 6; ++id) list.Add(new TTracked(id, freed));
    list.Delete(0);
    EXPECT_EQ(freed, (std::vector<int>{1}));
    list.Remove(list[0]); // object 2
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));
    list.Put(0, new TTracked(7, freed)); // replaces object 3
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
    list.Put(0, list[0]); // the same object again: nothing freed
    EXPECT_EQ(freed.size(), 3u);
    // The list holds 7, 4, 5, 6 here. Extract hands ownership back to the caller, hence the delete
    // below.
    TObject* extracted = list.Extract(list[1]); // object 4 leaves unharmed
    EXPECT_EQ(freed.size(), 3u);
    delete extracted;
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 4}));
    list.SetCount(2); // cuts object 6
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 4, 6}));
    // With 7, 5, 8 left, freeing from the end logs 8, 5, 7.
    list.Add(new TTracked(8, freed));
  }
  // Destruction frees the rest, from the end.
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 4, 6, 8, 5, 7}));
}

TEST(ObjectList, NonOwningListLeavesObjectsAlone) {
  std::vector<int> freed;
  // These live on the stack, so a list that freed them would delete memory that was not allocated
  // with new. They die after the check below, and their log, declared earlier, outlives them.
  TTracked a(1, freed), b(2, freed);
  {
    TObjectList list(false);
    list.Add(&a);
    list.Add(&b);
    list.Delete(0);
    list.Clear();
    // Leaves one object in the list, so its destructor is tested too and not just Delete and
    // Clear.
    list.Add(&a);
  }
  EXPECT_TRUE(freed.empty());
  EXPECT_STREQ(TObjectList().ClassName(), "TObjectList");
}

TEST(Bits, SizeReadWriteAndOpenBit) {
  TBits bits;
  EXPECT_EQ(bits.OpenBit(), 0);
  bits.SetBits(0, true);
  bits.SetBits(1, true);
  EXPECT_EQ(bits.Size(), 2);
  EXPECT_EQ(bits.OpenBit(), 2); // all set: the size
  bits.SetBits(40, false); // writing past the end grows, new bits clear
  EXPECT_EQ(bits.Size(), 41);
  EXPECT_EQ(bits.OpenBit(), 2);
  for (int i = 0; i < 41; ++i) bits.SetBits(i, true);
  EXPECT_EQ(bits.OpenBit(), 41);
  bits.SetBits(33, false);
  EXPECT_EQ(bits.OpenBit(), 33);
  EXPECT_FALSE(bits[33]);
  EXPECT_TRUE(bits[34]);
  // Shrinking and growing again brings clear bits back.
  bits.SetSize(3);
  // Bits 3 to 40 were set before the cut to 3, apart from 33, so old contents would show here if
  // growing did not clear them.
  bits.SetSize(64);
  EXPECT_TRUE(bits[2]);
  EXPECT_FALSE(bits[3]);
  EXPECT_FALSE(bits[40]);
  EXPECT_EQ(bits.OpenBit(), 3);
}

TEST(Bits, OutOfRangeIndexesRaise) {
  TBits bits;
  bits.SetSize(8);
  const std::string msg = "Bits index out of range";
  EXPECT_EQ(ListMessageOf<EBitsError>([&] { bits.Bits(8); }), msg);
  EXPECT_EQ(ListMessageOf<EBitsError>([&] { bits.Bits(-1); }), msg);
  EXPECT_EQ(ListMessageOf<EBitsError>([&] { bits.SetBits(-1, true); }), msg);
  EXPECT_EQ(ListMessageOf<EBitsError>([&] { bits.SetSize(-5); }), msg);
  // The refused calls, a negative write among them, have not changed the size.
  EXPECT_EQ(bits.Size(), 8);
}

} // namespace
