#include "vtree/VTNodePool.h"

#include <cstring>
#include <new>

#include "platform/gui/Win.h"

TVTNodePool::~TVTNodePool() { ReleaseChunks(); }

void TVTNodePool::ReleaseChunks() {
  for (void* chunk : FChunks)
    VirtualFree(chunk, 0, MEM_RELEASE);
  FChunks.clear();
  FFree = nullptr;
  FCursor = FEnd = nullptr;
  FReserved = 0;
}

void* TVTNodePool::Allocate(size_t size) {
  size = (size + 7) & ~size_t(7);
  if (size != FBlockSize) {
    if (FLive != 0)
      throw std::bad_alloc();
    ReleaseChunks();
    FBlockSize = size;
  }
  if (FFree) {
    TFree* block = FFree;
    FFree = block->Next;
    std::memset(block, 0, FBlockSize);
    ++FLive;
    return block;
  }
  if (FCursor == FEnd) {
    // Chunks grow with the tree (64 KB up to 16 MB); fresh pages from the
    // system are zero already and are touched only when a block is used.
    size_t bytes = FReserved < (size_t(64) << 10) ? size_t(64) << 10 : FReserved;
    if (bytes > (size_t(16) << 20))
      bytes = size_t(16) << 20;
    if (bytes < FBlockSize)
      bytes = FBlockSize;
    void* chunk = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!chunk)
      throw std::bad_alloc();
    FChunks.push_back(chunk);
    FReserved += bytes;
    FCursor = static_cast<char*>(chunk);
    FEnd = FCursor + bytes / FBlockSize * FBlockSize;
  }
  void* block = FCursor;
  FCursor += FBlockSize;
  ++FLive;
  return block;
}

void TVTNodePool::Release(void* block) {
  if (!block)
    return;
  auto* f = static_cast<TFree*>(block);
  f->Next = FFree;
  FFree = f;
  if (--FLive == 0)
    ReleaseChunks();
}
