// Time to find the printed page ends of long pages on letter paper at the
// screen's resolution with 2 cm margins, with fixed text metrics (so that
// the figures do not depend on the installed fonts): 100,000 lines ended by
// bare CRs (a text file, in PRE and broken by BR), a table of 30,000 rows
// and 30,000 short paragraphs. Each page is laid out once; the page ends are
// then found once (the best of two runs) and printed with the page count.
// Usage: HtPageEndsBench
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "html/HtDocument.h"
#include "html/HtLayout.h"
#include "html/HtMeasure.h"
#include "html/HtPrint.h"
#include "html/HtReader.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Printers.h"

namespace {

// A letter-sized page with margins of 2 cm, at 96 pixels per inch.
THtPageGeometry LetterPage() {
  double margins[4] = {2.0, 2.0, 2.0, 2.0};
  return ComputePageGeometry(96, 96, 0, 0, 0, 0, 96 * 85 / 10, 96 * 11, margins, 1.0, 96);
}

void Bench(const char* title, const std::string& html, bool text = false) {
  TSectionList doc;
  SetDefaultFonts(doc, 12);
  if (text) ParseTextDocument(html, doc);
  else ParseHtmlDocument(html, doc);
  THtPageGeometry g = LetterPage();
  THtLayout layout(doc);
  layout.Printing = true;
  int maxWidth = 0, height = 0;
  double layoutMs = bench::BestMilliseconds(1, [&] { height = layout.LayOut(g.W, maxWidth); });
  std::vector<int> starts;
  double endsMs = bench::BestMilliseconds(2, [&] { starts = PrintedPageStarts(layout, height, g.H); });
  std::printf("%-40s %5d pages, height %8d px\n", title, static_cast<int>(starts.size()), height);
  std::printf("  layout for the print width      %10.2f ms\n", layoutMs);
  std::printf("  page ends                       %10.2f ms\n", endsMs);
  std::fflush(stdout);
  // The viewer's count over a letter-sized page sink, as the reader asks it
  // before it offers a page range.
  TEmfPageSink sink;
  Printer()->SetPageSink(&sink);
  {
    TForm form(nullptr);
    form.SetBounds(0, 0, 800, 600);
    form.HandleNeeded();
    auto* view = new THtmlView(&form);
    view->SetParent(&form);
    view->SetBounds(0, 0, 800, 600);
    view->LoadFromString(text ? "<pre>" + html + "</pre>" : html);
    int pages = 0;
    double countMs = bench::BestMilliseconds(1, [&] { pages = view->PrintedPageCount(); });
    std::printf("  viewer's PrintedPageCount, %5d %10.2f ms\n", pages, countMs);
  }
  Printer()->SetPageSink(nullptr);
  std::fflush(stdout);
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  TFixedTextMeasurer measurer;
  SetHtMeasurer(&measurer);
  std::string lines, broken, rows, paragraphs;
  for (int i = 0; i < 100000; ++i) lines += "line " + std::to_string(i) + "\r";
  for (int i = 0; i < 100000; ++i) broken += "line " + std::to_string(i) + "<br>\r";
  for (int i = 0; i < 30000; ++i) rows += "<tr><td>" + std::to_string(i) + "<td>row " + std::to_string(i) + "\r";
  for (int i = 0; i < 30000; ++i) paragraphs += "<p>paragraph " + std::to_string(i) + "\r";
  Bench("100,000 lines, bare CR, a text file", lines, true);
  Bench("100,000 lines, bare CR, in PRE", "<pre>" + lines + "</pre>");
  Bench("100,000 lines, bare CR, broken by BR", broken);
  Bench("table of 30,000 rows", "<table border=1>" + rows + "</table>");
  Bench("30,000 paragraphs", paragraphs);
  SetHtMeasurer(nullptr);
  return 0;
}
