// Background pictures of blocks, table cells and the whole page. The
// tiles are composed into a bitmap the size of the visible part of the box
// (with a mask where the picture lets the box's colour show through), which
// is then put on the screen with raster operations or handed to the printer
// routines, so that a tall box never costs a bitmap of its full height.
#include <windows.h>

#include <algorithm>

#include "html/HtBitmapPrinting.h"
#include "html/HtDocument.h"

void BackgroundTileRange(const TBackgroundPosRec& pos, int area, int size, int& start, int& end) {
  size = std::max(size, 1);
  int64_t s = 0;
  switch (pos.Kind) {
  case 0: case 3: s = 0; break;
  case 1: s = area / 2 - size / 2; break;
  case 2: case 4: s = static_cast<int64_t>(area) - size; break;
  case 5: s = (static_cast<int64_t>(area) - size) * pos.Value / 100; break;
  default: s = pos.Value; break;
  }
  if (pos.Repeat) {
    // Whole tiles back to at or before 0: the pattern keeps its phase
    // however far out the position puts it.
    start = static_cast<int>(s % size);
    if (start > 0) start -= size;
    end = area;
  } else {
    start = static_cast<int>(std::min<int64_t>(std::max<int64_t>(s, -size), area));
    end = start;
  }
}

namespace {

// Where the tiles on one axis start to meet a visible part that begins at lo.
int FirstTileAt(int start, int size, bool repeat, int lo) {
  if (!repeat) return start;
  int64_t d = static_cast<int64_t>(lo) - start;
  int64_t k = d >= 0 ? d / size : -((-d + size - 1) / size);
  return static_cast<int>(start + k * size);
}

} // namespace

void PaintBackgroundTiles(HDC dc, TBitmap& tile, TBitmap* mask, const BackgroundPosition& pos, const TRect& area,
                          const TRect& vis, bool printing) {
  if (vis.Right <= vis.Left || vis.Bottom <= vis.Top) return;
  TBitmap* picture = &tile;
  int w = area.Width(), h = area.Height();
  int iw = picture->Width(), ih = picture->Height();
  int x0 = 0, xEnd = 0, y0 = 0, yEnd = 0;
  BackgroundTileRange(pos[0], w, iw, x0, xEnd);
  BackgroundTileRange(pos[1], h, ih, y0, yEnd);
  // A picture one pixel thin is widened into a strip first, so that tiling takes few copies.
  std::unique_ptr<TBitmap> wide, wideMask;
  if ((iw == 1 && pos[0].Repeat) || (ih == 1 && pos[1].Repeat)) {
    int sw = iw == 1 && pos[0].Repeat ? std::clamp(xEnd - x0 + 1, 1, 100) : iw;
    int sh = ih == 1 && pos[1].Repeat ? std::clamp(yEnd - y0 + 1, 1, 100) : ih;
    wide.reset(StretchThinPicture(*picture, sw, sh));
    if (mask) wideMask.reset(StretchThinPicture(*mask, sw, sh));
    picture = wide.get();
    mask = wideMask.get();
    iw = sw;
    ih = sh;
  }
  // A small repeating picture is first tiled into a block of about 64
  // pixels on each repeating axis, so that a box covered with a 2 x 2
  // pattern takes a few hundred copies rather than hundreds of thousands.
  int bw = pos[0].Repeat && iw < 64 ? iw * ((63 + iw) / iw) : iw;
  int bh = pos[1].Repeat && ih < 64 ? ih * ((63 + ih) / ih) : ih;
  std::unique_ptr<TBitmap> block, blockMask;
  if (bw != iw || bh != ih) {
    block = std::make_unique<TBitmap>(bw, bh, pf24bit);
    if (mask) blockMask = std::make_unique<TBitmap>(bw, bh, pf1bit);
    HDC from = picture->Canvas()->Handle(), to = block->Canvas()->Handle();
    HDC fromMask = mask ? mask->Canvas()->Handle() : nullptr;
    HDC toMask = blockMask ? blockMask->Canvas()->Handle() : nullptr;
    for (int y = 0; y < bh; y += ih)
      for (int x = 0; x < bw; x += iw) {
        BitBlt(to, x, y, iw, ih, from, 0, 0, SRCCOPY);
        if (toMask) BitBlt(toMask, x, y, iw, ih, fromMask, 0, 0, SRCCOPY);
      }
    picture = block.get();
    mask = blockMask.get();
    iw = bw;
    ih = bh;
  }
  bool opaque = !mask && pos[0].Repeat && pos[1].Repeat;
  int vw = vis.Width(), vh = vis.Height();
  int ox = vis.Left - area.Left, oy = vis.Top - area.Top;
  HDC src = picture->Canvas()->Handle();
  HDC msk = mask ? mask->Canvas()->Handle() : nullptr;
  // Only the tiles that meet vis are visited, which matters for a whole
  // document scrolled far down; a repeating axis goes on to vis's far edge.
  // Tiles are placed relative to the box; draw gets them relative to vis.
  auto eachTile = [&](auto draw) {
    for (int y = FirstTileAt(y0, ih, pos[1].Repeat, oy); y < oy + vh; y += ih) {
      if (y + ih > oy)
        for (int x = FirstTileAt(x0, iw, pos[0].Repeat, ox); x < ox + vw; x += iw) {
          if (x + iw > ox) draw(x - ox, y - oy);
          if (!pos[0].Repeat) break;
        }
      if (!pos[1].Repeat) break;
    }
  };
  if (opaque && !printing) {
    // Covering all of vis, the tiles go straight to the screen: composing a
    // screen-sized bitmap first costs more than the copies.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, vis.Left, vis.Top, vis.Right, vis.Bottom);
    eachTile([&](int x, int y) { BitBlt(dc, vis.Left + x, vis.Top + y, iw, ih, src, 0, 0, SRCCOPY); });
    RestoreDC(dc, saved);
    return;
  }
  // The composed bitmap starts at vis.
  TBitmap tiles(vw, vh, pf24bit);
  HDC tdc = tiles.Canvas()->Handle();
  PatBlt(tdc, 0, 0, vw, vh, BLACKNESS);
  std::unique_ptr<TBitmap> cover;
  HDC cdc = nullptr;
  if (!opaque) {
    cover = std::make_unique<TBitmap>(vw, vh, pf1bit);
    cdc = cover->Canvas()->Handle();
    PatBlt(cdc, 0, 0, vw, vh, WHITENESS);
  }
  eachTile([&](int x, int y) {
    BitBlt(tdc, x, y, iw, ih, src, 0, 0, SRCCOPY);
    if (cdc) {
      if (msk) BitBlt(cdc, x, y, iw, ih, msk, 0, 0, SRCCOPY);
      else PatBlt(cdc, x, y, iw, ih, BLACKNESS);
    }
  });
  if (printing) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    if (cover) PrintMaskedBitmap(canvas, vis.Left, vis.Top, vw, vh, tiles, *cover, 0, vh);
    else PrintStretchedBitmap(canvas, vis.Left, vis.Top, tiles.Handle(), vh, vw);
    canvas.SetHandle(nullptr);
    return;
  }
  // Where the cover is white the page keeps its pixels; the tiles are black there.
  COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255)), oldText = SetTextColor(dc, RGB(0, 0, 0));
  BitBlt(dc, vis.Left, vis.Top, vw, vh, cdc, 0, 0, SRCAND);
  BitBlt(dc, vis.Left, vis.Top, vw, vh, tdc, 0, 0, SRCPAINT);
  SetBkColor(dc, oldBk);
  SetTextColor(dc, oldText);
}

TBackgroundImage::TBackgroundImage(TSectionList* document, const std::string& address, const BackgroundPosition& pos)
    : Image(std::make_unique<TImageObj>(document, address)), Pos(pos) {
  // The picture never changes the box's size: its arrival needs no layout.
  Image->SizeFixed = true;
}

TBitmap* TBackgroundImage::Picture() {
  if (Dropped || !Image->Document || !Image->Document->ImagesShown) return nullptr;
  if (!Image->Picture) Image->Measure(Image->Document, nullptr, 100);
  if (Image->Picture == FailedPicture()) {
    Dropped = true;
    return nullptr;
  }
  if (Image->Picture == PendingPicture() || !Image->Picture || Image->Picture->Empty()) return nullptr;
  return Image->Picture;
}

void TBackgroundImage::Paint(HDC dc, const TRect& paddingBox, const TRect& clip, bool printing) {
  try {
    TBitmap* picture = Picture();
    if (!picture) return;
    TRect vis;
    if (!IntersectRect(vis, paddingBox, clip)) return;
    TBitmap* mask = Image->TransparencyKind != 0 ? Image->MaskBitmap : nullptr;
    PaintBackgroundTiles(dc, *picture, mask, Pos, paddingBox, vis, printing);
  } catch (...) {
    // A background that cannot be drawn is left out; the box's content is still painted.
  }
}
