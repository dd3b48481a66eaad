// TTimer: OnTimer every Interval milliseconds while Enabled, on the thread
// that created it, through a utility window's WM_TIMER.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/Component.h"
#include "platform/gui/Graphics.h"

class TUtilityWindow;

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
  void UpdateTimer();
  bool FEnabled = true;
  unsigned FInterval = 1000;
  bool FRunning = false;
  std::unique_ptr<TUtilityWindow> FWindow;
};
