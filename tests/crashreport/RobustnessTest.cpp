// The reporter runs when the program is already in trouble: on arbitrary
// bytes as code and arbitrary words as stack it must end, without a fault,
// in bounded time.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "crashreport/ZorListing.h"
#include "crashreport/ZorStackTrace.h"
#include "LowMemory.h"

namespace {

constexpr uint32_t CodeBase = 0x10800000;
constexpr uint32_t StackBase = 0x10900000;

TEST(Robustness, RandomBytesAsCodeAndStack) {
  TLowMemory code(CodeBase, 0x10000);
  TLowMemory stack(StackBase, 0x2000, PAGE_READWRITE);
  if (!code.Ok() || !stack.Ok()) GTEST_SKIP() << "no memory at the fixed low addresses";
  std::mt19937 random(20261212);
  for (uint32_t i = 0; i < 0x10000; ++i) code.At(CodeBase)[i] = static_cast<uint8_t>(random());
  const auto start = std::chrono::steady_clock::now();

  // Every instruction start decodes and lists without a fault.
  for (uint32_t at = CodeBase; at < CodeBase + 0x10000; at += 13) {
    TInstrInfo info;
    DecodeInstrPlain(at, info);
    EXPECT_GE(info.NextInstr, info.Start);
    std::string text;
    TRegState regs{};
    InstrText(at, text, &regs, info, true);
  }
  // Functions at random entries parse or fail, and their listings end.
  for (int i = 0; i < 100; ++i) {
    const uint32_t entry = CodeBase + random() % 0x10000;
    TFunctionInfo info;
    std::string text;
    ParseFunction(entry, text, entry, 50, true, info);
    if (!info.Valid) {
      EXPECT_TRUE(text.empty());
    }
  }
  // A stack of words that point into the random code, and junk.
  for (uint32_t slot = StackBase; slot < StackBase + 0x2000; slot += 4)
    stack.PutDword(slot, random() % 3 ? CodeBase + random() % 0x10000 : static_cast<uint32_t>(random()));
  for (int i = 0; i < 2; ++i) {
    const uint32_t sp = StackBase + 4 * (random() % 0x400);
    TraceStack(false, true, true, CodeBase + random() % 0x10000, true, i == 0, sp, StackBase + 0x2000, 0, nullptr,
               nullptr, nullptr, StackBase + 4 * (random() % 0x800));
  }
  ClearStackTraceCaches();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

} // namespace
