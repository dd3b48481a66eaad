// TCipherRijndael: AES with a 16-byte block and keys up to 32 bytes (10, 12 or
// 14 rounds by key length); the engine's one cipher.
#pragma once

#include "db/cipher/Cipher.h"

class TCipherRijndael : public TCipher {
public:
  // An empty keyText leaves the cipher uninitialised.
  explicit TCipherRijndael(const std::string& keyText = {}, std::shared_ptr<TProtection> protection = nullptr);
  const char* ClassName() const override { return "TCipherRijndael"; }
  static TCipherClass Class();

  int32_t Rounds() const { return FRounds; }
  void Init(const void* key, int32_t size, const void* iv) override;
  TCipherSizes GetSizes() const override { return Sizes(); }
  const uint8_t* ReferenceData() const override;
  void EncryptBlock(void* block) override;
  void DecryptBlock(void* block) override;

  static constexpr TCipherSizes Sizes() { return {16, 32, 480}; }

private:
  int32_t FRounds = 14;
};
