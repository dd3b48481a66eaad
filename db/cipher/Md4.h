// THashMD4: MD4 (RFC 1320) and the block buffering and padding it shares with
// THashRipeMD256. The state words, little-endian, are the digest.
#pragma once

#include <bit>
#include <cstdint>

#include "db/cipher/Hash.h"

static_assert(std::endian::native == std::endian::little, "digests are read straight from the state words");

class THashMD4 : public THash {
public:
  using THash::THash;
  ~THashMD4() override;
  const char* ClassName() const override { return "THashMD4"; }
  THashClass ClassType() const override { return &MakeHash<THashMD4>; }
  const uint8_t* ReferenceData() const override;
  void Restart() override;
  void Update(const void* data, int32_t size) override;
  void Finish() override;
  uint8_t* Digest() override { return reinterpret_cast<uint8_t*>(FState); }
  int32_t DigestSize() const override { return 16; }

protected:
  virtual void CompressBlock(const uint8_t* block);
  void SetState(const uint32_t* words, int count);

  uint32_t FState[10] = {};

private:
  // Bytes fed since Restart. Kept in 64 bits so the length in the padding is
  // right beyond 512 MB too (the padding stores the bit count in 64 bits).
  uint64_t FCount = 0;
  uint8_t FBuffer[64] = {};
};
