#include "ui/DrawnImages.h"

#include "commandbars/CbItem.h"
#include "platform/gui/Bitmaps.h"

TCbImageList* MakeDrawnImages(TComponent* owner, const std::string& name, int count,
                              const std::function<void(TCanvas& canvas, int index)>& draw) {
  auto* list = new TCbImageList(owner, 16, 16);
  list->SetName(name);
  for (int image = 0; image < count; ++image) {
    TBitmap bitmap(16, 16, pf24bit);
    TCanvas& c = *bitmap.Canvas();
    c.Brush()->SetColor(DrawnImageMask);
    c.FillRect(TRect(0, 0, 16, 16));
    c.Brush()->SetColor(DrawnImageInk);
    c.Pen()->SetColor(DrawnImageInk);
    draw(c, image);
    list->AddMasked(bitmap, DrawnImageMask);
  }
  return list;
}
