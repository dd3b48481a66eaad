// The viewer's side of pictures and host panels: its picture cache, the
// ViewImages and ImageCacheCount properties, deferred pictures delivered by
// the host, and the picture events of the mouse.
#include <windows.h>

#include <algorithm>

#include "html/HtBitmapPrinting.h"
#include "html/HtColorReduction.h"
#include "html/HtImageMaps.h"
#include "html/HtView.h"

namespace {

// The first tile's start on one axis and the limit of the tile starts.
void TileAxis(const TBackgroundPosRec& pos, int area, int size, int offset, int clipLo, int clipHi,
              int& start, int& last) {
  switch (pos.Kind) {
  case 0: case 3: start = -offset; break;
  case 1: start = area / 2 - size / 2 - offset; break;
  case 2: case 4: start = area - size - offset; break;
  case 5: start = static_cast<int>(static_cast<int64_t>(area - size) * pos.Value / 100) - offset; break;
  default: start = pos.Value - offset; break;
  }
  if (pos.Repeat) {
    if (start < clipLo) start += size * ((clipLo - start) / size);
    else if (start > clipLo) start -= size * ((start - clipLo) / size) + size;
    last = clipHi;
  } else {
    last = start <= clipHi && start + size >= clipLo ? start + 1 : start;
  }
}

} // namespace

void THtmlView::InitPictures() {
  FDocument->Viewer = this;
  FDocument->PanelParent = FPaintPanel;
  FDocument->ExpandLinkName = [this](const std::string& name) {
    std::string result;
    ExpandLinkName(name, result);
    return result;
  };
}

void THtmlView::PreparePictures() {
  if (!FImageCache) {
    FImageCache = std::make_unique<TStringBitmapList>();
    FImageCache->CacheLimit = FImageCacheCount;
    FDocument->ImageCache = FImageCache.get();
  }
  // The old page's pictures give up their entries before the entries age.
  FDocument->Clear();
  FImageCache->AgeEntries();
}

void THtmlView::SetImageCacheCount(int v) {
  v = std::clamp(v, 0, 20);
  if (v == FImageCacheCount) return;
  FImageCacheCount = v;
  if (FImageCache) FImageCache->SetLimit(v);
}

void THtmlView::SetViewImages(bool v) {
  if (v == FDocument->ImagesShown || FProcessing) return;
  TProcessingRun run(FProcessing);
  FDocument->ImagesShown = v;
  if (FDocument->Sections.Count() > 0) {
    FDocument->FetchBackground();
    FormatKeepingPlace();
    Invalidate();
    FPaintPanel->Invalidate();
  }
}

bool THtmlView::InsertDeferredImage(const std::string& src, TMemoryStream* stream) {
  if (FProcessing) return false;
  TProcessingRun run(FProcessing);
  const bool relayout = FDocument->InsertPicture(src, stream);
  FDocument->FetchBackground();
  if (relayout && FDocument->Sections.Count() > 0) FormatKeepingPlace();
  Invalidate();
  FPaintPanel->Invalidate();
  return true;
}

bool THtmlView::DrawBackgroundPicture(HDC dc, const TRect& r) {
  TBitmap* picture = FDocument->ImagesShown ? FDocument->BackgroundPicture : nullptr;
  if (!picture || picture->Empty()) return false;
  TBitmap* mask = FDocument->BackgroundMaskBitmap;
  const BackgroundPosition& pos = FDocument->BackgroundPos;
  FBackgroundFixed = pos[0].Fixed;
  int xo = 0, yo = 0, areaW = FPaintPanel->Width(), areaH = FPaintPanel->Height();
  if (!FBackgroundFixed) {
    xo = FHorzPos;
    yo = FDocument->ViewTop;
    areaW = std::max(FHorizontalBar->Max(), areaW);
    areaH = std::max(FDocHeight, areaH);
  }
  int bw = picture->Width(), bh = picture->Height();
  int x = 0, xLast = 0, y = 0, yLast = 0;
  TileAxis(pos[0], areaW, bw, xo, r.Left, r.Right, x, xLast);
  TileAxis(pos[1], areaH, bh, yo, r.Top, r.Bottom, y, yLast);
  // A picture one pixel thin is widened first, so that tiling it takes few copies.
  std::unique_ptr<TBitmap> wide, wideMask;
  if (bw == 1 || bh == 1) {
    int w = bw == 1 ? std::clamp(xLast - x, 1, 100) : bw, h = bh == 1 ? std::clamp(yLast - y, 1, 100) : bh;
    wide.reset(StretchThinPicture(*picture, w, h));
    if (mask) wideMask.reset(StretchThinPicture(*mask, w, h));
    picture = wide.get();
    mask = wideMask.get();
    if (pos[0].Repeat) xLast = r.Right;
    if (pos[1].Repeat) yLast = r.Bottom;
    bw = w;
    bh = h;
  }
  TColor c = FDocument->BackgroundColor == clNone ? FDefBackground : FDocument->BackgroundColor;
  int saved = SaveDC(dc);
  if (EnginePalette) {
    SelectPalette(dc, EnginePalette, TRUE);
    RealizePalette(dc);
  }
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(c) & 0xFFFFFF));
  RECT rr{r.Left, r.Top, r.Right, r.Bottom};
  FillRect(dc, &rr, brush);
  DeleteObject(brush);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  // Through the pictures' own contexts: a bitmap held by one cannot be selected into another.
  HDC src = picture->Canvas()->Handle();
  HDC msk = mask ? mask->Canvas()->Handle() : nullptr;
  for (int ty = y; ty < yLast; ty += bh)
    for (int tx = x; tx < xLast; tx += bw) {
      if (msk) {
        BitBlt(dc, tx, ty, bw, bh, src, 0, 0, SRCINVERT);
        BitBlt(dc, tx, ty, bw, bh, msk, 0, 0, SRCAND);
        BitBlt(dc, tx, ty, bw, bh, src, 0, 0, SRCPAINT);
      } else {
        BitBlt(dc, tx, ty, bw, bh, src, 0, 0, SRCCOPY);
      }
    }
  RestoreDC(dc, saved);
  return true;
}

TImageObj* THtmlView::ImageAt(int x, int y, int& ix, int& iy) const {
  // Pictures keep where they were last painted: window X, document Y.
  int docY = y + FDocument->ViewTop;
  for (TSection* s : FLayout->Sections()) {
    TImageObj* obj = nullptr;
    if (s->Images.ObjectAtPoint(x, docY, obj, ix, iy)) return obj;
  }
  return nullptr;
}

void THtmlView::ImageMouse(bool up, TMouseButton button, TShiftState shift, int x, int y) {
  // Finding the picture walks every section: only when someone listens.
  if (up ? !OnImageClick : !OnImageOver) return;
  int ix = 0, iy = 0;
  TImageObj* obj = ImageAt(x, y, ix, iy);
  if (!obj) return;
  if (up) OnImageClick(this, obj, button, shift, ix, iy);
  else OnImageOver(this, obj, shift, ix, iy);
}
