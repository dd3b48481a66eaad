// Floating frames: the small tool window a floating dockable window lives
// in. It paints its own border, caption and close button, turns presses on
// them into moving, sizing, closing and docking, and never keeps the
// activation: the form the window belongs to stays active.
#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbDockLayout.h"
#include "platform/gui/Application.h"
#include "platform/gui/ThemeServices.h"

LEXARO_CLASS_IMPL(TCbFloatingWindowParent, TCustomForm) {}

namespace {

// Has the plain function shape TrackButtonPress takes; target is the frame passed along with it.
void SetFrameClosePressed(void* target, bool pressed) {
  static_cast<TCbFloatingWindowParent*>(target)->SetClosePressed(pressed);
}

} // namespace

TCbFloatingWindowParent::TCbFloatingWindowParent(TComponent* owner) : TCustomForm(owner) {}

TCbFloatingWindowParent::~TCbFloatingWindowParent() {
  // A window still framed here belongs to its form, not to the frame: it
  // leaves before the frame frees its children.
  if (FFramedWindow) {
    // Each link is cut only if it still points at this frame, so a window that has already moved
    // to another frame or parent keeps its new one.
    if (FFramedWindow->FFloatFrame == this) FFramedWindow->FFloatFrame = nullptr;
    // The qualified call runs TControl's own SetParent and bypasses any override in the window's
    // class.
    if (FFramedWindow->Parent() == this) FFramedWindow->TControl::SetParent(nullptr);
    FFramedWindow = nullptr;
  }
}

void TCbFloatingWindowParent::CreateParams(TCreateParams& params) {
  TCustomForm::CreateParams(params);
  // Without these class styles a resize does not invalidate the whole client area.
  params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
  // The styles are assigned, not added, so whatever the base form chose is dropped. Resizable is
  // read here, at window creation, for the thick frame.
  params.Style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
  if (FFramedWindow && FFramedWindow->Resizable()) params.Style |= WS_THICKFRAME;
  params.ExStyle = WS_EX_TOOLWINDOW;
}

void TCbFloatingWindowParent::SetClosePressed(bool v) {
  if (v == FClosePressed) return;
  FClosePressed = v;
  RedrawFrameParts(fpCloseButton);
}

// Brings the real visibility in line with Showing() and FShowAllowed together. There is no early
// return for an unchanged v, because CM_SHOWINGCHANGED passes the current value just to have the
// window brought up to date. Before the handle exists only the flag is kept.
void TCbFloatingWindowParent::SetShowAllowed(bool v) {
  FShowAllowed = v;
  if (!HandleAllocated()) return;
  bool show = Showing() && FShowAllowed;
  // Reads the window's own style bit, so the comparison is with what Windows was last told and no
  // needless SetWindowPos is sent.
  bool shown = (GetWindowLongPtrW(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
  if (show != shown)
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

namespace {

// Gathers the measurements afresh on each call. Painting, hit testing and the rectangle getters
// all go through it, so what is drawn and what answers the mouse agree. Without a handle the size
// is 0 by 0; without a framed window the border is the system's sizing frame.
TCbFloatingFrameGeometry FrameGeometry(TCbFloatingWindowParent* frame) {
  TCbFloatingFrameGeometry g;
  RECT wr{};
  if (frame->HandleAllocated()) GetWindowRect(frame->Handle(), &wr);
  g.Size = {wr.right - wr.left, wr.bottom - wr.top};
  g.CaptionHeight = GetSmallCaptionHeight();
  if (TCbCustomDockableWindow* w = frame->FramedWindow()) {
    w->GetFloatingBorderSize(g.Border);
    g.ShowCaption = w->ShowCaption();
    g.CloseButton = w->CloseButton();
    g.Resizable = w->Resizable();
    g.EightCorner = (w->ResizeStyles() & drsEightCorner) != 0;
  } else {
    g.Border = {GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
  }
  return g;
}

} // namespace

void TCbFloatingWindowParent::GetCaptionRect(bool adjustForBorder, bool withoutCloseButton, TRect& r) {
  r = CbFrameCaptionRect(FrameGeometry(this), adjustForBorder, withoutCloseButton);
}

void TCbFloatingWindowParent::GetCloseButtonRect(bool adjustForBorder, TRect& r) {
  r = CbFrameCloseButtonRect(FrameGeometry(this), adjustForBorder);
}

// p is relative to the top left corner of the whole window, not of the client area.
int TCbFloatingWindowParent::FrameHitTest(TPoint p) { return CbFloatingFrameHitTest(FrameGeometry(this), p); }

// A hidden frame needs nothing here, since WM_NCPAINT draws all parts.
void TCbFloatingWindowParent::RedrawFrameParts(TCbFrameParts parts) {
  if (HandleAllocated() && IsWindowVisible(Handle())) DrawNCArea(false, nullptr, nullptr, parts);
}

// Draws the chosen parts either on the window or, with drawToDC, into the dc given, as WM_PRINT
// needs. Coordinates start at the window's top left corner. The outer SaveDC and RestoreDC pair
// hands a caller's dc back with its clipping as it was.
void TCbFloatingWindowParent::DrawNCArea(bool drawToDC, HDC dc, HRGN clip, TCbFrameParts redrawWhat) {
  if (!HandleAllocated()) return;
  TCbNCAreaDC area(Handle(), drawToDC, dc, clip);
  HDC useDC = area.Handle();
  if (!useDC) return;
  int outer = SaveDC(useDC);
  TCbFloatingFrameGeometry g = FrameGeometry(this);
  TRect r = Rect(0, 0, g.Size.X, g.Size.Y);
  IntersectClipRect(useDC, r.Left, r.Top, r.Right, r.Bottom);
  BOOL gradientOn = FALSE;
  SystemParametersInfoW(SPI_GETGRADIENTCAPTIONS, 0, &gradientOn, 0);
  bool gradient = gradientOn != FALSE;
  TCbCustomDockableWindow* w = FFramedWindow;
  // A frame without a window is drawn as active.
  bool inactive = w && w->CaptionInactive();
  if (redrawWhat & fpBorder) {
    TRect e = r;
    DrawClassicEdge(useDC, e, EDGE_RAISED, BF_RECT);
    int saved = SaveDC(useDC);
    TRect inner = r;
    inner.Inflate(-g.Border.X, -g.Border.Y);
    // With the inside cut out, the fill reaches only the ring between the raised edge, two pixels
    // wide, and the content. For a 200 by 100 frame with a border of 4 it runs from 2 to 4 on the
    // left and from 196 to 198 on the right.
    ExcludeClipRect(useDC, inner.Left, inner.Top, inner.Right, inner.Bottom);
    TRect fill = r;
    fill.Inflate(-2, -2);
    FillRect(useDC, AsCRECT(fill), GetSysColorBrush(COLOR_BTNFACE));
    RestoreDC(useDC, saved);
  }
  if (g.ShowCaption) {
    TRect close = CbFrameCloseButtonRect(g, true);
    int saved = SaveDC(useDC);
    // When both parts are drawn the button's area is left out of the caption, so the button does
    // not flicker under it.
    if ((redrawWhat & fpCaption) && (redrawWhat & fpCloseButton) && g.CloseButton)
      ExcludeClipRect(useDC, close.Left, close.Top, close.Right, close.Bottom);
    if (redrawWhat & fpCaption) {
      TRect cr = CbFrameCaptionRect(g, true, g.CloseButton);
      UINT flags = DC_SMALLCAP | DC_TEXT;
      if (!inactive) flags |= DC_ACTIVE;
      if (gradient) flags |= DC_GRADIENT;
      DrawCaption(Handle(), useDC, AsCRECT(cr), flags);
      TRect full = CbFrameCaptionRect(g, true, false);
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
      HGDIOBJ old = SelectObject(useDC, pen);
      // Bottom is exclusive, so this line lies just below the caption, in the face colour.
      MoveToEx(useDC, full.Left, full.Bottom, nullptr);
      LineTo(useDC, full.Right, full.Bottom);
      SelectObject(useDC, old);
      DeleteObject(pen);
    }
    RestoreDC(useDC, saved);
    if (g.CloseButton) {
      // The button is smaller than its area: 16 by 16 leaves 14 by 12, as the left side is not
      // inset.
      TRect r2 = close;
      r2.Top += 2;
      r2.Bottom -= 2;
      r2.Right -= 2;
      if (redrawWhat & fpCaption) {
        int s = SaveDC(useDC);
        ExcludeClipRect(useDC, r2.Left, r2.Top, r2.Right, r2.Bottom);
        // The strip around the button takes the colour the caption has at its right end, which
        // under a gradient is the gradient's second colour.
        int color = gradient ? (inactive ? COLOR_GRADIENTINACTIVECAPTION : COLOR_GRADIENTACTIVECAPTION)
                             : (inactive ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION);
        FillRect(useDC, AsCRECT(close), GetSysColorBrush(color));
        RestoreDC(useDC, s);
      }
      if (redrawWhat & fpCloseButton)
        DrawClassicFrameControl(useDC, r2, DFC_CAPTION, DFCS_CAPTIONCLOSE | (FClosePressed ? DFCS_PUSHED : 0));
    }
  }
  RestoreDC(useDC, outer);
}

void TCbFloatingWindowParent::WndProc(TMessage& msg) {
  // A count, not a flag, because messages nest. It is lowered after the handler returns or throws,
  // so the frame must outlive every message it is handling.
  ++FBusy;
  try {
    TCustomForm::WndProc(msg);
  } catch (...) {
    --FBusy;
    throw;
  }
  --FBusy;
}

void TCbFloatingWindowParent::HandleMessage(TMessage& msg) {
  TCbCustomDockableWindow* w = FFramedWindow;
  switch (msg.Msg) {
  case WM_NCCALCSIZE: {
    auto* r = reinterpret_cast<RECT*>(msg.LParam);
    // With a nonzero WParam the rectangle to shrink is the first in NCCALCSIZE_PARAMS; otherwise
    // LParam points at the rectangle itself.
    if (msg.WParam) r = &reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.LParam)->rgrc[0];
    TPoint tl, br;
    if (w) {
      w->GetFloatingNCArea(tl, br);
    } else {
      tl = br = {GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
    }
    r->left += tl.X;
    r->top += tl.Y;
    r->right -= br.X;
    r->bottom -= br.Y;
    // A frame smaller than its borders gets an empty client area, not an inverted one: 10 wide
    // with 8 on each side gives left 8 and right 2, and right becomes 8.
    if (r->right < r->left) r->right = r->left;
    if (r->bottom < r->top) r->bottom = r->top;
    msg.Result = 0;
    return;
  }
  case WM_NCPAINT:
    DrawNCArea(false, nullptr, reinterpret_cast<HRGN>(msg.WParam), fpAllParts);
    return;
  case WM_NCACTIVATE:
    // The frame's look does not follow activation; the default painting
    // would draw a system caption over ours.
    msg.Result = 1;
    return;
  case WM_PRINT:
    msg.Result = HandleWMPrint(
        Handle(), msg.WParam, msg.LParam,
        [](HWND, HDC dc, void* self) {
          static_cast<TCbFloatingWindowParent*>(self)->DrawNCArea(true, dc, nullptr, fpAllParts);
        },
        this);
    return;
  case WM_NCHITTEST: {
    TPoint p = PointFromLParam(msg.LParam);
    // The client area is tested first; only points outside it are shifted to the window's corner
    // and matched against the frame parts.
    if (ClientRect().Contains(ScreenToClient(p))) {
      msg.Result = HTCLIENT;
      return;
    }
    RECT wr;
    GetWindowRect(Handle(), &wr);
    msg.Result = FrameHitTest({p.X - wr.left, p.Y - wr.top});
    return;
  }
  case WM_NCLBUTTONDOWN: {
    int code = static_cast<int>(msg.WParam);
    if (!w) return;
    // The system's codes from HTLEFT to HTBOTTOMRIGHT are consecutive, and TCbSizingEdge has to
    // keep their order: HTTOP is 12 and HTLEFT 10, so the top edge is 2. On a window that is not
    // resizable the press is swallowed.
    if (code >= HTLEFT && code <= HTBOTTOMRIGHT) {
      if (w->Resizable()) w->BeginSizing(static_cast<TCbSizingEdge>(code - HTLEFT));
      return;
    }
    if (code == HT_CB_CAPTION) {
      // BeginMoving takes the point in the framed window's own client coordinates, while the
      // message carries screen ones.
      TPoint p = w->ScreenToClient(PointFromLParam(msg.LParam));
      w->BeginMoving(p.X, p.Y);
      return;
    }
    if (code == HT_CB_CLOSE) {
      TRect r;
      GetCloseButtonRect(true, r);
      RECT wr;
      GetWindowRect(Handle(), &wr);
      // The button's rectangle is relative to the window and is moved to screen coordinates for
      // the tracking.
      r.Offset(wr.left, wr.top);
      // The window may be gone or framed elsewhere once the tracking ends, so both are checked
      // before Close is called on it.
      TControlWatch alive(w);
      if (TrackButtonPress(Handle(), r, SetFrameClosePressed, this) && alive.Alive() && FFramedWindow == w) w->Close();
      return;
    }
    break;
  }
  case WM_NCLBUTTONDBLCLK:
    if (msg.WParam == HT_CB_CAPTION && w) w->DoubleClick();
    return;
  case WM_NCRBUTTONUP:
    // Both messages carry the pointer in screen coordinates, so LParam goes on unchanged.
    if (w) w->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w->HandleAllocated() ? w->Handle() : nullptr), msg.LParam);
    return;
  // A request to close the frame, such as Alt+F4, goes to the owner's main form; the frame itself
  // does not close.
  case WM_CLOSE:
    if (FOwnerForm) {
      TCustomForm* m = GetMDIParentOf(FOwnerForm);
      if (m && m->HandleAllocated()) SendMessageW(m->Handle(), WM_CLOSE, 0, 0);
    }
    return;
  case WM_MOUSEACTIVATE: {
    msg.Result = MA_NOACTIVATE;
    // Refusing activation also means the system does not raise the frame, so it is brought to the
    // front here.
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (w && w->FloatingMode() == fmOnTopOfParentForm && w->ActivateParent() && FOwnerForm &&
        GetActiveWindow() != Handle()) {
      TCustomForm* m = GetMDIParentOf(FOwnerForm);
      if (m && m->HandleAllocated()) SetActiveWindow(m->Handle());
      // An owner form inside another one is raised as well, this time without SWP_NOACTIVATE.
      if (FOwnerForm != m && FOwnerForm->HandleAllocated())
        SetWindowPos(FOwnerForm->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return;
  }
  case WM_ACTIVATE: {
    bool activating = LoWord(msg.WParam) != WA_INACTIVE;
    TCustomForm* m = FOwnerForm ? GetMDIParentOf(FOwnerForm) : nullptr;
    // The form's caption stays active while its floating windows are used.
    if (m && m->HandleAllocated()) SendMessageW(m->Handle(), WM_NCACTIVATE, activating ? TRUE : FALSE, 0);
    if (activating) {
      // A hidden frame must not hold the activation, so another top-level window gets it.
      if (!IsWindowVisible(Handle())) {
        if (HWND fallback = FindTopLevelFallback(Handle())) SetActiveWindow(fallback);
      } else if (m && m->HandleAllocated() && m->Handle() != reinterpret_cast<HWND>(msg.LParam)) {
        // LParam names the window losing the activation. If that is the form itself, it is not
        // handed straight back.
        SetActiveWindow(m->Handle());
      }
    }
    return;
  }
  case WM_MOVE: {
    TCustomForm::HandleMessage(msg);
    // Resizing sends a move too; the window is told only when the frame
    // went somewhere, and not while the frame is still being set up.
    RECT r;
    GetWindowRect(Handle(), &r);
    TPoint pos{r.left, r.top};
    bool moved = !(pos == FLastPos);
    // Stored even when the window is not told, and before Moved runs, so a move made from within
    // Moved is compared with the new position.
    FLastPos = pos;
    if (moved && w && w->Parent() == this) w->Moved();
    return;
  }
  case WM_GETMINMAXINFO: {
    TCustomForm::HandleMessage(msg);
    auto* info = reinterpret_cast<MINMAXINFO*>(msg.LParam);
    // Set after the inherited handling so these limits win; the system's minimum would otherwise
    // stop a narrow toolbar from shrinking to its content.
    info->ptMinTrackSize = {1, 1};
    info->ptMaxTrackSize = {32767, 32767};
    return;
  }
  case CM_DIALOGKEY:
    // Plain Escape returns the focus to the form's active control, or to the form if there is none
    // that can take it. The key counts as handled even without an owner form; with Shift, Ctrl or
    // Alt it takes the normal path.
    if (msg.WParam == VK_ESCAPE && !(KeyDataToShiftState(msg.LParam) & (ssShift | ssCtrl | ssAlt))) {
      if (FOwnerForm && FOwnerForm->HandleAllocated()) {
        if (TWinControl* c = FOwnerForm->ActiveControl(); c && c->CanFocus())
          c->SetFocus();
        else
          ::SetFocus(FOwnerForm->Handle());
      }
      msg.Result = 1;
      return;
    }
    break;
  case CM_TEXTCHANGED:
    // The new text has to be in place before the caption is drawn again.
    TCustomForm::HandleMessage(msg);
    RedrawFrameParts(fpCaption);
    return;
  case CM_SHOWINGCHANGED:
    // Passes the flag's own value to have the window's visibility worked out again; the inherited
    // handling is skipped.
    SetShowAllowed(FShowAllowed);
    return;
  default:
    break;
  }
  TCustomForm::HandleMessage(msg);
}
