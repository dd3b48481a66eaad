// Node blocks of one tree come from large zero-filled chunks, so a node costs
// its record and nothing for the heap's own bookkeeping. Every block of a
// pool has one size (all nodes of a tree have the same size); freed blocks
// are kept on a free list and the chunks go back when the last block does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TVTNodePool {
public:
  TVTNodePool() = default;
  ~TVTNodePool();
  TVTNodePool(const TVTNodePool&) = delete;
  TVTNodePool& operator=(const TVTNodePool&) = delete;

  // A zero-filled block of size bytes. The size may change only while no
  // block is out.
  void* Allocate(size_t size);
  void Release(void* block);
  size_t LiveBlocks() const { return FLive; }
  size_t ReservedBytes() const { return FReserved; }

private:
  void ReleaseChunks();
  struct TFree { TFree* Next; };
  size_t FBlockSize = 0;
  size_t FLive = 0;
  size_t FReserved = 0;
  TFree* FFree = nullptr;
  char* FCursor = nullptr; // next unused block of the newest chunk
  char* FEnd = nullptr;
  std::vector<void*> FChunks;
};
