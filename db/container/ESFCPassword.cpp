// Password blocks: writing a new one with a random key, checking a password
// against one and deriving the key it protects.
#include "db/container/ESFCPassword.h"

#include <chrono>
#include <cstring>
#include <random>

#include "db/container/ESFCBytes.h"
#include "db/container/ESFCCodec.h"
#include "platform/rtl/Exceptions.h"

namespace {

constexpr char kHintKey[] = "pW7;kR.>!Vz%&831m";

std::mt19937& Generator() {
  // The seeding lambda runs once, on the first call; later calls continue the same sequence.
  static std::mt19937 gen([] {
    std::random_device rd;
    auto now = static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return rd() ^ now;
  }());
  return gen;
}

} // namespace

void WritePasswordBlock(TESFCPasswordBlock& block, const std::string& password, const std::string& hintQuestion,
                        const std::string& hintAnswer) {
  // Both limits are checked before block is touched, so a throw leaves it as it was. They also
  // keep the copies below inside their fields: 32 password bytes from offset 32 end at 64, where
  // the key's CRC starts, and 100 question bytes from 72 end at 172, the block's size.
  if (password.size() > ESFCMaxPasswordLength)
    throw Exception("Password length should be shorter then " + std::to_string(ESFCMaxPasswordLength));
  if (hintQuestion.size() > ESFCMaxHintQuestionLength)
    throw Exception("Question length should be shorter then " + std::to_string(ESFCMaxHintQuestionLength));
  uint8_t key[32];
  std::uniform_int_distribution<int> byte(1, 254);
  for (uint8_t& b : key) b = static_cast<uint8_t>(byte(Generator()));
  block.fill(0);
  // Taken over the plain key, before it is enciphered in place, because the check compares it with
  // the CRC of the deciphered bytes.
  esfc::PutU32(&block[64], esfc::Crc16(key, 32));
  std::memcpy(&block[0], key, 32);
  esfc::EncipherBuffer(password, &block[0], 32);
  // Without both texts, bytes 32 to 63 and 68 to 171 stay zero.
  if (!hintQuestion.empty() && !hintAnswer.empty()) {
    std::memcpy(&block[72], hintQuestion.data(), hintQuestion.size());
    std::memcpy(&block[32], password.data(), password.size());
    esfc::EncipherBuffer(kHintKey, &block[72], 100);
    // Covers the whole zero-padded field, so it must precede the enciphering under the answer.
    esfc::PutU32(&block[68], esfc::Crc16(&block[32], 32));
    esfc::EncipherBuffer(hintAnswer, &block[32], 32);
  }
}

bool CheckPasswordBlock(const TESFCPasswordBlock& block, const std::string& password, std::string& key) {
  // Returns at once, leaving key unchanged.
  if (password.empty()) return false;
  auto start = std::chrono::steady_clock::now();
  uint8_t trial[32];
  do {
    // Deciphering works in place, so each pass starts from a new copy of the stored bytes.
    std::memcpy(trial, &block[0], 32);
    esfc::DecipherBuffer(password, trial, 32);
    (void)esfc::Crc16(trial, 32);
  } while (std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(255));
  std::memcpy(trial, &block[0], 32);
  esfc::DecipherBuffer(password, trial, 32);
  key.assign(reinterpret_cast<const char*>(trial), 32);
  key.push_back('\0');
  return esfc::Crc16(trial, 32) == esfc::GetU32(&block[64]);
}
