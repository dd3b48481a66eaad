// Time to show the reader's pages, with the screen's fonts: the Psalm 119
// chapter page (176 verses as running paragraphs) and the three-module
// parallel page of Revelation 22, each parsed once, then in milliseconds
// (the best of the runs): the layout for a viewer 800 pixels wide (its
// panel 782 pixels beside the scroll bar), a relayout at 600, the paint of
// one screen (782 x 600) into an off-screen bitmap, one scroll step (the
// 16-pixel strip a line scroll uncovers, painted as the viewer does), and a
// full-page scroll (every line step from the top to the bottom), and the
// link test a mouse move runs (links and titles, the document walked as it
// nests) beside the plain link-run lookup, at 200 points down the page.
// Usage: HtViewBench; the pages are found through LEXARO_SOURCE_DIR.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/HtBenchSupport.h"
#include "html/HtDocument.h"
#include "html/HtLayout.h"
#include "html/HtMeasure.h"
#include "html/HtReader.h"
#include "platform/rtl/Streams.h"

namespace {

using bench::TScreen;

void Bench(const char* title, const std::string& html) {
  TSectionList doc;
  SetDefaultFonts(doc, 12);
  ParseHtmlDocument(html, doc);
  THtLayout layout(doc);
  const int panelW = 782, panelH = 600;
  int maxWidth = 0;
  double layoutMs = bench::BestMilliseconds(5, [&] { layout.LayOut(panelW, maxWidth); });
  double relayoutMs = bench::BestMilliseconds(5, [&] { layout.LayOut(600, maxWidth); });
  int height = layout.LayOut(panelW, maxWidth);
  TScreen screen(panelW, panelH);
  RECT all{0, 0, panelW, panelH};
  double paintMs = bench::BestMilliseconds(10, [&] { screen.Paint(layout, all, 0); });
  // One line step: the strip the scroll uncovers at the bottom, halfway down.
  int middle = std::max(0, height / 2);
  RECT strip{0, panelH - 16, panelW, panelH};
  double stepMs = bench::BestMilliseconds(20, [&] {
    ScrollDC(screen.Memory, 0, -16, &all, &all, nullptr, nullptr);
    screen.Paint(layout, strip, middle);
  });
  int steps = 0;
  double scrollMs = bench::BestMilliseconds(2, [&] {
    steps = 0;
    for (int top = 16; top <= std::max(0, height - panelH); top += 16) {
      ScrollDC(screen.Memory, 0, -16, &all, &all, nullptr, nullptr);
      screen.Paint(layout, strip, top);
      ++steps;
    }
  });
  int points = 0;
  const int dy = std::max(1, height / 200);
  TLinkFound found;
  double linkTestMs = bench::BestMilliseconds(5, [&] {
    points = 0;
    for (int y = 0; y < height; y += dy, ++points) layout.LinkAt(panelW / 3, y, 0, found);
  });
  std::printf("%-34s height %6d px\n", title, height);
  std::printf("  layout at 800 px              %8.2f ms\n", layoutMs);
  std::printf("  relayout at 600 px            %8.2f ms\n", relayoutMs);
  std::printf("  paint one screen 800x600      %8.2f ms\n", paintMs);
  std::printf("  layout + one paint            %8.2f ms  (target 16)\n", layoutMs + paintMs);
  std::printf("  one scroll step (16 px)       %8.3f ms  (target 4)\n", stepMs);
  std::printf("  full-page scroll, %4d steps   %8.2f ms  (%.3f ms a step)\n", steps, scrollMs,
              steps ? scrollMs / steps : 0.0);
  std::printf("  link test, %4d points         %8.3f ms  (%.4f ms a point)\n", points, linkTestMs,
              points ? linkTestMs / points : 0.0);
}

} // namespace

int main() {
  try {
    std::string root = bench::SourceRoot() + "tests\\core\\pages\\golden\\";
    SetFontSizes(12);
    Bench("Psalm 119 (paragraphs)", bench::ReadWholeFile(root + "ps119-paragraphs.html"));
    Bench("Revelation 22 (three modules)", bench::ReadWholeFile(root + "rev22-parallel.html"));
  } catch (const std::exception& e) {
    std::printf("HtViewBench: %s (set LEXARO_SOURCE_DIR to the source tree)\n", e.what());
    return 1;
  }
  return 0;
}
