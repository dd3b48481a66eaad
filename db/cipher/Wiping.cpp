// Secret wiping and the time-seeded byte scrambler.
#include "db/cipher/Wiping.h"

#include "platform/rtl/Clock.h"

// Overwrites buffers in place, with fixed bytes or with generator output; size 0 leaves them
// untouched. The ScrambleBytes without a seed draws a new one from the clock on each call and
// hands it to the seeded one.
void WipeBytes(void* data, size_t size, uint8_t value) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = value;
}

void WipeSecret(void* data, size_t size) {
  WipeBytes(data, size, 0xAA);
  WipeBytes(data, size, 0x55);
  WipeBytes(data, size, 0x00);
}

void ScrambleBytes(uint8_t* data, size_t size, uint32_t seed) {
  for (size_t i = 0; i < size; ++i) {
    // With seed 0 and a first byte of 1, the state becomes 134775814 (0x08088406), so 8 is
    // written.
    seed = ((seed & 0xFFFFFF00u) | ((seed ^ data[i]) & 0xFFu)) * 134775813u + 1u;
    data[i] = static_cast<uint8_t>(seed >> 24);
  }
}

uint32_t ScrambleSeed() {
  TTimeOfDay t = LocalTimeOfDay();
  uint32_t seed = static_cast<uint32_t>(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Milliseconds);
  uint64_t counter = static_cast<uint64_t>(PerformanceCounter());
  return seed ^ static_cast<uint32_t>(counter) ^ static_cast<uint32_t>(counter >> 32);
}

void ScrambleBytes(uint8_t* data, size_t size) { ScrambleBytes(data, size, ScrambleSeed()); }
