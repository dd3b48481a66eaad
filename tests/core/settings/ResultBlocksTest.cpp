// Search results take their large blocks from the ones freed before: a new
// result of a common word then fills memory already touched. What a result
// holds must not depend on where its block came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/settings/Types.h"

namespace {

// Every entry's verse and hits, as a plain list, to compare results by.
std::vector<int> Flatten(const TVsRefArray& result) {
  std::vector<int> out;
  for (const TVsRef& ref : result) {
    out.push_back(ref.Verse);
    out.push_back(static_cast<int>(ref.HitStarts.size()));
    out.insert(out.end(), ref.HitStarts.begin(), ref.HitStarts.end());
    out.insert(out.end(), ref.HitEnds.begin(), ref.HitEnds.end());
  }
  return out;
}

// A result as a search builds it: room for every verse, then n entries, each
// with v % 7 hits (past the inline room of a hit list now and then).
TVsRefArray Filled(int n) {
  TVsRefArray result;
  result.reserve(31103);
  for (int v = 1; v <= n; ++v) {
    TVsRef& ref = result.emplace_back();
    ref.Verse = static_cast<int16_t>(v);
    for (int k = 0; k < v % 7; ++k) {
      ref.HitStarts.push_back(v + 10 * k);
      ref.HitEnds.push_back(v + 10 * k + 3);
    }
  }
  return result;
}

std::vector<int> Expected(int n) {
  std::vector<int> out;
  for (int v = 1; v <= n; ++v) {
    out.push_back(v);
    out.push_back(v % 7);
    for (int k = 0; k < v % 7; ++k) out.push_back(v + 10 * k);
    for (int k = 0; k < v % 7; ++k) out.push_back(v + 10 * k + 3);
  }
  return out;
}

} // namespace

TEST(ResultBlocks, AFreedLargeBlockServesTheNextResultThatFits) {
  // Whatever earlier results left is taken first, and held to the end.
  const size_t least = 64 * 1024;
  void* const held[] = {AllocateResultBlock(least), AllocateResultBlock(least)};

  const size_t large = 1 << 20;
  void* first = AllocateResultBlock(large);
  std::memset(first, 0x5A, large); // the whole block is the caller's
  FreeResultBlock(first, large);
  // Small blocks are the heap's own, never a kept one.
  void* small = AllocateResultBlock(100);
  EXPECT_NE(first, small);
  FreeResultBlock(small, 100);
  // Smaller, then the same size: both may have it; a larger one may not.
  void* smaller = AllocateResultBlock(large / 2);
  EXPECT_EQ(first, smaller);
  FreeResultBlock(smaller, large / 2);
  void* same = AllocateResultBlock(large);
  EXPECT_EQ(first, same);
  void* larger = AllocateResultBlock(large * 2);
  EXPECT_NE(first, larger);
  std::memset(larger, 0xA5, large * 2);
  FreeResultBlock(same, large);
  FreeResultBlock(larger, large * 2);
  // Two are kept; the larger one serves a request only it fits.
  void* big = AllocateResultBlock(large + 1);
  EXPECT_EQ(larger, big);
  void* fits = AllocateResultBlock(large);
  EXPECT_EQ(first, fits);
  FreeResultBlock(big, large + 1);
  FreeResultBlock(fits, large);

  // A third freed while two are kept: the smallest of the three goes.
  void* a = AllocateResultBlock(large);
  void* b = AllocateResultBlock(large * 2);
  void* c = AllocateResultBlock(large * 3);
  FreeResultBlock(a, large);
  FreeResultBlock(b, large * 2);
  FreeResultBlock(c, large * 3);
  void* again3 = AllocateResultBlock(large * 3);
  void* again2 = AllocateResultBlock(large * 2);
  void* again1 = AllocateResultBlock(large);
  EXPECT_EQ(c, again3);
  EXPECT_EQ(b, again2);
  std::memset(again1, 0x11, large);
  FreeResultBlock(again1, large);
  FreeResultBlock(again2, large * 2);
  FreeResultBlock(again3, large * 3);
  FreeResultBlock(nullptr, large);
  for (void* block : held) FreeResultBlock(block, least);
}

TEST(ResultBlocks, ResultsInReusedBlocksHoldWhatWasPutInThem) {
  // Results of several sizes built, copied, moved and freed in turn, each
  // new one in a block an earlier one left; none sees another's values.
  for (const int n : {6781, 27997, 5, 0, 31102, 6781}) {
    SCOPED_TRACE(n);
    TVsRefArray result = Filled(n);
    EXPECT_EQ(Expected(n), Flatten(result));
    const TVsRefArray copy = result;
    TVsRefArray moved = std::move(result);
    moved.resize(moved.size() / 2);
    moved.shrink_to_fit();
    EXPECT_EQ(Expected(n / 2), Flatten(moved));
    EXPECT_EQ(Expected(n), Flatten(copy));
  }
}
