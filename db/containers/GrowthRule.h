// The capacity rule shared by the engine's growable arrays: each growth
// doubles the next growth step up to MaxDelta, each shrink doubles the slack
// tolerated before the next one.
#pragma once

#include <cstdint>

class TdbGrowthRule {
public:
  TdbGrowthRule(int32_t growDelta, int32_t shrinkDelta, int32_t maxDelta)
      : GrowDelta(growDelta), ShrinkDelta(shrinkDelta), MaxDelta(maxDelta) {}

  // Plans the storage for a new count n > 0 given the current count: returns
  // the capacity to resize the storage to, or -1 to keep it as it is.
  int32_t Plan(int32_t n, int32_t count);
  // After the storage was released (count 0); the deltas restart as given.
  void Reset(int32_t growDelta, int32_t shrinkDelta) {
    GrowDelta = growDelta;
    ShrinkDelta = shrinkDelta;
    Capacity = 0;
  }
  void Release() { Capacity = 0; }

  int32_t GrowDelta;
  int32_t ShrinkDelta;
  int32_t MaxDelta;
  int32_t Capacity = 0;
};

// Raises EListError for a negative count or an index outside 0..count-1.
void CheckCount(const char* where, int32_t n);
void CheckIndex(const char* where, int32_t index, int32_t count);
