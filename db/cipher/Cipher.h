// TCipher: a block cipher keyed from a text through a hash, enciphering
// buffers of any length in one of eight chaining modes, and usable as a link
// of a protection chain. The chaining value runs on from call to call until
// ResetChain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/cipher/Hash.h"
#include "db/cipher/Protection.h"

enum TCipherMode : uint8_t {
  modeXorChain = 0,    // CBC whitened with the xor of all ciphertext so far (the default)
  modeCBC = 1,
  modeCFB8 = 2,
  modeOFB8 = 3,
  modeECB = 4,
  modeXorChainMac = 5, // the MAC modes write nothing and leave the MAC in the chaining value
  modeCBCMac = 6,
  modeCFB8Mac = 7,
};

struct TCipherSizes {
  int32_t BlockSize = 0;
  int32_t KeySize = 0;
  int32_t ScheduleSize = 0;
};

// Flags bits.
constexpr uint32_t cfKeyFromText = 1u << 0;  // keyed through InitKey
constexpr uint32_t cfInitialized = 1u << 1;  // keyed and with an initial vector

class TCipher : public TProtection {
public:
  ~TCipher() override;
  const char* ClassName() const override { return "TCipher"; }

  uint8_t CipherMode() const { return FCipherMode; }
  void SetCipherMode(uint8_t mode);
  // The hash used for keying, made from HashClass() on first use.
  const std::shared_ptr<THash>& HashObject();
  THashClass HashClass() const { return FHashClass; }
  void SetHashClass(THashClass value);
  int32_t KeySize() const { return FSizes.KeySize; }
  int32_t BlockSize() const { return FSizes.BlockSize; }
  int32_t ScheduleSize() const { return FSizes.ScheduleSize; }
  const uint8_t* WorkBlock() const { return FWorkBlock.data(); }
  const uint8_t* Vector() const { return FVector.data(); }
  const uint8_t* Feedback() const { return FFeedback.data(); }
  uint32_t Flags() const { return FFlags; }
  bool Initialized() const { return (FFlags & cfInitialized) != 0; }

  // Keys from the digest of keyText's bytes, cut to KeySize. iv: BlockSize
  // bytes, or null for the cipher's own initial vector.
  void InitKey(const std::string& keyText, const void* iv = nullptr);
  virtual void Init(const void* key, int32_t size, const void* iv);
  // dest may be source. ECipherException (code 3) when not initialised.
  void EncryptBuffer(const void* source, void* dest, int32_t size);
  void DecryptBuffer(const void* source, void* dest, int32_t size);
  // Back to the initial vector; a MAC mode's result moves to WorkBlock.
  virtual void ResetChain();
  // Back to the uninitialised state with every secret overwritten.
  virtual void Wipe();

  virtual void ChangeFlag(int index, bool value);
  virtual TCipherSizes GetSizes() const { return {}; }
  virtual const uint8_t* ReferenceData() const;
  virtual void EncryptBlock(void* block) {}
  virtual void DecryptBlock(void* block) {}

  void BeginAction(TPAction action) override;
  void EndAction(TPAction action) override;
  void ProcessData(void* buffer, int32_t size, TPAction action) override;

protected:
  // Derived classes pass their own sizes (the base constructor cannot ask a
  // derived class) and then call InitKey themselves when given a key text.
  TCipher(TCipherSizes sizes, std::shared_ptr<TProtection> protection);
  // Clears the initialised flag, wipes and clamps size to 0..KeySize.
  void StartInit(int32_t& size);
  virtual void FinishInit(const void* iv);
  uint32_t* ScheduleWords() { return FSchedule.data(); }

private:
  void CheckInitialized() const;
  void Encode(const uint8_t* source, uint8_t* dest, int32_t size);
  void Decode(const uint8_t* source, uint8_t* dest, int32_t size);
  // The shared treatment of a final partial block: xor with E(F), F ^= E(F).
  void PartialBlock(const uint8_t* source, uint8_t* dest, int32_t size);
  // Byte-wise modes: E(F), then F shifted left one byte with `next` appended.
  uint8_t NextKeyByte();
  void ShiftIn(uint8_t next);

  TCipherSizes FSizes;
  uint8_t FCipherMode = modeXorChain;
  THashClass FHashClass;
  std::shared_ptr<THash> FHashObject;
  std::vector<uint8_t> FWorkBlock, FVector, FFeedback, FSaved;
  std::vector<uint32_t> FSchedule;
  uint32_t FFlags = 0;
};

// A cipher class: its name and a factory (key text and protection).
struct TCipherClassInfo {
  const char* ClassName;
  std::shared_ptr<TCipher> (*Create)(const std::string& keyText, std::shared_ptr<TProtection> protection);
};
using TCipherClass = const TCipherClassInfo*;

struct TCipherRegistryEntry {
  std::string Text; // Name=Description
  TCipherClass Class;
};

// Adds Name=Description for the class, or replaces its existing entry's text.
// A blank name is made from the class name: the algorithm after a family
// prefix with an underscore, or after "TCipher" (TCipherRijndael gives
// Rijndael). False when cls is null.
bool RegisterCipherClass(TCipherClass cls, const std::string& name = {}, const std::string& description = {});
const std::vector<TCipherRegistryEntry>& CipherRegistry();
void ClearCipherRegistry();
