#include "ui/DrawnImages.h"

#include "commandbars/CbItem.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"

void AddDrawnImages(TCustomImageList& list, int count, TColor mask,
                    const std::function<void(TBitmap& bitmap, int index)>& draw) {
  if (count <= 0) return;
  const int w = list.Width(), h = list.Height();
  // Side by side in one strip, added in one call: under Wine each addition
  // to a system image list costs as much as drawing several images.
  TBitmap strip(w * count, h, pf24bit);
  for (int image = 0; image < count; ++image) {
    TBitmap bitmap(w, h, pf24bit);
    draw(bitmap, image);
    BitBlt(strip.Canvas()->Handle(), image * w, 0, w, h, bitmap.Canvas()->Handle(), 0, 0, SRCCOPY);
  }
  list.AddMasked(strip, mask);
}

TCbImageList* MakeDrawnImages(TComponent* owner, const std::string& name, int count,
                              const std::function<void(TCanvas& canvas, int index)>& draw) {
  auto* list = new TCbImageList(owner, 16, 16);
  list->SetName(name);
  AddDrawnImages(*list, count, DrawnImageMask, [&draw](TBitmap& bitmap, int image) {
    TCanvas& c = *bitmap.Canvas();
    c.Brush()->SetColor(DrawnImageMask);
    c.FillRect(TRect(0, 0, 16, 16));
    c.Brush()->SetColor(DrawnImageInk);
    c.Pen()->SetColor(DrawnImageInk);
    draw(c, image);
  });
  return list;
}
