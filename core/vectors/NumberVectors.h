// Number vectors: signed 16-bit and 32-bit integers in one design for both
// widths. TGenericNumberVector does every operation through its two element
// accessors; TNumberVector stores the elements itself and works on its
// storage directly, with the array kernels for the bulk arithmetic.
//
// Elements are signed; arithmetic wraps in the element width. Sums and
// products that give a 32-bit result wrap in 32 bits. Indexes and the
// lengths of vector arguments are checked (EVectorError), and integer
// division by zero raises EDivByZero.
#pragma once

#include <cstdint>

#include "core/vectors/Vectors.h"

// Any number vector of either width, as the element-wise operations take it.
class TAnyNumberVector : public TSortableVector {
public:
  LEXARO_CLASS_NAME(TAnyNumberVector)
  using TSortableVector::TSortableVector;
  virtual int32_t ValueAt(int32_t index) const = 0; // sign-extended
};

template <typename T> class TBaseNumberVector : public TAnyNumberVector {
public:
  const char* ClassName() const noexcept override { return sizeof(T) == 2 ? "TBase16Vector" : "TBase32Vector"; }
  TBaseNumberVector() : TAnyNumberVector(uint16_t(sizeof(T))) {}
  void GetKey(int32_t index, void* key) const override;
  // Storage scans: -1 when none.
  void FillValue(T value);
  int32_t IndexOfValue(int32_t start, T value) const;
  int32_t LastIndexOfValue(int32_t start, T value) const;
  int32_t CountValue(T value) const;

protected:
  T* Items() const { return reinterpret_cast<T*>(FData); }
};
using TBase16Vector = TBaseNumberVector<int16_t>;
using TBase32Vector = TBaseNumberVector<int32_t>;

template <typename T> class TGenericNumberVector : public TBaseNumberVector<T> {
public:
  const char* ClassName() const noexcept override { return "TGenericNumberVector"; }
  TGenericNumberVector(int32_t count, T defaultValue);

  T DefaultValue() const { return FDefaultValue; }
  int32_t ValueAt(int32_t index) const override { return Get(index); }

  virtual T Get(int32_t index) const = 0;
  virtual void Set(int32_t index, T value) = 0;
  virtual void Reset();
  virtual void Fill(T value);
  virtual void Insert(int32_t index, T value);
  virtual int32_t IndexFrom(int32_t start, T value) const;
  virtual int32_t LastIndexFrom(int32_t start, T value) const;
  virtual int32_t CountOf(T value) const;
  virtual void Append(const TAnyNumberVector& other);
  virtual void AddScalar(T v);
  virtual void SubScalar(T v);
  virtual void AddVector(const TAnyNumberVector& other);
  virtual void AddScaled(T factor, const TAnyNumberVector& other);
  virtual void SubVector(const TAnyNumberVector& other);
  virtual void MulVector(const TAnyNumberVector& other);
  virtual void DivVector(const TAnyNumberVector& other);
  virtual void MulScalar(T v);
  virtual void DivScalar(T v);
  virtual void Progression(T start, T step);
  virtual T Min() const;
  virtual T Max() const;
  virtual int32_t MinIndexFrom(int32_t start, T& value) const;
  virtual int32_t MaxIndexFrom(int32_t start, T& value) const;
  virtual int32_t Sum() const;
  virtual int32_t SumOfSquares() const;
  virtual int32_t DotProduct(const TAnyNumberVector& other) const;
  virtual int32_t SquaredDistance(const TAnyNumberVector& other) const;
  virtual int32_t ManhattanDistance(const TAnyNumberVector& other) const;
  virtual T AddAt(int32_t index, T v);
  virtual T SubAt(int32_t index, T v);
  virtual T MulAt(int32_t index, T v);
  virtual T DivAt(int32_t index, T v);
  virtual T OrAt(int32_t index, T v);
  virtual T XorAt(int32_t index, T v);
  virtual T AndAt(int32_t index, T v);
  virtual T NotAt(int32_t index);

  int32_t Add(T value);
  // Binary search of an ascending vector: index is the first position whose
  // element is not below value (Count when none); true when value occurs.
  bool FindSorted(T value, int32_t& index) const;
  // Deletes the first value from start on; its index, or -1.
  int32_t RemoveValue(int32_t start, T value);

  void InitElements(int64_t byteOffset, int32_t count) override;
  void WriteToStream(TVectorStream& stream) const override;
  void ReadFromStream(TVectorStream& stream) override;
  void Assign(const TVector& source) override;
  void AssignRange(int32_t index, const TVector& source, int32_t first, int32_t last) override;
  void ExchangeRange(int32_t i, int32_t j, int32_t count) override;
  bool Equals(const TVector& other) const override;
  int Compare(int32_t index, const void* key) const override;
  void Exchange(int32_t i, int32_t j) override;
  int64_t StreamSize() const override { return TVector::StreamSize(); }

protected:
  // An argument vector must hold at least Count elements.
  void CheckLength(const TAnyNumberVector& other) const;
  const TGenericNumberVector& SameWidth(const TVector& other, const char* error) const;
  T FDefaultValue;
};

template <typename T> class TNumberVector : public TGenericNumberVector<T> {
public:
  const char* ClassName() const noexcept override { return "TNumberVector"; }
  explicit TNumberVector(int32_t count = 0, T defaultValue = 0) : TGenericNumberVector<T>(count, defaultValue) {}

  T Get(int32_t index) const override;
  void Set(int32_t index, T value) override;
  void Fill(T value) override;
  void Insert(int32_t index, T value) override;
  int32_t IndexFrom(int32_t start, T value) const override;
  int32_t LastIndexFrom(int32_t start, T value) const override;
  int32_t CountOf(T value) const override;
  void Append(const TAnyNumberVector& other) override;
  void AddScalar(T v) override;
  void SubScalar(T v) override;
  void AddVector(const TAnyNumberVector& other) override;
  void SubVector(const TAnyNumberVector& other) override;
  void MulScalar(T v) override;
  void DivScalar(T v) override;
  int32_t Sum() const override;
  int32_t DotProduct(const TAnyNumberVector& other) const override;
  void Assign(const TVector& source) override;
  bool Equals(const TVector& other) const override;
  void Exchange(int32_t i, int32_t j) override;
  void QuickSort(int32_t left, int32_t right) override;
  void QuickSortDesc(int32_t left, int32_t right) override;
  void Sort() override;
  void SortDesc() override;

private:
  const TNumberVector* SameClass(const TVector& other) const;
  bool RadixSort();
};

using TNumberVector16 = TNumberVector<int16_t>;
using TNumberVector32 = TNumberVector<int32_t>;

extern template class TBaseNumberVector<int16_t>;
extern template class TBaseNumberVector<int32_t>;
extern template class TGenericNumberVector<int16_t>;
extern template class TGenericNumberVector<int32_t>;
extern template class TNumberVector<int16_t>;
extern template class TNumberVector<int32_t>;
