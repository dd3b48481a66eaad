// The go-to menu: its columns, what a verse range disables, the chapters and
// verses made when their submenus open, the verse a click names, and the
// main window's range for a module of one testament.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/lang/CoreLang.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "ui/common/BibleMenu.h"
#include "ui/mainwindow/MainForm.h"

namespace {

class BibleMenu : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    core::lang::EnsureCoreLang();
    testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n");
    InitGlobals(FProgram.Path());
    Menu = new TBibleMenu(Form);
  }
  void TearDown() override {
    delete FForm;
    FreeVolumeManager();
    FinalizeGlobals();
    core::lang::FinalizeUnit();
    TGuiTest::TearDown();
  }
  // The books whose items start a column, with the kind of break.
  std::map<int, TMenuBreak> Breaks(TMenuItem* parent) const {
    std::map<int, TMenuBreak> breaks;
    for (int i = 0; i < parent->Count(); ++i)
      if (parent->Items(i)->Break() != mbNone) breaks[i + 1] = parent->Items(i)->Break();
    return breaks;
  }
  std::vector<int> Enabled(TMenuItem* parent) const {
    std::vector<int> enabled;
    for (int i = 0; i < parent->Count(); ++i)
      if (parent->Items(i)->Enabled()) enabled.push_back(i + 1);
    return enabled;
  }
  static std::vector<int> Span(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
  testsupport::TempDir FProgram;
  TBibleMenu* Menu = nullptr;
  TMainReaderForm* FForm = nullptr;
};

TEST_F(BibleMenu, BooksStandInColumnsOfRowsPerColWithABarBeforeMatthew) {
  struct Case {
    int rows;
    std::map<int, TMenuBreak> breaks;
  };
  const Case cases[] = {
      {16, {{17, mbBreak}, {33, mbBreak}, {40, mbBarBreak}, {56, mbBreak}}},
      {10, {{11, mbBreak}, {21, mbBreak}, {31, mbBreak}, {40, mbBarBreak}, {50, mbBreak}, {60, mbBreak}}},
      {39, {{40, mbBarBreak}}},
      {100, {{40, mbBarBreak}}},
  };
  for (const Case& c : cases) {
    Menu->RowsPerCol = c.rows;
    Menu->BuildBooks(Menu);
    ASSERT_EQ(Menu->Items()->Count(), 66);
    EXPECT_EQ(Breaks(Menu->Items()), c.breaks) << c.rows;
  }
  EXPECT_EQ(Menu->Items()->Items(0)->Caption(), Books[1].DisplayName);
  EXPECT_EQ(Menu->Items()->Items(65)->Caption(), Books[66].DisplayName);
}

TEST_F(BibleMenu, ARangeDisablesTheBooksChaptersAndVersesOutsideIt) {
  const int ps23 = GlobalUtils::VerseIndex(19, 23, 1);
  struct Case {
    int from, to;
    std::vector<int> books, psalmChapters, psalm23Verses;
  };
  const Case cases[] = {
      {0, 0, Span(1, 66), Span(1, 150), Span(1, 6)},
      {0, 23145, Span(1, 39), Span(1, 150), Span(1, 6)},  // Old Testament only
      {23146, 0, Span(40, 66), {}, {}},                    // New Testament only
      {ps23 + 1, ps23 + 3, {19}, {23}, {2, 3, 4}},          // Psalm 23:2-4
      {ps23 + 5, GlobalUtils::VerseIndex(19, 24, 2), {19}, {23, 24}, {6}},
      {31102, 0, {66}, {}, {}},                            // the last verse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    Menu->RangeFromVerseIndex = static_cast<int16_t>(c.from);
    Menu->RangeToVerseIndex = static_cast<int16_t>(c.to);
    Menu->BuildBooks(Menu);
    EXPECT_EQ(Enabled(Menu->Items()), c.books);
    // A disabled book opens nothing: no placeholder child.
    TMenuItem* psalms = Menu->Items()->Items(18);
    EXPECT_EQ(psalms->Count(), psalms->Enabled() ? 1 : 0);
    if (!psalms->Enabled()) continue;
    psalms->Click();
    EXPECT_EQ(Enabled(psalms), c.psalmChapters);
    TMenuItem* chapter23 = psalms->Items(22);
    if (!chapter23->Enabled()) continue;
    chapter23->Click();
    EXPECT_EQ(Enabled(chapter23), c.psalm23Verses);
  }
  Menu->ClearRange();
  EXPECT_EQ(Menu->RangeFromVerseIndex, 0);
  EXPECT_EQ(Menu->RangeToVerseIndex, 0);
}

TEST_F(BibleMenu, ChaptersAndVersesAreMadeWhenTheirSubmenusOpen) {
  Menu->BuildBooks(Menu);
  TMenuItem* genesis = Menu->Items()->Items(0);
  TMenuItem* exodus = Menu->Items()->Items(1);
  ASSERT_EQ(genesis->Count(), 1); // the placeholder
  genesis->Click();
  ASSERT_EQ(genesis->Count(), 50);
  EXPECT_EQ(genesis->Items(49)->Caption(), "50");
  // Fifteen chapters a column.
  EXPECT_EQ(Breaks(genesis), (std::map<int, TMenuBreak>{{16, mbBreak}, {31, mbBreak}, {46, mbBreak}}));
  TMenuItem* first = genesis->Items(0);
  genesis->Click(); // the same book again keeps its items
  EXPECT_EQ(genesis->Items(0), first);
  // Genesis 2 has 25 verses: columns 1..10, 11..20, 21..25.
  TMenuItem* chapter2 = genesis->Items(1);
  chapter2->Click();
  ASSERT_EQ(chapter2->Count(), 25);
  EXPECT_EQ(Breaks(chapter2), (std::map<int, TMenuBreak>{{11, mbBreak}, {21, mbBreak}}));
  EXPECT_EQ(chapter2->Items(24)->Count(), 0);
  // Another chapter empties the first one down to its placeholder.
  genesis->Items(2)->Click();
  EXPECT_EQ(chapter2->Count(), 1);
  // Another book empties the first book the same way.
  exodus->Click();
  EXPECT_EQ(genesis->Count(), 1);
  EXPECT_EQ(exodus->Count(), 40);
  EXPECT_EQ(Menu->FilledBook(), exodus);
  EXPECT_EQ(Menu->FilledChapter(), nullptr);

  // A verse click names book, chapter and verse by their places.
  int got[3] = {0, 0, 0};
  Menu->OnVerseClick = [&](TObject*, int16_t b, int16_t c, int16_t v) { got[0] = b, got[1] = c, got[2] = v; };
  exodus->Items(19)->Click();                // Exodus 20
  exodus->Items(19)->Items(12)->Click();     // verse 13
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(got[1], 20);
  EXPECT_EQ(got[2], 13);
}

TEST_F(BibleMenu, ANewTestamentModuleDisablesTheOldTestamentBooksAndAClickGoesToTheVerse) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  ASSERT_FALSE(nt.empty());
  ASSERT_TRUE(CopyFileA(nt.c_str(), FProgram.File("rv1909.nt").c_str(), FALSE));
  SetFileAttributesA(FProgram.File("rv1909.nt").c_str(), FILE_ATTRIBUTE_NORMAL);
  CreateVolumeManager();
  FForm = new TMainReaderForm(nullptr);
  FForm->cmdGo2VerseMouseDown();
  EXPECT_EQ(FForm->BibleMenu->Tag(), 1);
  FForm->BibleMenu->BuildBooks(FForm->BibleMenu);
  EXPECT_EQ(Enabled(FForm->BibleMenu->Items()), Span(40, 66));
  // John 3:16 by three clicks.
  TMenuItem* john = FForm->BibleMenu->Items()->Items(42);
  john->Click();
  john->Items(2)->Click();
  john->Items(2)->Items(15)->Click();
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, GlobalUtils::VerseIndex(43, 3, 16));
}

// The books as the menu draws them, columns by its breaks, Psalms selected
// and the New Testament disabled, for a person to look at.
TEST_F(BibleMenu, PictureOfTheBooks) {
  Menu->RangeToVerseIndex = 23145;
  Menu->BuildBooks(Menu);
  TBitmap measure(10, 10);
  std::vector<std::vector<int>> columns(1);
  std::vector<int> widths(1, 0);
  for (int i = 0; i < 66; ++i) {
    TMenuItem* item = Menu->Items()->Items(i);
    if (item->Break() != mbNone && !columns.back().empty()) columns.emplace_back(), widths.push_back(0);
    int w = measure.Canvas()->TextWidth(item->Caption()) + 20, h = 0;
    item->OnMeasureItem(item, measure.Canvas(), w, h);
    EXPECT_EQ(h, 15);
    widths.back() = std::max(widths.back(), w);
    columns.back().push_back(i);
  }
  ASSERT_EQ(columns.size(), 5u);
  int total = 0;
  for (int w : widths) total += w;
  TBitmap picture(total, 16 * 15, pf32bit);
  picture.Canvas()->Brush()->SetColor(clMenu);
  picture.Canvas()->FillRect(TRect{0, 0, total, 16 * 15});
  int x = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    for (size_t r = 0; r < columns[c].size(); ++r) {
      TMenuItem* item = Menu->Items()->Items(columns[c][r]);
      const TRect rect{x, static_cast<int>(r) * 15, x + widths[c], static_cast<int>(r + 1) * 15};
      TOwnerDrawState state = item->Enabled() ? 0 : odDisabled;
      if (columns[c][r] == 18) state |= odSelected;
      item->OnAdvancedDrawItem(item, picture.Canvas(), rect, state);
    }
    x += widths[c];
  }
  // Psalms selected: the highlight strip at its right edge.
  const int psalmsColumn = 1, psalmsRow = 18 - 16;
  int psalmsRight = widths[0] + widths[psalmsColumn];
  EXPECT_EQ(BitmapPixel(picture, psalmsRight - 3, psalmsRow * 15 + 7), ColorToRGB(clHighlight));
  // A bar runs down the whole left edge of Matthew's column, and only there.
  const int matthewLeft = widths[0] + widths[1] + widths[2];
  for (int y = 0; y < 16 * 15; ++y)
    ASSERT_EQ(BitmapPixel(picture, matthewLeft, y), ColorToRGB(clBtnShadow)) << "row " << y;
  for (int left : {widths[0], widths[0] + widths[1], matthewLeft + widths[3]})
    EXPECT_NE(BitmapPixel(picture, left, 7), ColorToRGB(clBtnShadow)) << "a bar at " << left;
  SaveTestArtifact(picture, "bible-menu-books");
}

} // namespace
