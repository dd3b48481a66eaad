// The text of one decoded instruction: mnemonic with its markup resolved,
// operands in Intel order, 19- and 40-column alignment, and a comment that
// names a destination or a text at a pointer.
#include "crashreport/ZorListing.h"

#include <cstring>

#include "crashreport/DisAsmTables.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"

using namespace disasm;

namespace {

// Optional second source of names, asked by ProcNameOf when the export table gives none. It stays
// null until SetListingNameLookup is called.
TListingNameLookup NameLookup = nullptr;

// The order in these register arrays is the processor's own numbering, so a 3-bit field indexes
// them directly.
const char* const Reg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const Reg16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char* const Reg32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
// Has six entries while a reg field reaches 7, so each use has to limit its index.
// TDecodedParts::Segment counts from 1 here, with 0 for no override.
const char* const SegNames[6] = {"es", "cs", "ss", "ds", "fs", "gs"};

// Keeps empty items, because the position of an item carries its meaning: "||a" gives two empty
// items and then a. The result has at least one item, even for an empty string.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = s.find(sep, start);
    items.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return items;
    start = p + 1;
  }
}

// Resolves the markup of the name tables from the outside in: reg field, r/m field, prefix slot,
// register or memory form, then the placeholders. An item chosen in one step may still hold the
// marks of the next, so the order has to stay. A missing name gives an empty string.
std::string Mnemonic(uint16_t opcode, const TDecodedParts& p) {
  if (opcode == 0x0F0F) return Name3DNow(p.Suffix3DNow) ? Name3DNow(p.Suffix3DNow) : "";
  std::string m = p.Mnemonic ? p.Mnemonic : "";
  const bool regForm = p.HasModRm && !p.InMemory;
  if (m.find('|') != std::string::npos) {
    const auto items = Split(m, '|');
    // Lists of nine or more items hold register forms from position 8 on: reg 5 in a register form
    // takes item 13. Shorter lists serve both forms. The bounds check below covers lists that end
    // early.
    const std::size_t i = (items.size() >= 9 && regForm) ? p.Reg + 8u : p.Reg;
    m = i < items.size() ? items[i] : "";
    if (m.find('-') != std::string::npos) {
      const auto members = Split(m, '-');
      m = p.Rm < members.size() ? members[p.Rm] : "";
    }
  }
  if (m.find('/') != std::string::npos) {
    const auto items = Split(m, '/');
    std::size_t i = 0;
    // If several prefixes are present, 66 wins over F2 and F2 over F3.
    if (p.Prefix66) i = 1;
    else if (p.RepNe) i = 2;
    else if (p.Rep) i = 3;
    // items[0] exists because Split returns at least one item.
    m = (i < items.size() && !items[i].empty()) ? items[i] : items[0];
  }
  if (const std::size_t colon = m.find(':'); colon != std::string::npos)
    m = regForm ? m.substr(0, colon) : m.substr(colon + 1);
  static const char* const conditions[16] = {"o", "no", "b", "nb", "z", "nz", "be", "a",
                                             "s", "ns", "p", "np", "l", "ge", "le", "g"};
  ReplaceAllStr(m, "%cc", conditions[opcode & 15]);
  // Opcode bits 3 to 5 give the segment, which also works for 0F A0 (4, fs) and 0F A8 (5, gs). The
  // remainder keeps the index inside the six names.
  ReplaceAllStr(m, "%seg", SegNames[((opcode >> 3) & 7) % 6]);
  // Conditions and segment names inserted above are in small letters, so only the capitals of the
  // tables are changed here.
  for (char& c : m) {
    if (c == 'S') c = (p.Prefix66 || p.RepNe) ? 'd' : 's';
    else if (c == 'P') c = (p.RepNe || p.Rep) ? 's' : 'p';
  }
  // An empty name stays empty, so an undefined x87 form does not turn into a lone f.
  if (opcode >= 0xD8 && opcode <= 0xDF && !m.empty()) m = "f" + m;
  return m;
}

// Up to 9 the decimal and hexadecimal digits are the same, so the short form cannot be misread.
std::string SmallOrHex(uint32_t v) { return v <= 9 ? DecStr(v) : HexStr(v, 1, '0'); }

// The minus is written apart and the amount is negated as unsigned, which also works for the
// lowest 32-bit value, where a signed negation would overflow. Zero gives +0.
std::string SignedText(int32_t v) {
  if (v < 0) return "-" + SmallOrHex(0u - static_cast<uint32_t>(v));
  return "+" + SmallOrHex(static_cast<uint32_t>(v));
}

// Builds the address from base, index, scale and displacement, then puts the segment and, if
// asked, the size in front. rmKind matters only when sized is true.
std::string MemoryOperand(const TDecodedParts& p, uint16_t rmKind, bool sized) {
  std::string s = "[";
  // 16-bit addressing supplies register names, null if absent; 32-bit addressing supplies register
  // numbers, negative if absent.
  const bool hasBase = p.Addr16 ? p.Base16 != nullptr : p.Base >= 0;
  const bool hasIndex = p.Addr16 ? p.Index16 != nullptr : p.Index >= 0;
  if (hasBase) s += p.Addr16 ? p.Base16 : Reg32[p.Base];
  if (hasIndex) {
    s += "+";
    s += p.Addr16 ? p.Index16 : Reg32[p.Index];
    if (p.Scale > 1) s += "*" + DecStr(p.Scale);
  }
  if (!hasBase && !hasIndex) {
    // Without registers the displacement is an address and is shown unsigned. The 16-bit case is
    // cut to its two bytes, so a sign-extended -2 shows as hex FFFE.
    const uint32_t d = p.DispSize == 2 ? static_cast<uint16_t>(p.Disp) : static_cast<uint32_t>(p.Disp);
    s += SmallOrHex(d);
  } else if (p.Disp != 0) {
    s += SignedText(p.Disp);
  }
  s += "]";
  // An index without a base leaves a plus right after the bracket: [+ecx*4 becomes [ecx*4.
  if (s.compare(0, 2, "[+") == 0) s.erase(1, 1);
  if (p.Segment) s = std::string(SegNames[p.Segment - 1]) + ":" + s;
  if (sized) {
    const char* size = "";
    switch (rmKind) {
    case kM8: size = "byte"; break;
    case kM16: size = "word"; break;
    // Prefix 66 halves this size, but only for opcodes whose r/m side follows it; the 64-bit case
    // below doubles instead, as MMX becomes XMM.
    case kM32: size = ((p.Flags & kRm66) && p.Prefix66) ? "word" : "dword"; break;
    case kM64: size = ((p.Flags & kRm66) && p.Prefix66) ? "oword" : "qword"; break;
    case kM80: size = "tbyte"; break;
    case kM128: size = "oword"; break;
    default: break;
    }
    if (*size) s = std::string(size) + " ptr " + s;
  }
  return s;
}

// Operand kinds after the prefix adjustments of the listing.
struct TOperandKinds {
  uint16_t Reg;    // register operand kind
  uint16_t Rm;     // r/m kind (memory size)
  bool RegAsXmm;   // an MMX register operand shown as XMM
  // The same for a 64-bit r/m operand; it matters only when that operand is a register.
  bool RmAsXmm;
};

// Starts from the table's kinds, applies prefix 66 and then the F2 and F3 cases, where the same
// opcode works on other register files or sizes.
TOperandKinds Kinds(uint16_t opcode, const TDecodedParts& p) {
  TOperandKinds k{static_cast<uint16_t>(p.Flags & kRegKindMask), static_cast<uint16_t>(p.Flags & kModRmMask), false,
                  false};
  if ((p.Flags & kReg66) && p.Prefix66 && k.Reg == kMmx) k.RegAsXmm = true;
  if ((p.Flags & kRm66) && p.Prefix66 && k.Rm == kM64) k.RmAsXmm = true;
  if (p.RepNe || p.Rep) {
    switch (opcode) {
    case 0x0F2A: if (k.Rm == kM64) k.Rm = kM32; break;
    // With F2 or F3 these conversions deliver an integer to a general register, not to an MMX one.
    case 0x0F2C: case 0x0F2D: k.Reg = kR32; break;
    case 0x0F6F: case 0x0F70: case 0x0F7E: case 0x0F7F: k.RegAsXmm = k.RmAsXmm = true; if (k.Rm == kM32) k.Rm = kM64; break;
    case 0x0FD6: if (p.Rep) k.RmAsXmm = true; else k.RegAsXmm = true; break;
    default: break;
    }
  }
  return k;
}

// n must be 0 to 7. An unknown kind gives an empty name, which InstrText leaves out of the operand
// list. Only the 32-bit kind reacts to follows66.
std::string RegisterName(uint16_t kind, int n, const TDecodedParts& p, bool asXmm, bool follows66) {
  switch (kind) {
  case kR8: return Reg8[n];
  case kR16: return Reg16[n];
  case kR32: return (follows66 && p.Prefix66) ? Reg16[n] : Reg32[n];
  case kMmx: return (asXmm ? "xmm" : "mm") + DecStr(n);
  case kSt: return "st";
  case kXmm: return "xmm" + DecStr(n);
  default: return {};
  }
}

// The r/m kind is written as a memory size; for a register form the same value selects the
// register file and width.
std::string RmRegisterName(uint16_t opcode, uint16_t rmKind, int n, const TDecodedParts& p, bool asXmm) {
  if (opcode >= 0xD8 && opcode <= 0xDF) return "st(" + DecStr(n) + ")";
  switch (rmKind) {
  case kM8: return Reg8[n];
  case kM16: return Reg16[n];
  case kM32: return ((p.Flags & kRm66) && p.Prefix66) ? Reg16[n] : Reg32[n];
  case kM64: return (asXmm ? "xmm" : "mm") + DecStr(n);
  case kM80: return "st(" + DecStr(n) + ")";
  case kM128: return "xmm" + DecStr(n);
  default: return Reg32[n];
  }
}

// Returns an empty string when there is nothing to show. The special opcodes come first, because
// the general case at the end prints an unsigned number.
std::string ImmediateText(uint16_t opcode, const TDecodedParts& p, const TInstrInfo& info) {
  if (p.ImmSize == 0 || opcode == 0x0F0F) return {};
  // aam and aad use base 10 by default, so only another base is shown.
  if ((opcode == 0xD4 || opcode == 0xD5) && p.Imm == 10) return {};
  if (opcode < 0x100 && opcode >= 0xA0 && opcode <= 0xA3) {
    // The immediate of A0..A3 is an address. It is moved into a copy as a displacement without
    // registers, so MemoryOperand adds the brackets and any segment.
    TDecodedParts mem = p;
    mem.Base = mem.Index = -1;
    mem.Base16 = mem.Index16 = nullptr;
    mem.Disp = p.Imm;
    mem.DispSize = p.ImmSize;
    return MemoryOperand(mem, 0, false);
  }
  if (p.Flags & kRel) {
    // The distance counts from the end of the immediate: a 4-byte field at 401001 with distance 10
    // leads to 401001 + 4 + 10 = 401015, all in hex.
    return SignedText(p.Imm) + " (" + HexStr(info.IsRelative ? p.ImmField + p.ImmSize + static_cast<uint32_t>(p.Imm) : 0u, 1, '0') + ")";
  }
  // imul and the arithmetic group show negative constants with a minus, as in add esp, -8.
  if (opcode == 0x69 || opcode == 0x6B || (opcode >= 0x80 && opcode <= 0x83)) {
    if (p.Imm < 0) return "-" + SmallOrHex(0u - static_cast<uint32_t>(p.Imm));
    return SmallOrHex(static_cast<uint32_t>(p.Imm));
  }
  if (opcode == 0xC8) {
    // enter has two fields, a 16-bit frame size and an 8-bit nesting level, so they are read from
    // the code one by one: the bytes 10 00 01 give hex 10 and 1.
    uint8_t bytes[3] = {};
    SafeRead(p.ImmField, bytes, 3);
    return HexStr(uint32_t(bytes[0] | (bytes[1] << 8)), 1, '0') + ", " + HexStr(uint32_t(bytes[2]), 1, '0');
  }
  if (opcode == 0x9A || opcode == 0xEA) {
    uint8_t bytes[6] = {};
    // A far pointer stores the offset first and the selector after it: 2 + 2 bytes with 16-bit
    // operands, 4 + 2 otherwise. ImmSize must not exceed the six bytes of the buffer.
    SafeRead(p.ImmField, bytes, p.ImmSize);
    const uint32_t offset = p.OperandSize == 2 ? uint32_t(bytes[0] | (bytes[1] << 8))
                                               : uint32_t(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24));
    const uint32_t selector = p.OperandSize == 2 ? uint32_t(bytes[2] | (bytes[3] << 8)) : uint32_t(bytes[4] | (bytes[5] << 8));
    if (selector) return HexStr(selector, 1, '0') + ":" + HexStr(offset, 1, '0');
    return HexStr(offset, 1, '0');
  }
  uint32_t v;
  if (p.ImmSize == 1) {
    // push extends its byte by sign, so 6A FF shows FFFFFFFF, or FFFF with prefix 66. Other byte
    // immediates show just the byte.
    if (opcode == 0x6A) v = p.Prefix66 ? static_cast<uint16_t>(p.Imm) : static_cast<uint32_t>(p.Imm);
    else v = static_cast<uint8_t>(p.Imm);
  } else if (p.ImmSize == 2) {
    v = static_cast<uint16_t>(p.Imm);
  } else {
    v = static_cast<uint32_t>(p.Imm);
  }
  return SmallOrHex(v);
}

// Accepts a pointer only if it lies in the module of the instruction and the bytes there look like
// readable text. On success text receives at most 100 characters; otherwise it is left unchanged.
bool TextAtPointer(TAddr pointer, TAddr instr, std::string& text) {
  uintptr_t module = 0, moduleEnd = 0;
  std::string file;
  if (!ModuleOfAddress(instr, module, file) || !ModuleImageEnd(module, moduleEnd)) return false;
  if (pointer < module || uintptr_t(pointer) + 100 >= moduleEnd) return false;
  char buffer[100];
  int n = 0;
  for (; n < 100; ++n) {
    // Reading byte by byte means that memory after the end of a short text is not touched. Zero,
    // line feed or form feed ends the text, and any other control character rejects it.
    if (!SafeRead(pointer + n, &buffer[n], 1)) return false;
    const unsigned char c = static_cast<unsigned char>(buffer[n]);
    if (c == 0 || c == '\n' || c == '\f') break;
    if (c < 32) return false;
  }
  if (n < 4) return false;
  int letters = 0, separators = 0, symbols = 0, others = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(buffer[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') ++letters;
    else if (c == ',' || c == '.' || c == ':' || c == '\\') ++separators;
    else if (c >= '!' && c <= ']') ++symbols;
    else ++others;
  }
  // Letters must clearly outweigh the rest. "Cannot open %s" has 13 letters and 1 symbol, and 13 >
  // 8 passes; "Error: %s" has 7 letters and 1 symbol, and 7 > 8 fails.
  const int t = separators / 2 + letters;
  if (2 * letters > 5 * separators && t > 8 * symbols && t + symbols / 4 > 10 * others) {
    text.assign(buffer, n);
    return true;
  }
  return false;
}

} // namespace

// Replaces the previous callback; null leaves only the export names.
void SetListingNameLookup(TListingNameLookup lookup) { NameLookup = lookup; }

// An export name wins over the callback. Module 0 stands for an address outside any image and
// skips the export search.
std::string ProcNameOf(uintptr_t module, TAddr address) {
  std::string name = module ? ExportNameOfAddress(module, address, true) : std::string();
  if (name.empty() && NameLookup) name = NameLookup(address);
  return name;
}

// Tries the address itself and then, inside an image, the destination of a jump or call that
// stands there, as in import thunks. Only one such step is taken, so a chain of jumps cannot loop.
// The result is empty if neither has a name.
std::string NameOfAddress(TAddr address) {
  uintptr_t module = 0;
  std::string file;
  const bool inImage = ModuleOfAddress(address, module, file);
  std::string name = ProcNameOf(inImage ? module : 0, address);
  if (name.empty() && inImage) {
    TInstrInfo thunk;
    DecodeInstrPlain(address, thunk);
    uintptr_t destModule = 0;
    std::string destFile;
    if (thunk.Valid && (thunk.IsJump || thunk.IsCall) && thunk.Target &&
        ModuleOfAddress(thunk.Target, destModule, destFile)) {
      name = ProcNameOf(destModule, thunk.Target);
      // The suffix below must name the module that holds the destination, not the one with the
      // jump.
      module = destModule;
      file = destFile;
    }
  }
  // Names from the program's own module get no suffix; for others the file name without its path
  // is added.
  if (!name.empty() && inImage && module != OwnModule()) {
    const std::size_t slash = file.find_last_of("\\/");
    name += " (" + file.substr(slash == std::string::npos ? 0 : slash + 1) + ")";
  }
  return name;
}

// Decodes once and builds the line from left to right: address, prefixes, mnemonic, operands,
// comment. The padding steps measure the text so far, so the order is fixed. info and the register
// state go straight to the decoder.
void InstrText(TAddr code, std::string& text, TRegState* regState, TInstrInfo& info, bool useRegState) {
  text.clear();
  TDecodedParts p;
  DecodeInstr(code, info, nullptr, useRegState, regState, &p);
  // The decoder made no progress, so text stays empty.
  if (info.NextInstr <= info.Start) return;
  if (!info.Valid) {
    // Undecodable bytes are listed one per line, at most 16 of them, up to the first unreadable
    // one.
    for (TAddr a = info.Start; a < info.NextInstr && a - info.Start < 16; ++a) {
      uint8_t b;
      if (!SafeRead(a, &b, 1)) break;
      if (!text.empty()) text += "\r\n";
      text += HexStr(a, 8, '0').substr(1) + "   db " + HexStr(uint32_t(b), 2, '0');
    }
    return;
  }
  const uint16_t opcode = info.Opcode;
  text = HexStr(code, 8, '0').substr(1) + "   ";
  if (p.Lock) text += "lock ";
  if (opcode < 0x100) {
    // Only for one-byte opcodes are F2 and F3 written as repeat prefixes; for two-byte ones they
    // take part in the choice of the mnemonic.
    if (p.RepNe) text += "repne ";
    if (p.Rep) text += "rep ";
  }
  text += Mnemonic(opcode, p);

  std::vector<std::string> ops;
  const TOperandKinds k = Kinds(opcode, p);
  std::string regOp, rmOp;
  if (p.HasModRm) {
    if (opcode >= 0x0F20 && opcode <= 0x0F23) {
      // The roles are reversed here: r/m names the general register and reg the control or debug
      // register.
      regOp = Reg32[p.Rm];
      rmOp = std::string((opcode == 0x0F20 || opcode == 0x0F22) ? "cr" : "dr") + DecStr(p.Reg);
    } else {
      if (k.Reg == kSReg) regOp = p.Reg < 6 ? SegNames[p.Reg] : "";
      else if (k.Reg) regOp = RegisterName(k.Reg, p.Reg, p, k.RegAsXmm, (p.Flags & kReg66) != 0);
      // The fences of 0F AE are written without an operand.
      if (k.Rm && !(opcode == 0x0FAE && !p.InMemory)) {
        if (p.InMemory) rmOp = MemoryOperand(p, k.Rm, (p.Flags & kSized) != 0);
        else rmOp = RmRegisterName(opcode, k.Rm, p.Rm, p, k.RmAsXmm);
      }
    }
    if (!regOp.empty()) ops.push_back(regOp);
    if (!rmOp.empty()) ops.push_back(rmOp);
  } else {
    const bool wide66 = (p.Flags & kReg66) && p.Prefix66;
    switch (p.Flags & kRegKindMask) {
    case kAL: ops.push_back("al"); break;
    case kEAX: ops.push_back(wide66 ? "ax" : "eax"); break;
    case kOpR8: ops.push_back(Reg8[opcode & 7]); break;
    case kOpR32: ops.push_back(wide66 ? Reg16[opcode & 7] : Reg32[opcode & 7]); break;
    case kEAXOpR:
      ops.push_back(wide66 ? "ax" : "eax");
      ops.push_back(wide66 ? Reg16[opcode & 7] : Reg32[opcode & 7]);
      break;
    case kALEAXDX:
      ops.push_back((opcode & 1) ? (wide66 ? "ax" : "eax") : "al");
      ops.push_back("dx");
      break;
    default: break;
    }
  }
  const std::string imm = ImmediateText(opcode, p, info);
  if (!imm.empty()) ops.push_back(imm);
  // The immediate has to be in the list by now, since out and the A2 and A3 forms of mov exchange
  // it with the register.
  if ((p.Flags & kRmFirst) && ops.size() >= 2) std::swap(ops[0], ops[1]);
  // The count of these shifts is implied by the opcode, so it is added by hand.
  if (opcode == 0xD0 || opcode == 0xD1) ops.push_back("1");
  if (opcode == 0xD2 || opcode == 0xD3 || opcode == 0x0FA5 || opcode == 0x0FAD) ops.push_back("cl");
  if (!ops.empty()) {
    // The single space keeps a long mnemonic apart from its operands when it already passes column
    // 19.
    text += ' ';
    if (text.size() < 19) text.append(19 - text.size(), ' ');
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (i) text += ", ";
      text += ops[i];
    }
  }

  std::string comment;
  bool quoted = false;
  if ((info.IsCall || info.IsJump) && info.Target) {
    comment = NameOfAddress(info.Target);
  } else {
    // A memory operand at a fixed address holds a pointer: it is read once
    // and what it points to is named; a plain 32-bit constant is tested
    // itself.
    std::string found;
    TAddr pointer = 0;
    bool test = false;
    if (p.HasModRm && p.InMemory && p.DispSize == 4) {
      test = SafeRead(static_cast<TAddr>(p.Disp), &pointer, 4);
    } else if (p.ImmSize == 4) {
      pointer = static_cast<TAddr>(p.Imm);
      test = true;
      // Without a ModRM byte kSized marks the address forms A0..A3, so the value stored there is
      // tested instead of the address.
      if (!p.HasModRm && (p.Flags & kSized)) test = SafeRead(pointer, &pointer, 4);
    }
    if (test && pointer) {
      comment = NameOfAddress(pointer);
      // Text is looked for only if the pointer has no name.
      if (comment.empty() && TextAtPointer(pointer, code, found)) {
        comment = found;
        quoted = true;
      }
    }
  }
  if (!comment.empty()) {
    if (text.size() < 40) text.append(40 - text.size(), ' ');
    text += quoted ? "  ; '" + comment + "'" : "  ; " + comment;
  }
}
