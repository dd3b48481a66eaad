// Digests and checksums against published values, and the incremental rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/cipher/Crc.h"
#include "db/cipher/Hash.h"
#include "db/cipher/Md4.h"
#include "db/cipher/Ripemd.h"
#include "db/cipher/TextFormats.h"

namespace {

std::string Hex(const uint8_t* p, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    // The high nibble goes first, so the byte 0xC1 becomes "c1". The digits are lowercase to match
    // the expected strings, which are compared character by character.
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Restart comes first so that one object can hash many texts in a row without carrying state over.
// The digest is read only after Finish, which adds the padding or final step, and its length comes
// from the object, so the same helper serves the 4-byte checksums and the 32-byte digest.
std::string DigestHex(THash& hash, const std::string& text) {
  hash.Restart();
  hash.Update(text.data(), static_cast<int32_t>(text.size()));
  hash.Finish();
  return Hex(hash.Digest(), hash.DigestSize());
}

struct DigestCase {
  std::string text;
  std::string md4;
  std::string ripemd256;
};

TEST(Digests, PublishedValues) {
  const std::string million(1000000, 'a');
  const std::vector<DigestCase> cases = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "d9130a8164549fe818874806e1c7014b",
       "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9",
       "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536", "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
      {million, "bbce80cc6bb65e5c6745e30d4eeca9a4",
       "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
  };
  // One object of each hash serves all the cases in turn, so a Restart that left old state behind
  // would fail from the second case on.
  THashMD4 md4;
  THashRipeMD256 ripemd;
  for (const auto& c : cases) {
    // The trace is cut to 20 characters, or a failure on the last case would print a million
    // letters.
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(DigestHex(md4, c.text), c.md4);
    EXPECT_EQ(DigestHex(ripemd, c.text), c.ripemd256);
  }
}

// Feeding in pieces of every size around the 64-byte block gives the same
// digest as feeding at once (buffer refill and the 56-byte padding edge).
TEST(Digests, PiecewiseUpdatesMatchOneCall) {
  std::string data;
  // The factor 7 is odd, so the values repeat only after 256 bytes. A 64-byte block that was
  // swapped or hashed twice would therefore change the digest.
  for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 7 + 3);
  // Padding needs one marker byte and eight length bytes: 55 + 1 + 8 = 64 just fits one block,
  // while 56 spills into a second. 119 and 120 repeat that edge after one full block.
  for (int total : {55, 56, 57, 63, 64, 65, 119, 120, 128, 300}) {
    std::string part = data.substr(0, static_cast<size_t>(total));
    THashRipeMD256 whole;
    std::string expected = DigestHex(whole, part);
    for (int piece : {1, 3, 17, 63, 64, 100}) {
      THashRipeMD256 h;
      h.Restart();
      // The last piece is clipped to what remains: 55 bytes in pieces of 17 go in as 17, 17, 17
      // and 4.
      for (int pos = 0; pos < total; pos += piece)
        h.Update(part.data() + pos, std::min(piece, total - pos));
      h.Finish();
      EXPECT_EQ(Hex(h.Digest(), 32), expected) << total << " in pieces of " << piece;
    }
  }
}

TEST(Digests, ReferenceDataIsTheDigestOfAbc) {
  THashMD4 md4;
  THashRipeMD256 ripemd;
  THashCRC32 crc;
  THashXOR32 x;
  for (THash* h : std::vector<THash*>{&md4, &ripemd, &crc, &x}) {
    SCOPED_TRACE(h->ClassName());
    EXPECT_EQ(DigestHex(*h, "abc"), Hex(h->ReferenceData(), h->DigestSize()));
  }
}

TEST(Crc, KnownAnswers) {
  const std::string check = "123456789";
  // Crc32Update does no inversion of its own. The caller starts with all ones and inverts the
  // result to get the usual CRC-32.
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, check.data(), 9), 0xCBF43926u);
  EXPECT_EQ(Crc16Update(0, check.data(), 9), 0xBB3Du);
  // The high half of a CRC-16 argument passes through untouched.
  EXPECT_EQ(Crc16Update(0xABCD0000u, check.data(), 9), 0xABCDBB3Du);
}

TEST(Crc, AbsentOrEmptyDataReturnsTheStartValue) {
  const char byte = 'x';
  // Zero, a mixed value and all ones are tried, so a function that returned one fixed value for
  // missing data could not pass.
  for (uint32_t start : {0u, 0x12345678u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Crc32Update(start, nullptr, 10), start);
    EXPECT_EQ(Crc32Update(start, &byte, 0), start);
    EXPECT_EQ(Crc32Update(start, &byte, -5), start);
    EXPECT_EQ(Crc16Update(start, nullptr, 10), start);
    EXPECT_EQ(Crc16Update(start, &byte, -1), start);
  }
}

TEST(Crc, Crc32HashObject) {
  THashCRC32 crc;
  crc.Restart();
  crc.Update("123456789", 9);
  crc.Finish();
  EXPECT_EQ(Hex(crc.Digest(), 4), "2639f4cb"); // 0xCBF43926, little-endian bytes
  // With no data between Restart and Finish the all-ones start value is only inverted, which gives
  // zero.
  crc.Restart();
  crc.Finish();
  EXPECT_EQ(Hex(crc.Digest(), 4), "00000000");
}

TEST(Crc, CheckTextOfAbcIsMime64OfTheLittleEndianCrc) {
  // The CRC-32 of "abc" is 0x352441C2, stored as C2 41 24 35. Format -1 turns these four bytes
  // into the text here, and format 16 below writes the same bytes as hexadecimal.
  EXPECT_EQ(THash::HashBuffer<THashCRC32>("abc", 3, nullptr, -1), "wkEkNQ==");
  EXPECT_EQ(THash::HashString<THashCRC32>("abc"), "wkEkNQ==");
  EXPECT_EQ(THash::HashString<THashCRC32>("abc", nullptr, 16), "C2412435");
  // Format 1 returns the digest bytes unchanged, so the size is 32 and not the 64 of a hexadecimal
  // text.
  EXPECT_EQ(THash::HashString<THashRipeMD256>("abc", nullptr, 1).size(), 32u);
}

TEST(Xor32, RotateXorOverLittleEndianWords) {
  THashXOR32 x;
  const uint8_t four[] = {1, 2, 3, 4};
  x.Restart();
  x.Update(four, 4);
  x.Finish();
  // The words are 0x0201 and 0x0403. The first rotated left by 5 is 0x4020, and xor 0x0403 gives
  // 0x4423, whose low byte comes first in the digest.
  EXPECT_EQ(Hex(x.Digest(), 4), "23440000"); // 0x00004423
  // Odd length: the first word overlaps the second by one byte.
  const uint8_t three[] = {1, 2, 3};
  x.Restart();
  x.Update(three, 3);
  EXPECT_EQ(Hex(x.Digest(), 4), "22430000"); // rol(0x0201, 5) ^ 0x0302
  // One lone byte pairs with zero and never reads past the data.
  x.Restart();
  x.Update(three, 1);
  EXPECT_EQ(Hex(x.Digest(), 4), "01000000");
  // There is no Restart here on purpose: a null pointer and a zero length must both leave the
  // running value as it was.
  x.Update(nullptr, 4);
  x.Update(three, 0);
  EXPECT_EQ(Hex(x.Digest(), 4), "01000000");
}

} // namespace
