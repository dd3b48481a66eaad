// 8-bit string helpers of the system ANSI code page: replacing, splitting
// and joining, right ends and last occurrences, range compares, reversing,
// and case mapping through per-locale tables. Positions are 1-based.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

class TStrings;

LEXARO_EXCEPTION(ESxError, Exception);

// Rows of the case map, given as their offsets.
enum TCaseMapRow : int { cmLower = 0, cmUpper = 256, cmSwap = 512 };

// A set of byte values: bit b stands for byte b.
using TSxCharSet = std::bitset<256>;
TSxCharSet SxCharSet(std::string_view bytes);

// The tables are built from the user's locale on first use; the start-up
// of the unit builds them at once.
void BuildCharTypeTable();
void BuildCaseMap();

// flags: rfReplaceAll for every occurrence (else the first), rfIgnoreCase.
// Matches never overlap. An empty search raises ESxError "Search string
// cannot be blank" unless s is empty, which then becomes the replacement.
void ReplaceSubstring(std::string& s, std::string_view search, std::string_view replacement, TReplaceFlags flags);
std::string ReplaceChar(std::string_view s, char from, char to);
std::string ReplaceCharSet(std::string_view s, const TSxCharSet& set, char to);

std::string ReversedString(std::string_view s);
void ReverseInPlace(std::string& s);

std::string MapUpperCase(std::string_view s);
void MapCaseInPlace(std::string& s, TCaseMapRow row);
char CharToUpper(char c);
bool CharIsUpper(char c);
bool CharIsLower(char c);

// Compares s2 with the count bytes of s1 from start: 0 when equal, else the
// first differing byte of s1 minus that of s2 (unsigned bytes; only
// min(count, length of s2) bytes are compared). -1 when s1 (and not s2) is
// empty, s2 is empty or start < 1; -2 when count < 1 or the range does not
// lie within s1.
int CompareRange(std::string_view s1, std::string_view s2, int start, int count);
// Position of the last occurrence of sub in s (overlapping ones count);
// 0 when none or sub is empty.
int LastSubstrPos(std::string_view sub, std::string_view s);
// The last count bytes of s; all of s when count >= its length.
std::string RightChars(std::string_view s, int count);

// The lines each followed by the separator, the last separator removed;
// empty lines are skipped unless allowEmpty.
std::string JoinStringList(const TStrings& list, std::string_view separator, bool allowEmpty);
// piece gets the text before the first separator and s loses it with the
// separator; without a separator piece gets all of s and s becomes empty.
void TakeToken(std::string& s, char separator, std::string& piece);
// Clears list and adds the pieces between separators; a trailing separator
// adds no empty piece. Nothing happens without a list.
void SplitString(std::string s, char separator, TStrings* list);
