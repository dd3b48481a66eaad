// The reader's own pages (the chapter pages that the page builders write,
// kept as golden files beside their tests) parse to the document they mean.
#include <regex>
#include <set>

#include "tests/TestSupport.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

class PagesTest : public HtmlTest {
protected:
  std::string Page(const std::string& name) {
    return testsupport::ReadFileBytes(testsupport::SourcePath("tests/core/pages/golden/" + name));
  }
  static std::vector<std::string> Matches(const std::string& html, const std::string& pattern) {
    std::vector<std::string> out;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
      out.push_back((*it)[1].str());
    return out;
  }
  // The address of every link of the document, once per link, in order.
  static std::vector<std::string> Links(const TSectionList& doc) {
    std::vector<std::string> out;
    int last = -1;
    for (const TFontObj* run : doc.LinkRuns) {
      if (run->LinkTarget.LinkNumber == last) continue;
      last = run->LinkTarget.LinkNumber;
      out.push_back(run->LinkTarget.URL);
    }
    return out;
  }
  // Every page's link runs, anchors and verse anchors agree with its source.
  void ExpectLinksAndAnchors(const std::string& html, const TSectionList& doc, int verses) {
    EXPECT_EQ(Links(doc), Matches(html, "<a href=([^>]*)>"));
    std::vector<std::string> anchors = Matches(html, "<a name=#?(v_[0-9]+)>");
    EXPECT_EQ(static_cast<int>(anchors.size()), verses);
    for (std::string name : anchors) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_NE(doc.IDNameList.Find(name), nullptr) << name;
    }
    EXPECT_NE(doc.IDNameList.Find("V_START"), nullptr);
    // Every link run is underlined in the link colour.
    for (const TFontObj* run : doc.LinkRuns) {
      EXPECT_TRUE(run->RunFont->Style & fsUnderline);
      EXPECT_EQ(run->RunFont->Color & 0xFFFFFF, RGBColor(0, 0, 255));
    }
  }
  // The table of verse rows: the one with the most rows.
  static const ThtmlTable* VerseTable(const TSectionList& doc) {
    const ThtmlTable* best = nullptr;
    for (const ThtmlTable* t : Tables(doc))
      if (!best || t->Rows.Count() > best->Rows.Count()) best = t;
    return best;
  }
};

TEST_F(PagesTest, GenesisOneInRows) {
  std::string html = Page("gen1-rows-footnotes-under.html");
  TSectionList& doc = Parse(html);
  ExpectLinksAndAnchors(html, doc, 31);
  const ThtmlTable* table = VerseTable(doc);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Rows.Count(), 31);
  for (const auto& row : table->Rows) {
    ASSERT_GE(row->Cells.Count(), 2);
    std::vector<const TSection*> number = TextSections(*row->Cells[0]->Cell);
    ASSERT_EQ(number.size(), 1u);
    EXPECT_TRUE(number[0]->AnchorName);
    EXPECT_TRUE(number[0]->Fonts[0]->RunFont->Style & fsBold);
  }
  // Verse 1 as written, in the verse colour, its footnote small and grey in
  // a right-aligned block.
  std::vector<const TSection*> verse1 = TextSections(*table->Rows[0]->Cells[1]->Cell);
  ASSERT_EQ(verse1.size(), 2u);
  EXPECT_EQ(Narrow(verse1[0]->Buff), "In the beginning God created the heaven and the earth. ");
  EXPECT_EQ(verse1[0]->Fonts[0]->RunFont->Color & 0xFFFFFF, RGBColor(0x99, 0, 0));
  EXPECT_EQ(Narrow(verse1[1]->Buff), "All things were made by him.");
  EXPECT_EQ(verse1[1]->Justify, ARight);
  EXPECT_EQ(verse1[1]->Fonts[0]->RunFont->Size, 10);
  EXPECT_EQ(verse1[1]->Fonts[0]->RunFont->Color & 0xFFFFFF, RGBColor(0xAA, 0xAA, 0xAA));
  // The page sheet's line height reaches every text section of the body.
  for (const TSection* s : TextSections(doc)) EXPECT_GT(s->LineHeight, 0);
  // The body: no margin above, two pixels at the sides, the background picture.
  std::vector<const TBlock*> body = BlocksOfTag(doc, "body");
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0]->MargArray[MarginTopIdx], 0);
  EXPECT_EQ(body[0]->BoxValues[MarginLeftIdx].Int(), 2);
  EXPECT_EQ(doc.BackgroundName, "_body_img.bmp");
  // The chapter title block is positioned absolutely.
  std::vector<const TBlock*> divs = BlocksOfTag(doc, "div");
  ASSERT_FALSE(divs.empty());
  EXPECT_EQ(divs[0]->Positioning, 1);
}

TEST_F(PagesTest, PsalmOneHundredNineteen) {
  std::string rows = Page("ps119-rows.html");
  TSectionList& doc = Parse(rows);
  ExpectLinksAndAnchors(rows, doc, 176);
  const ThtmlTable* table = VerseTable(doc);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Rows.Count(), 176);

  std::string paragraphs = Page("ps119-paragraphs.html");
  TSectionList& flowing = Parse(paragraphs);
  ExpectLinksAndAnchors(paragraphs, flowing, 176);
  // Verse numbers are bold superscripts; added words are grey.
  int superscripts = 0, grey = 0;
  for (const TSection* s : TextSections(flowing))
    for (const auto& run : s->Fonts) {
      if (run->ScriptShift == ASuper && (run->RunFont->Style & fsBold)) ++superscripts;
      if ((run->RunFont->Color & 0xFFFFFF) == RGBColor(0x99, 0x99, 0x99)) ++grey;
    }
  EXPECT_GE(superscripts, 176);
  EXPECT_EQ(grey, static_cast<int>(Matches(paragraphs, "(color:#999999)").size()));
  std::string all = AllText(flowing);
  EXPECT_NE(all.find("Blessed are the undefiled in the way, who walk in the law of the LORD."), std::string::npos);
}

TEST_F(PagesTest, ParallelRevelationTwentyTwo) {
  std::string html = Page("rev22-parallel.html");
  TSectionList& doc = Parse(html);
  ExpectLinksAndAnchors(html, doc, 21);
  const ThtmlTable* table = VerseTable(doc);
  ASSERT_NE(table, nullptr);
  // A head row, one row per verse, a foot row; five cells each.
  ASSERT_EQ(table->Rows.Count(), 23);
  for (const auto& row : table->Rows) EXPECT_EQ(row->Cells.Count(), 5);
  // The first cell of each row as written: its colour marks verses with notes.
  std::vector<std::string> firstCells = Matches(html.substr(html.find("cellspacing=1")), "<tr[^>]*><td([^>]*)>");
  ASSERT_EQ(firstCells.size(), 23u);
  for (int r = 1; r <= 21; ++r) {
    const TCellObj& number = *table->Rows[r]->Cells[0];
    std::vector<std::string> bg = Matches(firstCells[static_cast<size_t>(r)], "bgcolor=([0-9a-z]+)");
    ASSERT_EQ(bg.size(), 1u) << r;
    TColor expected = clBlack; // the current verse: a named colour, no palette bit
    if (bg[0] != "black") expected = static_cast<TColor>(RGBColor(std::stoi(bg[0].substr(0, 2), nullptr, 16),
                                                             std::stoi(bg[0].substr(2, 2), nullptr, 16),
                                                             std::stoi(bg[0].substr(4, 2), nullptr, 16)) |
                                                    PaletteBit);
    EXPECT_EQ(number.BgColor, expected) << r;
    EXPECT_EQ(AllText(*number.Cell), std::to_string(r)) << r;
  }
  // The head cells: centred, a quarter of the width each, in the heading colour.
  for (int c = 1; c <= 4; ++c) {
    const TCellObj& head = *table->Rows[0]->Cells[c];
    EXPECT_EQ(head.SpecWidth, 25);
    EXPECT_TRUE(head.WidthIsPercent);
    std::vector<const TSection*> s = TextSections(*head.Cell);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->Justify, AMiddle);
  }
  // The page is UTF-8 (by its META): the Spanish column reads as written.
  std::string spanish = AllText(*table->Rows[21]->Cells[3]->Cell);
  EXPECT_EQ(spanish, "La gracia de nuestro Se\\u00F1or Jesucristo sea con todos vosotros. Am\\u00E9n. ");
  // Strong's numbers written as tags are not text.
  EXPECT_EQ(AllText(doc).find("WG"), std::string::npos);
}

} // namespace htmltest
