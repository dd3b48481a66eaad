/*
 * Checks the tab control against the native window behind it: the tests change it through its own
 * methods, then read captions and tab rectangles back with TCM_ messages, so a change that stayed
 * in the string list would show. The fixture supplies these readers and a ready control with four
 * tabs. Clicks and keys are posted, so the queue has to be pumped before their effect can be read.
 * Painting is judged by counting dark pixels, and captions outside the code page by the text the
 * window returns and the glyphs its font holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/TabControls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

namespace {

class TabControlTest : public TGuiTest {
protected:
  TTabControl* AddTabs() {
    auto* tabs = new TTabControl(Form);
    for (const char* s : {"Law", "Prophets", "Writings", "Gospels"}) tabs->Tabs()->Add(s);
    tabs->SetParent(Form);
    tabs->SetBounds(8, 8, 320, 160);
    return tabs;
  }

  // Asks the window and not the string list, so a caption counts only once it has reached the
  // native control. The buffer holds 63 characters and the terminator, so test captions have to
  // stay within that.
  static std::vector<std::wstring> WindowTabs(TTabControl* tabs) {
    std::vector<std::wstring> texts;
    int n = static_cast<int>(SendMessageW(tabs->Handle(), TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t buffer[64] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = buffer;
      item.cchTextMax = 64;
      SendMessageW(tabs->Handle(), TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
      texts.emplace_back(buffer);
    }
    return texts;
  }

  // The rectangle is in the control's client coordinates, as are the points handed to PostClick
  // and IndexOfTabAt below. A tab from 2 to 60 across gives 31.
  static TPoint TabCentre(TTabControl* tabs, int index) {
    RECT r{};
    SendMessageW(tabs->Handle(), TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

} // namespace

TEST_F(TabControlTest, TabsAndIndexSetBeforeTheWindowReachItAndSurviveANewOne) {
  auto* tabs = new TTabControl(Form);
  tabs->Tabs()->Add("Law");
  tabs->Tabs()->Add("Writings");
  // Inserting at 1 pushes Writings to 2, so the index set next selects Writings.
  tabs->Tabs()->Insert(1, "Prophets");
  tabs->SetTabIndex(2);
  EXPECT_EQ(tabs->TabIndex(), 2);
  // Up to here the control has no parent, so it has to keep captions and index itself and pass
  // both on when the window is made.
  tabs->SetParent(Form);
  EXPECT_EQ(WindowTabs(tabs), (std::vector<std::wstring>{L"Law", L"Prophets", L"Writings"}));
  EXPECT_EQ(tabs->TabIndex(), 2);
  tabs->Tabs()->Put(0, "Torah");
  // The deleted tab lies before the selected one, so Writings stays selected and its index falls
  // from 2 to 1.
  tabs->Tabs()->Delete(1);
  EXPECT_EQ(WindowTabs(tabs), (std::vector<std::wstring>{L"Torah", L"Writings"}));
  EXPECT_EQ(tabs->TabIndex(), 1);
  tabs->SetStyle(tsButtons);
  EXPECT_TRUE(GetWindowLongPtrW(tabs->Handle(), GWL_STYLE) & TCS_BUTTONS);
  EXPECT_EQ(WindowTabs(tabs), (std::vector<std::wstring>{L"Torah", L"Writings"}));
  EXPECT_EQ(tabs->TabIndex(), 1);
  // Only tabs 0 and 1 are left, so 7 is out of range; it ends as no selection and not as the last
  // tab.
  tabs->SetTabIndex(7);
  EXPECT_EQ(tabs->TabIndex(), -1);
  TRect display = tabs->DisplayRect();
  EXPECT_GT(display.Top, 10) << "below the tabs";
  EXPECT_LT(display.Bottom, tabs->ClientHeight() + 1);
}

TEST_F(TabControlTest, MouseAndKeysChangeTheTabUnlessOnChangingRefuses) {
  auto* tabs = AddTabs();
  tabs->SetTabIndex(0);
  std::vector<std::string> events;
  // Captured by reference, so changing it later changes the handler's answer without assigning a
  // new handler.
  bool allow = true;
  tabs->OnChanging = [&](TObject* sender, bool& allowChange) {
    EXPECT_EQ(sender, tabs);
    EXPECT_TRUE(allowChange);
    // The old tab is still current while the question is asked, so TabIndex() gives the tab being
    // left; in OnChange it gives the new one.
    events.push_back("changing from " + std::to_string(tabs->TabIndex()));
    allowChange = allow;
  };
  tabs->OnChange = [&](TObject*) { events.push_back("change to " + std::to_string(tabs->TabIndex())); };

  PostClick(tabs, TabCentre(tabs, 2));
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"changing from 0", "change to 2"}));
  EXPECT_EQ(tabs->IndexOfTabAt(TabCentre(tabs, 1).X, TabCentre(tabs, 1).Y), 1);

  events.clear();
  PostKey(tabs, VK_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"changing from 2", "change to 3"}));

  events.clear();
  allow = false;
  PostClick(tabs, TabCentre(tabs, 0));
  ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
  PostKey(tabs, VK_LEFT);
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  // A refused attempt logs one event and no change. This last pump gives a stray change event the
  // chance to arrive before the list is compared.
  PumpMessages();
  EXPECT_EQ(events, (std::vector<std::string>{"changing from 3", "changing from 3"}));
  EXPECT_EQ(tabs->TabIndex(), 3);

  // Setting the index from code asks nobody.
  events.clear();
  tabs->SetTabIndex(1);
  PumpMessages();
  EXPECT_TRUE(events.empty());
}

TEST_F(TabControlTest, PaintsItsTabsAboveTheDisplayArea) {
  auto* tabs = AddTabs();
  tabs->SetTabIndex(1);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(tabs);
  SaveTestArtifact(*image, "TabControl");
  TRect display = tabs->DisplayRect();
  auto dark = [&](int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        uint32_t c = static_cast<uint32_t>(BitmapPixel(*image, x, y));
        // A pixel is dark when its three channels add up to less than 288, an average below 96:
        // black gives 0 and counts, a grey of 128 gives 384 and does not.
        n += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96;
      }
    return n;
  };
  for (int i = 0; i < 4; ++i) {
    RECT r{};
    SendMessageW(tabs->Handle(), TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    // The inset of 3 and 2 pixels keeps the tab's border lines out of the count, so the dark
    // pixels are the caption's.
    EXPECT_GT(dark(r.left + 3, r.top + 2, r.right - 3, r.bottom - 2), 10) << "caption of tab " << i;
  }
  EXPECT_EQ(dark(display.Left + 2, display.Top + 2, display.Right - 2, display.Bottom - 2), 0) << "an empty page";
}

// Captions in scripts the code page lacks (a Greek or Hebrew module title)
// reach the window whole, whether given before the window, set on a tab or
// carried into a new window; the 8-bit calls read them in the code page.
TEST_F(TabControlTest, GreekAndHebrewCaptionsReachTheWindowWhole) {
  const std::wstring greek = L"\x1F29 \x039A\x03B1\x03B9\x03BD\x1F74", hebrew = L"\x05EA\x05BC\x05D5\x05B9\x05E8\x05B8\x05D4";
  auto* tabs = new TTabControl(Form);
  tabs->Tabs()->AddW(greek);
  tabs->Tabs()->Add("Law");
  tabs->SetParent(Form);
  tabs->SetBounds(8, 8, 320, 160);
  EXPECT_EQ(WindowTabs(tabs), (std::vector<std::wstring>{greek, L"Law"}));
  tabs->Tabs()->PutW(1, hebrew);
  // Inserting at 1 moves the Hebrew caption just put there to 2.
  tabs->Tabs()->InsertW(1, L"caf\x00E9");
  EXPECT_EQ(WindowTabs(tabs), (std::vector<std::wstring>{greek, L"caf\x00E9", hebrew}));
  tabs->SetMultiLine(true); // a new window
  EXPECT_EQ(WindowTabs(tabs), (std::vector<std::wstring>{greek, L"caf\x00E9", hebrew}));
  for (int i = 0; i < tabs->Tabs()->Count(); ++i)
    EXPECT_EQ(tabs->Tabs()->Strings(i), WideToAnsi(tabs->Tabs()->GetW(i))) << i;
  // The window draws them in a face that has every letter.
  HDC dc = GetDC(nullptr);
  // The font is the control's own, so it is only borrowed for the query and deselected before the
  // DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(tabs->Handle(), WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  for (const std::wstring& caption : {greek, hebrew}) {
    std::vector<WORD> glyphs(caption.size());
    GetGlyphIndicesW(dc, caption.c_str(), static_cast<int>(caption.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    // GGI_MARK_NONEXISTING_GLYPHS writes 0xFFFF for each character the face lacks, so a count of 0
    // means that all are present.
    EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), WORD{0xFFFF}), 0) << "the face " << WideToUtf8(face) << " lacks letters";
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // An 8-bit caption put over a whole one replaces it.
  tabs->Tabs()->Put(0, "Prophets");
  EXPECT_EQ(WindowTabs(tabs)[0], L"Prophets");
  EXPECT_EQ(tabs->Tabs()->GetW(0), L"Prophets");
}
