// Little-endian field access for the container's on-disk records. Every
// record is encoded field by field through these, never by copying structs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace esfc {

inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline uint64_t GetU64(const uint8_t* p) { return uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32; }

inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, uint32_t(v));
  PutU32(p + 4, uint32_t(v >> 32));
}

// A zero-terminated text field of capacity bytes (terminator included).
inline std::string GetZString(const uint8_t* p, size_t capacity) {
  size_t n = 0;
  while (n < capacity && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
inline void PutZString(uint8_t* p, size_t capacity, const std::string& s) {
  std::memset(p, 0, capacity);
  std::memcpy(p, s.data(), s.size() < capacity ? s.size() : capacity - 1);
}

} // namespace esfc
