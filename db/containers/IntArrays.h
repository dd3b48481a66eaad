// Growable arrays of 32-bit integers: a plain list, and a list of key/value
// pairs kept in ascending key order (page number to cache slot).
#pragma once

#include <cstdint>
#include <vector>

#include "db/containers/GrowthRule.h"

class TdbIntArray {
public:
  TdbIntArray(int32_t initialCount, int32_t delta, int32_t maxDelta);

  void SetCount(int32_t n);
  void Add(int32_t value);
  // An index at or beyond the end appends.
  void Insert(int32_t index, int32_t value);
  // Never gives storage back.
  void Delete(int32_t index);
  // To beyond From + 1 stores the item before the item that was at To.
  void MoveItem(int32_t from, int32_t to);
  // Copies n items from start into dest; nothing when the array is empty.
  void CopyTo(int32_t* dest, int32_t start, int32_t n) const;

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FGrowth.Capacity; }
  const TdbGrowthRule& Growth() const { return FGrowth; }
  int32_t* Items() { return FItems.data(); }
  const int32_t* Items() const { return FItems.data(); }
  int32_t& operator[](int32_t index) { return FItems[static_cast<size_t>(index)]; }
  int32_t operator[](int32_t index) const { return FItems[static_cast<size_t>(index)]; }

private:
  std::vector<int32_t> FItems; // Capacity slots
  int32_t FCount = 0;
  TdbGrowthRule FGrowth;
};

class TdbSortedIntArray {
public:
  explicit TdbSortedIntArray(int32_t initialCount = 0);

  void SetCount(int32_t n);
  // Position of Key, or of the first greater key (Count when all are smaller).
  int32_t Search(int32_t key) const;
  int32_t IndexOf(int32_t key) const; // -1 when absent
  int32_t ValueOf(int32_t key) const; // -1 when absent
  void InsertAt(int32_t index, int32_t key, int32_t value);
  void Add(int32_t key, int32_t value);
  void DeleteAt(int32_t index);
  // Removes Key; raises when the array is empty or Key is absent. The only
  // item of a one-item array goes whatever its key.
  void Delete(int32_t key);

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FGrowth.Capacity; }
  int32_t Key(int32_t index) const { return FKeys[static_cast<size_t>(index)]; }
  int32_t Value(int32_t index) const { return FValues[static_cast<size_t>(index)]; }

private:
  std::vector<int32_t> FKeys;
  std::vector<int32_t> FValues;
  int32_t FCount = 0;
  TdbGrowthRule FGrowth{1000, 1000, 10000};
};
