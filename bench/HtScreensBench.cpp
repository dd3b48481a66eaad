// Time to paint one screen and one printed page of the reader's longest
// pages, with the screen's fonts, in milliseconds: the Psalm 119 chapter
// page as the reader shows it (running paragraphs: the reference), the
// reader's page of 50,000 verses in rows, 100,000 lines ended by a bare CR
// inside PRE and an ordered list of 4,000 items numbered in roman numerals.
// Each page is loaded into a viewer of 1280 x 1024; one screen of its panel
// is painted into an off-screen bitmap, as the viewer paints, at the top,
// the middle and the end of the page (the best of the runs). Then the page
// is laid out for letter paper with 2 cm margins and printed page after
// page as the viewer's print loop does: the page's end found by
// PrintedPageEnd, the band painted clipped to it; the time of all the
// pages' ends and of all their paints, and a page's share of each.
// Usage: HtScreensBench; the reader's page is found through LEXARO_SOURCE_DIR.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/HtBenchSupport.h"
#include "html/HtDocument.h"
#include "html/HtLayout.h"
#include "html/HtMeasure.h"
#include "html/HtPrint.h"
#include "html/HtReader.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "tests/html/HtLongPages.h"

namespace {

using bench::TScreen;

// A letter-sized page with margins of 2 cm, at the screen's resolution.
THtPageGeometry LetterPage() {
  int ppi = HtMeasurer().PixelsPerInch();
  double margins[4] = {2.0, 2.0, 2.0, 2.0};
  return ComputePageGeometry(ppi, ppi, 0, 0, 0, 0, ppi * 85 / 10, ppi * 11, margins, 1.0, ppi);
}

// Screens painted at the top, the middle and the end; the slowest of the
// three (each the best of its runs).
double Screens(const char* title, const std::string& html) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 1280, 1024);
  form.HandleNeeded();
  auto* view = new THtmlView(&form);
  view->SetParent(&form);
  view->SetBounds(0, 0, 1280, 1024);
  view->LoadFromString(html);
  THtLayout& layout = view->Layout();
  const int w = view->PaintPanel()->Width(), h = view->PaintPanel()->Height();
  const int height = layout.DocHeight();
  TScreen screen(w, h);
  RECT all{0, 0, w, h};
  std::printf("%-44s %7d sections, height %9d px, screen %dx%d\n", title, layout.PlaceCount(), height, w, h);
  const int tops[3] = {0, std::max(0, (height - h) / 2), std::max(0, height - h)};
  const char* names[3] = {"top", "middle", "end"};
  double worst = 0;
  for (int i = 0; i < 3; ++i) {
    double ms = bench::BestMilliseconds(10, [&] { screen.Paint(layout, all, tops[i]); });
    worst = std::max(worst, ms);
    std::printf("  one screen at the %-7s (y %9d)   %9.3f ms\n", names[i], tops[i], ms);
  }
  std::fflush(stdout);
  return worst;
}

// Every printed page of the page, as the viewer prints: a page's ms.
double Printed(const std::string& html) {
  TSectionList doc;
  SetDefaultFonts(doc, 12);
  ParseHtmlDocument(html, doc);
  const THtPageGeometry g = LetterPage();
  THtLayout layout(doc);
  layout.Printing = true;
  int maxWidth = 0;
  const int height = layout.LayOut(g.W, maxWidth, g.H);
  // The paper's pixels, at the screen's resolution.
  TScreen paper(g.PageW, g.PageH);
  int pages = 0;
  double endsMs = 0, paintMs = 0;
  for (int top = 0; top < height && pages < MaxPrintedPages; ++pages) {
    auto start = std::chrono::steady_clock::now();
    const int end = PrintedPageEnd(layout, top, g.H);
    endsMs += bench::MillisecondsSince(start);
    start = std::chrono::steady_clock::now();
    RECT whole{0, 0, g.PageW, g.PageH};
    SetMapMode(paper.Memory, MM_TEXT);
    FillRect(paper.Memory, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PaintPrintedPage(paper.Memory, layout, g, top, end);
    paintMs += bench::MillisecondsSince(start);
    top = end;
  }
  const double n = std::max(1, pages);
  std::printf("  printed, %5d pages: page ends %9.1f ms, paints %9.1f ms; a page %7.3f ms (%.3f + %.3f)\n", pages,
              endsMs, paintMs, (endsMs + paintMs) / n, endsMs / n, paintMs / n);
  std::fflush(stdout);
  return (endsMs + paintMs) / n;
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  try {
    const std::string root = bench::SourceRoot() + "tests\\core\\pages\\golden\\";
    SetFontSizes(12);
    const std::string psalm = bench::ReadWholeFile(root + "ps119-paragraphs.html");
    const std::string rows = htmltest::VersesInRows(bench::ReadWholeFile(root + "ps119-rows.html"), 50000);
    struct TPage {
      const char* Title;
      std::string Html;
    } pages[] = {{"Psalm 119 (paragraphs), the reference", psalm},
                 {"50,000 verses in rows", rows},
                 {"100,000 lines ended by CR in PRE", htmltest::LinesInPre(100000)},
                 {"<ol type=I> of 4,000 items", htmltest::RomanList(4000)}};
    double reference = 0;
    for (const TPage& p : pages) {
      const double screen = Screens(p.Title, p.Html);
      if (reference == 0) reference = screen;
      std::printf("  slowest screen %.3f ms: %.2fx the reference (target 2x)\n", screen, screen / reference);
      const double page = Printed(p.Html);
      std::printf("  a printed page %.3f ms (target 3 ms)\n", page);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::printf("HtScreensBench: %s (set LEXARO_SOURCE_DIR to the source tree)\n", e.what());
    return 1;
  }
  return 0;
}
