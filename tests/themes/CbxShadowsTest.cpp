#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/SystemApi.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "themes/CbxShadows.h"

namespace {

int AlphaAt(const std::vector<uint32_t>& px, int w, int x, int y) {
  uint32_t v = px[static_cast<size_t>(y * w + x)];
  EXPECT_EQ(v & 0xFFFFFF, 0u) << "premultiplied black";
  return static_cast<int>(v >> 24);
}

TEST(CbxShadows, AlphaImagesOfStripsAndCorners) {
  THorzShadow h(TRect{0, 0, 20, 4}, 255, true, 3);
  std::vector<uint32_t> px(20 * 4, 0xDEADBEEF);
  h.RenderAlpha(px.data(), 20, 4);
  // Middle: 255 - y*256/4 per row.
  for (auto [y, a] : {std::pair{0, 255}, {1, 191}, {2, 127}, {3, 63}}) EXPECT_EQ(AlphaAt(px, 20, 10, y), a) << y;
  // Corners (4 x 4): darkest next to the band, gone at the far diagonal.
  EXPECT_EQ(AlphaAt(px, 20, 3, 0), 255);
  EXPECT_EQ(AlphaAt(px, 20, 0, 3), 0);
  EXPECT_EQ(AlphaAt(px, 20, 2, 0), 191);  // e = (1 + 1 + 0) * 128 / 4
  EXPECT_EQ(AlphaAt(px, 20, 16, 0), 255);
  EXPECT_EQ(AlphaAt(px, 20, 18, 1), 95);  // dx 2, dy 1: e = (2 + 2 + 1) * 32
  EXPECT_EQ(AlphaAt(px, 20, 19, 3), 0);

  // Shorter than both corners: the width is shared between them evenly.
  THorzShadow shortStrip(TRect{0, 0, 6, 4}, 255, true, 3);
  std::vector<uint32_t> sp(6 * 4);
  shortStrip.RenderAlpha(sp.data(), 6, 4);
  EXPECT_EQ(AlphaAt(sp, 6, 2, 0), 191) << "start corner of width 3, M 4";
  EXPECT_EQ(AlphaAt(sp, 6, 3, 0), 191) << "end corner of width 3, M 4";
  EXPECT_EQ(AlphaAt(sp, 6, 0, 0), 63);  // dx 3, dy 0: e = (3 + 3) * 32
  EXPECT_EQ(AlphaAt(sp, 6, 0, 3), 0);

  TVertShadow v(TRect{0, 0, 4, 20}, 255, true, 1);
  std::vector<uint32_t> vp(4 * 20);
  v.RenderAlpha(vp.data(), 4, 20);
  for (auto [x, a] : {std::pair{0, 255}, {3, 63}}) EXPECT_EQ(AlphaAt(vp, 4, x, 19), a) << "no end corner";
  EXPECT_EQ(AlphaAt(vp, 4, 0, 3), 255) << "top corner dark at its bottom left";
  EXPECT_EQ(AlphaAt(vp, 4, 3, 0), 0);
}

std::vector<TRect> Bounds(const TShadows& s) {
  std::vector<TRect> out;
  for (int i = 0; i < 6; ++i) {
    TShadow* sh = s.Shadow(i);
    out.push_back(sh ? TRect{sh->Left(), sh->Top(), sh->Left() + sh->Width(), sh->Top() + sh->Height()} : TRect{});
  }
  return out;
}

TEST(CbxShadows, OutlinesOfOneAndTwoRectangles) {
  const TRect none{};
  bool full = User32Api().UpdateLayeredWindow || MsImg32Api().AlphaBlend;
  int s = full ? 4 : 2;
  struct Case {
    const char* What;
    TRect R1, R2;
    bool LoColor;
    std::vector<TRect> Want; // V1, H1, V2, H2, V3, H3
  } cases[] = {
      {"nothing", none, none, false, {none, none, none, none, none, none}},
      {"one pop-up", none, TRect{0, 0, 100, 50}, false,
       {TRect{100, s, 100 + s, 50}, TRect{s, 50, 100 + s, 50 + s}, none, none, none, none}},
      {"low colour halves the size", TRect{0, 0, 100, 50}, none, true,
       {TRect{100, 2, 102, 50}, TRect{2, 50, 102, 52}, none, none, none, none}},
      {"menu under a wider button", TRect{0, 0, 60, 20}, TRect{0, 20, 40, 100}, false,
       {TRect{60, s, 60 + s, 20}, none, TRect{40, 21, 40 + s, 100}, TRect{s, 100, 40 + s, 100 + s}, none,
        TRect{40, 20, 60 + s, 20 + s}}},
      {"submenu to the right, lower", TRect{0, 0, 50, 30}, TRect{50, 10, 120, 90}, false,
       {TRect{50, s, 50 + s, 10}, TRect{s, 30, 50, 30 + s}, TRect{120, 10 + s, 120 + s, 90 + s},
        TRect{50 + s, 90, 120, 90 + s}, none, none}},
      {"side by side overlapping", TRect{0, 0, 50, 30}, TRect{40, 10, 120, 90}, false,
       {none, none, none, none, none, none}},
  };
  for (const Case& c : cases) {
    TShadows shadows(c.R1, c.R2, 4, 200, c.LoColor);
    EXPECT_EQ(Bounds(shadows), c.Want) << c.What;
    shadows.ShowBehind(nullptr); // hidden again with the object
  }
}

// Shadows of one rectangle moved round others stand where new ones would;
// those of two rectangles stay as they are.
TEST(CbxShadows, MovedRoundAnotherRectangleTheyStandAsNewOnesWould) {
  for (bool loColor : {false, true}) {
    TShadows moved(TRect{}, TRect{10, 10, 437, 60}, 8, 75, loColor);
    const TRect places[] = {TRect{10, 10, 437, 60}, TRect{200, 300, 627, 350}, TRect{200, 300, 627, 500},
                            TRect{0, 0, 427, 20}, TRect{50, 60, 90, 70}};
    for (const TRect& r : places) {
      ASSERT_TRUE(moved.MoveAround(r));
      TShadows fresh(TRect{}, r, 8, 75, loColor);
      EXPECT_EQ(Bounds(moved), Bounds(fresh)) << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom;
    }
    EXPECT_FALSE(moved.MoveAround(TRect{}));
  }
  TShadows two(TRect{0, 0, 50, 30}, TRect{50, 10, 120, 90}, 4, 200, false);
  const std::vector<TRect> before = Bounds(two);
  EXPECT_FALSE(two.MoveAround(TRect{200, 200, 300, 300}));
  EXPECT_EQ(Bounds(two), before);
}

// Shadows hidden, moved round another place (of the same size or not) and
// shown again: their windows stand where new shadows round that place would,
// and a visible shadow moved follows at once.
TEST(CbxShadows, MovedWhileHiddenTheirWindowsStandThereWhenShown) {
  const auto windowRects = [](const TShadows& s) {
    std::vector<TRect> out;
    for (int i = 0; i < 6; ++i) {
      RECT r{};
      if (TShadow* sh = s.Shadow(i); sh && sh->HandleAllocated()) GetWindowRect(sh->Handle(), &r);
      out.push_back(TRect{r.left, r.top, r.right, r.bottom});
    }
    return out;
  };
  HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP, 10, 10, 427, 50, nullptr,
                               nullptr, nullptr, nullptr);
  TShadows shadows(TRect{}, TRect{10, 10, 437, 60}, 8, 75, false);
  shadows.ShowBehind(popup);
  const TRect places[] = {TRect{200, 300, 627, 350}, TRect{200, 300, 627, 500}, TRect{0, 0, 427, 20},
                          TRect{0, 40, 427, 60}};
  for (const TRect& r : places) {
    SCOPED_TRACE(std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Right) + "," +
                 std::to_string(r.Bottom));
    TShadows fresh(TRect{}, r, 8, 75, false);
    shadows.Hide();
    ASSERT_TRUE(shadows.MoveAround(r));
    shadows.ShowBehind(popup);
    EXPECT_EQ(windowRects(shadows), Bounds(fresh));
    EXPECT_TRUE(IsWindowVisible(shadows.Shadow(0)->Handle()));
    // Moved while shown.
    const TRect lower{r.Left, r.Top + 7, r.Right, r.Bottom + 7};
    TShadows freshLower(TRect{}, lower, 8, 75, false);
    ASSERT_TRUE(shadows.MoveAround(lower));
    EXPECT_EQ(windowRects(shadows), Bounds(freshLower));
  }
  shadows.Hide();
  DestroyWindow(popup);
}

// A white backdrop, a pop-up on it, its shadows behind it; the screen shows
// a darker strip under and right of the pop-up and the backdrop beyond. Moved
// shadows (made round another place and hidden first) show the same.
void CaptureShadow(bool loColor, const char* picture, bool moved = false) {
  auto makeWindow = [](TRect r, COLORREF color) {
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP, r.Left,
                             r.Top, r.Right - r.Left, r.Bottom - r.Top, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(w);
    (void)dc;
    ReleaseDC(w, dc);
    SetClassLongPtrW(w, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(color ? WHITE_BRUSH : GRAY_BRUSH)));
    ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
  };
  HWND backdrop = makeWindow(TRect{40, 40, 360, 260}, 1);
  HWND popup = makeWindow(TRect{100, 100, 250, 180}, 1);
  {
    TShadows shadows(TRect{}, moved ? TRect{150, 30, 300, 60} : TRect{100, 100, 250, 180}, 8, 255, loColor);
    if (moved) {
      shadows.ShowBehind(popup);
      shadows.Hide();
      ASSERT_TRUE(shadows.MoveAround(TRect{100, 100, 250, 180}));
    }
    shadows.ShowBehind(popup);
    PumpMessages();
    // The shadow's layered windows reach the screen a moment later: under
    // the window's middle the backdrop darkens, then nothing changes.
    EXPECT_TRUE(PumpUntil([] {
      const std::vector<uint32_t> p = testsupport::ScreenPixels(TRect{180, 181, 181, 182});
      return !p.empty() && (p[0] & 0xFFFFFF) != 0xFFFFFF;
    })) << "no shadow reached the screen";
    testsupport::ShownPixels(TRect{40, 40, 360, 260});
    TBitmap shot(320, 220, pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(shot.Canvas()->Handle(), 0, 0, 320, 220, screen, 40, 40, SRCCOPY);
    ReleaseDC(nullptr, screen);
    SaveTestArtifact(shot, picture);
    auto at = [&](int x, int y) { return BitmapPixel(shot, x - 40, y - 40); };
    TColor beyond = at(300, 230);
    TColor under = at(180, 181);
    TColor right = at(251, 140);
    EXPECT_GT(beyond & 0xFF, 0xE0) << "a light backdrop";
    EXPECT_LT(under & 0xFF, beyond & 0xFF) << std::hex << under;
    EXPECT_LT(right & 0xFF, beyond & 0xFF) << std::hex << right;
    if (loColor) {
      EXPECT_EQ(under, static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
      EXPECT_EQ(at(180, 184), beyond) << "a strip of half the size";
    } else {
      // A soft blend with the backdrop, not a black strip: halfway across
      // the 8-pixel strips the alpha is 255 - 4 * 256 / 8 = 127, so white
      // becomes 255 - 127 = 128 in every channel.
      for (const TColor c : {at(180, 184), at(254, 140)})
        for (int shift : {0, 8, 16})
          EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), 128, 8) << std::hex << c;
    }
    EXPECT_EQ(at(260, 140), beyond) << "nothing beyond the strip";
  }
  DestroyWindow(popup);
  DestroyWindow(backdrop);
}

TEST(CbxShadows, UnderARealPopupLayered) { CaptureShadow(false, "themes-shadow-layered"); }
TEST(CbxShadows, UnderARealPopupSolidFallback) { CaptureShadow(true, "themes-shadow-solid"); }
TEST(CbxShadows, UnderARealPopupMovedThere) { CaptureShadow(false, "themes-shadow-moved", true); }

// A window whose whole face is the colour kept in its user data.
LRESULT CALLBACK PlainWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(wnd, &r);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(wnd, GWLP_USERDATA)));
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

// The window under a pop-up that stays changes colour; the shadow, which
// blends onto a picture of what lay under it, follows the new ground rather
// than showing the old one until it hides, whether the window paints from
// its queue or at once. Its strips blend with the new colour alone: the
// shadow never reads its own pixels.
TEST(CbxShadows, TheShadowFollowsTheGroundChangingBeneathIt) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"LexaroPlainGround";
  RegisterClassW(&wc);
  auto makeWindow = [](TRect r, COLORREF color) {
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"LexaroPlainGround", L"", WS_POPUP,
                             r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, static_cast<LONG_PTR>(color));
    ShowWindow(w, SW_SHOWNOACTIVATE);
    UpdateWindow(w);
    return w;
  };
  struct Case {
    const char* What;
    bool AtOnce;
    COLORREF Ground;
  } cases[] = {{"painted from the queue", false, RGB(255, 0, 0)}, {"painted at once", true, RGB(0, 0, 255)}};
  HWND backdrop = makeWindow(TRect{40, 40, 360, 260}, RGB(255, 255, 255));
  HWND popup = makeWindow(TRect{100, 100, 250, 180}, RGB(255, 255, 255));
  TShadows shadows(TRect{}, TRect{100, 100, 250, 180}, 8, 255, false);
  shadows.ShowBehind(popup);
  if (shadows.Shadow(1)->Style != 2) {
    // The system blends the shadow itself: there is no picture to go stale.
    shadows.Hide();
    DestroyWindow(popup);
    DestroyWindow(backdrop);
    GTEST_SKIP() << "layered windows blend here";
  }
  // Halfway across the 8-pixel strips the alpha is 127: a channel c of the
  // ground shows as c * 128 / 255.
  const auto blended = [](COLORREF c) {
    return RGB(GetRValue(c) * 128 / 255, GetGValue(c) * 128 / 255, GetBValue(c) * 128 / 255);
  };
  const auto alike = [](uint32_t screen, COLORREF want) {
    const int got[3] = {static_cast<int>((screen >> 16) & 0xFF), static_cast<int>((screen >> 8) & 0xFF),
                        static_cast<int>(screen & 0xFF)};
    const int wanted[3] = {GetRValue(want), GetGValue(want), GetBValue(want)};
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - wanted[i]) > 8) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetWindowLongPtrW(backdrop, GWLP_USERDATA, static_cast<LONG_PTR>(c.Ground));
    InvalidateRect(backdrop, nullptr, TRUE);
    if (c.AtOnce) UpdateWindow(backdrop);
    uint32_t under = 0, right = 0, beyond = 0;
    const bool followed = PumpUntil([&] {
      const std::vector<uint32_t> p = testsupport::ScreenPixels(TRect{180, 184, 181, 185});
      const std::vector<uint32_t> q = testsupport::ScreenPixels(TRect{254, 140, 255, 141});
      const std::vector<uint32_t> b = testsupport::ScreenPixels(TRect{300, 230, 301, 231});
      if (p.empty() || q.empty() || b.empty()) return false;
      under = p[0];
      right = q[0];
      beyond = b[0];
      return alike(under, blended(c.Ground)) && alike(right, blended(c.Ground)) && alike(beyond, c.Ground);
    });
    EXPECT_TRUE(followed) << std::hex << "under " << under << ", right " << right << ", beyond " << beyond
                          << "; wanted " << blended(c.Ground) << " on ground " << c.Ground << " (COLORREF)";
    EXPECT_TRUE(IsWindowVisible(shadows.Shadow(1)->Handle())) << "the shadow stays up all along";
    if (!c.AtOnce) {
      TBitmap shot(320, 220, pf32bit);
      HDC screen = GetDC(nullptr);
      BitBlt(shot.Canvas()->Handle(), 0, 0, 320, 220, screen, 40, 40, SRCCOPY);
      ReleaseDC(nullptr, screen);
      SaveTestArtifact(shot, "themes-shadow-new-ground");
    }
  }
  shadows.Hide();
  DestroyWindow(popup);
  DestroyWindow(backdrop);
}

// A pop-up pushed against the screen's right edge (a wide palette on a small
// screen): its strips run past the edge, and still blend with the ground
// the screen shows under them, not with black.
TEST(CbxShadows, StripsRunningPastTheScreensEdgeBlendWithTheGround) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"LexaroPlainGround";
  RegisterClassW(&wc); // the class may be there already
  const int sw = GetSystemMetrics(SM_CXSCREEN);
  auto makeWindow = [](TRect r) {
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"LexaroPlainGround", L"", WS_POPUP,
                             r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(255, 255, 255)));
    ShowWindow(w, SW_SHOWNOACTIVATE);
    UpdateWindow(w);
    return w;
  };
  HWND backdrop = makeWindow(TRect{sw - 300, 40, sw, 260});
  HWND popup = makeWindow(TRect{sw - 150, 100, sw, 180});
  TShadows shadows(TRect{}, TRect{sw - 150, 100, sw, 180}, 8, 255, false);
  shadows.ShowBehind(popup);
  // Halfway down the 8-pixel strip under the pop-up the alpha is 127: white
  // shows as 128 in every channel; black ground would show as 0.
  uint32_t under = 0;
  const bool blended = PumpUntil([&] {
    const std::vector<uint32_t> p = testsupport::ScreenPixels(TRect{sw - 60, 184, sw - 59, 185});
    if (p.empty()) return false;
    under = p[0];
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((under >> shift) & 0xFF) - 128) > 8) return false;
    return true;
  });
  TBitmap shot(300, 220, pf32bit);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas()->Handle(), 0, 0, 300, 220, screen, sw - 300, 40, SRCCOPY);
  ReleaseDC(nullptr, screen);
  SaveTestArtifact(shot, "themes-shadow-at-the-edge");
  EXPECT_TRUE(blended) << std::hex << "under the pop-up the screen shows " << under << ", not a blend with white";
  shadows.Hide();
  DestroyWindow(popup);
  DestroyWindow(backdrop);
}

} // namespace
