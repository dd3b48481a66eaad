#include <gtest/gtest.h>

#include <windows.h>

#include "core/text/Utils.h"

namespace {

TEST(UtilsWindows, ColorWithLuminanceReplacesOnlyTheLuminance) {
  const struct {
    TColor Color;
    int Luminance;
    TColor Expected;
  } cases[] = {
      {RGBColor(255, 0, 0), 120, RGBColor(255, 0, 0)}, // pure red already has luminance 120
      {RGBColor(255, 0, 0), 240, clWhite},
      {RGBColor(0, 128, 0), 0, clBlack},
      {RGBColor(128, 128, 128), 60, RGBColor(64, 64, 64)},
      {RGBColor(0, 0, 255), 180, RGBColor(128, 128, 255)},
      {clBtnFace, 240, clWhite}, // a system colour is resolved first
  };
  for (const auto& c : cases) {
    TColor got = Utils::ColorWithLuminance(c.Color, c.Luminance);
    // The system's scale rounds; one step per channel is within its precision.
    for (int shift : {0, 8, 16})
      EXPECT_NEAR((got >> shift) & 0xFF, (c.Expected >> shift) & 0xFF, 1)
          << std::hex << c.Color << " at " << std::dec << c.Luminance << " gave " << std::hex << got;
  }
}

TEST(UtilsWindows, LockRedrawSwitchesRedrawingOffAndOn) {
  HWND window = CreateWindowExW(0, L"STATIC", L"x", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  // A window that does not redraw has its visible flag cleared by the system.
  Utils::LockRedraw(window, true);
  EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE);
  Utils::LockRedraw(window, false);
  EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE);
  DestroyWindow(window);
  // Missing windows are ignored.
  Utils::LockRedraw(nullptr, true);
  Utils::LockRedraw(window, false);
}

} // namespace
