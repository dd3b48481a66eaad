// Flag words and mnemonics of the x86 opcode maps, by Intel's one-byte and
// two-byte opcode maps: operand kinds from the operand columns, the size
// mark where no register operand fixes the memory size, the "first" mark
// where the r/m operand is the destination, the immediate kind, the relative
// mark of branches and the effect on the general registers.
#include "crashreport/DisAsmTables.h"

namespace disasm {

namespace {

constexpr const char* Cc = "j%cc";

// The array starts out zeroed, and an opcode that gets no line below keeps 0: no ModRM kind,
// register operand, immediate or register effect, as nop (90) needs. A word is put together with
// OR from the fields of the header's enum, so use at most one value per field. The low three bits
// have two readings, one for words with a ModRM kind and one for words without.
constexpr std::array<uint16_t, 256> MakeOneByte() {
  std::array<uint16_t, 256> f{};
  // The eight arithmetic rows 00..3F: Eb,Gb / Ev,Gv / Gb,Eb / Gv,Ev / AL,Ib / eAX,Iv.
  for (int row = 0; row < 8; ++row) {
    // Entries 6 and 7 of a row are not arithmetic and get nothing in this loop. cmp, the last row,
    // has no effect bits because it only sets the processor flags. Example: 01 becomes 0x4000 |
    // 0x200 | 0xE4 = 0x42E4, and 39, the same form of cmp, 0x02E4.
    const int b = row * 8;
    const bool cmp = row == 7;
    // InstrText collects the register operand before the r/m operand. kRmFirst makes it exchange
    // the two, so forms 0 and 1 print the r/m side first.
    f[b + 0] = (cmp ? 0 : kWRm) | kRmFirst | kEbGb;
    f[b + 1] = (cmp ? 0 : kWRm) | kRmFirst | kEvGv;
    f[b + 2] = (cmp ? 0 : kWReg) | kEbGb;
    f[b + 3] = (cmp ? 0 : kWReg) | kEvGv;
    // With no ModRM kind in the word, kAL and kEAX use the second reading of the low bits; the
    // same value 1 means an 8-bit ModRM register in form 0.
    f[b + 4] = (cmp ? 0 : kWEAX) | kI8 | kAL;
    f[b + 5] = (cmp ? 0 : kWEAX) | kIOp | kReg66 | kEAX;
  }
  f[0x27] = f[0x2F] = f[0x37] = f[0x3F] = kWEAX; // daa das aaa aas
  // The register number sits in the low three opcode bits. inc, dec and pop write that register
  // and carry kWOpR, while push only reads it.
  for (int i = 0x40; i <= 0x4F; ++i) f[i] = kWOpR | kReg66 | kOpR32;
  for (int i = 0x50; i <= 0x57; ++i) f[i] = kReg66 | kOpR32;
  for (int i = 0x58; i <= 0x5F; ++i) f[i] = kWOpR | kReg66 | kOpR32;
  f[0x61] = kWEAX;
  f[0x62] = kReg66 | kM64 | kR32;
  f[0x63] = kWRm | kRmFirst | kM16 | kR16;
  f[0x68] = kIOp;
  f[0x69] = kWReg | kIOp | kEvGv;
  f[0x6A] = kI8;
  f[0x6B] = kWReg | kI8 | kEvGv;
  for (int i = 0x70; i <= 0x7F; ++i) f[i] = kRel | kI8;
  // The reg field picks the operation here, so no register operand tells the memory size; kSized
  // asks for the size word in front of the address.
  f[0x80] = f[0x82] = kI8 | kSized | kM8;
  f[0x81] = kIOp | kSized | kRm66 | kM32;
  f[0x83] = kI8 | kSized | kRm66 | kM32;
  f[0x84] = kRmFirst | kEbGb;
  f[0x85] = kRmFirst | kEvGv;
  f[0x86] = kWBoth | kRmFirst | kEbGb;
  f[0x87] = kWBoth | kRmFirst | kEvGv;
  f[0x88] = kWRm | kRmFirst | kEbGb;
  f[0x89] = kWRm | kRmFirst | kEvGv;
  f[0x8A] = kWReg | kEbGb;
  f[0x8B] = kWReg | kEvGv;
  f[0x8C] = kWRm | kRmFirst | kM16 | kSReg;
  f[0x8D] = kWReg | kEvGv;
  f[0x8E] = kM16 | kSReg;
  f[0x8F] = kWRm | kSized | kRm66 | kM32;
  // Starts at 91 because 90 is nop and must show no operands. kWEAXOpR records that both registers
  // change.
  for (int i = 0x91; i <= 0x97; ++i) f[i] = kWEAXOpR | kReg66 | kEAXOpR;
  f[0x98] = kWEAX;
  f[0x9F] = kWEAX;
  // A0..A3 have no ModRM byte. kSized means here that the immediate is an address, and InstrText
  // reads through it before it looks for a name. A2 and A3 add kRmFirst so that the address is
  // printed before al or eax.
  f[0xA0] = kWEAX | kSized | kAL;
  f[0xA1] = kWEAX | kSized | kReg66 | kEAX;
  f[0xA2] = kRmFirst | kSized | kAL;
  f[0xA3] = kRmFirst | kSized | kReg66 | kEAX;
  f[0xA8] = kI8 | kAL;
  f[0xA9] = kIOp | kReg66 | kEAX;
  f[0xAC] = f[0xAD] = kWEAX;
  for (int i = 0xB0; i <= 0xB7; ++i) f[i] = kWOpR | kI8 | kOpR8;
  for (int i = 0xB8; i <= 0xBF; ++i) f[i] = kWOpR | kIOp | kReg66 | kOpR32;
  f[0xC0] = kWRm | kSized | kI8 | kM8;
  f[0xC1] = kWRm | kSized | kI8 | kRm66 | kM32;
  f[0xC2] = f[0xCA] = kI16;
  f[0xC4] = f[0xC5] = kWReg | kReg66 | kM32 | kR32;
  f[0xC6] = kWRm | kSized | kI8 | kM8;
  f[0xC7] = kWRm | kSized | kIOp | kRm66 | kM32;
  f[0xCD] = kI8;
  f[0xD0] = f[0xD2] = kWRm | kSized | kM8;
  f[0xD1] = f[0xD3] = kWRm | kSized | kRm66 | kM32;
  f[0xD4] = f[0xD5] = kWEAX | kI8;
  f[0xD6] = f[0xD7] = kWEAX;
  // kGroup only says that a ModRM byte follows and that its reg field decides the rest. The words
  // for these opcodes are in GroupFlags, at the row given by GroupIndex.
  for (int i = 0xD8; i <= 0xDF; ++i) f[i] = kGroup;
  for (int i = 0xE0; i <= 0xE3; ++i) f[i] = kRel | kI8;
  f[0xE4] = kWEAX | kI8 | kAL;
  f[0xE5] = kWEAX | kI8 | kReg66 | kEAX;
  // Without a ModRM byte kRmFirst still exchanges the first two operands: al and the port number
  // become port, al, and for EE al and dx become dx, al.
  f[0xE6] = kRmFirst | kI8 | kAL;
  f[0xE7] = kRmFirst | kI8 | kReg66 | kEAX;
  f[0xE8] = f[0xE9] = kRel | kIOp;
  f[0xEB] = kRel | kI8;
  f[0xEC] = kWEAX | kALEAXDX;
  f[0xED] = kWEAX | kReg66 | kALEAXDX;
  f[0xEE] = kRmFirst | kALEAXDX;
  f[0xEF] = kRmFirst | kReg66 | kALEAXDX;
  f[0xF6] = f[0xF7] = kGroup;
  f[0xFE] = kWRm | kSized | kM8;
  f[0xFF] = kSized | kRm66 | kM32;
  return f;
}

// The index is the byte after 0F. A later line replaces an earlier one, so ranges have to come
// before their exceptions. Words that stay 0 belong to instructions without listed operands, such
// as cpuid (A2).
constexpr std::array<uint16_t, 256> MakeTwoByte() {
  std::array<uint16_t, 256> f{};
  f[0x00] = f[0x01] = kSized | kM16;
  f[0x02] = f[0x03] = kWReg | kReg66 | kM16 | kR32;
  f[0x0D] = kM8;
  f[0x0F] = kI8 | kM64 | kMmx; // the suffix byte is read as an immediate
  f[0x10] = f[0x14] = f[0x15] = f[0x12] = f[0x16] = kXmmPair;
  f[0x11] = f[0x13] = f[0x17] = kRmFirst | kXmmPair;
  f[0x18] = kM8;
  // For control and debug registers InstrText puts the general register, named by r/m, first and
  // the cr or dr register second. So 20 prints mov eax, cr0 as it stands, and 22 needs kRmFirst
  // for mov cr0, eax.
  f[0x20] = f[0x21] = kWRm | kM32 | kSReg;
  f[0x22] = f[0x23] = kRmFirst | kM32 | kSReg;
  f[0x28] = kXmmPair;
  f[0x29] = f[0x2B] = kRmFirst | kXmmPair;
  // Kinds narrows this source to 32 bits under F2 or F3, where the instruction converts a general
  // register or a dword instead of an MMX value.
  f[0x2A] = kM64 | kXmm;
  f[0x2C] = f[0x2D] = kM128 | kMmx;
  f[0x2E] = f[0x2F] = kXmmPair;
  f[0x31] = f[0x32] = f[0x33] = kWEAX;
  for (int i = 0x40; i <= 0x4F; ++i) f[i] = kWReg | kEvGv;
  f[0x50] = kWReg | kM128 | kR32;
  for (int i = 0x51; i <= 0x5F; ++i) f[i] = kXmmPair;
  for (int i = 0x60; i <= 0x6D; ++i) f[i] = kMmxPair;
  // Only kReg66 is set: prefix 66 turns the MMX register into an XMM one, while the r/m side stays
  // a 32-bit register or dword. kMmxPair has both marks, so there both sides change.
  f[0x6E] = kReg66 | kM32 | kMmx;
  f[0x6F] = kMmxPair;
  f[0x70] = kI8 | kMmxPair;
  // The reg field selects the shift, so no register kind is given and only the r/m operand and the
  // count are shown.
  f[0x71] = f[0x72] = f[0x73] = kI8 | kRm66 | kM64;
  f[0x74] = f[0x75] = f[0x76] = kMmxPair;
  f[0x7E] = kRmFirst | kReg66 | kM32 | kMmx;
  f[0x7F] = kRmFirst | kMmxPair;
  for (int i = 0x80; i <= 0x8F; ++i) f[i] = kRel | kIOp;
  for (int i = 0x90; i <= 0x9F; ++i) f[i] = kWRm | kSized | kM8;
  f[0xA3] = kRmFirst | kEvGv;
  // The exchange touches only the first two operands, so reg, r/m, count becomes r/m, reg, count.
  // For A5 and AD InstrText appends cl itself.
  f[0xA4] = f[0xAC] = kWRm | kRmFirst | kI8 | kEvGv;
  f[0xA5] = f[0xAD] = kWRm | kRmFirst | kEvGv;
  f[0xAB] = f[0xB3] = f[0xBB] = kWRm | kRmFirst | kEvGv;
  f[0xAE] = kM32;
  f[0xAF] = kWReg | kEvGv;
  f[0xB0] = kWEAXRm | kRmFirst | kEbGb;
  f[0xB1] = kWEAXRm | kRmFirst | kEvGv;
  f[0xB2] = f[0xB4] = f[0xB5] = kWReg | kReg66 | kM32 | kR32;
  // Under prefix 66 only the destination shrinks to 16 bits and the source keeps its width, hence
  // kReg66 without kRm66. kSized is needed although there is a register operand, because that
  // register does not tell the size of the source.
  f[0xB6] = f[0xBE] = kWReg | kSized | kReg66 | kM8 | kR32;
  f[0xB7] = f[0xBF] = kWReg | kSized | kReg66 | kM16 | kR32;
  f[0xBA] = kI8 | kSized | kRm66 | kM32;
  f[0xBC] = f[0xBD] = kWReg | kEvGv;
  f[0xC0] = kWBoth | kRmFirst | kEbGb;
  f[0xC1] = kWBoth | kRmFirst | kEvGv;
  f[0xC2] = f[0xC6] = kI8 | kXmmPair;
  f[0xC3] = kRmFirst | kM32 | kR32;
  f[0xC4] = kI8 | kReg66 | kM32 | kMmx;
  f[0xC5] = kWReg | kI8 | kRm66 | kM64 | kR32;
  f[0xC7] = kWEAX | kSized | kM64;
  // Without kReg66 a 66 prefix does not change the register name.
  for (int i = 0xC8; i <= 0xCF; ++i) f[i] = kWOpR | kOpR32;
  // Fills the whole range first; the lines after it replace D6, D7, E6 and E7, and the undefined
  // list replaces F0. Placed after them, this loop would wipe those entries.
  for (int i = 0xD1; i <= 0xFE; ++i) f[i] = kMmxPair;
  f[0xD6] = kRmFirst | kMmxPair;
  f[0xD7] = kWReg | kRm66 | kM64 | kR32;
  f[0xE6] = kXmmPair;
  f[0xE7] = kRmFirst | kMmxPair;
  // Undefined two-byte opcodes (A6, A7 and FF as well: no instruction of
  // the covered sets lives there).
  const int undefined[] = {0x04, 0x0A, 0x0B, 0x0C, 0xB8, 0xB9, 0xD0, 0xF0, 0xA6, 0xA7, 0xFF};
  // kUndefined has all 16 bits set, so compare the whole word before reading any field from it.
  // This step must follow the loops above, since F0 was given kMmxPair there.
  for (int u : undefined) f[u] = kUndefined;
  for (int i = 0x19; i <= 0x1F; ++i) f[i] = kUndefined;
  for (int i = 0x24; i <= 0x27; ++i) f[i] = kUndefined;
  for (int i = 0x36; i <= 0x3F; ++i) f[i] = kUndefined;
  for (int i = 0x78; i <= 0x7D; ++i) f[i] = kUndefined;
  return f;
}

// Entries without a name stay null, as for the prefixes, 0F and D8..DF. A text may carry markup
// that Mnemonic resolves: items split by | are picked by the reg field, items split by / by the
// prefix (none, 66, F2, F3), and %cc and %seg are filled from the opcode.
constexpr std::array<const char*, 256> MakeOneByteNames() {
  std::array<const char*, 256> n{};
  const char* alu[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
  for (int row = 0; row < 8; ++row)
    for (int i = 0; i < 6; ++i) n[row * 8 + i] = alu[row];
  // The segment register is part of the text and not an operand, so the gap is written here;
  // InstrText pads only in front of operands. %seg comes from opcode bits 3 to 5: 1E gives 3,
  // which is ds.
  n[0x06] = n[0x0E] = n[0x16] = n[0x1E] = "push    %seg";
  n[0x07] = n[0x17] = n[0x1F] = "pop     %seg";
  n[0x27] = "daa";
  n[0x2F] = "das";
  n[0x37] = "aaa";
  n[0x3F] = "aas";
  for (int i = 0x40; i <= 0x47; ++i) n[i] = "inc";
  for (int i = 0x48; i <= 0x4F; ++i) n[i] = "dec";
  for (int i = 0x50; i <= 0x57; ++i) n[i] = "push";
  for (int i = 0x58; i <= 0x5F; ++i) n[i] = "pop";
  // The second slot is used with prefix 66: pushad without it, pusha with it.
  n[0x60] = "pushad/pusha";
  n[0x61] = "popad/popa";
  n[0x62] = "bound";
  n[0x63] = "arpl";
  n[0x68] = n[0x6A] = "push";
  n[0x69] = n[0x6B] = "imul";
  n[0x6C] = "insb";
  n[0x6D] = "insd/insw";
  n[0x6E] = "outsb";
  n[0x6F] = "outsd/outsw";
  for (int i = 0x70; i <= 0x7F; ++i) n[i] = Cc;
  n[0x80] = n[0x81] = n[0x82] = n[0x83] = "add|or|adc|sbb|and|sub|xor|cmp";
  n[0x84] = n[0x85] = "test";
  n[0x86] = n[0x87] = "xchg";
  n[0x88] = n[0x89] = n[0x8A] = n[0x8B] = n[0x8C] = n[0x8E] = "mov";
  n[0x8D] = "lea";
  n[0x8F] = "pop";
  n[0x90] = "nop";
  for (int i = 0x91; i <= 0x97; ++i) n[i] = "xchg";
  n[0x98] = "cwde/cbw";
  n[0x99] = "cdq/cwd";
  n[0x9A] = "call";
  n[0x9B] = "wait";
  n[0x9C] = "pushfd/pushf";
  n[0x9D] = "popfd/popf";
  n[0x9E] = "sahf";
  n[0x9F] = "lahf";
  n[0xA0] = n[0xA1] = n[0xA2] = n[0xA3] = "mov";
  n[0xA4] = "movsb";
  n[0xA5] = "movsd/movsw";
  n[0xA6] = "cmpsb";
  n[0xA7] = "cmpsd/cmpsw";
  n[0xA8] = n[0xA9] = "test";
  n[0xAA] = "stosb";
  n[0xAB] = "stosd/stosw";
  n[0xAC] = "lodsb";
  n[0xAD] = "lodsd/lodsw";
  n[0xAE] = "scasb";
  n[0xAF] = "scasd/scasw";
  for (int i = 0xB0; i <= 0xBF; ++i) n[i] = "mov";
  n[0xC0] = n[0xC1] = n[0xD0] = n[0xD1] = n[0xD2] = n[0xD3] = "rol|ror|rcl|rcr|shl|shr|sal|sar";
  n[0xC2] = n[0xC3] = n[0xCA] = n[0xCB] = "ret";
  n[0xC4] = "les";
  n[0xC5] = "lds";
  n[0xC6] = n[0xC7] = "mov";
  n[0xC8] = "enter";
  n[0xC9] = "leave";
  n[0xCC] = "int     3";
  n[0xCD] = "int";
  n[0xCE] = "into";
  n[0xCF] = "iret";
  n[0xD4] = "aam";
  n[0xD5] = "aad";
  n[0xD6] = "salc";
  n[0xD7] = "xlat";
  n[0xE0] = "loopne";
  n[0xE1] = "loope";
  n[0xE2] = "loop";
  n[0xE3] = "jecxz";
  n[0xE4] = n[0xE5] = n[0xEC] = n[0xED] = "in";
  n[0xE6] = n[0xE7] = n[0xEE] = n[0xEF] = "out";
  n[0xE8] = "call";
  n[0xE9] = n[0xEA] = n[0xEB] = "jmp";
  n[0xF1] = "int01";
  n[0xF4] = "hlt";
  n[0xF5] = "cmc";
  // The empty item at position 1 matches the undefined word at that place in rows F6 and F7 of
  // GroupFlags. Without it, not and the names after it would move down by one.
  n[0xF6] = n[0xF7] = "test||not|neg|mul|imul|div|idiv";
  n[0xF8] = "clc";
  n[0xF9] = "stc";
  n[0xFA] = "cli";
  n[0xFB] = "sti";
  n[0xFC] = "cld";
  n[0xFD] = "std";
  // There are seven items, so reg field 7 lies past the end and gives an empty mnemonic.
  n[0xFE] = n[0xFF] = "inc|dec|call|call|jmp|jmp|push";
  return n;
}

// Capital S and P are placeholders that Mnemonic turns into type letters: addPS gives addps
// without a prefix, addpd with 66, addsd with F2 and addss with F3. A letter that must not vary is
// written small. An empty or absent prefix slot falls back to the first one.
constexpr std::array<const char*, 256> MakeTwoByteNames() {
  std::array<const char*, 256> n{};
  n[0x00] = "sldt|str|lldt|ltr|verr|verw";
  n[0x01] = "sgdt|sidt|lgdt|lidt|smsw||lmsw|invlpg";
  n[0x02] = "lar";
  n[0x03] = "lsl";
  n[0x05] = "syscall";
  n[0x06] = "clts";
  n[0x07] = "sysret";
  n[0x08] = "invd";
  n[0x09] = "wbinvd";
  n[0x0D] = "prefetch|prefetchw";
  n[0x0E] = "femms";
  // The empty 66 slot falls back to movuPS and gives movupd; F2 and F3 use movPS and give movsd
  // and movss.
  n[0x10] = n[0x11] = "movuPS//movPS/movPS";
  // A colon separates the register form from the memory form: without a prefix 0F 12 is movhlps
  // between registers and movlps from memory.
  n[0x12] = "movhlPS:movlPS/movlPS/movhlPS:movlPS/movhlPS:movlPS";
  n[0x13] = "movlPS";
  n[0x14] = "unpcklPS";
  n[0x15] = "unpckhPS";
  n[0x16] = "movlhPS:movhPS/movhPS/movlhPS:movhPS/movlhPS:movhPS";
  n[0x17] = "movhPS";
  n[0x18] = "prefetchnta|prefetcht0|prefetcht1|prefetcht2|prefetcht3";
  n[0x20] = n[0x21] = n[0x22] = n[0x23] = "mov";
  n[0x28] = n[0x29] = "movaPS";
  n[0x2A] = "cvtPi2PS";
  n[0x2B] = "movntPS";
  n[0x2C] = "cvttPS2Pi";
  n[0x2D] = "cvtPS2Pi";
  n[0x2E] = "ucomisS";
  n[0x2F] = "comisS";
  n[0x30] = "wrmsr";
  n[0x31] = "rdtsc";
  n[0x32] = "rdmsr";
  n[0x33] = "rdpmc";
  n[0x34] = "sysenter";
  n[0x35] = "sysexit";
  for (int i = 0x40; i <= 0x4F; ++i) n[i] = "cmov%cc";
  n[0x50] = "movmskPS";
  n[0x51] = "sqrtPS";
  n[0x52] = "rsqrtPS";
  n[0x53] = "rcpPS";
  n[0x54] = "andPS";
  n[0x55] = "andnPS";
  n[0x56] = "orPS";
  n[0x57] = "xorPS";
  n[0x58] = "addPS";
  n[0x59] = "mulPS";
  // Three slots are enough: F3 falls back to the first one, where cvtPs2Pd becomes cvtss2sd, and
  // F2 turns cvtPd2Ps into cvtsd2ss.
  n[0x5A] = "cvtPs2Pd/cvtPd2Ps/cvtPd2Ps";
  n[0x5B] = "cvtdq2ps/cvtps2dq//cvttps2dq";
  n[0x5C] = "subPS";
  n[0x5D] = "minPS";
  n[0x5E] = "divPS";
  n[0x5F] = "maxPS";
  const char* p60[] = {"punpcklbw", "punpcklwd", "punpckldq", "packsswb", "pcmpgtb", "pcmpgtw", "pcmpgtd", "packuswb",
                       "punpckhbw", "punpckhwd", "punpckhdq", "packssdw", "punpcklqdq", "punpckhqdq"};
  for (int i = 0; i < 14; ++i) n[0x60 + i] = p60[i];
  n[0x6E] = "movd";
  n[0x6F] = n[0x7F] = "movq/movdqa//movdqu";
  n[0x70] = "pshufw/pshufd/pshuflw/pshufhw";
  n[0x71] = "||psrlw||psraw||psllw";
  n[0x72] = "||psrld||psrad||pslld";
  // Positions count from 0, so psrlq is 2, psrldq 3, psllq 6 and pslldq 7; the empty items keep
  // them there.
  n[0x73] = "||psrlq|psrldq|||psllq|pslldq";
  n[0x74] = "pcmpeqb";
  n[0x75] = "pcmpeqw";
  n[0x76] = "pcmpeqd";
  n[0x77] = "emms";
  n[0x7E] = "movd///movq";
  for (int i = 0x80; i <= 0x8F; ++i) n[i] = Cc;
  for (int i = 0x90; i <= 0x9F; ++i) n[i] = "set%cc";
  n[0xA0] = n[0xA8] = "push    %seg";
  n[0xA1] = n[0xA9] = "pop     %seg";
  n[0xA2] = "cpuid";
  n[0xA3] = "bt";
  n[0xA4] = n[0xA5] = "shld";
  n[0xAA] = "rsm";
  n[0xAB] = "bts";
  n[0xAC] = n[0xAD] = "shrd";
  // The last item depends on the form: sfence with a register form, clflush with memory.
  n[0xAE] = "fxsave|fxrstor|ldmxcsr|stmxcsr||lfence|mfence|sfence:clflush";
  n[0xAF] = "imul";
  n[0xB0] = n[0xB1] = "cmpxchg";
  n[0xB2] = "lss";
  n[0xB3] = "btr";
  n[0xB4] = "lfs";
  n[0xB5] = "lgs";
  n[0xB6] = n[0xB7] = "movzx";
  n[0xBA] = "||||bt|bts|btr|btc";
  n[0xBB] = "btc";
  n[0xBC] = "bsf";
  n[0xBD] = "bsr";
  n[0xBE] = n[0xBF] = "movsx";
  n[0xC0] = n[0xC1] = "xadd";
  n[0xC2] = "cmpPS";
  n[0xC3] = "movnti";
  n[0xC4] = "pinsrw";
  n[0xC5] = "pextrw";
  n[0xC6] = "shufPS";
  n[0xC7] = "|cmpxchg8b";
  for (int i = 0xC8; i <= 0xCF; ++i) n[i] = "bswap";
  const char* pD1[] = {"psrlw", "psrld", "psrlq", "paddq", "pmullw", "movq//movdq2q/movq2dq", "pmovmskb",
                       "psubusb", "psubusw", "pminub", "pand", "paddusb", "paddusw", "pmaxub", "pandn",
                       "pavgb", "psraw", "psrad", "pavgw", "pmulhuw", "pmulhw", "cvttpd2dq//cvtpd2dq/cvtdq2pd",
                       "movntq/movntdq", "psubsb", "psubsw", "pminsw", "por", "paddsb", "paddsw", "pmaxsw", "pxor",
                       nullptr, "psllw", "pslld", "psllq", "pmuludq", "pmaddwd", "psadbw", "maskmovq/maskmovdqu",
                       "psubb", "psubw", "psubd", "psubq", "paddb", "paddw", "paddd"};
  // The 46 names run from D1 to FE. The null in the list holds the place of F0, which is
  // undefined; without it the names after it would shift by one opcode.
  for (int i = 0; i < 46; ++i) n[0xD1 + i] = pD1[i];
  return n;
}

} // namespace

// The builders yield constant expressions, so the tables are filled before any dynamic
// initialisation runs. The extern declarations in the header give these const objects external
// linkage.
const std::array<uint16_t, 256> OneByteFlags = MakeOneByte();
const std::array<uint16_t, 256> TwoByteFlags = MakeTwoByte();
const std::array<const char*, 256> OneByteNames = MakeOneByteNames();
const std::array<const char*, 256> TwoByteNames = MakeTwoByteNames();

// Maps the ten opcodes marked kGroup to a row of GroupFlags: F6 is 0, F7 is 1, and DC becomes 2 +
// 4 = 6. Any other opcode gives -1, which must be tested before use as an index.
int GroupIndex(uint8_t opcode) {
  if (opcode == 0xF6) return 0;
  if (opcode == 0xF7) return 1;
  if (opcode >= 0xD8 && opcode <= 0xDF) return 2 + (opcode - 0xD8);
  return -1;
}

// The column is the reg field, plus 8 for a register form. 0x0DA0 is kIOp | kSized | kRm66 | kM32,
// the test of F7 with its immediate, while 0x81A0 has kWEAX and no immediate. 0x0036 is kM80 | kSt
// and shows st and st(i); 0x0236 adds kRmFirst and shows them the other way round. 0x0000 has no
// operands and 0xFFFF is undefined.
const uint16_t GroupFlags[10][16] = {
    {0x0510, 0xFFFF, 0x4110, 0x4110, 0x8110, 0x8110, 0x8110, 0x8110,
     0x0510, 0xFFFF, 0x4110, 0x4110, 0x8110, 0x8110, 0x8110, 0x8110}, // F6
    {0x0DA0, 0xFFFF, 0x41A0, 0x41A0, 0x81A0, 0x81A0, 0x81A0, 0x81A0,
     0x0DA0, 0xFFFF, 0x41A0, 0x41A0, 0x81A0, 0x81A0, 0x81A0, 0x81A0}, // F7
    {0x0120, 0x0120, 0x0120, 0x0120, 0x0120, 0x0120, 0x0120, 0x0120,
     0x0036, 0x0036, 0x0030, 0x0030, 0x0036, 0x0036, 0x0036, 0x0036}, // D8
    {0x0120, 0xFFFF, 0x0120, 0x0120, 0x0110, 0x0118, 0x0110, 0x0118,
     0x0030, 0x0030, 0x0000, 0x0030, 0x0000, 0x0000, 0x0000, 0x0000}, // D9
    {0x0120, 0x0120, 0x0120, 0x0120, 0x0120, 0x0120, 0x0120, 0x0120,
     0x0036, 0x0036, 0x0036, 0x0036, 0xFFFF, 0x0000, 0xFFFF, 0xFFFF}, // DA
    {0x0120, 0xFFFF, 0x0120, 0x0120, 0xFFFF, 0x0130, 0xFFFF, 0x0130,
     0x0036, 0x0036, 0x0036, 0x0036, 0x0000, 0x0036, 0x0036, 0xFFFF}, // DB
    {0x0128, 0x0128, 0x0128, 0x0128, 0x0128, 0x0128, 0x0128, 0x0128,
     0x0236, 0x0236, 0x0030, 0x0030, 0x0236, 0x0236, 0x0236, 0x0236}, // DC
    {0x0128, 0xFFFF, 0x0128, 0x0128, 0x0110, 0xFFFF, 0x0110, 0x0118,
     0x0030, 0x0030, 0x0030, 0x0030, 0x0030, 0x0030, 0xFFFF, 0xFFFF}, // DD
    {0x0118, 0x0118, 0x0118, 0x0118, 0x0118, 0x0118, 0x0118, 0x0118,
     0x0236, 0x0236, 0x0030, 0x0236, 0x0236, 0x0236, 0x0236, 0x0236}, // DE
    {0x0118, 0xFFFF, 0x0118, 0x0118, 0x0130, 0x0128, 0x0130, 0x0128,
     0x0030, 0x0030, 0x0030, 0x0030, 0x0000, 0x0036, 0x0036, 0xFFFF}, // DF
};

// The leading f is left out and added by Mnemonic. The first eight items are memory forms, the
// later ones register forms, and an item with dashes is split again by the r/m field. Example: D9
// E8 has reg 5 and r/m 0, so item 8 + 5 = 13 is taken and its first member gives fld1. A list may
// end early, which yields an empty name.
const char* const X87Names[8] = {
    "add|mul|com|comp|sub|subr|div|divr|add|mul|com|comp|subr|sub|divr|div",
    "ld||st|stp|ldenv|ldcw|nstenv|nstcw|ld|xch|nop|stp1|chs-abs---tst-xam|ld1-ldl2t-ldl2e-ldpi-ldlg2-ldln2-ldz|"
    "2xm1-yl2x-ptan-patan-xtract-prem1-decstp-incstp|prem-yl2xp1-sqrt-sincos-rndint-scale-sin-cos",
    "iadd|imul|icom|icomp|isub|isubr|idiv|idivr|cmovb|cmove|cmovbe|cmovu||ucompp",
    "ild||ist|istp||ld||stp|cmovnb|cmovne|cmovnbe|cmovnu|neni-ndisi-nclex-ninit-nsetpm|ucomi|comi",
    "add|mul|com|comp|sub|subr|div|divr|add|mul|com|comp|subr|sub|divr|div",
    "ld||st|stp|rstor||nsave|nstsw|free|xch4|st|stp|ucom|ucomp",
    "iadd|imul|icom|icomp|isub|isubr|idiv|idivr|addp|mulp|comp5|compp|subrp|subp|divrp|divp",
    "ild||ist|istp|bld|ild|bstp|istp|freep|xch7|stp8|stp9|nstsw  ax|ucomip|comip",
};

} // namespace disasm
