// The viewer's side of pictures and host panels: its picture cache, the
// ViewImages and ImageCacheCount properties, deferred pictures delivered by
// the host, and the picture events of the mouse.
#include <algorithm>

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
  FProcessing = true;
  try {
    FDocument->ImagesShown = v;
    if (FDocument->Sections.Count() > 0) {
      FDocument->FetchBackground();
      int p = DocumentPosition();
      FormatDocument();
      SetDocumentPosition(p);
      Invalidate();
      FPaintPanel->Invalidate();
    }
  } catch (...) {
    FProcessing = false;
    throw;
  }
  FProcessing = false;
}

bool THtmlView::InsertDeferredImage(const std::string& src, TMemoryStream* stream) {
  if (FProcessing) return false;
  FProcessing = true;
  try {
    bool relayout = FDocument->InsertPicture(src, stream);
    FDocument->FetchBackground();
    if (relayout && FDocument->Sections.Count() > 0) {
      int p = DocumentPosition();
      FormatDocument();
      SetDocumentPosition(p);
    }
    Invalidate();
    FPaintPanel->Invalidate();
  } catch (...) {
    FProcessing = false;
    throw;
  }
  FProcessing = false;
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
  if (up ? !OnImageClick : !OnImageOver) return;
  int ix = 0, iy = 0;
  TImageObj* obj = ImageAt(x, y, ix, iy);
  if (!obj) return;
  if (up) OnImageClick(this, obj, button, shift, ix, iy);
  else OnImageOver(this, obj, shift, ix, iy);
}
