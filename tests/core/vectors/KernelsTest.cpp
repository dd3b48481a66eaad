// Array kernels: the SIMD tables agree with the portable one over random
// arrays of every awkward length, and the portable kernels get the edge
// cases right.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "core/vectors/VectProc.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Tells what the second argument of a kernel points at: one value for shScalar, an array for
// shVector and shDot. The sums need none and are given null in the edge cases.
enum TShape { shVector, shScalar, shSum, shDot };

struct TKernelInfo {
  // In bytes. The F80 kernels use 10, which is the packed size and not that of a long double
  // variable.
  int elementSize;
  TShape shape;
  // Set for the integer divisions by a scalar, whose divisor must not be left to chance because
  // zero throws.
  bool divides;
};

TKernelInfo Info(int k) {
  switch (k) {
  case AddVecI8: case SubVecI8: case AddVecU8: case SubVecU8: return {1, shVector, false};
  case AddVecI16: case SubVecI16: case AddVecU16: case SubVecU16: return {2, shVector, false};
  case MulScal16: return {2, shScalar, false};
  case AddVecI32: case SubVecI32: case AddVecU32: case SubVecU32: return {4, shVector, false};
  case AddVecI64: case SubVecI64: return {8, shVector, false};
  case AddScalI8: case SubScalI8: case AddScalU8: case SubScalU8: case MulScalI8: case MulScalU8: return {1, shScalar, false};
  case DivScalI8: case DivScalU8: return {1, shScalar, true};
  case AddScalI16: case SubScalI16: case AddScalU16: case SubScalU16: case MulScalI16: case MulScalU16: return {2, shScalar, false};
  case DivScalI16: case DivScalU16: return {2, shScalar, true};
  case AddScalI32: case SubScalI32: case AddScalU32: case SubScalU32: case MulScalI32: case MulScalU32: return {4, shScalar, false};
  case DivScalI32: case DivScalU32: return {4, shScalar, true};
  case AddScalI64: case SubScalI64: case MulScalI64: return {8, shScalar, false};
  case DivScalI64: return {8, shScalar, true};
  case MulVecF32: case DivVecF32: case AddVecF32: case SubVecF32: return {4, shVector, false};
  case MulVecF64: case DivVecF64: case AddVecF64: case SubVecF64: return {8, shVector, false};
  case MulVecF80: case DivVecF80: case AddVecF80: case SubVecF80: return {10, shVector, false};
  case AddScalF32: case SubScalF32: case MulScalF32: return {4, shScalar, false};
  case AddScalF64: case SubScalF64: case MulScalF64: return {8, shScalar, false};
  case AddScalF80: case SubScalF80: case MulScalF80: return {10, shScalar, false};
  case SumI8: case SumU8: return {1, shSum, false};
  case SumI16: case SumU16: return {2, shSum, false};
  case SumI32: case SumU32: return {4, shSum, false};
  case DotI16: return {2, shDot, false};
  }
  // Size 0 marks a kernel without a case above. The comparison test asserts on it, so a new kernel
  // cannot slip through unnoticed.
  return {0, shSum, false};
}

// Relies on the order of the kernel constants: an integer kernel placed inside either range would
// be filled with real numbers.
bool IsReal(int k) {
  return (k >= MulVecF32 && k <= DivVecF80) || (k >= AddVecF32 && k <= MulScalF80);
}

// Random bytes with the extremes of each width mixed in, so that wrapping,
// saturation-looking values and sign bits all occur.
void FillRandom(std::mt19937& rng, unsigned char* p, size_t bytes, int elementSize, bool real) {
  for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(rng());
  if (real) {
    // Finite values only: the point is equal results, not NaN payloads.
    for (size_t i = 0; i + size_t(elementSize) <= bytes; i += size_t(elementSize)) {
      // Gives values within about 2 million either side of zero, in steps of 1/1024. A double
      // holds them exactly; a float may round.
      const double v = double(int32_t(rng())) / 1024.0;
      if (elementSize == 4) {
        const float f = float(v);
        std::memcpy(p + i, &f, 4);
      } else if (elementSize == 8) {
        std::memcpy(p + i, &v, 8);
      } else {
        // Only the 10 bytes that carry the value are copied, since the elements lie packed without
        // the padding of a long double.
        const long double x = v;
        std::memcpy(p + i, &x, 10);
      }
    }
    return;
  }
  // Three of eight draws plant an extreme, the rest stay random. The last byte holds the sign
  // because the order is little-endian: for two bytes, 00 80 is -32768 and FF 7F is 32767.
  for (size_t i = 0; i + size_t(elementSize) <= bytes; i += size_t(elementSize)) {
    switch (rng() % 8) {
    case 0: std::memset(p + i, 0xFF, size_t(elementSize)); break;                       // -1
    case 1: std::memset(p + i, 0, size_t(elementSize)); p[i + size_t(elementSize) - 1] = 0x80; break; // most negative
    case 2: std::memset(p + i, 0xFF, size_t(elementSize)); p[i + size_t(elementSize) - 1] = 0x7F; break; // most positive
    default: break;
    }
  }
}

TEST(Kernels, SimdTablesEqualThePortableOne) {
  const TKernelTable& plain = KernelTableFor(kpPortable);
  // Lengths just below, at and just above 8, 16, 32 and 64 exercise whole blocks as well as the
  // leftovers after them.
  const int32_t lengths[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257};
  int checkedPaths = 0;
  for (TKernelPath path : {kpSse2, kpAvx2}) {
    if (!KernelPathAvailable(path)) continue;
    ++checkedPaths;
    const TKernelTable& simd = KernelTableFor(path);
    // A fixed seed for each path makes a failure repeat with the same data.
    std::mt19937 rng(1234 + unsigned(path));
    for (int k = 0; k < KernelCount; ++k) {
      const TKernelInfo info = Info(k);
      ASSERT_GT(info.elementSize, 0) << k;
      for (int32_t n : lengths) {
        for (int offset = 0; offset < 2; ++offset) { // aligned and one element off
          // Leaves one element after the range, and with offset 1 also one before it. For n = 3
          // and offset 1 there are five elements, of which 1 to 3 are worked on; a stray write by
          // one table to 0 or 4 shows up in the comparison.
          const size_t bytes = size_t(n + offset + 1) * size_t(info.elementSize);
          std::vector<unsigned char> a(bytes), b(bytes), scalar(16);
          FillRandom(rng, a.data(), bytes, info.elementSize, IsReal(k));
          FillRandom(rng, b.data(), bytes, info.elementSize, IsReal(k));
          FillRandom(rng, scalar.data(), 10, info.elementSize, IsReal(k));
          if (info.divides) {
            // Builds a divisor that is not zero at any width: a low byte from 1 to 200 with zeros
            // above it.
            std::memset(scalar.data(), 0, 16);
            scalar[0] = uint8_t(1 + rng() % 200);
            if (rng() % 2) { // negative divisors
              // With the top bit of the low byte set and 0xFF above, the divisor reads as -128 to
              // -1 at each signed width. A low byte of 5 becomes 0x85, which is -123.
              std::memset(scalar.data() + 1, 0xFF, 15);
              scalar[0] |= 0x80;
            }
          }
          // Kernels work in place, so the second table needs its own copy of the same input.
          std::vector<unsigned char> a2 = a;
          const size_t at = size_t(offset) * size_t(info.elementSize);
          const void* second = info.shape == shScalar ? static_cast<const void*>(scalar.data()) : b.data() + at;
          const int32_t r1 = plain[size_t(k)](a.data() + at, second, n);
          const int32_t r2 = simd[size_t(k)](a2.data() + at, second, n);
          // Sums and dot products deliver their result as the return value, the other kernels in
          // the first array, so both are compared.
          ASSERT_EQ(r1, r2) << KernelPathName(path) << " kernel " << k << " length " << n;
          ASSERT_EQ(a, a2) << KernelPathName(path) << " kernel " << k << " length " << n;
        }
      }
    }
  }
  if (checkedPaths == 0) GTEST_SKIP() << "no SIMD path on this processor";
}

TEST(Kernels, ActiveTableIsTheBestAvailable) {
  const TKernelPath path = KernelPath();
  EXPECT_TRUE(KernelPathAvailable(path));
  // Compares addresses: the active table must be the very one kept for that path, not an equal
  // copy.
  EXPECT_EQ(&KernelTableFor(path), &KernelTable());
  if (KernelPathAvailable(kpAvx2)) {
    EXPECT_EQ(kpAvx2, path);
  }
}

// Every path, the edge cases with known answers.
TEST(Kernels, EdgeCasesOnEveryPath) {
  for (TKernelPath path : {kpPortable, kpSse2, kpAvx2}) {
    if (!KernelPathAvailable(path)) continue;
    const TKernelTable& t = KernelTableFor(path);
    SCOPED_TRACE(KernelPathName(path));
    for (int32_t n : {1, 17}) { // one element, and more than a register's worth
      std::vector<int16_t> a(size_t(n), 32767), b(size_t(n), 1);
      // 32767 + 1 must wrap to -32768 and not saturate. Looking at the last element covers the
      // leftover after whole registers when n is 17.
      t[AddVecI16](a.data(), b.data(), n);
      EXPECT_EQ(-32768, a[size_t(n) - 1]);

      std::vector<int16_t> m(size_t(n), -1);
      EXPECT_EQ(n, t[DotI16](m.data(), m.data(), n));

      std::vector<int16_t> big(size_t(n), -32768);
      // Each product is 2 to the power 30, so the total overflows from two elements on and must
      // wrap. The expected value is multiplied unsigned, as signed overflow is undefined; for n =
      // 17 it is 0x40000000 again.
      EXPECT_EQ(int32_t(uint32_t(n) * 0x40000000u), t[DotI16](big.data(), big.data(), n));

      std::vector<int16_t> c(size_t(n), 300);
      const int32_t s300 = 300;
      // 300 * 300 is 90000, and less 65536 that leaves 24464 in 16 bits.
      t[MulScal16](c.data(), &s300, n);
      EXPECT_EQ(24464, c[size_t(n) - 1]);

      std::vector<int16_t> d(size_t(n), -7);
      const int32_t two = 2;
      // Division rounds toward zero: -7 / 2 is -3, where an arithmetic shift would give -4.
      t[DivScalI16](d.data(), &two, n);
      EXPECT_EQ(-3, d[0]);
      // 65529 has the same bits as -7, but read unsigned its half is 32764.
      std::vector<uint16_t> e(size_t(n), 65529);
      t[DivScalU16](e.data(), &two, n);
      EXPECT_EQ(32764, e[0]);

      std::vector<uint8_t> bytes(size_t(n), 250);
      const int32_t ten = 10;
      // 250 + 10 is 260, which wraps to 4 in a byte.
      t[AddScalU8](bytes.data(), &ten, n);
      EXPECT_EQ(4, bytes[size_t(n) - 1]);
    }
    const int16_t pair[] = {-1, 1};
    EXPECT_EQ(0, t[SumI16](const_cast<int16_t*>(pair), nullptr, 2));
    const uint16_t upair[] = {65535, 1};
    // The total is wider than the elements: 65536 would be 0 in 16 bits.
    EXPECT_EQ(65536, t[SumU16](const_cast<uint16_t*>(upair), nullptr, 2));
    const int8_t bytes[] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(-5, t[SumI8](const_cast<int8_t*>(bytes), nullptr, 5));
    // The same 0xFF bytes count as -1 in SumI8 and as 255 here.
    EXPECT_EQ(5 * 255, t[SumU8](const_cast<int8_t*>(bytes), nullptr, 5));

    int16_t untouched[] = {5, 6};
    const int32_t one = 1;
    // A length of zero or below must leave the array alone, and a sum over nothing is 0.
    t[AddScalI16](untouched, &one, 0);
    t[AddVecI16](untouched, untouched, -3);
    EXPECT_EQ(5, untouched[0]);
    EXPECT_EQ(0, t[SumI16](untouched, nullptr, 0));
  }
}

TEST(Kernels, DivisionEdges) {
  const TKernelTable& t = KernelTableFor(kpPortable);
  int32_t a[] = {INT_MIN, 7, -7};
  const int32_t minusOne = -1;
  t[DivScalI32](a, &minusOne, 3); // the one quotient that does not fit wraps
  EXPECT_EQ(INT_MIN, a[0]);
  EXPECT_EQ(-7, a[1]);
  EXPECT_EQ(7, a[2]);
  // The 64-bit case has the same gap: the negated minimum does not fit, and plain C++ division is
  // undefined there, so it must come back unchanged.
  int64_t big[] = {INT64_MIN};
  const int64_t m64 = -1;
  t[DivScalI64](big, &m64, 1);
  EXPECT_EQ(INT64_MIN, big[0]);

  const int32_t zero = 0;
  int16_t h[] = {1};
  // The zero divisor must be noticed before anything is written, hence the check that the element
  // is still 1.
  EXPECT_THROW(t[DivScalI16](h, &zero, 1), EDivByZero);
  EXPECT_EQ(1, h[0]);
  EXPECT_NO_THROW(t[DivScalI16](h, &zero, 0)); // nothing to divide
}

TEST(Kernels, RealsIncludingTenByteExtended) {
  const TKernelTable& t = KernelTable();
  double d[] = {1.5, -2.0};
  const double two = 2.0;
  t[MulScalF64](d, &two, 2);
  EXPECT_EQ(3.0, d[0]);
  EXPECT_EQ(-4.0, d[1]);

  float f[] = {1.0f, 3.0f};
  const float g[] = {4.0f, 2.0f};
  // The operands and quotients are exact in binary, so plain equality will do.
  t[DivVecF32](f, g, 2);
  EXPECT_EQ(0.25f, f[0]);
  EXPECT_EQ(1.5f, f[1]);

  // Two 10-byte elements packed without padding.
  unsigned char x[20], y[20];
  const long double xs[] = {1.5L, 10.0L}, ys[] = {2.25L, -0.5L};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(x + 10 * i, &xs[i], 10);
    std::memcpy(y + 10 * i, &ys[i], 10);
  }
  t[AddVecF80](x, y, 2);
  // Zeroed first, because the copies below fill only 10 bytes of each variable.
  long double r0 = 0, r1 = 0;
  std::memcpy(&r0, x, 10);
  std::memcpy(&r1, x + 10, 10);
  EXPECT_EQ(3.75L, r0);
  EXPECT_EQ(9.5L, r1);
}

} // namespace
