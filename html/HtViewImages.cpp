// The viewer's side of pictures and host panels: its picture cache, the
// ViewImages and ImageCacheCount properties, deferred pictures delivered by
// the host, and the picture events of the mouse.
#include <windows.h>

#include <algorithm>

#include "html/HtColorReduction.h"
#include "html/HtView.h"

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
  // Tiles are placed in the document (fixed: in the panel), drawn over r only.
  PaintBackgroundTiles(dc, *picture, mask, pos, TRect(-xo, -yo, areaW - xo, areaH - yo), r, false);
  RestoreDC(dc, saved);
  return true;
}

TImageObj* THtmlView::ImageAt(int x, int y, int& ix, int& iy) const {
  return FLayout->ImageAt(x + FHorzPos, y + FDocument->ViewTop, ix, iy);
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
