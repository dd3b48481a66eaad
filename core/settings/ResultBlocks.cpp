// The large blocks of search results, kept when freed and handed out again.
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "core/settings/Types.h"

namespace {

// Smaller blocks come from the heap as they are: it keeps their pages
// itself. A common word's result is well above this.
constexpr size_t kKeptFrom = 64 * 1024;
// A result shown and the one filled beside it.
constexpr size_t kKeptBlocks = 2;
// Larger blocks go back to the system: the memory kept stays bounded.
constexpr size_t kMostKept = 16 * 1024 * 1024;
// Room in front of a large block for its size, which a block handed out
// again may have beyond the size asked for; sixteen bytes keep the
// alignment of the heap.
constexpr size_t kHeader = 16;

struct TKeptBlocks {
  std::mutex Lock;
  std::array<unsigned char*, kKeptBlocks> Blocks{}; // each at its header
  ~TKeptBlocks() {
    for (unsigned char* block : Blocks) ::operator delete(block);
  }
};

TKeptBlocks& Kept() {
  static TKeptBlocks kept;
  return kept;
}

size_t BlockSize(const unsigned char* block) {
  size_t size;
  std::memcpy(&size, block, sizeof size);
  return size;
}

} // namespace

void* AllocateResultBlock(size_t bytes) {
  if (bytes < kKeptFrom) return ::operator new(bytes);
  {
    TKeptBlocks& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.Lock);
    // The smallest kept block that is large enough.
    unsigned char** best = nullptr;
    for (unsigned char*& block : kept.Blocks)
      if (block && BlockSize(block) >= bytes && (!best || BlockSize(block) < BlockSize(*best))) best = &block;
    if (best) {
      unsigned char* const block = *best;
      *best = nullptr;
      return block + kHeader;
    }
  }
  if (bytes > SIZE_MAX - kHeader) throw std::bad_array_new_length();
  auto* const block = static_cast<unsigned char*>(::operator new(bytes + kHeader));
  std::memcpy(block, &bytes, sizeof bytes);
  return block + kHeader;
}

void FreeResultBlock(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kKeptFrom) {
    ::operator delete(p);
    return;
  }
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  if (BlockSize(block) <= kMostKept) {
    TKeptBlocks& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.Lock);
    // An empty place, else the smallest kept block if it is smaller than
    // this one, which then goes instead.
    unsigned char** place = nullptr;
    for (unsigned char*& other : kept.Blocks) {
      if (!other) {
        place = &other;
        break;
      }
      if (BlockSize(other) < BlockSize(block) && (!place || BlockSize(other) < BlockSize(*place))) place = &other;
    }
    if (place) std::swap(block, *place);
  }
  ::operator delete(block);
}
