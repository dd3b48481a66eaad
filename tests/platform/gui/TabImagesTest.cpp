/*
 * Checks which image each tab shows and how tabs relate to the sheets behind them. The fixture
 * makes an image list with a red and a green picture, so an index read from the window can be
 * matched with the colour found in a painted bitmap. Plain tab controls take their images by tab
 * number or from a handler, while page controls take them from their sheets. The last test hides
 * tabs, after which page numbers and tab numbers no longer agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/TabControls.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

namespace {

// The low byte is red and the next one green, so 0x0000FF is pure red.
constexpr TColor TabRed = 0x0000FF, TabGreen = 0x00FF00;

class TabImagesTest : public TGuiTest {
protected:
  // The base SetUp has to run first, since Form is used right after it. The strip is 32 by 16, and
  // the list cuts it into two 16 by 16 pictures: image 0 is red and image 1 green.
  void SetUp() override {
    TGuiTest::SetUp();
    Images = new TImageList(Form);
    TBitmap strip(32, 16);
    strip.Canvas()->Brush()->SetColor(TabRed);
    strip.Canvas()->FillRect(TRect(0, 0, 16, 16));
    strip.Canvas()->Brush()->SetColor(TabGreen);
    strip.Canvas()->FillRect(TRect(16, 0, 32, 16));
    Images->Add(strip);
  }
  // Reads the index the window holds, where -1 means no image. The item starts zeroed, so a query
  // for a tab that does not exist could read as image 0; ask only for existing tabs.
  static int WindowImage(TCustomTabControl* tabs, int index) {
    TCITEMW item{};
    item.mask = TCIF_IMAGE;
    SendMessageW(tabs->Handle(), TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return item.iImage;
  }
  static TRect TabRect(TCustomTabControl* tabs, int index) {
    RECT r{};
    SendMessageW(tabs->Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return TRect(r.left, r.top, r.right, r.bottom);
  }
  static int Count(TBitmap& image, const TRect& r, TColor c) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += BitmapPixel(image, x, y) == c;
    return n;
  }
  TImageList* Images = nullptr;
};

} // namespace

TEST_F(TabImagesTest, TabsShowTheirImagesOnTheSideAsked) {
  auto* tabs = new TTabControl(Form);
  for (const char* s : {"Law", "Prophets", "Writings"}) tabs->Tabs()->Add(s);
  tabs->SetParent(Form);
  tabs->SetBounds(8, 8, 320, 160);
  // The image arrives preset to the tab's own number, so tabs 0 and 1 keep 0 and 1. Tab 2 would
  // ask for an image beyond the two in the list and is given 0.
  tabs->OnGetImageIndex = [](TObject*, int tab, int& image) { image = tab == 2 ? 0 : image; };
  tabs->SetImages(Images);
  EXPECT_EQ(WindowImage(tabs, 0), 0);
  EXPECT_EQ(WindowImage(tabs, 1), 1);
  EXPECT_EQ(WindowImage(tabs, 2), 0) << "the handler's choice";
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(tabs);
  SaveTestArtifact(*image, "TabControlImages");
  // One picture has 16 * 16 = 256 pixels, so more than 100 of its colour shows that it was drawn,
  // even if part of it is covered.
  EXPECT_GT(Count(*image, TabRect(tabs, 0), TabRed), 100);
  EXPECT_GT(Count(*image, TabRect(tabs, 1), TabGreen), 100);

  // Tabs at the bottom: below the display area, and still with their images.
  tabs->SetTabPosition(tpBottom);
  EXPECT_TRUE(GetWindowLongPtrW(tabs->Handle(), GWL_STYLE) & TCS_BOTTOM);
  // The 2 pixels of slack, here and for the left side below, allow for tabs that slightly overlap
  // the edge of the display area.
  EXPECT_GE(TabRect(tabs, 0).Top, tabs->DisplayRect().Bottom - 2);
  EXPECT_EQ(WindowImage(tabs, 1), 1);
  tabs->SetTabPosition(tpLeft);
  EXPECT_LE(TabRect(tabs, 0).Right, tabs->DisplayRect().Left + 2);

  // A freed image list leaves the tabs without images.
  delete Images;
  // Cleared at once, so that the fixture keeps no pointer to the freed list; the control has to
  // drop its own pointer by itself.
  Images = nullptr;
  EXPECT_EQ(tabs->Images(), nullptr);
  EXPECT_EQ(WindowImage(tabs, 0), -1);
}

TEST_F(TabImagesTest, SheetsGiveTheirTabsTheirImages) {
  auto* pages = new TPageControl(Form);
  pages->SetParent(Form);
  pages->SetBounds(8, 8, 320, 160);
  pages->SetImages(Images);
  std::vector<TTabSheet*> sheets;
  for (const char* caption : {"Search", "Notes"}) {
    auto* sheet = new TTabSheet(Form);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
    sheets.push_back(sheet);
  }
  EXPECT_EQ(WindowImage(pages, 0), -1) << "no image unless the sheet names one";
  sheets[0]->SetImageIndex(1);
  sheets[1]->SetImageIndex(0);
  EXPECT_EQ(WindowImage(pages, 0), 1);
  EXPECT_EQ(WindowImage(pages, 1), 0);
  // Notes moves to the front, so the images read 0, 1 where they read 1, 0 before.
  sheets[1]->SetPageIndex(0); // the image moves with its sheet
  EXPECT_EQ(WindowImage(pages, 0), 0);
  EXPECT_EQ(WindowImage(pages, 1), 1);
  pages->SetStyle(tsButtons); // a new window
  EXPECT_EQ(WindowImage(pages, 0), 0);
  EXPECT_EQ(WindowImage(pages, 1), 1);
}

TEST_F(TabImagesTest, OwnerDrawnTabsArePaintedByOnDrawTab) {
  auto* tabs = new TTabControl(Form);
  for (const char* s : {"Law", "Prophets", "Writings"}) tabs->Tabs()->Add(s);
  tabs->SetParent(Form);
  tabs->SetBounds(8, 8, 320, 160);
  tabs->SetTabIndex(1);
  std::vector<std::pair<int, bool>> drawn;
  // Filling the whole rectangle with a colour chosen by the active flag lets the pixel counts
  // below show both that the handler painted and which state it was given.
  tabs->OnDrawTab = [&](TCustomTabControl* control, int index, const TRect& rect, bool active) {
    drawn.emplace_back(index, active);
    control->Canvas()->Brush()->SetColor(active ? TabRed : TabGreen);
    control->Canvas()->FillRect(rect);
  };
  tabs->SetOwnerDraw(true);
  EXPECT_TRUE(GetWindowLongPtrW(tabs->Handle(), GWL_STYLE) & TCS_OWNERDRAWFIXED);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(tabs);
  SaveTestArtifact(*image, "TabControlOwnerDraw");
  ASSERT_FALSE(drawn.empty());
  // The number of calls is left open, as a tab may be drawn more than once; but each call has to
  // report tab 1, and no other, as active.
  for (auto [index, active] : drawn) EXPECT_EQ(active, index == 1) << index;
  TRect law = TabRect(tabs, 0), prophets = TabRect(tabs, 1);
  // Half the area is enough, which leaves room for borders: a tab of 60 by 20 has 1200 pixels and
  // needs more than 600 in its colour.
  EXPECT_GT(Count(*image, law, TabGreen), law.Width() * law.Height() / 2);
  EXPECT_GT(Count(*image, prophets, TabRed), prophets.Width() * prophets.Height() / 2);
  EXPECT_EQ(tabs->TabIndex(), 1);
}

TEST_F(TabImagesTest, ASheetWithoutItsTabIsStillAPage) {
  auto* pages = new TPageControl(Form);
  pages->SetParent(Form);
  pages->SetBounds(8, 8, 320, 160);
  pages->SetImages(Images);
  std::vector<TTabSheet*> sheets;
  for (const char* caption : {"Search", "Notes", "Maps"}) {
    auto* sheet = new TTabSheet(Form);
    sheet->SetCaption(caption);
    // The size is the number of sheets already added, so Search and Notes get image 0 and Maps
    // gets image 1. That difference later tells Maps from Notes at tab 1.
    sheet->SetImageIndex(sheets.size() == 2 ? 1 : 0);
    sheet->SetPageControl(pages);
    sheets.push_back(sheet);
  }
  auto tabTexts = [&] {
    std::vector<std::wstring> texts;
    int n = static_cast<int>(SendMessageW(pages->Handle(), TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t buffer[32] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = buffer;
      item.cchTextMax = 32;
      SendMessageW(pages->Handle(), TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      texts.emplace_back(buffer);
    }
    return texts;
  };
  // From here the two numberings part: Maps is still page 2 but has tab 1, and Notes is still page
  // 1 but has no tab, which reads as -1.
  sheets[1]->SetTabVisible(false);
  EXPECT_EQ(tabTexts(), (std::vector<std::wstring>{L"Search", L"Maps"}));
  EXPECT_EQ(sheets[2]->TabIndex(), 1);
  EXPECT_EQ(sheets[1]->TabIndex(), -1);
  EXPECT_EQ(WindowImage(pages, 1), 1) << "the image of the sheet behind the tab";
  // The user's tab 1 is the third sheet; keys go round the shown tabs.
  pages->SelectNextPage(true);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_EQ(pages->TabIndex(), 1);
  // Maps has the last shown tab, so the next step wraps round to Search, and Notes is passed over
  // again.
  pages->SelectNextPage(true);
  EXPECT_EQ(pages->ActivePage(), sheets[0]);
  // Code may still show the sheet without a tab.
  pages->SetActivePage(sheets[1]);
  EXPECT_TRUE(sheets[1]->Visible());
  EXPECT_EQ(pages->TabIndex(), -1);
  sheets[1]->SetCaption("Notes and more"); // no tab to rename
  EXPECT_EQ(tabTexts(), (std::vector<std::wstring>{L"Search", L"Maps"}));
  // The caption set while the tab was hidden has to appear now, and at the sheet's old place
  // between the other two.
  sheets[1]->SetTabVisible(true);
  EXPECT_EQ(tabTexts(), (std::vector<std::wstring>{L"Search", L"Notes and more", L"Maps"}));
  EXPECT_EQ(pages->TabIndex(), 1);
  // With Search hidden, the active Notes sheet has tab 0 and Maps has tab 1.
  sheets[0]->SetTabVisible(false);
  delete sheets[1]; // the active sheet with a tab goes: the next one takes over
  EXPECT_EQ(tabTexts(), (std::vector<std::wstring>{L"Maps"}));
  // Search is still a page but has no tab, so the choice falls on Maps, whose tab moves up to 0.
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_EQ(pages->TabIndex(), 0);
}
