#include "platform/gui/Timers.h"

#include <memory>
#include <unordered_map>

#include "platform/gui/UtilityWindow.h"

// The timers of one thread and the one window that carries them. Under Wine
// every window made is a round trip to the server; a form with a few timers
// paid for a window each before it had made one of its own.
struct TThreadTimers {
  std::unique_ptr<TUtilityWindow> Window;
  std::unordered_map<uintptr_t, TTimer*> Running;
  // Numbers are never used twice, so no message of a timer gone can reach
  // one made later.
  uintptr_t LastId = 0;

  // Never freed: a thread's own data with a destructor is, with this
  // compiler's emulated thread storage, sometimes freed before the
  // destructor runs at the thread's end. A thread that ended leaves its
  // window to the system, which destroys it, and this small record behind.
  static TThreadTimers& OfThisThread() {
    thread_local TThreadTimers* timers = nullptr;
    if (!timers) timers = new TThreadTimers;
    return *timers;
  }

  // False once the thread that made the window has ended.
  bool Alive() const { return Window && IsWindow(Window->Handle()); }

  HWND Handle() {
    if (!Window)
      Window = std::make_unique<TUtilityWindow>([this](TMessage& m) {
        if (m.Msg != WM_TIMER) {
          Window->CallDefault(m);
          return;
        }
        const auto found = Running.find(static_cast<uintptr_t>(m.WParam));
        // The event may free the timer: nothing of it is touched afterwards.
        if (found != Running.end()) found->second->Timer();
      });
    return Window->Handle();
  }
};

LEXARO_CLASS_IMPL(TTimer, TComponent) {
  props.Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
  props.Integer("Interval", &TTimer::Interval, &TTimer::SetInterval);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) { UpdateTimer(); }

TTimer::~TTimer() { StopTimer(); }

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

void TTimer::StopTimer() {
  if (!FRunning) return;
  FRunning = false;
  if (FTimers->Window) KillTimer(FTimers->Window->Handle(), FId);
  FTimers->Running.erase(FId);
}

void TTimer::UpdateTimer() {
  StopTimer();
  if (!FEnabled || FInterval == 0) return;
  // A timer whose thread has ended starts anew on this one.
  if (!FTimers || !FTimers->Alive()) {
    FTimers = &TThreadTimers::OfThisThread();
    FId = ++FTimers->LastId;
  }
  if (!SetTimer(FTimers->Handle(), FId, FInterval, nullptr)) throw EOutOfResources("Not enough timers available");
  FTimers->Running[FId] = this;
  FRunning = true;
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}
