#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

namespace {

TEST(Unicode, SystemCodePageIsPinned) { EXPECT_EQ(SystemCodePage(), 1252u); }

TEST(Unicode, CodePagesRoundTrip) {
  const struct {
    unsigned CodePage;
    const char* Bytes;
    const wchar_t* Text;
  } cases[] = {
      {1252, "Caf\xe9 \x80 \xe4\xf6\xfc", L"Caf\u00e9 \u20ac \u00e4\u00f6\u00fc"},
      {1253, "\xe1\xe2\xe3 \xc1\xd9", L"\u03b1\u03b2\u03b3 \u0391\u03a9"},
      {0, "\xe9", L"\u00e9"},
      {65001, "\xce\xb1\xf0\x9d\x84\x9e", L"\u03b1\U0001D11E"},
      {1252, "", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToWide(c.Bytes, c.CodePage), c.Text) << c.CodePage;
    EXPECT_EQ(WideToAnsi(c.Text, c.CodePage), c.Bytes) << c.CodePage;
  }
}

TEST(Unicode, UnmappableCharactersBecomeQuestionMarks) {
  // No best fit: alpha must not turn into "a", nor the pair into two marks.
  EXPECT_EQ(WideToAnsi(L"x\u03b1\u2260y", 1252), "x??y");
  EXPECT_EQ(WideToAnsi(L"\u00e9", 1253), "?");
  EXPECT_EQ(WideToAnsi(L"\u0391\u00e4", 1253), "\xc1?");
}

TEST(Unicode, UnknownCodePageRaises) {
  EXPECT_THROW(AnsiToWide("x", 12345), EConvertError);
  EXPECT_THROW(WideToAnsi(L"x", 12345), EConvertError);
}

TEST(Unicode, Utf8RoundTripsEveryPlane) {
  std::wstring all = L"A\u00e9\u07ff\u0800\u20ac\uffff\U00010000\U0001D11E\U0010FFFF";
  std::string utf8 = WideToUtf8(all);
  EXPECT_EQ(utf8,
            "A\xc3\xa9\xdf\xbf\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf\xf0\x90\x80\x80\xf0\x9d\x84\x9e\xf4\x8f\xbf\xbf");
  EXPECT_EQ(Utf8ToWide(utf8), all);
  EXPECT_EQ(Utf8ToWide("\xf0\x9d\x84\x9e"), std::wstring(L"\xd834\xdd1e"));
  EXPECT_EQ(Utf8ToWide(""), L"");
  EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(Unicode, BrokenUtf8BecomesReplacementCharacters) {
  const struct {
    const char* Bytes;
    const wchar_t* Text;
  } cases[] = {
      {"a\x80z", L"a\ufffdz"},                         // stray continuation
      {"\xc3", L"\ufffd"},                             // cut off at the end
      {"\xe2\x82", L"\ufffd"},                         // cut off, one part
      {"\xe2\x82z", L"\ufffdz"},                       // cut short inside
      {"\xf0\x9d\x84", L"\ufffd"},                     // cut-off 4-byte sequence
      {"\xc0\xaf", L"\ufffd\ufffd"},                   // overlong slash
      {"\xe0\x80\xaf", L"\ufffd\ufffd\ufffd"},         // overlong, 3 bytes
      {"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"}, // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", L"\ufffd\ufffd\ufffd\ufffd\ufffd"},
      {"\xfe\xff", L"\ufffd\ufffd"},
      {"\xed\xa0\x80", L"\ufffd"},                     // lone encoded high surrogate
      {"\xed\xb0\x80x", L"\ufffdx"},                   // lone encoded low surrogate
      {"\xed\xa0\xbd\xed\xb8\x80", L"\xd83d\xde00"},   // a pair written as two halves
      {"\xed\xa0\xbd\xed\xb8", L"\ufffd\ufffd"},       // ... cut off
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.Bytes), c.Text) << c.Bytes;
}

TEST(Unicode, Utf8NeverReadsPastTheEnd) {
  // Views into a larger buffer: a cut-off sequence must not pick up the bytes after it.
  const char buffer[] = "\xe2\x82\xac\xe2\x82\xac";
  EXPECT_EQ(Utf8ToWide(std::string_view(buffer, 2)), L"\ufffd");
  EXPECT_EQ(Utf8ToWide(std::string_view(buffer, 4)), L"\u20ac\ufffd");
  const wchar_t pair[] = L"\xd834\xdd1e";
  EXPECT_EQ(WideToUtf8(std::wstring_view(pair, 1)), "\xef\xbf\xbd");
}

TEST(Unicode, UnpairedSurrogatesBecomeReplacement) {
  EXPECT_EQ(WideToUtf8(std::wstring(L"a\xd800z")), "a\xef\xbf\xbdz");
  EXPECT_EQ(WideToUtf8(std::wstring(L"\xdc00\xd800")), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(WideToUtf8(std::wstring(L"\xd800\xd800\xdc00")), "\xef\xbf\xbd\xf0\x90\x80\x80");
}

} // namespace
