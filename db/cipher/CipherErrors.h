// Error classes of the cipher library: cipher misuse (with a numeric code),
// protection-chain faults and text-format conversion failures.
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"

class ECipherException : public Exception {
public:
  ECipherException(int32_t code, std::string message) : Exception(std::move(message)), FCode(code) {}
  int32_t Code() const noexcept { return FCode; }
  const char* ClassName() const noexcept override { return "ECipherException"; }

private:
  int32_t FCode;
};

// Code of ECipherException for a cipher used before it was keyed.
constexpr int32_t errCipherNotInitialized = 3;

LEXARO_EXCEPTION(EProtection, Exception);
LEXARO_EXCEPTION(EStringFormat, Exception);
