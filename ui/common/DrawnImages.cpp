#include "ui/common/DrawnImages.h"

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

namespace {

void DrawCommandImage(TCanvas& c, int image) {
  switch (image) {
  case ciBack: {
    TPoint head[3] = {{7, 2}, {1, 8}, {7, 14}};
    c.Polygon(head, 3);
    c.FillRect(TRect(7, 6, 15, 10));
    break;
  }
  case ciNext: {
    TPoint head[3] = {{8, 2}, {14, 8}, {8, 14}};
    c.Polygon(head, 3);
    c.FillRect(TRect(1, 6, 8, 10));
    break;
  }
  case ciEdit: { // a pencil over a line
    TPoint pencil[4] = {{3, 10}, {11, 2}, {14, 5}, {6, 13}};
    c.Polygon(pencil, 4);
    c.FillRect(TRect(1, 14, 15, 15));
    break;
  }
  case ciDelete: // a cross
    c.Brush()->SetColor(RGB(176, 0, 0));
    c.Pen()->SetColor(RGB(176, 0, 0));
    for (int i = 2; i < 13; ++i) {
      c.FillRect(TRect(i, i, i + 2, i + 2));
      c.FillRect(TRect(14 - i, i, 16 - i, i + 2));
    }
    break;
  case ciIndex: // a list with its bullets
    for (int y : {3, 7, 11}) {
      c.FillRect(TRect(1, y, 3, y + 2));
      c.FillRect(TRect(5, y, 15, y + 2));
    }
    break;
  case ciPrint: // a printer with its sheet
    c.FrameRect(TRect(4, 1, 12, 6));
    c.FillRect(TRect(1, 6, 15, 12));
    c.Brush()->SetColor(0xFFFFFF);
    c.FillRect(TRect(4, 10, 12, 15));
    c.Brush()->SetColor(DrawnImageInk);
    c.FrameRect(TRect(4, 10, 12, 15));
    break;
  case ciZoomIn:
  case ciZoomOut: // a lens with a plus or a minus
    c.FrameRect(TRect(1, 1, 11, 11));
    c.FillRect(TRect(3, 5, 9, 7));
    if (image == ciZoomIn) c.FillRect(TRect(5, 3, 7, 9));
    for (int i = 10; i < 14; ++i) c.FillRect(TRect(i, i, i + 2, i + 2));
    break;
  case ciNew: // a sheet with a plus
    c.FrameRect(TRect(2, 1, 12, 15));
    c.Brush()->SetColor(RGB(0, 120, 0));
    c.FillRect(TRect(9, 9, 15, 11));
    c.FillRect(TRect(11, 7, 13, 13));
    break;
  case ciRename: // a text cursor beside a line
    c.FillRect(TRect(1, 7, 9, 9));
    c.FillRect(TRect(11, 2, 13, 14));
    c.FillRect(TRect(9, 2, 15, 3));
    c.FillRect(TRect(9, 13, 15, 14));
    break;
  case ciSave: // a diskette with its shutter, its label and a corner cut off
    // Shutter and label in white, which the greyed look of a disabled
    // button leaves open: greyed, the diskette keeps its drawing.
    c.FillRect(TRect(1, 1, 15, 15));
    c.Brush()->SetColor(0xFFFFFF);
    c.FillRect(TRect(4, 1, 11, 6));
    c.FillRect(TRect(3, 8, 13, 14));
    c.Brush()->SetColor(DrawnImageInk);
    c.FillRect(TRect(8, 2, 10, 5));
    c.Brush()->SetColor(DrawnImageMask);
    c.FillRect(TRect(13, 1, 15, 2));
    c.FillRect(TRect(14, 2, 15, 3));
    break;
  case ciColumns1:
  case ciColumns2:
  case ciColumns3: { // a page of text in one, two or three columns
    c.FrameRect(TRect(1, 1, 15, 15));
    const int columns = image - ciColumns1 + 1;
    const int width = (10 - 2 * (columns - 1)) / columns;
    for (int k = 0; k < columns; ++k)
      for (int y : {4, 7, 10}) c.FillRect(TRect(3 + k * (width + 2), y, 3 + k * (width + 2) + width, y + 2));
    break;
  }
  default:
    break;
  }
}

} // namespace

TCbImageList* CommandImages() {
  // Never freed: bars of every pane and view point at it until the end, and
  // each drawing its own took 1.8 ms of the start per bar.
  static TCbImageList* const list = MakeDrawnImages(nullptr, "imgListCommands", ciCount, DrawCommandImage);
  return list;
}
