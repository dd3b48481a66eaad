// Table-driven CRC-32 (reflected 0xEDB88320) and CRC-16/ARC (reflected 0xA001)
// running updates. Neither inverts: the caller chooses start and final values.
#pragma once

#include <cstdint>

// Gives crc unchanged when data is null or size <= 0.
uint32_t Crc32Update(uint32_t crc, const void* data, int32_t size);
// Works on the low 16 bits of crc; the high 16 bits pass through unchanged.
uint32_t Crc16Update(uint32_t crc, const void* data, int32_t size);
