// "VazerizUD", which the reader offers as "Classic": button faces are
// vertical two-colour gradients inside one-pixel frames with cut, softened
// corners, drag handles are gradient bars, the status bar has a shaded top
// edge, menus show the selected row in the highlight and dotted separators.
// Docked toolbars keep a classic raised bevel. Its colours are a table made
// from the system colours, read through the flat themes' state rows.
#pragma once

#include <memory>

#include "themes/CbxTheme.h"

class TCbxVazerizUDTheme : public TCbxTheme {
public:
  explicit TCbxVazerizUDTheme(const std::string& name);
  ~TCbxVazerizUDTheme() override;
  TCbxVazerizUDTheme(const TCbxVazerizUDTheme&) = delete;
  TCbxVazerizUDTheme& operator=(const TCbxVazerizUDTheme&) = delete;
  LEXARO_CLASS_NAME(TCbxVazerizUDTheme)

  // The colour table (columns of the state rows: fill, text, frame).
  TColor MenuBarFill = clBtnFace;
  TColor ToolbarFill = clBtnFace;
  TColor PopupFill = clWindow;
  TColor PanelFill = clWindow;
  TColor EditFrameColor = clBtnShadow;
  TColor EditHotFrameColor = clBtnShadow;
  TColor PopupBorder = clBtnShadow;
  TColor MenuStateColors[4][3] = {};   // normal, disabled, hot, disabled and keyboard-selected
  TColor ButtonStateColors[8][3] = {}; // normal, disabled, checked, pushed, hot, disabled and
                                       // keyboard-selected, checked and hot, open
  TColor ShadeColor = clBtnShadow;

  // Column 0 fill, 1 text, 2 frame of the item's button row.
  TColor ButtonStateColor(const TCbxItemInfo& itemInfo, int column) const;
  // The same for any item: menu rows take the menu rows.
  TColor ItemStateColor(const TCbxItemInfo& itemInfo, int column) const;
  // Glyphs 0 close, 1 maximise, 2 minimise, 3 restore.
  static TCustomImageList* GlyphImages();

  void Dispatch(TMessage& msg) override;

  void GetImageShift(TCanvas& canvas, const TCbxItemInfo& itemInfo, TCustomImageList* imageList,
                     TPoint& offset) override;
  TColor GetItemBackColor(const TCbxItemInfo& itemInfo) override;
  TColor GetItemFontColor(const TCbxItemInfo& itemInfo) override;
  TColor GetImageBackColor(const TCbxItemInfo& itemInfo) override;
  void GetPartMargins(int marginId, TCbxMarginSet& margins) override;
  int GetPopupShadowKind() override { return 3; }
  void GetViewBorderSize(int viewType, TPoint& size) override;
  TColor GetViewBackColor(int viewType) override;
  void GetViewContentMargins(int viewType, TCbxMarginSet& margins) override;
  void DrawViewBackground(TCanvas& canvas, const TRect& dockRect, const TRect& clipRect, const TRect& paintRect,
                          TColor color, bool transparent, int viewType) override;
  void DrawItemButton(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  using TCbxTheme::DrawCaptionText;
  void DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, const std::wstring& caption,
                       uint32_t format, bool rotated) override;
  void DrawCheckGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawChevronGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawEditBoxFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                        const TCbxEditFrameInfo& editInfo) override;
  void DrawEditBoxButton(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                         const TCbxEditButtonInfo& buttonInfo) override;
  void DrawDockBackground(TCanvas& canvas, const TRect& clientRect, const TRect& drawRect, int dockPosition) override;
  void DrawPanelFrame(TCanvas& canvas, const TRect& r, const TCbxBarFrameInfo& info) override;
  void DrawDropDownGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info) override;
  bool DrawControlFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawImageGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, TCustomImageList* imageList,
                      int imageIndex) override;
  void DrawMDIButtonGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                          uint32_t buttonKind) override;
  void DrawMenuItemBack(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawMenuItemFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawScrollArrowButton(TCanvas& canvas, const TRect& r, int buttonType, bool hot) override;
  void DrawPopupFrame(TCanvas& canvas, const TRect& r, const TCbxPopupFrameInfo& info) override;
  void DrawSeparatorLine(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, bool horizontal,
                         bool lineSeparator) override;
  void DrawToolbarFrame(TCanvas& canvas, const TRect& r, const TCbxBarFrameInfo& info) override;
  void DrawCheckRadioBox(TCanvas& canvas, const TRect& r, int kind, int state, int extra) override;
  void DrawStatusBarPart(TCanvas& canvas, const TRect& r, int part) override;
  int GetMetricInt(int index) override;
  bool GetMetricBool(int index) override;

  virtual void RebuildColors();
};

std::unique_ptr<TCbxTheme> MakeVazerizUDTheme(const std::string& name);
