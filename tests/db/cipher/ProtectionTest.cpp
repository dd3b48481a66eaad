// The protection chain: linking rules, the buffer, string, stream and file
// drivers over a cipher, hashes as chain links and the keyed MAC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/cipher/CipherErrors.h"
#include "db/cipher/CipherRijndael.h"
#include "db/cipher/Hash.h"
#include "db/cipher/Ripemd.h"
#include "db/cipher/TextFormats.h"
#include "platform/rtl/Streams.h"
#include "tests/TestSupport.h"

namespace {

std::string ProtectionSample(size_t n) {
  std::string s(n, '\0');
  // The pattern repeats every 256 bytes, so the 4096-byte chunks of a long sample hold equal plain
  // text. A driver that restarted the cipher at each chunk would give equal cipher chunks and fail
  // against the one-call result.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}

// The bytes a fresh cipher with this key gives for data in one call.
std::string Enciphered(const std::string& key, std::string data) {
  // A new cipher is built for each call, so no chaining state from earlier work can reach the
  // expected value. The data is a by-value copy and is enciphered in place.
  TCipherRijndael cipher(key);
  cipher.EncryptBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
  return data;
}

TEST(ProtectionChain, RefusesCircularLinks) {
  auto a = std::make_shared<TProtection>();
  auto b = std::make_shared<TProtection>(a);
  // The links now run from c to b to a. Linking a to itself would be the shortest loop, and
  // linking a to c would close the longer one, so the check has to follow the whole chain and not
  // just compare two neighbours.
  auto c = std::make_shared<TProtection>(b);
  try {
    a->SetProtection(a);
    FAIL() << "no exception";
  } catch (const EProtection& e) {
    EXPECT_EQ(e.Message(), "Circular Protection detected, Protection Object is invalid.");
  }
  EXPECT_THROW(a->SetProtection(c), EProtection);
  EXPECT_EQ(a->Protection(), nullptr); // unchanged by the refused link
  // A refused link must not leave the object unusable, so an unrelated protection is still
  // accepted afterwards.
  a->SetProtection(std::make_shared<TProtection>());
  EXPECT_NE(a->Protection(), nullptr);
  // Passing null removes the link, which also takes c out of the chain to b and a.
  c->SetProtection(nullptr);
  EXPECT_EQ(c->Protection(), nullptr);
}

// Records the calls it gets and can fail in ProcessData.
class Recorder : public TProtection {
public:
  std::vector<std::string> calls;
  bool fail = false;
  // Actions are recorded by their number. The expected lists below show encode as 0, decode as 1
  // and calculate as 3, so renumbering the enumeration breaks these strings.
  void BeginAction(TPAction a) override { calls.push_back("begin " + std::to_string(a)); }
  void EndAction(TPAction a) override { calls.push_back("end " + std::to_string(a)); }
  void ProcessData(void*, int32_t size, TPAction) override {
    // The call is recorded before the exception is thrown, so a failing chunk still shows up in
    // the list.
    calls.push_back("data " + std::to_string(size));
    if (fail) throw EProtection("broken");
  }
};

TEST(ProtectionChain, DriversRunBeginChunksEnd) {
  Recorder r;
  TMemoryStream stream;
  stream.WriteBytes(ProtectionSample(9000));
  // With no count the driver covers the whole stream: 9000 bytes are two chunks of 4096 and a rest
  // of 808. Begin and end are called once around all the chunks, not once for each.
  r.ProcessStream(&stream, nullptr, actEncode);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"begin 0", "data 4096", "data 4096", "data 808", "end 0"}));
  r.calls.clear();
  stream.SetPosition(100);
  r.ProcessStream(&stream, nullptr, actCalculate, 50); // a count reads from where the stream stands
  EXPECT_EQ(r.calls, (std::vector<std::string>{"begin 3", "data 50", "end 3"}));
  r.calls.clear();
  r.fail = true;
  char buffer[4] = {};
  // EndAction has to run even when ProcessData throws, and the exception must still reach the
  // caller. Without that, a failed action would leave the chain in the middle of its work.
  EXPECT_THROW(r.ProcessBuffer(buffer, 4, actDecode), EProtection);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"begin 1", "data 4", "end 1"}));
}

TEST(ProtectionChain, CipherOverBufferStringAndStream) {
  const std::string plain = ProtectionSample(10000);
  TCipherRijndael cipher("pass");

  std::string buffer = plain;
  // The return value is the number of bytes processed. 10000 bytes take three chunks, 4096 + 4096
  // + 1808, so the chaining state has to survive two chunk borders.
  EXPECT_EQ(cipher.ProcessBuffer(buffer.data(), 10000, actEncode), 10000);
  EXPECT_EQ(buffer, Enciphered("pass", plain)); // 4096-byte chunks chain like one call
  // The same object decodes right after encoding with no reset by the caller, so each action must
  // begin again from the key's start state.
  cipher.ProcessBuffer(buffer.data(), 10000, actDecode);
  EXPECT_EQ(buffer, plain);

  // Encoding enciphers first and then writes the bytes in the text format; decoding reads the
  // format first and then deciphers. The format number therefore has to be the same on both sides.
  std::string text = cipher.ProcessString("hello world", actEncode, -1);
  EXPECT_EQ(text, BytesToFormat(Enciphered("pass", "hello world"), -1));
  EXPECT_EQ(cipher.ProcessString(text, actDecode, -1), "hello world");
  EXPECT_EQ(cipher.ProcessString("", actEncode, -1), "");

  TMemoryStream source, dest;
  source.WriteBytes(plain);
  cipher.ProcessStream(&source, &dest, actEncode);
  // Writing leaves the destination at its end, so it must be rewound before its bytes can be read
  // back.
  dest.SetPosition(0);
  EXPECT_EQ(dest.ReadBytes(10000), Enciphered("pass", plain));
  // With a null destination the result is written back over the source. The read above left the
  // stream at its end, yet the whole of it is processed because no count is given.
  cipher.ProcessStream(&dest, nullptr, actDecode); // in place
  dest.SetPosition(0);
  EXPECT_EQ(dest.ReadBytes(10000), plain);
}

TEST(ProtectionChain, DisabledActionLeavesDataAlone) {
  TCipherRijndael cipher("pass");
  // Only the encode bit is taken out of the default set. The call still succeeds, but the cipher
  // passes the bytes on unchanged instead of raising an error.
  cipher.SetActions(DefaultActions & ~ActionBit(actEncode));
  std::string data = ProtectionSample(40);
  cipher.ProcessBuffer(data.data(), 40, actEncode);
  EXPECT_EQ(data, ProtectionSample(40));
}

TEST(ProtectionChain, WipeActionDestroysData) {
  TCipherRijndael cipher("pass");
  std::string data = ProtectionSample(64);
  cipher.ProcessBuffer(data.data(), 64, actWipe);
  // Two comparisons are needed: the first rules out that nothing happened, the second that the
  // wipe was just an ordinary encoding, which anyone holding the key could undo.
  EXPECT_NE(data, ProtectionSample(64));
  EXPECT_NE(data, Enciphered("pass", ProtectionSample(64)));
  // The cipher stays usable afterwards.
  data = ProtectionSample(64);
  cipher.ProcessBuffer(data.data(), 64, actEncode);
  EXPECT_EQ(data, Enciphered("pass", ProtectionSample(64)));
}

TEST(ProtectionChain, ChainedCiphersApplyInnerFirstAndUndoInReverse) {
  auto inner = std::make_shared<TCipherRijndael>("inner");
  // The outer cipher holds the inner one as its protection. Encoding gives outer(inner(data)), so
  // decoding has to take off the outer layer first; running the chain in the same order both ways
  // would not restore the data.
  TCipherRijndael outer("outer", inner);
  std::string data = ProtectionSample(50);
  outer.ProcessBuffer(data.data(), 50, actEncode);
  EXPECT_EQ(data, Enciphered("outer", Enciphered("inner", ProtectionSample(50))));
  outer.ProcessBuffer(data.data(), 50, actDecode);
  EXPECT_EQ(data, ProtectionSample(50));
}

TEST(ProtectionChain, Files) {
  testsupport::TempDir dir;
  // 5000 bytes are more than one 4096-byte chunk, so the file driver is also tested across a chunk
  // border.
  const std::string plain = ProtectionSample(5000);
  testsupport::WriteFileBytes(dir.File("a.bin"), plain);
  TCipherRijndael cipher("pass");

  cipher.ProcessFile(dir.File("a.bin"), dir.File("b.bin"), actEncode);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b.bin")), Enciphered("pass", plain));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a.bin")), plain);

  // The two names differ only in case and count as the same file, so the source must not be
  // emptied as a new destination before it has been read.
  cipher.ProcessFile(dir.File("b.bin"), dir.File("B.BIN"), actDecode); // same name: in place
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b.bin")), plain);
  cipher.ProcessFile(dir.File("b.bin"), "  ", actEncode); // blank: in place
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b.bin")), Enciphered("pass", plain));

  // A longer existing destination is cut to what was written.
  testsupport::WriteFileBytes(dir.File("c.bin"), ProtectionSample(9000));
  // The old file has 9000 bytes and the result 5000. Without the cut, 4000 old bytes would remain
  // behind the new ones.
  cipher.ProcessFile(dir.File("a.bin"), dir.File("c.bin"), actEncode);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("c.bin")), Enciphered("pass", plain));

  // Calculating only reads.
  auto crc = std::make_shared<THashCRC32>();
  crc->ProcessFile(dir.File("a.bin"), dir.File("d.bin"), actCalculate);
  // HashString uses format -1 when none is given, so both sides are the same text form of the four
  // checksum bytes.
  EXPECT_EQ(BytesToFormat(crc->Digest(), 4, -1), THash::HashString<THashCRC32>(plain));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a.bin")), plain);

  // The source under another spelling of its name is not truncated.
  EXPECT_THROW(cipher.ProcessFile(dir.File("a.bin"), dir.Path() + ".\\a.bin", actEncode), Exception);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a.bin")), plain);
  EXPECT_THROW(cipher.ProcessFile(dir.File("missing.bin"), dir.File("e.bin"), actEncode), Exception);
}

TEST(HashInChain, CalculateThroughTheChainGivesTheDigest) {
  THashRipeMD256 h;
  TMemoryStream stream;
  stream.WriteBytes(ProtectionSample(10000));
  // 10000 bytes reach the hash in three chunks, and the digest must equal that of a single call.
  // Calculating must also leave the stream's bytes as they were, which is checked at the end.
  h.ProcessStream(&stream, nullptr, actCalculate);
  EXPECT_EQ(BytesToFormat(h.Digest(), 32, 16), THash::HashString<THashRipeMD256>(ProtectionSample(10000), nullptr, 16));
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadBytes(10000), ProtectionSample(10000));
}

TEST(HashInChain, EncodeAndDecodeWithADigestKeystream) {
  THashRipeMD256 h;
  std::string data = ProtectionSample(100);
  // A hash in the chain can also change data. Decoding with the same object restores it, so the
  // keystream has to start from the same state for both actions.
  h.ProcessBuffer(data.data(), 100, actEncode);
  EXPECT_NE(data, ProtectionSample(100));
  h.ProcessBuffer(data.data(), 100, actDecode);
  EXPECT_EQ(data, ProtectionSample(100));
  // The data is back to the plain sample at this point, so a difference can only come from the
  // scrambling itself.
  h.ProcessBuffer(data.data(), 100, actScramble);
  EXPECT_NE(data, ProtectionSample(100));
}

TEST(HashInChain, CipherProtectionEnciphersTheFinishedDigest) {
  auto cipher = std::make_shared<TCipherRijndael>("k");
  // Format 1 gives the raw 32 digest bytes, which can be enciphered directly and compared without
  // a text format in between.
  std::string plainDigest = THash::HashString<THashRipeMD256>("abc", nullptr, 1);
  std::string protectedDigest = THash::HashString<THashRipeMD256>("abc", cipher, 1);
  std::string expected = Enciphered("k", plainDigest);
  EXPECT_EQ(protectedDigest, expected);
}

TEST(Mac, KeyedHashDependsOnTheKey) {
  auto digest = [](const std::string& key) {
    // A new TMAC is made on each call, so equal results for equal keys cannot come from state
    // shared between the calls.
    return THash::HashString<THashRipeMD256>("message", std::make_shared<TMAC>(key), 16);
  };
  const std::string plain = THash::HashString<THashRipeMD256>("message", nullptr, 16);
  // The hash of an empty text is not zero, so an empty key has to be skipped. If it were hashed
  // and mixed in like other keys, the digest would differ from the plain one.
  EXPECT_EQ(digest(""), plain);
  EXPECT_NE(digest("key"), plain);
  EXPECT_EQ(digest("key"), digest("key"));
  EXPECT_NE(digest("key"), digest("kez"));
  // The keyed start state is the plain start state xor the hash of the key.
  auto mac = std::make_shared<TMAC>("key");
  THashRipeMD256 keyed(mac), fresh;
  keyed.Restart();
  fresh.Restart();
  std::string keyDigest = THash::HashString<THashRipeMD256>("key", nullptr, 1);
  // Digest is read after Restart and before any data, so it shows the start state itself. The
  // key's digest has the same 32 bytes as the state, so each byte is paired with exactly one key
  // byte.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(keyed.Digest()[i], fresh.Digest()[i] ^ static_cast<uint8_t>(keyDigest[i]));
}

TEST(Mac, MacWithCipherProtectionEnciphersTheResult) {
  auto cipher = std::make_shared<TCipherRijndael>("k");
  // The empty key leaves the start state alone, so the cipher linked behind the TMAC is the only
  // thing that can change the result. It works on the four finished checksum bytes, not on the
  // message.
  std::string withCipher = THash::HashString<THashCRC32>("message", std::make_shared<TMAC>("", cipher), 1);
  EXPECT_EQ(withCipher, Enciphered("k", THash::HashString<THashCRC32>("message", nullptr, 1)));
}

} // namespace
