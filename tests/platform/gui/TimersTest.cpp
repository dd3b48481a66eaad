#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Timers.h"
#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"

namespace {

TEST(Timer, FiresWhileEnabledAndStopsWhenDisabled) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  timer.SetInterval(10);
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }, 2000));
  timer.SetEnabled(false);
  int stopped = ticks;
  PumpUntil([] { return false; }, 60);
  EXPECT_EQ(ticks, stopped);

  // Interval 0 never fires, even enabled.
  timer.SetInterval(0);
  timer.SetEnabled(true);
  PumpUntil([] { return false; }, 60);
  EXPECT_EQ(ticks, stopped);
}

TEST(Timer, ATimerFreedInItsOwnEventDoesNotCrash) {
  auto* owner = new TComponent(nullptr);
  auto* timer = new TTimer(owner);
  timer->SetInterval(5);
  int ticks = 0;
  timer->OnTimer = [&](TObject* sender) {
    ++ticks;
    delete sender;
  };
  ASSERT_TRUE(PumpUntil([&] { return ticks == 1; }, 2000));
  PumpUntil([] { return false; }, 40);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(owner->ComponentCount(), 0);
  delete owner;
}

TEST(Timer, AnExceptionInTheEventGoesToTheApplication) {
  auto saved = Application->OnException;
  int handled = 0;
  Application->OnException = [&](const std::exception& e) {
    EXPECT_STREQ(e.what(), "Timer event failed");
    ++handled;
  };
  TTimer timer(nullptr);
  timer.SetInterval(5);
  timer.OnTimer = [&](TObject*) {
    timer.SetEnabled(false);
    throw EInvalidOperation("Timer event failed");
  };
  bool fired = PumpUntil([&] { return handled == 1; }, 2000);
  Application->OnException = saved;
  EXPECT_TRUE(fired);
}

} // namespace

namespace {

// Each of several timers of one thread gets its own ticks at its own pace,
// and one freed by another's event never fires again, even with a tick of
// its own already due.
TEST(Timer, TimersOfOneThreadFireApartAndAFreedOneStaysSilent) {
  struct TCase {
    unsigned Interval;
    int Ticks = 0;
  };
  TCase cases[] = {{5}, {20}, {60}};
  std::vector<std::unique_ptr<TTimer>> timers;
  for (TCase& c : cases) {
    timers.push_back(std::make_unique<TTimer>(nullptr));
    TTimer* timer = timers.back().get();
    timer->OnTimer = [&c, timer](TObject* sender) {
      EXPECT_EQ(sender, timer);
      ++c.Ticks;
    };
    timer->SetInterval(c.Interval);
  }
  ASSERT_TRUE(PumpUntil([&] { return cases[2].Ticks >= 2; }, 3000));
  // The faster timers ticked more often than the slowest.
  EXPECT_GT(cases[0].Ticks, cases[2].Ticks);
  EXPECT_GT(cases[1].Ticks, cases[2].Ticks);

  // The fastest frees the slowest from its event; the slowest had a tick due.
  const int slowTicks = cases[2].Ticks;
  timers[0]->OnTimer = [&](TObject*) {
    if (timers[2]) timers[2].reset();
  };
  Sleep(80);
  ASSERT_TRUE(PumpUntil([&] { return !timers[2]; }, 2000));
  const int middle = cases[1].Ticks;
  ASSERT_TRUE(PumpUntil([&] { return cases[1].Ticks >= middle + 4; }, 2000));
  EXPECT_EQ(cases[2].Ticks, slowTicks);
}

// A timer started on a thread that then ended is started anew on the thread
// that starts it next, and fires there.
TEST(Timer, ATimerOutlivingItsThreadStartsAgainOnAnother) {
  std::unique_ptr<TTimer> timer;
  int ticks = 0;
  std::thread worker([&] {
    timer = std::make_unique<TTimer>(nullptr);
    timer->OnTimer = [&](TObject*) { ++ticks; };
    timer->SetInterval(5);
    MSG msg;
    const DWORD start = GetTickCount();
    while (ticks == 0 && GetTickCount() - start < 2000) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(1);
    }
  });
  worker.join();
  ASSERT_GE(ticks, 1);
  timer->SetEnabled(false);
  const int before = ticks;
  timer->SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks > before; }, 2000));
  timer.reset();
}

} // namespace
