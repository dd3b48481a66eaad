// The vector library's containers: TVector, a growable array of fixed-size
// elements with its stream layout, and TSortableVector, which adds sorting
// through three element accessors.
//
// Stream layout (little-endian, no padding): count (int32), element size
// (int16), count x element size bytes of elements; typed vectors append
// their default value.
//
// Capacity is always a multiple of 4 and grows by 4 (up to 8), 16 (up to
// 64), then by a quarter; it shrinks when a quarter of it lies unused.
// Indexes are checked: a bad one raises EVectorError rather than reaching
// outside the storage.
#pragma once

#include <cstdint>

#include "core/vectors/VStream.h"
#include "core/vectors/VectorErrors.h"
#include "platform/rtl/Object.h"

class TVectorObject : public TObject {
public:
  LEXARO_CLASS_NAME(TVectorObject)
};

class TVector : public TVectorObject {
public:
  LEXARO_CLASS_NAME(TVector)
  static constexpr int64_t MaxDataBytes = 0x3FFFFFFF;

  explicit TVector(uint16_t elementSize);
  ~TVector() override;
  TVector(const TVector&) = delete;
  TVector& operator=(const TVector&) = delete;

  virtual int32_t GetCount() const { return FCount; }
  virtual void SetCount(int32_t n);
  virtual void InitElements(int64_t byteOffset, int32_t count);
  virtual void MakeRoom(int32_t index);
  virtual void SetCapacity(int32_t n);
  virtual void WriteToStream(TVectorStream& stream) const;
  virtual void ReadFromStream(TVectorStream& stream);
  virtual void Assign(const TVector& source);
  virtual void AssignRange(int32_t index, const TVector& source, int32_t first, int32_t last);
  virtual void ExchangeRange(int32_t i, int32_t j, int32_t count);
  virtual bool Equals(const TVector& other) const;
  virtual void Delete(int32_t index);
  virtual void DeleteRange(int32_t index, int32_t count);
  virtual void Clear() { SetCount(0); }
  virtual int64_t StreamSize() const { return int64_t(FElementSize) * FCount + 10; }
  virtual void Pack() { SetCapacity(FCount); }

  void Reallocate(int32_t n);
  void ReallocateRaw(int32_t n);
  int64_t DataBytes() const { return int64_t((FCount + 3) & ~3) * FElementSize; }

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  uint16_t ElementSize() const { return FElementSize; }
  void* Data() { return FData; }
  const void* Data() const { return FData; }

protected:
  unsigned char* At(int32_t index) const { return FData + int64_t(index) * FElementSize; }
  void CheckIndex(int32_t index) const;          // 0 <= index < Count
  void CheckRange(int32_t index, int32_t count) const;

  unsigned char* FData = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  uint16_t FElementSize;
};

class TSortableVector : public TVector {
public:
  LEXARO_CLASS_NAME(TSortableVector)
  static constexpr int KeySize = 1024;
  using TVector::TVector;

  // -1, 0 or 1 as the element at index is below, equal to or above the key.
  virtual int Compare(int32_t index, const void* key) const = 0;
  virtual void Exchange(int32_t i, int32_t j) = 0;
  virtual void GetKey(int32_t index, void* key) const = 0;
  virtual void QuickSort(int32_t left, int32_t right);
  virtual void QuickSortDesc(int32_t left, int32_t right);
  virtual void Sort();
  virtual void SortDesc();
  void Reverse();
};
