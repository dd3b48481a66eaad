/*
 * Sets up and inspects the documents the HTML tests work on. The fixture installs its own measurer
 * before a test and removes it afterwards; in between, a parse replaces the fixture's document,
 * and rendering parses, lays out and paints in one call. The collecting helpers all rest on one
 * recursive walk, so their results come in document order.
 */
#include "tests/html/HtTestSupport.h"

#include <windows.h>

namespace htmltest {

void HtmlTest::SetUp() {
  SetHtMeasurer(&FMeasurer);
  SetFontSizes(12);
}

void HtmlTest::TearDown() {
  FDoc.reset();
  SetHtMeasurer(nullptr);
}

// The returned reference, and pointers to sections taken from it, last only until the next Parse
// or TearDown, since both destroy the document.
TSectionList& HtmlTest::Parse(const std::string& html, const THtmlParseEvents& events) {
  FDoc = std::make_unique<TSectionList>();
  SetDefaultFonts(*FDoc, 12);
  ParseHtmlDocument(html, *FDoc, events);
  return *FDoc;
}

std::unique_ptr<TBitmap> PaintedHtmlTest::Render(const std::string& html, int width, int height, int viewTop,
                                                 int selStart, int selEnd) {
  Parse(html);
  FLayout = std::make_unique<THtLayout>(*FDoc);
  int maxWidth = 0;
  FLayout->LayOut(width, maxWidth);
  FDoc->SelStart = selStart;
  FDoc->SelEnd = selEnd;
  auto bitmap = std::make_unique<TBitmap>(width, height, pf32bit);
  HDC dc = bitmap->Canvas()->Handle();
  RECT r{0, 0, width, height};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FLayout->Paint(dc, TRect(0, 0, width, height), viewTop, 0);
  return bitmap;
}

// A node is visited before its contents, so an outer table comes ahead of one nested in its cells.
void ForEachSection(const TCellBasic& cell, const std::function<void(const TSectionBase&)>& visit) {
  for (const auto& s : cell.Sections) {
    visit(*s);
    if (auto* block = dynamic_cast<const TBlock*>(s.get())) ForEachSection(*block->MyCell, visit);
    if (auto* table = dynamic_cast<const ThtmlTable*>(s.get()))
      for (const auto& row : table->Rows)
        for (const auto& c : row->Cells) ForEachSection(*c->Cell, visit);
  }
}

std::vector<const TSection*> TextSections(const TCellBasic& cell) {
  std::vector<const TSection*> out;
  ForEachSection(cell, [&](const TSectionBase& s) {
    if (auto* t = dynamic_cast<const TSection*>(&s)) out.push_back(t);
  });
  return out;
}

std::vector<const TBlock*> BlocksOfTag(const TCellBasic& cell, const std::string& tag) {
  std::vector<const TBlock*> out;
  ForEachSection(cell, [&](const TSectionBase& s) {
    if (auto* b = dynamic_cast<const TBlock*>(&s); b && b->TagName == tag) out.push_back(b);
  });
  return out;
}

std::vector<const ThtmlTable*> Tables(const TCellBasic& cell) {
  std::vector<const ThtmlTable*> out;
  ForEachSection(cell, [&](const TSectionBase& s) {
    if (auto* t = dynamic_cast<const ThtmlTable*>(&s)) out.push_back(t);
  });
  return out;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c == 8) out += "{br}";
    else if (c == 4) out += "{img}";
    else if (c == 2) out += "{ctl}";
    else if (c < 128) out += static_cast<char>(c);
    else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

std::string AllText(const TCellBasic& cell) {
  std::string out;
  // The bar depends on the text so far, not on the section's position: "a", "", "b" give "a||b",
  // but empty sections at the start leave no bar.
  for (const TSection* s : TextSections(cell)) {
    if (!out.empty()) out += "|";
    out += Narrow(s->Buff);
  }
  return out;
}

} // namespace htmltest
