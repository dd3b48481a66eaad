// String and number routines of the crash reporter.
#include "crashreport/ZorStrings.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace {

constexpr TScrambledName StatusLibrary("ntdll.dll");
constexpr TScrambledName StatusRoutine("RtlNtStatusToDosError");
constexpr TScrambledName NetMessageLibrary("netmsg.dll");
constexpr TScrambledName UnknownErrorPrefix("Unknown error");

// Built at compile time, so comparisons don't depend on the locale of the thread. Capitals move up
// by 32, 0xC0 to 0xE0 for example, while 0xD7 keeps its value.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c + 32);
  t[0x8A] = 0x9A;
  t[0x8C] = 0x9C;
  t[0x8E] = 0x9E;
  t[0x9F] = 0xFF;
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) t[c] = static_cast<unsigned char>(c + 32);
  return t;
}
constexpr std::array<unsigned char, 256> LowerTable = MakeLowerTable();

// Characters that are no digits give 0 and can't be told from "0" by the table alone; HexStr
// therefore tests for "0" separately.
constexpr std::array<unsigned char, 256> MakeDigitTable() {
  std::array<unsigned char, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<unsigned char>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<unsigned char>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 10);
  return t;
}
constexpr std::array<unsigned char, 256> DigitTable = MakeDigitTable();

// The cast keeps characters above 127 from becoming negative indexes.
unsigned char Lower(char c) { return LowerTable[static_cast<unsigned char>(c)]; }

// The caller must make sure that sub fits into s at this offset, because the loop that ignores
// case reads s without a check.
bool MatchAt(std::string_view sub, std::string_view s, std::size_t at, bool ignoreCase) {
  if (!ignoreCase) return s.compare(at, sub.size(), sub) == 0;
  for (std::size_t i = 0; i < sub.size(); ++i)
    if (Lower(sub[i]) != Lower(s[at + i])) return false;
  return true;
}

// Positions count from 1, 0 means not found, and the bounds limit where a match may start. Read as
// unsigned, -1 lies behind any text and so means the end. When fromPos is greater than toPos the
// search runs backwards: "a" in "banana" is found at 2 from 1 to -1, and at 6 from -1 to 1.
int Search(std::string_view sub, std::string_view s, int fromPos, int toPos, bool ignoreCase) {
  if (fromPos == 0 || toPos == 0 || sub.empty() || s.empty() || sub.size() > s.size()) return 0;
  const uint64_t from = static_cast<uint32_t>(fromPos), to = static_cast<uint32_t>(toPos);
  const uint64_t last = s.size() - sub.size(); // 0-based last possible start
  if (from <= to) {
    for (uint64_t i = from - 1, end = std::min(to - 1, last); i <= end; ++i)
      if (MatchAt(sub, s, i, ignoreCase)) return static_cast<int>(i + 1);
  } else {
    // The index is signed because it reaches -1 when a search down to position 1 finds nothing.
    for (int64_t i = static_cast<int64_t>(std::min(from - 1, last)); i >= static_cast<int64_t>(to - 1); --i)
      if (MatchAt(sub, s, static_cast<std::size_t>(i), ignoreCase)) return static_cast<int>(i + 1);
  }
  return 0;
}

// Builds a new text, so inserted text isn't searched again and replacing "a" by "aa" ends. Matches
// don't overlap: "aa" replaced by "b" turns "aaa" into "ba". Without a match s stays untouched.
bool ReplaceAll(std::string& s, std::string_view findText, std::string_view replaceText, bool ignoreCase) {
  if (findText.empty() || findText.size() > s.size()) return false;
  std::string out;
  bool any = false;
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + findText.size() <= s.size() && MatchAt(findText, s, i, ignoreCase)) {
      out.append(replaceText);
      i += findText.size();
      any = true;
    } else {
      out.push_back(s[i++]);
    }
  }
  if (any) s = std::move(out);
  return any;
}

std::string HexDigits(uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string r;
  // Runs at least once, so that zero gives "0" and not an empty text.
  do {
    r.insert(r.begin(), digits[value & 15]);
    value >>= 4;
  } while (value);
  return r;
}

} // namespace

TCharSet MakeCharSet(std::string_view chars) {
  TCharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

unsigned char LowerCaseByte(unsigned char c) { return LowerTable[c]; }

int SearchStr(std::string_view sub, std::string_view s, int fromPos, int toPos) {
  return Search(sub, s, fromPos, toPos, false);
}

int SearchText(std::string_view sub, std::string_view s, int fromPos, int toPos) {
  return Search(sub, s, fromPos, toPos, true);
}

// The prefix comes first in the arguments. The length test must precede MatchAt, which relies on
// it.
bool StartsWithText(std::string_view sub, std::string_view s) {
  return s.size() >= sub.size() && MatchAt(sub, s, 0, true);
}

bool SameTextCp(std::string_view s1, std::string_view s2) {
  return s1.size() == s2.size() && MatchAt(s1, s2, 0, true);
}

// Returns the first position from 1 whose character is in the set, or 0. Unlike the text search, a
// bound of 0 is raised to 1 here instead of ending the search.
int FindCharSet(const TCharSet& set, std::string_view s, int fromPos, int toPos) {
  if (s.empty()) return 0;
  const int64_t n = static_cast<int64_t>(s.size());
  // As in the position search, bounds are unsigned: -1 means the end.
  auto clamp = [n](int p) { return std::clamp<int64_t>(static_cast<uint32_t>(p), 1, n); };
  const int64_t from = clamp(fromPos), to = clamp(toPos);
  const int64_t step = from <= to ? 1 : -1;
  for (int64_t i = from;; i += step) {
    if (set.test(static_cast<unsigned char>(s[i - 1]))) return static_cast<int>(i);
    // Tested after the character, so that the position toPos itself is still searched in both
    // directions.
    if (i == to) break;
  }
  return 0;
}

bool ReplaceAllStr(std::string& s, std::string_view findText, std::string_view replaceText) {
  return ReplaceAll(s, findText, replaceText, false);
}

bool ReplaceAllText(std::string& s, std::string_view findText, std::string_view replaceText) {
  return ReplaceAll(s, findText, replaceText, true);
}

bool DeleteCharSet(std::string& s, const TCharSet& set) {
  const std::size_t before = s.size();
  std::erase_if(s, [&set](char c) { return set.test(static_cast<unsigned char>(c)); });
  return s.size() != before;
}

// Keeps count characters from the 1-based index: "abcdef" with 2 and 3 becomes "bcd". A count
// beyond the end is cut off there; a negative count or an index behind the text leaves nothing.
void KeepRange(std::string& s, int index, int count) {
  if (index < 1) index = 1;
  if (count < 0 || static_cast<std::size_t>(index) > s.size()) {
    s.clear();
    return;
  }
  s = s.substr(static_cast<std::size_t>(index) - 1, static_cast<std::size_t>(count));
}

std::string RightPart(std::string_view s, int count) {
  if (count <= 0) return {};
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), s.size());
  return std::string(s.substr(s.size() - n));
}

// Covers a to z and three more letters, so it is not the reverse of LowerCaseByte: 0xC9 is lowered
// to 0xE9, but 0xE9 stays as it is here.
char UpperChar(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if ((b >= 'a' && b <= 'z') || b == 0xE4 || b == 0xF6 || b == 0xFC) return static_cast<char>(b - 32);
  return c;
}

std::string UpperStr(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperChar(c);
  return r;
}

// A positive minLen fills on the left, a negative one on the right. Longer texts are not cut.
std::string PadStr(std::string_view s, int minLen, char fillChar) {
  // Widened before the sign changes, because the smallest int has no positive counterpart.
  const std::size_t width = static_cast<std::size_t>(minLen < 0 ? -static_cast<int64_t>(minLen) : minLen);
  std::string r(s);
  if (r.size() >= width) return r;
  const std::size_t fill = width - r.size();
  if (minLen < 0) {
    r.append(fill, fillChar);
  } else if (fillChar >= '0' && fillChar <= '9' && !r.empty() && r[0] == '-') {
    r.insert(1, fill, fillChar);
  } else {
    r.insert(0, fill, fillChar);
  }
  return r;
}

std::string DecStr(int64_t value, int minLen, char fillChar) {
  std::string digits;
  // Negated as unsigned, so that the smallest 64-bit value doesn't overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) digits.insert(digits.begin(), '-');
  return PadStr(digits, minLen, fillChar);
}

std::string DecStr(int32_t value, int minLen, char fillChar) {
  return DecStr(static_cast<int64_t>(value), minLen, fillChar);
}

// Goes through 64 bits, so that values from 2^31 up stay positive.
std::string DecStr(uint32_t value, int minLen, char fillChar) {
  return DecStr(static_cast<int64_t>(value), minLen, fillChar);
}

// The "$" doesn't count towards minLen. A fill that is a hex digit goes behind the "$", any other
// one before it: 0x1F with 4 gives "$001f" with "0" and "  $1f" with a space. With a negative
// minLen the fill follows the digits.
std::string HexStr(uint32_t value, int minLen, char fillChar) {
  const std::string digits = HexDigits(value);
  const bool hexFill = DigitTable[static_cast<unsigned char>(fillChar)] != 0 || fillChar == '0';
  if (minLen >= 0 && !hexFill) {
    std::string r;
    if (digits.size() < static_cast<std::size_t>(minLen)) r.assign(minLen - digits.size(), fillChar);
    return r + "$" + digits;
  }
  return "$" + PadStr(digits, minLen, fillChar);
}

std::string HexStr(int32_t value, int minLen, char fillChar) {
  return HexStr(static_cast<uint32_t>(value), minLen, fillChar);
}

// Characters are not validated: a sign other than digits counts as 0, and hex letters keep their
// value in decimal too, so "12x" gives 120 and "1A" gives 20. Callers must pass digits, with "-"
// allowed in front.
int32_t NumFromChars(bool isHex, const char* chars, int count) {
  if (!chars || count <= 0) return 0;
  const uint32_t base = isHex ? 16 : 10;
  bool negative = false;
  int i = 0;
  if (chars[0] == '-') {
    negative = true;
    i = 1;
  }
  uint32_t value = 0; // unsigned, so that an overlong text wraps instead of overflowing
  for (; i < count; ++i) value = value * base + DigitTable[static_cast<unsigned char>(chars[i])];
  return static_cast<int32_t>(negative ? 0 - value : value);
}

// Asks the system once and keeps the answer, so a later change of the locale isn't noticed.
// Threads that arrive together may each ask, which does no more than repeat the work.
char LocaleDecimalSep() {
  static std::atomic<char> cached{0};
  char c = cached.load();
  if (c) return c;
  char buffer[8] = {};
  // The returned length includes the terminator, so more than 1 means at least one character.
  if (GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, buffer, sizeof buffer) > 1 && buffer[0])
    c = buffer[0];
  else
    c = ',';
  cached.store(c);
  return c;
}

// Calculates in hundredths of the unit and cuts instead of rounding: 1536 gives 150 and "1.50 KB",
// 2047 gives 199 and "1.99 KB". The sign is dropped.
std::string SizeStr(int64_t size, char decimalSep) {
  const uint64_t magnitude = size < 0 ? 0 - static_cast<uint64_t>(size) : static_cast<uint64_t>(size);
  if (magnitude < 1024) return DecStr(static_cast<int64_t>(magnitude)) + " Bytes";
  uint64_t number;
  const char* unit;
  if (magnitude < 1048576) {
    number = magnitude * 100 / 1024;
    unit = " KB";
  } else if (magnitude < 1073741824) {
    // Dividing before multiplying keeps the product small; in the GB branch this prevents an
    // overflow for very large sizes.
    number = (magnitude / 1024) * 100 / 1024;
    unit = " MB";
  } else {
    number = ((magnitude / 1024) / 1024) * 100 / 1024;
    unit = " GB";
  }
  std::string text = DecStr(static_cast<int64_t>(number), 3, '0');
  text.insert(text.size() - 2, 1, decimalSep);
  return text + unit;
}

std::string SizeStr(int64_t size) { return SizeStr(size, LocaleDecimalSep()); }

// Empty items count too: "a||b" has three with "|". An empty text has none.
int ListCount(std::string_view s, char separator) {
  if (s.empty()) return 0;
  return 1 + static_cast<int>(std::count(s.begin(), s.end(), separator));
}

// The index starts at 1. An index behind the last item gives an empty text, just as an empty item
// does, so callers that must tell them apart need ListCount.
std::string ListItem(std::string_view s, int index, char separator) {
  if (s.empty() || index < 1) return {};
  std::size_t start = 0;
  for (int i = 1; i < index; ++i) {
    const std::size_t p = s.find(separator, start);
    if (p == std::string_view::npos) return {};
    start = p + 1;
  }
  const std::size_t end = s.find(separator, start);
  return std::string(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Finds whole items: "ab" in "abc,ab" fails at the start, where "c" follows instead of a
// separator, and matches after the comma.
bool ListContainsText(std::string_view list, std::string_view item, char separator) {
  if (item.empty() || item.size() > list.size()) return false;
  for (std::size_t at = 0; at + item.size() <= list.size(); ++at) {
    if (at > 0 && list[at - 1] != separator) continue;
    const std::size_t end = at + item.size();
    if (end < list.size() && list[end] != separator) continue;
    if (MatchAt(item, list, at, true)) return true;
  }
  return false;
}

// Removes empty items and the blanks around separators; spaces inside an item stay. "a , ,b c"
// becomes "a,b c".
void TidyList(std::string& s, char separator) {
  auto significant = [separator](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b > 32 && c != separator;
  };
  const auto first = std::find_if(s.begin(), s.end(), significant);
  if (first == s.end()) {
    s.clear();
    return;
  }
  const auto last = std::find_if(s.rbegin(), s.rend(), significant).base();
  s = std::string(first, last);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != separator) continue;
    std::size_t j = i + 1;
    while (j < s.size() && !significant(s[j])) ++j;
    s.erase(i + 1, j - i - 1);
    std::size_t k = i;
    while (k > 0 && !significant(s[k - 1])) --k;
    s.erase(k, i - k);
    // The blanks before the separator are gone, so it now stands at k, and the loop has to
    // continue from there.
    i = k;
  }
}

std::string ErrorText(uint32_t code) {
  // Codes this large are taken for NT status values and converted to Windows error codes. If the
  // routine isn't found, the code is looked up unchanged.
  if (code > 0x3FFFFFFF) {
    if (HMODULE lib = GetModuleHandleA(StatusLibrary.Plain().c_str())) {
      using TConvert = ULONG(WINAPI*)(LONG);
      auto convert = reinterpret_cast<TConvert>(
          reinterpret_cast<void*>(GetProcAddress(lib, StatusRoutine.Plain().c_str())));
      if (convert) code = convert(static_cast<LONG>(code));
    }
  }
  HMODULE messages = nullptr;
  // This range belongs to the network functions, whose texts are in a library of their own. If it
  // can't be loaded, the system's messages are still searched.
  if (code >= 2100 && code <= 2999)
    messages = LoadLibraryExA(NetMessageLibrary.Plain().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  char* buffer = nullptr;
  // The system allocates the buffer, hence the pointer to a pointer below and the LocalFree.
  // Inserts such as %1 are left as they are, because there are no arguments for them.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  if (messages) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  const DWORD length = FormatMessageA(flags, messages, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (length && buffer) text.assign(buffer, length);
  if (buffer) LocalFree(buffer);
  if (messages) FreeLibrary(messages);
  // Runs from the end, so that erasing a character doesn't shift those still to be visited. Each
  // "\r\n" becomes one space, also at the end of the text.
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] == '\r') text[i] = ' ';
    else if (text[i] == '\n') text.erase(i, 1);
  }
  if (text.empty()) return UnknownErrorPrefix.Plain() + " " + HexStr(code, 1, '0');
  return text;
}

// XOR with the same key is its own reverse, so this routine also scrambles a plain text.
std::string UnscrambleStr(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(c ^ ZorScrambleKey);
  return r;
}

// Puts a zero byte behind each character, which is little-endian UTF-16 for plain ASCII: "AB"
// becomes 41 00 42 00. No code page is applied to higher bytes.
std::string AnsiToWideBytes(std::string_view s, bool addTerminator) {
  std::string r;
  r.reserve(s.size() * 2 + 2);
  for (char c : s) {
    r.push_back(c);
    r.push_back('\0');
  }
  if (addTerminator) r.append(2, '\0');
  return r;
}
