// Tool palettes: an item that shows a grid of cells instead of one button,
// each cell hot, pushed or selected on its own; and the colour palette,
// whose cells are the colours of a colour set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "themes/CbxItems.h"

class TCbxCustomColorSet;

// A cell of a palette; no cell is column -1, row 0.
struct TCbxPaletteCell {
  int Col = -1;
  int Row = 0;
  bool operator==(const TCbxPaletteCell&) const = default;
};

// Column and row counts are kept in 1..100.
constexpr int CbxMinRowCol = 1, CbxMaxRowCol = 100;
int ClampRowColCount(int v);

using TCbxToolPaletteOptions = uint8_t;
enum : TCbxToolPaletteOptions {
  tpoCustomImages = 0x1, // cells are drawn by the owner, not from the image list
  tpoNoAutoSelect = 0x2, // a click does not change the selection
};

using TTPCalcSize = std::function<void(TObject* sender, TCanvas* canvas, int& width, int& height)>;
using TTPCellClick = std::function<void(TObject* sender, int& col, int& row, bool& allowChange)>;
using TTPDrawCellImage = std::function<void(TObject* sender, TCanvas* canvas, const TRect& r, int col, int row,
                                            bool selected, bool hot, bool enabled)>;
using TTPGetCellVisible = std::function<void(TObject* sender, int col, int row, bool& visible)>;
using TTPGetCellHint = std::function<void(TObject* sender, int col, int row, std::string& hintText)>;

class TCbxCustomToolPalette : public TCbxCustomItem {
  LEXARO_CLASS(TCbxCustomToolPalette)
public:
  explicit TCbxCustomToolPalette(TComponent* owner);

  int ColCount() const { return FColCount; }
  void SetColCount(int v);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int v);
  TCbxToolPaletteOptions PaletteOptions() const { return FPaletteOptions; }
  void SetPaletteOptions(TCbxToolPaletteOptions v);
  TCbxPaletteCell SelectedCell() const { return FSelectedCell; }
  void SetSelectedCell(TCbxPaletteCell cell);

  TTPCalcSize OnCalcImageSize;
  TNotifyEvent OnChange;
  TTPCellClick OnCellClick;
  TTPDrawCellImage OnDrawCellImage;
  TTPGetCellVisible OnGetCellVisible;
  TTPGetCellHint OnGetCellHint;

  virtual void DoCalcCellSize(TCanvas* canvas, int& width, int& height) {}
  virtual void DoCalcImageSize(TCanvas* canvas, int& width, int& height);
  virtual bool DoCellClick(int& col, int& row);
  virtual void FireChange();
  virtual void DoDrawCellImage(TCanvas* canvas, const TRect& r, int col, int row, const TCbxItemInfo& itemInfo);
  virtual void DoGetCellVisible(int col, int row, bool& visible);
  virtual void DoGetHint(TCbxPaletteCell cell, std::string& hintText);
  virtual void HandleClickCell(int col, int row);

  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;

protected:
  // Stores the selection without a notice.
  TCbxPaletteCell FSelectedCell;

private:
  uint8_t FColCount = 1;
  uint8_t FRowCount = 1;
  TCbxToolPaletteOptions FPaletteOptions = 0;
};

class TCbxToolPalette : public TCbxCustomToolPalette {
  LEXARO_CLASS(TCbxToolPalette)
public:
  explicit TCbxToolPalette(TComponent* owner) : TCbxCustomToolPalette(owner) {}
};

class TCbxToolViewer : public TCbxItemViewer {
public:
  TCbxToolViewer(TCbView* view, TCbCustomItem* item, int groupLevel);
  LEXARO_CLASS_NAME(TCbxToolViewer)

  void CalcSize(HDC dc, int& width, int& height) override;
  void Entering(TCbItemViewer* oldSelected) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void MouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu) override;
  void MouseMove(int x, int y) override;
  void MouseUp(int x, int y, bool mouseWasDownOnMenu) override;
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;

  virtual void CalcCellSize(TCanvas* canvas, int& width, int& height);
  virtual void CalcImageSize(TCanvas* canvas, int& width, int& height);
  virtual void GetCellRect(const TRect& viewerRect, int col, int row, TRect& cellRect);
  virtual void DrawCell(TCanvas& canvas, const TRect& cellRect, const TCbxItemInfo& itemInfo, int col, int row);
  virtual void DrawCellImage(TCanvas& canvas, const TRect& imageRect, const TCbxItemInfo& itemInfo, int col, int row);
  virtual bool IsCellVisible(TCbxPaletteCell cell);

  // The cell under a point relative to the viewer; none when no visible cell is there.
  TCbxPaletteCell CellAt(int x, int y);
  // The hint over a point relative to the viewer: the cell's rectangle (in
  // view coordinates) and text; an empty text away from the cells.
  std::string CellHint(TPoint p, TRect& hintRect);
  // Over a visible cell: that cell and its hint; elsewhere no text, held
  // for the pointer's pixel only, so that the next cell is asked again.
  void HintShow(THintInfo& info) override;
  TCbxPaletteCell HotCell() const { return FHotCell; }
  int CellWidth() const { return FCellWidth; }
  int CellHeight() const { return FCellHeight; }
  int LeftOffset() const { return FLeftOffset; }

protected:
  TCbxCustomToolPalette* Palette() const { return static_cast<TCbxCustomToolPalette*>(FItem); }

private:
  void SetHotCell(TCbxPaletteCell cell);
  int FCellHeight = 0, FCellWidth = 0;
  int FColCount = 1, FRowCount = 1;
  TCbxPaletteCell FHotCell;
  int FLeftOffset = 0;
};

class TCbxColorPalette : public TCbxCustomToolPalette {
  LEXARO_CLASS(TCbxColorPalette)
public:
  explicit TCbxColorPalette(TComponent* owner);
  ~TCbxColorPalette() override;

  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TCbxCustomColorSet* ColorSet() const { return FColorSet; }
  void SetColorSet(TCbxCustomColorSet* v);

  TColor GetCellColor(int col, int row) const;
  TCbxPaletteCell FindCell(TColor color) const;

  void DoCalcImageSize(TCanvas* canvas, int& width, int& height) override;
  void FireChange() override;
  void DoDrawCellImage(TCanvas* canvas, const TRect& r, int col, int row, const TCbxItemInfo& itemInfo) override;
  void DoGetCellVisible(int col, int row, bool& visible) override;
  void DoGetHint(TCbxPaletteCell cell, std::string& hintText) override;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TCbxCustomColorSet;
  TCbxCustomColorSet* EffectiveSet() const;
  TColor FColor = clNone;
  TCbxCustomColorSet* FColorSet = nullptr;
};

// (Sender, Col, Row, Color, Name)
using TCbxColorInfoEvent = std::function<void(TObject* sender, int col, int row, TColor& color, std::string& name)>;

class TCbxCustomColorSet : public TComponent {
  LEXARO_CLASS(TCbxCustomColorSet)
public:
  explicit TCbxCustomColorSet(TComponent* owner) : TComponent(owner) {}
  ~TCbxCustomColorSet() override;

  int ColCount() const { return FColCount; }
  void SetColCount(int v) { SetSize(v, FRowCount); }
  int RowCount() const { return FRowCount; }
  void SetRowCount(int v) { SetSize(FColCount, v); }
  TCbxColorInfoEvent OnGetColorInfo;

  virtual void SetSize(int cols, int rows);
  virtual std::string ColorToString(TColor color);
  virtual void GetColorInfo(int col, int row, TColor& color, std::string& name);
  TColor ColorAt(int col, int row);
  std::string NameAt(int col, int row);

private:
  friend class TCbxColorPalette;
  std::vector<TCbxColorPalette*> FPalettes;
  int FColCount = 0, FRowCount = 0;
};

// The 8 x 5 named colours of the formatting palettes.
class TCbxDefaultColorSet : public TCbxCustomColorSet {
  LEXARO_CLASS(TCbxDefaultColorSet)
public:
  explicit TCbxDefaultColorSet(TComponent* owner);
  void GetColorInfo(int col, int row, TColor& color, std::string& name) override;
};

// A colour from its 0xRRGGBB value.
TColor CbxRgb(uint32_t rrggbb);

// The process-wide default set (made on first use, lives for the whole run).
TCbxCustomColorSet* DefaultColorSet();
