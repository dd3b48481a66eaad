// Tick count and memory status from the system.
#include "platform/rtl/SysInfo.h"

#include <windows.h>

#include <algorithm>

// Wraps the system's tick counter and memory query; both reduced memory figures are derived from
// GetMemoryStatus, whose result stays all zero when the query fails.
uint32_t GetTickCount32() { return static_cast<uint32_t>(GetTickCount()); }

TMemoryStatus GetMemoryStatus() {
  MEMORYSTATUSEX status{};
  // The system call fails unless the structure's size is set beforehand.
  status.dwLength = sizeof(status);
  TMemoryStatus result;
  if (GlobalMemoryStatusEx(&status)) {
    result.TotalPhys = status.ullTotalPhys;
    result.AvailPhys = std::min<uint64_t>(status.ullAvailPhys, status.ullTotalPhys);
    result.AvailVirtual = status.ullAvailVirtual;
  }
  return result;
}

uint32_t AvailPhysClamped32() {
  return static_cast<uint32_t>(std::min<uint64_t>(GetMemoryStatus().AvailPhys, 0xFFFFFFFFu));
}

int64_t AvailableMemoryBytes() {
  TMemoryStatus status = GetMemoryStatus();
  // No total means the query failed.
  if (status.TotalPhys == 0) return -1;
  return static_cast<int64_t>(std::min(status.AvailPhys, status.AvailVirtual));
}
