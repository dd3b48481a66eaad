// Dockable windows: where a window lives (docked, floating, or on its form),
// moving between those places with the same window handle, visibility of
// floating windows, and the docked frame and its pointer input.
#include "commandbars/CbDock.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDockLayout.h"
#include "commandbars/CbHook.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ThemeServices.h"

// Docking, floating and the return to a form all run through SetParent, which derives FCurrentDock
// and FIsFloating from the new parent. Sizes flow from Arrange through ArrangeContents to
// ApplyArrangedSize: a docked window leaves its bounds to the dock, any other goes through
// SetBounds, where a floating one resizes its frame first. UpdateVisibility compares the wanted
// state with the real window styles and calls ShowingChanged on a difference. Counters for hiding,
// arranging, bounds and move events suspend these steps and must stay balanced, also when
// something throws.
LEXARO_CLASS_IMPL(TCbCustomDockableWindow, TCustomControl) {}

namespace {

// Every floating dockable window of the thread, for the hook.
std::vector<TCbCustomDockableWindow*>* FloatingList = nullptr;

// Climbs with GetParent, which answers the owner for an owned popup, so the walk crosses ownership
// as well as parentage. A window counts as inside itself, and a null wnd gives false.
bool IsInside(HWND wnd, HWND container) {
  for (HWND w = wnd; w; w = GetParent(w))
    if (w == container) return true;
  return false;
}

void DockableWindowHook(TCbHookKind kind, HWND wnd, WPARAM, LPARAM lParam) {
  if (!FloatingList) return;
  // A copy: updating visibility may make a window leave the list.
  std::vector<TCbCustomDockableWindow*> list = *FloatingList;
  // Looks in the live list, not the copy: an earlier UpdateVisibility may have removed this
  // window, or the last one, which deletes the list. The pointer is compared before anything
  // dereferences it, so a window destroyed meanwhile is skipped.
  auto stillListed = [](TCbCustomDockableWindow* w) {
    return FloatingList && std::find(FloatingList->begin(), FloatingList->end(), w) != FloatingList->end();
  };
  switch (kind) {
  case hkAppActivate:
    for (TCbCustomDockableWindow* w : list)
      if (stillListed(w)) w->UpdateVisibility();
    break;
  case hkWindowPosChanged: {
    auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
    // Plain moves, sizes and z-order changes do not affect whether a form can be seen, so they are
    // dropped before the list is walked.
    if (!wp || !(wp->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) break;
    for (TCbCustomDockableWindow* w : list) {
      if (!stillListed(w) || w->FloatingMode() != fmOnTopOfParentForm) continue;
      TCustomForm* form = GetToolWindowParentForm(w);
      // The test asks whether the form lies inside the changed window, so hiding a container
      // around the form counts as much as hiding the form itself.
      if (form && form->HandleAllocated() && IsInside(form->Handle(), wnd)) w->UpdateVisibility();
    }
    break;
  }
  case hkWindowDestroy:
    // A frame must not go down with the window that owns it.
    for (TCbCustomDockableWindow* w : list) {
      // Windows destroys owned windows together with their owner. Handing the frame to the
      // application window first keeps the frame, and the dockable window inside it, alive.
      TCbFloatingWindowParent* frame = stillListed(w) ? w->FloatFrame() : nullptr;
      if (frame && frame->HandleAllocated() && GetWindow(frame->Handle(), GW_OWNER) == wnd)
        SetWindowLongPtrW(frame->Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(Application->Handle()));
    }
    break;
  default:
    break;
  }
}

// The hook serves floating windows only: it is installed with the first and
// goes with the last, so docked windows and windows on a form cost nothing.
void AddFloating(TCbCustomDockableWindow* w) {
  if (!FloatingList) {
    auto list = std::make_unique<std::vector<TCbCustomDockableWindow*>>();
    // Registered before FloatingList is set: if this throws, the unique_ptr frees the vector and
    // the pointer stays null, so the next floating window tries again.
    RegisterHookProc(DockableWindowHook, HookKind(hkAppActivate) | HookKind(hkWindowPosChanged) | HookKind(hkWindowDestroy));
    FloatingList = list.release();
  }
  ListAddUnique(*FloatingList, w);
}

void RemoveFloating(TCbCustomDockableWindow* w) {
  // Called for windows that never floated too, from the destructor and from UpdateFloatingList, so
  // a missing list is an ordinary case.
  if (!FloatingList) return;
  ListRemove(*FloatingList, w);
  if (!FloatingList->empty()) return;
  delete FloatingList;
  FloatingList = nullptr;
  UnregisterHookProc(DockableWindowHook);
}

// Adapter for TrackButtonPress, which hands back an untyped target. The cast holds because
// WM_NCLBUTTONDOWN passes this as that target.
void SetClosePressedProc(void* target, bool pressed) {
  static_cast<TCbCustomDockableWindow*>(target)->SetClosePressed(pressed);
}

// The close glyph: a small cross, 8 x 8, most significant bit leftmost.
const uint8_t CloseGlyph[8] = {0x00, 0xCC, 0x78, 0x30, 0x78, 0xCC, 0x00, 0x00};

} // namespace

TCbCustomDockableWindow::TCbCustomDockableWindow(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle((ControlStyle() | csAcceptsControls | csClickEvents | csSetCaption | csDoubleClicks) &
                  ~(csCaptureMouse | csOpaque));
  SetParentColor(false);
  SetColor(clBtnFace);
  InitTrackMouseEvent();
}

TCbCustomDockableWindow::~TCbCustomDockableWindow() {
  // Must come first: from here on Arrange does no layout and SetParent and DoDockChangingHidden
  // raise no events, so handlers do not see a half-destroyed window.
  FDestroying = true;
  RemoveFloating(this);
  // The docks must not arrange a window that is half gone.
  for (TCbDock* dock : {FCurrentDock, FLastDock}) {
    // Either dock may be null, and both may be the same one, in which case the second round has
    // nothing left to take out.
    if (!dock) continue;
    ListRemove(dock->FWindowList, this);
    ListRemove(dock->FVisibleWindows, this);
    if (dock->FMovingWindow == this) dock->FMovingWindow = nullptr;
  }
  // The dock closes the gap the window leaves.
  if (FCurrentDock && !(FCurrentDock->ComponentState() & csDestroying)) {
    // An exception leaving a destructor would end the program, so a failure while the dock
    // rearranges is reported here instead.
    try {
      FCurrentDock->ArrangeToolbars();
    } catch (...) {
      Application->HandleCurrentException();
    }
  }
  if (FFloatFrame) {
    TCbFloatingWindowParent* frame = FFloatFrame;
    // Cleared before the frame goes, so nothing called during its disposal reaches it through this
    // window. The qualified TControl::SetParent below detaches the window without running this
    // class's own move logic.
    FFloatFrame = nullptr;
    if (Parent() == frame) TControl::SetParent(nullptr);
    DisposeFrame(frame);
  }
}

void TCbCustomDockableWindow::DisposeFrame(TCbFloatingWindowParent* frame) {
  if (!frame) return;
  // The back pointer is cut first in both branches, because a released frame can still process
  // messages after this window is gone.
  frame->FFramedWindow = nullptr;
  if (frame->FBusy > 0) {
    // Freed from inside one of its own messages (a double click on its
    // caption docked the window): it goes once that message is done.
    frame->SetShowAllowed(false);
    frame->Release();
  } else {
    delete frame;
  }
}

void TCbCustomDockableWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // With these class styles each size change would repaint the whole client area. Without them
  // just the newly exposed part is invalidated.
  params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

// ---- Place ------------------------------------------------------------------------------

void TCbCustomDockableWindow::SetCurrentDock(TCbDock* v) {
  // An assignment during loading is dropped, not deferred. Afterwards null means the window's
  // form, not no parent, so it throws when no form can be found.
  if (ComponentState() & csLoading) return;
  if (v)
    SetParent(v);
  else
    SetParent(ValidToolWindowParentForm(this));
}

void TCbCustomDockableWindow::SetDefaultDock(TCbDock* v) {
  if (v == FDefaultDock) return;
  FDefaultDock = v;
  // The pointer is not owning: Notification clears it when the dock is destroyed, which needs this
  // registration.
  if (v) v->FreeNotification(this);
}

void TCbCustomDockableWindow::SetLastDock(TCbDock* v) {
  // While the window is docked and remembers its last dock, the current dock overrides whatever
  // the caller passed.
  if (FUseLastDock && FCurrentDock) v = FCurrentDock;
  if (v == FLastDock) return;
  // The old dock forgets the window unless it is still its parent, since a parent dock must keep
  // listing the windows it holds.
  if (FLastDock && FLastDock != Parent()) FLastDock->ChangeWindowList(false, this);
  FLastDock = v;
  if (v) {
    // Naming a last dock also switches the remembering on. ChangeWindowList then keeps the window
    // in that dock's list even while it floats.
    FUseLastDock = true;
    v->FreeNotification(this);
    v->ChangeWindowList(true, this);
  }
}

void TCbCustomDockableWindow::SetUseLastDock(bool v) {
  // The flag has to change first because SetLastDock reads it. Switched off, null passes through
  // and clears FLastDock; switched on for a window that is not docked, FCurrentDock is null and
  // clears it too.
  FUseLastDock = v;
  SetLastDock(v ? FCurrentDock : nullptr);
}

void TCbCustomDockableWindow::UpdateFloatingList() {
  if (FIsFloating && Parent()) {
    AddFloating(this);
    // A new frame is created at (0, 0); this is where it takes the stored position, which may have
    // been set long before the window floated.
    if (FFloatFrame) FFloatFrame->SetBounds(FFloatingPosition.X, FFloatingPosition.Y, FFloatFrame->Width(), FFloatFrame->Height());
  } else {
    RemoveFloating(this);
  }
}

void TCbCustomDockableWindow::SetParent(TWinControl* newParent) {
  TWinControl* oldParent = Parent();
  auto* oldDock = dynamic_cast<TCbDock*>(oldParent);
  auto* newDock = dynamic_cast<TCbDock*>(newParent);
  bool newFloating = dynamic_cast<TCbFloatingWindowParent*>(newParent) != nullptr;
  // With the same parent only the derived flags and the hook list are refreshed. No events fire
  // and nothing is arranged.
  if (newParent == oldParent) {
    FCurrentDock = newDock;
    FIsFloating = newFloating;
    UpdateFloatingList();
    return;
  }
  // Neither destruction nor removal to no parent is announced to handlers.
  bool events = !FDestroying && newParent;
  // Handlers may free this window. Every use of a member after a handler ran has to check the
  // watch first.
  TControlWatch alive(this);
  if (events) {
    if (OnDockChanging) OnDockChanging(this, newFloating, newDock);
    if (OnRecreating) OnRecreating(this);
    if (!alive.Alive()) return;
  }
  // The window stays hidden through the whole move, so OnDockChangingHidden runs unseen and no
  // intermediate size shows. Each lock taken from here to DisableArrange is undone in cleanup.
  ++FHideCount;
  ++FMoveEventLockCount;
  UpdateVisibility();
  if (oldDock) oldDock->BeginUpdate();
  if (newDock) newDock->BeginUpdate();
  ++FBoundsUpdateCount;
  DisableArrange();
  // Order matters: the docks finish their updates first, then the pending arrangement gives the
  // window its size, and only then are hiding and move events released, so it reappears at its
  // final place. After a failure the arrangement is skipped but every counter is still restored.
  auto cleanup = [&](bool done) {
    EnableArrangeQuietly();
    --FBoundsUpdateCount;
    if (newDock) newDock->EndUpdate();
    if (oldDock) oldDock->EndUpdate();
    // Its own size for the new place, while moves are still not reported.
    if (done && FArrangePending && Parent()) Arrange();
    --FHideCount;
    --FMoveEventLockCount;
    UpdateVisibility();
  };
  try {
    if (newParent) DoDockChangingHidden(newFloating, newDock);
    // The shortened length belonged to the row being left and means nothing in the new place.
    FShrunkSize = 0;
    if (oldDock) {
      // A dock that is also the remembered last dock keeps the window in its list, so the window's
      // place there survives while it is elsewhere. It leaves the visible list in either case.
      if (!(FUseLastDock && FLastDock == oldDock)) oldDock->ChangeWindowList(false, this);
      oldDock->UpdateVisibleList(this, true);
    }
    // Set before the real move because messages sent during it, such as WM_NCCALCSIZE, read these
    // fields to compute the new frame.
    FCurrentDock = newDock;
    FIsFloating = newFloating;
    try {
      // The layer keeps the window handle across the move: only the
      // system parent of the window changes.
      TCustomControl::SetParent(newParent);
      // Calls the base directly: this class's SetBounds would pass a size change on to the frame.
      if (newFloating) TCustomControl::SetBounds(0, 0, Width(), Height());
      // SWP_FRAMECHANGED makes Windows ask for the client area again, since a docked window has
      // margins and an undocked one has none.
      if (HandleAllocated() && newParent)
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } catch (...) {
      // The parent may or may not have changed before the failure, so the flags are derived again
      // from the parent the window really has.
      FCurrentDock = dynamic_cast<TCbDock*>(Parent());
      FIsFloating = dynamic_cast<TCbFloatingWindowParent*>(Parent()) != nullptr;
      throw;
    }
    FArrangedRow = -1;
    // During a live drag the frame is kept, because the window may return to it. Otherwise the
    // frame just left is disposed of, and FFloatFrame is cleared only if it still names that one
    // and not a replacement.
    if (!FDraggingLive) {
      if (auto* oldFrame = dynamic_cast<TCbFloatingWindowParent*>(oldParent)) {
        if (FFloatFrame == oldFrame) FFloatFrame = nullptr;
        DisposeFrame(oldFrame);
      }
    }
    if (newDock) {
      if (FUseLastDock && !FDraggingLive) {
        SetLastDock(newDock);
        // SetLastDock returns early when the dock is already the last one, so the visible list is
        // updated separately.
        newDock->UpdateVisibleList(this, false);
      } else {
        newDock->ChangeWindowList(true, this);
      }
    }
    UpdateFloatingList();
    // The arrange lock is still held, so this call just marks the arrangement as pending;
    // cleanup(true) carries it out once the docks have ended their updates.
    Arrange();
  } catch (...) {
    cleanup(false);
    throw;
  }
  cleanup(true);
  if (!alive.Alive()) return;
  // Moves were suppressed until now, so the change of place is reported once here rather than for
  // each step.
  if (Parent()) Moved();
  if (events) {
    if (OnRecreated) OnRecreated(this);
    if (alive.Alive() && OnDockChanged) OnDockChanged(this);
  }
}

void TCbCustomDockableWindow::EnableArrangeQuietly() {
  // Unlike EnableArrange this does not run a pending arrangement; FArrangePending stays set so
  // that SetParent can run it at the right moment.
  if (FArrangeLockCount > 0) --FArrangeLockCount;
}

TCustomForm* GetToolWindowParentForm(TControl* control) {
  TWinControl* top = nullptr;
  // Keeps climbing past every windowed parent, so the outermost one decides. For a floating window
  // that is its frame, which answers with the form it belongs to, or null once that form is gone.
  for (TControl* c = control; c; c = c->Parent())
    if (auto* w = dynamic_cast<TWinControl*>(c)) top = w;
  if (auto* frame = dynamic_cast<TCbFloatingWindowParent*>(top)) return frame->OwnerForm();
  return dynamic_cast<TCustomForm*>(top);
}

TCustomForm* ValidToolWindowParentForm(TControl* control) {
  TCustomForm* form = GetToolWindowParentForm(control);
  if (!form) throw EInvalidOperation("Control '%s' has no parent window", {control->Name()});
  return form;
}

TCustomForm* GetMDIParentOf(TCustomForm* form) { return form; }

namespace {

struct TFallbackSearch {
  HWND Exclude;
  HWND FirstNormal = nullptr;
  HWND FirstTopmost = nullptr;
};

BOOL CALLBACK FallbackProc(HWND wnd, LPARAM data) {
  auto* s = reinterpret_cast<TFallbackSearch*>(data);
  // Skips windows that could not sensibly be activated: the excluded one, the application's own,
  // hidden ones and disabled ones. Returning TRUE continues the enumeration.
  if (wnd == s->Exclude || wnd == Application->Handle() || !IsWindowVisible(wnd) || !IsWindowEnabled(wnd)) return TRUE;
  if (GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) {
    // The search goes on after a topmost hit, because an ordinary window found later is preferred
    // to it.
    if (!s->FirstTopmost) s->FirstTopmost = wnd;
  } else if (!s->FirstNormal) {
    s->FirstNormal = wnd;
  }
  return TRUE;
}

} // namespace

HWND FindTopLevelFallback(HWND exclude) {
  TFallbackSearch s{exclude};
  EnumThreadWindows(GetCurrentThreadId(), FallbackProc, reinterpret_cast<LPARAM>(&s));
  return s.FirstNormal ? s.FirstNormal : s.FirstTopmost;
}

void TCbCustomDockableWindow::SetFloating(bool v) {
  if (v == FIsFloating) return;
  if (!v) {
    // Not floating here means placed on the form. Docking is done by giving the window a dock as
    // its parent.
    SetParent(ValidToolWindowParentForm(this));
    return;
  }
  TCustomForm* form = ValidToolWindowParentForm(this);
  // An existing frame is reused, unless the window now belongs to another form than the one the
  // frame was made for.
  if (!FFloatFrame || FFrameForm != form) {
    TCbFloatingWindowParent* frame = CreateFloatingWindowParent();
    try {
      frame->FFramedWindow = this;
      frame->FOwnerForm = form;
      // Pointer-wide, so two frames never share a name on 64-bit.
      char name[64];
      // The pointer is padded to two digits per byte: 23 characters of prefix, 16 digits on 64-bit
      // and the terminator make 40, within the 64 of the buffer.
      std::snprintf(name, sizeof name, "NBFloatingWindowParent_%0*llx", static_cast<int>(sizeof(void*) * 2),
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frame)));
      frame->SetName(name);
      frame->SetTextW(TextW());
      frame->SetBorderStyle(bsToolWindow);
      // The frame is sized around the content. With borders of 4 and a caption of 18, a 200 x 50
      // client area gives a frame of 208 x 76.
      TPoint size = {ClientWidth(), ClientHeight()};
      AddFloatingNCSize(size);
      frame->SetBounds(0, 0, size.X, size.Y);
      frame->SetShowHint(true);
      frame->SetVisible(true);
    } catch (...) {
      // The frame is not yet in FFloatFrame, so it has to be freed here. The link back is cut
      // first, as in DisposeFrame.
      frame->FFramedWindow = nullptr;
      delete frame;
      throw;
    }
    TCbFloatingWindowParent* old = FFloatFrame;
    FFloatFrame = frame;
    FFrameForm = form;
    // If the window still sits in the old frame, that frame is left for SetParent, which disposes
    // of it after the window has moved out.
    if (old && old != Parent()) DisposeFrame(old);
  }
  // Lets Notification clear FFrameForm and the frame's FOwnerForm when the form is destroyed.
  form->FreeNotification(this);
  SetParent(FFloatFrame);
  SetBounds(0, 0, Width(), Height());
}

void TCbCustomDockableWindow::SetFloatingPosition(TPoint p) {
  // Screen positions travel in 16 bits in window messages; a larger number
  // (a damaged layout's) would overflow the frame's right or bottom edge
  // before the frame is moved back onto the screen.
  p = {std::clamp(p.X, -32768, 32767), std::clamp(p.Y, -32768, 32767)};
  // Stored even when the window is not floating; UpdateFloatingList applies it when it next
  // floats.
  FFloatingPosition = p;
  if (FIsFloating && FFloatFrame) FFloatFrame->SetBounds(p.X, p.Y, FFloatFrame->Width(), FFloatFrame->Height());
}

void TCbCustomDockableWindow::MoveOnScreen(bool onlyIfOffScreen) {
  if (!FIsFloating || !FFloatFrame) return;
  TRect r = FFloatFrame->BoundsRect();
  TRect wa;
  // The frame's rectangle selects the monitor, so the window is fitted to the work area it is on
  // and not to the primary one. Only its position changes, not its size.
  GetRectMonitorArea(r, true, wa);
  TRect n = CbMoveRectOnScreen(r, wa, onlyIfOffScreen);
  if (n == r) return;
  FFloatFrame->SetBounds(n.Left, n.Top, r.Width(), r.Height());
  FFloatingPosition = n.TopLeft();
}

void TCbCustomDockableWindow::SetDockRow(int v) {
  FDockRow = v;
  if (FCurrentDock) FCurrentDock->ArrangeToolbars();
}

void TCbCustomDockableWindow::SetDockPos(int v) {
  FDockPos = v;
  if (FCurrentDock) FCurrentDock->ArrangeToolbars();
}

// ---- Properties ------------------------------------------------------------------------

void TCbCustomDockableWindow::SetAutoResize(bool v) {
  if (v == FAutoResize) return;
  FAutoResize = v;
  if (v) Arrange();
}

void TCbCustomDockableWindow::RecalcDockedFrame() {
  // The margins are recalculated before the dock arranges, because a docked window's length
  // includes them.
  if (IsDocked() && HandleAllocated()) RecalcFrame(Handle());
  if (FCurrentDock) FCurrentDock->ArrangeToolbars();
}

void TCbCustomDockableWindow::SetBorderStyle(TFormBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  RecalcDockedFrame();
}

void TCbCustomDockableWindow::SetCloseButton(bool v) {
  if (v == FCloseButton) return;
  FCloseButton = v;
  // This option concerns the floating frame's button, which takes no layout space of its own, so a
  // redraw is enough. The docked button has its own setting and does change the layout.
  if (FFloatFrame) FFloatFrame->RedrawFrameParts(fpCaption | fpCloseButton);
}

void TCbCustomDockableWindow::SetCloseButtonWhenDocked(bool v) {
  if (v == FCloseButtonWhenDocked) return;
  FCloseButtonWhenDocked = v;
  RecalcDockedFrame();
}

void TCbCustomDockableWindow::SetDragHandleStyle(TCbDragHandleStyle v) {
  if (v == FDragHandleStyle) return;
  FDragHandleStyle = v;
  RecalcDockedFrame();
}

void TCbCustomDockableWindow::SetFloatingMode(TCbFloatingMode v) {
  if (v == FFloatingMode) return;
  FFloatingMode = v;
  // Calls ShowingChanged directly: the mode changes the frame's owner and topmost state even when
  // visibility stays the same, a case UpdateVisibility would skip.
  if (HandleAllocated()) ShowingChanged();
}

void TCbCustomDockableWindow::SetFullSize(bool v) {
  if (v == FFullSize) return;
  FFullSize = v;
  if (FCurrentDock) FCurrentDock->ArrangeToolbars();
}

void TCbCustomDockableWindow::SetHideWhenInactive(bool v) {
  if (v == FHideWhenInactive) return;
  FHideWhenInactive = v;
  UpdateVisibility();
}

void TCbCustomDockableWindow::SetResizable(bool v) {
  if (v == FResizable) return;
  FResizable = v;
  // The frame's border changes with it; the frame keeps its window (and
  // with it this one).
  if (FFloatFrame && FFloatFrame->HandleAllocated()) {
    HWND frame = FFloatFrame->Handle();
    LONG_PTR style = GetWindowLongPtrW(frame, GWL_STYLE);
    // The sizing border is a style bit of the existing window. Recreating the frame would also
    // recreate the window inside it.
    SetWindowLongPtrW(frame, GWL_STYLE, v ? style | WS_THICKFRAME : style & ~static_cast<LONG_PTR>(WS_THICKFRAME));
    RecalcFrame(frame);
  }
  // The border widths differ with the setting, so the frame has to be fitted around the content
  // again.
  if (FIsFloating) Arrange();
}

void TCbCustomDockableWindow::SetShowCaption(bool v) {
  if (v == FShowCaption) return;
  FShowCaption = v;
  if (FIsFloating && FFloatFrame) {
    if (FFloatFrame->HandleAllocated()) RecalcFrame(FFloatFrame->Handle());
    Arrange();
  }
}

void TCbCustomDockableWindow::SetStretch(bool v) {
  if (v == FStretch) return;
  FStretch = v;
  if (FCurrentDock) FCurrentDock->ArrangeToolbars();
}

// ---- Arranging --------------------------------------------------------------------------

void TCbCustomDockableWindow::DisableArrange() { ++FArrangeLockCount; }

void TCbCustomDockableWindow::EnableArrange() {
  // Surplus calls are ignored. With nested locks just the outermost release runs the pending
  // arrangement.
  if (FArrangeLockCount <= 0) return;
  if (--FArrangeLockCount == 0 && FArrangePending) Arrange();
}

void TCbCustomDockableWindow::Arrange() {
  // A request that cannot run yet is remembered, not lost: EnableArrange, Loaded or the end of
  // SetParent picks it up.
  if (FArrangeLockCount > 0 || (ComponentState() & csLoading) || !Parent() || FDestroying) {
    FArrangePending = true;
    return;
  }
  FArrangePending = false;
  TPoint size;
  ArrangeContents(true, DockPlacementOf(FCurrentDock, FIsFloating), FIsFloating, FCurrentDock, size);
  // A plain child on a form without auto-resize still has its contents laid out, but keeps its own
  // size.
  if (FAutoResize || IsDocked() || FIsFloating) ApplyArrangedSize(size);
}

// The alignment holds a side as opposite anchors do. A toolbar aligned to
// the top of a pane otherwise took its items' width, the pane gave it its
// own again, and the two went back and forth five times as the main window
// was made.
bool TCbCustomDockableWindow::HeldWidth() const {
  const TAlign align = Align();
  // Both anchors must be set. One alone only fixes a position and leaves the width free to follow
  // the content.
  return (Anchors() & (akLeft | akRight)) == (akLeft | akRight) || align == alTop || align == alBottom ||
         align == alClient;
}

bool TCbCustomDockableWindow::HeldHeight() const {
  const TAlign align = Align();
  return (Anchors() & (akTop | akBottom)) == (akTop | akBottom) || align == alLeft || align == alRight ||
         align == alClient;
}

void TCbCustomDockableWindow::ApplyArrangedSize(TPoint size) {
  // A dock sets the bounds of all its windows together, since one window's new length can move its
  // neighbours.
  if (FCurrentDock) {
    FCurrentDock->ArrangeToolbars();
    return;
  }
  TPoint nc;
  // GetNCSize answers zero without a dock, so w and h are the content size here. A floating
  // frame's margins are added by SetBounds.
  GetNCSize(nc);
  int w = size.X + nc.X, h = size.Y + nc.Y;
  // A plain child keeps a held side's extent.
  if (!FIsFloating) {
    if (HeldWidth()) w = Width();
    if (HeldHeight()) h = Height();
  }
  // Tells SetBounds that this size comes from the contents, so SizeChanging does not treat it as a
  // request to lay them out for another size.
  ++FBoundsUpdateCount;
  try {
    SetBounds(Left(), Top(), w, h);
  } catch (...) {
    --FBoundsUpdateCount;
    throw;
  }
  --FBoundsUpdateCount;
}

void TCbCustomDockableWindow::SetBounds(int left, int top, int width, int height) {
  if (FIsFloating && FFloatFrame && Parent() == FFloatFrame) {
    // The frame takes the size; the window fills its client area.
    int dw = width - FFloatFrame->ClientWidth();
    int dh = height - FFloatFrame->ClientHeight();
    if (FBoundsUpdateCount == 0 && (width != Width() || height != Height())) SizeChanging(width, height);
    if (dw || dh)
      FFloatFrame->SetBounds(FFloatFrame->Left(), FFloatFrame->Top(), FFloatFrame->Width() + dw,
                             FFloatFrame->Height() + dh);
    TCustomControl::SetBounds(0, 0, width, height);
    return;
  }
  // Runs before the new bounds are applied, so an override still sees the old size through Width
  // and Height.
  if (FBoundsUpdateCount == 0 && (width != Width() || height != Height())) SizeChanging(width, height);
  TCustomControl::SetBounds(left, top, width, height);
}

// ---- Frame geometry ---------------------------------------------------------------------

void TCbCustomDockableWindow::GetDockedNCArea(TPoint& topLeft, TPoint& bottomRight, bool leftRight) const {
  // Two pixels of border on each side, with the drag handle at the start of the row: on top in a
  // left or right dock, on the left otherwise. A handle of 9 gives a horizontal window margins of
  // 11 + 2 by 2 + 2. The handle is included whether or not a dock allows dragging.
  topLeft = {2, 2};
  bottomRight = {2, 2};
  int handle = DragHandleWidth(FCloseButtonWhenDocked, FDragHandleStyle);
  if (leftRight)
    topLeft.Y += handle;
  else
    topLeft.X += handle;
}

void TCbCustomDockableWindow::AddDockedNCSize(TPoint& size, bool leftRight) const {
  TPoint tl, br;
  GetDockedNCArea(tl, br, leftRight);
  size.X += tl.X + br.X;
  size.Y += tl.Y + br.Y;
}

void TCbCustomDockableWindow::GetFloatingNCArea(TPoint& topLeft, TPoint& bottomRight) {
  TPoint b;
  GetFloatingBorderSize(b);
  topLeft = b;
  bottomRight = b;
  // Only the top margin differs from the border, because the caption lies along that edge.
  if (FShowCaption) topLeft.Y += GetSmallCaptionHeight();
}

void TCbCustomDockableWindow::AddFloatingNCSize(TPoint& size) {
  TPoint tl, br;
  GetFloatingNCArea(tl, br);
  size.X += tl.X + br.X;
  size.Y += tl.Y + br.Y;
}

// The children are aligned to the client area the window will have, so that
// making the window moves none of them.
TRect TCbCustomDockableWindow::ClientRect() const {
  const TRect r = TCustomControl::ClientRect();
  if (HandleAllocated()) return r;
  TPoint frame;
  GetNCSize(frame);
  // Uses the same margins as WM_NCCALCSIZE: 100 x 26 with a 9-pixel handle in a top dock gives 87
  // x 22. A window smaller than its frame gets an empty rectangle, not a negative one.
  return Rect(0, 0, std::max(0, r.Width() - frame.X), std::max(0, r.Height() - frame.Y));
}

int TCbCustomDockableWindow::GetNCSizeX() {
  TPoint s;
  GetNCSize(s);
  return s.X;
}

int TCbCustomDockableWindow::GetNCSizeY() {
  TPoint s;
  GetNCSize(s);
  return s.Y;
}

void TCbCustomDockableWindow::GetNCSize(TPoint& size) const {
  size = {};
  if (!FCurrentDock) return;
  // Must agree with WM_NCCALCSIZE, which takes 2 pixels from each side and adds the handle only
  // when the dock allows dragging. If the two differ, the arranged content no longer fits the
  // client area.
  size = {4, 4};
  if (FCurrentDock->AllowDrag()) {
    int along = DragHandleWidth(FCloseButtonWhenDocked, FDragHandleStyle) + 4;
    if (FCurrentDock->Position() == dpLeft || FCurrentDock->Position() == dpRight)
      size.Y = along;
    else
      size.X = along;
  }
}

bool TCbCustomDockableWindow::CanDockTo(TCbDock* dock) { return (FDockableTo & DockableToBit(dock->Position())) != 0; }

void TCbCustomDockableWindow::ChildControlAt(TPoint p, bool& found) {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // A transparent child counts as the window's own surface, so it can be dragged by it. found is
    // only ever set to true; the caller has to start with false.
    if (c->Visible() && !IsChildTransparent(c) && c->BoundsRect().Contains(p)) {
      found = true;
      return;
    }
  }
}

void TCbCustomDockableWindow::GetDockedCloseButtonRect(bool leftRight, TRect& r) {
  r = CbDockedCloseButtonRect(leftRight, DragHandleWidth(FCloseButtonWhenDocked, FDragHandleStyle), ClientWidth());
}

// These defaults leave the caller's values as they are, so a caller must preset them. A descendant
// that shrinks or has size limits overrides them.
void TCbCustomDockableWindow::GetMinShrinkSize(int&) {}
void TCbCustomDockableWindow::GetMinMaxSize(int&, int&, int&, int&) {}
TCbShrinkMode TCbCustomDockableWindow::GetShrinkMode() { return cbsmNone; }
void TCbCustomDockableWindow::SizeChanging(int, int) {}

void TCbCustomDockableWindow::GetFloatingBorderSize(TPoint& size) {
  size = FResizable ? TPoint{GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)}
                    : TPoint{GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
}

bool TCbCustomDockableWindow::IsChildTransparent(TControl*) { return false; }

void TCbCustomDockableWindow::DoDockChangingHidden(bool floating, TCbDock* dockingTo) {
  if (!FDestroying && OnDockChangingHidden) OnDockChangingHidden(this, floating, dockingTo);
}

TCbFloatingWindowParent* TCbCustomDockableWindow::CreateFloatingWindowParent() {
  // Created without an owner component, so the window itself has to free it, normally through
  // DisposeFrame.
  return new TCbFloatingWindowParent(nullptr);
}

// ---- Actions -----------------------------------------------------------------------------

bool TCbCustomDockableWindow::IsMovable() const {
  return FIsFloating || (FCurrentDock && FCurrentDock->AllowDrag());
}

void TCbCustomDockableWindow::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  TControlWatch alive(this);
  // Hiding raises visibility events whose handlers may free the window, hence the watch before
  // OnClose.
  Hide();
  if (alive.Alive() && OnClose) OnClose(this);
}

void TCbCustomDockableWindow::DoubleClick() {
  if (IsDocked()) {
    if (FDblClickUndock && FDockMode == dmCanFloat) {
      SetFloating(true);
      // The stored floating position may lie on a monitor that is no longer there. A frame that is
      // still partly on screen is left where it is.
      MoveOnScreen(true);
    }
  } else if (FIsFloating) {
    // The last dock wins and the row and position kept from there apply again. The default dock is
    // used only without one, with the place reset; with neither, the window stays floating.
    if (FLastDock) {
      SetParent(FLastDock);
    } else if (FDefaultDock) {
      FDockRow = 0;
      FDockPos = -8; // the start of the first row
      SetParent(FDefaultDock);
    }
  }
}

void TCbCustomDockableWindow::Moved() {
  if ((ComponentState() & csLoading) || FMoveEventLockCount > 0) return;
  if (OnMove) OnMove(this);
}

bool TCbCustomDockableWindow::ShouldBeVisible() const {
  if (!Showing() || FHideCount > 0) return false;
  if (!FIsFloating) return true;
  if (FFloatingMode == fmOnTopOfParentForm) {
    // The cast is needed because the lookup takes a non-const control; nothing is changed through
    // it.
    TCustomForm* f = GetToolWindowParentForm(const_cast<TCbCustomDockableWindow*>(this));
    TCustomForm* m = f ? GetMDIParentOf(f) : nullptr;
    // A window that stays on top of its form needs that form to exist, be visible and not be
    // minimized. Without a form it stays hidden.
    if (!f || !m || !f->HandleAllocated() || !m->HandleAllocated()) return false;
    if (IsIconic(Application->Handle())) return false;
    if (!IsWindowVisible(f->Handle()) || IsIconic(f->Handle())) return false;
    if (m != f && (!IsWindowVisible(m->Handle()) || IsIconic(m->Handle()))) return false;
  }
  if (FHideWhenInactive && !AppIsActive()) return false;
  return true;
}

void TCbCustomDockableWindow::UpdateVisibility() {
  // A window that hides on deactivation needs no inactive caption, so the flag is set only for
  // floating windows that remain visible.
  bool inactive = FIsFloating && !FHideWhenInactive && !AppIsActive();
  if (inactive != FCaptionInactive) {
    FCaptionInactive = inactive;
    if (FFloatFrame) FFloatFrame->RedrawFrameParts(fpAllParts);
  }
  if (!HandleAllocated()) return;
  // Reads the style bit and not IsWindowVisible, which is also false when any parent is hidden and
  // would hide the state of this window itself.
  bool actual = (GetWindowLongPtrW(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
  bool frameShown = !FIsFloating || !FFloatFrame || !FFloatFrame->HandleAllocated() ||
                    (GetWindowLongPtrW(FFloatFrame->Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
  bool should = ShouldBeVisible();
  // The second test covers a window whose own style is right while its frame is still hidden.
  if (actual != should || (should && !frameShown)) ShowingChanged();
}

void TCbCustomDockableWindow::ShowingChanged() {
  if (!HandleAllocated()) return;
  bool show = ShouldBeVisible();
  if (FIsFloating && FFloatFrame && Parent() == FFloatFrame) {
    HWND frame = FFloatFrame->Handle();
    if (show) {
      // The application window owns frames that float above all forms. In the other modes the form
      // does, so Windows keeps the frame above that form.
      HWND owner = Application->Handle();
      if (FFloatingMode != fmOnTopOfAllForms) {
        TCustomForm* f = GetToolWindowParentForm(this);
        TCustomForm* m = f ? GetMDIParentOf(f) : nullptr;
        if (m && m->HandleAllocated()) owner = m->Handle();
      }
      if (GetWindow(frame, GW_OWNER) != owner) {
        SetWindowLongPtrW(frame, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        // Changing the owner does not move the frame in the z-order, so it is placed explicitly.
        if (HWND after = FindFrameInsertAfter())
          SetWindowPos(frame, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
    // Comes after the owner change, because UpdateTopmost reads the topmost state of the owner.
    UpdateTopmost();
    FFloatFrame->SetShowAllowed(show);
  }
  bool wasActive = GetActiveWindow() == Handle();
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  // Hiding the active window would leave the choice of the next one to Windows, which may pick
  // another program's.
  if (!show && wasActive)
    if (HWND fallback = FindTopLevelFallback(Handle())) SetActiveWindow(fallback);
}

HWND TCbCustomDockableWindow::FindFrameInsertAfter() {
  TCustomForm* form = GetToolWindowParentForm(this);
  if (!form || !form->HandleAllocated() || !FFloatFrame) return nullptr;
  HWND formWnd = form->Handle();
  bool topmost = (GetWindowLongPtrW(FFloatFrame->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  HWND result = nullptr;
  // The windows above the form, nearest first.
  for (HWND w = GetWindow(formWnd, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    if (w == FFloatFrame->Handle()) continue;
    // A topmost frame placed behind an ordinary window would lose its topmost state.
    if (topmost && !(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST)) continue;
    bool owned = false;
    for (HWND o = GetWindow(w, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
      if (o == formWnd) owned = true;
    if (!owned) {
      result = w;
      break;
    }
  }
  return result;
}

void TCbCustomDockableWindow::UpdateTopmost() {
  if (!FFloatFrame || !FFloatFrame->HandleAllocated()) return;
  HWND frame = FFloatFrame->Handle();
  bool should;
  if (FFloatingMode == fmOnTopOfAllForms) {
    // A disabled window gives up its topmost place, for instance while a modal dialog is open, so
    // that it does not cover the dialog. WM_ENABLE calls here to apply this.
    should = Enabled();
  } else {
    HWND owner = GetWindow(frame, GW_OWNER);
    // Otherwise the frame follows its owner; a normal frame could not stay above a topmost form.
    should = owner && (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST);
  }
  bool is = (GetWindowLongPtrW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (is != should)
    SetWindowPos(frame, should ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCbCustomDockableWindow::SetClosePressed(bool v) {
  if (v == FClosePressed) return;
  FClosePressed = v;
  RedrawNCArea();
}

void TCbCustomDockableWindow::ClearCloseHot() {
  if (!FCloseHot) return;
  FCloseHot = false;
  RedrawNCArea();
}

void TCbCustomDockableWindow::RedrawNCArea() {
  if (HandleAllocated() && IsWindowVisible(Handle())) DrawNCArea(false, nullptr, nullptr);
}

void TCbCustomDockableWindow::ShowNCContextMenu(TPoint screenPoint) {
  // Sends a frame click through the WM_CONTEXTMENU case below, so the frame and the keyboard share
  // one way to the popup menu.
  Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), PointToLParam(screenPoint));
}

// ---- Docked frame -------------------------------------------------------------------------

void TCbCustomDockableWindow::DrawNCArea(bool drawToDC, HDC dc, HRGN clip) {
  // Only a docked window has a frame of its own; a floating one is framed by its parent.
  if (!FCurrentDock || !HandleAllocated()) return;
  TCbNCAreaDC area(Handle(), drawToDC, dc, clip);
  HDC useDC = area.Handle();
  if (!useDC) return;
  RECT wr;
  GetWindowRect(Handle(), &wr);
  TRect r = Rect(0, 0, wr.right - wr.left, wr.bottom - wr.top);
  bool vertical = FCurrentDock->Position() == dpLeft || FCurrentDock->Position() == dpRight;
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  bool useBackground = FCurrentDock->UsingBackground() && FCurrentDock->BackgroundOnToolbars();
  if (FBorderStyle == bsSingle)
    DrawClassicEdge(useDC, r, BDR_RAISEDINNER, BF_RECT);
  else
    FrameRect(useDC, AsCRECT(r), brush);
  TRect r2 = r;
  r2.Inflate(-1, -1);
  if (!useBackground) FrameRect(useDC, AsCRECT(r2), brush);
  POINT co{0, 0};
  ::ClientToScreen(Handle(), &co);
  // The client area in window co-ordinates, the system in which everything here is drawn.
  TRect client = Bounds(co.x - wr.left, co.y - wr.top, ClientWidth(), ClientHeight());
  if (useBackground) {
    int saved = SaveDC(useDC);
    // Limits the background to the ring between the outer edge and the client area. RestoreDC
    // lifts the clip again before the handle is drawn.
    IntersectClipRect(useDC, r2.Left, r2.Top, r2.Right, r2.Bottom);
    ExcludeClipRect(useDC, client.Left, client.Top, client.Right, client.Bottom);
    RECT dr;
    GetWindowRect(FCurrentDock->Handle(), &dr);
    POINT dco{0, 0};
    ::ClientToScreen(FCurrentDock->Handle(), &dco);
    TRect origin = r;
    // Shifts the origin back by the window's place in the dock, the dock's place in its parent and
    // the dock's own border, so the pattern runs on unbroken. With Left 10, a dock at 0 and a
    // border of 1, the origin's left is -11.
    origin.Offset(-Left() - FCurrentDock->Left() - (dco.x - dr.left), -Top() - FCurrentDock->Top() - (dco.y - dr.top));
    FCurrentDock->DrawBackground(useDC, origin);
    RestoreDC(useDC, saved);
  }
  int handleWidth = DragHandleWidth(FCloseButtonWhenDocked, FDragHandleStyle);
  if (FCurrentDock->AllowDrag()) {
    // The far end of the handle across the row: a client height of 22 gives s = 24, and the grip
    // runs from 2 to 24, or from 3 to 23 in the single style.
    int s = (vertical ? ClientWidth() : ClientHeight()) + 2;
    if (FDragHandleStyle != dhNone) {
      int x = DragHandleGripOffset(FCloseButtonWhenDocked, FDragHandleStyle);
      int t = 2, e = s;
      if (FDragHandleStyle == dhSingle) {
        ++t;
        --e;
      }
      // The close button takes handleWidth - 2 pixels from one end of the grip: the right end in a
      // vertical dock, the top in a horizontal one.
      if (FCloseButtonWhenDocked) {
        if (vertical)
          e = s - (handleWidth - 2);
        else
          t = 2 + (handleWidth - 2);
      }
      int bars = FDragHandleStyle == dhDouble ? 2 : 1;
      for (int i = 0; i < bars; ++i) {
        TRect bar = vertical ? Rect(t, x, e, x + 3) : Rect(x, t, x + 3, e);
        DrawClassicEdge(useDC, bar, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        if (vertical)
          SetPixel(useDC, bar.Right - 1, bar.Top, GetSysColor(COLOR_BTNHIGHLIGHT));
        else
          SetPixel(useDC, bar.Left, bar.Bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        // Takes the finished bar out of the clip, so the fill that follows does not paint over it
        // and no flicker shows.
        ExcludeClipRect(useDC, bar.Left, bar.Top, bar.Right, bar.Bottom);
        x += 3;
      }
    }
    // With a dock background this area is already painted, and a plain fill would cover it.
    if (!useBackground) {
      TRect area = vertical ? Rect(2, 2, s, handleWidth + 2) : Rect(2, 2, handleWidth + 2, s);
      FillRect(useDC, AsCRECT(area), brush);
    }
    if (FCloseButtonWhenDocked) {
      TRect r3;
      GetDockedCloseButtonRect(vertical, r3);
      // Pressed takes precedence over hot, since the pointer is over the button in both cases. The
      // glyph then shifts by one pixel to follow the sunken edge.
      if (FClosePressed)
        DrawClassicEdge(useDC, r3, BDR_SUNKENOUTER, BF_RECT);
      else if (FCloseHot)
        DrawClassicEdge(useDC, r3, BDR_RAISEDINNER, BF_RECT);
      r3.Inflate(-2, -2);
      if (FClosePressed) r3.Offset(1, 1);
      DrawCloseGlyph(useDC, r3);
    }
  }
  DeleteObject(brush);
}

void TCbCustomDockableWindow::DrawCloseGlyph(HDC dc, const TRect& r) {
  // Rows of a monochrome bitmap are word-aligned.
  WORD bits[8];
  // On little-endian Windows the low byte of each word comes first in memory, so the 8 glyph
  // pixels land in the part the bitmap uses and the high byte is padding.
  for (int i = 0; i < 8; ++i) bits[i] = static_cast<WORD>(CloseGlyph[i]);
  HBITMAP bmp = CreateBitmap(8, 8, 1, 1, bits);
  PaintThroughMask(dc, r.Left, r.Top, 8, 8, bmp, GetSysColor(COLOR_BTNTEXT));
  DeleteObject(bmp);
}

void TCbCustomDockableWindow::RedrawWithBackground() {
  if (!HandleAllocated() || !FCurrentDock || !FCurrentDock->UsingBackground()) return;
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  int kind = GetUpdateRgn(Handle(), update, FALSE);
  HRGN clientRgn = CreateRectRgn(0, 0, ClientWidth(), ClientHeight());
  // If the whole client area is already waiting to be painted, drawing now would be done twice, so
  // the frame is just added to that paint.
  bool whole = kind != ERROR && EqualRgn(update, clientRgn);
  DeleteObject(clientRgn);
  DeleteObject(update);
  if (whole) {
    InvalidateWithFrame(Handle());
    return;
  }
  DrawNCArea(false, nullptr, nullptr);
  TRect cr = ClientRect();
  HDC dc = GetDC(Handle());
  {
    // The buffer paints off screen to avoid flicker. It lives in its own block so that it is gone
    // before its DC is released.
    TPaintBuffer buffer(dc, cr);
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(buffer.DC()));
    Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(buffer.DC()), PRF_CLIENT);
    buffer.Flush();
  }
  ReleaseDC(Handle(), dc);
  // Everything has just been drawn, so any smaller update still pending is dropped.
  ValidateRect(Handle(), nullptr);
}

// ---- Messages -------------------------------------------------------------------------------

void TCbCustomDockableWindow::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  // The tests are independent because one dock can fill all three roles at once.
  if (component == FDefaultDock) FDefaultDock = nullptr;
  if (component == FLastDock) FLastDock = nullptr;
  if (component == FCurrentDock) {
    FCurrentDock = nullptr;
  }
  if (component == FFrameForm) {
    FFrameForm = nullptr;
    // The frame then reports no owner form, so ShouldBeVisible answers false for a window that
    // floats above its form.
    if (FFloatFrame) FFloatFrame->FOwnerForm = nullptr;
  }
}

void TCbCustomDockableWindow::Loaded() {
  TCustomControl::Loaded();
  AfterLoaded();
  // Arrange calls made during loading were only recorded as pending; this one does the work.
  Arrange();
}

void TCbCustomDockableWindow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !IsMovable()) return;
  bool found = false;
  ChildControlAt({x, y}, found);
  // A press on a child belongs to that child, so the window starts moving only from its free
  // surface.
  if (found) return;
  if (shift & ssDouble) {
    DoubleClick();
    return;
  }
  TControlWatch alive(this);
  BeginMoving(x, y);
  // Ends the press that the inherited MouseDown began, at a point outside the client area. The
  // watch is needed because the window may be freed while it is being moved.
  if (alive.Alive()) MouseUp(mbLeft, 0, -1, -1);
}

void TCbCustomDockableWindow::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_NCCALCSIZE: {
    auto* r = reinterpret_cast<RECT*>(msg.LParam);
    // With a true wParam the message carries a parameter block whose first rectangle is the
    // proposed window; otherwise lParam is that rectangle itself.
    if (msg.WParam) r = &reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.LParam)->rgrc[0];
    if (FCurrentDock) {
      // In a top dock with a 9-pixel handle, a 100 x 26 window gets its client area from 11 to 98
      // and from 2 to 24, so 87 x 22. Undocked, the rectangle stays untouched and the client area
      // fills the window.
      InflateRect(r, -2, -2);
      if (FCurrentDock->AllowDrag()) {
        int handle = DragHandleWidth(FCloseButtonWhenDocked, FDragHandleStyle);
        if (FCurrentDock->Position() == dpLeft || FCurrentDock->Position() == dpRight)
          r->top += handle;
        else
          r->left += handle;
      }
      // A window smaller than its margins gets an empty client area, not an inverted rectangle.
      if (r->right < r->left) r->right = r->left;
      if (r->bottom < r->top) r->bottom = r->top;
    }
    msg.Result = 0;
    return;
  }
  case WM_NCPAINT:
    DrawNCArea(false, nullptr, reinterpret_cast<HRGN>(msg.WParam));
    return;
  case WM_PRINT:
    msg.Result = HandleWMPrint(
        Handle(), msg.WParam, msg.LParam,
        [](HWND, HDC dc, void* self) { static_cast<TCbCustomDockableWindow*>(self)->DrawNCArea(true, dc, nullptr); },
        this);
    return;
  case WM_ERASEBKGND:
    if (FCurrentDock && FCurrentDock->UsingBackground() && FCurrentDock->BackgroundOnToolbars()) {
      HDC dc = reinterpret_cast<HDC>(msg.WParam);
      int saved = SaveDC(dc);
      TRect cr = ClientRect();
      IntersectClipRect(dc, cr.Left, cr.Top, cr.Right, cr.Bottom);
      TPoint o = FCurrentDock->ScreenToClient(ClientOrigin());
      RECT dr;
      GetWindowRect(FCurrentDock->Handle(), &dr);
      POINT dco{0, 0};
      ::ClientToScreen(FCurrentDock->Handle(), &dco);
      TRect origin = cr;
      // Same alignment as in DrawNCArea, but measured from the client origin, so the pattern meets
      // the frame without a seam.
      origin.Offset(-o.X - FCurrentDock->Left() - (dco.x - dr.left), -o.Y - FCurrentDock->Top() - (dco.y - dr.top));
      FCurrentDock->DrawBackground(dc, origin);
      RestoreDC(dc, saved);
      msg.Result = 1;
      return;
    }
    break;
  case WM_MOVE:
    TCustomControl::HandleMessage(msg);
    FMovedFlag = true;
    // A dock background is fixed to the dock, so the part behind this window changes whenever the
    // window moves.
    RedrawWithBackground();
    Moved();
    return;
  case WM_NCHITTEST: {
    TCustomControl::HandleMessage(msg);
    if (msg.Result == HTCLIENT || !FCurrentDock) return;
    TPoint p = PointFromLParam(msg.LParam);
    RECT wr;
    GetWindowRect(Handle(), &wr);
    TPoint local{p.X - wr.left, p.Y - wr.top};
    TRect close;
    GetDockedCloseButtonRect(FCurrentDock->Position() == dpLeft || FCurrentDock->Position() == dpRight, close);
    // The whole frame outside the close button is a drag zone, also in a dock that forbids
    // dragging; WM_NCLBUTTONDOWN checks IsMovable before it starts a move.
    msg.Result = FCloseButtonWhenDocked && FCurrentDock->AllowDrag() && close.Contains(local) ? HT_CB_CLOSE : HT_CB_DRAG;
    return;
  }
  case WM_SETCURSOR:
    if (FCurrentDock && FCurrentDock->AllowDrag() && reinterpret_cast<HWND>(msg.WParam) == Handle() &&
        LoWord(static_cast<uintptr_t>(msg.LParam)) == HT_CB_DRAG && FDragHandleStyle != dhNone) {
      POINT p;
      GetCursorPos(&p);
      RECT wr;
      GetWindowRect(Handle(), &wr);
      bool vertical = FCurrentDock->Position() == dpLeft || FCurrentDock->Position() == dpRight;
      int offset = vertical ? p.y - wr.top : p.x - wr.left;
      // Narrower than the hit code: a handle of 9 gives the move cursor for offsets 0 to 10, while
      // the rest of the border keeps the normal one.
      if (offset < DragHandleWidth(FCloseButtonWhenDocked, FDragHandleStyle) + 2) {
        ::SetCursor(Screen->Cursors(crSizeAll));
        msg.Result = 1;
        return;
      }
    }
    break;
  case WM_NCLBUTTONDOWN:
    if (msg.WParam == HT_CB_DRAG) {
      // BeginMoving takes client co-ordinates, which are negative for a grab on the handle.
      TPoint p = ScreenToClient(PointFromLParam(msg.LParam));
      if (IsMovable()) BeginMoving(p.X, p.Y);
      return;
    }
    if (msg.WParam == HT_CB_CLOSE) {
      TRect r;
      GetDockedCloseButtonRect(FCurrentDock && (FCurrentDock->Position() == dpLeft || FCurrentDock->Position() == dpRight), r);
      RECT wr;
      GetWindowRect(Handle(), &wr);
      // The rectangle is moved to screen co-ordinates for the tracking. The window closes only if
      // the press is reported as completed.
      r.Offset(wr.left, wr.top);
      if (TrackButtonPress(Handle(), r, SetClosePressedProc, this)) Close();
      return;
    }
    break;
  case WM_NCLBUTTONDBLCLK:
    if (msg.WParam == HT_CB_DRAG && IsMovable()) {
      DoubleClick();
      return;
    }
    break;
  case WM_NCMOUSEMOVE: {
    TCustomControl::HandleMessage(msg);
    // A leave request is used up once it has fired, so it is renewed on every move over the frame.
    TrackMouseLeave(Handle(), TME_LEAVE | TME_NONCLIENT);
    bool hot = msg.WParam == HT_CB_CLOSE;
    if (hot != FCloseHot) {
      FCloseHot = hot;
      RedrawNCArea();
    }
    return;
  }
  case WM_NCMOUSELEAVE:
    // While the mouse is captured, as during a press of the close button, the highlight is kept.
    if (!GetCapture()) ClearCloseHot();
    break;
  case CM_MOUSELEAVE:
  case WM_MOUSEMOVE:
    ClearCloseHot();
    break;
  case WM_NCRBUTTONUP:
    ShowNCContextMenu(PointFromLParam(msg.LParam));
    return;
  case WM_CONTEXTMENU: {
    TPoint p = PointFromLParam(msg.LParam);
    // Only (-1, -1) comes from the keyboard: a monitor left of or above the
    // primary one gives real pointer positions below zero.
    bool keyboard = p.X == -1 && p.Y == -1;
    if (!keyboard && ClientRect().Contains(ScreenToClient(p))) break; // the client area's own menu
    TPopupMenu* menu = PopupMenu();
    if (menu && menu->AutoPopup()) {
      // The keyboard gives no position, so the menu opens at the client area's corner instead of
      // at (-1, -1).
      if (keyboard) p = ClientOrigin();
      menu->SetPopupComponent(this);
      menu->Popup(p.X, p.Y);
      msg.Result = 1;
      return;
    }
    break;
  }
  case CM_TEXTCHANGED:
    TCustomControl::HandleMessage(msg);
    if (FFloatFrame) FFloatFrame->SetTextW(TextW());
    return;
  case CM_VISIBLECHANGED:
    if (FCurrentDock) FCurrentDock->UpdateVisibleList(this, false);
    TCustomControl::HandleMessage(msg);
    if (OnVisibleChanged) OnVisibleChanged(this);
    return;
  case CM_SHOWINGCHANGED:
    ShowingChanged();
    return;
  case WM_ENABLE:
    TCustomControl::HandleMessage(msg);
    // Only this mode ties the topmost state to whether the window is enabled.
    if (FFloatingMode == fmOnTopOfAllForms) UpdateTopmost();
    return;
  case CM_COLORCHANGED:
    TCustomControl::HandleMessage(msg);
    // The frame is painted in the window's colour too, so repainting the client area alone would
    // leave it in the old one.
    if (HandleAllocated()) InvalidateWithFrame(Handle());
    return;
  default:
    break;
  }
  TCustomControl::HandleMessage(msg);
}
