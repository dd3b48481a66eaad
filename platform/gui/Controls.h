// Controls: the objects behind windows (and the window-less graphic controls
// painted by their parent). Every message a control gets, from the system or
// from Perform, runs one chain:
//
//   window procedure -> WindowProc (replaceable per instance) -> WndProc
//   -> Dispatch -> HandleMessage (one switch per class) -> DefaultHandler
//
// Two trees hold controls: ownership (TComponent: the owner frees what it
// owns) and parenting (a TWinControl frees the controls it parents before it
// destroys its own window). No window outlives its object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Actions.h"
#include "platform/gui/Component.h"
#include "platform/gui/DragTypes.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Types.h"

class TCustomForm;
class TPopupMenu;
class TWinControl;

using TWndMethod = std::function<void(TMessage&)>;

// A canvas on a control: attached to the device context of the paint under
// way, or, outside painting, to a context of the control's window (a graphic
// control: its parent's, moved and clipped to the control) got on first use
// and released by FreeHandle.
class TControlCanvas : public TCanvas {
public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  const char* ClassName() const noexcept override { return "TControlCanvas"; }
  TControl* Control() const { return FControl; }
  void SetControl(TControl* control);
  // Releases a context the canvas got for itself.
  void FreeHandle();

protected:
  void CreateHandle() override;

private:
  TControl* FControl = nullptr;
  HDC FOwnDC = nullptr;
  HWND FOwnWnd = nullptr;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
extern const TEnumInfo AlignInfo;

// What a control is (ControlStyle).
using TControlStyle = uint32_t;
constexpr TControlStyle csAcceptsControls = 0x0001; // may parent other controls
constexpr TControlStyle csCaptureMouse = 0x0002;    // captures the mouse while a button is down
constexpr TControlStyle csClickEvents = 0x0004;     // a press and release on it is a click
constexpr TControlStyle csFramed = 0x0008;
constexpr TControlStyle csSetCaption = 0x0010;      // the name is its first caption
constexpr TControlStyle csOpaque = 0x0020;          // paints its whole client area: no erasing
constexpr TControlStyle csDoubleClicks = 0x0040;
constexpr TControlStyle csReplicatable = 0x0080;
constexpr TControlStyle csNoStdEvents = 0x0100;     // mouse and key events not fired
constexpr TControlStyle csReflector = 0x0200;
constexpr TControlStyle csActionClient = 0x0400;
constexpr TControlStyle csMenuEvents = 0x0800;
constexpr TControlStyle csParentBackground = 0x1000;
constexpr TControlStyle csNeedsBorderPaint = 0x2000;

// What a control is doing (ControlState).
using TControlState = uint32_t;
constexpr TControlState csLButtonDown = 0x0001;
constexpr TControlState csClicked = 0x0002;
constexpr TControlState csAlignmentNeeded = 0x0004;
constexpr TControlState csFocusing = 0x0008;
constexpr TControlState csCreating = 0x0010;
constexpr TControlState csPaintCopy = 0x0020;
constexpr TControlState csCustomPaint = 0x0040;
constexpr TControlState csDestroyingHandle = 0x0080;
constexpr TControlState csRecreating = 0x0100;
// The press closed the window it came to; the release only gives the mouse back.
constexpr TControlState csPressClosedWindow = 0x0200;

// Mouse cursors: 0 is the control's default, negatives the system's, positive
// numbers the program's own (TScreen::SetCursors).
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState shift, int wheelDelta, TPoint mousePos, bool& handled)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

// The sides of its parent a control keeps its distance to when the parent
// is resized; with neither side of a direction it keeps its centre there.
using TAnchors = uint8_t;
constexpr TAnchors akLeft = 0x01;
constexpr TAnchors akTop = 0x02;
constexpr TAnchors akRight = 0x04;
constexpr TAnchors akBottom = 0x08;

// The non-client frame of a window control: an edge (bevel) of BevelKind on
// the BevelEdges sides, each of BevelOuter and BevelInner BevelWidth pixels
// deep, then a strip of BorderWidth pixels in the control's colour.
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
using TBevelEdges = uint8_t;
constexpr TBevelEdges beLeft = 0x01;
constexpr TBevelEdges beTop = 0x02;
constexpr TBevelEdges beRight = 0x04;
constexpr TBevelEdges beBottom = 0x08;
extern const TEnumInfo BevelCutInfo;
extern const TEnumInfo BevelKindInfo;

// The smallest and largest size a control may take; 0 is no limit. A change
// brings the control within the new limits at once.
class TSizeConstraints : public TPersistent {
  LEXARO_CLASS(TSizeConstraints)

public:
  explicit TSizeConstraints(TControl* control) : FControl(control) {}
  TControl* Control() const { return FControl; }
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int v) { Set(FMinWidth, v); }
  int MinHeight() const { return FMinHeight; }
  void SetMinHeight(int v) { Set(FMinHeight, v); }
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int v) { Set(FMaxWidth, v); }
  int MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(int v) { Set(FMaxHeight, v); }
  void Assign(const TSizeConstraints& source);
  TNotifyEvent OnChange;

private:
  void Set(int& field, int v);
  TControl* FControl;
  int FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};

using TConstrainedResizeEvent =
    std::function<void(TObject* sender, int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)>;

class TControlActionLink;

// Tells whether an object still exists after a call that may have freed it
// (an event handler that closes a form, a focus change that frees a control).
class TControlWatch {
public:
  explicit TControlWatch(const TControl* control);
  bool Alive() const { return !FToken.expired(); }

private:
  std::weak_ptr<void> FToken;
};

// The reading direction of a control's text.
enum TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

class TControl : public TComponent {
  LEXARO_CLASS(TControl)
  friend class TWinControl;
  friend class TControlWatch;

public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  // The message chain's entry point; replace it to watch or change what the
  // control gets, keeping the old value to pass messages on.
  TWndMethod WindowProc;
  // A hook on the chain's entry: the latest hook sees a message first and
  // passes it on by calling next (or keeps it by not calling). Hooks are
  // removed by id in any order without dropping each other.
  using TWindowProcHook = std::function<void(TMessage& msg, const TWndMethod& next)>;
  int HookWindowProc(TWindowProcHook hook);
  void UnhookWindowProc(int id);
  // Sends a message through WindowProc now, with or without a window.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // Client area in client co-ordinates (a window control asks its window).
  virtual TRect ClientRect() const;
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  // Screen position of the client area's top left.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  void Show();
  void Hide();
  // Visible and every parent showing (a window control: its window is meant
  // to be visible; during CM_SHOWINGCHANGED this is already the new state).
  virtual bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign v);

  // 8-bit text in the system code page; the wide forms carry UTF-16 unchanged.
  std::string Text() const;
  void SetText(const std::string& v);
  std::string Caption() const { return Text(); }
  void SetCaption(const std::string& v) { SetText(v); }
  std::wstring TextW() const;
  void SetTextW(const std::wstring& v);

  // The parent's colour while ParentColor is set.
  TColor Color() const;
  void SetColor(TColor v);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool v);
  // Created on first use.
  TFont* Font() const;
  void SetFont(const TFont* v);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v);

  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }
  // The hint whole in any script; Hint() holds it in the code page.
  std::wstring HintW() const;
  void SetHintW(const std::wstring& v);
  // The help topic F1 shows for this control; 0 leaves it to the parent.
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int v) { FHelpContext = v; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool v);
  // The parent's reading direction while ParentBiDiMode is set. A change
  // reaches the control as CM_BIDIMODECHANGED and its children as
  // CM_PARENTBIDIMODECHANGED.
  TBiDiMode BiDiMode() const;
  void SetBiDiMode(TBiDiMode v);
  bool ParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool v);
  // Text read from the right; and, in full right-to-left mode, left and
  // right alignment swapped so that "left" means the reading start.
  bool UseRightToLeftReading() const { return BiDiMode() != bdLeftToRight; }
  bool UseRightToLeftAlignment() const { return BiDiMode() == bdRightToLeft; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* v);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor v);

  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle v) { FControlStyle = v; }
  TControlState ControlState() const { return FControlState; }
  void SetControlState(TControlState v) { FControlState = v; }

  // Marks the control for painting (a graphic control: its rectangle in the parent).
  virtual void Invalidate();
  // Paints what is marked now.
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // ---- Sizing and actions ----------------------------------------------------
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors v);
  // Created on first use.
  TSizeConstraints* Constraints() const;
  void SetConstraints(const TSizeConstraints* v);
  // The control takes the size its content asks for (CanAutoSize) whenever
  // that content changes.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  // Applies AutoSize now.
  virtual void AdjustSize();
  // The action the control follows (caption, enabled state, hint, visibility)
  // and runs when clicked without an OnClick of its own; null: none.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* v);
  TControlActionLink* ActionLink() const { return FActionLink.get(); }
  // Asks the action to update itself (the application does it on idle);
  // controls that hold actions of their own widen it.
  virtual void InitiateAction();
  TConstrainedResizeEvent OnConstrainedResize;

  // Mouse and click events (not fired with csNoStdEvents).
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnResize;
  virtual void Click();

  // ---- Drag and drop (the manager and drag objects: Drag.h) ------------------
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode v) { FDragMode = v; }
  TDragKind DragKind() const { return FDragKind; }
  void SetDragKind(TDragKind v) { FDragKind = v; }
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor v) { FDragCursor = v; }
  // Starts a drag from this control at once, or arms one that starts when
  // the mouse moves more than threshold pixels (negative: the mouse's
  // DragThreshold) from where it is now. Nothing while another drag runs.
  virtual void BeginDrag(bool immediate, int threshold = -1);
  // Ends this control's drag: a drop when drop is set and the target
  // accepts, else a cancel.
  void EndDrag(bool drop);
  // A drag from this control is armed or under way.
  bool Dragging() const;
  // A drop on this control (fires OnDragDrop).
  virtual void DragDrop(TObject* source, int x, int y);
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;

protected:
  friend class TDragManager;
  // The drag starts (fires OnStartDrag, which may hand over a drag object).
  virtual void DoStartDrag(TDragObject*& dragObject);
  // Over this control (fires OnDragOver; accept starts true when the event
  // is assigned, false otherwise).
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  // The drag from this control ended (fires OnEndDrag).
  virtual void DoEndDrag(TObject* target, int x, int y);
  // A drag over this control was cancelled.
  virtual void DragCanceled() {}
  // CM_DRAG: find target, enter, move, leave, drop and cancel.
  virtual void DoDragMsg(TMessage& msg);
  virtual void WndProc(TMessage& msg);
  virtual void Dispatch(TMessage& msg);
  virtual void HandleMessage(TMessage& msg);
  // What happens to a message no class handles: a window's default
  // procedure; nothing for a graphic control.
  virtual void DefaultHandler(TMessage& msg);

  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
  virtual void Resize();
  // The text changed in the object (for a window control: also in its window).
  virtual void TextChanged();
  // The parent's window exists now (or is being re-created).
  virtual void SetParentComponent(TWinControl* parent) { SetParent(parent); }
  void Notification(TComponent* component, TOperation operation) override;
  virtual void VisibleChanging() {}
  virtual void ChangeScale(int, int) {}
  // Stored text, read by Text() when there is no window.
  std::wstring FText;
  // Called after the bounds changed in the object.
  virtual void BoundsChanged();
  // Sends msg to the parent's control list when the parent exists.
  void NotifyParent(UINT msg);
  // The size the content asks for (width and height come in as they are);
  // false: keep the size.
  virtual bool CanAutoSize(int& newWidth, int& newHeight);
  // Narrows the constraints for one resize (OnConstrainedResize by default).
  virtual void ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
  // Moves the control after its parent's client area changed size, as its
  // anchors say (called by the parent's alignment).
  void AnchorToParent();
  // Remembers where the control stands in its parent's client area now, as
  // the base its anchors keep.
  void UpdateAnchorRules();

private:
  void HandleMouseDown(TMessage& msg, TMouseButton button, TShiftState extra);
  void HandleMouseUp(TMessage& msg, TMouseButton button);
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  TAlign FAlign = alNone;
  TColor FColor = clWindow;
  bool FParentColor = true;
  mutable std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  std::string FHint;
  std::wstring FHintW; // whole, while FHint still says the same
  int FHelpContext = 0;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FParentBiDiMode = true;
  TPopupMenu* FPopupMenu = nullptr;
  TCursor FCursor = crDefault;
  TControlStyle FControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  TControlState FControlState = 0;
  std::shared_ptr<int> FAliveToken = std::make_shared<int>(0);
  void CallHookedWindowProc(TMessage& msg);
  struct TWindowProcHookEntry {
    int Id;
    std::shared_ptr<TWindowProcHook> Hook;
  };
  std::vector<TWindowProcHookEntry> FWindowProcHooks;
  TWndMethod FUnhookedWindowProc;
  int FNextWindowProcHookId = 1;
  // Sizing and actions.
  void ApplyConstraints(int& width, int& height);
  TAnchors FAnchors = akLeft | akTop;
  struct TAnchorRules {
    int Left = 0, Top = 0, Width = 0, Height = 0, ParentWidth = 0, ParentHeight = 0;
    bool Set = false;
  } FAnchorRules;
  bool FAnchoring = false;
  mutable std::unique_ptr<TSizeConstraints> FConstraints;
  bool FAutoSize = false;
  bool FAdjustingSize = false;
  std::unique_ptr<TControlActionLink> FActionLink;
  TDragMode FDragMode = dmManual;
  TDragKind FDragKind = dkDrag;
  TCursor FDragCursor = crDrag;
};

// Keeps a control in step with its action (see TClientActionLink).
class TControlActionLink : public TClientActionLink<TControl> {
public:
  explicit TControlActionLink(TControl* client) : TClientActionLink<TControl>(client) {}
  LEXARO_CLASS_NAME(TControlActionLink)
};

// A control without a window: its parent paints it (Paint on Canvas, which is
// the parent's device context moved and clipped to this control).
class TGraphicControl : public TControl {
  LEXARO_CLASS(TGraphicControl)

public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const;

protected:
  friend class TWinControl;
  virtual void Paint() {}
  void HandleMessage(TMessage& msg) override;

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// Parameters of the window a control creates; CreateParams fills them.
struct TCreateParams {
  std::wstring Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  UINT ClassStyle = CS_DBLCLKS;
  HBRUSH Background = nullptr;
  HCURSOR DefaultCursor = nullptr;
  // The class icon (forms: the program's icon, resource 1).
  HICON Icon = nullptr;
  // Our own class, registered once under this name (ClassName()); or, for a
  // system class set by CreateSubClass, that class's name.
  std::wstring WinClassName;
  bool SystemClass = false;
};

class TWinControl : public TControl {
  LEXARO_CLASS(TWinControl)

public:
  explicit TWinControl(TComponent* owner);
  // Frees the controls it parents, then destroys its window.
  ~TWinControl() override;

  // The window, created (with its parents' windows) when first asked for.
  HWND Handle();
  HWND Handle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded();
  // Destroys the window keeping the control's state; the next Handle()
  // creates a new one with the same state.
  void DestroyHandle();
  void RecreateWnd();
  // For a control placed in a window that has no control object.
  HWND ParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND parent);

  void SetParent(TWinControl* parent) override;
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  bool Showing() const override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetEnabled(bool v) override;
  void Invalidate() override;
  void Update() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  // EListError when index is out of range.
  TControl* Controls(int index) const;
  // Called by SetParent. The list keeps insertion order, which is also the
  // painting order of graphic children (first lowest) and their z-order;
  // the tab order is kept apart (TabOrder), so bringing a control to the
  // front does not move its tab stop.
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(const TControl* control) const;
  // The child control at a client point (topmost first), or null.
  TControl* ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls = false) const;
  // Sends msg to every child control until one answers non-zero.
  void Broadcast(TMessage& msg);
  void NotifyControls(UINT msg);
  // Sends msg, with its parameters, to every child control.
  void RelayToControls(const TMessage& msg);

  void DisableAlign();
  void EnableAlign();
  void Realign();
  bool AlignDisabled() const { return FAlignLevel > 0; }
  // Mirrors the children within the client width, as a right-to-left form
  // reads: each child's left edge becomes the same distance from the right,
  // alLeft and alRight swap, and so do the left and right anchors.
  // allLevels mirrors the children's children too. A control that must keep
  // its own arrangement overrides it to do nothing.
  virtual void FlipChildren(bool allLevels);

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v);
  // Position among the parent's window controls in tab order; -1 without parent.
  int TabOrder() const;
  void SetTabOrder(int v);
  // Window controls in tab order, depth first, into list.
  virtual void GetTabOrderList(std::vector<TWinControl*>& list);
  // The next (or previous) control after current among this control's
  // children; null when none qualifies.
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent);
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

  virtual bool CanFocus() const;
  virtual void SetFocus();
  virtual bool Focused() const;

  // Paints the control and its children into dc with the client top left at
  // (x, y), through the same paint path as the screen; works without a
  // visible window.
  void PaintTo(HDC dc, int x, int y);

  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool v) { FDoubleBuffered = v; }

  // ---- The non-client frame ----------------------------------------------------
  // Outside the client area, inside the window's own border and scroll bars'
  // frame: the bevel, then the BorderWidth strip. A change re-computes the
  // frame (CM_BORDERCHANGED).
  TBevelEdges BevelEdges() const { return FBevelEdges; }
  void SetBevelEdges(TBevelEdges v);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v);
  TBevelKind BevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind v);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int v);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int v);
  // The 3-D look of the window's border (a client edge rather than a line)
  // and of the bevels; taken from the parent while ParentCtl3D is set.
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool v);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool v);
  // The frame's widths on each side (Left, Top, Right, Bottom).
  virtual TRect NonClientFrame() const;
  // The background is what the parent shows behind the control.
  bool ParentBackground() const { return (ControlStyle() & csParentBackground) != 0; }
  void SetParentBackground(bool v);

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

protected:
  void WndProc(TMessage& msg) override;
  void HandleMessage(TMessage& msg) override;
  void DefaultHandler(TMessage& msg) override;
  void TextChanged() override;
  void BoundsChanged() override;

  virtual void CreateParams(TCreateParams& params);
  // Makes params create a window of a system class (EDIT, BUTTON...) that
  // this object subclasses.
  void CreateSubClass(TCreateParams& params, const wchar_t* className);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& params);
  // Keeps the window's state in the object, then destroys it.
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  // After the window exists: children's windows and stored state are applied.
  virtual void CreateHandle();

  // The one paint path: WM_PAINT, WM_PRINTCLIENT and PaintTo all come here.
  virtual void PaintHandler(HDC dc);
  // Paints the control itself (a custom control: its Paint on the canvas).
  virtual void PaintWindow(HDC dc);
  // Paints the graphic children, each moved and clipped to its rectangle.
  void PaintControls(HDC dc, TControl* first = nullptr);
  // Fills the background on WM_ERASEBKGND.
  virtual void EraseBackground(HDC dc);
  // The extent of the children (those not aligned) plus the frame.
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  // A child moved or changed size (not by this control's alignment); an
  // auto-sized control fits itself around its children again.
  virtual void ControlBoundsChanged(TControl* control);

  virtual void AlignControls(TControl* control, TRect& rect);

  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void DoEnter();
  virtual void DoExit();
  // Handles a key the pipeline offers first (CN_KEYDOWN); true: consumed.
  virtual bool DoKeyDown(WORD& key, TShiftState shift);

  // Called with the parent of a child window's notification, to find the
  // child object (CN_* reflection).
  bool ReflectNotification(TMessage& msg);

  void DestroyChildren();
  // Works out whether the window should be visible now (the control and its
  // parents visible) and, when that changed, sends CM_SHOWINGCHANGED, whose
  // handling shows or hides the window; then the same for the children.
  void UpdateShowing();
  // A brush of Color for the background and for child colour requests.
  HBRUSH BackgroundBrush();
  // Paints what the parent (or ParentWindow) shows behind rect (client
  // co-ordinates of this control) into dc; false when nothing holds the
  // control, and dc is left as it was.
  bool PaintParentBackground(HDC dc, const TRect& rect);
  // Paints the frame (bevel and BorderWidth strip) into dc, a context in
  // window co-ordinates; WM_NCPAINT and WM_PRINT call it.
  virtual void PaintNonClientFrame(HDC dc);
  // Window style bits of a bordered control: a client edge with Ctl3D, a
  // plain line without.
  void AddBorderStyle(TCreateParams& params) const;
  // A window this control did not make (a part of a system control's
  // window: a combo box's edit) runs proc first, which passes what it does
  // not answer to the window's own procedure through DefaultHandler. The
  // window stays its maker's: no control is found for it (its keys go to
  // its maker's control), and it ends with its maker. Released, the window
  // gets its own procedure back.
  void AdoptWindow(HWND wnd, WNDPROC proc);
  void ReleaseWindow(WNDPROC proc);

private:
  friend class TControl;
  friend class TApplication;
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  void AttachHandle(HWND wnd);
  void WindowGone();
  void DoAlign();
  bool ComputeShowing() const;
  void MoveHandleTo(HWND parentWnd);
  void ApplyBounds();
  void UpdateBoundsFromWindow();
  HWND FHandle = nullptr;
  HBRUSH FBrush = nullptr;
  bool FSystemClass = false;
  bool FShowing = false;
  bool FAligning = false;
  bool FSettingBoundsFromWindow = false;
  HWND FParentWindow = nullptr;
  WNDPROC FDefWndProc = nullptr;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  int FAlignLevel = 0;
  bool FTabStop = false;
  bool FDoubleBuffered = false;
  bool FDestroying = false;
  void FrameChanged();
  void CalcNonClient(TMessage& msg);
  TBevelEdges FBevelEdges = beLeft | beTop | beRight | beBottom;
  TBevelCut FBevelInner = bvRaised;
  TBevelCut FBevelOuter = bvLowered;
  TBevelKind FBevelKind = bkNone;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
};

// A window control that paints itself on Canvas in Paint.
class TCustomControl : public TWinControl {
  LEXARO_CLASS(TCustomControl)

public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() const;

protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// An off-screen copy of a rectangle of a device context, for flicker-free
// painting: drawing goes to DC() in the target's own co-ordinates (the
// origin is moved), Flush copies the rectangle to the target. The copy is in
// the target's own format, not a 32-bit section: under Wine, painting the
// Bible page through a section took three times as long. It starts black,
// unless the caller paints every pixel of it (Covered); the screen's paints
// of a thread share one kept bitmap.
class TPaintBuffer {
public:
  enum TStart { Black, Covered };
  TPaintBuffer(HDC target, const TRect& r, TStart start = Black);
  ~TPaintBuffer();
  TPaintBuffer(const TPaintBuffer&) = delete;
  TPaintBuffer& operator=(const TPaintBuffer&) = delete;
  HDC DC() const { return FDC; }
  const TRect& BoundsRect() const { return FRect; }
  void Flush();

private:
  HDC FTarget;
  TRect FRect;
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  bool FKept = false;
  int FSaved = 0;
};

// Gives back the device contexts control canvases got outside painting
// (the application does it on idle).
void FreeControlCanvasDCs();
// Lets the actions of root's controls (at any depth) that belong to no
// action list update themselves (the application does it on idle for the
// forms on the screen; the lists update their own).
void InitiateControlActions(TWinControl& root);

// The control a window belongs to (for a window of this process that has a
// control object), or null.
TWinControl* FindControl(HWND wnd);
// The control under a screen point: the window control under it, or its
// graphic child there.
TControl* FindDragTarget(TPoint screenPos, bool allowDisabled);
// The form a control is placed on (the topmost parent that is a form), or null.
TCustomForm* GetParentForm(const TControl* control);

// The mouse as the system sees it now.
class TMouse {
public:
  TPoint CursorPos() const;
  void SetCursorPos(TPoint p);
  HWND Capture() const;
  void SetCapture(HWND wnd);
  int DragThreshold() const { return FDragThreshold; }
  void SetDragThreshold(int v) { FDragThreshold = v; }
  bool WheelPresent() const;
  int WheelScrollLines() const;

private:
  int FDragThreshold = 5;
};
extern TMouse* const Mouse;
