/*
 * Paints command bars, menus, buttons, edit boxes, panels and the status bar with soft gradients
 * and lightly rounded corners, all in colours derived from the system colours. The system colours
 * are turned into fills and two state tables, whose columns are fill, text and frame, when a theme
 * is made and again on a system change message; the draw methods look up those tables and mix the
 * remaining colours on the spot. Larger parts are built from smaller ones: menu rows, chevrons and
 * window buttons reuse the item button, and an edit box draws its frame, then its button, then the
 * arrow. Faces are painted before the edge lines and glyphs that lie on them, so the order of
 * calls inside a method matters.
 */
#include "themes/CbxVazerizTheme.h"

#include <algorithm>
#include <cmath>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "platform/gui/ImageLists.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"
#include "themes/CbxFlatTheme.h"
#include "themes/ThemeGradients.h"

namespace {

constexpr uint16_t kVazerizPanelCross[8] = {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0};
constexpr uint16_t kToolbarCross[8] = {0x00, 0xCC, 0x78, 0x30, 0x78, 0xCC, 0x00, 0};
constexpr uint16_t kVazerizChevronHorz[8] = {0xCC, 0x66, 0x33, 0x66, 0xCC, 0, 0, 0};
constexpr uint16_t kVazerizChevronVert[8] = {0x88, 0xD8, 0x70, 0x20, 0x88, 0xD8, 0x70, 0x20};

// One glyph list for all instances of this theme, made with the first and
// freed with the last.
std::unique_ptr<TImageList> GVazerizGlyphs;
int GVazerizInstances = 0;

TColor Blend(TColor a, TColor b, int w) { return BlendColors(a, b, w); }
// Works on its own copy: EnsureContrast changes c in place, and the caller's colour stays as it
// was.
TColor Contrast(TColor c, TColor background, float d) {
  EnsureContrast(c, background, d);
  return c;
}

// The pressed and the checked face of a button part: their gradient ends
// and the line under the top edge.
struct TFace {
  TColor Top, Bottom, Line;
};
// Mixed anew on every call from the system colours, so unlike the tables filled by RebuildColors
// it has nothing to refresh after a colour change.
TFace PushedFace() {
  return {Blend(clBtnFace, clBtnShadow, 60), Blend(clBtnHighlight, clBtnFace, 60), Blend(clBtnFace, clBtnShadow, 45)};
}
TFace CheckedFace() { return {clBtnFace, clBtnHighlight, Blend(clBtnShadow, clBtnFace, 25)}; }

// Changes the rectangle it is given, so callers pass a copy whenever they still need the outer
// bounds.
void Deflated(TRect& r, int d) { r.Inflate(-d, -d); }

} // namespace

// The list stays owned by the shared pointer above; the result must not be freed, nor kept after
// the last theme of this kind is gone.
TCustomImageList* TCbxVazerizUDTheme::GlyphImages() { return GVazerizGlyphs.get(); }

// The count is tested before it is raised, so only the step from 0 to 1 makes the glyphs. The
// colours are built here too, because drawing may start before any change message arrives.
TCbxVazerizUDTheme::TCbxVazerizUDTheme(const std::string& name) : TCbxTheme(name) {
  if (GVazerizInstances++ == 0) GVazerizGlyphs = MakeWindowGlyphs();
  AddSysChangeListener(this);
  RebuildColors();
}

// The listener goes first, so no change message can reach a theme that is being torn down. With
// two themes alive the count falls from 2 to 1 and the glyphs stay; from 1 to 0 they are freed.
TCbxVazerizUDTheme::~TCbxVazerizUDTheme() {
  RemoveSysChangeListener(this);
  if (--GVazerizInstances == 0) GVazerizGlyphs.reset();
}

std::unique_ptr<TCbxTheme> MakeVazerizUDTheme(const std::string& name) {
  return std::make_unique<TCbxVazerizUDTheme>(name);
}

// Reacts to the change message with WParam 2 alone; other messages end here without being passed
// on.
void TCbxVazerizUDTheme::Dispatch(TMessage& msg) {
  if (msg.Msg == CM_CBXSYSCHANGE && msg.WParam == 2) RebuildColors();
}

// Runs in three steps that depend on each other: the plain fills, then the state tables, whose
// text colours are contrasted against those fills, then the rounding to display colours. In a
// table row column 0 is the fill, 1 the text or glyph and 2 the frame; clNone means that this part
// is not painted.
void TCbxVazerizUDTheme::RebuildColors() {
  MenuBarFill = clBtnFace;
  ToolbarFill = clBtnFace;
  PopupFill = clWindow;
  PanelFill = clWindow;
  EditFrameColor = clBtnShadow;
  EditHotFrameColor = Blend(clBtnFace, clWindow, 75);
  PopupBorder = clBtnShadow;
  // The disabled keyboard-selected row's text is the shade, so it comes first.
  ShadeColor = Blend(clBtnShadow, clWindow, 90);
  auto& m = MenuStateColors;
  m[0][0] = clNone;
  // The row has no fill of its own, so the text is held against the popup fill that shows behind
  // it.
  m[0][1] = Contrast(clBtnText, PopupFill, 180);
  m[0][2] = clNone;
  m[1][0] = clNone;
  m[1][1] = Contrast(Blend(clGrayText, clWindow, 70), PopupFill, 80);
  m[1][2] = clNone;
  m[2][0] = clHighlight;
  m[2][1] = clHighlightText;
  m[2][2] = clBtnShadow;
  m[3][0] = PopupFill;
  m[3][1] = Blend(clGrayText, clWindow, 50);
  m[3][2] = clNone;
  auto& b = ButtonStateColors;
  // Shared by rows 0 and 2, which have no fill either and so are read against the toolbar.
  TColor text = Contrast(clBtnText, ToolbarFill, 180);
  const TColor rows[8][3] = {
      {clNone, text, clNone},
      {clNone, Contrast(Blend(clGrayText, clWindow, 70), ToolbarFill, 80), Blend(clBtnFace, clWindow, 50)},
      {clNone, text, clBtnShadow},
      {Blend(clHighlight, clWhite, 50), clBtnText, clHighlight},
      {Blend(clHighlight, clWindow, 20), clBtnText, clBtnShadow},
      {clBtnHighlight, ShadeColor, clNone},
      {Contrast(Blend(clHighlight, clWhite, 25), ToolbarFill, 30), clBtnText, clBtnShadow},
      {Blend(clHighlight, clWhite, 80), clBtnText, clBtnShadow},
  };
  // Copies 8 rows of 3 colours as one run of 24; a new row or column has to change this count and
  // the table in the class together.
  std::copy(&rows[0][0], &rows[0][0] + 24, &b[0][0]);

  // The nearest colours the display shows; the edit frames and the shade
  // keep their values.
  HDC dc = CreateCompatibleDC(nullptr);
  // A new memory DC holds a 1 by 1 monochrome bitmap, which would reduce the nearest colours to
  // two; the selected bitmap makes the DC answer for the screen instead.
  HGDIOBJ old = SelectObject(dc, ScreenBitmap());
  // clNone is a marker, not a colour, and must survive, since the draw code tests for it. Other
  // entries become fixed RGB values here and no longer follow the system colours, which is why a
  // system change has to run the whole rebuild again.
  auto nearest = [dc](TColor& c) {
    if (c != clNone) c = static_cast<TColor>(GetNearestColor(dc, static_cast<COLORREF>(ColorToRGB(c))));
  };
  for (TColor* f : {&MenuBarFill, &ToolbarFill, &PopupFill, &PanelFill, &PopupBorder}) nearest(*f);
  for (auto& row : MenuStateColors)
    for (TColor& f : row) nearest(f);
  for (auto& row : ButtonStateColors)
    for (TColor& f : row) nearest(f);
  SelectObject(dc, old);
  DeleteDC(dc);
}

// ---- State rows ------------------------------------------------------------------------------------

TColor TCbxVazerizUDTheme::ButtonStateColor(const TCbxItemInfo& i, int column) const {
  return CbxButtonStateColor(ButtonStateColors, ToolbarFill, i, column);
}

TColor TCbxVazerizUDTheme::ItemStateColor(const TCbxItemInfo& i, int column) const {
  return CbxItemStateColor(MenuStateColors, ButtonStateColors, ToolbarFill, i, column);
}

// ---- Colours, sizes and metrics --------------------------------------------------------------------

void TCbxVazerizUDTheme::GetImageShift(TCanvas&, const TCbxItemInfo& i, TCustomImageList* imageList, TPoint& offset) {
  offset = CbxHoverImageShift(i, imageList);
}

// A state row without a fill falls back to the background of the view, the surface that is seen
// behind such an item.
TColor TCbxVazerizUDTheme::GetItemBackColor(const TCbxItemInfo& i) {
  TColor c = ItemStateColor(i, 0);
  return c == clNone ? GetViewBackColor(i.ViewType) : c;
}

// The order of the tests decides: disabled wins over everything, and a toolbar button outside the
// menu bar keeps the button text colour even while hovered, because its hot face is light. Only
// menu and menu bar items turn to the highlight text, and an idle menu bar item goes grey while
// the application is inactive.
TColor TCbxVazerizUDTheme::GetItemFontColor(const TCbxItemInfo& i) {
  if (!i.Enabled) return !CbxToolbarStyle(i) && i.HoverState == 1 ? clBtnShadow : ShadeColor;
  if (CbxToolbarStyle(i) && !CbxInMenuBar(i)) return clBtnText;
  if (i.HoverState != 0) return clHighlightText;
  if (CbxInMenuBar(i) && !(i.ItemOptions & CBX_IO_APPACTIVE)) return clGrayText;
  return clMenuText;
}

// Looks in the button table for menu items as well, since the image of a menu row sits on a button
// face; DrawImageGlyph picks its drawing style by the luminance of this colour.
TColor TCbxVazerizUDTheme::GetImageBackColor(const TCbxItemInfo& i) {
  TColor c = ButtonStateColor(i, 0);
  return c == clNone ? GetViewBackColor(i.ViewType) : c;
}

void TCbxVazerizUDTheme::GetPartMargins(int id, TCbxMarginSet& m) { CbxDefaultPartMargins(id, m); }

// The tests run from the top, so bit 0x2000 wins over the floating bit 0x800: 0x2800 gives 2 by 2,
// while 0x1800 asks for the floating border size. A view with none of the three kind bits has no
// border.
void TCbxVazerizUDTheme::GetViewBorderSize(int viewType, TPoint& size) {
  if (viewType & 0x2000) {
    size = TPoint{2, 2};
  } else if (viewType & (0x1000 | 0x4000)) {
    size = (viewType & 0x800) ? CbxFloatingBorderSize(viewType) : TPoint{2, 2};
  } else {
    size = TPoint{0, 0};
  }
}

TColor TCbxVazerizUDTheme::GetViewBackColor(int viewType) {
  return CbxTableViewBackColor(viewType, MenuBarFill, ToolbarFill, PopupFill, PanelFill);
}

void TCbxVazerizUDTheme::GetViewContentMargins(int, TCbxMarginSet& margins) { margins = TCbxMarginSet{}; }

// An index without a value gives -1, which callers must not use as a size. Two entries are read in
// this theme itself: 60 (1) is the inset of the edit frame and 32 (3) the gap after the image
// column of a menu row.
int TCbxVazerizUDTheme::GetMetricInt(int index) {
  switch (index) {
  case 10: return 12;
  case 20: return 8;
  case 21: case 32: case 33: case 34: return 3;
  case 35: case 50: return 5;
  case 36: case 37: case 61: case 62: return 2;
  case 60: case 66: return 1;
  case 65: return 14;
  default: return -1;
  }
}

bool TCbxVazerizUDTheme::GetMetricBool(int index) { return index >= 5 && index <= 7; }

// ---- Items ---------------------------------------------------------------------------------------------

void TCbxVazerizUDTheme::DrawViewBackground(TCanvas& canvas, const TRect&, const TRect& clipRect,
                                            const TRect& paintRect, TColor color, bool transparent, int) {
  CbxFillViewBackground(canvas, clipRect, paintRect, color, transparent);
}

// Paints in layers: the quiet frame of an embedded item, then at most one gradient face with its
// frame, then the arrow of split part 3. Here c and d are the corner sizes at the left and right;
// they drop to 1 where two split parts meet and for menu style items. Part 3 also reaches one
// pixel to the left, to join its neighbour.
void TCbxVazerizUDTheme::DrawItemButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  int c = 2, d = 2;
  if (i.SplitPart == 3) {
    r.Left -= 1;
    c = 1;
  }
  if (i.SplitPart == 2) d = 1;
  if (!CbxToolbarStyle(i)) c = d = 1;
  bool hot = CbxIsHot(i), down = CbxIsDown(i), menuBar = CbxInMenuBar(i);
  bool designing = (i.ItemOptions & CBX_IO_DESIGNING) != 0;
  if (CbxIsEmbedded(i) && !hot) {
    TRect inner = r;
    Deflated(inner, 1);
    if (i.Enabled) FillRectColor(dc, inner, ToolbarFill);
    RoundedFrame(canvas, r, c, d, i.Enabled ? clBtnShadow : clBtnFace, clNone);
  }
  // A checked item under the pointer counts as down, yet it should look hot, so it is kept out of
  // the first branch and let into the second. A disabled item that is down passes neither and gets
  // no face.
  bool checkedHot = i.Checked && !i.Pushed && i.HoverState != 0 && i.Enabled;
  if (!menuBar && down && i.Enabled && !checkedHot) {
    TFace face = i.Pushed ? PushedFace() : CheckedFace();
    TRect inner = r;
    Deflated(inner, 1);
    GradientRect(canvas, inner, face.Top, face.Bottom, true);
    RoundedFrame(canvas, r, c, d, clBtnShadow, Blend(clBtnShadow, clBtnFace, 50));
    // Runs from r.Left + c to r.Right - d, so it stops short of the rounded corners.
    DrawLineColor(dc, r.Left + c, r.Top + 1, r.Right - d, r.Top + 1, face.Line);
  } else if (!menuBar && (checkedHot || ((hot || designing) && !down))) {
    TRect inner = r;
    Deflated(inner, 1);
    GradientRect(canvas, inner, clBtnHighlight, clBtnFace, true);
    RoundedFrame(canvas, r, c, d, ButtonStateColor(i, 2), clNone);
  }
  if (i.SplitPart == 3) DrawDropDownGlyph(canvas, r, i);
  // Menu bar items skip both gradient branches and are filled flat with the hot colour of the menu
  // table, the same one that DrawMenuItemFrame uses for popup rows.
  if (menuBar && ((down && i.Enabled) || hot))
    DrawViewBackground(canvas, r, r, r, MenuStateColors[2][0], false, i.ViewType);
}

void TCbxVazerizUDTheme::DrawCaptionText(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                         const std::wstring& caption, uint32_t format, bool rotated) {
  // The clear brush lets the face under the caption show through; it is set back to solid at the
  // end, since later fills on this canvas use the same brush.
  canvas.Brush()->SetStyle(bsClear);
  TRect r = rect;
  // The caption of a pressed or checked button moves one pixel right and down along with its face;
  // on a menu bar with flat menus it stays in place.
  if (i.Enabled && CbxToolbarStyle(i) && CbxIsDown(i) && !(CbxInMenuBar(i) && CbxSystem().FlatMenusActive))
    r.Offset(1, 1);
  // A colour set on the canvas font wins, even for a disabled item; clNone asks for the colour of
  // the item's state.
  TColor color = canvas.Font()->Color();
  if (color == clNone) color = GetItemFontColor(i);
  CbxCanvasText(canvas, caption, r, format, rotated, color);
  canvas.Brush()->SetStyle(bsSolid);
}

void TCbxVazerizUDTheme::DrawCheckGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  // Builds a tick from two parallel strokes one pixel apart, the last point repeating the first to
  // close it. For a 16 by 16 box at the origin x is 6 and y is 9, so the upper stroke runs (4,7),
  // (6,9), (10,5).
  int x = (r.Left + r.Right) / 2 - 2, y = (r.Top + r.Bottom) / 2 + 1;
  TPoint mark[7] = {{x - 2, y - 2}, {x, y}, {x + 4, y - 4}, {x + 4, y - 3}, {x, y + 1}, {x - 2, y - 1}, {x - 2, y - 2}};
  PolylineColor(canvas.Handle(), mark, 6, i.Enabled ? static_cast<TColor>(0x000000) : MenuStateColors[1][1]);
}

void TCbxVazerizUDTheme::DrawChevronGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  // The button face has to come first, as it would cover the pattern. The pattern hangs from a
  // corner and is not centred: 2 below the top right on a vertical bar, 2 in from the left on a
  // horizontal one.
  DrawItemButton(canvas, r, i);
  if (i.Vertical)
    DrawPatternGlyph(canvas.Handle(), TRect{r.Right - 9, r.Top + 2, r.Right - 4, r.Top + 10}, 5, 8, kVazerizChevronVert,
                     ItemStateColor(i, 1));
  else
    DrawPatternGlyph(canvas.Handle(), TRect{r.Left + 2, r.Top + 4, r.Left + 10, r.Top + 9}, 8, 5, kVazerizChevronHorz,
                     ItemStateColor(i, 1));
}

// Split parts 2 and 3 get a single arrow; other items get a pair pointing apart, up and down or,
// on vertical items, left and right. With the centre at (10,10) the lower arrow of the pair is
// (8,11), (12,11), (10,13) and the upper one (8,8), (12,8), (10,6).
void TCbxVazerizUDTheme::DrawDropDownGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  TColor color = !i.Enabled ? ShadeColor : CbxToolbarStyle(i) ? clBtnText : clMenuText;
  // Shifts the arrow one pixel right and down with a pressed face, as DrawCaptionText does for
  // text.
  int p = CbxIsDown(i) ? 1 : 0;
  int x = (r.Left + r.Right) / 2 + p, y = (r.Top + r.Bottom) / 2 + p;
  if (i.SplitPart == 2 || i.SplitPart == 3) {
    y -= 1;
    if (i.Vertical) CbxTriangle(dc, {x, y + 1}, {x, y - 3}, {x - 2, y - 1}, color);
    else CbxTriangle(dc, {x - 2, y - 1}, {x + 2, y - 1}, {x, y + 1}, color);
  } else if (i.Vertical) {
    CbxTriangle(dc, {x - 1, y + 2}, {x - 1, y - 2}, {x - 3, y}, color);
    CbxTriangle(dc, {x + 2, y + 2}, {x + 2, y - 2}, {x + 4, y}, color);
  } else {
    CbxTriangle(dc, {x - 2, y + 1}, {x + 2, y + 1}, {x, y + 3}, color);
    CbxTriangle(dc, {x - 2, y - 2}, {x + 2, y - 2}, {x, y - 4}, color);
  }
}

// Returns whether a frame was drawn; an enabled item that is idle gets none and gives false. A
// disabled item with HoverState 1 is framed like a hot one, while other disabled items get an
// inset frame in the toolbar colour.
bool TCbxVazerizUDTheme::DrawControlFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i) {
  bool designing = (i.ItemOptions & CBX_IO_DESIGNING) != 0;
  if ((i.Enabled || i.HoverState == 1) && (i.Pushed || i.Checked || i.HoverState != 0 || designing)) {
    RoundedFrame(canvas, rect, 1, 1, i.Pushed ? clBtnShadow : ItemStateColor(i, 2), clNone);
    return true;
  }
  if (!i.Enabled) {
    TRect r = rect;
    Deflated(r, 1);
    FrameRectColor(canvas.Handle(), r, ToolbarFill, true);
    return true;
  }
  return false;
}

void TCbxVazerizUDTheme::DrawEditBoxFrame(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& i,
                                          const TCbxEditFrameInfo& editInfo) {
  HDC dc = canvas.Handle();
  DrawControlFrame(canvas, rect, i);
  int m = GetMetricInt(60);
  TRect r = rect;
  Deflated(r, m);
  int w = editInfo.RightButtonWidth;
  // The box and its button overlap by two columns. For a rectangle from 0 to 100 and w = 13 the
  // box ends at 88 and the button begins at 86; DrawEditBoxButton skips one column, so its left
  // edge line falls on column 87, the last one of the box.
  if (w > 0) r.Right += 2 - w;
  TColor frame = i.Enabled ? (i.HoverState != 0 ? EditHotFrameColor : EditFrameColor)
                           : (i.HoverState != 0 ? clWindow : Blend(clBtnFace, clWindow, 50));
  FrameRectColor(dc, r, frame, true);
  // Only an enabled box gets the window colour; a disabled one keeps the background that is
  // already there.
  if (i.Enabled) FillRectColor(dc, r, clWindow);
  if (w >= 1) {
    TRect b = rect;
    Deflated(b, m);
    b.Left = b.Right - w;
    DrawEditBoxButton(canvas, b, i, editInfo.RightButton);
  }
}

// Bits of ButtonState: 1 disabled, 2 hot, 4 pressed, and 8 for the lower half of a spin pair.
// ButtonType 1 is a single drop-down button and 2 the spin pair; other types draw nothing.
void TCbxVazerizUDTheme::DrawEditBoxButton(TCanvas& canvas, const TRect& rect, const TCbxItemInfo& itemInfo,
                                           const TCbxEditButtonInfo& b) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  r.Left += 1;
  bool disabled = (b.ButtonState & 0x01) != 0, hot = (b.ButtonState & 0x02) != 0;
  // The face of a part that is not disabled; gives the colour of its edge lines.
  auto pushedFace = [&](const TRect& part) {
    TFace f = PushedFace();
    TRect g = part;
    // The gradient spills one pixel past the part on all sides, so edge lines have to be drawn
    // after it or they would be lost.
    g.Inflate(1, 1);
    GradientRect(canvas, g, f.Top, f.Bottom, true);
    DrawLineColor(dc, part.Left + 1, part.Top + 1, part.Right - 1, part.Top + 1, f.Line);
  };
  auto hotFace = [&](const TRect& part) {
    TRect g = part;
    g.Inflate(1, 1);
    GradientRect(canvas, g, clBtnHighlight, clBtnFace, true);
  };
  auto normalFace = [&](TRect part) {
    if (CbxIsEmbedded(itemInfo)) FillRectColor(dc, part, ToolbarFill);
    FrameRectColor(dc, part, EditFrameColor, true);
  };
  if (b.ButtonType == 1) {
    if (disabled) {
      TRect f = r;
      FrameRectColor(dc, f, Blend(clBtnFace, clWindow, 50), true);
    } else {
      TColor pen = EditFrameColor;
      if (b.ButtonState & 0x04) {
        pushedFace(r);
        pen = clBtnShadow;
      } else if (hot) {
        hotFace(r);
      } else {
        normalFace(r);
      }
      // Drawn last because the faces above run over this column.
      DrawLineColor(dc, r.Left, r.Top, r.Left, r.Bottom, pen);
    }
    TCbxItemInfo info = itemInfo;
    // Uses a copy whose Pushed follows the button, so that pressing the edit item itself does not
    // move the arrow.
    info.Pushed = (b.ButtonState & 0x04) != 0;
    DrawDropDownGlyph(canvas, r, info);
  } else if (b.ButtonType == 2) {
    TColor pen = clBtnShadow;
    bool upPushed = (b.ButtonState & 0x04) != 0, downPushed = (b.ButtonState & 0x08) != 0;
    TRect up = r, low = r;
    // Rounds the upper half up and the lower half down. For Top 0 and Bottom 21 the halves are 0
    // to 11 and 10 to 21, sharing row 10 as a common border; when hot or pressed below, the lower
    // one starts at 11 instead. For Bottom 20 both meet at 10.
    up.Bottom = (r.Top + r.Bottom + 1) / 2;
    low.Top = (r.Top + r.Bottom) / 2 + (downPushed || hot ? 1 : 0);
    TColor arrow = disabled ? ShadeColor : CbxToolbarStyle(itemInfo) ? clBtnText : clMenuText;
    for (int half = 0; half < 2; ++half) {
      TRect part = half == 0 ? up : low;
      bool pushed = half == 0 ? upPushed : downPushed;
      if (!disabled) {
        normalFace(part);
        // There is one hot bit for the pair, so both halves light up together; pressing is tracked
        // for each half.
        if (pushed || hot || CbxIsEmbedded(itemInfo)) {
          TRect face = part;
          // Makes up for the pixel by which the face grows, so the gradient ends at the bottom of
          // the upper half.
          if (half == 0) face.Bottom -= 1;
          if (pushed) pushedFace(face);
          else hotFace(face);
        }
        DrawLineColor(dc, part.Left, part.Top, part.Left, part.Bottom, pen);
        if (half == 1) DrawLineColor(dc, part.Left, part.Top, part.Right, part.Top, pen);
      }
      int p = pushed ? 1 : 0;
      int x = (part.Left + part.Right) / 2 + p, y = (part.Top + part.Bottom) / 2 + p;
      if (half == 0) CbxTriangle(dc, {x - 2, y + 1}, {x + 2, y + 1}, {x, y - 1}, arrow);
      else CbxTriangle(dc, {x - 2, y - 1}, {x + 2, y - 1}, {x, y + 1}, arrow);
    }
  }
}

void TCbxVazerizUDTheme::DrawImageGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                        TCustomImageList* imageList, int imageIndex) {
  if (!imageList) return;
  // Such a list draws its own hot, checked and disabled images, so it gets the plain state and the
  // luminance rules below are skipped.
  if (auto* cb = dynamic_cast<TCbCustomImageList*>(imageList)) {
    cb->DrawState(canvas.Handle(), r.Left, r.Top, imageIndex, i.Enabled, i.HoverState != 0, i.Checked);
    return;
  }
  const TCbxSystemValues& s = CbxSystem();
  // A luminance of 80 divides dark from light backgrounds. Enabled idle images are tinted on a
  // light one, unless the button face is white or the display has few colours, and otherwise drawn
  // with contrast; disabled images are dimmed on a dark one and shadowed on a light one.
  int l = ColorLuminance(GetImageBackColor(i));
  bool plain = !i.Checked && !i.Pushed && i.HoverState == 0;
  if (i.Enabled) {
    if (plain && l > 79 && !s.WhiteButtonFace && !s.LowColorDisplay)
      DrawImageTinted(canvas, r, imageList, imageIndex, clWindow, 255);
    else DrawImageContrast(canvas, r, imageList, imageIndex, plain && l < 80);
  } else if (l < 80) {
    DrawImageDimmed(canvas, r, imageList, imageIndex, clBtnShadow);
  } else {
    DrawImageShadow(canvas, r, imageList, imageIndex, 0);
  }
}

void TCbxVazerizUDTheme::DrawMDIButtonGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i,
                                            uint32_t buttonKind) {
  DrawItemButton(canvas, r, i);
  static const int kGlyph[4] = {0, 2, -1, 3};
  // Kinds 0, 1 and 3 map to glyphs 0, 2 and 3; kind 2 has no glyph and shows just the face. The
  // range test must stay in front, as it guards the array lookup.
  if (buttonKind > 3 || kGlyph[buttonKind] < 0 || !GlyphImages()) return;
  int gw = GlyphImages()->Width(), gh = GlyphImages()->Height();
  DrawGlyphMono(canvas.Handle(), (r.Left + r.Right - gw) / 2, (r.Top + r.Bottom - gh) / 2, GlyphImages(),
                kGlyph[buttonKind], ItemStateColor(i, 1));
}

void TCbxVazerizUDTheme::DrawMenuItemFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  if (CbxIsHot(i)) DrawViewBackground(canvas, r, r, r, MenuStateColors[2][0], false, i.ViewType);
}

// Lays out a row as image column, highlighted text part and, for split items, an arrow box. With a
// width of 200, an image column of 20 and c = 13 the highlight spans 23 to 186, column 186 is left
// for the divider and the box takes 187 to 200.
void TCbxVazerizUDTheme::DrawMenuItemBack(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i) {
  HDC dc = canvas.Handle();
  int c = CbMenuCheckSize().X;
  bool showsImage = i.ImageWidth > 0 || i.Checked;
  bool split = (i.ItemOptions & CBX_IO_SPLITBUTTON) != 0;
  TRect row = r;
  if (showsImage) row.Left += GetMetricInt(32) + i.ImageColumnWidth;
  if (split && i.Enabled) row.Right -= c + 1;
  DrawMenuItemFrame(canvas, row, i);
  if (split) {
    TRect box{r.Right - c, r.Top, r.Right, r.Bottom};
    // The box is lit together with the row, and the divider is drawn only when it is not.
    if (i.Enabled && i.HoverState != 0) DrawViewBackground(canvas, box, box, box, clHighlight, false, 0x2001);
    else DrawLineColor(dc, r.Right - c - 1, r.Top, r.Right - c - 1, r.Bottom, ShadeColor);
  }
  if (i.ItemOptions & CBX_IO_SUBMENU) {
    // The middle is Bottom / 2, which holds for a row rectangle that starts at 0. For c = 13 the
    // arrow's base lies 8 pixels in from the right.
    int y = r.Bottom / 2, x = r.Right - (2 * c) / 3;
    TColor color = i.Enabled ? (i.HoverState != 0 ? clHighlightText : clMenuText)
                             : (i.HoverState == 1 ? clBtnShadow : ShadeColor);
    CbxTriangle(dc, {x, y - 3}, {x, y + 3}, {x + 3, y}, color);
  }
  // Drawn last, in the column left free by the highlight; a row with an image but neither hover
  // nor check keeps a plain column.
  if (showsImage && (i.HoverState != 0 || i.Checked))
    DrawItemButton(canvas, TRect{r.Left, r.Top, r.Left + i.ImageColumnWidth, r.Bottom}, i);
}

void TCbxVazerizUDTheme::DrawScrollArrowButton(TCanvas& canvas, const TRect& r, int buttonType, bool hot) {
  // Types other than 2, 3 and 4 fall through to the up arrow.
  UINT kind = buttonType == 2 ? DFCS_SCROLLDOWN : buttonType == 3 ? DFCS_SCROLLLEFT
              : buttonType == 4 ? DFCS_SCROLLRIGHT : DFCS_SCROLLUP;
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  DrawFrameControl(canvas.Handle(), &rc, DFC_SCROLL, kind | (hot ? DFCS_FLAT : 0));
}

void TCbxVazerizUDTheme::DrawSeparatorLine(TCanvas& canvas, const TRect& r, const TCbxItemInfo& i, bool horizontal,
                                           bool) {
  if (!i.Enabled) return;
  HDC dc = canvas.Handle();
  if (!horizontal) {
    // Like y below, this takes half of the far edge, so the rectangle has to start at 0.
    int x = r.Right / 2;
    DrawLineColor(dc, x, r.Top + 2, x, r.Bottom - 2, ShadeColor);
    return;
  }
  int y = r.Bottom / 2;
  if (i.ViewType & 0x1000) {
    DrawLineColor(dc, r.Left + 2, y, r.Right - 2, y, ShadeColor);
    return;
  }
  // SetPixelV needs a real RGB value, so the system colour is resolved once before the loop. Dots
  // stand three pixels apart with 14 free at both ends: a width of 60 gives x = 14, 17 and so on
  // up to 44.
  COLORREF dot = static_cast<COLORREF>(ColorToRGB(clBtnText));
  for (int x = r.Left + 14; x < r.Right - 14; x += 3) SetPixelV(dc, x, y, dot);
}

// ---- Frames of bars, popups and panels ---------------------------------------------------------

void TCbxVazerizUDTheme::DrawDockBackground(TCanvas& canvas, const TRect&, const TRect& drawRect, int) {
  HDC dc = canvas.Handle();
  TRect r = drawRect;
  // After growing by one pixel the frame, in whatever colour the canvas pen has, lies just outside
  // drawRect, while the face colour covers all of drawRect.
  r.Inflate(1, 1);
  FillRectColor(dc, r, clBtnFace);
  canvas.Pen()->SetWidth(0);
  FrameRectColor(dc, r, canvas.Pen()->Color(), false);
}

void TCbxVazerizUDTheme::DrawPopupFrame(TCanvas& canvas, const TRect& rect, const TCbxPopupFrameInfo& info) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  FrameRectColor(dc, r, PopupBorder, true);
  FillRectColor(dc, r, PopupFill);
  TRect p = info.ParentRect;
  // An empty parent means that the popup stands alone and its border stays closed. Otherwise a
  // line in the toolbar colour opens the border where the two touch, so they look like one shape.
  if (p.IsEmpty()) return;
  if (p.Bottom == r.Top || p.Top == r.Bottom) {
    // The opening is limited to what parent and popup share, less a pixel at both ends: a parent
    // from 10 to 60 over a popup from 0 to 200 gives a line from 11 to 59.
    p.Left = std::max(p.Left, rect.Left);
    p.Right = std::min(p.Right, rect.Right);
    int y = p.Bottom == r.Top ? p.Bottom - 1 : p.Top;
    DrawLineColor(dc, p.Left + 1, y, p.Right - 1, y, ToolbarFill);
  } else if (p.Right == r.Left || p.Left == r.Right) {
    p.Top = std::max(p.Top, rect.Top);
    p.Bottom = std::min(p.Bottom, rect.Bottom);
    int x = p.Right == r.Left ? p.Right - 1 : p.Left;
    DrawLineColor(dc, x, p.Top + 1, x, p.Bottom - 1, ToolbarFill);
  }
}

// Paints the background and bevel, then, only if the bar can be dragged, the handle strip and the
// close button inside it. The strip lies at the left of a horizontal bar and at the top of a
// vertical one, within the border.
void TCbxVazerizUDTheme::DrawToolbarFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  HDC dc = canvas.Handle();
  TRect r = rect;
  if (info.BorderStyle == 1) {
    bool menuBar = (info.ViewType & 0x1002) == 0x1002;
    TRect fill = r;
    if (info.IsVertical) fill.Top += 1;
    else fill.Top -= 1;
    DrawViewBackground(canvas, fill, fill, fill, menuBar ? MenuBarFill : ToolbarFill, false, info.ViewType);
    int kind = info.ViewType & 0x1001;
    // The bevel needs bit 0x1000 together with one of 1, 2 or 4; 0x1002 is the menu bar, which
    // also has its own fill.
    if (kind == 0x1001 || (info.ViewType & 0x1002) == 0x1002 || (info.ViewType & 0x1004) == 0x1004) {
      DrawLineColor(dc, r.Left, r.Top, r.Right - 1, r.Top, clBtnHighlight);
      DrawLineColor(dc, r.Left, r.Top, r.Left, r.Bottom - 1, clBtnHighlight);
      DrawLineColor(dc, menuBar ? r.Left : r.Left + 1, r.Bottom - 1, r.Right, r.Bottom - 1, clBtnShadow);
      DrawLineColor(dc, r.Right - 1, r.Top + 1, r.Right - 1, r.Bottom - 1, clBtnShadow);
    }
    Deflated(r, 2);
  } else {
    canvas.FillRect(r);
  }
  if (!info.AllowDrag) return;
  int s = GetBarDragHandleSize(info);
  bool hasClose = (info.CloseButtonState & 1) != 0;
  TRect strip = r;
  if (info.IsVertical) strip.Bottom = strip.Top + s;
  else strip.Right = strip.Left + s;
  TColor light = Blend(clBtnFace, clBtnHighlight, 50);
  if (info.DragHandleStyle != dhNone) {
    if (!info.IsVertical) {
      TRect g{strip.Left, strip.Top + 2, strip.Right - 1, strip.Bottom - 2};
      // With a close button the handle is narrower and starts s further down, leaving a square of
      // the strip free for the button; on a vertical bar the free square is at the right end.
      if (hasClose) g = TRect{strip.Left + 4, strip.Top + s, strip.Right - 5, strip.Bottom - 2};
      GradientRect(canvas, g, clBtnShadow, clBtnFace, false);
      DrawLineColor(dc, g.Left, g.Top + 1, g.Left, g.Bottom - 1, light);
    } else {
      TRect g{strip.Left + 2, strip.Top, strip.Right - 2, strip.Bottom - 1};
      if (hasClose) g = TRect{strip.Left + 2, strip.Top + 4, strip.Right - s, strip.Bottom - 5};
      GradientRect(canvas, g, clBtnShadow, clBtnFace, true);
      DrawLineColor(dc, g.Left + 1, g.Top, g.Right - 1, g.Top, light);
    }
  }
  if (!hasClose) return;
  TRect b;
  GetBarCloseButtonRect(info, b);
  b.Bottom -= 2;
  if (info.IsVertical) b.Left += 2;
  else b.Right -= 2;
  // Pressed is tested before hot, since both bits may be set. The shift by one pixel also moves
  // the cross, which is drawn in the same rectangle.
  if (info.CloseButtonState & 4) {
    CbxEdge(dc, b, BDR_SUNKENOUTER, BF_RECT);
    b.Offset(1, 1);
  } else if (info.CloseButtonState & 2) {
    CbxEdge(dc, b, BDR_RAISEDINNER, BF_RECT);
  }
  DrawPatternGlyph(dc, b, 7, 7, kToolbarCross, clBtnText);
}

void TCbxVazerizUDTheme::DrawPanelFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info) {
  // The font belongs to this method: it has to live until the frame is drawn and is deleted right
  // after, or a GDI handle would leak with every paint.
  HFONT font = CreatePanelCaptionFont(canvas.Handle());
  CbxClassicPanelFrame(canvas, rect, info, ToolbarFill, false,
                       [](HDC dc, TRect box) {
                         int x = (box.Left + box.Right - 7) / 2, y = (box.Top + box.Bottom - 7) / 2;
                         DrawPatternGlyph(dc, TRect{x, y, x + 8, y + 7}, 8, 7, kVazerizPanelCross, clBtnText);
                       },
                       font);
  DeleteObject(font);
}

void TCbxVazerizUDTheme::DrawFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info) {
  CbxClassicFloatingFrame(canvas, r, info);
}

// Kind 1 is a check box and kind 2 a radio button; other kinds draw nothing. The colour of the
// mark is chosen by rank: disabled, pressed, mixed, hot, plain.
void TCbxVazerizUDTheme::DrawCheckRadioBox(TCanvas& canvas, const TRect& rect, int kind, int state, int) {
  HDC dc = canvas.Handle();
  bool checked = state & 0x01, mixed = state & 0x02, disabled = state & 0x04, hot = state & 0x08,
       pressed = state & 0x10;
  TColor mark = disabled ? ButtonStateColors[1][1]
                : pressed ? ButtonStateColors[3][1]
                : mixed   ? clBtnShadow
                : hot     ? ButtonStateColors[4][1]
                          : ButtonStateColors[0][1];
  // The gradient of the face, if any: hot faces pressed or plain, else the
  // checked face of a checked or mixed box.
  bool hasFace = hot || checked || mixed;
  TFace face = hot && pressed ? PushedFace() : hot ? TFace{clBtnHighlight, clBtnFace, clNone} : CheckedFace();
  TRect r = rect;
  if (kind == 1) {
    if (hasFace) {
      TRect inner = r;
      Deflated(inner, 1);
      GradientRect(canvas, inner, face.Top, face.Bottom, true);
      // face.Line only tells whether a line is wanted; its colour is mixed here. Pressed and
      // checked faces get the line, a merely hot one does not.
      if (face.Line != clNone && !(hot && !pressed)) {
        TColor line = Blend(clBtnShadow, clBtnFace, 25);
        DrawLineColor(dc, inner.Left, inner.Top, inner.Right, inner.Top, line);
      }
    }
    TRect outline = r;
    FrameRectColor(dc, outline, clBtnShadow, false);
    if (checked || mixed) {
      int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
      // A filled tick around the centre, used for checked and mixed alike; mixed differs by its
      // colour. A 13 by 13 box at the origin has its centre at (6,6) and the tick runs from (3,7)
      // by (5,9) to (9,5) along its lower edge.
      TPoint pts[7] = {{cx - 3, cy + 1}, {cx - 1, cy + 3}, {cx + 3, cy - 1}, {cx + 3, cy - 3},
                       {cx - 1, cy + 1}, {cx - 3, cy - 1}, {cx - 3, cy + 1}};
      PolygonColor(dc, pts, 6, mark, mark);
    }
  } else if (kind == 2) {
    // A circle of 24 points; the face is the gradient clipped to it.
    double cx = (r.Left + r.Right - 1) / 2.0, cy = (r.Top + r.Bottom - 1) / 2.0;
    // The radius ends at the centre of the last pixel, so the outline stays inside the box: a
    // width of 13 gives 6, with points from 0 to 12.
    double rx = (r.Width() - 1) / 2.0, ry = (r.Height() - 1) / 2.0;
    TPoint circle[25];
    POINT region[24];
    for (int k = 0; k < 24; ++k) {
      double a = k * 3.14159265358979 / 12;
      circle[k] = TPoint{static_cast<int>(std::lround(cx + rx * std::cos(a))),
                         static_cast<int>(std::lround(cy + ry * std::sin(a)))};
      region[k] = POINT{circle[k].X, circle[k].Y};
    }
    circle[24] = circle[0];
    if (hasFace) {
      HRGN clip = CreatePolygonRgn(region, 24, WINDING);
      int saved = SaveDC(dc);
      // RGN_AND keeps the clipping that the caller has set. Windows copies the region, so it can
      // be deleted here, and RestoreDC lifts the clip before the outline is drawn, which would
      // otherwise lose pixels at its edge.
      ExtSelectClipRgn(dc, clip, RGN_AND);
      GradientRect(canvas, r, face.Top, face.Bottom, true);
      RestoreDC(dc, saved);
      DeleteObject(clip);
    }
    PolylineColor(dc, circle, 24, clBtnShadow);
    // A mixed radio button shows the checked face but no dot. The inset of 4 leaves a dot 5 pixels
    // across in a box of 13.
    if (checked) {
      TRect dot = r;
      Deflated(dot, 4);
      CbxFilledEllipse(dc, dot, mark);
    }
  }
}

void TCbxVazerizUDTheme::DrawStatusBarPart(TCanvas& canvas, const TRect& r, int part) {
  HDC dc = canvas.Handle();
  switch (part) {
  case 0: {
    FillRectColor(dc, r, clBtnFace);
    DrawLineColor(dc, r.Left, r.Top, r.Right, r.Top, Blend(clBtnShadow, cl3DDkShadow, 70));
    // Mixing weights for the four rows below the top line, falling with the distance from it; the
    // three rows at the bottom edge rise again in the same way.
    const int top[4] = {128, 64, 32, 12};
    for (int k = 0; k < 4; ++k)
      DrawLineColor(dc, r.Left, r.Top + 1 + k, r.Right, r.Top + 1 + k, MixColorsNearest(clBtnShadow, clBtnFace, top[k]));
    const int bottom[3] = {8, 16, 24};
    for (int k = 0; k < 3; ++k)
      DrawLineColor(dc, r.Left, r.Bottom - 3 + k, r.Right, r.Bottom - 3 + k,
                    MixColorsNearest(clBtnShadow, clBtnFace, bottom[k]));
    break;
  }
  case 1:
  case 2: {
    // Part 1 has its divider 3 pixels inside the right edge, part 2 on the edge coordinate itself:
    // for Right = 100 that is 97 or 100.
    int x = part == 1 ? r.Right - 3 : r.Right;
    DrawLineColor(dc, x, r.Top + 4, x, r.Bottom - 3, ShadeColor);
    break;
  }
  case 3:
    // The grip is a square as large as the shorter side allows, set into the bottom right corner.
    CbxDiagonalGrip(dc, r.Right, r.Bottom, std::min(r.Width(), r.Height()), MixColorsNearest(clBtnFace, clBtnHighlight, 64),
                    MixColorsNearest(clBtnFace, clBtnShadow, 64));
    break;
  default: break;
  }
}
