// Owned blocks of the write log under the shared growth rule.
#include "db/containers/BuffersArray.h"

#include <cstring>
#include <utility>

TdbBuffersArray::TdbBuffersArray(int32_t initialCount) {
  if (initialCount > 0) SetCount(initialCount);
}

void TdbBuffersArray::SetCount(int32_t n) {
  CheckCount("TdbBuffersArray.SetCount", n);
  if (n == 0) {
    std::vector<std::vector<uint8_t>>().swap(FBuffers);
    // An emptied array starts over with steps of 10, not the 1000 and 100 it was built with: its
    // next Add gets room for 20 blocks, where the first Add of a new array gets room for 2000.
    FGrowth.Reset(10, 10);
    FTotalSize = 0;
  } else {
    // Blocks of dropped slots are freed now, so that a slot that comes back
    // within the capacity starts empty.
    for (int32_t i = n; i < FCount; ++i) std::vector<uint8_t>().swap(FBuffers[static_cast<size_t>(i)]);
    const int32_t capacity = FGrowth.Plan(n, FCount);
    if (capacity >= 0) {
      FBuffers.resize(static_cast<size_t>(capacity));
      FBuffers.shrink_to_fit();
    }
  }
  FCount = n;
}

void TdbBuffersArray::Add(const void* buffer, int32_t size) {
  std::vector<uint8_t> block(static_cast<size_t>(size < 0 ? 0 : size));
  if (!block.empty()) std::memcpy(block.data(), buffer, block.size());
  Add(std::move(block));
}

void TdbBuffersArray::Add(std::vector<uint8_t>&& block) {
  // The slot is made first, so that a count or memory error leaves the total as it was. After the
  // call FCount - 1 is the new slot.
  SetCount(FCount + 1);
  FTotalSize += static_cast<int64_t>(block.size());
  FBuffers[static_cast<size_t>(FCount - 1)] = std::move(block);
}

std::vector<uint8_t> TdbBuffersArray::Take(int32_t index) {
  CheckIndex("TdbBuffersArray.Take", index, FCount);
  // The slot gets an empty block and the count stays, so the numbers of later blocks do not shift.
  // FTotalSize is not lowered either.
  return std::exchange(FBuffers[static_cast<size_t>(index)], {});
}

const uint8_t* TdbBuffersArray::Buffer(int32_t index) const {
  CheckIndex("TdbBuffersArray.Buffer", index, FCount);
  const auto& block = FBuffers[static_cast<size_t>(index)];
  return block.empty() ? nullptr : block.data();
}

int32_t TdbBuffersArray::Size(int32_t index) const {
  CheckIndex("TdbBuffersArray.Size", index, FCount);
  return static_cast<int32_t>(FBuffers[static_cast<size_t>(index)].size());
}
