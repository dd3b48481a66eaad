// Growable arrays of the container: page-number lists (TIntegerArray) and the
// sorted key-to-object table behind the file-map caches and the handle table
// (TSortedPtrArray). Page lists follow the engine's one growth rule
// (TdbGrowthRule), so long runs of appends stay cheap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/containers/GrowthRule.h"
#include "platform/rtl/Exceptions.h"

class TIntegerArray {
public:
  explicit TIntegerArray(int step = 16, int maxStep = 4096) : FGrowth(step, step, std::max(step, maxStep)) {}

  int Count() const { return static_cast<int>(FCount); }
  void SetCount(int count) {
    size_t n = static_cast<size_t>(std::max(count, 0));
    if (n == 0) {
      FGrowth.Release();
      FItems.clear();
      FItems.shrink_to_fit();
    } else if (int32_t cap = FGrowth.Plan(static_cast<int32_t>(n), Count()); cap >= 0) {
      FItems.resize(static_cast<size_t>(cap));
    }
    for (size_t i = FCount; i < n; ++i) FItems[i] = 0;
    FCount = n;
  }
  void Clear() { SetCount(0); }
  int32_t operator[](int i) const { return FItems[Check(i)]; }
  int32_t& operator[](int i) { return FItems[Check(i)]; }
  int32_t Last() const { return (*this)[Count() - 1]; }
  void Add(int32_t v) {
    SetCount(Count() + 1);
    FItems[FCount - 1] = v;
  }
  void Insert(int index, int32_t v) {
    if (index < 0 || index > Count()) throw EListError("List index out of bounds (%d)", {index});
    SetCount(Count() + 1);
    std::move_backward(FItems.begin() + index, FItems.begin() + (FCount - 1), FItems.begin() + FCount);
    FItems[index] = v;
  }
  void Delete(int index) {
    Check(index);
    std::move(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
    SetCount(Count() - 1);
  }
  void Move(int from, int to) {
    int32_t v = (*this)[from];
    Delete(from);
    Insert(to, v);
  }
  std::vector<int32_t> ToVector() const { return std::vector<int32_t>(FItems.begin(), FItems.begin() + FCount); }
  // Into v's own memory.
  void CopyTo(std::vector<int32_t>& v) const {
    v.assign(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(FCount));
  }
  void Assign(const std::vector<int32_t>& v) {
    SetCount(static_cast<int>(v.size()));
    std::copy(v.begin(), v.end(), FItems.begin());
  }

private:
  size_t Check(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= FCount) throw EListError("List index out of bounds (%d)", {i});
    return static_cast<size_t>(i);
  }
  TdbGrowthRule FGrowth;
  std::vector<int32_t> FItems; // capacity = size
  size_t FCount = 0;
};

// Ascending 32-bit keys, each owning one object.
template <class T>
class TSortedPtrArray {
public:
  int Count() const { return static_cast<int>(FKeys.size()); }
  // Index of an equal key, or where the key would be inserted.
  int FindPosition(int32_t key) const {
    return static_cast<int>(std::lower_bound(FKeys.begin(), FKeys.end(), key) - FKeys.begin());
  }
  int IndexOf(int32_t key) const {
    int i = FindPosition(key);
    return i < Count() && FKeys[i] == key ? i : -1;
  }
  T* Find(int32_t key) const {
    int i = IndexOf(key);
    return i < 0 ? nullptr : FObjects[i].get();
  }
  T* Add(int32_t key, std::unique_ptr<T> object) {
    int i = FindPosition(key);
    FKeys.insert(FKeys.begin() + i, key);
    FObjects.insert(FObjects.begin() + i, std::move(object));
    return FObjects[i].get();
  }
  void DeleteAt(int i) { TakeAt(i); }
  // Removes the key and hands its object to the caller.
  std::unique_ptr<T> TakeAt(int i) {
    std::unique_ptr<T> object = std::move(FObjects[i]);
    FKeys.erase(FKeys.begin() + i);
    FObjects.erase(FObjects.begin() + i);
    return object;
  }
  void Delete(int32_t key) {
    if (FKeys.empty()) throw Exception("TSortedPtrArray.Delete - no elements in array!");
    int i = IndexOf(key);
    if (i < 0)
      throw Exception("TSortedPtrArray.Delete - element not found, key = " + std::to_string(key) +
                      ", itemCount = " + std::to_string(Count()) + "!");
    DeleteAt(i);
  }
  void Clear() {
    FKeys.clear();
    FObjects.clear();
  }
  int32_t KeyAt(int i) const { return FKeys[i]; }
  T* ObjectAt(int i) const { return FObjects[i].get(); }
  // The next key of the table's counter: 0, 1, 2 ... never reused.
  int32_t NextKey() { return ++FLastKey; }

private:
  int32_t FLastKey = -1;
  std::vector<int32_t> FKeys;
  std::vector<std::unique_ptr<T>> FObjects;
};
