// Record types shared across the engine: book records of the versification
// and verse references carrying search-hit spans.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

struct TBookName {
  std::string Name;
};

// Alias columns of TBookInfo::Names: column 0 stays empty, so a name style
// of 0 selects no name.
enum : int {
  bnNone = 0,
  bnLong = 1,
  bnShort = 2,
  bnShortest = 3,
  BookNameColumns = 4,
};

struct TBookInfo {
  std::string DisplayName; // the alias column the language file chooses
  uint8_t ChapterCount = 0;
  uint8_t Testament = 0;        // 0 Old, 1 New
  std::vector<TBookName> Names; // BookNameColumns entries once start-up has run
};

// A short list of hit offsets kept inside its verse entry. Nearly every verse
// has a few hits at most, and a heap block per list made building the result
// of a common word (tens of thousands of verses) cost more than the search.
// The inline values share their room with the heap pointer: the entries of a
// common word's result are megabytes of fresh memory, and under Wine each
// page of it touched for the first time cost more than the matching in it.
class THitArray {
public:
  static constexpr size_t InlineCount = 4;

  THitArray() = default;
  THitArray(std::initializer_list<int32_t> values) { assign(values.begin(), values.end()); }
  THitArray(const std::vector<int32_t>& values) { assign(values.begin(), values.end()); }
  THitArray(const THitArray& other) { assign(other.begin(), other.end()); }
  THitArray(THitArray&& other) noexcept { Take(other); }
  ~THitArray() { Free(); }
  THitArray& operator=(const THitArray& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  THitArray& operator=(THitArray&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  int32_t* data() { return OnHeap() ? FHeap : FInline; }
  const int32_t* data() const { return OnHeap() ? FHeap : FInline; }
  int32_t& operator[](size_t i) { return data()[i]; }
  int32_t operator[](size_t i) const { return data()[i]; }
  int32_t* begin() { return data(); }
  int32_t* end() { return data() + FSize; }
  const int32_t* begin() const { return data(); }
  const int32_t* end() const { return data() + FSize; }

  void clear() { FSize = 0; }
  void push_back(int32_t value) {
    if (FSize == FCapacity) Grow(size_t(FCapacity) * 2);
    data()[FSize++] = value;
  }
  template <class It>
  void assign(It first, It last) {
    const size_t n = static_cast<size_t>(std::distance(first, last));
    if (n > FCapacity) Grow(n);
    std::copy(first, last, data());
    FSize = static_cast<uint32_t>(n);
  }
  friend bool operator==(const THitArray& a, const THitArray& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  bool OnHeap() const { return FCapacity > InlineCount; }
  void Grow(size_t capacity) {
    // A verse is at most 65,535 units long, so the counts fit 32 bits.
    auto* bigger = new int32_t[capacity];
    std::copy(begin(), end(), bigger);
    Free();
    FHeap = bigger;
    FCapacity = static_cast<uint32_t>(capacity);
  }
  void Free() {
    if (OnHeap()) delete[] FHeap;
    FCapacity = InlineCount;
  }
  void Take(THitArray& other) {
    FSize = other.FSize;
    FCapacity = other.FCapacity;
    if (other.OnHeap()) FHeap = other.FHeap;
    else std::copy(other.FInline, other.FInline + FSize, FInline);
    other.FSize = 0;
    other.FCapacity = InlineCount;
  }

  union {
    int32_t FInline[InlineCount] = {};
    int32_t* FHeap; // while the capacity is more than InlineCount
  };
  uint32_t FSize = 0;
  uint32_t FCapacity = InlineCount;
};

// One verse with the spans a search found in its text: 0-based character
// offsets, each end just after its span; one entry per span in both arrays.
struct TVsRef {
  int16_t Verse = 0;
  THitArray HitStarts;
  THitArray HitEnds;
};

// The memory of search results, the large blocks kept when freed and handed
// out again (to results only). A common word's result is megabytes of which
// a new search touches every page it fills, and under Wine each page touched
// for the first time cost more than the matching in it: a result that takes
// the block of one freed before costs no more than a result refilled.
void* AllocateResultBlock(size_t bytes);
void FreeResultBlock(void* block, size_t bytes) noexcept;

template <class T>
struct TResultAllocator {
  using value_type = T;
  TResultAllocator() = default;
  template <class U>
  TResultAllocator(const TResultAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateResultBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeResultBlock(p, n * sizeof(T)); }
  friend bool operator==(const TResultAllocator&, const TResultAllocator&) { return true; }
};

using TVsRefArray = std::vector<TVsRef, TResultAllocator<TVsRef>>;
