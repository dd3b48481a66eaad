#include "platform/gui/Timers.h"

#include "platform/gui/UtilityWindow.h"

namespace {
constexpr UINT_PTR TimerId = 1;
}

LEXARO_CLASS_IMPL(TTimer, TComponent) {
  props.Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
  props.Integer("Interval", &TTimer::Interval, &TTimer::SetInterval);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) { UpdateTimer(); }

TTimer::~TTimer() {
  if (FRunning && FWindow) KillTimer(FWindow->Handle(), TimerId);
}

void TTimer::SetEnabled(bool v) {
  if (FEnabled == v) return;
  FEnabled = v;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned v) {
  if (FInterval == v) return;
  FInterval = v;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (FRunning && FWindow) KillTimer(FWindow->Handle(), TimerId);
  FRunning = false;
  if (!FEnabled || FInterval == 0) return;
  if (!FWindow) {
    FWindow = std::make_unique<TUtilityWindow>([this](TMessage& m) {
      if (m.Msg == WM_TIMER && m.WParam == TimerId) {
        Timer(); // may free this timer: nothing of it is touched afterwards
        return;
      }
      FWindow->CallDefault(m);
    });
  }
  if (!SetTimer(FWindow->Handle(), TimerId, FInterval, nullptr))
    throw EOutOfResources("Not enough timers available");
  FRunning = true;
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}
