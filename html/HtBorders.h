// CSS borders: the nine styles painted between the border box and the
// padding box, each side in its own style and colour.
#pragma once

#include <array>
#include <cstdint>

#include "html/HtStyles.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Win.h"

using TBorderColors = std::array<TColor, 4>; // left, top, right, bottom

// One byte per side: left, top, right, bottom (BorderStyleType values).
uint32_t PackBorderStyles(int left, int top, int right, int bottom);
TBorderColors MakeBorderColors(TColor left, TColor top, TColor right, TColor bottom);

// Each channel times 0.75, rounded half to even; system colours first
// become their RGB value.
TColor DarkerColor(TColor color);

// outer is the border box, inner the padding box; background (or clNone)
// shows through the gaps of dashed, dotted and double borders.
void PaintBorder(TCanvas& canvas, TRect outer, TRect inner, TColor background, uint32_t styles,
                 const TBorderColors& colors);
// Side 0 left, 1 top, 2 right, 3 bottom; a side one pixel thick is a line.
void PaintBorderSide(TCanvas& canvas, const TPoint (&polygon)[4], TColor color, int side);
