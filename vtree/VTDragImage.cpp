/*
 * Shows a drag image by painting straight onto the screen. PrepareImage makes three bitmaps of the
 * image's size: FSource for the image with its alpha, FSaved for the screen under it and FMix for
 * the blend of both. RevealImage saves and paints, MoveImageTo restores, saves again and paints,
 * and FinishDrag restores and frees the bitmaps. FFlags decides which of these steps may run; when
 * the system's helper takes the image, no bitmaps are made.
 */
#include "vtree/VTDragImage.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/Ole.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTGlobals.h"

// Alpha falls with the distance from the centre, measured in units of the longer side: in a 200 x
// 100 image the centre gets 255, the middle of the left edge 255 * exp(-4), about 5, and the
// middle of the top edge 255 * exp(-2), about 35. Both bitmaps need 32 bits a pixel, and target
// must be at least as large as source.
void TVTDragImage::BuildAlphaMask(TBitmap& source, TBitmap& target) const {
  int w = source.Width(), h = source.Height();
  double m = std::max(w, h);
  COLORREF key = KeyColor == clNone ? CLR_INVALID : COLORREF(ColorToRGB(KeyColor));
  for (int r = 0; r < h; ++r) {
    auto* src = static_cast<uint32_t*>(source.ScanLine(r));
    auto* dst = static_cast<uint32_t*>(target.ScanLine(r));
    for (int c = 0; c < w; ++c) {
      uint32_t p = src[c];
      // A pixel holds red in bits 16 to 23, a COLORREF in its low byte, so the channels are
      // reordered before the comparison.
      COLORREF rgb = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      uint32_t alpha;
      if (key != CLR_INVALID && rgb == key)
        alpha = 0;
      else {
        double dx = (c - w / 2) / m, dy = (r - h / 2) / m;
        alpha = uint32_t(std::lround(255 * std::exp(-8 * std::sqrt(dx * dx + dy * dy))));
      }
      dst[c] = (dst[c] & 0x00FFFFFFu) | (alpha << 24);
    }
  }
}

void TVTDragImage::PrepareImage(TBitmap& image, TPoint imagePosition, TPoint hotSpot, IDataObject* dataObject) {
  // Puts back the screen under an earlier image before its bitmaps are replaced.
  FinishDrag();
  FFlags = 0;
  int w = image.Width(), h = image.Height();
  if (w <= 0 || h <= 0)
    return;
  // The mouse holds the system's image at its centre, as it holds ours.
  COLORREF key = KeyColor == clNone ? CLR_NONE : COLORREF(ColorToRGB(KeyColor));
  if (dataObject && SetDragImage(dataObject, image, {w / 2, h / 2}, key)) {
    FFlags = difSystemSupport;
    return;
  }
  FLastMouse = hotSpot;
  FSource = std::make_unique<TBitmap>(w, h);
  FMix = std::make_unique<TBitmap>(w, h);
  FSaved = std::make_unique<TBitmap>(w, h);
  if (PreBias != 0)
    BlendRect(image.Canvas()->Handle(), FSource->Canvas()->Handle(), {0, 0, w, h}, {0, 0}, bkUniform, 255, PreBias);
  else
    BitBlt(FSource->Canvas()->Handle(), 0, 0, w, h, image.Canvas()->Handle(), 0, 0, SRCCOPY);
  // Comes after the colour copy, which would overwrite the alpha; the key colour is looked up in
  // the image before any bias.
  BuildAlphaMask(image, *FSource);
  FScreenPosition = imagePosition;
  FFlags = difHidden | difDragging | difPrepared;
}

void TVTDragImage::CompositeToScreen(HDC screen) {
  int w = FSaved->Width(), h = FSaved->Height();
  // Blending off screen lets the screen change in one copy, without the bare background flashing
  // up between.
  BitBlt(FMix->Canvas()->Handle(), 0, 0, w, h, FSaved->Canvas()->Handle(), 0, 0, SRCCOPY);
  BlendRect(FSource->Canvas()->Handle(), FMix->Canvas()->Handle(), {0, 0, w, h}, {0, 0},
            FadeEdges || KeyColor != clNone ? bkScaledPerPixel : bkUniform, Opacity, PostBias);
  BitBlt(screen, FScreenPosition.X, FScreenPosition.Y, w, h, FMix->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TVTDragImage::RevealImage() {
  if ((FFlags & (difHidden | difDragging | difPrepared | difSystemSupport)) != (difHidden | difDragging | difPrepared))
    return;
  FFlags &= uint8_t(~difHidden);
  // Finishes batched drawing calls, so that the screen is read as it will stay.
  GdiFlush();
  HDC screen = GetDC(nullptr);
  BitBlt(FSaved->Canvas()->Handle(), 0, 0, FSaved->Width(), FSaved->Height(), screen, FScreenPosition.X,
         FScreenPosition.Y, SRCCOPY);
  CompositeToScreen(screen);
  ReleaseDC(nullptr, screen);
}

void TVTDragImage::HideImage() {
  if (!IsShowing())
    return;
  FFlags |= difHidden;
  HDC screen = GetDC(nullptr);
  BitBlt(screen, FScreenPosition.X, FScreenPosition.Y, FSaved->Width(), FSaved->Height(), FSaved->Canvas()->Handle(),
         0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
}

// Unlike MoveImageTo, answers false for a hidden image; on a restricted axis the mouse's motion
// does not count.
bool TVTDragImage::WouldMove(TPoint p) const {
  if (!IsShowing())
    return false;
  if (MoveRestriction == dmlHorizontal)
    return p.X != FLastMouse.X;
  if (MoveRestriction == dmlVertical)
    return p.Y != FLastMouse.Y;
  return p.X != FLastMouse.X || p.Y != FLastMouse.Y;
}

// The deltas are old minus new: from mouse X 100 to 110 dx is -10, and an image at 40 goes to 50.
// A hidden image moves too, without being painted.
bool TVTDragImage::MoveImageTo(TPoint p, bool forceRepaint) {
  int dx = FLastMouse.X - p.X, dy = FLastMouse.Y - p.Y;
  if (MoveRestriction == dmlHorizontal)
    dy = 0;
  if (MoveRestriction == dmlVertical)
    dx = 0;
  bool result = dx != 0 || dy != 0 || forceRepaint;
  if (!result)
    return false;
  if (IsShowing()) {
    // The whole image again: what lay under it goes back, the new place is
    // kept. (Small steps could move only the uncovered strips; the image is
    // small and a whole step stays correct for every distance.)
    HDC screen = GetDC(nullptr);
    BitBlt(screen, FScreenPosition.X, FScreenPosition.Y, FSaved->Width(), FSaved->Height(),
           FSaved->Canvas()->Handle(), 0, 0, SRCCOPY);
    // Runs while the image is off the screen, so that the tree's fresh pixels are the ones saved
    // next.
    if (forceRepaint && FTree && FTree->HandleAllocated())
      RedrawWindow(FTree->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_FRAME);
    FScreenPosition = {FScreenPosition.X - dx, FScreenPosition.Y - dy};
    BitBlt(FSaved->Canvas()->Handle(), 0, 0, FSaved->Width(), FSaved->Height(), screen, FScreenPosition.X,
           FScreenPosition.Y, SRCCOPY);
    CompositeToScreen(screen);
    ReleaseDC(nullptr, screen);
  } else
    FScreenPosition = {FScreenPosition.X - dx, FScreenPosition.Y - dy};
  FLastMouse = p;
  return true;
}

void TVTDragImage::FinishDrag() {
  // Needs FSaved, so it comes before the bitmaps are released.
  HideImage();
  FFlags &= uint8_t(~(difDragging | difPrepared));
  FSaved.reset();
  FMix.reset();
  FSource.reset();
}

TRect TVTDragImage::ImageScreenRect() const {
  if (!IsShowing())
    return {};
  return {FScreenPosition.X, FScreenPosition.Y, FScreenPosition.X + FSaved->Width(),
          FScreenPosition.Y + FSaved->Height()};
}
