// TSortedIntList: ascending 32-bit integers without duplicates, with a
// binary search that gives the first position not below a value.
#pragma once

#include <cstdint>
#include <vector>

class TSortedIntList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0 .. Count - 1.
  int32_t Items(int index) const;
  int32_t operator[](int index) const { return Items(index); }

  // True when value is in the list; index is its position, or where it
  // would go (the first position whose item is not below value).
  bool Find(int32_t value, int& index) const;
  // Inserts value in order unless it is there already.
  void Add(int32_t value);
  // Removes value when present; true when it was.
  bool Remove(int32_t value);
  void Delete(int index);
  void Clear() { FItems.clear(); }

private:
  std::vector<int32_t> FItems;
};
