// Real mouse input for the whole-program tests, which drive lexaro.exe as its
// user does (hold a TInputLock while using it).
#pragma once

#include <windows.h>

// A left (or right) click at a point of the screen; the pointer moves there.
inline void ClickScreenAt(POINT screen, bool right = false) {
  SetCursorPos(screen.x, screen.y);
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}
