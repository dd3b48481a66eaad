// Verses in the scripts a reader meets beyond Latin, with every mark they
// carry, for the tests of whatever draws module text.
#pragma once

#include <string>
#include <vector>

namespace scriptsamples {

// A verse's words, split at its spaces as the page shows them.
inline std::vector<std::wstring> Words(const std::wstring& text) {
  std::vector<std::wstring> words(1);
  for (wchar_t c : text)
    if (c == L' ') words.emplace_back();
    else words.back() += c;
  return words;
}

// John 1:1 in polytonic Greek, with breathings and accents.
inline const std::wstring John1v1 =
    L"\u1F18\u03BD \u1F00\u03C1\u03C7\u1FC7 \u1F26\u03BD \u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2, \u03BA\u03B1\u1F76 "
    L"\u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2 \u1F26\u03BD \u03C0\u03C1\u1F78\u03C2 \u03C4\u1F78\u03BD "
    L"\u03B8\u03B5\u03CC\u03BD, \u03BA\u03B1\u1F76 \u03B8\u03B5\u1F78\u03C2 \u1F26\u03BD \u1F41 "
    L"\u03BB\u03CC\u03B3\u03BF\u03C2.";

// Genesis 1:1 in Hebrew, with its vowel points and the shin dots.
inline const std::wstring Genesis1v1 =
    L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA \u05D1\u05B8\u05BC\u05E8\u05B8\u05D0 "
    L"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD \u05D0\u05B5\u05EA "
    L"\u05D4\u05B7\u05E9\u05B8\u05BC\u05C1\u05DE\u05B7\u05D9\u05B4\u05DD \u05D5\u05B0\u05D0\u05B5\u05EA "
    L"\u05D4\u05B8\u05D0\u05B8\u05E8\u05B6\u05E5\u05C3";

// Genesis 1:3 in Hebrew: narrow letters under vowel points (a patah under
// a vav), a maqaf joining two words and the sof pasuq.
inline const std::wstring Genesis1v3 =
    L"\u05D5\u05B7\u05D9\u05B9\u05BC\u05D0\u05DE\u05B6\u05E8 \u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD "
    L"\u05D9\u05B0\u05D4\u05B4\u05D9 \u05D0\u05D5\u05B9\u05E8 \u05D5\u05B7\u05D9\u05B0\u05D4\u05B4\u05D9\u05BE"
    L"\u05D0\u05D5\u05B9\u05E8\u05C3";

} // namespace scriptsamples
