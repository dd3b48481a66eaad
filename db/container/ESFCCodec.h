// Page checksums and the cipher the container enciphers pages and password
// blocks with (AES under a key text, in the cipher library's default mode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace esfc {

// XOR of the n div 4 little-endian 32-bit words; trailing bytes are not covered.
uint32_t XorChecksum(const uint8_t* data, size_t n);
// CRC-16 with the reflected polynomial 0xA001 and initial value 0.
uint16_t Crc16(const uint8_t* data, size_t n);
// Checksum kind 0 is the XOR, 1 the CRC-16; other kinds store 0 and always pass.
uint32_t PageChecksum(uint8_t kind, const uint8_t* data, size_t n);

// Enciphers or deciphers n bytes in place under the key text (AES keyed from
// the text's digest, in the cipher's default mode); every call starts from
// the cipher's initial state. An empty key raises.
void EncipherBuffer(const std::string& key, uint8_t* data, size_t n);
void DecipherBuffer(const std::string& key, uint8_t* data, size_t n);

} // namespace esfc
