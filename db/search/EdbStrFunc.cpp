// Collation tables, the four compare functions and the LIKE matcher.
#include "db/search/EdbStrFunc.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <numeric>
#include <string_view>
#include <vector>

#include "db/search/TurkishTables.h"

namespace {

TdbCollation gCollation;
bool gCollationReady = false;

const TdbCollation& Current() {
  if (!gCollationReady) InitCollation(GetUserDefaultLocaleId());
  return gCollation;
}

void BuildLocaleRanks(TdbCollation& c) {
  // Rank = how many codes compare below this one. Sorting finds the same
  // counts with far fewer calls than comparing every pair.
  auto compare = [&](int a, int b) {
    const char ca = static_cast<char>(a), cb = static_cast<char>(b);
    return CompareStringLocale(c.Locale, 0, std::string_view(&ca, 1), std::string_view(&cb, 1));
  };
  // Code 0 is the terminator, never a character of a text: it ranks first so
  // that a text always sorts before its longer continuations.
  std::vector<int> codes(255);
  std::iota(codes.begin(), codes.end(), 1);
  std::stable_sort(codes.begin(), codes.end(), [&](int a, int b) { return compare(a, b) < 0; });
  c.RankTable[0] = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    size_t first = i;
    while (first > 0 && compare(codes[first - 1], codes[i]) == 0) --first;
    c.RankTable[static_cast<size_t>(codes[i])] = static_cast<uint8_t>(first + 1);
  }
}

} // namespace

void InitCollation(TLocaleId locale) {
  TdbCollation c;
  c.Locale = locale;
  const bool turkish = locale == kTurkishLocale;
  if (turkish) {
    for (int rank = 0; rank < 256; ++rank) c.RankTable[TurkishRankOrder[static_cast<size_t>(rank)]] = uint8_t(rank);
  } else {
    BuildLocaleRanks(c);
  }
  std::array<bool, 256> seen{};
  for (int code = 0; code < 256; ++code) {
    c.UnrankTable[c.RankTable[static_cast<size_t>(code)]] = static_cast<uint8_t>(code);
    seen[c.RankTable[static_cast<size_t>(code)]] = true;
  }
  c.UseRankTables = std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
  if (c.UseRankTables) {
    for (int code = 0; code < 256; ++code) {
      const auto n = static_cast<uint8_t>(code);
      const uint8_t upper = turkish ? TurkishUpper(n) : AnsiCharUpper(n);
      const uint8_t lower = turkish ? TurkishLower(n) : AnsiCharLower(n);
      c.RankUpper[c.RankTable[n]] = c.RankTable[upper];
      c.RankLower[c.RankTable[n]] = c.RankTable[lower];
    }
  }
  gCollation = c;
  gCollationReady = true;
}

const TdbCollation& Collation() { return Current(); }

namespace {

// Rank comparison over at most maxLen positions (negative: no limit). The
// terminator is a position of its own, ranked first.
int RankCompare(const TdbCollation& c, const char* s1, const char* s2, int maxLen, bool ignoreCase) {
  for (int i = 0; maxLen < 0 || i < maxLen; ++i) {
    const auto c1 = static_cast<uint8_t>(s1[i]), c2 = static_cast<uint8_t>(s2[i]);
    const int r1 = c.RankTable[c1], r2 = c.RankTable[c2];
    if (r1 != r2) {
      if (!ignoreCase) return r1 - r2;
      const int u1 = c.RankUpper[static_cast<size_t>(r1)], u2 = c.RankUpper[static_cast<size_t>(r2)];
      if (u1 != u2) return u1 - u2;
      // Equal ignoring case; but never step past the end of either text.
      if (c1 == 0 || c2 == 0) return r1 - r2;
    } else if (c1 == 0) {
      return 0;
    }
  }
  return 0;
}

int LocaleCompare(const TdbCollation& c, const char* s1, const char* s2, int maxLen, bool ignoreCase) {
  if (maxLen == 0) return 0;
  const size_t limit = maxLen < 0 ? SIZE_MAX : static_cast<size_t>(maxLen);
  const std::string_view a(s1, strnlen(s1, limit)), b(s2, strnlen(s2, limit));
  return CompareStringLocale(c.Locale, ignoreCase ? uint32_t(lcfIgnoreCase) : 0u, a, b);
}

int Compare(const char* s1, const char* s2, int maxLen, bool ignoreCase) {
  if (!s1) s1 = "";
  if (!s2) s2 = "";
  const TdbCollation& c = Current();
  return c.UseRankTables ? RankCompare(c, s1, s2, maxLen, ignoreCase) : LocaleCompare(c, s1, s2, maxLen, ignoreCase);
}

// The LIKE rule, solved column by column from the end of the pattern so that
// a pattern with many "%" costs value length x pattern length steps and no
// more (trying every split recursively grows exponentially).
//   match(i, j): the value from i matches the pattern from j.
template <typename Char, typename RestIsPercent, typename Same>
bool Like(std::basic_string_view<Char> v, std::basic_string_view<Char> p, RestIsPercent restIsPercent, Same same) {
  const size_t n = v.size(), m = p.size();
  std::vector<char> next(n + 1), row(n + 1); // match(., j + 1) and match(., j)
  for (size_t j = m + 1; j-- > 0;) {
    if (j < m && restIsPercent(p.substr(j))) {
      std::fill(row.begin(), row.end(), 1);
    } else {
      row[n] = j == m;
      if (j == m) {
        std::fill(row.begin(), row.begin() + static_cast<ptrdiff_t>(n), 0); // pattern ended, value did not
      } else if (p[j] == Char('%')) {
        // Covers 0 to (characters left - 1): some later start before the end matches.
        char any = 0;
        for (size_t i = n; i-- > 0;) {
          any |= next[i];
          row[i] = any;
        }
      } else {
        for (size_t i = 0; i < n; ++i) row[i] = next[i + 1] && (p[j] == Char('_') || same(v[i], p[j]));
      }
    }
    std::swap(row, next);
  }
  return next[0] != 0;
}

} // namespace

int TblStrComp(const char* s1, const char* s2) { return Compare(s1, s2, -1, false); }
int TblStrLComp(const char* s1, const char* s2, int maxLen) { return maxLen <= 0 ? 0 : Compare(s1, s2, maxLen, false); }
int TblStrIComp(const char* s1, const char* s2) { return Compare(s1, s2, -1, true); }
int TblStrLIComp(const char* s1, const char* s2, int maxLen) { return maxLen <= 0 ? 0 : Compare(s1, s2, maxLen, true); }

bool MatchLike(const char* value, const char* pattern, bool ignoreCase) {
  const std::string_view v(value ? value : ""), p(pattern ? pattern : "");
  return Like<char>(
      v, p, [](std::string_view rest) { return rest == "%"; },
      [ignoreCase](char a, char b) {
        const char sa[2] = {a, 0}, sb[2] = {b, 0};
        return (ignoreCase ? TblStrLIComp(sa, sb, 1) : TblStrLComp(sa, sb, 1)) == 0;
      });
}

bool MatchLikeW(const wchar_t* value, const wchar_t* pattern, bool ignoreCase) {
  const std::wstring_view v(value ? value : L""), p(pattern ? pattern : L"");
  const TLocaleId locale = Current().Locale;
  const uint32_t flags = lcfStringSort | (ignoreCase ? uint32_t(lcfIgnoreCase) : 0u);
  return Like<wchar_t>(
      v, p, [locale](std::wstring_view rest) { return CompareStringLocaleW(locale, 0, rest, L"%") == 0; },
      [locale, flags](wchar_t a, wchar_t b) {
        return CompareStringLocaleW(locale, flags, std::wstring_view(&a, 1), std::wstring_view(&b, 1)) == 0;
      });
}
