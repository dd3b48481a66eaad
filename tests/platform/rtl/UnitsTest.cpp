/*
 * Checks the order in which a unit registry runs start and stop callbacks, and what it does when
 * one throws. The callbacks append to a log owned by the test, which is then compared with the
 * expected sequence.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Units.h"

namespace {

// The callbacks copy the name but hold the log by reference, so the log must outlive them; the
// tests declare it before the registry.
TUnit MakeUnit(std::string name, int level, std::vector<std::string>& log, bool failInit = false) {
  return {name, level,
          [&log, name, failInit] {
            // Throws before the push, so a failed start leaves no "init" entry.
            if (failInit) throw Exception("cannot start " + name);
            log.push_back("init " + name);
          },
          [&log, name] { log.push_back("final " + name); }};
}

TEST(UnitRegistry, StartsInLevelOrderAndStopsInReverse) {
  std::vector<std::string> log;
  TUnitRegistry r;
  // Added first but expected fourth, so registration order alone would fail.
  r.Add(MakeUnit("globals", ulGlobals, log));
  r.Add(MakeUnit("crash", ulCrashReport, log));
  r.Add(MakeUnit("notes", ulNotesStore, log));
  r.Add(MakeUnit("strings", ulLocalization, log)); // same level keeps registration order
  r.Add(MakeUnit("l10n", ulLocalization, log));
  r.InitializeAll();
  r.FinalizeAll();
  EXPECT_EQ(log, (std::vector<std::string>{"init crash", "init strings", "init l10n", "init globals",
                                           "init notes", "final notes", "final globals", "final l10n",
                                           "final strings", "final crash"}));
}

TEST(UnitRegistry, FailedStartFinalisesOnlyTheStartedUnits) {
  std::vector<std::string> log;
  TUnitRegistry r;
  r.Add(MakeUnit("a", 1, log));
  r.Add(MakeUnit("b", 2, log, /*failInit=*/true));
  r.Add(MakeUnit("c", 3, log));
  EXPECT_THROW(r.InitializeAll(), Exception);
  EXPECT_EQ(log, (std::vector<std::string>{"init a", "final a"}));
  r.FinalizeAll(); // nothing left to finalise
  EXPECT_EQ(log.size(), 2u);
}

TEST(UnitRegistry, FailingFinaliserDoesNotStopTheOthers) {
  std::vector<std::string> log;
  TUnitRegistry r;
  r.Add(MakeUnit("a", 1, log));
  // Level 2 stops before level 1, so this throw comes before "final a" is logged.
  r.Add({"b", 2, nullptr, [] { throw Exception("boom"); }});
  r.InitializeAll();
  r.FinalizeAll();
  EXPECT_EQ(log, (std::vector<std::string>{"init a", "final a"}));
}

} // namespace
