// What the processor offers, read once: its vendor identification and the
// instruction sets the array kernels can use.
#pragma once

#include <string>

struct TCpuInfo {
  std::string VendorId = "Unknown CPU "; // 12 characters
  bool HasMMX = false;
  bool Has3DNow = false;
  bool HasSSE2 = false;
  bool HasAVX2 = false; // and the system saves the wide registers
};

const TCpuInfo& CpuInfo();
inline const std::string& CpuVendorId() { return CpuInfo().VendorId; }
inline bool CpuHasMMX() { return CpuInfo().HasMMX; }
inline bool CpuHas3DNow() { return CpuInfo().Has3DNow; }
