// Plane geometry shared by layout code and windows: points, sizes and
// rectangles in device pixels. TPoint and TRect have the memory layout of the
// system's POINT and RECT (32-bit fields in that order), so a window call can
// take them through AsRECT/AsPOINT without copying; layout code that never
// touches a window uses them without <windows.h>.
#pragma once

#include <algorithm>
#include <cstdint>

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Right and Bottom are exclusive, as the system's rectangles are.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  TPoint TopLeft() const { return {Left, Top}; }
  TPoint BottomRight() const { return {Right, Bottom}; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  void Offset(int32_t dx, int32_t dy) { Left += dx; Right += dx; Top += dy; Bottom += dy; }
  void Inflate(int32_t dx, int32_t dy) { Left -= dx; Right += dx; Top -= dy; Bottom += dy; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int32_t x, int32_t y) { return {x, y}; }
inline TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}
inline bool PtInRect(const TRect& r, TPoint p) { return r.Contains(p); }

// The common part of a and b; an empty rectangle (all zero) and false when they
// do not overlap, as the system's IntersectRect answers.
inline bool IntersectRect(TRect& dest, const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) {
    dest = {};
    return false;
  }
  dest = r;
  return true;
}

// The smallest rectangle holding both; an empty one does not count.
inline bool UnionRect(TRect& dest, const TRect& a, const TRect& b) {
  if (a.IsEmpty()) { dest = b; return !b.IsEmpty(); }
  if (b.IsEmpty()) { dest = a; return true; }
  dest = {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
  return true;
}

// Views for window calls; the static checks in platform/gui/Win.h keep the
// layouts equal.
#define AsRECT(r) (reinterpret_cast<RECT*>(&(r)))
#define AsCRECT(r) (reinterpret_cast<const RECT*>(&(r)))
#define AsPOINT(p) (reinterpret_cast<POINT*>(&(p)))
