#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "html/HtColorReduction.h"
#include "html/HtImages.h"
#include "tests/ImageTesting.h"

using testsupport::PixelAt;
using testsupport::PixelIs;

namespace {

// Static colours standing for a screen's system palette: black first and
// white last, as Windows has them.
std::vector<PALETTEENTRY> SyntheticSystemPalette() {
  std::vector<PALETTEENTRY> e(256, PALETTEENTRY{1, 2, 3, 0});
  const BYTE low[10][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},
                           {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
  const BYTE high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 10; ++i) {
    e[static_cast<size_t>(i)] = PALETTEENTRY{low[i][0], low[i][1], low[i][2], 0};
    e[static_cast<size_t>(246 + i)] = PALETTEENTRY{high[i][0], high[i][1], high[i][2], 0};
  }
  return e;
}

HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(entries.size());
  std::copy(entries.begin(), entries.end(), log->palPalEntry);
  return CreatePalette(log);
}

// An 8-bit screen with the engine palette made of the synthetic statics.
class TLowColorScreen {
public:
  explicit TLowColorScreen(int bits) : FOldBits(ScreenColorBits), FOldPalette(EnginePalette) {
    ScreenColorBits = bits;
    EnginePalette = bits == 8 ? MakePalette(EnginePaletteEntries(SyntheticSystemPalette())) : nullptr;
  }
  ~TLowColorScreen() {
    if (EnginePalette) DeleteObject(EnginePalette);
    ScreenColorBits = FOldBits;
    EnginePalette = FOldPalette;
  }

private:
  int FOldBits;
  HPALETTE FOldPalette;
};

bool Same(const PALETTEENTRY& e, int r, int g, int b) { return e.peRed == r && e.peGreen == g && e.peBlue == b; }

} // namespace

TEST(EnginePalette, LayoutOfCubeGreysAndStatics) {
  auto system = SyntheticSystemPalette();
  auto e = EnginePaletteEntries(system);
  ASSERT_EQ(256u, e.size());
  for (int i : {0, 5, 9, 246, 255}) EXPECT_TRUE(Same(e[static_cast<size_t>(i)], system[static_cast<size_t>(i)].peRed,
                                                       system[static_cast<size_t>(i)].peGreen, system[static_cast<size_t>(i)].peBlue)) << i;
  // Red runs fastest, blue slowest, from the lowest level up; white is left out.
  EXPECT_TRUE(Same(e[10], 55, 55, 55));
  EXPECT_TRUE(Same(e[11], 115, 55, 55));
  EXPECT_TRUE(Same(e[16], 55, 115, 55));
  EXPECT_TRUE(Same(e[46], 55, 55, 115));
  EXPECT_TRUE(Same(e[224], 235, 255, 255));
  // Greys 135..245 in fives without 165, 205 and 235; then (255, 255, 254).
  EXPECT_TRUE(Same(e[225], 135, 135, 135));
  EXPECT_TRUE(Same(e[231], 170, 170, 170));
  EXPECT_TRUE(Same(e[244], 245, 245, 245));
  EXPECT_TRUE(Same(e[245], 255, 255, 254));
  for (size_t i = 10; i < 246; ++i) EXPECT_EQ(0, e[i].peFlags);
}

TEST(ColorLookup, NearestEntryAndTheInverseTable) {
  TFastColorLookup lookup(EnginePaletteEntries(SyntheticSystemPalette()));
  EXPECT_EQ(256, lookup.ColorCount());
  struct Case {
    int r, g, b;
    int index;
    int er, eg, eb; // the colour returned
  } cases[] = {
      {255, 255, 255, 245, 255, 255, 254}, // the near-white entry claims the white cell first
      {55, 115, 55, 16, 55, 115, 55},      // exactly on the cube
      {165, 165, 165, 10 + 2 + 2 * 6 + 2 * 36, 165, 165, 165}, // grey 165 comes from the cube
      {140, 140, 140, 226, 140, 140, 140},
      {0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int r = c.r, g = c.g, b = c.b;
    EXPECT_EQ(c.index, lookup.NearestIndex(r, g, b)) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(c.er, r);
    EXPECT_EQ(c.eg, g);
    EXPECT_EQ(c.eb, b);
  }
  // Colours of one 15-bit cell share the index of the first looked up.
  std::vector<PALETTEENTRY> two = {{0, 0, 0, 0}, {15, 0, 0, 0}};
  TFastColorLookup cellLookup(std::vector<PALETTEENTRY>{{0, 0, 0, 0}, {40, 0, 0, 0}});
  int r = 8, g = 0, b = 0;
  int first = cellLookup.NearestIndex(r, g, b);
  r = 15;
  g = b = 0;
  EXPECT_EQ(first, cellLookup.NearestIndex(r, g, b));
  (void)two;
}

TEST(Dithering, SerpentineRowsAndErrorDiffusion) {
  TFastColorLookup lookup(std::vector<PALETTEENTRY>{{0, 0, 0, 0}, {255, 255, 255, 0}});
  TDitherEngine plain(3, &lookup);
  std::vector<int> columns;
  for (int row = 0; row < 2; ++row) {
    while (plain.Column() >= 0 && plain.Column() < 3) {
      columns.push_back(plain.Column());
      int r = 0, g = 0, b = 0;
      plain.PickIndex(r, g, b);
    }
    plain.EndRow();
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 1, 0}), columns);

  // Grey 100 between black and white: 7/16 of each error reaches the next pixel.
  TFloydSteinbergEngine engine(3, &lookup);
  std::vector<int> picked;
  for (int i = 0; i < 3; ++i) {
    int r = 100, g = 100, b = 100;
    picked.push_back(engine.PickIndex(r, g, b));
  }
  EXPECT_EQ((std::vector<int>{0, 1, 0}), picked);

  // A one-pixel-wide column still alternates and only the error below is carried.
  TFloydSteinbergEngine thin(1, &lookup);
  std::vector<int> column;
  for (int i = 0; i < 4; ++i) {
    int r = 128, g = 128, b = 128;
    column.push_back(thin.PickIndex(r, g, b));
    thin.EndRow();
  }
  EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), column);
}

TEST(ColorReduction, ReducedPicturesOnLowColorScreens) {
  {
    TLowColorScreen screen(8);
    TBitmap source(8, 8, pf24bit);
    source.Canvas()->Brush()->SetColor(RGB(255, 255, 255));
    source.Canvas()->FillRect(TRect(0, 0, 8, 4));
    source.Canvas()->Brush()->SetColor(RGB(140, 140, 140));
    source.Canvas()->FillRect(TRect(0, 4, 8, 8));
    std::unique_ptr<TBitmap> reduced(ReduceToPalette(source, pcEnginePalette));
    ASSERT_TRUE(reduced);
    EXPECT_EQ(pf8bit, reduced->PixelFormat());
    EXPECT_EQ(8, reduced->Width());
    EXPECT_EQ(8, reduced->Height());
    EXPECT_TRUE(PixelIs(*reduced, 3, 1, RGB(255, 255, 254)));
    // Grey 140 is an entry: no error to spread, every pixel finds it exactly.
    EXPECT_EQ(32, testsupport::CountPixels(*reduced, TRect(0, 4, 8, 8), RGB(140, 140, 140)));
    // Grey 128 shares its 15-bit cell with the grey 135 entry, which claimed
    // it first: the first pixel takes 135, and the error then leads to others.
    TBitmap grey(8, 8, pf24bit);
    grey.Canvas()->Brush()->SetColor(RGB(128, 128, 128));
    grey.Canvas()->FillRect(TRect(0, 0, 8, 8));
    std::unique_ptr<TBitmap> dithered(ReduceToPalette(grey, pcEnginePalette));
    EXPECT_TRUE(PixelIs(*dithered, 0, 0, RGB(135, 135, 135)));
    EXPECT_GT(testsupport::CountPixels(*dithered, TRect(0, 0, 8, 8), RGB(128, 128, 128)), 0);
  }
  {
    // Four bits: the default palette's 20 colours; a grey between black and
    // white of that palette is dithered to a mix of neighbours.
    TLowColorScreen screen(4);
    TBitmap source(8, 8, pf24bit);
    source.Canvas()->Brush()->SetColor(RGB(255, 0, 0));
    source.Canvas()->FillRect(TRect(0, 0, 8, 8));
    std::unique_ptr<TBitmap> reduced(ConvertForScreen(new TBitmap()));
    EXPECT_FALSE(reduced);
    auto* input = new TBitmap();
    input->Assign(source);
    reduced.reset(ConvertForScreen(input));
    ASSERT_TRUE(reduced);
    EXPECT_EQ(pf8bit, reduced->PixelFormat());
    EXPECT_EQ(64, testsupport::CountPixels(*reduced, TRect(0, 0, 8, 8), RGB(255, 0, 0)));
  }
  {
    // No palette to reduce to: a blank 8-bit picture of the right size.
    int oldBits = ScreenColorBits;
    ScreenColorBits = 8;
    HPALETTE oldPalette = EnginePalette;
    EnginePalette = nullptr;
    TBitmap source(5, 3, pf24bit);
    std::unique_ptr<TBitmap> reduced(ReduceToPalette(source, pcEnginePalette));
    ScreenColorBits = oldBits;
    EnginePalette = oldPalette;
    ASSERT_TRUE(reduced);
    EXPECT_EQ(5, reduced->Width());
    EXPECT_EQ(3, reduced->Height());
  }
}

TEST(ColorReduction, DibWriterErrors) {
  TBitmap empty;
  TDIBWriter noImage(empty, pf8bit);
  try {
    noImage.RowPointer(0);
    FAIL() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ("Bitmap image is not valid", e.what());
  }
  TBitmap bitmap(4, 2, pf8bit);
  TDIBWriter wrongFormat(bitmap, pf32bit);
  try {
    wrongFormat.RowPointer(0);
    FAIL() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ("Invalid pixel format", e.what());
  }
  TDIBWriter writer(bitmap, pf8bit);
  EXPECT_NO_THROW(writer.RowPointer(1));
  EXPECT_EQ(40 + 4 * 256, writer.InfoBlockSize());
  EXPECT_EQ(8, writer.PixelBlockSize());
  try {
    writer.RowPointer(2);
    FAIL() << "no error";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ("Scan line index out of range", e.what());
  }
  EXPECT_EQ(4, AlignedRowBytes(3, 8, 32));
  EXPECT_EQ(12, AlignedRowBytes(3, 24, 32));
  EXPECT_EQ(4, AlignedRowBytes(1, 1, 32));
}
