// Frames, bevels and wrapped text drawn on a memory bitmap, and large buffers.
#include <windows.h>

#include "html/HtFrames.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

namespace {

// A 24-bit white bitmap selected into a memory device context.
class TMemoryCanvas {
public:
  // The constructor ties device context and pixel memory together: GDI draws through FDC into the
  // DIB section, and FBits points straight at the same bytes, so Pixel needs no GetPixel call. The
  // bitmap that the context held before is kept in FOld for the destructor.
  TMemoryCanvas(int width, int height) : FWidth(width), FHeight(height) {
    FDC = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 in memory is the top row and Pixel can
    // use y directly.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    FBitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &FBits, nullptr, 0);
    FOld = SelectObject(FDC, FBitmap);
    RECT all{0, 0, width, height};
    FillRect(FDC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // The order matters: GDI does not delete a bitmap that is still selected, so the old one goes
  // back in first, and the device context goes last.
  ~TMemoryCanvas() {
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  HDC DC() const { return FDC; }
  // The pixel as red, green, blue (0xRRGGBB).
  unsigned Pixel(int x, int y) const {
    // GDI may batch drawing calls. Without the flush the memory could be read before the drawing
    // has reached it.
    GdiFlush();
    // DIB rows are padded to a multiple of 4 bytes: a width of 61 would need 183 bytes and take
    // 184.
    const auto* row = static_cast<const unsigned char*>(FBits) + static_cast<size_t>(y) * ((FWidth * 3 + 3) & ~3);
    const unsigned char* p = row + x * 3;
    // A 24-bit pixel is stored blue, green, red, so p[2] is the red byte.
    return (static_cast<unsigned>(p[2]) << 16) | (static_cast<unsigned>(p[1]) << 8) | p[0];
  }
  // Counts over the full width from row top up to, but not including, row bottom. A pixel that is
  // only slightly off white counts too, so smoothed text edges are seen.
  int CountNotWhite(int top, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < FWidth; ++x) n += Pixel(x, y) != 0xFFFFFF;
    return n;
  }

private:
  int FWidth, FHeight;
  HDC FDC;
  HBITMAP FBitmap;
  HGDIOBJ FOld;
  void* FBits = nullptr;
};

// A COLORREF holds red in its lowest byte. The channels are turned round here to compare with
// Pixel: 0x0000FF, pure red, becomes 0xFF0000.
unsigned Sys(int index) {
  COLORREF c = GetSysColor(index);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

} // namespace

TEST(FramesTest, BevelsAndBoxes) {
  TMemoryCanvas canvas(60, 60);
  // The last two arguments are bottom and right, in that order, as the second call shows with left
  // 30 and right 45. Both far edges are drawn on the given coordinate itself, here 20.
  DrawBevel(canvas.DC(), 5, 5, false, RGBColor(255, 0, 0), RGBColor(0, 0, 255), 20, 20);
  EXPECT_EQ(canvas.Pixel(5, 12), 0xFF0000u);  // left edge: dark
  EXPECT_EQ(canvas.Pixel(12, 5), 0xFF0000u);  // top edge: dark
  EXPECT_EQ(canvas.Pixel(20, 12), 0x0000FFu); // right edge: light
  EXPECT_EQ(canvas.Pixel(12, 20), 0x0000FFu); // bottom edge: light
  EXPECT_EQ(canvas.Pixel(12, 12), 0xFFFFFFu);
  DrawBevel(canvas.DC(), 30, 5, true, RGBColor(255, 0, 0), RGBColor(0, 0, 255), 20, 45);
  EXPECT_EQ(canvas.Pixel(30, 12), 0x0000FFu); // swapped

  TMemoryCanvas box(60, 60);
  // The samples at 18 and 42 lie 2 pixels outside the square from 20 to 40, so the bands must grow
  // outwards from it.
  DrawBevelBox(box.DC(), 20, 4, false, RGBColor(0, 128, 0), RGBColor(255, 255, 0), 20, 40, 40);
  EXPECT_EQ(box.Pixel(18, 30), 0x008000u); // left band
  EXPECT_EQ(box.Pixel(30, 18), 0x008000u); // top band
  EXPECT_EQ(box.Pixel(42, 30), 0xFFFF00u); // right band
  EXPECT_EQ(box.Pixel(30, 42), 0xFFFF00u); // bottom band
  EXPECT_EQ(box.Pixel(30, 30), 0xFFFFFFu); // inside stays as it was
}

TEST(FramesTest, ControlAndSunkenFrames) {
  TMemoryCanvas canvas(80, 40);
  // The two frames stand side by side, from x 2 to 40 and from 42 to 78, so neither disturbs the
  // other's samples.
  DrawControlFrame(canvas.DC(), 2, 2, true, false, false, 30, 40);
  EXPECT_EQ(canvas.Pixel(20, 15), Sys(COLOR_BTNFACE));
  EXPECT_EQ(canvas.Pixel(20, 2), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(canvas.Pixel(38, 15), 0xC0C0C0u);
  DrawControlFrame(canvas.DC(), 42, 2, false, false, true, 30, 78);
  EXPECT_EQ(canvas.Pixel(60, 15), 0xFFFFFFu);
  EXPECT_EQ(canvas.Pixel(60, 2), 0xC0C0C0u);

  TSectionList doc;
  doc.BackgroundColor = clWhite;
  TMemoryCanvas sunken(40, 40);
  DrawSunkenFrame(doc, sunken.DC(), 10, 1, false, 10, 30, 30);
  EXPECT_EQ(sunken.Pixel(10, 20), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(sunken.Pixel(30, 20), 0xC0C0C0u); // light grey on a white page
}

TEST(FramesTest, WrappedTextStaysInItsRectangle) {
  TMemoryCanvas canvas(200, 100);
  // A negative height asks for a character height of 12 pixels. The line height is measured
  // afterwards instead of assumed, since it depends on the font that Windows picks.
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  HGDIOBJ old = SelectObject(canvas.DC(), font);
  SIZE a{};
  GetTextExtentPoint32W(canvas.DC(), L"A", 1, &a);
  int line = a.cy;
  // Narrow enough for one word a line, tall enough for two lines only.
  WrapTextInRect(canvas.DC(), 0, 0, L"mmmm mmmm mmmm mmmm", 60, 2 * line + line / 2);
  EXPECT_GT(canvas.CountNotWhite(0, line), 0);
  EXPECT_GT(canvas.CountNotWhite(line, 2 * line), 0);
  // A line that fits only in part must be left out. With a line height of 14 the rectangle is 35
  // high: rows 0 to 27 carry two lines, and from row 28 on everything stays white.
  EXPECT_EQ(canvas.CountNotWhite(2 * line, 100), 0);
  // The font has to be out of the device context before it can be deleted.
  SelectObject(canvas.DC(), old);
  DeleteObject(font);
}

TEST(FramesTest, LargeBuffers) {
  // The sizes surround the limit tested below: 65280 is the first size above 65279 and so the
  // smallest that comes with a handle.
  for (size_t size : {size_t{16}, size_t{65280}, size_t{1} << 20}) {
    AllocRec* buffer = AllocBuffer(size);
    ASSERT_NE(buffer->Ptr, nullptr);
    EXPECT_EQ(buffer->ASize, size);
    EXPECT_EQ(buffer->AHandle != nullptr, size > 65279);
    // Writing the last byte shows that the memory really reaches as far as ASize says.
    static_cast<char*>(buffer->Ptr)[size - 1] = 'x';
    FreeBuffer(buffer);
  }
}

} // namespace htmltest
