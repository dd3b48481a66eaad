/*
 * Paints toolbars, menus, docked panels, floating windows, check boxes and edit boxes in a striped
 * style with cut-corner frames, through plain GDI calls. The drawing methods take a canvas, a
 * rectangle and state flags, and leave what they don't handle to the base theme. RebuildColors
 * fills the shared colours that many of them read, so it must run before painting. Item and menu
 * drawing builds on DrawItemButton and DrawViewBackground, while bars, panels and captions share
 * FillGripDots and one close-button glyph. Colours are reduced to plain steps on low-colour
 * displays in many places.
 */
#include "themes/CbxStripesTheme.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "platform/rtl/Unicode.h"
#include "platform/gui/ImageLists.h"
#include "themes/CbxDraw.h"
#include "themes/CbxFlatTheme.h"

namespace {

// Resolves a system colour to RGB first, because GetNearestColor needs a real colour value, then
// asks the screen which colour it can show. The result is a plain RGB value that no longer follows
// the system colours.
TColor NearestOf(TColor c) {
  HDC screen = GetDC(nullptr);
  auto out = static_cast<TColor>(GetNearestColor(screen, static_cast<COLORREF>(ColorToRGB(c))));
  ReleaseDC(nullptr, screen);
  return out;
}

// The window glyphs, made with the first instance and freed with the last.
std::unique_ptr<TImageList> GStripesGlyphs;
// Counts live themes. The constructor and destructor must stay paired, since the step from 0 to 1
// makes GStripesGlyphs and the step back to 0 frees it.
int GStripesInstances = 0;

} // namespace

// Draws a one-pixel outline with slanted corners; leftCut applies to both left corners and
// rightCut to both right ones. The rectangle's right and bottom are exclusive, hence the - 1. For
// {0, 0, 20, 10} with cuts of 2 the path runs (2,0), (17,0), (19,2), (19,7), (17,9), (2,9), (0,7),
// (0,2) and back to (2,0).
void FrameCutCorners(HDC dc, const TRect& r, int leftCut, int rightCut, TColor color) {
  int L = r.Left, T = r.Top, R = r.Right - 1, B = r.Bottom - 1;
  TPoint pts[9] = {{L + leftCut, T}, {R - rightCut, T}, {R, T + rightCut}, {R, B - rightCut}, {R - rightCut, B},
                   {L + leftCut, B}, {L, B - leftCut},  {L, T + leftCut},  {L + leftCut, T}};
  // The number passed is one less than the points in the array, as in the other polyline and
  // polygon calls here.
  PolylineColor(dc, pts, 8, color);
}

TCbxStripesLXTheme::TCbxStripesLXTheme(const std::string& name) : TCbxDefaultTheme(name) {
  if (GStripesInstances++ == 0) GStripesGlyphs = MakeWindowGlyphs();
  // The base constructor ran its own colours; these are this theme's.
  RebuildColors();
}

TCbxStripesLXTheme::~TCbxStripesLXTheme() {
  if (--GStripesInstances == 0) GStripesGlyphs.reset();
}

std::unique_ptr<TCbxTheme> MakeStripesLXTheme(const std::string& name) {
  return std::make_unique<TCbxStripesLXTheme>(name);
}

// The mixed colours are computed once and kept, so they match the system colours of this moment
// and need a new call when those change. On a low-colour display the edge colour stays the unmixed
// clBtnShadow.
void TCbxStripesLXTheme::RebuildColors() {
  PanelBackColor = MixColorsNearest(clBtnFace, clWindow, 64);
  EdgeShadeColor = CbxSystem().LowColorDisplay ? clBtnShadow : MixColors(clBtnShadow, clBtnFace, 210);
  BarFaceColor = clBtnFace;
}

// The order of the tests matters. Disabled wins over everything, and a toolbar button outside the
// menu bar keeps clBtnText even when hot, because its hot face is light. Only after that does
// hovering give clHighlightText, which suits the clHighlight fill of menu rows and menu-bar items.
TColor TCbxStripesLXTheme::GetItemFontColor(const TCbxItemInfo& i) {
  if (!i.Enabled) return (!CbxToolbarStyle(i) && i.HoverState == 1) ? clBtnShadow : EdgeShadeColor;
  if (CbxToolbarStyle(i) && !CbxInMenuBar(i)) return clBtnText;
  if (i.HoverState != 0) return clHighlightText;
  if (CbxInMenuBar(i) && !(i.ItemOptions & CBX_IO_APPACTIVE)) return clGrayText;
  return clMenuText;
}

// Tests run from the strongest bit down. For example 0x4000 gives 2 x 2, but 0x6000 is not
// panelNotPopup and falls to the 0x2000 branch, giving 3 x 3. The system frame metrics are used
// only when 0x800 is set as well as the first condition.
void TCbxStripesLXTheme::GetViewBorderSize(int vt, TPoint& size) {
  bool panelNotPopup = (vt & 0x4000) && !(vt & 0x2000);
  if ((vt & 0x1000) || panelNotPopup) {
    if (vt & 0x800)
      size = (vt & 0x400) ? TPoint{GetSystemMetrics(SM_CXSIZEFRAME), GetSystemMetrics(SM_CYSIZEFRAME)}
                          : TPoint{GetSystemMetrics(SM_CXFIXEDFRAME), GetSystemMetrics(SM_CYFIXEDFRAME)};
    else size = TPoint{2, 2};
  } else if (vt & 0x2000) {
    // Bit 0x2000 is already known to be set here, so the choice rests on 0x2 alone.
    size = (vt & 0x2002) == 0x2002 ? TPoint{2, 2} : TPoint{3, 3};
  } else {
    size = TPoint{0, 0};
  }
}

// The first matching bit decides: 0x1000 beats 0x2000, which beats 0x4000. A type with none of
// them gets the bar colour.
TColor TCbxStripesLXTheme::GetViewBackColor(int vt) {
  if (vt & 0x1000) return clBtnFace;
  if (vt & 0x2000) return TCbxDefaultTheme::GetViewBackColor(vt);
  if (vt & 0x4000) return PanelBackColor;
  return BarFaceColor;
}

// Fills the part of paintRect inside clipRect with color and rules a dark and a light line over it
// every five rows. Some view types get the flat fill without stripes, and low-colour displays go
// to the base theme. With transparent set, the striped path draws nothing.
void TCbxStripesLXTheme::DrawViewBackground(TCanvas& canvas, const TRect& dockRect, const TRect& clipRect,
                                            const TRect& paintRect, TColor color, bool transparent, int vt) {
  if (CbxSystem().LowColorDisplay) {
    TCbxDefaultTheme::DrawViewBackground(canvas, dockRect, clipRect, paintRect, color, transparent, vt);
    return;
  }
  HDC dc = canvas.Handle();
  TRect r{std::max(clipRect.Left, paintRect.Left), std::max(clipRect.Top, paintRect.Top),
          std::min(clipRect.Right, paintRect.Right), std::min(clipRect.Bottom, paintRect.Bottom)};
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  // An empty intersection or one wholly outside the clip region ends here, before any colour is
  // computed.
  if (r.Left >= r.Right || r.Top >= r.Bottom || !RectVisible(dc, &rc)) return;
  bool plain = (vt & 0x1002) == 0x1002 || (vt & 0x4001) == 0x4001 || (vt & 0x1200) == 0x1200;
  if (plain) {
    if (!transparent) FillRectColor(dc, r, color);
    return;
  }
  if (transparent) return;
  int l = ColorLuminance(color);
  // Darker colours get a stronger light line so that it still shows: luminance 100 gives a shift
  // of 16 + 100 / 20 = 21, and 200 or more gives 16. The dark line is shifted by 16 whatever the
  // luminance.
  TColor light = NearestOf(ShiftColorChannels(color, l < 200 ? 16 + (200 - l) / 20 : 16));
  TColor dark = NearestOf(ShiftColorChannels(color, -16));
  FillRectColor(dc, r, color);
  // Anchored to the clip rectangle's top, so that views painted with the
  // same clip show their stripes in the same phase.
  for (int y = r.Top - ((r.Top - clipRect.Top) % 5); y < clipRect.Bottom; y += 5) {
    DrawLineColor(dc, r.Left, y, r.Right, y, dark);
    DrawLineColor(dc, r.Left, y + 1, r.Right, y + 1, light);
  }
}

// Paints the button face and frame for one item. An embedded item that isn't hot gets a quiet
// frame, other items outside the menu bar get a pressed or hot face, and a menu-bar item gets a
// solid bar.
void TCbxStripesLXTheme::DrawItemButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  const bool low = CbxSystem().LowColorDisplay;
  TRect r = rect;
  // c is the cut of the left corners and d that of the right ones. Split part 3 reaches one pixel
  // left to overlap its neighbour's edge, and the sides where parts 2 and 3 meet are cut by 1
  // instead of 2. Items without the toolbar style end with 1 on both sides, whatever their part.
  int c = 2, d = 2;
  if (i.SplitPart == 3) {
    r.Left -= 1;
    c = 1;
  }
  if (i.SplitPart == 2) d = 1;
  if (!CbxToolbarStyle(i)) c = d = 1;
  bool hot = CbxIsHot(i);
  bool down = CbxIsDown(i);
  if (CbxIsEmbedded(i) && !hot) {
    TColor frame = clBtnFace;
    if (i.Enabled) {
      TRect inner = r;
      inner.Inflate(-1, -1);
      FillRectColor(dc, inner, NearestOf(MixColors(clWindow, clBtnFace, 16)));
      frame = NearestOf(MixColors(clWindow, clBtnShadow, 64));
    }
    FrameCutCorners(dc, r, c, d, frame);
  } else if (!CbxInMenuBar(i)) {
    if (down && i.Enabled) {
      TRect inner = r;
      inner.Inflate(-1, -1);
      TColor f = clWindow;
      if (i.Pushed || i.HoverState != 0) f = low ? clBtnHighlight : MixColors(clBtnHighlight, clBtnFace, 128);
      FillRectHalftone(dc, inner, f, clBtnHighlight);
      // A line along the inner left and top edges gives the pressed face a sunken look; it must
      // follow the fill, which would cover it.
      TPoint edge[3] = {{inner.Left, inner.Bottom - 2}, {inner.Left, inner.Top}, {inner.Right - 1, inner.Top}};
      PolylineColor(dc, edge, 2, clBtnFace);
      FrameCutCorners(dc, r, c, d, clBtnShadow);
    } else if (hot || (i.ItemOptions & CBX_IO_DESIGNING)) {
      // A designing item that isn't hovered gets the frame alone, without a face.
      if (i.HoverState != 0) {
        TRect inner = r;
        inner.Inflate(-1, -1);
        // Passing the same colour twice on a low-colour display makes the halftone a solid fill.
        FillRectHalftone(dc, inner, clBtnFace, low ? clBtnFace : MixColors(clBtnHighlight, clBtnFace, 192));
      }
      FrameCutCorners(dc, r, c, d, low ? clBtnShadow : MixColors(clBtnShadow, clBtnFace, 192));
    }
    if (i.SplitPart == 3) DrawDropDownGlyph(canvas, r, i);
  } else if ((down && i.Enabled) || hot) {
    FillRectColor(dc, r, clHighlight);
  }
}

// A caption moves one pixel right and down with a pressed button, but stays put in the menu bar,
// where no sunken face is drawn.
void TCbxStripesLXTheme::DrawCaptionText(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                         const std::wstring& caption, uint32_t format, bool rotated) {
  TRect r = rect;
  if (CbxIsDown(i) && !CbxInMenuBar(i)) r.Offset(1, 1);
  TColor color = canvas.Font()->Color();
  // clNone in the canvas font means that no colour was chosen, so the item's state picks one; any
  // other font colour is kept even for a disabled item.
  if (color == clNone) color = GetItemFontColor(i);
  canvas.Brush()->SetStyle(bsClear);
  CbxCanvasText(canvas, caption, r, format, rotated, color);
  // The brush is left at bsSolid, not at the style it had on entry, so a caller that needs another
  // style must set it again.
  canvas.Brush()->SetStyle(bsSolid);
}

// Draws a small triangle at the centre of r, pointing down, or left when the item is vertical. In
// {0, 0, 12, 20} an unpressed item gets corners (4,9), (8,9) and (6,11); a pressed one moves by
// one pixel both ways.
void TCbxStripesLXTheme::DrawDropDownGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  int d = CbxIsDown(i) ? 1 : 0;
  int x = (r.Left + r.Right) / 2 + d, y = (r.Top + r.Bottom) / 2 + d - 1;
  TColor color = !i.Enabled ? EdgeShadeColor : CbxToolbarStyle(i) ? clBtnText : clMenuText;
  if (i.Vertical) CbxTriangle(canvas.Handle(), {x, y + 2}, {x, y - 2}, {x - 2, y}, color);
  else CbxTriangle(canvas.Handle(), {x - 2, y}, {x + 2, y}, {x, y + 2}, color);
}

bool TCbxStripesLXTheme::DrawControlFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  r.Inflate(-1, -1);
  // HoverState 1 counts as active even on a disabled item, so that item still gets the highlighted
  // frame. A disabled item that is only checked gets the flat one.
  bool active = i.Enabled || i.HoverState == 1;
  if (active && (i.Pushed || i.Checked || i.HoverState != 0 || (i.ItemOptions & CBX_IO_DESIGNING))) {
    TRect f = r;
    FrameRectColor(dc, f, clWindow, false);
    // Cuts of 1 skip the corner pixels, which therefore keep the clWindow of the frame drawn just
    // before. The order of the two calls matters.
    FrameCutCorners(dc, r, 1, 1, EdgeShadeColor);
  } else {
    FrameRectColor(dc, r, EdgeShadeColor, false);
  }
  return true;
}

// Draws the image in a way that fits the item's state and the luminance of its background, with
// values below 80 treated as dark. A null list draws nothing, and a TCbCustomImageList draws its
// own states.
void TCbxStripesLXTheme::DrawImageGlyph(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                        TCustomImageList* imageList, int imageIndex) {
  if (!imageList) return;
  if (auto* cb = dynamic_cast<TCbCustomImageList*>(imageList)) {
    TRect r = rect;
    if (CbxIsDown(i)) r.Offset(1, 1);
    cb->DrawState(canvas.Handle(), r.Left, r.Top, imageIndex, i.Enabled, i.HoverState != 0, i.Checked);
    return;
  }
  int l = ColorLuminance(GetImageBackColor(i));
  TRect r = rect;
  // Disabled is tested first, so a disabled item that is also checked is dimmed or shadowed
  // without the one-pixel shift.
  if (!i.Enabled) {
    if (l < 80) DrawImageDimmed(canvas, r, imageList, imageIndex, clBtnShadow);
    else DrawImageShadow(canvas, r, imageList, imageIndex, 0);
  } else if (i.Checked || i.Pushed) {
    r.Offset(1, 1);
    DrawImageContrast(canvas, r, imageList, imageIndex, l < 80);
  } else if (i.HoverState != 0) {
    // Two shadows, one and two pixels down and right, go under the image to make it look raised.
    // They must be drawn first or they would cover it.
    for (int k = 1; k <= 2; ++k) {
      TRect shadow = r;
      shadow.Offset(k, k);
      DrawImageShadow(canvas, shadow, imageList, imageIndex, 1);
    }
    DrawImageContrast(canvas, r, imageList, imageIndex, l < 80);
  } else if (l > 79 && !CbxSystem().WhiteButtonFace) {
    DrawImageBlended(canvas, r, imageList, imageIndex, 200);
  } else {
    DrawImageContrast(canvas, r, imageList, imageIndex, l < 80);
  }
}

void TCbxStripesLXTheme::DrawMDIButtonGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                            uint32_t buttonKind) {
  DrawItemButton(canvas, r, i);
  // Indexed by buttonKind; -1 marks a kind that gets the button face but no glyph.
  static const int kGlyph[4] = {0, 2, -1, 3};
  TCustomImageList* glyphs = GStripesGlyphs.get();
  // The range test has to come first, as it guards the table lookup after it.
  if (buttonKind > 3 || kGlyph[buttonKind] < 0 || !glyphs) return;
  int p = i.Pushed ? 1 : 0;
  DrawGlyphMono(canvas.Handle(), (r.Left + r.Right - glyphs->Width()) / 2 + p,
                (r.Top + r.Bottom - glyphs->Height() - 1) / 2 + p, glyphs, kGlyph[buttonKind], clBtnText);
}

void TCbxStripesLXTheme::DrawMenuItemFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  // View type 0 matches none of the flat types in DrawViewBackground, so a hot row is striped. The
  // row serves as its own clip rectangle, so the stripes start at its top edge.
  if (CbxIsHot(i)) DrawViewBackground(canvas, TRect{}, r, r, clHighlight, false, 0);
}

// Builds a menu row in layers: the highlighted row, the split box, the submenu arrow and last the
// button behind the image. The row starts right of the image column when there is an image or a
// check, so the highlight doesn't run under that button.
void TCbxStripesLXTheme::DrawMenuItemBack(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  int c = CbMenuCheckSize().X;
  bool showsImage = i.ImageWidth > 0 || i.Checked;
  bool split = (i.ItemOptions & CBX_IO_SPLITBUTTON) != 0;
  TRect row = r;
  if (showsImage) row.Left += GetMetricInt(32) + i.ImageColumnWidth;
  // Leaves room for the split box, and the two meet exactly: with c = 13 and a right edge of 200
  // the row ends at 186, where the box begins. A disabled split item keeps the full row.
  if (i.Enabled && split) row.Right -= c + 1;
  DrawMenuItemFrame(canvas, row, i);
  if (split) {
    TRect box{r.Right - c - 1, r.Top, r.Right, r.Bottom};
    if (i.Enabled && i.HoverState != 0) DrawViewBackground(canvas, TRect{}, box, box, clHighlight, false, 0x2001);
    else DrawLineColor(dc, box.Left - 1, box.Top, box.Left - 1, box.Bottom, EdgeShadeColor);
  }
  if (i.ItemOptions & CBX_IO_SUBMENU) {
    int x = r.Right - (2 * c) / 3, y = r.Bottom / 2;
    // Follows the row's state: highlight text on a hovered enabled row, and for a disabled one the
    // same two shades that GetItemFontColor uses.
    TColor color = i.Enabled ? (i.HoverState != 0 ? clHighlightText : clMenuText)
                             : (i.HoverState == 1 ? clBtnShadow : EdgeShadeColor);
    CbxTriangle(dc, {x, y - 3}, {x, y + 3}, {x + 3, y}, color);
  }
  if (showsImage && (i.HoverState != 0 || i.Checked))
    DrawItemButton(canvas, TRect{r.Left, r.Top, r.Left + i.ImageColumnWidth, r.Bottom}, i);
}

// Draws a dark outline, then one of three interiors. The 0x2002 test comes first, so 0x2006 gets
// the plain window colour. With flat menus active, 0x2004 still gets the raised edge of the last
// branch.
void TCbxStripesLXTheme::DrawPopupFrame(TCanvas& canvas, const TRect& rect, const TCbxPopupFrameInfo& info) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  TRect r = rect;
  FrameRectColor(dc, r, NearestOf(MixColors(clBtnShadow, clBlack, 127)), true);
  int vt = info.ViewType;
  if ((vt & 0x2002) == 0x2002) {
    FillRectColor(dc, r, clWindow);
  } else if (s.FlatMenusActive && (vt & 0x2004) != 0x2004) {
    FillRectColor(dc, r, s.MenuBackColor);
  } else {
    // BF_ADJUST shrinks r to the area inside the edge, so the fill below doesn't paint over it.
    CbxEdge(dc, r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    FillRectColor(dc, r, BarFaceColor);
  }
}

// A disabled separator draws nothing. The line runs through the middle of r and is shortened by
// one pixel at each end.
void TCbxStripesLXTheme::DrawSeparatorLine(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i, bool horizontal,
                                           bool) {
  if (!i.Enabled) return;
  if (horizontal) {
    int y = (r.Top + r.Bottom) / 2;
    DrawLineColor(canvas.Handle(), r.Left + 1, y, r.Right - 1, y, EdgeShadeColor);
  } else {
    int x = (r.Left + r.Right) / 2;
    DrawLineColor(canvas.Handle(), x, r.Top + 1, x, r.Bottom - 1, EdgeShadeColor);
  }
}

// Part 0 is the background with a line two rows below its top, 1 and 2 are the same vertical
// divider at different columns, and 3 is the diagonal grip. Other values draw nothing.
void TCbxStripesLXTheme::DrawStatusBarPart(TCanvas& canvas, const TRect& r, int part) {
  HDC dc = canvas.Handle();
  switch (part) {
  case 0:
    FillRectColor(dc, r, clBtnFace);
    DrawLineColor(dc, r.Left, r.Top + 2, r.Right, r.Top + 2, NearestOf(MixColors(clBtnShadow, clBtnFace, 96)));
    break;
  case 1:
  case 2: {
    int x = part == 1 ? r.Right - 3 : r.Right;
    DrawLineColor(dc, x, r.Top + 4, x, r.Bottom - 3, EdgeShadeColor);
    break;
  }
  case 3:
    CbxDiagonalGrip(dc, r.Right - 1, r.Bottom - 1, std::min(r.Width(), r.Height()),
                    NearestOf(MixColors(clBtnFace, clBtnShadow, 64)), NearestOf(MixColors(clBtnFace, clBtnHighlight, 64)));
    break;
  default: break;
  }
}

// Overrides only the metrics that differ in this theme. DrawEditBoxFrame takes its margin of 2
// from index 60, while index 32, used by DrawMenuItemBack, still comes from the base.
int TCbxStripesLXTheme::GetMetricInt(int index) {
  switch (index) {
  case 10: return 12;
  case 36: case 62: return 1;
  case 37: case 60: case 61: return 2;
  case 65: return 14;
  default: return TCbxDefaultTheme::GetMetricInt(index);
  }
}

bool TCbxStripesLXTheme::GetMetricBool(int index) {
  if (index >= 4 && index <= 7) return false;
  return TCbxDefaultTheme::GetMetricBool(index);
}

// ---- Grip dots, bars, panels and windows ------------------------------------------------------

namespace {

TColor NearestMix(TColor a, TColor b, int w) { return NearestOf(MixColors(a, b, w)); }

// An 8 x 8 pattern of base with a light dot and a dark dot in each 4 x 4 quarter.
HBITMAP BuildGripPattern(TColor base) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  FillRectColor(dc, TRect{0, 0, 8, 8}, base);
  COLORREF light = ColorToRGB(NearestMix(base, clBtnHighlight, 32)), dark = ColorToRGB(NearestMix(base, clBtnShadow, 64));
  for (int y : {0, 4})
    for (int x : {0, 4}) {
      SetPixelV(dc, x, y, light);
      SetPixelV(dc, x + 1, y + 1, dark);
    }
  // The bitmap must be out of the DC before the caller builds a brush from it. The caller owns the
  // returned bitmap and has to delete it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

// The close button of a bar or panel: a halftone face when pressed or hot,
// then the close cross.
const uint16_t kPanelCross[8] = {0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6, 0, 0};

// Bit 0x04 is pressed and 0x02 is hot; pressed wins when both are set. The frame lies one pixel
// outside box, so callers pass a box already reduced by at least that much.
void DrawStripesCloseButton(HDC dc, TRect box, uint32_t state) {
  bool low = CbxSystem().LowColorDisplay;
  bool pressed = state & 0x04, hot = state & 0x02;
  if (pressed || hot) {
    if (pressed) FillRectHalftone(dc, box, clBtnHighlight, low ? clBtnHighlight : MixColors(clBtnHighlight, clBtnFace, 126));
    else FillRectHalftone(dc, box, clBtnFace, low ? clBtnFace : MixColors(clBtnHighlight, clBtnFace, 192));
    TRect frame = box;
    frame.Inflate(1, 1);
    FrameCutCorners(dc, frame, 1, 1, pressed && low ? clBtnShadow : NearestMix(clBtnShadow, clBtnFace, 191));
  }
  // Only the cross moves when pressed; the face and frame are already painted at the original
  // place.
  if (pressed) box.Offset(1, 1);
  DrawPatternGlyph(dc, box, 7, 6, kPanelCross, clBtnText);
}

} // namespace

// Fills a strip with diagonal pairs of light and dark dots, centred and four pixels apart. With a
// base colour it fills the strip first and uses a pattern brush; with clNone it sets the pixels
// one by one over whatever is already there.
void FillGripDots(HDC dc, const TRect& rect, TColor base, int inset) {
  if (base != clNone) FillRectColor(dc, rect, base);
  TRect r = rect;
  r.Inflate(-inset, -inset);
  // Rounds down to whole steps of four so that no pair is cut off. A strip 30 wide with inset 1
  // leaves 28, so w is 24 and a spans columns 1 to 27, which holds seven pairs.
  int w = ((r.Width() - 2) / 4) * 4, h = ((r.Height() - 2) / 4) * 4;
  // Division truncates towards zero, so a width of 0 to 5 after the inset still gives w = 0 and
  // one column of dots. Only a clearly negative size stops here.
  if (w < 0 || h < 0) return;
  TRect a;
  a.Left = (r.Left + r.Right - w - 3) / 2;
  a.Right = a.Left + w + 2;
  a.Top = (r.Top + r.Bottom - h - 3) / 2;
  a.Bottom = a.Top + h + 2;
  if (base != clNone) {
    HBITMAP pattern = BuildGripPattern(base);
    HBRUSH brush = CreatePatternBrush(pattern);
    POINT org{};
    GetWindowOrgEx(dc, &org);
    POINT oldOrg;
    // Brush origins are in device units, so the window origin is taken off. Without this the
    // pattern would start at an arbitrary phase and could cut dots at the edges. The old origin is
    // put back after the fill.
    SetBrushOrgEx(dc, a.Left - org.x, a.Top - org.y, &oldOrg);
    RECT rc{a.Left, a.Top, a.Right, a.Bottom};
    FillRect(dc, &rc, brush);
    SetBrushOrgEx(dc, oldOrg.x, oldOrg.y, nullptr);
    DeleteObject(brush);
    // Deleting a pattern brush doesn't delete its bitmap, so both have to be freed.
    DeleteObject(pattern);
    return;
  }
  COLORREF light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
  for (int row = 0; row <= h / 4; ++row)
    for (int col = 0; col <= (a.Width() - 1) / 4; ++col) {
      SetPixelV(dc, a.Left + 4 * col + 1, a.Top + 4 * row + 1, light);
      SetPixelV(dc, a.Left + 4 * col + 2, a.Top + 4 * row + 2, dark);
    }
}

// Paints a bar's edge, background, grip and close button, in that order. The background uses the
// canvas brush as the caller set it, and a bar that can't be dragged gets neither grip nor close
// button.
void TCbxStripesLXTheme::DrawToolbarFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  if (info.BorderStyle == 1) CbxEdge(dc, r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
  canvas.FillRect(r);
  r.Inflate(-1, -1);
  if (!info.AllowDrag) return;
  int size = GetBarDragHandleSize(info);
  TRect strip = r;
  if (info.IsVertical) strip.Bottom = strip.Top + size;
  else strip.Right = strip.Left + size;
  bool hasClose = (info.CloseButtonState & 1) != 0;
  // Style 1 leaves out the line and the dots, but the close button below is still drawn.
  if (info.DragHandleStyle != 1) {
    TColor line = NearestMix(clBtnShadow, clBtnFace, 96);
    if (info.IsVertical) {
      DrawLineColor(dc, strip.Left, strip.Bottom - 2, strip.Right, strip.Bottom - 2, line);
      strip.Bottom -= 2;
    } else {
      DrawLineColor(dc, strip.Right - 2, strip.Top, strip.Right - 2, strip.Bottom, line);
      strip.Right -= 2;
    }
    canvas.FillRect(strip);
    TRect dots = strip;
    // Keeps the dots clear of the close button, which takes the right end of a vertical bar's
    // strip and the top end of a horizontal one's.
    if (hasClose) {
      if (info.IsVertical) dots.Right -= size;
      else dots.Top += size;
    }
    dots.Inflate(-1, -1);
    // A clear brush means the background shows through, so clNone makes FillGripDots draw only the
    // dots.
    FillGripDots(dc, dots, canvas.Brush()->Style() == bsClear ? clNone : canvas.Brush()->Color(), 1);
  }
  if (hasClose) {
    TRect box;
    GetBarCloseButtonRect(info, box);
    if (info.IsVertical) box.Offset(0, -1);
    else box.Offset(-1, 0);
    box.Inflate(-1, -1);
    DrawStripesCloseButton(dc, box, info.CloseButtonState);
  }
}

// Draws the panel's frames, then a caption strip across the top when IsVertical is set or down the
// left side when it isn't. The text is centred between two runs of grip dots. Without a caption
// only the two frames are drawn.
void TCbxStripesLXTheme::DrawPanelFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  FrameRectColor(dc, r, BarFaceColor, true);
  bool captionShown = info.DragHandleStyle != 0;
  bool top = info.IsVertical;
  int h = GetSmallCaptionHeight();
  TRect client = r;
  if (captionShown) (top ? client.Top : client.Left) += h;
  FrameRectColor(dc, client, info.EffectiveColor, false);
  if (!captionShown) return;
  TRect strip = r;
  if (top) strip.Bottom = strip.Top + h;
  else strip.Right = strip.Left + h;
  CbxEdge(dc, strip, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE | BF_ADJUST);
  if (info.CloseButtonState & 1) {
    TRect box = strip;
    if (top) {
      box.Left = box.Right - h;
      // The strip gives up the button's square before the text is measured against it, so the
      // caption is centred in what is left.
      strip.Right = box.Left;
      box.Right -= 1;
    } else {
      box.Top = box.Bottom - h;
      strip.Bottom = box.Top;
      box.Bottom -= 1;
    }
    box.Inflate(-2, -2);
    DrawStripesCloseButton(dc, box, info.CloseButtonState);
  }
  HFONT font = CreatePanelCaptionFont(dc);
  HGDIOBJ old = SelectObject(dc, font);
  std::wstring caption = info.Caption ? info.Caption : L"";
  SIZE extent{};
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  int length = top ? strip.Width() : strip.Height();
  // Dots are drawn only when at least 13 pixels remain beside the text. On a strip from 0 to 100,
  // a text of 60 takes 20 to 80 and the dots fill both sides. A text of 90 gets no dots and relies
  // on the face painted by CbxEdge.
  if (extent.cx + 12 < length) {
    int mid = top ? (strip.Left + strip.Right) / 2 : (strip.Top + strip.Bottom) / 2;
    int a = mid - extent.cx / 2, b = a + extent.cx;
    TRect before = strip, after = strip, middle = strip;
    if (top) {
      before.Right = a;
      after.Left = b;
      middle.Left = a;
      middle.Right = b;
    } else {
      before.Bottom = a;
      after.Top = b;
      middle.Top = a;
      middle.Bottom = b;
    }
    FillGripDots(dc, before, clBtnFace, 1);
    FillGripDots(dc, after, clBtnFace, 1);
    FillRectColor(dc, middle, clBtnFace);
  }
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, ColorToRGB(clBtnText));
  UINT format = DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  if (top) {
    RECT rc{strip.Left, strip.Top, strip.Right, strip.Bottom};
    DrawTextW(dc, caption.c_str(), -1, &rc, format);
  } else if (!caption.empty()) {
    DrawRotatedText(dc, caption, strip, format);
  }
  SetTextColor(dc, oldColor);
  SetBkMode(dc, mode);
  // The font has to leave the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

// RedrawParts selects what is repainted: 1 the border, 2 the caption and 4 the close button. This
// lets a caller refresh one part without touching the others.
void TCbxStripesLXTheme::DrawFloatingFrame(TCanvas& canvas, const TRect& rect, const TCbxFloatFrameInfo& info) {
  HDC dc = canvas.Handle();
  int bx = info.FloatingBorderSize.X, by = info.FloatingBorderSize.Y;
  int h = GetSmallCaptionHeight();
  TRect inner{rect.Left + bx, rect.Top + by, rect.Right - bx, rect.Bottom - by};
  if (info.RedrawParts & 1) {
    TRect r = rect;
    FrameRectColor(dc, r, NearestMix(clBtnShadow, clBlack, 127), true);
    CbxEdge(dc, r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    FrameRectColor(dc, r, clBtnFace, true);
    FrameRectColor(dc, r, clBtnFace, true);
    int saved = SaveDC(dc);
    // Keeps the fill out of the inner area. The clip must be restored before the caption is drawn,
    // because the caption lies inside that area.
    ExcludeClipRect(dc, inner.Left, inner.Top, inner.Right, inner.Bottom);
    FillRectColor(dc, r, GetViewBackColor(info.ViewType));
    RestoreDC(dc, saved);
  }
  if (!info.ShowCaption) return;
  TRect cap{bx, by, bx + info.ClientWidth, by + h};
  bool closeShown = (info.CloseButtonState & 1) != 0;
  if (info.RedrawParts & 2) {
    DrawLineColor(dc, cap.Left, cap.Bottom - 1, cap.Right, cap.Bottom - 1, clBtnFace);
    DrawLineColor(dc, cap.Left - 1, cap.Bottom - 2, cap.Right + 1, cap.Bottom - 2, EdgeShadeColor);
    TRect text{cap.Left, cap.Top, cap.Right, cap.Bottom - 2};
    // The caption makes room for the close button only when that button is repainted in the same
    // call.
    if (closeShown && (info.RedrawParts & 4)) text.Right -= h;
    HGDIOBJ old = SelectObject(dc, SmallCaptionFont());
    std::wstring caption = info.Caption ? info.Caption : L"";
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    // An empty caption takes no width, so the dots of an active window meet in the middle.
    // Otherwise 16 pixels are added: on a strip from 0 to 100 a text of 40 needs 56, leaving dots
    // at 0 to 22 and 78 to 100.
    int width = caption.empty() ? 0 : extent.cx + 16;
    if (info.Active && width < text.Width()) {
      int a = (text.Left + text.Right - width) / 2;
      FillGripDots(dc, TRect{text.Left, text.Top, a, text.Bottom}, clBtnFace, 2);
      FillGripDots(dc, TRect{a + width, text.Top, text.Right, text.Bottom}, clBtnFace, 2);
      FillRectColor(dc, TRect{a, text.Top, a + width, text.Bottom}, clBtnFace);
    } else {
      FillRectColor(dc, text, clBtnFace);
    }
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, ColorToRGB(clBtnText));
    RECT rc{text.Left + 2, text.Top - 2, text.Right - 2, text.Bottom - 2};
    // DT_HIDEPREFIX still consumes an ampersand but draws no underline, whereas DrawPanelFrame
    // shows ampersands as they are.
    DrawTextW(dc, caption.c_str(), -1, &rc,
              DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_HIDEPREFIX);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
  }
  if (closeShown && (info.RedrawParts & 4)) {
    TRect box{cap.Right - h - 1, cap.Top, cap.Right, cap.Bottom};
    FillRectColor(dc, box, clBtnFace);
    DrawLineColor(dc, box.Left, box.Bottom - 2, box.Right, box.Bottom - 2, EdgeShadeColor);
    box.Bottom -= 2;
    box.Left += 4;
    bool pressed = info.CloseButtonState & 4, hot = info.CloseButtonState & 2;
    if (pressed || hot) {
      FrameCutCorners(dc, box, 1, 1, clBtnShadow);
      TRect face = box;
      face.Inflate(-1, -1);
      if (pressed) FillRectColor(dc, face, clBtnHighlight);
      else FillRectHalftone(dc, face, clBtnFace, MixColors(clBtnHighlight, clBtnFace, 192));
    }
    if (pressed) box.Offset(1, 1);
    DrawPatternGlyph(dc, box, 7, 6, kPanelCross, clBtnText);
  }
}

// Kind 1 is a square with a tick and kind 2 a circle with a dot; other kinds go to the base theme.
// The state bits combine, with disabled overriding the pushed and hot looks.
void TCbxStripesLXTheme::DrawCheckRadioBox(TCanvas& canvas, const TRect& rect, int kind, int state, int extra) {
  if (kind != 1 && kind != 2) {
    TCbxDefaultTheme::DrawCheckRadioBox(canvas, rect, kind, state, extra);
    return;
  }
  HDC dc = canvas.Handle();
  bool checked = state & 0x01, mixed = state & 0x02, disabled = state & 0x04, hot = state & 0x08,
       pushed = state & 0x10;
  HPEN pen = CreatePenForColor((pushed || hot) && !disabled ? clBtnText : clBtnShadow);
  HBRUSH brush = nullptr;
  if (!disabled) {
    // Pushed beats hot, and hot beats mixed. In any other state brush stays null and the interior
    // keeps what was painted before.
    if (pushed) brush = CreateDitherBrush(clBtnHighlight, MixColors(clBtnHighlight, clBtnFace, 126));
    else if (hot) brush = CreateDitherBrush(clBtnFace, MixColors(clBtnHighlight, clBtnFace, 192));
    else if (mixed) brush = CreateDitherBrush(clWindow, clBtnFace);
  }
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  TRect r = rect;
  r.Inflate(-1, -1);
  if (kind == 1) Rectangle(dc, r.Left, r.Top, r.Right, r.Bottom);
  else Ellipse(dc, r.Left, r.Top, r.Right, r.Bottom);
  // Both old objects go back into the DC first, since a selected pen or brush must not be deleted.
  // The stock brush isn't ours to free, which is why brush is tested for null.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  if (brush) DeleteObject(brush);
  TColor mark = disabled ? clBtnFace : mixed ? clBtnShadow : clBtnText;
  int x = (rect.Left + rect.Right) / 2, y = (rect.Top + rect.Bottom) / 2;
  // A mixed square shows the tick in the shadow colour, while a circle gets its dot only when
  // checked.
  if (kind == 1 && (checked || mixed)) {
    TPoint pts[7] = {{x - 3, y + 1}, {x - 1, y + 3}, {x + 3, y - 1}, {x + 3, y - 3},
                     {x - 1, y + 1}, {x - 3, y - 1}, {x - 3, y + 1}};
    PolygonColor(dc, pts, 6, mark, mark);
  } else if (kind == 2 && checked) {
    r.Inflate(-3, -3);
    CbxFilledEllipse(dc, r, mark);
  }
}

// Types 1 to 4 point up, down, left and right; other values get the button without an arrow.
void TCbxStripesLXTheme::DrawScrollArrowButton(TCanvas& canvas, const TRect& rect, int buttonType, bool hot) {
  HDC dc = canvas.Handle();
  TRect inner = rect;
  inner.Inflate(-1, -1);
  if (hot) FillRectHalftone(dc, inner, clBtnFace, clBtnHighlight);
  else FillRectColor(dc, inner, clBtnFace);
  FrameCutCorners(dc, rect, 1, 1, NearestMix(clWindow, clBtnShadow, 64));
  int x = (rect.Left + rect.Right) / 2, y = (rect.Top + rect.Bottom) / 2;
  // The arrow takes three quarters of the smaller half-size. A 16 x 16 button gives 8 * 3 / 4 = 6,
  // so the up arrow has its base at row 11 and its tip at row 5.
  int sz = std::min(x - rect.Left, y - rect.Top) * 3 / 4;
  switch (buttonType) {
  case 1: CbxTriangle(dc, {x + sz, y + sz / 2}, {x, y + sz / 2 - sz}, {x - sz, y + sz / 2}, clBtnText); break;
  case 2: {
    int y2 = (rect.Top + rect.Bottom - 1) / 2 - sz / 2;
    CbxTriangle(dc, {x + sz, y2}, {x, y2 + sz}, {x - sz, y2}, clBtnText);
    break;
  }
  case 3: CbxTriangle(dc, {x + sz / 2, y + sz}, {x + sz / 2 - sz, y}, {x + sz / 2, y - sz}, clBtnText); break;
  case 4: {
    int x2 = (rect.Left + rect.Right - 1) / 2 - sz / 2;
    CbxTriangle(dc, {x2, y + sz}, {x2 + sz, y}, {x2, y - sz}, clBtnText);
    break;
  }
  default: break;
  }
}

void TCbxStripesLXTheme::DrawEditBoxFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                          const TCbxEditFrameInfo& editInfo) {
  DrawControlFrame(canvas, rect, i);
  int m = GetMetricInt(60);
  TRect r{rect.Left + m, rect.Top + m, rect.Right - m, rect.Bottom - m};
  int w = editInfo.RightButtonWidth;
  // The white area runs up to the button's face. For a box from 0 to 100 with margin 2 and w = 14
  // it ends at 86, exactly where a hot button's face starts. The button is drawn afterwards, so
  // its divider at column 85 stays on top.
  if (w > 0) r.Right += 2 - w;
  canvas.Brush()->SetColor(clWindow);
  // A disabled box isn't filled, though the canvas brush has been set to clWindow either way.
  if (i.Enabled) FillRectColor(canvas.Handle(), r, clWindow);
  if (w >= 1)
    DrawEditBoxButton(canvas, TRect{rect.Right - w - m, rect.Top, rect.Right, rect.Bottom}, i, editInfo.RightButton);
}

void TCbxStripesLXTheme::DrawEditBoxButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                           const TCbxEditButtonInfo& b) {
  HDC dc = canvas.Handle();
  bool low = CbxSystem().LowColorDisplay;
  bool disabled = b.ButtonState & 0x01, hot = b.ButtonState & 0x02;
  // Paints one button face: nothing when disabled, then pushed before hot. An idle face is painted
  // only for embedded items.
  auto face = [&](const TRect& part, bool pushed) {
    if (disabled) return;
    if (pushed) FillRectHalftone(dc, part, low ? clBtnHighlight : MixColors(clBtnHighlight, clBtnFace, 126), clBtnHighlight);
    else if (hot) FillRectHalftone(dc, part, clBtnFace, low ? clBtnFace : NearestMix(clBtnHighlight, clBtnFace, 192));
    else if (CbxIsEmbedded(i)) FillRectColor(dc, part, clBtnFace);
  };
  TRect r = rect;
  r.Left += 1;
  if (b.ButtonType == 1) {
    bool pushed = b.ButtonState & 0x04;
    // A hot or pushed face is one pixel larger on each side than an idle one.
    int d = hot || pushed ? 1 : 2;
    r.Inflate(-d, -d);
    if (!disabled) {
      face(r, pushed);
      DrawLineColor(dc, r.Left - 1, r.Top, r.Left - 1, r.Bottom, EdgeShadeColor);
    }
    DrawDropDownGlyph(canvas, r, i);
  } else if (b.ButtonType == 2) {
    // The two halves are pressed separately through bits 0x04 and 0x08, but share the hot and
    // disabled bits.
    bool upPushed = b.ButtonState & 0x04, downPushed = b.ButtonState & 0x08;
    int d = hot || upPushed || downPushed ? 1 : 2;
    r.Inflate(-d, -d);
    TRect up = r, down = r;
    up.Bottom = (r.Top + r.Bottom + 1) / 2;
    down.Top = (r.Top + r.Bottom) / 2;
    if (!disabled) {
      face(up, upPushed);
      face(down, downPushed);
      DrawLineColor(dc, r.Left - 1, r.Top, r.Left - 1, r.Bottom, EdgeShadeColor);
      // Together these two lines mark the middle. With r from 0 to 20 they fall on rows 9 and 10,
      // one in each half; with 0 to 21 both fall on row 10, which the halves share. They follow
      // the faces, which would otherwise cover them.
      DrawLineColor(dc, r.Left, (r.Top + r.Bottom - 1) / 2, r.Right, (r.Top + r.Bottom - 1) / 2, EdgeShadeColor);
      DrawLineColor(dc, r.Left, (r.Top + r.Bottom) / 2, r.Right, (r.Top + r.Bottom) / 2, EdgeShadeColor);
    }
    TColor color = disabled ? EdgeShadeColor : CbxToolbarStyle(i) ? clBtnText : clMenuText;
    int p = upPushed ? 1 : 0;
    // The arrows sit a quarter of the height from each end: for 0 to 20, dy is 5 and e below is
    // 15.
    int x = (r.Left + r.Right) / 2 + p, dy = (3 * r.Top + r.Bottom) / 4;
    CbxTriangle(dc, {x - 2, dy + 1 + p}, {x + 2, dy + 1 + p}, {x, dy - 1 + p}, color);
    // p and x are computed again so that only the arrow of the pressed half shifts.
    p = downPushed ? 1 : 0;
    x = (r.Left + r.Right) / 2 + p;
    int e = (3 * r.Bottom + r.Top) / 4;
    CbxTriangle(dc, {x - 2, e - 1 + p}, {x + 2, e - 1 + p}, {x, e + 1 + p}, color);
  }
}
