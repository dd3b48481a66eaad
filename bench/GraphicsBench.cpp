// Drawing and picture throughput: canvas text with and without object changes
// between calls (what lazy selection costs), fills, BMP save and load, and
// JPEG decoding at the sizes of pictures in pages.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/JpegImage.h"
#include "platform/rtl/Streams.h"

namespace {

template <class F>
void Measure(const char* name, int count, const char* unit, F&& body) {
  bench::PrintMicrosecondsPerCall(name, 40, count, unit, false, body);
}

// Fills every row with Width * 3 bytes, so the bitmap must have 24-bit pixels: a narrower format
// would be written past its row's end. Rows are fetched one by one through ScanLine, which leaves
// their order and padding to the bitmap. The cast keeps the low byte: x = 100, y = 50 gives 850 ^
// 11 = 857, stored as 89.
void Pattern(TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < bitmap.Width() * 3; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 3) ^ (x / 9));
  }
}

} // namespace

int main() {
  TBitmap page(800, 600, pf32bit);
  TCanvas* canvas = page.Canvas();
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(10);
  canvas->Brush()->SetStyle(bsClear);
  Measure("TextOut, same font", 20000, "us/call", [&](int i) { canvas->TextOut(i % 700, i % 580, "In the beginning"); });
  Measure("TextOutW, same font", 20000, "us/call",
          [&](int i) { canvas->TextOutW(i % 700, i % 580, L"\x0395\x03bd \x03b1\x03c1\x03c7\x1fc7"); });
  // The size alternates between 9 and 10, so no two calls in a row can share a font.
  Measure("TextOut, font size changed each call", 20000, "us/call", [&](int i) {
    canvas->Font()->SetSize(9 + i % 2);
    canvas->TextOut(i % 700, i % 580, "In the beginning");
  });
  Measure("TextExtent", 20000, "us/call", [&](int) { canvas->TextExtent("In the beginning was the Word"); });
  Measure("FillRect 100x20, colour changed", 20000, "us/call", [&](int i) {
    canvas->Brush()->SetColor(i & 1 ? clRed : clBlue);
    // The furthest rectangle ends at 700 + 100 = 800 and 580 + 20 = 600, the page's edges, so none
    // is clipped.
    canvas->FillRect(Rect(i % 700, i % 580, i % 700 + 100, i % 580 + 20));
  });

  TBitmap picture(640, 480, pf24bit);
  Pattern(picture);
  TMemoryStream bmp;
  Measure("BMP save 640x480x24", 50, "us/picture", [&](int) {
    // Emptied first, so that each run writes one picture from the start; the last one stays for
    // the load below.
    bmp.SetSize(0);
    picture.SaveToStream(bmp);
  });
  Measure("BMP load 640x480x24", 50, "us/picture", [&](int) {
    // Saving leaves the position at the end of the data, hence the rewind before every load.
    bmp.SetPosition(0);
    TBitmap loaded;
    loaded.LoadFromStream(bmp);
  });
  TJPEGImage jpeg;
  jpeg.Assign(picture);
  TMemoryStream jpegData;
  // Compressed once, outside the timed steps.
  jpeg.SaveToStream(jpegData);
  Measure("JPEG decode 640x480 to 24 bits", 20, "us/picture", [&](int) {
    jpegData.SetPosition(0);
    TJPEGImage image;
    image.LoadFromStream(jpegData);
    // Asks for the decoded bitmap inside the timed step, so that the decoding is counted.
    image.DIBNeeded();
  });
  Measure("JPEG decode 640x480 to 8 bits, dithered", 20, "us/picture", [&](int) {
    jpegData.SetPosition(0);
    TJPEGImage image;
    // Set before DIBNeeded, as the format has to be known when the picture is decoded.
    image.SetPixelFormat(jf8Bit);
    image.LoadFromStream(jpegData);
    image.DIBNeeded();
  });
  return 0;
}
