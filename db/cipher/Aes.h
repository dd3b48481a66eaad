// The AES block transform (FIPS-197) on 16-byte blocks: key expansion into an
// encryption schedule and the equivalent-inverse-cipher decryption schedule.
#pragma once

#include <cstdint>

// Words of one schedule: 4 per round key, 15 round keys at most.
constexpr int AesScheduleWords = 60;

// key: 4 * (rounds - 6) bytes; rounds 10, 12 or 14. encSchedule and
// decSchedule receive 4 * (rounds + 1) words each. decSchedule is the
// encryption schedule with InvMixColumns applied to round keys 1..rounds-1.
void AesExpandKey(const uint8_t* key, int rounds, uint32_t* encSchedule, uint32_t* decSchedule);
void AesEncryptBlock(const uint32_t* encSchedule, int rounds, uint8_t* block);
void AesDecryptBlock(const uint32_t* decSchedule, int rounds, uint8_t* block);
