// The growth rule of the engine's arrays and their argument checks.
#include "db/containers/GrowthRule.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/rtl/Exceptions.h"

int32_t TdbGrowthRule::Plan(int32_t n, int32_t count) {
  if (n > Capacity) {
    // The step doubles before it is used: with 1000 and a limit of 10000, a first count of 1 gives
    // capacity 2000, and count 2001 then gives 2000 + 4000 = 6000.
    GrowDelta = std::min(2 * GrowDelta, MaxDelta);
    const int64_t wanted = std::max<int64_t>(n, int64_t(Capacity) + GrowDelta);
    Capacity = static_cast<int32_t>(std::min<int64_t>(wanted, std::numeric_limits<int32_t>::max()));
    return Capacity;
  }
  // With ShrinkDelta 100 and capacity 2000, count 1900 keeps the storage and count 1899 cuts it to
  // 1899.
  if (n < count && Capacity - n > ShrinkDelta) {
    ShrinkDelta = std::min(2 * ShrinkDelta, MaxDelta);
    Capacity = n;
    return Capacity;
  }
  return -1;
}

void CheckCount(const char* where, int32_t n) {
  if (n < 0) throw EListError(std::string(where) + " - invalid count " + std::to_string(n));
}

void CheckIndex(const char* where, int32_t index, int32_t count) {
  if (index < 0 || index >= count)
    throw EListError(std::string(where) + " - index out of bounds (" + std::to_string(index) + ")");
}
