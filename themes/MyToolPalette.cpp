/*
 * Lays captions out in a grid, measures and paints its cells, and supplies the colours of colour
 * palettes. The palette is driven by event handlers that its constructor assigns: they give the
 * cell size, hide cells past the last caption, paint a cell and report a click, with CellNumber
 * tying grid positions to captions. AddItem only stores an item; AutoArrange then sets the row and
 * column counts and drops the cached cell size, which is measured again at the next request. The
 * colour set stands apart and answers cell by cell from a fixed table or a stored list.
 */
#include "themes/MyToolPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "themes/CbxNexus.h"

namespace {
const TEnumInfo AlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
} // namespace

// Every size is published without a default marker, so each one is kept
// as it stands when the item is stored.
LEXARO_CLASS_IMPL(TMyToolPalette, TCbxCustomToolPalette) {
  // Writing a size or TopToBottom runs AutoArrange, which leaves ColCount and RowCount alone while
  // the palette has no items. Counts read into an empty palette therefore survive the properties
  // that follow them.
  props.Enum("Alignment", AlignmentInfo, &TMyToolPalette::Alignment, &TMyToolPalette::SetAlignment);
  // A plain field with no setter: a change takes effect when the cells are next measured, because
  // the cached size stays until AutoArrange drops it.
  props.Boolean("CalcTextAsBold", &TMyToolPalette::CalcTextAsBold, &TMyToolPalette::CalcTextAsBold);
  props.Integer("ColCount", &TMyToolPalette::ColCount, &TMyToolPalette::SetColCount);
  props.Integer("MarginHeight", &TMyToolPalette::MarginHeight, &TMyToolPalette::SetMarginHeight);
  props.Integer("MarginWidth", &TMyToolPalette::MarginWidth, &TMyToolPalette::SetMarginWidth);
  props.Integer("MaxCellHeight", &TMyToolPalette::MaxCellHeight, &TMyToolPalette::SetMaxCellHeight);
  props.Integer("MaxCellWidth", &TMyToolPalette::MaxCellWidth, &TMyToolPalette::SetMaxCellWidth);
  props.Integer("MinCellHeight", &TMyToolPalette::MinCellHeight, &TMyToolPalette::SetMinCellHeight);
  props.Integer("MinCellWidth", &TMyToolPalette::MinCellWidth, &TMyToolPalette::SetMinCellWidth);
  props.Integer("MinColumnCount", &TMyToolPalette::MinColumnCount, &TMyToolPalette::SetMinColumnCount);
  props.Integer("Options", &TMyToolPalette::Options, &TMyToolPalette::SetOptions);
  props.Integer("RowCount", &TMyToolPalette::RowCount, &TMyToolPalette::SetRowCount);
  props.Boolean("TopToBottom", &TMyToolPalette::TopToBottom, &TMyToolPalette::SetTopToBottom);
  props.Boolean("Visible", &TMyToolPalette::Visible, &TMyToolPalette::SetVisible);
}
LEXARO_CLASS_IMPL(TMyColorSet, TCbxCustomColorSet) {}

TMyToolPalette::TMyToolPalette(TComponent* owner) : TCbxCustomToolPalette(owner) {
  SetPaletteOptions(tpoCustomImages);
  SetOptions(Options() | cboToolbarStyle);
  OnCalcImageSize = [this](TObject*, TCanvas* canvas, int& w, int& h) { CalcImageSizeHandler(canvas, w, h); };
  // The grid can have more cells than captions. With 10 captions in 3 columns and 4 rows, cells 10
  // and 11 are hidden.
  OnGetCellVisible = [this](TObject*, int col, int row, bool& visible) {
    visible = CellNumber(col, row) < ItemCount();
  };
  OnDrawCellImage = [this](TObject*, TCanvas* canvas, const TRect& r, int col, int row, bool selected, bool hot,
                           bool enabled) { DrawCellImageHandler(canvas, r, col, row, selected, hot, enabled); };
  OnCellClick = [this](TObject*, int& col, int& row, bool& allowChange) {
    // Refusing the change keeps the click from selecting the cell. It goes to OnItemClick instead,
    // and a click on a cell without a caption is dropped.
    allowChange = false;
    int index = CellNumber(col, row);
    if (OnItemClick && index >= 0 && index < ItemCount())
      OnItemClick(this, FCaptions[static_cast<size_t>(index)].first, FCaptions[static_cast<size_t>(index)].second,
                  index);
  };
}

// Each generated setter ends in AutoArrange because that drops the cached cell size. It also works
// out the grid anew, so a layout made by ArrangeInRows has to be asked for again after a size
// changes.
#define MY_SETTER(Name, Field)                                                                                         \
  void TMyToolPalette::Set##Name(int v) {                                                                              \
    Field = v;                                                                                                         \
    AutoArrange();                                                                                                     \
  }
MY_SETTER(MarginHeight, FMarginHeight)
MY_SETTER(MaxCellHeight, FMaxCellHeight)
MY_SETTER(MarginWidth, FMarginWidth)
MY_SETTER(MaxCellWidth, FMaxCellWidth)
MY_SETTER(MinCellHeight, FMinCellHeight)
MY_SETTER(MinCellWidth, FMinCellWidth)
MY_SETTER(MinColumnCount, FMinColumnCount)
#undef MY_SETTER

void TMyToolPalette::SetTopToBottom(bool v) {
  FTopToBottom = v;
  AutoArrange();
}

// In a grid of 3 columns and 4 rows, column 2, row 1 is cell 2 * 4 + 1 = 9 when counting down the
// columns and 1 * 3 + 2 = 5 when counting along the rows. The result may lie past the last item,
// so test it before indexing the captions.
int TMyToolPalette::CellNumber(int col, int row) const {
  return FTopToBottom ? col * RowCount() + row : row * ColCount() + col;
}

// Makes the accessors by index throw for a bad number. The cell handlers test the range
// themselves, since a cell without a caption is normal there.
void TMyToolPalette::CheckIndex(int index) const {
  if (index < 0 || index >= ItemCount()) throw EListError("List index out of bounds (%d)", {index});
}

// Leaves the grid and the cached cell size as they are; call AutoArrange once the items are in.
void TMyToolPalette::AddItem(const std::string& caption, TObject* object, int imageIndex) {
  // The count before the append is the new item's number, so this has to come before the caption
  // is stored. A negative image index draws no image.
  FImageIndexes[ItemCount()] = imageIndex;
  FCaptions.emplace_back(caption, object);
}

std::string TMyToolPalette::GetItemText(int index) const {
  CheckIndex(index);
  return FCaptions[static_cast<size_t>(index)].first;
}

void TMyToolPalette::SetItemText(int index, const std::string& caption) {
  CheckIndex(index);
  FCaptions[static_cast<size_t>(index)].first = caption;
}

TObject* TMyToolPalette::GetItemObject(int index) const {
  CheckIndex(index);
  return FCaptions[static_cast<size_t>(index)].second;
}

void TMyToolPalette::ClearItems() {
  FCaptions.clear();
  FImageIndexes.clear();
  AutoArrange();
}

void TMyToolPalette::SetGrid(int cols, int rows, int cells) {
  // A grid that would go past the most columns or rows is reshaped so that
  // every cell keeps a place while there is room for it.
  if (cols > CbxMaxRowCol) {
    // With a limit of 100, 250 cells in one row become 100 columns and 3 rows.
    cols = CbxMaxRowCol;
    rows = (cells + cols - 1) / cols;
  }
  if (rows > CbxMaxRowCol) {
    // With the same limit, 1000 cells in 3 columns would need 334 rows, so the grid widens to 10
    // columns and 100 rows. Beyond 100 by 100 cells the clamps below win and the surplus has no
    // place.
    cols = ClampRowColCount(std::max(cols, (cells + CbxMaxRowCol - 1) / CbxMaxRowCol));
    rows = (cells + cols - 1) / cols;
  }
  SetColCount(ClampRowColCount(cols));
  SetRowCount(ClampRowColCount(rows));
}

void TMyToolPalette::AutoArrange() {
  int n = ItemCount();
  if (n > 0) {
    int a = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    // The square root rounded up, less about 58 percent of it, favours rows over columns. For 100
    // items, 10 - 5 gives 5 columns and 20 rows; for 10 items, 4 - 2 gives 2, which the default
    // minimum raises to 3, with 4 rows.
    int cols = ClampRowColCount(std::max(a - static_cast<int>(std::trunc(a * 0.58)), FMinColumnCount));
    SetGrid(cols, n / cols + (n % cols != 0 ? 1 : 0), n);
  }
  FCellSizeValid = false;
}

void TMyToolPalette::ArrangeInRows(int rows) {
  rows = std::max(rows, 1);
  int n = ItemCount();
  // 7 items in 3 rows need (7 - 1) / 3 + 1 = 3 columns; 2 items in 5 rows take one column and just
  // 2 rows. An empty list gives 0 rows here, which SetGrid clamps.
  SetGrid((n - 1) / rows + 1, std::min(n, rows), n);
}

void TMyToolPalette::CalcImageSizeHandler(TCanvas* canvas, int& width, int& height) {
  if (!FCellSizeValid) {
    if (FCaptions.empty()) {
      FCellWidth = 0;
      FCellHeight = 0;
    } else {
      TFontStyles style = canvas->Font()->Style();
      // Bold measuring leaves room for captions that OnPaintText turns bold. The canvas is the
      // caller's, so its style is put back after the loop.
      if (CalcTextAsBold) canvas->Font()->SetStyle(style | fsBold);
      int w = 0, h = 0;
      for (const auto& c : FCaptions) {
        TSize size = canvas->TextExtent(c.first);
        w = std::max(w, static_cast<int>(size.cx));
        h = std::max(h, static_cast<int>(size.cy));
      }
      // The maximum bounds text and margin together. With the defaults a caption 60 pixels wide
      // gives 68, and one of 300 is held at 200.
      FCellWidth = std::min(std::max(w, FMinCellWidth) + FMarginWidth, FMaxCellWidth);
      FCellHeight = std::min(std::max(h, FMinCellHeight) + FMarginHeight, FMaxCellHeight);
      if (CalcTextAsBold) canvas->Font()->SetStyle(style);
    }
    FCellSizeValid = true;
  }
  width = FCellWidth;
  height = FCellHeight;
  // Image room is added outside the cache, so another image list needs no new measurement, and its
  // width comes on top of MaxCellWidth.
  if (TCustomImageList* list = Images()) {
    width += list->Width() + 4;
    height = std::max(height, list->Height());
  }
}

// The enabled flag passed in is not used: a cell starts enabled and not pushed, and OnGetItemState
// may change all four flags before they reach the theme.
void TMyToolPalette::DrawCellImageHandler(TCanvas* canvas, const TRect& r, int col, int row, bool selected, bool hot,
                                          bool) {
  TCbxTheme* theme = CurrentTheme;
  int index = CellNumber(col, row);
  if (!theme || index < 0 || index >= ItemCount()) return;
  const std::string& caption = FCaptions[static_cast<size_t>(index)].first;
  uint32_t format = DT_WORD_ELLIPSIS | DT_NOCLIP;
  format |= FAlignment == taRightJustify ? DT_RIGHT : FAlignment == taCenter ? DT_CENTER : DT_LEFT;
  canvas->Brush()->SetStyle(bsClear);
  bool enabled = true, pushed = false;
  if (OnGetItemState) OnGetItemState(this, index, selected, hot, enabled, pushed);
  TCbxItemInfo info;
  info.ViewType = 0x2004;
  info.ItemOptions = CBX_IO_TOOLBARSTYLE;
  info.Enabled = enabled;
  info.Pushed = pushed;
  info.Checked = selected;
  info.HoverState = hot ? 2 : 0;
  // Set before OnPaintText runs, so that handler can replace the theme's colour.
  canvas->Font()->SetColor(theme->GetItemFontColor(info));
  // What OnPaintText makes of the font serves this cell alone: the caller's
  // style comes back afterwards (also when drawing fails).
  const TFontStyles callerStyle = canvas->Font()->Style();
  TCanvas* target = canvas;
  if (OnPaintText) OnPaintText(this, index, target);
  TRect textRect = r;
  TCustomImageList* list = Images();
  // With images 16 pixels wide the text starts 20 pixels in, and the image is drawn back at
  // r.Left. Cells without a valid image keep the indent, so left-aligned captions line up.
  if (list) textRect.Left += list->Width() + 4;
  struct TStyleAfter {
    TCanvas* Canvas;
    TFontStyles Style;
    ~TStyleAfter() { Canvas->Font()->SetStyle(Style); }
  } styleAfter{target, callerStyle};
  theme->DrawCaptionText(*target, textRect, info, caption, format, false);
  if (list) {
    auto found = FImageIndexes.find(index);
    int image = found == FImageIndexes.end() ? -1 : found->second;
    if (image >= 0 && image < list->Count()) list->Draw(*target, textRect.Left - list->Width() - 4, textRect.Top, image, true);
  }
}

TCbItemViewer* TMyToolPalette::CreateViewer(TCbView* view, int groupLevel) {
  return new TMyToolPaletteViewer(view, this, groupLevel);
}

void TMyToolPaletteViewer::DrawCell(TCanvas& canvas, const TRect& cellRect, const TCbxItemInfo& itemInfo, int col,
                                    int row) {
  // The handler changes a copy, which the inherited drawing then uses. The cast needs FItem to be
  // a TMyToolPalette, as it is for viewers made by CreateViewer.
  TCbxItemInfo info = itemInfo;
  if (auto* palette = static_cast<TMyToolPalette*>(FItem); palette->OnDrawCell)
    palette->OnDrawCell(palette, &canvas, cellRect, col, row, info);
  TCbxToolViewer::DrawCell(canvas, cellRect, info, col, row);
}

// ---- The reader's colour set -------------------------------------------------------------------

namespace {
// clang-format off
const struct { const char* Name; uint32_t Rgb; } FixedColors[2][8] = {
  {{"Rose", 0xFF99CC}, {"Tan", 0xFFCC99}, {"Light Yellow", 0xFFFF99}, {"Light Green", 0xCCFFCC},
   {"Pink", 0xFF00FF}, {"Gold", 0xFFCC00}, {"Yellow", 0xFFFF00}, {"Bright Green", 0x00FF00}},
  {{"Turquoise", 0x00FFFF}, {"Sky Blue", 0x00CCFF}, {"Plum", 0x993366}, {"Gray-25%", 0xC0C0C0},
   {"Light Turquoise", 0xCCFFFF}, {"Pale Blue", 0x99CCFF}, {"Lavender", 0xCC99FF}, {"Light gray", 0xEFEFEF}},
};
// clang-format on
} // namespace

TMyColorSet::TMyColorSet(TComponent* owner) : TCbxCustomColorSet(owner) { SetSize(8, 2); }

TMyColorSet* TMyColorSet::CreateFromList(TComponent* owner, const std::string& commaList) {
  auto* set = new TMyColorSet(owner);
  // The list object, even an empty one, is what switches GetColorInfo away from the fixed table.
  set->FList = std::make_unique<TStringList>();
  set->FList->SetCommaText(commaList);
  int count = set->FList->Count();
  // Rounds up to whole rows, at least one: 8 entries take 1 row, 9 take 2.
  set->SetSize(8, count == 0 ? 1 : (count - 1) / 8 + 1);
  return set;
}

void TMyColorSet::GetColorInfo(int col, int row, TColor& color, std::string& name) {
  name.clear();
  color = clNone;
  if (FList) {
    // Without this test column -1 of row 1 would come out as entry 7.
    if (col < 0 || row < 0) return;
    int i = row * 8 + col;
    if (i < FList->Count()) {
      name = "Custom";
      // The list is stored user data and this runs while painting: an entry
      // that is not a number is an invisible cell, never an error.
      int value = 0;
      if (TryStrToInt((*FList)[i], value)) color = value;
    } else {
      // Cells after the last entry fill up the row in white; 9 entries leave seven of them.
      name = "White";
      color = clWhite;
    }
    return;
  }
  if (col >= 0 && col < 8 && row >= 0 && row < 2) {
    // The table holds red in the high byte, as in Gold, while TColor has it in the low byte.
    color = CbxRgb(FixedColors[row][col].Rgb);
    name = FixedColors[row][col].Name;
  }
}
