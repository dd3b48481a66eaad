// The eight chaining modes of TCipher. Full blocks first, then a final
// partial block where the mode has blocks; the byte-wise modes have none.
// F is the chaining value (Feedback), W the work block.
#include <algorithm>
#include <cstring>

#include "db/cipher/Cipher.h"

namespace {

void XorInto(uint8_t* target, const uint8_t* other, size_t n) {
  for (size_t i = 0; i < n; ++i) target[i] ^= other[i];
}

} // namespace

void TCipher::PartialBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  // Symmetric, so both directions share it: output := input xor E(F);
  // F := F xor E(F).
  const size_t block = FFeedback.size();
  FWorkBlock = FFeedback;
  if (FCipherMode >= modeXorChainMac) {
    // A MAC must depend on every byte: the tail, padded with 0x80 and zeros,
    // is folded into the block that finishes the chain. Nothing is written.
    XorInto(FWorkBlock.data(), source, static_cast<size_t>(size));
    FWorkBlock[static_cast<size_t>(size)] ^= 0x80;
    EncryptBlock(FWorkBlock.data());
  } else {
    EncryptBlock(FWorkBlock.data());
    for (int32_t i = 0; i < size; ++i) dest[i] = static_cast<uint8_t>(source[i] ^ FWorkBlock[i]);
  }
  XorInto(FFeedback.data(), FWorkBlock.data(), block);
}

uint8_t TCipher::NextKeyByte() {
  FWorkBlock = FFeedback;
  EncryptBlock(FWorkBlock.data());
  return FWorkBlock[0];
}

void TCipher::ShiftIn(uint8_t next) {
  std::memmove(FFeedback.data(), FFeedback.data() + 1, FFeedback.size() - 1);
  FFeedback.back() = next;
}

void TCipher::Encode(const uint8_t* source, uint8_t* dest, int32_t size) {
  const int32_t block = FSizes.BlockSize;
  if (block <= 0) return;
  uint8_t* w = FWorkBlock.data();
  uint8_t* f = FFeedback.data();
  switch (FCipherMode) {
  case modeCFB8:
  case modeOFB8:
  case modeCFB8Mac:
    for (int32_t i = 0; i < size; ++i) {
      uint8_t key = NextKeyByte();
      uint8_t c = static_cast<uint8_t>(source[i] ^ key);
      ShiftIn(FCipherMode == modeOFB8 ? key : c);
      if (FCipherMode != modeCFB8Mac) dest[i] = c;
    }
    return;
  default:
    break;
  }
  int32_t pos = 0;
  for (; size - pos >= block; pos += block) {
    std::memcpy(w, source + pos, static_cast<size_t>(block));
    if (FCipherMode != modeECB) XorInto(w, f, static_cast<size_t>(block));
    EncryptBlock(w);
    switch (FCipherMode) {
    case modeXorChain:
    case modeXorChainMac:
      XorInto(f, w, static_cast<size_t>(block));
      break;
    case modeCBC:
    case modeCBCMac:
      std::memcpy(f, w, static_cast<size_t>(block));
      break;
    default: // ECB keeps F
      break;
    }
    if (FCipherMode < modeXorChainMac) std::memcpy(dest + pos, w, static_cast<size_t>(block));
  }
  if (pos < size) PartialBlock(source + pos, dest + pos, size - pos);
}

void TCipher::Decode(const uint8_t* source, uint8_t* dest, int32_t size) {
  const int32_t block = FSizes.BlockSize;
  if (block <= 0) return;
  switch (FCipherMode) {
  case modeCFB8:
    for (int32_t i = 0; i < size; ++i) {
      uint8_t key = NextKeyByte();
      uint8_t c = source[i];
      ShiftIn(c);
      dest[i] = static_cast<uint8_t>(c ^ key);
    }
    return;
  case modeOFB8:
  case modeCFB8Mac:
  case modeXorChainMac:
  case modeCBCMac:
    // OFB is its own inverse, and a MAC is computed the same both ways.
    Encode(source, dest, size);
    return;
  default:
    break;
  }
  uint8_t* w = FWorkBlock.data();
  uint8_t* f = FFeedback.data();
  uint8_t* c = FSaved.data(); // the ciphertext block, kept since dest may be source
  int32_t pos = 0;
  for (; size - pos >= block; pos += block) {
    std::memcpy(c, source + pos, static_cast<size_t>(block));
    std::memcpy(w, c, static_cast<size_t>(block));
    DecryptBlock(w);
    if (FCipherMode != modeECB) XorInto(w, f, static_cast<size_t>(block));
    if (FCipherMode == modeXorChain)
      XorInto(f, c, static_cast<size_t>(block));
    else if (FCipherMode == modeCBC)
      std::memcpy(f, c, static_cast<size_t>(block));
    std::memcpy(dest + pos, w, static_cast<size_t>(block));
  }
  if (pos < size) PartialBlock(source + pos, dest + pos, size - pos);
}
