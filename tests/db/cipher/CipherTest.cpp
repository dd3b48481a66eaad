// AES against FIPS-197, the engine's default chaining mode against values
// computed with an independent AES, and the rules of the eight modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/cipher/CipherErrors.h"
#include "db/cipher/CipherUnits.h"
#include "db/cipher/TextFormats.h"
#include "platform/rtl/Units.h"
#include "db/cipher/CipherRijndael.h"
#include "db/cipher/Ripemd.h"

namespace {

using ByteVec = std::vector<uint8_t>;

// Takes the digits in pairs, so "e999" gives the bytes E9 and 99. The bound i + 1 < size leaves
// out a last digit without a partner, and an empty string gives an empty vector. std::stoi throws
// for a pair it cannot read as a number, which fails the test that passed it.
ByteVec FromHex(const std::string& hex) {
  ByteVec out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Writes the high half of each byte first and in lower case, so 0x0B becomes "0b". Reference
// values in the tests must be lower case too, since they are compared as strings.
std::string ToHex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) (s += digits[p[i] >> 4]) += digits[p[i] & 15];
  return s;
}
std::string ToHex(const ByteVec& b) { return ToHex(b.data(), b.size()); }

// Counting(32) is 00 01 .. 1f. Its first 16, 24 and 32 bytes are the three FIPS-197 example keys,
// so one vector serves each key length. Values would wrap to 0 after 255.
ByteVec Counting(size_t n) {
  ByteVec b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

// The plaintext the reference values were computed for: (i * 37 + 11) mod 256.
ByteVec Sample(size_t n) {
  ByteVec b(n);
  // The cast does the mod 256: i = 6 gives 233, i = 7 gives 270 and so 14. The reference
  // ciphertexts depend on this formula and have to be recomputed if it changes.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

// Checks the bare block cipher, with no chaining: EncryptBlock and DecryptBlock work in place on
// 16 bytes, so the second call starts from the ciphertext the first one left.
TEST(Aes, Fips197AppendixC) {
  const ByteVec plain = FromHex("00112233445566778899aabbccddeeff");
  const ByteVec zeroIv(16, 0);
  struct Case {
    int keyBytes;
    int rounds;
    std::string cipher;
  } cases[] = {{16, 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
               {24, 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},
               {32, 14, "8ea2b7ca516745bfeafc49904b496089"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyBytes);
    TCipherRijndael aes;
    // The key vector is a temporary that is gone after this statement, so Init has to take up the
    // key before it returns.
    aes.Init(Counting(32).data(), c.keyBytes, zeroIv.data());
    EXPECT_EQ(aes.Rounds(), c.rounds);
    ByteVec block = plain;
    aes.EncryptBlock(block.data());
    EXPECT_EQ(ToHex(block), c.cipher);
    aes.DecryptBlock(block.data());
    EXPECT_EQ(block, plain);
  }
}

// Compares a key of odd length with the same key padded by hand. With no vector given, the initial
// vector is itself computed from the key, so equal vectors show that both ciphers work with the
// same key.
TEST(Aes, KeyLengthsBetweenStandardSizesArePaddedWithZeros) {
  const ByteVec key = Counting(40);
  struct Case {
    int size;
    int paddedTo;
    int rounds;
  } cases[] = {{0, 16, 10}, {5, 16, 10}, {17, 24, 12}, {20, 24, 12}, {25, 32, 14}, {40, 32, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ByteVec padded(static_cast<size_t>(c.paddedTo), 0);
    // The minimum covers both directions: 5 bytes are copied and 11 zeros stay behind them, while
    // of 40 bytes only the first 32 are used.
    std::memcpy(padded.data(), key.data(), static_cast<size_t>(std::min(c.size, c.paddedTo)));
    TCipherRijndael a, b;
    a.Init(key.data(), c.size, nullptr);
    b.Init(padded.data(), c.paddedTo, nullptr);
    EXPECT_EQ(a.Rounds(), c.rounds);
    EXPECT_EQ(ToHex(a.Vector(), 16), ToHex(b.Vector(), 16));
  }
}

TEST(XorChainMode, MatchesIndependentReference) {
  // Mode 0 with the cipher's own initial vector AES(K, FF x 16); values from
  // an independent AES implementation.
  struct Case {
    int keyBytes;
    std::string iv, cipher;
  } cases[] = {
      {32, "e999e41d4ca770da5387117b5d8f57ee",
       "ae7c97ddda0a099aaf85ce9f188b851b55da7702f038ba85a148ff53074536bc1b0449150b"},
      {16, "3c441f32ce07822364d7a2990e50bb13",
       "07d646560fae994a928dfe6a4c1ddfeb4963fc618ab2c5a8191d5fe120925d575c0800ce6b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyBytes);
    TCipherRijndael aes;
    aes.Init(Counting(32).data(), c.keyBytes, nullptr);
    EXPECT_EQ(ToHex(aes.Vector(), 16), c.iv);
    // 37 bytes are two whole blocks and a rest of 5, so the reference covers the partial block at
    // the end as well.
    ByteVec data = Sample(37);
    aes.EncryptBuffer(data.data(), data.data(), 37);
    EXPECT_EQ(ToHex(data), c.cipher);
    // Encrypting moved the chain on; decryption must start from the initial vector again or the
    // first block would already come out wrong.
    aes.ResetChain();
    aes.DecryptBuffer(data.data(), data.data(), 37);
    EXPECT_EQ(data, Sample(37));
  }
  TCipherRijndael aes192;
  // A key of 20 bytes is padded with four zeros to 24, which brings the 192-bit key schedule under
  // the reference check.
  aes192.Init(Counting(20).data(), 20, nullptr);
  ByteVec block = Sample(16);
  aes192.EncryptBuffer(block.data(), block.data(), 16);
  EXPECT_EQ(ToHex(block), "d7407cfd1900b6ec6deb86e185f16e98");
}

// The first CBC block equals that of mode 0 with the same key (ae7c97dd...), because both encrypt
// plaintext xor initial vector. They part at the second block, where mode 0 mixes in the initial
// vector once more.
TEST(CipherModes, CbcAndCfb8MatchIndependentReference) {
  TCipherRijndael aes;
  aes.Init(Counting(32).data(), 32, nullptr);
  aes.SetCipherMode(modeCBC);
  ByteVec data = Sample(32);
  aes.EncryptBuffer(data.data(), data.data(), 32);
  EXPECT_EQ(ToHex(data), "ae7c97ddda0a099aaf85ce9f188b851bbb47a915fae90b0523a9ae0503d2f247");
  aes.ResetChain();
  aes.SetCipherMode(modeCFB8);
  data = Sample(37);
  aes.EncryptBuffer(data.data(), data.data(), 37);
  EXPECT_EQ(ToHex(data), "63d709769b3ef0484b5f64c198e9e11d3bebf0f553818009d3c158becc90069777041bb1bc");
}

// GoogleTest builds a new fixture for each test, so every one starts with a freshly keyed cipher,
// in the default mode and with its chain at the initial vector.
class KeyedCipher : public ::testing::Test {
protected:
  TCipherRijndael cipher{"secret key text"};

  // AES of one block under the cipher's key, without touching its chain.
  ByteVec E(ByteVec block) {
    // The block was passed by value, so the caller's copy keeps its contents although EncryptBlock
    // overwrites its argument.
    cipher.EncryptBlock(block.data());
    return block;
  }
  ByteVec IV() { return ByteVec(cipher.Vector(), cipher.Vector() + 16); }
};

// Repeats the key derivation by hand: the 15 characters are hashed, and the 32-byte digest is used
// as the key, hence 14 rounds.
TEST_F(KeyedCipher, KeyIsRipemd256OfTheTextAndTheDigestIsNotLeftBehind) {
  THashRipeMD256 h;
  h.Restart();
  h.Update("secret key text", 15);
  h.Finish();
  TCipherRijndael direct;
  direct.Init(h.Digest(), 32, nullptr);
  EXPECT_EQ(cipher.Rounds(), 14);
  EXPECT_EQ(ToHex(cipher.Vector(), 16), ToHex(direct.Vector(), 16));
  // The digest is the key itself, so the hash object must no longer hold it once the cipher is
  // keyed.
  EXPECT_NE(ToHex(cipher.HashObject()->Digest(), 32), ToHex(h.Digest(), 32));
  EXPECT_EQ(cipher.Flags() & (cfKeyFromText | cfInitialized), cfKeyFromText | cfInitialized);
  EXPECT_EQ(ToHex(cipher.Feedback(), 16), ToHex(cipher.Vector(), 16));
}

TEST_F(KeyedCipher, InitialVectorIsAesOfSixteenFFBytes) {
  EXPECT_EQ(IV(), E(ByteVec(16, 0xFF)));
}

// Fewer than 16 bytes are not padded: the data keeps its length and is xored with the first bytes
// of E(IV). Decryption is the same xor, which is why it needs the chain at the same starting
// point.
TEST_F(KeyedCipher, ShortBufferIsXoredWithTheEncryptedVector) {
  const ByteVec plain = {'h', 'e', 'l', 'l', 'o'};
  ByteVec data = plain;
  cipher.EncryptBuffer(data.data(), data.data(), 5);
  ByteVec w = E(IV());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(data[i], plain[i] ^ w[i]);
  cipher.ResetChain();
  cipher.DecryptBuffer(data.data(), data.data(), 5);
  EXPECT_EQ(data, plain);
}

TEST_F(KeyedCipher, SecondBlockIsWhitenedWithVectorXorFirstCiphertext) {
  const ByteVec plain = Sample(32);
  ByteVec data = plain;
  cipher.EncryptBuffer(data.data(), data.data(), 32);
  ByteVec iv = IV(), first(16), second(16);
  for (int i = 0; i < 16; ++i) first[i] = plain[i] ^ iv[i];
  EXPECT_EQ(ByteVec(data.begin(), data.begin() + 16), E(first));
  // data[i] is already ciphertext here, the first block's. Plain CBC would xor with that alone;
  // this mode adds the initial vector too.
  for (int i = 0; i < 16; ++i) second[i] = plain[16 + i] ^ iv[i] ^ data[i];
  EXPECT_EQ(ByteVec(data.begin() + 16, data.end()), E(second));
}

TEST_F(KeyedCipher, ChainRunsOnAcrossCallsUntilReset) {
  ByteVec once = Sample(20), split = Sample(20);
  cipher.EncryptBuffer(once.data(), once.data(), 20);
  cipher.ResetChain();
  cipher.EncryptBuffer(split.data(), split.data(), 16);
  // The first call ended on a block boundary, so these 4 bytes meet the same chain state as bytes
  // 16 to 19 of the single call.
  cipher.EncryptBuffer(split.data() + 16, split.data() + 16, 4);
  EXPECT_EQ(once, split);
  // Without a reset the same data enciphers differently; after one it repeats.
  ByteVec again = Sample(20);
  cipher.EncryptBuffer(again.data(), again.data(), 20);
  EXPECT_NE(again, once);
  cipher.ResetChain();
  again = Sample(20);
  cipher.EncryptBuffer(again.data(), again.data(), 20);
  EXPECT_EQ(again, once);
}

TEST_F(KeyedCipher, EmptyBufferChangesNothing) {
  const std::string before = ToHex(cipher.Feedback(), 16);
  ByteVec data = {1, 2, 3};
  cipher.EncryptBuffer(data.data(), data.data(), 0);
  cipher.DecryptBuffer(data.data(), data.data(), 0);
  EXPECT_EQ(data, (ByteVec{1, 2, 3}));
  EXPECT_EQ(ToHex(cipher.Feedback(), 16), before);
}

TEST_F(KeyedCipher, EveryModeRoundTripsInPlaceAndToAnotherBuffer) {
  // The loop relies on consecutive mode numbers and on no MAC mode lying in this range, since
  // those leave the destination unwritten and could not round trip. The sizes lie on and around
  // the block edges.
  for (uint8_t mode = modeXorChain; mode <= modeECB; ++mode)
    for (int size : {1, 5, 15, 16, 17, 31, 32, 33, 100, 4096}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " size " << size);
      cipher.SetCipherMode(mode);
      cipher.ResetChain();
      const ByteVec plain = Sample(static_cast<size_t>(size));
      ByteVec coded(plain.size()), inPlace = plain;
      cipher.EncryptBuffer(plain.data(), coded.data(), size);
      // At size 1 a single byte must differ, which about one key in 256 would not satisfy in a
      // given mode. The fixed key text makes the result repeatable; another text could fail here
      // without any error in the cipher.
      EXPECT_NE(coded, plain);
      cipher.ResetChain();
      cipher.EncryptBuffer(inPlace.data(), inPlace.data(), size);
      EXPECT_EQ(inPlace, coded);
      cipher.ResetChain();
      ByteVec back(plain.size());
      cipher.DecryptBuffer(coded.data(), back.data(), size);
      EXPECT_EQ(back, plain);
      cipher.ResetChain();
      cipher.DecryptBuffer(inPlace.data(), inPlace.data(), size);
      EXPECT_EQ(inPlace, plain);
    }
}

TEST_F(KeyedCipher, MacModesLeaveDataAloneAndAgreeBothWays) {
  for (uint8_t mode : {modeXorChainMac, modeCBCMac, modeCFB8Mac}) {
    for (int size : {1, 16, 21, 48}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " size " << size);
      cipher.SetCipherMode(mode);
      cipher.ResetChain();
      const ByteVec plain = Sample(static_cast<size_t>(size));
      // The 0xEE filling shows any write to the destination, which a zero filling could hide.
      ByteVec data = plain, dest(plain.size(), 0xEE);
      cipher.EncryptBuffer(data.data(), dest.data(), size);
      EXPECT_EQ(data, plain);
      EXPECT_EQ(dest, ByteVec(plain.size(), 0xEE));
      cipher.ResetChain(); // moves the MAC to the work block
      const std::string mac = ToHex(cipher.WorkBlock(), 16);
      // The MAC is taken over the unchanged data in both directions, so decrypting must arrive at
      // the value that encrypting gave.
      cipher.DecryptBuffer(data.data(), data.data(), size);
      EXPECT_EQ(data, plain);
      cipher.ResetChain();
      EXPECT_EQ(ToHex(cipher.WorkBlock(), 16), mac);
      // A change in the last byte changes the MAC, also when that byte lies
      // in a final partial block.
      data[static_cast<size_t>(size) - 1] ^= 1;
      cipher.EncryptBuffer(data.data(), data.data(), size);
      cipher.ResetChain();
      EXPECT_NE(ToHex(cipher.WorkBlock(), 16), mac);
    }
  }
}

TEST(Cipher, UnkeyedCipherRefusesWork) {
  TCipherRijndael cipher("");
  EXPECT_FALSE(cipher.Initialized());
  ByteVec data(8);
  // A try block instead of EXPECT_THROW, because the code and the text of the exception are
  // checked as well.
  try {
    cipher.EncryptBuffer(data.data(), data.data(), 8);
    FAIL() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.Message(), "TCipherRijndael is not initialized call Init() or InitKey() before.");
  }
  EXPECT_THROW(cipher.DecryptBuffer(data.data(), data.data(), 8), ECipherException);
  EXPECT_THROW(cipher.ProcessBuffer(data.data(), 8, actEncode), ECipherException);
  EXPECT_THROW(cipher.SetCipherMode(8), ECipherException);
}

// After Wipe the vector and the feedback hold 16 bytes of FF and the work block holds zeros, and
// the cipher refuses work as if it had never been keyed.
TEST(Cipher, WipeReturnsToUninitialisedState) {
  TCipherRijndael cipher("key");
  cipher.Wipe();
  EXPECT_EQ(cipher.Flags() & (cfKeyFromText | cfInitialized), 0u);
  EXPECT_EQ(ToHex(cipher.Vector(), 16), std::string(32, 'f'));
  EXPECT_EQ(ToHex(cipher.Feedback(), 16), std::string(32, 'f'));
  EXPECT_EQ(ToHex(cipher.WorkBlock(), 16), std::string(32, '0'));
  ByteVec data(4);
  EXPECT_THROW(cipher.EncryptBuffer(data.data(), data.data(), 4), ECipherException);
}

TEST(Cipher, ExplicitVectorAndWrongKey) {
  const ByteVec iv = Counting(16);
  TCipherRijndael a, b;
  a.Init(Counting(32).data(), 32, iv.data());
  EXPECT_EQ(ToHex(a.Vector(), 16), ToHex(iv));
  TCipherRijndael right("password"), wrong("Password");
  ByteVec data = Sample(40);
  right.EncryptBuffer(data.data(), data.data(), 40);
  // The keys differ only in the case of one letter. A wrong key raises no error, it just yields
  // other bytes, so a caller has to recognise bad output by other means.
  wrong.DecryptBuffer(data.data(), data.data(), 40);
  EXPECT_NE(data, Sample(40));
}

TEST(CipherRegistry, RegistersByNameFromClass) {
  // The registry is shared by the whole process, so it is emptied before the entries are counted
  // and again at the end, to leave nothing for other tests.
  ClearCipherRegistry();
  EXPECT_FALSE(RegisterCipherClass(nullptr, "x", "y"));
  // A blank name falls back to one taken from the class, and the empty description leaves nothing
  // after the equals sign.
  EXPECT_TRUE(RegisterCipherClass(TCipherRijndael::Class(), "  ", ""));
  ASSERT_EQ(CipherRegistry().size(), 1u);
  EXPECT_EQ(CipherRegistry()[0].Text, "Rijndael=");
  // Registering the class again replaces its entry's text.
  RegisterCipherClass(TCipherRijndael::Class(), "AES", "Advanced Encryption Standard");
  ASSERT_EQ(CipherRegistry().size(), 1u);
  EXPECT_EQ(CipherRegistry()[0].Text, "AES=Advanced Encryption Standard");
  auto made = CipherRegistry()[0].Class->Create("k", nullptr);
  EXPECT_TRUE(made->Initialized());
  ClearCipherRegistry();
}

} // namespace

namespace {

// The unit registry is local, but initializing its units fills the shared cipher registry, and
// finalizing them must empty that again.
TEST(CipherUnit, StartsWithRijndaelAndTheSixFormats) {
  TUnitRegistry units;
  db::RegisterCipherUnits(units);
  units.InitializeAll();
  // ASSERT rather than EXPECT, since the next line reads entry 0 and must not run on an empty
  // registry.
  ASSERT_EQ(CipherRegistry().size(), 1u);
  EXPECT_EQ(CipherRegistry()[0].Text, "Rijndael=");
  for (int id : {1, 16, 1016, 4196, 0x5555, 0x5858}) EXPECT_NE(FindStringFormat(id), nullptr) << id;
  units.FinalizeAll();
  EXPECT_TRUE(CipherRegistry().empty());
}

} // namespace
