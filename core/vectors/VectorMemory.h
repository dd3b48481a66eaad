// Memory helpers of the vector library: block comparison and exchange, fills,
// counts and scans of 16-bit and 32-bit values, and the physical memory size
// that decides whether a sort may take a buffer of the vector's size.
#pragma once

#include <cstdint>

// Total physical memory in bytes, read once. 64-bit, so that a machine with
// 4 GB or more does not wrap to a small figure.
uint64_t PhysicalMemorySize();

// True when the ranges are equal; true for 0 bytes, false for a negative size.
bool SameMemory(const void* a, const void* b, int64_t bytes);
// Exchanges the contents of two ranges that do not overlap; nothing for <= 0.
void SwapMemory(void* a, void* b, int64_t bytes);

void FillWords(void* destination, uint16_t value, int32_t count);
void FillDwords(void* destination, uint32_t value, int32_t count);
int32_t CountWords(const void* array, uint16_t value, int32_t count);
int32_t CountDwords(const void* array, uint32_t value, int32_t count);
// -1 when none or count <= 0.
int32_t IndexOfWord(const void* array, uint16_t value, int32_t count);
int32_t IndexOfDword(const void* array, uint32_t value, int32_t count);
int32_t LastIndexOfWord(const void* array, uint16_t value, int32_t count);
int32_t LastIndexOfDword(const void* array, uint32_t value, int32_t count);
