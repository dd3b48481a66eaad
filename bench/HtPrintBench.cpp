// Time to print the reader's pages on letter paper at the screen's
// resolution with 2 cm margins, with the screen's fonts: the Psalm 119
// chapter page and the parallel page of Revelation 22, each parsed once,
// then in milliseconds (the best of the runs): the page count (the layout
// for the print width and the page ends, what the reader asks before it
// offers a page range), and recording every page as a metafile.
// Usage: HtPrintBench; the pages are found through LEXARO_SOURCE_DIR.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "html/HtDocument.h"
#include "html/HtLayout.h"
#include "html/HtMeasure.h"
#include "html/HtPrint.h"
#include "html/HtReader.h"
#include "platform/gui/Metafiles.h"

namespace {

void Bench(const char* title, const std::string& html) {
  TSectionList doc;
  SetDefaultFonts(doc, 12);
  ParseHtmlDocument(html, doc);
  int ppi = HtMeasurer().PixelsPerInch();
  double margins[4] = {2.0, 2.0, 2.0, 2.0};
  THtPageGeometry g = ComputePageGeometry(ppi, ppi, 0, 0, 0, 0, ppi * 85 / 10, ppi * 11, margins, 1.0, ppi);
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

} // namespace

int main() {
  try {
    std::string root = bench::SourceRoot() + "tests\\core\\pages\\golden\\";
    SetFontSizes(12);
    Bench("Psalm 119 (paragraphs)", bench::ReadWholeFile(root + "ps119-paragraphs.html"));
    Bench("Revelation 22 (three modules)", bench::ReadWholeFile(root + "rev22-parallel.html"));
  } catch (const std::exception& e) {
    std::printf("HtPrintBench: %s (set LEXARO_SOURCE_DIR to the source tree)\n", e.what());
    return 1;
  }
  return 0;
}
