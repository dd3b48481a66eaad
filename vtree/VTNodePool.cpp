#include "vtree/VTNodePool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gui/Win.h"

namespace {
constexpr size_t CommitStep = size_t(64) << 10;
}

TVTNodePool::~TVTNodePool() { ReleaseChunks(); }

void TVTNodePool::ReleaseChunks() {
  for (const TChunk& chunk : FChunks)
    VirtualFree(chunk.Base, 0, MEM_RELEASE);
  FChunks.clear();
  FChunk = 0;
  FCursor = nullptr;
  FFree = nullptr;
  FCommittedBytes = 0;
}

bool TVTNodePool::NextChunk() {
  if (FCursor && FChunk + 1 < FChunks.size()) {
    ++FChunk;
    FCursor = FChunks[FChunk].Base;
    return true;
  }
  // Address space grows with the tree: 1 MB, then doubling up to 64 MB.
  size_t bytes = size_t(1) << (20 + std::min<size_t>(FChunks.size(), 6));
  bytes = std::max(bytes, (FBlockSize + CommitStep - 1) / CommitStep * CommitStep);
  auto* base = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
  if (!base)
    return false;
  FChunks.push_back({base, base, base + bytes});
  FChunk = FChunks.size() - 1;
  FCursor = base;
  return true;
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
  if (!FCursor || FCursor + FBlockSize > FChunks[FChunk].End)
    if (!NextChunk())
      throw std::bad_alloc();
  TChunk& chunk = FChunks[FChunk];
  if (FCursor + FBlockSize > chunk.Committed) {
    size_t need = size_t(FCursor + FBlockSize - chunk.Committed);
    size_t bytes = std::min((need + CommitStep - 1) / CommitStep * CommitStep, size_t(chunk.End - chunk.Committed));
    if (!VirtualAlloc(chunk.Committed, bytes, MEM_COMMIT, PAGE_READWRITE))
      throw std::bad_alloc();
    chunk.Committed += bytes;
    FCommittedBytes += bytes;
  }
  void* block = FCursor;
  FCursor += FBlockSize;
  std::memset(block, 0, FBlockSize);
  ++FLive;
  return block;
}

bool TVTNodePool::Contains(const void* p) const {
  auto* c = static_cast<const char*>(p);
  for (const TChunk& chunk : FChunks)
    if (c >= chunk.Base && c + FBlockSize <= chunk.Committed)
      return FBlockSize != 0 && size_t(c - chunk.Base) % FBlockSize == 0;
  return false;
}

void TVTNodePool::Release(void* block) {
  if (!block)
    return;
  if (--FLive == 0) {
    // Everything is free: start again at the first chunk.
    FFree = nullptr;
    FChunk = 0;
    FCursor = FChunks.empty() ? nullptr : FChunks[0].Base;
    return;
  }
  auto* f = static_cast<TFree*>(block);
  f->Next = FFree;
  FFree = f;
}
