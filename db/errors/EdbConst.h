// The engine's coded errors: message texts and the code-to-message table.
#pragma once

#include <array>
#include <cstdint>

struct TdbErrorCode {
  int32_t Code;
  int32_t MessageIndex; // -1: the code has no text of its own
};

// Slots 33-70, 93-100 and 135-142 are empty; no code names them.
extern const std::array<const char*, 143> TblErrorMessages;
// Ascending by code: 0-54, 1001-1074 and 2000-2122, each exactly once.
extern const std::array<TdbErrorCode, 252> TblErrorCodes;
