// Engine utilities, attribute lists, link targets, text buffers, the
// selection buffers and anchor list of the document root, and the screen
// measurer.
#include "html/HtShared.h"
#include "html/HtSymbols.h"
#include "platform/rtl/StringList.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

// Checks the engine's low-level helpers against fixed answers, from string search and address
// conversion to decoding bytes and copying a selection. The tests that need a document call Parse
// and then inspect what it left in the returned TSectionList. Tests on the fixture can expect
// exact pixel widths because its metrics are fixed, while the last test builds a TGdiTextMeasurer
// outside the fixture and so mostly compares measured widths with each other.
class SharedTest : public HtmlTest {};

TEST_F(SharedTest, WideStrings) {
  const wchar_t* text = L"a,b,c";
  EXPECT_EQ(WideFindChar(text, L','), text + 1);
  // The terminator counts as part of the searched text: it is found at index 5, just past the five
  // characters.
  EXPECT_EQ(WideFindChar(text, L'\0'), text + 5);
  EXPECT_EQ(WideFindChar(text, L'x'), nullptr);
  EXPECT_EQ(WideFindLastChar(text, L','), text + 3);
  EXPECT_EQ(WideFindSub(text, L"b,c"), text + 2);
  // An empty pattern finds nothing, unlike wcsstr, which would return the text itself.
  EXPECT_EQ(WideFindSub(text, L""), nullptr);
  EXPECT_EQ(WideFindSub(text, L"a,b,c,d"), nullptr);
  EXPECT_EQ(WideFindSub(nullptr, L"a"), nullptr);
  // Positions count from 1, which leaves 0 free to mean "not found".
  EXPECT_EQ(WidePos(L"c", L"abc"), 3);
  EXPECT_EQ(WidePos(L"x", L"abc"), 0);
  // Control characters are trimmed along with blanks, so the \x01 goes too; the space between x
  // and y is inside the text and stays.
  EXPECT_EQ(WideTrim(L" \t\x01 x y \r\n"), L"x y");
  EXPECT_EQ(WideTrim(L" \x02\x1F "), L"");
  EXPECT_EQ(WideToUpper(L"stra\u00DFe \u00E9"), L"STRA\u00DFE \u00C9");
  EXPECT_EQ(WideToLower(L"\u00C9COLE"), L"\u00E9cole");
  EXPECT_EQ(IntMin(-3, 2), -3);
  EXPECT_EQ(IntMax(-3, 2), 2);
}

TEST_F(SharedTest, Addresses) {
  struct TCase {
    const char* In;
    const char* Dos;
  } cases[] = {
      {"file:///C|/My%20Docs/a.htm", "C:\\My Docs\\a.htm"},
      {"FILE://C|/x.htm", "C:\\x.htm"},
      {"%41bc", "%41bc"},           // a "%" in the first place is not decoded
      {"a%4", "a%4"},               // nor one without two characters after it
      {"a%zz%41", "a%zz%41"},       // an invalid pair ends the decoding
      {"a%41%42", "aAB"},
      {"no slashes|here", "no slashes:here"},
  };
  // The scheme is dropped whatever its case, a bar becomes a colon and slashes turn into
  // backslashes, even where no scheme stands in front.
  for (const auto& c : cases) EXPECT_EQ(UrlToDosPath(c.In), c.Dos) << c.In;
  // Blanks around the address are trimmed, and a single leading slash hangs the path under the
  // root. A double slash names a server and a drive letter a full path, so neither takes the root.
  EXPECT_EQ(UrlToFilePath(" /pages/a.htm ", "D:\\root"), "D:\\root\\pages\\a.htm");
  EXPECT_EQ(UrlToFilePath("//server/share/a.htm", "D:\\root"), "\\\\server\\share\\a.htm");
  EXPECT_EQ(UrlToFilePath("C:/a.htm", "D:\\root"), "C:\\a.htm");
  EXPECT_EQ(UrlToFilePath("/a.htm", ""), "\\a.htm");
}

TEST_F(SharedTest, DecimalNumbers) {
  struct TCase {
    const char* Text;
    bool Ok;
    double Value;
  } cases[] = {{"12", true, 12}, {"-1.5", true, -1.5}, {"+.5", true, 0.5}, {"1e3", true, 1000},
               {"1.", true, 1},  {".", false, 0},     {"", false, 0},    {"10px", false, 0}};
  for (const auto& c : cases) {
    double v = 0;
    // The whole text has to be a number: "10px" fails instead of giving 10. A digit on either side
    // of the point is enough, but a point alone is not.
    EXPECT_EQ(ReadDecimal(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
    }
  }
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; a value beyond the int range
  // is held at its limit.
  EXPECT_EQ(RoundToInt(2.5), 2);
  EXPECT_EQ(RoundToInt(3.5), 4);
  EXPECT_EQ(RoundToInt(-2.5), -2);
  EXPECT_EQ(RoundToInt(1e300), 2147483647);
}

TEST_F(SharedTest, MeasuringThroughTheMeasurer) {
  ThtFontInfo font;
  font.Name = "Arial";
  font.Size = 12; // 16 px at 96 PPI: 8 px per character in the fixed metrics
  EXPECT_EQ(TextExtent(font, L"abcd", 3), 24);
  EXPECT_EQ(TextExtent(font, L"abcd", 0), 0);
  int extent = -1;
  EXPECT_EQ(FitTextCount(font, L"abcd", 4, 0, extent), 0);
  EXPECT_EQ(extent, 0);
  EXPECT_EQ(FitTextCount(font, L"abcd", 4, 100, extent), 4);
  EXPECT_EQ(extent, 32);
  // Two characters take 16 px and a third would need 24, more than the 20 offered. The extent is
  // the width of the characters that fit, not the width offered.
  EXPECT_EQ(FitTextCount(font, L"abcd", 4, 20, extent), 2);
  EXPECT_EQ(extent, 16);
}

TEST_F(SharedTest, AttributeLists) {
  TAttributeList list;
  list.Add(std::make_unique<TAttribute>(atID, "First", "ID", 0));
  list.Add(std::make_unique<TAttribute>(atSTYLE, "color: red", "STYLE", 0));
  list.Add(std::make_unique<TAttribute>(atSTYLE, "color: blue", "STYLE", 0));
  list.Add(std::make_unique<TAttribute>(atCLASS, "Note", "CLASS", 0));
  // IDs and classes are handed out in lower case, while the name=value list below keeps the value
  // as written.
  EXPECT_EQ(list.GetID(), "first");
  EXPECT_EQ(list.GetClass(), "note");
  TProperties* style = list.GetStyle();
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->Props[piColor].Int(), 0x0000FF); // the first STYLE
  auto lines = list.ToNameValueList();
  EXPECT_EQ(lines->Count(), 4);
  EXPECT_EQ(lines->Strings(3), "CLASS=Note");
  // Refilled for the next tag: the cached ID is forgotten.
  list.ClearAttributes();
  list.Add(std::make_unique<TAttribute>(atID, "Second", "ID", 0));
  EXPECT_EQ(list.GetID(), "second");
  EXPECT_EQ(list.GetStyle(), nullptr);
  TAttribute* found = nullptr;
  EXPECT_FALSE(list.FindAttribute(atCLASS, found));
}

TEST_F(SharedTest, LinkTargetsAndTokens) {
  TUrlTarget a, b;
  a.SetLink("x", "");
  b.SetLink("y", "frame");
  // Each SetLink takes the next number from a shared count, so the test compares two numbers
  // instead of expecting a fixed one. ClearLink sets the number back to 0.
  EXPECT_EQ(b.LinkNumber, a.LinkNumber + 1);
  EXPECT_GE(a.LinkNumber, 10);
  b.TabIndex = 4;
  TUrlTarget c;
  c.CopyFrom(b);
  EXPECT_EQ(c.Target, "frame");
  EXPECT_EQ(c.TabIndex, 4);
  c.ClearLink();
  EXPECT_EQ(c.URL, "");
  EXPECT_EQ(c.LinkNumber, 0);

  TCharCollection bytes;
  bytes.AppendByte('\xC3', 10);
  bytes.AppendByte('\xA9', 11);
  bytes.AppendByte('!', 12);
  TokenObj token;
  token.AppendBytes(bytes, 65001);
  EXPECT_EQ(token.GetText(), L"\u00E9!");
  std::vector<int> positions = {10, 12};
  // Each decoded character keeps the source position of its first byte: the bytes at 10 and 11
  // make one character at 10, and "!" follows at 12.
  EXPECT_EQ(token.Positions(), positions);
  // Shift_JIS: a two-byte character starts at its lead byte.
  TCharCollection sjis;
  sjis.AppendByte('a', 0);
  sjis.AppendByte('\x82', 1);
  sjis.AppendByte('\xA0', 2);
  sjis.AppendByte('b', 3);
  TokenObj wide;
  wide.AppendBytes(sjis, 932);
  EXPECT_EQ(wide.GetText(), L"a\u3042b");
  positions = {0, 1, 3};
  EXPECT_EQ(wide.Positions(), positions);
  // A code page the system does not know falls back to the ANSI code page.
  EXPECT_EQ(BytesToWide(12345, "\xE9"), L"\u00E9");
  EXPECT_EQ(WideToBytes(65001, L"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(WideToBytes(1252, L"\u00E9\u20AC"), "\xE9\x80");
}

TEST_F(SharedTest, SelectionBuffers) {
  const wchar_t text[] = {L'a', 2, L'b', 4, 8, L'c'};
  SelTextCount count;
  AppendLine(count, text, 6);
  // The codes 2, 4 and 8 inside the text are left out of the count: three letters and the line end
  // make 5.
  EXPECT_EQ(count.Finish(), 5); // a b c and CR LF
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  SelTextBuf copy(buffer, 4);
  AppendLine(copy, text, 6);
  // Four places hold three letters and the terminator; the line end no longer fits and is dropped.
  // The result counts the terminator, unlike the plain count above.
  EXPECT_EQ(copy.Finish(), 4);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  wchar_t one[1] = {L'x'};
  SelTextBuf tiny(one, 1);
  tiny.Append(text, 6);
  // With a single place there is room for the terminator only, so the buffer still ends up as a
  // valid empty string.
  EXPECT_EQ(tiny.Finish(), 1);
  EXPECT_EQ(one[0], 0);
}

TEST_F(SharedTest, DocumentRoot) {
  TSectionList& doc = Parse("<a name=dup>x</a><p id=DUP>y</p><b style=\"border: 1px solid\">z</b>w");
  // The later registration wins, found without regard to case.
  ASSERT_NE(doc.IDNameList.Find("Dup"), nullptr);
  // The anchor "dup" came first and the paragraph "DUP" second; the cast to TBlock shows that the
  // paragraph is the one found.
  EXPECT_NE(dynamic_cast<TBlock*>(doc.IDNameList.Find("Dup")), nullptr);
  // The inline border record runs from the B element's first character to
  // the character after its end tag.
  ASSERT_EQ(doc.InlineList.size(), 1u);
  // The "z" is character 61 of the source counted from 0; its end tag takes 62 to 65, which puts
  // "w" at 66.
  EXPECT_EQ(doc.InlineList[0].StartSource, 61);
  EXPECT_EQ(doc.InlineList[0].EndSource, 66);
  EXPECT_EQ(doc.InlineList[0].Metrics[BorderTopWidthIdx], 1);
  int y = 0, index = 0;
  EXPECT_EQ(doc.FindPositionByY(10, y, index), nullptr); // nothing laid out yet
  doc.Clear();
  EXPECT_EQ(doc.Sections.Count(), 0);
  EXPECT_EQ(doc.IDNameList.Count(), 0);
  EXPECT_TRUE(doc.LinkRuns.empty());
  EXPECT_TRUE(doc.InlineList.empty());
}

TEST_F(SharedTest, FormValuesAndViewMoves) {
  EXPECT_EQ(Parse("<p>no forms</p>").CollectFormValues(), nullptr);
  TSectionList& doc = Parse("<form><input name=a value=1><input value=anonymous><textarea name=t>x\ny</textarea>"
                            "</form><form><input name=b></form>");
  auto values = doc.CollectFormValues();
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->size(), 2u);
  // There is one list per form. The input without a name is left out although it has a value, and
  // the line break in the textarea becomes CR LF.
  std::vector<std::string> first = {"a=1", "t=x\r\ny"};
  EXPECT_EQ((*values)[0], first);
  EXPECT_EQ((*values)[1], std::vector<std::string>{"b="});
  doc.FormControls[0]->ShownByPaint = true;
  // Moving the view resets the mark on the control, so it has to be set beforehand for the check
  // to mean anything.
  doc.MoveView(120);
  EXPECT_EQ(doc.ViewTop, 120);
  EXPECT_TRUE(doc.ViewMoved);
  EXPECT_FALSE(doc.FormControls[0]->ShownByPaint);
}

TEST(ScreenMeasurerTest, MeasuresWithTheSystemFonts) {
  TGdiTextMeasurer gdi;
  EXPECT_GT(gdi.PixelsPerInch(), 0);
  ThtFontInfo font;
  font.Name = "Tahoma";
  font.Size = 12;
  THtTextMetrics m = gdi.Metrics(font);
  EXPECT_GT(m.Height, 0);
  EXPECT_GT(m.Ascent, m.Descent);
  int one = gdi.TextWidth(font, L"W"), three = gdi.TextWidth(font, L"WWW");
  EXPECT_GT(one, 0);
  // One pixel of slack allows for rounding between a single letter and three measured together.
  EXPECT_GE(three, 3 * one - 1);
  int extent = 0;
  // The limit is inclusive: text exactly as wide as the space offered fits whole.
  EXPECT_EQ(gdi.FitCount(font, L"WWW", three, extent), 3);
  EXPECT_EQ(extent, three);
  EXPECT_EQ(gdi.FitCount(font, L"WWW", one, extent), 1);
  EXPECT_FALSE(gdi.FontInstalled("No Such Font Family 123"));
  EXPECT_EQ(gdi.Metrics(font).Height, m.Height); // the second answer comes from the cache
}

} // namespace htmltest
