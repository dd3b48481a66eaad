// Controls: where a control goes and how large it is (anchors, constraints,
// auto-size), the action it follows, and the frame outside its client area
// (bevels, border strip, the 3-D look, the parent's background behind it).
#include <algorithm>

#include "platform/gui/Controls.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"

// Sizing, anchoring and frame drawing meet here through two routes. Changes to limits, auto-size
// and anchored positions go through SetBounds, while changes to bevels and border width send
// CM_BORDERCHANGED, whose handler calls FrameChanged. FrameChanged makes the system ask for the
// client area again (CalcNonClient) and repaint the frame (PaintNonClientFrame). Both take their
// measurements from NonClientFrame, so the room reserved and the room painted must stay equal.
const TEnumInfo BevelCutInfo{"TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};
const TEnumInfo BevelKindInfo{"TBevelKind", {"bkNone", "bkTile", "bkSoft", "bkFlat"}};

// ---- TSizeConstraints ------------------------------------------------------------

LEXARO_CLASS_IMPL(TSizeConstraints, TPersistent) {
  props.Integer("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth);
  props.Integer("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight);
  props.Integer("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth);
  props.Integer("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight);
}

// The field is passed by reference so that its address tells which limit is being set. Zero means
// no limit, and negative values become zero. With a maximum of 80, setting the minimum to 100
// raises the maximum to 100 too. OnChange runs once, after both fields agree.
void TSizeConstraints::Set(int& field, int v) {
  v = std::max(v, 0);
  if (field == v) return;
  field = v;
  // A maximum below the minimum follows it (and the other way round).
  if (&field == &FMinWidth && FMaxWidth > 0 && FMaxWidth < v) FMaxWidth = v;
  if (&field == &FMaxWidth && v > 0 && FMinWidth > v) FMinWidth = v;
  if (&field == &FMinHeight && FMaxHeight > 0 && FMaxHeight < v) FMaxHeight = v;
  if (&field == &FMaxHeight && v > 0 && FMinHeight > v) FMinHeight = v;
  if (OnChange) OnChange(this);
}

// Copies the fields directly rather than through Set, so OnChange sees the complete new set once
// and never a mixture of old and new limits.
void TSizeConstraints::Assign(const TSizeConstraints& source) {
  FMinWidth = source.FMinWidth;
  FMinHeight = source.FMinHeight;
  FMaxWidth = source.FMaxWidth;
  FMaxHeight = source.FMaxHeight;
  if (OnChange) OnChange(this);
}

// ---- TControl: sizing --------------------------------------------------------------

TSizeConstraints* TControl::Constraints() const {
  // Created on first use, even from a const control. While it is absent and no OnConstrainedResize
  // is set, ApplyConstraints returns at once.
  if (!FConstraints) {
    FConstraints = std::make_unique<TSizeConstraints>(const_cast<TControl*>(this));
    auto* self = const_cast<TControl*>(this);
    // Sends the present bounds through SetBounds again when a limit changes. Capturing the bare
    // pointer works because the control owns the constraints object that holds this closure.
    FConstraints->OnChange = [self](TObject*) { self->SetBounds(self->FLeft, self->FTop, self->FWidth, self->FHeight); };
  }
  return FConstraints.get();
}

// Null leaves the existing limits alone; it does not clear them.
void TControl::SetConstraints(const TSizeConstraints* v) {
  if (v) Constraints()->Assign(*v);
}

void TControl::ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) {
  if (OnConstrainedResize) OnConstrainedResize(this, minWidth, minHeight, maxWidth, maxHeight);
}

// Clamps the size in place. The minimum is applied after the maximum and so wins if the event
// returns a contradictory pair: with minimum 100 and maximum 80, a width of 90 becomes 80 and then
// 100.
void TControl::ApplyConstraints(int& width, int& height) {
  if (!FConstraints && !OnConstrainedResize) return;
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  if (FConstraints) {
    minW = FConstraints->MinWidth();
    minH = FConstraints->MinHeight();
    maxW = FConstraints->MaxWidth();
    maxH = FConstraints->MaxHeight();
  }
  // The handler edits these local copies, so what it changes holds for this one call and the
  // stored constraints stay as they are. Without stored constraints it starts from four zeros.
  ConstrainedResize(minW, minH, maxW, maxH);
  if (maxW > 0 && width > maxW) width = maxW;
  if (minW > 0 && width < minW) width = minW;
  if (maxH > 0 && height > maxH) height = maxH;
  if (minH > 0 && height < minH) height = minH;
}

void TControl::SetAutoSize(bool v) {
  if (FAutoSize == v) return;
  // Must be set before AdjustSize, which does nothing while it is false; switching auto-size off
  // therefore keeps the current size.
  FAutoSize = v;
  AdjustSize();
}

// False means there is no content to measure and the proposed size stands.
bool TControl::CanAutoSize(int&, int&) { return false; }

void TControl::AdjustSize() {
  if (!FAutoSize || FAdjustingSize) return;
  // SetBounds asks CanAutoSize for the size.
  SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetAnchors(TAnchors v) {
  if (FAnchors == v) return;
  FAnchors = v;
  UpdateAnchorRules();
}

// Records the control's bounds together with the parent's client size. AnchorToParent measures
// from this record, and with no parent the cleared Set flag turns it off.
void TControl::UpdateAnchorRules() {
  if (!FParent) {
    FAnchorRules.Set = false;
    return;
  }
  TRect client = FParent->ClientRect();
  FAnchorRules = {FLeft, FTop, FWidth, FHeight, client.Width(), client.Height(), true};
}

// Works from the recorded bounds, not the current ones, so halved differences don't add up over
// many resizes. If the parent grows from 400 to 500, a control at left 50 and width 80 gets width
// 180 when anchored left and right, left 150 when anchored right only, and left 100 when anchored
// to neither side.
void TControl::AnchorToParent() {
  if (!FParent || !FAnchorRules.Set || FAlign != alNone || FAnchoring) return;
  if (FAnchors == (akLeft | akTop)) return; // nothing follows the parent's size
  TRect client = FParent->ClientRect();
  int dw = client.Width() - FAnchorRules.ParentWidth, dh = client.Height() - FAnchorRules.ParentHeight;
  int left = FAnchorRules.Left, width = FAnchorRules.Width;
  if ((FAnchors & akLeft) && (FAnchors & akRight)) width += dw;
  else if (FAnchors & akRight) left += dw;
  else if (!(FAnchors & akLeft)) left += dw / 2;
  int top = FAnchorRules.Top, height = FAnchorRules.Height;
  if ((FAnchors & akTop) && (FAnchors & akBottom)) height += dh;
  else if (FAnchors & akBottom) top += dh;
  else if (!(FAnchors & akTop)) top += dh / 2;
  // A SetBounds that leads back to AnchorToParent finds this flag and stops. It has to be cleared
  // on an exception as well, or the control would no longer follow its parent.
  FAnchoring = true;
  try {
    SetBounds(left, top, width, height);
  } catch (...) {
    FAnchoring = false;
    throw;
  }
  FAnchoring = false;
}

// ---- TControl: actions ---------------------------------------------------------------

TBasicAction* TControl::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

// Null drops the link altogether; otherwise an existing link is kept and pointed at the new
// action. ShowActionState comes last because it needs the action in place.
void TControl::SetAction(TBasicAction* v) {
  if (!v) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TControlActionLink>(this);
  FActionLink->SetAction(v);
  FActionLink->ShowActionState();
}

void TControl::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

// Walks the whole tree below root, but not root's own action. A control whose action is skipped
// still has its children visited.
void InitiateControlActions(TWinControl& root) {
  for (int i = 0; i < root.ControlCount(); ++i) {
    TControl* c = root.Controls(i);
    // An action kept in a list is brought up to date by its list.
    auto* contained = dynamic_cast<TContainedAction*>(c->Action());
    if (!(contained && contained->ActionList())) c->InitiateAction();
    if (auto* w = dynamic_cast<TWinControl*>(c)) InitiateControlActions(*w);
  }
}

// ---- TWinControl: auto-size ---------------------------------------------------------------

bool TWinControl::CanAutoSize(int& newWidth, int& newHeight) {
  int right = 0, bottom = 0;
  bool any = false;
  for (TControl* c : FControls) {
    // Hidden children take no room. Aligned ones are left out because their size depends on this
    // control's, which would make the measurement circular.
    if (!c->Visible() || c->Align() != alNone) continue;
    any = true;
    right = std::max(right, c->Left() + c->Width());
    bottom = std::max(bottom, c->Top() + c->Height());
  }
  // With nothing to measure the size is left alone instead of collapsing to the bare frame.
  if (!any) return false;
  TRect client = ClientRect();
  // The outer size minus the client size is what the frame and scroll bars take. With the
  // rightmost edge at 200, a width of 120 and a client width of 110, the new width is 210.
  newWidth = right + Width() - client.Width();
  newHeight = bottom + Height() - client.Height();
  return true;
}

void TWinControl::ControlBoundsChanged(TControl*) {
  if (AutoSize()) AdjustSize();
}

// ---- TWinControl: the non-client frame ------------------------------------------------------

void TWinControl::SetBevelEdges(TBevelEdges v) {
  if (FBevelEdges == v) return;
  FBevelEdges = v;
  Perform(CM_BORDERCHANGED);
}

void TWinControl::SetBevelInner(TBevelCut v) {
  if (FBevelInner == v) return;
  FBevelInner = v;
  Perform(CM_BORDERCHANGED);
}

void TWinControl::SetBevelOuter(TBevelCut v) {
  if (FBevelOuter == v) return;
  FBevelOuter = v;
  Perform(CM_BORDERCHANGED);
}

void TWinControl::SetBevelKind(TBevelKind v) {
  if (FBevelKind == v) return;
  FBevelKind = v;
  Perform(CM_BORDERCHANGED);
}

void TWinControl::SetBevelWidth(int v) {
  // At least one pixel, so a bevel cut that is switched on always takes up room.
  v = std::max(v, 1);
  if (FBevelWidth == v) return;
  FBevelWidth = v;
  Perform(CM_BORDERCHANGED);
}

void TWinControl::SetBorderWidth(int v) {
  v = std::max(v, 0);
  if (FBorderWidth == v) return;
  FBorderWidth = v;
  Perform(CM_BORDERCHANGED);
}

void TWinControl::SetCtl3D(bool v) {
  // An explicit setting ends the inheritance even when the value is unchanged. The
  // CM_PARENTCTL3DCHANGED handler writes FCtl3D directly for this reason and so keeps it.
  FParentCtl3D = false;
  if (FCtl3D == v) return;
  FCtl3D = v;
  Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool v) {
  if (FParentCtl3D == v) return;
  FParentCtl3D = v;
  // Turning inheritance on fetches the parent's value at once; turning it off keeps the present
  // look.
  if (v) Perform(CM_PARENTCTL3DCHANGED);
}

void TWinControl::SetParentBackground(bool v) {
  if (ParentBackground() == v) return;
  SetControlStyle(v ? ControlStyle() | csParentBackground : ControlStyle() & ~csParentBackground);
  Invalidate();
}

// The result holds four thicknesses, not a rectangle's corners. With border width 2, bevel width 1
// and both cuts in use, a side with a bevel edge is 2 + 2 = 4 and a side without one is 2.
TRect TWinControl::NonClientFrame() const {
  int bevel = 0;
  if (FBevelKind != bkNone) {
    if (FBevelInner != bvNone) bevel += FBevelWidth;
    if (FBevelOuter != bvNone) bevel += FBevelWidth;
  }
  auto side = [&](TBevelEdges edge) { return FBorderWidth + ((FBevelEdges & edge) ? bevel : 0); };
  return Rect(side(beLeft), side(beTop), side(beRight), side(beBottom));
}

// These styles are read when the window is made, which is why the CM_CTL3DCHANGED handler
// recreates a bordered window.
void TWinControl::AddBorderStyle(TCreateParams& params) const {
  if (FCtl3D)
    params.ExStyle |= WS_EX_CLIENTEDGE;
  else
    params.Style |= WS_BORDER;
}

void TWinControl::FrameChanged() {
  if (FHandle) {
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE although neither size nor position
    // changes.
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
  }
  // Comes after the frame has been recalculated, since the children are placed in the new client
  // area.
  Realign();
  AdjustSize(); // the frame is part of an auto-sized control's size
}

namespace {

// The scroll bars the system puts between the frame and the client area.
void ScrollBarSizes(HWND wnd, int& vertical, int& horizontal, bool& leftBar) {
  LONG_PTR style = GetWindowLongPtrW(wnd, GWL_STYLE);
  vertical = (style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  horizontal = (style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
  leftBar = (GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
}

} // namespace

void TWinControl::CalcNonClient(TMessage& msg) {
  TRect frame = NonClientFrame();
  DefaultHandler(msg); // the window's own border and scroll bars
  if (frame == TRect{} || !msg.LParam || !FHandle) return;
  // When WParam is set, LParam points to a larger structure whose first rectangle is the one to
  // adjust; otherwise it points to a single rectangle. DefaultHandler has already reduced it to
  // the system's client area.
  RECT* r = msg.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.LParam)->rgrc[0] : reinterpret_cast<RECT*>(msg.LParam);
  // The frame lies inside the border and outside the scroll bars, which the
  // system places against the client area.
  RECT c = *r;
  c.left += frame.Left;
  c.top += frame.Top;
  c.right -= frame.Right;
  c.bottom -= frame.Bottom;
  // A window smaller than its frame gets an empty client area, not an inverted one: left 10 and
  // right 14 with 4 on each side give 14 and 10, and right is raised to 14.
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  *r = c;
}

// Expects a context whose origin is the window's top left corner. The frame is found by working
// outwards from the actual client area: scroll bars first, then the thicknesses from
// NonClientFrame.
void TWinControl::PaintNonClientFrame(HDC dc) {
  if (!FHandle) return;
  TRect frame = NonClientFrame();
  if (frame == TRect{}) return;
  RECT window{};
  GetWindowRect(FHandle, &window);
  POINT origin{0, 0};
  ::ClientToScreen(FHandle, &origin);
  RECT client{};
  GetClientRect(FHandle, &client);
  int vs = 0, hs = 0;
  bool leftBar = false;
  ScrollBarSizes(FHandle, vs, hs, leftBar);
  RECT inner{origin.x - window.left, origin.y - window.top, 0, 0};
  inner.right = inner.left + client.right;
  inner.bottom = inner.top + client.bottom;
  if (leftBar) inner.left -= vs;
  else inner.right += vs;
  inner.bottom += hs;
  RECT r{inner.left - frame.Left, inner.top - frame.Top, inner.right + frame.Right, inner.bottom + frame.Bottom};
  int saved = SaveDC(dc);
  // Keeps the client area and scroll bars out of the fills below, which cover the whole of r.
  ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  HBRUSH brush = BackgroundBrush();
  if (FBevelKind != bkNone) {
    UINT edges = ((FBevelEdges & beLeft) ? BF_LEFT : 0) | ((FBevelEdges & beTop) ? BF_TOP : 0) |
                 ((FBevelEdges & beRight) ? BF_RIGHT : 0) | ((FBevelEdges & beBottom) ? BF_BOTTOM : 0);
    // BF_ADJUST makes DrawEdge shrink r past the edge it has drawn, so the next one falls inside
    // it.
    UINT flags = edges | BF_ADJUST;
    if (FBevelKind == bkFlat) flags |= BF_FLAT;
    if (FBevelKind == bkSoft) flags |= BF_SOFT;
    if (!FCtl3D) flags |= BF_MONO;
    auto cut = [&](TBevelCut bevel, bool outer) {
      if (bevel == bvNone) return;
      UINT edge = outer ? (bevel == bvRaised ? BDR_RAISEDOUTER : BDR_SUNKENOUTER)
                        : (bevel == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENINNER);
      // One pixel ring per pass, matching the FBevelWidth that NonClientFrame counts for each cut.
      for (int i = 0; i < FBevelWidth; ++i) {
        if (bevel == bvSpace) {
          // Room without an edge: the control's colour.
          RECT band = r;
          // Shrinks only the sides that have an edge, as BF_ADJUST does for drawn edges.
          if (FBevelEdges & beLeft) band.left += 1;
          if (FBevelEdges & beTop) band.top += 1;
          if (FBevelEdges & beRight) band.right -= 1;
          if (FBevelEdges & beBottom) band.bottom -= 1;
          int s = SaveDC(dc);
          // Leaves just the ring between r and band to be filled; the inner save and restore lift
          // this exclusion before the next pass.
          ExcludeClipRect(dc, band.left, band.top, band.right, band.bottom);
          FillRect(dc, &r, brush);
          RestoreDC(dc, s);
          r = band;
        } else {
          DrawEdge(dc, &r, edge, flags);
        }
      }
    };
    // Outer before inner, because each cut moves r inwards.
    cut(FBevelOuter, true);
    cut(FBevelInner, false);
  }
  // What is left between the bevel and the client area: the border strip.
  FillRect(dc, &r, brush);
  RestoreDC(dc, saved);
}

bool TWinControl::PaintParentBackground(HDC dc, const TRect& rect) {
  TWinControl* parent = Parent();
  if (!parent && !FParentWindow) return false; // a parked control has nothing behind it
  HWND parentWnd = HandleAllocated() ? GetParent(FHandle) : nullptr;
  int saved = SaveDC(dc);
  IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
  try {
    // With visual styles the system asks the window that holds this one, as
    // its own themed controls do: that also serves a foreign parent window
    // (ParentWindow) and a parent whose themed look only the system draws.
    // The whole client area is asked for and clipped here, so the parent's
    // pixels land where they lie whatever rect is.
    TThemeServices* themes = ThemeServices();
    bool painted = parentWnd && themes->ThemesEnabled() && themes->DrawParentBackground(FHandle, dc, nullptr);
    if (!painted) {
      // Where this control's client area lies in the parent's.
      TPoint offset;
      if (parentWnd) {
        POINT p{0, 0};
        // Gives this client area's origin in the parent's client coordinates, with any system
        // border included.
        MapWindowPoints(FHandle, parentWnd, &p, 1);
        offset = {p.x, p.y};
      } else {
        TRect frame = NonClientFrame();
        offset = {Left() + frame.Left, Top() + frame.Top};
      }
      // Shifts the origin so that the parent can paint in its own coordinates: with an offset of
      // 24, its pixel at 24 lands on this control's 0.
      OffsetViewportOrgEx(dc, -offset.X, -offset.Y, nullptr);
      if (parent) {
        // The background must go first, or erasing would wipe out the client content painted next.
        parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
        parent->Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
      } else {
        SendMessageW(parentWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        SendMessageW(parentWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
      }
    }
  } catch (...) {
    // Undoes both the clipping and the shifted origin, so the caller gets its context back
    // unchanged even when painting throws.
    RestoreDC(dc, saved);
    throw;
  }
  RestoreDC(dc, saved);
  return true;
}
