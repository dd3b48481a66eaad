// Processor detection through CPUID.
#include "core/vectors/CheckCPU.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

TCpuInfo Detect() {
  TCpuInfo info;
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid_max checks the identification flag on 32-bit processors.
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf == 0) return info;
  __cpuid(0, a, b, c, d);
  const unsigned words[3] = {b, d, c};
  info.VendorId.clear();
  for (unsigned w : words)
    for (int k = 0; k < 4; ++k) info.VendorId += char((w >> (8 * k)) & 0xFF);
  __cpuid(1, a, b, c, d);
  info.HasMMX = (d & (1u << 23)) != 0;
  info.HasSSE2 = (d & (1u << 26)) != 0;
  if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    info.Has3DNow = (d & (1u << 31)) != 0;
  }
  // AVX2 also needs the system to save the 256-bit registers, which the
  // compiler's own check includes.
  __builtin_cpu_init();
  info.HasAVX2 = __builtin_cpu_supports("avx2") != 0;
#endif
  return info;
}

} // namespace

const TCpuInfo& CpuInfo() {
  static const TCpuInfo info = Detect();
  return info;
}
