// Fixed collation and case tables of the Turkish locale (code page 1254),
// used in place of the locale's own answers.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kTurkishLocale = 1055;

// Character codes from rank 0 upwards.
extern const std::array<uint8_t, 256> TurkishRankOrder;
uint8_t TurkishUpper(uint8_t c);
uint8_t TurkishLower(uint8_t c);
