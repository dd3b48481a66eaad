// An item that only shows a text: a caption in a toolbar or a menu, drawn by
// the current theme, horizontal or turned, with its own font adjustments and
// a margin. It cannot be selected or clicked.
#pragma once

#include "themes/CbxItems.h"

enum TCbxLabelOrientation : uint8_t { cbxoAuto, cbxoHorizontal, cbxoVertical };

class TCbxLabelItem : public TCbCustomItem {
  LEXARO_CLASS(TCbxLabelItem)
public:
  explicit TCbxLabelItem(TComponent* owner);
  ~TCbxLabelItem() override;

  // Each setter lays the bar out again, even for an unchanged value.
  void SetCaption(const std::string& v);
  TFontSettings* FontSettings() const { return FFontSettings.get(); }
  void SetFontSettings(const TFontSettings* value);
  int Margin() const { return FMargin; }
  void SetMargin(int v);
  // '&' marks an accelerator (underlined, not shown); off, the text is drawn as it is.
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool v);
  TCbxLabelOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TCbxLabelOrientation v);

  TAdjustFontEvent OnAdjustFont;

  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;

private:
  std::unique_ptr<TFontSettings> FFontSettings;
  int FMargin = 0;
  bool FShowAccelChar = true;
  TCbxLabelOrientation FOrientation = cbxoAuto;
};

class TCbxLabelItemViewer : public TCbItemViewer {
public:
  using TCbItemViewer::TCbItemViewer;
  LEXARO_CLASS_NAME(TCbxLabelItemViewer)

  void CalcSize(HDC dc, int& width, int& height) override;
  std::string GetCaptionText() const override;
  bool IsToolbarSize() const override;
  bool IsToolbarStyle() const override;
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;

  virtual bool IsHorizontal() const;
  virtual void AdjustLabelFont(TFont* font, uint32_t stateFlags);

private:
  TCbxLabelItem* Label() const { return static_cast<TCbxLabelItem*>(FItem); }
  // The kept canvas on dc with the view's font, colour and the label's adjustments.
  TCanvas& PrepareCanvas(HDC dc, TColor color, uint32_t stateFlags);
  TCbxKeptCanvas FCanvas;
};
