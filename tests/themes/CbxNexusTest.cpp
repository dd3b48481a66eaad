/*
 * Drives the theme manager through switches, a failing theme, system colour changes and
 * application activation, and checks what its listeners hear. Three plain window controls are
 * hooked to log each CM_CBXTHEMECHANGE message with its step and flag. The fixture starts with
 * "SwA" current, and its teardown removes the listeners before it frees the manager. Most tests
 * compare the whole log with an expected sequence, so the order of notices counts as much as their
 * number. The fake theme's Alive count shows whether replaced themes are really freed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"
#include "tests/themes/FakeTheme.h"
#include "themes/CbxNexus.h"

namespace {

using TNotice = std::tuple<int, WPARAM, LPARAM>; // listener, step, selection flag

class CbxNexusTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"SwA", "SwB", "SwC"}) EnsureFakeTheme(name);
    CreateThemeNexus("SwA");
    for (int i = 0; i < 3; ++i) {
      auto c = std::make_unique<TWinControl>(nullptr);
      // The hook only records the notice and then passes the message on, so the control's normal
      // handling still runs.
      c->HookWindowProc([this, i](TMessage& msg, const TWndMethod& next) {
        if (msg.Msg == CM_CBXTHEMECHANGE) Log.emplace_back(i, msg.WParam, msg.LParam);
        next(msg);
      });
      AddThemeListener(c.get());
      Listeners.push_back(std::move(c));
    }
  }
  void TearDown() override {
    for (auto& c : Listeners) RemoveThemeListener(c.get());
    FreeThemeNexus();
  }
  // The notices every switch must give: each step to every listener in turn.
  std::vector<TNotice> Steps(LPARAM flag) const {
    // The outer loop is the step, so a step reaches all listeners before the next one begins.
    // Steps(1) starts (0,1,1), (1,1,1), (2,1,1), (0,2,1) and has nine entries.
    std::vector<TNotice> want;
    for (WPARAM step = 1; step <= 3; ++step)
      for (int i = 0; i < static_cast<int>(Listeners.size()); ++i) want.emplace_back(i, step, flag);
    return want;
  }

  std::vector<std::unique_ptr<TWinControl>> Listeners;
  std::vector<TNotice> Log;
};

TEST_F(CbxNexusTest, SwitchSendsThreeStepsToEveryListener) {
  ASSERT_NE(CurrentTheme, nullptr);
  EXPECT_EQ(CurrentTheme->Name(), "SwA");
  int alive = TFakeTheme::Alive;
  // The rows run in sequence, so "Nope" and the empty name must leave the "SwC" chosen just
  // before. Names match in any letter case, and choosing the current theme again still sends all
  // three steps.
  struct Case {
    const char* Name;
    const char* Current; // after the switch
    bool Sends;
  } cases[] = {
      {"SwB", "SwB", true}, {"swc", "SwC", true}, {"Nope", "SwC", false}, {"", "SwC", false},
      {"SwC", "SwC", true}, {"SWA", "SwA", true},
  };
  for (const Case& c : cases) {
    Log.clear();
    SelectTheme(c.Name);
    ASSERT_NE(CurrentTheme, nullptr) << c.Name;
    EXPECT_EQ(CurrentTheme->Name(), c.Current) << c.Name;
    EXPECT_EQ(Log, c.Sends ? Steps(1) : std::vector<TNotice>{}) << c.Name;
    EXPECT_EQ(TFakeTheme::Alive, alive) << "the old theme is freed when nobody holds it: " << c.Name;
  }
}

// A second registration adds no second entry, so one removal silences the listener. Two listeners
// times three steps then leave 6 notices. The teardown removes listener 1 once more, which must do
// no harm.
TEST_F(CbxNexusTest, ListenerRegisteredTwiceHearsOnce) {
  AddThemeListener(Listeners[1].get());
  SelectTheme("SwB");
  EXPECT_EQ(Log, Steps(1));
  RemoveThemeListener(Listeners[1].get());
  Log.clear();
  SelectTheme("SwA");
  EXPECT_EQ(Log.size(), 6u);
  for (const TNotice& n : Log) EXPECT_NE(std::get<0>(n), 1);
}

TEST_F(CbxNexusTest, FailedThemeLeavesTheOldOneWorking) {
  TCbxTheme* before = CurrentTheme;
  // The flag is used up by one failure, which is why the second attempt at "SwB" succeeds.
  TFakeTheme::FailNext = true;
  EXPECT_THROW(SelectTheme("SwB"), Exception);
  EXPECT_EQ(CurrentTheme, before);
  EXPECT_EQ(CurrentTheme->Name(), "SwA");
  EXPECT_EQ(CurrentTheme->GetMetricInt(999), -1) << "still a live theme";
  // The failure must come before the first step is sent, or listeners would react to a switch that
  // did not happen.
  EXPECT_TRUE(Log.empty());
  SelectTheme("SwB");
  EXPECT_EQ(CurrentTheme->Name(), "SwB");
  EXPECT_EQ(Log, Steps(1));
}

TEST_F(CbxNexusTest, CyclingThemesKeepsGdiObjects) {
  const char* names[] = {"SwA", "SwB", "SwC"};
  // Both counts are taken with "SwB" current, so a difference could only come from what the 300
  // switches left behind.
  SelectTheme("SwB");
  int before = GdiObjectCount();
  int alive = TFakeTheme::Alive;
  for (int i = 0; i < 100; ++i)
    for (const char* n : names) SelectTheme(n);
  SelectTheme("SwB");
  EXPECT_EQ(GdiObjectCount(), before);
  EXPECT_EQ(TFakeTheme::Alive, alive);
}

TEST_F(CbxNexusTest, SystemColourChangeReachesThemesAndListeners) {
  // Themes held elsewhere besides the current one all hear the change.
  TCbxTheme* other = AcquireTheme("SwC");
  auto* current = static_cast<TFakeTheme*>(CurrentTheme);
  auto* held = static_cast<TFakeTheme*>(other);
  current->SysChanges.clear();
  held->SysChanges.clear();
  int element = COLOR_BTNFACE;
  COLORREF old = GetSysColor(COLOR_BTNFACE);
  // Picks a colour that differs from the present one, so the call is a real change whatever the
  // desktop uses.
  COLORREF changed = old == 0x3060A0 ? 0x2050B0 : 0x3060A0;
  SetSysColors(1, &element, &changed);
  // The system tells top-level windows; without such a broadcast here, tell
  // the manager's window as the system would.
  PumpMessages();
  // Sent only if the broadcast did not arrive; otherwise every step would be logged twice and
  // Steps(0) would not match.
  if (Log.empty()) SendMessageW(ThemeManager().Handle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(Log, Steps(0));
  EXPECT_EQ(current->SysChanges, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(held->SysChanges, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(current->Face, static_cast<TColor>(changed));
  EXPECT_EQ(held->Face, static_cast<TColor>(changed));
  EXPECT_EQ(current->GetViewBackColor(CBX_VT_TOOLBAR), static_cast<TColor>(changed));
  Log.clear();
  // The colour belongs to the whole desktop and must be put back. The checks above are EXPECTs, so
  // a failing one does not skip this.
  SetSysColors(1, &element, &old);
  PumpMessages();
  if (Log.empty()) SendMessageW(ThemeManager().Handle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(current->Face, static_cast<TColor>(old));
  ReleaseTheme(other);
}

TEST_F(CbxNexusTest, ActivationIsRelayed) {
  SendMessageW(ThemeManager().Handle(), WM_ACTIVATEAPP, 0, 0);
  SendMessageW(ThemeManager().Handle(), WM_ACTIVATEAPP, 1, 0);
  std::vector<TNotice> want;
  // Deactivation was sent first and arrives as 5, activation as 4, both with flag 0.
  for (WPARAM code : {5, 4})
    for (int i = 0; i < 3; ++i) want.emplace_back(i, code, 0);
  EXPECT_EQ(Log, want);
}

TEST_F(CbxNexusTest, ViewTypeAndEffectiveColourQueries) {
  TWinControl* c = Listeners[0].get();
  EXPECT_EQ(GetWinViewType(nullptr), 0);
  EXPECT_EQ(GetWinViewType(c), 0) << "a window that does not answer";
  EXPECT_EQ(GetEffectiveColor(nullptr), clBtnFace);
  c->SetColor(0x112233);
  EXPECT_EQ(GetEffectiveColor(c), 0x112233);
  // This hook answers both queries itself. The colour travels back in WParam, with Result 1
  // marking it as valid; without an answer the control's own colour was used.
  c->HookWindowProc([](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg == CM_CBXVIEWTYPE) msg.Result = CBX_VT_MENUBAR;
    else if (msg.Msg == CM_CBXEFFECTIVECOLOR) {
      msg.WParam = 0x445566;
      msg.Result = 1;
    } else next(msg);
  });
  EXPECT_EQ(GetWinViewType(c), CBX_VT_MENUBAR);
  EXPECT_EQ(GetEffectiveColor(c), 0x445566);
}

} // namespace
