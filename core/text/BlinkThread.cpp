// The blink frames, drawn through the main thread's hand-over.
#include "core/text/BlinkThread.h"

#include "core/text/Utils.h"
#include "platform/gui/Graphics.h"

namespace {
constexpr int FrameCount = 6;
constexpr uint32_t FrameInterval = 80; // ms
constexpr int ShadeLuminance = 130;
} // namespace

TBlinkThread::TBlinkThread(TWindowHandle control, std::function<void()> onDone)
    : TThread(true), FHandle(control) {
  GetWindowSize(control, FWidth, FHeight);
  if (onDone) OnTerminate = [onDone = std::move(onDone)](TThread*) { onDone(); };
  SetFreeOnTerminate(true);
  Start();
}

void TBlinkThread::Execute() {
  for (int i = 0; i < FrameCount && !Terminated(); ++i) {
    Synchronize([this] { DrawFrame(); });
    Sleep(FrameInterval);
  }
}

void TBlinkThread::DrawFrame() {
  if (IsWindowHandle(FHandle)) {
    // The frame goes round the control as it is now: a layout applied
    // during the blink resizes the view, and a frame of the size it had at
    // the start was left inside the text, where no paint clears it.
    GetWindowSize(FHandle, FWidth, FHeight);
    TColor color = FPhase ? Utils::ColorWithLuminance(clBtnFace, ShadeLuminance) : clBtnFace;
    DrawWindowFrame(FHandle, FWidth, FHeight, color);
  }
  FPhase = !FPhase;
}

void Utils::BlinkControl(TWindowHandle control) {
  if (IsWindowHandle(control)) new TBlinkThread(control);
}
