// Text and number helpers in the run-time layer's own conventions: positions
// are 1-based and 0 means "not found", Copy/Delete/Insert clamp instead of
// throwing, "Ansi" functions follow the system code page and user locale,
// the plain ones are ASCII only. Numbers always use "." as decimal separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---- Positions and pieces (1-based) ----------------------------------------

// Position of the first sub in s, 0 when absent or sub is empty.
int Pos(std::string_view sub, std::string_view s);
int Pos(std::wstring_view sub, std::wstring_view s);
// As Pos, starting the search at offset; 0 when offset is below 1 or past the end.
int PosEx(std::string_view sub, std::string_view s, int offset = 1);
int PosEx(std::wstring_view sub, std::wstring_view s, int offset = 1);
// As Pos, but in a double-byte system code page never matches at a trail byte.
int AnsiPos(std::string_view sub, std::string_view s);

// Up to count characters from index on; an index below 1 counts as 1.
std::string Copy(std::string_view s, int index, int count);
std::wstring Copy(std::wstring_view s, int index, int count);
// Removes up to count characters from index on; nothing when index is outside s.
void Delete(std::string& s, int index, int count);
void Delete(std::wstring& s, int index, int count);
// Inserts source before index (clamped to 1 .. length + 1).
void Insert(std::string_view source, std::string& s, int index);
void Insert(std::wstring_view source, std::wstring& s, int index);

// Remove characters <= ' ' from both ends / the start / the end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::wstring Trim(std::wstring_view s);
std::wstring TrimLeft(std::wstring_view s);
std::wstring TrimRight(std::wstring_view s);

// ---- Case and comparison ---------------------------------------------------

// ASCII letters only; other bytes unchanged.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Letters of the system code page (CharUpperBuffA / CharLowerBuffA).
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
std::wstring WideUpperCase(std::wstring_view s);
std::wstring WideLowerCase(std::wstring_view s);

// Results < 0, 0, > 0. CompareStr is byte order; CompareText ignores ASCII case.
int CompareStr(std::string_view s1, std::string_view s2);
int CompareText(std::string_view s1, std::string_view s2);
bool SameText(std::string_view s1, std::string_view s2);
// The user locale's order (CompareString); the Text forms ignore case.
int AnsiCompareStr(std::string_view s1, std::string_view s2);
int AnsiCompareText(std::string_view s1, std::string_view s2);
bool AnsiSameStr(std::string_view s1, std::string_view s2);
bool AnsiSameText(std::string_view s1, std::string_view s2);
int WideCompareStr(std::wstring_view s1, std::wstring_view s2);
int WideCompareText(std::wstring_view s1, std::wstring_view s2);
bool WideSameStr(std::wstring_view s1, std::wstring_view s2);
bool WideSameText(std::wstring_view s1, std::wstring_view s2);
// Zero-terminated forms; the L forms compare at most maxLen characters.
int AnsiStrComp(const char* s1, const char* s2);
int AnsiStrIComp(const char* s1, const char* s2);
int AnsiStrLComp(const char* s1, const char* s2, unsigned maxLen);
int AnsiStrLIComp(const char* s1, const char* s2, unsigned maxLen);

// ---- Replacing and quoting -------------------------------------------------

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
// Replaces the first (or every) occurrence of oldPattern; ignoring case goes
// by the system code page. An empty oldPattern changes nothing.
std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          TReplaceFlags flags);
std::wstring StringReplace(std::wstring_view s, std::wstring_view oldPattern, std::wstring_view newPattern,
                           TReplaceFlags flags);

// 'it''s' form: the quote around s, every quote inside doubled.
std::string QuotedStr(std::string_view s);
std::string AnsiQuotedStr(std::string_view s, char quote);
// Reads a quoted text from the start of src and advances src past it (a
// doubled quote inside stands for one). When src does not start with the
// quote, returns "" and leaves src alone; an unclosed text runs to the end.
std::string AnsiExtractQuotedStr(std::string_view& src, char quote);
// s without its quotes when it is one whole quoted text, else s unchanged.
std::string AnsiDequotedStr(std::string_view s, char quote);

// ---- Integers ---------------------------------------------------------------

std::string IntToStr(long long value);
std::string IntToStr(unsigned long long value);
inline std::string IntToStr(int value) { return IntToStr(static_cast<long long>(value)); }
inline std::string IntToStr(long value) { return IntToStr(static_cast<long long>(value)); }
inline std::string IntToStr(unsigned value) { return IntToStr(static_cast<unsigned long long>(value)); }
inline std::string IntToStr(unsigned long value) { return IntToStr(static_cast<unsigned long long>(value)); }
std::wstring IntToStrW(long long value);

// Upper-case hexadecimal with at least digits digits. Negative values show
// their two's complement in the width of their type (8 or 16 digits).
std::string IntToHex(uint64_t value, int digits);
// The value of a hexadecimal digit (either case); -1 for any other character.
int HexValue(unsigned c);
inline std::string IntToHex(int value, int digits) { return IntToHex(static_cast<uint64_t>(static_cast<uint32_t>(value)), digits); }
inline std::string IntToHex(long value, int digits) { return IntToHex(static_cast<uint64_t>(static_cast<uint32_t>(value)), digits); }
inline std::string IntToHex(unsigned value, int digits) { return IntToHex(static_cast<uint64_t>(value), digits); }
inline std::string IntToHex(unsigned long value, int digits) { return IntToHex(static_cast<uint64_t>(value), digits); }
inline std::string IntToHex(long long value, int digits) { return IntToHex(static_cast<uint64_t>(value), digits); }

// Integer text rule, one for the whole program: optional blanks (space, tab),
// an optional sign, then decimal digits or "$" / "0x" / "0X" and hexadecimal
// digits, and nothing after. Decimal values must fit the signed type; a
// hexadecimal value is a bit pattern of the type's width ("$FFFFFFFF" is -1
// for StrToInt) and the sign negates it. Anything else is not a number.
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
bool TryStrToInt(std::wstring_view s, int& value);
bool TryStrToInt64(std::wstring_view s, int64_t& value);
// Raise EConvertError "'s' is not a valid integer value".
int StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int StrToInt(std::wstring_view s);
int64_t StrToInt64(std::wstring_view s);
int StrToIntDef(std::string_view s, int defaultValue);
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue);
int StrToIntDef(std::wstring_view s, int defaultValue);
int64_t StrToInt64Def(std::wstring_view s, int64_t defaultValue);

// ---- Floating point ---------------------------------------------------------

// Blanks around, optional sign, digits with an optional "." fraction (at
// least one digit in all), optional exponent "e"/"E" [sign] digits. Values
// beyond the range of double are not numbers; tiny ones become 0.
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::wstring_view s, double& value);
// Raises EConvertError "'s' is not a valid floating point value".
double StrToFloat(std::string_view s);
double StrToFloat(std::wstring_view s);
double StrToFloatDef(std::string_view s, double defaultValue);

// Shortest text with up to 15 significant digits: 0.1 -> "0.1", 100 -> "100",
// 1e20 -> "1E20", 1e-5 -> "1E-5"; "NAN", "INF", "-INF" for the special values.
std::string FloatToStr(double value);
std::wstring FloatToStrW(double value);
