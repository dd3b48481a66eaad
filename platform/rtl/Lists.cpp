// TList, TObjectList and TBits.
#include "platform/rtl/Lists.h"

#include <algorithm>
#include <string>
#include <utility>

// ---- TList -----------------------------------------------------------------

TList::~TList() {
  // A derived list's Notify is gone by now; TObjectList clears itself first.
  FList.clear();
}

void TList::Error(const char* text, int value) {
  throw EListError(std::string(text) + " (" + std::to_string(value) + ")");
}

void TList::SetCount(int value) {
  // A negative count is refused before anything changes. Shrinking then goes through Delete, so
  // every non-null item dropped is announced with lnDeleted.
  if (value < 0) Error("List count out of bounds", value);
  while (Count() > value) Delete(Count() - 1);
  // By now Count is at most value, so this can only add nulls, which need no Notify.
  FList.resize(static_cast<size_t>(value), nullptr);
}

void TList::SetCapacity(int value) {
  if (value < Count()) Error("List capacity out of bounds", value);
  // A value no larger than the present capacity only asks the vector to trim itself to Count: with
  // 3 items and room for 16, a value of 8 aims at 3, not 8.
  if (static_cast<size_t>(value) > FList.capacity())
    FList.reserve(static_cast<size_t>(value));
  else
    FList.shrink_to_fit();
}

void* TList::Items(int index) const {
  CheckIndex(index);
  return FList[static_cast<size_t>(index)];
}

void TList::Put(int index, void* item) {
  CheckIndex(index);
  void* old = std::exchange(FList[static_cast<size_t>(index)], item);
  // Putting back the same pointer must stop here, or an owning list would free the object it still
  // holds.
  if (old == item) return;
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

int TList::Add(void* item) {
  FList.push_back(item);
  if (item) Notify(item, lnAdded);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) Error("List index out of bounds", index);
  FList.insert(FList.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

void TList::Delete(int index) {
  CheckIndex(index);
  void* item = FList[static_cast<size_t>(index)];
  // The item leaves the list before Notify, so a destructor run from there no longer finds it.
  FList.erase(FList.begin() + index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
  // A null argument matches the first null entry, which Delete then drops without a Notify.
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  // Erases directly instead of calling Delete, because lnDeleted would make an owning TObjectList
  // free the item being handed back.
  FList.erase(FList.begin() + index);
  Notify(item, lnExtracted);
  return item;
}

int TList::IndexOf(const void* item) const {
  auto it = std::find(FList.begin(), FList.end(), item);
  return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

void TList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

void TList::Move(int curIndex, int newIndex) {
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  if (curIndex == newIndex) return;
  void* item = FList[static_cast<size_t>(curIndex)];
  FList.erase(FList.begin() + curIndex);
  // newIndex is the position after the removal: moving 0 to 2 in A B C D leaves B C D, then gives
  // B C A D. Nothing enters or leaves the list, so Notify is not called.
  FList.insert(FList.begin() + newIndex, item);
}

void TList::Pack() { FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end()); }

void TList::Clear() {
  // From the end, one at a time, so that an item's destructor sees a
  // consistent list.
  while (!FList.empty()) {
    void* item = FList.back();
    // Popped before Notify, and the loop tests the list afresh, so a destructor may itself remove
    // other items.
    FList.pop_back();
    if (item) Notify(item, lnDeleted);
  }
  FList.shrink_to_fit();
}

void TList::Sort(const TListSortCompare& compare) {
  // Only the sign of compare counts. It must order items consistently and accept nulls if the list
  // holds them.
  std::stable_sort(FList.begin(), FList.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

// ---- TObjectList -----------------------------------------------------------

TObjectList::~TObjectList() { Clear(); }

void TObjectList::Notify(void* item, TListNotification action) {
  // Extracted items are left alone. The cast relies on pointers having been stored as TObject*, as
  // the typed Add, Insert and Put do.
  if (FOwnsObjects && action == lnDeleted) delete static_cast<TObject*>(item);
}

// ---- TBits -----------------------------------------------------------------

void TBits::Error() { throw EBitsError("Bits index out of range"); }

void TBits::SetSize(int value) {
  if (value < 0) Error();
  if (value < FSize) {
    // Clear the bits that drop out, so that growing again brings clear bits.
    for (int i = value; i < FSize && i % 32 != 0; ++i) FWords[static_cast<size_t>(i / 32)] &= ~(1u << (i % 32));
  }
  // Rounds up to whole words: 32 bits take one word, 33 take two. Words past the new end go whole,
  // so the loop above stops at a word boundary.
  FWords.resize((static_cast<size_t>(value) + 31) / 32, 0);
  FSize = value;
}

bool TBits::Bits(int index) const {
  if (index < 0 || index >= FSize) Error();
  return (FWords[static_cast<size_t>(index / 32)] >> (index % 32)) & 1u;
}

void TBits::SetBits(int index, bool value) {
  if (index < 0) Error();
  if (index >= FSize) {
    // index + 1 would overflow int here.
    if (index == INT32_MAX) Error();
    SetSize(index + 1);
  }
  uint32_t& word = FWords[static_cast<size_t>(index / 32)];
  if (value)
    word |= 1u << (index % 32);
  else
    word &= ~(1u << (index % 32));
}

int TBits::OpenBit() const {
  for (size_t w = 0; w < FWords.size(); ++w) {
    if (FWords[w] == 0xFFFFFFFFu) continue;
    // This word has a clear bit, so the scan ends by bit 31.
    int bit = 0;
    while ((FWords[w] >> bit) & 1u) ++bit;
    // With Size 3 and all three set, the word is 7 and the first clear bit is 3, which is Size.
    return std::min(FSize, static_cast<int>(w * 32) + bit);
  }
  return FSize;
}
