// Printing through the program's printer with a page sink standing in for
// a device: page ends (lines, rows, breaks, tables in the lowest third,
// pages that always advance), page counts, page ranges, headers and
// footers, the printer's misuse errors, and the reader's Psalm 119 page
// played back from its recorded pages.
#include <windows.h>

#include <algorithm>

#include <regex>

#include "html/HtPrint.h"
#include "html/HtView.h"
#include "tests/GuiTesting.h"
#include "tests/html/HtViewTesting.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtImageFixtures.h"
#include "tests/html/HtTestSupport.h"
#include "tests/TestSupport.h"

namespace {

std::string Lines(int n) {
  std::string s = "<body marginwidth=0 marginheight=0>";
  for (int i = 0; i < n; ++i) s += "<p style='margin:0'>line " + std::to_string(i) + "</p>";
  return s;
}

// Every text line of the layout as (top, height).
std::vector<std::pair<int, int>> AllLines(const THtLayout& layout) {
  std::vector<std::pair<int, int>> out;
  for (const TSection* s : layout.Sections())
    for (const LineRec& l : layout.BoxOf(s)->Lines)
      if (l.Count) out.emplace_back(l.Y, l.Height());
  return out;
}

// No line shorter than the band is cut by a page end, and pages advance.
// A line that starts its page may be cut: nothing else would end that page.
void ExpectNoLineCut(const THtLayout& layout, const std::vector<int>& starts, int band) {
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GT(starts[i], starts[i - 1]);
    EXPECT_LE(starts[i], starts[i - 1] + band);
  }
  for (size_t i = 1; i < starts.size(); ++i)
    for (auto [y, h] : AllLines(layout))
      if (h < band && y != starts[i - 1]) {
        EXPECT_FALSE(y < starts[i] && y + h > starts[i]) << "line at " << y << " cut by page end " << starts[i];
      }
}

// A recorded or printed page played into a white bitmap of its size.
std::unique_ptr<TBitmap> Played(TMetafile* page, int width, int height) {
  auto image = std::make_unique<TBitmap>(width, height, pf32bit);
  image->Canvas()->Brush()->SetColor(clWhite);
  image->Canvas()->FillRect(TRect(0, 0, width, height));
  image->Canvas()->StretchDraw(TRect(0, 0, width, height), page);
  return image;
}

// Pixels that differ between two 32-bit images of one size.
int DifferentPixels(TBitmap& a, TBitmap& b) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y) {
    auto* pa = static_cast<const uint32_t*>(a.ScanLine(y));
    auto* pb = static_cast<const uint32_t*>(b.ScanLine(y));
    for (int x = 0; x < a.Width(); ++x) n += (pa[x] & 0xFFFFFF) != (pb[x] & 0xFFFFFF);
  }
  return n;
}

} // namespace

class PrintTest : public THtViewTest {
protected:
  void SetUp() override {
    THtViewTest::SetUp();
    for (auto margin : {&THtmlView::SetPrintMarginLeft, &THtmlView::SetPrintMarginRight, &THtmlView::SetPrintMarginTop,
                        &THtmlView::SetPrintMarginBottom})
      (View->*margin)(0);
  }
  void TearDown() override {
    Printer()->SetPageSink(nullptr);
    THtViewTest::TearDown();
  }
  // Pages of width x height device pixels at the screen's resolution.
  TEmfPageSink& Sink(int width, int height) {
    FSink = std::make_unique<TEmfPageSink>(width, height);
    Printer()->SetPageSink(FSink.get());
    return *FSink;
  }
  // The height of one line of Lines(n).
  int LineHeight() {
    View->LoadFromString(Lines(10));
    EXPECT_EQ(View->DocHeight() % 10, 0);
    return View->DocHeight() / 10;
  }
  // The print layout PrintToRecorder makes for the sink's pages.
  std::unique_ptr<THtLayout> PrintLayout(const THtMetaPrinter& r, THtPageGeometry& g, int& docHeight) {
    double margins[4] = {View->PrintMarginLeft(), View->PrintMarginRight(), View->PrintMarginTop(),
                         View->PrintMarginBottom()};
    g = ComputePageGeometry(r.PixelsX(), r.PixelsY(), r.OffsetX(), r.OffsetY(), r.PaperWidth(), r.PaperHeight(),
                            r.PageWidth(), r.PageHeight(), margins, View->PrintScale(), HtMeasurer().PixelsPerInch());
    auto layout = std::make_unique<THtLayout>(View->Document());
    layout->Printing = true;
    int maxWidth = 0;
    docHeight = layout->LayOut(g.W, maxWidth);
    return layout;
  }
  // The document's only page recorded with these options, played on 400 x 300.
  std::unique_ptr<TBitmap> OnlyPage(ThtOptions options) {
    View->SetHtOptions(options);
    THtMetaPrinter recorder(nullptr);
    EXPECT_EQ(View->PrintToRecorder(recorder, false), 1);
    return Played(recorder.MetaFile(0), 400, 300);
  }

  std::unique_ptr<TEmfPageSink> FSink;
};

TEST_F(PrintTest, PageCountOfLinesAgainstPageHeight) {
  int h = LineHeight();
  struct Case {
    int lines, linesPerPage, extra, pages;
  } cases[] = {
      {12, 4, 0, 3},  // exactly three pages: no blank page after the last
      {12, 12, 0, 1}, // exactly one page
      {1, 4, 0, 1},   // shorter than a page
      {12, 4, -1, 4}, // a page one pixel short holds three lines
      {13, 4, 0, 4},
      {12, 4, h / 2, 3}, // half a line to spare changes nothing
  };
  for (const Case& c : cases) {
    View->LoadFromString(Lines(c.lines));
    Sink(400, c.linesPerPage * h + c.extra);
    EXPECT_EQ(View->PrintedPageCount(), c.pages) << c.lines << " lines, " << c.linesPerPage << " per page";
    EXPECT_EQ(View->PrintPage(), c.pages);
  }
}

TEST_F(PrintTest, PageBreaksStartAPageUnlessThePageIsEmpty) {
  int h = LineHeight();
  Sink(400, 10 * h);
  struct Case {
    const char* html;
    int pages;
  } cases[] = {
      {"<body marginheight=0><p style='margin:0'>a</p><p style='margin:0;page-break-before:always'>b</p>", 2},
      {"<body marginheight=0><p style='margin:0;page-break-before:always'>a</p><p style='margin:0'>b</p>", 1},
      {"<body marginheight=0><p style='margin:0;page-break-after:always'>a</p><p style='margin:0'>b</p>", 2},
      {"<body marginheight=0><p style='margin:0'>a</p><page><p style='margin:0'>b</p><page>", 2},
      {"<body marginheight=0><page><p style='margin:0'>a</p>", 1},
  };
  for (const Case& c : cases) {
    View->LoadFromString(c.html);
    EXPECT_EQ(View->PrintedPageCount(), c.pages) << c.html;
  }
}

TEST_F(PrintTest, TableInTheLowestThirdMovesToTheNextPage) {
  int h = LineHeight();
  // Eight lines of ten on the page, then a table of three rows: it starts in
  // the lowest third and would cross the page end, so the page ends at its top.
  std::string table = "<table cellspacing=0 cellpadding=0><tr><td>r1<tr><td>r2<tr><td>r3</table>";
  View->LoadFromString(Lines(8) + table);
  THtLayout layout(View->Document());
  int maxWidth = 0, docHeight = layout.LayOut(400, maxWidth);
  std::vector<const ThtmlTable*> tables = htmltest::Tables(View->Document());
  ASSERT_EQ(tables.size(), 1u);
  const ThtmlTable* t = tables[0];
  int tableTop = layout.BoxOf(t)->Y;
  EXPECT_EQ(tableTop, 8 * h);
  EXPECT_EQ(PrintedPageEnd(layout, 0, 10 * h), tableTop);
  // Starting in the upper two thirds, only the row that crosses moves on.
  View->LoadFromString(Lines(3) + "<table cellspacing=0 cellpadding=0><tr><td>r1<tr><td>r2<tr><td>r3<tr><td>r4</table>");
  THtLayout second(View->Document());
  docHeight = second.LayOut(400, maxWidth);
  EXPECT_EQ(docHeight, 7 * h);
  int end = PrintedPageEnd(second, 0, 5 * h + h / 2);
  EXPECT_EQ(end, 5 * h);
}

TEST_F(PrintTest, PrintTwoToThreeEmitsExactlyThosePages) {
  int h = LineHeight();
  View->LoadFromString(Lines(20));
  TEmfPageSink& sink = Sink(400, 4 * h); // five pages
  EXPECT_EQ(View->PrintedPageCount(), 5);
  std::vector<int> headerPages;
  View->OnPrintHeader = [&](TObject*, TCanvas&, int page, int, int, bool&) { headerPages.push_back(page); };
  View->Print(2, 3);
  EXPECT_EQ(sink.PageCount(), 2);
  EXPECT_TRUE(sink.Finished());
  EXPECT_EQ(View->PrintPage(), 3);
  EXPECT_EQ(headerPages, (std::vector<int>{2, 3}));
  EXPECT_FALSE(Printer()->Printing());
  // The paper holds the recorded pages 2 and 3, not the first two.
  std::vector<std::unique_ptr<TBitmap>> printed;
  for (int i = 0; i < 2; ++i) printed.push_back(Played(&sink.Pages(i), 400, 4 * h));
  View->OnPrintHeader = nullptr;
  THtMetaPrinter recorder(nullptr);
  ASSERT_EQ(View->PrintToRecorder(recorder, false), 5);
  std::unique_ptr<TBitmap> recorded[3];
  for (int i = 0; i < 3; ++i) recorded[i] = Played(recorder.MetaFile(i), 400, 4 * h);
  EXPECT_GT(DifferentPixels(*recorded[0], *recorded[1]), 0);
  EXPECT_TRUE(testsupport::ImagesMatch(*recorded[1], *printed[0], "print-range-page-2"));
  EXPECT_TRUE(testsupport::ImagesMatch(*recorded[2], *printed[1], "print-range-page-3"));
  // Beyond the last page the job is aborted: nothing printed (also when the
  // range starts just past it).
  for (int from : {6, 7}) {
    SCOPED_TRACE(from);
    View->Print(from, 9);
    EXPECT_TRUE(sink.Aborted());
    EXPECT_EQ(sink.PageCount(), 0);
    EXPECT_FALSE(Printer()->Printing());
  }
  // The whole document; the run ends at the last page whatever the range.
  View->Print(1, 100);
  EXPECT_EQ(sink.PageCount(), 5);
  EXPECT_EQ(View->PrintPage(), 5);
}

TEST_F(PrintTest, BackgroundsPrintOnlyWhenAskedAndLightTextTurnsGrey) {
  View->LoadFromString("<body marginheight=0 marginwidth=0><table cellspacing=0 cellpadding=0><tr>"
                       "<td bgcolor=#000080><font color=#ffffff>WWWWWWWWWW</font></td></tr></table>"
                       "<p style='margin:0'>WWWWWWWWWW</p>");
  View->SetSelStart(0);
  View->SetSelLength(20);
  Sink(400, 300);
  TColor navy = RGBColor(0, 0, 0x80), grey = RGBColor(0xA0, 0xA0, 0xA0);
  TRect all(0, 0, 400, 300);
  std::unique_ptr<TBitmap> plain = OnlyPage(0);
  EXPECT_EQ(testsupport::CountPixels(*plain, all, navy, 8), 0);
  EXPECT_GT(testsupport::CountPixels(*plain, all, grey, 8), 0);
  std::unique_ptr<TBitmap> backgrounds = OnlyPage(htPrintTableBackground);
  EXPECT_GT(testsupport::CountPixels(*backgrounds, all, navy, 8), 0);
  EXPECT_EQ(testsupport::CountPixels(*backgrounds, all, grey, 8), 0);
  // The viewer keeps its selection, and the paper does not show it: the
  // page is the one printed with nothing selected.
  EXPECT_EQ(View->SelLength(), 20);
  View->SetSelLength(0);
  EXPECT_EQ(DifferentPixels(*OnlyPage(0), *plain), 0);
}

TEST_F(PrintTest, BackgroundPicturesPrintWithTheBackgrounds) {
  std::unique_ptr<TMemoryStream> picture = htmltest::StreamOf(htmltest::SolidBmp(2, 2, 0xFF0000));
  View->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) { stream = picture.get(); });
  View->LoadFromString("<body marginheight=0 marginwidth=0><table cellspacing=0 cellpadding=0><tr>"
                       "<td background=r.bmp width=60 height=30></td></tr></table>"
                       "<div style='width:60px; height:30px; background-image:url(r.bmp)'></div>");
  Sink(400, 300);
  const TColor red = RGBColor(0xFF, 0, 0);
  TRect all(0, 0, 400, 300);
  EXPECT_EQ(testsupport::CountPixels(*OnlyPage(0), all, red, 8), 0);
  std::unique_ptr<TBitmap> paper = OnlyPage(htPrintTableBackground);
  testsupport::SaveArtifact(*paper, "print-background-pictures");
  THtMetaPrinter recorder(nullptr);
  THtPageGeometry g;
  int docHeight = 0;
  View->PrintToRecorder(recorder, false);
  PrintLayout(recorder, g, docHeight);
  // Both boxes, 60 x 60 screen pixels in all, are red on paper.
  int w = MulDiv(60, g.PixX, g.N), h = MulDiv(60, g.PixY, g.N);
  EXPECT_GT(testsupport::CountPixels(*paper, all, red, 8), (w - 2) * (h - 4));
  EXPECT_LE(testsupport::CountPixels(*paper, all, red, 8), (w + 2) * (h + 4));
}

TEST_F(PrintTest, TransparentPictureAndFormControlsOnPaper) {
  // A 4 x 4 picture, red above and white below; white is its bottom-left
  // colour, so with TRANSP the lower half is transparent.
  std::vector<uint32_t> pixels(16, 0xFFFFFF);
  std::fill(pixels.begin(), pixels.begin() + 8, 0xFF0000);
  std::string bmp = htmltest::MakeBmp(4, 4, 24, false, {}, pixels);
  TMemoryStream picture;
  picture.Write(bmp.data(), static_cast<int64_t>(bmp.size()));
  View->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) { stream = &picture; });
  View->LoadFromString("<body marginwidth=0 marginheight=0 bgcolor=#ffff00><img src=t.bmp transp width=40 height=40>"
                       "<br><form><input type=checkbox name=c checked> <input name=e value=WWWW></form>");
  const TColor red = RGBColor(0xFF, 0, 0), yellow = RGBColor(0xFF, 0xFF, 0);
  std::unique_ptr<TBitmap> before = PaintControlToBitmap(View->PaintPanel());
  // On screen the page's yellow shows through the lower half.
  EXPECT_GT(testsupport::CountPixels(*before, TRect(0, 20, 40, 40), yellow), 700);

  Sink(400, 300);
  THtMetaPrinter recorder(nullptr);
  ASSERT_EQ(View->PrintToRecorder(recorder, false), 1);
  std::unique_ptr<TBitmap> paper = Played(recorder.MetaFile(0), 400, 300);
  testsupport::SaveArtifact(*paper, "print-picture-and-controls");
  THtPageGeometry g;
  int docHeight = 0;
  PrintLayout(recorder, g, docHeight);
  int side = MulDiv(40, g.PixX, g.N);
  TRect upper(g.LeftDev, g.TopDev, g.LeftDev + side, g.TopDev + side / 2);
  TRect lower(g.LeftDev, g.TopDev + side / 2, g.LeftDev + side, g.TopDev + side);
  // Opaque pixels print; transparent ones leave the paper white, neither
  // black (the screen's form of them) nor the page's background colour.
  EXPECT_GT(testsupport::CountPixels(*paper, upper, red, 8), side * side / 2 - 2 * side);
  EXPECT_EQ(testsupport::CountPixels(*paper, lower, clBlack, 60), 0);
  EXPECT_GT(testsupport::CountPixels(*paper, lower, clWhite, 8), side * side / 2 - 2 * side);
  EXPECT_EQ(testsupport::CountPixels(*paper, TRect(0, 0, 400, 300), yellow, 8), 0);
  // The controls are drawn on the line below: the tick and the edit's text.
  TRect controls(g.LeftDev, g.TopDev + side, 400, g.TopDev + side + 40);
  EXPECT_GT(testsupport::CountPixels(*paper, controls, clBlack, 60), 10);
  // The shown page is as it was: printing changed no shared picture.
  std::unique_ptr<TBitmap> after = PaintControlToBitmap(View->PaintPanel());
  EXPECT_EQ(DifferentPixels(*before, *after), 0);
}

TEST_F(PrintTest, PaperSizesStayOnPaperAndFloatsPrint) {
  std::string bmp = htmltest::SolidBmp(4, 2, 0xFF0000);
  TMemoryStream picture;
  picture.Write(bmp.data(), static_cast<int64_t>(bmp.size()));
  View->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) { stream = &picture; });
  // A picture half the page wide, and one floated left at the start of a
  // paragraph (the place floats usually stand).
  View->LoadFromString("<body marginwidth=0 marginheight=0><img src=a.bmp width=\"50%\"> text"
                       "<p><img src=a.bmp align=left width=30 height=60>beside</p>");
  const TSection* first = View->Layout().Sections().at(0);
  const TImageObj* half = first->Images[0];
  const TObjPlace place = View->Layout().BoxOf(first)->Objects.at(0);
  std::unique_ptr<TBitmap> before = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*before, "print-screen-before");
  const TColor red = RGBColor(0xFF, 0, 0);
  EXPECT_GT(testsupport::CountPixels(*before, TRect(0, 0, 400, 300), red), 0);

  Sink(800, 600);
  EXPECT_EQ(View->PrintedPageCount(), 1);
  THtMetaPrinter recorder(nullptr);
  ASSERT_EQ(View->PrintToRecorder(recorder, false), 1);
  // The screen keeps its own sizes: the picture fills its slot in its line,
  // and the page looks as it did.
  EXPECT_EQ(half->FlowWidth, View->Layout().BoxOf(first)->Objects.at(0).W - place.HSpace - half->SpaceRight);
  std::unique_ptr<TBitmap> after = PaintControlToBitmap(View->PaintPanel());
  EXPECT_EQ(DifferentPixels(*before, *after), 0);
  // The floated picture is on paper: red inside its place there.
  std::unique_ptr<TBitmap> paper = Played(recorder.MetaFile(0), 800, 600);
  testsupport::SaveArtifact(*paper, "print-float-on-paper");
  THtPageGeometry g;
  int docHeight = 0;
  std::unique_ptr<THtLayout> printed = PrintLayout(recorder, g, docHeight);
  const TSection* second = printed->Sections().at(1);
  const TObjPlace& floated = printed->BoxOf(second)->Objects.at(0);
  ASSERT_TRUE(floated.Floating);
  int fx = g.LeftDev + MulDiv(floated.X + 10, g.PixX, g.N), fy = g.TopDev + MulDiv(floated.Y + 30, g.PixY, g.N);
  EXPECT_TRUE(testsupport::PixelIs(*paper, fx, fy, red, 8));
}

TEST_F(PrintTest, TheDocumentStaysWhileARunLetsMessagesThrough) {
  int h = LineHeight();
  View->LoadFromString(Lines(12));
  Sink(400, 4 * h);
  // A message waiting when the run starts is handled during it.
  bool handled = false;
  auto previous = Form->WindowProc;
  Form->WindowProc = [&handled, previous](TMessage& m) {
    if (m.Msg == WM_APP + 7) handled = true;
    previous(m);
  };
  PostMessageW(Form->Handle(), WM_APP + 7, 0, 0);
  // A load asked for from inside the run waits for its end: refused.
  View->OnPrintHeader = [&](TObject*, TCanvas&, int page, int, int, bool&) {
    if (page == 1) View->LoadFromString("<p>another page</p>");
  };
  EXPECT_EQ(View->PrintedPageCount(), 3);
  EXPECT_TRUE(handled);
  Form->WindowProc = previous;
  EXPECT_EQ(View->DocHeight(), 12 * h);
  EXPECT_FALSE(View->Processing());
  View->OnPrintHeader = nullptr;
  View->LoadFromString("<p>another page</p>");
  EXPECT_LT(View->DocHeight(), 12 * h);
}

TEST_F(PrintTest, ARepaintBetweenPagesDrawsTheScreensSizes) {
  // A picture of half the line's room and sized text: paper wider than the
  // window gives the picture another size in the print layout.
  auto picture = htmltest::StreamOf(htmltest::SolidBmp(20, 10, 0xFF0000));
  View->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) { stream = picture.get(); });
  View->LoadFromString("<body marginwidth=0 marginheight=0><img src=p.bmp width=50%>"
                       "<p style='font-size:24pt'>Sized text</p>" + Lines(40).substr(35));
  Sink(700, 250);
  std::unique_ptr<TBitmap> before = PaintControlToBitmap(View->PaintPanel());
  // The picture on the screen: half the panel's width, as wide as twice its height.
  int w = View->PaintPanel()->Width() / 2;
  int red = testsupport::CountPixels(*before, TRect(0, 5, before->Width(), 6), 0x0000FF);
  EXPECT_NEAR(red, w, 1);
  EXPECT_EQ(testsupport::CountPixels(*before, TRect(0, 0, before->Width(), before->Height()), 0x0000FF),
            red * ((red + 1) / 2));
  for (bool countOnly : {false, true}) {
    // A repaint from the run's own message pump, asked for after the first page.
    std::unique_ptr<TBitmap> during;
    auto previous = Form->WindowProc;
    Form->WindowProc = [&](TMessage& m) {
      if (m.Msg == WM_APP + 8 && !during) during = PaintControlToBitmap(View->PaintPanel());
      previous(m);
    };
    View->OnPrintHeader = [&](TObject*, TCanvas&, int page, int, int, bool&) {
      if (page == 1) PostMessageW(Form->Handle(), WM_APP + 8, 0, 0);
    };
    THtMetaPrinter recorder(nullptr);
    EXPECT_GE(View->PrintToRecorder(recorder, countOnly), 2) << countOnly;
    Form->WindowProc = previous;
    View->OnPrintHeader = nullptr;
    ASSERT_NE(during, nullptr) << countOnly;
    EXPECT_EQ(DifferentPixels(*before, *during), 0) << countOnly;
    // And after the run.
    std::unique_ptr<TBitmap> after = PaintControlToBitmap(View->PaintPanel());
    EXPECT_EQ(DifferentPixels(*before, *after), 0) << countOnly;
  }
}

TEST_F(PrintTest, AnEmptyViewerPrintsNothing) {
  TEmfPageSink& sink = Sink(400, 300);
  View->Print(1, 1);
  EXPECT_EQ(View->PrintPage(), 0);
  EXPECT_EQ(sink.PageCount(), 0);
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_EQ(View->PrintedPageCount(), 0);
}

TEST_F(PrintTest, TallCellBesideAPictureJustShorterThanThePageEnds) {
  // The first cell's text crosses every page end; the second cell's picture
  // starts at the page top and is a little shorter than a page. Pages
  // must still advance, and no line may be cut.
  int band = 300;
  std::string text;
  for (int i = 0; i < 120; ++i) text += "word" + std::to_string(i) + " ";
  View->LoadFromString("<body marginheight=0 marginwidth=0><table cellspacing=0 cellpadding=0><tr><td width=200>" +
                       text + "</td><td><img width=50 height=" + std::to_string(band - 5) + "></td></tr></table>");
  Sink(400, band);
  int pages = View->PrintedPageCount();
  THtLayout layout(View->Document());
  int maxWidth = 0, docHeight = layout.LayOut(400, maxWidth);
  std::vector<int> starts = PrintedPageStarts(layout, docHeight, band);
  EXPECT_EQ(pages, static_cast<int>(starts.size()));
  EXPECT_GE(pages, docHeight / band);
  EXPECT_LE(pages, 2 * (docHeight / band + 1));
  ExpectNoLineCut(layout, starts, band);
}

namespace {

// Where the pages of a document start when each ends at the top of the
// first span (a line or a row: top and height, in order) that would cross
// the band's end, walked span by span; a span taller than the page is cut
// where the page ends.
std::vector<int> StartsBetween(const std::vector<std::pair<int, int>>& spans, int docHeight, int band) {
  std::vector<int> starts;
  int top = 0;
  do {
    starts.push_back(top);
    int end = top + band;
    for (auto [y, h] : spans)
      if (y >= top && y < end && y + h > end) {
        if (y > top && h < band) end = y;
        break;
      }
    top = end;
  } while (top < docHeight);
  return starts;
}

} // namespace

TEST_F(PrintTest, PageEndsAlwaysAdvance) {
  // A line taller than the page is cut rather than moved on for ever; a
  // zero band still advances.
  View->LoadFromString("<body marginheight=0><img width=10 height=500><p>after</p>");
  THtLayout layout(View->Document());
  int maxWidth = 0, docHeight = layout.LayOut(400, maxWidth);
  for (int band : {0, 1, 100, 499, 500}) {
    std::vector<int> starts = PrintedPageStarts(layout, docHeight, band);
    EXPECT_LE(static_cast<int>(starts.size()), MaxPrintedPages);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_GT(starts[i], starts[i - 1]) << "band " << band;
  }
}

TEST_F(PrintTest, PageEndsOfLongTextsFallBetweenTheirLines) {
  // Texts of lines only: each page ends at the top of the first line that
  // would cross the band's end, worked out here line by line. Ends were
  // found by walking the whole document for each page; now through indexes.
  auto expectedStarts = [](const THtLayout& layout, int docHeight, int band) {
    std::vector<std::pair<int, int>> lines = AllLines(layout);
    std::sort(lines.begin(), lines.end());
    return StartsBetween(lines, docHeight, band);
  };
  std::string pre = "<body marginheight=0><pre>", broken = "<body marginheight=0>", wrapped = broken;
  for (int i = 0; i < 300; ++i) {
    pre += "line " + std::to_string(i) + "\r";
    broken += "line " + std::to_string(i) + "<br>\r";
    wrapped += "word" + std::to_string(i) + " ";
  }
  struct Case {
    const char* Name;
    std::string Html;
  } cases[] = {{"PRE with bare CR line ends", pre + "</pre>"},
               {"lines broken by BR, bare CR", broken},
               {"one paragraph wrapped", wrapped},
               {"paragraphs", Lines(300)}};
  int h = LineHeight();
  for (const Case& c : cases) {
    View->LoadFromString(c.Html);
    THtLayout layout(View->Document());
    int maxWidth = 0, docHeight = layout.LayOut(200, maxWidth);
    ASSERT_GT(docHeight, 20 * h) << c.Name;
    for (int band : {h / 2 + 1, 5 * h, 5 * h + h / 2, 7 * h - 1, docHeight + 10}) {
      std::vector<int> starts = PrintedPageStarts(layout, docHeight, band);
      EXPECT_EQ(starts, expectedStarts(layout, docHeight, band)) << c.Name << ", band " << band;
      // One page at a time, as the printer asks, gives the same ends.
      for (size_t i = 0; i + 1 < starts.size(); ++i)
        ASSERT_EQ(PrintedPageEnd(layout, starts[i], band), starts[i + 1]) << c.Name << ", band " << band;
    }
  }
}

TEST_F(PrintTest, PageEndsOfLongTablesFallBetweenTheirRows) {
  // A table longer than many pages: each page ends at the top of the first
  // row that would cross the band's end, worked out here row by row from
  // the rows' places alone.
  std::string rows, tall;
  for (int i = 0; i < 300; ++i) {
    rows += "<tr><td>" + std::to_string(i) + "<td>row " + std::to_string(i) + "\r";
    // Rows of one to four lines.
    tall += "<tr><td>" + std::to_string(i) + "<td>";
    for (int k = 0; k <= i % 4; ++k) tall += "line " + std::to_string(k) + "<br>";
  }
  struct Case {
    const char* Name;
    std::string Html;
  } cases[] = {{"rows of one line", "<body marginheight=0 marginwidth=0><table cellspacing=0>" + rows + "</table>"},
               {"bordered rows", "<body marginheight=0 marginwidth=0><table border=1 cellpadding=3>" + rows + "</table>"},
               {"rows of one to four lines", "<body marginheight=0 marginwidth=0><table border=1>" + tall + "</table>"}};
  for (const Case& c : cases) {
    View->LoadFromString(c.Html);
    THtLayout layout(View->Document());
    int maxWidth = 0, docHeight = layout.LayOut(300, maxWidth);
    const auto tables = htmltest::Tables(View->Document());
    ASSERT_EQ(tables.size(), 1u) << c.Name;
    const TTableBox* box = layout.BoxOf(tables[0]);
    ASSERT_TRUE(box) << c.Name;
    std::vector<std::pair<int, int>> rowPlaces;
    for (size_t r = 0; r < box->RowY.size(); ++r) rowPlaces.emplace_back(box->RowY[r], box->RowH[r]);
    ASSERT_EQ(rowPlaces.size(), 300u) << c.Name;
    const int tallest = std::max_element(rowPlaces.begin(), rowPlaces.end(), [](auto a, auto b) {
                          return a.second < b.second;
                        })->second;
    for (int band : {tallest + 1, 3 * tallest + 7, 10 * tallest - 1}) {
      std::vector<int> starts = PrintedPageStarts(layout, docHeight, band);
      EXPECT_EQ(starts, StartsBetween(rowPlaces, docHeight, band)) << c.Name << ", band " << band;
      for (size_t i = 0; i + 1 < starts.size(); ++i)
        ASSERT_EQ(PrintedPageEnd(layout, starts[i], band), starts[i + 1]) << c.Name << ", band " << band;
    }
  }
}

TEST_F(PrintTest, HeaderAndFooterBandsAndStopping) {
  int h = LineHeight();
  View->LoadFromString(Lines(12));
  View->SetPrintMarginTop(1.0);
  View->SetPrintMarginBottom(1.0);
  Sink(400, 600);
  THtMetaPrinter recorder(nullptr);
  struct Call {
    int page, w, h;
  };
  std::vector<Call> headers, footers;
  View->OnPrintHeader = [&](TObject*, TCanvas& canvas, int page, int w, int hh, bool&) {
    canvas.TextOut(0, 0, "header");
    headers.push_back({page, w, hh});
  };
  View->OnPrintFooter = [&](TObject*, TCanvas&, int page, int w, int hh, bool&) { footers.push_back({page, w, hh}); };
  int pages = View->PrintToRecorder(recorder, false);
  EXPECT_EQ(pages, recorder.PageCount());
  ASSERT_EQ(static_cast<int>(headers.size()), pages);
  THtPageGeometry g;
  int docHeight = 0;
  PrintLayout(recorder, g, docHeight);
  if (recorder.PixelsY() == 96) {
    EXPECT_EQ(g.TM, 37); // one centimetre
  }
  EXPECT_EQ(headers[0].page, 1);
  EXPECT_EQ(headers.back().page, pages);
  EXPECT_EQ(headers[0].h, g.TM);
  EXPECT_EQ(headers[0].w, g.PageW);
  ASSERT_EQ(footers.size(), headers.size());
  EXPECT_EQ(footers[0].h, g.PageH - g.TM - g.H);
  // The header's text stands in the top margin of the page.
  std::unique_ptr<TBitmap> image = Played(recorder.MetaFile(0), 400, 600);
  EXPECT_LT(testsupport::CountPixels(*image, TRect(0, 0, 100, g.TopDev), clWhite, 40), 100 * g.TopDev);
  // A header that stops the run ends it after its page.
  Sink(400, 4 * h);
  View->OnPrintHeader = [&](TObject*, TCanvas&, int page, int, int, bool& stop) { stop = page == 2; };
  View->OnPrintFooter = nullptr;
  View->SetPrintMarginTop(0);
  View->SetPrintMarginBottom(0);
  EXPECT_EQ(View->PrintToRecorder(recorder, true), 2);
  EXPECT_EQ(recorder.PageCount(), 2);
}

TEST_F(PrintTest, GeometryFollowsMarginsAndScale) {
  double margins[4] = {2.54, 2.54, 1.27, 1.27};
  struct Case {
    double scale;
    int n, lm, w, tm, h;
  } cases[] = {
      {1.0, 96, 96, 816 - 192, 48, 1056 - 96},
      {2.0, 192, 192, 2 * (816 - 192), 96, 2 * (1056 - 96)},
      {0.5, 48, 48, (816 - 192) / 2, 24, (1056 - 96) / 2},
      {100.0, 384, 384, 4 * (816 - 192), 192, 4 * (1056 - 96)}, // held to 4
  };
  for (const Case& c : cases) {
    THtPageGeometry g = ComputePageGeometry(96, 96, 0, 0, 0, 0, 816, 1056, margins, c.scale, 96);
    EXPECT_EQ(g.N, c.n);
    EXPECT_EQ(g.LM, c.lm);
    EXPECT_EQ(g.W, c.w);
    EXPECT_EQ(g.TM, c.tm);
    EXPECT_EQ(g.H, c.h);
  }
  // Unprintable borders come off the margins.
  THtPageGeometry g = ComputePageGeometry(600, 600, 50, 60, 5100, 6600, 4900, 6400, margins, 1.0, 96);
  EXPECT_EQ(g.LeftDev, 600 - 50);
  EXPECT_EQ(g.TopDev, 300 - 60);
  EXPECT_EQ(g.WidthDev, 4900 - (600 - 150) - 550);
  // Margins wider than the paper leave no room: a clear error.
  double wide[4] = {20, 20, 1, 1};
  EXPECT_THROW(ComputePageGeometry(96, 96, 0, 0, 0, 0, 816, 1056, wide, 1.0, 96), EPrinter);
}

TEST_F(PrintTest, MarginsLeavingNoRoomLeaveNoJobOpen) {
  View->LoadFromString(Lines(3));
  Sink(400, 300);
  View->SetPrintMarginLeft(30);
  EXPECT_THROW(View->Print(1, 1), EPrinter);
  EXPECT_FALSE(Printer()->Printing());
  THtMetaPrinter recorder(nullptr);
  EXPECT_THROW(View->PrintToRecorder(recorder, true), EPrinter);
  EXPECT_FALSE(recorder.Recording());
  // The next print works.
  View->SetPrintMarginLeft(0);
  EXPECT_EQ(View->PrintedPageCount(), 1);
}

TEST_F(PrintTest, PrinterMisuseRaisesItsTexts) {
  Sink(400, 300);
  THtPrinter p;
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EPrinter& e) {
      return std::string(e.what());
    }
    return std::string("none");
  };
  EXPECT_EQ(message([&] { p.NewPage(); }), "Printer is not currently printing");
  EXPECT_EQ(message([&] { p.EndDoc(); }), "Printer is not currently printing");
  EXPECT_EQ(message([&] { p.Abort(); }), "Printer is not currently printing");
  p.SetJobTitle(std::string(40, 't'));
  p.BeginDoc();
  EXPECT_EQ(FSink->Title(), std::string(31, 't'));
  EXPECT_EQ(p.PageNo(), 1);
  EXPECT_EQ(message([&] { p.BeginDoc(); }), "Printing in progress");
  p.NewPage();
  EXPECT_EQ(p.PageNo(), 2);
  p.Abort();
  EXPECT_FALSE(p.IsPrinting());
  EXPECT_EQ(p.PageNo(), 0);
  EXPECT_TRUE(FSink->Aborted());
  EXPECT_EQ(message([&] { p.Canvas()->TextOut(0, 0, "x"); }), "Printer is not currently printing");
  // The current printer slot hands back what it held.
  THtPrinter* before = SetCurrentPrinter(&p);
  EXPECT_EQ(GetCurrentPrinter(), &p);
  EXPECT_EQ(SetCurrentPrinter(before), &p);
}

TEST_F(PrintTest, RecorderKeepsOnlyUsedPagesAndReportsEachNewPage) {
  Sink(400, 300);
  THtMetaPrinter recorder(nullptr);
  std::vector<int> events;
  recorder.OnPageEvent = [&](TObject*, int page, bool&) { events.push_back(page); };
  recorder.BeginDoc();
  recorder.Canvas()->TextOut(10, 10, "one");
  recorder.NewPage(); // never handed out: dropped at EndDoc
  recorder.EndDoc();
  EXPECT_EQ(recorder.PageCount(), 1);
  EXPECT_EQ(events, (std::vector<int>{1, 2}));
  EXPECT_NE(recorder.MetaFile(0)->Handle(), nullptr);
  EXPECT_THROW(recorder.MetaFile(1), EListError);
  recorder.FreeMetaFiles();
  EXPECT_EQ(recorder.PageCount(), 0);
}

TEST_F(PrintTest, CountingWithoutAPrinterRaisesAndLeaksNothing) {
  Printer()->SetPageSink(nullptr);
  if (!Printer()->Printers().empty()) GTEST_SKIP() << "this machine has a printer";
  View->LoadFromString(Lines(3));
  try {
    View->PrintedPageCount();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Printer not available");
  }
}

// The reader's Psalm 119 page with the screen's fonts, recorded page by
// page and played back into bitmaps: every verse is on the page its place
// falls into, in order, and no verse line is cut.
class PrintReaderPageTest : public TGuiTest {};

TEST_F(PrintReaderPageTest, PsalmOneHundredNineteenOnPages) {
  SetHtMeasurer(nullptr);
  auto sink = std::make_unique<TEmfPageSink>(); // letter paper
  Printer()->SetPageSink(sink.get());
  auto* view = new THtmlView(Form);
  view->SetParent(Form);
  view->SetBounds(0, 0, 800, 600);
  std::string html = testsupport::ReadFileBytes(testsupport::SourcePath("tests/core/pages/golden/ps119-paragraphs.html"));
  view->LoadFromString(html);
  view->SetSelStart(0);
  view->SetSelLength(200); // the selection is not printed
  int scrolled = 500;
  view->ScrollTo(scrolled);
  int viewTop = view->VScrollPosition();

  THtMetaPrinter recorder(nullptr);
  int pages = view->PrintToRecorder(recorder, false);
  ASSERT_GT(pages, 3);
  EXPECT_EQ(view->VScrollPosition(), viewTop);
  EXPECT_EQ(view->SelLength(), 200);

  double margins[4] = {view->PrintMarginLeft(), view->PrintMarginRight(), view->PrintMarginTop(),
                       view->PrintMarginBottom()};
  THtPageGeometry g = ComputePageGeometry(recorder.PixelsX(), recorder.PixelsY(), recorder.OffsetX(),
                                          recorder.OffsetY(), recorder.PaperWidth(), recorder.PaperHeight(),
                                          recorder.PageWidth(), recorder.PageHeight(), margins, 1.0,
                                          HtMeasurer().PixelsPerInch());
  THtLayout layout(view->Document());
  layout.Printing = true;
  int maxWidth = 0, docHeight = layout.LayOut(g.W, maxWidth);
  std::vector<int> starts = PrintedPageStarts(layout, docHeight, g.H);
  ASSERT_EQ(static_cast<int>(starts.size()), pages);
  ExpectNoLineCut(layout, starts, g.H);

  std::vector<std::unique_ptr<TBitmap>> images;
  for (int i = 0; i < pages; ++i) images.push_back(Played(recorder.MetaFile(i), recorder.PageWidth(), recorder.PageHeight()));
  testsupport::SaveArtifact(*images[1], "print-ps119-page2");

  std::regex re("<a name=#?(v_[0-9]+)>");
  int verses = 0, lastPage = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1].str();
    int y = layout.AnchorY(name);
    ASSERT_GE(y, 0) << name;
    int page = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), y) - starts.begin()) - 1;
    EXPECT_GE(page, lastPage) << name;
    lastPage = page;
    // The verse's first line shows ink on its page at its place.
    int top = g.TopDev + MulDiv(y - starts[static_cast<size_t>(page)], g.PixY, g.N);
    TBitmap& image = *images[static_cast<size_t>(page)];
    TRect strip(g.LeftDev, top, g.LeftDev + g.WidthDev, top + 12);
    int area = (strip.Right - strip.Left) * (strip.Bottom - strip.Top);
    int ink = area - testsupport::CountPixels(image, strip, clWhite, 40);
    EXPECT_GT(ink, 0) << name << " on page " << page + 1;
    ++verses;
  }
  EXPECT_EQ(verses, 176);
  // Printed to the sink, the paper holds those very pages.
  view->Print(1, pages + 1);
  EXPECT_EQ(view->PrintPage(), pages);
  ASSERT_EQ(sink->PageCount(), pages);
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<TBitmap> paper = Played(&sink->Pages(i), recorder.PageWidth(), recorder.PageHeight());
    EXPECT_EQ(DifferentPixels(*paper, *images[static_cast<size_t>(i)]), 0) << "page " << i + 1;
  }
  // Nothing beyond the content band reaches the paper, nor the selection:
  // the first page is the one printed with nothing selected.
  for (auto& image : images)
    EXPECT_EQ(testsupport::CountPixels(*image, TRect(0, 0, image->Width(), g.TopDev - 1), clWhite, 0),
              image->Width() * (g.TopDev - 1));
  view->SetSelLength(0);
  THtMetaPrinter unselected(nullptr);
  ASSERT_EQ(view->PrintToRecorder(unselected, false), pages);
  std::unique_ptr<TBitmap> first = Played(unselected.MetaFile(0), recorder.PageWidth(), recorder.PageHeight());
  EXPECT_EQ(DifferentPixels(*first, *images[0]), 0);
  Printer()->SetPageSink(nullptr);
}
