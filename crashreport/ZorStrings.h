// String and number routines of the crash reporter. Texts are 8-bit strings;
// positions are 1-based. Case-insensitive comparison goes through one fixed
// Windows-1252 lower-case table, never the user's locale, so that a report
// reads the same on every machine. The number formatters fix the shapes that
// every bug report shows ("$" and lower-case hexadecimal).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

using TCharSet = std::bitset<256>;

// A set of the bytes of chars.
TCharSet MakeCharSet(std::string_view chars);

unsigned char LowerCaseByte(unsigned char c);

// Bounds are compared as unsigned numbers: toPos = -1 runs to the end, and
// fromPos > toPos searches backward (last occurrence first).
int SearchStr(std::string_view sub, std::string_view s, int fromPos = 1, int toPos = -1);
int SearchText(std::string_view sub, std::string_view s, int fromPos = 1, int toPos = -1);
bool StartsWithText(std::string_view sub, std::string_view s);
bool SameTextCp(std::string_view s1, std::string_view s2);
int FindCharSet(const TCharSet& set, std::string_view s, int fromPos = 1, int toPos = -1);

bool ReplaceAllStr(std::string& s, std::string_view findText, std::string_view replaceText);
bool ReplaceAllText(std::string& s, std::string_view findText, std::string_view replaceText);
bool DeleteCharSet(std::string& s, const TCharSet& set);
void KeepRange(std::string& s, int index, int count);
std::string RightPart(std::string_view s, int count);
char UpperChar(char c);
std::string UpperStr(std::string_view s);

std::string PadStr(std::string_view s, int minLen, char fillChar);
std::string DecStr(int32_t value, int minLen = 1, char fillChar = '0');
std::string DecStr(uint32_t value, int minLen = 1, char fillChar = '0');
std::string DecStr(int64_t value, int minLen = 1, char fillChar = '0');
std::string HexStr(int32_t value, int minLen = 1, char fillChar = '0');
std::string HexStr(uint32_t value, int minLen = 1, char fillChar = '0');
// Characters that are no digits count as 0, without an error.
int32_t NumFromChars(bool isHex, const char* chars, int count);

// The calling thread's locale's decimal separator, read once.
char LocaleDecimalSep();
std::string SizeStr(int64_t size);
std::string SizeStr(int64_t size, char decimalSep);

int ListCount(std::string_view s, char separator);
std::string ListItem(std::string_view s, int index, char separator);
bool ListContainsText(std::string_view list, std::string_view item, char separator);
void TidyList(std::string& s, char separator);

// The system's text for an error code, on one line.
std::string ErrorText(uint32_t code);
std::string UnscrambleStr(std::string_view s);

// A name of a system library or routine, kept scrambled in the program file so
// that tools which rewrite such names leave the reporter's own look-ups alone.
constexpr unsigned char ZorScrambleKey = 0x5c;
template <std::size_t N>
struct TScrambledName {
  char Bytes[N - 1] = {};
  constexpr TScrambledName(const char (&text)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) Bytes[i] = static_cast<char>(text[i] ^ ZorScrambleKey);
  }
  std::string Plain() const { return UnscrambleStr(std::string_view(Bytes, N - 1)); }
};
std::string AnsiToWideBytes(std::string_view s, bool addTerminator);
