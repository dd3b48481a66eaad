// Controls: the message pipeline - the window procedure, the chain every
// message of a control runs through, each class's handlers and the events
// they raise - and the keyboard's and the mouse's state.
#include "platform/gui/Controls.h"

#include <algorithm>
#include <functional>

#include "platform/gui/Application.h"
#include "platform/gui/ContextMenu.h"
#include "platform/gui/ControlsInternal.h"
#include "platform/gui/Drag.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/Unicode.h"

using namespace ControlsInternal;

namespace {

bool IsReflected(UINT msg) {
  switch (msg) {
  case WM_COMMAND: case WM_NOTIFY: case WM_HSCROLL: case WM_VSCROLL: case WM_DRAWITEM: case WM_MEASUREITEM:
  case WM_COMPAREITEM: case WM_DELETEITEM: case WM_CHARTOITEM: case WM_VKEYTOITEM: case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORMSGBOX:
  case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
    return true;
  default:
    return false;
  }
}

struct TEndingWindow {
  HWND Saved = EndingWnd;
  TEndingWindow(HWND wnd, UINT msg) {
    if (msg == WM_NCDESTROY) EndingWnd = wnd;
  }
  ~TEndingWindow() { EndingWnd = Saved; }
  TEndingWindow(const TEndingWindow&) = delete;
  TEndingWindow& operator=(const TEndingWindow&) = delete;
};

bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL; }

} // namespace

// ---- The window procedure ------------------------------------------------------

LRESULT CALLBACK ControlWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!control) {
    control = CreatingControl;
    if (!control) return DefWindowProcW(wnd, msg, wParam, lParam);
    CreatingControl = nullptr;
    control->FDefWndProc = DefWindowProcW;
    control->AttachHandle(wnd);
  }
  TEndingWindow ending(wnd, msg);
  if (control->FDestroying) {
    // The object is half gone: only let the window end cleanly.
    WNDPROC def = control->FDefWndProc ? control->FDefWndProc : DefWindowProcW;
    LRESULT r = CallWindowProcW(def, wnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) control->WindowGone();
    return r;
  }
  TMessage m{msg, wParam, lParam, 0};
  try {
    // A copy: a handler may free the control, and with it WindowProc.
    TWndMethod proc = control->WindowProc;
    proc(m);
  } catch (...) {
    Application->HandleCurrentException();
  }
  return m.Result;
}

// ---- TControl -------------------------------------------------------------------------

int TControl::HookWindowProc(TWindowProcHook hook) {
  if (!FUnhookedWindowProc) {
    // Installed once and kept: a call under way may be inside it while the
    // last hook goes.
    FUnhookedWindowProc = WindowProc;
    WindowProc = [this](TMessage& m) { CallHookedWindowProc(m); };
  }
  FWindowProcHooks.push_back({FNextWindowProcHookId, std::make_shared<TWindowProcHook>(std::move(hook))});
  return FNextWindowProcHookId++;
}

void TControl::UnhookWindowProc(int id) {
  std::erase_if(FWindowProcHooks, [id](const TWindowProcHookEntry& e) { return e.Id == id; });
}

void TControl::CallHookedWindowProc(TMessage& msg) {
  // Copies: a hook may add or remove hooks, or free the control, as it runs.
  std::vector<std::shared_ptr<TWindowProcHook>> hooks;
  hooks.reserve(FWindowProcHooks.size());
  for (const TWindowProcHookEntry& e : FWindowProcHooks) hooks.push_back(e.Hook);
  TWndMethod base = FUnhookedWindowProc;
  std::function<void(size_t, TMessage&)> run = [&](size_t n, TMessage& m) {
    if (n == 0) {
      base(m);
      return;
    }
    (*hooks[n - 1])(m, [&run, n](TMessage& next) { run(n - 1, next); });
  };
  run(hooks.size(), msg);
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& msg) {
  if (msg.Msg == WM_MOUSEMOVE) {
    // A control may name what lies under the mouse in its hint (a toolbar
    // its buttons) as it handles the move: the hint manager looks after.
    TControlWatch alive(this);
    Dispatch(msg);
    if (alive.Alive()) Application->HintMouseMessage(this, msg);
    return;
  }
  if (IsMouseMessage(msg.Msg) || (msg.Msg >= WM_KEYFIRST && msg.Msg <= WM_KEYLAST))
    Application->HintMouseMessage(this, msg);
  Dispatch(msg);
}

void TControl::Dispatch(TMessage& msg) { HandleMessage(msg); }

void TControl::DefaultHandler(TMessage& msg) {
  // Without a window the object answers the text messages itself.
  switch (msg.Msg) {
  case WM_GETTEXTLENGTH:
    msg.Result = static_cast<LRESULT>(FText.size());
    break;
  case WM_GETTEXT: {
    auto* buf = reinterpret_cast<wchar_t*>(msg.LParam);
    size_t cap = msg.WParam;
    if (!buf || cap == 0) break;
    size_t n = std::min(FText.size(), cap - 1);
    std::copy_n(FText.data(), n, buf);
    buf[n] = L'\0';
    msg.Result = static_cast<LRESULT>(n);
    break;
  }
  case WM_SETTEXT:
    FText = msg.LParam ? reinterpret_cast<const wchar_t*>(msg.LParam) : L"";
    msg.Result = 1;
    break;
  }
}

void TControl::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_LBUTTONDOWN: HandleMouseDown(msg, mbLeft, 0); return;
  case WM_RBUTTONDOWN: HandleMouseDown(msg, mbRight, 0); return;
  case WM_MBUTTONDOWN: HandleMouseDown(msg, mbMiddle, 0); return;
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDBLCLK: {
    TMouseButton b = msg.Msg == WM_LBUTTONDBLCLK ? mbLeft : msg.Msg == WM_RBUTTONDBLCLK ? mbRight : mbMiddle;
    if (!(FControlStyle & csDoubleClicks)) {
      HandleMouseDown(msg, b, 0);
      return;
    }
    TControlWatch alive(this);
    if (b == mbLeft) DblClick();
    if (alive.Alive()) HandleMouseDown(msg, b, ssDouble);
    return;
  }
  case WM_LBUTTONUP: HandleMouseUp(msg, mbLeft); return;
  case WM_RBUTTONUP: HandleMouseUp(msg, mbRight); return;
  case WM_MBUTTONUP: HandleMouseUp(msg, mbMiddle); return;
  case WM_MOUSEMOVE: {
    // Only here: the shift state asks the system for the Alt key, a round
    // trip every other message would pay for nothing.
    TPoint p = PointFromLParam(msg.LParam);
    if (!(FControlStyle & csNoStdEvents)) MouseMove(KeysToShiftState(msg.WParam), p.X, p.Y);
    DefaultHandler(msg);
    return;
  }
  case WM_MOUSEWHEEL:
  case CM_MOUSEWHEEL: {
    TPoint p = PointFromLParam(msg.LParam);
    if (DoMouseWheel(KeysToShiftState(LoWord(msg.WParam)), SmallHi(msg.WParam), p)) {
      msg.Result = 1;
      return;
    }
    if (FParent) {
      msg.Result = FParent->Perform(CM_MOUSEWHEEL, msg.WParam, msg.LParam);
      if (msg.Result) return;
    }
    if (msg.Msg == WM_MOUSEWHEEL) DefaultHandler(msg);
    return;
  }
  case CM_HITTEST:
    msg.Result = 1;
    return;
  case CM_DRAG:
    DoDragMsg(msg);
    return;
  case CM_VISIBLECHANGED:
  case CM_ENABLEDCHANGED:
  case CM_COLORCHANGED:
    Invalidate();
    return;
  case CM_TEXTCHANGED:
  case CM_FONTCHANGED:
    Invalidate();
    AdjustSize();
    return;
  case CM_PARENTCOLORCHANGED:
    if (FParentColor) Invalidate();
    return;
  case CM_PARENTFONTCHANGED:
    if (FParentFont && FParent) {
      Font()->Assign(*FParent->Font());
      FParentFont = true; // the assignment above must not end the inheritance
    }
    return;
  case CM_PARENTSHOWHINTCHANGED:
    if (FParentShowHint && FParent) FShowHint = FParent->ShowHint();
    return;
  case CM_PARENTBIDIMODECHANGED:
    // An inherited direction changed with the parent's: pass it down.
    if (FParentBiDiMode) {
      Perform(CM_BIDIMODECHANGED);
      if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTBIDIMODECHANGED);
    }
    return;
  case CM_HINTSHOW:
  case CM_MOUSEENTER:
  case CM_MOUSELEAVE:
  case CM_DIALOGCHAR:
  case CM_DIALOGKEY:
  case CM_WANTSPECIALKEY:
  case CM_FOCUSCHANGED:
  case CM_SHOWHINTCHANGED:
  case CM_CURSORCHANGED:
  case CM_SHOWINGCHANGED:
  case CM_CONTROLCHANGE:
  case CM_CONTROLLISTCHANGE:
    return; // notifications: nothing to do by default
  default:
    DefaultHandler(msg);
  }
}

void TControl::HandleMouseDown(TMessage& msg, TMouseButton button, TShiftState extra) {
  TPoint p = PointFromLParam(msg.LParam);
  FControlState &= ~csPressClosedWindow; // a release that never came
  if (button == mbLeft && (FControlStyle & csCaptureMouse)) {
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
      if (w->HandleAllocated()) ::SetCapture(w->Handle());
    } else if (FParent && FParent->HandleAllocated()) {
      ::SetCapture(FParent->Handle());
      CaptureControl = this;
    }
  }
  if (button == mbLeft) {
    FControlState |= csLButtonDown;
    if (FControlStyle & csClickEvents) FControlState |= csClicked;
  }
  TControlWatch alive(this);
  auto* window = dynamic_cast<TWinControl*>(this);
  const bool shown = window && window->HandleAllocated() && IsWindowVisible(window->Handle());
  if (button == mbLeft && FDragMode == dmAutomatic && !(extra & ssDouble)) BeginDrag(false);
  if (!(FControlStyle & csNoStdEvents)) MouseDown(button, KeysToShiftState(msg.WParam) | extra, p.X, p.Y);
  if (!alive.Alive()) return;
  if (shown && window->HandleAllocated() && !IsWindowVisible(window->Handle())) {
    // The press made a choice that closed the drop-down or pop-up it lay
    // in, and the keys are where the choice put them. The window, gone from
    // the screen, must not take them back with its own press handling (a
    // list box takes the focus, and with it activates its hidden pop-up);
    // it holds the mouse till the release, which would otherwise reach
    // whatever now lies under the pointer.
    FControlState = (FControlState & ~(csLButtonDown | csClicked)) | csPressClosedWindow;
    ::SetCapture(window->Handle());
    return;
  }
  DefaultHandler(msg);
}

void TControl::HandleMouseUp(TMessage& msg, TMouseButton button) {
  if (FControlState & csPressClosedWindow) {
    FControlState &= ~csPressClosedWindow;
    auto* window = dynamic_cast<TWinControl*>(this);
    if (window && window->HandleAllocated() && GetCapture() == window->Handle()) ReleaseCapture();
    return;
  }
  TPoint p = PointFromLParam(msg.LParam);
  TControlWatch alive(this);
  if (button == mbLeft) {
    bool clicked = (FControlState & csClicked) != 0;
    FControlState &= ~(csLButtonDown | csClicked);
    if (CaptureControl == this) {
      CaptureControl = nullptr;
      if (GetCapture()) ReleaseCapture();
    } else if (dynamic_cast<TWinControl*>(this) && (FControlStyle & csCaptureMouse) && GetCapture()) {
      ReleaseCapture();
    }
    if (!alive.Alive()) return; // releasing the capture can run code that frees us
    if (clicked && PtInRect(ClientRect(), p)) Click();
  }
  if (!alive.Alive()) return;
  if (!(FControlStyle & csNoStdEvents)) MouseUp(button, KeysToShiftState(msg.WParam), p.X, p.Y);
  if (alive.Alive()) DefaultHandler(msg);
}

void TControl::Click() {
  // The control's own handler wins over its action's execution.
  if (OnClick)
    OnClick(this);
  else if (FActionLink && FActionLink->Action())
    FActionLink->Execute(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  return handled;
}

// ---- TGraphicControl ----------------------------------------------------------------

void TGraphicControl::HandleMessage(TMessage& msg) {
  if (msg.Msg == WM_PAINT && msg.WParam) {
    // The parent hands its device context, moved and clipped to us.
    PaintOnCanvas(*FCanvas, reinterpret_cast<HDC>(msg.WParam), [this] { Paint(); });
    return;
  }
  TControl::HandleMessage(msg);
}

// ---- TWinControl -----------------------------------------------------------------------

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown && !(ControlStyle() & csNoStdEvents)) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp && !(ControlStyle() & csNoStdEvents)) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress && !(ControlStyle() & csNoStdEvents)) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TWinControl::DoKeyDown(WORD&, TShiftState) { return false; }

namespace {
// F10 is the system's key: the default procedure that hears of its press
// and release puts the menu bar into its menu mode (with Shift it asks for
// a context menu at once). Some system classes keep the system keys they
// are given (the combo box's list, the tree view) and pass neither on, so
// that F10 did nothing there: for a system class the default procedure
// gets the key in place of the class, which has no use of its own for it.
bool DefaultHandlesMenuKey(HWND wnd, TMessage& msg) {
  if (!wnd || msg.WParam != VK_F10 || ((static_cast<uintptr_t>(msg.LParam) >> 16) & KF_ALTDOWN)) return false;
  msg.Result = DefWindowProcW(wnd, msg.Msg, msg.WParam, msg.LParam);
  return true;
}
} // namespace

void TWinControl::WndProc(TMessage& msg) {
  if (IsMouseMessage(msg.Msg)) {
    // The mouse over a graphic child (or held by one) goes to that child.
    TControl* target = nullptr;
    if (CaptureControl && CaptureControl->Parent() == this)
      target = CaptureControl;
    else if (!(msg.Msg == WM_MOUSEMOVE && GetCapture() == FHandle && CaptureControl == nullptr && (ControlState() & csLButtonDown)))
      target = ControlAtPos(PointFromLParam(msg.LParam), false);
    if (msg.Msg == WM_MOUSEMOVE) {
      TControl* now = target ? target : this;
      if (now != MouseControl) {
        TControl* old = MouseControl;
        MouseControl = now;
        TControlWatch nowAlive(now);
        // The control itself hears of it with LParam 0, its parent with the control.
        if (old) {
          TControlWatch oldAlive(old);
          old->Perform(CM_MOUSELEAVE);
          if (oldAlive.Alive() && old->Parent()) old->Parent()->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(old));
        }
        if (nowAlive.Alive()) {
          now->Perform(CM_MOUSEENTER);
          if (nowAlive.Alive() && now->Parent())
            now->Parent()->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(now));
        }
        if (!nowAlive.Alive()) return;
      }
      if (FHandle) {
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, FHandle, 0};
        TrackMouseEvent(&t);
      }
    }
    if (target) {
      TPoint p = PointFromLParam(msg.LParam);
      msg.Result = target->Perform(msg.Msg, msg.WParam, PointToLParam({p.X - target->Left(), p.Y - target->Top()}));
      return;
    }
  } else if (msg.Msg == WM_MOUSELEAVE) {
    if (MouseControl && (MouseControl == this || MouseControl->Parent() == this)) {
      TControl* old = MouseControl;
      MouseControl = nullptr;
      TControlWatch alive(this);
      old->Perform(CM_MOUSELEAVE);
      if (alive.Alive() && old != this) Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(old));
      if (!alive.Alive()) return;
      Application->CancelHint();
    }
  }
  TControl::WndProc(msg);
}

bool TWinControl::ReflectNotification(TMessage& msg) {
  HWND child = nullptr;
  switch (msg.Msg) {
  case WM_COMMAND:
    child = reinterpret_cast<HWND>(msg.LParam);
    break;
  case WM_NOTIFY:
    child = msg.LParam ? reinterpret_cast<NMHDR*>(msg.LParam)->hwndFrom : nullptr;
    break;
  case WM_DRAWITEM: {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
    if (d && d->CtlType != ODT_MENU) child = d->hwndItem;
    break;
  }
  case WM_COMPAREITEM:
    child = msg.LParam ? reinterpret_cast<COMPAREITEMSTRUCT*>(msg.LParam)->hwndItem : nullptr;
    break;
  case WM_DELETEITEM:
    child = msg.LParam ? reinterpret_cast<DELETEITEMSTRUCT*>(msg.LParam)->hwndItem : nullptr;
    break;
  case WM_MEASUREITEM: {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam);
    if (!m || m->CtlType == ODT_MENU) return false;
    if (CreatingSystemControl && CreatingSystemControlId == m->CtlID && CreatingSystemControl->Parent() == this) {
      msg.Result = CreatingSystemControl->Perform(CN_MEASUREITEM, msg.WParam, msg.LParam);
      return true;
    }
    child = GetDlgItem(FHandle, static_cast<int>(m->CtlID));
    break;
  }
  default:
    child = reinterpret_cast<HWND>(msg.LParam);
  }
  TWinControl* c = FindControl(child);
  if (!c) return false;
  msg.Result = c->Perform(CN_BASE + msg.Msg, msg.WParam, msg.LParam);
  return true;
}

void TWinControl::HandleMessage(TMessage& msg) {
  if (IsReflected(msg.Msg)) {
    if (!ReflectNotification(msg)) DefaultHandler(msg);
    return;
  }
  switch (msg.Msg) {
  case WM_SYSCOMMAND:
    // Alt with a letter, typed in a control, asks the system for the menu of
    // the control's own window: the menu bar is the form's, so the form gets
    // the command (the space and '-' open the system menus, not the form's).
    if ((msg.WParam & 0xFFF0) == SC_KEYMENU && msg.LParam != ' ' && msg.LParam != '-') {
      TCustomForm* form = GetParentForm(this);
      if (form && static_cast<TControl*>(form) != this && form->HandleAllocated()) {
        msg.Result = SendMessageW(form->Handle(), WM_SYSCOMMAND, msg.WParam, msg.LParam);
        return;
      }
    }
    break;
  case WM_PAINT: {
    if (FSystemClass) break; // the system class paints itself, with or without a given context
    if (msg.WParam) {
      PaintHandler(reinterpret_cast<HDC>(msg.WParam));
      return;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(FHandle, &ps);
    try {
      if (FDoubleBuffered) {
        TPaintBuffer buffer(dc, Rect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom));
        Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(buffer.DC()));
        PaintHandler(buffer.DC());
        buffer.Flush();
      } else {
        PaintHandler(dc);
      }
    } catch (...) {
      EndPaint(FHandle, &ps);
      throw;
    }
    EndPaint(FHandle, &ps);
    return;
  }
  case WM_PRINTCLIENT: {
    if (FSystemClass) break;
    // The caller's device context comes back as it was given, whatever the
    // painting selected or moved in it.
    HDC dc = reinterpret_cast<HDC>(msg.WParam);
    int saved = SaveDC(dc);
    try {
      PaintHandler(dc);
    } catch (...) {
      RestoreDC(dc, saved);
      throw;
    }
    RestoreDC(dc, saved);
    msg.Result = 1;
    return;
  }
  case WM_ERASEBKGND:
    if (FSystemClass) break;
    if (!(ControlStyle() & csOpaque) && !(FDoubleBuffered && reinterpret_cast<HDC>(msg.WParam) != nullptr &&
                                          WindowFromDC(reinterpret_cast<HDC>(msg.WParam)) == FHandle))
      EraseBackground(reinterpret_cast<HDC>(msg.WParam));
    msg.Result = 1;
    return;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN: {
    WORD key = static_cast<WORD>(msg.WParam);
    KeyDown(key, KeyDataToShiftState(msg.LParam));
    if (key == 0) return;
    msg.WParam = key;
    if (FSystemClass && DefaultHandlesMenuKey(FHandle, msg)) return;
    break;
  }
  case WM_KEYUP:
  case WM_SYSKEYUP: {
    WORD key = static_cast<WORD>(msg.WParam);
    KeyUp(key, KeyDataToShiftState(msg.LParam));
    if (key == 0) return;
    msg.WParam = key;
    if (FSystemClass && DefaultHandlesMenuKey(FHandle, msg)) return;
    break;
  }
  case WM_CHAR: {
    std::string s = WideToAnsi(std::wstring(1, static_cast<wchar_t>(msg.WParam)));
    char ch = s.size() == 1 ? s[0] : '?';
    char before = ch;
    KeyPress(ch);
    if (ch == 0) return;
    if (ch != before) msg.WParam = AnsiToWide(std::string(1, ch))[0];
    break;
  }
  case CN_KEYDOWN:
  case CN_SYSKEYDOWN: {
    WORD key = static_cast<WORD>(msg.WParam);
    msg.Result = DoKeyDown(key, KeyDataToShiftState(msg.LParam)) ? 1 : 0;
    return;
  }
  case CN_KEYUP:
  case CN_CHAR:
  case CN_SYSCHAR:
    return;
  case CN_CTLCOLORBTN:
  case CN_CTLCOLORDLG:
  case CN_CTLCOLOREDIT:
  case CN_CTLCOLORLISTBOX:
  case CN_CTLCOLORMSGBOX:
  case CN_CTLCOLORSCROLLBAR:
  case CN_CTLCOLORSTATIC: {
    HDC dc = reinterpret_cast<HDC>(msg.WParam);
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
    SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(Color())));
    msg.Result = reinterpret_cast<LRESULT>(BackgroundBrush());
    return;
  }
  case WM_SETFOCUS: {
    TControlWatch alive(this);
    if (TCustomForm* form = GetParentForm(this)) {
      if (!form->SetFocusedControl(this)) return;
    }
    if (alive.Alive()) DefaultHandler(msg);
    return;
  }
  case WM_DESTROY:
    if (FHandle) {
      int n = GetWindowTextLengthW(FHandle);
      std::wstring s(static_cast<size_t>(n) + 1, L'\0');
      s.resize(static_cast<size_t>(GetWindowTextW(FHandle, s.data(), n + 1)));
      FText = s;
    }
    break;
  case WM_NCDESTROY:
    DefaultHandler(msg);
    WindowGone();
    return;
  case WM_WINDOWPOSCHANGED: {
    DefaultHandler(msg);
    auto* wp = reinterpret_cast<WINDOWPOS*>(msg.LParam);
    if (wp && !(wp->flags & SWP_NOSIZE && wp->flags & SWP_NOMOVE)) UpdateBoundsFromWindow();
    // A new frame (a caption shown or hidden) changes the client area
    // within the same bounds: the children take their places in it again.
    if (wp && (wp->flags & SWP_FRAMECHANGED)) Realign();
    return;
  }
  case WM_SETCURSOR:
    // The screen's cursor while one is set, else the cursor of the control
    // (or graphic child) under the mouse.
    if (reinterpret_cast<HWND>(msg.WParam) == FHandle && LoWord(static_cast<uintptr_t>(msg.LParam)) == HTCLIENT) {
      TCursor cursor = Screen->Cursor();
      if (cursor == crDefault) {
        POINT p{};
        GetCursorPos(&p);
        TControl* c = ControlAtPos(ScreenToClient({p.x, p.y}), false);
        cursor = c && c->Cursor() != crDefault ? c->Cursor() : Cursor();
      }
      if (cursor != crDefault) {
        ::SetCursor(Screen->Cursors(cursor));
        msg.Result = 1;
        return;
      }
    }
    break;
  case WM_CONTEXTMENU: {
    // The pop-up menu of the control (or graphic child) clicked; from the
    // keyboard (-1) at the control's centre. Without one the parent is asked.
    bool keyboard = IsKeyboardContextMenu(msg.LParam);
    TPoint p = PointFromLParam(msg.LParam);
    TControl* target = this;
    if (!keyboard)
      if (TControl* c = ControlAtPos(ScreenToClient(p), false)) target = c;
    TPopupMenu* menu = target->PopupMenu();
    if (menu && menu->AutoPopup()) {
      if (keyboard) p = target->ClientToScreen({target->Width() / 2, target->Height() / 2});
      menu->SetPopupComponent(target);
      menu->Popup(p.X, p.Y);
      msg.Result = 1;
      return;
    }
    break;
  }
  case WM_NCCALCSIZE:
    CalcNonClient(msg);
    return;
  case WM_NCPAINT: {
    DefaultHandler(msg);
    if (!FHandle || NonClientFrame() == TRect{}) return;
    if (HDC dc = GetWindowDC(FHandle)) {
      try {
        PaintNonClientFrame(dc);
      } catch (...) {
        ReleaseDC(FHandle, dc);
        throw;
      }
      ReleaseDC(FHandle, dc);
    }
    return;
  }
  case WM_PRINT:
    DefaultHandler(msg);
    if ((msg.LParam & PRF_NONCLIENT) && msg.WParam && NonClientFrame() != TRect{})
      PaintNonClientFrame(reinterpret_cast<HDC>(msg.WParam));
    return;
  case WM_GETMINMAXINFO:
    DefaultHandler(msg);
    if (FConstraints && msg.LParam) {
      auto* info = reinterpret_cast<MINMAXINFO*>(msg.LParam);
      if (FConstraints->MinWidth() > 0) info->ptMinTrackSize.x = FConstraints->MinWidth();
      if (FConstraints->MinHeight() > 0) info->ptMinTrackSize.y = FConstraints->MinHeight();
      if (FConstraints->MaxWidth() > 0) info->ptMaxTrackSize.x = FConstraints->MaxWidth();
      if (FConstraints->MaxHeight() > 0) info->ptMaxTrackSize.y = FConstraints->MaxHeight();
    }
    return;
  case CM_BORDERCHANGED:
    FrameChanged();
    return;
  case CM_CTL3DCHANGED: {
    // A window with a system border shows the new look only when made again.
    LONG_PTR style = FHandle ? GetWindowLongPtrW(FHandle, GWL_STYLE) : 0;
    bool bordered = (style & WS_CHILD) &&
                    ((GetWindowLongPtrW(FHandle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) || (style & WS_BORDER));
    if (bordered) RecreateWnd();
    else FrameChanged();
    AdjustSize();
    NotifyControls(CM_PARENTCTL3DCHANGED);
    return;
  }
  case CM_PARENTCTL3DCHANGED:
    if (FParentCtl3D && Parent() && Parent()->Ctl3D() != FCtl3D) {
      FCtl3D = Parent()->Ctl3D();
      Perform(CM_CTL3DCHANGED);
    }
    return;
  case CM_ENTER:
    DoEnter();
    return;
  case CM_EXIT:
    DoExit();
    return;
  case CM_DIALOGKEY:
  case CM_DIALOGCHAR:
  case CM_FOCUSCHANGED:
    Broadcast(msg);
    return;
  case CM_SYSCOLORCHANGE:
  case CM_WININICHANGE:
  case CM_SYSFONTCHANGED:
    // System changes reach every control of a form, each passing them on.
    RelayToControls(msg);
    return;
  case CM_VISIBLECHANGED:
    if (FHandle) UpdateShowing();
    return;
  case CM_SHOWINGCHANGED:
    if (FHandle) ShowWindowAsControl(this);
    return;
  case CM_ENABLEDCHANGED:
    if (FHandle) EnableWindow(FHandle, Enabled());
    return;
  case CM_COLORCHANGED:
  case CM_PARENTCOLORCHANGED:
    if (FBrush) {
      DeleteObject(FBrush);
      FBrush = nullptr;
    }
    TControl::HandleMessage(msg);
    if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
    return;
  case CM_FONTCHANGED:
    if (FHandle) {
      SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
      InvalidateRect(FHandle, nullptr, TRUE);
    }
    return;
  case CM_PARENTFONTCHANGED:
    TControl::HandleMessage(msg);
    return;
  case CM_RELEASE:
    // Deferred freeing asked for by the control itself (Release): nothing
    // of the object is touched after this.
    Free();
    return;
  case WM_CANCELMODE:
    if (CaptureControl && CaptureControl->Parent() == this) CaptureControl = nullptr;
    break;
  }
  TControl::HandleMessage(msg);
}

void TWinControl::DefaultHandler(TMessage& msg) {
  if (!FHandle || (msg.Msg >= CM_BASE && msg.Msg < CN_BASE + 0x400)) {
    TControl::DefaultHandler(msg);
    return;
  }
  msg.Result = CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, FHandle, msg.Msg, msg.WParam, msg.LParam);
}

// ---- Keys and the mouse ----------------------------------------------------------------

TShiftState KeyDataToShiftState(LPARAM keyData) {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (keyData & 0x20000000) s |= ssAlt;
  return s;
}

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState KeyboardStateToShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

namespace {
TMouse TheMouse;
}
TMouse* const Mouse = &TheMouse;

TPoint TMouse::CursorPos() const {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

void TMouse::SetCursorPos(TPoint p) { ::SetCursorPos(p.X, p.Y); }

HWND TMouse::Capture() const { return GetCapture(); }

void TMouse::SetCapture(HWND wnd) {
  if (wnd)
    ::SetCapture(wnd);
  else
    ReleaseCapture();
}

bool TMouse::WheelPresent() const { return GetSystemMetrics(SM_MOUSEWHEELPRESENT) != 0; }

int TMouse::WheelScrollLines() const {
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return static_cast<int>(lines);
}
