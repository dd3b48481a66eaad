/*
 * Paints the four sides of a CSS border on a GDI canvas. PaintBorder turns the border box and the
 * padding box into corner arrays, adds rings of corners between them for styles that split a side,
 * and then walks the sides one after another. Filled styles go through FillSide, which cuts a
 * four-cornered strip for PaintBorderSide; dashed and dotted sides are stroked as a GDI path along
 * the middle of the border. Styles, colours, widths and corners share one side number, so the
 * order left, top, right, bottom must stay the same in all of them.
 */
#include "html/HtBorders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Colours in a border are used palette-relative, as the document's colours are.
COLORREF PaletteColor(TColor color) { return static_cast<COLORREF>(ColorToRGB(color)) | 0x02000000; }

// Side 0 is the lowest byte: with styles 0x04030201, side 2 gives (styles >> 16) & 0xFF = 3.
int StyleOf(uint32_t styles, int side) { return static_cast<int>((styles >> (8 * side)) & 0xFF); }

// Corners in the order bottom-left, top-left, top-right, bottom-right:
// side i runs from corner i to corner i + 1.
void Corners(const TRect& r, TPoint (&c)[4]) {
  c[0] = TPoint{r.Left, r.Bottom};
  c[1] = TPoint{r.Left, r.Top};
  c[2] = TPoint{r.Right, r.Top};
  c[3] = TPoint{r.Right, r.Bottom};
}

// a is the ring of corners farther out, b the one nearer in. The points run along the outer edge
// and back along the inner one; PaintBorderSide measures and draws by that order. Neighbouring
// sides share the slanted edge between an outer and an inner corner, so different colours meet in
// a mitre.
void FillSide(TCanvas& canvas, const TPoint (&a)[4], const TPoint (&b)[4], int i, TColor color) {
  int j = (i + 1) % 4;
  TPoint p[4] = {a[i], a[j], b[j], b[i]};
  PaintBorderSide(canvas, p, color, i);
}

} // namespace

uint32_t PackBorderStyles(int left, int top, int right, int bottom) {
  // The masks keep a value wider than a byte, or a negative one, from spilling into the bytes of
  // the other sides.
  return static_cast<uint32_t>(left & 0xFF) | static_cast<uint32_t>(top & 0xFF) << 8 |
         static_cast<uint32_t>(right & 0xFF) << 16 | static_cast<uint32_t>(bottom & 0xFF) << 24;
}

TBorderColors MakeBorderColors(TColor left, TColor top, TColor right, TColor bottom) {
  return TBorderColors{left, top, right, bottom};
}

TColor DarkerColor(TColor color) {
  TColor rgb = ColorToRGB(color);
  // 255 becomes 191 (191.25); the halves show the rounding: 2 gives 1.5 and becomes 2, 6 gives 4.5
  // and becomes 4.
  auto scale = [](int v) { return static_cast<int>(std::nearbyint(v * 0.75)); }; // default rounding: halves to even
  int r = scale(rgb & 255), g = scale((rgb >> 8) & 255), b = scale((rgb >> 16) & 255);
  return static_cast<TColor>(r | g << 8 | b << 16);
}

void PaintBorderSide(TCanvas& canvas, const TPoint (&p)[4], TColor color, int side) {
  // p[1] and p[2] are the outer and inner corner at the same end of the side, so their distance
  // across the side is its thickness.
  int thickness = side == 1 || side == 3 ? std::abs(p[1].Y - p[2].Y) : std::abs(p[2].X - p[1].X);
  HDC dc = canvas.Handle();
  if (thickness == 1) {
    HPEN pen = CreatePen(PS_SOLID, 1, PaletteColor(color));
    HGDIOBJ old = SelectObject(dc, pen);
    POINT from, to;
    // LineTo leaves out its end point, and a box's right and bottom lie one past its last pixel.
    // Right and bottom sides therefore take the inner coordinate: with outer right 100 and inner
    // right 99 the line is at x = 99. The left side stops at the inner bottom, where the bottom
    // line begins.
    switch (side) {
      case 0: from = {p[0].X, p[1].Y}; to = {p[0].X, p[3].Y}; break;
      case 1: from = {p[0].X, p[1].Y}; to = {p[1].X, p[1].Y}; break;
      case 2: from = {p[2].X, p[0].Y}; to = {p[2].X, p[1].Y}; break;
      default: from = {p[1].X, p[3].Y}; to = {p[3].X, p[3].Y}; break;
    }
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
    // A GDI object must not be deleted while it is selected, so the old pen goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
  } else {
    HBRUSH brush = CreateSolidBrush(PaletteColor(color));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    int oldMode = SetPolyFillMode(dc, ALTERNATE);
    POINT points[4];
    for (int i = 0; i < 4; ++i) points[i] = POINT{p[i].X, p[i].Y};
    // Without a pen a polygon leaves out its right and bottom edge: fill as a region instead.
    HRGN region = CreatePolygonRgn(points, 4, ALTERNATE);
    if (region) {
      FillRgn(dc, region, brush);
      DeleteObject(region);
    }
    SetPolyFillMode(dc, oldMode);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
  }
  canvas.Refresh();
}

void PaintBorder(TCanvas& canvas, TRect o, TRect i, TColor background, uint32_t styles, const TBorderColors& colors) {
  // Limits the vertical coordinates for very tall boxes. Both boxes are cut alike, so an edge
  // wholly outside the range collapses: outer bottom 9000 and inner bottom 8990 both become 5000,
  // and the bottom width computed below is 0.
  o.Top = std::max(o.Top, -200);
  o.Bottom = std::min(o.Bottom, 5000);
  i.Top = std::max(i.Top, -200);
  i.Bottom = std::min(i.Bottom, 5000);
  TPoint outer[4], inner[4], middle[4], a[4], b[4];
  Corners(o, outer);
  Corners(i, inner);
  bool anyHalf = false, anyDouble = false, anyGap = false;
  for (int s = 0; s < 4; ++s) {
    int st = StyleOf(styles, s);
    anyHalf |= st == bssGroove || st == bssRidge || st == bssDashed || st == bssDotted;
    anyDouble |= st == bssDouble;
    anyGap |= st == bssDashed || st == bssDotted || st == bssDouble;
  }
  // The line halfway through the border. Integer division decides where an odd pixel goes: left
  // edges 0 and 3 meet at 1, so the inner half gets 2 pixels; right edges 100 and 97 meet at 98,
  // so the outer half gets 2.
  if (anyHalf)
    Corners(TRect((i.Left + o.Left) / 2, (o.Top + i.Top) / 2, (i.Right + o.Right) / 2, (o.Bottom + i.Bottom) / 2),
            middle);
  int width[4] = {i.Left - o.Left, i.Top - o.Top, o.Right - i.Right, o.Bottom - i.Bottom};
  if (anyDouble) {
    int t[4];
    // Thickness of each of the two lines of a double border, a third rounded to nearest: width 3
    // gives 1 with a gap of 1, width 4 gives 1 with a gap of 2, width 5 gives 2 with a gap of 1.
    // Ring a ends the outer line and ring b starts the inner one.
    for (int s = 0; s < 4; ++s) t[s] = width[s] / 3 + (width[s] % 3 == 2 ? 1 : 0);
    Corners(TRect(o.Left + t[0], o.Top + t[1], o.Right - t[2], o.Bottom - t[3]), a);
    Corners(TRect(i.Left - t[0], i.Top - t[1], i.Right + t[2], i.Bottom + t[3]), b);
  }
  HDC dc = canvas.Handle();
  // The background must go down before the sides, as it fills the whole ring between the boxes,
  // including sides that have no gaps themselves.
  if (background != clNone && anyGap) {
    HRGN ring = CreateRectRgn(o.Left, o.Top, o.Right, o.Bottom);
    HRGN hole = CreateRectRgn(i.Left, i.Top, i.Right, i.Bottom);
    CombineRgn(ring, ring, hole, RGN_DIFF);
    HBRUSH brush = CreateSolidBrush(PaletteColor(background));
    FillRgn(dc, ring, brush);
    DeleteObject(brush);
    DeleteObject(hole);
    DeleteObject(ring);
  }
  bool inPath = false;
  int pathStart = 0;
  for (int s = 0; s < 4; ++s) {
    int st = StyleOf(styles, s);
    TColor c = colors[static_cast<size_t>(s)];
    TColor dark = DarkerColor(c);
    bool leftTop = s == 0 || s == 1;
    switch (st) {
      case bssSolid: FillSide(canvas, outer, inner, s, c); break;
      case bssInset: FillSide(canvas, outer, inner, s, leftTop ? dark : c); break;
      case bssOutset: FillSide(canvas, outer, inner, s, leftTop ? c : dark); break;
      // A groove is an inset outer half around an outset inner half; ridge below swaps the two.
      case bssGroove:
        FillSide(canvas, outer, middle, s, leftTop ? dark : c);
        FillSide(canvas, middle, inner, s, leftTop ? c : dark);
        break;
      case bssRidge:
        FillSide(canvas, outer, middle, s, leftTop ? c : dark);
        FillSide(canvas, middle, inner, s, leftTop ? dark : c);
        break;
      case bssDouble:
        FillSide(canvas, outer, a, s, c);
        FillSide(canvas, b, inner, s, c);
        break;
      case bssDashed:
      case bssDotted: {
        // Matching neighbours stay in one path, so the dash pattern runs on around their shared
        // corner instead of starting anew. pathStart remembers the side where the path began.
        if (!inPath) {
          BeginPath(dc);
          MoveToEx(dc, middle[s].X, middle[s].Y, nullptr);
          inPath = true;
          pathStart = s;
        }
        int next = (s + 1) % 4;
        LineTo(dc, middle[next].X, middle[next].Y);
        // Side 3 never continues, so a path is always ended within the loop. The next side must
        // match in style, colour and width because one pen strokes the whole path.
        bool continues = s < 3 && StyleOf(styles, s + 1) == st && colors[static_cast<size_t>(s + 1)] == c &&
                         width[s + 1] == width[s];
        if (!continues) {
          // Only a path over all four sides is closed, which gives the corner where it began a
          // proper join as well.
          if (pathStart == 0 && s == 3) CloseFigure(dc);
          EndPath(dc);
          LOGBRUSH lb{BS_SOLID, PaletteColor(c), 0};
          DWORD penWidth = static_cast<DWORD>(std::max(width[s], 1));
          // Dots as long as the pen is wide and as far apart: the same look on every system.
          DWORD dots[2] = {penWidth, penWidth};
          HPEN pen = st == bssDashed
                         ? ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE | PS_JOIN_MITER, penWidth, &lb, 0, nullptr)
                         : ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, penWidth, &lb, 2, dots);
          HGDIOBJ old = SelectObject(dc, pen);
          // StrokePath uses the pen selected at this moment, so the pen can be made after the path
          // is complete.
          StrokePath(dc);
          SelectObject(dc, old);
          DeleteObject(pen);
          canvas.Refresh();
          inPath = false;
        }
        break;
      }
      default: break;
    }
  }
}
