// Linked into each test executable (see lexaro_add_test): the program's
// operator delete, replaced for the tests.
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

// Freed objects are overwritten and held back a while before their memory
// goes back, so that code still reading one (a pointer kept past its
// object's end) faults at once in every run, instead of now and then when
// the memory happened to be reused. The fill reads as a pointer no process
// can reach.
namespace {
constexpr size_t HeldBlocks = 1 << 14;
constexpr size_t HeldBytes = size_t(64) << 20;
constexpr size_t BigBlock = size_t(64) << 10;
std::atomic_flag HeldLock = ATOMIC_FLAG_INIT;
void* Held[HeldBlocks];
size_t HeldSize[HeldBlocks];
size_t HeldNext = 0, HeldCount = 0, HeldTotal = 0;
} // namespace

void operator delete(void* p) noexcept {
  if (!p) return;
  const size_t size = _msize(p);
  // Big buffers (pages, pictures) go back at once: filling and holding them
  // would cost the storage tests much time for little, objects are small.
  if (size > BigBlock) {
    std::free(p);
    return;
  }
  const auto* bytes = static_cast<const unsigned char*>(p);
  const bool filled = size > 0 && bytes[0] == 0xFE && std::memcmp(bytes, bytes + 1, size - 1) == 0;
  std::memset(p, 0xFE, size);
  while (HeldLock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  // A block deleted twice while it is held would later go back twice and
  // spoil the heap for whoever got it in between: it stops the run here.
  if (filled)
    for (size_t i = 0; i < HeldCount; ++i)
      if (Held[(HeldNext + HeldBlocks - 1 - i) % HeldBlocks] == p) {
        std::fputs("a block was deleted twice\n", stderr);
        __builtin_trap();
      }
  // The oldest blocks go back first, until the new one fits.
  while (HeldCount > 0 && (HeldCount == HeldBlocks || HeldTotal + size > HeldBytes)) {
    const size_t oldest = (HeldNext + HeldBlocks - HeldCount) % HeldBlocks;
    std::free(Held[oldest]);
    HeldTotal -= HeldSize[oldest];
    --HeldCount;
  }
  Held[HeldNext] = p;
  HeldSize[HeldNext] = size;
  HeldNext = (HeldNext + 1) % HeldBlocks;
  ++HeldCount;
  HeldTotal += size;
  HeldLock.clear(std::memory_order_release);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
