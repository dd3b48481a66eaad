// Time to print the reader's pages on letter paper at the screen's
// resolution with 2 cm margins, with the screen's fonts: the Psalm 119
// chapter page and the parallel page of Revelation 22, each parsed once,
// then in milliseconds (the best of the runs): the page count (the layout
// for the print width and the page ends), recording every page as a
// metafile, and the viewer's own PrintedPageCount and PrintToRecorder over
// a page sink standing in for the printer (what the reader asks before it
// offers a page range, and a preview).
// Then a page of 100,000 short lines with bare CR line ends, as preformatted
// text and as paragraphs broken by BR: its layout for the print width and
// its page ends.
// Then the pictures of a page, 640 x 480: a BMP and a JPEG made ready for
// the screen, a BMP with its transparency mask, the reduction to the
// engine palette an 8-bit screen needs, and a masked picture printed
// through its opaque region.
// Usage: HtPrintBench; the pages are found through LEXARO_SOURCE_DIR.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "html/HtBitmapPrinting.h"
#include "html/HtColorReduction.h"
#include "html/HtDocument.h"
#include "html/HtImages.h"
#include "html/HtLayout.h"
#include "html/HtMeasure.h"
#include "html/HtPrint.h"
#include "html/HtReader.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Metafiles.h"
#include "platform/gui/Printers.h"

namespace {

// A letter-sized page with margins of 2 cm, at the screen's resolution.
THtPageGeometry LetterPage() {
  int ppi = HtMeasurer().PixelsPerInch();
  double margins[4] = {2.0, 2.0, 2.0, 2.0};
  return ComputePageGeometry(ppi, ppi, 0, 0, 0, 0, ppi * 85 / 10, ppi * 11, margins, 1.0, ppi);
}

void Bench(const char* title, const std::string& html) {
  TSectionList doc;
  SetDefaultFonts(doc, 12);
  ParseHtmlDocument(html, doc);
  THtPageGeometry g = LetterPage();
  THtLayout layout(doc);
  layout.Printing = true;
  int maxWidth = 0, height = 0;
  std::vector<int> starts;
  double countMs = bench::BestMilliseconds(5, [&] {
    height = layout.LayOut(g.W, maxWidth);
    starts = PrintedPageStarts(layout, height, g.H);
  });
  double recordMs = bench::BestMilliseconds(3, [&] {
    for (size_t i = 0; i < starts.size(); ++i) {
      int end = i + 1 < starts.size() ? starts[i + 1] : height;
      TMetafile page;
      TMetafileCanvas canvas(&page, nullptr);
      HDC dc = canvas.Handle();
      SetPrintMapping(dc, g);
      IntersectClipRect(dc, g.LM, g.TM, g.LM + g.W + 1, g.TM + end - starts[i]);
      layout.Paint(dc, TRect(g.LM, g.TM, g.LM + g.W, g.TM + end - starts[i]), starts[i] - g.TM, -g.LM);
    }
  });
  std::printf("%-34s %3d pages, height %6d px\n", title, static_cast<int>(starts.size()), height);
  std::printf("  page count (layout + page ends) %8.2f ms\n", countMs);
  std::printf("  record every page               %8.2f ms  (%.2f ms a page)\n", recordMs,
              starts.empty() ? 0.0 : recordMs / static_cast<double>(starts.size()));
}

// The viewer's runs over a letter-sized page sink, with the viewer's fonts.
void ViewerBench(const char* title, const std::string& html) {
  TEmfPageSink sink;
  Printer()->SetPageSink(&sink);
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 600);
  form.HandleNeeded();
  auto* view = new THtmlView(&form);
  view->SetParent(&form);
  view->SetBounds(0, 0, 800, 600);
  view->LoadFromString(html);
  int pages = 0, recorded = 0;
  double countMs = bench::BestMilliseconds(5, [&] { pages = view->PrintedPageCount(); });
  double recordMs = bench::BestMilliseconds(3, [&] {
    THtMetaPrinter recorder(nullptr);
    recorded = view->PrintToRecorder(recorder, false);
  });
  double printMs = bench::BestMilliseconds(3, [&] { view->Print(1, 9999); });
  std::printf("%-34s %3d pages (viewer, page sink)\n", title, pages);
  std::printf("  PrintedPageCount                %8.2f ms\n", countMs);
  std::printf("  PrintToRecorder, %2d pages       %8.2f ms\n", recorded, recordMs);
  std::printf("  Print to the sink, %2d pages     %8.2f ms\n", sink.PageCount(), printMs);
  Printer()->SetPageSink(nullptr);
}

// 100,000 lines ending in a bare CR each: the page ends of one long text
// section, and of many short ones.
void LongPageBench() {
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "line " + std::to_string(i) + "\r";
  std::string broken;
  for (int i = 0; i < 100000; ++i) broken += "line " + std::to_string(i) + "<br>\r";
  struct TPage {
    const char* Title;
    std::string Html;
  } pages[] = {{"100,000 lines in PRE, bare CR", "<pre>" + lines + "</pre>"},
               {"100,000 lines broken by BR, bare CR", broken}};
  for (const TPage& p : pages) {
    TSectionList doc;
    SetDefaultFonts(doc, 12);
    ParseHtmlDocument(p.Html, doc);
    THtPageGeometry g = LetterPage();
    THtLayout layout(doc);
    layout.Printing = true;
    int maxWidth = 0, height = 0;
    double layoutMs = bench::BestMilliseconds(1, [&] { height = layout.LayOut(g.W, maxWidth); });
    std::vector<int> starts;
    double endsMs = bench::BestMilliseconds(1, [&] { starts = PrintedPageStarts(layout, height, g.H); });
    std::printf("%-36s %5d pages, height %8d px\n", p.Title, static_cast<int>(starts.size()), height);
    std::printf("  layout for the print width      %8.2f ms\n", layoutMs);
    std::printf("  page ends                       %8.2f ms\n", endsMs);
    std::fflush(stdout);
  }
}

// A 640 x 480 picture: colour gradients above, its bottom-left colour
// (white) in the lower third, so that a mask has runs to find.
std::unique_ptr<TBitmap> SamplePicture() {
  auto picture = std::make_unique<TBitmap>(640, 480, pf24bit);
  for (int y = 0; y < 480; ++y) {
    auto* row = static_cast<uint8_t*>(picture->ScanLine(y));
    for (int x = 0; x < 640; ++x) {
      bool white = y >= 320 && (x / 16 + y / 16) % 2 == 0;
      row[3 * x] = white ? 255 : static_cast<uint8_t>(x * 255 / 639);
      row[3 * x + 1] = white ? 255 : static_cast<uint8_t>(y * 255 / 479);
      row[3 * x + 2] = white ? 255 : static_cast<uint8_t>((x + y) & 0xFF);
    }
  }
  for (int x = 0; x < 16; ++x)
    for (int y = 464; y < 480; ++y) static_cast<uint8_t*>(picture->ScanLine(y))[3 * x] = 255;
  return picture;
}

void PictureBench() {
  std::unique_ptr<TBitmap> source = SamplePicture();
  TMemoryStream bmp, jpeg;
  source->SaveToStream(bmp);
  TJPEGImage encoder;
  encoder.SetCompressionQuality(90);
  encoder.Assign(*source);
  encoder.SaveToStream(jpeg);
  auto load = [](TMemoryStream& stream, int kind) {
    TBitmap* mask = nullptr;
    std::unique_ptr<TBitmap> picture(LoadPictureFromStream(&stream, kind, mask));
    delete mask;
    if (!picture) throw Exception("a sample picture did not decode");
  };
  std::printf("Pictures, 640 x 480\n");
  std::printf("  BMP to a screen bitmap          %8.2f ms\n", bench::BestMilliseconds(5, [&] { load(bmp, 0); }));
  std::printf("  BMP with its mask               %8.2f ms\n", bench::BestMilliseconds(5, [&] { load(bmp, 1); }));
  std::printf("  JPEG to a screen bitmap         %8.2f ms\n", bench::BestMilliseconds(5, [&] { load(jpeg, 0); }));

  // The 8-bit screen's path, with the palette built as at start-up.
  int oldBits = ScreenColorBits;
  HPALETTE oldPalette = EnginePalette;
  EnginePalette = nullptr;
  HDC screen = GetDC(nullptr);
  BuildEnginePalette(screen);
  ReleaseDC(nullptr, screen);
  ScreenColorBits = 8;
  double reduceMs = bench::BestMilliseconds(5, [&] {
    TBitmap copy;
    copy.Assign(*source);
    std::unique_ptr<TBitmap> reduced(ReduceToPalette(copy, pcEnginePalette));
  });
  ScreenColorBits = oldBits;
  DeleteObject(EnginePalette);
  EnginePalette = oldPalette;
  std::printf("  reduced to the engine palette   %8.2f ms\n", reduceMs);

  TBitmap picture;
  picture.Assign(*source);
  std::unique_ptr<TBitmap> mask(MakeTransparencyMask(picture, false, 0));
  if (!mask) throw Exception("no mask for the sample picture");
  double printMs = bench::BestMilliseconds(5, [&] {
    TMetafile page;
    TMetafileCanvas canvas(&page, nullptr);
    PrintMaskedBitmap(canvas, 50, 50, 1280, 960, picture, *mask, 0, 480);
  });
  std::printf("  masked, printed at twice its size %6.2f ms\n", printMs);
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  try {
    std::string root = bench::SourceRoot() + "tests\\core\\pages\\golden\\";
    SetFontSizes(12);
    Bench("Psalm 119 (paragraphs)", bench::ReadWholeFile(root + "ps119-paragraphs.html"));
    Bench("Revelation 22 (three modules)", bench::ReadWholeFile(root + "rev22-parallel.html"));
    ViewerBench("Psalm 119 (paragraphs)", bench::ReadWholeFile(root + "ps119-paragraphs.html"));
    ViewerBench("Revelation 22 (three modules)", bench::ReadWholeFile(root + "rev22-parallel.html"));
    LongPageBench();
    PictureBench();
  } catch (const std::exception& e) {
    std::printf("HtPrintBench: %s (set LEXARO_SOURCE_DIR to the source tree)\n", e.what());
    return 1;
  }
  return 0;
}
