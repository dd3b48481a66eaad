// Locale services: string comparison by a locale, the user's default locale,
// and single-byte case mapping in the ANSI code page.
#pragma once

#include <cstdint>
#include <string_view>

using TLocaleId = uint32_t;

enum : uint32_t {
  lcfIgnoreCase = 0x1,  // NORM_IGNORECASE
  lcfStringSort = 0x2,  // SORT_STRINGSORT: punctuation sorts as symbols
};

TLocaleId GetUserDefaultLocaleId();

// Compares by the locale's order; gives -1, 0 or 1. The texts may hold NUL
// characters (their lengths are taken as given). 8-bit text is in the ANSI
// code page.
int CompareStringLocale(TLocaleId locale, uint32_t flags, std::string_view a, std::string_view b);
int CompareStringLocaleW(TLocaleId locale, uint32_t flags, std::wstring_view a, std::wstring_view b);

// One ANSI character in upper or lower case, as the system maps it.
unsigned char AnsiCharUpper(unsigned char c);
unsigned char AnsiCharLower(unsigned char c);
