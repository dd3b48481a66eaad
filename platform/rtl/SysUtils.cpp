// Text and number helpers: positions, trimming, case, comparison, quoting,
// and the one integer / float text rule of the program.
#include "platform/rtl/SysUtils.h"

#include <windows.h>

#include <cassert>
#include <charconv>
#include <climits>
#include <cstring>
#include <type_traits>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/Unicode.h"

namespace {

// Implements 1-based text handling, locale-aware and plain comparison, replacing, quoting, and
// conversion between numbers and text. The public functions are mostly thin wrappers: narrow and
// wide forms share one template, and ToPos turns a 0-based index into a 1-based position.
// Text-to-number calls go through TryConvert, which picks ParseInteger or ParseFloat by the type
// of the result; ConvertOrRaise and ConvertOr differ only in what they do when it fails. Nothing
// here keeps state between calls, but the locale and code page functions depend on system
// settings.
int ToPos(size_t index) {
  assert(index < static_cast<size_t>(INT_MAX));
  return static_cast<int>(index) + 1;
}

template <class CharT>
int PosExT(std::basic_string_view<CharT> sub, std::basic_string_view<CharT> s, int offset) {
  // The last test also covers an empty s. For sub "b", s "abcb" and offset 3 the search starts at
  // index 2, finds index 3 and returns 4.
  if (sub.empty() || offset < 1 || static_cast<size_t>(offset) > s.size()) return 0;
  size_t at = s.find(sub, static_cast<size_t>(offset - 1));
  return at == std::basic_string_view<CharT>::npos ? 0 : ToPos(at);
}

template <class CharT>
std::basic_string<CharT> CopyT(std::basic_string_view<CharT> s, int index, int count) {
  // Raising the index does not shorten count: index -1 with count 2 on "abc" still gives "ab".
  if (index < 1) index = 1;
  // Without the size test, substr would throw for a start beyond the end; a count that is too
  // large is cut by substr itself.
  if (count <= 0 || static_cast<size_t>(index) > s.size()) return {};
  return std::basic_string<CharT>(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

template <class CharT>
void DeleteT(std::basic_string<CharT>& s, int index, int count) {
  // Unlike CopyT, an index below 1 is not raised to 1 but leaves the text as it is.
  if (index < 1 || count <= 0 || static_cast<size_t>(index) > s.size()) return;
  s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

template <class CharT>
void InsertT(std::basic_string_view<CharT> source, std::basic_string<CharT>& s, int index) {
  // An index of 10 on "abc" becomes min(9, 3) = 3, so the source is appended.
  size_t at = index < 1 ? 0 : std::min(static_cast<size_t>(index - 1), s.size());
  s.insert(at, source);
}

template <class CharT>
bool IsTrimmed(CharT c) {
  // The unsigned type matters: where char is signed, bytes from 0x80 up are negative and would
  // otherwise count as blanks, so accented letters would be trimmed away.
  return static_cast<std::make_unsigned_t<CharT>>(c) <= ' ';
}

template <class CharT>
std::basic_string<CharT> TrimT(std::basic_string_view<CharT> s, bool leftSide, bool rightSide) {
  // The kept part is [b, e). On a text of blanks only, the left loop brings b up to e, the right
  // loop then has nothing to do, and the result is empty.
  size_t b = 0, e = s.size();
  if (leftSide)
    while (b < e && IsTrimmed(s[b])) ++b;
  if (rightSide)
    while (e > b && IsTrimmed(s[e - 1])) --e;
  return std::basic_string<CharT>(s.substr(b, e - b));
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The compare functions take int lengths and read a negative one as "zero-terminated", so a size
// that does not fit is refused with EConvertError instead of being wrapped.
DWORD CheckedLength(size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) throw EConvertError("Text too long to compare");
  return static_cast<DWORD>(size);
}

// string_view compares chars as unsigned bytes, so 0xE9 sorts after "z"; Sign reduces the result
// to -1, 0 or 1.
int CompareBytes(std::string_view s1, std::string_view s2) { return Sign(s1.compare(s2)); }

int CompareA(DWORD flags, std::string_view s1, std::string_view s2) {
  // Empty texts are settled without the system call, since an empty view may hold a null pointer.
  // Two empty texts are equal, and an empty one sorts before any other.
  if (s1.empty() || s2.empty()) return s1.empty() ? (s2.empty() ? 0 : -1) : 1;
  int r = CompareStringA(LOCALE_USER_DEFAULT, flags, s1.data(), static_cast<int>(CheckedLength(s1.size())),
                         s2.data(), static_cast<int>(CheckedLength(s2.size())));
  if (r == 0) return CompareBytes(s1, s2); // no locale order available: a stable order still
  // The system answers 1, 2 or 3 for less, equal and greater; subtracting CSTR_EQUAL (2) gives -1,
  // 0 or 1.
  return r - CSTR_EQUAL;
}

// The wide counterpart of CompareA, with the same treatment of empty texts; when the system call
// fails, the order is that of the wchar_t values.
int CompareW(DWORD flags, std::wstring_view s1, std::wstring_view s2) {
  if (s1.empty() || s2.empty()) return s1.empty() ? (s2.empty() ? 0 : -1) : 1;
  int r = CompareStringW(LOCALE_USER_DEFAULT, flags, s1.data(), static_cast<int>(CheckedLength(s1.size())),
                         s2.data(), static_cast<int>(CheckedLength(s2.size())));
  if (r == 0) return Sign(s1.compare(s2));
  return r - CSTR_EQUAL;
}

// The length is tested before the character is read, so a buffer of maxLen characters needs no
// terminator.
std::string_view Limit(const char* s, unsigned maxLen) {
  size_t n = 0;
  while (n < maxLen && s[n]) ++n;
  return std::string_view(s, n);
}

// Builds the result from slices of the original s, so text outside the matches keeps its case even
// when the search ran on folded copies. With "a-b-c", "-" and "+", the matches at 1 and 3 add "a+"
// and "b+", and the tail "c" follows; without rfReplaceAll the loop stops after the first, giving
// "a+b-c".
template <class CharT>
std::basic_string<CharT> ReplaceT(std::basic_string_view<CharT> s, std::basic_string_view<CharT> oldPattern,
                                  std::basic_string_view<CharT> newPattern, TReplaceFlags flags,
                                  std::basic_string_view<CharT> searchIn, std::basic_string_view<CharT> searchFor) {
  // searchIn/searchFor are s/oldPattern, case-folded when ignoring case, with
  // the same lengths, so positions found in them apply to s.
  std::basic_string<CharT> result;
  // An empty pattern would match at the same place each time and never advance the loop.
  if (oldPattern.empty()) return std::basic_string<CharT>(s);
  size_t from = 0;
  while (true) {
    size_t at = searchIn.find(searchFor, from);
    if (at == std::basic_string_view<CharT>::npos) break;
    result.append(s.substr(from, at - from));
    result.append(newPattern);
    // The search goes on behind the match in the source, so inserted text is not searched again
    // and replacing "a" by "aa" ends.
    from = at + oldPattern.size();
    if (!(flags & rfReplaceAll)) break;
  }
  result.append(s.substr(from));
  return result;
}

// ---- Number text --------------------------------------------------------------

template <class CharT>
bool IsBlank(CharT c) {
  // Narrower than IsTrimmed: a line break next to a number makes the number invalid.
  return c == CharT(' ') || c == CharT('\t');
}

} // namespace

// Takes unsigned so that a negative char turns into a huge value and falls outside all three
// ranges, as does a wide character beyond ASCII.
int HexValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

namespace {

// The program's integer rule for a type of `bits` width; see SysUtils.h.
template <class CharT>
bool ParseInteger(std::basic_string_view<CharT> s, unsigned bits, int64_t& value) {
  size_t i = 0, n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == CharT('+') || s[i] == CharT('-'))) {
    negative = s[i] == CharT('-');
    ++i;
  }
  bool hex = false;
  // The "0x" form needs a second character, so a lone "0" stays decimal.
  if (i < n && s[i] == CharT('$')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == CharT('0') && (s[i + 1] == CharT('x') || s[i + 1] == CharT('X'))) {
    hex = true;
    i += 2;
  }
  // Rejects texts without digits: "", "-", "$" and "0x" all end up here.
  if (i == n) return false;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case; 32 bits give 0xFFFFFFFF.
  const uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
  uint64_t magnitude = 0;
  if (hex) {
    for (; i < n; ++i) {
      int d = HexValue(static_cast<unsigned>(s[i]));
      if (d < 0) return false;
      // Tests for room for four more bits before shifting. At 32 bits 0x0FFFFFFF may take another
      // digit and 0x10000000 may not; leading zeros use up no room, so their number is not limited
      // here.
      if (magnitude > (mask >> 4)) return false;
      magnitude = (magnitude << 4) | static_cast<unsigned>(d);
    }
    // A bit pattern of the type's width, sign-extended, then negated.
    uint64_t pattern = negative ? (0 - magnitude) & mask : magnitude;
    // Flipping the sign bit and subtracting it extends the sign to 64 bits. At 32 bits 0xFFFFFFFF
    // becomes 0x7FFFFFFF, and less 0x80000000 that is -1; 0x7FFFFFFF comes out unchanged.
    uint64_t signBit = uint64_t(1) << (bits - 1);
    value = static_cast<int64_t>((pattern ^ signBit) - signBit);
    return true;
  }
  // The negative side reaches one further: at 32 bits the limit is 2147483648 with a minus sign
  // and 2147483647 without.
  const uint64_t limit = (uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
  for (; i < n; ++i) {
    if (s[i] < CharT('0') || s[i] > CharT('9')) return false;
    unsigned d = static_cast<unsigned>(s[i] - CharT('0'));
    // Checks before multiplying, so magnitude never passes the limit. For "2147483648" the last
    // step compares 214748364 with (2147483647 - 8) / 10 = 214748363 and fails; with a minus sign
    // the bound is 214748364 and the digit is accepted.
    if (magnitude > (limit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  // Negating while still unsigned avoids signed overflow for the lowest value, whose magnitude has
  // no positive int64_t.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Checks the syntax by hand, copies the accepted characters into a plain char buffer and leaves
// the conversion to from_chars, so narrow and wide text follow one rule whatever the locale. The
// value is written only on success.
template <class CharT>
bool ParseFloat(std::basic_string_view<CharT> s, double& value) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  // Check the form while copying it to plain characters for from_chars, and
  // note the decimal magnitude in case the value is out of range.
  char text[512];
  // Each input character adds at most one to text, so this single length test keeps all later
  // writes inside the buffer.
  if (e - b >= sizeof text) return false;
  size_t n = 0, i = b;
  long long digitsBefore = 0, leadingZeros = 0;
  bool significant = false, inFraction = false;
  // Copies a run of digits and returns its length. Zeros ahead of the first significant digit are
  // counted on both sides of the point, so digitsBefore - leadingZeros is the decimal magnitude:
  // "123.4" gives 3 - 0 = 3, "0.001" gives 1 - 3 = -2.
  auto digitsRun = [&]() {
    size_t start = i;
    for (; i < e && s[i] >= CharT('0') && s[i] <= CharT('9'); ++i) {
      text[n++] = static_cast<char>(s[i]);
      if (!significant && s[i] == CharT('0')) ++leadingZeros;
      else significant = true;
      if (!inFraction) ++digitsBefore;
    }
    return i - start;
  };
  bool negative = false;
  if (i < e && (s[i] == CharT('+') || s[i] == CharT('-'))) {
    // The sign is kept out of text, because from_chars does not accept a leading plus, and is
    // applied at the end.
    negative = s[i] == CharT('-');
    ++i;
  }
  size_t mantissa = digitsRun();
  if (i < e && s[i] == CharT('.')) {
    text[n++] = '.';
    ++i;
    inFraction = true;
    mantissa += digitsRun();
  }
  // Digits on either side of the point are enough: "5." and ".5" pass this test, "." and "e5" do
  // not.
  if (mantissa == 0) return false;
  size_t exponentAt = 0;
  if (i < e && (s[i] == CharT('e') || s[i] == CharT('E'))) {
    text[n++] = 'e';
    ++i;
    // Zero can stand for "no exponent" because at least one mantissa digit and the "e" come before
    // this position.
    exponentAt = n;
    if (i < e && (s[i] == CharT('+') || s[i] == CharT('-'))) text[n++] = static_cast<char>(s[i++]);
    inFraction = true; // exponent digits are not integer digits
    if (digitsRun() == 0) return false;
  }
  if (i != e) return false;
  double v = 0;
  auto res = std::from_chars(text, text + n, v);
  if (res.ptr != text + n) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports too large and too small with the same error, so the decimal magnitude
    // decides. "1e400" gives 400 + 1 = 401 and is refused; "1e-400" gives -400 + 1 = -399 and
    // becomes 0.
    long long exponent = 0;
    if (exponentAt) {
      // The integer from_chars rejects a plus sign too, so it is skipped. An exponent too long
      // even for long long is replaced by 100000 with its sign, which outweighs any digit count
      // that fits in text.
      const char* x = text + exponentAt + (text[exponentAt] == '+');
      if (std::from_chars(x, text + n, exponent).ec != std::errc()) exponent = *x == '-' ? -100000 : 100000;
    }
    // Beyond the largest double is not a number; below the smallest is 0.
    if (exponent + digitsBefore - leadingZeros > 0) return false;
    v = 0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  // A minus sign survives on zero, so "-0" yields negative zero.
  value = negative ? -v : v;
  return true;
}

// Shared by AnsiExtractQuotedStr and AnsiDequotedStr. From 'it''s',x it returns it's and leaves ,x
// in src; closed tells a finished text from one that ran to the end.
std::string ExtractQuoted(std::string_view& src, char quote, bool& closed) {
  std::string r;
  closed = false;
  if (src.empty() || src[0] != quote) return r;
  size_t i = 1;
  while (i < src.size()) {
    if (src[i] == quote) {
      // A quote ends the text only if no second one follows. For '' the quote at index 1 is the
      // last character, so the result is empty and closed is true.
      if (i + 1 < src.size() && src[i + 1] == quote) {
        r += quote;
        i += 2;
        continue;
      }
      closed = true;
      src.remove_prefix(i + 1);
      return r;
    }
    r += src[i++];
  }
  // No closing quote was found: all of src is used up and closed stays false.
  src.remove_prefix(src.size());
  return r;
}

// Being noreturn, this and RaiseNotFloat let ConvertOrRaise end without a return statement.
[[noreturn]] void RaiseNotInteger(std::string_view s) {
  throw EConvertError("'%s' is not a valid integer value", {s});
}
[[noreturn]] void RaiseNotFloat(std::string_view s) {
  throw EConvertError("'%s' is not a valid floating point value", {s});
}

// The conversions below are the same for both kinds of text and for every
// number type; only the parse and the error's wording follow the type.
template <class CharT>
bool TryConvert(std::basic_string_view<CharT> s, int& value) {
  int64_t v;
  if (!ParseInteger(s, 32, v)) return false;
  // The cast loses nothing, since ParseInteger keeps a 32-bit result within the range of int. On
  // failure value is left untouched.
  value = static_cast<int>(v);
  return true;
}

template <class CharT>
bool TryConvert(std::basic_string_view<CharT> s, int64_t& value) {
  return ParseInteger(s, 64, value);
}

template <class CharT>
bool TryConvert(std::basic_string_view<CharT> s, double& value) {
  return ParseFloat(s, value);
}

// The text as an error message quotes it.
std::string_view MessageText(std::string_view s) { return s; }
// Error messages are narrow text, so wide input is converted to the system code page first.
std::string MessageText(std::wstring_view s) { return WideToAnsi(s); }

// T selects the TryConvert overload through the type of v, and afterwards the wording of the
// error.
template <class T, class CharT>
T ConvertOrRaise(std::basic_string_view<CharT> s) {
  T v;
  if (TryConvert(s, v)) return v;
  if constexpr (std::is_floating_point_v<T>)
    RaiseNotFloat(MessageText(s));
  else
    RaiseNotInteger(MessageText(s));
}

// A result equal to defaultValue does not tell whether the text was valid; callers who need to
// know use the Try forms.
template <class T, class CharT>
T ConvertOr(std::basic_string_view<CharT> s, T defaultValue) {
  T v;
  return TryConvert(s, v) ? v : defaultValue;
}

} // namespace

// ---- Positions and pieces ----------------------------------------------------

int Pos(std::string_view sub, std::string_view s) { return PosExT(sub, s, 1); }
int Pos(std::wstring_view sub, std::wstring_view s) { return PosExT(sub, s, 1); }
int PosEx(std::string_view sub, std::string_view s, int offset) { return PosExT(sub, s, offset); }
int PosEx(std::wstring_view sub, std::wstring_view s, int offset) { return PosExT(sub, s, offset); }

int AnsiPos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  UINT cp = GetACP();
  CPINFO info;
  // With one byte per character, or when the code page cannot be queried, a plain search will do.
  if (!GetCPInfo(cp, &info) || info.MaxCharSize == 1) return Pos(sub, s);
  for (size_t i = 0; i + sub.size() <= s.size();) {
    if (s.compare(i, sub.size(), sub) == 0) return ToPos(i);
    // Steps over whole characters. In code page 932, searching 0x83 0x5C 0x5C for a backslash
    // (0x5C) skips the first pair and returns 3, where Pos would return 2. A lead byte at the very
    // end counts as a single byte.
    i += IsDBCSLeadByteEx(cp, static_cast<BYTE>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
  return 0;
}

std::string Copy(std::string_view s, int index, int count) { return CopyT(s, index, count); }
std::wstring Copy(std::wstring_view s, int index, int count) { return CopyT(s, index, count); }
void Delete(std::string& s, int index, int count) { DeleteT(s, index, count); }
void Delete(std::wstring& s, int index, int count) { DeleteT(s, index, count); }
void Insert(std::string_view source, std::string& s, int index) { InsertT(source, s, index); }
void Insert(std::wstring_view source, std::wstring& s, int index) { InsertT(source, s, index); }

std::string Trim(std::string_view s) { return TrimT(s, true, true); }
std::string TrimLeft(std::string_view s) { return TrimT(s, true, false); }
std::string TrimRight(std::string_view s) { return TrimT(s, false, true); }
std::wstring Trim(std::wstring_view s) { return TrimT(s, true, true); }
std::wstring TrimLeft(std::wstring_view s) { return TrimT(s, true, false); }
std::wstring TrimRight(std::wstring_view s) { return TrimT(s, false, true); }

// ---- Case and comparison -----------------------------------------------------

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

std::string AnsiUpperCase(std::string_view s) {
  std::string r(s);
  // Converts the copy in place without changing its length, which StringReplace relies on when it
  // ignores case.
  if (!r.empty()) CharUpperBuffA(r.data(), CheckedLength(r.size()));
  return r;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string r(s);
  if (!r.empty()) CharLowerBuffA(r.data(), CheckedLength(r.size()));
  return r;
}

std::wstring WideUpperCase(std::wstring_view s) {
  std::wstring r(s);
  // The wide call also maps in place, one unit to one unit, so positions in the result match those
  // in s.
  if (!r.empty()) CharUpperBuffW(r.data(), CheckedLength(r.size()));
  return r;
}

std::wstring WideLowerCase(std::wstring_view s) {
  std::wstring r(s);
  if (!r.empty()) CharLowerBuffW(r.data(), CheckedLength(r.size()));
  return r;
}

int CompareStr(std::string_view s1, std::string_view s2) { return CompareBytes(s1, s2); }

// Both sides are folded to upper case, which affects the characters between "Z" and "a": "_" (95)
// sorts after "b", compared as "B" (66), whereas CompareStr puts it before "b" (98).
int CompareText(std::string_view s1, std::string_view s2) {
  size_t n = std::min(s1.size(), s2.size());
  for (size_t i = 0; i < n; ++i) {
    auto a = static_cast<unsigned char>(AsciiUpper(s1[i]));
    auto b = static_cast<unsigned char>(AsciiUpper(s2[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  // With an equal common part the shorter text comes first, so "ab" sorts before "abc".
  return s1.size() == s2.size() ? 0 : s1.size() < s2.size() ? -1 : 1;
}

// Texts of different length can never compare as 0, so the size test only saves the loop.
bool SameText(std::string_view s1, std::string_view s2) { return s1.size() == s2.size() && CompareText(s1, s2) == 0; }

int AnsiCompareStr(std::string_view s1, std::string_view s2) { return CompareA(0, s1, s2); }
int AnsiCompareText(std::string_view s1, std::string_view s2) { return CompareA(NORM_IGNORECASE, s1, s2); }
// Equality here is the locale's and need not mean identical bytes; CompareStr returning 0 does.
bool AnsiSameStr(std::string_view s1, std::string_view s2) { return AnsiCompareStr(s1, s2) == 0; }
bool AnsiSameText(std::string_view s1, std::string_view s2) { return AnsiCompareText(s1, s2) == 0; }
int WideCompareStr(std::wstring_view s1, std::wstring_view s2) { return CompareW(0, s1, s2); }
int WideCompareText(std::wstring_view s1, std::wstring_view s2) { return CompareW(NORM_IGNORECASE, s1, s2); }
bool WideSameStr(std::wstring_view s1, std::wstring_view s2) { return WideCompareStr(s1, s2) == 0; }
bool WideSameText(std::wstring_view s1, std::wstring_view s2) { return WideCompareText(s1, s2) == 0; }

// A null pointer counts as an empty text here and in the three functions below.
int AnsiStrComp(const char* s1, const char* s2) { return CompareA(0, s1 ? s1 : "", s2 ? s2 : ""); }
int AnsiStrIComp(const char* s1, const char* s2) { return CompareA(NORM_IGNORECASE, s1 ? s1 : "", s2 ? s2 : ""); }
// The limit counts bytes, so in a double-byte code page it can split a character.
int AnsiStrLComp(const char* s1, const char* s2, unsigned maxLen) {
  return CompareA(0, Limit(s1 ? s1 : "", maxLen), Limit(s2 ? s2 : "", maxLen));
}
int AnsiStrLIComp(const char* s1, const char* s2, unsigned maxLen) {
  return CompareA(NORM_IGNORECASE, Limit(s1 ? s1 : "", maxLen), Limit(s2 ? s2 : "", maxLen));
}

// ---- Replacing and quoting ---------------------------------------------------

std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          TReplaceFlags flags) {
  if (flags & rfIgnoreCase) {
    // Upper-casing keeps the length in every single- and double-byte code page.
    std::string in = AnsiUpperCase(s), what = AnsiUpperCase(oldPattern);
    // The template argument is spelled out because CharT cannot be deduced from the std::string
    // arguments; both folded copies live until the call returns.
    return ReplaceT<char>(s, oldPattern, newPattern, flags, in, what);
  }
  return ReplaceT<char>(s, oldPattern, newPattern, flags, s, oldPattern);
}

std::wstring StringReplace(std::wstring_view s, std::wstring_view oldPattern, std::wstring_view newPattern,
                           TReplaceFlags flags) {
  if (flags & rfIgnoreCase) {
    std::wstring in = WideUpperCase(s), what = WideUpperCase(oldPattern);
    return ReplaceT<wchar_t>(s, oldPattern, newPattern, flags, in, what);
  }
  return ReplaceT<wchar_t>(s, oldPattern, newPattern, flags, s, oldPattern);
}

std::string QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

// AnsiDequotedStr with the same quote character reverses this.
std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string r;
  r.reserve(s.size() + 2);
  r += quote;
  for (char c : s) {
    r += c;
    if (c == quote) r += quote;
  }
  r += quote;
  return r;
}

std::string AnsiExtractQuotedStr(std::string_view& src, char quote) {
  bool closed;
  // The closed flag is dropped, so callers cannot tell an unclosed text from a finished one by the
  // result.
  return ExtractQuoted(src, quote, closed);
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
  std::string_view rest = s;
  bool closed;
  std::string r = ExtractQuoted(rest, quote, closed);
  // Both conditions are needed: 'a'b is closed but leaves b over, and 'a leaves nothing over but
  // is not closed; each is returned as it came.
  return closed && rest.empty() ? r : std::string(s);
}

// ---- Integers ------------------------------------------------------------------

std::string IntToStr(long long value) {
  // Room for the longest 64-bit results, 20 characters for either signedness. to_chars writes no
  // terminator, so res.ptr marks the end.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string IntToStr(unsigned long long value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::wstring IntToStrW(long long value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  // The range constructor widens character by character, which is enough for digits and a minus
  // sign.
  return std::wstring(buf, res.ptr);
}

std::string IntToHex(uint64_t value, int digits) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
  // to_chars produces lower-case letters; digits lie below "a" and are left alone.
  for (char* p = buf; p < res.ptr; ++p)
    if (*p >= 'a') *p = static_cast<char>(*p - ('a' - 'A'));
  size_t len = static_cast<size_t>(res.ptr - buf);
  // Zero or negative digits mean no padding, and the padding stops at 64. The width never cuts the
  // number: 0x1AB with 2 digits stays "1AB", 10 with 4 digits gives "000A".
  size_t width = digits > 0 ? static_cast<size_t>(std::min(digits, 64)) : 0;
  std::string r;
  if (width > len) r.assign(width - len, '0');
  r.append(buf, len);
  return r;
}

bool TryStrToInt(std::string_view s, int& value) { return TryConvert(s, value); }
bool TryStrToInt(std::wstring_view s, int& value) { return TryConvert(s, value); }
bool TryStrToInt64(std::string_view s, int64_t& value) { return TryConvert(s, value); }
bool TryStrToInt64(std::wstring_view s, int64_t& value) { return TryConvert(s, value); }

int StrToInt(std::string_view s) { return ConvertOrRaise<int>(s); }
int StrToInt(std::wstring_view s) { return ConvertOrRaise<int>(s); }
int64_t StrToInt64(std::string_view s) { return ConvertOrRaise<int64_t>(s); }
int64_t StrToInt64(std::wstring_view s) { return ConvertOrRaise<int64_t>(s); }

int StrToIntDef(std::string_view s, int defaultValue) { return ConvertOr(s, defaultValue); }
int StrToIntDef(std::wstring_view s, int defaultValue) { return ConvertOr(s, defaultValue); }
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue) { return ConvertOr(s, defaultValue); }
int64_t StrToInt64Def(std::wstring_view s, int64_t defaultValue) { return ConvertOr(s, defaultValue); }

// ---- Floating point ---------------------------------------------------------------

bool TryStrToFloat(std::string_view s, double& value) { return TryConvert(s, value); }
bool TryStrToFloat(std::wstring_view s, double& value) { return TryConvert(s, value); }

double StrToFloat(std::string_view s) { return ConvertOrRaise<double>(s); }
double StrToFloat(std::wstring_view s) { return ConvertOrRaise<double>(s); }
double StrToFloatDef(std::string_view s, double defaultValue) { return ConvertOr(s, defaultValue); }

std::string FloatToStr(double value) {
  char buf[FloatTextSize];
  // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives "0.3"; reading the text
  // back may therefore yield a neighbouring double.
  size_t len = FloatToText(buf, value, ffGeneral, 15, 0);
  return std::string(buf, len);
}

std::wstring FloatToStrW(double value) {
  char buf[FloatTextSize];
  size_t len = FloatToText(buf, value, ffGeneral, 15, 0);
  return std::wstring(buf, buf + len);
}
