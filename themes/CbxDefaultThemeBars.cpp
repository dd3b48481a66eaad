// The default theme's painting of whole bars and windows: the dock
// background, the frames of docked toolbars and panels, floating windows and
// pop-ups, check boxes and radio buttons, and the status bar's parts.
#include <algorithm>
#include <functional>

#include "commandbars/CbCommon.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"

namespace {

// Handed to DrawPatternGlyph by DrawPanelFrame with a size of 7 by 6; the toolbar pattern below
// goes with 7 by 7, so each table must stay paired with its own size.
constexpr uint16_t kPanelCloseCross[8] = {0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6, 0, 0};
constexpr uint16_t kToolbarCloseCross[8] = {0x00, 0xCC, 0x78, 0x30, 0x78, 0xCC, 0x00, 0};

// Text in the small-caption font, without changing the context for later.
void SmallCaptionText(HDC dc, HFONT font, const wchar_t* text, const TRect& r, UINT format, TColor color,
                      bool rotated) {
  // A null caption ends here, before anything is selected into dc, so there is nothing to put
  // back.
  if (!text) return;
  HGDIOBJ oldFont = SelectObject(dc, font);
  COLORREF oldColor = SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(color)));
  // Only the letters are painted, because the caption back beneath them may be a gradient that an
  // opaque text box would cover.
  int oldMode = SetBkMode(dc, TRANSPARENT);
  if (rotated) {
    DrawRotatedText(dc, text, r, format);
  } else {
    // DrawTextW takes a RECT it may write to, so the constant r is copied; -1 makes it read up to
    // the terminating null.
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    DrawTextW(dc, text, -1, &rc, format);
  }
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColor);
  SelectObject(dc, oldFont);
}

// The close button of a docked bar or panel: a toolbar button face with the
// visual styles, else a raised or sunken edge; moves (1, 1) when pressed.
void DrawBarCloseFace(HDC dc, TRect& box, uint32_t closeState, bool styleButtons) {
  // Bit 1 of closeState means shown and is left to the callers to test; 2 is hot and 4 is pressed.
  // Pressed wins over hot: 7 gives style state 3, 3 gives state 2 and 1 gives state 1.
  bool pressed = (closeState & 4) != 0, hot = (closeState & 2) != 0;
  if (styleButtons) {
    DrawStylePart(CbxSystem().StyleDataToolbar(), dc, 1, pressed ? 3 : hot ? 2 : 1, box);
  } else if (pressed) {
    CbxEdge(dc, box, BDR_SUNKENOUTER, BF_RECT);
  } else if (hot) {
    CbxEdge(dc, box, BDR_RAISEDINNER, BF_RECT);
  }
  // The box belongs to the caller, so this move also shifts the cross that is drawn into it
  // afterwards. The face is already painted and stays where it was.
  if (pressed) box.Offset(1, 1);
}

} // namespace

void TCbxDefaultTheme::DrawDockBackground(TCanvas& canvas, const TRect&, const TRect& drawRect, int dockPosition) {
  // Without visual styles nothing is painted here, and the dock keeps the background it already
  // has.
  if (!CbxSystem().VisualStylesActive) return;
  TRect r = drawRect;
  if (dockPosition == 3 || dockPosition == 4) r.Bottom += 1;
  DrawStylePart(CbxSystem().StyleDataRebar(), canvas.Handle(), 0, 0, r);
}

// Builds the frame from the outside in. Each call draws one ring and leaves r just inside it, so
// the order of the calls is the order of the rings.
void TCbxDefaultTheme::DrawPopupFrame(TCanvas& canvas, const TRect& rect, const TCbxPopupFrameInfo& info) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  TRect r = rect;
  int vt = info.ViewType;
  // Both bits of a mask must be set. A type with 0x2000 alone matches neither 0x2002 nor 0x2004
  // and is decided by FlatMenusActive.
  if ((vt & 0x2002) == 0x2002) {
    FrameRectColor(dc, r, clWindowFrame, true);
    FrameRectColor(dc, r, clWindow, true);
    FrameRectColor(dc, r, clWindow, true);
  } else if ((vt & 0x2004) == 0x2004 || !s.FlatMenusActive) {
    // EDGE_RAISED is a double edge, and BF_ADJUST moves r inside it so that the next ring does not
    // paint over it.
    CbxEdge(dc, r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    FrameRectColor(dc, r, (vt & 0x2004) == 0x2004 ? BarFaceColor : s.MenuBackColor, true);
  } else {
    FrameRectColor(dc, r, clBtnShadow, true);
    FrameRectColor(dc, r, s.MenuBackColor, true);
    FrameRectColor(dc, r, s.MenuBackColor, true);
  }
}

void TCbxDefaultTheme::DrawToolbarFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  TRect r = rect;
  // Uses the brush the caller has set on the canvas. It has to come first, since the border, grip
  // and cross are drawn on top of it.
  canvas.FillRect(r);
  if (info.BorderStyle == 1) {
    if (s.VisualStylesActive)
      DrawBevelFrame(dc, r, ShiftColorChannels(info.EffectiveColor, 24), ShiftColorChannels(info.EffectiveColor, -32),
                     false);
    else CbxEdge(dc, r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
  }
  // A bar that cannot be dragged gets neither grip nor close button, whatever CloseButtonState
  // says.
  if (!info.AllowDrag) return;
  int size = GetBarDragHandleSize(info);
  bool hasClose = (info.CloseButtonState & 1) != 0;
  // The strip is what the grip may use: a band of the handle's size along the top for IsVertical,
  // else along the left. It is cut from r after the border has been taken off.
  TRect strip = r;
  if (info.IsVertical) strip.Bottom = strip.Top + size;
  else strip.Right = strip.Left + size;
  CbxPlatformToolbarGrip(dc, r, strip, info, false);
  if (!hasClose) return;
  TRect b;
  GetBarCloseButtonRect(info, b);
  int d = s.VisualStylesActive ? 1 : 2;
  b.Bottom -= d;
  if (info.IsVertical) b.Left += d;
  else b.Right -= d;
  DrawBarCloseFace(dc, b, info.CloseButtonState, s.VisualStylesActive);
  // Must follow DrawBarCloseFace, which has moved b by (1, 1) if the button is pressed.
  DrawPatternGlyph(dc, b, 7, 7, kToolbarCloseCross, clBtnText);
}

void TCbxDefaultTheme::DrawPanelFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  CbxClassicPanelFrame(canvas, rect, info, BarFaceColor, CbxSystem().VisualStylesActive,
                       [](HDC dc, TRect box) {
                         // The box comes by value and already moved for a pressed button, so it
                         // can be shrunk here without touching the caller's copy.
                         box.Inflate(-2, -2);
                         DrawPatternGlyph(dc, box, 7, 6, kPanelCloseCross, clBtnText);
                       },
                       DefaultThemeCaptionFont());
}

// Works inwards: a ring in the face colour, a window-coloured ring round the client area, then the
// caption strip with its edge, close button and text. IsVertical means a caption along the top
// here; otherwise it runs up the left side and the text is rotated.
void CbxClassicPanelFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info, TColor face,
                          bool styleButtons, const std::function<void(HDC dc, TRect box)>& drawCross,
                          HFONT captionFont) {
  HDC dc = canvas.Handle();
  int h = GetSmallCaptionHeight();
  bool captionShown = info.DragHandleStyle != 0;
  bool top = info.IsVertical;
  TRect r = rect;
  FrameRectColor(dc, r, face, true);
  TRect client = r;
  // The conditional picks the edge to move: the client ring starts below a top caption or to the
  // right of a left one.
  if (captionShown) (top ? client.Top : client.Left) += h;
  FrameRectColor(dc, client, clWindow, false);
  if (!captionShown) return;
  TRect strip = r;
  if (top) strip.Bottom = strip.Top + h;
  else strip.Right = strip.Left + h;
  CbxEdge(dc, strip, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
  // Used once for the close box and once for the rest of the strip. The shades lie 12 steps either
  // side of face; without visual styles the back is plain face.
  auto captionBack = [&](const TRect& a) {
    if (CbxSystem().VisualStylesActive)
      GradFill(dc, a, ShiftColorChannels(face, 12), ShiftColorChannels(face, -12), top ? 1 : 0);
    else FillRectColor(dc, a, face);
  };
  // The box is cut off the end of the strip, so caption text cannot run under the button. With h =
  // 17 and a top caption the edge leaves a strip 15 high; the box starts 17 by 15, becomes 15 by
  // 13 after Inflate, and 14 by 13 after the last pixel.
  if (info.CloseButtonState & 1) {
    TRect box = strip;
    if (top) {
      box.Left = box.Right - h;
      strip.Right -= h;
    } else {
      box.Top = box.Bottom - h;
      strip.Bottom -= h;
    }
    captionBack(box);
    box.Inflate(-1, -1);
    if (top) box.Left += 1;
    else box.Bottom -= 1;
    DrawBarCloseFace(dc, box, info.CloseButtonState, styleButtons);
    drawCross(dc, box);
  }
  captionBack(strip);
  TRect text = strip;
  if (top) text.Inflate(-2, 0);
  else text.Inflate(0, -2);
  canvas.Brush()->SetStyle(bsClear);
  SmallCaptionText(dc, captionFont, info.Caption, text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX,
                   clBtnText, !top);
  // The brush is left solid whatever style it had on entry.
  canvas.Brush()->SetStyle(bsSolid);
}

// RedrawParts selects the work: 1 for the borders, 2 for the caption, 4 for the close button. With
// visual styles it is all done here; otherwise CbxClassicFloatingFrame follows the same bits.
void TCbxDefaultTheme::DrawFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  int bx = info.FloatingBorderSize.X, by = info.FloatingBorderSize.Y;
  int h = GetSmallCaptionHeight();
  bool closeShown = (info.CloseButtonState & 1) != 0;
  if (s.VisualStylesActive) {
    int state = info.Active ? 1 : 2;
    if (info.RedrawParts & 1) {
      DrawStylePart(s.StyleDataWindow(), dc, 12, state, TRect{r.Left, r.Bottom - by, r.Right, r.Bottom});
      // The caption part covers the top border and the caption in one piece, so the side parts
      // start at by + h to meet it.
      DrawStylePart(s.StyleDataWindow(), dc, 2, state, TRect{r.Left, r.Top, r.Right, r.Top + by + h});
      DrawStylePart(s.StyleDataWindow(), dc, 10, state, TRect{r.Left, r.Top + by + h, r.Left + bx, r.Bottom - by});
      DrawStylePart(s.StyleDataWindow(), dc, 11, state, TRect{r.Right - bx, r.Top + by + h, r.Right, r.Bottom - by});
    }
    if (!info.ShowCaption) return;
    // The caption's lower edge is found from the client height. In a window 200 high with by = 4
    // and a client height of 175, it runs from 4 to 21.
    TRect c{r.Left + bx, r.Top + by, r.Right - bx, r.Bottom - by - info.ClientHeight};
    if (info.RedrawParts & 2) {
      TRect t = c;
      if (closeShown && (info.RedrawParts & 4)) t.Right -= h;
      canvas.Brush()->SetStyle(bsClear);
      SmallCaptionText(dc, DefaultThemeCaptionFont(), info.Caption, t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_HIDEPREFIX,
                       info.Active ? clCaptionText : clInactiveCaptionText, false);
      canvas.Brush()->SetStyle(bsSolid);
    }
    if (closeShown && (info.RedrawParts & 4)) {
      TRect box = c;
      box.Bottom -= 1;
      // The button is made square from the caption's height: a caption 17 high leaves 16 by 16,
      // and 12 by 12 after Inflate.
      box.Left = box.Right - (box.Bottom - box.Top);
      box.Inflate(-2, -2);
      int st = (info.CloseButtonState & 4) ? 3 : (info.CloseButtonState & 2) ? 2 : 1;
      DrawStylePart(s.StyleDataWindow(), dc, 19, st, box);
    }
    return;
  }
  CbxClassicFloatingFrame(canvas, r, info);
}

void CbxClassicFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info) {
  HDC dc = canvas.Handle();
  int bx = info.FloatingBorderSize.X, by = info.FloatingBorderSize.Y;
  bool closeShown = (info.CloseButtonState & 1) != 0;
  if (info.RedrawParts & 1) {
    int saved = SaveDC(dc);
    // With the inside clipped away, BF_MIDDLE fills only the border ring and leaves the caption
    // and client area alone. RestoreDC then drops the clip.
    ExcludeClipRect(dc, r.Left + bx, r.Top + by, r.Right - bx, r.Bottom - by);
    TRect edge = r;
    CbxEdge(dc, edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    RestoreDC(dc, saved);
  }
  if (!info.ShowCaption) return;
  BOOL gradient = FALSE;
  // If the call fails, gradient stays FALSE and the caption is drawn plain.
  SystemParametersInfoW(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
  TRect closeBox;
  GetFloatingCloseButtonRect(info, true, closeBox);
  if (info.RedrawParts & 2) {
    int saved = SaveDC(dc);
    // Keeps the caption off the button, which would otherwise be wiped out when bit 4 does not ask
    // for it to be drawn again.
    if (closeShown) ExcludeClipRect(dc, closeBox.Left, closeBox.Top, closeBox.Right, closeBox.Bottom);
    TRect cr;
    GetFloatingCaptionRect(info, true, closeShown, cr);
    RECT rc{cr.Left, cr.Top, cr.Right, cr.Bottom};
    UINT flags = DC_SMALLCAP | DC_TEXT | (info.Active ? DC_ACTIVE : 0) | (gradient ? DC_GRADIENT : 0);
    // DrawCaption takes the text from the window itself, so info.Caption plays no part on this
    // path.
    DrawCaption(info.WindowHandle, dc, &rc, flags);
    RestoreDC(dc, saved);
    TRect line;
    GetFloatingCaptionRect(info, true, false, line);
    FillRectColor(dc, TRect{line.Left, line.Bottom, line.Right, line.Bottom + 1}, clBtnFace);
  }
  if (!closeShown) return;
  TRect button = closeBox;
  button.Inflate(-2, -2);
  // Fills the 2-pixel rim round the button in the caption's colour. With gradients that is the end
  // colour, as Windows blends towards it from left to right.
  if (info.RedrawParts & 2) {
    int index = gradient ? (info.Active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION)
                         : (info.Active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    int saved = SaveDC(dc);
    ExcludeClipRect(dc, button.Left, button.Top, button.Right, button.Bottom);
    FillRectColor(dc, closeBox, clSystemColor | index);
    RestoreDC(dc, saved);
  }
  if (info.RedrawParts & 4) {
    RECT rc{button.Left, button.Top, button.Right, button.Bottom};
    DrawFrameControl(dc, &rc, DFC_CAPTION, DFCS_CAPTIONCLOSE | ((info.CloseButtonState & 4) ? DFCS_PUSHED : 0));
  }
}

void TCbxDefaultTheme::DrawCheckRadioBox(TCanvas& canvas, const TRect& rect, int kind, int state, int) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  bool checked = state & 1, mixed = state & 2, disabled = state & 4, hot = state & 8, pressed = state & 0x10;
  if (s.VisualStylesActive) {
    int part = kind == 1 ? 3 : 2;
    // Style states run in fours: normal, hot, pressed, disabled. A hot checked box gives 5 + 1 =
    // 6, and a disabled mixed one 9 + 3 = 12.
    int base = checked ? 5 : (kind == 1 && mixed) ? 9 : 1;
    DrawStylePart(s.StyleDataButton(), dc, part, base + (disabled ? 3 : pressed ? 2 : hot ? 1 : 0), rect);
    return;
  }
  if ((hot || pressed) && !disabled) {
    UINT flags = kind == 1 ? DFCS_BUTTONCHECK : DFCS_BUTTONRADIO;
    if (kind == 1 && mixed) flags = DFCS_BUTTON3STATE | DFCS_CHECKED;
    else if (checked) flags |= DFCS_CHECKED;
    if (pressed) flags |= DFCS_PUSHED;
    RECT rc{rect.Left, rect.Top, rect.Right, rect.Bottom};
    DrawFrameControl(dc, &rc, DFC_BUTTON, flags);
    return;
  }
  TRect r = rect;
  r.Inflate(-1, -1);
  // An enabled pressed box has returned above, so pressed can be true here only together with
  // disabled.
  TColor inside = (disabled || pressed) ? clBtnFace : clWindow;
  if (kind == 1) {
    FrameRectColor(dc, r, clBtnShadow, true);
    if (inside == clWindow && mixed) FillRectHalftone(dc, r, clWindow, clBtnFace);
    else FillRectColor(dc, r, inside);
    if (!checked && !mixed) return;
    int x = (r.Left + r.Right) / 2 - 1, y = (r.Top + r.Bottom) / 2;
    // The tick is placed from the centre. In a 13 by 13 box at the origin x is 5 and y is 6, so it
    // spans 3 to 9 both ways.
    TPoint mark[7] = {{x - 2, y + 1}, {x, y + 3}, {x + 4, y - 1}, {x + 4, y - 3}, {x, y + 1}, {x - 2, y - 1}, {x - 2, y + 1}};
    TColor color = disabled ? clGrayText : mixed ? clBtnShadow : clBtnText;
    PolygonColor(dc, mark, 6, color, color);
    return;
  }
  // Makes room for the circle: a 13 by 13 rectangle at the origin ends as 10 by 10, and the dot, 3
  // pixels further in, as 4 by 4.
  r.Left += 1;
  r.Bottom -= 1;
  HPEN pen = CreatePenForColor(clBtnShadow);
  HBRUSH brush = CreateBrushForColor(inside);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  RoundRect(dc, r.Left, r.Top, r.Right, r.Bottom, r.Width() - 2, r.Height() - 2);
  // GDI does not delete a pen or brush that is still selected, so the old ones go back first.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  if (!checked) return;
  r.Inflate(-3, -3);
  HPEN dotPen = CreatePenForColor(clBtnText);
  HBRUSH dotBrush = CreateBrushForColor(clBtnText);
  oldPen = SelectObject(dc, dotPen);
  oldBrush = SelectObject(dc, dotBrush);
  RoundRect(dc, r.Left, r.Top, r.Right, r.Bottom, r.Width(), r.Height());
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(dotPen);
  DeleteObject(dotBrush);
}

void TCbxDefaultTheme::DrawStatusBarPart(TCanvas& canvas, const TRect& rect, int part) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  TRect r = rect;
  switch (part) {
  case 0:
    if (s.VisualStylesActive) DrawStylePart(s.StyleDataStatus(), dc, 0, 0, r);
    else FillRectColor(dc, r, StatusFaceColor);
    break;
  case 1:
  case 2:
    if (s.VisualStylesActive) {
      DrawStylePart(s.StyleDataStatus(), dc, part, 0, r);
    } else {
      if (part == 1) r.Right -= 2;
      DrawBevelFrame(dc, r, clBtnShadow, clBtnHighlight, false);
    }
    break;
  case 3: {
    if (s.VisualStylesActive) {
      DrawStylePart(s.StyleDataStatus(), dc, 3, 0, r);
      break;
    }
    // n counts the diagonals drawn so far, each one pixel further from the corner. Each of the
    // three passes draws two lines up to size 8, three up to 14 and four above, giving 6, 9 or 12
    // in all.
    int size = std::min(r.Width(), r.Height()), n = 0;
    auto line = [&](TColor color) {
      DrawLineColor(dc, r.Right - n - 2, r.Bottom - 2, r.Right - 1, r.Bottom - n - 3, color);
      ++n;
    };
    for (int pass = 0; pass < 3; ++pass) {
      if (size > 8) {
        if (size <= 11) line(StatusFaceColor);
        else if (size <= 14) line(clBtnShadow);
        else {
          line(StatusFaceColor);
          line(clBtnShadow);
        }
      }
      line(clBtnShadow);
      line(clBtnHighlight);
    }
    // Covers the bottom and right edges below the last diagonal in the face colour, so its reach
    // depends on the final n.
    TPoint end[3] = {{r.Right - n - 1, r.Bottom - 1}, {r.Right - 1, r.Bottom - 1}, {r.Right - 1, r.Bottom - n - 2}};
    PolylineColor(dc, end, 2, StatusFaceColor);
    break;
  }
  default: break;
  }
}

// Draws three pairs of diagonals, widening the gaps with size. At 16 the first colour lies at
// offsets 2, 6 and 10 and the second at 4, 8 and 12; at 9 they lie at 2, 5, 8 and 3, 6, 9.
void CbxDiagonalGrip(HDC dc, int right, int bottom, int size, TColor first, TColor second) {
  int n = 2;
  auto diagonal = [&](TColor color) {
    DrawLineColor(dc, right - n - 1, bottom - 1, right, bottom - n - 2, color);
    ++n;
  };
  for (int pass = 0; pass < 3; ++pass) {
    diagonal(first);
    if (size >= 13) ++n;
    diagonal(second);
    if (size >= 9) ++n;
  }
}

void CbxPlatformToolbarGrip(HDC dc, const TRect& r, const TRect& strip, const TCbxBarFrameInfo& info, bool newFlat) {
  int size = GetBarDragHandleSize(info);
  bool hasClose = (info.CloseButtonState & 1) != 0;
  // Style 1 draws no grip at all.
  if (info.DragHandleStyle != 1) {
    if (CbxSystem().VisualStylesActive) {
      TRect g = strip;
      if (hasClose) {
        if (info.IsVertical) g.Right -= size - 1;
        else g.Top += size - 1;
      }
      if (info.IsVertical) {
        int w = g.Width();
        // Centres a gripper 6 pixels thick and fits its length to steps of 4: a width of 49 or 50
        // gives 50, the even one starting a pixel earlier.
        g.Top = (g.Top + g.Bottom - 6) / 2;
        g.Bottom = g.Top + 6;
        if (!(w & 1)) g.Left -= 1;
        g.Right = g.Left + w / 4 * 4 + 2;
      } else {
        int h = g.Height();
        g.Left = (g.Left + g.Right - 6) / 2;
        g.Right = g.Left + 6;
        if (!(h & 1)) g.Top -= 1;
        g.Bottom = g.Top + h / 4 * 4 + 1;
        // The new flat look keeps short and 49-pixel bars' grippers off the bottom edge.
        if (newFlat && h + 1 < 25) g.Bottom -= 1;
        else if (newFlat && h + 1 == 49) g.Bottom -= 2;
      }
      DrawStylePart(CbxSystem().StyleDataRebar(), dc, info.IsVertical ? 2 : 1, 0, g);
    } else {
      static const int kOffset[2][3] = {{2, 0, 2}, {3, 0, 5}};
      // The row depends on the close button and the column on the style. The clamp keeps a style
      // out of range inside the table.
      int o = kOffset[hasClose ? 1 : 0][std::clamp(info.DragHandleStyle, 0, 2)];
      TRect g;
      if (info.IsVertical) {
        g = TRect{r.Left, r.Top + o, r.Right, r.Top + o + 3};
        if (hasClose) g.Right = r.Right - size + 2;
        g.Inflate(-1, 0);
      } else {
        g = TRect{r.Left + o, r.Top, r.Left + o + 3, r.Bottom};
        if (hasClose) g.Top = r.Top + size - 2;
        g.Inflate(0, -1);
      }
      // Style 0 gets two bars side by side, each 3 pixels thick, hence the offset of 3; other
      // styles get one.
      for (int bar = 0; bar < (info.DragHandleStyle == 0 ? 2 : 1); ++bar) {
        CbxEdge(dc, g, BDR_RAISEDINNER, BF_RECT);
        SetPixel(dc, g.Left, g.Bottom - 1, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
        if (info.IsVertical) g.Offset(0, 3);
        else g.Offset(3, 0);
      }
    }
  }
}
