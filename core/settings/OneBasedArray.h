// A fixed-size table indexed from 1, as books, chapters and verses are
// numbered; iteration covers the N entries.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

// Shifts an index of 1..N down by one to reach a std::array, so tables read with the numbers
// people use; test InRange first where an index may be out of range.
template <typename T, std::size_t N>
struct TOneBasedArray {
  std::array<T, N> Items{};

  static constexpr int Low() { return 1; }
  static constexpr int High() { return static_cast<int>(N); }
  static constexpr bool InRange(int i) { return i >= 1 && i <= static_cast<int>(N); }

  constexpr T& operator[](int i) {
    // Compiled out under NDEBUG, where index 0 would wrap to a huge position.
    assert(InRange(i));
    return Items[static_cast<std::size_t>(i - 1)];
  }
  constexpr const T& operator[](int i) const {
    assert(InRange(i));
    return Items[static_cast<std::size_t>(i - 1)];
  }
  static constexpr std::size_t size() { return N; }
  constexpr auto begin() { return Items.begin(); }
  constexpr auto end() { return Items.end(); }
  constexpr auto begin() const { return Items.begin(); }
  constexpr auto end() const { return Items.end(); }
};
