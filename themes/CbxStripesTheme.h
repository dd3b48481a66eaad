// The "StripesLX" theme: a classic look without the visual styles, bars,
// pop-ups and panels filled with fine horizontal stripes, frames with cut
// corners, and captions of panels and floating windows with a dotted grip
// beside a centred title.
#pragma once

#include "themes/CbxDefaultTheme.h"

class TCustomImageList;

class TCbxStripesLXTheme : public TCbxDefaultTheme {
public:
  explicit TCbxStripesLXTheme(const std::string& name);
  ~TCbxStripesLXTheme() override;
  LEXARO_CLASS_NAME(TCbxStripesLXTheme)

  TColor PanelBackColor = clBtnFace;
  TColor EdgeShadeColor = clBtnShadow;

  TColor GetItemFontColor(const TCbxItemInfo& itemInfo) override;
  int GetPopupShadowKind() override { return 3; }
  void GetViewBorderSize(int viewType, TPoint& size) override;
  TColor GetViewBackColor(int viewType) override;
  void DrawViewBackground(TCanvas& canvas, const TRect& dockRect, const TRect& clipRect, const TRect& paintRect,
                          TColor color, bool transparent, int viewType) override;
  void DrawItemButton(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  using TCbxTheme::DrawCaptionText;
  void DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, const std::wstring& caption,
                       uint32_t format, bool rotated) override;
  void DrawDockBackground(TCanvas& canvas, const TRect& clientRect, const TRect& drawRect, int dockPosition) override {}
  void DrawDropDownGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  bool DrawControlFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawImageGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, TCustomImageList* imageList,
                      int imageIndex) override;
  void DrawMDIButtonGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                          uint32_t buttonKind) override;
  void DrawMenuItemBack(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawMenuItemFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) override;
  void DrawPopupFrame(TCanvas& canvas, const TRect& r, const TCbxPopupFrameInfo& info) override;
  void DrawSeparatorLine(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, bool horizontal,
                         bool lineSeparator) override;
  void DrawStatusBarPart(TCanvas& canvas, const TRect& r, int part) override;
  void DrawToolbarFrame(TCanvas& canvas, const TRect& r, const TCbxBarFrameInfo& info) override;
  void DrawPanelFrame(TCanvas& canvas, const TRect& r, const TCbxBarFrameInfo& info) override;
  void DrawFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info) override;
  void DrawCheckRadioBox(TCanvas& canvas, const TRect& r, int kind, int state, int extra) override;
  void DrawScrollArrowButton(TCanvas& canvas, const TRect& r, int buttonType, bool hot) override;
  void DrawEditBoxFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                        const TCbxEditFrameInfo& editInfo) override;
  void DrawEditBoxButton(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                         const TCbxEditButtonInfo& buttonInfo) override;
  int GetMetricInt(int index) override;
  bool GetMetricBool(int index) override;
  void RebuildColors() override;
};

std::unique_ptr<TCbxTheme> MakeStripesLXTheme(const std::string& name);

// Fills r with base (unless clNone) and dots the centre of r deflated by
// inset: with a pattern of base's lighter and darker dots, or with
// highlight and shadow pixel pairs when base is clNone.
void FillGripDots(HDC dc, const TRect& r, TColor base, int inset);

// Draws a one-pixel outline of r (its right and bottom edges one pixel in)
// with the left corners cut by leftCut and the right ones by rightCut.
void FrameCutCorners(HDC dc, const TRect& r, int leftCut, int rightCut, TColor color);
