// What a reader waits for when a page is shown, with the screen's fonts, in
// milliseconds (the best of the runs): the Psalm 119 chapter page as the
// reader builds it (running paragraphs) parsed, laid out for a viewer 800
// pixels wide (its panel 782 beside the scroll bar) and one screen (782 x
// 600) painted; the same for a page of 1,000 paragraphs; the whole Psalm 119
// page painted, screen by screen; and the pages that used to grow faster
// than their size: 1,000 to 4,000 pictures floated left that cannot stand
// side by side, one paragraph of 60,000 words, and 1,000 selection lists.
// The pages far from their targets are split: parse, layout, paint, with
// the heap allocations each step makes.
// Usage: HtPageBench; the pages are found through LEXARO_SOURCE_DIR.
// HtPageBench loop STEP SECONDS repeats one step (psalm, psalm-paint,
// psalm-whole, paragraphs, paragraphs-parse) for a profiler to sample.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/HtBenchSupport.h"
#include "html/HtDocument.h"
#include "html/HtLayout.h"
#include "html/HtMeasure.h"
#include "html/HtReader.h"

// Every allocation of the program is counted, so that a step's count can
// be told (the engine's pools come from here as well).
namespace {
std::atomic<long long> GAllocations{0};
}
void* operator new(size_t size) {
  ++GAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using bench::TScreen;

// The allocations one run of step makes.
template <class F>
long long Allocations(F&& step) {
  long long before = GAllocations.load();
  step();
  return GAllocations.load() - before;
}

constexpr int PanelW = 782, PanelH = 600;

void PaintScreen(TScreen& screen, THtLayout& layout, int viewTop) {
  screen.Paint(layout, RECT{0, 0, PanelW, PanelH}, viewTop);
}

// A page parsed once, for timing its layout and paint again and again.
struct TParsedPage {
  explicit TParsedPage(const std::string& html) : Layout(Doc) {
    SetDefaultFonts(Doc, 12);
    ParseHtmlDocument(html, Doc);
  }
  TSectionList Doc;
  THtLayout Layout;
};

// A fresh document parsed and laid out at 800 px; then, when screen is
// given, its first screen painted, as a load shows a page.
double ShowPage(const std::string& html, int repeats, TScreen* screen) {
  return bench::BestMilliseconds(repeats, [&] {
    TParsedPage page(html);
    int maxWidth = 0;
    page.Layout.LayOut(PanelW, maxWidth);
    if (screen) PaintScreen(*screen, page.Layout, 0);
  });
}

double ParseAndLayOut(const std::string& html, int repeats) { return ShowPage(html, repeats, nullptr); }

// A fresh document parsed (and freed), without its layout.
double ParseOnly(const std::string& html, int repeats) {
  return bench::BestMilliseconds(repeats, [&] { TParsedPage page(html); });
}

// Where a page's time goes: parse alone, parse with the first layout, a
// layout again and, when screen is given, one screen painted.
void PrintSplit(const std::string& html, int repeats, TScreen* screen) {
  double parse = ParseOnly(html, repeats), first = ParseAndLayOut(html, repeats);
  TParsedPage page(html);
  int maxWidth = 0;
  double again = bench::BestMilliseconds(repeats, [&] { page.Layout.LayOut(PanelW, maxWidth); });
  std::printf("  of which parse %.2f ms, with the first layout %.2f ms, a layout again %.2f ms", parse, first, again);
  if (screen) {
    double one = bench::BestMilliseconds(repeats, [&] { PaintScreen(*screen, page.Layout, 0); });
    std::printf(", one screen painted %.2f ms", one);
  }
  std::printf("\n");
  long long parsed = Allocations([&] { TParsedPage fresh(html); });
  long long laid = Allocations([&] { page.Layout.LayOut(PanelW, maxWidth); });
  std::printf("  allocations: parse %lld, a layout %lld", parsed, laid);
  if (screen) std::printf(", one screen %lld", Allocations([&] { PaintScreen(*screen, page.Layout, 0); }));
  std::printf("\n");
}

std::string Paragraphs(int count) {
  std::string html = "<body>";
  for (int i = 0; i < count; ++i)
    html += "<p>Paragraph " + std::to_string(i) +
            " and the words of it that run on for a line or two, as the notes of a reader do, with "
            "<b>some bold</b> and <a href=\"#x\">a link</a> among them.</p>";
  return html;
}

std::string WideFloats(int count) {
  std::string html = "<body>";
  for (int i = 0; i < count; ++i) html += "<img align=left width=600 height=2 src=x>";
  return html + "text";
}

std::string LongParagraph(int words) {
  std::string html = "<body><p>";
  for (int i = 0; i < words; ++i) html += i % 10 == 9 ? "word, " : "word ";
  return html;
}

std::string Selects(int count) {
  std::string html = "<body><form>";
  for (int i = 0; i < count; ++i) html += "<select name=s" + std::to_string(i) + "><option>one<option>two</select> ";
  return html + "</form>";
}

// Repeats one step for seconds, for a profiler.
int Loop(const char* step, double seconds) {
  std::string root = bench::SourceRoot() + "tests\\core\\pages\\golden\\";
  std::string psalm = bench::ReadWholeFile(root + "ps119-paragraphs.html");
  std::string paragraphs = Paragraphs(1000);
  TScreen screen(PanelW, PanelH);
  TParsedPage page(psalm);
  int maxWidth = 0;
  int height = page.Layout.LayOut(PanelW, maxWidth);
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    ++runs;
    if (std::strcmp(step, "psalm") == 0) ShowPage(psalm, 1, &screen);
    else if (std::strcmp(step, "psalm-paint") == 0) PaintScreen(screen, page.Layout, 0);
    else if (std::strcmp(step, "psalm-whole") == 0)
      for (int top = 0; top < height; top += PanelH) PaintScreen(screen, page.Layout, top);
    else if (std::strcmp(step, "paragraphs") == 0) ShowPage(paragraphs, 1, &screen);
    else if (std::strcmp(step, "paragraphs-parse") == 0) ParseOnly(paragraphs, 1);
    else return 2;
  }
  // Where the program was loaded, for matching samples with its symbols.
  std::printf("%s: %ld runs, program at %p\n", step, runs, static_cast<void*>(GetModuleHandleW(nullptr)));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "loop") == 0) return Loop(argv[2], std::atof(argv[3]));
    std::string root = bench::SourceRoot() + "tests\\core\\pages\\golden\\";
    std::string psalm = bench::ReadWholeFile(root + "ps119-paragraphs.html");
    int height = 0;
    TScreen first(PanelW, PanelH);
    std::printf("Psalm 119, parse + layout + one screen       %8.2f ms  (target 5)\n", ShowPage(psalm, 20, &first));
    std::printf("1,000 paragraphs, parse + layout + one screen %7.2f ms  (target 25)\n",
                ShowPage(Paragraphs(1000), 10, &first));
    PrintSplit(Paragraphs(1000), 10, &first);
    {
      TParsedPage page(psalm);
      THtLayout& layout = page.Layout;
      int maxWidth = 0;
      double parse = ParseOnly(psalm, 20);
      double lay = bench::BestMilliseconds(20, [&] { height = layout.LayOut(PanelW, maxWidth); });
      TScreen screen(PanelW, PanelH);
      double one = bench::BestMilliseconds(20, [&] { PaintScreen(screen, layout, 0); });
      std::printf("  Psalm 119: parse %.2f ms, layout %.2f ms, one screen painted %.2f ms\n", parse, lay, one);
      std::printf("  allocations: parse %lld, layout %lld, one screen %lld\n",
                  Allocations([&] { TParsedPage fresh(psalm); }), Allocations([&] { layout.LayOut(PanelW, maxWidth); }),
                  Allocations([&] { PaintScreen(screen, layout, 0); }));
      std::printf("  a fresh document parsed and laid out %.2f ms\n", ParseAndLayOut(psalm, 20));
      double whole = bench::BestMilliseconds(10, [&] {
        for (int top = 0; top < height; top += PanelH) PaintScreen(screen, layout, top);
      });
      std::printf("Psalm 119, whole page painted (%5d px)     %8.2f ms  (target 6)\n", height, whole);
    }
    for (int n : {1000, 2000, 4000})
      std::printf("%5d wide floats, parse + layout             %8.2f ms%s\n", n, ParseAndLayOut(WideFloats(n), 3),
                  n == 4000 ? "  (target 100)" : "");
    PrintSplit(WideFloats(4000), 3, nullptr);
    std::printf("60,000-word paragraph, parse + layout        %8.2f ms\n", ParseAndLayOut(LongParagraph(60000), 2));
    std::printf("1,000 selection lists, parse + layout        %8.2f ms\n", ParseAndLayOut(Selects(1000), 3));
  } catch (const std::exception& e) {
    std::printf("HtPageBench: %s (set LEXARO_SOURCE_DIR to the source tree)\n", e.what());
    return 1;
  }
  return 0;
}
