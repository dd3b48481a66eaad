// Measuring text away from the screen.
#pragma once

#include "platform/gui/Win.h"

// A device context of the screen's kind for measuring text (select a font,
// ask, select the old one back), made once for the calling thread: a screen
// context taken and given back costs the window server a call each time,
// and controls measure their fonts at every layout.
HDC MeasureDC();
