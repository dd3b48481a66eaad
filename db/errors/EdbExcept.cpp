// Builds the messages of EdbException and the unique names for temporary objects.
#include "db/errors/EdbExcept.h"

#include <random>

#include "db/errors/EdbConst.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysInfo.h"

namespace {

int32_t LookUpMessageIndex(int32_t code) {
  for (const TdbErrorCode& pair : TblErrorCodes)
    if (pair.Code == code) return pair.MessageIndex;
  return 0;
}

// The code as "%5d" would write it, with the padding blanks turned into zeros.
std::string FiveDigits(int32_t code) {
  std::string digits = std::to_string(code);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

} // namespace

EdbException::EdbException(int32_t code, std::string_view componentName) : Exception(std::string()) {
  Build(code, nullptr, componentName);
}

EdbException::EdbException(int32_t code, std::span<const TVarRec> args, std::string_view componentName)
    : Exception(std::string()) {
  Build(code, &args, componentName);
}

void EdbException::Build(int32_t code, const std::span<const TVarRec>* args, std::string_view componentName) {
  FNativeError = code;
  FMessageIndex = LookUpMessageIndex(code);
  // Codes listed without a text read as unknown; never index outside the table.
  const bool hasText = FMessageIndex >= 0 && FMessageIndex < static_cast<int32_t>(TblErrorMessages.size());
  std::string text = TblErrorMessages[hasText ? FMessageIndex : 0];
  if (args) {
    try {
      text = Format(text, *args);
    } catch (const Exception&) {
      // Arguments that do not fit the template: keep the bare template rather
      // than lose the error being reported.
    }
  }
  if (!componentName.empty()) text = std::string(componentName) + ": " + text;
  text += " - Native error: " + FiveDigits(code);
  SetMessage(std::move(text));
}

std::string MakeUniqueName(std::string_view prefix) {
  static std::minstd_rand generator{std::random_device{}()};
  std::uniform_int_distribution<uint32_t> draw(0, 2147483646u);
  const uint32_t sum = draw(generator) + GetTickCount32(); // wraps at 2^32 on purpose
  return std::string(prefix) + std::to_string(sum % 100000u);
}
