// Code pages: charsets of code pages, upper-casing in a given code
// page, and character types under the pinned user locale.
#include <gtest/gtest.h>

#include "platform/rtl/CodePages.h"

namespace {

TEST(CodePages, CharsetsAndCodePages) {
  struct Case { unsigned codePage; int charset; };
  const Case cases[] = {{1252, 0}, {1253, 161}, {1251, 204}, {1250, 238}, {1254, 162}, {1255, 177}, {1256, 178}, {932, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageToCharset(c.codePage), c.charset) << c.codePage;
    EXPECT_EQ(CharsetToCodePage(static_cast<unsigned>(c.charset)), static_cast<int>(c.codePage)) << c.charset;
  }
  EXPECT_EQ(CodePageToCharset(12345), -1);
  EXPECT_EQ(CharsetToCodePage(99), -1);
}

TEST(CodePages, UpperCaseInCodePage) {
  struct Case { unsigned codePage; const char* in; const char* out; };
  const Case cases[] = {
      {1251, "\xE0\xE1\xFF abc", "\xC0\xC1\xDF ABC"},   // Cyrillic a, be, ya
      {1253, "\xE1\xDC\xC0", "\xC1\xA2\xC0"},           // alpha, alpha with tonos; iota with both stays
      {1252, "\xE9\xFF\xDF", "\xC9\x9F\xDF"},           // y diaeresis capital is 0x9F here
      {1253, "\x81\xAA", "\x81\xAA"},                   // bytes the code page leaves undefined stay
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    UpperCaseInCodePage(s, c.codePage);
    EXPECT_EQ(s, c.out) << c.codePage << " " << c.in;
  }
}

// What a code page cannot hold is named once each, and no look-alike
// ("a" for alpha, "A" for A with macron) passes for the character.
TEST(CodePages, CharactersACodePageCannotHold) {
  struct Case {
    unsigned codePage;
    const wchar_t* text;
    std::vector<std::wstring> missing;
  };
  const Case cases[] = {
      {1252, L"Caf\u00e9 \u20ac?", {}},
      {1252, L"\u03bb\u03cc\u03b3\u03bf\u03c2", {L"\u03bb", L"\u03cc", L"\u03b3", L"\u03bf", L"\u03c2"}},
      {1252, L"a\u03b1a\u03b1\u0100", {L"\u03b1", L"\u0100"}},
      {1252, L"x\U0001D11Ey", {L"\U0001D11E"}},
      {1253, L"\u03bb\u03cc\u03b3\u03bf\u03c2 abc", {}},
      {1253, L"\u03b1\u00e9", {L"\u00e9"}},
      {65001, L"\u03bb\u00e9\U0001D11E", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CharsNotInCodePage(c.text, c.codePage), c.missing) << c.codePage;
}

TEST(CodePages, CharTypesOfBytes) {
  const char text[] = {'A', 'z', '7', ' ', '\xE9', '\0'};
  uint16_t types[6];
  ASSERT_TRUE(AnsiCharTypes(text, 6, types));
  EXPECT_TRUE(types[0] & ctUpper);
  EXPECT_TRUE(types[0] & ctAlpha);
  EXPECT_TRUE(types[1] & ctLower);
  EXPECT_TRUE(types[2] & ctDigit);
  EXPECT_TRUE(types[3] & ctSpace);
  EXPECT_TRUE(types[4] & ctLower); // e acute in code page 1252
  EXPECT_TRUE(types[5] & ctControl);
}

} // namespace
