// A window handle that headers can name without <windows.h>. It is the very
// type the system calls HWND, so values pass between the two unchanged.
#pragma once

#include <cstdint>

struct HWND__;
using TWindowHandle = HWND__*;

// The handle as the decimal number other programs are given on their command line.
inline uint64_t WindowHandleValue(TWindowHandle handle) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}
