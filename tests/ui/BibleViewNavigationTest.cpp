// A Bible view's navigation and history, driven through its own key table:
// where a step lands, what the history then holds and which of back and
// forward are offered. Verse indexes are counted independently (see
// BibleViewTesting.h).
#include <windows.h>

#include "core/settings/Versification.h"
#include "platform/gui/Actions.h"
#include "tests/ui/BibleViewTesting.h"

using namespace bibleviewtest;

namespace {

// One step: show a verse of a module (show > 0), or press Ctrl + key.
struct TStep {
  // A positive Show makes the test show that verse and ignore Key; at 0 the step is a key press
  // and InBeta is ignored.
  int Show = 0;
  WORD Key = 0;
  bool InBeta = false;
};
TStep ShowAlpha(int verse) { return {verse, 0, false}; }
TStep ShowBeta(int verse) { return {verse, 0, true}; }
TStep Ctrl(WORD key) { return {0, key, false}; }

struct TNavigationCase {
  const char* Name;
  std::vector<TStep> Steps;
  int Verse;          // the current verse after the steps
  int HistoryCount;
  // Counted from 0, so the newer of two entries is 1; an empty history has -1.
  int HistoryIndex;
  bool Back, Forward; // the history actions enabled
  int FirstEntry;     // the verse of history entry 0 (0: not checked)
};

// The loop starts at 1 because the cases use ChapterStartVerses from index 1. With count 21 the
// history keeps the last 20 pages, so its entry 0 is ChapterStartVerses[2] and the current index
// is 19.
std::vector<TStep> ChapterStarts(int count) {
  std::vector<TStep> steps;
  for (int c = 1; c <= count; ++c) steps.push_back(ShowAlpha(ChapterStartVerses[c]));
  return steps;
}

// Going back moves the index without removing entries, and a new page goes to the end even when
// opened from an older entry. In BackTwiceThenANewPageAppendsAfterAll three pages give entries 0
// to 2, two steps back move the index to 0, and Ps1_1 becomes entry 3: four entries, index 3, back
// enabled, forward not. A step with no target adds no entry. Nor does a module lacking the verse,
// though the current verse still moves there.
const TNavigationCase NavigationCases[] = {
    {"NextVerseOnLastVerseOpensNextChapter", {ShowAlpha(Gen1_31), Ctrl(VK_DOWN)}, Gen2_1, 2, 1, true, false, Gen1_31},
    {"PreviousVerseOnFirstVerseOpensPreviousChapter", {ShowAlpha(Gen2_1), Ctrl(VK_UP)}, Gen1_31, 2, 1, true, false, 0},
    {"PreviousVerseOnGenesis1_1DoesNothing", {ShowAlpha(Gen1_1), Ctrl(VK_UP)}, Gen1_1, 1, 0, false, false, Gen1_1},
    {"PreviousChapterOnChapter1OpensLastChapterOfPreviousBook",
     {ShowAlpha(Exod1_1), Ctrl(VK_PRIOR)}, Gen50_1, 2, 1, true, false, Exod1_1},
    {"NextChapterOnLastChapterOfBookOpensNextBook", {ShowAlpha(Gen50_1), Ctrl(VK_NEXT)}, Exod1_1, 2, 1, true, false, 0},
    {"NextChapterAtLastChapterDoesNothing", {ShowAlpha(Rev22_5), Ctrl(VK_NEXT)}, Rev22_5, 1, 0, false, false, 0},
    {"NextBookOpensItsFirstVerse", {ShowAlpha(Gen1_20), Ctrl(VK_END)}, Exod1_1, 2, 1, true, false, 0},
    {"PreviousBookOnBook1DoesNothing", {ShowAlpha(Gen1_20), Ctrl(VK_HOME)}, Gen1_20, 1, 0, false, false, 0},
    {"ModuleLackingTheVerseRecordsNothing", {ShowBeta(Matt1_1)}, Matt1_1, 0, -1, false, false, 0},
    {"SameVerseTwiceGivesOneEntry", {ShowAlpha(Gen1_20), ShowAlpha(Gen1_20)}, Gen1_20, 1, 0, false, false, Gen1_20},
    {"SameVerseInAnotherModuleGivesAnEntry", {ShowAlpha(Gen1_20), ShowBeta(Gen1_20)}, Gen1_20, 2, 1, true, false, 0},
    {"TwentyOnePagesDropTheOldest", ChapterStarts(21), ChapterStartVerses[21], 20, 19, true, false,
     ChapterStartVerses[2]},
    {"BackTwiceThenANewPageAppendsAfterAll",
     {ShowAlpha(Gen1_1), ShowAlpha(Gen2_1), ShowAlpha(Exod1_1), Ctrl(VK_LEFT), Ctrl(VK_LEFT), ShowAlpha(Ps1_1)},
     Ps1_1, 4, 3, true, false, Gen1_1},
    {"BackTwiceOffersForward",
     {ShowAlpha(Gen1_1), ShowAlpha(Gen2_1), ShowAlpha(Exod1_1), Ctrl(VK_LEFT), Ctrl(VK_LEFT)},
     Gen1_1, 3, 0, false, true, Gen1_1},
    {"ForwardAfterBack", {ShowAlpha(Gen1_1), ShowAlpha(Gen2_1), Ctrl(VK_LEFT), Ctrl(VK_RIGHT)}, Gen2_1, 2, 1, true,
     false, 0},
    {"BackAtTheOldestDoesNothing", {ShowAlpha(Gen2_1), Ctrl(VK_LEFT)}, Gen2_1, 1, 0, false, false, 0},
};

} // namespace

class BibleViewNavigation : public TBibleViewTest, public testing::WithParamInterface<TNavigationCase> {};

TEST_P(BibleViewNavigation, LandsAndKeepsHistory) {
  const TNavigationCase& c = GetParam();
  for (const TStep& step : c.Steps) {
    if (step.Show > 0) {
      View->ShowModuleVerse(step.Show, step.InBeta ? Beta : Alpha);
    } else {
      // HandleKey takes the key by reference and sets it to 0 once used, so it needs a variable;
      // the step itself is const. A key that leads nowhere, such as Ctrl+Up on Genesis 1:1, must
      // be consumed too.
      WORD key = step.Key;
      View->HandleKey(key, ssCtrl);
      EXPECT_EQ(0, key) << "the view keeps its navigation keys";
    }
  }
  EXPECT_EQ(c.Verse, View->VerseAbsolute());
  EXPECT_EQ(GlobalUtils::VerseToChapter(c.Verse), View->ChapterIndex());
  EXPECT_EQ(GlobalUtils::VerseToBook(c.Verse), View->Book());
  EXPECT_EQ(c.HistoryCount, View->HistoryCount());
  EXPECT_EQ(c.HistoryIndex, View->HistoryIndex());
  EXPECT_EQ(c.Back, View->actBibleHistoryBack->Enabled());
  EXPECT_EQ(c.Forward, View->actBibleHistoryNext->Enabled());
  // Zero can mean "not checked" because verse indexes begin at 1. The assertion ends the test
  // before entry 0 is read from an empty history.
  if (c.FirstEntry) {
    ASSERT_GT(View->HistoryCount(), 0);
    EXPECT_EQ(c.FirstEntry, View->HistoryEntry(0).Ref.Verse);
  }
  // The history holds the pages in the order they were opened: no entry
  // follows one of the same verse and module.
  for (int i = 1; i < View->HistoryCount(); ++i)
    EXPECT_FALSE(View->HistoryEntry(i).Ref.Verse == View->HistoryEntry(i - 1).Ref.Verse &&
                 View->HistoryEntry(i).Module == View->HistoryEntry(i - 1).Module)
        << "entry " << i;
}

// The case name becomes part of the test's name, so GoogleTest needs it to be unique in the table
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BibleViewNavigation, testing::ValuesIn(NavigationCases),
                         [](const testing::TestParamInfo<TNavigationCase>& info) { return info.param.Name; });

// One view goes through the places in turn, so an action must come on again as well as go off:
// previous verse is disabled on Gen1_1 and enabled on Gen1_20, where previous chapter and book
// stay disabled. Index 31102 is the last verse, with nothing after it.
TEST_F(TBibleViewTest, ActionsFollowThePlace) {
  struct TCase {
    int Verse;
    bool PrevBook, NextBook, PrevChapter, NextChapter, PrevVerse, NextVerse;
  };
  const TCase cases[] = {
      {Gen1_1, false, true, false, true, false, true},
      {Gen1_20, false, true, false, true, true, true},
      {Exod1_1, true, true, true, true, true, true},
      {Rev22_1, true, false, true, false, true, true},
      {31102, true, false, true, false, true, false},
  };
  for (const TCase& c : cases) {
    View->ShowModuleVerse(c.Verse, Alpha);
    SCOPED_TRACE(c.Verse);
    EXPECT_EQ(c.PrevBook, View->actBiblePrevBook->Enabled());
    EXPECT_EQ(c.NextBook, View->actBibleNextBook->Enabled());
    EXPECT_EQ(c.PrevChapter, View->actBiblePrevChapter->Enabled());
    EXPECT_EQ(c.NextChapter, View->actBibleNextChapter->Enabled());
    EXPECT_EQ(c.PrevVerse, View->actBiblePrevVerse->Enabled());
    EXPECT_EQ(c.NextVerse, View->actBibleNextVerse->Enabled());
  }
}

TEST_F(TBibleViewTest, VerseOneShowsThePageTopAndOtherVersesTheirRow) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  // The offset must be above 0 before the next page opens; otherwise the 0 expected for Gen2_1
  // could be a scroll position that had never moved.
  const int scrolled = View->html->VScrollPosition();
  EXPECT_GT(scrolled, 0);
  View->ShowModuleVerse(Gen2_1, Alpha);
  EXPECT_EQ(0, View->html->VScrollPosition());
  // A later verse of the chapter lies further down.
  View->ShowModuleVerse(Gen2_1 + 20, Alpha);
  EXPECT_GT(View->html->VScrollPosition(), 0);
}

TEST_F(TBibleViewTest, HistoryKeepsThePlaceTheReaderLeft) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  View->SetPosition(View->Position()); // as it is
  // The 37 pixels move the page off the row of Gen1_20, so merely reopening the verse at its row
  // would not give leftPixels.
  View->html->SetVScrollPosition(View->html->VScrollPosition() + 37);
  const int left = View->Position();
  const int leftPixels = View->html->VScrollPosition();
  View->ShowModuleVerse(Exod1_1, Alpha);
  ASSERT_EQ(2, View->HistoryCount());
  EXPECT_EQ(left, View->HistoryEntry(0).Position);
  // The newest page has not been left yet, and -1 marks an entry with no stored position. Going
  // back, below, fills it in.
  EXPECT_EQ(-1, View->HistoryEntry(1).Position);
  WORD key = VK_LEFT;
  View->HandleKey(key, ssCtrl);
  EXPECT_EQ(Gen1_20, View->VerseAbsolute());
  EXPECT_EQ(leftPixels, View->html->VScrollPosition());
  // The entry gone back from was left at its top, and opens there again.
  EXPECT_NE(-1, View->HistoryEntry(1).Position);
  key = VK_RIGHT;
  View->HandleKey(key, ssCtrl);
  EXPECT_EQ(Exod1_1, View->VerseAbsolute());
  EXPECT_EQ(0, View->html->VScrollPosition());
}

TEST_F(TBibleViewTest, VerseWithinTheChapterMovesWithoutANewPage) {
  View->ShowModuleVerse(Gen1_1, Alpha);
  int changes = 0;
  View->OnViewChanged = [&](TObject*, const TVsRef& ref, TVolume* module, TViewType type) {
    ++changes;
    EXPECT_EQ(Gen1_1 + 4, ref.Verse);
    EXPECT_EQ(Alpha, module);
    EXPECT_EQ(vtSingle, type);
  };
  // SetVerse counts within the chapter from 1, so 5 gives the index Gen1_1 + 4. The page stays,
  // which is why the history keeps its one entry and the scroll position moves.
  View->SetVerse(5);
  EXPECT_EQ(1, changes);
  EXPECT_EQ(Gen1_1 + 4, View->VerseAbsolute());
  EXPECT_EQ(5, View->Verse());
  EXPECT_EQ(1, View->HistoryCount());
  EXPECT_GT(View->html->VScrollPosition(), 0);
}

// The view switches to Beta even though that module lacks the verse. Beta's verse text contains
// the word "beta", as the parallel test below shows, so its absence from the source means no
// chapter text was put on the page.
TEST_F(TBibleViewTest, ModuleLackingTheVerseShowsTheMessage) {
  View->ShowModuleVerse(Matt1_1, Beta);
  EXPECT_EQ(Beta, View->ActiveVolume());
  EXPECT_EQ(vtSingle, View->ViewType());
  // The message of the language file ("..." without one), not a chapter.
  EXPECT_EQ(std::string::npos, View->html->DocumentSource().find("beta"));
  EXPECT_FALSE(View->Markers[0]->Visible());
}

TEST_F(TBibleViewTest, ParallelPagesShowTheModulesThatHaveTheVerse) {
  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Mal4_6)}, {Beta, Alpha}, false);
  EXPECT_EQ(vtParallel, View->ViewType());
  EXPECT_EQ(nullptr, View->ActiveVolume());
  EXPECT_EQ((std::vector<TVolume*>{Beta, Alpha}), View->ParallelShownList());
  const std::string& page = View->html->DocumentSource();
  EXPECT_NE(std::string::npos, page.find("beta 23145 word"));
  EXPECT_NE(std::string::npos, page.find("alpha 23145 word"));
  // The next chapter is in the New Testament: beta is not shown.
  WORD key = VK_NEXT;
  View->HandleKey(key, ssCtrl);
  EXPECT_EQ(Matt1_1, View->VerseAbsolute());
  // The requested list survives a chapter that one of its modules lacks; the list of shown modules
  // is the one that shrinks.
  EXPECT_EQ((std::vector<TVolume*>{Beta, Alpha}), View->ParallelList());
  EXPECT_EQ(std::vector<TVolume*>{Alpha}, View->ParallelShownList());
  ASSERT_EQ(2, View->HistoryCount());
  EXPECT_EQ(2, View->HistoryEntry(1).Kind);
  EXPECT_EQ(nullptr, View->HistoryEntry(1).Module);
  // The same parallel verse again gives no entry.
  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Matt1_1)}, View->ParallelList(), false);
  EXPECT_EQ(2, View->HistoryCount());
}

// Each start is just inside a limit: 29 goes to 30 and 7 to 6, and a second press leaves the size
// on the limit.
TEST_F(TBibleViewTest, ZoomStaysWithinSixAndThirty) {
  View->ShowModuleVerse(Gen1_1, Alpha);
  View->html->SetDefFontSize(29);
  View->actBibleZoomIn->Execute();
  EXPECT_EQ(30, View->FontSize());
  View->actBibleZoomIn->Execute();
  EXPECT_EQ(30, View->FontSize());
  View->html->SetDefFontSize(7);
  View->actBibleZoomOut->Execute();
  EXPECT_EQ(6, View->FontSize());
  View->actBibleZoomOut->Execute();
  EXPECT_EQ(6, View->FontSize());
}

// A key left nonzero is passed on to the caller, which is not the same as having had no effect:
// space scrolls and is passed on, while Alt+5 does nothing and is consumed.
TEST_F(TBibleViewTest, KeysOutsideTheTableGoOn) {
  View->ShowModuleVerse(Gen1_1, Alpha);
  struct TCase {
    WORD Key;
    TShiftState Shift;
    bool Consumed;
  };
  const TCase cases[] = {
      {VK_NEXT, 0, false},                 // the viewer's own page down
      {VK_NEXT, ssCtrl | ssShift, false},  // exactly Ctrl is asked for
      {VK_SPACE, 0, false},                // scrolls and goes on
      {VK_F2, ssShift, true},              // any modifiers
      {'L', ssCtrl, true},
      {'5', ssAlt, true},                  // no fifth module: nothing, but used
      {'X', ssAlt, false},
  };
  for (const TCase& c : cases) {
    WORD key = c.Key;
    View->HandleKey(key, c.Shift);
    EXPECT_EQ(c.Consumed, key == 0) << c.Key << " " << c.Shift;
  }
  EXPECT_EQ(Gen1_1, View->VerseAbsolute());
  EXPECT_GT(View->html->VScrollPosition(), 0) << "space scrolled";
}

TEST_F(TBibleViewTest, AltDigitShowsTheVerseInThatModule) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  WORD key = '2';
  View->HandleKey(key, ssAlt);
  EXPECT_EQ(Beta, View->ActiveVolume());
  EXPECT_EQ(Gen1_20, View->VerseAbsolute());
  key = 'P';
  View->HandleKey(key, ssAlt);
  EXPECT_EQ(vtParallel, View->ViewType());
}

TEST_F(TBibleViewTest, F2AsksForTheFootnoteOfTheCurrentVerse) {
  int asked = 0;
  View->OnEditFootNotes = [&](int verse) { asked = verse; };
  WORD key = VK_F2;
  View->HandleKey(key, 0);
  EXPECT_EQ(0, asked) << "no page yet";
  View->ShowModuleVerse(Gen1_20, Alpha);
  key = VK_F2;
  View->HandleKey(key, 0);
  EXPECT_EQ(Gen1_20, asked);
}

TEST_F(TBibleViewTest, AltDigitsCountTheModulesFromOneToTen) {
  // Ten modules (the same file opened ten times): Alt+0 is the tenth.
  std::vector<std::unique_ptr<TVolume>> owned;
  std::vector<TVolume*> modules;
  for (int i = 0; i < 10; ++i) {
    // Separate objects made from one file have different addresses, so ActiveVolume tells them
    // apart although their content is the same. The owned list keeps them alive while the view
    // uses the raw pointers.
    owned.push_back(std::make_unique<TVolume>(Alpha->Path(), Alpha->Kind()));
    modules.push_back(owned.back().get());
  }
  TfmBibleView* view = NewView();
  view->SetModules(modules, modules[0], nullptr);
  view->ShowModuleVerse(Gen1_20, modules[0]);
  struct TCase {
    WORD Key;
    int Module; // index into modules, -1: the module before stays
  };
  // Digit d selects index d - 1, and '0' selects index 9. Module 0 is active at the start, so '1'
  // changes nothing; from '5' on each press must move to another module, and a key without effect
  // would fail.
  const TCase cases[] = {{'1', 0}, {'5', 4}, {'9', 8}, {'0', 9}, {'2', 1}};
  for (const TCase& c : cases) {
    WORD key = c.Key;
    view->HandleKey(key, ssAlt);
    EXPECT_EQ(0, key);
    EXPECT_EQ(modules[static_cast<size_t>(c.Module)], view->ActiveVolume()) << static_cast<char>(c.Key);
    EXPECT_EQ(Gen1_20, view->VerseAbsolute());
  }
  // With four modules Alt+5 and Alt+0 do nothing.
  view->SetModules({modules[0], modules[1], modules[2], modules[3]}, modules[0], nullptr);
  view->ModulesChanged();
  // Read after the list has shrunk, so the check covers what the two keys do and not a change made
  // by SetModules or ModulesChanged.
  const TVolume* before = view->ActiveVolume();
  for (WORD k : {WORD('5'), WORD('0')}) {
    WORD key = k;
    view->HandleKey(key, ssAlt);
    EXPECT_EQ(0, key);
    EXPECT_EQ(before, view->ActiveVolume());
  }
  delete view; // before the modules it shows
}
