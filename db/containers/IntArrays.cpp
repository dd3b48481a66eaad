// Integer lists of the engine under the shared growth rule.
#include "db/containers/IntArrays.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "platform/rtl/Exceptions.h"

TdbIntArray::TdbIntArray(int32_t initialCount, int32_t delta, int32_t maxDelta) : FGrowth(delta, delta, maxDelta) {
  if (initialCount > 0) SetCount(initialCount);
}

void TdbIntArray::SetCount(int32_t n) {
  CheckCount("TdbIntArray.SetCount", n);
  if (n == 0) {
    std::vector<int32_t>().swap(FItems);
    // Unlike Reset, Release keeps the grown steps, so a list that is emptied and filled again
    // needs fewer resizes than one that starts over.
    FGrowth.Release();
  } else {
    const int32_t capacity = FGrowth.Plan(n, FCount);
    if (capacity >= 0) {
      FItems.resize(static_cast<size_t>(capacity));
      FItems.shrink_to_fit();
    }
  }
  FCount = n;
}

void TdbIntArray::Add(int32_t value) {
  SetCount(FCount + 1);
  FItems[static_cast<size_t>(FCount - 1)] = value;
}

void TdbIntArray::Insert(int32_t index, int32_t value) {
  // CheckIndex is called just for its exception: a negative index fails its test whatever the
  // count is.
  if (index < 0) CheckIndex("TdbIntArray.Insert", index, FCount);
  if (index >= FCount) return Add(value);
  SetCount(FCount + 1);
  // FCount already counts the new item here, so FCount - 1 is the old end. The ranges overlap with
  // the target above the source, hence the copy from the back.
  std::move_backward(FItems.begin() + index, FItems.begin() + FCount - 1, FItems.begin() + FCount);
  FItems[static_cast<size_t>(index)] = value;
}

void TdbIntArray::Delete(int32_t index) {
  CheckIndex("TdbIntArray.Delete", index, FCount);
  std::move(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
  // The count is lowered without SetCount, so Plan is not asked and the capacity stays.
  --FCount;
}

void TdbIntArray::MoveItem(int32_t from, int32_t to) {
  CheckIndex("TdbIntArray.MoveItem", from, FCount);
  // To equal to FCount is let through and means the end of the list; a value beyond it or below 0
  // raises.
  if (to < 0 || to > FCount) CheckIndex("TdbIntArray.MoveItem", to, FCount);
  if (from == to) return;
  auto at = [this](int32_t i) { return FItems.begin() + i; };
  // Neighbours trade places in both directions, so moving 1 to 2 does change the order, although
  // the rule for longer moves would leave the item where it was.
  if (to == from + 1 || to == from - 1) {
    if (to == FCount) return; // the item is already last
    std::swap(FItems[static_cast<size_t>(from)], FItems[static_cast<size_t>(to)]);
  } else if (to < from) {
    // Moving 3 to 1 in a b c d turns the range b c d into d b c and gives a d b c.
    std::rotate(at(to), at(from), at(from + 1));
  } else {
    // Moving 0 to 3 in a b c d turns a b c into b c a and gives b c a d: the item stands before d,
    // at index 2.
    std::rotate(at(from), at(from + 1), at(to));
  }
}

void TdbIntArray::CopyTo(int32_t* dest, int32_t start, int32_t n) const {
  if (FCount == 0 || n <= 0) return;
  // The sum is taken in 64 bits, since start + n could overflow 32 bits and slip through the test.
  if (start < 0 || int64_t(start) + n > FCount)
    throw EListError("TdbIntArray.CopyTo - range out of bounds (" + std::to_string(start) + ", " + std::to_string(n) +
                     ")");
  std::copy_n(FItems.begin() + start, n, dest);
}

TdbSortedIntArray::TdbSortedIntArray(int32_t initialCount) {
  if (initialCount > 0) SetCount(initialCount);
}

void TdbSortedIntArray::SetCount(int32_t n) {
  CheckCount("TdbSortedIntArray.SetCount", n);
  if (n == 0) {
    std::vector<int32_t>().swap(FKeys);
    std::vector<int32_t>().swap(FValues);
    FGrowth.Release();
  } else {
    const int32_t capacity = FGrowth.Plan(n, FCount);
    if (capacity >= 0) {
      FKeys.resize(static_cast<size_t>(capacity));
      FValues.resize(static_cast<size_t>(capacity));
      FKeys.shrink_to_fit();
      FValues.shrink_to_fit();
    }
  }
  FCount = n;
}

int32_t TdbSortedIntArray::Search(int32_t key) const {
  // The keys are distinct, so the first position not below Key is the one
  // holding Key when it is present.
  return static_cast<int32_t>(std::lower_bound(FKeys.begin(), FKeys.begin() + FCount, key) - FKeys.begin());
}

int32_t TdbSortedIntArray::IndexOf(int32_t key) const {
  const int32_t at = Search(key);
  return at < FCount && FKeys[static_cast<size_t>(at)] == key ? at : -1;
}

int32_t TdbSortedIntArray::ValueOf(int32_t key) const {
  const int32_t at = IndexOf(key);
  // A stored value of -1 cannot be told from an absent key here; IndexOf tells them apart.
  return at < 0 ? -1 : FValues[static_cast<size_t>(at)];
}

// The order of the keys is not checked here: the caller must pass a position that keeps them
// ascending, such as the one Search gives, or later searches miss keys.
void TdbSortedIntArray::InsertAt(int32_t index, int32_t key, int32_t value) {
  if (index < 0) CheckIndex("TdbSortedIntArray.InsertAt", index, FCount);
  index = std::min(index, FCount);
  SetCount(FCount + 1);
  std::move_backward(FKeys.begin() + index, FKeys.begin() + FCount - 1, FKeys.begin() + FCount);
  std::move_backward(FValues.begin() + index, FValues.begin() + FCount - 1, FValues.begin() + FCount);
  FKeys[static_cast<size_t>(index)] = key;
  FValues[static_cast<size_t>(index)] = value;
}

void TdbSortedIntArray::Add(int32_t key, int32_t value) {
  if (FCount == 0) return InsertAt(0, key, value);
  if (FCount == 1) return InsertAt(key >= FKeys[0] ? 1 : 0, key, value);
  InsertAt(Search(key), key, value);
}

void TdbSortedIntArray::DeleteAt(int32_t index) {
  CheckIndex("TdbSortedIntArray.DeleteAt", index, FCount);
  std::move(FKeys.begin() + index + 1, FKeys.begin() + FCount, FKeys.begin() + index);
  std::move(FValues.begin() + index + 1, FValues.begin() + FCount, FValues.begin() + index);
  --FCount;
}

void TdbSortedIntArray::Delete(int32_t key) {
  if (FCount == 0) throw Exception("TdbSortedIntArray.Delete - no elements in array!");
  if (FCount == 1) return DeleteAt(0);
  const int32_t at = IndexOf(key);
  if (at < 0)
    throw Exception("TdbSortedIntArray.Delete - element not found, key = " + std::to_string(key) +
                    ", itemCount = " + std::to_string(FCount) + "!");
  DeleteAt(at);
}
