// Drawing an image list image leaves exactly the pixels the system's own
// image-list draw leaves, the first time and every later time, after the
// list changes, on 32-bit and 24-bit targets, for images with a mask and for
// images with partial alpha.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/ImageLists.h"

namespace {

// A 32-bit (or 24-bit) memory target whose pixels the test writes and reads.
struct TTarget {
  int W, H, Bits;
  HBITMAP Bitmap = nullptr;
  HDC DC = nullptr;
  HGDIOBJ Old = nullptr;
  uint8_t* Pixels = nullptr;
  TTarget(int w, int h, int bits) : W(w), H(h), Bits(bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(bits);
    void* raw = nullptr;
    Bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &raw, nullptr, 0);
    Pixels = static_cast<uint8_t*>(raw);
    DC = CreateCompatibleDC(nullptr);
    Old = SelectObject(DC, Bitmap);
  }
  ~TTarget() {
    SelectObject(DC, Old);
    DeleteDC(DC);
    DeleteObject(Bitmap);
  }
  TTarget(const TTarget&) = delete;
  TTarget& operator=(const TTarget&) = delete;
  size_t Size() const { return static_cast<size_t>(((W * Bits / 8 + 3) & ~3) * H); }
  // A background where every byte differs from its neighbours, alpha included.
  void Paint(uint32_t seed) {
    GdiFlush();
    uint32_t v = seed;
    for (size_t i = 0; i < Size(); ++i) {
      v = v * 1103515245u + 12345u;
      Pixels[i] = static_cast<uint8_t>(v >> 16);
    }
  }
  std::vector<uint8_t> Take() {
    GdiFlush();
    return std::vector<uint8_t>(Pixels, Pixels + Size());
  }
};

void FillCacheRect(TBitmap& b, const TRect& r, TColor color) {
  b.Canvas()->Brush()->SetColor(color);
  b.Canvas()->FillRect(r);
}

// Where the list's drawing (mine) differs from the system's, "" when nowhere.
std::string FirstDifference(TTarget& mine, TTarget& system) {
  std::vector<uint8_t> a = mine.Take(), b = system.Take();
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " where the system leaves " +
             std::to_string(b[i]);
  return "";
}

// Draws image index with the list, then with the system's call on the same
// background, and tells where the two differ.
std::string Compare(TCustomImageList& list, int index, int x, int y, int bits, TDrawingStyle style, uint32_t seed) {
  TTarget mine(40, 40, bits), system(40, 40, bits);
  mine.Paint(seed);
  system.Paint(seed);
  TCanvas canvas;
  canvas.SetHandle(mine.DC);
  list.Draw(canvas, x, y, index, style, itImage);
  canvas.SetHandle(nullptr);
  ImageList_DrawEx(list.Handle(), index, system.DC, x, y, 0, 0, CLR_DEFAULT, CLR_NONE,
                   style == dsTransparent ? ILD_TRANSPARENT : ILD_NORMAL);
  return FirstDifference(mine, system);
}

struct TCase {
  int Index, X, Y, Bits;
  TDrawingStyle Style;
};

// Image 0: red with transparent fuchsia columns and a black pixel; 1: green;
// 2: a ring whose middle is transparent.
void AddMaskedImages(TImageList& list) {
  TBitmap strip(48, 16, pf32bit);
  FillCacheRect(strip, TRect(0, 0, 16, 16), 0x0000FF);
  FillCacheRect(strip, TRect(0, 0, 4, 16), clFuchsia);
  FillCacheRect(strip, TRect(8, 8, 9, 9), 0x000000);
  FillCacheRect(strip, TRect(16, 0, 32, 16), 0x00FF00);
  FillCacheRect(strip, TRect(32, 0, 48, 16), 0xFF8040);
  FillCacheRect(strip, TRect(36, 4, 44, 12), clFuchsia);
  list.AddMasked(strip, clFuchsia);
}

} // namespace

TEST(ImageListDrawCache, MaskedImagesLeaveTheSystemsPixels) {
  TImageList list(nullptr, 16, 16);
  AddMaskedImages(list);
  const TCase cases[] = {
      {0, 3, 5, 32, dsNormal}, {1, 0, 0, 32, dsNormal},      {2, 20, 20, 32, dsTransparent},
      {0, -6, -3, 32, dsNormal}, {2, 30, 32, 32, dsNormal}, // cut at the target's edges
      {0, 4, 4, 24, dsNormal},   {2, 7, 1, 24, dsTransparent},
  };
  for (int round = 0; round < 3; ++round) // learnt on the first draw, kept after
    for (const TCase& c : cases)
      EXPECT_EQ(Compare(list, c.Index, c.X, c.Y, c.Bits, c.Style, 77u + static_cast<uint32_t>(round)), "")
          << "image " << c.Index << " at " << c.X << "," << c.Y << " on " << c.Bits << " bits, round " << round;
}

TEST(ImageListDrawCache, ChangesToTheListAreDrawnAtOnce) {
  TImageList list(nullptr, 16, 16);
  AddMaskedImages(list);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Compare(list, i, 2, 2, 32, dsNormal, 5), "");
  // A new image in place of image 1, a new background colour, deleted and
  // inserted images: each draw shows the list as it is now.
  TBitmap blue(16, 16, pf32bit);
  FillCacheRect(blue, TRect(0, 0, 16, 16), 0xFF0000);
  FillCacheRect(blue, TRect(0, 0, 16, 2), clFuchsia);
  list.ReplaceMasked(1, blue, clFuchsia);
  EXPECT_EQ(Compare(list, 1, 2, 2, 32, dsNormal, 6), "") << "replaced";
  list.SetBkColor(0x00FFFF);
  EXPECT_EQ(Compare(list, 0, 2, 2, 32, dsNormal, 7), "") << "background colour";
  EXPECT_EQ(Compare(list, 2, 2, 2, 32, dsTransparent, 7), "") << "background colour, transparent style";
  list.SetBkColor(clNone);
  list.Delete(0);
  EXPECT_EQ(Compare(list, 0, 2, 2, 32, dsNormal, 8), "") << "image 0 after a deletion";
  ASSERT_EQ(list.Count(), 2);
  TBitmap yellow(16, 16, pf32bit);
  FillCacheRect(yellow, TRect(0, 0, 16, 16), 0x00FFFF);
  list.InsertMasked(0, yellow, clFuchsia);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Compare(list, i, 2, 2, 32, dsNormal, 9), "") << "after an insertion, " << i;
}

// An image with partial alpha mixes with what is under it: every draw
// still leaves what the system leaves.
TEST(ImageListDrawCache, PartialAlphaImagesLeaveTheSystemsPixels) {
  TImageList list(nullptr, 8, 8);
  TBitmap image(8, 8, pf32bit);
  for (int y = 0; y < 8; ++y) {
    auto* row = static_cast<uint32_t*>(image.ScanLine(y));
    for (int x = 0; x < 8; ++x) {
      uint32_t a = static_cast<uint32_t>(x * 36);
      row[x] = a << 24 | (a * 200 / 255) << 16 | (a * 50 / 255); // premultiplied
    }
  }
  list.Add(image);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Compare(list, 0, 3, 3, 32, dsNormal, 40u + static_cast<uint32_t>(round)), "") << round;
    EXPECT_EQ(Compare(list, 0, 1, 2, 24, dsTransparent, 50u + static_cast<uint32_t>(round)), "") << round;
  }
}

// A disabled image shows its shape in the button-shadow colour over its
// shape in the highlight colour one pixel lower right, and nothing else;
// every later draw, and a draw after the list changed, shows the list as it
// is then. The expected picture is made here from the images' known shapes.
TEST(ImageListDrawCache, DisabledImagesShowTheirShapeTwice) {
  TImageList list(nullptr, 16, 16);
  AddMaskedImages(list);
  // Where each picture shows (the fuchsia parts are transparent): 0 red
  // but its left columns, 1 green all over, 2 a ring, 3 blue below its top
  // two rows.
  auto shows = [](int picture, int x, int y) {
    if (x < 0 || y < 0 || x >= 16 || y >= 16) return false;
    switch (picture) {
    case 0: return x >= 4;
    case 1: return true;
    case 2: return !(x >= 4 && x < 12 && y >= 4 && y < 12);
    default: return y >= 2;
    }
  };
  const uint32_t shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  auto rgb = [](uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); };
  auto check = [&](int index, int picture, int x0, int y0, uint32_t seed) -> std::string {
    TTarget target(40, 40, 32);
    target.Paint(seed);
    std::vector<uint8_t> before = target.Take();
    TCanvas canvas;
    canvas.SetHandle(target.DC);
    list.Draw(canvas, x0, y0, index, false);
    canvas.SetHandle(nullptr);
    std::vector<uint8_t> after = target.Take();
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        size_t at = static_cast<size_t>((y * 40 + x) * 4);
        uint32_t was = before[at] | before[at + 1] << 8 | before[at + 2] << 16;
        uint32_t want = shows(picture, x - x0, y - y0)           ? rgb(shadow)
                        : shows(picture, x - x0 - 1, y - y0 - 1) ? rgb(light)
                                                                 : was;
        uint32_t got = after[at] | after[at + 1] << 8 | after[at + 2] << 16;
        if (got != want)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) + " for " +
                 std::to_string(want);
      }
    return "";
  };
  for (int round = 0; round < 3; ++round) // made on the first draw, kept after
    for (int index = 0; index < 3; ++index)
      EXPECT_EQ(check(index, index, 3 + index * 5, 7, 90u + static_cast<uint32_t>(round)), "")
          << "image " << index << ", round " << round;
  EXPECT_EQ(check(2, 2, -5, 30, 99), "") << "cut at the target's edges";
  // An enabled draw between disabled ones changes nothing of them.
  ASSERT_EQ(Compare(list, 1, 2, 2, 32, dsNormal, 5), "");
  TBitmap blue(16, 16, pf32bit);
  FillCacheRect(blue, TRect(0, 0, 16, 16), 0xFF0000);
  FillCacheRect(blue, TRect(0, 0, 16, 2), clFuchsia);
  list.ReplaceMasked(1, blue, clFuchsia);
  EXPECT_EQ(check(1, 3, 4, 4, 100), "") << "the replaced image's shape";
  list.Delete(0);
  EXPECT_EQ(check(0, 3, 4, 4, 101), "") << "the images moved up after a deletion";
  EXPECT_EQ(check(1, 2, 4, 4, 102), "");
}

namespace {

// DrawFlags against the system's draw with the same flags, as Compare.
std::string CompareFlags(TCustomImageList& list, int index, int x, int y, int bits, UINT flags, uint32_t seed) {
  TTarget mine(40, 40, bits), system(40, 40, bits);
  mine.Paint(seed);
  system.Paint(seed);
  list.DrawFlags(mine.DC, x, y, index, flags);
  ImageList_DrawEx(list.Handle(), index, system.DC, x, y, 0, 0, CLR_DEFAULT, CLR_NONE, flags);
  return FirstDifference(mine, system);
}

} // namespace

// The bars' draws - plain, transparent, and half blended for a disabled
// button - leave the system's pixels whatever the list holds: masked images
// (black pixels, transparent columns, a ring), images past the first row of
// the system's own bitmap, an image whose colour under its mask is not
// black, partial alpha, a background colour, and the list changed between
// draws; at odd and even places, cut at the edges, on 32 and 24 bits.
TEST(ImageListDrawCache, DrawsWithSystemFlagsLeaveTheSystemsPixels) {
  TImageList list(nullptr, 16, 16);
  AddMaskedImages(list); // 0, 1, 2
  for (int i = 0; i < 6; ++i) { // 3 to 8: stripes of two colours, every other one cut by the mask
    TBitmap stripes(16, 16, pf32bit);
    for (int y = 0; y < 16; y += 2) FillCacheRect(stripes, TRect(0, y, 16, y + 1), 0x102030 * (i + 1));
    FillCacheRect(stripes, TRect(i, 0, i + 3, 16), clFuchsia);
    list.AddMasked(stripes, clFuchsia);
  }
  TBitmap under(16, 16, pf32bit), mask(16, 16, pf32bit); // 9: colour left under the white of its mask
  FillCacheRect(under, TRect(0, 0, 16, 16), 0x3060C0);
  FillCacheRect(mask, TRect(0, 0, 16, 16), clBlack);
  FillCacheRect(mask, TRect(5, 5, 11, 11), clWhite);
  list.Add(under, &mask);
  TBitmap alpha(16, 16, pf32bit); // 10: partial alpha
  for (int y = 0; y < 16; ++y) {
    auto* row = static_cast<uint32_t*>(alpha.ScanLine(y));
    for (int x = 0; x < 16; ++x) {
      uint32_t a = static_cast<uint32_t>(x * 17);
      row[x] = a << 24 | (a * 90 / 255) << 8 | (a * 160 / 255);
    }
  }
  list.Add(alpha);
  ASSERT_EQ(list.Count(), 11);
  const UINT flags[] = {ILD_TRANSPARENT, ILD_TRANSPARENT | ILD_BLEND50, ILD_NORMAL};
  const struct {
    int X, Y, Bits;
  } places[] = {{0, 0, 32}, {3, 5, 32}, {8, 1, 32}, {-5, -2, 32}, {30, 31, 32}, {1, 1, 24}};
  auto all = [&](const char* when, uint32_t seed) {
    for (UINT f : flags)
      for (int index = 0; index < list.Count(); ++index)
        for (const auto& p : places)
          EXPECT_EQ(CompareFlags(list, index, p.X, p.Y, p.Bits, f, seed), "")
              << when << ": flags " << f << ", image " << index << " at " << p.X << "," << p.Y << " on " << p.Bits;
  };
  all("first draws", 11);
  all("kept", 12);
  TBitmap blue(16, 16, pf32bit);
  FillCacheRect(blue, TRect(0, 0, 16, 16), 0xFF0000);
  FillCacheRect(blue, TRect(0, 0, 16, 2), clFuchsia);
  list.ReplaceMasked(4, blue, clFuchsia);
  list.Delete(0);
  all("replaced and deleted", 13);
  list.SetBkColor(0x00FFFF);
  all("a background colour", 14);
}
