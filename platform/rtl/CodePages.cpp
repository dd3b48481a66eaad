// Code pages, charsets and character types over the system's national-language
// and GDI functions.
#include "platform/rtl/CodePages.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>

// Translates between code pages and character sets, and works out per-character facts by asking
// the system about one character at a time. The two case tables take the same path: a byte is
// decoded to UTF-16, its case changed there, and the result encoded back, with the byte kept when
// a step fails. The only state that outlives a call is the upper-case map cached per thread, so no
// call order is needed.
int CodePageToCharset(unsigned codePage) {
  CHARSETINFO info{};
  // The source is passed in the pointer argument itself.
  if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(codePage)), &info, TCI_SRCCODEPAGE))
    return -1;
  return static_cast<int>(info.ciCharset);
}

int CharsetToCodePage(unsigned charset) {
  CHARSETINFO info{};
  if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(charset)), &info, TCI_SRCCHARSET))
    return -1;
  return static_cast<int>(info.ciACP);
}

std::vector<std::wstring> CharsNotInCodePage(std::wstring_view text, unsigned codePage) {
  std::vector<std::wstring> missing;
  if (codePage == CP_UTF8) return missing;
  for (size_t i = 0; i < text.size();) {
    // A valid surrogate pair is tested as one character of two units; a lone surrogate goes
    // through as a single unit, so the loop always advances.
    const size_t units = IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]) ? 2 : 1;
    const std::wstring_view c = text.substr(i, units);
    i += units;
    char bytes[16];
    BOOL usedDefault = FALSE;
    // No best fit: a look-alike ("a" for alpha) is another character.
    if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, c.data(), static_cast<int>(c.size()), bytes, sizeof bytes,
                            nullptr, &usedDefault) <= 0)
      return {};
    // The missing character is stored once: for code page 1252, "αxα" gives one entry, α.
    if (usedDefault && std::find(missing.begin(), missing.end(), c) == missing.end()) missing.emplace_back(c);
  }
  return missing;
}

namespace {

struct TCodePageUpper {
  unsigned CodePage = 0;
  // Tells an empty cache from one built for code page 0, which is also the initial CodePage.
  bool Built = false;
  std::array<uint8_t, 256> Map{};
};

void BuildUpperMap(unsigned codePage, std::array<uint8_t, 256>& map) {
  for (int b = 0; b < 256; ++b) {
    map[b] = static_cast<uint8_t>(b);
    char in = static_cast<char>(b);
    wchar_t w[2];
    // A byte that is no whole character by itself, such as a double-byte lead byte, keeps the
    // identity entry set above.
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, w, 2) != 1) continue;
    CharUpperBuffW(w, 1);
    char out[4];
    BOOL usedDefault = FALSE;
    // Code pages such as UTF-7/UTF-8 refuse the default-character query.
    BOOL* used = codePage == CP_UTF7 || codePage == CP_UTF8 ? nullptr : &usedDefault;
    int n = WideCharToMultiByte(codePage, 0, w, 1, out, sizeof out, nullptr, used);
    if (n == 1 && !usedDefault) map[b] = static_cast<uint8_t>(out[0]);
  }
}

} // namespace

void UpperCaseInCodePage(std::string& text, unsigned codePage) {
  // Book names and patterns are folded one by one; keep the last map.
  thread_local TCodePageUpper cache;
  if (!cache.Built || cache.CodePage != codePage) {
    BuildUpperMap(codePage, cache.Map);
    cache.CodePage = codePage;
    cache.Built = true;
  }
  // The cast to uint8_t keeps bytes from 0x80 up from becoming negative indexes where char is
  // signed.
  for (char& c : text) c = static_cast<char>(cache.Map[static_cast<uint8_t>(c)]);
}

bool AnsiCharTypes(const char* text, size_t length, uint16_t* types) {
  uint16_t* const first = types;
  const size_t total = length;
  std::memset(types, 0, length * sizeof(uint16_t));
  while (length > 0) {
    // The system call takes an int length, so long text goes in pieces: 0x50000000 bytes are read
    // as 0x40000000, then 0x10000000.
    int n = length < 0x40000000 ? static_cast<int>(length) : 0x40000000;
    static_assert(sizeof(WORD) == sizeof(uint16_t));
    if (!GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, text, n, reinterpret_cast<WORD*>(types))) {
      // Earlier pieces may already be filled and types has moved on, so the whole array is cleared
      // from its start.
      std::memset(first, 0, total * sizeof(uint16_t));
      return false;
    }
    text += n;
    types += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void GetCodePageChars(unsigned codePage, TCodePageChars& chars) {
  static_assert(sizeof(WORD) == sizeof(uint16_t));
  for (int b = 0; b < 256; ++b) {
    chars.Types[b] = 0;
    // These defaults stand whenever decoding fails or back leaves its output untouched.
    chars.Lower[b] = chars.Upper[b] = static_cast<uint8_t>(b);
    const char in = static_cast<char>(b);
    wchar_t w = 0;
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, &w, 1) != 1) continue;
    WORD type = 0;
    if (GetStringTypeW(CT_CTYPE1, &w, 1, &type)) chars.Types[b] = type;
    // A case form counts only when it is one byte of the same code page
    // that reads back as that form: no look-alikes.
    const auto back = [&](wchar_t c, uint8_t& out) {
      char bytes[4];
      BOOL usedDefault = FALSE;
      if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &c, 1, bytes, sizeof bytes, nullptr, &usedDefault) == 1 &&
          !usedDefault)
        out = static_cast<uint8_t>(bytes[0]);
    };
    wchar_t lower = w, upper = w;
    CharLowerBuffW(&lower, 1);
    CharUpperBuffW(&upper, 1);
    if (lower != w) back(lower, chars.Lower[b]);
    if (upper != w) back(upper, chars.Upper[b]);
  }
}
