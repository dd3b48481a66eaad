// The reader's own chapter pages (as its page builders write them, kept
// beside the page builder's tests) shown in a viewer 800 pixels wide with
// the screen's fonts: each page is painted whole into a bitmap under
// build/x64/test-artifacts for a person to look at, and probed: columns do
// not overlap, every verse anchor lies in its row, the selection covers
// exactly the selected characters, and the verse references are hot.
#include <windows.h>

#include <regex>

#include "html/HtView.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/ScriptSamples.h"
#include "tests/TestSupport.h"
#include "tests/html/HtViewTesting.h"

namespace {

std::vector<std::string> VerseAnchors(const std::string& html) {
  std::vector<std::string> out;
  std::regex re("<a name=#?(v_[0-9]+)>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
    std::string n = (*it)[1].str();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.push_back(n);
  }
  return out;
}

} // namespace

class ReaderPagesViewTest : public THtViewTest {
protected:
  ReaderPagesViewTest() : THtViewTest(800, 600, ScreenFonts) {}
  std::string Load(const std::string& name) {
    std::string html = testsupport::ReadFileBytes(testsupport::SourcePath("tests/core/pages/golden/" + name));
    View->LoadFromString(html);
    return html;
  }
  // The whole page as painted, from its top.
  std::unique_ptr<TBitmap> PaintWhole(const std::string& artifact) {
    int w = View->PaintPanel()->Width();
    int h = std::min(std::max(View->DocHeight(), 1), 30000);
    auto bitmap = std::make_unique<TBitmap>(w, h, pf32bit);
    HDC dc = bitmap->Canvas()->Handle();
    View->DrawBackground(dc, TRect(0, 0, w, h));
    View->Layout().Paint(dc, TRect(0, 0, w, h), 0, 0);
    testsupport::SaveArtifact(*bitmap, artifact);
    return bitmap;
  }
  // The table with the most rows: the verses.
  const ThtmlTable* VerseTable() {
    const ThtmlTable* best = nullptr;
    std::function<void(const TCellBasic&)> walk = [&](const TCellBasic& cell) {
      for (const auto& s : cell.Sections) {
        if (auto* b = dynamic_cast<const TBlock*>(s.get())) walk(*b->MyCell);
        if (auto* t = dynamic_cast<const ThtmlTable*>(s.get())) {
          if (!best || t->Rows.Count() > best->Rows.Count()) best = t;
          for (const auto& row : t->Rows)
            for (const auto& c : row->Cells) walk(*c->Cell);
        }
      }
    };
    walk(View->Document());
    return best;
  }
  void ExpectColumnsApartAndAnchorsInRows(const std::string& html) {
    const ThtmlTable* table = VerseTable();
    ASSERT_NE(table, nullptr);
    const TTableBox* box = View->Layout().BoxOf(table);
    ASSERT_NE(box, nullptr);
    // No two cells of a row overlap.
    for (size_t i = 0; i < box->Cells.size(); ++i)
      for (size_t j = i + 1; j < box->Cells.size(); ++j) {
        const auto& a = box->Cells[i];
        const auto& b = box->Cells[j];
        bool apart = a.R.Right <= b.R.Left || b.R.Right <= a.R.Left || a.R.Bottom <= b.R.Top || b.R.Bottom <= a.R.Top;
        EXPECT_TRUE(apart) << "cells " << i << " and " << j;
      }
    // The text of each cell stays inside its column.
    for (const auto& cp : box->Cells)
      for (const auto& s : cp.Cell->Cell->Sections)
        if (auto* t = dynamic_cast<const TSection*>(s.get()))
          for (const LineRec& l : View->Layout().BoxOf(t)->Lines)
            if (l.Count) {
              EXPECT_GE(l.X, cp.R.Left);
            }
    // Every verse's anchor lies inside a row of the table, in order.
    std::vector<std::string> anchors = VerseAnchors(html);
    ASSERT_FALSE(anchors.empty());
    int lastRow = -1;
    for (const std::string& a : anchors) {
      int y = View->Layout().AnchorY(a);
      int row = -1;
      for (int r = 0; r < static_cast<int>(box->RowY.size()); ++r)
        if (y >= box->RowY[static_cast<size_t>(r)] && y < box->RowY[static_cast<size_t>(r)] + box->RowH[static_cast<size_t>(r)]) row = r;
      EXPECT_GT(row, lastRow) << a << " at " << y;
      lastRow = std::max(lastRow, row);
    }
  }
  void ExpectLinksHot() {
    int checked = 0;
    for (TFontObj* run : View->Document().LinkRuns) {
      const TSection* s = run->OwnerSection;
      const TSectionBox* box = View->Layout().BoxOf(s);
      if (!box) continue;
      int index = s->Fonts.IndexOf(run);
      int end = index + 1 < s->Fonts.Count() ? s->Fonts[index + 1]->StartIndex : static_cast<int>(s->Buff.size());
      int i = run->StartIndex;
      while (i < end && s->Buff[static_cast<size_t>(i)] == L' ') ++i;
      if (i >= end) continue; // a run that took no character
      int x = 0, y = 0;
      ASSERT_TRUE(View->DisplayPosToPoint(box->FirstPos + i, x, y));
      TLinkFound found;
      View->Layout().LinkAt(x + 1, y + 2, 0, found);
      const TFontObj* hot = found.Run;
      ASSERT_NE(hot, nullptr) << run->LinkTarget.URL;
      EXPECT_EQ(hot->LinkTarget.URL, run->LinkTarget.URL);
      ++checked;
    }
    EXPECT_GT(checked, 0);
  }
  void ExpectSelectionExact(const std::wstring& word) {
    int pos = -1;
    const TSection* section = nullptr;
    for (const TSection* s : View->Layout().Sections()) {
      size_t i = s->Buff.find(word);
      if (i != std::wstring::npos) {
        pos = View->Layout().BoxOf(s)->FirstPos + static_cast<int>(i);
        section = s;
        break;
      }
    }
    ASSERT_NE(section, nullptr);
    View->SetSelStart(pos);
    View->SetSelLength(static_cast<int>(word.size()));
    EXPECT_EQ(View->SelText(), word);
    std::unique_ptr<TBitmap> image = PaintWhole("reader-selection");
    // Selected text stands on its own colour.
    const TFontObj* run = section->Fonts[0];
    for (const auto& f : section->Fonts)
      if (f->StartIndex <= pos - View->Layout().BoxOf(section)->FirstPos) run = f.get();
    TColor ink = run->RunFont->Color;
    if ((static_cast<uint32_t>(ink) & 0xFF000000u) == 0xFF000000u) ink = static_cast<TColor>(GetSysColor(ink & 0xFF));
    ink = static_cast<TColor>(ink & 0xFFFFFF);
    for (int p = pos - 1; p <= pos + static_cast<int>(word.size()); ++p) {
      int x1 = 0, y = 0, x2 = 0, y2 = 0;
      View->DisplayPosToPoint(p, x1, y);
      View->DisplayPosToPoint(p + 1, x2, y2);
      if (y2 != y || x2 <= x1) continue;
      int h = 8;
      TRect cell(x1, y + 1, x2, y + h);
      int n = testsupport::CountPixels(*image, cell, ink, 8);
      int area = cell.Width() * cell.Height();
      bool inside = p >= pos && p < pos + static_cast<int>(word.size());
      if (inside) {
        EXPECT_GT(n, area * 3 / 5) << "position " << p;
      } else {
        EXPECT_LT(n, area / 2) << "position " << p;
      }
    }
    View->SetSelStart(0);
  }
};

TEST_F(ReaderPagesViewTest, GenesisOneInRowsWithFootnotes) {
  std::string html = Load("gen1-rows-footnotes-under.html");
  ASSERT_GT(View->DocHeight(), 600);
  PaintWhole("reader-gen1-rows");
  testsupport::SaveArtifact(*PaintControlToBitmap(View->PaintPanel()), "reader-gen1-screen");
  ExpectColumnsApartAndAnchorsInRows(html);
  ExpectLinksHot();
  ExpectSelectionExact(L"beginning");
}

TEST_F(ReaderPagesViewTest, PsalmOneHundredNineteenInParagraphs) {
  std::string html = Load("ps119-paragraphs.html");
  ASSERT_GT(View->DocHeight(), 1000);
  PaintWhole("reader-ps119-paragraphs");
  // Verse anchors run down the page.
  int last = -1;
  for (const std::string& a : VerseAnchors(html)) {
    int y = View->Layout().AnchorY(a);
    EXPECT_GE(y, last) << a;
    EXPECT_LT(y, View->DocHeight()) << a;
    last = y;
  }
  ExpectLinksHot();
  ExpectSelectionExact(L"undefiled");
  // Scrolled to the end, the last verse is on the screen.
  View->ScrollTo(View->DocHeight());
  EXPECT_EQ(View->VScrollPosition(), View->VScrollRange());
  testsupport::SaveArtifact(*PaintControlToBitmap(View->PaintPanel()), "reader-ps119-end");
}

// Hebrew verses in the rows the reader writes: every line of a verse, the
// wrapped ones' last lines too, ends its ink at the right of the text column.
TEST_F(ReaderPagesViewTest, HebrewVersesLineUpAtTheRightOfTheirColumn) {
  auto entities = [](const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? std::string(1, static_cast<char>(c)) : "&#" + std::to_string(c) + ";";
    return out;
  };
  const std::wstring wrapped = scriptsamples::Genesis1v1 + L" " + scriptsamples::Genesis1v1 + L" " +
                               scriptsamples::Genesis1v1 + L" " + scriptsamples::Genesis1v3;
  std::string html = "<html><body marginheight=0 marginwidth=2><table cellspacing=1 cellpadding=2>";
  int verse = 0;
  for (const std::wstring& text : {wrapped, scriptsamples::Genesis1v3}) {
    ++verse;
    html += "<tr><td valign=top nowrap><a name=v" + std::to_string(verse) + "><b>" + std::to_string(verse) +
            "</b></a>&nbsp;</td><td valign=top>" + entities(text) + "</td></tr>";
  }
  html += "</table></body></html>";
  View->LoadFromString(html);
  std::unique_ptr<TBitmap> image = PaintWhole("reader-hebrew-rows");
  const ThtmlTable* table = VerseTable();
  ASSERT_NE(table, nullptr);
  const TTableBox* box = View->Layout().BoxOf(table);
  ASSERT_NE(box, nullptr);
  int lines = 0;
  for (const auto& cp : box->Cells) {
    if (cp.R.Left < 20) continue; // the verse numbers' column
    for (const auto& s : cp.Cell->Cell->Sections) {
      const auto* t = dynamic_cast<const TSection*>(s.get());
      if (!t) continue;
      for (const LineRec& l : View->Layout().BoxOf(t)->Lines) {
        if (!l.Count) continue;
        int inkRight = -1;
        for (int x = cp.R.Left; x < cp.R.Right; ++x)
          for (int y = l.Y; y < l.Y + l.Height(); ++y) {
            const TColor p = testsupport::PixelAt(*image, x, y);
            if ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 3 * 140) inkRight = x;
          }
        ++lines;
        EXPECT_NEAR(inkRight, cp.R.Right - 2, 6) << "line at y " << l.Y << " of a cell " << cp.R.Left << "-"
                                                 << cp.R.Right;
      }
    }
  }
  EXPECT_GE(lines, 3) << "the first verse wraps";
}

TEST_F(ReaderPagesViewTest, RevelationTwentyTwoInParallel) {
  std::string html = Load("rev22-parallel.html");
  PaintWhole("reader-rev22-parallel");
  ExpectColumnsApartAndAnchorsInRows(html);
  ExpectLinksHot();
  ExpectSelectionExact(L"crystal");
  // The four columns of a verse row stand side by side within the page.
  const TTableBox* box = View->Layout().BoxOf(VerseTable());
  ASSERT_NE(box, nullptr);
  EXPECT_GE(box->ColW.size(), 4u);
  EXPECT_LE(box->X + box->Width, View->PaintPanel()->Width() + 1);
}
