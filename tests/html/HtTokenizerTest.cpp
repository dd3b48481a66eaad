// Characters, comments, tags, attributes and character references, as the
// text and attributes of the document they end up in.
#include <cctype>
#include <memory>
#include <string>

#include "platform/rtl/StringList.h"

#include "html/HtReader.h"
#include "html/HtSymbols.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

struct TTextCase {
  const char* Html;
  const char* Text; // all sections, joined by "|"
};

class TokenizerTest : public HtmlTest {};

TEST_F(TokenizerTest, TextCommentsAndReferences) {
  const TTextCase cases[] = {
      {"a <!-- x --> b", "a b"},
      {"<!-- a -- b --> c", "c"},
      {"<!---> x --> y", "y"},
      {"<!DOCTYPE html>z", "z"},
      {"x < y and <3", "x < y and <3"},
      {"a </ > b", "a b"},
      {"&amp;&#65;&#x42;&lt", "&AB<"},
      {"&AMP; &#; &#xg", "&AMP; &; &xg"},
      {"a&#9;b&#1;c", "a b?c"},
      {"&copy &eacute;t&eacute;", "\\u00A9 \\u00E9t\\u00E9"},
      {"&lang;&rang;", "\\u2329\\u232A"},
      {"&#150; &#8211;", "\\u2013 \\u2013"},
      // References beyond the 16-bit range become surrogate pairs; codes
      // that are no character and endless digit runs give U+FFFD.
      {"&#x1F600;", "\\uD83D\\uDE00"},
      {"&#65601;", "\\uD800\\uDC41"},
      {"&#99999999999;x", "\\uFFFDx"},
      {"&#xD800;&#x110000;", "\\uFFFD\\uFFFD"},
      {"&#1234567890123456789012345678901234567890;", "\\uFFFD"},
      // A lone "&" is text and does not swallow what follows.
      {"Tom &<i>Jerry</i>", "Tom &Jerry"},
      {"R&D; a & b", "R&D; a & b"},
      {"end &", "end &"},
      {"a\r\n\r\nb\tc", "a b c"},
  };
  for (const TTextCase& c : cases) EXPECT_EQ(AllText(Parse(c.Html)), c.Text) << c.Html;
}

TEST_F(TokenizerTest, LoneAmpersandBeforeATagKeepsTheTag) {
  TSectionList& doc = Parse("Tom &<i>Jerry</i> and");
  std::vector<const TSection*> s = TextSections(doc);
  ASSERT_EQ(s.size(), 1u);
  // The I element opened: "Jerry" has an italic run of its own.
  int italicStart = -1;
  for (const auto& run : s[0]->Fonts)
    if (run->RunFont->Style & fsItalic) italicStart = run->StartIndex;
  EXPECT_EQ(italicStart, 5);
}

TEST_F(TokenizerTest, CharactersKeepTheirSourcePositions) {
  TSectionList& doc = Parse("<b>ab</b> &amp;c&#x1F600;d");
  std::vector<const TSection*> s = TextSections(doc);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(Narrow(s[0]->Buff), "ab &c\\uD83D\\uDE00d");
  // a b blank & c pair(2) d
  std::vector<int> expected = {3, 4, 9, 10, 15, 16, 16, 25};
  EXPECT_EQ(s[0]->XP, expected);
}

TEST_F(TokenizerTest, UnclosedCommentKeepsWhatWasRead) {
  EXPECT_EQ(AllText(Parse("<p>before</p><!-- never closed <p>after")), "before");
}

TEST_F(TokenizerTest, TagsAndHeadingLevels) {
  EXPECT_EQ(Parse("<h7>x</h7>").Dump(), "body default margins=5/5\n  section \"x\"\n    @0 Times New Roman 12pt - #000000\n");
  TSectionList& doc = Parse("<h2 align=center>x</h2>");
  std::vector<const TBlock*> h = BlocksOfTag(doc, "h2");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]->Justify, AMiddle);
  EXPECT_EQ(TextSections(doc)[0]->Fonts[0]->RunFont->Size, 18);
}

TEST_F(TokenizerTest, AttributeValues) {
  struct TCase {
    const char* Html;
    const char* Expected; // table head line of the dump
  } cases[] = {
      {"<table border><tr><td>x</table>", "table border=1 spacing=2 padding=1"},
      {"<table width=\"50%\" border=0><tr><td>x</table>", "table width=50% border=0 spacing=2 padding=1"},
      {"<table width=50% border=0><tr><td>x</table>", "table width=50% border=0 spacing=2 padding=1"},
      {"<table width=10px border=0><tr><td>x</table>", "table border=0 spacing=2 padding=1"},
      {"<table width=' 120 ' border=+2.5><tr><td>x</table>", "table width=120 border=2 spacing=2 padding=1"},
      // Hostile numbers are kept to a bound.
      {"<table width=1e400 cellpadding=99999999999><tr><td>x</table>",
       "table width=1000000 border=0 spacing=2 padding=50"},
  };
  for (const auto& c : cases) {
    std::string dump = Parse(c.Html).Dump();
    EXPECT_NE(dump.find(c.Expected), std::string::npos) << c.Html << "\n" << dump;
  }
}

TEST_F(TokenizerTest, ReferencesInAttributeValues) {
  std::vector<std::string> contents;
  THtmlParseEvents events;
  events.OnMeta = [&](const std::string&, const std::string&, const std::string& content) { contents.push_back(content); };
  Parse("<meta content=\"a.cgi?x=1&lang=en\"><meta content='&copy&amp;&lt;b&gt;'>"
        "<meta content=\"&#x263A;&#65;&bogus;\"><meta content=a&b>",
        events);
  ASSERT_EQ(contents.size(), 4u);
  EXPECT_EQ(contents[0], "a.cgi?x=1&lang=en");
  EXPECT_EQ(contents[1], "\xA9&<b>");
  EXPECT_EQ(contents[2], "?A&bogus;"); // U+263A has no byte in code page 1252
  EXPECT_EQ(contents[3], "a&b");
}

TEST_F(TokenizerTest, LineEndsFoldOnce) {
  TSectionList& doc = Parse("<pre>a\r\nb\rc\nd\n\re\r\n\r\nf</pre>");
  EXPECT_EQ(AllText(doc), "a|b|c|d|e||f");
}

TEST_F(TokenizerTest, CharsetNames) {
  struct TCase {
    const char* Text;
    int Code;
  } cases[] = {{"text/html; charset=windows-1253", 161}, {"iso-8859-15", 0},   {"text/html; charset=iso-8859-2", 31},
               {"charset=EUC-JP", 30},                   {"x-sjis", 128},      {"koi8-r", 204},
               {"euc-kr", 129},                          {"big5", 136}};
  for (const auto& c : cases) {
    int code = -1;
    EXPECT_TRUE(LookupCharsetName(c.Text, code)) << c.Text;
    EXPECT_EQ(code, c.Code) << c.Text;
  }
  int code = -1;
  EXPECT_FALSE(LookupCharsetName("text/html; charset=utf-8", code));
}

TEST_F(TokenizerTest, SymbolTables) {
  EXPECT_EQ(EntityCount(), 252);
  EXPECT_EQ(EntityCode("Agrave"), 192);
  EXPECT_EQ(EntityCode("agrave"), 224);
  EXPECT_EQ(EntityCode("AMP"), -1);
  EXPECT_EQ(TagCodeOfName("BLOCKQUOTE"), tgBLOCKQUOTE);
  EXPECT_EQ(TagNameOfSymbol(tgH), "h");
  EXPECT_EQ(EndTagNameOfSymbol(EndOf(tgLABEL)), "label");
  EXPECT_EQ(EndSymbolOf(tgLI), syNone);
  EXPECT_EQ(AttributeCodeOfName("HTTP-EQUIV"), atHTTPEQUIV);
  EXPECT_EQ(AttributeCodeOfName("VALUE"), atVALUE);
  EXPECT_EQ(AttributeCodeOfName("DATA-X"), syUnknownAttr);
  // Every tag is found under its own name, and nothing else is: the reader
  // meets the names in upper case.
  for (int tag = 0; tag < HtTagCount; ++tag) {
    std::string name = TagNameOfSymbol(tag);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(TagCodeOfName(name), tag) << name;
  }
  for (const char* name : {"", "T", "TDX", "td", "HTML "}) EXPECT_EQ(TagCodeOfName(name), -1) << name;
  EXPECT_EQ(AttributeCodeOfName("HREF"), atHREF);
  EXPECT_EQ(AttributeCodeOfName("LABEL"), atLABEL);
  EXPECT_EQ(AttributeCodeOfName("href"), syUnknownAttr);
  EXPECT_EQ(EntityCode("nbsp"), 160);
  EXPECT_EQ(EntityCode("euro"), 8364);
  EXPECT_EQ(EntityCode("eur"), -1);
}

TEST_F(TokenizerTest, JapaneseConversions) {
  struct TCase {
    const char* Name;
    std::string In, Out;
    bool Euc;
  } cases[] = {
      {"EUC pair", "\xA4\xA2", "\x82\xA0", true},
      {"EUC odd first byte", "\xB0\xA1", "\x88\x9F", true},
      {"EUC ASCII kept", "ab", "ab", true},
      // Half-width katakana is one byte; the ASCII after it is left alone.
      {"EUC half-width katakana", "\x8E\xB1x", "\xB1x", true},
      // A lone lead byte at the end is copied, nothing is read beyond it.
      {"EUC odd trailing byte", "ab\xA4", "ab\xA4", true},
      {"EUC lead byte before ASCII", "\xA4x", "\xA4x", true},
      {"JIS", "\x1B$B\x24\x22\x1B(Bx", "\x82\xA0x", false},
      {"JIS lone byte in double-byte mode", "\x1B$B\x24", "\x24", false},
      {"JIS short escape", "a\x1B$", "a\x1B$", false},
      // A double-byte run of odd length: its last byte stands alone and the
      // escape back to single bytes still counts.
      {"JIS odd run", "\x1B$B\x24\x22\x24\x1B(Bx", "\x82\xA0\x24x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Euc ? ConvertEucToShiftJis(c.In) : ConvertJisToShiftJis(c.In), c.Out) << c.Name;
}

TEST_F(TokenizerTest, DocumentEncodings) {
  // The byte-order mark reads the page as UTF-8.
  EXPECT_EQ(AllText(Parse("\xEF\xBB\xBF<p>caf\xC3\xA9</p>")), "caf\\u00E9");
  // An ISO-2022-JP page is converted and read in code page 932.
  EXPECT_EQ(AllText(Parse("\x1B$B\x24\x22\x1B(B!")), "\\u3042!");
  // A META charset applies to the text after it only.
  EXPECT_EQ(AllText(Parse("<p>\xE1</p><meta http-equiv=Content-Type content=\"text/html; charset=windows-1253\">"
                          "<p>\xE1</p>")),
            "\\u00E1|\\u03B1");
  EXPECT_EQ(AllText(Parse("<meta http-equiv=content-type content='text/html; charset=UTF-8'>\xC3\xB1")), "\\u00F1");
  // EUC-JP converts the rest of the page once, an odd trailing byte included.
  EXPECT_EQ(AllText(Parse("<meta http-equiv=content-type content='text/html; charset=euc-jp'>\xA4\xA2\x8E\xB1z\xA4")),
            "\\u3042\\uFF71z\\uFF64");
  // Broken UTF-8: each broken part is one U+FFFD, the text after it stays,
  // and every character keeps the source position of its first byte.
  TSectionList& broken = Parse("\xEF\xBB\xBF" "a\xC0\x80" "b\xE2\x82z\xFF" "end\xF0\x9F\x98\x80!");
  EXPECT_EQ(AllText(broken), "a\\uFFFD\\uFFFDb\\uFFFDz\\uFFFDend\\uD83D\\uDE00!");
  const TSection* s = TextSections(broken).at(0);
  std::string source = "\xEF\xBB\xBF" "a\xC0\x80" "b\xE2\x82z\xFF" "end\xF0\x9F\x98\x80!";
  for (char c : std::string("abz!")) {
    size_t at = s->Buff.find(static_cast<wchar_t>(c));
    ASSERT_NE(at, std::wstring::npos) << c;
    EXPECT_EQ(s->XP[at], static_cast<int>(source.find(c))) << c;
  }
  EXPECT_EQ(s->XP[s->Buff.find(L'e')], static_cast<int>(source.find("end")));
  // Half-width katakana take one byte less once converted; the characters
  // after them keep their places in the page.
  std::string euc = "<meta http-equiv=content-type content='text/html; charset=euc-jp'>\x8E\xB1z\x8E\xB2\xA4\xA2y!";
  const TSection* japanese = TextSections(Parse(euc)).at(0);
  EXPECT_EQ(AllText(*FDoc), "\\uFF71z\\uFF72\\u3042y!");
  for (char c : std::string("zy!")) {
    size_t at = japanese->Buff.find(static_cast<wchar_t>(c));
    ASSERT_NE(at, std::wstring::npos) << c;
    EXPECT_EQ(japanese->XP[at], static_cast<int>(euc.find(c, euc.find('>') + 1))) << c;
  }
  // Text is cut at the first NUL.
  EXPECT_EQ(AllText(Parse(std::string("ab\0cd", 5))), "ab");
}

TEST_F(TokenizerTest, IncludeDirectivesInsertText) {
  std::vector<std::string> seen;
  THtmlParseEvents events;
  events.OnInclude = [&](const std::string& command, TStrings* params, std::string& insert) {
    std::unique_ptr<TStrings> owned(params);
    seen.push_back(command + ":" + std::to_string(params->Count()) + ":" +
                   (params->Count() ? params->Strings(0) : std::string()));
    if (command == "insert") insert = "<b>inserted</b> <!--#nested-->";
  };
  TSectionList& doc = Parse("a <!--#insert file=\"x&amp;y.htm\" virtual=v--> b", events);
  EXPECT_EQ(AllText(doc), "a inserted b");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "insert:2:file=x&y.htm");
  EXPECT_EQ(seen[1].substr(0, 7), "nested:");
  // Inserted characters do not move the source positions of the page.
  std::vector<const TSection*> s = TextSections(doc);
  EXPECT_EQ(s[0]->XP.back(), 46);
}

} // namespace htmltest
