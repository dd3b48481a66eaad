// The simple graphic controls painted on a hidden form and probed, driven by
// posted mouse messages; and their pictures written for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Buttons.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Picture.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/platform/gui/StageForm.h"

namespace {

TColor SysColor(int index) { return static_cast<TColor>(GetSysColor(index)); }

// A bitmap of the given size: left half red, right half blue.
std::unique_ptr<TBitmap> TwoColourBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  b->Canvas()->Brush()->SetColor(clRed);
  b->Canvas()->FillRect({0, 0, w / 2, h});
  b->Canvas()->Brush()->SetColor(clBlue);
  b->Canvas()->FillRect({w / 2, 0, w, h});
  return b;
}

class SimpleControls : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Form->SetColor(clWhite);
  }
  std::unique_ptr<TBitmap> Paint() { return PaintControlToBitmap(Form); }
};

TEST(PictureHolder, KeepsItsOwnCopyAndLoadsByExtension) {
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);

  std::unique_ptr<TBitmap> source = TwoColourBitmap(8, 4);
  picture.SetBitmap(source.get());
  EXPECT_EQ(changes, 1);
  EXPECT_NE(picture.Graphic(), source.get());
  source->Canvas()->SetPixels(0, 0, clLime); // the source changing later is not seen
  EXPECT_EQ(picture.Bitmap()->Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(picture.Width(), 8);
  EXPECT_EQ(picture.Height(), 4);
  // A change of the held picture's content is a change of the picture.
  picture.Bitmap()->SetSize(10, 4);
  EXPECT_GE(changes, 2);

  testsupport::TempDir dir;
  picture.SaveToFile(dir.File("p.bmp"));
  TPicture loaded;
  loaded.LoadFromFile(dir.File("p.bmp"));
  ASSERT_NE(dynamic_cast<TBitmap*>(loaded.Graphic()), nullptr);
  EXPECT_EQ(loaded.Width(), 10);
  EXPECT_EQ(loaded.Bitmap()->Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(loaded.Bitmap()->Canvas()->Pixels(7, 3), clBlue);

  // An unknown extension or a damaged file leaves the picture as it was.
  testsupport::WriteFileBytes(dir.File("x.png"), "png");
  EXPECT_THROW(loaded.LoadFromFile(dir.File("x.png")), EInvalidGraphic);
  testsupport::WriteFileBytes(dir.File("bad.bmp"), "BMnot really");
  EXPECT_THROW(loaded.LoadFromFile(dir.File("bad.bmp")), EInvalidGraphic);
  EXPECT_EQ(loaded.Width(), 10);
  // Asking for an icon replaces the bitmap; emptying leaves nothing to save.
  EXPECT_NE(loaded.Icon(), nullptr);
  EXPECT_EQ(loaded.Width(), 0);
  loaded.SetGraphic(nullptr);
  EXPECT_THROW(loaded.SaveToFile(dir.File("e.bmp")), EInvalidGraphic);
}

TEST_F(SimpleControls, ImagePlacesItsPicture) {
  std::unique_ptr<TBitmap> picture = TwoColourBitmap(20, 10);
  struct Case {
    bool stretch, proportional, center;
    TRect dest; // worked out by hand for a 20 x 10 picture in 60 x 60
  } cases[] = {
      {false, false, false, {0, 0, 20, 10}},  {false, false, true, {20, 25, 40, 35}},
      {true, false, false, {0, 0, 60, 60}},   {true, true, false, {0, 0, 60, 30}},
      {true, true, true, {0, 15, 60, 45}},    {false, true, false, {0, 0, 20, 10}}, // never scaled up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stretch << c.proportional << c.center);
    auto* image = new TImage(Form);
    image->SetParent(Form);
    image->SetBounds(10, 10, 60, 60);
    image->Picture()->SetBitmap(picture.get());
    image->SetStretch(c.stretch);
    image->SetProportional(c.proportional);
    image->SetCenter(c.center);
    EXPECT_EQ(image->DestRect(), c.dest);
    std::unique_ptr<TBitmap> shot = Paint();
    const TRect d = c.dest;
    // Probed in form co-ordinates: a quarter in from each side of the
    // picture, and just outside it.
    EXPECT_EQ(BitmapPixel(*shot, 10 + d.Left + d.Width() / 4, 10 + (d.Top + d.Bottom) / 2), clRed);
    EXPECT_EQ(BitmapPixel(*shot, 10 + d.Right - d.Width() / 4, 10 + (d.Top + d.Bottom) / 2), clBlue);
    if (d.Bottom < 60) {
      EXPECT_EQ(BitmapPixel(*shot, 10 + d.Left + 2, 10 + d.Bottom + 1), clWhite);
    }
    delete image;
  }
  // AutoSize takes the picture's size.
  auto* sized = new TImage(Form);
  sized->SetParent(Form);
  sized->SetAutoSize(true);
  sized->Picture()->SetBitmap(picture.get());
  EXPECT_EQ(sized->Width(), 20);
  EXPECT_EQ(sized->Height(), 10);
}

TEST_F(SimpleControls, DrawingOnAnImageChangesItsPicture) {
  auto* image = new TImage(Form);
  image->SetParent(Form);
  image->SetBounds(20, 20, 30, 20);
  int changes = 0;
  image->OnChange = [&](TObject*) { ++changes; };
  TCanvas* canvas = image->Canvas();
  ASSERT_NE(dynamic_cast<TBitmap*>(image->Picture()->Graphic()), nullptr);
  EXPECT_EQ(image->Picture()->Width(), 30);
  EXPECT_EQ(image->Picture()->Height(), 20);
  const int before = changes; // making the picture was one
  EXPECT_GT(before, 0);
  canvas->Brush()->SetColor(clGreen);
  canvas->FillRect({0, 0, 10, 20});
  EXPECT_GT(changes, before); // so the image repaints
  std::unique_ptr<TBitmap> shot = Paint();
  EXPECT_EQ(BitmapPixel(*shot, 20 + 5, 30), clGreen);
  EXPECT_EQ(BitmapPixel(*shot, 20 + 20, 30), clWhite);
  // A picture of another kind cannot be drawn on.
  image->Picture()->Icon()->SetHandle(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
  EXPECT_THROW(image->Canvas(), EInvalidOperation);
}

TEST_F(SimpleControls, ShapesOutlineAndFill) {
  struct Case {
    TShapeType shape;
    int w, h;
    TPoint fill;     // inside: the brush
    TPoint outline;  // on the outline: the pen
    TPoint outside;  // inside the control, outside the shape
  } cases[] = {
      {stRectangle, 40, 20, {20, 10}, {0, 10}, {-1, -1}},
      {stSquare, 40, 20, {20, 10}, {10, 10}, {5, 10}},       // 20 x 20 in the middle
      {stRoundRect, 40, 20, {20, 10}, {20, 0}, {0, 0}},      // the corner is cut
      {stEllipse, 40, 20, {20, 10}, {0, 10}, {1, 1}},
      {stCircle, 60, 30, {30, 15}, {15, 15}, {5, 15}},        // 30 wide, centred
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    auto* shape = new TShape(Form);
    shape->SetParent(Form);
    shape->SetBounds(100, 100, c.w, c.h);
    shape->SetShape(c.shape);
    shape->Brush()->SetColor(clYellow);
    shape->Pen()->SetColor(clNavy);
    std::unique_ptr<TBitmap> shot = Paint();
    EXPECT_EQ(BitmapPixel(*shot, 100 + c.fill.X, 100 + c.fill.Y), clYellow);
    EXPECT_EQ(BitmapPixel(*shot, 100 + c.outline.X, 100 + c.outline.Y), clNavy);
    if (c.outside.X >= 0) {
      EXPECT_EQ(BitmapPixel(*shot, 100 + c.outside.X, 100 + c.outside.Y), clWhite);
    }
    // A pen change repaints with the new pen (the shape keeps no old one).
    shape->Pen()->SetColor(clMaroon);
    shot = Paint();
    EXPECT_EQ(BitmapPixel(*shot, 100 + c.outline.X, 100 + c.outline.Y), clMaroon);
    delete shape;
  }
}

TEST_F(SimpleControls, BevelsDrawTheirLines) {
  const TColor shadow = SysColor(COLOR_BTNSHADOW), light = SysColor(COLOR_BTNHIGHLIGHT);
  struct Probe {
    int x, y;
    bool dark; // lowered: the shadow colour; raised: the highlight
  };
  struct Case {
    TBevelShape shape;
    std::vector<Probe> probes;
    std::vector<TPoint> untouched;
  } cases[] = {
      {bsBox, {{0, 5, true}, {5, 0, true}, {19, 5, false}, {5, 9, false}}, {{5, 5}}},
      {bsFrame, {{5, 0, true}, {5, 1, false}, {5, 8, true}, {5, 9, false}, {0, 5, true}, {1, 5, false}}, {{5, 5}}},
      {bsTopLine, {{5, 0, true}, {5, 1, false}}, {{5, 5}, {5, 9}}},
      {bsBottomLine, {{5, 8, true}, {5, 9, false}}, {{5, 0}, {5, 5}}},
      {bsLeftLine, {{0, 5, true}, {1, 5, false}}, {{5, 5}, {19, 5}}},
      {bsRightLine, {{18, 5, true}, {19, 5, false}}, {{0, 5}, {5, 5}}},
      {bsSpacer, {}, {{0, 0}, {5, 5}, {19, 9}}},
  };
  for (TBevelStyle style : {bsLowered, bsRaised}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "shape " << c.shape << " style " << style);
      auto* bevel = new TBevel(Form);
      bevel->SetParent(Form);
      bevel->SetBounds(50, 50, 20, 10);
      bevel->SetShape(c.shape);
      bevel->SetStyle(style);
      std::unique_ptr<TBitmap> shot = Paint();
      for (const Probe& p : c.probes)
        EXPECT_EQ(BitmapPixel(*shot, 50 + p.x, 50 + p.y), (p.dark == (style == bsLowered)) ? shadow : light)
            << p.x << "," << p.y;
      for (TPoint p : c.untouched) EXPECT_EQ(BitmapPixel(*shot, 50 + p.X, 50 + p.Y), clWhite) << p.X << "," << p.Y;
      delete bevel;
    }
  }
}

// A glyph: magenta (transparent, as its bottom-left pixel) with a green
// 4 x 4 square in the middle.
std::unique_ptr<TBitmap> Glyph() {
  auto g = std::make_unique<TBitmap>(8, 8, pf24bit);
  g->Canvas()->Brush()->SetColor(clFuchsia);
  g->Canvas()->FillRect({0, 0, 8, 8});
  g->Canvas()->Brush()->SetColor(clLime);
  g->Canvas()->FillRect({2, 2, 6, 6});
  return g;
}

TEST_F(SimpleControls, SpeedButtonGroupsByClicks) {
  std::vector<TSpeedButton*> b;
  std::vector<int> clicks(4, 0);
  for (int i = 0; i < 4; ++i) {
    auto* button = new TSpeedButton(Form);
    button->SetParent(Form);
    button->SetBounds(10 + 30 * i, 200, 25, 25);
    button->SetGroupIndex(i < 3 ? 1 : 0);
    button->OnClick = [&clicks, i](TObject*) { ++clicks[static_cast<size_t>(i)]; };
    b.push_back(button);
  }
  auto downs = [&] {
    std::string s;
    for (TSpeedButton* button : b) s += button->Down() ? 'D' : '.';
    return s;
  };
  struct Step {
    int click;        // which button is clicked (-1: AllowAllUp set on button 0)
    std::string down; // then which are down
  } steps[] = {
      {0, "D..."}, {1, ".D.."}, {1, ".D.."}, // without AllowAllUp the down one stays down
      {-1, ".D.."}, {1, "...."},             // with it (set on one, shared by the group) it goes up
      {2, "..D."}, {3, "..D."},              // a button without a group never stays down
  };
  int expectedClicks[4] = {0, 0, 0, 0};
  for (const Step& s : steps) {
    if (s.click < 0) {
      b[0]->SetAllowAllUp(true);
      EXPECT_TRUE(b[1]->AllowAllUp());
    } else {
      PostClick(b[static_cast<size_t>(s.click)], {12, 12});
      PumpMessages();
      ++expectedClicks[s.click];
    }
    EXPECT_EQ(downs(), s.down);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(clicks[static_cast<size_t>(i)], expectedClicks[i]) << i;
  // A press released outside the button is no click and changes nothing.
  HWND wnd = Form->Handle();
  PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10 + 12, 212));
  PostMessageW(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 100));
  PostMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 100));
  PumpMessages();
  EXPECT_EQ(clicks[0], expectedClicks[0]);
  EXPECT_EQ(downs(), "..D.");
  // A double click is two presses: two clicks.
  const int before = clicks[3];
  const LPARAM at = MAKELPARAM(10 + 90 + 12, 212);
  for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    PostMessageW(wnd, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
  PumpMessages();
  EXPECT_EQ(clicks[3], before + 2);
  // Down set in code: alone without a group it is refused.
  b[3]->SetDown(true);
  EXPECT_FALSE(b[3]->Down());
  b[0]->SetDown(true);
  EXPECT_EQ(downs(), "D...");
}

// "&" marks the access key as everywhere else: the caption "&Other..." is
// "Other..." in the same place with its O underlined, and no ampersand.
TEST_F(SimpleControls, ASpeedButtonUnderlinesItsAccessKeyAndDrawsNoAmpersand) {
  auto* marked = new TSpeedButton(Form);
  marked->SetParent(Form);
  marked->SetBounds(10, 50, 90, 24);
  marked->SetCaption("&Other...");
  auto* plain = new TSpeedButton(Form);
  plain->SetParent(Form);
  plain->SetBounds(110, 50, 90, 24);
  plain->SetCaption("Other...");
  std::unique_ptr<TBitmap> shot = Paint();
  SaveTestArtifact(*shot, "speed-button-access-key");
  const TColor face = SysColor(COLOR_BTNFACE);
  int ink = 0, differing = 0, rowsDiffering = 0;
  for (int y = 52; y < 72; ++y) {
    int inRow = 0;
    for (int x = 12; x < 98; ++x) {
      const TColor m = BitmapPixel(*shot, x, y), p = BitmapPixel(*shot, x + 100, y);
      ink += p != face;
      if (m != p) ++inRow;
    }
    differing += inRow;
    rowsDiffering += inRow > 0;
  }
  EXPECT_GT(ink, 20);
  // One line under the first letter, at most a letter wide.
  EXPECT_EQ(rowsDiffering, 1);
  EXPECT_GE(differing, 4);
  EXPECT_LE(differing, 12);
}

TEST_F(SimpleControls, SpeedButtonFacesAndGlyphs) {
  std::unique_ptr<TBitmap> glyph = Glyph();
  auto* plain = new TSpeedButton(Form);
  plain->SetParent(Form);
  plain->SetBounds(10, 10, 24, 24);
  plain->SetGlyph(glyph.get());
  auto* flat = new TSpeedButton(Form);
  flat->SetParent(Form);
  flat->SetBounds(40, 10, 24, 24);
  flat->SetFlat(true);
  flat->SetGlyph(glyph.get());
  auto* down = new TSpeedButton(Form);
  down->SetParent(Form);
  down->SetBounds(70, 10, 24, 24);
  down->SetGroupIndex(5);
  down->SetDown(true);
  down->SetGlyph(glyph.get());
  auto* disabled = new TSpeedButton(Form);
  disabled->SetParent(Form);
  disabled->SetBounds(100, 10, 24, 24);
  disabled->SetGlyph(glyph.get());
  disabled->SetEnabled(false);
  // Flat and opaque: its own colour under the glyph instead of the parent's.
  auto* opaque = new TSpeedButton(Form);
  opaque->SetParent(Form);
  opaque->SetBounds(220, 10, 24, 24);
  opaque->SetFlat(true);
  opaque->SetTransparent(false);
  opaque->SetColor(clSilver);
  auto* captioned = new TSpeedButton(Form);
  captioned->SetParent(Form);
  captioned->SetBounds(130, 10, 80, 24);
  captioned->SetGlyph(glyph.get());
  captioned->SetCaption("Layout");
  std::unique_ptr<TBitmap> shot = Paint();
  SaveTestArtifact(*shot, "speed-buttons");

  const TColor face = SysColor(COLOR_BTNFACE);
  // The glyph is centred (8 in 24: from 8), its magenta left out.
  EXPECT_EQ(BitmapPixel(*shot, 10 + 8 + 3, 10 + 8 + 3), clLime);
  EXPECT_EQ(BitmapPixel(*shot, 10 + 8, 10 + 8), face);
  // The raised face: highlight top-left, dark shadow bottom-right.
  EXPECT_EQ(BitmapPixel(*shot, 10, 12), SysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(BitmapPixel(*shot, 10 + 23, 12), SysColor(COLOR_3DDKSHADOW));
  // A flat button away from the mouse has no edge; a transparent one shows
  // the form under it, an opaque one its own colour.
  EXPECT_EQ(BitmapPixel(*shot, 40, 12), clWhite);
  EXPECT_EQ(BitmapPixel(*shot, 40 + 3, 12), clWhite);
  EXPECT_EQ(BitmapPixel(*shot, 220, 12), clSilver);
  EXPECT_EQ(BitmapPixel(*shot, 220 + 12, 10 + 12), clSilver);
  EXPECT_EQ(BitmapPixel(*shot, 40 + 8 + 3, 10 + 8 + 3), clLime);
  // Down: the glyph one pixel right and down, a shadow line around.
  // (The square spans 10..13 of the button up, so 11..14 down.)
  EXPECT_EQ(BitmapPixel(*shot, 70 + 11, 10 + 11), clLime);
  EXPECT_NE(BitmapPixel(*shot, 70 + 10, 10 + 10), clLime);
  EXPECT_EQ(BitmapPixel(*shot, 70 + 14, 10 + 14), clLime);
  EXPECT_EQ(BitmapPixel(*shot, 70, 15), SysColor(COLOR_BTNSHADOW));
  // Disabled with one image: the shape in shadow, no green anywhere.
  EXPECT_EQ(BitmapPixel(*shot, 100 + 8 + 3, 10 + 8 + 3), SysColor(COLOR_BTNSHADOW));
  int green = 0;
  for (int y = 10; y < 34; ++y)
    for (int x = 100; x < 124; ++x) green += BitmapPixel(*shot, x, y) == clLime;
  EXPECT_EQ(green, 0);
  // With a caption the glyph moves left of the centre and the text follows it.
  int firstGreen = -1, textPixels = 0;
  for (int x = 130; x < 210; ++x)
    if (BitmapPixel(*shot, x, 22) == clLime && firstGreen < 0) firstGreen = x;
  for (int y = 12; y < 32; ++y)
    for (int x = 130 + 40; x < 208; ++x) textPixels += BitmapPixel(*shot, x, y) != face;
  EXPECT_GT(firstGreen, 130);
  EXPECT_LT(firstGreen, 130 + 36);
  EXPECT_GT(textPixels, 10);
}

// Posts a left-button drag in form co-ordinates.
void PostDrag(TForm* form, TPoint from, std::vector<TPoint> moves, bool release = true) {
  HWND wnd = form->Handle();
  PostMessageW(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(from.X, from.Y));
  PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.X, from.Y));
  for (TPoint p : moves) PostMessageW(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  if (release) PostMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(moves.back().X, moves.back().Y));
  PumpMessages();
}

TEST_F(SimpleControls, SplitterSizesTheControlBesideIt) {
  struct Case {
    TAlign align;
    TResizeStyle style;
    bool autoSnap;
    bool refuse;
    int moveTo;   // pointer x (left/right) or y (top/bottom) in the form
    int expected; // the sized panel's width or height afterwards
  } cases[] = {
      {alLeft, rsUpdate, true, false, 161, 160},   // 100 + 60
      {alLeft, rsPattern, true, false, 141, 140},
      {alLeft, rsUpdate, true, false, 10, 0},      // under MinSize: snapped shut
      {alLeft, rsUpdate, false, false, 10, 30},    // or kept at MinSize
      {alLeft, rsUpdate, true, false, 399, 367},   // 400 - 30 (MinSize left over) - 3
      {alLeft, rsUpdate, true, true, 161, 100},    // OnCanResize refused
      {alRight, rsUpdate, true, false, 250, 148},  // right panel from 300: 400 - 250 - 2
      {alTop, rsLine, true, false, 151, 150},
      {alBottom, rsUpdate, true, false, 150, 148}, // bottom panel from 200: 300 - 150 - 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << c.align << " to " << c.moveTo);
    const bool horizontal = c.align == alLeft || c.align == alRight;
    auto* sized = new TPanel(Form);
    sized->SetParent(Form);
    sized->SetAlign(c.align);
    if (horizontal) sized->SetWidth(100); else sized->SetHeight(100);
    auto* splitter = new TSplitter(Form);
    splitter->SetParent(Form);
    splitter->SetAlign(c.align);
    if (horizontal) splitter->SetWidth(3); else splitter->SetHeight(3);
    // Placed just inside the sized panel so that alignment puts it beside it.
    switch (c.align) {
    case alLeft: splitter->SetLeft(100); break;
    case alRight: splitter->SetLeft(290); break;
    case alTop: splitter->SetTop(100); break;
    default: splitter->SetTop(190); break;
    }
    splitter->SetResizeStyle(c.style);
    splitter->SetAutoSnap(c.autoSnap);
    int moved = 0;
    splitter->OnMoved = [&](TObject*) { ++moved; };
    if (c.refuse) splitter->OnCanResize = [](TObject*, int&, bool& accept) { accept = false; };
    auto* rest = new TPanel(Form);
    rest->SetParent(Form);
    rest->SetAlign(alClient);
    ASSERT_EQ(splitter->FindControl(), sized);

    TPoint grip = horizontal ? TPoint{splitter->Left() + 1, 50} : TPoint{50, splitter->Top() + 1};
    TPoint to = horizontal ? TPoint{c.moveTo, 50} : TPoint{50, c.moveTo};
    TPoint halfway{(grip.X + to.X) / 2, (grip.Y + to.Y) / 2};
    PostDrag(Form, grip, {halfway, to}, false);
    const int during = horizontal ? sized->Width() : sized->Height();
    // Only rsUpdate sizes before the release.
    if (c.style != rsUpdate && !c.refuse) {
      EXPECT_EQ(during, 100);
    }
    PostMessageW(Form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(to.X, to.Y));
    PumpMessages();
    EXPECT_EQ(horizontal ? sized->Width() : sized->Height(), c.expected);
    EXPECT_EQ(moved > 0, c.expected != 100);
    // The splitter stays beside the panel.
    EXPECT_EQ(splitter->FindControl() == sized || c.expected == 0, true);
    if (c.align == alLeft && c.expected == 160 && c.style == rsUpdate) {
      splitter->SetBeveled(true);
      std::unique_ptr<TBitmap> shot = Paint();
      SaveTestArtifact(*shot, "splitter-dragged");
      EXPECT_EQ(BitmapPixel(*shot, 160, 50), SysColor(COLOR_BTNHIGHLIGHT));
      EXPECT_EQ(splitter->Cursor(), crHSplit);
    }
    delete rest;
    delete splitter;
    delete sized;
  }
}

TEST_F(SimpleControls, GalleryPicture) {
  std::unique_ptr<TBitmap> picture = TwoColourBitmap(40, 20);
  auto* image = new TImage(Form);
  image->SetParent(Form);
  image->SetBounds(10, 10, 80, 60);
  image->SetStretch(true);
  image->SetProportional(true);
  image->SetCenter(true);
  image->Picture()->SetBitmap(picture.get());
  const TShapeType shapes[] = {stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle};
  for (int i = 0; i < 6; ++i) {
    auto* s = new TShape(Form);
    s->SetParent(Form);
    s->SetBounds(100 + (i % 3) * 60, 10 + (i / 3) * 40, 50, 30);
    s->SetShape(shapes[i]);
    s->Brush()->SetColor(clAqua);
    s->Pen()->SetWidth(2);
  }
  const TBevelShape bevels[] = {bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine};
  for (int i = 0; i < 6; ++i) {
    auto* b = new TBevel(Form);
    b->SetParent(Form);
    b->SetBounds(10 + i * 45, 100, 40, 30);
    b->SetShape(bevels[i]);
    b->SetStyle(i % 2 ? bsRaised : bsLowered);
  }
  std::unique_ptr<TBitmap> shot = Paint();
  std::string path = SaveTestArtifact(*shot, "simple-controls");
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(BitmapPixel(*shot, 125, 25), clAqua);
}

// About 3 seconds (a third of a millisecond per control made, placed and
// freed): a ctest entry of its own, beside the rest.
class SimpleControlLeaks : public TGuiTest {};

TEST_F(SimpleControlLeaks, AThousandOfEachLeaveNoObjectsBehind) {
  // Each control is made, painted and freed on a small panel.
  auto* host = new TPanel(Form);
  host->SetParent(Form);
  host->SetBounds(0, 0, 30, 30);
  std::unique_ptr<TBitmap> glyph = Glyph();
  std::unique_ptr<TBitmap> picture = TwoColourBitmap(6, 6);
  auto makeOne = [&](int kind) -> TControl* {
    switch (kind) {
    case 0: {
      auto* c = new TImage(Form);
      c->Picture()->SetBitmap(picture.get());
      c->SetStretch(true);
      return c;
    }
    case 1: return new TShape(Form);
    case 2: return new TBevel(Form);
    case 3: {
      auto* c = new TSpeedButton(Form);
      c->SetGlyph(glyph.get());
      c->SetCaption("x");
      return c;
    }
    default: return new TSplitter(Form);
    }
  };
  // Painting is what makes pens, brushes and bitmaps: every tenth is painted.
  int made = 0;
  auto cycle = [&](int kind) {
    TControl* c = makeOne(kind);
    c->SetParent(host);
    c->SetBounds(0, 0, 24, 24);
    if (made++ % 10 == 0) PaintControlToBitmap(host);
    delete c;
  };
  for (int kind = 0; kind < 5; ++kind) cycle(kind); // first use makes caches
  auto dialogs = [&] {
    delete new TColorDialog(Form);
    delete new TOpenDialog(Form);
    delete new TSaveDialog(Form);
    delete new TPrintDialog(Form);
  };
  dialogs();
  const int gdi = GdiObjectCount(), windows = ThreadWindowCount();
  for (int kind = 0; kind < 5; ++kind)
    for (int i = 0; i < 1000; ++i) cycle(kind);
  for (int i = 0; i < 1000; ++i) dialogs();
  EXPECT_EQ(GdiObjectCount(), gdi);
  EXPECT_EQ(ThreadWindowCount(), windows);
}

} // namespace
