// SIMD versions of the array kernels, for SSE2 and AVX2. Each is compiled
// for its instruction set alone (target attributes), so the program still
// runs on a processor without it; the table is chosen at run time. Whole
// registers are processed first, the remainder one element at a time with
// the portable arithmetic, so results equal the portable kernels exactly.
#include "core/vectors/VectProc.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstring>
#include <type_traits>

// 32-bit Windows keeps the stack 4-byte aligned; vector spills need 16 or 32.
#if defined(__i386__)
#define LEXARO_REALIGN __attribute__((force_align_arg_pointer))
#else
#define LEXARO_REALIGN
#endif
// A function that uses the intrinsics must carry this attribute or the compiler rejects them,
// unless the whole build already targets that instruction set.
#define SSE2_FN __attribute__((target("sse2"))) LEXARO_REALIGN
#define AVX2_FN __attribute__((target("avx2"))) LEXARO_REALIGN

namespace {

// The helpers down to Scalar repeat the arithmetic of VectProc.cpp for the tail elements. A change
// to wrapping there must be made here too, or results would depend on an element's position in the
// array.
template <typename T> using U = std::make_unsigned_t<T>;
template <typename T> T WrapAdd(T a, T b) { return T(U<T>(U<T>(a) + U<T>(b))); }
template <typename T> T WrapSub(T a, T b) { return T(U<T>(U<T>(a) - U<T>(b))); }
// Multiplies as unsigned, since two large 16-bit values would overflow int. For 300 x 300 the
// product 90000 keeps its low 16 bits, 90000 - 65536 = 24464.
int16_t WrapMul16(int16_t a, int16_t b) { return int16_t(uint16_t(unsigned(uint16_t(a)) * unsigned(uint16_t(b)))); }
// Unsigned multiplication wraps modulo 2^32, matching the low halves that _mm256_mullo_epi32
// keeps; 65536 x 65536 gives 0.
int32_t WrapMul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
template <typename T> T Scalar(const void* b) {
  T v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

// Element-wise kernel over whole registers, then the tail.
#define VEC_KERNEL(NAME, ATTR, T, VT, LOAD, STORE, VOP, TAILOP)                       \
  ATTR int32_t NAME(void* a, const void* b, int32_t n) {                            \
    auto* d = static_cast<T*>(a);                                                   \
    const auto* s = static_cast<const T*>(b);                                       \
    constexpr int32_t lanes = int32_t(sizeof(VT) / sizeof(T));                      \
    int32_t k = 0;                                                                  \
    for (; k + lanes <= n; k += lanes) {                                            \
      const VT x = LOAD(reinterpret_cast<const VT*>(d + k));                        \
      const VT y = LOAD(reinterpret_cast<const VT*>(s + k));                        \
      STORE(reinterpret_cast<VT*>(d + k), VOP(x, y));                               \
    }                                                                               \
    for (; k < n; ++k) d[k] = TAILOP(d[k], s[k]);                                   \
    return 0;                                                                       \
  }

// As VEC_KERNEL, but SET1 copies the scalar into each lane once before the loop. With int8_t
// elements and a 16-byte register, n = 35 runs the register loop at k = 0 and 16, then the tail
// handles elements 32 to 34. The return for n <= 0 precedes the read of b, as in the portable
// AddScal.
#define SCAL_KERNEL(NAME, ATTR, T, VT, LOAD, STORE, SET1, VOP, TAILOP)                \
  ATTR int32_t NAME(void* a, const void* b, int32_t n) {                            \
    if (n <= 0) return 0;                                                           \
    auto* d = static_cast<T*>(a);                                                   \
    const T v = Scalar<T>(b);                                                       \
    const VT y = SET1(v);                                                           \
    constexpr int32_t lanes = int32_t(sizeof(VT) / sizeof(T));                      \
    int32_t k = 0;                                                                  \
    for (; k + lanes <= n; k += lanes) {                                            \
      const VT x = LOAD(reinterpret_cast<const VT*>(d + k));                        \
      STORE(reinterpret_cast<VT*>(d + k), VOP(x, y));                               \
    }                                                                               \
    for (; k < n; ++k) d[k] = TAILOP(d[k], v);                                      \
    return 0;                                                                       \
  }

// ---- SSE2 ----
#define L128 _mm_loadu_si128
// The unaligned load and store forms are needed because array elements need not start on a 16-byte
// boundary.
#define S128 _mm_storeu_si128
// The kernels are written for signed elements but serve unsigned ones too, because wrapped
// addition and subtraction give the same bits. The bytes 200 + 100 give 300 - 256 = 44, and read
// as signed, -56 + 100 is 44 as well. The plain add and sub intrinsics are required here; the
// saturating ones would stop at the limit instead of wrapping.
VEC_KERNEL(AddVec8Sse2, SSE2_FN, int8_t, __m128i, L128, S128, _mm_add_epi8, WrapAdd<int8_t>)
VEC_KERNEL(SubVec8Sse2, SSE2_FN, int8_t, __m128i, L128, S128, _mm_sub_epi8, WrapSub<int8_t>)
VEC_KERNEL(AddVec16Sse2, SSE2_FN, int16_t, __m128i, L128, S128, _mm_add_epi16, WrapAdd<int16_t>)
VEC_KERNEL(SubVec16Sse2, SSE2_FN, int16_t, __m128i, L128, S128, _mm_sub_epi16, WrapSub<int16_t>)
VEC_KERNEL(AddVec32Sse2, SSE2_FN, int32_t, __m128i, L128, S128, _mm_add_epi32, WrapAdd<int32_t>)
VEC_KERNEL(SubVec32Sse2, SSE2_FN, int32_t, __m128i, L128, S128, _mm_sub_epi32, WrapSub<int32_t>)
VEC_KERNEL(AddVec64Sse2, SSE2_FN, int64_t, __m128i, L128, S128, _mm_add_epi64, WrapAdd<int64_t>)
VEC_KERNEL(SubVec64Sse2, SSE2_FN, int64_t, __m128i, L128, S128, _mm_sub_epi64, WrapSub<int64_t>)
SCAL_KERNEL(AddScal8Sse2, SSE2_FN, int8_t, __m128i, L128, S128, _mm_set1_epi8, _mm_add_epi8, WrapAdd<int8_t>)
SCAL_KERNEL(SubScal8Sse2, SSE2_FN, int8_t, __m128i, L128, S128, _mm_set1_epi8, _mm_sub_epi8, WrapSub<int8_t>)
SCAL_KERNEL(AddScal16Sse2, SSE2_FN, int16_t, __m128i, L128, S128, _mm_set1_epi16, _mm_add_epi16, WrapAdd<int16_t>)
SCAL_KERNEL(SubScal16Sse2, SSE2_FN, int16_t, __m128i, L128, S128, _mm_set1_epi16, _mm_sub_epi16, WrapSub<int16_t>)
SCAL_KERNEL(AddScal32Sse2, SSE2_FN, int32_t, __m128i, L128, S128, _mm_set1_epi32, _mm_add_epi32, WrapAdd<int32_t>)
SCAL_KERNEL(SubScal32Sse2, SSE2_FN, int32_t, __m128i, L128, S128, _mm_set1_epi32, _mm_sub_epi32, WrapSub<int32_t>)
SCAL_KERNEL(AddScal64Sse2, SSE2_FN, int64_t, __m128i, L128, S128, _mm_set1_epi64x, _mm_add_epi64, WrapAdd<int64_t>)
SCAL_KERNEL(SubScal64Sse2, SSE2_FN, int64_t, __m128i, L128, S128, _mm_set1_epi64x, _mm_sub_epi64, WrapSub<int64_t>)
SCAL_KERNEL(MulScal16Sse2, SSE2_FN, int16_t, __m128i, L128, S128, _mm_set1_epi16, _mm_mullo_epi16, WrapMul16)

SSE2_FN uint32_t Lanes32Sse2(__m128i v) {
  // Spills the four partial sums to memory and adds them as unsigned, so the total wraps modulo
  // 2^32 just as a one-by-one sum would.
  uint32_t lane[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), v);
  return lane[0] + lane[1] + lane[2] + lane[3];
}

// SSE2 has no instruction that sign-extends words directly, so multiplying by ones and adding
// neighbours does the widening: the pair -5, 7 becomes the 32-bit value 2. A pair sum lies between
// -65536 and 65534, so this step cannot overflow its lane.
SSE2_FN int32_t SumI16Sse2(void* a, const void*, int32_t n) {
  const auto* s = static_cast<const int16_t*>(a);
  const __m128i ones = _mm_set1_epi16(1);
  __m128i acc = _mm_setzero_si128();
  int32_t k = 0;
  // Each round folds eight elements into four 32-bit lanes. The lanes may wrap on a long array,
  // which does no harm because the result is defined modulo 2^32.
  for (; k + 8 <= n; k += 8) acc = _mm_add_epi32(acc, _mm_madd_epi16(L128(reinterpret_cast<const __m128i*>(s + k)), ones));
  uint32_t sum = Lanes32Sse2(acc);
  // Up to seven elements are left for this loop. For n <= 0 neither loop runs and the sum is 0.
  for (; k < n; ++k) sum += uint32_t(int32_t(s[k]));
  return int32_t(sum);
}

// The multiply-add used in SumI16Sse2 would read 65535 as -1, so unsigned words are widened with
// zeros instead.
SSE2_FN int32_t SumU16Sse2(void* a, const void*, int32_t n) {
  const auto* s = static_cast<const uint16_t*>(a);
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m128i x = L128(reinterpret_cast<const __m128i*>(s + k));
    // Interleaving with zero puts a zero word above each element: the low form widens elements 0
    // to 3, the high form 4 to 7. An element of 0xFFFF becomes 0x0000FFFF, that is 65535.
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_unpacklo_epi16(x, zero), _mm_unpackhi_epi16(x, zero)));
  }
  uint32_t sum = Lanes32Sse2(acc);
  for (; k < n; ++k) sum += s[k];
  return int32_t(sum);
}

// Serves both SumI32 and SumU32, since a sum modulo 2^32 has the same bits either way: 0xFFFFFFFF
// + 3 gives 2, just as -1 + 3 does.
SSE2_FN int32_t Sum32Sse2(void* a, const void*, int32_t n) {
  const auto* s = static_cast<const uint32_t*>(a);
  __m128i acc = _mm_setzero_si128();
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) acc = _mm_add_epi32(acc, L128(reinterpret_cast<const __m128i*>(s + k)));
  uint32_t sum = Lanes32Sse2(acc);
  for (; k < n; ++k) sum += s[k];
  return int32_t(sum);
}

// Pairs of 16-bit products summed into 32-bit lanes; the one pair that can
// exceed 32 bits (both products 2^30) wraps exactly as the portable sum does.
SSE2_FN int32_t DotI16Sse2(void* a, const void* b, int32_t n) {
  const auto* x = static_cast<const int16_t*>(a);
  const auto* y = static_cast<const int16_t*>(b);
  __m128i acc = _mm_setzero_si128();
  int32_t k = 0;
  // Each multiply-add turns eight pairs into four lanes of two products each. With x = 1 to 8 and
  // y all ones the lanes are 3, 7, 11 and 15, which Lanes32Sse2 later adds to 36.
  for (; k + 8 <= n; k += 8)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(L128(reinterpret_cast<const __m128i*>(x + k)),
                                            L128(reinterpret_cast<const __m128i*>(y + k))));
  uint32_t sum = Lanes32Sse2(acc);
  // The product is formed in int, where it cannot overflow, and converted to unsigned before the
  // addition, where wrapping is defined.
  for (; k < n; ++k) sum += uint32_t(int32_t(x[k]) * int32_t(y[k]));
  return int32_t(sum);
}

// ---- AVX2 ----
#define L256 _mm256_loadu_si256
// Unaligned forms again, here for 32-byte registers.
#define S256 _mm256_storeu_si256
// The same kernels at twice the width, so a round takes 32 bytes and the tail can be up to 31
// elements for int8_t. MulScal32Avx2 at the end has no SSE2 twin, because the instruction that
// keeps the low half of 32-bit products arrived with SSE4.1.
VEC_KERNEL(AddVec8Avx2, AVX2_FN, int8_t, __m256i, L256, S256, _mm256_add_epi8, WrapAdd<int8_t>)
VEC_KERNEL(SubVec8Avx2, AVX2_FN, int8_t, __m256i, L256, S256, _mm256_sub_epi8, WrapSub<int8_t>)
VEC_KERNEL(AddVec16Avx2, AVX2_FN, int16_t, __m256i, L256, S256, _mm256_add_epi16, WrapAdd<int16_t>)
VEC_KERNEL(SubVec16Avx2, AVX2_FN, int16_t, __m256i, L256, S256, _mm256_sub_epi16, WrapSub<int16_t>)
VEC_KERNEL(AddVec32Avx2, AVX2_FN, int32_t, __m256i, L256, S256, _mm256_add_epi32, WrapAdd<int32_t>)
VEC_KERNEL(SubVec32Avx2, AVX2_FN, int32_t, __m256i, L256, S256, _mm256_sub_epi32, WrapSub<int32_t>)
VEC_KERNEL(AddVec64Avx2, AVX2_FN, int64_t, __m256i, L256, S256, _mm256_add_epi64, WrapAdd<int64_t>)
VEC_KERNEL(SubVec64Avx2, AVX2_FN, int64_t, __m256i, L256, S256, _mm256_sub_epi64, WrapSub<int64_t>)
SCAL_KERNEL(AddScal8Avx2, AVX2_FN, int8_t, __m256i, L256, S256, _mm256_set1_epi8, _mm256_add_epi8, WrapAdd<int8_t>)
SCAL_KERNEL(SubScal8Avx2, AVX2_FN, int8_t, __m256i, L256, S256, _mm256_set1_epi8, _mm256_sub_epi8, WrapSub<int8_t>)
SCAL_KERNEL(AddScal16Avx2, AVX2_FN, int16_t, __m256i, L256, S256, _mm256_set1_epi16, _mm256_add_epi16, WrapAdd<int16_t>)
SCAL_KERNEL(SubScal16Avx2, AVX2_FN, int16_t, __m256i, L256, S256, _mm256_set1_epi16, _mm256_sub_epi16, WrapSub<int16_t>)
SCAL_KERNEL(AddScal32Avx2, AVX2_FN, int32_t, __m256i, L256, S256, _mm256_set1_epi32, _mm256_add_epi32, WrapAdd<int32_t>)
SCAL_KERNEL(SubScal32Avx2, AVX2_FN, int32_t, __m256i, L256, S256, _mm256_set1_epi32, _mm256_sub_epi32, WrapSub<int32_t>)
SCAL_KERNEL(AddScal64Avx2, AVX2_FN, int64_t, __m256i, L256, S256, _mm256_set1_epi64x, _mm256_add_epi64, WrapAdd<int64_t>)
SCAL_KERNEL(SubScal64Avx2, AVX2_FN, int64_t, __m256i, L256, S256, _mm256_set1_epi64x, _mm256_sub_epi64, WrapSub<int64_t>)
SCAL_KERNEL(MulScal16Avx2, AVX2_FN, int16_t, __m256i, L256, S256, _mm256_set1_epi16, _mm256_mullo_epi16, WrapMul16)
SCAL_KERNEL(MulScal32Avx2, AVX2_FN, int32_t, __m256i, L256, S256, _mm256_set1_epi32, _mm256_mullo_epi32, WrapMul32)

AVX2_FN uint32_t Lanes32Avx2(__m256i v) {
  // Adding from memory makes the order of the lanes, and their split into two 128-bit halves,
  // irrelevant.
  uint32_t lane[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lane), v);
  uint32_t sum = 0;
  for (uint32_t x : lane) sum += x;
  return sum;
}

AVX2_FN int32_t SumI16Avx2(void* a, const void*, int32_t n) {
  const auto* s = static_cast<const int16_t*>(a);
  // Multiplying by ones widens and adds neighbouring pairs, as in SumI16Sse2.
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i acc = _mm256_setzero_si256();
  int32_t k = 0;
  // Sixteen elements go into eight lanes each round; with n = 20 one round runs and the last four
  // elements are added singly.
  for (; k + 16 <= n; k += 16)
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(L256(reinterpret_cast<const __m256i*>(s + k)), ones));
  uint32_t sum = Lanes32Avx2(acc);
  for (; k < n; ++k) sum += uint32_t(int32_t(s[k]));
  return int32_t(sum);
}

AVX2_FN int32_t SumU16Avx2(void* a, const void*, int32_t n) {
  const auto* s = static_cast<const uint16_t*>(a);
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc = zero;
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m256i x = L256(reinterpret_cast<const __m256i*>(s + k));
    // The AVX2 unpack works within each 128-bit half: the low form widens elements 0 to 3 and 8 to
    // 11, the high form 4 to 7 and 12 to 15. The order is mixed, but each element is added exactly
    // once, which is all a sum needs.
    acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_unpacklo_epi16(x, zero), _mm256_unpackhi_epi16(x, zero)));
  }
  uint32_t sum = Lanes32Avx2(acc);
  for (; k < n; ++k) sum += s[k];
  return int32_t(sum);
}

// One kernel for signed and unsigned elements, for the reason given at Sum32Sse2.
AVX2_FN int32_t Sum32Avx2(void* a, const void*, int32_t n) {
  const auto* s = static_cast<const uint32_t*>(a);
  __m256i acc = _mm256_setzero_si256();
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) acc = _mm256_add_epi32(acc, L256(reinterpret_cast<const __m256i*>(s + k)));
  uint32_t sum = Lanes32Avx2(acc);
  for (; k < n; ++k) sum += s[k];
  return int32_t(sum);
}

// Wraps like DotI16Sse2: a pair of products reaching 2^31 sets just the top bit of its lane, which
// is still the right value modulo 2^32.
AVX2_FN int32_t DotI16Avx2(void* a, const void* b, int32_t n) {
  const auto* x = static_cast<const int16_t*>(a);
  const auto* y = static_cast<const int16_t*>(b);
  __m256i acc = _mm256_setzero_si256();
  int32_t k = 0;
  for (; k + 16 <= n; k += 16)
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(L256(reinterpret_cast<const __m256i*>(x + k)),
                                                  L256(reinterpret_cast<const __m256i*>(y + k))));
  uint32_t sum = Lanes32Avx2(acc);
  for (; k < n; ++k) sum += uint32_t(int32_t(x[k]) * int32_t(y[k]));
  return int32_t(sum);
}

} // namespace

// Overwrites slots in a table that already holds the portable kernels. Left as they were are the
// real-number kernels, the divisions, the 8-bit sums and the 8-, 32- and 64-bit multiplications.
void FillSse2Kernels(TKernelTable& t) {
  t[AddVecI8] = t[AddVecU8] = AddVec8Sse2;
  t[SubVecI8] = t[SubVecU8] = SubVec8Sse2;
  t[AddVecI16] = t[AddVecU16] = AddVec16Sse2;
  t[SubVecI16] = t[SubVecU16] = SubVec16Sse2;
  t[AddVecI32] = t[AddVecU32] = AddVec32Sse2;
  t[SubVecI32] = t[SubVecU32] = SubVec32Sse2;
  t[AddVecI64] = AddVec64Sse2;
  t[SubVecI64] = SubVec64Sse2;
  t[AddScalI8] = t[AddScalU8] = AddScal8Sse2;
  t[SubScalI8] = t[SubScalU8] = SubScal8Sse2;
  t[AddScalI16] = t[AddScalU16] = AddScal16Sse2;
  t[SubScalI16] = t[SubScalU16] = SubScal16Sse2;
  t[AddScalI32] = t[AddScalU32] = AddScal32Sse2;
  t[SubScalI32] = t[SubScalU32] = SubScal32Sse2;
  t[AddScalI64] = AddScal64Sse2;
  t[SubScalI64] = SubScal64Sse2;
  // The low 16 bits of a product do not depend on the sign of the operands, so one kernel fills
  // all three slots.
  t[MulScal16] = t[MulScalI16] = t[MulScalU16] = MulScal16Sse2;
  // The 16-bit sums need separate kernels, because signed and unsigned elements widen to 32 bits
  // differently.
  t[SumI16] = SumI16Sse2;
  t[SumU16] = SumU16Sse2;
  t[SumI32] = t[SumU32] = Sum32Sse2;
  t[DotI16] = DotI16Sse2;
}

// WithSimd hands this function a copy of the portable table, not the SSE2 one. A kernel added to
// FillSse2Kernels alone would therefore be missing on the AVX2 path, which would fall back to
// portable code for it.
void FillAvx2Kernels(TKernelTable& t) {
  t[AddVecI8] = t[AddVecU8] = AddVec8Avx2;
  t[SubVecI8] = t[SubVecU8] = SubVec8Avx2;
  t[AddVecI16] = t[AddVecU16] = AddVec16Avx2;
  t[SubVecI16] = t[SubVecU16] = SubVec16Avx2;
  t[AddVecI32] = t[AddVecU32] = AddVec32Avx2;
  t[SubVecI32] = t[SubVecU32] = SubVec32Avx2;
  t[AddVecI64] = AddVec64Avx2;
  t[SubVecI64] = SubVec64Avx2;
  t[AddScalI8] = t[AddScalU8] = AddScal8Avx2;
  t[SubScalI8] = t[SubScalU8] = SubScal8Avx2;
  t[AddScalI16] = t[AddScalU16] = AddScal16Avx2;
  t[SubScalI16] = t[SubScalU16] = SubScal16Avx2;
  t[AddScalI32] = t[AddScalU32] = AddScal32Avx2;
  t[SubScalI32] = t[SubScalU32] = SubScal32Avx2;
  t[AddScalI64] = AddScal64Avx2;
  t[SubScalI64] = SubScal64Avx2;
  t[MulScal16] = t[MulScalI16] = t[MulScalU16] = MulScal16Avx2;
  // The one operation vectorised here and not in FillSse2Kernels.
  t[MulScalI32] = t[MulScalU32] = MulScal32Avx2;
  t[SumI16] = SumI16Avx2;
  t[SumU16] = SumU16Avx2;
  t[SumI32] = t[SumU32] = Sum32Avx2;
  t[DotI16] = DotI16Avx2;
}

#else

// No SIMD versions on other processors: the portable table stays.
void FillSse2Kernels(TKernelTable&) {}
// KernelTableFor names both fill functions on every processor, so both must be defined for the
// program to link.
void FillAvx2Kernels(TKernelTable&) {}

#endif
