// CRC-32 and CRC-16 tables, built once on first use.
#include "db/cipher/Crc.h"

#include <array>

#include <zlib.h>

namespace {

template <typename T>
std::array<T, 256> MakeTable(T polynomial) {
  std::array<T, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    T value = static_cast<T>(i);
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) ? static_cast<T>((value >> 1) ^ polynomial) : static_cast<T>(value >> 1);
    table[i] = value;
  }
  return table;
}

const std::array<uint16_t, 256>& Table16() {
  static const auto table = MakeTable<uint16_t>(0xA001u);
  return table;
}

} // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, int32_t size) {
  if (!data || size <= 0) return crc;
  // zlib's crc32 is the same reflected CRC-32, many times faster than a byte
  // table; it inverts on the way in and out, which the two inversions here
  // undo (this update leaves start and final values to the caller).
  return ~static_cast<uint32_t>(
      crc32(~static_cast<uLong>(crc) & 0xFFFFFFFFu, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

uint32_t Crc16Update(uint32_t crc, const void* data, int32_t size) {
  if (!data || size <= 0) return crc;
  const auto& table = Table16();
  auto p = static_cast<const uint8_t*>(data);
  uint16_t low = static_cast<uint16_t>(crc);
  for (int32_t i = 0; i < size; ++i) low = static_cast<uint16_t>((low >> 8) ^ table[(low ^ p[i]) & 0xFF]);
  return (crc & 0xFFFF0000u) | low;
}
