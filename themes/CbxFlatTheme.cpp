/*
 * Paints bars, menus, panels and controls in a flat style from tables of colours derived from the
 * system colours. RebuildColors fills the tables when a theme is made and again when the system
 * settings change, so it has to run before anything is drawn. ButtonState and MenuState turn an
 * item record into a table row, whose three columns are fill, text and border, and the drawing
 * methods look their colours up there. TCbxNewFlatLXTheme keeps the same tables but hands docks,
 * floating frames and most status bar parts to a TCbxDefaultTheme it owns. Both classes draw the
 * window buttons from glyph lists shared among their instances and counted by them.
 */
#include "themes/CbxFlatTheme.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"

namespace {

constexpr uint16_t kFlatChevronHorz[8] = {0xCC, 0x66, 0x33, 0x66, 0xCC, 0, 0, 0};
constexpr uint16_t kFlatChevronVert[8] = {0x88, 0xD8, 0x70, 0x20, 0x88, 0xD8, 0x70, 0x20};
constexpr uint16_t kCloseCross[8] = {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0};

// The four 16 x 16 window glyphs, one bit per pixel (bit 15 the left
// column), white where set: close, maximise, minimise, restore.
struct TGlyphRows {
  int FirstRow;
  int Count;
  uint16_t Rows[9];
};
constexpr TGlyphRows kGlyphs[4] = {
    {5, 7, {0x0C30, 0x0660, 0x03C0, 0x0180, 0x03C0, 0x0660, 0x0C30}},
    {4, 9, {0x1FF0, 0x1FF0, 0x1010, 0x1010, 0x1010, 0x1010, 0x1010, 0x1010, 0x1FF0}},
    {11, 2, {0x0FC0, 0x0FC0}},
    {4, 9, {0x07F0, 0x07F0, 0x0410, 0x1FD0, 0x1FD0, 0x1070, 0x1040, 0x1040, 0x1FC0}},
};

// One glyph list per theme class (0 FlatLX, 1 NewFlatLX) for all its
// instances, made with the first and freed with the last.
std::unique_ptr<TImageList> GFlatGlyphs[2];
// Each count belongs to the list with the same index, and constructor and destructor change both
// together. They are plain integers without a lock, so themes are to be made and destroyed on one
// thread.
int GFlatInstances[2] = {};

} // namespace

// Draws each glyph white on black and adds it with white as the mask colour, which puts the shape
// into the list's mask. The colour is chosen later, when DrawGlyphCentered or DrawGlyphMono draws
// it.
std::unique_ptr<TImageList> MakeWindowGlyphs() {
  auto list = std::make_unique<TImageList>(nullptr, 16, 16);
  for (const TGlyphRows& g : kGlyphs) {
    TBitmap b(16, 16, pf32bit);
    b.Canvas()->Brush()->SetColor(clBlack);
    b.Canvas()->FillRect(TRect{0, 0, 16, 16});
    HDC dc = b.Canvas()->Handle();
    for (int i = 0; i < g.Count; ++i)
      for (int x = 0; x < 16; ++x)
        if (g.Rows[i] & (0x8000 >> x)) SetPixelV(dc, x, g.FirstRow + i, RGB(255, 255, 255));
    list->AddMasked(b, clWhite);
  }
  return list;
}

namespace {

TColor FlatBlend(TColor a, TColor b, int w) { return BlendColors(a, b, w); }
// The colour is taken by value because EnsureContrast changes it in place; that lets the adjusted
// colour be used inside an expression while the caller's own stays as it was.
TColor FlatContrast(TColor c, TColor background, float d) {
  EnsureContrast(c, background, d);
  return c;
}
TColor Nearest(HDC dc, TColor c) {
  // clNone stands for "paint nothing" and has to survive. Other colours come out as fixed RGB
  // values, so they no longer follow the system colours by themselves and the tables need
  // rebuilding when those change.
  if (c == clNone) return c;
  return static_cast<TColor>(GetNearestColor(dc, static_cast<COLORREF>(ColorToRGB(c))));
}

// With shrink set, the callers count on r coming back as the inside of the frame, ready to be
// filled; without it r keeps its size.
void Frame(HDC dc, TRect& r, TColor color, bool shrink) { FrameRectColor(dc, r, color, shrink); }

// A docked panel's caption in the small caption font (at least 8 points,
// never bold) and the button text colour, inset from both ends; a caption
// at the left reads from the bottom up.
void DrawPanelCaption(HDC dc, TRect text, const wchar_t* caption, bool top, int inset) {
  HFONT font = CreatePanelCaptionFont(dc);
  HGDIOBJ old = SelectObject(dc, font);
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, ColorToRGB(clBtnText));
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  if (top) {
    // The inset is taken along the line of text: from left and right for a caption at the top,
    // from top and bottom for one at the left.
    text.Inflate(-inset, 0);
    RECT rc{text.Left, text.Top, text.Right, text.Bottom};
    DrawTextW(dc, caption, -1, &rc, format);
  } else {
    text.Inflate(0, -inset);
    DrawRotatedText(dc, caption, text, format);
  }
  SetTextColor(dc, oldColor);
  SetBkMode(dc, mode);
  // The old font goes back before the delete, since a font must not be deleted while it is
  // selected into a context.
  SelectObject(dc, old);
  DeleteObject(font);
}

} // namespace

TCustomImageList* TCbxFlatSchemeTheme::GlyphImages() const { return GFlatGlyphs[GlyphClass()].get(); }

TCbxFlatSchemeTheme::TCbxFlatSchemeTheme(const std::string& name, bool tintedToolbars)
    : TCbxTheme(name), FTintedToolbars(tintedToolbars) {
  // The first instance of a class finds the count at 0 and makes the list; the destructor frees it
  // when the count falls back to 0.
  if (GFlatInstances[GlyphClass()]++ == 0) GFlatGlyphs[GlyphClass()] = MakeWindowGlyphs();
  AddSysChangeListener(this);
  // Runs this class's version even while a derived theme is being made, which is why
  // TCbxNewFlatLXTheme calls its own again in its constructor.
  RebuildColors();
}

TCbxFlatSchemeTheme::~TCbxFlatSchemeTheme() {
  // Taken off the list before anything else, so no system change reaches an object that is being
  // destroyed.
  RemoveSysChangeListener(this);
  if (--GFlatInstances[GlyphClass()] == 0) GFlatGlyphs[GlyphClass()].reset();
}

std::unique_ptr<TCbxTheme> MakeFlatLXTheme(const std::string& name) {
  return std::make_unique<TCbxFlatLXTheme>(name);
}

void TCbxFlatSchemeTheme::Dispatch(TMessage& msg) {
  if (msg.Msg == CM_CBXSYSCHANGE && msg.WParam == 2) RebuildColors();
}

void TCbxFlatSchemeTheme::RebuildColors() {
  // With few colours to show, the tables take system colours as they are, with no blending or
  // contrast steps. The early return also skips the rounding at the end, so these entries stay
  // symbolic.
  if (CbxSystem().LowColorDisplay) {
    MenuBarFill = ToolbarFill = clBtnFace;
    PopupFill = PanelFill = clWindow;
    PopupBorder = clBtnText;
    for (auto& row : FloatBarColors) {
      row[0] = clBtnShadow;
      row[1] = clBtnShadow;
      row[2] = clBtnHighlight;
    }
    for (auto& row : FloatPanelColors) {
      row[0] = clBtnShadow;
      row[1] = clBtnFace;
      row[2] = clBtnText;
    }
    // Rows as MenuState numbers them: normal, disabled, hot, and disabled with HoverState 1. The
    // columns are fill, text and border.
    const TColor menu[4][3] = {{clNone, clWindowText, clNone},
                               {clNone, clGrayText, clNone},
                               {clWindow, clWindowText, clHighlight},
                               {clWindow, clGrayText, clHighlight}};
    // Rows as ButtonState numbers them: normal, disabled, checked, pushed, hot, disabled with
    // HoverState 1, checked and hot, and pop-up open.
    const TColor button[8][3] = {{clNone, clBtnText, clNone},           {clNone, clBtnShadow, clNone},
                                 {clWindow, clWindowText, clHighlight}, {clHighlight, clHighlightText, clHighlight},
                                 {clWindow, clWindowText, clHighlight}, {clWindow, clBtnShadow, clHighlight},
                                 {clHighlight, clHighlightText, clHighlight}, {clBtnFace, clBtnText, clBtnText}};
    // Copies each table as one flat run, so the counts must match the sizes: 4 rows of 3 make 12,
    // and 8 rows of 3 make 24.
    std::copy(&menu[0][0], &menu[0][0] + 12, &MenuStateColors[0][0]);
    std::copy(&button[0][0], &button[0][0] + 24, &ButtonStateColors[0][0]);
    GripColor = clBtnText;
    MenuSepColor = BarSepColor = clBtnShadow;
    ImageShadow = clBtnFace;
    StatusFrameColor = clBtnShadow;
    return;
  }
  MenuBarFill = clBtnFace;
  TColor tint = FlatBlend(clWindow, clBtnFace, 165);
  ToolbarFill = FTintedToolbars ? tint : clBtnFace;
  PopupFill = PanelFill = FlatBlend(clBtnFace, clWindow, 143);
  // The contrast steps compare with fills worked out above, so PopupFill and ToolbarFill must have
  // their values before any border or text colour is derived from them.
  PopupBorder = FlatContrast(FlatBlend(clBtnText, clBtnShadow, 20), PopupFill, 100);
  // The hot fill keeps its contrast with the tint even where toolbars are plain.
  TColor h = FlatContrast(FlatBlend(clHighlight, clWindow, 30), tint, 50);
  TColor g = FlatBlend(clBtnShadow, clWindow, 90);
  TColor floatBorder = FlatContrast(FlatBlend(clBtnText, clBtnShadow, 15), ToolbarFill, 120);
  // Row 0 is for an active floating window and row 1 for an inactive one. DrawFloatingFrame uses
  // the columns as border, caption fill and caption text, and the panel table below has the same
  // layout.
  FloatBarColors[0][0] = floatBorder;
  FloatBarColors[0][1] = clBtnShadow;
  FloatBarColors[0][2] = FlatContrast(clBtnHighlight, clBtnShadow, 180);
  FloatBarColors[1][0] = floatBorder;
  FloatBarColors[1][1] = clBtnFace;
  FloatBarColors[1][2] = FlatContrast(g, clBtnFace, 120);
  FloatPanelColors[0][0] = clBtnShadow;
  FloatPanelColors[0][1] = clBtnFace;
  FloatPanelColors[0][2] = clBtnText;
  FloatPanelColors[1][0] = clBtnShadow;
  FloatPanelColors[1][1] = clBtnFace;
  FloatPanelColors[1][2] = FlatContrast(g, clBtnFace, 120);
  auto& b = ButtonStateColors;
  b[0][0] = clNone;
  b[0][1] = FlatContrast(clBtnText, ToolbarFill, 180);
  b[0][2] = clNone;
  b[1][0] = clNone;
  b[1][1] = FlatContrast(g, ToolbarFill, 80);
  b[1][2] = clNone;
  b[2][0] = FlatContrast(FlatBlend(clHighlight, FlatBlend(clBtnFace, clWindow, 50), 10), ToolbarFill, 5);
  b[2][1] = b[0][1];
  b[2][2] = clHighlight;
  b[3][0] = FlatBlend(clHighlight, clWindow, 50);
  b[3][1] = clHighlightText;
  b[3][2] = clHighlight;
  b[4][0] = h;
  b[4][1] = FlatContrast(clMenuText, h, 180);
  b[4][2] = FlatContrast(clHighlight, ToolbarFill, 100);
  b[5][0] = h;
  b[5][1] = g;
  b[5][2] = clHighlight;
  // The fill of a checked item under the pointer. Its text and border are contrasted with this
  // colour rather than with the toolbar, since this is what they are drawn on.
  TColor c = FlatContrast(FlatBlend(clHighlight, clWindow, 50), ToolbarFill, 30);
  b[6][0] = c;
  b[6][1] = FlatContrast(clHighlightText, c, 180);
  b[6][2] = FlatContrast(clHighlight, c, 100);
  // A button whose pop-up is open takes the toolbar's fill and the pop-up's border, so that the
  // two look like one shape once DrawPopupFrame has cleared the line between them.
  b[7][0] = ToolbarFill;
  b[7][1] = b[0][1];
  b[7][2] = PopupBorder;
  auto& m = MenuStateColors;
  m[0][0] = clNone;
  m[0][1] = FlatContrast(clWindowText, PopupFill, 180);
  m[0][2] = clNone;
  m[1][0] = clNone;
  m[1][1] = FlatContrast(FlatBlend(clGrayText, clWindow, 70), PopupFill, 80);
  m[1][2] = clNone;
  // A hot menu item has the same three colours as a hot button, so row 4 of the button table has
  // to be complete before this copy.
  std::copy(b[4], b[4] + 3, m[2]);
  m[3][0] = PopupFill;
  m[3][1] = FlatBlend(clGrayText, clWindow, 70);
  m[3][2] = clHighlight;
  GripColor = FlatContrast(FlatBlend(clBtnShadow, clWindow, 75), ToolbarFill, 85);
  // Derived from the hot fill, because DrawImageGlyph uses it for the shadow under a raised image.
  ImageShadow = FlatBlend(clBlack, h, 25);
  BarSepColor = MenuSepColor = FlatContrast(FlatBlend(clBtnShadow, clWindow, 70), ToolbarFill, 50);
  StatusFrameColor = FlatContrast(FlatBlend(clWindow, clBtnFace, 30), clBtnFace, 30);

  // The nearest colours the display can show.
  HDC screen = GetDC(nullptr);
  // The loops up to the end of the method pass each colour set above through Nearest, after the
  // contrast steps that need the unrounded values. A new colour field has to be added here too, or
  // it would stay unrounded.
  for (TColor* f : {&MenuBarFill, &ToolbarFill, &PopupFill, &PanelFill, &PopupBorder, &GripColor, &MenuSepColor,
                    &BarSepColor, &ImageShadow, &StatusFrameColor})
    *f = Nearest(screen, *f);
  for (TColor& f : FloatBarColors[0]) f = Nearest(screen, f);
  for (TColor& f : FloatBarColors[1]) f = Nearest(screen, f);
  for (TColor& f : FloatPanelColors[0]) f = Nearest(screen, f);
  for (TColor& f : FloatPanelColors[1]) f = Nearest(screen, f);
  for (auto& row : MenuStateColors)
    for (TColor& f : row) f = Nearest(screen, f);
  for (auto& row : ButtonStateColors)
    for (TColor& f : row) f = Nearest(screen, f);
  ReleaseDC(nullptr, screen);
}

// ---- State rows ------------------------------------------------------------------------------------

int TCbxFlatSchemeTheme::ButtonState(const TCbxItemInfo& i) {
  // The order of the tests is the order of precedence: disabled first, then an open pop-up,
  // pushed, checked and hot. An enabled item that is both pushed and checked gives 3, and a
  // checked one with HoverState 2 gives 6.
  if (!i.Enabled) return i.HoverState == 1 ? 5 : 1;
  if (i.OpensPopup) return 7;
  if (i.Pushed) return 3;
  if (i.Checked) return i.HoverState != 0 ? 6 : 2;
  return i.HoverState != 0 ? 4 : 0;
}

int TCbxFlatSchemeTheme::MenuState(const TCbxItemInfo& i) {
  // -1 says that the menu table does not apply, either outside a menu pop-up or for an item drawn
  // in toolbar style; callers then use the button rows.
  if (!CbxInMenuPopup(i) || CbxToolbarStyle(i)) return -1;
  if (!i.Enabled) return i.HoverState == 1 ? 3 : 1;
  return i.HoverState != 0 ? 2 : 0;
}

TColor CbxButtonStateColor(const TColor (&rows)[8][3], TColor toolbarFill, const TCbxItemInfo& i, int column) {
  TColor c = rows[TCbxFlatSchemeTheme::ButtonState(i)][column];
  // An embedded item must not let what lies behind it show through, so a missing fill becomes the
  // toolbar's and a missing border the shadow colour. A checked one gets the window frame colour
  // as its border whatever its row says. The text column is left alone.
  if (CbxIsEmbedded(i)) {
    if (column == 0 && c == clNone) c = toolbarFill;
    if (column == 2) c = i.Checked ? clWindowFrame : c == clNone ? clBtnShadow : c;
  }
  return c;
}

TColor CbxItemStateColor(const TColor (&menuRows)[4][3], const TColor (&buttonRows)[8][3], TColor toolbarFill,
                         const TCbxItemInfo& i, int column) {
  int menu = TCbxFlatSchemeTheme::MenuState(i);
  // A menu colour is returned as it stands, clNone included; the replacements for embedded items
  // below apply to button rows alone.
  if (menu >= 0) return menuRows[menu][column];
  TColor c = buttonRows[TCbxFlatSchemeTheme::ButtonState(i)][column];
  if (CbxIsEmbedded(i) && c == clNone) {
    if (column == 0) c = toolbarFill;
    else if (column == 2) c = clBtnShadow;
  }
  return c;
}

TPoint CbxHoverImageShift(const TCbxItemInfo& i, TCustomImageList* imageList) {
  // Moves the image of a hot, enabled item up and to the left by one pixel, unless it is checked
  // or held down without a pop-up. Command-bar image lists draw their hot state themselves and are
  // left in place.
  if (!dynamic_cast<TCbCustomImageList*>(imageList) && i.Enabled && i.HoverState != 0 && !i.Checked &&
      (!i.Pushed || i.OpensPopup))
    return TPoint{-1, -1};
  return TPoint{0, 0};
}

void CbxFillViewBackground(TCanvas& canvas, const TRect& clipRect, const TRect& paintRect, TColor color,
                           bool transparent) {
  if (transparent) return;
  // Fills the part that both rectangles share. A clip of 0 to 50 and a paint area of 30 to 80
  // leave 30 to 50; where they do not meet, left is not less than right and nothing is painted.
  TRect r{std::max(clipRect.Left, paintRect.Left), std::max(clipRect.Top, paintRect.Top),
          std::min(clipRect.Right, paintRect.Right), std::min(clipRect.Bottom, paintRect.Bottom)};
  if (r.Left < r.Right && r.Top < r.Bottom) FillRectColor(canvas.Handle(), r, color);
}

TColor TCbxFlatSchemeTheme::ButtonStateColor(const TCbxItemInfo& i, int column) const {
  return CbxButtonStateColor(ButtonStateColors, ToolbarFill, i, column);
}

TColor TCbxFlatSchemeTheme::ItemStateColor(const TCbxItemInfo& i, int column) const {
  return CbxItemStateColor(MenuStateColors, ButtonStateColors, ToolbarFill, i, column);
}

// ---- Colours, sizes and metrics --------------------------------------------------------------------

void TCbxFlatSchemeTheme::GetImageShift(TCanvas&, const TCbxItemInfo& i, TCustomImageList* imageList, TPoint& offset) {
  offset = CbxHoverImageShift(i, imageList);
}

TColor TCbxFlatSchemeTheme::GetItemBackColor(const TCbxItemInfo& i) {
  TColor c = ItemStateColor(i, 0);
  // A row without a fill lets the view show through, so the view's own colour is the answer.
  return c == clNone ? GetViewBackColor(i.ViewType) : c;
}

TColor TCbxFlatSchemeTheme::GetItemFontColor(const TCbxItemInfo& i) { return ItemStateColor(i, 1); }

TColor TCbxFlatSchemeTheme::GetImageBackColor(const TCbxItemInfo& i) {
  // Read from the button rows even for a menu item, the same colours with which DrawMenuItemBack
  // fills the box behind a checked item's image.
  TColor c = ButtonStateColor(i, 0);
  return c == clNone ? GetViewBackColor(i.ViewType) : c;
}

void TCbxFlatSchemeTheme::GetPartMargins(int id, TCbxMarginSet& m) {
  switch (id) {
  case 1: m = TCbxMarginSet{2, 2, 2, 2}; break;
  case 2: m = TCbxMarginSet{1, 1, 3, 3}; break;
  case 3: m = TCbxMarginSet{1, 3, 1, 1}; break;
  default: m = TCbxMarginSet{}; break;
  }
}

void TCbxFlatSchemeTheme::GetViewBorderSize(int viewType, TPoint& size) {
  if (viewType & (0x1000 | 0x4000)) {
    size = (viewType & 0x800) ? CbxFloatingBorderSize(viewType) : TPoint{2, 2};
  } else if (viewType & 0x2000) {
    // The comparison asks for both bits at once: 0x2001 gives borders of 1 and 2, while 0x2000
    // alone gives 2 and 2.
    size = (viewType & 0x2001) == 0x2001 ? TPoint{1, 2} : TPoint{2, 2};
  } else {
    size = TPoint{0, 0};
  }
}

TColor CbxTableViewBackColor(int viewType, TColor menuBarFill, TColor toolbarFill, TColor popupFill, TColor panelFill) {
  // The first matching kind wins, in the order 0x1000, 0x2000, 0x4000, and within the first two
  // the bit 0x0002 picks the special fill. The fills come in as arguments so that both theme
  // classes can use the same rules with their own tables.
  if (viewType & 0x1000) return (viewType & 0x1002) == 0x1002 ? menuBarFill : toolbarFill;
  if (viewType & 0x2000) return (viewType & 0x2002) == 0x2002 ? clWindow : popupFill;
  if (viewType & 0x4000) return panelFill;
  return clBtnFace;
}

TPoint CbxFloatingBorderSize(int viewType) {
  bool sizable = (viewType & 0x400) != 0;
  return TPoint{GetSystemMetrics(sizable ? SM_CXSIZEFRAME : SM_CXFIXEDFRAME) - 1,
                GetSystemMetrics(sizable ? SM_CYSIZEFRAME : SM_CYFIXEDFRAME) - 1};
}

TColor TCbxFlatSchemeTheme::GetViewBackColor(int viewType) {
  return CbxTableViewBackColor(viewType, MenuBarFill, ToolbarFill, PopupFill, PanelFill);
}

void TCbxFlatSchemeTheme::GetViewContentMargins(int, TCbxMarginSet& margins) { margins = TCbxMarginSet{}; }

int TCbxFlatSchemeTheme::GetMetricInt(int index) {
  switch (index) {
  case 10: return 12;
  case 20: return 8;
  case 21: return 3;
  case 32: return 5;
  case 33: case 34: case 35: return 3;
  case 36: case 37: return 2;
  case 50: return 6;
  // DrawEditBoxFrame insets the box from the item's border by this value.
  case 60: return 1;
  case 61: case 62: return 2;
  case 65: return 14;
  case 66: return 1;
  // -1 marks a metric this theme does not have, so a caller must test the answer before using it
  // as a size.
  default: return -1;
  }
}

// Metric 5 is not among them, so CbxPaintControlFrame ends with the dock background under this
// theme.
bool TCbxFlatSchemeTheme::GetMetricBool(int index) { return index == 1 || index == 3 || index == 7; }

// ---- Items ---------------------------------------------------------------------------------------------

void TCbxFlatSchemeTheme::DrawViewBackground(TCanvas& canvas, const TRect&, const TRect& clipRect,
                                             const TRect& paintRect, TColor color, bool transparent, int) {
  CbxFillViewBackground(canvas, clipRect, paintRect, color, transparent);
}

void TCbxFlatSchemeTheme::DrawItemButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  if ((i.ItemOptions & CBX_IO_DESIGNING) && !i.Checked) {
    // The right part of a split button reaches one pixel to the left, so that its frame falls on
    // the edge of the part beside it instead of making a double line.
    if (i.SplitPart == 3) r.Left -= 1;
    TColor design = static_cast<TColor>(GetNearestColor(dc, ColorToRGB(MixColors(clBtnShadow, clBtnFace, 100))));
    Frame(dc, r, design, false);
  } else {
    Frame(dc, r, ButtonStateColor(i, 2), true);
    // The frame has shrunk r by now, so widening it again puts the fill over the frame's own line.
    // The left part loses its right line while the pop-up is open, and the next statement takes
    // the right part's left line in the same way.
    if (i.SplitPart == 2 && i.OpensPopup) r.Right += 1;
    if (i.SplitPart == 3) r.Left -= 1;
    FillRectColor(dc, r, ButtonStateColor(i, 0));
  }
  if (i.SplitPart == 3) DrawDropDownGlyph(canvas, r, i);
}

void TCbxFlatSchemeTheme::DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                      const std::wstring& caption, uint32_t format, bool rotated) {
  // A clear brush keeps the text from painting a background box; the brush is set back to solid at
  // the end for the drawing that follows.
  canvas.Brush()->SetStyle(bsClear);
  TColor color = canvas.Font()->Color();
  // clNone as the font colour asks for the colour of the item's state; any other colour set on the
  // canvas by the caller wins.
  if (color == clNone) color = ItemStateColor(i, 1);
  CbxCanvasText(canvas, caption, r, format, rotated, color);
  canvas.Brush()->SetStyle(bsSolid);
}

void TCbxFlatSchemeTheme::DrawCheckGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  // The outline of a tick running from cx - 4 to cx + 2 and from cy - 3 to cy + 2. The last point
  // repeats the first to close it.
  TPoint pts[7] = {{cx - 4, cy - 1}, {cx - 2, cy + 1}, {cx + 2, cy - 3}, {cx + 2, cy - 2},
                   {cx - 2, cy + 2}, {cx - 4, cy},     {cx - 4, cy - 1}};
  PolylineColor(canvas.Handle(), pts, 6, ButtonStateColor(i, 1));
}

void TCbxFlatSchemeTheme::DrawChevronGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  DrawItemButton(canvas, r, i);
  TRect box = r;
  if (i.Vertical) {
    // The glyph's box is 5 pixels across and stays 4 away from the right edge on a vertical bar;
    // in the other case it is 5 high and 4 away from the top.
    box.Left = r.Right - 9;
    box.Right = r.Right - 4;
    DrawPatternGlyph(canvas.Handle(), box, 5, 8, kFlatChevronVert, ItemStateColor(i, 1));
  } else {
    box.Top = r.Top + 4;
    box.Bottom = r.Top + 9;
    DrawPatternGlyph(canvas.Handle(), box, 8, 5, kFlatChevronHorz, ItemStateColor(i, 1));
  }
}

void TCbxFlatSchemeTheme::DrawDropDownGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  // A small triangle pointing down, or to the left on a vertical bar. In a box of 12 by 20 at the
  // origin, x is 6 and y is 9, so it runs from 4 to 8 across with its tip at 6, 11.
  int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2 - 1;
  TColor c = ItemStateColor(i, 1);
  if (i.Vertical) CbxTriangle(canvas.Handle(), {x, y + 2}, {x, y - 2}, {x - 2, y}, c);
  else CbxTriangle(canvas.Handle(), {x - 2, y}, {x + 2, y}, {x, y + 2}, c);
}

bool TCbxFlatSchemeTheme::DrawControlFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  TRect r = rect;
  Frame(canvas.Handle(), r, ItemStateColor(i, 2), true);
  FillRectColor(canvas.Handle(), r, ItemStateColor(i, 0));
  return true;
}

void TCbxFlatSchemeTheme::DrawEditBoxFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                       const TCbxEditFrameInfo& editInfo) {
  HDC dc = canvas.Handle();
  DrawControlFrame(canvas, rect, i);
  TRect r = rect;
  int m = GetMetricInt(60);
  r.Inflate(-m, -m);
  TRect shrunk = r;
  if (!i.Enabled && !CbxIsEmbedded(i)) {
    // Framed through a copy, as the edit area below still needs r as it is.
    TRect f = r;
    Frame(dc, f, ButtonStateColors[1][1], false);
  }
  // The edit area runs two pixels under the button so that no gap shows between them. With an item
  // 100 wide and a button of 17, r ends at 84 while the button starts at 82, and the button is
  // drawn later, on top.
  if (editInfo.RightButtonWidth > 0) r.Right -= editInfo.RightButtonWidth - 2;
  if (i.Enabled) {
    bool toolbar = (i.ViewType & 0x1000) != 0;
    Frame(dc, r, toolbar || ItemStateColor(i, 2) != clNone ? clWindow : ToolbarFill, true);
    FillRectColor(dc, r, clWindow);
    // Outside a toolbar, an item without a border colour gets one more frame in the toolbar's
    // fill. It follows the full box, including the part where the button goes.
    if (!toolbar && ItemStateColor(i, 2) == clNone) {
      TRect inner = shrunk;
      inner.Inflate(-1, -1);
      Frame(dc, inner, ToolbarFill, false);
    }
  } else {
    r.Inflate(-1, -1);
  }
  if (editInfo.RightButtonWidth > 0) {
    TRect b = shrunk;
    b.Left = b.Right - editInfo.RightButtonWidth;
    DrawEditBoxButton(canvas, b, i, editInfo.RightButton);
  }
}

void TCbxFlatSchemeTheme::DrawEditBoxButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& itemInfo,
                                        const TCbxEditButtonInfo& b) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  // Gives back the pixel by which DrawEditBoxFrame moved the box in, so the button reaches the
  // item's border at the top, right and bottom. The next line keeps the left edge where it was.
  r.Inflate(1, 1);
  r.Left += 1;
  bool toolbar = (itemInfo.ViewType & 0x1000) != 0;
  // Draws the face behind a glyph. Bit 0x01 leaves it out and keeps just the glyph; a hot, pressed
  // or embedded button gets a full item button; at rest on a toolbar it gets a window-coloured
  // outline with one more line at its left.
  auto face = [&](const TRect& part, const TCbxItemInfo& info, bool pressed) {
    if (b.ButtonState & 0x01) return;
    if ((b.ButtonState & 0x02) || pressed || CbxIsEmbedded(info)) {
      DrawItemButton(canvas, part, info);
    } else if (toolbar) {
      TRect f = part;
      Frame(dc, f, clWindow, false);
      DrawLineColor(dc, part.Left - 1, part.Top, part.Left - 1, part.Bottom, clWindow);
    }
  };
  if (b.ButtonType == 1) {
    face(r, itemInfo, (b.ButtonState & 0x04) != 0);
    DrawDropDownGlyph(canvas, r, itemInfo);
  } else if (b.ButtonType == 2) {
    TRect up = r, down = r;
    // The upper half rounds up and the lower half rounds down, so an odd height makes them share
    // the middle row: 0 to 19 gives 0 to 10 and 9 to 19. An even height of 20 splits cleanly at
    // 10.
    up.Bottom = (r.Top + r.Bottom + 1) / 2;
    down.Top = (r.Top + r.Bottom) / 2;
    // A copy, so that each half can have its own pressed state, bit 0x04 for the upper and 0x08
    // for the lower, while the colour of the arrows still comes from the item as a whole.
    TCbxItemInfo info = itemInfo;
    info.Pushed = (b.ButtonState & 0x04) != 0;
    face(up, info, info.Pushed);
    info.Pushed = (b.ButtonState & 0x08) != 0;
    face(down, info, info.Pushed);
    TColor c = ItemStateColor(itemInfo, 1);
    int x = (r.Left + r.Right) / 2;
    int y = (up.Top + up.Bottom - 1) / 2;
    CbxTriangle(dc, {x - 2, y + 1}, {x + 2, y + 1}, {x, y - 1}, c);
    y = (down.Top + down.Bottom) / 2;
    CbxTriangle(dc, {x - 2, y - 1}, {x + 2, y - 1}, {x, y + 1}, c);
  }
}

void TCbxFlatSchemeTheme::DrawImageGlyph(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                     TCustomImageList* imageList, int imageIndex) {
  if (!imageList) return;
  // Command-bar image lists hold their own pictures for the states, so they get the state and none
  // of the effects below.
  if (auto* cb = dynamic_cast<TCbCustomImageList*>(imageList)) {
    cb->DrawState(canvas.Handle(), rect.Left, rect.Top, imageIndex, i.Enabled, i.HoverState != 0, i.Checked);
    return;
  }
  const TCbxSystemValues& s = CbxSystem();
  bool dark = IsDarkColor(GetImageBackColor(i), 64);
  TRect r = rect;
  if (!i.Enabled) {
    DrawImageDimmed(canvas, r, imageList, imageIndex, ButtonStateColors[1][1]);
  } else if (i.Checked || i.Pushed || i.HoverState != 0) {
    // The raised look: for an image at 10, 10 the shadow goes to 11, 11 and the image to 9, 9. The
    // shadow has to be drawn first, as the two overlap. A checked or held-down item is drawn flat
    // and in place.
    if (!i.Checked && (!i.Pushed || i.OpensPopup)) {
      TRect shadow = r;
      shadow.Offset(1, 1);
      DrawImageSilhouette(canvas, shadow, imageList, imageIndex, ImageShadow);
      r.Offset(-1, -1);
    }
    DrawImageContrast(canvas, r, imageList, imageIndex, dark);
  } else if (!dark && !s.WhiteButtonFace && !s.LowColorDisplay) {
    DrawImageTinted(canvas, r, imageList, imageIndex, clWindow, 178);
  } else {
    DrawImageContrast(canvas, r, imageList, imageIndex, dark);
  }
}

void TCbxFlatSchemeTheme::DrawMDIButtonGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                         uint32_t buttonKind) {
  DrawItemButton(canvas, r, i);
  static const int kGlyph[4] = {0, 2, -1, 3};
  // Kind 2 has no glyph and leaves a bare button. The range is tested before the table is read, so
  // a kind above 3 cannot index past its end.
  if (buttonKind > 3 || kGlyph[buttonKind] < 0) return;
  TRect g = r;
  g.Bottom -= 1;
  DrawGlyphCentered(canvas.Handle(), g, GlyphImages(), kGlyph[buttonKind], ItemStateColor(i, 1));
}

void TCbxFlatSchemeTheme::DrawMenuItemFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  TRect r = rect;
  if ((i.ViewType & 0x2004) != 0x2004) {
    // The stripe behind the image column is painted before the frame, so that the highlight of a
    // hot item lies over it. The frame then keeps one pixel away from each side.
    FillRectColor(canvas.Handle(), TRect{r.Left, r.Top, r.Left + i.ImageColumnWidth + 2, r.Bottom}, ToolbarFill);
    r.Left += 1;
    r.Right -= 1;
  }
  DrawControlFrame(canvas, r, i);
}

void TCbxFlatSchemeTheme::DrawMenuItemBack(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  DrawMenuItemFrame(canvas, r, i);
  int w = CbMenuCheckSize().X;
  if (i.ItemOptions & CBX_IO_SPLITBUTTON) {
    // The line before the arrow part follows the state: the text colour when disabled, the border
    // colour when HoverState is 2, otherwise that of a menu separator.
    TColor c = !i.Enabled ? ItemStateColor(i, 1) : i.HoverState == 2 ? ItemStateColor(i, 2) : MenuSepColor;
    int x = r.Right - w - 1;
    DrawLineColor(dc, x, r.Top + 1, x, r.Bottom - 1, c);
  }
  if (i.ItemOptions & CBX_IO_SUBMENU) {
    // Places the submenu arrow by the width of the check mark. With a width of 15 and a row ending
    // at 100, its base is at 89 and its tip at 92.
    int x = r.Right - (2 * w) / 3 - 1, y = r.Bottom / 2;
    CbxTriangle(dc, {x, y - 3}, {x, y + 3}, {x + 3, y}, ItemStateColor(i, 1));
  }
  // Drawn after the row's frame so that the box stays visible on a highlighted row; a disabled
  // item gets no box.
  if (i.Checked && i.Enabled) {
    TRect box{r.Left + 1, r.Top, r.Left + 1 + i.ImageColumnWidth, r.Bottom};
    box.Inflate(-1, -1);
    Frame(dc, box, ButtonStateColor(i, 2), true);
    FillRectColor(dc, box, ButtonStateColor(i, 0));
  }
}

void TCbxFlatSchemeTheme::DrawScrollArrowButton(TCanvas& canvas, const TRect& rect, int buttonType, bool hot) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  Frame(dc, r, hot ? ButtonStateColors[4][2] : clBtnShadow, true);
  FillRectColor(dc, r, hot ? ButtonStateColors[4][0] : clBtnFace);
  // Hot takes row 4 of the button table and rest takes row 0, matching the frame and fill above.
  TColor c = ButtonStateColors[hot ? 4 : 0][1];
  int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  // Sizes the arrow by the shorter half of the box. With r at 1 to 15 inside its frame, the centre
  // is 8, the half is 7, s is 21, f is 5 and h is 2. Type 1 then runs from 3 to 13 across with its
  // tip at 5 and its base at 10, which keeps it about the middle.
  int s = std::min(cx - r.Left, cy - r.Top) * 3, f = s / 4, h = s / 8;
  switch (buttonType) {
  case 1: CbxTriangle(dc, {cx + f, cy + h}, {cx, cy + h - f}, {cx - f, cy + h}, c); break;
  case 2: {
    int y = (r.Top + r.Bottom - 1) / 2 - h;
    CbxTriangle(dc, {cx + f, y}, {cx, y + f}, {cx - f, y}, c);
    break;
  }
  case 3: CbxTriangle(dc, {cx + h, cy + f}, {cx + h - f, cy}, {cx + h, cy - f}, c); break;
  case 4: {
    int x = (r.Left + r.Right - 1) / 2 - h;
    CbxTriangle(dc, {x, cy + f}, {x + f, cy}, {x, cy - f}, c);
    break;
  }
  default: break;
  }
}

void TCbxFlatSchemeTheme::DrawSeparatorLine(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i, bool horizontal,
                                        bool) {
  // A disabled separator draws nothing, neither the line nor the stripe of the image column.
  if (!i.Enabled) return;
  HDC dc = canvas.Handle();
  if (horizontal) {
    int y = (r.Top + r.Bottom) / 2;
    if (!CbxToolbarStyle(i) && (i.ViewType & 0x2004) != 0x2004) {
      FillRectColor(dc, TRect{r.Left, r.Top, i.ImageColumnWidth + 2, r.Bottom}, ToolbarFill);
      // The line starts beyond the image column, under the captions: with a column of 20 and a row
      // starting at 0 it begins at 29.
      DrawLineColor(dc, r.Left + i.ImageColumnWidth + 9, y, r.Right, y, MenuSepColor);
    } else {
      DrawLineColor(dc, r.Left, y, r.Right, y, BarSepColor);
    }
  } else {
    int x = (r.Left + r.Right) / 2;
    DrawLineColor(dc, x, r.Top, x, r.Bottom, BarSepColor);
  }
}

// ---- Frames of bars, popups and panels ---------------------------------------------------------

void TCbxFlatSchemeTheme::DrawCloseBox(HDC dc, TRect r, uint32_t closeState) const {
  // Pressed (0x04) is tested before hot (0x02), so a close button that has both bits set is drawn
  // with the pushed row.
  int row = (closeState & 0x04) ? 3 : (closeState & 0x02) ? 4 : 0;
  Frame(dc, r, ButtonStateColors[row][2], true);
  FillRectColor(dc, r, ButtonStateColors[row][0]);
  DrawPatternGlyph(dc, r, 8, 7, kCloseCross, ButtonStateColors[row][1]);
}

void TCbxFlatSchemeTheme::DrawPopupFrame(TCanvas& canvas, const TRect& rect, const TCbxPopupFrameInfo& info) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  Frame(dc, r, PopupBorder, true);
  FillRectColor(dc, r, PopupFill);
  TRect p = info.ParentRect;
  // Without a parent there is no edge to join, and the plain border is the whole frame.
  if (p.IsEmpty()) return;
  if (p.Bottom == r.Top || p.Top == r.Bottom) {
    // Where pop-up and parent touch, a line in the toolbar's fill replaces the parent's border
    // over the stretch they share. A parent from 10 to 60 with its bottom at 20, over a pop-up
    // from 10 to 150, gives a line at y 19 from 11 to 59; the ends are left out to keep the side
    // borders whole.
    int left = std::max(p.Left, r.Left - 1), right = std::min(p.Right, r.Right + 1);
    int y = p.Bottom == r.Top ? p.Bottom - 1 : p.Top;
    DrawLineColor(dc, left + 1, y, right - 1, y, ToolbarFill);
  } else if (p.Right == r.Left || p.Left == r.Right) {
    int top = std::max(p.Top, r.Top - 1), bottom = std::min(p.Bottom, r.Bottom + 1);
    int x = p.Right == r.Left ? p.Right - 1 : p.Left;
    DrawLineColor(dc, x, top + 1, x, bottom - 1, ToolbarFill);
  }
}

void TCbxFlatSchemeTheme::DrawToolbarFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  HDC dc = canvas.Handle();
  // The caller hands over the bar's back colour in the canvas brush, so the brush must be set
  // before this is called.
  TColor w = canvas.Brush()->Color();
  TRect r = rect;
  const TCbxSystemValues& s = CbxSystem();
  bool menuBar = (info.ViewType & 0x1002) == 0x1002;
  int lum = ColorLuminance(clBtnFace);
  if (info.BorderStyle == 1) {
    // The bar gets a solid shape with cut corners where the button face is neither very dark nor
    // pure white, and for a menu bar in any case. Otherwise a dithered edge marks its outline.
    if ((!s.LowColorDisplay && lum >= 50 && lum <= 254) || menuBar) {
      r.Inflate(-1, -1);
      r.Right -= 1;
      r.Bottom -= 1;
      TPoint oct[8] = {{r.Left + 1, r.Top},     {r.Right - 1, r.Top}, {r.Right, r.Top + 1}, {r.Right, r.Bottom - 1},
                       {r.Right - 1, r.Bottom}, {r.Left + 1, r.Bottom}, {r.Left, r.Bottom - 1}, {r.Left, r.Top + 1}};
      PolygonColor(dc, oct, 7, w, w);
      r.Left += 1;
      r.Top += 1;
    } else {
      HBRUSH checker = CreateDitherBrush(ToolbarFill, ButtonStateColors[1][1]);
      // Four strips that leave out the corner pixels, so the dithered outline looks rounded as
      // well.
      RECT edges[4] = {{r.Left + 1, r.Top, r.Right - 1, r.Top + 1},
                       {r.Left + 1, r.Bottom - 1, r.Right - 1, r.Bottom},
                       {r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1},
                       {r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}};
      for (const RECT& e : edges) FillRect(dc, &e, checker);
      DeleteObject(checker);
      r.Inflate(-1, -1);
      FillRectColor(dc, r, w);
    }
  } else {
    r.Inflate(-1, -1);
  }
  r.Inflate(-1, -1);
  // A bar that cannot be dragged has no grip strip, and so no close button either.
  if (!info.AllowDrag) return;
  int size = GetBarDragHandleSize(info);
  TRect strip = r;
  if (info.IsVertical) strip.Bottom = strip.Top + size;
  else strip.Right = strip.Left + size;
  bool hasClose = (info.CloseButtonState & 1) != 0;
  if (info.DragHandleStyle != dhNone) {
    // The distance of the grip lines from the strip's edge; with a close button they move in to 5
    // so as to sit under or beside it.
    int o = hasClose ? 5 : info.DragHandleStyle == dhDouble ? 2 : 1;
    if (info.IsVertical) {
      // Vertical lines side by side across the top strip.
      int top = strip.Top + o, start = strip.Left + 3, end = hasClose ? strip.Right - size + 2 : strip.Right;
      for (int x = start; x < end - 3; x += 2) DrawLineColor(dc, x, top, x, top + 3, GripColor);
    } else {
      int left = strip.Left + o, start = hasClose ? strip.Top + size - 2 : strip.Top + 3, end = strip.Bottom;
      if (hasClose) start += 3;
      // Short lines on alternate rows make the grip. For a strip from 2 to 26 without a close
      // button they start at 5 and stop below 23, so the last one is at 21.
      for (int y = start; y < end - 3; y += 2) DrawLineColor(dc, left, y, left + 3, y, GripColor);
    }
  }
  if (hasClose) {
    int sw = strip.Width(), sh = strip.Height();
    // A square one pixel smaller than the strip is thick, at the right end of a strip across the
    // top or at the top of one down the side. For a side strip 15 wide it is 14 by 14, and the
    // grip above starts 16 down to stay clear of it.
    TRect box = info.IsVertical ? TRect{strip.Right - sh + 1, strip.Top, strip.Right, strip.Bottom - 1}
                                : TRect{strip.Left, strip.Top, strip.Right - 1, strip.Top + sw - 1};
    DrawCloseBox(dc, box, info.CloseButtonState);
  }
}

void TCbxFlatSchemeTheme::DrawPanelFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  TColor p = info.EffectiveColor;
  int lum = ColorLuminance(clBtnFace);
  bool topCaption = info.IsVertical;
  // Takes r by reference and so works on the rectangle as it is when called, after a frame has
  // shrunk it. It colours the two corners on the caption's side: top left and top right for a
  // caption at the top, top left and bottom left for one at the side.
  auto corners = [&](TColor c) {
    SetPixelV(dc, r.Left, r.Top, ColorToRGB(c));
    if (topCaption) SetPixelV(dc, r.Right - 1, r.Top, ColorToRGB(c));
    else SetPixelV(dc, r.Left, r.Bottom - 1, ColorToRGB(c));
  };
  // A button face close to black or white, or a display with few colours, would make the plain
  // frame hard to see, so a dithered line is drawn instead.
  if (CbxSystem().LowColorDisplay || lum < 64 || lum > 250) {
    Frame(dc, r, p, true);
    HBRUSH dither = CreateDitherBrush(p, lum >= 64 ? clBtnShadow : clWhite);
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    FrameRect(dc, &rc, dither);
    DeleteObject(dither);
    corners(p);
    r.Inflate(-1, -1);
    Frame(dc, r, p, false);
  } else {
    Frame(dc, r, clBtnFace, true);
    Frame(dc, r, p, false);
    corners(clBtnFace);
  }
  // Starts again from the full rectangle, because the frame drawing has changed r; the caption
  // lies inside the border size the caller gave.
  r = rect;
  r.Inflate(-info.BorderSize.X, -info.BorderSize.Y);
  if (info.DragHandleStyle == 0) return;
  // One less than the caption height, as the separating line drawn next to the strip takes the
  // last pixel.
  int cap = GetSmallCaptionHeight() - 1;
  TRect strip = r;
  if (topCaption) {
    strip.Bottom = strip.Top + cap;
    DrawLineColor(dc, strip.Left, strip.Bottom, strip.Right, strip.Bottom, p);
  } else {
    strip.Right = strip.Left + cap;
    DrawLineColor(dc, strip.Right, strip.Top, strip.Right, strip.Bottom, p);
  }
  FillRectColor(dc, strip, clBtnFace);
  TRect text = strip;
  if (info.CloseButtonState & 1) {
    TRect box = strip;
    if (topCaption) {
      // The close box is a square at the end of the strip and the text gives up that room. In a
      // strip from 0 to 200 with cap at 15 the box takes 185 to 200 and the text ends at 185; for
      // a caption at the side the box is at the bottom.
      box.Left = box.Right - cap;
      text.Right = box.Left;
    } else {
      box.Top = box.Bottom - cap;
      text.Bottom = box.Top;
    }
    DrawCloseBox(dc, box, info.CloseButtonState);
  }
  if (info.Caption) DrawPanelCaption(dc, text, info.Caption, topCaption, 4);
}

void TCbxFlatSchemeTheme::DrawFloatingFrame(TCanvas& canvas, const TRect& rect, const TCbxFloatFrameInfo& info) {
  HDC dc = canvas.Handle();
  TColor w = canvas.Brush()->Color();
  int a = info.Active ? 0 : 1;
  const TColor* row = (info.ViewType & 0x4000) ? FloatPanelColors[a] : FloatBarColors[a];
  TRect inner = rect;
  inner.Inflate(-info.FloatingBorderSize.X, -info.FloatingBorderSize.Y);
  // RedrawParts says what to paint: 0x01 the border, 0x02 the caption, 0x04 the close button. Each
  // part is drawn on its own, so a hot close button can be updated without the rest.
  if (info.RedrawParts & 0x01) {
    int saved = SaveDC(dc);
    // Shuts out the inside so that filling the whole rectangle colours the border alone. The
    // context is restored right after, as the caption is drawn inside that area.
    ExcludeClipRect(dc, inner.Left, inner.Top, inner.Right, inner.Bottom);
    FillRectColor(dc, rect, row[0]);
    RestoreDC(dc, saved);
    int L = inner.Left, T = inner.Top, R = inner.Right, B = inner.Bottom;
    if (info.ViewType & 0x4000) {
      // A line just outside the inner area, in the colour of the canvas brush. A panel keeps its
      // bottom corners square, while a bar, in the other branch, has the four of them cut.
      TPoint pts[7] = {{L, T - 1}, {R - 1, T - 1}, {R, T}, {R, B}, {L - 1, B}, {L - 1, T}, {L, T - 1}};
      PolylineColor(dc, pts, 6, w);
    } else {
      TPoint pts[9] = {{L, T - 1}, {R - 1, T - 1}, {R, T}, {R, B - 1}, {R - 1, B}, {L, B}, {L - 1, B - 1}, {L - 1, T},
                       {L, T - 1}};
      PolylineColor(dc, pts, 8, w);
    }
  }
  if (!info.ShowCaption) return;
  int cap = GetSmallCaptionHeight();
  // The strip is one pixel less than the caption height; the separating line at strip.Bottom takes
  // the row left over.
  TRect strip{inner.Left, inner.Top, inner.Left + info.ClientWidth, inner.Top + cap - 1};
  bool closeShown = (info.CloseButtonState & 0x01) != 0;
  if (info.RedrawParts & 0x02) {
    TRect text = strip;
    DrawLineColor(dc, strip.Left, strip.Bottom, strip.Right, strip.Bottom, w);
    // cap - 1 is the strip's height and so the width of the square close box made further down.
    if (closeShown && (info.RedrawParts & 0x04)) text.Right -= cap - 1;
    FillRectColor(dc, text, row[1]);
    if (info.Caption) {
      HGDIOBJ old = SelectObject(dc, SmallCaptionFont());
      int mode = SetBkMode(dc, TRANSPARENT);
      COLORREF oldColor = SetTextColor(dc, ColorToRGB(row[2]));
      text.Inflate(-2, 0);
      RECT rc{text.Left, text.Top, text.Right, text.Bottom};
      DrawTextW(dc, info.Caption, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      SetTextColor(dc, oldColor);
      SetBkMode(dc, mode);
      SelectObject(dc, old);
    }
  }
  if (closeShown && (info.RedrawParts & 0x04)) {
    TRect box = strip;
    box.Left = box.Right - box.Height();
    DrawLineColor(dc, box.Left, box.Bottom, box.Right, box.Bottom, w);
    FillRectColor(dc, box, row[1]);
    // An inactive window uses the disabled row whatever the button's state; then pressed comes
    // before hot.
    int state = !info.Active ? 1 : (info.CloseButtonState & 0x04) ? 3 : (info.CloseButtonState & 0x02) ? 4 : 0;
    TRect face = box;
    Frame(dc, face, ButtonStateColors[state][2], true);
    // The result picks the glyph's colour: on a filled face it is the row's text colour, and on a
    // face left unfilled it is the caption's text colour, since the caption's fill is what lies
    // behind it.
    bool filled = FillRectColor(dc, face, ButtonStateColors[state][0]);
    DrawGlyphMono(dc, (box.Left + box.Right - 16 + 1) / 2, (box.Top + box.Bottom - 16) / 2, GlyphImages(), 0,
                  filled ? ButtonStateColors[state][1] : row[2]);
  }
}

void TCbxFlatSchemeTheme::DrawCheckRadioBox(TCanvas& canvas, const TRect& rect, int kind, int state, int) {
  HDC dc = canvas.Handle();
  bool disabled = state & 0x04, pushed = state & 0x10, hot = state & 0x08, mixed = state & 0x02,
       checked = state & 0x01;
  // Frame and mark both test disabled before pushed before hot. For the mark, mixed comes ahead of
  // hot, so a mixed box keeps its grey mark under the pointer.
  TColor frame = disabled ? clBtnShadow : pushed ? ButtonStateColors[3][2] : hot ? ButtonStateColors[4][2] : clBtnShadow;
  TColor mark = disabled ? ButtonStateColors[1][1]
                : pushed ? ButtonStateColors[3][1]
                : mixed  ? clBtnShadow
                : hot    ? ButtonStateColors[4][1]
                         : ButtonStateColors[0][1];
  // Null means that the inside is not painted: the square box skips its fill and the round one
  // uses the null brush.
  HBRUSH fill = nullptr;
  if (!disabled) {
    if (pushed) fill = CreateBrushForColor(ButtonStateColors[3][0]);
    else if (hot) fill = CreateBrushForColor(ButtonStateColors[4][0]);
    else if (mixed) fill = CreateDitherBrush(clWindow, clBtnFace);
  }
  int cx = (rect.Left + rect.Right) / 2, cy = (rect.Top + rect.Bottom) / 2;
  TRect r = rect;
  r.Inflate(-1, -1);
  if (kind == 1) {
    Frame(dc, r, frame, true);
    if (fill) {
      RECT rc{r.Left, r.Top, r.Right, r.Bottom};
      FillRect(dc, &rc, fill);
    }
    // A mixed box has the same tick as a checked one, told apart by the colour chosen above.
    if (checked || mixed) {
      TPoint pts[7] = {{cx - 3, cy + 1}, {cx - 1, cy + 3}, {cx + 3, cy - 1}, {cx + 3, cy - 3},
                       {cx - 1, cy + 1}, {cx - 3, cy - 1}, {cx - 3, cy + 1}};
      PolygonColor(dc, pts, 6, mark, mark);
    }
  } else if (kind == 2) {
    HPEN pen = CreatePenForColor(frame);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, fill ? static_cast<HGDIOBJ>(fill) : GetStockObject(NULL_BRUSH));
    Ellipse(dc, r.Left, r.Top, r.Right, r.Bottom);
    // Brush and pen are taken out of the context before they are deleted, the pen here and the
    // brush at the end of the method, where both kinds of box meet.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (checked) {
      r.Inflate(-3, -3);
      CbxFilledEllipse(dc, r, mark);
    }
  }
  if (fill) DeleteObject(fill);
}

void TCbxFlatSchemeTheme::DrawSizeGrip(HDC dc, const TRect& r, TColor face, int shift) {
  int n = std::min(r.Width(), r.Height());
  std::vector<TColor> group;
  // The group of colours is drawn three times, so its length sets the size of the grip: 2 colours
  // make 6 diagonals for less than 9 pixels, 3 make 9 for less than 15, and 4 make 12 from 15 on.
  if (n < 9) group = {clBtnShadow, clBtnHighlight};
  else if (n < 12) group = {face, clBtnShadow, clBtnHighlight};
  else if (n < 15) group = {clBtnShadow, clBtnShadow, clBtnHighlight};
  else group = {face, clBtnShadow, clBtnShadow, clBtnHighlight};
  // Counts the diagonals outwards from the bottom right corner. GDI leaves out a line's end point,
  // so with c at 0 the line is the single corner pixel and each further one is a pixel longer.
  int c = 0;
  for (int k = 0; k < 3; ++k)
    for (TColor color : group) {
      DrawLineColor(dc, r.Right - c - 1 - shift, r.Bottom - 1 - shift, r.Right - shift, r.Bottom - c - 2 - shift,
                    color);
      ++c;
    }
}

void TCbxFlatSchemeTheme::DrawStatusBarPart(TCanvas& canvas, const TRect& rect, int part) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  switch (part) {
  case 0: FillRectColor(dc, r, clBtnFace); break;
  case 1:
    // Leaves two pixels free at the right, which part 2 does not.
    r.Right -= 2;
    Frame(dc, r, StatusFrameColor, false);
    break;
  case 2: Frame(dc, r, StatusFrameColor, false); break;
  case 3: DrawSizeGrip(dc, r, clBtnFace, 0); break;
  default: break;
  }
}

// ---- NewFlatLX -------------------------------------------------------------------------------------

TCbxNewFlatLXTheme::TCbxNewFlatLXTheme(const std::string& name)
    : TCbxFlatSchemeTheme(name, false), FPlatform(std::make_unique<TCbxDefaultTheme>(name)) {
  // The base made the shared table; this adds the status bar's fill.
  RebuildColors();
}

TCbxNewFlatLXTheme::~TCbxNewFlatLXTheme() = default;

std::unique_ptr<TCbxTheme> MakeNewFlatLXTheme(const std::string& name) {
  return std::make_unique<TCbxNewFlatLXTheme>(name);
}

void TCbxNewFlatLXTheme::RebuildColors() {
  TCbxFlatSchemeTheme::RebuildColors();
  StatusBarFill = clBtnFace;
  // Follows the base: with few colours the symbolic colour is kept, otherwise it is rounded to one
  // the display can show.
  if (!CbxSystem().LowColorDisplay) {
    HDC screen = GetDC(nullptr);
    StatusBarFill = Nearest(screen, StatusBarFill);
    ReleaseDC(nullptr, screen);
  }
}

TColor TCbxNewFlatLXTheme::GetViewBackColor(int viewType) {
  // The status bar's fill applies when neither 0x1000 nor 0x2000 is set, and it is tested before
  // the shared rules, where 0x10000 has no meaning and would end at the button face.
  if (!(viewType & 0x3000) && (viewType & 0x10000)) return StatusBarFill;
  return CbxTableViewBackColor(viewType, MenuBarFill, ToolbarFill, PopupFill, PanelFill);
}

void TCbxNewFlatLXTheme::DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                         const std::wstring& caption, uint32_t format, bool rotated) {
  TColor color = canvas.Font()->Color();
  // As in the base, a font colour of clNone asks for the state's text colour; the drawing itself
  // goes to the platform's caption routine.
  if (color == clNone) color = GetItemFontColor(i);
  CbxPlatformCaption(canvas, r, i, caption, format, rotated, color);
}

void TCbxNewFlatLXTheme::DrawDockBackground(TCanvas& canvas, const TRect& clientRect, const TRect& drawRect,
                                            int dockPosition) {
  FPlatform->DrawDockBackground(canvas, clientRect, drawRect, dockPosition);
}

void TCbxNewFlatLXTheme::DrawFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info) {
  FPlatform->DrawFloatingFrame(canvas, r, info);
}

TColor TCbxNewFlatLXTheme::ToolbarEdgeColor(TColor face) {
  TColor c = MixColors(face, clBlack, 235);
  // Red is the lowest byte of a TColor, then green, then blue. Green and blue are kept from going
  // below 0 when the bytes are put together, since a negative value would spill into the other
  // channels.
  int r = c & 0xFF, g = ((c >> 8) & 0xFF) - 3, b = ((c >> 16) & 0xFF) - 9;
  TColor shaded = static_cast<TColor>(r | (std::max(g, 0) << 8) | (std::max(b, 0) << 16));
  // Only the two warm faces of the platform's own styles get the shaded edge.
  return shaded == 0xBDD2D8 || shaded == 0xC7C8CD ? shaded : clBtnShadow;
}

void TCbxNewFlatLXTheme::DrawToolbarFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  // Fills with the canvas brush, so the caller has to set the bar's colour there first.
  canvas.FillRect(r);
  if (info.BorderStyle == 1) {
    if (CbxSystem().VisualStylesActive) {
      TColor edge = ToolbarEdgeColor(clBtnFace);
      // The light lines stop short of the last column and row, which belong to the darker edge
      // drawn after them, so the corners there come out dark.
      DrawLineColor(dc, r.Left, r.Top, r.Right - 1, r.Top, clBtnHighlight);
      DrawLineColor(dc, r.Left, r.Top, r.Left, r.Bottom - 1, clBtnHighlight);
      DrawLineColor(dc, r.Right - 1, r.Top, r.Right - 1, r.Bottom, edge);
      DrawLineColor(dc, r.Left, r.Bottom - 1, r.Right, r.Bottom - 1, edge);
      r.Inflate(-1, -1);
    } else {
      // BF_ADJUST shrinks r to the inside of the edge, as the Inflate call does in the other
      // branch, so the grip starts inside the border either way.
      CbxEdge(dc, r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    }
  }
  if (!info.AllowDrag) return;
  int size = GetBarDragHandleSize(info);
  TRect strip = r;
  if (info.IsVertical) strip.Bottom = strip.Top + size;
  else strip.Right = strip.Left + size;
  CbxPlatformToolbarGrip(dc, r, strip, info, true);
  if (!(info.CloseButtonState & 1)) return;
  const int L = strip.Left, T = strip.Top, R = strip.Right, B = strip.Bottom;
  // The box is as wide as the strip is thick and one pixel less in height. A strip of 100 by 15
  // across the top gives a box from 84 to 99 and from 1 to 15.
  DrawCloseBox(dc, info.IsVertical ? TRect{R + T - B - 1, T + 1, R - 1, B} : TRect{L + 1, T + 1, R + 1, T + R - L},
               info.CloseButtonState);
}

void TCbxNewFlatLXTheme::DrawStatusBarPart(TCanvas& canvas, const TRect& r, int part) {
  // Without visual styles the background is a plain fill in the theme's own colour; the other
  // parts, and the background under visual styles, go to the platform theme.
  if (!CbxSystem().VisualStylesActive && part == 0) {
    FillRectColor(canvas.Handle(), r, StatusBarFill);
    return;
  }
  FPlatform->DrawStatusBarPart(canvas, r, part);
}

bool TCbxNewFlatLXTheme::GetMetricBool(int index) {
  // With visual styles on, CbxPaintControlFrame therefore ends with the view background instead of
  // the dock background.
  if (index == 5) return CbxSystem().VisualStylesActive;
  return index == 1 || index == 3;
}

void TCbxNewFlatLXTheme::DrawImageGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                        TCustomImageList* imageList, int imageIndex) {
  if (!imageList) return;
  if (auto* cb = dynamic_cast<TCbCustomImageList*>(imageList)) {
    cb->DrawState(canvas.Handle(), r.Left, r.Top, imageIndex, i.Enabled, i.HoverState != 0, i.Checked);
    return;
  }
  const TCbxSystemValues& s = CbxSystem();
  bool dark = ColorLuminance(GetImageBackColor(i)) < 80;
  if (!i.Enabled) {
    // On a dark background an embossed shadow would hardly show, so the disabled image is dimmed
    // there instead.
    if (dark) DrawImageDimmed(canvas, r, imageList, imageIndex, clBtnShadow);
    else DrawImageShadow(canvas, r, imageList, imageIndex, 0);
  } else if (i.Checked || i.Pushed || i.HoverState != 0) {
    // A hot image stays within r and gets no shadow behind it, unlike in the base theme.
    DrawImageContrast(canvas, r, imageList, imageIndex, false);
  } else if (dark) {
    DrawImageContrast(canvas, r, imageList, imageIndex, true);
  } else if (s.WhiteButtonFace || s.LowColorDisplay) {
    DrawImageContrast(canvas, r, imageList, imageIndex, false);
  } else {
    DrawImageTinted(canvas, r, imageList, imageIndex, clWindow, 255);
  }
}

void TCbxNewFlatLXTheme::DrawPanelFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  const TCbxSystemValues& s = CbxSystem();
  HDC dc = canvas.Handle();
  TRect r = rect;
  Frame(dc, r, ToolbarFill, true);
  if (info.DragHandleStyle == 0) return;
  int h = GetSmallCaptionHeight();
  bool top = info.IsVertical;
  TRect strip = r;
  if (top) strip.Bottom = strip.Top + h;
  else strip.Right = strip.Left + h;
  CbxEdge(dc, strip, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
  // The gradient runs from 12 steps lighter to 12 steps darker than the toolbar's fill; the last
  // argument turns its direction with the side the caption is on.
  if (s.VisualStylesActive)
    GradFill(dc, strip, ShiftColorChannels(ToolbarFill, 12), ShiftColorChannels(ToolbarFill, -12), top ? 1 : 0);
  else FillRectColor(dc, strip, ToolbarFill);
  TRect text = strip;
  if (info.CloseButtonState & 1) {
    TRect box = strip;
    if (top) {
      // The raised edge has taken a pixel from each side of the strip, which leaves it h - 2 high,
      // so this makes the box as wide as the strip is high. The text then ends where the box
      // begins.
      box.Left = box.Right - h + 2;
      box.Bottom -= 1;
      text.Right = box.Left;
    } else {
      box.Top = box.Bottom - h + 3;
      text.Bottom = box.Top;
    }
    DrawCloseBox(dc, box, info.CloseButtonState);
  }
  if (info.Caption) DrawPanelCaption(dc, text, info.Caption, top, 2);
}
