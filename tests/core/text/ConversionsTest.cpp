#include <gtest/gtest.h>

#include "core/text/Utils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

namespace {

TEST(UtilsConversions, CodePagesRoundTripThroughUtf16AndUtf8) {
  const struct {
    unsigned CodePage;
    const char* Bytes;   // in the code page
    const wchar_t* Wide;
    const char* Utf8;
  } cases[] = {
      {1252, "Caf\xe9 \x80", L"Caf\u00e9 \u20ac", "Caf\xc3\xa9 \xe2\x82\xac"},
      {1253, "\xe1\xe2\xe3 \xc1\xd9 \xdc", L"\u03b1\u03b2\u03b3 \u0391\u03a9 \u03ac", "\xce\xb1\xce\xb2\xce\xb3 \xce\x91\xce\xa9 \xce\xac"},
      {65001, "\xce\xb1 \xf0\x9f\x98\x80", L"\u03b1 \U0001F600", "\xce\xb1 \xf0\x9f\x98\x80"},
      {1252, "", L"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CodePage);
    EXPECT_EQ(Utils::CodePageToWide(c.Bytes, c.CodePage), c.Wide);
    EXPECT_EQ(Utils::WideToCodePage(c.Wide, c.CodePage), c.Bytes);
    EXPECT_EQ(Utils::CodePageToUtf8(c.Bytes, c.CodePage), c.Utf8);
    EXPECT_EQ(Utils::Utf8ToCodePage(c.Utf8, c.CodePage), c.Bytes);
    EXPECT_EQ(Utils::Utf8ToWide(c.Utf8), c.Wide);
    EXPECT_EQ(Utils::WideToUtf8(c.Wide), c.Utf8);
  }
}

TEST(UtilsConversions, CharacterOutsideTheBasicPlaneIsOneUtf8Sequence) {
  const std::wstring pair = L"\xD83D\xDE00"; // U+1F600
  EXPECT_EQ(Utils::Utf8ToWide("\xF0\x9F\x98\x80"), pair);
  EXPECT_EQ(Utils::WideToUtf8(pair), "\xF0\x9F\x98\x80");
  // Text written earlier as two 3-byte sequences still reads as the pair.
  EXPECT_EQ(Utils::Utf8ToWide("\xED\xA0\xBD\xED\xB8\x80"), pair);
}

TEST(UtilsConversions, BrokenUtf8ReadsAsReplacementCharacters) {
  const struct {
    const char* Utf8;
    const wchar_t* Wide;
  } cases[] = {
      {"ab\xF0\x9F\x98", L"ab\uFFFD"},       // cut off at the end
      {"\xC3", L"\uFFFD"},                   // lead byte alone
      {"a\x80" "b", L"a\uFFFDb"},            // stray continuation byte
      {"\xC3(", L"\uFFFD("},                 // lead byte without its follower
      {"\xFC\x84\x80\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::Utf8ToWide(c.Utf8), c.Wide) << c.Utf8;
  // A surrogate without its partner cannot be written as UTF-8.
  EXPECT_EQ(Utils::WideToUtf8(L"a\xD83D"), "a\xEF\xBF\xBD");
}

TEST(UtilsConversions, InvalidInputGivesAClearResult) {
  // What the target cannot hold becomes the system's look-alike, else the
  // code page's default character "?"; broken UTF-8 gets there as U+FFFD.
  const struct {
    const char* Utf8;
    unsigned CodePage;
    const char* Bytes;
  } lossy[] = {
      {"a\xC3", 1252, "a?"},
      {"\xF0\x9F\x98\x80!", 1252, "?" "?!"}, // no 8-bit page holds a character outside the basic plane
      {"\xCE\xB1\xC3\xA9", 1253, "\xE1" "e"},
      {"\xFF", 65001, "\xEF\xBF\xBD"},
  };
  for (const auto& c : lossy) EXPECT_EQ(Utils::Utf8ToCodePage(c.Utf8, c.CodePage), c.Bytes) << c.Utf8;
  EXPECT_EQ(Utils::WideToCodePage(L"a\xD83D", 1252), "a?");      // a surrogate without its partner
  // Module titles and the plain-text half of a copy keep letters the code
  // page lacks as their plain forms rather than as question marks.
  EXPECT_EQ(Utils::WideToCodePage(L"\u0101 \u0107 \u010C", 1252), "a c C");
  EXPECT_EQ(Utils::Utf8ToCodePage("\xC4\x81", 1252), "a");
  EXPECT_EQ(Utils::CodePageToWide("\x81\x8D", 1252), L"\x81\x8D"); // unassigned bytes keep their value

  // A code page the system does not know is an error, never a guess.
  EXPECT_THROW(Utils::CodePageToWide("abc", 12345), EConvertError);
  EXPECT_THROW(Utils::WideToCodePage(L"abc", 12345), EConvertError);
  EXPECT_THROW(Utils::CodePageToUtf8("abc", 12345), EConvertError);

  // A module's charset comes from its (editable) information section: the
  // code page of every charset byte converts.
  for (int charset = 0; charset < 256; ++charset) {
    unsigned codePage = Utils::CharsetToCodePage(static_cast<uint8_t>(charset));
    EXPECT_NO_THROW(Utils::WideToCodePage(Utils::CodePageToWide("Gen 1:1 \xE1\xC1", codePage), codePage)) << charset;
  }
}

TEST(UtilsConversions, SwapByteOrderSwapsEveryUnit) {
  EXPECT_EQ(Utils::SwapByteOrder(L"\x0041\x03B1\xFEFF"), L"\x4100\xB103\xFFFE");
  EXPECT_EQ(Utils::SwapByteOrder(Utils::SwapByteOrder(L"\xD83D\xDE00z")), L"\xD83D\xDE00z");
  EXPECT_EQ(Utils::SwapByteOrder(L""), L"");
}

TEST(UtilsConversions, CharsetsAndCodePagesMapBothWays) {
  const struct {
    uint8_t Charset;
    unsigned CodePage;
  } pairs[] = {{0, 1252}, {161, 1253}, {204, 1251}, {238, 1250}, {162, 1254}, {177, 1255}};
  for (const auto& p : pairs) {
    EXPECT_EQ(Utils::CharsetToCodePage(p.Charset), p.CodePage) << int(p.Charset);
    EXPECT_EQ(Utils::CodePageToCharset(p.CodePage), p.Charset) << p.CodePage;
  }
  // Unknown to the system: the system code page, the default charset.
  EXPECT_EQ(Utils::CharsetToCodePage(99), 0u);
  EXPECT_EQ(Utils::CodePageToCharset(12345), 1);
}

TEST(UtilsConversions, JoinStringsConcatenatesWithoutSeparators) {
  TStringList lines;
  EXPECT_EQ(Utils::JoinStrings(lines), "");
  for (const char* s : {"a", "", "bc", "d\r\n"}) lines.Add(s);
  EXPECT_EQ(Utils::JoinStrings(lines), "abcd\r\n");
}

} // namespace
