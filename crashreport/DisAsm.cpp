// Decoding one 32-bit x86 instruction, the register-constant tracking, the
// fault-free memory reader and the map of readable memory.
#include "crashreport/ZorDisAsm.h"

#include <windows.h>

#include <cstring>

#include "crashreport/DisAsmTables.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"

using namespace disasm;

namespace {

// Decodes one instruction at a time from the process's own memory and keeps track of which
// registers were loaded with a constant. DecodeInstr takes bytes from TCodeReader, looks the
// opcode up in the flag tables, works out operand and immediate sizes, applies ValidityRule, finds
// the branch target and last updates the register state. Every read goes through SafeRead, which
// refuses unreadable ranges. A map from BuildReadMap can be passed along to turn bad addresses
// away early; it belongs to the caller until FreeReadMap.
constexpr TAddr ReadMapLimit = 0x80000000u; // the lower 2 GB

// Reads the code through SafeRead in small blocks, so that a decode costs a
// read or two and an unreadable byte ends it instead of faulting.
class TCodeReader {
public:
  TCodeReader(TAddr start, const TDATryRead* readMap) : FPos(start), FReadMap(readMap) {}
  // On failure the position does not move, so Pos then names the byte that could not be read.
  bool Byte(uint8_t& b) {
    if (FPos < FBufStart || FPos >= FBufStart + FBufLen) {
      if (!Fill()) return false;
    }
    b = FBuf[FPos - FBufStart];
    ++FPos;
    return true;
  }
  bool Peek(uint8_t& b) {
    if (!Byte(b)) return false;
    --FPos;
    return true;
  }
  // Puts the bytes together with the lowest first and extends the sign: FE FF read as two bytes is
  // 0xFFFE, that is -2. Size has to be 1, 2 or 4.
  template <typename T>
  bool Signed(int size, T& value) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      v |= uint32_t(b) << (8 * i);
    }
    if (size == 1) value = static_cast<T>(static_cast<int8_t>(v));
    else if (size == 2) value = static_cast<T>(static_cast<int16_t>(v));
    else value = static_cast<T>(static_cast<int32_t>(v));
    return true;
  }
  bool Skip(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
    }
    return true;
  }
  TAddr Pos() const { return FPos; }

private:
  // Halves the block until it fits in front of unreadable memory. With 5 readable bytes left, 32,
  // 16 and 8 fail and 4 succeeds; the fifth byte comes with the next fill.
  bool Fill() {
    for (uint32_t n = sizeof FBuf; n >= 1; n /= 2) {
      if (SafeRead(FPos, FBuf, n, FReadMap)) {
        FBufStart = FPos;
        FBufLen = n;
        return true;
      }
    }
    return false;
  }
  TAddr FPos;
  const TDATryRead* FReadMap;
  uint8_t FBuf[32] = {};
  TAddr FBufStart = 0;
  // A length of 0 makes the first Byte call fill the buffer.
  uint32_t FBufLen = 0;
};

// Rejects encodings that depend on the ModRM byte, a prefix or a suffix. For example 8D C0 would
// be lea with a register as its source, which does not exist.
bool ValidityRule(uint16_t opcode, const TDecodedParts& p, const uint8_t modRm) {
  const bool mem = p.InMemory;
  const uint8_t reg = p.Reg;
  switch (opcode) {
  case 0x62: case 0x8D: case 0xC4: case 0xC5: return mem;
  case 0x8C: case 0x8E: return reg < 6;
  case 0xD9: return mem || !((modRm >= 0xD1 && modRm <= 0xD7) || modRm == 0xE2 || modRm == 0xE3 || modRm == 0xE6 ||
                             modRm == 0xE7 || modRm == 0xEF);
  case 0xDA: return mem || !(modRm == 0xE8 || (modRm >= 0xEA && modRm <= 0xEF));
  case 0xDB: return mem || !(modRm >= 0xE5 && modRm <= 0xE7);
  case 0xDF: return mem || !(modRm >= 0xE1 && modRm <= 0xE7);
  case 0xFE: return reg < 2;
  // Extension 7 is undefined, and the far call and far jump, 3 and 5, exist only with a memory
  // operand.
  case 0xFF: return reg < 7 && ((reg != 3 && reg != 5) || mem);
  case 0x0F00: return reg < 6;
  case 0x0F01: return reg != 5 && (reg > 3 || mem);
  case 0x0F0D: return mem && reg < 2;
  case 0x0F0F: return Name3DNow(p.Suffix3DNow) != nullptr;
  case 0x0F18: return mem && reg < 4;
  case 0x0F20: case 0x0F22: return !mem && (reg == 0 || (reg >= 2 && reg <= 4));
  case 0x0F21: case 0x0F23: return !mem && (reg <= 3 || reg >= 6);
  case 0x0F6C: case 0x0F6D: return p.Prefix66;
  case 0x0F71: case 0x0F72: case 0x0F73: return !mem;
  case 0x0FAE: return reg == 7 || (reg <= 3 && mem) || (reg >= 5 && !mem);
  case 0x0FB2: case 0x0FB4: case 0x0FB5: case 0x0FC3: case 0x0FC7: return mem;
  case 0x0FBA: return reg > 3;
  case 0x0FD6: case 0x0FE6: return p.Prefix66 || p.RepNe || p.Rep;
  default: return true;
  }
}

void Forget8(TRegState& regs, int number, bool eightBit) { regs[eightBit ? (number & 3) : (number & 7)] = 0; }

// Clears what the instruction may have written: first by the effect in the flags, then by opcode
// for registers written implicitly. Constants are stored last, or the general clearing would wipe
// them again. Clearing too much only loses a target, while a missed write would leave a stale
// constant behind.
void UpdateRegisters(TRegState& regs, uint16_t opcode, const TDecodedParts& p, uint8_t modRm) {
  const uint16_t effect = p.Flags & kEffectMask;
  const uint16_t regKind = p.Flags & kRegKindMask;
  const uint16_t rmKind = p.Flags & kModRmMask;
  const bool regForm = p.HasModRm && !p.InMemory;
  // An 8-bit register named by its number is part of the 32-bit register
  // numbered (n and 3).
  const bool reg8 = p.HasModRm && regKind == kR8;
  const bool rm8 = rmKind == kM8;
  const bool op8 = !p.HasModRm && regKind == kOpR8;
  const int opReg = opcode & 7;
  switch (effect) {
  case kWEAX: regs[0] = 0; break;
  case kWRm: if (regForm) Forget8(regs, p.Rm, rm8); break;
  case kWReg: Forget8(regs, p.Reg, reg8); break;
  case kWOpR: Forget8(regs, opReg, op8); break;
  case kWBoth:
    if (regForm) Forget8(regs, p.Rm, rm8);
    Forget8(regs, p.Reg, reg8);
    break;
  case kWEAXRm:
    regs[0] = 0;
    if (regForm) Forget8(regs, p.Rm, rm8);
    break;
  case kWEAXOpR:
    regs[0] = 0;
    Forget8(regs, opReg, op8);
    break;
  default: break;
  }
  constexpr int EAX = 0, ECX = 1, EDX = 2, EBX = 3, EBP = 5, ESI = 6, EDI = 7;
  switch (opcode) {
  case 0x61: regs.fill(0); break;
  // Extension 7 is cmp, which writes nothing: 83 F8 05 keeps EAX, while 83 C0 05, an add, forgets
  // it.
  case 0x80: case 0x81: case 0x82: case 0x83: if (regForm && p.Reg != 7) Forget8(regs, p.Rm, opcode != 0x81 && opcode != 0x83); break;
  case 0xFF: if (regForm && p.Reg <= 1) regs[p.Rm] = 0; break;
  // The multiplications and divisions, extensions 4 to 7, also write EDX.
  case 0xF7: if (p.Reg >= 4) regs[EDX] = 0; break;
  case 0x99: regs[EDX] = 0; break;
  case 0x6C: case 0x6D: case 0xAA: case 0xAB: case 0xAE: case 0xAF: regs[EDI] = 0; break;
  case 0x6E: case 0x6F: case 0xAC: case 0xAD: regs[ESI] = 0; break;
  case 0xA4: case 0xA5: case 0xA6: case 0xA7: regs[ESI] = regs[EDI] = 0; break;
  case 0xC8: case 0xC9: regs[EBP] = 0; break;
  // The loop instructions count ECX down.
  case 0xE0: case 0xE1: case 0xE2: regs[ECX] = 0; break;
  case 0xDF: if (modRm == 0xE0) regs[EAX] = 0; break;
  case 0x0F00: if (regForm && p.Reg <= 1) regs[p.Rm] = 0; break;
  case 0x0F01: if (regForm && p.Reg == 4) regs[p.Rm] = 0; break;
  // With F2 or F3 the destination is a general register; without them it is an MMX register, and
  // nothing tracked here changes.
  case 0x0F2C: case 0x0F2D: if (p.RepNe || p.Rep) regs[p.Reg] = 0; break;
  case 0x0F31: case 0x0F32: case 0x0F33: case 0x0FC7: regs[EDX] = 0; break;
  case 0x0F7E: case 0x0F7F: if (regForm && !p.Rep) regs[p.Rm] = 0; break;
  case 0x0FA2: regs[EAX] = regs[ECX] = regs[EDX] = regs[EBX] = 0; break;
  case 0x0FBA: if (regForm && p.Reg >= 5) regs[p.Rm] = 0; break;
  default: break;
  }
  // The three rules that remember a constant.
  if (opcode >= 0xB8 && opcode <= 0xBF && !p.Prefix66) regs[opReg] = p.ImmField;
  // What is kept is the address of the immediate, not its value: for C7 C0 at 0x1000 that is
  // 0x1002. DecodeInstr reads through it later. A 16-bit move sets only half the register, so it
  // is not remembered.
  if (opcode == 0xC7 && regForm && !p.Prefix66) regs[p.Rm] = p.ImmField;
  // Copies the source's constant along with the move; an unknown source makes the destination
  // unknown too.
  if (opcode == 0x8B && regForm) regs[p.Reg] = regs[p.Rm];
}

} // namespace

// A null result is how ValidityRule learns that the suffix, and with it the instruction, is
// undefined.
const char* Name3DNow(uint8_t suffix) {
  switch (suffix) {
  case 0x0C: return "pi2fw";
  case 0x0D: return "pi2fd";
  case 0x1C: return "pf2iw";
  case 0x1D: return "pf2id";
  case 0x8A: return "pfnacc";
  case 0x8E: return "pfpnacc";
  case 0x90: return "pfcmpge";
  case 0x94: return "pfmin";
  case 0x96: return "pfrcp";
  case 0x97: return "pfrsqrt";
  case 0x9A: return "pfsub";
  case 0x9E: return "pfadd";
  case 0xA0: return "pfcmpgt";
  case 0xA4: return "pfmax";
  case 0xA6: return "pfrcpit1";
  case 0xA7: return "pfrsqit1";
  case 0xAA: return "pfsubr";
  case 0xAE: return "pfacc";
  case 0xB0: return "pfcmpeq";
  case 0xB4: return "pfmul";
  case 0xB6: return "pfrcpit2";
  case 0xB7: return "pmulhrw";
  case 0xBB: return "pswapd";
  case 0xBF: return "pavgusb";
  default: return nullptr;
  }
}

// Fills info and, if given, partsOut. With a regState the constants are updated; only with
// useRegState as well are they used to resolve a call or jump through a register. NextInstr is
// also set for an invalid instruction: it lies behind the bytes decoded or at the one that could
// not be read. Only a code address of 0 returns before that.
void DecodeInstr(TAddr code, TInstrInfo& info, const TDATryRead* readMap, bool useRegState, TRegState* regState,
                 TDecodedParts* partsOut) {
  info = TInstrInfo{};
  info.Start = code;
  TDecodedParts local;
  TDecodedParts& p = partsOut ? *partsOut : local;
  p = TDecodedParts{};
  if (code == 0) return;
  TCodeReader r(code, readMap);
  auto fail = [&] {
    info.Valid = false;
    info.NextInstr = r.Pos();
  };

  // Prefixes, in any number and order.
  uint8_t b = 0;
  for (;;) {
    if (!r.Byte(b)) return fail();
    // In the prefix cases, continue reads another byte; the first byte that is no prefix leaves
    // both the switch and the loop and is the opcode.
    switch (b) {
    case 0x66: p.Prefix66 = 1; p.OperandSize = 2; continue;
    case 0x67: p.Prefix67 = 1; continue;
    case 0xF0: p.Lock = 1; continue;
    case 0xF2: case 0xF3: {
      (b == 0xF2 ? p.RepNe : p.Rep) = 1;
      uint8_t next = 0;
      // A repeated string instruction such as F3 A5 counts ECX down. In front of 0F the same
      // prefix selects another instruction and leaves ECX alone.
      if (regState && (!r.Peek(next) || next != 0x0F)) (*regState)[1] = 0;
      continue;
    }
    case 0x26: p.Segment = 1; continue;
    case 0x2E: p.Segment = 2; continue;
    case 0x36: p.Segment = 3; continue;
    case 0x3E: p.Segment = 4; continue;
    case 0x64: p.Segment = 5; continue;
    case 0x65: p.Segment = 6; continue;
    default: break;
    }
    break;
  }
  uint16_t opcode = b;
  uint16_t flags;
  if (b == 0x0F) {
    if (!r.Byte(b)) return fail();
    opcode = 0x0F00 | b;
    flags = TwoByteFlags[b];
    p.Mnemonic = TwoByteNames[b];
  } else {
    flags = OneByteFlags[b];
    p.Mnemonic = OneByteNames[b];
  }
  p.Addr16 = p.Prefix67;

  uint8_t modRm = 0;
  if (flags != kUndefined && (flags & kModRmMask) != 0) {
    if (!r.Byte(modRm)) return fail();
    p.HasModRm = true;
    p.Mod = modRm >> 6;
    p.Reg = (modRm >> 3) & 7;
    p.Rm = modRm & 7;
    p.InMemory = p.Mod < 3;
    p.DispSize = p.Mod == 1 ? 1 : p.Mod == 2 ? (p.Addr16 ? 2 : 4) : 0;
    if (p.InMemory) {
      if (p.Addr16) {
        static const char* const base16[8] = {"bx", "bx", "bp", "bp", "si", "di", "bp", "bx"};
        if (p.Rm <= 3) p.Index16 = (p.Rm == 0 || p.Rm == 2) ? "si" : "di";
        // In 16-bit addressing, mod 0 with rm 6 is a bare two-byte address and not [bp].
        if (p.Mod == 0 && p.Rm == 6) p.DispSize = 2;
        else p.Base16 = base16[p.Rm];
      } else {
        int base = p.Rm;
        if (p.Rm == 4) {
          uint8_t sib;
          if (!r.Byte(sib)) return fail();
          base = sib & 7;
          const int index = (sib >> 3) & 7;
          // Index 4 means no index, as ESP cannot serve as one.
          if (index != 4) {
            p.Index = index;
            p.Scale = 1u << (sib >> 6);
          }
        }
        // Mod 0 with base 5 is an address without a base register. FF 24 85 decodes this way: SIB
        // 85 gives index EAX, scale 4 and no base, the shape the case-table test in the code-flow
        // parser looks for.
        if (p.Mod == 0 && base == 5) p.DispSize = 4;
        else p.Base = base;
      }
    }
    if (p.DispSize) {
      p.DispField = r.Pos();
      if (!r.Signed(static_cast<int>(p.DispSize), p.Disp)) return fail();
    }
    // Only one-byte opcodes have groups here; without the test the cast would turn 0x0F83 into
    // 0x83.
    if ((flags & kModRmMask) == kGroup && opcode < 0x100) {
      const int g = GroupIndex(static_cast<uint8_t>(opcode));
      if (g >= 0) {
        // Entries 0 to 7 serve memory operands and 8 to 15 registers, so D9 C0 uses entry 8. This
        // has to come before the immediate, whose size is taken from the replaced flags.
        flags = GroupFlags[g][p.InMemory ? p.Reg : 8 + p.Reg];
        if (opcode >= 0xD8 && opcode <= 0xDF) p.Mnemonic = X87Names[opcode - 0xD8];
      }
    }
  }
  p.Flags = flags;

  // Immediate.
  uint32_t immSize = 0;
  if (flags != kUndefined) {
    switch (flags & kImmMask) {
    case kI8: immSize = 1; break;
    case kI16: immSize = 2; break;
    case kIOp: immSize = p.OperandSize; break;
    default:
      // A far pointer is an offset plus a two-byte selector, so 6 bytes with 32-bit operands. A0
      // to A3 hold a bare address whose width follows the address size, and enter takes a word and
      // a byte.
      if (opcode == 0x9A || opcode == 0xEA) immSize = p.OperandSize + 2u;
      else if (opcode >= 0xA0 && opcode <= 0xA3) immSize = p.Addr16 ? 2 : 4;
      else if (opcode == 0xC8) immSize = 3;
      break;
    }
  }
  p.ImmSize = immSize;
  p.ImmField = r.Pos();
  if (immSize == 1 || immSize == 2 || immSize == 4) {
    if (!r.Signed(static_cast<int>(immSize), p.Imm)) return fail();
  } else if (immSize) {
    // Sizes 3 and 6 are not one number, so the bytes are only stepped over and Imm is not set from
    // them.
    if (!r.Skip(immSize)) return fail();
  }
  if (opcode == 0x0F0F) p.Suffix3DNow = static_cast<uint8_t>(p.Imm);
  info.Opcode = opcode;
  info.ModRmByte = modRm;
  info.NextInstr = r.Pos();

  // Opcode, ModRM byte and NextInstr are already set for the caller, but the register state is not
  // updated by an instruction that does not exist.
  if (flags == kUndefined || !ValidityRule(opcode, p, modRm)) return;
  info.Valid = true;

  // Destination of calls and jumps.
  if (flags & kRel) {
    info.IsRelative = true;
    info.TargetField = p.ImmField;
    // Counted from the end of the instruction: E8 at 0x1000 has its field at 0x1001, so a
    // displacement of 0x10 leads to 0x1001 + 4 + 0x10 = 0x1015.
    info.Target = p.ImmField + immSize + static_cast<uint32_t>(p.Imm);
    info.TargetSize = immSize;
    // The loop instructions and jecxz exist only with a one-byte displacement.
    info.CanEnlarge = !(opcode >= 0xE0 && opcode <= 0xE3);
    if (opcode == 0xE8) info.IsCall = true;
    else info.IsJump = true;
  } else if (opcode == 0xFF && p.Reg >= 2 && p.Reg <= 5) {
    info.IsCall = p.Reg <= 3;
    info.IsJump = !info.IsCall;
    if (p.InMemory && p.Base < 0 && p.Index < 0 && !p.Addr16 && p.DispSize == 4) {
      info.TargetSlotField = p.DispField;
      info.TargetSize = 4;
      // The address in the instruction names a slot that holds the target. An unreadable slot
      // makes the whole instruction invalid.
      info.Valid = SafeRead(static_cast<TAddr>(p.Disp), &info.Target, 4, readMap);
    } else if (useRegState && regState) {
      const int baseReg = p.InMemory ? p.Base : p.Rm;
      // Only a plain [reg] will do: an index or displacement would make the address differ from
      // the tracked constant.
      const bool plain = !p.InMemory || (p.Index < 0 && p.DispSize == 0 && !p.Addr16);
      if (baseReg >= 0 && plain && (*regState)[baseReg] != 0) {
        const TAddr constant = (*regState)[baseReg];
        TAddr value = 0;
        // The constant is the address of an immediate. After B8 at 0x1000 loaded 0x401000, call
        // eax takes one read, through 0x1001, and goes to 0x401000. For call [eax] that value is
        // the slot, and a second read fetches the target.
        if (!p.InMemory) {
          info.TargetField = constant;
          info.Valid = SafeRead(constant, &value, 4, readMap);
          info.Target = value;
        } else {
          info.TargetSlotField = constant;
          TAddr slot = 0;
          info.Valid = SafeRead(constant, &slot, 4, readMap) && SafeRead(slot, &value, 4, readMap);
          info.Target = value;
        }
        info.TargetSize = 4;
      }
    }
  } else if (opcode == 0x9A) {
    info.IsCall = true;
  } else if (opcode == 0xEA) {
    info.IsJump = true;
  }

  // Has to follow the target search, because the instruction's own effects could clear the
  // register it branches through.
  if (regState && info.Valid) UpdateRegisters(*regState, opcode, p, modRm);

  // A branch to the very next instruction, such as E8 00 00 00 00, changes no flow and is reported
  // as an ordinary instruction.
  if ((info.IsCall || info.IsJump) && info.Target == info.NextInstr && (info.TargetField || info.TargetSlotField)) {
    info.IsCall = info.IsJump = false;
    info.Target = info.TargetField = info.TargetSlotField = 0;
    info.TargetSize = 0;
    info.CanEnlarge = false;
  }
}

void DecodeInstrPlain(TAddr code, TInstrInfo& info) { DecodeInstr(code, info, nullptr, false, nullptr); }

bool SafeRead(TAddr address, void* buffer, uint32_t count, const TDATryRead* readMap) {
  if (address == 0) return false;
  // With nothing to copy only the address is looked up, and without a map any nonzero address
  // passes.
  if (count == 0) return readMap ? IsReadable(readMap, address) : true;
  // Computed in 64 bits so that a range past the top is refused: 0xFFFFFFFE with count 4 ends at
  // 0x100000001.
  const uint64_t last = uint64_t(address) + count - 1;
  if (last > 0xFFFFFFFFu) return false;
  if (readMap && (!IsReadable(readMap, address) || !IsReadable(readMap, static_cast<TAddr>(last)))) return false;
  // The map may be older than the memory: the range is checked afresh. The
  // copy itself is a plain one: the system's process-memory reader costs a
  // server round trip per call under the compatibility layer, which made
  // stack walks take seconds, and the range was just found readable.
  if (!OwnRangeReadable(address, count)) return false;
  std::memcpy(buffer, AddrPtr(address), count);
  return true;
}

// Entries come out in ascending order without gaps, and neighbours of equal readability are
// merged. The binary search in IsReadable depends on that order.
TDATryRead* BuildReadMap() {
  auto* map = new TDATryRead;
  map->reserve(64);
  uint64_t at = 0;
  while (at < ReadMapLimit) {
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<void*>(static_cast<uintptr_t>(at)), &mbi, sizeof mbi) == 0) break;
    const uint64_t end = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    // A region that does not advance the address would keep the loop going for ever.
    if (end <= at) break;
    const bool readable = ReadableProtection(mbi.State, mbi.Protect);
    if (!map->empty() && map->back().Readable == readable) {
      map->back().RegionEnd = end;
    } else {
      if (map->size() == map->capacity()) map->reserve(map->capacity() + map->capacity() / 2);
      map->push_back({static_cast<TAddr>(at), end, readable});
    }
    at = end;
  }
  return map;
}

void FreeReadMap(TDATryRead*& readMap) {
  delete readMap;
  readMap = nullptr;
}

// Without a map the answer is false, which is why SafeRead tests for one before asking. Regions
// include their start but not their end, and an address in no region counts as unreadable.
bool IsReadable(const TDATryRead* readMap, TAddr address) {
  if (!readMap) return false;
  std::size_t lo = 0, hi = readMap->size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const TTryReadEntry& e = (*readMap)[mid];
    if (address < e.RegionStart) hi = mid;
    else if (address >= e.RegionEnd) lo = mid + 1;
    else return e.Readable;
  }
  return false;
}

uint32_t Win9xObfuscator() { return 0; }

bool IsWin95Obfuscation() { return false; }
