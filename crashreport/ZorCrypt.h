// Ciphers and encodings of the crash reporter: Blowfish in three uses (a
// stored setting deciphered in counter mode or electronic codebook, and the
// older scheme that packed map data is enciphered with) and Base64 for mail.
// Only whole 8-byte blocks are processed; the tail of the data is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Deciphers in place: counter mode with a non-zero initialisation value
// (where the same call also enciphers), electronic codebook otherwise; then
// removes a trailing fill.
void BlowfishDecrypt(std::string& data, std::string_view password, uint64_t initValue);
void OldSchemeEncrypt(std::string& data, std::string_view password);
void OldSchemeDecrypt(std::string& data, std::string_view password);
std::string Base64Encode(const void* bytes, std::size_t length);
std::string Base64Encode(std::string_view s);

// The plain published cipher on one block (left and right halves as the
// reference gives them), for known-answer checks and the counter mode.
class TBlowfish {
public:
  explicit TBlowfish(std::string_view key);
  void EncryptBlock(uint32_t& left, uint32_t& right) const;
  void DecryptBlock(uint32_t& left, uint32_t& right) const;

private:
  uint32_t F(uint32_t x) const;
  uint32_t FP[18];
  uint32_t FS[4][256];
};
