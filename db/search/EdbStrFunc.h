// The engine's string order and LIKE matching. The order follows the user's
// locale: when the locale orders the 256 single-byte characters strictly, the
// compare functions work from rank tables built once; otherwise they ask the
// locale directly. The Turkish locale (1055) has fixed tables of its own.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/Locale.h"

struct TdbCollation {
  TLocaleId Locale = 0;
  bool UseRankTables = false;
  std::array<uint8_t, 256> RankTable{};   // character code -> rank
  std::array<uint8_t, 256> UnrankTable{}; // rank -> character code
  std::array<uint8_t, 256> RankUpper{};   // rank -> rank of the upper-case form
  std::array<uint8_t, 256> RankLower{};   // rank -> rank of the lower-case form
};

// Builds the tables for a locale. The engine's first comparison builds them
// for the user's default locale when nobody has; tests pass their own.
void InitCollation(TLocaleId locale);
const TdbCollation& Collation();

// Zero-terminated single-byte strings; an absent string (nullptr) counts as
// empty. Results below 0, 0 or above 0.
int TblStrComp(const char* s1, const char* s2);
int TblStrLComp(const char* s1, const char* s2, int maxLen);
int TblStrIComp(const char* s1, const char* s2);
int TblStrLIComp(const char* s1, const char* s2, int maxLen);

// LIKE: "%" stands for any run and "_" for one character; there is no escape.
// A "%" followed by more pattern covers at most all but the last character
// (so "a%%" does not match "a").
bool MatchLike(const char* value, const char* pattern, bool ignoreCase);
bool MatchLikeW(const wchar_t* value, const wchar_t* pattern, bool ignoreCase);
