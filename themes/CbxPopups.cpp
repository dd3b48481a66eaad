/*
 * Gives pop-up windows the theme's borders, background, frame, shadow and placement. A root item
 * creates the window, whose ViewType sorts it into menu, chevron, list or toolbox pop-up; that
 * answer, also given to CM_CBXVIEWTYPE, steers the theme calls that follow. Placement wraps the
 * base class's computation so that a pop-up can overlap the item that opened it. For a menu opened
 * at a control, PopupControlRect carries the control's rectangle while the window opens, and
 * ControlRect keeps it on the window afterwards. Without a current theme, erasing, frame painting
 * and printing fall back to the base class.
 */
#include "themes/CbxPopups.h"

#include "commandbars/CbAnim.h"
#include "commandbars/CbCommon.h"
#include "commandbars/CbExtItems.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDraw.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"

namespace {

// Moves the top left corner to the screen and keeps the size. While the view has no window handle,
// r comes back with its co-ordinates unchanged.
TRect ScreenBoundsOf(TCbView* view, const TRect& r) {
  POINT tl{r.Left, r.Top};
  if (view->Window() && view->Window()->HandleAllocated()) ClientToScreen(view->Window()->Handle(), &tl);
  return Bounds(tl.x, tl.y, r.Width(), r.Height());
}

bool IsChevronWindow(HWND wnd, TCbView* view) {
  (void)wnd;
  return view && dynamic_cast<TCbxChevronPopupWindow*>(view->Window()) != nullptr;
}

} // namespace

// ---- Pop-up window ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxPopupWindow, TCbPopupWindow) {}

LEXARO_CLASS_IMPL(TCbxPopupView, TCbPopupView) {}

// The base class builds its view through the function passed here, which is how the window comes
// to hold a TCbxPopupView.
TCbxPopupWindow::TCbxPopupWindow(TComponent* owner, TCbView* parentView, TCbCustomItem* item, bool customizing)
    : TCbPopupWindow(owner, parentView, item, customizing,
                     [](TCbPopupWindow* window, TCbView* parent, TCbCustomItem* it, bool c) -> TCbView* {
                       return new TCbxPopupView(window, parent, it, window, false, c, false);
                     }) {}

// Within a destructor the virtual call resolves to this class, so an override of DestroyShadow in
// a derived class does not run here.
TCbxPopupWindow::~TCbxPopupWindow() { DestroyShadow(); }

// The order of the tests matters. A chevron pop-up is recognised before its parent item is looked
// at, and a parent whose single child is a list counts as a list pop-up even if that parent is an
// edit item. A window without a view answers as a plain pop-up.
int TCbxPopupWindow::ViewType() const {
  TCbView* view = View();
  if (!view) return CBX_VT_POPUP;
  if (IsChevronPopup()) return CBX_VT_CHEVRONPOPUP;
  TCbCustomItem* parent = view->ParentItem();
  if (parent && parent->Count() == 1 && dynamic_cast<TCbxCustomList*>(parent->Items(0))) return CBX_VT_LISTPOPUP;
  auto* themed = dynamic_cast<TCbxCustomItem*>(parent);
  if (dynamic_cast<TCbEditItem*>(parent) || (themed && themed->ToolBoxPopup())) return CBX_VT_TOOLBOXPOPUP;
  return CBX_VT_POPUP;
}

bool TCbxPopupWindow::HasShadow() const { return ViewType() != CBX_VT_LISTPOPUP; }

TPoint TCbxPopupWindow::GetNCSize() const {
  // These three pixels a side are what remains when there is no theme to ask.
  TPoint size{3, 3};
  if (CurrentTheme) CurrentTheme->GetViewBorderSize(ViewType(), size);
  return size;
}

void TCbxPopupWindow::CreateParams(TCreateParams& params) {
  TCbPopupWindow::CreateParams(params);
  // Without CS_DBLCLKS a quick second click arrives as an ordinary button press. The system shadow
  // is cleared as well, and comes back below only for shadow kind 1; kinds 2 and 3 use the
  // separate shadows made by CreateShadow.
  params.ClassStyle &= ~(CS_DROPSHADOW | CS_DBLCLKS);
  // Shadowed and plain pop-ups are kept in separate window classes: the
  // class style is the class's, not the window's.
  if (HasShadow() && CurrentTheme && CurrentTheme->GetPopupShadowKind() == 1 && IsWinXPOrLater()) {
    params.ClassStyle |= CS_DROPSHADOW;
    params.WinClassName = (params.WinClassName.empty() ? AnsiToWide(ClassName()) : params.WinClassName) + L"S";
  }
}

// Builds the shadows from the window's present screen rectangle, so it needs a handle and has to
// run again after a move. r1 is the rectangle of the item or control the pop-up belongs to; it is
// filled in for kind 2 only and otherwise stays empty.
void TCbxPopupWindow::CreateShadow() {
  if (!CurrentTheme || !HandleAllocated()) return;
  int kind = CurrentTheme->GetPopupShadowKind();
  TRect r1;
  TCbView* view = View();
  if (kind == 2 && view) {
    if (TCbView* parent = view->ParentView()) {
      TCbItemViewer* opened = parent->OpenedViewer();
      bool themedViewer = dynamic_cast<TCbxItemViewer*>(opened) != nullptr;
      // A submenu opened from a plain pop-up gets no joining rectangle. A chevron pop-up gets one
      // whatever its parent is and even if the viewer that opened it is not a themed one.
      if (opened && (themedViewer || IsChevronPopup()) &&
          (IsChevronPopup() || GetWinViewType(parent->Window()) != CBX_VT_POPUP))
        r1 = ScreenBoundsOf(parent, opened->BoundsRect);
    } else if (!ControlRect.IsEmpty()) {
      r1 = ControlRect;
    }
  }
  RECT wr{};
  GetWindowRect(Handle(), &wr);
  // The old shadows are dropped explicitly, because the assignment below would build the new ones
  // while the old ones still existed.
  DestroyShadow();
  FShadows = std::make_unique<TShadows>(r1, Rect(wr.left, wr.top, wr.right, wr.bottom), 4, 61,
                                        CbxSystem().LowColorDisplay);
  FShadows->ShowBehind(Handle());
}

void TCbxPopupWindow::DestroyShadow() { FShadows.reset(); }

// A case that returns has dealt with the message, while one that breaks hands it to the base class
// at the end. Showing and position changes go to the base class first, so the shadows are made for
// the state it leaves.
void TCbxPopupWindow::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CM_CBXVIEWTYPE:
    msg.Result = ViewType();
    return;
  case WM_ERASEBKGND: {
    if (HandleAllocated()) EndPopupAnimation(Handle());
    if (!CurrentTheme || !View()) break;
    HDC dc = reinterpret_cast<HDC>(msg.WParam);
    int vt = ViewType();
    TColor back = CurrentTheme->GetViewBackColor(vt);
    // The view is given the same colour the background is erased with, so the two stay in step
    // after a theme change.
    View()->BackColor = back;
    TRect r = ClientRect();
    TCanvas canvas;
    canvas.SetHandle(dc);
    CurrentTheme->DrawViewBackground(canvas, r, r, r, back, false, vt);
    // The device context belongs to the sender of the message, so the canvas lets go of it before
    // it is destroyed.
    canvas.SetHandle(nullptr);
    // A result other than 0 tells Windows that the background has been erased.
    msg.Result = 1;
    return;
  }
  case WM_NCPAINT: {
    if (!CurrentTheme) break;
    TCbNCAreaDC area(Handle(), false, nullptr, reinterpret_cast<HRGN>(msg.WParam));
    // Without a device context there is nothing to paint on; a window
    // procedure raises nothing.
    if (area.Handle()) CbxPopupNCPaintProc(Handle(), area.Handle(), View());
    msg.Result = 0;
    return;
  }
  case WM_PRINT:
    if (!CurrentTheme) break;
    // The frame is printed by the same procedure that answers WM_NCPAINT. The lambda captures
    // nothing, so the window reaches it through the last argument.
    msg.Result = HandleWMPrint(
        Handle(), msg.WParam, msg.LParam,
        [](HWND wnd, HDC dc, void* self) { CbxPopupNCPaintProc(wnd, dc, static_cast<TCbxPopupWindow*>(self)->View()); },
        this);
    return;
  case CM_CBPOPUPSHOWING:
    TCbPopupWindow::HandleMessage(msg);
    if ((msg.WParam == 2 || msg.WParam == 3) && !(ComponentState() & csDestroying) && HasShadow() && CurrentTheme) {
      int kind = CurrentTheme->GetPopupShadowKind();
      if (kind == 2 || kind == 3) CreateShadow();
    }
    return;
  case WM_WINDOWPOSCHANGED: {
    TCbPopupWindow::HandleMessage(msg);
    auto* pos = reinterpret_cast<WINDOWPOS*>(msg.LParam);
    // A plain move or resize leaves existing shadows at the old rectangle, so they are built anew.
    // Changes that show or hide the window are left out here.
    if (pos && !(pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) && FShadows) {
      DestroyShadow();
      CreateShadow();
    }
    // A pop-up hidden while it lives on (a message box shown from its loop)
    // takes its shadows with it: they are windows of their own, and stood
    // over the window under the closed menu.
    if (pos && (pos->flags & SWP_HIDEWINDOW) && FShadows) FShadows->Hide();
    return;
  }
  default:
    break;
  }
  TCbPopupWindow::HandleMessage(msg);
}

void CbxPopupNCPaintProc(HWND wnd, HDC dc, TCbView* view) {
  if (!dc || !CurrentTheme) return;
  TCbxPopupFrameInfo info;
  info.WindowHandle = wnd;
  // The type is asked for by message, so the procedure needs only a window handle and no
  // particular class.
  info.ViewType = static_cast<int32_t>(SendMessageW(wnd, CM_CBXVIEWTYPE, 0, 0));
  RECT wr{};
  GetWindowRect(wnd, &wr);
  if (view) {
    const bool chevron = IsChevronWindow(wnd, view);
    if (TCbView* parent = view->ParentView()) {
      TCbItemViewer* opened = parent->OpenedViewer();
      if (opened && (dynamic_cast<TCbxItemViewer*>(opened) || chevron) && opened->IsToolbarStyle()) {
        // The opener's rectangle is turned from screen into window co-ordinates: with the window
        // at (100, 200), an opener at (90, 180) lies at (-10, -20). It is passed on only for an
        // opener in toolbar style; otherwise ParentRect stays as it was set up.
        info.ParentRect = ScreenBoundsOf(parent, opened->BoundsRect);
        info.ParentRect.Offset(-wr.left, -wr.top);
      }
    } else if (auto* root = dynamic_cast<TCbxRootItem*>(view->ParentItem()); root && !root->PopupControlRect.IsEmpty()) {
      info.ParentRect = root->PopupControlRect;
      info.ParentRect.Offset(-wr.left, -wr.top);
    }
  }
  CurrentTheme->GetViewBorderSize(info.ViewType, info.BorderSize);
  TRect r = Rect(0, 0, wr.right - wr.left, wr.bottom - wr.top);
  int saved = SaveDC(dc);
  // Cuts the inside out of the clipping region, so that drawing the frame cannot touch the client
  // area. A window of 200 by 100 with a border of 3 loses (3, 3) to (197, 97). RestoreDC brings
  // the former region back.
  ExcludeClipRect(dc, r.Left + info.BorderSize.X, r.Top + info.BorderSize.Y, r.Right - info.BorderSize.X,
                  r.Bottom - info.BorderSize.Y);
  TCanvas canvas;
  canvas.SetHandle(dc);
  CurrentTheme->DrawPopupFrame(canvas, r, info);
  canvas.SetHandle(nullptr);
  RestoreDC(dc, saved);
}

// ---- Placement ----------------------------------------------------------------------------

void CbxAttachedPopupPosition(TCbPopupPlacement& p, const std::function<void(TCbPopupPlacement&)>& base) {
  // Without a theme, or when its metric 1 is off, the base computation runs alone on unchanged
  // values.
  if (!CurrentTheme || !CurrentTheme->GetMetricBool(1)) {
    base(p);
    return;
  }
  const bool dropDown = !p.PositionAsSubmenu;
  // A submenu is only shifted by its border, and the base computation then sees a border of zero.
  // The one-pixel overlap below is for drop-downs.
  if (!dropDown) {
    p.X += p.NCSize.X;
    p.Y += p.NCSize.Y;
    p.NCSize = {};
  } else {
    // Makes a drop-down share one row or column with its item. With the item's bottom at 30 and a
    // pop-up of height 100 at Y 30, base is given Y 29, bottom 29 and height 99; if it leaves them
    // so, the restored height covers 29 to 129.
    p.NCSize = {};
    if (p.X == p.ParentItemRect.Right)
      --p.X;
    else if (p.ParentItemRect.Left >= p.X + p.Width)
      ++p.X;
    // The edge may shrink only after the comparison above, which needs its original value; the
    // same goes for Bottom and for the width and height.
    --p.ParentItemRect.Right;
    if (p.Y == p.ParentItemRect.Bottom)
      --p.Y;
    else if (p.ParentItemRect.Top >= p.Y + p.Height)
      ++p.Y;
    --p.ParentItemRect.Bottom;
    --p.Width;
    --p.Height;
  }
  base(p);
  if (dropDown) {
    ++p.Width;
    ++p.Height;
  }
}

// ---- Root item and pop-up menu ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxRootItem, TCbRootItem) {}

TCbPopupWindow* TCbxRootItem::NewPopupWindow(TCbView* parentView, bool customizing) {
  return new TCbxPopupWindow(nullptr, parentView, this, customizing);
}

TCbPopupWindow* TCbxRootItem::PopupAtControlRect(bool selectFirstItem, const TRect& controlRect, uint8_t alignment) {
  // The rectangle is set just for the time of opening, where GetPopupPosition reads it. The former
  // value comes back on the normal path and on an exception alike.
  TRect saved = PopupControlRect;
  PopupControlRect = controlRect;
  TCbPopupWindow* window = nullptr;
  try {
    window = TCbCustomItem::CreatePopup(nullptr, nullptr, false, selectFirstItem, false,
                                        {controlRect.Left, controlRect.Bottom}, alignment);
  } catch (...) {
    PopupControlRect = saved;
    throw;
  }
  // The window keeps its own copy, because shadows may be rebuilt long after PopupControlRect has
  // been put back.
  if (auto* themed = dynamic_cast<TCbxPopupWindow*>(window)) themed->ControlRect = controlRect;
  PopupControlRect = saved;
  return window;
}

void TCbxRootItem::GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& p) {
  if (!PopupControlRect.IsEmpty()) {
    const TRect& c = PopupControlRect;
    const TRect& m = p.MonitorBounds;
    p.ParentItemRect = c;
    // Flips the pop-up above the control when it does not fit below but does fit above. On a
    // monitor from 0 to 1000, with a control from 950 to 975 and a height of 200, 1175 is too low
    // and 750 is free, so Y becomes 750.
    if (p.Y + p.Height > m.Bottom && c.Top - p.Height >= m.Top) p.Y = c.Top - p.Height;
    if (p.Y < m.Top) p.Y = m.Top;
    if (p.Y + p.Height > m.Bottom) p.Y = m.Bottom - p.Height;
    if (p.Alignment == cbpaRight) p.X = c.Right - p.Width;
    if (p.X + p.Width > m.Right) p.X = m.Right - p.Width;
    // The left edge is tested last, so a pop-up wider than the monitor keeps its left side in
    // view.
    if (p.X < m.Left) p.X = m.Left;
  }
  CbxAttachedPopupPosition(p, [&](TCbPopupPlacement& q) { TCbRootItem::GetPopupPosition(parentView, popupWindow, q); });
  // A list pop-up opens without the sound.
  p.PlaySound = !(dynamic_cast<TCbxPopupWindow*>(popupWindow) &&
                  static_cast<TCbxPopupWindow*>(popupWindow)->ViewType() == CBX_VT_LISTPOPUP);
}

LEXARO_CLASS_IMPL(TCbxPopupMenu, TCbPopupMenu) {}

// The root item is made as a TCbxRootItem here, which the static_cast in RootItem() relies on.
TCbxPopupMenu::TCbxPopupMenu(TComponent* owner)
    : TCbPopupMenu(owner, [](TComponent* o) -> TCbRootItem* { return new TCbxRootItem(o); }) {}

void TCbxPopupMenu::PopupAtControlRect(const TRect& controlRect) {
  SetPopupPoint({controlRect.Left, controlRect.Bottom});
  // Opening is handed to the loop as a function, so the window is created from within
  // CbRunPopupLoop.
  CbRunPopupLoop([&] { return RootItem()->PopupAtControlRect(false, controlRect, static_cast<uint8_t>(Alignment())); },
                 TrackButton() == tbRightButton);
}

void TCbxPopupMenu::Dispatch(TMessage& msg) {
  // Other queries leave Result untouched, which the sender reads as no answer.
  if (msg.Msg == CM_CBXVIEWTYPE) msg.Result = CBX_VT_POPUP;
}
