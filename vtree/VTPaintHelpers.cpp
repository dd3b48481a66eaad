/*
 * Draws the small parts a tree row is made of with plain GDI calls, and keeps the check image
 * lists that trees share. The drawing functions hold no tree state: callers hand in a DC,
 * positions in its logical co-ordinates and colours already resolved to RGB. Patterned lines all
 * pass through one pixel routine, which keeps the dots aligned from row to row. Check images are
 * numbered by a single scheme that the index lookup, the system drawing and the lists must agree
 * on. The lists are built on first request and stay owned here until they are freed together.
 */
#include "vtree/VTPaintHelpers.h"
#include "vtree/VTResources.h"

#include <algorithm>
#include <memory>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"

// The colour is cast straight to a COLORREF, so system colours must go through ColorToRGB first.
// The right and bottom edges are not filled, and an empty rectangle draws nothing.
void VTFillRect(HDC dc, const TRect& r, TColor rgb) {
  if (r.IsEmpty())
    return;
  HBRUSH brush = CreateSolidBrush(COLORREF(rgb));
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

const uint8_t VTDottedLineBits[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
const uint8_t VTSolidLineBits[8] = {0, 0, 0, 0, 0, 0, 0, 0};

namespace {
void PatternPixel(const TVTLinePen& pen, int x, int y) {
  const uint8_t* bits = pen.Bits ? pen.Bits : VTDottedLineBits;
  bool gap = (bits[(y + pen.RowTop) & 7] >> (7 - (x & 7))) & 1;
  SetPixelV(pen.DC, x, y, COLORREF(gap ? pen.Back : pen.Color));
}
} // namespace

// Both end points are drawn, and they may come in either order; a reversed line piece passes its
// arm's end on the left.
void VTDrawDotLineH(const TVTLinePen& pen, int x1, int x2, int y) {
  if (x1 > x2)
    std::swap(x1, x2);
  for (int x = x1; x <= x2; ++x)
    PatternPixel(pen, x, y);
}

void VTDrawDotLineV(const TVTLinePen& pen, int x, int y1, int y2) {
  if (y1 > y2)
    std::swap(y1, y2);
  for (int y = y1; y <= y2; ++y)
    PatternPixel(pen, x, y);
}

// Draws one level's piece inside a box as wide as the indent. With an indent of 18 the vertical
// stands at x + 9 and the arm runs to x + 18, or back to x when reversed.
void VTDrawLinePiece(const TVTLinePen& pen, int x, int y, int h, int vAlign, int indent, TVTLineType type,
                     bool reverse) {
  int half = indent / 2;
  // The short arm points toward the content: right, or left when reversed.
  int arm = reverse ? x : x + indent;
  switch (type) {
  case ltNone:
    break;
  case ltTopDown:
    VTDrawDotLineV(pen, x + half, y, y + h);
    break;
  case ltBottomRight:
    VTDrawDotLineV(pen, x + half, y + vAlign, y + h);
    VTDrawDotLineH(pen, x + half, arm, y + vAlign);
    break;
  case ltTopDownRight:
    VTDrawDotLineV(pen, x + half, y, y + h);
    VTDrawDotLineH(pen, x + half, arm, y + vAlign);
    break;
  case ltRight:
    VTDrawDotLineH(pen, x + half, arm, y + vAlign);
    break;
  case ltTopRight:
    VTDrawDotLineV(pen, x + half, y, y + vAlign);
    VTDrawDotLineH(pen, x + half, arm, y + vAlign);
    break;
  case ltLeft:
    VTDrawDotLineV(pen, reverse ? x + indent : x, y, y + h);
    break;
  case ltLeftBottom:
    VTDrawDotLineV(pen, reverse ? x + indent : x, y, y + h);
    VTDrawDotLineH(pen, x, x + indent, y + h);
    break;
  }
}

// Turns a row's tree lines into the edges of nested bands. An expanded node keeps every band open
// with a left edge only; otherwise the node's own level is closed at the bottom.
TLineImage VTBandImage(const TLineImage& lines, bool expanded) {
  TLineImage bands(lines.size(), ltNone);
  // Runs from the deepest level outward, because an outer level may copy the band just computed
  // inside it.
  for (size_t i = lines.size(); i-- > 0;) {
    if (expanded) {
      bands[i] = ltLeft;
      continue;
    }
    TVTLineType deeper = i + 1 < lines.size() ? lines[i + 1] : ltNone;
    switch (lines[i]) {
    case ltNone:
    case ltTopDown:
      // An outer band stays open while more siblings follow at the next level. For ltTopDown
      // followed by ltTopRight the inner node is the last one, so level 0 copies ltLeftBottom and
      // both bands close; followed by ltTopDownRight it stays ltLeft.
      if (deeper != ltNone && deeper != ltTopRight)
        bands[i] = ltLeft;
      else
        bands[i] = i + 1 < lines.size() ? bands[i + 1] : ltNone;
      break;
    case ltBottomRight:
    case ltTopDownRight:
    case ltRight:
    case ltTopRight:
      bands[i] = ltLeftBottom;
      break;
    default:
      bands[i] = ltNone;
      break;
    }
  }
  return bands;
}

// Fills a bar along the row's top or bottom edge with a pointed hook at each end. Other drop modes
// draw nothing.
void VTDrawDropMark(HDC dc, const TRect& r, TDropMode mode, TColor rgb) {
  if (mode != dmAbove && mode != dmBelow)
    return;
  int l = r.Left, t = r.Top, rr = r.Right, b = r.Bottom;
  POINT above[6] = {{l + 2, t}, {rr - 2, t}, {rr - 2, t + 6}, {rr - 6, t + 2}, {l + 6, t + 2}, {l + 2, t + 6}};
  POINT below[6] = {{l + 2, b - 1}, {rr - 2, b - 1}, {rr - 2, b - 8}, {rr - 7, b - 3}, {l + 7, b - 3}, {l + 2, b - 8}};
  HBRUSH brush = CreateSolidBrush(COLORREF(rgb));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, mode == dmAbove ? above : below, 6);
  // The old objects go back into the DC before the brush is deleted, as GDI does not delete a
  // brush that is still selected.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
}

// Draws a button of 9 by 9 pixels with its top left at x, y. The triangle and the shaded pictures
// ignore the fill, frame and sign colours.
void VTDrawExpandButton(HDC dc, int x, int y, bool expanded, TVTButtonStyle style, TColor fill, TColor frame,
                        TColor sign, bool shaded) {
  if (style == bsTriangle) {
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    POINT down[3] = {{x, y + 2}, {x + 8, y + 2}, {x + 4, y + 6}};
    POINT right[3] = {{x + 2, y}, {x + 6, y + 4}, {x + 2, y + 8}};
    Polygon(dc, expanded ? down : right, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    return;
  }
  if (shaded) {
    // The shaded buttons are pictures of their own, keyed on magenta.
    static std::unique_ptr<TBitmap> plus, minus;
    // Each picture is loaded the first time its state is drawn and then kept for the rest of the
    // program.
    auto& picture = expanded ? minus : plus;
    if (!picture)
      picture = VTResourceBitmap(expanded ? "VT_XPBUTTONMINUS" : "VT_XPBUTTONPLUS");
    GdiTransparentBlt(dc, x, y, 9, 9, picture->Canvas()->Handle(), 0, 0, 9, 9, RGB(255, 0, 255));
    return;
  }
  // clNone leaves the row's ground visible inside the frame, which is drawn with a null brush for
  // the same reason.
  if (fill != clNone)
    VTFillRect(dc, {x, y, x + 9, y + 9}, fill);
  HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(frame));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, x, y, x + 9, y + 9);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  HPEN signPen = CreatePen(PS_SOLID, 1, COLORREF(sign));
  oldPen = SelectObject(dc, signPen);
  // LineTo leaves out its end point, so the stroke covers x + 2 to x + 6, centred in the 9 pixels.
  // The vertical stroke that makes a plus is built the same way.
  MoveToEx(dc, x + 2, y + 4, nullptr);
  LineTo(dc, x + 7, y + 4);
  if (!expanded) {
    MoveToEx(dc, x + 4, y + 2, nullptr);
    LineTo(dc, x + 4, y + 7);
  }
  SelectObject(dc, oldPen);
  DeleteObject(signPen);
}

// Every appearance has four consecutive indexes: normal, hot, pressed, disabled. Disabled wins
// over all the rest and pressed over hot, so a checked box that is pressed gives 15, and 16 if it
// is also disabled.
int VTCheckImageIndex(TNodeCheckType type, TCheckState state, bool disabled, bool hot) {
  auto pick = [&](int normal, int hotIndex, int disabledIndex) {
    return disabled ? disabledIndex : hot ? hotIndex : normal;
  };
  bool pressed = state == csUncheckedPressed || state == csCheckedPressed || state == csMixedPressed;
  // The mixed state is settled before the type is looked at, so any type except ncNone gets the
  // mixed check box images.
  if (state == csMixedNormal || state == csMixedPressed) {
    if (type == ncNone)
      return -1;
    return pressed ? pick(19, 19, 20) : pick(17, 18, 20);
  }
  bool checked = state == csCheckedNormal || state == csCheckedPressed;
  switch (type) {
  case ncTriStateCheckBox:
  case ncCheckBox:
    if (checked)
      return pressed ? pick(15, 15, 16) : pick(13, 14, 16);
    return pressed ? pick(11, 11, 12) : pick(9, 10, 12);
  case ncRadioButton:
    if (checked)
      return pressed ? pick(7, 7, 8) : pick(5, 6, 8);
    return pressed ? pick(3, 3, 4) : pick(1, 2, 4);
  case ncButton:
    return pressed ? pick(23, 23, 24) : pick(21, 22, 24);
  default:
    return -1;
  }
}

namespace {
// DrawFrameControl flags of system check image index (1-24; 0 is empty).
UINT SystemCheckFlags(int index, bool flat) {
  // Counting from zero lets the remainder by four give the state. Index 15 becomes 14: a check
  // box, checked, with remainder 2 for pushed.
  int i = index - 1;
  UINT flags;
  if (i >= 20)
    flags = DFCS_BUTTONPUSH;
  else
    flags = i < 8 ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if ((i >= 4 && i < 8) || (i >= 12 && i < 20))
    flags |= DFCS_CHECKED;
  if (i >= 16 && i < 20)
    flags |= DFCS_BUTTON3STATE;
  switch (i % 4) {
  case 1: flags |= DFCS_HOT; break;
  case 2: flags |= DFCS_PUSHED; break;
  case 3: flags |= DFCS_INACTIVE; break;
  default: break;
  }
  if (flat)
    flags |= DFCS_FLAT;
  return flags;
}

std::unique_ptr<TCustomImageList> BuildSystemCheckImages(bool flat) {
  int w = GetSystemMetrics(SM_CXMENUCHECK) + 3, h = GetSystemMetrics(SM_CYMENUCHECK) + 3;
  auto list = std::make_unique<TCustomImageList>(nullptr, w, h);
  // Index 0 is added as a blank image, so that list positions equal the indexes from
  // VTCheckImageIndex. Whatever keeps the mask colour around the drawn control becomes
  // transparent.
  for (int index = 0; index <= 24; ++index) {
    TBitmap bitmap(w, h);
    HDC dc = bitmap.Canvas()->Handle();
    VTFillRect(dc, {0, 0, w, h}, 0x0000FF);
    if (index > 0) {
      RECT r{1, 2, w - 2, h - 1};
      DrawFrameControl(dc, &r, DFC_BUTTON, SystemCheckFlags(index, flat));
    }
    list->AddMasked(bitmap, 0x0000FF);
  }
  return list;
}
} // namespace

namespace {
std::unique_ptr<TCustomImageList> SystemChecks, SystemFlatChecks, UtilityImages;
std::unique_ptr<TCustomImageList> StripChecks[ckXP + 1];
// Indexed by the check image kind, so the names must stay in the order of the enumeration.
const char* const StripNames[ckXP + 1] = {"VT_CHECK_LIGHT", "VT_CHECK_DARK", "VT_TICK_LIGHT",
                                          "VT_TICK_DARK",   "VT_FLAT",       "VT_XP"};
} // namespace

// Pointers handed out earlier are invalid after this; the next request builds the lists again.
void VTFreeCheckImages() {
  SystemChecks.reset();
  SystemFlatChecks.reset();
  UtilityImages.reset();
  for (auto& list : StripChecks)
    list.reset();
}

TCustomImageList* VTSharedCheckImages(TVTCheckImageKind kind) {
  // Each list is made on first use; the system colours they follow are
  // those of that moment (a colour change frees them, VTFreeCheckImages).
  if (kind >= ckLightCheck && kind <= ckXP) {
    auto& list = StripChecks[kind];
    if (!list) {
      list = std::make_unique<TCustomImageList>(nullptr, 16, 16);
      LoadCheckBitmapStrip(*list, StripNames[kind], kind != ckXP);
    }
    return list.get();
  }
  // The shared lists do not cover ckCustom, which yields null here; its list belongs to the tree's
  // user.
  if (kind != ckSystem && kind != ckSystemFlat)
    return nullptr;
  bool flat = kind == ckSystemFlat;
  auto& list = flat ? SystemFlatChecks : SystemChecks;
  if (!list)
    list = BuildSystemCheckImages(flat);
  return list.get();
}

TCustomImageList* VTUtilityImages() {
  if (!UtilityImages) {
    UtilityImages = std::make_unique<TCustomImageList>(nullptr, 16, 16);
    LoadCheckBitmapStrip(*UtilityImages, "VT_UTILITIES", true);
  }
  return UtilityImages.get();
}

// Without a list the glyph is drawn by the system in a rectangle derived from size, using the same
// index scheme. A negative index draws nothing.
void VTDrawCheckGlyph(HDC dc, TCustomImageList* images, int index, int x, int y, int size) {
  if (index < 0)
    return;
  if (images) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    images->Draw(canvas, x, y, index);
    canvas.SetHandle(nullptr);
    return;
  }
  RECT r{x + 1, y + 2, x + size - 2, y + size - 1};
  DrawFrameControl(dc, &r, DFC_BUTTON, SystemCheckFlags(index, false));
}

void VTTilePicture(HDC dc, const TRect& r, HDC src, int w, int h, int ox, int oy) {
  if (w <= 0 || h <= 0 || r.IsEmpty())
    return;
  // The remainder of a negative number is negative in C++, so it is lifted into range: -3 with a
  // tile of 10 gives 7.
  auto wrap = [](int v, int m) { return ((v % m) + m) % m; };
  // The tile that holds r's top left starts this far before it.
  int x0 = r.Left - wrap(r.Left + ox, w), y0 = r.Top - wrap(r.Top + oy, h);
  for (int y = y0; y < r.Bottom; y += h)
    for (int x = x0; x < r.Right; x += w) {
      // Each tile is cut to the rectangle and the source start moves with the cut. For r.Left 25,
      // tiles 10 wide and no offset, the first tile lies at 20 and is copied from its column 5.
      int l = std::max(x, r.Left), t = std::max(y, r.Top);
      int rr = std::min(x + w, r.Right), b = std::min(y + h, r.Bottom);
      BitBlt(dc, l, t, rr - l, b - t, src, l - x, t - y, SRCCOPY);
    }
}

// The radius is handed to RoundRect as both width and height of the corner ellipse, so 0 gives
// square corners.
void VTDrawRoundedMark(HDC dc, const TRect& r, TColor fill, TColor frame, int radius) {
  if (r.IsEmpty())
    return;
  HBRUSH brush = CreateSolidBrush(COLORREF(fill));
  HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(frame));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  RoundRect(dc, r.Left, r.Top, r.Right, r.Bottom, radius, radius);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}
