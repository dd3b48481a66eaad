// THash: the base of message digests and checksums, usable on its own
// (Restart, Update, Finish, Digest) or as a link of a protection chain.
// TChecksum, THashXOR32 and THashCRC32 are the 32-bit checksums; TMAC turns a
// hash into a keyed MAC when it stands as the hash's protection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/cipher/Protection.h"

class THash;
// A hash class: makes a hash of that class with the given protection.
using THashClass = std::shared_ptr<THash> (*)(std::shared_ptr<TProtection> protection);

template <class H>
std::shared_ptr<THash> MakeHash(std::shared_ptr<TProtection> protection) {
  return std::make_shared<H>(std::move(protection));
}

class THash : public TProtection {
public:
  using TProtection::TProtection;
  const char* ClassName() const override { return "THash"; }
  virtual THashClass ClassType() const { return &MakeHash<THash>; }

  // 32 bytes known to the class (the digest of "abc" for real digests).
  virtual const uint8_t* ReferenceData() const;
  virtual void Restart();
  virtual void Update(const void* data, int32_t size);
  // A further Update goes on from the finished state (no implicit restart).
  virtual void Finish();
  // The digest area, DigestSize() bytes; valid after Finish.
  virtual uint8_t* Digest();
  virtual int32_t DigestSize() const { return 0; }

  // The digest of text's bytes (or of a buffer) in a text format (-1 MIME
  // base 64, 1 the raw bytes), made with a fresh hash of the given class.
  static std::string HashString(THashClass cls, const std::string& text,
                                std::shared_ptr<TProtection> protection = nullptr, int32_t format = -1);
  static std::string HashBuffer(THashClass cls, const void* buffer, int32_t size,
                                std::shared_ptr<TProtection> protection = nullptr, int32_t format = -1);
  template <class H>
  static std::string HashString(const std::string& text, std::shared_ptr<TProtection> protection = nullptr,
                                int32_t format = -1) {
    return HashString(&MakeHash<H>, text, std::move(protection), format);
  }
  template <class H>
  static std::string HashBuffer(const void* buffer, int32_t size, std::shared_ptr<TProtection> protection = nullptr,
                                int32_t format = -1) {
    return HashBuffer(&MakeHash<H>, buffer, size, std::move(protection), format);
  }

  void BeginAction(TPAction action) override;
  void EndAction(TPAction action) override;
  void ProcessData(void* buffer, int32_t size, TPAction action) override;
};

class TChecksum : public THash {
public:
  using THash::THash;
  const char* ClassName() const override { return "TChecksum"; }
  THashClass ClassType() const override { return &MakeHash<TChecksum>; }
};

// Rotate-and-xor over 16-bit little-endian words.
class THashXOR32 : public TChecksum {
public:
  using TChecksum::TChecksum;
  ~THashXOR32() override;
  const char* ClassName() const override { return "THashXOR32"; }
  THashClass ClassType() const override { return &MakeHash<THashXOR32>; }
  const uint8_t* ReferenceData() const override;
  void Restart() override;
  void Update(const void* data, int32_t size) override;
  uint8_t* Digest() override { return reinterpret_cast<uint8_t*>(&FState); }
  int32_t DigestSize() const override { return 4; }

protected:
  uint32_t FState = 0;
};

// CRC-32 as zlib and PNG compute it; the digest is the 32-bit value, little-endian.
class THashCRC32 : public THashXOR32 {
public:
  using THashXOR32::THashXOR32;
  const char* ClassName() const override { return "THashCRC32"; }
  THashClass ClassType() const override { return &MakeHash<THashCRC32>; }
  const uint8_t* ReferenceData() const override;
  void Restart() override;
  void Update(const void* data, int32_t size) override;
  void Finish() override;
};

class TMAC : public TProtection {
public:
  explicit TMAC(std::string macKey = {}, std::shared_ptr<TProtection> protection = nullptr)
      : TProtection(std::move(protection)), FMacKey(std::move(macKey)) {}
  ~TMAC() override;
  const char* ClassName() const override { return "TMAC"; }
  const std::string& MacKey() const { return FMacKey; }
  void SetMacKey(std::string value);

  // The steps a hash runs when this MAC is its protection.
  void Start(THash& hash);
  void Finish(THash& hash);

private:
  std::string FMacKey;
};
