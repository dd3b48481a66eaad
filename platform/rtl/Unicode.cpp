// Code page conversions through the system, UTF-8 by hand (the system's
// UTF-8 decoder differs between versions in how it treats broken input).
#include "platform/rtl/Unicode.h"

#include <windows.h>

#include <cassert>
#include <climits>

#include "platform/rtl/Exceptions.h"

namespace {

// The system calls take lengths as int; a larger size would wrap in the cast, and a negative
// length has its own meaning there.
int CheckedCharCount(size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) throw EConvertError("Text too long to convert");
  return static_cast<int>(size);
}

[[noreturn]] void RaiseCodePage(unsigned codePage) {
  throw EConvertError("Code page %d is not available", {codePage});
}

constexpr wchar_t Replacement = 0xFFFD;

bool IsTrail(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

unsigned SystemCodePage() { return GetACP(); }

std::wstring AnsiToWide(std::string_view s, unsigned codePage) {
  if (codePage == CP_UTF8_PAGE) return Utf8ToWide(s);
  std::wstring result;
  // The system call fails on a zero length, which would be reported below as a missing code page.
  if (s.empty()) return result;
  int length = CheckedCharCount(s.size());
  // Single-byte and double-byte pages never give more units than bytes.
  result.resize(s.size());
  int n = MultiByteToWideChar(codePage, 0, s.data(), length, result.data(), length);
  // Any failure of the direct attempt comes here, not just a short buffer. The size query then
  // decides: a length means a second try with an exact buffer, no length means the page cannot be
  // used.
  if (n <= 0) {
    n = MultiByteToWideChar(codePage, 0, s.data(), length, nullptr, 0);
    if (n <= 0) RaiseCodePage(codePage);
    result.resize(static_cast<size_t>(n));
    n = MultiByteToWideChar(codePage, 0, s.data(), length, result.data(), n);
    if (n <= 0) RaiseCodePage(codePage);
  }
  result.resize(static_cast<size_t>(n));
  return result;
}

std::string WideToAnsi(std::wstring_view s, unsigned codePage) {
  if (codePage == CP_UTF8_PAGE) return WideToUtf8(s);
  std::string result;
  if (s.empty()) return result;
  int length = CheckedCharCount(s.size());
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* defaultChar = "?";
  int n = WideCharToMultiByte(codePage, flags, s.data(), length, nullptr, 0, defaultChar, nullptr);
  // An unknown page reports an invalid parameter as well, so it is tried once more without flags
  // and raised only after that.
  if (n <= 0 && (GetLastError() == ERROR_INVALID_FLAGS || GetLastError() == ERROR_INVALID_PARAMETER)) {
    // Stateful pages (ISO-2022, UTF-7 ...) accept neither flags nor a default character.
    flags = 0;
    defaultChar = nullptr;
    n = WideCharToMultiByte(codePage, flags, s.data(), length, nullptr, 0, nullptr, nullptr);
  }
  if (n <= 0) RaiseCodePage(codePage);
  result.resize(static_cast<size_t>(n));
  // Takes the flags and default character that the measuring call succeeded with; other values
  // could give a different length or be refused.
  n = WideCharToMultiByte(codePage, flags, s.data(), length, result.data(), n, defaultChar, nullptr);
  if (n <= 0) RaiseCodePage(codePage);
  result.resize(static_cast<size_t>(n));
  return result;
}

std::string WideToAnsiBestFit(std::wstring_view s, unsigned codePage) {
  if (codePage == CP_UTF8_PAGE) return WideToUtf8(s);
  std::string result;
  if (s.empty()) return result;
  const int length = CheckedCharCount(s.size());
  int n = WideCharToMultiByte(codePage, 0, s.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) RaiseCodePage(codePage);
  result.resize(static_cast<size_t>(n));
  n = WideCharToMultiByte(codePage, 0, s.data(), length, result.data(), n, nullptr, nullptr);
  if (n <= 0) RaiseCodePage(codePage);
  result.resize(static_cast<size_t>(n));
  return result;
}

// Compares in 8-bit form, so characters the system page lacks still match through their '?'. If
// the page has no U+0101, a wide U+0101 is kept beside "?", while a narrow "a" means the text was
// changed and is read anew.
std::wstring KeptWide(std::wstring_view wide, std::string_view narrow) {
  if (!wide.empty() && WideToAnsi(wide) == narrow) return std::wstring(wide);
  return AnsiToWide(narrow);
}

std::wstring Utf8ToWide(std::string_view s, std::vector<size_t>* unitStarts) {
  std::wstring result;
  if (s.empty()) return result;
  // Every byte gives at most one unit (a 4-byte sequence gives two).
  result.resize(s.size());
  wchar_t* out = result.data();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* begin = p;
  const unsigned char* end = p + s.size();
  // The units written since the last pass start at the byte it began at.
  size_t from = 0;
  // Growing the vector fills just the new entries with from. For "a" followed by F0 9F 98 80 the
  // three units get the starts 0, 1, 1.
  auto noteStarts = [&] {
    if (unitStarts) unitStarts->resize(static_cast<size_t>(out - result.data()), from);
  };
  if (unitStarts) unitStarts->clear();
  while (p < end) {
    noteStarts();
    from = static_cast<size_t>(p - begin);
    unsigned c = *p;
    if (c < 0x80) {
      *out++ = static_cast<wchar_t>(c);
      ++p;
      continue;
    }
    // Allowed range of the second byte narrows the well-formed sequences
    // (no overlongs, nothing above U+10FFFF); the others are 80..BF.
    int count;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      count = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      count = 2;
      // E0 9F BF would spell U+07FF, which fits in two bytes, so after E0 the second byte starts
      // at A0.
      if (c == 0xE0) lo = 0xA0;
      // ED A0..BF is an encoded surrogate, accepted below only as a pair.
    } else if (c >= 0xF0 && c <= 0xF4) {
      count = 3;
      if (c == 0xF0) lo = 0x90;
      // F4 90 would already begin at U+110000.
      if (c == 0xF4) hi = 0x8F;
    } else {
      *out++ = Replacement;
      ++p;
      continue;
    }
    // Keeps the payload bits of the lead: the mask is 1F, 0F or 07 for one, two or three trailing
    // bytes.
    unsigned value = c & (0x3F >> count);
    const unsigned char* q = p + 1;
    int got = 0;
    for (; got < count && q < end; ++got, ++q) {
      unsigned b = *q;
      if (got == 0 ? (b < lo || b > hi) : !IsTrail(static_cast<unsigned char>(b))) break;
      value = (value << 6) | (b & 0x3F);
    }
    if (got < count) {
      // Maximal broken part: the lead and the fitting bytes seen so far.
      *out++ = Replacement;
      // q stands on the byte that did not fit, which is then read as a new lead: E2 82 41 gives
      // U+FFFD and "A".
      p = q;
      continue;
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
      // Two encoded halves of one pair: ED A0..AF xx ED B0..BF xx.
      if (value <= 0xDBFF && end - q >= 3 && q[0] == 0xED && q[1] >= 0xB0 && q[1] <= 0xBF && IsTrail(q[2])) {
        *out++ = static_cast<wchar_t>(value);
        *out++ = static_cast<wchar_t>(0xDC00 | ((q[1] & 0x0F) << 6) | (q[2] & 0x3F));
        p = q + 3;
      } else {
        *out++ = Replacement;
        // Skips just this half; whatever follows is decoded on its own.
        p = q;
      }
      continue;
    }
    if (value >= 0x10000) {
      // U+1F600 leaves F600 here, whose upper ten bits 3D give D83D and lower ten bits 200 give
      // DE00.
      value -= 0x10000;
      *out++ = static_cast<wchar_t>(0xD800 + (value >> 10));
      *out++ = static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
    } else {
      *out++ = static_cast<wchar_t>(value);
    }
    p = q;
  }
  // The loop notes a pass's units at the start of the next one, so those of the last pass are
  // still due.
  noteStarts();
  assert(out <= result.data() + result.size());
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

std::string WideToUtf8(std::wstring_view s) {
  std::string result;
  if (s.empty()) return result;
  // Three bytes per unit is the worst case, from U+0800 up; a surrogate pair needs four bytes for
  // its two units.
  result.resize(s.size() * 3);
  char* out = result.data();
  auto put = [&out](unsigned b) { *out++ = static_cast<char>(b); };
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned c = static_cast<uint16_t>(s[i]);
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // The 0 at the end of the text is no low surrogate, so a high one in last place is replaced.
      unsigned next = i + 1 < n ? static_cast<uint16_t>(s[i + 1]) : 0;
      if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00 gives 10000 + F400 + 200 = 1F600, written as F0 9F 98 80.
        unsigned v = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        put(0xF0 | (v >> 18));
        put(0x80 | ((v >> 12) & 0x3F));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
        // The low half is used up too; otherwise the next round would write it again as U+FFFD.
        ++i;
      } else {
        put(0xEF);
        put(0xBF);
        put(0xBD);
      }
    } else {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}
