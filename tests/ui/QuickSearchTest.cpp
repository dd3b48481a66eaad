// The quick search: F3, a word and Enter list exactly the verses a plain
// loop over the module's text finds; the filters and their counts; walking
// the list moves the active view; the copy; the limit message; clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <optional>

#include <windows.h>
#include <commctrl.h>

#include "core/modules/Volume.h"
#include "core/settings/Versification.h"
#include "core/settings/Types.h"
#include "core/settings/Globals.h"
#include "platform/rtl/IniFiles.h"
#include "commandbars/CbItem.h"
#include "controls/XcSpinEdit.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDockPanel.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "ui/navigation/BibleTreePane.h"
#include "themes/CbxPopups.h"
#include "themes/MyToolPalette.h"
#include "ui/dialogs/Preferences.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/PreferencesHost.h"
#include "ui/search/QuickSearch.h"
#include "ui/bibleview/VerseDrag.h"
#include "ui/bibleview/VerseTooltip.h"
#include "ui/bibleview/VerseList.h"
#include "core/modules/Model.h"
#include "core/modules/VolumeManager.h"
#include "ui/bibleview/HtmlViewEx.h"

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Every match of word (without case) in each verse's line.
struct TExpected {
  std::vector<int> Verses;
  std::vector<int> Hits;
};
TExpected FindByLoop(const std::function<std::wstring(int)>& line, int lastVerse, const std::wstring& word) {
  TExpected e;
  const std::wstring w = Lower(word);
  for (int v = 1; v <= lastVerse; ++v) {
    const std::wstring text = Lower(line(v));
    int hits = 0;
    for (size_t at = text.find(w); at != std::wstring::npos; at = text.find(w, at + w.size())) ++hits;
    if (hits) {
      e.Verses.push_back(v);
      e.Hits.push_back(hits);
    }
  }
  return e;
}

// Verse v mentions the lamb once when v % 97 == 0, twice (one capital) when
// v % 1013 == 0, never else.
std::wstring LambText(int v) {
  std::wstring t = std::to_wstring(v) + L" plain text";
  if (v % 97 == 0) t += L" the lamb";
  if (v % 1013 == 0) t += L" Lamb and lamb";
  return t;
}

class QuickSearchTest : public TReaderWindowTest {
protected:
  TQuickSearch& Qs() { return *FForm->QuickSearch; }
  // The main window over a module whose verses mention the lamb (LambText).
  void StartWithLambs(const std::string& config) {
    Start(config);
    testmodules::TModuleLayout layout;
    layout.Text = LambText;
    WithModule(layout);
    NewForm();
  }
  void TypeAndEnter(const std::wstring& text) {
    WORD key = VK_F3;
    FForm->FormKeyDown(FForm, key, 0);
    EXPECT_EQ(key, 0);
    Qs().Box().SetTextW(text);
    key = VK_RETURN;
    Qs().txtQuickSearchKeyDown(Qs().txtQuickSearch, key, 0);
    EXPECT_EQ(key, 0);
  }
  // What a refused or stopped search leaves: no list of the search before,
  // no filter, and the pattern kept in the box for mending.
  void ExpectNoListAndThePatternKept(const std::wstring& pattern) {
    EXPECT_EQ(Qs().RowCount(), 0);
    EXPECT_TRUE(Qs().AllResults().empty());
    EXPECT_FALSE(Qs().ListHeadersShown());
    EXPECT_FALSE(Qs().cmdFilterSearch->Enabled());
    EXPECT_EQ(Qs().Box().TextW(), pattern);
  }
  // A good search after it lists its verses again, with no word.
  void ExpectAGoodSearchListsAgain(const std::function<std::wstring(int)>& text) {
    Boxes.clear();
    TypeAndEnter(L"lamb");
    EXPECT_EQ(ListedVerses(), FindByLoop(text, 31102, L"lamb").Verses);
    EXPECT_TRUE(Boxes.empty());
  }
  // The window shown at 1000x700 with the results of "lamb" in its list.
  void ShowLambResults() {
    StartWithLambs("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=700\r\n");
    FForm->Show();
    TypeAndEnter(L"lamb");
    PumpMessages();
  }
  std::vector<int> ListedVerses() {
    std::vector<int> verses;
    for (int i = 0; i < Qs().RowCount(); ++i) {
      verses.push_back(Qs().RowVerse(i));
      EXPECT_EQ(Qs().RowCaption(i), GlobalUtils::FormatVerseRef(verses.back(), 1, 0));
    }
    return verses;
  }
};

// The empty box names itself and the key that reaches it, in the colour
// of a box left empty; F3 takes the name away for typing, and leaving the
// box empty brings it back.
TEST_F(QuickSearchTest, TheEmptyBoxNamesItselfAndItsKey) {
  StartWithLambs("");
  EXPECT_EQ(Qs().Box().TextW(), L"Quick search (F3)");
  EXPECT_EQ(Qs().txtQuickSearch->Font()->Color(), clHighlight);
  WORD key = VK_F3;
  FForm->FormKeyDown(FForm, key, 0);
  EXPECT_EQ(Qs().Box().TextW(), L"");
  EXPECT_EQ(Qs().txtQuickSearch->Font()->Color(), clWindowText);
  Qs().txtQuickSearchExit(Qs().txtQuickSearch);
  EXPECT_EQ(Qs().Box().TextW(), L"Quick search (F3)");
}

TEST_F(QuickSearchTest, EnterListsExactlyTheVersesALoopOverTheModuleFinds) {
  StartWithLambs("");
  TypeAndEnter(L"  lamb ");
  const TExpected expected = FindByLoop(LambText, 31102, L"lamb");
  ASSERT_GT(expected.Verses.size(), 300u);
  EXPECT_EQ(ListedVerses(), expected.Verses);
  EXPECT_TRUE(Qs().ListHeadersShown());
  EXPECT_EQ(Qs().ListCaption(), std::to_string(expected.Verses.size()) + " verses");
  // The second column counts the hits of the verse.
  for (size_t i = 0; i < expected.Verses.size(); i += 37)
    EXPECT_EQ(Qs().RowHits(static_cast<int>(i)), std::to_string(expected.Hits[i]));
  EXPECT_EQ(Qs().SearchModule(), FForm->CurrentVolume());
  EXPECT_TRUE(Boxes.empty());

  // Nothing found: the caption says so and there is nothing to filter.
  TypeAndEnter(L"nowhere-to-be-found");
  EXPECT_EQ(Qs().RowCount(), 0);
  EXPECT_EQ(Qs().ListCaption(), "No verses found");
  EXPECT_FALSE(Qs().cmdFilterSearch->Enabled());
  // One verse: the singular.
  TypeAndEnter(L"^1013 plain");
  EXPECT_EQ(ListedVerses(), std::vector<int>({1013}));
  EXPECT_EQ(Qs().ListCaption(), "1 verse");
  // A blank search changes nothing.
  TypeAndEnter(L"   ");
  EXPECT_EQ(ListedVerses(), std::vector<int>({1013}));
}

// A search fills the entries an earlier one left (their hit arrays
// included): each lists exactly its own verses and hit places, whether the
// search before found more verses, fewer, or was narrowed by a filter.
TEST_F(QuickSearchTest, EachSearchListsItsOwnVersesAndHitsWhateverCameBefore) {
  StartWithLambs("");
  for (const std::wstring word : {L"lamb", L"lamb and", L"lamb", L"the lamb", L"lamb"}) {
    SCOPED_TRACE(WideToUtf8(word));
    TypeAndEnter(word);
    const TExpected expected = FindByLoop(LambText, 31102, word);
    EXPECT_EQ(ListedVerses(), expected.Verses);
    EXPECT_EQ(Qs().ListCaption(), std::to_string(expected.Verses.size()) + " verses");
    EXPECT_EQ(Qs().Filter(), SearchFilterAll);
    ASSERT_EQ(Qs().ShownResults().size(), expected.Verses.size());
    for (size_t i = 0; i < expected.Verses.size(); ++i) {
      const TVsRef& ref = Qs().ShownResults()[i];
      const std::wstring text = Lower(LambText(ref.Verse));
      std::vector<int> starts, ends;
      for (size_t at = text.find(word); at != std::wstring::npos; at = text.find(word, at + word.size())) {
        starts.push_back(static_cast<int>(at));
        ends.push_back(static_cast<int>(at + word.size()));
      }
      ASSERT_EQ(ref.HitStarts, starts) << ref.Verse;
      ASSERT_EQ(ref.HitEnds, ends) << ref.Verse;
      ASSERT_EQ(Qs().RowHits(static_cast<int>(i)), std::to_string(expected.Hits[i])) << ref.Verse;
    }
    // The next search starts from a narrowed list.
    Qs().ApplySearchFilter(SearchFilterNT);
    ASSERT_LT(Qs().RowCount(), static_cast<int>(expected.Verses.size()));
  }
}

// A word with an accent typed into the box, key by key as the keyboard
// gives it, finds its verses in an 8-bit module (searched in its code page)
// and in a UTF-16 one; the word without its accent is another word.
std::wstring HeartText(int v) {
  std::wstring t = std::to_wstring(v) + L" texto";
  if (v % 89 == 0) t += L" del coraz\u00f3n";
  if (v % 301 == 0) t += L" corazon";
  return t;
}

TEST_F(QuickSearchTest, AWordWithAnAccentTypedInTheBoxFindsItsVerses) {
  for (const testmodules::TEncoding encoding : {testmodules::enAnsi, testmodules::enUtf16LE}) {
    SCOPED_TRACE(testmodules::EncodingName(encoding));
    Start("");
    testmodules::TModuleLayout layout;
    layout.Encoding = encoding;
    layout.Text = HeartText;
    layout.Info = {L"lang=es"};
    WithModule(layout);
    NewForm();
    ASSERT_EQ(encoding == testmodules::enUtf16LE, FForm->CurrentVolume()->IsUnicode());
    WORD key = VK_F3;
    FForm->FormKeyDown(FForm, key, 0);
    Qs().Box().SetTextW(L"");
    for (const wchar_t c : std::wstring(L"coraz\u00f3n")) SendMessageW(Qs().txtQuickSearch->Handle(), WM_CHAR, c, 1);
    ASSERT_EQ(Qs().Box().TextW(), L"coraz\u00f3n");
    key = VK_RETURN;
    Qs().txtQuickSearchKeyDown(Qs().txtQuickSearch, key, 0);
    const TExpected expected = FindByLoop(HeartText, 31102, L"coraz\u00f3n");
    ASSERT_GT(expected.Verses.size(), 300u);
    EXPECT_EQ(ListedVerses(), expected.Verses);
    // The next module comes with a window of its own.
    delete FForm;
    FForm = nullptr;
  }
}

// A pattern the engine of a UTF-16 module refuses says so, with the
// engine's reason and place, in a box; the list of the search before (of
// another pattern) goes, and the box keeps the pattern, marked for mending.
TEST_F(QuickSearchTest, APatternTheEngineRefusesSaysWhyAndLeavesNoListOfAnotherSearch) {
  Start("");
  testmodules::TModuleLayout layout;
  layout.Encoding = testmodules::enUtf16LE;
  layout.Text = LambText;
  WithModule(layout);
  NewForm();
  ASSERT_TRUE(FForm->CurrentVolume()->IsUnicode());
  TypeAndEnter(L"lamb");
  ASSERT_GT(Qs().RowCount(), 300);
  const struct {
    const wchar_t* pattern;
    const char* reason;
  } cases[] = {
      {L"lamb (", "Unmatched () (pos 6)"},
      {L"lamb [a-", "Unmatched [] (pos 8)"},
      {L"*lamb", "Follows Nothing (pos 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.pattern));
    Boxes.clear();
    TypeAndEnter(c.pattern);
    ASSERT_EQ(Boxes.size(), 1u) << "no word of the refused pattern";
    const std::string& text = Boxes[0].Text;
    EXPECT_EQ(text.rfind("The search pattern is not valid: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(text.find("TWideRegex"), std::string::npos) << text;
    ExpectNoListAndThePatternKept(c.pattern);
    ExpectAGoodSearchListsAgain(LambText);
  }
}

// An 8-bit module's search (PCRE) says the same of a pattern it refuses,
// with PCRE's reason and the offset of the fault, where it used to list
// no verses as if the text did not hold the words; the list of the search
// before goes.
TEST_F(QuickSearchTest, APatternPcreRefusesInAn8BitModuleSaysWhyAndLeavesNoListOfAnotherSearch) {
  StartWithLambs("");
  ASSERT_FALSE(FForm->CurrentVolume()->IsUnicode());
  TypeAndEnter(L"lamb");
  ASSERT_GT(Qs().RowCount(), 300);
  const struct {
    const wchar_t* pattern;
    const char* reason;
  } cases[] = {
      {L"lamb (", "missing ) at offset 6"},
      {L"lamb [a-", "missing terminating ] for character class at offset 8"},
      {L"*lamb", "nothing to repeat at offset 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.pattern));
    Boxes.clear();
    TypeAndEnter(c.pattern);
    ASSERT_EQ(Boxes.size(), 1u) << "no word of the refused pattern";
    EXPECT_EQ(Boxes[0].Text, std::string("The search pattern is not valid: ") + c.reason + ".");
    ExpectNoListAndThePatternKept(c.pattern);
    ExpectAGoodSearchListsAgain(LambText);
  }
  // A pattern that compiles and finds nothing still says only that.
  Boxes.clear();
  TypeAndEnter(L"lamb \\(");
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Qs().RowCount(), 0);
  EXPECT_TRUE(Qs().ListHeadersShown());
}

// Verse 23150 is a run of forty "a"s and "cb", on which nested repeats try
// every way of splitting the run before a "b"; others mention the lamb as
// LambText says.
std::wstring RunOfAsText(int v) { return v == 23150 ? std::wstring(40, L'a') + L"cb" : LambText(v); }

// A pattern that needs too much work stops the search in either engine
// (PCRE for an 8-bit module, the wide one for UTF-16): a box says so, the
// list of the search before goes, and the pattern stays marked for mending.
TEST_F(QuickSearchTest, APatternThatNeedsTooMuchWorkSaysTheSearchWasStopped) {
  for (const testmodules::TEncoding encoding : {testmodules::enAnsi, testmodules::enUtf16LE}) {
    SCOPED_TRACE(testmodules::EncodingName(encoding));
    Start("");
    testmodules::TModuleLayout layout;
    layout.Encoding = encoding;
    layout.Text = RunOfAsText;
    WithModule(layout);
    NewForm();
    ASSERT_EQ(encoding == testmodules::enUtf16LE, FForm->CurrentVolume()->IsUnicode());
    TypeAndEnter(L"lamb");
    ASSERT_GT(Qs().RowCount(), 300);
    Boxes.clear();
    TypeAndEnter(L"(a+)+b");
    ASSERT_EQ(Boxes.size(), 1u);
    // The reason is the work the pattern would take, in the verse where it
    // would take it.
    EXPECT_EQ(Boxes[0].Text.rfind("The search was stopped: the pattern needs more than ", 0), 0u) << Boxes[0].Text;
    EXPECT_NE(Boxes[0].Text.find(" steps of matching in Matthew 1:5 alone. Make the pattern simpler and search again."),
              std::string::npos)
        << Boxes[0].Text;
    ExpectNoListAndThePatternKept(L"(a+)+b");
    ExpectAGoodSearchListsAgain(RunOfAsText);
    delete FForm;
    FForm = nullptr;
  }
}

// In an 8-bit module a character its code page has no place for cannot be
// in its text: a pattern holding one finds nothing, and a box names the
// characters, where they used to become "?" and PCRE either refused a "?"
// never typed or read it as a repeat ("a" and lambda found every "a").
TEST_F(QuickSearchTest, CharactersAn8BitTextCannotHoldAreNamedAndFindNothing) {
  Start("");
  testmodules::TModuleLayout layout;
  layout.Text = HeartText;
  layout.Info = {L"lang=es"};
  WithModule(layout);
  NewForm();
  ASSERT_FALSE(FForm->CurrentVolume()->IsUnicode());
  ASSERT_EQ(FForm->CurrentVolume()->CodePage, 1252u);
  const std::vector<int> hearts = FindByLoop(HeartText, 31102, L"coraz\u00f3n").Verses;
  ASSERT_GT(hearts.size(), 300u);
  const struct {
    const wchar_t* pattern;
    const char* named; // the characters the box names; null: none, the search runs
  } cases[] = {
      {L"\u03bb\u03cc\u03b3\u03bf\u03c2", "\u03bb \u03cc \u03b3 \u03bf \u03c2"},
      {L"a\u03bb", "\u03bb"},
      {L"coraz\u00f3n \u0101\u03bb\u0101", "\u0101 \u03bb"},
      {L"coraz\u00f3n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.pattern));
    TypeAndEnter(L"coraz\u00f3n");
    ASSERT_EQ(ListedVerses(), hearts);
    Boxes.clear();
    TypeAndEnter(c.pattern);
    if (!c.named) {
      EXPECT_TRUE(Boxes.empty());
      EXPECT_EQ(ListedVerses(), hearts);
      continue;
    }
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, std::string("The search pattern holds characters the text of this module cannot contain: ") +
                                 c.named + ". No verse of it can match them.");
    ExpectNoListAndThePatternKept(c.pattern);
  }
}

// The limit comes from config.ini within the preferences' 50..32000: a
// hand-edited 0 no longer lists one verse for every search, nor does a huge
// one make the search reserve room for 2^31 verses.
TEST_F(QuickSearchTest, ReachingTheLimitSaysSoAndListsTheVersesUpToIt) {
  const TExpected expected = FindByLoop(LambText, 31102, L"lamb");
  ASSERT_GT(expected.Verses.size(), 50u);
  ASSERT_LT(expected.Verses.size(), 32000u);
  const struct {
    const char* value;
    int limit;
  } cases[] = {{"50", 50}, {"0", 50}, {"-7", 50}, {"2147483647", 32000}, {"99999999999", 32000}, {"lots", 32000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Boxes.clear();
    StartWithLambs(std::string("max.search.results=") + c.value + "\r\n");
    ASSERT_EQ(Qs().ResultLimit, c.limit);
    TypeAndEnter(L"lamb");
    if (c.limit == 50) {
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Text.rfind("More than ", 0), 0u) << Boxes[0].Text;
      EXPECT_EQ(ListedVerses(), std::vector<int>(expected.Verses.begin(), expected.Verses.begin() + 50));
    } else {
      EXPECT_TRUE(Boxes.empty());
      EXPECT_EQ(ListedVerses(), expected.Verses);
    }
  }
}

// A limit chosen in the preferences holds for the next search of the running
// window, with the message that says the list stops there.
TEST_F(QuickSearchTest, ALimitChosenInThePreferencesHoldsForTheNextSearch) {
  const TExpected expected = FindByLoop(LambText, 31102, L"lamb");
  ASSERT_GT(expected.Verses.size(), 100u);
  StartWithLambs("");
  TMainFormPreferencesHost host(*FForm);
  auto dialog = std::make_unique<TfrmClipViewOptions>(nullptr);
  dialog->Host = &host;
  dialog->HandleNeeded();
  dialog->FormShow(dialog.get());
  SendMessageW(dialog->txtMaxSearchResults->Handle(), WM_SETTEXT, 0, LPARAM(L"100"));
  PumpMessages();
  dialog->cmdOK->Click();
  ASSERT_EQ(dialog->ModalResult(), mrOk);
  dialog->Host = nullptr;
  Boxes.clear();
  TypeAndEnter(L"lamb");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text.rfind("More than ", 0), 0u) << Boxes[0].Text;
  EXPECT_NE(Boxes[0].Text.find(" matches of your phrase found in 100 distinct verses.\r\nOnly these verses will be shown"),
            std::string::npos)
      << Boxes[0].Text;
  EXPECT_EQ(ListedVerses(), std::vector<int>(expected.Verses.begin(), expected.Verses.begin() + 100));
}

TEST_F(QuickSearchTest, FiltersKeepTheirTestamentOrBookInOrderAndCountThem) {
  // Verses of Genesis, Psalms, Matthew and Revelation, in verse order.
  const int verses[] = {1, 5, 13941, 13942, 13950, 23146, 31082, 31086};
  TVsRefArray all;
  for (int v : verses) {
    TVsRef ref;
    ref.Verse = static_cast<int16_t>(v);
    all.push_back(ref);
  }
  struct Case {
    int filter;
    std::vector<int> expected;
  } cases[] = {
      {SearchFilterAll, {1, 5, 13941, 13942, 13950, 23146, 31082, 31086}},
      {SearchFilterOT, {1, 5, 13941, 13942, 13950}},
      {SearchFilterNT, {23146, 31082, 31086}},
      {19, {13941, 13942, 13950}},
      {66, {31082, 31086}},
      {2, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    for (const TVsRef& r : FilterSearchResults(all, c.filter)) got.push_back(r.Verse);
    EXPECT_EQ(got, c.expected) << c.filter;
  }
  Start("");
  const std::vector<TSearchFilterCell> cells = SearchFilterCells(all);
  ASSERT_EQ(cells.size(), 7u);
  const struct {
    int value, count, image;
  } expectedCells[] = {{0, 8, -1}, {-1, 5, -1}, {-2, 3, -1}, {1, 2, 0}, {19, 3, 0}, {40, 1, 3}, {66, 2, 3}};
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].Value, expectedCells[i].value);
    EXPECT_EQ(cells[i].Image, expectedCells[i].image);
    const std::string tail = " (" + std::to_string(expectedCells[i].count) + ")";
    ASSERT_GE(cells[i].Caption.size(), tail.size());
    EXPECT_EQ(cells[i].Caption.substr(cells[i].Caption.size() - tail.size()), tail) << cells[i].Caption;
  }
  EXPECT_EQ(cells[0].Caption, "All books (8)");
  EXPECT_TRUE(SearchFilterCells({}).empty());
}

TEST_F(QuickSearchTest, AFilterNarrowsTheListButNotTheCaptionAndWalkingItMovesTheView) {
  StartWithLambs("");
  TypeAndEnter(L"lamb");
  const TExpected expected = FindByLoop(LambText, 31102, L"lamb");
  const std::string caption = Qs().ListCaption();
  Qs().ApplySearchFilter(SearchFilterNT);
  std::vector<int> nt;
  for (int v : expected.Verses)
    if (v > 23145) nt.push_back(v);
  EXPECT_EQ(ListedVerses(), nt);
  EXPECT_EQ(Qs().ListCaption(), caption);
  // The filter button's drop-down is a palette of the cells; the active one is drawn in bold.
  Qs().FillFilterMenu();
  ASSERT_EQ(FForm->SharedPopup->Items()->Count(), 1);
  auto* palette = dynamic_cast<TMyToolPalette*>(FForm->SharedPopup->Items()->Items(0));
  ASSERT_NE(palette, nullptr);
  ASSERT_GE(palette->ItemCount(), 4);
  EXPECT_EQ(palette->GetItemText(2), "New Testament (" + std::to_string(nt.size()) + ")");
  EXPECT_EQ(reinterpret_cast<intptr_t>(palette->GetItemObject(1)), SearchFilterOT);
  EXPECT_EQ(reinterpret_cast<intptr_t>(palette->GetItemObject(3)), 1); // Genesis, the first book found
  EXPECT_LE(palette->RowCount(), 15);
  const auto bold = [&](int cell) {
    TBitmap canvasOwner(8, 8);
    TCanvas* canvas = canvasOwner.Canvas();
    canvas->Font()->SetStyle(TFontStyles{});
    palette->OnPaintText(palette, cell, canvas);
    return (canvas->Font()->Style() & fsBold) != 0;
  };
  EXPECT_TRUE(bold(2));
  EXPECT_FALSE(bold(0));
  // A cell clicked applies its filter.
  palette->OnItemClick(palette, "", palette->GetItemObject(1), 1);
  EXPECT_EQ(Qs().Filter(), SearchFilterOT);
  palette->OnItemClick(palette, "", palette->GetItemObject(2), 2);
  EXPECT_EQ(ListedVerses(), nt);

  // Enter on a result shows it, with its hits, in the active view.
  TObject* list = nullptr;
  Qs().SelectRow(0);
  char enter = '\r';
  Qs().lvSearchKeyPress(list, enter);
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, nt[0]);
  EXPECT_EQ(FForm->MainView->CurrentRef().HitStarts.size(), 1u);
  // Stepping down follows in the view.
  Qs().SelectRow(1);
  WORD key = VK_DOWN;
  Qs().lvSearchKeyUp(list, key, 0);
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, nt[1]);
  // Alt+Down on the last item changes nothing; Alt+Up on the first neither.
  const int last = Qs().RowCount() - 1;
  Qs().SelectRow(last);
  key = VK_DOWN;
  Qs().lvSearchKeyDown(list, key, ssAlt);
  EXPECT_EQ(Qs().SelectedRow(), last);
  Qs().SelectRow(0);
  key = VK_UP;
  Qs().lvSearchKeyDown(list, key, ssAlt);
  EXPECT_EQ(Qs().SelectedRow(), 0);
  key = VK_DOWN;
  Qs().lvSearchKeyDown(list, key, ssAlt);
  EXPECT_EQ(Qs().SelectedRow(), 1);

  // Clearing empties both lists and the box.
  Qs().cmdQuickSearchCloseClick(nullptr);
  EXPECT_EQ(Qs().RowCount(), 0);
  EXPECT_TRUE(Qs().AllResults().empty());
  EXPECT_TRUE(Qs().Box().TextW().empty());
  EXPECT_FALSE(Qs().ListHeadersShown());
}

// The King James text: F3, "Melchizedek", Enter lists the verses of the
// module file that hold the name, and the copy gives their text.
TEST_F(QuickSearchTest, MelchizedekInTheKingJamesTextAndTheCopyOfTheResults) {
  Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1100\r\npos.Height=760\r\n");
  ASSERT_NE(WithKjv(), nullptr) << "tests/data/modules/kjv.ont did not open";
  const std::string bytes = testsupport::ReadFileBytes(FProgram.File("kjv.ont"));
  std::vector<std::wstring> lines{L""};
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(AnsiToWide(line, 1252));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 31103u);
  const auto line = [&](int v) { return lines[static_cast<size_t>(v)]; };
  NewForm();
  for (const wchar_t* word : {L"Melchizedek", L"Melchisedec", L"lamb"}) {
    TypeAndEnter(word);
    const TExpected expected = FindByLoop(line, 31102, word);
    ASSERT_FALSE(expected.Verses.empty()) << WideToUtf8(word);
    EXPECT_EQ(ListedVerses(), expected.Verses) << WideToUtf8(word);
  }
  TypeAndEnter(L"Melchizedek");
  ASSERT_EQ(Qs().RowCount(), 2);
  Qs().SelectAllRows();
  std::string expectedCopy;
  for (int v : ListedVerses()) {
    if (!expectedCopy.empty()) expectedCopy += "\r\n";
    // The module's tags ("<FI>", "<Fi>") are left out.
    std::wstring text;
    bool inTag = false;
    for (wchar_t c : line(v)) {
      if (c == L'<') inTag = true;
      else if (c == L'>') inTag = false;
      else if (!inTag) text += c;
    }
    expectedCopy += GlobalUtils::FormatVerseRef(v, 1, 0) + " " + WideToUtf8(text);
  }
  EXPECT_EQ(SearchResultsCopyText(Qs().ShownResults(), Qs().SelectedRows(), *FForm->CurrentVolume()), expectedCopy);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(FForm);
  SaveTestArtifact(*picture, "quick-search-results");
}

// Pointed Hebrew typed key by key: the results are the verses holding the
// word with exactly those points, each shown in the view; the same letters
// without their points are another word, which the pointed text lacks.
TEST_F(QuickSearchTest, AHebrewWordWithOrWithoutPointsListsTheVersesThatHoldItSo) {
  Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=700\r\n");
  ASSERT_NE(WithDataModule("hebrew/wlc.ot"), nullptr) << "tests/data/hebrew/wlc.ot did not open";
  ASSERT_TRUE(VolumeManager->Volumes().at(0)->IsUnicode());
  const std::vector<std::wstring> lines = HebrewLines(testsupport::ReadFileBytes(FProgram.File("wlc.ot")));
  ASSERT_GE(lines.size(), 23147u);
  const auto line = [&](int v) { return lines[static_cast<size_t>(v)]; };
  NewForm();
  FForm->Show();
  struct TCase {
    const wchar_t* Word;
    size_t Verses; // as many as the fixture was written with
  };
  const TCase cases[] = {
      {L"\u05D0\u05DC\u05D4\u05D9\u05DD", 0},                    // God without points
      {L"\u05D0\u05D5\u05E8", 0},                                // light without points
      {L"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD", 5}, // God, pointed: Genesis 1:1-5
      {L"\u05D0\u05D5\u05B9\u05E8", 3},                         // light: three verses, twice in two
      {L"\u05D9\u05B0\u05D4\u05D5\u05B8\u05D4", 1},               // the LORD of Psalm 23:1
      {L"\u05E2\u05B7\u05DC\u05BE", 2},                         // "upon" with its maqaf
  };
  for (const TCase& c : cases) {
    const std::wstring word = c.Word;
    SCOPED_TRACE(WideToUtf8(word));
    WORD key = VK_F3;
    FForm->FormKeyDown(FForm, key, 0);
    Qs().Box().SetTextW(L"");
    for (const wchar_t ch : word) SendMessageW(Qs().txtQuickSearch->Handle(), WM_CHAR, ch, 1);
    ASSERT_EQ(Qs().Box().TextW(), word);
    key = VK_RETURN;
    Qs().txtQuickSearchKeyDown(Qs().txtQuickSearch, key, 0);
    const TExpected expected = FindByLoop(line, 23145, word);
    EXPECT_EQ(expected.Verses.size(), c.Verses);
    EXPECT_EQ(ListedVerses(), expected.Verses);
    for (size_t i = 0; i < expected.Verses.size(); ++i)
      EXPECT_EQ(Qs().RowHits(static_cast<int>(i)), std::to_string(expected.Hits[i]));
    if (expected.Verses.empty()) {
      EXPECT_EQ(Qs().ListCaption(), "No verses found");
      continue;
    }
    // Enter on the last result shows that verse, with its hits, in the view.
    TObject* list = nullptr;
    Qs().SelectRow(Qs().RowCount() - 1);
    char enter = '\r';
    Qs().lvSearchKeyPress(list, enter);
    EXPECT_EQ(FForm->MainView->CurrentRef().Verse, expected.Verses.back());
    EXPECT_EQ(FForm->MainView->CurrentRef().HitStarts.size(), static_cast<size_t>(expected.Hits.back()));
  }
  // The last search's last verse, Psalm 23:2, in the view beside its result.
  const int psalm23v1 = GlobalUtils::VerseIndex(19, 23, 1);
  EXPECT_EQ(line(psalm23v1).substr(0, 3), L"\u05DE\u05B4\u05D6");
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(FForm);
  SaveTestArtifact(*picture, "quick-search-hebrew");
}

} // namespace

namespace {

// The columns of a picture of dark text on a light ground that hold ink:
// the first and one past the last; {-1, -1} for none.
std::pair<int, int> InkColumns(TBitmap& picture) {
  int first = -1, last = -1;
  for (int x = 0; x < picture.Width(); ++x)
    for (int y = 0; y < picture.Height(); ++y) {
      const TColor c = BitmapPixel(picture, x, y);
      if ((GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10 < 128) {
        if (first < 0) first = x;
        last = x + 1;
        break;
      }
    }
  return {first, last};
}

} // namespace

// A Hebrew word typed in the box shows whole, with the blank before it that
// a Latin word has: the box's face (the form's) is a bitmap face, for which
// the system gives no margins, and the Hebrew it borrows from an outline
// face carries no blank of its own.
TEST_F(QuickSearchTest, AHebrewWordInTheBoxShowsWholeWithTheMarginALatinWordHas) {
  Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=700\r\n");
  ASSERT_NE(WithDataModule("hebrew/wlc.ot"), nullptr) << "tests/data/hebrew/wlc.ot did not open";
  NewForm();
  FForm->Show();
  WORD key = VK_F3;
  FForm->FormKeyDown(FForm, key, 0);
  HWND box = Qs().txtQuickSearch->Handle();
  const auto typed = [&](const std::wstring& word, const char* name) {
    Qs().Box().SetTextW(L"");
    for (const wchar_t ch : word) SendMessageW(box, WM_CHAR, ch, 1);
    EXPECT_EQ(Qs().Box().TextW(), word);
    SendMessageW(box, EM_SETSEL, 0, 0);
    PumpMessages();
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Qs().txtQuickSearch);
    SaveTestArtifact(*picture, std::string("quick-search-box-") + name);
    return InkColumns(*picture);
  };
  const std::pair<int, int> latin = typed(L"beginning", "latin");
  const std::wstring hebrew = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA"; // bereshit
  const std::pair<int, int> pointed = typed(hebrew, "hebrew");
  const std::pair<int, int> plain = typed(L"\u05EA\u05D4\u05D5\u05DD", "hebrew-plain"); // tehom: a tav on the left
  // The blank the system leaves before the text of an edit box in an
  // outline face of the box's size.
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  HFONT outline = CreateFontW(lf.lfHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  HWND probe = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 100, 20, FForm->Handle(), nullptr, nullptr, nullptr);
  SendMessageW(probe, WM_SETFONT, reinterpret_cast<WPARAM>(outline), 0);
  const int margin = LOWORD(static_cast<DWORD>(SendMessageW(probe, EM_GETMARGINS, 0, 0)));
  DestroyWindow(probe);
  DeleteObject(outline);
  ASSERT_GT(margin, 0);
  ASSERT_GT(latin.first, 0) << "the Latin word's ink starts at the box's edge";
  for (const auto& [ink, name] : {std::pair{pointed, "pointed"}, std::pair{plain, "unpointed"}}) {
    SCOPED_TRACE(name);
    ASSERT_GE(ink.first, 0) << "no ink for the Hebrew word";
    EXPECT_GE(ink.first, margin) << "the Hebrew word's ink starts at column " << ink.first
                                 << ", where an outline face leaves " << margin << " blank columns";
    EXPECT_GE(ink.first, latin.first - 1) << "the Hebrew word's ink starts at column " << ink.first
                                          << ", the Latin word's at column " << latin.first;
  }
  FForm->Hide();
}

// A Hebrew point typed into the box with no letter before it, a Hebrew
// module open, is refused (under Wine it ended the program); typed on its
// letter it goes in.
TEST_F(QuickSearchTest, AHebrewPointTypedBeforeAnyLetterIsRefusedAndTheProgramLivesOn) {
  Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=700\r\n");
  ASSERT_NE(WithDataModule("hebrew/wlc.ot"), nullptr) << "tests/data/hebrew/wlc.ot did not open";
  NewForm();
  FForm->Show();
  WORD key = VK_F3;
  FForm->FormKeyDown(FForm, key, 0);
  HWND box = Qs().txtQuickSearch->Handle();
  Qs().Box().SetTextW(L"");
  // Sheva, dagesh, then bet with its points: the pointed "in the beginning"'s start.
  for (const wchar_t ch : std::wstring(L"\u05B0\u05BC\u05D1\u05B0\u05BC")) {
    SendMessageW(box, WM_CHAR, ch, 1);
    PumpMessages();
  }
  EXPECT_EQ(WideToUtf8(Qs().Box().TextW()), WideToUtf8(L"\u05D1\u05B0\u05BC"));
  // After a blank the next word cannot start with a point either.
  for (const wchar_t ch : std::wstring(L" \u05B0")) SendMessageW(box, WM_CHAR, ch, 1);
  PumpMessages();
  EXPECT_EQ(WideToUtf8(Qs().Box().TextW()), WideToUtf8(L"\u05D1\u05B0\u05BC "));
  // A word after it, for the picture (a lone letter shows no points there).
  for (const wchar_t ch : std::wstring(L"\u05E8\u05B5\u05D0")) SendMessageW(box, WM_CHAR, ch, 1);
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Qs().txtQuickSearch);
  SaveTestArtifact(*picture, "quick-search-box-hebrew-point");
  // The letter before its points cleared (selected alone, then Delete,
  // Backspace or Cut): the points go with it, the program lives on.
  const std::wstring pointed = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA";
  for (const WORD key : {WORD(VK_DELETE), WORD(VK_BACK), WORD('X')}) {
    Qs().Box().SetTextW(pointed);
    SendMessageW(box, EM_SETSEL, key == VK_BACK ? 1 : 0, 1);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = key == 'X' ? 0x80 : 0;
    SetKeyboardState(keys);
    PostKey(Qs().txtQuickSearch, key);
    PumpMessages();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(WideToUtf8(pointed.substr(3)), WideToUtf8(Qs().Box().TextW())) << "key " << key;
  }
  FForm->Hide();
}

namespace {

TCbCustomItem* MenuItem(TCbCustomItem* parent, const std::string& caption) {
  for (int i = 0; i < parent->Count(); ++i)
    if (parent->Items(i)->Caption() == caption) return parent->Items(i);
  return nullptr;
}
std::vector<std::string> MenuCaptions(TCbCustomItem* parent) {
  std::vector<std::string> v;
  for (int i = 0; i < parent->Count(); ++i) v.push_back(parent->Items(i)->Caption());
  return v;
}

// The list's menu: what it offers with and without results and a selection;
// "Move to verse list" fills the active view's list with the selected
// verses in the current module; the options are kept in the settings.
TEST_F(QuickSearchTest, RowsShowTheirTestamentsPictureUntilTheIconsAreSwitchedOff) {
  StartWithLambs("");
  FForm->Show();
  TypeAndEnter(L"lamb"); // F3 shows the pane
  PumpMessages();
  ASSERT_NE(FForm->BibleTree->imgListBTree, nullptr);
  EXPECT_EQ(Qs().ListImages(), FForm->BibleTree->imgListBTree);
  // The Bible tree's line pictures: brown for the Old Testament, green for the New.
  const TColor oldInk = 0x2E6FB0, newInk = 0x2A7A2A;
  const auto inks = [&] {
    PumpMessages();
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Qs().dckPnlSearch);
    int oldCount = 0, newCount = 0;
    for (int y = 0; y < picture->Height(); ++y)
      for (int x = 0; x < std::min(48, picture->Width()); ++x) {
        const TColor c = BitmapPixel(*picture, x, y);
        oldCount += c == oldInk;
        newCount += c == newInk;
      }
    return std::make_pair(oldCount, newCount);
  };
  struct Case {
    int filter;
    bool oldShown, newShown;
  } cases[] = {{SearchFilterOT, true, false}, {SearchFilterNT, false, true}};
  for (const Case& c : cases) {
    Qs().ApplySearchFilter(c.filter);
    const auto [oldCount, newCount] = inks();
    EXPECT_EQ(oldCount > 0, c.oldShown) << c.filter;
    EXPECT_EQ(newCount > 0, c.newShown) << c.filter;
  }
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Qs().dckPnlSearch);
  SaveTestArtifact(*picture, "search-list-icons");
  // Switched off from the list's menu: no pictures, and kept for the next start.
  MenuItem(MenuItem(Qs().BuildResultsMenu(false)->Items(), "Options"), "Icons")->Click();
  EXPECT_EQ(Qs().ListImages(), nullptr);
  EXPECT_EQ(inks(), std::make_pair(0, 0));
  EXPECT_TRUE(Qs().ListHeadersShown());
  NewForm();
  EXPECT_EQ(Qs().ListImages(), nullptr);
  Qs().SetShowIcons(true);
  EXPECT_EQ(Qs().ListImages(), FForm->BibleTree->imgListBTree);
}

TEST_F(QuickSearchTest, TheListsMenuMovesTheSelectionToTheVerseListAndKeepsItsOptions) {
  StartWithLambs("");
  TCbPopupMenu* shown = nullptr;
  Qs().PopupResultsMenu = [&shown](TCbPopupMenu* menu, TPoint) { shown = menu; };
  // A right press on an empty list: only the options.
  Qs().lvSearchMouseDown(nullptr, mbRight, 0, 5, 5);
  ASSERT_EQ(shown, FForm->SharedPopup);
  EXPECT_EQ(MenuCaptions(shown->Items()), std::vector<std::string>({"Options"}));

  TypeAndEnter(L"lamb");
  std::vector<int> nt;
  for (int v : FindByLoop(LambText, 31102, L"lamb").Verses)
    if (v > 23145) nt.push_back(v);
  Qs().ApplySearchFilter(SearchFilterNT);
  ASSERT_EQ(ListedVerses(), nt);
  TCbCustomItem* root = Qs().BuildResultsMenu(false)->Items();
  EXPECT_EQ(MenuCaptions(root), std::vector<std::string>({"Filter", "Select all\tCtrl+A", "Clear", "Options"}));
  // The filter submenu holds the filter palette.
  TCbCustomItem* filter = MenuItem(root, "Filter");
  ASSERT_EQ(filter->Count(), 1);
  auto* palette = dynamic_cast<TMyToolPalette*>(filter->Items(0));
  ASSERT_NE(palette, nullptr);
  ASSERT_GE(palette->ItemCount(), 3);
  EXPECT_EQ(reinterpret_cast<intptr_t>(palette->GetItemObject(2)), SearchFilterNT);

  // "View" on a pressed row shows it with its hits.
  Qs().SelectRow(1);
  root = Qs().BuildResultsMenu(true)->Items();
  EXPECT_EQ(MenuCaptions(root), std::vector<std::string>({"View", "Filter", "Move to verse list", "Copy",
                                                          "Select all\tCtrl+A", "Clear", "Options"}));
  MenuItem(root, "View")->Click();
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, nt[1]);

  // Every row moved to the list, in order, in the current module.
  MenuItem(Qs().BuildResultsMenu(false)->Items(), "Select all\tCtrl+A")->Click();
  MenuItem(Qs().BuildResultsMenu(false)->Items(), "Move to verse list")->Click();
  ASSERT_EQ(FForm->MainView->ViewType(), vtVerseList);
  TfmVerseList* list = FForm->MainView->VerseList();
  ASSERT_NE(list, nullptr);
  std::vector<int> rows;
  for (int i = 0; i < list->RowCount(); ++i) {
    rows.push_back(list->RowFirst(i));
    EXPECT_EQ(list->RowModule(i), FForm->CurrentVolume());
  }
  EXPECT_EQ(rows, nt);

  // Short book names, then icons off: shown at once and kept.
  TCbCustomItem* options = MenuItem(Qs().BuildResultsMenu(false)->Items(), "Options");
  TCbCustomItem* names = MenuItem(options, "Book names");
  EXPECT_TRUE(MenuItem(names, "Full")->Checked());
  MenuItem(names, "Short")->Click();
  EXPECT_EQ(Qs().RowCaption(0), GlobalUtils::FormatVerseRef(nt[0], 3, 0));
  EXPECT_FALSE(ConfigIni()->ReadBool("general", "search.list.full.booknames", true));
  options = MenuItem(Qs().BuildResultsMenu(false)->Items(), "Options");
  EXPECT_TRUE(MenuItem(MenuItem(options, "Book names"), "Short")->Checked());
  ASSERT_TRUE(MenuItem(options, "Icons")->Checked());
  MenuItem(options, "Icons")->Click();
  EXPECT_FALSE(ConfigIni()->ReadBool("general", "search.list.icons", true));
  EXPECT_FALSE(MenuItem(MenuItem(Qs().BuildResultsMenu(false)->Items(), "Options"), "Icons")->Checked());

  MenuItem(Qs().BuildResultsMenu(false)->Items(), "Clear")->Click();
  EXPECT_EQ(Qs().RowCount(), 0);
}

} // namespace

namespace {

// Results dragged out of the list carry the selected verses with their hits
// in the current module; a Bible view they are dropped on collects them in
// its verse list.
// A right press on a row outside the selection makes that row the
// selection before the menu shows, so that "Move to verse list" and "Copy"
// take what the reader sees selected; a press inside a selection keeps it.
TEST_F(QuickSearchTest, ARightPressSelectsItsRowBeforeTheMenuShows) {
  ShowLambResults();
  ASSERT_GT(Qs().RowCount(), 10);
  struct TSeen {
    std::vector<int> Rows;
    std::vector<std::string> Menu;
  };
  std::optional<TSeen> seen;
  Qs().PopupResultsMenu = [&](TCbPopupMenu* menu, TPoint) {
    seen = TSeen{Qs().SelectedRows(), MenuCaptions(menu->Items())};
  };
  const std::vector<std::string> rowMenu{"View", "Filter", "Move to verse list", "Copy", "Select all\tCtrl+A", "Clear",
                                         "Options"};
  const HWND list = Qs().ResultList()->Handle();
  // The list's own selection, set as the system list keeps it.
  const auto select = [&](int row, bool selected) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  };
  const auto rightPress = [&](int row) {
    const TRect label = Qs().RowLabelRect(row);
    const LPARAM at = MAKELPARAM(label.Left + 4, (label.Top + label.Bottom) / 2);
    seen.reset();
    PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(list, WM_RBUTTONUP, 0, at);
    PumpUntil([&] { return seen.has_value(); }, 2000);
    PumpMessages();
  };
  const struct {
    const char* what;
    std::vector<int> selected; // before the press
    int pressed;
    std::vector<int> expected; // when the menu shows
  } cases[] = {
      {"nothing selected", {}, 3, {3}},
      {"another row selected", {1}, 4, {4}},
      {"outside a selection of three", {0, 1, 2}, 5, {5}},
      {"inside a selection of three", {0, 2, 5}, 2, {0, 2, 5}},
      {"the selected row", {6}, 6, {6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    select(-1, false);
    for (int row : c.selected) select(row, true);
    ASSERT_EQ(Qs().SelectedRows(), c.selected);
    rightPress(c.pressed);
    ASSERT_TRUE(seen.has_value()) << "no menu";
    EXPECT_EQ(seen->Rows, c.expected);
    EXPECT_EQ(seen->Menu, rowMenu);
    EXPECT_EQ(Qs().SelectedRows(), c.expected) << "after the menu";
  }
  select(-1, false);
  FForm->Hide();
}

// The row a right press opens the menu for is drawn selected while the menu
// is open, wherever the focus was before the press (the search box here):
// the list takes the focus, as a list does for a right press.
TEST_F(QuickSearchTest, TheRowARightPressOpensTheMenuForIsDrawnSelected) {
  ShowLambResults();
  ASSERT_GT(Qs().RowCount(), 5);
  const HWND list = Qs().ResultList()->Handle();
  const int row = 3;
  const TRect label = Qs().RowLabelRect(row);
  int highlighted = -1;
  bool focused = false;
  Qs().PopupResultsMenu = [&](TCbPopupMenu*, TPoint) {
    focused = GetFocus() == list;
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Qs().ResultList());
    SaveTestArtifact(*picture, "search-results-right-pressed-row");
    highlighted = testsupport::CountPixels(*picture, label, ColorToRGB(clHighlight));
  };
  Qs().txtQuickSearch->SetFocus();
  ASSERT_NE(GetFocus(), list);
  const LPARAM at = MAKELPARAM(label.Left + 4, (label.Top + label.Bottom) / 2);
  PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
  PostMessageW(list, WM_RBUTTONUP, 0, at);
  PumpUntil([&] { return highlighted >= 0; }, 2000);
  ASSERT_GE(highlighted, 0) << "no menu";
  EXPECT_TRUE(focused) << "the list has not the focus while its menu is open";
  EXPECT_GT(highlighted, label.Width() * label.Height() / 3) << "the pressed row is not drawn selected";
  EXPECT_EQ(Qs().SelectedRows(), std::vector<int>{row});
  FForm->Hide();
}

TEST_F(QuickSearchTest, ResultsDraggedOutOfTheListLandInTheVerseListTheyAreDroppedOn) {
  StartWithLambs("");
  TypeAndEnter(L"lamb");
  const TExpected expected = FindByLoop(LambText, 31102, L"lamb");
  // One book's results: the first book the filter offers.
  const int first = SearchFilterCells(Qs().AllResults()).at(3).Value;
  Qs().ApplySearchFilter(first);
  std::vector<int> book;
  for (int v : expected.Verses)
    if (GlobalUtils::VerseToBook(v) == first) book.push_back(v);
  ASSERT_GE(book.size(), 2u);
  ASSERT_EQ(ListedVerses(), book);
  // Nothing selected: nothing to drag.
  EXPECT_EQ(Qs().StartResultsDrag(), nullptr);
  Qs().SelectAllRows();
  TDraggedVerses* dragged = Qs().StartResultsDrag();
  ASSERT_NE(dragged, nullptr);
  EXPECT_EQ(DraggedVersesOf(Qs().ResultList()), dragged);
  ASSERT_EQ(dragged->Items.size(), book.size());
  for (size_t i = 0; i < book.size(); ++i) {
    EXPECT_EQ(dragged->Items[i]->Ref.Verse, book[i]);
    EXPECT_EQ(dragged->Items[i]->Volume, FForm->CurrentVolume());
    EXPECT_FALSE(dragged->Items[i]->Ref.HitStarts.empty());
  }
  bool accept = false;
  FForm->MainView->htmlDragOver(Qs().ResultList(), accept);
  EXPECT_TRUE(accept);
  FForm->MainView->htmlDragDrop(Qs().ResultList());
  Qs().EndResultsDrag(FForm->MainView, 0, 0);
  EXPECT_EQ(Qs().DraggedResults(), nullptr);
  EXPECT_EQ(DraggedVersesOf(Qs().ResultList()), nullptr);
  ASSERT_EQ(FForm->MainView->ViewType(), vtVerseList);
  TfmVerseList* list = FForm->MainView->VerseList();
  std::vector<int> rows;
  for (int i = 0; i < list->RowCount(); ++i) rows.push_back(list->RowFirst(i));
  EXPECT_EQ(rows, book);
}

} // namespace

namespace {

// Over a result's label the tip shows that verse's text; elsewhere, and when
// a right press opens the results' menu, it goes.
TEST_F(QuickSearchTest, TheMouseOverAResultShowsItsVerseInTheTip) {
  ShowLambResults();
  ASSERT_GT(Qs().RowCount(), 3);
  auto* tip = new TToolTipForm(nullptr);
  SetToolTipForm(tip);
  TPoint mouse{0, 0};
  tip->CursorPos = [&] { return mouse; };
  for (int row : {0, 2}) {
    const TRect label = Qs().RowLabelRect(row);
    const TPoint p{label.Left + 2, (label.Top + label.Bottom) / 2};
    mouse = Qs().ResultList()->ClientToScreen(p);
    Qs().lvSearchMouseMove(Qs().ResultList(), 0, p.X, p.Y);
    const std::string expected = std::to_string(Qs().RowVerse(row)) + " plain text";
    EXPECT_NE(tip->TipText().find(expected), std::string::npos) << row << " " << tip->TipText();
  }
  // A right press opens the results' menu: the tip is gone before it shows.
  std::string tipAtMenu = "not shown";
  Qs().PopupResultsMenu = [&](TCbPopupMenu*, TPoint) { tipAtMenu = tip->TipText(); };
  ASSERT_NE(tip->TipText(), "");
  const TRect row2 = Qs().RowLabelRect(2);
  Qs().lvSearchMouseDown(Qs().ResultList(), mbRight, 0, row2.Left + 2, (row2.Top + row2.Bottom) / 2);
  EXPECT_EQ(tipAtMenu, "");
  // Beside a label (in the hits column): hidden.
  const TRect label = Qs().RowLabelRect(0);
  ASSERT_LT(label.Right + 4, Qs().ResultList()->ClientWidth());
  Qs().lvSearchMouseMove(Qs().ResultList(), 0, Qs().ResultList()->ClientWidth() - 3, (label.Top + label.Bottom) / 2);
  EXPECT_EQ(tip->TipText(), "");
  SetToolTipForm(nullptr);
  delete tip;
  FForm->Hide();
}

// A long list in the pane as wide as it comes: its rows fit, so the list
// shows no horizontal scroll bar; the columns hold the reference and hits.
TEST_F(QuickSearchTest, TheResultsFitTheirPaneWithoutASideScrollBar) {
  ShowLambResults();
  ASSERT_GT(Qs().RowCount(), 100);
  HWND list = Qs().ResultList()->Handle();
  const LONG style = GetWindowLongW(list, GWL_STYLE);
  EXPECT_TRUE(style & WS_VSCROLL) << "a long list scrolls down";
  EXPECT_FALSE(style & WS_HSCROLL) << "the list, " << Qs().ResultList()->ClientWidth() << " wide, has columns "
                                   << SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) << " and "
                                   << SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0) << " wide";
  EXPECT_GE(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 100) << "room for a reference";
  SaveTestArtifact(*PaintControlToBitmap(Qs().dckPnlSearch), "quick-search-list");
  FForm->Hide();
}

// Down in the list with the mouse resting on another row and its tip open:
// the list, the view and the tip do not fall apart. The resting mouse takes
// the selection back to its row no more (only a mouse that moves selects),
// and the tip of its row goes until the mouse moves.
TEST_F(QuickSearchTest, WalkingTheResultsWithTheMouseRestingOnARowKeepsListAndViewTogether) {
  ShowLambResults();
  ASSERT_GT(Qs().RowCount(), 3);
  auto* tip = new TToolTipForm(nullptr);
  SetToolTipForm(tip);
  TWinControl* list = Qs().ResultList();
  const TRect label = Qs().RowLabelRect(0);
  const TPoint p{label.Left + 4, (label.Top + label.Bottom) / 2};
  const TPoint screen = list->ClientToScreen(p);
  SetCursorPos(screen.X, screen.Y);
  tip->CursorPos = [screen] { return screen; };
  Qs().SelectRow(0);
  list->SetFocus();
  // The mouse rests on row 0: the list selects it and the tip shows it.
  SendMessageW(list->Handle(), WM_MOUSEHOVER, 0, MAKELPARAM(p.X, p.Y));
  Qs().lvSearchMouseMove(list, 0, p.X, p.Y);
  ASSERT_EQ(Qs().SelectedRow(), 0);
  ASSERT_NE(tip->TipText().find(std::to_string(Qs().RowVerse(0)) + " plain text"), std::string::npos);
  for (int row = 1; row <= 2; ++row) {
    PostKey(list, VK_DOWN);
    PumpUntil([&] { return Qs().SelectedRow() == row && FForm->MainView->CurrentRef().Verse == Qs().RowVerse(row); });
    // The mouse has not moved; the list is told it rests there, as the
    // system tells it after the rows changed under it.
    SendMessageW(list->Handle(), WM_MOUSEHOVER, 0, MAKELPARAM(p.X, p.Y));
    Qs().lvSearchMouseMove(list, 0, p.X, p.Y);
    PumpMessages();
    EXPECT_EQ(Qs().SelectedRow(), row) << "the resting mouse took the selection";
    EXPECT_EQ(FForm->MainView->CurrentRef().Verse, Qs().RowVerse(row)) << "the view is not on the selected row";
    EXPECT_EQ(tip->TipText(), "") << "the tip still tells of the row under the mouse";
  }
  // A mouse that moves selects by resting again, and shows its row's tip.
  const TPoint q{p.X + 3, p.Y};
  const TPoint moved = list->ClientToScreen(q);
  SetCursorPos(moved.X, moved.Y);
  tip->CursorPos = [moved] { return moved; };
  Qs().lvSearchMouseMove(list, 0, q.X, q.Y);
  EXPECT_NE(tip->TipText().find(std::to_string(Qs().RowVerse(0)) + " plain text"), std::string::npos);
  SendMessageW(list->Handle(), WM_MOUSEHOVER, 0, MAKELPARAM(q.X, q.Y));
  PumpMessages();
  EXPECT_EQ(Qs().SelectedRow(), 0);
  SetToolTipForm(nullptr);
  delete tip;
  FForm->Hide();
}

// A mouse resting on the result list, empty or full, leaves the keyboard
// with the page the reader is in; on a row, it selects that row. The
// system list's own hover took the focus, and the page's keys (Ctrl+A,
// Ctrl+C) then went to the list.
// Ctrl+A typed while the results have the keys selects every row, as the
// list's menu says; the view's text stays unselected.
TEST_F(QuickSearchTest, CtrlATypedInTheResultsSelectsEveryRow) {
  TInputLock input;
  ShowLambResults();
  ASSERT_GT(Qs().RowCount(), 3);
  TWinControl* list = Qs().ResultList();
  const auto selected = [list] { return static_cast<int>(SendMessageW(list->Handle(), LVM_GETSELECTEDCOUNT, 0, 0)); };
  SetForegroundWindow(FForm->Handle());
  list->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == list->Handle(); }));
  PostKey(list, VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return selected() == 1; }));
  BYTE saved[256], keys[256];
  GetKeyboardState(saved);
  memcpy(keys, saved, sizeof keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  PostKey(list, 'A');
  const bool all = PumpUntil([&] { return selected() == Qs().RowCount(); });
  SetKeyboardState(saved);
  EXPECT_TRUE(all) << selected() << " of " << Qs().RowCount() << " rows selected";
  EXPECT_EQ(FForm->MainView->html->SelLength(), 0) << "the view's text was selected instead";
  FForm->Hide();
}

TEST_F(QuickSearchTest, AMouseRestingOnTheResultsLeavesTheKeysWithThePage) {
  StartWithLambs("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=700\r\n");
  FForm->Show();
  PumpMessages();
  TWinControl* list = Qs().ResultList();
  HWND page = FForm->MainView->html->Handle();
  const auto keysOnThePage = [&] {
    const HWND focus = GetFocus();
    return focus == page || IsChild(page, focus);
  };
  const auto restOn = [&](TPoint p) {
    const TPoint screen = list->ClientToScreen(p);
    SetCursorPos(screen.X, screen.Y);
    SendMessageW(list->Handle(), WM_MOUSEHOVER, 0, MAKELPARAM(p.X, p.Y));
    PumpMessages();
  };
  for (const bool results : {false, true}) {
    SCOPED_TRACE(results ? "a list of results" : "an empty list");
    if (results) {
      TypeAndEnter(L"lamb");
      PumpMessages();
      ASSERT_GT(Qs().RowCount(), 3);
    }
    FForm->MainView->html->SetFocus();
    ASSERT_TRUE(PumpUntil(keysOnThePage));
    const TRect label = results ? Qs().RowLabelRect(2) : TRect{0, 0, 0, 0};
    restOn(results ? TPoint{label.Left + 4, (label.Top + label.Bottom) / 2} : TPoint{20, 20});
    EXPECT_TRUE(keysOnThePage()) << "the focus went to " << WindowDescription(GetFocus());
    EXPECT_NE(FForm->ActiveControl(), list) << "the window would give the list the keys when it is active again";
    if (results) {
      EXPECT_EQ(Qs().SelectedRow(), 2);
    }
  }
  FForm->Hide();
}

} // namespace
