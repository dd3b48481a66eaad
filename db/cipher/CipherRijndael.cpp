// TCipherRijndael: keying with zero padding to the next AES key size.
#include "db/cipher/CipherRijndael.h"

#include <cstring>

#include "db/cipher/Aes.h"
#include "db/cipher/Wiping.h"

// Supplies the AES key setup and block operations that the base class's chaining modes call. The
// schedule area is split into two equal halves, encryption words first and decryption words
// second, and this check ties its declared 480 bytes to that layout. Init must fill both halves
// before either block method runs.
static_assert(TCipherRijndael::Sizes().ScheduleSize == 2 * AesScheduleWords * 4);

TCipherRijndael::TCipherRijndael(const std::string& keyText, std::shared_ptr<TProtection> protection)
    : TCipher(Sizes(), std::move(protection)) {
  // Keying waits for this body because during the base constructor a virtual Init call would reach
  // TCipher's empty version.
  if (!keyText.empty()) InitKey(keyText);
}

TCipherClass TCipherRijndael::Class() {
  static const TCipherClassInfo info = {
      "TCipherRijndael", [](const std::string& keyText, std::shared_ptr<TProtection> protection) -> std::shared_ptr<TCipher> {
        return std::make_shared<TCipherRijndael>(keyText, std::move(protection));
      }};
  return &info;
}

const uint8_t* TCipherRijndael::ReferenceData() const {
  // FIPS-197 C.3: key 00..1F, plaintext 00112233..FF gives this ciphertext.
  static const uint8_t reference[32] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                        0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
  return reference;
}

void TCipherRijndael::Init(const void* key, int32_t size, const void* iv) {
  StartInit(size);
  // The rounds follow the clamped size, and the zeroed buffer supplies the padding: 5 bytes act as
  // a 16-byte key with 10 rounds, 20 bytes as a 24-byte key with 12, and 25 to 32 bytes use 14. At
  // size 0 the key pointer is not read.
  FRounds = size <= 16 ? 10 : size > 24 ? 14 : 12;
  uint8_t padded[32] = {};
  if (size > 0) std::memcpy(padded, key, static_cast<size_t>(size));
  AesExpandKey(padded, FRounds, ScheduleWords(), ScheduleWords() + AesScheduleWords);
  WipeBytes(padded, sizeof padded, 0);
  FinishInit(iv);
}

void TCipherRijndael::EncryptBlock(void* block) {
  AesEncryptBlock(ScheduleWords(), FRounds, static_cast<uint8_t*>(block));
}

void TCipherRijndael::DecryptBlock(void* block) {
  AesDecryptBlock(ScheduleWords() + AesScheduleWords, FRounds, static_cast<uint8_t*>(block));
}
