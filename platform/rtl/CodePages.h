// 8-bit text of a given code page: the mapping between code pages and GDI
// character sets, upper-casing in a code page other than the system's, and
// the character types of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The GDI character set the system gives for a code page, and back; -1 when
// it knows none.
int CodePageToCharset(unsigned codePage);
int CharsetToCodePage(unsigned charset);

// The characters of text that codePage (0: the system's) cannot hold, each
// once, in the order first met (a surrogate pair is one): those a
// conversion would turn into the default character or a look-alike. None
// for UTF-8, and none where the system cannot say (ISO-2022, UTF-7 ..., a
// page it does not know).
std::vector<std::wstring> CharsNotInCodePage(std::wstring_view text, unsigned codePage);

// Upper-cases text of the given code page: a byte whose character has an
// upper-case form that is again one byte of that code page takes that byte;
// every other byte stays.
void UpperCaseInCodePage(std::string& text, unsigned codePage);

// Character-type-1 flags.
enum : uint16_t {
  ctUpper = 0x0001,
  ctLower = 0x0002,
  ctDigit = 0x0004,
  ctSpace = 0x0008,
  ctPunct = 0x0010,
  ctControl = 0x0020,
  ctBlank = 0x0040,
  ctHexDigit = 0x0080,
  ctAlpha = 0x0100,
};
// The type-1 flags of each byte of text in the user's default locale;
// types receives length entries. False (types all 0) when the system fails.
bool AnsiCharTypes(const char* text, size_t length, uint16_t* types);

// What the system knows of each byte of a single-byte code page (0: the
// system's): its type-1 flags, and its lower- and upper-case forms where
// they are again one byte of that code page (else the byte itself). A byte
// the code page does not map has no flags.
struct TCodePageChars {
  uint16_t Types[256];
  uint8_t Lower[256];
  uint8_t Upper[256];
};
void GetCodePageChars(unsigned codePage, TCodePageChars& chars);
