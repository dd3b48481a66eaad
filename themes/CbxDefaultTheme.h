// The built-in "Default" theme: command bars drawn the way the system draws
// its own, with the visual styles while they are active and the classic
// three-dimensional look otherwise; menus follow the system's flat-menu
// setting.
#pragma once

#include <functional>

#include "themes/CbxTheme.h"

class TCbxDefaultTheme : public TCbxTheme {
public:
  explicit TCbxDefaultTheme(const std::string& name);
  ~TCbxDefaultTheme() override;
  TCbxDefaultTheme(const TCbxDefaultTheme&) = delete;
  TCbxDefaultTheme& operator=(const TCbxDefaultTheme&) = delete;
  LEXARO_CLASS_NAME(TCbxDefaultTheme)

  // Colours rebuilt on every system colour, display or visual-style change.
  TColor BarFaceColor = clBtnFace;
  TColor PanelFaceColor = clBtnFace;
  TColor StatusFaceColor = clBtnFace;

  void Dispatch(TMessage& msg) override;

  void GetImageShift(TCanvas& canvas, const TCbxItemInfo& itemInfo, TCustomImageList* imageList,
                     TPoint& offset) override;
  TColor GetItemBackColor(const TCbxItemInfo& itemInfo) override;
  TColor GetItemFontColor(const TCbxItemInfo& itemInfo) override;
  TColor GetImageBackColor(const TCbxItemInfo& itemInfo) override;
  void GetPartMargins(int marginId, TCbxMarginSet& margins) override;
  int GetPopupShadowKind() override { return 1; }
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

std::unique_ptr<TCbxTheme> MakeDefaultTheme(const std::string& name);
// The Default theme's font of floating and docked-panel captions: the
// system's small-caption font as it was when first asked for (the default
// font when the system does not tell it), kept through system changes
// until FreeDefaultThemeCaptionFont.
HFONT DefaultThemeCaptionFont();
void FreeDefaultThemeCaptionFont();

// Terms the theme's rows are written in, for the themes built on this one.
inline bool CbxIsHot(const TCbxItemInfo& i) {
  return (i.Enabled && i.HoverState != 0) || (!i.Enabled && i.HoverState == 1);
}
inline bool CbxIsDown(const TCbxItemInfo& i) { return i.Pushed || i.Checked; }
inline bool CbxInMenuBar(const TCbxItemInfo& i) { return (i.ViewType & 0x1002) == 0x1002; }
inline bool CbxIsEmbedded(const TCbxItemInfo& i) { return (i.ViewType & 0x1200) == 0x1200; }
inline bool CbxInMenuPopup(const TCbxItemInfo& i) { return (i.ViewType & 0x2001) == 0x2001; }
inline bool CbxToolbarStyle(const TCbxItemInfo& i) { return (i.ItemOptions & CBX_IO_TOOLBARSTYLE) != 0; }

// Draws a visual-style part over r (nothing without the style data).
bool DrawStylePart(HTHEME data, HDC dc, int part, int state, const TRect& r);
// DrawEdge over r, which follows the edge when flags hold BF_ADJUST.
void CbxEdge(HDC dc, TRect& r, UINT edge, UINT flags);
// A filled ellipse in r, outline and inside in one colour.
void CbxFilledEllipse(HDC dc, const TRect& r, TColor color);
// The small caption font of docked panel captions: at least 8 points, never
// bold (the caller deletes it).
HFONT CreatePanelCaptionFont(HDC dc);
// A filled triangle, outline and inside in one colour.
void CbxTriangle(HDC dc, TPoint a, TPoint b, TPoint c, TColor color);
// Text in the canvas's font, set to color (rotated: top to bottom).
void CbxCanvasText(TCanvas& canvas, const std::wstring& text, const TRect& r, uint32_t format, bool rotated,
                   TColor color);

// An item caption in the platform's manner, in color: a down toolbar-style
// item's moved by (1, 1) (not on a flat-menu bar), a disabled one embossed
// without visual styles, a keyboard-selected disabled menu row plain.
void CbxPlatformCaption(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, const std::wstring& caption,
                        uint32_t format, bool rotated, TColor color);

// The part margins of the default look (the visual style's while active).
void CbxDefaultPartMargins(int marginId, TCbxMarginSet& margins);
// A floating window's classic frame: raised edge, the system's small caption
// and its close button, whatever the visual styles.
void CbxClassicFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info);

// A docked panel's classic frame: a face-coloured frame, a window-coloured
// one round the client, the raised caption strip in the face colour (a
// gradient of it under visual styles) with its close box (a visual-style
// button with styleButtons, else raised or sunken edges; drawCross puts the
// cross in the box) and the caption in captionFont, bottom to top when the
// caption runs down the left.
void CbxClassicPanelFrame(TCanvas& canvas, const TRect& rect, const TCbxBarFrameInfo& info, TColor face,
                          bool styleButtons, const std::function<void(HDC dc, TRect box)>& drawCross,
                          HFONT captionFont);
// The platform's drag handle across a docked toolbar's handle strip (r the
// bar inside its border): the rebar gripper with visual styles, else one or
// two raised bars; newFlat lifts the gripper of short bars off the bottom.
void CbxPlatformToolbarGrip(HDC dc, const TRect& r, const TRect& strip, const TCbxBarFrameInfo& info, bool newFlat);
// A size grip of nine diagonals into the corner (right, bottom), three
// passes of a first and a second colour; grips of 9 pixels and more leave a
// gap after each pass, of 13 and more one before the second colour too.
void CbxDiagonalGrip(HDC dc, int right, int bottom, int size, TColor first, TColor second);

// Selects font into dc for the scope, unless the context's font is already
// one of the same description (selecting a font, even the same, costs).
class TCbxFontSelection {
public:
  TCbxFontSelection(HDC dc, HFONT font);
  ~TCbxFontSelection();
  TCbxFontSelection(const TCbxFontSelection&) = delete;
  TCbxFontSelection& operator=(const TCbxFontSelection&) = delete;

private:
  HDC FDC;
  HGDIOBJ FOld = nullptr;
};
