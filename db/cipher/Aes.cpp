// AES with 32-bit round tables built once from the S-box, which is itself
// computed from the field inverse and the affine map.
#include "db/cipher/Aes.h"

#include <bit>

namespace {

// Multiplies in the AES field by shift and XOR: a doubles on each pass, folded back with 0x1B when
// its top bit falls out, and joins the product for each set bit of b. Mul(0x80, 2) gives 0x1B.
uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return product;
}

struct Tables {
  uint8_t sbox[256];
  uint8_t inv[256];
  uint32_t te[4][256];
  uint32_t td[4][256];

  Tables() {
    for (int x = 0; x < 256; ++x) {
      uint8_t inverse = 0;
      // Zero has no inverse, so it keeps 0 and sbox[0] becomes 0x63.
      if (x)
        for (int y = 1; y < 256; ++y)
          if (Mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
            inverse = static_cast<uint8_t>(y);
            break;
          }
      uint8_t s = inverse;
      // For x = 1 the inverse is 1; its rotations 02, 04, 08 and 10 bring s to 1F, and the
      // constant makes it 7C.
      for (int r = 1; r <= 4; ++r) s ^= std::rotl(inverse, r);
      s ^= 0x63;
      sbox[x] = s;
      inv[s] = static_cast<uint8_t>(x);
    }
    for (int x = 0; x < 256; ++x) {
      uint8_t s = sbox[x];
      // One lookup substitutes a byte and multiplies it by its MixColumns column, 2, 1, 1, 3 from
      // the top byte down.
      uint32_t e = (uint32_t(Mul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | Mul(s, 3);
      uint8_t i = inv[x];
      uint32_t d = (uint32_t(Mul(i, 14)) << 24) | (uint32_t(Mul(i, 9)) << 16) | (uint32_t(Mul(i, 13)) << 8) |
                   Mul(i, 11);
      for (int k = 0; k < 4; ++k) {
        // Table k is table 0 turned right by k bytes, to serve the byte in row k of a column.
        te[k][x] = std::rotr(e, 8 * k);
        td[k][x] = std::rotr(d, 8 * k);
      }
    }
  }
};

const Tables& T() {
  // Built on the first call; the language makes concurrent first callers wait until it is
  // complete.
  static const Tables tables;
  return tables;
}

uint32_t LoadBE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void StoreBE(uint32_t v, uint8_t* p) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

uint32_t SubWord(const Tables& t, uint32_t w) {
  return (uint32_t(t.sbox[w >> 24]) << 24) | (uint32_t(t.sbox[(w >> 16) & 255]) << 16) |
         (uint32_t(t.sbox[(w >> 8) & 255]) << 8) | t.sbox[w & 255];
}

uint32_t InvMixColumn(const Tables& t, uint32_t w) {
  // td tables include the inverse S-box, so pass each byte through the S-box first.
  return t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 255]] ^ t.td[2][t.sbox[(w >> 8) & 255]] ^
         t.td[3][t.sbox[w & 255]];
}

} // namespace

void AesExpandKey(const uint8_t* key, int rounds, uint32_t* enc, uint32_t* dec) {
  const Tables& t = T();
  // Key length in words: 10, 12 or 14 rounds give 4, 6 or 8.
  const int nk = rounds - 6;
  const int total = 4 * (rounds + 1);
  for (int i = 0; i < nk; ++i) enc[i] = LoadBE(key + 4 * i);
  uint32_t rcon = 0x01;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = enc[i - 1];
    if (i % nk == 0) {
      temp = SubWord(t, std::rotl(temp, 8)) ^ (rcon << 24);
      // Doubling in the field keeps rcon within a byte: with a 4-word key, 0x80 is followed by
      // 0x1B.
      rcon = Mul(static_cast<uint8_t>(rcon), 2);
    } else if (nk > 6 && i % nk == 4) {
      // Reached only with 8-word keys, at words 12, 20, 28 and so on, halfway between the rcon
      // steps.
      temp = SubWord(t, temp);
    }
    enc[i] = enc[i - nk] ^ temp;
  }
  // Decryption adds a middle round key after the td lookups have already undone MixColumns, so
  // those keys need the same transform. The first and last keys meet no such step and are copied.
  for (int i = 0; i < total; ++i) dec[i] = (i < 4 || i >= 4 * rounds) ? enc[i] : InvMixColumn(t, enc[i]);
}

// Works in place. rk must be the enc schedule expanded with the same round count.
void AesEncryptBlock(const uint32_t* rk, int rounds, uint8_t* block) {
  const Tables& t = T();
  uint32_t s0 = LoadBE(block) ^ rk[0], s1 = LoadBE(block + 4) ^ rk[1];
  uint32_t s2 = LoadBE(block + 8) ^ rk[2], s3 = LoadBE(block + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    const uint32_t* k = rk + 4 * r;
    // Row n is taken n columns further on, which performs ShiftRows within the lookups.
    uint32_t t0 = t.te[0][s0 >> 24] ^ t.te[1][(s1 >> 16) & 255] ^ t.te[2][(s2 >> 8) & 255] ^ t.te[3][s3 & 255] ^ k[0];
    uint32_t t1 = t.te[0][s1 >> 24] ^ t.te[1][(s2 >> 16) & 255] ^ t.te[2][(s3 >> 8) & 255] ^ t.te[3][s0 & 255] ^ k[1];
    uint32_t t2 = t.te[0][s2 >> 24] ^ t.te[1][(s3 >> 16) & 255] ^ t.te[2][(s0 >> 8) & 255] ^ t.te[3][s1 & 255] ^ k[2];
    uint32_t t3 = t.te[0][s3 >> 24] ^ t.te[1][(s0 >> 16) & 255] ^ t.te[2][(s1 >> 8) & 255] ^ t.te[3][s2 & 255] ^ k[3];
    // Each new word reads all four old ones, so the state is replaced only once all are ready.
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  const uint32_t* k = rk + 4 * rounds;
  // The final round has no MixColumns, hence plain S-box bytes instead of te.
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (uint32_t(t.sbox[a >> 24]) << 24) | (uint32_t(t.sbox[(b >> 16) & 255]) << 16) |
           (uint32_t(t.sbox[(c >> 8) & 255]) << 8) | t.sbox[d & 255];
  };
  StoreBE(last(s0, s1, s2, s3) ^ k[0], block);
  StoreBE(last(s1, s2, s3, s0) ^ k[1], block + 4);
  StoreBE(last(s2, s3, s0, s1) ^ k[2], block + 8);
  StoreBE(last(s3, s0, s1, s2) ^ k[3], block + 12);
}

void AesDecryptBlock(const uint32_t* dk, int rounds, uint8_t* block) {
  // The decryption schedule is stored in encryption order; walk it backwards.
  const Tables& t = T();
  // Starts with the last round key, the one encryption added last.
  const uint32_t* k = dk + 4 * rounds;
  uint32_t s0 = LoadBE(block) ^ k[0], s1 = LoadBE(block + 4) ^ k[1];
  uint32_t s2 = LoadBE(block + 8) ^ k[2], s3 = LoadBE(block + 12) ^ k[3];
  for (int r = rounds - 1; r >= 1; --r) {
    k = dk + 4 * r;
    // Rows shift the opposite way from encryption: s0, s3, s2, s1.
    uint32_t t0 = t.td[0][s0 >> 24] ^ t.td[1][(s3 >> 16) & 255] ^ t.td[2][(s2 >> 8) & 255] ^ t.td[3][s1 & 255] ^ k[0];
    uint32_t t1 = t.td[0][s1 >> 24] ^ t.td[1][(s0 >> 16) & 255] ^ t.td[2][(s3 >> 8) & 255] ^ t.td[3][s2 & 255] ^ k[1];
    uint32_t t2 = t.td[0][s2 >> 24] ^ t.td[1][(s1 >> 16) & 255] ^ t.td[2][(s0 >> 8) & 255] ^ t.td[3][s3 & 255] ^ k[2];
    uint32_t t3 = t.td[0][s3 >> 24] ^ t.td[1][(s2 >> 16) & 255] ^ t.td[2][(s1 >> 8) & 255] ^ t.td[3][s0 & 255] ^ k[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  k = dk;
  // The last step uses the bare inverse S-box, as no MixColumns remains to undo.
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (uint32_t(t.inv[a >> 24]) << 24) | (uint32_t(t.inv[(b >> 16) & 255]) << 16) |
           (uint32_t(t.inv[(c >> 8) & 255]) << 8) | t.inv[d & 255];
  };
  StoreBE(last(s0, s3, s2, s1) ^ k[0], block);
  StoreBE(last(s1, s0, s3, s2) ^ k[1], block + 4);
  StoreBE(last(s2, s1, s0, s3) ^ k[2], block + 8);
  StoreBE(last(s3, s2, s1, s0) ^ k[3], block + 12);
}
