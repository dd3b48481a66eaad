/*
 * Keeps units in registration order and starts them through a sorted list of indexes, while the
 * indexes of started units form a stack that finalisation pops.
 */
#include "platform/rtl/Units.h"

#include <algorithm>

void TUnitRegistry::Add(TUnit unit) { FUnits.push_back(std::move(unit)); }

void TUnitRegistry::InitializeAll() {
  std::vector<size_t> order(FUnits.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return FUnits[a].Level < FUnits[b].Level; });
  for (size_t i : order) {
    try {
      if (FUnits[i].Initialize) FUnits[i].Initialize();
    } catch (...) {
      FinalizeAll();
      throw;
    }
    // Reached only when Initialize did not throw, so a unit that failed to start is not finalised
    // itself.
    FStartedIdx.push_back(i);
    FStarted.push_back(FUnits[i].Name);
  }
}

void TUnitRegistry::FinalizeAll() {
  while (!FStartedIdx.empty()) {
    size_t i = FStartedIdx.back();
    // Popped before Finalize runs, so a unit that throws is not tried again.
    FStartedIdx.pop_back();
    FStarted.pop_back();
    try {
      if (FUnits[i].Finalize) FUnits[i].Finalize();
    } catch (...) {
      // Shutting down: one unit's failure must not keep the others alive.
    }
  }
}
