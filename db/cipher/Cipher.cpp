// TCipher: state, keying, wiping, the protection hooks and the cipher registry.
#include "db/cipher/Cipher.h"

#include <algorithm>
#include <cstring>

#include "db/cipher/CipherErrors.h"
#include "db/cipher/Ripemd.h"
#include "db/cipher/Wiping.h"

namespace {
// Keeps the keyed state of a block cipher and decides when it may be used. InitKey hashes a text
// and passes the digest to the derived class's Init, which brackets its key expansion with
// StartInit (wipe) and FinishInit (vector, then the initialised flag). The buffer calls throw
// until that flag is set, then work from the feedback value that ResetChain returns to the vector.
// The action hooks run the same calls within a protection chain. Apart from this, one process-wide
// list holds the registered cipher classes.
const uint8_t kNoReference[32] = {};
} // namespace

TCipher::TCipher(TCipherSizes sizes, std::shared_ptr<TProtection> protection)
    : TProtection(std::move(protection)), FSizes(sizes), FHashClass(&MakeHash<THashRipeMD256>) {
  const auto block = static_cast<size_t>(std::max(0, sizes.BlockSize));
  FWorkBlock.resize(block);
  FVector.resize(block);
  FFeedback.resize(block);
  FSaved.resize(block);
  // Rounds the byte count up to whole 32-bit words: 480 bytes give (480 + 3) / 4 = 120 words.
  FSchedule.resize((static_cast<size_t>(std::max(0, sizes.ScheduleSize)) + 3) / 4);
  Wipe();
}

TCipher::~TCipher() { Wipe(); }

void TCipher::SetCipherMode(uint8_t mode) {
  if (mode > modeCFB8Mac) throw ECipherException(0, "Cipher mode " + std::to_string(mode) + " does not exist.");
  FCipherMode = mode;
}

const std::shared_ptr<THash>& TCipher::HashObject() {
  if (!FHashObject) FHashObject = FHashClass(nullptr);
  return FHashObject;
}

void TCipher::SetHashClass(THashClass value) {
  if (!value) value = &MakeHash<THashRipeMD256>;
  // A cached hash of another class must go, or HashObject would keep returning it and InitKey
  // would key with the old algorithm.
  if (value != FHashClass) FHashObject.reset();
  FHashClass = value;
}

void TCipher::ChangeFlag(int index, bool value) {
  if (value)
    FFlags |= 1u << index;
  else
    FFlags &= ~(1u << index);
}

const uint8_t* TCipher::ReferenceData() const { return kNoReference; }

void TCipher::Wipe() {
  ChangeFlag(0, false);
  ChangeFlag(1, false);
  const size_t scheduleBytes = FSchedule.size() * sizeof(uint32_t);
  for (uint8_t value : {uint8_t(0xAA), uint8_t(0x55)}) {
    WipeBytes(FVector.data(), FVector.size(), value);
    WipeBytes(FFeedback.data(), FFeedback.size(), value);
    WipeBytes(FWorkBlock.data(), FWorkBlock.size(), value);
    WipeBytes(FSchedule.data(), scheduleBytes, value);
  }
  // This last fill is also an input: without a caller's iv, FinishInit enciphers the 0xFF vector
  // under the new key to get the initial one. Another value here would change the resulting
  // ciphertext.
  WipeBytes(FVector.data(), FVector.size(), 0xFF);
  WipeBytes(FFeedback.data(), FFeedback.size(), 0xFF);
  WipeBytes(FWorkBlock.data(), FWorkBlock.size(), 0x00);
  WipeBytes(FSchedule.data(), scheduleBytes, 0x00);
  WipeBytes(FSaved.data(), FSaved.size(), 0x00);
}

void TCipher::ResetChain() {
  // Equal buffers leave the work block alone, so a second ResetChain in a row keeps the MAC result
  // that the first one moved there.
  if (FFeedback != FVector) {
    FWorkBlock = FFeedback;
    FFeedback = FVector;
  }
}

void TCipher::StartInit(int32_t& size) {
  ChangeFlag(1, false);
  Wipe();
  size = std::clamp(size, 0, FSizes.KeySize);
}

// Needs the schedule already expanded, since a null iv makes it call EncryptBlock.
void TCipher::FinishInit(const void* iv) {
  if (iv)
    std::memcpy(FVector.data(), iv, FVector.size());
  else
    EncryptBlock(FVector.data());
  FFeedback = FVector;
  ChangeFlag(1, true);
}

void TCipher::Init(const void*, int32_t, const void*) {}

void TCipher::InitKey(const std::string& keyText, const void* iv) {
  THash& hash = *HashObject();
  hash.Restart();
  hash.Update(keyText.data(), static_cast<int32_t>(keyText.size()));
  hash.Finish();
  Init(hash.Digest(), std::min(hash.DigestSize(), FSizes.KeySize), iv);
  // The hash must not keep the key: encipher its digest in place.
  EncryptBuffer(hash.Digest(), hash.Digest(), hash.DigestSize());
  // Enciphering the digest advanced the chain, so it goes back to the vector before the caller's
  // first data.
  ResetChain();
  // Set last because StartInit, called from Init, wipes and so clears both flag bits.
  ChangeFlag(0, true);
}

void TCipher::CheckInitialized() const {
  if (!Initialized())
    throw ECipherException(errCipherNotInitialized,
                           std::string(ClassName()) + " is not initialized call Init() or InitKey() before.");
}

void TCipher::EncryptBuffer(const void* source, void* dest, int32_t size) {
  CheckInitialized();
  if (size > 0) Encode(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), size);
}

void TCipher::DecryptBuffer(const void* source, void* dest, int32_t size) {
  CheckInitialized();
  if (size > 0) Decode(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), size);
}

// ---- protection hooks

void TCipher::BeginAction(TPAction action) {
  CheckInitialized();
  // actWipe runs from scrambled feedback, actCalculate lets the chain run on, and the other
  // actions start at the vector.
  if (action == actWipe)
    ScrambleBytes(FFeedback.data(), FFeedback.size());
  else if (action != actCalculate)
    ResetChain();
  TProtection::BeginAction(action);
}

void TCipher::EndAction(TPAction action) {
  TProtection::EndAction(action);
  CheckInitialized();
  if (action == actWipe)
    ScrambleBytes(FFeedback.data(), FFeedback.size());
  else if (action != actCalculate)
    ResetChain();
}

void TCipher::ProcessData(void* buffer, int32_t size, TPAction action) {
  // Decoding mirrors encoding: the cipher was applied after the base step, so it has to be taken
  // off before it.
  if (action == actDecode) {
    if (ActionEnabled(actDecode)) DecryptBuffer(buffer, buffer, size);
    TProtection::ProcessData(buffer, size, action);
  } else {
    TProtection::ProcessData(buffer, size, action);
    if (ActionEnabled(action)) EncryptBuffer(buffer, buffer, size);
  }
}

// ---- registry

namespace {

std::vector<TCipherRegistryEntry>& Registry() {
  static std::vector<TCipherRegistryEntry> registry;
  return registry;
}

std::string Trim(const std::string& s) {
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Cipher classes are named family then algorithm, either as a family prefix
// with an underscore or run together (TCipherRijndael); the registered name
// is the algorithm.
std::string NameFromClass(std::string name) {
  // "TCipherRijndael" loses the T, has no underscore, then loses "Cipher" and gives "Rijndael".
  // Plain "TCipher" stays "Cipher", as the size test keeps the name from becoming empty.
  if (!name.empty() && name[0] == 'T') name.erase(0, 1);
  size_t underscore = name.find('_');
  if (underscore != std::string::npos)
    name.erase(0, underscore + 1);
  else if (name.rfind("Cipher", 0) == 0 && name.size() > 6)
    name.erase(0, 6);
  return name;
}

} // namespace

bool RegisterCipherClass(TCipherClass cls, const std::string& name, const std::string& description) {
  if (!cls) return false;
  std::string entryName = Trim(name);
  if (entryName.empty()) entryName = NameFromClass(cls->ClassName);
  std::string text = entryName + "=" + description;
  auto& registry = Registry();
  // Classes match by pointer, so registering one again keeps its position and changes its text
  // alone.
  for (auto& entry : registry)
    if (entry.Class == cls) {
      entry.Text = text;
      return true;
    }
  registry.push_back({text, cls});
  return true;
}

const std::vector<TCipherRegistryEntry>& CipherRegistry() { return Registry(); }

void ClearCipherRegistry() { Registry().clear(); }
