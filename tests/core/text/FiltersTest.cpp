/*
 * Checks by tables how tags are found, renamed, removed and recognized in verse text. The tables
 * share one rule: a tag runs from the last "<" before a ">" to that ">", and brackets that form no
 * such pair stay text. Module tag names compare case-sensitively, while IsHtml accepts either
 * case. ScanTags is tested with a recording callback that gets the text between the brackets and
 * answers whether to keep, drop or replace the tag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/Filters.h"
#include "platform/rtl/StringList.h"

namespace {

const std::string Grey = "<span style=\"color:#999999\">";

struct TCase {
  std::string In;
  std::string Out;
};

// The input is the text between the brackets. Leading bytes that cannot be in a name are skipped,
// then the name runs to the next such byte: "!DOCTYPE html" loses the "!" and stops at the space.
TEST(TagName, FirstRunOfNameCharacters) {
  const TCase cases[] = {
      {"/p", "p"},
      {"!DOCTYPE html", "DOCTYPE"},
      {"span style=\"x\"", "span"},
      {"", ""},
      {" \t", ""},
      {"a-b_c9 d", "a-b_c9"},
      {"\xE1\xE2" "abc def", "abc"}, // bytes above 0x7F are not name characters
      {"\xE1\xE2", ""},
      {"br/", "br"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TagName(c.In), c.Out) << c.In;
  // Where char is signed this value is negative, so the check has to cope with negative input.
  EXPECT_FALSE(IsTagNameChar('\xC0'));
  EXPECT_FALSE(IsTagNameChar('.'));
  EXPECT_TRUE(IsTagNameChar('-'));
}

// In "<<<FI>>>" the third "<" opens the tag and the first ">" closes it; the two brackets left on
// either side stay as text.
TEST(ModuleTagsToHtml, Table) {
  const TCase cases[] = {
      {"", ""},
      {"no tags at all", "no tags at all"},
      // the seven module tags
      {"<FI>word<Fi>", Grey + "word</span>"},
      {"<CM>", "<br /><br />"},
      {"<CL>", "<br />"},
      {"<FO>Lord<Fo>", "<b>Lord</b>"},
      {"a<br>b<br/>c<br />d", "a<br /><br />b<br /><br />c<br /><br />d"},
      // names compare case-sensitively; unknown tags are kept as they were
      {"<fi>x<BR>", "<fi>x<BR>"},
      {"<FIX>", "<FIX>"},
      {"<i class=\"x\">y</i>", "<i class=\"x\">y</i>"},
      {"<>", "<>"},
      // the name is found behind leading non-name bytes
      {"< CM >", "<br /><br />"},
      {"<\xE9" "CL>", "<br />"},
      // malformed markup stays text
      {"a<b", "a<b"},
      {"x > y", "x > y"},
      {"<<FI>", "<" + Grey},
      {"<<<FI>>>", "<<" + Grey + ">>"},
      {"a<b<CM>c", "a<b<br /><br />c"},
      {"text<FI", "text<FI"},
      {"<FI>>", Grey + ">"},
      {">", ">"},
      {"<", "<"},
      // at the start, at the end, side by side
      {"<CL>In the beginning<CM>", "<br />In the beginning<br /><br />"},
      {"<FO><FI>x<Fi><Fo>", "<b>" + Grey + "x</span></b>"},
      // bytes above 0x7F pass through untouched
      {"\xC8\xE5\xF3<CM>\xFB", "\xC8\xE5\xF3<br /><br />\xFB"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Filters::ModuleTagsToHtml(c.In), c.Out) << c.In;
}

TEST(StripTags, WithoutList) {
  const TCase cases[] = {
      {"<b>God</b> said<CM>", "God said"},
      {"", ""},
      {"<>", "<>"},         // no name: kept
      {"< >x", "< >x"},
      {"a < b > c", "a  c"}, // " b " is named b
      {"a<b", "a<b"},
      {"x > y", "x > y"},
      {"<<i>x", "<x"},
      {"<p class=\"z\">para</p><br/>", "para"},
      {"<\xE9\xE8>", "<\xE9\xE8>"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Filters::StripTags(c.In), c.Out) << c.In;
}

// The list is compared with the whole text between the brackets, not with the name: "b" removes
// <b> but leaves <b class=1>.
TEST(StripTags, RemovalListDropsOnlyListedTagTexts) {
  TStringList list;
  list.SetSorted(true);
  list.Add("b");
  list.Add("/b");
  EXPECT_EQ(Filters::StripTags("<b>x</b><i>y</i><b class=1>z", &list), "x<i>y</i><b class=1>z");
  EXPECT_EQ(Filters::StripTags("<>q", &list), "<>q");
}

// The whole name decides, so <pre> does not count although it begins with "p".
TEST(IsHtml, Table) {
  struct {
    std::string Text;
    bool Html;
  } cases[] = {
      {"<P>text", true},
      {"</Div>", true},
      {"<br/>", true},
      {"<SPAN style=\"x\">", true},
      {"<class>", true},
      {"<!DOCTYPE html><x>", false}, // named DOCTYPE
      {"<<p>", true},
      {"<\xE9p>", true},
      {"<b>bold</b>", false},
      {"<i>x</i>", false},
      {"a < b > c", false},
      {"<pre>x</pre>", false},
      {"<table", false},   // unclosed
      {"p> and <", false}, // ">" outside a tag
      {"", false},
      {"<>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Filters::IsHtml(c.Text), c.Html) << c.Text;
}

// A callback that records what it is given and answers from the context.
struct TRecorder {
  std::vector<std::string> Seen;
  TTagAction Action = taKeep;
};

TTagAction Record(std::string_view tagText, std::string& replacement, void* context) {
  auto* recorder = static_cast<TRecorder*>(context);
  recorder->Seen.emplace_back(tagText);
  // Filled in for every action, which also shows that keep and drop ignore the replacement.
  replacement = "[" + std::string(tagText) + "]";
  return recorder->Action;
}

TEST(ScanTags, CallbackSeesTagTextAndDecides) {
  const std::string text = "<a href=\"x\">y</a><>z<q";
  TRecorder recorder;
  recorder.Action = taKeep;
  EXPECT_EQ(Filters::ScanTags(text, Record, &recorder), text);
  // Checked after the first scan because Seen keeps growing in the later ones. The unclosed "<q"
  // is not reported.
  EXPECT_EQ(recorder.Seen, (std::vector<std::string>{"a href=\"x\"", "/a", ""}));

  recorder.Action = taDrop;
  EXPECT_EQ(Filters::ScanTags(text, Record, &recorder), "yz<q");
  recorder.Action = taReplace;
  EXPECT_EQ(Filters::ScanTags(text, Record, &recorder), "[a href=\"x\"]y[/a][]z<q");
}

TEST(ScanTags, UnknownActionKeepsTheTag) {
  TRecorder recorder;
  // A value other than the three used above; the tag stays although Record has supplied "[b]".
  recorder.Action = static_cast<TTagAction>(7);
  EXPECT_EQ(Filters::ScanTags("a<b>c", Record, &recorder), "a<b>c");
}

} // namespace
