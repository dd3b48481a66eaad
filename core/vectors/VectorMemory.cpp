// Memory helpers of the vector library.
#include "core/vectors/VectorMemory.h"

#include <cstring>

#include "platform/rtl/SysInfo.h"

namespace {

// T comes from the value passed, so FillWords steps by 2 bytes and FillDwords by 4. The count is
// in elements, not bytes.
template <typename T> void Fill(void* destination, T value, int32_t count) {
  auto* p = static_cast<T*>(destination);
  for (int32_t i = 0; i < count; ++i) p[i] = value;
}

template <typename T> int32_t Count(const void* array, T value, int32_t count) {
  const auto* p = static_cast<const T*>(array);
  int32_t n = 0;
  // A comparison yields 1 or 0, so adding it counts the matches without a branch.
  for (int32_t i = 0; i < count; ++i) n += p[i] == value;
  return n;
}

template <typename T> int32_t IndexOf(const void* array, T value, int32_t count) {
  const auto* p = static_cast<const T*>(array);
  for (int32_t i = 0; i < count; ++i)
    if (p[i] == value) return i;
  return -1;
}

template <typename T> int32_t LastIndexOf(const void* array, T value, int32_t count) {
  const auto* p = static_cast<const T*>(array);
  // Starts at the last element and returns an index from the front. With a count of 0, i starts at
  // -1 and the loop is skipped.
  for (int32_t i = count - 1; i >= 0; --i)
    if (p[i] == value) return i;
  return -1;
}

} // namespace

uint64_t PhysicalMemorySize() {
  static const uint64_t size = GetMemoryStatus().TotalPhys;
  return size;
}

bool SameMemory(const void* a, const void* b, int64_t bytes) {
  // Must precede the conversion to size_t, which would turn -1 into an enormous length.
  if (bytes < 0) return false;
  return bytes == 0 || std::memcmp(a, b, size_t(bytes)) == 0;
}

void SwapMemory(void* a, void* b, int64_t bytes) {
  auto* x = static_cast<unsigned char*>(a);
  auto* y = static_cast<unsigned char*>(b);
  // A fixed stack buffer avoids any allocation; 600 bytes are exchanged in pieces of 256, 256 and
  // 88.
  unsigned char chunk[256];
  while (bytes > 0) {
    const size_t n = bytes < int64_t(sizeof chunk) ? size_t(bytes) : sizeof chunk;
    // The piece of x is saved first because the next copy overwrites it.
    std::memcpy(chunk, x, n);
    std::memcpy(x, y, n);
    std::memcpy(y, chunk, n);
    x += n;
    y += n;
    bytes -= int64_t(n);
  }
}

void FillWords(void* destination, uint16_t value, int32_t count) { Fill(destination, value, count); }
void FillDwords(void* destination, uint32_t value, int32_t count) { Fill(destination, value, count); }
int32_t CountWords(const void* array, uint16_t value, int32_t count) { return Count(array, value, count); }
int32_t CountDwords(const void* array, uint32_t value, int32_t count) { return Count(array, value, count); }
int32_t IndexOfWord(const void* array, uint16_t value, int32_t count) { return IndexOf(array, value, count); }
int32_t IndexOfDword(const void* array, uint32_t value, int32_t count) { return IndexOf(array, value, count); }
int32_t LastIndexOfWord(const void* array, uint16_t value, int32_t count) { return LastIndexOf(array, value, count); }
int32_t LastIndexOfDword(const void* array, uint32_t value, int32_t count) { return LastIndexOf(array, value, count); }
