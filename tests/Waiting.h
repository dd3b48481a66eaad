// Waiting for what another thread or process does in its own time (a window
// that shows, a focus that moves, a file written, a picture painted): the
// condition is asked again and again, with a bound, never a sleep that hopes
// the moment has passed. A test that must pump its own messages meanwhile
// uses PumpUntil (tests/GuiTesting.h) instead.
#pragma once

#include <windows.h>

#include <functional>

namespace testsupport {

// Asks done() every 10 ms until it holds or ms milliseconds passed; its last
// answer, so that the caller reports what it saw. Messages other threads send
// to this one are answered meanwhile (posted ones stay queued): a thread
// waiting for an answer from one of this thread's windows would otherwise
// stall, and with it what done() waits for.
//
// Bounds are stated for a quiet machine; the wait allows WaitPatience times
// as long. Several test runs and a build beside this one can slow another
// program's every step that much, and a wait that is met returns at once.
constexpr int WaitPatience = 3;
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  const DWORD start = GetTickCount();
  const DWORD bound = static_cast<DWORD>(ms) * WaitPatience;
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= bound) return done();
    // Between two looks, not a wait for anything.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// The first of the window and its visible descendants that has a part still
// waiting for its paint; null once all are painted, so that the screen shows
// them. Any thread's window of this or another process.
inline HWND WindowToPaint(HWND wnd) {
  if (GetUpdateRect(wnd, nullptr, FALSE)) return wnd;
  HWND waiting = nullptr;
  EnumChildWindows(
      wnd,
      [](HWND child, LPARAM param) -> BOOL {
        if (!IsWindowVisible(child) || !GetUpdateRect(child, nullptr, FALSE)) return TRUE;
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&waiting));
  return waiting;
}

} // namespace testsupport
