// Window services of Utils: colour shades, redraw locking, information boxes.
#include "core/text/Utils.h"

#include <algorithm>

#include "core/settings/Globals.h"
#include "platform/gui/MsgBox.h"

TColor Utils::ColorWithLuminance(TColor color, int luminance) {
  uint16_t hue = 0, lum = 0, saturation = 0;
  ColorRGBToHLS(ColorToRGB(color), hue, lum, saturation);
  // Clamping comes before the narrowing cast, since -5 would otherwise wrap to 65531; here it
  // becomes 0, and 300 becomes 240.
  return ColorHLSToRGB(hue, static_cast<uint16_t>(std::clamp(luminance, 0, 240)), saturation);
}

void Utils::LockRedraw(TWindowHandle control, bool lock) {
  if (!IsWindowHandle(control)) return;
  SetWindowRedraw(control, !lock);
  // Redrawing must be switched on first, because a window with redrawing off would not paint the
  // request.
  if (!lock) RedrawWindowWithChildren(control);
}

void Utils::InfoBox(const std::string& text) {
  ShowMessageBox(text, LangMessage("rc_app_message_title"), mbiInformation, mbbOK);
}
