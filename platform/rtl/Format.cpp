// Placeholder until the full Format lands.
#include "platform/rtl/Format.h"

std::string Format(std::string_view pattern, std::span<const TVarRec>) { return std::string(pattern); }
std::wstring FormatW(std::wstring_view pattern, std::span<const TVarRec>) { return std::wstring(pattern); }
