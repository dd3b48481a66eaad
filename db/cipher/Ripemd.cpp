// RIPEMD-256 compression: two parallel lines of four rounds that swap one
// register pair after each round.
#include "db/cipher/Ripemd.h"

#include <utility>

#include "db/cipher/Wiping.h"

namespace {

// Mixes one 64-byte block at a time into the eight state words that form the 32-byte digest.
// Restart supplies the start values; CompressBlock then takes words 0 to 3 as the left line and 4
// to 7 as the right, runs 64 table-driven steps on both and adds the results to the state. Blocks
// must come in message order, since each starts from the state the previous one left. The last two
// start values enter neither the compression nor the digest.
constexpr uint32_t kInitialState[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0x76543210,
                                        0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0xC3D2E1F0, 0x3C2D1E0F};

// Message word for each step, one row per round. Each row holds 0 to 15 once, so a round takes in
// the whole block.
constexpr int kLeftWord[64] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                               7, 4,  13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,
                               3, 10, 14, 4,  9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,
                               1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2};
constexpr int kRightWord[64] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                                6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                                15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                                8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
// Rotation counts in the same layout: step 17 of the left line adds word 4 and rotates by 6.
constexpr int kLeftShift[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                                7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                                11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                                11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr int kRightShift[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                                 9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                                 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                                 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
constexpr uint32_t kLeftConst[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t kRightConst[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// Round functions by number: the left line runs 0..3, the right line 3..0.
uint32_t RoundFunction(int round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
  case 0: return x ^ y ^ z;
  // Bits of x choose y where they are 1 and z where they are 0; in the default case z chooses
  // between x and y.
  case 1: return (x & y) | (~x & z);
  case 2: return (x | ~y) ^ z;
  default: return (x & z) | (y & ~z);
  }
}

} // namespace

const uint8_t* THashRipeMD256::ReferenceData() const {
  static const uint8_t reference[32] = {0xaf, 0xbd, 0x6e, 0x22, 0x8b, 0x9d, 0x8c, 0xbb, 0xce, 0xf5, 0xca,
                                        0x2d, 0x03, 0xe6, 0xdb, 0xa1, 0x0a, 0xc0, 0xbc, 0x7d, 0xcb, 0xe4,
                                        0x68, 0x0e, 0x1e, 0x42, 0xd2, 0xe9, 0x75, 0x45, 0x9b, 0x65}; // "abc"
  return reference;
}

void THashRipeMD256::Restart() { SetState(kInitialState, 10); }

void THashRipeMD256::CompressBlock(const uint8_t* block) {
  uint32_t x[16];
  // Words are built byte by byte, so block needs no alignment: 61 62 63 80 becomes 0x80636261.
  for (int i = 0; i < 16; ++i)
    x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
  uint32_t l[4] = {FState[0], FState[1], FState[2], FState[3]}; // a b c d of the left line
  uint32_t r[4] = {FState[4], FState[5], FState[6], FState[7]}; // a b c d of the right line
  for (int round = 0; round < 4; ++round) {
    for (int i = round * 16; i < round * 16 + 16; ++i) {
      uint32_t t = std::rotl(l[0] + RoundFunction(round, l[1], l[2], l[3]) + x[kLeftWord[i]] + kLeftConst[round],
                             kLeftShift[i]);
      // The moves must run in this order, or a register would be overwritten before it is passed
      // on.
      l[0] = l[3], l[3] = l[2], l[2] = l[1], l[1] = t;
      // Only the function number runs backwards; the right-hand tables are already in step order,
      // so they take i and round directly.
      t = std::rotl(r[0] + RoundFunction(3 - round, r[1], r[2], r[3]) + x[kRightWord[i]] + kRightConst[round],
                    kRightShift[i]);
      r[0] = r[3], r[3] = r[2], r[2] = r[1], r[1] = t;
    }
    // This exchange is the only link between the lines; without it they would be two independent
    // 128-bit hashes.
    std::swap(l[round], r[round]);
  }
  for (int i = 0; i < 4; ++i) {
    FState[i] += l[i];
    FState[4 + i] += r[i];
  }
  WipeBytes(x, sizeof x, 0);
}
