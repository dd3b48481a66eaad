// The 172-byte password block of an encrypted container or file: a random
// page key enciphered under the password, with a CRC-16 to check it by.
#pragma once

#include <array>
#include <cstdint>
#include <string>

using TESFCPasswordBlock = std::array<uint8_t, 172>;

constexpr size_t ESFCMaxPasswordLength = 32;
constexpr size_t ESFCMaxHintQuestionLength = 100;

// Fills block for a new container or file (raises on too long texts).
void WritePasswordBlock(TESFCPasswordBlock& block, const std::string& password, const std::string& hintQuestion,
                        const std::string& hintAnswer);
// True when password opens block; key receives the derived key (33 characters,
// the last a zero) also when the check fails. Every check with a non-empty
// password lasts at least 256 ms, to slow down guessing.
bool CheckPasswordBlock(const TESFCPasswordBlock& block, const std::string& password, std::string& key);
