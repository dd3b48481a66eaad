/*
 * Paints toolbars, docks and floating frames through CurrentTheme and, in most places, hands the
 * work to the inherited class when no theme is set. A toolbar keeps its resolved fill colour in
 * FEffectiveColor: UpdateEffectiveColor works it out and BroadcastEffectiveColor passes it to the
 * child controls, so the second call belongs after the first. The dock owns the background
 * picture, and toolbars ask it to draw the piece that lies beneath them. Theme switches arrive as
 * numbered steps of CM_CBXTHEMECHANGE, where step 1 suspends a toolbar's layout and step 3 resumes
 * and refreshes it.
 */
#include "themes/CbxBars.h"

#include <cstdlib>
#include <vector>

#include "commandbars/CbCommon.h"
#include "platform/gui/Messages.h"
#include "themes/CbxDraw.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"

namespace {

// The window rectangle moved to the origin, which is where non-client drawing starts counting. A
// window at (100, 50)-(400, 90) gives (0, 0, 300, 40).
TRect WindowRectAtZero(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return Rect(0, 0, r.right - r.left, r.bottom - r.top);
}

// The client area of a window in its window co-ordinates.
TRect ClientInWindow(TWinControl* w) {
  RECT r{};
  GetWindowRect(w->Handle(), &r);
  // ClientOrigin and GetWindowRect both give screen co-ordinates, so their difference is the
  // border: a client origin at x = 103 in a window starting at 100 gives 3.
  TPoint o = w->ClientOrigin();
  return Bounds(o.X - r.left, o.Y - r.top, w->ClientWidth(), w->ClientHeight());
}

// The number DrawDockBackground receives for a dock's side. A right dock has no case of its own
// and gets 4 from the default branch.
int DockPositionCode(TCbDockPosition p) {
  switch (p) {
  case dpTop:
    return 1;
  case dpBottom:
    return 2;
  case dpLeft:
    return 3;
  default:
    return 4;
  }
}

} // namespace

// The comparison is strict, so a distance equal to snap leaves the position alone. With a work
// area 0 to 1920 wide, a frame 300 wide and snap 10, x = 1615 puts the right edge at 1915 and x
// becomes 1620. The absolute value also pulls back a frame lying slightly outside. The left and
// top tests run last, on the values already moved, and that gives them the final word.
TPoint CbxSnapToWorkArea(TPoint p, TPoint size, const TRect& wa, int snap) {
  if (snap <= 0) return p;
  if (std::abs(p.X + size.X - wa.Right) < snap) p.X = wa.Right - size.X;
  if (std::abs(p.Y + size.Y - wa.Bottom) < snap) p.Y = wa.Bottom - size.Y;
  if (std::abs(p.X - wa.Left) < snap) p.X = wa.Left;
  if (std::abs(p.Y - wa.Top) < snap) p.Y = wa.Top;
  return p;
}

// ---- Toolbar view and chevron ---------------------------------------------------------

TRect TCbxToolbarView::GetMargins(TCbViewAxis orientation) {
  int viewType = GetWinViewType(Toolbar());
  if (IsToolbarViewType(viewType) || (viewType & CBX_VT_DOCKPANEL)) {
    // The floating bit follows the orientation asked about, not the bar's present state, since the
    // two can differ while a layout is being tried.
    if (orientation == axFloating)
      viewType |= CBX_VT_FLOATING;
    else
      viewType &= ~CBX_VT_FLOATING;
  }
  TCbxMarginSet m;
  if (!CurrentTheme) return TCbToolbarView::GetMargins(orientation);
  CurrentTheme->GetViewContentMargins(viewType, m);
  // The rectangle carries four margin widths here, not two corners.
  return Rect(m.LeftWidth, m.TopHeight, m.RightWidth, m.BottomHeight);
}

TCbItemViewer* TCbxChevronItem::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbxChevronItemViewer(view, this, groupLevel);
}

TCbPopupWindow* TCbxChevronItem::NewPopupWindow(TCbView* parentView, bool customizing) {
  return new TCbxChevronPopupWindow(nullptr, parentView, this, customizing);
}

void TCbxChevronItem::GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& p) {
  // The inherited calculation is handed over as a callback, so CbxAttachedPopupPosition decides
  // which placement record it fills.
  CbxAttachedPopupPosition(p, [&](TCbPopupPlacement& q) { TCbChevronItem::GetPopupPosition(parentView, popupWindow, q); });
}

void TCbxChevronItemViewer::Paint(HDC dc, TRect r, bool selected, bool pushed, bool) {
  if (!CurrentTheme) {
    TCbChevronItemViewer::Paint(dc, r, selected, pushed, false);
    return;
  }
  TCbxItemInfo info;
  info.ViewType = GetWinViewType(View()->Window());
  info.ItemOptions = CBX_IO_TOOLBARSTYLE;
  // While the bar is being customized a disabled chevron is painted as an enabled one.
  info.Enabled = Item()->Enabled() || View()->Customizing;
  info.Pushed = pushed;
  // 2 is a selected item that can be used, 1 a selected one that is disabled, 0 an item not
  // selected.
  info.HoverState = selected ? (info.Enabled ? 2 : 1) : 0;
  info.Vertical = View()->Orientation == axVertical;
  TCanvas canvas;
  canvas.SetHandle(dc);
  CurrentTheme->DrawChevronGlyph(canvas, r, info);
  // The DC is the caller's, so the canvas gives it up before going out of scope.
  canvas.SetHandle(nullptr);
}

// ---- Toolbar ----------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxToolbar, TCbCustomToolbar) {}

namespace {
// The factories go to the base constructor as functions because, while that constructor runs, a
// virtual call could not reach an override in TCbxToolbar.
TCbToolbarClasses ThemedToolbarClasses() {
  TCbToolbarClasses c;
  c.ChevronItem = [](TCbCustomToolbar* t) -> TCbChevronItem* { return new TCbxChevronItem(t); };
  c.View = [](TCbCustomToolbar* t, TCbCustomItem* parent, bool track) -> TCbToolbarView* {
    return new TCbxToolbarView(t, parent, track);
  };
  return c;
}
} // namespace

TCbxToolbar::TCbxToolbar(TComponent* owner) : TCbCustomToolbar(owner, ThemedToolbarClasses()) {
  AddThemeListener(this);
  // Read before SetColor(clNone): afterwards Color() holds no colour that could be painted with.
  FEffectiveColor = Color();
  SetColor(clNone);
  // The bar can let its dock or parent show through, so it must not claim to cover its whole area.
  SetControlStyle(ControlStyle() & ~csOpaque);
  SetDblClickUndock(false);
}

// Without this the next theme broadcast would call into a destroyed toolbar.
TCbxToolbar::~TCbxToolbar() { RemoveThemeListener(this); }

int TCbxToolbar::ViewType() const {
  int vt = MenuBar() ? CBX_VT_MENUBAR : CBX_VT_TOOLBAR;
  if (IsFloating()) vt |= CBX_VT_FLOATING;
  if (Resizable()) vt |= CBX_VT_RESIZABLE;
  if (FItemTransparency == itDisable || (FItemTransparency == itAuto && !IsDocked() && !IsFloating()))
    vt |= CBX_VT_TRANSPARENT;
  return vt;
}

// Picks the first source that applies: the bar's own colour, then the parent's for a bar that is
// neither docked nor floating, then the theme's colour for the present view type, or clBtnFace
// without a theme. It only stores the result; repainting and telling the children is left to the
// caller.
void TCbxToolbar::UpdateEffectiveColor() {
  if (Color() != clNone)
    FEffectiveColor = Color();
  else if (!IsDocked() && !IsFloating() && Parent())
    FEffectiveColor = GetEffectiveColor(Parent());
  else
    FEffectiveColor = CurrentTheme ? CurrentTheme->GetViewBackColor(ViewType()) : clBtnFace;
}

// The 1 in WParam says that LParam already holds the colour. With 0 there, a receiver such as the
// CM_PARENTCOLORCHANGED handler below finds the colour itself.
void TCbxToolbar::BroadcastEffectiveColor() {
  for (int i = 0; i < ControlCount(); ++i)
    Controls(i)->Perform(CM_PARENTCOLORCHANGED, 1, static_cast<LPARAM>(FEffectiveColor));
}

void TCbxToolbar::SetItemTransparency(TCbxItemTransparency v) {
  FItemTransparency = v;
  Invalidate();
}

void TCbxToolbar::SetSnapDistance(int v) {
  FSnapDistance = v < 0 ? 0 : v;
  // A frame that exists already has its own copy of the distance and must be told; one made later
  // gets it in SetParent.
  if (auto* frame = dynamic_cast<TCbxFloatingWindowParent*>(FloatFrame())) frame->SetSnapDistance(FSnapDistance);
}

void TCbxToolbar::SetParent(TWinControl* parent) {
  TCbCustomToolbar::SetParent(parent);
  // Floating puts the bar into a frame whose own distance starts at 0, so the value is passed on
  // with the change of parent.
  if (auto* frame = dynamic_cast<TCbxFloatingWindowParent*>(parent)) frame->SetSnapDistance(FSnapDistance);
}

TCbFloatingWindowParent* TCbxToolbar::CreateFloatingWindowParent() { return new TCbxFloatingWindowParent(nullptr); }

void TCbxToolbar::GetFloatingBorderSize(TPoint& size) {
  if (!CurrentTheme) {
    TCbCustomToolbar::GetFloatingBorderSize(size);
    return;
  }
  // The floating bit is added by hand because the question is about the floating border, even when
  // the bar is docked at the moment.
  CurrentTheme->GetViewBorderSize(ViewType() | CBX_VT_FLOATING, size);
}

void TCbxToolbar::GetToolbarInfo(TCbxBarFrameInfo& info) {
  info = {};
  info.WindowHandle = HandleAllocated() ? Handle() : nullptr;
  info.ViewType = GetWinViewType(this);
  TCbDock* dock = CurrentDock();
  info.IsVertical = dock && (dock->Position() == dpLeft || dock->Position() == dpRight);
  info.AllowDrag = dock && dock->AllowDrag();
  info.DragHandleStyle = DragHandleStyle();
  info.ClientWidth = ClientWidth();
  info.ClientHeight = ClientHeight();
  // 5 is pressed, 3 hot and 1 at rest, with pressed tested first. A bar that can't be dragged or
  // has no docked close button keeps the zero from the reset above.
  if (info.AllowDrag && CloseButtonWhenDocked()) info.CloseButtonState = ClosePressed() ? 5 : CloseHot() ? 3 : 1;
  info.BorderStyle = static_cast<uint8_t>(BorderStyle());
  if (CurrentTheme) CurrentTheme->GetViewBorderSize(info.ViewType, info.BorderSize);
  info.EffectiveColor = FEffectiveColor;
}

void TCbxToolbar::DrawNCArea(bool drawToDC, HDC dc, HRGN clip) {
  TCbDock* dock = CurrentDock();
  // With a theme set, an undocked bar draws no frame here; around a floating bar the frame is the
  // work of TCbxFloatingWindowParent.
  if (!dock || !HandleAllocated() || !CurrentTheme) {
    if (!CurrentTheme) TCbCustomToolbar::DrawNCArea(drawToDC, dc, clip);
    return;
  }
  TCbNCAreaDC area(Handle(), drawToDC, dc, clip);
  HDC use = area.Handle();
  if (!use) return;
  int saved = SaveDC(use);
  TCbxBarFrameInfo info;
  GetToolbarInfo(info);
  TRect r = WindowRectAtZero(Handle());
  // On screen the client area is cut out, so the frame and the dock's picture can't paint over the
  // items. When drawing into a given DC the whole rectangle is painted.
  if (!drawToDC) {
    TRect client = ClientInWindow(this);
    ExcludeClipRect(use, client.Left, client.Top, client.Right, client.Bottom);
  }
  TCanvas canvas;
  canvas.SetHandle(use);
  if (CurrentTheme->GetMetricBool(6)) {
    canvas.Brush()->SetColor(FEffectiveColor);
  } else if (dock->UsingBackground()) {
    canvas.Brush()->SetColor(FEffectiveColor);
    TRect dockClient = dock->ClientRect();
    // Moves the dock's client area into this bar's co-ordinates: for a bar at (40, 2) it starts at
    // (-40, -2), which keeps the picture aligned with the rest of the dock.
    dockClient.Offset(-Left(), -Top());
    dock->DrawBackground(use, dockClient);
    // A clear brush fills nothing, so the dock picture just drawn stays visible under the frame.
    if (Color() == clNone && dock->BackgroundOnToolbars()) canvas.Brush()->SetStyle(bsClear);
  } else {
    FillRectColor(use, r, GetEffectiveColor(dock));
    canvas.Brush()->SetColor(FEffectiveColor);
  }
  CurrentTheme->DrawToolbarFrame(canvas, r, info);
  canvas.SetHandle(nullptr);
  RestoreDC(use, saved);
}

void TCbxToolbar::EraseBackground(HDC dc) {
  // The colour follows the bar's present view type: a toolbar made a menu
  // bar after it was made keeps no toolbar fill until the next theme switch.
  UpdateEffectiveColor();
  TRect client = ClientRect();
  bool transparent = false;
  TCbDock* dock = CurrentDock();
  if (Color() == clNone) {
    if (dock && dock->UsingBackground() && dock->BackgroundOnToolbars() && CurrentTheme &&
        !CurrentTheme->GetMetricBool(7)) {
      // The dock's picture, as it lies under the toolbar's client area.
      TPoint o = dock->ScreenToClient(ClientOrigin());
      POINT old{};
      // Shifts the DC so that dock co-ordinates can be used for drawing: with the bar's client
      // area at (40, 2) on the dock, the point (40, 2) lands on the bar's own (0, 0). The old
      // origin has to come back before the theme draws, which works in the bar's co-ordinates.
      OffsetWindowOrgEx(dc, o.X, o.Y, &old);
      dock->DrawBackground(dc, Bounds(o.X, o.Y, client.Width(), client.Height()));
      SetWindowOrgEx(dc, old.x, old.y, nullptr);
      transparent = true;
    } else if (!dock && !IsFloating()) {
      FillParentBackground(this, dc, client);
      transparent = true;
    }
  }
  TRect dockRect = dock ? BoundsRect() : TRect{};
  if (!CurrentTheme) {
    if (!transparent) FillRectColor(dc, client, FEffectiveColor);
    return;
  }
  TCanvas canvas;
  canvas.SetHandle(dc);
  CurrentTheme->DrawViewBackground(canvas, dockRect, client, client, FEffectiveColor, transparent, ViewType());
  canvas.SetHandle(nullptr);
}

void TCbxToolbar::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_ERASEBKGND:
    EraseBackground(reinterpret_cast<HDC>(msg.WParam));
    msg.Result = 1;
    return;
  case CM_CBXVIEWTYPE:
    msg.Result = ViewType();
    return;
  case CM_CBXEFFECTIVECOLOR:
    // The colour travels back in WParam; the result only says that the query was answered.
    msg.WParam = static_cast<WPARAM>(FEffectiveColor);
    msg.Result = 1;
    return;
  case CM_CBXTHEMECHANGE:
    // Step 1 opens an update block that step 3 closes, so the steps must arrive as a pair or the
    // bar stays locked. The colour is worked out before the frame, the layout and the children use
    // it.
    if (msg.WParam == 1) BeginUpdate();
    if (msg.WParam == 3) {
      EndUpdate();
      UpdateEffectiveColor();
      // A floating bar's border belongs to its frame window, so that window is redrawn instead of
      // the bar.
      if (IsFloating() && FloatFrame())
        UpdateNCArea(FloatFrame());
      else
        UpdateNCArea(this);
      Invalidate();
      Arrange();
      BroadcastEffectiveColor();
    }
    if ((msg.WParam == 4 || msg.WParam == 5) && MenuBar()) Invalidate();
    return;
  case CM_COLORCHANGED:
    TCbCustomToolbar::HandleMessage(msg);
    UpdateEffectiveColor();
    if (IsDocked() && HandleAllocated())
      RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    BroadcastEffectiveColor();
    Invalidate();
    return;
  case CM_PARENTCOLORCHANGED:
    if (!IsDocked() && !IsFloating() && Color() == clNone) {
      UpdateEffectiveColor();
      // A zero WParam brings no colour. The bar puts in the one it has just resolved before the
      // inherited handling runs.
      if (msg.WParam == 0) {
        msg.WParam = 1;
        msg.LParam = static_cast<LPARAM>(FEffectiveColor);
      }
    }
    TCbCustomToolbar::HandleMessage(msg);
    Invalidate();
    return;
  case CM_CONTROLCHANGE:
    TCbCustomToolbar::HandleMessage(msg);
    // A control added to the bar missed the earlier broadcasts, so it is told the colour
    // separately.
    if (msg.LParam && Color() == clNone)
      reinterpret_cast<TControl*>(msg.WParam)->Perform(CM_PARENTCOLORCHANGED, 1, static_cast<LPARAM>(FEffectiveColor));
    return;
  case WM_WINDOWPOSCHANGED:
    TCbCustomToolbar::HandleMessage(msg);
    if (auto* pos = reinterpret_cast<WINDOWPOS*>(msg.LParam); pos && (pos->flags & SWP_SHOWWINDOW)) {
      UpdateEffectiveColor();
      BroadcastEffectiveColor();
    }
    return;
  case WM_SIZE:
    TCbCustomToolbar::HandleMessage(msg);
    // While the dock itself is being resized this is skipped, because the dock's WM_SIZE handler
    // repaints its visible toolbars afterwards.
    if (auto* dock = dynamic_cast<TCbxDock*>(CurrentDock()); dock && !dock->Resizing()) RepaintOverBackground();
    return;
  default:
    break;
  }
  TCbCustomToolbar::HandleMessage(msg);
}

void TCbxToolbar::RepaintOverBackground() {
  auto* dock = dynamic_cast<TCbxDock*>(CurrentDock());
  if (!dock || !HandleAllocated() || !dock->UsingBackground() || !dock->BackgroundOnToolbars()) return;
  // The dock's picture moves under the toolbar as it changes size: the
  // items are painted at once, then only the background between them is
  // left to be redrawn, which spares the items a second paint.
  TCbView* view = View();
  view->EnsureLayout();
  std::vector<RECT> items;
  for (int i = 0; i < view->ViewerCount(); ++i) {
    TCbItemViewer* v = view->Viewers(i);
    // Items that host a control are left out along with hidden and empty ones.
    if (!v->Shown || v->BoundsRect.IsEmpty() || dynamic_cast<TCbControlItem*>(v->Item())) continue;
    items.push_back(RECT{v->BoundsRect.Left, v->BoundsRect.Top, v->BoundsRect.Right, v->BoundsRect.Bottom});
  }
  for (const RECT& r : items) InvalidateRect(Handle(), &r, TRUE);
  // UpdateWindow paints before it returns, so the full invalidation has to come after it; the
  // other way round this call would paint the whole bar.
  UpdateWindow(Handle());
  InvalidateRect(Handle(), nullptr, TRUE);
  for (const RECT& r : items) ValidateRect(Handle(), &r);
}

// ---- Dock ----------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxDock, TCbDock) {}

TCbxDock::TCbxDock(TComponent* owner) : TCbDock(owner) {
  SetColor(clNone);
  AddThemeListener(this);
}

TCbxDock::~TCbxDock() { RemoveThemeListener(this); }

void TCbxDock::SetUseParentBackground(bool v) {
  if (v == FUseParentBackground) return;
  FUseParentBackground = v;
  if (HandleAllocated())
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

bool TCbxDock::ThemedBackground() {
  return !Background() && Color() == clNone && CurrentTheme && CurrentTheme->GetMetricBool(5);
}

// FMoving hides the themed background while the inherited code handles a move or a pending
// position change. A parent background or the dock's own picture still counts during that time.
bool TCbxDock::UsingBackground() {
  return FUseParentBackground || (ThemedBackground() && !FMoving) || TCbDock::UsingBackground();
}

void TCbxDock::DrawBackground(HDC dc, const TRect& drawRect) {
  if (FUseParentBackground) {
    // Fills the whole client area, whatever part drawRect asks for.
    FillParentBackground(this, dc, ClientRect());
  } else if (ThemedBackground()) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    CurrentTheme->DrawDockBackground(canvas, ClientRect(), drawRect, DockPositionCode(Position()));
    canvas.SetHandle(nullptr);
  } else {
    TCbDock::DrawBackground(dc, drawRect);
  }
}

void TCbxDock::RearrangeUnthemedWindows() {
  // A plain toolbar follows no theme change itself, yet its themed items are
  // measured by the current theme: item positions laid out under the old
  // theme would stay (a separator one pixel thicker shifts every button
  // after it). Themed toolbars lay themselves out again on the same step.
  std::vector<TCbCustomDockableWindow*> windows;
  for (TCbCustomDockableWindow* w : WindowList())
    if (w->CurrentDock() == this && !dynamic_cast<TCbxToolbar*>(w)) windows.push_back(w);
  if (windows.empty()) return;
  BeginUpdate();
  try {
    for (TCbCustomDockableWindow* w : windows) w->Arrange();
  } catch (...) {
    // The update block is closed on the exception path too, or the dock would stay locked.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCbxDock::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_ERASEBKGND: {
    HDC dc = reinterpret_cast<HDC>(msg.WParam);
    if (UsingBackground())
      DrawBackground(dc, ClientRect());
    else
      FillRectColor(dc, ClientRect(), Color() != clNone ? Color() : GetEffectiveColor(Parent()));
    msg.Result = 1;
    return;
  }
  case CM_CBXEFFECTIVECOLOR:
    msg.WParam = static_cast<WPARAM>(Color() != clNone ? Color() : Parent() ? GetEffectiveColor(Parent()) : clBtnFace);
    msg.Result = 1;
    return;
  case CM_CBXTHEMECHANGE:
    if (msg.WParam == 3) {
      RearrangeUnthemedWindows();
      Invalidate();
    }
    return;
  case CM_COLORCHANGED:
    TCbDock::HandleMessage(msg);
    // Docked toolbars may fill their frames with the dock's colour, so a new dock colour makes
    // those frames out of date.
    for (int i = 0; i < ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(Controls(i))) RedrawWindowFrame(w);
    return;
  case WM_MOVE:
  case WM_WINDOWPOSCHANGING:
    FMoving = true;
    try {
      TCbDock::HandleMessage(msg);
    } catch (...) {
      FMoving = false;
      throw;
    }
    FMoving = false;
    return;
  case WM_SIZE:
    // Toolbars that change size inside the inherited handling see Resizing() and skip their own
    // repaint. The loop below then does it after the dock has its final size.
    FResizing = true;
    try {
      TCbDock::HandleMessage(msg);
    } catch (...) {
      FResizing = false;
      throw;
    }
    FResizing = false;
    if (UsingBackground()) {
      Invalidate();
      for (int i = 0; i < GetVisibleWindowCount(); ++i) {
        TCbCustomDockableWindow* w = GetVisibleWindow(i);
        RedrawWindowFrame(w);
        if (auto* bar = dynamic_cast<TCbxToolbar*>(w)) bar->RepaintOverBackground();
      }
    }
    return;
  default:
    break;
  }
  TCbDock::HandleMessage(msg);
}

// ---- Floating frame ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxFloatingWindowParent, TCbFloatingWindowParent) {}

void TCbxFloatingWindowParent::DrawNCArea(bool drawToDC, HDC dc, HRGN clip, TCbFrameParts redrawWhat) {
  if (!HandleAllocated()) return;
  TCbCustomDockableWindow* w = FramedWindow();
  if (!CurrentTheme || !w) {
    TCbFloatingWindowParent::DrawNCArea(drawToDC, dc, clip, redrawWhat);
    return;
  }
  TCbNCAreaDC area(Handle(), drawToDC, dc, clip);
  HDC use = area.Handle();
  if (!use) return;
  int saved = SaveDC(use);
  TRect r = WindowRectAtZero(Handle());
  IntersectClipRect(use, r.Left, r.Top, r.Right, r.Bottom);
  TCbxFloatFrameInfo info;
  info.WindowHandle = Handle();
  info.ChildHandle = w->HandleAllocated() ? w->Handle() : nullptr;
  info.ViewType = GetWinViewType(w);
  info.ClientWidth = ClientWidth();
  info.ClientHeight = ClientHeight();
  info.ShowCaption = w->ShowCaption();
  w->GetFloatingBorderSize(info.FloatingBorderSize);
  // Pressed wins over hover, and without a caption the button's state isn't set.
  if (w->CloseButton() && w->ShowCaption()) info.CloseButtonState = ClosePressed() ? 5 : FCloseButtonHover ? 3 : 1;
  info.RedrawParts = redrawWhat;
  // The frame info points into this string, so it must live until DrawFloatingFrame has returned.
  std::wstring caption = TextW();
  info.Caption = caption.c_str();
  info.EffectiveColor = GetEffectiveColor(w);
  info.Active = !w->CaptionInactive();
  TCanvas canvas;
  canvas.SetHandle(use);
  canvas.Brush()->SetColor(info.EffectiveColor);
  CurrentTheme->DrawFloatingFrame(canvas, r, info);
  canvas.SetHandle(nullptr);
  RestoreDC(use, saved);
}

void TCbxFloatingWindowParent::SetHover(bool v) {
  if (v == FCloseButtonHover) return;
  FCloseButtonHover = v;
  // Redraws the close button alone, not the whole frame.
  if (HandleAllocated() && IsWindowVisible(Handle())) DrawNCArea(false, nullptr, nullptr, fpCloseButton);
}

void TCbxFloatingWindowParent::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_ERASEBKGND:
    msg.Result = 1;
    return;
  case WM_NCMOUSEMOVE:
    TCbFloatingWindowParent::HandleMessage(msg);
    // Windows ends leave tracking once it has sent the leave message, so the request is renewed on
    // every move.
    TrackMouseLeave(Handle(), TME_LEAVE | TME_NONCLIENT);
    SetHover(msg.WParam == HT_CB_CLOSE);
    return;
  case WM_NCMOUSELEAVE:
    // With the mouse captured, as during a press, the hover state is kept.
    if (!GetCapture()) SetHover(false);
    break;
  case WM_MOUSELEAVE:
    SetHover(false);
    break;
  case WM_WINDOWPOSCHANGING: {
    auto* pos = reinterpret_cast<WINDOWPOS*>(msg.LParam);
    // Snaps pure moves only. A change of size is let through untouched, since shifting the
    // position would move the edge the user isn't dragging. Some callers pass the old size instead
    // of SWP_NOSIZE, which the comparison covers.
    if (pos && FSnapDistance > 0 && !(pos->flags & SWP_NOMOVE) &&
        ((pos->flags & SWP_NOSIZE) || (pos->cx == Width() && pos->cy == Height()))) {
      // The monitor is chosen by where the window is now, not by the proposed position.
      HMONITOR monitor = MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST);
      MONITORINFO mi{};
      mi.cbSize = sizeof mi;
      if (GetMonitorInfoW(monitor, &mi)) {
        TRect wa = Rect(mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom);
        TPoint p = CbxSnapToWorkArea({pos->x, pos->y}, {Width(), Height()}, wa, FSnapDistance);
        // Windows reads the position back from this structure after the message, so writing here
        // is what moves the frame.
        pos->x = p.X;
        pos->y = p.Y;
      }
    }
    break;
  }
  default:
    break;
  }
  TCbFloatingWindowParent::HandleMessage(msg);
}
