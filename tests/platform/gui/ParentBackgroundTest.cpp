// A control with ParentBackground shows what the window holding it paints
// there, with visual styles (the system asks the parent window) and without
// them (the layer asks the parent itself), whether the holder is a control of
// the layer or a foreign window the control was put in through ParentWindow.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/ThemeServices.h"
#include "tests/GuiTesting.h"

namespace {

class ParentBackground : public TGuiTest {};

// A window of no class of the layer whose background brush is red.
class TForeignWindow {
public:
  explicit TForeignWindow(HWND parent) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = FBrush;
    wc.lpszClassName = L"LexaroTestRedHolder";
    FAtom = RegisterClassW(&wc);
    Handle = CreateWindowExW(0, L"LexaroTestRedHolder", L"", WS_CHILD, 0, 0, 200, 100, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  ~TForeignWindow() {
    DestroyWindow(Handle);
    if (FAtom) UnregisterClassW(L"LexaroTestRedHolder", GetModuleHandleW(nullptr));
    DeleteObject(FBrush);
  }
  HWND Handle = nullptr;

private:
  HBRUSH FBrush = CreateSolidBrush(RGB(255, 0, 0));
  ATOM FAtom = 0;
};

// Turns the program's visual styles off for a while (as a user's setting
// would) and back to what they were.
class TUnthemed {
public:
  TUnthemed() {
    const TUxThemeApi& ux = UxThemeApi();
    if (!ux.SetThemeAppProperties || !ux.GetThemeAppProperties) return;
    FSaved = ux.GetThemeAppProperties();
    FSet = true;
    ux.SetThemeAppProperties(0);
    ThemeServices()->ApplyThemeChange();
  }
  ~TUnthemed() {
    if (!FSet) return;
    UxThemeApi().SetThemeAppProperties(FSaved);
    ThemeServices()->ApplyThemeChange();
  }

private:
  DWORD FSaved = 0;
  bool FSet = false;
};

int PixelsNotOf(TBitmap& image, TColor color) {
  int n = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (BitmapPixel(image, x, y) != color) ++n;
  return n;
}

TEST_F(ParentBackground, AChildShowsItsHoldersPixelsWithAndWithoutVisualStyles) {
  ThemeServices()->ApplyThemeChange();
  const bool themedHere = ThemeServices()->ThemesEnabled();
  for (bool themed : {true, false}) {
    if (themed && !themedHere) continue; // visual styles are off on this system
    std::unique_ptr<TUnthemed> off = themed ? nullptr : std::make_unique<TUnthemed>();
    if (!themed && ThemeServices()->ThemesEnabled()) continue; // the styles could not be turned off
    for (bool foreign : {false, true}) {
      SCOPED_TRACE(std::string(themed ? "themed, " : "unthemed, ") + (foreign ? "foreign holder" : "layer holder"));
      auto* holder = new TPanel(Form);
      holder->SetParent(Form);
      holder->SetBevelOuter(bvNone);
      holder->SetColor(clRed);
      holder->SetBounds(0, 0, 200, 100);
      std::unique_ptr<TForeignWindow> window = foreign ? std::make_unique<TForeignWindow>(Form->Handle()) : nullptr;
      auto* child = new TPanel(Form);
      child->SetBevelOuter(bvNone);
      child->SetColor(clBlue);
      if (foreign) child->SetParentWindow(window->Handle);
      else child->SetParent(holder);
      child->SetBounds(20, 30, 40, 40);
      child->SetParentBackground(true);
      child->HandleNeeded();
      std::unique_ptr<TBitmap> image = PaintControlToBitmap(child);
      EXPECT_EQ(PixelsNotOf(*image, clRed), 0);
      // Without ParentBackground the child shows its own colour.
      child->SetParentBackground(false);
      image = PaintControlToBitmap(child);
      EXPECT_EQ(PixelsNotOf(*image, clBlue), 0);
      delete child;
      delete holder;
    }
  }
}

} // namespace
