// The cost of text the system shapes: a chapter of pointed Hebrew (the
// verses tests/data/hebrew/wlc.ot carries, Genesis 1:1-5, over and over to
// the 31 verses of Genesis 1; every word drawn through Uniscribe) beside the
// same verses in Latin (tests/data/modules/kjv.ont, drawn with the plain
// text call), each a page of one paragraph a verse read once with the
// screen's fonts, then in milliseconds (the best of the runs): the layout
// for a viewer 800 pixels wide (its panel 782 pixels beside the scroll
// bar) after one at 600, the paint of its first screen (782 x 600) into an
// off-screen bitmap, and the paint of the whole page a screen at a time.
// Usage: ShapedTextBench; the texts are found through LEXARO_SOURCE_DIR
// (or the tree this program was built from).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/HtBenchSupport.h"
#include "html/HtDocument.h"
#include "html/HtLayout.h"
#include "html/HtReader.h"
#include "platform/rtl/Unicode.h"

namespace {

using bench::TScreen;

constexpr int Verses = 31, Carried = 5;

// The first Carried lines of a file of one verse a line, with markup
// (<FI>...) taken out, as wide text, over and over to Verses verses.
std::vector<std::wstring> FirstVerses(const std::string& path, bool utf8) {
  std::string bytes = bench::ReadWholeFile(path);
  if (utf8 && bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  std::vector<std::wstring> verses;
  size_t at = 0;
  while (static_cast<int>(verses.size()) < Carried && at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (size_t tag; (tag = line.find('<')) != std::string::npos;) {
      const size_t close = line.find('>', tag);
      line.erase(tag, close == std::string::npos ? std::string::npos : close - tag + 1);
    }
    verses.push_back(utf8 ? Utf8ToWide(line) : AnsiToWide(line));
    at = end + 1;
  }
  for (size_t k = 0; !verses.empty() && verses.size() < Verses; ++k) verses.push_back(verses[k]);
  return verses;
}

// A page of one paragraph a verse, its number first; every character past
// ASCII written as a reference, so that the page reads the same in any
// code page.
std::string Page(const std::vector<std::wstring>& verses, bool rightToLeft) {
  std::string html = "<html><body>";
  for (size_t i = 0; i < verses.size(); ++i) {
    html += rightToLeft ? "<p dir=rtl><b>" : "<p><b>";
    html += std::to_string(i + 1) + "</b> ";
    for (wchar_t c : verses[i])
      if (c < 0x80) html += static_cast<char>(c);
      else html += "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
    html += "</p>\n";
  }
  return html + "</body></html>";
}

size_t Characters(const std::vector<std::wstring>& verses) {
  size_t n = 0;
  for (const std::wstring& v : verses) n += v.size();
  return n;
}

void BenchPage(const char* title, const std::vector<std::wstring>& verses, bool rightToLeft) {
  TSectionList doc;
  SetDefaultFonts(doc, 12);
  ParseHtmlDocument(Page(verses, rightToLeft), doc);
  THtLayout layout(doc);
  const int panelW = 782, panelH = 600;
  int maxWidth = 0;
  const double layoutMs = bench::BestMilliseconds(5, [&] {
    layout.LayOut(600, maxWidth);
    layout.LayOut(panelW, maxWidth);
  });
  const int height = layout.LayOut(panelW, maxWidth);
  TScreen screen(panelW, panelH);
  const RECT all{0, 0, panelW, panelH};
  screen.Paint(layout, all, 0); // fonts made and kept outside the measurement
  const double paintMs = bench::BestMilliseconds(10, [&] { screen.Paint(layout, all, 0); });
  int screens = 0;
  const double pageMs = bench::BestMilliseconds(5, [&] {
    screens = 0;
    for (int top = 0; top < height; top += panelH, ++screens) screen.Paint(layout, all, top);
  });
  std::printf("%-36s %5zu characters, height %5d px\n", title, Characters(verses), height);
  std::printf("  layout at 600, then at 800 px  %8.2f ms\n", layoutMs);
  std::printf("  paint of the first screen      %8.2f ms\n", paintMs);
  std::printf("  paint of the page, %2d screens  %8.2f ms\n", screens, pageMs);
  std::fflush(stdout);
}

} // namespace

int main() {
  try {
    const std::string modules = bench::ModuleFolder();
    const std::vector<std::wstring> hebrew = FirstVerses(modules + "..\\hebrew\\wlc.ot", true);
    const std::vector<std::wstring> latin = FirstVerses(modules + "kjv.ont", false);
    if (hebrew.size() < Verses || latin.size() < Verses) {
      std::printf("ShapedTextBench: Genesis 1:1-5 not found under %s\n", modules.c_str());
      return 1;
    }
    SetFontSizes(12);
    BenchPage("Genesis 1:1-5 x6, pointed Hebrew", hebrew, true);
    BenchPage("Genesis 1:1-5 x6, Latin (KJV)", latin, false);
  } catch (const std::exception& e) {
    std::printf("ShapedTextBench: %s\n", e.what());
    return 1;
  }
  return 0;
}
