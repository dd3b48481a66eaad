// Pop-up windows, pop-up menus, opening an item's pop-up and placing it, and
// the modal menu loop that tracks a chain of views.
#include <windows.h>

#include <algorithm>
#include <climits>

#include <imm.h>
#include <mmsystem.h>

#include "commandbars/CbAccessible.h"
#include "commandbars/CbAnim.h"
#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/UtilityWindow.h"

// ---- Menu font ---------------------------------------------------------------------------

namespace {
// Created on first use and shared by CbMenuFont and CbRecreateMenuFont, independent of the order
// in which static objects are set up.
std::unique_ptr<TFont>& MenuFontObject() {
  static std::unique_ptr<TFont> font;
  return font;
}
} // namespace

TFont* CbMenuFont() {
  std::unique_ptr<TFont>& font = MenuFontObject();
  if (!font) {
    // The object must be stored before CbRecreateMenuFont is called, because that function returns
    // at once when it finds none.
    font = std::make_unique<TFont>();
    CbRecreateMenuFont();
  }
  return font.get();
}

namespace {
// An X of 0 means the size has not been read yet; CbRecreateMenuFont puts it back to that state.
TPoint MenuCheckSize;
}

TPoint CbMenuCheckSize() {
  if (MenuCheckSize.X == 0)
    MenuCheckSize = Point(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
  return MenuCheckSize;
}

// Replaces the handle inside the existing font object, so pointers handed out by CbMenuFont stay
// valid. If the system gives no metrics, the font keeps what it had.
void CbRecreateMenuFont() {
  MenuCheckSize = TPoint{}; // the menu's check size follows its font
  std::unique_ptr<TFont>& font = MenuFontObject();
  if (!font) return; // made from the current metrics when first asked for
  // The record the system answers with is its own size on every target.
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof(ncm);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
    font->SetHandle(CreateFontIndirectW(&ncm.lfMenuFont));
}

// ---- Pop-up view and window -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbPopupView, TCbView) {}
LEXARO_CLASS_IMPL(TCbPopupWindow, TCustomControl) {}
LEXARO_CLASS_IMPL(TCbPopupMenu, TPopupMenu) {}

// Takes the size of the content and adds the frame on both sides: with a frame of 3, a width of
// 100 gives a window 106 wide. A view hosted by another kind of window is left alone.
void TCbPopupView::ResizeToContent(int width, int height) {
  auto* w = dynamic_cast<TCbPopupWindow*>(Window());
  if (!w) return;
  TPoint nc = w->GetNCSize();
  w->SetBounds(w->Left(), w->Top(), width + 2 * nc.X, height + 2 * nc.Y);
}

TFont* TCbPopupView::GetFont() { return Window() ? Window()->Font() : TCbView::GetFont(); }

// Builds the view along with the window, through newView when one is given. Font and accelerator
// state come from the parent view; a root pop-up starts with hidden accelerators and lets
// CreateWnd ask the system about them.
TCbPopupWindow::TCbPopupWindow(TComponent* owner, TCbView* parentView, TCbCustomItem* item, bool customizing,
                               const TViewFactory& newView)
    : TCustomControl(owner) {
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
  // The menu loop holds the capture.
  SetControlStyle(ControlStyle() & ~csCaptureMouse);
  SetShowHint(true);
  SetColor(clSystemColor | COLOR_MENU);
  FView.reset(newView ? newView(this, parentView, item, customizing)
                      : new TCbPopupView(this, parentView, item, this, false, customizing, false));
  FView->State |= stInLoop;
  if (parentView) SetFont(parentView->GetFont());
  else SetFont(CbMenuFont());
  if (parentView) {
    FView->Style |= parentView->Style & trHiddenAccels;
    FView->State |= parentView->State & stAccelsShown;
  } else {
    FView->Style |= trHiddenAccels;
  }
  SetParentWindow(Application->Handle() ? Application->Handle() : GetDesktopWindow());
}

// The order matters: submenus hang on this view and go first, and the handle goes while the view
// still exists, because DestroyWindowHandle disarms the view's timers. It has to happen here,
// since in the base destructor this class's override would no longer be reached.
TCbPopupWindow::~TCbPopupWindow() {
  if (FView) FView->CloseSubmenus();
  if (HandleAllocated()) DestroyHandle();
  // The view is the window's component too: free it before the component
  // list does, so it never sees a half-destroyed window.
  if (FView) RemoveComponent(FView.get());
  FView.reset();
}

void TCbPopupWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = (params.Style & ~(WS_CHILD | WS_GROUP | WS_TABSTOP | WS_VISIBLE)) | WS_POPUP;
  // Never activated by a click: the menu loop ends when the active window
  // changes, and the window that opened the menu keeps its active caption.
  params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  params.ClassStyle |= CS_SAVEBITS;
  if (IsWinXPOrLater()) params.ClassStyle |= CS_DROPSHADOW;
  params.WndParent = Application->Handle() ? Application->Handle() : GetDesktopWindow();
}

void TCbPopupWindow::CreateWnd() {
  TCustomControl::CreateWnd();
  // Asked once and only for a root pop-up; a submenu took the state from its parent in the
  // constructor. WM_CHANGEUISTATE first sets the window's state from the last input, keyboard or
  // mouse, and the query then reads it.
  if (!FView->ParentView() && !FAccelsQueried) {
    FAccelsQueried = true;
    SendMessageW(Handle(), WM_CHANGEUISTATE, UIS_INITIALIZE, 0);
    LRESULT state = SendMessageW(Handle(), WM_QUERYUISTATE, 0, 0);
    if (!(state & UISF_HIDEACCEL)) FView->ShowAccelUnderlines(true);
  }
}

// Animation, timers and the closing event all need the window, so they are dealt with before the
// handle is destroyed.
void TCbPopupWindow::DestroyWindowHandle() {
  if (HandleAllocated()) EndPopupAnimation(Handle());
  if (FView) FView->DisarmAllTimers();
  if (HandleAllocated()) RaiseAccEvent(EVENT_SYSTEM_MENUPOPUPEND, Handle(), OBJID_CLIENT, CHILDID_SELF);
  FPopupVisible = false;
  TCustomControl::DestroyWindowHandle();
}

// Shows or hides the pop-up, with or without animation; a repeated call with the same value does
// nothing. Each way of showing ends in CM_CBPOPUPSHOWING: 1 asks before an animation, 2 reports
// its end and 3 reports a plain show.
void TCbPopupWindow::SetPopupVisible(bool visible) {
  HWND wnd = Handle();
  if (visible == FPopupVisible) return;
  FPopupVisible = visible;
  if (visible) {
    TCbView* pv = FView->ParentView();
    // No animation if the parent view forbids it, if an item is already selected, if the window is
    // already on screen or if the system setting is off.
    bool mayAnimate = (!pv || !(pv->State & stNoOpenAnimation)) && !FView->Selected() && !IsWindowVisible(wnd) &&
                      IsMenuAnimationEnabled();
    if (mayAnimate) {
      bool fade = IsMenuFadeEnabled();
      if (fade || AnimationDirection != 0) {
        // A result other than 0 refuses the animation, and the pop-up is then shown plainly below.
        if (SendMessageW(wnd, CM_CBPOPUPSHOWING, 1, 0) == 0) {
          StartPopupAnimation(wnd, 150, fade, AnimationDirection);
          return;
        }
      }
    }
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SendNotifyMessageW(wnd, CM_CBPOPUPSHOWING, 3, 0);
  } else {
    // A running animation must stop first, or it could go on drawing a pop-up that is already
    // hidden.
    EndPopupAnimation(wnd);
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
}

void TCbPopupWindow::Paint() {
  HDC dc = Canvas()->Handle();
  FView->DrawViewers(dc);
  PaintScrollArrows(dc);
}

// Draws a small triangle in the middle of each arrow strip. For the upper strip, top is 0 and the
// height 19, so y is 19 / 2 - 1 = 8 and the triangle reaches from 8 to 11.
void TCbPopupWindow::PaintScrollArrows(HDC dc) {
  auto triangle = [&](int top, bool up) {
    int x = ClientWidth() / 2, y = (top + top + CbScrollArrowHeight) / 2 - 1;
    POINT pts[3];
    if (up) {
      pts[0] = {x - 3, y + 3};
      pts[1] = {x + 3, y + 3};
      pts[2] = {x, y};
    } else {
      pts[0] = {x - 3, y};
      pts[1] = {x + 3, y};
      pts[2] = {x, y + 3};
    }
    HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_MENUTEXT));
    HPEN p = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_MENUTEXT));
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Polygon(dc, pts, 3);
    // The old brush and pen go back into the DC before the new ones are deleted, as GDI objects
    // must not be deleted while selected.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
  };
  if (FView->UpArrowShown) triangle(0, true);
  if (FView->DownArrowShown) triangle(ClientHeight() - CbScrollArrowHeight, false);
}

// Draws in window co-ordinates, hence the shift of the rectangle to 0,0. The flat style is one
// shadow line and two lines in the window's colour, 3 pixels in all. The shadow brush belongs to
// the system and is not deleted; the face brush is created here and is.
void TCbPopupWindow::DrawFrame(HDC dc) {
  RECT r;
  GetWindowRect(Handle(), &r);
  OffsetRect(&r, -r.left, -r.top);
  if (AreFlatMenusEnabled()) {
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    FrameRect(dc, &r, shadow);
    HBRUSH face = CreateSolidBrush(ColorToRGB(Color()));
    for (int i = 0; i < 2; ++i) {
      InflateRect(&r, -1, -1);
      FrameRect(dc, &r, face);
    }
    DeleteObject(face);
  } else {
    TRect inside{r.left, r.top, r.right, r.bottom};
    DrawClassicEdge(dc, inside, EDGE_RAISED, BF_RECT | BF_ADJUST);
    r = {inside.Left, inside.Top, inside.Right, inside.Bottom};
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  }
}

void TCbPopupWindow::NCPaintProc(HWND, HDC dc, void* data) { static_cast<TCbPopupWindow*>(data)->DrawFrame(dc); }

// Cases that return replace the inherited handling, while those that break still reach it at the
// end.
void TCbPopupWindow::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CM_CBANIMATIONSTEP:
    PopupAnimationStep(msg.LParam);
    return;
  case CM_CBANIMATIONENDED:
    // Tells the window that an animated show is complete; SetPopupVisible returned early in that
    // case and did not report it.
    if (HandleAllocated()) SendNotifyMessageW(Handle(), CM_CBPOPUPSHOWING, 2, 0);
    return;
  case CM_CBPOPUPSHOWING:
    msg.Result = 0;
    return;
  case WM_GETOBJECT: {
    LRESULT result = 0;
    if (CbAnswerGetObject(FView.get(), msg.WParam, msg.LParam, result)) {
      msg.Result = result;
      return;
    }
    break;
  }
  case WM_PAINT:
  case WM_ERASEBKGND:
    // Painting needs the finished window, so a request that arrives during the animation ends it
    // and then goes on to the normal paint.
    if (HandleAllocated()) EndPopupAnimation(Handle());
    break;
  case WM_CLOSE:
    return; // the loop owns the pop-up: the system's close command cannot free it
  case CM_HINTSHOW: {
    auto* info = reinterpret_cast<THintInfo*>(msg.LParam);
    info->HintStr.clear();
    TCbItemViewer* sel = FView->Selected();
    // With nothing selected there is no hint to show, and the result 1 refuses it.
    if (!sel) {
      msg.Result = 1;
      return;
    }
    sel->HintShow(*info);
    msg.Result = 0;
    return;
  }
  case WM_MOUSEACTIVATE:
    // A click must not activate the pop-up: TCbModalHandler::Loop ends as soon as the active
    // window changes.
    msg.Result = MA_NOACTIVATE;
    return;
  case WM_NCCALCSIZE: {
    // In both forms of this message lParam points at a rectangle first, so one cast serves both.
    // The inset must match the frame that ResizeToContent adds, or the content would not fit the
    // client area.
    auto* r = reinterpret_cast<RECT*>(msg.LParam);
    TPoint nc = GetNCSize();
    InflateRect(r, -nc.X, -nc.Y);
    msg.Result = 0;
    return;
  }
  case WM_NCPAINT: {
    // wParam carries the region to be repainted, so the frame is drawn within it.
    TCbNCAreaDC area(Handle(), false, nullptr, reinterpret_cast<HRGN>(msg.WParam));
    if (area.Handle()) DrawFrame(area.Handle());
    msg.Result = 0;
    return;
  }
  case WM_PRINT:
    msg.Result = HandleWMPrint(Handle(), msg.WParam, msg.LParam, NCPaintProc, this);
    return;
  case WM_PRINTCLIENT: {
    HDC dc = reinterpret_cast<HDC>(msg.WParam);
    // The DC belongs to the sender, so its state is put back after painting.
    int saved = SaveDC(dc);
    PaintHandler(dc);
    RestoreDC(dc, saved);
    msg.Result = 0;
    return;
  }
  default:
    break;
  }
  TCustomControl::HandleMessage(msg);
}

// ---- Pop-up menu -----------------------------------------------------------------------------------

TCbPopupMenu::TCbPopupMenu(TComponent* owner, const std::function<TCbRootItem*(TComponent*)>& rootItem)
    : TPopupMenu(owner) {
  // The root item is made by the caller's function if one is given, which lets a derived kind of
  // item be used.
  FItems = rootItem ? rootItem(this) : new TCbRootItem(this);
  FItems->SetParentComponent(this);
  // A click event from the root item is passed on with the menu as its sender, so handlers see the
  // menu and not the hidden root item.
  FItems->OnClick = [this](TObject* sender) { DoPopup(sender == FItems ? static_cast<TObject*>(this) : sender); };
}

// Freed here, while the menu is still whole, because the root item's OnClick refers back to it.
TCbPopupMenu::~TCbPopupMenu() {
  delete FItems;
  FItems = nullptr;
}

void TCbPopupMenu::Popup(int x, int y) {
  // Stored first, because the call below runs the whole menu loop and returns after the menu has
  // closed.
  SetPopupPoint(Point(x, y));
  FItems->Popup(x, y, TrackButton() == tbRightButton, static_cast<uint8_t>(Alignment()));
}

// ---- Opening an item's pop-up ------------------------------------------------------------------------

TCbPopupWindow* TCbCustomItem::NewPopupWindow(TCbView* parentView, bool customizing) {
  return new TCbPopupWindow(nullptr, parentView, this, customizing);
}

// Fires the popup events, builds the window, lays it out, places it and shows it. Without a
// parentView it opens at popupPoint and parentViewer is not used; with one, parentViewer is
// required. The caller owns the returned window.
TCbPopupWindow* TCbCustomItem::CreatePopup(TCbView* parentView, TCbItemViewer* parentViewer, bool positionAsSubmenu,
                                           bool selectFirstItem, bool customizing, TPoint popupPoint,
                                           uint8_t alignment) {
  TCbCustomItem* linked = ResolveLinkedItem(this);
  // The events come before the window is made, so items changed by a handler are in place when the
  // view is built. A linked item is told first, then this one.
  if (linked != this) linked->DoPopup(this, true);
  DoPopup(this, false);
  TCbView* chevron = GetChevronParentView();
  // For a chevron the pop-up shows the items of the bar it belongs to, not those of the chevron
  // item itself.
  TCbCustomItem* shown = chevron ? chevron->ParentItem() : this;
  // A parent that opened on the far side asks for its own submenus to go the same way;
  // CbPlacePopup follows this when both sides have room.
  bool opposite = parentView && (parentView->State & stFlippedSide);
  std::unique_ptr<TCbPopupWindow> window(shown->NewPopupWindow(parentView, customizing));
  TCbView* view = window->View();
  // The pop-up of a chevron is laid out as a toolbar: it wraps, uses the button face colour and
  // takes over the bar's hint setting.
  if (chevron) {
    view->ChevronSourceView = chevron;
    view->IsToolbar = true;
    view->IsPopup = false;
    view->Style |= chevron->Style & trAllHints;
    window->SetColor(clSystemColor | COLOR_BTNFACE);
  }
  TCbPopupPlacement p;
  if (parentView) {
    // The viewer's rectangle is valid only after layout, and it is in client co-ordinates until
    // ClientToScreen converts it.
    parentView->EnsureLayout();
    TRect b = parentViewer->BoundsRect;
    POINT tl{b.Left, b.Top};
    if (parentView->Window() && parentView->Window()->HandleAllocated())
      ClientToScreen(parentView->Window()->Handle(), &tl);
    p.ParentItemRect = Bounds(tl.x, tl.y, b.Width(), b.Height());
    // A submenu stays on the monitor its parent was placed on, even where the item touches a
    // second one.
    if (!parentView->MonitorBounds.IsEmpty()) p.MonitorBounds = parentView->MonitorBounds;
    else GetRectMonitorArea(p.ParentItemRect, false, p.MonitorBounds);
  } else {
    // An empty rectangle at the point, so the placement code has no item area to keep clear of.
    p.ParentItemRect = Rect(popupPoint.X, popupPoint.Y, popupPoint.X, popupPoint.Y);
    GetPointMonitorArea(popupPoint, false, p.MonitorBounds);
  }
  // Kept in the view so that submenus opened from it find the same monitor.
  view->MonitorBounds = p.MonitorBounds;
  p.NCSize = window->GetNCSize();
  // A chevron pop-up wraps at the monitor's width, a menu scrolls beyond its height. On a monitor
  // 1920 wide with a frame of 3, the limit is 1914. Either limit must be set before
  // UpdatePositions, and the size is read after it.
  if (chevron) view->WrapLimit = p.MonitorBounds.Width() - 2 * p.NCSize.X;
  else view->MaxPopupHeight = p.MonitorBounds.Height() - 2 * p.NCSize.Y;
  // A selection made now also keeps SetPopupVisible from animating.
  if (selectFirstItem) view->Select(view->FirstSelectableViewer());
  view->UpdatePositions();
  p.Width = window->Width();
  p.Height = window->Height();
  p.PositionAsSubmenu = positionAsSubmenu;
  p.Alignment = alignment;
  p.Opposite = opposite;
  // The order of the tests matters: a submenu counts as one whatever the parent's orientation, and
  // a chevron goes by the bar it stands for.
  TCbPopupOrigin origin = !parentView          ? poAtPoint
                          : positionAsSubmenu  ? poSubmenu
                          : chevron            ? (chevron->Orientation == axVertical ? poChevronVertical : poChevron)
                          : parentView->Orientation == axVertical ? poVerticalParent
                                                                  : poDropDown;
  CbProposePopupPosition(origin, GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0, popupPoint, p);
  GetPopupPosition(parentView, window.get(), p);
  // Whatever an item's own placement did (a theme joining the pop-up to its
  // item places it a pixel larger), the pop-up stays whole on its monitor.
  const TRect& m = p.MonitorBounds;
  p.X = std::max(std::min(p.X, m.Right - p.Width), m.Left);
  p.Y = std::max(std::min(p.Y, m.Bottom - p.Height), m.Top);
  window->AnimationDirection = p.AnimationDirection;
  window->SetBounds(p.X, p.Y, p.Width, p.Height);
  if (parentView) {
    // Lets the parent view hear of the window's end, since it keeps plain pointers to the window
    // and its view.
    window->FreeNotification(parentView);
    parentView->FOpenedPopup = window.get();
    parentView->FOpenedView = view;
    parentView->FOpenedViewer = parentViewer;
    if (parentView->IsToolbar) {
      // The toolbar button is redrawn at once, so that it already looks open when the pop-up
      // appears.
      parentView->State |= stMenuMode;
      parentView->InvalidateViewer(parentViewer);
      if (parentView->Window()) parentView->Window()->Update();
    }
  }
  view->State |= stPaintInOrder;
  // From here the window is no longer held by the smart pointer; the plain pointer is what the
  // caller receives.
  TCbPopupWindow* result = window.release();
  // The very first pop-up of the process shows before its sound plays (the
  // sound system may take a moment to wake); later ones play first.
  static bool firstPopupShown = false;
  bool sound = p.PlaySound && IsSoundEventConfigured("MenuPopup");
  auto play = [] {
    if (auto playSound = WinMMApi().PlaySoundW)
      playSound(L"MenuPopup", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP);
  };
  if (!sound) {
    result->SetPopupVisible(true);
  } else if (!firstPopupShown) {
    result->SetPopupVisible(true);
    // Paints the pop-up now, so that it is complete while the sound system starts.
    result->Update();
    play();
  } else {
    play();
    result->SetPopupVisible(true);
  }
  firstPopupShown = true;
  // Raised after the pop-up is shown, and before the focus event for an item selected in advance,
  // so a screen reader hears of the menu first.
  RaiseAccEvent(EVENT_SYSTEM_MENUPOPUPSTART, result->Handle(), OBJID_CLIENT, CHILDID_SELF);
  if (view->Selected()) view->RaiseFocusEvent();
  return result;
}

// Collects what CbPlacePopup needs of the parent and lets it adjust p. Without a parent view the
// record stays empty and the pop-up is treated as one at a point.
void TCbCustomItem::GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& p) {
  TCbPlacementParent parent;
  if (parentView) {
    parent.Exists = true;
    parent.Vertical = parentView->Orientation == axVertical;
    HWND wnd = parentView->Window() && parentView->Window()->HandleAllocated() ? parentView->Window()->Handle() : nullptr;
    RECT wr;
    // The window rectangle matters for submenus alone; for other pop-ups it stays empty.
    if (wnd && p.PositionAsSubmenu && GetWindowRect(wnd, &wr))
      parent.WindowRect = Rect(wr.left, wr.top, wr.right, wr.bottom);
    for (int i = 0; i < parentView->ViewerCount(); ++i) {
      TCbItemViewer* v = parentView->Viewers(i);
      // Hidden viewers occupy no place on screen and must not count as covered.
      if (!v->Shown) continue;
      POINT tl{v->BoundsRect.Left, v->BoundsRect.Top};
      if (wnd) ClientToScreen(wnd, &tl);
      parent.ViewerRects.push_back(Bounds(tl.x, tl.y, v->BoundsRect.Width(), v->BoundsRect.Height()));
    }
  }
  // Remembered in the new view, where CreatePopup reads it as the preferred side for the next
  // level.
  if (CbPlacePopup(parent, p)) popupWindow->View()->State |= stFlippedSide;
}

void TCbCustomItem::Popup(int x, int y, bool trackRightButton, uint8_t alignment) {
  PopupAt(false, trackRightButton, Point(x, y), alignment);
}

void TCbCustomItem::PopupAt(bool selectFirstItem, bool trackRightButton, TPoint p, uint8_t alignment) {
  // Passed as a function, because the pop-up must open after CbRunPopupLoop has set up the handler
  // and its capture.
  CbRunPopupLoop([&] { return CreatePopup(nullptr, nullptr, false, selectFirstItem, false, p, alignment); },
                 trackRightButton);
}

// Opens a root pop-up, runs the menu loop on it and carries out the chosen action. Returns when
// that action has finished.
void CbRunPopupLoop(const std::function<TCbPopupWindow*()>& open, bool trackRightButton) {
  // Declared outside the block, so that the action runs after the pop-up is destroyed and the
  // capture released. A command that opens a dialog would otherwise start inside the menu.
  TCbDoneActionInfo done;
  {
    TCbModalHandler handler(nullptr);
    // Declared after the handler, so it is destroyed first, while the handler still exists.
    std::unique_ptr<TCbPopupWindow> window(open());
    TCbView* view = window->View();
    // The button that opened the menu may still be down; its release must not close the menu
    // again.
    view->State |= stSkipNextRelease;
    handler.RootPopup = window.get();
    try {
      handler.Loop(view, false, false, false, trackRightButton);
    } catch (...) {
      // The handler's window procedure uses RootPopup, and the pop-up is destroyed before the
      // handler on the way out.
      handler.RootPopup = nullptr;
      throw;
    }
    // Copied now, because the view is destroyed at the end of this block.
    done = view->DoneAction();
    handler.RootPopup = nullptr;
    view->State &= static_cast<TCbViewStatus>(~stInLoop);
  }
  ExecuteDoneAction(done);
}

// ---- The modal menu loop ------------------------------------------------------------------------------

namespace {

// Messages the loop removes without acting on them. WM_KEYF1 is also cleared from the queue when
// the loop ends.
constexpr UINT WM_KEYF1 = 0x004D;
constexpr UINT WM_SYSTIMER = 0x0118;

// Keeps other programs from taking the foreground while a menu is open,
// where the system can.
void LockForeground(UINT code) {
  if (auto lock = User32Api().LockSetForegroundWindow) lock(code);
}

TPoint MessagePos() { return CbMessagePos(); }

// Where a mouse message happened, from the message itself.
TPoint MouseMessagePos(const MSG& msg) {
  // The wheel message carries screen co-ordinates, the others client ones. The cast to short keeps
  // positions left of or above the main monitor negative: 0xFFF6 becomes -10.
  if (msg.message == WM_MOUSEWHEEL) return Point(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
  POINT pt{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
  if (msg.hwnd) ClientToScreen(msg.hwnd, &pt);
  return Point(pt.x, pt.y);
}

// While it lives, MessagePos answers with the point of the message being handled, so code called
// from the loop sees that point and not a later one. The destructor removes it, also when a
// handler throws.
struct TMessagePosScope {
  explicit TMessagePosScope(const MSG& msg) {
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      TPoint p = MouseMessagePos(msg);
      SetCbMessagePos(&p);
    } else {
      POINT pt = msg.pt;
      TPoint p{pt.x, pt.y};
      SetCbMessagePos(&p);
    }
  }
  ~TMessagePosScope() { SetCbMessagePos(nullptr); }
};

TCbView* DeepestView(TCbView* root) {
  TCbView* v = root;
  while (v->OpenedView()) v = v->OpenedView();
  return v;
}

// From the deepest open view up, each view that may track the mouse updates
// its selection from the point.
void RefreshSelections(TCbView* root, const TPoint& p, bool allowNew) {
  std::vector<TCbView*> chain;
  for (TCbView* v = root; v; v = v->OpenedView()) chain.push_back(v);
  // If a view has captured the mouse, it alone is updated; with several, the deepest one counts.
  TCbView* captured = nullptr;
  for (size_t i = chain.size(); i-- > 0;)
    if (chain[i]->MouseCaptured()) {
      captured = chain[i];
      break;
    }
  for (size_t i = chain.size(); i-- > 0;)
    if (!captured || chain[i] == captured) chain[i]->TrackMouse(&p, allowNew);
}

// Finds the viewer that should get a mouse message. False with view set means the mouse belongs to
// a view but to no viewer; false with view null means it is outside the whole chain. The button
// release handling depends on that difference.
bool FindTarget(TCbView* root, TCbView*& view, TCbItemViewer*& viewer) {
  view = nullptr;
  viewer = nullptr;
  for (TCbView* v = root; v; v = v->OpenedView())
    if (v->MouseCaptured()) {
      view = v;
      viewer = v->Selected();
      return viewer != nullptr;
    }
  for (TCbView* v = root; v; v = v->OpenedView()) {
    if (v->Selected() && v->MouseOverSelection()) {
      view = v;
      viewer = v->Selected();
      return true;
    }
    if (v->State & stMouseInside) {
      view = v;
      return false;
    }
  }
  return false;
}

// Follows the parents upwards; a null v gives false.
bool DescendsFrom(TCbView* v, TCbView* root) {
  for (; v; v = v->ParentView())
    if (v == root) return true;
  return false;
}

} // namespace

// Takes the capture for the length of a menu. It either borrows an existing window or creates a
// utility window of its own, which is then freed with the handler.
TCbModalHandler::TCbModalHandler(HWND existingWnd) {
  ModalLastPos = MessagePos();
  if (existingWnd) {
    FWnd = existingWnd;
  } else {
    FWindow = std::make_unique<TUtilityWindow>([this](TMessage& msg) {
      // Default handling comes first, then the menu is cancelled. Exceptions are reported here
      // because they must not travel through the system's window procedure call.
      FWindow->CallDefault(msg);
      if (msg.Msg == WM_CANCELMODE && RootPopup) {
        try {
          RootPopup->View()->CancelLoop();
        } catch (...) {
          Application->HandleCurrentException();
        }
      }
    });
    FWnd = FWindow->Handle();
  }
  LockForeground(LSFW_LOCK);
  // Brings mouse input to this window wherever the pointer is. Losing the capture later is one of
  // the signs that end the loop.
  SetCapture(FWnd);
  SetCursor(Screen->Cursors(crArrow));
  RaiseAccEvent(EVENT_SYSTEM_MENUSTART, FWnd, OBJID_CLIENT, CHILDID_SELF);
}

TCbModalHandler::~TCbModalHandler() {
  LockForeground(LSFW_UNLOCK);
  if (FWnd) {
    // Something else may have taken the capture in the meantime, and that one must be left alone.
    if (GetCapture() == FWnd) ReleaseCapture();
    RaiseAccEvent(EVENT_SYSTEM_MENUEND, FWnd, OBJID_CLIENT, CHILDID_SELF);
  }
}

// Pumps messages until the root view is ending, the capture is lost or the active window changes.
// The outcome is left in the root's DoneAction, and the caller has to carry it out. The root is
// either a pop-up or a toolbar used as a menu bar, with somewhat different rules for clicks and
// keys.
void TCbModalHandler::Loop(TCbView* root, bool mouseDown, bool executeSelected, bool fromAccessibility,
                           bool trackRightButton) {
  // Clears the outcome of an earlier loop on the same view.
  root->DoneAction() = TCbDoneActionInfo{};
  root->EnsureLayout();
  root->SetLoopWindow(FWnd);
  bool pressOnMenu = false;

  // Brings selection, hint and mouse cursor into line with the last known mouse position.
  auto refreshCursor = [&] {
    RefreshSelections(root, ModalLastPos, true);
    TCbView* deep = DeepestView(root);
    HCURSOR cursor = nullptr;
    if (deep->Selected() && deep->Window() && deep->Window()->HandleAllocated()) {
      TCbItemViewer* sel = deep->Selected();
      POINT cp{ModalLastPos.X, ModalLastPos.Y};
      ScreenToClient(deep->Window()->Handle(), &cp);
      bool hints = (deep->Style & trAllHints) || (sel->Item()->EffectiveOptions() & cboShowHint);
      if (hints && !deep->MouseCaptured()) {
        // Mouse messages go to the window with the capture, so the hint code is given a made-up
        // move for the pop-up under the pointer. Pending painting is finished first.
        deep->Window()->Update();
        TMessage move{WM_MOUSEMOVE, 0, MAKELPARAM(cp.x, cp.y), 0};
        Application->HintMouseMessage(deep->Window(), move);
      } else {
        Application->CancelHint();
      }
      TPoint vp = sel->ScreenToViewer(ModalLastPos);
      sel->GetCursor(vp, cursor);
    } else {
      Application->CancelHint();
    }
    SetCursor(cursor ? cursor : Screen->Cursors(crArrow));
  };
  // The application's long hint (the main window's status line) follows
  // the deepest selection, in whatever script the item's hint is; "" when
  // the loop ends.
  std::wstring lastHint;
  auto refreshHint = [&] {
    // Stops at the last view with a selection, so opening a submenu with nothing selected keeps
    // the hint of its parent item.
    TCbView* v = root;
    while (v->OpenedView() && v->OpenedView()->Selected()) v = v->OpenedView();
    std::wstring hint = v->Selected() ? GetLongHint(v->Selected()->Item()->HintW()) : std::wstring();
    if (hint != lastHint) {
      lastHint = hint;
      Application->SetHintText(hint);
    }
  };
  auto continues = [&] {
    return GetCapture() == FWnd && !root->LoopEnding();
  };

  try {
    if (mouseDown && root->Selected()) {
      TCbItemViewer* sel = root->Selected();
      TPoint vp = sel->ScreenToViewer(MessagePos());
      // The press that started the loop was handled outside it and is passed on here. The flag is
      // then cleared, so the MouseUp that follows does not receive it as a press made inside the
      // menu.
      sel->MouseDown(0, vp.X, vp.Y, pressOnMenu);
      pressOnMenu = false;
    } else if (executeSelected) {
      root->ExecuteSelection(!fromAccessibility);
    }
    // Read after the opening action, so an activation caused by that action does not end the loop
    // at once.
    HWND active = GetActiveWindow();
    while (!root->LoopEnding() && continues() && GetActiveWindow() == active) {
      MSG msg;
      // The message is looked at and left in the queue. If a click turns out to lie outside the
      // menu, the loop ends with the click still waiting, and the window under the mouse gets it.
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        WaitMessage();
        continue;
      }
      if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
        TPoint sp = MouseMessagePos(msg);
        POINT pt{sp.X, sp.Y};
        TControl* under = FindDragTarget(sp, true);
        auto* pw = dynamic_cast<TCbPopupWindow*>(under);
        // A press on a pop-up of this chain belongs to the menu. For a pop-up root everything else
        // ends the loop; a toolbar root also accepts its own client area.
        if (!(pw && DescendsFrom(pw->View(), root))) {
          if (root->IsPopup || under != root->Window()) break;
          POINT cp = pt;
          ScreenToClient(root->Window()->Handle(), &cp);
          RECT cr;
          GetClientRect(root->Window()->Handle(), &cr);
          if (!PtInRect(&cr, cp)) break;
          // On the toolbar itself a left press must hit a selected item that takes clicks;
          // otherwise the menu closes.
          if (msg.message == WM_LBUTTONDOWN) {
            RefreshSelections(root, sp, true);
            if (!root->Selected() || !root->MouseOverSelection() ||
                (root->Selected()->Item()->ItemStyle() & tsClicksTransparent))
              break;
          }
        }
      }
      // Takes out the message just examined, by its number. If it has gone from the queue
      // meanwhile, the loop starts over.
      if (!PeekMessageW(&msg, nullptr, msg.message, msg.message, PM_REMOVE | PM_NOYIELD)) continue;
      TMessagePosScope posScope(msg);
      bool buttonDown = GetKeyState(VK_LBUTTON) < 0 || (trackRightButton && GetKeyState(VK_RBUTTON) < 0);
      TPoint screenPos = MessagePos();
      switch (msg.message) {
      case WM_QUIT:
        // The application's own loop must still see it.
        PostQuitMessage(static_cast<int>(msg.wParam));
        root->EndLoop();
        break;
      // Removed without effect: they would open help or a context menu, or run system timers, over
      // the open menu.
      case WM_KEYF1:
      case WM_CONTEXTMENU:
      case WM_SYSTIMER:
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        Application->CancelHint();
        WORD key = static_cast<WORD>(msg.wParam);
        // With an input method active, the system reports a placeholder key, and the real one has
        // to be asked for.
        if (key == VK_PROCESSKEY) key = static_cast<WORD>(ImmGetVirtualKey(msg.hwnd));
        // While a button is held the mouse is in charge, and keys other than F1 are ignored.
        if (buttonDown && key != VK_F1) break;
        TCbView* deep = DeepestView(root);
        TShiftState shift = KeyDataToShiftState(msg.lParam);
        // The selected viewer sees the key first, then the deepest view, if the key is not 0 by
        // then. A key that is still set is translated, which produces the WM_CHAR that the
        // accelerator search below needs. In between, the loop may have been ended by a handler,
        // hence the repeated checks.
        if (deep->Selected()) deep->Selected()->KeyDown(key, shift);
        if (root->LoopEnding()) break;
        if (key) deep->KeyDown(key, shift);
        if (root->LoopEnding()) break;
        if (key) TranslateMessage(&msg);
        break;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_DEADCHAR:
      case WM_SYSDEADCHAR:
      case WM_UNICHAR:
        // Swallowed, so that releases and dead keys do not reach the window behind the menu.
        Application->CancelHint();
        break;
      case WM_CHAR:
      case WM_SYSCHAR: {
        Application->CancelHint();
        if (buttonDown) break;
        TCbView* deep = DeepestView(root);
        bool only = false;
        char c = InputCharFromWide(static_cast<wchar_t>(msg.wParam));
        // A single match is executed at once; with several, the found one is only selected and the
        // user has to confirm it.
        if (TCbItemViewer* v = deep->FindAccelViewer(deep->Selected(), c, false, only)) {
          deep->Select(v);
          deep->RevealSelection();
          if (only) deep->ExecuteSelection(true);
        } else if ((c == ' ' || c == '-') && !root->IsPopup && deep == root && GetActiveWindow()) {
          // On a menu bar with no submenu open, Space and minus ask for a system menu. The request
          // is recorded as the done action and not carried out inside the loop.
          root->SetDoneActionSysKeyMenu(GetActiveWindow(), c);
        } else {
          MessageBeep(0);
        }
        break;
      }
      case WM_TIMER: {
        // The views' timers run on their pop-up windows, so the window tells which view is meant.
        // Identifiers outside the range of four, and timers of other windows, take the normal
        // route.
        auto* pw = dynamic_cast<TCbPopupWindow*>(FindControl(msg.hwnd));
        if (pw && msg.wParam >= CbViewTimerBase && msg.wParam <= CbViewTimerBase + 3) {
          TCbView* v = pw->View();
          if (!v) break;
          switch (msg.wParam - CbViewTimerBase) {
          case tiOpen:
            // A view keeps track of one open submenu, so the previous one must close before the
            // next opens.
            v->CloseSubmenus();
            v->OpenChildPopup(false);
            break;
          case tiClose:
            v->CloseSubmenus();
            break;
          case tiScrollUp:
            // At the end of the list the arrow disappears, and the repeating timer is stopped.
            if (v->UpArrowShown) v->Scroll(false);
            else v->DisarmTimer(tiScrollUp);
            break;
          case tiScrollDown:
            if (v->DownArrowShown) v->Scroll(true);
            else v->DisarmTimer(tiScrollDown);
            break;
          }
        } else {
          Application->RouteMessage(msg);
        }
        break;
      }
      case WM_MOUSEMOVE: {
        // The system also sends moves when the mouse has not moved. Ignoring those keeps a
        // selection made with the keyboard from jumping back to the item under the pointer.
        if (screenPos != ModalLastPos) {
          ModalLastPos = screenPos;
          refreshCursor();
        }
        TCbView* tv;
        TCbItemViewer* target;
        if (FindTarget(root, tv, target)) {
          TPoint vp = target->ScreenToViewer(screenPos);
          target->MouseMove(vp.X, vp.Y);
        }
        break;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN: {
        if (msg.message == WM_RBUTTONDOWN && !trackRightButton) break;
        Application->CancelHint();
        pressOnMenu = false;
        // The user has pressed inside the menu, so the next release is a real one and no longer
        // belongs to the click that opened it.
        root->State &= static_cast<TCbViewStatus>(~stSkipNextRelease);
        RefreshSelections(root, screenPos, true);
        TCbView* tv;
        TCbItemViewer* target;
        if (FindTarget(root, tv, target)) {
          TPoint vp = target->ScreenToViewer(screenPos);
          target->MouseDown(msg.message == WM_LBUTTONDBLCLK ? ssDouble : 0, vp.X, vp.Y, pressOnMenu);
          ModalLastPos = MessagePos();
        }
        break;
      }
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: {
        if (msg.message == WM_RBUTTONUP && !trackRightButton) break;
        // False for allowNew: a release acts on the present selection and must not create a new
        // one.
        RefreshSelections(root, screenPos, false);
        TCbView* tv;
        TCbItemViewer* target;
        if (FindTarget(root, tv, target)) {
          TPoint vp = target->ScreenToViewer(screenPos);
          target->MouseUp(vp.X, vp.Y, pressOnMenu);
        } else if (!tv || (tv == root && root->IsToolbar)) {
          // A release outside the chain, or on an empty part of the toolbar, closes the menu. The
          // first one after opening is used up instead, as it ends the click that opened the menu.
          if (root->State & stSkipNextRelease) root->State &= static_cast<TCbViewStatus>(~stSkipNextRelease);
          else root->EndLoop();
        }
        break;
      }
      // Dropped, so these clicks have no effect on the menu or on what lies behind it.
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
      case WM_MBUTTONDBLCLK:
        break;
      case WM_MOUSEWHEEL: {
        TCbView* tv;
        TCbItemViewer* target;
        if (FindTarget(root, tv, target)) {
          TPoint vp = target->ScreenToViewer(screenPos);
          target->MouseWheel(static_cast<short>(HIWORD(msg.wParam)), vp.X, vp.Y);
        }
        break;
      }
      default:
        // Everything else takes the application's one pipeline.
        Application->RouteMessage(msg);
        break;
      }
      // Checked again before the views are touched, since the message may just have closed the
      // menu.
      if (root->LoopEnding() || !continues() || GetActiveWindow() != active) break;
      // INT32_MIN marks the stored position as void. It is read afresh and the selection tracked
      // again, even though the mouse has not moved.
      if (ModalLastPos.X == INT32_MIN) {
        ModalLastPos = MessagePos();
        refreshCursor();
      }
      refreshHint();
    }
  } catch (...) {
    // The same cleanup as on the normal way out, so an exception leaves no press tracking, loop
    // window or status hint behind before it travels on.
    root->EndPressTracking();
    root->SetLoopWindow(nullptr);
    if (!lastHint.empty()) Application->SetHintText(std::wstring());
    DiscardMessageRange(WM_CHAR, WM_DEADCHAR);
    DiscardMessageRange(WM_SYSCHAR, WM_SYSDEADCHAR);
    DiscardMessageRange(WM_KEYF1, WM_KEYF1);
    throw;
  }
  root->EndPressTracking();
  // The window belongs to the handler, so the view must not keep it once the loop is over.
  root->SetLoopWindow(nullptr);
  if (!lastHint.empty()) Application->SetHintText(std::wstring());
  // Characters typed just before the menu closed must not reach the
  // application afterwards.
  DiscardMessageRange(WM_CHAR, WM_DEADCHAR);
  DiscardMessageRange(WM_SYSCHAR, WM_SYSDEADCHAR);
  DiscardMessageRange(WM_KEYF1, WM_KEYF1);
}
