// THash and its protection hooks, the 32-bit checksums and the MAC wrapper.
#include "db/cipher/Hash.h"

#include <algorithm>
#include <bit>

#include "db/cipher/Crc.h"
#include "db/cipher/TextFormats.h"
#include "db/cipher/Wiping.h"

namespace {
// Gives hashes a common life cycle, usable directly or inside a protection chain, together with
// two small checksums and a keyed wrapper. A derived class sets its start state and then calls
// THash::Restart, where a TMAC mixes its key into that state. It completes its digest and then
// calls THash::Finish, where the protection may scramble the result. Both base calls must
// therefore come last in the overrides. The chain hooks reuse Update and Finish to replace data
// with digests or to xor it with them.
const uint8_t kNoHashReference[32] = {};
} // namespace

// ---- THash

const uint8_t* THash::ReferenceData() const { return kNoHashReference; }

void THash::Restart() {
  if (auto mac = dynamic_cast<TMAC*>(Protection().get())) mac->Start(*this);
}

void THash::Update(const void*, int32_t) {}

void THash::Finish() {
  if (auto mac = dynamic_cast<TMAC*>(Protection().get()))
    mac->Finish(*this);
  else if (Protection())
    Protection()->ProcessBuffer(Digest(), DigestSize(), actScramble);
}

uint8_t* THash::Digest() {
  // Nothing writes through it: the base class's digest size is 0.
  return const_cast<uint8_t*>(ReferenceData());
}

std::string THash::HashString(THashClass cls, const std::string& text, std::shared_ptr<TProtection> protection,
                              int32_t format) {
  return HashBuffer(cls, text.data(), static_cast<int32_t>(text.size()), std::move(protection), format);
}

std::string THash::HashBuffer(THashClass cls, const void* buffer, int32_t size,
                              std::shared_ptr<TProtection> protection, int32_t format) {
  std::shared_ptr<THash> hash = cls(std::move(protection));
  hash->Restart();
  hash->Update(buffer, size);
  hash->Finish();
  return BytesToFormat(hash->Digest(), hash->DigestSize(), format);
}

void THash::BeginAction(TPAction action) {
  Restart();
  // Must follow Restart, which would otherwise overwrite the scrambled state.
  if (action == actWipe) ScrambleBytes(Digest(), static_cast<size_t>(DigestSize()));
  TProtection::BeginAction(action);
}

void THash::EndAction(TPAction action) {
  TProtection::EndAction(action);
  if (action == actCalculate)
    Finish();
  else
    Restart();
}

void THash::ProcessData(void* buffer, int32_t size, TPAction action) {
  if (action != actDecode) TProtection::ProcessData(buffer, size, action);
  const int32_t digestSize = DigestSize();
  if (ActionEnabled(action) && buffer && size > 0) {
    auto p = static_cast<uint8_t*>(buffer);
    switch (action) {
    case actCalculate:
      Update(p, size);
      break;
    case actScramble:
    case actWipe:
      // Each piece is replaced by its own digest. There is no restart between pieces, so later
      // digests also depend on earlier ones. With a 4-byte digest, 10 bytes go as 4, 4 and 2. The
      // digestSize test stops a hash without a digest from looping forever.
      for (int32_t pos = 0; digestSize > 0 && pos < size; pos += digestSize) {
        int32_t n = std::min(digestSize, size - pos);
        Update(p + pos, n);
        Finish();
        std::copy_n(Digest(), n, p + pos);
      }
      break;
    case actEncode:
    case actDecode:
      // The digest is fed back into the hash to make the next key bytes, which depend on the hash
      // state and not on the data, so the same loop encodes and decodes. Unused key bytes are
      // dropped at the end of a call: with a 4-byte digest, calls of 3 and 3 bytes use different
      // key bytes than one call of 6. Decoding must therefore split the data as encoding did.
      for (int32_t pos = 0; digestSize > 0 && pos < size; pos += digestSize) {
        int32_t n = std::min(digestSize, size - pos);
        uint8_t current[64];
        std::copy_n(Digest(), std::min<int32_t>(digestSize, sizeof current), current);
        Update(current, std::min<int32_t>(digestSize, sizeof current));
        WipeBytes(current, sizeof current, 0);
        Finish();
        const uint8_t* key = Digest();
        for (int32_t i = 0; i < n; ++i) p[pos + i] ^= key[i];
      }
      break;
    }
  }
  if (action == actDecode) TProtection::ProcessData(buffer, size, action);
}

// ---- THashXOR32 and THashCRC32

THashXOR32::~THashXOR32() { WipeBytes(&FState, sizeof FState, 0); }

const uint8_t* THashXOR32::ReferenceData() const {
  static const uint8_t reference[32] = {0x42, 0x2F, 0x0C, 0x00}; // "abc"
  return reference;
}

void THashXOR32::Restart() {
  FState = 0;
  THash::Restart();
}

void THashXOR32::Update(const void* data, int32_t size) {
  if (!data || size <= 0) return;
  auto p = static_cast<const uint8_t*>(data);
  uint32_t a = FState;
  int32_t words = size / 2;
  // For "abc" this takes 0x6261, then the loop rotates it to 0xC4C20 and xors in 0x6362, giving
  // 0xC2F42, the reference value. The odd byte is handled at the start of each call, so splitting
  // the input at odd places changes the result.
  if (size & 1) {
    // A lone first byte pairs with a zero byte when nothing follows it.
    a ^= static_cast<uint32_t>(p[0]) | (size > 1 ? static_cast<uint32_t>(p[1]) << 8 : 0u);
    ++p;
  }
  for (int32_t i = 0; i < words; ++i, p += 2) a = std::rotl(a, 5) ^ (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8));
  FState = a;
}

const uint8_t* THashCRC32::ReferenceData() const {
  static const uint8_t reference[32] = {0xC2, 0x41, 0x24, 0x35}; // "abc"
  return reference;
}

void THashCRC32::Restart() {
  FState = 0xFFFFFFFFu;
  THash::Restart();
}

void THashCRC32::Update(const void* data, int32_t size) { FState = Crc32Update(FState, data, size); }

void THashCRC32::Finish() {
  // The inversion comes before the base call so that a protection scrambles the final CRC value.
  FState = ~FState;
  THash::Finish();
}

// ---- TMAC

TMAC::~TMAC() { WipeSecret(FMacKey.data(), FMacKey.size()); }

void TMAC::SetMacKey(std::string value) {
  WipeSecret(FMacKey.data(), FMacKey.size());
  FMacKey = std::move(value);
}

void TMAC::Start(THash& hash) {
  if (FMacKey.empty()) return;
  // The key is hashed by a fresh object of the same class, protected by this MAC's own protection
  // rather than by the MAC itself, so Start does not call itself again. The raw digest is xored
  // into the start state, which is why Digest must expose the running state. A new key takes
  // effect at the next Restart.
  std::string keyed = THash::HashString(hash.ClassType(), FMacKey, Protection(), 1);
  uint8_t* state = hash.Digest();
  size_t n = std::min(keyed.size(), static_cast<size_t>(hash.DigestSize()));
  for (size_t i = 0; i < n; ++i) state[i] ^= static_cast<uint8_t>(keyed[i]);
  WipeSecret(keyed.data(), keyed.size());
}

void TMAC::Finish(THash& hash) {
  if (Protection()) Protection()->ProcessBuffer(hash.Digest(), hash.DigestSize(), actScramble);
}
