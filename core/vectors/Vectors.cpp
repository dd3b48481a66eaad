// TVector and TSortableVector.
#include "core/vectors/Vectors.h"

#include <cstdlib>
#include <cstring>

#include "core/vectors/VectorMemory.h"

namespace {

// Keeps fixed-size elements in one heap block and sorts them through accessors that a derived
// class supplies. Public operations check their arguments, then resize through Reallocate, which
// zeroes the slots behind the count, or through the unchecked ReallocateRaw. Elements move as raw
// bytes, so the block may change address and a pointer from At is good only until the next resize.
// FCount is raised after the storage exists and, when deleting, lowered before it shrinks.
int32_t RoundUp4(int32_t n) { return int32_t((int64_t(n) + 3) & ~int64_t(3)); }

} // namespace

TVector::TVector(uint16_t elementSize) : FElementSize(elementSize) {}

TVector::~TVector() { std::free(FData); }

void TVector::CheckIndex(int32_t index) const {
  if (index < 0 || index >= FCount) RaiseVectorError(*this, "index out of bounds (%d)", {index});
}

// The sum is taken in 64 bits, so a large count cannot wrap and pass. The message names the last
// index wanted: index 3 with count 4 in a vector of 5 reports 6.
void TVector::CheckRange(int32_t index, int32_t count) const {
  if (index < 0 || count < 0 || int64_t(index) + count > FCount)
    RaiseVectorError(*this, "index out of bounds (%d)", {index < 0 || count < 0 ? index : index + count - 1});
}

void TVector::ReallocateRaw(int32_t n) {
  const int32_t rounded = RoundUp4(n < 0 ? 0 : n);
  if (rounded == FCapacity) return;
  if (rounded == 0) {
    std::free(FData);
    FData = nullptr;
  } else {
    void* p = std::realloc(FData, size_t(int64_t(rounded) * FElementSize));
    // Thrown before FData or FCapacity changes, so the old block and its elements stay owned and
    // usable.
    if (!p) throw EOutOfMemory("Out of memory");
    FData = static_cast<unsigned char*>(p);
  }
  FCapacity = rounded;
}

void TVector::Reallocate(int32_t n) {
  if (n < 0) RaiseVectorError(*this, "wrong vector size (%d)", {n});
  const int32_t rounded = RoundUp4(n);
  if (rounded != FCapacity) {
    const int64_t bytes = int64_t(rounded) * FElementSize;
    if (bytes > MaxDataBytes) RaiseVectorError(*this, "data too large (%d)", {bytes});
    ReallocateRaw(rounded);
  }
  // FCount is still the old count here, so growth from 5 to 7 clears slots 5 to 7 and no stale
  // bytes turn into elements.
  if (FCount < rounded) InitElements(int64_t(FCount) * FElementSize, rounded - FCount);
}

void TVector::SetCount(int32_t n) {
  Reallocate(n);
  FCount = n;
}

void TVector::InitElements(int64_t byteOffset, int32_t count) {
  if (count > 0) std::memset(FData + byteOffset, 0, size_t(int64_t(count) * FElementSize));
}

// Opens a gap at index, and index equal to the count appends. The gap keeps the bytes of the
// element that stood there, so the caller has to fill it.
void TVector::MakeRoom(int32_t index) {
  if (index < 0 || index > FCount) RaiseVectorError(*this, "index out of bounds (%d)", {index});
  if (FCount >= FCapacity) {
    // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, then 76 + 19 = 95, which Reallocate
    // rounds to 96.
    int64_t grown = FCapacity > 64 ? FCapacity + FCapacity / 4 : FCapacity > 8 ? FCapacity + 16 : FCapacity + 4;
    if (grown > 0x7FFFFFFC) grown = 0x7FFFFFFC;
    Reallocate(int32_t(grown));
  }
  std::memmove(At(index + 1), At(index), size_t(int64_t(FCount - index) * FElementSize));
  ++FCount;
}

void TVector::SetCapacity(int32_t n) {
  if (n < FCount) RaiseVectorError(*this, "wrong vector size (%d)", {n});
  Reallocate(n);
}

void TVector::WriteToStream(TVectorStream& stream) const {
  WriteInt32(stream, FCount);
  WriteInt16(stream, int16_t(FElementSize));
  if (FCount > 0) WriteExact(stream, FData, int64_t(FCount) * FElementSize);
}

void TVector::ReadFromStream(TVectorStream& stream) {
  // Clearing first frees the block, so no capacity counted in the old element size outlives the
  // change of FElementSize. The count is set last: an exception on the way leaves an empty vector.
  Clear();
  const int32_t count = ReadInt32(stream);
  const uint16_t size = uint16_t(ReadInt16(stream));
  // A damaged count must not become a vector of negative size.
  if (count < 0) RaiseStreamError(stream, "wrong vector size (%d)", {count});
  FElementSize = size;
  if (count >= 1) {
    Reallocate(count);
    ReadExact(stream, FData, int64_t(count) * FElementSize);
    FCount = count;
  }
}

void TVector::Assign(const TVector& source) {
  if (source.FElementSize != FElementSize) RaiseVectorError(*this, "assign error");
  if (&source == this) return;
  ReallocateRaw(source.FCount);
  FCount = source.FCount;
  if (FCount > 0) std::memcpy(FData, source.FData, size_t(int64_t(FCount) * FElementSize));
  if (FCount < FCapacity) InitElements(int64_t(FCount) * FElementSize, FCapacity - FCount);
}

void TVector::AssignRange(int32_t index, const TVector& source, int32_t first, int32_t last) {
  if (source.FElementSize != FElementSize) RaiseVectorError(*this, "assign error");
  if (last < first) return;
  source.CheckRange(first, last - first + 1);
  if (index < 0 || index > FCount) RaiseVectorError(*this, "index out of bounds (%d)", {index});
  const int32_t n = last - first + 1;
  // The source range is checked before this growth, so a bad range leaves the target unchanged.
  // Addresses are taken afterwards because source may be this vector: copying 0 to 4 onto index 3
  // of 5 elements grows it to 8, and memmove copes with the overlap.
  if (FCount < index + n) SetCount(index + n);
  std::memmove(At(index), source.At(first), size_t(int64_t(n) * FElementSize));
}

void TVector::ExchangeRange(int32_t i, int32_t j, int32_t count) {
  if (count <= 0) return;
  CheckRange(i, count);
  CheckRange(j, count);
  SwapMemory(At(i), At(j), int64_t(count) * FElementSize);
}

bool TVector::Equals(const TVector& other) const {
  return FCount == other.FCount && FElementSize == other.FElementSize &&
         SameMemory(FData, other.FData, int64_t(FCount) * FElementSize);
}

void TVector::Delete(int32_t index) {
  CheckIndex(index);
  std::memmove(At(index), At(index + 1), size_t(int64_t(FCount - index - 1) * FElementSize));
  --FCount;
  // With capacity 16, a count of 12 leaves 4 spare and only clears the vacated slot; at 11 the
  // spare 5 exceeds 16 / 4 and the capacity drops to 12.
  if (FCapacity - FCount > FCapacity / 4) Reallocate(FCount);
  else InitElements(int64_t(FCount) * FElementSize, 1);
}

void TVector::DeleteRange(int32_t index, int32_t count) {
  if (count <= 0) return;
  CheckRange(index, count);
  std::memmove(At(index), At(index + count), size_t(int64_t(FCount - index - count) * FElementSize));
  FCount -= count;
  Reallocate(FCount);
  InitElements(int64_t(FCount) * FElementSize, FCapacity - FCount);
}

namespace {

// One quicksort serves both orders: Compare answers -1, 0 or 1, so the
// descending order is the ascending one with the answer's sign turned.
void SortRange(TSortableVector& v, int32_t left, int32_t right, bool descending) {
  unsigned char key[TSortableVector::KeySize];
  const int sign = descending ? -1 : 1;
  while (left < right) {
    int32_t i = left, j = right;
    // The pivot is copied out because Exchange may move the element it came from. A key therefore
    // has to fit in KeySize bytes.
    v.GetKey(left + (right - left) / 2, key);
    do {
      while (sign * v.Compare(i, key) < 0) ++i;
      while (sign * v.Compare(j, key) > 0) --j;
      if (i <= j) {
        // Reached with i equal to j as well, so Exchange has to accept the same index twice.
        v.Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurse into the smaller part and go on with the larger, so that the
    // depth stays logarithmic whatever the input.
    if (j - left < right - i) {
      if (left < j) SortRange(v, left, j, descending);
      left = i;
    } else {
      if (i < right) SortRange(v, i, right, descending);
      right = j;
    }
  }
}

} // namespace

void TSortableVector::QuickSort(int32_t left, int32_t right) { SortRange(*this, left, right, false); }

void TSortableVector::QuickSortDesc(int32_t left, int32_t right) { SortRange(*this, left, right, true); }

void TSortableVector::Sort() {
  if (GetCount() >= 2) QuickSort(0, GetCount() - 1);
}

void TSortableVector::SortDesc() {
  if (GetCount() >= 2) QuickSortDesc(0, GetCount() - 1);
}

void TSortableVector::Reverse() {
  const int32_t n = GetCount();
  // An odd middle element stays put: 5 elements swap 0 with 4 and 1 with 3.
  for (int32_t k = 0; k < n / 2; ++k) Exchange(k, n - 1 - k);
}
