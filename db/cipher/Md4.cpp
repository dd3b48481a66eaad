// MD4 compression, and the buffering and padding shared with RIPEMD-256.
#include "db/cipher/Md4.h"

#include <algorithm>
#include <cstring>

#include "db/cipher/Wiping.h"

namespace {

// Computes MD4 over input of any length by cutting it into 64-byte blocks. Restart loads the
// state, Update compresses full blocks and buffers the rest, and Finish pads the tail and adds the
// length. FCount holds the total bytes, and its remainder modulo 64 is the fill of FBuffer, so the
// two must change together. The digest is read only after Finish.
uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kMd4InitialState[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                        0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};

} // namespace

THashMD4::~THashMD4() {
  WipeBytes(FState, sizeof FState, 0);
  WipeBytes(FBuffer, sizeof FBuffer, 0);
}

const uint8_t* THashMD4::ReferenceData() const {
  static const uint8_t reference[32] = {0xa4, 0x48, 0x01, 0x7a, 0xaf, 0x21, 0xd8, 0x52,
                                        0x5f, 0xc1, 0x0a, 0xe8, 0x7a, 0xa6, 0x72, 0x9d}; // "abc"
  return reference;
}

void THashMD4::SetState(const uint32_t* words, int count) {
  std::copy_n(words, count, FState);
  // The count and buffer are cleared together, and the base Restart comes last so that a MAC key
  // is mixed into the new state instead of being overwritten by it.
  FCount = 0;
  WipeBytes(FBuffer, sizeof FBuffer, 0);
  THash::Restart();
}

void THashMD4::Restart() { SetState(kMd4InitialState, 10); }

void THashMD4::Update(const void* data, int32_t size) {
  if (!data || size <= 0) return;
  auto p = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>(FCount % 64);
  FCount += static_cast<uint64_t>(size);
  size_t left = static_cast<size_t>(size);
  // With 40 bytes waiting and 100 arriving, 24 complete the buffer, 64 are compressed straight
  // from the input and 12 are stored. A full buffer is compressed at once, so Finish always has
  // room for its 0x80 byte.
  if (used) {
    size_t n = std::min(left, 64 - used);
    std::memcpy(FBuffer + used, p, n);
    used += n;
    p += n;
    left -= n;
    if (used < 64) return;
    CompressBlock(FBuffer);
  }
  for (; left >= 64; left -= 64, p += 64) CompressBlock(p);
  if (left) std::memcpy(FBuffer, p, left);
}

void THashMD4::Finish() {
  size_t used = static_cast<size_t>(FCount % 64);
  FBuffer[used++] = 0x80;
  // The length needs the last 8 bytes. A 55-byte tail plus 0x80 fills exactly 56 and fits, while a
  // 56-byte tail needs a second block.
  if (used > 56) {
    std::memset(FBuffer + used, 0, 64 - used);
    CompressBlock(FBuffer);
    used = 0;
  }
  std::memset(FBuffer + used, 0, 56 - used);
  uint64_t bits = FCount * 8;
  // The bit count is stored low byte first: 3 bytes of input give 24, so byte 56 is 0x18 and the
  // rest are zero.
  for (int i = 0; i < 8; ++i) FBuffer[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
  CompressBlock(FBuffer);
  WipeBytes(FBuffer, sizeof FBuffer, 0);
  THash::Finish();
}

void THashMD4::CompressBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Load32(block + 4 * i);
  uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];

  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };

  static constexpr int s1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = std::rotl(a + f(b, c, d) + x[i], s1[i % 4]);
    // The variables shift roles instead of the step being written out four ways. After 16 steps, a
    // multiple of four, each is back in its own role for the next round.
    a = d, d = c, c = b, b = t;
  }
  static constexpr int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int s2[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = std::rotl(a + g(b, c, d) + x[k2[i]] + 0x5A827999u, s2[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  static constexpr int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static constexpr int s3[4] = {3, 9, 11, 15};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = std::rotl(a + h(b, c, d) + x[k3[i]] + 0x6ED9EBA1u, s3[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  // Adding the old state to the result keeps the compression from being run backwards from its
  // output.
  FState[0] += a, FState[1] += b, FState[2] += c, FState[3] += d;
  WipeBytes(x, sizeof x, 0);
}
