// Pixel probes read scan lines directly (colour-table formats through their
// table), so a probe never depends on how GDI would map a colour.
#include "tests/ImageTesting.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/ImageLists.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"

namespace testsupport {

namespace {

// Turns bitmaps, image lists and areas of the screen into plain pixel values that tests can
// compare. The colour checks, counts and image comparison read through PixelAt, which gives
// 0x00BBGGRR whatever the format; screen grabs stay as words with blue in the lowest byte, so the
// two kinds do not compare directly. A golden check loads the stored BMP and hands both images to
// ImagesMatch, which saves pictures of a failure as artifacts before it reports.
TColor FromQuad(uint32_t q) { return RGBColor((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF); }

std::string ColorText(TColor c) {
  char text[16];
  std::snprintf(text, sizeof(text), "%06X", static_cast<unsigned>(c) & 0xFFFFFFu);
  return text;
}

// Creates each prefix that ends before a separator, then the whole path. Starting at length 3
// steps over a drive root: "C:/a/b" makes "C:/a", then "C:/a/b".
bool EnsureFolder(const std::string& path) {
  std::wstring wide(path.begin(), path.end());
  // Every level, so a fresh build folder works too.
  for (size_t i = 3; i <= wide.size(); ++i)
    if (i == wide.size() || wide[i] == L'\\' || wide[i] == L'/') CreateDirectoryW(wide.substr(0, i).c_str(), nullptr);
  // CreateDirectoryW also fails for a folder that already exists, so its results are ignored and
  // this check decides. A plain file of that name gives false.
  DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string GoldenPath(const std::string& name) { return SourcePath("tests/golden/" + name + ".bmp"); }

} // namespace

std::vector<TColor> ImageListPixels(TCustomImageList& list, int index) {
  TBitmap b(list.Width(), list.Height(), pf32bit);
  // The background is filled first, so pixels the image leaves untouched have a known colour and
  // equal images give equal lists.
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect(0, 0, b.Width(), b.Height()));
  list.Draw(*b.Canvas(), 0, 0, index, dsTransparent, itImage, true);
  // GDI may still hold the drawing in its batch, while PixelAt reads the bitmap's memory directly.
  GdiFlush();
  std::vector<TColor> pixels;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) pixels.push_back(PixelAt(b, x, y));
  return pixels;
}

std::vector<uint32_t> ScreenPixels(const TRect& r) {
  const int w = r.Width(), h = r.Height();
  if (w <= 0 || h <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's DC: a fresh memory DC holds a monochrome bitmap, and one compatible
  // with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.Left, r.Top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a DC.
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = w;
  info.biHeight = -h; // top row first
  info.biPlanes = 1;
  info.biBitCount = 32;
  // Rows of 32-bit pixels need no padding, so w * h words hold the whole image.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

std::vector<uint32_t> ShownPixels(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  // The rectangle is taken once, before the waiting starts; a window that moves meanwhile is not
  // followed.
  return ShownPixels(TRect{r.left, r.top, r.right, r.bottom});
}

std::vector<uint32_t> ShownPixels(const TRect& r, int steadyMs, int ms) {
  std::vector<uint32_t> last = ScreenPixels(r);
  // Ends when two grabs in a row are equal. With 40 and 1600 that is at most 40 rounds. steadyMs
  // must be above zero, since it is what moves the count on.
  for (int waited = 0; waited < ms; waited += steadyMs) {
    // The condition is never true, so this pumps messages for the full steadyMs.
    PumpUntil([] { return false; }, steadyMs);
    std::vector<uint32_t> now = ScreenPixels(r);
    if (now == last) break;
    last = std::move(now);
  }
  return last;
}

TColor PixelAt(TBitmap& bitmap, int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return clNone;
  if (bitmap.PixelFormat() == pfDevice) return bitmap.Canvas()->Pixels(x, y);
  auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  const auto& table = bitmap.ColorTable();
  // An index past the end of the colour table reads as black.
  auto indexed = [&](unsigned index) { return index < table.size() ? FromQuad(table[index]) : clBlack; };
  switch (bitmap.PixelFormat()) {
  // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
  case pf1bit: return indexed((row[x / 8] >> (7 - x % 8)) & 1);
  // Two pixels share a byte, the even one in the high half: x = 5 takes the low half of byte 2.
  case pf4bit: return indexed((x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4));
  case pf8bit: return indexed(row[x]);
  case pf24bit: return RGBColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
  default: return RGBColor(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
  }
}

// Compares the low 24 bits alone, channel by channel, so callers resolve system colours with
// ColorToRGB first.
bool ColorNear(TColor a, TColor b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

::testing::AssertionResult PixelIs(TBitmap& bitmap, int x, int y, TColor expected, int tolerance) {
  TColor actual = PixelAt(bitmap, x, y);
  expected = ColorToRGB(expected);
  // clNone is ruled out first, because ColorNear ignores the top byte and could take it for an
  // ordinary colour.
  if (actual != clNone && ColorNear(actual, expected, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                       << (actual == clNone ? std::string("outside") : ColorText(actual))
                                       << ", expected " << ColorText(expected) << " (BGR, tolerance " << tolerance
                                       << ")";
}

int CountPixels(TBitmap& bitmap, const TRect& r, TColor color, int tolerance) {
  int count = 0;
  color = ColorToRGB(color);
  // Right and Bottom are exclusive. Clipping here also keeps PixelAt from answering clNone.
  for (int y = std::max(0, r.Top); y < std::min(bitmap.Height(), r.Bottom); ++y)
    for (int x = std::max(0, r.Left); x < std::min(bitmap.Width(), r.Right); ++x)
      if (ColorNear(PixelAt(bitmap, x, y), color, tolerance)) ++count;
  return count;
}

std::string ArtifactPath(const std::string& name) {
  std::string folder = SourcePath("build/x64/test-artifacts");
  EnsureFolder(folder);
  return folder + "/" + name;
}

void SaveArtifact(TBitmap& bitmap, const std::string& name) { bitmap.SaveToFile(ArtifactPath(name + ".bmp")); }

::testing::AssertionResult ImagesMatch(TBitmap& expected, TBitmap& actual, const std::string& name,
                                       TImageTolerance tolerance) {
  auto fail = [&](const std::string& why) {
    SaveArtifact(actual, name + ".actual");
    SaveArtifact(expected, name + ".expected");
    return ::testing::AssertionFailure() << name << ": " << why << "; see " << ArtifactPath(name + ".*.bmp");
  };
  // Sizes must agree before the loop, which reads both images at the same coordinates.
  if (expected.Width() != actual.Width() || expected.Height() != actual.Height())
    return fail(Format("size %d x %d, expected %d x %d",
                       {actual.Width(), actual.Height(), expected.Width(), expected.Height()}));
  int width = actual.Width(), height = actual.Height();
  TBitmap diff(width, height, pf24bit);
  int different = 0;
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    auto* out = static_cast<uint8_t*>(diff.ScanLine(y));
    for (int x = 0; x < width; ++x) {
      TColor a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
      int delta = 0;
      for (int shift = 0; shift < 24; shift += 8)
        delta = std::max(delta, std::abs(((a >> shift) & 0xFF) - ((e >> shift) & 0xFF)));
      // Counts differences within the tolerance too, so the message gives the true maximum.
      worst = std::max(worst, delta);
      uint8_t* p = out + x * 3;
      // The limit itself still passes: with 8 allowed, a delta of 8 is accepted and 9 is counted.
      if (delta > tolerance.MaxChannelDelta) {
        ++different;
        p[0] = 0; p[1] = 0; p[2] = 255;
      } else {
        // Faded copy of the actual pixel: the differences stand out.
        p[0] = static_cast<uint8_t>(192 + GetBValue(a) / 4);
        p[1] = static_cast<uint8_t>(192 + GetGValue(a) / 4);
        p[2] = static_cast<uint8_t>(192 + GetRValue(a) / 4);
      }
    }
  }
  // An image without pixels gives 0 instead of a division by zero. 3 differing pixels in 200 x 100
  // give 0.00015.
  double fraction = width > 0 && height > 0 ? static_cast<double>(different) / (static_cast<double>(width) * height) : 0;
  if (different == 0 || fraction <= tolerance.MaxDifferentFraction) return ::testing::AssertionSuccess();
  // Saved here and not in fail, since a size mismatch has no difference image.
  SaveArtifact(diff, name + ".diff");
  char text[160];
  std::snprintf(text, sizeof(text), "%d of %d pixels differ (largest channel difference %d, allowed %d on %.4f of the pixels)",
                different, width * height, worst, tolerance.MaxChannelDelta, tolerance.MaxDifferentFraction);
  return fail(text);
}

::testing::AssertionResult MatchesGolden(TBitmap& actual, const std::string& name, TImageTolerance tolerance) {
  std::string path = GoldenPath(name);
  const char* update = std::getenv("LEXARO_UPDATE_GOLDEN");
  // Only the exact value "1" updates; the new image is then accepted without any comparison.
  if (update && std::string(update) == "1") {
    EnsureFolder(SourcePath("tests/golden"));
    actual.SaveToFile(path);
    return ::testing::AssertionSuccess();
  }
  if (!FileExists(path)) {
    SaveArtifact(actual, name + ".actual");
    return ::testing::AssertionFailure() << "no golden image " << path << "; the actual image is "
                                         << ArtifactPath(name + ".actual.bmp");
  }
  TBitmap expected;
  expected.LoadFromFile(path);
  return ImagesMatch(expected, actual, name, tolerance);
}

} // namespace testsupport
