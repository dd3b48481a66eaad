// Locale comparison and case mapping through the system's national-language calls.
#include "platform/rtl/Locale.h"

#include <windows.h>

namespace {

DWORD SystemFlags(uint32_t flags) {
  // Translates flag by flag, so bits other than the two known here never reach the system call.
  DWORD result = 0;
  if (flags & lcfIgnoreCase) result |= NORM_IGNORECASE;
  if (flags & lcfStringSort) result |= SORT_STRINGSORT;
  return result;
}

int CompareResultSign(int cstr) {
  // A failed call (bad locale) orders nothing: treat as equal rather than
  // invent an order.
  if (cstr == 0) return 0;
  // The system answers 1, 2 or 3 for less, equal and greater; taking away CSTR_EQUAL (2) gives -1,
  // 0 or 1.
  return cstr - CSTR_EQUAL;
}

} // namespace

TLocaleId GetUserDefaultLocaleId() { return GetUserDefaultLCID(); }

int CompareStringLocale(TLocaleId locale, uint32_t flags, std::string_view a, std::string_view b) {
  // Explicit lengths are passed because a string_view need not end in a NUL.
  return CompareResultSign(CompareStringA(locale, SystemFlags(flags), a.data(), static_cast<int>(a.size()), b.data(),
                             static_cast<int>(b.size())));
}

int CompareStringLocaleW(TLocaleId locale, uint32_t flags, std::wstring_view a, std::wstring_view b) {
  return CompareResultSign(CompareStringW(locale, SystemFlags(flags), a.data(), static_cast<int>(a.size()), b.data(),
                             static_cast<int>(b.size())));
}

unsigned char AnsiCharUpper(unsigned char c) {
  char buffer[1] = {static_cast<char>(c)};
  // The buffer form takes a count and maps in place, so the single byte needs no terminator. The
  // casts on either side keep bytes above 127 intact where char is signed.
  CharUpperBuffA(buffer, 1);
  return static_cast<unsigned char>(buffer[0]);
}

unsigned char AnsiCharLower(unsigned char c) {
  char buffer[1] = {static_cast<char>(c)};
  CharLowerBuffA(buffer, 1);
  return static_cast<unsigned char>(buffer[0]);
}
