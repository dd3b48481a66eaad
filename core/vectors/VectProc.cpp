// Portable array kernels and the choice of the table.
#include "core/vectors/VectProc.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "core/vectors/CheckCPU.h"
#include "platform/rtl/Exceptions.h"

namespace {

// An 80-bit extended real stored in 10 bytes.
struct F80 {
  // A plain byte array adds no alignment or padding, so consecutive elements lie exactly 10 bytes
  // apart.
  unsigned char bytes[10];
};

// Widens one element to long double, which loses nothing for float or double. Copying through
// memcpy means p needs no particular alignment.
template <typename T> long double LoadReal(const void* p) {
  if constexpr (std::is_same_v<T, F80>) {
    // Zeroed first because long double takes more than 10 bytes in memory on x86; the copy sets
    // the ten value bytes and the rest keep a defined value.
    long double v = 0;
    std::memcpy(&v, p, 10);
    return v;
  } else {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
}

// Narrowing to float or double happens here, after the arithmetic was done in long double. The
// 10-byte form is copied without rounding.
template <typename T> void StoreReal(void* p, long double v) {
  if constexpr (std::is_same_v<T, F80>) {
    std::memcpy(p, &v, 10);
  } else {
    const T r = T(v);
    std::memcpy(p, &r, sizeof r);
  }
}

// Reads just sizeof(T) bytes from the address. On a little-endian machine an int32_t of 300
// (0x012C) read as int8_t gives 0x2C, that is 44.
template <typename T> T Scalar(const void* b) {
  T v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

template <typename T> using U = std::make_unsigned_t<T>;

// Goes through the unsigned type because signed overflow is undefined in C++. For int8_t, 127 + 1
// becomes 128 in unsigned arithmetic and comes back as -128.
template <typename T> T WrapAdd(T a, T b) { return T(U<T>(U<T>(a) + U<T>(b))); }
template <typename T> T WrapSub(T a, T b) { return T(U<T>(U<T>(a) - U<T>(b))); }
template <typename T> T WrapMul(T a, T b) {
  // Promote to an unsigned type at least as wide as int, so that 16-bit
  // products do not overflow int.
  using W = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, U<T>>;
  // For uint16_t, 65535 x 65535 is 0xFFFE0001, which fits unsigned but not int; the low 16 bits
  // kept here give 1.
  return T(U<T>(W(U<T>(a)) * W(U<T>(b))));
}
template <typename T> T CheckedDiv(T a, T b) {
  if (b == 0) throw EDivByZero("Division by zero");
  if constexpr (std::is_signed_v<T>) {
    // The processor's own divide instruction faults on the most negative 32- or 64-bit value
    // divided by -1, so this case is a negation instead. For int8_t, -128 gives -128 and 5 gives
    // -5.
    if (b == -1) return T(U<T>(0) - U<T>(a)); // wraps for the most negative value
  }
  return T(a / b);
}

template <typename T> int32_t AddVec(void* a, const void* b, int32_t n) {
  auto* d = static_cast<T*>(a);
  const auto* s = static_cast<const T*>(b);
  for (int32_t k = 0; k < n; ++k) d[k] = WrapAdd(d[k], s[k]);
  return 0;
}
template <typename T> int32_t SubVec(void* a, const void* b, int32_t n) {
  auto* d = static_cast<T*>(a);
  const auto* s = static_cast<const T*>(b);
  for (int32_t k = 0; k < n; ++k) d[k] = WrapSub(d[k], s[k]);
  return 0;
}
// The early return comes before the scalar is read, so b is not touched for an empty array. The
// scalar is copied before the loop, so it keeps its value even if b points into the array being
// changed.
template <typename T> int32_t AddScal(void* a, const void* b, int32_t n) {
  if (n <= 0) return 0;
  auto* d = static_cast<T*>(a);
  const T v = Scalar<T>(b);
  for (int32_t k = 0; k < n; ++k) d[k] = WrapAdd(d[k], v);
  return 0;
}
template <typename T> int32_t SubScal(void* a, const void* b, int32_t n) {
  if (n <= 0) return 0;
  auto* d = static_cast<T*>(a);
  const T v = Scalar<T>(b);
  for (int32_t k = 0; k < n; ++k) d[k] = WrapSub(d[k], v);
  return 0;
}
template <typename T> int32_t MulScal(void* a, const void* b, int32_t n) {
  if (n <= 0) return 0;
  auto* d = static_cast<T*>(a);
  const T v = Scalar<T>(b);
  for (int32_t k = 0; k < n; ++k) d[k] = WrapMul(d[k], v);
  return 0;
}
template <typename T> int32_t DivScal(void* a, const void* b, int32_t n) {
  if (n <= 0) return 0;
  auto* d = static_cast<T*>(a);
  const T v = Scalar<T>(b);
  // Tested before the loop, so the array is still unchanged when the exception leaves. An empty
  // array has already returned, so a zero divisor raises nothing there.
  if (v == 0) throw EDivByZero("Division by zero");
  for (int32_t k = 0; k < n; ++k) d[k] = CheckedDiv(d[k], v);
  return 0;
}

// The distance in bytes between elements, used by RealVec and RealScal to step through the array.
template <typename T> constexpr size_t RealSize() {
  if constexpr (std::is_same_v<T, F80>) return 10;
  else return sizeof(T);
}

enum TRealOp { roAdd, roSub, roMul, roDiv };
// Division makes no test for zero, unlike CheckedDiv: the result follows the floating-point rules,
// infinity or NaN while those exceptions are masked.
template <typename T, TRealOp Op> long double RealOp(long double x, long double y) {
  if constexpr (Op == roAdd) return x + y;
  else if constexpr (Op == roSub) return x - y;
  else if constexpr (Op == roMul) return x * y;
  else return x / y;
}

template <typename T, TRealOp Op> int32_t RealVec(void* a, const void* b, int32_t n) {
  auto* d = static_cast<unsigned char*>(a);
  const auto* s = static_cast<const unsigned char*>(b);
  constexpr size_t size = RealSize<T>();
  for (int32_t k = 0; k < n; ++k)
    StoreReal<T>(d + k * size, RealOp<T, Op>(LoadReal<T>(d + k * size), LoadReal<T>(s + k * size)));
  return 0;
}
// The scalar is read in the element's own format, so b must point to a float for the F32 kernels,
// a double for F64 and a 10-byte real for F80.
template <typename T, TRealOp Op> int32_t RealScal(void* a, const void* b, int32_t n) {
  if (n <= 0) return 0;
  auto* d = static_cast<unsigned char*>(a);
  constexpr size_t size = RealSize<T>();
  const long double v = LoadReal<T>(b);
  for (int32_t k = 0; k < n; ++k) StoreReal<T>(d + k * size, RealOp<T, Op>(LoadReal<T>(d + k * size), v));
  return 0;
}

// Adds in uint32_t so that wrapping is defined. An int8_t of -1 becomes 0xFFFFFFFF and so
// subtracts 1, while a uint8_t of 255 adds 255.
template <typename T> int32_t Sum(void* a, const void*, int32_t n) {
  const auto* s = static_cast<const T*>(a);
  uint32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += uint32_t(int32_t(s[k])); // sign- or zero-extended by T
  return int32_t(sum);
}

// One product always fits int32_t, the largest being 32768 x 32768 = 2^30. The running sum may
// wrap: two such products give 2^31, returned as the most negative value.
int32_t Dot16(void* a, const void* b, int32_t n) {
  const auto* x = static_cast<const int16_t*>(a);
  const auto* y = static_cast<const int16_t*>(b);
  uint32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += uint32_t(int32_t(x[k]) * int32_t(y[k]));
  return int32_t(sum);
}

TKernelTable MakePortable() {
  // Starts with null pointers, so an index added to TKernelIndex needs its own assignment below;
  // without one, a call through that slot would jump to null.
  TKernelTable t{};
  t[AddVecI8] = AddVec<int8_t>;
  t[SubVecI8] = SubVec<int8_t>;
  t[AddVecU8] = AddVec<uint8_t>;
  t[SubVecU8] = SubVec<uint8_t>;
  t[AddVecI16] = AddVec<int16_t>;
  t[SubVecI16] = SubVec<int16_t>;
  t[AddVecU16] = AddVec<uint16_t>;
  t[SubVecU16] = SubVec<uint16_t>;
  t[MulScal16] = MulScal<int16_t>;
  t[AddVecI32] = AddVec<int32_t>;
  t[SubVecI32] = SubVec<int32_t>;
  t[AddVecU32] = AddVec<uint32_t>;
  t[SubVecU32] = SubVec<uint32_t>;
  t[AddVecI64] = AddVec<int64_t>;
  t[SubVecI64] = SubVec<int64_t>;
  t[AddScalI8] = AddScal<int8_t>;
  t[SubScalI8] = SubScal<int8_t>;
  t[AddScalU8] = AddScal<uint8_t>;
  t[SubScalU8] = SubScal<uint8_t>;
  t[AddScalI16] = AddScal<int16_t>;
  t[SubScalI16] = SubScal<int16_t>;
  t[AddScalU16] = AddScal<uint16_t>;
  t[SubScalU16] = SubScal<uint16_t>;
  t[AddScalI32] = AddScal<int32_t>;
  t[SubScalI32] = SubScal<int32_t>;
  t[AddScalU32] = AddScal<uint32_t>;
  t[SubScalU32] = SubScal<uint32_t>;
  t[AddScalI64] = AddScal<int64_t>;
  t[SubScalI64] = SubScal<int64_t>;
  t[MulVecF32] = RealVec<float, roMul>;
  t[MulVecF64] = RealVec<double, roMul>;
  t[MulVecF80] = RealVec<F80, roMul>;
  t[DivVecF32] = RealVec<float, roDiv>;
  t[DivVecF64] = RealVec<double, roDiv>;
  t[DivVecF80] = RealVec<F80, roDiv>;
  t[MulScalI8] = MulScal<int8_t>;
  t[DivScalI8] = DivScal<int8_t>;
  t[MulScalU8] = MulScal<uint8_t>;
  t[DivScalU8] = DivScal<uint8_t>;
  t[MulScalI16] = MulScal<int16_t>;
  t[DivScalI16] = DivScal<int16_t>;
  t[MulScalU16] = MulScal<uint16_t>;
  t[DivScalU16] = DivScal<uint16_t>;
  t[MulScalI32] = MulScal<int32_t>;
  t[DivScalI32] = DivScal<int32_t>;
  t[MulScalU32] = MulScal<uint32_t>;
  t[DivScalU32] = DivScal<uint32_t>;
  t[MulScalI64] = MulScal<int64_t>;
  t[DivScalI64] = DivScal<int64_t>;
  t[AddVecF32] = RealVec<float, roAdd>;
  t[SubVecF32] = RealVec<float, roSub>;
  t[AddVecF64] = RealVec<double, roAdd>;
  t[SubVecF64] = RealVec<double, roSub>;
  t[AddVecF80] = RealVec<F80, roAdd>;
  t[SubVecF80] = RealVec<F80, roSub>;
  t[AddScalF32] = RealScal<float, roAdd>;
  t[SubScalF32] = RealScal<float, roSub>;
  t[AddScalF64] = RealScal<double, roAdd>;
  t[SubScalF64] = RealScal<double, roSub>;
  t[AddScalF80] = RealScal<F80, roAdd>;
  t[SubScalF80] = RealScal<F80, roSub>;
  t[MulScalF32] = RealScal<float, roMul>;
  t[MulScalF64] = RealScal<double, roMul>;
  t[MulScalF80] = RealScal<F80, roMul>;
  t[SumI8] = Sum<int8_t>;
  t[SumU8] = Sum<uint8_t>;
  t[SumI16] = Sum<int16_t>;
  t[SumU16] = Sum<uint16_t>;
  t[SumI32] = Sum<int32_t>;
  t[SumU32] = Sum<uint32_t>;
  t[DotI16] = Dot16;
  return t;
}

// Built on the first call, so it is ready even when a static initializer elsewhere asks for it.
const TKernelTable& Portable() {
  static const TKernelTable table = MakePortable();
  return table;
}

// The portable copy must come first: fill overwrites just the slots it has a version for, and
// integer division, for example, stays portable in both SIMD tables.
TKernelTable WithSimd(void (*fill)(TKernelTable&)) {
  TKernelTable t = Portable();
  fill(t);
  return t;
}

TKernelPath BestPath() {
  if (KernelPathAvailable(kpAvx2)) return kpAvx2;
  if (KernelPathAvailable(kpSse2)) return kpSse2;
  return kpPortable;
}

} // namespace

bool KernelPathAvailable(TKernelPath path) {
  switch (path) {
  case kpPortable: return true;
  case kpSse2: return CpuInfo().HasSSE2;
  case kpAvx2: return CpuInfo().HasAVX2;
  }
  // Reached for a value outside the enumeration, which KernelTableFor then answers with the
  // portable table.
  return false;
}

const TKernelTable& KernelTableFor(TKernelPath path) {
  // Both tables are built on the first call, whatever the processor. That runs no SIMD
  // instruction, since filling a table just stores function addresses.
  static const TKernelTable sse2 = WithSimd(FillSse2Kernels);
  static const TKernelTable avx2 = WithSimd(FillAvx2Kernels);
  // Handing out a table the processor lacks would end in an illegal instruction at the first
  // kernel call.
  if (!KernelPathAvailable(path)) return Portable();
  switch (path) {
  case kpSse2: return sse2;
  case kpAvx2: return avx2;
  default: return Portable();
  }
}

TKernelPath KernelPath() {
  static const TKernelPath path = BestPath();
  return path;
}

const TKernelTable& KernelTable() {
  // Binds to a table with static lifetime, so the reference stays valid and later calls skip the
  // choice.
  static const TKernelTable& table = KernelTableFor(KernelPath());
  return table;
}

const char* KernelPathName(TKernelPath path) {
  switch (path) {
  case kpSse2: return "SSE2";
  case kpAvx2: return "AVX2";
  default: return "portable";
  }
}
