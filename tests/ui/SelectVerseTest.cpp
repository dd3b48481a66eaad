// The verse selection dialog over the real King James module (both
// testaments) and the Reina-Valera New Testament: the tabs and the Default
// box, which tree a module allows, OK only for a verse of the tab's module,
// the preview read back from its viewer, the tree opened at a preselected
// verse, and the verse tip over verse nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "controls/XcArrow.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "html/HtView.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/TabControls.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/platform/gui/DragInput.h"
#include "tests/TestSupport.h"
#include "tests/ui/ScreenPicture.h"
#include "tests/ui/RealModules.h"
#include "ui/common/DrawnImages.h"
#include "ui/navigation/BibleTree.h"
#include "ui/dialogs/SelectVerse.h"
#include "ui/bibleview/VerseTooltip.h"

namespace {

// Found by their words in the module file.
constexpr int Gen3_1 = 57, Ps23_4 = 14240, Matt1_1 = 23146, John10_10 = 26492, Cor13_4 = 28670, Cor14_4 = 28683;

class SelectVerse : public TGuiTest {
protected:
  static void SetUpTestSuite() {
    Modules = TRealModules::Open({{"kjv.ont", mkWholeBible}, {"rv1909.nt", mkNewTestament}}).release();
    if (!Modules) return;
    Folder = &Modules->Folder();
    Kjv = Modules->Module(0);
    Rv = Modules->Module(1);
  }
  static void TearDownTestSuite() {
    delete Modules;
    Modules = nullptr;
    Folder = nullptr;
  }
  void SetUp() override {
    TGuiTest::SetUp();
    ASSERT_NE(Folder, nullptr) << "tests/data/modules/kjv.ont and rv1909.nt did not open";
    Dialog = new TFrmSelectVerse(nullptr);
    Dialog->Modules = [] { return std::vector<TVolume*>{Kjv, Rv}; };
    Dialog->DefaultModule = [] { return Kjv; };
    Dialog->Reset();
  }
  void TearDown() override {
    delete Dialog;
    TGuiTest::TearDown();
  }
  std::wstring Preview() const {
    Dialog->html->SelectAll();
    return Dialog->html->SelText();
  }
  static std::wstring Line(int verse) {
    const std::string bytes = testsupport::ReadFileBytes(Folder->File("kjv.ont"));
    size_t start = 0;
    for (int v = 1; v < verse; ++v) start = bytes.find('\n', start) + 1;
    return Utils::CodePageToWide(bytes.substr(start, bytes.find('\n', start) - start), 1252);
  }

  static TRealModules* Modules;
  static testsupport::TempDir* Folder;
  static TVolume* Kjv;
  static TVolume* Rv;
  TFrmSelectVerse* Dialog = nullptr;
};
TRealModules* SelectVerse::Modules = nullptr;
testsupport::TempDir* SelectVerse::Folder = nullptr;
TVolume* SelectVerse::Kjv = nullptr;
TVolume* SelectVerse::Rv = nullptr;

TEST_F(SelectVerse, AfterResetTheDefaultModuleIsChosenAndNothingElse) {
  ASSERT_EQ(0u, Line(Gen3_1).find(L"Now the serpent was more subtil"));
  ASSERT_EQ(0u, Line(Ps23_4).find(L"Yea, though I walk through the valley"));
  ASSERT_EQ(2, Dialog->tab->Tabs()->Count());
  EXPECT_EQ("KJV", Dialog->tab->Tabs()->Strings(0));
  EXPECT_EQ(0, Dialog->tab->TabIndex());
  EXPECT_TRUE(Dialog->DefaultChecked());
  EXPECT_EQ(-1, Dialog->SelectedVerse());
  EXPECT_FALSE(Dialog->cmdOK->Enabled());
  EXPECT_TRUE(Dialog->treeOt->Enabled());
  EXPECT_TRUE(Dialog->treeNt->Enabled());
  EXPECT_EQ(39, Dialog->treeOt->Items()->Count() > 0 ? [&] {
    int n = 0;
    for (TTreeNode* node = Dialog->treeOt->Items()->GetFirstNode(); node; node = node->GetNextSibling()) ++n;
    return n;
  }() : 0);
  EXPECT_EQ(Kjv, Dialog->SelectedModule());
}

TEST_F(SelectVerse, ANewTestamentModuleDisablesTheOldTestamentTreeAndItsVerses) {
  Dialog->SelectModule(Rv);
  EXPECT_EQ(1, Dialog->tab->TabIndex());
  EXPECT_FALSE(Dialog->DefaultChecked());
  EXPECT_FALSE(Dialog->treeOt->Enabled());
  EXPECT_TRUE(Dialog->treeNt->Enabled());
  Dialog->setSelIndex(Matt1_1);
  EXPECT_TRUE(Dialog->cmdOK->Enabled());
  EXPECT_NE(Preview().find(L"LIBRO de la generaci\u00F3n de Jesucristo"), std::wstring::npos) << Utils::WideToUtf8(Preview());
  EXPECT_EQ(Rv, Dialog->SelectedModule());
  Dialog->setSelIndex(Ps23_4);
  EXPECT_FALSE(Dialog->cmdOK->Enabled());
  EXPECT_EQ(L"", Preview());
  // Checking Default goes back to the default module's tab, where the verse is.
  Dialog->SetDefaultChecked(true);
  EXPECT_EQ(0, Dialog->tab->TabIndex());
  EXPECT_TRUE(Dialog->cmdOK->Enabled());
  EXPECT_NE(Preview().find(Line(Ps23_4).substr(0, 30)), std::wstring::npos) << Utils::WideToUtf8(Preview());
  // Another tab unchecks it.
  Dialog->tab->SetTabIndex(1);
  Dialog->tabChange(nullptr);
  EXPECT_FALSE(Dialog->DefaultChecked());
}

TEST_F(SelectVerse, BookAndChapterNodesShowTheirNameAndWithdrawTheVerse) {
  Dialog->treeShowVerse(Dialog->treeOt, Ps23_4);
  EXPECT_EQ(Ps23_4, Dialog->SelectedVerse());
  EXPECT_TRUE(Dialog->cmdOK->Enabled());
  Dialog->treeShowChapter(Dialog->treeOt, static_cast<int16_t>(GlobalUtils::ChapterIndex(1, 3)));
  EXPECT_EQ(L"Genesis 3", Preview());
  EXPECT_FALSE(Dialog->cmdOK->Enabled());
  EXPECT_EQ(-1, Dialog->SelectedVerse());
  Dialog->treeShowBook(Dialog->treeNt, 66);
  EXPECT_EQ(L"Revelation", Preview());
  EXPECT_FALSE(Dialog->cmdOK->Enabled());
}

TEST_F(SelectVerse, ShowingOpensTheTreeAtThePreselectedVerseAndHoverShowsItsTip) {
  auto* tip = new TToolTipForm(nullptr);
  SetToolTipForm(tip);
  Dialog->setSelIndex(Ps23_4);
  Dialog->FormShow(nullptr);
  TTreeNode* node = Dialog->treeOt->Selected();
  ASSERT_NE(nullptr, node);
  EXPECT_EQ(2, node->Level());
  EXPECT_EQ(3, node->Index());                      // verse 4
  EXPECT_EQ(22, node->Parent()->Index());           // chapter 23
  EXPECT_EQ(18, node->Parent()->Parent()->Index()); // Psalms, the 19th book
  Dialog->treeOt->HandleNeeded();
  const TRect label = node->DisplayRect(true);
  ASSERT_FALSE(label.IsEmpty());
  Dialog->treeMouseMove(Dialog->treeOt, label.Left + 2, (label.Top + label.Bottom) / 2);
  EXPECT_NE(tip->TipText().find("Yea, though I walk"), std::string::npos) << tip->TipText();
  const TRect book = node->Parent()->Parent()->DisplayRect(true);
  Dialog->treeMouseMove(Dialog->treeOt, book.Left + 2, (book.Top + book.Bottom) / 2);
  EXPECT_EQ("", tip->TipText());
  std::unique_ptr<TBitmap> picture = ScreenPictureOf(Dialog);
  SaveTestArtifact(*picture, "select-verse");
  SetToolTipForm(nullptr);
  delete tip;
  // A New Testament verse opens the New Testament tree.
  Dialog->setSelIndex(Matt1_1 + 1);
  Dialog->FormShow(nullptr);
  ASSERT_NE(nullptr, Dialog->treeNt->Selected());
  EXPECT_EQ(1, Dialog->treeNt->Selected()->Index());
  EXPECT_EQ(0, Dialog->treeNt->Selected()->Parent()->Parent()->Index()) << "Matthew heads the tree";
}

// A verse chosen with the keys: the arrows walk to it, Enter picks it (the
// preview shows it and OK comes on) and a second Enter is OK; a click on the
// chosen verse picks it again with no editor opening over its number.
TEST_F(SelectVerse, TheKeysChooseAVerseAndAClickOnItOpensNoEditor) {
  Dialog->Show();
  ASSERT_EQ("", BringToFront(Dialog->Handle()));
  TBibleTree* tree = Dialog->treeNt;
  tree->SetFocus();
  tree->Items()->GetFirstNode()->SetSelected(true); // Matthew
  PumpMessages();
  for (WORD key : {VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN}) PostKey(tree, key);
  PumpMessages();
  TTreeNode* node = tree->Selected();
  ASSERT_NE(nullptr, node);
  ASSERT_EQ(2, node->Level());
  ASSERT_EQ(1, node->Index()) << "Matthew 1:2";
  PostKey(tree, VK_RETURN);
  PumpMessages();
  EXPECT_EQ(Matt1_1 + 1, Dialog->SelectedVerse());
  EXPECT_NE(Preview().find(L"Abraham begat Isaac"), std::wstring::npos) << Utils::WideToUtf8(Preview());
  EXPECT_TRUE(Dialog->cmdOK->Enabled());
  // Enter again is the dialog's OK.
  PostKey(tree, VK_RETURN);
  PumpMessages();
  EXPECT_EQ(mrOk, Dialog->ModalResult());
  Dialog->SetModalResult(mrNone);

  // A click on the verse already chosen.
  Dialog->treeShowBook(tree, 40);
  ASSERT_EQ(-1, Dialog->SelectedVerse());
  const TRect label = node->DisplayRect(true);
  ASSERT_FALSE(label.IsEmpty());
  PostClick(tree, TPoint((label.Left + label.Right) / 2, (label.Top + label.Bottom) / 2));
  PumpMessages();
  Sleep(GetDoubleClickTime() + 100); // when an editor would open
  PumpMessages();
  EXPECT_EQ(nullptr, reinterpret_cast<HWND>(SendMessageW(tree->Handle(), TVM_GETEDITCONTROL, 0, 0)));
  EXPECT_EQ(Matt1_1 + 1, Dialog->SelectedVerse());
  EXPECT_TRUE(Dialog->cmdOK->Enabled());
  SaveTestArtifact(*ScreenPictureOf(Dialog), "select-verse-by-keys");
  Dialog->Hide();
}

// With the real mouse: a click on a book or a chapter picks the node
// clicked, though the tree opens it and moves the rows under the mouse
// before the release (a click in the other tree first, too); a click on a
// verse then picks that verse.
TEST_F(SelectVerse, AClickPicksTheNodeClickedThoughTheTreeMovesItsRows) {
  ASSERT_EQ(0u, Line(John10_10).find(L"The thief cometh not, but for to steal"));
  TInputLock input;
  Dialog->Show();
  ASSERT_EQ("", BringToFront(Dialog->Handle()));
  // The node of a book (its place in the tree), chapter and verse, opened
  // down to it as a reader would have.
  const auto find = [](TBibleTree* tree, int book, int chapter, int verse) {
    TTreeNode* node = tree->Items()->GetFirstNode();
    for (int i = 0; i < book && node; ++i) node = node->GetNextSibling();
    for (int index : {chapter, verse}) {
      if (!node || index == 0) break;
      node->Expand(false);
      node = node->Item(index - 1);
    }
    return node;
  };
  struct Click {
    TBibleTree* tree;
    int book, chapter, verse; // book: its place in the tree
    std::wstring preview;     // empty: the verse, with OK
  } clicks[] = {
      {Dialog->treeNt, 0, 0, 0, L"Matthew"}, {Dialog->treeOt, 0, 0, 0, L"Genesis"},
      {Dialog->treeNt, 3, 0, 0, L"John"},    {Dialog->treeNt, 3, 10, 0, L"John 10"},
      {Dialog->treeNt, 3, 10, 10, L""},      {Dialog->treeNt, 3, 10, 0, L"John 10"},
  };
  for (const Click& c : clicks) {
    const std::string what = std::to_string(c.book) + " " + std::to_string(c.chapter) + ":" + std::to_string(c.verse);
    TTreeNode* node = find(c.tree, c.book, c.chapter, c.verse);
    ASSERT_NE(node, nullptr) << what;
    node->MakeVisible();
    PumpMessages();
    const TRect r = node->DisplayRect(true);
    const TPoint at = c.tree->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    SendMouse(MOUSEEVENTF_MOVE, at);
    PumpUntil([&] {
      POINT now{};
      GetCursorPos(&now);
      return now.x == at.X && now.y == at.Y;
    }, 500);
    PumpMessages();
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }, 1000);
    PumpMessages();
    if (c.preview.empty()) {
      EXPECT_EQ(John10_10, Dialog->SelectedVerse()) << what;
      EXPECT_TRUE(Dialog->cmdOK->Enabled()) << what;
      EXPECT_NE(Preview().find(Line(John10_10).substr(0, 30)), std::wstring::npos) << Utils::WideToUtf8(Preview());
    } else {
      EXPECT_EQ(c.preview, Preview()) << what;
      EXPECT_EQ(-1, Dialog->SelectedVerse()) << what;
      EXPECT_FALSE(Dialog->cmdOK->Enabled()) << what;
    }
    EXPECT_EQ(node, c.tree->Selected()) << what << ": the highlight is elsewhere";
  }
  SaveTestArtifact(*ScreenPictureOf(Dialog), "select-verse-clicked");
  Dialog->Hide();
}

// With the trees' pictures and the real mouse, as a reader: a book opened by
// its button, then a click on any part of a node's row (its picture, its
// number or name) picks that node: the highlight, the preview and OK follow.
TEST_F(SelectVerse, AClickOnAnyPartOfANodesRowPicksIt) {
  TImageList images(nullptr, 16, 16);
  AddDrawnImages(images, 6, clWhite, [](TBitmap& bitmap, int) {
    bitmap.Canvas()->Brush()->SetColor(clNavy);
    bitmap.Canvas()->FillRect(TRect(2, 2, 14, 14));
  });
  Dialog->TreeImages = [&]() -> TCustomImageList* { return &images; };
  Dialog->Reset();
  TInputLock input;
  Dialog->Show();
  ASSERT_EQ("", BringToFront(Dialog->Handle()));
  TBibleTree* tree = Dialog->treeNt;
  const auto click = [&](TPoint client) {
    const TPoint at = tree->ClientToScreen(client);
    SendMouse(MOUSEEVENTF_MOVE, at);
    PumpUntil([&] {
      POINT now{};
      GetCursorPos(&now);
      return now.x == at.X && now.y == at.Y;
    }, 500);
    PumpMessages();
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }, 1000);
    PumpMessages();
  };
  // The point of the row's middle where the tree's hit test says part.
  const auto partOf = [&](TTreeNode* node, THitTests part) {
    const TRect row = node->DisplayRect(false);
    const int y = (row.Top + row.Bottom) / 2;
    for (int x = 0; x < row.Right; ++x)
      if ((tree->GetHitTestInfoAt(x, y) & part) && tree->GetNodeAt(x, y) == node) return TPoint{x + 2 < row.Right && (tree->GetHitTestInfoAt(x + 2, y) & part) ? x + 2 : x, y};
    return TPoint{-1, -1};
  };
  TTreeNode* romans = tree->Items()->GetFirstNode();
  for (int i = 0; i < 5 && romans; ++i) romans = romans->GetNextSibling();
  ASSERT_NE(romans, nullptr);
  romans->MakeVisible();
  PumpMessages();
  const TPoint button = partOf(romans, htOnButton);
  ASSERT_GE(button.X, 0) << "no button on Romans' row";
  click(button);
  ASSERT_TRUE(PumpUntil([&] { return romans->Expanded() && romans->Count() == 16; })) << "Romans did not open";
  PumpMessages();
  struct Case {
    int chapter; // 1-based
    THitTests part;
  } cases[] = {{8, htOnLabel}, {3, htOnIcon}, {5, htOnLabel}};
  for (const Case& c : cases) {
    const std::string what = "Romans " + std::to_string(c.chapter) + (c.part == htOnIcon ? " (picture)" : " (number)");
    TTreeNode* chapter = romans->Item(c.chapter - 1);
    ASSERT_NE(chapter, nullptr) << what;
    chapter->MakeVisible();
    PumpMessages();
    const TPoint at = partOf(chapter, c.part);
    ASSERT_GE(at.X, 0) << what << ": no such part on its row";
    click(at);
    PumpUntil([&] { return Preview() == L"Romans " + std::to_wstring(c.chapter); }, 1000);
    EXPECT_EQ(L"Romans " + std::to_wstring(c.chapter), Preview()) << what;
    EXPECT_EQ(tree->Selected(), romans->Item(c.chapter - 1)) << what << ": the highlight is elsewhere";
    EXPECT_FALSE(Dialog->cmdOK->Enabled()) << what;
  }
  SaveTestArtifact(*ScreenPictureOf(Dialog), "select-verse-chapter-number");
  Dialog->Hide();
  Dialog->TreeImages = nullptr;
}

// Opened again after a chapter was chosen (with the mouse, as a reader) and
// the dialog left by Esc or by Enter on a verse: nothing is highlighted,
// the preview is clear on the screen too and OK is disabled.
TEST_F(SelectVerse, OpenedAgainItShowsNothingChosen) {
  TInputLock input;
  for (const bool byEnter : {false, true}) {
    SCOPED_TRACE(byEnter ? "left by Enter on a verse" : "left by Esc on a chapter");
    Dialog->Reset();
    Dialog->Show();
    ASSERT_EQ("", BringToFront(Dialog->Handle()));
    TBibleTree* tree = Dialog->treeNt;
    TTreeNode* romans = tree->Items()->GetFirstNode();
    for (int i = 0; i < 5 && romans; ++i) romans = romans->GetNextSibling();
    ASSERT_NE(romans, nullptr);
    romans->Expand(false);
    TTreeNode* chapter = romans->Item(7);
    chapter->MakeVisible();
    PumpMessages();
    const TRect r = chapter->DisplayRect(true);
    const TPoint at = tree->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    SendMouse(MOUSEEVENTF_MOVE, at);
    PumpUntil([&] {
      POINT now{};
      GetCursorPos(&now);
      return now.x == at.X && now.y == at.Y;
    }, 500);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(PumpUntil([&] { return Preview() == L"Romans 8"; })) << Utils::WideToUtf8(Preview());
    if (byEnter) {
      PostKey(tree, VK_RIGHT);
      PostKey(tree, VK_DOWN);
      ASSERT_TRUE(PumpUntil([&] { return Dialog->SelectedVerse() > 0; }));
      PostKey(tree, VK_RETURN);
    } else {
      PostKey(tree, VK_ESCAPE);
    }
    ASSERT_TRUE(PumpUntil([&] { return Dialog->ModalResult() == (byEnter ? mrOk : mrCancel); }));
    Dialog->SetModalResult(mrNone);
    Dialog->Hide();
    PumpMessages();

    Dialog->Reset();
    Dialog->Show();
    ASSERT_EQ("", BringToFront(Dialog->Handle()));
    PumpMessages();
    EXPECT_EQ(nullptr, Dialog->treeOt->Selected());
    EXPECT_EQ(nullptr, Dialog->treeNt->Selected());
    EXPECT_EQ(L"", Preview());
    EXPECT_EQ(-1, Dialog->SelectedVerse());
    EXPECT_FALSE(Dialog->cmdOK->Enabled());
    // On the screen as it stands (nothing painted again for the picture):
    // the preview's ground alone, no letter in it.
    Dialog->Update();
    PumpUntil([] { return false; }, 300);
    const TPoint origin = Dialog->pnlPreview->ClientToScreen(TPoint{0, 0});
    TBitmap shown(Dialog->pnlPreview->Width(), Dialog->pnlPreview->Height(), pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(shown.Canvas()->Handle(), 0, 0, shown.Width(), shown.Height(), screen, origin.X, origin.Y, SRCCOPY);
    ReleaseDC(nullptr, screen);
    SaveTestArtifact(shown, byEnter ? "select-verse-again-after-enter" : "select-verse-again-after-esc");
    EXPECT_EQ(0, testsupport::CountPixels(shown, TRect{4, 4, shown.Width() - 4, shown.Height() - 4}, clBlack, 60))
        << "letters in the preview";
    Dialog->Hide();
  }
}

// With a verse chosen, the arrows to another node choose that node (the
// preview and OK follow the highlight), and Enter then takes it: on a
// chapter the dialog stays, on a verse it closes as OK with that verse.
TEST_F(SelectVerse, TheArrowsChooseWhatTheyHighlightAndEnterTakesIt) {
  ASSERT_EQ(0u, Line(Cor13_4).find(L"Charity suffereth long"));
  ASSERT_EQ(0u, Line(Cor14_4).find(L"He that speaketh in an"));
  Dialog->setSelIndex(Cor14_4);
  Dialog->Show(); // opens the tree at the verse and gives it the focus
  ASSERT_EQ("", BringToFront(Dialog->Handle()));
  TBibleTree* tree = Dialog->treeNt;
  ASSERT_TRUE(PumpUntil([&] { return tree->Focused(); }));
  ASSERT_TRUE(Dialog->cmdOK->Enabled());
  const auto keys = [&](std::initializer_list<WORD> list) {
    for (WORD key : list) PostKey(tree, key);
    PumpMessages();
  };
  keys({VK_UP, VK_UP, VK_UP, VK_UP, VK_UP}); // 14:3, 14:2, 14:1, chapter 14, chapter 13
  ASSERT_NE(tree->Selected(), nullptr);
  ASSERT_EQ(1, tree->Selected()->Level());
  ASSERT_EQ(12, tree->Selected()->Index());
  EXPECT_EQ(L"1 Corinthians 13", Preview());
  EXPECT_FALSE(Dialog->cmdOK->Enabled());
  keys({VK_RETURN});
  EXPECT_EQ(mrNone, Dialog->ModalResult()) << "Enter on a chapter closed the dialog";
  EXPECT_EQ(-1, Dialog->SelectedVerse());
  // Into chapter 13 and down to its fourth verse.
  keys({VK_RIGHT});
  for (int i = 0; i < 6 && tree->Selected()->Level() < 2; ++i) keys({VK_DOWN});
  for (int i = 0; i < 6 && tree->Selected()->Index() < 3; ++i) keys({VK_DOWN});
  ASSERT_EQ(2, tree->Selected()->Level());
  ASSERT_EQ(3, tree->Selected()->Index());
  EXPECT_EQ(Cor13_4, Dialog->SelectedVerse());
  EXPECT_TRUE(Dialog->cmdOK->Enabled());
  EXPECT_NE(Preview().find(L"Charity suffereth long"), std::wstring::npos) << Utils::WideToUtf8(Preview());
  keys({VK_RETURN});
  EXPECT_EQ(mrOk, Dialog->ModalResult());
  EXPECT_EQ(Cor13_4, Dialog->SelectedVerse());
  Dialog->SetModalResult(mrNone);
  Dialog->Hide();
}

// Both trees draw the main window's tree pictures beside the books, and the
// arrow comes down and points right at the Default box, its head ending
// just before it at the height of its middle.
TEST_F(SelectVerse, TheTreesHaveTheMainWindowsPicturesAndTheArrowPointsAtDefault) {
  constexpr TColor Ink = 0x00FF00FF;
  TImageList images(nullptr, 16, 16);
  AddDrawnImages(images, 6, clWhite, [](TBitmap& bitmap, int) {
    bitmap.Canvas()->Brush()->SetColor(Ink);
    bitmap.Canvas()->FillRect(TRect(0, 0, 16, 16));
  });
  Dialog->TreeImages = [&]() -> TCustomImageList* { return &images; };
  Dialog->Reset();
  for (TBibleTree* tree : {Dialog->treeOt, Dialog->treeNt}) {
    EXPECT_EQ(&images, tree->Images()) << tree->Name();
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(tree);
    // The top rows are books; each has its picture left of its name.
    EXPECT_GT(testsupport::CountPixels(*picture, {0, 0, picture->Width(), 40}, Ink), 2 * 12 * 12) << tree->Name();
  }
  TXcArrow* arrow = Dialog->XcArrow5;
  const TControl* box = Dialog->chkDefault;
  EXPECT_EQ(atDownRight, arrow->Shape());
  EXPECT_EQ(clAppWorkSpace, arrow->Pen()->Color());
  EXPECT_EQ(clScrollBar, arrow->Brush()->Color());
  // Margin 7 and a head 5 long, as the arrow's own rule gives them.
  const int nearX = arrow->Left() + 7, nearY = arrow->Top() + 7;
  const int farX = arrow->Left() + arrow->Width() - 7, farY = arrow->Top() + arrow->Height() - 7;
  EXPECT_GT(farX, nearX);
  EXPECT_GT(farY, nearY);
  EXPECT_LE(farX + 5, box->Left());
  EXPECT_GE(farX + 5, box->Left() - 3);
  EXPECT_GE(farY, box->Top() + 4);
  EXPECT_LE(farY, box->Top() + box->Height() - 4);
  // Clear of the New Testament tree's frame.
  EXPECT_GT(nearX, Dialog->Shape2->Left() + Dialog->Shape2->Width());
  std::unique_ptr<TBitmap> shown = PaintControlToBitmap(Dialog);
  SaveTestArtifact(*shown, "select-verse-arrow");
  EXPECT_TRUE(testsupport::PixelIs(*shown, nearX, (nearY + farY) / 2, ColorToRGB(clAppWorkSpace)));
  EXPECT_TRUE(testsupport::PixelIs(*shown, farX, farY, ColorToRGB(clAppWorkSpace)));
  Dialog->TreeImages = nullptr;
}

} // namespace

// A module titled in Hebrew or Greek letters is named whole on its tab.
TEST_F(SelectVerse, TheTabsNameHebrewAndGreekTitlesWhole) {
  const std::string kjv = Kjv->ShortTitle, rv = Rv->ShortTitle;
  const std::wstring hebrew = L"\x05EA\x05BC\x05D5\x05B9\x05E8\x05B8\x05D4", greek = L"\x1F29 \x039A\x03B1\x03B9\x03BD\x1F74";
  Kjv->SetShortTitleW(hebrew);
  Rv->SetShortTitleW(greek);
  Dialog->Reset();
  Dialog->tab->HandleNeeded();
  std::vector<std::wstring> shown;
  for (int i = 0; i < 2; ++i) {
    wchar_t buffer[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageW(Dialog->tab->Handle(), TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    shown.emplace_back(buffer);
  }
  std::unique_ptr<TBitmap> picture = ScreenPictureOf(Dialog);
  SaveTestArtifact(*picture, "select-verse-scripts");
  Kjv->ShortTitle = kjv;
  Rv->ShortTitle = rv;
  EXPECT_EQ(shown, (std::vector<std::wstring>{hebrew, greek}));
}
