// Painting of a laid-out document onto a device context: block backgrounds
// and borders, list markers, rules, tables with their cells, then the text
// line by line with the selection. Text advances are those of the
// measurer, so that what is painted stands where hit testing finds it.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "html/HtBorders.h"
#include "html/HtCellBorders.h"
#include "html/HtFrames.h"
#include "html/HtLayout.h"
#include "html/HtSymbols.h"
#include "platform/gui/TextMeasure.h"
#include "platform/rtl/Unicode.h"

namespace {

// Fonts of the engine's pages: a handful per page, kept while painting.
struct TFontCacheEntry {
  ThtFontInfo Info;
  HFONT Font;
};
std::vector<TFontCacheEntry>& FontCache() {
  static std::vector<TFontCacheEntry> cache;
  return cache;
}

HFONT FontFor(const ThtFontInfo& info) {
  auto& cache = FontCache();
  for (const auto& e : cache)
    if (e.Info.Name == info.Name && e.Info.Size == info.Size && e.Info.Style == info.Style &&
        e.Info.CharSet == info.CharSet)
      return e.Font;
  if (cache.size() >= 64) {
    DeleteObject(cache.front().Font);
    cache.erase(cache.begin());
  }
  LOGFONTW lf = HtLogFont(info, HtMeasurer().PixelsPerInch());
  HFONT font = CreateFontIndirectW(&lf);
  cache.push_back({info, font});
  return font;
}

COLORREF PaintRgb(TColor c) {
  if (c == clNone) return 0;
  if (static_cast<uint32_t>(c) & 0xFF000000u) {
    if ((static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int>(c & 0xFF));
  }
  return static_cast<COLORREF>(c & 0xFFFFFF);
}

bool Intersects(const TRect& a, int top, int bottom) { return bottom > a.Top && top < a.Bottom; }

} // namespace

void THtLayout::Paint(HDC dc, const TRect& clip, int viewTop, int xOffset) {
  if (!FLaidOut) return;
  TOwnSizes sizes(*this);
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  FScreenUnits = !Printing && GetMapMode(dc) == MM_TEXT && GetGraphicsMode(dc) == GM_COMPATIBLE &&
                 GetTextCharacterExtra(dc) == 0;
  FDeferred.clear();
  PaintCell(dc, FDoc, viewTop, xOffset, clip, 0);
  // Floating pictures and panels go over the text, where layout put them,
  // whichever of their section's lines is in view.
  for (const TDeferredObject& d : FDeferred) PaintObject(dc, *d.Section, *d.Place, viewTop, xOffset);
  FDeferred.clear();
  RestoreDC(dc, saved);
}

void THtLayout::PaintObject(HDC dc, const TSection& s, const TObjPlace& o, int viewTop, int xOffset) {
  if (o.Image)
    o.Image->Paint(dc, o.X + o.HSpace - xOffset, o.Y + o.VSpace, viewTop, FontRunAt(s, o.Index), Printing);
  else if (o.Panel && Printing)
    o.Panel->PrintAt(dc, o.X + o.HSpace - xOffset, o.Y + o.VSpace - viewTop);
  else if (o.Panel)
    o.Panel->PlaceAt(o.X + o.HSpace - xOffset, o.Y + o.VSpace - viewTop);
}

namespace {

// Reaches no row.
constexpr std::pair<int, int> PaintsNoRow{INT_MAX, INT_MIN};

void JoinRows(std::pair<int, int>& span, std::pair<int, int> more) {
  if (more.second <= more.first) return;
  span = {std::min(span.first, more.first), std::max(span.second, more.second)};
}

// The rows a text section's lines and objects cover, from its top: a
// section is painted when they meet the rectangle's rows, ends included.
std::pair<int, int> SectionRows(const TSectionBox& box) {
  int sBottom = box.Lines.empty() ? box.Y : box.Lines.back().Y + box.Lines.back().Height();
  for (const TObjPlace& o : box.Objects) sBottom = std::max(sBottom, o.Y + o.H);
  return {box.Y, sBottom};
}

} // namespace

const THtLayout::TPaintIndex& THtLayout::PaintIndexOf(const TCellBasic& cell, int depth) {
  auto [it, fresh] = FPaintIndexes.try_emplace(&cell);
  TPaintIndex& index = it->second;
  if (!fresh && index.Order.size() == static_cast<size_t>(cell.Sections.Count())) return index;
  // Siblings by their stack level: below the flow, the flow in document
  // order, then above it.
  PaintOrder(cell, index.Order);
  std::vector<std::pair<int, int>> spans;
  spans.reserve(index.Order.size());
  for (const TSectionBase* sb : index.Order) spans.push_back(PaintSpan(sb, depth));
  index.Spans.Build(spans);
  return index;
}

const TRowSpans& THtLayout::CellRowsOf(const ThtmlTable& t, const TTableBox& box) {
  auto [it, fresh] = FCellRows.try_emplace(&t);
  if (fresh || it->second.MaxBottom.size() != box.Cells.size()) {
    std::vector<std::pair<int, int>> spans;
    spans.reserve(box.Cells.size());
    for (const auto& cp : box.Cells) spans.emplace_back(cp.R.Top, cp.R.Bottom + 1);
    it->second.Build(spans);
  }
  return it->second;
}

std::pair<int, int> THtLayout::PaintSpan(const TSectionBase* sb, int depth) {
  if (depth > MaxLayoutDepth) return PaintsNoRow;
  if (auto* s = dynamic_cast<const TSection*>(sb)) {
    auto it = FSectionBoxes.find(s);
    if (it == FSectionBoxes.end() || (it->second.Lines.empty() && it->second.Objects.empty())) return PaintsNoRow;
    std::pair<int, int> rows = SectionRows(it->second);
    return {rows.first, rows.second + 1};
  }
  if (auto* b = dynamic_cast<const TBlock*>(sb)) {
    auto it = FBlockBoxes.find(b);
    if (it == FBlockBoxes.end() || !it->second.Placed || b->Visibility == 1) return PaintsNoRow;
    const TBlockBox& box = it->second;
    auto* li = dynamic_cast<const TBlockLI*>(b);
    bool outOfFlow = b->Positioning == 1 || b->FloatKind == ALeft || b->FloatKind == ARight;
    // A block in the flow is painted when what it holds meets the rectangle.
    if (!outOfFlow && !li) {
      std::pair<int, int> e = NodeExtent(b, 0);
      return e.second > e.first ? e : PaintsNoRow;
    }
    // The others are painted whatever the rectangle: their box, their
    // marker and all they hold. A marker picture is sized as it is painted.
    if (li && li->MarkerImage) return {INT_MIN, INT_MAX};
    std::pair<int, int> span{box.Border.Top, box.Border.Bottom + 1};
    if (li) {
      const TSection* first = nullptr;
      int baseline = MarkerBaseline(*li, box, first);
      // The marker's glyphs stand on the baseline in the first run's font.
      int reach = 64;
      if (first && first->Fonts.Count() > 0)
        reach = std::max(reach, static_cast<int>(first->Fonts[0]->RunFont->Size * HtMeasurer().PixelsPerInch() / 36) + 16);
      JoinRows(span, {baseline - reach, baseline + reach});
    }
    if (auto* tb = dynamic_cast<const TTableBlock*>(b)) {
      if (tb->Table) JoinRows(span, PaintSpan(tb->Table, depth + 2));
    } else if (b->MyCell) {
      const TRowSpans& inner = PaintIndexOf(*b->MyCell, depth + 1).Spans;
      if (!inner.MaxBottom.empty()) JoinRows(span, {inner.MinTop.front(), inner.MaxBottom.back()});
    }
    return span;
  }
  if (auto* t = dynamic_cast<const ThtmlTable*>(sb)) {
    auto it = FTableBoxes.find(t);
    if (it == FTableBoxes.end()) return PaintsNoRow;
    return {it->second.Y, it->second.Y + it->second.Height + 1};
  }
  if (auto* hr = dynamic_cast<const THorzLine*>(sb)) {
    auto it = FRuleBoxes.find(hr);
    if (it == FRuleBoxes.end()) return PaintsNoRow;
    return {it->second.Top, it->second.Bottom + 1};
  }
  return PaintsNoRow;
}

void THtLayout::PaintCell(HDC dc, TCellBasic& cell, int viewTop, int xOffset, const TRect& clip, int depth) {
  if (depth > MaxLayoutDepth) return;
  // Visible part in document coordinates.
  int top = clip.Top + viewTop, bottom = clip.Bottom + viewTop;
  // Only what may paint a row of the rectangle is visited, in paint order.
  const TPaintIndex& index = PaintIndexOf(cell, depth);
  auto [from, to] = index.Spans.Within(top, bottom + 1);
  for (size_t i = from; i < to; ++i) {
    TSectionBase* sb = index.Order[i];
    if (auto* s = dynamic_cast<TSection*>(sb)) {
      auto it = FSectionBoxes.find(s);
      if (it == FSectionBoxes.end() || (it->second.Lines.empty() && it->second.Objects.empty())) continue;
      auto [sTop, sBottom] = SectionRows(it->second);
      if (sBottom < top || sTop > bottom) continue;
      PaintSection(dc, *s, viewTop, xOffset, clip);
    } else if (auto* b = dynamic_cast<TBlock*>(sb)) {
      PaintBlock(dc, *b, viewTop, xOffset, clip, depth + 1);
    } else if (auto* t = dynamic_cast<ThtmlTable*>(sb)) {
      PaintTable(dc, *t, viewTop, xOffset, clip, depth + 1);
    } else if (auto* hr = dynamic_cast<THorzLine*>(sb)) {
      PaintHR(dc, *hr, viewTop, xOffset);
    }
  }
}

void THtLayout::PaintBlock(HDC dc, TBlock& b, int viewTop, int xOffset, const TRect& clip, int depth) {
  auto it = FBlockBoxes.find(&b);
  if (it == FBlockBoxes.end() || !it->second.Placed || b.Visibility == 1) return;
  const TBlockBox& box = it->second;
  bool outOfFlow = b.Positioning == 1 || b.FloatKind == ALeft || b.FloatKind == ARight;
  if (!outOfFlow && dynamic_cast<TBlockLI*>(&b) == nullptr) {
    // Blocks placed absolutely or floated inside may stand outside the box:
    // the block is passed over only when all it holds is out of view.
    std::pair<int, int> e = NodeExtent(&b, 0);
    if (e.second <= e.first || !Intersects(TRect(0, e.first, 0, e.second), clip.Top + viewTop, clip.Bottom + viewTop))
      return;
  }
  RECT r{box.Border.Left - xOffset, box.Border.Top - viewTop, box.Border.Right - xOffset, box.Border.Bottom - viewTop};
  bool backgrounds = !Printing || PrintTableBackground;
  if (backgrounds && b.BackgroundColor != clNone && !dynamic_cast<TBodyBlock*>(&b)) Fill(dc, r, PaintRgb(b.BackgroundColor));
  // A table's picture goes over the table's own colour, so the table paints it.
  if (backgrounds && b.Background && !dynamic_cast<TBodyBlock*>(&b) && !dynamic_cast<TTableBlock*>(&b)) {
    auto side = [&](int idx) { return b.BorderStyle == bssNone ? 0 : std::clamp(box.M[static_cast<size_t>(idx)], 0, 1000); };
    TRect padding(r.left + side(BorderLeftWidthIdx), r.top + side(BorderTopWidthIdx),
                  r.right - side(BorderRightWidthIdx), r.bottom - side(BorderBottomWidthIdx));
    b.Background->Paint(dc, padding, clip, Printing);
  }
  if (b.BorderStyle != bssNone) PaintBlockBorders(dc, b, box, TRect(r.left, r.top, r.right, r.bottom));
  if (auto* li = dynamic_cast<TBlockLI*>(&b)) PaintListMarker(dc, *li, box, viewTop, xOffset);
  if (auto* tb = dynamic_cast<TTableBlock*>(&b)) {
    PaintTable(dc, *tb->Table, viewTop, xOffset, clip, depth + 1);
    return;
  }
  PaintCell(dc, *b.MyCell, viewTop, xOffset, clip, depth);
}

void THtLayout::PaintInlineBoxes(HDC dc, const TSection& s, const TSectionBox& box, const LineRec& line, int viewTop,
                                 int xOffset, bool borders) {
  int lineEnd = line.Start + line.Count;
  if (s.XP.size() < static_cast<size_t>(lineEnd)) return;
  int first = s.XP[static_cast<size_t>(line.Start)], last = s.XP[static_cast<size_t>(lineEnd - 1)];
  for (const TInlineRec& rec : FDoc.InlineList) {
    if (rec.StartSource > last || rec.EndSource <= first) continue;
    // The characters of the line that came from inside the element.
    int from = -1, to = -1;
    for (int i = line.Start; i < lineEnd; ++i) {
      int p = s.XP[static_cast<size_t>(i)];
      if (p >= rec.StartSource && p < rec.EndSource) {
        if (from < 0) from = i;
        to = i + 1;
      }
    }
    if (from < 0) continue;
    // Open where the element goes on from the line before or to the next.
    auto inside = [&](int i) {
      int p = s.XP[static_cast<size_t>(i)];
      return p >= rec.StartSource && p < rec.EndSource;
    };
    int len = static_cast<int>(std::min(s.XP.size(), s.Buff.size()));
    bool openStart = from == line.Start && line.Start > 0 && inside(line.Start - 1);
    bool openEnd = to == lineEnd && lineEnd < len && inside(lineEnd);
    // The blanks that end a line take no room in the box.
    if (to == lineEnd)
      while (to > from && (s.Buff[static_cast<size_t>(to - 1)] == ' ' || s.Buff[static_cast<size_t>(to - 1)] == 8)) --to;
    if (to == from) continue;
    const TMarginArray& m = rec.Metrics;
    auto side = [&](int idx, bool open) {
      int style = std::clamp(m[static_cast<size_t>(18 + idx)], 0, 8);
      return open || style == bssNone ? 0 : std::clamp(m[static_cast<size_t>(BorderTopWidthIdx + idx)], 0, 100);
    };
    // Sides in the metrics' order: top, right, bottom, left.
    int bt = side(0, false), br = side(1, openEnd), bb = side(2, false), bl = side(3, openStart);
    int x1 = XOfIndex(s, box, line, from), x2 = XOfIndex(s, box, line, to);
    // Within a stretch read from the right the element stands mirrored, as its text does.
    for (const auto& [left, right] : FRightToLeftStretches)
      if (x1 >= left && x2 <= right) {
        const int mirroredLeft = left + right - x2;
        x2 = left + right - x1;
        x1 = mirroredLeft;
        break;
      }
    x1 -= xOffset;
    x2 -= xOffset;
    int y1 = line.Y + line.GapAbove - viewTop, y2 = y1 + line.TextHeight;
    TColor background = m[BackgroundColorIdx];
    bool backgrounds = !Printing || PrintTableBackground;
    if (!borders) {
      if (backgrounds && background != clNone) {
        RECT content{x1, y1, x2, y2};
        Fill(dc, content, PaintRgb(background));
      }
      continue;
    }
    if (bt + br + bb + bl == 0) continue;
    TColor common = m[BorderColorIdx] == clNone ? clBlack : m[BorderColorIdx];
    auto colour = [&](int idx) {
      int c = m[static_cast<size_t>(14 + idx)];
      return c == NotSet || c == clNone || c == 0 ? common : static_cast<TColor>(c);
    };
    // The canvas leaves its brush's opaque text background in the context:
    // the text of the lines after would be drawn on white.
    const int saved = SaveDC(dc);
    TCanvas canvas;
    canvas.SetHandle(dc);
    try {
      PaintBorder(canvas, TRect(x1 - bl, y1 - bt, x2 + br, y2 + bb), TRect(x1, y1, x2, y2),
                  backgrounds ? background : clNone,
                  PackBorderStyles(bl ? m[21] : 0, m[18], br ? m[19] : 0, m[20]),
                  MakeBorderColors(colour(3), colour(0), colour(1), colour(2)));
    } catch (...) {
      // A border that cannot be drawn is left out; the text is painted.
    }
    canvas.SetHandle(nullptr);
    RestoreDC(dc, saved);
  }
}

void THtLayout::PaintBlockBorders(HDC dc, const TBlock& b, const TBlockBox& box, const TRect& r) {
  // Each side in its own width, style and colour, as layout made room for
  // them; a side without a colour of its own takes the border colour, else
  // black. Widths stay within the box, however wide a page asks for.
  constexpr int sides[4] = {3, 0, 1, 2}; // left, top, right, bottom among the box's top, right, bottom, left
  int width[4], style[4];
  TColor colour[4];
  TColor common = box.M[BorderColorIdx] == clNone ? clBlack : box.M[BorderColorIdx];
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    int side = sides[k];
    style[k] = std::clamp(box.M[static_cast<size_t>(18 + side)], 0, 8);
    width[k] = style[k] == bssNone ? 0 : std::clamp(box.M[static_cast<size_t>(BorderTopWidthIdx + side)], 0, 1000);
    const TPropValue& own = b.BoxValues[static_cast<size_t>(14 + side)];
    colour[k] = own.IsInt() && own.Int() != NotSet && own.Int() != clNone ? static_cast<TColor>(own.Int()) : common;
    any |= width[k] > 0;
  }
  if (!any) return;
  int w = std::max(0, r.Right - r.Left), h = std::max(0, r.Bottom - r.Top);
  width[0] = std::min(width[0], w);
  width[2] = std::min(width[2], w - width[0]);
  width[1] = std::min(width[1], h);
  width[3] = std::min(width[3], h - width[1]);
  // As for inline boxes: the text after is drawn on what lies below.
  const int saved = SaveDC(dc);
  TCanvas canvas;
  canvas.SetHandle(dc);
  try {
    TRect inner(r.Left + width[0], r.Top + width[1], r.Right - width[2], r.Bottom - width[3]);
    bool backgrounds = !Printing || PrintTableBackground;
    PaintBorder(canvas, r, inner, backgrounds ? b.BackgroundColor : clNone,
                PackBorderStyles(style[0], style[1], style[2], style[3]),
                MakeBorderColors(colour[0], colour[1], colour[2], colour[3]));
  } catch (...) {
    // A border that cannot be drawn is left out; the block is painted.
  }
  canvas.SetHandle(nullptr);
  RestoreDC(dc, saved);
}

int THtLayout::MarkerBaseline(const TBlockLI& li, const TBlockBox& box, const TSection*& first) const {
  // The first line laid out in the item carries the marker, however deep
  // in the item's blocks and tables it stands.
  first = FirstLaidOutSection(*li.MyCell, 0);
  if (first)
    if (const TSectionBox* sbox = BoxOf(first))
      for (const LineRec& line : sbox->Lines)
        if (line.Count > 0) return line.Baseline();
  return box.Content.Top + 12;
}

void THtLayout::PaintListMarker(HDC dc, TBlockLI& li, const TBlockBox& box, int viewTop, int xOffset) {
  const TSection* first = nullptr;
  int baseline = MarkerBaseline(li, box, first);
  COLORREF colour = RGB(0, 0, 0);
  HFONT font = nullptr;
  if (first && first->Fonts.Count() > 0) {
    colour = PaintRgb(first->Fonts[0]->RunFont->Color);
    font = FontFor(*first->Fonts[0]->RunFont);
  }
  int x = box.Content.Left - xOffset;
  int y = baseline - viewTop;
  int style = li.ListStyleType;
  bool ordered = li.ListSymbol == tgOL;
  // The list style, when given, decides over the list's own kind.
  if (style == 2) ordered = true;
  if (style == 1 || style == 3 || style == 7) ordered = false;
  if (li.MarkerImage && PaintMarkerImage(dc, li, x, y)) return;
  // Plain lists, "list-style-type: none" and definition lists show no marker.
  if (style == 6 || li.Plain) return;
  // A definition list's items show none; an item outside any list a disc.
  if (li.ListSymbol == tgDL) return;
  if (ordered) {
    char type = li.ListType;
    if (style == 4) type = 'a';
    else if (style == 8) type = 'A';
    else if (style == 5) type = 'i';
    else if (style == 9) type = 'I';
    std::wstring text = ListMarkerText(type, li.ListNumber);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE sz{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    SetTextColor(dc, colour);
    TextOutW(dc, x - sz.cx - 10, y, text.c_str(), static_cast<int>(text.size()));
    if (old) SelectObject(dc, old);
  } else {
    // A given style decides; else the nesting level: disc, circle, square, disc ...
    bool loose = li.ListSymbol != tgUL && li.ListSymbol != tgDIR && li.ListSymbol != tgMENU;
    int shape = style == 1 || style == 3 || style == 7 ? style
                : loose || li.ListLevel % 3 == 1      ? 3
                : li.ListLevel % 3 == 2                ? 1
                                                       : 7;
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ ob = SelectObject(dc, shape == 1 ? GetStockObject(NULL_BRUSH) : brush);
    HGDIOBJ op = SelectObject(dc, pen);
    if (shape == 7) Rectangle(dc, x - 15, y - 6, x - 10, y - 1);
    else if (shape == 1) Ellipse(dc, x - 16, y - 7, x - 9, y);
    else Ellipse(dc, x - 15, y - 6, x - 10, y - 1);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(brush);
    DeleteObject(pen);
  }
}

bool THtLayout::PaintMarkerImage(HDC dc, TBlockLI& li, int x, int baseline) {
  TImageObj& image = *li.MarkerImage;
  if (!FDoc.ImagesShown) return false;
  if (!image.Picture) image.Measure(&FDoc, nullptr, 100);
  if (image.Picture == FailedPicture()) {
    li.MarkerImage.reset(); // the marker of the list's style stands instead
    return false;
  }
  // Waiting for the host: the marker stands meanwhile.
  if (image.Picture == PendingPicture() || !image.Picture) return false;
  // Arrived after the host deferred it: the box takes the picture's size.
  if (!image.SizeFixed) image.Measure(&FDoc, nullptr, 100);
  image.PaintPicture(dc, x - 16, baseline - image.BoxHeight,
                     image.TransparencyKind != 0 ? image.MaskBitmap : nullptr, image.Picture, Printing);
  return true;
}

const TSection* THtLayout::FirstLaidOutSection(const TCellBasic& cell, int depth) const {
  if (depth > MaxLayoutDepth) return nullptr;
  for (const auto& owned : cell.Sections) {
    const TSectionBase* sb = owned.get();
    const TSection* found = nullptr;
    if (auto* s = dynamic_cast<const TSection*>(sb)) {
      const TSectionBox* box = BoxOf(s);
      if (box && std::any_of(box->Lines.begin(), box->Lines.end(), [](const LineRec& l) { return l.Count > 0; }))
        found = s;
    } else if (auto* b = dynamic_cast<const TBlock*>(sb)) {
      if (!b->DisplayNone && b->Positioning != 1 && b->FloatKind != ALeft && b->FloatKind != ARight) {
        if (auto* tb = dynamic_cast<const TTableBlock*>(b); tb && tb->Table) {
          for (const auto& row : tb->Table->Rows)
            for (const auto& c : row->Cells)
              if (!found && c && c->Cell) found = FirstLaidOutSection(*c->Cell, depth + 1);
        } else if (b->MyCell) {
          found = FirstLaidOutSection(*b->MyCell, depth + 1);
        }
      }
    }
    if (found) return found;
  }
  return nullptr;
}

void THtLayout::PaintHR(HDC dc, THorzLine& hr, int viewTop, int xOffset) {
  auto it = FRuleBoxes.find(&hr);
  if (it == FRuleBoxes.end()) return;
  RECT r{it->second.Left - xOffset, it->second.Top - viewTop, it->second.Right - xOffset, it->second.Bottom - viewTop};
  // NOSHADE: a black outline, on the screen too.
  if (hr.Color != clNone) Fill(dc, r, PaintRgb(hr.Color));
  else if (hr.NoShade) FrameBands(dc, r, 1, RGB(0, 0, 0), RGB(0, 0, 0));
  else {
    // Sunken: the shadow above and left, the light edge below and right,
    // light grey where the background is white so that it still shows.
    COLORREF page = FDoc.BackgroundColor == clNone ? GetSysColor(COLOR_WINDOW) : PaintRgb(FDoc.BackgroundColor);
    bool white = Printing || page == RGB(255, 255, 255);
    FrameBands(dc, r, 1, GetSysColor(COLOR_BTNSHADOW), white ? RGB(0xC0, 0xC0, 0xC0) : GetSysColor(COLOR_BTNHIGHLIGHT));
  }
}

void THtLayout::PaintTable(HDC dc, ThtmlTable& t, int viewTop, int xOffset, const TRect& clip, int depth) {
  auto it = FTableBoxes.find(&t);
  if (it == FTableBoxes.end()) return;
  const TTableBox& box = it->second;
  int top = clip.Top + viewTop, bottom = clip.Bottom + viewTop;
  if (box.Y > bottom || box.Y + box.Height < top) return;
  RECT outer{box.X - xOffset, box.Y - viewTop, box.X + box.Width - xOffset, box.Y + box.Height - viewTop};
  bool backgrounds = !Printing || PrintTableBackground;
  if (backgrounds && t.BgColor != clNone) Fill(dc, outer, PaintRgb(t.BgColor));
  auto* owner = t.OwnerCell ? dynamic_cast<TTableBlock*>(t.OwnerCell->OwnerBlock) : nullptr;
  if (backgrounds && owner && owner->Background)
    owner->Background->Paint(dc, TRect(outer.left + box.Border, outer.top + box.Border, outer.right - box.Border,
                                       outer.bottom - box.Border), clip, Printing);
  if (box.Border > 0) {
    // Raised: lit above and left, shaded below and right.
    if (t.LightColor != clNone || t.DarkColor != clNone)
      FrameBands(dc, outer, box.Border, PaintRgb(t.LightColor != clNone ? t.LightColor : clSystemColor | COLOR_BTNHIGHLIGHT),
                 PaintRgb(t.DarkColor != clNone ? t.DarkColor : clSystemColor | COLOR_BTNSHADOW));
    else FrameBands(dc, outer, box.Border, RGB(224, 224, 224), RGB(128, 128, 128));
  }
  // The cells from the first that may reach the rectangle's rows.
  auto [from, to] = CellRowsOf(t, box).Within(top, bottom + 1);
  for (size_t i = from; i < to; ++i) {
    const auto& cp = box.Cells[i];
    if (cp.R.Bottom < top || cp.R.Top > bottom) continue;
    RECT r{cp.R.Left - xOffset, cp.R.Top - viewTop, cp.R.Right - xOffset, cp.R.Bottom - viewTop};
    TColor bg = cp.Cell->BgColor != clNone ? cp.Cell->BgColor : t.Rows[cp.Row]->BgColor;
    if (backgrounds && bg != clNone) Fill(dc, r, PaintRgb(bg));
    if (backgrounds && cp.Cell->Background) {
      bool framed = box.Border > 0;
      const TCellObj& c = *cp.Cell;
      cp.Cell->Background->Paint(dc, TRect(r.left + c.FrameSide(0, framed), r.top + c.FrameSide(1, framed),
                                           r.right - c.FrameSide(2, framed), r.bottom - c.FrameSide(3, framed)),
                                 clip, Printing);
    }
    if (cp.Cell->Cell) {
      // Content wider than its cell is cut at the cell's box.
      int saved = SaveDC(dc);
      IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      PaintCell(dc, *cp.Cell->Cell, viewTop, xOffset, clip, depth + 1);
      RestoreDC(dc, saved);
    }
    PaintCellFrame(dc, FDoc, *cp.Cell, r, box.Border > 0, bg != clNone ? bg : FDoc.BackgroundColor, t.DarkColor,
                   t.LightColor);
  }
}

void THtLayout::PaintSection(HDC dc, TSection& s, int viewTop, int xOffset, const TRect& clip) {
  const TSectionBox& box = FSectionBoxes.at(&s);
  int selStart = FDoc.SelStart - box.FirstPos, selEnd = FDoc.SelEnd - box.FirstPos;
  bool anySel = !Printing && FDoc.SelEnd > FDoc.SelStart;
  int top = clip.Top + viewTop, bottom = clip.Bottom + viewTop;
  for (const TObjPlace& o : box.Objects)
    if (o.Floating && o.Y <= bottom && o.Y + o.H >= top) FDeferred.push_back({&s, &o});
  HGDIOBJ oldFont = nullptr;
  // What the device holds, so that neither is set again unchanged (the
  // system's font selection is slow).
  HGDIOBJ selected = nullptr;
  COLORREF textColour = CLR_INVALID;
  // The dummy caret: one pixel wide, the run's height, ending its descent
  // below the baseline, in the text colour.
  const bool caret = FDoc.ShowDummyCaret && !Printing;
  auto drawCaret = [&](int x, int baseline, const TFontObj& f, COLORREF colour) {
    RECT r{x, baseline + f.RunDescent - f.RunHeight, x + 1, baseline + f.RunDescent};
    Fill(dc, r, colour);
  };
  int afterTextX = 0, afterTextBase = 0;
  const TFontObj* afterTextFont = nullptr;
  bool lastLinePainted = false;
  // Chunks end where the selection does, and where the caret stands.
  const int cutA = anySel || caret ? selStart : -1, cutB = anySel ? selEnd : -1;
  // Lines follow one below the other: those above the rectangle are passed
  // over at once, and none below it is painted (nor the last line, then).
  auto firstLine = std::partition_point(box.Lines.begin(), box.Lines.end(),
                                        [&](const LineRec& line) { return line.Y + line.Height() < top; });
  for (auto at = firstLine; at != box.Lines.end(); ++at) {
    const LineRec& line = *at;
    lastLinePainted = false;
    if (line.Y > bottom) break;
    if (line.Count == 0) continue;
    if (line.Y + line.Height() < top) continue;
    lastLinePainted = true;
    PlaceLine(s, box, line, cutA, cutB, FPieces, &FRightToLeftStretches);
    if (!FDoc.InlineList.empty()) PaintInlineBoxes(dc, s, box, line, viewTop, xOffset, false);
    // Borders and pictures keep the font but may leave another text colour.
    textColour = CLR_INVALID;
    for (const TLinePiece& piece : FPieces) {
      const int i = piece.Start, n = piece.End - piece.Start;
      if (piece.Object) {
        const TObjPlace* o = ObjectAtIndex(box, i);
        if (o && o->Control && o->W > 0) {
          // On paper the control is drawn; on the screen its window moves here.
          // A page of many controls draws those without a window as paper does.
          int cx = o->X - xOffset, cy = o->Y - viewTop;
          bool draw = Printing;
          if (!Printing) {
            o->Control->DocY = o->Y;
            draw = o->Control->Place(cx, cy);
          }
          if (draw)
            o->Control->PaintForPrint(dc, cx + o->Control->MarginLeft, cy,
                                      o->W - o->Control->MarginLeft - o->Control->MarginRight);
        }
        if (o) PaintObject(dc, s, *o, viewTop, xOffset);
        textColour = CLR_INVALID;
        continue;
      }
      const bool sel = anySel && i >= selStart && i < selEnd;
      const TFontObj* f = s.Fonts[RunIndexAt(s, i)];
      const int x1 = piece.X1, x2 = piece.X2;
      std::wstring_view raw = std::wstring_view(s.Buff).substr(static_cast<size_t>(i), static_cast<size_t>(n));
      // Scripts whose letters join, reorder or stack their marks are drawn
      // by the system as a whole: advances per character would pull their
      // marks off their letters and undo the order. The piece still stands
      // where it was placed, so hit testing finds it where it is drawn.
      bool shaped = ShapedBySystem(raw);
      // On the screen the measurer's own character edges are the device's
      // (one question for the width and the advances); a no-break space is
      // measured as itself but drawn as a blank, so such a chunk asks both.
      const int chunkWidth = piece.Width;
      int drawnWidth = chunkWidth;
      bool edgesKnown = FScreenUnits && n > 1 && !shaped &&
                        raw.find(static_cast<wchar_t>(160)) == std::wstring_view::npos &&
                        HtMeasurer().ScreenEdges(*f->RunFont, raw, FDx, drawnWidth);
      COLORREF colour = PaintRgb(f->RunFont->Color);
      if (caret) {
        afterTextX = x2 - xOffset;
        afterTextBase = line.Baseline() - viewTop;
        afterTextFont = f;
      }
      // Drawn over the chunk's text, which would otherwise cover it; where
      // its first character stands.
      const bool caretHere = caret && !sel && i == selStart;
      const int caretX = (piece.FromTheRight() ? x2 - 1 : x1) - xOffset;
      // Selected text is shown inverted: on its own text colour, in its run's
      // background colour or, on a run without one, in the inverse colour.
      if (sel) {
        RECT r{x1 - xOffset, line.Y - viewTop, x2 - xOffset, line.Y + line.Height() - viewTop};
        Fill(dc, r, colour);
      } else if (f->RunFont->BGColor != clNone) {
        RECT r{x1 - xOffset, line.Y + line.GapAbove - viewTop, x2 - xOffset,
               line.Y + line.GapAbove + line.TextHeight - viewTop};
        Fill(dc, r, PaintRgb(f->RunFont->BGColor));
      }
      // Blanks on no background and with no line through or under them
      // leave no mark: a line of links would otherwise select the space's
      // font and the link's by turns, and selecting a font is slow.
      if (!sel && f->RunFont->BGColor == clNone && !(f->RunFont->Style & (fsUnderline | fsStrikeOut)) &&
          raw.find_first_not_of(L" \u00A0") == std::wstring_view::npos && GetBkMode(dc) == TRANSPARENT) {
        if (caretHere) drawCaret(caretX, line.Baseline() - viewTop, *f, colour);
        continue;
      }
      HFONT font = FontFor(*f->RunFont);
      if (!oldFont) oldFont = selected = GetCurrentObject(dc, OBJ_FONT);
      if (selected != font) selected = SelectObject(dc, font) ? font : nullptr;
      if (Printing) {
        if (PrintMonochromeBlack && GetDeviceCaps(dc, NUMCOLORS) > 0 && GetDeviceCaps(dc, NUMCOLORS) < 3 &&
            colour != RGB(255, 255, 255))
          colour = RGB(0, 0, 0);
        else if (!PrintTableBackground && GetGValue(colour) >= 0xE0 && GetBValue(colour) >= 0xE0)
          colour = RGB(0xA0, 0xA0, 0xA0);
      }
      COLORREF selText = f->RunFont->BGColor != clNone ? PaintRgb(f->RunFont->BGColor) : (colour ^ 0xFFFFFFu);
      if (COLORREF wanted = sel ? selText : colour; wanted != textColour)
        textColour = SetTextColor(dc, wanted) != CLR_INVALID ? wanted : CLR_INVALID;
      // Raised or lowered by the run's own font, not the line's.
      int base = line.Baseline();
      if (f->ScriptShift == ASuper) base -= f->RunHeight / 3;
      else if (f->ScriptShift == ASub) base += f->RunDescent / 2 + 1;
      // Each character at the advance the measurer gave, so that painted
      // text and hit testing agree whatever font is on the screen.
      FText.assign(raw);
      for (wchar_t& ch : FText)
        if (ch == 160) ch = ' ';
      if (piece.Reversed) {
        std::reverse(FText.begin(), FText.end());
        for (wchar_t& ch : FText) {
          static constexpr std::wstring_view pairs = L"()[]{}<>";
          if (const size_t at = pairs.find(ch); at != std::wstring_view::npos) ch = pairs[at ^ 1];
        }
        edgesKnown = false; // the edges found are those of the text's own order
      }
      // Drawn without advances, the glyphs may run a little narrower than
      // their measured extent (the rasterizer's hinting), so that chunks
      // drift apart: the advances are given, scaled to what layout measured.
      // Text measured by the screen's own fonts needs the advances too: the
      // system may draw a long run narrower than it reports its extent, and
      // a gap would open before the next run (a word in another colour).
      const INT* dx = nullptr;
      if (!edgesKnown && n > 1 && !shaped &&
          !(FScreenUnits && HtMeasurer().ScreenEdges(*f->RunFont, FText, FDx, drawnWidth))) {
        // A chunk with a no-break space, drawn as a blank: on the screen the
        // measurer's edges of what is drawn are the device's.
        FDx.resize(static_cast<size_t>(n));
        SIZE size{};
        drawnWidth = GetTextExtentExPointW(dc, FText.c_str(), n, 0, nullptr, FDx.data(), &size) ? size.cx : 0;
      }
      if (n > 1 && !shaped && drawnWidth > 0) {
        int prev = 0;
        for (int k = 0; k < n; ++k) {
          int edge = static_cast<int>(static_cast<int64_t>(FDx[static_cast<size_t>(k)]) * chunkWidth / drawnWidth);
          FDx[static_cast<size_t>(k)] = edge - prev;
          prev = edge;
        }
        dx = FDx.data();
      }
      if (!shaped || !DrawShapedText(dc, x1 - xOffset, base - viewTop, FText))
        ExtTextOutW(dc, x1 - xOffset, base - viewTop, 0, nullptr, FText.c_str(), static_cast<UINT>(n), dx);
      if (caretHere) drawCaret(caretX, line.Baseline() - viewTop, *f, colour);
    }
    // The borders over the text's own backgrounds, which they stand beside.
    if (!FDoc.InlineList.empty()) PaintInlineBoxes(dc, s, box, line, viewTop, xOffset, true);
  }
  if (caret && lastLinePainted && afterTextFont && selStart == static_cast<int>(s.Buff.size()) &&
      FDoc.SelStart == PosCount())
    drawCaret(afterTextX, afterTextBase, *afterTextFont, PaintRgb(afterTextFont->RunFont->Color));
  if (oldFont) SelectObject(dc, oldFont);
}

