// Two-colour gradients and the rounded, corner-softened frames of the
// gradient theme's buttons.
#pragma once

#include "platform/gui/Graphics.h"
#include "platform/gui/Win.h"

// Fills r from startColor at the top (vertical) or left edge to endColor at
// the bottom or right, with the system's gradient where it has one and in
// one-pixel bands otherwise.
void GradientRect(TCanvas& canvas, const TRect& r, TColor startColor, TColor endColor, bool vertical);
// The bands GradientRect falls back to: band i of n (1 .. n) is i/n of the
// way, so the first band is already one step from startColor and the last is
// endColor.
void GradientRectBands(HDC dc, const TRect& r, TColor startColor, TColor endColor, bool vertical);
// The system's gradient fill, or 0 when the system has none.
BOOL CallGradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount, ULONG mode);

// A one-pixel frame inside r with its left corners cut by leftCut and its
// right ones by rightCut pixels; the right and bottom edges drawn again in
// lowerRightColor unless it is clNone; the cut corners softened with a blend
// of what lies under them.
void RoundedFrame(TCanvas& canvas, const TRect& r, int leftCut, int rightCut, TColor frameColor,
                  TColor lowerRightColor);
