// String helpers over 8-bit text and the locale's case tables.
#include "core/strutil/SxStrings.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/StringList.h"

namespace {

// Searches, cuts, joins and case-maps 8-bit strings. Case mapping rests on one pair of locale
// tables, which Tables() fills on its first call and then hands out unchanged to the case helpers
// and to the case-insensitive path of ReplaceSubstring. Each row of CaseMap has 256 entries, so an
// entry sits at row offset plus byte value. SplitString repeats TakeToken until its text is used
// up.
struct TCaseTables {
  std::array<uint16_t, 256> CharTypeTable{};
  std::array<uint8_t, 768> CaseMap{};
};

TCaseTables MakeTables() {
  TCaseTables t;
  char bytes[256];
  for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
  // Must run before the loop below, which reads each byte's type to fill the swap row.
  AnsiCharTypes(bytes, sizeof bytes, t.CharTypeTable.data());
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    uint8_t lower = static_cast<uint8_t>(AnsiLowerCase(one)[0]);
    uint8_t upper = static_cast<uint8_t>(AnsiUpperCase(one)[0]);
    uint16_t type = t.CharTypeTable[b];
    t.CaseMap[cmLower + b] = lower;
    t.CaseMap[cmUpper + b] = upper;
    t.CaseMap[cmSwap + b] = (type & ctUpper) ? lower : (type & ctLower) ? upper : static_cast<uint8_t>(b);
  }
  return t;
}

const TCaseTables& Tables() {
  static const TCaseTables tables = MakeTables();
  return tables;
}

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
inline uint8_t Upper(char c) { return Tables().CaseMap[cmUpper + static_cast<uint8_t>(c)]; }

} // namespace

void BuildCharTypeTable() { Tables(); }
void BuildCaseMap() { Tables(); }

TSxCharSet SxCharSet(std::string_view bytes) {
  TSxCharSet set;
  for (char c : bytes) set.set(static_cast<uint8_t>(c));
  return set;
}

void ReplaceSubstring(std::string& s, std::string_view search, std::string_view replacement, TReplaceFlags flags) {
  if (search.empty()) {
    if (!s.empty()) throw ESxError("Search string cannot be blank");
    s.assign(replacement);
    return;
  }
  if (s.empty()) return;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // The key is folded once here, while the text's bytes are folded one at a time as they are
  // compared.
  const std::string key = ignoreCase ? AnsiUpperCase(search) : std::string(search);
  auto same = [&](char a, char k) { return ignoreCase ? Upper(a) == static_cast<uint8_t>(k) : a == k; };

  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (!same(s[i], key[0])) {
      out += s[i++];
      continue;
    }
    bool match = s.size() - i >= key.size();
    for (size_t k = 1; match && k < key.size(); ++k) match = same(s[i + k], key[k]);
    if (!match) {
      out += s[i++];
      continue;
    }
    out.append(replacement);
    // Going past the whole hit keeps matches apart: replacing every "aa" in "aaa" with "b" gives
    // "ba".
    i += key.size();
    if (!(flags & rfReplaceAll)) {
      out.append(s, i, std::string::npos);
      break;
    }
  }
  s = std::move(out);
}

std::string ReplaceChar(std::string_view s, char from, char to) {
  std::string r(s);
  std::replace(r.begin(), r.end(), from, to);
  return r;
}

std::string ReplaceCharSet(std::string_view s, const TSxCharSet& set, char to) {
  std::string r(s);
  for (char& c : r)
    if (set.test(static_cast<uint8_t>(c))) c = to;
  return r;
}

std::string ReversedString(std::string_view s) {
  std::string r(s);
  ReverseInPlace(r);
  return r;
}

void ReverseInPlace(std::string& s) { std::reverse(s.begin(), s.end()); }

std::string MapUpperCase(std::string_view s) {
  std::string r(s);
  MapCaseInPlace(r, cmUpper);
  return r;
}

void MapCaseInPlace(std::string& s, TCaseMapRow row) {
  assert(row == cmLower || row == cmUpper || row == cmSwap);
  // The row is an offset into CaseMap, so another value would mix rows or run past the end; where
  // asserts are compiled out, s is left unchanged.
  if (row != cmLower && row != cmUpper && row != cmSwap) return;
  const auto& map = Tables().CaseMap;
  for (char& c : s) c = static_cast<char>(map[row + static_cast<uint8_t>(c)]);
}

char CharToUpper(char c) { return static_cast<char>(Upper(c)); }
bool CharIsUpper(char c) { return (Tables().CharTypeTable[static_cast<uint8_t>(c)] & ctUpper) != 0; }
bool CharIsLower(char c) { return (Tables().CharTypeTable[static_cast<uint8_t>(c)] & ctLower) != 0; }

int CompareRange(std::string_view s1, std::string_view s2, int start, int count) {
  if (s1.empty()) return s2.empty() ? 0 : -1;
  if (s2.empty() || start < 1) return -1;
  if (count < 1) return -2;
  const auto len1 = static_cast<long long>(s1.size());
  // Testing start first and then subtracting avoids the sum start + count, which could overflow an
  // int. With six bytes and start 3, a count of 4 fits and 5 gives -2.
  if (start > len1 || count > len1 - start + 1) return -2;
  size_t n = std::min(static_cast<size_t>(count), s2.size());
  for (size_t k = 0; k < n; ++k) {
    int a = static_cast<uint8_t>(s1[static_cast<size_t>(start - 1) + k]);
    int b = static_cast<uint8_t>(s2[k]);
    if (a != b) return a - b;
  }
  return 0;
}

int LastSubstrPos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  int last = 0;
  size_t from = 0; // 0-based start of the next search
  while (from < s.size()) {
    int p = AnsiPos(sub, s.substr(from));
    if (p == 0) break;
    last = static_cast<int>(from) + p;
    // Stepping one byte finds overlapping hits: for "aa" in "aaa", last becomes 1, then 2, and
    // searching the final "a" ends the loop.
    from = static_cast<size_t>(last); // the byte after the hit's first byte
  }
  return last;
}

std::string RightChars(std::string_view s, int count) {
  // Handled before the casts, where a negative count would turn into a huge size.
  if (count <= 0) return std::string();
  if (static_cast<size_t>(count) >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - static_cast<size_t>(count)));
}

std::string JoinStringList(const TStrings& list, std::string_view separator, bool allowEmpty) {
  std::string r;
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    std::string line = list.Strings(i);
    if (line.empty() && !allowEmpty) continue;
    r += line;
    r += separator;
    any = true;
  }
  // With no line added r is empty, and subtracting the separator's length could wrap below zero.
  if (any) r.resize(r.size() - separator.size());
  return r;
}

void TakeToken(std::string& s, char separator, std::string& piece) {
  size_t p = s.find(separator);
  if (p == std::string::npos) {
    piece = std::move(s);
    // A moved-from string has unspecified content, so it is emptied explicitly; SplitString's loop
    // ends on this.
    s.clear();
  } else {
    piece = s.substr(0, p);
    s.erase(0, p + 1);
  }
}

void SplitString(std::string s, char separator, TStrings* list) {
  if (!list) return;
  list->BeginUpdate();
  try {
    list->Clear();
    std::string piece;
    // With "," as separator, "a,,b," adds "a", an empty piece and "b"; then s is empty and the
    // loop stops.
    while (!s.empty()) {
      TakeToken(s, separator, piece);
      list->Add(piece);
    }
  } catch (...) {
    list->EndUpdate();
    throw;
  }
  list->EndUpdate();
}
