// The default theme's colours, metrics and the painting of single items:
// buttons, captions, glyphs, images, menu rows, separators and edit boxes.
#include "themes/CbxDefaultTheme.h"

#include <algorithm>
#include <string_view>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/ThemeServices.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDraw.h"

namespace {

// The chevron of a toolbar that has more items than room: two arrows
// pointing along the bar.
constexpr uint16_t kChevronHorz[8] = {0xCC, 0x66, 0x33, 0x66, 0xCC, 0, 0, 0};
// DrawChevronGlyph passes this table as 5 wide by 8 high and the horizontal one as 8 wide by 5
// high, so the sizes there and the tables here must change together.
constexpr uint16_t kChevronVert[8] = {0x88, 0xD8, 0x70, 0x20, 0x88, 0xD8, 0x70, 0x20};

} // namespace

// ---- Shared drawing steps of the default theme and its descendants ------------

bool DrawStylePart(HTHEME data, HDC dc, int part, int state, const TRect& r) {
  // The theme entry point is tested along with the handle, because either can be null when visual
  // styles are unavailable. False then means nothing was painted; callers in the theme ignore the
  // result and simply get no part.
  const TUxThemeApi& ux = UxThemeApi();
  if (!data || !ux.DrawThemeBackground) return false;
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  return SUCCEEDED(ux.DrawThemeBackground(data, dc, part, state, &rc, nullptr));
}

void CbxEdge(HDC dc, TRect& r, UINT edge, UINT flags) { DrawClassicEdge(dc, r, edge, flags); }

// The count handed to PolygonColor is one less than the number of points, 2 for three corners. The
// PolylineColor calls in DrawCheckGlyph follow the same convention, 6 for seven points and 4 for
// five.
void CbxTriangle(HDC dc, TPoint a, TPoint b, TPoint c, TColor color) {
  TPoint pts[3] = {a, b, c};
  PolygonColor(dc, pts, 2, color, color);
}

void CbxFilledEllipse(HDC dc, const TRect& r, TColor color) {
  HPEN pen = CreatePenForColor(color);
  HBRUSH brush = CreateBrushForColor(color);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Ellipse(dc, r.Left, r.Top, r.Right, r.Bottom);
  // Both old objects go back into the context before the new ones are deleted, since GDI does not
  // free a pen or brush that is still selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  DeleteObject(brush);
}

namespace {
// Created on first use by DefaultThemeCaptionFont and owned here. Null means not created yet,
// released, or that creation failed.
HFONT gDefaultCaptionFont = nullptr;
} // namespace

HFONT DefaultThemeCaptionFont() {
  if (!gDefaultCaptionFont) gDefaultCaptionFont = CreateSmallCaptionFont();
  // The stock font is returned without being stored, so a failed creation is tried again on the
  // next call and the variable only holds a font that FreeDefaultThemeCaptionFont has to delete.
  // Callers must not delete what they get.
  return gDefaultCaptionFont ? gDefaultCaptionFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Handles given out earlier are dead after this call. Clearing the variable lets the next
// DefaultThemeCaptionFont call build a fresh font instead of returning a deleted one.
void FreeDefaultThemeCaptionFont() {
  if (gDefaultCaptionFont) DeleteObject(gDefaultCaptionFont);
  gDefaultCaptionFont = nullptr;
}

HFONT CreatePanelCaptionFont(HDC dc) {
  LOGFONTW lf{};
  // If this fails, lf stays zeroed; its height of 0 then falls inside the range tested below and
  // is replaced by the minimum.
  GetObjectW(SmallCaptionFont(), sizeof lf, &lf);
  // Eight points in device pixels, rounded: at 96 pixels per inch 8 * 96 / 72 gives 11. A height
  // may be negative (character height) or positive (cell height), so both signs are compared: -9
  // and 10 both become -11, while -12 stays.
  int minHeight = MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  if (lf.lfHeight > -minHeight && lf.lfHeight < minHeight) lf.lfHeight = -minHeight;
  if (lf.lfWeight > FW_NORMAL) lf.lfWeight = FW_NORMAL;
  return CreateFontIndirectW(&lf);
}

namespace {

// The family bits steer the choice of a face only when the named face is
// missing: when the context already shows the named face they change nothing.
bool SameFaceChoice(HDC dc, const LOGFONTW& a, const LOGFONTW& b) {
  if (a.lfPitchAndFamily == b.lfPitchAndFamily) return true;
  // The low two bits are the pitch, not the family. A difference there is never waived, whatever
  // face the context shows.
  if ((a.lfPitchAndFamily & 3) != (b.lfPitchAndFamily & 3)) return false;
  wchar_t face[LF_FACESIZE] = {};
  return GetTextFaceW(dc, LF_FACESIZE, face) > 0 && std::wstring_view(face) == std::wstring_view(b.lfFaceName);
}

} // namespace

// Compares the descriptions of the two fonts field by field and leaves FOld null when they agree,
// which tells the destructor that there is nothing to undo. The context may therefore go on
// holding a different handle than font, so code inside the scope must not rely on the handle
// itself.
TCbxFontSelection::TCbxFontSelection(HDC dc, HFONT font) : FDC(dc) {
  HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
  if (current == font) return;
  LOGFONTW a{}, b{};
  // The face names are compared as strings, up to their terminator, so leftover characters behind
  // it in the fixed arrays cannot make equal fonts look different. SameFaceChoice comes last
  // because it has to query the context.
  if (current && GetObjectW(current, sizeof(a), &a) == sizeof(a) && GetObjectW(font, sizeof(b), &b) == sizeof(b) &&
      a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
      a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
      a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
      a.lfQuality == b.lfQuality && std::wstring_view(a.lfFaceName) == std::wstring_view(b.lfFaceName) &&
      SameFaceChoice(dc, a, b))
    return;
  FOld = SelectObject(dc, font);
}

// The context must still be valid here, and font must not be deleted before this point, because it
// may be selected until now.
TCbxFontSelection::~TCbxFontSelection() {
  if (FOld) SelectObject(FDC, FOld);
}

void CbxCanvasText(TCanvas& canvas, const std::wstring& text, const TRect& r, uint32_t format, bool rotated,
                   TColor color) {
  // This colour stays on the canvas's font after the call, unlike the context's text colour and
  // background mode, which are put back below. DrawCaptionText reads the font's colour, so a later
  // caption sees it unless the caller sets another.
  canvas.Font()->SetColor(color);
  HDC dc = canvas.Handle();
  TCbxFontSelection font(dc, canvas.Font()->Handle());
  COLORREF oldColor = SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(color)));
  // Transparent mode keeps the letters from painting a background box over the button or highlight
  // already drawn underneath.
  int oldMode = SetBkMode(dc, TRANSPARENT);
  if (rotated) {
    DrawRotatedText(dc, text, r, format);
  } else {
    TTextFaceScope face(dc, text);
    DrawCaptionText(dc, text, RECT{r.Left, r.Top, r.Right, r.Bottom}, format);
  }
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColor);
}

// ---- Construction and colours ------------------------------------------------------

TCbxDefaultTheme::TCbxDefaultTheme(const std::string& name) : TCbxTheme(name) {
  // Later changes arrive through Dispatch, but the first set of colours must be built by hand. A
  // virtual call made in a constructor runs this class's RebuildColors, so a descendant that
  // overrides it has to call its own version from its own constructor.
  AddSysChangeListener(this);
  RebuildColors();
}

// Without this the listener list would keep a pointer to a destroyed theme and the next system
// change would be sent to it.
TCbxDefaultTheme::~TCbxDefaultTheme() { RemoveSysChangeListener(this); }

std::unique_ptr<TCbxTheme> MakeDefaultTheme(const std::string& name) {
  return std::make_unique<TCbxDefaultTheme>(name);
}

// Reacts to one kind of system change only and ignores other messages. RebuildColors is virtual,
// so on this path a descendant's override does run.
void TCbxDefaultTheme::Dispatch(TMessage& msg) {
  if (msg.Msg == CM_CBXSYSCHANGE && msg.WParam == 2) RebuildColors();
}

// Starts from the plain button face and replaces it only where a style lookup succeeds, so each
// colour is valid without visual styles, without style data, or when a single lookup fails.
void TCbxDefaultTheme::RebuildColors() {
  const TCbxSystemValues& s = CbxSystem();
  const TUxThemeApi& ux = UxThemeApi();
  BarFaceColor = clBtnFace;
  StatusFaceColor = clBtnFace;
  if (s.VisualStylesActive && ux.GetThemeColor) {
    COLORREF c = 0;
    if (s.StyleDataToolbar() && SUCCEEDED(ux.GetThemeColor(s.StyleDataToolbar(), 0, 0, 3802, &c)))
      BarFaceColor = static_cast<TColor>(c);
    if (s.StyleDataStatus() && SUCCEEDED(ux.GetThemeColor(s.StyleDataStatus(), 0, 0, 3802, &c)))
      StatusFaceColor = static_cast<TColor>(c);
  }
  // Must come last, because it mixes from the BarFaceColor settled above; a descendant that
  // changes BarFaceColor afterwards has to mix this one again.
  PanelFaceColor = MixColorsNearest(BarFaceColor, clWindow, 64);
}

// Overwrites offset rather than adding to it. DrawImageGlyph works out the same (1, 1) shift for
// itself without calling this method, so a change to one usually concerns the other.
void TCbxDefaultTheme::GetImageShift(TCanvas&, const TCbxItemInfo& itemInfo, TCustomImageList*, TPoint& offset) {
  offset = CbxIsDown(itemInfo) ? TPoint{1, 1} : TPoint{0, 0};
}

TColor TCbxDefaultTheme::GetItemBackColor(const TCbxItemInfo& i) {
  // The highlight applies only to a menu row in the classic look. With visual styles active, even
  // a hovered row reports the plain background of its view.
  if (!CbxSystem().VisualStylesActive && CbxInMenuPopup(i) && !CbxToolbarStyle(i) && i.HoverState != 0)
    return clHighlight;
  return GetViewBackColor(i.ViewType);
}

// The order of the tests decides the colour. Disabled wins over everything; a toolbar-style item
// is settled next unless it sits on a flat menu bar; hover then beats an inactive application. For
// example, a flat menu-bar item of an inactive application is grey at rest but takes the highlight
// text colour while hovered.
TColor TCbxDefaultTheme::GetItemFontColor(const TCbxItemInfo& i) {
  const TCbxSystemValues& s = CbxSystem();
  bool inactiveBar = CbxInMenuBar(i) && !(i.ItemOptions & CBX_IO_APPACTIVE);
  if (!i.Enabled) return clGrayText;
  if (CbxToolbarStyle(i) && (!CbxInMenuBar(i) || !s.FlatMenusActive)) return inactiveBar ? clGrayText : clBtnText;
  if (i.HoverState != 0) return clHighlightText;
  if (inactiveBar) return clGrayText;
  return s.MenuTextColor;
}

// Reports the colour that will really lie behind an image, which DrawImageGlyph uses to decide
// whether the background is dark. The flat-menu cases mirror the fills made elsewhere: clHighlight
// by DrawItemButton on the menu bar, and BarFaceColor by DrawMenuItemBack in the image column of a
// hovered row.
TColor TCbxDefaultTheme::GetImageBackColor(const TCbxItemInfo& i) {
  if (CbxSystem().FlatMenusActive) {
    if (i.HoverState != 0 && CbxInMenuBar(i)) return clHighlight;
    if ((i.ViewType & 0x2008) == 0x2008) return BarFaceColor;
    if (i.HoverState != 0 && CbxInMenuPopup(i) && !CbxToolbarStyle(i)) return BarFaceColor;
  }
  return GetViewBackColor(i.ViewType);
}

void TCbxDefaultTheme::GetPartMargins(int marginId, TCbxMarginSet& m) { CbxDefaultPartMargins(marginId, m); }

void CbxDefaultPartMargins(int marginId, TCbxMarginSet& m) {
  const TCbxSystemValues& s = CbxSystem();
  const TUxThemeApi& ux = UxThemeApi();
  // Clearing first means an unknown marginId yields zero margins. The fields are filled in the
  // order left, right, top, bottom.
  m = TCbxMarginSet{};
  if (marginId == 1) {
    // These values stand whenever the style cannot supply margins.
    m = TCbxMarginSet{2, 2, 2, 2};
    MARGINS got{};
    if (s.VisualStylesActive && s.StyleDataToolbar() && ux.GetThemeMargins &&
        SUCCEEDED(ux.GetThemeMargins(s.StyleDataToolbar(), nullptr, 1, 2, 3603, nullptr, &got)))
      m = TCbxMarginSet{got.cxLeftWidth, got.cxRightWidth, got.cyTopHeight, got.cyBottomHeight};
  } else if (marginId == 2) {
    m = TCbxMarginSet{0, 0, 2, 2};
  } else if (marginId == 3) {
    m = TCbxMarginSet{1, 3, 1, 1};
    if (s.VisualStylesActive && s.StyleDataStatus() && ux.GetThemeBackgroundContentRect) {
      // The margins are measured on a 100 by 100 probe box, as the distance from each side to the
      // content. A content rectangle of left 2, top 3, right 96, bottom 98 gives 2, 4, 3, 2. The
      // screen context is released whether or not the query succeeds.
      RECT box{0, 0, 100, 100}, content{};
      HDC dc = GetDC(nullptr);
      if (SUCCEEDED(ux.GetThemeBackgroundContentRect(s.StyleDataStatus(), dc, 1, 0, &box, &content)))
        m = TCbxMarginSet{content.left, 100 - content.right, content.top, 100 - content.bottom};
      ReleaseDC(nullptr, dc);
    }
  }
}

// The first matching branch wins, so a view with 0x2000 never reaches the window-frame sizes.
// Otherwise, with 0x1000 or 0x4000 set, 0x800 selects a system frame and 0x400 the sizing one:
// 0x1C00 gives the sizing frame, 0x1800 the fixed frame, 0x1000 alone 2 pixels.
void TCbxDefaultTheme::GetViewBorderSize(int vt, TPoint& size) {
  if (vt & 0x2000) size = (vt & 0x2002) == 0x2002 ? TPoint{1, 1} : TPoint{3, 3};
  else if ((vt & (0x1000 | 0x4000)) && (vt & 0x800))
    size = (vt & 0x400) ? TPoint{GetSystemMetrics(SM_CXSIZEFRAME), GetSystemMetrics(SM_CYSIZEFRAME)}
                        : TPoint{GetSystemMetrics(SM_CXFIXEDFRAME), GetSystemMetrics(SM_CYFIXEDFRAME)};
  else if (vt & (0x1000 | 0x4000)) size = TPoint{2, 2};
  else size = TPoint{0, 0};
}

// The bits are tested in priority order. A view with 0x1000 gets the bar face whatever its lower
// bits say, which covers the menu bar (0x1002) and embedded items (0x1200). Within 0x2000 the
// lowest set bit decides, so 0x2003 gives the menu background, not clWindow.
TColor TCbxDefaultTheme::GetViewBackColor(int vt) {
  if (vt & 0x1000) return BarFaceColor;
  if (vt & 0x2000) {
    if ((vt & 0x2001) == 0x2001) return CbxSystem().MenuBackColor;
    if ((vt & 0x2002) == 0x2002) return clWindow;
    if ((vt & 0x2004) == 0x2004) return BarFaceColor;
    if ((vt & 0x2008) == 0x2008) return CbxSystem().MenuBackColor;
    return BarFaceColor;
  }
  if (vt & 0x4000) return PanelFaceColor;
  if (vt & 0x10000) return StatusFaceColor;
  return clBtnFace;
}

void TCbxDefaultTheme::GetViewContentMargins(int vt, TCbxMarginSet& m) {
  m = ((vt & 0x1000) && (vt & 0x800)) ? TCbxMarginSet{4, 4, 2, 1} : TCbxMarginSet{};
}

// Answers are looked up by number, and an index not listed gives -1. Index 35 also answers -1, so
// that value alone does not prove an index is unknown.
int TCbxDefaultTheme::GetMetricInt(int index) {
  switch (index) {
  case 10: {
    const TCbxSystemValues& s = CbxSystem();
    const TUxThemeApi& ux = UxThemeApi();
    if (s.VisualStylesActive && s.StyleDataToolbar() && ux.GetThemePartSize) {
      HDC dc = CreateCompatibleDC(nullptr);
      // A new memory context holds only a 1 by 1 monochrome bitmap, so the screen bitmap is
      // selected for measuring. It is not owned here and must be taken out again before the
      // context is deleted.
      HGDIOBJ old = SelectObject(dc, ScreenBitmap());
      SIZE size{};
      HRESULT hr = ux.GetThemePartSize(s.StyleDataToolbar(), dc, 4, 1, nullptr, TS_TRUE, &size);
      SelectObject(dc, old);
      DeleteDC(dc);
      // Part 4 is the one DrawItemButton uses for SplitPart 3, so its true width plus 2 is the
      // answer. A failed query falls through to the classic 11.
      if (SUCCEEDED(hr)) return size.cx + 2;
    }
    return 11;
  }
  case 20: return 8;
  case 21: return 3;
  // The gap DrawMenuItemBack leaves between the image column and the highlighted row.
  case 32: return 1;
  case 33: return 2;
  case 34: return 2;
  case 35: return -1;
  case 36: return 2;
  case 37: return 4;
  case 50: return 6;
  // DrawEditBoxFrame uses this as the thickness of the frame around the field. It has to agree
  // with the two outer pixel rings painted by DrawControlFrame.
  case 60: return 2;
  case 61: return 2;
  case 62: return 1;
  case 65: return 13;
  case 66: return 0;
  default: return -1;
  }
}

bool TCbxDefaultTheme::GetMetricBool(int index) { return index == 5 && CbxSystem().VisualStylesActive; }

// ---- Items -------------------------------------------------------------------------

void TCbxDefaultTheme::DrawViewBackground(TCanvas& canvas, const TRect&, const TRect& clipRect,
                                          const TRect& paintRect, TColor color, bool transparent, int) {
  if (transparent) return;
  // Only the overlap of the two rectangles is filled. When they do not meet, say 0 to 50 and 60 to
  // 100 across, Left becomes 60 and Right 50, and the test below skips the fill.
  TRect r{std::max(clipRect.Left, paintRect.Left), std::max(clipRect.Top, paintRect.Top),
          std::min(clipRect.Right, paintRect.Right), std::min(clipRect.Bottom, paintRect.Bottom)};
  if (r.Right > r.Left && r.Bottom > r.Top) FillRectColor(canvas.Handle(), r, color);
}

// Visual styles handle everything except the menu bar and return early. The classic code below
// therefore serves menu-bar items and, without visual styles, every item, including the image box
// of a menu row.
void TCbxDefaultTheme::DrawItemButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  TRect r = rect;
  bool menuBar = CbxInMenuBar(i), hot = CbxIsHot(i), down = CbxIsDown(i), embedded = CbxIsEmbedded(i);
  bool designing = (i.ItemOptions & CBX_IO_DESIGNING) != 0;
  if (s.VisualStylesActive && !menuBar) {
    int state;
    // A disabled item shows the hot state only for HoverState 1, the same rule as CbxIsHot. For
    // enabled items pushed outranks checked, and checked has its own hovered state, 6 instead of
    // 5.
    if (!i.Enabled) state = i.HoverState == 1 ? 2 : 4;
    else if (i.Pushed) state = 3;
    else if (i.Checked) state = i.HoverState != 0 ? 6 : 5;
    else state = i.HoverState != 0 ? 2 : 1;
    // SplitPart 0 to 3 becomes toolbar part 1 to 4; 3 is the drop-down half, so it becomes part 4.
    int part = i.SplitPart + 1;
    const TUxThemeApi& ux = UxThemeApi();
    // Embedded and design-time buttons need a visible outline even at rest. It is taken from the
    // region of state 2 whatever the button's real state, and painted before the style part so
    // that the part lies on top. The region belongs to this code once the query succeeds and is
    // deleted below.
    if ((embedded || designing) && ux.GetThemeBackgroundRegion && s.StyleDataToolbar()) {
      // The drop-down half starts one pixel further left, so that its outline shares a column with
      // the half beside it instead of doubling the line.
      RECT rc{r.Left - (i.SplitPart == 3 ? 1 : 0), r.Top, r.Right, r.Bottom};
      HRGN region = nullptr;
      if (SUCCEEDED(ux.GetThemeBackgroundRegion(s.StyleDataToolbar(), dc, part, 2, &rc, &region)) && region) {
        if (embedded) {
          HBRUSH face = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(BarFaceColor)));
          FillRgn(dc, region, face);
          DeleteObject(face);
        }
        HBRUSH frame = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
        FrameRgn(dc, region, frame, 1, 1);
        DeleteObject(frame);
        DeleteObject(region);
      }
    }
    DrawStylePart(s.StyleDataToolbar(), dc, part, state, r);
    return;
  }
  // On a flat menu bar the item is either a solid highlight or nothing; no edges are drawn.
  if (menuBar && s.FlatMenusActive) {
    if ((down && i.Enabled) || hot) FillRectColor(dc, r, clHighlight);
    return;
  }
  if (i.SplitPart == 3 && !menuBar) r.Right -= 2;
  if (s.FlatMenusActive && ((down && i.Enabled) || hot)) FillRectColor(dc, r, BarFaceColor);
  if (embedded) {
    UINT flags = BF_RECT | BF_MIDDLE | BF_ADJUST;
    if (!(hot && i.Enabled && !i.Pushed && !i.Checked)) flags |= BF_FLAT;
    // A resting middle part is drawn one pixel wider so that its edge overlaps the neighbour.
    // BF_ADJUST shrinks r to the inside of the edge, and the extra pixel is then taken off again,
    // so the halftone below fills the same inside as without the overlap.
    int grow = (i.SplitPart == 2 && !hot && !i.Pushed) ? 1 : 0;
    r.Right += grow;
    CbxEdge(dc, r, EDGE_RAISED, flags);
    r.Right -= grow;
    if (i.Enabled && i.Checked && i.HoverState == 0) FillRectHalftone(dc, r, BarFaceColor, clBtnHighlight);
  } else if (down && i.Enabled) {
    CbxEdge(dc, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // The halftone marks a checked button at rest. Hovering or pushing removes it, leaving only
    // the sunken edge. BF_ADJUST has already moved r inside that edge.
    if (i.Checked && !i.Pushed && i.HoverState == 0) FillRectHalftone(dc, r, BarFaceColor, clBtnHighlight);
  } else if (hot || designing) {
    CbxEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
  }
  // The classic look draws its arrow here, inside whatever edge has shrunk r; the visual-style
  // path returned earlier and does not reach this call.
  if (i.SplitPart == 3) DrawDropDownGlyph(canvas, r, i);
}

void TCbxDefaultTheme::DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                       const std::wstring& caption, uint32_t format, bool rotated) {
  TColor color = canvas.Font()->Color();
  // clNone in the canvas's font means the theme picks the colour; any other value set by the
  // caller is kept, even for a hovered item.
  if (color == clNone) color = GetItemFontColor(i);
  CbxPlatformCaption(canvas, r, i, caption, format, rotated, color);
}

void CbxPlatformCaption(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i, const std::wstring& caption,
                        uint32_t format, bool rotated, TColor color) {
  const TCbxSystemValues& s = CbxSystem();
  // Nothing is filled behind the text. On the way out the brush is set to solid whatever its style
  // was before, so a caller that needs another style must set it again.
  canvas.Brush()->SetStyle(bsClear);
  if (!i.Enabled && !CbxToolbarStyle(i) && i.HoverState == 1) {
    CbxCanvasText(canvas, caption, r, format, rotated, color);
  } else if (i.Enabled) {
    TRect at = r;
    if (CbxToolbarStyle(i) && CbxIsDown(i) && !(CbxInMenuBar(i) && s.FlatMenusActive)) at.Offset(1, 1);
    CbxCanvasText(canvas, caption, at, format, rotated, color);
  } else if (s.VisualStylesActive) {
    CbxCanvasText(canvas, caption, r, format, rotated, color);
  } else {
    // The light copy goes down first, one pixel right and below, and the shadow copy over it,
    // which makes the text look engraved. The color argument is not used in this branch.
    TRect moved = r;
    moved.Offset(1, 1);
    CbxCanvasText(canvas, caption, moved, format, rotated, clBtnHighlight);
    CbxCanvasText(canvas, caption, r, format, rotated, clBtnShadow);
  }
  canvas.Brush()->SetStyle(bsSolid);
}

void TCbxDefaultTheme::DrawCheckGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  // The mark is centred in r. For a box from 0 to 16 both ways x is 7 and y is 10, so the tick
  // runs from (5, 8) down to (7, 10) and up to (11, 6), then back one pixel lower to give it
  // thickness.
  int x = (r.Left + r.Right) / 2 - 1, y = (r.Top + r.Bottom) / 2 + 2;
  TPoint mark[7] = {{x - 2, y - 2}, {x, y}, {x + 4, y - 4}, {x + 4, y - 3}, {x, y + 1}, {x - 2, y - 1}, {x - 2, y - 2}};
  PolylineColor(dc, mark, 6, i.Enabled ? clBtnText : clGrayText);
  if (!i.Enabled) return;
  TPoint light[5] = {{x - 3, y - 2}, {x - 3, y - 1}, {x, y + 2}, {x + 5, y - 3}, {x + 5, y - 5}};
  PolylineColor(dc, light, 4, clBtnHighlight);
}

void TCbxDefaultTheme::DrawChevronGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  DrawItemButton(canvas, r, i);
  HDC dc = canvas.Handle();
  // The glyph sits at a fixed distance from one side: for a horizontal bar in rows Top + 4 to Top
  // + 9, for a vertical one in columns Right - 9 to Right - 4. The 5-pixel extent matches the
  // pattern's short side.
  TRect g = i.Vertical ? TRect{r.Right - 9, r.Top, r.Right - 4, r.Bottom} : TRect{r.Left, r.Top + 4, r.Right, r.Top + 9};
  int w = i.Vertical ? 5 : 8, h = i.Vertical ? 8 : 5;
  const uint16_t* bits = i.Vertical ? kChevronVert : kChevronHorz;
  // Only a push moves the glyph; a merely checked item keeps it in place, unlike items drawn by
  // DrawDropDownGlyph.
  if (i.Pushed) g.Offset(1, 1);
  if (i.Enabled) {
    DrawPatternGlyph(dc, g, w, h, bits, clBtnText);
    return;
  }
  TRect moved = g;
  moved.Offset(1, 1);
  DrawPatternGlyph(dc, moved, w, h, bits, clBtnHighlight);
  DrawPatternGlyph(dc, g, w, h, bits, clBtnShadow);
}

void TCbxDefaultTheme::DrawEditBoxFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                        const TCbxEditFrameInfo& editInfo) {
  DrawControlFrame(canvas, rect, i);
  int m = GetMetricInt(60);
  TRect full{rect.Left + m, rect.Top + m, rect.Right - m, rect.Bottom - m};
  TRect r = full;
  int w = editInfo.RightButtonWidth;
  // The field stops where the button's face begins. For a rectangle 100 wide and a button 13 wide,
  // the inside ends at 98, the button starts at 85, and the field is filled to 87, because the
  // classic DrawEditBoxButton moves its own left side in by 2. The button is drawn afterwards and
  // covers the overlap.
  if (w > 0) r.Right += 2 - w;
  canvas.Brush()->SetColor(clWindow);
  if (i.Enabled) FillRectColor(canvas.Handle(), r, clWindow);
  if (w >= 1) DrawEditBoxButton(canvas, TRect{full.Right - w, full.Top, full.Right, full.Bottom}, i, editInfo.RightButton);
}

namespace {

// The face of a classic edit-box button part: sunken when pushed, raised
// when hot, else a clWindow frame (none for an embedded item).
void ClassicButtonEdge(HDC dc, TRect r, bool pushed, bool hot, bool embedded) {
  // r is a copy, so BF_ADJUST has no effect on the caller; DrawEditBoxButton shrinks its own
  // rectangle where it needs the inside.
  if (pushed) CbxEdge(dc, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  else if (hot) CbxEdge(dc, r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
  else if (!embedded) FrameRectColor(dc, r, clWindow, false);
}

} // namespace

void TCbxDefaultTheme::DrawEditBoxButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                         const TCbxEditButtonInfo& b) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  TRect r = rect;
  bool disabled = (b.ButtonState & 1) != 0, hot = (b.ButtonState & 2) != 0;
  bool pushed = (b.ButtonState & 4) != 0, lowerPushed = (b.ButtonState & 8) != 0;
  bool embedded = CbxIsEmbedded(i);
  // Disabled outranks pushed, and pushed outranks hot. The part's own pushed flag is passed in so
  // that the two spin halves can differ.
  auto state = [&](bool partPushed) { return disabled ? 4 : partPushed ? 3 : hot ? 2 : 1; };
  if (b.ButtonType == 1) {
    if (s.VisualStylesActive) {
      // A hot button grows by one pixel on each side, onto the frame ring next to it.
      if (hot) r.Inflate(1, 1);
      DrawStylePart(s.StyleDataCombobox(), dc, 1, state(pushed), r);
      return;
    }
    r.Left += 2;
    if (!disabled) {
      if (embedded) FillRectColor(dc, r, clBtnFace);
      TColor line = (pushed || hot) ? BarFaceColor : embedded ? clBtnShadow : clWindow;
      DrawLineColor(dc, r.Left - 1, r.Top, r.Left - 1, r.Bottom + ((pushed || hot) ? 1 : 0), line);
      ClassicButtonEdge(dc, r, pushed, hot, embedded);
      if (pushed || hot) r.Inflate(-1, -1);
    }
    // The arrow takes its colours and its pressed shift from the item, not from ButtonState.
    DrawDropDownGlyph(canvas, r, i);
    return;
  }
  if (b.ButtonType != 2) return;
  if (s.VisualStylesActive) {
    if (hot) r.Inflate(1, 1);
    TRect upper = r, lower = r;
    // For rows 0 to 20 the upper half ends at 9 and the lower starts at 10, a one-pixel gap. For
    // an odd sum such as 21 both values are 10 and the halves meet.
    upper.Bottom = (r.Top + r.Bottom - 1) / 2;
    lower.Top = (r.Top + r.Bottom) / 2;
    DrawStylePart(s.StyleDataSpin(), dc, 1, state(pushed), upper);
    DrawStylePart(s.StyleDataSpin(), dc, 2, state(lowerPushed), lower);
    return;
  }
  r.Left += 2;
  if (!disabled) {
    // Left open: whether a pushed half without hot draws the line in the
    // bar face; the line follows the hot state only, as in the drop-down.
    if (hot) DrawLineColor(dc, r.Left - 1, r.Top - 1, r.Left - 1, r.Bottom + 1, BarFaceColor);
    else DrawLineColor(dc, r.Left - 1, r.Top, r.Left - 1, r.Bottom, embedded ? clBtnShadow : clWindow);
  }
  TRect upper = r, lower = r;
  // At rest the halves touch or share a row: 0 to 20 splits at 10 and 10, 0 to 21 at 11 and 10.
  // Hovering moves both sides apart, to 9 and 11 in the first case, which makes room for two
  // separate raised edges.
  upper.Bottom = (r.Top + r.Bottom + 1) / 2 - ((hot || pushed) ? 1 : 0);
  lower.Top = (r.Top + r.Bottom) / 2 + ((hot || lowerPushed) ? 1 : 0);
  TColor arrow = CbxToolbarStyle(i) ? s.MenuTextColor : clBtnText;
  auto half = [&](const TRect& h, bool partPushed, bool up) {
    if (!disabled) ClassicButtonEdge(dc, h, partPushed, hot, embedded);
    int p = partPushed ? 1 : 0;
    int x = (h.Left + h.Right) / 2 + p;
    // The arrows sit about a quarter of the way in from the outer side of each half. With halves 0
    // to 10 and 10 to 20, the upper base is at row 3 with its tip at 1, the lower base at 16 with
    // its tip at 18.
    int y = up ? (3 * h.Top + h.Bottom + 3) / 4 + p : (h.Top + 3 * h.Bottom - 4) / 4 + p;
    int tip = up ? -2 : 2;
    if (!disabled) {
      CbxTriangle(dc, {x - 2, y}, {x + 2, y}, {x, y + tip}, arrow);
    } else {
      CbxTriangle(dc, {x - 1, y + 1}, {x + 3, y + 1}, {x + 1, y + 1 + tip}, clBtnHighlight);
      CbxTriangle(dc, {x - 2, y}, {x + 2, y}, {x, y + tip}, clBtnShadow);
    }
  };
  half(upper, pushed, true);
  half(lower, lowerPushed, false);
}

void TCbxDefaultTheme::DrawDropDownGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2 - 1;
  // The drop-down half of a split button keeps its arrow still, while other down items shift it
  // with their face.
  if (CbxIsDown(i) && i.SplitPart != 3) {
    ++x;
    ++y;
  }
  // dx moves the shape on both axes, so the disabled look is one light copy at 1 with the shadow
  // copy over it at 0. Vertical items get an arrow pointing left instead of down.
  auto shape = [&](int dx, TColor color) {
    if (i.Vertical) CbxTriangle(dc, {x + dx, y + 2 + dx}, {x + dx, y - 2 + dx}, {x - 2 + dx, y + dx}, color);
    else CbxTriangle(dc, {x - 2 + dx, y + dx}, {x + 2 + dx, y + dx}, {x + dx, y + 2 + dx}, color);
  };
  if (i.Enabled) {
    shape(0, CbxToolbarStyle(i) ? CbxSystem().MenuTextColor : clBtnText);
    return;
  }
  shape(1, clBtnHighlight);
  shape(0, clBtnShadow);
}

// Paints only the frame rings and reports true in every case; the inside is left to the caller, as
// DrawEditBoxFrame does with its fill.
bool TCbxDefaultTheme::DrawControlFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  TRect r = rect;
  bool embedded = CbxIsEmbedded(i);
  bool active = i.Pushed || i.Checked || CbxIsHot(i);
  bool designing = (i.ItemOptions & CBX_IO_DESIGNING) != 0;
  if (s.VisualStylesActive) {
    // The one-pixel ring is drawn first because the combo-box part, when the control is active or
    // being designed, covers the whole rectangle. The window-coloured ring two pixels in has to
    // follow it.
    TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    FrameRectColor(dc, inner, embedded ? clBtnShadow : BarFaceColor, false);
    if (active || designing) DrawStylePart(s.StyleDataCombobox(), dc, 0, 0, r);
    r.Inflate(-2, -2);
    FrameRectColor(dc, r, clWindow, false);
    return true;
  }
  if (embedded) {
    if (active) {
      CbxEdge(dc, r, EDGE_SUNKEN, BF_RECT);
    } else {
      r.Inflate(-1, -1);
      CbxEdge(dc, r, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
    }
    return true;
  }
  if (active || designing) CbxEdge(dc, r, BDR_SUNKENOUTER, BF_RECT);
  r.Inflate(-1, -1);
  FrameRectColor(dc, r, BarFaceColor, true);
  FrameRectColor(dc, r, clWindow, false);
  return true;
}

void TCbxDefaultTheme::DrawImageGlyph(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                      TCustomImageList* imageList, int imageIndex) {
  if (!imageList) return;
  const TCbxSystemValues& s = CbxSystem();
  TRect r = rect;
  if (CbxIsDown(i)) r.Offset(1, 1);
  // Image lists of this kind draw their own states, so they get the item's flags and none of the
  // effects below are applied.
  if (auto* cb = dynamic_cast<TCbCustomImageList*>(imageList)) {
    cb->DrawState(canvas.Handle(), r.Left, r.Top, imageIndex, i.Enabled, i.HoverState != 0, i.Checked);
    return;
  }
  bool menuRow = CbxInMenuPopup(i) && !CbxToolbarStyle(i);
  // Menu rows follow the flat-menu setting and other items the visual styles; where the relevant
  // one is off, the image is drawn plainly.
  if ((menuRow && !s.FlatMenusActive) || (!menuRow && !s.VisualStylesActive)) {
    imageList->Draw(canvas, r.Left, r.Top, imageIndex, i.Enabled);
    return;
  }
  bool dark = !menuRow && IsDarkColor(GetImageBackColor(i), 100);
  // Disabled images become a shadow, resting ones are tinted with the window colour, and hovered,
  // pushed or checked ones are drawn at full contrast. A dark background, a white button face or a
  // low-colour display also rules out the tint.
  if (!i.Enabled) DrawImageShadow(canvas, r, imageList, imageIndex, 0);
  else if (!i.Checked && !i.Pushed && i.HoverState == 0 && !dark && !s.WhiteButtonFace && !s.LowColorDisplay)
    DrawImageTinted(canvas, r, imageList, imageIndex, clWindow, 178);
  else DrawImageContrast(canvas, r, imageList, imageIndex, dark);
}

void TCbxDefaultTheme::DrawMDIButtonGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                          uint32_t buttonKind) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  if (s.VisualStylesActive) {
    // buttonKind holds the DFCS_CAPTION codes, as the classic call below passes it on unchanged: 0
    // is close, 1 minimize, 3 restore. Another value selects part 0 under visual styles.
    int part = buttonKind == 0 ? 20 : buttonKind == 1 ? 16 : buttonKind == 3 ? 22 : 0;
    DrawStylePart(s.StyleDataWindow(), dc, part, i.Pushed ? 3 : i.HoverState != 0 ? 2 : 1, r);
    return;
  }
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  DrawFrameControl(dc, &rc, DFC_CAPTION, buttonKind | (i.Pushed ? DFCS_PUSHED : 0));
}

void TCbxDefaultTheme::DrawMenuItemBack(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  int c = CbMenuCheckSize().X;
  bool showsImage = i.ImageWidth > 0 || i.Checked;
  bool split = (i.ItemOptions & CBX_IO_SPLITBUTTON) != 0;
  TRect row = r;
  // The highlight leaves the image column free. With a row from 0 to 200, a 20-pixel column and a
  // 15-pixel check size, it starts at 21, and ends at 185 for an enabled split row.
  if (showsImage) row.Left += GetMetricInt(32) + i.ImageColumnWidth;
  if (i.Enabled && split) row.Right -= c;
  DrawMenuItemFrame(canvas, row, i);
  if (split) {
    TRect box{r.Right - c, r.Top, r.Right, r.Bottom};
    if (i.Enabled && i.HoverState != 0) {
      CbxEdge(dc, box, BDR_SUNKENOUTER, BF_RECT);
    } else {
      box.Left -= 1;
      // An enabled row comes here only at rest and gets an etched divider. The sunken line is for
      // a disabled row with HoverState 1, whose highlight runs on beneath it.
      CbxEdge(dc, box, CbxIsHot(i) ? BDR_SUNKENOUTER : EDGE_ETCHED, BF_LEFT);
    }
  }
  if (i.ItemOptions & CBX_IO_SUBMENU) {
    int y = r.Bottom / 2, x = r.Right - (2 * c) / 3 - 2;
    auto arrow = [&](int d, TColor color) { CbxTriangle(dc, {x + d, y - 3 + d}, {x + d, y + 3 + d}, {x + 3 + d, y + d}, color); };
    if (i.Enabled) {
      // The highlight of a split row stops before the arrow, so its arrow keeps the menu text
      // colour; highlight text would be meant for a background that is not there.
      arrow(0, i.HoverState != 0 && !split ? clHighlightText : s.MenuTextColor);
    } else if (i.HoverState == 1) {
      arrow(0, clBtnShadow);
    } else {
      arrow(1, clBtnHighlight);
      arrow(0, clBtnShadow);
    }
  }
  // Done after the row, so the image box keeps its own button look beside the highlight. The
  // flat-menu fill must match what GetImageBackColor reports for a hovered row.
  if (i.Enabled && showsImage && (i.HoverState != 0 || i.Checked)) {
    TRect box{r.Left, r.Top, r.Left + i.ImageColumnWidth, r.Bottom};
    if (s.FlatMenusActive) FillRectColor(dc, box, BarFaceColor);
    DrawItemButton(canvas, box, i);
  }
}

// DrawMenuItemBack calls this with the row already cut down, so a descendant can change the
// highlight alone. A disabled row is highlighted only for HoverState 1.
void TCbxDefaultTheme::DrawMenuItemFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  if (CbxIsHot(i)) FillRectColor(canvas.Handle(), r, clHighlight);
}

void TCbxDefaultTheme::DrawScrollArrowButton(TCanvas& canvas, const TRect& r, int buttonType, bool hot) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  if (!s.VisualStylesActive) {
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    // Types 1 to 4 map to the system's scroll codes 0 to 3: up, down, left, right. Other types
    // draw nothing here, while the visual-style path still paints an empty face for them.
    if (buttonType >= 1 && buttonType <= 4)
      DrawFrameControl(dc, &rc, DFC_SCROLL, static_cast<UINT>(buttonType - 1) | (hot ? DFCS_FLAT : 0));
    return;
  }
  DrawStylePart(s.StyleDataToolbar(), dc, 1, hot ? 3 : 2, r);
  TColor color = hot ? clBtnText : canvas.Pen()->Color();
  int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
  // The arrow's height is three quarters of the smaller half-extent. In a 16 by 16 box sz is 6,
  // and the up arrow has its base at row 11 and its tip at 5.
  int sz = std::min(x - r.Left, y - r.Top) * 3 / 4;
  switch (buttonType) {
  case 1: {
    int y2 = y + sz / 2;
    CbxTriangle(dc, {x + sz, y2}, {x, y2 - sz}, {x - sz, y2}, color);
    break;
  }
  case 2: {
    // Subtracting 1 makes this the mirror image of the up arrow: in the same box the base is at
    // row 4 and the tip at 10. The left and right arrows use the same correction.
    int y2 = (r.Top + r.Bottom - 1) / 2 - sz / 2;
    CbxTriangle(dc, {x + sz, y2}, {x, y2 + sz}, {x - sz, y2}, color);
    break;
  }
  case 3: {
    int x2 = x + sz / 2;
    CbxTriangle(dc, {x2, y + sz}, {x2 - sz, y}, {x2, y - sz}, color);
    break;
  }
  case 4: {
    int x2 = (r.Left + r.Right - 1) / 2 - sz / 2;
    CbxTriangle(dc, {x2, y + sz}, {x2 + sz, y}, {x2, y - sz}, color);
    break;
  }
  default: break;
  }
}

void TCbxDefaultTheme::DrawSeparatorLine(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i, bool horizontal,
                                         bool lineSeparator) {
  if (!i.Enabled) return;
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  // Popup menus keep the etched line even with visual styles active.
  if (s.VisualStylesActive && !CbxInMenuPopup(i)) {
    DrawStylePart(s.StyleDataToolbar(), dc, horizontal ? 6 : 5, 1, rect);
    return;
  }
  int d = lineSeparator ? ((i.ViewType & 0x800) ? 1 : 4) : 0;
  TRect r = rect;
  if (horizontal) {
    // An etched line is two pixels thick, so starting one above the middle centres it: rows 0 to 6
    // give 2, and the line covers rows 2 and 3.
    r.Top = (r.Top + r.Bottom) / 2 - 1;
    // A menu row's separator is always set in by 12 on each side; only toolbar-style items follow
    // d.
    int inset = CbxToolbarStyle(i) ? d : 12;
    r.Left += inset;
    r.Right -= inset;
    CbxEdge(dc, r, EDGE_ETCHED, BF_TOP);
  } else {
    r.Left = (r.Left + r.Right) / 2 - 1;
    r.Top += d;
    r.Bottom -= d;
    CbxEdge(dc, r, EDGE_ETCHED, BF_LEFT);
  }
}
