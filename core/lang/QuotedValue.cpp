// Unquoting of language-file values.
#include "core/lang/QuotedValue.h"

std::string UnquoteValue(const std::string& value) {
  const size_t n = value.size();
  if (n < 2) return {};
  std::string result;
  result.reserve(n);
  size_t p = 0;
  while (p < n) {
    char c = value[p];
    if (c == '\'') {
      ++p;
      for (;;) {
        if (p >= n) return {}; // the quote is never closed
        if (value[p] == '\'') {
          if (p + 1 < n && value[p + 1] == '\'') {
            result += '\'';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        result += value[p++];
      }
      // After a closing quote only a character code or the end may follow.
      if (p < n && value[p] != '#') return {};
    } else if (c == '#') {
      ++p;
      if (p >= n || value[p] < '0' || value[p] > '9') {
        result += '\xFF';
        continue;
      }
      unsigned code = 0;
      while (p < n && value[p] >= '0' && value[p] <= '9') {
        code = code * 10 + static_cast<unsigned>(value[p] - '0');
        // An 8-bit text has no character above 255; cutting the code down
        // would silently put a different character in the text.
        if (code > 255) return {};
        ++p;
      }
      result += static_cast<char>(code);
    } else {
      result += c;
      ++p;
    }
  }
  return result;
}
