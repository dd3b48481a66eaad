// Real mouse input for the whole-program tests, which drive lexaro.exe as its
// user does (hold a TInputLock while using it).
#pragma once

#include <windows.h>

// A left (or right) click at a point of the screen; the pointer moves there.
// Each event carries the point: a button event without one takes the
// pointer's place as the display last reported it, which on a loaded
// machine can still be the last click's (the same box's other button).
inline void ClickScreenAt(POINT screen, bool right = false) {
  SetCursorPos(screen.x, screen.y);
  // The system scales by the screen size and drops the fraction.
  const LONG w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const LONG dx = (screen.x * 65536 + w - 1) / w, dy = (screen.y * 65536 + h - 1) / h;
  const DWORD down = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  const DWORD up = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  const DWORD buttons[3] = {0, down, up};
  INPUT in[3]{};
  for (int i = 0; i < 3; ++i) {
    in[i].type = INPUT_MOUSE;
    in[i].mi.dx = dx;
    in[i].mi.dy = dy;
    in[i].mi.dwFlags = buttons[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  }
  SendInput(3, in, sizeof(INPUT));
}
