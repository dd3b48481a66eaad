// Time to parse and style the reader's pages into the HTML engine's
// document: the Psalm 119 chapter page (176 verses, in rows and as running
// paragraphs), the three-module parallel page of Revelation 22, and the
// whole book of Genesis from kjv.ont written as one chapter-style page (a
// paragraph per verse with its anchor and link), in milliseconds per page (the best of the runs),
// with the screen's fonts and with fixed metrics.
// Usage: HtmlBench [path of kjv.ont]; by default tests/data
// found through LEXARO_SOURCE_DIR.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchSupport.h"
#include "html/HtDocument.h"
#include "html/HtMeasure.h"
#include "html/HtReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"

namespace {

// Genesis (verses 1 to 1533 of the module, one verse a line) as a chapter
// page: the page's sheet, one paragraph per verse with an anchor, a link on
// the verse number and the added words in grey.
std::string GenesisPage(const std::string& module) {
  std::string html = "<html><head><style>body{line-height:1.4;} p.v{margin-top:2px} a{text-decoration:none}</style>"
                     "</head><body marginheight=0 marginwidth=2>\r\n";
  size_t at = 0;
  for (int verse = 1; verse <= 1533 && at < module.size(); ++verse) {
    size_t end = module.find('\n', at);
    std::string text = module.substr(at, end - at);
    at = end == std::string::npos ? module.size() : end + 1;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    for (size_t p; (p = text.find("<FI>")) != std::string::npos;) text.replace(p, 4, "<span style=\"color:#999999\">");
    for (size_t p; (p = text.find("<Fi>")) != std::string::npos;) text.replace(p, 4, "</span>");
    std::string n = std::to_string(verse);
    html += "<p class=v><a name=#v_" + n + "></a><a href=cmd:verse:" + n + "><b><font color=#990000>" + n +
            "</font></b></a>&nbsp;" + text + "</p>\r\n";
  }
  return html + "</body></html>\r\n";
}

double MillisecondsPerParse(const std::string& html, int repeats) {
  TSectionList doc;
  return bench::BestMilliseconds(repeats, [&] {
    doc.Clear();
    SetDefaultFonts(doc, 12);
    ParseHtmlDocument(html, doc);
  });
}

void Report(const char* name, const std::string& html, int repeats) {
  std::printf("%-28s %8.3f ms per page (%zu bytes)\n", name, MillisecondsPerParse(html, repeats), html.size());
}

} // namespace

int main(int argc, char** argv) {
  try {
    std::string root = bench::SourceRoot();
    std::string golden = root + "tests\\core\\pages\\golden\\";
    std::string modulePath = argc > 1 ? argv[1] : bench::ModuleFolder() + "kjv.ont";
    if (root.empty() || !FileExists(golden + "ps119-rows.html")) {
      std::printf("HtmlBench: the golden pages were not found (set LEXARO_SOURCE_DIR)\n");
      return 1;
    }
    std::string ps119Rows = bench::ReadWholeFile(golden + "ps119-rows.html");
    std::string ps119Paragraphs = bench::ReadWholeFile(golden + "ps119-paragraphs.html");
    std::string rev22 = bench::ReadWholeFile(golden + "rev22-parallel.html");
    std::string genesis;
    if (FileExists(modulePath)) genesis = GenesisPage(bench::ReadWholeFile(modulePath));
    SetFontSizes(12);
    for (int pass = 0; pass < 2; ++pass) {
      TFixedTextMeasurer fixed;
      SetHtMeasurer(pass == 0 ? nullptr : &fixed);
      std::printf("%s\n", pass == 0 ? "Screen fonts:" : "Fixed metrics:");
      Report("  Psalm 119, rows", ps119Rows, 100);
      Report("  Psalm 119, paragraphs", ps119Paragraphs, 100);
      Report("  Revelation 22, parallel", rev22, 100);
      if (!genesis.empty()) Report("  Genesis, whole book", genesis, 5);
    }
    SetHtMeasurer(nullptr);
    std::printf("Target: Psalm 119 under 3 ms\n");
  } catch (const Exception& e) {
    std::printf("HtmlBench: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
