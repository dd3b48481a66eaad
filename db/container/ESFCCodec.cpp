// Page checksums and the page cipher of the container.
#include "db/container/ESFCCodec.h"

#include "db/cipher/CipherRijndael.h"
#include "db/cipher/Crc.h"
#include "db/container/ESFCBytes.h"
#include "platform/rtl/Exceptions.h"

namespace esfc {

uint32_t XorChecksum(const uint8_t* data, size_t n) {
  // Eight bytes at a time: the XOR of the two little-endian halves of the
  // XOR of 64-bit words is the XOR of the 32-bit words.
  uint64_t wide = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) wide ^= uint64_t(GetU32(data + i)) | uint64_t(GetU32(data + i + 4)) << 32;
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
