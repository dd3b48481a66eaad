/*
 * Checks how highlights and search hits are laid over tagged verse text. SplitTags parts a verse
 * into plain text and a list of tags with positions, new tag pairs go into that list, and JoinTags
 * puts the whole together again; positions count tag-free characters and ends are exclusive.
 * Formatting is kept as runs in a list that the caller holds and ApplyMarkup updates, so the
 * result depends on the order of requests. After the tables, a randomized test sends the same
 * requests to the real code and to a simple per-character model, then compares the runs and the
 * nesting of the tags.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "core/modules/TagData.h"
#include "core/text/Filters.h"
#include "core/text/Highlights.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"

namespace {

// The opening tag of a hit marked with colour 65535, which ColorToHtml turns into #FFFF00.
const std::string HitOpen = "<span style=\"border-bottom:3px ridge cyan;background:#FFFF00\">";

// Widens byte by byte without a code page, so it suits ASCII text alone. Where char is signed, a
// byte above 0x7F would turn into a wrong character.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Keeps the list's order, which matters for tags at one position: "<a><b>x" must give "a@0;b@0;".
std::string TagsText(const TTagList& tags) {
  std::string out;
  for (const TTagItem<char>& tag : tags) out += tag.Text + "@" + std::to_string(tag.Pos) + ";";
  return out;
}

// The runs as "type:pos1-pos2=value;" in type and position order.
std::string RunsText(const TObjectList& runs) {
  // Sorts a copy of the pointers, because the list itself goes on to the next request and its
  // order is not part of what is tested.
  std::vector<const TTagData*> sorted;
  for (int i = 0; i < runs.Count(); ++i) sorted.push_back(static_cast<const TTagData*>(runs[i]));
  std::sort(sorted.begin(), sorted.end(), [](const TTagData* a, const TTagData* b) {
    return a->Type != b->Type ? a->Type < b->Type : a->Pos1 < b->Pos1;
  });
  std::string out;
  for (const TTagData* run : sorted)
    out += std::to_string(run->Type) + ":" + std::to_string(run->Pos1) + "-" + std::to_string(run->Pos2) + "=" +
           run->Value + ";";
  return out;
}

// In "Jesus<CM> wept<FI>" CM sits at 5 and FI at 10, since the five characters of CM's own tag
// text and brackets are not counted. In "a<b<c>d>" the first "<" becomes text at the second, so c
// sits at 3, behind "a<b".
TEST(SplitJoinTags, Table) {
  struct {
    std::string Text, Plain, Tags;
  } cases[] = {
      {"", "", ""},
      {"plain", "plain", ""},
      {"<b>x</b>", "x", "b@0;/b@1;"},
      {"Jesus<CM> wept<FI>", "Jesus wept", "CM@5;FI@10;"},
      {"<a><b>x", "x", "a@0;b@0;"},
      {"a<b", "a<b", ""},
      {"x > y", "x > y", ""},
      {"<<FI>a", "<a", "FI@1;"},
      {"a<b<c>d>", "a<bd>", "c@3;"},
      {"<>", "", "@0;"},
  };
  for (const auto& c : cases) {
    TTagList tags;
    const std::string plain = HtmlFmt::SplitTags(c.Text, tags);
    EXPECT_EQ(plain, c.Plain) << c.Text;
    EXPECT_EQ(TagsText(tags), c.Tags) << c.Text;
    // Joining must give back the exact input, which is why "<>" is kept as a tag with empty text.
    EXPECT_EQ(HtmlFmt::JoinTags(plain, tags), c.Text);
    TTagListW wideTags;
    EXPECT_EQ(HtmlFmt::SplitTagsW(Widen(c.Text), wideTags), Widen(c.Plain)) << c.Text;
    EXPECT_EQ(HtmlFmt::JoinTagsW(Widen(c.Plain), wideTags), Widen(c.Text));
  }
}

TEST(SplitJoinTags, PositionsPastTheTextLandAtItsEnd) {
  // For a text of three characters -3 acts as 0 and 50 as 3, so no tag is lost.
  TTagList tags = {{"b", -3}, {"/b", 2}, {"i", 50}};
  EXPECT_EQ(HtmlFmt::JoinTags("abc", tags), "<b>ab</b>c<i>");
}

// Start and End enclose a half-open range of plain characters. Each tag strictly inside it cuts
// the pair: three tags within 0..4 give four pairs. An empty range still inserts an empty pair,
// while a reversed one inserts nothing.
TEST(InsertTagPair, Table) {
  struct {
    std::string Text;
    int Start, End;
    std::string Html;
  } cases[] = {
      {"Jesus wept", 0, 5, "<b>Jesus</b> wept"},
      // split around a tag inside the range, one piece on each side
      {"Jesus<CM> wept twice", 0, 10, "<b>Jesus</b><CM><b> wept</b> twice"},
      {"a<x>b<y>c<z>d", 0, 4, "<b>a</b><x><b>b</b><y><b>c</b><z><b>d</b>"},
      // opens after the tags at its start, closes before those at its end
      {"<x>abc<y>", 0, 3, "<x><b>abc</b><y>"},
      {"ab<x>c", 1, 2, "a<b>b</b><x>c"},
      {"abc", 1, 1, "a<b></b>bc"},
      {"abc", 0, 3, "<b>abc</b>"},
      // out of range: clipped at the text's ends; reversed: nothing
      {"abc", 1, 10, "a<b>bc</b>"},
      {"abc", -2, 1, "<b>a</b>bc"},
      {"ab<x>cd", 3, 1, "ab<x>cd"},
  };
  for (const auto& c : cases) {
    TTagList tags;
    const std::string plain = HtmlFmt::SplitTags(c.Text, tags);
    // Changes the tag list alone; the plain text stays valid for the join.
    HtmlFmt::InsertTagPair("b", "/b", c.Start, c.End, tags);
    EXPECT_EQ(HtmlFmt::JoinTags(plain, tags), c.Html) << c.Text << " " << c.Start << ".." << c.End;
  }
}

// The u pair closes at 4, so the b pair for 2..6 is cut there. The i pair for 0..6 is cut at 2 and
// 4, where the earlier pairs open and close, and ends up innermost in all three pieces.
TEST(InsertTagPair, LaterPairsNestInsideEarlierOnes) {
  TTagList tags;
  const std::string plain = HtmlFmt::SplitTags("abcdef", tags);
  HtmlFmt::InsertTagPair("u", "/u", 0, 4, tags);
  HtmlFmt::InsertTagPair("b", "/b", 2, 6, tags);
  HtmlFmt::InsertTagPair("i", "/i", 0, 6, tags);
  EXPECT_EQ(HtmlFmt::JoinTags(plain, tags), "<u><i>ab</i><b><i>cd</i></b></u><b><i>ef</i></b>");
}

// The lowest byte is red: 0x123456 gives 56, 34, 12. A negative colour counts by its magnitude, so
// -65535 equals 65535, and the top byte of 0x01ABCDEF is dropped. INT_MIN has no positive int
// counterpart, but its low three bytes are zero.
TEST(ColorToHtml, RedGreenBlueFromLowToHighBytes) {
  struct {
    int Color;
    const char* Html;
  } cases[] = {
      {65535, "#FFFF00"},   {0, "#000000"},     {0xFF, "#FF0000"},       {0xFF0000, "#0000FF"},
      {0x123456, "#563412"}, {-65535, "#FFFF00"}, {0x01ABCDEF, "#EFCDAB"}, {INT_MIN, "#000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlFmt::ColorToHtml(c.Color), c.Html) << c.Color;
}

TEST(MarkHit, SpanAndSuccessiveHits) {
  EXPECT_EQ(HtmlFmt::MarkHit("Jesus wept", 0, 5, 65535), HitOpen + "Jesus</span> wept");
  // The second hit's positions ignore the first hit's span; overlapping hits stay nested.
  const std::string once = HtmlFmt::MarkHit("Jesus wept", 0, 5, 65535);
  // The range 3..8 is "us we" and crosses the end of the first span at 5, so the new span is cut
  // in two: "us" inside the old one and " we" behind it.
  EXPECT_EQ(HtmlFmt::MarkHit(once, 3, 8, 0xFF),
            HitOpen + "Jes<span style=\"border-bottom:3px ridge cyan;background:#FF0000\">us</span></span>"
                      "<span style=\"border-bottom:3px ridge cyan;background:#FF0000\"> we</span>pt");
  EXPECT_EQ(HtmlFmt::MarkHitW(L"Jesus<CM> wept", 3, 8, 65535),
            L"Jes" + Widen(HitOpen) + L"us</span><CM>" + Widen(HitOpen) + L" we</span>pt");
  // A hit beyond the text marks only what is there.
  EXPECT_EQ(HtmlFmt::MarkHit("abc", 1, 9, 65535), "a" + HitOpen + "bc</span>");
  // The range starts behind the last character, so not even an empty span is added.
  EXPECT_EQ(HtmlFmt::MarkHit("abc", 5, 9, 65535), "abc");
}

// One formatting request as the reader sends it.
struct TRequest {
  // 1 is underline, 2 background, 3 text colour, 4 bold and 5 italic.
  uint8_t Type;
  // A Start and End of -1 change no run and just render the text.
  int Start, End;
  // An empty value is stored as " ", and TagNoValue erases the range.
  std::string Value;
};

struct TSequenceCase {
  const char* Name;
  std::string Text;
  std::vector<TRequest> Requests;
  // The runs after the last request, in the format of RunsText.
  std::string Runs;
  std::string Html;
};

TEST(ApplyMarkup, RequestSequences) {
  const std::string red = "font color=\"#FF0000\"";
  const std::string blue = "font color=\"#0000FF\"";
  const TSequenceCase cases[] = {
      {"bold", "Jesus wept", {{4, 0, 5, ""}}, "4:0-5= ;", "<b>Jesus</b> wept"},
      {"bold spreads the first character's state", "Jesus wept", {{4, 0, 3, ""}, {4, 0, 5, ""}}, "4:0-5= ;",
       "<b>Jesus</b> wept"},
      {"bold removed when the range starts plain", "Jesus wept", {{4, 3, 5, ""}, {4, 0, 5, ""}}, "", "Jesus wept"},
      {"bold toggled off", "Jesus wept", {{4, 0, 5, ""}, {4, 0, 5, ""}}, "", "Jesus wept"},
      {"italic toggles a part off", "Jesus wept", {{5, 0, 10, ""}, {5, 2, 4, ""}}, "5:0-2= ;5:4-10= ;",
       "<i>Je</i>su<i>s wept</i>"},
      {"colours overwrite", "Jesus wept", {{3, 0, 5, "#FF0000"}, {3, 3, 8, "#0000FF"}},
       "3:0-3=#FF0000;3:3-8=#0000FF;", "<" + red + ">Jes</font><" + blue + ">us we</font>pt"},
      {"equal neighbours join", "Jesus wept", {{3, 0, 3, "#FF0000"}, {3, 3, 6, "#FF0000"}}, "3:0-6=#FF0000;",
       "<" + red + ">Jesus </font>wept"},
      {"erase splits a background", "Jesus wept",
       {{2, 0, 10, "yellow"}, {2, 3, 5, std::string(TagNoValue)}}, "2:0-3=yellow;2:5-10=yellow;",
       "<span style=\"background:yellow\">Jes</span>us<span style=\"background:yellow\"> wept</span>"},
      {"erase all", "Jesus wept", {{1, 2, 6, "1px solid red"}, {1, 0, 10, std::string(TagNoValue)}}, "",
       "Jesus wept"},
      {"render only", "Jesus wept", {{4, 0, 5, ""}, {4, -1, -1, ""}}, "4:0-5= ;", "<b>Jesus</b> wept"},
      {"underline encloses bold", "Jesus wept", {{4, 0, 5, ""}, {1, 0, 5, "2px dotted blue"}},
       "1:0-5=2px dotted blue;4:0-5= ;",
       "<span style=\"border-bottom:2px dotted blue;\"><b>Jesus</b></span> wept"},
      {"overlapping types nest in type order", "Jesus wept.", {{4, 3, 9, ""}, {2, 0, 6, "yellow"}},
       "2:0-6=yellow;4:3-9= ;", "<span style=\"background:yellow\">Jes<b>us </b></span><b>wep</b>t."},
      {"pieces around module tags", "Jesus<CM> wept<FI>x<Fi>", {{3, 2, 11, "red"}}, "3:2-11=red;",
       "Je<font color=\"red\">sus</font><CM><font color=\"red\"> wept</font><FI><font color=\"red\">x</font><Fi>"},
      {"empty range adds nothing", "Jesus wept", {{4, 2, 2, ""}, {3, 4, 4, "red"}}, "", "Jesus wept"},
  };
  for (const TSequenceCase& c : cases) {
    // The narrow and wide calls need lists of their own. Bold and italic toggle, so with a shared
    // list the wide call would switch off what the narrow call had just switched on.
    TObjectList runs;
    TObjectList wideRuns;
    std::string html;
    std::wstring wideHtml;
    for (const TRequest& r : c.Requests) {
      // Each request starts from the original text again, not from the last html; the earlier
      // formatting comes back from the runs.
      html = HtmlFmt::ApplyMarkup(c.Text, r.Start, r.End, r.Value, r.Type, runs);
      wideHtml = HtmlFmt::ApplyMarkupW(Widen(c.Text), r.Start, r.End, r.Value, r.Type, wideRuns);
    }
    EXPECT_EQ(RunsText(runs), c.Runs) << c.Name;
    EXPECT_EQ(html, c.Html) << c.Name;
    EXPECT_EQ(RunsText(wideRuns), c.Runs) << c.Name;
    EXPECT_EQ(wideHtml, Widen(c.Html)) << c.Name;
  }
}

TEST(MergeRun, BadRangeRaisesAndKeepsTheRuns) {
  TObjectList runs;
  runs.Add(new TTagData("red", 0, 4, ttTextColor));
  EXPECT_THROW(HtmlFmt::MergeRun("blue", 5, 2, ttTextColor, runs, false), Exception);
  EXPECT_THROW(HtmlFmt::MergeRun("blue", -2, 2, ttTextColor, runs, false), Exception);
  // Both calls must raise before they touch the list, so the old run is still whole.
  EXPECT_EQ(RunsText(runs), "3:0-4=red;");
}

TEST(MergeRun, DamagedStoredRunsAreCleanedUp) {
  TObjectList runs;
  runs.Add(new TTagData("red", 6, 2, ttTextColor));            // reversed
  runs.Add(new TTagData("red", -5, 3, ttTextColor));           // starts before the text
  runs.Add(new TTagData("", 4, 8, ttTextColor));               // no value
  runs.Add(new TTagData("blue", 10, 2000000000, ttTextColor)); // far past any verse
  runs.Add(new TTagData(" ", 0, 3, 9));                        // unknown type: kept as it is
  // Given directly to MergeRun, an empty value erases. It cuts 20..30 out of the blue run, leaving
  // 10-20 and 30-2000000000. The same call drops the reversed and the valueless run and clips
  // -5..3 to 0..3.
  HtmlFmt::MergeRun("", 20, 30, ttTextColor, runs, false);
  EXPECT_EQ(RunsText(runs), "3:0-3=red;3:10-20=blue;3:30-2000000000=blue;9:0-3= ;");
}

TEST(RenderMarkup, DamagedRunsRenderOnlyWhatLiesOnTheText) {
  TObjectList runs;
  runs.Add(new TTagData(" ", 3, 1, ttBold));
  runs.Add(new TTagData(" ", -4, 2, ttItalic));
  runs.Add(new TTagData("red", 4, 99, ttTextColor));
  runs.Add(new TTagData("red", 50, 99, ttBackground));
  runs.Add(new TTagData("x", 0, 6, 0));
  // The text has ten characters: italic -4..2 shrinks to "Je" and red 4..99 to "s wept". The
  // reversed bold run, the background that starts at 50 and the run of type 0 show nothing.
  EXPECT_EQ(HtmlFmt::RenderMarkup("Jesus wept", runs), "<i>Je</i>su<font color=\"red\">s wept</font>");
}

TEST(RenderMarkup, ValuesCannotBreakTheTag) {
  TObjectList runs;
  runs.Add(new TTagData("red\"><script>", 0, 3, ttTextColor));
  const std::string html = HtmlFmt::RenderMarkup("abc", runs);
  // The value lands inside a quoted attribute. A raw quote or ">" would end the tag early, and the
  // rest of the value would count as verse text and shift the positions that MarkHit uses.
  EXPECT_EQ(html, "<font color=\"red&quot;&gt;&lt;script&gt;\">abc</font>");
  // Marking a hit over it keeps the tag whole.
  EXPECT_EQ(HtmlFmt::MarkHit(html, 1, 2, 65535),
            "<font color=\"red&quot;&gt;&lt;script&gt;\">a" + HitOpen + "b</span>c</font>");
}

TEST(RenderMarkup, WideTagsKeepCharactersOutsideTheCodePage) {
  TObjectList runs;
  runs.Add(new TTagData(" ", 0, 2, ttBold));
  // The title holds U+1FE6, which the Greek code page 1253 lacks, so tag texts have to stay wide
  // all the way. The run 0..2 covers the two letters between the tags; the title does not count.
  const std::wstring text = L"<span title=\"\x0399\x03B7\x03C3\x03BF\x1FE6\x03C2\">\x0391\x03B2</span>";
  EXPECT_EQ(HtmlFmt::RenderMarkupW(text, runs),
            L"<span title=\"\x0399\x03B7\x03C3\x03BF\x1FE6\x03C2\"><b>\x0391\x03B2</b></span>");
}

// ---- Randomized requests against a per-character model, checked for nesting ----

// The runs of each type as one value per character (empty: none).
struct TModel {
  // Indexed by run type, so slot 0 stays unused.
  std::vector<std::string> Chars[6];
  explicit TModel(size_t length) {
    // The extra slot behind the text stays empty, since End is at most the length and exclusive.
    // It makes chars[r.Start] valid for an empty range at the very end of the text.
    for (auto& c : Chars) c.assign(length + 1, std::string());
  }
  void Apply(const TRequest& r) {
    if (r.Start == -1) return;
    // In the model an empty string means no run, so a request without a value has to become " ",
    // as it does in the stored runs.
    std::string value = r.Value == TagNoValue ? "" : r.Value.empty() ? " " : r.Value;
    auto& chars = Chars[r.Type];
    // Bold and italic toggle a uniform range, while a mixed range takes the state of its first
    // character. With bold on 0..3, a request for 0..5 is mixed and starts bold, so all five
    // become bold; with bold on 3..5 it starts plain, so all five are cleared.
    if (r.Type == ttBold || r.Type == ttItalic) {
      const std::string first = chars[r.Start];
      const bool uniform = std::all_of(chars.begin() + r.Start, chars.begin() + r.End,
                                       [&](const std::string& v) { return v == first; });
      value = !uniform ? first : first.empty() ? value : "";
    }
    std::fill(chars.begin() + r.Start, chars.begin() + r.End, value);
  }
  // Groups equal neighbours, so red on 0..3 and then on 3..6 prints as one run 0-6. Types and
  // positions come out in the same order that the sorting RunsText above produces.
  std::string RunsText() const {
    std::string out;
    for (int type = 1; type <= 5; ++type) {
      const auto& chars = Chars[type];
      for (size_t k = 0; k < chars.size();) {
        size_t next = k + 1;
        while (next < chars.size() && chars[next] == chars[k]) ++next;
        if (!chars[k].empty())
          out += std::to_string(type) + ":" + std::to_string(k) + "-" + std::to_string(next) + "=" + chars[k] + ";";
        k = next;
      }
    }
    return out;
  }
};

// Type and value of one of our run tags; type 0 for any other tag.
std::pair<int, std::string> RunTag(const std::string& tag) {
  // The underline form ends in ";" before the quote. A search hit's span also begins with
  // border-bottom but ends in its background colour, so it matches no form and yields type 0.
  struct {
    int Type;
    std::string Before, After;
  } forms[] = {
      {1, "span style=\"border-bottom:", ";\""},
      {2, "span style=\"background:", "\""},
      {3, "font color=\"", "\""},
  };
  if (tag == "b") return {4, " "};
  if (tag == "i") return {5, " "};
  // The length is tested first, so that prefix and suffix cannot overlap and the size passed to
  // substr cannot wrap below zero.
  for (const auto& f : forms)
    if (tag.size() >= f.Before.size() + f.After.size() && tag.compare(0, f.Before.size(), f.Before) == 0 &&
        tag.compare(tag.size() - f.After.size(), f.After.size(), f.After) == 0)
      return {f.Type, tag.substr(f.Before.size(), tag.size() - f.Before.size() - f.After.size())};
  return {0, ""};
}

// Checks that every element closes in the order it opened and returns, for
// each tag-free character, the run tags around it from the outside in.
// Tags without a partner (line breaks, raw module tags) are left out.
testing::AssertionResult WellNested(const std::string& html, std::vector<std::string>* around = nullptr) {
  TTagList tags;
  const std::string plain = HtmlFmt::SplitTags(html, tags);
  std::vector<std::pair<std::string, std::string>> open; // name, tag text
  // Number of plain characters already described in around.
  size_t done = 0;
  // Describes the characters up to upTo by the elements open at that moment. Without an around
  // list the loop does nothing.
  auto cover = [&](size_t upTo) {
    for (; done < upTo && around; ++done) {
      std::string s;
      for (const auto& o : open) {
        const auto run = RunTag(o.second);
        if (run.first) s += std::to_string(run.first) + "=" + run.second + ";";
      }
      around->push_back(s);
    }
  };
  for (const TTagItem<char>& tag : tags) {
    // Must run before the tag changes the stack, because the characters in front of the tag belong
    // to the old state.
    cover(static_cast<size_t>(tag.Pos));
    const std::string name = TagName(tag.Text);
    // TagName skips the slash, so the tag text itself has to tell a closing tag from an opening
    // one.
    const bool closing = !tag.Text.empty() && tag.Text[0] == '/';
    // Module tags mark their end by letter case (FI, Fi) and not by a slash, so they would pile up
    // as open elements.
    if (name == "br" || name == "CM" || name == "CL" || name == "FI" || name == "Fi" || name == "FO" || name == "Fo")
      continue;
    // Elements are matched by name alone, so swapped underline and background spans, both named
    // span, would pass here. Comparing around with the model catches that.
    if (!closing) {
      open.emplace_back(name, tag.Text);
    } else if (open.empty() || open.back().first != name) {
      return testing::AssertionFailure() << "</" << name << "> at " << tag.Pos << " does not close the innermost "
                                         << (open.empty() ? "(none)" : open.back().first) << " in " << html;
    } else {
      open.pop_back();
    }
  }
  // The characters behind the last tag are still to be described.
  cover(plain.size());
  if (!open.empty()) return testing::AssertionFailure() << "<" << open.back().first << "> left open in " << html;
  return testing::AssertionSuccess();
}

// The run tags the model expects around each character, outermost first.
// Bold and italic show no value.
std::vector<std::string> ExpectedAround(const TModel& model, size_t length) {
  std::vector<std::string> out(length);
  for (size_t k = 0; k < length; ++k)
    for (int type = 1; type <= 5; ++type)
      if (!model.Chars[type][k].empty())
        out[k] += std::to_string(type) + "=" + (type >= ttBold ? std::string(" ") : model.Chars[type][k]) + ";";
  return out;
}

// A verse with module tags (well paired, as modules have them) and stray
// brackets; the "<" of "a<b" turns into text at the next "<".
std::string RandomVerse(std::mt19937& rng) {
  // "a<b<CL>" brings its own second "<". A bare "a<b" could meet the ">" of the piece " > " and
  // turn into a tag.
  static const char* pieces[] = {"In", " the ", "beginning", "<CM>", "<CL>", "<FI>God<Fi>", "<FO>said<Fo>",
                                 "a<b<CL>", " > ", "<br/>", "x", ", "};
  std::string text;
  const int count = std::uniform_int_distribution<int>(0, 12)(rng);
  // The bound 11 is the last index of pieces and has to change with the array.
  for (int i = 0; i < count; ++i) text += pieces[std::uniform_int_distribution<int>(0, 11)(rng)];
  return text;
}

TRequest RandomRequest(std::mt19937& rng, int length) {
  static const char* values[] = {"", "#FF0000", "#00FF00", "yellow", "1px solid red", "_tag_no_value_"};
  TRequest r;
  r.Type = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 5)(rng));
  int a = std::uniform_int_distribution<int>(0, length)(rng);
  int b = std::uniform_int_distribution<int>(0, length)(rng);
  // The model fills its slots by iterators and cannot take a reversed range. Both ends may equal
  // the length, so empty ranges and ranges up to the end of the text occur too.
  r.Start = std::min(a, b);
  r.End = std::max(a, b);
  // About one request in sixteen only renders; this has to follow the assignments above, which
  // would overwrite it.
  if (std::uniform_int_distribution<int>(0, 15)(rng) == 0) r.Start = r.End = -1;
  r.Value = values[std::uniform_int_distribution<int>(0, 5)(rng)];
  return r;
}

TEST(ApplyMarkup, RandomRequestsMatchTheModelAndStayNested) {
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may differ between libraries.
  std::mt19937 rng(20240611);
  for (int verse = 0; verse < 300; ++verse) {
    const std::string text = RandomVerse(rng);
    TTagList moduleTags;
    // Requests count tag-free characters, so their limit is the length of the plain text and not
    // of the verse.
    const std::string plain = HtmlFmt::SplitTags(text, moduleTags);
    const int length = static_cast<int>(plain.size());
    // Model and runs live for the whole verse, so each request meets the state left by those
    // before it.
    TModel model(plain.size());
    TObjectList runs, wideRuns;
    const int requests = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int n = 0; n < requests; ++n) {
      const TRequest r = RandomRequest(rng, length);
      SCOPED_TRACE(text + " request " + std::to_string(n) + ": type " + std::to_string(r.Type) + " " +
                   std::to_string(r.Start) + ".." + std::to_string(r.End) + " '" + r.Value + "'");
      model.Apply(r);
      const std::string html = HtmlFmt::ApplyMarkup(text, r.Start, r.End, r.Value, r.Type, runs);
      const std::wstring wideHtml = HtmlFmt::ApplyMarkupW(Widen(text), r.Start, r.End, r.Value, r.Type, wideRuns);

      // Compared after every request and with ASSERT, so the trace names the first request that
      // goes wrong and no later one builds on a state that has already diverged.
      ASSERT_EQ(RunsText(runs), model.RunsText());
      ASSERT_EQ(RunsText(wideRuns), model.RunsText());
      ASSERT_EQ(wideHtml, Widen(html));
      // The text and its own tags are untouched.
      TTagList htmlTags;
      ASSERT_EQ(HtmlFmt::SplitTags(html, htmlTags), plain);
      ASSERT_EQ(Filters::StripTags(html), Filters::StripTags(text));
      // Every character lies inside exactly the runs that cover it, in type order.
      std::vector<std::string> around;
      // Has to succeed before around is compared, since a nesting error returns early with an
      // incomplete list.
      ASSERT_TRUE(WellNested(html, &around));
      ASSERT_EQ(around, ExpectedAround(model, plain.size()));
      // Module tags turned into HTML nest with the run tags, and so do hits.
      const std::string page = Filters::ModuleTagsToHtml(html);
      // <FI> and <FO> are now span and b elements, which WellNested no longer skips, so a run tag
      // reaching across one of them would fail here.
      ASSERT_TRUE(WellNested(page));
      const int hitStart = std::uniform_int_distribution<int>(0, length)(rng);
      // Drawn from hitStart upwards, so the range is not reversed but may be empty.
      const int hitEnd = std::uniform_int_distribution<int>(hitStart, length)(rng);
      // The second hit runs from 0 to the same end and so covers the first one completely, which
      // forces it to be cut around the first hit's tags.
      ASSERT_TRUE(WellNested(HtmlFmt::MarkHit(HtmlFmt::MarkHit(page, hitStart, hitEnd, 65535), 0, hitEnd, 255)));
    }
  }
}

} // namespace
