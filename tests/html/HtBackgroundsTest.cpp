// Background pictures of blocks, tables, rows and cells: where the tiles of
// each placement start, and the pictures on the panel, probed pixel by
// pixel, delivered by a host that defers them, that hands them over at once
// or that hands over something undecodable.
#include <windows.h>

#include <algorithm>
#include <map>

#include "html/HtView.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtImageFixtures.h"
#include "tests/html/HtViewTesting.h"

namespace {

using htmltest::HalvesBmp;
using htmltest::SolidBmp;
using htmltest::StreamOf;

const TColor BackRed = RGBColor(0xFF, 0, 0), BackBlue = RGBColor(0, 0, 0xFF), BackGreen = RGBColor(0, 0x80, 0);

} // namespace

TEST(BackgroundTileRangeTest, StartAndEndOfEachPlacement) {
  struct TCase {
    uint8_t Kind;
    int Value;
    bool Repeat;
    int Area, Size;
    int Start, End;
  } cases[] = {
      {1, 0, false, 300, 100, 100, 100}, // centred across
      {1, 0, false, 100, 50, 25, 25},    // centred down
      {6, 30, true, 300, 100, -70, 300}, // repeating from 30: the box is covered from its left edge
      {6, 30, false, 300, 100, 30, 30},
      {0, 0, true, 300, 100, 0, 300},
      {3, 0, false, 300, 100, 0, 0},
      {2, 0, false, 100, 30, 70, 70},    // bottom
      {4, 0, false, 300, 100, 200, 200}, // right
      {4, 0, true, 300, 100, 0, 300},    // right, repeating: moved back by whole tiles to 0
      {5, 50, false, 300, 100, 100, 100},
      {5, 25, false, 50, 100, -12, -12}, // a percentage of a negative free space
      {6, -500, false, 300, 100, -100, -100}, // placed far out: kept at the edge
      {6, 5000, false, 300, 100, 300, 300},
      {6, 250, true, 300, 100, -50, 300},
      {6, -530, true, 300, 100, -30, 300}, // far out, repeating: the pattern keeps its phase
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << " value " << c.Value << " repeat " << c.Repeat);
    TBackgroundPosRec pos;
    pos.Kind = c.Kind;
    pos.Value = c.Value;
    pos.Repeat = c.Repeat;
    int start = 0, end = 0;
    BackgroundTileRange(pos, c.Area, c.Size, start, end);
    EXPECT_EQ(start, c.Start);
    EXPECT_EQ(end, c.End);
  }
}

class BackgroundsTest : public THtViewTest {
protected:
  void SetUp() override {
    THtViewTest::SetUp();
    View->SetOnImageRequest([this](TObject*, const std::string& src, TMemoryStream*& stream) {
      FRequests.push_back(src);
      auto it = FPictures.find(src);
      stream = it == FPictures.end() ? PendingImageStream() : it->second.get();
    });
  }
  void Give(const std::string& src, const std::string& bytes) { FPictures[src] = StreamOf(bytes); }
  std::unique_ptr<TBitmap> Shot(const std::string& name) {
    std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
    testsupport::SaveArtifact(*shot, name);
    return shot;
  }
  std::vector<std::string> FRequests;
  std::map<std::string, std::unique_ptr<TMemoryStream>> FPictures;
};

TEST_F(BackgroundsTest, CentredPictureOfABlockArrivesLaterAndLeavesTheColourAround) {
  View->LoadFromString("<body marginwidth=0 marginheight=0><div style='width:300px; height:100px; "
                       "background-color:#008000; background-image:url(c.bmp); background-repeat:no-repeat; "
                       "background-position:center'></div>");
  std::unique_ptr<TBitmap> shot = Shot("background-block-pending");
  EXPECT_EQ(FRequests, std::vector<std::string>{"c.bmp"});
  // Deferred: the colour only, and no stand-in picture.
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(0, 0, 300, 100), BackGreen), 300 * 100);
  auto stream = StreamOf(SolidBmp(100, 50, 0xFF0000));
  ASSERT_TRUE(View->InsertDeferredImage("c.bmp", stream.get()));
  shot = Shot("background-block-centred");
  // The picture covers (100, 25) - (200, 75); the colour shows around it.
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(100, 25, 200, 75), BackRed), 100 * 50);
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(0, 0, 300, 100), BackRed), 100 * 50);
  struct {
    int X, Y;
    TColor Colour;
  } probes[] = {{99, 50, BackGreen}, {200, 50, BackGreen}, {150, 24, BackGreen}, {150, 75, BackGreen}, {100, 25, BackRed}, {199, 74, BackRed}};
  for (const auto& p : probes) EXPECT_TRUE(testsupport::PixelIs(*shot, p.X, p.Y, p.Colour));
  EXPECT_EQ(FRequests.size(), 1u);
  // Pictures switched off: the colour alone again, and nothing asked.
  View->SetViewImages(false);
  shot = Shot("background-block-images-off");
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(0, 0, 300, 100), BackRed), 0);
  EXPECT_EQ(FRequests.size(), 1u);
}

TEST_F(BackgroundsTest, RepeatingPictureTilesFromItsOffsetInsideTheBorders) {
  Give("h.bmp", HalvesBmp());
  View->LoadFromString("<body marginwidth=0 marginheight=0><div style='width:40px; height:10px; "
                       "border:5px solid #008000; background-image:url(h.bmp); background-repeat:repeat-x; "
                       "background-position:1px 0px'></div>");
  std::unique_ptr<TBitmap> shot = Shot("background-block-repeat-x");
  // The padding box starts at (5, 5); tiles start at x = 1 - 4 = -3 inside it
  // (so its first column is a blue one) and go across, one row high only.
  struct {
    int X, Y;
    TColor Colour;
  } probes[] = {{5, 5, BackBlue}, {6, 5, BackRed}, {7, 5, BackRed}, {8, 6, BackBlue}, {10, 6, BackRed}, {44, 6, BackBlue}, {4, 5, BackGreen}, {45, 5, BackGreen}};
  for (const auto& p : probes) {
    SCOPED_TRACE(p.X);
    EXPECT_TRUE(testsupport::PixelIs(*shot, p.X, p.Y, p.Colour));
  }
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(5, 7, 45, 15), BackRed), 0);
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(5, 7, 45, 15), BackBlue), 0);
}

TEST_F(BackgroundsTest, CellsTakeTheirOwnOrTheirRowsPictureAndATableItsOwn) {
  Give("red.bmp", SolidBmp(2, 2, 0xFF0000));
  Give("blue.bmp", SolidBmp(2, 2, 0x0000FF));
  Give("halves.bmp", HalvesBmp());
  View->LoadFromString("<body marginwidth=0 marginheight=0>"
                       "<table cellspacing=0 cellpadding=0 border=0 background=halves.bmp>"
                       "<tr background=blue.bmp><td width=40 height=20 background=red.bmp></td>"
                       "<td width=40 height=20></td></tr>"
                       "<tr><td width=40 height=20 background=red.bmp style='background-image:none'></td>"
                       "<td width=40 height=20></td></tr></table>");
  std::unique_ptr<TBitmap> shot = Shot("background-cells");
  // Each picture is asked for once, whatever the number of cells using it.
  std::vector<std::string> asked = FRequests;
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"blue.bmp", "halves.bmp", "red.bmp"}));
  EXPECT_TRUE(testsupport::PixelIs(*shot, 20, 10, BackRed));
  EXPECT_TRUE(testsupport::PixelIs(*shot, 60, 10, BackBlue));
  // Below, the style took the cell's picture away: the table's tiles show through.
  for (int x : {0, 40, 44})
    for (int y : {20, 39}) {
      EXPECT_TRUE(testsupport::PixelIs(*shot, x, y, BackRed));
      EXPECT_TRUE(testsupport::PixelIs(*shot, x + 2, y, BackBlue));
    }
}

TEST_F(BackgroundsTest, UndecodablePictureIsDroppedAndTheColourStays) {
  Give("bad.bmp", "no picture at all");
  View->LoadFromString("<body marginwidth=0 marginheight=0><div style='width:50px; height:40px; "
                       "background-color:#008000; background-image:url(bad.bmp)'>&nbsp;</div>");
  std::unique_ptr<TBitmap> shot = Shot("background-block-failed");
  // No failed-picture stand-in: green where the text is not.
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(0, 20, 50, 40), BackGreen), 50 * 20);
  shot = Shot("background-block-failed-again");
  EXPECT_EQ(FRequests.size(), 1u);
}

TEST_F(BackgroundsTest, TransparentPartsOfAPictureShowTheBoxColour) {
  // 4 x 2 from the host as a bitmap: the left half white, which it names
  // as the transparent colour; the right half red.
  View->SetOnBitmapRequest([](TObject*, const std::string&, TBitmap*& bitmap, TColor& colour) {
    bitmap = new TBitmap(4, 2, pf24bit);
    bitmap->Canvas()->Brush()->SetColor(clWhite);
    bitmap->Canvas()->FillRect(TRect(0, 0, 2, 2));
    bitmap->Canvas()->Brush()->SetColor(BackRed);
    bitmap->Canvas()->FillRect(TRect(2, 0, 4, 2));
    colour = clWhite;
  });
  View->LoadFromString("<body marginwidth=0 marginheight=0><div style='width:40px; height:20px; "
                       "background-color:#008000; background-image:url(t.bmp)'></div>");
  std::unique_ptr<TBitmap> shot = Shot("background-block-transparent");
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(0, 0, 40, 20), BackGreen), 20 * 20);
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(0, 0, 40, 20), BackRed), 20 * 20);
  for (int y : {0, 1, 19}) {
    EXPECT_TRUE(testsupport::PixelIs(*shot, 36, y, BackGreen));
    EXPECT_TRUE(testsupport::PixelIs(*shot, 38, y, BackRed));
  }
}

TEST_F(BackgroundsTest, ScrolledBoxKeepsItsTilesInPlace) {
  // 2 x 4: two red rows above two blue ones, repeating down a tall box.
  Give("v.bmp", htmltest::MakeBmp(2, 4, 24, false, {}, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF,
                                                         0x0000FF, 0x0000FF}));
  View->LoadFromString("<body marginwidth=0 marginheight=0><div style='width:40px; height:1000px; "
                       "background-image:url(v.bmp)'></div>");
  View->ScrollTo(403);
  ASSERT_EQ(View->Document().ViewTop, 403);
  std::unique_ptr<TBitmap> shot = Shot("background-block-scrolled");
  // Panel row 0 is row 403 of the box: 403 mod 4 = 3, a blue row.
  for (const auto& [y, colour] : std::vector<std::pair<int, TColor>>{{0, BackBlue}, {1, BackRed}, {2, BackRed}, {3, BackBlue},
                                                                     {4, BackBlue}, {5, BackRed}})
    EXPECT_TRUE(testsupport::PixelIs(*shot, 10, y, colour)) << y;
}
