// Conversions between 8-bit text in a code page, UTF-8 and UTF-16.
// The UTF-8 pair is our own and never lossy for well-formed text; the code
// page pair goes through the system and marks what the target cannot hold
// with '?' (no "best fit" look-alikes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr unsigned CP_SYSTEM_ANSI = 0; // the system code page (CP_ACP)
constexpr unsigned CP_UTF8_PAGE = 65001;

// The system ANSI code page (GetACP).
unsigned SystemCodePage();

// 8-bit text in codePage (0: the system's) to UTF-16, and back. Code page
// 65001 uses the UTF-8 functions below. An unknown code page raises
// EConvertError.
std::wstring AnsiToWide(std::string_view s, unsigned codePage = CP_SYSTEM_ANSI);
std::string WideToAnsi(std::wstring_view s, unsigned codePage = CP_SYSTEM_ANSI);
// The system's conversion as it stands: no flags and no default character,
// so that a character the code page lacks becomes the system's look-alike
// ("\u0101" gives "a") or, failing one, the code page's own default character.
std::string WideToAnsiBestFit(std::wstring_view s, unsigned codePage = CP_SYSTEM_ANSI);
// A text kept whole beside its 8-bit form, which callers may have set anew
// since: the whole text while it still says what narrow says, else narrow
// read in the system code page.
std::wstring KeptWide(std::wstring_view wide, std::string_view narrow);

// Every ill-formed sequence (stray continuation byte, overlong or cut-off
// sequence, value above U+10FFFF) becomes one U+FFFD per maximal broken
// part. A surrogate pair written as two 3-byte sequences (as older 8-bit
// conversions did) is read back as that pair; a lone encoded surrogate is
// broken. unitStarts, when given, receives for each unit the offset of the
// byte its character (or broken part) starts at.
std::wstring Utf8ToWide(std::string_view s, std::vector<size_t>* unitStarts = nullptr);
// A surrogate pair becomes one 4-byte sequence; a surrogate without its
// partner becomes U+FFFD (EF BF BD).
std::string WideToUtf8(std::wstring_view s);
