// The rows of a verse list: the menu a click on a row's reference opens
// (view in a module, move, passage, delete, change the module of the row or
// of all rows), the keys of the list (Ctrl+W, Ctrl+Up/Down/Home/End, Space)
// and printing the list. Every change is checked against a plain model of
// the rows kept by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Win.h"
#include "tests/ui/PrintTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "themes/CbxItems.h"
#include "themes/CbxPopups.h"
#include "ui/common/BibleMenu.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/VerseList.h"

namespace {

constexpr int FirstNtVerse = 23146;

class VerseListRowsTest : public TReaderWindowTest {
protected:
  void SetUp() override {
    TReaderWindowTest::SetUp();
    Start("");
    // A whole Bible ("gen") and a New Testament ("nt").
    testmodules::TModuleLayout nt;
    nt.Kind = mkNewTestament;
    testmodules::WriteModule(FProgram.File("nt.nt"), nt);
    WithModule();
    for (TVolume* v : VolumeManager->Volumes()) (v->Kind() == mkNewTestament ? Nt : Whole) = v;
    ASSERT_TRUE(Whole && Nt);
    OpenNotes();
    FHost = std::make_unique<TForm>(nullptr);
    FHost->SetBounds(0, 0, 700, 420);
    Frame = new TfmVerseList(FHost.get());
    Frame->SetParent(FHost.get());
    Frame->SetAlign(alClient);
    Frame->SetModules({Whole, Nt});
    Frame->PopupMenu = [this](TPopupMenu* menu, TPoint at) {
      Shown.push_back(menu);
      ShownAt = at;
    };
    Frame->InputQuery = [](const std::string&, const std::string&, std::wstring& value) {
      value = L"Rows";
      return true;
    };
    Frame->OnShowVerse = [this](TObject*, int verse, TVolume* module) { Viewed.emplace_back(verse, module); };
  }
  void TearDown() override {
    FHost.reset();
    TReaderWindowTest::TearDown();
  }
  std::vector<int> Firsts() const {
    std::vector<int> v;
    for (int i = 0; i < Frame->RowCount(); ++i) v.push_back(Frame->RowFirst(i));
    return v;
  }
  // A click on row's reference, as the viewer reports it (no key held).
  TPopupMenu* ClickRow(int row) {
    bool handled = false;
    Shown.clear();
    Frame->htmlHotSpotClick("verselist:popup:" + std::to_string(row), handled);
    EXPECT_TRUE(handled);
    return Shown.empty() ? nullptr : Shown.back();
  }
  // The row's menu is the program's themed pop-up: its items.
  static TCbCustomItem* Root(TPopupMenu* menu) {
    auto* themed = dynamic_cast<TCbxPopupMenu*>(menu);
    EXPECT_NE(themed, nullptr) << "a plain menu";
    return themed ? themed->Items() : nullptr;
  }
  static TCbCustomItem* Item(TCbCustomItem* parent, const std::string& caption) {
    for (int i = 0; i < parent->Count(); ++i)
      if (parent->Items(i)->Caption() == caption) return parent->Items(i);
    return nullptr;
  }
  static std::vector<std::string> Captions(TCbCustomItem* parent) {
    std::vector<std::string> v;
    for (int i = 0; i < parent->Count(); ++i) v.push_back(parent->Items(i)->Caption());
    return v;
  }
  // The list stored (under "Rows" the first time): Save is then off.
  bool Save() { return Frame->cmdVLSaveClick(nullptr) && !Frame->Modified(); }
  void Key(WORD key, TShiftState shift) {
    WORD k = key;
    Frame->htmlKeyDown(k, shift);
  }

  TVolume* Whole = nullptr;
  TVolume* Nt = nullptr;
  std::unique_ptr<TForm> FHost;
  TfmVerseList* Frame = nullptr;
  std::vector<TPopupMenu*> Shown;
  TPoint ShownAt;
  std::vector<std::pair<int, TVolume*>> Viewed;
};

TEST_F(VerseListRowsTest, RowsMovedByTheMenuAndByCtrlKeysEndWhereAPlainListPutsThem) {
  std::vector<int> model = {10, 20, 30, 40, 50};
  Frame->AddVerses(model, Whole);
  ASSERT_TRUE(Save());
  struct TCase {
    int Row;           // clicked first (which makes it the current row)
    const char* Item;  // the Move item, or nullptr: the key instead
    WORD Key;
    int To;            // where the plain list puts it; -1: it stays
  };
  const TCase cases[] = {
      {0, "Up", 0, -1},          {4, "Down", 0, -1},       {1, "Down", 0, 2},         {2, nullptr, VK_UP, 1},
      {3, "To the top", 0, 0},   {0, nullptr, VK_END, 4}, {4, nullptr, VK_DOWN, -1}, {2, nullptr, VK_HOME, 0},
      {1, "To the bottom", 0, 4}, {0, nullptr, VK_UP, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Item ? c.Item : "key") + " row " + std::to_string(c.Row));
    ASSERT_TRUE(Save());
    TPopupMenu* menu = ClickRow(c.Row);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Frame->CurrentRow(), c.Row);
    if (c.Item) Item(Item(Root(menu), "Move"), c.Item)->Click();
    else Key(c.Key, ssCtrl);
    if (c.To >= 0) {
      const int v = model[c.Row];
      model.erase(model.begin() + c.Row);
      model.insert(model.begin() + c.To, v);
      EXPECT_EQ(Frame->CurrentRow(), c.To);
    }
    EXPECT_EQ(Firsts(), model);
    EXPECT_EQ(Frame->Modified(), c.To >= 0);
  }
  // Keys without exactly Ctrl, or with no row clicked, move nothing.
  Key(VK_UP, ssCtrl | ssShift);
  Key(VK_DOWN, 0);
  EXPECT_EQ(Firsts(), model);
  // The page lists the rows in their new order.
  const std::string page = Frame->PageLines().Text();
  size_t at = 0;
  for (int i = 0; i < Frame->RowCount(); ++i) {
    const size_t next = page.find("verselist:popup:" + std::to_string(i), at);
    ASSERT_NE(next, std::string::npos) << i;
    at = next;
  }
}

// The mouse as the system delivers it: a left click on a row's reference
// opens that row's menu below the pointer; a right click on the row opens
// nothing.
TEST_F(VerseListRowsTest, ALeftClickOnARowsReferenceOpensItsMenu) {
  Frame->AddVerses({23235, 1, 31102}, Whole);
  FHost->Show();
  PumpMessages();
  TWinControl* panel = Frame->html->PaintPanel();
  // The reference of row 1, found by the viewer's own link test.
  TPoint at(-1, -1);
  for (int y = 0; y < panel->Height() && at.X < 0; y += 2)
    for (int x = 0; x < panel->Width() / 2 && at.X < 0; x += 2) {
      std::unique_ptr<TUrlTarget> link;
      TFormControlObj* control = nullptr;
      std::string title;
      if ((Frame->html->GetLinkAt(x, y, link, control, title) & lkLink) && link->URL == "verselist:popup:1")
        at = TPoint(x + 2, y + 2);
    }
  ASSERT_GE(at.X, 0) << "no link of row 1 on the page";
  const LPARAM point = MAKELPARAM(at.X, at.Y);
  Shown.clear();
  SendMessageW(panel->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, point);
  SendMessageW(panel->Handle(), WM_RBUTTONUP, 0, point);
  PumpMessages();
  EXPECT_TRUE(Shown.empty());
  SendMessageW(panel->Handle(), WM_MOUSEMOVE, 0, point);
  SendMessageW(panel->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(panel->Handle(), WM_LBUTTONUP, 0, point);
  PumpMessages();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Frame->CurrentRow(), 1);
  TCbCustomItem* root = Root(Shown[0]);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(Item(root, "Delete"), nullptr) << testing::PrintToString(Captions(root));
  FHost->Hide();
}

TEST_F(VerseListRowsTest, TheMenuOffersTheModulesThatHoldTheVerseAndChangesTheRowsModule) {
  Frame->AddVerses({5, FirstNtVerse + 2}, Whole);
  // An Old Testament verse: only the whole Bible holds it.
  TPopupMenu* menu = ClickRow(0);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Captions(Root(menu)), std::vector<std::string>({"View in", "Move", "Set passage until...", "Delete",
                                                               "Change Bible", "Change Bible of all verses"}));
  EXPECT_EQ(Captions(Item(Root(menu), "View in")), std::vector<std::string>({Whole->ShortTitle}));
  EXPECT_FALSE(Item(Root(menu), "Change Bible")->Enabled());
  EXPECT_EQ(Captions(Item(Root(menu), "Change Bible of all verses")),
            std::vector<std::string>({Whole->ShortTitle, Nt->ShortTitle}));
  // A New Testament verse: both may show it, and it may change to the other.
  menu = ClickRow(1);
  EXPECT_EQ(Captions(Item(Root(menu), "View in")), std::vector<std::string>({Whole->ShortTitle, Nt->ShortTitle}));
  EXPECT_EQ(Captions(Item(Root(menu), "Change Bible")), std::vector<std::string>({Nt->ShortTitle}));
  Item(Item(Root(menu), "View in"), Nt->ShortTitle)->Click();
  ASSERT_EQ(Viewed.size(), 1u);
  EXPECT_EQ(Viewed[0], std::make_pair(FirstNtVerse + 2, Nt));
  EXPECT_EQ(Frame->RowModule(1), Whole); // viewing changes no row

  ASSERT_TRUE(Save());
  Item(Item(Root(menu), "Change Bible"), Nt->ShortTitle)->Click();
  EXPECT_EQ(Frame->RowModule(0), Whole);
  EXPECT_EQ(Frame->RowModule(1), Nt);
  EXPECT_TRUE(Frame->Modified());
  EXPECT_NE(Frame->PageLines().Text().find(Nt->ShortTitle), std::string::npos);

  // Every row: asked first, No changes nothing.
  menu = ClickRow(0);
  Answers = {IDNO};
  Item(Item(Root(menu), "Change Bible of all verses"), Nt->ShortTitle)->Click();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find(Nt->ShortTitle), std::string::npos);
  EXPECT_EQ(Boxes[0].Flags & (MB_ICONMASK | MB_DEFMASK), unsigned(MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_EQ(Frame->RowModule(0), Whole);
  menu = ClickRow(1);
  Answers = {IDYES};
  Item(Item(Root(menu), "Change Bible of all verses"), Whole->ShortTitle)->Click();
  EXPECT_EQ(Frame->RowModule(0), Whole);
  EXPECT_EQ(Frame->RowModule(1), Whole);
}

TEST_F(VerseListRowsTest, DeleteAndThePassageMenuChangeOnlyTheirRowAndTheKeysStayInBounds) {
  Frame->AddVerses({100, 200, 31000}, Whole);
  // The passage menu reaches 200 verses, never beyond the last verse.
  TPopupMenu* menu = ClickRow(2);
  Shown.clear();
  Item(Root(menu), "Set passage until...")->Click();
  ASSERT_EQ(Shown.size(), 1u);
  auto* passage = dynamic_cast<TBibleMenu*>(Shown[0]);
  ASSERT_NE(passage, nullptr);
  EXPECT_EQ(passage->RangeFromVerseIndex, 31000);
  EXPECT_EQ(passage->RangeToVerseIndex, 31102);
  menu = ClickRow(0);
  Item(Root(menu), "Set passage until...")->Click();
  EXPECT_EQ(passage->RangeFromVerseIndex, 100);
  EXPECT_EQ(passage->RangeToVerseIndex, 300);
  // Choosing a verse ends the passage there; choosing its first verse makes
  // it a single verse again.
  const auto choose = [passage](int v) {
    passage->OnVerseClick(passage, int16_t(GlobalUtils::VerseToBook(v)),
                          int16_t(GlobalUtils::ChapterNumber(GlobalUtils::VerseToChapter(v))),
                          int16_t(GlobalUtils::VerseNumber(v)));
  };
  choose(150);
  EXPECT_EQ(Frame->RowLast(0), 150);
  EXPECT_EQ(Frame->RowLast(1), 0);
  EXPECT_NE(Frame->PageLines().Text().find(GlobalUtils::FormatVerseRef(100, bnShortest, 150)), std::string::npos);
  choose(100);
  EXPECT_EQ(Frame->RowLast(0), 0);

  // Deleting the current row leaves no current row: Ctrl+Up then moves nothing.
  menu = ClickRow(1);
  Item(Root(menu), "Delete")->Click();
  EXPECT_EQ(Firsts(), std::vector<int>({100, 31000}));
  EXPECT_EQ(Frame->CurrentRow(), -1);
  Key(VK_UP, ssCtrl);
  Key(VK_END, ssCtrl);
  EXPECT_EQ(Firsts(), std::vector<int>({100, 31000}));
  Item(Root(ClickRow(0)), "Delete")->Click();
  EXPECT_EQ(Firsts(), std::vector<int>({31000}));
  // The page was rebuilt without the rows.
  EXPECT_EQ(Frame->PageLines().Text().find("verselist:popup:1"), std::string::npos);
  // A click on a row that is gone opens nothing.
  EXPECT_EQ(ClickRow(1), nullptr);
}

TEST_F(VerseListRowsTest, CtrlWShowsTheContentsSpaceScrollsAndPrintPrintsTheChosenPages) {
  std::vector<int> many;
  for (int v = 1; v <= 120; ++v) many.push_back(v);
  Frame->AddVerses(many, Whole);
  FHost->Show();
  Application->ProcessMessages();
  const int before = Frame->html->VScrollPosition();
  Key(VK_SPACE, 0);
  EXPECT_EQ(Frame->html->VScrollPosition(), before + Frame->html->PaintPanel()->Height());

  TPrintedPages printed(2, 2);
  Frame->cmdPrint->Click();
  ASSERT_GE(printed.Offered, 2);
  EXPECT_EQ(printed.Sink.PageCount(), 1);

  Key('W', ssCtrl);
  EXPECT_EQ(Frame->CurrentListId(), -2);
  EXPECT_NE(Frame->PageLines().Text().find("<"), std::string::npos);
  EXPECT_EQ(Frame->PageLines().Text().find("verselist:popup:"), std::string::npos);
  FHost->Hide();
}

} // namespace
