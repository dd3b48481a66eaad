#include <gtest/gtest.h>

#include <algorithm>

#include "crashreport/ZorListing.h"
#include "LowMemory.h"

namespace {

constexpr uint32_t Base = 0x10100000;  // the function fixtures
constexpr uint32_t Other = 0x10200000; // another region: outside their range

class CodeFlow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FCode.Ok() || !FOther.Ok()) GTEST_SKIP() << "no memory at the fixed low addresses";
    FCode.Fill(0xCC);
    FOther.Fill(0xC3);
  }
  // Bytes at an address given as offset into the fixture.
  void Put(uint32_t at, const char* hex) { FCode.Put(at, HexBytes(hex)); }
  TLowMemory FCode{Base, 0x10000};
  TLowMemory FOther{Other, 0x10000};
};

// cmp eax, 3; ja end; jmp [eax*4+table]; table of four cases; each case
// inc eax and a jump to the end.
void PutCaseFunction(const TLowMemory& m, uint32_t f) {
  m.Put(f, HexBytes("55 8B EC 83 F8 03 77 23 FF 24 85"));
  m.PutDword(f + 0x0B, f + 0x0F);
  for (uint32_t k = 0; k < 4; ++k) {
    m.PutDword(f + 0x0F + 4 * k, f + 0x1F + 3 * k);
    m.Put(f + 0x1F + 3 * k, {0x40, 0xEB, static_cast<uint8_t>(9 - 3 * k)});
  }
  m.Put(f + 0x2B, {0x5D, 0xC3});
}

TEST_F(CodeFlow, CaseTable) {
  const uint32_t f = Base + 0x100;
  PutCaseFunction(FCode, f);
  TFunctionInfo info;
  ParseFunctionPlain(f, info);
  ASSERT_TRUE(info.Valid) << info.ErrorText;
  EXPECT_EQ(info.CodeStart, f);
  EXPECT_EQ(info.CodeLength, 0x2Du);
  int cases = 0, tables = 0;
  for (const TCodeArea& a : info.CodeAreas) {
    if (a.IsCaseTable) {
      ++tables;
      EXPECT_EQ(a.AreaStart, f + 0x0F);
      EXPECT_EQ(a.AreaEnd - a.AreaStart + 1, 16u);
    } else if (a.Referrer == f + 8) {
      ++cases;
    }
  }
  EXPECT_EQ(cases, 4);
  EXPECT_EQ(tables, 1);
  EXPECT_TRUE(info.OutCalls.empty());
  EXPECT_TRUE(info.UnresolvedCalls.empty());
}

TEST_F(CodeFlow, LeavingCallsAndJumps) {
  // A tail jump to another region: one out jump, no area there.
  const uint32_t tail = Base + 0x200;
  Put(tail, "55 5D E9");
  FCode.PutDword(tail + 3, Other - (tail + 7));
  TFunctionInfo info;
  ParseFunctionPlain(tail, info);
  ASSERT_TRUE(info.Valid);
  ASSERT_EQ(info.OutCalls.size(), 1u);
  EXPECT_FALSE(info.OutCalls[0].IsCall);
  EXPECT_EQ(info.OutCalls[0].Destination, Other);
  EXPECT_EQ(info.OutCalls[0].CallStart, tail + 2);
  EXPECT_EQ(info.CodeAreas.size(), 1u);
  EXPECT_EQ(info.CodeLength, 7u);

  // A call to an import thunk (jmp through a slot): the thunk's destination.
  const uint32_t caller = Base + 0x300, thunk = Base + 0x340, slot = Base + 0x380;
  Put(caller, "E8");
  FCode.PutDword(caller + 1, thunk - (caller + 5));
  Put(caller + 5, "C3");
  Put(thunk, "FF 25");
  FCode.PutDword(thunk + 2, slot);
  FCode.PutDword(slot, Other + 0x10);
  ParseFunctionPlain(caller, info);
  ASSERT_TRUE(info.Valid);
  ASSERT_EQ(info.OutCalls.size(), 1u);
  EXPECT_TRUE(info.OutCalls[0].IsCall);
  EXPECT_EQ(info.OutCalls[0].Destination, Other + 0x10u);
  EXPECT_EQ(info.OutCalls[0].CallNext, caller + 5);

  // mov eax, constant; call eax: resolved through the register state of the
  // area that starts at the call.
  const uint32_t viaReg = Base + 0x400;
  Put(viaReg, "B8");
  FCode.PutDword(viaReg + 1, Other + 0x20);
  Put(viaReg + 5, "FF D0 C3");
  ParseFunctionPlain(viaReg, info);
  ASSERT_TRUE(info.Valid);
  ASSERT_EQ(info.OutCalls.size(), 1u);
  EXPECT_EQ(info.OutCalls[0].Destination, Other + 0x20u);
  EXPECT_EQ(info.OutCalls[0].DestinationField, viaReg + 1);
  EXPECT_TRUE(info.UnresolvedCalls.empty());
}

TEST_F(CodeFlow, UnresolvedJumpAndFollowingCode) {
  // test eax,eax; jz +5; jmp eax; [inc eax; inc eax; ret] only the jump
  // through eax reaches; ret.
  const uint32_t f = Base + 0x500;
  Put(f, "85 C0 74 05 FF E0 40 40 C3 C3");
  TFunctionInfo info;
  ParseFunctionPlain(f, info);
  ASSERT_TRUE(info.Valid);
  ASSERT_EQ(info.UnresolvedCalls.size(), 1u);
  EXPECT_FALSE(info.UnresolvedCalls[0].IsCall);
  EXPECT_EQ(info.UnresolvedCalls[0].CallStart, f + 4);
  EXPECT_TRUE(std::any_of(info.CodeAreas.begin(), info.CodeAreas.end(),
                          [f](const TCodeArea& a) { return a.AreaStart == f + 6 && a.AreaEnd == f + 8; }));
  EXPECT_EQ(info.CodeLength, 10u);

  // Code that follows more than 1023 bytes beyond is not taken.
  const uint32_t g = Base + 0x600;
  Put(g, "85 C0 0F 84");
  FCode.PutDword(g + 4, 0x500);
  Put(g + 8, "FF E0");
  Put(g + 8 + 2 + 0x500 - 2, "C3");
  ParseFunctionPlain(g, info);
  ASSERT_TRUE(info.Valid);
  EXPECT_FALSE(std::any_of(info.CodeAreas.begin(), info.CodeAreas.end(),
                           [g](const TCodeArea& a) { return a.AreaStart == g + 10; }));
}

TEST_F(CodeFlow, Failures) {
  TFunctionInfo info;
  ParseFunctionPlain(0x10300000, info); // free memory
  EXPECT_FALSE(info.Valid);
  EXPECT_EQ(info.ErrorCode, 87u);
  EXPECT_EQ(info.ErrorAddress, 0x10300000u);
  EXPECT_FALSE(info.ErrorText.empty());

  const uint32_t bad = Base + 0x700;
  Put(bad, "55 0F 0B");
  ParseFunctionPlain(bad, info);
  EXPECT_FALSE(info.Valid);
  EXPECT_EQ(info.ErrorCode, 0x770001u);
  EXPECT_EQ(info.ErrorText, "Invalid code!");
  EXPECT_EQ(info.ErrorAddress, bad + 3);

  // Code that runs off the end of its region fails instead of reading on.
  const uint32_t edge = Base + 0x10000 - 3;
  Put(edge, "40 40 40");
  ParseFunctionPlain(edge, info);
  EXPECT_FALSE(info.Valid);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = text.find("\r\n", start);
    lines.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return lines;
    start = p + 2;
  }
}

TEST_F(CodeFlow, FunctionListingWithBranchLayout) {
  const uint32_t f = Base + 0x100;
  PutCaseFunction(FCode, f);
  std::string text;
  TFunctionInfo info;
  ParseFunction(f, text, f + 0x22, 0, true, info);
  ASSERT_TRUE(info.Valid);
  const auto lines = SplitLines(text);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "10100100 sub_10100100:                    ; function entry point");
  EXPECT_EQ(lines[1], "10100100   push    ebp");
  const std::string expected[] = {
      "10100106   ja      loc_1010012b",
      "1010010f   dd loc_1010011f                ; case jump table",
      "10100113   dd loc_10100122",
      "1010011f loc_1010011f:",
      "10100122 > inc     eax",
      "10100123   jmp     loc_1010012b",
      "1010012b loc_1010012b:",
      "10100108 ; ---------------------------------------------------------",
  };
  for (const std::string& e : expected)
    EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << e << "\n" << text;
  EXPECT_EQ(lines.back(), "1010012c   ret");
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
}

TEST_F(CodeFlow, ListingLineLimit) {
  // 299 nops and a ret: a listing of 301 lines with its label.
  const uint32_t f = Base + 0x1000;
  for (uint32_t i = 0; i < 299; ++i) FCode.Put(f + i, {0x90});
  FCode.Put(f + 299, {0xC3});
  std::string text;
  TFunctionInfo info;
  ParseFunction(f, text, f + 199, 50, false, info);
  auto lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 1u + 50 + 1 + 50 + 1);
  EXPECT_EQ(lines.front(), "[...]");
  EXPECT_EQ(lines.back(), "[...]");
  EXPECT_EQ(lines[51], "101010c7 > nop");
  EXPECT_EQ(lines[1], "10101095   nop");

  ParseFunction(f, text, f + 199, 0, false, info);
  lines = SplitLines(text);
  EXPECT_EQ(lines.size(), 301u);
  EXPECT_EQ(text.find("[...]"), std::string::npos);

  // Near the start nothing is cut before the crash.
  ParseFunction(f, text, f + 10, 50, false, info);
  lines = SplitLines(text);
  EXPECT_EQ(lines.front(), "10101000 sub_10101000:                    ; function entry point");
  EXPECT_EQ(lines.size(), 12u + 50 + 1);
}

} // namespace
