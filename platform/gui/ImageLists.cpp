// Image lists over the system's image list (32-bit colour with a mask).
#include "platform/gui/ImageLists.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// The system's image list selects a bitmap into its own context while it
// copies it, which fails for a bitmap that is selected elsewhere (a
// TBitmap's canvas may hold its own): it gets a private 32-bit copy.
HBITMAP SectionCopy(TBitmap& source) {
  HBITMAP copy = CreateDib32(source.Width(), source.Height(), nullptr);
  if (!copy) throw EOutOfResources("Cannot make a bitmap of %d x %d for an image list", {source.Width(), source.Height()});
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, copy);
  BitBlt(dc, 0, 0, source.Width(), source.Height(), source.Canvas()->Handle(), 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteDC(dc);
  return copy;
}

// A monochrome copy of mask: white pixels become 1 (transparent), others 0.
HBITMAP MonochromeCopy(TBitmap& mask) {
  HBITMAP copy = CreateBitmap(mask.Width(), mask.Height(), 1, 1, nullptr);
  if (!copy) throw EOutOfResources("Cannot make a mask of %d x %d for an image list", {mask.Width(), mask.Height()});
  HDC source = mask.Canvas()->Handle();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, copy);
  COLORREF oldBk = SetBkColor(source, RGB(255, 255, 255));
  BitBlt(dc, 0, 0, mask.Width(), mask.Height(), source, 0, 0, SRCCOPY);
  SetBkColor(source, oldBk);
  SelectObject(dc, old);
  DeleteDC(dc);
  return copy;
}

// Pattern where the source is black, the destination where it is white
// (D = ((D xor P) and S) xor P).
constexpr DWORD ropPatternWhereBlack = 0x00B8074A;

} // namespace

// ---- The draw cache ---------------------------------------------------------------

// Under Wine one draw by the system's image list costs a few hundred
// microseconds, so that a toolbar of thirty buttons took ten milliseconds.
// What a plain draw does to the destination is therefore learnt once per
// image: drawn onto four known backgrounds, every bit of the result is either
// fixed or the destination's own bit, and the image is then drawn as
// (destination AND mask) OR colour, two blits from bitmaps kept here, which
// leaves the same pixels. An image whose draw mixes with the destination
// (partial alpha, blending) is not kept and the system draws it each time.
struct TCustomImageList::TDrawCache {
  enum : uint8_t { Unknown, Kept, System };
  UINT Style = 0;
  int Width = 0, Height = 0;
  HBITMAP ColorBitmap = nullptr, MaskBitmap = nullptr;
  uint32_t* ColorBits = nullptr;
  uint32_t* MaskBits = nullptr;
  HDC ColorDC = nullptr, MaskDC = nullptr;
  HGDIOBJ OldColor = nullptr, OldMask = nullptr;
  std::vector<uint8_t> State;
  // A disabled image is painted through its shape (black where the image
  // shows and is not white) twice. Making that one-bit bitmap took a context and a bitmap of
  // its own on every draw, about as long as painting the rest of a toolbar
  // button: the shapes are kept side by side in one strip, each made when
  // its image is first drawn disabled.
  HBITMAP ShapeStrip = nullptr;
  HDC ShapeDC = nullptr;
  HGDIOBJ OldShape = nullptr;
  std::vector<bool> ShapeKnown;

  TDrawCache(UINT style, int width, int height, int count);
  ~TDrawCache();
  TDrawCache(const TDrawCache&) = delete;
  TDrawCache& operator=(const TDrawCache&) = delete;
  bool Ready() const { return ColorDC && MaskDC; }
  void Learn(HIMAGELIST list, int index);
  bool LearnFromList(HIMAGELIST list, int index);
  // The list's whole mask, read at the first image learnt from it.
  std::vector<uint32_t> ListMask;
  // The context holding the shape of image index at (index * Width, 0);
  // null when no strip can be made.
  HDC Shape(HIMAGELIST list, int index);
};

TCustomImageList::TDrawCache::TDrawCache(UINT style, int width, int height, int count)
    : Style(style), Width(width), Height(height), State(static_cast<size_t>(count), Unknown) {
  // Lists of many large images are left to the system rather than held twice.
  if (static_cast<int64_t>(width) * height * count > (int64_t{1} << 22)) return;
  ColorBitmap = CreateDib32(width * count, height, &ColorBits);
  MaskBitmap = CreateDib32(width * count, height, &MaskBits);
  if (!ColorBitmap || !MaskBitmap) return;
  ColorDC = CreateCompatibleDC(nullptr);
  MaskDC = CreateCompatibleDC(nullptr);
  if (ColorDC) OldColor = SelectObject(ColorDC, ColorBitmap);
  if (MaskDC) OldMask = SelectObject(MaskDC, MaskBitmap);
}

TCustomImageList::TDrawCache::~TDrawCache() {
  if (ShapeDC) {
    SelectObject(ShapeDC, OldShape);
    DeleteDC(ShapeDC);
  }
  if (ShapeStrip) DeleteObject(ShapeStrip);
  if (ColorDC) {
    SelectObject(ColorDC, OldColor);
    DeleteDC(ColorDC);
  }
  if (MaskDC) {
    SelectObject(MaskDC, OldMask);
    DeleteDC(MaskDC);
  }
  if (ColorBitmap) DeleteObject(ColorBitmap);
  if (MaskBitmap) DeleteObject(MaskBitmap);
}

HDC TCustomImageList::TDrawCache::Shape(HIMAGELIST list, int index) {
  int count = static_cast<int>(State.size());
  if (!ShapeDC) {
    if (static_cast<int64_t>(Width) * count > 32767) return nullptr; // wider than a bitmap may be
    ShapeStrip = CreateBitmap(Width * count, Height, 1, 1, nullptr);
    ShapeDC = ShapeStrip ? CreateCompatibleDC(nullptr) : nullptr;
    if (!ShapeDC) return nullptr;
    OldShape = SelectObject(ShapeDC, ShapeStrip);
    ShapeKnown.assign(static_cast<size_t>(count), false);
  }
  if (!ShapeKnown[static_cast<size_t>(index)]) {
    // The image drawn onto white and taken to one bit, the white becoming
    // white: its white parts (a diskette's label, a printer's sheet) stay
    // open as its transparent ones do, and a disabled picture keeps its
    // drawing instead of turning into a solid blot of its outline.
    PatBlt(ShapeDC, index * Width, 0, Width, Height, WHITENESS);
    HBITMAP colour = CreateDib32(Width, Height, nullptr);
    HDC colourDC = colour ? CreateCompatibleDC(nullptr) : nullptr;
    if (!colourDC) {
      if (colour) DeleteObject(colour);
      return nullptr;
    }
    HGDIOBJ old = SelectObject(colourDC, colour);
    PatBlt(colourDC, 0, 0, Width, Height, WHITENESS);
    ImageList_Draw(list, index, colourDC, 0, 0, ILD_TRANSPARENT);
    ::SetBkColor(colourDC, RGB(255, 255, 255));
    BitBlt(ShapeDC, index * Width, 0, Width, Height, colourDC, 0, 0, SRCCOPY);
    SelectObject(colourDC, old);
    DeleteDC(colourDC);
    DeleteObject(colour);
    ShapeKnown[static_cast<size_t>(index)] = true;
  }
  return ShapeDC;
}

namespace {

// What the system's draw of image index with style leaves, as (colour, mask)
// per pixel such that (destination AND mask) OR colour gives it: the image
// is drawn onto four known backgrounds, and every bit of the result must be
// either fixed or the destination's own bit. False when a pixel mixes with
// the destination (partial alpha, blending). Rows of w are stride apart.
bool SampleSystemDraw(HIMAGELIST list, int index, UINT style, int w, int h, uint32_t* colors, uint32_t* masks,
                      int stride) {
  static constexpr uint32_t kGrounds[4] = {0x00000000, 0xFFFFFFFF, 0x55555555, 0xAAAAAAAA};
  uint32_t* bits = nullptr;
  HBITMAP samples = CreateDib32(w * 4, h, &bits);
  if (!samples) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(samples);
    return false;
  }
  HGDIOBJ old = SelectObject(dc, samples);
  for (int y = 0; y < h; ++y)
    for (int k = 0; k < 4; ++k) std::fill_n(bits + y * w * 4 + k * w, w, kGrounds[k]);
  GdiFlush();
  for (int k = 0; k < 4; ++k) ImageList_DrawEx(list, index, dc, k * w, 0, 0, 0, CLR_DEFAULT, CLR_NONE, style);
  GdiFlush();
  bool keep = true;
  for (int y = 0; y < h && keep; ++y)
    for (int x = 0; x < w && keep; ++x) {
      const uint32_t* row = bits + y * w * 4 + x;
      uint32_t onZero = row[0], onOnes = row[w];
      // Bits that were 1 on black and 0 on white follow the destination
      // inverted, which AND and OR cannot give.
      if (onZero & ~onOnes) keep = false;
      uint32_t mask = ~onZero & onOnes, color = onZero & onOnes;
      for (int b = 0; b < 32 && keep; b += 8) {
        uint32_t byte = (mask >> b) & 0xFF;
        if (byte != 0 && byte != 0xFF) keep = false;
      }
      for (int k = 2; k < 4 && keep; ++k)
        if (((kGrounds[k] & mask) | color) != row[k * w]) keep = false;
      if (keep) {
        colors[y * stride + x] = color;
        masks[y * stride + x] = mask;
      }
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(samples);
  return keep;
}

// How the system's draw of a masked image without alpha follows from the
// list's own bitmaps, as (colour, mask) per pixel: the image's colour with a
// fixed top byte where the mask holds the image, the destination where it
// does not; a half blend puts one fixed value on every other image pixel,
// those whose column plus row is odd or even as Phase says.
struct TMaskedDrawRule {
  bool Holds = false;
  uint32_t OpaqueTop = 0, OpaqueMask = 0;
  uint32_t ClearTop = 0, ClearMask = 0;
  int Phase = -1; // -1: no pixel is replaced
  uint32_t BlendColor = 0, BlendMask = 0;

  void Apply(int x, int y, uint32_t stored, bool clear, uint32_t& color, uint32_t& mask) const {
    if (clear) {
      color = (stored & 0xFFFFFF) | ClearTop;
      mask = ClearMask;
    } else if (Phase >= 0 && ((x + y) & 1) == Phase) {
      color = BlendColor;
      mask = BlendMask;
    } else {
      color = (stored & 0xFFFFFF) | OpaqueTop;
      mask = OpaqueMask;
    }
  }
};

// The list's own pixels of image index, top-down in rows of w, stride apart:
// colour as stored and true where the mask lets the destination through.
// False when the list's bitmaps cannot be read so, or the image has alpha
// (the system then blends it). maskRows keeps the list's whole mask, read
// once.
bool ReadListImage(HIMAGELIST list, int index, int w, int h, std::vector<uint32_t>& maskRows, uint32_t* colors,
                   bool* clear, int stride) {
  IMAGEINFO info{};
  if (!ImageList_GetImageInfo(list, index, &info) || !info.hbmImage || !info.hbmMask) return false;
  DIBSECTION image{};
  if (GetObjectW(info.hbmImage, sizeof(image), &image) != sizeof(image) || image.dsBm.bmBitsPixel != 32 ||
      !image.dsBm.bmBits || image.dsBmih.biCompression != BI_RGB)
    return false;
  const int listW = image.dsBm.bmWidth, listH = image.dsBm.bmHeight;
  const RECT& r = info.rcImage;
  BITMAP maskInfo{};
  if (r.right - r.left != w || r.bottom - r.top != h || r.left < 0 || r.top < 0 || r.right > listW ||
      r.bottom > listH || !GetObjectW(info.hbmMask, sizeof(maskInfo), &maskInfo) || maskInfo.bmWidth != listW ||
      maskInfo.bmHeight != listH)
    return false;
  if (maskRows.size() != static_cast<size_t>(listW) * listH) {
    maskRows.assign(static_cast<size_t>(listW) * listH, 0);
    if (!ReadPixels32(info.hbmMask, listW, listH, maskRows.data())) {
      maskRows.clear();
      return false;
    }
  }
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(image.dsBm.bmBits);
  const bool bottomUp = image.dsBmih.biHeight > 0;
  for (int y = 0; y < h; ++y) {
    const int listY = r.top + y;
    const uint32_t* row = pixels + static_cast<size_t>(bottomUp ? listH - 1 - listY : listY) * listW + r.left;
    const uint32_t* maskRow = maskRows.data() + static_cast<size_t>(listY) * listW + r.left;
    for (int x = 0; x < w; ++x) {
      if (row[x] >> 24) return false;
      colors[y * stride + x] = row[x];
      clear[y * stride + x] = (maskRow[x] & 0xFFFFFF) != 0;
    }
  }
  return true;
}

// The rule for a style, found once: an image of colours, black among them,
// and transparent pixels on both kinds of square is drawn by the system and
// read back both ways, and a rule holds only when it gives every pixel the
// system gave. The image is an odd number of pixels wide, so that a blend
// pattern that followed the destination rather than the image would not
// match on all four grounds.
TMaskedDrawRule FindMaskedDrawRule(UINT style) {
  constexpr int w = 5, h = 2, n = w * h;
  constexpr uint32_t kClear = 0x00FF00FF;
  static constexpr uint32_t kPixels[n] = {0x00123456, 0x00FEDCBA, 0x00000000, kClear,     0x0000FF80,
                                          0x00FEDCBA, kClear,     0x00123456, 0x00336699, 0x00000000};
  TMaskedDrawRule none;
  HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 1);
  if (!list) return none;
  uint32_t* bits = nullptr;
  HBITMAP strip = CreateDib32(w, h, &bits);
  uint32_t colors[n] = {}, masks[n] = {}, stored[n] = {};
  bool clear[n] = {};
  std::vector<uint32_t> maskRows;
  bool sampled = false;
  if (strip) {
    std::copy_n(kPixels, n, bits);
    GdiFlush();
    sampled = ImageList_AddMasked(list, strip, static_cast<COLORREF>(kClear)) == 0 &&
              SampleSystemDraw(list, 0, style, w, h, colors, masks, w) &&
              ReadListImage(list, 0, w, h, maskRows, stored, clear, w);
    DeleteObject(strip);
  }
  ImageList_Destroy(list);
  if (!sampled) return none;
  for (int phase = -1; phase <= 1; ++phase) {
    TMaskedDrawRule rule;
    rule.Phase = phase;
    // Each kind of pixel's fixed parts from its first pixel, then every
    // pixel checked against the rule.
    bool seen[3] = {};
    for (int i = 0; i < n; ++i) {
      const int x = i % w, y = i / w;
      const int kind = clear[i] ? 0 : phase >= 0 && ((x + y) & 1) == phase ? 1 : 2;
      if (seen[kind]) continue;
      seen[kind] = true;
      if (kind == 0) {
        rule.ClearTop = colors[i] & 0xFF000000;
        rule.ClearMask = masks[i];
      } else if (kind == 1) {
        rule.BlendColor = colors[i];
        rule.BlendMask = masks[i];
      } else {
        rule.OpaqueTop = colors[i] & 0xFF000000;
        rule.OpaqueMask = masks[i];
      }
    }
    bool holds = (rule.ClearMask & 0xFFFFFF) == 0xFFFFFF;
    for (int i = 0; i < n && holds; ++i) {
      uint32_t color = 0, mask = 0;
      rule.Apply(i % w, i / w, stored[i], clear[i], color, mask);
      holds = color == colors[i] && mask == masks[i] && clear[i] == (kPixels[i] == kClear);
    }
    if (holds) {
      rule.Holds = true;
      return rule;
    }
  }
  return none;
}

// The styles whose draws can be read from the list.
constexpr UINT kReadableStyles[3] = {ILD_NORMAL, ILD_TRANSPARENT, ILD_TRANSPARENT | ILD_BLEND50};

bool ReadableStyle(UINT style) {
  return std::find(std::begin(kReadableStyles), std::end(kReadableStyles), style) != std::end(kReadableStyles);
}

// The rule of each readable style, found when first asked for.
const TMaskedDrawRule* MaskedDrawRule(UINT style) {
  static TMaskedDrawRule rules[3];
  static bool found[3] = {};
  for (int i = 0; i < 3; ++i)
    if (kReadableStyles[i] == style) {
      if (!found[i]) {
        rules[i] = FindMaskedDrawRule(style);
        found[i] = true;
      }
      return rules[i].Holds ? &rules[i] : nullptr;
    }
  return nullptr;
}

} // namespace

bool TCustomImageList::TDrawCache::LearnFromList(HIMAGELIST list, int index) {
  // The rules are found on a list without a background colour.
  if (ImageList_GetBkColor(list) != CLR_NONE) return false;
  const TMaskedDrawRule* rule = MaskedDrawRule(Style);
  if (!rule) return false;
  const int w = Width, h = Height, stride = w * static_cast<int>(State.size());
  std::vector<uint32_t> colors(static_cast<size_t>(w) * h);
  std::unique_ptr<bool[]> clear(new bool[static_cast<size_t>(w) * h]);
  if (!ReadListImage(list, index, w, h, ListMask, colors.data(), clear.get(), w)) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t from = static_cast<size_t>(y) * w + x, to = static_cast<size_t>(y) * stride + index * w + x;
      rule->Apply(x, y, colors[from], clear[from], ColorBits[to], MaskBits[to]);
    }
  return true;
}

void TCustomImageList::TDrawCache::Learn(HIMAGELIST list, int index) {
  // Read from the list's own bitmaps where that gives the system's pixels:
  // drawing an image four times to learn it cost more than the draws it
  // saved while a window first shows its toolbars.
  if (LearnFromList(list, index)) {
    State[static_cast<size_t>(index)] = Kept;
    return;
  }
  const int stride = Width * static_cast<int>(State.size());
  const bool keep = SampleSystemDraw(list, index, Style, Width, Height, ColorBits + index * Width,
                                     MaskBits + index * Width, stride);
  State[static_cast<size_t>(index)] = keep ? Kept : System;
}

namespace {

UINT PlainStyle(TDrawingStyle drawing) {
  static constexpr UINT styles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
  return styles[drawing];
}

// The blits give the system's pixels only where no colour is reduced.
bool FullColourTarget(HDC dc) {
  if (GetObjectType(dc) == OBJ_MEMDC) {
    BITMAP bm{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    return bitmap && GetObjectW(bitmap, sizeof(bm), &bm) && bm.bmBitsPixel >= 24;
  }
  return DeviceBitsPerPixel(dc) >= 24;
}

} // namespace

TCustomImageList::TDrawCache& TCustomImageList::CacheFor(UINT style) {
  // One per style: a list drawn enabled and disabled, or by two kinds of
  // caller, keeps what it learnt for each.
  const int count = Count();
  for (auto& cache : FDrawCaches)
    if (cache->Style == style) {
      if (static_cast<int>(cache->State.size()) != count || cache->Width != FWidth || cache->Height != FHeight)
        cache = std::make_unique<TDrawCache>(style, FWidth, FHeight, count);
      return *cache;
    }
  FDrawCaches.push_back(std::make_unique<TDrawCache>(style, FWidth, FHeight, count));
  return *FDrawCaches.back();
}

bool TCustomImageList::DrawCached(HDC dc, int x, int y, int index, UINT style) {
  if (!FullColourTarget(dc)) return false;
  TDrawCache& cache = CacheFor(style);
  if (!cache.Ready()) return false;
  uint8_t& state = cache.State[static_cast<size_t>(index)];
  if (state == TDrawCache::Unknown) cache.Learn(FHandle, index);
  if (state != TDrawCache::Kept) return false;
  BitBlt(dc, x, y, FWidth, FHeight, cache.MaskDC, index * FWidth, 0, SRCAND);
  BitBlt(dc, x, y, FWidth, FHeight, cache.ColorDC, index * FWidth, 0, SRCPAINT);
  return true;
}

// ---- TChangeLink ----------------------------------------------------------------

TChangeLink::~TChangeLink() {
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::SetSender(TCustomImageList* value) {
  if (value == FSender) return;
  if (FSender) FSender->UnRegisterChanges(this);
  if (value) value->RegisterChanges(this);
}

void TChangeLink::Change() {
  // From a copy: the handler may free this link.
  if (TNotifyEvent handler = OnChange) handler(FSender);
}

// ---- TCustomImageList --------------------------------------------------------------

const TEnumInfo TDrawingStyleInfo{"TDrawingStyle", {"dsFocus", "dsSelected", "dsNormal", "dsTransparent"}};
const TEnumInfo TImageTypeInfo{"TImageType", {"itImage", "itMask"}};

LEXARO_CLASS_IMPL(TCustomImageList, TComponent) {}

TCustomImageList::TCustomImageList(TComponent* owner) : TCustomImageList(owner, 16, 16) {}

TCustomImageList::TCustomImageList(TComponent* owner, int width, int height) : TComponent(owner) {
  if (width < 1 || width > 256 || height < 1 || height > 256)
    throw EInvalidOperation("Invalid image size %d x %d", {width, height});
  FWidth = width;
  FHeight = height;
  CreateList();
}

TCustomImageList::~TCustomImageList() {
  for (TChangeLink* link : FLinks) link->FSender = nullptr;
  FLinks.clear();
  if (FHandle) ImageList_Destroy(FHandle);
}

void TCustomImageList::CreateList() {
  FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | ILC_MASK, 4, 4);
  if (!FHandle) throw EOutOfResources("Cannot create an image list of %d x %d", {FWidth, FHeight});
}

void TCustomImageList::SetWidth(int value) {
  SetSize(value, FHeight);
}

void TCustomImageList::SetHeight(int value) {
  SetSize(FWidth, value);
}

void TCustomImageList::SetSize(int width, int height) {
  if (width == FWidth && height == FHeight) return;
  if (width < 1 || width > 256 || height < 1 || height > 256)
    throw EInvalidOperation("Invalid image size %d x %d", {width, height});
  if (!ImageList_SetIconSize(FHandle, width, height))
    throw EOutOfResources("Cannot resize an image list to %d x %d", {width, height});
  FWidth = width;
  FHeight = height;
  Change();
}

int TCustomImageList::Count() const {
  return ImageList_GetImageCount(FHandle);
}

void TCustomImageList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EListError("Image index out of bounds (%d)", {index});
}

int TCustomImageList::Add(TBitmap& image, TBitmap* mask) {
  if (image.Empty() || image.Width() < FWidth)
    throw EInvalidOperation("A bitmap of %d x %d holds no image of width %d", {image.Width(), image.Height(), FWidth});
  HBITMAP copy = SectionCopy(image);
  HBITMAP maskCopy = nullptr;
  int index = -1;
  try {
    if (mask && !mask->Empty()) maskCopy = MonochromeCopy(*mask);
    index = ImageList_Add(FHandle, copy, maskCopy);
  } catch (...) {
    DeleteObject(copy);
    throw;
  }
  DeleteObject(copy);
  if (maskCopy) DeleteObject(maskCopy);
  if (index < 0) throw EOutOfResources("Cannot add images to an image list");
  Change();
  return index;
}

int TCustomImageList::AddMasked(TBitmap& image, TColor maskColor) {
  if (image.Empty() || image.Width() < FWidth)
    throw EInvalidOperation("A bitmap of %d x %d holds no image of width %d", {image.Width(), image.Height(), FWidth});
  // The system call blackens the masked pixels of the bitmap it gets: the
  // caller's bitmap stays as it is because it gets a copy.
  HBITMAP copy = SectionCopy(image);
  int index = ImageList_AddMasked(FHandle, copy, ColorToRGB(maskColor));
  DeleteObject(copy);
  if (index < 0) throw EOutOfResources("Cannot add images to an image list");
  Change();
  return index;
}

int TCustomImageList::AddIcon(TIcon& icon) {
  if (icon.Empty()) throw EInvalidOperation("An empty icon cannot be added to an image list");
  int index = ImageList_AddIcon(FHandle, icon.Handle());
  if (index < 0) throw EOutOfResources("Cannot add an icon to an image list");
  Change();
  return index;
}

void TCustomImageList::Delete(int index) {
  CheckIndex(index);
  ImageList_Remove(FHandle, index);
  Change();
}

void TCustomImageList::Clear() {
  ImageList_Remove(FHandle, -1);
  Change();
}

void TCustomImageList::LoadStripFromResource(HINSTANCE module, const std::string& name, int width, TColor maskColor,
                                             bool mapColors) {
  TBitmap strip;
  strip.LoadFromResourceName(module, name);
  LoadStrip(strip, width, maskColor, mapColors);
}

void TCustomImageList::LoadStrip(TBitmap& source, int width, TColor maskColor, bool mapColors) {
  TBitmap strip(source.Width(), source.Height());
  BitBlt(strip.Canvas()->Handle(), 0, 0, source.Width(), source.Height(), source.Canvas()->Handle(), 0, 0, SRCCOPY);
  if (mapColors) {
    static const struct {
      TColor From, To;
    } map[] = {{0xFFFFFF, clWindow}, {0xC0C0C0, clBtnFace}, {0x808080, clBtnShadow}, {0x000000, clBtnText}};
    TCanvas& c = *strip.Canvas();
    for (int y = 0; y < strip.Height(); ++y)
      for (int x = 0; x < strip.Width(); ++x) {
        TColor p = c.Pixels(x, y);
        for (const auto& m : map)
          if (p == m.From) {
            c.SetPixels(x, y, ColorToRGB(m.To));
            break;
          }
      }
  }
  if (maskColor == clDefault) maskColor = strip.Canvas()->Pixels(0, 0);
  BeginUpdate();
  try {
    SetSize(width > 0 ? width : width < 0 ? strip.Height() : FWidth, strip.Height());
    Clear();
    AddMasked(strip, maskColor);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The images first.. (added last) move to index, the later ones up: the
// system list copies one image onto another, so the others move up from the
// top and the new ones are written again where they belong.
void TCustomImageList::MoveImages(int first, int index, const std::function<void(int slot, int image)>& put) {
  int added = Count() - first;
  for (int k = first - 1; k >= index; --k) ImageList_Copy(FHandle, k + added, FHandle, k, ILCF_MOVE);
  if (index < first)
    for (int j = 0; j < added; ++j) put(index + j, j);
}

namespace {

// Image j of a strip cut into images width pixels wide.
std::unique_ptr<TBitmap> StripImage(TBitmap& strip, int j, int width) {
  auto image = std::make_unique<TBitmap>(width, strip.Height());
  BitBlt(image->Canvas()->Handle(), 0, 0, width, strip.Height(), strip.Canvas()->Handle(), j * width, 0, SRCCOPY);
  return image;
}

} // namespace

void TCustomImageList::InsertWith(int index, const std::function<int()>& add,
                                  const std::function<void(int slot, int image)>& put) {
  if (index < 0 || index > Count()) throw EListError("Image index out of bounds (%d)", {index});
  BeginUpdate();
  struct TEnd {
    TCustomImageList& List;
    ~TEnd() { List.EndUpdate(); }
  } end{*this};
  MoveImages(add(), index, put);
}

void TCustomImageList::Insert(int index, TBitmap& image, TBitmap* mask) {
  InsertWith(index, [&] { return Add(image, mask); }, [&](int slot, int j) {
    std::unique_ptr<TBitmap> part = StripImage(image, j, FWidth);
    std::unique_ptr<TBitmap> partMask = mask && !mask->Empty() ? StripImage(*mask, j, FWidth) : nullptr;
    Replace(slot, *part, partMask.get());
  });
}

void TCustomImageList::InsertMasked(int index, TBitmap& image, TColor maskColor) {
  InsertWith(index, [&] { return AddMasked(image, maskColor); },
             [&](int slot, int j) { ReplaceMasked(slot, *StripImage(image, j, FWidth), maskColor); });
}

void TCustomImageList::InsertIcon(int index, TIcon& icon) {
  InsertWith(index, [&] { return AddIcon(icon); }, [&](int slot, int) { ReplaceIcon(slot, icon); });
}

void TCustomImageList::Replace(int index, TBitmap& image, TBitmap* mask) {
  CheckIndex(index);
  if (image.Empty() || image.Width() < FWidth)
    throw EInvalidOperation("A bitmap of %d x %d holds no image of width %d", {image.Width(), image.Height(), FWidth});
  HBITMAP copy = SectionCopy(image);
  HBITMAP maskCopy = nullptr;
  try {
    if (mask && !mask->Empty()) maskCopy = MonochromeCopy(*mask);
  } catch (...) {
    DeleteObject(copy);
    throw;
  }
  BOOL done = ImageList_Replace(FHandle, index, copy, maskCopy);
  DeleteObject(copy);
  if (maskCopy) DeleteObject(maskCopy);
  if (!done) throw EOutOfResources("Cannot replace image %d", {index});
  Change();
}

void TCustomImageList::ReplaceMasked(int index, TBitmap& image, TColor maskColor) {
  CheckIndex(index);
  // The mask from the colour: white where the image has maskColor.
  TBitmap mask(image.Width(), image.Height());
  TColor key = ColorToRGB(maskColor);
  TBitmap shown(image.Width(), image.Height());
  BitBlt(shown.Canvas()->Handle(), 0, 0, image.Width(), image.Height(), image.Canvas()->Handle(), 0, 0, SRCCOPY);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      bool clear = shown.Canvas()->Pixels(x, y) == key;
      mask.Canvas()->SetPixels(x, y, clear ? clWhite : clBlack);
      // Masked pixels are black in the image, as the system's masked add leaves them.
      if (clear) shown.Canvas()->SetPixels(x, y, clBlack);
    }
  Replace(index, shown, &mask);
}

void TCustomImageList::ReplaceIcon(int index, TIcon& icon) {
  CheckIndex(index);
  if (icon.Empty()) throw EInvalidOperation("An empty icon cannot be put in an image list");
  if (ImageList_ReplaceIcon(FHandle, index, icon.Handle()) < 0) throw EOutOfResources("Cannot replace image %d", {index});
  Change();
}

bool TCustomImageList::Overlay(int imageIndex, int overlay) {
  if (overlay < 0 || overlay > 14 || imageIndex < 0 || imageIndex >= Count()) return false;
  return ImageList_SetOverlayImage(FHandle, imageIndex, overlay + 1) != FALSE;
}

TColor TCustomImageList::BkColor() const {
  COLORREF c = ImageList_GetBkColor(FHandle);
  return c == CLR_NONE ? clNone : static_cast<TColor>(c);
}

void TCustomImageList::SetBkColor(TColor v) {
  ImageList_SetBkColor(FHandle, v == clNone ? CLR_NONE : static_cast<COLORREF>(ColorToRGB(v)));
  Change();
}

void TCustomImageList::SetBlendColor(TColor v) {
  FBlendColor = v;
  Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle v) {
  FDrawingStyle = v;
  Change();
}

void TCustomImageList::SetImageType(TImageType v) {
  FImageType = v;
  Change();
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) {
  DrawWith(canvas, x, y, index, 0, FDrawingStyle, FImageType, enabled);
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index, TDrawingStyle style, TImageType type,
                            bool enabled) {
  DrawWith(canvas, x, y, index, 0, style, type, enabled);
}

void TCustomImageList::DrawFlags(HDC dc, int x, int y, int index, UINT flags) {
  if (index < 0 || index >= Count()) return;
  if (ReadableStyle(flags) && DrawCached(dc, x, y, index, flags)) return;
  ImageList_DrawEx(FHandle, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_NONE, flags);
}

void TCustomImageList::DrawOverlay(TCanvas& canvas, int x, int y, int index, int overlay, bool enabled) {
  if (overlay < 0 || overlay > 14) return;
  DrawWith(canvas, x, y, index, INDEXTOOVERLAYMASK(overlay + 1), FDrawingStyle, FImageType, enabled);
}

void TCustomImageList::DrawWith(TCanvas& canvas, int x, int y, int index, UINT extra, TDrawingStyle drawing,
                                TImageType type, bool enabled) {
  if (index < 0 || index >= Count()) return;
  HDC dc = canvas.Handle();
  if (enabled) {
    UINT style = PlainStyle(drawing) | extra | (type == itMask ? ILD_MASK : 0);
    COLORREF blend = FBlendColor == clNone ? CLR_NONE : FBlendColor == clDefault ? CLR_DEFAULT
                                                                                 : static_cast<COLORREF>(ColorToRGB(FBlendColor));
    bool plain = extra == 0 && type == itImage && (drawing == dsNormal || drawing == dsTransparent);
    if (plain && DrawCached(dc, x, y, index, style)) return;
    ImageList_DrawEx(FHandle, index, dc, x, y, 0, 0, CLR_DEFAULT, blend, style);
    return;
  }
  // The image's shape (black where it shows and is not white), painted twice.
  HDC shape = CacheFor(PlainStyle(drawing)).Shape(FHandle, index);
  if (!shape) return;
  int sx = index * FWidth;
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF oldBk = ::SetBkColor(dc, RGB(255, 255, 255));
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  BitBlt(dc, x + 1, y + 1, FWidth, FHeight, shape, sx, 0, ropPatternWhereBlack);
  SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
  BitBlt(dc, x, y, FWidth, FHeight, shape, sx, 0, ropPatternWhereBlack);
  SelectObject(dc, oldBrush);
  SetTextColor(dc, oldText);
  ::SetBkColor(dc, oldBk);
}

void TCustomImageList::GetIcon(int index, TIcon& icon) const {
  CheckIndex(index);
  HICON h = ImageList_GetIcon(FHandle, index, ILD_NORMAL);
  if (!h) throw EOutOfResources("Cannot make an icon of image %d", {index});
  icon.SetHandle(h);
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
  if (!link) return;
  if (link->FSender && link->FSender != this) link->FSender->UnRegisterChanges(link);
  if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) FLinks.push_back(link);
  link->FSender = this;
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
  auto it = std::find(FLinks.begin(), FLinks.end(), link);
  if (it == FLinks.end()) return;
  FLinks.erase(it);
  link->FSender = nullptr;
}

void TCustomImageList::BeginUpdate() {
  ++FUpdateCount;
}

void TCustomImageList::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) Change();
}

void TCustomImageList::Change() {
  FDrawCaches.clear();
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  FChanged = false;
  if (OnChange) OnChange(this);
  // A link may unregister (or free itself) while told: walk a copy and skip
  // links that left meanwhile.
  std::vector<TChangeLink*> links = FLinks;
  for (TChangeLink* link : links)
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->Change();
}

// ---- TImageList ------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TImageList, TCustomImageList) {
  props.Integer("Width", &TImageList::Width, &TImageList::SetWidth);
  props.Integer("Height", &TImageList::Height, &TImageList::SetHeight);
}
