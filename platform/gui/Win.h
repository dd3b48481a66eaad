// The one place the window layer includes the system headers. Lean, without
// the min/max macros; calls that take text name their A or W variant.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <cstddef>

#include "platform/rtl/Types.h"

// AsRECT/AsPOINT reinterpret our geometry as the system's: keep them equal.
static_assert(sizeof(TPoint) == sizeof(POINT) && offsetof(TPoint, X) == offsetof(POINT, x) &&
              offsetof(TPoint, Y) == offsetof(POINT, y));
static_assert(sizeof(TRect) == sizeof(RECT) && offsetof(TRect, Left) == offsetof(RECT, left) &&
              offsetof(TRect, Top) == offsetof(RECT, top) && offsetof(TRect, Right) == offsetof(RECT, right) &&
              offsetof(TRect, Bottom) == offsetof(RECT, bottom));
static_assert(sizeof(TSize) == sizeof(SIZE) && offsetof(TSize, cx) == offsetof(SIZE, cx) &&
              offsetof(TSize, cy) == offsetof(SIZE, cy));
