// Flag words and mnemonics of the x86 opcode maps (internal to the decoder
// and the listing).
#pragma once

#include <array>
#include <cstdint>

namespace disasm {

// Bits of a flags word.
enum : uint16_t {
  // Register operand kind, with a ModRM byte.
  kR8 = 1, kR16 = 2, kSReg = 3, kR32 = 4, kMmx = 5, kSt = 6, kXmm = 7,
  // Without a ModRM byte.
  kAL = 1, kEAX = 2, kOpR8 = 4, kOpR32 = 5, kEAXOpR = 6, kALEAXDX = 7,
  kRegKindMask = 7,
  // ModRM kind and memory size.
  kGroup = 0x08, kM8 = 0x10, kM16 = 0x18, kM32 = 0x20, kM64 = 0x28, kM80 = 0x30, kM128 = 0x38,
  kModRmMask = 0x38,
  kReg66 = 0x40, kRm66 = 0x80,
  kSized = 0x100, // memory size written; for A0..A3 the immediate is an address
  kRmFirst = 0x200,
  kI8 = 0x400, kI16 = 0x800, kIOp = 0xC00, kImmMask = 0xC00,
  kRel = 0x1000,
  kWReg = 0x2000, kWRm = 0x4000, kWOpR = 0x6000, kWEAX = 0x8000, kWBoth = 0xA000, kWEAXRm = 0xC000,
  kWEAXOpR = 0xE000, kEffectMask = 0xE000,
  kUndefined = 0xFFFF,
  // Shorthands of the common operand pairs.
  kEbGb = kM8 | kR8, kEvGv = kRm66 | kReg66 | kM32 | kR32, kMmxPair = kRm66 | kReg66 | kM64 | kMmx,
  kXmmPair = kM128 | kXmm,
};

extern const std::array<uint16_t, 256> OneByteFlags;
extern const std::array<uint16_t, 256> TwoByteFlags;
extern const std::array<const char*, 256> OneByteNames;
extern const std::array<const char*, 256> TwoByteNames;
// F6, F7, D8..DF: eight words for memory forms, eight for register forms.
int GroupIndex(uint8_t opcode);
extern const uint16_t GroupFlags[10][16];
extern const char* const X87Names[8];

} // namespace disasm
