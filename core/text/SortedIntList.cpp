// The sorted list keeps its order by inserting at the found position.
#include "core/text/SortedIntList.h"

#include "platform/rtl/Exceptions.h"

namespace {
[[noreturn]] void RaiseIndex(int index) { throw EListError("List index out of bounds (%d)", {index}); }
} // namespace

int32_t TSortedIntList::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  return FItems[static_cast<size_t>(index)];
}

bool TSortedIntList::Find(int32_t value, int& index) const {
  int low = 0, high = Count() - 1;
  bool found = false;
  // The loop does not stop at a match but goes on to the left, so low ends at the first item not
  // below value. In 2, 5, 9, searching 5 hits position 1, then rejects position 0 and ends with
  // index 1; searching 6 ends with index 2 and false.
  while (high >= low) {
    int middle = low + (high - low) / 2;
    int32_t item = FItems[static_cast<size_t>(middle)];
    if (item < value) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (item == value) found = true;
    }
  }
  index = low;
  return found;
}

void TSortedIntList::Add(int32_t value) {
  int index = 0;
  // A value above all items gives index Count(), so the insertion appends.
  if (!Find(value, index)) FItems.insert(FItems.begin() + index, value);
}

bool TSortedIntList::Remove(int32_t value) {
  int index = 0;
  if (!Find(value, index)) return false;
  FItems.erase(FItems.begin() + index);
  return true;
}

void TSortedIntList::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  FItems.erase(FItems.begin() + index);
}
