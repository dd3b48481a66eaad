// Painting of laid-out pages into a memory bitmap, checked by pixel probes
// and one small golden image: backgrounds, table cells, the selection, text
// lines at the view offset, list markers and rules.
#include <windows.h>

#include "html/HtLayout.h"
#include "platform/gui/TextMeasure.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

namespace {

constexpr TColor White = 0xFFFFFF;

} // namespace

class PaintTest : public PaintedHtmlTest {
protected:
  // Pixels of r that are not white.
  static int Ink(TBitmap& b, const TRect& r) {
    return r.Width() * r.Height() - testsupport::CountPixels(b, r, White, 16);
  }
};

TEST_F(PaintTest, BackgroundsAndCells) {
  auto b = Render(Body + "<div style='background-color:#00ff00;height:30px'>x</div>"
                         "<table cellspacing=0 cellpadding=4><tr><td bgcolor=#ff0000>a<td bgcolor=#0000ff>b</table>",
                  200, 100);
  EXPECT_TRUE(testsupport::PixelIs(*b, 150, 20, RGBColor(0, 255, 0)));
  const TTableBox* t = FLayout->BoxOf(Tables(*FDoc)[0]);
  ASSERT_EQ(t->Cells.size(), 2u);
  const TRect& red = t->Cells[0].R;
  const TRect& blue = t->Cells[1].R;
  EXPECT_TRUE(testsupport::PixelIs(*b, red.Left + 1, red.Top + 1, RGBColor(255, 0, 0)));
  EXPECT_TRUE(testsupport::PixelIs(*b, blue.Right - 2, blue.Bottom - 2, RGBColor(0, 0, 255)));
  // Nothing of the table beyond its box.
  EXPECT_EQ(Ink(*b, TRect(t->X + t->Width, t->Y, 200, t->Y + t->Height)), 0);
}

TEST_F(PaintTest, SelectionCoversExactlyTheSelectedCharacters) {
  struct TCase {
    int Start, End;
  } cases[] = {{2, 5}, {0, 1}, {9, 10}, {3, 3}};
  for (const TCase& c : cases) {
    auto b = Render(Body + "abcdefghij", 200, 40, 0, c.Start, c.End);
    // Characters are 8 pixels wide, the line 19 high; selected, black text
    // stands on black, so that most of its cell is black.
    for (int i = 0; i < 10; ++i) {
      int n = testsupport::CountPixels(*b, TRect(i * 8 + 1, 0, i * 8 + 7, 19), RGBColor(0, 0, 0), 8);
      if (i >= c.Start && i < c.End) {
        EXPECT_GT(n, 6 * 19 * 3 / 4) << "char " << i << " of " << c.Start << ".." << c.End;
      } else {
        EXPECT_LT(n, 6 * 19 / 2) << "char " << i << " of " << c.Start << ".." << c.End;
      }
    }
  }
}

TEST_F(PaintTest, SelectedTextIsShownInverted) {
  // Selected text stands on its own colour, drawn in its run's background
  // colour, or in the inverse colour when the run has none.
  struct TCase {
    const char* Name;
    std::string Html;
    TColor Back, Text;
  } cases[] = {
      {"blue text", "<font color=#0000ff>wwww</font>", RGBColor(0, 0, 255), RGBColor(255, 255, 0)},
      {"white text", "<font color=#ffffff>wwww</font>", RGBColor(255, 255, 255), RGBColor(0, 0, 0)},
      {"black on green", "<span style='background-color:#00ff00'>wwww</span>", RGBColor(0, 0, 0),
       RGBColor(0, 255, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = Render(Body + c.Html, 100, 30, 0, 1, 3);
    TRect selected(9, 0, 23, 19), before(1, 0, 7, 19);
    EXPECT_GT(testsupport::CountPixels(*b, selected, c.Back, 8), 14 * 19 / 2);
    EXPECT_GT(testsupport::CountPixels(*b, selected, c.Text, 8), 0);
    // The character before keeps its look.
    EXPECT_EQ(testsupport::CountPixels(*b, before, c.Text, 8) > 0, c.Text == RGBColor(0, 255, 0));
  }
}

TEST_F(PaintTest, SuperAndSubscriptMoveByTheirRunsFont) {
  struct TCase {
    const char* Align;
    bool Up;
  } cases[] = {{"super", true}, {"sub", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Align);
    auto b = Render(Body + "x<span style='vertical-align:" + c.Align + "'>x</span>", 40, 40);
    const TSection* s = TextSections(*FDoc).at(0);
    ASSERT_GE(s->Fonts.Count(), 2);
    const TFontObj* run = s->Fonts[1];
    ASSERT_EQ(run->StartIndex, 1);
    ASSERT_EQ(run->ScriptShift, c.Up ? ASuper : ASub);
    // The lowest inked row of each x: the baseline, as the glyph sits on it.
    auto bottom = [&](int x0) {
      for (int y = 39; y >= 0; --y)
        if (Ink(*b, TRect(x0, y, x0 + 8, y + 1)) > 0) return y;
      return -1;
    };
    int plain = bottom(0), shifted = bottom(8);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(shifted - plain, c.Up ? -(run->RunHeight / 3) : run->RunDescent / 2 + 1);
  }
}

TEST_F(PaintTest, LinesAtTheViewOffset) {
  auto b = Render(Body + "<p style='margin:0'>aaaa</p><p style='margin:0'>bbbb</p><p style='margin:0'>cccc</p>", 100, 60);
  int lineH = FLayout->BoxOf(TextSections(*FDoc)[0])->Lines[0].Height();
  EXPECT_GT(Ink(*b, TRect(0, 0, 40, lineH)), 0);
  EXPECT_EQ(Ink(*b, TRect(40, 0, 100, 3 * lineH)), 0);
  // Scrolled by one line: the second paragraph at the top, nothing below the last.
  auto scrolled = Render(Body + "<p style='margin:0'>aaaa</p><p style='margin:0'>bbbb</p><p style='margin:0'>cccc</p>", 100, 60, lineH);
  EXPECT_GT(Ink(*scrolled, TRect(0, 0, 40, lineH)), 0);
  EXPECT_EQ(Ink(*scrolled, TRect(0, 2 * lineH + 1, 100, 60)), 0);
}

TEST_F(PaintTest, MarkersRulesAndBorders) {
  auto b = Render(Body + "<ul><li>one</ul><ol type=I start=21><li>two</ol><ul plain><li>three</ul>"
                         "<hr width=50 noshade size=4>"
                         "<div style='border:3px solid #ff00ff;width:40px;height:10px'></div>",
                  300, 200);
  std::vector<const TBlock*> items = BlocksOfTag(*FDoc, "li");
  ASSERT_EQ(items.size(), 3u);
  for (size_t i = 0; i < items.size(); ++i) {
    const TBlockBox* box = FLayout->BoxOf(items[i]);
    // The marker stands left of the item's content; a plain list has none.
    int ink = Ink(*b, TRect(0, box->Content.Top, box->Content.Left, box->Content.Bottom));
    if (i < 2) {
      EXPECT_GT(ink, 0) << i;
    } else {
      EXPECT_EQ(ink, 0) << i;
    }
  }
  std::vector<const TBlock*> divs = BlocksOfTag(*FDoc, "div");
  ASSERT_FALSE(divs.empty());
  const TBlockBox* d = FLayout->BoxOf(divs.back());
  EXPECT_TRUE(testsupport::PixelIs(*b, d->Border.Left + 1, d->Border.Top + 1, RGBColor(255, 0, 255)));
  EXPECT_TRUE(testsupport::PixelIs(*b, d->Border.Left + 5, d->Border.Top + 5, White));
}

TEST_F(PaintTest, RuleThickness) {
  struct TCase {
    std::string Size;
    int Rows;
  } cases[] = {{"", 2}, {"1", 1}, {"5", 5}, {"20", 20}, {"0", 2}, {"21", 2}, {"-3", 2}};
  for (const TCase& c : cases) {
    auto b = Render(Body + "<hr noshade width=60" + (c.Size.empty() ? "" : " size=" + c.Size) + ">", 100, 60);
    int rows = 0;
    for (int y = 0; y < 60; ++y)
      if (Ink(*b, TRect(0, y, 100, y + 1)) > 0) ++rows;
    EXPECT_EQ(rows, c.Rows) << "size " << c.Size;
  }
  // A CSS height is the thickness, over SIZE; a CSS colour fills it.
  for (auto [html, rows] : {std::pair<std::string, int>{"<hr noshade width=60 style='height:7px'>", 7},
                            {"<hr noshade width=60 size=3 style='height:9px'>", 9}}) {
    auto b = Render(Body + html, 100, 60);
    int inked = 0;
    for (int y = 0; y < 60; ++y)
      if (Ink(*b, TRect(0, y, 100, y + 1)) > 0) ++inked;
    EXPECT_EQ(inked, rows) << html;
  }
  auto red = Render(Body + "<hr width=60 style='color:#ff0000;height:4px'>", 100, 60);
  EXPECT_EQ(testsupport::CountPixels(*red, TRect(0, 0, 100, 60), RGBColor(0xFF, 0, 0)), 60 * 4);
  // Shaded on a white page: the shadow on top, light grey below.
  auto b = Render(Body + "<hr width=60 size=4>", 100, 60);
  int top = -1, bottom = -1;
  for (int y = 0; y < 60; ++y)
    if (Ink(*b, TRect(0, y, 100, y + 1)) > 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_EQ(bottom - top + 1, 4);
  int left = 0;
  while (left < 100 && Ink(*b, TRect(left, top, left + 1, top + 1)) == 0) ++left;
  EXPECT_TRUE(testsupport::PixelIs(*b, left + 5, top, static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW))));
  EXPECT_TRUE(testsupport::PixelIs(*b, left + 5, bottom, RGBColor(0xC0, 0xC0, 0xC0)));
}

TEST_F(PaintTest, HiddenAndShiftedBlocks) {
  // Hidden: its room is kept and nothing of it is painted.
  auto hidden = Render(Body + "<div style='visibility:hidden;margin:0'>xxxx</div><div style='margin:0'>yyyy</div>", 100, 60);
  EXPECT_EQ(Ink(*hidden, TRect(0, 0, 100, 19)), 0);
  EXPECT_GT(Ink(*hidden, TRect(0, 19, 100, 38)), 0);
  // Placed relatively: laid out in the flow, painted shifted.
  auto shifted = Render(Body + "<div style='position:relative;top:20px;left:30px;margin:0'>xxxx</div>", 100, 60);
  EXPECT_EQ(Ink(*shifted, TRect(0, 0, 30, 60)), 0);
  EXPECT_EQ(Ink(*shifted, TRect(0, 0, 100, 20)), 0);
  EXPECT_GT(Ink(*shifted, TRect(30, 20, 100, 40)), 0);
  // list-style-type none: no marker, even in an ordered list.
  auto plain = Render(Body + "<ol style='list-style-type:none'><li>one</ol>", 200, 60);
  const TBlockBox* li = FLayout->BoxOf(BlocksOfTag(*FDoc, "li").at(0));
  EXPECT_EQ(Ink(*plain, TRect(0, 0, li->Content.Left, 60)), 0);
}

TEST_F(PaintTest, PositionedBlocksArePaintedByTheirZIndex) {
  // Two boxes overlap at (50, 30): the first at (0, 0), the second at (40, 20).
  auto box = [](const std::string& place, const std::string& colour, const std::string& z) {
    return "<div style='position:" + place + ";left:" + (place == "absolute" ? "0" : "40px") +
           ";top:" + (place == "absolute" ? "0" : "20px") + ";width:60px;height:40px;margin:0;background-color:" +
           colour + (z.empty() ? "" : ";z-index:" + z) + "'></div>";
  };
  const std::string red = "#ff0000", green = "#00ff00";
  struct TCase {
    const char* Name;
    std::string Html;
    TColor Top;
  } cases[] = {
      {"the higher comes later", box("absolute", red, "1") + box("relative", green, "2"), RGBColor(0, 255, 0)},
      {"the higher comes first", box("absolute", red, "2") + box("relative", green, "1"), RGBColor(255, 0, 0)},
      {"equal levels: document order", box("absolute", red, "3") + box("relative", green, "3"), RGBColor(0, 255, 0)},
      {"a negative level goes under the flow", box("absolute", red, "-1") + box("relative", green, ""), RGBColor(0, 255, 0)},
      {"negative, later in the source", box("relative", green, "") + box("absolute", red, "-1"), RGBColor(0, 255, 0)},
      {"an absolute block at 0 is above the flow", box("absolute", red, "") + box("relative", green, ""), RGBColor(255, 0, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = Render(Body + c.Html, 200, 100);
    EXPECT_TRUE(testsupport::PixelIs(*b, 50, 30, c.Top));
  }
}

TEST_F(PaintTest, TheMarkerStandsBesideTheItemsFirstLine) {
  for (const char* item : {"<li><p style='margin:0'>first</p>second", "<li><div><table><tr><td>first</table></div>second",
                           "<li>first<br>second"}) {
    auto b = Render(Body + "<ul style='margin-top:0'>" + item + "</ul>", 300, 100);
    const TSection* first = nullptr;
    const TSection* second = nullptr;
    for (const TSection* s : TextSections(*FDoc)) {
      if (s->Buff.find(L"first") != std::wstring::npos) first = s;
      if (s->Buff.find(L"second") != std::wstring::npos) second = s;
    }
    ASSERT_TRUE(first && second) << item;
    const TBlockBox* li = FLayout->BoxOf(BlocksOfTag(*FDoc, "li").at(0));
    const LineRec& line = FLayout->BoxOf(first)->Lines.at(0);
    int gutter = li->Content.Left - 4;
    EXPECT_GT(Ink(*b, TRect(0, line.Y, gutter, line.Y + line.Height())), 0) << item;
    const LineRec& later = FLayout->BoxOf(second)->Lines.back();
    if (later.Y >= line.Y + line.Height()) {
      EXPECT_EQ(Ink(*b, TRect(0, later.Y, gutter, later.Y + later.Height())), 0) << item;
    }
  }
}

TEST_F(PaintTest, BulletsByNestingAndStyle) {
  // Levels 1 to 4 of nested lists, then a given style and a loose item.
  auto b = Render(Body + "<ul><li>a<ul><li>b<ul><li>c<ul><li>d</ul></ul></ul></ul>"
                         "<ul><ul><li style='list-style-type:disc'>e</ul></ul><li>f",
                  300, 200);
  enum TShape { Disc, Circle, Square };
  const TShape expected[] = {Disc, Circle, Square, Disc, Disc, Disc};
  std::vector<const TBlock*> items = BlocksOfTag(*FDoc, "li");
  ASSERT_EQ(items.size(), 6u);
  std::vector<const TSection*> texts = TextSections(*FDoc);
  for (size_t i = 0; i < items.size(); ++i) {
    int mx = FLayout->BoxOf(items[i])->Content.Left;
    int y = FLayout->BoxOf(texts[i])->Lines.at(0).Baseline();
    // Inside the 5-pixel box left of the content: a square fills its
    // corners, a disc its middle only, a circle is hollow.
    bool corner = Ink(*b, TRect(mx - 15, y - 6, mx - 14, y - 5)) > 0;
    bool middle = Ink(*b, TRect(mx - 13, y - 4, mx - 12, y - 3)) > 0;
    TShape shape = !middle ? Circle : corner ? Square : Disc;
    EXPECT_EQ(shape, expected[i]) << "item " << i;
    EXPECT_GT(Ink(*b, TRect(mx - 16, y - 7, mx - 9, y)), 0) << "item " << i;
  }
}

TEST_F(PaintTest, ContentWiderThanItsCellIsCut) {
  // A preformatted line far wider than the 2000 pixels its cell may take.
  auto b = Render(Body + "<table cellspacing=0 cellpadding=0><tr><td><pre>" + std::string(1000, 'x') +
                      "</pre><td>&nbsp;</table>",
                  2500, 40);
  const TTableBox* t = FLayout->BoxOf(Tables(*FDoc).at(0));
  ASSERT_EQ(t->Cells.size(), 2u);
  const TRect& next = t->Cells[1].R;
  ASSERT_GT(next.Width(), 0);
  EXPECT_LE(next.Right, 2500);
  const TSection* pre = TextSections(*FDoc).at(0);
  ASSERT_GT(FLayout->BoxOf(pre)->Lines.at(0).X + 1000 * 4, next.Right); // the line does reach across
  TRect inside(next.Left, next.Top, next.Right, next.Bottom);
  EXPECT_EQ(Ink(*b, inside), 0);
}

TEST_F(PaintTest, BoxesMatchTheirGoldenImage) {
  // Shapes only, so that the picture does not depend on the fonts.
  auto b = Render(Body + "<table border=2 cellspacing=3 cellpadding=0 bgcolor=#ffff00>"
                         "<tr><td bgcolor=#ff0000 width=30 height=20></td><td bgcolor=#00ff00 width=20></td></tr>"
                         "<tr><td colspan=2 bgcolor=#0000ff height=10></td></tr></table>"
                         "<hr width=80 size=3 noshade>"
                         "<div style='background-color:#00ffff;border:2px inset;width:60px;height:12px'></div>",
                  120, 100);
  EXPECT_TRUE(testsupport::MatchesGolden(*b, "html-boxes", {8, 0.01}));
}

TEST_F(PaintTest, BlockBordersSideBySide) {
  const TColor red = RGBColor(0xFF, 0, 0), blue = RGBColor(0, 0, 0xFF);
  // Each page: one 100 x 40 DIV; probes in its border box, relative to its
  // corners: the count of pixels of a colour in a strip.
  auto render = [&](const std::string& style, const std::string& artifact) {
    auto b = Render(Body + "<div style='width:100px;height:40px;" + style + "'></div>", 200, 100);
    testsupport::SaveArtifact(*b, artifact);
    return b;
  };
  auto border = [&] { return FLayout->BoxOf(BlocksOfTag(*FDoc, "div").at(0))->Border; };
  {
    // A left bar: red, six pixels wide, nothing on the other sides.
    auto b = render("border-left:6px solid #ff0000", "html-border-left-bar");
    TRect r = border();
    EXPECT_EQ(r.Width(), 106);
    EXPECT_EQ(testsupport::CountPixels(*b, TRect(r.Left, r.Top, r.Left + 6, r.Bottom), red), 6 * r.Height());
    EXPECT_EQ(testsupport::CountPixels(*b, TRect(r.Left + 6, r.Top, r.Right, r.Bottom), red), 0);
    EXPECT_EQ(testsupport::CountPixels(*b, TRect(r.Left + 6, r.Top, r.Right, r.Bottom), clBlack, 60), 0);
  }
  {
    // A bottom line alone.
    auto b = render("border-bottom:4px solid #ff0000", "html-border-bottom-line");
    TRect r = border();
    EXPECT_EQ(testsupport::CountPixels(*b, TRect(r.Left, r.Bottom - 4, r.Right, r.Bottom), red), 4 * r.Width());
    EXPECT_EQ(testsupport::CountPixels(*b, TRect(r.Left, r.Top, r.Right, r.Bottom - 4), red), 0);
  }
  {
    // Dashed: gaps along the top; a side of its own colour.
    auto b = render("border:4px dashed #ff0000", "html-border-dashed");
    TRect r = border();
    int topRed = testsupport::CountPixels(*b, TRect(r.Left + 4, r.Top, r.Right - 4, r.Top + 4), red);
    EXPECT_GT(topRed, 0);
    EXPECT_LT(topRed, 4 * (r.Width() - 8) * 7 / 8);
    auto c = render("border:4px solid #ff0000;border-top-color:#0000ff", "html-border-top-colour");
    r = border();
    EXPECT_GT(testsupport::CountPixels(*c, TRect(r.Left + 4, r.Top, r.Right - 4, r.Top + 4), blue),
              4 * (r.Width() - 8) - 8);
    EXPECT_EQ(testsupport::CountPixels(*c, TRect(r.Left, r.Top + 4, r.Left + 4, r.Bottom - 4), red),
              4 * (r.Height() - 8));
  }
  {
    // Double: two lines with a gap between them.
    auto b = render("border:9px double #ff0000", "html-border-double");
    TRect r = border();
    int x = r.Left + 50;
    EXPECT_TRUE(testsupport::PixelIs(*b, x, r.Top + 1, red));
    EXPECT_TRUE(testsupport::PixelIs(*b, x, r.Top + 4, White));
    EXPECT_TRUE(testsupport::PixelIs(*b, x, r.Top + 7, red));
  }
  {
    // A width no box can hold stays within the box and paints in time.
    auto b = render("border:99999999px solid #ff0000", "html-border-huge");
    EXPECT_GT(testsupport::CountPixels(*b, TRect(0, 0, 200, 100), red), 0);
  }
}

TEST_F(PaintTest, InlineBordersBoxTheirText) {
  const TColor red = RGBColor(0xFF, 0, 0);
  auto b = Render(Body + "<p style='margin:0'>above<br>x <span style='border:2px solid #ff0000'>boxed</span> y</p>", 200, 60);
  testsupport::SaveArtifact(*b, "html-inline-border");
  // "x " is 16 pixels, "boxed" 40: the box runs from 14 to 58, two pixels a side.
  const TSection* boxed = TextSections(*FDoc).back();
  ASSERT_NE(boxed->Buff.find(L"boxed"), std::wstring::npos);
  const LineRec& line = FLayout->BoxOf(boxed)->Lines.back();
  ASSERT_GT(line.Y, 4);
  int top = line.Y + line.GapAbove - 2, bottom = line.Y + line.GapAbove + line.TextHeight + 2;
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(14, top, 16, bottom), red), 2 * (bottom - top));
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(56, top, 58, bottom), red), 2 * (bottom - top));
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(16, top, 56, top + 2), red), 40 * 2);
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(0, 0, 14, 60), red), 0);
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(58, 0, 200, 60), red), 0);
  // Over two lines: open on the side where it goes on.
  auto two = Render(Body + "<p style='margin:0 0 0 10px'><span style='border:2px solid #ff0000'>aaaa bbbb</span></p>",
                    50, 60);
  testsupport::SaveArtifact(*two, "html-inline-border-two-lines");
  const TSectionBox* box = FLayout->BoxOf(TextSections(*FDoc).at(0));
  ASSERT_EQ(box->Lines.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const LineRec& l = box->Lines[static_cast<size_t>(k)];
    int mid = l.Y + l.GapAbove + l.TextHeight / 2;
    // The first line has its left side, the second its right one.
    EXPECT_EQ(testsupport::PixelIs(*two, 8, mid, red), k == 0) << k;
    EXPECT_EQ(testsupport::PixelIs(*two, 10 + 32 + 1, mid, red), k == 1) << k;
  }
}

TEST_F(PaintTest, ComplexScriptsAreShapedByTheSystem) {
  struct TCase {
    const wchar_t* Text;
    bool Shaped;
  } cases[] = {{L"plain Latin, caf\u00E9", false}, {L"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", true},
               {L"e\u0301", true}, {L"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", true},
               {L"\u0939\u093F\u0928\u094D\u0926\u0940", true}, {L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", false},
               {L"a\u200Db", true}, {L"\U0001F600", true}, {L"", false}};
  for (const TCase& c : cases) EXPECT_EQ(ShapedBySystem(c.Text), c.Shaped) << Narrow(c.Text);
  // Pointed Hebrew is drawn from where layout put its run, not left of it.
  auto b = Render(Body + "<meta http-equiv=content-type content='text/html; charset=utf-8'><p style='margin:0'>ab \xD7\xA9\xD7\x81\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D cd</p>",
                  300, 40);
  testsupport::SaveArtifact(*b, "html-pointed-hebrew");
  EXPECT_GT(Ink(*b, TRect(3 * 8, 0, 3 * 8 + 7 * 8 + 8, 19)), 0);
}

} // namespace htmltest

namespace htmltest {

TEST_F(PaintTest, AbsoluteBlocksArePaintedInTheirPositionedBlock) {
  // A red box, two characters wide, placed at (30, 20) inside a blue one at
  // (20, 10): it stands at (50, 30), 16 x 19, and nowhere else.
  const TColor red = RGBColor(0xFF, 0, 0), blue = RGBColor(0, 0, 0xFF);
  auto b = Render(Body + "<div style='position:absolute;left:20px;top:10px;width:120px;height:60px;"
                         "background-color:#0000ff'><div style='position:absolute;left:30px;top:20px;"
                         "background-color:#ff0000;color:#ff0000'>ab</div></div>",
                  200, 100);
  testsupport::SaveArtifact(*b, "html-absolute-in-absolute");
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(50, 30, 66, 49), red), 16 * 19);
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(0, 0, 200, 100), red), 16 * 19);
  EXPECT_EQ(testsupport::CountPixels(*b, TRect(20, 10, 140, 70), blue), 120 * 60 - 16 * 19);
  // Inside a relative block indented by its margin: against that block,
  // shrunk to its text.
  auto rel = Render(Body + "<div style='position:relative;margin-left:50px;width:120px;height:60px;"
                           "background-color:#0000ff'><div style='position:absolute;left:10px;top:20px;"
                           "background-color:#ff0000;color:#ff0000'>ab</div></div>",
                    200, 100);
  testsupport::SaveArtifact(*rel, "html-absolute-in-relative");
  EXPECT_EQ(testsupport::CountPixels(*rel, TRect(60, 20, 76, 39), red), 16 * 19);
  EXPECT_EQ(testsupport::CountPixels(*rel, TRect(0, 0, 200, 100), red), 16 * 19);
  // A float hanging far below its short block is still painted once the
  // block itself has scrolled away.
  auto f = Render(Body + "<div>x<div style='float:left;width:50px;height:300px;background-color:#ff0000'></div></div>",
                  200, 100, 100);
  testsupport::SaveArtifact(*f, "html-float-below-its-block");
  EXPECT_EQ(testsupport::CountPixels(*f, TRect(0, 0, 50, 100), red), 50 * 100);
}

} // namespace htmltest
