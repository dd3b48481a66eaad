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
    TColor color = FPhase ? Utils::ColorWithLuminance(clBtnFace, ShadeLuminance) : clBtnFace;
    DrawWindowFrame(FHandle, FWidth, FHeight, color);
  }
  FPhase = !FPhase;
}

void Utils::BlinkControl(TWindowHandle control) {
  if (IsWindowHandle(control)) new TBlinkThread(control);
}
