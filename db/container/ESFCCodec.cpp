// Page checksums and the page cipher of the container.
#include "db/container/ESFCCodec.h"

#include "db/cipher/CipherRijndael.h"
#include "db/cipher/Crc.h"
#include "db/container/ESFCBytes.h"
#include "platform/rtl/Exceptions.h"

namespace esfc {

uint32_t XorChecksum(const uint8_t* data, size_t n) {
  // 64 bytes at a time in eight independent 64-bit lanes, which the compiler
  // turns into vector code: the XOR of the two little-endian halves of the
  // XOR of 64-bit words is the XOR of the 32-bit words.
  uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const uint8_t* p = data + i;
    a ^= GetU64(p);
    b ^= GetU64(p + 8);
    c ^= GetU64(p + 16);
    d ^= GetU64(p + 24);
    e ^= GetU64(p + 32);
    f ^= GetU64(p + 40);
    g ^= GetU64(p + 48);
    h ^= GetU64(p + 56);
  }
  uint64_t wide = a ^ b ^ c ^ d ^ e ^ f ^ g ^ h;
  for (; i + 8 <= n; i += 8) wide ^= GetU64(data + i);
  uint32_t x = uint32_t(wide) ^ uint32_t(wide >> 32);
  for (; i + 4 <= n; i += 4) x ^= GetU32(data + i);
  return x;
}

uint16_t Crc16(const uint8_t* data, size_t n) {
  return static_cast<uint16_t>(Crc16Update(0, data, static_cast<int32_t>(n)));
}

uint32_t PageChecksum(uint8_t kind, const uint8_t* data, size_t n) {
  switch (kind) {
    case 0: return XorChecksum(data, n);
    case 1: return Crc16(data, n);
    default: return 0;
  }
}

// Every call keys a new cipher object, so every buffer starts from the same
// state under the same key.
void EncipherBuffer(const std::string& key, uint8_t* data, size_t n) {
  TCipherRijndael cipher(key);
  cipher.EncryptBuffer(data, data, static_cast<int32_t>(n));
}

void DecipherBuffer(const std::string& key, uint8_t* data, size_t n) {
  TCipherRijndael cipher(key);
  cipher.DecryptBuffer(data, data, static_cast<int32_t>(n));
}

} // namespace esfc
