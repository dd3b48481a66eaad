// A Bible view's commands around the page: Ctrl+wheel zoom, printing a
// chosen range, refreshing in place, the navigation drop-downs, activation,
// and modules leaving the view's list.
#include <windows.h>

#include "core/settings/Versification.h"
#include "platform/gui/Actions.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "platform/gui/Printers.h"
#include "tests/ui/BibleViewTesting.h"

using namespace bibleviewtest;

// Wheel messages go straight to the viewer through Perform, with the Ctrl state in the message
// itself, so no real mouse or key is needed. Each notch with Ctrl is expected to change the font
// size by 1.
TEST_F(TBibleViewTest, CtrlWheelZoomsAndThePlainWheelScrolls) {
  View->ShowModuleVerse(Gen1_1, Alpha);
  const double size = View->FontSize();
  View->html->Perform(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
  EXPECT_EQ(size + 1, View->FontSize());
  View->html->Perform(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -WHEEL_DELTA), 0);
  // Two notches down from size + 1 end at size - 1, so the test also covers going below the
  // starting size, not just undoing the first notch.
  View->html->Perform(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -WHEEL_DELTA), 0);
  EXPECT_EQ(size - 1, View->FontSize());
  // The same notch without MK_CONTROL must leave the size alone and move the page down instead.
  View->html->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(size - 1, View->FontSize());
  EXPECT_GT(View->html->VScrollPosition(), 0);
}

TEST_F(TBibleViewTest, ZoomKeepsThePlaceAndThePage) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  // The page source is compared before and after: zooming has to lay out the same document again,
  // without building a new page or adding a history entry.
  const std::string page = View->html->DocumentSource();
  const int pixels = View->html->VScrollPosition();
  View->actBibleZoomIn->Execute();
  EXPECT_EQ(page, View->html->DocumentSource());
  // Larger text: the same verse lies further down the page.
  EXPECT_GT(View->html->VScrollPosition(), pixels);
  EXPECT_EQ(1, View->HistoryCount());
}

TEST_F(TBibleViewTest, PrintsTheChosenPages) {
  TEmfPageSink sink;
  Printer()->SetPageSink(&sink);
  // Declared after sink and so destroyed before it: if the ASSERT below returns early, the printer
  // lets go of sink while it still exists. ChoosePrintPages is static and its replacement captures
  // locals by reference, so it must not outlast the test.
  struct TRestore {
    ~TRestore() {
      Printer()->SetPageSink(nullptr);
      TfmBibleView::ChoosePrintPages = Saved;
    }
    decltype(TfmBibleView::ChoosePrintPages) Saved = TfmBibleView::ChoosePrintPages;
  } restore;
  View->ShowModuleVerse(Ps1_1, Alpha);
  View->SetChapter(119); // 176 verses: several pages
  int offered = 0, presetFrom = 0, presetTo = 0;
  // Stands in for the page chooser. It notes the page count and the range the view proposes, then
  // answers through the two references; returning true goes ahead with printing, false cancels it.
  TfmBibleView::ChoosePrintPages = [&](int count, int& from, int& to) {
    offered = count;
    presetFrom = from;
    presetTo = to;
    from = 2;
    to = 3;
    return true;
  };
  View->actBiblePrintText->Execute();
  // The chosen range ends at page 3, so the rest makes sense only if the chapter fills at least
  // three pages.
  ASSERT_GE(offered, 3);
  EXPECT_EQ(1, presetFrom);
  EXPECT_EQ(offered, presetTo);
  // Both ends of the range are printed: pages 2 to 3 give 3 - 2 + 1 = 2 pages.
  EXPECT_EQ(2, sink.PageCount());
  // Cancelled: nothing printed.
  TfmBibleView::ChoosePrintPages = [](int, int&, int&) { return false; };
  // A new sink starts its count at zero, so the two pages printed before cannot hide a page from
  // the cancelled run.
  TEmfPageSink second;
  Printer()->SetPageSink(&second);
  View->actBiblePrintText->Execute();
  EXPECT_EQ(0, second.PageCount());
}

TEST_F(TBibleViewTest, RefreshKeepsPlaceAndSelection) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  // Eleven pixels away from where showing the verse put the page: a refresh that merely jumped
  // back to verse 20 would miss this position.
  View->html->SetVScrollPosition(View->html->VScrollPosition() + 11);
  const int pixels = View->html->VScrollPosition();
  View->html->SetSelStart(40);
  View->html->SetSelLength(25);
  const std::wstring selected = View->html->SelText();
  // Two empty selections would compare equal below and prove nothing.
  ASSERT_FALSE(selected.empty());
  View->SetShowHeaderFooter(true);
  View->RefreshPage();
  EXPECT_EQ(pixels, View->html->VScrollPosition());
  EXPECT_EQ(selected, View->html->SelText());
  EXPECT_EQ(1, View->HistoryCount());
}

TEST_F(TBibleViewTest, DropDownsListHistoryAndBooks) {
  InitBookNames();
  // Books is indexed from 1. The short and long names differ on purpose, so the captions show
  // which one is used: the history list takes the long name, the book list the display name.
  for (int b = 1; b <= BibleBooks; ++b) {
    Books[b].DisplayName = "Book" + std::to_string(b);
    Books[b].Names[bnLong].Name = "Long" + std::to_string(b);
  }
  // The names are global, so they are freed on each way out, a failed ASSERT included.
  struct TNames {
    ~TNames() { FreeBookNames(); }
  } names;
  EXPECT_TRUE(View->BookMenu(true).empty()) << "nothing before the first page";
  for (int verse : {Gen1_1, Exod1_1, Matt1_1, Rev22_1}) View->ShowModuleVerse(verse, Alpha);
  // The four pages take history indexes 0 to 3 with the last one current. Ctrl+Left steps back to
  // 2, leaving 0 and 1 behind and 3 ahead.
  WORD key = VK_LEFT;
  View->HandleKey(key, ssCtrl); // at Matthew 1:1, index 2
  const std::vector<TBibleMenuEntry> back = View->HistoryMenu(true);
  ASSERT_EQ(2u, back.size());
  // Entries run from the nearest outwards, and Target is the history index to open.
  EXPECT_EQ(1, back[0].Target);
  EXPECT_EQ(0, back[1].Target);
  EXPECT_EQ(16, back[0].ImageIndex);
  const std::vector<TBibleMenuEntry> forward = View->HistoryMenu(false);
  ASSERT_EQ(1u, forward.size());
  EXPECT_EQ(3, forward[0].Target);
  EXPECT_EQ(17, forward[0].ImageIndex);
  EXPECT_EQ(L"Long66 22:1 (" + Alpha->ShortTitleW() + L")", forward[0].Caption);
  // A click opens that entry.
  View->OpenHistoryAt(back[1].Target);
  EXPECT_EQ(Gen1_1, View->VerseAbsolute());
  EXPECT_EQ(0, View->HistoryIndex());

  View->ShowModuleVerse(Matt1_1, Alpha);
  const std::vector<TBibleMenuEntry> previous = View->BookMenu(true);
  // Matthew is book 40, so 39 books come before it, listed from 39 down to 1, and 66 - 40 = 26
  // come after it, from 41 up to 66. Here Target is a book number, not a history index.
  ASSERT_EQ(39u, previous.size());
  EXPECT_EQ(39, previous.front().Target);
  EXPECT_EQ(L"Book39", previous.front().Caption);
  EXPECT_EQ(16, previous.front().ImageIndex);
  EXPECT_EQ(1, previous.back().Target);
  const std::vector<TBibleMenuEntry> next = View->BookMenu(false);
  ASSERT_EQ(26u, next.size());
  EXPECT_EQ(41, next.front().Target);
  EXPECT_EQ(17, next.front().ImageIndex);
  View->SetBook(next.back().Target);
  EXPECT_EQ(GlobalUtils::BookFirstVerse(66), View->VerseAbsolute());
}

TEST_F(TBibleViewTest, ActivationFiresItsEventsOnce) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  int activated = 0, changed = 0;
  View->OnActivate = [&](TObject*) { ++activated; };
  // These checks run whenever the event fires, so they also cover a report made during the mouse
  // press further down: verse 20 must still be current then.
  View->OnViewChanged = [&](TObject*, const TVsRef& ref, TVolume* module, TViewType type) {
    ++changed;
    EXPECT_EQ(Gen1_20, ref.Verse);
    EXPECT_EQ(Alpha, module);
    EXPECT_EQ(vtSingle, type);
  };
  EXPECT_FALSE(View->Active());
  View->SetActive(true);
  // Activating a view that is already active must fire neither event again; both counters stay at
  // 1.
  View->SetActive(true);
  EXPECT_TRUE(View->Active());
  EXPECT_EQ(1, activated);
  EXPECT_EQ(1, changed);
  View->SetActive(false);
  EXPECT_FALSE(View->Active());
  EXPECT_EQ(1, activated);
  // A press on the text activates the view.
  View->html->PaintPanel()->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  View->html->PaintPanel()->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(2, activated);
  EXPECT_TRUE(View->Active());
}

TEST_F(TBibleViewTest, ModulesLeavingTheListLeaveTheHistory) {
  View->ShowModuleVerse(Gen1_1, Alpha);
  View->ShowModuleVerse(Gen2_1, Beta);
  // A parallel page with Beta in it, although Alpha, which stays, is in it too. It tests that one
  // leaving module is enough to drop the page.
  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Exod1_1)}, {Beta, Alpha}, false);
  View->ShowModuleVerse(Ps1_1, Beta);
  ASSERT_EQ(4, View->HistoryCount());
  // The new list goes in first, then ModulesChanged brings history and page into line with it. Of
  // the four entries only the first, Genesis 1:1 in Alpha, uses no leaving module.
  View->SetModules({Alpha}, Alpha, nullptr);
  View->ModulesChanged();
  // Beta's pages and the parallel page go; the view shows its verse again
  // in the default module, a new page after the kept one.
  ASSERT_EQ(2, View->HistoryCount());
  EXPECT_EQ(Alpha, View->HistoryEntry(0).Module);
  EXPECT_EQ(Gen1_1, View->HistoryEntry(0).Ref.Verse);
  EXPECT_EQ(Alpha, View->HistoryEntry(1).Module);
  EXPECT_EQ(Ps1_1, View->HistoryEntry(1).Ref.Verse);
  EXPECT_EQ(1, View->HistoryIndex());
  // Index 1 of two entries is the last one, so there is a page to go back to and none ahead.
  EXPECT_TRUE(View->actBibleHistoryBack->Enabled());
  EXPECT_FALSE(View->actBibleHistoryNext->Enabled());
  EXPECT_EQ(Alpha, View->ActiveVolume());
  EXPECT_EQ(Ps1_1, View->VerseAbsolute());
  EXPECT_EQ(std::vector<TVolume*>{Alpha}, View->ParallelList());
  WORD key = VK_LEFT;
  View->HandleKey(key, ssCtrl);
  EXPECT_EQ(Gen1_1, View->VerseAbsolute());
}

TEST_F(TBibleViewTest, NavigationBarDropDownsOpenTheirEntries) {
  for (int verse : {Gen1_1, Exod1_1, Matt1_1}) View->ShowModuleVerse(verse, Alpha);
  auto* back = dynamic_cast<TCbCustomItem*>(View->FindComponent("cmdBibleHistoryBack"));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(View->actBibleHistoryBack, back->Action());
  // The popup handler is called directly, which fills the item with its entries without opening a
  // menu on the screen.
  back->OnPopup(back, false);
  ASSERT_EQ(2, back->Count());
  EXPECT_EQ(View->HistoryMenu(true)[1].Caption, back->Items(1)->CaptionW());
  // Themed entries, drawn by the chosen theme as the menus beside them are.
  for (int i = 0; i < back->Count(); ++i) EXPECT_NE(nullptr, dynamic_cast<TCbxCustomItem*>(back->Items(i))) << i;
  // With Matthew current at index 2, item 0 is Exodus and item 1 is Genesis, history index 0.
  back->Items(1)->Click();
  EXPECT_EQ(Gen1_1, View->VerseAbsolute());
  EXPECT_EQ(0, View->HistoryIndex());
  // Built again when it opens: nothing lies behind the first entry now.
  back->OnPopup(back, false);
  EXPECT_EQ(0, back->Count());

  EXPECT_FALSE(back->Enabled()) << "follows its action";
  auto* nextBook = dynamic_cast<TCbCustomItem*>(View->FindComponent("cmdBibleNextBook"));
  ASSERT_NE(nullptr, nextBook);
  nextBook->OnPopup(nextBook, false);
  // Genesis is current, so the other 66 - 1 = 65 books follow. Item 0 is book 2, which makes item
  // 2 book 4.
  ASSERT_EQ(65, nextBook->Count());
  nextBook->Items(2)->Click(); // the third book after Genesis
  EXPECT_EQ(GlobalUtils::BookFirstVerse(4), View->VerseAbsolute());
  // The bar follows the settings' "dbv.tlb".
  EXPECT_TRUE(View->tlbxBible->Visible());
  // The verse buttons' panel stands in the bar once.
  int panels = 0;
  for (int i = 0; i < View->tlbxBible->Items()->Count(); ++i)
    if (auto* item = dynamic_cast<TCbControlItem*>(View->tlbxBible->Items()->Items(i)))
      panels += item->Control() == View->cmdBibleNextVerse->Parent() ? 1 : 0;
  EXPECT_EQ(1, panels);
}

TEST_F(TBibleViewTest, HeldVerseButtonStepsUntilReleased) {
  TInputLock input; // the button takes the mouse capture
  View->ShowModuleVerse(Gen1_1, Alpha);
  TVerseStepButton* next = View->cmdBibleNextVerse;
  ASSERT_NE(nullptr, next);
  next->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(Gen1_1 + 1, View->VerseAbsolute()) << "one step at the press";
  EXPECT_TRUE(next->Down());
  // Held: it goes on, across the chapter's end too.
  EXPECT_TRUE(PumpUntil([&] { return View->VerseAbsolute() >= Gen2_1 + 1; }, 5000));
  next->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(next->Down());
  // The verse is noted at the release and compared after messages have run for a while longer,
  // which would expose a repeat that outlives the button.
  const int released = View->VerseAbsolute();
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(released, View->VerseAbsolute());
  // At the first verse of the Bible the previous-verse button does nothing.
  View->ShowModuleVerse(Gen1_1, Alpha);
  View->cmdBiblePrevVerse->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_FALSE(View->cmdBiblePrevVerse->Down());
  View->cmdBiblePrevVerse->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(Gen1_1, View->VerseAbsolute());
}

// The verse buttons paint their action's state themselves: a step that
// turns a button's action on or off leaves that button to paint again, and
// a step that changes neither leaves both alone (the bar around them may
// still repaint them when it changes itself).
TEST_F(TBibleViewTest, VerseButtonsPaintAgainWhenTheirActionsStateChanges) {
  // A hidden window gathers no area to repaint, so the form has to be visible for the update
  // regions to mean anything.
  Form->Show();
  // Asks whether the button has an area waiting to be painted. GetUpdateRect only looks, so asking
  // does not clear that area.
  const auto pending = [](TWinControl* button) {
    RECT r{};
    return GetUpdateRect(button->Handle(), &r, FALSE) != FALSE;
  };
  struct TCase {
    int From, To;
    bool Changes; // the previous verse becomes possible or impossible
  } cases[] = {
      {Gen1_1, Gen1_1 + 1, true},
      {Gen1_1 + 1, Gen1_1 + 2, false},
      {Gen1_1 + 1, Gen1_1, true},
      {Gen2_1, Gen1_31, false},
      {Gen1_31, Gen2_1, false},
  };
  for (const TCase& c : cases) {
    View->ShowModuleVerse(c.From, Alpha);
    // Paints what is still waiting in the form and its children without marking anything new, so
    // an area found afterwards comes from the step to c.To.
    RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_FALSE(pending(View->cmdBiblePrevVerse));
    View->ShowModuleVerse(c.To, Alpha);
    // A previous verse exists from index 2 on; index 1 is Genesis 1:1.
    EXPECT_EQ(c.To > 1, View->actBiblePrevVerse->Enabled()) << c.From << " -> " << c.To;
    EXPECT_EQ(c.Changes, pending(View->cmdBiblePrevVerse)) << c.From << " -> " << c.To;
    // The next-verse button is checked only where nothing changes, because a change in the bar may
    // repaint its neighbours as well.
    if (!c.Changes) {
      EXPECT_FALSE(pending(View->cmdBibleNextVerse)) << c.From << " -> " << c.To;
    }
  }
  Form->Hide();
}

TEST_F(TBibleViewTest, KeysReachTheViewThroughTheMessagePipeline) {
  TInputLock input;
  Form->Show();
  View->ShowModuleVerse(Gen1_20, Alpha);
  View->html->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return View->Active(); })) << "the focused text activates its view";
  BYTE saved[256], keys[256];
  GetKeyboardState(saved);
  memcpy(keys, saved, sizeof keys);
  // The high bit marks a key as held down. A posted key message does not carry the Ctrl state, so
  // it is set in this thread's key table.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  // Ctrl+Page Down should lead to the next chapter, Genesis 2:1, and Ctrl+Left then back through
  // the history to 1:20. Posted keys are handled only while messages are pumped, hence the waits.
  PostKey(View->html, VK_NEXT);
  const bool stepped = PumpUntil([&] { return View->VerseAbsolute() == Gen2_1; });
  PostKey(View->html, VK_LEFT);
  const bool back = PumpUntil([&] { return View->VerseAbsolute() == Gen1_20; });
  // The results are kept in variables and checked after this, so that Ctrl does not stay down for
  // later tests whatever the outcome.
  SetKeyboardState(saved);
  EXPECT_TRUE(stepped);
  EXPECT_TRUE(back);
  Form->Hide();
}

TEST_F(TBibleViewTest, PressOnAVerseButtonActivatesTheView) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  ASSERT_FALSE(View->Active());
  View->cmdBibleNextVerse->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  // The release ends the stepping that the press began.
  View->cmdBibleNextVerse->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(View->Active());
}

TEST_F(TBibleViewTest, RefreshesOnlyWhatShowsTheChange) {
  int shown = 0;
  View->ShowModuleVerse(Gen1_1, Alpha);
  // Set after the first page is shown, so the counter starts with the refreshes; each one is seen
  // through this event.
  View->OnViewChanged = [&](TObject*, const TVsRef&, TVolume*, TViewType) { ++shown; };
  View->RefreshIfShowsModule(Beta);
  EXPECT_EQ(0, shown);
  View->RefreshIfShowsModule(Alpha);
  EXPECT_EQ(1, shown);

  TfmBibleView* other = NewView();
  other->ShowModuleVerse(Gen1_20, Alpha);
  View->RefreshIfSameChapter(*other);
  EXPECT_EQ(2, shown) << "same chapter of the same module";
  // Another chapter of the same module, then the same chapter of another module: neither matches,
  // so the count stays at 2.
  other->ShowModuleVerse(Gen2_1, Alpha);
  View->RefreshIfSameChapter(*other);
  other->ShowModuleVerse(Gen1_1, Beta);
  View->RefreshIfSameChapter(*other);
  EXPECT_EQ(2, shown);

  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Gen1_1)}, {Beta}, false);
  // Showing the parallel page may report a change itself, so counting starts again. Beta is now
  // shown only as a parallel column, and that must count as showing it.
  shown = 0;
  View->RefreshIfShowsModule(Beta);
  EXPECT_EQ(1, shown);
  EXPECT_EQ(Gen1_1, View->VerseAbsolute());
}
