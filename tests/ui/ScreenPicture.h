// A picture of a window as the screen shows it: the system's buttons, check
// boxes and radio buttons draw themselves only on the screen, not through
// PaintTo, so a dialog's picture for a person to look at is taken from there.
#pragma once

#include <memory>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"

// Shows the form without activating it, lets it paint, copies its window's
// rectangle from the screen and hides it again.
std::unique_ptr<TBitmap> ScreenPictureOf(TCustomForm* form);
