// What the screen shows of a control now, copied from the screen without
// asking for any paint: what the user sees, whatever was left unpainted
// included (a picture painted through PaintTo would be fresh). The window
// must be in front.
#pragma once

#include <memory>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"

std::unique_ptr<TBitmap> ScreenCopyOf(TWinControl* control);
