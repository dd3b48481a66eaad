// Dockable panels that host ordinary controls (a themed frame with a caption
// and close button while docked, remembered sizes for each docking situation,
// edge resizing, size limits, six layout keys of their own), and the
// multi-dock that lays several panels out in one row along its edge, with
// split resizing between neighbours. The share-out of a dock's length and a
// split drag's redistribution are plain functions over records, tested as
// tables.
#pragma once

#include <functional>
#include <vector>

#include "commandbars/CbDock.h"
#include "themes/CbxTheme.h"

class TCbxMultiDock;

// ---- Lengths along a multi-dock -------------------------------------------------------

struct TCbxSplitRecord {
  int Min = 0;
  int Max = 0; // below Min (0: unset): the available length
  int Length = 0;
  // Out.
  int Position = 0;
};

// The panels' wanted lengths clamped into their limits and then stretched or
// squeezed so that the row fills avail; every remainder of a share is handed
// out by rounded running totals (halves to even).
void CbxArrangeSplits(std::vector<TCbxSplitRecord>& records, int avail);

struct TCbxSplitTrack {
  int StartLength = 0;
  int Min = 0;
  int Max = 0;
  // Out.
  int Length = 0;
  int Position = 0;
};

// One step of a split drag: the boundary after record k moved by delta from
// where it started. The leading side (k down to 0) grows, the trailing side
// (k + 1 up) shrinks, each within its limits; a move the trailing side
// cannot absorb is cut down to what it can.
void CbxSplitStep(std::vector<TCbxSplitTrack>& records, int k, int delta);

// The largest length a docked panel may take along one axis: its present
// length plus the free space the form's centre keeps beyond 32 pixels, so
// the panel never covers the other docks or the form's content.
int CbxDockedResizeLimit(int currentLength, int formClientLength, int otherAlignedLength);

// ---- The dockable panel ------------------------------------------------------------

enum TDPCaptionRotation : uint8_t { dpcrAuto, dpcrAlwaysHorz, dpcrAlwaysVert };
using TDockKinds = uint8_t;
enum : TDockKinds { dkStandardDock = 1, dkMultiDock = 2 };
enum TCbxResizingStage : uint8_t { rsBeginResizing, rsResizing, rsEndResizing };
using TCbxDockedResizing = std::function<void(TObject* sender, bool vertical, int& newSize, TCbxResizingStage stage,
                                              bool& allowResize)>;

// Hit codes of the boundaries to neighbouring panels.
enum : int { HT_CBX_SPLITLEFT = 86, HT_CBX_SPLITRIGHT = 87, HT_CBX_SPLITTOP = 88, HT_CBX_SPLITBOTTOM = 89 };

// 1 under the "NewFlatLX" theme, else 2; shared by all panels.
extern int DockPanelFrameWidth;
void UpdateDockPanelFrameWidth();

class TCbxDockablePanel : public TCbCustomDockableWindow {
  LEXARO_CLASS(TCbxDockablePanel)
  friend class TCbxMultiDock;

public:
  explicit TCbxDockablePanel(TComponent* owner);
  ~TCbxDockablePanel() override;

  int BorderSize() const { return FBorderSize; }
  void SetBorderSize(int v);
  TDPCaptionRotation CaptionRotation() const { return FCaptionRotation; }
  void SetCaptionRotation(TDPCaptionRotation v);
  int DockedWidth() const { return FDockedWidth; }
  void SetDockedWidth(int v);
  int DockedHeight() const { return FDockedHeight; }
  void SetDockedHeight(int v);
  int FloatingWidth() const { return FFloatingWidth; }
  void SetFloatingWidth(int v);
  int FloatingHeight() const { return FFloatingHeight; }
  void SetFloatingHeight(int v);
  int MinClientWidth() const { return FMinClientWidth; }
  void SetMinClientWidth(int v);
  int MinClientHeight() const { return FMinClientHeight; }
  void SetMinClientHeight(int v);
  int MaxClientWidth() const { return FMaxClientWidth; }
  void SetMaxClientWidth(int v) { FMaxClientWidth = v; }
  int MaxClientHeight() const { return FMaxClientHeight; }
  void SetMaxClientHeight(int v) { FMaxClientHeight = v; }
  bool SmoothDockedResize() const { return FSmoothDockedResize; }
  void SetSmoothDockedResize(bool v) { FSmoothDockedResize = v; }
  int SnapDistance() const { return FSnapDistance; }
  void SetSnapDistance(int v);
  bool ShowCaptionWhenDocked() const { return FShowCaptionWhenDocked; }
  void SetShowCaptionWhenDocked(bool v);
  int SplitWidth() const { return FSplitWidth; }
  void SetSplitWidth(int v);
  int SplitHeight() const { return FSplitHeight; }
  void SetSplitHeight(int v);
  TDockKinds SupportedDocks() const { return FSupportedDocks; }
  void SetSupportedDocks(TDockKinds v) { FSupportedDocks = v; }
  TColor EffectiveColor() const { return FEffectiveColor; }
  bool Resizing() const { return FResizing; }

  TCbxDockedResizing OnDockedResizing;

  int PanelViewType() const;
  void UpdateEffectiveColor();
  void BroadcastEffectiveColor();
  void CalcPanelSize(TCbDock* dock, TPoint& size);
  // Docked hit code of a screen point (the client area answers HTCLIENT).
  int DockedHitTest(TPoint p);

  virtual bool BeginDockedResize(bool vertical);
  virtual bool DockedResizeStep(bool vertical, int& newSize);
  virtual bool EndDockedResize(bool vertical);
  virtual void GetDockPanelInfo(TCbxBarFrameInfo& info);
  virtual bool IsVerticalCaption() const;

  // Edge: 0 top, 1 bottom, 2 left, 3 right.
  bool CanSplitAt(int edge);
  void TrackSplitResize(int hitCode);
  void TrackEdgeResize(int hitCode);

  // ---- The content contract ----
  void GetNCSize(TPoint& size) const override;
  bool CanDockTo(TCbDock* dock) override;
  void ArrangeContents(bool apply, TCbDockPlacement current, bool wouldBeFloating, TCbDock* wouldBeDock,
                       TPoint& size) override;
  void DrawNCArea(bool drawToDC, HDC dc, HRGN clip) override;
  void GetBaseSize(TPoint& size) override;
  void GetDockedCloseButtonRect(bool leftRight, TRect& r) override;
  void GetMinMaxSize(int& minClientWidth, int& minClientHeight, int& maxClientWidth, int& maxClientHeight) override;
  void SizeChanging(int newWidth, int newHeight) override;
  void GetFloatingBorderSize(TPoint& size) override;
  void ReadPositionData(TCbLayoutReadAccess& access) override;
  void WritePositionData(TCbLayoutWriteAccess& access) override;
  void SetParent(TWinControl* parent) override;
  TCbFloatingWindowParent* CreateFloatingWindowParent() override;

protected:
  void HandleMessage(TMessage& msg) override;
  void AlignControls(TControl* control, TRect& rect) override;
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) override;
  void Loaded() override;

private:
  void SetBoundsLocked(int left, int top, int width, int height);
  // OnDockedResizing at the beginning or end of an edge drag; the size the
  // handler leaves is taken when it allows.
  bool NotifyResizeStage(bool vertical, TCbxResizingStage stage);
  void RecalcFrameKeepClient(TWinControl* window);
  // Along the dock: min and max lengths (frame included; max 0 when unset).
  void GetSplitLimits(bool vertical, int& minLength, int& maxLength);
  int FBorderSize = 0;
  TDPCaptionRotation FCaptionRotation = dpcrAuto;
  int FDockedWidth = 128;
  int FDockedHeight = 128;
  TColor FEffectiveColor = clBtnFace;
  int FFloatingWidth = 0;
  int FFloatingHeight = 0;
  bool FResizing = false;
  int FMinClientWidth = 32;
  int FMinClientHeight = 32;
  int FMaxClientWidth = 0;
  int FMaxClientHeight = 0;
  bool FSmoothDockedResize = true;
  int FSnapDistance = 0;
  bool FShowCaptionWhenDocked = true;
  int FSplitHeight = 0;
  int FSplitWidth = 0;
  TDockKinds FSupportedDocks = dkStandardDock | dkMultiDock;
  bool FSizeUpdating = false;
  // The client size the panel had when last docked, and whether that dock was
  // horizontal (1) or vertical (2): floating happens after the panel left
  // its dock, and its first floating size derives from there.
  TPoint FDockedClient;
  int FDockedKind = 0;
};

// ---- The multi-dock --------------------------------------------------------------

class TCbxMultiDock : public TCbDock {
  LEXARO_CLASS(TCbxMultiDock)

public:
  explicit TCbxMultiDock(TComponent* owner);

  bool AcceptsDockableWindow(TCbCustomDockableWindow* window) override;
  int RememberedThickness() const { return FRememberedThickness; }
  bool IsVertical() const { return Position() == dpLeft || Position() == dpRight; }
  // The length the panels share: the client extent along the dock.
  int AvailableLength() const;
  // Each panel's length and thickness become its split size and bounds, and
  // the dock is arranged again.
  void ApplySplitSizes(const std::vector<TCbxDockablePanel*>& panels, const std::vector<TCbxSplitTrack>& tracks,
                       const std::vector<int>& thickness);

protected:
  void ArrangeNow() override;
  void HandleMessage(TMessage& msg) override;

private:
  int FRememberedThickness = 0;
};
