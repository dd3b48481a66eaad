// TdbBuffersArray: owned memory blocks with their sizes and the running total.
#pragma once

#include <cstdint>
#include <vector>

#include "db/containers/GrowthRule.h"

class TdbBuffersArray {
public:
  explicit TdbBuffersArray(int32_t initialCount = 0);

  // Lowering the count frees the blocks of the dropped slots; 0 frees all.
  void SetCount(int32_t n);
  // Copies size bytes into a new block.
  void Add(const void* buffer, int32_t size);
  // Takes the block itself.
  void Add(std::vector<uint8_t>&& block);
  // Hands a block over to the caller; its slot stays, empty.
  std::vector<uint8_t> Take(int32_t index);

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FGrowth.Capacity; }
  const TdbGrowthRule& Growth() const { return FGrowth; }
  // Sum of the sizes added since the last reset to 0.
  int64_t TotalSize() const { return FTotalSize; }
  const uint8_t* Buffer(int32_t index) const;
  int32_t Size(int32_t index) const;

private:
  std::vector<std::vector<uint8_t>> FBuffers;
  int32_t FCount = 0;
  int64_t FTotalSize = 0;
  TdbGrowthRule FGrowth{1000, 100, 10000};
};
