// A Bible view's verse list in the main window: Ctrl+L and the text menu add
// the verse and switch the view to its list, the tabs and Alt keys go back
// and forth, verses dragged from the Bible tree land in the list, the list
// shown at close comes back at the next start, every view's list follows a
// change made in another, and closing or applying a layout asks about an
// unsaved list first.
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/Unicode.h"
#include "commandbars/CbDock.h"
#include "themes/CbxBars.h"
#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Drag.h"
#include "platform/gui/TreeView.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"
#include "tests/platform/gui/DragInput.h"
#include "tests/ui/ReaderStoreTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "ui/navigation/BibleTree.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/Layouts.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/common/ReaderStore.h"
#include "ui/bibleview/VerseList.h"

namespace {

// The verse index of book:chapter:verse, counted from the chapter lengths
// with a plain loop.
int VerseAt(int book, int chapter, int verse) {
  const int chapterIndex = BookStartChapters[book] + chapter - 1;
  int index = 0;
  for (int c = 1; c < chapterIndex; ++c) index += VerseCounts[c];
  return index + verse;
}

class BibleViewList : public TReaderWindowTest {
protected:
  void SetUp() override {
    TReaderWindowTest::SetUp();
    Start("");
    Module = WithModule();
    OpenNotes();
    NewForm();
    View = FForm->MainView;
    Answering(View);
  }
  // The list's title box answers from Titles (empty: Cancel).
  void Answering(TfmBibleView* view) {
    view->VerseList()->InputQuery = [this](const std::string&, const std::string&, std::wstring& value) {
      if (Titles.empty()) return false;
      value = AnsiToWide(Titles.front());
      Titles.pop_front();
      return true;
    };
  }
  void Press(TfmBibleView* view, WORD key, TShiftState shift) {
    WORD k = key;
    view->HandleKey(k, shift);
    EXPECT_EQ(k, 0) << "the view keeps its key " << key;
  }
  std::vector<int> Rows(TfmBibleView* view) {
    std::vector<int> rows;
    for (int i = 0; i < view->VerseList()->RowCount(); ++i) rows.push_back(view->VerseList()->RowFirst(i));
    return rows;
  }
  // Which of the text and the list a user sees.
  void ExpectShows(TfmBibleView* view, TViewType type) {
    EXPECT_EQ(view->ViewType(), type);
    EXPECT_EQ(view->VerseList()->Visible(), type == vtVerseList);
    EXPECT_EQ(view->html->Visible(), type != vtVerseList);
    EXPECT_EQ(view->cbxdcLeft->Visible(), type != vtVerseList);
  }
  TVolume* Module = nullptr;
  TfmBibleView* View = nullptr;
  std::deque<std::string> Titles;
};

TEST_F(BibleViewList, CtrlLAddsTheVerseAndTheTabsSwitchBackAndForth) {
  const int gen1_3 = VerseAt(1, 1, 3), ps23_4 = VerseAt(19, 23, 4);
  View->ShowModuleVerse(gen1_3, Module);
  ExpectShows(View, vtSingle);
  std::vector<TViewType> told;
  View->OnViewChanged = [&](TObject*, const TVsRef&, TVolume*, TViewType type) { told.push_back(type); };

  Press(View, 'L', ssCtrl);
  ExpectShows(View, vtVerseList);
  EXPECT_EQ(Rows(View), std::vector<int>({gen1_3}));
  EXPECT_EQ(View->VerseList()->RowModule(0), Module);
  EXPECT_TRUE(View->VerseList()->Modified());
  EXPECT_EQ(View->ActiveVolume(), nullptr);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), vtVerseList);
  // The page names the verse.
  EXPECT_NE(View->VerseList()->PageLines().Text().find(GlobalUtils::FormatVerseRef(gen1_3, bnShortest, 0)),
            std::string::npos);

  // Alt+1 goes back to the module at the verse it left; Alt+L to the list again.
  Press(View, '1', ssAlt);
  ExpectShows(View, vtSingle);
  EXPECT_EQ(View->ActiveVolume(), Module);
  EXPECT_EQ(View->VerseAbsolute(), gen1_3);
  Press(View, 'L', ssAlt);
  ExpectShows(View, vtVerseList);
  EXPECT_EQ(Rows(View), std::vector<int>({gen1_3}));

  // A step from the list returns to the module: the next chapter of the verse left.
  Press(View, VK_NEXT, ssCtrl);
  ExpectShows(View, vtSingle);
  EXPECT_EQ(View->VerseAbsolute(), VerseAt(1, 2, 1));

  // The text menu's command adds the menu verse the same way.
  View->ShowModuleVerse(ps23_4, Module);
  View->TextMenuItems(4, L"");
  ASSERT_EQ(View->MenuVerse(), ps23_4);
  View->TextMenuClick(54);
  ExpectShows(View, vtVerseList);
  EXPECT_EQ(Rows(View), std::vector<int>({gen1_3, ps23_4}));

  // On a parallel page Ctrl+L does nothing but is taken.
  View->ShowParallelRef(View->CurrentRef(), {Module}, false);
  ExpectShows(View, vtParallel);
  Press(View, 'L', ssCtrl);
  ExpectShows(View, vtParallel);
  EXPECT_EQ(View->VerseList()->RowCount(), 2);
}

TEST_F(BibleViewList, ZoomAndFontOfTheViewReachItsListAndTheListsZoomTheView) {
  View->ShowModuleVerse(1, Module);
  const double size = View->FontSize();
  View->ZoomIn();
  EXPECT_EQ(View->VerseList()->html->DefFontSize(), size + 1);
  View->SetTextFont("Arial", 14);
  EXPECT_EQ(View->VerseList()->html->DefFontName(), "Arial");
  EXPECT_EQ(View->VerseList()->html->DefFontSize(), 14);
  View->ShowVerseList();
  ExpectShows(View, vtVerseList);
  // A font change while the list shows stays in the list.
  View->SetTextFont("Tahoma", 12);
  ExpectShows(View, vtVerseList);
  View->VerseList()->Zoom(true);
  EXPECT_EQ(View->VerseList()->html->DefFontSize(), 13);
  EXPECT_EQ(View->FontSize(), 13) << "the view follows its list's zoom";
}

TEST_F(BibleViewList, VersesDraggedFromTheTreeLandInTheListOfTheViewTheyAreDroppedOn) {
  View->ShowModuleVerse(1, Module);
  TBibleTree* tree = FForm->BibleTree->bTree;
  tree->Rebuild(2, true);
  TTreeNode* genesis = tree->Items()->GetFirstNode();
  ASSERT_NE(genesis, nullptr);
  genesis->Expand(false);
  TTreeNode* chapter2 = genesis->Item(1);
  ASSERT_NE(chapter2, nullptr);
  tree->SetSelected(chapter2);

  // Nothing but dragged verses is taken.
  bool accept = true;
  View->html->OnDragOver(View->html, tree, 5, 5, dsDragMove, accept);
  EXPECT_FALSE(accept) << "no drag under way";
  accept = true;
  View->html->OnDragOver(View->html, View, 5, 5, dsDragMove, accept);
  EXPECT_FALSE(accept);

  TDragObject* none = nullptr;
  tree->OnStartDrag(tree, none);
  accept = false;
  View->html->OnDragOver(View->html, tree, 5, 5, dsDragMove, accept);
  EXPECT_TRUE(accept);
  View->html->DragDrop(tree, 5, 5);
  tree->OnEndDrag(tree, View->html, 5, 5);

  ExpectShows(View, vtVerseList);
  std::vector<int> chapter;
  for (int v = 1; v <= VerseCounts[2]; ++v) chapter.push_back(VerseAt(1, 2, v));
  EXPECT_EQ(Rows(View), chapter);
  for (int i = 0; i < View->VerseList()->RowCount(); ++i) EXPECT_EQ(View->VerseList()->RowModule(i), Module);

  // A drop on the list's own text adds at its end (the tree, with no single
  // module shown, drags in no module: the rows take the default one).
  tree->SetSelected(genesis->Item(0));
  tree->OnStartDrag(tree, none);
  accept = false;
  View->VerseList()->html->OnDragOver(View->VerseList()->html, tree, 5, 5, dsDragMove, accept);
  EXPECT_TRUE(accept);
  View->VerseList()->html->DragDrop(tree, 5, 5);
  tree->OnEndDrag(tree, View->VerseList()->html, 5, 5);
  EXPECT_EQ(View->VerseList()->RowCount(), VerseCounts[2] + VerseCounts[1]);
  EXPECT_EQ(View->VerseList()->RowFirst(VerseCounts[2]), 1);
}

// Pressed on a node that is not the selected one and moved with the button
// down onto the text: the node pressed on is dragged (for a chapter every
// verse of it, for a verse that verse), whatever the tree has selected.
TEST_F(BibleViewList, ATreeNodeDraggedWithTheMouseBringsItsOwnVersesNotTheSelectedOnes) {
  TInputLock input;
  FForm->Show();
  SetForegroundWindow(FForm->Handle());
  View->ShowModuleVerse(1, Module);
  TBibleTree* tree = FForm->BibleTree->bTree;
  tree->Rebuild(2, true);
  TTreeNode* genesis = tree->Items()->GetFirstNode();
  ASSERT_NE(genesis, nullptr);
  PumpMessages();
  const auto node = [&](int chapter, int verse) {
    genesis->Expand(false);
    TTreeNode* n = genesis->Item(chapter - 1);
    if (!verse) return n;
    n->Expand(false);
    return n->Item(verse - 1);
  };
  // A press on the node's label, moves of the mouse with the button down
  // (the last one over the view's text) and the release there, as the
  // system delivers them to the tree and to the drag under way.
  const auto dragOntoText = [&](TTreeNode* from) {
    from->MakeVisible();
    PumpMessages();
    const TRect r = from->DisplayRect(true);
    const TPoint at{r.Left + 4, (r.Top + r.Bottom) / 2};
    const auto moveTo = [&](TPoint client) {
      const TPoint screen = tree->ClientToScreen(client);
      SetCursorPos(screen.X, screen.Y);
      PostMessageW(tree->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.X, client.Y));
      PumpMessages();
    };
    // Queued together, as the hand makes them: the tree control watches the
    // first moves after the press itself, in a loop of its own.
    const TPoint screen = tree->ClientToScreen(at);
    SetCursorPos(screen.X, screen.Y);
    PostMessageW(tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.X, at.Y));
    for (int dx : {3, 8, 12, 16})
      PostMessageW(tree->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.X + dx, at.Y));
    PumpMessages();
    TWinControl* text = View->ViewType() == vtVerseList ? static_cast<TWinControl*>(View->VerseList()->html)
                                                        : static_cast<TWinControl*>(View->html);
    const TPoint over = tree->ScreenToClient(text->ClientToScreen(TPoint{text->Width() / 2, text->Height() / 2}));
    moveTo(over);
    moveTo(TPoint{over.X + 2, over.Y + 2});
    const TPoint drop = tree->ScreenToClient(text->ClientToScreen(TPoint{text->Width() / 2 + 2, text->Height() / 2 + 2}));
    PostMessageW(tree->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(drop.X, drop.Y));
    PumpMessages();
  };
  struct Case {
    const char* name;
    TTreeNode* selected;
    int chapter, verse; // pressed on
  };
  const std::vector<Case> cases = {
      {"a chapter under the selected book", genesis, 2, 0},
      {"chapter 3 with chapter 2 selected", node(2, 0), 3, 0},
      {"a verse with another chapter selected", node(2, 0), 3, 5},
  };
  std::vector<int> expected;
  for (const Case& c : cases) {
    tree->SetSelected(c.selected);
    PumpMessages();
    dragOntoText(node(c.chapter, c.verse));
    if (c.verse) expected.push_back(VerseAt(1, c.chapter, c.verse));
    else
      for (int v = 1; v <= VerseCounts[BookStartChapters[1] + c.chapter - 1]; ++v)
        expected.push_back(VerseAt(1, c.chapter, v));
    EXPECT_EQ(View->ViewType(), vtVerseList) << c.name;
    EXPECT_EQ(Rows(View), expected) << c.name;
    expected = Rows(View);
  }
  FForm->Hide();
}

// With the real mouse: a chapter flicked out of the tree (a press, one
// quick jump onto the text, the release there) leaves nothing behind. The
// mouse then crossing the tree with no button held and a click on the text
// drag nothing into the list; a drag of another chapter afterwards brings
// that chapter.
TEST_F(BibleViewList, AChapterFlickedOutOfTheTreeIsNotDraggedLaterByItself) {
  TInputLock input;
  FForm->SetBounds(0, 0, 900, 640);
  FForm->Show();
  ASSERT_EQ("", BringToFront(FForm->Handle()));
  View->ShowModuleVerse(VerseAt(1, 3, 1), Module);
  TBibleTree* tree = FForm->BibleTree->bTree;
  tree->Rebuild(2, true);
  TTreeNode* genesis = tree->Items()->GetFirstNode();
  ASSERT_NE(genesis, nullptr);
  genesis->Expand(false);
  tree->SetSelected(genesis->Item(2));
  PumpMessages();
  const auto moveTo = [](TPoint screen) {
    SendMouse(MOUSEEVENTF_MOVE, screen);
    PumpUntil([&] {
      POINT now{};
      GetCursorPos(&now);
      return now.x == screen.X && now.y == screen.Y;
    }, 500);
    PumpMessages();
  };
  const auto chapterPoint = [&](int chapter) {
    TTreeNode* node = genesis->Item(chapter - 1);
    node->MakeVisible();
    PumpMessages();
    const TRect r = node->DisplayRect(true);
    return tree->ClientToScreen(TPoint{r.Left + 4, (r.Top + r.Bottom) / 2});
  };
  const TPoint text = View->html->ClientToScreen(TPoint{View->html->Width() / 2, View->html->Height() / 2});
  const TPoint treeMiddle = tree->ClientToScreen(TPoint{tree->Width() / 2, tree->Height() / 2});

  // The flick: queued at once, as a quick hand gives them.
  moveTo(chapterPoint(8));
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_MOVE, text);
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0 && !GetCapture(); }, 1000);
  PumpMessages();
  EXPECT_EQ(tree->PressedNode(), nullptr) << "the release ended the press";
  // Across the tree with no button, back onto the text, a click there.
  for (int dy : {-40, 0, 40}) moveTo(TPoint{treeMiddle.X, treeMiddle.Y + dy});
  moveTo(text);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }, 1000);
  PumpMessages();
  EXPECT_FALSE(DragActive());
  EXPECT_EQ(View->ViewType(), vtSingle) << "something was dropped on the text";
  EXPECT_EQ(View->VerseList()->RowCount(), 0);

  // A drag of chapter 6, in small steps onto the text: the press and the
  // first steps queued together, as the tree follows them in a loop of its
  // own that runs no code of the test.
  const TPoint from = chapterPoint(6);
  moveTo(from);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  for (int step = 1; step <= 4; ++step) SendMouse(MOUSEEVENTF_MOVE, TPoint{from.X + step * 3, from.Y});
  PumpMessages();
  moveTo(TPoint{from.X + 20, from.Y + 2});
  moveTo(text);
  moveTo(TPoint{text.X + 2, text.Y + 2});
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpUntil([] { return !DragActive() && GetKeyState(VK_LBUTTON) >= 0; }, 2000);
  PumpMessages();
  std::vector<int> expected;
  for (int v = 1; v <= VerseCounts[BookStartChapters[1] + 5]; ++v) expected.push_back(VerseAt(1, 6, v));
  EXPECT_EQ(View->ViewType(), vtVerseList);
  EXPECT_EQ(Rows(View), expected);
  FForm->Hide();
}

TEST_F(BibleViewList, TheListShownAtCloseComesBackAtTheNextStart) {
  View->ShowModuleVerse(VerseAt(43, 3, 16), Module);
  Press(View, 'L', ssCtrl);
  View->AddToVerseList({VerseAt(1, 1, 1), VerseAt(66, 22, 21)}, Module);
  Titles = {"Gospel"};
  ASSERT_TRUE(View->VerseList()->cmdVLSaveClick(nullptr));
  const int id = View->VerseList()->CurrentListId();
  ASSERT_GT(id, 0);
  const std::vector<int> rows = Rows(View);

  Restart();
  {
    TMemIniFile ini(FProgram.File("config.ini"));
    EXPECT_EQ(ini.ReadInteger("general", "dbv.view.type", 0), vtVerseList);
    EXPECT_EQ(ini.ReadInteger("general", "dbv.vlid", 0), id);
  }
  View = FForm->MainView;
  ExpectShows(View, vtVerseList);
  EXPECT_EQ(View->VerseList()->CurrentListId(), id);
  EXPECT_EQ(Rows(View), rows);
  EXPECT_FALSE(View->VerseList()->Modified());
  // Leaving the list goes to the default module at the verse the view had.
  Press(View, '1', ssAlt);
  ExpectShows(View, vtSingle);
  EXPECT_EQ(View->VerseAbsolute(), VerseAt(43, 3, 16));

  // A list id that is no longer stored gives the empty list, not a failure.
  Restart();
  View = FForm->MainView;
  View->ShowVerseList();
  View->VerseList()->LoadVerseListById(id + 100);
  EXPECT_EQ(View->VerseList()->CurrentListId(), -1);
  EXPECT_EQ(View->VerseList()->RowCount(), 0);
}

TEST_F(BibleViewList, AListChangedInOneViewIsFollowedByTheOthers) {
  TfmBibleView* other = FForm->CreateBibleViewDock("", false);
  ASSERT_NE(other, nullptr);
  Answering(other);
  other->ShowVerseList(); // its titles are read now
  EXPECT_TRUE(other->VerseList()->Titles().empty());

  View->ShowModuleVerse(5, Module);
  Press(View, 'L', ssCtrl);
  Titles = {"Creation"};
  ASSERT_TRUE(View->VerseList()->cmdVLSaveClick(nullptr));
  const int id = View->VerseList()->CurrentListId();
  EXPECT_EQ(other->VerseList()->Titles(), std::vector<std::wstring>({L"Creation"}));

  // The other view opens it; a rename and a save in the first reach it.
  other->VerseList()->LoadVerseListById(id);
  Titles = {"Beginnings"};
  View->VerseList()->cmdVLRenameClick(nullptr);
  EXPECT_EQ(other->VerseList()->Titles(), std::vector<std::wstring>({L"Beginnings"}));
  EXPECT_EQ(other->VerseList()->CurrentListId(), id) << "kept selected under its new title";
  View->VerseList()->AddVerse(6, Module);
  ASSERT_TRUE(View->VerseList()->cmdVLSaveClick(nullptr));
  EXPECT_EQ(Rows(other), std::vector<int>({5, 6}));

  // Erased in the first: the other empties and forgets it.
  Answers = {IDYES};
  View->VerseList()->cmdVLClearClick(nullptr);
  EXPECT_TRUE(other->VerseList()->Titles().empty());
  EXPECT_EQ(other->VerseList()->RowCount(), 0);
}

// Rows another view has not saved are not thrown away by a save or an erase
// of the same list here: that view asks as closing does. Cancel keeps them
// unsaved, No takes the stored list, Yes stores them; after an erase kept
// rows stay as a list without a title.
TEST_F(BibleViewList, AnotherViewsSaveOrEraseAsksBeforeThisViewsUnsavedRowsGo) {
  TfmBibleView* other = FForm->CreateBibleViewDock("", false);
  ASSERT_NE(other, nullptr);
  Answering(other);
  TfmVerseList* mine = View->VerseList();
  TfmVerseList* theirs = other->VerseList();
  View->ShowModuleVerse(5, Module);
  Press(View, 'L', ssCtrl);
  Titles = {"Shared"};
  ASSERT_TRUE(mine->cmdVLSaveClick(nullptr));
  const int id = mine->CurrentListId();
  other->ShowVerseList();
  theirs->LoadVerseListById(id);
  ASSERT_EQ(Rows(other), std::vector<int>({5}));
  const auto stored = [&] {
    int columns = 0;
    std::string comments;
    TObjectList rows;
    ui::LoadVerseList(id, columns, comments, Module, rows);
    std::vector<int> firsts;
    for (int i = 0; i < rows.Count(); ++i) firsts.push_back(static_cast<TVLEntry*>(rows[i])->First);
    return firsts;
  };

  struct Case {
    int answer;
    int theirVerse, myVerse; // added before the save here; 0: none
    std::vector<int> theirRows, stored;
    bool theirsModified;
  } saves[] = {
      {IDCANCEL, 7, 6, {5, 7}, {5, 6}, true},         // kept on screen, unsaved
      {IDNO, 0, 8, {5, 6, 8}, {5, 6, 8}, false},       // the stored list shown
      {IDYES, 9, 0, {5, 6, 8, 9}, {5, 6, 8, 9}, false}, // theirs stored over it
  };
  for (const Case& c : saves) {
    SCOPED_TRACE(c.answer);
    if (c.theirVerse) theirs->AddVerse(c.theirVerse, Module);
    if (c.myVerse) mine->AddVerse(c.myVerse, Module);
    Boxes.clear();
    Answers = {c.answer};
    ASSERT_TRUE(mine->cmdVLSaveClick(nullptr));
    ASSERT_EQ(Boxes.size(), 1u) << "no question before their rows went";
    EXPECT_EQ(Boxes[0].Text, "Verse list has changed. Would you like to save?");
    EXPECT_EQ(Rows(other), c.theirRows);
    EXPECT_EQ(theirs->Modified(), c.theirsModified);
    EXPECT_EQ(stored(), c.stored);
    EXPECT_EQ(theirs->CurrentListId(), id);
  }
  // Theirs stored: this view follows.
  EXPECT_EQ(Rows(View), std::vector<int>({5, 6, 8, 9}));

  // Erased here: Cancel keeps their rows as a list without a title.
  theirs->AddVerse(11, Module);
  Boxes.clear();
  Answers = {IDYES, IDCANCEL}; // the erase, then their question
  mine->cmdVLClearClick(nullptr);
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[1].Text, "Verse list has changed. Would you like to save?");
  EXPECT_EQ(Rows(other), std::vector<int>({5, 6, 8, 9, 11}));
  EXPECT_TRUE(theirs->Modified());
  EXPECT_EQ(theirs->CurrentListId(), -1);
  EXPECT_TRUE(theirs->Titles().empty());
  // Yes with a title: stored as a new list, which this view is told of.
  Answers = {IDYES};
  Titles = {"Rescued"};
  ASSERT_TRUE(theirs->cmdVLSaveClick(nullptr));
  EXPECT_EQ(mine->Titles(), std::vector<std::wstring>({L"Rescued"}));
}

TEST_F(BibleViewList, ClosingAsksAboutAnUnsavedListAndCancelKeepsTheWindowAndTheRows) {
  TfmBibleView* other = FForm->CreateBibleViewDock("", false);
  Answering(other);
  other->ShowModuleVerse(7, Module);
  Press(other, 'L', ssCtrl);
  FForm->SetActiveView(View);

  Boxes.clear();
  Answers = {IDCANCEL};
  bool canClose = true;
  FForm->FormCloseQuery(FForm, canClose);
  EXPECT_FALSE(canClose);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Verse list has changed. Would you like to save?");
  EXPECT_EQ(FForm->ActiveView(), other) << "the view that asked stays active";
  EXPECT_EQ(Rows(other), std::vector<int>({7}));
  EXPECT_TRUE(other->VerseList()->Modified());

  // Yes with a title: stored, and the window may close.
  Answers = {IDYES};
  Titles = {"Kept at close"};
  FForm->FormCloseQuery(FForm, canClose);
  EXPECT_TRUE(canClose);
  bool found = false;
  for (const auto& [title, id] : ui::ListVerseLists()) found = found || title == L"Kept at close";
  EXPECT_TRUE(found);
}

} // namespace

namespace {

TEST_F(BibleViewList, CtrlLReachesTheViewThroughTheMessagePipeline) {
  TInputLock input;
  FForm->Show();
  View->ShowModuleVerse(VerseAt(1, 1, 3), Module);
  View->html->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return View->Active(); }));
  BYTE saved[256], keys[256];
  GetKeyboardState(saved);
  memcpy(keys, saved, sizeof keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  PostKey(View->html, 'L');
  const bool listed = PumpUntil([&] { return View->ViewType() == vtVerseList; });
  SetKeyboardState(saved);
  EXPECT_TRUE(listed);
  EXPECT_EQ(Rows(View), std::vector<int>({VerseAt(1, 1, 3)}));
  // The list's text has the focus, so that its keys are its own.
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == View->VerseList()->html->Handle() ||
                                     IsChild(View->VerseList()->html->Handle(), GetFocus()); }));
  FForm->Hide();
}

} // namespace

namespace {

// A layout applied over an unsaved list asks first; Cancel leaves the window
// as it is, No applies it.
TEST_F(BibleViewList, ApplyingALayoutAsksAboutAnUnsavedListFirst) {
  FForm->Show();
  FForm->SetBounds(60, 50, 820, 560);
  bool accept = true;
  std::wstring title = L"Reading";
  FForm->Layouts->txtLtSaveAcceptText(FForm->Layouts->txtLtSave, title, accept);
  ASSERT_TRUE(accept);
  TCbxItem* reading = nullptr;
  for (TCbxItem* item : FForm->Layouts->UserLayoutItems())
    if (item->Caption() == "Reading") reading = item;
  ASSERT_NE(reading, nullptr);

  View->ShowModuleVerse(9, Module);
  Press(View, 'L', ssCtrl);
  FForm->SetBounds(200, 150, 700, 480);
  Boxes.clear();
  Answers = {IDCANCEL};
  FForm->Layouts->ApplyLayout(reading);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Verse list has changed. Would you like to save?");
  EXPECT_EQ(FForm->Left(), 200) << "nothing applied";
  EXPECT_TRUE(View->VerseList()->Modified());

  Answers = {IDNO};
  FForm->Layouts->ApplyLayout(reading);
  EXPECT_EQ(FForm->Left(), 60);
  FForm->Hide();
}

// The main window with its view on the verse list, as a user sees it.
TEST_F(BibleViewList, PictureOfTheMainWindowShowingAVerseList) {
  FForm->SetBounds(0, 0, 1100, 700);
  FForm->Show();
  View->AddToVerseList({VerseAt(1, 1, 1), VerseAt(19, 23, 1), VerseAt(43, 3, 16)}, Module);
  PumpMessages();
  ExpectShows(View, vtVerseList);
  SaveTestArtifact(*PaintControlToBitmap(FForm), "main-window-verse-list");
  FForm->Hide();
}

} // namespace

namespace {

TEST_F(BibleViewList, CtrlClickingARowsReferenceGrowsItsPassageAndCtrlAltShrinksIt) {
  const int ps23_1 = VerseAt(19, 23, 1);
  View->AddToVerseList({ps23_1, 31102}, Module);
  TfmVerseList* list = View->VerseList();
  ASSERT_TRUE(list->Modified());
  Titles = {"Passages"};
  ASSERT_TRUE(list->cmdVLSaveClick(nullptr));
  const int id = list->CurrentListId();
  struct TCase {
    TShiftState Shift;
    int Row;
    int Last; // the row's last verse after the click (0: a single verse)
  } const cases[] = {
      {ssCtrl, 0, ps23_1 + 1},          {ssCtrl, 0, ps23_1 + 2},     {ssCtrl | ssAlt, 0, ps23_1 + 1},
      {ssCtrl | ssAlt, 0, 0},           {ssCtrl | ssAlt, 0, 0},      {0, 0, 0}, // a plain click opens the row's menu
      {ssCtrl, 1, 0},                   // the Bible's last verse cannot grow
  };
  int menus = 0;
  list->PopupMenu = [&menus](TPopupMenu*, TPoint) { ++menus; };
  for (const TCase& c : cases) {
    list->html->OnMouseDown(list->html, mbLeft, c.Shift, 5, 5);
    bool handled = false;
    list->html->OnHotSpotClick(list->html, "verselist:popup:" + std::to_string(c.Row), handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(list->RowLast(c.Row), c.Last) << c.Shift << " row " << c.Row;
  }
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(list->Modified());
  // The page follows: grown by one, the row holds Psalm 23:2's text.
  list->html->OnMouseDown(list->html, mbLeft, ssCtrl, 5, 5);
  bool handled = false;
  list->html->OnHotSpotClick(list->html, "verselist:popup:0", handled);
  EXPECT_NE(list->PageLines().Text().find(std::to_string(ps23_1 + 1) + " caf"), std::string::npos);
  // A row that is not there, and a link of no list, do nothing.
  list->html->OnHotSpotClick(list->html, "verselist:popup:7", handled);
  EXPECT_EQ(list->RowCount(), 2);

  // The contents page's link opens a stored list once the changes may go.
  Answers = {IDNO};
  list->cmdVLContentsClick(nullptr);
  handled = false;
  list->html->OnHotSpotClick(list->html, "vl:" + std::to_string(id), handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(list->CurrentListId(), id);
  EXPECT_EQ(list->RowLast(0), 0) << "the stored rows, without the unsaved passage";
}

} // namespace
