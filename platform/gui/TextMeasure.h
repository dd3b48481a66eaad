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
