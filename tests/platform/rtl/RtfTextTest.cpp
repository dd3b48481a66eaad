#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/RtfText.h"
#include "platform/rtl/Unicode.h"

namespace {

// The text of RTF as the reader sees it: what the tables, destinations,
// pictures, fields and escapes of each case make of it.
TEST(RtfText, TheTextIsWhatTheReaderSees) {
  const struct {
    const char* name;
    const char* rtf;
    const wchar_t* text;
  } cases[] = {
      {"a byte in the code page of its font, the document's elsewhere",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset177 David;}}"
       "{\\colortbl;\\red0\\green0\\blue0;}\\pard\\f0 a\\'e9\\par\\f1\\'e1\\'c8 b}",
       L"a\u00E9\r\u05D1\u05B8 b"},
      {"the default font's code page", "{\\rtf1\\ansi\\deff1{\\fonttbl\\f0 Arial;\\f1\\fcharset161 Greek;}\\'e1}", L"\u03B1"},
      {"a Unicode character skips its stand-ins",
       "{\\rtf1 \\u1488?x\\uc2\\u1489\\'3f\\'3fy{\\uc0\\u1490}z\\u-1234 ?}",
       L"\u05D0x\u05D1y\u05D2z\uFB2E"},
      {"a picture is one character, the one a reader that knows it shows",
       "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip 0123}}{\\nonshppict{\\pict\\wmetafile8 0123}}b{\\pict\\wmetafile8 ab}c}",
       L"a\uFFFCb\uFFFCc"},
      {"an object is one character", "{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result x}}b}",
       L"a\uFFFCb"},
      {"a field shows its result",
       "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://a\"}{\\fldrslt link}} {\\*\\bkmkstart m}c{\\info{\\title T}}}",
       L"link c"},
      {"symbols and the words that are characters",
       "{\\rtf1 \\~\\_\\{\\}\\\\\\tab\\line\\emdash\\zwj\\lquote\r\nx\\\r\ny}", L"\u00A0\u2011{}\\\t\v\u2014\u200D\u2018x\ry"},
      {"raw bytes are no text", "{\\rtf1 a{\\*\\blipuid\\bin3 }}}}b}", L"ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(c.text), WideToUtf8(RtfPlainText(c.rtf).Text)) << c.name;
}

// Characters taken out of the text go out of the RTF with whatever wrote
// them (an escape, \u with its stand-ins); the rest stands as it was.
TEST(RtfText, CharactersGoOutOfTheRtfWithTheirEscapes) {
  const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset177 David;}}\\f1\\'c8\\'e1 \\u1457?\\u1488?{\\b x}}";
  const TRtfText text = RtfPlainText(rtf);
  ASSERT_EQ(WideToUtf8(L"\u05B8\u05D1 \u05B1\u05D0x"), WideToUtf8(text.Text));
  const std::string without = RtfWithout(rtf, text, {0, 3});
  EXPECT_EQ("{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset177 David;}}\\f1\\'e1 \\u1488?{\\b x}}", without);
  EXPECT_EQ(WideToUtf8(L"\u05D1 \u05D0x"), WideToUtf8(RtfPlainText(without).Text));
  EXPECT_TRUE(IsRtf(rtf));
  EXPECT_FALSE(IsRtf("{\\rt"));
}

} // namespace
