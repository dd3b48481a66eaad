// The clock and the free-memory figure that age and size the record cache and
// the write log; tests pass their own.
#pragma once

#include <cstdint>
#include <functional>

struct TdbSystemSource {
  std::function<uint32_t()> TickCount;  // milliseconds, wrapping
  std::function<uint64_t()> AvailPhys;  // free physical memory in bytes

  // The system's tick count and available memory (clamped to 32 bits).
  static TdbSystemSource Default();
};
