/*
 * Checks the string, comparison, quoting and number-conversion helpers by calling them on literal
 * inputs and comparing results, with no fixture or state shared between tests. Positions count
 * from one, and out-of-range arguments give defined results rather than errors. Conversions from
 * text are run from tables that pair each input with its validity and value, and the integer table
 * drives the Try, Def, throwing and wide forms together, so one row covers them all. Narrow
 * literals with bytes above 0x7F are single-byte text, and the Ansi cases for them depend on the
 * system code page and locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

TEST(SysUtils, PositionsAreOneBasedAndClamped) {
  EXPECT_EQ(Pos("lo", "hello lo"), 4);
  EXPECT_EQ(Pos("x", "hello"), 0);
  EXPECT_EQ(Pos("", "hello"), 0);
  EXPECT_EQ(Pos(L"\u00e9", L"caf\u00e9"), 4);
  // The third argument is a one-based start, yet the result still counts from the beginning of the
  // whole string: searching from 5 finds the second "lo" at 7. A start of 0, or 9 in this
  // 8-character text, gives 0.
  EXPECT_EQ(PosEx("lo", "hello lo", 5), 7);
  EXPECT_EQ(PosEx("lo", "hello lo", 0), 0);
  EXPECT_EQ(PosEx("lo", "hello lo", 9), 0);
  EXPECT_EQ(AnsiPos("b", "abc"), 2);

  EXPECT_EQ(Copy("hello", 2, 3), "ell");
  // A start below 1 is moved to 1 without shortening the count, so start 0 with count 2 gives
  // "he", not "h".
  EXPECT_EQ(Copy("hello", 0, 2), "he");
  EXPECT_EQ(Copy("hello", -5, 100), "hello");
  EXPECT_EQ(Copy("hello", 4, 100), "lo");
  EXPECT_EQ(Copy("hello", 6, 1), "");
  EXPECT_EQ(Copy("hello", 2, -1), "");
  EXPECT_EQ(Copy(L"hello", 2, 2), L"el");

  std::string s = "hello";
  Delete(s, 2, 2);
  EXPECT_EQ(s, "hlo");
  Delete(s, 3, 100);
  EXPECT_EQ(s, "hl");
  // Unlike Copy, Delete does not clamp its start: 0 and 3 both lie outside the two-character "hl",
  // so nothing is removed. A negative count also removes nothing.
  Delete(s, 0, 1);
  Delete(s, 3, 1);
  Delete(s, 1, -1);
  EXPECT_EQ(s, "hl");
  Insert("XY", s, 2);
  EXPECT_EQ(s, "hXYl");
  // Insert clamps its position at both ends, so -3 puts the text in front and 100 appends it.
  Insert("<", s, -3);
  Insert(">", s, 100);
  EXPECT_EQ(s, "<hXYl>");
}

TEST(SysUtils, TrimRemovesControlsAndBlanks) {
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(TrimLeft("  x  "), "x  ");
  EXPECT_EQ(TrimRight("  x  "), "  x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xa0x\xa0"), "\xa0x\xa0"); // a no-break space is not below blank
  EXPECT_EQ(Trim(L" \u00e4 "), L"\u00e4");
}

TEST(SysUtils, CaseMappingAsciiAndSystemCodePage) {
  // Only the letters a to z change here; bytes above 0x7F pass through, whatever the code page.
  EXPECT_EQ(UpperCase("abc \xe4\xe9 xyz"), "ABC \xe4\xe9 XYZ");
  EXPECT_EQ(LowerCase("ABC \xc4\xc9"), "abc \xc4\xc9");
  // Code page 1252: a-umlaut, e-acute, y-diaeresis.
  EXPECT_EQ(AnsiUpperCase("ab\xe4\xe9"), "AB\xc4\xc9");
  EXPECT_EQ(AnsiLowerCase("AB\xc4\xc9"), "ab\xe4\xe9");
  EXPECT_EQ(WideUpperCase(L"\u03b1\u00e4z"), L"\u0391\u00c4Z");
  EXPECT_EQ(WideLowerCase(L"\u0391\u00c4Z"), L"\u03b1\u00e4z");
}

TEST(SysUtils, Comparisons) {
  EXPECT_LT(CompareStr("ABC", "abc"), 0);
  EXPECT_GT(CompareStr("b", "a"), 0);
  EXPECT_EQ(CompareText("Hello", "hELLO"), 0);
  // Both sides are folded before comparing, so c against D decides. By raw bytes 'a' (97) would
  // sort after 'A' (65) and the sign would flip.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_LT(CompareText("ab", "ABC"), 0);
  EXPECT_TRUE(SameText("Genesis", "GENESIS"));
  EXPECT_FALSE(SameText("\xe4", "\xc4")); // ASCII only
  EXPECT_FALSE(SameText("ab", "abc"));

  EXPECT_TRUE(AnsiSameText("\xe4pfel", "\xc4PFEL"));
  EXPECT_FALSE(AnsiSameStr("\xe4pfel", "\xc4PFEL"));
  EXPECT_TRUE(AnsiSameStr("x", "x"));
  EXPECT_EQ(AnsiCompareText("", ""), 0);
  EXPECT_LT(AnsiCompareText("", "a"), 0);
  EXPECT_GT(AnsiCompareText("b", "A"), 0);
  // The locale's order puts a-umlaut with a, not after z as the bytes would.
  EXPECT_LT(AnsiCompareStr("\xe4", "z"), 0);
  // Bytes must compare as unsigned: 0xE4 is above 'z' (0x7A), whereas as a signed char it would be
  // negative and sort first.
  EXPECT_GT(CompareStr("\xe4", "z"), 0);
  EXPECT_TRUE(WideSameText(L"\u03b1\u03b2", L"\u0391\u0392"));
  EXPECT_FALSE(WideSameStr(L"\u03b1", L"\u0391"));
  EXPECT_LT(WideCompareStr(L"a", L"b"), 0);
  EXPECT_LT(WideCompareText(L"A", L"b"), 0);

  EXPECT_EQ(AnsiStrIComp("abc", "ABC"), 0);
  EXPECT_NE(AnsiStrComp("abc", "ABC"), 0);
  // The limit of 3 leaves X and y out of the comparison. The limit of 10 below exceeds both
  // strings, so the end of the text has to stop it.
  EXPECT_EQ(AnsiStrLIComp("abcX", "ABCy", 3), 0);
  EXPECT_NE(AnsiStrLComp("abcX", "abcy", 4), 0);
  EXPECT_EQ(AnsiStrLComp("ab", "ab", 10), 0);
}

TEST(SysUtils, StringReplace) {
  EXPECT_EQ(StringReplace("a.b.c", ".", "::", 0), "a::b.c");
  EXPECT_EQ(StringReplace("a.b.c", ".", "::", rfReplaceAll), "a::b::c");
  EXPECT_EQ(StringReplace("Ab ab AB", "ab", "x", rfReplaceAll | rfIgnoreCase), "x x x");
  // Ignoring case reaches past ASCII here: the pattern 0xE4 also matches 0xC4. The replacement
  // goes in as given, without taking on the case of what it replaces.
  EXPECT_EQ(StringReplace("\xc4pfel \xe4pfel", "\xe4", "a", rfReplaceAll | rfIgnoreCase), "apfel apfel");
  EXPECT_EQ(StringReplace("aaa", "aa", "a", rfReplaceAll), "aa"); // no rescanning of the replacement
  EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
  EXPECT_EQ(StringReplace(L"\u03b1\u0391", L"\u03b1", L"a", rfReplaceAll | rfIgnoreCase), L"aa");
}

TEST(SysUtils, Quoting) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");

  // The view is passed by reference and moved past the closing quote, so a caller can go on
  // parsing at ",rest". Doubled quotes inside come back as one.
  std::string_view src = "\"a \"\"b\"\" c\",rest";
  EXPECT_EQ(AnsiExtractQuotedStr(src, '"'), "a \"b\" c");
  EXPECT_EQ(src, ",rest");
  src = "plain";
  EXPECT_EQ(AnsiExtractQuotedStr(src, '"'), "");
  EXPECT_EQ(src, "plain");
  // The last two quotes form an escaped pair, so the string is never closed. The text collected so
  // far is returned and the whole view is consumed.
  src = "\"open to the end\"\"";
  EXPECT_EQ(AnsiExtractQuotedStr(src, '"'), "open to the end\"");
  EXPECT_EQ(src, "");

  EXPECT_EQ(AnsiDequotedStr("'it''s'", '\''), "it's");
  // Dequoting is all or nothing: unless the entire text is one closed quoted string, it comes back
  // unchanged.
  EXPECT_EQ(AnsiDequotedStr("'a' b", '\''), "'a' b");
  EXPECT_EQ(AnsiDequotedStr("'open", '\''), "'open");
  EXPECT_EQ(AnsiDequotedStr("x", '\''), "x");
}

TEST(SysUtils, IntegerText) {
  EXPECT_EQ(IntToStr(0), "0");
  // Written as a subtraction because 2147483648 does not fit an int, and negating it would pass a
  // wider type.
  EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(IntToStr(int64_t(9223372036854775807LL)), "9223372036854775807");
  EXPECT_EQ(IntToStr(size_t(42)), "42");
  EXPECT_EQ(IntToStrW(-5), L"-5");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The digit count is a minimum that pads with zeros and never cuts. Negative values show their
  // two's complement at the argument's own width, 8 digits for int and 16 for int64_t.
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t(-1), 0), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(0, 0), "0");
}

// Value is meaningful only when Valid is true; rejected rows carry a 0 that is not compared.
struct TIntCase {
  const char* Text;
  bool Valid;
  int Value;
};

// Accepted text is leading blanks or tabs, at most one sign, an optional $ or 0x prefix, then at
// least one digit and nothing after it. Decimal values must fit the signed range, but hexadecimal
// ones may fill all 32 bits, so $FFFFFFFF gives -1 while 2147483648 is refused.
TEST(SysUtils, StrToIntFollowsOneRule) {
  const TIntCase cases[] = {
      {"0", true, 0},
      {"12", true, 12},
      {" 12", true, 12},
      {"\t 12", true, 12},
      {"+12", true, 12},
      {"-12", true, -12},
      {"007", true, 7},
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"0x1f", true, 31},
      {"0X1F", true, 31},
      {"-$10", true, -16},
      {"+0x10", true, 16},
      {"$FFFFFFFF", true, -1},
      {"$7FFFFFFF", true, 2147483647},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"-0x", false, 0},
      {"12 ", false, 0},
      {"12a", false, 0},
      {"1 2", false, 0},
      {"- 1", false, 0},
      {"+-1", false, 0},
      {"$G", false, 0},
      {"1.0", false, 0},
      {"x1", false, 0},
  };
  for (const TIntCase& c : cases) {
    // The start value differs from every expected one, so a call that reports success without
    // storing a result is caught, even for "0".
    int v = 12345;
    EXPECT_EQ(TryStrToInt(c.Text, v), c.Valid) << '"' << c.Text << '"';
    if (c.Valid) {
      EXPECT_EQ(v, c.Value) << c.Text;
      EXPECT_EQ(StrToInt(c.Text), c.Value);
      EXPECT_EQ(StrToIntDef(c.Text, -99), c.Value);
    } else {
      EXPECT_EQ(StrToIntDef(c.Text, -99), -99) << c.Text;
      try {
        StrToInt(c.Text);
        ADD_FAILURE() << c.Text;
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("'") + c.Text + "' is not a valid integer value");
      }
    }
    // The wide forms follow the same rule.
    std::wstring wide(c.Text, c.Text + std::char_traits<char>::length(c.Text));
    // Only acceptance is compared for the wide form; v is not checked again.
    EXPECT_EQ(TryStrToInt(wide, v), c.Valid) << c.Text;
  }
}

TEST(SysUtils, StrToInt64Range) {
  int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", v));
  EXPECT_EQ(v, std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v));
  EXPECT_EQ(v, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
  EXPECT_FALSE(TryStrToInt64("-9223372036854775809", v));
  EXPECT_TRUE(TryStrToInt64("2147483648", v));
  EXPECT_EQ(v, 2147483648LL);
  EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", v));
  EXPECT_EQ(v, -1);
  // Sixteen hexadecimal digits fill the 64 bits and wrap to -1 above; a longer value is refused,
  // not truncated.
  EXPECT_FALSE(TryStrToInt64("$10000000000000000", v));
  EXPECT_EQ(StrToInt64Def("x", 7), 7);
  EXPECT_EQ(StrToInt64(L" -0x10"), -16);
  EXPECT_THROW(StrToInt64(""), EConvertError);
}

struct TFloatCase {
  const char* Text;
  bool Valid;
  double Value;
};

// Blanks are allowed on both sides, unlike for integers. A value too small for a double becomes 0,
// but one too large is refused. The words nan and inf and hexadecimal text, which C's strtod
// accepts, are refused as well.
TEST(SysUtils, StrToFloatWithDecimalPoint) {
  const TFloatCase cases[] = {
      {"1.5", true, 1.5},
      {" -1.5 ", true, -1.5},
      {"+.5", true, 0.5},
      {"5.", true, 5.0},
      {"1e3", true, 1000.0},
      {"1.25E-2", true, 0.0125},
      {"-2e+2", true, -200.0},
      {"0.99", true, 0.99},
      {"1e-400", true, 0.0},
      {"0.0000001e-400", true, 0.0},
      {"1,5", false, 0},
      {"1e400", false, 0},
      {"10000e99999999999999999999", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"1.5x", false, 0},
      {"1 .5", false, 0},
      {"nan", false, 0},
      {"inf", false, 0},
      {"0x10", false, 0},
  };
  for (const TFloatCase& c : cases) {
    double v = 123;
    EXPECT_EQ(TryStrToFloat(c.Text, v), c.Valid) << '"' << c.Text << '"';
    if (c.Valid) EXPECT_EQ(v, c.Value) << c.Text;
    else EXPECT_EQ(StrToFloatDef(c.Text, -1), -1) << c.Text;
  }
  EXPECT_DOUBLE_EQ(StrToFloat(L"2.5"), 2.5);
  try {
    StrToFloat("1,3");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1,3' is not a valid floating point value");
  }
}

// Text is limited to 15 significant digits, which is why 0.1 + 0.2 gives "0.3" and 2/3 ends in 7.
// Exponent form starts at 1E15 and below 0.0001, and negative zero loses its sign.
TEST(SysUtils, FloatToStrGivesShortestGeneralText) {
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {100.0, "100"},
      {-2.5, "-2.5"},
      {1.3, "1.3"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e20, "1E20"},
      {1.5e20, "1.5E20"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.25e-7, "-1.25E-7"},
      {9.9999999999999999e14, "1E15"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Text;
  EXPECT_EQ(FloatToStrW(0.25), L"0.25");
  // The text reads back through StrToFloat.
  for (double v : {0.1, 1e20, 1e-5, 123.456, 5e-324, 1e308}) {
    // Rounding to 15 digits need not restore the exact double, so back is not compared, only that
    // the text parses.
    double back = 0;
    EXPECT_TRUE(TryStrToFloat(FloatToStr(v), back)) << FloatToStr(v);
  }
}

} // namespace
