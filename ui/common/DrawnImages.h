// Pictures drawn in code for the reader's toolbars: 16 x 16 images over a
// mask colour, in one ink unless they need colour.
#pragma once

#include <functional>
#include <string>

#include "platform/gui/Graphics.h"

class TBitmap;
class TCbImageList;
class TComponent;
class TCustomImageList;

constexpr TColor DrawnImageMask = 0xFF00FF;
constexpr TColor DrawnImageInk = 0x6B4A2A;

// An image list named name of count images, each drawn by draw(canvas,
// index) on a canvas cleared to the mask colour with brush and pen in ink.
TCbImageList* MakeDrawnImages(TComponent* owner, const std::string& name, int count,
                              const std::function<void(TCanvas& canvas, int index)>& draw);

// Adds count images to list, image i drawn by draw(bitmap, i) on a new
// 24-bit bitmap of the list's image size; the pixels of the mask colour are
// left transparent.
void AddDrawnImages(TCustomImageList& list, int count, TColor mask,
                    const std::function<void(TBitmap& bitmap, int index)>& draw);

// Pictures the panes' bars share, in ink over the mask colour: back,
// forward, edit, delete, an index, print, zoom in, zoom out, new, rename,
// save and a page in one, two or three columns.
enum TCommandImage {
  ciBack,
  ciNext,
  ciEdit,
  ciDelete,
  ciIndex,
  ciPrint,
  ciZoomIn,
  ciZoomOut,
  ciNew,
  ciRename,
  ciSave,
  ciColumns1,
  ciColumns2,
  ciColumns3,
  ciCount
};
// Those pictures in one list for every bar that shows them, made at the
// first call and kept for the program's life.
TCbImageList* CommandImages();
