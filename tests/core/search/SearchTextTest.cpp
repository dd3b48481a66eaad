// The search's tag stripping reads tags exactly as the highlight code does,
// so that hit offsets are the positions the search-hit marks take.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/search/SearchText.h"
#include "core/text/Highlights.h"
#include "platform/rtl/Unicode.h"

namespace {

TEST(SearchText, StripsTagsByTheHighlightRule) {
  const char* texts[] = {
      "plain text",  "a<FI>b<Fi>c", "<WH430>", "<<x>y",   "a>b<c",    "<",      "x<y",  "<>z",
      "a<b<c>d>e",   "end<",        ">",       "<a><b>c", "a<b>>c<d", "<<<>>>", "",     "a< b >c",
  };
  for (const char* text : texts) {
    TTagList tags;
    const std::string expected = HtmlFmt::SplitTags(text, tags);
    std::string buffer = "old";
    EXPECT_EQ(expected, StripSearchTags(text, buffer)) << text;
    EXPECT_EQ(expected.size(), StrippedLength(text)) << text;
    TTagListW wideTags;
    const std::wstring wide = AnsiToWide(text, 1252);
    std::wstring wideBuffer = L"old";
    EXPECT_EQ(HtmlFmt::SplitTagsW(wide, wideTags), StripSearchTags(wide, wideBuffer)) << text;
  }
}

TEST(SearchText, FindBytesFindsWhatFindFinds) {
  // Texts of few letters, so that first and last bytes agree often, of
  // lengths about the sixteen and thirty-two places compared at once;
  // every start.
  std::mt19937 random(7);
  const auto text = [&](size_t length, int letters) {
    std::string s(length, 'a');
    for (char& c : s) c = char('a' + int(random() % unsigned(letters)));
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    const std::string haystack = text(random() % 110, 3);
    const std::string needle = text(1 + random() % 5, 3);
    for (size_t from = 0; from <= haystack.size() + 1; ++from)
      ASSERT_EQ(std::string_view(haystack).find(needle, from), FindBytes(haystack, needle, from))
          << needle << " in " << haystack << " from " << from;
  }
  // Bytes above 0x7F, a NUL, and a pattern at the very end.
  const std::string bytes("\xE1\x00\xFFxyz\xE1\x00\xFF", 9);
  EXPECT_EQ(6u, FindBytes(bytes, std::string("\xE1\x00\xFF", 3), 1));
  EXPECT_EQ(std::string_view::npos, FindBytes(bytes, "", 0));
  EXPECT_EQ(std::string_view::npos, FindBytes("ab", "abc", 0));
}

} // namespace
