// Memory figures over GlobalMemoryStatusEx.
#include "platform/rtl/MemoryStatus.h"

#include <windows.h>

int64_t AvailableMemoryBytes() {
  MEMORYSTATUSEX ms;
  ms.dwLength = sizeof(ms);
  if (!GlobalMemoryStatusEx(&ms)) return -1;
  // The smaller figure wins: with 6 GB of physical memory free but 2 GB of address space, it is 2
  // GB.
  uint64_t avail = ms.ullAvailPhys < ms.ullAvailVirtual ? ms.ullAvailPhys : ms.ullAvailVirtual;
  return static_cast<int64_t>(avail);
}
