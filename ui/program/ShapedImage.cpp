/*
 * An image control that gives its parent form the outline of a picture: pixels of the matching
 * colours are cut out of the window. A change of picture or colour rescans the bitmap into FShape,
 * which holds the outline as region data bytes, and ApplyShape makes a region of those bytes for
 * the form's window. While the component loads, setters only store their values; Loaded then
 * builds an outline if none was read from the stream and applies it when active. A press on the
 * image, or on a chosen caption bar control, can also move the form.
 */
#include "ui/program/ShapedImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// A colour holds red in its lowest byte, then green, then blue: 0x0000FF is pure red.
uint8_t RedOf(TColor c) { return static_cast<uint8_t>(c & 0xFF); }
uint8_t GreenOf(TColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
uint8_t BlueOf(TColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// Each channel is compared on its own: with a tolerance of 10, red 200 is near 210 but not 211.
bool Near(TColor a, TColor b, int tolerance) {
  return std::abs(RedOf(a) - RedOf(b)) <= tolerance && std::abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
         std::abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

// A region made from the platform's region data; null when the data does
// not describe one.
HRGN RegionFromData(const std::vector<uint8_t>& data) {
  // Refusing short data first also keeps the size subtraction below from wrapping round.
  if (data.size() < sizeof(RGNDATAHEADER)) return nullptr;
  RGNDATAHEADER header;
  std::memcpy(&header, data.data(), sizeof header);
  // The header must name no more rectangles than the bytes hold, so that a
  // damaged stored outline is refused rather than read past its end.
  if (header.dwSize != sizeof(RGNDATAHEADER) || header.iType != RDH_RECTANGLES ||
      static_cast<uint64_t>(header.nCount) * sizeof(RECT) > data.size() - sizeof(RGNDATAHEADER))
    return nullptr;
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

} // namespace

LEXARO_CLASS_IMPL(TKAFormImage, TGraphicControl) {
  props.Integer("Color", &TKAFormImage::Color, &TKAFormImage::SetColor);
  props.Integer("ColorSimilarity", &TKAFormImage::ColorSimilarity, &TKAFormImage::SetColorSimilarity);
  props.Boolean("DragEntireArea", &TKAFormImage::DragEntireArea, &TKAFormImage::SetDragEntireArea);
  props.Boolean("Active", &TKAFormImage::Active, &TKAFormImage::SetActive);
}

TKAFormImage::TKAFormImage(TComponent* owner)
    : TGraphicControl(owner), FBitmap(std::make_unique<TBitmap>(0, 0, pf24bit)) {
  SetBounds(0, 0, 105, 105);
}

TKAFormImage::~TKAFormImage() { UnhookCaptionBar(); }

TCustomForm* TKAFormImage::ParentFormOfImage() const { return dynamic_cast<TCustomForm*>(Parent()); }

void TKAFormImage::SetPicture(const TBitmap& picture) {
  // Whatever the picture's own format, the copy has 24 bits per pixel, because BuildShape steps
  // through its rows three bytes at a time.
  FBitmap = std::make_unique<TBitmap>(picture.Width(), picture.Height(), pf24bit);
  if (picture.Width() > 0 && picture.Height() > 0)
    FBitmap->Canvas()->Draw(0, 0, const_cast<TBitmap*>(&picture));
  Invalidate();
  if (ComponentState() & csLoading) return;
  UpdateShape();
  if (FActive) ApplyShape(true);
}

void TKAFormImage::SetColor(TColor v) {
  FColor = v;
  FRed = RedOf(v);
  FGreen = GreenOf(v);
  FBlue = BlueOf(v);
  PropertyChanged(true);
}

void TKAFormImage::SetColorArray(const std::vector<TColor>& colors) {
  FColorArray = colors;
  // The list matters to the outline only in the two array modes; in the others the bitmap is not
  // scanned again.
  PropertyChanged(FColorMatching == ExactColorArray || FColorMatching == SimilarColorArray);
}

void TKAFormImage::SetColorMatching(TColorMatching v) {
  FColorMatching = v;
  PropertyChanged(true);
}

void TKAFormImage::SetColorSimilarity(int v) {
  FColorSimilarity = v;
  PropertyChanged(FColorMatching == Similar || FColorMatching == SimilarColorArray);
}

void TKAFormImage::PropertyChanged(bool shapeAffected) {
  if (ComponentState() & csLoading) return;
  if (shapeAffected) UpdateShape();
  if (FActive) ApplyShape(true);
}

void TKAFormImage::SetDragEntireArea(bool v) {
  FDragEntireArea = v;
  // Arms or disarms the next press at once; MouseDown sets the flag again from FDragEntireArea
  // after each press.
  FDragArmed = v;
}

void TKAFormImage::UnhookCaptionBar() {
  if (FCaptionBarControl && FCaptionBarHook) FCaptionBarControl->UnhookWindowProc(FCaptionBarHook);
  // No free notification was asked for when the image is its own caption bar, so none is removed.
  if (FCaptionBarControl && FCaptionBarControl != this) FCaptionBarControl->RemoveFreeNotification(this);
  FCaptionBarHook = 0;
}

void TKAFormImage::SetCaptionBarControl(TControl* control) {
  if (control == FCaptionBarControl) return;
  UnhookCaptionBar();
  FCaptionBarControl = control;
  if (!control) return;
  // The image already receives its own presses, so dragging is switched on and no hook is set.
  if (control == this) {
    SetDragEntireArea(true);
    return;
  }
  control->FreeNotification(this);
  FCaptionBarHook = control->HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_LBUTTONDOWN) {
      next(msg);
      return;
    }
    // A press on the caption bar moves the form as a press on the image would.
    FDragArmed = true;
    // The bar's own handling is skipped, since next is not called; the image takes the press with
    // the drag armed.
    WindowProc(msg);
  });
}

void TKAFormImage::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // The control is going away: its window procedure goes with it, so the
  // hook is only forgotten.
  if (operation == opRemove && component == FCaptionBarControl) {
    FCaptionBarControl = nullptr;
    FCaptionBarHook = 0;
  }
}

void TKAFormImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (FDragArmed) {
    // The press may have captured the mouse, which the system's move loop needs for itself.
    ReleaseCapture();
    if (TCustomForm* form = ParentFormOfImage()) {
      // A handler replaces the system move. Otherwise SC_MOVE with HTCAPTION in its low bits
      // starts the move as a press on the title bar would.
      if (OnStartFormDrag) OnStartFormDrag(form);
      else SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    }
  } else {
    TGraphicControl::MouseDown(button, shift, x, y);
  }
  // A press from the caption bar arms one drag only, unless the entire area drags.
  FDragArmed = FDragEntireArea;
}

// True means the pixel is cut out of the form. Pixels carry only the low 24 bits, so in Exact mode
// a colour with higher bits set matches none of them.
bool TKAFormImage::MatchesColor(TColor c) const {
  switch (FColorMatching) {
  case Exact:
    return c == FColor;
  case Similar:
    return std::abs(RedOf(c) - FRed) <= FColorSimilarity && std::abs(GreenOf(c) - FGreen) <= FColorSimilarity &&
           std::abs(BlueOf(c) - FBlue) <= FColorSimilarity;
  case ExactColorArray:
    return std::find(FColorArray.begin(), FColorArray.end(), c) != FColorArray.end();
  case SimilarColorArray:
    for (TColor listed : FColorArray)
      if (Near(c, listed, FColorSimilarity)) return true;
    return false;
  }
  return false;
}

void TKAFormImage::UpdateShape() {
  // Without a parent form the present FShape is kept.
  if (ParentFormOfImage()) BuildShape();
}

void TKAFormImage::BuildShape() {
  const int w = FBitmap->Width();
  const int h = FBitmap->Height();
  // One rectangle, one pixel high, for each run of matching pixels in a row. The right edge is
  // exclusive: if columns 0, 1 and 4 match in row 7, the runs are {0, 7, 2, 8} and {4, 7, 5, 8}.
  std::vector<RECT> cut;
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(FBitmap->ScanLine(y));
    const auto pixel = [&](int x) {
      // Taken from the start of the row, so padding at a row's end does not matter.
      const uint8_t* p = row + 3 * x; // blue, green, red
      return static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16));
    };
    int x = 0;
    while (x < w) {
      const int start = x;
      while (x < w && MatchesColor(pixel(x))) ++x;
      if (x > start) cut.push_back(RECT{start, y, x, y + 1});
      while (x < w && !MatchesColor(pixel(x))) ++x;
    }
  }
  HRGN outline = CreateRectRgn(0, 0, w, h);
  if (!cut.empty()) {
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + cut.size() * sizeof(RECT));
    RGNDATAHEADER header{};
    header.dwSize = sizeof header;
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(cut.size());
    header.nRgnSize = static_cast<DWORD>(cut.size() * sizeof(RECT));
    header.rcBound = RECT{0, 0, w, h};
    std::memcpy(data.data(), &header, sizeof header);
    std::memcpy(data.data() + sizeof header, cut.data(), cut.size() * sizeof(RECT));
    // All runs become one region in a single call, so only one subtraction from the full rectangle
    // is needed. If the call fails, the outline stays the full rectangle.
    HRGN cutRegion = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    if (cutRegion) {
      CombineRgn(outline, outline, cutRegion, RGN_DIFF);
      DeleteObject(cutRegion);
    }
  }
  FShape.clear();
  // The first call only asks for the size; the second must fill exactly that many bytes, or the
  // outline is dropped.
  const DWORD size = GetRegionData(outline, 0, nullptr);
  if (size > 0) {
    FShape.resize(size);
    if (GetRegionData(outline, size, reinterpret_cast<RGNDATA*>(FShape.data())) != size) FShape.clear();
  }
  DeleteObject(outline);
}

void TKAFormImage::ApplyShape(bool active) {
  // Stored even while loading, so that Loaded knows whether to apply the outline.
  FActive = active;
  if (ComponentState() & csLoading) return;
  TCustomForm* form = ParentFormOfImage();
  if (!form) return;
  HRGN region = nullptr;
  // Inactive, clNone, or an empty or refused FShape all leave the region null.
  if (active && FColor != clNone) region = RegionFromData(FShape);
  // The system owns a region once it is set; null gives the normal outline.
  if (!SetWindowRgn(form->Handle(), region, TRUE) && region) DeleteObject(region);
}

void TKAFormImage::Loaded() {
  TGraphicControl::Loaded();
  // An outline read from the stream is kept as it is; the bitmap is scanned only when there is
  // none.
  if (FShape.empty()) UpdateShape();
  if (FActive) ApplyShape(true);
}

void TKAFormImage::Paint() {
  if (FBitmap->Width() > 0 && FBitmap->Height() > 0) Canvas()->Draw(0, 0, FBitmap.get());
}

void TKAFormImage::WriteFormShape(TStream& stream) const {
  // An empty outline writes nothing, not even a length; ReadFormShape takes an empty stream as no
  // outline.
  if (FShape.empty()) return;
  stream.WriteU32(static_cast<uint32_t>(FShape.size()));
  stream.WriteBuffer(FShape.data(), static_cast<int64_t>(FShape.size()));
}

void TKAFormImage::ReadFormShape(TStream& stream) {
  const int64_t available = stream.Size() - stream.Position();
  if (available <= 0) {
    FShape.clear();
    if (TCustomForm* form = ParentFormOfImage(); form && form->HandleAllocated())
      SetWindowRgn(form->Handle(), nullptr, TRUE);
    return;
  }
  const uint32_t length = stream.ReadU32();
  // The length itself took 4 of the available bytes: with 104 available, at most 100 may follow.
  if (length > available - 4) throw EReadError("The stored outline is longer than its data");
  std::vector<uint8_t> data(length);
  if (length) stream.ReadBuffer(data.data(), length);
  // Moved in last, so that a read that throws leaves the old outline in place.
  FShape = std::move(data);
}

void TKAFormImage::WriteColorArrayData(TStream& stream) const {
  if (FColorArray.empty()) return;
  // This is the number of colours, not of bytes: three colours take 4 + 12 = 16 bytes.
  stream.WriteU32(static_cast<uint32_t>(FColorArray.size()));
  for (TColor c : FColorArray) stream.WriteI32(c);
}

void TKAFormImage::ReadColorArrayData(TStream& stream) {
  const int64_t available = stream.Size() - stream.Position();
  if (available <= 0) {
    FColorArray.clear();
    return;
  }
  const uint32_t count = stream.ReadU32();
  // Widened to 64 bits before multiplying, as a count of 0x40000000 would otherwise wrap to 0 and
  // pass.
  if (static_cast<int64_t>(count) * 4 > available - 4) throw EReadError("The stored colour list is longer than its data");
  for (uint32_t i = 0; i < count; ++i) FColorArray.push_back(stream.ReadI32());
}
