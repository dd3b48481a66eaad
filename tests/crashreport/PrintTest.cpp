// Printing a bug report: the pages are recorded as metafiles and their text
// records read back, so that what landed where is checked against the
// report's own lines and the page's margins worked out by hand.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crashreport/ZorBox.h"
#include "crashreport/ZorPrint.h"
#include "crashreport/ZorSettings.h"

namespace {

struct TTextOut {
  int X = 0, Y = 0;
  std::string Text;
};

// The text a metafile draws, in the order it draws it.
std::vector<TTextOut> TextOuts(HENHMETAFILE metafile) {
  std::vector<TTextOut> outs;
  EnumEnhMetaFile(
      nullptr, metafile,
      [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) -> int {
        auto* list = reinterpret_cast<std::vector<TTextOut>*>(data);
        if (record->iType != EMR_EXTTEXTOUTW && record->iType != EMR_EXTTEXTOUTA) return 1;
        const auto* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        TTextOut out;
        out.X = text->emrtext.ptlReference.x;
        out.Y = text->emrtext.ptlReference.y;
        const auto* base = reinterpret_cast<const char*>(record);
        if (record->iType == EMR_EXTTEXTOUTW) {
          const auto* chars = reinterpret_cast<const wchar_t*>(base + text->emrtext.offString);
          for (DWORD i = 0; i < text->emrtext.nChars; ++i) out.Text += static_cast<char>(chars[i]);
        } else {
          out.Text.assign(base + text->emrtext.offString, text->emrtext.nChars);
        }
        list->push_back(out);
        return 1;
      },
      &outs, nullptr);
  return outs;
}

// Records each page as a metafile of the geometry it is given.
class TRecordingPrinter : public TBugReportPrinter {
public:
  explicit TRecordingPrinter(TPrintGeometry page) : FPage(page) {}
  ~TRecordingPrinter() override {
    ClosePage();
    for (HENHMETAFILE m : Pages) DeleteEnhMetaFile(m);
  }
  bool Choose(void*) override {
    ++Chosen;
    return Accept;
  }
  void* BeginDoc(const std::string& title, TPrintGeometry& page) override {
    Title = title;
    page = FPage;
    if (FailBegin) return nullptr;
    return OpenPage();
  }
  void* NewPage() override {
    ClosePage();
    if (static_cast<int>(Pages.size()) == FailAtPage) return nullptr;
    return OpenPage();
  }
  bool EndDoc() override {
    ClosePage();
    Ended = true;
    return true;
  }
  void AbortDoc() override {
    ClosePage();
    Aborted = true;
  }

  bool Accept = true, FailBegin = false;
  int FailAtPage = -1;
  int Chosen = 0;
  bool Ended = false, Aborted = false;
  std::string Title;
  std::vector<HENHMETAFILE> Pages;

private:
  HDC OpenPage() {
    HDC screen = GetDC(nullptr);
    FDC = CreateEnhMetaFileA(screen, nullptr, nullptr, nullptr);
    ReleaseDC(nullptr, screen);
    return FDC;
  }
  void ClosePage() {
    if (FDC) Pages.push_back(CloseEnhMetaFile(FDC));
    FDC = nullptr;
  }
  TPrintGeometry FPage;
  HDC FDC = nullptr;
};

class PrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    TZorSettings settings = DefaultZorSettings();
    settings.PrintButtonCaption = "print report";
    FOverride = std::make_unique<TZorSettingsOverride>(settings);
  }
  void TearDown() override { SetBugReportPrinter(nullptr); }
  // A small page at the screen's resolution: 100 x 80 mm, no offsets.
  static TPrintGeometry SmallPage() {
    TPrintGeometry page;
    page.WidthMm = 100;
    page.HeightMm = 80;
    page.Width = 400;
    page.Height = 320;
    page.PixelsPerInchY = 96;
    return page;
  }
  std::unique_ptr<TZorSettingsOverride> FOverride;
};

// One centimetre is (pixels x 10 + millimetres / 2) / millimetres: the text
// starts 2 cm in and 1 cm down on the paper, wraps 1 cm before the right
// edge and keeps as much room below as above.
TEST_F(PrintTest, TheMarginsAreCentimetresOfTheDevice) {
  struct TCase {
    const char* Name;
    TPrintGeometry Page;
    TPrintLayout Expected;
  } cases[] = {
      // A4 at 600 dpi with 1/6 inch offsets: 1 cm = (47600+100)/201 = 237
      // pixels across, (68160+144)/288 = 237 down.
      {"A4 600 dpi", {4760, 6816, 201, 288, 100, 100, 600}, {374, 137, 4523, 6679}},
      // Letter at 300 dpi with no offsets: 1 cm = 118 across ((2550*10+108)/216), 118 down.
      {"letter 300 dpi", {2550, 3300, 216, 279, 0, 0, 300}, {236, 118, 2432, 3182}},
      // Offsets larger than the margins leave the text at the printable edge.
      {"wide offsets", {400, 320, 100, 80, 90, 50, 96}, {0, 0, 360, 320}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPrintLayout got = PrintLayoutOf(c.Page);
    EXPECT_EQ(c.Expected.Left, got.Left);
    EXPECT_EQ(c.Expected.Top, got.Top);
    EXPECT_EQ(c.Expected.Right, got.Right);
    EXPECT_EQ(c.Expected.Bottom, got.Bottom);
  }
}

// Every line of the report is printed once, in order, on as many pages as it
// takes; no line crosses the bottom margin, and a page ends only when the
// next line would.
TEST_F(PrintTest, TheReportRunsOverPagesLineByLine) {
  std::string report;
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) {
    lines.push_back("line " + std::to_string(i));
    report += (i ? "\r\n" : "") + lines.back();
  }
  TRecordingPrinter printer(SmallPage());
  SetBugReportPrinter(&printer);
  ASSERT_TRUE(PrintBugReport(report, nullptr));
  EXPECT_EQ(1, printer.Chosen);
  EXPECT_TRUE(printer.Ended);
  EXPECT_FALSE(printer.Aborted);
  EXPECT_EQ("print report", printer.Title);
  ASSERT_GT(printer.Pages.size(), 1u);
  const TPrintLayout layout = PrintLayoutOf(SmallPage());
  std::vector<std::string> printed;
  int lineHeight = 0;
  for (std::size_t p = 0; p < printer.Pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const std::vector<TTextOut> outs = TextOuts(printer.Pages[p]);
    ASSERT_FALSE(outs.empty());
    EXPECT_EQ(layout.Top, outs.front().Y);
    for (std::size_t i = 0; i < outs.size(); ++i) {
      EXPECT_EQ(layout.Left, outs[i].X);
      if (i > 0) {
        const int step = outs[i].Y - outs[i - 1].Y;
        if (!lineHeight) lineHeight = step;
        EXPECT_EQ(lineHeight, step);
      }
      printed.push_back(outs[i].Text);
    }
    ASSERT_GT(lineHeight, 0);
    EXPECT_LE(outs.back().Y + lineHeight, layout.Bottom);
    if (p + 1 < printer.Pages.size()) {
      EXPECT_GT(outs.back().Y + 2 * lineHeight, layout.Bottom);
    }
  }
  EXPECT_EQ(lines, printed);
}

// A line longer than the page is wrapped at blanks inside the margins; an
// empty line takes a line's height as a blank.
TEST_F(PrintTest, LongLinesWrapAndEmptyLinesKeepTheirPlace) {
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += "word" + std::to_string(i) + " ";
  longLine.pop_back();
  const std::string report = "first\r\n\r\n" + longLine + "\r\nlast";
  TRecordingPrinter printer(SmallPage());
  SetBugReportPrinter(&printer);
  ASSERT_TRUE(PrintBugReport(report, nullptr));
  ASSERT_EQ(1u, printer.Pages.size());
  std::vector<TTextOut> outs = TextOuts(printer.Pages[0]);
  // Blanks drawn for the empty line carry no text to compare.
  outs.erase(std::remove_if(outs.begin(), outs.end(),
                            [](const TTextOut& o) { return o.Text.find_first_not_of(' ') == std::string::npos; }),
             outs.end());
  ASSERT_GE(outs.size(), 4u);
  EXPECT_EQ("first", outs.front().Text);
  EXPECT_EQ("last", outs.back().Text);
  const int lineHeight = outs[2].Y - outs[1].Y;
  ASSERT_GT(lineHeight, 0);
  // The empty line's height lies between "first" and the wrapped line.
  EXPECT_EQ(outs[0].Y + 2 * lineHeight, outs[1].Y);
  std::string joined, expected;
  for (std::size_t i = 1; i + 1 < outs.size(); ++i) {
    EXPECT_EQ(outs[0].X, outs[i].X);
    joined += outs[i].Text;
  }
  for (char c : longLine) {
    if (c != ' ') expected += c;
  }
  joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
  EXPECT_EQ(expected, joined);
  EXPECT_GT(outs.size(), 4u); // wrapped into more than one piece
}

// A cancelled choice prints nothing; a job that cannot start or loses a page
// reports failure, and a half-printed job is aborted.
TEST_F(PrintTest, CancelledAndFailedJobsReportFailure) {
  std::string report;
  for (int i = 0; i < 60; ++i) report += "line " + std::to_string(i) + "\r\n";
  {
    TRecordingPrinter printer(SmallPage());
    printer.Accept = false;
    SetBugReportPrinter(&printer);
    EXPECT_FALSE(PrintBugReport(report, nullptr));
    EXPECT_TRUE(printer.Title.empty());
    EXPECT_TRUE(printer.Pages.empty());
  }
  {
    TRecordingPrinter printer(SmallPage());
    printer.FailBegin = true;
    SetBugReportPrinter(&printer);
    EXPECT_FALSE(PrintBugReport(report, nullptr));
    EXPECT_FALSE(printer.Ended);
  }
  {
    TRecordingPrinter printer(SmallPage());
    printer.FailAtPage = 1;
    SetBugReportPrinter(&printer);
    EXPECT_FALSE(PrintBugReport(report, nullptr));
    EXPECT_TRUE(printer.Aborted);
    EXPECT_FALSE(printer.Ended);
  }
}

// The box's print button prints the report it shows and leaves the box
// open; with drawn buttons the press blinks first.
TEST_F(PrintTest, TheBoxsPrintButtonPrintsTheReport) {
  TZorSettings settings = ZorSettings();
  settings.BoxEnabled = true;
  TZorSettingsOverride override(settings);
  SetExceptionBoxActionsEndProcess(false);
  std::string report = "date/time         : 2026-01-01 10:00";
  std::vector<std::string> lines{"date/time         : 2026-01-01 10:00"};
  for (int i = 0; i < 30; ++i) {
    lines.push_back("frame " + std::to_string(i));
    report += "\r\n" + lines.back();
  }
  TRecordingPrinter printer(SmallPage());
  SetBugReportPrinter(&printer);
  const TZorFailure failure = FailureOf(std::make_exception_ptr(Exception("printed")));
  TReportAction action = TReportAction::Restart;
  std::thread box([&] { action = ShowExceptionBox(false, &failure, true, "", report); });
  HWND window = nullptr;
  for (int i = 0; i < 500 && !(window = static_cast<HWND>(ExceptionBoxWindow())); ++i) Sleep(10);
  ASSERT_NE(nullptr, window);
  ASSERT_NE(nullptr, GetDlgItem(window, 102));
  PostMessageW(window, WM_COMMAND, 102, 0);
  // The box stays open after printing: a continue press after it is heard.
  PostMessageW(window, WM_COMMAND, 104, 0);
  box.join();
  SetExceptionBoxActionsEndProcess(true);
  EXPECT_EQ(TReportAction::Continue, action);
  EXPECT_EQ(1, printer.Chosen);
  EXPECT_TRUE(printer.Ended);
  EXPECT_EQ("print report", printer.Title);
  std::vector<std::string> printed;
  for (HENHMETAFILE page : printer.Pages)
    for (const TTextOut& out : TextOuts(page)) printed.push_back(out.Text);
  EXPECT_EQ(lines, printed);
}

} // namespace
