// The exception box's owner-drawn buttons, painted into memory bitmaps and
// probed pixel by pixel.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "crashreport/ZorBox.h"

namespace {

// A 32-bit top-down bitmap in a memory context.
class TBitmap {
public:
  TBitmap(int width, int height) : FWidth(width), FHeight(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    FDC = CreateCompatibleDC(nullptr);
    FBitmap = CreateDIBSection(FDC, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
    FOld = SelectObject(FDC, FBitmap);
  }
  ~TBitmap() {
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  HDC DC() const { return FDC; }
  COLORREF At(int x, int y) const {
    GdiFlush();
    const uint32_t p = FBits[y * FWidth + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

private:
  int FWidth, FHeight;
  HDC FDC;
  HBITMAP FBitmap;
  HGDIOBJ FOld;
  uint32_t* FBits = nullptr;
};

HFONT MessageFont() {
  return CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
}

TEST(BoxPaint, TheFaceIsShadedByChannel) {
  struct TCase {
    const char* Name;
    COLORREF Face;
    bool Disabled;
    int Bits;
    COLORREF Expected;
  } cases[] = {
      {"lightened", RGB(0xD4, 0xD0, 0xC8), false, 32, RGB(0xE4, 0xE0, 0xD8)},
      {"half when disabled", RGB(0xD4, 0xD0, 0xC8), true, 32, RGB(0xDC, 0xD8, 0xD0)},
      {"darkened: three channels would overflow", RGB(0xFF, 0xFF, 0xF8), false, 24, RGB(0xEF, 0xEF, 0xE8)},
      {"darkened: two channels would overflow", RGB(0xF0, 0x20, 0xF5), false, 32, RGB(0xE0, 0x10, 0xE5)},
      {"one overflowing channel is only capped", RGB(0xFA, 0x0A, 0x0A), false, 32, RGB(0xFF, 0x1A, 0x1A)},
      {"darkening stops at black", RGB(0xFF, 0xFF, 0x04), false, 32, RGB(0xEF, 0xEF, 0x00)},
      {"no shading at 8 bits", RGB(0xD4, 0xD0, 0xC8), false, 8, RGB(0xD4, 0xD0, 0xC8)},
      {"nor at 14", RGB(0x40, 0x40, 0x40), false, 14, RGB(0x40, 0x40, 0x40)},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Expected, ShadedFace(c.Face, c.Disabled, c.Bits)) << c.Name;
}

TEST(BoxPaint, ColoursMixInEighths) {
  struct TCase {
    COLORREF From, To;
    int Eighths;
    COLORREF Expected;
  } cases[] = {
      {RGB(0, 0, 0), RGB(255, 255, 255), 0, RGB(0, 0, 0)},
      {RGB(0, 0, 0), RGB(255, 255, 255), 4, RGB(127, 127, 127)},
      {RGB(0, 0, 0), RGB(255, 255, 255), 8, RGB(255, 255, 255)},
      {RGB(0x10, 0x20, 0x30), RGB(0x90, 0xA0, 0xB0), 2, RGB(0x30, 0x40, 0x50)},
      {RGB(200, 100, 0), RGB(0, 100, 200), 1, RGB(175, 100, 25)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Expected, MixColour(c.From, c.To, c.Eighths)) << c.Eighths;
}

// The bar is a line in the button-face colour with four lines on each side
// that run from it into the face; on screens of 14 bits or fewer only the
// line itself.
TEST(BoxPaint, TheCountdownBarBlendsIntoTheFace) {
  HFONT font = MessageFont();
  const COLORREF buttonFace = GetSysColor(COLOR_BTNFACE);
  const COLORREF dark = RGB(0x40, 0x40, 0x40);
  for (int bits : {32, 8}) {
    SCOPED_TRACE(bits);
    TBitmap bitmap(120, 22);
    TBoxButtonLook look;
    look.Kind = bkClose;
    look.Caption = "";
    look.Text = RGB(255, 255, 255);
    look.Face = dark;
    look.Bar = 80;
    look.BitsPerPixel = bits;
    PaintBoxButton(bitmap.DC(), 120, 22, look, font);
    const COLORREF face = bits > 14 ? RGB(0x50, 0x50, 0x50) : dark;
    EXPECT_EQ(face, bitmap.At(118, 20));
    EXPECT_EQ(buttonFace, bitmap.At(80, 20));
    if (bits > 14) {
      // Each step nearer to the face, on both sides alike.
      int previous = std::abs(static_cast<int>(GetRValue(buttonFace)) - GetRValue(face));
      for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(bitmap.At(80 - k, 11), bitmap.At(80 + k, 11)) << k;
        const int distance = std::abs(static_cast<int>(GetRValue(bitmap.At(80 + k, 11))) - GetRValue(face));
        EXPECT_LT(distance, previous) << k;
        previous = distance;
      }
      EXPECT_EQ(face, bitmap.At(85, 11));
    } else {
      EXPECT_EQ(face, bitmap.At(81, 11));
      EXPECT_EQ(face, bitmap.At(79, 11));
    }
  }
  DeleteObject(font);
}

// Without icon resources every kind still gets a picture of its own at
// (3, 3), and the caption lies where the layout puts it.
TEST(BoxPaint, EveryKindHasItsOwnIconAndTheCaptionIsCentredBesideIt) {
  HFONT font = MessageFont();
  const COLORREF faceColour = RGB(0xC0, 0xC0, 0xC0);
  const COLORREF face = RGB(0xD0, 0xD0, 0xD0);
  std::vector<std::vector<COLORREF>> icons;
  for (int kind = bkMail; kind <= bkCantContinue; ++kind) {
    SCOPED_TRACE(kind);
    const int width = 140;
    TBitmap bitmap(width, 22);
    TBoxButtonLook look;
    look.Kind = kind;
    look.Caption = "continue";
    look.Text = RGB(0, 0, 0);
    look.Face = faceColour;
    PaintBoxButton(bitmap.DC(), width, 22, look, font);
    std::vector<COLORREF> icon;
    int drawn = 0;
    for (int y = 3; y < 19; ++y)
      for (int x = 3; x < 19; ++x) {
        icon.push_back(bitmap.At(x, y));
        drawn += bitmap.At(x, y) != face;
      }
    EXPECT_GT(drawn, 20);
    for (const auto& other : icons) EXPECT_NE(other, icon);
    icons.push_back(icon);
    // Nothing of the icon outside its 16 x 16 square.
    for (int y = 0; y < 22; ++y) {
      EXPECT_EQ(face, bitmap.At(1, y)) << y;
      EXPECT_EQ(face, bitmap.At(width - 1, y)) << y;
    }
    // The caption: (width - text width - 35) / 2 + 27 from the left.
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    SIZE size{};
    GetTextExtentPoint32A(screen, "continue", 8, &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    const int left = (width - size.cx - 35) / 2 + 27;
    int first = width, last = -1;
    for (int x = 20; x < width; ++x)
      for (int y = 0; y < 22; ++y)
        if (bitmap.At(x, y) != face) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    EXPECT_GE(first, left - 1);
    EXPECT_LE(first, left + 3);
    EXPECT_LE(last, left + size.cx + 1);
  }
  DeleteObject(font);
}

// The test program carries "meisave" as a 1064-byte bitmap of 32-bit pixels
// with alpha (blue and opaque on the left, half-transparent red in columns 7
// and 8, transparent green on the right): it is blended over the face with
// weight alpha + 1 in 256ths.
TEST(BoxPaint, ABitmapResourceIsBlendedOverTheFace) {
  HFONT font = MessageFont();
  TBitmap bitmap(140, 22);
  TBoxButtonLook look;
  look.Kind = bkSave;
  look.Caption = "save";
  look.Face = RGB(0xC0, 0xC0, 0xC0);
  look.BitsPerPixel = 8; // no shading: the face stays as given
  PaintBoxButton(bitmap.DC(), 140, 22, look, font);
  auto blend = [](int source, int back, int alpha) { return (source * (alpha + 1) + back * (255 - alpha)) / 256; };
  for (int y = 3; y < 19; ++y) {
    EXPECT_EQ(RGB(blend(0, 0xC0, 255), blend(0, 0xC0, 255), blend(0xFF, 0xC0, 255)), bitmap.At(3, y)) << y;
    EXPECT_EQ(RGB(blend(0xFF, 0xC0, 0x7F), blend(0, 0xC0, 0x7F), blend(0, 0xC0, 0x7F)), bitmap.At(3 + 7, y)) << y;
    EXPECT_EQ(RGB(blend(0, 0xC0, 0), blend(0xFF, 0xC0, 0), blend(0, 0xC0, 0)), bitmap.At(3 + 15, y)) << y;
  }
  DeleteObject(font);
}

// A disabled caption: white one pixel lower right, then the dark shadow.
TEST(BoxPaint, ADisabledCaptionIsEmbossed) {
  HFONT font = MessageFont();
  TBitmap bitmap(140, 22);
  TBoxButtonLook look;
  look.Kind = bkCantContinue;
  look.Caption = "continue";
  look.Face = RGB(0xC0, 0xC0, 0xC0);
  look.Disabled = true;
  PaintBoxButton(bitmap.DC(), 140, 22, look, font);
  int white = 0, shadow = 0;
  for (int x = 20; x < 140; ++x)
    for (int y = 0; y < 22; ++y) {
      white += bitmap.At(x, y) == RGB(255, 255, 255);
      shadow += bitmap.At(x, y) == GetSysColor(COLOR_3DDKSHADOW);
    }
  EXPECT_GT(white, 5);
  EXPECT_GT(shadow, 5);
  EXPECT_EQ(RGB(0xC8, 0xC8, 0xC8), bitmap.At(139, 0)); // half the shade
  DeleteObject(font);
}

} // namespace
