#include <gtest/gtest.h>

#include "crashreport/ZorCrypt.h"

namespace {

std::string FromHex(const char* hex) {
  std::string r;
  for (; hex[0] && hex[1]; hex += 2) r.push_back(static_cast<char>(std::stoi(std::string(hex, 2), nullptr, 16)));
  return r;
}

std::string ToHex(const std::string& s) {
  static const char d[] = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

// Published Blowfish known answers (key, plain text, cipher text).
struct KnownAnswer {
  const char* Key;
  const char* Plain;
  const char* Cipher;
} const KnownAnswers[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
};

TEST(ZorCrypt, PublishedVectorsBothWays) {
  for (const KnownAnswer& k : KnownAnswers) {
    const TBlowfish cipher(FromHex(k.Key));
    const std::string plain = FromHex(k.Plain), want = FromHex(k.Cipher);
    auto word = [](const std::string& s, int at) {
      return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
             (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
    };
    uint32_t l = word(plain, 0), r = word(plain, 4);
    cipher.EncryptBlock(l, r);
    EXPECT_EQ(l, word(want, 0)) << k.Key;
    EXPECT_EQ(r, word(want, 4)) << k.Key;
    cipher.DecryptBlock(l, r);
    EXPECT_EQ(l, word(plain, 0));
    EXPECT_EQ(r, word(plain, 4));
  }
}

TEST(ZorCrypt, CodebookDecryptionAndFillRemoval) {
  struct Case {
    const char* Key;
    const char* Data;
    const char* Want;
  } cases[] = {
      {"0000000000000000", "4EF997456198DD78", "0000000000000000"},   // last byte 0: kept
      {"FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A", "FFFFFFFFFFFFFFFF"},   // last byte 255: kept
      {"3000000000000000", "7D856F9A613063F2", "10000000000000"},     // last byte 1: removed
      {"0000000000000000", "4EF997456198DD78AABBCC", "0000000000000000AABBCC"}, // tail untouched
      {"0000000000000000", "4EF99745619DD7", "4EF99745619DD7"},       // 7 bytes: unchanged
  };
  for (const Case& c : cases) {
    std::string data = FromHex(c.Data);
    BlowfishDecrypt(data, FromHex(c.Key), 0);
    EXPECT_EQ(ToHex(data), c.Want) << c.Data;
  }
  // Fills of 2 to 8 equal bytes go, a fill that does not repeat stays.
  const TBlowfish cipher("key");
  auto encipher = [&cipher](std::string plain) {
    for (std::size_t at = 0; at + 8 <= plain.size(); at += 8) {
      uint32_t l = 0, r = 0;
      for (int i = 0; i < 4; ++i) {
        l = (l << 8) | uint8_t(plain[at + i]);
        r = (r << 8) | uint8_t(plain[at + 4 + i]);
      }
      cipher.EncryptBlock(l, r);
      for (int i = 0; i < 4; ++i) {
        plain[at + i] = char(l >> (24 - 8 * i));
        plain[at + 4 + i] = char(r >> (24 - 8 * i));
      }
    }
    return plain;
  };
  struct FillCase {
    std::string Plain, Want;
  } fills[] = {
      {std::string("abcde\3\3\3", 8), "abcde"},
      {std::string("abcdefgh\x8\x8\x8\x8\x8\x8\x8\x8", 16), "abcdefgh"},
      {std::string("abcde\2\3\3", 8), std::string("abcde\2\3\3", 8)},
      {std::string("abcdefg\x9", 8), std::string("abcdefg\x9", 8)},
  };
  for (const FillCase& f : fills) {
    std::string data = encipher(f.Plain);
    BlowfishDecrypt(data, "key", 0);
    EXPECT_EQ(data, f.Want);
  }
}

TEST(ZorCrypt, CounterMode) {
  // The counter block is the initial value's bytes in memory order, counted up
  // big-endian before each block: all ones wraps to the zero block, whose
  // cipher text under the zero key is published.
  std::string data(16, '\0');
  BlowfishDecrypt(data, FromHex("0000000000000000"), ~uint64_t(0));
  EXPECT_EQ(ToHex(data.substr(0, 8)), "4EF997456198DD78");
  const TBlowfish zero(FromHex("0000000000000000"));
  uint32_t l = 0, r = 1; // second block: counter 00..01
  zero.EncryptBlock(l, r);
  EXPECT_EQ(uint8_t(data[8]), l >> 24);
  EXPECT_EQ(uint8_t(data[15]), r & 255);

  // The carry runs from byte 7 toward byte 0: FF in byte 7 becomes 00 and
  // byte 6 counts up.
  std::string carried(8, '\0');
  BlowfishDecrypt(carried, "pw", uint64_t(0xFF) << 56);
  const TBlowfish pw("pw");
  l = 0;
  r = 0x00000100;
  pw.EncryptBlock(l, r);
  EXPECT_EQ(uint8_t(carried[0]), l >> 24);
  EXPECT_EQ(uint8_t(carried[7]), r & 255);

  // Enciphering twice gives the text back; 12 bytes keep their last 4.
  std::string text = "twelve bytes";
  std::string twice = text;
  BlowfishDecrypt(twice, "secret", 42);
  EXPECT_NE(twice.substr(0, 8), text.substr(0, 8));
  EXPECT_EQ(twice.substr(8), "ytes");
  BlowfishDecrypt(twice, "secret", 42);
  EXPECT_EQ(twice, text);
}

TEST(ZorCrypt, OldSchemeSwapsAndReversesHalves) {
  // Left half = bytes 4..7, right half = bytes 0..3, each least significant
  // byte first.
  std::string data(8, '\0');
  OldSchemeEncrypt(data, FromHex("0000000000000000"));
  EXPECT_EQ(ToHex(data), "78DD98614597F94E");
  OldSchemeDecrypt(data, FromHex("0000000000000000"));
  EXPECT_EQ(data, std::string(8, '\0'));
  std::string seven = "1234567", twelve = "abcdefghijkl";
  OldSchemeEncrypt(seven, "k");
  EXPECT_EQ(seven, "1234567");
  OldSchemeEncrypt(twelve, "k");
  EXPECT_EQ(twelve.substr(8), "ijkl");
  OldSchemeDecrypt(twelve, "k");
  EXPECT_EQ(twelve, "abcdefghijkl");
}

TEST(ZorCrypt, Base64) {
  struct Case {
    std::string In, Want;
  } cases[] = {
      {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.In), c.Want);
  const std::string longText = Base64Encode(std::string(60, 'x')); // no line breaks
  EXPECT_EQ(longText.size(), 80u);
  EXPECT_EQ(longText.find('\n'), std::string::npos);
}

} // namespace
