// Format: printf-like text from a pattern and checked arguments.
// Language texts and settings are used as patterns, so a wrong or hostile
// pattern (unknown conversion, argument of the wrong kind, too few arguments,
// huge width) raises EConvertError and never reads past the arguments.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/VarRec.h"

std::string Format(std::string_view pattern, std::span<const TVarRec> args);
std::wstring FormatW(std::wstring_view pattern, std::span<const TVarRec> args);

inline std::string Format(std::string_view pattern, std::initializer_list<TVarRec> args) {
  return Format(pattern, std::span<const TVarRec>(args.begin(), args.size()));
}
inline std::wstring FormatW(std::wstring_view pattern, std::initializer_list<TVarRec> args) {
  return FormatW(pattern, std::span<const TVarRec>(args.begin(), args.size()));
}
