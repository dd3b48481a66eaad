// Docks and dockable windows: a dock is a control along one edge of a form
// that lays out its windows in rows; a dockable window sits in a dock,
// floats in a small tool frame of its own, or is a plain child of its form,
// and moves between those places keeping its window handle (its child
// controls and their state survive). The row arithmetic is in CbDockLayout,
// saving and restoring positions in CbLayoutStore.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"

class TCbDock;
class TCbCustomDockableWindow;
class TCbFloatingWindowParent;

// ---- Shared types ----------------------------------------------------------------

enum TCbDockPosition : uint8_t { dpTop, dpBottom, dpLeft, dpRight };
using TCbDockableTo = uint8_t; // bit (1 << TCbDockPosition)
constexpr TCbDockableTo DockableToBit(TCbDockPosition p) { return static_cast<TCbDockableTo>(1u << p); }
constexpr TCbDockableTo cbDockableToAll = 0x0F;

using TCbDockBoundLines = uint8_t;
enum : TCbDockBoundLines { blTop = 1, blBottom = 2, blLeft = 4, blRight = 8 };

enum TCbDockMode : uint8_t { dmCanFloat, dmCannotFloat, dmCannotFloatOrChangeDocks };
enum TCbDragHandleStyle : uint8_t { dhDouble, dhNone, dhSingle };
enum TCbFloatingMode : uint8_t { fmOnTopOfParentForm, fmOnTopOfAllForms };
enum TCbShrinkMode : uint8_t { cbsmNone, cbsmWrap, cbsmChevron };
enum TCbDockPlacement : uint8_t { plNone, plFloating, plHorizontal, plVertical };

using TCbResizeStyles = uint8_t;
enum : TCbResizeStyles { drsEightCorner = 1, drsClipCursor = 2 };

// The edge a floating frame is sized from: the frame's hit codes HTLEFT ..
// HTBOTTOMRIGHT minus 10.
enum TCbSizingEdge : uint8_t { seLeft, seRight, seTop, seTopLeft, seTopRight, seBottom, seBottomLeft, seBottomRight };

using TCbFrameParts = uint8_t;
enum : TCbFrameParts { fpBorder = 1, fpCaption = 2, fpCloseButton = 4, fpAllParts = 7 };

// Private hit-test codes of docked windows and floating frames.
enum TCbDockableWindowHitCode : int { HT_CB_DRAG = 2000, HT_CB_CLOSE = 2001, HT_CB_CAPTION = 2002 };

TCbDockPlacement DockPlacementOf(const TCbDock* dock, bool floating);

// Drag-handle width of the docked frame, and where its first grip bar starts
// (-1: no grip).
int DragHandleWidth(bool closeButtonWhenDocked, TCbDragHandleStyle style);
int DragHandleGripOffset(bool closeButtonWhenDocked, TCbDragHandleStyle style);

// ---- Layout persistence records ------------------------------------------------------

// How a window's own position keys are read and written: the callbacks take
// the window's Name and the record's Data.
struct TCbLayoutReadAccess {
  int (*ReadInt)(const std::string& windowName, const std::string& key, int defaultValue, void* data) = nullptr;
  std::string (*ReadString)(const std::string& windowName, const std::string& key, const std::string& defaultValue,
                            void* data) = nullptr;
  void* Data = nullptr;
};
struct TCbLayoutWriteAccess {
  void (*WriteInt)(const std::string& windowName, const std::string& key, int value, void* data) = nullptr;
  void (*WriteString)(const std::string& windowName, const std::string& key, const std::string& value,
                      void* data) = nullptr;
  void* Data = nullptr;
};

// ---- Dock background -------------------------------------------------------------------

// A background shared by a dock and its windows; the program ships none,
// themes supply one.
class TCbBasicBackground : public TComponent {
  LEXARO_CLASS(TCbBasicBackground)

public:
  explicit TCbBasicBackground(TComponent* owner) : TComponent(owner) {}
  virtual void RenderBackground(HDC dc, const TRect& drawRect) = 0;
  virtual HPALETTE BackgroundPalette() = 0;
  virtual void AddChangeHandler(void* owner, TNotifyEvent handler) = 0;
  virtual void SystemColorsChanged() = 0;
  virtual void RemoveChangeHandler(void* owner) = 0;
  virtual bool InUse() = 0;
};

// ---- Docks ----------------------------------------------------------------------------

using TCbInsertRemoveEvent = std::function<void(TObject* sender, bool inserting, TCbCustomDockableWindow* bar)>;
using TCbRequestDockEvent = std::function<void(TObject* sender, TCbCustomDockableWindow* bar, bool& accept)>;

class TCbDock : public TCustomControl {
  LEXARO_CLASS(TCbDock)
  friend class TCbCustomDockableWindow;
  friend class TCbDragLoop;

public:
  explicit TCbDock(TComponent* owner);
  ~TCbDock() override;

  TCbDockPosition Position() const { return FPosition; }
  // EInvalidOperation while the dock holds controls.
  void SetPosition(TCbDockPosition v);
  bool AllowDrag() const { return FAllowDrag; }
  void SetAllowDrag(bool v);
  TCbDockBoundLines BoundLines() const { return FBoundLines; }
  void SetBoundLines(TCbDockBoundLines v);
  TCbBasicBackground* Background() const { return FBackground; }
  void SetBackground(TCbBasicBackground* v);
  bool BackgroundOnToolbars() const { return FBackgroundOnToolbars; }
  void SetBackgroundOnToolbars(bool v);
  bool FixAlign() const { return FFixAlign; }
  void SetFixAlign(bool v);
  bool LimitToOneRow() const { return FLimitToOneRow; }
  void SetLimitToOneRow(bool v) { FLimitToOneRow = v; }

  TCbInsertRemoveEvent OnInsertRemoveBar;
  TCbRequestDockEvent OnRequestDock;

  // Drag state shared with the drag loop.
  bool SplitPossible() const { return FSplitPossible; }
  bool SplitMode() const { return FSplitMode; }
  void SetSplitMode(bool v) { FSplitMode = v; }
  TCbCustomDockableWindow* MovingWindow() const { return FMovingWindow; }
  void SetMovingWindow(TCbCustomDockableWindow* v) { FMovingWindow = v; }
  bool CommitPositions() const { return FCommitPositions; }
  void SetCommitPositions(bool v) { FCommitPositions = v; }

  void BeginUpdate();
  void EndUpdate();
  int ArrangeLockCount() const { return FArrangeLockCount; }
  int BoundLineWidth() const { return FBoundLineWidth; }
  int BoundLineHeight() const { return FBoundLineHeight; }

  int GetVisibleWindowCount() const { return static_cast<int>(FVisibleWindows.size()); }
  // EListError when index is out of range. Index order is (row, position).
  TCbCustomDockableWindow* GetVisibleWindow(int index) const;
  // Every window assigned to the dock (docked here, or keeping it as LastDock).
  const std::vector<TCbCustomDockableWindow*>& WindowList() const { return FWindowList; }
  bool HasVisibleWindows() const;
  void ChangeWindowList(bool insert, TCbCustomDockableWindow* window);
  void UpdateVisibleList(TCbCustomDockableWindow* window, bool forceRemove);
  // Resizes the dock keeping its outer edge in place.
  void ChangeDockSize(int newWidth, int newHeight);
  int GetRowThickness(int row, bool& fullSizeRow) const;
  int GetRowCrossSize(int row, const TCbCustomDockableWindow* excludeWindow) const;
  int GetHighestRow(bool arranged) const;
  int RowAtOffset(int offset) const;
  void CommitArrangedPositions();
  void InvalidateBackground();
  void RelayMessageToWindows(TMessage& msg);

  // EInvalidOperation inside a dockable window or another dock.
  void SetParent(TWinControl* parent) override;

  virtual bool AcceptsDockableWindow(TCbCustomDockableWindow* window);
  virtual void DrawBackground(HDC dc, const TRect& drawRect);
  virtual bool UsingBackground();
  virtual void ArrangeToolbars();
  // The palette the dock's background paints with (when one is in use), or
  // none.
  HPALETTE GetPalette();

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  virtual void DrawNCArea(bool drawToDC, HDC dc, HRGN clip);
  // The arrangement itself, run by ArrangeToolbars with arranging locked;
  // docks that lay their windows out their own way replace it.
  virtual void ArrangeNow();
  // For those docks: the lists, and a window's place written without a new
  // arrangement.
  std::vector<TCbCustomDockableWindow*>& MutableWindowList() { return FWindowList; }
  std::vector<TCbCustomDockableWindow*>& MutableVisibleList() { return FVisibleWindows; }
  static void SetWindowPlace(TCbCustomDockableWindow* w, int row, int pos);
  static void SetArrangedPlace(TCbCustomDockableWindow* w, int row, int pos);

private:
  void BackgroundChanged();
  TCbDockPosition FPosition = dpTop;
  bool FAllowDrag = true;
  TCbDockBoundLines FBoundLines = 0;
  TCbBasicBackground* FBackground = nullptr;
  bool FBackgroundOnToolbars = true;
  bool FSplitPossible = false;
  bool FSplitMode = false;
  TCbCustomDockableWindow* FMovingWindow = nullptr;
  bool FFixAlign = false;
  bool FCommitPositions = false;
  bool FLimitToOneRow = false;
  int FArrangeLockCount = 0;
  bool FArrangePending = false;
  int FBoundLineWidth = 0;
  int FBoundLineHeight = 0;
  std::vector<TCbCustomDockableWindow*> FWindowList;
  std::vector<TCbCustomDockableWindow*> FVisibleWindows;
};

bool IsWindowOnDockVisible(const TCbDock* dock, const TCbCustomDockableWindow* window);

// ---- Dockable windows -----------------------------------------------------------------

using TCbDockChangingEvent = std::function<void(TObject* sender, bool floating, TCbDock* dockingTo)>;

class TCbCustomDockableWindow : public TCustomControl {
  LEXARO_CLASS(TCbCustomDockableWindow)
  friend class TCbDock;
  friend class TCbFloatingWindowParent;
  friend class TCbDragLoop;

public:
  explicit TCbCustomDockableWindow(TComponent* owner);
  ~TCbCustomDockableWindow() override;

  // ---- Place ----
  bool IsDocked() const { return FCurrentDock != nullptr; }
  bool IsFloating() const { return FIsFloating; }
  TCbDock* CurrentDock() const { return FCurrentDock; }
  // A dock docks the window there; null makes it a plain child of its form.
  void SetCurrentDock(TCbDock* v);
  TCbDock* DefaultDock() const { return FDefaultDock; }
  void SetDefaultDock(TCbDock* v);
  TCbDock* LastDock() const { return FLastDock; }
  void SetLastDock(TCbDock* v);
  bool UseLastDock() const { return FUseLastDock; }
  void SetUseLastDock(bool v);
  void SetParent(TWinControl* parent) override;
  void SetFloating(bool v);
  TPoint FloatingPosition() const { return FFloatingPosition; }
  void SetFloatingPosition(TPoint p);
  // Floating only: shifts the frame onto the work area of its nearest monitor
  // (with onlyIfOffScreen, only when it lies wholly outside it).
  void MoveOnScreen(bool onlyIfOffScreen);
  TCbFloatingWindowParent* FloatFrame() const { return FFloatFrame; }

  int DockRow() const { return FDockRow; }
  void SetDockRow(int v);   // always re-arranges
  int DockPos() const { return FDockPos; }
  void SetDockPos(int v);   // always re-arranges
  int ArrangedRow() const { return FArrangedRow; }
  int ArrangedPos() const { return FArrangedPos; }
  // Length along the row the dock shortened the window to; 0 at full length.
  int ShrunkSize() const { return FShrunkSize; }
  void SetShrunkSize(int v) { FShrunkSize = v; }
  int LastRowThickness() const { return FLastRowThickness; }
  bool StartsNewRow() const { return FStartsNewRow; }
  void SetStartsNewRow(bool v) { FStartsNewRow = v; }

  // ---- Properties ----
  bool ActivateParent() const { return FActivateParent; }
  void SetActivateParent(bool v) { FActivateParent = v; }
  bool AutoResize() const { return FAutoResize; }
  void SetAutoResize(bool v);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; } // bsNone or bsSingle
  void SetBorderStyle(TFormBorderStyle v);
  bool CloseButton() const { return FCloseButton; }
  void SetCloseButton(bool v);
  bool CloseButtonWhenDocked() const { return FCloseButtonWhenDocked; }
  void SetCloseButtonWhenDocked(bool v);
  bool DblClickUndock() const { return FDblClickUndock; }
  void SetDblClickUndock(bool v) { FDblClickUndock = v; }
  TCbDockableTo DockableTo() const { return FDockableTo; }
  void SetDockableTo(TCbDockableTo v) { FDockableTo = v; }
  TCbDockMode DockMode() const { return FDockMode; }
  void SetDockMode(TCbDockMode v) { FDockMode = v; }
  TCbDragHandleStyle DragHandleStyle() const { return FDragHandleStyle; }
  void SetDragHandleStyle(TCbDragHandleStyle v);
  TCbFloatingMode FloatingMode() const { return FFloatingMode; }
  void SetFloatingMode(TCbFloatingMode v);
  bool FullSize() const { return FFullSize; }
  void SetFullSize(bool v);
  bool HideWhenInactive() const { return FHideWhenInactive; }
  void SetHideWhenInactive(bool v);
  bool Resizable() const { return FResizable; }
  void SetResizable(bool v);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool v);
  bool SmoothDrag() const { return FSmoothDrag; }
  void SetSmoothDrag(bool v) { FSmoothDrag = v; }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v);
  TCbResizeStyles ResizeStyles() const { return FResizeStyles; }
  void SetResizeStyles(TCbResizeStyles v) { FResizeStyles = v; }

  // ---- Events ----
  TNotifyEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnDockChanged;
  TCbDockChangingEvent OnDockChanging;
  TCbDockChangingEvent OnDockChangingHidden;
  TNotifyEvent OnMove;
  TNotifyEvent OnRecreated;
  TNotifyEvent OnRecreating;
  TNotifyEvent OnVisibleChanged;

  // ---- Arranging ----
  void DisableArrange();
  void EnableArrange();
  // Lays the content out for the current place and takes its size.
  void Arrange();
  void ApplyArrangedSize(TPoint size);
  // On a form, whether the form rather than the content decides the width
  // (held by its left and right anchors, or aligned to span it) or the
  // height.
  bool HeldWidth() const;
  bool HeldHeight() const;
  void SetBounds(int left, int top, int width, int height) override;
  bool ArrangePending() const { return FArrangePending; }
  int BoundsUpdateCount() const { return FBoundsUpdateCount; }
  void BeginBoundsUpdate() { ++FBoundsUpdateCount; }
  void EndBoundsUpdate() { --FBoundsUpdateCount; }
  int HideCount() const { return FHideCount; }

  // ---- Frame geometry ----
  void GetDockedNCArea(TPoint& topLeft, TPoint& bottomRight, bool leftRight) const;
  void AddDockedNCSize(TPoint& size, bool leftRight) const;
  void GetFloatingNCArea(TPoint& topLeft, TPoint& bottomRight);
  void AddFloatingNCSize(TPoint& size);
  int GetNCSizeX();
  int GetNCSizeY();
  // Before the window exists: inside the frame it will have where it docks.
  TRect ClientRect() const override;

  // ---- Actions ----
  bool IsMovable() const;
  void Close();
  void DoubleClick();
  void Moved();
  bool ShouldBeVisible() const;
  void UpdateVisibility();
  bool CaptionInactive() const { return FCaptionInactive; }
  bool DraggingLive() const { return FDraggingLive; }
  bool ClosePressed() const { return FClosePressed; }
  void SetClosePressed(bool v);
  bool CloseHot() const { return FCloseHot; }
  void ClearCloseHot();
  void RedrawNCArea();
  void ShowNCContextMenu(TPoint screenPoint);
  // Drag loop from the handle, the client area or the floating caption;
  // (x, y) is the grab point in client co-ordinates. Returns when the drag ends.
  void BeginMoving(int x, int y);
  // Floating only: the sizing loop from an edge of the frame.
  void BeginSizing(TCbSizingEdge edge);
  // Draws newRect and takes back oldRect (either may be null) in one pass:
  // a one-pixel band for a docked outline, the floating border for a
  // floating one.
  void DrawDraggingOutline(HDC dc, const TRect* newRect, const TRect* oldRect, bool newDocking, bool oldDocking);

  // ---- The content contract ----
  virtual void GetNCSize(TPoint& size) const;
  virtual bool CanDockTo(TCbDock* dock);
  virtual void ChildControlAt(TPoint p, bool& found);
  // Lays the content out for the placement (wouldBeFloating / wouldBeDock)
  // and returns its size without the frame; apply false only measures.
  virtual void ArrangeContents(bool apply, TCbDockPlacement current, bool wouldBeFloating, TCbDock* wouldBeDock,
                               TPoint& size) = 0;
  virtual void DrawNCArea(bool drawToDC, HDC dc, HRGN clip);
  // The unshrunk content size for the current placement.
  virtual void GetBaseSize(TPoint& size) = 0;
  virtual void GetDockedCloseButtonRect(bool leftRight, TRect& r);
  virtual void GetMinShrinkSize(int& minSize);
  // Limits of floating resizing in client pixels; 0 maxima: no limit.
  virtual void GetMinMaxSize(int& minClientWidth, int& minClientHeight, int& maxClientWidth, int& maxClientHeight);
  virtual TCbShrinkMode GetShrinkMode();
  virtual void SizeChanging(int newWidth, int newHeight);
  virtual void GetFloatingBorderSize(TPoint& size);

  virtual bool IsChildTransparent(TControl* control);
  virtual void DoDockChangingHidden(bool floating, TCbDock* dockingTo);
  // Makes the floating frame (the themed command bars make their own kind).
  virtual TCbFloatingWindowParent* CreateFloatingWindowParent();
  virtual void AfterLoaded() {}
  virtual void ResizeBegin(TCbSizingEdge) {}
  virtual void ResizeEnd() {}
  virtual void ResizeTrack(TRect&, const TRect&) {}
  virtual void ResizeTrackAccept() {}
  virtual void PositionDataApplied(TCbLayoutReadAccess&) {}
  virtual void ReadPositionData(TCbLayoutReadAccess&) {}
  virtual void WritePositionData(TCbLayoutWriteAccess&) {}

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void RedrawWithBackground();
  // The showing logic: places and shows the floating frame, shows the window.
  void ShowingChanged();
  void UpdateTopmost();
  HWND FindFrameInsertAfter();

private:
  // Frees a frame the window no longer lives in (later, when the frame is
  // inside one of its own messages).
  static void DisposeFrame(TCbFloatingWindowParent* frame);
  void UpdateFloatingList();
  void EnableArrangeQuietly();
  void RecalcDockedFrame();
  static void DrawCloseGlyph(HDC dc, const TRect& r);
  void ApplyFloatingSize(const TRect& frameRect);
  bool FDestroying = false;
  bool FAutoResize = true;
  bool FDblClickUndock = true;
  int FDockPos = -1;
  int FDockRow = 0;
  int FArrangedPos = 0;
  int FArrangedRow = -1;
  TCbDock* FCurrentDock = nullptr;
  TCbDock* FDefaultDock = nullptr;
  TCbDock* FLastDock = nullptr;
  int FShrunkSize = 0;
  bool FIsFloating = false;
  bool FActivateParent = true;
  bool FHideWhenInactive = true;
  bool FCloseButton = true;
  bool FCloseButtonWhenDocked = false;
  bool FFullSize = false;
  bool FResizable = true;
  bool FShowCaption = true;
  bool FStretch = false;
  bool FUseLastDock = true;
  TFormBorderStyle FBorderStyle = bsSingle;
  TCbDockMode FDockMode = dmCanFloat;
  TCbDragHandleStyle FDragHandleStyle = dhSingle;
  TCbDockableTo FDockableTo = cbDockableToAll;
  TCbFloatingMode FFloatingMode = fmOnTopOfParentForm;
  bool FSmoothDrag = true;
  TCbResizeStyles FResizeStyles = drsEightCorner | drsClipCursor;
  int FLastRowThickness = 0;
  bool FStartsNewRow = false;
  int FBoundsUpdateCount = 0;
  int FArrangeLockCount = 0;
  int FMoveEventLockCount = 0;
  int FHideCount = 0;
  bool FArrangePending = false;
  bool FMovedFlag = false;
  bool FCaptionInactive = false;
  TPoint FFloatingPosition;
  bool FDraggingLive = false;
  bool FClosePressed = false;
  bool FCloseHot = false;
  TCbFloatingWindowParent* FFloatFrame = nullptr;
  TCustomForm* FFrameForm = nullptr; // the form FFloatFrame belongs to
};

// ---- Floating frames ---------------------------------------------------------------------

class TCbFloatingWindowParent : public TCustomForm {
  LEXARO_CLASS(TCbFloatingWindowParent)
  friend class TCbCustomDockableWindow;

public:
  explicit TCbFloatingWindowParent(TComponent* owner);
  ~TCbFloatingWindowParent() override;

  TCbCustomDockableWindow* FramedWindow() const { return FFramedWindow; }
  TCustomForm* OwnerForm() const { return FOwnerForm; }
  TCustomForm* FloatingHost() const override { return FOwnerForm; }
  bool ClosePressed() const { return FClosePressed; }
  void SetClosePressed(bool v);
  bool ShowAllowed() const { return FShowAllowed; }
  void SetShowAllowed(bool v);

  void GetCaptionRect(bool adjustForBorder, bool withoutCloseButton, TRect& r);
  void GetCloseButtonRect(bool adjustForBorder, TRect& r);
  // The hit code of a point relative to the frame's window rectangle (after
  // the client area was ruled out).
  int FrameHitTest(TPoint p);
  void RedrawFrameParts(TCbFrameParts parts);
  virtual void DrawNCArea(bool drawToDC, HDC dc, HRGN clip, TCbFrameParts redrawWhat);

protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& msg) override;
  void HandleMessage(TMessage& msg) override;
  void AlignControls(TControl*, TRect&) override {}

private:
  int FBusy = 0; // nesting of its own message handling
  TPoint FLastPos; // where the last move left the frame
  bool FClosePressed = false;
  TCbCustomDockableWindow* FFramedWindow = nullptr;
  TCustomForm* FOwnerForm = nullptr;
  bool FShowAllowed = false;
};

// ---- Form lookups ---------------------------------------------------------------------------

// The topmost form of control; for a floating frame the form it belongs to.
TCustomForm* GetToolWindowParentForm(TControl* control);
// As above; EInvalidOperation "Control '%s' has no parent window" when none.
TCustomForm* ValidToolWindowParentForm(TControl* control);
// The program has no MDI forms: a form is its own MDI parent.
TCustomForm* GetMDIParentOf(TCustomForm* form);
HWND FindTopLevelFallback(HWND exclude);
