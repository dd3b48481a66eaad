// The reader's caption palette: a tool palette whose cells are captions
// (each with an optional object and image) drawn like menu items, where a
// click reports the cell rather than selecting it; and the colour set the
// reader gives its colour palettes (fixed light colours, or the recent ones).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include "themes/CbxToolPalette.h"

// (Sender, AName, AObject, AIndex)
using TOnItemClickEvent = std::function<void(TObject* sender, const std::string& name, TObject* object, int index)>;
// (Sender, Item, Selected, Hot, Enabled, Pushed)
using TOnGetItemStateEvent =
    std::function<void(TObject* sender, int item, bool& selected, bool& hot, bool& enabled, bool& pushed)>;
// (Sender, TargetCanvas, CellRect, Col, Row, ItemInfo)
using TOnDrawCellEvent = std::function<void(TObject* sender, TCanvas* canvas, const TRect& cellRect, int col, int row,
                                            TCbxItemInfo& itemInfo)>;
// (Sender, Item, TargetCanvas)
using TOnPaintTextEvent = std::function<void(TObject* sender, int item, TCanvas*& canvas)>;

class TMyToolPalette : public TCbxCustomToolPalette {
  LEXARO_CLASS(TMyToolPalette)
public:
  explicit TMyToolPalette(TComponent* owner);

  bool TopToBottom() const { return FTopToBottom; }
  void SetTopToBottom(bool v);
  bool CalcTextAsBold = false;
  int MarginHeight() const { return FMarginHeight; }
  void SetMarginHeight(int v);
  int MaxCellHeight() const { return FMaxCellHeight; }
  void SetMaxCellHeight(int v);
  int MarginWidth() const { return FMarginWidth; }
  void SetMarginWidth(int v);
  int MaxCellWidth() const { return FMaxCellWidth; }
  void SetMaxCellWidth(int v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v) { FAlignment = v; }
  int MinCellWidth() const { return FMinCellWidth; }
  void SetMinCellWidth(int v);
  int MinCellHeight() const { return FMinCellHeight; }
  void SetMinCellHeight(int v);
  int MinColumnCount() const { return FMinColumnCount; }
  void SetMinColumnCount(int v);

  TOnItemClickEvent OnItemClick;
  TOnGetItemStateEvent OnGetItemState;
  TOnDrawCellEvent OnDrawCell;
  TOnPaintTextEvent OnPaintText;

  void AddItem(const std::string& caption, TObject* object, int imageIndex);
  int ItemCount() const { return static_cast<int>(FCaptions.size()); }
  std::string GetItemText(int index) const;
  void SetItemText(int index, const std::string& caption);
  TObject* GetItemObject(int index) const;
  void ClearItems();
  // About as many columns as rows (at least MinColumnCount); all counts stay in 1..100.
  void AutoArrange();
  // Fills the cells down rows (at least 1) rows, with as many columns as needed.
  void ArrangeInRows(int rows);
  // The number of the cell at (col, row), following TopToBottom.
  int CellNumber(int col, int row) const;

  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;

private:
  void CalcImageSizeHandler(TCanvas* canvas, int& width, int& height);
  void DrawCellImageHandler(TCanvas* canvas, const TRect& r, int col, int row, bool selected, bool hot, bool enabled);
  void CheckIndex(int index) const;
  // Sets the two counts inside their range, widening the grid when the
  // cells would need more than the most rows.
  void SetGrid(int cols, int rows, int cells);

  bool FTopToBottom = true;
  std::vector<std::pair<std::string, TObject*>> FCaptions;
  std::map<int, int> FImageIndexes; // cell number -> image index
  bool FCellSizeValid = false;
  int FCellWidth = 0, FCellHeight = 0;
  int FMarginHeight = 2, FMaxCellHeight = 30, FMarginWidth = 8, FMaxCellWidth = 200;
  TAlignment FAlignment = taLeftJustify;
  int FMinCellWidth = 5, FMinCellHeight = 12, FMinColumnCount = 3;
};

class TMyToolPaletteViewer : public TCbxToolViewer {
public:
  using TCbxToolViewer::TCbxToolViewer;
  LEXARO_CLASS_NAME(TMyToolPaletteViewer)
  void DrawCell(TCanvas& canvas, const TRect& cellRect, const TCbxItemInfo& itemInfo, int col, int row) override;
};

class TMyColorSet : public TCbxCustomColorSet {
  LEXARO_CLASS(TMyColorSet)
public:
  // The fixed 8 x 2 set of light colours.
  explicit TMyColorSet(TComponent* owner);
  // The colours of a comma-separated list of decimal colour values, 8 a row.
  static TMyColorSet* CreateFromList(TComponent* owner, const std::string& commaList);
  void GetColorInfo(int col, int row, TColor& color, std::string& name) override;

private:
  // Nil for the fixed set.
  std::unique_ptr<TStringList> FList;
};
