// BLOB part lists and header arrays under the shared growth rule.
#include "db/containers/BlobArrays.h"

#include <algorithm>

// Keeps two counted arrays in vectors sized to the capacity, so FCount alone says how many slots
// are in use. Every count change goes through SetCount, which checks the new count, asks the
// growth rule for a capacity unless the count is zero, resizes only when the answer is not
// negative, and stores the count last. A header item owns its part list, so dropping its slot
// frees the list too.
TdbBLOBPartsArray::TdbBLOBPartsArray(int32_t initialCount) {
  if (initialCount > 0) SetCount(initialCount);
}

void TdbBLOBPartsArray::SetCount(int32_t n) {
  CheckCount("TdbBLOBPartsArray.SetCount", n);
  if (n == 0) {
    std::vector<TdbBLOBPart>().swap(FItems);
    FGrowth.Reset(1, 1);
  } else {
    const int32_t capacity = FGrowth.Plan(n, FCount);
    if (capacity >= 0) {
      FItems.resize(static_cast<size_t>(capacity));
      FItems.shrink_to_fit();
    }
  }
  FCount = n;
}

void TdbBLOBPartsArray::Delete(int32_t index) {
  CheckIndex("TdbBLOBPartsArray.Delete", index, FCount);
  // With four parts and index 1, parts 2 and 3 move to 1 and 2 and the count becomes 3; deleting
  // the last part moves nothing.
  std::move(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
  SetCount(FCount - 1);
}

void TdbBLOBPartsArray::AddParts(const TdbBLOBPart* parts, int32_t n) {
  if (n <= 0) return;
  const int32_t at = FCount;
  // This may reallocate FItems, so parts must not point into this array.
  SetCount(FCount + n);
  std::copy_n(parts, n, FItems.begin() + at);
}

TdbBLOBHeadersArray::TdbBLOBHeadersArray(int32_t initialCount) {
  if (initialCount > 0) SetCount(initialCount);
}

void TdbBLOBHeadersArray::SetCount(int32_t n) {
  CheckCount("TdbBLOBHeadersArray.SetCount", n);
  if (n == 0) {
    std::vector<Item>().swap(FItems); // releases every part list
    FGrowth.Reset(1000, 1000);
  } else {
    const int32_t oldCapacity = FGrowth.Capacity;
    const int32_t capacity = FGrowth.Plan(n, FCount);
    if (capacity >= 0) {
      FItems.resize(static_cast<size_t>(capacity)); // dropped slots free their parts
      FItems.shrink_to_fit();
      if (capacity > oldCapacity) {
        // Growth prepares every slot past the old count; growth within the
        // capacity later leaves slots as they are.
        for (int32_t i = FCount; i < capacity; ++i) {
          Item& item = FItems[static_cast<size_t>(i)];
          item.Parts.SetCount(0);
          item.Header.PartCount = 0;
          item.Header.StoredLength = 0;
        }
      }
    }
  }
  FCount = n;
}

// PartListOffset and CrcText keep their old values, and the slot stays in the count.
void TdbBLOBHeadersArray::ClearItem(int32_t index) {
  CheckIndex("TdbBLOBHeadersArray.ClearItem", index, FCount);
  Item& item = FItems[static_cast<size_t>(index)];
  item.Header.PartCount = 0;
  item.Header.StoredLength = 0;
  item.Header.UnpackedLength = 0;
  item.Parts.SetCount(0);
}
