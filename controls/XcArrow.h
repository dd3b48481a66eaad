// A window-less decoration: a connector line with an arrow head inside the
// control's bounds, bent along two edges, diagonal or straight, in sixteen
// orientations. Dialogs use it to point from an option to those depending on it.
#pragma once

#include "platform/gui/Controls.h"

enum TArrowType {
  atDownRight, atDownLeft, atUpRight, atUpLeft, atRightDown, atLeftDown, atRightUp, atLeftUp,
  atTopLeftBottomRight, atBottomRightTopLeft, atTopRightBottomLeft, atBottomLeftTopRight,
  atLeftRight, atRightLeft, atUpDown, atDownUp,
};
extern const TEnumInfo TArrowTypeInfo;

// Where an arrow is drawn: the polyline P1, P2, P3, the line on to the apex
// T, and the head's base corners.
struct TArrowGeometry {
  TPoint P1, P2, P3, Apex, Corner1, Corner2;
};
TArrowGeometry ArrowGeometry(TArrowType shape, int width, int height, int penWidth, int arrowSize, int arrowWidth);

class TCustomArrow : public TGraphicControl {
  LEXARO_CLASS(TCustomArrow)

public:
  explicit TCustomArrow(TComponent* owner);

  TPen* Pen() { return &FPen; }
  void SetPen(const TPen* value) { FPen.Assign(*value); }
  TBrush* Brush() { return &FBrush; }
  void SetBrush(const TBrush* value) { FBrush.Assign(*value); }
  TArrowType Shape() const { return FShape; }
  // Repaints only on a change.
  void SetShape(TArrowType value);
  int ArrowSize() const { return FArrowSize; }
  // Both repaint, also with the same value.
  void SetArrowSize(int value);
  int ArrowWidth() const { return FArrowWidth; }
  void SetArrowWidth(int value);

protected:
  void Paint() override;

private:
  TPen FPen;
  TBrush FBrush;
  TArrowType FShape = atDownRight;
  int FArrowSize = 5;
  int FArrowWidth = 5;
};

class TXcArrow : public TCustomArrow {
  LEXARO_CLASS(TXcArrow)

public:
  using TCustomArrow::TCustomArrow;
};
