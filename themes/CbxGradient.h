// Colour ramps in six shapes drawn with plain brushes and pens, step by step.
#pragma once

#include <cstdint>

#include "platform/gui/Graphics.h"

// style: 0 vertical bands left to right, 1 nested rectangles, 2 nested
// rounded rectangles, 3 nested ellipses, 4 pie wheel, 5 horizontal bands top
// to bottom; anything else draws nothing.
void DrawGradient(TCanvas& canvas, TColor fromColor, TColor toColor, const TRect& rect, uint8_t style);
