// The flat themes. "FlatLX": flat bars in a light tint between the window and
// button-face colours, hot, checked and pushed items in a highlight tint
// inside a one-pixel highlight frame, menus with a full-height image column
// and popups with a one-pixel dark frame and a drop shadow. Everything it
// draws comes from one colour table made from the system colours.
// "NewFlatLX" keeps its menus and item states but gives bars, docks, panels,
// floating windows and the status bar the platform's own look.
#pragma once

#include <memory>

#include "themes/CbxTheme.h"

class TCustomImageList;
class TImageList;

// The window glyphs 0 close, 1 maximise, 2 minimise, 3 restore, 16 x 16,
// white where they are drawn (the transparent colour).
std::unique_ptr<TImageList> MakeWindowGlyphs();

// The state colours a theme with the flat themes' rows gives an item: its
// button row (an embedded item's empty fill is the toolbar fill, its frame
// the window frame when checked, else the button shadow where empty), and
// for any item its menu row when it is a menu row, else its button row.
TColor CbxButtonStateColor(const TColor (&rows)[8][3], TColor toolbarFill, const TCbxItemInfo& itemInfo, int column);
TColor CbxItemStateColor(const TColor (&menuRows)[4][3], const TColor (&buttonRows)[8][3], TColor toolbarFill,
                         const TCbxItemInfo& itemInfo, int column);
// (-1, -1) for an enabled hovered item that is neither checked nor pushed
// (or is pushed while it opens a pop-up), unless the list draws its own states.
TPoint CbxHoverImageShift(const TCbxItemInfo& itemInfo, TCustomImageList* imageList);
// A view's background from a theme's table: menu bars and other toolbars,
// list pop-ups (the window colour) and other pop-ups, dockable panels, and
// the button face for anything else.
TColor CbxTableViewBackColor(int viewType, TColor menuBarFill, TColor toolbarFill, TColor popupFill, TColor panelFill);
// The border of a floating toolbar or panel: the system's fixed frame (the
// sizing frame when resizable) less one pixel.
TPoint CbxFloatingBorderSize(int viewType);
// The clip rectangle within the paint rectangle filled with color, unless transparent.
void CbxFillViewBackground(TCanvas& canvas, const TRect& clipRect, const TRect& paintRect, TColor color,
                           bool transparent);

// What the two flat themes share: the colour table, its state rows and the
// painting of items, menus and popups.
class TCbxFlatSchemeTheme : public TCbxTheme {
public:
  ~TCbxFlatSchemeTheme() override;
  TCbxFlatSchemeTheme(const TCbxFlatSchemeTheme&) = delete;
  TCbxFlatSchemeTheme& operator=(const TCbxFlatSchemeTheme&) = delete;

  // The colour table (columns of the state rows: fill, text, frame).
  TColor MenuBarFill = clBtnFace;
  TColor ToolbarFill = clBtnFace;
  TColor PopupFill = clWindow;
  TColor PanelFill = clWindow;
  TColor PopupBorder = clBtnText;
  TColor FloatBarColors[2][3] = {};   // row 0 active, 1 inactive: border, caption, caption text
  TColor FloatPanelColors[2][3] = {}; // the same for floating dockable panels
  TColor MenuStateColors[4][3] = {};  // normal, disabled, hot, disabled and keyboard-selected
  TColor ButtonStateColors[8][3] = {}; // normal, disabled, checked, pushed, hot, disabled and
                                       // keyboard-selected, checked and hot, open
  TColor GripColor = clBtnText;
  TColor MenuSepColor = clBtnShadow;
  TColor BarSepColor = clBtnShadow;
  TColor ImageShadow = clBtnFace;
  TColor StatusFrameColor = clBtnShadow;

  // The row of ButtonStateColors an item's state picks.
  static int ButtonState(const TCbxItemInfo& itemInfo);
  // The row of MenuStateColors; -1 when the item is not a menu row.
  static int MenuState(const TCbxItemInfo& itemInfo);
  // Column 0 fill, 1 text, 2 frame of the item's button state.
  TColor ButtonStateColor(const TCbxItemInfo& itemInfo, int column) const;
  // The same for any item: menu rows take the menu states.
  TColor ItemStateColor(const TCbxItemInfo& itemInfo, int column) const;
  // Glyphs 0 close, 1 maximise, 2 minimise, 3 restore; one list per theme class.
  TCustomImageList* GlyphImages() const;

  void Dispatch(TMessage& msg) override;

  void GetImageShift(TCanvas& canvas, const TCbxItemInfo& itemInfo, TCustomImageList* imageList,
                     TPoint& offset) override;
  TColor GetItemBackColor(const TCbxItemInfo& itemInfo) override;
  TColor GetItemFontColor(const TCbxItemInfo& itemInfo) override;
  TColor GetImageBackColor(const TCbxItemInfo& itemInfo) override;
  void GetPartMargins(int marginId, TCbxMarginSet& margins) override;
  int GetPopupShadowKind() override { return 2; }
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
  void DrawDockBackground(TCanvas& canvas, const TRect& clientRect, const TRect& drawRect, int dockPosition) override {}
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

protected:
  // tintedToolbars: toolbars in a tint between the window and button-face
  // colours rather than the button face.
  TCbxFlatSchemeTheme(const std::string& name, bool tintedToolbars);
  bool FTintedToolbars;
  // Which class's glyph list the instance shares: the tinted one is FlatLX.
  int GlyphClass() const { return FTintedToolbars ? 0 : 1; }
  // The close button of a bar or panel caption in button state row (3
  // pressed, 4 hot, 0 otherwise): frame, fill and the close cross.
  void DrawCloseBox(HDC dc, TRect r, uint32_t closeState) const;
  // The size grip of a status bar, its face in face.
  static void DrawSizeGrip(HDC dc, const TRect& r, TColor face, int shift);
};

class TCbxFlatLXTheme : public TCbxFlatSchemeTheme {
public:
  explicit TCbxFlatLXTheme(const std::string& name) : TCbxFlatSchemeTheme(name, true) {}
  LEXARO_CLASS_NAME(TCbxFlatLXTheme)
};

class TCbxDefaultTheme;

class TCbxNewFlatLXTheme : public TCbxFlatSchemeTheme {
public:
  explicit TCbxNewFlatLXTheme(const std::string& name);
  ~TCbxNewFlatLXTheme() override;
  LEXARO_CLASS_NAME(TCbxNewFlatLXTheme)

  // Background and grip face of the status bar.
  TColor StatusBarFill = clBtnFace;
  // The right and bottom edge of a docked toolbar under visual styles for
  // a button face: a shaded face for the platform's two warm faces, else
  // the button shadow.
  static TColor ToolbarEdgeColor(TColor face);

  TColor GetViewBackColor(int viewType) override;
  using TCbxTheme::DrawCaptionText;
  void DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, const std::wstring& caption,
                       uint32_t format, bool rotated) override;
  void DrawDockBackground(TCanvas& canvas, const TRect& clientRect, const TRect& drawRect, int dockPosition) override;
  void DrawPanelFrame(TCanvas& canvas, const TRect& r, const TCbxBarFrameInfo& info) override;
  void DrawFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info) override;
  void DrawImageGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, TCustomImageList* imageList,
                      int imageIndex) override;
  void DrawToolbarFrame(TCanvas& canvas, const TRect& r, const TCbxBarFrameInfo& info) override;
  void DrawStatusBarPart(TCanvas& canvas, const TRect& r, int part) override;
  bool GetMetricBool(int index) override;
  void RebuildColors() override;

private:
  // Draws the bars, floating frames and status bar the platform's way.
  std::unique_ptr<TCbxDefaultTheme> FPlatform;
};

std::unique_ptr<TCbxTheme> MakeFlatLXTheme(const std::string& name);
std::unique_ptr<TCbxTheme> MakeNewFlatLXTheme(const std::string& name);
