// Overwriting secrets so the compiler cannot drop the stores, and the
// time-seeded scrambler that ciphers and hashes use for the "wipe" action.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills size bytes with value; never optimised away.
void WipeBytes(void* data, size_t size, uint8_t value);
// Overwrites with 0xAA, then 0x55, then 0x00.
void WipeSecret(void* data, size_t size);

// Replaces every byte by the top byte of a linear congruential generator
// (x * 134775813 + 1) whose state first takes the old byte into its low byte.
void ScrambleBytes(uint8_t* data, size_t size, uint32_t seed);
// The same, seeded from the time of day and the performance counter.
void ScrambleBytes(uint8_t* data, size_t size);
// The seed ScrambleBytes uses without one: milliseconds of the day xor both
// halves of the performance counter.
uint32_t ScrambleSeed();
