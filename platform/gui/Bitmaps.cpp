// Bitmaps as DIB sections (so scan lines are plain memory and every pixel
// format draws through GDI), the BMP reader and writer, and icons.
//
// BMP layout (all little-endian): file header 14 bytes ("BM", file size u32,
// reserved u32, pixel offset u32), then an information header whose first u32
// is its own size: 12 (core: width u16, height u16, planes u16, bits u16) or
// 40 and longer (width i32, height i32 — negative for top-down rows, planes
// u16, bits u16, compression u32, image size u32, resolution 2 x i32, colours
// used u32, colours important u32, then from 52 bytes on the channel masks).
// A colour table follows (3-byte entries after a core header, else 4), then
// the rows, each padded to 4 bytes.
#include "platform/gui/Bitmaps.h"

#include "platform/gui/SystemApi.h"
#include "platform/gui/Win.h"
#undef TextOut

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/Unicode.h"

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::SetTransparent(bool transparent) {
  // An unchanged value returns early, so setting the same flag again neither marks the graphic
  // modified nor fires OnChange.
  if (transparent == FTransparent) return;
  FTransparent = transparent;
  Changed();
}

// The stream lives on the stack, so the file is closed again on return and also when
// LoadFromStream throws.
void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

// FModified is set before the handler runs, so an OnChange handler already sees the graphic as
// modified.
void TGraphic::Changed() {
  FModified = true;
  if (OnChange) OnChange(this);
}

// Renders any graphic into a bitmap by drawing it on a 32-bit image of its own size. Destinations
// other than a TBitmap go to the base class.
void TGraphic::AssignTo(TPersistent& dest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(&dest);
  if (!bitmap) {
    TPersistent::AssignTo(dest);
    return;
  }
  TBitmap image(Width(), Height(), pf32bit);
  // The white fill comes first because Draw may leave pixels untouched, for example the
  // see-through parts of an icon. Without it they would stay black, as a new section is
  // zero-filled.
  image.Canvas()->Brush()->SetColor(clWhite);
  image.Canvas()->FillRect(Rect(0, 0, Width(), Height()));
  // Draw is not const, hence the cast. The image is finished before dest is touched, so a throw
  // while drawing leaves dest as it was.
  image.Canvas()->Draw(0, 0, const_cast<TGraphic*>(this));
  bitmap->Assign(image);
}

// ---------------------------------------------------------------------------
// TBitmap's canvas: a memory context holding the bitmap while it is drawn on

class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  // Asks the canvas for a valid handle first, which lets CreateHandle build the memory context on
  // demand. The result belongs to this canvas and is gone after FreeContext, so fetch it again
  // rather than keep it.
  HDC Context() {
    RequiredState(csHandleValid);
    return HandleAllocated() ? FDC : nullptr;
  }

  // Takes the bitmap and palette out of the context and deletes it. TBitmap calls this before it
  // deletes or hands over either object, because GDI does not delete a bitmap that is still
  // selected into a context. A second call does nothing.
  void FreeContext() {
    if (!FDC) return;
    // The canvas lets go of the handle before the context is torn down, so it does not keep a
    // handle to a deleted context.
    SetHandle(nullptr);
    if (FOldBitmap) SelectObject(FDC, FOldBitmap);
    if (FOldPalette) SelectPalette(FDC, FOldPalette, TRUE);
    DeleteDC(FDC);
    FDC = nullptr;
    FOldBitmap = nullptr;
    FOldPalette = nullptr;
  }

protected:
  // Builds the memory context with the bitmap's current handle and palette selected. Both are read
  // just once here, so a later change of either one needs FreeContext before the next drawing.
  void CreateHandle() override {
    if (FDC) return;
    FDC = CreateCompatibleDC(nullptr);
    if (!FDC) throw EOutOfResources("Out of system resources: device context");
    // An empty bitmap has no handle. The context then keeps its initial bitmap, and FOldBitmap
    // stays null so that FreeContext skips the restore.
    if (HBITMAP bitmap = FBitmap->Handle()) FOldBitmap = SelectObject(FDC, bitmap);
    if (FBitmap->FPalette) {
      FOldPalette = SelectPalette(FDC, FBitmap->FPalette, TRUE);
      RealizePalette(FDC);
    }
    SetHandle(FDC);
  }

  // Passes drawing on the canvas on to the bitmap, which marks it modified and fires its OnChange.
  void Changed() override {
    TCanvas::Changed();
    FBitmap->Changed();
  }

private:
  // Not owned: the bitmap owns this canvas and destroys it first in its own destructor.
  TBitmap* FBitmap;
  HDC FDC = nullptr;
  // The objects the context held when it was created. They have to be selected back before
  // DeleteDC, so that ours are free again.
  HGDIOBJ FOldBitmap = nullptr;
  HPALETTE FOldPalette = nullptr;
};

// ---------------------------------------------------------------------------
// TBitmap

namespace {

constexpr uint64_t MaxPixels = uint64_t(1) << 28; // 256 megapixels: 1 GiB at 32 bits

// Packs a colour as 0x00RRGGBB. In little-endian memory this is blue, green, red, 0, the byte
// order of RGBQUAD, so colour tables can be copied to GDI and to files without conversion.
uint32_t Quad(int r, int g, int b) { return static_cast<uint32_t>((r << 16) | (g << 8) | b); }

// Colour tables of new bitmaps: black and white; the 16 standard colours; for
// 8 bits the 16 standard colours, a 6x6x6 colour cube and 24 greys, so that
// reducing to 8 bits without a palette gives the same result everywhere.
std::vector<uint32_t> DefaultColors(int bits) {
  static const uint32_t vga[16] = {
      Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
      Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(192, 192, 192),
      Quad(128, 128, 128), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
      Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255)};
  std::vector<uint32_t> colors;
  if (bits == 1) {
    colors = {Quad(0, 0, 0), Quad(255, 255, 255)};
  } else if (bits == 4) {
    colors.assign(vga, vga + 16);
  } else if (bits == 8) {
    colors.assign(vga, vga + 16);
    // The cube starts at index 16, and colour (r, g, b) sits at 16 + 36r + 6g + b. Steps of 51
    // reach exactly 255 at level 5. With 216 cube colours and 24 greys the table comes to 16 + 216
    // + 24 = 256 entries.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) colors.push_back(Quad(r * 51, g * 51, b * 51));
    // The greys run from 8 to 238 in steps of 10; pure black and white are already among the first
    // 16 colours.
    for (int i = 0; i < 24; ++i) {
      int v = 8 + i * 10;
      colors.push_back(Quad(v, v, v));
    }
  }
  return colors;
}

// Returns pfDevice for depths without a section format of their own, such as 16. Callers have to
// replace that result: SetHandle takes 32 bits instead, and ReadBmp handles 16 bits before
// calling.
TPixelFormat FormatOfBits(int bits) {
  switch (bits) {
  case 1: return pf1bit;
  case 4: return pf4bit;
  case 8: return pf8bit;
  case 24: return pf24bit;
  case 32: return pf32bit;
  default: return pfDevice;
  }
}

// Rounds a row up to whole 32-bit units. Three pixels at 24 bits are 72 bits: (72 + 31) / 32 = 3
// units, so 12 bytes. The 64-bit arithmetic keeps large widths from overflowing.
uint64_t RowBytesOf(uint64_t width, int bits) { return (width * static_cast<uint64_t>(bits) + 31) / 32 * 4; }

// Builds a GDI palette that the caller owns. An empty colour list gives null, which is how
// true-colour bitmaps end up without a palette.
HPALETTE PaletteOf(const std::vector<uint32_t>& colors) {
  if (colors.empty()) return nullptr;
  // LOGPALETTE already contains one entry, so the buffer is one entry longer than needed.
  std::vector<uint8_t> memory(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(memory.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    uint32_t q = colors[i];
    lp->palPalEntry[i] = {static_cast<BYTE>(q >> 16), static_cast<BYTE>(q >> 8), static_cast<BYTE>(q), 0};
  }
  return CreatePalette(lp);
}

// Reads little-endian fields from a bounded block; every read is checked.
class TBmpReader {
public:
  TBmpReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  size_t Size() const { return FSize; }
  // Testing offset first keeps FSize - offset from wrapping, and comparing with the difference
  // avoids the overflow that offset + count could have.
  bool Has(uint64_t offset, uint64_t count) const { return offset <= FSize && count <= FSize - offset; }
  uint16_t U16(size_t offset) const {
    Need(offset, 2);
    return static_cast<uint16_t>(FData[offset] | (FData[offset + 1] << 8));
  }
  uint32_t U32(size_t offset) const {
    Need(offset, 4);
    return static_cast<uint32_t>(FData[offset]) | (static_cast<uint32_t>(FData[offset + 1]) << 8) |
           (static_cast<uint32_t>(FData[offset + 2]) << 16) | (static_cast<uint32_t>(FData[offset + 3]) << 24);
  }
  // Checks the whole range once and returns a raw pointer, so the caller may read count bytes
  // without further checks. A count of 0 just proves that offset lies within the block or at its
  // end.
  const uint8_t* At(size_t offset, uint64_t count) const {
    Need(offset, count);
    return FData + offset;
  }
  void Need(uint64_t offset, uint64_t count) const {
    if (!Has(offset, count)) throw EInvalidGraphic("Bitmap image is not valid: the data ends early");
  }

private:
  const uint8_t* FData;
  size_t FSize;
};

// Position of the lowest set bit and the number of bits of a channel mask.
void MaskShape(uint32_t mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++bits;
  }
}

// Scales a channel of any width to 0..255 with rounding. With 5 bits max is 31: the value 31 gives
// (7905 + 15) / 31 = 255, and 16 gives (4080 + 15) / 31 = 132. The product is 64-bit because a
// wide channel times 255 would overflow 32 bits.
uint8_t MaskChannel(uint32_t pixel, uint32_t mask, int shift, int bits) {
  if (!bits) return 0;
  uint32_t v = (pixel & mask) >> shift;
  uint32_t max = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
  return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
}

BITMAPINFO Dib32Info(int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A negative height asks GDI for top-down rows, so pixel (x, y) is at index y * w + x counted
  // from the top left corner.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  return bi;
}

} // namespace

// Copies the picture as top-down 32-bit pixels. The caller provides room for w * h values. False
// means that no context was available or that not all rows were delivered, in which case the
// buffer may be partly filled.
bool ReadPixels32(HBITMAP bitmap, int w, int h, uint32_t* pixels) {
  BITMAPINFO bi = Dib32Info(w, h);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), pixels, &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  return rows == h;
}

// The caller owns the returned bitmap and frees it with DeleteObject. The pixel memory belongs to
// the section and goes away with it. On failure the result and *bits are both null.
HBITMAP CreateDib32(int w, int h, uint32_t** bits) {
  BITMAPINFO bi = Dib32Info(w, h);
  void* raw = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &raw, nullptr, 0);
  if (bits) *bits = bmp ? static_cast<uint32_t*>(raw) : nullptr;
  return bmp;
}

// 0 means that the format has no fixed depth, as with pfDevice. Callers test for it before using
// the value as a size.
int PixelFormatBits(TPixelFormat format) {
  switch (format) {
  case pf1bit: return 1;
  case pf4bit: return 4;
  case pf8bit: return 8;
  case pf24bit: return 24;
  case pf32bit: return 32;
  default: return 0;
  }
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) : FPixelFormat(format) {
  NewImage(width, height, format, nullptr);
}

TBitmap::~TBitmap() {
  // The canvas goes first: its context still has the bitmap and the palette selected, and they
  // have to be released before they can be deleted.
  FCanvas.reset();
  DeleteImage();
  if (FPalette) DeleteObject(FPalette);
}

void TBitmap::FreeContext() {
  if (FCanvas) FCanvas->FreeContext();
}

// The cast holds because Canvas() creates nothing but a TBitmapCanvas.
HDC TBitmap::MemoryDC() { return static_cast<TBitmapCanvas*>(Canvas())->Context(); }

// Resets the picture and its size but keeps the pixel format, colour table and palette. It does
// not report a change; that is left to the callers.
void TBitmap::DeleteImage() {
  FreeContext();
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
}

// Replaces the picture with a blank one. The new bitmap is created completely before the old one
// is deleted, so a throw leaves this object unchanged. Colours are used for 1, 4 and 8 bits, and a
// null or empty list selects the default table. Callers report the change.
void TBitmap::NewImage(int width, int height, TPixelFormat format, const std::vector<uint32_t>* colors) {
  if (width < 0 || height < 0) throw EInvalidGraphicOperation("Bitmap size %d x %d is not valid", {width, height});
  std::vector<uint32_t> table;
  int bits = PixelFormatBits(format);
  if (bits && bits <= 8) {
    table = colors && !colors->empty() ? *colors : DefaultColors(bits);
    // Cuts a list that is too long for the depth, for example to 16 colours at 4 bits. A shorter
    // list stays short, and biClrUsed carries its real length.
    table.resize(std::min<size_t>(table.size(), size_t(1) << bits));
  }
  HBITMAP handle = nullptr;
  uint8_t* pixels = nullptr;
  if (width > 0 && height > 0) {
    // Widening both factors before multiplying keeps the product exact; as int, 65536 x 65536
    // would overflow.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > MaxPixels)
      throw EOutOfResources("Bitmap is too large (%d x %d)", {width, height});
    if (format == pfDevice) {
      // The screen context matters here: a new memory context holds a monochrome bitmap, and a
      // bitmap compatible with it would be monochrome too.
      HDC screen = GetDC(nullptr);
      handle = CreateCompatibleBitmap(screen, width, height);
      ReleaseDC(nullptr, screen);
    } else {
      std::vector<uint8_t> memory(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
      auto* info = reinterpret_cast<BITMAPINFO*>(memory.data());
      info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info->bmiHeader.biWidth = width;
      // A positive height makes the rows bottom-up, as in a BMP file. ScanLine, ReadBmp and
      // SaveToStream all rely on this order.
      info->bmiHeader.biHeight = height;
      info->bmiHeader.biPlanes = 1;
      info->bmiHeader.biBitCount = static_cast<WORD>(bits);
      info->bmiHeader.biCompression = BI_RGB;
      info->bmiHeader.biClrUsed = static_cast<DWORD>(table.size());
      std::memcpy(info->bmiColors, table.data(), table.size() * sizeof(uint32_t));
      void* memoryBits = nullptr;
      handle = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &memoryBits, nullptr, 0);
      // The section's memory comes zero-filled from the system.
      pixels = static_cast<uint8_t*>(memoryBits);
    }
    if (!handle) throw EOutOfResources("Out of system resources: bitmap %d x %d", {width, height});
  }
  DeleteImage();
  FHandle = handle;
  FBits = pixels;
  // A size with one side 0 is kept, so width and height can be set one by one.
  FWidth = width;
  FHeight = height;
  FPixelFormat = format;
  // A palette built from the old colours would no longer match. Between two true-colour formats
  // both tables are empty, so a palette set by the user survives.
  if (FColors != table && FPalette) {
    DeleteObject(FPalette);
    FPalette = nullptr;
  }
  FColors = std::move(table);
  // A compatible bitmap starts with undefined contents, unlike a section, so it is blackened to
  // give both kinds the same blank start.
  if (format == pfDevice && FHandle) {
    HDC dc = MemoryDC();
    PatBlt(dc, 0, 0, width, height, BLACKNESS);
  }
}

// Moves the picture, format and colours out of other and leaves it empty. Other methods build
// their result in a temporary bitmap and finish with this call, so errors on the way do not harm
// the current picture. It does not call Changed.
void TBitmap::TakeImage(TBitmap& other) {
  DeleteImage();
  // The other bitmap's context has to let go of the handle before this object can select it into
  // its own.
  other.FreeContext();
  FHandle = other.FHandle;
  FBits = other.FBits;
  FWidth = other.FWidth;
  FHeight = other.FHeight;
  FPixelFormat = other.FPixelFormat;
  FColors = std::move(other.FColors);
  if (other.FPalette) {
    if (FPalette) DeleteObject(FPalette);
    FPalette = other.FPalette;
  } else if (FPalette && !FColors.empty()) {
    DeleteObject(FPalette);
    FPalette = nullptr;
  }
  other.FHandle = nullptr;
  other.FBits = nullptr;
  other.FPalette = nullptr;
  other.FWidth = other.FHeight = 0;
  other.FColors.clear();
}

// Keeps the top left part of the picture: going from 100 x 50 to 80 x 60 copies 80 x 50 pixels,
// and the 10 new rows stay zero, which is black or colour index 0.
void TBitmap::SetSize(int width, int height) {
  if (width == FWidth && height == FHeight) return;
  TBitmap image;
  image.NewImage(width, height, FPixelFormat, &FColors);
  if (!Empty() && !image.Empty()) {
    BitBlt(image.MemoryDC(), 0, 0, std::min(width, FWidth), std::min(height, FHeight), MemoryDC(), 0, 0, SRCCOPY);
    // GDI may queue drawing calls; the flush makes sure that the pixels are in the section's
    // memory before anyone reads it directly.
    GdiFlush();
  }
  // The palette is set aside over TakeImage, which might delete it, and put back afterwards. This
  // comes after the steps that can fail on size or memory, so a failed resize does not lose it.
  HPALETTE palette = ReleasePalette();
  TakeImage(image);
  FPalette = palette;
  Changed();
}

// Converts by drawing the old picture into a new one, which lets GDI match the colours. Going to
// 1, 4 or 8 bits uses the default table, because no colours are passed.
void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FPixelFormat) return;
  if (Empty()) {
    NewImage(0, 0, format, nullptr);
    Changed();
    return;
  }
  TBitmap image;
  image.NewImage(FWidth, FHeight, format, nullptr);
  BitBlt(image.MemoryDC(), 0, 0, FWidth, FHeight, MemoryDC(), 0, 0, SRCCOPY);
  GdiFlush();
  TakeImage(image);
  Changed();
}

// A section made from a device bitmap gets 32 bits on displays of at least that depth, else 24.
void TBitmap::SetHandleType(TBitmapHandleType type) {
  if (type == HandleType()) return;
  SetPixelFormat(type == bmDDB ? pfDevice : DisplayBitsPerPixel() >= 32 ? pf32bit : pf24bit);
}

void TBitmap::SetMonochrome(bool monochrome) {
  if (monochrome == Monochrome()) return;
  SetPixelFormat(monochrome ? pf1bit : pf24bit);
}

// For a device bitmap the depth is taken as 32, although there is no pixel memory to step through.
int TBitmap::RowBytes() const {
  int bits = PixelFormatBits(FPixelFormat);
  return static_cast<int>(RowBytesOf(static_cast<uint64_t>(FWidth), bits ? bits : 32));
}

// Returns the memory of picture row y, counted from the top. A device bitmap is first converted to
// a section, which replaces its handle. The pointer holds until the picture is replaced or freed,
// and writing through it does not call Changed.
void* TBitmap::ScanLine(int y) {
  if (FPixelFormat == pfDevice) SetHandleType(bmDIB);
  if (y < 0 || y >= FHeight || !FBits) throw EInvalidGraphicOperation("Scan line index out of range (%d)", {y});
  // Drawing that GDI still has queued must reach the memory before the caller reads or overwrites
  // it.
  GdiFlush();
  // Rows lie bottom-up: in a picture 10 rows high, y = 0 is memory row 9 and y = 9 is memory row
  // 0.
  return FBits + static_cast<size_t>(FHeight - 1 - y) * static_cast<size_t>(RowBytes());
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

HBITMAP TBitmap::Handle() { return FHandle; }

// Takes ownership of the bitmap. A device bitmap with more than one bit per pixel is adopted as it
// is; sections and monochrome bitmaps are copied into a new section and the given handle is
// deleted, so Handle() then returns a different one. If the handle is refused or the copy cannot
// be created, it stays with the caller.
void TBitmap::SetHandle(HBITMAP bitmap) {
  if (bitmap == FHandle) return;
  if (!bitmap) {
    DeleteImage();
    Changed();
    return;
  }
  DIBSECTION ds{};
  int size = GetObjectType(bitmap) == OBJ_BITMAP ? GetObjectW(bitmap, sizeof(ds), &ds) : 0;
  if (size == 0) throw EInvalidGraphicOperation("Not a bitmap handle");
  int width = ds.dsBm.bmWidth, height = ds.dsBm.bmHeight;
  int bits = ds.dsBm.bmBitsPixel * ds.dsBm.bmPlanes;
  // GetObject fills a whole DIBSECTION only for a section; for a device bitmap it returns the
  // smaller size of BITMAP.
  bool section = size == static_cast<int>(sizeof(DIBSECTION)) && ds.dsBm.bmBits;
  if (!section && bits > 1) {
    DeleteImage();
    FHandle = bitmap;
    FWidth = width;
    FHeight = height;
    FPixelFormat = pfDevice;
    FColors.clear();
    Changed();
    return;
  }
  // A section is copied into one of ours: the system reports every section's
  // height as positive, so a top-down one cannot be told apart and taken as
  // it is. GetDIBits turns the rows and keeps the colour indexes.
  TPixelFormat format = section ? FormatOfBits(bits) : pf1bit;
  // Depths without a format of their own, such as 16 bits, are widened to 32, and GetDIBits
  // converts the pixels.
  if (format == pfDevice) format = pf32bit;
  std::vector<uint32_t> colors;
  HDC dc = CreateCompatibleDC(nullptr);
  // The colour table can only be read while the section is selected into a context. A monochrome
  // device bitmap has none, so the list stays empty and NewImage supplies black and white.
  if (section && bits <= 8) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    RGBQUAD quads[256];
    UINT n = GetDIBColorTable(dc, 0, 1u << bits, quads);
    for (UINT i = 0; i < n; ++i) colors.push_back(Quad(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue));
    SelectObject(dc, old);
  }
  TBitmap image;
  // The context is a raw handle, so it has to be deleted by hand when NewImage throws.
  try {
    image.NewImage(width, height, format, &colors);
  } catch (...) {
    DeleteDC(dc);
    throw;
  }
  std::vector<uint8_t> memory(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* info = reinterpret_cast<BITMAPINFO*>(memory.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(PixelFormatBits(format));
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biClrUsed = static_cast<DWORD>(image.FColors.size());
  std::memcpy(info->bmiColors, image.FColors.data(), image.FColors.size() * sizeof(uint32_t));
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), image.FBits, info, DIB_RGB_COLORS);
  DeleteDC(dc);
  DeleteObject(bitmap);
  TakeImage(image);
  Changed();
}

// Hands the bitmap to the caller, who then has to delete it. The object is left empty but keeps
// its format, colours and palette, and no change is reported.
HBITMAP TBitmap::ReleaseHandle() {
  FreeContext();
  HBITMAP handle = FHandle;
  FHandle = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
  return handle;
}

void TBitmap::FreeImage() {
  DeleteImage();
  Changed();
}

// Built on first use from the colour table and kept. The bitmap still owns the result; use
// ReleasePalette to take it over. Null for a true-colour bitmap that was given no palette.
HPALETTE TBitmap::Palette() {
  if (!FPalette) FPalette = PaletteOf(FColors);
  return FPalette;
}

// Takes ownership of the palette and deletes the previous one. On an indexed bitmap its entries
// also replace the colour table; the pixel indexes stay the same, so the picture changes its
// colours.
void TBitmap::SetPalette(HPALETTE palette) {
  if (palette == FPalette) return;
  FreeContext();
  if (FPalette) DeleteObject(FPalette);
  FPalette = palette;
  int bits = PixelFormatBits(FPixelFormat);
  if (palette && bits && bits <= 8) {
    PALETTEENTRY entries[256];
    // The count is limited to the depth, at most 256, so the array cannot overflow and a 4-bit
    // bitmap takes 16 entries at most.
    UINT n = GetPaletteEntries(palette, 0, 1u << bits, entries);
    if (n > 0) {
      FColors.clear();
      for (UINT i = 0; i < n; ++i) FColors.push_back(Quad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue));
      // The section's own table can only be changed while it is selected into a context, so
      // MemoryDC() creates one here.
      if (FHandle) SetDIBColorTable(MemoryDC(), 0, n, reinterpret_cast<const RGBQUAD*>(FColors.data()));
      // The memory context realised the old palette; take it fresh next time.
      FreeContext();
    }
  }
  Changed();
}

HPALETTE TBitmap::ReleasePalette() {
  // Palette() runs first, so an indexed bitmap yields a palette even if none was built yet. The
  // context is freed before the caller gets it, as a selected palette cannot safely be deleted.
  // The caller owns the result.
  HPALETTE palette = Palette();
  FreeContext();
  FPalette = nullptr;
  return palette;
}

// In automatic mode, or in fixed mode without a colour, the bottom left pixel decides, so drawing
// on that pixel changes what is transparent. An empty bitmap has no pixel to ask and gives
// clDefault.
TColor TBitmap::TransparentColor() {
  if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
  if (Empty()) return clDefault;
  return Canvas()->Pixels(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
  FTransparentColor = color;
  // Choosing a colour switches to fixed mode, and clDefault switches back to reading it from the
  // picture.
  FTransparentMode = color == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
  if (mode == FTransparentMode) return;
  FTransparentMode = mode;
  if (mode == tmAuto) FTransparentColor = clDefault;
  Changed();
}

void TBitmap::Changed() { TGraphic::Changed(); }

// Makes an independent copy of picture, colours, palette and transparency. Other sources go to the
// base class.
void TBitmap::Assign(const TPersistent& source) {
  auto* bitmap = dynamic_cast<const TBitmap*>(&source);
  if (!bitmap) {
    TGraphic::Assign(source);
    return;
  }
  if (bitmap == this) return;
  // Reading the source may create its memory context, which is not a const operation; its picture
  // is not altered.
  auto& from = const_cast<TBitmap&>(*bitmap);
  TBitmap image;
  image.NewImage(from.FWidth, from.FHeight, from.FPixelFormat, &from.FColors);
  if (!from.Empty()) {
    if (from.FBits && image.FBits) {
      GdiFlush();
      // Both sections have the same width and format, so their rows have equal length and the
      // whole block can be copied at once. The flush before it completes drawing still queued on
      // the source.
      std::memcpy(image.FBits, from.FBits, static_cast<size_t>(from.RowBytes()) * static_cast<size_t>(from.FHeight));
    } else {
      BitBlt(image.MemoryDC(), 0, 0, from.FWidth, from.FHeight, from.MemoryDC(), 0, 0, SRCCOPY);
      GdiFlush();
    }
  }
  TakeImage(image);
  // TakeImage may have kept this object's old palette on a true-colour picture. Indexed pictures
  // need no copy, since Palette() builds one from the copied colours.
  if (FPalette) DeleteObject(FPalette);
  FPalette = nullptr;
  if (from.FPalette && FColors.empty()) {
    // A palette of its own on a true-colour bitmap: copy its entries.
    PALETTEENTRY entries[256];
    UINT n = GetPaletteEntries(from.FPalette, 0, 256, entries);
    std::vector<uint32_t> colors;
    for (UINT i = 0; i < n; ++i) colors.push_back(Quad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue));
    FPalette = PaletteOf(colors);
  }
  FTransparentColor = from.FTransparentColor;
  FTransparentMode = from.FTransparentMode;
  SetTransparent(from.Transparent());
  Changed();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& r) {
  if (Empty()) return;
  HDC source = MemoryDC();
  HDC dest = canvas.Handle();
  // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them, which
  // would distort the colours. The old mode is restored at the end because the context belongs to
  // the canvas.
  int oldMode = SetStretchBltMode(dest, COLORONCOLOR);
  // If the system function cannot be had, a transparent bitmap is drawn opaque like any other.
  const auto transparentBlt = Transparent() ? MsImg32Api().TransparentBlt : nullptr;
  if (transparentBlt) {
    TColor key = ColorToRGB(TransparentColor()) & 0xFFFFFF;
    transparentBlt(dest, r.Left, r.Top, r.Width(), r.Height(), source, 0, 0, FWidth, FHeight, static_cast<UINT>(key));
  } else {
    StretchBlt(dest, r.Left, r.Top, r.Width(), r.Height(), source, 0, 0, FWidth, FHeight, canvas.CopyMode());
  }
  if (oldMode) SetStretchBltMode(dest, oldMode);
}

// ---------------------------------------------------------------------------
// BMP files

void TBitmap::ReadBmp(const uint8_t* data, size_t size, bool fileHeader, size_t& used) {
  TBmpReader in(data, size);
  size_t info = 0;
  uint32_t pixelOffset = 0;
  if (fileHeader) {
    if (size < 14 + 12) throw EInvalidGraphic("Bitmap image is not valid: the data is too short (%d bytes)", {static_cast<int64_t>(size)});
    if (in.U16(0) != 0x4D42) throw EInvalidGraphic("Bitmap image is not valid: the signature is not \"BM\"");
    pixelOffset = in.U32(10);
    info = 14;
  }
  uint32_t infoSize = in.U32(info);
  bool core = infoSize == 12;
  if (!core && (infoSize < 40 || infoSize > 4096))
    throw EInvalidGraphic("Bitmap image is not valid: header size %u", {infoSize});
  in.Need(info, infoSize);

  int64_t width, height;
  uint32_t planes, bits, compression = BI_RGB, colorsUsed = 0;
  if (core) {
    width = in.U16(info + 4);
    height = in.U16(info + 6);
    planes = in.U16(info + 8);
    bits = in.U16(info + 10);
  } else {
    width = static_cast<int32_t>(in.U32(info + 4));
    height = static_cast<int32_t>(in.U32(info + 8));
    planes = in.U16(info + 12);
    bits = in.U16(info + 14);
    compression = in.U32(info + 16);
    colorsUsed = in.U32(info + 32);
  }
  bool topDown = height < 0;
  // The 64-bit type matters: the lowest 32-bit height becomes 2147483648, which the next check
  // refuses, while in 32 bits it could not be negated.
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    throw EInvalidGraphic("Bitmap image is not valid: size %d x %d", {width, topDown ? -height : height});
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > MaxPixels)
    throw EInvalidGraphic("Bitmap image is too large (%d x %d)", {width, height});
  if (planes != 1) throw EInvalidGraphic("Bitmap image is not valid: %u planes", {planes});
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw EInvalidGraphic("Bitmap image is not valid: %u bits per pixel", {bits});
  bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  if (!(compression == BI_RGB || (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4) ||
        (compression == BI_BITFIELDS && (bits == 16 || bits == 32))))
    throw EInvalidGraphic("Bitmap compression %u with %u bits per pixel is not supported", {compression, bits});
  if (rle && topDown) throw EInvalidGraphic("Bitmap image is not valid: compressed rows cannot be top-down");

  // Channel masks: in the header from 52 bytes on, else right after a 40-byte one.
  size_t tableStart = info + infoSize;
  uint32_t masks[3] = {0, 0, 0};
  // Without masks in the file, 16-bit pixels hold 5 bits per channel with red on top. These masks
  // apply unless BI_BITFIELDS replaces them.
  if (bits == 16) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; }
  if (bits == 32) { masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF; }
  if (compression == BI_BITFIELDS) {
    size_t at = infoSize >= 52 ? info + 40 : tableStart;
    for (int i = 0; i < 3; ++i) masks[i] = in.U32(at + 4 * static_cast<size_t>(i));
    // Masks behind a short header take up 12 bytes, so whatever follows starts that much later.
    if (infoSize < 52) tableStart += 12;
    if (!masks[0] || !masks[1] || !masks[2]) throw EInvalidGraphic("Bitmap image is not valid: an empty channel mask");
  }

  std::vector<uint32_t> colors;
  if (bits <= 8) {
    // A count of 0 stands for the full table, for example 256 entries at 8 bits. A larger count
    // than the depth allows is refused, so NewImage has nothing to cut off.
    uint32_t count = colorsUsed ? colorsUsed : (1u << bits);
    if (count > (1u << bits)) throw EInvalidGraphic("Bitmap image is not valid: %u colours for %u bits", {count, bits});
    size_t entry = core ? 3 : 4;
    const uint8_t* table = in.At(tableStart, static_cast<uint64_t>(count) * entry);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* q = table + i * entry;
      colors.push_back(Quad(q[2], q[1], q[0]));
    }
    tableStart += static_cast<size_t>(count) * entry;
  }
  if (!fileHeader) pixelOffset = static_cast<uint32_t>(tableStart);
  if (pixelOffset < tableStart && fileHeader && pixelOffset < info + infoSize)
    throw EInvalidGraphic("Bitmap image is not valid: pixel offset %u inside the header", {pixelOffset});

  uint64_t rowBytes = RowBytesOf(static_cast<uint64_t>(width), static_cast<int>(bits));
  // 16-bit pixels are widened to 24 bits on reading, as there is no 16-bit format here.
  TPixelFormat format = bits == 16 ? pf24bit : FormatOfBits(static_cast<int>(bits));
  TBitmap image;
  if (rle) {
    // This checks that the offset lies within the data, so the subtraction for left cannot wrap.
    const uint8_t* p = in.At(pixelOffset, 0);
    size_t left = size - pixelOffset;
    image.NewImage(static_cast<int>(width), static_cast<int>(height), format, &colors);
    uint8_t* pixels = image.FBits;
    uint64_t stride = static_cast<uint64_t>(image.RowBytes());
    uint64_t x = 0, y = 0; // y counts rows from the bottom, as the file does
    size_t i = 0;
    // Writes one colour index and moves right. Every decoded pixel passes through this check, so
    // damaged data cannot write outside the picture.
    auto put = [&](uint8_t index) {
      if (x >= static_cast<uint64_t>(width) || y >= static_cast<uint64_t>(height))
        throw EInvalidGraphic("Bitmap image is not valid: compressed data runs outside the picture");
      uint8_t* row = pixels + y * stride;
      if (bits == 8) {
        row[x] = index;
      } else {
        uint8_t& b = row[x / 2];
        // At 4 bits the left pixel of a pair is the high nibble: x = 0 fills the upper half of
        // byte 0, x = 1 the lower half. The other half is preserved.
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
      }
      ++x;
    };
    auto byte = [&]() -> uint8_t {
      if (i >= left) throw EInvalidGraphic("Bitmap image is not valid: the compressed data ends early");
      return p[i++];
    };
    bool done = false;
    while (!done) {
      uint8_t count = byte();
      uint8_t value = byte();
      if (count > 0) {
        // A run repeats one byte. At 4 bits its two nibbles alternate: count 5 with value 0x3A
        // gives 3, A, 3, A, 3.
        for (int k = 0; k < count; ++k)
          put(bits == 8 ? value : static_cast<uint8_t>((k & 1) ? (value & 0x0F) : (value >> 4)));
      } else if (value == 0) { // end of line
        x = 0;
        ++y;
      } else if (value == 1) { // end of picture
        done = true;
      } else if (value == 2) { // move
        // Pixels skipped by a move keep index 0 from the blank section. The new position may lie
        // outside the picture: put refuses a bad x, and the check below a bad y.
        x += byte();
        y += byte();
      } else { // a literal run of value pixels, padded to 16 bits
        // The run's length in bytes: 5 pixels at 4 bits take 3 bytes. That is odd, so one padding
        // byte is skipped after the run.
        size_t run = bits == 8 ? value : (value + 1u) / 2u;
        for (int k = 0; k < value; ++k) {
          if (bits == 8) {
            put(byte());
          } else {
            // Two pixels per byte; the second nibble of the last byte may be unused.
            if ((k & 1) == 0) {
              uint8_t b = byte();
              put(static_cast<uint8_t>(b >> 4));
              if (k + 1 < value) put(static_cast<uint8_t>(b & 0x0F));
            }
          }
        }
        if (run & 1) byte();
      }
      if (y > static_cast<uint64_t>(height)) throw EInvalidGraphic("Bitmap image is not valid: compressed data runs outside the picture");
      // A full picture ends the loop even if no end-of-picture code follows.
      if (y == static_cast<uint64_t>(height)) done = true;
    }
    used = pixelOffset + i;
  } else {
    uint64_t need = rowBytes * static_cast<uint64_t>(height);
    // Checked before NewImage, so a file that is cut short fails before memory for the picture is
    // allocated.
    if (!in.Has(pixelOffset, need))
      throw EInvalidGraphic("Bitmap image is not valid: %d bytes of pixels expected, %d present",
                            {static_cast<int64_t>(need), static_cast<int64_t>(pixelOffset <= size ? size - pixelOffset : 0)});
    const uint8_t* source = in.At(pixelOffset, need);
    image.NewImage(static_cast<int>(width), static_cast<int>(height), format, &colors);
    uint64_t stride = static_cast<uint64_t>(image.RowBytes());
    int shift[3], maskBits[3];
    for (int c = 0; c < 3; ++c) MaskShape(masks[c], shift[c], maskBits[c]);
    // Memory is bottom-up, so a bottom-up file is copied row for row. In a top-down file of 4
    // rows, file row 0 goes to memory row 3.
    for (int64_t row = 0; row < height; ++row) {
      const uint8_t* from = source + static_cast<uint64_t>(row) * rowBytes;
      // File row `row` is picture row (height-1-row) bottom-up, or row top-down.
      uint64_t memoryRow = topDown ? static_cast<uint64_t>(height - 1 - row) : static_cast<uint64_t>(row);
      uint8_t* to = image.FBits + memoryRow * stride;
      if (bits == 16 || compression == BI_BITFIELDS) {
        int outBytes = format == pf24bit ? 3 : 4;
        for (int64_t x = 0; x < width; ++x) {
          uint32_t pixel = bits == 16 ? static_cast<uint32_t>(from[x * 2] | (from[x * 2 + 1] << 8))
                                      : static_cast<uint32_t>(from[x * 4] | (from[x * 4 + 1] << 8) |
                                                              (from[x * 4 + 2] << 16)) |
                                            (static_cast<uint32_t>(from[x * 4 + 3]) << 24);
          uint8_t* out = to + x * outBytes;
          // Pixels in memory are ordered blue, green, red, while the masks are ordered red, green,
          // blue; hence index 2 first.
          out[0] = MaskChannel(pixel, masks[2], shift[2], maskBits[2]);
          out[1] = MaskChannel(pixel, masks[1], shift[1], maskBits[1]);
          out[2] = MaskChannel(pixel, masks[0], shift[0], maskBits[0]);
          if (outBytes == 4) out[3] = 0;
        }
      } else {
        // Width and depth are the same on both sides, so a file row has exactly the length of a
        // memory row, padding included.
        std::memcpy(to, from, static_cast<size_t>(rowBytes));
      }
    }
    used = pixelOffset + static_cast<size_t>(need);
  }
  // Removes the old palette explicitly, because TakeImage would leave it in place on a true-colour
  // picture.
  HPALETTE palette = ReleasePalette();
  if (palette) DeleteObject(palette);
  TakeImage(image);
}

// Reads the rest of the stream at once, decodes the bitmap at its start and then sets the position
// just behind the bytes used, so data stored after a bitmap can still be read.
void TBitmap::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t available = stream.Size() - start;
  if (available < 0) available = 0;
  if (available > (int64_t(1) << 31)) throw EInvalidGraphic("Bitmap image is too large (%d bytes)", {available});
  std::string data(static_cast<size_t>(available), '\0');
  stream.ReadBuffer(data.data(), available);
  size_t used = 0;
  ReadBmp(reinterpret_cast<const uint8_t*>(data.data()), data.size(), true, used);
  stream.SetPosition(start + static_cast<int64_t>(used));
  Changed();
}

// Writes a bottom-up, uncompressed file with a 40-byte header. Compressed or 16-bit input is
// therefore saved in the form it was decoded to.
void TBitmap::SaveToStream(TStream& stream) {
  // A device bitmap has no pixel memory to write, so a copy is converted to a section and saved.
  // This object keeps its own handle and format.
  if (FPixelFormat == pfDevice && !Empty()) {
    TBitmap copy;
    copy.Assign(*this);
    copy.SetHandleType(bmDIB);
    copy.SaveToStream(stream);
    return;
  }
  int bits = PixelFormatBits(FPixelFormat);
  // Reached with an empty device bitmap, which is written as headers without pixels.
  if (!bits) bits = 32;
  uint32_t colors = static_cast<uint32_t>(FColors.size());
  uint64_t imageSize = RowBytesOf(static_cast<uint64_t>(FWidth), bits) * static_cast<uint64_t>(FHeight);
  // The pixels start at 54 for true colour and at 54 + 1024 = 1078 with a table of 256 colours.
  uint32_t offset = 14 + 40 + colors * 4;
  stream.WriteU16(0x4D42);
  stream.WriteU32(static_cast<uint32_t>(offset + imageSize));
  stream.WriteU32(0);
  stream.WriteU32(offset);
  stream.WriteU32(40);
  stream.WriteI32(FWidth);
  stream.WriteI32(FHeight);
  stream.WriteU16(1);
  stream.WriteU16(static_cast<uint16_t>(bits));
  stream.WriteU32(BI_RGB);
  stream.WriteU32(static_cast<uint32_t>(imageSize));
  stream.WriteI32(3780); // 96 pixels per inch, in pixels per metre
  stream.WriteI32(3780);
  stream.WriteU32(colors);
  stream.WriteU32(0);
  for (uint32_t q : FColors) stream.WriteU32(q);
  if (imageSize) {
    GdiFlush();
    if (bits != 32) {
      stream.WriteBuffer(FBits, static_cast<int64_t>(imageSize)); // rows are bottom-up in memory, as in the file
    } else {
      // A 32-bit pixel here is xRGB: GDI leaves its high byte 0 and themed
      // drawing sets it to 255, so a picture carries a mix. Readers take a
      // high byte that is not 0 everywhere as alpha and show the rest of the
      // picture as transparent; the file's byte is reserved, so write 0.
      const auto* pixels = reinterpret_cast<const uint32_t*>(FBits);
      std::vector<uint32_t> row(static_cast<size_t>(FWidth));
      for (int y = 0; y < FHeight; ++y) {
        // A 32-bit row needs no padding, so rows are exactly FWidth values apart.
        const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
        for (size_t x = 0; x < row.size(); ++x) row[x] = src[x] & 0x00FFFFFFu;
        stream.WriteBuffer(row.data(), static_cast<int64_t>(row.size() * sizeof(uint32_t)));
      }
    }
  }
}

// The pixels are copied out of the resource, so the bitmap does not depend on the module
// afterwards.
void TBitmap::LoadFromResourceName(HINSTANCE module, const std::string& name) {
  std::wstring wide = AnsiToWide(name);
  HRSRC resource = FindResourceW(module, wide.c_str(), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw EResNotFound("Resource %s not found", {name});
  size_t used = 0;
  ReadBmp(static_cast<const uint8_t*>(data), SizeofResource(module, resource), false, used);
  Changed();
}

// ---------------------------------------------------------------------------
// TIcon

TIcon::~TIcon() { Clear(); }

// Destroys the icon and forgets the file data, but keeps the requested size for the next load. It
// does not report a change.
void TIcon::Clear() {
  if (FHandle) DestroyIcon(FHandle);
  FHandle = nullptr;
  FWidth = FHeight = 0;
  FData.clear();
}

// Records a wish for the next load; the current icon is not resized. 0 means that no size is asked
// for.
void TIcon::SetWidth(int width) { FRequestedWidth = std::max(0, width); }
void TIcon::SetHeight(int height) { FRequestedHeight = std::max(0, height); }

// Takes ownership of the icon. Its size is read before the old one is cleared, so an invalid
// handle throws and leaves the object unchanged. Clear also drops FData, so callers who have file
// data must store it after this call.
void TIcon::SetHandle(HICON icon) {
  if (icon == FHandle) return;
  int width = 0, height = 0;
  if (icon) {
    ICONINFO ii{};
    if (!GetIconInfo(icon, &ii)) throw EInvalidGraphicOperation("Not an icon handle");
    BITMAP bm{};
    HBITMAP shape = ii.hbmColor ? ii.hbmColor : ii.hbmMask;
    if (GetObjectW(shape, sizeof(bm), &bm)) {
      width = bm.bmWidth;
      height = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2; // a mask alone holds AND and XOR halves
    }
    // GetIconInfo creates copies of both bitmaps for the caller, and they would leak if they were
    // not deleted here.
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
  }
  Clear();
  FHandle = icon;
  FWidth = width;
  FHeight = height;
  Changed();
}

HICON TIcon::ReleaseHandle() {
  HICON icon = FHandle;
  // Cleared first so that Clear does not destroy the icon now handed to the caller. The file data
  // is dropped, so the object cannot be saved afterwards.
  FHandle = nullptr;
  Clear();
  return icon;
}

void TIcon::Assign(const TPersistent& source) {
  auto* icon = dynamic_cast<const TIcon*>(&source);
  if (!icon) {
    TGraphic::Assign(source);
    return;
  }
  if (icon == this) return;
  std::string data = icon->FData;
  // The handle is duplicated because both objects destroy their own. FData follows afterwards, as
  // SetHandle empties it.
  SetHandle(icon->FHandle ? CopyIcon(icon->FHandle) : nullptr);
  FData = std::move(data);
}

// .ico layout: reserved u16 (0), type u16 (1 = icon), count u16, then count
// entries of 16 bytes (width u8, height u8 — 0 means 256 —, colours u8,
// reserved u8, planes u16, bits u16, bytes u32, offset u32).
void TIcon::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t available = std::max<int64_t>(0, stream.Size() - start);
  if (available > (int64_t(1) << 28)) throw EInvalidGraphic("Icon image is too large");
  std::string data(static_cast<size_t>(available), '\0');
  stream.ReadBuffer(data.data(), available);
  TBmpReader in(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  if (data.size() < 6 || in.U16(0) != 0 || in.U16(2) != 1) throw EInvalidGraphic("Icon image is not valid");
  unsigned count = in.U16(4);
  if (count == 0 || !in.Has(6, 16ull * count)) throw EInvalidGraphic("Icon image is not valid: %u images", {count});
  unsigned best = 0;
  int bestScore = -1;
  for (unsigned i = 0; i < count; ++i) {
    size_t e = 6 + 16 * static_cast<size_t>(i);
    int w = data[e] ? static_cast<uint8_t>(data[e]) : 256;
    int h = data[e + 1] ? static_cast<uint8_t>(data[e + 1]) : 256;
    // Without a requested size the first image is taken.
    if (!FRequestedWidth && !FRequestedHeight) break;
    // The score falls with the distance from the requested size: for 32 x 32 an image of 48 x 48
    // loses 32 points and one of 32 x 32 none. On a tie the earlier entry stays.
    int score = 0x7FFFFFF - std::abs(w - FRequestedWidth) - std::abs(h - FRequestedHeight);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  size_t e = 6 + 16 * static_cast<size_t>(best);
  uint32_t bytes = in.U32(e + 8), offset = in.U32(e + 12);
  // Both numbers come from the file, so the range is checked before a pointer is formed from it.
  if (bytes < 40 || !in.Has(offset, bytes)) throw EInvalidGraphic("Icon image is not valid: image data outside the file");
  int w = data[e] ? static_cast<uint8_t>(data[e]) : 256;
  int h = data[e + 1] ? static_cast<uint8_t>(data[e + 1]) : 256;
  HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(data.data() + offset), bytes, TRUE, 0x00030000, w, h,
                                        LR_DEFAULTCOLOR);
  if (!icon) throw EInvalidGraphic("Icon image is not valid");
  // Finds the end of the icon as the furthest byte that an entry refers to, limited to the data
  // present. One image of 1128 bytes at offset 22 gives 1150. The data is cut there and the stream
  // is left at that position.
  size_t end = 6 + 16 * static_cast<size_t>(count);
  for (unsigned i = 0; i < count; ++i) {
    size_t entry = 6 + 16 * static_cast<size_t>(i);
    end = std::max<size_t>(end, static_cast<size_t>(in.U32(entry + 12)) + in.U32(entry + 8));
  }
  end = std::min(end, data.size());
  data.resize(end);
  SetHandle(icon);
  FData = std::move(data);
  stream.SetPosition(start + static_cast<int64_t>(end));
}

void TIcon::SaveToStream(TStream& stream) {
  // The bytes that were loaded are written back unchanged, with all their images. An icon set from
  // a handle or a resource has no such bytes and cannot be saved.
  if (FData.empty()) throw EInvalidGraphicOperation("Cannot save an icon that was not loaded from a file");
  stream.WriteBytes(FData);
}

void TIcon::LoadFromResourceName(HINSTANCE module, const std::string& name) {
  std::wstring wide = AnsiToWide(name);
  auto icon = static_cast<HICON>(
      LoadImageW(module, wide.c_str(), IMAGE_ICON, FRequestedWidth, FRequestedHeight, LR_DEFAULTCOLOR));
  if (!icon) throw EResNotFound("Resource %s not found", {name});
  SetHandle(icon);
}

void TIcon::Draw(TCanvas& canvas, const TRect& r) {
  if (FHandle) DrawIconEx(canvas.Handle(), r.Left, r.Top, FHandle, r.Width(), r.Height(), 0, nullptr, DI_NORMAL);
}

namespace {
// Kept between calls because the depth is asked for often but changes only with the display mode;
// DisplayModeChanged resets it.
int KnownDisplayBits = 0; // 0: to be asked
} // namespace

int DisplayBitsPerPixel() {
  if (KnownDisplayBits == 0) {
    HDC dc = GetDC(nullptr);
    // Without a screen context 32 bits are assumed, and this value is kept too until the next
    // reset.
    KnownDisplayBits = dc ? GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) : 32;
    if (dc) ReleaseDC(nullptr, dc);
  }
  return KnownDisplayBits;
}

void DisplayModeChanged() { KnownDisplayBits = 0; }

int DeviceBitsPerPixel(HDC dc) {
  // A window's context has the depth of the display, so the remembered value is used. Memory and
  // printer contexts belong to no window and are asked directly.
  if (WindowFromDC(dc)) return DisplayBitsPerPixel();
  return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
}
