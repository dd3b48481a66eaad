// The search's tag stripping reads tags exactly as the highlight code does,
// so that hit offsets are the positions the search-hit marks take.
#include <gtest/gtest.h>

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
    TTagListW wideTags;
    const std::wstring wide = AnsiToWide(text, 1252);
    std::wstring wideBuffer = L"old";
    EXPECT_EQ(HtmlFmt::SplitTagsW(wide, wideTags), StripSearchTags(wide, wideBuffer)) << text;
  }
}

} // namespace
