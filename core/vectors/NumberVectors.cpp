// TBase16Vector / TBase32Vector, TGenericNumberVector and TNumberVector for
// both widths.
#include "core/vectors/NumberVectors.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/vectors/VectProc.h"
#include "core/vectors/VectorMemory.h"

namespace {

// Implements signed 16-bit and 32-bit integer vectors in two layers: generic loops over the
// virtual Get and Set, and overrides that work directly on contiguous storage. An override that
// takes another vector reads its memory only when SameClass finds the same dynamic type; otherwise
// it falls back to the generic loop, which reads the argument through ValueAt or Get. Element
// arithmetic in the loops goes through unsigned 32-bit helpers, so it wraps instead of
// overflowing. The default value fills slots through InitElements and is streamed after the
// elements. Sorting tries a radix sort first and otherwise uses the inherited sort.
template <typename T> using UT = std::make_unsigned_t<T>;
// Going through the unsigned type of the same width keeps just the low bits. In 16 bits, 30000 +
// 10000 reaches here as 40000 and comes out as -25536.
template <typename T> T Wrap(uint32_t v) { return T(UT<T>(v)); }
template <typename T> T WAdd(T a, T b) { return Wrap<T>(uint32_t(a) + uint32_t(b)); }
template <typename T> T WSub(T a, T b) { return Wrap<T>(uint32_t(a) - uint32_t(b)); }
// The operands must be uint32_t, not the unsigned element type: two uint16_t values would be
// promoted to int, where 65535 * 65535 overflows.
template <typename T> T WMul(T a, T b) { return Wrap<T>(uint32_t(a) * uint32_t(b)); }
template <typename T> T WDiv(T a, T b) {
  if (b == 0) throw EDivByZero("Division by zero");
  // An ordinary division would be undefined for -2147483648 / -1, whose result does not fit in 32
  // bits, so the quotient is formed as an unsigned negation.
  if (b == -1) return Wrap<T>(0u - uint32_t(a)); // the most negative value wraps to itself
  // Integer division drops the fraction toward zero: -7 / 2 gives -3.
  return T(a / b);
}

// The kernel of the width: the 16-bit entry or the 32-bit one.
template <typename T> TKernel Kernel(TKernelIndex k16, TKernelIndex k32) {
  return KernelTable()[sizeof(T) == 2 ? k16 : k32];
}

// Sorts left to right, both inclusive, by partitioning around a middle key. It does no index
// checks, so callers must pass bounds inside the storage. Equal elements may change places, which
// cannot be seen with plain integers.
template <typename T> void StorageQuickSort(T* a, int32_t left, int32_t right, bool descending) {
  while (left < right) {
    int32_t i = left, j = right;
    // The key is copied because the swaps below may move the element it came from. Taking the
    // middle one splits already sorted input evenly, and this form of the midpoint cannot
    // overflow.
    const T key = a[left + (right - left) / 2];
    do {
      // The scans stop at elements equal to the key, so they need no bounds test: the key itself,
      // and later the swapped elements, stop them inside the range.
      if (descending) {
        while (a[i] > key) ++i;
        while (a[j] < key) --j;
      } else {
        while (a[i] < key) ++i;
        while (a[j] > key) --j;
      }
      // Equality must count here. When both scans stop on the same element, i and j still have to
      // step past each other, or the outer loop would never end.
      if (i <= j) {
        const T t = a[i];
        a[i] = a[j];
        a[j] = t;
        ++i;
        --j;
      }
    } while (i <= j);
    // Recursion takes the shorter part and the loop goes on with the longer one, so each level at
    // least halves the range: a million elements need about 20 levels at most, even with poor
    // keys.
    if (j - left < right - i) {
      if (left < j) StorageQuickSort(a, left, j, descending);
      left = i;
    } else {
      if (i < right) StorageQuickSort(a, i, right, descending);
      right = j;
    }
  }
}

} // namespace

// ---- TBaseNumberVector ----

template <typename T> void TBaseNumberVector<T>::GetKey(int32_t index, void* key) const {
  this->CheckIndex(index);
  std::memcpy(key, Items() + index, sizeof(T));
}

template <typename T> void TBaseNumberVector<T>::FillValue(T value) {
  if constexpr (sizeof(T) == 2) FillWords(FData, uint16_t(value), FCount);
  else FillDwords(FData, uint32_t(value), FCount);
}

// A negative start means the beginning, and a start at or past the end finds nothing.
template <typename T> int32_t TBaseNumberVector<T>::IndexOfValue(int32_t start, T value) const {
  if (start < 0) start = 0;
  if (start >= FCount) return -1;
  int32_t i;
  if constexpr (sizeof(T) == 2) i = IndexOfWord(Items() + start, uint16_t(value), FCount - start);
  else i = IndexOfDword(Items() + start, uint32_t(value), FCount - start);
  // The scan counts from start, so its result is shifted back: start 3 with a hit at offset 2
  // gives 5. A miss must be tested first, or start would be added to the -1.
  return i < 0 ? -1 : start + i;
}

template <typename T> int32_t TBaseNumberVector<T>::LastIndexOfValue(int32_t start, T value) const {
  // A start past the end becomes the last index. In an empty vector that is -1, which the next
  // test turns into "not found".
  if (start >= FCount) start = FCount - 1;
  if (start < 0) return -1;
  // The length is start + 1 so that the element at start is itself searched.
  if constexpr (sizeof(T) == 2) return LastIndexOfWord(Items(), uint16_t(value), start + 1);
  else return LastIndexOfDword(Items(), uint32_t(value), start + 1);
}

template <typename T> int32_t TBaseNumberVector<T>::CountValue(T value) const {
  if constexpr (sizeof(T) == 2) return CountWords(FData, uint16_t(value), FCount);
  else return CountDwords(FData, uint32_t(value), FCount);
}

// ---- TGenericNumberVector ----

template <typename T>
TGenericNumberVector<T>::TGenericNumberVector(int32_t count, T defaultValue) : FDefaultValue(defaultValue) {
  // The default value is set in the initializer list, before the count grows, so that InitElements
  // already has it if it is called from here.
  this->SetCount(count);
}

// A longer argument is accepted and its extra elements are ignored; just a shorter one raises. The
// callers run this before their loop, so a wrong length leaves the vector unchanged.
template <typename T> void TGenericNumberVector<T>::CheckLength(const TAnyNumberVector& other) const {
  if (other.GetCount() < this->GetCount()) RaiseVectorError(*this, "wrong vector size (%d)", {other.GetCount()});
}

// Accepts any generic vector of the same element type, whatever its storage. Another width raises
// with the caller's message instead of being converted.
template <typename T>
const TGenericNumberVector<T>& TGenericNumberVector<T>::SameWidth(const TVector& other, const char* error) const {
  const auto* v = dynamic_cast<const TGenericNumberVector<T>*>(&other);
  if (!v) RaiseVectorError(*this, error);
  return *v;
}

// The offset is in bytes but the count is in elements. A count of zero or less is ignored, so
// callers need not test for spare room.
template <typename T> void TGenericNumberVector<T>::InitElements(int64_t byteOffset, int32_t count) {
  if (count <= 0) return;
  if constexpr (sizeof(T) == 2) FillWords(this->FData + byteOffset, uint16_t(FDefaultValue), count);
  else FillDwords(this->FData + byteOffset, uint32_t(FDefaultValue), count);
}

template <typename T> void TGenericNumberVector<T>::Reset() {
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, FDefaultValue);
}

template <typename T> void TGenericNumberVector<T>::Fill(T value) {
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, value);
}

template <typename T> void TGenericNumberVector<T>::Insert(int32_t index, T value) {
  // The gap has to be opened first; otherwise Set would overwrite the element now at index, or
  // fail when index is the end.
  this->MakeRoom(index);
  Set(index, value);
}

template <typename T> int32_t TGenericNumberVector<T>::IndexFrom(int32_t start, T value) const {
  for (int32_t i = start < 0 ? 0 : start, n = this->GetCount(); i < n; ++i)
    if (Get(i) == value) return i;
  return -1;
}

template <typename T> int32_t TGenericNumberVector<T>::LastIndexFrom(int32_t start, T value) const {
  const int32_t n = this->GetCount();
  for (int32_t i = start >= n ? n - 1 : start; i >= 0; --i)
    if (Get(i) == value) return i;
  return -1;
}

template <typename T> int32_t TGenericNumberVector<T>::CountOf(T value) const {
  int32_t c = 0;
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) c += Get(i) == value;
  return c;
}

template <typename T> void TGenericNumberVector<T>::Append(const TAnyNumberVector& other) {
  // The argument's length is taken before the vector grows, so appending a vector to itself
  // doubles it once: [1, 2] becomes [1, 2, 1, 2].
  const int32_t old = this->GetCount(), n = other.GetCount();
  this->SetCount(old + n);
  // A 32-bit value going into a 16-bit vector keeps its low 16 bits: 70000 is stored as 4464.
  for (int32_t i = 0; i < n; ++i) Set(old + i, T(other.ValueAt(i)));
}

template <typename T> void TGenericNumberVector<T>::AddScalar(T v) {
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WAdd(Get(i), v));
}

template <typename T> void TGenericNumberVector<T>::SubScalar(T v) {
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WSub(Get(i), v));
}

template <typename T> void TGenericNumberVector<T>::AddVector(const TAnyNumberVector& other) {
  CheckLength(other);
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WAdd(Get(i), T(other.ValueAt(i))));
}

template <typename T> void TGenericNumberVector<T>::AddScaled(T factor, const TAnyNumberVector& other) {
  CheckLength(other);
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WAdd(Get(i), WMul(factor, T(other.ValueAt(i)))));
}

template <typename T> void TGenericNumberVector<T>::SubVector(const TAnyNumberVector& other) {
  CheckLength(other);
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WSub(Get(i), T(other.ValueAt(i))));
}

template <typename T> void TGenericNumberVector<T>::MulVector(const TAnyNumberVector& other) {
  CheckLength(other);
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WMul(Get(i), T(other.ValueAt(i))));
}

template <typename T> void TGenericNumberVector<T>::DivVector(const TAnyNumberVector& other) {
  CheckLength(other);
  // A zero divisor raises when the loop reaches it, so the elements before it are already divided
  // by then.
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WDiv(Get(i), T(other.ValueAt(i))));
}

template <typename T> void TGenericNumberVector<T>::MulScalar(T v) {
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WMul(Get(i), v));
}

template <typename T> void TGenericNumberVector<T>::DivScalar(T v) {
  // An empty vector accepts a zero divisor, as there is nothing to divide.
  if (v == 0 && this->GetCount() > 0) throw EDivByZero("Division by zero");
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) Set(i, WDiv(Get(i), v));
}

template <typename T> void TGenericNumberVector<T>::Progression(T start, T step) {
  T v = start;
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) {
    Set(i, v);
    // The step after the last element is computed but not stored. From 32766 with step 1, a 16-bit
    // vector gets 32766, 32767, -32768.
    v = WAdd(v, step);
  }
}

template <typename T> T TGenericNumberVector<T>::Min() const {
  // Needs no starting value: MinIndexFrom either sets it or raises, as it does for an empty
  // vector.
  T v;
  MinIndexFrom(0, v);
  return v;
}

template <typename T> T TGenericNumberVector<T>::Max() const {
  T v;
  MaxIndexFrom(0, v);
  return v;
}

namespace {

// The first index from start of the value that no later one is before, in the
// order before gives.
template <typename T, typename Before>
int32_t ExtremeIndexFrom(const TGenericNumberVector<T>& v, int32_t start, T& value, Before before) {
  const int32_t n = v.GetCount();
  // Tested before start, so an empty vector reports its size and not a bad index. Both checks come
  // before value is written.
  if (n == 0) RaiseVectorError(v, "wrong vector size (%d)", {0});
  if (start < 0 || start >= n) RaiseVectorError(v, "index out of bounds (%d)", {start});
  int32_t best = start;
  value = v.Get(start);
  for (int32_t i = start + 1; i < n; ++i) {
    const T x = v.Get(i);
    // The comparison is strict, so the first of equal extremes wins: the minimum of [5, 2, 7, 2]
    // from 0 is at index 1, and from 2 it is at index 3.
    if (before(x, value)) {
      value = x;
      best = i;
    }
  }
  return best;
}

} // namespace

template <typename T> int32_t TGenericNumberVector<T>::MinIndexFrom(int32_t start, T& value) const {
  return ExtremeIndexFrom(*this, start, value, [](T a, T b) { return a < b; });
}

template <typename T> int32_t TGenericNumberVector<T>::MaxIndexFrom(int32_t start, T& value) const {
  return ExtremeIndexFrom(*this, start, value, [](T a, T b) { return a > b; });
}

template <typename T> int32_t TGenericNumberVector<T>::Sum() const {
  uint32_t s = 0;
  // The cast to int32_t extends the sign before the unsigned addition, so -1 counts as -1 and not
  // as 65535.
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) s += uint32_t(int32_t(Get(i)));
  return int32_t(s);
}

template <typename T> int32_t TGenericNumberVector<T>::SumOfSquares() const {
  uint32_t s = 0;
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) {
    const T x = Get(i);
    // In 16 bits, 300 squared is 90000 and adds 24464 here, whereas DotProduct of the vector with
    // itself adds the full 90000.
    s += uint32_t(int32_t(WMul(x, x))); // each square reduced to the element width first
  }
  return int32_t(s);
}

template <typename T> int32_t TGenericNumberVector<T>::DotProduct(const TAnyNumberVector& other) const {
  CheckLength(other);
  uint32_t s = 0;
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i)
    s += uint32_t(int32_t(Get(i))) * uint32_t(int32_t(T(other.ValueAt(i))));
  return int32_t(s);
}

template <typename T> int32_t TGenericNumberVector<T>::SquaredDistance(const TAnyNumberVector& other) const {
  CheckLength(other);
  uint32_t s = 0;
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) {
    // The unsigned difference may wrap, but its square is still right modulo 2^32: 3 - 5 becomes
    // 2^32 - 2, whose square reduces to 4.
    const uint32_t d = uint32_t(int32_t(Get(i))) - uint32_t(int32_t(T(other.ValueAt(i))));
    s += d * d;
  }
  return int32_t(s);
}

template <typename T> int32_t TGenericNumberVector<T>::ManhattanDistance(const TAnyNumberVector& other) const {
  CheckLength(other);
  uint32_t s = 0;
  for (int32_t i = 0, n = this->GetCount(); i < n; ++i) {
    // Two 32-bit elements can differ by up to 2^32 - 1, which int32_t cannot hold; the 64-bit
    // difference keeps the absolute value exact until the sum wraps.
    const int64_t d = int64_t(Get(i)) - int64_t(T(other.ValueAt(i)));
    s += uint32_t(d < 0 ? -d : d);
  }
  return int32_t(s);
}

template <typename T> T TGenericNumberVector<T>::AddAt(int32_t index, T v) {
  const T r = WAdd(Get(index), v);
  Set(index, r);
  return r;
}
template <typename T> T TGenericNumberVector<T>::SubAt(int32_t index, T v) {
  const T r = WSub(Get(index), v);
  Set(index, r);
  return r;
}
template <typename T> T TGenericNumberVector<T>::MulAt(int32_t index, T v) {
  const T r = WMul(Get(index), v);
  Set(index, r);
  return r;
}
template <typename T> T TGenericNumberVector<T>::DivAt(int32_t index, T v) {
  // A zero divisor raises before Set, so the element keeps its value.
  const T r = WDiv(Get(index), v);
  Set(index, r);
  return r;
}
template <typename T> T TGenericNumberVector<T>::OrAt(int32_t index, T v) {
  const T r = T(Get(index) | v);
  Set(index, r);
  return r;
}
template <typename T> T TGenericNumberVector<T>::XorAt(int32_t index, T v) {
  const T r = T(Get(index) ^ v);
  Set(index, r);
  return r;
}
template <typename T> T TGenericNumberVector<T>::AndAt(int32_t index, T v) {
  const T r = T(Get(index) & v);
  Set(index, r);
  return r;
}
template <typename T> T TGenericNumberVector<T>::NotAt(int32_t index) {
  const T r = T(~Get(index));
  Set(index, r);
  return r;
}

template <typename T> int32_t TGenericNumberVector<T>::Add(T value) {
  const int32_t index = this->GetCount();
  Insert(index, value);
  return index;
}

// An equal element does not end the search but moves hi below it, so the first of several
// duplicates is found. In [1, 3, 3, 5], looking for 3 hits index 1, then rejects index 0 and ends
// with index 1. When nothing matches, index is where value can be inserted to keep the order.
template <typename T> bool TGenericNumberVector<T>::FindSorted(T value, int32_t& index) const {
  int32_t lo = 0, hi = this->GetCount() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = this->Compare(mid, &value);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

template <typename T> int32_t TGenericNumberVector<T>::RemoveValue(int32_t start, T value) {
  const int32_t i = IndexFrom(start, value);
  if (i >= 0) this->Delete(i);
  return i;
}

template <typename T> void TGenericNumberVector<T>::WriteToStream(TVectorStream& stream) const {
  TVector::WriteToStream(stream);
  if constexpr (sizeof(T) == 2) WriteInt16(stream, FDefaultValue);
  else WriteInt32(stream, FDefaultValue);
}

// Reads the count, the element size, the raw elements and then the default value, the order in
// which they must stand in the stream. The old contents are dropped first, so they are gone even
// if reading fails.
template <typename T> void TGenericNumberVector<T>::ReadFromStream(TVectorStream& stream) {
  this->Clear();
  const int32_t count = ReadInt32(stream);
  // Read as unsigned, so a size with its top bit set is reported as a positive number.
  const int32_t size = uint16_t(ReadInt16(stream));
  // Elements of another width would be read as garbage.
  if (size != int32_t(sizeof(T))) RaiseStreamError(stream, "wrong element size (%d)", {size});
  if (count < 0) RaiseStreamError(stream, "wrong vector size (%d)", {count});
  if (count >= 1) {
    this->Reallocate(count);
    ReadExact(stream, this->FData, int64_t(count) * int64_t(sizeof(T)));
  }
  T def;
  if constexpr (sizeof(T) == 2) def = ReadInt16(stream);
  else def = ReadInt32(stream);
  // The count is set once everything has been read, so a stream that ends early does not leave the
  // vector counting elements it never received.
  this->FCount = count;
  FDefaultValue = def;
  // The slots past the count must hold the new default. With 3 elements of 16 bits and a capacity
  // of 8, this fills 5 slots from byte 6.
  InitElements(int64_t(count) * int64_t(sizeof(T)), this->FCapacity - count);
}

template <typename T> void TGenericNumberVector<T>::Assign(const TVector& source) {
  const TGenericNumberVector& s = SameWidth(source, "assign error");
  if (&s == this) return;
  FDefaultValue = s.FDefaultValue;
  const int32_t n = s.GetCount();
  this->SetCount(n);
  for (int32_t i = 0; i < n; ++i) Set(i, s.Get(i));
}

// Copies first to last, both inclusive, over the elements from index on, growing the vector if
// needed. An index equal to the count appends; a larger one would leave a gap and raises.
template <typename T>
void TGenericNumberVector<T>::AssignRange(int32_t index, const TVector& source, int32_t first, int32_t last) {
  const TGenericNumberVector& s = SameWidth(source, "assign error");
  if (last < first) return;
  if (first < 0 || last >= s.GetCount()) RaiseVectorError(*this, "index out of bounds (%d)", {first < 0 ? first : last});
  if (index < 0 || index > this->GetCount()) RaiseVectorError(*this, "index out of bounds (%d)", {index});
  const int32_t n = last - first + 1;
  if (this->GetCount() < index + n) this->SetCount(index + n);
  // Within one vector, moving to a higher index must copy from the end. Copying 0 to 2 of [1, 2,
  // 3, 4] to index 1 gives [1, 1, 2, 3]; going forward would spread the 1 over all four places.
  if (&s == this && first < index) {
    for (int32_t k = n - 1; k >= 0; --k) Set(index + k, s.Get(first + k));
  } else {
    for (int32_t k = 0; k < n; ++k) Set(index + k, s.Get(first + k));
  }
}

template <typename T> void TGenericNumberVector<T>::ExchangeRange(int32_t i, int32_t j, int32_t count) {
  if (count <= 0) return;
  // Both ranges are checked before the first exchange, so a bad one does not leave the swap half
  // done.
  this->CheckRange(i, count);
  this->CheckRange(j, count);
  for (int32_t k = 0; k < count; ++k) Exchange(i + k, j + k);
}

// Another width raises instead of comparing as unequal. The default value takes no part in the
// comparison.
template <typename T> bool TGenericNumberVector<T>::Equals(const TVector& other) const {
  const TGenericNumberVector& o = SameWidth(other, "incompatible classes");
  const int32_t n = this->GetCount();
  if (o.GetCount() != n) return false;
  for (int32_t i = 0; i < n; ++i)
    if (Get(i) != o.Get(i)) return false;
  return true;
}

template <typename T> int TGenericNumberVector<T>::Compare(int32_t index, const void* key) const {
  T k;
  std::memcpy(&k, key, sizeof k);
  const T x = Get(index);
  // Compared rather than subtracted, since the difference of two 32-bit values can overflow and
  // give the wrong sign.
  return x < k ? -1 : x > k ? 1 : 0;
}

template <typename T> void TGenericNumberVector<T>::Exchange(int32_t i, int32_t j) {
  if (i == j) return;
  const T a = Get(i);
  Set(i, Get(j));
  Set(j, a);
}

// ---- TNumberVector ----

template <typename T> const TNumberVector<T>* TNumberVector<T>::SameClass(const TVector& other) const {
  // The types must match exactly, so a derived class with its own storage rules does not pass for
  // a plain TNumberVector. Null sends the caller to the generic version.
  return typeid(other) == typeid(*this) ? static_cast<const TNumberVector*>(&other) : nullptr;
}

template <typename T> T TNumberVector<T>::Get(int32_t index) const {
  this->CheckIndex(index);
  return this->Items()[index];
}

template <typename T> void TNumberVector<T>::Set(int32_t index, T value) {
  this->CheckIndex(index);
  this->Items()[index] = value;
}

template <typename T> void TNumberVector<T>::Fill(T value) { this->FillValue(value); }

template <typename T> void TNumberVector<T>::Insert(int32_t index, T value) {
  this->MakeRoom(index);
  this->Items()[index] = value;
}

template <typename T> int32_t TNumberVector<T>::IndexFrom(int32_t start, T value) const {
  return this->IndexOfValue(start, value);
}

template <typename T> int32_t TNumberVector<T>::LastIndexFrom(int32_t start, T value) const {
  return this->LastIndexOfValue(start, value);
}

template <typename T> int32_t TNumberVector<T>::CountOf(T value) const { return this->CountValue(value); }

template <typename T> void TNumberVector<T>::Append(const TAnyNumberVector& other) {
  const TNumberVector* same = SameClass(other);
  if (!same) return TGenericNumberVector<T>::Append(other);
  const int32_t old = this->FCount, n = same->FCount;
  this->SetCount(old + n);
  // Items is called again after SetCount, which may have moved the storage. That matters when a
  // vector is appended to itself.
  std::memmove(this->Items() + old, same->Items(), size_t(n) * sizeof(T));
}

template <typename T> void TNumberVector<T>::AddScalar(T v) {
  // The kernel takes its operand by address, so the scalar is first widened to a 32-bit variable
  // for both widths.
  const int32_t s = v;
  Kernel<T>(AddScalI16, AddScalI32)(this->FData, &s, this->FCount);
}

template <typename T> void TNumberVector<T>::SubScalar(T v) {
  const int32_t s = v;
  Kernel<T>(SubScalI16, SubScalI32)(this->FData, &s, this->FCount);
}

template <typename T> void TNumberVector<T>::AddVector(const TAnyNumberVector& other) {
  const TNumberVector* same = SameClass(other);
  if (!same) return TGenericNumberVector<T>::AddVector(other);
  this->CheckLength(other);
  Kernel<T>(AddVecI16, AddVecI32)(this->FData, same->FData, this->FCount);
}

template <typename T> void TNumberVector<T>::SubVector(const TAnyNumberVector& other) {
  const TNumberVector* same = SameClass(other);
  if (!same) return TGenericNumberVector<T>::SubVector(other);
  this->CheckLength(other);
  Kernel<T>(SubVecI16, SubVecI32)(this->FData, same->FData, this->FCount);
}

template <typename T> void TNumberVector<T>::MulScalar(T v) {
  const int32_t s = v;
  Kernel<T>(MulScal16, MulScalI32)(this->FData, &s, this->FCount);
}

template <typename T> void TNumberVector<T>::DivScalar(T v) {
  const int32_t s = v;
  Kernel<T>(DivScalI16, DivScalI32)(this->FData, &s, this->FCount);
}

template <typename T> int32_t TNumberVector<T>::Sum() const {
  return Kernel<T>(SumI16, SumI32)(this->FData, nullptr, this->FCount);
}

template <typename T> int32_t TNumberVector<T>::DotProduct(const TAnyNumberVector& other) const {
  const TNumberVector* same = SameClass(other);
  // There is a kernel for the 16-bit product alone; 32-bit vectors and arguments of another class
  // use the generic loop.
  if (sizeof(T) != 2 || !same) return TGenericNumberVector<T>::DotProduct(other);
  this->CheckLength(other);
  return KernelTable()[DotI16](this->FData, same->FData, this->FCount);
}

template <typename T> void TNumberVector<T>::Assign(const TVector& source) {
  const TNumberVector* same = SameClass(source);
  if (!same) return TGenericNumberVector<T>::Assign(source);
  // TVector does not know the default value, so it has to be copied here.
  this->FDefaultValue = same->FDefaultValue;
  TVector::Assign(source);
}

template <typename T> bool TNumberVector<T>::Equals(const TVector& other) const {
  if (SameClass(other)) return TVector::Equals(other);
  return TGenericNumberVector<T>::Equals(other);
}

template <typename T> void TNumberVector<T>::Exchange(int32_t i, int32_t j) {
  this->CheckIndex(i);
  this->CheckIndex(j);
  T* a = this->Items();
  const T t = a[i];
  a[i] = a[j];
  a[j] = t;
}

template <typename T> void TNumberVector<T>::QuickSort(int32_t left, int32_t right) {
  // Tested before the index checks, so the bounds 0 and -1 of an empty vector are accepted.
  if (left >= right) return;
  this->CheckIndex(left);
  this->CheckIndex(right);
  StorageQuickSort(this->Items(), left, right, false);
}

template <typename T> void TNumberVector<T>::QuickSortDesc(int32_t left, int32_t right) {
  if (left >= right) return;
  this->CheckIndex(left);
  this->CheckIndex(right);
  StorageQuickSort(this->Items(), left, right, true);
}

// Two counting passes, low byte then high byte taken as signed: ascending
// signed order, equal elements in their first order.
template <typename T> bool TNumberVector<T>::RadixSort() {
  // The branch must be decided at compile time, because the code below does not compile for 32-bit
  // elements.
  if constexpr (sizeof(T) != 2) {
    return false;
  } else {
    const int32_t n = this->FCount;
    // Short vectors, and those whose copy would take more than a sixteenth of physical memory, are
    // declined before any element moves, so the caller can still sort them another way.
    if (n <= 40 || PhysicalMemorySize() / 16 < uint64_t(this->DataBytes())) return false;
    std::vector<int16_t> buffer(static_cast<size_t>(n));
    int16_t* a = this->Items();
    int32_t table[256];
    std::memset(table, 0, sizeof table);
    for (int32_t i = 0; i < n; ++i) ++table[uint16_t(a[i]) & 0xFF];
    // The running totals turn each count into the position just past the last slot of that byte
    // value.
    for (int k = 1; k < 256; ++k) table[k] += table[k - 1];
    // Going backward with a decrement before each store keeps equal bytes in their order. The
    // second pass depends on this: it must not disturb the low-byte order among elements with the
    // same high byte.
    for (int32_t i = n - 1; i >= 0; --i) buffer[size_t(--table[uint16_t(a[i]) & 0xFF])] = a[i];
    std::memset(table, 0, sizeof table);
    // Adding 128 puts negative values first: -32768 maps to 0, -1 to 127, 0 to 128 and 32767 to
    // 255.
    const auto high = [](int16_t v) { return (int(v) >> 8) + 128; };
    for (int32_t i = 0; i < n; ++i) ++table[high(buffer[size_t(i)])];
    for (int k = 1; k < 256; ++k) table[k] += table[k - 1];
    for (int32_t i = n - 1; i >= 0; --i) a[--table[high(buffer[size_t(i)])]] = buffer[size_t(i)];
    return true;
  }
}

template <typename T> void TNumberVector<T>::Sort() {
  if (!RadixSort()) TGenericNumberVector<T>::Sort();
}

template <typename T> void TNumberVector<T>::SortDesc() {
  // Reversing also reverses the order of equal elements, which makes no difference for plain
  // integers.
  if (RadixSort()) this->Reverse();
  else TGenericNumberVector<T>::SortDesc();
}

// The template bodies are visible here alone and the header declares these instances extern, so
// another element type would need its lines in both places.
template class TBaseNumberVector<int16_t>;
template class TBaseNumberVector<int32_t>;
template class TGenericNumberVector<int16_t>;
template class TGenericNumberVector<int32_t>;
template class TNumberVector<int16_t>;
template class TNumberVector<int32_t>;
