// Image lists over the system's image list (32-bit colour with a mask).
#include "platform/gui/ImageLists.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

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
  // shows) twice. Making that one-bit bitmap took a context and a bitmap of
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
    PatBlt(ShapeDC, index * Width, 0, Width, Height, WHITENESS);
    ImageList_Draw(list, index, ShapeDC, index * Width, 0, ILD_MASK);
    ShapeKnown[static_cast<size_t>(index)] = true;
  }
  return ShapeDC;
}

void TCustomImageList::TDrawCache::Learn(HIMAGELIST list, int index) {
  State[static_cast<size_t>(index)] = System;
  static constexpr uint32_t kGrounds[4] = {0x00000000, 0xFFFFFFFF, 0x55555555, 0xAAAAAAAA};
  const int w = Width, h = Height, stride = w * static_cast<int>(State.size());
  uint32_t* bits = nullptr;
  HBITMAP samples = CreateDib32(w * 4, h, &bits);
  if (!samples) return;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(samples);
    return;
  }
  HGDIOBJ old = SelectObject(dc, samples);
  for (int y = 0; y < h; ++y)
    for (int k = 0; k < 4; ++k) std::fill_n(bits + y * w * 4 + k * w, w, kGrounds[k]);
  GdiFlush();
  for (int k = 0; k < 4; ++k) ImageList_DrawEx(list, index, dc, k * w, 0, 0, 0, CLR_DEFAULT, CLR_NONE, Style);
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
        ColorBits[y * stride + index * w + x] = color;
        MaskBits[y * stride + index * w + x] = mask;
      }
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(samples);
  if (keep) State[static_cast<size_t>(index)] = Kept;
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
  return GetDeviceCaps(dc, BITSPIXEL) >= 24;
}

} // namespace

bool TCustomImageList::DrawCached(HDC dc, int x, int y, int index, UINT style) {
  int count = Count();
  if (!FullColourTarget(dc)) return false;
  if (!FDrawCache || FDrawCache->Style != style || static_cast<int>(FDrawCache->State.size()) != count ||
      FDrawCache->Width != FWidth || FDrawCache->Height != FHeight)
    FDrawCache = std::make_unique<TDrawCache>(style, FWidth, FHeight, count);
  TDrawCache& cache = *FDrawCache;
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
  // The image's shape from its mask (black where it shows), painted twice.
  int count = Count();
  if (!FDrawCache || static_cast<int>(FDrawCache->State.size()) != count || FDrawCache->Width != FWidth ||
      FDrawCache->Height != FHeight)
    FDrawCache = std::make_unique<TDrawCache>(PlainStyle(drawing), FWidth, FHeight, count);
  HDC shape = FDrawCache->Shape(FHandle, index);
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
  FDrawCache.reset();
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
