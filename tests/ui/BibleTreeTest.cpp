// The Bible tree: its books for each testament, the captions the naming
// settings give, chapters and verses made as nodes open, what a pick names,
// the mouse (a click picks, the right button opens a number palette, a move
// of more than 5 pixels starts a drag), and the main window's pane:
// highlighting by notes, the verses a drag carries, synchronising with the
// current verse and the verse tip over verse nodes. Expected counts and
// indexes come from the versification's own data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "commandbars/CbItem.h"
#include "themes/CbxItems.h"
#include "core/lang/CoreLang.h"
#include "core/modules/Model.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDockPanel.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "tests/ui/TreeNotesStore.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxPopups.h"
#include "themes/MyToolPalette.h"
#include "ui/navigation/BibleTree.h"
#include "ui/navigation/BibleTreePane.h"
#include "ui/common/PaneSettings.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/bibleview/VerseTooltip.h"

namespace {

// The verse counts of every chapter, book by book, read from the data file.
std::vector<std::vector<int>> ReadVerseCounts() {
  // Each data line becomes one book and its numbers the verse counts of its chapters, so
  // books[0][1] is the count of Genesis 2. An unfound file gives an empty list, which the
  // fixture's SetUp turns into a failure.
  std::vector<std::vector<int>> books;
  const std::string path = testsupport::TestDataPath("verse-counts.txt");
  if (path.empty()) return books;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // What stands before the colon is a label and is dropped. In a line without a colon, find
    // gives npos, npos + 1 wraps to 0, and the whole line is read.
    std::istringstream numbers(line.substr(line.find(':') + 1));
    std::vector<int> chapters;
    // Reading stops at the first thing that is not a number, so a line "x: 31 25 24" gives three
    // chapters.
    for (int n; numbers >> n;) chapters.push_back(n);
    books.push_back(chapters);
  }
  return books;
}

// Holds a tree on the test form and the verse counts that the expected values are worked out from.
// The three pick callbacks write to the one list Picks as text such as "verse 34", so a test can
// check the kind of pick, its index and how many picks there were in a single comparison.
class BibleTreeTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Counts = ReadVerseCounts();
    // A fatal failure here leaves SetUp at once, before the globals exist. TearDown still runs and
    // tests the same count to know that.
    ASSERT_EQ(Counts.size(), 66u) << "books in tests/data/verse-counts.txt";
    core::lang::EnsureCoreLang();
    // The settings file must be in place before InitGlobals is given this folder.
    testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n");
    InitGlobals(FProgram.Path());
    Tree = new TBibleTree(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(0, 0, 400, 300);
    Tree->OnShowBook = [this](TObject*, int16_t v) { Picks.push_back("book " + std::to_string(v)); };
    Tree->OnShowChapter = [this](TObject*, int16_t v) { Picks.push_back("chapter " + std::to_string(v)); };
    Tree->OnShowVerse = [this](TObject*, int16_t v) { Picks.push_back("verse " + std::to_string(v)); };
  }
  void TearDown() override {
    // The globals and the language unit were set up only if the count check in SetUp passed, so
    // they are taken down under the same condition.
    if (Counts.size() == 66) {
      FinalizeGlobals();
      core::lang::FinalizeUnit();
    }
    TGuiTest::TearDown();
  }
  // Independent numbering: the chapter index of (book, chapter) and the
  // verse index of (book, chapter, verse), counted from the data file.
  int ChapterIndex(int book, int chapter) const {
    // Chapters are numbered through the whole Bible from 1. Genesis has 50, so Exodus 3 is 50 + 3
    // = 53. Counts is indexed from 0, hence b - 1.
    int index = 0;
    for (int b = 1; b < book; ++b) index += static_cast<int>(Counts[b - 1].size());
    return index + chapter;
  }
  int VerseIndex(int book, int chapter, int verse) const {
    // Adds up whole chapters until the wanted one is reached. Genesis 1 has 31 verses, so Genesis
    // 2:3 is 31 + 3 = 34. The verse is not checked against the chapter's length: one past the end
    // gives the index of the next chapter's first verse. A chapter the book does not have gives
    // -1.
    int index = 0;
    for (int b = 1; b <= book; ++b)
      for (size_t c = 0; c < Counts[b - 1].size(); ++c) {
        if (b == book && static_cast<int>(c) + 1 == chapter) return index + verse;
        index += Counts[b - 1][c];
      }
    return -1;
  }
  // Searches by the book number kept in Data and not by position, because a New Testament tree
  // begins with book 40. A book the tree does not hold gives null.
  TTreeNode* BookNode(int book) const {
    for (TTreeNode* n = Tree->Items()->GetFirstNode(); n; n = n->GetNextSibling())
      if (reinterpret_cast<intptr_t>(n->Data()) == book) return n;
    return nullptr;
  }
  // The node of a chapter (and verse), opening what lies above it.
  TTreeNode* Node(int book, int chapter = 0, int verse = 0) const {
    TTreeNode* node = BookNode(book);
    if (!node || chapter == 0) return node;
    // Until it is opened, a book has just its placeholder as a child, so Item(chapter - 1) would
    // miss. The same holds for the chapter below. Closing a node throws its children away, so a
    // pointer from here must not be used after its parent has been collapsed.
    node->Expand(false);
    node = node->Item(chapter - 1);
    if (verse == 0) return node;
    node->Expand(false);
    return node->Item(verse - 1);
  }
  // The middle of a node's label, scrolled into view.
  TPoint LabelPoint(TTreeNode* node) const {
    // Scrolling comes first because the rectangle is in client coordinates and depends on the
    // scroll position. For the same reason a point goes stale once another node is scrolled into
    // view.
    node->MakeVisible();
    const TRect r = node->DisplayRect(true);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // Sends a press and a release through the tree's real window. Both are posted before any message
  // is handled, since the native tree view waits for the release while it handles the press. Any
  // down message other than the left one is sent with the right button's flag.
  void PostButton(UINT down, UINT up, TPoint p) {
    PostMessageW(Tree->Handle(), down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, PointToLParam(p));
    PostMessageW(Tree->Handle(), up, 0, PointToLParam(p));
    PumpMessages();
  }
  static LPARAM PointToLParam(TPoint p) { return MAKELPARAM(p.X, p.Y); }

  std::vector<std::vector<int>> Counts;
  testsupport::TempDir FProgram;
  TBibleTree* Tree = nullptr;
  std::vector<std::string> Picks;
};

TEST_F(BibleTreeTest, EachTestamentKindShowsItsBooksEachWithAPlaceholder) {
  // Kind 0 is the Old Testament, 1 the New and 2 both. Kind 7 shows that another number gives all
  // 66 books as well.
  struct Case {
    int kind, first, last;
  } cases[] = {{0, 1, 39}, {1, 40, 66}, {2, 1, 66}, {7, 1, 66}};
  for (const Case& c : cases) {
    Tree->Rebuild(c.kind, true);
    EXPECT_EQ(Tree->Testament(), c.kind);
    TTreeNode* node = Tree->Items()->GetFirstNode();
    for (int book = c.first; book <= c.last; ++book, node = node->GetNextSibling()) {
      ASSERT_NE(node, nullptr) << c.kind << " " << book;
      EXPECT_EQ(node->Text(), Books[book].Names[1].Name);
      EXPECT_EQ(reinterpret_cast<intptr_t>(node->Data()), book);
      // Pictures go by level and testament: books 0 or 3, chapters 1 or 4, verses 2 or 5. Book 39
      // is the last of the Old Testament.
      EXPECT_EQ(node->ImageIndex(), book <= 39 ? 0 : 3);
      ASSERT_EQ(node->Count(), 1);
      EXPECT_EQ(node->Item(0)->Text(), "foo");
    }
    // The loop has stepped once past the last expected book, so a node here would be one too many.
    EXPECT_EQ(node, nullptr) << "no book past the range, kind " << c.kind;
  }
  // Not forced, the same kind keeps the nodes as they are.
  Tree->Items()->GetFirstNode()->SetText("kept");
  // The loop ended with kind 7, so this call changes nothing and the marked text stays.
  Tree->Rebuild(7, false);
  EXPECT_EQ(Tree->Items()->GetFirstNode()->Text(), "kept");
  // Kind 2 shows the same books as 7 but is another number, which is enough for the nodes to be
  // made anew without force.
  Tree->Rebuild(2, false);
  EXPECT_EQ(Tree->Items()->GetFirstNode()->Text(), Books[1].Names[1].Name);
  // The short names are column 3.
  Tree->SetBookAlias(3);
  // No Rebuild is called in between: setting the alias has to renew the captions by itself.
  EXPECT_EQ(BookNode(19)->Text(), Books[19].Names[3].Name);
  // If both columns held the same name, the check above would pass even on a tree that had not
  // changed.
  EXPECT_NE(Books[19].Names[3].Name, Books[19].Names[1].Name);
}

// format with its one "%d" and one "%s" filled in.
std::wstring Filled(std::wstring format, int number, const std::wstring& name) {
  // Works the caption out without the code under test: "%d. %s" with 19 and Psalms gives "19.
  // Psalms". Both marks must be present, as replace throws when find returns npos, so the test
  // calls this just for formats it expects to work.
  format.replace(format.find(L"%d"), 2, std::to_wstring(number));
  format.replace(format.find(L"%s"), 2, name);
  return format;
}

// A caption is numbered when numbering is on and the format has exactly one %d and one %s, in
// either order. The cases leave out one of them, repeat one, or switch numbering off with a good
// format.
TEST_F(BibleTreeTest, NumberedCaptionsFollowTheFormatAndBadFormatsGivePlainNames) {
  struct Case {
    bool numbering;
    const wchar_t* format;
    bool plain;
  } cases[] = {
      {true, L"%s (%d)", false}, {true, L"%d. %s", false}, {true, L"%s %d", false},
      {true, L"%s", true},       {true, L"%d", true},      {true, L"%d %s %d", true},
      {false, L"%d. %s", true},
      // Letters of any script, and an "&" (a tree has no accelerators).
      {true, L"\u1F10\u03BD %d. a<b & c>d %s \u05D1\u05BC\u05B0", false},
  };
  for (const Case& c : cases) {
    Tree->SetUseNumbersForBooks(c.numbering);
    Tree->SetBookNumberingFormat(c.format);
    // Forced, because the kind is 2 on each pass and an unforced rebuild of the same kind keeps
    // its nodes.
    Tree->Rebuild(2, true);
    for (int book : {1, 19, 66}) {
      const std::wstring name = AnsiToWide(Books[book].Names[1].Name);
      // Compared as wide text, since the last format mixes Greek and Hebrew letters that no single
      // system code page need hold.
      EXPECT_EQ(BookNode(book)->TextW(), c.plain ? name : Filled(c.format, book, name))
          << WideToUtf8(c.format) << " " << c.numbering;
    }
  }
}

// The format as the reader typed it comes back from the settings file at
// the next start, and a file of before (system code page) reads as it did.
TEST(BibleTreeSettings, TheNumberingFormatComesBackFromTheSettingsFileWhole) {
  testsupport::TempDir dir;
  const std::wstring typed = L"\u1F10\u03BD %d. a<b & c>d %s \u05D1\u05BC\u05B0";
  {
    // The writer lives in a block of its own and is gone before the file is opened again, so what
    // is read below comes from the file.
    TIniFile ini(dir.File("config.ini"));
    TPaneSettings settings;
    settings.TreeNumberingFormat = typed;
    WritePaneSettings(ini, settings);
  }
  TIniFile ini(dir.File("config.ini"));
  EXPECT_EQ(ReadPaneSettings(ini).TreeNumberingFormat, typed);
  // The byte E9 followed by a space is not valid UTF-8, so the line makes sense only in a
  // single-byte code page. In the Western one, 1252, it is the letter é.
  testsupport::WriteFileBytes(dir.File("old.ini"), "[general]\r\nbible.tree.numbering.format=Caf\xE9 %s %d\r\n");
  TIniFile old(dir.File("old.ini"));
  EXPECT_EQ(ReadPaneSettings(old).TreeNumberingFormat, L"Caf\u00E9 %s %d");
}

TEST_F(BibleTreeTest, OpeningMakesChaptersAndVersesAndClosingLeavesAPlaceholder) {
  Tree->Rebuild(2, true);
  // The first book, the one with the most chapters, one with a single chapter, the first of the
  // New Testament and the last of all.
  for (int book : {1, 19, 31, 40, 66}) {
    TTreeNode* node = BookNode(book);
    node->Expand(false);
    const auto& chapters = Counts[book - 1];
    ASSERT_EQ(node->Count(), static_cast<int>(chapters.size())) << book;
    for (int c = 1; c <= node->Count(); ++c) {
      TTreeNode* chapter = node->Item(c - 1);
      EXPECT_EQ(chapter->Text(), std::to_string(c));
      // Data counts chapters through the whole Bible while the caption counts within the book: the
      // first chapter of Exodus reads "1" but holds 51.
      EXPECT_EQ(reinterpret_cast<intptr_t>(chapter->Data()), ChapterIndex(book, c));
      EXPECT_EQ(chapter->ImageIndex(), book <= 39 ? 1 : 4);
      ASSERT_EQ(chapter->Count(), 1);
      EXPECT_EQ(chapter->Item(0)->Text(), "foo");
    }
    // Collapsing frees the chapters and puts one placeholder back, so that the book can still be
    // opened again. The chapter pointers of the loop above are dead from here on.
    node->Collapse(false);
    ASSERT_EQ(node->Count(), 1);
    EXPECT_EQ(node->Item(0)->Text(), "foo");
  }
  // Psalm 119's verses, and the last chapter of the Bible.
  for (auto [book, chapter] : {std::pair{19, 119}, std::pair{66, 22}}) {
    TTreeNode* node = Node(book, chapter);
    // Node opened the book but left the chapter itself closed, so its verses are made here.
    node->Expand(false);
    ASSERT_EQ(node->Count(), Counts[book - 1][chapter - 1]);
    for (int v = 1; v <= node->Count(); ++v) {
      EXPECT_EQ(node->Item(v - 1)->Text(), std::to_string(v));
      EXPECT_EQ(reinterpret_cast<intptr_t>(node->Item(v - 1)->Data()), VerseIndex(book, chapter, v));
      // Verses are the lowest level and get no placeholder, as there is nothing to open.
      EXPECT_EQ(node->Item(v - 1)->Count(), 0);
      EXPECT_EQ(node->Item(v - 1)->ImageIndex(), book <= 39 ? 2 : 5);
    }
  }
  // The Greek numerals join the chapter numbers of open books at once:
  // what the tree's window holds, read back as UTF-16, is Greek letters
  // whatever the system's code page.
  const auto shown = [this](TTreeNode* node) {
    // Asks the native control for its text instead of the node object, so a conversion lost on the
    // way to the window would show. The buffer's 64 characters include the closing zero.
    wchar_t text[64] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = node->ItemId();
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(Tree->Handle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return WideToUtf8(text);
  };
  Tree->SetShowGreekAbbrevForChapters(true);
  EXPECT_EQ(shown(Node(19, 16)), WideToUtf8(L"16/\u03B9\u03C2'")); // iota, final sigma (for stigma), keraia
  // Genesis was closed by the loop further up, so Node opens it here with the numerals already
  // switched on.
  EXPECT_EQ(shown(Node(1, 1)), WideToUtf8(L"1/\u03B1'"));
  EXPECT_EQ(shown(Node(19, 150)), WideToUtf8(L"150/\u03C1\u03BD'")); // rho, nu
  // A book opened afterwards gets them too.
  EXPECT_EQ(shown(Node(66, 22)), WideToUtf8(L"22/\u03BA\u03B2'")); // kappa, beta
  // Switching off has to take the numerals away from books that are open, without a rebuild.
  Tree->SetShowGreekAbbrevForChapters(false);
  EXPECT_EQ(shown(Node(19, 16)), "16");
}

TEST_F(BibleTreeTest, EnterPicksTheBookChapterOrVerseAndTheOwnersKeyHandlerRunsAfter) {
  std::vector<WORD> ownerKeys;
  // Stands for a handler the tree's owner has set. It must be called as well as, not instead of,
  // the tree's own handling of the key.
  Tree->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { ownerKeys.push_back(key); };
  Tree->Rebuild(2, true);
  struct Case {
    int book, chapter, verse;
  } cases[] = {{19, 0, 0}, {19, 23, 0}, {19, 23, 4}, {1, 1, 1}, {66, 22, 21}, {31, 1, 21}};
  for (const Case& c : cases) {
    Picks.clear();
    // Node opens the levels above as needed. The cases take each level in turn, then the first
    // verse of the Bible, its last, and the last verse of a book with one chapter.
    Tree->SetSelected(Node(c.book, c.chapter, c.verse));
    WORD key = VK_RETURN;
    Tree->TreeKeyDown(Tree, key, 0);
    const std::string expected = c.chapter == 0 ? "book " + std::to_string(c.book)
                                 : c.verse == 0 ? "chapter " + std::to_string(ChapterIndex(c.book, c.chapter))
                                                : "verse " + std::to_string(VerseIndex(c.book, c.chapter, c.verse));
    EXPECT_EQ(Picks, std::vector<std::string>{expected}) << c.book << " " << c.chapter << " " << c.verse;
  }
  // One call for each Return. This is compared before the Down key below, which would add another.
  EXPECT_EQ(ownerKeys.size(), std::size(cases));
  Picks.clear();
  WORD other = VK_DOWN;
  Tree->TreeKeyDown(Tree, other, 0);
  EXPECT_TRUE(Picks.empty());
}

TEST_F(BibleTreeTest, AClickOnALabelPicksItsNodeAndAClickBesideItPicksNothing) {
  Tree->Rebuild(2, true);
  TTreeNode* psalm23 = Node(19, 23);
  PostButton(WM_LBUTTONDOWN, WM_LBUTTONUP, LabelPoint(psalm23));
  EXPECT_EQ(Picks, std::vector<std::string>{"chapter " + std::to_string(ChapterIndex(19, 23))});
  Picks.clear();
  TTreeNode* verse4 = Node(19, 23, 4);
  PostButton(WM_LBUTTONDOWN, WM_LBUTTONUP, LabelPoint(verse4));
  EXPECT_EQ(Picks, std::vector<std::string>{"verse " + std::to_string(VerseIndex(19, 23, 4))});
  // Right of the label, on the same row: not on the item.
  Picks.clear();
  const TRect r = verse4->DisplayRect(true);
  // Still inside the tree, which is 400 pixels wide, and on the row of verse 4, so the click is
  // told apart by its horizontal place alone.
  PostButton(WM_LBUTTONDOWN, WM_LBUTTONUP, TPoint{r.Right + 40, (r.Top + r.Bottom) / 2});
  EXPECT_TRUE(Picks.empty());
}

TEST_F(BibleTreeTest, TheRightButtonOpensAPaletteOfChaptersOrVersesArrangedByTheirCount) {
  Tree->Rebuild(2, true);
  int opened = 0;
  TPoint openedAt;
  // Takes the place of showing the menu, so the test can note the screen point and go on without a
  // menu waiting for a choice.
  Tree->PopupPalette = [&](TCbxPopupMenu*, TPoint screen) {
    ++opened;
    openedAt = screen;
  };
  // The columns are the count divided by the rows, rounded up: 66 chapters in 10 rows need 7
  // columns with four cells left empty, and the 176 verses of Psalm 119 need 18.
  struct Case {
    int book, chapter;
    int rows, cols; // 0: no palette
  } cases[] = {
      {19, 0, 10, 15}, // 150 chapters
      {1, 0, 5, 10},   // 50 chapters
      {23, 0, 10, 7},  // Isaiah, 66 chapters
      {31, 0, 0, 0},   // Obadiah, one chapter
      {19, 23, 5, 2},  // 6 verses
      {19, 117, 2, 1}, // 2 verses: no more rows than cells
      {19, 119, 10, 18},
  };
  for (const Case& c : cases) {
    opened = 0;
    TTreeNode* node = Node(c.book, c.chapter);
    const TPoint p = LabelPoint(node);
    PostButton(WM_RBUTTONDOWN, WM_RBUTTONUP, p);
    const std::string what = std::to_string(c.book) + " " + std::to_string(c.chapter);
    if (c.rows == 0) {
      EXPECT_EQ(opened, 0) << what;
      continue;
    }
    ASSERT_EQ(opened, 1) << what;
    // The palette opens 5 pixels right of and below the click, in screen coordinates.
    EXPECT_EQ(openedAt, Tree->ClientToScreen(TPoint{p.X + 5, p.Y + 5}));
    const int count = c.chapter ? Counts[c.book - 1][c.chapter - 1] : static_cast<int>(Counts[c.book - 1].size());
    TMyToolPalette* palette = Tree->Palette();
    ASSERT_EQ(palette->ItemCount(), count) << what;
    EXPECT_EQ(palette->RowCount(), c.rows) << what;
    EXPECT_EQ(palette->ColCount(), c.cols) << what;
    // The cells carry indexes counted through the whole Bible, so cell i holds first + i although
    // it reads i + 1.
    const int first = c.chapter ? VerseIndex(c.book, c.chapter, 1) : ChapterIndex(c.book, 1);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(palette->GetItemText(i), std::to_string(i + 1));
      EXPECT_EQ(reinterpret_cast<intptr_t>(palette->GetItemObject(i)), first + i);
    }
    auto* label = dynamic_cast<TCbxLabelItem*>(Tree->PaletteMenu()->Items()->Items(0));
    ASSERT_NE(label, nullptr);
    const std::string name = Books[c.book].DisplayName + (c.chapter ? " " + std::to_string(c.chapter) : "");
    EXPECT_EQ(label->Caption(), "  " + name + "  ");
    // A cell picks its chapter or verse.
    Picks.clear();
    // The last cell is used because a wrong start or count would show there. It must lead to the
    // same callback as a click on the node itself.
    palette->OnItemClick(palette, "", palette->GetItemObject(count - 1), count - 1);
    EXPECT_EQ(Picks, std::vector<std::string>{(c.chapter ? "verse " : "chapter ") + std::to_string(first + count - 1)});
  }
  // Switched off, no palette.
  Tree->ShowPopupsOnRightClick = false;
  opened = 0;
  // Psalms gave a palette in the first case above, so its absence here comes from the switch.
  PostButton(WM_RBUTTONDOWN, WM_RBUTTONUP, LabelPoint(Node(19)));
  EXPECT_EQ(opened, 0);
}

TEST_F(BibleTreeTest, MovingMoreThanFivePixelsStartsADragAndTheReleasePicksNothing) {
  TInputLock input;
  Tree->Rebuild(2, true);
  TTreeNode* chapter = Node(19, 23);
  const TPoint p = LabelPoint(chapter);
  int started = 0;
  Tree->OnStartDrag = [&](TObject*, TDragObject*&) { ++started; };
  // A move without the button held comes after a release the tree did not
  // see: it starts nothing, and the press is over, so that no later move
  // starts a drag of it and no release picks it.
  struct Case {
    // The limit holds for each axis by itself: (-5, 5) is about 7 pixels away in a straight line
    // and still starts nothing, while 6 along one axis does.
    int dx, dy;
    bool held, drag;
  } cases[] = {{5, 0, true, false},   {0, 5, true, false},   {-5, 5, true, false}, {6, 0, true, true},
               {0, -6, true, true},   {6, 0, false, false},  {0, -40, false, false}};
  for (const Case& c : cases) {
    Picks.clear();
    Tree->TreeMouseDown(Tree, mbLeft, 0, p.X, p.Y);
    Tree->TreeMouseMove(Tree, c.held ? ssLeft : 0, p.X + c.dx, p.Y + c.dy);
    EXPECT_EQ(Tree->DragStarted(), c.drag) << c.dx << " " << c.dy << " " << c.held;
    if (!c.held) {
      // Far beyond the limit and with the button held, so a press that was still remembered would
      // start a drag here.
      Tree->TreeMouseMove(Tree, ssLeft, p.X + 30, p.Y + 30);
      EXPECT_FALSE(Tree->DragStarted()) << c.dx << " " << c.dy << ": the press was over";
    }
    EXPECT_EQ(started, c.drag ? 1 : 0);
    started = 0;
    // Ends the drag before the release, so that each case begins without one. The release then
    // comes at the point of the press, where a plain click would pick the chapter.
    Tree->EndDrag(false);
    Tree->TreeMouseUp(Tree, mbLeft, 0, p.X, p.Y);
    EXPECT_EQ(Picks.empty(), c.drag || !c.held) << c.dx << " " << c.dy << " " << c.held;
  }
  // A book node never starts a drag; neither does the right button.
  Tree->TreeMouseDown(Tree, mbLeft, 0, LabelPoint(Node(19)).X, LabelPoint(Node(19)).Y);
  // Twenty pixels is well past the limit, so it is the kind of node that holds the drag back.
  Tree->TreeMouseMove(Tree, ssLeft, LabelPoint(Node(19)).X + 20, LabelPoint(Node(19)).Y);
  EXPECT_FALSE(Tree->DragStarted());
  Tree->AutoDrag = false;
  Tree->TreeMouseDown(Tree, mbLeft, 0, p.X, p.Y);
  Tree->TreeMouseMove(Tree, ssLeft, p.X + 20, p.Y);
  EXPECT_FALSE(Tree->DragStarted());
}

// ---- The main window's pane ------------------------------------------------------------

class FakeTreeHost : public IBibleTreeHost {
public:
  // Picks made in the pane end here as verse indexes and are recorded in order. The other answers
  // come from plain fields, which a test sets before it calls the pane.
  void TreeShowVerse(int verse) override { Shown.push_back(verse); }
  TVolume* TreeModule() override { return Module; }
  int TreeCurrentVerse() override { return Current; }
  int TreeNotesVerse() override { return NotesVerse; }
  bool TreeUserFormatting() override { return true; }
  std::vector<int> Shown;
  TVolume* Module = nullptr;
  int Current = 0, NotesVerse = 0;
};

// Runs the base fixture's helpers on the tree inside the main window's pane. The pick callbacks
// were set on the base's own tree, so here picks are read from Host.Shown and not from Picks.
class BibleTreePaneTest : public BibleTreeTest {
protected:
  void SetUp() override {
    BibleTreeTest::SetUp();
    if (IsSkipped()) return;
    Form->SetClientHeight(600);
    auto* dock = new TCbxMultiDock(Form);
    dock->SetPosition(dpLeft);
    dock->SetParent(Form);
    Pane = new TBibleTreePane(Form, Host, dock);
    Pane->ApplySettings(TPaneSettings{});
    // Redirects Node, BookNode and LabelPoint to the pane's tree. The first tree stays on the
    // form.
    Tree = Pane->bTree;
  }
  TBibleTreePane* Pane = nullptr;
  FakeTreeHost Host;
};

TEST_F(BibleTreePaneTest, NodesWithNotedVersesAreHighlightedInTheirTestamentsColour) {
  treetest::OpenNotes(FProgram.File("user.edb"));
  const int ps23_4 = VerseIndex(19, 23, 4), gen1_31 = VerseIndex(1, 1, 31), rev22_21 = VerseIndex(66, 22, 21);
  treetest::AddVerseNote(ps23_4, "The valley");
  treetest::AddVerseNote(rev22_21, "The end");
  treetest::AddFootnote(gen1_31, "Last verse of the chapter");
  // A book or chapter counts as highlighted when a verse under it has a note. Psalms 22 and 24,
  // Genesis 2 and Jude lie next to marked places and must stay plain, which catches a range that
  // is one verse too long at either end.
  struct Case {
    int book, chapter, verse;
    bool byNotes, byFootnotes;
  } cases[] = {
      {19, 0, 0, true, false},   {19, 23, 0, true, false}, {19, 22, 0, false, false}, {19, 24, 0, false, false},
      {19, 23, 4, true, false},  {19, 23, 3, false, false}, {1, 0, 0, false, true},    {1, 1, 0, false, true},
      {1, 2, 0, false, false},   {1, 1, 31, false, true},  {66, 22, 21, true, false}, {66, 0, 0, true, false},
      {65, 0, 0, false, false},
  };
  for (bool footnotes : {false, true}) {
    Pane->cmdTreeHighlightFootNotes->SetChecked(footnotes);
    // Exactly one of the two kinds is ticked in each pass, so a verse with a footnote must not
    // light up for notes, nor the other way round.
    Pane->cmdTreeHighlightVerseNotes->SetChecked(!footnotes);
    for (const Case& c : cases)
      EXPECT_EQ(Pane->NodeHighlighted(Node(c.book, c.chapter, c.verse)), footnotes ? c.byFootnotes : c.byNotes)
          << c.book << " " << c.chapter << " " << c.verse << (footnotes ? " footnotes" : " notes");
  }
  Pane->cmdTreeHighlightVerseNotes->SetChecked(true);
  Pane->cmdTreeHighlightFootNotes->SetChecked(false);

  // Painted: Psalms and its chapter 23 bold green, verse 4 selected on
  // green, Revelation dark red, Genesis plain.
  Tree->FullCollapse();
  // Fetched after the full collapse, which threw away the nodes made for the cases above.
  TTreeNode* verse4 = Node(19, 23, 4);
  Tree->SetSelected(verse4);
  Node(19, 23, 6)->MakeVisible();
  // Psalms is scrolled to last because its own label is checked. Chapter 23 stands 23 rows below
  // it and verse 4 another four, and these have to fit in the window too.
  Node(19)->MakeVisible();
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Tree);
  SaveTestArtifact(*image, "bible-tree-highlight");
  const TColor green = RGB(0, 102, 0), red = RGB(128, 0, 0);
  // The part of a node's label inside the picture.
  auto inside = [&](TTreeNode* node) {
    TRect r = node->DisplayRect(true);
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, image->Width());
    r.Bottom = std::min(r.Bottom, image->Height());
    return r.Right > r.Left && r.Bottom > r.Top ? r : TRect{};
  };
  auto box = [&](TTreeNode* node, TColor color) { return ColorBox(*image, inside(node), color); };
  EXPECT_FALSE(box(Node(19), green).IsEmpty()) << "Psalms in green";
  EXPECT_FALSE(box(Node(19, 23), green).IsEmpty()) << "Psalm 23 in green";
  EXPECT_TRUE(box(Node(19, 22), green).IsEmpty()) << "Psalm 22 plain";
  const TRect label = inside(verse4);
  const TRect back = box(verse4, green);
  // More than half of the label's area is asked for, so that a few green pixels do not pass for a
  // green background.
  EXPECT_GT(back.Width() * back.Height(), label.Width() * label.Height() / 2) << "verse 4 selected on green";
  EXPECT_FALSE(box(verse4, clWhite).IsEmpty()) << "in white";
  // Revelation may lie below the part of the tree that is painted, so its colour is checked just
  // when its label is in the picture.
  if (!inside(Node(66)).IsEmpty()) {
    EXPECT_FALSE(box(Node(66), red).IsEmpty()) << "Revelation in dark red";
  }

  // Switched off: nothing in the colours.
  Pane->cmdTreeHighlight->SetChecked(false);
  std::unique_ptr<TBitmap> plain = PaintControlToBitmap(Tree);
  EXPECT_TRUE(ColorBox(*plain, inside(Node(19)), green).IsEmpty());
  treetest::CloseNotes();
}

TEST_F(BibleTreePaneTest, PicksGoToTheFirstVerseOfWhatWasPickedAndADragCarriesItsVerses) {
  Tree->Rebuild(2, true);
  for (TTreeNode* node : {Node(19), Node(19, 23), Node(19, 23, 4), Node(66, 22)}) {
    Tree->SetSelected(node);
    WORD key = VK_RETURN;
    Tree->TreeKeyDown(Tree, key, 0);
  }
  // A book or a chapter is shown from its first verse, and a verse as itself.
  EXPECT_EQ(Host.Shown, (std::vector<int>{VerseIndex(19, 1, 1), VerseIndex(19, 23, 1), VerseIndex(19, 23, 4),
                                          VerseIndex(66, 22, 1)}));

  struct Case {
    int book, chapter, verse;
  } cases[] = {{19, 0, 0}, {19, 23, 0}, {19, 23, 4}, {66, 22, 0}};
  for (const Case& c : cases) {
    // The dragged object is given up through Finished, as at the end of a drag that nothing
    // accepted, so the deleter calls that in place of delete.
    std::unique_ptr<TDraggedVerses, void (*)(TDraggedVerses*)> dragged(
        Pane->bTreeStartDrag(Node(c.book, c.chapter, c.verse)),
        [](TDraggedVerses* d) { d->Finished(nullptr, 0, 0, false); });
    // Stays empty for a whole book, which carries no verses. Chapter 23 of Psalms carries its six
    // in order.
    std::vector<int> expected;
    if (c.verse) expected.push_back(VerseIndex(c.book, c.chapter, c.verse));
    else if (c.chapter)
      for (int v = 1; v <= Counts[c.book - 1][c.chapter - 1]; ++v) expected.push_back(VerseIndex(c.book, c.chapter, v));
    std::vector<int> got;
    for (TDisplayInfo* item : dragged->Items) {
      got.push_back(item->Ref.Verse);
      EXPECT_EQ(item->Volume, Host.Module);
    }
    EXPECT_EQ(got, expected) << c.book << " " << c.chapter << " " << c.verse;
  }
}

TEST_F(BibleTreePaneTest, SynchronisingSelectsTheCurrentVerseAndANewTestamentTreeCountsFromMatthew) {
  testmodules::TModuleLayout layout;
  layout.Kind = mkNewTestament;
  const std::string path = testmodules::WriteModule(FProgram.File("nt.nt"), layout);
  TIndexHeader header;
  // The index is built before the volume is opened on the same path.
  BuildModuleIndex(path, header);
  TVolume nt(path, mkNewTestament);
  struct Case {
    int kind;
    TVolume* module;
    int book, chapter, verse, notesVerse;
    int selectedVerse; // 0: the first of the chapter; -1: nothing selected
  } cases[] = {
      {2, nullptr, 19, 23, 4, 4, 4},
      {2, nullptr, 19, 23, 4, 1, 1},
      {2, nullptr, 19, 23, 4, 7, 1},  // beyond the chapter: its first verse
      {2, nullptr, 1, 1, 31, 31, 31},
      {1, &nt, 40, 1, 6, 6, 6},
      {1, &nt, 66, 22, 21, 21, 21},
      // A parallel page or a verse list shows all 66 books, whatever the
      // module of the last single page held.
      {2, &nt, 43, 3, 16, 16, 16},
      {2, &nt, 1, 1, 31, 31, 31},
      // A verse of a book the tree does not hold.
      {1, &nt, 1, 1, 31, 31, -1},
      {0, nullptr, 43, 3, 16, 16, -1},
  };
  for (const Case& c : cases) {
    // Makes new nodes for each case, so that a selection from the case before cannot be taken for
    // this one's.
    Tree->Rebuild(c.kind, true);
    Host.Module = c.module;
    Host.Current = VerseIndex(c.book, c.chapter, c.verse);
    // With notesVerse 7, one more than Psalm 23 has, the index is that of Psalm 24:1. The pane
    // must see that it lies outside the current chapter and fall back to the first verse.
    Host.NotesVerse = VerseIndex(c.book, c.chapter, c.notesVerse);
    Pane->cmdSyncTreeClick(nullptr);
    TTreeNode* selected = Tree->Selected();
    if (c.selectedVerse < 0) {
      EXPECT_EQ(selected, nullptr) << c.book << " " << c.chapter << " " << c.verse << " in a tree of kind " << c.kind
                                   << ": " << (selected ? selected->Text() : std::string());
      continue;
    }
    ASSERT_NE(selected, nullptr);
    // Books are level 0, chapters 1 and verses 2.
    ASSERT_EQ(selected->Level(), 2);
    // Data keeps counting from Genesis 1:1 even in a New Testament tree: Matthew 1:6 is 23145 + 6
    // = 23151, though Matthew is the first node there.
    EXPECT_EQ(reinterpret_cast<intptr_t>(selected->Data()), VerseIndex(c.book, c.chapter, c.selectedVerse))
        << c.book << " " << c.chapter << " " << c.verse;
  }
}

TEST_F(BibleTreePaneTest, TheSynchronisedVerseIsSelectedInTheHighlightColourWhileTheTreeHasNoFocus) {
  Tree->Rebuild(2, true);
  Host.Current = Host.NotesVerse = VerseIndex(19, 23, 4);
  Pane->cmdSyncTreeClick(nullptr);
  TTreeNode* verse = Tree->Selected();
  ASSERT_NE(verse, nullptr);
  // The check is about a tree without focus, where a native tree view by default paints the
  // selection in the button face colour. With focus it would prove nothing.
  ASSERT_FALSE(Tree->Focused());
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Tree);
  SaveTestArtifact(*image, "bible-tree-synchronised");
  TRect label = verse->DisplayRect(true);
  ASSERT_GT(label.Width() * label.Height(), 0);
  const TColor highlight = TColor(ColorToRGB(clHighlight)), face = TColor(ColorToRGB(clBtnFace));
  const TRect back = ColorBox(*image, label, highlight);
  EXPECT_GT(back.Width() * back.Height(), label.Width() * label.Height() / 2)
      << "the label of Psalm 23:4 is not on the highlight colour; on button face: "
      << !ColorBox(*image, label, face).IsEmpty();
  // Other nodes keep the window's background.
  EXPECT_TRUE(ColorBox(*image, Node(19, 23, 5)->DisplayRect(true), highlight).IsEmpty());
}

TEST_F(BibleTreePaneTest, TheMouseOverAVerseNodeShowsTheVerseInTheTipAndElsewhereHidesIt) {
  testmodules::TModuleLayout layout;
  // Each verse's text contains its own index, so the tip tells which verse was looked up.
  layout.Text = [](int verse) { return L"Verse text number " + std::to_wstring(verse); };
  const std::string path = testmodules::WriteModule(FProgram.File("gen.ont"), layout);
  TIndexHeader header;
  BuildModuleIndex(path, header);
  TVolume module(path, mkWholeBible);
  Host.Module = &module;
  auto* tip = new TToolTipForm(nullptr);
  SetToolTipForm(tip);
  TPoint mouse{0, 0};
  // The real cursor is not moved by the test, so the tip is told where it is. The variable is
  // captured by reference and set further down, once the node's place is known.
  tip->CursorPos = [&] { return mouse; };
  Tree->Rebuild(2, true);
  TTreeNode* verse = Node(19, 23, 4);
  const TPoint p = LabelPoint(verse);
  mouse = Tree->ClientToScreen(p);
  Pane->bTreeMouseMove(Tree, 0, p.X, p.Y);
  const std::string expected = "Verse text number " + std::to_string(VerseIndex(19, 23, 4));
  EXPECT_NE(tip->TipText().find(expected), std::string::npos) << tip->TipText();
  // On the chapter node: hidden.
  const TPoint q = LabelPoint(Node(19, 23));
  Pane->bTreeMouseMove(Tree, 0, q.X, q.Y);
  EXPECT_EQ(tip->TipText(), "");
  delete tip;
  // Clears the shared pointer, so that no later test reaches the deleted form.
  SetToolTipForm(nullptr);
}

TEST_F(BibleTreePaneTest, SettingsComeBackAsTheyWereAndTheOptionsRebuildTheTree) {
  struct Case {
    int highlight;
    bool icons, fullNames, numbering;
    const wchar_t* format;
  } cases[] = {
      {1, true, true, false, L"%d. %s"},
      {2, false, false, true, L"%s (%d)"},
      {-1, true, false, true, L"%d - %s"},
      {-2, false, true, false, L"%d. %s"},
      {1, true, true, true, L"\u1F10\u03BD %d. %s"},
  };
  for (const Case& c : cases) {
    TPaneSettings in;
    in.TreeHighlight = c.highlight;
    in.TreeIcons = c.icons;
    in.TreeFullBookNames = c.fullNames;
    in.TreeNumbering = c.numbering;
    in.TreeNumberingFormat = c.format;
    // Settings go into the pane and are read back into a fresh object, so a field the pane did not
    // store would show its default. The cases vary the fields so that no single default fits them
    // all.
    Pane->ApplySettings(in);
    TPaneSettings out;
    Pane->StoreSettings(out);
    EXPECT_EQ(out.TreeHighlight, c.highlight);
    EXPECT_EQ(out.TreeIcons, c.icons);
    EXPECT_EQ(out.TreeFullBookNames, c.fullNames);
    EXPECT_EQ(out.TreeNumbering, c.numbering);
    EXPECT_EQ(out.TreeNumberingFormat, c.format);
    EXPECT_EQ(Tree->Images() != nullptr, c.icons);
    EXPECT_EQ(Tree->BookAlias(), c.fullNames ? 1 : 3);
  }
  // The format typed in turns numbering on; restoring gives "%d. %s".
  TPaneSettings plain;
  Pane->ApplySettings(plain);
  std::wstring text = L"%s [%d] \u05D1\u05BC\u05B0";
  // Starts as false, so the handler itself has to accept the text.
  bool accept = false;
  Pane->edtBibleTreeNumberingFormatAcceptText(nullptr, text, accept);
  EXPECT_TRUE(accept);
  EXPECT_TRUE(Pane->cmdBibleTreeNumberingActive->Checked());
  EXPECT_EQ(BookNode(19)->TextW(), AnsiToWide(Books[19].Names[1].Name) + L" [19] \u05D1\u05BC\u05B0");
  Pane->cmdBibleTreeNumberingFormatRestoreClick(nullptr);
  EXPECT_EQ(BookNode(19)->Text(), "19. " + Books[19].Names[1].Name);
  Pane->cmdBibleTreeNumberingActive->SetChecked(false);
  // The state is set first and the handler called after it, as when a click has already switched
  // the item.
  Pane->cmdBibleTreeNumberingActiveClick(nullptr);
  EXPECT_EQ(BookNode(19)->Text(), Books[19].Names[1].Name);
  // Clicking the ticked name item off ticks it again.
  Pane->cmdBibleTreeNamesShort->SetChecked(false);
  Pane->cmdBibleTreeNamesFull->SetChecked(false);
  // Both name items are unticked, as after a click on the ticked one. The handler has to tick its
  // sender again, so that one naming is always chosen.
  Pane->cmdBibleTreeNamesDefaultClick(Pane->cmdBibleTreeNamesShort);
  EXPECT_TRUE(Pane->cmdBibleTreeNamesShort->Checked());
  EXPECT_EQ(BookNode(19)->Text(), Books[19].Names[3].Name);
  Pane->cmdTreeHighlightVerseNotes->SetChecked(false);
  Pane->cmdTreeHighlightFootNotes->SetChecked(false);
  // The same rule for the two kinds of highlighting: the item clicked stays ticked when the other
  // one is off.
  Pane->cmdTreeHighlightClick(Pane->cmdTreeHighlightFootNotes);
  EXPECT_TRUE(Pane->cmdTreeHighlightFootNotes->Checked());
}

} // namespace
