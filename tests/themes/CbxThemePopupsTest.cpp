// An open pop-up menu in each of the five themes, as it stands on the screen
// over a light backdrop: a picture per theme under build/ and probes of what
// a user sees of it (the frame, the hot row, the check mark, the submenu
// arrow and the shadow).
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/TextMeasure.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/themes/CbxTesting.h"
#include "themes/CbxPopups.h"

namespace {

class CbxThemePopups : public TCbGuiTest {
protected:
  void SetUp() override {
    TCbGuiTest::SetUp();
    cbxtest::RegisterProgramThemes();
    CreateThemeNexus("Default");
  }
  void TearDown() override {
    TCbGuiTest::TearDown();
    FreeThemeNexus();
  }
};

// Pixels of the picture that differ between two equal-sized boxes.
int Differences(TBitmap& shot, const TRect& a, const TRect& b) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      n += BitmapPixel(shot, a.Left + x, a.Top + y) != BitmapPixel(shot, b.Left + x, b.Top + y);
  return n;
}

int Brightness(TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); }

TEST_F(CbxThemePopups, AnOpenMenuInEachTheme) {
  auto* root = new TCbxRootItem(Form);
  auto add = [&](TCbCustomItem* item, const std::string& caption) {
    item->SetCaption(caption);
    root->Add(item);
    return item;
  };
  TCbCustomItem* open = add(new TCbxItem(Form), "&Open...");
  TCbCustomItem* plain = add(new TCbxItem(Form), "&Plain row");
  auto* wrap = static_cast<TCbxItem*>(add(new TCbxItem(Form), "&Word wrap"));
  wrap->SetChecked(true);
  auto* books = static_cast<TCbxSubmenuItem*>(add(new TCbxSubmenuItem(Form), "&Books"));
  auto* genesis = new TCbxItem(Form);
  genesis->SetCaption("Genesis");
  books->Add(genesis);
  add(new TCbxItem(Form), "E&xit");

  // A light backdrop under the menu, so that its frame and shadow show.
  const TRect backdropArea{40, 40, 440, 380};
  HWND backdrop = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP,
                                  backdropArea.Left, backdropArea.Top, backdropArea.Width(), backdropArea.Height(),
                                  nullptr, nullptr, nullptr, nullptr);
  SetClassLongPtrW(backdrop, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
  ShowWindow(backdrop, SW_SHOWNOACTIVATE);

  struct TCase {
    const char* Theme;
    bool SystemShadow; // the window class asks the system for it; else drawn
  } cases[] = {{"Default", true}, {"FlatLX", false}, {"NewFlatLX", false}, {"StripesLX", false}, {"VazerizUD", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Theme);
    SelectTheme(c.Theme);
    std::unique_ptr<TCbPopupWindow> menu(root->PopupAtControlRect(false, TRect{100, 80, 160, 100}, cbpaLeft));
    ASSERT_NE(menu, nullptr);
    auto* themed = static_cast<TCbxPopupWindow*>(menu.get());
    if (!c.SystemShadow) {
      ASSERT_TRUE(PumpUntil([&] { return themed->Shadows() != nullptr; })) << "no shadow came";
    }
    TCbView* view = menu->View();
    view->Select(view->Find(open));
    menu->Invalidate();
    PumpMessages();

    RECT wr{};
    GetWindowRect(menu->Handle(), &wr);
    const int margin = 16;
    // The picture once the screen shows it all: a drawn shadow's layered
    // windows reach the screen a moment after the menu (the spot under the
    // menu's middle darkens), and then nothing changes any more.
    const TRect around{wr.left - margin, wr.top - margin, wr.right + margin, wr.bottom + margin};
    if (!c.SystemShadow) {
      const TRect under{(wr.left + wr.right) / 2, wr.bottom + 2, (wr.left + wr.right) / 2 + 1, wr.bottom + 3};
      EXPECT_TRUE(PumpUntil([&] {
        const std::vector<uint32_t> p = testsupport::ScreenPixels(under);
        return !p.empty() && (p[0] & 0xFFFFFF) != 0xFFFFFF;
      })) << "no shadow reached the screen under the menu";
    }
    testsupport::ShownPixels(around);
    TBitmap shot(wr.right - wr.left + 2 * margin, wr.bottom - wr.top + 2 * margin, pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), screen, wr.left - margin, wr.top - margin,
           SRCCOPY);
    ReleaseDC(nullptr, screen);
    SaveTestArtifact(shot, std::string("themes-open-menu-") + c.Theme);

    // Rows in the picture's co-ordinates.
    POINT origin{0, 0};
    ClientToScreen(menu->Handle(), &origin);
    auto row = [&](TCbCustomItem* item) {
      TRect r = view->Find(item)->BoundsRect;
      r.Offset(origin.x - wr.left + margin, origin.y - wr.top + margin);
      return r;
    };
    const TRect hot = row(open), normal = row(plain), checked = row(wrap), submenu = row(books);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    const TColor white = BitmapPixel(shot, 2, 2);
    ASSERT_GT(Brightness(white), 3 * 0xE0) << "a light backdrop around the menu " << std::hex << white;

    // The frame: its outer column differs from the backdrop and from the
    // menu's inside next to it.
    const int midY = margin + h / 2;
    EXPECT_NE(BitmapPixel(shot, margin, midY), white) << "the frame's left column";
    // (Right of where a pop-up joined to its control leaves its top open.)
    EXPECT_NE(BitmapPixel(shot, margin + w - 3, margin), white) << "the frame's top row";
    // The hot row stands out from a plain one near its right end.
    const int probeX = hot.Right - 6;
    EXPECT_NE(BitmapPixel(shot, probeX, (hot.Top + hot.Bottom) / 2),
              BitmapPixel(shot, probeX, (normal.Top + normal.Bottom) / 2))
        << "the hot row";
    // The check mark: the checked row's left column differs from a plain
    // row's; the arrow: the submenu row's right end from a plain row's.
    const int checkW = std::min(checked.Height(), 20);
    EXPECT_GT(Differences(shot, TRect{checked.Left, checked.Top, checked.Left + checkW, checked.Bottom},
                          TRect{normal.Left, normal.Top, normal.Left + checkW, normal.Bottom}),
              4)
        << "the check mark";
    EXPECT_GT(Differences(shot, TRect{submenu.Right - 16, submenu.Top, submenu.Right, submenu.Bottom},
                          TRect{normal.Right - 16, normal.Top, normal.Right, normal.Bottom}),
              3)
        << "the submenu arrow";
    // The shadow: the system's (asked for by the window class), or drawn:
    // darker than the backdrop right of and under the menu, the backdrop
    // beyond it.
    const bool classShadow = (GetClassLongPtrW(menu->Handle(), GCL_STYLE) & CS_DROPSHADOW) != 0;
    EXPECT_EQ(classShadow, c.SystemShadow);
    if (!c.SystemShadow) {
      const TColor right = BitmapPixel(shot, margin + w + 2, midY), below = BitmapPixel(shot, margin + w / 2, margin + h + 2);
      EXPECT_LT(Brightness(right), Brightness(white)) << "right of the menu " << std::hex << right;
      EXPECT_LT(Brightness(below), Brightness(white)) << "under the menu " << std::hex << below;
      EXPECT_EQ(BitmapPixel(shot, margin + w + 14, midY), white) << "beyond the shadow";
    }
    menu.reset();
    PumpMessages();
  }
  DestroyWindow(backdrop);
}

// A menu caption is drawn whole in every theme: from its first ink to its
// last it spans what the same text drawn alone, unclipped, in the menu's
// font spans (a caption measured narrower than its glyphs lost its last dot:
// "Copy verses..").
TEST_F(CbxThemePopups, MenuCaptionsAreDrawnWhole) {
  auto* root = new TCbxRootItem(Form);
  const char* captions[] = {"Copy verses...", "Preferences...", "About...",
                            "Choose Bible texts for the parallel view...", "Show header and footer"};
  std::vector<TCbCustomItem*> items;
  for (const char* caption : captions) {
    auto* item = new TCbxItem(Form);
    item->SetCaption(caption);
    root->Add(item);
    items.push_back(item);
  }
  const auto dark = [](TColor c) { return Brightness(c) < 3 * 0x90; };
  // The ink's first and last columns within r.
  const auto inkSpan = [&](TBitmap& picture, const TRect& r) {
    int first = -1, last = -1;
    for (int x = r.Left; x < r.Right; ++x)
      for (int y = r.Top; y < r.Bottom; ++y)
        if (dark(BitmapPixel(picture, x, y))) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return std::pair<int, int>{first, last};
  };
  for (const char* theme : {"Default", "FlatLX", "NewFlatLX", "StripesLX", "VazerizUD"}) {
    SCOPED_TRACE(theme);
    SelectTheme(theme);
    std::unique_ptr<TCbPopupWindow> menu(root->PopupAtControlRect(false, TRect{100, 80, 160, 100}, cbpaLeft));
    ASSERT_NE(menu, nullptr);
    PumpMessages();
    std::unique_ptr<TBitmap> shot = PaintControlToBitmap(menu.get());
    SaveTestArtifact(*shot, std::string("themes-menu-captions-") + theme);
    TFont* font = menu->View()->GetFont();
    ASSERT_NE(font, nullptr);
    for (size_t k = 0; k < items.size(); ++k) {
      TCbItemViewer* viewer = menu->View()->Find(items[k]);
      ASSERT_NE(viewer, nullptr) << captions[k];
      TRect row = viewer->BoundsRect;
      row.Left += 2;
      row.Right -= 2;
      const auto drawn = inkSpan(*shot, row);
      // The text alone, black on white, wherever it runs.
      TBitmap alone(1000, row.Height() + 10, pf32bit);
      alone.Canvas()->Brush()->SetColor(clWhite);
      alone.Canvas()->FillRect(TRect{0, 0, alone.Width(), alone.Height()});
      HDC dc = alone.Canvas()->Handle();
      HGDIOBJ old = SelectObject(dc, font->Handle());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      DrawCaptionText(dc, AnsiToWide(captions[k]), RECT{10, 0, 990, alone.Height()},
                      DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
      SelectObject(dc, old);
      const auto whole = inkSpan(alone, TRect{0, 0, alone.Width(), alone.Height()});
      ASSERT_GE(drawn.first, 0) << captions[k] << ": no ink in its row";
      EXPECT_EQ(drawn.second - drawn.first, whole.second - whole.first)
          << captions[k] << ": drawn " << drawn.second - drawn.first + 1 << " columns wide, whole "
          << whole.second - whole.first + 1;
    }
    menu.reset();
    PumpMessages();
  }
  SelectTheme("Default");
}

// A menu opened at a point near the screen's edges stands whole on the
// screen in every theme, its frame lines too (a theme that joins its pop-ups
// to their item placed a menu one pixel past the bottom).
TEST_F(CbxThemePopups, AMenuOpenedNearTheScreensEdgesStaysWholeOnIt) {
  auto* root = new TCbxRootItem(Form);
  for (const char* caption : {"&Open...", "&Plain row", "Copy verses...", "E&xit"}) {
    auto* item = new TCbxItem(Form);
    item->SetCaption(caption);
    root->Add(item);
  }
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  for (const char* theme : {"Default", "FlatLX", "NewFlatLX", "StripesLX", "VazerizUD"}) {
    SelectTheme(theme);
    const auto open = [&](TPoint at) {
      std::unique_ptr<TCbPopupWindow> menu(root->CreatePopup(nullptr, nullptr, false, false, false, at, cbpaLeft));
      RECT wr{};
      if (menu) GetWindowRect(menu->Handle(), &wr);
      menu.reset();
      PumpMessages();
      return wr;
    };
    // The menu's size, opened in the middle; then opened at every point
    // from where it just fits to where it must move, beside the right and
    // the bottom edge.
    const RECT middle = open(TPoint{200, 200});
    const int w = middle.right - middle.left, h = middle.bottom - middle.top;
    ASSERT_GT(w, 0) << theme;
    std::vector<TPoint> points;
    for (int d = -3; d <= 3; ++d) {
      points.push_back(TPoint{200, screenH - h + d});
      points.push_back(TPoint{screenW - w + d, 200});
    }
    points.push_back(TPoint{screenW - 1, screenH - 1});
    for (const TPoint& at : points) {
      SCOPED_TRACE(testing::Message() << theme << " at " << at.X << "," << at.Y);
      const RECT wr = open(at);
      EXPECT_EQ(wr.right - wr.left, w);
      EXPECT_EQ(wr.bottom - wr.top, h);
      EXPECT_GE(wr.left, 0);
      EXPECT_GE(wr.top, 0);
      EXPECT_LE(wr.right, screenW);
      EXPECT_LE(wr.bottom, screenH);
    }
  }
  SelectTheme("Default");
}

} // namespace
