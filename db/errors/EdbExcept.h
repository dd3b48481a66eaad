// EdbException: the engine's coded error, whose message comes from the fixed
// code table and ends with " - Native error: " and the code in five digits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"

class EdbException : public Exception {
public:
  // componentName: the Name of the component the error concerns; empty for none.
  explicit EdbException(int32_t code, std::string_view componentName = {});
  // The code's message is a template filled with args (%s text, %d integer).
  EdbException(int32_t code, std::span<const TVarRec> args, std::string_view componentName = {});
  EdbException(int32_t code, std::initializer_list<TVarRec> args, std::string_view componentName = {})
      : EdbException(code, std::span<const TVarRec>(args.begin(), args.size()), componentName) {}

  int32_t MessageIndex() const noexcept { return FMessageIndex; }
  int32_t NativeError() const noexcept { return FNativeError; }
  const char* ClassName() const noexcept override { return "EdbException"; }

private:
  void Build(int32_t code, const std::span<const TVarRec>* args, std::string_view componentName);
  int32_t FMessageIndex = 0;
  int32_t FNativeError = 0;
};

// Codes the engine raises itself.
enum : int32_t {
  dbeDistinctIndexMissing = 32,
  dbeFilterNotBoolean = 54,
  dbeIndexFieldNotFound = 1067,
  dbeNoExpressionValue = 1070,
  dbeRecordFilterNotBoolean = 1071,
};

// Prefix followed by a number below 100000 drawn from a pseudo-random value
// plus the tick count, for temporary index and field names.
std::string MakeUniqueName(std::string_view prefix);
