// The link vocabulary of the pages: every link form, reading numbers back,
// and verse links from link text to verses and module and back.
#include <gtest/gtest.h>

#include "core/modules/Volume.h"
#include "core/pages/Links.h"
#include "tests/core/pages/PagesTestSupport.h"

namespace {

using namespace pagestest;

// Each case is checked both ways: the built link must match a literal spelling, and NumberAfter
// with the same prefix must give the number back. The literal catches a prefix changed in one
// place, which the round trip alone would accept.
TEST(PageLinks, EveryNumberedLinkReadsBack) {
  struct Case {
    std::string link;
    const char* expected;
    std::string_view prefix;
    int number;
  };
  const Case cases[] = {
      {PageLinks::ViewChapter(1189), "cmd:viewCh:1189", PageLinks::ViewChapterPrefix, 1189},
      {PageLinks::Chapter(2), "ch_2", PageLinks::ChapterPrefix, 2},
      {PageLinks::VerseAnchor(31102), "#v_31102", PageLinks::VerseAnchorPrefix, 31102},
      {PageLinks::ViewSubject(123456), "cmd:viewSubj:123456", PageLinks::ViewSubjectPrefix, 123456},
      {PageLinks::ViewNote(15), "cmd:viewNote:15", PageLinks::ViewNotePrefix, 15},
      {PageLinks::ViewBookSubject(66), "cmd:viewSubBk:66", PageLinks::ViewBookSubjectPrefix, 66},
      {PageLinks::AddBookSubject(1), "cmd:addSubBk:1", PageLinks::AddBookSubjectPrefix, 1},
      {PageLinks::ViewChapterSubject(930), "cmd:viewSubCh:930", PageLinks::ViewChapterSubjectPrefix, 930},
      {PageLinks::AddChapterSubject(929), "cmd:addSubCh:929", PageLinks::AddChapterSubjectPrefix, 929},
      {PageLinks::VerseList(7), "vl:7", PageLinks::VerseListPrefix, 7},
      {PageLinks::VerseListRow(0), "verselist:popup:0", PageLinks::VerseListRowPrefix, 0},
      {PageLinks::VerseListRowAnchor(4), "#vs_4", PageLinks::VerseListRowAnchorPrefix, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.link, c.expected);
    // No case expects -1, so a call that returned true without storing a number would still fail,
    // even for row 0.
    int n = -1;
    EXPECT_TRUE(PageLinks::NumberAfter(c.link, c.prefix, n)) << c.link;
    EXPECT_EQ(n, c.number) << c.link;
  }
  // These links carry no number, so only their exact spelling can be checked.
  EXPECT_EQ(PageLinks::ChapterStart, "#v_start");
  EXPECT_EQ(PageLinks::SelectParallelModules, "cmd:parallelSelectBible");
  EXPECT_EQ(PageLinks::FormatText, "cmd:formatText");
  EXPECT_EQ(PageLinks::FormatHtml, "cmd:formatHtml");
  EXPECT_EQ(PageLinks::FormatAuto, "cmd:formatAuto");
  EXPECT_EQ(PageLinks::EditNotes, "cmd:cmdEditNotes");
  EXPECT_EQ(PageLinks::EditSubjectNote, "cmd:cmdSubComments");
  EXPECT_EQ(PageLinks::NewSubject, "cmd:cmdSubNew");
}

// The prefix must match in case, and digits alone must follow it to the end. Leading zeros pass.
// Ten digits are refused although 1234567890 would still fit a 32-bit int, so the limit is tighter
// than the type's.
TEST(PageLinks, NumberAfterTakesOnlyPlainDecimals) {
  struct Case {
    const char* link;
    bool ok;
  };
  const Case cases[] = {
      {"cmd:viewCh:12", true},  {"cmd:viewCh:", false},     {"cmd:viewCh:-1", false},
      {"cmd:viewCh: 1", false}, {"cmd:viewCh:1x", false},   {"cmd:viewCh:1234567890", false},
      {"cmd:viewch:12", false}, {"cmd:viewCh:000", true},   {"cmd:view", false},
  };
  for (const Case& c : cases) {
    // A refused link must leave the caller's number alone, which this odd starting value makes
    // visible.
    int n = -7;
    EXPECT_EQ(PageLinks::NumberAfter(c.link, PageLinks::ViewChapterPrefix, n), c.ok) << c.link;
    if (!c.ok) {
      EXPECT_EQ(n, -7) << c.link;
    }
  }
}

// An end of 0, equal to the start or below it gives a single-verse link. A module id goes between
// "v:" and the numbers, with its own colon.
TEST(PageLinks, VerseLinkWritesTheRangeOnlyWhenItGrows) {
  EXPECT_EQ(PageLinks::Verse(12, 0), "v:12");
  EXPECT_EQ(PageLinks::Verse(12, 12), "v:12");
  EXPECT_EQ(PageLinks::Verse(12, 5), "v:12");
  EXPECT_EQ(PageLinks::Verse(100, 105, "mymod"), "v:mymod:100-105");
}

class VerseLinkTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    FMine = MakeModule(FDir.Path(), "mymod.nt", mkNewTestament, feAnsi, NumberedVerse, "");
    FOther = MakeModule(FDir.Path(), "Other.nt", mkNewTestament, feAnsi, NumberedVerse, "");
    // FOther stands first, so finding "mymod" means searching past the first entry.
    FModules = {FOther.get(), FMine.get()};
  }
  void TearDown() override {
    // The list holds bare pointers into the two volumes, so it is emptied before they are
    // destroyed.
    FModules.clear();
    FMine.reset();
    FOther.reset();
    PagesTest::TearDown();
  }
  std::unique_ptr<TVolume> FMine, FOther;
  std::vector<TVolume*> FModules;
};

// A missing or refused verse number reads as -1. A module that is unnamed or not in the list gives
// null, and an unknown one does not spoil the verse: "v:xyz:7" still yields 7.
TEST_F(VerseLinkTest, ParsesVersesAndModule) {
  // Starting from null would hide the difference between a parser that wrote null and one that
  // wrote nothing.
  TVolume* untouched = reinterpret_cast<TVolume*>(&FStore); // any marker that is not a module
  struct Case {
    const char* link;
    int from, to;
    const char* module; // "-" when the module argument stays as it was
  };
  // Module ids match in any case. Verses run from 1 to 31102, and a bad end drops only the end.
  // The large numbers probe narrowing to int16_t: 70000 cut to 16 bits would be 4464, a believable
  // end for a range starting at 5, so the range check has to come before the narrowing.
  const Case cases[] = {
      {"v:12", 12, -1, ""},
      {"v:mymod:100-105", 100, 105, "mymod"},
      {"v:MYMOD:3", 3, -1, "mymod"},
      {"v:other:31102", 31102, -1, "Other"},
      {"v:xyz:7", 7, -1, ""},
      {"v:abc", -1, -1, ""},
      {"v:", -1, -1, "-"},
      {"", -1, -1, "-"},
      {"v:12-", 12, -1, ""},
      {"v:12-x", 12, -1, ""},
      {"v:-5", -1, -1, ""},
      // Verse indexes outside the Bible are refused rather than read past it.
      {"v:0", -1, -1, ""},
      {"v:31103", -1, -1, ""},
      {"v:40000", -1, -1, ""},
      {"v:99999999999", -1, -1, ""},
      {"v:5-31103", 5, -1, ""},
      {"v:mymod:5-70000", 5, -1, "mymod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // Both start at 77 to prove that the parser writes -1 itself, even for an empty link.
    int16_t from = 77, to = 77;
    TVolume* module = untouched;
    PageLinks::ParseVerseLink(c.link, FModules, from, to, module);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
    // The marker is compared as a std::string because == on two char pointers would compare
    // addresses.
    if (std::string(c.module) == "-")
      EXPECT_EQ(module, untouched);
    else if (*c.module == 0)
      EXPECT_EQ(module, nullptr);
    else
      EXPECT_TRUE(module && module->Id() == c.module);
  }
}

TEST_F(VerseLinkTest, BuiltLinksReadBack) {
  struct Case {
    int from, to;
    TVolume* module;
  };
  // The pair 300, 200 is written as a single verse, so it reads back as 300 with no end.
  const Case cases[] = {
      {1, 0, nullptr},    {23146, 23150, FMine.get()}, {31102, 0, FOther.get()},
      {5, 5, nullptr},    {300, 200, FMine.get()},     {1, 31102, nullptr},
  };
  for (const Case& c : cases) {
    std::string link = PageLinks::Verse(c.from, c.to, c.module ? c.module->Id() : std::string());
    SCOPED_TRACE(link);
    int16_t from = 0, to = 0;
    // Starting from a real module shows that a link without one resets the pointer to null.
    TVolume* module = FMine.get();
    PageLinks::ParseVerseLink(link, FModules, from, to, module);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to > c.from ? c.to : -1);
    EXPECT_EQ(module, c.module);
  }
}

} // namespace
