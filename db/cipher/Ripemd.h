// THashRipeMD256: RIPEMD-256, the digest that turns key texts into cipher keys.
#pragma once

#include "db/cipher/Md4.h"

class THashRipeMD256 : public THashMD4 {
public:
  using THashMD4::THashMD4;
  const char* ClassName() const override { return "THashRipeMD256"; }
  THashClass ClassType() const override { return &MakeHash<THashRipeMD256>; }
  const uint8_t* ReferenceData() const override;
  void Restart() override;
  int32_t DigestSize() const override { return 32; }

protected:
  void CompressBlock(const uint8_t* block) override;
};
