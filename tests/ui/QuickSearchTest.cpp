// The quick search: F3, a word and Enter list exactly the verses a plain
// loop over the module's text finds; the filters and their counts; walking
// the list moves the active view; the copy; the limit message; clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#include "core/modules/Volume.h"
#include "core/settings/Versification.h"
#include "core/settings/Types.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "themes/CbxPopups.h"
#include "ui/MainForm.h"
#include "ui/QuickSearch.h"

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
  std::vector<int> ListedVerses() {
    std::vector<int> verses;
    for (int i = 0; i < Qs().RowCount(); ++i) {
      verses.push_back(Qs().RowVerse(i));
      EXPECT_EQ(Qs().RowCaption(i), GlobalUtils::FormatVerseRef(verses.back(), 1, 0));
    }
    return verses;
  }
};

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

TEST_F(QuickSearchTest, ReachingTheLimitSaysSoAndListsTheVersesUpToIt) {
  StartWithLambs("max.search.results=7\r\n");
  ASSERT_EQ(Qs().ResultLimit, 7);
  TypeAndEnter(L"lamb");
  const TExpected expected = FindByLoop(LambText, 31102, L"lamb");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text.rfind("More than ", 0), 0u) << Boxes[0].Text;
  EXPECT_EQ(ListedVerses(), std::vector<int>(expected.Verses.begin(), expected.Verses.begin() + 7));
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
  // The filter menu marks the active cell.
  Qs().FillFilterMenu();
  ASSERT_GE(FForm->SharedPopup->Items()->Count(), 3);
  EXPECT_TRUE(FForm->SharedPopup->Items()->Items(2)->Checked());
  EXPECT_FALSE(FForm->SharedPopup->Items()->Items(0)->Checked());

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
  if (!WithKjv()) GTEST_SKIP() << "the shared modules are not here";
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

} // namespace
