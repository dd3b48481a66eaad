// Colours (TColor with system colours), hue/luminance/saturation on the
// system's 0..240 scale, and the few window-drawing services that need no
// control object: redraw switching, a full redraw and a one-pixel frame.
#pragma once

#include <cstdint>

#include "platform/gui/WindowHandle.h"

// 0x00BBGGRR, or a system colour: 0xFF000000 or-ed with the system's colour index.
using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = clSystemColor | 15; // COLOR_BTNFACE
constexpr TColor clWindow = clSystemColor | 5;   // COLOR_WINDOW
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGBColor(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// The plain 0x00BBGGRR value: system colours resolved through the system.
TColor ColorToRGB(TColor color);

// The system's conversions (as the colour dialog shows them): hue,
// luminance and saturation each 0..240.
void ColorRGBToHLS(TColor rgb, uint16_t& hue, uint16_t& luminance, uint16_t& saturation);
TColor ColorHLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation);

// True for a handle of an existing window.
bool IsWindowHandle(TWindowHandle window);
// Turns the window's redrawing off or on (WM_SETREDRAW); nothing for a null handle.
void SetWindowRedraw(TWindowHandle window, bool redraw);
// Redraws the window with its frame and all its children, erasing the background.
void RedrawWindowWithChildren(TWindowHandle window);
// Width and height of the whole window, frame included; false when it is gone.
bool GetWindowSize(TWindowHandle window, int& width, int& height);
// Draws a one-pixel rectangle frame (0, 0, width, height) on the whole-window
// device context and updates the window.
void DrawWindowFrame(TWindowHandle window, int width, int height, TColor color);
