// The GDI objects the process holds, for the leak tests and the benches.
// Header only: the bench programs include it too.
#pragma once

#include <cstdint>

#include "platform/gui/Win.h"

// GetGuiResources where the system counts (Windows); Wine answers 0 there,
// so the live entries of the process's GDI handle table are counted instead
// (Wine takes a handle's table index alone, without its generation bits;
// its first handle is 0x20).
inline int GdiObjectCount() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return static_cast<int>(n);
  int count = 0;
  for (uintptr_t index = 0x20; index <= 0xFFFF; ++index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
  return count;
}
