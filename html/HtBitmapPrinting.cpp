/*
 * Keeps the screen's colour depth and palette, and draws bitmaps on a printer canvas as 24-bit
 * pixel data. For a masked picture, PrintMaskedBitmap whitens the hidden pixels in a copy, has
 * OpaqueRegion turn the rest into a clip region, and lets PrintStretchedBitmap draw through it.
 * EnginePalette is shared: the drawing code selects it whenever it is not null, so it must not be
 * deleted during a print.
 */
#include "html/HtBitmapPrinting.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "html/HtColorReduction.h"

int ColorBitsForDepth(int bitsTimesPlanes) {
  if (bitsTimesPlanes <= 4) return 4;
  if (bitsTimesPlanes <= 8) return 8;
  return 24;
}

void InitializeScreenColors() {
  HDC dc = GetDC(nullptr);
  ScreenColorBits = ColorBitsForDepth(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
  // The old palette goes first, so a repeated call does not leak it.
  if (EnginePalette) DeleteObject(EnginePalette);
  EnginePalette = nullptr;
  if (ScreenColorBits == 8) BuildEnginePalette(dc);
  ReleaseDC(nullptr, dc);
}

void FinalizeScreenColors() {
  if (EnginePalette) DeleteObject(EnginePalette);
  EnginePalette = nullptr;
}

void PrintStretchedBitmap(TCanvas& canvas, int x, int y, HBITMAP bitmap, int height, int width) {
  if (!bitmap) return;
  try {
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return;
    std::vector<uint8_t> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(header.data());
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = info.bmWidth;
    bi->bmiHeader.biHeight = info.bmHeight;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = 24;
    bi->bmiHeader.biCompression = BI_RGB;
    // Rows of a device-independent bitmap are padded to 4 bytes: 3 pixels need 9 bytes and take
    // 12.
    std::vector<uint8_t> bits(static_cast<size_t>(AlignedRowBytes(info.bmWidth, 24, 32)) *
                              static_cast<size_t>(info.bmHeight));
    HDC screen = GetDC(nullptr);
    HPALETTE oldScreen = EnginePalette ? SelectPalette(screen, EnginePalette, FALSE) : nullptr;
    int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), bits.data(), bi, DIB_RGB_COLORS);
    if (oldScreen) SelectPalette(screen, oldScreen, FALSE);
    ReleaseDC(nullptr, screen);
    if (rows == 0) return;
    HDC dc = canvas.Handle();
    HPALETTE old = nullptr;
    if (EnginePalette) {
      old = SelectPalette(dc, EnginePalette, FALSE);
      RealizePalette(dc);
    }
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits,
    // which would spoil colours. The canvas gets its former mode back afterwards.
    int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, x, y, width, height, 0, 0, info.bmWidth, info.bmHeight, bits.data(), bi, DIB_RGB_COLORS,
                  SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    if (old) SelectPalette(dc, old, TRUE);
  } catch (...) {
    // A picture that cannot be printed is left out.
  }
}

// Each row is cut into runs of pixels that differ from the key, each run a rectangle one pixel
// high. If only pixels 2 and 3 of row y differ, the rectangle is {2, y, 4, y + 1}.
HRGN OpaqueRegion(TBitmap& bitmap, const XFORM& transform, TColor transparent) {
  TBitmap copy;
  copy.Assign(bitmap);
  // At 32 bits a pixel is one uint32_t, which the row loop relies on. The conversion is done on
  // the copy, so the caller's bitmap keeps its format.
  copy.SetPixelFormat(pf32bit);
  uint32_t key = static_cast<uint32_t>(ColorToRGB(transparent));
  key = (key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16 & 0xFF); // as the pixels hold it: 0x00RRGGBB
  HRGN result = nullptr;
  std::vector<RECT> rects;
  rects.reserve(100);
  auto flush = [&] {
    if (rects.empty()) return;
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* rd = reinterpret_cast<RGNDATA*>(data.data());
    rd->rdh.dwSize = sizeof(RGNDATAHEADER);
    rd->rdh.iType = RDH_RECTANGLES;
    rd->rdh.nCount = static_cast<DWORD>(rects.size());
    rd->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    rd->rdh.rcBound = RECT{0, 0, copy.Width(), copy.Height()};
    std::memcpy(rd->Buffer, rects.data(), rects.size() * sizeof(RECT));
    HRGN part = ExtCreateRegion(&transform, static_cast<DWORD>(data.size()), rd);
    rects.clear();
    if (!part) return;
    if (!result) {
      // The first part becomes the result itself; later ones are merged into it and deleted.
      result = part;
    } else {
      CombineRgn(result, result, part, RGN_OR);
      DeleteObject(part);
    }
  };
  for (int y = 0; y < copy.Height(); ++y) {
    const auto* row = static_cast<const uint32_t*>(copy.ScanLine(y));
    int x = 0;
    while (x < copy.Width()) {
      while (x < copy.Width() && (row[x] & 0xFFFFFF) == key) ++x;
      int start = x;
      while (x < copy.Width() && (row[x] & 0xFFFFFF) != key) ++x;
      if (x > start) {
        rects.push_back(RECT{start, y, x, y + 1});
        // Handing over at most 2000 rectangles at a time bounds the size of a single region call.
        if (rects.size() >= 2000) flush();
      }
    }
  }
  // Adds the runs left over since the last full batch.
  flush();
  return result;
}

void PrintMaskedBitmap(TCanvas& canvas, int x, int y, int width, int height, TBitmap& picture, TBitmap& mask,
                       int firstRow, int rowCount) {
  if (picture.Empty() || rowCount <= 0 || picture.Width() <= 0) return;
  try {
    // Always copies: ORing the mask in must not whiten the shared cached picture.
    TBitmap part(picture.Width(), rowCount, pf24bit);
    TBitmap partMask(mask.Width(), rowCount, pf1bit);
    HDC dst = part.Canvas()->Handle();
    BitBlt(dst, 0, 0, picture.Width(), rowCount, picture.Canvas()->Handle(), 0, firstRow, SRCCOPY);
    BitBlt(partMask.Canvas()->Handle(), 0, 0, mask.Width(), rowCount, mask.Canvas()->Handle(), 0, firstRow, SRCCOPY);
    // A one-bit source takes the target's background colour for white and its text colour for
    // black. ORing therefore turns masked pixels white and leaves the others as they were.
    SetBkColor(dst, RGB(255, 255, 255));
    SetTextColor(dst, RGB(0, 0, 0));
    BitBlt(dst, 0, 0, picture.Width(), rowCount, partMask.Canvas()->Handle(), 0, 0, SRCPAINT);
    HDC dc = canvas.Handle();
    // Clip regions are in device units, while x, y, width and height are logical. With a viewport
    // of 600 over a window of 300, sx is 2, so x = 10 becomes 20, and a picture 50 wide printed
    // 100 wide is scaled by 4.
    SIZE viewport{1, 1}, window{1, 1};
    GetViewportExtEx(dc, &viewport);
    GetWindowExtEx(dc, &window);
    double sx = window.cx ? static_cast<double>(viewport.cx) / window.cx : 1;
    double sy = window.cy ? static_cast<double>(viewport.cy) / window.cy : 1;
    XFORM transform{static_cast<FLOAT>(static_cast<double>(width) / picture.Width() * sx), 0, 0,
                    static_cast<FLOAT>(static_cast<double>(height) / rowCount * sy), static_cast<FLOAT>(sx * x),
                    static_cast<FLOAT>(sy * y)};
    HRGN region = OpaqueRegion(partMask, transform, RGB(255, 255, 255));
    if (!region) return;
    // GetClipRgn fills an existing region and returns 1 only if the canvas has a clip. That clip
    // is intersected with the new one, so nothing prints outside it, and is put back at the end.
    HRGN oldClip = CreateRectRgn(0, 0, 0, 0);
    bool hadClip = GetClipRgn(dc, oldClip) == 1;
    if (hadClip) CombineRgn(region, region, oldClip, RGN_AND);
    SelectClipRgn(dc, region);
    PrintStretchedBitmap(canvas, x, y, part.Handle(), height, width);
    SelectClipRgn(dc, hadClip ? oldClip : nullptr);
    DeleteObject(oldClip);
    DeleteObject(region);
  } catch (...) {
    // A picture that cannot be printed is left out.
  }
}

// Only a side of exactly one pixel grows: 1 x 8 with a width of 300 asked for becomes 100 x 8. The
// caller owns the result.
TBitmap* StretchThinPicture(TGraphic& graphic, int width, int height) {
  auto result = std::make_unique<TBitmap>();
  result->Assign(graphic);
  int w = graphic.Width(), h = graphic.Height();
  if (w == 1) w = std::min(100, width);
  if (graphic.Height() == 1) h = std::min(100, height);
  w = std::max(w, 1);
  h = std::max(h, 1);
  result->SetSize(w, h);
  result->Canvas()->StretchDraw(TRect(0, 0, w, h), &graphic);
  return result.release();
}
