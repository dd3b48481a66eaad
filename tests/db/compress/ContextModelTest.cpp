// Compression levels 2 and 3 (the chunked context-model coder): round trips,
// the chunk stream layout, and refusal of damaged or truncated streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/compress/ContextModel.h"
#include "db/compress/ContextModelPpmd.h"
#include "db/compress/EdbCompress.h"
#include "db/compress/EdbZLIB.h"

namespace {

// Small deterministic generator, the same on every compiler and library.
class TModelRandom {
public:
  // Adding 1 keeps seed 0 from giving a zero state, which the shifts and xors in Next could never
  // leave.
  explicit TModelRandom(uint64_t seed) : FState(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 7;
    FState ^= FState << 17;
    // The middle bits of the 64-bit state are returned, and the whole state is kept for the next
    // step. The same seed therefore gives the same sequence on each run.
    return static_cast<uint32_t>(FState >> 16);
  }
  // n must not be zero. The remainder favours small values very slightly, which does not matter
  // for test data.
  unsigned Below(unsigned n) { return Next() % n; }

private:
  uint64_t FState;
};

std::string RandomBytes(size_t size, uint64_t seed) {
  TModelRandom r(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(r.Next());
  return s;
}

// Sentences of common words with capitals, commas and verse-like numbers.
std::string EnglishText(size_t size, uint64_t seed) {
  static const char* const words[] = {
      "the", "and", "of", "to", "that", "in", "he", "shall", "unto", "for", "i", "his", "a", "lord",
      "they", "be", "is", "him", "not", "them", "it", "with", "all", "thou", "thy", "was", "god",
      "which", "my", "me", "said", "but", "ye", "their", "have", "will", "thee", "from", "as", "are",
      "when", "this", "out", "were", "upon", "man", "by", "you", "israel", "king", "son", "up",
      "there", "hath", "then", "people", "came", "had", "house", "into", "on", "her", "come", "one",
      "we", "children", "before", "your", "also", "day", "land", "so", "men", "against", "shalt",
      "if", "at", "let", "go", "hand", "us", "saying", "made", "went", "even", "do", "now", "behold",
      "saith", "therefore", "every", "these", "because", "or", "after", "our", "things", "father",
      "down", "sons", "hast", "david", "o", "make", "say", "may", "over", "did", "earth", "what",
      "jerusalem", "she", "who", "an", "great", "name", "any", "thine", "no", "thereof", "brought"};
  // The count follows the list, but adding or removing words changes each generated text, and with
  // it the sizes that the compression tests compare.
  constexpr unsigned wordCount = sizeof words / sizeof words[0];
  TModelRandom r(seed);
  std::string s;
  s.reserve(size + 32);
  unsigned verse = 1;
  while (s.size() < size) {
    s += std::to_string(verse++) + " ";
    // A sentence has 6 to 25 words.
    unsigned n = 6 + r.Below(20);
    for (unsigned i = 0; i < n; i++) {
      std::string w = words[r.Below(wordCount)];
      // The word is a copy, so the shared list stays unchanged. The arithmetic needs a lowercase
      // first letter, which each entry in the list has.
      if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      s += w;
      // The last word ends the sentence and draws no random number; after other words a comma
      // comes about one time in seven.
      s += i + 1 == n ? ".\r\n" : r.Below(7) == 0 ? ", " : " ";
    }
  }
  // The last sentence usually runs past the wanted size, so the text is cut to the exact length,
  // possibly in the middle of a word.
  s.resize(size);
  return s;
}

uint32_t U32At(const std::string& s, size_t at) {
  // Going through uint8_t keeps bytes from 0x80 up from being sign-extended, which would set the
  // upper bits of the result. Putting the bytes together by shifts gives little-endian order on
  // any machine.
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

void SetU32At(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>(v >> (8 * i));
}

// Offsets of the chunks' length fields, checking that the lengths tile the stream.
std::vector<size_t> ChunkOffsets(const std::string& stream) {
  std::vector<size_t> offsets;
  size_t p = 0;
  while (p < stream.size()) {
    EXPECT_LE(p + 4, stream.size());
    offsets.push_back(p);
    // A length field does not count its own four bytes but does count the parameter word behind
    // it. A chunk with length 100 therefore takes 104 bytes of the stream.
    p += 4 + U32At(stream, p);
  }
  EXPECT_EQ(p, stream.size());
  return offsets;
}

std::string Compress(const std::string& s, int level) { return ContextModelCompress(s.data(), s.size(), level); }
// The caller has to supply the decoded size. A stream that yields more or fewer bytes is refused,
// as the damage cases below show.
std::string Decompress(const std::string& s, size_t expected) {
  return ContextModelDecompress(s.data(), s.size(), expected);
}

// This is 800 * 1024 bytes of input, after which level 2 begins a new chunk. Level 3 takes more in
// one chunk, as the layout test shows.
constexpr size_t Level2Chunk = 819200;

struct TRoundTripCase {
  const char* Name;
  std::string Data;
};

TEST(ContextModel, RoundTripsAtBothLevels) {
  // A million bytes are already more than one level-2 chunk, so this text crosses the chunk border
  // at level 2 while level 3 is tested on the same data.
  const std::string text = EnglishText(1000000, 7);
  const TRoundTripCase cases[] = {
      {"one byte", "x"},
      {"all equal", std::string(300000, 'A')},
      {"random", RandomBytes(200000, 42)},
      {"every byte value", [] {
         // Each row of 256 holds each byte value once, in an order that changes with r. The 64
         // rows make 16384 bytes with an even spread of values.
         std::string s;
         for (int r = 0; r < 64; r++)
           for (int c = 0; c < 256; c++) s += static_cast<char>(c ^ r);
         return s;
       }()},
      {"english text", text},
      {"more than one level-2 chunk", text + text.substr(0, 100)},
  };
  for (const TRoundTripCase& c : cases)
    for (int level : {2, 3}) {
      SCOPED_TRACE(std::string(c.Name) + " at level " + std::to_string(level));
      std::string packed = Compress(c.Data, level);
      // Data that cannot be compressed may grow, but only by a twentieth and 50 bytes: 200000
      // random bytes may take up to 210050, and a single byte up to 51.
      EXPECT_LE(packed.size(), c.Data.size() + c.Data.size() / 20 + 50);
      EXPECT_EQ(Decompress(packed, c.Data.size()), c.Data);
    }
}

TEST(ContextModel, CompressesRedundantDataWell) {
  const std::string text = EnglishText(200000, 3);
  for (int level : {2, 3}) {
    EXPECT_LT(Compress(std::string(100000, 'A'), level).size(), 200u);
    // Random words from a small vocabulary: about a third of the size or less.
    EXPECT_LT(Compress(text, level).size(), text.size() / 3);
  }
}

TEST(ContextModel, EmptyInputHasNoChunk) {
  for (int level : {2, 3}) EXPECT_EQ(Compress("", level), "");
  // An empty stream has no header at all, so it is valid only as the code of zero bytes.
  EXPECT_EQ(Decompress("", 0), "");
}

TEST(ContextModel, ChunksCarryLengthAndParameterWord) {
  // Level 2 over one byte more than a chunk: two chunks, the second coding
  // that one byte; every chunk starts with the level's parameter word.
  std::string data = EnglishText(Level2Chunk + 1, 11);
  std::string packed = Compress(data, 2);
  std::vector<size_t> offsets = ChunkOffsets(packed);
  ASSERT_EQ(offsets.size(), 2u);
  for (size_t at : offsets) EXPECT_EQ(U32At(packed, at + 4), 0x00006134u);
  std::string second = packed.substr(offsets[1]);
  // The second chunk is cut out and decoded alone, which works only if it needs nothing from the
  // chunk before it.
  EXPECT_EQ(Decompress(second, 1), data.substr(Level2Chunk));

  // The same 819201 bytes fit into one chunk at level 3, and the parameter word differs from that
  // of level 2.
  std::string packed3 = Compress(data, 3);
  offsets = ChunkOffsets(packed3);
  ASSERT_EQ(offsets.size(), 1u);
  EXPECT_EQ(U32At(packed3, 4), 0x0000631Fu);
  EXPECT_EQ(Decompress(packed3, data.size()), data);
}

TEST(ContextModel, ChunkCodesAreIndependent) {
  // Each chunk starts from a fresh model, so equal chunks code to equal bytes.
  std::string chunk = EnglishText(Level2Chunk, 5);
  std::string packed = Compress(chunk + chunk, 2);
  std::vector<size_t> offsets = ChunkOffsets(packed);
  ASSERT_EQ(offsets.size(), 2u);
  // The comparison includes the length field and the parameter word, so the two halves of the
  // stream must match from their first byte to their last.
  EXPECT_EQ(packed.substr(0, offsets[1]), packed.substr(offsets[1]));
}

TEST(ContextModel, ModelOutOfMemoryRestartsInStep) {
  // A 1 MiB model runs out of units again and again over this text: free
  // blocks are glued, then the model restarts, and the decoder must do the
  // same at the same symbol.
  const std::string data = EnglishText(400000, 21);
  for (unsigned order : {2u, 5u, 16u}) {
    SCOPED_TRACE("order " + std::to_string(order));
    std::string coded;
    {
      TPpmdModel model(order, 1u << 20);
      TPpmdRangeEncoder rc(coded, SIZE_MAX);
      // The loop variable is unsigned, so a byte from 0x80 up cannot turn negative and be mixed up
      // with the -1 that marks the end.
      for (unsigned char c : data) model.EncodeSymbol(rc, c);
      // The end mark is coded like a symbol. The decoder returns a negative value for it, and that
      // is what ends the decoding loop below.
      model.EncodeSymbol(rc, -1);
      // The range coder still holds bytes back after the last symbol; without the flush the
      // decoder would run out of input before the end mark.
      rc.Flush();
    }
    std::string decoded;
    // The decoder's model needs the same order and the same memory size as the encoder's. With
    // another size it would run out of memory at a different symbol, and the two would no longer
    // agree on the coding.
    TPpmdModel model(order, 1u << 20);
    TPpmdRangeDecoder rc(reinterpret_cast<const uint8_t*>(coded.data()), coded.size());
    // The size limit stops a decoder that has lost step and never meets the end mark. At most one
    // byte more than the original is decoded, and the comparison below then fails.
    for (int c; (c = model.DecodeSymbol(rc)) >= 0 && decoded.size() <= data.size();)
      decoded += static_cast<char>(c);
    EXPECT_EQ(rc.Consumed(), coded.size());
    // The strings are compared inside EXPECT_TRUE so that a failure does not print 400000
    // characters.
    EXPECT_TRUE(decoded == data);
  }
}

TEST(ContextModel, LevelDispatchReachesTheCoder) {
  const std::string text = EnglishText(20000, 17);
  const std::vector<uint8_t> data(text.begin(), text.end());
  for (TCompressionLevel level : {clDefault, clMax}) {
    SCOPED_TRACE(level);
    std::vector<uint8_t> packed;
    int32_t packedSize = 0;
    ASSERT_TRUE(dbCompressBuffer(data.data(), static_cast<int32_t>(data.size()), packed, level, packedSize));
    ASSERT_EQ(packedSize, static_cast<int32_t>(packed.size()));
    std::vector<uint8_t> back;
    // The size is passed both ways: it goes in as the expected length and comes back as the length
    // that was decoded.
    int32_t size = static_cast<int32_t>(data.size());
    ASSERT_TRUE(dbDecompressBuffer(packed.data(), packedSize, back, level, size));
    EXPECT_EQ(size, static_cast<int32_t>(data.size()));
    EXPECT_TRUE(back == data);

    // Nothing to code gives no chunk, which the dispatch reports as False.
    EXPECT_FALSE(dbCompressBuffer(data.data(), 0, packed, level, packedSize));
    EXPECT_EQ(packedSize, 0);
    // A chunk of another variant is refused, not passed on as short data.
    packed[5] = static_cast<uint8_t>((packed[5] & 0x0F) | 0x50);
    std::vector<uint8_t> kept{9};
    size = static_cast<int32_t>(data.size());
    EXPECT_FALSE(dbDecompressBuffer(packed.data(), packedSize, kept, level, size));
    EXPECT_EQ(kept, std::vector<uint8_t>{9});
  }
}

TEST(ContextModel, OtherLevelsAreRefused) {
  // These are refused as a compression error before any output exists. Level 1 is refused too,
  // since this coder handles only levels 2 and 3.
  for (int level : {-1, 0, 1, 4}) EXPECT_THROW(Compress("abc", level), ECompressionError) << level;
}

TEST(ContextModel, DamagedStreamsRaise) {
  const std::string data = EnglishText(5000, 9);
  const std::string good = Compress(data, 2);
  // The cases below cut 20 bytes off and change the byte at offset 40, so the stream has to be
  // clearly longer than that.
  ASSERT_GT(good.size(), 100u);
  struct TDamage {
    const char* Name;
    std::string Stream;
    size_t Expected;
  };
  // Each change is made to a fresh copy of the good stream, so a case carries just the one damage
  // it is named after.
  auto with = [&](auto change) {
    std::string s = good;
    change(s);
    return s;
  };
  // The short chunk passes its size of 6 to the string, because its zero bytes would otherwise end
  // it early. The good stream also appears with an expected size one too small and one too large,
  // so a mismatch is an error in both directions even when no byte is damaged.
  const TDamage cases[] = {
      {"truncated by one byte", good.substr(0, good.size() - 1), data.size()},
      {"truncated to half", good.substr(0, good.size() / 2), data.size()},
      {"only a partial length", good.substr(0, 3), data.size()},
      {"length past the end", with([](std::string& s) { SetU32At(s, 0, U32At(s, 0) + 1); }), data.size()},
      {"length cut short", with([](std::string& s) { SetU32At(s, 0, U32At(s, 0) - 20); }), data.size()},
      {"chunk shorter than its parameter word", std::string("\x02\0\0\0\x34\x61", 6), 10},
      {"other variant", with([](std::string& s) { s[5] = static_cast<char>((s[5] & 0x0F) | 0x50); }), data.size()},
      {"high parameter bits set", with([](std::string& s) { s[6] = 1; }), data.size()},
      {"order 1", with([](std::string& s) { s[4] = static_cast<char>(s[4] & 0xF0); }), data.size()},
      {"memory above 50 MiB", with([](std::string& s) { SetU32At(s, 4, 0x00006334 + (50 << 4)); }), data.size()},
      {"coded byte flipped", with([](std::string& s) { s[40] = static_cast<char>(s[40] ^ 0x55); }), data.size()},
      {"expected size too small", good, data.size() - 1},
      {"expected size too large", good, data.size() + 1},
      {"trailing garbage", good + "xyz", data.size()},
  };
  for (const TDamage& c : cases) EXPECT_THROW(Decompress(c.Stream, c.Expected), EDecompressionError) << c.Name;
}

TEST(ContextModel, DamageAnywhereNeverOverrunsOrHangs) {
  // Every byte of a stream changed in turn (and random streams behind a valid
  // header): decoding either raises or gives exactly the expected size.
  const std::string data = EnglishText(3000, 13);
  for (int level : {2, 3}) {
    const std::string good = Compress(data, level);
    for (size_t i = 0; i < good.size(); i++) {
      std::string bad = good;
      // One bit is flipped per run, and its position moves with the offset: byte 10 has bit 2
      // flipped, an xor with 4.
      bad[i] = static_cast<char>(bad[i] ^ (1 << (i % 8)));
      try {
        // Only the size is compared, because a changed bit may still decode to the right number of
        // wrong bytes.
        EXPECT_EQ(Decompress(bad, data.size()).size(), data.size());
      } catch (const EDecompressionError&) {
        // refused: one of the two outcomes allowed
      } catch (const std::exception& e) {
        // Other exceptions, such as a failed allocation or a bad index, count as failures. The
        // handler for the engine's own error stands first so that it is chosen before these
        // general ones.
        ADD_FAILURE() << "byte " << i << ": " << e.what();
      } catch (...) {
        ADD_FAILURE() << "byte " << i << ": an exception that is not the engine's";
      }
    }
  }
  for (uint64_t seed = 1; seed <= 50; seed++) {
    std::string bad = RandomBytes(2000, seed);
    // The string has 2000 bytes, and 1996 is what remains behind the length field. With a valid
    // length and parameter word the header passes, so the random bytes reach the decoder itself.
    SetU32At(bad, 0, 1996);
    SetU32At(bad, 4, 0x00006134);
    try {
      // The 1992 random bytes behind the header are asked to give 100000, so the decoder is likely
      // to reach the end of its input and must notice that without reading on.
      EXPECT_EQ(Decompress(bad, 100000).size(), 100000u);
    } catch (const EDecompressionError&) {
      // refused: one of the two outcomes allowed
    } catch (const std::exception& e) {
      ADD_FAILURE() << "seed " << seed << ": " << e.what();
    } catch (...) {
      ADD_FAILURE() << "seed " << seed << ": an exception that is not the engine's";
    }
  }
}

} // namespace
