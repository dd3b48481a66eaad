/*
 * Runs whole buffers through dbCompressBuffer and back through dbDecompressBuffer, and feeds both
 * of them bad input. At clNone the bytes are only copied, while clFastest yields a zlib stream
 * that must expand to the same bytes. The last argument of dbDecompressBuffer carries the expected
 * size in and the real size out, and 0 on the way in means no work. Damaged streams are also given
 * straight to InflateWholeBuffer, which throws where dbDecompressBuffer returns false. The tests
 * share the data builders but no state.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "db/compress/EdbCompress.h"
#include "db/compress/EdbZLIB.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The fixed seed makes each run use the same bytes, so a failure can be repeated. The cast keeps
// the low 8 bits of each 32-bit draw.
std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(12345);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> Text(size_t n) {
  const std::string verse = "In the beginning God created the heaven and the earth. And the earth was without form, "
                            "and void; and darkness was upon the face of the deep. ";
  std::string s;
  // The running number makes each repeat of the verse a little different. The loop may overshoot
  // n, so the resize below cuts the text to exactly n bytes.
  for (int i = 0; s.size() < n; ++i) s += std::to_string(i) + " " + verse;
  s.resize(n);
  return Bytes(s);
}

struct RoundTripCase {
  const char* Name;
  std::vector<uint8_t> Data;
};

std::vector<RoundTripCase> Cases() {
  return {{"empty", {}}, {"one byte", {0x41}}, {"random 64 KiB", RandomBytes(65536)}, {"text 1 MiB", Text(1 << 20)}};
}

TEST(dbCompressBuffer, LevelZeroCopiesAndCannotBeDecompressed) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // Stale bytes and a size of -1 go in, so the checks also prove that old output is replaced,
    // even when the input is empty.
    std::vector<uint8_t> packed{9, 9};
    int32_t size = -1;
    // An empty vector's data() may be null, and a null input throws; a real address with length 0
    // tests emptiness alone.
    const uint8_t dummy = 0;
    ASSERT_TRUE(dbCompressBuffer(c.Data.empty() ? &dummy : c.Data.data(), int32_t(c.Data.size()), packed, clNone, size));
    EXPECT_EQ(size, int32_t(c.Data.size()));
    EXPECT_EQ(packed, c.Data);
    // Level 0 data is stored as it is; asking to expand it does nothing.
    std::vector<uint8_t> out{7};
    int32_t outSize = size;
    EXPECT_FALSE(dbDecompressBuffer(packed.data(), size, out, clNone, outSize));
    EXPECT_EQ(out, std::vector<uint8_t>{7});
  }
}

TEST(dbCompressBuffer, LevelOneRoundTrips) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> packed;
    int32_t size = 0;
    const uint8_t dummy = 0;
    ASSERT_TRUE(dbCompressBuffer(c.Data.empty() ? &dummy : c.Data.data(), int32_t(c.Data.size()), packed, clFastest, size));
    ASSERT_EQ(size_t(size), packed.size());
    // Must stop the test here, since the next two lines index the first two bytes.
    ASSERT_GE(size, 2);
    EXPECT_EQ(packed[0], 0x78); // zlib wrapper, deflate with a 32 KiB window
    EXPECT_EQ(packed[1], 0x01); // level 1
    // Picks out the 1 MiB text case by its size: it must shrink below 262144 bytes, a quarter of
    // its length.
    if (c.Data.size() == (1u << 20)) {
      EXPECT_LT(size, 1 << 18);
    }

    std::vector<uint8_t> out;
    int32_t outSize = int32_t(c.Data.size());
    if (c.Data.empty()) {
      // The caller's expected size 0 means there is nothing to expand.
      EXPECT_FALSE(dbDecompressBuffer(packed.data(), size, out, clFastest, outSize));
      continue;
    }
    ASSERT_TRUE(dbDecompressBuffer(packed.data(), size, out, clFastest, outSize));
    EXPECT_EQ(outSize, int32_t(c.Data.size()));
    EXPECT_TRUE(out == c.Data);
  }
}

TEST(dbCompressBuffer, WrongExpectedSizeStillExpandsWholeStream) {
  auto data = Text(100000);
  std::vector<uint8_t> packed, out;
  int32_t size = 0;
  ASSERT_TRUE(dbCompressBuffer(data.data(), int32_t(data.size()), packed, clFastest, size));
  // Far too small, one short, one over and five times too large: each estimate must be replaced by
  // the true 100000. The same out buffer serves all passes, so its old contents must not matter
  // either.
  for (int32_t estimate : {1, 99999, 100001, 500000}) {
    int32_t outSize = estimate;
    ASSERT_TRUE(dbDecompressBuffer(packed.data(), size, out, clFastest, outSize)) << estimate;
    EXPECT_EQ(outSize, 100000);
    EXPECT_TRUE(out == data);
  }
}

TEST(dbCompressBuffer, DamagedStreamsAreRefused) {
  auto data = Text(20000);
  std::vector<uint8_t> packed;
  int32_t size = 0;
  ASSERT_TRUE(dbCompressBuffer(data.data(), int32_t(data.size()), packed, clFastest, size));

  auto flipped = packed;
  flipped[size / 2] ^= 0x5A;
  auto badHeader = packed;
  badHeader[0] = 0x00;
  // The last byte belongs to the checksum that ends a zlib stream. The compressed data before it
  // stays sound, so only comparing the checksum can reveal this damage.
  auto badChecksum = packed;
  badChecksum[size - 1] ^= 0x01;
  auto truncated = packed;
  truncated.resize(size / 2);
  const std::vector<uint8_t> damaged[] = {flipped, badHeader, badChecksum, truncated};
  for (const auto& d : damaged) {
    int32_t outSize = 0;
    std::vector<uint8_t> out;
    EXPECT_THROW(InflateWholeBuffer(d.data(), int32_t(d.size()), 20000, outSize, out), EDecompressionError);
    // Needs a nonzero size again, because an expected size of 0 returns false before the stream is
    // looked at.
    outSize = 20000;
    std::vector<uint8_t> kept{1, 2, 3};
    EXPECT_FALSE(dbDecompressBuffer(d.data(), int32_t(d.size()), kept, clFastest, outSize));
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));
  }
  try {
    int32_t outSize = 0;
    std::vector<uint8_t> out;
    InflateWholeBuffer(badHeader.data(), size, 0, outSize, out);
    FAIL() << "a damaged header was inflated";
  } catch (const EZlibError& e) {
    EXPECT_EQ(e.Message(), "error");
  }
}

TEST(dbCompressBuffer, BadArgumentsAndLevels) {
  std::vector<uint8_t> out;
  int32_t size = 0;
  EXPECT_THROW(dbCompressBuffer(nullptr, 10, out, clFastest, size), Exception);
  try {
    // Null is refused even at the level that only copies.
    dbCompressBuffer(nullptr, 1, out, clNone, size);
    FAIL() << "a nil buffer was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "dbCompressBuffer - inBuf = nil");
  }
  const uint8_t data[4] = {1, 2, 3, 4};
  // Casts force values that are not accepted levels. These and the negative length below give
  // false, unlike the null buffer, which throws.
  EXPECT_FALSE(dbCompressBuffer(data, 4, out, TCompressionLevel(4), size));
  EXPECT_FALSE(dbCompressBuffer(data, 4, out, TCompressionLevel(-1), size));
  EXPECT_FALSE(dbCompressBuffer(data, -4, out, clNone, size));
  int32_t expected = 4;
  EXPECT_FALSE(dbDecompressBuffer(data, 4, out, TCompressionLevel(7), expected));
  // Expected size 0: nothing is done and the buffer is not touched.
  std::vector<uint8_t> kept{5};
  int32_t zero = 0;
  EXPECT_FALSE(dbDecompressBuffer(data, 4, kept, clFastest, zero));
  EXPECT_EQ(kept, std::vector<uint8_t>{5});
}

} // namespace
