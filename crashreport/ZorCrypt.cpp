// Blowfish and Base64 of the crash reporter.
#include "crashreport/ZorCrypt.h"

#include <cstring>

// Implements the Blowfish block cipher, two ways of running it over a string in place, and a
// separate Base64 encoder. Each string function builds a TBlowfish from the password, whose
// constructor does the costly key setup, and then feeds it one 8-byte block after another.
// BlowfishDecrypt reads blocks big-endian and strips the fill at the end; OldScheme reads them
// little-endian with the halves exchanged and keeps the length, so the two formats are not
// interchangeable.
extern const std::uint32_t BlowfishPiWords[1042];

namespace {

uint32_t ReadBigEndian(const unsigned char* p) {
  // Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 would overflow a
  // signed int.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void WriteBigEndian(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
uint32_t ReadLittleEndian(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void WriteLittleEndian(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

unsigned char* Bytes(std::string& data) { return reinterpret_cast<unsigned char*>(data.data()); }

// The fill is removed only from data that was processed: 7-byte data comes
// back exactly as it went in.
void RemoveFill(std::string& data) {
  if (data.size() < 8) return;
  const unsigned char n = static_cast<unsigned char>(data.back());
  // A single 1 needs no comparison with other bytes. Longer fills must consist of n bytes of value
  // n: an ending of 03 03 03 is cut, 05 03 03 stays.
  if (n == 1) {
    data.pop_back();
    return;
  }
  if (n < 2 || n > 8) return;
  for (std::size_t i = data.size() - n; i < data.size(); ++i)
    if (static_cast<unsigned char>(data[i]) != n) return;
  data.resize(data.size() - n);
}

void OldScheme(std::string& data, std::string_view password, bool encrypt) {
  if (data.size() < 8 || password.empty()) return;
  const TBlowfish cipher(password);
  unsigned char* p = Bytes(data);
  for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
    // The block is taken as one little-endian 64-bit number with its upper half on the left: bytes
    // 01 to 08 give left 0x08070605 and right 0x04030201. Writing back must mirror this.
    uint32_t left = ReadLittleEndian(p + at + 4), right = ReadLittleEndian(p + at);
    if (encrypt) cipher.EncryptBlock(left, right);
    else cipher.DecryptBlock(left, right);
    WriteLittleEndian(p + at + 4, left);
    WriteLittleEndian(p + at, right);
  }
}

} // namespace

// The 1042 start words are 18 for FP and 4 * 256 for FS. An empty key skips the mixing, which
// would otherwise index an empty string and divide by zero.
TBlowfish::TBlowfish(std::string_view key) {
  std::memcpy(FP, BlowfishPiWords, sizeof FP);
  std::memcpy(FS, BlowfishPiWords + 18, sizeof FS);
  if (!key.empty()) {
    std::size_t k = 0;
    for (uint32_t& p : FP) {
      uint32_t word = 0;
      for (int i = 0; i < 4; ++i) {
        // The key repeats until all 18 words are filled: "abc" gives "abca", "bcab", "cabc". That
        // takes 72 bytes, so key bytes beyond these have no effect.
        word = (word << 8) | static_cast<unsigned char>(key[k]);
        k = (k + 1) % key.size();
      }
      p ^= word;
    }
  }
  // Each result replaces table entries that the next encryption already uses, and left and right
  // carry on from FP into FS. The order of these loops is therefore part of the cipher.
  uint32_t left = 0, right = 0;
  for (int i = 0; i < 18; i += 2) {
    EncryptBlock(left, right);
    FP[i] = left;
    FP[i + 1] = right;
  }
  for (auto& box : FS)
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
}

uint32_t TBlowfish::F(uint32_t x) const {
  return ((FS[0][x >> 24] + FS[1][(x >> 16) & 255]) ^ FS[2][(x >> 8) & 255]) + FS[3][x & 255];
}

// Two rounds per pass: the halves trade roles instead of being swapped, which is why they are
// crossed on output.
void TBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= FP[i];
    r ^= F(l);
    r ^= FP[i + 1];
    l ^= F(r);
  }
  l ^= FP[16];
  r ^= FP[17];
  left = r;
  right = l;
}

// The same steps with FP taken from 17 down to 0, which undoes EncryptBlock.
void TBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= FP[i];
    r ^= F(l);
    r ^= FP[i - 1];
    l ^= F(r);
  }
  l ^= FP[1];
  r ^= FP[0];
  left = r;
  right = l;
}

void BlowfishDecrypt(std::string& data, std::string_view password, uint64_t initValue) {
  if (data.size() < 8 || password.empty()) return;
  const TBlowfish cipher(password);
  unsigned char* p = Bytes(data);
  if (initValue != 0) {
    unsigned char counter[8];
    // The lowest byte of initValue comes first, but the counter counts up from its last byte. It
    // is raised before use, so initValue 1 enciphers 01 00 00 00 00 00 00 01 for the first block.
    for (int i = 0; i < 8; ++i) counter[i] = static_cast<unsigned char>(initValue >> (8 * i));
    for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
      for (int i = 7; i >= 0; --i)
        if (++counter[i] != 0) break;
      uint32_t left = ReadBigEndian(counter), right = ReadBigEndian(counter + 4);
      // Counter mode enciphers the counter, never the data, so DecryptBlock has no part here.
      cipher.EncryptBlock(left, right);
      unsigned char stream[8];
      WriteBigEndian(stream, left);
      WriteBigEndian(stream + 4, right);
      for (int i = 0; i < 8; ++i) p[at + i] ^= stream[i];
    }
  } else {
    for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
      uint32_t left = ReadBigEndian(p + at), right = ReadBigEndian(p + at + 4);
      cipher.DecryptBlock(left, right);
      WriteBigEndian(p + at, left);
      WriteBigEndian(p + at + 4, right);
    }
  }
  RemoveFill(data);
}

void OldSchemeEncrypt(std::string& data, std::string_view password) { OldScheme(data, password, true); }

void OldSchemeDecrypt(std::string& data, std::string_view password) { OldScheme(data, password, false); }

std::string Base64Encode(const void* bytes, std::size_t length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::string r;
  // Every started group of 3 bytes takes 4 characters: length 4 reserves 6 / 3 * 4 = 8.
  r.reserve((length + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
    r += alphabet[v >> 18];
    r += alphabet[(v >> 12) & 63];
    r += alphabet[(v >> 6) & 63];
    r += alphabet[v & 63];
  }
  // One byte left over fills two characters, "A" giving "QQ=="; two bytes fill three, "AB" giving
  // "QUI=".
  if (length - i == 1) {
    const uint32_t v = uint32_t(p[i]) << 16;
    r += alphabet[v >> 18];
    r += alphabet[(v >> 12) & 63];
    r += "==";
  } else if (length - i == 2) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
    r += alphabet[v >> 18];
    r += alphabet[(v >> 12) & 63];
    r += alphabet[(v >> 6) & 63];
    r += '=';
  }
  return r;
}

std::string Base64Encode(std::string_view s) { return Base64Encode(s.data(), s.size()); }
