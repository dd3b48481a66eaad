/*
 * Exercises the GDI drawing layer: colours, fonts, pens, brushes and the canvas that selects them
 * into a device context. The painting tests draw into a memory TBitmap and read single pixels or
 * pixel counts back, so they need no window. The selection tests ask GDI itself which object a
 * context holds, or how many objects exist, to show that the wrappers give back what they take.
 * Expected values are either worked out by hand or fetched from Windows at run time, as with the
 * system colours and the shell's HLS functions.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Graphics.h"
#include "tests/ImageTesting.h"

using testsupport::CountPixels;
using testsupport::PixelAt;
using testsupport::PixelIs;

namespace {

// Sets the screen resolution fonts are sized with for one test.
class TScreenResolution {
public:
  // The resolution is set outside any font, so it would outlast the test that changed it. Tying it
  // to a scope puts 0 back at the closing brace, also when a failed ASSERT leaves the test early.
  explicit TScreenResolution(int ppi) { SetScreenPixelsPerInch(ppi); }
  ~TScreenResolution() { SetScreenPixelsPerInch(0); }
};

// The canvas keeps this brush colour afterwards, so a test that needs another brush has to set it
// after the fill.
void FillAll(TBitmap& bitmap, TColor color) {
  bitmap.Canvas()->Brush()->SetColor(color);
  bitmap.Canvas()->FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

} // namespace

TEST(Colors, SystemColorsResolveThroughTheSystem) {
  const std::pair<TColor, int> cases[] = {{clBtnFace, COLOR_BTNFACE},   {clBtnShadow, COLOR_BTNSHADOW},
                                          {clHighlight, COLOR_HIGHLIGHT}, {clWindowText, COLOR_WINDOWTEXT},
                                          {clInfoBk, COLOR_INFOBK},       {clMenuBar, COLOR_MENUBAR}};
  // The system palette depends on the user's theme, so the expected value is asked for at run time
  // rather than written down.
  for (auto [color, index] : cases) EXPECT_EQ(ColorToRGB(color), static_cast<TColor>(GetSysColor(index))) << index;
  // Red sits in the lowest byte and blue in the third, the COLORREF order: parts 1, 2, 3 give
  // 0x030201.
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
  EXPECT_EQ(RGBColor(1, 2, 3), 0x030201);
}

// Height is minus size * ppi / 72, rounded to the nearest pixel; a negative height is GDI's way of
// giving the character height without internal leading. The way back has to round as well: 13
// pixels at 96 ppi are 9.75 points, which must read as 10, and 13 pixels at 120 ppi are 7.8, which
// must read as 8. Cutting off the fraction would lose a point in both cases.
TEST(Font, SizeAndHeightGoThroughTheScreenResolution) {
  struct Case {
    int ppi, size, height;
  } cases[] = {
      {96, 8, -11},  // 8 * 96 / 72 = 10.67
      {96, 10, -13}, // 13.33
      {120, 8, -13}, // 13.33
      {144, 10, -20},
      {96, 72, -96},
  };
  for (const Case& c : cases) {
    // Comes before the font so that the font is created under the row's resolution.
    TScreenResolution resolution(c.ppi);
    TFont font;
    EXPECT_EQ(font.PixelsPerInch(), c.ppi);
    font.SetSize(c.size);
    EXPECT_EQ(font.Height(), c.height) << c.ppi << " ppi, " << c.size << " pt";
    EXPECT_EQ(font.Size(), c.size) << c.ppi << " ppi, " << c.size << " pt";
  }
}

TEST(Font, TakesAHandlesDescriptionAndAssignCopiesEverything) {
  LOGFONTW lf{};
  lf.lfHeight = -17;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  lf.lfCharSet = GREEK_CHARSET;
  lf.lfPitchAndFamily = FIXED_PITCH;
  wcscpy(lf.lfFaceName, L"Courier New");
  TFont font;
  int changes = 0;
  font.OnChange = [&](TObject*) { ++changes; };
  // The font takes the handle over, so the test does not delete it. All the attributes arrive as
  // one change, hence a single OnChange event.
  font.SetHandle(CreateFontIndirectW(&lf));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(font.Name(), "Courier New");
  EXPECT_EQ(font.Height(), -17);
  EXPECT_EQ(font.Style(), fsBold | fsItalic);
  EXPECT_EQ(font.Charset(), GREEK_CHARSET);
  EXPECT_EQ(font.Pitch(), fpFixed);

  TFont copy;
  // A colour different from the source's makes the later colour check meaningful: without it, an
  // Assign that skipped the colour would pass unnoticed.
  copy.SetColor(clRed);
  copy.Assign(font);
  EXPECT_EQ(copy.Name(), "Courier New");
  EXPECT_EQ(copy.Height(), -17);
  EXPECT_EQ(copy.Style(), fsBold | fsItalic);
  EXPECT_EQ(copy.Color(), font.Color());
  LOGFONTW made{};
  // Reads the description back from the GDI object made for the copy, which shows that the copied
  // properties reach the real font and not just the getters. GetObjectW returns 0 on failure, and
  // the fields below would then still be zero.
  ASSERT_NE(GetObjectW(copy.Handle(), sizeof(made), &made), 0);
  EXPECT_EQ(made.lfHeight, -17);
  EXPECT_EQ(made.lfWeight, FW_BOLD);
  EXPECT_STREQ(made.lfFaceName, L"Courier New");
}

TEST(Canvas, SelectsLazilyAndGivesTheContextItsOwnObjectsBack) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A new memory context holds a monochrome bitmap, so a bitmap compatible with it is monochrome
  // too. That is enough here, since the test looks at selected objects and never at pixels.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 40, 20);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  // These are the objects the context starts with; the canvas must put exactly these back whenever
  // it lets go.
  HGDIOBJ font0 = GetCurrentObject(dc, OBJ_FONT), pen0 = GetCurrentObject(dc, OBJ_PEN),
          brush0 = GetCurrentObject(dc, OBJ_BRUSH);
  {
    TCanvas canvas;
    canvas.SetHandle(dc);
    // Nothing is selected before a call needs it.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font0);
    // Moving sets a position and draws nothing, so the pen must still be the original one.
    canvas.MoveTo(0, 0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen0);

    canvas.TextOut(0, 0, "x");
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), canvas.Font()->Handle());
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), canvas.Brush()->Handle());
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen0); // text needs no pen
    canvas.Rectangle(0, 0, 5, 5);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), canvas.Pen()->Handle());

    // A change takes the object out and deletes its old handle; the next call selects the new one.
    HFONT oldFont = canvas.Font()->Handle();
    canvas.Font()->SetSize(20);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font0);
    // GetObjectType gives 0 for a handle that no longer exists. The check stands before the next
    // TextOut because a newly made font could be given the same handle value.
    EXPECT_EQ(GetObjectType(oldFont), 0u);
    canvas.TextOut(0, 0, "x");
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), canvas.Font()->Handle());

    // A clear brush selects the null brush and paints text transparently.
    canvas.Brush()->SetStyle(bsClear);
    canvas.Rectangle(0, 0, 5, 5);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);

    // Refresh after a caller selected its own font: ours comes back with the next call.
    canvas.TextOut(0, 0, "x");
    // Selected behind the canvas's back: without Refresh the canvas could still take its own font
    // for the selected one and draw with the wrong font.
    SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
    canvas.Refresh();
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font0);
    canvas.TextOut(0, 0, "x");
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), canvas.Font()->Handle());

    // Detaching restores the originals but leaves the context alive; it belongs to the test, which
    // attaches it again below.
    canvas.SetHandle(nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush0);

    // Re-attached, drawing, then destroyed while attached: the originals come back too.
    canvas.SetHandle(dc);
    canvas.Ellipse(0, 0, 5, 5);
    canvas.TextOut(0, 0, "y");
  }
  // Checked after the canvas's destructor has run, so the context has to outlive the canvas.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font0);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen0);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush0);
  // A bitmap cannot be deleted while a context holds it, so the old one goes back in first.
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST(Canvas, TenThousandCallsWithChangingObjectsLeaveTheGdiObjectCount) {
  TBitmap bitmap(64, 32);
  TCanvas* canvas = bitmap.Canvas();
  canvas->TextOut(0, 0, "warm"); // the bitmap's context and stock objects exist before counting
  int before = testsupport::GdiObjectCount();
  ASSERT_GT(before, 0) << "no way to count GDI objects here";
  // Proves that the counter reacts at all. A counter stuck at one value would make the comparisons
  // below pass whatever leaked.
  HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3)); // the count sees one object more
  EXPECT_EQ(testsupport::GdiObjectCount(), before + 1);
  DeleteObject(probe);
  const TColor colors[] = {clRed, clBlue, clGreen, clBlack};
  const char* names[] = {"Arial", "Times New Roman", "Courier New"};
  // The different cycle lengths keep changing which attributes meet, and every pass alters objects
  // that an earlier pass may have left selected. If a change left just one old handle behind, the
  // count would be thousands too high at the end.
  for (int i = 0; i < 10000; ++i) {
    canvas->Font()->SetName(names[i % 3]);
    canvas->Font()->SetSize(8 + i % 5);
    canvas->Font()->SetColor(colors[i % 4]);
    canvas->Pen()->SetColor(colors[(i + 1) % 4]);
    canvas->Pen()->SetWidth(1 + i % 3);
    canvas->Brush()->SetColor(colors[(i + 2) % 4]);
    // Multiples of 7 are tested first, so i = 35 gives bsClear although it divides by 5 as well; i
    // = 5 gives bsCross.
    canvas->Brush()->SetStyle(i % 7 == 0 ? bsClear : i % 5 == 0 ? bsCross : bsSolid);
    switch (i % 4) {
    case 0: canvas->TextOut(i % 50, 2, "Text"); break;
    case 1: canvas->Rectangle(1, 1, 30, 20); break;
    case 2: canvas->FillRect(Rect(2, 2, 20, 20)); break;
    default: canvas->TextOutW(3, 3, L"\x03b1\x03b2"); break;
    }
  }
  EXPECT_EQ(testsupport::GdiObjectCount(), before);
  {
    // Bitmaps and canvases made and dropped return everything too (counted
    // once the target canvas has all its objects made).
    canvas->Handle();
    // Counted anew because the call above may create objects the first count did not include, such
    // as a pen changed but not yet used.
    before = testsupport::GdiObjectCount();
    for (int i = 0; i < 200; ++i) {
      TBitmap scratch(8, 8, i % 2 ? pf8bit : pf24bit);
      scratch.Canvas()->Brush()->SetColor(clRed);
      scratch.Canvas()->FillRect(Rect(0, 0, 8, 8));
      // The source is drawn while it still lives; it is destroyed at the end of each pass,
      // together with its own context and brush.
      canvas->Draw(0, 0, &scratch);
    }
  }
  EXPECT_EQ(testsupport::GdiObjectCount(), before);
}

// Each shape has its own area of one bitmap, so a white pixel beside it still comes from the first
// fill. The checks sit on both sides of an edge, where an off-by-one error would show.
TEST(Canvas, PrimitivesPaintWhereTheyShould) {
  TBitmap bitmap(100, 60);
  FillAll(bitmap, clWhite);
  TCanvas* c = bitmap.Canvas();
  c->Pen()->SetColor(clRed);
  c->Brush()->SetColor(clBlue);
  c->Rectangle(10, 10, 30, 30); // outline 10..29, inside 11..28
  EXPECT_TRUE(PixelIs(bitmap, 10, 10, clRed));
  EXPECT_TRUE(PixelIs(bitmap, 29, 20, clRed));
  EXPECT_TRUE(PixelIs(bitmap, 20, 20, clBlue));
  EXPECT_TRUE(PixelIs(bitmap, 30, 20, clWhite));

  c->Brush()->SetColor(clLime);
  c->FillRect(Rect(40, 10, 50, 20)); // right and bottom excluded
  EXPECT_TRUE(PixelIs(bitmap, 40, 10, clLime));
  EXPECT_TRUE(PixelIs(bitmap, 49, 19, clLime));
  EXPECT_TRUE(PixelIs(bitmap, 50, 19, clWhite));

  c->Brush()->SetColor(clBlack);
  // The frame is drawn with the brush, not the pen, and is one pixel wide, so the middle stays
  // white.
  c->FrameRect(Rect(60, 10, 70, 20));
  EXPECT_TRUE(PixelIs(bitmap, 60, 15, clBlack));
  EXPECT_TRUE(PixelIs(bitmap, 65, 15, clWhite));

  c->Pen()->SetColor(clGreen);
  c->MoveTo(0, 40);
  c->LineTo(20, 40); // the last point is not drawn
  EXPECT_TRUE(PixelIs(bitmap, 0, 40, clGreen));
  EXPECT_TRUE(PixelIs(bitmap, 19, 40, clGreen));
  EXPECT_TRUE(PixelIs(bitmap, 20, 40, clWhite));
  // The position moves to the end point even though that pixel is left unpainted, so a following
  // LineTo would start there and fill it.
  EXPECT_EQ(c->PenPos(), Point(20, 40));

  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clYellow);
  c->Ellipse(70, 30, 90, 50);
  EXPECT_TRUE(PixelIs(bitmap, 80, 40, clYellow));
  EXPECT_TRUE(PixelIs(bitmap, 71, 31, clWhite)); // the corner lies outside the ellipse

  const TPoint triangle[] = {{30, 45}, {50, 45}, {40, 55}};
  c->Brush()->SetColor(clFuchsia);
  // At y = 48 the sides are at x = 33 and 47, so (40, 48) is inside. At y = 54 only about 39 to 41
  // is left, so (31, 54) is outside.
  c->Polygon(triangle, 3);
  EXPECT_TRUE(PixelIs(bitmap, 40, 48, clFuchsia));
  EXPECT_TRUE(PixelIs(bitmap, 31, 54, clWhite));

  const TPoint zigzag[] = {{55, 40}, {60, 50}, {65, 40}};
  c->Pen()->SetColor(clNavy);
  c->Polyline(zigzag, 3);
  EXPECT_TRUE(PixelIs(bitmap, 55, 40, clNavy));
  EXPECT_TRUE(PixelIs(bitmap, 60, 45, clWhite)); // open: no fill between the lines

  c->Brush()->SetColor(clGray);
  c->RoundRect(2, 45, 22, 59, 8, 8);
  EXPECT_TRUE(PixelIs(bitmap, 12, 52, clGray));
  EXPECT_TRUE(PixelIs(bitmap, 2, 45, clWhite)); // the rounded corner

  c->SetPixels(95, 5, clTeal);
  EXPECT_EQ(c->Pixels(95, 5), clTeal);
  // x = 500 lies beyond the 100 pixel width; reading there yields clNone instead of a colour.
  EXPECT_EQ(c->Pixels(500, 5), clNone);
  EXPECT_EQ(c->ClipRect(), Rect(0, 0, 100, 60));
}

TEST(Canvas, InsideFramePenStaysInsideAndXorModeUndoesItself) {
  TBitmap bitmap(40, 40);
  FillAll(bitmap, clWhite);
  TCanvas* c = bitmap.Canvas();
  c->Pen()->SetStyle(psInsideFrame);
  c->Pen()->SetWidth(5);
  c->Pen()->SetColor(clRed);
  c->Brush()->SetStyle(bsClear);
  // The shape covers 10 to 29. A centred pen of width 5 would spill over that edge, but this style
  // moves the whole width inward, so the left side fills columns 10 to 14.
  c->Rectangle(10, 10, 30, 30);
  EXPECT_EQ(CountPixels(bitmap, Rect(0, 0, 40, 10), clRed), 0);
  EXPECT_EQ(CountPixels(bitmap, Rect(30, 0, 40, 40), clRed), 0);
  EXPECT_TRUE(PixelIs(bitmap, 10, 20, clRed));
  EXPECT_TRUE(PixelIs(bitmap, 14, 20, clRed));
  EXPECT_TRUE(PixelIs(bitmap, 20, 20, clWhite));

  // A snapshot to compare with, taken before any XOR drawing.
  TBitmap before;
  before.Assign(bitmap);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetColor(clWhite);
  c->MoveTo(0, 20);
  c->LineTo(40, 20);
  EXPECT_TRUE(PixelIs(bitmap, 5, 20, clBlack)); // white xor white
  // LineTo left the position at (40, 20), so the start has to be set again for the second line to
  // cover the same pixels.
  c->MoveTo(0, 20);
  c->LineTo(40, 20);
  EXPECT_TRUE(testsupport::ImagesMatch(before, bitmap, "xor-line", {0, 0}));

  c->DrawFocusRect(Rect(2, 2, 38, 38));
  // Makes sure the first call draws something; otherwise the comparison after the second call
  // would prove nothing.
  EXPECT_FALSE(testsupport::ImagesMatch(before, bitmap, "focus-once-differs", {0, 0}));
  c->DrawFocusRect(Rect(2, 2, 38, 38));
  EXPECT_TRUE(testsupport::ImagesMatch(before, bitmap, "focus-twice", {0, 0}));
}

TEST(Canvas, TextPaintsInsideItsExtentWithTheBrushAsBackground) {
  TBitmap bitmap(200, 60);
  FillAll(bitmap, clWhite);
  TCanvas* c = bitmap.Canvas();
  c->Font()->SetName("Arial");
  c->Font()->SetSize(14);
  c->Font()->SetColor(clBlack);
  c->Brush()->SetStyle(bsClear);
  TSize extent = c->TextExtent("Hello");
  EXPECT_GT(extent.cx, 20);
  EXPECT_GT(extent.cy, 10);
  EXPECT_EQ(c->TextWidth("Hello"), extent.cx);
  EXPECT_EQ(c->TextWidthW(L"Hello"), extent.cx);
  c->TextOut(10, 5, "Hello");
  // TextOut leaves the position at the right end of the text, at the height it was given.
  EXPECT_EQ(c->PenPos(), Point(10 + extent.cx, 5));
  TRect box = Bounds(10, 5, extent.cx, extent.cy);
  EXPECT_GT(CountPixels(bitmap, box, clBlack, 64), 20);
  int everywhere = CountPixels(bitmap, Rect(0, 0, 200, 60), clWhite);
  // White pixels in the whole bitmap plus non-white ones in the text box must make 12000. A pixel
  // painted outside the box would be in neither group and leave the sum short.
  EXPECT_EQ(everywhere + (extent.cx * extent.cy - CountPixels(bitmap, box, clWhite)), 200 * 60)
      << "text painted outside its extent";

  // Opaque: the brush fills the text cell.
  c->Brush()->SetColor(clAqua);
  c->TextOutW(10, 30, L"\x03a9\x03bc\x03b5\x03b3\x03b1");
  TSize wide = c->TextExtentW(L"\x03a9\x03bc\x03b5\x03b3\x03b1");
  EXPECT_TRUE(PixelIs(bitmap, 10, 30, clAqua));
  EXPECT_GT(CountPixels(bitmap, Bounds(10, 30, wide.cx, wide.cy), clBlack, 64), 10);

  // TextRect clips to its rectangle and fills it.
  TBitmap clipped(100, 30);
  FillAll(clipped, clWhite);
  clipped.Canvas()->Font()->SetSize(14);
  clipped.Canvas()->Brush()->SetColor(clYellow);
  clipped.Canvas()->TextRect(Rect(10, 5, 30, 25), 12, 5, "MMMMMMMM");
  // Eight capital Ms run well past x = 30, yet all 2100 pixels to the right of the rectangle must
  // stay white.
  EXPECT_EQ(CountPixels(clipped, Rect(30, 0, 100, 30), clWhite), 70 * 30);
  EXPECT_TRUE(PixelIs(clipped, 29, 24, clYellow));
  testsupport::SaveArtifact(bitmap, "canvas-text");
}

TEST(Canvas, DrawStretchDrawAndCopyRectPlacePictures) {
  TBitmap quad(2, 2, pf24bit);
  quad.Canvas()->SetPixels(0, 0, clRed);
  quad.Canvas()->SetPixels(1, 0, clLime);
  quad.Canvas()->SetPixels(0, 1, clBlue);
  quad.Canvas()->SetPixels(1, 1, clYellow);

  TBitmap target(40, 40);
  FillAll(target, clWhite);
  // Each source pixel grows to a block of 10 by 10, and the checks sample the middle of each
  // block.
  target.Canvas()->StretchDraw(Rect(0, 0, 20, 20), &quad);
  EXPECT_TRUE(PixelIs(target, 5, 5, clRed));
  EXPECT_TRUE(PixelIs(target, 15, 5, clLime));
  EXPECT_TRUE(PixelIs(target, 5, 15, clBlue));
  EXPECT_TRUE(PixelIs(target, 15, 15, clYellow));
  EXPECT_TRUE(PixelIs(target, 25, 25, clWhite));

  target.Canvas()->Draw(30, 30, &quad);
  EXPECT_TRUE(PixelIs(target, 30, 30, clRed));
  EXPECT_TRUE(PixelIs(target, 31, 31, clYellow));
  EXPECT_TRUE(PixelIs(target, 32, 32, clWhite));

  // Source and target are the same canvas, side by side without overlap. The upper half of the
  // stretched picture moves 20 to the right, so the red at x = 5 turns up at 25 and the lime at 15
  // turns up at 35.
  target.Canvas()->CopyRect(Rect(20, 0, 40, 10), target.Canvas(), Rect(0, 0, 20, 10));
  EXPECT_TRUE(PixelIs(target, 25, 5, clRed));
  EXPECT_TRUE(PixelIs(target, 35, 5, clLime));

  target.Canvas()->Draw(0, 0, nullptr); // nothing, no error
}

TEST(Canvas, WithoutContextRaisesAndLockCounts) {
  TCanvas canvas;
  EXPECT_THROW(canvas.TextOut(0, 0, "x"), EInvalidOperation);
  EXPECT_FALSE(canvas.HandleAllocated());
  canvas.Lock();
  // The same thread may lock again, and TryLock counts like Lock, so two Unlock calls are needed
  // to get back to 0. None of this needs a context.
  EXPECT_TRUE(canvas.TryLock());
  EXPECT_EQ(canvas.LockCount(), 2);
  canvas.Unlock();
  canvas.Unlock();
  EXPECT_EQ(canvas.LockCount(), 0);
}

TEST(Canvas, ChangeEventsSurroundDrawingCalls) {
  TBitmap bitmap(10, 10);
  std::string log;
  bitmap.Canvas()->OnChanging = [&](TObject*) { log += "<"; };
  bitmap.Canvas()->OnChange = [&](TObject*) { log += ">"; };
  int bitmapChanges = 0;
  bitmap.OnChange = [&](TObject*) { ++bitmapChanges; };
  bitmap.Canvas()->FillRect(Rect(0, 0, 5, 5));
  bitmap.Canvas()->LineTo(3, 3);
  // The order shows that each call closes its own pair before the next begins. The bitmap must
  // report both changes too, although the test has put its own handlers on the canvas.
  EXPECT_EQ(log, "<><>");
  EXPECT_EQ(bitmapChanges, 2);
}

TEST(Brush, HatchesAndPatternsLetTheBackgroundShowThrough) {
  TBitmap bitmap(16, 16, pf24bit);
  FillAll(bitmap, clWhite);
  bitmap.Canvas()->Brush()->SetStyle(bsCross);
  // The colour is set after the style on purpose of the check below: a hatched brush keeps its
  // style, whereas a clear one would become solid.
  bitmap.Canvas()->Brush()->SetColor(clRed);
  EXPECT_EQ(bitmap.Canvas()->Brush()->Style(), bsCross);
  bitmap.Canvas()->FillRect(Rect(0, 0, 16, 16));
  int red = CountPixels(bitmap, Rect(0, 0, 16, 16), clRed);
  EXPECT_GT(red, 16);
  // Every one of the 16 * 16 pixels is either hatch line or untouched white; no third colour may
  // appear.
  EXPECT_EQ(red + CountPixels(bitmap, Rect(0, 0, 16, 16), clWhite), 256);

  TBitmap pattern(2, 2, pf24bit);
  FillAll(pattern, clBlue);
  pattern.Canvas()->SetPixels(0, 0, clYellow);
  TBitmap target(8, 8, pf24bit);
  target.Canvas()->Brush()->SetBitmap(&pattern);
  target.Canvas()->FillRect(Rect(0, 0, 8, 8));
  // The 2 by 2 pattern fits 16 times into 8 by 8, with one yellow and three blue pixels each time:
  // 16 and 48.
  EXPECT_EQ(CountPixels(target, Rect(0, 0, 8, 8), clYellow), 16);
  EXPECT_EQ(CountPixels(target, Rect(0, 0, 8, 8), clBlue), 48);
  target.Canvas()->Brush()->SetBitmap(nullptr);
}

TEST(PenAndBrush, TakeAHandlesDescription) {
  TPen pen;
  pen.SetHandle(CreatePen(PS_DASH, 1, RGB(10, 20, 30)));
  EXPECT_EQ(pen.Style(), psDash);
  EXPECT_EQ(pen.Color(), RGBColor(10, 20, 30));
  LOGBRUSH lb{BS_SOLID, RGB(1, 2, 3), 0};
  // GDI describes a pen from ExtCreatePen with another structure (EXTLOGPEN) than one from
  // CreatePen (LOGPEN), so this covers a second way of reading style, width and colour.
  pen.SetHandle(ExtCreatePen(PS_GEOMETRIC | PS_INSIDEFRAME, 4, &lb, 0, nullptr));
  EXPECT_EQ(pen.Style(), psInsideFrame);
  EXPECT_EQ(pen.Width(), 4);
  EXPECT_EQ(pen.Color(), RGBColor(1, 2, 3));

  TBrush brush;
  brush.SetHandle(CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255)));
  EXPECT_EQ(brush.Style(), bsDiagCross);
  EXPECT_EQ(brush.Color(), clBlue);
  brush.SetHandle(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
  EXPECT_EQ(brush.Style(), bsClear);
  brush.SetColor(clLime); // a colour makes a clear brush solid
  EXPECT_EQ(brush.Style(), bsSolid);
  // A handle of another kind is refused, and the object keeps what it had.
  HPEN notABrush = CreatePen(PS_SOLID, 1, 0);
  // A refused handle stays with the caller, which is why the same pen can be offered to the font
  // below and is deleted by the test at the end.
  EXPECT_THROW(brush.SetHandle(reinterpret_cast<HBRUSH>(notABrush)), EInvalidOperation);
  EXPECT_EQ(brush.Color(), clLime);
  EXPECT_THROW(pen.SetHandle(reinterpret_cast<HPEN>(brush.Handle())), EInvalidOperation);
  EXPECT_EQ(pen.Width(), 4);
  TFont font;
  EXPECT_THROW(font.SetHandle(reinterpret_cast<HFONT>(notABrush)), EInvalidOperation);
  DeleteObject(notABrush);
}

// The colour dialog's conversions give what the shell's own pair gives, for
// colours across the whole cube and for the whole HLS scale; the shell's
// library is loaded here only to compare with.
TEST(Graphics, HlsConversionsAgreeWithTheShellsPair) {
  HMODULE shell = LoadLibraryW(L"shlwapi.dll");
  ASSERT_NE(shell, nullptr);
  using TToHls = void(WINAPI*)(COLORREF, WORD*, WORD*, WORD*);
  using TToRgb = COLORREF(WINAPI*)(WORD, WORD, WORD);
  auto toHls = reinterpret_cast<TToHls>(reinterpret_cast<void*>(GetProcAddress(shell, "ColorRGBToHLS")));
  auto toRgb = reinterpret_cast<TToRgb>(reinterpret_cast<void*>(GetProcAddress(shell, "ColorHLSToRGB")));
  ASSERT_TRUE(toHls && toRgb);
  // Every channel value once, and every combination in steps of 5.
  std::vector<TColor> colours;
  for (int v = 0; v < 256; ++v)
    for (TColor c : {RGBColor(v, 0, 0), RGBColor(0, v, 0), RGBColor(0, 0, v), RGBColor(v, v, v), RGBColor(255, v, 128)})
      colours.push_back(c);
  // Steps of 5 from 0 reach 255 exactly, giving 52 values per channel and 140608 combinations,
  // both ends included.
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 5) colours.push_back(RGBColor(r, g, b));
  int differing = 0;
  for (TColor c : colours) {
    WORD h = 0, l = 0, s = 0;
    toHls(static_cast<COLORREF>(c), &h, &l, &s);
    uint16_t mh = 0, ml = 0, ms = 0;
    ColorRGBToHLS(c, mh, ml, ms);
    // The count goes up only on a mismatch, and on every one, while the text is limited to the
    // first five so that a broken formula does not flood the log.
    if ((mh != h || ml != l || ms != s) && ++differing <= 5)
      ADD_FAILURE() << std::hex << c << std::dec << ": " << mh << " " << ml << " " << ms << " against " << h << " " << l
                    << " " << s;
  }
  for (int h = 0; h <= 240; h += 2)
    for (int l = 0; l <= 240; ++l)
      for (int s = 0; s <= 240; s += 3) {
        const COLORREF expected = toRgb(static_cast<WORD>(h), static_cast<WORD>(l), static_cast<WORD>(s));
        const TColor got = ColorHLSToRGB(static_cast<uint16_t>(h), static_cast<uint16_t>(l), static_cast<uint16_t>(s));
        // The counter carries on from the first loop, so mismatches found there use up part of
        // these ten messages; the final check still sees the full number.
        if (static_cast<COLORREF>(got) != expected && ++differing <= 10)
          ADD_FAILURE() << h << " " << l << " " << s << ": " << std::hex << got << " against " << expected;
      }
  EXPECT_EQ(differing, 0);
  // Values above the scale are taken as its top.
  EXPECT_EQ(ColorHLSToRGB(300, 500, 260), ColorHLSToRGB(240, 240, 240));
  // Both function pointers lead into this library, so it is released only after their last call.
  FreeLibrary(shell);
}
