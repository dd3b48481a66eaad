#include <gtest/gtest.h>

#include "crashreport/ZorListing.h"
#include "LowMemory.h"

namespace {

constexpr uint32_t DisAsmCodeBase = 0x10000000;
constexpr uint32_t At = 0x10001000;

// Bytes at 10001000 -> the listing line, the length and the validity. One
// table for the decoder and the listing together, so that a wrong flags word
// shows as a wrong length or a wrong line.
struct Case {
  const char* Bytes;
  const char* Text; // "" for an undefined instruction
  uint32_t Length;
} const Cases[] = {
    // ModRM shapes.
    {"8B 45 08", "10001000   mov     eax, [ebp+8]", 3},
    {"8B 45 F0", "10001000   mov     eax, [ebp-$10]", 3},
    {"8B 85 00 01 00 00", "10001000   mov     eax, [ebp+$100]", 6},
    {"8B C1", "10001000   mov     eax, ecx", 2},
    {"8B 05 00 10 00 10", "10001000   mov     eax, [$10001000]", 6},
    {"8B 00", "10001000   mov     eax, [eax]", 2},
    // SIB shapes: base and index, index only, esp base, ebp base without displacement.
    {"8B 04 8E", "10001000   mov     eax, [esi+ecx*4]", 3},
    {"8B 04 8D 00 10 00 10", "10001000   mov     eax, [ecx*4+$10001000]", 7},
    {"8B 44 24 04", "10001000   mov     eax, [esp+4]", 4},
    {"8B 44 0D 00", "10001000   mov     eax, [ebp+ecx]", 4},
    {"8B 04 25 08 00 00 00", "10001000   mov     eax, [8]", 7},
    // 16-bit addressing.
    {"67 8B 46 02", "10001000   mov     eax, [bp+2]", 4},
    {"67 8B 06 34 12", "10001000   mov     eax, [$1234]", 5},
    {"67 8B 00", "10001000   mov     eax, [bx+si]", 3},
    // Prefixes: segment, operand size, lock, repeat; a long run of them.
    {"64 A1 00 00 00 00", "10001000   mov     eax, fs:[0]", 6},
    {"26 8B 00", "10001000   mov     eax, es:[eax]", 3},
    {"66 B8 34 12", "10001000   mov     ax, $1234", 4},
    {"66 8B C1", "10001000   mov     ax, cx", 3},
    {"F0 0F B1 0A", "10001000   lock cmpxchg [edx], ecx", 4},
    {"F3 A5", "10001000   rep movsd", 2},
    {"66 A5", "10001000   movsw", 2},
    {"F2 AE", "10001000   repne scasb", 2},
    {"66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 90", "10001000   nop", 21},
    // Immediates: sizes, signs, the byte forms.
    {"C7 45 FC 10 00 00 00", "10001000   mov     dword ptr [ebp-4], $10", 7},
    {"83 C4 F8", "10001000   add     esp, -8", 3},
    {"83 C4 08", "10001000   add     esp, 8", 3},
    {"81 E9 00 10 00 00", "10001000   sub     ecx, $1000", 6},
    {"80 38 41", "10001000   cmp     byte ptr [eax], $41", 3},
    {"6A FF", "10001000   push    $ffffffff", 2},
    {"68 00 10 00 10", "10001000   push    $10001000", 5},
    {"69 C0 00 01 00 00", "10001000   imul    eax, eax, $100", 6},
    {"C2 08 00", "10001000   ret     8", 3},
    {"C3", "10001000   ret", 1},
    {"C8 10 00 01", "10001000   enter   $10, $1", 4},
    {"9A 78 56 34 12 08 00", "10001000   call    $8:$12345678", 7},
    {"CD 21", "10001000   int     $21", 2},
    {"CC", "10001000   int     3", 1},
    {"D4 0A", "10001000   aam", 2},
    {"A3 00 10 00 10", "10001000   mov     [$10001000], eax", 5},
    {"E6 40", "10001000   out     $40, al", 2},
    // Register operands without ModRM.
    {"91", "10001000   xchg    eax, ecx", 1},
    {"87 CA", "10001000   xchg    edx, ecx", 2},
    {"EC", "10001000   in      al, dx", 1},
    {"EF", "10001000   out     dx, eax", 1},
    {"50", "10001000   push    eax", 1},
    {"B1 05", "10001000   mov     cl, 5", 2},
    {"0F C8", "10001000   bswap   eax", 2},
    {"06", "10001000   push    es", 1},
    {"0F A1", "10001000   pop     fs", 2},
    // Groups, shifts, conditions.
    {"D1 E0", "10001000   shl     eax, 1", 2},
    {"D3 E8", "10001000   shr     eax, cl", 2},
    {"F7 E1", "10001000   mul     ecx", 2},
    {"F6 D8", "10001000   neg     al", 2},
    {"F6 C1 01", "10001000   test    cl, 1", 3},
    {"FF 15 00 10 00 10", "10001000   call    dword ptr [$10001000]", 6},
    {"FF 24 85 00 20 00 10", "10001000   jmp     dword ptr [eax*4+$10002000]", 7},
    {"0F 94 C0", "10001000   setz    al", 3},
    {"0F 4F C1", "10001000   cmovg   eax, ecx", 3},
    {"0F B6 45 F8", "10001000   movzx   eax, byte ptr [ebp-8]", 4},
    {"0F BA E0 05", "10001000   bt      eax, 5", 4},
    {"0F 20 C0", "10001000   mov     eax, cr0", 3},
    {"0F 22 D8", "10001000   mov     cr3, eax", 3},
    {"8C D8", "10001000   mov     ax, ds", 2},
    // Relative branches.
    {"74 FE", "10001000   jz      -2 ($10001000)", 2},
    {"0F 84 10 00 00 00", "10001000   jz      +$10 ($10001016)", 6},
    {"E8 00 00 00 00", "10001000   call    +0 ($10001005)", 5},
    {"E9 FB FF FF FF", "10001000   jmp     -5 ($10001000)", 5},
    {"66 E9 10 00", "10001000   jmp     +$10 ($10001014)", 4},
    {"E2 FE", "10001000   loop    -2 ($10001000)", 2},
    // x87.
    {"DE C1", "10001000   faddp   st(1), st", 2},
    {"D8 C1", "10001000   fadd    st, st(1)", 2},
    {"DD 5D F8", "10001000   fstp    qword ptr [ebp-8]", 3},
    {"D9 45 08", "10001000   fld     dword ptr [ebp+8]", 3},
    {"D9 E8", "10001000   fld1", 2},
    {"D9 E0", "10001000   fchs", 2},
    {"DB E3", "10001000   fninit", 2},
    {"DF E0", "10001000   fnstsw  ax", 2},
    {"DB 6D 00", "10001000   fld     tbyte ptr [ebp]", 3},
    // MMX, SSE, SSE2 and their prefix variants; 3DNow!.
    {"F3 0F 10 C1", "10001000   movss   xmm0, xmm1", 4},
    {"0F 10 C1", "10001000   movups  xmm0, xmm1", 3},
    {"66 0F 10 C1", "10001000   movupd  xmm0, xmm1", 4},
    {"66 0F 58 C1", "10001000   addpd   xmm0, xmm1", 4},
    {"F2 0F 58 C1", "10001000   addsd   xmm0, xmm1", 4},
    {"0F 12 C1", "10001000   movhlps xmm0, xmm1", 3},
    {"0F 12 00", "10001000   movlps  xmm0, [eax]", 3},
    {"F3 0F 2C C1", "10001000   cvttss2si eax, xmm1", 4},
    {"F2 0F 2A C1", "10001000   cvtsi2sd xmm0, ecx", 4},
    {"0F 6F C1", "10001000   movq    mm0, mm1", 3},
    {"66 0F 6F C1", "10001000   movdqa  xmm0, xmm1", 4},
    {"F3 0F 6F C1", "10001000   movdqu  xmm0, xmm1", 4},
    {"0F FC C1", "10001000   paddb   mm0, mm1", 3},
    {"66 0F 6C C1", "10001000   punpcklqdq xmm0, xmm1", 4},
    {"0F 71 D0 02", "10001000   psrlw   mm0, 2", 4},
    {"0F 0F C1 9E", "10001000   pfadd   mm0, mm1", 4},
    {"0F AE F8", "10001000   sfence", 3},
    {"0F 31", "10001000   rdtsc", 2},
    {"0F A2", "10001000   cpuid", 2},
    // Undefined or invalid: the decoder stops, the listing dumps bytes.
    {"0F 0B", "", 2},
    {"8D C0", "", 2},
    {"FF D8", "", 2},
    {"FF F8", "", 2},
    {"8E 38", "", 2},
    {"F6 C8 00", "", 2}, // undefined: no immediate is read
    {"DB E5", "", 2},
    {"0F 6C C1", "", 3},
    {"0F 0F C1 00", "", 4},
    {"0F 20 00", "", 3},
};

class DisAsm : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FCode.Ok()) GTEST_SKIP() << "no memory at the fixed low address";
  }
  TLowMemory FCode{DisAsmCodeBase, 0x10000};
};

TEST_F(DisAsm, TableOfBytesLinesAndLengths) {
  for (const Case& c : Cases) {
    FCode.Fill(0xCC);
    const std::string bytes = HexBytes(c.Bytes);
    FCode.Put(At, bytes);
    TInstrInfo info;
    DecodeInstr(At, info, nullptr, false, nullptr);
    const bool valid = *c.Text != 0;
    EXPECT_EQ(info.Valid, valid) << c.Bytes;
    EXPECT_EQ(info.NextInstr - info.Start, c.Length) << c.Bytes;
    std::string text;
    TInstrInfo again;
    InstrText(At, text, nullptr, again, false);
    if (valid) EXPECT_EQ(text, c.Text) << c.Bytes;
    else {
      std::string first(c.Bytes, 2);
      for (char& ch : first) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(text.substr(0, 17), "10001000   db $" + first) << c.Bytes;
    }
  }
}

TEST_F(DisAsm, UndefinedCodeIsDumpedByteByByte) {
  FCode.Put(At, {0x0F, 0x0B});
  std::string text;
  TInstrInfo info;
  InstrText(At, text, nullptr, info, false);
  EXPECT_EQ(text, "10001000   db $0f\r\n10001001   db $0b");
}

TEST_F(DisAsm, DestinationsOfCallsAndJumps) {
  // call to the next instruction: 5 bytes, neither call nor jump.
  FCode.Put(At, {0xE8, 0, 0, 0, 0});
  TInstrInfo info;
  DecodeInstrPlain(At, info);
  EXPECT_TRUE(info.Valid);
  EXPECT_FALSE(info.IsCall);
  EXPECT_FALSE(info.IsJump);
  EXPECT_TRUE(info.IsRelative);
  EXPECT_EQ(info.Target, 0u);

  // jmp with a 16-bit displacement.
  FCode.Put(At, {0x66, 0xE9, 0x10, 0x00});
  DecodeInstrPlain(At, info);
  EXPECT_TRUE(info.IsJump);
  EXPECT_EQ(info.TargetSize, 2u);
  EXPECT_EQ(info.TargetField, At + 2);
  EXPECT_EQ(info.Target, At + 4 + 0x10);
  EXPECT_TRUE(info.CanEnlarge);

  // loop cannot be enlarged.
  FCode.Put(At, {0xE2, 0x10});
  DecodeInstrPlain(At, info);
  EXPECT_TRUE(info.IsJump);
  EXPECT_FALSE(info.CanEnlarge);

  // call through a readable slot.
  FCode.PutDword(0x10002000, 0x10003000);
  FCode.Put(At, {0xFF, 0x15, 0x00, 0x20, 0x00, 0x10});
  DecodeInstrPlain(At, info);
  EXPECT_TRUE(info.Valid);
  EXPECT_TRUE(info.IsCall);
  EXPECT_EQ(info.TargetSlotField, At + 2);
  EXPECT_EQ(info.Target, 0x10003000u);
  EXPECT_EQ(info.TargetSize, 4u);

  // through an unreadable slot: invalid.
  FCode.Put(At, {0xFF, 0x15, 0x00, 0x00, 0x00, 0x00});
  DecodeInstrPlain(At, info);
  EXPECT_FALSE(info.Valid);

  // mov eax, constant; call eax, with a shared register state.
  FCode.Put(At, {0xB8, 0x00, 0x50, 0x00, 0x10, 0xFF, 0xD0});
  TRegState regs{};
  DecodeInstr(At, info, nullptr, true, &regs);
  EXPECT_EQ(regs[0], At + 1);
  DecodeInstr(info.NextInstr, info, nullptr, true, &regs);
  EXPECT_TRUE(info.IsCall);
  EXPECT_EQ(info.Target, 0x10005000u);
  EXPECT_EQ(info.TargetField, At + 1);
  // Without register use the same call has no destination.
  TRegState regs2{};
  DecodeInstr(At, info, nullptr, false, &regs2);
  DecodeInstr(info.NextInstr, info, nullptr, false, &regs2);
  EXPECT_TRUE(info.IsCall);
  EXPECT_EQ(info.Target, 0u);

  // call [eax] through the tracked constant: the slot the constant names.
  FCode.Put(At, {0xB8, 0x00, 0x20, 0x00, 0x10, 0xFF, 0x10});
  regs.fill(0);
  DecodeInstr(At, info, nullptr, true, &regs);
  DecodeInstr(info.NextInstr, info, nullptr, true, &regs);
  EXPECT_TRUE(info.IsCall);
  EXPECT_EQ(info.TargetSlotField, At + 1);
  EXPECT_EQ(info.Target, 0x10003000u);
}

TEST_F(DisAsm, RegisterStateForgetsWhatIsWritten) {
  struct StateCase {
    const char* Bytes;
    int Register;     // register expected to be forgotten
  } cases[] = {
      {"40", 0},            // inc eax
      {"B1 05", 1},         // mov cl, 5: cl is part of ecx
      {"B5 05", 1},         // mov ch, 5
      {"99", 2},            // cdq
      {"F7 E1", 2},         // mul ecx writes edx
      {"0F A2", 3},         // cpuid
      {"A5", 6},            // movsd
      {"C9", 5},            // leave
      {"F3 A4", 1},         // rep: ecx
      {"83 C1 01", 1},      // add ecx, 1
      {"0F 31", 2},         // rdtsc
      {"61", 7},            // popad
  };
  for (const StateCase& c : cases) {
    TRegState regs;
    regs.fill(0x1234);
    FCode.Put(At, HexBytes(c.Bytes));
    TInstrInfo info;
    DecodeInstr(At, info, nullptr, false, &regs);
    EXPECT_EQ(regs[c.Register], 0u) << c.Bytes;
  }
  // cmp changes nothing; mov ecx, eax copies eax's entry.
  TRegState regs;
  regs.fill(0x1234);
  FCode.Put(At, {0x39, 0xC8});
  TInstrInfo info;
  DecodeInstr(At, info, nullptr, false, &regs);
  for (uint32_t r : regs) EXPECT_EQ(r, 0x1234u);
  regs[0] = 0x5678;
  FCode.Put(At, {0x8B, 0xC8});
  DecodeInstr(At, info, nullptr, false, &regs);
  EXPECT_EQ(regs[1], 0x5678u);
}

TEST_F(DisAsm, ReadMapAndSafeRead) {
  TLowMemory guarded(0x10600000, 0x2000, PAGE_READWRITE | PAGE_GUARD);
  TLowMemory noAccess(0x10610000, 0x1000, PAGE_NOACCESS);
  ASSERT_TRUE(guarded.Ok());
  ASSERT_TRUE(noAccess.Ok());
  TDATryRead* map = BuildReadMap();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(IsReadable(map, At));
  EXPECT_FALSE(IsReadable(map, 0x10600010));
  EXPECT_FALSE(IsReadable(map, 0x10610010));
  EXPECT_FALSE(IsReadable(map, 0));
  // The map is gap-free from 0 and ascending.
  ASSERT_FALSE(map->empty());
  EXPECT_EQ(map->front().RegionStart, 0u);
  for (std::size_t i = 1; i < map->size(); ++i) {
    EXPECT_EQ((*map)[i].RegionStart, (*map)[i - 1].RegionEnd);
    EXPECT_NE((*map)[i].Readable, (*map)[i - 1].Readable);
  }
  uint32_t v = 0;
  FCode.PutDword(At, 0xDEADBEEF);
  EXPECT_TRUE(SafeRead(At, &v, 4, map));
  EXPECT_EQ(v, 0xDEADBEEFu);
  EXPECT_FALSE(SafeRead(0x10610000, &v, 4, map));
  EXPECT_FALSE(SafeRead(0x10610000, &v, 4, nullptr));
  EXPECT_FALSE(SafeRead(0, &v, 4, nullptr));
  EXPECT_FALSE(SafeRead(DisAsmCodeBase + 0x10000 - 2, &v, 4, nullptr)); // runs into free memory
  FreeReadMap(map);
  EXPECT_EQ(map, nullptr);
  // Decoding at the edge of readable memory ends the instruction invalid.
  FCode.Put(DisAsmCodeBase + 0x10000 - 2, {0x8B, 0x85});
  TInstrInfo info;
  DecodeInstrPlain(DisAsmCodeBase + 0x10000 - 2, info);
  EXPECT_FALSE(info.Valid);
}

} // namespace
