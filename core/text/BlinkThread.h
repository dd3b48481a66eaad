// TBlinkThread: blinks a frame around a control to show which view became
// active. Six frames 80 ms apart, alternating a shaded and the plain
// button-face colour, so the control blinks three times and ends with the
// plain frame. Drawing happens on the main thread; the thread frees itself.
#pragma once

#include <functional>

#include "platform/gui/WindowHandle.h"
#include "platform/rtl/Threads.h"

class TBlinkThread : public TThread {
public:
  // Starts at once. onDone, when given, runs on the main thread after the
  // last frame. A control that goes away meanwhile is simply not drawn on.
  explicit TBlinkThread(TWindowHandle control, std::function<void()> onDone = {});

protected:
  void Execute() override;
  // One frame, on the main thread; a test watches each frame as it is drawn
  // through an override.
  virtual void DrawFrame();

private:
  TWindowHandle FHandle;
  int FWidth = 0;
  int FHeight = 0;
  bool FPhase = true;
};
