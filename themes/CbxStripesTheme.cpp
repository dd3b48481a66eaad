#include "themes/CbxStripesTheme.h"

#include <algorithm>

#include "commandbars/CbItem.h"
#include "platform/gui/ImageLists.h"
#include "themes/CbxDraw.h"
#include "themes/CbxFlatTheme.h"

namespace {

TColor NearestOf(TColor c) {
  HDC screen = GetDC(nullptr);
  auto out = static_cast<TColor>(GetNearestColor(screen, static_cast<COLORREF>(ColorToRGB(c))));
  ReleaseDC(nullptr, screen);
  return out;
}

// The window glyphs, made with the first instance and freed with the last.
std::unique_ptr<TImageList> GStripesGlyphs;
int GStripesInstances = 0;

} // namespace

void FrameCutCorners(HDC dc, const TRect& r, int leftCut, int rightCut, TColor color) {
  int L = r.Left, T = r.Top, R = r.Right - 1, B = r.Bottom - 1;
  TPoint pts[9] = {{L + leftCut, T}, {R - rightCut, T}, {R, T + rightCut}, {R, B - rightCut}, {R - rightCut, B},
                   {L + leftCut, B}, {L, B - leftCut},  {L, T + leftCut},  {L + leftCut, T}};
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

void TCbxStripesLXTheme::RebuildColors() {
  PanelBackColor = MixColorsNearest(clBtnFace, clWindow, 64);
  EdgeShadeColor = CbxSystem().LowColorDisplay ? clBtnShadow : MixColors(clBtnShadow, clBtnFace, 210);
  BarFaceColor = clBtnFace;
}

TColor TCbxStripesLXTheme::GetItemFontColor(const TCbxItemInfo& i) {
  if (!i.Enabled) return (!CbxToolbarStyle(i) && i.HoverState == 1) ? clBtnShadow : EdgeShadeColor;
  if (CbxToolbarStyle(i) && !CbxInMenuBar(i)) return clBtnText;
  if (i.HoverState != 0) return clHighlightText;
  if (CbxInMenuBar(i) && !(i.ItemOptions & CBX_IO_APPACTIVE)) return clGrayText;
  return clMenuText;
}

void TCbxStripesLXTheme::GetViewBorderSize(int vt, TPoint& size) {
  bool panelNotPopup = (vt & 0x4000) && !(vt & 0x2000);
  if ((vt & 0x1000) || panelNotPopup) {
    if (vt & 0x800)
      size = (vt & 0x400) ? TPoint{GetSystemMetrics(SM_CXSIZEFRAME), GetSystemMetrics(SM_CYSIZEFRAME)}
                          : TPoint{GetSystemMetrics(SM_CXFIXEDFRAME), GetSystemMetrics(SM_CYFIXEDFRAME)};
    else size = TPoint{2, 2};
  } else if (vt & 0x2000) {
    size = (vt & 0x2002) == 0x2002 ? TPoint{2, 2} : TPoint{3, 3};
  } else {
    size = TPoint{0, 0};
  }
}

TColor TCbxStripesLXTheme::GetViewBackColor(int vt) {
  if (vt & 0x1000) return clBtnFace;
  if (vt & 0x2000) return TCbxDefaultTheme::GetViewBackColor(vt);
  if (vt & 0x4000) return PanelBackColor;
  return BarFaceColor;
}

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
  if (r.Left >= r.Right || r.Top >= r.Bottom || !RectVisible(dc, &rc)) return;
  bool plain = (vt & 0x1002) == 0x1002 || (vt & 0x4001) == 0x4001 || (vt & 0x1200) == 0x1200;
  if (plain) {
    if (!transparent) FillRectColor(dc, r, color);
    return;
  }
  if (transparent) return;
  int l = ColorLuminance(color);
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

void TCbxStripesLXTheme::DrawItemButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  const bool low = CbxSystem().LowColorDisplay;
  TRect r = rect;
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
      TPoint edge[3] = {{inner.Left, inner.Bottom - 2}, {inner.Left, inner.Top}, {inner.Right - 1, inner.Top}};
      PolylineColor(dc, edge, 2, clBtnFace);
      FrameCutCorners(dc, r, c, d, clBtnShadow);
    } else if (hot || (i.ItemOptions & CBX_IO_DESIGNING)) {
      if (i.HoverState != 0) {
        TRect inner = r;
        inner.Inflate(-1, -1);
        FillRectHalftone(dc, inner, clBtnFace, low ? clBtnFace : MixColors(clBtnHighlight, clBtnFace, 192));
      }
      FrameCutCorners(dc, r, c, d, low ? clBtnShadow : MixColors(clBtnShadow, clBtnFace, 192));
    }
    if (i.SplitPart == 3) DrawDropDownGlyph(canvas, r, i);
  } else if ((down && i.Enabled) || hot) {
    FillRectColor(dc, r, clHighlight);
  }
}

void TCbxStripesLXTheme::DrawCaptionText(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                         const std::string& caption, uint32_t format, bool rotated) {
  TRect r = rect;
  if (CbxIsDown(i) && !CbxInMenuBar(i)) r.Offset(1, 1);
  TColor color = canvas.Font()->Color();
  if (color == clNone) color = GetItemFontColor(i);
  canvas.Brush()->SetStyle(bsClear);
  CbxCanvasText(canvas, caption, r, format, rotated, color);
  canvas.Brush()->SetStyle(bsSolid);
}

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
  bool active = i.Enabled || i.HoverState == 1;
  if (active && (i.Pushed || i.Checked || i.HoverState != 0 || (i.ItemOptions & CBX_IO_DESIGNING))) {
    TRect f = r;
    FrameRectColor(dc, f, clWindow, false);
    FrameCutCorners(dc, r, 1, 1, EdgeShadeColor);
  } else {
    FrameRectColor(dc, r, EdgeShadeColor, false);
  }
  return true;
}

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
  if (!i.Enabled) {
    if (l < 80) DrawImageDimmed(canvas, r, imageList, imageIndex, clBtnShadow);
    else DrawImageShadow(canvas, r, imageList, imageIndex, 0);
  } else if (i.Checked || i.Pushed) {
    r.Offset(1, 1);
    DrawImageContrast(canvas, r, imageList, imageIndex, l < 80);
  } else if (i.HoverState != 0) {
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
  static const int kGlyph[4] = {0, 2, -1, 3};
  TCustomImageList* glyphs = GStripesGlyphs.get();
  if (buttonKind > 3 || kGlyph[buttonKind] < 0 || !glyphs) return;
  int p = i.Pushed ? 1 : 0;
  DrawGlyphMono(canvas.Handle(), (r.Left + r.Right - glyphs->Width()) / 2 + p,
                (r.Top + r.Bottom - glyphs->Height() - 1) / 2 + p, glyphs, kGlyph[buttonKind], clBtnText);
}

void TCbxStripesLXTheme::DrawMenuItemFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  if (CbxIsHot(i)) DrawViewBackground(canvas, TRect{}, r, r, clHighlight, false, 0);
}

void TCbxStripesLXTheme::DrawMenuItemBack(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  int c = CbMenuCheckSize().X;
  bool showsImage = i.ImageWidth > 0 || i.Checked;
  bool split = (i.ItemOptions & CBX_IO_SPLITBUTTON) != 0;
  TRect row = r;
  if (showsImage) row.Left += GetMetricInt(32) + i.ImageColumnWidth;
  if (i.Enabled && split) row.Right -= c + 1;
  DrawMenuItemFrame(canvas, row, i);
  if (split) {
    TRect box{r.Right - c - 1, r.Top, r.Right, r.Bottom};
    if (i.Enabled && i.HoverState != 0) DrawViewBackground(canvas, TRect{}, box, box, clHighlight, false, 0x2001);
    else DrawLineColor(dc, box.Left - 1, box.Top, box.Left - 1, box.Bottom, EdgeShadeColor);
  }
  if (i.ItemOptions & CBX_IO_SUBMENU) {
    int x = r.Right - (2 * c) / 3, y = r.Bottom / 2;
    TColor color = i.Enabled ? (i.HoverState != 0 ? clHighlightText : clMenuText)
                             : (i.HoverState == 1 ? clBtnShadow : EdgeShadeColor);
    CbxTriangle(dc, {x, y - 3}, {x, y + 3}, {x + 3, y}, color);
  }
  if (showsImage && (i.HoverState != 0 || i.Checked))
    DrawItemButton(canvas, TRect{r.Left, r.Top, r.Left + i.ImageColumnWidth, r.Bottom}, i);
}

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
    CbxEdge(dc, r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    FillRectColor(dc, r, BarFaceColor);
  }
}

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
  case 3: {
    int size = std::min(r.Width(), r.Height()), n = 2;
    TColor shade = NearestOf(MixColors(clBtnFace, clBtnShadow, 64));
    TColor light = NearestOf(MixColors(clBtnFace, clBtnHighlight, 64));
    auto line = [&](TColor color) {
      DrawLineColor(dc, r.Right - n - 2, r.Bottom - 2, r.Right - 1, r.Bottom - n - 3, color);
      ++n;
    };
    for (int pass = 0; pass < 3; ++pass) {
      line(shade);
      if (size < 9) {
        line(light);
      } else {
        if (size >= 13) ++n;
        line(light);
        ++n;
      }
    }
    break;
  }
  default: break;
  }
}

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
