// Real mouse input for the whole-program tests, which drive lexaro.exe as its
// user does (hold a TInputLock while using it).
#pragma once

#include <windows.h>

// A left click at a point of the screen; the pointer moves there.
inline void ClickScreenAt(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}
