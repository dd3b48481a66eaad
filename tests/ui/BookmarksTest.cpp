// The numbered bookmarks: slots read from the settings, the order a new
// bookmark takes, the questions before a second bookmark on a verse or an
// overwrite, Ctrl+Shift+digit and Ctrl+digit through the window's key
// handler, and bookmarks kept over a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "themes/CbxBars.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Actions.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "themes/CbxItems.h"
#include "themes/CbxPopups.h"
#include "ui/navigation/Bookmarks.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/ToolbarsMenu.h"

namespace {

class BookmarksTest : public TReaderWindowTest {
protected:
  int Stored(int slot) { return ConfigIni()->ReadInteger("bookmarks", "Bookmark" + std::to_string(slot), 0); }
  void ShowVerse(int verse) { FForm->MainView->ShowVerseIndex(verse); }
  TBookmarks& Bkm() { return *FForm->Bookmarks; }
};

TEST_F(BookmarksTest, SlotsComeFromTheSettingsWithEmptyOnesDisabledAndExplained) {
  Start("[bookmarks]\r\nBOOKMARK1=100\r\nbookmark2=-5\r\nBookmark3=0\r\nBookmark4=99999\r\nBookmark5=abc\r\n"
        "Bookmark0=31102\r\n");
  WithModule();
  NewForm();
  struct Case {
    int slot, verse;
  } cases[] = {{1, 100}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {0, 31102}};
  for (const Case& c : cases) {
    TAction* action = Bkm().BookmarkAction(c.slot);
    EXPECT_EQ(action->Tag(), c.verse) << c.slot;
    EXPECT_EQ(action->Enabled(), c.verse > 0) << c.slot;
    if (c.verse > 0)
      EXPECT_EQ(action->Hint(), GlobalUtils::FormatVerseRef(c.verse, 1, 0) + " (Ctrl+" + std::to_string(c.slot) + ")");
    else
      EXPECT_EQ(action->Hint(), "[no bookmark defined - press Ctrl+Shift+" + std::to_string(c.slot) +
                                    " to set this bookmark]");
  }
  EXPECT_THROW(Bkm().BookmarkAction(10), Exception);
  EXPECT_THROW(Bkm().BookmarkAction(-1), Exception);
  // The go-to menu lists the used slots from 0 up.
  ASSERT_TRUE(Bkm().BuildGotoMenu());
  TCbRootItem* items = Bkm().Popup()->Items();
  ASSERT_EQ(items->Count(), 2);
  EXPECT_EQ(items->Items(0)->Caption(), "[0]: " + GlobalUtils::FormatVerseRef(31102, 1, 0));
  EXPECT_EQ(items->Items(1)->Caption(), "[1]: " + GlobalUtils::FormatVerseRef(100, 1, 0));
  items->Items(1)->Click();
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, 100);
}

TEST_F(BookmarksTest, NewBookmarksFillOneToNineThenZeroAndAFullSetSavesNothing) {
  Start("");
  WithModule();
  NewForm();
  const int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  for (int n = 0; n < 10; ++n) {
    ShowVerse(1000 + n);
    Bkm().actAddBkm->Execute();
    EXPECT_EQ(Stored(order[n]), 1000 + n) << n;
    EXPECT_TRUE(Bkm().BookmarkAction(order[n])->Enabled());
  }
  EXPECT_TRUE(Boxes.empty());
  ShowVerse(2000);
  Bkm().actAddBkm->Execute();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "All ten bookmarks are in use. Delete one before you add another.");
  for (int n = 0; n < 10; ++n) EXPECT_EQ(Stored(order[n]), 1000 + n);

  // Deleting all asks first; No keeps them.
  Answers = {IDNO};
  Bkm().actDelAllBkm->Execute();
  EXPECT_EQ(Stored(1), 1000);
  Answers = {IDYES};
  Bkm().actDelAllBkm->Execute();
  for (int n = 0; n < 10; ++n) EXPECT_FALSE(Bkm().BookmarkAction(n)->Enabled());
  EXPECT_EQ(Stored(1), 0);
  EXPECT_FALSE(Bkm().BuildGotoMenu());
}

TEST_F(BookmarksTest, ASecondBookmarkOnAVerseAndAnOverwriteAreAskedFirst) {
  Start("");
  WithModule();
  NewForm();
  ShowVerse(500);
  Bkm().actAddBkm->Execute();
  ASSERT_EQ(Stored(1), 500);
  Answers = {IDNO};
  Bkm().actAddBkm->Execute();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find(GlobalUtils::FormatVerseRef(500, 1, 0)), std::string::npos);
  EXPECT_EQ(Boxes[0].Flags & MB_DEFBUTTON2, unsigned(MB_DEFBUTTON2));
  EXPECT_EQ(Stored(2), 0);
  Answers = {IDYES};
  Bkm().actAddBkm->Execute();
  EXPECT_EQ(Stored(2), 500);

  // Ctrl+Shift+1 on the used slot 1 asks before overwriting it.
  ShowVerse(700);
  Boxes.clear();
  Answers = {IDNO};
  WORD key = '1';
  FForm->FormKeyDown(FForm, key, ssCtrl | ssShift);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Stored(1), 500);
  Answers = {IDYES};
  key = '1';
  FForm->FormKeyDown(FForm, key, ssCtrl | ssShift);
  EXPECT_EQ(Stored(1), 700);

  // The right button's menu on a slot deletes that slot alone.
  EXPECT_FALSE(Bkm().BuildDeleteMenu(4));
  ASSERT_TRUE(Bkm().BuildDeleteMenu(2));
  ASSERT_EQ(Bkm().Popup()->Items()->Count(), 1);
  EXPECT_EQ(Bkm().Popup()->Items()->Items(0)->Caption(),
            "Delete bookmark \"" + GlobalUtils::FormatVerseRef(500, 1, 0) + "\"");
  Bkm().Popup()->Items()->Items(0)->Click();
  EXPECT_EQ(Stored(2), 0);
  EXPECT_EQ(Stored(1), 700);
}

// A right click on a set bookmark's button offers to delete that bookmark,
// below the pointer; on an empty slot's button the bar's own menu of
// toolbars comes as on the rest of the bar.
TEST_F(BookmarksTest, ARightClickOnASetBookmarkOffersToDeleteIt) {
  Start("[bookmarks]\r\nBookmark1=14237\r\n");
  WithModule();
  NewForm();
  FForm->SetBounds(0, 0, 900, 700);
  FForm->Show();
  PumpMessages();
  auto* toolbars = dynamic_cast<TToolbarsMenu*>(FForm->FindComponent("ToolbarsMenu"));
  ASSERT_NE(toolbars, nullptr);
  std::vector<std::pair<TPopupMenu*, TPoint>> shown;
  toolbars->PopupMenu = [&](TPopupMenu* menu, TPoint at) { shown.emplace_back(menu, at); };
  Bkm().PopupMenu = [&](TPopupMenu* menu, TPoint at) { shown.emplace_back(menu, at); };
  TCbCustomToolbar* bar = Bkm().tlbxBkm;
  const auto rightClick = [&](const char* button) {
    auto* item = dynamic_cast<TCbCustomItem*>(FForm->FindComponent(button));
    EXPECT_NE(item, nullptr) << button;
    TCbItemViewer* viewer = item ? bar->View()->Find(item) : nullptr;
    EXPECT_NE(viewer, nullptr) << button;
    if (!viewer) return;
    const TRect r = viewer->BoundsRect;
    const LPARAM at = MAKELPARAM((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    shown.clear();
    SendMessageW(bar->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessageW(bar->Handle(), WM_RBUTTONUP, 0, at);
    PumpMessages();
  };
  const TPoint pointer = Mouse->CursorPos();
  rightClick("cmdBkm1");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, Bkm().Popup());
  EXPECT_EQ(shown[0].second.X, pointer.X);
  EXPECT_EQ(shown[0].second.Y, pointer.Y + 5);
  ASSERT_EQ(Bkm().Popup()->Items()->Count(), 1);
  EXPECT_EQ(Bkm().Popup()->Items()->Items(0)->Caption(), "Delete bookmark \"Psalms 23:1\"");
  Bkm().Popup()->Items()->Items(0)->Click();
  EXPECT_EQ(Stored(1), 0);
  // The slot is empty now: the bar's menu of toolbars.
  rightClick("cmdBkm1");
  ASSERT_EQ(shown.size(), 1u);
  auto* popup = dynamic_cast<TCbPopupMenu*>(shown[0].first);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->LinkSubitems(), toolbars->cmdViewToolbars);
  FForm->Hide();
}

TEST_F(BookmarksTest, CtrlShiftDigitSetsCtrlDigitFollowsAndBothSurviveARestart) {
  Start("");
  WithModule();
  OpenNotes();
  NewForm();
  // Ctrl+3 on an empty slot does nothing and leaves the key.
  WORD key = '3';
  FForm->FormKeyDown(FForm, key, ssCtrl);
  EXPECT_EQ(key, '3');
  ShowVerse(23146); // Matthew 1:1
  key = '3';
  FForm->FormKeyDown(FForm, key, ssCtrl | ssShift);
  EXPECT_EQ(Stored(3), 23146);
  ShowVerse(1);
  Restart();
  ASSERT_EQ(FForm->Bookmarks->BookmarkAction(3)->Tag(), 23146);
  ASSERT_NE(FForm->MainView->CurrentRef().Verse, 23146);
  key = '3';
  FForm->FormKeyDown(FForm, key, ssCtrl);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, 23146);
}

// Every button carries a picture of its own, also after the slots' actions
// changed with the bookmarks read; a slot shows its number in bold beside
// its mark. A picture of the bar with two bookmarks set is written for a
// person to look at.
TEST_F(BookmarksTest, EveryButtonShowsItsOwnPictureAndTheSlotsABoldNumber) {
  Start("[bookmarks]\r\nBookmark1=100\r\nBookmark0=31102\r\n");
  WithModule();
  NewForm();
  TCbCustomToolbar* bar = Bkm().tlbxBkm;
  TCustomImageList* images = bar->Images();
  ASSERT_NE(images, nullptr);
  std::set<TBasicAction*> slots;
  for (int n = 0; n < TBookmarks::SlotCount; ++n) slots.insert(Bkm().BookmarkAction(n));
  std::set<int> commandImages;
  int buttons = 0, slotImage = -1;
  for (int i = 0; i < bar->Items()->Count(); ++i) {
    auto* item = dynamic_cast<TCbxItem*>(bar->Items()->Items(i));
    if (!item) continue; // the separator
    ++buttons;
    SCOPED_TRACE(item->Caption());
    ASSERT_GE(item->ImageIndex(), 0);
    ASSERT_LT(item->ImageIndex(), images->Count());
    const bool slot = slots.count(item->Action()) > 0;
    EXPECT_EQ(item->FontSettings()->Bold() == tsTrue, slot);
    if (slot) {
      if (slotImage < 0) slotImage = item->ImageIndex();
      EXPECT_EQ(item->ImageIndex(), slotImage);
    } else {
      EXPECT_TRUE(commandImages.insert(item->ImageIndex()).second);
    }
  }
  EXPECT_EQ(buttons, 4 + TBookmarks::SlotCount);
  EXPECT_EQ(commandImages.count(slotImage), 0u);
  // The pictures differ from each other and from an empty one.
  std::set<std::vector<TColor>> drawn{std::vector<TColor>(images->Width() * images->Height(), clWhite)};
  for (int i = 0; i < images->Count(); ++i)
    EXPECT_TRUE(drawn.insert(testsupport::ImageListPixels(*images, i)).second) << "image " << i;
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(bar);
  SaveTestArtifact(*picture, "bookmarks-toolbar");
}

// A window too low for the whole bar: the buttons past the chevron are the
// last ones (bookmark 0, 9, 8, ...), never "Add bookmark" and the other
// commands at the top.
TEST_F(BookmarksTest, ALowWindowHidesTheLastSlotsAndKeepsTheCommands) {
  Start("");
  WithModule();
  NewForm();
  TCbCustomToolbar* bar = Bkm().tlbxBkm;
  FForm->SetBounds(0, 0, 900, 420);
  FForm->Show();
  ExpectTheLastButtonsGoBehindTheChevron(*bar, 5);
  SaveTestArtifact(*PaintControlToBitmap(bar), "bookmarks-toolbar-low");
  FForm->Hide();
}

} // namespace
