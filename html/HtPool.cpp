#include "html/HtPool.h"

#include <array>
#include <new>
#include <thread>

namespace {

constexpr std::size_t Granule = 16;
constexpr std::size_t MaxPooledSize = 4096;
constexpr std::size_t ClassCount = MaxPooledSize / Granule;
// What a very long page needs; memory beyond it goes back to the heap.
constexpr std::size_t MaxKeptBytes = std::size_t(32) << 20;

struct TFreeBlock {
  TFreeBlock* Next;
};

// The engine runs on one thread (the one that first allocated through the
// pool); other threads pass by it. Every block is a heap block of its
// class's rounded size, so that one freed elsewhere is still a heap block.
struct TPool {
  std::thread::id Owner = std::this_thread::get_id();
  std::array<TFreeBlock*, ClassCount> Free{};
  std::size_t Kept = 0;
  bool Mine() const { return std::this_thread::get_id() == Owner; }
};

// Never destroyed: objects freed while the program ends still find it.
TPool& Pool() {
  static TPool* pool = new TPool;
  return *pool;
}

std::size_t RoundedSize(std::size_t size) { return (size + Granule - 1) / Granule * Granule; }

} // namespace

void* HtPoolAllocate(std::size_t size) {
  if (size == 0 || size > MaxPooledSize) return ::operator new(size ? size : 1);
  std::size_t rounded = RoundedSize(size);
  TPool& pool = Pool();
  if (pool.Mine()) {
    TFreeBlock*& head = pool.Free[rounded / Granule - 1];
    if (TFreeBlock* block = head) {
      head = block->Next;
      pool.Kept -= rounded;
      return block;
    }
  }
  return ::operator new(rounded);
}

void HtPoolFree(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == 0 || size > MaxPooledSize) {
    ::operator delete(p);
    return;
  }
  std::size_t rounded = RoundedSize(size);
  TPool& pool = Pool();
  if (!pool.Mine() || pool.Kept + rounded > MaxKeptBytes) {
    ::operator delete(p);
    return;
  }
  auto* block = static_cast<TFreeBlock*>(p);
  TFreeBlock*& head = pool.Free[rounded / Granule - 1];
  block->Next = head;
  head = block;
  pool.Kept += rounded;
}
