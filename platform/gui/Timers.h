// TTimer: OnTimer every Interval milliseconds while Enabled, on the thread
// that first started it (or, once that thread has ended, the one that starts
// it next), through WM_TIMER of a utility window that all the timers of that
// thread share.
#pragma once

#include <cstdint>

#include "platform/gui/Component.h"
#include "platform/gui/Graphics.h"

struct TThreadTimers;

class TTimer : public TComponent {
  LEXARO_CLASS(TTimer)

public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  // Milliseconds; 0 stops the timer.
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned v);
  TNotifyEvent OnTimer;

protected:
  virtual void Timer();

private:
  friend struct TThreadTimers;
  void UpdateTimer();
  void StopTimer();
  bool FEnabled = true;
  unsigned FInterval = 1000;
  bool FRunning = false;
  // The shared window the timer runs on and its number there (0: none yet).
  TThreadTimers* FTimers = nullptr;
  uintptr_t FId = 0;
};
