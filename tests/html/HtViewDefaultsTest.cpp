// The viewer as a host finds it before setting anything: its defaults, the
// options that reach the shown document at once, and the dummy caret.
#include <windows.h>

#include <string>
#include <vector>

#include "html/HtView.h"
#include "platform/gui/Drag.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtViewTesting.h"

namespace {

// Checks a viewer in two ways: by reading its properties and the fields of its document, and by
// painting its panel to a bitmap and counting pixels of a known colour. System colours are asked
// of Windows, so the pixel tests follow the machine's own theme. Counting in a single pixel column
// is how the dummy caret is found, since its place is known from the layout. The drag test sends
// its messages straight to the panel and listens on the viewer's events.
TColor SystemColour(int index) { return static_cast<TColor>(GetSysColor(index)); }

// Pixels of colour c in the one-pixel column x between rows top and bottom.
int ColumnCount(TBitmap& image, int x, int top, int bottom, TColor c) {
  // The right edge of the rectangle is not counted, so x to x + 1 is a single column.
  return testsupport::CountPixels(image, TRect(x, top, x + 1, bottom), c);
}

} // namespace

class ViewDefaultsTest : public THtViewTest {};

TEST_F(ViewDefaultsTest, PropertiesStartAtTheirDefaults) {
  // A viewer of its own, with no setter called before the checks, so the values read are those its
  // construction gives.
  auto* fresh = new THtmlView(Form);
  EXPECT_EQ(fresh->DefBackground(), clBtnFace);
  EXPECT_EQ(fresh->DefFontColor(), clBtnText);
  EXPECT_EQ(fresh->HtOptions(), htPrintTableBackground | htPrintMonochromeBlack);
  EXPECT_FALSE(fresh->TabStop());
  EXPECT_EQ(fresh->DefFontName(), "Times New Roman");
  EXPECT_EQ(fresh->DefPreFontName(), "Courier New");
  EXPECT_EQ(fresh->DefFontSize(), 12);
  // A TColor holds blue in its high byte and red in its low one, so 0xFF0000 is blue, the reverse
  // of the HTML order.
  EXPECT_EQ(fresh->DefHotSpotColor(), 0xFF0000);
  EXPECT_EQ(fresh->DefVisitedLinkColor(), 0x800080);
  EXPECT_EQ(fresh->DefOverLinkColor(), 0xFF0000);
  EXPECT_EQ(fresh->MarginHeight(), 5);
  EXPECT_EQ(fresh->MarginWidth(), 10);
  EXPECT_EQ(fresh->CharSet(), 1);
  EXPECT_EQ(fresh->BorderStyle(), htFocused);
  EXPECT_EQ(fresh->ScrollBars(), ssBoth);
  EXPECT_EQ(fresh->HistoryMaxCount(), 0);
  EXPECT_EQ(fresh->VisitedMaxCount(), 50);
  EXPECT_EQ(fresh->ImageCacheCount(), 5);
  EXPECT_FALSE(fresh->NoSelect());
  EXPECT_TRUE(fresh->ViewImages());
  // The print flags are the document's from the start.
  EXPECT_TRUE(fresh->Document().PrintTableBackground);
  EXPECT_TRUE(fresh->Document().PrintMonochromeBlack);
}

TEST_F(ViewDefaultsTest, APageWithoutColoursShowsInTheButtonColours) {
  View->LoadFromString("<body marginwidth=0 marginheight=0><font size=7>WWWW</font>");
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*image, "html-view-default-colours");
  TColor face = SystemColour(COLOR_BTNFACE), text = SystemColour(COLOR_BTNTEXT);
  // With a theme that gives both colours the same value the counts below could not tell text from
  // background, so the test stops here.
  ASSERT_NE(face, text);
  // The point lies well clear of the one line of large text at the top, so it shows background.
  EXPECT_TRUE(testsupport::PixelIs(*image, 300, 200, face));
  EXPECT_GT(testsupport::CountPixels(*image, TRect(0, 0, 150, 60), text), 50);
  // A host's own colours replace them.
  View->SetDefBackground(clWhite);
  // The page is loaded again after both setters, so what is checked is that the next load starts
  // from the new colours.
  View->SetDefFontColor(RGBColor(255, 0, 0));
  View->LoadFromString("<body marginwidth=0 marginheight=0><font size=7>WWWW</font>");
  image = PaintControlToBitmap(View->PaintPanel());
  EXPECT_TRUE(testsupport::PixelIs(*image, 300, 200, clWhite));
  EXPECT_GT(testsupport::CountPixels(*image, TRect(0, 0, 150, 60), RGBColor(255, 0, 0)), 50);
  EXPECT_EQ(testsupport::CountPixels(*image, TRect(0, 0, 150, 60), text), 0);
}

TEST_F(ViewDefaultsTest, OptionsReachTheShownDocumentAtOnce) {
  View->LoadFromString("<a href=#x>link</a>");
  struct TCase {
    ThtOptions Options;
    bool Hover, TableBackground, MonochromeBlack, DummyCaret;
  } cases[] = {
      {0, false, false, false, false},
      {htOverLinksActive, true, false, false, false},
      {htPrintTableBackground, false, true, false, false},
      {htPrintMonochromeBlack | htShowDummyCaret, false, false, true, true},
      {htOverLinksActive | htPrintTableBackground | htPrintMonochromeBlack | htShowDummyCaret, true, true, true, true},
  };
  // Each row replaces the whole option set, so a flag missing from a row must be switched off as
  // well: HoverHighlight is true in the second row and has to be false again in the third.
  for (const TCase& c : cases) {
    View->SetHtOptions(c.Options);
    EXPECT_EQ(View->HtOptions(), c.Options);
    // No page is loaded between the setter and these checks, so the document already shown has to
    // carry the flags.
    const TSectionList& d = View->Document();
    EXPECT_EQ(d.HoverHighlight, c.Hover) << c.Options;
    EXPECT_EQ(d.PrintTableBackground, c.TableBackground) << c.Options;
    EXPECT_EQ(d.PrintMonochromeBlack, c.MonochromeBlack) << c.Options;
    EXPECT_EQ(d.ShowDummyCaret, c.DummyCaret) << c.Options;
  }
}

TEST_F(ViewDefaultsTest, TheDummyCaretStandsAtTheSelectionStart) {
  View->SetDefBackground(clWhite);
  const TColor red = RGBColor(255, 0, 0);
  View->LoadFromString("<body marginwidth=0 marginheight=0><font color=#ff0000>ab&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;cd</font>");
  // Position 5 lies among the blanks: nothing of the text is drawn there.
  int x = 0, y = 0;
  // The letters a and b are positions 0 and 1 and the six blanks are 2 to 7, so position 5 is the
  // fourth blank.
  ASSERT_TRUE(View->DisplayPosToPoint(5, x, y));
  struct TCase {
    bool Option;
    int SelStart;
    int Expected; // red pixels in the column at position 5
  } cases[] = {{false, 5, 0}, {true, 5, 1}, {true, 3, 0}};
  for (const TCase& c : cases) {
    View->SetHtOptions(c.Option ? htShowDummyCaret : 0);
    View->SetSelStart(c.SelStart);
    std::unique_ptr<TBitmap> image = PaintControlToBitmap(View->PaintPanel());
    int n = ColumnCount(*image, x, 0, 40, red);
    // The last row has the option on but the selection at 3; its empty column shows that the caret
    // follows the selection start and is not drawn at a fixed place.
    if (c.Expected)
      EXPECT_GT(n, 8) << c.SelStart; // the run's height
    else
      EXPECT_EQ(n, 0) << c.Option << " " << c.SelStart;
    // Beside the caret, the blanks stay blank.
    EXPECT_EQ(ColumnCount(*image, x + 2, 0, 40, red), 0);
    if (c.Option && c.SelStart == 5) testsupport::SaveArtifact(*image, "html-view-dummy-caret");
  }
  // At the very end of the page the caret stands after the text: one
  // character's width (the fixed measurer's) past the last character.
  View->LoadFromString("<body marginwidth=0 marginheight=0><font color=#ff0000>ab</font>");
  View->SetHtOptions(htShowDummyCaret);
  int x0 = 0, x1 = 0;
  ASSERT_TRUE(View->DisplayPosToPoint(0, x0, y));
  ASSERT_TRUE(View->DisplayPosToPoint(1, x1, y));
  // With characters 8 pixels wide x0 is 0 and x1 is 8, so the caret is looked for in column 16.
  int endX = x1 + (x1 - x0);
  View->SetSelStart(View->Layout().PosCount());
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(View->PaintPanel());
  EXPECT_GT(ColumnCount(*image, endX, 0, 40, red), 8);
}

TEST_F(ViewDefaultsTest, DragsOverThePanelReachTheViewersEvents) {
  View->LoadFromString("text");
  TPaintPanel* panel = View->PaintPanel();
  TDragObject object;
  // The drag record carries screen coordinates and the handlers receive panel coordinates, so (30,
  // 40) is converted here and must come back unchanged in the events.
  TPoint at = panel->ClientToScreen({30, 40});
  TDragRec rec{at, &object, panel};
  // The kind of message travels in wParam and the address of the record in lParam. Perform returns
  // the panel's answer directly, so rec needs to live no longer than the call.
  auto send = [&](TDragMessage m) { return panel->Perform(CM_DRAG, m, reinterpret_cast<LPARAM>(&rec)); };
  // Without a handler nothing is accepted.
  EXPECT_EQ(send(dmDragMove), 0);
  // With no drop handler set either, the message has to pass without one to call.
  send(dmDragDrop);

  std::vector<std::string> heard;
  bool refuse = false;
  View->OnDragOver = [&](TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept) {
    EXPECT_EQ(sender, View);
    EXPECT_EQ(source, &object);
    // Noted before the refusal below, so the log holds the value accept came in with: heard[1]
    // says accepted although that move was answered with 0.
    heard.push_back("over " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(state) +
                    (accept ? " accepted" : " refused"));
    if (refuse) accept = false;
  };
  View->OnDragDrop = [&](TObject* sender, TObject* source, int x, int y) {
    EXPECT_EQ(sender, View);
    EXPECT_EQ(source, &object);
    heard.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
  };
  EXPECT_EQ(send(dmDragEnter), 1);
  refuse = true;
  EXPECT_EQ(send(dmDragMove), 0);
  // The drop still reaches OnDragDrop after the refused move; the panel does not hold it back.
  send(dmDragDrop);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0], "over 30,40 " + std::to_string(dsDragEnter) + " accepted");
  EXPECT_EQ(heard[1], "over 30,40 " + std::to_string(dsDragMove) + " accepted");
  EXPECT_EQ(heard[2], "drop 30,40");
  // Cleared again, the panel refuses.
  View->OnDragOver = nullptr;
  EXPECT_EQ(send(dmDragMove), 0);
}
