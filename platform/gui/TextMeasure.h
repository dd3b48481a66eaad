// Measuring text away from the screen.
#pragma once

#include <string_view>

#include "platform/gui/Win.h"

// A device context of the screen's kind for measuring text (select a font,
// ask, select the old one back), made once for the calling thread: a screen
// context taken and given back costs the window server a call each time,
// and controls measure their fonts at every layout.
HDC MeasureDC();

// Whether text holds characters that only the system's shaping draws
// right: combining marks, right-to-left and joining scripts, the scripts of
// South and South-East Asia, joiners and direction marks.
bool ShapedBySystem(std::wstring_view text);

// Draws text that only the system's shaping draws right at x, y (as the
// device context's text alignment places it), with its marks set on their
// letters: Wine's ExtTextOutW orders and joins the letters but leaves
// every mark at its own default place, so that a point under a narrow
// letter (a patah under a vav) hangs beside it, into the blank before the
// next word. False when the system could not shape the text (nothing drawn).
bool DrawShapedText(HDC dc, int x, int y, std::wstring_view text);
