// Painting under the system's visual styles: a background that shows the
// parent's themed background through a control of the parent's colour, a
// push-button face drawn by the theme engine, and the two control-style flags
// that say how a control is treated under themes.
#pragma once

#include "platform/gui/Controls.h"

// Whether visual styles are on (the system's answer, unless a test set one).
bool XcThemesEnabled();
// -1: ask the system again; 0 or 1: answer that (for tests).
void SetXcThemesOverride(int enabled);

// Adds those of flags that are csNeedsBorderPaint or csParentBackground.
void IncludeThemeStyleFlags(TControl* control, TControlStyle flags);
// Which of the two the control has.
TControlStyle ThemeStyleFlags(const TControl* control);

// Fills rect with color, or shows the parent's themed background there when
// themes are on, the control has the parent's colour and (when
// needsParentBackground) carries csParentBackground.
void FillThemedBackgroundColor(TControl* control, TCanvas* canvas, const TRect& rect, TColor color,
                               bool needsParentBackground);
// The same with the canvas's brush colour.
void FillThemedBackground(TControl* control, TCanvas* canvas, const TRect& rect, bool needsParentBackground = true);

enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };
// A push-button face in client; returns the rectangle left for the content.
// Classic without themes (or in the old flat style); otherwise the theme's
// push button: pressed, else defaulted when focused, else hot, else normal,
// with a focus rectangle around the content when focused, the content shrunk
// by bevelWidth.
TRect DrawThemedButtonFace(TControl* control, TCanvas* canvas, const TRect& client, int bevelWidth, TButtonStyle style,
                           bool isRounded, bool isDown, bool isFocused, bool isHot);

// Whether the cursor is over the control's client area now.
bool IsMouseOverControl(const TControl* control);
