/*
 * Works out the points of a connector line with an arrow head and paints them on the control's
 * canvas. ArrowGeometry is a pure function of shape, size, pen width and head size, and Paint
 * calls it afresh each time, so no computed points are kept that could go stale. The shape, size
 * and pen or brush handlers therefore only invalidate. TCustomArrow publishes no properties;
 * TXcArrow registers them.
 */
#include "controls/XcArrow.h"

#include <algorithm>
#include <cmath>

// The names stand in the order of TArrowType's enumerators, so a change to one list needs the same
// change in the other.
const TEnumInfo TArrowTypeInfo{
    "TArrowType",
    {"atDownRight", "atDownLeft", "atUpRight", "atUpLeft", "atRightDown", "atLeftDown", "atRightUp", "atLeftUp",
     "atTopLeftBottomRight", "atBottomRightTopLeft", "atTopRightBottomLeft", "atBottomLeftTopRight", "atLeftRight",
     "atRightLeft", "atUpDown", "atDownUp"}};

LEXARO_CLASS_IMPL(TCustomArrow, TGraphicControl) {}
LEXARO_CLASS_IMPL(TXcArrow, TCustomArrow) {
  props.Object("Brush", [](const TXcArrow& a) { return const_cast<TXcArrow&>(a).Brush(); }, &TXcArrow::SetBrush);
  props.Object("Pen", [](const TXcArrow& a) { return const_cast<TXcArrow&>(a).Pen(); }, &TXcArrow::SetPen);
  props.Enum("Shape", TArrowTypeInfo, &TXcArrow::Shape, &TXcArrow::SetShape);
  props.Integer("ArrowSize", &TXcArrow::ArrowSize, &TXcArrow::SetArrowSize);
  props.Integer("ArrowWidth", &TXcArrow::ArrowWidth, &TXcArrow::SetArrowWidth);
}

namespace {
// Halves go to the even neighbour.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
} // namespace

TArrowGeometry ArrowGeometry(TArrowType shape, int width, int height, int penWidth, int arrowSize, int arrowWidth) {
  const int s = arrowSize, w = arrowWidth;
  // The margin is the larger of head length and half-width plus 2, since the head reaches s ahead
  // of the line's end and w to either side.
  const int m = s < w ? w + 2 : s + 2;
  const int h = penWidth / 2;
  int x2 = width - penWidth + 1, y2 = height - penWidth + 1;
  // A pen width of 0 is laid out like 1: for width 65 both give x2 = 65.
  if (penWidth == 0) --x2, --y2;
  // A control smaller than two margins would put the far side before the
  // near one and bend the line backwards: it ends at the near side instead.
  const int n = m + h, fx = std::max(x2 + h - m, n), fy = std::max(y2 + h - m, n);
  const TPoint nn{n, n}, fn{fx, n}, nf{n, fy}, ff{fx, fy};
  // Step is the direction from P3 to the apex. Straight and diagonal shapes repeat a point, so
  // that every shape has three.
  struct TPath {
    TPoint P1, P2, P3, Step;
  };
  static const TPoint right{1, 0}, left{-1, 0}, down{0, 1}, up{0, -1};
  TPath path{};
  switch (shape) {
    case atDownRight: path = {nn, nf, ff, right}; break;
    case atDownLeft: path = {fn, ff, nf, left}; break;
    case atUpRight: path = {nf, nn, fn, right}; break;
    case atUpLeft: path = {ff, fn, nn, left}; break;
    case atRightDown: path = {nn, fn, ff, down}; break;
    case atLeftDown: path = {fn, nn, nf, down}; break;
    case atRightUp: path = {nf, ff, fn, up}; break;
    case atLeftUp: path = {ff, nf, nn, up}; break;
    case atTopLeftBottomRight: path = {nn, ff, ff, {1, 1}}; break;
    case atBottomRightTopLeft: path = {ff, nn, nn, {-1, -1}}; break;
    case atTopRightBottomLeft: path = {fn, nf, nf, {-1, 1}}; break;
    case atBottomLeftTopRight: path = {nf, fn, fn, {1, -1}}; break;
    case atLeftRight: path = {nn, fn, fn, right}; break;
    case atRightLeft: path = {fn, nn, nn, left}; break;
    case atUpDown: path = {nn, nn, nf, down}; break;
    case atDownUp: path = {nf, nf, nn, up}; break;
  }
  TArrowGeometry g;
  g.P1 = path.P1;
  g.P2 = path.P2;
  g.P3 = path.P3;
  g.Apex = {path.P3.X + s * path.Step.X, path.P3.Y + s * path.Step.Y};
  const int dx = g.Apex.X - g.P3.X, dy = g.Apex.Y - g.P3.Y;
  const double pi = std::acos(-1.0);
  // A vertical head has dx 0, which the quotient cannot take, so its angle is set directly.
  const double theta = dx == 0 ? (dy > 0 ? pi / 2 : -pi / 2) : std::atan(static_cast<double>(dy) / dx);
  const double c = std::cos(theta), sn = std::sin(theta);
  // Towards increasing x (and straight down or up) the base lies back from
  // the apex along theta; towards decreasing x theta points the other way.
  const int sign = dx < 0 ? -1 : 1;
  // With s = 5 pointing right, P3 (58,58) gives apex (63,58) and base (58,58). Diagonally the apex
  // is (5,5) from P3 but the base only (4,4) back from the apex.
  const TPoint base{g.Apex.X - sign * RoundEven(s * c), g.Apex.Y - sign * RoundEven(s * sn)};
  // The corners lie w to each side of the base, at right angles to the arrow's direction.
  g.Corner1 = {base.X - RoundEven(w * sn), base.Y + RoundEven(w * c)};
  g.Corner2 = {base.X + RoundEven(w * sn), base.Y - RoundEven(w * c)};
  return g;
}

TCustomArrow::TCustomArrow(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() | csReplicatable);
  SetBounds(Left(), Top(), 65, 65);
  FPen.OnChange = [this](TObject*) { Invalidate(); };
  FBrush.OnChange = [this](TObject*) { Invalidate(); };
}

void TCustomArrow::SetShape(TArrowType value) {
  if (value == FShape) return;
  FShape = value;
  Invalidate();
}

void TCustomArrow::SetArrowSize(int value) {
  FArrowSize = value;
  Invalidate();
}

void TCustomArrow::SetArrowWidth(int value) {
  FArrowWidth = value;
  Invalidate();
}

void TCustomArrow::Paint() {
  TCanvas* canvas = Canvas();
  canvas->SetPen(FPen);
  canvas->SetBrush(FBrush);
  TArrowGeometry g = ArrowGeometry(FShape, Width(), Height(), FPen.Width(), FArrowSize, FArrowWidth);
  const TPoint path[] = {g.P1, g.P2, g.P3};
  canvas->Polyline(path, 3);
  // Polyline leaves the current position alone, so the last stretch needs its own MoveTo.
  canvas->MoveTo(g.P3.X, g.P3.Y);
  canvas->LineTo(g.Apex.X, g.Apex.Y);
  const TPoint head[] = {g.Apex, g.Corner1, g.Corner2};
  canvas->Polygon(head, 3);
}
