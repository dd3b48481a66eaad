/*
 * Implements a menu or toolbar item that shows a grid of clickable cells, and a colour picker
 * built on it whose grid and colours come from a colour set. The palette holds the counts, options
 * and selected cell, while each viewer holds the measured cell size and the hot cell for one view.
 * CalcSize has to measure before the mouse can hit a cell; mouse and keyboard then move the hot
 * cell, and a click goes through HandleClickCell to SetSelectedCell and FireChange. The colour
 * palette overrides the Do... hooks, so sizing, visibility, hints and painting are answered from
 * its set instead of by events. Sets and palettes point at each other, and SetColorSet keeps both
 * sides in step.
 */
#include "themes/CbxToolPalette.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "themes/CbxNexus.h"

int ClampRowColCount(int v) { return std::clamp(v, CbxMinRowCol, CbxMaxRowCol); }

LEXARO_CLASS_IMPL(TCbxCustomToolPalette, TCbxCustomItem) {}
LEXARO_CLASS_IMPL(TCbxToolPalette, TCbxCustomToolPalette) {
  props.Integer("ColCount", &TCbxToolPalette::ColCount, &TCbxToolPalette::SetColCount);
  props.Integer("HelpContext", &TCbxToolPalette::HelpContext, &TCbxToolPalette::SetHelpContext);
  props.Object("Images", &TCbxToolPalette::Images, &TCbxToolPalette::SetImages);
  props.Integer("Options", &TCbxToolPalette::Options, &TCbxToolPalette::SetOptions);
  props.Integer("PaletteOptions", &TCbxToolPalette::PaletteOptions, &TCbxToolPalette::SetPaletteOptions);
  props.Integer("RowCount", &TCbxToolPalette::RowCount, &TCbxToolPalette::SetRowCount);
  props.Boolean("Stretch", &TCbxToolPalette::Stretch, &TCbxToolPalette::SetStretch);
  props.Boolean("Visible", &TCbxToolPalette::Visible, &TCbxToolPalette::SetVisible);
}
// ColCount, RowCount and Images are not listed here: the counts follow the colour set, and the
// cells are painted from its colours.
LEXARO_CLASS_IMPL(TCbxColorPalette, TCbxCustomToolPalette) {
  props.Integer("Color", &TCbxColorPalette::Color, &TCbxColorPalette::SetColor);
  props.Object("ColorSet", &TCbxColorPalette::ColorSet, &TCbxColorPalette::SetColorSet);
  props.Integer("HelpContext", &TCbxColorPalette::HelpContext, &TCbxColorPalette::SetHelpContext);
  props.Boolean("InheritOptions", &TCbxColorPalette::InheritOptions, &TCbxColorPalette::SetInheritOptions);
  props.Integer("MaskOptions", &TCbxColorPalette::MaskOptions, &TCbxColorPalette::SetMaskOptions);
  props.Integer("Options", &TCbxColorPalette::Options, &TCbxColorPalette::SetOptions);
  props.Integer("PaletteOptions", &TCbxColorPalette::PaletteOptions, &TCbxColorPalette::SetPaletteOptions);
  props.Boolean("Stretch", &TCbxColorPalette::Stretch, &TCbxColorPalette::SetStretch);
  props.Boolean("Visible", &TCbxColorPalette::Visible, &TCbxColorPalette::SetVisible);
}
LEXARO_CLASS_IMPL(TCbxCustomColorSet, TComponent) {}
LEXARO_CLASS_IMPL(TCbxDefaultColorSet, TCbxCustomColorSet) {}

// ---- Tool palette ------------------------------------------------------------------------------

TCbxCustomToolPalette::TCbxCustomToolPalette(TComponent* owner) : TCbxCustomItem(owner) {}

void TCbxCustomToolPalette::SetColCount(int v) {
  // Clamping comes before the comparison and the narrowing to 8 bits, so an out-of-range value
  // that lands on the current count changes nothing.
  v = ClampRowColCount(v);
  if (v == FColCount) return;
  FColCount = static_cast<uint8_t>(v);
  Change(true);
}

void TCbxCustomToolPalette::SetRowCount(int v) {
  v = ClampRowColCount(v);
  if (v == FRowCount) return;
  FRowCount = static_cast<uint8_t>(v);
  Change(true);
}

void TCbxCustomToolPalette::SetPaletteOptions(TCbxToolPaletteOptions v) {
  if (v == FPaletteOptions) return;
  FPaletteOptions = v;
  Change(true);
}

// There is no test for an equal cell: choosing the same cell again still raises the change event.
// The cell is stored first, because FireChange overrides read it.
void TCbxCustomToolPalette::SetSelectedCell(TCbxPaletteCell cell) {
  FSelectedCell = cell;
  Change(true);
  FireChange();
}

void TCbxCustomToolPalette::DoCalcImageSize(TCanvas* canvas, int& width, int& height) {
  if (OnCalcImageSize) OnCalcImageSize(this, canvas, width, height);
}

// The handler gets col and row by reference and may redirect the click to another cell as well as
// refuse it through allow. Without a handler the click is allowed.
bool TCbxCustomToolPalette::DoCellClick(int& col, int& row) {
  bool allow = true;
  if (OnCellClick) OnCellClick(this, col, row, allow);
  return allow;
}

void TCbxCustomToolPalette::FireChange() {
  if (OnChange) OnChange(this);
}

void TCbxCustomToolPalette::DoDrawCellImage(TCanvas* canvas, const TRect& r, int col, int row,
                                            const TCbxItemInfo& itemInfo) {
  if (OnDrawCellImage)
    OnDrawCellImage(this, canvas, r, col, row, itemInfo.Checked, itemInfo.HoverState != 0, itemInfo.Enabled);
}

void TCbxCustomToolPalette::DoGetCellVisible(int col, int row, bool& visible) {
  if (OnGetCellVisible) OnGetCellVisible(this, col, row, visible);
}

void TCbxCustomToolPalette::DoGetHint(TCbxPaletteCell cell, std::string& hintText) {
  if (OnGetCellHint) OnGetCellHint(this, cell.Col, cell.Row, hintText);
}

// SetSelectedCell receives col and row as DoCellClick left them, so a redirected click selects the
// new cell. With tpoNoAutoSelect the click event is still raised, but the selection stays as it
// was.
void TCbxCustomToolPalette::HandleClickCell(int col, int row) {
  if (DoCellClick(col, row) && !(FPaletteOptions & tpoNoAutoSelect)) SetSelectedCell({col, row});
}

TCbItemViewer* TCbxCustomToolPalette::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbxToolViewer(view, this, groupLevel);
}

// ---- Tool viewer -------------------------------------------------------------------------------

TCbxToolViewer::TCbxToolViewer(TCbView* view, TCbCustomItem* item, int groupLevel)
    : TCbxItemViewer(view, item, groupLevel) {
  // The viewer works on its own copy of the counts, which CalcSize refreshes. Until then hit tests
  // and painting keep using the old grid.
  FColCount = Palette()->ColCount();
  FRowCount = Palette()->RowCount();
}

// The size starts at 16 by 16, is replaced by that of the image list if there is one, and is then
// offered to the palette, which has the last word.
void TCbxToolViewer::CalcImageSize(TCanvas* canvas, int& width, int& height) {
  width = 16;
  height = 16;
  if (TCustomImageList* list = GetImageList()) {
    width = list->Width();
    height = list->Height();
  }
  Palette()->DoCalcImageSize(canvas, width, height);
}

void TCbxToolViewer::CalcCellSize(TCanvas* canvas, int& width, int& height) {
  CalcImageSize(canvas, width, height);
  Palette()->DoCalcCellSize(canvas, width, height);
  // Three pixels on each side of the image, which DrawCell centres. A 12 by 12 colour swatch gives
  // an 18 by 18 cell unless DoCalcCellSize changes the size.
  width += 6;
  height += 6;
}

// Measures the whole grid and stores the offset, counts and cell size that GetCellRect and CellAt
// rely on. With 18 by 18 cells, 8 columns and 5 rows, a toolbar palette is 144 wide and 90 high.
void TCbxToolViewer::CalcSize(HDC dc, int& width, int& height) {
  TCbxTheme* theme = CurrentTheme;
  bool toolbar = IsToolbarStyle();
  FLeftOffset = 0;
  // Outside toolbars the cells start to the right of the menu's image column. Toolbar cells start
  // at the left edge, so the offset must be reset to 0 on each measurement.
  if (!toolbar && theme) FLeftOffset = theme->GetMetricInt(32) + GetImageColumnWidth(this) + theme->GetMetricInt(33) - 3;
  FColCount = Palette()->ColCount();
  FRowCount = Palette()->RowCount();
  TCanvas& canvas = PrepareCanvas(dc, 0);
  TCanvasDetach detach(canvas);
  CalcCellSize(&canvas, FCellWidth, FCellHeight);
  width = FCellWidth * FColCount + FLeftOffset;
  if (!toolbar && theme) width += theme->GetMetricInt(34);
  height = FCellHeight * FRowCount;
  // Keeps the item at least 8 pixels in each direction, even if a handler shrinks the cells to
  // nothing.
  width = std::max(width, 8);
  height = std::max(height, 8);
}

// The result is in the coordinates of v, the rectangle of the whole viewer. Paint passes its own
// rectangle; hints and invalidation pass BoundsRect.
void TCbxToolViewer::GetCellRect(const TRect& v, int col, int row, TRect& cellRect) {
  if (!Palette()->Stretch()) {
    int left = v.Left + FLeftOffset + col * FCellWidth, top = v.Top + row * FCellHeight;
    cellRect = TRect{left, top, left + FCellWidth, top + FCellHeight};
    return;
  }
  int w = v.Right - v.Left, h = v.Bottom - v.Top;
  cellRect.Left = v.Left + FLeftOffset + col * w / FColCount;
  // Multiplying before dividing spreads the rounding, so each row ends where the next begins.
  // Three rows in a height of 100 have their edges at 0, 33, 66 and 100.
  cellRect.Top = v.Top + row * h / FRowCount;
  cellRect.Right = v.Left + (col + 1) * w / FColCount;
  cellRect.Bottom = v.Top + (row + 1) * h / FRowCount;
}

// Decides whether a cell can be painted, hit or reached by key. The palette is asked last and can
// overrule both tests; it is also asked about cells outside the grid, with visible then false.
bool TCbxToolViewer::IsCellVisible(TCbxPaletteCell cell) {
  bool visible = cell.Col >= 0 && cell.Col < FColCount && cell.Row >= 0 && cell.Row < FRowCount;
  // Cells beyond the last image are hidden, counting along the rows. With 8 columns and 20 images,
  // row 2 column 3 is index 19 and shows, while column 4 is index 20 and does not.
  if (visible && !(Palette()->PaletteOptions() & tpoCustomImages))
    if (TCustomImageList* list = GetImageList()) visible = cell.Row * FColCount + cell.Col < list->Count();
  Palette()->DoGetCellVisible(cell.Col, cell.Row, visible);
  return visible;
}

// Takes a point relative to the viewer's top left corner. With an offset of 24 and 18 by 18 cells,
// the point 60, 20 lies in column 2, row 1. A hidden cell counts as no cell.
TCbxPaletteCell TCbxToolViewer::CellAt(int x, int y) {
  // The cell size can still be zero before the first measurement, and the divisions below need it
  // to be non-zero.
  if (FCellWidth == 0 || FCellHeight == 0) return {};
  // A point left of the first column or above the first row is in no cell:
  // a division truncating towards zero would put it in the first one.
  if (x < FLeftOffset || y < 0) return {};
  TCbxPaletteCell cell;
  if (Palette()->Stretch()) {
    int w = BoundsRect.Right - BoundsRect.Left, h = BoundsRect.Bottom - BoundsRect.Top;
    if (w <= 0 || h <= 0) return {};
    // Stretched cells have no fixed width, so the position is scaled by the count over the full
    // size. In a height of 100 with 3 rows, y 50 gives 150 / 100, row 1.
    cell = {(x - FLeftOffset) * FColCount / w, y * FRowCount / h};
  } else {
    cell = {(x - FLeftOffset) / FCellWidth, y / FCellHeight};
  }
  return IsCellVisible(cell) ? cell : TCbxPaletteCell{};
}

void TCbxToolViewer::HintShow(THintInfo& info) {
  TRect cell;
  // The cursor position and BoundsRect share the window's coordinates, while CellAt wants them
  // relative to the viewer.
  info.HintStr = CellHint(TPoint{info.CursorPos.X - BoundsRect.Left, info.CursorPos.Y - BoundsRect.Top}, cell);
  // Without a hint the rectangle is a single pixel, so the next mouse move asks again. With a hint
  // it is the whole cell, and the text stays until the cursor leaves that cell.
  info.CursorRect = info.HintStr.empty()
                        ? TRect{info.CursorPos.X, info.CursorPos.Y, info.CursorPos.X + 1, info.CursorPos.Y + 1}
                        : cell;
}

// hintRect is written only when a visible cell lies under the point. The text may still be empty
// then, so callers test the text before using the rectangle.
std::string TCbxToolViewer::CellHint(TPoint p, TRect& hintRect) {
  std::string text;
  TCbxPaletteCell cell = CellAt(p.X, p.Y);
  if (cell.Col < 0) return text;
  GetCellRect(BoundsRect, cell.Col, cell.Row, hintRect);
  Palette()->DoGetHint(cell, text);
  return text;
}

void TCbxToolViewer::SetHotCell(TCbxPaletteCell cell) {
  if (cell == FHotCell) return;
  TCbxPaletteCell old = FHotCell;
  // Stored before anything is invalidated and before the early returns, so the hot cell is right
  // even when the viewer is not on screen.
  FHotCell = cell;
  if (!Shown || BoundsRect.IsEmpty() || dynamic_cast<TCbControlItem*>(FItem)) return;
  TWinControl* window = FView->Window();
  if (!window || !window->HandleAllocated()) return;
  RepaintRequested = true;
  // Only the cell losing the highlight and the one gaining it are repainted. Either may be the
  // empty cell with a negative column, which has no rectangle.
  for (TCbxPaletteCell c : {old, cell}) {
    if (c.Col < 0) continue;
    TRect r;
    GetCellRect(BoundsRect, c.Col, c.Row, r);
    RECT rr{r.Left, r.Top, r.Right, r.Bottom};
    InvalidateRect(window->Handle(), &rr, FALSE);
  }
}

void TCbxToolViewer::MouseMove(int x, int y) { SetHotCell(CellAt(x, y)); }

void TCbxToolViewer::MouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu) {
  // The hot cell is brought up to date before the inherited handling, because Paint shows the
  // pressed state on the hot cell alone.
  SetHotCell(CellAt(x, y));
  TCbxItemViewer::MouseDown(shift, x, y, mouseDownOnMenu);
  FView->SetCaptureFlag();
}

void TCbxToolViewer::MouseUp(int x, int y, bool mouseWasDownOnMenu) {
  // The cell under the release point is the one clicked, even if the button went down over
  // another. A release over no visible cell clicks nothing, but the inherited handling still runs.
  TCbxPaletteCell cell = CellAt(x, y);
  if (cell.Col >= 0) Palette()->HandleClickCell(cell.Col, cell.Row);
  FView->SetDoneActionExecute(this);
  TCbxItemViewer::MouseUp(x, y, mouseWasDownOnMenu);
}

// Picks the starting hot cell when the selection moves here from another item of a popup, by
// comparing the indexes of the two items. On toolbars the hot cell is left alone.
void TCbxToolViewer::Entering(TCbItemViewer* oldSelected) {
  TCbxItemViewer::Entering(oldSelected);
  if (!FView->IsPopup || !oldSelected || oldSelected == this) return;
  FHotCell = {};
  int oldIndex = oldSelected->GetIndex(), index = GetIndex();
  if (oldIndex > index) {
    // Moving up into the palette: its last row's last visible cell.
    TCbxPaletteCell c{FColCount - 1, FRowCount - 1};
    while (c.Col > 0 && !IsCellVisible(c)) --c.Col;
    FHotCell = c;
  } else if (oldIndex >= 0) {
    FHotCell = {0, 0};
  }
}

// Moves from the hot cell, or from the selected cell if none is hot. The key is set to 0 only when
// the move succeeds; at the edge of the grid it stays set, so the caller can see it was not used.
void TCbxToolViewer::KeyDown(WORD& key, TShiftState shift) {
  TCbxPaletteCell start;
  if (IsCellVisible(FHotCell)) start = FHotCell;
  else if (IsCellVisible(Palette()->SelectedCell())) start = Palette()->SelectedCell();
  TCbxPaletteCell target = start;
  // With neither a hot nor a selected cell to start from, the key press goes to the top left cell.
  if (start.Col < 0) {
    target = {0, 0};
  } else {
    switch (key) {
    case VK_RETURN:
      // Only a hot cell is clicked; the selected cell serves as a starting point for movement but
      // not for Return.
      if (IsCellVisible(FHotCell)) Palette()->HandleClickCell(FHotCell.Col, FHotCell.Row);
      return;
    case VK_PRIOR: target.Row = 0; break;
    case VK_NEXT: target.Row = FRowCount - 1; break;
    case VK_HOME: target.Col = 0; break;
    case VK_END: target.Col = FColCount - 1; break;
    case VK_LEFT:
      // Stepping left from column 0 wraps to the last column of the row above. From row 2 of an
      // 8-column grid, column 0 leads to row 1, column 7; from row 0 it leads to row -1, which
      // lies outside the grid.
      if (--target.Col < 0) {
        target.Col = FColCount - 1;
        --target.Row;
      }
      break;
    case VK_UP: --target.Row; break;
    case VK_RIGHT:
      // The mirror of the left key: past the last column it goes on at column 0 of the next row.
      if (++target.Col >= FColCount) {
        target.Col = 0;
        ++target.Row;
      }
      break;
    case VK_DOWN: ++target.Row; break;
    default: TCbxItemViewer::KeyDown(key, shift); return;
    }
  }
  // A move onto a hidden cell is dropped rather than carried on to the next visible one.
  if (target != start && IsCellVisible(target)) {
    key = 0;
    FHotCell = target;
    FItem->Change(false);
  }
}

void TCbxToolViewer::Paint(HDC dc, TRect v, bool selected, bool pushed, bool disabledShadow) {
  TCbxTheme* theme = CurrentTheme;
  if (!theme) return;
  TCanvas& canvas = PrepareCanvas(dc, 0);
  TCanvasDetach detach(canvas);
  TCbxItemInfo info;
  info.ViewType = GetViewType(FView);
  if (FItem->ComponentState() & csDesigning) info.ItemOptions = CBX_IO_DESIGNING;
  // While customizing, a disabled item is painted as enabled.
  info.Enabled = FItem->Enabled() || FView->Customizing;
  info.HasImage = true;
  CalcImageSize(&canvas, info.ImageWidth, info.ImageHeight);
  if (!IsToolbarStyle()) {
    info.ImageColumnWidth = GetImageColumnWidth(this);
    // The menu item's frame goes under the cells, so it must be drawn before them.
    theme->DrawMenuItemFrame(canvas, v, info);
  }
  // Measured again with the canvas being painted on, and stored, so that GetCellRect below uses
  // current sizes.
  CalcCellSize(&canvas, FCellWidth, FCellHeight);
  uint8_t hover = 0;
  // A selected but disabled item gets state 1 only when the selection did not come from the mouse;
  // under the mouse it shows no highlight at all.
  if (selected) hover = info.Enabled ? 2 : FView->MouseOverSelection() ? 0 : 1;
  TCbxPaletteCell chosen = Palette()->SelectedCell();
  for (int row = 0; row < FRowCount; ++row)
    for (int col = 0; col < FColCount; ++col) {
      TCbxPaletteCell c{col, row};
      if (!IsCellVisible(c)) continue;
      // Each cell starts from a fresh copy of the shared record, so the hot, pushed and checked
      // flags of one cell do not reach the next.
      TCbxItemInfo cellInfo = info;
      bool hot = c == FHotCell;
      cellInfo.HoverState = hot ? hover : 0;
      cellInfo.Pushed = hot && pushed;
      cellInfo.Checked = c == chosen;
      TRect r;
      GetCellRect(v, col, row, r);
      DrawCell(canvas, r, cellInfo, col, row);
    }
}

void TCbxToolViewer::DrawCell(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, int col, int row) {
  CurrentTheme->DrawItemButton(canvas, r, itemInfo);
  int w = 0, h = 0;
  CalcImageSize(&canvas, w, h);
  // Centres the image in the cell: an 18-pixel cell starting at 0 with a 12-pixel image puts it at
  // 3.
  int left = (r.Left + r.Right - w) / 2, top = (r.Top + r.Bottom - h) / 2;
  DrawCellImage(canvas, TRect{left, top, left + w, top + h}, itemInfo, col, row);
}

void TCbxToolViewer::DrawCellImage(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, int col, int row) {
  if (!(Palette()->PaletteOptions() & tpoCustomImages))
    if (TCustomImageList* list = GetImageList()) {
      int index = row * FColCount + col;
      // Checked again because the visibility event can show a cell that has no image in the list.
      if (index >= 0 && index < list->Count()) CurrentTheme->DrawImageGlyph(canvas, r, itemInfo, list, index);
    }
  // Called whether or not an image was drawn, so a handler can paint over the list's image or,
  // with tpoCustomImages, supply the whole picture.
  Palette()->DoDrawCellImage(&canvas, r, col, row, itemInfo);
}

// ---- Colour palette ----------------------------------------------------------------------------

TCbxColorPalette::TCbxColorPalette(TComponent* owner) : TCbxCustomToolPalette(owner) {
  TCbxCustomColorSet* set = DefaultColorSet();
  SetColCount(set->ColCount());
  SetRowCount(set->RowCount());
  SetOptions(Options() | cboShowHint);
  // tpoCustomImages keeps an image list from limiting or painting the cells; the colours alone
  // decide.
  SetPaletteOptions(PaletteOptions() | tpoCustomImages);
}

// Takes the palette out of its set's list, which would otherwise keep a pointer to a destroyed
// object.
TCbxColorPalette::~TCbxColorPalette() { SetColorSet(nullptr); }

// Falls back to the shared default set without linking to it, so FColorSet stays null and the
// default set does not list this palette.
TCbxCustomColorSet* TCbxColorPalette::EffectiveSet() const { return FColorSet ? FColorSet : DefaultColorSet(); }

TColor TCbxColorPalette::GetCellColor(int col, int row) const { return EffectiveSet()->ColorAt(col, row); }

namespace {
// System colours are resolved to their RGB value, so they match a cell of the same shade. clNone
// is kept as it is, so that it is not compared as a real colour.
TColor ComparableColor(TColor c) { return c == clNone ? c : ColorToRGB(c); }
} // namespace

// Searches row by row and returns the first match, so of two cells with the same colour the upper
// or left one wins. No match gives the empty cell.
TCbxPaletteCell TCbxColorPalette::FindCell(TColor color) const {
  TColor wanted = ComparableColor(color);
  for (int row = 0; row < RowCount(); ++row)
    for (int col = 0; col < ColCount(); ++col)
      if (ComparableColor(GetCellColor(col, row)) == wanted) return {col, row};
  return {};
}

// A colour missing from the set is kept in FColor with no cell selected. If a cell matches,
// FireChange replaces FColor with the cell's own value, which can turn a system colour into the
// equal plain one.
void TCbxColorPalette::SetColor(TColor v) {
  FColor = v;
  SetSelectedCell(FindCell(v));
}

// Updates FColor before the event goes out, so a handler that reads Color sees the new choice.
void TCbxColorPalette::FireChange() {
  // The field, not the writer: the writer selects the cell, which would
  // come back here without end.
  if (FSelectedCell.Col >= 0) FColor = GetCellColor(FSelectedCell.Col, FSelectedCell.Row);
  TCbxCustomToolPalette::FireChange();
}

// Unlinks from the old set before linking to the new one, both in the set's list and in the free
// notification, then takes over the size of the set now in effect. Null returns to the default
// set.
void TCbxColorPalette::SetColorSet(TCbxCustomColorSet* v) {
  if (v == FColorSet) return;
  if (FColorSet) {
    std::erase(FColorSet->FPalettes, this);
    FColorSet->RemoveFreeNotification(this);
  }
  FColorSet = v;
  if (v) {
    v->FreeNotification(this);
    v->FPalettes.push_back(this);
  }
  // A palette being destroyed only needs the unlinking above; resizing and change notices are
  // skipped.
  if (ComponentState() & csDestroying) return;
  TCbxCustomColorSet* set = EffectiveSet();
  SetColCount(set->ColCount());
  SetRowCount(set->RowCount());
  Change(true);
}

void TCbxColorPalette::Notification(TComponent* component, TOperation operation) {
  TCbxCustomToolPalette::Notification(component, operation);
  // The set is going away, so the pointer to it is dropped and the palette falls back to the
  // default colours.
  if (operation == opRemove && component == FColorSet) SetColorSet(nullptr);
}

void TCbxColorPalette::DoCalcImageSize(TCanvas*, int& width, int& height) {
  width = 12;
  height = 12;
}

// Replaces the inherited drawing, so OnDrawCellImage is not raised here. A disabled cell shows
// just its frame; an enabled 12 by 12 swatch gets a 10 by 10 fill inside the one-pixel frame.
void TCbxColorPalette::DoDrawCellImage(TCanvas* canvas, const TRect& r, int col, int row,
                                       const TCbxItemInfo& itemInfo) {
  canvas->Brush()->SetColor(clBtnShadow);
  canvas->FrameRect(r);
  if (!itemInfo.Enabled) return;
  canvas->Brush()->SetColor(GetCellColor(col, row));
  canvas->FillRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
}

void TCbxColorPalette::DoGetCellVisible(int col, int row, bool& visible) {
  // Overwrites the incoming answer: a cell shows exactly when the set gives it a colour, so sets
  // leave gaps by returning clNone.
  visible = GetCellColor(col, row) != clNone;
}

void TCbxColorPalette::DoGetHint(TCbxPaletteCell cell, std::string& hintText) {
  hintText = EffectiveSet()->NameAt(cell.Col, cell.Row);
}

// ---- Colour sets -------------------------------------------------------------------------------

TCbxCustomColorSet::~TCbxCustomColorSet() {
  // Palettes hear of the removal through the free notification; a copy,
  // because each one unlinks itself.
  std::vector<TCbxColorPalette*> linked = FPalettes;
  // SetColorSet erases the palette from FPalettes, which would invalidate a loop running over that
  // list itself.
  for (TCbxColorPalette* p : linked) p->SetColorSet(nullptr);
}

// Passes the new size on to the linked palettes, which clamp it to their own limits; the set keeps
// the numbers as given.
void TCbxCustomColorSet::SetSize(int cols, int rows) {
  FColCount = cols;
  FRowCount = rows;
  for (TCbxColorPalette* p : FPalettes) {
    p->SetColCount(cols);
    p->SetRowCount(rows);
  }
}

// Both outputs are reset first, so a cell the handler does not fill in is an unnamed gap.
// Overrides must write both as well, since ColorAt and NameAt pass an uninitialised colour.
void TCbxCustomColorSet::GetColorInfo(int col, int row, TColor& color, std::string& name) {
  name.clear();
  color = clNone;
  if (OnGetColorInfo) OnGetColorInfo(this, col, row, color, name);
}

TColor TCbxCustomColorSet::ColorAt(int col, int row) {
  TColor color;
  std::string name;
  GetColorInfo(col, row, color, name);
  return color;
}

std::string TCbxCustomColorSet::NameAt(int col, int row) {
  TColor color;
  std::string name;
  GetColorInfo(col, row, color, name);
  return name;
}

namespace {
// The red byte is the lowest in a TColor, so 0x0066FF is written as #FF6600. The buffer holds
// exactly the seven characters and the terminator.
std::string HexRGB(TColor rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return text;
}
} // namespace

// Gives the name of the first cell with the same RGB value, or the hex form if that cell has no
// name or no cell matches. With the default colours 0x0066FF gives Orange.
std::string TCbxCustomColorSet::ColorToString(TColor color) {
  if (color == clNone) return "None";
  TColor rgb = ColorToRGB(color) & 0xFFFFFF;
  for (int row = 0; row < FRowCount; ++row)
    for (int col = 0; col < FColCount; ++col) {
      TColor c;
      std::string name;
      GetColorInfo(col, row, c, name);
      if (c == clNone || (ColorToRGB(c) & 0xFFFFFF) != rgb) continue;
      return name.empty() ? HexRGB(rgb) : name;
    }
  return HexRGB(rgb);
}

namespace {
// Colours are stored with red in the high byte, the reverse of TColor, so they must pass through
// CbxRgb before use.
struct TNamedColor {
  const char* Name;
  uint32_t Rgb; // 0xRRGGBB
};
// clang-format off
const TNamedColor DefaultColors[5][8] = {
  {{"Black", 0x000000}, {"Brown", 0x993300}, {"Olive Green", 0x333300}, {"Dark Green", 0x003300},
   {"Dark Teal", 0x003366}, {"Dark blue", 0x000080}, {"Indigo", 0x333399}, {"Gray-80%", 0x333333}},
  {{"Dark Red", 0x800000}, {"Orange", 0xFF6600}, {"Dark Yellow", 0x808000}, {"Green", 0x008000},
   {"Teal", 0x008080}, {"Blue", 0x0000FF}, {"Blue-Gray", 0x666699}, {"Gray-50%", 0x808080}},
  {{"Red", 0xFF0000}, {"Light Orange", 0xFF9900}, {"Lime", 0x99CC00}, {"Sea Green", 0x339966},
   {"Aqua", 0x33CCCC}, {"Light Blue", 0x3366FF}, {"Violet", 0x800080}, {"Gray-40%", 0x969696}},
  {{"Pink", 0xFF00FF}, {"Gold", 0xFFCC00}, {"Yellow", 0xFFFF00}, {"Bright Green", 0x00FF00},
   {"Turquoise", 0x00FFFF}, {"Sky Blue", 0x00CCFF}, {"Plum", 0x993366}, {"Gray-25%", 0xC0C0C0}},
  {{"Rose", 0xFF99CC}, {"Tan", 0xFFCC99}, {"Light Yellow", 0xFFFF99}, {"Light Green", 0xCCFFCC},
   {"Light Turquoise", 0xCCFFFF}, {"Pale Blue", 0x99CCFF}, {"Lavender", 0xCC99FF}, {"White", 0xFFFFFF}},
};
// clang-format on
} // namespace

// Swaps the red and blue bytes and leaves green in place: 0xFF6600 becomes 0x0066FF.
TColor CbxRgb(uint32_t rgb) {
  return static_cast<TColor>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// The size must agree with the table of 5 rows by 8 columns and with the bounds tested in
// GetColorInfo.
TCbxDefaultColorSet::TCbxDefaultColorSet(TComponent* owner) : TCbxCustomColorSet(owner) { SetSize(8, 5); }

void TCbxDefaultColorSet::GetColorInfo(int col, int row, TColor& color, std::string& name) {
  // Cells outside the table go to the inherited method, so a handler may supply colours there;
  // without one they stay clNone. The test also guards the table look-up below.
  if (col < 0 || col >= 8 || row < 0 || row >= 5) {
    TCbxCustomColorSet::GetColorInfo(col, row, color, name);
    return;
  }
  color = CbxRgb(DefaultColors[row][col].Rgb);
  name = DefaultColors[row][col].Name;
}

// The set is made on first use, has no owner and lives until the program ends. Callers borrow the
// pointer and must not free it.
TCbxCustomColorSet* DefaultColorSet() {
  static std::unique_ptr<TCbxDefaultColorSet> set = std::make_unique<TCbxDefaultColorSet>(nullptr);
  return set.get();
}
