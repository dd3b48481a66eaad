// The array kernels: element-wise arithmetic over whole arrays, reached
// through one table so that SIMD versions can stand in for the portable
// ones when the processor has them. Every version gives the same results.
//
// Shapes (the arguments in this order):
//   vector-vector  (destination, source, count): d[k] = d[k] op s[k]
//   vector-scalar  (destination, &scalar, count): d[k] = d[k] op scalar; the
//                  8- and 16-bit kernels read the low bytes of the scalar
//   sum            (array, unused, count) -> sum wrapped to 32 bits
//   dot product    (a, b, count) -> sum of a[k] x b[k] wrapped to 32 bits
// A count of 0 or less does nothing. Integer results wrap in the element
// width; quotients truncate toward zero; the one quotient that does not fit
// (the most negative value divided by -1) wraps to itself. Integer division
// by zero raises EDivByZero. Extended reals are 10-byte elements.
#pragma once

#include <array>
#include <cstdint>

using TKernel = int32_t (*)(void* a, const void* b, int32_t count);

enum TKernelIndex : int {
  AddVecI8, SubVecI8, AddVecU8, SubVecU8, AddVecI16, SubVecI16, AddVecU16, SubVecU16, MulScal16,
  AddVecI32, SubVecI32, AddVecU32, SubVecU32, AddVecI64, SubVecI64,
  AddScalI8, SubScalI8, AddScalU8, SubScalU8, AddScalI16, SubScalI16, AddScalU16, SubScalU16,
  AddScalI32, SubScalI32, AddScalU32, SubScalU32, AddScalI64, SubScalI64,
  MulVecF32, MulVecF64, MulVecF80, DivVecF32, DivVecF64, DivVecF80,
  MulScalI8, DivScalI8, MulScalU8, DivScalU8, MulScalI16, DivScalI16, MulScalU16, DivScalU16,
  MulScalI32, DivScalI32, MulScalU32, DivScalU32, MulScalI64, DivScalI64,
  AddVecF32, SubVecF32, AddVecF64, SubVecF64, AddVecF80, SubVecF80,
  AddScalF32, SubScalF32, AddScalF64, SubScalF64, AddScalF80, SubScalF80,
  MulScalF32, MulScalF64, MulScalF80,
  SumI8, SumU8, SumI16, SumU16, SumI32, SumU32,
  DotI16,
  KernelCount
};
static_assert(KernelCount == 71);

using TKernelTable = std::array<TKernel, KernelCount>;

enum TKernelPath { kpPortable, kpSse2, kpAvx2 };

// The table the vectors use, chosen once from the processor's features.
const TKernelTable& KernelTable();
TKernelPath KernelPath();
const char* KernelPathName(TKernelPath path);

// Every version, for tests and benchmarks; a path the processor lacks gives
// the portable table (check KernelPathAvailable first).
bool KernelPathAvailable(TKernelPath path);
const TKernelTable& KernelTableFor(TKernelPath path);

// Tables of the SIMD versions (VectProcSimd.cpp); entries without a SIMD
// version are filled from the portable table.
void FillSse2Kernels(TKernelTable& table);
void FillAvx2Kernels(TKernelTable& table);
