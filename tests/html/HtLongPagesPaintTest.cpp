// The reader's long pages paint the same pixels whichever part of them is
// shown: screens at the top, the middle and the end of each page, painted
// whole and strip by strip as a scrolling viewer paints them, and every
// printed page, with where each ends, are compared with reference pictures
// (a checksum of each picture's pixels, tests/golden/html-long-pages.txt).
// The pages are short versions of the reader's longest (the same
// constructs, fewer verses, lines and items) so that the test stays quick.
// A picture that differs is written as an artifact to be looked at; with
// LEXARO_UPDATE_GOLDEN=1 the checksums are written anew.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "html/HtPrint.h"
#include "platform/gui/Bitmaps.h"
#include "tests/ImageTesting.h"
#include "tests/TestSupport.h"
#include "tests/html/HtLongPages.h"
#include "tests/html/HtTestSupport.h"

using namespace htmltest;

namespace longpages {

constexpr int ScreenW = 640, ScreenH = 480, Strip = 37;

// FNV-1a over the colours of the pixels, row by row.
std::string Checksum(TBitmap& b) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < b.Height(); ++y) {
    const auto* row = static_cast<const uint32_t*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) {
      uint32_t c = row[x] & 0xFFFFFFu;
      for (int k = 0; k < 3; ++k, c >>= 8) h = (h ^ (c & 0xFF)) * 1099511628211ull;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string GoldenFile() { return testsupport::SourcePath("tests/golden/html-long-pages.txt"); }

std::map<std::string, std::string> ReadReference() {
  std::map<std::string, std::string> sums;
  std::vector<std::string> lines;
  try {
    lines = testsupport::ReadFileLines(GoldenFile());
  } catch (...) {
    // No reference yet: every picture is reported.
  }
  for (const std::string& line : lines)
    if (size_t space = line.rfind(' '); space != std::string::npos) sums[line.substr(0, space)] = line.substr(space + 1);
  return sums;
}

} // namespace longpages

class LongPagesPaint : public HtmlTest {
protected:
  static bool Updating() {
    const char* update = std::getenv("LEXARO_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
  }
  // The checksums of what was painted, by name, in the order painted.
  std::vector<std::pair<std::string, std::string>> FSums;
  std::map<std::string, std::string> FReference = longpages::ReadReference();

  // A picture that differs from its reference is written to be looked at;
  // when the references are written anew, every one.
  void Keep(const std::string& name, std::unique_ptr<TBitmap> b) { Compare(name, longpages::Checksum(*b), b.get()); }
  void Compare(const std::string& name, const std::string& sum, TBitmap* picture = nullptr) {
    FSums.emplace_back(name, sum);
    auto it = FReference.find(name);
    const bool same = it != FReference.end() && it->second == sum;
    if (!Updating() && !same)
      ADD_FAILURE() << name << ": " << sum << ", expected " << (it == FReference.end() ? "(none)" : it->second);
    if (picture && (Updating() || !same)) {
      std::string file = "long-pages-" + name;
      for (char& c : file)
        if (c == ' ') c = '-';
      testsupport::SaveArtifact(*picture, file);
    }
  }

  // A screen from viewTop: painted at once, and strip by strip with the
  // device clipped to each strip, as the viewer paints what a scroll uncovers.
  void Screens(const std::string& page, THtLayout& layout) {
    const int height = layout.DocHeight();
    const int tops[3] = {0, std::max(0, (height - longpages::ScreenH) / 2), std::max(0, height - longpages::ScreenH)};
    const char* where[3] = {"top", "middle", "end"};
    for (int i = 0; i < 3; ++i) {
      auto whole = std::make_unique<TBitmap>(longpages::ScreenW, longpages::ScreenH, pf32bit);
      HDC dc = whole->Canvas()->Handle();
      RECT all{0, 0, longpages::ScreenW, longpages::ScreenH};
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      layout.Paint(dc, TRect(0, 0, longpages::ScreenW, longpages::ScreenH), tops[i], 0);
      auto strips = std::make_unique<TBitmap>(longpages::ScreenW, longpages::ScreenH, pf32bit);
      dc = strips->Canvas()->Handle();
      for (int y = 0; y < longpages::ScreenH; y += longpages::Strip) {
        RECT r{0, y, longpages::ScreenW, std::min(longpages::ScreenH, y + longpages::Strip)};
        int saved = SaveDC(dc);
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        layout.Paint(dc, TRect(r.left, r.top, r.right, r.bottom), tops[i], 0);
        RestoreDC(dc, saved);
      }
      Keep(page + " screen " + where[i], std::move(whole));
      Keep(page + " screen " + where[i] + " in strips", std::move(strips));
    }
  }

  // Every printed page on letter paper with 2 cm margins, page after page
  // as the viewer's print loop goes, each band painted clipped to its end.
  void Printed(const std::string& page, TSectionList& doc) {
    double margins[4] = {2.0, 2.0, 2.0, 2.0};
    const THtPageGeometry g = ComputePageGeometry(96, 96, 0, 0, 0, 0, 816, 1056, margins, 1.0, 96);
    THtLayout layout(doc);
    layout.Printing = true;
    int maxWidth = 0;
    // The same layout at another width first: what it found of that one
    // must not outlive it.
    layout.LayOut(g.W / 2, maxWidth, g.H);
    PrintedPageEnd(layout, 0, g.H);
    PrintedPageEnd(layout, g.H / 2, g.H);
    const int height = layout.LayOut(g.W, maxWidth, g.H);
    std::string ends;
    int number = 1;
    for (int top = 0; top < height; ++number) {
      const int end = PrintedPageEnd(layout, top, g.H);
      ends += std::to_string(end) + ",";
      auto paper = std::make_unique<TBitmap>(g.PageW, g.PageH, pf32bit);
      HDC dc = paper->Canvas()->Handle();
      RECT whole{0, 0, g.PageW, g.PageH};
      FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      PaintPrintedPage(dc, layout, g, top, end);
      Keep(page + " printed page " + std::to_string(number), std::move(paper));
      ASSERT_GT(end, top);
      top = end;
    }
    Compare(page + " page ends", ends);
  }

  void Page(const std::string& name, const std::string& html) {
    TSectionList& doc = Parse(html);
    THtLayout layout(doc);
    int maxWidth = 0;
    // Painted once laid out narrower, as a viewer is before it is widened.
    layout.LayOut(longpages::ScreenW / 2, maxWidth, longpages::ScreenH);
    TBitmap narrow(longpages::ScreenW / 2, longpages::ScreenH, pf32bit);
    layout.Paint(narrow.Canvas()->Handle(), TRect(0, 0, longpages::ScreenW / 2, longpages::ScreenH), layout.DocHeight() / 2, 0);
    layout.LayOut(longpages::ScreenW, maxWidth, longpages::ScreenH);
    Screens(name, layout);
    Printed(name, doc);
  }
};

TEST_F(LongPagesPaint, ScreensAndPrintedPagesKeepTheirPixels) {
  const std::string chapters = "tests/core/pages/golden/";
  Page("psalm", testsupport::ReadFileBytes(testsupport::SourcePath(chapters + "ps119-paragraphs.html")));
  Page("rows", VersesInRows(testsupport::ReadFileBytes(testsupport::SourcePath(chapters + "ps119-rows.html")), 400));
  Page("pre", LinesInPre(1500));
  Page("list", RomanList(300));
  if (Updating()) {
    std::string text;
    for (const auto& [name, sum] : FSums) text += name + " " + sum + "\n";
    testsupport::WriteFileBytes(longpages::GoldenFile(), text);
    return;
  }
  EXPECT_EQ(FReference.size(), FSums.size()) << "as many pictures (printed pages) as the reference has";
}
