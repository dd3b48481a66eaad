// A Bible view's look and modes: active and inactive colours (also after a
// system colour change), paragraph mode, the parallel selection action,
// the text font, printing without a printer, and the viewer subclass's
// paint event and word query.
#include <windows.h>

#include "commandbars/CbDock.h"
#include "commandbars/CbToolbar.h"
#include "themes/CbxBars.h"
#include "core/lang/CoreLang.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Printers.h"
#include "tests/ui/BibleViewTesting.h"

using namespace bibleviewtest;

namespace {

// The program's settings in a folder of their own for one test.
class TProgramFolder {
public:
  explicit TProgramFolder(const std::string& configIni) : FSavedBooks(Books) {
    testsupport::WriteFileBytes(FDir.File("config.ini"), configIni);
    core::lang::EnsureCoreLang();
    InitGlobals(FDir.Path());
  }
  ~TProgramFolder() {
    FinalizeGlobals();
    // The localisation core holds the language file open: it goes while the folder is there.
    core::lang::FinalizeUnit();
    Books = FSavedBooks;
  }

private:
  testsupport::TempDir FDir;
  decltype(Books) FSavedBooks;
};

} // namespace

TEST_F(TBibleViewTest, ActiveAndInactiveLook) {
  struct TCase {
    const char* Config;
    bool Shaded; // the text's background shaded while inactive
  };
  const TCase cases[] = {{"[general]\r\n", false}, {"[general]\r\nview.shadebackground.nonactive=1\r\n", true}};
  for (const TCase& c : cases) {
    TProgramFolder folder(c.Config);
    TfmBibleView* view = NewView();
    view->ShowModuleVerse(Gen1_1, Alpha);
    const TColor shade = Utils::ColorWithLuminance(clBtnFace, 223);
    SCOPED_TRACE(c.Config);
    EXPECT_EQ(shade, view->tlbxBible->Color());
    EXPECT_EQ(shade, view->cbxdcLeft->Color());
    EXPECT_EQ(c.Shaded ? shade : clWindow, view->html->DefBackground());
    view->SetActive(true);
    EXPECT_EQ(clWindow, view->tlbxBible->Color());
    EXPECT_EQ(clWindow, view->cbxdcLeft->Color());
    EXPECT_EQ(clWindow, view->html->DefBackground());
    view->SetActive(false);
    EXPECT_EQ(c.Shaded ? shade : clWindow, view->html->DefBackground());
    // A new colour scheme: the inactive view shades again from it.
    view->tlbxBible->SetColor(clRed);
    view->Perform(CM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(shade, view->tlbxBible->Color());
  }
}

TEST_F(TBibleViewTest, ParagraphModeRunsTheTextAndHidesTheFrame) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  const std::string rows = View->html->DocumentSource();
  View->actParagraphMode->Execute();
  EXPECT_TRUE(View->ParagraphMode());
  EXPECT_NE(rows, View->html->DocumentSource());
  EXPECT_EQ(Gen1_20, View->VerseAbsolute());
  EXPECT_EQ(1, View->HistoryCount());
  PaintControlToBitmap(View);
  EXPECT_FALSE(View->Markers[0]->Visible());
  View->actParagraphMode->Execute();
  EXPECT_FALSE(View->ParagraphMode());
  EXPECT_EQ(rows, View->html->DocumentSource());
  PaintControlToBitmap(View);
  EXPECT_TRUE(View->Markers[0]->Visible());
}

TEST_F(TBibleViewTest, ParallelSelectionIsOfferedOnParallelPagesOnly) {
  int changes = 0;
  TViewType last = vtNone;
  View->OnViewChanged = [&](TObject*, const TVsRef&, TVolume*, TViewType type) {
    ++changes;
    last = type;
  };
  View->ShowModuleVerse(Gen1_1, Alpha);
  EXPECT_FALSE(View->actParallelSelect->Visible());
  EXPECT_EQ(vtSingle, last);
  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Gen1_1)}, {Alpha, Beta}, false);
  EXPECT_TRUE(View->actParallelSelect->Visible());
  EXPECT_EQ(vtParallel, last);
  EXPECT_EQ(2, changes);
}

TEST_F(TBibleViewTest, TextFontShowsThePageAgainInPlace) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  View->SetTextFont("Arial", 14);
  EXPECT_EQ("Arial", View->html->DefFontName());
  EXPECT_EQ(14, View->FontSize());
  EXPECT_EQ(1, View->HistoryCount());
  EXPECT_EQ(Gen1_20, View->VerseAbsolute());
  EXPECT_GT(View->html->VScrollPosition(), 0);
}

TEST_F(TBibleViewTest, PrintingWithoutAPrinterTellsTheUser) {
  TEmfPageSink sink;
  TPrinter* none = new TPrinter();
  TPrinter* saved = SetPrinter(none);
  std::wstring told;
  auto savedBox = Application->OnMessageBox;
  Application->OnMessageBox = [&](const std::wstring& text, const std::wstring&, UINT) {
    told = text;
    return IDOK;
  };
  View->ShowModuleVerse(Gen1_1, Alpha);
  if (none->Printers().empty()) {
    EXPECT_NO_THROW(View->actBiblePrintText->Execute());
    EXPECT_FALSE(told.empty());
  }
  Application->OnMessageBox = savedBox;
  delete SetPrinter(saved);
}

TEST_F(TBibleViewTest, ViewerFiresItsPaintEventAfterTheDocument) {
  auto* viewer = new THtmlViewEx(Form);
  viewer->SetParent(Form);
  viewer->SetBounds(0, 0, 300, 200);
  viewer->LoadFromString("<p>hello world</p>");
  int paints = 0;
  TObject* painted = nullptr;
  viewer->OnHtmlPaint = [&](TObject* sender) {
    ++paints;
    painted = sender;
  };
  PaintControlToBitmap(viewer);
  EXPECT_GE(paints, 1);
  EXPECT_EQ(viewer->PaintPanel(), painted);
  // The word under the point of the "w" of "world" (display position 6).
  int x = 0, y = 0;
  ASSERT_TRUE(viewer->DisplayPosToPoint(6, x, y));
  std::wstring word;
  int start = -1, end = -1;
  ASSERT_TRUE(viewer->WordAtPoint(x + 2, y + 2 - viewer->VScrollPosition(), word, start, end));
  EXPECT_EQ(L"world", word);
  EXPECT_LE(start, 6);
  EXPECT_GE(end, 10);
}

TEST_F(TBibleViewTest, MarkersDrawTheirSideOfTheFrame) {
  const TColor pen = ColorToRGB(clActiveCaption);
  const TColor fill = 0x00CCDDEE;
  struct TCase {
    uint8_t Kind;
    int Width, Height;
    TPoint Ink, Blank; // a pixel of the line and one of the background
  };
  const TCase cases[] = {
      {0, 5, 30, {0, 15}, {4, 15}},  // left bracket: its rounded left edge
      {1, 5, 30, {3, 15}, {0, 15}},  // right bracket: its rounded right edge (the box ends before x 4)
      {2, 40, 1, {20, 0}, {-1, -1}}, // top line
      {3, 40, 3, {20, 2}, {20, 0}},  // bottom line along its lowest row
  };
  for (const TCase& c : cases) {
    auto* marker = new TMarkerPanel(Form, c.Kind);
    marker->SetParent(Form);
    marker->SetBounds(10, 10, c.Width, c.Height);
    marker->SetFillColor(fill);
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(marker);
    SCOPED_TRACE(static_cast<int>(c.Kind));
    EXPECT_EQ(pen, BitmapPixel(*picture, c.Ink.X, c.Ink.Y));
    if (c.Blank.X >= 0) {
      EXPECT_NE(pen, BitmapPixel(*picture, c.Blank.X, c.Blank.Y));
    }
    if (c.Kind <= 1) {
      EXPECT_EQ(fill, BitmapPixel(*picture, c.Blank.X, c.Blank.Y));
    }
  }
}
