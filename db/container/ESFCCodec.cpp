// Page checksums and the page cipher of the container.
#include "db/container/ESFCCodec.h"

#include "db/container/ESFCBytes.h"
#include "platform/rtl/Exceptions.h"

namespace esfc {

uint32_t XorChecksum(const uint8_t* data, size_t n) {
  uint32_t x = 0;
  for (size_t i = 0; i + 4 <= n; i += 4) x ^= GetU32(data + i);
  return x;
}

uint16_t Crc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

uint32_t PageChecksum(uint8_t kind, const uint8_t* data, size_t n) {
  switch (kind) {
    case 0: return XorChecksum(data, n);
    case 1: return Crc16(data, n);
    default: return 0;
  }
}

bool CipherAvailable() { return false; }

void EncipherBuffer(const std::string&, uint8_t*, size_t) {
  throw Exception("The container cipher is not available.");
}

void DecipherBuffer(const std::string&, uint8_t*, size_t) {
  throw Exception("The container cipher is not available.");
}

} // namespace esfc
