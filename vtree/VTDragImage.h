// The half-transparent image that follows the mouse while a column (or, later,
// nodes) is dragged: it keeps the screen under itself, blends over it with an
// alpha that fades toward the edges, and moves by the mouse's steps.
#pragma once

#include <memory>

#include "platform/gui/Bitmaps.h"
#include "vtree/VTTypes.h"

class TBaseVTree;
struct IDataObject;

enum TDragMoveLimit { dmlNone, dmlHorizontal, dmlVertical };
enum TDragImageFlag : uint8_t { difHidden = 1u << 0, difDragging = 1u << 1, difPrepared = 1u << 2, difSystemSupport = 1u << 3 };

class TVTDragImage {
public:
  explicit TVTDragImage(TBaseVTree* tree) : FTree(tree) {}
  ~TVTDragImage() { FinishDrag(); }
  TVTDragImage(const TVTDragImage&) = delete;
  TVTDragImage& operator=(const TVTDragImage&) = delete;

  uint8_t Opacity = 128;
  int8_t PreBias = 0;
  int8_t PostBias = 0;
  bool FadeEdges = false;
  TDragMoveLimit MoveRestriction = dmlNone;
  TColor KeyColor = clNone;
  uint8_t DragImageFlags() const { return FFlags; }

  // Takes a copy of image (32 bits a pixel) to show with its top-left at
  // imagePosition (screen); hotSpot is the mouse's screen point now. With a
  // data object the system's drag-image helper is offered the image first
  // (difSystemSupport): the drop targets then draw it, and this object shows
  // nothing of its own.
  void PrepareImage(TBitmap& image, TPoint imagePosition, TPoint hotSpot, IDataObject* dataObject = nullptr);
  bool IsShowing() const { return (FFlags & (difHidden | difDragging | difPrepared | difSystemSupport)) == (difDragging | difPrepared); }
  void RevealImage();
  void HideImage();
  // Follows the mouse to p (screen); answers whether the image moved.
  bool MoveImageTo(TPoint p, bool forceRepaint);
  bool WouldMove(TPoint p) const;
  void FinishDrag();
  TRect ImageScreenRect() const;
  TPoint ScreenPosition() const { return FScreenPosition; }
  // The alpha of each pixel of target: opaque at the centre, fading toward
  // the edges; pixels of source in KeyColor are fully transparent.
  void BuildAlphaMask(TBitmap& source, TBitmap& target) const;

private:
  void CompositeToScreen(HDC screen);
  TBaseVTree* FTree;
  std::unique_ptr<TBitmap> FSaved, FMix, FSource;
  TPoint FScreenPosition, FLastMouse;
  uint8_t FFlags = 0;
};
