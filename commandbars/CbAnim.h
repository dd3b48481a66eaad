// The opening animation of pop-up windows: a fade through a layered window
// or a slide through a growing window region, paced by a worker thread that
// posts steps to the window; only one runs at a time.
#pragma once

#include <windows.h>

#include "commandbars/CbLayout.h"

void StartPopupAnimation(HWND wnd, int timeMs, bool fade, TCbSlideDirections directions);
// Ends the running animation (of wnd, or any when wnd is null) with the
// whole window drawn.
void EndPopupAnimation(HWND wnd);
// The step message's handler (lParam: the animation's serial number).
void PopupAnimationStep(LPARAM serial);
bool PopupAnimationRunning(HWND wnd);
// For tests: the animation thread takes freq as the performance counter's
// rate (ticks a second); -1 goes back to the system's.
void SetAnimationCounterFrequency(long long freq);
// How many steps were drawn by the current or last animation (for tests).
int PopupAnimationStepsDrawn();
