// Table cells' frames: CSS borders read from the cell's style, the room they
// take inside the cell, and their painting.
#include "html/HtCellBorders.h"

#include <algorithm>

#include "html/HtBorders.h"
#include "html/HtFrames.h"

void TCellObj::ReadBorders(TProperties& props, const TBoxValues& values) {
  BorderStyle = props.GetBorderStyle();
  if (BorderStyle == bssNone) return;
  TMarginArray m{};
  int autoCount = 0;
  ResolveBoxMetrics(values, 0, 0, props.EmPixels, props.ExPixels, autoCount, m);
  const int sides[4] = {BorderLeftWidthIdx, BorderTopWidthIdx, BorderRightWidthIdx, BorderBottomWidthIdx};
  for (int i = 0; i < 4; ++i) {
    int w = m[static_cast<size_t>(sides[i])];
    BorderWidths[i] = w == NotSet || w == AutoLength ? 0 : std::clamp(w, 0, 100);
  }
  BorderColor = static_cast<TColor>(m[BorderColorIdx]);
}

int TCellObj::FrameSide(int side, bool tableBorder) const {
  if (BorderStyle != bssNone) return BorderWidths[std::clamp(side, 0, 3)];
  return tableBorder ? 1 : 0;
}

void PaintCellFrame(HDC dc, const TSectionList& document, const TCellObj& cell, const RECT& outer, bool tableBorder,
                    TColor background, TColor dark, TColor light) {
  if (cell.BorderStyle != bssNone) {
    const int* w = cell.BorderWidths;
    if (w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0) return;
    TColor colour = cell.BorderColor == clNone ? clBlack : cell.BorderColor;
    int s = cell.BorderStyle;
    bool thin = w[0] == 1 && w[1] == 1 && w[2] == 1 && w[3] == 1;
    if (thin && (s == bssSolid || s == bssInset || s == bssOutset || s == bssGroove || s == bssRidge)) {
      // One pixel on every side: each side is a line in one colour, drawn
      // straight rather than as polygons. The darker colour is above and
      // left for inset, below and right for outset, all round for ridge
      // (of its two halves only the darker one has a pixel), none for groove.
      TColor dark = DarkerColor(colour);
      TColor topLeft = s == bssInset || s == bssRidge ? dark : colour;
      TColor bottomRight = s == bssOutset || s == bssRidge ? dark : colour;
      auto fill = [&](int l, int t, int r, int b, TColor c) {
        RECT rr{l, t, r, b};
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(c) & 0xFFFFFF));
        FillRect(dc, &rr, brush);
        DeleteObject(brush);
      };
      fill(outer.right - 1, outer.top, outer.right, outer.bottom, bottomRight);
      fill(outer.left, outer.bottom - 1, outer.right, outer.bottom, bottomRight);
      fill(outer.left, outer.top, outer.right - 1, outer.top + 1, topLeft);
      fill(outer.left, outer.top, outer.left + 1, outer.bottom - 1, topLeft);
      return;
    }
    // The canvas leaves its brush's opaque text background in the context,
    // under the text of the cell painted after.
    const int saved = SaveDC(dc);
    TCanvas canvas;
    canvas.SetHandle(dc);
    try {
      TRect o(outer.left, outer.top, outer.right, outer.bottom);
      TRect inner(o.Left + w[0], o.Top + w[1], o.Right - w[2], o.Bottom - w[3]);
      PaintBorder(canvas, o, inner, background, PackBorderStyles(s, s, s, s),
                  MakeBorderColors(colour, colour, colour, colour));
    } catch (...) {
      // A border that cannot be drawn is left out; the cell is painted.
    }
    canvas.SetHandle(nullptr);
    RestoreDC(dc, saved);
    return;
  }
  if (!tableBorder || cell.Cell == nullptr || cell.Cell->Sections.Count() == 0) return;
  if (dark != clNone || light != clNone)
    DrawBevelBox(dc, outer.left, 1, false, dark != clNone ? dark : clSystemColor | COLOR_BTNSHADOW,
                 light != clNone ? light : clSystemColor | COLOR_BTNHIGHLIGHT, outer.top, outer.right - 1, outer.bottom - 1);
  else DrawSunkenFrame(document, dc, outer.left, 1, false, outer.top, outer.right - 1, outer.bottom - 1);
}
