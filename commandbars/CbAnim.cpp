/*
 * Reveals a pop-up window gradually from a picture of it taken beforehand. StartPopupAnimation
 * prints the window into a memory bitmap, shows it faint or clipped to nothing, and starts a
 * worker thread. The worker only turns elapsed time into a level on a scale of 255 and notifies
 * the window. Drawing happens in PopupAnimationStep, which has to run on the window's own thread.
 * Both sides share State, so EndPopupAnimation waits for the worker before FinishPopupAnimation
 * frees the handles in it.
 */
#include "commandbars/CbAnim.h"

#include "commandbars/CbItem.h"
#include "platform/gui/SystemApi.h"

namespace {

// Filled in before the worker runs. While it runs, it writes only Level, LastCursor, StepPending
// and Finished, and it reads the other fields it needs without a lock, so they must not change
// until it has ended.
struct TAnimationState {
  HWND Window = nullptr;
  int Duration = 0;
  bool Layered = false;
  volatile LONG Level = 0;
  HDC WindowDC = nullptr;
  HDC SnapshotDC = nullptr;
  HBITMAP SnapshotBitmap = nullptr;
  HGDIOBJ OldBitmap = nullptr;
  RECT ClientRect{};
  int Width = 0, Height = 0;
  POINT LastCursor{};
  TCbSlideDirections Directions = 0;
  volatile LONG StopRequested = 0;
  volatile LONG Finished = 0;
  // 1 while a step message is under way. A slow window therefore gets one message at a time and
  // draws the newest Level when it comes to it.
  volatile LONG StepPending = 0;
  int StepsDrawn = 0;
};

TAnimationState State;
HANDLE Thread = nullptr;
// Number of the current animation, sent with its messages so that a late one from an earlier
// animation is ignored.
LPARAM Serial = 0;
bool Active = false;
volatile LONGLONG ForcedFrequency = -1;

void FinishPopupAnimation() {
  HWND wnd = State.Window;
  // The layered style or the region goes first, because the copy below could not show the whole
  // window through them.
  if (State.Layered) SetWindowLongPtrW(wnd, GWL_EXSTYLE, GetWindowLongPtrW(wnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
  else SetWindowRgn(wnd, nullptr, FALSE);
  if (State.WindowDC && State.SnapshotDC)
    BitBlt(State.WindowDC, 0, 0, State.Width, State.Height, State.SnapshotDC, 0, 0, SRCCOPY);
  if (State.SnapshotDC) {
    // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
    SelectObject(State.SnapshotDC, State.OldBitmap);
    DeleteDC(State.SnapshotDC);
  }
  if (State.SnapshotBitmap) DeleteObject(State.SnapshotBitmap);
  if (State.WindowDC) ReleaseDC(wnd, State.WindowDC);
  State.SnapshotDC = nullptr;
  State.SnapshotBitmap = nullptr;
  State.WindowDC = nullptr;
  Active = false;
  // On this thread the window handles it at once; it answers by posting its
  // showing notice, so the caller's own work is not run into.
  SendNotifyMessageW(wnd, CM_CBANIMATIONENDED, 0, 0);
}

DWORD WINAPI AnimationThreadProc(void*) {
  LARGE_INTEGER freq{}, start{}, now{};
  QueryPerformanceFrequency(&freq);
  if (ForcedFrequency >= 0) freq.QuadPart = ForcedFrequency;
  QueryPerformanceCounter(&start);
  // In 64 bits with the raw frequency: a counter slower than 1000 ticks a
  // second would otherwise make the tick rate 0. With no counter at all the
  // pop-up is shown whole at once.
  if (freq.QuadPart > 0) {
    while (!State.StopRequested) {
      QueryPerformanceCounter(&now);
      LONGLONG elapsed = (now.QuadPart - start.QuadPart) * 1000 / freq.QuadPart;
      // With a Duration of 200, 50 ms give level 64. MulDiv returns -1 on overflow, which ends the
      // loop below.
      int level = MulDiv(255, static_cast<int>(elapsed), State.Duration);
      if (level < 0) break;
      int step = level & ~15;
      if (step >= 255 || elapsed >= State.Duration) break;
      POINT cp;
      if (GetCursorPos(&cp) && (cp.x != State.LastCursor.x || cp.y != State.LastCursor.y)) {
        // Moving the mouse into the client area ends the animation early; a cursor merely resting
        // there does not.
        if (PtInRect(&State.ClientRect, cp)) break;
        State.LastCursor = cp;
      }
      if (step > State.Level) {
        InterlockedExchange(&State.Level, step);
        if (InterlockedExchange(&State.StepPending, 1) == 0)
          SendNotifyMessageW(State.Window, CM_CBANIMATIONSTEP, 0, Serial);
        continue;
      }
      // Sleeps until the next multiple of 16 is about due: with Level and level both 64 and a
      // Duration of 200, that is 13 ms.
      int wait = MulDiv(State.Level - level + 16, State.Duration, 255);
      Sleep(static_cast<DWORD>(wait < 1 ? 1 : wait));
    }
  }
  // Must be set before the last message is sent, or its handler would draw one more step and
  // nothing would end the animation.
  InterlockedExchange(&State.Finished, 1);
  SendNotifyMessageW(State.Window, CM_CBANIMATIONSTEP, 0, Serial);
  return 0;
}

struct TShutdown {
  ~TShutdown() {
    if (Active) EndPopupAnimation(nullptr);
  }
} Shutdown;

} // namespace

void StartPopupAnimation(HWND wnd, int timeMs, bool fade, TCbSlideDirections directions) {
  EndPopupAnimation(nullptr);
  State.Window = wnd;
  // At least 1, because the worker divides by it.
  State.Duration = timeMs > 0 ? timeMs : 1;
  State.Layered = fade && User32Api().UpdateLayeredWindow;
  State.Level = 0;
  State.StopRequested = 0;
  State.Finished = 0;
  State.StepPending = 0;
  State.StepsDrawn = 0;
  State.Directions = directions;
  GetCursorPos(&State.LastCursor);
  GetClientRect(wnd, &State.ClientRect);
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&State.ClientRect), 2);
  RECT wr;
  GetWindowRect(wnd, &wr);
  State.Width = wr.right - wr.left;
  State.Height = wr.bottom - wr.top;
  State.WindowDC = GetDCEx(wnd, nullptr, DCX_WINDOW | DCX_CACHE);
  State.SnapshotBitmap = CreateCompatibleBitmap(State.WindowDC, State.Width, State.Height);
  State.SnapshotDC = CreateCompatibleDC(State.WindowDC);
  State.OldBitmap = SelectObject(State.SnapshotDC, State.SnapshotBitmap);
  // Printing erases and paints, which end a running animation: this one
  // counts as running only once its picture is taken.
  SendMessageW(wnd, WM_PRINT, reinterpret_cast<WPARAM>(State.SnapshotDC),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  Active = true;
  if (State.Layered) {
    SetWindowLongPtrW(wnd, GWL_EXSTYLE, GetWindowLongPtrW(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    // A fade starts at alpha 32, so the first step the worker sends is 48.
    State.Level = 32;
    POINT dst{wr.left, wr.top}, src{0, 0};
    SIZE size{State.Width, State.Height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 32, 0};
    User32Api().UpdateLayeredWindow(wnd, nullptr, &dst, &size, State.SnapshotDC, &src, 0, &blend, ULW_ALPHA);
  } else {
    // The empty region keeps the window invisible although it is shown below. SetWindowRgn takes
    // the region over when it succeeds, so it is deleted only on failure.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (!SetWindowRgn(wnd, rgn, FALSE)) DeleteObject(rgn);
  }
  SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_SHOWWINDOW |
                   SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS);
  // Created suspended so that Serial has its new value before the worker reads it.
  Thread = CreateThread(nullptr, 0, AnimationThreadProc, nullptr, CREATE_SUSPENDED, nullptr);
  if (!Thread) {
    FinishPopupAnimation();
    return;
  }
  ++Serial;
  ResumeThread(Thread);
}

void EndPopupAnimation(HWND wnd) {
  if (!Active || (wnd && wnd != State.Window)) return;
  InterlockedExchange(&State.StopRequested, 1);
  if (Thread) {
    // This cannot deadlock: the worker's SendNotifyMessageW to a window of another thread returns
    // without waiting for it.
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    Thread = nullptr;
  }
  FinishPopupAnimation();
}

void SetAnimationCounterFrequency(long long freq) { ForcedFrequency = freq; }

bool PopupAnimationRunning(HWND wnd) { return Active && (!wnd || wnd == State.Window); }
int PopupAnimationStepsDrawn() { return State.StepsDrawn; }

void PopupAnimationStep(LPARAM serial) {
  if (serial != Serial || !Active) return;
  if (State.Finished) {
    // The animation is over: its last message only hands over to the end,
    // which draws the whole window; a step now would put the region or the
    // alpha back on.
    EndPopupAnimation(State.Window);
    return;
  }
  int p = State.Level;
  if (State.Layered) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(p > 255 ? 255 : p), 0};
    User32Api().UpdateLayeredWindow(State.Window, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &blend, ULW_ALPHA);
  } else {
    int w = State.Width, h = State.Height, x = 0, y = 0;
    // The picture slides in from beyond the edge: with h 100 and p 64, y is 25 - 100 = -75, so its
    // lowest 25 rows show at the top.
    if (State.Directions & sdDown) y = MulDiv(h, p, 255) - h;
    else if (State.Directions & sdUp) y = h - MulDiv(h, p, 255);
    if (State.Directions & sdRight) x = MulDiv(w, p, 255) - w;
    else if (State.Directions & sdLeft) x = w - MulDiv(w, p, 255);
    HRGN rgn = CreateRectRgn(x, y, x + w, y + h);
    if (!SetWindowRgn(State.Window, rgn, FALSE)) DeleteObject(rgn);
    BitBlt(State.WindowDC, x, y, w, h, State.SnapshotDC, 0, 0, SRCCOPY);
  }
  ++State.StepsDrawn;
  // Cleared only after drawing, so the worker sends no further step while this one is being drawn.
  InterlockedExchange(&State.StepPending, 0);
}
