// Text conversions of Utils: UTF-8, UTF-16 and the 8-bit code pages of
// modules, on top of the run-time layer's conversions.
#include "core/text/Utils.h"

#include "core/settings/Versification.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"

// The leading :: selects the run-time layer's function; without it the name would find this member
// again and recurse without end.
std::wstring Utils::Utf8ToWide(std::string_view s) { return ::Utf8ToWide(s); }

std::string Utils::WideToUtf8(std::wstring_view s) { return ::WideToUtf8(s); }

std::string Utils::WideToCodePage(std::wstring_view s, unsigned codePage) { return WideToAnsiBestFit(s, codePage); }

std::wstring Utils::CodePageToWide(std::string_view s, unsigned codePage) { return AnsiToWide(s, codePage); }

std::string Utils::CodePageToUtf8(std::string_view s, unsigned codePage) {
  return WideToUtf8(CodePageToWide(s, codePage));
}

std::string Utils::Utf8ToCodePage(std::string_view s, unsigned codePage) {
  // UTF-16 is the step between the two encodings, so the result follows WideToCodePage's rule for
  // characters the code page lacks.
  return WideToCodePage(Utf8ToWide(s), codePage);
}

std::wstring Utils::SwapByteOrder(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out) {
    auto u = static_cast<uint16_t>(c);
    // The shift works on a promoted int, so the inner cast must drop the bits above 16: 0x1234
    // gives 0x123412, cut to 0x3412.
    c = static_cast<wchar_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
  }
  return out;
}

unsigned Utils::CharsetToCodePage(uint8_t charset) {
  int codePage = ::CharsetToCodePage(charset);
  // A negative answer means an unknown charset; cast directly, -1 would become a huge code page
  // number instead of 0.
  return codePage < 0 ? 0 : static_cast<unsigned>(codePage);
}

uint8_t Utils::CodePageToCharset(unsigned codePage) { return GlobalUtils::CharsetFromCodePage(codePage); }

std::string Utils::JoinStrings(const TStrings& lines) {
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) text += lines.Strings(i);
  return text;
}
