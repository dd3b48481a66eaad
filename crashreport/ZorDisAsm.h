// The crash reporter's reader of 32-bit x86 machine code: decoding one
// instruction (length, operands, destination of calls and jumps), tracking of
// 32-bit constants loaded into the general registers, a memory reader that
// never faults, and a map of readable memory for stack walks.
//
// Addresses are 32-bit: the decoder reads the code of the 32-bit program. The
// 64-bit build uses it only on code placed below 2 GB (its tests put fixtures
// there), and walks its own stacks with the system's unwinder instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using TAddr = uint32_t;

struct TInstrInfo {
  bool Valid = false;
  uint16_t Opcode = 0; // byte, or 0x0F00 + second byte
  uint8_t ModRmByte = 0;
  bool IsCall = false;
  bool IsJump = false;
  bool IsRelative = false;
  TAddr Target = 0;
  TAddr TargetField = 0;     // where the destination is stored in the code
  TAddr TargetSlotField = 0; // where the slot's address is stored
  uint32_t TargetSize = 0;
  bool CanEnlarge = false;
  TAddr Start = 0;
  TAddr NextInstr = 0;
};

// Per general register (EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI): 0 when
// nothing is known, else the code address of the 32-bit constant it was last
// loaded with.
using TRegState = std::array<uint32_t, 8>;

struct TTryReadEntry {
  TAddr RegionStart = 0;
  uint64_t RegionEnd = 0; // exclusive
  bool Readable = false;
};
using TDATryRead = std::vector<TTryReadEntry>;

// The parts of a decoded instruction that the listing writes.
struct TDecodedParts {
  uint8_t Prefix66 = 0, Prefix67 = 0, Lock = 0, RepNe = 0, Rep = 0;
  uint8_t Segment = 0; // 0 none, 1..6 ES, CS, SS, DS, FS, GS
  uint16_t Flags = 0;
  uint8_t OperandSize = 4;
  const char* Mnemonic = nullptr;
  bool HasModRm = false;
  uint8_t Mod = 0, Reg = 0, Rm = 0;
  bool InMemory = false;
  int Base = -1, Index = -1; // register numbers, -1 none (16-bit forms: see Addr16)
  bool Addr16 = false;
  const char* Base16 = nullptr;
  const char* Index16 = nullptr;
  uint32_t Scale = 1;
  uint32_t DispSize = 0;
  int32_t Disp = 0;
  TAddr DispField = 0;
  uint32_t ImmSize = 0;
  int32_t Imm = 0;
  TAddr ImmField = 0;
  uint8_t Suffix3DNow = 0;
};

void DecodeInstr(TAddr code, TInstrInfo& info, const TDATryRead* readMap, bool useRegState, TRegState* regState,
                 TDecodedParts* parts = nullptr);
void DecodeInstrPlain(TAddr code, TInstrInfo& info);

// True when count bytes were copied from address; never faults.
bool SafeRead(TAddr address, void* buffer, uint32_t count, const TDATryRead* readMap = nullptr);
TDATryRead* BuildReadMap();
void FreeReadMap(TDATryRead*& readMap);
bool IsReadable(const TDATryRead* readMap, TAddr address);

// Only the Windows 9x family had an identifier obfuscator; everywhere else 0.
uint32_t Win9xObfuscator();
bool IsWin95Obfuscation();

// The 3DNow! instruction name of a suffix byte, or nullptr for an invalid one.
const char* Name3DNow(uint8_t suffix);

// Pointer <-> 32-bit address of the code being read.
inline const void* AddrPtr(TAddr a) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(a)); }
