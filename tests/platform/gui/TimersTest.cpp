#include <gtest/gtest.h>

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
