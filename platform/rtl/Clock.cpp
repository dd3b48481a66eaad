// Local time of day and the performance counter, from the system.
#include "platform/rtl/Clock.h"

#include <windows.h>

TTimeOfDay LocalTimeOfDay() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

int64_t PerformanceCounter() {
  LARGE_INTEGER value;
  if (!QueryPerformanceCounter(&value)) return 0;
  return value.QuadPart;
}
