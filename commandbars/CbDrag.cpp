// The two mouse loops of dockable windows: moving a window within a dock,
// between docks, out to float and back; and sizing a floating frame. Both
// hold the capture and pump the thread's queue, through one message switch,
// until the button goes up; the drop arithmetic is in CbDockLayout.
#include <algorithm>
#include <cstdlib>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbDockLayout.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace {

// One place the window could land, measured before the mouse loop starts and then just read by
// Update and Drop. DockRect is in screen co-ordinates; the index into Rows is the dock's row
// number.
struct TDragTarget {
  TCbDock* Dock = nullptr; // null: floating
  TRect DockRect;
  TPoint Size;
  std::vector<TCbDropRow> Rows;
};

HCURSOR SplitCursor(const TCbDock* dock) {
  bool vertical = dock->Position() == dpLeft || dock->Position() == dpRight;
  return Screen->Cursors(vertical ? crSizeNS : crSizeWE);
}

TRect WindowRectOf(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return Rect(r.left, r.top, r.right, r.bottom);
}

TPoint CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

} // namespace

// Lives for one drag. Run gathers the candidate docks and their sizes, Update turns each pointer
// position into a target and an outline, and Drop applies them to the window. A smooth drag drops
// at each Update that yields a rectangle; otherwise Update draws an outline and Drop waits for the
// button.
class TCbDragLoop {
public:
  explicit TCbDragLoop(TCbCustomDockableWindow* w) : W(w) {}
  void Run(int x, int y);

private:
  void Collect(TWinControl* control);
  void AddCandidate(TCbDock* dock);
  const TDragTarget& TargetOf(TCbDock* dock) const;
  void Update();
  void Drop();
  void DrawOutline(const TRect* newRect, const TRect* oldRect, bool newDocking, bool oldDocking);
  void Finish();

  TCbCustomDockableWindow* W;
  TCbDock* StartDock = nullptr;
  // Where the window stood at the start. Drop overwrites the window's own row and position on the
  // way, so a window that ends up floating gets these back.
  int StartRow = 0, StartPos = 0;
  TPoint Grab, Extent;
  bool Vertical = false;
  // Once false it stays false for the drag: a new row, another row or dock, floating, or the split
  // itself uses up the chance.
  bool CanSplit = false;
  std::vector<TCbDock*> Candidates;
  std::vector<TDragTarget> Targets; // the floating one first
  TCbDock* DockingTo = nullptr;
  // Screen co-ordinates. Empty means there is nowhere to drop, and neither the live steps nor the
  // end of the drag move the window.
  TRect MoveRect;
  bool CtrlDown = false;
  bool AllowDocking = false;
  TPoint StartPointer, LastPointer;
  bool Outline = false;
  HDC DC = nullptr;
  HCURSOR SavedCursor = nullptr;
};

void TCbDragLoop::AddCandidate(TCbDock* dock) {
  if (std::find(Candidates.begin(), Candidates.end(), dock) == Candidates.end()) Candidates.push_back(dock);
}

// Docks first, top, bottom, left, right; then what lies inside other
// windowed children; the control itself last.
void TCbDragLoop::Collect(TWinControl* control) {
  if (control == W || W->ContainsControl(control) || !control->Showing()) return;
  for (TCbDockPosition pos : {dpTop, dpBottom, dpLeft, dpRight})
    for (int i = 0; i < control->ControlCount(); ++i)
      if (auto* d = dynamic_cast<TCbDock*>(control->Controls(i)); d && d->Position() == pos) Collect(d);
  for (int i = 0; i < control->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(control->Controls(i));
    if (c && !dynamic_cast<TCbDock*>(c)) Collect(c);
  }
  // Tested after the children, so a dock nested in another comes first in Candidates, and Update
  // takes the first one that fits.
  if (auto* d = dynamic_cast<TCbDock*>(control); d && d->AcceptsDockableWindow(W) && W->CanDockTo(d)) AddCandidate(d);
}

// Null finds the floating entry, which Run puts first; an unknown dock falls back to it. Targets
// must not be empty, nor grow while the returned reference is in use.
const TDragTarget& TCbDragLoop::TargetOf(TCbDock* dock) const {
  for (const TDragTarget& t : Targets)
    if (t.Dock == dock) return t;
  return Targets.front();
}

void TCbDragLoop::DrawOutline(const TRect* newRect, const TRect* oldRect, bool newDocking, bool oldDocking) {
  if (!DC) return;
  TPoint border;
  W->GetFloatingBorderSize(border);
  TPoint newSize = newDocking ? TPoint{1, 1} : TPoint{border.X, border.X};
  TPoint oldSize = oldDocking ? TPoint{1, 1} : TPoint{border.X, border.X};
  if (newRect && newRect->IsEmpty()) newRect = nullptr;
  if (oldRect && oldRect->IsEmpty()) oldRect = nullptr;
  DrawHalftoneInvertRect(DC, newRect, oldRect, newSize, oldSize);
}

void TCbDragLoop::Update() {
  TCbDock* oldDockingTo = DockingTo;
  TRect oldRect = MoveRect;
  TPoint p = LastPointer;
  TCbDock* current = W->CurrentDock();
  // Split mode pins the target to the current dock: the pointer position, Ctrl and OnRequestDock
  // no longer count for the rest of the drag.
  if (current && current->SplitMode() && std::find(Candidates.begin(), Candidates.end(), current) != Candidates.end()) {
    DockingTo = current;
  } else {
    DockingTo = nullptr;
    if (AllowDocking && !CtrlDown) {
      for (TCbDock* d : Candidates) {
        const TDragTarget& t = TargetOf(d);
        if (!CbInCaptureZone(t.DockRect, d->Position(), p, Grab, Extent, t.Size)) continue;
        bool accept = true;
        if (d->OnRequestDock) d->OnRequestDock(d, W, accept);
        if (accept) {
          DockingTo = d;
          break;
        }
      }
    }
  }
  TRect wa;
  if (!DockingTo) {
    GetPointMonitorArea(p, true, wa);
    // Right and Bottom are exclusive: for a work area from 0 to 1920 the pointer stops at 1919.
    // The inner max keeps the upper bound from falling below the lower one, as std::clamp
    // requires.
    p.X = std::clamp(p.X, wa.Left, std::max(wa.Left, wa.Right - 1));
    p.Y = std::clamp(p.Y, wa.Top, std::max(wa.Top, wa.Bottom - 1));
  }
  MoveRect = CbDragOutline(p, TargetOf(DockingTo).Size, Grab, Extent);
  if (!DockingTo) {
    // p now lies in wa: the outline is kept to that same work area.
    TPoint border, tl, br;
    W->GetFloatingBorderSize(border);
    W->GetFloatingNCArea(tl, br);
    CbKeepOutlineOnWorkArea(MoveRect, wa, border, tl.Y);
  }
  if (W->DockMode() == dmCanFloat || DockingTo) {
    current = W->CurrentDock();
    SetCursor(current && current->SplitMode() ? SplitCursor(current) : SavedCursor);
  } else {
    // The window may not float and no dock takes it. The empty rectangle prevents a drop, and in
    // outline mode it wipes the old outline, since DrawOutline then gets no new one.
    MoveRect = {};
    SetCursor(Screen->Cursors(crNo));
  }
  if (Outline) {
    DrawOutline(&MoveRect, &oldRect, DockingTo != nullptr, oldDockingTo != nullptr);
  } else if (!MoveRect.IsEmpty()) {
    Drop();
    // Moving the live window between parents must not lose the drag.
    if (W->HandleAllocated() && GetCapture() != W->Handle()) SetCapture(W->Handle());
  }
}

void TCbDragLoop::Drop() {
  if (DockingTo) {
    TCbDock* dock = DockingTo;
    const TDragTarget& t = TargetOf(dock);
    TRect r = MoveRect;
    // From screen to dock co-ordinates, which the row search works in. With the dock's top at 50,
    // an outline from 54 to 78 becomes 4 to 28, and its middle, 16, picks the row.
    r.Offset(-t.DockRect.Left, -t.DockRect.Top);
    bool leftRight = dock->Position() == dpLeft || dock->Position() == dpRight;
    bool newRow = false;
    int row;
    if (dock->SplitMode()) {
      row = W->DockRow();
    } else {
      int mid = leftRight ? (r.Left + r.Right) / 2 : (r.Top + r.Bottom) / 2;
      row = CbDropRowAt(t.Rows, mid, W->FullSize(), newRow);
      if (newRow) CanSplit = false;
    }
    if (CanSplit) {
      // A split starts once the pointer has gone CbSplitThreshold along the dock while the window
      // is still in its first row. Vertical was taken from StartDock, so it names the right axis
      // here.
      if (dock == StartDock && row == StartRow) {
        int travel = Vertical ? LastPointer.Y - StartPointer.Y : LastPointer.X - StartPointer.X;
        if (std::abs(travel) >= CbSplitThreshold) {
          CanSplit = false;
          dock->SetSplitMode(true);
          SetCursor(SplitCursor(dock));
        }
      } else {
        CanSplit = false;
      }
    }
    W->FDockRow = row;
    W->FDockPos = leftRight ? r.Top : r.Left;
    // Run clears FDraggingLive before the last Drop, so the live steps leave this alone and the
    // final one sets it.
    if (!W->DraggingLive()) dock->SetCommitPositions(true);
    W->FStartsNewRow = newRow;
    try {
      if (W->Parent() == dock)
        dock->ArrangeToolbars();
      else
        W->SetParent(dock);
    } catch (...) {
      W->FStartsNewRow = false;
      throw;
    }
    W->FStartsNewRow = false;
  } else {
    CanSplit = false;
    W->SetFloatingPosition(MoveRect.TopLeft());
    W->SetFloating(true);
    W->MoveOnScreen(true);
  }
  if (W->HandleAllocated())
    RedrawWindow(W->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TCbDragLoop::Finish() {
  if (W->HandleAllocated() && GetCapture() == W->Handle()) ReleaseCapture();
  if (DC) {
    DrawOutline(nullptr, &MoveRect, true, DockingTo != nullptr);
    ReleaseDC(GetDesktopWindow(), DC);
    DC = nullptr;
    LockWindowUpdate(nullptr);
  }
}

void TCbDragLoop::Run(int x, int y) {
  StartDock = W->CurrentDock();
  StartRow = W->DockRow();
  StartPos = W->DockPos();
  // Runs on success and after an exception. The first and the last dock are both reset, as the
  // window may have moved between them.
  auto clearState = [&] {
    W->FDraggingLive = false;
    // A split lasts for one drag only: a later drag into the same dock
    // must be free to change rows.
    for (TCbDock* d : {StartDock, W->CurrentDock()}) {
      if (!d) continue;
      if (d->MovingWindow() == W) d->SetMovingWindow(nullptr);
      d->SetSplitMode(false);
    }
    if (!W->IsDocked()) {
      W->FDockRow = StartRow;
      W->FDockPos = StartPos;
    }
  };
  try {
    if (StartDock) {
      StartDock->SetMovingWindow(W);
      StartDock->SetSplitMode(false);
      // Cleared before the arrange and read after it, so that CanSplit reflects the layout with W
      // as the moving window.
      StartDock->FSplitPossible = false;
      StartDock->SetCommitPositions(true);
      StartDock->ArrangeToolbars();
      Vertical = StartDock->Position() == dpLeft || StartDock->Position() == dpRight;
      CanSplit = StartDock->SplitPossible();
    }
    W->FDraggingLive = W->SmoothDrag();
    Outline = !W->SmoothDrag();
    HWND outer = W->IsFloating() && W->FloatFrame() ? W->FloatFrame()->Handle() : W->Handle();
    TRect wr = WindowRectOf(outer);
    POINT co{0, 0};
    ::ClientToScreen(outer, &co);
    // With the client area at 103,203, the window at 100,200 and a press at 10,5, Grab becomes
    // 13,8.
    Grab = {x + co.x - wr.Left, y + co.y - wr.Top};
    if (W->IsFloating()) {
      // The grab point is in the framed window's client co-ordinates.
      TPoint wo = W->ClientOrigin();
      Grab = {x + wo.X - wr.Left, y + wo.Y - wr.Top};
    }
    Extent = {wr.Width() - 1, wr.Height() - 1};
    CtrlDown = GetKeyState(VK_CONTROL) < 0;

    if (W->DockMode() == dmCannotFloatOrChangeDocks) {
      if (StartDock) AddCandidate(StartDock);
    } else {
      // Added before the search, so its own dock wins where capture zones overlap.
      if (StartDock && StartDock->AcceptsDockableWindow(W) && W->CanDockTo(StartDock)) AddCandidate(StartDock);
      if (TCustomForm* form = GetToolWindowParentForm(W)) Collect(form);
    }
    for (TCbDock* d : Candidates) d->CommitArrangedPositions();

    TCbDockPlacement present = DockPlacementOf(W->CurrentDock(), W->IsFloating());
    TDragTarget floating;
    W->ArrangeContents(false, present, true, nullptr, floating.Size);
    W->AddFloatingNCSize(floating.Size);
    Targets.push_back(floating);
    for (TCbDock* d : Candidates) {
      TDragTarget t;
      t.Dock = d;
      t.DockRect = WindowRectOf(d->Handle());
      if (d == W->CurrentDock()) {
        t.Size = {W->Width(), W->Height()};
      } else {
        W->ArrangeContents(false, present, false, d, t.Size);
        W->AddDockedNCSize(t.Size, d->Position() == dpLeft || d->Position() == dpRight);
      }
      // Row thicknesses stay full integers: a 16-bit copy would wrap for a
      // very thick row and put the drop in the wrong row.
      int highest = d->GetHighestRow(true);
      for (int row = 0; row <= highest; ++row) {
        TCbDropRow r;
        r.Thickness = d->GetRowThickness(row, r.FullSize);
        t.Rows.push_back(r);
      }
      Targets.push_back(std::move(t));
    }

    // Paints still due are done first: once the desktop is locked for the outline they would not
    // reach the screen.
    DispatchPendingPaints();
    SavedCursor = GetCursor();
    if (Outline) {
      LockWindowUpdate(GetDesktopWindow());
      DC = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    }
    SetCapture(W->Handle());
    // A floating window grabbed above a dock must not jump into it on the press, so the first
    // Update ignores docks unless the window is docked already.
    AllowDocking = W->IsDocked();
    DockingTo = nullptr;
    MoveRect = {};
    StartPointer = LastPointer = CursorPos();
    Update();
    AllowDocking = true;

    bool accepted = RunCaptureLoop(
        W, LastPointer, [&] { Update(); },
        [&](const MSG& m) {
          bool down = m.message == WM_KEYDOWN;
          // Auto-repeat sends WM_KEYDOWN again and again; just a change of state calls Update,
          // which lets Ctrl switch docking without a mouse move.
          if (m.wParam == VK_CONTROL && down != CtrlDown) {
            CtrlDown = down;
            Update();
          }
        });

    // Comes before the last Drop: the outline has to go and the screen be unlocked before the real
    // window moves. MoveRect and DockingTo keep their values through it.
    Finish();
    W->FDraggingLive = false;
    if (accepted && !MoveRect.IsEmpty()) Drop();
    if (W->UseLastDock() && W->CurrentDock()) W->SetLastDock(W->CurrentDock());
    if (W->FFloatFrame && W->Parent() != W->FFloatFrame) {
      TCbFloatingWindowParent* frame = W->FFloatFrame;
      W->FFloatFrame = nullptr;
      TCbCustomDockableWindow::DisposeFrame(frame);
    }
  } catch (...) {
    Finish();
    clearState();
    throw;
  }
  clearState();
}

void TCbCustomDockableWindow::BeginMoving(int x, int y) {
  TCbDragLoop loop(this);
  loop.Run(x, y);
}

void TCbCustomDockableWindow::DrawDraggingOutline(HDC dc, const TRect* newRect, const TRect* oldRect, bool newDocking,
                                                  bool oldDocking) {
  TPoint border;
  GetFloatingBorderSize(border);
  TPoint newSize = newDocking ? TPoint{1, 1} : TPoint{border.X, border.X};
  TPoint oldSize = oldDocking ? TPoint{1, 1} : TPoint{border.X, border.X};
  DrawHalftoneInvertRect(dc, newRect, oldRect, newSize, oldSize);
}

// ---- Sizing ---------------------------------------------------------------------------

void TCbCustomDockableWindow::ApplyFloatingSize(const TRect& r) {
  // Holds back arranging while frame and window disagree between the two SetBounds calls; both
  // ways out must enable it again.
  DisableArrange();
  try {
    ResizeTrackAccept();
    FFloatFrame->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    SetBounds(Left(), Top(), FFloatFrame->ClientWidth(), FFloatFrame->ClientHeight());
  } catch (...) {
    EnableArrange();
    throw;
  }
  EnableArrange();
  MoveOnScreen(true);
}

void TCbCustomDockableWindow::BeginSizing(TCbSizingEdge edge) {
  if (!FIsFloating || !FFloatFrame || !HandleAllocated()) return;
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  GetMinMaxSize(minW, minH, maxW, maxH);
  // The limits are for the window, but the drag sizes the frame. A window 200 wide in a frame of
  // 208 adds 8, so a minimum of 50 becomes 58, while a maximum of 0 stays 0 instead of turning
  // into a limit of 8.
  int ncw = FFloatFrame->Width() - Width(), nch = FFloatFrame->Height() - Height();
  minW += ncw;
  minH += nch;
  if (maxW > 0) maxW += ncw;
  if (maxH > 0) maxH += nch;
  bool outline = !FSmoothDrag;
  HDC dc = nullptr;
  TPoint border;
  GetFloatingBorderSize(border);
  TPoint band{border.X, border.X};
  TRect orig, newRect;
  auto cleanup = [&] {
    if (GetCapture() == Handle()) ReleaseCapture();
    ClipCursor(nullptr);
    if (dc) {
      DrawHalftoneInvertRect(dc, nullptr, &newRect, band, band);
      ReleaseDC(GetDesktopWindow(), dc);
      dc = nullptr;
      LockWindowUpdate(nullptr);
    }
  };
  // From here ResizeEnd has to follow: the inner try gives back capture, clipping and screen, the
  // outer one ends the sizing.
  ResizeBegin(edge);
  try {
    try {
      DispatchPendingPaints();
      if (outline) {
        LockWindowUpdate(GetDesktopWindow());
        dc = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
      }
      SetCapture(Handle());
      if ((FResizeStyles & drsClipCursor) && !HasMultipleMonitors()) {
        RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        ClipCursor(&screen);
      }
      orig = FFloatFrame->BoundsRect();
      newRect = orig;
      if (dc) DrawHalftoneInvertRect(dc, &newRect, nullptr, band, band);
      TPoint start = CursorPos(), last = start;
      bool accepted = RunCaptureLoop(
          this, last,
          [&] {
            TRect oldRect = newRect;
            // Worked out from the rectangle and pointer at the start, not from the last step, so
            // an edge held at its limit does not drift away from the pointer.
            newRect = CbSizingRect(orig, edge, {last.X - start.X, last.Y - start.Y}, minW, minH, maxW, maxH);
            ResizeTrack(newRect, orig);
            if (outline) {
              if (dc) DrawHalftoneInvertRect(dc, &newRect, &oldRect, band, band);
            } else {
              ApplyFloatingSize(newRect);
              if (GetCapture() != Handle()) SetCapture(Handle());
            }
          },
          [](const MSG&) {});
      cleanup();
      // A smooth drag has applied its steps already. In outline mode the frame changes here alone,
      // so a cancelled drag leaves it as it was. The frame is tested again because messages ran in
      // between.
      if (outline && accepted && FFloatFrame) ApplyFloatingSize(newRect);
    } catch (...) {
      cleanup();
      throw;
    }
  } catch (...) {
    ResizeEnd();
    throw;
  }
  ResizeEnd();
}
