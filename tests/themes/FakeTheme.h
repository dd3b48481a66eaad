// A theme that paints nothing and records the system-change notices it gets,
// for the registry and switching tests.
#pragma once

#include <vector>

#include "themes/CbxTheme.h"

class TFakeTheme : public TCbxTheme {
public:
  explicit TFakeTheme(const std::string& name);
  ~TFakeTheme() override;

  // Every fake instance alive, and how many were ever built.
  static int Alive;
  static int Built;
  // Makes the next construction throw (a theme whose resources are missing).
  static bool FailNext;

  std::vector<WPARAM> SysChanges;
  // The button face as seen at the last colour rebuild (code 2).
  TColor Face = clNone;
  HBRUSH Brush = nullptr; // a GDI object per instance, for leak counting

  void Dispatch(TMessage& msg) override;

  void GetImageShift(TCanvas&, const TCbxItemInfo&, TCustomImageList*, TPoint&) override {}
  TColor GetItemBackColor(const TCbxItemInfo&) override { return Face; }
  TColor GetItemFontColor(const TCbxItemInfo&) override { return 0; }
  TColor GetImageBackColor(const TCbxItemInfo&) override { return 0; }
  void GetPartMargins(int, TCbxMarginSet&) override {}
  int GetPopupShadowKind() override { return 0; }
  void GetViewBorderSize(int, TPoint& size) override { size = TPoint{1, 1}; }
  TColor GetViewBackColor(int) override { return Face; }
  void GetViewContentMargins(int, TCbxMarginSet&) override {}
  void DrawViewBackground(TCanvas&, const TRect&, const TRect&, const TRect&, TColor, bool, int) override {}
  void DrawItemButton(TCanvas&, const TRect&, const TCbxItemInfo&) override {}
  using TCbxTheme::DrawCaptionText;
  void DrawCaptionText(TCanvas&, const TRect&, const TCbxItemInfo&, const std::wstring&, uint32_t, bool) override {}
  void DrawCheckGlyph(TCanvas&, const TRect&, const TCbxItemInfo&) override {}
  void DrawChevronGlyph(TCanvas&, const TRect&, const TCbxItemInfo&) override {}
  void DrawEditBoxFrame(TCanvas&, const TRect&, const TCbxItemInfo&, const TCbxEditFrameInfo&) override {}
  void DrawEditBoxButton(TCanvas&, const TRect&, const TCbxItemInfo&, const TCbxEditButtonInfo&) override {}
  void DrawDockBackground(TCanvas&, const TRect&, const TRect&, int) override {}
  void DrawPanelFrame(TCanvas&, const TRect&, const TCbxBarFrameInfo&) override {}
  void DrawDropDownGlyph(TCanvas&, const TRect&, const TCbxItemInfo&) override {}
  void DrawFloatingFrame(TCanvas&, const TRect&, const TCbxFloatFrameInfo&) override {}
  bool DrawControlFrame(TCanvas&, const TRect&, const TCbxItemInfo&) override { return false; }
  void DrawImageGlyph(TCanvas&, const TRect&, const TCbxItemInfo&, TCustomImageList*, int) override {}
  void DrawMDIButtonGlyph(TCanvas&, const TRect&, const TCbxItemInfo&, uint32_t) override {}
  void DrawMenuItemBack(TCanvas&, const TRect&, const TCbxItemInfo&) override {}
  void DrawMenuItemFrame(TCanvas&, const TRect&, const TCbxItemInfo&) override {}
  void DrawScrollArrowButton(TCanvas&, const TRect&, int, bool) override {}
  void DrawPopupFrame(TCanvas&, const TRect&, const TCbxPopupFrameInfo&) override {}
  void DrawSeparatorLine(TCanvas&, const TRect&, const TCbxItemInfo&, bool, bool) override {}
  void DrawToolbarFrame(TCanvas&, const TRect&, const TCbxBarFrameInfo&) override {}
  void DrawCheckRadioBox(TCanvas&, const TRect&, int, int, int) override {}
  void DrawStatusBarPart(TCanvas&, const TRect&, int) override {}
  int GetMetricInt(int) override { return -1; }
  bool GetMetricBool(int) override { return false; }
};

std::unique_ptr<TCbxTheme> MakeFakeTheme(const std::string& name);
// Registers name with the fake class unless it is registered already.
void EnsureFakeTheme(const std::string& name);
