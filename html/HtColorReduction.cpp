/*
 * Reduces bitmaps to 256 colours or fewer and builds the palette they are reduced to.
 * ReduceForScreen picks the palette and ReduceToPalette does the work: a TDIBReader supplies
 * 24-bit rows, a TFloydSteinbergEngine spreads the error of each pixel and asks a TFastColorLookup
 * for the nearest entry, and a TDIBWriter collects the indices. The engine, not the caller,
 * decides the column order, since rows run alternately left to right and right to left. The
 * written pixels reach the result only when the writer copies its block back, which happens at the
 * latest in its destructor.
 */
#include "html/HtColorReduction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/Streams.h"

int ScreenColorBits = 24;
HPALETTE EnginePalette = nullptr;

namespace {

// The caller owns the palette returned. LOGPALETTE already contains one entry, so the block is one
// entry larger than needed.
HPALETTE PaletteOf(const std::vector<PALETTEENTRY>& entries) {
  if (entries.empty()) return nullptr;
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(entries.size());
  std::memcpy(log->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
  return CreatePalette(log);
}

// A null palette or a failed read gives an empty list, which the callers take as having no
// colours.
std::vector<PALETTEENTRY> EntriesOf(HPALETTE palette) {
  std::vector<PALETTEENTRY> entries(256);
  UINT n = palette ? GetPaletteEntries(palette, 0, 256, entries.data()) : 0;
  entries.resize(n);
  return entries;
}

} // namespace

std::vector<PALETTEENTRY> EnginePaletteEntries(const std::vector<PALETTEENTRY>& systemEntries) {
  std::vector<PALETTEENTRY> e(256, PALETTEENTRY{0, 0, 0, 0});
  for (size_t i = 0; i < std::min<size_t>(256, systemEntries.size()); ++i) e[i] = systemEntries[i];
  static const BYTE levels[6] = {55, 115, 165, 205, 235, 255};
  // Red runs fastest, then green, then blue: red level 1, green level 2 and blue level 0 land in
  // 10 + 1 + 2 * 6 = 23 as (115, 165, 55). Without white the cube has 215 colours and fills 10 to
  // 224.
  int k = 10;
  for (BYTE b : levels)
    for (BYTE g : levels)
      for (BYTE r : levels) {
        if (r == 255 && g == 255 && b == 255) continue;
        e[k++] = PALETTEENTRY{r, g, b, 0};
      }
  for (int i = 1; i <= 24; ++i) {
    // These three would give 165, 205 and 235, greys the cube already has.
    if (i == 7 || i == 15 || i == 21) continue;
    BYTE v = static_cast<BYTE>(5 * i + 130);
    e[k++] = PALETTEENTRY{v, v, v, 0};
  }
  // The greys fill 225 to 245; this replaces the last of them, 250, and leaves 246 to 255 as they
  // were copied from the system entries.
  e[245] = PALETTEENTRY{255, 255, 254, 0};
  return e;
}

void BuildEnginePalette(HDC screenDC) {
  std::vector<PALETTEENTRY> system(256, PALETTEENTRY{0, 0, 0, 0});
  UINT n = GetSystemPaletteEntries(screenDC, 0, 256, system.data());
  if (n == 0) {
    // Without a system palette the stock default's 20 colours are the statics.
    std::vector<PALETTEENTRY> def = EntriesOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    // The first ten colours keep their places and the other ten go to the end: entry 10 moves to
    // 246, entry 19 to 255.
    for (size_t i = 0; i < def.size() && i < 20; ++i) system[i < 10 ? i : 236 + i] = def[i];
  }
  // The new palette is made before the old one is deleted. Bitmaps get their own copies from
  // CopyEnginePalette, so they do not hold this handle.
  HPALETTE palette = PaletteOf(EnginePaletteEntries(system));
  if (EnginePalette) DeleteObject(EnginePalette);
  EnginePalette = palette;
}

HPALETTE CopyEnginePalette(HPALETTE palette) {
  if (ScreenColorBits > 8) return nullptr;
  return PaletteOf(EntriesOf(palette));
}

int AlignedRowBytes(int pixels, int bitsPerPixel, int alignment) {
  // Rounds up to a multiple of alignment: 3 pixels of 24 bits aligned to 32 give 72 + 31 = 103,
  // cut down to 96 bits, or 12 bytes. The sum is 64-bit because the number of bits in a wide row
  // can exceed an int.
  int64_t bits = static_cast<int64_t>(pixels) * bitsPerPixel + alignment - 1;
  bits -= bits % alignment;
  return static_cast<int>(bits / 8);
}

TFastColorLookup::TFastColorLookup(HPALETTE palette) : FEntries(EntriesOf(palette)) { Build(); }

// Entries past the first 256 are dropped, so an index always fits the byte of an 8-bit pixel.
TFastColorLookup::TFastColorLookup(const std::vector<PALETTEENTRY>& entries)
    : FEntries(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(256, entries.size()))) {
  Build();
}

void TFastColorLookup::Build() {
  FColorCount = static_cast<int>(FEntries.size());
  // -1 marks a cell not searched yet. There are 32 * 32 * 32 cells.
  FInverseTable.assign(32768, -1);
  for (int i = 0; i < FColorCount; ++i) {
    int16_t& cell = FInverseTable[static_cast<size_t>(Key(FEntries[i].peRed, FEntries[i].peGreen, FEntries[i].peBlue))];
    // The first entry in a cell keeps it. (255, 255, 254) and (255, 255, 255) both have key 32767,
    // so the one with the lower index answers for both.
    if (cell < 0) cell = static_cast<int16_t>(i);
  }
}

// Without colours the result is 0 and r, g, b stay as they are. Otherwise the cell's stored index
// answers at once, or a search fills the cell for later colours that share it.
int TFastColorLookup::NearestIndex(int& r, int& g, int& b) {
  if (FColorCount == 0) return 0;
  int16_t& cell = FInverseTable[static_cast<size_t>(Key(r & 255, g & 255, b & 255))];
  if (cell < 0) {
    // Above any possible distance, which is at most 3 * 255 = 765 for channels in range. The
    // comparison is strict, so among equally near entries the lowest index wins.
    int best = 196608;
    for (int i = 0; i < FColorCount; ++i) {
      int d = std::abs(r - FEntries[i].peRed) + std::abs(g - FEntries[i].peGreen) + std::abs(b - FEntries[i].peBlue);
      if (d < best) {
        best = d;
        cell = static_cast<int16_t>(i);
      }
    }
  }
  const PALETTEENTRY& e = FEntries[static_cast<size_t>(cell)];
  r = e.peRed;
  g = e.peGreen;
  b = e.peBlue;
  return cell;
}

// The lookup is not owned and must outlive the engine.
TDitherEngine::TDitherEngine(int rowWidth, TColorLookup* lookup) : FColorLookup(lookup), FRowWidth(rowWidth) {}

int TDitherEngine::PickIndex(int& r, int& g, int& b) {
  int index = FColorLookup->NearestIndex(r, g, b);
  FColumn += FDirection;
  return index;
}

void TDitherEngine::EndRow() {
  FDirection = -FDirection;
  FColumn = FDirection == 1 ? 0 : FRowWidth - 1;
}

TFloydSteinbergEngine::TFloydSteinbergEngine(int rowWidth, TColorLookup* lookup) : TDitherEngine(rowWidth, lookup) {
  for (auto& row : FRowErrors) row.assign(static_cast<size_t>(std::max(rowWidth, 0)) + 2, 0);
}

// Spreads the difference between wanted and chosen colour in sixteenths: 7 to the next pixel, 3
// below behind, 5 below and 1 below ahead. Errors are kept multiplied by 16 and divided only when
// used. Example: wanted 100, chosen 115, error -15, carry -105; a next pixel of 100 with nothing
// from the row above becomes 100 + (-105 + 8) / 16 = 94.
int TFloydSteinbergEngine::PickIndex(int& r, int& g, int& b) {
  int* v[3] = {&r, &g, &b};
  int c[3];
  for (int ch = 0; ch < 3; ++ch) {
    int32_t carried = *v[ch] + (FRowErrors[ch][static_cast<size_t>(FErrorPos + FDirection)] + FCarry[ch] + 8) / 16;
    // Clamping before the lookup keeps the channels in the range its key and distances expect, and
    // limits how far errors can build up.
    FCarry[ch] = std::clamp(carried, 0, 255);
    c[ch] = FCarry[ch];
  }
  int index = TDitherEngine::PickIndex(c[0], c[1], c[2]);
  for (int ch = 0; ch < 3; ++ch) {
    int32_t e = FCarry[ch] - c[ch];
    // The cell behind is complete now, having received its 1, 5 and 3 parts. One row of cells
    // serves both rows because this cell's value from the row above was already used for the
    // previous pixel.
    FRowErrors[ch][static_cast<size_t>(FErrorPos)] = FBelowBehind[ch] + 3 * e;
    FBelowBehind[ch] = FBelow[ch] + 5 * e;
    FBelow[ch] = e;
    FCarry[ch] = 7 * e;
    *v[ch] = c[ch];
  }
  FErrorPos += FDirection;
  return index;
}

void TFloydSteinbergEngine::EndRow() {
  for (int ch = 0; ch < 3; ++ch) {
    // The last pixel's cell has no following pixel to complete it, so it is stored here. The share
    // that would fall beyond the edge is dropped with the reset.
    FRowErrors[ch][static_cast<size_t>(FErrorPos)] = FBelowBehind[ch];
    FCarry[ch] = FBelow[ch] = FBelowBehind[ch] = 0;
  }
  TDitherEngine::EndRow();
  // Depends on the direction the base class has just reversed, so it must come after that call.
  // The position starts one cell outside the row, on the side the next row begins.
  FErrorPos = FDirection == 1 ? 0 : FRowWidth + 1;
}

// This converts the caller's bitmap itself, not a copy.
TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) { bitmap.SetPixelFormat(format); }

uint8_t* TDIBReader::RowPointer(int row) { return static_cast<uint8_t*>(FSourceBitmap.ScanLine(row)); }

TDIBWriter::~TDIBWriter() {
  try {
    WriteBack();
  } catch (...) {
    // A destructor cannot report; the bitmap keeps its former pixels.
  }
  DropDIB();
}

// The copy is made on the first row request; a writer that was never asked for a row has nothing
// to write back.
void TDIBWriter::EnsureDIB() {
  if (!FPixelBlock) BuildDIB();
}

void TDIBWriter::BuildDIB() {
  HBITMAP handle = FSourceBitmap.Handle();
  if (!handle) throw GIFException("Bitmap image is not valid");
  int bits = PixelFormatBits(FFormat);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) throw GIFException("Invalid pixel format");
  BITMAPINFOHEADER header{};
  DIBSECTION section{};
  // A DIB section supplies its own header, including the sign of its height. For other bitmaps
  // GetObject returns a smaller size, the header stays zero and the height is taken from the
  // bitmap below.
  if (GetObjectW(handle, sizeof(section), &section) == sizeof(section)) header = section.dsBmih;
  header.biSize = 40;
  header.biWidth = FSourceBitmap.Width();
  if (header.biHeight == 0) header.biHeight = FSourceBitmap.Height();
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biCompression = BI_RGB;
  header.biClrUsed = 0;
  header.biClrImportant = 0;
  // A colour table has 2, 16 or 256 entries; 24-bit pixels have none.
  int tableSize = bits <= 8 ? 1 << bits : 0;
  FInfoBlockSize = 40 + 4 * tableSize;
  int64_t pixelBytes = static_cast<int64_t>(AlignedRowBytes(header.biWidth, bits, 32)) * std::abs(header.biHeight);
  if (pixelBytes > 0x7FFFFFFF) throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  FPixelBlockSize = static_cast<int>(pixelBytes);
  header.biSizeImage = static_cast<DWORD>(FPixelBlockSize);
  FInfoBlock.assign(static_cast<size_t>(FInfoBlockSize), 0);
  std::memcpy(FInfoBlock.data(), &header, sizeof(header));
  // At least one byte is requested, so an image without pixels still gets a block that can be
  // locked.
  FPixelHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(std::max(FPixelBlockSize, 1)));
  if (FPixelHandle) FPixelBlock = static_cast<uint8_t*>(GlobalLock(FPixelHandle));
  if (!FPixelBlock) {
    DropDIB();
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  }
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HPALETTE palette = FSourceBitmap.Palette();
  HPALETTE oldPalette = nullptr;
  if (palette) {
    oldPalette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  int rows = GetDIBits(dc, handle, 0, static_cast<UINT>(std::abs(header.biHeight)), FPixelBlock,
                       reinterpret_cast<BITMAPINFO*>(FInfoBlock.data()), DIB_RGB_COLORS);
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
  DeleteDC(dc);
  if (rows == 0) {
    DropDIB();
    throw GIFException("Failed to create DIB from Bitmap");
  }
  // Replaces the colour table GetDIBits made with the bitmap's own palette, so index i keeps the
  // colour of palette entry i. Places beyond the palette's end become black.
  if (bits <= 8 && palette) {
    auto* table = reinterpret_cast<RGBQUAD*>(FInfoBlock.data() + 40);
    std::vector<PALETTEENTRY> entries = EntriesOf(palette);
    for (int i = 0; i < tableSize; ++i) {
      if (i < static_cast<int>(entries.size()))
        table[i] = RGBQUAD{entries[static_cast<size_t>(i)].peBlue, entries[static_cast<size_t>(i)].peGreen,
                           entries[static_cast<size_t>(i)].peRed, 0};
      else
        table[i] = RGBQUAD{0, 0, 0, 0};
    }
  }
}

// Clearing the members makes a second call harmless, as when BuildDIB fails and the destructor
// runs later.
void TDIBWriter::DropDIB() {
  if (FPixelHandle) {
    GlobalUnlock(FPixelHandle);
    GlobalFree(FPixelHandle);
  }
  FPixelHandle = nullptr;
  FPixelBlock = nullptr;
  FInfoBlock.clear();
}

uint8_t* TDIBWriter::RowPointer(int row) {
  EnsureDIB();
  if (!FPixelBlock) throw GIFException("Image has no DIB");
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(FInfoBlock.data());
  int height = std::abs(header->biHeight);
  if (row < 0 || row >= height) throw EInvalidGraphicOperation("Scan line index out of range");
  GdiFlush();
  int rowBytes = AlignedRowBytes(header->biWidth, header->biBitCount, 32);
  int line = header->biHeight > 0 ? height - row - 1 : row;
  return FPixelBlock + static_cast<size_t>(line) * static_cast<size_t>(rowBytes);
}

// Builds a BMP file in memory and lets the bitmap load it. The numbers are written byte by byte,
// lowest first, as the format requires. For 8 bits the pixels start at 14 + 40 + 1024 = 1078.
void TDIBWriter::WriteBack() {
  if (!FPixelBlock || FInfoBlock.empty()) return;
  TMemoryStream stream;
  auto put16 = [&](uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    stream.Write(b, 2);
  };
  auto put32 = [&](uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    stream.Write(b, 4);
  };
  put16(0x4D42);
  put32(static_cast<uint32_t>(14 + FInfoBlockSize + FPixelBlockSize));
  put16(0);
  put16(0);
  put32(static_cast<uint32_t>(14 + FInfoBlockSize));
  stream.Write(FInfoBlock.data(), FInfoBlockSize);
  stream.Write(FPixelBlock, FPixelBlockSize);
  stream.Seek(0, 0);
  FSourceBitmap.LoadFromStream(stream);
}

void SetRowPixelFormat(TBitmap& bitmap, TPixelFormat format) {
  if (format == pf8bit) {
    // The size is read first because assigning the blank bitmap discards it along with the pixels.
    int w = bitmap.Width(), h = bitmap.Height();
    TBitmap blank;
    blank.SetPixelFormat(pf8bit);
    bitmap.Assign(blank);
    bitmap.SetSize(w, h);
  } else {
    bitmap.SetPixelFormat(format);
  }
}

TBitmap* ReduceToPalette(TBitmap& bitmap, TPaletteChoice choice) {
  auto result = std::make_unique<TBitmap>();
  result->SetPixelFormat(pf8bit);
  result->SetSize(bitmap.Width(), bitmap.Height());
  result->SetPalette(nullptr);
  TDIBReader reader(bitmap, pf24bit);
  HPALETTE palette = choice == pcDefaultPalette
                         ? PaletteOf(EntriesOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE))))
                         : CopyEnginePalette(EnginePalette);
  // The palette must be in place before the writer asks for its first row, since BuildDIB copies
  // it into the colour table.
  result->SetPalette(palette); // the bitmap owns it from here
  TFastColorLookup lookup(palette);
  if (lookup.ColorCount() == 0) return result.release();
  TFloydSteinbergEngine engine(bitmap.Width(), &lookup);
  {
    // The braces end the writer's life, and so write the pixels into result, before result is
    // handed to the caller.
    TDIBWriter writer(*result, pf8bit);
    for (int i = 0; i < bitmap.Height(); ++i) {
      const uint8_t* src = reader.RowPointer(i);
      uint8_t* dst = writer.RowPointer(i);
      // The column leaves the range at either end, depending on the direction. EndRow then puts it
      // on the first column of the next row's run.
      while (engine.Column() >= 0 && engine.Column() < engine.RowWidth()) {
        int column = engine.Column();
        // 24-bit rows store blue first.
        int b = src[3 * column], g = src[3 * column + 1], r = src[3 * column + 2];
        dst[column] = static_cast<uint8_t>(engine.PickIndex(r, g, b));
      }
      engine.EndRow();
    }
  }
  return result.release();
}

TBitmap* ReduceForScreen(TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return nullptr;
  // The copy means the caller owns the result in either case.
  if (bitmap->PixelFormat() == pfDevice) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(*bitmap);
    return copy.release();
  }
  return ReduceToPalette(*bitmap, ScreenColorBits >= 8 ? pcEnginePalette : pcDefaultPalette);
}
