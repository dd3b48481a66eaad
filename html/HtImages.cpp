/*
 * Turns BMP and JPEG data into bitmaps fit for the current screen depth, makes one-bit
 * transparency masks and paints a picture through such a mask. Loading goes from file to stream,
 * then signature check, decoding, the optional mask and last the conversion for the screen. The
 * mask comes before the conversion because the conversion may change the colours it is keyed on.
 * TDib is the bridge to a screen bitmap: it reads a bitmap into memory as header and bits, then
 * creates a new one from them. Loaders return bitmaps the caller owns, and the screen conversions
 * also take over the bitmap they are given.
 */
#include "html/HtImages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "html/HtColorReduction.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"

namespace {

// Puts the lowest byte first whatever the machine's own order: the bytes 'G', 'I', 'F', '8' (47 49
// 46 38 hex) give 0x38464947. The casts come before the shifts so that a high top byte never
// reaches a sign bit.
uint32_t Word32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Releases a GDI context made here, whatever happens on the way.
struct TScreenDC {
  HDC DC = GetDC(nullptr);
  ~TScreenDC() { ReleaseDC(nullptr, DC); }
};

} // namespace

TImageKind DetectImageKind(const uint8_t* data, size_t size) {
  // The minimum length also covers the reads of the first five bytes below; shorter data counts as
  // unknown even when its signature matches.
  if (!data || size < 20) return ikUnknown;
  uint16_t first = static_cast<uint16_t>(data[0] | data[1] << 8);
  uint32_t first32 = Word32(data);
  if (first == 0x4D42) return ikBmp;
  if (first32 == 0x38464947) return data[4] == '9' ? ikGif89 : ikGif87;
  if (first32 == 0x474E5089) return ikPng;
  if (first == 0xD8FF) return ikJpeg;
  return ikUnknown;
}

// A missing file, a read error and undecodable data all end as null with a null mask, so the
// caller has one failure case to handle.
TBitmap* LoadPictureFromFile(const std::string& fileName, int& transparencyKind, TBitmap*& mask) {
  mask = nullptr;
  if (!FileExists(fileName)) return nullptr;
  try {
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    return LoadPictureFromStream(&stream, transparencyKind, mask);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// transparencyKind works both ways: the value 1 on entry asks for a mask keyed on the picture's
// own corner pixel, and a JPEG resets it to 0, even if its decoding then fails.
TBitmap* LoadPictureFromStream(TStream* stream, int& transparencyKind, TBitmap*& mask) {
  mask = nullptr;
  if (!stream) return nullptr;
  try {
    if (stream->Size() < 20) return nullptr;
    uint8_t head[20];
    // Reading starts at the beginning wherever the caller left the position, and the second rewind
    // gives the decoder the signature bytes again.
    stream->SetPosition(0);
    stream->ReadBuffer(head, sizeof(head));
    stream->SetPosition(0);
    TImageKind kind = DetectImageKind(head, sizeof(head));
    std::unique_ptr<TBitmap> bitmap;
    if (kind == ikJpeg) {
      transparencyKind = 0; // a JPEG picture has no transparent colour
      TJpegMod jpeg;
      jpeg.LoadFromStream(*stream);
      jpeg.SetPixelFormat(ScreenColorBits > 8 ? jf24Bit : jf8Bit);
      if (ScreenColorBits == 8 && !jpeg.Grayscale()) jpeg.SetPalette(CopyEnginePalette(EnginePalette));
      jpeg.DIBNeeded();
      TBitmap* decoded = jpeg.DecodedBitmap();
      if (!decoded) return nullptr;
      bitmap = std::make_unique<TBitmap>();
      // The result is a bitmap of its own because jpeg, which produced the decoded one, ends with
      // this block.
      bitmap->Assign(*decoded);
    } else if (kind == ikBmp) {
      bitmap = std::make_unique<TBitmap>();
      bitmap->LoadFromStream(*stream);
    } else {
      return nullptr; // PNG, GIF and unknown data are not decoded
    }
    if (bitmap->Empty()) return nullptr;
    std::unique_ptr<TBitmap> newMask;
    // This also blackens the transparent pixels in the bitmap itself. If no mask can be made, the
    // picture is still returned, without one.
    if (transparencyKind == 1) newMask.reset(MakeTransparencyMask(*bitmap, false, 0));
    TBitmap* result = ConvertForScreen(bitmap.release());
    // No picture, no mask: nobody would own it.
    if (result) mask = newMask.release();
    return result;
  } catch (const std::exception&) {
    // Damaged or unreadable data: the caller shows the failed picture.
    return nullptr;
  }
}

// Returns a one-bit mask, white where the bitmap has the key colour, and turns those same pixels
// black in the bitmap passed in. The caller owns the mask; null means an empty bitmap or a
// failure.
TBitmap* MakeTransparencyMask(TBitmap& bitmap, bool colorGiven, TColor color) {
  try {
    int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0) return nullptr;
    // Read and blacken in 32 bits, where black always exists.
    if (bitmap.PixelFormat() != pf32bit && bitmap.PixelFormat() != pf24bit) bitmap.SetPixelFormat(pf32bit);
    int step = bitmap.PixelFormat() == pf32bit ? 4 : 3;
    uint32_t key;
    if (colorGiven) {
      TColor rgb = ColorToRGB(color);
      // Only the three colour bytes stay, since the pixels below are compared without a fourth
      // byte.
      key = static_cast<uint32_t>(rgb & 0xFFFFFF);
    } else {
      // With no colour given, the leftmost pixel of the bottom row sets the key. Pixels lie in
      // memory as blue, green, red, while a TColor has red lowest: bytes 10 20 30 hex give
      // 0x102030. The key must be read before the loop, which blackens this pixel too.
      const uint8_t* p = static_cast<const uint8_t*>(bitmap.ScanLine(h - 1));
      key = static_cast<uint32_t>(p[2] | p[1] << 8 | p[0] << 16);
    }
    bitmap.SetTransparentColor(static_cast<TColor>(key));
    auto mask = std::make_unique<TBitmap>(w, h, pf1bit);
    for (int y = 0; y < h; ++y) {
      auto* src = static_cast<uint8_t*>(bitmap.ScanLine(y));
      auto* dst = static_cast<uint8_t*>(mask->ScanLine(y));
      std::memset(dst, 0, static_cast<size_t>((w + 7) / 8));
      for (int x = 0; x < w; ++x) {
        uint8_t* p = src + static_cast<ptrdiff_t>(x) * step;
        uint32_t c = static_cast<uint32_t>(p[2] | p[1] << 8 | p[0] << 16);
        if (c == key) {
          // The leftmost pixel is the highest bit of its byte: x = 10 sets bit 0x20 of byte 1.
          dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
          p[0] = p[1] = p[2] = 0;
        }
      }
    }
    bitmap.SetTransparent(false);
    bitmap.SetModified(true);
    return mask.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Takes ownership of bitmap in every case and returns either the same object or a replacement, so
// the caller must go on with the result only. Null or an empty bitmap gives null.
TBitmap* ConvertForScreen(TBitmap* bitmap) {
  if (!bitmap) return nullptr;
  std::unique_ptr<TBitmap> owned(bitmap);
  if (owned->Empty()) return nullptr;
  if (ScreenColorBits <= 8) {
    if (owned->HandleType() == bmDIB) {
      TBitmap* reduced = ReduceToPalette(*owned, ScreenColorBits == 8 ? pcEnginePalette : pcDefaultPalette);
      return reduced;
    }
    return ToScreenBitmap(owned.release());
  }
  // On screens deeper than 8 bits, a picture of more than 8 bits passes unchanged; shallower ones
  // are rebuilt in the screen's format.
  if (PixelFormatBits(owned->PixelFormat()) > 8) return owned.release();
  return ToScreenBitmap(owned.release());
}

// Consumes bitmap, also when it throws. Null or empty input gives null, whereas a failure to
// create the screen bitmap raises EOutOfResources.
TBitmap* ToScreenBitmap(TBitmap* bitmap) {
  std::unique_ptr<TBitmap> owned(bitmap);
  if (!owned || owned->Empty()) return nullptr;
  HBITMAP handle;
  {
    TScreenDC screen;
    HDC dc = CreateCompatibleDC(screen.DC);
    HPALETTE old = nullptr;
    if (EnginePalette) {
      old = SelectPalette(dc, EnginePalette, FALSE);
      RealizePalette(dc);
    }
    try {
      TDib dib(dc, *owned);
      handle = dib.CreateScreenBitmap();
    } catch (...) {
      // The former palette goes back before the context is deleted, on this path as on the normal
      // one, so EnginePalette is not left selected in it.
      if (old) SelectPalette(dc, old, FALSE);
      DeleteDC(dc);
      throw;
    }
    if (old) SelectPalette(dc, old, FALSE);
    DeleteDC(dc);
  }
  if (!handle) throw EOutOfResources("Out of system resources");
  auto result = std::make_unique<TBitmap>();
  result->SetHandle(handle);
  if (ScreenColorBits == 8 && !result->Palette()) result->SetPalette(CopyEnginePalette(EnginePalette));
  return result.release();
}

// Rows are padded to whole 32-bit units. Five pixels of 24 bits are 120 bits, so (120 + 31) / 32 =
// 4 units, or 16 bytes.
int DibRowBytes(int bits) { return (bits + 31) / 32 * 4; }

// The steps depend on each other: the header gives the size of the bits, and reading needs both. A
// destructor does not run for a constructor that throws, so the handler frees what was already
// allocated.
TDib::TDib(HDC dc, TBitmap& bitmap) {
  try {
    HBITMAP handle = bitmap.Handle();
    PrepareHeader(handle);
    AllocateBits(static_cast<int>(Header()->bmiHeader.biSizeImage));
    ReadBits(dc, handle, bitmap.Palette());
  } catch (...) {
    FreeAll();
    throw;
  }
}

TDib::~TDib() { FreeAll(); }

void TDib::PrepareHeader(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) throw EInvalidGraphic("Bitmap image is not valid");
  int bits = info.bmBitsPixel * info.bmPlanes;
  // 16 and 32 bit pictures are read as 24 bit, which needs no colour table after the header.
  if (bits == 16 || bits == 32) bits = 24;
  // Up to 8 bits, a table of 4-byte colours follows the 40-byte header: 40 + 4 * 256 = 1064 bytes
  // for 8 bits, 48 for 1 bit.
  FHeaderSize = bits <= 8 ? 40 + 4 * (1 << bits) : 40;
  // The product with the height is taken in 64 bits and limited, because AllocateBits receives the
  // size as an int.
  int64_t size = static_cast<int64_t>(DibRowBytes(bits * info.bmWidth)) * info.bmHeight;
  if (size <= 0 || size > 0x7FFFFFFF) throw EOutOfMemory("Out of memory");
  FHeader.assign(static_cast<size_t>(FHeaderSize), '\0');
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = info.bmWidth;
  h.biHeight = info.bmHeight;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(size);
  std::memcpy(FHeader.data(), &h, sizeof(h));
}

void TDib::AllocateBits(int size) {
  if (size > 65279) {
    // FBitsHandle also records which allocator was used: FreeAll unlocks and frees the handle when
    // it is set, and otherwise uses delete[].
    FBitsHandle = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
    if (!FBitsHandle) throw EOutOfMemory("Out of memory");
    FBits = static_cast<uint8_t*>(GlobalLock(FBitsHandle));
    if (!FBits) throw EOutOfMemory("Out of memory");
  } else {
    FBits = new uint8_t[static_cast<size_t>(size)];
  }
  FBitsSize = size;
}

void TDib::ReadBits(HDC dc, HBITMAP bitmap, HPALETTE palette) {
  HPALETTE old = nullptr;
  if (palette) {
    old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  auto* info = reinterpret_cast<BITMAPINFO*>(FHeader.data());
  // Besides filling FBits, this writes the colour table into FHeader for pictures of 8 bits or
  // less, so the buffer must already have PrepareHeader's full size.
  int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info->bmiHeader.biHeight), FBits, info, DIB_RGB_COLORS);
  if (old) SelectPalette(dc, old, FALSE);
  if (rows == 0) throw EOutOfMemory("Out of memory");
}

// The new bitmap holds its own copy of the pixels, so it outlives this object. The caller owns the
// handle and must check it for null.
HBITMAP TDib::CreateScreenBitmap() {
  TScreenDC screen;
  HPALETTE old = nullptr;
  if (EnginePalette) {
    old = SelectPalette(screen.DC, EnginePalette, FALSE);
    RealizePalette(screen.DC);
  }
  HBITMAP result = CreateDIBitmap(screen.DC, &Header()->bmiHeader, CBM_INIT, FBits, Header(), DIB_RGB_COLORS);
  if (old) SelectPalette(screen.DC, old, FALSE);
  return result;
}

// Leaves every member empty, so a repeated call does nothing.
void TDib::FreeAll() {
  if (FBitsHandle) {
    GlobalUnlock(FBitsHandle);
    GlobalFree(FBitsHandle);
  } else {
    delete[] FBits;
  }
  FBitsHandle = nullptr;
  FBits = nullptr;
  FBitsSize = 0;
  FHeader.clear();
}

// Mind the parameter order: height before width and y before x. The mask is white where the
// destination must show through.
void DrawMaskedStretched(HDC dc, TBitmap& picture, TBitmap& mask, int height, int width, int y, int x) {
  if (picture.Empty() || mask.Empty()) return;
  // Working copies: the picture's transparent pixels are blackened here, never in the shared picture.
  TBitmap pictureCopy, maskCopy;
  pictureCopy.Assign(picture);
  maskCopy.Assign(mask);
  // The released handles no longer belong to the copies, so they are deleted by hand at the end,
  // after being deselected from their contexts.
  HBITMAP work = pictureCopy.ReleaseHandle();
  HBITMAP maskBitmap = maskCopy.ReleaseHandle();
  HDC workDC = CreateCompatibleDC(dc);
  HGDIOBJ oldWork = SelectObject(workDC, work);
  POINT source{picture.Width(), picture.Height()};
  POINT dest{width, height};
  DPtoLP(workDC, &source, 1);
  DPtoLP(workDC, &dest, 1);
  HBITMAP mono = CreateBitmap(source.x, source.y, 1, 1, nullptr);
  // The probe shows the colour depth of dc. Its sides are at least 1 because a zero size would
  // yield a monochrome bitmap and make any device look one-bit. On a one-bit device, or without
  // the helper bitmaps, nothing is drawn but the cleanup still runs.
  HBITMAP probe = CreateCompatibleBitmap(dc, std::max<int>(dest.x, 1), std::max<int>(dest.y, 1));
  BITMAP probeInfo{};
  bool oneBit = !probe || !GetObjectW(probe, sizeof(probeInfo), &probeInfo) ||
                probeInfo.bmPlanes * probeInfo.bmBitsPixel == 1;
  if (!oneBit && mono) {
    HDC monoDC = CreateCompatibleDC(dc);
    HDC maskDC = CreateCompatibleDC(dc);
    HGDIOBJ oldMono = SelectObject(monoDC, mono);
    HGDIOBJ oldMask = SelectObject(maskDC, maskBitmap);
    SetMapMode(monoDC, GetMapMode(dc));
    BitBlt(monoDC, 0, 0, source.x, source.y, maskDC, 0, 0, NOTSRCCOPY);
    COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    int oldStretch = SetStretchBltMode(dc, WHITEONBLACK);
    // First of three steps: AND with the mask keeps the destination D under white and clears it
    // under black. Next the inverted mask blackens the transparent pixels of the working copy, and
    // last OR joins the two. A transparent pixel ends as D | 0 = D, an opaque one as 0 | P = P.
    StretchBlt(dc, x, y, width, height, maskDC, 0, 0, source.x, source.y, SRCAND);
    SetBkColor(workDC, RGB(255, 255, 255));
    SetTextColor(workDC, RGB(0, 0, 0));
    BitBlt(workDC, 0, 0, source.x, source.y, monoDC, 0, 0, SRCAND);
    // The mask was stretched with WHITEONBLACK, which favours white pixels when shrinking; the
    // picture drops surplus rows and columns instead, so its colours are not mixed.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, x, y, width, height, workDC, 0, 0, source.x, source.y, SRCPAINT);
    SetStretchBltMode(dc, oldStretch);
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);
    SelectObject(monoDC, oldMono);
    SelectObject(maskDC, oldMask);
    DeleteDC(monoDC);
    DeleteDC(maskDC);
  }
  if (probe) DeleteObject(probe);
  if (mono) DeleteObject(mono);
  SelectObject(workDC, oldWork);
  DeleteDC(workDC);
  DeleteObject(work);
  DeleteObject(maskBitmap);
}
