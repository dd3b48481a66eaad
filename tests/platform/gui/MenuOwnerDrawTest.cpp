// Owner-drawn pop-up menus with column breaks, shown by the system: the
// items' own measures and paintings are read back from the menu window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

namespace {

// Answers the next menu the thread shows: selects its first entry, lets it
// paint, copies the menu window's client area into Picture, then closes it.
struct TMenuCapture {
  static inline int Ticks = 0;
  static inline std::unique_ptr<TBitmap> Picture;
  static inline std::vector<std::string> Texts;
  static inline std::vector<UINT> States;

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu)) return;
    ++Ticks;
    if (Ticks == 1) {
      auto hmenu = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
      Texts.clear();
      States.clear();
      for (int i = 0; hmenu && i < GetMenuItemCount(hmenu); ++i) {
        States.push_back(GetMenuState(hmenu, static_cast<UINT>(i), MF_BYPOSITION));
        wchar_t text[100] = {};
        GetMenuStringW(hmenu, static_cast<UINT>(i), text, 100, MF_BYPOSITION);
        Texts.push_back(WideToAnsi(text));
      }
      PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    } else if (Ticks == 4) {
      RECT r;
      GetClientRect(menu, &r);
      Picture = std::make_unique<TBitmap>(r.right, r.bottom, pf32bit);
      HDC dc = GetDC(menu);
      BitBlt(Picture->Canvas()->Handle(), 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
      ReleaseDC(menu, dc);
      PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    }
  }
};

void ShowAndCapture(TPopupMenu& menu) {
  TInputLock lock; // the menu loop captures the mouse
  TMenuCapture::Ticks = 0;
  TMenuCapture::Picture.reset();
  UINT_PTR timer = SetTimer(nullptr, 0, 20, TMenuCapture::Tick);
  menu.Popup(20, 20);
  KillTimer(nullptr, timer);
}

TMenuItem* AddItem(TPopupMenu& menu, const std::string& caption) {
  auto* item = new TMenuItem(&menu);
  item->SetCaption(caption);
  menu.Items()->Add(item);
  return item;
}

TEST(MenuOwnerDraw, ColumnsMeasuresAndPaintingsOfTheItems) {
  TPopupMenu menu(nullptr);
  menu.SetOwnerDraw(true);
  const char* names[] = {"Genesis", "Exodus", "Leviticus", "Matthew", "Mark", "Luke"};
  const TColor fills[] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200), RGB(200, 200, 0), RGB(0, 200, 200), 0};
  const TColor selectedFill = RGB(255, 0, 255);
  std::map<int, TRect> rects;
  std::map<int, TOwnerDrawState> states;
  std::map<int, bool> plainSelected;
  std::vector<TMenuItem*> items;
  for (int i = 0; i < 6; ++i) items.push_back(AddItem(menu, names[i]));
  items[3]->SetBreak(mbBarBreak);
  items[4]->SetEnabled(false);
  items[5]->SetBreak(mbBreak);
  for (int i = 0; i < 5; ++i) {
    items[static_cast<size_t>(i)]->OnMeasureItem = [](TObject*, TCanvas*, int& width, int& height) {
      EXPECT_GT(width, 0); // the default measure comes in
      EXPECT_GT(height, 0);
      width = 50;
      height = 20;
    };
  }
  for (int i : {0, 1, 3, 4}) {
    items[static_cast<size_t>(i)]->OnAdvancedDrawItem = [&, i](TObject* sender, TCanvas* canvas, const TRect& r,
                                                                TOwnerDrawState state) {
      EXPECT_EQ(sender, items[static_cast<size_t>(i)]);
      rects[i] = r;
      states[i] = state;
      canvas->Brush()->SetColor((state & odSelected) ? selectedFill : fills[i]);
      canvas->FillRect(r);
    };
  }
  // Only the plain handler: it hears the selection as a flag, with the
  // menu's colours already on the canvas.
  items[2]->OnDrawItem = [&](TObject*, TCanvas* canvas, const TRect& r, bool selected) {
    rects[2] = r;
    plainSelected[2] = selected;
    EXPECT_EQ(canvas->Brush()->Color(), selected ? clHighlight : clMenu);
    canvas->Brush()->SetColor(fills[2]);
    canvas->FillRect(r);
  };
  // Item 5 has no handler: the default look.
  ShowAndCapture(menu);
  ASSERT_TRUE(TMenuCapture::Picture);
  SaveTestArtifact(*TMenuCapture::Picture, "menu-owner-draw-columns");

  ASSERT_EQ(rects.size(), 5u);
  // Column 1: items 0..2 one under another; 3 and 5 start new columns at the
  // top, each right of the one before.
  EXPECT_EQ(rects[1].Top, rects[0].Bottom);
  EXPECT_EQ(rects[2].Top, rects[1].Bottom);
  EXPECT_EQ(rects[3].Top, rects[0].Top);
  EXPECT_EQ(rects[4].Top, rects[3].Bottom);
  EXPECT_GE(rects[3].Left, rects[0].Right);
  for (int i : {0, 1, 2, 3, 4}) EXPECT_EQ(rects[i].Height(), 20) << i;
  EXPECT_GE(rects[0].Width(), 50);
  // The first item is selected after the key; the disabled one says so.
  EXPECT_TRUE(states[0] & odSelected);
  EXPECT_FALSE(states[1] & odSelected);
  EXPECT_TRUE(states[4] & (odGrayed | odDisabled));
  EXPECT_FALSE(plainSelected[2]);

  // The pixels are the items' own paintings.
  TBitmap& picture = *TMenuCapture::Picture;
  auto centre = [&](int i) { return BitmapPixel(picture, (rects[i].Left + rects[i].Right) / 2, (rects[i].Top + rects[i].Bottom) / 2); };
  EXPECT_EQ(centre(0), selectedFill);
  EXPECT_EQ(centre(1), fills[1]);
  EXPECT_EQ(centre(2), fills[2]);
  EXPECT_EQ(centre(3), fills[3]);
  EXPECT_EQ(centre(4), fills[4]);
  // The system was told which column has a bar before it (Wine draws no
  // bar beside owner-drawn entries, so it is not probed).
  ASSERT_EQ(TMenuCapture::States.size(), 6u);
  const UINT breaks = MF_MENUBREAK | MF_MENUBARBREAK;
  const UINT expectedBreaks[] = {0, 0, 0, MF_MENUBARBREAK, 0, MF_MENUBREAK};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(TMenuCapture::States[i] & breaks, expectedBreaks[i]) << i;
    EXPECT_TRUE(TMenuCapture::States[i] & MF_OWNERDRAW) << i;
  }
  // Between the columns: the menu's background, not an item's painting.
  EXPECT_EQ(BitmapPixel(picture, (rects[0].Right + rects[3].Left) / 2, rects[1].Top + 5),
            static_cast<TColor>(GetSysColor(COLOR_MENU)));
  // The third column, painted by default: its caption's text colour shows
  // right of the second column, on the menu's background.
  const TColor background = static_cast<TColor>(GetSysColor(COLOR_MENU));
  int textPixels = 0, rightOf = std::max(rects[3].Right, rects[4].Right);
  for (int y = rects[3].Top; y < rects[3].Bottom; ++y)
    for (int x = rightOf + 1; x < picture.Width(); ++x)
      if (BitmapPixel(picture, x, y) != background) ++textPixels;
  EXPECT_GT(textPixels, 10);
}

// The arrow the system draws beside an owner-drawn item with a submenu is
// in the menu's colours, whatever colours the item's painting used last: a
// small dark triangle on the menu's background, not a block of the text's
// colour on black.
TEST(MenuOwnerDraw, ASubmenusArrowIsDrawnInTheMenusColours) {
  TPopupMenu menu(nullptr);
  menu.SetOwnerDraw(true);
  std::map<int, TRect> rects;
  const TColor ink = RGB(0, 102, 0);
  for (int i = 0; i < 2; ++i) {
    TMenuItem* item = AddItem(menu, i ? "Exodus" : "Genesis");
    item->Add(new TMenuItem(item)); // a submenu: the system adds its arrow
    item->Items(0)->SetCaption("1");
    item->OnMeasureItem = [](TObject*, TCanvas*, int& width, int& height) {
      width = 80;
      height = 18;
    };
    // As the Bible's go-to menu paints a book: the background, then the
    // name in its testament's colour with a clear brush.
    item->OnAdvancedDrawItem = [&, i](TObject*, TCanvas* canvas, const TRect& r, TOwnerDrawState) {
      rects[i] = r;
      canvas->Brush()->SetColor(clMenu);
      canvas->FillRect(r);
      canvas->Brush()->SetStyle(bsClear);
      canvas->Font()->SetColor(ink);
      canvas->TextOut(r.Left + 5, r.Top + 2, i ? "Exodus" : "Genesis");
    };
  }
  ShowAndCapture(menu);
  ASSERT_TRUE(TMenuCapture::Picture);
  SaveTestArtifact(*TMenuCapture::Picture, "menu-owner-draw-submenu-arrows");
  ASSERT_EQ(rects.size(), 2u);
  TBitmap& picture = *TMenuCapture::Picture;
  // The second item (not selected): the arrow's box at its right end.
  const TRect& r = rects[1];
  const TColor back = static_cast<TColor>(GetSysColor(COLOR_MENU));
  const TColor text = static_cast<TColor>(GetSysColor(COLOR_MENUTEXT));
  int backPixels = 0, textPixels = 0, other = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Right - 16; x < r.Right; ++x) {
      const TColor c = BitmapPixel(picture, x, y);
      if (c == back) ++backPixels;
      else if (c == text) ++textPixels;
      else ++other;
    }
  EXPECT_EQ(other, 0) << "pixels beside the item in neither of the menu's colours (the text's ink, or black)";
  EXPECT_GT(textPixels, 4) << "no arrow";
  EXPECT_GT(backPixels, 3 * textPixels) << "the arrow's box is a block, not a triangle on the background";
}

TEST(MenuOwnerDraw, AMenuWithImagesShowsThePictures) {
  // The system's own menu has no place for them: such a menu paints itself.
  TImageList images(nullptr, 16, 16);
  for (TColor colour : {TColor(clRed), TColor(clBlue)}) {
    TBitmap picture(16, 16, pf24bit);
    picture.Canvas()->Brush()->SetColor(colour);
    picture.Canvas()->FillRect({0, 0, 16, 16});
    images.Add(picture);
  }
  TPopupMenu menu(nullptr);
  menu.SetImages(&images);
  TMenuItem* red = AddItem(menu, "Red");
  red->SetImageIndex(0);
  TMenuItem* blue = AddItem(menu, "Blue");
  blue->SetImageIndex(1);
  blue->SetChecked(true);
  AddItem(menu, "None");
  ShowAndCapture(menu);
  ASSERT_TRUE(TMenuCapture::Picture);
  SaveTestArtifact(*TMenuCapture::Picture, "menu-images");
  ASSERT_EQ(TMenuCapture::States.size(), 3u);
  for (UINT state : TMenuCapture::States) EXPECT_TRUE(state & MF_OWNERDRAW);
  // Rows from the top of the menu's client area: each item at least 20 high
  // (a 16-pixel picture and its margin); the pictures in the left column.
  TBitmap& picture = *TMenuCapture::Picture;
  auto count = [&](TColor colour, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 30; ++x) n += BitmapPixel(picture, x, y) == colour;
    return n;
  };
  const int row = picture.Height() / 3;
  EXPECT_GE(row, 20);
  EXPECT_GE(count(clRed, 0, row), 200);       // most of the 256 pixels (the first row is selected)
  EXPECT_GE(count(clBlue, row, 2 * row), 200);
  EXPECT_EQ(count(clRed, 2 * row, 3 * row) + count(clBlue, 2 * row, 3 * row), 0);
}

// Posts keys to the next menu the thread shows, one a tick.
struct TMenuKeys {
  static inline std::vector<WORD> Keys;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu) || Keys.empty()) return;
    // One key a tick: the character a key makes is queued behind what is
    // already waiting.
    PostMessageW(menu, WM_KEYDOWN, Keys.front(), 0);
    Keys.erase(Keys.begin());
  }
};

void ShowAndPress(TPopupMenu& menu, std::vector<WORD> keys) {
  TInputLock lock;
  TMenuKeys::Keys = std::move(keys);
  UINT_PTR timer = SetTimer(nullptr, 0, 20, TMenuKeys::Tick);
  menu.Popup(20, 20);
  KillTimer(nullptr, timer);
}

TEST(MenuOwnerDraw, AcceleratorKeysReachOwnerDrawnItems) {
  TImageList images(nullptr, 16, 16);
  TPopupMenu menu(nullptr);
  menu.SetImages(&images); // painted by the program: the system knows no text
  std::string clicked;
  for (const char* caption : {"&Red", "&Blue", "B&lack", "&Gone", "&Bold", "B&ig"}) {
    TMenuItem* item = AddItem(menu, caption);
    item->OnClick = [&clicked, caption](TObject*) { clicked += std::string(caption) + ";"; };
  }
  menu.Items()->Items(3)->SetEnabled(false);
  struct Case {
    std::vector<WORD> keys;
    std::string clicked;
  } cases[] = {
      {{'R'}, "&Red;"},
      {{'L'}, "B&lack;"},
      {{'G', VK_ESCAPE}, ""},                // only a disabled item has it
      {{'I'}, "B&ig;"},
      // Two items have it: it selects the next of them and runs none (Wine's
      // menus do not select on this answer, so only "runs none" is checked).
      {{'B', VK_ESCAPE}, ""},
  };
  for (const Case& c : cases) {
    clicked.clear();
    ShowAndPress(menu, c.keys);
    EXPECT_EQ(clicked, c.clicked) << testing::PrintToString(c.keys);
  }
}

TEST(MenuOwnerDraw, AutomaticAcceleratorsOnlyWhenAskedFor) {
  struct Case {
    std::vector<std::string> captions, shown;
  } cases[] = {
      {{"Open", "Options", "&Close", "-", "Copy"}, {"&Open", "O&ptions", "&Close", "-", "Cop&y"}},
      {{"Save && quit", "s&ave"}, {"&Save && quit", "s&ave"}},
      {{"&&more", "&mine"}, {"&&m&ore", "&mine"}}, // "&&" is a plain "&"
      {{"1 file", "2 files", "..."}, {"&1 file", "&2 files", "..."}},
      {{"ab", "ab", "ab"}, {"&ab", "a&b", "ab"}}, // nothing left for the third
  };
  for (const Case& c : cases) EXPECT_EQ(AutoHotkeyCaptions(c.captions), c.shown);

  TPopupMenu menu(nullptr);
  EXPECT_EQ(menu.AutoHotkeys(), maManual);
  AddItem(menu, "Open");
  AddItem(menu, "Options");
  TMenuItem* sub = AddItem(menu, "More");
  auto* inner = new TMenuItem(&menu);
  inner->SetCaption("Mark");
  sub->Add(inner);
  ShowAndCapture(menu);
  EXPECT_EQ(TMenuCapture::Texts, (std::vector<std::string>{"Open", "Options", "More"}));
  menu.SetAutoHotkeys(maAutomatic);
  ShowAndCapture(menu);
  EXPECT_EQ(TMenuCapture::Texts, (std::vector<std::string>{"&Open", "O&ptions", "&More"}));
  // The items keep their own captions, and an item's flag rules its subitems.
  EXPECT_EQ(menu.Items()->Items(0)->Caption(), "Open");
  sub->SetAutoHotkeys(maManual);
  EXPECT_TRUE(menu.Items()->IsAutoHotkeys());
  EXPECT_FALSE(sub->IsAutoHotkeys());
}

} // namespace
