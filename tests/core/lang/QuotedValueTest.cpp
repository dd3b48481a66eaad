#include <gtest/gtest.h>

#include <string>

#include "core/lang/QuotedValue.h"

namespace {

struct TQuotedCase {
  const char* Value;
  std::string Expected;
};

TEST(UnquoteValue, TableOfLiterals) {
  const TQuotedCase cases[] = {
      // quoted text and doubled quotes
      {"'text'", "text"},
      {"''", ""},
      {"''''", "'"},
      {"'it''s'", "it's"},
      {"'a'''", "a'"},
      // text outside quotes, and mixed
      {"...", "..."},
      {"plain text", "plain text"},
      {"Show'&Bible text'", "Show&Bible text"},
      {"Default,'Current Bible text'", "Default,Current Bible text"},
      // character codes outside quotes
      {"'Line 1'#13'Line 2'", "Line 1\rLine 2"},
      {"'a'#13#10'b'", "a\r\nb"},
      {"#65#66", "AB"},
      {"#0065x", "Ax"},
      {"#9", "\t"},
      {"#x", "\xFFx"},
      {"'a'#", "a\xFF"},
      {"'a'#'b'", "a\xFF" "b"},
      {"#255", "\xFF"},
      // invalid values read as empty
      {"", ""},
      {"x", ""},
      {"#", ""},
      {"'", ""},
      {"'abc", ""},
      {"'a'b", ""},
      {"'a' 'b'", ""},
      {"'a'#13'b", ""},
      {"#256", ""},
      {"#99999999999999999999", ""},
  };
  for (const TQuotedCase& c : cases) EXPECT_EQ(UnquoteValue(c.Value), c.Expected) << "value: " << c.Value;
}

TEST(UnquoteValue, EmbeddedZeroCodeIsKept) {
  EXPECT_EQ(UnquoteValue("'a'#0'b'"), std::string("a\0b", 3));
}

// Every short value over the characters that matter gives some text and
// never reads past its end (the sanitiser-free build would crash or hang).
TEST(UnquoteValue, EveryShortCombinationIsHandled) {
  const char alphabet[] = {'\'', '#', '1', 'a'};
  std::string value;
  long count = 0;
  for (int len = 0; len <= 6; ++len) {
    long total = 1;
    for (int i = 0; i < len; ++i) total *= 4;
    for (long n = 0; n < total; ++n) {
      value.assign(static_cast<size_t>(len), ' ');
      long k = n;
      for (int i = 0; i < len; ++i, k /= 4) value[static_cast<size_t>(i)] = alphabet[k % 4];
      std::string result = UnquoteValue(value);
      EXPECT_LE(result.size(), value.size());
      ++count;
    }
  }
  EXPECT_EQ(count, 5461);
}

} // namespace
