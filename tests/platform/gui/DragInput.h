// Real input for the drag tests (hold a TInputLock): the mouse moved to a
// screen point or its buttons, and keys, as the system queues them.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/Win.h"
#include "platform/rtl/Types.h"

// flags: MOUSEEVENTF_*; with MOUSEEVENTF_MOVE the mouse goes to p.
inline void SendMouse(DWORD flags, TPoint p = {}) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  if (flags & MOUSEEVENTF_MOVE) {
    // The system scales by the screen size and drops the fraction.
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    in.mi.dx = static_cast<LONG>((p.X * 65536 + w - 1) / w);
    in.mi.dy = static_cast<LONG>((p.Y * 65536 + h - 1) / h);
    flags |= MOUSEEVENTF_ABSOLUTE;
  }
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof(in));
}

inline void SendKey(WORD key, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = key;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof(in));
}

// Input given from inside the system's drag loop, which runs no code of the
// test: one step per tick of a thread timer set to StepTimer.
inline std::vector<std::function<void()>>* PendingSteps = nullptr;
inline void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (!PendingSteps || PendingSteps->empty()) {
    KillTimer(nullptr, id);
    return;
  }
  auto step = PendingSteps->front();
  PendingSteps->erase(PendingSteps->begin());
  step();
}
