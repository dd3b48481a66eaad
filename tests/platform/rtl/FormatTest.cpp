/*
 * Checks the formatter, narrow and wide, with tables of patterns and arguments. One table lists
 * the text expected; the other lists patterns that must raise EConvertError with the pattern
 * quoted in the message. An Exception built from a pattern must not fail in its turn, so it falls
 * back to the raw pattern.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace {

// Expected is null in the table of failing patterns, where it is not read.
struct TFormatCase {
  const char* Pattern;
  std::vector<TVarRec> Args;
  const char* Expected;
};

TEST(Format, ConversionsWithWidthPrecisionAndIndex) {
  int anchor = 0;
  const void* p = &anchor;
  // Precision on an integer is a least digit count with the sign outside it: -42 by "%.5d" gives
  // "-00042". An index moves the running position, so in "%1:s %0:s %s" the last takes argument 1.
  // A negative "*" width aligns left. Halves round away from zero on the decimal digits: 2.675
  // gives "2.68", though the binary value lies just below it.
  const TFormatCase cases[] = {
      {"plain text", {}, "plain text"},
      {"100%% sure", {}, "100% sure"},
      {"%d|%5d|%-5d|", {42, 42, 42}, "42|   42|42   |"},
      {"%.11d", {123}, "00000000123"},
      {"%.5d|%8.5d", {-42, -42}, "-00042|  -00042"},
      {"%d", {-2147483647 - 1}, "-2147483648"},
      {"%d", {int64_t(-9223372036854775807LL - 1)}, "-9223372036854775808"},
      {"%u|%u", {-1, int64_t(-1)}, "4294967295|18446744073709551615"},
      {"%x|%2x|%.4x|%X", {255, 10, 10, 48879}, "FF| A|000A|BEEF"},
      {"#%2x%2x%2x", {255, 255, 0}, "#FFFF 0"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {int64_t(-1)}, "FFFFFFFFFFFFFFFF"},
      {"%s|%6s|%-6s|%.2s|%6.2s", {"abc", "abc", "abc", "abc", "abc"}, "abc|   abc|abc   |ab|    ab"},
      {"%s%s", {'x', std::string("yz")}, "xyz"},
      {"%s", {L"wide \u00e9"}, "wide \xe9"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%-*d|%.*d", {4, 7, 3, 7, 3, 7}, "   7|7  |007"},
      {"%*d", {-3, 7}, "7  "},
      {"%f|%.0f|%.3f|%8.1f", {1.5, 2.5, -0.0005, 3.14159}, "1.50|3|-0.001|     3.1"},
      {"%.2f|%.2f|%.2f", {2.675, 1e20, -0.001}, "2.68|100000000000000000000.00|0.00"},
      {"%n|%.0n|%n", {1234567.891, -1234.5, 999.999}, "1,234,567.89|-1,235|1,000.00"},
      {"%m", {12.345}, "12.35"},
      {"%e|%.3e", {1234.5, -0.000123456}, "1.23450000000000E+003|-1.23E-004"},
      {"%g|%g|%g|%.3g", {0.1, 1e20, 1e-5, 1234.5}, "0.1|1E20|1E-5|1.23E3"},
      {"%d%%", {50}, "50%"},
      {"%D %S", {1, "x"}, "1 x"},
  };
  for (const TFormatCase& c : cases) {
    EXPECT_EQ(Format(c.Pattern, std::span<const TVarRec>(c.Args)), c.Expected) << c.Pattern;
  }
  std::string pointer = Format("%p", {p});
  // The address differs from run to run, so only its shape is checked: two upper-case hex digits
  // per byte, without a prefix.
  EXPECT_EQ(pointer.size(), sizeof(void*) * 2);
  EXPECT_EQ(pointer.find_first_not_of("0123456789ABCDEF"), std::string::npos) << pointer;
}

TEST(Format, HostilePatternsRaiseConvertError) {
  int anchor = 0;
  // The rows cover patterns that end early, arguments that run out or have the wrong type, unknown
  // letters, and an index, width or precision out of range. Types are not converted: "%d" refuses
  // both "1" and 1.0. The lowest 64-bit integer has no positive counterpart, so a width taken from
  // it cannot simply be negated.
  const TFormatCase cases[] = {
      {"%", {}, nullptr},
      {"abc %", {1}, nullptr},
      {"%5", {1}, nullptr},
      {"%.", {1}, nullptr},
      {"%1:", {1, 2}, nullptr},
      {"%d", {}, nullptr},
      {"%d %d", {1}, nullptr},
      {"%s", {1}, nullptr},
      {"%d", {"1"}, nullptr},
      {"%d", {1.0}, nullptr},
      {"%f", {1}, nullptr},
      {"%x", {'a'}, nullptr},
      {"%p", {1}, nullptr},
      {"%s", {static_cast<const void*>(&anchor)}, nullptr},
      {"%q", {1}, nullptr},
      {"%\xe4", {1}, nullptr},
      {"%2:d", {1, 2}, nullptr},
      {"%99999999999999999999:d", {1}, nullptr},
      {"%5000d", {1}, nullptr},
      {"%.5000d", {1}, nullptr},
      {"%99999999999999999999d", {1}, nullptr},
      {"%*d", {5000, 1}, nullptr},
      {"%*d", {"5", 1}, nullptr},
      {"%*d", {5}, nullptr},
      {"%-*d", {int64_t(-9223372036854775807LL - 1), 1}, nullptr},
      {"%.*s", {1.5, "x"}, nullptr},
  };
  for (const TFormatCase& c : cases) {
    try {
      std::string r = Format(c.Pattern, std::span<const TVarRec>(c.Args));
      ADD_FAILURE() << c.Pattern << " gave " << r;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("Format '") + c.Pattern + "' invalid or incompatible with argument");
    }
  }
}

TEST(Format, WideFormat) {
  EXPECT_EQ(FormatW(L"%s|%s|%3s|%s", {L"\u03b1\u03b2", "\xe4", L'x', 'y'}), L"\u03b1\u03b2|\u00e4|  x|y");
  // "%1:d" goes back to argument 1 after three conversions have used arguments 0 to 2.
  EXPECT_EQ(FormatW(L"%.11d|%-4x|%.2f|%1:d", {5, 255, 1.005}), L"00000000005|FF  |1.01|255");
  // A precision never splits a surrogate pair.
  EXPECT_EQ(FormatW(L"[%.1s][%.2s]", {L"\U0001D11Ex", L"\U0001D11Ex"}), L"[][\U0001D11E]");
  try {
    FormatW(L"\u03b1 %d", {});
    FAIL();
  } catch (const EConvertError& e) {
    // The message is narrow text, so a letter outside the system code page turns into "?".
    EXPECT_EQ(e.Message(), "Format '? %d' invalid or incompatible with argument");
  }
}

TEST(Format, ExceptionFromPatternKeepsTextWhenPatternIsBroken) {
  EXPECT_EQ(Exception("List index out of bounds (%d)", {7}).Message(), "List index out of bounds (7)");
  EXPECT_EQ(Exception("bad %d", {"x"}).Message(), "bad %d");
}

} // namespace
