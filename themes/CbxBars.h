// The themed toolbar (and menu bar), its view, the themed dock and the frame
// around floating toolbars and panels: they answer the view-type and colour
// queries, take border sizes and margins from the current theme, paint their
// backgrounds and frames through it, and follow theme changes.
#pragma once

#include "commandbars/CbDock.h"
#include "commandbars/CbToolbar.h"
#include "themes/CbxTheme.h"

enum TCbxItemTransparency : uint8_t { itAuto, itEnable, itDisable };

class TCbxToolbar;

class TCbxToolbarView : public TCbToolbarView {
public:
  TCbxToolbarView(TCbCustomToolbar* toolbar, TCbCustomItem* parentItem, bool trackPriority)
      : TCbToolbarView(toolbar, parentItem, trackPriority) {}
  LEXARO_CLASS_NAME(TCbxToolbarView)
  TRect GetMargins(TCbViewAxis orientation) override;
};

class TCbxChevronItem : public TCbChevronItem {
public:
  explicit TCbxChevronItem(TCbCustomToolbar* toolbar) : TCbChevronItem(toolbar) {}
  LEXARO_CLASS_NAME(TCbxChevronItem)
  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;
  TCbPopupWindow* NewPopupWindow(TCbView* parentView, bool customizing) override;
  void GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& placement) override;
};

class TCbxChevronItemViewer : public TCbChevronItemViewer {
public:
  using TCbChevronItemViewer::TCbChevronItemViewer;
  LEXARO_CLASS_NAME(TCbxChevronItemViewer)
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;
};

class TCbxToolbar : public TCbCustomToolbar {
  LEXARO_CLASS(TCbxToolbar)

public:
  explicit TCbxToolbar(TComponent* owner);
  ~TCbxToolbar() override;

  TCbxItemTransparency ItemTransparency() const { return FItemTransparency; }
  void SetItemTransparency(TCbxItemTransparency v);
  int SnapDistance() const { return FSnapDistance; }
  void SetSnapDistance(int v);
  TColor EffectiveColor() const { return FEffectiveColor; }

  int ViewType() const;
  void UpdateEffectiveColor();
  void BroadcastEffectiveColor();
  virtual void GetToolbarInfo(TCbxBarFrameInfo& info);

  void DrawNCArea(bool drawToDC, HDC dc, HRGN clip) override;
  void GetFloatingBorderSize(TPoint& size) override;
  TCbFloatingWindowParent* CreateFloatingWindowParent() override;
  void SetParent(TWinControl* parent) override;

  // On a dock whose background shows on its toolbars: paints the items now
  // and leaves only the background between them to be redrawn.
  void RepaintOverBackground();

protected:
  void HandleMessage(TMessage& msg) override;

private:
  void EraseBackground(HDC dc);
  TCbxItemTransparency FItemTransparency = itAuto;
  int FSnapDistance = 0;
  TColor FEffectiveColor = clBtnFace;
};

class TCbxDock : public TCbDock {
  LEXARO_CLASS(TCbxDock)

public:
  explicit TCbxDock(TComponent* owner);
  ~TCbxDock() override;

  bool UseParentBackground() const { return FUseParentBackground; }
  void SetUseParentBackground(bool v);
  // No Background, no colour of its own, and a theme that paints docks.
  bool ThemedBackground();

  bool UsingBackground() override;
  void DrawBackground(HDC dc, const TRect& drawRect) override;
  // While the dock handles a change of its own size.
  bool Resizing() const { return FResizing; }

protected:
  void HandleMessage(TMessage& msg) override;

private:
  // Lays out again the windows on this dock that are not themed toolbars.
  void RearrangeUnthemedWindows();

  bool FUseParentBackground = false;
  bool FMoving = false;
  bool FResizing = false;
};

class TCbxFloatingWindowParent : public TCbFloatingWindowParent {
  LEXARO_CLASS(TCbxFloatingWindowParent)

public:
  explicit TCbxFloatingWindowParent(TComponent* owner) : TCbFloatingWindowParent(owner) {}

  bool CloseButtonHover() const { return FCloseButtonHover; }
  int SnapDistance() const { return FSnapDistance; }
  void SetSnapDistance(int v) { FSnapDistance = v < 0 ? 0 : v; }
  void DrawNCArea(bool drawToDC, HDC dc, HRGN clip, TCbFrameParts redrawWhat) override;

protected:
  void HandleMessage(TMessage& msg) override;

private:
  void SetHover(bool v);
  bool FCloseButtonHover = false;
  int FSnapDistance = 0;
};

// Where a frame of size w x h moved to (x, y) snaps within snap pixels of
// the work area's edges; the left and top edges win over the right and
// bottom ones.
TPoint CbxSnapToWorkArea(TPoint p, TPoint size, const TRect& workArea, int snap);
