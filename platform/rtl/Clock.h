// Clock readings for code that only needs "some time-varying bits" or the
// local wall-clock time of day, without reaching the system directly.
#pragma once

#include <cstdint>

struct TTimeOfDay {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Milliseconds = 0;
};

// The local time of day (system time zone).
TTimeOfDay LocalTimeOfDay();
// The high-resolution performance counter (ticks since an arbitrary start).
int64_t PerformanceCounter();
