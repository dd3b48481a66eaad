// Timing of the array kernels the number vectors use, each available path
// (portable, SSE2, AVX2) over the same arrays, and of the 16-bit vector sort.
// Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "core/vectors/CheckCPU.h"
#include "core/vectors/NumberVectors.h"
#include "core/vectors/VectProc.h"

namespace {

// Measures each kernel by calling it 2000 times on arrays filled once and shared by all kernels
// and paths, and prints a row per kernel with a column per path. A kernel is fetched from its
// path's table by index and called through untyped pointers, so the flags beside its name decide
// which arrays it gets. A second part times sorts of freshly filled vectors.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main() {
  const int32_t n = 100000; // elements per call
  const int rounds = 2000;
  // The fixed seed gives the same data on each run, so figures from different runs compare.
  std::mt19937 rng(1);
  std::vector<int16_t> a16(n), b16(n);
  std::vector<int32_t> a32(n), b32(n);
  for (int32_t i = 0; i < n; ++i) {
    a16[size_t(i)] = int16_t(rng());
    b16[size_t(i)] = int16_t(rng());
    a32[size_t(i)] = int32_t(rng());
    b32[size_t(i)] = int32_t(rng());
  }
  std::printf("CPU %s; active kernels: %s\n", CpuVendorId().c_str(), KernelPathName(KernelPath()));
  const struct {
    const char* name;
    TKernelIndex index;
    bool wide;
    bool scalar;
  } kernels[] = {
      {"AddVecI16", AddVecI16, false, false}, {"SubVecI16", SubVecI16, false, false},
      {"AddScalI16", AddScalI16, false, true}, {"MulScal16", MulScal16, false, true},
      {"SumI16", SumI16, false, false},        {"DotI16", DotI16, false, false},
      {"AddVecI32", AddVecI32, true, false},   {"AddScalI32", AddScalI32, true, true},
      {"MulScalI32", MulScalI32, true, true},  {"SumI32", SumI32, true, false},
  };
  const int32_t scalar = 3;
  std::printf("%-11s", "kernel");
  for (TKernelPath path : {kpPortable, kpSse2, kpAvx2}) std::printf(" %12s", KernelPathName(path));
  std::printf("   (ns per 1000 elements)\n");
  int32_t sink = 0;
  for (const auto& k : kernels) {
    std::printf("%-11s", k.name);
    for (TKernelPath path : {kpPortable, kpSse2, kpAvx2}) {
      // Checked before the table is used; the dash keeps the columns aligned.
      if (!KernelPathAvailable(path)) {
        std::printf(" %12s", "-");
        continue;
      }
      const TKernel f = KernelTableFor(path)[k.index];
      void* a = k.wide ? static_cast<void*>(a32.data()) : static_cast<void*>(a16.data());
      // A scalar goes by address as 32 bits even to the 16-bit kernels; on little-endian x86 its
      // first two bytes also read as 3.
      const void* b = k.scalar ? static_cast<const void*>(&scalar)
                               : (k.wide ? static_cast<const void*>(b32.data()) : static_cast<const void*>(b16.data()));
      const auto t = std::chrono::steady_clock::now();
      for (int r = 0; r < rounds; ++r) sink += f(a, b, n);
      // Seconds to nanoseconds is 1e9, times 1000 elements: 0.02 s over 2000 x 100000 elements
      // prints 100.0.
      std::printf(" %12.1f", Seconds(t) * 1e12 / (double(rounds) * n));
    }
    std::printf("\n");
  }

  for (int32_t count : {1000, 31102}) {
    std::vector<TNumberVector16> vectors(200);
    for (auto& v : vectors)
      for (int32_t i = 0; i < count; ++i) v.Add(int16_t(rng() % 31102));
    // Filling stays outside the timing, and each vector is sorted just once, since a repeat would
    // time already sorted data.
    const auto t = std::chrono::steady_clock::now();
    for (auto& v : vectors) v.Sort();
    std::printf("TNumberVector16 Sort of %d: %.1f us\n", count, Seconds(t) * 1e6 / double(vectors.size()));
  }
  // Using the sum in the exit code keeps the kernel results needed.
  return sink == 12345 ? 1 : 0;
}
