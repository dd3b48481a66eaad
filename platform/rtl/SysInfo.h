// System figures: the millisecond tick count and the physical memory status.
#pragma once

#include <cstdint>

// Milliseconds since the system started; wraps after about 49.7 days.
uint32_t GetTickCount32();

struct TMemoryStatus {
  uint64_t TotalPhys = 0;
  uint64_t AvailPhys = 0;
  uint64_t AvailVirtual = 0; // what the process's address space can still take
};
// Physical memory in bytes (64-bit figures, available never above total).
TMemoryStatus GetMemoryStatus();
// Available physical memory as a 32-bit count, clamped at 0xFFFFFFFF: the
// figure the database engine sizes its caches by, the same on both builds.
uint32_t AvailPhysClamped32();
// Bytes of physical memory still available, clamped to what the process's
// address space can take (for in-memory stores that must say how much room
// they have left); -1 when unknown.
int64_t AvailableMemoryBytes();
