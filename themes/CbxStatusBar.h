// The themed status bar: panels laid out left to right by their sizes and two
// priorities (panels of low view priority go when space is short, panels of
// high stretch priority take the spare width), each showing a caption, an
// image or a hosted control. The layout arithmetic is a plain function over
// records, so it is tested as a table.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Collection.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/StdCtrls.h"
#include "themes/CbxItems.h"
#include "themes/CbxTheme.h"

class TCbxCustomStatusBar;

// ---- Layout ---------------------------------------------------------------------

struct TCbxStatusPanelLayout {
  // In.
  int Size = 50;
  int MaxSize = 0; // 0: no limit
  int ViewPriority = 100;
  int StretchPriority = 0;
  // Out.
  int CurrentSize = 0;
  bool Shown = false;
  bool AtRightEdge = false;
  int Left = 0;
};

// Lays the panels out over avail pixels. A panel never grows past a non-zero
// MaxSize, even one at or below its Size: the spare width goes on to the next
// stretching panel instead.
void CbxArrangeStatusPanels(std::vector<TCbxStatusPanelLayout>& panels, int avail);

// ---- Panels -----------------------------------------------------------------------

enum TTextTruncation : uint8_t { ttNone, ttEndEllipsis, ttPathEllipsis };

class TCbxStatusPanel : public TCollectionItem {
  LEXARO_CLASS(TCbxStatusPanel)

public:
  explicit TCbxStatusPanel(TCollection* collection);
  ~TCbxStatusPanel() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  // The caption as shown, in any script; Caption is its 8-bit form.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v);
  const std::wstring& CaptionW() const { return FCaptionW; }
  void SetCaptionW(const std::wstring& v);
  TControl* Control() const { return FControl; }
  // EInvalidOperation "Can't insert own parent" for the bar or one of its
  // parents; a control another panel holds moves here.
  void SetControl(TControl* v);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  bool Framed() const { return FFramed; }
  void SetFramed(bool v);
  // Owned; its changes mark the panel changed.
  TFontSettings* FontSettings() const { return FFontSettings.get(); }
  void SetFontSettings(const TFontSettings* v);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  int MaxSize() const { return FMaxSize; }
  void SetMaxSize(int v);
  int ViewPriority() const { return FViewPriority; }
  void SetViewPriority(int v); // 0..100
  int Size() const { return FSize; }
  void SetSize(int v);
  int StretchPriority() const { return FStretchPriority; }
  void SetStretchPriority(int v); // 0..100
  int Tag() const { return FTag; }
  void SetTag(int v) { FTag = v; }
  TTextTruncation TextTruncation() const { return FTextTruncation; }
  void SetTextTruncation(TTextTruncation v);

  // Results of the last layout.
  const TRect& BoundsRect() const { return FBoundsRect; }
  int CurrentSize() const { return FCurrentSize; }
  bool Shown() const { return FShown; }
  bool AtRightEdge() const { return FAtRightEdge; }

  std::string DisplayName() const override;
  void Assign(const TPersistent& source) override;
  TCbxCustomStatusBar* StatusBar() const;

private:
  friend class TCbxCustomStatusBar;
  void MarkChanged() { Changed(false); }
  TAlignment FAlignment = taLeftJustify;
  std::string FCaption;
  std::wstring FCaptionW;
  TControl* FControl = nullptr;
  bool FEnabled = true;
  bool FFramed = true;
  std::unique_ptr<TFontSettings> FFontSettings;
  std::string FHint;
  int FImageIndex = -1;
  int FMaxSize = 0;
  int FViewPriority = 100;
  int FSize = 50;
  int FStretchPriority = 0;
  int FTag = 0;
  TTextTruncation FTextTruncation = ttNone;
  TRect FBoundsRect;
  int FCurrentSize = 0;
  bool FShown = false;
  bool FAtRightEdge = false;
};

class TCbxStatusPanels : public TCollectionOf<TCbxStatusPanel> {
public:
  explicit TCbxStatusPanels(TCbxCustomStatusBar* bar);
  LEXARO_CLASS_NAME(TCbxStatusPanels)
  TCbxCustomStatusBar* StatusBar() const { return FBar; }
  // Whether the panel's own constructor has run: a collection item joins its
  // collection (and reports the change) before its fields are set.
  bool IsReady(const TCollectionItem* item) const;

protected:
  void Update(TCollectionItem* item) override;

private:
  friend class TCbxStatusPanel;
  TCbxCustomStatusBar* FBar;
  std::vector<const TCollectionItem*> FReady;
};

using TSBAdjustContentRect = std::function<void(TObject* sender, TCbxStatusPanel* panel, TRect& r)>;
using TSBPanelEvent = std::function<void(TObject* sender, TCbxStatusPanel* panel)>;
using TSBAdjustFont = std::function<void(TObject* sender, TCbxStatusPanel* panel, TFont* font)>;

// ---- The bar ----------------------------------------------------------------------------

class TCbxCustomStatusBar : public TCustomControl {
  LEXARO_CLASS(TCbxCustomStatusBar)

public:
  explicit TCbxCustomStatusBar(TComponent* owner);
  ~TCbxCustomStatusBar() override;

  TCbxStatusPanels* Panels() const { return FPanels.get(); }
  void SetPanels(const TCbxStatusPanels* v);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool v);
  const std::string& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& v);
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool v);
  bool UseSystemFont() const { return FUseSystemFont; }
  void SetUseSystemFont(bool v);
  bool FixAlign() const { return FFixAlign; }
  void SetFixAlign(bool v) { FFixAlign = v; }

  TSBAdjustContentRect OnAdjustContentRect;
  TSBPanelEvent OnPanelClick;
  TSBPanelEvent OnPanelDblClick;
  TSBAdjustFont OnAdjustFont;

  // The first shown panel whose rectangle holds client point p; null when none.
  TCbxStatusPanel* PanelAt(TPoint p) const;
  // Whether the size grip is shown, and where (client co-ordinates).
  bool SizeGripShown() const;
  TRect SizeGripRect() const;
  const TCbxMarginSet& PanelMargins() const { return FMargins; }

  virtual void AdjustContentRect(TCbxStatusPanel* panel, TRect& r);
  virtual void DoAdjustFont(TCbxStatusPanel* panel, TFont* font);
  virtual void DoPanelClick(TCbxStatusPanel* panel);
  virtual void DoPanelDblClick(TCbxStatusPanel* panel);
  virtual void DrawPanelContent(TRect r, TCbxStatusPanel* panel, bool isLast);
  virtual void ArrangePanels();
  virtual void RealignPanels();
  // The panels keep their reading order and hosted controls their panels:
  // mirroring the bar's children would tear them from their panels.
  void FlipChildren(bool) override {}

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  void Resize() override;
  void Paint() override;
  void Click() override;
  void DblClick() override;
  void AlignControls(TControl* control, TRect& rect) override;
  // With the system's font only the bar's top moves with the scale.
  void ChangeScale(int m, int d) override;

private:
  friend class TCbxStatusPanel;
  TCbxStatusPanel* PanelOfControl(const TControl* control) const;
  TFont* PanelFont(TCbxStatusPanel* panel);
  std::unique_ptr<TCbxStatusPanels> FPanels;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  bool FSimplePanel = false;
  std::string FSimpleText;
  bool FSizeGrip = true;
  bool FUseSystemFont = false;
  bool FFixAlign = false;
  TCbxMarginSet FMargins;
  bool FPlacingControls = false;
  std::unique_ptr<TFont> FPaintFont;
};

class TCbxStatusBar : public TCbxCustomStatusBar {
  LEXARO_CLASS(TCbxStatusBar)

public:
  explicit TCbxStatusBar(TComponent* owner) : TCbxCustomStatusBar(owner) {}
};
